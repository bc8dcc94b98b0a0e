// Quadratic spline evaluation: kind 1 (knots at the partition points, one row
// per cell) and kind 2 (knots between the partition points, one row per
// point, centred on it; the knot inside a site's cell decides between the
// cell's two rows). The value (c2*t + c1)*t + c0, the first derivative
// (2*c2)*t + c1, the second 2*c2.
#include "datafit/interpolate/polynomial.h"

namespace qor_df {
namespace {

template <template <typename> class RowRule>
struct QuadraticKind {
  static constexpr int64_t kCoefficients = 3;
  template <typename T>
  using Rows = RowRule<T>;
  template <typename T>
  static T value(const T* c, T t) {
    return (c[2] * t + c[1]) * t + c[0];
  }
  template <typename T>
  static T slope(const T* c, T t) {
    return (T(2) * c[2]) * t + c[1];
  }
  template <typename T>
  static T derivative(const T* c, T t, int d) {
    return d == 0 ? value(c, t) : d == 1 ? slope(c, t) : T(2) * c[2];
  }
};
using QuadraticCells = QuadraticKind<CellRows>;
using QuadraticKnots = QuadraticKind<KnotRows>;

}  // namespace

QOR_DF_INTERP_KERNELS(Quadratic, (fixed_order_kernel<QuadraticCells, T, Callback>))
QOR_DF_INTERP_KERNELS(QuadraticMidKnot, (fixed_order_kernel<QuadraticKnots, T, Callback>))

}  // namespace qor_df
