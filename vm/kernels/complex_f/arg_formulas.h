// The argument atan2(y, x) of a complex float as the Arg and Ln kernels
// compute it, over the lane type (float for one element, F4 for four):
//   EP: the smaller magnitude over the larger through the reciprocal
//       estimate and one Newton step, an odd polynomial of degree 7, pi/2
//       and pi by quadrant;
//   LA: the same ratio by a division, an odd polynomial of degree 17;
//   HA: five intervals of |y|/|x| about 0, 1/2, 1, 2 and infinity, the
//       reduced quotient formed in double from the estimate with a
//       higher-order correction and split into a float head and tail, the
//       interval's angle and pi in two parts.
// Arg and Ln differ in the branch they take at |x| = |y|, and the HA
// formulas in the order of their correction and polynomial; each says which.
#pragma once

#include "vm/kernels/complex_f/atan_constants.h"
#include "vm/kernels/complex_f/complex_f.h"

namespace qor_vm::complex_f::argument {

// The quadrant: the sign of x OR-ed into the first-quadrant value, pi added
// for a negative x, then the sign of y OR-ed in.
template <typename V, typename P>
inline V quadrant(V v, V x, V y, P pi) {
  const auto x_sign = sign_of(x);
  const V signed_v = or_sign(v, x_sign);
  return or_sign(pick(is_set(x_sign), signed_v + pi, signed_v), sign_of(y));
}

// num / den, den the larger magnitude: the Arg kernels take the pi/2 branch
// when |x| <= |y|, the Ln kernels only when |y| > |x|.
template <bool TieToHalfPi, typename V>
inline void ratio_operands(V ax, V ay, V& num, V& den, V& off) {
  const auto upper = TieToHalfPi ? (ax <= ay) : (ax < ay);
  num = pick(upper, -ax, ay);
  den = pick(upper, ay, ax);
  off = pick(upper, V{} + k.half_pi, V{});
}

template <bool TieToHalfPi, typename V>
inline V ep(V x, V y) {
  V num, den, off;
  ratio_operands<TieToHalfPi>(magnitude(x), magnitude(y), num, den, off);
  const V r0 = reciprocal_estimate(den);
  const V t = num * (r0 * (2.0f - den * r0));
  const V t2 = t * t, t4 = t2 * t2;
  const V v = ((k.ep[3] * t4 + k.ep[1]) * t2 + (k.ep[2] * t4 + k.ep[0])) * t + off;
  return quadrant(v, x, y, k.pi);
}

template <bool TieToHalfPi, typename V>
inline V la(V x, V y) {
  V num, den, off;
  ratio_operands<TieToHalfPi>(magnitude(x), magnitude(y), num, den, off);
  const V t = num / den;
  const V s = t * t, s2 = s * s;
  const float* g = k.la;
  const V even = (((g[8] * s2 + g[6]) * s2 + g[4]) * s2 + g[2]) * s2 + g[0];
  const V odd = (((g[7] * s2 + g[5]) * s2 + g[3]) * s2 + g[1]) * s;
  const V v = (even + odd) * t + off;
  return quadrant(v, x, y, k.pi);
}

// ---- High accuracy ---------------------------------------------------------------------------
// The constants of the high-accuracy formula for one lane type: for one
// element those of k; for four, rows of four in memory read through a
// pointer the compiler does not follow, so that the arithmetic takes each
// as a memory operand where it would otherwise build the splat in a
// register again at every use (the values are those of k).
struct alignas(16) HaRows {
  F4 bound[4];
  F4 c1, c2, c3, c4;
  F4 minus_pi_lo, pi_hi;
};
constexpr F4 splat4(float c) { return F4{c, c, c, c}; }
inline constexpr HaRows kHaRows{{splat4(k.bound[0]), splat4(k.bound[1]), splat4(k.bound[2]), splat4(k.bound[3])},
                                splat4(k.c1),
                                splat4(k.c2),
                                splat4(k.c3),
                                splat4(k.c4),
                                splat4(0.0f - k.pi_lo),
                                splat4(k.pi_hi)};
template <typename V>
struct HaConstants;
template <>
struct HaConstants<float> {
  float bound(int b) const { return k.bound[b]; }
  float c1() const { return k.c1; }
  float c2() const { return k.c2; }
  float c3() const { return k.c3; }
  float c4() const { return k.c4; }
  float minus_pi_lo() const { return 0.0f - k.pi_lo; }
  float pi_hi() const { return k.pi_hi; }
};
template <>
struct HaConstants<F4> {
  const HaRows* r;
  HaConstants() : r(&kHaRows) { __asm__("" : "+r"(r)); }
  F4 bound(int b) const { return r->bound[b]; }
  F4 c1() const { return r->c1; }
  F4 c2() const { return r->c2; }
  F4 c3() const { return r->c3; }
  F4 c4() const { return r->c4; }
  F4 minus_pi_lo() const { return r->minus_pi_lo; }
  F4 pi_hi() const { return r->pi_hi; }
};

// The interval of |y|/|x|, by float products compared as integers.
template <typename V>
inline auto ha_row(V ax, V ay, const HaConstants<V>& c) {
  const auto wy = as_signed(bits(ay));
  const auto above = [&](int b) { return as_signed(bits(c.bound(b) * ax)) > wy; };
  const auto r0 = above(0), r1 = above(1), r2 = above(2);
  const auto r4 = wy > as_signed(bits(c.bound(3) * ax));
  if constexpr (sizeof(V) == 4) {
    return static_cast<uint32_t>(r0 ? 0 : r4 ? 4 : r1 ? 1 : r2 ? 2 : 3);
  } else {
    const I4 four = I4{} + 4, three = I4{} + 3, two = I4{} + 2, one = I4{} + 1, zero = I4{};
    return as_unsigned(choose_words(r0, zero, choose_words(r4, four, choose_words(r1, one, choose_words(r2, two, three)))));
  }
}

template <typename V>
struct RowFields {
  V a, infinite, angle_hi, angle_lo;
};
inline RowFields<float> row_fields(uint32_t row) {
  const Row& r = kRows[row];
  return {r.a, r.infinite, r.angle_hi, r.angle_lo};
}
inline RowFields<F4> row_fields(U4 row) {
  F4 f[4];
  rows_of_four(&kRows[0].a, row, f);
  return {f[0], f[1], f[2], f[3]};
}

// t = num / den in double from the float estimate: Arg corrects with
// (1 + d)(1 + d^2), d = 1 - den r0, grouped one way, Ln another.
struct ArgQuotient {
  template <typename W>
  static W quotient(W r0, W den, W num) {
    const W e = den * r0, d = 1.0 - e;
    const W w = r0 * d + r0, g = d * d + 1.0;
    return (g * w) * num;
  }
  template <typename V>
  static V polynomial(V s, V s2, V thi, const HaConstants<V>& c) {
    return (((c.c4() * s2 + c.c2()) * s + (c.c3() * s2 + c.c1())) * s) * thi;
  }
};
struct LnQuotient {
  template <typename W>
  static W quotient(W r0, W den, W num) {
    const W e = den * r0, g = 2.0 - e;
    const W w = e * e + (g - e);
    return ((w * g) * r0) * num;
  }
  template <typename V>
  static V polynomial(V s, V s2, V thi, const HaConstants<V>& c) {
    return ((c.c4() * s2 + c.c2()) * s2 + (c.c3() * s2 + c.c1()) * s) * thi;
  }
};

// The quotient's head (the double with its 29 low bits cleared, exact in
// float) and tail, for one element and for four. Below 2^-126 a float holds
// fewer bits, so that head would round in its narrowing and the tail again:
// with OnFloatGrid the head is also cut to a multiple of 2^-149, the last
// place of a subnormal float, so that it narrows exactly and only the tail
// rounds (the kernels take this form for the few results in that range).
inline double float_grid_head(double t) {
  const uint64_t b = bits(t);
  const int32_t cleared = 926 - static_cast<int32_t>((b >> 52) & 0x7FFu);  // bits below 2^-149
  if (cleared <= 29) return from_bits(b & 0xFFFFFFFFE0000000ull);
  return from_bits(cleared > 52 ? b & 0x8000000000000000ull : b & ~((uint64_t{1} << cleared) - 1u));
}
inline D2 float_grid_head(D2 t) { return D2{float_grid_head(t[0]), float_grid_head(t[1])}; }

template <typename Q, bool OnFloatGrid = false>
inline void split_quotient(float r0, float den, float num, float& thi, float& tlo) {
  const double t = Q::quotient(static_cast<double>(r0), static_cast<double>(den), static_cast<double>(num));
  const double head = OnFloatGrid ? float_grid_head(t) : from_bits(bits(t) & 0xFFFFFFFFE0000000ull);
  thi = static_cast<float>(head);
  tlo = static_cast<float>(t - head);
}
template <typename Q, bool OnFloatGrid = false>
inline void split_quotient(F4 r0, F4 den, F4 num, F4& thi, F4& tlo) {
  D2 r_lo, r_hi, d_lo, d_hi, n_lo, n_hi;
  widen(r0, r_lo, r_hi);
  widen(den, d_lo, d_hi);
  widen(num, n_lo, n_hi);
  const D2 t_lo = Q::quotient(r_lo, d_lo, n_lo), t_hi = Q::quotient(r_hi, d_hi, n_hi);
  D2 h_lo, h_hi;
  if constexpr (OnFloatGrid) {
    h_lo = float_grid_head(t_lo);
    h_hi = float_grid_head(t_hi);
  } else {
    h_lo = from_bits(bits(t_lo) & 0xFFFFFFFFE0000000ull);
    h_hi = from_bits(bits(t_hi) & 0xFFFFFFFFE0000000ull);
  }
  thi = narrow(h_lo, h_hi);
  tlo = narrow(t_lo - h_lo, t_hi - h_hi);
}

// x < 0 by the encoding read as a signed integer: from just above -0 down
// to -inf, so false for zeros and NaNs as the ordered comparison, which a
// quiet NaN would make raise invalid. The encoding less one puts -0 and the
// positive values at or above -1, the negative NaNs at or above the
// encoding of -inf less one, and leaves the negative numbers below it.
inline bool below_zero(float x) {
  return static_cast<int32_t>(bits(x) - 1u) < static_cast<int32_t>(0xFF800000u);
}
inline I4 below_zero(F4 x) { return as_signed(bits(x) - 1u) < static_cast<int32_t>(0xFF800000u); }

// The first-quadrant value of the high-accuracy argument: positive, from
// about 1.3e-6 up unless x > 0 and the interval is the one about 0, where it
// is the arc tangent of the quotient itself.
template <typename Q, bool OnFloatGrid = false, typename V>
inline V ha_first_quadrant(V x, V y) {
  const V ax = magnitude(x), ay = magnitude(y);
  const HaConstants<V> c;
  const RowFields<V> row = row_fields(ha_row(ax, ay, c));
  const auto last = row.infinite != 0.0f;
  const V num = pick(last, -ax, ay - row.a * ax);
  const V den = pick(last, ay, row.a * ay + ax);
  V thi, tlo;
  split_quotient<Q, OnFloatGrid>(reciprocal_estimate(den), den, num, thi, tlo);
  const V s = thi * thi, s2 = s * s;
  const V q = Q::polynomial(s, s2, thi, c);
  const auto negative = below_zero(x);
  return ((((pick(negative, c.minus_pi_lo(), V{}) + (row.angle_lo + tlo)) + q) + thi) + row.angle_hi);
}
template <typename V>
inline V ha_quadrant(V v, V x, V y) {
  return quadrant(v, x, y, HaConstants<V>().pi_hi());
}
template <typename Q, bool OnFloatGrid = false, typename V>
inline V ha(V x, V y) {
  return ha_quadrant(ha_first_quadrant<Q, OnFloatGrid>(x, y), x, y);
}

}  // namespace qor_vm::complex_f::argument
