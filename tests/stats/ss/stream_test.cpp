// Streaming quantiles of both precisions: level sizes, rank accuracy against
// exact ranks, split invariance, exact ranks below the first block length,
// the state's life cycle, the checks, allocation failures and threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "adv_support.h"
#include "stats/ss/stream_state.h"
#include "stream_support.h"

namespace {

using adv_test::StreamTask;
using adv_test::TaskRecord;
using adv_test::check_ranks;


template <typename Real>
class Stream : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Stream, Precisions);

TYPED_TEST(Stream, LevelSizes) {
  using Real = TypeParam;
  const bool single = std::is_same_v<Real, float>;
  struct Row {
    int64_t N, b, L;
  };
  const std::vector<Row> hundredth = single ? std::vector<Row>{{200, 99, 3}, {400, 200, 4}, {800, 300, 5}}
                                            : std::vector<Row>{{200, 100, 3}, {400, 200, 4}, {800, 299, 5}, {1600, 400, 6}};
  const std::vector<Row> one = single ? std::vector<Row>{{2, 1, 3}, {4, 2, 4}, {8, 3, 5}}
                                      : std::vector<Row>{{2, 1, 3}, {4, 2, 4}, {8, 2, 5}};
  for (const auto& [eps, rows] : {std::pair{Real(0.01), hundredth}, std::pair{Real(1), one}}) {
    int64_t total = 0;
    for (const Row& r : rows) total += r.N;
    // One observation past the listed levels opens the next one.
    const std::vector<Real> x = ss_test::uniform<Real>(total, 0, 1, 3);
    StreamTask<Real> s(0, 1, eps, {Real(0.5)});
    ASSERT_EQ(s.add(x.data(), total), 0);
    const auto& V = s.state()->variables[0];
    ASSERT_EQ(V.levelCount, static_cast<int64_t>(rows.size()));
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(V.levels[k].b, rows[k].b) << "eps " << eps << " level " << k;
      EXPECT_EQ(V.levels[k].L, rows[k].L) << "eps " << eps << " level " << k;
      EXPECT_EQ(V.levels[k].taken, rows[k].N) << "eps " << eps << " level " << k;
    }
  }
  // 2^(k+2) - 1 is formed in 64 bits: level 30 of eps = 1 absorbs 2^31.
  const qor_ss::LevelSize far = qor_ss::level_size(Real(1), 30);
  EXPECT_EQ(far.N, int64_t{1} << 31);
  EXPECT_EQ(qor_ss::level_size(Real(1), 40).N, int64_t{1} << 41);
}

// Mid-rank of every estimate within eps N of q N.
TYPED_TEST(Stream, RanksWithinTheAccuracy) {
  using Real = TypeParam;
  check_ranks<Real>(Real(0.01), 200000);
  check_ranks<Real>(Real(0.001), 100000);
  check_ranks<Real>(Real(0.05), 30001);
}

TYPED_TEST(Stream, OneCallEqualsAnySplit) {
  using Real = TypeParam;
  const int64_t p = 3, N = 7000;
  const std::vector<Real> x = ss_test::uniform<Real>(p * N, 0, 100, 13);
  const std::vector<Real> orders = {0, Real(0.3), Real(0.5), Real(0.97), 1};
  StreamTask<Real> whole(0, p, Real(0.02), orders);
  ASSERT_EQ(whole.add(x.data(), N, 0x40), 0);
  std::mt19937 g(5);
  for (int trial = 0; trial < 4; ++trial) {
    StreamTask<Real> parts(1, p, Real(0.02), orders);
    int64_t at = 0;
    while (at < N) {
      const int64_t step = std::min<int64_t>(N - at, trial == 0 ? 1 + g() % 3 : g() % 900);
      ASSERT_EQ(parts.add(x.data() + at * p, step, 0x80), 0);
      at += step;
    }
    ASSERT_EQ(parts.add(nullptr, 0, 0x40), 0);
    EXPECT_TRUE(ss_test::same_values(parts.results, whole.results)) << trial;
  }
  // Through a pool of threads, the same.
  StreamTask<Real> pooled(0, p, Real(0.02), orders);
  ASSERT_EQ(pooled.add(x.data(), N, 0x40, adv_test::pool(4)), 0);
  EXPECT_TRUE(ss_test::same_values(pooled.results, whole.results));
  // Variable-major data of the same values.
  std::vector<Real> byVariable(p * N);
  for (int64_t i = 0; i < N; ++i)
    for (int64_t j = 0; j < p; ++j) byVariable[j * N + i] = x[i * p + j];
  StreamTask<Real> rows(0, p, Real(0.02), orders);
  ASSERT_EQ(rows.add(byVariable.data(), N, 0x40, nullptr, 0x10000), 0);
  EXPECT_TRUE(ss_test::same_values(rows.results, whole.results));
}

TYPED_TEST(Stream, ExactBelowTheFirstBlock) {
  using Real = TypeParam;
  const int64_t b = std::is_same_v<Real, float> ? 99 : 100;
  for (int64_t N : {int64_t{1}, int64_t{2}, int64_t{37}, b - 1}) {
    const std::vector<Real> x = ss_test::uniform<Real>(N, -1, 1, 17 + N);
    const std::vector<Real> orders = {0, Real(0.2), Real(0.5), Real(0.8), 1};
    StreamTask<Real> s(0, 1, Real(0.01), orders);
    ASSERT_EQ(s.add(x.data(), N, 0x40), 0);
    std::vector<Real> sorted = x;
    std::sort(sorted.begin(), sorted.end());
    for (size_t t = 0; t < orders.size(); ++t) {
      // The first rank u + 1 nearest to q N, distances truncated.
      int64_t best = 2 * N, pick = -1;
      for (int64_t u = 0; u < N; ++u) {
        const double d = std::fabs(double(u + 1) - double(orders[t]) * double(N));
        if (static_cast<int64_t>(d) < best) best = static_cast<int64_t>(d), pick = u;
      }
      EXPECT_EQ(s.results[t], sorted[pick]) << N << " " << orders[t];
    }
    EXPECT_EQ(s.results[0], sorted[0]);
    EXPECT_EQ(s.results[4], sorted[N - 1]);
  }
}

TYPED_TEST(Stream, LifeCycleSubsetsAndOnlyUpdate) {
  using Real = TypeParam;
  const std::vector<Real> x = {5, 50, 1, 10, 3, 30};  // two variables, observation-major
  StreamTask<Real> s(0, 2, Real(0.01), {0, 1});
  s.rec.task.varIndices = s.rec.ints.many({0, 1});
  // n = 0 first: the state and its clean-up, nothing written.
  ASSERT_EQ(s.add(nullptr, 0, 0x40), 0);
  ASSERT_NE(s.state(), nullptr);
  EXPECT_EQ(s.rec.task.cleanupCount, 1);
  EXPECT_EQ(s.rec.task.cleanupFns[0], &__joxSQuantilesFreeBuffers);
  EXPECT_EQ(s.results[0], Real(-999));
  ASSERT_EQ(s.add(x.data(), 3, 0x80), 0);
  EXPECT_EQ(s.results[0], Real(-999));
  ASSERT_EQ(s.add(x.data(), 3, 0x40), 0);
  EXPECT_EQ(s.results[0], Real(10));  // variable 1 at position 0
  EXPECT_EQ(s.results[1], Real(50));
  EXPECT_EQ(s.results[2], Real(-999));
  // Asking later for an untracked variable, or another p.
  s.rec.task.varIndices = s.rec.ints.many({1, 1});
  EXPECT_EQ(s.add(x.data(), 3, 0x40), -4004);
  s.rec.task.varIndices = nullptr;
  s.rec.task.dimension = s.rec.ints.one(3);
  EXPECT_EQ(s.add(x.data(), 2, 0x40), -4004);
  s.rec.task.dimension = s.rec.ints.one(2);
  EXPECT_EQ(s.add(x.data(), 3, 0x40), 0);
}

// A call on a dimension below 1 makes no summary: once the dimension is
// valid again, the task gives what a fresh one gives, the exact minimum and
// maximum of each variable of these three observations.
TYPED_TEST(Stream, DimensionBelowOneLeavesNoSummary) {
  using Real = TypeParam;
  const std::vector<Real> x = {5, 50, 1, 10, 3, 30};  // two variables, observation-major
  for (int64_t bad : {int64_t{0}, int64_t{-1}}) {
    for (int64_t method : {int64_t{0x40}, int64_t{0x80}}) {
      StreamTask<Real> s(0, 2, Real(0.01), {0, 1});
      s.rec.task.dimension = s.rec.ints.one(bad);
      EXPECT_EQ(s.add(x.data(), 3, method), -4001) << bad;
      EXPECT_EQ(s.add(nullptr, 0, method), -4001) << bad;
      EXPECT_EQ(s.state(), nullptr) << bad;
      EXPECT_EQ(s.rec.task.cleanupCount, 0) << bad;
      s.rec.task.dimension = s.rec.ints.one(2);
      ASSERT_EQ(s.add(x.data(), 3, 0x40), 0) << bad;
      const std::vector<Real> expected = {1, 5, 10, 50, Real(-999)};
      EXPECT_EQ(s.results, expected) << bad << " " << method;
    }
  }
}

// Calls that select no variable track nothing and keep no summary, however
// often they are repeated; the first call selecting variables starts one, as
// on a fresh task.
TYPED_TEST(Stream, NoSelectedVariableLeavesNoSummary) {
  using Real = TypeParam;
  const std::vector<Real> x = {5, 50, 1, 10, 3, 30};  // two variables, observation-major
  for (int64_t method : {int64_t{0x40}, int64_t{0x80}}) {
    StreamTask<Real> s(0, 2, Real(0.01), {0, 1});
    s.rec.task.varIndices = s.rec.ints.many({0, 0});
    for (int call = 0; call < 3; ++call) {
      EXPECT_EQ(s.add(x.data(), 3, method), 0) << call;
      EXPECT_EQ(s.state(), nullptr) << call;
      EXPECT_EQ(s.rec.task.cleanupCount, 0) << call;
    }
    EXPECT_EQ(s.results, std::vector<Real>(5, Real(-999)));
    s.rec.task.varIndices = s.rec.ints.many({1, 0});
    ASSERT_EQ(s.add(x.data() + 2, 2, 0x40), 0) << method;
    const std::vector<Real> expected = {1, 3, Real(-999), Real(-999), Real(-999)};
    EXPECT_EQ(s.results, expected) << method;
  }
}

TYPED_TEST(Stream, AccuracyOneKeepsNothingFromItsFirstLevel) {
  using Real = TypeParam;
  const std::vector<Real> x = {4, 2, 9, 7, 1};
  StreamTask<Real> s(1, 1, Real(1), {Real(0.5)});
  ASSERT_EQ(s.add(x.data(), 2, 0x40), 0);
  EXPECT_EQ(s.results[0], Real(-999));  // level 0 (b = 1) compresses to nothing
  ASSERT_EQ(s.add(x.data() + 2, 1, 0x40), 0);
  EXPECT_EQ(s.results[0], Real(9));  // level 1 holds the third value
}

TYPED_TEST(Stream, ChecksInTheirOrder) {
  using Real = TypeParam;
  struct Case {
    const char* why;
    void (*edit)(StreamTask<Real>&);
    int64_t method;
    int32_t status;
  };
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  static Real bad;
  const Case cases[] = {
      {"no count", [](StreamTask<Real>& s) { s.rec.task.obsCount = nullptr; }, 0x40, -4002},
      {"negative count", [](StreamTask<Real>& s) { s.rec.task.obsCount = s.rec.ints.one(-1); }, 0x40, -4002},
      {"no observations", [](StreamTask<Real>& s) { s.rec.task.observations = nullptr; }, 0x40, -4032},
      {"no storage", [](StreamTask<Real>& s) { s.rec.task.obsStorage = nullptr; }, 0x40, -4044},
      {"bad storage", [](StreamTask<Real>& s) { s.rec.task.obsStorage = s.rec.ints.one(0x40000); }, 0x40, -4003},
      {"no results", [](StreamTask<Real>& s) { s.rec.task.estStreamQuantiles = nullptr; }, 0x40, -4070},
      {"no orders", [](StreamTask<Real>& s) { s.rec.task.streamOrders = nullptr; }, 0x40, -4068},
      {"no order count", [](StreamTask<Real>& s) { s.rec.task.streamOrderCount = nullptr; }, 0x40, -4069},
      {"negative order count", [](StreamTask<Real>& s) { s.rec.task.streamOrderCount = s.rec.ints.one(-2); }, 0x40, -4069},
      {"no parameter count", [](StreamTask<Real>& s) { s.rec.task.streamParamCount = nullptr; }, 0x40, -4064},
      {"two parameters", [](StreamTask<Real>& s) { s.rec.task.streamParamCount = s.rec.ints.one(2); }, 0x40, -4066},
      {"order above 1", [](StreamTask<Real>& s) { s.orders[1] = Real(1.5); }, 0x40, -4069},
      {"order NaN", [](StreamTask<Real>& s) { s.orders[1] = bad; }, 0x40, -4069},
      {"first order NaN, update only", [](StreamTask<Real>& s) { s.orders[0] = bad; }, 0x80, -4069},
      {"no parameters", [](StreamTask<Real>& s) { s.rec.task.streamParams = nullptr; }, 0x40, -4065},
      {"no method bit", [](StreamTask<Real>&) {}, 0x1, -4029},
      {"accuracy 0", [](StreamTask<Real>& s) { s.eps = 0; }, 0x40, -4067},
      {"accuracy above 1", [](StreamTask<Real>& s) { s.eps = Real(1.01); }, 0x40, -4067},
      {"accuracy NaN", [](StreamTask<Real>& s) { s.eps = bad; }, 0x40, -4067},
      {"first block of length 0", [](StreamTask<Real>& s) { s.eps = Real(0.8); }, 0x40, -4067},
      {"first block of length 0, near 1", [](StreamTask<Real>& s) { s.eps = Real(0.99); }, 0x40, -4067},
      {"no dimension", [](StreamTask<Real>& s) { s.rec.task.dimension = nullptr; }, 0x40, -4001},
      {"dimension 0", [](StreamTask<Real>& s) { s.rec.task.dimension = s.rec.ints.one(0); }, 0x40, -4001},
      {"negative dimension", [](StreamTask<Real>& s) { s.rec.task.dimension = s.rec.ints.one(-1); }, 0x80, -4001},
  };
  bad = nan;
  const Real x[2] = {1, 2};
  for (const Case& c : cases) {
    StreamTask<Real> s(0, 1, Real(0.1), {0, Real(0.5)});
    s.rec.task.obsCount = s.rec.ints.one(2);
    s.rec.task.observations = x;
    c.edit(s);
    EXPECT_EQ(adv_test::Entries<Real>::stream(s.rec.get(), 0, c.method, nullptr), c.status) << c.why;
    EXPECT_EQ(s.state(), nullptr) << c.why;
    EXPECT_EQ(s.results[0], Real(-999)) << c.why;
  }
  EXPECT_EQ(adv_test::Entries<Real>::stream(nullptr, 0, 0x40, nullptr), -4031);
  // Accuracies 0.75 and 1 keep a first block of one value.
  for (Real eps : {Real(0.75), Real(1)}) {
    StreamTask<Real> s(0, 1, eps, {Real(0.5)});
    EXPECT_EQ(s.add(x, 2, 0x40), 0) << eps;
  }
}

// The accuracy edited between calls: a coarser one whose current level would
// already be past its share (the first two rows) closes that level and opens
// the next at the new sizes; a finer one goes on filling the level. Either
// way every observation is absorbed once and the estimates keep the coarser
// accuracy.
TYPED_TEST(Stream, AccuracyEditedBetweenCalls) {
  using Real = TypeParam;
  struct Case {
    double before;
    int64_t first;
    double after;
    int64_t second;
  };
  const Case cases[] = {
      {0.01, 150, 0.02, 100},   // level 0 took 150 of 200, now of 100
      {0.001, 3000, 0.1, 900},  // level 1 took 1000 of 4000, now of 40
      {0.1, 10, 0.01, 5000},    // finer: level 0 took 10 of 20, now of 200
  };
  const std::vector<Real> orders = {0, Real(0.25), Real(0.5), Real(0.75), 1};
  for (const Case& c : cases) {
    const int64_t N = c.first + c.second;
    const std::vector<Real> x = ss_test::uniform<Real>(N, -5, 5, 41);
    // The second block in an array of its own: nothing before it may be read.
    const std::vector<Real> second(x.begin() + c.first, x.end());
    StreamTask<Real> s(1, 1, Real(c.before), orders);
    ASSERT_EQ(s.add(x.data(), c.first), 0) << c.before;
    std::vector<int64_t> before;
    const auto& V = s.state()->variables[0];
    for (int64_t k = 0; k < V.levelCount; ++k) before.push_back(V.levels[k].taken);
    s.eps = Real(c.after);
    ASSERT_EQ(s.add(second.data(), c.second, 0x40), 0) << c.before << " -> " << c.after;
    // The levels of the first call keep what they took; only the last may
    // take more.
    ASSERT_GE(V.levelCount, static_cast<int64_t>(before.size()));
    int64_t taken = 0;
    for (int64_t k = 0; k < V.levelCount; ++k) {
      taken += V.levels[k].taken;
      EXPECT_GE(V.levels[k].fill, 0) << k;
      const int64_t opened = static_cast<int64_t>(before.size());
      if (k + 1 < opened) {
        EXPECT_EQ(V.levels[k].taken, before[k]) << k;
      } else if (k + 1 == opened) {
        EXPECT_GE(V.levels[k].taken, before[k]) << k;
      }
    }
    EXPECT_EQ(taken, N) << c.before << " -> " << c.after;
    adv_test::expect_ranks_within(x, orders, s.results, std::max(c.before, c.after),
                                  std::to_string(c.before) + " -> " + std::to_string(c.after));
  }
}

// A dimension whose records would not fit 64 bits: no state, -4000, also
// when the call brings no observations.
TYPED_TEST(Stream, DimensionBeyondTheStateRecords) {
  using Real = TypeParam;
  for (int64_t p : {int64_t{1} << 59, int64_t{1} << 62, std::numeric_limits<int64_t>::max()}) {
    StreamTask<Real> s(1, 1, Real(0.01), {Real(0.5)});
    s.rec.task.dimension = s.rec.ints.one(p);
    EXPECT_EQ(s.add(nullptr, 0, 0x40), -4000) << p;
    EXPECT_EQ(s.state(), nullptr) << p;
    EXPECT_EQ(s.rec.task.cleanupCount, 0) << p;
  }
}

// Every allocation failing in turn: -4000, and the variables stay in step;
// afterwards the same data give the results of a fresh summary.
TYPED_TEST(Stream, AllocationFailuresLeaveTheStateConsistent) {
  using Real = TypeParam;
  const int64_t p = 2, N = 700;
  const std::vector<Real> x = ss_test::uniform<Real>(p * N, 0, 1, 23);
  StreamTask<Real> fresh(0, p, Real(0.01), {Real(0.1), Real(0.5), Real(0.9)});
  ASSERT_EQ(fresh.add(x.data(), N, 0x40), 0);
  for (int32_t skip = 0; skip < 40; ++skip) {
    StreamTask<Real> s(0, p, Real(0.01), {Real(0.1), Real(0.5), Real(0.9)});
    ASSERT_EQ(s.add(nullptr, 0, 0x80), 0);  // the state exists
    adv_test::fail_allocations(skip, 1);
    const int32_t status = s.add(x.data(), N, 0x80);
    adv_test::fail_allocations(0, 0);
    if (status == 0) break;  // past the last allocation
    EXPECT_EQ(status, -4000) << skip;
    const auto* st = s.state();
    EXPECT_EQ(st->variables[0].levelCount, st->variables[1].levelCount) << skip;
  }
}

// Deleting the task frees the summary (checked by the leak sanitizer).
TYPED_TEST(Stream, DeletingTheTaskFreesTheState) {
  using Real = TypeParam;
  const int64_t p = 2, n = 5000;
  const std::vector<Real> x = ss_test::uniform<Real>(p * n, 0, 1, 29);
  const int32_t dims = static_cast<int32_t>(p), count = static_cast<int32_t>(n), storage = 0x20000;
  const int32_t orderCount = 1, paramCount = 1;
  const Real order = Real(0.5), eps = Real(0.01);
  Real result[2] = {-1, -1};  // one order for each of the two variables
  JoxSSTask* task = nullptr;
  if constexpr (std::is_same_v<Real, double>) {
    ASSERT_EQ(__joxdSSNewTask(&task, &dims, &count, &storage, x.data(), nullptr, nullptr, 0), 0);
    ASSERT_EQ(__joxdSSEditStreamQuantiles(task, &orderCount, &order, result, &paramCount, &eps), 0);
  } else {
    ASSERT_EQ(__joxsSSNewTask(&task, &dims, &count, &storage, x.data(), nullptr, nullptr, 0), 0);
    ASSERT_EQ(__joxsSSEditStreamQuantiles(task, &orderCount, &order, result, &paramCount, &eps), 0);
  }
  ASSERT_EQ(adv_test::Entries<Real>::stream(task, 0, 0x40, nullptr), 0);
  EXPECT_NEAR(result[0], Real(0.5), Real(0.02));
  EXPECT_NEAR(result[1], Real(0.5), Real(0.02));
  ASSERT_EQ(__joxSSDeleteTask(&task), 0);
  EXPECT_EQ(task, nullptr);
}

}  // namespace
