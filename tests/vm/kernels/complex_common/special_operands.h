// Multiplication and division of every pair of special operands (signed
// zeros, finite values, infinities, NaN in either part) against the
// compiler's C99 complex operators: the kind of each result (an infinity, a
// NaN, a zero or a finite value) is the operator's, but for the two places
// where the kernels' own rules differ.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "tests/vm/kernels/complex_common/binary_cases.h"
#include "tests/vm/kernels/complex_common/complex_support.h"

namespace ctest::special_operands {

// The kind of a complex value as Annex G sees it: an infinity when either
// part is infinite, a NaN when a part is NaN and none infinite, a zero, or
// a finite nonzero value.
enum Kind { kInfinity, kNaN, kZero, kFinite };
template <typename T>
Kind kind(T re, T im) {
  if (std::isinf(re) || std::isinf(im)) return kInfinity;
  if (std::isnan(re) || std::isnan(im)) return kNaN;
  if (re == 0 && im == 0) return kZero;
  return kFinite;
}
template <typename T>
bool has_nan(T re, T im) {
  return std::isnan(re) || std::isnan(im);
}
template <typename T>
bool has_inf(T re, T im) {
  return std::isinf(re) || std::isinf(im);
}
template <typename T>
Kind product_kind(T xr, T xi, T yr, T yi, Kind c_kind) {
  const bool nan_x = has_nan(xr, xi) && !has_inf(xr, xi), nan_y = has_nan(yr, yi) && !has_inf(yr, yi);
  if ((has_inf(xr, xi) && nan_y) || (has_inf(yr, yi) && nan_x)) return kNaN;
  return c_kind;
}
template <typename T>
Kind quotient_kind(T xr, T xi, T yr, T yi, Kind c_kind) {
  if (has_nan(xr, xi) && !has_inf(xr, xi) && yr == 0 && yi == 0) return kNaN;
  return c_kind;
}

inline const double kSpecials[] = {0.0, -0.0, 1.0, -2.5, INFINITY, -INFINITY, NAN};

// The compiler's C99 complex types (GCC's _Complex extension in C++), whose
// operators follow Annex G.
inline __complex__ float make(float re, float im) {
  __complex__ float z;
  __real__ z = re;
  __imag__ z = im;
  return z;
}
inline __complex__ double make(double re, double im) {
  __complex__ double z;
  __real__ z = re;
  __imag__ z = im;
  return z;
}

// Every pair of special operands through the two reporting slots of the
// multiplication (mul) and division (div) of T, each operand part rounded
// to T's precision. The kernels differ from the C operators in two places,
// both by their own rules:
// - Mul: an infinite operand times one with a NaN part (and no infinite
//   part) is NaN, where the C operator turns the NaN into a zero and gives
//   an infinity;
// - Div: a dividend with a NaN part (and no infinite part) over a zero
//   divisor is NaN, where the C operator gives an infinity.
template <typename T>
void check(const Binary<T>* mul, const Binary<T>* div, const char* mul_what, const char* div_what) {
  using Part = decltype(T::re);
  using Builtin = decltype(make(Part{}, Part{}));
  int compared = 0;
  for (double xr : kSpecials)
    for (double xi : kSpecials)
      for (double yr : kSpecials)
        for (double yi : kSpecials) {
          const bool finite_operands = std::isfinite(xr) && std::isfinite(xi) && std::isfinite(yr) &&
                                       std::isfinite(yi);
          const Builtin x = make(static_cast<Part>(xr), static_cast<Part>(xi));
          const Builtin y = make(static_cast<Part>(yr), static_cast<Part>(yi));
          const Builtin p = x * y, q = x / y;
          const T cx{__real__(x), __imag__(x)}, cy{__real__(y), __imag__(y)};
          for (int s = 0; s < 2; ++s) {
            const T rp = run(mul[s], cx, cy);
            EXPECT_EQ(kind(rp.re, rp.im), product_kind(cx.re, cx.im, cy.re, cy.im, kind(__real__(p), __imag__(p))))
                << mul_what << " " << show(cx) << " " << show(cy) << " " << show(rp);
            const T rq = run(div[s], cx, cy);
            EXPECT_EQ(kind(rq.re, rq.im), quotient_kind(cx.re, cx.im, cy.re, cy.im, kind(__real__(q), __imag__(q))))
                << div_what << " " << show(cx) << " " << show(cy) << " " << show(rq);
          }
          compared += !finite_operands;
        }
  EXPECT_GT(compared, 1000);
}

}  // namespace ctest::special_operands
