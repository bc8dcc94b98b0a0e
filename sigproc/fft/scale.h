// The checked scaling of both precisions: -8 for null data, -6 for n < 1; a
// factor of 1 leaves the data alone (NaNs and signed zeros included), a zero
// factor of either sign stores +0 everywhere through the zero fill, any other
// factor (NaN included) multiplies every element once.
#pragma once

#include <cstdint>
#include <cstring>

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

// data[i] times scale, read and written as bytes so that an array off its
// element alignment (which the blocks of vector operations accept) is moved
// without undefined behaviour.
template <typename T>
inline void scale_element(T* data, int64_t i, T scale) {
  T v;
  std::memcpy(&v, data + i, sizeof v);
  v = v * scale;
  std::memcpy(data + i, &v, sizeof v);
}

}  // namespace sigp_scale
