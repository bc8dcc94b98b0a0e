// NaN results of the complex kernels of either precision do not depend on
// where the element stands: a NaN element (NaNs with distinct payloads,
// signalling and quiet, in one or several of its parts) placed at every
// position of arrays of length 1 to 40, among ordinary elements, and in
// place, gives the bits of its one-element call. Then the NaNs themselves:
// multiplication by the conjugate gives exactly what multiplication by the
// conjugated operand gives, and the NaN parts of the products and quotients
// are input NaNs made quiet (or the default NaN).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"

namespace ctest::nan_payload {

inline constexpr int kMaxLength = 40;

inline float quiet(float v) { return fbits(bits(v) | 0x00400000u); }
inline double quiet(double v) { return dbits(bits(v) | 0x0008000000000000ull); }

template <typename T>
std::string hex(T v) {
  char t[32];
  std::snprintf(t, sizeof t, "%#llx", static_cast<unsigned long long>(bits(v)));
  return t;
}
template <typename T>
std::string hex2(T z) {
  char t[64];
  std::snprintf(t, sizeof t, "(%#llx, %#llx)", static_cast<unsigned long long>(bits(z.re)),
                static_cast<unsigned long long>(bits(z.im)));
  return t;
}
template <typename T>
std::string show_any(T v) {
  if constexpr (std::is_floating_point_v<T>) {
    return hex(v);
  } else {
    return hex2(v);
  }
}

// Ordinary elements around the NaN element.
template <typename T>
T filler(int i) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(0.75 + 0.125 * (i % 7));
  } else {
    using P = decltype(T::re);
    return T{static_cast<P>(0.75 + 0.125 * (i % 7)), static_cast<P>(-1.5 + 0.25 * (i % 5))};
  }
}

// Places e at every position p of arrays of every length n and compares the
// result at p with the one-element call; in place as well.
template <typename A, typename R>
void check_positions(void (*kernel)(int32_t, const A*, R*), A e, const char* what) {
  R single;
  kernel(1, &e, &single);
  for (int n = 1; n <= kMaxLength; ++n) {
    for (int p = 0; p < n; ++p) {
      std::vector<A> a(n);
      for (int i = 0; i < n; ++i) a[i] = filler<A>(i);
      a[p] = e;
      std::vector<R> r(n);
      kernel(n, a.data(), r.data());
      ASSERT_TRUE(same_bits(r[p], single))
          << what << " n=" << n << " p=" << p << " got " << show_any(r[p]) << " alone " << show_any(single);
      if constexpr (sizeof(A) == sizeof(R)) {
        kernel(n, a.data(), reinterpret_cast<R*>(a.data()));
        ASSERT_TRUE(same_bits(reinterpret_cast<const R*>(a.data())[p], single)) << what << " in place n=" << n << " p=" << p;
      }
    }
  }
}

template <typename T>
void check_positions(void (*kernel)(int32_t, const T*, const T*, T*), T x, T y, const char* what) {
  T single;
  kernel(1, &x, &y, &single);
  for (int n = 1; n <= kMaxLength; ++n) {
    for (int p = 0; p < n; ++p) {
      std::vector<T> a(n), b(n);
      for (int i = 0; i < n; ++i) {
        a[i] = filler<T>(i);
        b[i] = filler<T>(i + 3);
      }
      a[p] = x;
      b[p] = y;
      std::vector<T> r(n);
      kernel(n, a.data(), b.data(), r.data());
      ASSERT_TRUE(same_bits(r[p], single))
          << what << " n=" << n << " p=" << p << " got " << hex2(r[p]) << " alone " << hex2(single);
      std::vector<T> a2 = a, b2 = b;
      kernel(n, a2.data(), b.data(), a2.data());
      ASSERT_TRUE(same_bits(a2[p], single)) << what << " in place (a) n=" << n << " p=" << p;
      kernel(n, a.data(), b2.data(), b2.data());
      ASSERT_TRUE(same_bits(b2[p], single)) << what << " in place (b) n=" << n << " p=" << p;
    }
  }
}

// The NaN elements of one type: a NaN in one part or in both, in both
// orders of payload.
template <typename T>
std::vector<T> unary_cases(decltype(T::re) n1, decltype(T::re) n2, decltype(T::re) n3) {
  using P = decltype(T::re);
  const P u = 1.5, w = -2.5, z = 0.0;
  const P inf = static_cast<P>(INFINITY);
  return {{n1, u}, {w, n2}, {n1, n2}, {n2, n1}, {n3, n1}, {n2, z}, {z, n3}, {inf, n1}, {n2, -inf}};
}

// Two operands: one NaN in each of the four parts, two NaNs in every pair of
// parts, all four, with distinct payloads.
template <typename T>
std::vector<std::pair<T, T>> binary_cases(decltype(T::re) n1, decltype(T::re) n2, decltype(T::re) n3) {
  using P = decltype(T::re);
  const P u = 1.25, w = -0.625, inf = static_cast<P>(INFINITY);
  return {
      {{n1, u}, {u, w}},   {{u, n1}, {w, u}},   {{u, w}, {n1, u}},   {{u, w}, {w, n1}},    // one NaN
      {{n1, n2}, {u, w}},  {{u, w}, {n2, n3}},                                           // one operand
      {{n1, u}, {n2, w}},  {{n1, u}, {w, n2}},  {{u, n1}, {n2, w}},  {{u, n1}, {w, n2}},  // one each
      {{n2, u}, {n1, w}},  {{u, n3}, {w, n1}},                                           // reversed
      {{n1, n2}, {n3, n1}}, {{n3, n1}, {n2, n3}},                                        // all four
      {{inf, u}, {n1, n2}}, {{n1, n2}, {w, -inf}},                                       // with infinities
      {{n1, inf}, {n2, n3}}, {{n2, n3}, {inf, n1}},
  };
}

// A family by name and its table of slots.
template <typename Kernel>
struct Named {
  const char* name;
  const Kernel* table;
};

// Every one-argument family of T, every slot, every NaN element made of the
// payloads n1, n2, n3.
template <typename T, typename Kernel, size_t N>
void check_one_argument_families(const Named<Kernel> (&families)[N], decltype(T::re) n1, decltype(T::re) n2,
                                 decltype(T::re) n3) {
  for (const Named<Kernel>& f : families)
    for (int s = 0; s < 3; ++s)
      for (T e : unary_cases<T>(n1, n2, n3))
        check_positions<T, T>(f.table[s], e, (std::string(f.name) + " " + slot_name(s) + " " + hex2(e)).c_str());
}

// The modulus and the argument (abs, arg: their families' names) of T.
template <typename T, typename Kernel>
void check_to_real_families(const Named<Kernel>& abs, const Named<Kernel>& arg, decltype(T::re) n1,
                            decltype(T::re) n2, decltype(T::re) n3) {
  using P = decltype(T::re);
  for (int s = 0; s < 3; ++s) {
    for (T e : unary_cases<T>(n1, n2, n3)) {
      const std::string tag = std::string(slot_name(s)) + " " + hex2(e);
      check_positions<T, P>(abs.table[s], e, (std::string(abs.name) + " " + tag).c_str());
      check_positions<T, P>(arg.table[s], e, (std::string(arg.name) + " " + tag).c_str());
    }
  }
}

// CIS of the real NaNs n1, n2, n3.
template <typename T, typename Kernel>
void check_cis(const Named<Kernel>& cis, decltype(T::re) n1, decltype(T::re) n2, decltype(T::re) n3) {
  using P = decltype(T::re);
  for (int s = 0; s < 3; ++s)
    for (P e : {n1, n2, n3})
      check_positions<P, T>(cis.table[s], e, (std::string(cis.name) + " " + slot_name(s)).c_str());
}

// Every two-argument family of T, every slot, every pair of operands.
template <typename T, typename Kernel, size_t N>
void check_two_argument_families(const Named<Kernel> (&families)[N], decltype(T::re) n1, decltype(T::re) n2,
                                 decltype(T::re) n3) {
  for (const Named<Kernel>& f : families)
    for (int s = 0; s < 3; ++s)
      for (const auto& [x, y] : binary_cases<T>(n1, n2, n3))
        check_positions<T>(f.table[s], x, y,
                           (std::string(f.name) + " " + slot_name(s) + " " + hex2(x) + " " + hex2(y)).c_str());
}

// Multiplication by the conjugate is multiplication by (u, -v) bit for bit,
// NaNs included, in the low- and high-accuracy slots (one scalar routine
// serves both functions).
template <typename T, typename Table>
void check_conjugate_product(Table mul_by_conj, Table mul, const std::vector<std::pair<T, T>>& cases, const char* what) {
  for (const auto& [x, y] : cases) {
    for (int s = 0; s < 2; ++s) {
      T via_conj, via_mul;
      T conj_y = y;
      conj_y.im = -conj_y.im;
      mul_by_conj[s](1, &x, &y, &via_conj);
      mul[s](1, &x, &conj_y, &via_mul);
      EXPECT_TRUE(same_bits(via_conj, via_mul))
          << what << " " << slot_name(s) << " " << hex2(x) << " " << hex2(y) << ": " << hex2(via_conj) << " vs "
          << hex2(via_mul);
    }
  }
}

// Every NaN part of a product or quotient is one of the operands' NaNs made
// quiet (its sign may be flipped by a negation), or the default NaN.
template <typename T>
bool from_operands(decltype(T::re) part, T x, T y) {
  using P = decltype(T::re);
  if (!std::isnan(part)) return true;
  const auto magnitude = [](P v) { return bits(std::fabs(v)); };
  if (magnitude(part) == magnitude(std::numeric_limits<P>::quiet_NaN())) return true;
  for (P v : {x.re, x.im, y.re, y.im})
    if (std::isnan(v) && magnitude(part) == magnitude(quiet(v))) return true;
  return false;
}

// Every two-argument family of T but the power (`power`: its name), every
// slot: the NaN parts come from the operands.
template <typename T, typename Kernel, size_t N>
void check_product_nans(const Named<Kernel> (&families)[N], const char* power, decltype(T::re) n1,
                        decltype(T::re) n2, decltype(T::re) n3) {
  for (const Named<Kernel>& f : families) {
    if (std::string(f.name) == power) continue;
    for (int s = 0; s < 3; ++s)
      for (const auto& [x, y] : binary_cases<T>(n1, n2, n3)) {
        T r;
        f.table[s](1, &x, &y, &r);
        EXPECT_TRUE(from_operands(r.re, x, y) && from_operands(r.im, x, y))
            << f.name << " " << slot_name(s) << " " << hex2(x) << " " << hex2(y) << " gave " << hex2(r);
      }
  }
}

}  // namespace ctest::nan_payload
