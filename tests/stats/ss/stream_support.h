// A streaming-quantile task for the tests and the rank-accuracy check
// shared by the unit test and the long sweep.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adv_support.h"
#include "stats/ss/stream_state.h"

namespace adv_test {

// A task record whose state is freed with it.
template <typename Real>
struct StreamTask {
  TaskRecord rec;
  std::vector<Real> orders, results;
  Real eps;
  StreamTask(uint32_t width, int64_t p, Real accuracy, std::vector<Real> q)
      : rec(width, adv_test::Entries<Real>::precision), orders(std::move(q)), eps(accuracy) {
    results.assign(p * orders.size() + 1, Real(-999));
    rec.task.dimension = rec.ints.one(p);
    rec.task.obsStorage = rec.ints.one(0x20000);
    rec.task.estStreamQuantiles = results.data();
    rec.task.streamOrders = orders.data();
    rec.task.streamOrderCount = rec.ints.one(static_cast<int64_t>(orders.size()));
    rec.task.streamParamCount = rec.ints.one(1);
    rec.task.streamParams = &eps;
  }
  ~StreamTask() {
    for (int32_t i = 0; i < rec.task.cleanupCount && i < 1; ++i) rec.task.cleanupFns[i](&rec.task);
  }
  // Adds n observations (p of each, observation-major unless told).
  int32_t add(const Real* x, int64_t n, int64_t method = 0x80, const ThreadingServiceTable* t = nullptr,
              int64_t storage = 0x20000) {
    rec.task.obsCount = rec.ints.one(n);
    rec.task.observations = x;
    rec.task.obsStorage = rec.ints.one(storage);
    return adv_test::Entries<Real>::stream(rec.get(), 0, method, t);
  }
  const qor_ss::JoxSSStreamQuantState* state() const {
    return static_cast<const qor_ss::JoxSSStreamQuantState*>(rec.task.streamState);
  }
};

// Feeds N uniform values in growing blocks and checks every estimate's rank
// range against q N within eps N (one rank of slack for the truncation).
// Each estimate is one of the observations x, and its rank lies within
// eps N + 1 of the order's target rank, against a sorted copy of x.
template <typename Real>
void expect_ranks_within(std::vector<Real> sorted, const std::vector<Real>& orders, const std::vector<Real>& results,
                         double eps, const std::string& note) {
  const auto N = static_cast<int64_t>(sorted.size());
  std::sort(sorted.begin(), sorted.end());
  for (size_t t = 0; t < orders.size(); ++t) {
    const Real v = results[t];
    const int64_t lo = std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin();
    const int64_t hi = std::upper_bound(sorted.begin(), sorted.end(), v) - sorted.begin();
    ASSERT_LT(lo, hi) << "the estimate is one of the observations";
    const double target = static_cast<double>(orders[t]) * static_cast<double>(N);
    const double miss = target < lo ? lo - target : (target > hi ? target - hi : 0.0);
    EXPECT_LE(miss, eps * static_cast<double>(N) + 1) << note << " order " << orders[t];
  }
}

template <typename Real>
void check_ranks(Real eps, int64_t N) {
  const std::vector<Real> orders = {0, Real(0.01), Real(0.1), Real(0.25), Real(0.5), Real(0.75), Real(0.9), Real(0.99), 1};
  std::vector<Real> x = ss_test::uniform<Real>(N, -10, 10, 7);
  StreamTask<Real> s(1, 1, eps, orders);
  for (int64_t at = 0, step = 1; at < N; at += step, step = step * 3 + 1)
    ASSERT_EQ(s.add(x.data() + at, std::min(step, N - at)), 0);
  ASSERT_EQ(s.add(nullptr, 0, 0x40), 0);
  expect_ranks_within(x, orders, s.results, static_cast<double>(eps),
                      "eps " + std::to_string(eps) + " N " + std::to_string(N));
}

}  // namespace adv_test
