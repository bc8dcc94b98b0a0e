// Float cube root r[i] = a[i]^(1/3), real for negative arguments.
//
// The cube split and the fast formulas of float_cbrt.h in blocks of sixteen.
// A block holding a zero, subnormal, infinite or NaN element is recomputed:
// enhanced performance lane by lane (normal lanes keep the fast value), low
// and high accuracy wholly by the general path, so that the normal elements
// of such a block get the high-accuracy value in the low-accuracy kernel.
// The last n mod 16 elements take their own rule (high accuracy: the general
// path, which gives the fast value for normal elements). Nothing is ever
// reported. High-accuracy calls of 32 elements and more take the steps
// loop of scbrt_ha_long.cpp (the same value for every element).
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/float_cbrt.h"
#include "vm/kernels/pow/scbrt_ha_long.h"

using namespace qor_vm::powk;

extern "C" void qor_zam_kernel_sCbrt_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    cube_root_kernel<cbrt_fast_la, cbrt_general, true, false>(n, a, r);
  });
}

// Calls shorter than 32 elements: their own function, so that the entry's
// test of n comes before any of its frame.
[[gnu::noinline]] static void short_ha(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    cube_root_kernel<cbrt_fast_ha, cbrt_general, true, true>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sCbrt_HA(int32_t n, const float* a, float* r) {
  if (n >= 32) return cbrt_ha_long(n, a, r);
  short_ha(n, a, r);
}

extern "C" void qor_zam_kernel_sCbrt_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    cube_root_kernel<cbrt_fast_ep, cbrt_general, false, false>(n, a, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 2.368},
    {acc::kHA, 0.9083},
    {acc::kEP, 1300},
};
constexpr acc::Neighbours kAccuracyNeighbours[] = {
    {acc::kLA, 16, "a block of sixteen with a special lane is recomputed by the block rule"},
};
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {}}, 0, acc::Sweep::kEveryFloat},
};
}  // namespace
QOR_VM_ACCURACY(s, Cbrt, kAccuracyBounds, kAccuracyNeighbours, kAccuracySweeps, qor_vm::powk::kFloatCbrtFits)
QOR_VM_FAMILY(s, Cbrt, UNARY, qor_zam_kernel_sCbrt_LA, qor_zam_kernel_sCbrt_HA, qor_zam_kernel_sCbrt_EP, 6.92f,
              9.51f, 4.98f)
