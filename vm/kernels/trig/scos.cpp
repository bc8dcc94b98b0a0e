// Float cosine r[i] = cos a[i].
//
//   enhanced performance and low accuracy: cos x = (-1)^N sin(x - (N - 1/2) pi)
//     with N = rint((x + pi/2)/pi), in float, pi in three (four) parts and an
//     odd polynomial of degree 5 (9); a block of 32 that holds an element
//     above 10000 in magnitude goes whole through the float large-argument
//     path (reduction modulo 2pi against the 256-row table, the row a quarter
//     turn on); its infinities and NaNs then take the special-value routine
//     and infinities are reported;
//   high accuracy: the same reduction by pi computed in double (k from the
//     float product, the remainder against pi in two double parts) with an
//     odd polynomial of degree 9 in double, rounded once; a block of 16 that
//     holds an element above 10000, an infinity or a NaN goes element by
//     element to the double scalar routine, which also reports.
// The constants and polynomials are the sine's (strig_sincos.h).
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_cores.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/kernels/trig/strig_sincos.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/trig_blocks.h"
#include "vm/kernels/trig/strig_ha_steps.h"

namespace {

using namespace qor_vm::trig_lanes;

constexpr const FloatSinCosConstants& k = kFloatSinCos;

// ---- Fast paths ------------------------------------------------------------------------------
// N - 1/2 for N = rint((x + pi/2)/pi), its parity in the sign position.
template <typename V>
inline V half_turns(V x, UWord<V>& parity) {
  const V t = ((x + k.half_pi) * k.inv_pi) + k.shifter;
  parity = bits(t) << 31;
  return (t - k.shifter) - k.half;
}

template <typename V>
inline V ep_cos(V x) {
  UWord<V> parity;
  const V nu = half_turns(x, parity);
  return ep_sine_of(((x - nu * k.ep_p1) - nu * k.ep_p2) - nu * k.ep_p3, parity);
}

template <typename V>
inline V la_cos(V x) {
  UWord<V> parity;
  const V w = half_turns(x, parity);
  return la_sine_of((((x - w * k.la_p1) - w * k.la_p2) - w * k.la_p3) - w * k.la_p4, parity);
}

}  // namespace

// ---- The special-value routine of the float sine and cosine kernels -------------------------
// Finite x: nothing written, status 0; an infinity: x*0 (the default NaN),
// status 1; a NaN: x*x (quieted), status 0.
extern "C" int32_t qor_zam_kernel_sCos_LA_callout(const float* x, float* y) {
  const uint32_t u = bits(*x) & kAbsMaskF;
  if (u < 0x7F800000u) return 0;
  if (u == 0x7F800000u) {
    *y = *x * 0.0f;
    return ZAM_STATUS_ERRDOM;
  }
  *y = *x * *x;
  return 0;
}
extern "C" int32_t qor_zam_kernel_sSin_LA_callout(const float* x, float* y)
    QOR_TRIG_SAME_ROUTINE("qor_zam_kernel_sCos_LA_callout");
extern "C" int32_t qor_zam_kernel_sCos_EP_callout(const float* x, float* y)
    QOR_TRIG_SAME_ROUTINE("qor_zam_kernel_sCos_LA_callout");
extern "C" int32_t qor_zam_kernel_sSin_EP_callout(const float* x, float* y)
    QOR_TRIG_SAME_ROUTINE("qor_zam_kernel_sCos_LA_callout");

// ---- Kernels ----------------------------------------------------------------------------------
// Each body is inlined into its entry (always_inline): without it the
// compiler keeps the larger bodies out of line, which costs a short call
// about 2 ns. The enhanced-performance cosine computes a clean block four
// vectors at a time (all eight interleaved spilled; 3 to 5 % at n = 1000).
extern "C" void qor_zam_kernel_sCos_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&]() __attribute__((always_inline)) {
    qor_vm::trig_blocks::routed_blocks<F4, 32, 1, true, 4>(
        n, a, r, [](auto x) { return above_float_bound(x); }, [](auto x) { return ep_cos(x); },
        [](auto x) { return large_sin_or_cos<true>(x); },
        [](auto x) { return exponent_all_ones(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_sCos_EP_callout), qor_vm::names::sCos);
  });
}

extern "C" void qor_zam_kernel_sCos_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&]() __attribute__((always_inline)) {
    qor_vm::trig_blocks::routed_blocks<F4, 32, 1, true>(
        n, a, r, [](auto x) { return above_float_bound(x); }, [](auto x) { return la_cos(x); },
        [](auto x) { return large_sin_or_cos<true>(x); },
        [](auto x) { return exponent_all_ones(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_sCos_LA_callout), qor_vm::names::sCos);
  });
}

// The high-accuracy kernel: calls with a block jump to its steps
// (scos_ha.cpp); the others take the walk below, which with at most 16
// elements is the last elements' walk alone (the block stages drop out).
extern "C" void qor_zam_kernel_sCos_HA(int32_t n, const float* a, float* r) {
  if (n > 16) {
    qor_vm::strig_ha::blocks_cos(n, a, r);
    return;
  }
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&]() __attribute__((always_inline)) {
    qor_vm::trig_blocks::callout_blocks<F4, 16, true, 2, true>(
        n, a, r, [](auto x) { return outside_float_ha(x); },
        [](auto x) { return ha_sin_or_cos<true>(x); },
        [&](int32_t i, int32_t count) { qor_vm::trig_batches::sCos_HA(i, count, a, r); });
  });
}

// ---- Accuracy ---------------------------------------------------------------------------------
// Per slot, the error bound in ulps (the maxima over every float and the
// hard cases), and for enhanced performance the absolute error its
// polynomial promises, accepted instead near the zeros; the units whose elements decide a route together;
// the intervals the accuracy tests sweep.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 2.39},
    {acc::kHA, 0.802},
    {.slots = acc::kEP, .ulps = 2290, .absolute = 1.41e-4},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA | acc::kEP, 32,
     "a block with an argument above 10000 takes the large-argument path"},
    {acc::kHA, 16,
     "a block with an argument above 10000 takes the large-argument path"},
};
constexpr acc::Fit kFits[] = {qor_vm::trig_cores::kSinCosSineFit, qor_vm::trig_cores::kSinCosCosineFit};
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-FLT_MAX, FLT_MAX}, {}}, 0, acc::Sweep::kEveryFloat},
};
}  // namespace

QOR_VM_ACCURACY(s, Cos, kBounds, kNeighbours, kSweeps, kFits)

QOR_VM_FAMILY(s, Cos, UNARY, qor_zam_kernel_sCos_LA, qor_zam_kernel_sCos_HA, qor_zam_kernel_sCos_EP,
              5.36f, 8.42f, 4.36f)
