// Float inverse complementary error function r[i] = erfc^-1(a[i]).
//
// erfc^-1(x) = erfinv(1 - x): p = min(x, 2 - x) (exact in float) plays the
// part of the inverse error function's y, and its interval polynomial,
// which is the inverse error function's with the opposite sign, multiplies
// x - 1; these kernels read that table and multiply by 1 - x formed as the
// negated x - 1, which gives the same bits. Positive arguments below 2^-24 go
// to the double tail core. No mode is read and MXCSR is left as the caller
// set it.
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
#include "vm/kernels/special/invnorm_tail_tables.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/serfinv_tables.h"
#include "vm/kernels/special/special.h"
#include "vm/kernels/special/special_lanes.h"

extern "C" int32_t qor_zam_kernel_sErfcInv_callout(const float* a, float* r);

namespace {

using namespace qor_vm::special;
namespace path = qor_vm::special::inverse_erf_float;

// The table path holds for 2^-24 <= x < 2, on the encoding as an unsigned
// integer (negative values and NaN fail). Other lanes are computed on +0 with
// row 0, and x = 1 on row 0 at t = 0.
struct Table {
  F4 x, p, t;
  U4 keep;  // all ones on table lanes with a row from p
  uint32_t special;
};

template <bool Sixteenths>
inline Table table_lanes(F4 x) {
  const U4 b = bits(x);
  const U4 inside = as_unsigned((b >= 0x33800000u) & (b < 0x40000000u));
  Table s;
  s.x = from_bits(b & inside);
  s.p = choose(bits(s.x) < 0x3F800000u, s.x, 2.0f - s.x);
  const U4 one = as_unsigned(s.x == 1.0f);
  s.keep = inside & ~one;
  s.t = from_bits(bits(Sixteenths ? path::sixteenth_offset(s.p) : path::eighth_offset(s.p)) & ~one);
  s.special = lane_mask(~as_signed(inside)) & 15u;
  return s;
}

inline uint32_t enhanced_performance(F4 x, F4& result) {
  const Table s = table_lanes<true>(x);
  const F4 d = s.x - 1.0f;
  result = path::linear(path::sixteenth_row(s.p) & s.keep, s.t) * -d;
  return s.special;
}

inline uint32_t low_accuracy(F4 x, F4& result) {
  const Table s = table_lanes<false>(x);
  const F4 d = s.x - 1.0f;
  result = path::cubic(path::eighth_row(s.p) & s.keep, s.t) * -d;
  return s.special;
}

inline uint32_t high_accuracy(F4 x, F4& result) {
  const Table s = table_lanes<false>(x);
  const F4 t_hi = clear_low(s.t, kHead12);
  const F4 t_lo = s.t - t_hi;
  F4 S_hi, S_lo;
  path::quintic(path::eighth_row(s.p) & s.keep, s.t, t_hi, t_lo, S_hi, S_lo);
  const F4 d = s.x - 1.0f;
  const F4 d_hi = clear_low(d, kHead12);
  const F4 d_lo = s.x - (d_hi + 1.0f);
  result = -d_hi * S_hi + (S_hi * -d_lo + S_lo * -d);
  return s.special;
}

// The high-accuracy step has the long chains: its kernel runs a unit's four
// vectors side by side (the short steps of the other slots gain nothing).
template <int32_t Big, bool Paired, typename Vector>
void kernel(int32_t n, const float* a, float* r, Vector vector) {
  const auto special = qor_vm::settle::through_reporter_in_place<float>(
      qor_zam_kernel_sErfcInv_callout, a, r, qor_vm::names::sErfcInv);
  if constexpr (Paired) {
    lanewise_kernel_paired<qor_vm::Settings::kNone, qor_vm::EmptyCall::kBeforeSettings,
                           HalvingWalk<Big>, F4, 4>(n, a, r, each_vector<F4>(vector), special);
  } else {
    lanewise_kernel<qor_vm::Settings::kNone, qor_vm::EmptyCall::kBeforeSettings, HalvingWalk<Big>,
                    F4>(n, a, r, vector, special);
  }
}

}  // namespace

// ---- The scalar routine --------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_sErfcInv_callout(const float* a, float* r) {
  const float x = *a;
  const uint32_t b = bits(x);
  if (b > 0 && b < 0x40000000u) {
    if (x == 1.0f) {
      *r = 0.0f;
    } else {
      alignas(16) const double argument[2] = {static_cast<double>(x), 0.0};
      *r = static_cast<float>(qor_zam_kernel_ErfcInvTail(argument));
    }
    return ZAM_STATUS_OK;
  }
  if (x == 0.0f || x == 2.0f) {
    *r = qor_vm::kernels::divided_by_zero_inf<float>((b & 0x7FFFFFFFu) > 0x3F800000u);
    return ZAM_STATUS_SING;
  }
  if (x != x) {
    *r = x * x;
    return ZAM_STATUS_OK;
  }
  *r = qor_vm::kernels::invalid_nan<float>();
  return ZAM_STATUS_ERRDOM;
}

// ---- Kernels ----------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sErfcInv_LA(int32_t n, const float* a, float* r) {
  kernel<16, false>(n, a, r, [](F4 x, F4& y) { return low_accuracy(x, y); });
}
extern "C" void qor_zam_kernel_sErfcInv_HA(int32_t n, const float* a, float* r) {
  kernel<16, true>(n, a, r, [](F4 x, F4& y) { return high_accuracy(x, y); });
}
extern "C" void qor_zam_kernel_sErfcInv_EP(int32_t n, const float* a, float* r) {
  kernel<8, false>(n, a, r, [](F4 x, F4& y) { return enhanced_performance(x, y); });
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result (the maxima over every float
// and the hard cases), the relative error enhanced performance promises
// for results in the normal range, accepted instead, the intervals the
// accuracy harness sweeps, and the polynomials: the inverse error function's
// tables' (on y = min(x, 2 - x)) and the double tail core's (x below 2^-24).
namespace {

namespace accuracy = qor_vm::accuracy;
namespace tables = qor_vm::special_tables;

constexpr accuracy::Bound kBounds[] = {
    {.slots = accuracy::kAllSlots, .ulps = 0.6, .lo = 0, .hi = 0x1.fffffep-25},  // the tail core below 2^-24
    {accuracy::kLA, 2.984},
    {accuracy::kHA, 0.5018},
    {.slots = accuracy::kEP, .ulps = 1070, .relative = 6.655e-5}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-INFINITY, INFINITY}}, 0, accuracy::Sweep::kEveryFloat},
    {accuracy::kAllSlots, {{0.0, 2.0}}, 400, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1p0}}, 200, accuracy::Sweep::kLogarithmic}};
constexpr accuracy::Fit kFits[] = {tables::serfinv_la_fit, tables::serfinv_ha_fit, tables::serfinv_ep_fit,
                                   tables::erfcinv_tail_fit};

}  // namespace

QOR_VM_ACCURACY(s, ErfcInv, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, ErfcInv, UNARY, qor_zam_kernel_sErfcInv_LA, qor_zam_kernel_sErfcInv_HA,
              qor_zam_kernel_sErfcInv_EP, 7.29f, 14.86f, 6.51f)
