// Reduction of a trigonometric argument modulo pi/4 for |x| < 2^30: the
// octant count n = floor(|x| 4/pi) and r = |x| - k pi/4 with k = n rounded up
// to even, carried as hi + lo. pi/4 is split into three parts below 2^17 and
// five above, so that every k times the leading part is exact.
#pragma once

#include "vm/xprec/ld_bits.h"

namespace xprec_detail {

inline constexpr long double four_over_pi_d = 1.2732395447351628;  // the double nearest 4/pi
inline constexpr long double pio4_p1 = 27633741218861.0L * 0x1p-45L;
inline constexpr long double pio4_p2 = 2.6951514290790658e-15;
inline constexpr long double pio4_p3 = -6.2684951034662496e-30;
inline constexpr long double pio4_q1 = 1686629713.0L * 0x1p-31L;
inline constexpr long double pio4_q2 = 3.038550253151983e-11;
inline constexpr long double pio4_q3 = 1.0111331243555832e-21;
inline constexpr long double pio4_q4 = 4.2392138301741147e-32;
inline constexpr long double pio4_q5 = 1.0335160549131994e-43;

struct MediumReduced {
  bool reduced;  // false: |x| 4/pi < 1, nothing subtracted (n = 0)
  uint32_t n;
  long double v;    // leading part before the final split
  long double low;  // accumulated error terms
  long double hi, lo, r;
};

// U and V are the split constants of the caller (1.5 2^32 and 1.5 2^52 for
// sine and cosine; 0 and 0 for the tangent, whose splits then vanish).
inline MediumReduced reduce_medium(long double ax, long double split_u, long double split_v) {
  MediumReduced out{};
  long double y = ax * four_over_pi_d;
  LdParts yb = ld_parts(y);
  int ey = static_cast<int>(yb.se & 0x7FFF) - 16383;
  if (ey < 0) {
    out.reduced = false;
    out.n = 0;
    return out;
  }
  out.reduced = true;
  uint32_t n = static_cast<uint32_t>(yb.mant >> (63 - ey));
  out.n = n;
  long double k = static_cast<long double>((n + 1) & ~1u);
  long double a, ah, al, v, low;
  if (ax < 0x1p17L) {
    long double kp1 = k * pio4_p1, kp2 = k * pio4_p2, kp3 = k * pio4_p3;
    a = ax - kp1;
    long double t = split_u * a;
    ah = (a + t) - t;
    al = a - ah;
    long double b = ah - kp2;
    long double eb = (ah - b) - kp2;
    v = b - kp3;
    long double ev = (b - v) - kp3;
    low = (al + eb) + ev;
  } else {
    long double kq1 = k * pio4_q1, kq2 = k * pio4_q2, kq3 = k * pio4_q3, kq4 = k * pio4_q4, kq5 = k * pio4_q5;
    a = ax - kq1;
    long double t = split_u * a;
    ah = (a + t) - t;
    al = a - ah;
    long double b = ah - kq2;
    long double eb = (ah - b) - kq2;
    long double c = b - kq3;
    long double ec = (b - c) - kq3;
    long double d = c - kq4;
    long double ed = (c - d) - kq4;
    v = d - kq5;
    long double ev = (d - v) - kq5;
    low = (((al + eb) + ec) + ed) + ev;
  }
  out.v = v;
  out.low = low;
  long double t = split_v * v;
  out.hi = (v + t) - t;
  out.lo = (v - out.hi) + low;
  out.r = out.hi + out.lo;
  return out;
}

}  // namespace xprec_detail
