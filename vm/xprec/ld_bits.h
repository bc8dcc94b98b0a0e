// Bit-level access to 80-bit long doubles and the small constants shared by
// the extended-precision routines.
#pragma once

#include <cstdint>
#include <cstring>

namespace xprec_detail {

// The 10 meaningful bytes: significand (explicit integer bit 63), then sign
// and 15-bit biased exponent.
struct LdParts {
  uint64_t mant;
  uint16_t se;
};

inline LdParts ld_parts(long double v) {
  LdParts p;
  std::memcpy(&p.mant, &v, 8);
  std::memcpy(&p.se, reinterpret_cast<const char*>(&v) + 8, 2);
  return p;
}

inline long double ld_make(uint16_t se, uint64_t mant) {
  long double v = 0.0L;  // zero fills the six padding bytes
  std::memcpy(&v, &mant, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &se, 2);
  return v;
}

inline uint32_t ld_exp(long double v) { return ld_parts(v).se & 0x7FFFu; }
inline bool ld_sign(long double v) { return (ld_parts(v).se & 0x8000u) != 0; }

// Sign, exponent and the top 16 significand bits (below none dropped: the
// integer bit is bit 15 of the low half) as one unsigned key.
inline uint32_t ld_key(long double v) {
  LdParts p = ld_parts(v);
  return (static_cast<uint32_t>(p.se) << 16) | static_cast<uint32_t>(p.mant >> 48);
}

// 2^k as a long double, for k within the normal range.
inline long double ld_pow2(int k) { return ld_make(static_cast<uint16_t>(k + 16383), 0x8000000000000000ull); }

inline bool dbl_sign(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return (b >> 63) != 0;
}
inline uint32_t dbl_exp(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return static_cast<uint32_t>((b >> 52) & 0x7FF);
}
inline double dbl_flip_sign(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  b ^= 1ull << 63;
  std::memcpy(&v, &b, 8);
  return v;
}
inline bool dbl_is_nan(double v) { return v != v; }
inline bool dbl_is_subnormal(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return ((b >> 52) & 0x7FF) == 0 && (b & 0xFFFFFFFFFFFFFull) != 0;
}

// 2^-10000 and 2^10000: their squares underflow and overflow, raising flags.
inline constexpr long double tiny_ld = 0x8000000000000000p-10063L;
inline constexpr long double huge_ld = 0x8000000000000000p+9937L;
inline constexpr long double two75 = 0x1p75L;
inline constexpr long double two_m75 = 0x1p-75L;

// A constant read at run time, so that arithmetic on it is not folded by the
// compiler and raises its flags when the routine runs.
inline long double rt(long double c) {
  volatile long double v = c;
  return v;
}
inline double rt_d(double c) {
  volatile double v = c;
  return v;
}
// Discards a value so that the operation forming it is kept.
inline void keep(long double v) {
  volatile long double sink = v;
  (void)sink;
}
inline void keep_d(double v) {
  volatile double sink = v;
  (void)sink;
}
// The default NaN, +inf * 0, raising invalid.
inline long double default_nan() { return rt(__builtin_infl()) * rt(0.0L); }
// Underflow and inexact through 2^-10000 squared.
inline void signal_underflow_ld() { keep(rt(tiny_ld) * rt(tiny_ld)); }
// The smallest normal double squared in double: underflow and inexact.
inline constexpr double min_normal_d = 2.2250738585072014e-308;
inline void signal_underflow_d() { keep_d(rt_d(min_normal_d) * rt_d(min_normal_d)); }

}  // namespace xprec_detail
