// The exported kernels seen through untyped operands, so that one table can
// hold every type pair: the element type of each pair, the two untyped
// prototypes and the callers that cast the operands back and forward the
// call (the _nodec callers drop the decimation). Task execution picks its
// kernel from such a table; the tests and the fuzzing body walk kernels.def
// through the same callers.
#pragma once

#include <cstdint>

#include "qor_conv.h"

namespace qor_conv {

using Element_CC = ComplexFloat;
using Element_CZ = ComplexFloat;
using Element_ZZ = ComplexDouble;
using Element_SS = float;
using Element_SD = float;
using Element_DD = double;

using Untyped1D = int32_t (*)(const void* x, int32_t xstride, const void* y, int32_t ystride,
                              void* z, int32_t zstride, int32_t nx, int32_t ny, int32_t start,
                              int32_t nz, int32_t dec);
using UntypedAll = int32_t (*)(int32_t dims, const void* x, const int32_t* xshape,
                               const int32_t* xstride, const void* y, const int32_t* yshape,
                               const int32_t* ystride, void* z, const int32_t* zshape,
                               const int32_t* zstride, const int32_t* start, const int32_t* dec);

// Local to each file that includes it, as a file's own helpers are: every
// caller stays a private jump to its kernel.
namespace {

template <typename T, auto kernel>
int32_t call_1d(const void* x, int32_t xstride, const void* y, int32_t ystride, void* z,
                int32_t zstride, int32_t nx, int32_t ny, int32_t start, int32_t nz, int32_t dec) {
  return kernel(static_cast<const T*>(x), xstride, static_cast<const T*>(y), ystride,
                static_cast<T*>(z), zstride, nx, ny, start, nz, dec);
}

template <typename T, auto kernel>
int32_t call_1d_nodec(const void* x, int32_t xstride, const void* y, int32_t ystride, void* z,
                      int32_t zstride, int32_t nx, int32_t ny, int32_t start, int32_t nz,
                      int32_t) {
  return kernel(static_cast<const T*>(x), xstride, static_cast<const T*>(y), ystride,
                static_cast<T*>(z), zstride, nx, ny, start, nz);
}

template <typename T, auto kernel>
int32_t call_all(int32_t dims, const void* x, const int32_t* xshape, const int32_t* xstride,
                 const void* y, const int32_t* yshape, const int32_t* ystride, void* z,
                 const int32_t* zshape, const int32_t* zstride, const int32_t* start,
                 const int32_t* dec) {
  return kernel(dims, static_cast<const T*>(x), xshape, xstride, static_cast<const T*>(y),
                yshape, ystride, static_cast<T*>(z), zshape, zstride, start, dec);
}

template <typename T, auto kernel>
int32_t call_all_nodec(int32_t dims, const void* x, const int32_t* xshape,
                       const int32_t* xstride, const void* y, const int32_t* yshape,
                       const int32_t* ystride, void* z, const int32_t* zshape,
                       const int32_t* zstride, const int32_t* start, const int32_t*) {
  return kernel(dims, static_cast<const T*>(x), xshape, xstride, static_cast<const T*>(y),
                yshape, ystride, static_cast<T*>(z), zshape, zstride, start);
}

}  // namespace
}  // namespace qor_conv
