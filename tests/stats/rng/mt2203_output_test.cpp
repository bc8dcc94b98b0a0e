// The output tests of MT2203 rows (tools/mt2203/mt2203_output.h): the exact
// test finds the ties that the recurrence leaves among the bits of an
// untempered output, the statistical test counts what the generator delivers
// and measures it against the binomial law, and both reject the rows that a
// standard battery found weak while the fixed rows pass.
#include <gtest/gtest.h>

#include <vector>

#include "mt2203_certify.h"
#include "qor_rng.h"
#include "rng_test_support.h"

namespace {

using namespace mt2203_certify;
using namespace mt2203_output;

TEST(RngMT2203Output, ExactTestFindsTheTiesOfAnUntemperedWord) {
  // With both masks zero, output bits 20 to 31 are the word's own bits, and
  // the recurrence gives bit i of x[k + 69] as bit i of x[k + 34] plus bit
  // i + 1 of x[k] (plus bit 0 of x[k + 1] where matrixA has bit i). Row 0's
  // matrixA 0xaf81055f lacks bits 20, 21, 22, 28 and 30, so bits (i, i + 1)
  // of outputs k, k + 34 and k + 69 are tied for those i, and every window
  // that holds such a pair is dependent within 70 outputs.
  const mt2203_math::Functionals f(kFixedRows[0].matrix_a, kDependencySpan);
  const auto untempered = mt2203_math::tempering_rows(0, 0, true);
  for (int j : {19, 20, 21, 22, 27, 28, 29}) EXPECT_TRUE(window_is_dependent(f, untempered, j)) << "window " << j;
  // With the row's own masks no window is.
  EXPECT_EQ(first_dependent_window(f, kFixedRows[0].mask_b, kFixedRows[0].mask_c), -1);
}

TEST(RngMT2203Output, ExactTestRejectsTheWeakRowsAndPassesTheFixedOnes) {
  for (const WeakRow& w : kWeakRows) {
    const mt2203_math::Functionals f(w.matrix_a, kDependencySpan);
    // Bits 14 and 15 are tied: the windows at 13 and 14 hold both.
    EXPECT_EQ(first_dependent_window(f, w.mask_b, w.mask_c), 13) << "row " << w.row;
  }
  for (const FixedRow& r : kFixedRows) {
    const mt2203_math::Functionals f(r.matrix_a, kDependencySpan);
    EXPECT_EQ(first_dependent_window(f, r.mask_b, r.mask_c), -1) << "row " << r.row;
  }
}

TEST(RngMT2203Output, StreamIsTheGeneratorsIntegerOutput) {
  // The words the statistical test counts are those a stream of the member
  // delivers after seeding with the one word of the test.
  const FixedRow& r = kFixedRows[4];
  rng_test::StreamHolder s(rng_test::make_stream(JOX_BRNG_MT2203 + r.row, {kSeedWord}));
  OutputStream stream(r.matrix_a, r.mask_b, r.mask_c, kSeedWord);
  for (int chunk = 0; chunk < 3; ++chunk) {
    const uint32_t* words = stream.next_chunk();
    EXPECT_EQ(std::vector<uint32_t>(words, words + OutputStream::kChunk),
              rng_test::draw_i(s.get(), OutputStream::kChunk))
        << "chunk " << chunk;
  }
}

TEST(RngMT2203Output, HistogramsCountZeroWindowsBlockByBlock) {
  // One window at a time from the generator's words, against the bit-sliced
  // counts of all windows at once.
  const FixedRow& r = kFixedRows[1];
  constexpr int64_t kFewBlocks = 40;
  const WindowHistograms h = window_histograms(r.matrix_a, r.mask_b, r.mask_c, kFewBlocks);
  rng_test::StreamHolder s(rng_test::make_stream(JOX_BRNG_MT2203 + r.row, {kSeedWord}));
  const std::vector<uint32_t> words = rng_test::draw_i(s.get(), kFewBlocks * kBlockOutputs);
  for (int j = 0; j < kWindows; ++j) {
    std::vector<int64_t> expected(kBlockOutputs + 1, 0);
    for (int64_t block = 0; block < kFewBlocks; ++block) {
      int count = 0;
      for (int i = 0; i < kBlockOutputs; ++i) count += ((words[static_cast<size_t>(block * kBlockOutputs + i)] >> j) & 7u) == 0;
      ++expected[static_cast<size_t>(count)];
    }
    EXPECT_EQ(std::vector<int64_t>(h[static_cast<size_t>(j)].begin(), h[static_cast<size_t>(j)].end()), expected)
        << "window " << j;
  }
}

TEST(RngMT2203Output, ChiSquareAgainstTheBinomialLaw) {
  // For 2 10^6 blocks the tails merge below 12 and above 56: 47 cells, 46
  // degrees of freedom. When every block counts 32, the statistic is
  // B / p(32) - B, with p(32) = C(256, 32) 7^224 / 8^256 (computed apart
  // with 50 digits).
  constexpr double kP32 = 0.075193433440716084;
  std::array<int64_t, kBlockOutputs + 1> all_at_mean{};
  all_at_mean[32] = kBlocks;
  const ChiSquare c = chi_square(all_at_mean, kBlocks);
  EXPECT_EQ(c.degrees_of_freedom, 46);
  const double b = static_cast<double>(kBlocks);
  EXPECT_NEAR(c.statistic, b / kP32 - b, 1e-9 * b / kP32);
}

TEST(RngMT2203Output, StatisticalTestRejectsWeakRows) {
  // Two of the weak rows, the least and the most visible to the chi-square
  // (the long test takes every weak row; the rows test passes the fixed ones).
  for (int weak : {3903, 2781}) {
    for (const WeakRow& w : kWeakRows) {
      if (w.row != weak) continue;
      const mt2203_math::Functionals f(w.matrix_a, kDependencySpan);
      const Verdict v = judge(f, w.matrix_a, w.mask_b, w.mask_c);
      EXPECT_GT(v.pair_statistic, kPairLimit) << "row " << w.row;
      EXPECT_FALSE(v.passed());
    }
  }
}

}  // namespace
