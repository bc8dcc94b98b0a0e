// Accuracy of the real FFT, unscaled, forward and inverse, on random data,
// against a long-double DFT of every bin (orders up to 12).
#include <gtest/gtest.h>

#include <cstdio>

#include "sigproc_test_support.h"

namespace {

using namespace sigproc_test;

// Each direction is scored on its own against a reference computed from the same input that
// direction received. A failed ASSERT leaves this helper at once, so no error is measured on an
// unfilled array.
template <typename T>
void check_all_bins(int order) {
  const int64_t N = int64_t{1} << order;
  SpecHolder<T> spec(order);
  ASSERT_EQ(spec.status(), 0);
  const auto x = random_values<T>(N, 1000 + order);
  std::vector<T> X(N), y(N);
  ASSERT_EQ(SpecOf<T>::forward(x.data(), X.data(), spec.get(), nullptr), 0);
  const double forward_error = relative_rms(X.data(), reference_forward(x));
  ASSERT_EQ(SpecOf<T>::inverse(X.data(), y.data(), spec.get(), nullptr), 0);
  // The reference starts from the computed X, not from x, so rounding errors of the forward pass
  // do not count against the inverse.
  const double inverse_error = relative_rms(y.data(), reference_inverse(X));
  // Printed before the checks, so the figures appear even when a bound fails; the ratios divide by
  // the order 0 bound, whereas the checks use the bound of this order.
  std::printf("order %2d %s forward %.3g inverse %.3g (u units: %.2f %.2f)\n", order,
              sizeof(T) == 4 ? "float " : "double", forward_error, inverse_error,
              forward_error / rms_bound<T>(0), inverse_error / rms_bound<T>(0));
  EXPECT_LE(forward_error, rms_bound<T>(order));
  EXPECT_LE(inverse_error, rms_bound<T>(order));
}

class AllBins : public ::testing::TestWithParam<int> {};
TEST_P(AllBins, Float) { check_all_bins<float>(GetParam()); }
TEST_P(AllBins, Double) { check_all_bins<double>(GetParam()); }
// The end of Range is exclusive: orders 0 to 12, that is N = 1 to 4096.
INSTANTIATE_TEST_SUITE_P(Orders, AllBins, ::testing::Range(0, 13));

}  // namespace
