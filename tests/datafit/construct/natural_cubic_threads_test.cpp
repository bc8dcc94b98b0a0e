// Natural cubic construction through the caller's threads: the same bits on
// the calling thread, on pools of 2 and 8 threads and under both storages;
// uniform and listed partitions agree to rounding; the rule that decides the
// path, watched through a table that records its calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "natural_support.h"
#include "recording_threading.h"
#include "tests/support/error_measure.h"

namespace {

using namespace nc_test;

template <typename T>
class NaturalThreads : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(NaturalThreads, Reals);

// ny random functions on nx points (periodic ones when the slot asks).
template <typename T>
Problem<T> random_problem(uint64_t seed, bool uniform_kind, int64_t nx, int64_t ny, int slot) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> w(0.05, 1.5);
  std::normal_distribution<double> g(0.0, 1.0);
  Problem<T> p;
  p.nx = nx;
  p.uniform = uniform_kind;
  p.bctype = kSlotTypes[slot];
  p.bc = {T(0.75), T(-1.5)};
  if (uniform_kind) {
    p.x = {T(-2), static_cast<T>(-2 + 0.7 * (nx - 1))};
  } else {
    double v = -2;
    for (int64_t i = 0; i < nx; ++i, v += w(rng)) p.x.push_back(static_cast<T>(v));
  }
  for (int64_t j = 0; j < ny; ++j) {
    std::vector<T> f;
    for (int64_t i = 0; i < nx; ++i) f.push_back(static_cast<T>(g(rng)));
    if (slot == 6) f[nx - 1] = f[0];
    p.y.push_back(f);
  }
  return p;
}

// The calling thread, pools of 2 and 8 threads, and both storages: the same
// coefficients, bit for bit, in every slot; but slot 0 on a uniform
// partition, whose end rows depend on the storage, has the bits of its
// storage on every path.
TYPED_TEST(NaturalThreads, SameBitsOnEveryPath) {
  using T = TypeParam;
  const ThreadingServiceTable* inline_table = service(qor_test::inline_threading_table());
  const ThreadingServiceTable* pools[2] = {service(qor_test::pool_threading_table(2)),
                                           service(qor_test::pool_threading_table(8))};
  uint64_t seed = 100;
  for (int slot = 0; slot < 7; ++slot) {
    for (bool uniform_kind : {false, true}) {
      for (int64_t nx : {600, 1000}) {
        for (int64_t ny : {2, 7, 100}) {
          const Problem<T> p = random_problem<T>(++seed, uniform_kind, nx, ny, slot);
          const std::string why = "slot " + std::to_string(slot) + ", nx " + std::to_string(nx) +
                                  ", ny " + std::to_string(ny) +
                                  (uniform_kind ? ", uniform" : ", listed");
          Built<T> reference(p, kPerFunction);
          ASSERT_EQ(reference.build(inline_table), 0) << why;
          const std::vector<T> want = reference.all_cells();
          for (const ThreadingServiceTable* pool : pools) {
            Built<T> b(p, kPerFunction);
            ASSERT_EQ(b.build(pool), 0) << why;
            EXPECT_TRUE(df_test::same_bits(b.all_cells(), want)) << why << ", pool";
          }
          std::vector<T> want_by_point = want;
          if (slot == 0 && uniform_kind) {
            Built<T> own(p, kByPoint);
            ASSERT_EQ(own.build(inline_table), 0) << why;
            want_by_point = own.all_cells();
            EXPECT_FALSE(df_test::same_bits(want_by_point, want)) << why;
          }
          for (const ThreadingServiceTable* table : {inline_table, pools[1]}) {
            Built<T> b(p, kByPoint);
            ASSERT_EQ(b.build(table), 0) << why;
            EXPECT_TRUE(df_test::same_bits(b.all_cells(), want_by_point)) << why << ", by point";
            EXPECT_TRUE(b.guards_intact()) << why;
          }
        }
      }
    }
  }
}

// The same equally spaced points, given as two ends and listed in full
// (exact points: a step of 3/8), agree to rounding in every slot; slot 0
// with the uniform values point by point, whose end rows are not-a-knot as
// on the listed partition.
TYPED_TEST(NaturalThreads, UniformAndListedAgree) {
  using T = TypeParam;
  for (int64_t nx : {3, 4, 7, 50, 700}) {
    for (int slot = 0; slot < 7; ++slot) {
      if (slot == 0 && nx == 3) continue;
      Problem<T> u = random_problem<T>(7 + nx, true, nx, 3, slot);
      u.x = {T(-1), static_cast<T>(-1 + 0.375 * (nx - 1))};
      Problem<T> l = u;
      l.uniform = false;
      l.x.clear();
      for (int64_t i = 0; i < nx; ++i) l.x.push_back(static_cast<T>(-1 + 0.375 * i));
      Built<T> a(u, slot == 0 ? kByPoint : kPerFunction), b(l, kByPoint);
      ASSERT_EQ(a.build(service(qor_test::pool_threading_table(4))), 0);
      ASSERT_EQ(b.build(), 0);
      for (int64_t j = 0; j < 3; ++j) {
        const std::vector<T> cu = a.cells(j), cl = b.cells(j);
        for (int k = 0; k < 4; ++k) {
          long double diff = 0, scale = 0;
          for (int64_t i = 0; i < nx - 1; ++i) {
            diff = qor_test::max_error(diff, qor_test::disagreement(cu[4 * i + k], cl[4 * i + k]));
            scale = std::fmax(scale, std::fabs(static_cast<long double>(cl[4 * i + k])));
          }
          EXPECT_LE(diff, 64 * kEps<T> * scale)
              << "slot " << slot << ", nx " << nx << ", function " << j << ", c" << k;
        }
      }
    }
  }
}

// The path: parallel exactly when ny != 1, t = min(T, ny) != 1, nx >= 300
// and (nx >= 600 or t >= 8); the thread count asked once, first; the
// parallel-for over every function with t threads; t slices of workspace.
TYPED_TEST(NaturalThreads, ThreadRule) {
  using T = TypeParam;
  const struct {
    int64_t nx, offered, ny;
    bool parallel;
    int64_t threads;
  } cases[] = {
      {299, 16, 100, false, 0}, {300, 8, 8, true, 8},   {300, 8, 7, false, 0},
      {300, 7, 100, false, 0},  {599, 8, 8, true, 8},   {599, 7, 8, false, 0},
      {600, 2, 2, true, 2},     {600, 7, 100, true, 7}, {600, 8, 1, false, 0},
      {700, 8, 3, true, 3},     {1000, 1, 10, false, 0}, {1000, 0, 10, false, 0},
      {1000, -3, 10, false, 0},
  };
  for (const auto& c : cases) {
    for (int slot : {1, 6}) {
      const Problem<T> p = random_problem<T>(c.nx, true, c.nx, c.ny, slot);
      const std::string why = "nx " + std::to_string(c.nx) + ", T " + std::to_string(c.offered) +
                              ", ny " + std::to_string(c.ny) + ", slot " + std::to_string(slot);
      Built<T> reference(p, kPerFunction);
      ASSERT_EQ(reference.build(), 0) << why;
      Built<T> b(p, kPerFunction);
      const int64_t blocks_before = df_test::allocations_made();
      df_test::reset_largest_allocation();
      int32_t status;
      std::vector<qor_test::RecordedCall> calls;
      {
        qor_test::RecordingTable spy(qor_test::pool_threading_table(8), c.offered);
        status = b.build(service(spy.table()));
        calls = spy.calls();
      }
      ASSERT_EQ(status, 0) << why;
      ASSERT_FALSE(calls.empty()) << why;
      EXPECT_EQ(calls[0].slot, 4) << why << ": the thread count first";
      int slot4 = 0;
      std::vector<qor_test::RecordedCall> parallel;
      for (const auto& call : calls) {
        slot4 += call.slot == 4;
        if (call.slot == 0) parallel.push_back(call);
      }
      EXPECT_EQ(slot4, 1) << why;
      ASSERT_EQ(parallel.size(), c.parallel ? 1u : 0u) << why;
      // Workspace on a uniform partition: one right-hand side per slice, the
      // three diagonals and, periodic, the correction vector; the parallel
      // path adds the status array.
      const int64_t slices = c.parallel ? c.threads : c.ny;
      EXPECT_EQ(df_test::largest_allocation(),
                static_cast<int64_t>(sizeof(T)) *
                    (slices * c.nx + 3 * c.nx - 2 + (slot == 6 ? c.nx : 0)))
          << why;
      EXPECT_EQ(df_test::allocations_made() - blocks_before, c.parallel ? 2 : 1) << why;
      if (c.parallel) {
        EXPECT_EQ(parallel[0].count, c.ny) << why;
        EXPECT_EQ(parallel[0].threads, c.threads) << why;
        EXPECT_TRUE(parallel[0].bodies_ok) << why;
      }
      EXPECT_TRUE(df_test::same_bits(b.all_cells(), reference.all_cells())) << why;
    }
  }
}

// No table at all means one thread.
TYPED_TEST(NaturalThreads, WithoutATable) {
  using T = TypeParam;
  const Problem<T> p = random_problem<T>(3, false, 800, 4, 2);
  Built<T> a(p, kPerFunction), b(p, kPerFunction);
  ASSERT_EQ(a.build(nullptr), 0);
  ASSERT_EQ(b.build(service(qor_test::inline_threading_table())), 0);
  EXPECT_TRUE(df_test::same_bits(a.all_cells(), b.all_cells()));
}

}  // namespace

// Values so large that their differences overflow (alternating near a
// quarter of the largest number, on widths that keep the coefficients within
// the range): functions built on a pool's threads are rebuilt as on the
// calling thread, every coefficient finite and the same bits on both paths.
TYPED_TEST(NaturalThreads, HugeValuesSettleOnEveryPath) {
  using T = TypeParam;
  const T a = std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 2);
  for (int slot : {1, 2, 5}) {
    for (bool uniform_kind : {false, true}) {
      Problem<T> p = random_problem<T>(900 + slot, uniform_kind, 600, 7, slot);
      // Widths of at least 6.4, so that every coefficient is within the range.
      for (T& x : p.x) x *= T(128);
      for (std::vector<T>& f : p.y)
        for (size_t i = 0; i < f.size(); ++i)
          f[i] = (i % 2 == 0 ? a : -a) * (T(1) + std::fabs(f[i]) / T(8));
      const std::string why =
          "slot " + std::to_string(slot) + (uniform_kind ? ", uniform" : ", listed");
      Built<T> reference(p, kPerFunction);
      ASSERT_EQ(reference.build(service(qor_test::inline_threading_table())), 0) << why;
      const std::vector<T> want = reference.all_cells();
      size_t finite = 0;
      for (T c : want) finite += std::isfinite(c) ? 1 : 0;
      EXPECT_EQ(finite, want.size()) << why;
      Built<T> b(p, kPerFunction);
      ASSERT_EQ(b.build(service(qor_test::pool_threading_table(8))), 0) << why;
      EXPECT_TRUE(df_test::same_bits(b.all_cells(), want)) << why << ", pool";
    }
  }
}
