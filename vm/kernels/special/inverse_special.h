// The special elements of the inverse normal and inverse erfc kernels, the
// arguments outside their central ranges: tiny positive arguments go to the
// double tail core (a float widened, the result rounded back once), the
// poles at 0 and at the upper end of the domain give infinities (status 2),
// a NaN comes back quiet, and everything else is the default NaN (status 1).
// The infinities and the NaN come from arithmetic, so that their flags are
// raised in the caller's status register.
#pragma once

#include <cstdint>

#include "qor_vm.h"

namespace qor_vm::special {

template <typename T>
struct RuntimeOperands {
  static inline volatile T zero = T(0);
  static inline volatile T one = T(1);
  static inline volatile T infinity = T(__builtin_inf());
};

// x in (0, upper) that reaches here is tiny; zero_sign is the sign of the
// result at the pole x = 0 (the other pole has the opposite sign).
// The NaN test comes first: the ordered comparisons after it would raise the
// invalid flag for a quiet NaN, which arithmetic on it does not.
template <typename T>
inline int32_t inverse_special(T x, T upper, T zero_sign, double (*tail)(const double*), T* r) {
  using Run = RuntimeOperands<T>;
  if (x != x) {
    *r = x * x;
    return ZAM_STATUS_OK;
  }
  if (x > T(0) && x < upper) {
    alignas(16) const double argument[2] = {static_cast<double>(x), 0.0};
    *r = static_cast<T>(tail(argument));
    return ZAM_STATUS_OK;
  }
  if (x == T(0)) {
    *r = (zero_sign * Run::one) / Run::zero;
    return ZAM_STATUS_SING;
  }
  if (x == upper) {
    *r = (-zero_sign * Run::one) / Run::zero;
    return ZAM_STATUS_SING;
  }
  *r = Run::infinity * Run::zero;
  return ZAM_STATUS_ERRDOM;
}

}  // namespace qor_vm::special
