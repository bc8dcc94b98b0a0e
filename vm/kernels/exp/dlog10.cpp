// Double base-10 logarithm r[i] = log10 a[i].
//
// x = 2^E m is reduced against the nearest point c_j = 1 + j/512 by a table
// reciprocal, so that log10 x = E log10(2) + (table logarithm) + log10(1 + r)
// with r small:
//   enhanced performance: (rc, L) pairs and C1 r + C2 r^2, under the caller's
//     SSE settings;
//   high accuracy: reciprocals scaled by a0 = 111/256 (about log10(e)), so
//     that w = m rc - a0 and log10(1 + w/a0) = w + w P(w); m split so that the
//     reduction product is exact, two-part logarithms and log10(2),
//     compensated sum; from 32 elements its clean blocks go in runs through
//     a four-stage register pipeline;
//   low accuracy: the processor's reciprocal estimate rounded to an integer R
//     indexes a 513-entry table; special elements go to an accurate scalar
//     routine with a 65-row table of the same a0-scaled form.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>

#include <emmintrin.h>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/register.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/block_tested_walks.h"
#include "vm/kernels/exp/dlog10_tables.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/log_la_clean.h"
#include "vm/kernels/exp/log_parts.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// ---- Constants ---------------------------------------------------------------------
struct DLog10Constants {
  double log10_2;                  // one part (enhanced performance, low accuracy)
  double ha_log10_2_hi, ha_log10_2_lo;  // the high part a multiple of 2^-43
  double sc_log10_2_hi, sc_log10_2_lo;  // the high part a multiple of 2^-39
  double a0;                       // 111/256, a short log10(e)
  // Enhanced performance, on r within 2^-10: log10(1 + r) = C1 r + C2 r^2.
  double ep_c1, ep_c2;
  // High accuracy, on w = m rc - a0: log10(1 + w/a0) = w + w P(w),
  // P = C1 + w (C2 + w (C3 + w (C4 + w C5))).
  double ha_c[5];
  // Low accuracy, on r within about 2^-9:
  // log10(1 + r) = C1 r + ((C2 + C3 r) + (C4 + C5 r) r^2) r^2.
  double la_c[5];
  // Scalar routine, P = c1 + w (c2 + ... + w c8).
  double sc_c[8];
  double log10_two_52;  // 52 log10(2)
  double splitter;      // 2^23: m rounded to a multiple of 2^-29
  double la_split_index;    // R above it: the significand is below sqrt 2
};

constexpr DLog10Constants k{
    .log10_2 = 0.3010299956639812,
    .ha_log10_2_hi = 0.30102999566395283,
    .ha_log10_2_lo = 2.8363394551044964e-14,
    .sc_log10_2_hi = 0.3010299956640665,
    .sc_log10_2_lo = -8.532344317057107e-14,
    .a0 = 0.43359375,
    .ep_c1 = 0.4342944819032518,
    .ep_c2 = -0.2171472409516259,
    .ha_c = {0.0016161024074997105, -1.1550167667400704, 1.7758816353479039,
             -3.0717977023883023, 5.667606256268926},
    .la_c = {0.4342944819032518, -0.21714724095157728, 0.14476482730097556,
             -0.10857375315018218, 0.08685905559081095},
    .sc_c = {0.0016161024074997103, -1.1550167667401798, 1.7758816353485936,
             -3.0717952611199135, 5.667600559012126, -10.89268808217976, 21.537397485614264,
             -43.39945393331915},
    .log10_two_52 = 15.653559774527022,
    .splitter = 8388608.0,
    .la_split_index = 724.0,
};

using qor_vm::log_parts::Reduced;
namespace logs = qor_vm::log_parts;

// ---- Enhanced performance ---------------------------------------------------------------
// Scaled: the argument was a subnormal multiplied by 2^52, and 52 log10(2)
// comes off the polynomial part.
template <bool Scaled, typename V>
inline V ep_formula(V x) {
  V m, e, rc, L;
  if constexpr (std::is_same_v<V, double>) {
    const Reduced<V> d = logs::reduce<true>(x);
    pair(tables::dlog10_ep_pairs, d.j, rc, L);
    m = d.m;
    e = d.e;
  } else {
    // The same row and e with the row's offset formed in the general
    // registers and e converted from the high words.
    const logs::RowReduced<V> d = logs::reduce_rows<true, 2>(x);
    logs::row_pair(tables::dlog10_ep_pairs, d.offset, 0, rc, L);
    m = d.m;
    e = d.e;
  }
  const V r = m * rc - 1.0;
  const V poly = k.ep_c1 * r + k.ep_c2 * (r * r);
  if constexpr (Scaled) return (e * k.log10_2 + L) + (poly - k.log10_two_52);
  return (e * k.log10_2 + L) + poly;
}

}  // namespace

// The enhanced-performance scalar path: computes r[index] and reports by itself.
extern "C" void qor_zam_kernel_dLog10_EP_callout(int32_t index, const double* a, double* r,
                                                 int32_t* status) {
  *status = logs::ep_element<ep_formula<true, double>, ep_formula<false, double>>(index, a, r, k.log10_two_52,
                                                                                 qor_vm::names::dLog10);
}

namespace {

// ---- High accuracy ----------------------------------------------------------------------
template <typename V>
inline V ha_formula(V x, double correction) {
  const logs::RowReduced<V> d = logs::reduce_rows<false, 4>(x);
  // The top 21 fraction bits: with rc a multiple of 2^-21 below 2^-1 the
  // product m_hi rc is exact.
  const V mh = as_value<V>(bits(d.m) & 0xFFFFFFFF80000000ull);
  const V ml = d.m - mh;
  V rc, rc_again, hi, lo;
  logs::row_pair(tables::dlog10_ha_rows, d.offset, 0, rc, rc_again);
  logs::row_pair(tables::dlog10_ha_rows, d.offset, 2, hi, lo);
  const V t = mh * rc - k.a0;  // exact
  const V v = ml * rc;
  const V w = t + v;
  V h = t + (d.e * k.ha_log10_2_hi + hi);
  const V s = d.e * k.ha_log10_2_lo + lo;
  // At 1 the table and exponent parts vanish: v joins the leading sum.
  const auto near_one = s == 0.0;
  h = choose(near_one, h + v, h);
  const V low = choose(near_one, V{} * 0.0, v);
  const V p = k.ha_c[0] + w * (k.ha_c[1] + w * (k.ha_c[2] + w * (k.ha_c[3] + w * k.ha_c[4])));
  return ((((w * p) + s) + low) - correction) + h;
}

}  // namespace

// One element of the high-accuracy kernel; reports by itself.
extern "C" void qor_zam_kernel_dLog10_HA_piece(int32_t index, const double* a, double* r) {
  logs::ha_element<ha_formula<double>>(index, a, r, k.log10_two_52, qor_vm::names::dLog10);
}

// ---- The accurate scalar routine of the low-accuracy kernel -------------------------------
extern "C" int32_t qor_zam_kernel_dLog10_LA_callout(const double* px, double* result) {
  return logs::scalar_routine(px, result, [](double x, int32_t adjust) {
    const logs::ScalarRow row = logs::scalar_row(x, adjust, tables::dlog10_scalar_rows, k.splitter);
    const double t = row.m_hi * row.rc - k.a0;  // exact
    const double d = row.rc * row.m_lo;
    const double w = t + d;
    const double* c = k.sc_c;
    const double p =
        c[0] + w * (c[1] + w * (c[2] + w * (c[3] + w * (c[4] + w * (c[5] + w * (c[6] + w * c[7]))))));
    return ((row.e * k.sc_log10_2_hi + row.hi) + t) +
           (t * p + (((row.e * k.sc_log10_2_lo + row.lo) + p * d) + d));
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
  const V t = qor_vm::lanes::row_field(tables::dlog10_la_values, d.offset, 0);
  const double* c = k.la_c;
  return ((c[0] * r + ((c[1] + c[2] * r) + (c[3] + c[4] * r) * r2) * r2) + t) + d.e * k.log10_2;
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
    logs::row_pair(tables::dlog10_ep_pairs, offset, 0, rc, L);
    const D2 r = m * rc - 1.0;
    const D2 poly = k.ep_c1 * r + k.ep_c2 * (r * r);
    y[v] = (e[v] * k.log10_2 + L) + poly;
  }
#pragma GCC unroll 4
  for (int32_t v = 0; v < 4; ++v) _mm_storeu_pd(out + 2 * v, y[v]);
  return true;
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
// The enhanced-performance kernel starts on a 64-byte boundary: its short
// calls (the entry, the length test and the one-element path) then take
// the fewest instruction fetch blocks, about a cycle less than with the
// entry 48 bytes into a line.
namespace {

// From eight elements the same walk with its blocks of eight tested on
// their high words (ep_block); the same results, flags and reports.
[[gnu::noinline]] void ep_long(int32_t n, const double* a, double* r) {
  qor_vm::x87_on_demand::kernel_call<qor_vm::kX87Precision53>(n, [&](auto& x87) {
    const auto piece = [&](int32_t i) {
      qor_vm::x87_on_demand::need(x87);
      int32_t status;
      qor_zam_kernel_dLog10_EP_callout(i, a, r, &status);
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
[[gnu::noinline]] [[gnu::aligned(64)]] void ep_short(int32_t n, const double* a, double* r) {
  logs::ep_kernel(n, a, r, [](D2 x) { return ep_formula<false>(x); }, qor_zam_kernel_dLog10_EP_callout);
}

}  // namespace

// Both ways are tail calls: the entry's frame is that of the way taken.
extern "C" [[gnu::aligned(64)]] void qor_zam_kernel_dLog10_EP(int32_t n, const double* a, double* r) {
  if (n < 8) {
    ep_short(n, a, r);
  } else {
    ep_long(n, a, r);
  }
}

namespace {

// ---- The long calls: a four-stage register pipeline -------------------------------------
// The high-accuracy formula in four stages, each vector's values in fixed
// registers: the reduction (m, e, and the row offsets in the general
// registers); m_hi and m_lo, the rows, t, v, w, H and S; three steps of the
// polynomial and the choice at 1; the last step, the product and the sum,
// and the store. Each pass runs the last stage of vector k - 3 down to the
// first of vector k, so that four independent chains are in flight in the
// order the instructions are issued, with no value on the stack. Every
// operation of the formula is there, on the same operands (a sum or product
// may have its operands swapped, a difference be the sum with the negated
// constant, which gives the same bits).
// Two steps take other instructions for the same values. e, the integer
// (high - 0x3FF00000) >> 20 of a positive normal number, is formed exactly
// as the biased exponent put under 2^52 less 2^52 + 1023, an exact
// difference and so +0 at E = 0 under the kernel's rounding to nearest, as
// the conversion gives. The test s == 0 is an integer comparison of s's
// bits with 0: over the table's rows and every normal exponent s is 0 only
// at row 0 with e = 0 and row 512 with e = -1, and there +0 (the sum of +0
// and +0, or of opposite values, rounded to nearest); it is never -0 and
// never subnormal, so the lanes are those the floating-point comparison
// picks, and that comparison raises no flag here either.
struct alignas(16) PipeConstants {
  Splat<uint64_t> fraction, one, top_fraction;  // 0, 16, 32
  Splat<uint64_t> two52;                        // 48: the bits of 2^52
  Splat<double> minus_a0, log10_2_hi, log10_2_lo, zero;  // 64, 80, 96, 112
  Splat<double> c0, c1, c2, c3, c4;             // 128, 144, 160, 176, 192
  Splat<double> minus_correction;               // 208
  Splat<double> two52_bias;                     // 224: 2^52 + 1023
};
constexpr PipeConstants kPipe{splat(logs::kFractionMask),
                              splat(logs::kOneBits),
                              splat(uint64_t{0xFFFFFFFF80000000ull}),
                              splat(uint64_t{0x4330000000000000ull}),
                              splat(-k.a0),
                              splat(k.ha_log10_2_hi),
                              splat(k.ha_log10_2_lo),
                              splat(0.0),
                              splat(k.ha_c[0]),
                              splat(k.ha_c[1]),
                              splat(k.ha_c[2]),
                              splat(k.ha_c[3]),
                              splat(k.ha_c[4]),
                              splat(-0.0),
                              splat(4503599627370496.0 + 1023.0)};

// Stage 1 of the vector at OFF(p): m in xmm1, e in xmm2, the row offsets
// in rax and rdx, formed from the arguments read again into the general
// registers (no transfer from the vector unit). Both reads of an argument
// come three passes before its result is stored, so out may still be in.
#define DLOG10_STAGE1(OFF) \
  "movupd " #OFF "(%[p]), %%xmm1\n\t" \
  "mov " #OFF "(%[p]), %%rax\n\t" \
  "mov " #OFF "+8(%[p]), %%rdx\n\t" \
  "movdqa %%xmm1, %%xmm2\n\t" \
  "psrlq $52, %%xmm2\n\t" \
  "pand (%[kc]), %%xmm1\n\t" \
  "and %[mask], %%rax\n\t" \
  "and %[mask], %%rdx\n\t" \
  "por 48(%[kc]), %%xmm2\n\t" \
  "por 16(%[kc]), %%xmm1\n\t" \
  "add %[half], %%rax\n\t" \
  "add %[half], %%rdx\n\t" \
  "subpd 224(%[kc]), %%xmm2\n\t" \
  "shr $43, %%rax\n\t" \
  "shr $43, %%rdx\n\t" \
  "shl $5, %%rax\n\t" \
  "shl $5, %%rdx\n\t"
// Stage 2: m_hi and m_lo, the rows; w in xmm3, v in xmm4, H in xmm5, S in
// xmm6. -a0 stays in xmm15.
#define DLOG10_STAGE2 \
  "movsd (%[rows],%%rax), %%xmm12\n\t" \
  "movhpd (%[rows],%%rdx), %%xmm12\n\t" \
  "movapd %%xmm1, %%xmm14\n\t" \
  "pand 32(%[kc]), %%xmm14\n\t" \
  "movapd 16(%[rows],%%rax), %%xmm13\n\t" \
  "movapd 16(%[rows],%%rdx), %%xmm0\n\t" \
  "subpd %%xmm14, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm14\n\t" \
  "movapd %%xmm12, %%xmm4\n\t" \
  "mulpd %%xmm1, %%xmm4\n\t" \
  "movapd %%xmm13, %%xmm12\n\t" \
  "unpcklpd %%xmm0, %%xmm12\n\t" \
  "unpckhpd %%xmm0, %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm14\n\t" \
  "movapd %%xmm2, %%xmm6\n\t" \
  "mulpd 96(%[kc]), %%xmm6\n\t" \
  "movapd %%xmm2, %%xmm5\n\t" \
  "mulpd 80(%[kc]), %%xmm5\n\t" \
  "movapd %%xmm14, %%xmm3\n\t" \
  "addpd %%xmm4, %%xmm3\n\t" \
  "addpd %%xmm13, %%xmm6\n\t" \
  "addpd %%xmm12, %%xmm5\n\t" \
  "addpd %%xmm14, %%xmm5\n\t"
// Stage 3: w in xmm7, the polynomial to C1 in xmm8, S in xmm9, H (with v
// at 1) in xmm10, the low part (v, or 0 at 1) in xmm11. The lanes at 1
// (s's bits all 0) are the mask in xmm0, which blendvpd reads.
#define DLOG10_STAGE3 \
  "movapd 192(%[kc]), %%xmm8\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "movapd %%xmm6, %%xmm0\n\t" \
  "pcmpeqq 112(%[kc]), %%xmm0\n\t" \
  "movapd %%xmm5, %%xmm10\n\t" \
  "addpd %%xmm4, %%xmm5\n\t" \
  "addpd 176(%[kc]), %%xmm8\n\t" \
  "blendvpd %%xmm0, %%xmm5, %%xmm10\n\t" \
  "movapd %%xmm0, %%xmm11\n\t" \
  "andnpd %%xmm4, %%xmm11\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "movapd %%xmm3, %%xmm7\n\t" \
  "movapd %%xmm6, %%xmm9\n\t" \
  "addpd 160(%[kc]), %%xmm8\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "addpd 144(%[kc]), %%xmm8\n\t"
// Stage 4, stored at OFF(q): the last step of the polynomial, w P, the sum.
#define DLOG10_STAGE4(OFF) \
  "mulpd %%xmm7, %%xmm8\n\t" \
  "addpd 128(%[kc]), %%xmm8\n\t" \
  "mulpd %%xmm7, %%xmm8\n\t" \
  "addpd %%xmm9, %%xmm8\n\t" \
  "addpd %%xmm11, %%xmm8\n\t" \
  "addpd 208(%[kc]), %%xmm8\n\t" \
  "addpd %%xmm10, %%xmm8\n\t" \
  "movupd %%xmm8, " #OFF "(%[q])\n\t"

// One pass: the last stage of the vector three back (stored at QOFF(q)) down
// to the first of the vector at POFF(p).
#define DLOG10_PASS(QOFF, POFF) \
  DLOG10_STAGE4(QOFF) \
  DLOG10_STAGE3 \
  DLOG10_STAGE2 \
  DLOG10_STAGE1(POFF)
// Whether the element at OFF(p) is a positive normal number, added into r9:
// its high word less that of DBL_MIN below the distance to that of DBL_MAX
// plus one, as unsigned integers (the low word does not matter at either
// end: the test of block_clean). In the general registers, beside the vector
// units the pipeline keeps busy.
#define DLOG10_NORMAL(OFF) \
  "mov " #OFF "+4(%[p]), %%r8d\n\t" \
  "sub $0x00100000, %%r8d\n\t" \
  "cmp $0x7FE00000, %%r8d\n\t" \
  "adc $0, %%r9d\n\t"

// The pipeline over the blocks of eight from in, the first of which is
// clean, for as long as the blocks are (at most `blocks`): each later block
// is tested in the general registers just before its vectors enter the
// first stage, and a block with another lane (or the end) drains the
// pipeline. Returns the number of elements done, a multiple of eight. Every
// argument is read before the result three vectors behind it is stored, and
// the test reads only arguments not yet stored: out may be in. In the loop
// both pointers stand at the block entering the first stage.
[[gnu::always_inline]] inline int32_t ha_pipeline_run(const double* in, double* out, int64_t blocks) {
  const double* p = in + 8;
  double* q = out + 8;
  int64_t more = blocks - 1;
  __asm__ volatile(
      "movapd 64(%[kc]), %%xmm15\n\t"
      DLOG10_STAGE1(-64)
      DLOG10_STAGE2
      DLOG10_STAGE1(-48)
      DLOG10_STAGE3
      DLOG10_STAGE2
      DLOG10_STAGE1(-32)
      DLOG10_STAGE4(-64)
      DLOG10_STAGE3
      DLOG10_STAGE2
      DLOG10_STAGE1(-16)
      "test %[cnt], %[cnt]\n\t"
      "jz 2f\n\t"
      "1:\n\t"
      "xor %%r9d, %%r9d\n\t"
      DLOG10_NORMAL(0) DLOG10_NORMAL(8) DLOG10_NORMAL(16) DLOG10_NORMAL(24)
      DLOG10_NORMAL(32) DLOG10_NORMAL(40) DLOG10_NORMAL(48) DLOG10_NORMAL(56)
      "cmp $8, %%r9d\n\t"
      "jne 2f\n\t"
      DLOG10_PASS(-48, 0)
      DLOG10_PASS(-32, 16)
      DLOG10_PASS(-16, 32)
      DLOG10_PASS(0, 48)
      "add $64, %[p]\n\t"
      "add $64, %[q]\n\t"
      "dec %[cnt]\n\t"
      "jnz 1b\n\t"
      "2:\n\t"
      DLOG10_STAGE4(-48)
      DLOG10_STAGE3
      DLOG10_STAGE2
      DLOG10_STAGE4(-32)
      DLOG10_STAGE3
      DLOG10_STAGE4(-16)
      : [p] "+r"(p), [q] "+r"(q), [cnt] "+r"(more)
      : [rows] "r"(tables::dlog10_ha_rows), [kc] "r"(&kPipe), [half] "r"(uint64_t{1} << 42),
        [mask] "r"(logs::kFractionMask)
      : "rax", "rdx", "r8", "r9", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory", "cc");
  return static_cast<int32_t>(p - in);
}
#undef DLOG10_PASS
#undef DLOG10_NORMAL
#undef DLOG10_STAGE1
#undef DLOG10_STAGE2
#undef DLOG10_STAGE3
#undef DLOG10_STAGE4

// Whether every lane of the block of eight at x is a positive normal number.
[[gnu::always_inline]] inline bool block_clean(const double* x) {
  I2 all = logs::positive_normal(_mm_loadu_pd(x), DBL_MIN);
#pragma GCC unroll 4
  for (int32_t v = 1; v < 4; ++v) all &= logs::positive_normal(_mm_loadu_pd(x + 2 * v), DBL_MIN);
  return lane_mask(all) == 3u;
}

// The shorter calls: blocks of eight (four vectors computed together), then
// single vectors, then the last element, each block or vector that is not
// all positive normal numbers element by element.
[[gnu::noinline]] void ha_short(int32_t n, const double* a, double* r) {
  logs::ha_kernel(n, a, r, [](D2 x) { return ha_formula(x, 0.0); }, qor_zam_kernel_dLog10_HA_piece);
}

// From kPipelinedFrom elements the walk of the shorter calls with its clean
// blocks taken through the pipeline: from a block whose lanes are all
// positive normal numbers, the pipeline runs on until a block with another
// lane (testing each block as its vectors enter, so that the test's reads
// are those the arithmetic is about to make) or the last whole block. A
// block with another lane goes element by element after every block before
// it is stored, its arguments compared with themselves first as in the
// shorter calls' walk; the last elements take that walk. What is stored,
// the flags raised and what a report sees are those of the shorter calls.
constexpr int32_t kPipelinedFrom = 32;

[[gnu::noinline]] void ha_pipelined(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    int32_t i = 0;
    while (n - i >= 8) {
      if (block_clean(a + i)) {
        i += ha_pipeline_run(a + i, r + i, (n - i) / 8);
      } else {
#pragma GCC unroll 4
        for (int32_t v = 0; v < 4; ++v) {
          const D2 x = _mm_loadu_pd(a + i + 2 * v);
          auto same = x == x;
          qor_vm::kernels::settled(same);
        }
        for (int32_t j = 0; j < 8; ++j) qor_zam_kernel_dLog10_HA_piece(i + j, a, r);
        i += 8;
      }
    }
    const int32_t done = i;
    qor_vm::exp_walks::routed_walk<D2>(
        n - done, a + done, r + done, [](D2 x) { return logs::positive_normal(x, DBL_MIN); },
        [](D2 x) { return ha_formula(x, 0.0); },
        [&](int32_t j) { qor_zam_kernel_dLog10_HA_piece(done + j, a, r); });
  });
}

}  // namespace

// Both ways are tail calls: the entry's frame is that of the way taken.
extern "C" void qor_zam_kernel_dLog10_HA(int32_t n, const double* a, double* r) {
  if (n < kPipelinedFrom) {
    ha_short(n, a, r);
  } else {
    ha_pipelined(n, a, r);
  }
}

extern "C" void qor_zam_kernel_dLog10_LA(int32_t n, const double* a, double* r) {
  qor_vm::exp_walks::block_tested_lanewise_kernel<D2, qor_vm::exp_walks::AllFlagged::kSkipFormula>(
      n, a, r, [](D2 x) { return la_formula(x); }, [](D2 x) { return logs::la_special(x); },
      [](const D2 (&v)[4]) { return logs::positive_normal_block(v); },
      [](D2 x) { return la_formula<true>(x); }, qor_zam_kernel_dLog10_LA_callout, qor_vm::names::dLog10, 0.75);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps, measured over the hard cases, random arguments and
// a search that climbed on the error from the largest ones (met within 2^-10 of 1), rounded
// up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 2.1}, {kHA, 0.586}, {kEP, 2.49e+09}};
// The intervals from the reductions. Enhanced performance: r = rc_j m - 1,
// m in [1, 2) within 1/1024 of 1 + j/512, over the rows in [-0x1.feff8p-11,
// 2^-10]. High accuracy: w = m rc_j - a0 over the same m, in [-0x1.ebbfep-12,
// 0x1.bcp-12]. Low accuracy: r = m 2^-10 R - 1 with R the integer nearest the
// reciprocal estimate (relative error below 1.5 2^-12) of m 2^-10, so
// |r| <= 2^-10 + 1.5 2^-12. The scalar routine: w = m rc_j - a0 with m within
// 1/128 of 1 + j/64, in [-0x1.3f2p-8, 0x1.4b44p-8].
constexpr Fit kFits[] = {
    {"ep: log10(1 + r) on r", {-0x1.feff8p-11, 0x1p-10}, 0x1.56p-22, Fit::kRelative, nullptr},
    {"ha: log10(1 + w/a0) on w", {-0x1.ebbfep-12, 0x1.bcp-12}, 0x1.afp-55, Fit::kRelative, nullptr},
    {"la: log10(1 + r) on r", {-0x1.6p-10, 0x1.6p-10}, 0x1.7ap-53, Fit::kRelative, nullptr},
    {"scalar: log10(1 + w/a0) on w", {-0x1.3f2p-8, 0x1.4b44p-8}, 0x1.7bp-61, Fit::kRelative, nullptr},
};
// The sweeps: every binade (the subnormals too), the two rows' sides of 1
// (j below and from 256 on) and the scalar routine's rows nearest 1.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp+1023}, {}}, 3000, Sweep::kLogarithmic},
    {kAllSlots, {{0.5, 2.0}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{0x1.f6p-1, 0x1.05p+0}, {}}, 1000, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Log10, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Log10, UNARY, qor_zam_kernel_dLog10_LA, qor_zam_kernel_dLog10_HA,
              qor_zam_kernel_dLog10_EP, 14.63f, 15.86f, 10.85f)
