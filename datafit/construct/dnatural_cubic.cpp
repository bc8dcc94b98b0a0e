// Natural cubic construction in double precision: the kernel table and the
// entry. The kernels are the template of natural_cubic.h.
#include "datafit/construct/natural_cubic_tables.h"

namespace qor_df {
namespace {

// Values point by point.
using ByPoint = NaturalCubicGroup<double, true, false>;
using ByPointUni = NaturalCubicGroup<double, true, true>;
// One array per function.
using PerFunction = NaturalCubicGroup<double, false, false>;
using PerFunctionUni = NaturalCubicGroup<double, false, true>;

// Compile-time copies of function pointers, local to this translation unit because of the unnamed
// namespace; the suffix number is the index within the group and must stay in step with it, since
// the table below relies on that order.
constexpr DfNaturalCubicKernel df_dNatCubicByPoint_s0 = ByPoint::slot[0];
constexpr DfNaturalCubicKernel df_dNatCubicByPoint_s1 = ByPoint::slot[1];
constexpr DfNaturalCubicKernel df_dNatCubicByPoint_s2 = ByPoint::slot[2];
constexpr DfNaturalCubicKernel df_dNatCubicByPoint_s3 = ByPoint::slot[3];
constexpr DfNaturalCubicKernel df_dNatCubicByPoint_s4 = ByPoint::slot[4];
constexpr DfNaturalCubicKernel df_dNatCubicByPoint_s5 = ByPoint::slot[5];
constexpr DfNaturalCubicKernel df_dNatCubicByPoint_s6 = ByPoint::slot[6];
// The same seven indices with the third template argument true. These fill table positions 7 to
// 13, so _s4 lands at 7 + 4 = 11.
constexpr DfNaturalCubicKernel df_dNatCubicByPointUni_s0 = ByPointUni::slot[0];
constexpr DfNaturalCubicKernel df_dNatCubicByPointUni_s1 = ByPointUni::slot[1];
constexpr DfNaturalCubicKernel df_dNatCubicByPointUni_s2 = ByPointUni::slot[2];
constexpr DfNaturalCubicKernel df_dNatCubicByPointUni_s3 = ByPointUni::slot[3];
constexpr DfNaturalCubicKernel df_dNatCubicByPointUni_s4 = ByPointUni::slot[4];
constexpr DfNaturalCubicKernel df_dNatCubicByPointUni_s5 = ByPointUni::slot[5];
constexpr DfNaturalCubicKernel df_dNatCubicByPointUni_s6 = ByPointUni::slot[6];

// Position carries the meaning: group times 7 plus slot, the groups in the order ByPoint,
// ByPointUni, PerFunction, PerFunctionUni. PerFunction::slot[3], for instance, sits at 2 * 7 + 3 =
// 17. Leaving out an initializer still compiles: later kernels move down one place and the last
// element becomes a null pointer.
constexpr DfNaturalCubicKernel DfNaturalCubicKernels[28] = {
    df_dNatCubicByPoint_s0,    df_dNatCubicByPoint_s1,    df_dNatCubicByPoint_s2,
    df_dNatCubicByPoint_s3,    df_dNatCubicByPoint_s4,    df_dNatCubicByPoint_s5,
    df_dNatCubicByPoint_s6,    df_dNatCubicByPointUni_s0, df_dNatCubicByPointUni_s1,
    df_dNatCubicByPointUni_s2, df_dNatCubicByPointUni_s3, df_dNatCubicByPointUni_s4,
    df_dNatCubicByPointUni_s5, df_dNatCubicByPointUni_s6, PerFunction::slot[0],
    PerFunction::slot[1],      PerFunction::slot[2],      PerFunction::slot[3],
    PerFunction::slot[4],      PerFunction::slot[5],      PerFunction::slot[6],
    PerFunctionUni::slot[0],   PerFunctionUni::slot[1],   PerFunctionUni::slot[2],
    PerFunctionUni::slot[3],   PerFunctionUni::slot[4],   PerFunctionUni::slot[5],
    PerFunctionUni::slot[6]};

}  // namespace
}  // namespace qor_df

using namespace qor_df;

// C linkage keeps the exported name unmangled. The unnamed second argument is ignored, but it
// holds its place so that method and threading arrive in the right positions.
extern "C" QOR_EXPORT int32_t qor_df_kernel_dDFNaturalCubicSpline1D(
    const DfTask* task, int64_t, int64_t method, const ThreadingServiceTable* threading) {
  // Nothing is checked here: task is forwarded even when null, and the status comes back
  // unchanged.
  return natural_cubic_entry(task, method, threading, DfNaturalCubicKernels);
}
