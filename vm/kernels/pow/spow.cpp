// Float power r[i] = a[i]^b[i].
//
// The lanes of float_pow.h: enhanced performance and low accuracy in single
// precision (product bounds 87.30078125 and, on the high part of the split
// product, 64.810546875), high accuracy in double. Lanes off the vector path
// go to the scalar routine below, which computes in single precision only
// (log2|x| and the product carried as high and low floats) and reports the
// domain cases under "vsPow"; every accuracy level gives the same result for
// such an element.
// The four vectors of a block are independent and their chains long:
// scheduling before register allocation interleaves them. The
// high-accuracy kernel (spow_ha.cpp) is faster in the allocator's order.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/float_pow.h"
#include "vm/kernels/pow/float_pow_declarations.h"
#include "vm/kernels/pow/float_pow_held_steps.h"
#include "vm/kernels/pow/pow_special.h"
#include "vm/kernels/pow/pow_tables.h"
#include "vm/kernels/pow/spow_la_lane.h"
#include "vm/kernels/pow/spow_loop.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::pow_tables;

struct SPowConstants {
  // e^rho on |rho| <= ln2/2, one polynomial per lane formula.
  float ep_exp[4] = {fbits(0x3F800000u), fbits(0x3F8003DEu), fbits(0x3F00F2D6u), fbits(0x3E2963ACu)};
  float la_exp[6] = {fbits(0x3F800000u), fbits(0x3F7FFFFEu), fbits(0x3EFFFF34u),
                     fbits(0x3E2AACACu), fbits(0x3D2B8392u), fbits(0x3C07D9FEu)};
  uint32_t ep_bound = 0x42AE9A00u;  // |y| above 87.30078125
  uint32_t la_bound = 0x42819F00u;  // |P_h| above 64.810546875
};
constexpr SPowConstants kPw;
constexpr PowLaneLaConstants kPwLa = pow_lane_la_constants(kPw.la_exp, kPw.la_bound);

// ---- The scalar routine -------------------------------------------------------------------
struct SPowRoutineConstants {
  float lambda = 1.44140625f;  // log2(e) cut to 9 significant bits
  // u + c1*u + c2*u^2 + c3*u^3 + c4*u^4 ~ log2(1 + u/lambda).
  float c1 = fbits(0x3A6A6369u), c2 = fbits(0xBEB1C35Du), c3 = fbits(0x3E246F69u), c4 = fbits(0xBDAB1EA1u);
  // 2^r - 1 ~ r*(e1 + r*(e2 + r*e3)).
  float e1 = fbits(0x3F317218u), e2 = fbits(0x3E75FDF0u), e3 = fbits(0x3D635847u);
  float split = 4097.0f;
  float shifter = 98304.0f;  // 1.5*2^16: rounds to a multiple of 1/128
  float two_64 = 0x1p64f, two_minus_64 = 0x1p-64f;
  float big = 0x1p127f, tiny = 0x1p-126f;
};
constexpr SPowRoutineConstants kSr;

inline void split(float v, float& hi, float& lo) {
  const float t = v * kSr.split;
  hi = t - (t - v);
  lo = v - hi;
}
// s = a + b with its rounding error t (|a| >= |b| or a zero).
inline void fast_two_sum(float a, float b, float& s, float& t) {
  s = a + b;
  t = (a - s) + b;
}
inline uint32_t biased_exponent(float v) { return (bits(v) >> 23) & 0xFFu; }

float spow_main(float x, float y, float S) {
  // log2|x| = e + G1 + G2 + G3 + log2(m*R/lambda) with m*R close to lambda.
  float ax = from_bits(bits(x) & 0x7FFFFFFFu);
  int32_t correction = 0;
  if (biased_exponent(ax) == 0) {
    ax = ax * kSr.two_64;
    correction = -64;
  }
  const int32_t e = (static_cast<int32_t>(bits(ax) - 0x3F380000u) >> 23) + correction;
  const float m = from_bits((bits(ax) & 0x007FFFFFu) | 0x3F800000u);
  const uint32_t i1 = ((bits(m) & 0x00780000u) + 0x00080000u) >> 20;
  const float P1 = m * kSPowR1[i1];
  const uint32_t i2 = ((bits(P1) & 0x001E0000u) + 0x00020000u) >> 18;
  const float P2 = P1 * kSPowR2[i2];
  const uint32_t i3 = ((bits(P2) & 0x0007C000u) + 0x00004000u) >> 15;
  const float P3 = P2 * kSPowR3[i3];
  const float R = (kSPowR1[i1] * kSPowR2[i2]) * kSPowR3[i3];
  float mh, ml, Rh, Rl;
  split(m, mh, ml);
  split(R, Rh, Rl);
  const float err = (((mh * Rh - P3) + Rh * ml) + mh * Rl) + ml * Rl;
  const float uh = P3 - kSr.lambda;
  float B1, t1, B2, t2, B3, t3, T, tT;
  fast_two_sum(static_cast<float>(e), kSPowG1[i1].hi, B1, t1);
  fast_two_sum(B1, kSPowG2[i2].hi, B2, t2);
  fast_two_sum(B2, kSPowG3[i3].hi, B3, t3);
  fast_two_sum(B3, uh, T, tT);

  // |y*log2|x|| at least 2048, or below about 2^-60, decided on the exponents.
  const uint32_t sum = biased_exponent(y) + biased_exponent(T);
  if (sum >= 265) {
    const float h = ((bits(y) ^ bits(T)) >> 31) == 0 ? kSr.big : kSr.tiny;
    return S * pinned::mul(h, h);
  }
  if (sum <= 192) return S * pinned::add(1.0f, kSr.tiny);

  const float u = uh + err;
  const float q = (((kSr.c4 * u + kSr.c3) * u + kSr.c2) * u + kSr.c1) * u;
  const float low = (kSPowG3[i3].lo + (kSPowG2[i2].lo + (kSPowG1[i1].lo + (t3 + (t1 + t2))))) + (err + tT);
  float A, tA, H, tH;
  fast_two_sum(T, q, A, tA);
  fast_two_sum(A, low, H, tH);
  const float Hlo = tH + tA;

  // y*log2|x| = N/128 + rr from split parts.
  float yh, yl, Hh, Hl;
  split(y, yh, yl);
  split(H, Hh, Hl);
  const float F = yh * Hh + kSr.shifter;
  const int32_t N = static_cast<int32_t>(bits(F) << 10) >> 10;  // the low 22 bits, sign-extended
  const float rr = (yh * Hh - (F - kSr.shifter)) + (((yh * Hl + Hl * yl) + Hh * yl) + Hlo * y);
  const uint32_t j = static_cast<uint32_t>(N) & 127u;
  const int32_t k = N >> 7;
  const float p = ((kSr.e3 * rr + kSr.e2) * rr + kSr.e1) * rr;
  const float W = p * kSPowExp2[j].hi + kSPowExp2[j].lo;
  const float Z = kSPowExp2[j].hi + W;

  const int32_t E = static_cast<int32_t>(biased_exponent(Z)) - 127 + k;
  if (E >= 128) return S * product_in_place(kSr.big, kSr.big);
  if (E >= -126) return from_bits((bits(Z) & 0x807FFFFFu) | (static_cast<uint32_t>(E + 127) << 23)) * S;
  const float tiny2 = product_in_place(kSr.tiny, kSr.tiny);
  if (E < -159) return S * tiny2;
  const float sc = from_bits(static_cast<uint32_t>((k + 191) & 0xFF) << 23);  // 2^(k + 64)
  if (E >= -136) {
    // A subnormal result rounded once: the head product is exact.
    float Zh, Zl;
    split(Z, Zh, Zl);
    const float wl = W + (kSPowExp2[j].hi - Z);
    return S * (((Zh * sc) * kSr.two_minus_64 + ((Zl + wl) * sc) * kSr.two_minus_64) + tiny2);
  }
  return (S * kSr.two_minus_64) * (Z * sc) + tiny2;
}

}  // namespace

// Zeros are taken as the processor compares them: under denormals-are-zero
// a subnormal argument is a zero of its sign.
extern "C" int32_t qor_zam_kernel_sPow_HA_callout(const float* px, const float* py, float* r) {
  float x = *px, y = *py;
  if (x == 0.0f) x = pinned::add(x, x);
  if (y == 0.0f) y = pinned::add(y, y);
  const PowSpecial<float> special = pow_special_cases(x, y);
  if (special.decided) {
    *r = special.value;
    return special.status;
  }
  *r = spow_main(x, y, special.sign);
  return 0;
}
extern "C" int32_t qor_zam_kernel_sPow_LA_callout(const float* x, const float* y, float* r)
    __attribute__((alias("qor_zam_kernel_sPow_HA_callout")));
extern "C" int32_t qor_zam_kernel_sPow_EP_callout(const float* x, const float* y, float* r)
    __attribute__((alias("qor_zam_kernel_sPow_HA_callout")));

// ---- Long calls at enhanced performance -------------------------------------------------------
// Held steps of sixteen elements (float_pow_held_steps.h) from 32 elements
// on: pow_lane_ep in two halves, the same operations in the same order.
// Shorter calls keep the loop of spow_loop.h.
namespace {

constexpr int32_t kEpStep = 16;
constexpr int32_t kEpHeldFrom = 32;

[[gnu::noinline]] void ep_long_kernel(int32_t n, const float* a, const float* b, float* r, RoutineFlags& flags) {
  held_pow_lanes<kEpStep>(
      n, a, b, r, [](F4 x, F4 y, I4& off) { return pow_ep_front(x, y, kPw.ep_bound, off); },
      [](F4 y) { return pow_ep_exp(y, kPw.ep_exp); },
      [&](int32_t i, float x, float y) {
    float value;
    flags.take_back();
    const int32_t status = qor_zam_kernel_sPow_EP_callout(&x, &y, &value);
    // Noted after the report, as in spow_kernel.
    const float settled = qor_vm::settle_element(status, i, a, b, r, value, qor_vm::names::sPow);
    flags.mark();
    return settled;
  });
}

}  // namespace

// ---- The kernels ------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sPow_LA(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    spow_kernel_tested<16>(
        n, a, b, r,
        [](F4 x, F4 y, I4& flagged) {
          return pow_lane_la_blended(x, split_exponent_la(y), kPwLa, flagged);
        },
        qor_zam_kernel_sPow_LA_callout, flags);
  });
}

// The high-accuracy kernel is in spow_ha.cpp.
extern "C" void qor_zam_kernel_sPow_HA(int32_t n, const float* a, const float* b, float* r);

extern "C" void qor_zam_kernel_sPow_EP(int32_t n, const float* a, const float* b, float* r) {
  if (n >= kEpHeldFrom) {
    qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
      RoutineFlags flags(frame);
      ep_long_kernel(n, a, b, r, flags);
    });
    return;
  }
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    spow_kernel<16>(
        n, a, b, r,
        [](F4 x, F4 y, I4& flagged) { return pow_lane_ep(x, y, kPw.ep_exp, kPw.ep_bound, flagged); },
        qor_zam_kernel_sPow_EP_callout, &flags);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps. The
// bounds are the largest errors of random arguments and of a search that
// climbed on the error from them, rounded up: low accuracy at a base just
// below 1 with a product y ln x near 57, high accuracy at subnormal bases
// (which the float routine computes, as it does negative bases), enhanced
// performance at a base near 4/3 with a result near the smallest normal.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 9.07},
    {acc::kHA, 1.68},
    {acc::kEP, 4460},
};
// The shared logarithms, then the exponentials: r = y - n ln2 with n the
// nearest integer to y/ln2, at most ln2/2 from it plus the roundings of y/ln2
// and of n ln2, below 2^-16 for |y| < 88 (enhanced performance); the low-
// accuracy r adds the split product's low part, below 2^-11 |P_h| (each
// factor's low half at most 2^-12 of it), with |P_h| below 64.82. The
// scalar routine: u = m*R - lambda with R the product of its three cascaded
// reciprocals, whose extremes over every float m in [1, 2) are
// -0x1.e182cep-9 and 0x1.70fde6p-9; r = y*log2|x| - N/128 with the split
// products' low terms, below 2^-11 |y*log2|x||, which is below 160 for
// every result neither flushed to zero nor infinite.
constexpr acc::Fit kFits[] = {
    qor_vm::powk::kFloatPowLnFits[0],
    qor_vm::powk::kFloatPowLnFits[1],
    qor_vm::powk::kFloatPowLnFits[2],
    qor_vm::powk::kFloatPowLnFits[3],
    {"ep: e^r on r", {-0x1.63p-2, 0x1.63p-2}, 1.50e-04, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"la: e^r on r", {-0x1.84p-2, 0x1.84p-2}, 8.08e-07, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"routine: log2(1 + u/lambda) on u", {-0x1.e183p-9, 0x1.70fep-9}, 3.37e-11, qor_vm::accuracy::Fit::kRelative,
     nullptr},
    {"routine: 2^r - 1 on r", {-0x1.5p-4, 0x1.5p-4}, 7.80e-06, qor_vm::accuracy::Fit::kRelative, nullptr},
};
// The sweeps, grids of bases by exponents: products y*ln x to +-30 on the
// vector paths, for exponents of either sign; bases within 2^-7 of 1 with
// exponents to 12000, products across the bounds near 65 and 87 (the scalar
// routine beyond); and subnormal bases, which the routine takes.
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{0x1p-10, 0x1p10}, {0x1p-6, 4.0}}, 2500, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-10, 0x1p10}, {-4.0, -0x1p-6}}, 2500, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0.9921875, 1.0078125}, {-12000.0, 12000.0}}, 2500, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-149, 0x1p-126}, {0x1p-10, 0.9}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(s, Pow, kAccuracyBounds, {}, kAccuracySweeps, kFits)
QOR_VM_FAMILY(s, Pow, BINARY, qor_zam_kernel_sPow_LA, qor_zam_kernel_sPow_HA, qor_zam_kernel_sPow_EP, 17.84f,
              19.97f, 8.3f)
