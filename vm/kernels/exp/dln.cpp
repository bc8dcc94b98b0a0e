// Double natural logarithm r[i] = ln a[i].
//
// x = 2^E m is reduced against the nearest point c_j = 1 + j/512 by a table
// reciprocal rc_j, so that ln x = e' ln2 + L_j + ln(1 + r) with r = rc_j m - 1
// within about 2^-10 of zero (for j >= 256 the exponent e' is one more and
// L_j holds the matching -ln 2):
//   enhanced performance: (rc, L) pairs, r - r^2/2, runs under the caller's
//     SSE settings;
//   high accuracy: two-part logarithms, two-part ln 2, m split so that the
//     reduction product is exact, degree-5 polynomial, compensated sum;
//   low accuracy: the processor's reciprocal estimate rounded to an integer R
//     indexes a 513-entry table; special elements go to an accurate scalar
//     routine (65-row table and a degree-8 series), shared with log(1+x) and
//     the float logarithm.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/block_tested_walks.h"
#include "vm/kernels/exp/dln_tables.h"
#include "vm/kernels/exp/exp_scalars.h"
#include "vm/kernels/exp/log_la_clean.h"
#include "vm/kernels/exp/log_parts.h"
#include "vm/shared/log/ln_tables.h"
#include "vm/shared/log/log_constants.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// ---- Constants ---------------------------------------------------------------------
struct DLnConstants {
  double ln2;                // one part (low accuracy)
  double ln2_hi, ln2_lo;     // two parts (enhanced performance uses hi only)
  // High accuracy, on r in [-2^-10, 2^-10]: ln(1 + r) = r + r P(r) with
  // P = (((C5 r + C4) r + C3) r + C2) r.
  double ha_c2, ha_c3, ha_c4, ha_c5;
  // Low accuracy, on r in about [-2^-9, 2^-9]: ln(1 + r) =
  // r + ((C5 r + C4) r^2 + (C3 r + C2)) r^2; the shared record's vector set,
  // relative error at most 0x1.851c6b01eb437p-49 (about 2.7e-15) on [-2^-9, 2^-9].
  double la_c2, la_c3, la_c4, la_c5;
  // Scalar routine, on d in [-5/512, 5/512] and on q within 2^-7 of zero:
  // ln(1 + d) = d + d^2 P(d), P = ((((((C8 d + C7) d + C6) d + C5) d + C4) d + C3) d + C2;
  // the shared record's scalar set, relative error at most 0x1.622d6fbc91e01p-63
  // (about 1.5e-19) on [-5/512, 5/512].
  double sc_c2, sc_c3, sc_c4, sc_c5, sc_c6, sc_c7, sc_c8;
  double ln_two_52;          // 52 ln 2
  double series_bound;       // 5/512
  double splitter;           // 2^21: m rounded to 31 fraction bits
  double la_split_index;     // R above it: the significand is below sqrt 2
  double inexact_marker;     // 2^-60
};

constexpr DLnConstants k{
    .ln2 = 0.6931471805599453,
    .ln2_hi = qor_vm::shared_log::kLog.ln2_hi,
    .ln2_lo = qor_vm::shared_log::kLog.ln2_lo,
    .ha_c2 = -0.49999999999995254,
    .ha_c3 = 0.3333333333332741,
    .ha_c4 = -0.2500001988694339,
    .ha_c5 = 0.2000001934420511,
    .la_c2 = qor_vm::shared_log::kLog.vector[1],
    .la_c3 = qor_vm::shared_log::kLog.vector[2],
    .la_c4 = qor_vm::shared_log::kLog.vector[3],
    .la_c5 = qor_vm::shared_log::kLog.vector[4],
    .sc_c2 = qor_vm::shared_log::kLog.scalar[1],
    .sc_c3 = qor_vm::shared_log::kLog.scalar[2],
    .sc_c4 = qor_vm::shared_log::kLog.scalar[3],
    .sc_c5 = qor_vm::shared_log::kLog.scalar[4],
    .sc_c6 = qor_vm::shared_log::kLog.scalar[5],
    .sc_c7 = qor_vm::shared_log::kLog.scalar[6],
    .sc_c8 = qor_vm::shared_log::kLog.scalar[7],
    .ln_two_52 = 36.04365338911715,
    .series_bound = 0.009765625,
    .splitter = 2097152.0,
    .la_split_index = 724.0,
    .inexact_marker = 0x1p-60,
};

using qor_vm::log_parts::Reduced;
namespace logs = qor_vm::log_parts;

// ---- Enhanced performance ---------------------------------------------------------------
// Scaled: the argument was a subnormal multiplied by 2^52, and 52 ln 2 comes
// off the polynomial part.
// At a power of two the arithmetic is exact (r = 0, e ln2_hi exact), though
// ln x is not unless x = 1. The one-element form (V = double) raises the
// inexact flag there by e + 2^-60, inexact exactly when e is not 0; the
// vector form does without it, which would cost its clean blocks an
// operation per vector.
template <bool Scaled, typename V>
inline V ep_formula(V x) {
  V m, e, rc, L;
  if constexpr (std::is_same_v<V, double>) {
    const Reduced<V> d = logs::reduce<true>(x);  // e' = E, or E + 1 for j >= 256
    pair_at<2>(tables::dln_ep_pairs, d.j, 0, rc, L);
    m = d.m;
    e = d.e;
  } else {
    // The same row and e' with the row's offset formed in the general
    // registers and e' converted from the high words.
    const logs::RowReduced<V> d = logs::reduce_rows<true, 2>(x);
    logs::row_pair(tables::dln_ep_pairs, d.offset, 0, rc, L);
    m = d.m;
    e = d.e;
  }
  const V r = rc * m - 1.0;
  V y;
  if constexpr (Scaled) {
    y = (e * k.ln2_hi + L) + ((r + (r * r) * -0.5) - k.ln_two_52);
  } else {
    y = (e * k.ln2_hi + L) + (r + (r * r) * -0.5);
  }
  if constexpr (std::is_same_v<V, double>) y = qor_vm::exp_walks::after(y, e + k.inexact_marker);
  return y;
}

}  // namespace

// The enhanced-performance scalar path: computes r[index] and reports by itself.
extern "C" void qor_zam_kernel_dLn_EP_callout(int32_t index, const double* a, double* r,
                                              int32_t* status) {
  *status = logs::ep_element<ep_formula<true, double>, ep_formula<false, double>>(index, a, r, k.ln_two_52,
                                                                                 qor_vm::names::dLn);
}

namespace {

// ---- High accuracy ----------------------------------------------------------------------
// Corrected: the argument was a subnormal multiplied by 2^52 and
// `correction` (52 ln 2) comes off the sum; otherwise correction is 0 and its
// subtraction, which leaves every value as it is under round to nearest (the
// kernel's rounding), is skipped.
template <bool Corrected = true, typename V>
inline V ha_formula(V x, double correction) {
  const logs::RowReduced<V> d = logs::reduce_rows<true, 4>(x);  // e' = E, or E + 1 for j >= 256
  const V mh = as_value<V>(bits(d.m) & 0xFFFFFFFF00000000ull);
  const V ml = d.m - mh;
  const V rc = logs::row_field(tables::dln_ha_rows, d.offset, 0);
  V lhi, llo;
  logs::row_pair(tables::dln_ha_rows, d.offset, 2, lhi, llo);
  const V t1 = d.e * k.ln2_hi + lhi;
  const V t2 = d.e * k.ln2_lo + llo;
  const V u = mh * rc - 1.0;  // exact: mh has 21 significant bits, rc 23
  const V v = ml * rc;
  const V r = v + u;
  V s = u + t1;
  // Near 1 the table logarithms vanish: v joins the leading sum instead.
  const auto near_one = t2 == 0.0;
  s = select(near_one, s + v, s);
  const V w = select(near_one, V{} * 0.0, v);
  const V p = (((k.ha_c5 * r + k.ha_c4) * r + k.ha_c3) * r + k.ha_c2) * r;
  if constexpr (Corrected) return ((((r * p) + t2) + w) - correction) + s;
  return (((r * p) + t2) + w) + s;
}

}  // namespace

// One element of the high-accuracy kernel; reports by itself.
extern "C" void qor_zam_kernel_dLn_HA_piece(int32_t index, const double* a, double* r) {
  logs::ha_element<ha_formula<true, double>>(index, a, r, k.ln_two_52, qor_vm::names::dLn);
}

// ---- The accurate scalar routine -------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_dLn_LA_callout(const double* px, double* result) {
  return logs::scalar_routine(px, result, [](double x, int32_t adjust) {
    const auto series = [](double d) {
      return (((((k.sc_c8 * d + k.sc_c7) * d + k.sc_c6) * d + k.sc_c5) * d + k.sc_c4) * d +
              k.sc_c3) * d + k.sc_c2;
    };
    const double d = x - 1.0;
    if (__builtin_fabs(d) <= k.series_bound) return ((series(d) * d) * d) + d;
    const logs::ScalarRow row = logs::scalar_row(x, adjust, tables::dln_scalar_rows, k.splitter);
    const double u1 = row.m_hi * row.rc - 1.0;
    const double v = row.rc * row.m_lo;
    const double q = u1 + v;
    const double hi = (row.e * k.ln2_hi + row.hi) + u1;
    const double lo = (row.e * k.ln2_lo + row.lo) + v;
    return hi + (((series(q) * q) * q) + lo);
  });
}

namespace {

// ---- Low accuracy ------------------------------------------------------------------------------
// Positive: every lane is a positive normal number (la_reduce_positive).
template <bool Positive = false, typename V>
inline V la_formula(V x) {
  logs::LaReduced<V> d;
  if constexpr (Positive) {
    d = logs::la_reduce_positive(x, k.la_split_index);
  } else {
    d = logs::la_reduce(x, k.la_split_index);
  }
  const V r = d.r;
  const V r2 = r * r;
  const V t = qor_vm::lanes::row_field(qor_vm::shared_log::neg_ln_512_to_1024, d.offset, 0);
  return ((r + ((k.la_c5 * r + k.la_c4) * r2 + (k.la_c3 * r + k.la_c2)) * r2) + t) + d.e * k.ln2;
}

// ---- The enhanced-performance blocks ------------------------------------------------------
// A block of eight tested on its high words before any floating-point
// operation, the test sharing the formula's first integer steps: the high
// words of two vectors are gathered into one register (shufps), less the
// reduction's base (their e, once shifted by 20 and converted). A lane is
// ordinary (at least kEpSmallest and finite) exactly when its high word is
// in [0x00100001, 0x7FEFFFFF]: the low word does not matter at either end.
// With the base added back and 2^31 taken off, the ordinary words are the
// signed ones up to kEpWordBound; the block is clean when the largest of its
// eight is. A clean block's values are those of the vector formula.
constexpr uint32_t kEpBase = 0x3FE7FC00u;  // reduce_rows' base with the bump
constexpr int32_t kEpWordBound = static_cast<int32_t>(0x80000000u + (0x7FEFFFFFu - 0x00100001u));
constexpr uint32_t kEpWordShift = kEpBase - 0x00100001u - 0x80000000u;

[[gnu::always_inline]] inline bool ep_block(const double* in, double* out) {
  D2 x[4];
#pragma GCC unroll 4
  for (int32_t v = 0; v < 4; ++v) x[v] = _mm_loadu_pd(in + 2 * v);
  __m128i d[2];
#pragma GCC unroll 2
  for (int32_t p = 0; p < 2; ++p) {
    const __m128i high = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(x[2 * p]), _mm_castpd_ps(x[2 * p + 1]), 0xDD));
    d[p] = _mm_sub_epi32(high, _mm_set1_epi32(static_cast<int32_t>(kEpBase)));
  }
  const __m128i shift = _mm_set1_epi32(static_cast<int32_t>(kEpWordShift));
  const __m128i largest = _mm_max_epi32(_mm_add_epi32(d[0], shift), _mm_add_epi32(d[1], shift));
  if (logs::some_word_above(largest, _mm_set1_epi32(kEpWordBound))) return false;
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
        f, [](uint64_t g) { return ((g + (uint64_t{1} << 42)) >> 43) * static_cast<uint64_t>(2 * 8); });
    D2 rc, L;
    logs::row_pair(tables::dln_ep_pairs, offset, 0, rc, L);
    const D2 r = rc * m - 1.0;
    y[v] = (e[v] * k.ln2_hi + L) + (r + (r * r) * -0.5);
  }
#pragma GCC unroll 4
  for (int32_t v = 0; v < 4; ++v) _mm_storeu_pd(out + 2 * v, y[v]);
  return true;
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
namespace {

// From eight elements the same walk with its blocks of eight tested on
// their high words (ep_block); the same results, flags and reports.
[[gnu::noinline]] void ep_long(int32_t n, const double* a, double* r) {
  qor_vm::x87_on_demand::kernel_call<qor_vm::kX87Precision53>(n, [&](auto& x87) {
    const auto piece = [&](int32_t i) {
      qor_vm::x87_on_demand::need(x87);
      int32_t status;
      qor_zam_kernel_dLn_EP_callout(i, a, r, &status);
    };
    const int32_t done = qor_vm::exp_walks::routed_tested_blocks(
        n, a, r, [](const double* in, double* out) { return ep_block(in, out); }, piece);
    qor_vm::exp_walks::routed_walk<D2>(
        n - done, a + done, r + done, [](D2 x) { return logs::positive_normal(x, logs::kEpSmallest); },
        [](D2 x) { return ep_formula<false>(x); }, [&](int32_t j) { piece(done + j); });
  });
}

// The shorter calls: single vectors and the last element, as in the long
// walk after its blocks.
[[gnu::noinline]] void ep_short(int32_t n, const double* a, double* r) {
  logs::ep_kernel(n, a, r, [](D2 x) { return ep_formula<false>(x); }, qor_zam_kernel_dLn_EP_callout);
}

}  // namespace

// Both ways are tail calls: the entry's frame is that of the way taken.
extern "C" void qor_zam_kernel_dLn_EP(int32_t n, const double* a, double* r) {
  if (n < 8) {
    ep_short(n, a, r);
  } else {
    ep_long(n, a, r);
  }
}

namespace qor_vm::dln_ha_long {
// The high-accuracy kernel's calls of eight and more elements
// (dln_ha_long.cpp).
void high(int32_t n, const double* a, double* r);
}  // namespace qor_vm::dln_ha_long

extern "C" void qor_zam_kernel_dLn_HA(int32_t n, const double* a, double* r) {
  // From eight elements each block of eight is tested once before its
  // formula (dln_ha_long.cpp): the same results, flags and reports.
  if (n < 8) {
    logs::ha_kernel(n, a, r, [](D2 x) { return ha_formula<false>(x, 0.0); }, qor_zam_kernel_dLn_HA_piece);
  } else {
    qor_vm::dln_ha_long::high(n, a, r);
  }
}

extern "C" void qor_zam_kernel_dLn_LA(int32_t n, const double* a, double* r) {
  qor_vm::exp_walks::block_tested_lanewise_kernel<D2, qor_vm::exp_walks::AllFlagged::kSkipFormula>(
      n, a, r, [](D2 x) { return la_formula(x); }, [](D2 x) { return logs::la_special(x); },
      [](const D2 (&v)[4]) { return logs::positive_normal_block(v); },
      [](D2 x) { return la_formula<true>(x); }, qor_zam_kernel_dLn_LA_callout, qor_vm::names::dLn, 1.0);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps, measured over the hard cases, random arguments and
// a search that climbed on the error from the largest ones (met just below 1 + 2^-11 and
// 1 + 2^-10), rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 1.59}, {kHA, 0.584}, {kEP, 2.87e+09}};
// The polynomials: the shared record's two (low accuracy and the scalar
// routine), then the kernel's own. Enhanced performance and high accuracy
// take r = rc_j m - 1 with m in [1, 2) within 1/1024 of 1 + j/512: over the
// table's rows r lies in [-0x1.feff8p-11, 2^-10].
constexpr Fit kFits[] = {
    qor_vm::shared_log::kLogConstantsFits[0],
    qor_vm::shared_log::kLogConstantsFits[1],
    {"ep: ln(1 + r) on r", {-0x1.feff8p-11, 0x1p-10}, 0x1.56p-22, Fit::kRelative, nullptr},
    {"ha: ln(1 + r) on r", {-0x1.feff8p-11, 0x1p-10}, 0x1.57p-57, Fit::kRelative, nullptr},
};
// The sweeps: every binade (the subnormals too), the two rows' sides of 1
// (j below and from 256 on) and the scalar routine's series within 5/512 of 1.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp+1023}, {}}, 3000, Sweep::kLogarithmic},
    {kAllSlots, {{0.5, 2.0}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{0x1.f6p-1, 0x1.05p+0}, {}}, 1000, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Ln, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Ln, UNARY, qor_zam_kernel_dLn_LA, qor_zam_kernel_dLn_HA, qor_zam_kernel_dLn_EP,
              14.2f, 15.46f, 10.68f)
