// Every row of the MT2203 parameter table certifies, output tests included,
// and the output tests reject every weak row (label `long`; six threads,
// about a minute of processor time per 75 rows).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mt2203_certify.h"

namespace {

using namespace mt2203_certify;

// Only sets how many workers share the rows; the set of rows checked doesn't depend on it.
constexpr int kThreads = 6;

TEST(RngMT2203RowsLong, EveryRowCertifies) {
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> next{0};
  std::mutex lock;
  std::vector<std::string> failures;
  int checked = 0;
  double worst_pair = 0, worst_window = 0;
  auto worker = [&] {
    // Each fetch-and-increment hands a row to exactly one worker. Every worker stops on its first
    // index past the table, so the counter ends at 6024 + 6 = 6030.
    for (int r = next++; r < kMembers; r = next++) {
      const auto& row = qor_rng::JoxMT2203ParamTable[r];
      // Runs before the lock is taken, so the costly work stays parallel and only the bookkeeping
      // below is serialised.
      const Certificate c = certify(row.matrixA, row.maskB, row.maskC);
      std::lock_guard<std::mutex> guard(lock);
      ++checked;
      worst_pair = std::max(worst_pair, c.output.pair_statistic);
      worst_window = std::max(worst_window, c.output.worst_statistic);
      if (!c.passed()) failures.push_back("row " + std::to_string(r) + ": " + describe(c));
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t) pool.emplace_back(worker);
  // The shared totals and failures are read without the lock from here on, which needs every
  // worker to have finished.
  for (auto& t : pool) t.join();
  EXPECT_EQ(checked, kMembers);
  for (const auto& f : failures) ADD_FAILURE() << f;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d rows certified in %.0f s; largest pair chi-square %.1f, largest window chi-square %.1f\n",
              checked, seconds, worst_pair, worst_window);
}

TEST(RngMT2203RowsLong, OutputTestsRejectEveryWeakRow) {
  for (const WeakRow& w : kWeakRows) {
    // The dependency span is enough here because no defect is computed; certify needs the longer
    // functional_words_needed().
    const mt2203_math::Functionals f(w.matrix_a, mt2203_output::kDependencySpan);
    const mt2203_output::Verdict v = mt2203_output::judge(f, w.matrix_a, w.mask_b, w.mask_c);
    // A window is three adjacent bits from its index, so the tied bits 14 and 15 first meet in
    // window 13.
    EXPECT_EQ(v.dependent_window, 13) << "row " << w.row;
    EXPECT_GT(v.pair_statistic, mt2203_output::kPairLimit) << "row " << w.row;
    std::printf("row %d: chi-squares of bits 13 to 15 and 14 to 16 summed %.1f\n", w.row, v.pair_statistic);
  }
}

}  // namespace
