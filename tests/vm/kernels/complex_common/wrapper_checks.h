// The checks of the complex functions that wrap the extended-precision
// routines, for either precision: each family's table of the wrapped
// functions, the routine's result as the element's expected bits (narrowed
// for float), reports, special values, the x87 word and lengths.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"
#include "vm/xprec/xprec.h"

namespace ctest::wrappers {

// One wrapped function of a precision: its kernels (Pow and Powx apart, one
// argument), its routine, and whether it reports overflow.
template <typename T>
struct Wrapper {
  const char* function;
  const Unary<T, T>* tab;
  Routine routine;
  bool reports;
};

// The first letter of the family names of T's precision.
template <typename T>
constexpr char prefix() {
  return std::is_same_v<T, CF> ? 'c' : 'z';
}

// The element widened for the routine, and the routine's value as an
// element of T (narrowed for float).
template <typename T>
CD widened(T z) {
  return {z.re, z.im};
}
template <typename T>
T as_element(CD w) {
  return {static_cast<decltype(T::re)>(w.re), static_cast<decltype(T::re)>(w.im)};
}

// The power routine under the x87 setting the kernels use (64-bit, nearest).
inline CD reference_pow(CD x, CD y) {
  const uint16_t saved = x87_control();
  set_x87_control(static_cast<uint16_t>((saved & 0xF0FF) | 0x0300));
  CD w;
  xprec_cpow(&w, &x, &y);
  set_x87_control(saved);
  return w;
}

// Each element is the routine's result, narrowed for float, in every slot;
// the slots hold one kernel; nothing is reported but overflow from finite,
// nonzero parts.
template <typename T, size_t N>
void check_routine_values_and_reports(const Wrapper<T> (&table)[N], const std::vector<T>& args) {
  for (const Wrapper<T>& w : table) {
    EXPECT_EQ(w.tab[0], w.tab[1]);
    EXPECT_EQ(w.tab[1], w.tab[2]);
    Recording rec;
    std::vector<T> r(args.size());
    w.tab[1](static_cast<int32_t>(args.size()), args.data(), r.data());
    size_t expected_reports = 0;
    for (size_t i = 0; i < args.size(); ++i) {
      const T want = as_element<T>(extended(w.routine, widened(args[i])));
      EXPECT_TRUE(same_bits(r[i], want)) << prefix<T>() << w.function << show(args[i]) << " " << show(r[i]);
      const bool ordinary =
          std::isfinite(args[i].re) && std::isfinite(args[i].im) && args[i].re != 0 && args[i].im != 0;
      if (w.reports && ordinary && (std::isinf(want.re) || std::isinf(want.im))) ++expected_reports;
    }
    EXPECT_EQ(reports().size(), expected_reports) << prefix<T>() << w.function;
    for (const Report& rep : reports()) EXPECT_EQ(rep.name, std::string("v") + prefix<T>() + w.function);
  }
}

// Special values that stay as this library's table of complex special
// values fixes them, although newer conventions differ: ctan(+-inf +- i0)
// and ctan(NaN +- i0) are (NaN, NaN), not (NaN, +-0); ctanh(+-0 +- i inf)
// and ctanh(+-0 + i NaN) are (NaN, NaN), not (+-0, NaN); cacosh(+-0 + i NaN)
// is (NaN, NaN), not (NaN, pi/2). cacos(+-0 + i NaN) is (pi/2, NaN), as
// both have it. Every slot, alone and among other elements.
template <typename T, size_t N>
void check_kept_special_values(const Wrapper<T> (&table)[N]) {
  const double inf = INFINITY, nan = NAN, pio2 = 1.5707963267948966;
  const struct {
    const char* function;
    CD z;
    double re, im;  // NaN: any NaN
  } cases[] = {
      {"Tan", {inf, 0.0}, nan, nan},     {"Tan", {-inf, -0.0}, nan, nan},   {"Tan", {nan, 0.0}, nan, nan},
      {"Tan", {nan, -0.0}, nan, nan},    {"Tanh", {0.0, inf}, nan, nan},    {"Tanh", {-0.0, -inf}, nan, nan},
      {"Tanh", {0.0, nan}, nan, nan},    {"Tanh", {-0.0, nan}, nan, nan},   {"Acosh", {0.0, nan}, nan, nan},
      {"Acosh", {-0.0, nan}, nan, nan},  {"Acos", {0.0, nan}, pio2, nan},   {"Acos", {-0.0, nan}, pio2, nan},
  };
  using Part = decltype(T::re);
  auto part_matches = [](Part got, Part want) { return std::isnan(want) ? std::isnan(got) : got == want; };
  for (const auto& c : cases) {
    const Wrapper<T>* w = nullptr;
    for (const Wrapper<T>& candidate : table)
      if (std::strcmp(candidate.function, c.function) == 0) w = &candidate;
    ASSERT_NE(w, nullptr) << c.function;
    for (int s = 0; s < 3; ++s) {
      for (int32_t n : {1, 5}) {
        Recording rec;
        std::vector<T> z(n, as_element<T>(CD{0.5, -0.25}));
        z[n - 1] = as_element<T>(c.z);
        std::vector<T> r(n);
        w->tab[s](n, z.data(), r.data());
        EXPECT_TRUE(part_matches(r[n - 1].re, static_cast<Part>(c.re)) &&
                    part_matches(r[n - 1].im, static_cast<Part>(c.im)))
            << prefix<T>() << c.function << show(c.z) << " gave " << show(r[n - 1]);
        EXPECT_TRUE(reports().empty());
      }
    }
  }
}

// The x87 word of the caller, whatever its precision and rounding, comes
// back unchanged and does not change the results.
template <typename T, size_t N>
void check_caller_x87_words(const Wrapper<T> (&table)[N], const std::vector<T>& args) {
  for (uint16_t caller : {uint16_t{0x037F}, uint16_t{0x027F}, uint16_t{0x0C7F}, uint16_t{0x007F}}) {
    for (const Wrapper<T>& w : table) {
      std::vector<T> r(args.size());
      Recording rec;
      const Registers after =
          under(kCsrDefault, caller, [&] { w.tab[0](static_cast<int32_t>(args.size()), args.data(), r.data()); });
      EXPECT_EQ(after.x87, caller);
      for (size_t i = 0; i < args.size(); ++i)
        EXPECT_TRUE(same_bits(r[i], as_element<T>(extended(w.routine, widened(args[i]))))) << w.function;
    }
  }
}

template <typename T, size_t N>
void check_wrapper_lengths(const Wrapper<T> (&table)[N], const std::vector<T>& args) {
  for (const Wrapper<T>& w : table)
    check_lengths<T, T>(w.tab[1], std::vector<T>(args.begin(), args.begin() + 10), w.function);
}

}  // namespace ctest::wrappers
