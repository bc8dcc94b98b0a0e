// Natural cubic construction when things go wrong: allocations and solver
// calls failed on purpose, a failing function among many, periodic data whose
// ends differ, and which failure decides when several functions fail. Every
// case checks what was written (nothing, or all but the failing functions),
// the guard zones around every coefficient array, and the blocks still held.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "natural_support.h"

namespace {

using namespace nc_test;

template <typename T>
class NaturalFailures : public ::testing::Test {
 protected:
  void TearDown() override {
    df_test::fail_allocation_in(0);
    fail_next(nullptr, 0);
  }

 public:
  // Fails the next `count` calls of a solver entry of the threading-layer
  // stand-in (null: clears every armed failure).
  static void fail_next(const char* entry, int32_t count) {
    void* handle = dlopen("libqor_sequential.so", RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr && entry == nullptr) return;  // nothing can be armed
    ASSERT_NE(handle, nullptr) << "the threading-layer stand-in is not loaded";
    auto fail =
        reinterpret_cast<void (*)(const char*, int32_t)>(dlsym(handle, "qor_sibling_fail_next"));
    ASSERT_NE(fail, nullptr);
    fail(entry, count);
    dlclose(handle);
  }
};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(NaturalFailures, Reals);

template <typename T>
const char* solver(const char* name) {
  // name: "ttrfb", "ttrsb" or "tsvb"
  static const std::string d[3] = {"qor_lapack_ps_ddttrfb", "qor_lapack_ddttrsb",
                                   "qor_lapack_ps_ddtsvb"};
  static const std::string s[3] = {"qor_lapack_ps_sdttrfb", "qor_lapack_sdttrsb",
                                   "qor_lapack_ps_sdtsvb"};
  const int i = std::string(name) == "ttrfb" ? 0 : std::string(name) == "ttrsb" ? 1 : 2;
  return sizeof(T) == 8 ? d[i].c_str() : s[i].c_str();
}

template <typename T>
Problem<T> problem(bool uniform_kind, int64_t nx, int64_t ny, int64_t bctype) {
  std::mt19937_64 rng(static_cast<uint64_t>(nx * 131 + ny * 7 + bctype));
  std::normal_distribution<double> g(0.0, 1.0);
  Problem<T> p;
  p.nx = nx;
  p.uniform = uniform_kind;
  p.bctype = bctype;
  p.bc = {T(1), T(-1)};
  if (uniform_kind) {
    p.x = {T(0), static_cast<T>(nx - 1)};
  } else {
    for (int64_t i = 0; i < nx; ++i) p.x.push_back(static_cast<T>(i + 0.4 * std::sin(1.0 * i)));
  }
  for (int64_t j = 0; j < ny; ++j) {
    std::vector<T> f;
    for (int64_t i = 0; i < nx; ++i) f.push_back(static_cast<T>(g(rng)));
    f[nx - 1] = f[0];  // periodic-ready
    p.y.push_back(f);
  }
  return p;
}

bool none_written(const auto& b, int64_t ny) {
  for (int64_t j = 0; j < ny; ++j)
    if (!b.untouched(j)) return false;
  return true;
}

// Paths: one function, several on the calling thread, several on a pool.
struct PathCase {
  const char* why;
  int64_t nx, ny;
  int threads;
};
const PathCase kPaths[] = {{"one function", 40, 1, 1},
                           {"sequential", 40, 3, 1},
                           {"parallel", 700, 5, 4}};

const ThreadingServiceTable* table_for(int threads) {
  return threads > 1 ? service(qor_test::pool_threading_table(threads))
                     : service(qor_test::inline_threading_table());
}

// The k-th allocation fails: -1001, nothing written, nothing held.
TYPED_TEST(NaturalFailures, AllocationFailures) {
  using T = TypeParam;
  for (const PathCase& c : kPaths) {
    for (int64_t bctype : {2, 64}) {
      const Problem<T> p = problem<T>(false, c.nx, c.ny, bctype);
      int64_t allocations = 0;
      for (int64_t k = 1;; ++k) {
        Built<T> b(p, kPerFunction);
        const int64_t held = df_test::live_blocks();
        df_test::fail_allocation_in(k);
        const int32_t status = b.build(table_for(c.threads));
        const bool hit = df_test::countdown_remaining() <= 0;
        df_test::fail_allocation_in(0);
        EXPECT_EQ(df_test::live_blocks(), held) << c.why << ", allocation " << k;
        EXPECT_TRUE(b.guards_intact());
        if (!hit) {
          EXPECT_EQ(status, 0) << c.why;
          allocations = k - 1;
          break;
        }
        EXPECT_EQ(status, -1001) << c.why << ", allocation " << k;
        EXPECT_TRUE(none_written(b, c.ny)) << c.why << ", allocation " << k;
        ASSERT_LT(k, 4) << c.why;
      }
      // The workspace, and on the parallel path the status array.
      EXPECT_EQ(allocations, c.threads > 1 ? 2 : 1) << c.why;
    }
  }
}

// A failed factorisation, sequential solve or correction-vector solve:
// -1500, nothing written.
TYPED_TEST(NaturalFailures, SolverFailures) {
  using T = TypeParam;
  const struct {
    const PathCase& path;
    int64_t bctype;
    const char* entry;
  } cases[] = {
      {kPaths[0], 2, "tsvb"},  {kPaths[0], 64, "ttrfb"}, {kPaths[0], 64, "ttrsb"},
      {kPaths[1], 2, "ttrfb"}, {kPaths[1], 2, "ttrsb"},  {kPaths[1], 64, "ttrfb"},
      {kPaths[1], 64, "ttrsb"}, {kPaths[2], 2, "ttrfb"}, {kPaths[2], 64, "ttrfb"},
      // The kernel solves the correction vector before any body runs.
      {kPaths[2], 64, "ttrsb"},
  };
  {
    Built<T> warm(problem<T>(false, 5, 1, 2), kPerFunction);  // loads the stand-in
    ASSERT_EQ(warm.build(), 0);
  }
  for (const auto& c : cases) {
    for (bool uniform_kind : {false, true}) {
      const Problem<T> p = problem<T>(uniform_kind, c.path.nx, c.path.ny, c.bctype);
      Built<T> b(p, kByPoint);
      const int64_t held = df_test::live_blocks();
      TestFixture::fail_next(solver<T>(c.entry), 1);
      EXPECT_EQ(b.build(table_for(c.path.threads)), -1500)
          << c.path.why << ", bctype " << c.bctype << ", " << c.entry;
      TestFixture::fail_next(nullptr, 0);
      EXPECT_TRUE(none_written(b, c.path.ny)) << c.path.why << ", " << c.entry;
      EXPECT_TRUE(b.guards_intact());
      EXPECT_EQ(df_test::live_blocks(), held);
    }
  }
}

// One body's solve fails on a pool: -1500, that function untouched, every
// other one written as without the failure.
TYPED_TEST(NaturalFailures, OneFailingBody) {
  using T = TypeParam;
  for (int64_t bctype : {1, 2, 12, 36, 24, 48}) {
    const Problem<T> p = problem<T>(true, 800, 9, bctype);
    Built<T> reference(p, kPerFunction);
    ASSERT_EQ(reference.build(), 0);
    Built<T> b(p, kPerFunction);
    TestFixture::fail_next(solver<T>("ttrsb"), 1);
    EXPECT_EQ(b.build(table_for(8)), -1500) << bctype;
    TestFixture::fail_next(nullptr, 0);
    int failed = 0;
    for (int64_t j = 0; j < 9; ++j) {
      if (b.untouched(j)) {
        ++failed;
      } else {
        EXPECT_TRUE(df_test::same_bits(b.cells(j), reference.cells(j))) << bctype << ", " << j;
      }
    }
    EXPECT_EQ(failed, 1) << bctype;
    EXPECT_TRUE(b.guards_intact());
  }
}

// Periodic data whose ends differ (a NaN at either end included; +0 and -0
// are equal): the calling thread writes nothing, a pool writes all but the
// refused functions.
TYPED_TEST(NaturalFailures, PeriodicEnds) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  const struct {
    T first, last;
    int32_t status;
  } ends[] = {{T(0), -T(0), 0}, {-T(0), T(0), 0}, {T(1), std::nextafter(T(1), T(2)), -1018},
              {nan, T(1), -1018}, {T(1), nan, -1018}, {nan, nan, -1018}};
  for (const auto& e : ends) {
    for (const PathCase& c : kPaths) {
      for (bool uniform_kind : {false, true}) {
        Problem<T> p = problem<T>(uniform_kind, c.nx, c.ny, 64);
        const int64_t refused = c.ny / 2;
        Built<T> reference(p, kPerFunction);
        ASSERT_EQ(reference.build(), 0);
        p.y[refused][0] = e.first;
        p.y[refused][c.nx - 1] = e.last;
        Built<T> b(p, kByPoint);
        EXPECT_EQ(b.build(table_for(c.threads)), e.status) << c.why;
        for (int64_t j = 0; j < c.ny; ++j) {
          if (e.status == 0 || (c.threads > 1 && j != refused)) {
            EXPECT_FALSE(b.untouched(j)) << c.why << ", function " << j;
            if (j != refused) {
              EXPECT_TRUE(df_test::same_bits(b.cells(j), reference.cells(j))) << c.why;
            }
          } else {
            EXPECT_TRUE(b.untouched(j)) << c.why << ", function " << j;
          }
        }
        EXPECT_TRUE(b.guards_intact());
      }
    }
  }
}

// A table that reports 4 threads and runs the bodies in index order on the
// calling thread, failing the solve of one chosen function.
int64_t g_fail_solve_of = -1;
const char* g_solve_entry = nullptr;
void ordered_for(int64_t count, int64_t threads, void* context, ThreadingBody body) {
  for (int64_t j = 0; j < count; ++j) {
    if (j == g_fail_solve_of) NaturalFailures<double>::fail_next(g_solve_entry, 1);
    body(j, j % threads, threads, context);
  }
}
int64_t four_threads() { return 4; }
const ThreadingServiceTable kOrdered = {&ordered_for, nullptr, nullptr, nullptr, &four_threads};

// The lowest-numbered failing function decides.
TYPED_TEST(NaturalFailures, FirstFailureInFunctionOrder) {
  using T = TypeParam;
  const struct {
    int64_t unequal, failing_solve;
    int32_t status;
  } cases[] = {{2, 5, -1018}, {5, 2, -1500}, {3, -1, -1018}, {-1, 6, -1500}};
  g_solve_entry = solver<T>("ttrsb");
  for (const auto& c : cases) {
    Problem<T> p = problem<T>(false, 700, 8, 64);
    if (c.unequal >= 0) p.y[c.unequal][0] += T(1);
    Built<T> b(p, kPerFunction);
    g_fail_solve_of = c.failing_solve;
    EXPECT_EQ(b.build(&kOrdered), c.status) << c.unequal << ", " << c.failing_solve;
    g_fail_solve_of = -1;
    TestFixture::fail_next(nullptr, 0);
    for (int64_t j = 0; j < 8; ++j)
      EXPECT_EQ(b.untouched(j), j == c.unequal || j == c.failing_solve) << j;
    EXPECT_TRUE(b.guards_intact());
  }
}

}  // namespace
