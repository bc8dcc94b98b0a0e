// Linear spline evaluation (evaluation kind 0): rows (c0, c1) per partition
// cell; the value c1*t + c0, the first derivative c1, nothing above.
#include "datafit/interpolate/polynomial.h"

namespace qor_df {
namespace {

struct LinearKind {
  static constexpr int64_t kCoefficients = 2;
  template <typename T>
  using Rows = CellRows<T>;
  template <typename T>
  static T value(const T* c, T t) {
    return c[1] * t + c[0];
  }
  template <typename T>
  static T slope(const T* c, T) {
    return c[1];
  }
  template <typename T>
  static T derivative(const T* c, T t, int d) {
    return d == 0 ? value(c, t) : slope(c, t);
  }
};

}  // namespace

QOR_DF_INTERP_KERNEL(dDFInterpLinear, double, (fixed_order_kernel<LinearKind, double, false>))
QOR_DF_INTERP_KERNEL(dDFInterpLinearCB, double, (fixed_order_kernel<LinearKind, double, true>))
QOR_DF_INTERP_KERNEL(qor_df_kernel_sInterpolateLinear, float,
                     (fixed_order_kernel<LinearKind, float, false>))
QOR_DF_INTERP_KERNEL(qor_df_kernel_sInterpolateLinearCallback, float,
                     (fixed_order_kernel<LinearKind, float, true>))

}  // namespace qor_df
