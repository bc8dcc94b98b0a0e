// The square root's correction series: (1 + d)^(-1/2) = 1 + d (c1 + d (c2 +
// ... + d c7)), the binomial coefficients of the exponent -1/2, exact in
// long double.
#pragma once

namespace xprec_detail::sqrt_coefficients {

inline constexpr long double c1 = -0.5L, c2 = 0.375L, c3 = -0.3125L, c4 = 0.2734375L, c5 = -0.24609375L,
                             c6 = 0.2255859375L, c7 = -0.20947265625L;

}  // namespace xprec_detail::sqrt_coefficients
