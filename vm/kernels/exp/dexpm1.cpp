// Double exp(x) - 1, accurate also where the result is small.
//
// n = round(x 128/ln2); e^x = 2^m 2^(j/128) e^r with j = n mod 128, and
// T = 2^m 2^(j/128) is put together by ORing the biased exponent, read from
// the bits of n + Z, into a table fraction. Then e^x - 1 = T (e^r - 1) + (T - 1):
//   enhanced performance: one-part ln2/128, a cubic for e^r - 1;
//   high accuracy: two-part ln2/128, leading parts of T and r with at most 26
//     significant bits so that their product is exact, and every rounding
//     error of the sum carried to the end (no fused multiply-add needed).
// The high-accuracy kernel also fills the low-accuracy slot.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <smmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/exp/dexpm1_tables.h"
#include "vm/kernels/exp/exp_scalars.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/expm1_parts.h"
#include "vm/shared/exp/exp128_constants.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// ---- Constants ---------------------------------------------------------------------
struct DExpm1Constants {
  double inv_ln2_128;  // 128/ln2
  double shifter;      // 1.5*2^52
  double ep_ln2_128;   // one part
  double ha_ln2_128_hi, ha_ln2_128_lo;
  // n + Z holds the index and the exponent field in its low bits; the
  // kernels take the same bits from the shifted sum (index_of, exponent_of).
  double ep_z;         // 1.5*2^49 + 1023*128: index in bits 3-9, exponent in 10-20
  double ha_z;         // 1.5*2^48 + 1023*128: index in bits 4-10, exponent in 11-21
  double bound;        // |x| above it goes to the scalar routine
  // On r in [-ln2/256, ln2/256]: e^r - 1 = r + (c3 r + c2) r^2 (enhanced
  // performance) or r + ((c5 r + c4) r^2 + (c3 r + c2)) r^2 (high accuracy).
  double c2, c3, c4, c5;
};

constexpr DExpm1Constants k{
    .inv_ln2_128 = qor_vm::shared_exp::kExp128.inv_ln2_128,
    .shifter = 6755399441055744.0,
    .ep_ln2_128 = 0.0054152123481245725,
    .ha_ln2_128_hi = 0.005415212347998022,
    .ha_ln2_128_lo = 1.2655086083325438e-13,
    .ep_z = 844424930262912.0,
    .ha_z = 422212465196928.0,
    .bound = 707.7032713517041,
    .c2 = 0.4999999999999767,
    .c3 = 0.166666666666658,
    .c4 = 0.04166667939432669,
    .c5 = 0.008333335878830547,
};

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFFull;

}  // namespace

// ---- The scalar routine ------------------------------------------------------------------
// Negative arguments that leave the vector path give -1; the others run the
// exponential's routine (for them e^x - 1 rounds to e^x).
extern "C" int32_t qor_zam_kernel_dExpm1_callout(const double* x, double* result) {
  // A quiet comparison: a quiet NaN goes on without the invalid flag.
  if (__builtin_isless(*x, 0.0)) {
    *result = -1.0;
    return 0;
  }
  return qor_zam_kernel_dExp_callout(x, result);
}

namespace {

template <typename V>
inline V with_sign_of(V y, V x) {
  return as_value<V>(bits(y) | (bits(x) & kSignBit));
}

// The table index j = n mod 128 and the exponent field of 2^m, m = n >> 7,
// from the shifted sum t = x 128/ln2 + shifter (n = t - shifter). The
// encoding of t is the shifter's plus n, and the shifter's is a multiple of
// 2^51, so integer operations on it give the same bits as reading them from
// the fields of n + Z; lanes with |x| beyond the bound (where the two could
// differ) are recomputed by the scalar routine.
template <typename V>
inline UWord<V> index_of(V t) {
  return bits(t) & 127;
}
template <typename V>
inline UWord<V> exponent_of(V t) {
  return ((bits(t) >> 7) + 1023) << 52;
}

// ---- Enhanced performance -------------------------------------------------------------------
// T's encoding as one sum: the shifted sum's bits moved up 45 places put m
// (bits 7 and up, modulo 2^12) in the exponent field and j (bits 0-6) at the
// top of the fraction field, which the row for j takes back while it adds
// the fraction and the exponent bias. Modulo 2^64 that is exponent_of's
// field plus the fraction, which is their OR (the two do not overlap), for
// every word: T is that of the fraction ORed into exponent_of.
struct ScaleRows {
  uint64_t row[128];
};
template <typename Fractions>
constexpr ScaleRows scale_rows(const Fractions& fractions) {
  ScaleRows t{};
  for (uint64_t j = 0; j < 128; ++j) t.row[j] = fractions[j] + (uint64_t{1023} << 52) - (j << 45);
  return t;
}
constexpr ScaleRows kEpScaleRows = scale_rows(tables::dexpm1_ep_fractions);

// The row for each lane's j. The lanes' words go to the general registers
// whole (two 64-bit moves) and j is taken from them there, where the table
// reads need it, and not in the vector units, which the loop waits on.
inline uint64_t ep_scale_row(double shifted) { return kEpScaleRows.row[index_of(shifted)]; }
inline U2 ep_scale_row(D2 shifted) {
  const __m128i w = reinterpret_cast<__m128i>(shifted);
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(w));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(w, 1));
  const __m128i first = _mm_cvtsi64_si128(static_cast<int64_t>(kEpScaleRows.row[low & 127]));
  return reinterpret_cast<U2>(_mm_insert_epi64(first, static_cast<int64_t>(kEpScaleRows.row[high & 127]), 1));
}

template <typename V>
inline V ep_formula(V x) {
  const V shifted = x * k.inv_ln2_128 + k.shifter;
  const V n = shifted - k.shifter;
  const V r = x - n * k.ep_ln2_128;
  const V t = as_value<V>((bits(shifted) << 45) + ep_scale_row(shifted));
  const V y = t * ((k.c3 * r + k.c2) * (r * r) + r) + (t - 1.0);
  return with_sign_of(y, x);
}

// ---- High accuracy ----------------------------------------------------------------------------
// The constants of the high-accuracy formula in both lanes, read through an
// address the compiler cannot follow (lanes/operands.h): each is the memory
// operand of the instruction that uses it, and the registers the four
// vectors of a block need go to their own values, not to constants held
// through the loop and their copies on the stack.
struct HaVectors {
  Splat<double> inv_ln2_128, shifter, ln2_hi, ln2_lo, c2, c3, c4, c5;
  Splat<uint64_t> exponent_bias, cut, sign;
};
constexpr HaVectors kHaVectors{splat(k.inv_ln2_128), splat(k.shifter),  splat(k.ha_ln2_128_hi),
                               splat(k.ha_ln2_128_lo), splat(k.c2),     splat(k.c3),
                               splat(k.c4),          splat(k.c5),       splat(uint64_t{1023}),
                               splat(uint64_t{0xFFFFFFFFF8000000ull}), splat(kSignBit)};

// The formula on the N vectors of a unit (x[v] gives y[v]), written step by
// step across the vectors, the order in which the scheduler interleaves
// their chains.
template <int N>
inline void ha_group(const D2 (&x)[N], D2 (&y)[N]) {
  const HaVectors* c = opaque(&kHaVectors);
  D2 shifted[N], n[N], nl[N], r1[N], r[N], th[N], tl[N], r1h[N], rl[N], rr[N], q[N];
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) shifted[v] = x[v] * operand(c->inv_ln2_128) + operand(c->shifter);
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    n[v] = shifted[v] - operand(c->shifter);
    const U2 j = index_of(shifted[v]);
    const U2 exponent = ((bits(shifted[v]) >> 7) + operand(c->exponent_bias)) << 52;  // exponent_of
    th[v] = as_value<D2>(lookup(tables::dexpm1_ha_hi_fractions, j) | exponent);
    tl[v] = lookup(tables::dexpm1_ha_lo, j) * as_value<D2>(exponent);
  }
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    r1[v] = x[v] - n[v] * operand(c->ln2_hi);
    nl[v] = n[v] * operand(c->ln2_lo);
  }
  // r1 cut to 26 significant bits, unless n = 0 (then r1 is x itself): those
  // lanes keep every bit, as the all-ones comparison result ORed into the
  // mask says, with no blend. Within the bound n = 0 exactly where r1 = x
  // (for n != 0, |n ln2/128| is far above half an ulp of x); the test on n
  // is ready before r1 and keeps x out of it.
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    r[v] = r1[v] - nl[v];
    r1h[v] = as_value<D2>(bits(r1[v]) & (as_unsigned(n[v] == 0.0) | operand(c->cut)));
  }
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    rl[v] = (r1[v] - r1h[v]) - nl[v];
    rr[v] = r[v] * r[v];
  }
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    q[v] = ((operand(c->c5) * r[v] + operand(c->c4)) * rr[v] + (operand(c->c3) * r[v] + operand(c->c2))) * rr[v] +
           rl[v];
  }
  // Th is positive: its sign bit is never set. The error of -1 + Th by the
  // two-sum form: no comparison and no blends (whose mask register the
  // block's four vectors would compete for), the same bits.
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    const D2 e = qor_vm::expm1_parts::compensated_sum<double>(th[v], tl[v], r1h[v], q[v]);
    y[v] = as_value<D2>(bits(e) | (bits(x[v]) & operand(c->sign)));
  }
}

// |x| > bound or NaN: on the encodings, whose order as integers is that of
// the magnitudes, with every NaN above infinity. A comparison result, so that
// a block combines its vectors before reading the lane mask.
inline I2 outside(D2 x) { return as_signed(bits(x) & kAbsMask) > static_cast<int64_t>(bits(k.bound)); }


// ---- The long calls: a five-stage register pipeline -------------------------------------
// The high-accuracy formula in five stages, each vector's values in fixed
// registers: the reduction and the row indices (j taken in the general
// registers); the rows, T's two parts, r and its parts; the polynomial and
// p = q + r1h; the compensated sum; its last two additions and the sign.
// Each pass runs the last stage of vector k - 4 down to the first of vector
// k, so that five independent chains are in flight in the order the instructions are
// issued, with no value on the stack. Every operation of the formula is
// there, on the same operands (a sum or product may have its operands
// swapped, which gives the same bits), but for the error of -1 + Th, taken
// by the ordered form (the same bits) and left out where it is +0 (the same
// bits), r1h's mask, whose n = 0 test is made on the argument by the block
// test, and the sign, ORed in only where a lane may need it (the same bits).
struct alignas(16) PipeConstants {
  Splat<double> inv_ln2_128, shifter, ln2_hi, ln2_lo, c2, c3, c4, c5;  // 0, 16, ... 112
  Splat<uint64_t> exponent_bias, cut, sign;                             // 128, 144, 160
  Splat<double> minus_one, zero;                                        // 176, 192
  Splat<uint64_t> exponent_field;                                       // 208
  // The block test's bounds on the doubled encodings (DEXPM1_OUTSIDE).
  uint64_t bound2, zero_n2, exact2, unused;                             // 224, 232, 240
  // r1h's masks by two lanes' n = 0 bits (lane 0's the higher): the cut,
  // or every bit where n = 0.
  Splat<uint64_t> r1h_masks[4];                                         // 256, 272, 288, 304
};

// The least positive argument whose n is not zero, found as the kernel
// finds n (two roundings); n = 0 exactly for the arguments of smaller
// magnitude (n is monotonic in x and odd).
constexpr bool n_is_zero(double x) { return x * k.inv_ln2_128 + k.shifter == k.shifter; }
constexpr double least_nonzero_n() {
  uint64_t zero_at = 0, nonzero_at = std::bit_cast<uint64_t>(0.01);
  while (nonzero_at - zero_at > 1) {
    const uint64_t mid = zero_at + (nonzero_at - zero_at) / 2;
    (n_is_zero(std::bit_cast<double>(mid)) ? zero_at : nonzero_at) = mid;
  }
  return std::bit_cast<double>(nonzero_at);
}
constexpr double kLeastNonzeroN = least_nonzero_n();
static_assert(!n_is_zero(kLeastNonzeroN) && n_is_zero(std::bit_cast<double>(std::bit_cast<uint64_t>(kLeastNonzeroN) - 1)) &&
              !n_is_zero(-kLeastNonzeroN) && n_is_zero(-std::bit_cast<double>(std::bit_cast<uint64_t>(kLeastNonzeroN) - 1)));

// Within |x| <= kExactSumBound, -1 + Th is exact: Th = 2^m 1.hi has at most
// 26 significant bits and -28 <= m <= 27, so Th - 1 is a multiple of
// 2^(m-25) below 2^(m+1) in magnitude (below 1 for m < 0), which 53 bits
// hold. The ordered two-sum then gives the error e1 = +0 (x - x), and
// e1 + Tl = Tl (Tl is never -0). Checked here for every row and every m
// the bound allows, with the kernel's own n.
constexpr double kExactSumBound = 19.0;
constexpr double n_of(double x) { return (x * k.inv_ln2_128 + k.shifter) - k.shifter; }
constexpr int m_of(double x) {
  const auto n = static_cast<int64_t>(n_of(x));
  return static_cast<int>(n >= 0 ? n / 128 : -((-n + 127) / 128));
}
constexpr bool sum_error_is_zero(int m_low, int m_high) {
  for (int m = m_low; m <= m_high; ++m) {
    for (uint64_t f : tables::dexpm1_ha_hi_fractions) {
      const double th = std::bit_cast<double>(f | (static_cast<uint64_t>(m + 1023) << 52));
      const double sum = -1.0 + th;
      const bool below = std::bit_cast<uint64_t>(sum) >> 63 != 0;  // the selections' mask
      const double larger = below ? -1.0 : th, smaller = below ? th : -1.0;
      if (std::bit_cast<uint64_t>(smaller - (sum - larger)) != 0) return false;
    }
  }
  return true;
}
static_assert(m_of(-kExactSumBound) == -28 && m_of(kExactSumBound) == 27 &&
              sum_error_is_zero(m_of(-kExactSumBound), m_of(kExactSumBound)));
static_assert([] {
  for (double lo : tables::dexpm1_ha_lo)
    if (std::bit_cast<uint64_t>(lo) == kSignBit) return false;
  return true;
}());

constexpr uint64_t kCut = 0xFFFFFFFFF8000000ull;
constexpr PipeConstants kPipe{splat(k.inv_ln2_128), splat(k.shifter),  splat(k.ha_ln2_128_hi),
                              splat(k.ha_ln2_128_lo), splat(k.c2),     splat(k.c3),
                              splat(k.c4),          splat(k.c5),       splat(uint64_t{1023}),
                              splat(kCut),          splat(kSignBit),
                              splat(-1.0),          splat(0.0),        splat(uint64_t{0xFFF0000000000000ull}),
                              std::bit_cast<uint64_t>(k.bound) << 1, std::bit_cast<uint64_t>(kLeastNonzeroN) << 1,
                              std::bit_cast<uint64_t>(kExactSumBound) << 1, 0,
                              {{{kCut, kCut}}, {{kCut, ~uint64_t{0}}}, {{~uint64_t{0}, kCut}}, {{~uint64_t{0}, ~uint64_t{0}}}}};
static_assert(offsetof(PipeConstants, bound2) == 224 && offsetof(PipeConstants, zero_n2) == 232 &&
              offsetof(PipeConstants, exact2) == 240 && offsetof(PipeConstants, r1h_masks) == 256);

// Th's encoding as one sum, as in the enhanced-performance formula: the
// shifted sum's bits moved up 45 places put m (modulo 2^12) in the exponent
// field and j at the top of the fraction field, which the row for j takes
// back while it adds the fraction and the exponent bias. The fraction is
// below 2^52, so the sum is the fraction ORed into exponent_of's field, and
// that field is the sum's top twelve bits.
constexpr ScaleRows kHaScaleRows = scale_rows(tables::dexpm1_ha_hi_fractions);
static_assert([] {
  for (uint64_t f : tables::dexpm1_ha_hi_fractions)
    if (f >> 52 != 0) return false;
  return true;
}());

// Stage 1 of the vector at OFF(p): n in xmm15, the exponent field in xmm1,
// j in rax and rdx.
#define DEXPM1_STAGE1(OFF) \
  "movupd " #OFF "(%[p]), %%xmm15\n\t" \
  "mulpd (%[kc]), %%xmm15\n\t" \
  "addpd 16(%[kc]), %%xmm15\n\t" \
  "movq %%xmm15, %%rax\n\t" \
  "pextrq $1, %%xmm15, %%rdx\n\t" \
  "and $127, %%eax\n\t" \
  "and $127, %%edx\n\t" \
  "movdqa %%xmm15, %%xmm1\n\t" \
  "psllq $45, %%xmm1\n\t" \
  "subpd 16(%[kc]), %%xmm15\n\t"
// Stage 2 of the vector at OFF(p): Th in xmm2, Tl in xmm3, r1h in xmm4,
// r in xmm5, r^2 in xmm6, rl in xmm7.
#define DEXPM1_STAGE2(OFF, SH) \
  "mov %%r10, %%rcx\n\t" \
  "shr $" #SH ", %%rcx\n\t" \
  "and $3, %%ecx\n\t" \
  "shl $4, %%ecx\n\t" \
  "movsd (%[hi],%%rax,8), %%xmm2\n\t" \
  "movhpd (%[hi],%%rdx,8), %%xmm2\n\t" \
  "paddq %%xmm1, %%xmm2\n\t" \
  "movdqa %%xmm2, %%xmm1\n\t" \
  "pand 208(%[kc]), %%xmm1\n\t" \
  "movsd (%[lo],%%rax,8), %%xmm3\n\t" \
  "movhpd (%[lo],%%rdx,8), %%xmm3\n\t" \
  "mulpd %%xmm1, %%xmm3\n\t" \
  "movapd %%xmm15, %%xmm5\n\t" \
  "mulpd 32(%[kc]), %%xmm5\n\t" \
  "movupd " #OFF "(%[p]), %%xmm7\n\t" \
  "subpd %%xmm5, %%xmm7\n\t" \
  "movdqa 256(%[kc],%%rcx), %%xmm4\n\t" \
  "mulpd 48(%[kc]), %%xmm15\n\t" \
  "movapd %%xmm7, %%xmm5\n\t" \
  "subpd %%xmm15, %%xmm5\n\t" \
  "pand %%xmm7, %%xmm4\n\t" \
  "subpd %%xmm4, %%xmm7\n\t" \
  "subpd %%xmm15, %%xmm7\n\t" \
  "movapd %%xmm5, %%xmm6\n\t" \
  "mulpd %%xmm5, %%xmm6\n\t"
// Stage 2 for a vector with no lane whose n is zero: r1h is r1 with the
// cut, no table read.
#define DEXPM1_STAGE2_CUT(OFF) \
  "movsd (%[hi],%%rax,8), %%xmm2\n\t" \
  "movhpd (%[hi],%%rdx,8), %%xmm2\n\t" \
  "paddq %%xmm1, %%xmm2\n\t" \
  "movdqa %%xmm2, %%xmm1\n\t" \
  "pand 208(%[kc]), %%xmm1\n\t" \
  "movsd (%[lo],%%rax,8), %%xmm3\n\t" \
  "movhpd (%[lo],%%rdx,8), %%xmm3\n\t" \
  "mulpd %%xmm1, %%xmm3\n\t" \
  "movapd %%xmm15, %%xmm5\n\t" \
  "mulpd 32(%[kc]), %%xmm5\n\t" \
  "movupd " #OFF "(%[p]), %%xmm7\n\t" \
  "subpd %%xmm5, %%xmm7\n\t" \
  "mulpd 48(%[kc]), %%xmm15\n\t" \
  "movapd %%xmm7, %%xmm5\n\t" \
  "subpd %%xmm15, %%xmm5\n\t" \
  "movapd %%xmm7, %%xmm4\n\t" \
  "pand 144(%[kc]), %%xmm4\n\t" \
  "subpd %%xmm4, %%xmm7\n\t" \
  "subpd %%xmm15, %%xmm7\n\t" \
  "movapd %%xmm5, %%xmm6\n\t" \
  "mulpd %%xmm5, %%xmm6\n\t"
// Stage 3: Th in xmm8, Tl in xmm9, r1h in xmm10, q in xmm11, p in xmm12.
#define DEXPM1_STAGE3 \
  "movapd %%xmm2, %%xmm8\n\t" \
  "movapd %%xmm3, %%xmm9\n\t" \
  "movapd %%xmm4, %%xmm10\n\t" \
  "movapd 112(%[kc]), %%xmm11\n\t" \
  "mulpd %%xmm5, %%xmm11\n\t" \
  "addpd 96(%[kc]), %%xmm11\n\t" \
  "mulpd %%xmm6, %%xmm11\n\t" \
  "movapd 80(%[kc]), %%xmm2\n\t" \
  "mulpd %%xmm5, %%xmm2\n\t" \
  "addpd 64(%[kc]), %%xmm2\n\t" \
  "addpd %%xmm2, %%xmm11\n\t" \
  "mulpd %%xmm6, %%xmm11\n\t" \
  "addpd %%xmm7, %%xmm11\n\t" \
  "movapd %%xmm11, %%xmm12\n\t" \
  "addpd %%xmm10, %%xmm12\n\t"
// Stage 4: the compensated sum (expm1_parts.h) but its last two additions:
// th q + e2 in xmm13, tl p + (e1 + tl) in xmm14, sum2 in xmm0. The error e1
// of sum = -1 + Th is the two-sum's, taken by the ordered form with the
// addends' order read from the sum's sign: Th < 1 exactly where the sum is
// negative, and then -1 is the larger addend, else Th is. The sum is the
// blends' mask (xmm0). Both forms give the sum's exact error, so the bits
// are the same, and every step of either is exact, so are the flags.
#define DEXPM1_STAGE4 \
  "mulpd %%xmm8, %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm11\n\t" \
  "mulpd %%xmm9, %%xmm12\n\t" \
  "movapd 176(%[kc]), %%xmm0\n\t" \
  "addpd %%xmm8, %%xmm0\n\t" \
  "movapd 176(%[kc]), %%xmm14\n\t" \
  "blendvpd %%xmm0, %%xmm8, %%xmm14\n\t" \
  "blendvpd %%xmm0, 176(%[kc]), %%xmm8\n\t" \
  "movapd %%xmm0, %%xmm13\n\t" \
  "subpd %%xmm8, %%xmm13\n\t" \
  "subpd %%xmm13, %%xmm14\n\t" \
  "addpd %%xmm9, %%xmm14\n\t" \
  "addpd %%xmm12, %%xmm14\n\t" \
  "movapd %%xmm0, %%xmm13\n\t" \
  "addpd %%xmm10, %%xmm0\n\t" \
  "subpd %%xmm0, %%xmm13\n\t" \
  "addpd %%xmm10, %%xmm13\n\t" \
  "addpd %%xmm11, %%xmm13\n\t"
// Stage 4 where -1 + Th is exact (kExactSumBound): e1 = +0 and e1 + tl = tl,
// so tl p + (e1 + tl) is tl p + tl, the same bits in the same registers.
#define DEXPM1_STAGE4_EXACT \
  "mulpd %%xmm8, %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm11\n\t" \
  "movapd %%xmm12, %%xmm14\n\t" \
  "mulpd %%xmm9, %%xmm14\n\t" \
  "movapd 176(%[kc]), %%xmm0\n\t" \
  "addpd %%xmm8, %%xmm0\n\t" \
  "addpd %%xmm9, %%xmm14\n\t" \
  "movapd %%xmm0, %%xmm13\n\t" \
  "addpd %%xmm10, %%xmm0\n\t" \
  "subpd %%xmm0, %%xmm13\n\t" \
  "addpd %%xmm10, %%xmm13\n\t" \
  "addpd %%xmm11, %%xmm13\n\t"
// Stage 5 of the vector stored at OFF(q): the last two additions and the
// argument's sign, ORed into every lane as the shorter calls' formula does
// (the argument is read again before the store). For every argument within
// the bound but a negative zero or subnormal the sum already has the
// argument's sign (a positive x gives e^x - 1 above x, a negative one a
// result in [-1, 0) within an ulp, and a flushed one keeps its sign), and
// those two have n = 0.
#define DEXPM1_STAGE5(OFF) \
  "addpd %%xmm14, %%xmm13\n\t" \
  "addpd %%xmm13, %%xmm0\n\t" \
  "movupd " #OFF "(%[p]), %%xmm14\n\t" \
  "andpd 160(%[kc]), %%xmm14\n\t" \
  "orpd %%xmm14, %%xmm0\n\t" \
  "movupd %%xmm0, " #OFF "(%[q])\n\t"
// Stage 5 for a vector with no lane whose n is zero: the sum already has
// the argument's sign, so the OR would not change a bit.
#define DEXPM1_STAGE5_PLAIN(OFF) \
  "addpd %%xmm14, %%xmm13\n\t" \
  "addpd %%xmm13, %%xmm0\n\t" \
  "movupd %%xmm0, " #OFF "(%[q])\n\t"

// One pass: the last stage of the vector four back down to the first of the
// vector at 0(p), then both pointers a vector on.
#define DEXPM1_PASS(SH) \
  DEXPM1_STAGE5(-64) \
  DEXPM1_STAGE4 \
  DEXPM1_STAGE3 \
  DEXPM1_STAGE2(-16, SH) \
  DEXPM1_STAGE1(0) \
  "add $16, %[p]\n\t" \
  "add $16, %[q]\n\t"
// The same where neither the vectors of stage 2 nor those of stage 5 have
// a lane whose n is zero and those of stage 4 are within kExactSumBound.
#define DEXPM1_PASS_PLAIN \
  DEXPM1_STAGE5_PLAIN(-64) \
  DEXPM1_STAGE4_EXACT \
  DEXPM1_STAGE3 \
  DEXPM1_STAGE2_CUT(-16) \
  DEXPM1_STAGE1(0) \
  "add $16, %[p]\n\t" \
  "add $16, %[q]\n\t"
// The same with the lanes whose n is zero as the first, where the vectors of
// stage 4 are within kExactSumBound.
#define DEXPM1_PASS_EXACT(SH) \
  DEXPM1_STAGE5(-64) \
  DEXPM1_STAGE4_EXACT \
  DEXPM1_STAGE3 \
  DEXPM1_STAGE2(-16, SH) \
  DEXPM1_STAGE1(0) \
  "add $16, %[p]\n\t" \
  "add $16, %[q]\n\t"
// The full stage 4 with the plain stages 2 and 5, where no lane of those
// vectors has n = 0.
#define DEXPM1_PASS_WIDE \
  DEXPM1_STAGE5_PLAIN(-64) \
  DEXPM1_STAGE4 \
  DEXPM1_STAGE3 \
  DEXPM1_STAGE2_CUT(-16) \
  DEXPM1_STAGE1(0) \
  "add $16, %[p]\n\t" \
  "add $16, %[q]\n\t"
// Whether the element at OFF(p) is outside() the bound, added into r9: its
// encoding without the sign (doubled, as one 64-bit sum) above the bound's,
// as unsigned integers, which NaN encodings are too. Whether its n is zero,
// shifted into r10 as the low bit: the same doubled encoding below that of
// the least argument whose n is not. Whether it is beyond kExactSumBound,
// shifted into r11: the doubled encoding above the bound's. In the general
// registers, beside the vector units the pipeline keeps busy.
#define DEXPM1_OUTSIDE(OFF) \
  "mov " #OFF "(%[p]), %%r8\n\t" \
  "add %%r8, %%r8\n\t" \
  "cmp %%r8, 224(%[kc])\n\t" \
  "adc $0, %%r9d\n\t" \
  "cmp 232(%[kc]), %%r8\n\t" \
  "adc %%r10, %%r10\n\t" \
  "cmp %%r8, 240(%[kc])\n\t" \
  "adc %%r11, %%r11\n\t"
// The n = 0 and kExactSumBound bits alone, for the first block (tested clean before the call).
#define DEXPM1_ZERO_N(OFF) \
  "mov " #OFF "(%[p]), %%r8\n\t" \
  "add %%r8, %%r8\n\t" \
  "cmp 232(%[kc]), %%r8\n\t" \
  "adc %%r10, %%r10\n\t" \
  "cmp %%r8, 240(%[kc])\n\t" \
  "adc %%r11, %%r11\n\t"

// The pipeline over the blocks of eight from in, the first of which is
// clean, for as long as the blocks are (at most `blocks`): each block is
// tested in the general registers just before its vectors enter the first
// stage, and a flagged block (or the end) drains the pipeline. A block's
// passes take the stage 4 without -1 + Th's error where neither it nor the
// block before has a lane beyond kExactSumBound (the low sixteen bits of
// r11), and the stages 2 and 5 without the n = 0 lanes' masks and the sign
// where neither has a lane whose n is zero (those of r10): its vectors and
// the last of the block before are in stage 2 then, the last three of the
// block before and its first in stage 4, and the four of the block before in
// stage 5. Returns the number of elements done, a multiple of
// eight. Every argument is read again by the stage that stores its result,
// before that store and after the stores of the vectors before it, and the
// test reads only arguments not yet stored: out may be in.
[[gnu::always_inline]] inline int32_t ha_pipeline_run(const double* in, double* out, int64_t blocks) {
  const double* p = in + 8;
  double* q = out + 8;
  int64_t more = blocks - 1;
  __asm__ volatile(
      "xor %%r10d, %%r10d\n\t"
      "xor %%r11d, %%r11d\n\t"
      DEXPM1_ZERO_N(-64) DEXPM1_ZERO_N(-56) DEXPM1_ZERO_N(-48) DEXPM1_ZERO_N(-40)
      DEXPM1_ZERO_N(-32) DEXPM1_ZERO_N(-24) DEXPM1_ZERO_N(-16) DEXPM1_ZERO_N(-8)
      DEXPM1_STAGE1(-64)
      DEXPM1_STAGE2(-64, 6)
      DEXPM1_STAGE1(-48)
      DEXPM1_STAGE3
      DEXPM1_STAGE2(-48, 4)
      DEXPM1_STAGE1(-32)
      DEXPM1_STAGE4
      DEXPM1_STAGE3
      DEXPM1_STAGE2(-32, 2)
      DEXPM1_STAGE1(-16)
      "test %[cnt], %[cnt]\n\t"
      "jz 3f\n\t"
      "1:\n\t"
      "xor %%r9d, %%r9d\n\t"
      DEXPM1_OUTSIDE(0) DEXPM1_OUTSIDE(8) DEXPM1_OUTSIDE(16) DEXPM1_OUTSIDE(24)
      DEXPM1_OUTSIDE(32) DEXPM1_OUTSIDE(40) DEXPM1_OUTSIDE(48) DEXPM1_OUTSIDE(56)
      "test %%r9d, %%r9d\n\t"
      "jnz 2f\n\t"
      "test $0xFFFF, %%r11d\n\t"
      "jnz 6f\n\t"
      "test $0xFFFF, %%r10d\n\t"
      "jnz 5f\n\t"
      DEXPM1_PASS_PLAIN
      DEXPM1_PASS_PLAIN
      DEXPM1_PASS_PLAIN
      DEXPM1_PASS_PLAIN
      "dec %[cnt]\n\t"
      "jnz 1b\n\t"
      "jmp 3f\n\t"
      "5:\n\t"
      DEXPM1_PASS_EXACT(8)
      DEXPM1_PASS_EXACT(6)
      DEXPM1_PASS_EXACT(4)
      DEXPM1_PASS_EXACT(2)
      "dec %[cnt]\n\t"
      "jnz 1b\n\t"
      "jmp 3f\n\t"
      "6:\n\t"
      "test $0xFFFF, %%r10d\n\t"
      "jnz 4f\n\t"
      DEXPM1_PASS_WIDE
      DEXPM1_PASS_WIDE
      DEXPM1_PASS_WIDE
      DEXPM1_PASS_WIDE
      "dec %[cnt]\n\t"
      "jnz 1b\n\t"
      "jmp 3f\n\t"
      "4:\n\t"
      DEXPM1_PASS(8)
      DEXPM1_PASS(6)
      DEXPM1_PASS(4)
      DEXPM1_PASS(2)
      "dec %[cnt]\n\t"
      "jnz 1b\n\t"
      "3:\n\t"
      "shl $8, %%r10\n\t"
      "2:\n\t"
      DEXPM1_STAGE5(-64)
      DEXPM1_STAGE4
      DEXPM1_STAGE3
      DEXPM1_STAGE2(-16, 8)
      DEXPM1_STAGE5(-48)
      DEXPM1_STAGE4
      DEXPM1_STAGE3
      DEXPM1_STAGE5(-32)
      DEXPM1_STAGE4
      DEXPM1_STAGE5(-16)
      : [p] "+r"(p), [q] "+r"(q), [cnt] "+r"(more)
      : [hi] "r"(kHaScaleRows.row), [lo] "r"(tables::dexpm1_ha_lo), [kc] "r"(&kPipe)
      : "rax", "rcx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory", "cc");
  return static_cast<int32_t>(p - in);
}
#undef DEXPM1_PASS
#undef DEXPM1_PASS_PLAIN
#undef DEXPM1_PASS_WIDE
#undef DEXPM1_PASS_EXACT
#undef DEXPM1_OUTSIDE
#undef DEXPM1_ZERO_N
#undef DEXPM1_STAGE1
#undef DEXPM1_STAGE2
#undef DEXPM1_STAGE2_CUT
#undef DEXPM1_STAGE3
#undef DEXPM1_STAGE4
#undef DEXPM1_STAGE4_EXACT
#undef DEXPM1_STAGE5
#undef DEXPM1_STAGE5_PLAIN

// Whether a block of eight has a lane outside() marks.
[[gnu::always_inline]] inline bool block_flagged(const double* x) {
  I2 any = outside(_mm_loadu_pd(x));
#pragma GCC unroll 4
  for (int32_t v = 1; v < 4; ++v) any |= outside(_mm_loadu_pd(x + 2 * v));
  return lane_mask(any) != 0;
}

// From kPipelinedFrom elements the walk of the shorter calls (blocks of
// eight, then single vectors, then the last element) with its clean blocks
// taken through the pipeline: from a block whose lanes are all within the
// bound, the pipeline runs on until a block with a flagged lane (testing
// each block as its vectors enter, so that the test's reads are those the
// arithmetic is about to make) or the last whole block. A block with a
// flagged lane goes the common way, as do the last elements, after every
// block before it is stored; what the blocks store, the flags raised and
// what a report sees are those of the shorter calls' walk.
constexpr int32_t kPipelinedFrom = 32;

[[gnu::noinline]] void ha_pipelined(int32_t n, const double* a, double* r) {
  namespace loops = qor_vm::loops;
  const auto group = [](const auto& x, auto& y) { ha_group(x, y); };
  const auto flags = [](D2 x) { return lane_mask(outside(x)); };
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    const auto policy =
        qor_vm::exp_walks::reporting_policy(qor_zam_kernel_dExpm1_callout, a, r, qor_vm::names::dExpm1, frame);
    const auto common = [&](auto unit) {
      using Group = loops::Lanes<D2, decltype(unit)::max, double>;
      const Group x = Group::load(unit, a, loops::Fill::kPad, 0.0);
      Group y;
      group(x.v, y.v);
      loops::detail::settle_flagged_and_store(unit, x, y, x.mask(unit, flags), r, policy);
    };
    int32_t i = 0;
    while (n - i >= 8) {
      if (!block_flagged(a + i)) {
        i += ha_pipeline_run(a + i, r + i, (n - i) / 8);
      } else {
        common(loops::Unit<8>{i, 8});
        i += 8;
      }
    }
    loops::walk_from<loops::Blocks<2>, loops::Rest<2>>(n, i, common);
  });
}

// The shorter calls: blocks of eight (four vectors computed together), then
// single vectors, then the last element.
[[gnu::noinline]] void ha_short(int32_t n, const double* a, double* r) {
  qor_vm::exp_walks::grouped_lanewise_kernel<D2>(
      n, a, r, [](const auto& x, auto& y) { ha_group(x, y); }, [](D2 x) { return lane_mask(outside(x)); },
      qor_zam_kernel_dExpm1_callout, qor_vm::names::dExpm1, 0.0);
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
// Both ways are tail calls: the entry's frame is that of the way taken.
extern "C" void qor_zam_kernel_dExpm1_HA(int32_t n, const double* a, double* r) {
  if (n < kPipelinedFrom) {
    ha_short(n, a, r);
  } else {
    ha_pipelined(n, a, r);
  }
}

extern "C" void qor_zam_kernel_dExpm1_EP(int32_t n, const double* a, double* r) {
  qor_vm::exp_walks::lanewise_kernel<D2>(
      n, a, r, [](D2 x) { return ep_formula(x); }, [](D2 x) { return outside(x); },
      qor_zam_kernel_dExpm1_callout, qor_vm::names::dExpm1, 0.0);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error measured over the hard cases and
// random arguments, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA | kHA, 0.611}, {kEP, 5.19e+06}};
// n = round(x 128/ln2) leaves |r| <= ln2/256 in every slot.
constexpr Fit kFits[] = {
    {"ep: e^r - 1 on r", {-0x1.62e42fefa39efp-9, 0x1.62e42fefa39efp-9}, 0x1.c8p-31, Fit::kRelative, nullptr},
    {"ha: e^r - 1 on r", {-0x1.62e42fefa39efp-9, 0x1.62e42fefa39efp-9}, 0x1.d4p-57, Fit::kRelative, nullptr},
};
// The sweeps: from where e^x - 1 rounds to -1 to overflow, both sides of 0
// down to where it is x, and the scalar routine's range from 707.70.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{-40.0, 709.79}, {}}, 3000, Sweep::kLinear},
    {kAllSlots, {{0x1p-60, 1.0}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{-1.0, -0x1p-60}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{-745.0, -40.0}, {}}, 200, Sweep::kLinear},
    {kAllSlots, {{705.0, 709.79}, {}}, 500, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Expm1, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Expm1, UNARY, qor_zam_kernel_dExpm1_HA, qor_zam_kernel_dExpm1_HA,
              qor_zam_kernel_dExpm1_EP, 20.0f, 20.0f, 15.0f)
