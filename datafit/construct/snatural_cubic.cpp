// Natural cubic construction in single precision: the kernel table and the
// entry. The kernels are the template of natural_cubic.h.
#include "datafit/construct/natural_cubic_tables.h"

namespace qor_df {
namespace {

// Values point by point (interleaved).
using Ilv = NaturalCubicGroup<float, true, false>;
using IlvUni = NaturalCubicGroup<float, true, true>;
// One array per function.
using PerFunction = NaturalCubicGroup<float, false, false>;
using PerFunctionUni = NaturalCubicGroup<float, false, true>;

// The digit after S is the DfBcSlot value, not the caller's bctype: bc_slot turns bctype 36 into
// slot 3, so that boundary type is served by S3. Each constant is a function pointer fixed at
// compile time, and naming it here instantiates the float kernel.
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S0 = Ilv::slot[0];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S1 = Ilv::slot[1];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S2 = Ilv::slot[2];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S3 = Ilv::slot[3];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S4 = Ilv::slot[4];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S5 = Ilv::slot[5];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S6 = Ilv::slot[6];
// The U constants take the same seven slots with Uniform true. A uniform partition is stored as
// its two ends, x[0] and x[1], so these kernels cannot trade places with the listed ones.
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S0U = IlvUni::slot[0];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S1U = IlvUni::slot[1];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S2U = IlvUni::slot[2];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S3U = IlvUni::slot[3];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S4U = IlvUni::slot[4];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S5U = IlvUni::slot[5];
constexpr DfNaturalCubicKernel qor_df_kernel_sNaturalCubicIlv_S6U = IlvUni::slot[6];

// The order must stay that of construction_index with groups of 7: 0 for interleaved or 14 for
// per-function values, plus 7 when uniform, plus the slot. Per-function values on a uniform
// partition with bctype 24 give 14 + 7 + 4 = 25, which is PerFunctionUni::slot[4].
constexpr DfNaturalCubicKernel sNaturalCubicKernelTable[28] = {
    qor_df_kernel_sNaturalCubicIlv_S0,  qor_df_kernel_sNaturalCubicIlv_S1,
    qor_df_kernel_sNaturalCubicIlv_S2,  qor_df_kernel_sNaturalCubicIlv_S3,
    qor_df_kernel_sNaturalCubicIlv_S4,  qor_df_kernel_sNaturalCubicIlv_S5,
    qor_df_kernel_sNaturalCubicIlv_S6,  qor_df_kernel_sNaturalCubicIlv_S0U,
    qor_df_kernel_sNaturalCubicIlv_S1U, qor_df_kernel_sNaturalCubicIlv_S2U,
    qor_df_kernel_sNaturalCubicIlv_S3U, qor_df_kernel_sNaturalCubicIlv_S4U,
    qor_df_kernel_sNaturalCubicIlv_S5U, qor_df_kernel_sNaturalCubicIlv_S6U,
    PerFunction::slot[0],               PerFunction::slot[1],
    PerFunction::slot[2],               PerFunction::slot[3],
    PerFunction::slot[4],               PerFunction::slot[5],
    PerFunction::slot[6],               PerFunctionUni::slot[0],
    PerFunctionUni::slot[1],            PerFunctionUni::slot[2],
    PerFunctionUni::slot[3],            PerFunctionUni::slot[4],
    PerFunctionUni::slot[5],            PerFunctionUni::slot[6]};

}  // namespace
}  // namespace qor_df

using namespace qor_df;

// The unnamed second argument is accepted but not used.
extern "C" QOR_EXPORT int32_t qor_df_kernel_sDFNaturalCubicSpline1D(
    const DfTask* task, int64_t, int64_t method, const ThreadingServiceTable* threading) {
  // The table is what ties this call to single precision; the status goes back unchanged.
  return natural_cubic_entry(task, method, threading, sNaturalCubicKernelTable);
}
