// Quantiles under the caller's directed rounding: each result lies between
// the two order statistics it is formed from, so that a column of equal
// values has that value as every quantile, and no quantile of any column
// leaves [minimum, maximum].
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "qor_ss.h"

namespace {

template <typename Real>
struct Api;
template <>
struct Api<double> {
  static int32_t create(JoxSSTask** t, const int32_t* p, const int32_t* n, const int32_t* storage,
                        const double* x) {
    return __joxdSSNewTask(t, p, n, storage, x, nullptr, nullptr, JOX_SS_INT_WIDTH_32);
  }
  static int32_t edit(JoxSSTask* t, const int32_t* count, const double* orders, double* q,
                      double* os, const int32_t* storage) {
    return __joxdSSEditQuantiles(t, count, orders, q, os, storage);
  }
  static int32_t run(JoxSSTask* t) {
    return _joxdSSQuantiles(t, JOX_SS_QUANTILES | JOX_SS_ORDER_STATS, JOX_SS_METHOD_QUANTILES,
                            nullptr);
  }
};
template <>
struct Api<float> {
  static int32_t create(JoxSSTask** t, const int32_t* p, const int32_t* n, const int32_t* storage,
                        const float* x) {
    return __joxsSSNewTask(t, p, n, storage, x, nullptr, nullptr, JOX_SS_INT_WIDTH_32);
  }
  static int32_t edit(JoxSSTask* t, const int32_t* count, const float* orders, float* q, float* os,
                      const int32_t* storage) {
    return __joxsSSEditQuantiles(t, count, orders, q, os, storage);
  }
  static int32_t run(JoxSSTask* t) {
    return _joxsSSQuantiles(t, JOX_SS_QUANTILES | JOX_SS_ORDER_STATS, JOX_SS_METHOD_QUANTILES,
                            nullptr);
  }
};

template <typename Real>
class QuantilesRounding : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(QuantilesRounding, Precisions);

// Toward zero, downward and upward, each with exceptions masked and no flag.
constexpr unsigned kDirected[] = {0x7F80u, 0x3F80u, 0x5F80u};

// Columns: equal values of either sign and of several binades, and pairs of
// neighbouring values, every one of which some directed rounding of
// (1 - f) a + f b pushes past the bracket.
template <typename Real>
std::vector<std::vector<Real>> columns() {
  const Real third = Real(1) / Real(3);
  const Real tenth = Real(1) / Real(10);
  std::vector<std::vector<Real>> c;
  for (const Real v : {tenth, third, -tenth, -third, Real(1e4) + tenth, Real(7) * third})
    c.push_back(std::vector<Real>(7, v));
  for (const Real v : {tenth, -third, Real(1e4) + tenth}) {
    const Real next = std::nextafter(v, Real(1e30));
    c.push_back({v, v, v, next, next, next, next});
  }
  return c;
}

TYPED_TEST(QuantilesRounding, EveryQuantileLiesBetweenItsOrderStatistics) {
  using Real = TypeParam;
  const std::vector<Real> orders = {Real(0),   Real(0.1), Real(0.2), Real(0.3), Real(0.45),
                                    Real(0.5), Real(0.7), Real(0.9), Real(0.95), Real(1)};
  const int32_t m = static_cast<int32_t>(orders.size());
  for (const std::vector<Real>& column : columns<Real>()) {
    const int32_t p = 1, n = static_cast<int32_t>(column.size()), storage = JOX_SS_OBS_VARIABLE_MAJOR;
    // Lowest and highest value by hand: the columns ascend.
    const Real lowest = column.front(), highest = column.back();
    for (const unsigned csr : kDirected) {
      SCOPED_TRACE(::testing::Message() << "value " << static_cast<double>(column[0]) << " csr "
                                        << std::hex << csr);
      std::vector<Real> q(m, Real(-777)), os(n, Real(-777));
      JoxSSTask* task = nullptr;
      ASSERT_EQ(Api<Real>::create(&task, &p, &n, &storage, column.data()), 0);
      ASSERT_EQ(Api<Real>::edit(task, &m, orders.data(), q.data(), os.data(), &storage), 0);
      const unsigned entry = _mm_getcsr();
      _mm_setcsr(csr);
      const int32_t status = Api<Real>::run(task);
      const unsigned after = _mm_getcsr();
      _mm_setcsr(entry);
      __joxSSDeleteTask(&task);
      ASSERT_EQ(status, 0);
      EXPECT_EQ(after & ~0x3Fu, csr & ~0x3Fu);
      for (int32_t i = 0; i < n; ++i) EXPECT_EQ(os[i], column[i]) << "order statistic " << i;
      for (int32_t k = 0; k < m; ++k) {
        // Both neighbours of the order's position, h = q (n - 1) being exact
        // for these orders up to the truncation.
        const double h = static_cast<double>(orders[k]) * (n - 1);
        int32_t i = static_cast<int32_t>(h);
        if (i > n - 1) i = n - 1;
        const int32_t j = i + 1 > n - 1 ? n - 1 : i + 1;
        EXPECT_GE(q[k], column[i]) << "order " << static_cast<double>(orders[k]);
        EXPECT_LE(q[k], column[j]) << "order " << static_cast<double>(orders[k]);
        EXPECT_GE(q[k], lowest);
        EXPECT_LE(q[k], highest);
        if (column[i] == column[j]) {
          EXPECT_EQ(q[k], column[i]) << "order " << static_cast<double>(orders[k]);
        }
      }
    }
  }
}

}  // namespace
