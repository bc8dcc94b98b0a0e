// Double-double primitives of the complex-double multiplication and
// division: three-part splits whose pairwise products are exact, exact
// products with their errors, sums and differences of two exact products,
// the Veltkamp head, and the squared modulus with its corrected reciprocal.
// Every operation is one IEEE double operation rounded to nearest, in the
// order written; each primitive is a template over double (one element) and
// D2 (two elements), which therefore give the same bits.
#pragma once

#include <cstdint>

#include "vm/kernels/complex_d/complex_d.h"

namespace qor_vm::complex_d::dd {

inline constexpr uint64_t kHeadMask = 0xFFFFFFFFF8000000ull;  // clears the low 27 bits
inline constexpr double kVeltkamp = 134217729.0;              // 2^27 + 1

template <typename V>
inline V clear_low27(V v) {
  return from_bits(bits(v) & kHeadMask);
}

// f = h + m + l: h and m with at most 26 significant bits, l with at most
// one, so that every product of two parts is exact.
template <typename V>
struct Split3 {
  V f, h, m, l;
};
template <typename V>
inline Split3<V> split3(V f) {
  const V h = clear_low27(f);
  const V m = clear_low27(f - h);
  return {f, h, m, (f - h) - m};
}
// The split scaled by a power of two (exact).
template <typename V>
inline Split3<V> scaled(const Split3<V>& s, double factor) {
  return {s.f * factor, s.h * factor, s.m * factor, s.l * factor};
}

// f g = p + e exactly.
template <typename V>
struct Product {
  V p, e;
};
template <typename V>
inline Product<V> exact_product(const Split3<V>& f, const Split3<V>& g) {
  const V p = f.f * g.f;
  V e = f.h * g.h - p;
  e = e + f.h * g.m;
  e = e + f.m * g.h;
  e = e + f.h * g.l;
  e = e + f.m * g.m;
  e = e + f.l * g.h;
  e = e + f.m * g.l;
  e = e + f.l * g.m;
  e = e + f.l * g.l;
  return {p, e};
}

// (p1 + e1) +- (p2 + e2) as H + L.
template <typename V>
struct Pair {
  V h, l;
};
template <typename V>
inline Pair<V> sum_of_products(Product<V> a, Product<V> b) {
  const V s = a.p + b.p;
  const V d = a.p - s;
  const V es = (b.p + d) + (a.p - (s + d));
  const V e = a.e + b.e;
  const V k = a.e - e;
  const V ee = (b.e + k) + (a.e - (e + k));
  const V h = s + e;
  return {h, ((s - h) + e) + (es + ee)};
}
template <typename V>
inline Pair<V> difference_of_products(Product<V> a, Product<V> b) {
  const V s = a.p - b.p;
  const V d = a.p - s;
  const V es = (d - b.p) + (a.p - (s + d));
  const V e = a.e - b.e;
  const V k = a.e - e;
  const V ee = (k - b.e) + (a.e - (e + k));
  const V h = s + e;
  return {h, ((s - h) + e) + (es + ee)};
}

// The upper 26 significant bits of f.
template <typename V>
inline V veltkamp_head(V f) {
  return f * kVeltkamp - (f * kVeltkamp - f);
}

// u^2 + v^2 as Sh + Sl and its reciprocal's head Rh with the error eps of
// Rh, from the splits of u and v.
template <typename V>
struct Denominator {
  V sh, sl, rh, eps;
};
template <typename V>
inline Denominator<V> denominator(const Split3<V>& u, const Split3<V>& v) {
  const V q1 = u.h * u.h, q2 = v.h * v.h;
  const V s = q1 + q2;
  const V d = q1 - s;
  const V es = (q2 + d) + (q1 - (s + d));
  const V t = (u.h + u.f) * (u.m + u.l) + (v.h + v.f) * (v.m + v.l);
  const V sh = veltkamp_head(s);
  const V sl = (s - sh) + (es + t);
  const V rh = veltkamp_head(1.0 / sh);
  const V eps = (1.0 - sh * rh) - sl * rh;
  return {sh, sl, rh, eps};
}

}  // namespace qor_vm::complex_d::dd
