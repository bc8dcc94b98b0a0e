// Float hypotenuse r[i] = sqrt(a[i]^2 + b[i]^2). No element is reported.
//
// Enhanced performance: s*est(s) with s = a*a + b*b in float; sums that are
// infinite, NaN, zero or subnormal (overflowing or underflowing squares,
// infinite or NaN arguments) go to the low-accuracy routine instead, which
// gives the correct result where the formula would give NaN, infinity or 0;
// under flush-to-zero also sums below 2^-86, where a square taken as 0
// would be a sizeable part of the sum.
// Low accuracy: one coupled Newton step and a residual correction on s;
// sums outside [9.3e-21, 9.2e19] go to a routine that rescales in double,
// splits the squares exactly and takes the square root by the scalar scheme
// of sqrt_scheme.h.
// High accuracy (shypot_ha.cpp): the squares from heads of 5 significant bits (exact) and
// tails, a coupled Newton step, and the residual with an 11-bit head of the
// root; steps of eight with a sum below 2^-122 or not finite, and the last
// elements, go one by one through a routine that takes arguments outside
// 2^-62 to 2^63 to the x87 unit, under the caller's x87 control word. Below
// 2^-122 the tails of the squares and of the residual fall into the
// subnormal range, where their roundings reach a sizeable part of an ulp of
// the root (up to 1.3 ulps just above 2^-126); both arguments at most 2^-62
// give such sums, so every element the routine alone sends to the x87 unit
// goes there in an array too. Under flush-to-zero those bounds are 2^-86 for
// the sums and 2^-44 for the arguments, above which a term flushed to zero
// moves the root by less than 2^-12 ulp (shypot_ha.cpp).
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/pow/float_hypot.h"
#include "vm/kernels/pow/float_lanes.h"
#include "vm/kernels/pow/sqrt_scheme.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::powk::float_hypot;
inline void split_double(double v, double& hi, double& lo) {
  const double w = v * kHy.split;
  hi = w - (w - v);
  lo = v - hi;
}

}  // namespace

// ---- The scalar routine of the low-accuracy kernel ----------------------------------------
extern "C" int32_t qor_zam_kernel_sHypot_LA_callout(const float* pa, const float* pb, float* r) {
  const float x = *pa, y = *pb;
  if (not_finite(x)) {
    if (is_infinite(x) && is_signalling(y)) *r = y * y;
    else if (!not_finite(y) || is_infinite(x)) *r = x * x;
    else if (is_infinite(y) && is_signalling(x)) *r = x * x;
    else if (is_infinite(y)) *r = y * y;
    else *r = pinned::mul(x, y);
    return 0;
  }
  if (not_finite(y)) {
    *r = y * y;
    return 0;
  }
  const double X = abs_of(x), Y = abs_of(y);
  if (X == 0.0 && Y == 0.0) {
    *r = 0.0f;
    return 0;
  }
  // Both scaled by 2^(1025 - k_M), so that the larger lies in [4, 8).
  const double M = X >= Y ? X : Y;
  const double m = X >= Y ? Y : X;
  const int32_t kM = static_cast<int32_t>(exponent_field(M));
  const double down = scheme_power_of_two(1025 - kM);
  const double Ms = M * down, ms = m * down;
  double M_hi, M_lo, m_hi = 0.0, m_lo = ms;
  split_double(Ms, M_hi, M_lo);
  if (static_cast<int32_t>(exponent_field(Ms)) - static_cast<int32_t>(exponent_field(ms)) <= 6)
    split_double(ms, m_hi, m_lo);
  const double s = (M_hi * M_hi + m_hi * m_hi) + ((m_hi + ms) * m_lo + (Ms + M_hi) * M_lo);
  const SqrtScheme root = sqrt_scheme(s);
  const double d = residual_hypot(root);
  *r = static_cast<float>(((root.g + d * root.h) * scheme_power_of_two(root.k)) * scheme_power_of_two(kM - 1025));
  return 0;
}

namespace {

// ---- Low accuracy and enhanced performance -----------------------------------------------
inline F4 sum_of_squares(F4 a, F4 b) { return a * a + b * b; }

// Sums whose encoding, as a signed integer, lies outside [la_low, la_high],
// by one signed comparison: adding 2^31 - la_low takes that range to the
// lowest signed values, INT32_MIN up to INT32_MIN + (la_high - la_low), and
// every other encoding (la_high is below 2^31) above them.
inline uint32_t la_special(F4 s) {
  const __m128i moved =
      _mm_add_epi32(_mm_castps_si128(s), _mm_set1_epi32(static_cast<int32_t>(0x80000000u - kHy.la_low)));
  return lane_mask(reinterpret_cast<I4>(lanes_above(moved, INT32_MIN + (kHy.la_high - kHy.la_low))));
}

inline F4 hypot_la(F4 a, F4 b, uint32_t& special) {
  const F4 s = sum_of_squares(a, b);
  special = la_special(s);
  F4 g1, h1;
  coupled_newton(s, rsqrt_estimate(s), g1, h1);
  return g1 - h1 * (g1 * g1 - s);
}

// Sums whose exponent field is 0 (zero, subnormal) or 255 (infinite, NaN),
// by one signed comparison: with the sign shifted out, adding 0x7F000000
// takes the doubled encodings of the normal numbers, 0x01000000 up to
// 0xFEFFFFFE, to the signed values from INT32_MIN up to 0x7DFFFFFE, and
// every other encoding above them.
inline I4 sum_not_normal(F4 s) {
  const __m128i moved = _mm_add_epi32(_mm_slli_epi32(_mm_castps_si128(s), 1), _mm_set1_epi32(0x7F000000));
  return reinterpret_cast<I4>(lanes_above(moved, 0x7DFFFFFF));
}

inline F4 hypot_ep(F4 a, F4 b, uint32_t& special) {
  const F4 s = sum_of_squares(a, b);
  special = lane_mask(sum_not_normal(s));
  return s * choose(s == 0.0f, splat4(0.0f), rsqrt_estimate(s));
}

// Under flush-to-zero a square below 2^-126 is taken as 0: in a sum near the
// normal range it may be half of the sum (equal arguments just below
// 2^-63), and it moves the root by up to 2^-126 * 2^23 / s ulps. Sums below
// 2^-86 (or not finite) go to the routine, which takes both squares in
// double; above, a flushed square moves the root by at most 2^-17 ulp. The
// test is la_special's with the bounds 2^-86 and the largest float.
inline constexpr int32_t kFlushEpLow = 0x14800000;  // 2^-86

inline uint32_t ep_flush_special(F4 s) {
  const __m128i moved =
      _mm_add_epi32(_mm_castps_si128(s), _mm_set1_epi32(static_cast<int32_t>(0x80000000u - kFlushEpLow)));
  return lane_mask(reinterpret_cast<I4>(lanes_above(moved, INT32_MIN + (0x7F7FFFFF - kFlushEpLow))));
}

inline F4 hypot_ep_flush(F4 a, F4 b, uint32_t& special) {
  const F4 s = sum_of_squares(a, b);
  special = ep_flush_special(s);
  return s * choose(s == 0.0f, splat4(0.0f), rsqrt_estimate(s));
}

// One element through the routine, out of the kernels' loops.
[[gnu::noinline, gnu::cold]] float hypot_routine(float x, float y, RoutineFlags& flags) {
  float value;
  flags.take_back();
  qor_zam_kernel_sHypot_LA_callout(&x, &y, &value);
  flags.mark();
  return value;
}

// The sums of squares of arguments beyond 2^64 overflow (and an infinite
// sum gives 0*inf in the formula): such lanes leave the vector path, and
// the flags their formula raised are cleared before the routine (see
// settle::FlagLedger).
template <F4 (*Formula)(F4, F4, uint32_t&)>
void hypot_kernel(int32_t n, const float* a, const float* b, float* r, RoutineFlags& flags) {
  independent_lanes<16>(
      n, a, b, r,
      [](F4 x, F4 y, F4& out) {
        uint32_t special;
        out = Formula(x, y, special);
        return special;
      },
      [&flags](int32_t, float x, float y, float) { return hypot_routine(x, y, flags); });
}

}  // namespace

extern "C" void qor_zam_kernel_sHypot_LA(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    hypot_kernel<hypot_la>(n, a, b, r, flags);
  });
}

// The high-accuracy kernel is in shypot_ha.cpp.
extern "C" void qor_zam_kernel_sHypot_HA(int32_t n, const float* a, const float* b, float* r);

extern "C" void qor_zam_kernel_sHypot_EP(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      hypot_kernel<hypot_ep_flush>(n, a, b, r, flags);
    else
      hypot_kernel<hypot_ep>(n, a, b, r, flags);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 1.41},  // 1.4065 at (0x1.6f0602p+0, 0x1.00ea9ap+0)
    {acc::kHA, 0.68},
    {acc::kEP, 4160},
};
// The sweeps, grids of the two arguments: both signs near 1; every
// magnitude; and across the high-accuracy window's ends 2^-62 and 2^63.
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-149, 0x1.fffffep127}, {0x1p-149, 0x1.fffffep127}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-70, 0x1p-55}, {0x1p-70, 0x1p-55}}, 1000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p56, 0x1p70}, {0x1p56, 0x1p70}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(s, Hypot, kAccuracyBounds, {}, kAccuracySweeps, {})
QOR_VM_FAMILY(s, Hypot, BINARY, qor_zam_kernel_sHypot_LA, qor_zam_kernel_sHypot_HA, qor_zam_kernel_sHypot_EP,
              3.88f, 12.01f, 1.45f)
