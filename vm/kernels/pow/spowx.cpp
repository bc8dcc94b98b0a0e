// Float power with one exponent for the whole vector, r[i] = a[i]^b.
//
// The exponent is looked at once: 1 copies the arguments, small integers are
// plain float products from left to right, and -1, +-1/2, +-1/3, 2/3 and 3/2
// hand the whole call to the reciprocal, root and power families (which
// report under their own names); the high-accuracy kernel keeps fewer of
// these (not 3, 4 and -2 to -4). Every other exponent runs the lanes of
// float_pow.h: enhanced performance and low accuracy in single precision
// (product bound 87.30078125), high accuracy in double; lanes off the vector
// path go to the scalar routine, the double power routine on the widened
// arguments, which reports the domain cases under "vsPowx".
// Scheduling before register allocation interleaves the independent
// vectors of a block, whose dependency chains are long; the high-accuracy
// kernel (spowx_ha.cpp) is faster without it. The special exponents and the
// general path are in spowx_paths.h.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/float_pow.h"
#include "vm/kernels/pow/float_pow_declarations.h"
#include "vm/kernels/pow/float_pow_held_steps.h"
#include "vm/kernels/pow/pow_callout.h"
#include "vm/kernels/pow/spowx_paths.h"

namespace {

using namespace qor_vm::powk;

struct SPowxConstants {
  // e^rho on |rho| <= ln2/2.
  float ep_exp[4] = {fbits(0x3F7FFB0Du), fbits(0x3F7FFC0Bu), fbits(0x3F014935u), fbits(0x3E2C359Fu)};
  float la_exp[6] = {fbits(0x3F800001u), fbits(0x3F800001u), fbits(0x3EFFFE85u),
                     fbits(0x3E2AA9C6u), fbits(0x3D2BB1B6u), fbits(0x3C0950EFu)};
  uint32_t bound = 0x42AE9A00u;  // 87.30078125
};
constexpr SPowxConstants kPx;
constexpr PowLaneLaConstants kPxLa = pow_lane_la_constants(kPx.la_exp, kPx.bound);

}  // namespace

// ---- The scalar routine ---------------------------------------------------------------------
// The double routine on the widened arguments, narrowed once; a NaN argument
// (unless x is 1 or y is zero) gives the float sum of the two.
extern "C" int32_t qor_zam_kernel_sPowx_HA_callout(const float* a, const float* b, float* r) {
  const float x = *a, y = *b;
  const double X = x, Y = y;
  const bool one_or_zero = X == 1.0 || Y == 0.0;
  if (!one_or_zero && (X != X || Y != Y)) {
    *r = pinned::add(x, y);
    return 0;
  }
  double R;
  const int32_t status = qor_zam_kernel_dPow_callout(&X, &Y, &R);
  *r = static_cast<float>(R);
  return status;
}
extern "C" int32_t qor_zam_kernel_sPowx_LA_callout(const float* a, const float* b, float* r)
    __attribute__((alias("qor_zam_kernel_sPowx_HA_callout")));
extern "C" int32_t qor_zam_kernel_sPowx_EP_callout(const float* a, const float* b, float* r)
    __attribute__((alias("qor_zam_kernel_sPowx_HA_callout")));

extern "C" void qor_zam_kernel_sPowx_LA(int32_t n, const float* a, float b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&](const qor_vm::FpFrame& frame) {
    if (special_exponent(n, a, b, r, 0, qor_vm::csr_flush_bits_for(frame.mode) != 0)) return;
    const SplitExponent split = split_exponent_la(splat4(b));
    general_path<16>(
        n, a, b, r, [&](F4 x, I4& flagged) { return pow_lane_la(x, split, kPxLa, flagged); },
        qor_zam_kernel_sPowx_LA_callout, frame);
  });
}

// In spowx_ha.cpp.
extern "C" void qor_zam_kernel_sPowx_HA(int32_t n, const float* a, float b, float* r);

// ---- Enhanced performance ---------------------------------------------------------------
// Long calls: held steps of sixteen elements (float_pow_held_steps.h) from
// 32 elements on, the lanes, the routine and the flag ledger of general_path
// (spowx_paths.h). Shorter calls keep general_path, out of line, so that the
// test of n leaves its code as it was.
namespace {

constexpr int32_t kEpStep = 16;
constexpr int32_t kEpHeldFrom = 32;

[[gnu::noinline]] void ep_long_kernel(int32_t n, const float* a, float b, float* r, const qor_vm::FpFrame& frame) {
  RoutineFlags flags(frame);
  const F4 exponent = splat4(b);
  // An infinite or NaN exponent sends every lane to the routine (its test
  // is the front's test of the exponent).
  held_pow_lanes<kEpStep>(
      n, a, nullptr, r, [&](F4 x, F4, I4& off) { return pow_ep_front(x, exponent, kPx.bound, off); },
      [](F4 y) { return pow_ep_exp(y, kPx.ep_exp); },
      [&](int32_t i, float x, float) {
        float value;
        flags.take_back();
        const int32_t status = qor_zam_kernel_sPowx_EP_callout(&x, &b, &value);
        value = qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::sPowx);
        flags.mark();
        return value;
      });
  // The fillers of a partial group, as in general_path.
  if ((bits(b) & 0x7FFFFFFFu) >= 0x43800000u) flags.take_back();
}

[[gnu::noinline]] void ep_short_kernel(int32_t n, const float* a, float b, float* r, const qor_vm::FpFrame& frame) {
  const F4 exponent = splat4(b);
  general_path<16>(
      n, a, b, r, [&](F4 x, I4& flagged) { return pow_lane_ep(x, exponent, kPx.ep_exp, kPx.bound, flagged); },
      qor_zam_kernel_sPowx_EP_callout, frame);
}

}  // namespace

extern "C" void qor_zam_kernel_sPowx_EP(int32_t n, const float* a, float b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&](const qor_vm::FpFrame& frame) {
    if (special_exponent(n, a, b, r, 2, qor_vm::csr_flush_bits_for(frame.mode) != 0)) return;
    if (n >= kEpHeldFrom) ep_long_kernel(n, a, b, r, frame);
    else ep_short_kernel(n, a, b, r, frame);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps. A slot's
// bound covers the kernels its special exponents hand the call to: the
// enhanced-performance bound is the reciprocal's (exponent -1), above the
// 4100 of the other exponents.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 6.32},
    {acc::kHA, 1.06},  // a base just below 1 with a product y ln x near -82
    {acc::kEP, 4763},
};
constexpr acc::Neighbours kAccuracyNeighbours[] = {
    {acc::kLA, 16, "the exponent 1/3 goes to the cube root",
     [](const uint64_t* words) { return words[1] == 0x3EAAAAABu; }},
    {acc::kLA, 16, "the exponent 2/3 goes to the two-thirds power",
     [](const uint64_t* words) { return words[1] == 0x3F2AAAABu; }},
    {acc::kHA, 8, "the exponent -1/2 goes to the reciprocal square root",
     [](const uint64_t* words) { return words[1] == 0xBF000000u; }},
};
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {2.5, 2.5}}, 0, acc::Sweep::kEveryFloat},
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {0x1.000002p-1, 0x1.000002p-1}}, 0, acc::Sweep::kEveryFloat},
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {0x1.fffffep+0, 0x1.fffffep+0}}, 0, acc::Sweep::kEveryFloat},
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {-0.75, -0.75}}, 0, acc::Sweep::kEveryFloat},
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {0x1.555558p-2, 0x1.555558p-2}}, 0, acc::Sweep::kEveryFloat},
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {10.0, 10.0}}, 0, acc::Sweep::kEveryFloat},
};
// The shared logarithms, then the exponentials: r = y - n ln2 with n the
// nearest integer to y/ln2, at most ln2/2 from it plus the roundings of y/ln2
// and of n ln2, below 2^-16 for |y| < 88 (enhanced performance); the low-
// accuracy r adds the split product's low part, below 2^-11 |P_h| (each
// factor's low half at most 2^-12 of it), with |P_h| below 87.31. The
// scalar routine is the double one.
constexpr acc::Fit kFits[] = {
    qor_vm::powk::kFloatPowLnFits[0],
    qor_vm::powk::kFloatPowLnFits[1],
    qor_vm::powk::kFloatPowLnFits[2],
    qor_vm::powk::kFloatPowLnFits[3],
    {"ep: e^r on r", {-0x1.63p-2, 0x1.63p-2}, 1.08e-04, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"la: e^r on r", {-0x1.8fp-2, 0x1.8fp-2}, 1.02e-06, qor_vm::accuracy::Fit::kRelative, nullptr},
    qor_vm::powk::kDoublePowFits[4],
    qor_vm::powk::kDoublePowFits[5],
};
}  // namespace
QOR_VM_ACCURACY(s, Powx, kAccuracyBounds, kAccuracyNeighbours, kAccuracySweeps, kFits)
QOR_VM_FAMILY(s, Powx, SCALAR_EXPONENT, qor_zam_kernel_sPowx_LA, qor_zam_kernel_sPowx_HA,
              qor_zam_kernel_sPowx_EP, 17.84f, 19.97f, 8.3f)
