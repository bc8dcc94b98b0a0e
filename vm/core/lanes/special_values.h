// Special results with their flags: a NaN with invalid, an infinity with
// divide-by-zero or with overflow, a zero with underflow. Each function does
// the one IEEE operation that gives the value and raises exactly the flags
// arithmetic raises for it, at run time and at its place in the program: the
// operands are unknown to the compiler, which can neither fold the operation
// into a constant nor move it out of the branch that needs it.
//
// T is float, double or long double; the operation is done in T, so that a
// float or double raises its flags in MXCSR and a long double in the x87
// status word (both as the arithmetic the scalar routines do around them).
//
//   invalid_nan<T>()                 0 / 0: the default NaN; invalid
//   divided_by_zero_inf<T>(negative) +-1 / 0: +-inf; divide-by-zero
//   overflowed_inf<T>(negative)      big * +-big: +-inf; overflow, inexact
//   underflowed_zero<T>(negative)    small * +-small: +-0; underflow, inexact
//
// (With flush-to-zero the underflowed zero raises the same two flags.)
#pragma once

namespace qor_vm::kernels {

namespace special_value_detail {

// v, unknown to the compiler from here on.
template <typename T>
[[gnu::always_inline]] inline T unknown(T v) {
  if constexpr (sizeof(T) <= sizeof(double)) {
    __asm__ volatile("" : "+x"(v));
  } else {
    __asm__ volatile("" : "+m"(v));
  }
  return v;
}

// A power of two whose square overflows T, and its reciprocal, whose square
// is below T's least subnormal.
template <typename T>
constexpr T kBig = 0;
template <>
inline constexpr float kBig<float> = 0x1p100f;
template <>
inline constexpr double kBig<double> = 0x1p1000;
template <>
inline constexpr long double kBig<long double> = 0x1p16000L;

template <typename T>
constexpr T kSmall = 0;
template <>
inline constexpr float kSmall<float> = 0x1p-100f;
template <>
inline constexpr double kSmall<double> = 0x1p-1000;
template <>
inline constexpr long double kSmall<long double> = 0x1p-16000L;

}  // namespace special_value_detail

template <typename T>
inline T invalid_nan() {
  using special_value_detail::unknown;
  return unknown(T(0)) / unknown(T(0));
}

template <typename T>
inline T divided_by_zero_inf(bool negative) {
  using special_value_detail::unknown;
  return unknown(negative ? T(-1) : T(1)) / unknown(T(0));
}

template <typename T>
inline T overflowed_inf(bool negative) {
  using special_value_detail::kBig;
  using special_value_detail::unknown;
  return unknown(kBig<T>) * unknown(negative ? -kBig<T> : kBig<T>);
}

template <typename T>
inline T underflowed_zero(bool negative) {
  using special_value_detail::kSmall;
  using special_value_detail::unknown;
  return unknown(kSmall<T>) * unknown(negative ? -kSmall<T> : kSmall<T>);
}

}  // namespace qor_vm::kernels
