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

// The arc tangent's odd polynomials: arctan r = r + c3 r^3 + ... + c9 r^9 for
// the table's remainders and the small arguments, r + d3 r^3 + d5 r^5 for
// smaller ones and for -1/x of large x, r + e3 r^3 for the smallest.
namespace atan_coefficients {
inline constexpr long double c3 = -0.33333333333333333261L, c5 = 0.19999999999995635466L,
                             c7 = -0.14285714159394205681L, c9 = 0.11109377332754728022L;
inline constexpr long double d3 = -0.33333333333333279211L, d5 = 0.19999998403447114402L;
inline constexpr long double e3 = -0.33333333332969535454L;
}  // namespace atan_coefficients

// Leading part of v: (v + K v) - K v.
inline long double split_hi(long double v, long double k) { return (v + k * v) - k * v; }

// v (0 <= v < 2^62) rounded to an integer, read from the low bits of v + 3 2^62.
inline int round_to_int(long double v) {
  long double t = v + round_shifter;
  return static_cast<int>(ld_parts(t).mant & 0xFFFFFFFFull);
}

inline long double t0() { return rt(tiny_ld); }

// c[0] + c[1] w + c[2] w^2 + ... (Horner).
template <int N>
inline long double horner(const long double (&c)[N], long double w) {
  long double acc = c[N - 1];
  for (int k = N - 2; k >= 0; --k) acc = acc * w + c[k];
  return acc;
}

// v (1 + c1 s + c2 s^2 + ...), s = v^2, for v = vh + vl with vh short: the
// heads h1 s and h2 s^2 are taken on vh^2 and vh^4, where the products are
// exact, and everything else goes into the tail. The series is stored as an
// odd part s (c1 + c3 w + ...) and an even part w (c2 + c4 w + ...), c1 and
// c2 there being what is left after the heads (h2 = 0: no second head).
struct SplitSeries {
  long double head;  // h1 vh^2 + h2 vh^4
  long double tail;  // the remaining terms of the bracket
};

template <int NO, int NE>
inline SplitSeries split_series(long double v, long double vh, long double vl, long double h1, long double h2,
                                const long double (&odd)[NO], const long double (&even)[NE]) {
  long double g = vh * vh;
  long double ds = (v + vh) * vl;  // s - vh^2
  long double s = g + ds;
  long double dw = (s + g) * ds;  // w - vh^4
  long double w = g * g + dw;
  SplitSeries out;
  out.head = h1 * g + h2 * (g * g);
  out.tail = (((s * horner(odd, w) + w * horner(even, w)) + h2 * dw) + h1 * ds);
  return out;
}

// The series value: head v + ((vl + v tail) + vh).
inline long double split_series_value(long double v, long double vh, long double vl, const SplitSeries& p) {
  return p.head * v + ((vl + v * p.tail) + vh);
}

// The short odd series of the small bands, x (1 + c1 s + c2 s^2 + ...):
// four coefficients on [2^-12, 2^-7), two on [2^-18, 2^-12), one on
// [2^-75, 2^-18).
struct ShortSets {
  long double four[4];
  long double two[2];
  long double one;
};

// The bracket c1 s + c2 s^2 + ... of the band of e (16308 <= e < 16376).
inline long double short_bracket(long double x, uint32_t e, const ShortSets& c) {
  long double s = x * x;
  if (e >= 16371) {
    long double w = s * s;
    return s * (c.four[0] + c.four[2] * w) + w * (c.four[1] + c.four[3] * w);
  }
  if (e >= 16365) return s * (c.two[0] + c.two[1] * s);
  return s * c.one;
}

// The short series' coefficients, c1 .. c4, c1 c2 and c1 of each band: the
// arc sine's, the inverse hyperbolic tangent's and sine's.
inline constexpr ShortSets asin_short{
    {0.16666666666666666663L, 0.07500000000000431519L, 0.04464285695315481101L, 0.03038541178186055370L},
    {0.16666666666666657278L, 0.07500000405374801331L},
    0.16666666666777511334L};
inline constexpr ShortSets atanh_short{
    {0.33333333333333333321L, 0.20000000000001623611L, 0.14285714211437042501L, 0.11112499748593380092L},
    {0.33333333333333304692L, 0.20000001278489766703L},
    0.33333333333624655856L};
inline constexpr ShortSets asinh_short{
    {-0.16666666666666666655L, 0.07499999999999183578L, -0.04464285687737782628L, 0.03037796212002631361L},
    {-0.16666666666666652541L, 0.07499999534338737072L},
    -0.16666666666535699430L};

// Heads h1 and h2 of the long series' first two coefficients (12 bits
// each), the tables' c1 and c2 being what is left after them: the arc
// sine's (its band below 0.25 takes only h1), the inverse hyperbolic
// tangent's and sine's, and those of acosh(1 + t)/sqrt(2t) - 1 in t.
inline constexpr long double asin_a1h = 0.1666259765625L, asin_a2h = 0.07501220703125L;
inline constexpr long double atanh_h1 = 0.333251953125L, atanh_h2 = 0.199951171875L;
inline constexpr long double asinh_h1 = -0.1666259765625L, asinh_h2 = 0.07501220703125L;
inline constexpr long double acosh_h1 = -0.083343505859375L, acosh_h2 = 0.0187530517578125L;
// acosh(1 + t)/sqrt(2t) - 1 = s1 t + ... + s6 t^6 for t below 2^-9.
inline constexpr long double acosh_s1 = -0.08333333333333333334L, acosh_s2 = 0.01874999999999999670L,
                             acosh_s3 = -0.00558035714285152428L, acosh_s4 = 0.00189887152233179397L,
                             acosh_s5 = -6.9912694986847969e-4L, acosh_s6 = 2.7024377460798481e-4L;

// Arguments below 2^-75: a normal x gives (2^75 x +- x) 2^-75, x rounded
// towards the function's side with inexact (+ where |f(x)| > |x|); a
// subnormal x gives x with underflow; a zero gives itself.
inline long double tiny_argument(long double x, uint32_t e, uint64_t mant, bool above) {
  if (e == 0) {
    if (mant != 0) signal_underflow_ld();
    return x;
  }
  return above ? (two75 * x + x) * two_m75 : (two75 * x - x) * two_m75;
}

// The pi/2 and pi splits used to avoid cancellation.
inline constexpr long double pio2_hi = 1.570796326734125614166259765625L;
inline constexpr long double pio2_lo = 6.077100506506192601e-11L;
inline constexpr long double pi_hi = 3.14159265346825122833251953125L;
inline constexpr long double pi_lo = 1.2154201013012385203e-10L;

}  // namespace xprec_detail
