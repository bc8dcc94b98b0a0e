// The test harness itself: ulp measurement and the threading tables.
#include "threading_tables.h"
#include "ulp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

namespace {

TEST(UlpHarness, KnownDistances) {
  // exp(1) correctly rounded is 0 ulp; the next double is 1 ulp away (less
  // than 1.5 since the rounding error is at most half an ulp).
  double e = qor_test::reference_unary(1.0, mpfr_exp);
  EXPECT_EQ(e, 2.718281828459045);
  EXPECT_LT(qor_test::ulp_error_unary(e, 1.0, mpfr_exp), 0.5);
  double next = std::nextafter(e, 3.0);
  double err = qor_test::ulp_error_unary(next, 1.0, mpfr_exp);
  EXPECT_GT(err, 0.5);
  EXPECT_LT(err, 1.5);
  // Subnormal spacing is the unit below the normal range.
  mpfr_t x;
  mpfr_init2(x, 200);
  mpfr_set_d(x, 0x1p-1074, MPFR_RNDN);
  EXPECT_DOUBLE_EQ(qor_test::ulp_error(0.0, x), 1.0);
  EXPECT_DOUBLE_EQ(qor_test::ulp_error(0x1p-1073, x), 1.0);
  // Infinity is right past the overflow threshold, wrong below it.
  mpfr_set_d(x, DBL_MAX, MPFR_RNDN);
  mpfr_mul_2si(x, x, 1, MPFR_RNDN);
  EXPECT_EQ(qor_test::ulp_error(static_cast<double>(INFINITY), x), 0.0);
  mpfr_set_d(x, DBL_MAX, MPFR_RNDN);
  EXPECT_TRUE(std::isinf(qor_test::ulp_error(static_cast<double>(INFINITY), x)));
  mpfr_set_nan(x);
  EXPECT_EQ(qor_test::ulp_error(static_cast<double>(NAN), x), 0.0);
  mpfr_clear(x);
  // Float units.
  EXPECT_EQ(qor_test::reference_unary(1.0f, mpfr_exp), 2.71828175f);
}

struct Collect {
  std::mutex mutex;
  std::vector<int> hits;
  std::atomic<int> active_max{0};
};

void record_body(int64_t index, int64_t t, int64_t threads, void* context) {
  auto* c = static_cast<Collect*>(context);
  ASSERT_GE(t, 0);
  ASSERT_LT(t, threads);
  std::lock_guard<std::mutex> lock(c->mutex);
  c->hits[static_cast<size_t>(index)]++;
}

TEST(ThreadingTables, ParallelForVisitsEveryIndexOnce) {
  for (const qor_test::ThreadingTable* table :
       {qor_test::inline_threading_table(), qor_test::pool_threading_table(4)}) {
    Collect c;
    c.hits.assign(1000, 0);
    table->parallel_for(1000, table->thread_count(), &c, &record_body);
    for (int h : c.hits) ASSERT_EQ(h, 1);
  }
}

void nested_body(int64_t, int64_t, int64_t, void* context) {
  auto* c = static_cast<Collect*>(context);
  const qor_test::ThreadingTable* table = qor_test::pool_threading_table(4);
  Collect inner;
  inner.hits.assign(10, 0);
  table->parallel_for(10, 4, &inner, &record_body);
  std::lock_guard<std::mutex> lock(c->mutex);
  for (int h : inner.hits) c->hits.push_back(h);
}

TEST(ThreadingTables, NestedCallsDoNotDeadlock) {
  const qor_test::ThreadingTable* table = qor_test::pool_threading_table(4);
  Collect c;
  table->run_on_threads(4, &c, &nested_body);
  ASSERT_EQ(c.hits.size(), 40u);
  for (int h : c.hits) EXPECT_EQ(h, 1);
}

// Records t*100 + T, or -1 when the first two arguments differ.
void thread_ids_body(int64_t index, int64_t t, int64_t threads, void* context) {
  auto* c = static_cast<Collect*>(context);
  std::lock_guard<std::mutex> lock(c->mutex);
  c->hits.push_back(index == t ? static_cast<int>(t * 100 + threads) : -1);
}

TEST(ThreadingTables, RunOnThreadsGivesEachIndex) {
  struct Case {
    const qor_test::ThreadingTable* table;
    int64_t threads;
    std::multiset<int> expected;
  };
  const Case cases[] = {
      {qor_test::pool_threading_table(3), 3, {3, 103, 203}},
      // More bodies than pool threads: every t still runs, once.
      {qor_test::pool_threading_table(2), 5, {5, 105, 205, 305, 405}},
      {qor_test::inline_threading_table(), 2, {2, 102}},
      {qor_test::inline_threading_table(), 0, {1}},
  };
  for (const Case& k : cases) {
    Collect c;
    k.table->run_on_threads(k.threads, &c, &thread_ids_body);
    EXPECT_EQ(std::multiset<int>(c.hits.begin(), c.hits.end()), k.expected) << k.threads;
  }
}

TEST(ThreadingTables, InlineTableReportsTheCountItWasMadeFor) {
  for (int64_t reported : {int64_t{5}, int64_t{0}, int64_t{-3}, int64_t{8}}) {
    const qor_test::ThreadingTable* table = qor_test::inline_threading_table(reported);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->thread_count(), reported);
    EXPECT_EQ(qor_test::inline_threading_table(reported), table);
  }
  Collect c;
  qor_test::inline_threading_table(5)->run_on_threads(3, &c, &thread_ids_body);
  EXPECT_EQ(c.hits, (std::vector<int>{3, 103, 203}));  // in order, on this thread
}

}  // namespace
