// The double logarithms' low-accuracy and enhanced-performance kernels on
// blocks broken by arguments at the edges of the ordinary range, read on
// their high words: the smallest normal numbers (all lanes to the vector
// formula for low accuracy; below 2^-1022 (1 + 2^-20) the enhanced-
// performance kernel takes them one by one), the largest subnormal, the
// largest finite number, the infinities, quiet and signalling NaNs of both
// signs, the zeros and negative numbers, each with low words 0, 1 and all
// ones. Each such argument stands alone at chosen places of calls of 1 to 80
// elements (both sides of the block of eight and the single
// vectors after it), among positive normal arguments over the whole range,
// in every alignment, apart and in place, in both denormal modes. Every
// result is checked against MPFR within the slot's bound, or against its
// exact value (the infinities, NaNs and domain errors), and the zeros and
// the domain errors are the only reports, in index order (under the
// flushing mode the low-accuracy routine reads a subnormal as a zero). The
// enhanced-performance kernel raises the denormal flag exactly where a
// positive subnormal argument is present, among ordinary ones.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"

namespace vmtest {

inline void check_double_log_word_edges(Kernel<double> kernel, int slot_index, double bound,
                                        qor_test::MpfrUnary reference) {
  const uint64_t high_words[] = {0x00100000u, 0x00100001u, 0x000FFFFFu, 0x00000000u, 0x7FEFFFFFu, 0x7FF00000u,
                                 0x7FF80000u, 0x7FFFFFFFu, 0x80000000u, 0x800FFFFFu, 0x80100000u, 0xBFF00000u,
                                 0xFFEFFFFFu, 0xFFF00000u, 0xFFF80000u, 0xFFFFFFFFu};
  const uint64_t low_words[] = {0u, 1u, 0xFFFFFFFFu};
  const int32_t lengths[] = {1, 2, 7, 8, 9, 10, 15, 16, 17, 24, 25, 41, 80};
  auto ordinary = [](int32_t i) {
    static const double kScales[] = {2.2250738585072014e-308, 1e-300, 1e-20, 0.01, 0.5, 1.0, 3.0, 1e15, 1e300, 1.0};
    if (i % 10 == 9) return 1.0 + (i % 7 - 3) * 0x1p-40;
    return (1.0 + static_cast<double>((i * 37) % 101) / 1000.0) * kScales[i % 10];
  };
  std::vector<BrokenRun<double>> cases;
  for (int32_t n : lengths)
    for (uint64_t high : high_words)
      for (uint64_t low : low_words) {
        const double edge = dbits((high << 32) | low);
        for (int32_t at : {0, 3, 7, 8, 9, n - 1})
          if (at < n) cases.push_back({n, {{at, edge}}, "one edge argument"});
      }
  cases.push_back({24, {}, "clean throughout"});
  cases.push_back({24, {{8, dbits(0x0010000000000000ull)}, {9, dbits(0x7FEFFFFFFFFFFFFFull)},
                        {10, dbits(0x0010000100000000ull)}, {15, dbits(0x000FFFFFFFFFFFFFull)}},
                   "a block of edges"});
  const bool low_accuracy = slot_index == 0;
  for (const auto& c : cases)
    for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}})
      for_each_placement([&](int32_t offset, bool in_place) {
        Placement<double> p(c.n, offset, in_place);
        const std::vector<double> x0 = broken_run_arguments(c, ordinary);
        std::copy(x0.begin(), x0.end(), p.a);
        std::vector<Report> got;
        uint32_t flags_after;
        {
          Recording rec(denormals);
          _mm_setcsr(_mm_getcsr() & ~0x3Fu);
          kernel(c.n, p.a, p.r);
          flags_after = _mm_getcsr() & 0x3Fu;
          got = reports();
        }
        // The enhanced-performance kernel runs under the caller's settings,
        // so its flags stay in the caller's register: a positive subnormal
        // argument raises the denormal flag (its block's comparison, or the
        // scaling of the one-element routine), and a call without
        // subnormal arguments raises none.
        if (!low_accuracy) {
          bool positive_subnormal = false, any_subnormal = false;
          for (double x : x0) {
            if (std::fpclassify(x) == FP_SUBNORMAL) {
              any_subnormal = true;
              positive_subnormal |= !std::signbit(x);
            }
          }
          if (positive_subnormal) {
            EXPECT_NE(flags_after & 0x2u, 0u) << c.what << " n=" << c.n;
          }
          if (!any_subnormal) {
            EXPECT_EQ(flags_after & 0x2u, 0u) << c.what << " n=" << c.n;
          }
        }
        const bool flush = denormals == ZAM_DENORMALS_FLUSH;
        std::vector<std::pair<int32_t, int32_t>> expected;  // (index, status)
        for (int32_t i = 0; i < c.n; ++i) {
          const double x = x0[i];
          const double y = p.r[i];
          const std::string where = std::string(c.what) + " n=" + std::to_string(c.n) + (flush ? " flush" : "") +
                                    " offset " + std::to_string(offset) + (in_place ? " in place" : "") +
                                    " i=" + std::to_string(i) + " x=" + std::to_string(bits(x));
          if (std::isnan(x)) {
            // Quiet NaNs come back as they are; the low-accuracy routine
            // quiets a signalling one.
            EXPECT_EQ(bits(y), low_accuracy ? bits(x) | 0x0008000000000000ull : bits(x)) << where;
          } else if (x == 0.0 || (low_accuracy && flush && std::fpclassify(x) == FP_SUBNORMAL)) {
            expected.push_back({i, ZAM_STATUS_SING});
            EXPECT_EQ(y, -kInf) << where;
          } else if (std::signbit(x)) {
            expected.push_back({i, ZAM_STATUS_ERRDOM});
            EXPECT_TRUE(std::isnan(y)) << where;
          } else if (x == kInf) {
            EXPECT_EQ(y, kInf) << where;
          } else {
            EXPECT_LE(qor_test::ulp_error_unary(y, x, reference), bound) << where << " r=" << y;
          }
        }
        ASSERT_EQ(got.size(), expected.size()) << c.what << " n=" << c.n;
        for (size_t k = 0; k < got.size(); ++k) {
          EXPECT_EQ(got[k].index, expected[k].first) << c.what;
          EXPECT_EQ(got[k].status, expected[k].second) << c.what;
        }
      });
}

}  // namespace vmtest
