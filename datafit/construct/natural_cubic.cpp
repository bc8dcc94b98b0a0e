// Natural cubic construction: the kernel tables of both precisions and the
// two entries. The kernels are the template of natural_cubic.h.
#include "datafit/construct/natural_cubic.h"

namespace qor_df {
namespace {

// One group of seven: the boundary slots 0 to 6 of one storage and partition kind.
#define DF_NATURAL_CUBIC_GROUP(T, PointMajor, Uniform)                                            \
  &NaturalCubic<T, PointMajor, Uniform, kBcSlot1>::kernel,                                        \
      &NaturalCubic<T, PointMajor, Uniform, kBcSlot2>::kernel,                                    \
      &NaturalCubic<T, PointMajor, Uniform, kBcFirstFirst>::kernel,                               \
      &NaturalCubic<T, PointMajor, Uniform, kBcFirstSecond>::kernel,                              \
      &NaturalCubic<T, PointMajor, Uniform, kBcSecondFirst>::kernel,                              \
      &NaturalCubic<T, PointMajor, Uniform, kBcSecondSecond>::kernel,                             \
      &NaturalCubic<T, PointMajor, Uniform, kBcSlot64>::kernel
// Values point by point on a listed and on a uniform partition, then one
// array per function on a listed and on a uniform partition.
#define DF_NATURAL_CUBIC_TABLE(T)                                               \
  {DF_NATURAL_CUBIC_GROUP(T, true, false), DF_NATURAL_CUBIC_GROUP(T, true, true), \
   DF_NATURAL_CUBIC_GROUP(T, false, false), DF_NATURAL_CUBIC_GROUP(T, false, true)}

constexpr DfNaturalCubicKernel DfNaturalCubicKernels[28] = DF_NATURAL_CUBIC_TABLE(double);
constexpr DfNaturalCubicKernel sNaturalCubicKernelTable[28] = DF_NATURAL_CUBIC_TABLE(float);

#undef DF_NATURAL_CUBIC_TABLE
#undef DF_NATURAL_CUBIC_GROUP

}  // namespace
}  // namespace qor_df

using namespace qor_df;

extern "C" {

QOR_EXPORT int32_t qor_df_kernel_dDFNaturalCubicSpline1D(const DfTask* task, int64_t,
                                                         int64_t method,
                                                         const ThreadingServiceTable* threading) {
  return natural_cubic_entry<double>(task, method, threading, DfNaturalCubicKernels);
}
QOR_EXPORT int32_t qor_df_kernel_sDFNaturalCubicSpline1D(const DfTask* task, int64_t,
                                                         int64_t method,
                                                         const ThreadingServiceTable* threading) {
  return natural_cubic_entry<float>(task, method, threading, sNaturalCubicKernelTable);
}

}  // extern "C"
