// A partition whose points descend: the constructions accept it, but the
// library's cell searches number the cells of an ascending one, so
// interpolation, integration and the batch search without a search callback
// refuse it (-1005) and write nothing; with a callback that places the
// sites, they evaluate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "df_test_support.h"

namespace {

using df_test::Df;
using df_test::TaskHolder;

template <typename T>
class DescendingPartition : public df_test::AllocationsDisarmed<T> {};
TYPED_TEST_SUITE(DescendingPartition, df_test::Reals);

constexpr int64_t kUniform = 4;

// y = x^2 at the points 0 .. 4, given in the order of x.
template <typename T>
std::vector<T> squares_at(const std::vector<T>& x, int64_t xhint) {
  std::vector<T> y;
  const int64_t nx = 5;
  for (int64_t i = 0; i < nx; ++i) {
    const T xi = xhint == kUniform ? x[0] + (x[1] - x[0]) * T(i) / T(nx - 1) : x[i];
    y.push_back(xi * xi);
  }
  return y;
}

template <typename T>
struct LinearSpline {
  TaskHolder task;
  std::vector<T> coefficients = std::vector<T>(8, T(0));
  LinearSpline(const std::vector<T>& x, int64_t xhint, const std::vector<T>& y) {
    EXPECT_EQ(Df<T>::new_task(task.out(), 5, x.data(), xhint, 1, y.data(), 0, 1), 0);
    EXPECT_EQ(Df<T>::edit_spline(task.get(), 2, 0, 0, nullptr, 0, nullptr, coefficients.data(), 0), 0);
    EXPECT_EQ(Df<T>::linear(task.get()), 0);
  }
  int32_t interpolate(const std::vector<T>& sites, std::vector<T>& out,
                      typename Df<T>::SearchCallback search = nullptr) {
    const int64_t order[1] = {1};  // 64-bit, as the task's integer width says
    return Df<T>::interpolate(task.get(), 0, static_cast<int64_t>(sites.size()), sites.data(), 0,
                              1, order, nullptr, out.data(), 0, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, search, nullptr, nullptr);
  }
  int32_t integrate(T lo, T hi, T& out) {
    return qor_twins::df::DFIntegrate1D<T>(task.get(), 0, 1, &lo, 0, &hi, 0, nullptr, nullptr, &out,
                                           0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
  }
};

TYPED_TEST(DescendingPartition, EvaluationWithoutCallbackRefused) {
  using T = TypeParam;
  struct Case {
    std::vector<T> x;
    int64_t xhint;
    const char* what;
  } cases[] = {{{4, 3, 2, 1, 0}, 0, "non-uniform"}, {{4, 0}, kUniform, "uniform"}};
  for (const Case& c : cases) {
    LinearSpline<T> s(c.x, c.xhint, squares_at(c.x, c.xhint));
    const std::vector<T> sites = {3, 2, 1};
    std::vector<T> out(3, T(-7));
    EXPECT_EQ(s.interpolate(sites, out), -1005) << c.what;
    for (T v : out) EXPECT_EQ(v, T(-7)) << c.what << ": nothing written";
    T integral = T(-7);
    EXPECT_EQ(s.integrate(T(0), T(4), integral), -1005) << c.what;
    EXPECT_EQ(integral, T(-7)) << c.what;
  }
}

// The batch search, 32-bit cells: refused on the descending partitions (the
// uniform rule would give the sites right of x[0] = 4 negative cells), cells
// by hand on their ascending mirrors: 0 left of x[0], i for x[i-1] <= s <
// x[i], 5 from x[4] on. Fewer and more than 32 sites take different paths.
TYPED_TEST(DescendingPartition, BatchSearchRefusedAndMirrorSearched) {
  using T = TypeParam;
  struct Case {
    std::vector<T> x;
    int64_t xhint;
    bool refused;
    const char* what;
  } cases[] = {{{4, 3, 2, 1, 0}, 0, true, "non-uniform"},
               {{4, 0}, kUniform, true, "uniform"},
               {{0, 1, 2, 3, 4}, 0, false, "non-uniform mirror"},
               {{0, 4}, kUniform, false, "uniform mirror"}};
  for (const Case& c : cases) {
    TaskHolder task;
    const std::vector<T> y(5, T(1));
    ASSERT_EQ(Df<T>::new_task(task.out(), 5, c.x.data(), c.xhint, 1, y.data(), 0, 0), 0);
    for (int64_t nsite : {5, 40}) {
      std::vector<T> sites;
      std::vector<int32_t> want;
      const T pattern[5] = {T(-1), T(0.5), T(2), T(3.5), T(9)};
      const int32_t cells[5] = {0, 1, 3, 4, 5};
      for (int64_t i = 0; i < nsite; ++i) {
        sites.push_back(pattern[i % 5]);
        want.push_back(cells[i % 5]);
      }
      std::vector<int32_t> got(static_cast<size_t>(nsite), -7);
      const int32_t status = Df<T>::search(task.get(), nsite, sites.data(), 0, nullptr, got.data(),
                                           nullptr, nullptr, nullptr);
      if (c.refused) {
        EXPECT_EQ(status, -1005) << c.what << " " << nsite;
        EXPECT_EQ(got, std::vector<int32_t>(static_cast<size_t>(nsite), -7)) << c.what;
      } else {
        EXPECT_EQ(status, 0) << c.what << " " << nsite;
        EXPECT_EQ(got, want) << c.what << " " << nsite;
      }
    }
  }
}

TYPED_TEST(DescendingPartition, AscendingMirrorEvaluates) {
  using T = TypeParam;
  struct Case {
    std::vector<T> x;
    int64_t xhint;
  } cases[] = {{{0, 1, 2, 3, 4}, 0}, {{0, 4}, kUniform}};
  for (const Case& c : cases) {
    LinearSpline<T> s(c.x, c.xhint, squares_at(c.x, c.xhint));
    const std::vector<T> sites = {3, 2, T(0.5)};
    std::vector<T> out(3);
    ASSERT_EQ(s.interpolate(sites, out), 0);
    // The broken line through (k, k^2): exact at the points, 0.5 halfway.
    EXPECT_EQ(out[0], T(9));
    EXPECT_EQ(out[1], T(4));
    EXPECT_EQ(out[2], T(0.5));
    T integral = 0;
    ASSERT_EQ(s.integrate(T(0), T(4), integral), 0);
    // Trapezoids 0.5 + 2.5 + 6.5 + 12.5.
    EXPECT_EQ(integral, T(22));
  }
}

TYPED_TEST(DescendingPartition, SearchCallbackStillEvaluates) {
  using T = TypeParam;
  const std::vector<T> x = {4, 3, 2, 1, 0};
  LinearSpline<T> s(x, 0, squares_at(x, 0));
  // Cell c of the descending points: between x[c-1] and x[c].
  const typename Df<T>::SearchCallback place = [](int64_t* n, auto sites, int64_t* cells,
                                                  int32_t* flags, void*) -> int32_t {
    for (int64_t i = 0; i < *n; ++i) {
      cells[i] = 4 - static_cast<int64_t>(std::floor(sites[i])) ;
      flags[i] = 1;
    }
    return 1000;
  };
  const std::vector<T> sites = {T(3.5), T(0.5)};
  std::vector<T> out(2);
  ASSERT_EQ(s.interpolate(sites, out, place), 0);
  // Piece from (4, 16) to (3, 9) at 3.5, and from (1, 1) to (0, 0) at 0.5.
  EXPECT_EQ(out[0], T(12.5));
  EXPECT_EQ(out[1], T(0.5));
}

}  // namespace
