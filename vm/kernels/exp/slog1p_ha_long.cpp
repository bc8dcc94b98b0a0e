// Float log(1 + x), high accuracy, calls of sixteen and more elements: the
// walk of the shorter calls (slog1p.cpp) with each block of sixteen tested
// once before its formula.
//
// First, on the encodings of x in the vector registers (integer operations,
// which raise no flag), whether every x of the block is an ordinary
// argument (y = 1 + x in (0, upper]: under round to nearest, x in
// [-1 + 2^-24, upper]) with |x| at least the cut. Such blocks run through
// a held pipeline written out in asm: the front of a block (its loads, the
// sum and its error, the reduction and the table rows) is kept in a scratch
// record while the back of the block before it (the sums, the polynomial,
// the sign and the stores) runs beside it, two records in turn.
// Any other block is tested again in the vector registers on the sums
// y = 1 + x (computed once) and the magnitudes of x, on their encodings,
// which raise no flag: a block whose every y lies in (0, upper] runs the
// formula with no lane mask formed, y cut (or kept) without a per-lane
// choice when every |x| is at least the cut (or below it). Any other
// block, the single vectors and the last partial vector are taken as in the
// shorter calls' walk, the lane mask read vector by vector after the
// formula. The same results, flags and reports: a flagged block repeats the
// sum in its formula, and the flags that sum raised are the formula's own.
// In a file of its own so that the code of slog1p.cpp is left as it is.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/encoding_order.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/slog1p_tables.h"

extern "C" int32_t qor_zam_kernel_sLog1p_callout(const float* px, float* result);
// The high-accuracy kernel of slog1p.cpp: here, the calls of fewer than
// sixteen elements.
extern "C" void qor_zam_kernel_sLog1p_HA(int32_t n, const float* a, float* r);
extern "C" void qor_zam_kernel_sLog1p_HA_calls(int32_t n, const float* a, float* r);

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// The high-accuracy constants of the family (slog1p.cpp), the same values.
struct HaConstants {
  float ln2_hi;  // a multiple of 2^-15
  float ln2_lo;  // pattern 0x35BFBE00
  float c2, c3;  // ln(1 + r) = r + (C3 r + C2) r^2 on r within about 2^-8
  float upper;   // the largest y of the formula
  float cut;     // 2^-12: |x| below it keeps y whole
};
constexpr HaConstants k{
    .ln2_hi = 0.69314575f,
    .ln2_lo = 1.4285906e-06f,
    .c2 = -0.5000032f,
    .c3 = 0.33333758f,
    .upper = 3.32307e+35f,
    .cut = 0.00024414062f,
};

constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kAbsMask = 0x7FFFFFFFu;

// What a block's test found of its magnitudes.
enum class Cut { kAllAbove, kAllBelow, kMixed };

// The high-accuracy formula (ha_formula in slog1p.cpp) on a vector whose
// lanes all have y = 1 + x in (0, upper], y already formed: the same
// operations on each lane, y cut on every lane for Cut::kAllAbove, kept
// whole for kAllBelow, chosen lane by lane for kMixed.
template <Cut C>
inline F4 ordinary(F4 x, F4 y) {
  F4 mx, mn;
  qor_vm::encoding_order::sorted_with_one(x, mx, mn);
  F4 yc;
  if constexpr (C == Cut::kAllAbove) {
    yc = as_value<F4>(bits(y) & 0xFFFFFF00u);
  } else if constexpr (C == Cut::kAllBelow) {
    yc = y;
  } else {
    const F4 magnitude = as_value<F4>(bits(x) & kAbsMask);
    yc = select(qor_vm::encoding_order::magnitude_below(magnitude, k.cut), y, as_value<F4>(bits(y) & 0xFFFFFF00u));
  }
  const F4 corr = (mx - yc) + mn;
  const U4 yb = bits(yc);
  const F4 biased = to_float(as_signed(yb >> 23));
  const F4 mp = as_value<F4>((yb & 0x007FFFFFu) | 0x3B800000u);  // significand 2^-8
  const F4 big_r = round_nearest(reciprocal_estimate(mp));     // 128 .. 256
  // R 2^(-8-e) from the exponent bits, on the unsigned words.
  const F4 w = big_r * as_value<F4>(0x7B000000u - (yb & 0x7F800000u));
  const F4 u = yc * w - 1.0f;  // exact
  const F4 v = corr * w;
  // Row R - 128, at byte offset 8 R - 1024, formed in the general registers.
  const auto row = qor_vm::lanes::lane_offsets(as_unsigned(to_int(big_r)),
                                                  [](uint32_t big) { return uint64_t{big} * 8 - 1024; });
  F4 thi, tlo;
  qor_vm::lanes::float_row_pair(tables::slog1p_ha_pairs, row, thi, tlo);
  const F4 r = u + v;
  const F4 err = v - (r - u);
  const F4 hi = biased * k.ln2_hi + thi;
  const F4 lo = biased * k.ln2_lo + tlo;
  const F4 p = (k.c3 * r + k.c2) * (r * r) + err;
  const F4 s = hi + r;
  const F4 result = ((lo + (r - (s - hi))) + p) + s;
  return as_value<F4>(bits(result) | (bits(x) & kSignBit));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
#define QOR_SLOG1P_HELD 0
#else
#define QOR_SLOG1P_HELD 1
#endif

// Whether every x of the sixteen at p is an ordinary argument with |x| at
// least the cut: every magnitude in [cut, upper] and, for the negative x,
// below 1, that is every pattern (unsigned) at most 0xBF7FFFFF, that of
// -1 + 2^-24 (the positive patterns all lie below it). On the block's
// smallest and largest magnitude and largest pattern.
inline bool clean_above16(const float* p) {
  const __m128i magnitude_mask = _mm_set1_epi32(0x7FFFFFFF);
  __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i m = _mm_and_si128(u, magnitude_mask);
  __m128i top = u, low = m, high = m;
  for (int i = 1; i < 4; ++i) {
    u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
    m = _mm_and_si128(u, magnitude_mask);
    top = _mm_max_epu32(top, u);
    low = _mm_min_epi32(low, m);
    high = _mm_max_epi32(high, m);
  }
  // Every magnitude at least the cut and at most the upper bound, every
  // pattern at most that of the float below 1 with the sign set.
  const __m128i outside = _mm_or_si128(
      _mm_or_si128(_mm_cmpgt_epi32(_mm_set1_epi32(0x39800000), low), _mm_cmpgt_epi32(high, _mm_set1_epi32(0x7A800000))),
      _mm_xor_si128(_mm_cmpeq_epi32(_mm_max_epu32(top, _mm_set1_epi32(static_cast<int>(0xBF7FFFFFu))),
                                    _mm_set1_epi32(static_cast<int>(0xBF7FFFFFu))),
                    _mm_set1_epi32(-1)));
  return _mm_testz_si128(outside, outside);
}

#if QOR_SLOG1P_HELD
// The constants of the pipeline, one 16-byte vector each.
struct alignas(16) Splat {
  uint32_t w[4];
};
struct alignas(16) HeldConstants {
  Splat cut_mask, significand, power, exponent_base, exponent, ln2_hi, ln2_lo, c3, c2, sign;
};
constexpr Splat splat(uint32_t w) { return Splat{{w, w, w, w}}; }
constexpr Splat splat(float f) { return splat(std::bit_cast<uint32_t>(f)); }
alignas(16) constexpr HeldConstants kHeld{
    splat(0xFFFFFF00u), splat(0x007FFFFFu), splat(0x3B800000u), splat(0x7B000000u), splat(0x7F800000u),
    splat(k.ln2_hi),    splat(k.ln2_lo),    splat(k.c3),        splat(k.c2),        splat(kSignBit)};

// The pipeline's stages for the four vectors of a block:
// Stage::kFront of the block at pn (the sum y = 1 + x, y cut, its error
// corr, the biased exponent, R, w, u, v and the table rows of R, written to
// the record sn), Stage::kBack of the held block at pc (from its record sc:
// the compensated sums, the polynomial and the sign of x, read again, stored
// at rc), or both, their instructions interleaved vector by vector. Each
// lane's arithmetic is ordinary<Cut::kAllAbove>'s, in the same order (the
// sums and products whose operands trade places are of numbers, never
// NaNs, so they round the same). The row of R is read at byte offset
// 8 R - 1024 formed from R's pattern: for R an integer in [128, 256] it is
// 0x43000000 + (R - 128) 2^16, so the pattern shifted right by 13 is
// 8 R - 1024 + 0x21800.
enum class Stage { kFront, kBack, kBoth };
template <Stage S>
[[gnu::always_inline]] inline void held_stage(const float* pn, float* sn, const float* pc, float* rc, const float* sc,
                                              F4 one) {
  F4 fy, fmx, fmn, fb, ft, fs, fu, by, bmx, bmn, bb, bt, bs, bu;
  uint64_t q0, q1, q2, q3;
  const uintptr_t rows = reinterpret_cast<uintptr_t>(tables::slog1p_ha_pairs) - 0x21800;
#define QOR_SLOG1P_OPERANDS                                                                                      \
  : [fy] "=&x"(fy), [fmx] "=&x"(fmx), [fmn] "=&x"(fmn), [fb] "=&x"(fb), [ft] "=&x"(ft), [fs] "=&x"(fs), [fu] "=&x"(fu), [by] "=&x"(by), [bmx] "=&x"(bmx), [bmn] "=&x"(bmn), [bb] "=&x"(bb), [bt] "=&x"(bt), [bs] "=&x"(bs), [bu] "=&x"(bu),                                                                                                          \
    [q0] "=&r"(q0), [q1] "=&r"(q1), [q2] "=&r"(q2), [q3] "=&r"(q3)                                               \
  : [pn] "r"(pn), [sn] "r"(sn), [pc] "r"(pc), [rc] "r"(rc), [sc] "r"(sc), [one] "x"(one), [rows] "r"(rows),      \
    [k] "r"(&kHeld)                                                                                              \
  : "memory"
  if constexpr (S == Stage::kBoth) {
    __asm__ __volatile__(
      "movups 0(%[pn]), %[fy]\n\t"
      "movaps 16(%[sc]), %[bt]\n\t"
      "addps %[one], %[fy]\n\t"
      "addps 0(%[sc]), %[bt]\n\t"
      "andps 0(%[k]), %[fy]\n\t"
      "movaps %[bt], %[bmn]\n\t"
      "movups 0(%[pn]), %[fmx]\n\t"
      "subps 0(%[sc]), %[bmn]\n\t"
      "movdqa %[fmx], %[fmn]\n\t"
      "movaps 16(%[sc]), %[bmx]\n\t"
      "pmaxsd %[one], %[fmx]\n\t"
      "subps %[bmn], %[bmx]\n\t"
      "pminsd %[one], %[fmn]\n\t"
      "movaps 32(%[sc]), %[by]\n\t"
      "subps %[fy], %[fmx]\n\t"
      "mulps 80(%[k]), %[by]\n\t"
      "addps %[fmn], %[fmx]\n\t"
      "addps 48(%[sc]), %[by]\n\t"
      "movdqa %[fy], %[fb]\n\t"
      "movaps 32(%[sc]), %[bb]\n\t"
      "psrld $23, %[fb]\n\t"
      "mulps 96(%[k]), %[bb]\n\t"
      "cvtdq2ps %[fb], %[fb]\n\t"
      "addps 64(%[sc]), %[bb]\n\t"
      "movdqa %[fy], %[ft]\n\t"
      "movaps %[bt], %[bu]\n\t"
      "pand 16(%[k]), %[ft]\n\t"
      "mulps 112(%[k]), %[bu]\n\t"
      "por 32(%[k]), %[ft]\n\t"
      "addps 128(%[k]), %[bu]\n\t"
      "rcpps %[ft], %[ft]\n\t"
      "movaps %[bt], %[bs]\n\t"
      "roundps $4, %[ft], %[ft]\n\t"
      "mulps %[bt], %[bs]\n\t"
      "movdqa %[fy], %[fs]\n\t"
      "mulps %[bs], %[bu]\n\t"
      "pand 64(%[k]), %[fs]\n\t"
      "addps %[bmx], %[bu]\n\t"
      "movdqa 48(%[k]), %[fu]\n\t"
      "movaps %[by], %[bs]\n\t"
      "psubd %[fs], %[fu]\n\t"
      "addps %[bt], %[bs]\n\t"
      "mulps %[ft], %[fu]\n\t"
      "movaps %[bs], %[bmx]\n\t"
      "mulps %[fu], %[fy]\n\t"
      "subps %[by], %[bmx]\n\t"
      "subps %[one], %[fy]\n\t"
      "subps %[bmx], %[bt]\n\t"
      "mulps %[fu], %[fmx]\n\t"
      "addps %[bt], %[bb]\n\t"
      "movq %[ft], %[q0]\n\t"
      "addps %[bu], %[bb]\n\t"
      "pextrq $1, %[ft], %[q2]\n\t"
      "addps %[bs], %[bb]\n\t"
      "movl %k[q0], %k[q1]\n\t"
      "movups 0(%[pc]), %[bt]\n\t"
      "shrq $45, %[q0]\n\t"
      "andps 144(%[k]), %[bt]\n\t"
      "shrl $13, %k[q1]\n\t"
      "orps %[bt], %[bb]\n\t"
      "movl %k[q2], %k[q3]\n\t"
      "movups %[bb], 0(%[rc])\n\t"
      "shrq $45, %[q2]\n\t"
      "shrl $13, %k[q3]\n\t"
      "movq (%[rows],%[q1]), %[ft]\n\t"
      "movq (%[rows],%[q0]), %[fs]\n\t"
      "unpcklps %[fs], %[ft]\n\t"
      "movq (%[rows],%[q3]), %[fs]\n\t"
      "movq (%[rows],%[q2]), %[fu]\n\t"
      "unpcklps %[fu], %[fs]\n\t"
      "movaps %[ft], %[fu]\n\t"
      "movlhps %[fs], %[fu]\n\t"
      "movhlps %[ft], %[fs]\n\t"
      "movaps %[fy], 0(%[sn])\n\t"
      "movaps %[fmx], 16(%[sn])\n\t"
      "movaps %[fb], 32(%[sn])\n\t"
      "movaps %[fu], 48(%[sn])\n\t"
      "movaps %[fs], 64(%[sn])\n\t"
      "movups 16(%[pn]), %[fy]\n\t"
      "movaps 96(%[sc]), %[bt]\n\t"
      "addps %[one], %[fy]\n\t"
      "addps 80(%[sc]), %[bt]\n\t"
      "andps 0(%[k]), %[fy]\n\t"
      "movaps %[bt], %[bmn]\n\t"
      "movups 16(%[pn]), %[fmx]\n\t"
      "subps 80(%[sc]), %[bmn]\n\t"
      "movdqa %[fmx], %[fmn]\n\t"
      "movaps 96(%[sc]), %[bmx]\n\t"
      "pmaxsd %[one], %[fmx]\n\t"
      "subps %[bmn], %[bmx]\n\t"
      "pminsd %[one], %[fmn]\n\t"
      "movaps 112(%[sc]), %[by]\n\t"
      "subps %[fy], %[fmx]\n\t"
      "mulps 80(%[k]), %[by]\n\t"
      "addps %[fmn], %[fmx]\n\t"
      "addps 128(%[sc]), %[by]\n\t"
      "movdqa %[fy], %[fb]\n\t"
      "movaps 112(%[sc]), %[bb]\n\t"
      "psrld $23, %[fb]\n\t"
      "mulps 96(%[k]), %[bb]\n\t"
      "cvtdq2ps %[fb], %[fb]\n\t"
      "addps 144(%[sc]), %[bb]\n\t"
      "movdqa %[fy], %[ft]\n\t"
      "movaps %[bt], %[bu]\n\t"
      "pand 16(%[k]), %[ft]\n\t"
      "mulps 112(%[k]), %[bu]\n\t"
      "por 32(%[k]), %[ft]\n\t"
      "addps 128(%[k]), %[bu]\n\t"
      "rcpps %[ft], %[ft]\n\t"
      "movaps %[bt], %[bs]\n\t"
      "roundps $4, %[ft], %[ft]\n\t"
      "mulps %[bt], %[bs]\n\t"
      "movdqa %[fy], %[fs]\n\t"
      "mulps %[bs], %[bu]\n\t"
      "pand 64(%[k]), %[fs]\n\t"
      "addps %[bmx], %[bu]\n\t"
      "movdqa 48(%[k]), %[fu]\n\t"
      "movaps %[by], %[bs]\n\t"
      "psubd %[fs], %[fu]\n\t"
      "addps %[bt], %[bs]\n\t"
      "mulps %[ft], %[fu]\n\t"
      "movaps %[bs], %[bmx]\n\t"
      "mulps %[fu], %[fy]\n\t"
      "subps %[by], %[bmx]\n\t"
      "subps %[one], %[fy]\n\t"
      "subps %[bmx], %[bt]\n\t"
      "mulps %[fu], %[fmx]\n\t"
      "addps %[bt], %[bb]\n\t"
      "movq %[ft], %[q0]\n\t"
      "addps %[bu], %[bb]\n\t"
      "pextrq $1, %[ft], %[q2]\n\t"
      "addps %[bs], %[bb]\n\t"
      "movl %k[q0], %k[q1]\n\t"
      "movups 16(%[pc]), %[bt]\n\t"
      "shrq $45, %[q0]\n\t"
      "andps 144(%[k]), %[bt]\n\t"
      "shrl $13, %k[q1]\n\t"
      "orps %[bt], %[bb]\n\t"
      "movl %k[q2], %k[q3]\n\t"
      "movups %[bb], 16(%[rc])\n\t"
      "shrq $45, %[q2]\n\t"
      "shrl $13, %k[q3]\n\t"
      "movq (%[rows],%[q1]), %[ft]\n\t"
      "movq (%[rows],%[q0]), %[fs]\n\t"
      "unpcklps %[fs], %[ft]\n\t"
      "movq (%[rows],%[q3]), %[fs]\n\t"
      "movq (%[rows],%[q2]), %[fu]\n\t"
      "unpcklps %[fu], %[fs]\n\t"
      "movaps %[ft], %[fu]\n\t"
      "movlhps %[fs], %[fu]\n\t"
      "movhlps %[ft], %[fs]\n\t"
      "movaps %[fy], 80(%[sn])\n\t"
      "movaps %[fmx], 96(%[sn])\n\t"
      "movaps %[fb], 112(%[sn])\n\t"
      "movaps %[fu], 128(%[sn])\n\t"
      "movaps %[fs], 144(%[sn])\n\t"
      "movups 32(%[pn]), %[fy]\n\t"
      "movaps 176(%[sc]), %[bt]\n\t"
      "addps %[one], %[fy]\n\t"
      "addps 160(%[sc]), %[bt]\n\t"
      "andps 0(%[k]), %[fy]\n\t"
      "movaps %[bt], %[bmn]\n\t"
      "movups 32(%[pn]), %[fmx]\n\t"
      "subps 160(%[sc]), %[bmn]\n\t"
      "movdqa %[fmx], %[fmn]\n\t"
      "movaps 176(%[sc]), %[bmx]\n\t"
      "pmaxsd %[one], %[fmx]\n\t"
      "subps %[bmn], %[bmx]\n\t"
      "pminsd %[one], %[fmn]\n\t"
      "movaps 192(%[sc]), %[by]\n\t"
      "subps %[fy], %[fmx]\n\t"
      "mulps 80(%[k]), %[by]\n\t"
      "addps %[fmn], %[fmx]\n\t"
      "addps 208(%[sc]), %[by]\n\t"
      "movdqa %[fy], %[fb]\n\t"
      "movaps 192(%[sc]), %[bb]\n\t"
      "psrld $23, %[fb]\n\t"
      "mulps 96(%[k]), %[bb]\n\t"
      "cvtdq2ps %[fb], %[fb]\n\t"
      "addps 224(%[sc]), %[bb]\n\t"
      "movdqa %[fy], %[ft]\n\t"
      "movaps %[bt], %[bu]\n\t"
      "pand 16(%[k]), %[ft]\n\t"
      "mulps 112(%[k]), %[bu]\n\t"
      "por 32(%[k]), %[ft]\n\t"
      "addps 128(%[k]), %[bu]\n\t"
      "rcpps %[ft], %[ft]\n\t"
      "movaps %[bt], %[bs]\n\t"
      "roundps $4, %[ft], %[ft]\n\t"
      "mulps %[bt], %[bs]\n\t"
      "movdqa %[fy], %[fs]\n\t"
      "mulps %[bs], %[bu]\n\t"
      "pand 64(%[k]), %[fs]\n\t"
      "addps %[bmx], %[bu]\n\t"
      "movdqa 48(%[k]), %[fu]\n\t"
      "movaps %[by], %[bs]\n\t"
      "psubd %[fs], %[fu]\n\t"
      "addps %[bt], %[bs]\n\t"
      "mulps %[ft], %[fu]\n\t"
      "movaps %[bs], %[bmx]\n\t"
      "mulps %[fu], %[fy]\n\t"
      "subps %[by], %[bmx]\n\t"
      "subps %[one], %[fy]\n\t"
      "subps %[bmx], %[bt]\n\t"
      "mulps %[fu], %[fmx]\n\t"
      "addps %[bt], %[bb]\n\t"
      "movq %[ft], %[q0]\n\t"
      "addps %[bu], %[bb]\n\t"
      "pextrq $1, %[ft], %[q2]\n\t"
      "addps %[bs], %[bb]\n\t"
      "movl %k[q0], %k[q1]\n\t"
      "movups 32(%[pc]), %[bt]\n\t"
      "shrq $45, %[q0]\n\t"
      "andps 144(%[k]), %[bt]\n\t"
      "shrl $13, %k[q1]\n\t"
      "orps %[bt], %[bb]\n\t"
      "movl %k[q2], %k[q3]\n\t"
      "movups %[bb], 32(%[rc])\n\t"
      "shrq $45, %[q2]\n\t"
      "shrl $13, %k[q3]\n\t"
      "movq (%[rows],%[q1]), %[ft]\n\t"
      "movq (%[rows],%[q0]), %[fs]\n\t"
      "unpcklps %[fs], %[ft]\n\t"
      "movq (%[rows],%[q3]), %[fs]\n\t"
      "movq (%[rows],%[q2]), %[fu]\n\t"
      "unpcklps %[fu], %[fs]\n\t"
      "movaps %[ft], %[fu]\n\t"
      "movlhps %[fs], %[fu]\n\t"
      "movhlps %[ft], %[fs]\n\t"
      "movaps %[fy], 160(%[sn])\n\t"
      "movaps %[fmx], 176(%[sn])\n\t"
      "movaps %[fb], 192(%[sn])\n\t"
      "movaps %[fu], 208(%[sn])\n\t"
      "movaps %[fs], 224(%[sn])\n\t"
      "movups 48(%[pn]), %[fy]\n\t"
      "movaps 256(%[sc]), %[bt]\n\t"
      "addps %[one], %[fy]\n\t"
      "addps 240(%[sc]), %[bt]\n\t"
      "andps 0(%[k]), %[fy]\n\t"
      "movaps %[bt], %[bmn]\n\t"
      "movups 48(%[pn]), %[fmx]\n\t"
      "subps 240(%[sc]), %[bmn]\n\t"
      "movdqa %[fmx], %[fmn]\n\t"
      "movaps 256(%[sc]), %[bmx]\n\t"
      "pmaxsd %[one], %[fmx]\n\t"
      "subps %[bmn], %[bmx]\n\t"
      "pminsd %[one], %[fmn]\n\t"
      "movaps 272(%[sc]), %[by]\n\t"
      "subps %[fy], %[fmx]\n\t"
      "mulps 80(%[k]), %[by]\n\t"
      "addps %[fmn], %[fmx]\n\t"
      "addps 288(%[sc]), %[by]\n\t"
      "movdqa %[fy], %[fb]\n\t"
      "movaps 272(%[sc]), %[bb]\n\t"
      "psrld $23, %[fb]\n\t"
      "mulps 96(%[k]), %[bb]\n\t"
      "cvtdq2ps %[fb], %[fb]\n\t"
      "addps 304(%[sc]), %[bb]\n\t"
      "movdqa %[fy], %[ft]\n\t"
      "movaps %[bt], %[bu]\n\t"
      "pand 16(%[k]), %[ft]\n\t"
      "mulps 112(%[k]), %[bu]\n\t"
      "por 32(%[k]), %[ft]\n\t"
      "addps 128(%[k]), %[bu]\n\t"
      "rcpps %[ft], %[ft]\n\t"
      "movaps %[bt], %[bs]\n\t"
      "roundps $4, %[ft], %[ft]\n\t"
      "mulps %[bt], %[bs]\n\t"
      "movdqa %[fy], %[fs]\n\t"
      "mulps %[bs], %[bu]\n\t"
      "pand 64(%[k]), %[fs]\n\t"
      "addps %[bmx], %[bu]\n\t"
      "movdqa 48(%[k]), %[fu]\n\t"
      "movaps %[by], %[bs]\n\t"
      "psubd %[fs], %[fu]\n\t"
      "addps %[bt], %[bs]\n\t"
      "mulps %[ft], %[fu]\n\t"
      "movaps %[bs], %[bmx]\n\t"
      "mulps %[fu], %[fy]\n\t"
      "subps %[by], %[bmx]\n\t"
      "subps %[one], %[fy]\n\t"
      "subps %[bmx], %[bt]\n\t"
      "mulps %[fu], %[fmx]\n\t"
      "addps %[bt], %[bb]\n\t"
      "movq %[ft], %[q0]\n\t"
      "addps %[bu], %[bb]\n\t"
      "pextrq $1, %[ft], %[q2]\n\t"
      "addps %[bs], %[bb]\n\t"
      "movl %k[q0], %k[q1]\n\t"
      "movups 48(%[pc]), %[bt]\n\t"
      "shrq $45, %[q0]\n\t"
      "andps 144(%[k]), %[bt]\n\t"
      "shrl $13, %k[q1]\n\t"
      "orps %[bt], %[bb]\n\t"
      "movl %k[q2], %k[q3]\n\t"
      "movups %[bb], 48(%[rc])\n\t"
      "shrq $45, %[q2]\n\t"
      "shrl $13, %k[q3]\n\t"
      "movq (%[rows],%[q1]), %[ft]\n\t"
      "movq (%[rows],%[q0]), %[fs]\n\t"
      "unpcklps %[fs], %[ft]\n\t"
      "movq (%[rows],%[q3]), %[fs]\n\t"
      "movq (%[rows],%[q2]), %[fu]\n\t"
      "unpcklps %[fu], %[fs]\n\t"
      "movaps %[ft], %[fu]\n\t"
      "movlhps %[fs], %[fu]\n\t"
      "movhlps %[ft], %[fs]\n\t"
      "movaps %[fy], 240(%[sn])\n\t"
      "movaps %[fmx], 256(%[sn])\n\t"
      "movaps %[fb], 272(%[sn])\n\t"
      "movaps %[fu], 288(%[sn])\n\t"
      "movaps %[fs], 304(%[sn])\n\t"
      QOR_SLOG1P_OPERANDS);
  } else if constexpr (S == Stage::kFront) {
    __asm__ __volatile__(
      "movups 0(%[pn]), %[fy]\n\t"
      "addps %[one], %[fy]\n\t"
      "andps 0(%[k]), %[fy]\n\t"
      "movups 0(%[pn]), %[fmx]\n\t"
      "movdqa %[fmx], %[fmn]\n\t"
      "pmaxsd %[one], %[fmx]\n\t"
      "pminsd %[one], %[fmn]\n\t"
      "subps %[fy], %[fmx]\n\t"
      "addps %[fmn], %[fmx]\n\t"
      "movdqa %[fy], %[fb]\n\t"
      "psrld $23, %[fb]\n\t"
      "cvtdq2ps %[fb], %[fb]\n\t"
      "movdqa %[fy], %[ft]\n\t"
      "pand 16(%[k]), %[ft]\n\t"
      "por 32(%[k]), %[ft]\n\t"
      "rcpps %[ft], %[ft]\n\t"
      "roundps $4, %[ft], %[ft]\n\t"
      "movdqa %[fy], %[fs]\n\t"
      "pand 64(%[k]), %[fs]\n\t"
      "movdqa 48(%[k]), %[fu]\n\t"
      "psubd %[fs], %[fu]\n\t"
      "mulps %[ft], %[fu]\n\t"
      "mulps %[fu], %[fy]\n\t"
      "subps %[one], %[fy]\n\t"
      "mulps %[fu], %[fmx]\n\t"
      "movq %[ft], %[q0]\n\t"
      "pextrq $1, %[ft], %[q2]\n\t"
      "movl %k[q0], %k[q1]\n\t"
      "shrq $45, %[q0]\n\t"
      "shrl $13, %k[q1]\n\t"
      "movl %k[q2], %k[q3]\n\t"
      "shrq $45, %[q2]\n\t"
      "shrl $13, %k[q3]\n\t"
      "movq (%[rows],%[q1]), %[ft]\n\t"
      "movq (%[rows],%[q0]), %[fs]\n\t"
      "unpcklps %[fs], %[ft]\n\t"
      "movq (%[rows],%[q3]), %[fs]\n\t"
      "movq (%[rows],%[q2]), %[fu]\n\t"
      "unpcklps %[fu], %[fs]\n\t"
      "movaps %[ft], %[fu]\n\t"
      "movlhps %[fs], %[fu]\n\t"
      "movhlps %[ft], %[fs]\n\t"
      "movaps %[fy], 0(%[sn])\n\t"
      "movaps %[fmx], 16(%[sn])\n\t"
      "movaps %[fb], 32(%[sn])\n\t"
      "movaps %[fu], 48(%[sn])\n\t"
      "movaps %[fs], 64(%[sn])\n\t"
      "movups 16(%[pn]), %[fy]\n\t"
      "addps %[one], %[fy]\n\t"
      "andps 0(%[k]), %[fy]\n\t"
      "movups 16(%[pn]), %[fmx]\n\t"
      "movdqa %[fmx], %[fmn]\n\t"
      "pmaxsd %[one], %[fmx]\n\t"
      "pminsd %[one], %[fmn]\n\t"
      "subps %[fy], %[fmx]\n\t"
      "addps %[fmn], %[fmx]\n\t"
      "movdqa %[fy], %[fb]\n\t"
      "psrld $23, %[fb]\n\t"
      "cvtdq2ps %[fb], %[fb]\n\t"
      "movdqa %[fy], %[ft]\n\t"
      "pand 16(%[k]), %[ft]\n\t"
      "por 32(%[k]), %[ft]\n\t"
      "rcpps %[ft], %[ft]\n\t"
      "roundps $4, %[ft], %[ft]\n\t"
      "movdqa %[fy], %[fs]\n\t"
      "pand 64(%[k]), %[fs]\n\t"
      "movdqa 48(%[k]), %[fu]\n\t"
      "psubd %[fs], %[fu]\n\t"
      "mulps %[ft], %[fu]\n\t"
      "mulps %[fu], %[fy]\n\t"
      "subps %[one], %[fy]\n\t"
      "mulps %[fu], %[fmx]\n\t"
      "movq %[ft], %[q0]\n\t"
      "pextrq $1, %[ft], %[q2]\n\t"
      "movl %k[q0], %k[q1]\n\t"
      "shrq $45, %[q0]\n\t"
      "shrl $13, %k[q1]\n\t"
      "movl %k[q2], %k[q3]\n\t"
      "shrq $45, %[q2]\n\t"
      "shrl $13, %k[q3]\n\t"
      "movq (%[rows],%[q1]), %[ft]\n\t"
      "movq (%[rows],%[q0]), %[fs]\n\t"
      "unpcklps %[fs], %[ft]\n\t"
      "movq (%[rows],%[q3]), %[fs]\n\t"
      "movq (%[rows],%[q2]), %[fu]\n\t"
      "unpcklps %[fu], %[fs]\n\t"
      "movaps %[ft], %[fu]\n\t"
      "movlhps %[fs], %[fu]\n\t"
      "movhlps %[ft], %[fs]\n\t"
      "movaps %[fy], 80(%[sn])\n\t"
      "movaps %[fmx], 96(%[sn])\n\t"
      "movaps %[fb], 112(%[sn])\n\t"
      "movaps %[fu], 128(%[sn])\n\t"
      "movaps %[fs], 144(%[sn])\n\t"
      "movups 32(%[pn]), %[fy]\n\t"
      "addps %[one], %[fy]\n\t"
      "andps 0(%[k]), %[fy]\n\t"
      "movups 32(%[pn]), %[fmx]\n\t"
      "movdqa %[fmx], %[fmn]\n\t"
      "pmaxsd %[one], %[fmx]\n\t"
      "pminsd %[one], %[fmn]\n\t"
      "subps %[fy], %[fmx]\n\t"
      "addps %[fmn], %[fmx]\n\t"
      "movdqa %[fy], %[fb]\n\t"
      "psrld $23, %[fb]\n\t"
      "cvtdq2ps %[fb], %[fb]\n\t"
      "movdqa %[fy], %[ft]\n\t"
      "pand 16(%[k]), %[ft]\n\t"
      "por 32(%[k]), %[ft]\n\t"
      "rcpps %[ft], %[ft]\n\t"
      "roundps $4, %[ft], %[ft]\n\t"
      "movdqa %[fy], %[fs]\n\t"
      "pand 64(%[k]), %[fs]\n\t"
      "movdqa 48(%[k]), %[fu]\n\t"
      "psubd %[fs], %[fu]\n\t"
      "mulps %[ft], %[fu]\n\t"
      "mulps %[fu], %[fy]\n\t"
      "subps %[one], %[fy]\n\t"
      "mulps %[fu], %[fmx]\n\t"
      "movq %[ft], %[q0]\n\t"
      "pextrq $1, %[ft], %[q2]\n\t"
      "movl %k[q0], %k[q1]\n\t"
      "shrq $45, %[q0]\n\t"
      "shrl $13, %k[q1]\n\t"
      "movl %k[q2], %k[q3]\n\t"
      "shrq $45, %[q2]\n\t"
      "shrl $13, %k[q3]\n\t"
      "movq (%[rows],%[q1]), %[ft]\n\t"
      "movq (%[rows],%[q0]), %[fs]\n\t"
      "unpcklps %[fs], %[ft]\n\t"
      "movq (%[rows],%[q3]), %[fs]\n\t"
      "movq (%[rows],%[q2]), %[fu]\n\t"
      "unpcklps %[fu], %[fs]\n\t"
      "movaps %[ft], %[fu]\n\t"
      "movlhps %[fs], %[fu]\n\t"
      "movhlps %[ft], %[fs]\n\t"
      "movaps %[fy], 160(%[sn])\n\t"
      "movaps %[fmx], 176(%[sn])\n\t"
      "movaps %[fb], 192(%[sn])\n\t"
      "movaps %[fu], 208(%[sn])\n\t"
      "movaps %[fs], 224(%[sn])\n\t"
      "movups 48(%[pn]), %[fy]\n\t"
      "addps %[one], %[fy]\n\t"
      "andps 0(%[k]), %[fy]\n\t"
      "movups 48(%[pn]), %[fmx]\n\t"
      "movdqa %[fmx], %[fmn]\n\t"
      "pmaxsd %[one], %[fmx]\n\t"
      "pminsd %[one], %[fmn]\n\t"
      "subps %[fy], %[fmx]\n\t"
      "addps %[fmn], %[fmx]\n\t"
      "movdqa %[fy], %[fb]\n\t"
      "psrld $23, %[fb]\n\t"
      "cvtdq2ps %[fb], %[fb]\n\t"
      "movdqa %[fy], %[ft]\n\t"
      "pand 16(%[k]), %[ft]\n\t"
      "por 32(%[k]), %[ft]\n\t"
      "rcpps %[ft], %[ft]\n\t"
      "roundps $4, %[ft], %[ft]\n\t"
      "movdqa %[fy], %[fs]\n\t"
      "pand 64(%[k]), %[fs]\n\t"
      "movdqa 48(%[k]), %[fu]\n\t"
      "psubd %[fs], %[fu]\n\t"
      "mulps %[ft], %[fu]\n\t"
      "mulps %[fu], %[fy]\n\t"
      "subps %[one], %[fy]\n\t"
      "mulps %[fu], %[fmx]\n\t"
      "movq %[ft], %[q0]\n\t"
      "pextrq $1, %[ft], %[q2]\n\t"
      "movl %k[q0], %k[q1]\n\t"
      "shrq $45, %[q0]\n\t"
      "shrl $13, %k[q1]\n\t"
      "movl %k[q2], %k[q3]\n\t"
      "shrq $45, %[q2]\n\t"
      "shrl $13, %k[q3]\n\t"
      "movq (%[rows],%[q1]), %[ft]\n\t"
      "movq (%[rows],%[q0]), %[fs]\n\t"
      "unpcklps %[fs], %[ft]\n\t"
      "movq (%[rows],%[q3]), %[fs]\n\t"
      "movq (%[rows],%[q2]), %[fu]\n\t"
      "unpcklps %[fu], %[fs]\n\t"
      "movaps %[ft], %[fu]\n\t"
      "movlhps %[fs], %[fu]\n\t"
      "movhlps %[ft], %[fs]\n\t"
      "movaps %[fy], 240(%[sn])\n\t"
      "movaps %[fmx], 256(%[sn])\n\t"
      "movaps %[fb], 272(%[sn])\n\t"
      "movaps %[fu], 288(%[sn])\n\t"
      "movaps %[fs], 304(%[sn])\n\t"
      QOR_SLOG1P_OPERANDS);
  } else {
    __asm__ __volatile__(
      "movaps 16(%[sc]), %[bt]\n\t"
      "addps 0(%[sc]), %[bt]\n\t"
      "movaps %[bt], %[bmn]\n\t"
      "subps 0(%[sc]), %[bmn]\n\t"
      "movaps 16(%[sc]), %[bmx]\n\t"
      "subps %[bmn], %[bmx]\n\t"
      "movaps 32(%[sc]), %[by]\n\t"
      "mulps 80(%[k]), %[by]\n\t"
      "addps 48(%[sc]), %[by]\n\t"
      "movaps 32(%[sc]), %[bb]\n\t"
      "mulps 96(%[k]), %[bb]\n\t"
      "addps 64(%[sc]), %[bb]\n\t"
      "movaps %[bt], %[bu]\n\t"
      "mulps 112(%[k]), %[bu]\n\t"
      "addps 128(%[k]), %[bu]\n\t"
      "movaps %[bt], %[bs]\n\t"
      "mulps %[bt], %[bs]\n\t"
      "mulps %[bs], %[bu]\n\t"
      "addps %[bmx], %[bu]\n\t"
      "movaps %[by], %[bs]\n\t"
      "addps %[bt], %[bs]\n\t"
      "movaps %[bs], %[bmx]\n\t"
      "subps %[by], %[bmx]\n\t"
      "subps %[bmx], %[bt]\n\t"
      "addps %[bt], %[bb]\n\t"
      "addps %[bu], %[bb]\n\t"
      "addps %[bs], %[bb]\n\t"
      "movups 0(%[pc]), %[bt]\n\t"
      "andps 144(%[k]), %[bt]\n\t"
      "orps %[bt], %[bb]\n\t"
      "movups %[bb], 0(%[rc])\n\t"
      "movaps 96(%[sc]), %[bt]\n\t"
      "addps 80(%[sc]), %[bt]\n\t"
      "movaps %[bt], %[bmn]\n\t"
      "subps 80(%[sc]), %[bmn]\n\t"
      "movaps 96(%[sc]), %[bmx]\n\t"
      "subps %[bmn], %[bmx]\n\t"
      "movaps 112(%[sc]), %[by]\n\t"
      "mulps 80(%[k]), %[by]\n\t"
      "addps 128(%[sc]), %[by]\n\t"
      "movaps 112(%[sc]), %[bb]\n\t"
      "mulps 96(%[k]), %[bb]\n\t"
      "addps 144(%[sc]), %[bb]\n\t"
      "movaps %[bt], %[bu]\n\t"
      "mulps 112(%[k]), %[bu]\n\t"
      "addps 128(%[k]), %[bu]\n\t"
      "movaps %[bt], %[bs]\n\t"
      "mulps %[bt], %[bs]\n\t"
      "mulps %[bs], %[bu]\n\t"
      "addps %[bmx], %[bu]\n\t"
      "movaps %[by], %[bs]\n\t"
      "addps %[bt], %[bs]\n\t"
      "movaps %[bs], %[bmx]\n\t"
      "subps %[by], %[bmx]\n\t"
      "subps %[bmx], %[bt]\n\t"
      "addps %[bt], %[bb]\n\t"
      "addps %[bu], %[bb]\n\t"
      "addps %[bs], %[bb]\n\t"
      "movups 16(%[pc]), %[bt]\n\t"
      "andps 144(%[k]), %[bt]\n\t"
      "orps %[bt], %[bb]\n\t"
      "movups %[bb], 16(%[rc])\n\t"
      "movaps 176(%[sc]), %[bt]\n\t"
      "addps 160(%[sc]), %[bt]\n\t"
      "movaps %[bt], %[bmn]\n\t"
      "subps 160(%[sc]), %[bmn]\n\t"
      "movaps 176(%[sc]), %[bmx]\n\t"
      "subps %[bmn], %[bmx]\n\t"
      "movaps 192(%[sc]), %[by]\n\t"
      "mulps 80(%[k]), %[by]\n\t"
      "addps 208(%[sc]), %[by]\n\t"
      "movaps 192(%[sc]), %[bb]\n\t"
      "mulps 96(%[k]), %[bb]\n\t"
      "addps 224(%[sc]), %[bb]\n\t"
      "movaps %[bt], %[bu]\n\t"
      "mulps 112(%[k]), %[bu]\n\t"
      "addps 128(%[k]), %[bu]\n\t"
      "movaps %[bt], %[bs]\n\t"
      "mulps %[bt], %[bs]\n\t"
      "mulps %[bs], %[bu]\n\t"
      "addps %[bmx], %[bu]\n\t"
      "movaps %[by], %[bs]\n\t"
      "addps %[bt], %[bs]\n\t"
      "movaps %[bs], %[bmx]\n\t"
      "subps %[by], %[bmx]\n\t"
      "subps %[bmx], %[bt]\n\t"
      "addps %[bt], %[bb]\n\t"
      "addps %[bu], %[bb]\n\t"
      "addps %[bs], %[bb]\n\t"
      "movups 32(%[pc]), %[bt]\n\t"
      "andps 144(%[k]), %[bt]\n\t"
      "orps %[bt], %[bb]\n\t"
      "movups %[bb], 32(%[rc])\n\t"
      "movaps 256(%[sc]), %[bt]\n\t"
      "addps 240(%[sc]), %[bt]\n\t"
      "movaps %[bt], %[bmn]\n\t"
      "subps 240(%[sc]), %[bmn]\n\t"
      "movaps 256(%[sc]), %[bmx]\n\t"
      "subps %[bmn], %[bmx]\n\t"
      "movaps 272(%[sc]), %[by]\n\t"
      "mulps 80(%[k]), %[by]\n\t"
      "addps 288(%[sc]), %[by]\n\t"
      "movaps 272(%[sc]), %[bb]\n\t"
      "mulps 96(%[k]), %[bb]\n\t"
      "addps 304(%[sc]), %[bb]\n\t"
      "movaps %[bt], %[bu]\n\t"
      "mulps 112(%[k]), %[bu]\n\t"
      "addps 128(%[k]), %[bu]\n\t"
      "movaps %[bt], %[bs]\n\t"
      "mulps %[bt], %[bs]\n\t"
      "mulps %[bs], %[bu]\n\t"
      "addps %[bmx], %[bu]\n\t"
      "movaps %[by], %[bs]\n\t"
      "addps %[bt], %[bs]\n\t"
      "movaps %[bs], %[bmx]\n\t"
      "subps %[by], %[bmx]\n\t"
      "subps %[bmx], %[bt]\n\t"
      "addps %[bt], %[bb]\n\t"
      "addps %[bu], %[bb]\n\t"
      "addps %[bs], %[bb]\n\t"
      "movups 48(%[pc]), %[bt]\n\t"
      "andps 144(%[k]), %[bt]\n\t"
      "orps %[bt], %[bb]\n\t"
      "movups %[bb], 48(%[rc])\n\t"
      QOR_SLOG1P_OPERANDS);
  }
#undef QOR_SLOG1P_OPERANDS
}
#endif

// The four vectors of a clean block.
template <Cut C>
inline void grouped(const F4 (&x)[4], const F4 (&y)[4], F4 (&out)[4]) {
  for (int i = 0; i < 4; ++i) out[i] = ordinary<C>(x[i], y[i]);
}

void high_kernel(int32_t n, const float* a, float* r) {
  using namespace qor_vm;
  using namespace qor_vm::exp_walks;
  kernel_call<Settings::kMode>(n, [&](const FpFrame& frame) {
    const auto policy = reporting_policy(qor_zam_kernel_sLog1p_callout, a, r, names::sLog1p, frame);
    const auto flags = [](F4 x) {
      const F4 y = x + 1.0f;
      const I4 shifted = as_signed(bits(y) + 0x7FFFFFFFu);
      const I4 limit = I4{} + static_cast<int32_t>(bits(k.upper) + 0x80000000u);
      return lane_mask(limit > shifted) ^ 15u;
    };
    const auto any = [](F4 x) { return ordinary<Cut::kMixed>(x, x + 1.0f); };
#if QOR_SLOG1P_HELD
    alignas(16) float scratch[2][80];
    int32_t held = -1;  // the block whose front is done, if any
    int which = 0;      // its record
    const F4 one = F4{} + 1.0f;
    const auto finish_held = [&] {
      if (held >= 0) held_stage<Stage::kBack>(nullptr, nullptr, a + held, r + held, scratch[which], one);
      held = -1;
    };
#endif
    loops::walk<loops::Blocks<16>, loops::Blocks<4>, loops::Rest<4>>(n, [&](auto unit) {
      using Unit = loops::Lanes<F4, decltype(unit)::max, float>;
      if constexpr (Unit::vectors == 4) {
        // Units of the block stage are always whole: every lane is live.
#if QOR_SLOG1P_HELD
        if (__builtin_expect(clean_above16(a + unit.begin), 1)) {
          if (held >= 0) {
            held_stage<Stage::kBoth>(a + unit.begin, scratch[which ^ 1], a + held, r + held, scratch[which], one);
          } else {
            held_stage<Stage::kFront>(a + unit.begin, scratch[which ^ 1], nullptr, nullptr, nullptr, one);
          }
          which ^= 1;
          held = unit.begin;
          return;
        }
        finish_held();
#endif
        const Unit x = Unit::load(unit, a, loops::Fill::kPad, 0.0f);
        F4 y[4];
        I4 top, low, high;
        for (int i = 0; i < 4; ++i) {
          y[i] = x.v[i] + 1.0f;
          // y's pattern less 1, top bit flipped: below the upper bound's
          // (flipped) exactly for y in (0, upper].
          const I4 shifted = as_signed(bits(y[i]) + 0x7FFFFFFFu);
          const I4 magnitude = as_signed(bits(x.v[i]) & kAbsMask);
          if (i == 0) {
            top = shifted;
            low = magnitude;
            high = magnitude;
          } else {
            top = reinterpret_cast<I4>(_mm_max_epi32(reinterpret_cast<__m128i>(top), reinterpret_cast<__m128i>(shifted)));
            low = reinterpret_cast<I4>(_mm_min_epi32(reinterpret_cast<__m128i>(low), reinterpret_cast<__m128i>(magnitude)));
            high = reinterpret_cast<I4>(_mm_max_epi32(reinterpret_cast<__m128i>(high), reinterpret_cast<__m128i>(magnitude)));
          }
        }
        const I4 limit = I4{} + static_cast<int32_t>(bits(k.upper) + 0x80000000u);
        const I4 cut = I4{} + static_cast<int32_t>(bits(k.cut));
        if (lane_mask(limit > top) == 15u) {
          Unit o;
          if (lane_mask(cut > low) == 0u) {
            grouped<Cut::kAllAbove>(x.v, y, o.v);
          } else if (lane_mask(cut > high) == 15u) {
            grouped<Cut::kAllBelow>(x.v, y, o.v);
          } else {
            grouped<Cut::kMixed>(x.v, y, o.v);
          }
          o.store(unit, r);
          return;
        }
      } else {
#if QOR_SLOG1P_HELD
        finish_held();
#endif
      }
      loops::lanewise<F4>(unit, a, r, any, flags, policy, loops::Fill::kPad, 0.0f);
    });
#if QOR_SLOG1P_HELD
    finish_held();
#endif
  });
}

}  // namespace

// The high-accuracy slot: from sixteen elements the walk above, shorter
// calls the kernel of slog1p.cpp. The same results, flags and reports.
extern "C" void qor_zam_kernel_sLog1p_HA_calls(int32_t n, const float* a, float* r) {
  if (n < 16) {
    qor_zam_kernel_sLog1p_HA(n, a, r);
    return;
  }
  high_kernel(n, a, r);
}
