// The special cases of the scalar power routines x^y, double and float, in
// their fixed order (the first that applies decides):
//    1  x = +1 or y = +-0: +1, formed from x + y so that a signalling NaN
//       raises the invalid flag;
//    2  x or y NaN: x + y;
//    3  x = +-0: S/(x*x) for finite y < 0 (status 1, the divide-by-zero
//       flag), +inf for y = -inf (status 1, no flag of its own), S*(x*x)
//       for y > 0;
//    4  x = -1 and y an integer or infinite: -1 for odd y, else +1;
//    5  y infinite with 0 < |x| < 1: +0 for +inf, +inf for -inf;
//    6  x infinite, or y infinite with |x| > 1: S*0 for y < 0, x*x*y*S for y > 0;
//    7  x < 0 finite and y finite and not an integer: 0/0 (status 1).
// S is -1 when x is negative and y an odd integer, else +1; the main path
// takes the other pairs (x finite, non-zero, and positive or y an integer).
// Overflow and underflow have no status.
#pragma once

#include <cstdint>

#include "qor_vm.h"
#include "vm/kernels/pow/float_lanes.h"

namespace qor_vm::powk {

template <typename T>
struct PowFormat;
template <>
struct PowFormat<double> {
  using U = uint64_t;
  static constexpr U sign = 0x8000000000000000ull, infinity = 0x7FF0000000000000ull;
  static constexpr U one = 0x3FF0000000000000ull, minus_one = 0xBFF0000000000000ull;
  static constexpr int fraction_bits = 52, bias = 1023;
};
template <>
struct PowFormat<float> {
  using U = uint32_t;
  static constexpr U sign = 0x80000000u, infinity = 0x7F800000u;
  static constexpr U one = 0x3F800000u, minus_one = 0xBF800000u;
  static constexpr int fraction_bits = 23, bias = 127;
};

enum class ExponentClass { NonInteger, Odd, Even };

// Zero, and every value of 2^(fraction bits + 1) or more, is even;
// infinities and NaN are not integers.
template <typename T>
ExponentClass exponent_class(T y) {
  using F = PowFormat<T>;
  using U = typename F::U;
  const U ay = bits(y) & ~F::sign;
  if (ay == 0) return ExponentClass::Even;
  const int e = static_cast<int>(ay >> F::fraction_bits);
  if (e < F::bias || ay >= F::infinity) return ExponentClass::NonInteger;
  if (e > F::bias + F::fraction_bits) return ExponentClass::Even;
  const int below = F::fraction_bits - (e - F::bias);  // fraction bits of weight below 2^0
  const U significand = (ay & ((U{1} << F::fraction_bits) - 1)) | (U{1} << F::fraction_bits);
  if (below > 0 && (significand & ((U{1} << below) - 1)) != 0) return ExponentClass::NonInteger;
  return ((significand >> below) & 1) ? ExponentClass::Odd : ExponentClass::Even;
}

template <typename T>
struct PowSpecial {
  bool decided;    // a special case gave value and status
  int32_t status;
  T value;
  T sign;          // S, for the main path
};

// Zeros are as the processor compares them: a subnormal x that the register
// reads as zero takes case 3.
template <typename T>
PowSpecial<T> pow_special_cases(T x, T y) {
  using F = PowFormat<T>;
  const auto xb = bits(x), yb = bits(y);
  const auto abs_x = xb & ~F::sign, abs_y = yb & ~F::sign;
  const ExponentClass yclass = exponent_class(y);
  const bool x_negative = (xb & F::sign) != 0;
  const bool y_negative = (yb & F::sign) != 0;
  const T S = x_negative && yclass == ExponentClass::Odd ? T(-1) : T(1);
  const bool x_inf = abs_x == F::infinity, y_inf = abs_y == F::infinity;
  if (xb == F::one || abs_y == 0) {
    const T sum = pinned::add(x, y);
    const T one = from_bits((bits(sum) & F::sign) | F::one);
    return {true, 0, one * one, S};
  }
  if (abs_x > F::infinity || abs_y > F::infinity) return {true, 0, pinned::add(x, y), S};
  if (x == T(0)) {
    // y = -inf is no pole: +inf is the limit, given without a division.
    if (y_inf && y_negative) return {true, ZAM_STATUS_ERRDOM, from_bits(F::infinity), S};
    const T z = x * x;
    if (y_negative) return {true, ZAM_STATUS_ERRDOM, pinned::div(S, z), S};
    return {true, 0, S * z, S};
  }
  if (xb == F::minus_one && (yclass != ExponentClass::NonInteger || y_inf))
    return {true, 0, yclass == ExponentClass::Odd ? T(-1) : T(1), S};
  if (x_inf || y_inf) {
    if (abs_x < F::one) return {true, 0, y_negative ? y * y : T(0), S};
    return {true, 0, y_negative ? T(0) * S : ((x * x) * y) * S, S};
  }
  if (x_negative && yclass == ExponentClass::NonInteger)
    return {true, ZAM_STATUS_ERRDOM, pinned::div(T(0), T(0)), S};
  return {false, 0, T(0), S};
}

}  // namespace qor_vm::powk
