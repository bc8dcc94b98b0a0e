// Bit access and the processor estimates shared by the power and root
// kernels. Everything here is exact integer work or a single instruction; the
// kernels' arithmetic stays in their own files.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

namespace qor_vm::powk {

inline uint64_t bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  return u;
}
inline double from_bits(uint64_t u) {
  double x;
  std::memcpy(&x, &u, 8);
  return x;
}
inline uint32_t float_bits(float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  return u;
}
inline float float_from_bits(uint32_t u) {
  float x;
  std::memcpy(&x, &u, 4);
  return x;
}

// High 32 bits of the encoding, and the biased exponent field.
inline uint32_t high_word(double x) { return static_cast<uint32_t>(bits(x) >> 32); }
inline uint32_t exponent_field(double x) { return static_cast<uint32_t>(bits(x) >> 52) & 0x7FFu; }
inline double from_words(uint32_t high, uint32_t low) {
  return from_bits((static_cast<uint64_t>(high) << 32) | low);
}
// x with its low `count` bits cleared (a head with few significant bits).
inline double clear_low_bits(double x, int count) {
  return from_bits(bits(x) & (~uint64_t{0} << count));
}
// x with its exponent field replaced (sign and fraction kept).
inline double with_exponent_field(double x, uint32_t field) {
  return from_bits((bits(x) & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(field) << 52));
}
// 2^e for a biased exponent field 1..2046.
inline double power_of_two_field(uint32_t field) {
  return from_bits(static_cast<uint64_t>(field) << 52);
}

inline constexpr uint64_t kDefaultNan = 0xFFF8000000000000ull;
inline double default_nan() { return from_bits(kDefaultNan); }

// The processor's single-precision estimates (relative error at most
// 1.5 * 2^-12).
inline float reciprocal_sqrt_estimate(float m) {
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(m)));
}
inline float reciprocal_estimate(float m) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(m))); }

// Seed of 1/sqrt(x) for a positive normal x: the single estimate of the 23
// leading fraction bits (with the lowest exponent bit, so that the value is
// in [1, 4)), moved into double precision by integer work on the exponent.
// The seed has 21 significant bits, so its square is exact.
inline double reciprocal_sqrt_seed(double x) {
  const uint64_t xb = bits(x);
  const uint32_t h = static_cast<uint32_t>(xb >> 32);
  const uint32_t m_bits = ((static_cast<uint32_t>(xb >> 29) & 0x00FFFFFFu) ^ 0x00800000u) + 0x3F800000u;
  const float s = reciprocal_sqrt_estimate(float_from_bits(m_bits));
  const uint32_t y_high = (float_bits(s) >> 3) + 0x57F00000u - (((h - 0x00100000u) & 0xFFE00000u) >> 1);
  return from_words(y_high, 0);
}

// a + b with a's NaN kept when both are NaN (the compiler may not commute it).
inline double add_in_order(double a, double b) {
  __asm__("addsd %1, %0" : "+x"(a) : "x"(b));
  return a;
}
inline double mul_in_order(double a, double b) {
  __asm__("mulsd %1, %0" : "+x"(a) : "x"(b));
  return a;
}
// a / b, never folded at compile time (raises the flags of the operation).
inline double div_in_order(double a, double b) {
  __asm__("divsd %1, %0" : "+x"(a) : "x"(b));
  return a;
}

// Whether a double is a positive normal finite number (high word in
// [0x00100000, 0x7FEFFFFF]).
inline bool positive_normal(double x) { return high_word(x) - 0x00100000u <= 0x7FDFFFFFu; }

}  // namespace qor_vm::powk
