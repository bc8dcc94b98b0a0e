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
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/trig/strig_route.h"
#include "vm/kernels/trig/trig.h"
#include "vm/kernels/trig/trig_batches.h"
#include "vm/kernels/trig/trig_blocks.h"
#include "vm/kernels/trig/trig_lanes.h"

namespace {

using namespace qor_vm::trig_lanes;

// ---- Constants ----------------------------------------------------------------------------
struct SSinConstants {
  float inv_pi, shifter, bound;
  // Enhanced performance: pi in three parts (8, 11 bits, rest); degree 5.
  float ep_p1, ep_p2, ep_p3, ep_e3, ep_e5;
  // Low accuracy: pi in four parts (8, 11, 11 bits, rest); degree 9.
  float la_p1, la_p2, la_p3, la_p4, la_s1, la_s2, la_s3, la_s4;
  // High accuracy, in double: pi in two parts and the odd polynomial
  // (((c9 q + c7) q + c5) q + c3) q + c1, times r.
  float ha_inv_pi;
  double ha_pi_hi, ha_pi_lo;
  double ha_c1, ha_c3, ha_c5, ha_c7, ha_c9;
  int32_t ha_bound_bits;
};

constexpr SSinConstants k{
    .inv_pi = std::bit_cast<float>(0x3EA2F983u),
    .shifter = std::bit_cast<float>(0x4B400000u),
    .bound = std::bit_cast<float>(0x461C4000u),
    .ep_p1 = std::bit_cast<float>(0x40490000u),
    .ep_p2 = std::bit_cast<float>(0x3A7DA000u),
    .ep_p3 = std::bit_cast<float>(0x34222169u),
    .ep_e3 = std::bit_cast<float>(0xBE2A1DC5u),
    .ep_e5 = std::bit_cast<float>(0x3BFAE3C1u),
    .la_p1 = std::bit_cast<float>(0x40490000u),
    .la_p2 = std::bit_cast<float>(0x3A7DA000u),
    .la_p3 = std::bit_cast<float>(0x34222000u),
    .la_p4 = std::bit_cast<float>(0x2CB4611Au),
    .la_s1 = std::bit_cast<float>(0xBE2AAAA6u),
    .la_s2 = std::bit_cast<float>(0x3C08876Au),
    .la_s3 = std::bit_cast<float>(0xB94FB7FFu),
    .la_s4 = std::bit_cast<float>(0x362EDEF8u),
    .ha_inv_pi = 0.31830987f,
    .ha_pi_hi = 3.1415926535846666,
    .ha_pi_lo = 5.126688303189038e-12,
    .ha_c1 = 1.000000002,
    .ha_c3 = -0.166666589,
    .ha_c5 = 0.008333075,
    .ha_c7 = -0.000198107,
    .ha_c9 = 2.608e-06,
    .ha_bound_bits = 0x461C4000,
};

template <typename V>
inline V magnitude(V x) {
  return as_value<V>(bits(x) & kAbsMaskF);
}
template <typename V>
inline V with_sign_of(V value, V x) {
  return as_value<V>(bits(value) ^ (bits(x) & kSignBitF));
}

// ---- Fast paths ------------------------------------------------------------------------------
template <typename V>
inline V ep_sin(V x) {
  const V ax = magnitude(x);
  const V t = ax * k.inv_pi + k.shifter;
  const V nu = t - k.shifter;
  const V rho = ((ax - nu * k.ep_p1) - nu * k.ep_p2) - nu * k.ep_p3;
  const V rho2 = rho * rho;
  const V rhos = as_value<V>(bits(rho) ^ (bits(t) << 31));
  return with_sign_of(((k.ep_e5 * rho2 + k.ep_e3) * rho2) * rhos + rhos, x);
}

template <typename V>
inline V la_sin(V x) {
  const V ax = magnitude(x);
  const V t = ax * k.inv_pi + k.shifter;
  const V w = t - k.shifter;
  const V rho = (((ax - w * k.la_p1) - w * k.la_p2) - w * k.la_p3) - w * k.la_p4;
  const V rho2 = rho * rho;
  const V rhos = as_value<V>(bits(rho) ^ (bits(t) << 31));
  const V p = (((k.la_s4 * rho2 + k.la_s3) * rho2 + k.la_s2) * rho2 + k.la_s1) * rho2;
  return with_sign_of(p * rhos + rhos, x);
}

// High accuracy: r = x - k pi and the polynomial in double.
template <typename Vd>
inline Vd ha_odd(Vd x, Vd y) {
  const Vd r = (x + y * (-k.ha_pi_hi)) - y * k.ha_pi_lo;
  const Vd q = r * r;
  return ((((k.ha_c9 * q + k.ha_c7) * q + k.ha_c5) * q + k.ha_c3) * q + k.ha_c1) * r;
}

inline float ha_sin(float x) {
  const int32_t kk = nearest_int(x * k.ha_inv_pi);
  const auto p = static_cast<float>(ha_odd(static_cast<double>(x), static_cast<double>(kk)));
  return as_value<float>(bits(p) ^ (static_cast<uint32_t>(kk) << 31));
}
inline F4 ha_sin(F4 x) {
  const I4 kk = nearest_int(x * k.ha_inv_pi);
  D2 x_lo, x_hi, k_lo, k_hi;
  widen(x, x_lo, x_hi);
  widen(kk, k_lo, k_hi);
  const F4 p = narrow(ha_odd(x_lo, k_lo), ha_odd(x_hi, k_hi));
  return as_value<F4>(bits(p) ^ (as_unsigned(kk) << 31));
}

template <typename V>
inline auto above_bound(V x) {
  return magnitude(x) > k.bound;
}
template <typename V>
inline auto outside_ha(V x) {
  return as_signed(bits(x) & kAbsMaskF) > k.ha_bound_bits;
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sSin_EP(int32_t n, const float* a, float* r) {
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  qor_vm::trig_blocks::routed_blocks<F4, 32>(
      n, a, r, [](auto x) { return above_bound(x); }, [](auto x) { return ep_sin(x); },
      [](auto x) { return large_sin_or_cos<false>(x); }, [](auto x) { return exponent_all_ones(x); },
      qor_vm::trig_blocks::each(qor_zam_kernel_sSin_LA_callout), qor_vm::names::sSin);
}

extern "C" void qor_zam_kernel_sSin_LA(int32_t n, const float* a, float* r) {
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  qor_vm::trig_blocks::routed_blocks<F4, 32>(
      n, a, r, [](auto x) { return above_bound(x); }, [](auto x) { return la_sin(x); },
      [](auto x) { return large_sin_or_cos<false>(x); }, [](auto x) { return exponent_all_ones(x); },
      qor_vm::trig_blocks::each(qor_zam_kernel_sSin_LA_callout), qor_vm::names::sSin);
}

extern "C" void qor_zam_kernel_sSin_HA(int32_t n, const float* a, float* r) {
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  qor_vm::trig_blocks::callout_blocks<F4, 16, true>(
      n, a, r, [](auto x) { return outside_ha(x); }, [](auto x) { return ha_sin(x); },
      [&](int32_t i, int32_t count) { qor_vm::trig_batches::sSin_HA(i, count, a, r); });
}

QOR_VM_FAMILY(s, Sin, UNARY, qor_zam_kernel_sSin_LA, qor_zam_kernel_sSin_HA, qor_zam_kernel_sSin_EP,
              4.61f, 7.99f, 3.87f)
