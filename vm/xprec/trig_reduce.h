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

// The sine's and cosine's polynomials: on the small arguments in three
// bands (below 2^-19, 2^-11 and 2^-5: the a, b and c sets), and on the reduced
// argument with split leading coefficients.
namespace sincos_coefficients {
// Small arguments (|x| < 2^-5).
inline constexpr long double c2a = -0.4999999999998472333118116L;
inline constexpr long double c4b = 0.04166666616608078539169989L, c2b = -0.4999999999999999544364037L;
inline constexpr long double c8c = 2.480090926777382673534034e-5L, c6c = -0.001388888888302424015771726L,
                             c4c = 0.04166666666666645764039345L, c2c = -0.4999999999999999999728949L;
inline constexpr long double s3a = -0.1666666666666361133254150L;
inline constexpr long double s5b = 0.008333333261821064497959402L, s3b = -0.1666666666666666601524186L;
inline constexpr long double s9c = 2.755670282842950062797776e-6L, s7c = -1.984126983593832867491655e-4L,
                             s5c = 0.008333333333333314330544444L, s3c = -0.1666666666666666666576316L;

// Reduced argument |r| <= pi/4.
inline constexpr long double S3h = -1365.0L / 8192.0L, S3l = -4.069010416666666666776957e-5L;
inline constexpr long double S5h = 17.0L / 2048.0L, S5l = 3.255208333333333331833379e-5L;
inline constexpr long double S7 = -1.984126984126984124601427e-4L, S9 = 2.755731922398587103940984e-6L,
                             S11 = -2.505210838543166747203243e-8L, S13 = 1.605904383354932289548849e-10L,
                             S15 = -7.647163052289936349813715e-13L, S17 = 2.811370099044783582750679e-15L,
                             S19 = -8.157726529976580876791485e-18L;
inline constexpr long double C2h = -0.5L, C2l = 8.888203453190554617495048e-24L;
inline constexpr long double C4h = 21.0L / 512.0L, C4l = 6.510416666666666663666758e-4L;
inline constexpr long double C6 = -0.001388888888888888883978451L, C8 = 2.480158730158726042513469e-5L,
                             C10 = -2.755731922396479519084527e-7L, C12 = 2.087675698100012026411238e-9L,
                             C14 = -1.147074417146283399781079e-11L, C16 = 4.779294391212605354679946e-14L,
                             C18 = -1.548714459482671358750920e-16L;
}  // namespace sincos_coefficients

}  // namespace xprec_detail
