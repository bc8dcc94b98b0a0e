// The partition check of the spline constructions under a caller's control
// register other than the default: the narrowest usable cell width it finds
// once per process does not take the rounding of the first caller, and its
// search does not trap when the caller unmasked exceptions. Every case runs
// in a process of its own (a death test re-running this program), so that
// the call it makes is the process's first partition check.
//
// The references are by hand: a cell of width 1e-200 (double) or 1e-30
// (float) has a reciprocal near 1e200 or 1e30 whose square, near 1e400 or
// 1e60, lies far beyond the largest number, so the construction must refuse
// the partition (-1005); a partition of unit cells is usable.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qor_df.h"

namespace {

template <typename T>
int32_t new_task(DfTask** task, int64_t nx, const T* x, const T* y) {
  if constexpr (sizeof(T) == 8)
    return qor_df_kernel_dNewTask1D(task, nx, x, QOR_DF_HINT_NONE, 1, y, QOR_DF_HINT_NONE,
                                    QOR_DF_INT_WIDTH_64);
  else
    return qor_df_kernel_sNewTask1D(task, nx, x, QOR_DF_HINT_NONE, 1, y, QOR_DF_HINT_NONE,
                                    QOR_DF_INT_WIDTH_64);
}

// Builds the linear spline of y on the general partition x with the control
// register `csr` loaded for the construction call alone; returns its status,
// or 1000 when the caller's register was not back after the call.
template <typename T>
int32_t linear_status(const std::vector<T>& x, unsigned csr) {
  const int64_t nx = static_cast<int64_t>(x.size());
  std::vector<T> y(x.size()), coeff(2 * x.size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = T(i);
  DfTask* task = nullptr;
  if (new_task<T>(&task, nx, x.data(), y.data()) != QOR_DF_STATUS_OK) return 2000;
  int32_t status;
  if constexpr (sizeof(T) == 8)
    status = qor_df_kernel_dEditPPSpline1D(task, QOR_DF_ORDER_LINEAR, QOR_DF_TYPE_DEFAULT, 0,
                                           nullptr, QOR_DF_IC_NONE, nullptr, coeff.data(),
                                           QOR_DF_HINT_NONE);
  else
    status = qor_df_kernel_sEditPPSpline1D(task, QOR_DF_ORDER_LINEAR, QOR_DF_TYPE_DEFAULT, 0,
                                           nullptr, QOR_DF_IC_NONE, nullptr, coeff.data(),
                                           QOR_DF_HINT_NONE);
  if (status != QOR_DF_STATUS_OK) return 3000;
  const unsigned entry = _mm_getcsr();
  _mm_setcsr(csr);
  if constexpr (sizeof(T) == 8)
    status = qor_df_kernel_dDFLinearSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, nullptr);
  else
    status = qor_df_kernel_sDFLinearSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, nullptr);
  const unsigned after = _mm_getcsr();
  _mm_setcsr(entry);
  qor_df_kernel_DeleteTask(&task);
  // Everything but the status flags must be as the caller set it.
  return (after & ~0x3Fu) == (csr & ~0x3Fu) ? status : 1000;
}

template <typename T>
T too_narrow() {
  return sizeof(T) == 8 ? T(1e-200) : T(1e-30f);
}

constexpr unsigned kDefault = 0x1F80;
constexpr unsigned kTowardZero = 0x7F80;
constexpr unsigned kDown = 0x3F80;
constexpr unsigned kUp = 0x5F80;
constexpr unsigned kFlushing = 0x9FC0;
// Invalid operation, division by zero and overflow unmasked.
constexpr unsigned kTrapping = 0x1F80 & ~(0x80u | 0x200u | 0x400u);

template <typename T>
class PartitionEnvironment : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(PartitionEnvironment, Reals);

// The first check runs under an odd register on a usable partition; a later
// one under the default register must still refuse a cell that is too
// narrow and accept the usable partition.
TYPED_TEST(PartitionEnvironment, LaterChecksDoNotTakeTheFirstCallersRounding) {
  using T = TypeParam;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<T> usable = {0, 1, 2, 3};
  const std::vector<T> narrow = {0, too_narrow<T>(), 1, 2};
  for (const unsigned first : {kTowardZero, kDown, kUp, kFlushing, kDefault}) {
    SCOPED_TRACE(first);
    EXPECT_EXIT(
        {
          const bool ok = linear_status<T>(usable, first) == QOR_DF_STATUS_OK &&
                          linear_status<T>(narrow, kDefault) == QOR_DF_STATUS_BAD_X &&
                          linear_status<T>(usable, kDefault) == QOR_DF_STATUS_OK &&
                          linear_status<T>(narrow, first) == QOR_DF_STATUS_BAD_X;
          std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A caller that unmasked invalid operation, division by zero and overflow
// gets its answers without a trap when the first check happens in its call:
// the usable partition is accepted, the narrow one refused.
TYPED_TEST(PartitionEnvironment, FirstCheckDoesNotTrapWhenExceptionsAreUnmasked) {
  using T = TypeParam;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<T> usable = {0, 1, 2, 3};
  const std::vector<T> narrow = {0, too_narrow<T>(), 1, 2};
  EXPECT_EXIT(
      {
        const bool ok = linear_status<T>(usable, kTrapping) == QOR_DF_STATUS_OK &&
                        linear_status<T>(narrow, kTrapping) == QOR_DF_STATUS_BAD_X &&
                        linear_status<T>(usable, kDefault) == QOR_DF_STATUS_OK;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
