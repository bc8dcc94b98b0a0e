// Float square root r[i] = sqrt(a[i]).
//
// The vector paths work in single precision from the processor's estimate
// est of 1/sqrt(x), with no division and no square-root instruction:
//   enhanced performance: x*est;
//   low accuracy: one Newton step on g = x*est with h = est/2;
//   high accuracy: one coupled Newton step on g and h, then the residual
//     x - g1^2 times h1.
// Zeros, subnormals, negative, infinite and NaN elements go to the scalar
// routine, which runs the double square-root scheme (sqrt_scheme.h) on the
// widened argument and narrows once. The only status is 1 (domain).
// Under flush-to-zero the high-accuracy residual x - g1^2 of an argument
// below 2^-102, whose lowest bit is half an ulp of x, would be flushed: such
// arguments take the scalar routine too in that mode.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/pow/float_lanes.h"
#include "vm/kernels/pow/sqrt_scheme.h"

namespace {

using namespace qor_vm::powk;
struct SSqrtConstants {
  double scheme_in = 1.6069380442589903e60;  // 2^200, undone by a scale of 100
};
constexpr SSqrtConstants kSs;

// The default NaN of a domain error, from 0/0 so that the invalid flag is
// raised. The asm is volatile: the compiler may then neither hoist the
// division out of its branch (which would raise the flag for calls without
// a domain error) nor drop it.
inline float domain_nan() {
  double q = 0.0;
  __asm__ volatile("divsd %1, %0" : "+x"(q) : "x"(0.0));
  return static_cast<float>(q);
}

}  // namespace

// ---- The scalar routine ------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_sSqrt_HA_callout(const float* a, float* r) {
  const float x = *a;
  const uint32_t xb = bits(x);
  if ((xb & 0x7F800000u) == 0x7F800000u) {
    if (xb == 0xFF800000u) {
      *r = domain_nan();
      return ZAM_STATUS_ERRDOM;
    }
    *r = x + x;
    return 0;
  }
  double X = x;
  if (X == 0.0) {
    // The zero of the argument's sign (also for a subnormal that the mode
    // reads as zero).
    *r = from_bits(xb & 0x80000000u);
    return 0;
  }
  if ((xb >> 31) != 0) {
    *r = domain_nan();
    return ZAM_STATUS_ERRDOM;
  }
  int32_t scale = 0;
  if ((xb & 0x7F800000u) == 0) {
    X = X * kSs.scheme_in;
    scale = 100;
  }
  *r = static_cast<float>(sqrt_by_scheme<residual_float>(X, scale));
  return 0;
}
extern "C" int32_t qor_zam_kernel_sSqrt_LA_callout(const float* a, float* r)
    __attribute__((alias("qor_zam_kernel_sSqrt_HA_callout")));
extern "C" int32_t qor_zam_kernel_sSqrt_EP_callout(const float* a, float* r)
    __attribute__((alias("qor_zam_kernel_sSqrt_HA_callout")));

namespace {

// Lanes that are not positive normal finite numbers.
inline uint32_t special_lanes(F4 x) {
  return lane_mask(as_signed(bits(x) - splat4u(0x80800000u)) > -16777217);
}

// Under flush-to-zero, for high accuracy: the lanes outside [2^-102, inf),
// the special lanes among them (bits - 2^-102's bits above the band's width
// less one unsigned, as a signed comparison after moving both down by 2^31).
constexpr uint32_t kFlushLow = 0x0C800000u;  // 2^-102
inline uint32_t special_lanes_flush(F4 x) {
  constexpr int32_t kLast = static_cast<int32_t>(0x7F800000u - kFlushLow - 1u - 0x80000000u);
  return lane_mask(as_signed(bits(x) - splat4u(0x80000000u + kFlushLow)) > kLast);
}

inline F4 sqrt_ep(F4 x) { return x * rsqrt_estimate(x); }

inline F4 sqrt_la(F4 x) {
  F4 g1, h1;
  coupled_newton(x, rsqrt_estimate(x), g1, h1);
  return g1;
}

inline F4 sqrt_ha(F4 x) {
  F4 g1, h1;
  coupled_newton(x, rsqrt_estimate(x), g1, h1);
  const F4 d = x - g1 * g1;
  return g1 + h1 * d;
}

// The formula runs on the special lanes too (an infinity or a zero meets its estimate in
// inf * 0): the flags it raised there are cleared before the routine (settle::FlagLedger), which
// raises the element's own.
// The routine and the element's report between the two flag steps, out of
// the blocks' loop: what the reporter or the caller's callback raised
// stands like the routine's own flags.
template <int32_t (*Callout)(const float*, float*)>
[[gnu::noinline, gnu::cold]] float routine(RoutineFlags& flags, int32_t i, float x, const float* a, float* r) {
  flags.take_back();
  float value;
  const int32_t status = Callout(&x, &value);
  const float settled = qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::sSqrt);
  flags.mark();
  return settled;
}

template <F4 (*Formula)(F4), int32_t (*Callout)(const float*, float*), uint32_t (*Special)(F4) = special_lanes>
void sqrt_kernel(int32_t n, const float* a, float* r, RoutineFlags& flags) {
  independent_lanes<8>(
      n, a, nullptr, r,
      [](F4 x, F4, F4& out) {
        out = Formula(x);
        return Special(x);
      },
      [&](int32_t i, float x, float, float) { return routine<Callout>(flags, i, x, a, r); });
}

}  // namespace

extern "C" void qor_zam_kernel_sSqrt_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    sqrt_kernel<sqrt_la, qor_zam_kernel_sSqrt_LA_callout>(n, a, r, flags);
  });
}

extern "C" void qor_zam_kernel_sSqrt_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      sqrt_kernel<sqrt_ha, qor_zam_kernel_sSqrt_HA_callout, special_lanes_flush>(n, a, r, flags);
    else
      sqrt_kernel<sqrt_ha, qor_zam_kernel_sSqrt_HA_callout>(n, a, r, flags);
  });
}

extern "C" void qor_zam_kernel_sSqrt_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    sqrt_kernel<sqrt_ep, qor_zam_kernel_sSqrt_EP_callout>(n, a, r, flags);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 2.653},
    {acc::kHA, 0.75},
    {acc::kEP, 4157},
};
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {}}, 0, acc::Sweep::kEveryFloat},
};
}  // namespace
QOR_VM_ACCURACY(s, Sqrt, kAccuracyBounds, {}, kAccuracySweeps, {})
QOR_VM_FAMILY(s, Sqrt, UNARY, qor_zam_kernel_sSqrt_LA, qor_zam_kernel_sSqrt_HA, qor_zam_kernel_sSqrt_EP,
              2.11f, 3.37f, 1.15f)
