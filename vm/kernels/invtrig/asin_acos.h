// What the arc cosine and arc sine kernels share: one reduction, so one set
// of polynomials for arcsin(t)/t - 1 in w = t^2, the refinements of the
// reciprocal-square-root estimate into 2 sqrt(z), the constants of pi, and
// the scalar routine's exact operations.
//
// Both functions use, for |x| < 1/2, arcsin(t) = t + t q(t^2) with t = |x|
// and, from 1/2 on, the reflection arcsin(|x|) = pi/2 - 2 arcsin(sqrt(z)),
// z = (1 - |x|)/2 <= 1/4; arccos is pi/2 - arcsin, or 2 arcsin(sqrt(z)) (pi
// minus that for negative x) in the reflected form.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/accuracy.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/core/report.h"
#include "vm/core/lanes/encodings.h"

// The double scalar routines (dacos.cpp, dasin.cpp), which the float ones run
// on the widened argument: for |x| >= 1 not a NaN, +0 or pi (+-pi/2) at 1
// and the default NaN with status 1 beyond.
extern "C" int32_t qor_zam_kernel_dAcos_HA_callout(const double* x, double* result);
extern "C" int32_t qor_zam_kernel_dAsin_HA_callout(const double* x, double* result);

namespace qor_vm::asin_acos {

using namespace qor_vm::lanes;

// ---- Constants ---------------------------------------------------------------------------
struct DoubleConstants {
  double half_pi, half_pi_lo, pi, pi_lo;
  // Enhanced performance, on w in [0, 1/4]: arcsin(t)/t - 1 = w P(w),
  // P = a1 + a2 w + ... + a6 w^5 (relative error against arcsin t about 5.2e-10).
  double ep_a1, ep_a2, ep_a3, ep_a4, ep_a5, ep_a6;
  // High accuracy, on w in [0, 1/4]: P = a1 + a2 w + ... + a12 w^11 (error
  // below an ulp of the result).
  double ha_a1, ha_a2, ha_a3, ha_a4, ha_a5, ha_a6, ha_a7, ha_a8, ha_a9, ha_a10, ha_a11, ha_a12;
  // The series that refines g = 1/sqrt(z) (12 bits) into sqrt(z): with
  // d = 2z, e = g (g d) - 2 and the estimate's relative error at most
  // 1.5 2^-12, 2 sqrt(z) = d g - f(e) (d g) e, f(e) = s0 + s1 e + s2 e^2 + s3 e^3.
  double s3, s2, s1, s0;
};

inline constexpr DoubleConstants kd{
    .half_pi = 1.5707963267948966,
    .half_pi_lo = 6.123233995736766e-17,
    .pi = 3.141592653589793,
    .pi_lo = 1.2246467991473532e-16,
    .ep_a1 = 0.16666656768980395,
    .ep_a2 = 0.07500612269391885,
    .ep_a3 = 0.04450169698102671,
    .ep_a4 = 0.031911494806822795,
    .ep_a5 = 0.014101564261929104,
    .ep_a6 = 0.03793606048822283,
    .ha_a1 = 0.1666666666666473,
    .ha_a2 = 0.07500000000425497,
    .ha_a3 = 0.04464285677580543,
    .ha_a4 = 0.030381960865917483,
    .ha_a5 = 0.022371723076271322,
    .ha_a6 = 0.01736016508782006,
    .ha_a7 = 0.013881175183171264,
    .ha_a8 = 0.012193412839768863,
    .ha_a9 = 0.006431771759956202,
    .ha_a10 = 0.01977260036715805,
    .ha_a11 = -0.016582846167623556,
    .ha_a12 = 0.03214361600781685,
    .s3 = -0.017089852669219818,
    .s2 = 0.039062512973409326,
    .s1 = -0.09374999999999499,
    .s0 = 0.24999999999999725,
};

struct FloatConstants {
  float half_pi, half_pi_lo, pi, pi_lo;
  // Low and high accuracy, on w in [0, 1/4]: P = d1 + d2 w + ... + d5 w^4.
  float d1, d2, d3, d4, d5;
  // Enhanced performance, on w in [0, 1/4]: arcsin(t)/t - 1 = b0 + b1 w + b2 w^2.
  float b0, b1, b2;
  // The float refinement of the estimate (two terms of the series above).
  float s1, s0;
};

inline constexpr FloatConstants kf{
    .half_pi = 1.5707963705062866f,
    .half_pi_lo = -4.371138828673793e-08f,
    .pi = 3.1415927410125732f,
    .pi_lo = -8.742277657347586e-08f,
    .d1 = 0.16666792333126068f,
    .d2 = 0.0749436765909195f,
    .d3 = 0.045557692646980286f,
    .d4 = 0.0238239374011755f,
    .d5 = 0.042690303176641464f,
    .b0 = 3.180060230079107e-05f,
    .b1 = 0.16451528668403625f,
    .b2 = 0.09608207643032074f,
    .s1 = -0.09375002980232239f,
    .s0 = 0.2500000298023224f,
};

// ---- The polynomials' errors ----------------------------------------------------------------
// The relative error of t + t w P(w) (the float enhanced-performance form:
// t + t P(w)) against arcsin t, t = sqrt(w), and the absolute error of the
// refinement series against (1 - (1 + e/2)^(-1/2))/e, measured in MPFR.
// w = y^2 below y = 1/2 and z = (1 - y)/2 from 1/2 on, so w <= 1/4; with
// the estimate g = (1 + r)/sqrt(z), |r| <= 1.5 2^-12 (the double form's
// narrowing to float adds 2^-24 at most), e = 2 ((1 + r)^2 - 1) lies within
// +-0x1.81p-10. Enhanced performance takes the first two terms s0 + s1 e.
inline constexpr accuracy::Fit kEpArcsinFit{"ep: arcsin t on w = t^2", {0.0, 0.25}, 5.3e-10,
                                            accuracy::Fit::kRelative, nullptr};
inline constexpr accuracy::Fit kHaArcsinFit{"ha: arcsin t on w = t^2", {0.0, 0.25}, 3.0e-17,
                                            accuracy::Fit::kRelative, nullptr};
inline constexpr accuracy::Fit kEpRootFit{"ep: 2 sqrt z refinement on e", {-0x1.81p-10, 0x1.81p-10}, 8.5e-8,
                                          accuracy::Fit::kAbsolute, nullptr};
inline constexpr accuracy::Fit kHaRootFit{"ha: 2 sqrt z refinement on e", {-0x1.81p-10, 0x1.81p-10}, 1.1e-14,
                                          accuracy::Fit::kAbsolute, nullptr};
// The float record's, for both float families.
inline constexpr accuracy::Fit kFloatFits[] = {
    {"la, ha: arcsin t on w = t^2", {0.0, 0.25}, 9.1e-9, accuracy::Fit::kRelative, nullptr},
    {"ep: arcsin t on w = t^2", {0.0, 0.25}, 3.2e-5, accuracy::Fit::kRelative, nullptr},
    {"ha: 2 sqrt z refinement on e", {-0x1.81p-10, 0x1.81p-10}, 5.5e-8, accuracy::Fit::kAbsolute, nullptr},
};

// The intervals the accuracy tests sweep, for both functions: the whole
// domain, the direct form's small arguments down to where the result is x
// (or pi/2) rounded, and the reflected form's arguments next to 1, where z
// and its square root are smallest; the floats of [-1, 1] every one.
inline constexpr accuracy::Sweep kDoubleSweeps[] = {
    {accuracy::kAllSlots, {{-1.0, 1.0}, {}}, 4000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-40, 0.5}, {}}, 1000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0.5, -0x1p-40}, {}}, 1000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{0.4990234375, 0.5009765625}, {}}, 500, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0.999, 1.0}, {}}, 500, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-1.0, -0.999}, {}}, 500, accuracy::Sweep::kLinear},
};
inline constexpr accuracy::Sweep kFloatSweeps[] = {
    {accuracy::kAllSlots, {{-1.0, 1.0}, {}}, 0, accuracy::Sweep::kEveryFloat},
};

// ---- Polynomials -------------------------------------------------------------------------
QOR_ALWAYS_INLINE D2 ep_poly(D2 w) {
  const D2 w2 = w * w;
  return ((kd.ep_a6 * w + kd.ep_a5) * w2 + (kd.ep_a4 * w + kd.ep_a3)) * w2 + (kd.ep_a2 * w + kd.ep_a1);
}

QOR_ALWAYS_INLINE D2 ha_poly(D2 w) {
  const D2 w2 = w * w;
  const D2 w4 = w2 * w2;
  const D2 inner = ((kd.ha_a12 * w + kd.ha_a11) * w2 + (kd.ha_a10 * w + kd.ha_a9)) * w4 +
                   ((kd.ha_a8 * w + kd.ha_a7) * w2 + (kd.ha_a6 * w + kd.ha_a5));
  return ((inner * w2 + (kd.ha_a4 * w + kd.ha_a3)) * w + kd.ha_a2) * w + kd.ha_a1;
}

QOR_ALWAYS_INLINE F4 float_poly(F4 w) { return ((kf.d5 * w + kf.d4) * (w * w) + (kf.d3 * w + kf.d2)) * w + kf.d1; }

QOR_ALWAYS_INLINE F4 float_ep_poly(F4 w) { return (kf.b2 * w + kf.b1) * w + kf.b0; }

// ---- 2 sqrt(z) from the estimate ----------------------------------------------------------
// g = 1/sqrt(z) estimated. In the quiet form (the units that may hold a lane
// with |x| >= 1) an infinite estimate, that of z = 0 at |x| = 1, is replaced
// by 0: d g and the rest then stay 0 instead of raising invalid through
// 0 times infinity, and such lanes take the scalar routine's result anyway.
// Every z of |x| < 1 is at least 2^-54 (2^-25 in float), whose estimate is
// finite; a NaN estimate stays.
template <bool Quiet>
QOR_ALWAYS_INLINE D2 root_estimate(D2 z) {
  const D2 g = reciprocal_sqrt_estimate_via_float(z);
  if constexpr (Quiet) {
    return from_bits(bits(g) & ~as_unsigned(g == __builtin_inf()));
  } else {
    return g;
  }
}
template <bool Quiet>
QOR_ALWAYS_INLINE F4 root_estimate(F4 z) {
  const F4 g = reciprocal_sqrt_estimate(z);
  if constexpr (Quiet) {
    return from_bits(bits(g) & ~as_unsigned(g == __builtin_inff()));
  } else {
    return g;
  }
}

// Enhanced performance: d = 2z g and the correction; 2 sqrt(z) = d - correction.
template <bool Quiet>
QOR_ALWAYS_INLINE void ep_two_sqrt(D2 z, D2& d, D2& correction) {
  const D2 g = root_estimate<Quiet>(z);
  d = (z + z) * g;
  const D2 e = g * d - 2.0;
  correction = (kd.s1 * e + kd.s0) * (e * d);
}

// High accuracy on d = 2z (or 0) with g = 1/sqrt(z) estimated: 2 sqrt(z) =
// ph - c, ph = dh g exact-ish (dh has 26 bits, g 24), pl the low part.
QOR_ALWAYS_INLINE void ha_two_sqrt(D2 d, D2 g, D2& ph, D2& c) {
  const D2 dh = from_bits(bits(d) & 0xFFFFFFFFFC000000ull);
  ph = dh * g;
  const D2 pl = (d - dh) * g;
  const D2 e = (g * ph - 2.0) + g * pl;
  const D2 f = ((kd.s3 * e + kd.s2) * e + kd.s1) * e + kd.s0;
  c = f * ((ph + pl) * e) - pl;
}

// The float form, with both the square-root head and the product split at
// 13 bits.
template <bool Quiet>
QOR_ALWAYS_INLINE void float_ha_two_sqrt(F4 z, F4& ph, F4& c) {
  const F4 g = root_estimate<Quiet>(z);
  const F4 d = z + z;
  const F4 dh = from_bits(bits(d) & 0xFFFFE000u);
  ph = dh * g;
  const F4 pl = (d - dh) * g;
  const F4 phh = from_bits(bits(ph) & 0xFFFFE000u);
  const F4 e = ((phh * g - 2.0f) + g * pl) + (ph - phh) * g;
  c = (kf.s1 * e + kf.s0) * ((ph + pl) * e) - pl;
}

// ---- NaN arguments ------------------------------------------------------------------------
// The formulas carry a NaN argument through commutative operations, and
// which operand's NaN comes out (the payload's low bits cleared by a split
// head, or the sign of -|x|) is the compiler's choice in each copy of the
// loop. These put the bits back that the one-element result has, so that
// every position of an array gets it; ordered lanes keep v.
// v's bits ORed with those of x in the NaN lanes of x: x quieted where v is
// x quieted with some payload bits lost.
template <typename V>
QOR_ALWAYS_INLINE V nan_with_argument_bits(V x, V v) {
  return from_bits(bits(v) | (bits(x) & as_unsigned(x != x)));
}
// v with the bits of `clear` cleared in the NaN lanes of x.
template <typename V, typename W>
QOR_ALWAYS_INLINE V nan_with_bits_cleared(V x, V v, W clear) {
  return from_bits(bits(v) & ~(as_unsigned(x != x) & clear));
}
// v, or in the NaN lanes of x x quieted (the double form ANDed with `keep`).
QOR_ALWAYS_INLINE F4 nan_from_argument(F4 x, F4 v) { return pick(x != x, from_bits(bits(x) | 0x00400000u), v); }
QOR_ALWAYS_INLINE D2 nan_from_argument(D2 x, D2 v, uint64_t keep) {
  return pick(x != x, from_bits((bits(x) | 0x0008000000000000ull) & keep), v);
}

// ---- Quiet tests -----------------------------------------------------------------------------
// (vm/core/lanes/encodings.h: the lane tests on encodings, which raise no flag.)
using lanes::encoding_within;
using lanes::ordered_at_most;

// Whether |x| >= 1/2 or a NaN, on the encoding of y = |x|: the lanes where
// the SSE minimum w = min(y^2, (1 - y)/2) is the second candidate (the
// second where either is a NaN). y^2 < (1 - y)/2 holds exactly below 1/2,
// after rounding too: just below 1/2, y^2 rounds to 1/4 minus twice the
// distance of y from 1/2, while (1 - y)/2 lies above 1/4; from 1/2 on
// y^2 >= 1/4 >= (1 - y)/2.
QOR_ALWAYS_INLINE I4 half_or_above(F4 y) { return lanes::signed_bits(y) > as_signed(bits(0.5f) - 1); }
QOR_ALWAYS_INLINE I2 half_or_above(D2 y) { return lanes::signed_bits(y) > as_signed(bits(0.5) - 1); }
// w itself. Floats: the smaller encoding, as y^2 is +0 to +inf (or a NaN
// with its sign bit clear), non-negative encodings are ordered as their
// values and a negative second candidate's encoding lies below every
// non-negative one's; in a NaN lane the second candidate is the NaN of -y
// (sign bit set) or, for arcsine's 0.5 - 0.5 y, the very NaN y^2 is.
// Doubles: the candidate the test above picks.
QOR_ALWAYS_INLINE F4 reduced_square(F4 square, F4 second, I4) {
  return reinterpret_cast<F4>(_mm_min_epi32(reinterpret_cast<__m128i>(square), reinterpret_cast<__m128i>(second)));
}
QOR_ALWAYS_INLINE D2 reduced_square(D2 square, D2 second, I2 half_or_above) {
  return pick(half_or_above, second, square);
}
// The sign of x spread over its lane (all ones for a set sign bit): in the
// reflected form it stands for the arc cosine's x < w and not (w < x)
// wherever these decide a result. They differ at -inf and at NaNs, lanes
// whose sum is a NaN whatever pi or 0 is added (the NaN comes from the root
// and the polynomial, the sum's other operands), and in the direct form,
// which does not use it.
QOR_ALWAYS_INLINE I4 sign_mask(F4 x) { return lanes::signed_bits(x) >> 31; }
QOR_ALWAYS_INLINE I2 sign_mask(D2 x) { return lanes::signed_bits(x) < 0; }
// v where the mask is set, +0 elsewhere.
template <typename V>
QOR_ALWAYS_INLINE V masked(IWord<V> mask, V v) {
  return from_bits(bits(v) & as_unsigned(mask));
}
// 1 <= |x| <= inf: the ordered domain test, NaN lanes not flagged.
QOR_ALWAYS_INLINE uint32_t domain_lanes(F4 x) {
  return lane_mask(ordered_at_most(broadcast(1.0f), magnitude(x)));
}
QOR_ALWAYS_INLINE uint32_t domain_lanes(D2 x) {
  return lane_mask(encoding_within(magnitude(x), bits(1.0), bits(__builtin_inf())));
}

// ---- Steps shared by the double and the float kernels -------------------------------------
// The constants record and the element type of a lane type.
template <typename V>
struct LaneKind;
template <>
struct LaneKind<D2> {
  using Scalar = double;
  static constexpr const DoubleConstants& k = kd;
};
template <>
struct LaneKind<F4> {
  using Scalar = float;
  static constexpr const FloatConstants& k = kf;
};

// Both functions: y = |x|, the sign word, z = (1 - y)/2, w = min(y^2, z), and
// whether the lane takes the reflected form (from y = 1/2 on, and NaN lanes).
template <typename V>
struct Reduction {
  V y, z, w;
  UWord<V> sign;
  IWord<V> reflected;
};
template <typename V>
using AcosReduction = Reduction<V>;
template <typename V>
using AsinReduction = Reduction<V>;
// Each function keeps its own order of operations for z (arc cosine
// 0.5 (-y) + 0.5, arc sine 0.5 - 0.5 y) and, without a NaN, its own test of
// the form (arc cosine on w and z, arc sine on y and 1/2).
enum class Function { kAcos, kAsin };
// Quiet: the tests on encodings, for units that may hold a NaN; otherwise
// the SSE minimum and ordered comparisons, which select the same lanes and
// raise nothing without a NaN.
template <Function F, bool Quiet, typename V>
QOR_ALWAYS_INLINE Reduction<V> reduce(V x) {
  using S = typename LaneKind<V>::Scalar;
  Reduction<V> p;
  p.y = magnitude(x);
  p.sign = sign_of(x);
  if constexpr (F == Function::kAcos) {
    p.z = S(0.5) * -p.y + S(0.5);
  } else {
    p.z = S(0.5) - S(0.5) * p.y;
  }
  if constexpr (Quiet) {
    p.reflected = half_or_above(p.y);
    p.w = reduced_square(p.y * p.y, p.z, p.reflected);
  } else {
    p.w = min_sse(p.y * p.y, p.z);
    if constexpr (F == Function::kAcos) {
      p.reflected = ~(p.w < p.z);
    } else {
      p.reflected = ~(p.y < S(0.5));
    }
  }
  return p;
}
template <bool Quiet = true, typename V>
QOR_ALWAYS_INLINE Reduction<V> acos_reduce(V x) {
  return reduce<Function::kAcos, Quiet>(x);
}
template <bool Quiet = true, typename V>
QOR_ALWAYS_INLINE Reduction<V> asin_reduce(V x) {
  return reduce<Function::kAsin, Quiet>(x);
}

// K + (Y q + Y) with Y = +-two_root or -+|x| and K = pi/2, pi or 0.
template <bool Quiet = true, typename V>
QOR_ALWAYS_INLINE V acos_sum(V x, const AcosReduction<V>& p, V two_root, V q) {
  constexpr const auto& k = LaneKind<V>::k;
  const V y_term = xor_sign(pick(p.reflected, two_root, -p.y), p.sign);
  V with_pi;
  if constexpr (Quiet) {
    with_pi = masked(sign_mask(x), broadcast(k.pi));
  } else {
    with_pi = pick(x < p.w, broadcast(k.pi), broadcast(decltype(k.pi)(0)));
  }
  const V base = pick(p.reflected, with_pi, broadcast(k.half_pi));
  if constexpr (Quiet && std::is_same_v<V, F4>) {
    // A NaN lane gives the NaN of q (that of |x|, quieted) wherever it
    // stands: the product and the sum in a fixed operand order.
    return base + F4(kernels::add(kernels::mul(q, y_term), y_term));
  } else {
    return base + (y_term * q + y_term);
  }
}

// The high-accuracy sum: 2 sqrt(z) = ph - c (c already 0 in the direct
// form), with the low parts of pi/2 and pi.
template <typename V>
QOR_ALWAYS_INLINE V acos_ha_sum(V x, const AcosReduction<V>& p, V ph, V c, V q) {
  constexpr const auto& k = LaneKind<V>::k;
  const V y_term = pick(p.reflected, ph, -p.y);
  // pi or 0 by the sign of x: in the reflected form, the only one that
  // uses it, |x| >= 1/2 >= 1/4 >= w, so that the sign selects the lanes
  // ~(w < x) would in the plain form too (and a NaN lane's sum is a NaN
  // either way). A shift and two ANDs instead of a comparison and two
  // blends, and x is not kept to the end.
  const IWord<V> negative = sign_mask(x);
  const V lo = pick(p.reflected, masked(negative, broadcast(k.pi_lo)), broadcast(k.half_pi_lo));
  const V base = pick(p.reflected, masked(negative, broadcast(k.pi)), broadcast(k.half_pi));
  return xor_sign(((q * (y_term - c) + (xor_sign(lo, p.sign) - c)) + y_term), p.sign) + base;
}

// (pw t + t) + pi/2 in the reflected form (t = -2 sqrt(z)), the sign of x
// put back.
template <typename V>
QOR_ALWAYS_INLINE V asin_sum(const AsinReduction<V>& p, V t, V pw) {
  using S = typename LaneKind<V>::Scalar;
  constexpr const auto& k = LaneKind<V>::k;
  return xor_sign((pw * t + t) + pick(p.reflected, broadcast(k.half_pi), broadcast(S(0))), p.sign);
}

// The high-accuracy sum: pi/2 - 2 sqrt(z) = pi/2 - (ph - c) as the head H
// and what the head left out, L; pw(p) is the series' term, the polynomial
// in w times w.
template <typename V, typename Term>
QOR_ALWAYS_INLINE V asin_ha_sum_of(const AsinReduction<V>& p, V ph, V c, Term pw_of) {
  using S = typename LaneKind<V>::Scalar;
  constexpr const auto& k = LaneKind<V>::k;
  const V head = k.half_pi - ph;
  const V h = pick(p.reflected, head, p.y);
  const V t = pick(p.reflected, c - ph, p.y);
  const V l = pick(p.reflected, (c + k.half_pi_lo) - (ph - (k.half_pi - head)), broadcast(S(0)));
  const V pw = pw_of(p);
  return xor_sign(h + (pw * t + l), p.sign);
}
// The same with poly(w) the series' polynomial.
template <typename V, typename Poly>
QOR_ALWAYS_INLINE V asin_ha_sum(const AsinReduction<V>& p, V ph, V c, Poly poly) {
  return asin_ha_sum_of(p, ph, c, [&](const AsinReduction<V>& q) { return poly(q.w) * q.w; });
}

// The float scalar routine: the double one on the widened argument, its
// result rounded to float (the default NaN narrows to the float default NaN,
// and the division raises invalid all the same).
template <int32_t (*DoubleRoutine)(const double*, double*)>
inline int32_t widened_callout(const float* px, float* result) {
  double value;
  const double x = *px;
  const int32_t status = DoubleRoutine(&x, &value);
  *result = static_cast<float>(value);
  return status;
}

// The float scalar routine under the names of its three kernels
// (qor_zam_kernel_<Family>_LA_callout, _HA_ and _EP_), reached only for
// |x| >= 1 that is not a NaN: the double routine on the widened argument.
#define QOR_ASIN_ACOS_FLOAT_CALLOUTS(Family, DoubleRoutine)                                                 \
  extern "C" int32_t qor_zam_kernel_##Family##_LA_callout(const float* x, float* result) {                \
    return qor_vm::asin_acos::widened_callout<DoubleRoutine>(x, result);                                   \
  }                                                                                                        \
  extern "C" int32_t qor_zam_kernel_##Family##_HA_callout(const float* x, float* result) {                \
    return qor_zam_kernel_##Family##_LA_callout(x, result);                                                \
  }                                                                                                        \
  extern "C" int32_t qor_zam_kernel_##Family##_EP_callout(const float* x, float* result) {                \
    return qor_zam_kernel_##Family##_LA_callout(x, result);                                                \
  }

// The low-accuracy and enhanced-performance entries of Family (sAsin,
// sAcos) from the file's la_formula<Quiet> and ep_formula<Quiet>: the walk of
// float_kernel on groups of eight, |x| >= 1 to the scalar routine.
#define QOR_ASIN_ACOS_FLOAT_LA_EP_ENTRIES(Family)                                                          \
  namespace {                                                                                              \
  template <int32_t Group, typename Formula, typename Plain>                                               \
  void run(int32_t n, const float* a, float* r, Formula formula, Plain plain) {                           \
    qor_vm::asin_acos::float_kernel<Group>(n, a, r, formula, plain, qor_zam_kernel_##Family##_LA_callout,  \
                                           qor_vm::names::Family);                                         \
  }                                                                                                        \
  }                                                                                                        \
  extern "C" void qor_zam_kernel_##Family##_LA(int32_t n, const float* a, float* r) {                     \
    run<8>(n, a, r, QOR_LANES_FN(la_formula<true>), QOR_LANES_FN(la_formula<false>));                      \
  }                                                                                                        \
  extern "C" void qor_zam_kernel_##Family##_EP(int32_t n, const float* a, float* r) {                     \
    run<8>(n, a, r, QOR_LANES_FN(ep_formula<true>), QOR_LANES_FN(ep_formula<false>));                      \
  }

// ---- Exact operations of the scalar routines -------------------------------------------------
// a / b computed at run time, so that 0/0 and inf/inf raise invalid.
inline double divide(double a, double b) {
  __asm__ volatile("divsd %1, %0" : "+x"(a) : "x"(b));
  return a;
}
inline double quiet_nan_division() { return divide(0.0, 0.0); }

// ---- The kernels' walks ----------------------------------------------------------------------
// Whether any of the vectors holds an element with |x| >= 1 or a NaN (the
// domain tests' flagged lanes and the NaNs), on the encodings: the largest
// magnitude's encoding (floats), or the comparisons OR-ed (doubles).
template <int32_t N>
QOR_ALWAYS_INLINE bool any_from_one(const F4 (&x)[N]) {
  __m128i top = reinterpret_cast<__m128i>(lanes::signed_bits(magnitude(x[0])));
  for (int32_t k = 1; k < N; ++k)
    top = _mm_max_epi32(top, reinterpret_cast<__m128i>(lanes::signed_bits(magnitude(x[k]))));
  return lane_mask(reinterpret_cast<I4>(top) > as_signed(bits(1.0f) - 1)) != 0;
}
template <int32_t N>
QOR_ALWAYS_INLINE bool any_from_one(const D2 (&x)[N]) {
  I2 from_one = lanes::signed_bits(magnitude(x[0])) > as_signed(bits(1.0) - 1);
  for (int32_t k = 1; k < N; ++k) from_one |= lanes::signed_bits(magnitude(x[k])) > as_signed(bits(1.0) - 1);
  return lane_mask(from_one) != 0;
}

// A whole unit of Max elements none of whose arguments is flagged: its
// arguments are loaded and tested first (r may be a), then the formula runs
// on Group elements at a time, each group stored before the next one. Gives
// false, having stored nothing, when an argument is flagged. The results are
// those of the whole unit: the formula works lane by lane, and a unit without
// flagged lanes has no report. A unit without a NaN and with every |x| < 1
// takes the plain form of the formula (its ordered comparisons select the
// same lanes and raise nothing there), any other the quiet form.
template <typename V, int32_t Group, int32_t Max, typename T, typename Formula, typename Plain, typename Flags>
QOR_ALWAYS_INLINE bool unflagged_in_groups(loops::Unit<Max> unit, const T* a, T* r, Formula& formula, Plain& plain,
                                           Flags& flags) {
  constexpr int32_t kLanes = Memory<V>::lanes;
  constexpr int32_t kVectors = Max / kLanes;
  constexpr int32_t kGroupVectors = Group / kLanes;
  static_assert(Max % Group == 0 && Group % kLanes == 0);
  V x[kVectors];
  for (int32_t k = 0; k < kVectors; ++k) x[k] = Memory<V>::load(a + unit.begin + k * kLanes);
  const auto groups = [&](auto& f) {
    // Kept a loop (not unrolled): the compiler then does not interleave the
    // groups' chains, which would spill.
#pragma GCC unroll 1
    for (int32_t g = 0; g < kVectors; g += kGroupVectors) {
      V y[kGroupVectors];
      for (int32_t k = 0; k < kGroupVectors; ++k) y[k] = f(x[g + k]);
      for (int32_t k = 0; k < kGroupVectors; ++k) Memory<V>::store(r + unit.begin + (g + k) * kLanes, y[k]);
    }
  };
  // The flagged lanes lie among those with |x| >= 1 or a NaN, which one test
  // of the whole unit rules out.
  if (__builtin_expect(any_from_one(x), 0)) {
    uint32_t flagged = 0;
    for (int32_t k = 0; k < kVectors; ++k) flagged |= loops::mask_of(flags(x[k])) << (k * kLanes);
    if (flagged != 0) return false;
    groups(formula);
  } else {
    groups(plain);
  }
  return true;
}

// The enhanced-performance and high-accuracy kernels: a head up to the first
// 16-byte boundary of a, double steps of 2 Step while they fit, one Step if it
// fits, then whole vectors and a last partial one (absent lanes 0.75). Every
// lane gets the formula; flagged live lanes (flags(v), for every kernel here
// domain_lanes: |x| >= 1, NaN lanes keeping the formula's NaN) go, lowest
// first, to the scalar routine callout(&argument, &result) -> status, a
// non-zero status through the reporter, before the unit is stored. A double step is one unit: a report
// from its second half runs while its first half is still unstored. With a
// Group below 2 Step, a double step without flagged arguments computes Group
// elements at a time (in the plain form of the formula where that unit has
// no NaN and no |x| >= 1).
template <typename V, int32_t Step, int32_t Group, typename T, typename Formula, typename Plain, typename Flags,
          typename Callout>
inline void flagged_kernel(int32_t n, const T* a, T* r, Formula&& formula, Plain&& plain, Flags&& flags,
                           Callout&& callout, const char* name) {
  constexpr int32_t kLanes = Memory<V>::lanes;
  const auto policy = settle::through_reporter(callout, a, r, name);
  loops::walk<loops::HeadToBoundary<kLanes>, loops::Blocks<2 * Step>, loops::Blocks<Step>, loops::Blocks<kLanes>,
              loops::Rest<kLanes>>(n, a, [&](auto unit) {
    if constexpr (decltype(unit)::max == 2 * Step && Group < 2 * Step) {
      if (unit.whole() && unflagged_in_groups<V, Group>(unit, a, r, formula, plain, flags)) return;
    }
    loops::lanewise<V>(unit, a, r, formula, flags, policy, loops::Fill::kPad, T(0.75));
  });
}

// Whether every element of a[0 .. N-1] has |x| < 1 (none a NaN), on the high
// words in the general registers: (hw & 0x7FFFFFFF) + 0x40100000 has its top
// bit set exactly from 0x3FF00000 (|x| = 1) on.
template <int32_t N>
QOR_ALWAYS_INLINE bool all_below_one(const double* a) {
  uint32_t top = 0;
  for (int32_t k = 0; k < N; ++k) {
    uint32_t hw;
    __builtin_memcpy(&hw, reinterpret_cast<const char*>(a + k) + 4, sizeof hw);
    top |= (hw & 0x7FFFFFFFu) + 0x40100000u;
  }
  return (top & 0x80000000u) == 0;
}

// The walk of domain_kernel<D2, 4, 4> for long calls: the same units, but a
// double step whose arguments are all below 1 in magnitude, tested on the
// high words before any arithmetic, goes through steps(a + i, r + i), the
// plain formula on its eight elements (loaded before any is stored). Each
// element's operations are those of the unit's plain form, and such a unit
// has no report, so results and flags are those of domain_kernel; any other
// unit goes through domain_kernel's body.
template <typename Formula, typename Plain, typename Steps, typename Callout>
inline void domain_kernel_long(int32_t n, const double* a, double* r, Formula&& formula, Plain&& plain,
                               Steps&& steps, Callout&& callout, const char* name) {
  auto flags = QOR_LANES_FN(domain_lanes);
  const auto policy = settle::through_reporter(callout, a, r, name);
  loops::walk<loops::HeadToBoundary<2>, loops::Blocks<8>, loops::Blocks<4>, loops::Blocks<2>, loops::Rest<2>>(
      n, a, [&](auto unit) {
        if constexpr (decltype(unit)::max == 8) {
          if (__builtin_expect(all_below_one<8>(a + unit.begin), 1)) {
            steps(a + unit.begin, r + unit.begin);
            return;
          }
          if (unflagged_in_groups<D2, 4>(unit, a, r, formula, plain, flags)) return;
        }
        loops::lanewise<D2>(unit, a, r, formula, flags, policy, loops::Fill::kPad, 0.75);
      });
}

// The double kernels' walk: flagged_kernel with the domain test.
template <typename V, int32_t Step, int32_t Group = 2 * Step, typename T, typename Formula, typename Plain,
          typename Callout>
inline void domain_kernel(int32_t n, const T* a, T* r, Formula&& formula, Plain&& plain, Callout&& callout,
                          const char* name) {
  flagged_kernel<V, Step, Group>(n, a, r, formula, plain, QOR_LANES_FN(domain_lanes), callout, name);
}

// The float kernels' call: the mode word and MXCSR, then flagged_kernel with
// the domain test in steps of eight, Group elements at a time in a double
// step without flagged arguments. (The test object lives outside the call's
// lambda: inside it the compiler places the spills of the groups otherwise.)
template <int32_t Group = 16, typename Formula, typename Plain>
inline void float_kernel(int32_t n, const float* a, float* r, Formula&& formula, Plain&& plain,
                         int32_t (*callout)(const float*, float*), const char* name) {
  auto flags = QOR_LANES_FN(domain_lanes);
  kernel_call<Settings::kMode>(n, [&] { flagged_kernel<F4, 8, Group>(n, a, r, formula, plain, flags, callout, name); });
}

// The low-accuracy double kernels: groups of four, then single elements
// (an element in every lane), through the formula; a unit with an element of
// |x| >= 1 or a NaN (special(v) all ones there) settles it in line: at_one(x)
// at |x| = 1, the element itself for a NaN, the default NaN beyond. The
// results are stored, then the domain errors reported in index order (decided
// on the arguments as loaded), each followed by the invalid-operation flag of
// a signalling NaN times 1.
template <typename Formula, typename Special, typename AtOne>
inline void la_kernel(int32_t n, const double* a, double* r, Formula&& formula, Special&& special, AtOne&& at_one,
                      const char* name) {
  loops::walk<loops::Blocks<4>, loops::Elements>(n, [&]<int32_t Max>(loops::Unit<Max> unit) {
    using L = loops::Lanes<D2, Max, double>;
    const int32_t i = unit.begin;
    const L x = L::load(unit, a, loops::Fill::kBroadcast, 0.0);
    const L y = x.map(formula);
    const uint32_t flagged = x.mask(unit, special);
    if (__builtin_expect(flagged == 0, 1)) {
      y.store(unit, r);
      return;
    }
    double in[L::capacity], out[L::capacity];
    x.spill(in);
    y.spill(out);
    uint32_t domain = 0;
    for_each_lane(flagged, [&](int32_t k) {
      const double v = in[k];
      const double m = from_bits(bits(v) & ~kSignBit64);
      if (m == 1.0) {
        out[k] = at_one(v);
      } else if (__builtin_isgreater(m, 1.0)) {
        out[k] = from_bits(0xFFF8000000000000ull);
        domain |= 1u << k;
      } else {
        out[k] = v;
      }
    });
    for (int32_t k = 0; k < unit.count; ++k) r[i + k] = out[k];
    for_each_lane(domain, [&](int32_t k) {
      qor_zam_kernel_dReportError(ZAM_STATUS_ERRDOM, i + k, a, a, r, r, name);
      double product = from_bits(0x7FF7FFFFFFFFFFFFull);
      __asm__ volatile("mulsd %1, %0" : "+x"(product) : "x"(1.0));
    });
  });
}

}  // namespace qor_vm::asin_acos
