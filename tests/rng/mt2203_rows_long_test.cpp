// Every row of the MT2203 parameter table present certifies (label `long`;
// four threads, a few minutes).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mt2203_certify.h"

namespace {

using namespace mt2203_certify;

TEST(RngMT2203RowsLong, EveryRowCertifies) {
  std::atomic<int> next{0};
  std::mutex lock;
  std::vector<std::string> failures;
  int checked = 0;
  auto worker = [&] {
    // The atomic counter hands each row to exactly one worker, so uneven certification times
    // balance out.
    for (int r = next++; r < kMembers; r = next++) {
      const auto& row = qor_rng::JoxMT2203ParamTable[r];
      if (row.matrixA == 0) continue;
      const Certificate c = certify(row.matrixA, row.maskB, row.maskC);
      // Taken only after the costly certification, so the threads compute in parallel and queue
      // just to update the shared count and failure list.
      std::lock_guard<std::mutex> guard(lock);
      ++checked;
      if (!c.full_period || c.defect > kDefectLimit)
        failures.push_back("row " + std::to_string(r) + (c.full_period ? " defect " + std::to_string(c.defect) : " period"));
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < 4; ++t) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  // Catches rows wrongly skipped as absent, which would otherwise pass without a failure.
  EXPECT_EQ(checked, qor_rng::kMT2203RowsPresent);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
