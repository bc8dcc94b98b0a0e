// Cubic spline evaluation (evaluation kind 3, any cubic construction): rows
// (c0, c1, c2, c3) per partition cell; the value ((c3*t + c2)*t + c1)*t + c0,
// the first derivative ((3*c3)*t + 2*c2)*t + c1, the second (6*c3)*t + 2*c2,
// the third 6*c3.
#include "datafit/interpolate/polynomial.h"

namespace qor_df {
namespace {

struct CubicKind {
  static constexpr int64_t kCoefficients = 4;
  template <typename T>
  using Rows = CellRows<T>;
  template <typename T>
  static T value(const T* c, T t) {
    return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
  }
  template <typename T>
  static T slope(const T* c, T t) {
    return ((T(3) * c[3]) * t + T(2) * c[2]) * t + c[1];
  }
  template <typename T>
  static T derivative(const T* c, T t, int d) {
    switch (d) {
      case 0:
        return value(c, t);
      case 1:
        return slope(c, t);
      case 2:
        return (T(6) * c[3]) * t + T(2) * c[2];
      default:
        return T(6) * c[3];
    }
  }
};

}  // namespace

QOR_DF_INTERP_KERNELS(Cubic, (fixed_order_kernel<CubicKind, T, Callback>))

}  // namespace qor_df
