// Float inverse error function r[i] = erfinv(a[i]).
//
// On y = 1 - |x|: the binade of y and its top fraction bits pick an
// interval, whose polynomial in the position t of y gives erfinv(x)/x, and
// the result is x times it; every operation is a float operation.
//   enhanced performance: linear on 384 intervals (sixteen per binade);
//   low accuracy: cubic on 192 intervals (eight per binade);
//   high accuracy: degree 5 on the same intervals in t corrected for the
//     rounding error of y, with head-and-tail terms and the product with x
//     split (about half an ulp).
// Zeros, tiny arguments, |x| >= 1 and NaN are special: their table value is
// computed on row 0 and replaced.
// The vectors of a block are independent: scheduling before register
// allocation interleaves their chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/inverse_erf_float.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/serfinv_tables.h"
#include "vm/kernels/special/special_lanes.h"

namespace {

using namespace qor_vm::special;
namespace path = qor_vm::special::inverse_erf_float;

constexpr uint32_t kAbsMask = 0x7FFFFFFFu;
struct SErfInvConstants {
  double root_pi_over_2;  // sqrt(pi)/2: erfinv(x) = x sqrt(pi)/2 below 2^-24
};

constexpr SErfInvConstants k{.root_pi_over_2 = 0.886226925452758};

// The table path holds for 2^-24 <= |x| < 1, on the encodings (a NaN fails).
inline U4 table_lanes(F4 x) {
  const U4 m = bits(x) & kAbsMask;
  return as_unsigned((m >= 0x33800000u) & (m < 0x3F800000u));
}

inline uint32_t special_mask(U4 inside) { return lane_mask(~as_signed(inside)) & 15u; }

inline uint32_t enhanced_performance(F4 x, F4& result) {
  const U4 inside = table_lanes(x);
  const F4 y = 1.0f - from_bits(bits(x) & kAbsMask);
  result = path::linear(path::sixteenth_row(y) & inside, path::sixteenth_offset(y)) * x;
  return special_mask(inside);
}

inline uint32_t low_accuracy(F4 x, F4& result) {
  const U4 inside = table_lanes(x);
  const F4 y = 1.0f - from_bits(bits(x) & kAbsMask);
  result = path::cubic(path::eighth_row(y) & inside, path::eighth_offset(y)) * x;
  return special_mask(inside);
}

inline uint32_t high_accuracy(F4 x, F4& result) {
  const U4 inside = table_lanes(x);
  const F4 ax = from_bits(bits(x) & kAbsMask);
  const F4 y = 1.0f - ax;
  const F4 e = (1.0f - y) - ax;  // y + e = 1 - |x| to within float rounding
  // 2^(127 - E), the exact reciprocal of y's power of two.
  const F4 inverse = from_bits(0x7F000000u - (bits(y) & 0x7F800000u));
  const F4 t = path::eighth_offset(y);
  const F4 t_hi = clear_low(t, kHead12);
  const F4 t2 = t + e * inverse;
  const F4 t_lo = t2 - t_hi;
  F4 S_hi, S_lo;
  path::quintic(path::eighth_row(y) & inside, t2, t_hi, t_lo, S_hi, S_lo);
  const F4 x_hi = clear_low(x, kHead12);
  const F4 x_lo = x - x_hi;
  result = x_hi * S_hi + (S_hi * x_lo + S_lo * x);
  return special_mask(inside);
}

// Zeros give themselves, tiny arguments (sqrt(pi)/2) x rounded once, +-1 the
// infinity of their sign (status 2), |x| > 1 the default NaN (status 1), and
// a NaN itself, quieted.
int32_t special_value(const float* a, float* r) {
  const float x = *a;
  const uint32_t m = bits(x) & kAbsMask;
  if (m == 0) {
    *r = x;
    return ZAM_STATUS_OK;
  }
  if (m < 0x33800000u) {
    *r = static_cast<float>(static_cast<double>(x) * k.root_pi_over_2);
    return ZAM_STATUS_OK;
  }
  if (m == 0x3F800000u) {
    *r = qor_vm::kernels::divided_by_zero_inf<float>((bits(x) & ~kAbsMask) != 0);
    return ZAM_STATUS_SING;
  }
  if (m <= 0x7F800000u) {
    *r = qor_vm::kernels::invalid_nan<float>();
    return ZAM_STATUS_ERRDOM;
  }
  *r = x + x;
  return ZAM_STATUS_OK;
}

// The high-accuracy step has the long chains: its kernel runs a unit's four
// vectors side by side (the short steps of the other slots gain nothing).
template <bool Paired, typename Vector>
void kernel(int32_t n, const float* a, float* r, Vector vector) {
  const auto special = qor_vm::settle::through_reporter_in_place<float>(special_value, a, r,
                                                                         qor_vm::names::sErfInv);
  if constexpr (Paired) {
    lanewise_kernel_paired<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings,
                           AlignedWalk<16>, F4, 4>(n, a, r, each_vector<F4>(vector), special);
  } else {
    lanewise_kernel<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings, AlignedWalk<16>, F4>(
        n, a, r, vector, special);
  }
}

}  // namespace

extern "C" void qor_zam_kernel_sErfInv_LA(int32_t n, const float* a, float* r) {
  kernel<false>(n, a, r, [](F4 x, F4& y) { return low_accuracy(x, y); });
}
extern "C" void qor_zam_kernel_sErfInv_HA(int32_t n, const float* a, float* r) {
  kernel<true>(n, a, r, [](F4 x, F4& y) { return high_accuracy(x, y); });
}
extern "C" void qor_zam_kernel_sErfInv_EP(int32_t n, const float* a, float* r) {
  kernel<false>(n, a, r, [](F4 x, F4& y) { return enhanced_performance(x, y); });
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result (the maxima over every float
// and the hard cases), the relative error enhanced performance promises
// for results in the normal range, accepted instead, the intervals the
// accuracy harness sweeps, and the tables' polynomials.
namespace {

namespace accuracy = qor_vm::accuracy;
namespace tables = qor_vm::special_tables;

constexpr accuracy::Bound kBounds[] = {
    {accuracy::kLA, 2.946}, {accuracy::kHA, 0.5015}, {.slots = accuracy::kEP, .ulps = 1070, .relative = 6.656e-5}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-INFINITY, INFINITY}}, 0, accuracy::Sweep::kEveryFloat},
    {accuracy::kAllSlots, {{-1.0, 1.0}}, 400, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1p0}}, 200, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p0, -0x1p-149}}, 200, accuracy::Sweep::kLogarithmic}};
constexpr accuracy::Fit kFits[] = {tables::serfinv_la_fit, tables::serfinv_ha_fit, tables::serfinv_ep_fit};

}  // namespace

QOR_VM_ACCURACY(s, ErfInv, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, ErfInv, UNARY, qor_zam_kernel_sErfInv_LA, qor_zam_kernel_sErfInv_HA,
              qor_zam_kernel_sErfInv_EP, 6.61f, 15.46f, 5.14f)
