// Square roots of the product of two sums (variances, diagonal sums of
// squares) for correlations: the product formed in the sums' precision can
// leave the normal range (sums near 1e155 or 1e-155 in double, 1e19 or 1e-19
// in float) while its root, and the correlation, are in range. Such products
// are formed where they cannot leave it, so that the root is the one an
// unbounded exponent range gives instead of 0, infinity or a root with lost
// digits; every other product takes the plain root.
#pragma once

#include <cmath>
#include <limits>

#include "qor_rng.h"

namespace qor_ss {

// Whether the root of `product` = a b, formed in Real, is the one to take:
// a factor is not positive and finite, or the product is a normal number.
template <typename Real>
bool plain_product(Real a, Real b, Real product) {
  using Limits = std::numeric_limits<Real>;
  const bool positive = a > Real(0) && b > Real(0) && a <= Limits::max() && b <= Limits::max();
  return !positive || (product >= Limits::min() && product <= Limits::max());
}

// sqrt(a b) / 2^k for two positive finite factors whose product in Real is
// not a normal number: for floats the root of the product of the factors
// widened to double (k = 0); for doubles the root of the product of the
// factors scaled by even powers of two, k the power that scales it back.
template <typename Real>
double scaled_root_of_product(Real a, Real b, int* k) {
  if constexpr (sizeof(Real) < sizeof(double)) {
    *k = 0;
    return __joxdSqrt(static_cast<double>(a) * static_cast<double>(b));
  } else {
    const int ka = std::ilogb(a) / 2, kb = std::ilogb(b) / 2;
    *k = ka + kb;
    return __joxdSqrt(std::ldexp(a, -2 * ka) * std::ldexp(b, -2 * kb));
  }
}

// sqrt(a b) in double: the root of the Real product where plain_product
// holds, otherwise the scaled root scaled back.
template <typename Real>
double root_of_product(Real a, Real b) {
  const Real product = a * b;
  if (plain_product(a, b, product)) return __joxdSqrt(static_cast<double>(product));
  int k = 0;
  const double root = scaled_root_of_product(a, b, &k);
  return std::ldexp(root, k);
}

}  // namespace qor_ss
