// Linear spline construction: on cell i the spline is c0 + c1*(t - x_i), c0
// the value at x_i (copied bit for bit) and c1 the slope of the chord.
//
// Four kernels per precision, one per storage class and partition kind. The
// cells go in blocks of 2048: a pass that only computes the slopes into a
// frame buffer, then a pass that interleaves values and slopes. On a uniform
// partition one division per call, r = (nx - 1)/(x[1] - x[0]), replaces the
// division per cell. The kernels never fail.
//
// Two finite values more than the largest number apart have a difference
// that overflows although the chord's slope may be finite; only for such a
// cell is the slope formed again from the halves of the two values, whose
// difference stays in range, and doubled after the division or product.
#include <cmath>

#include "datafit/entries.h"

namespace qor_df {
namespace {

constexpr int64_t kSlopeBlock = 2048;
// Two coefficients per cell.
constexpr int64_t kLinearOrder = 2;

// The slope of a cell whose two finite values differ by more than the
// largest number: half the difference, formed from the halves of the values,
// over the width (or times r), doubled. A slope whose own value overflows
// stays infinite, as before.
template <typename T>
T half_difference_slope(T v0, T v1, T by, bool multiply) {
  const T half = v1 * T(0.5) - v0 * T(0.5);
  return (multiply ? half * by : half / by) * T(2);
}

template <typename T, bool PointMajor, bool Uniform>
int32_t linear_kernel(const DfTask* task, const ThreadingServiceTable*) {
  const int64_t nx = task->nx;
  const T* x = partition<T>(task);
  const int64_t m = task->ny < 1 ? 1 : task->ny;
  const int64_t cells = nx - 1;
  T r = T(0);
  if (Uniform) r = static_cast<T>(nx - 1) / (x[1] - x[0]);
  T slope[kSlopeBlock];
  for (int64_t j = 0; j < m; ++j) {
    const FunctionValues<T, PointMajor> v(task, j);
    T* coef = static_cast<T*>(task->coeff[j]);
    for (int64_t first = 0; first < cells; first += kSlopeBlock) {
      const int64_t n = cells - first < kSlopeBlock ? cells - first : kSlopeBlock;
      for (int64_t k = 0; k < n; ++k) {
        const int64_t i = first + k;
        slope[k] = Uniform ? (v[i + 1] - v[i]) * r : (v[i + 1] - v[i]) / (x[i + 1] - x[i]);
      }
      for (int64_t k = 0; k < n; ++k) {
        const int64_t i = first + k;
        if (!std::isfinite(slope[k]) && std::isfinite(v[i]) && std::isfinite(v[i + 1]))
          slope[k] = half_difference_slope(v[i], v[i + 1], Uniform ? r : x[i + 1] - x[i], Uniform);
      }
      for (int64_t k = 0; k < n; ++k) {
        const int64_t i = first + k;
        coef[2 * i] = v[i];
        coef[2 * i + 1] = slope[k];
      }
    }
  }
  return QOR_DF_STATUS_OK;
}

// Index: (point-major ? 0 : 2) + uniform bit.
template <typename T>
constexpr DfConstructKernel kLinearKernels[4] = {
    &linear_kernel<T, true, false>, &linear_kernel<T, true, true>,
    &linear_kernel<T, false, false>, &linear_kernel<T, false, true>};

// The linear entry's checks: method 0, nx >= 2, a valid storage hint.
template <const DfConstructKernel* Table>
int32_t select_linear(const DfTask* task, int64_t method, DfConstructKernel* kernel) {
  if (method != 0) return QOR_DF_STATUS_BAD_METHOD;
  if (task->nx < 2) return QOR_DF_STATUS_BAD_NX;
  if (!valid_storage_hint(task->yhint)) return QOR_DF_STATUS_BAD_YHINT;
  *kernel = Table[construction_index(task, 1, 0)];
  return QOR_DF_STATUS_OK;
}

}  // namespace

template <typename T>
int32_t linear_construction(QOR_DF_ENTRY_PARAMS(CONSTRUCTION, T)) {
  return run_construction<T>(task, method, threading, &select_linear<kLinearKernels<T>>,
                             kLinearOrder);
}
QOR_DF_ENTRY_INSTANCES(CONSTRUCTION, linear_construction)

}  // namespace qor_df
