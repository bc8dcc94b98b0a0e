// Pieces shared by the inverse trigonometric and inverse hyperbolic
// functions: Veltkamp splits, the tiny constant and the band series.
#pragma once

#include "vm/xprec/ld_bits.h"

namespace xprec_detail {

inline constexpr long double k31 = 6442450944.0L;         // 3 2^31
inline constexpr long double k47 = 422212465065984.0L;    // 3 2^47
inline constexpr long double k51 = 6755399441055744.0L;   // 3 2^51
inline constexpr long double k52 = 13510798882111488.0L;  // 3 2^52
inline constexpr long double round_shifter = 13835058055282163712.0L;  // 3 2^62

// Leading part of v: (v + K v) - K v.
inline long double split_hi(long double v, long double k) { return (v + k * v) - k * v; }

// v (0 <= v < 2^62) rounded to an integer, read from the low bits of v + 3 2^62.
inline int round_to_int(long double v) {
  long double t = v + round_shifter;
  return static_cast<int>(ld_parts(t).mant & 0xFFFFFFFFull);
}

inline long double t0() { return rt(tiny_ld); }

// Sum of c[k] s^k for k = 1 .. n-1 (Horner).
template <int N>
inline long double series(const long double (&c)[N], long double s) {
  long double acc = c[N - 1];
  for (int k = N - 2; k >= 1; --k) acc = acc * s + c[k];
  return acc * s;
}

// The pi/2 and pi splits used to avoid cancellation.
inline constexpr long double pio2_hi = 1.570796326734125614166259765625L;
inline constexpr long double pio2_lo = 6.077100506506192601e-11L;
inline constexpr long double pi_hi = 3.14159265346825122833251953125L;
inline constexpr long double pi_lo = 1.2154201013012385203e-10L;

}  // namespace xprec_detail
