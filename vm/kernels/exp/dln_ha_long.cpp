// Double natural logarithm, high accuracy, calls of eight and more elements:
// the walk of the shorter calls (dln.cpp) with each block of eight tested
// once on the high words of its arguments before the formula. A run of
// covered blocks (every lane a positive normal number away from 1) runs the
// formula with no lane mask formed, in two passes over aligned records; any
// other block, the single vectors and the last element are taken as in the
// shorter calls' walk. The same results, flags and reports.
// In a file of its own so that the code of the other slots is left as it is.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/tables.h"
#include "vm/kernels/exp/block_tested_walks.h"
#include "vm/kernels/exp/dln_tables.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/log_la_clean.h"
#include "vm/kernels/exp/log_parts.h"
#include "vm/shared/log/log_constants.h"

extern "C" void qor_zam_kernel_dLn_HA_piece(int32_t index, const double* a, double* r);

namespace qor_vm::dln_ha_long {
void high(int32_t n, const double* a, double* r);
}  // namespace qor_vm::dln_ha_long

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;
namespace logs = qor_vm::log_parts;

// The kernel's constants (dln.cpp): two-part ln 2 and, on r in
// [-2^-10, 2^-10], ln(1 + r) = r + r P(r) with
// P = (((C5 r + C4) r + C3) r + C2) r.
constexpr double kLn2Hi = qor_vm::shared_log::kLog.ln2_hi;
constexpr double kLn2Lo = qor_vm::shared_log::kLog.ln2_lo;
constexpr double kC2 = -0.49999999999995254;
constexpr double kC3 = 0.3333333333332741;
constexpr double kC4 = -0.2500001988694339;
constexpr double kC5 = 0.2000001934420511;

// The formula of the shorter calls on one vector of positive normal
// numbers: near 1 (t2 = 0) v joins the leading sum.
inline D2 formula(D2 x) {
  const logs::RowReduced<D2> d = logs::reduce_rows<true, 4>(x);
  const D2 mh = as_value<D2>(bits(d.m) & 0xFFFFFFFF00000000ull);
  const D2 ml = d.m - mh;
  const D2 rc = logs::row_field(tables::dln_ha_rows, d.offset, 0);
  D2 lhi, llo;
  logs::row_pair(tables::dln_ha_rows, d.offset, 2, lhi, llo);
  const D2 t1 = d.e * kLn2Hi + lhi;
  const D2 t2 = d.e * kLn2Lo + llo;
  const D2 u = mh * rc - 1.0;
  const D2 v = ml * rc;
  const D2 r = v + u;
  D2 s = u + t1;
  const auto near_one = t2 == 0.0;
  s = select(near_one, s + v, s);
  const D2 w = select(near_one, D2{} * 0.0, v);
  const D2 p = (((kC5 * r + kC4) * r + kC3) * r + kC2) * r;
  return (((r * p) + t2) + w) + s;
}

// A block of eight tested on its high words: the high words of two
// vectors are gathered into one register (shufps), less the reduction's
// base. A lane is a positive normal number exactly when its high word is
// in [0x00100000, 0x7FEFFFFF]; with the base added back and 2^31 taken
// off, those words are the signed ones up to kWordBound. t2 = e' ln2_lo +
// L_lo is 0 exactly when e' = 0 and the row is the first or the last
// (c_j = 1 or 2), that is for a high word in [0x3FEFFC00, 0x3FF003FF]:
// less the base, the words whose top 21 bits (arithmetic shift by 11) are
// 0x100. The block is covered when no lane is outside the first range or
// inside the second; there the formula's choices near 1 fall the same way
// on every lane and are left out.
constexpr uint32_t kBase = 0x3FE7FC00u;  // reduce_rows' base with the bump
constexpr uint32_t kLowest = 0x00100000u;
constexpr int32_t kWordBound = static_cast<int32_t>(0x80000000u + (0x7FEFFFFFu - kLowest));
constexpr uint32_t kWordShift = kBase - kLowest - 0x80000000u;
constexpr int32_t kNearOneWords = static_cast<int32_t>((0x3FEFFC00u - kBase) >> 11);
static_assert(((0x3FF003FFu - kBase) >> 11) == static_cast<uint32_t>(kNearOneWords));
static_assert(((0x3FEFFBFFu - kBase) >> 11) != static_cast<uint32_t>(kNearOneWords));
static_assert(((0x3FF00400u - kBase) >> 11) != static_cast<uint32_t>(kNearOneWords));

// The high words of two vectors less kBase, four words.
[[gnu::always_inline]] inline __m128i words_from_base(D2 lo, D2 hi) {
  const __m128i high = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(lo), _mm_castpd_ps(hi), 0xDD));
  return _mm_sub_epi32(high, _mm_set1_epi32(static_cast<int32_t>(kBase)));
}

// Whether the eight elements whose words from kBase are d0 and d1 are all
// covered.
[[gnu::always_inline]] inline bool words_covered(__m128i d0, __m128i d1) {
  const __m128i shift = _mm_set1_epi32(static_cast<int32_t>(kWordShift));
  const __m128i largest = _mm_max_epi32(_mm_add_epi32(d0, shift), _mm_add_epi32(d1, shift));
  const __m128i near = _mm_set1_epi32(kNearOneWords);
  const __m128i outside = _mm_or_si128(
      _mm_cmpgt_epi32(largest, _mm_set1_epi32(kWordBound)),
      _mm_or_si128(_mm_cmpeq_epi32(_mm_srai_epi32(d0, 11), near), _mm_cmpeq_epi32(_mm_srai_epi32(d1, 11), near)));
  return _mm_movemask_ps(_mm_castsi128_ps(outside)) == 0;
}

[[gnu::always_inline]] inline bool covered(const double* in) {
  const __m128i d0 = words_from_base(_mm_loadu_pd(in), _mm_loadu_pd(in + 2));
  const __m128i d1 = words_from_base(_mm_loadu_pd(in + 4), _mm_loadu_pd(in + 6));
  return words_covered(d0, d1);
}

// A block of eight as a whole: the test above, then, when it is covered, the
// formula on its four vectors, stored; false, having computed and stored
// nothing, for any other block.
[[gnu::always_inline]] inline bool covered_block(const double* in, double* out) {
  D2 x[4];
#pragma GCC unroll 4
  for (int32_t v = 0; v < 4; ++v) x[v] = _mm_loadu_pd(in + 2 * v);
  const __m128i d[2] = {words_from_base(x[0], x[1]), words_from_base(x[2], x[3])};
  if (!words_covered(d[0], d[1])) return false;
  D2 e[4];
#pragma GCC unroll 2
  for (int32_t p = 0; p < 2; ++p) {
    const __m128i s = _mm_srai_epi32(d[p], 20);
    e[2 * p] = _mm_cvtepi32_pd(s);
    e[2 * p + 1] = _mm_cvtepi32_pd(_mm_unpackhi_epi64(s, s));
  }
  D2 y[4];
#pragma GCC unroll 4
  for (int32_t v = 0; v < 4; ++v) {
    const U2 f = bits(x[v]) & logs::kFractionMask;
    const D2 m = as_value<D2>(f | logs::kOneBits);
    const auto offset = lane_offsets(
        f, [](uint64_t g) { return ((g + (uint64_t{1} << 42)) >> 43) * static_cast<uint64_t>(4 * 8); });
    const D2 mh = as_value<D2>(bits(m) & 0xFFFFFFFF00000000ull);
    const D2 ml = m - mh;
    const D2 rc = logs::row_field(tables::dln_ha_rows, offset, 0);
    D2 lhi, llo;
    logs::row_pair(tables::dln_ha_rows, offset, 2, lhi, llo);
    const D2 t1 = e[v] * kLn2Hi + lhi;
    const D2 t2 = e[v] * kLn2Lo + llo;
    const D2 u = mh * rc - 1.0;  // exact: mh has 21 significant bits, rc 23
    const D2 w = ml * rc;
    const D2 r = w + u;
    const D2 s = u + t1;
    const D2 p = (((kC5 * r + kC4) * r + kC3) * r + kC2) * r;
    y[v] = (((r * p) + t2) + w) + s;
  }
#pragma GCC unroll 4
  for (int32_t v = 0; v < 4; ++v) _mm_storeu_pd(out + 2 * v, y[v]);
  return true;
}

// A run of covered blocks goes through the formula in two passes over
// aligned records, each pass's vectors independent and their chains
// short: the first reduces each vector and keeps r = w + u, w = ml rc,
// s = u + t1 and t2; the second evaluates the series and the sum
// (((r p) + t2) + w) + s. The operations on each lane and their order are
// those of the formula, so the bits are the same.
constexpr int32_t kRunBlocks = 16;
constexpr int32_t kRunVectors = 4 * kRunBlocks;
// Calls below this length go block by block (covered_block, high_kernel),
// as before.
constexpr int32_t kRunFrom = 32;

struct alignas(16) Leads {
  D2 r[kRunVectors], w[kRunVectors], s[kRunVectors], t2[kRunVectors];
};

void covered_run(int32_t vectors, const double* in, double* out, Leads& k) {
#pragma GCC unroll 2
  for (int32_t v = 0; v < vectors; ++v) {
    const logs::RowReduced<D2> d = logs::reduce_rows<true, 4>(_mm_loadu_pd(in + 2 * v));
    const D2 mh = as_value<D2>(bits(d.m) & 0xFFFFFFFF00000000ull);
    const D2 ml = d.m - mh;
    const D2 rc = logs::row_field(tables::dln_ha_rows, d.offset, 0);
    D2 lhi, llo;
    logs::row_pair(tables::dln_ha_rows, d.offset, 2, lhi, llo);
    const D2 t1 = d.e * kLn2Hi + lhi;
    k.t2[v] = d.e * kLn2Lo + llo;
    const D2 u = mh * rc - 1.0;  // exact: mh has 21 significant bits, rc 23
    const D2 w = ml * rc;
    k.w[v] = w;
    k.r[v] = w + u;
    k.s[v] = u + t1;
  }
#pragma GCC unroll 4
  for (int32_t v = 0; v < vectors; ++v) {
    const D2 r = k.r[v];
    const D2 p = (((kC5 * r + kC4) * r + kC3) * r + kC2) * r;
    _mm_storeu_pd(out + 2 * v, (((r * p) + k.t2[v]) + k.w[v]) + k.s[v]);
  }
}

// Calls from kRunFrom elements: runs of covered
// blocks by covered_run, the block that ends a run, the single vectors and
// the last element as the shorter calls' walk takes them. Every result
// before a report is stored, none after it. Out of line, so that the
// shorter calls' frame does without the records.
[[gnu::noinline]] void long_calls(int32_t n, const double* a, double* r) {
  const auto element = [&](int32_t i) { qor_zam_kernel_dLn_HA_piece(i, a, r); };
  const auto ordinary = [](D2 x) { return logs::positive_normal(x, DBL_MIN); };
  const auto any = [](D2 x) { return formula(x); };
  Leads leads;
  const int32_t blocks = n / 8;
  int32_t b = 0;
  while (b < blocks) {
    // The covered blocks from b, up to a run's length, then the block that
    // ends the run, if any, as the shorter calls' walk takes a block of
    // eight.
    int32_t run = 0;
    const int32_t most = blocks - b < kRunBlocks ? blocks - b : kRunBlocks;
    while (run < most && covered(a + 8 * (b + run))) ++run;
    if (run > 0) covered_run(4 * run, a + 8 * b, r + 8 * b, leads);
    b += run;
    if (run == most) continue;
    const int32_t i = 8 * b;
    qor_vm::exp_walks::routed_walk<D2>(8, a + i, r + i, ordinary, any, [&](int32_t j) { element(i + j); });
    ++b;
  }
  const int32_t i = 8 * blocks;
  qor_vm::exp_walks::routed_walk<D2>(n - i, a + i, r + i, ordinary, any, [&](int32_t j) { element(i + j); });
}

// The shorter calls go block by block, the formula run on each covered
// block as a whole.
void high_kernel(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    const auto element = [&](int32_t i) { qor_zam_kernel_dLn_HA_piece(i, a, r); };
    const auto ordinary = [](D2 x) { return logs::positive_normal(x, DBL_MIN); };
    const auto any = [](D2 x) { return formula(x); };
    int32_t i = 0;
    for (; n - i >= 8; i += 8) {
      if (__builtin_expect(covered_block(a + i, r + i), 1)) continue;
      qor_vm::exp_walks::routed_walk<D2>(8, a + i, r + i, ordinary, any, [&](int32_t j) { element(i + j); });
    }
    qor_vm::exp_walks::routed_walk<D2>(n - i, a + i, r + i, ordinary, any, [&](int32_t j) { element(i + j); });
  });
}

// The longer calls under the kernel's mode.
[[gnu::noinline]] void long_kernel(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { long_calls(n, a, r); });
}

}  // namespace

namespace qor_vm::dln_ha_long {
void high(int32_t n, const double* a, double* r) {
  if (n < kRunFrom) {
    high_kernel(n, a, r);
  } else {
    long_kernel(n, a, r);
  }
}
}  // namespace qor_vm::dln_ha_long
