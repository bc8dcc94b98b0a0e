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

QOR_DF_INTERP_KERNELS(Linear, (fixed_order_kernel<LinearKind, T, Callback>))

}  // namespace qor_df
