// Float sine and cosine together: r1[i] = sin a[i], r2[i] = cos a[i].
//
//   enhanced performance: the float sine kernel's reduction of |x| by pi
//     (three parts, degree 5), and the cosine from the remainder against
//     (N +- 1/2) pi on the remainder's side; blocks of 16;
//   high accuracy: the same reduction in double with pi in two parts and one
//     odd polynomial of degree 9 for both results, rounded once; blocks of 16;
//   low accuracy: reduction by pi/2 in float (four parts), a sine polynomial
//     of degree 7 and a cosine polynomial of degree 8 for every element, picked
//     and signed by the quadrant; blocks of 8. A block with an element above
//     10000 in magnitude, an infinity or a NaN goes element by element to the
//     double scalar routine, which also reports.
// In enhanced performance and high accuracy a block with an element above
// 10000 (an infinity included) goes whole through the float large-argument
// path on |x|, the sine then given the sign of x; its infinities and NaNs
// take the special-value routine and infinities are reported.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_cores.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/kernels/trig/strig_sincos.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/trig_blocks.h"

namespace {

using namespace qor_vm::trig_lanes;

// ---- Constants ----------------------------------------------------------------------------
// The enhanced-performance reduction and polynomial, and the shifter, 1/pi
// and the bound, are the float sine's (kFloatSinCos).
struct SSinCosConstants {
  // High accuracy, in double: pi in two parts and pi/2 (the polynomial is
  // the double sine's enhanced-performance one, below).
  double ha_pi_hi, ha_pi_lo, ha_half_pi;
  // Low accuracy: 2/pi, pi/2 in four parts (each half the sine's part of pi),
  // sin r = (((s3 z + s2) z + s1) z + 1) r and cos r = (((c4 z + c3) z + c2) z
  // + c1) z + 1, z = r^2.
  float la_two_over_pi;
  float la_a1, la_a2, la_a3, la_a4;
  float la_s1, la_s2, la_s3, la_c1, la_c2, la_c3, la_c4;
  int32_t la_bound_bits;
};

constexpr SSinCosConstants k{
    .ha_pi_hi = 3.1415926535846666,
    .ha_pi_lo = 5.126688303189038e-12,
    .ha_half_pi = 1.5707963267948966,
    .la_two_over_pi = std::bit_cast<float>(0x3F22F983u),
    .la_a1 = std::bit_cast<float>(0x3FC90000u),
    .la_a2 = std::bit_cast<float>(0x39FDA000u),
    .la_a3 = std::bit_cast<float>(0x33A22000u),
    .la_a4 = std::bit_cast<float>(0x2C34611Au),
    .la_s1 = std::bit_cast<float>(0xBE2AAAA3u),
    .la_s2 = std::bit_cast<float>(0x3C08839Du),
    .la_s3 = std::bit_cast<float>(0xB94CA1F0u),
    .la_c1 = std::bit_cast<float>(0xBF000000u),
    .la_c2 = std::bit_cast<float>(0x3D2AAAA5u),
    .la_c3 = std::bit_cast<float>(0xBAB6061Au),
    .la_c4 = std::bit_cast<float>(0x37CCF5CEu),
    .la_bound_bits = 0x461C4000,
};

constexpr const FloatSinCosConstants& kf = kFloatSinCos;
// High accuracy: F(w) = w + w (q (c1 + q (c2 + q (c3 + q c4)))), q = w^2,
// with the coefficients of the double sine's enhanced-performance
// polynomial (on [-pi/2, pi/2], dtrig_constants.h).
constexpr const auto& ha_sine = qor_vm::dtrig::kEpSine;
template <typename V>
inline V flip(V value, UWord<V> sign) {
  return as_value<V>(bits(value) ^ sign);
}

// ---- Enhanced performance -----------------------------------------------------------------------

template <typename V>
inline void ep_sincos(V x, V& s, V& c) {
  const V ax = magnitude_f(x);
  const V t = ax * kf.inv_pi + kf.shifter;
  const UWord<V> parity = bits(t) << 31;
  const V nu = t - kf.shifter;
  const V u = (ax - nu * kf.ep_p1) - nu * kf.ep_p2;
  const V rho = u - nu * kf.ep_p3;
  s = flip(ep_sine_of(rho, parity), bits(x) & kSignBitF);
  const UWord<V> u_sign = bits(u) & kSignBitF;
  const V nuc = nu + as_value<V>(bits(V{} + kf.half) | u_sign);
  const V v = ((ax - nuc * kf.ep_p1) - nuc * kf.ep_p2) - nuc * kf.ep_p3;
  c = ep_sine_of(v, (u_sign ^ kSignBitF) ^ parity);
}

// ---- High accuracy ---------------------------------------------------------------------------
template <typename Vd>
inline Vd ha_F(Vd w) {
  const Vd q = w * w;
  return w + w * (q * (ha_sine.c1 + q * (ha_sine.c2 + q * (ha_sine.c3 + q * ha_sine.c4))));
}

// The double part of one pair of lanes: sin and cos of the remainder
// (before the parity of the float reduction is applied).
template <typename Vd>
inline void ha_double(Vd ax, Vd kf, Vd& s, Vd& c) {
  const Vd r = (ax - kf * k.ha_pi_hi) - kf * k.ha_pi_lo;
  s = ha_F(r);
  const UWord<Vd> r_sign = bits(r) & kSignBit;
  const Vd rc = r - as_value<Vd>(bits(Vd{} + k.ha_half_pi) | r_sign);
  c = flip(ha_F(rc), r_sign ^ kSignBit);
}

inline void ha_sincos(float x, float& s, float& c) {
  const float ax = magnitude_f(x);
  const float t = ax * kf.inv_pi + kf.shifter;
  const uint32_t parity = bits(t) << 31;
  const float turns = t - kf.shifter;
  double ds, dc;
  ha_double(static_cast<double>(ax), static_cast<double>(turns), ds, dc);
  s = flip(static_cast<float>(ds), parity ^ (bits(x) & kSignBitF));
  c = flip(static_cast<float>(dc), parity);
}
inline void ha_sincos(F4 x, F4& s, F4& c) {
  const F4 ax = magnitude_f(x);
  const F4 t = ax * kf.inv_pi + kf.shifter;
  const U4 parity = bits(t) << 31;
  const F4 turns = t - kf.shifter;
  D2 ax_lo, ax_hi, k_lo, k_hi, s_lo, s_hi, c_lo, c_hi;
  widen(ax, ax_lo, ax_hi);
  widen(turns, k_lo, k_hi);
  ha_double(ax_lo, k_lo, s_lo, c_lo);
  ha_double(ax_hi, k_hi, s_hi, c_hi);
  s = flip(narrow(s_lo, s_hi), parity ^ (bits(x) & kSignBitF));
  c = flip(narrow(c_lo, c_hi), parity);
}

// ---- Large-argument route -------------------------------------------------------------------
template <typename V>
inline void large_sincos(V x, V& s, V& c) {
  UWord<V> row;
  V r, r_lo;
  float_large_reduce<true>(magnitude_f(x), row, r, r_lo);
  s = flip(float_large_eval_at<FloatLargeSum::kSinCos>(row, r, r_lo), bits(x) & kSignBitF);
  c = float_large_eval_at<FloatLargeSum::kSinCos>(row + 64u, r, r_lo);
}


// ---- Low accuracy ------------------------------------------------------------------------------
template <typename V>
inline void la_sincos(V x, V& s, V& c) {
  const V t = x * k.la_two_over_pi + kf.shifter;
  const V m = t - kf.shifter;
  const V rho = (((x - m * k.la_a1) - m * k.la_a2) - m * k.la_a3) - m * k.la_a4;
  const V z = rho * rho;
  const V u = (((k.la_s3 * z + k.la_s2) * z + k.la_s1) * z + 1.0f) * rho;
  const V v = ((((k.la_c4 * z + k.la_c3) * z + k.la_c2) * z + k.la_c1) * z) + 1.0f;
  const UWord<V> q = bits(t) & 0x7FFFFFu;
  const UWord<V> odd = q & 1u;
  const auto is_odd = as_signed(odd) != 0;
  s = flip(choose(is_odd, v, u), ((q - odd) & 2u) << 30);
  c = flip(choose(is_odd, u, v), ((q + odd) & 2u) << 30);
}

template <typename V>
inline auto la_outside(V x) {
  return as_signed(bits(x) & kAbsMaskF) > k.la_bound_bits;
}

}  // namespace

// ---- The special-value routine of the two-result kernels ---------------------------------------
extern "C" int32_t qor_zam_kernel_sSinCos_EP_callout(const float* x, float* s, float* c) {
  const uint32_t u = bits(*x) & kAbsMaskF;
  if (u < 0x7F800000u) return 0;
  const float value = u == 0x7F800000u ? *x * 0.0f : *x * *x;
  *s = value;
  *c = value;
  return u == 0x7F800000u ? ZAM_STATUS_ERRDOM : 0;
}

// ---- Kernels ----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sSinCos_EP(int32_t n, const float* a, float* r1, float* r2) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::trig_blocks::routed_blocks2<F4, 16>(
        n, a, r1, r2, [](auto x) { return above_float_bound(x); },
        [](auto x, auto& s, auto& c) { ep_sincos(x, s, c); },
        [](auto x, auto& s, auto& c) { large_sincos(x, s, c); },
        [](auto x) { return exponent_all_ones(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_sSinCos_EP_callout), qor_vm::names::sSinCos);
  });
}

extern "C" void qor_zam_kernel_sSinCos_HA(int32_t n, const float* a, float* r1, float* r2) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::trig_blocks::routed_blocks2<F4, 16>(
        n, a, r1, r2, [](auto x) { return above_float_bound(x); },
        [](auto x, auto& s, auto& c) { ha_sincos(x, s, c); },
        [](auto x, auto& s, auto& c) { large_sincos(x, s, c); },
        [](auto x) { return exponent_all_ones(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_sSinCos_EP_callout), qor_vm::names::sSinCos);
  });
}

extern "C" void qor_zam_kernel_sSinCos_LA(int32_t n, const float* a, float* r1, float* r2) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::trig_blocks::callout_blocks2<F4, 8, 2>(
        n, a, r1, r2, [](auto x) { return la_outside(x); },
        [](auto x, auto& s, auto& c) { la_sincos(x, s, c); },
        [&](int32_t i, int32_t count) {
          qor_vm::trig_batches::sSinCos_LA(i, count, a, r1, r2);
        });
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
    {acc::kLA, 2.84},
    {acc::kHA, 0.606},
    {.slots = acc::kEP, .ulps = 2290, .absolute = 1.39e-4},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA, 8,
     "a block with a large, infinite or NaN element takes the large-argument path"},
    {acc::kHA | acc::kEP, 16,
     "a block with a large, infinite or NaN element takes the large-argument path"},
};
constexpr acc::Fit kFits[] = {qor_vm::trig_cores::kSinCosSineFit, qor_vm::trig_cores::kSinCosCosineFit};
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-FLT_MAX, FLT_MAX}, {}}, 0, acc::Sweep::kEveryFloat},
};
}  // namespace

QOR_VM_ACCURACY(s, SinCos, kBounds, kNeighbours, kSweeps, kFits)

QOR_VM_FAMILY(s, SinCos, TWO_RESULTS, qor_zam_kernel_sSinCos_LA, qor_zam_kernel_sSinCos_HA,
              qor_zam_kernel_sSinCos_EP, 8.99f, 15.03f, 6.75f)
