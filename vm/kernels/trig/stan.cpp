// Float tangent r[i] = tan a[i].
//
// Both kernels reduce |x| by the nearest multiple k of pi/2 and evaluate
// tan r ~ N/Q with N = r + T1 r^3 and Q = 1 + D1 r^2 + D2 r^4 (the cotangent
// Q/N for odd k), in groups of 4:
//   high accuracy: the reduction and the quotient in double, rounded once;
//   low accuracy (also the enhanced-performance slot): everything in float,
//     pi/2 in four parts and the coefficients rounded to float.
// A group with an element above 10000 in magnitude, an infinity or a NaN
// goes element by element to the double scalar routine, which also reports.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/tables.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/trig_blocks.h"

namespace {

using namespace qor_vm::trig_lanes;

// ---- Constants ----------------------------------------------------------------------------
struct STanConstants {
  float two_over_pi;
  int32_t bound_bits;  // 10000.0 as a float pattern
  // High accuracy, in double: pi/2 in two parts (the head with 18 low zero
  // bits) and the coefficients.
  double ha_p1, ha_p2;
  double ha_t1, ha_d1, ha_d2;
  // Low accuracy: the shifter 1.5 2^23, pi/2 in four float parts and the
  // coefficients rounded to float.
  float la_shifter;
  float la_p1, la_p2, la_p3, la_p4;
  float la_t1, la_d1, la_d2;
};

constexpr STanConstants k{
    .two_over_pi = 0.63661975f,
    .bound_bits = 0x461C4000,
    .ha_p1 = 1.5707963267923333,
    .ha_p2 = 2.563344151594519e-12,
    .ha_t1 = -0.0958017723,
    .ha_d1 = -0.429135777,
    .ha_d2 = 0.00971685835,
    .la_shifter = 12582912.0f,
    .la_p1 = 1.5703125f,
    .la_p2 = 0.0004837513f,
    .la_p3 = 7.5495336e-08f,
    .la_p4 = 2.563344e-12f,
    .la_t1 = static_cast<float>(-0.0958017723),
    .la_d1 = static_cast<float>(-0.429135777),
    .la_d2 = static_cast<float>(0.00971685835),
};

template <typename V>
inline V magnitude(V x) {
  return as_value<V>(bits(x) & kAbsMaskF);
}
template <typename V>
inline auto outside(V x) {
  return as_signed(bits(x) & kAbsMaskF) > k.bound_bits;
}

// ---- High accuracy -----------------------------------------------------------------------------
// `where` where k is odd, `otherwise` elsewhere: on one element by a flag,
// on a pair of lanes by the sign bit of each lane of the mask.
inline double where_odd(bool odd, double where, double otherwise) { return odd ? where : otherwise; }
inline D2 where_odd(D2 odd, D2 where, D2 otherwise) { return blend_by_sign(odd, where, otherwise); }

// N and Q in double for one pair of lanes (or one element), as the
// numerator and denominator of the quotient: N/Q, or Q/N where k is odd.
template <typename Vd, typename Odd>
inline void ha_terms(Vd ax, Vd kd, Odd odd, Vd& numerator, Vd& denominator) {
  const Vd r = (ax - kd * k.ha_p1) - kd * k.ha_p2;
  const Vd q = r * r;
  const Vd N = (k.ha_t1 * r) * q + r;
  const Vd Q = (k.ha_d2 * q + k.ha_d1) * q + 1.0;
  numerator = where_odd(odd, Q, N);
  denominator = where_odd(odd, N, Q);
}
template <typename Vd, typename Odd>
inline Vd ha_quotient(Vd ax, Vd kd, Odd odd) {
  Vd numerator, denominator;
  ha_terms(ax, kd, odd, numerator, denominator);
  return numerator / denominator;
}

inline float ha_tan(float x) {
  const float ax = magnitude(x);
  const int32_t kk = nearest_int(ax * k.two_over_pi);
  const bool odd = (kk & 1) != 0;
  const auto v = static_cast<float>(
      ha_quotient(static_cast<double>(ax), static_cast<double>(kk), odd));
  return as_value<float>(bits(v) ^ ((static_cast<uint32_t>(kk) << 31) ^ (bits(x) & kSignBitF)));
}
// A group of 4 in two halves: everything up to the two double divisions
// (ha_front), then the divisions, the rounding to float and the signs
// (ha_back). The kernel starts one step's divisions while it reduces the
// next step (loops/pipelined.h).
struct HaPending {
  D2 numerator[2], denominator[2];
  U4 sign;  // the parity of k, then the sign of x
};
inline HaPending ha_front(F4 x) {
  const F4 ax = magnitude(x);
  const I4 kk = nearest_int(ax * k.two_over_pi);
  D2 ax_lo, ax_hi;
  widen(ax, ax_lo, ax_hi);
  // k (at most 6366 here) as a double without the conversion unit: as the low word
  // of a double whose high word is 0x43300000 it is 2^52 + k, and one exact
  // subtraction leaves k.
  const __m128i high = _mm_set1_epi32(0x43300000);
  const __m128i kw = reinterpret_cast<__m128i>(kk);
  const D2 k_lo = D2(_mm_castsi128_pd(_mm_unpacklo_epi32(kw, high))) - 4503599627370496.0;
  const D2 k_hi = D2(_mm_castsi128_pd(_mm_unpackhi_epi32(kw, high))) - 4503599627370496.0;
  // The parity of k in each lane's sign bit, which is all that the blends
  // read, moved to the sign bits of the double lanes by one shuffle each
  // (the high word of each double lane).
  const U4 parity = as_unsigned(kk) << 31;
  const __m128i odd = reinterpret_cast<__m128i>(parity);
  const D2 odd_lo = _mm_castsi128_pd(_mm_shuffle_epi32(odd, 0x50));
  const D2 odd_hi = _mm_castsi128_pd(_mm_shuffle_epi32(odd, 0xFA));
  HaPending p;
  ha_terms(ax_lo, k_lo, odd_lo, p.numerator[0], p.denominator[0]);
  ha_terms(ax_hi, k_hi, odd_hi, p.numerator[1], p.denominator[1]);
  p.sign = parity ^ (bits(x) & kSignBitF);
  return p;
}
inline F4 ha_back(const HaPending& p) {
  const F4 v = narrow(p.numerator[0] / p.denominator[0], p.numerator[1] / p.denominator[1]);
  return as_value<F4>(bits(v) ^ p.sign);
}
inline F4 ha_tan(F4 x) { return ha_back(ha_front(x)); }

// ---- Low accuracy -------------------------------------------------------------------------------
template <typename V>
inline V la_tan(V x) {
  const V ax = magnitude(x);
  const V t = ax * k.two_over_pi + k.la_shifter;
  const V kf = t - k.la_shifter;
  const UWord<V> parity = bits(t) << 31;
  const auto odd = as_signed(parity) != 0;
  const V r = (((ax - kf * k.la_p1) - kf * k.la_p2) - kf * k.la_p3) - kf * k.la_p4;
  const V rp = as_value<V>(bits(r) ^ parity);
  const V q = r * r;
  const V N = (k.la_t1 * q) * rp + rp;
  const V Q = (k.la_d2 * q + k.la_d1) * q + 1.0f;
  const V den = as_value<V>(bits(select(odd, N, Q)) ^ (bits(x) & kSignBitF));
  return select(odd, Q, N) / den;
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sTan_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::trig_blocks::pipelined_callout_blocks<F4, 4, 2>(
        n, a, r, [](auto x) { return outside(x); }, [](auto x) { return ha_tan(x); },
        [](auto x) { return ha_front(x); },
        [](const auto& p) { return ha_back(p); },
        [&](int32_t i, int32_t count) { qor_vm::trig_batches::sTan(i, count, a, r, "sTan_HA"); });
  });
}

extern "C" void qor_zam_kernel_sTan_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::trig_blocks::callout_blocks<F4, 4, false, 4>(
        n, a, r, [](auto x) { return outside(x); }, [](auto x) { return la_tan(x); },
        [&](int32_t i, int32_t count) { qor_vm::trig_batches::sTan(i, count, a, r, "sTan_LA"); });
  });
}

// ---- Accuracy ---------------------------------------------------------------------------------
// Per slot, the error bound in ulps (the maxima over every float and the
// hard cases); the units whose elements decide a route together;
// the intervals the accuracy tests sweep.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA | acc::kEP, 3.95},
    {acc::kHA, 0.936},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kAllSlots, 4,
     "a block with a large argument takes the large-argument path"},
};
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-FLT_MAX, FLT_MAX}, {}}, 0, acc::Sweep::kEveryFloat},
};
}  // namespace

QOR_VM_ACCURACY(s, Tan, kBounds, kNeighbours, kSweeps, {})

QOR_VM_FAMILY(s, Tan, UNARY, qor_zam_kernel_sTan_LA, qor_zam_kernel_sTan_HA, qor_zam_kernel_sTan_LA,
              7.48f, 15.36f, 7.48f)
