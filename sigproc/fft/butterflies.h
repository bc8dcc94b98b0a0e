// Butterflies of both FFT engines, over a lane type: F4 (four floats) or D2
// (two doubles). A complex vector Cv holds one lane vector of real parts and
// one of imaginary parts, so every formula is the scalar formula lane by lane
// and no shuffle enters the arithmetic. A multiplication by +-i is a swap of
// the two vectors with its sign taken into the add or subtract that follows.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

namespace sigp_lanes {

struct F4 {
  using Scalar = float;
  __m128 v;
  static F4 splat(float x) { return {_mm_set1_ps(x)}; }
  static F4 load(const float* p) { return {_mm_loadu_ps(p)}; }
  static void store(float* p, F4 a) { _mm_storeu_ps(p, a.v); }
  static F4 load_aligned(const float* p) { return {_mm_load_ps(p)}; }
  static void store_aligned(float* p, F4 a) { _mm_store_ps(p, a.v); }
};
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 flip_sign(F4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }

struct D2 {
  using Scalar = double;
  __m128d v;
  static D2 splat(double x) { return {_mm_set1_pd(x)}; }
  static D2 load(const double* p) { return {_mm_loadu_pd(p)}; }
  static void store(double* p, D2 a) { _mm_storeu_pd(p, a.v); }
  static D2 load_aligned(const double* p) { return {_mm_load_pd(p)}; }
  static void store_aligned(double* p, D2 a) { _mm_store_pd(p, a.v); }
};
inline D2 operator+(D2 a, D2 b) { return {_mm_add_pd(a.v, b.v)}; }
inline D2 operator-(D2 a, D2 b) { return {_mm_sub_pd(a.v, b.v)}; }
inline D2 operator*(D2 a, D2 b) { return {_mm_mul_pd(a.v, b.v)}; }
inline D2 flip_sign(D2 a) { return {_mm_xor_pd(a.v, _mm_set1_pd(-0.0))}; }

template <typename L>
struct Cv {
  L re, im;
};

template <typename L>
inline Cv<L> add(Cv<L> a, Cv<L> b) { return {a.re + b.re, a.im + b.im}; }
template <typename L>
inline Cv<L> sub(Cv<L> a, Cv<L> b) { return {a.re - b.re, a.im - b.im}; }
// a - i b and a + i b.
template <typename L>
inline Cv<L> sub_i(Cv<L> a, Cv<L> b) { return {a.re + b.im, a.im - b.re}; }
template <typename L>
inline Cv<L> add_i(Cv<L> a, Cv<L> b) { return {a.re - b.im, a.im + b.re}; }

// a w for the stored w = (c, d) (forward), a conj(w) (inverse); each product
// rounded before the sum.
template <bool Inverse, typename L>
inline Cv<L> twiddle(Cv<L> a, L c, L d) {
  if (Inverse) return {a.re * c + a.im * d, a.im * c - a.re * d};
  return {a.re * c - a.im * d, a.im * c + a.re * d};
}

// Radix-4 butterfly on the sub-sequences a0..a3:
// t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = a1 - a3;
// y0 = t0 + t2, y2 = t0 - t2, y1 = t1 -+ i t3, y3 = t1 +- i t3.
template <bool Inverse, typename L>
inline void radix4(const Cv<L> a[4], Cv<L> y[4]) {
  const Cv<L> t0 = add(a[0], a[2]), t1 = sub(a[0], a[2]);
  const Cv<L> t2 = add(a[1], a[3]), t3 = sub(a[1], a[3]);
  y[0] = add(t0, t2);
  y[2] = sub(t0, t2);
  y[1] = Inverse ? add_i(t1, t3) : sub_i(t1, t3);
  y[3] = Inverse ? sub_i(t1, t3) : add_i(t1, t3);
}

// The eighth-turn rotations of the radix-8 butterfly, u by e^(-+i pi/4) and v
// by e^(-+3i pi/4), each with sqrt(1/2) replaced by the constant k:
//   multiply first: p = k u.re, q = k u.im, r = -k v.re, t = -k v.im, then
//     U = (p + q, q - p), V = (r - t, t + r) (inverse (p - q, q + p), (r + t, t - r));
//   sum first: U = ((u.re + u.im) k, (u.im - u.re) k),
//     V = ((v.re - v.im) (-k), (v.re + v.im) (-k)) (inverse
//     ((u.re - u.im) k, (u.re + u.im) k), ((v.re + v.im) (-k), (v.im - v.re) (-k))).
template <bool Inverse, typename L>
inline void rotate_multiply_first(Cv<L> u, Cv<L> v, L k, L minus_k, Cv<L>& U, Cv<L>& V) {
  const L p = k * u.re, q = k * u.im, r = minus_k * v.re, t = minus_k * v.im;
  if (Inverse) {
    U = {p - q, q + p};
    V = {r + t, t - r};
  } else {
    U = {p + q, q - p};
    V = {r - t, t + r};
  }
}
template <bool Inverse, typename L>
inline void rotate_sum_first(Cv<L> u, Cv<L> v, L k, L minus_k, Cv<L>& U, Cv<L>& V) {
  if (Inverse) {
    U = {(u.re - u.im) * k, (u.re + u.im) * k};
    V = {(v.re + v.im) * minus_k, (v.im - v.re) * minus_k};
  } else {
    U = {(u.re + u.im) * k, (u.im - u.re) * k};
    V = {(v.re - v.im) * minus_k, (v.re + v.im) * minus_k};
  }
}

// Radix-8 butterfly on the sub-sequences A0..A7: the 4-point transforms E of
// (A0, A2, A4, A6) and O of (A1, A3, A5, A7) by the radix-4 rule, then
// y_q = E_q + z_q and y_(q+4) = E_q - z_q with z0 = O0, z1 and z3 the
// rotations of O1 and O3 (Rotation::rotate), z2 = -+i O2.
template <bool Inverse, typename Rotation, typename L>
inline void radix8(const Cv<L> A[8], Cv<L> y[8]) {
  const Cv<L> s04 = add(A[0], A[4]), d04 = sub(A[0], A[4]);
  const Cv<L> s26 = add(A[2], A[6]), d26 = sub(A[2], A[6]);
  const Cv<L> s15 = add(A[1], A[5]), d15 = sub(A[1], A[5]);
  const Cv<L> s37 = add(A[3], A[7]), d37 = sub(A[3], A[7]);
  const Cv<L> E0 = add(s04, s26), E2 = sub(s04, s26);
  const Cv<L> O0 = add(s15, s37), O2 = sub(s15, s37);
  Cv<L> E1, E3, O1, O3;
  if (Inverse) {
    E1 = add_i(d04, d26), E3 = sub_i(d04, d26), O1 = add_i(d15, d37), O3 = sub_i(d15, d37);
  } else {
    E1 = sub_i(d04, d26), E3 = add_i(d04, d26), O1 = sub_i(d15, d37), O3 = add_i(d15, d37);
  }
  Cv<L> U, V;
  Rotation::template rotate<Inverse>(O1, O3, U, V);
  y[0] = add(E0, O0);
  y[4] = sub(E0, O0);
  y[1] = add(E1, U);
  y[5] = sub(E1, U);
  y[3] = add(E3, V);
  y[7] = sub(E3, V);
  y[2] = Inverse ? add_i(E2, O2) : sub_i(E2, O2);
  y[6] = Inverse ? sub_i(E2, O2) : add_i(E2, O2);
}

inline float float_of_bits(uint32_t bits) {
  union {
    uint32_t u;
    float f;
  } value{bits};
  return value.f;
}

// The rotation policies of the two engines.
struct FloatRadixRotation {  // radix passes and block transforms: 0x3F3504F4, multiply first
  template <bool Inverse>
  static void rotate(Cv<F4> u, Cv<F4> v, Cv<F4>& U, Cv<F4>& V) {
    rotate_multiply_first<Inverse>(u, v, F4::splat(float_of_bits(0x3F3504F4u)),
                                   F4::splat(float_of_bits(0xBF3504F4u)), U, V);
  }
};
struct FloatColumnRotation {  // column passes: 0x3F3504F3, sum first
  template <bool Inverse>
  static void rotate(Cv<F4> u, Cv<F4> v, Cv<F4>& U, Cv<F4>& V) {
    rotate_sum_first<Inverse>(u, v, F4::splat(float_of_bits(0x3F3504F3u)),
                              F4::splat(float_of_bits(0xBF3504F3u)), U, V);
  }
};
inline constexpr double kDoubleRadixRoot = 0.7071067811865475;   // just below sqrt(1/2)
inline constexpr double kDoubleColumnRoot = 0.7071067811865476;  // sqrt(1/2) rounded
struct DoubleFirstRotation {  // first pass: sum first
  template <bool Inverse>
  static void rotate(Cv<D2> u, Cv<D2> v, Cv<D2>& U, Cv<D2>& V) {
    rotate_sum_first<Inverse>(u, v, D2::splat(kDoubleRadixRoot), D2::splat(-kDoubleRadixRoot), U, V);
  }
};
struct DoubleRadixRotation {  // middle and final passes: multiply first
  template <bool Inverse>
  static void rotate(Cv<D2> u, Cv<D2> v, Cv<D2>& U, Cv<D2>& V) {
    rotate_multiply_first<Inverse>(u, v, D2::splat(kDoubleRadixRoot), D2::splat(-kDoubleRadixRoot),
                                   U, V);
  }
};
struct DoubleColumnRotation {  // column passes: sum first, the rounded root
  template <bool Inverse>
  static void rotate(Cv<D2> u, Cv<D2> v, Cv<D2>& U, Cv<D2>& V) {
    rotate_sum_first<Inverse>(u, v, D2::splat(kDoubleColumnRoot), D2::splat(-kDoubleColumnRoot), U,
                              V);
  }
};

// rev_R(s): the two (radix 4) or three (radix 8) bits of s reversed.
inline constexpr int kRev4[4] = {0, 2, 1, 3};
inline constexpr int kRev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace sigp_lanes
