// The 28 natural cubic kernels of one precision, in the order of the
// construction entry's table: values point by point on a listed and on a
// uniform partition, then one array per function on a listed and on a
// uniform partition; in each group the boundary slots 0 to 6.
#pragma once

#include "datafit/construct/natural_cubic.h"

namespace qor_df {

template <typename T, bool PointMajor, bool Uniform, DfBcSlot Slot>
inline constexpr DfNaturalCubicKernel natural_cubic_kernel =
    &NaturalCubic<T, PointMajor, Uniform, Slot>::kernel;

template <typename T, bool PointMajor, bool Uniform>
struct NaturalCubicGroup {
  static constexpr DfNaturalCubicKernel slot[7] = {
      natural_cubic_kernel<T, PointMajor, Uniform, kBcSlot1>,
      natural_cubic_kernel<T, PointMajor, Uniform, kBcSlot2>,
      natural_cubic_kernel<T, PointMajor, Uniform, kBcFirstFirst>,
      natural_cubic_kernel<T, PointMajor, Uniform, kBcFirstSecond>,
      natural_cubic_kernel<T, PointMajor, Uniform, kBcSecondFirst>,
      natural_cubic_kernel<T, PointMajor, Uniform, kBcSecondSecond>,
      natural_cubic_kernel<T, PointMajor, Uniform, kBcSlot64>};
};

}  // namespace qor_df
