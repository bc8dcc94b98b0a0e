// The x87 control word of the complex kernels whose vector paths compute
// nothing on the x87 unit (exponentials, logarithms, float square roots),
// for either precision: every report and every element of the
// extended-precision routines runs under 64-bit precision, round to nearest,
// wherever in the call it comes; a callback's own change of the word holds
// for the rest of the call; the caller's whole word comes back on return.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"

namespace ctest::x87_word {

inline std::vector<uint16_t> g_seen;  // precision and rounding field at each report
// The first report's callback may set 53-bit precision, round to nearest.
inline bool g_first_report_sets_53 = false;
inline int word_callback(ZamErrorContext* c) {
  g_seen.push_back(static_cast<uint16_t>(x87_control() & 0x0F00));
  if (g_first_report_sets_53 && g_seen.size() == 1)
    set_x87_control(static_cast<uint16_t>((x87_control() & 0xF0FF) | 0x0200));
  return recording_callback(c);
}

// Caller words: 64 bits nearest, 64 bits toward zero, 53 bits, 24 bits,
// 24 bits toward zero.
inline constexpr uint16_t kCallerWords[] = {0x037F, 0x0F7F, 0x027F, 0x007F, 0x0C7F};

// |got - want| in units of the last place of want, for a finite want.
template <typename T>
double ulps(T got, long double want) {
  const T w = static_cast<T>(want);
  const T step = std::nextafter(w, std::numeric_limits<T>::infinity()) - w;
  return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / step);
}

// e^(1/2) (cos 1/4 + i sin 1/4) in extended precision.
inline const long double kOrdinaryRe = std::exp(0.5L) * std::cos(0.25L);
inline const long double kOrdinaryIm = std::exp(0.5L) * std::sin(0.25L);

struct ReportingKernel {
  const char* what;
  void (*run)(int32_t n, const double* parts, void* out);  // n elements of (re, im) pairs given in double
  double big_re;  // (big_re, 1/2) overflows both parts and is reported
  bool is_float;
};

template <typename T, typename Fn>
void run_as(Fn fn, int32_t n, const double* parts, void* out) {
  std::vector<T> in(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) in[static_cast<size_t>(i)] = {static_cast<decltype(T::re)>(parts[2 * i]),
                                                               static_cast<decltype(T::re)>(parts[2 * i + 1])};
  fn(n, in.data(), static_cast<T*>(out));
}

struct WordCase {
  int32_t n;
  std::vector<int32_t> overflowing;  // positions of the overflowing element; (1/2, 1/4) elsewhere
  bool first_report_sets_53;
  const char* why;
};

// Every kernel of `kernels` over calls with overflowing elements at the
// cases' positions, under every caller word: the word each report sees, the
// reports, the caller's word on return and every element's value.
template <size_t N>
void check_at_reports_and_on_return(const ReportingKernel (&kernels)[N]) {
  const WordCase cases[] = {
      {1, {0}, false, "one element"},
      {16, {9}, false, "one report amid ordinary elements"},
      {17, {0, 16}, false, "the first and the last element"},
      {16, {}, false, "no overflow: no report"},
      {1000, {}, false, "a long call without reports"},
      {16, {3, 12}, true, "the callback's word holds for the second report of a block"},
      {1000, {5, 700}, true, "the callback's word holds for a report of a later block"},
  };
  for (const ReportingKernel& k : kernels) {
    for (const WordCase& c : cases) {
      for (const uint16_t caller : kCallerWords) {
        Recording rec;
        qor_zam_kernel_GetThreadState()->callback = word_callback;
        g_seen.clear();
        g_first_report_sets_53 = c.first_report_sets_53;
        std::vector<double> parts;
        for (int32_t i = 0; i < c.n; ++i) {
          const bool big = std::find(c.overflowing.begin(), c.overflowing.end(), i) != c.overflowing.end();
          parts.push_back(big ? k.big_re : 0.5);
          parts.push_back(big ? 0.5 : 0.25);
        }
        std::vector<CD> out_d(static_cast<size_t>(c.n));
        std::vector<CF> out_f(static_cast<size_t>(c.n));
        void* out = k.is_float ? static_cast<void*>(out_f.data()) : static_cast<void*>(out_d.data());
        const Registers after = under(kCsrDefault, caller, [&] { k.run(c.n, parts.data(), out); });
        std::vector<uint16_t> want;
        for (size_t j = 0; j < c.overflowing.size(); ++j)
          want.push_back(c.first_report_sets_53 && j > 0 ? 0x0200 : 0x0300);
        EXPECT_EQ(g_seen, want) << k.what << ": " << c.why << ", caller word " << caller;
        EXPECT_EQ(reports().size(), c.overflowing.size()) << k.what << ": " << c.why;
        for (size_t j = 0; j < c.overflowing.size() && j < reports().size(); ++j) {
          EXPECT_EQ(reports()[j].status, ZAM_STATUS_OVERFLOW);
          EXPECT_EQ(reports()[j].index, c.overflowing[j]);
        }
        // The word is loaded back only when the kernel had to load it: a
        // caller already at 64 bits, round to nearest, keeps what a callback set.
        const bool kept = c.first_report_sets_53 && !c.overflowing.empty() && (caller & 0x0F00) == 0x0300;
        EXPECT_EQ(after.x87, kept ? static_cast<uint16_t>((caller & 0xF0FF) | 0x0200) : caller)
            << k.what << ": " << c.why << ", the caller's word " << caller;
        for (int32_t i = 0; i < c.n; ++i) {
          const bool big = parts[2 * static_cast<size_t>(i)] != 0.5;
          const double re = k.is_float ? out_f[static_cast<size_t>(i)].re : out_d[static_cast<size_t>(i)].re;
          const double im = k.is_float ? out_f[static_cast<size_t>(i)].im : out_d[static_cast<size_t>(i)].im;
          if (big) {
            EXPECT_TRUE(re == inf && im == inf) << k.what << ": " << c.why << " at " << i;
          } else if (k.is_float) {
            EXPECT_LE(ulps(static_cast<float>(re), kOrdinaryRe), 2.0) << k.what << " at " << i;
            EXPECT_LE(ulps(static_cast<float>(im), kOrdinaryIm), 2.0) << k.what << " at " << i;
          } else {
            EXPECT_LE(ulps(re, kOrdinaryRe), 1.0) << k.what << " at " << i;
            EXPECT_LE(ulps(im, kOrdinaryIm), 1.0) << k.what << " at " << i;
          }
        }
      }
    }
  }
}

// The extended-precision routine on z under the x87 word `word` (the test's
// own call, for the reference and to show that the word matters for z).
inline CD routine_under(Routine f, CD z, uint16_t word) {
  const uint16_t saved = x87_control();
  set_x87_control(word);
  CD w;
  f(&w, &z);
  set_x87_control(saved);
  return w;
}
inline CF narrowed(CD w) { return {static_cast<float>(w.re), static_cast<float>(w.im)}; }

struct ScalarKernel {
  const char* what;
  void (*run_f)(int32_t, const CF*, CF*);  // one of these two
  void (*run_d)(int32_t, const CD*, CD*);
  Routine routine;
  CD special;  // an element the kernel hands to the routine
};

// Elements of the extended-precision routines compute under 64-bit
// precision, round to nearest, wherever they come in a call of ordinary
// elements (which take the vector paths), whatever the caller's word, and
// the caller's word comes back on return. Each special element is one whose
// routine result differs under the caller's 24-bit toward-zero word, so that
// a kernel that did not set the word fails.
template <size_t N>
void check_scalar_elements(const ScalarKernel (&kernels)[N]) {
  struct Placement {
    int32_t n;
    std::vector<int32_t> special;
    const char* why;
  };
  const Placement placements[] = {
      {1, {0}, "one element"},
      {17, {16}, "the last element of a call with a partial unit"},
      {40, {0, 33}, "the first element and one of a later block"},
      {1000, {999}, "the last element of a long call"},
  };
  for (const ScalarKernel& k : kernels) {
    const CD want = routine_under(k.routine, k.special, 0x037F);
    const CD wrong = routine_under(k.routine, k.special, 0x0C7F);
    const bool is_float = k.run_f != nullptr;
    ASSERT_FALSE(is_float ? same_bits(narrowed(want), narrowed(wrong)) : same_bits(want, wrong))
        << k.what << ": the element does not show the word";
    for (const Placement& p : placements) {
      for (const uint16_t caller : kCallerWords) {
        Recording rec;
        std::vector<CD> in_d(static_cast<size_t>(p.n), CD{0.75, -0.5}), out_d(in_d.size());
        for (const int32_t i : p.special) in_d[static_cast<size_t>(i)] = k.special;
        std::vector<CF> in_f, out_f(in_d.size());
        for (const CD& z : in_d) in_f.push_back({static_cast<float>(z.re), static_cast<float>(z.im)});
        const Registers after = under(kCsrDefault, caller, [&] {
          if (is_float)
            k.run_f(p.n, in_f.data(), out_f.data());
          else
            k.run_d(p.n, in_d.data(), out_d.data());
        });
        EXPECT_EQ(after.x87, caller) << k.what << ": " << p.why;
        EXPECT_TRUE(reports().empty()) << k.what << ": " << p.why;
        for (const int32_t i : p.special) {
          const size_t j = static_cast<size_t>(i);
          if (is_float)
            EXPECT_TRUE(same_bits(out_f[j], narrowed(want)))
                << k.what << ": " << p.why << ", caller word " << caller << " at " << i << ": " << show(out_f[j]);
          else
            EXPECT_TRUE(same_bits(out_d[j], want))
                << k.what << ": " << p.why << ", caller word " << caller << " at " << i << ": " << show(out_d[j]);
        }
      }
    }
  }
}

}  // namespace ctest::x87_word
