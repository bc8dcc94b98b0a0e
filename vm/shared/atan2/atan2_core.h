// The two-argument arc tangent atan2(y, x) per element, as every kernel that
// must agree with the double Atan2 kernels computes it: the scalar routines
// of both types with their table, the vector formulas of the three double
// kernels, and the loop shape they all run in.
//
// Scalar routines: the special cases (zeros, infinities, NaNs, magnitudes far
// apart) by rule; otherwise the two magnitudes are scaled near 1 and the
// quotient reduced about the midpoint c of its half-binade,
// atan(q) = atan(c) + atan((y - c x)/(x + c y)), every quotient and product
// carried in two parts, and pi added for a negative x.
//
// Vector formulas (lanes whose magnitudes lie in [2^-1020, 2^993)):
//   EP: the smaller magnitude over the larger through a refined reciprocal
//       estimate, a degree-9 polynomial in t^2, pi/2 and pi by quadrant;
//   LA: the same with one division and 20 coefficients;
//   HA: five intervals of the ratio, the reduced argument as a two-part
//       quotient, 12 coefficients, the angles in two parts.
#pragma once

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "vm/core/accuracy.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/take_back.h"
#include "vm/shared/atan2/atan2_table.h"

namespace qor_vm::atan2 {

using namespace qor_vm::lanes;

// ---- Constants of the scalar routines --------------------------------------------------
struct ScalarConstants {
  // atan(t)/t - 1 = s (C1 + C2 s + ... + C7 s^6), s = t^2, |t| below about 1/8.
  double c1, c2, c3, c4, c5, c6, c7;
  double quarter_pi_hi, quarter_pi_lo, half_pi_hi, half_pi_lo, pi_hi, pi_lo;
  double three_quarter_pi_hi, three_quarter_pi_lo;
  double split;  // 2^27 + 1
};
inline constexpr ScalarConstants ks{
    .c1 = -0.3333333333333333,
    .c2 = 0.19999999999994408,
    .c3 = -0.1428571428262597,
    .c4 = 0.11111110301985087,
    .c5 = -0.0909079559611586,
    .c6 = 0.07683539769703819,
    .c7 = -0.06313688776899645,
    .quarter_pi_hi = 0.7853981633974483,
    .quarter_pi_lo = 3.061616997868383e-17,
    .half_pi_hi = 1.5707963267948966,
    .half_pi_lo = 6.123233995736766e-17,
    .pi_hi = 3.141592653589793,
    .pi_lo = 1.2246467991473532e-16,
    .three_quarter_pi_hi = 2.356194490192345,
    .three_quarter_pi_lo = 9.184850993605148e-17,
    .split = 134217729.0,
};

// ---- Scalar pieces ---------------------------------------------------------------------------
inline uint32_t exponent_field(double v) { return static_cast<uint32_t>(bits(v) >> 52) & 0x7FFu; }
inline uint32_t upper_word(double v) { return static_cast<uint32_t>(bits(v) >> 32); }
inline double power_field(uint32_t field) { return from_bits(static_cast<uint64_t>(field) << 52); }
inline double with_sign_of(double r, double y) { return from_bits((bits(r) & ~kSignBit64) | (bits(y) & kSignBit64)); }

// v = high + low, the high part with the upper 26 significant bits.
struct Parts {
  double h, l;
};
inline Parts split(double v) {
  const double scaled = v * ks.split;
  const double h = scaled - (scaled - v);
  return {h, v - h};
}

// (n_h + n_l) / (d_h + d_l) in two parts.
inline Parts divide_parts(Parts n, Parts d) {
  const double u = 1.0 / d.h;
  const double uh = split(u).h;
  const double eps = (1.0 - d.h * uh) - d.l * uh;
  const double k = ((eps + 1.0) * eps) * uh;
  const double m = (n.l * k + n.h * k) + uh * n.l;
  const double th = m + uh * n.h;
  return {th, (uh * n.h - th) + m};
}

// t + t p for t = t_h + t_l, in two parts.
inline Parts arctan_parts(Parts t, double p) {
  const Parts a = split(t.h);
  const double rho = t.l + a.l;
  const Parts pp = split(p);
  const double m = pp.h * a.h;
  const double h = a.h + m;
  const double w = m - h;
  const double l = (rho + ((a.h + w) + (m - (h + w)))) + ((pp.l * rho + pp.h * rho) + pp.l * a.h);
  return {h, l};
}

// a + b = sum + error exactly, whatever the magnitudes.
inline Parts two_sum(double a, double b) {
  const double sum = a + b;
  const double bb = sum - a;
  return {sum, (a - (sum - bb)) + (b - bb)};
}

// v high + low as the high part split again and its remainder moved into
// the low part.
inline Parts resplit(Parts v, double low) {
  const double h = split(v.h).h;
  return {h, (v.h - h) + (low + v.l)};
}

inline double series(double s) {
  return s * ((((((ks.c7 * s + ks.c6) * s + ks.c5) * s + ks.c4) * s + ks.c3) * s + ks.c2) * s + ks.c1);
}

// The result of the shared steps: a NaN (the caller forms it from the
// arguments), or the non-negative magnitude R together with its signed value.
struct Outcome {
  bool nan;
  double value;  // R with the sign of y
};

// Steps shared by both routines on the (widened) arguments. ForFloat selects
// the float routine's rules for tiny ratios and for the final sum.
template <bool ForFloat>
inline Outcome scalar_core(double y, double x) {
  const uint32_t ey = exponent_field(y), ex = exponent_field(x);
  const bool x_negative = (bits(x) & kSignBit64) != 0;
  auto done = [&](double r) { return Outcome{false, with_sign_of(r, y)}; };
  if (ey == 2047) {
    if ((bits(y) & 0x000FFFFFFFFFFFFFull) != 0) return {true, 0};
    if (ex == 2047 && (bits(x) & 0x000FFFFFFFFFFFFFull) != 0) return {true, 0};
    if (x == __builtin_inf()) return done(ks.quarter_pi_hi + ks.quarter_pi_lo);
    if (x == -__builtin_inf()) return done(ks.three_quarter_pi_hi + ks.three_quarter_pi_lo);
    return done(ks.half_pi_hi + ks.half_pi_lo);
  }
  if (ex == 2047) {
    if ((bits(x) & 0x000FFFFFFFFFFFFFull) != 0) return {true, 0};
    return done(x_negative ? ks.pi_hi + ks.pi_lo : 0.0);
  }
  if (y == 0.0) return done(x_negative ? ks.pi_hi + ks.pi_lo : 0.0);
  if (x == 0.0) return done(ks.half_pi_hi + ks.half_pi_lo);
  const double ay = from_bits(bits(y) & ~kSignBit64);
  const double ax = from_bits(bits(x) & ~kSignBit64);
  const int32_t d = static_cast<int32_t>(ey) - static_cast<int32_t>(ex);
  if (d <= -54) {
    if (x_negative) return done(ks.pi_hi + ks.pi_lo);
    const double q = ay / ax;
    if constexpr (ForFloat) {
      const float qf = static_cast<float>(q);
      const bool tiny = (bits(qf) & 0x7F800000u) == 0;
      return done(tiny ? q + static_cast<double>(qf * qf) : q * (1.0 + q));
    } else {
      return done(exponent_field(q) == 0 ? q + q * q : q * (1.0 + q));
    }
  }
  if (d >= 74) return done(ks.half_pi_hi + ks.half_pi_lo);
  if (d >= 54) return done((ks.half_pi_lo - x / ay) + ks.half_pi_hi);

  const double p_hi = x_negative ? ks.pi_hi : 0.0;
  const double p_lo = x_negative ? ks.pi_lo : 0.0;
  const double q = ay / ax;
  int32_t e;
  double ys;
  if (ey == 0) {
    e = -1022;
    ys = ay * power_field(2045);
  } else if (ey >= 2046) {
    e = 1022;
    ys = ay * power_field(1);
  } else {
    e = static_cast<int32_t>(ey) - 1023;
    ys = from_bits(static_cast<uint64_t>((bits(ay) & 0x000FFFFFFFFFFFFFull) | (uint64_t{1023} << 52)));
  }
  const double xs = ax * power_field(static_cast<uint32_t>(1023 - e));
  Parts hl;
  if (q < 0.125) {
    const Parts t = divide_parts(split(ys), split(xs));
    hl = arctan_parts(t, series(q * q));
  } else {
    const uint32_t qw = upper_word(q);
    const double c = from_bits(static_cast<uint64_t>((qw & 0xFFF80000u) | 0x40000u) << 32);
    const uint32_t row = (qw - 0x3FC00000u) >> 19;
    const invtrig_tables::ZamAtan2Entry& entry = invtrig_tables::ZamAtan2Table[row < 113 ? row : 113];
    // y' - c x' and x' + c y' from the exact products of c with the halves.
    const Parts sx = split(xs), sy = split(ys);
    const double cxh = c * sx.h, cxl = c * sx.l, cyh = c * sy.h, cyl = c * sy.l;
    const Parts numerator = resplit(two_sum(sy.h, -cxh), sy.l - cxl);
    const Parts denominator = resplit(two_sum(sx.h, cyh), sx.l + cyl);
    const Parts t = divide_parts(numerator, denominator);
    const Parts a0 = arctan_parts(t, series(t.h * t.h));
    const double h = a0.h + entry.hi;
    const double g = a0.h - h;
    hl = {h, (a0.l + ((g + entry.hi) + (a0.h - (h + g)))) + entry.lo};
  }
  const double h = x_negative ? -hl.h : hl.h;
  const double l = x_negative ? -hl.l : hl.l;
  const double s = p_hi + h;
  const double f = h - s;
  if constexpr (ForFloat) {
    return done(((p_lo + l) + ((p_hi + f) + (h - (s + f)))) + s);
  } else {
    return done(((((p_hi + f) + (h - (s + f))) + l) + p_lo) + s);
  }
}

// atan2(*py, *px) into *r; always status 0. Both arguments are multiplied
// by 1.0 first, so that under denormals-are-zero a subnormal is a zero.
inline int32_t scalar_atan2(const double* py, const double* px, double* r) {
  const double y = kernels::mul(*py, 1.0);
  const double x = kernels::mul(*px, 1.0);
  const Outcome o = scalar_core<false>(y, x);
  *r = o.nan ? kernels::add(y, x) : o.value;
  return 0;
}

// The float routine: the widened arguments through the same steps, a NaN
// formed in float, the result rounded to float once.
inline int32_t scalar_atan2(const float* py, const float* px, float* r) {
  const Outcome o = scalar_core<true>(static_cast<double>(*py), static_cast<double>(*px));
  *r = o.nan ? kernels::add(*py, *px) : static_cast<float>(o.value);
  return 0;
}

// ---- The vector formulas of the double kernels --------------------------------------------------
struct VectorConstants {
  double half_pi, pi;
  double ep[10];  // C0 .. C9
  double la[20];  // c0 .. c19
  double ha[12];  // C0 .. C11
  double ha_pi_lo;
  double row_bound[4];  // 7/16, 11/16, 19/16, 39/16
};
inline constexpr VectorConstants kv{
    .half_pi = 1.5707963267948966,
    .pi = 3.141592653589793,
    .ep = {0.9999999975964405, -0.3333328302138168, 0.1999824773672677, -0.14261727144416822, 0.1094087900142272,
           -0.08373722167114864, 0.05748661919552888, -0.03073538896825735, 0.010687668252723471,
           -0.001744677935340833},
    .la = {1.0,
           -0.3333333333333111,
           0.19999999999696316,
           -0.14285714269196445,
           0.11111110634359174,
           -0.09090900647684413,
           0.076922076093376,
           -0.06665825857290697,
           0.05877142369044074,
           -0.052386340991051356,
           0.04672288106685626,
           -0.040890779973668384,
           0.03400874285883992,
           -0.025751168869183702,
           0.016904062013301985,
           -0.009130331732910191,
           0.0038271503181785626,
           -0.0011535851065971401,
           0.00022068738617221664,
           -2.001862183482302e-05},
    .ha = {-0.33333333333333315, 0.19999999999992654, -0.1428571428479737, 0.11111111053617004, -0.09090906973094913,
           0.07692257854969578, -0.06665880662004371, 0.05873828916435921, -0.05199019199118939, 0.044291178811409156,
           -0.03183624515899973, 0.013620346040990536},
    .ha_pi_lo = 1.2246741164581576e-16,
    .row_bound = {0.4375, 0.6875, 1.1875, 2.4375},
};

// The polynomials' relative errors against arctan t, measured in MPFR with
// the coefficients as stored: EP t P(t^2) and LA t P(t^2) on the smaller
// magnitude over the larger, t in [0, 1]; HA and the scalar routines'
// series t + t s P(s), s = t^2. HA's reduced argument is largest in row 4,
// t = |y|/|x| there up to 7/16 with the upper-word comparison's 2^-20 (the
// other rows stay below 0.41); the routines' series takes the quotient
// below 1/8 itself and otherwise t = (q - c)/(1 + c q) with c the
// midpoint of q's half-binade, |t| <= 1/9.
inline constexpr accuracy::Fit kEpFit{"ep: arctan t on t", {0.0, 1.0}, 2.5e-9, accuracy::Fit::kRelative, nullptr};
inline constexpr accuracy::Fit kLaFit{"la: arctan t on t", {0.0, 1.0}, 6.5e-17, accuracy::Fit::kRelative, nullptr};
inline constexpr accuracy::Fit kHaFit{"ha: arctan t on t", {0.0, 0x1.c0002p-2}, 4.1e-18, accuracy::Fit::kRelative,
                                      nullptr};
inline constexpr accuracy::Fit kScalarFit{"routine: arctan t on t", {0.0, 0.125}, 2.6e-19, accuracy::Fit::kRelative,
                                          nullptr};
inline constexpr accuracy::Fit kFits[] = {kEpFit, kLaFit, kHaFit, kScalarFit};

// The intervals the accuracy tests sweep, the same for y and for x (so
// also for the imaginary and the real part of a complex argument): every
// quadrant and ratio near 1, where the high-accuracy rows change; ratios
// far from 1 and magnitudes outside [2^-1020, 2^993), which take the scalar
// routine.
inline constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-60, 0x1p60}, {0x1p-60, 0x1p60}}, 4000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p60, -0x1p-60}, {-0x1p60, -0x1p-60}}, 2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{0x1p-1074, 0x1p-1000}, {0x1p-1074, 0x1p-1000}}, 1000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{0x1p980, DBL_MAX}, {0x1p980, DBL_MAX}}, 1000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{0x1p-1074, DBL_MAX}, {0x1p-1074, DBL_MAX}}, 2000, accuracy::Sweep::kLogarithmic},
};

// The same for the float kernels (also of the complex float argument): every
// quadrant and ratio near 1, ratios far from 1, and the subnormals and the
// largest floats.
inline constexpr accuracy::Sweep kFloatSweeps[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-40, 0x1p40}, {0x1p-40, 0x1p40}}, 4000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p40, -0x1p-40}, {-0x1p40, -0x1p-40}}, 2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{0x1p-149, 0x1p-120}, {0x1p-149, 0x1p-120}}, 1000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{0x1p120, FLT_MAX}, {0x1p120, FLT_MAX}}, 1000, accuracy::Sweep::kLogarithmic},
};

// The HA rows (c, angle hi, angle lo), row 0 standing for the point at
// infinity (its mask takes |y| out of the numerator and |x| out of the
// denominator).
struct HighAccuracyRow {
  double c, angle_hi, angle_lo;
};
inline constexpr HighAccuracyRow kRows[5] = {
    {1.0, 1.5707963267948966, 6.123233995736766e-17},
    {1.5, 0.982793723247329, 1.3903311031230998e-17},
    {1.0, 0.7853981633974483, 3.061616997868383e-17},
    {0.5, 0.4636476090008061, 2.2698777452961687e-17},
    {0.0, 0.0, 0.0},
};

// 1/v to the precision of the single-precision estimate, for positive v:
// the estimate of 1 plus the leading 20 fraction bits, moved back onto v's
// exponent by integer work on the upper word; the lower word is zero.
QOR_ALWAYS_INLINE D2 reciprocal(D2 v) {
  const U2 w = bits(v) >> 32;
  const U2 f = ((w << 3) & 0x007FFFFFu) | 0x3F800000u;
  const __m128i packed = _mm_shuffle_epi32(reinterpret_cast<__m128i>(f), _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 g = _mm_rcp_ps(_mm_castsi128_ps(packed));
  const U2 ge = reinterpret_cast<U2>(_mm_unpacklo_epi32(_mm_castps_si128(g), _mm_setzero_si128()));
  const U2 upper = ((ge >> 3) - 0x07F00000u + (0x7FE00000u - (w & 0xFFF00000u))) & 0xFFFFFFFFu;
  return from_bits(upper << 32);
}

// not (a <= b) for magnitudes a and b (sign bits clear), as the ordered
// comparison gives it (true where either is a NaN), on the encodings read as
// signed integers: they are ordered as the values, a NaN's above +inf's. An
// ordered floating-point comparison would raise invalid for a quiet NaN.
QOR_ALWAYS_INLINE I2 not_at_most(D2 a, D2 b) {
  const I2 wa = as_signed(bits(a)), wb = as_signed(bits(b));
  return (wa > wb) | (wb > static_cast<int64_t>(0x7FF0000000000000ull));
}
// a <= b itself for float magnitudes: the larger encoding compared equal
// with b, an equality that fails for a NaN.
QOR_ALWAYS_INLINE I4 at_most(F4 a, F4 b) {
  const F4 larger = reinterpret_cast<F4>(_mm_max_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
  return larger == b;
}

// The quadrant step of all three formulas: pi - p for a negative x, then the
// sign of y.
QOR_ALWAYS_INLINE D2 quadrant(D2 p, D2 y, D2 x) {
  const U2 x_sign = sign_of(x);
  const D2 flipped = or_sign(p, x_sign);
  const D2 with_pi = pick(as_signed(x_sign) != 0, flipped + kv.pi, p);
  return or_sign(with_pi, sign_of(y));
}

QOR_ALWAYS_INLINE D2 ep_formula(D2 y, D2 x) {
  const D2 ay = magnitude(y), ax = magnitude(x);
  // |y| <= |x| takes |y| / |x|, the rest -|x| / |y| plus pi/2.
  const I2 swapped = not_at_most(ay, ax);
  const D2 den = pick(swapped, ay, ax);
  const D2 num = pick(swapped, -ax, ay);
  const D2 y0 = reciprocal(den);
  const D2 e = den * y0 - 1.0;
  const D2 y1 = (e * e - e) * y0 + y0;
  const D2 t = num * y1;
  const D2 s = t * t, s2 = s * s;
  const double* c = kv.ep;
  const D2 odd = ((((c[9] * s2 + c[7]) * s2 + c[5]) * s2 + c[3]) * s2 + c[1]) * s;
  const D2 even = (((c[8] * s2 + c[6]) * s2 + c[4]) * s2 + c[2]) * s2 + c[0];
  const D2 p = (odd + even) * t;
  return quadrant(pick(swapped, p + kv.half_pi, p), y, x);
}

QOR_ALWAYS_INLINE D2 la_formula(D2 y, D2 x) {
  const D2 ay = magnitude(y), ax = magnitude(x);
  // |y| >= |x| takes -|x| / |y| plus pi/2, the rest |y| / |x|.
  const I2 direct = not_at_most(ax, ay);
  const D2 num = pick(direct, ay, -ax);
  const D2 den = pick(direct, ax, ay);
  const D2 t = num / den;
  const D2 s = t * t, s2 = s * s, s4 = s2 * s2;
  const double* c = kv.la;
  const D2 q3 = ((((c[19] * s4 + c[15]) * s4 + c[11]) * s4 + c[7]) * s4 + c[3]) * s;
  const D2 q2 = (((c[18] * s4 + c[14]) * s4 + c[10]) * s4 + c[6]) * s4 + c[2];
  const D2 q1 = ((((c[17] * s4 + c[13]) * s4 + c[9]) * s4 + c[5]) * s4 + c[1]) * s;
  const D2 q0 = (((c[16] * s4 + c[12]) * s4 + c[8]) * s4 + c[4]) * s4 + c[0];
  const D2 p = ((q3 + q2) * s2 + (q1 + q0)) * t;
  return quadrant(pick(direct, p, p + kv.half_pi), y, x);
}

QOR_ALWAYS_INLINE D2 head27(D2 v) { return from_bits(bits(v) & 0xFFFFFFFFF8000000ull); }

QOR_ALWAYS_INLINE D2 ha_formula(D2 y, D2 x) {
  const D2 ay = magnitude(y), ax = magnitude(x);
  // Row 4 - (the breakpoints k with upper(k |x|) < upper(|y|)), compared
  // and counted on the upper words in 32-bit lanes (the lower words' lanes
  // are not used). A true comparison is -1.
  const I4 hy = reinterpret_cast<I4>(bits(ay));
  I4 below[4];
  for (int j = 0; j < 4; ++j) below[j] = reinterpret_cast<I4>(bits(kv.row_bound[j] * ax)) < hy;
  const I4 row = ((below[0] + below[1]) + (below[2] + below[3])) + 4;
  const RowPair rows{&kRows[0].c + 3 * _mm_extract_epi32(reinterpret_cast<__m128i>(row), 1),
                     &kRows[0].c + 3 * _mm_extract_epi32(reinterpret_cast<__m128i>(row), 3)};
  const D2 c = rows.field(0);
  const D2 angle_hi = rows.field(1);
  const D2 angle_lo = rows.field(2);
  // Row 0 exactly where the largest breakpoint is below: the products grow
  // with the breakpoint, so the comparisons nest. The blend reads the sign
  // bit of the upper word's comparison.
  const D2 m = _mm_blendv_pd(broadcast(1.0), broadcast(0.0), reinterpret_cast<D2>(below[3]));
  const D2 yh = head27(ay), yl = ay - yh, xh = head27(ax), xl = ax - xh;
  const D2 a = m * yh - c * xh;
  const D2 b = m * yl - c * xl;
  const D2 s_ab = a - b;
  const D2 nh = head27(s_ab);
  const D2 nl = (s_ab - nh) + (b - (s_ab - a));
  const D2 d1 = c * yh + m * xh;
  const D2 d2 = c * yl + m * xl;
  const D2 d = d1 + d2;
  const D2 dh = head27(d);
  const D2 dl = (d2 + (d1 - d)) + (d - dh);
  const D2 y0 = reciprocal(dh);
  const D2 e = (dh * y0 - 1.0) + dl * y0;
  const D2 k = (((((e * e - e) * e + e) * e - e) * e + e) * e - e) * y0;
  const D2 th = y0 * nh;
  const D2 tl = nl * y0 + (k * nl + nh * k);
  const D2 t = tl + th;
  const D2 s = t * t, s2 = s * s;
  const double* cc = kv.ha;
  const D2 even = ((((cc[10] * s2 + cc[8]) * s2 + cc[6]) * s2 + cc[4]) * s2 + cc[2]) * s2 + cc[0];
  const D2 odd = ((((cc[11] * s2 + cc[9]) * s2 + cc[7]) * s2 + cc[5]) * s2 + cc[3]) * s2 + cc[1];
  const D2 q = ((odd * s + even) * s) * t;
  // Where x is negative (the blends read the sign bit of x): pi's low part,
  // and pi - v.
  const D2 l = (tl + angle_lo) + _mm_blendv_pd(broadcast(0.0), broadcast(-kv.ha_pi_lo), x);
  const D2 v = (th + (q + l)) + angle_hi;
  const D2 flipped = xor_sign(v, sign_of(x));
  return or_sign(_mm_blendv_pd(flipped, flipped + kv.pi, x), sign_of(y));
}

// ---- The loop shape ---------------------------------------------------------------------------
// Lanes the vector formulas do not take: |y| or |x| below 2^-1020 or at
// least 2^993 (zeros, subnormals, infinities and NaNs included).
// Each magnitude's upper word (double) or encoding (float) is moved so that
// the interval starts at INT32_MIN; a lane is flagged when the larger of
// the two moved words is past the interval's end (one signed maximum and
// one comparison for both arguments).
inline constexpr uint32_t kDoubleRangeMove = 0x80000000u - 0x00300000u;
inline constexpr int32_t kDoubleRangeLast = static_cast<int32_t>(0x7E000000u - 0x00300000u + 0x80000000u - 1u);
inline constexpr uint32_t kFloatRangeMove = 0x80000000u - 0x01000000u;
inline constexpr int32_t kFloatRangeLast = static_cast<int32_t>(0x7D000000u - 0x01000000u + 0x80000000u - 1u);
// Double lanes: compared in 32-bit lanes; the lane mask reads the sign bit
// of each upper word's result.
QOR_ALWAYS_INLINE uint32_t flags(D2 y, D2 x) {
  const __m128i wy = reinterpret_cast<__m128i>(reinterpret_cast<U4>(bits(magnitude(y))) + kDoubleRangeMove);
  const __m128i wx = reinterpret_cast<__m128i>(reinterpret_cast<U4>(bits(magnitude(x))) + kDoubleRangeMove);
  const I4 outside = reinterpret_cast<I4>(_mm_max_epi32(wy, wx)) > kDoubleRangeLast;
  return static_cast<uint32_t>(_mm_movemask_pd(reinterpret_cast<D2>(outside)));
}
QOR_ALWAYS_INLINE uint32_t flags(F4 y, F4 x) {
  const __m128i wy = reinterpret_cast<__m128i>(bits(magnitude(y)) + kFloatRangeMove);
  const __m128i wx = reinterpret_cast<__m128i>(bits(magnitude(x)) + kFloatRangeMove);
  return lane_mask(reinterpret_cast<I4>(_mm_max_epi32(wy, wx)) > kFloatRangeLast);
}

// Lanes the high-accuracy formulas do not take under flush-to-zero, where a
// part that falls below the normal range is lost rather than kept to the
// last bit. Double lanes: besides the lanes of flags(), |y| or |x| below
// 2^-960 (the low part of an argument's split would be flushed), either
// from 2^950 on (the reciprocal's correction k, about 2^-12 / max, would
// be), and |y| far below |x|, upper words apart by 949 exponents or more
// (the quotient's low terms, its size times 2^-12 and less, would be).
// Float lanes: |y| or |x| below 2^-100 (the reduced numerator |y| - a |x|
// would be flushed where it cancels) besides the lanes of flags(), and |y|
// far below |x|, encodings apart by 89 exponents or more (the quotient's
// float tail would be).
inline constexpr uint32_t kFlushRangeMove = 0x80000000u - 0x03F00000u;
inline constexpr int32_t kFlushRangeLast = static_cast<int32_t>(0x7B500000u - 0x03F00000u + 0x80000000u - 1u);
inline constexpr int32_t kFlushQuotientLast = 949 << 20;
inline constexpr uint32_t kFloatFlushRangeMove = 0x80000000u - 0x0D800000u;
inline constexpr int32_t kFloatFlushRangeLast = static_cast<int32_t>(0x7D000000u - 0x0D800000u + 0x80000000u - 1u);
inline constexpr int32_t kFloatFlushQuotientLast = 89 << 23;
struct FlushBandFlags {
  QOR_ALWAYS_INLINE uint32_t operator()(D2 y, D2 x) const {
    const U4 uy = reinterpret_cast<U4>(bits(magnitude(y))), ux = reinterpret_cast<U4>(bits(magnitude(x)));
    const __m128i wy = reinterpret_cast<__m128i>(uy + kFlushRangeMove);
    const __m128i wx = reinterpret_cast<__m128i>(ux + kFlushRangeMove);
    const I4 outside = (reinterpret_cast<I4>(_mm_max_epi32(wy, wx)) > kFlushRangeLast) |
                       (reinterpret_cast<I4>(ux - uy) > kFlushQuotientLast);
    return static_cast<uint32_t>(_mm_movemask_pd(reinterpret_cast<D2>(outside)));
  }
  QOR_ALWAYS_INLINE uint32_t operator()(F4 y, F4 x) const {
    const U4 uy = bits(magnitude(y)), ux = bits(magnitude(x));
    const __m128i wy = reinterpret_cast<__m128i>(uy + kFloatFlushRangeMove);
    const __m128i wx = reinterpret_cast<__m128i>(ux + kFloatFlushRangeMove);
    return lane_mask((reinterpret_cast<I4>(_mm_max_epi32(wy, wx)) > kFloatFlushRangeLast) |
                     (reinterpret_cast<I4>(ux - uy) > kFloatFlushQuotientLast));
  }
};
// No narrower band under flush-to-zero: the lanes of flags() in every mode.
struct NoFlushBand {};

// The kernels' walk and body: the mode read and MXCSR set for every count
// (also n <= 0); a head up to the first 16-byte boundary of a, main blocks of
// Block elements, then whole vectors and a last partial one, whose absent
// lanes hold 0.75. Every lane gets the formula; flagged live lanes get the
// scalar routine on copies, lowest first, before the unit is stored.
//
// The flagged lanes' vector arithmetic (huge, tiny, zero, infinite or NaN
// magnitudes) raises invalid and overflow (and divide-by-zero) for results
// that are then replaced, while the scalar routine raises, of these three,
// only invalid and only for a signalling NaN argument, and lanes within the
// formula's range raise none of them. So after a call that settled a lane
// those three flags are taken back once (settle::FlagLedger), invalid kept
// where a settled lane had a signalling NaN; every other flag (inexact,
// underflow, denormal) stays as the arithmetic raised it.
// With a FlushFlags other than NoFlushBand, a call under flush-to-zero flags
// the lanes by it instead (a narrower band of the formula; the lanes it adds
// have normal arguments, whose scalar results keep their parts normal).
template <typename V, int32_t Block, typename T, typename Formula, typename FlushFlags = NoFlushBand>
inline void kernel(int32_t n, const T* a, const T* b, T* r, Formula formula, FlushFlags flush_flags = {}) {
  constexpr int32_t kLanes = Memory<V>::lanes;
  const auto lane_flags = [](V y, V x) { return flags(y, x); };
  kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&](const FpFrame& frame) {
    bool settled_any = false, signalling = false;
    const auto fix = settle::silent2([&](T y, T x, T& result) {
      settled_any = true;
      signalling |= settle::signalling_nan(y) || settle::signalling_nan(x);
      scalar_atan2(&y, &x, &result);
    });
    const auto run = [&](auto flags_of) {
      loops::walk<loops::HeadToBoundary<kLanes>, loops::Blocks<Block>, loops::Blocks<kLanes>, loops::Rest<kLanes>>(
          n, a, [&](auto unit) {
            loops::lanewise2<V>(unit, a, b, r, formula, flags_of, fix, loops::Fill::kPad, T(0.75));
          });
    };
    if constexpr (std::is_same_v<FlushFlags, NoFlushBand>) {
      run(lane_flags);
    } else {
      if (csr_flush_bits_for(frame.mode) != 0) run(flush_flags);
      else run(lane_flags);
    }
    if (__builtin_expect(settled_any, 0)) {
      settle::FlagLedger<>(frame).take_back(signalling ? settle::kFlagInvalid : 0u);
    }
  });
}

}  // namespace qor_vm::atan2
