// Float reciprocal r[i] = 1/a[i].
//
// High accuracy divides every element. Low accuracy and enhanced
// performance take the processor's reciprocal estimate (low accuracy with
// one Newton step y*(2 - x*y)) for 2^-126 <= |x| < 2^126, in steps of eight
// that are all in that range; other elements go one by one through a routine
// that gives the same formula inside the range and divides outside it. The
// only status is 2 (singularity), for zeros (as the processor compares them,
// so a subnormal that the mode reads as zero counts too).
//
// Above the range the estimate is 0 (for |x| = 2^126 the reciprocal is the
// normal float 2^-126), so |x| = 2^126 is divided as well.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/settle.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/pow/float_lanes.h"

namespace {

using namespace qor_vm::powk;

struct SInvConstants {
  float one = 1.0f;
  float two = 2.0f;
};
constexpr SInvConstants kSi;

inline float divide(float x) {
  float q = kSi.one;
  __asm__("divss %1, %0" : "+x"(q) : "x"(x));
  return q;
}
inline F4 divide(F4 x) { return _mm_div_ps(splat4(kSi.one), x); }

// 2^-126 <= |x| < 2^126, as a lane mask: (|bits| - 0x00800000) below
// 0x7E000000 unsigned, compared signed after moving the range down by 2^31.
inline uint32_t estimate_lanes(F4 x) {
  const U4 magnitude = bits(x) & splat4u(0x7FFFFFFFu);
  return lane_mask(as_signed(magnitude - splat4u(0x80800000u)) < -33554432);
}
inline bool estimate_lane(float x) { return (bits(x) & 0x7FFFFFFFu) - 0x00800000u < 0x7E000000u; }

template <typename V>
inline V inv_ep(V x) {
  return rcp_estimate(x);
}
template <typename V>
inline V inv_la(V x) {
  const V y = rcp_estimate(x);
  return y * (kSi.two - x * y);
}

// One element: the kernel's formula inside the estimate range; else 1/x,
// with the report of a zero. Returns the element's result.
template <float (*Formula)(float)>
float inv_element(const float* a, float* r, int32_t i) {
  const float x = a[i];
  if (estimate_lane(x)) return Formula(x);
  const float q = divide(x);
  if (x == 0.0f) return qor_vm::settle_element(ZAM_STATUS_SING, i, a, a, r, q, qor_vm::names::sInv);
  return q;
}

// Steps of eight that lie wholly in the estimate range are computed
// together; otherwise elements go one by one until the number left is a
// multiple of eight again (the step's eight when it already was).
template <float (*Formula)(float), F4 (*Formula4)(F4)>
void inv_estimate_kernel(int32_t n, const float* a, float* r) {
  qor_vm::loops::walk_realigning<8>(
      n,
      [&](int32_t i) { return (estimate_lanes(load4(a + i)) & estimate_lanes(load4(a + i + 4))) == 15u; },
      [&](int32_t i) {
        const F4 x0 = load4(a + i), x1 = load4(a + i + 4);
        const F4 r0 = Formula4(x0), r1 = Formula4(x1);
        store4(r + i, r0);
        store4(r + i + 4, r1);
      },
      [&](int32_t i) { r[i] = inv_element<Formula>(a, r, i); });
}

// The routine of a zero element (as the processor compares it): the
// quotient and its status.
int32_t inv_routine_ha(const float* x, float* value) {
  *value = divide(*x);
  return *x == 0.0f ? ZAM_STATUS_SING : 0;
}

// Every lane divided; the zeros again through the routine, which reports
// them.
void inv_ha_kernel(int32_t n, const float* a, float* r) {
  namespace loops = qor_vm::loops;
  const auto formula = [](F4 x) { return divide(x); };
  const auto zeros = [](F4 x) { return lane_mask(x == 0.0f); };
  const auto settle = qor_vm::settle::through_reporter(inv_routine_ha, a, r, qor_vm::names::sInv);
  loops::walk<loops::Blocks<8>, loops::Elements>(n, [&](auto unit) {
    loops::lanewise<F4>(unit, a, r, formula, zeros, settle, loops::Fill::kPad, 1.0f);
  });
}

}  // namespace

extern "C" void qor_zam_kernel_sInv_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    inv_estimate_kernel<inv_la<float>, inv_la<F4>>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sInv_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    inv_ha_kernel(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sInv_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    inv_estimate_kernel<inv_ep<float>, inv_ep<F4>>(n, a, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 2.863},
    {acc::kHA, 0.5001},
    {acc::kEP, 4763},
};
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {}}, 0, acc::Sweep::kEveryFloat},
};
}  // namespace
QOR_VM_ACCURACY(s, Inv, kAccuracyBounds, {}, kAccuracySweeps, {})
QOR_VM_FAMILY(s, Inv, UNARY, qor_zam_kernel_sInv_LA, qor_zam_kernel_sInv_HA, qor_zam_kernel_sInv_EP, 1.39f,
              3.34f, 1.06f)
