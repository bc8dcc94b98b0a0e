// The logarithms the float inverse hyperbolic cosine and sine kernels
// share: the low-accuracy polynomial on the mantissa, the high-accuracy
// float formula for arguments from 4 on (an atanh series with ln2 in two
// parts), and its double path through the cubic logarithm table.
#pragma once

#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/lanes/helpers.h"
#include "vm/kernels/hyp/float_poly.h"
#include "vm/kernels/hyp/ln_cubics.h"

namespace qor_vm::float_log {

using namespace qor_vm::lanes;

struct Constants {
  float ln2;  // the float nearest ln 2
  // Low accuracy: ln(1 + t) = t (p1 + p2 t + ... + p8 t^7) on [0, 1).
  float la_p[8];
  // High accuracy: ln v = 2 atanh(s), s = f/(2 + f), written as
  // f + s (g1 z + g2 z^2 + g3 z^3 - f), z = s^2; ln2 in two parts.
  float g1, g2, g3, ln2_hi, ln2_lo;
  uint32_t direct_limit;  // 9999999980506447872: above it ln(x) + ln2
  double double_ln2;
};
inline constexpr Constants k{
    .ln2 = 0.6931471824645996f,
    .la_p = {0.9999998211860657f, -0.49997279047966003f, 0.3327321708202362f, -0.2448052167892456f,
             0.17698682844638824f, -0.10694263875484467f, 0.04351164773106575f, -0.008362618274986744f},
    .g1 = 0.6666677594184875f,
    .g2 = 0.39977574348449707f,
    .g3 = 0.29870936274528503f,
    .ln2_hi = 0.69140625f,
    .ln2_lo = 0.0017409306019544601f,
    .direct_limit = 0x5F0AC723u,
    .double_ln2 = 0.6931471805599453,
};

// The high-accuracy series as a Fit row for the kernels' declarations:
// 2s + g1 s^3 + g2 s^5 + g3 s^7 against ln v = 2 atanh(s) in relative error,
// where v in [sqrt2/2, sqrt2) (the mantissa halved from sqrt2 up) keeps
// s = f/(2 + f) within 3 - 2 sqrt2 = 0.171572875... in magnitude.
inline constexpr qor_vm::accuracy::Fit kHaFit{"ha: 2 atanh(s) on s", {-0.1715729, 0.1715729}, 8.3e-10,
                                              qor_vm::accuracy::Fit::kRelative, nullptr};
// The low-accuracy polynomial's row: ln(1 + t) on the t = m - 1 of a
// mantissa m in [1, 2).
inline constexpr qor_vm::accuracy::Fit kLaFit{"la: ln(1 + t) on t", {0.0, 1.0}, 2.5e-7,
                                              qor_vm::accuracy::Fit::kRelative, nullptr};

// The unbiased exponent of y (plus `extra`) as a float, and the mantissa
// 1.fraction in [1, 2).
QOR_ALWAYS_INLINE F4 exponent_of(F4 y, int32_t extra) {
  const F4 e = to_float((as_signed(bits(y) & 0x7F800000u) - 0x3F800000) >> 23);
  // A converted integer is never -0, so adding +0 would change no bit and
  // raise no flag: left out.
  return extra == 0 ? e : e + static_cast<float>(extra);
}
QOR_ALWAYS_INLINE F4 mantissa_of(F4 y) { return from_bits((bits(y) & 0x007FFFFFu) | 0x3F800000u); }

// Low accuracy: ln(y) for y >= 1 (with `extra` added to the exponent).
QOR_ALWAYS_INLINE F4 la_log(F4 y, int32_t extra) {
  const F4 t = mantissa_of(y) - 1.0f;
  return t * hyp::horner(k.la_p, t) + exponent_of(y, extra) * k.ln2;
}

// High accuracy, |x| >= 4: ln(|x| + sqrt(x^2 + one)) for one = -1 (acosh)
// or +1 (asinh); above 9999999980506447872 ln(|x|) + ln2.
QOR_ALWAYS_INLINE F4 ha_formula(F4 ax, float one) {
  // The square root on the magnitude at most the direct limit (an integer
  // minimum of the encodings, both positive): above it x^2 would overflow
  // for a y that is not taken.
  const F4 root_x = _mm_castsi128_ps(
      _mm_min_epi32(_mm_castps_si128(ax), _mm_set1_epi32(static_cast<int32_t>(k.direct_limit))));
  const F4 y = ax + square_root(root_x * root_x + one);
  const I4 direct = as_signed(bits(ax)) > static_cast<int32_t>(k.direct_limit);
  const F4 v = pick(direct, ax, y);
  const I4 e0 = (as_signed(bits(v)) - 0x3F800000) >> 23;
  const U4 f = bits(v) & 0x007FFFFFu;
  const U4 c = (f + 0x004AFB10u) >> 23;
  const F4 e = to_float(e0 + as_signed(c));
  const F4 m = from_bits(f | ((127u - c) << 23));
  const F4 fm = m - 1.0f;
  const F4 two_f = 2.0f + fm;
  const F4 r0 = reciprocal_estimate(two_f);
  const F4 s = (r0 * fm) * (2.0f - two_f * r0);
  const F4 z = s * s;
  const F4 z2 = z * z;
  const F4 rest = ((z * (k.g1 + k.g3 * z2)) + k.g2 * z2) - fm;
  return (((s * rest + e * k.ln2_lo) + fm) + e * k.ln2_hi) + pick(direct, broadcast(k.ln2), broadcast(0.0f));
}

// High accuracy, 1 <= y <= 7.9: the double path, y = 2^e m with the cubic
// of ln on m's 1/256 of [1, 2).
inline double cubic_log(double y) {
  const uint64_t yb = bits(y);
  const int32_t e = static_cast<int32_t>((yb >> 52) & 0x7FF) - 1023;
  const double* c = hyp_tables::ln_cubic_rows + 4 * ((yb >> 44) & 0xFF);
  const double m = from_bits((yb & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  return e * k.double_ln2 + (((c[3] * m + c[2]) * m + c[1]) * m + c[0]);
}


// A group of eight float elements of the high-accuracy inverse hyperbolic
// kernels that their scalar routine would take element by element. When
// every element's key bits (its encoding for acosh, its magnitude's for
// asinh) lie in [low, 0x7F800000) (no NaN, no infinity, nothing the routine
// reports or returns as it is), the routine's results are formed here
// without its calls: it gives an element above 4 the vector formula in every
// lane, which is that lane's value of the vector formula over the group, and
// an element up to 4 near(x). So the formula is taken over the group and the
// elements whose key is at most 4's replaced by near before the group is
// stored (every argument read first, for calls in place). Any other group
// goes through routine(i, a, r) element by element.
template <uint32_t KeyMask, int32_t Low, typename Vector, typename Near>
inline void group_by_elements(int32_t begin, const float* a, float* r, Vector vector, Near near,
                              void (*routine)(int32_t, const float*, float*)) {
  const float* p = a + begin;
  const F4 x0 = _mm_loadu_ps(p), x1 = _mm_loadu_ps(p + 4);
  const auto in_range = [](F4 v) {
    const I4 w = as_signed(bits(v) & KeyMask);
    return lane_mask((w >= Low) & (w < 0x7F800000));
  };
  if ((in_range(x0) & in_range(x1)) != 15u) {
    for (int32_t e = 0; e < 8; ++e) routine(begin + e, a, r);
    return;
  }
  alignas(16) float y[8];
  _mm_store_ps(y, vector(x0));
  _mm_store_ps(y + 4, vector(x1));
  for (int32_t e = 0; e < 8; ++e) {
    if ((bits(p[e]) & KeyMask) <= 0x40800000u) y[e] = near(p[e]);
  }
  _mm_storeu_ps(r + begin, _mm_load_ps(y));
  _mm_storeu_ps(r + begin + 4, _mm_load_ps(y + 4));
}

}  // namespace qor_vm::float_log
