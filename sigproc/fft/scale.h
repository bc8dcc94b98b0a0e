// The checked scaling of both precisions: -8 for null data, -6 for n < 1; a
// factor of 1 leaves the data alone (NaNs and signed zeros included), a zero
// factor of either sign stores +0 everywhere through the zero fill, any other
// factor (NaN included) multiplies every element once.
#pragma once

#include <cstdint>

#include "sigproc/sigproc.h"

namespace sigp_scale {

template <typename T, typename Zero, typename Kernel>
inline int32_t checked(T scale, T* data, int32_t n, Zero zero, Kernel kernel) {
  if (data == nullptr) return SIGP_STATUS_NULLPTR;
  if (n < 1) return SIGP_STATUS_BADSIZE;
  if (scale == T(1)) return SIGP_STATUS_OK;
  if (scale == T(0)) return zero(data, n);
  kernel(scale, data, n);
  return SIGP_STATUS_OK;
}

}  // namespace sigp_scale
