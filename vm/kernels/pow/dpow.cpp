// Double power r[i] = a[i]^b[i].
//
// The lane formulas of pow_lanes.h with the array-exponent bound
// (|y*log2 x| below 999.99951171875 on the high and low accuracy path). Lanes
// that are not plain (base not positive normal, |y| at least 2^1017, product
// near the overflow and underflow limits) are recomputed by the scalar
// routine, which reports the domain cases. Under flush-to-zero the low
// accuracy formula runs scaled by 2^64 for results below 2^-960, whose
// correction could otherwise be flushed.
// Scheduling before register allocation interleaves the independent
// vectors of a block, whose dependency chains are long.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/double_pow_declarations.h"
#include "vm/kernels/pow/dpow_ha_long.h"
#include "vm/kernels/pow/pow_callout.h"
#include "vm/kernels/pow/pow_lanes.h"

namespace {

using namespace qor_vm::powk;

template <bool (*Lane)(double, double, double&),
          uint32_t (*Block)(const Pairs<kPairsPerBlock>&, const Pairs<kPairsPerBlock>&, Pairs<kPairsPerBlock>&)>
void dpow_kernel(const qor_vm::FpFrame& frame, int32_t n, const double* a, const double* b, double* r) {
  RoutineFlags flags(frame);
  pow_kernel<Lane, Block>(n, a, ExponentArray{b}, b, r, qor_zam_kernel_dPow_callout, qor_vm::names::dPow, &flags);
}

}  // namespace

// Calls of 8 and more take the walk of dpow_ha_long.cpp (the same results).
extern "C" void qor_zam_kernel_dPow_HA(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (n >= 8) {
      RoutineFlags flags(frame);
      pow_ha_long(n, a, b, r, &flags);
      return;
    }
    dpow_kernel<pow_lane_ha<kPowLog2Bound>, pow_pairs_ha<kPairsPerBlock, kPowLog2Bound>>(frame, n, a, b, r);
  });
}

extern "C" void qor_zam_kernel_dPow_LA(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      dpow_kernel<pow_lane_la_flush<kPowLog2Bound>, pow_pairs_la_flush<kPairsPerBlock, kPowLog2Bound>>(
          frame, n, a, b, r);
    else
      dpow_kernel<pow_lane_la<kPowLog2Bound>, pow_pairs_la<kPairsPerBlock, kPowLog2Bound>>(frame, n, a, b, r);
  });
}

extern "C" void qor_zam_kernel_dPow_EP(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    dpow_kernel<pow_lane_ep<kPowLnBound>, pow_pairs_ep<kPairsPerBlock, kPowLnBound>>(frame, n, a, b, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps. The
// bounds are the largest errors of random arguments and of a search that
// climbed on the error from them, rounded up: all three met them at large
// exponents with bases within 2^-9 of 1 (products y ln x from 675 to 708 in
// magnitude), where the exponent multiplies the error of the logarithm.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 1.69},
    {acc::kHA, 1.26},
    {acc::kEP, 2.18e+09},
};
// The sweeps, grids of bases by exponents: products y*log2 x to +-500 on
// the vector path, for exponents of either sign; bases within 2^-7 of 1
// with exponents to 2^17, where the exponent multiplies the logarithm's
// error (the products from 1000 up go to the scalar routine); products
// across the bound 1000 and the overflow at 1024; and subnormal bases, which
// the routine takes.
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{0x1p-10, 0x1p10}, {0x1p-6, 50.0}}, 2500, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-10, 0x1p10}, {-50.0, -0x1p-6}}, 2500, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0.9921875, 1.0078125}, {-131072.0, 131072.0}}, 2500, acc::Sweep::kLinear},
    {acc::kAllSlots, {{1.9, 2.1}, {950.0, 1080.0}}, 2500, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-1074, 0x1p-1022}, {0x1p-10, 0.9}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(d, Pow, kAccuracyBounds, {}, kAccuracySweeps, qor_vm::powk::kDoublePowFits)
QOR_VM_FAMILY(d, Pow, BINARY, qor_zam_kernel_dPow_LA, qor_zam_kernel_dPow_HA, qor_zam_kernel_dPow_EP,
              33.8f, 34.62f, 20.49f)
