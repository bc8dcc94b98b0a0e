// Float normal distribution function r[i] = Phi(a[i]), computed in double.
//
// Phi(x) = 1 - g(|x|) e^(-x^2/2) for a clear sign bit and g(|x|) e^(-x^2/2)
// for a set one, with g(y) = Phi(-y) e^(y^2/2) from per-interval
// polynomials and e^(-x^2/2) from 2^(j/128) and a short polynomial (x^2 is
// exact in double); the double result is rounded once to float. Above
// 5.41998291015625 the result is exactly 1; below -14.170185089111328 and for
// NaN the scalar routine decides.
//   low accuracy: cubics on 158 sixteenth-binade rows, degree-4 exponential;
//   high accuracy: degree 6 on 25 quarter-binade rows;
//   enhanced performance: the low-accuracy rows to degree 2, degree-3
//     exponential.
// The vectors of a block are independent: scheduling before register
// allocation interleaves their chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/held.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/double_halves.h"
#include "vm/kernels/special/exp128.h"
#include "vm/kernels/special/exp128_tables.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/scdfnorm_tables.h"
#include "vm/kernels/special/special.h"
#include "vm/kernels/special/special_lanes.h"

extern "C" int32_t qor_zam_kernel_sCdfNorm_callout(const float* x, float* res);

namespace {

using namespace qor_vm::special;
namespace tables = qor_vm::special_tables;

struct SCdfNormConstants {
  float upper;  // above it the result is 1
  float lower;  // below it the element is special
  double inv_ln2_128, shifter, ln2_128;
  // e^rho for |rho| <= ln 2/256 (the remainder of the reduction by ln
  // 2/128): its Taylor series to 1/6 (enhanced performance) or to 1/24.
  double c24, c6;  // 1/24, 1/6
};

constexpr SCdfNormConstants k{
    .upper = 5.41998291015625f,
    .lower = -14.170185089111328f,
    .inv_ln2_128 = exp128::k.inv_ln2_128,
    .shifter = exp128::k.shifter,
    .ln2_128 = exp128::k.ln2_128,
    .c24 = exp128::k.c24,
    .c6 = exp128::k.c6,
};

constexpr uint64_t kSign = uint64_t{0x8000000000000000};
constexpr uint64_t kAbs = uint64_t{0x7FFFFFFFFFFFFFFF};

enum class Accuracy { Low, High, Enhanced };

// Row of the float's encoding b: ((b & mask) - base) >> shift on 32 bits,
// row 0 when it is no row of the table.
template <uint32_t Mask, uint32_t Base, int Shift, uint32_t Rows>
inline U4 row_index(F4 x) {
  const U4 i = ((bits(x) & Mask) - Base) >> Shift;
  return i & as_unsigned(i < Rows);
}

// One half of the low-accuracy and enhanced-performance formulas.
template <Accuracy A>
[[gnu::always_inline]] inline D2 half(D2 x, uint64_t row0, uint64_t row1) {
  const U2 sign = bits(x) & kSign;
  const D2 y = from_bits(bits(x) & kAbs);
  const D2 h = (x * x) * -0.5;
  const D2 v = h * k.inv_ln2_128 + k.shifter;
  const D2 N = v - k.shifter;
  const U2 j = bits(v) & 127u;
  // 2^k with x's sign: k = floor(N/128) from the low bits of v's encoding.
  const U2 field = ((bits(v) >> 7) << 52) & uint64_t{0x7FF0000000000000};
  const D2 s = from_bits(((field + uint64_t{0x3FF0000000000000}) & kAbs) | sign);
  const D2 rho = h - N * k.ln2_128;
  D2 p;
  if constexpr (A == Accuracy::Enhanced) {
    p = 1.0 + rho * (1.0 + rho * (0.5 + rho * k.c6));
  } else {
    p = 1.0 + rho * (1.0 + rho * (0.5 + rho * (k.c6 + rho * k.c24)));
  }
  const D2 E = (p * lookup(tables::exp128, j)) * s;
  D2 q;
  const Rows2 rows = rows_of<5>(tables::scdfnorm_four, row0, row1);
  D2 x0, g0, g1, g2;
  columns(rows, 0, x0, g0);
  columns(rows, 2, g1, g2);
  const D2 t = y - x0;
  if constexpr (A == Accuracy::Low) {
    q = ((column(rows, 4) * t + g2) * t + g1) * t + g0;
  } else {
    q = (g2 * t + g1) * t + g0;
  }
  const D2 B = from_bits(bits(splat2(1.0)) & ~as_unsigned(as_signed(sign) < 0));
  return B - q * E;
}

// High accuracy: the same exponential with the degree-4 series, g(|x|) of
// degree 6 in t = |x| - x0 on rows (x0, g0, ..., g6), both halves of x in
// lockstep: the rows from the encodings by vector operations, 2^k by one
// shift ((v << 45) + 1023 << 52, masked to the exponent field, is the field
// of ((v >> 7) << 52) plus the bias), the constants in registers.
[[gnu::always_inline]] inline F4 high_formula(F4 x) {
  using namespace halves;
  // Row ((b & mask) - base) >> 21 of 64 bytes, row 0 from row 25 on (the
  // unsigned difference of a smaller field among them).
  const __m128i k_row = _mm_srli_epi32(field_from(x, 0x7FE00000u, 0x3E600000u), 21);
  const __m128i in_table = _mm_cmpgt_epi32(_mm_set1_epi32(25), k_row);
  const Rows4d row =
      rows_at(tables::scdfnorm_seven, _mm_slli_epi32(_mm_and_si128(k_row, in_table), 6));
  const __m128d abs_mask =
      qor_vm::lanes::held(_mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(kAbs))));
  const __m128d x0 = _mm_cvtps_pd(x);
  const __m128d x1 = _mm_cvtps_pd(_mm_movehl_ps(x, x));
  const __m128d y0 = _mm_and_pd(x0, abs_mask), y1 = _mm_and_pd(x1, abs_mask);
  const __m128i sign0 = _mm_castpd_si128(_mm_xor_pd(x0, y0));
  const __m128i sign1 = _mm_castpd_si128(_mm_xor_pd(x1, y1));
  const __m128d minus_half = qor_vm::lanes::held(_mm_set1_pd(-0.5));
  const __m128d h0 = _mm_mul_pd(_mm_mul_pd(x0, x0), minus_half);
  const __m128d h1 = _mm_mul_pd(_mm_mul_pd(x1, x1), minus_half);
  const __m128d inv = qor_vm::lanes::held(_mm_set1_pd(k.inv_ln2_128));
  const __m128d shifter = qor_vm::lanes::held(_mm_set1_pd(k.shifter));
  const __m128d v0 = _mm_add_pd(_mm_mul_pd(h0, inv), shifter);
  const __m128d v1 = _mm_add_pd(_mm_mul_pd(h1, inv), shifter);
  const __m128d ln2_128 = qor_vm::lanes::held(_mm_set1_pd(k.ln2_128));
  const __m128d rho0 = _mm_sub_pd(h0, _mm_mul_pd(_mm_sub_pd(v0, shifter), ln2_128));
  const __m128d rho1 = _mm_sub_pd(h1, _mm_mul_pd(_mm_sub_pd(v1, shifter), ln2_128));
  const __m128i vb0 = _mm_castpd_si128(v0), vb1 = _mm_castpd_si128(v1);
  const __m128d s0 = signed_power(v0, sign0);
  const __m128d s1 = signed_power(v1, sign1);
  const __m128d c24 = qor_vm::lanes::held(_mm_set1_pd(k.c24));
  const __m128d c6 = qor_vm::lanes::held(_mm_set1_pd(k.c6));
  const __m128d half = qor_vm::lanes::held(_mm_set1_pd(0.5));
  const __m128d one = qor_vm::lanes::held(_mm_set1_pd(1.0));
  __m128d p0 = _mm_add_pd(_mm_mul_pd(rho0, c24), c6);
  __m128d p1 = _mm_add_pd(_mm_mul_pd(rho1, c24), c6);
  p0 = _mm_add_pd(_mm_mul_pd(rho0, p0), half);
  p1 = _mm_add_pd(_mm_mul_pd(rho1, p1), half);
  p0 = _mm_add_pd(_mm_mul_pd(rho0, p0), one);
  p1 = _mm_add_pd(_mm_mul_pd(rho1, p1), one);
  p0 = _mm_add_pd(_mm_mul_pd(rho0, p0), one);
  p1 = _mm_add_pd(_mm_mul_pd(rho1, p1), one);
  const __m128d e0 = _mm_mul_pd(_mm_mul_pd(p0, lookup128(tables::exp128, vb0)), s0);
  const __m128d e1 = _mm_mul_pd(_mm_mul_pd(p1, lookup128(tables::exp128, vb1)), s1);
  // g(|x|) on the rows: (x0, g0), (g1, g2), (g3, g4), (g5, g6).
  __m128d lo0, hi0, lo1, hi1;
  row_columns(row.lane[0], row.lane[1], 0, lo0, hi0);
  row_columns(row.lane[2], row.lane[3], 0, lo1, hi1);
  const __m128d t0 = _mm_sub_pd(y0, lo0), t1 = _mm_sub_pd(y1, lo1);
  const __m128d g0_0 = hi0, g0_1 = hi1;
  row_columns(row.lane[0], row.lane[1], 6, lo0, hi0);
  row_columns(row.lane[2], row.lane[3], 6, lo1, hi1);
  __m128d q0 = _mm_add_pd(_mm_mul_pd(hi0, t0), lo0);
  __m128d q1 = _mm_add_pd(_mm_mul_pd(hi1, t1), lo1);
  row_columns(row.lane[0], row.lane[1], 4, lo0, hi0);
  row_columns(row.lane[2], row.lane[3], 4, lo1, hi1);
  q0 = _mm_add_pd(_mm_mul_pd(q0, t0), hi0);
  q1 = _mm_add_pd(_mm_mul_pd(q1, t1), hi1);
  q0 = _mm_add_pd(_mm_mul_pd(q0, t0), lo0);
  q1 = _mm_add_pd(_mm_mul_pd(q1, t1), lo1);
  row_columns(row.lane[0], row.lane[1], 2, lo0, hi0);
  row_columns(row.lane[2], row.lane[3], 2, lo1, hi1);
  q0 = _mm_add_pd(_mm_mul_pd(q0, t0), hi0);
  q1 = _mm_add_pd(_mm_mul_pd(q1, t1), hi1);
  q0 = _mm_add_pd(_mm_mul_pd(q0, t0), lo0);
  q1 = _mm_add_pd(_mm_mul_pd(q1, t1), lo1);
  q0 = _mm_add_pd(_mm_mul_pd(q0, t0), g0_0);
  q1 = _mm_add_pd(_mm_mul_pd(q1, t1), g0_1);
  // B - q E, B = 1 for a clear sign bit.
  const __m128i zero = _mm_setzero_si128();
  const __m128d b0 = _mm_andnot_pd(_mm_castsi128_pd(_mm_cmpgt_epi64(zero, sign0)), one);
  const __m128d b1 = _mm_andnot_pd(_mm_castsi128_pd(_mm_cmpgt_epi64(zero, sign1)), one);
  return _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(b0, _mm_mul_pd(q0, e0))),
                       _mm_cvtpd_ps(_mm_sub_pd(b1, _mm_mul_pd(q1, e1))));
}

// Lanes of magnitude beyond the lower cut's (infinities and NaN included)
// take their results from the tests of vector_step, never from the formula.
inline I4 beyond_cut(F4 x) {
  return (as_signed(bits(x)) & 0x7FFFFFFF) > as_signed(every_lane(std::bit_cast<uint32_t>(-k.lower)));
}

// The formula on `in`, the tests on x (in is x, or x with stand-ins in the
// lanes beyond the cut).
template <Accuracy A>
[[gnu::always_inline]] inline uint32_t vector_step(F4 x, F4 in, F4& result) {
  F4 w;
  if constexpr (A == Accuracy::High) {
    w = high_formula(in);
  } else {
    const U4 row = row_index<0x7FF80000u, 0x3C780000u, 19, 158>(in);
    w = qor_vm::special::narrow(half<A>(widen_low(in), row[0], row[1]),
                                half<A>(widen_high(in), row[2], row[3]));
  }
  // The tests by the encodings, which raise no flag for a NaN: x > upper
  // (a positive NaN counts as above; its lane is settled by the scalar
  // routine anyway), and x < lower or NaN, that is |x| above the magnitude of
  // lower for a set sign bit and above infinity's for a clear one.
  const I4 b = as_signed(bits(x));
  result = choose(b > as_signed(every_lane(std::bit_cast<uint32_t>(k.upper))), splat4(1.0f), w);
  const F4 limit = _mm_blendv_ps(from_bits(every_lane(0x7F800000u)),
                                 from_bits(every_lane(std::bit_cast<uint32_t>(-k.lower))), x);
  return lane_mask((b & 0x7FFFFFFF) > as_signed(bits(limit)));
}

// The formula's stand-ins for the lanes beyond the cut: 0.75 for a finite
// one, a quiet NaN for an infinity (whose formula, as a NaN's, raises no
// flag at all: no inexact where the result is exact), a NaN itself.
inline F4 stand_ins(F4 x) {
  const I4 m = as_signed(bits(x)) & 0x7FFFFFFF;
  const I4 finite_beyond = beyond_cut(x) & (m < 0x7F800000);
  const F4 in = _mm_blendv_ps(x, splat4(0.75f), from_bits(as_unsigned(finite_beyond)));
  return _mm_blendv_ps(in, from_bits(every_lane(0x7FC00000u)), from_bits(as_unsigned(m == 0x7F800000)));
}

// The steps of K vectors of which one holds a lane beyond the cut, out of
// line: such vectors are rare.
template <Accuracy A, int32_t K>
[[gnu::noinline, gnu::cold]] uint32_t substituted_steps(const F4 (&x)[K], F4 (&y)[K]) {
  uint32_t flagged = 0;
#pragma GCC unroll 4
  for (int32_t i = 0; i < K; ++i) flagged |= vector_step<A>(x[i], stand_ins(x[i]), y[i]) << (4 * i);
  return flagged;
}

// K vectors side by side. Where one holds a lane beyond the cut, the formula
// gets stand-ins in every such lane: beyond about 37.6 the scale 2^k would leave
// the exponent range, and the discarded arithmetic on the lane would raise
// overflow or invalid. Vectors without one take the formula on x itself, a
// copy of its own.
template <Accuracy A, int32_t K>
[[gnu::always_inline]] inline uint32_t vector_steps(const F4 (&x)[K], F4 (&y)[K]) {
  // The largest magnitude's encoding against the cut's.
  __m128i m = reinterpret_cast<__m128i>(bits(x[0]) & 0x7FFFFFFFu);
#pragma GCC unroll 4
  for (int32_t i = 1; i < K; ++i) m = _mm_max_epu32(m, reinterpret_cast<__m128i>(bits(x[i]) & 0x7FFFFFFFu));
  const I4 any = reinterpret_cast<I4>(m) > as_signed(every_lane(std::bit_cast<uint32_t>(-k.lower)));
  if (__builtin_expect(lane_mask(any) != 0, 0)) return substituted_steps<A, K>(x, y);
  uint32_t flagged = 0;
#pragma GCC unroll 4
  for (int32_t i = 0; i < K; ++i) flagged |= vector_step<A>(x[i], x[i], y[i]) << (4 * i);
  return flagged;
}

template <Accuracy A>
void kernel(int32_t n, const float* a, float* r) {
  // A partial unit that starts with an infinity or a NaN repeats it in its
  // absent lanes: a unit of such elements then raises no inexact (0.75 there
  // would).
  lanewise_kernel_paired<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings, AlignedWalk<8>,
                         F4, 2, true>(
      n, a, r, [](const auto& x, auto& y) __attribute__((always_inline)) { return vector_steps<A>(x, y); },
      qor_vm::settle::through_reporter_in_place<float>(
          qor_zam_kernel_sCdfNorm_callout, a, r, qor_vm::names::sCdfNorm));
}

}  // namespace

// ---- The scalar routine --------------------------------------------------------------------
// The kernels hand it NaN, -inf and finite arguments below -14.170185089111328;
// other arguments get Phi in double by the scalar double routine, with this
// family's two cuts, rounded to float.
extern "C" int32_t qor_zam_kernel_sCdfNorm_callout(const float* x, float* res) {
  const float v = *x;
  if (v != v) {
    *res = v * v;
    return ZAM_STATUS_OK;
  }
  if (v < k.lower) {
    *res = 0.0f;
    return v == -__builtin_inff() ? ZAM_STATUS_OK : ZAM_STATUS_UNDERFLOW;
  }
  if (v > k.upper) {
    *res = 1.0f;
    return ZAM_STATUS_OK;
  }
  const double wide = v;
  double phi;
  qor_zam_kernel_dCdfNorm_callout(&wide, &phi);
  *res = static_cast<float>(phi);
  return ZAM_STATUS_OK;
}

// ---- Kernels ----------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sCdfNorm_LA(int32_t n, const float* a, float* r) {
  kernel<Accuracy::Low>(n, a, r);
}
extern "C" void qor_zam_kernel_sCdfNorm_HA(int32_t n, const float* a, float* r) {
  kernel<Accuracy::High>(n, a, r);
}
extern "C" void qor_zam_kernel_sCdfNorm_EP(int32_t n, const float* a, float* r) {
  kernel<Accuracy::Enhanced>(n, a, r);
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result (the maxima over every float
// and the hard cases), the relative error enhanced performance promises
// for results in the normal range, accepted instead, and the intervals the
// accuracy harness sweeps.
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {
    {accuracy::kLA, 1.699}, {accuracy::kHA, 0.5374}, {.slots = accuracy::kEP, .ulps = 1950, .relative = 2.03e-4}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-INFINITY, INFINITY}}, 0, accuracy::Sweep::kEveryFloat},
    {accuracy::kAllSlots, {{-14.0, 5.5}}, 400, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1p0}}, 200, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p0, -0x1p-149}}, 200, accuracy::Sweep::kLogarithmic}};

}  // namespace

QOR_VM_ACCURACY(s, CdfNorm, kBounds, {}, kSweeps, qor_vm::special_tables::scdfnorm_fits)

QOR_VM_FAMILY(s, CdfNorm, UNARY, qor_zam_kernel_sCdfNorm_LA, qor_zam_kernel_sCdfNorm_HA,
              qor_zam_kernel_sCdfNorm_EP, 23.22f, 26.34f, 21.27f)
