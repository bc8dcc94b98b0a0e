// Natural cubic construction: the kernel table and the entry of either
// precision. The kernels are the template of natural_cubic.h.
#include "datafit/construct/natural_cubic.h"
#include "datafit/entries.h"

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

template <typename T>
constexpr DfNaturalCubicKernel kNaturalCubicKernels[28] = DF_NATURAL_CUBIC_TABLE(T);

#undef DF_NATURAL_CUBIC_TABLE
#undef DF_NATURAL_CUBIC_GROUP

}  // namespace

template <typename T>
int32_t natural_cubic_construction(QOR_DF_ENTRY_PARAMS(CONSTRUCTION, T)) {
  return natural_cubic_entry<T>(task, method, threading, kNaturalCubicKernels<T>);
}
QOR_DF_ENTRY_INSTANCES(CONSTRUCTION, natural_cubic_construction)

}  // namespace qor_df
