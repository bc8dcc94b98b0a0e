// The one of a double and a single-precision twin (a routine, a table or a
// constant) that serves the element type Real, so that code over both
// precisions names the pair once instead of binding each in a
// specialisation of its own:
//   by_precision<Real>(qor_blas_dgemm, qor_blas_sgemm)(...)
// Only double and float are element types.
#pragma once

#include <type_traits>

namespace qor_precision {

template <typename Real, typename Double, typename Single>
constexpr auto by_precision(Double d, Single s) {
  static_assert(std::is_same_v<Real, double> || std::is_same_v<Real, float>);
  if constexpr (std::is_same_v<Real, double>)
    return d;
  else
    return s;
}

// The same choice among two types.
template <typename Real, typename Double, typename Single>
using ByPrecision = std::conditional_t<std::is_same_v<Real, double>, Double, Single>;

}  // namespace qor_precision
