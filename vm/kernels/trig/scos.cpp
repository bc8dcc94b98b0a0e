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
struct SCosConstants {
  float half_pi, inv_pi, shifter, half, bound;
  // Enhanced performance: pi in three parts (8, 11 bits, rest); on
  // [-pi/2, pi/2], sin p = ((e5 p^2 + e3) p^2) p + p within about 1.4e-4.
  float ep_p1, ep_p2, ep_p3, ep_e3, ep_e5;
  // Low accuracy: pi in four parts (8, 11, 11 bits, rest); degree 9.
  float la_p1, la_p2, la_p3, la_p4, la_s1, la_s2, la_s3, la_s4;
  // High accuracy, in double: pi in two parts (the head with 18 low zero
  // bits) and the odd polynomial (((c9 q + c7) q + c5) q + c3) q + c1, times r.
  float ha_half_pi, ha_inv_pi;
  double ha_pi_hi, ha_pi_lo;
  double ha_c1, ha_c3, ha_c5, ha_c7, ha_c9;
  int32_t ha_bound_bits;
};

constexpr SCosConstants k{
    .half_pi = std::bit_cast<float>(0x3FC90FDBu),
    .inv_pi = std::bit_cast<float>(0x3EA2F983u),
    .shifter = std::bit_cast<float>(0x4B400000u),
    .half = 0.5f,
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
    .ha_half_pi = 1.5707964f,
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
  const V rho = ((x - nu * k.ep_p1) - nu * k.ep_p2) - nu * k.ep_p3;
  const V rho2 = rho * rho;
  const V rhos = as_value<V>(bits(rho) ^ parity);
  return ((k.ep_e5 * rho2 + k.ep_e3) * rho2) * rhos + rhos;
}

template <typename V>
inline V la_cos(V x) {
  UWord<V> parity;
  const V w = half_turns(x, parity);
  const V rho = (((x - w * k.la_p1) - w * k.la_p2) - w * k.la_p3) - w * k.la_p4;
  const V rho2 = rho * rho;
  const V rhos = as_value<V>(bits(rho) ^ parity);
  const V p = (((k.la_s4 * rho2 + k.la_s3) * rho2 + k.la_s2) * rho2 + k.la_s1) * rho2;
  return p * rhos + rhos;
}

// High accuracy: r = x + pi/2 - k pi and the polynomial in double.
template <typename Vd>
inline Vd ha_odd(Vd x, Vd y) {
  const Vd r = (x + y * (-k.ha_pi_hi)) - y * k.ha_pi_lo;
  const Vd q = r * r;
  return ((((k.ha_c9 * q + k.ha_c7) * q + k.ha_c5) * q + k.ha_c3) * q + k.ha_c1) * r;
}

inline float ha_cos(float x) {
  const int32_t kk = nearest_int((x + k.ha_half_pi) * k.ha_inv_pi);
  const auto p = static_cast<float>(ha_odd(static_cast<double>(x), static_cast<double>(kk) - 0.5));
  return as_value<float>(bits(p) ^ (static_cast<uint32_t>(kk) << 31));
}
inline F4 ha_cos(F4 x) {
  const I4 kk = nearest_int((x + k.ha_half_pi) * k.ha_inv_pi);
  D2 x_lo, x_hi, k_lo, k_hi;
  widen(x, x_lo, x_hi);
  widen(kk, k_lo, k_hi);
  const F4 p = narrow(ha_odd(x_lo, k_lo - 0.5), ha_odd(x_hi, k_hi - 0.5));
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
    __attribute__((nothrow, alias("qor_zam_kernel_sCos_LA_callout")));
extern "C" int32_t qor_zam_kernel_sCos_EP_callout(const float* x, float* y)
    __attribute__((nothrow, alias("qor_zam_kernel_sCos_LA_callout")));
extern "C" int32_t qor_zam_kernel_sSin_EP_callout(const float* x, float* y)
    __attribute__((nothrow, alias("qor_zam_kernel_sCos_LA_callout")));

// ---- Kernels ----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sCos_EP(int32_t n, const float* a, float* r) {
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  qor_vm::trig_blocks::routed_blocks<F4, 32>(
      n, a, r, [](auto x) { return above_bound(x); }, [](auto x) { return ep_cos(x); },
      [](auto x) { return large_sin_or_cos<true>(x); }, [](auto x) { return exponent_all_ones(x); },
      qor_vm::trig_blocks::each(qor_zam_kernel_sCos_LA_callout), qor_vm::names::sCos);
}

extern "C" void qor_zam_kernel_sCos_LA(int32_t n, const float* a, float* r) {
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  qor_vm::trig_blocks::routed_blocks<F4, 32>(
      n, a, r, [](auto x) { return above_bound(x); }, [](auto x) { return la_cos(x); },
      [](auto x) { return large_sin_or_cos<true>(x); }, [](auto x) { return exponent_all_ones(x); },
      qor_vm::trig_blocks::each(qor_zam_kernel_sCos_LA_callout), qor_vm::names::sCos);
}

extern "C" void qor_zam_kernel_sCos_HA(int32_t n, const float* a, float* r) {
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  qor_vm::trig_blocks::callout_blocks<F4, 16, true>(
      n, a, r, [](auto x) { return outside_ha(x); }, [](auto x) { return ha_cos(x); },
      [&](int32_t i, int32_t count) { qor_vm::trig_batches::sCos_HA(i, count, a, r); });
}

QOR_VM_FAMILY(s, Cos, UNARY, qor_zam_kernel_sCos_LA, qor_zam_kernel_sCos_HA, qor_zam_kernel_sCos_EP,
              5.36f, 8.42f, 4.36f)
