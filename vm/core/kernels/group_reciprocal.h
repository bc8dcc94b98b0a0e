// Reciprocals of eight doubles with one division per parity group: the
// elements 0, 2, 4, 6 and 1, 3, 5, 7 of a block each form a group whose
// mantissas (the value's sign and mantissa with the exponent of 1.0, so
// every one lies in [1, 2) in magnitude) share the reciprocal of their
// product. Each element's approximation of 1/m therefore rounds in a way that
// depends on the other three mantissas of its group. The caller applies the
// power of two of the exponent.
#pragma once

#include <emmintrin.h>

#include "vm/core/kernels/kernel_support.h"

namespace qor_vm::kernels {

inline constexpr uint64_t kSignAndMantissa = 0x800FFFFFFFFFFFFFull;
inline constexpr uint64_t kExponentOfOne = 0x3FF0000000000000ull;

// The mantissa m of x: x's sign and mantissa with the exponent of 1.0.
inline __m128d mantissas(__m128d x) {
  const __m128i bits = _mm_castpd_si128(x);
  return _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi64x(kSignAndMantissa)),
                                       _mm_set1_epi64x(kExponentOfOne)));
}
inline double mantissa(double x) {
  return double_from_bits((bits_of(x) & kSignAndMantissa) | kExponentOfOne);
}

// q[j] holds the approximations of 1/m for the elements 2j (lane 0, the even
// group) and 2j + 1 (lane 1, the odd group), from u[j] holding their
// mantissas. With u0 .. u3 the mantissas of one group in element order:
//   A = u0 u1, B = u2 u3, E = u2 A, P = A B, D = A u3, R = 1 / P,
//   q0 = (u1 B) R, q1 = (u0 B) R, q2 = D R, q3 = R E.
inline void group_reciprocals(const __m128d u[4], __m128d q[4]) {
  const __m128d product01 = mul(u[0], u[1]);
  const __m128d product23 = mul(u[2], u[3]);
  const __m128d product012 = mul(u[2], product01);
  const __m128d product0123 = mul(product01, product23);
  const __m128d product013 = mul(product01, u[3]);
  const __m128d reciprocal = div(_mm_set1_pd(1.0), product0123);
  q[0] = mul(mul(u[1], product23), reciprocal);
  q[1] = mul(mul(u[0], product23), reciprocal);
  q[2] = mul(product013, reciprocal);
  q[3] = mul(reciprocal, product012);
}

// The one-element form: the group is the element alone,
//   A = m m, P = A A, T = A m, R = 1 / P, q = R T.
inline double single_reciprocal(double m) {
  const double square = mul(m, m);
  const double fourth = mul(square, square);
  const double cube = mul(square, m);
  const double reciprocal = div(1.0, fourth);
  return mul(reciprocal, cube);
}

}  // namespace qor_vm::kernels
