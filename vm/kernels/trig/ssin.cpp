// Float sine r[i] = sin a[i].
//
//   enhanced performance and low accuracy: N = rint(|x|/pi), the remainder
//     |x| - N pi in float with pi in three (four) parts and an odd polynomial
//     of degree 5 (9), the sign of (-1)^N and then of x applied; a block of 32
//     that holds an element above 10000 in magnitude goes whole through the
//     float large-argument path (on x itself, so -0 gives +0 there); its
//     infinities and NaNs then take the special-value routine and infinities
//     are reported;
//   high accuracy: the same reduction computed in double with an odd
//     polynomial of degree 9 in double, rounded once; a block of 16 that
//     holds an element above 10000, an infinity or a NaN goes element by
//     element to the double scalar routine, which also reports.
// The constants and polynomials are the cosine's (strig_sincos.h).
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
#include "vm/kernels/trig/ssin_fast_blocks.h"

namespace {

using namespace qor_vm::trig_lanes;

constexpr const FloatSinCosConstants& k = kFloatSinCos;

template <typename V>
inline V with_sign_of(V value, V x) {
  return as_value<V>(bits(value) ^ (bits(x) & kSignBitF));
}

// ---- Fast paths ------------------------------------------------------------------------------
// N = rint(|x|/pi) and its parity in the sign position.
template <typename V>
inline V turns(V ax, UWord<V>& parity) {
  const V t = ax * k.inv_pi + k.shifter;
  parity = bits(t) << 31;
  return t - k.shifter;
}

template <typename V>
inline V ep_sin(V x) {
  const V ax = magnitude_f(x);
  UWord<V> parity;
  const V nu = turns(ax, parity);
  const V rho = ((ax - nu * k.ep_p1) - nu * k.ep_p2) - nu * k.ep_p3;
  return with_sign_of(ep_sine_of(rho, parity), x);
}

template <typename V>
inline V la_sin(V x) {
  const V ax = magnitude_f(x);
  UWord<V> parity;
  const V w = turns(ax, parity);
  const V rho = (((ax - w * k.la_p1) - w * k.la_p2) - w * k.la_p3) - w * k.la_p4;
  return with_sign_of(la_sine_of(rho, parity), x);
}

// The same with the last multiply and add in the walks' order
// (ssin_fast_blocks.h), for the elements after the blocks of a long call.
template <typename V>
inline V ep_sin_first(V x) {
  const V ax = magnitude_f(x);
  UWord<V> parity;
  const V nu = turns(ax, parity);
  const V rho = ((ax - nu * k.ep_p1) - nu * k.ep_p2) - nu * k.ep_p3;
  return with_sign_of(qor_vm::ssin_fast::ep_sine_of_first(rho, parity), x);
}
template <typename V>
inline V la_sin_first(V x) {
  const V ax = magnitude_f(x);
  UWord<V> parity;
  const V w = turns(ax, parity);
  const V rho = (((ax - w * k.la_p1) - w * k.la_p2) - w * k.la_p3) - w * k.la_p4;
  return with_sign_of(qor_vm::ssin_fast::la_sine_of_first(rho, parity), x);
}

}  // namespace

// ---- Long calls -------------------------------------------------------------------------------
// From 32 elements the enhanced-performance and low-accuracy kernels take
// each block through its asm block and the elements after the blocks as
// their walk below takes them (ssin_fast_blocks.h): the same results, raised
// flags, reports and stores. Out of line, so that the short calls' code
// stays as it was.
namespace {

[[gnu::noinline]] void sin_ep_long(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&]() __attribute__((always_inline)) {
    qor_vm::ssin_fast::blocks_then_tail(
        n, a, r, qor_vm::ssin_fast::ep_block, [](auto x) { return above_float_bound(x); },
        [](auto x) { return ep_sin_first(x); }, [](auto x) { return large_sin_or_cos<false>(x); },
        [](auto x) { return exponent_all_ones(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_sSin_EP_callout), qor_vm::names::sSin);
  });
}

[[gnu::noinline]] void sin_la_long(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&]() __attribute__((always_inline)) {
    qor_vm::ssin_fast::blocks_then_tail(
        n, a, r, qor_vm::ssin_fast::la_block, [](auto x) { return above_float_bound(x); },
        [](auto x) { return la_sin_first(x); }, [](auto x) { return large_sin_or_cos<false>(x); },
        [](auto x) { return exponent_all_ones(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_sSin_LA_callout), qor_vm::names::sSin);
  });
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
// Each body is inlined into its entry (always_inline): without it the
// compiler keeps the larger bodies out of line, which costs a short call
// about 2 ns. The enhanced-performance and low-accuracy kernels compute a
// clean block four vectors at a time (all eight interleaved spilled; 4 to
// 6 % at n = 1000).
extern "C" void qor_zam_kernel_sSin_EP(int32_t n, const float* a, float* r) {
  if (n >= 32) {
    sin_ep_long(n, a, r);
    return;
  }
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&]() __attribute__((always_inline)) {
    qor_vm::trig_blocks::routed_blocks<F4, 32, 1, true, 4>(
        n, a, r, [](auto x) { return above_float_bound(x); }, [](auto x) { return ep_sin(x); },
        [](auto x) { return large_sin_or_cos<false>(x); },
        [](auto x) { return exponent_all_ones(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_sSin_EP_callout), qor_vm::names::sSin);
  });
}

extern "C" void qor_zam_kernel_sSin_LA(int32_t n, const float* a, float* r) {
  if (n >= 32) {
    sin_la_long(n, a, r);
    return;
  }
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&]() __attribute__((always_inline)) {
    qor_vm::trig_blocks::routed_blocks<F4, 32, 1, true, 4>(
        n, a, r, [](auto x) { return above_float_bound(x); }, [](auto x) { return la_sin(x); },
        [](auto x) { return large_sin_or_cos<false>(x); },
        [](auto x) { return exponent_all_ones(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_sSin_LA_callout), qor_vm::names::sSin);
  });
}

// The high-accuracy kernel: calls with a block jump to its steps
// (ssin_ha.cpp); the others take the walk below, which with at most 16
// elements is the last elements' walk alone (the block stages drop out).
extern "C" void qor_zam_kernel_sSin_HA(int32_t n, const float* a, float* r) {
  if (n > 16) {
    qor_vm::strig_ha::blocks_sin(n, a, r);
    return;
  }
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&]() __attribute__((always_inline)) {
    qor_vm::trig_blocks::callout_blocks<F4, 16, true, 2, true>(
        n, a, r, [](auto x) { return outside_float_ha(x); },
        [](auto x) { return ha_sin_or_cos<false>(x); },
        [&](int32_t i, int32_t count) { qor_vm::trig_batches::sSin_HA(i, count, a, r); });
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
    {acc::kLA, 2.48},
    {acc::kHA, 0.802},
    {.slots = acc::kEP, .ulps = 2290, .absolute = 1.39e-4},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA | acc::kEP, 32,
     "a block with an argument above 10000 takes the large-argument path (-0 gives +0 there)", nullptr, true},
    {acc::kHA, 16,
     "a block with an argument above 10000 takes the large-argument path (-0 gives +0 there)", nullptr, true},
};
constexpr acc::Fit kFits[] = {qor_vm::trig_cores::kSinCosSineFit, qor_vm::trig_cores::kSinCosCosineFit};
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-FLT_MAX, FLT_MAX}, {}}, 0, acc::Sweep::kEveryFloat},
};
}  // namespace

QOR_VM_ACCURACY(s, Sin, kBounds, kNeighbours, kSweeps, kFits)

QOR_VM_FAMILY(s, Sin, UNARY, qor_zam_kernel_sSin_LA, qor_zam_kernel_sSin_HA, qor_zam_kernel_sSin_EP,
              4.61f, 7.99f, 3.87f)
