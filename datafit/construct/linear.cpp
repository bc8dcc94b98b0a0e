// Linear spline construction: on cell i the spline is c0 + c1*(t - x_i), c0
// the value at x_i (copied bit for bit) and c1 the slope of the chord.
//
// Four kernels per precision, one per storage class and partition kind. The
// cells go in blocks of 2048: a pass that only computes the slopes into a
// frame buffer, then a pass that interleaves values and slopes. On a uniform
// partition one division per call, r = (nx - 1)/(x[1] - x[0]), replaces the
// division per cell. The kernels never fail.
#include "datafit/df_internal.h"

namespace qor_df {
namespace {

constexpr int64_t kSlopeBlock = 2048;
// Two coefficients per cell.
constexpr int64_t kLinearOrder = 2;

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
        coef[2 * i] = v[i];
        coef[2 * i + 1] = slope[k];
      }
    }
  }
  return kOk;
}

constexpr DfConstructKernel df_dLinearPointMajor = &linear_kernel<double, true, false>;
constexpr DfConstructKernel df_dLinearPointMajorUniform = &linear_kernel<double, true, true>;
constexpr DfConstructKernel df_dLinearPerFunction = &linear_kernel<double, false, false>;
constexpr DfConstructKernel df_dLinearPerFunctionUniform = &linear_kernel<double, false, true>;
constexpr DfConstructKernel df_sLinearPointMajor = &linear_kernel<float, true, false>;
constexpr DfConstructKernel df_sLinearPointMajorUniform = &linear_kernel<float, true, true>;
constexpr DfConstructKernel df_sLinearPerFunction = &linear_kernel<float, false, false>;
constexpr DfConstructKernel df_sLinearPerFunctionUniform = &linear_kernel<float, false, true>;

// Index: (point-major ? 0 : 2) + uniform bit.
constexpr DfConstructKernel df_dLinearKernels[4] = {
    df_dLinearPointMajor, df_dLinearPointMajorUniform, df_dLinearPerFunction,
    df_dLinearPerFunctionUniform};
constexpr DfConstructKernel df_sLinearKernels[4] = {
    df_sLinearPointMajor, df_sLinearPointMajorUniform, df_sLinearPerFunction,
    df_sLinearPerFunctionUniform};

// The linear entry's checks: method 0, nx >= 2, a valid storage hint.
template <const DfConstructKernel* Table>
int32_t select_linear(const DfTask* task, int64_t method, DfConstructKernel* kernel) {
  if (method != 0) return kBadMethod;
  if (task->nx < 2) return kBadNx;
  if (!valid_storage_hint(task->yhint)) return kBadYHint;
  *kernel = Table[construction_index(task, 1, 0)];
  return kOk;
}

}  // namespace
}  // namespace qor_df

using namespace qor_df;

extern "C" {

QOR_EXPORT int32_t qor_df_kernel_dDFLinearSpline1D(const DfTask* task, int64_t, int64_t method,
                                                   const ThreadingServiceTable* threading) {
  return run_construction<double>(task, method, threading, &select_linear<df_dLinearKernels>,
                                  kLinearOrder);
}
QOR_EXPORT int32_t qor_df_kernel_sDFLinearSpline1D(const DfTask* task, int64_t, int64_t method,
                                                   const ThreadingServiceTable* threading) {
  return run_construction<float>(task, method, threading, &select_linear<df_sLinearKernels>,
                                 kLinearOrder);
}

}  // extern "C"
