// Float three-halves power r[i] = a[i]^(3/2).
//
// All three kernels start from the processor's estimate of 1/sqrt(x):
//   enhanced performance: one Newton step for sqrt(x), cubed;
//   high accuracy: the estimate cut to 8 significant bits, its error
//     x*yh^2 - 1 measured with split products and corrected by the cubic
//     series of (1 + e)^(-1/2), then x^2*x^(-1/2) from the mantissa and the
//     exponent;
//   low accuracy: the same with 9 bits, then x*sqrt(x).
// Groups of sixteen (enhanced) or eight elements from the start of the
// arrays; a group whose flag product is infinite or NaN (negative, infinite,
// NaN and, unless the mode reads them as zero, subnormal arguments) goes
// element by element through a routine that also takes the last elements.
// The only status is 1, for negative arguments (-inf included). A zero (or a
// subnormal read as zero) gives +0 on both paths of the high- and
// low-accuracy kernels and keeps its sign in the enhanced kernel.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/pow/float_lanes.h"

namespace {

using namespace qor_vm::powk;

struct SPow3o2Constants {
  float three = 3.0f;
  float minus_half = -0.5f;
  // (1 + e)^(-1/2) - 1 ~ e*(-0.5 + e*(0.375 - 0.3125*e)).
  float s1 = -0.5f, s2 = 0.375f, s3 = -0.3125f;
  uint32_t ha_cut = 0xFFFF0000u;  // sign, exponent and 7 leading fraction bits
  uint32_t la_cut = 0xFFFF8000u;  // sign, exponent and 8 leading fraction bits
  uint32_t default_nan = 0xFFC00000u;
};
constexpr SPow3o2Constants kP;

inline F4 cut(F4 v, uint32_t mask) { return from_bits(bits(v) & mask); }
// Lanes whose value is infinite or NaN.
inline uint32_t not_finite(F4 v) { return lane_mask(as_signed(bits(v) & 0x7FFFFFFFu) > 0x7F7FFFFF); }

inline F4 p3o2_ep(F4 x, uint32_t& flagged) {
  const F4 y0 = choose(x == 0.0f, splat4(0.0f), rsqrt_estimate(x));
  const F4 s = x * y0;
  const F4 h = s * y0;
  flagged = not_finite(s);
  const F4 root = (h - kP.three) * (s * kP.minus_half);
  return (root * root) * root;
}

inline F4 p3o2_ha(F4 x, uint32_t& flagged) {
  const F4 yh = choose(x == 0.0f, splat4(0.0f), cut(rsqrt_estimate(x), kP.ha_cut));
  const F4 xh = cut(x, kP.ha_cut);
  const F4 xl = x - xh;
  const F4 yy = yh * yh;
  const F4 low = yy * xl;
  const F4 e = low + (xh * yy - 1.0f);
  flagged = not_finite(low);
  const F4 p = ((kP.s3 * e + kP.s2) * e + kP.s1) * e;
  const F4 P = p * yh;
  const U4 xb = bits(x);
  const F4 m = from_bits((xb & 0x007FFFFFu) | 0x3F800000u);
  const F4 sc = from_bits(xb & 0x7F800000u);
  const F4 mh = cut(m, kP.ha_cut);
  const F4 ml = m - mh;
  const F4 S = (((P * m) * m + (yh * m) * ml) + (ml * mh) * yh) + yh * (mh * mh);
  return (S * sc) * sc;
}

inline F4 p3o2_la(F4 x, uint32_t& flagged) {
  const F4 yh = choose(x == 0.0f, splat4(0.0f), cut(rsqrt_estimate(x), kP.la_cut));
  const F4 xh = cut(x, kP.la_cut);
  const F4 xl = x - xh;
  const F4 yy = yh * yh;
  const F4 e = yy * xl + (xh * yy - 1.0f);
  const F4 head = xh * yh;
  flagged = not_finite(head);
  const F4 p = ((kP.s3 * e + kP.s2) * e + kP.s1) * e;
  const F4 root = from_bits(bits(((p * yh) * x + xl * yh) + head) | (bits(x) & 0x80000000u));
  return root * x;
}

// One element, written into r[i] (and reported when negative).
template <F4 (*Formula)(F4, uint32_t&), bool KeepZeroSign>
void p3o2_element(int32_t i, const float* a, float* r) {
  const float x = a[i];
  const uint32_t xb = bits(x);
  if (static_cast<int32_t>(xb - 0x80800000u) <= -16777217) {
    uint32_t flagged;
    r[i] = Formula(splat4(x), flagged)[0];
    return;
  }
  if (x == 0.0f) {
    r[i] = KeepZeroSign ? from_bits(xb & 0x80000000u) : 0.0f;
  } else if (xb == 0x7F800000u) {
    r[i] = x;
  } else if ((xb & 0x7FFFFFFFu) > 0x7F800000u) {
    r[i] = pinned::mul(x, 1.0f);
  } else if ((xb >> 31) != 0) {
    r[i] = from_bits(kP.default_nan);
    qor_vm::report_error(ZAM_STATUS_ERRDOM, i, a, a, r, r, qor_vm::names::sPow3o2);
  } else {
    r[i] = 0.0f;  // positive subnormal: x^(3/2) is below the float range
  }
}

// The invalid flag of a group's formula, taken back before the group goes
// element by element. A lane that stays on the vector path (a positive
// normal number) raises no invalid; a lane that leaves it can (+inf makes
// inf*0 and inf - inf, a subnormal 0*inf with its estimate), and so invalid
// then stands for nothing unless it was set on entry or by an earlier
// group's elements, which raise their own (a domain error's report, a
// signalling NaN). Overflow is left alone: a lane on the vector path can
// overflow, and its element overflows again when it is recomputed.
using GroupInvalid = qor_vm::settle::FlagLedger<qor_vm::settle::kFlagInvalid, qor_vm::settle::OnLoadedCsr::kNothing>;

template <int32_t Group, F4 (*Formula)(F4, uint32_t&), bool KeepZeroSign>
void p3o2_kernel(int32_t n, const float* a, float* r, GroupInvalid& invalid) {
  constexpr int32_t kVectors = Group / 4;
  auto element = [&](int32_t i) { p3o2_element<Formula, KeepZeroSign>(i, a, r); };
  auto block = [&](int32_t i) {
    F4 out[kVectors];
    uint32_t flagged = 0;
    for (int32_t v = 0; v < kVectors; ++v) {
      uint32_t f;
      out[v] = Formula(load4(a + i + 4 * v), f);
      flagged |= f;
    }
    if (flagged == 0) {
      for (int32_t v = 0; v < kVectors; ++v) store4(r + i + 4 * v, out[v]);
    } else {
      invalid.take_back();
      for (int32_t k = 0; k < Group; ++k) element(i + k);
      invalid.mark();
    }
  };
  qor_vm::loops::walk<qor_vm::loops::Blocks<Group>, qor_vm::loops::Elements>(n, by_unit<Group>(block, element));
}

}  // namespace

extern "C" void qor_zam_kernel_sPow3o2_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    GroupInvalid invalid(frame);
    p3o2_kernel<8, p3o2_la, false>(n, a, r, invalid);
  });
}

extern "C" void qor_zam_kernel_sPow3o2_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    GroupInvalid invalid(frame);
    p3o2_kernel<8, p3o2_ha, false>(n, a, r, invalid);
  });
}

extern "C" void qor_zam_kernel_sPow3o2_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    GroupInvalid invalid(frame);
    p3o2_kernel<16, p3o2_ep, true>(n, a, r, invalid);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 1.569},
    {acc::kHA, 0.8735},
    {acc::kEP, 9.347},
};
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {}}, 0, acc::Sweep::kEveryFloat},
};
// The series of the estimate's correction: the processor's estimate of
// 1/sqrt x (relative error at most 1.5*2^-12) cut to 7 fraction bits for
// high accuracy, 8 for low (up to 2^-7 or 2^-8 lower), so e = x*yh^2 - 1 lies
// in [((1 - 1.5*2^-12)(1 - 2^-k))^2 - 1, (1 + 1.5*2^-12)^2 - 1].
constexpr acc::Fit kFits[] = {
    {"ha: (1 + e)^(-1/2) on e", {-0x1.0ad0p-6, 0x1.8013p-11}, 1.94e-08, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"la: (1 + e)^(-1/2) on e", {-0x1.175p-7, 0x1.8013p-11}, 1.45e-09, qor_vm::accuracy::Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(s, Pow3o2, kAccuracyBounds, {}, kAccuracySweeps, kFits)
QOR_VM_FAMILY(s, Pow3o2, UNARY, qor_zam_kernel_sPow3o2_LA, qor_zam_kernel_sPow3o2_HA,
              qor_zam_kernel_sPow3o2_EP, 5.23f, 8.65f, 2.8f)
