// Float inverse hyperbolic tangent r[i] = atanh(a[i]), in float arithmetic.
//
// Every kernel computes on a = |x| and ORs the sign of x back in; groups of
// eight, then single elements; both routes computed for every lane and one
// chosen by mask.
//   low accuracy: w = (1 + a)/(1 - a) by one division; a series in x^2 below
//     1/2, else ln(w)/2 from the exponent and a degree-7 polynomial in the
//     mantissa;
//   enhanced performance: the same with the reciprocal estimate and shorter
//     polynomials;
//   high accuracy: below 0.75 a series in y^2, y = a or, above 0.6, the
//     reduced argument (a - 0.6875)/(1 - 0.6875 a) with atanh(0.6875) added;
//     from 0.75 on ln(w)/2 with the mantissa moved into [sqrt(2)/2, sqrt(2))
//     and ln2/2 in two parts.
// |x| = 1 gives +-infinity (status 2), |x| > 1 and the infinities the
// default NaN (status 1): after the group is stored, the domain errors are
// reported in index order, then the singularities.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/hyp/float_poly.h"
#include "vm/kernels/hyp/walks.h"

namespace {

using namespace qor_vm::lanes;
using qor_vm::hyp::horner;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  // atanh(a)/a - 1 = s S(s), s = a^2 < 1/4; ln(w)/2 = f Q(f) + E ln2/2 for
  // w = 2^E (1 + f), f in [0, 1).
  float la_series[5];  // coefficients of s^0 .. s^4
  float la_log[8];     // of f^0 .. f^7
  float ep_series[2];
  float ep_log[5];
  // High accuracy: atanh(y)/y - 1 = y^2 S(y^2) for |y| <= 0.6 (y = a up to
  // 0.6, y = (a - c)/(1 - c a) about c = 0.6875 on (0.6, 0.75)); from 0.75
  // ln(w)/2 = f Q(f) + E ln2/2 with 1 + f in [sqrt(2)/2, sqrt(2)).
  float ha_series[7];  // in y^2
  float ha_log[10];
  float half_ln2;                          // low accuracy and enhanced performance
  float ha_half_ln2_hi, ha_half_ln2_lo;    // the high part ends in nine zero bits
  float ha_switch, ha_log_switch, centre;  // 0.6, 0.75, 0.6875
  float centre_hi, centre_lo;              // atanh(0.6875)
};
constexpr Constants k{
    .la_series = {0.333337396f, 0.199777931f, 0.146749645f, 0.082126461f, 0.182304397f},
    .la_log = {0.499999911f, -0.249986395f, 0.166366085f, -0.122402608f, 0.0884934142f, -0.0534713194f, 0.0217558239f,
               -0.00418130914f},
    .ep_series = {0.327951103f, 0.263935477f},
    .ep_log = {0.499970585f, -0.24844794f, 0.15290828f, -0.0782667622f, 0.0204208214f},
    .ha_series = {0.333333969f, 0.19995752f, 0.143829495f, 0.100705765f, 0.149026588f, -0.0929618105f, 0.29331392f},
    .ha_log = {0.5f, -0.249999925f, 0.166666567f, -0.125009716f, 0.100015149f, -0.083003372f, 0.070777975f,
               -0.0664481521f, 0.0654851571f, -0.0387153104f},
    .half_ln2 = 0.346573591f,
    .ha_half_ln2_hi = 0.346572876f,
    .ha_half_ln2_lo = 7.14303383e-07f,
    .ha_switch = 0.600000024f,
    .ha_log_switch = 0.75f,
    .centre = 0.6875f,
    .centre_hi = 0.843199492f,
    .centre_lo = -1.47157397e-08f,
};

constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kDefaultNan = 0xFFC00000u;
constexpr uint32_t kInfinity = 0x7F800000u;

// Comparisons of non-negative floats on their encodings.
QOR_ALWAYS_INLINE I4 below(F4 v, float bound) { return as_signed(bits(v)) < as_signed(bits(bound)); }

// ln(w)/2 = f Q(f) + E ln2/2 with w = 2^E (1 + f), 0 <= f < 1.
template <int N>
QOR_ALWAYS_INLINE F4 half_log(F4 w, const float (&q)[N]) {
  const U4 wb = bits(w);
  const F4 e = to_float(as_signed(((wb >> 23) & 0xFF)) - 127);
  const F4 f = from_bits((wb & 0x007FFFFFu) | kOne) - 1.0f;
  return f * horner(q, f) + e * k.half_ln2;
}

QOR_ALWAYS_INLINE F4 la_formula(F4 x) {
  const F4 a = magnitude(x);
  const F4 s = x * x;
  const F4 w = (1.0f + a) / (1.0f - a);
  const F4 series = a + (a * s) * horner(k.la_series, s);
  return or_sign(pick(below(s, 0.25f), series, half_log(w, k.la_log)), sign_of(x));
}

QOR_ALWAYS_INLINE F4 ep_formula(F4 x) {
  const F4 a = magnitude(x);
  const F4 s = x * x;
  const F4 w = (1.0f + a) * reciprocal_estimate(1.0f - a);
  const F4 series = a + (a * s) * (k.ep_series[0] + k.ep_series[1] * s);
  return or_sign(pick(below(s, 0.25f), series, half_log(w, k.ep_log)), sign_of(x));
}

QOR_ALWAYS_INLINE F4 ha_formula(F4 x) {
  const F4 a = magnitude(x);
  // Series route: c = 0.6875 above 0.6, else 0 (then y = a exactly).
  const I4 centred = as_signed(bits(a)) > as_signed(bits(k.ha_switch));
  const F4 c = pick(centred, broadcast(k.centre), broadcast(0.0f));
  const F4 y = (c - a) / (c * a - 1.0f);
  const F4 y2 = y * y;
  const F4 p = y + y * (y2 * horner(k.ha_series, y2));
  const F4 series = (p + pick(centred, broadcast(k.centre_lo), broadcast(0.0f))) +
                    pick(centred, broadcast(k.centre_hi), broadcast(0.0f));
  // Logarithm route: w = 2a/(1 - a) + 1, the mantissa moved into
  // [sqrt(2)/2, sqrt(2)) by the carry of 0x004AFB0D.
  const F4 t = from_bits(bits(a) + 0x00800000u) / (1.0f - a);
  const U4 wb = bits(t + 1.0f);
  const U4 carry = ((wb & 0x007FFFFFu) + 0x004AFB0Du) >> 23;
  const F4 e = to_float(as_signed((wb >> 23) & 0xFF) - 127 + as_signed(carry));
  const F4 f = from_bits((wb & 0x007FFFFFu) | ((127u - carry) << 23)) - 1.0f;
  const F4 logarithm = (f * horner(k.ha_log, f) + e * k.ha_half_ln2_lo) + e * k.ha_half_ln2_hi;
  return or_sign(pick(below(a, k.ha_log_switch), series, logarithm), sign_of(x));
}

// a >= 1 or NaN, on the encodings.
QOR_ALWAYS_INLINE I4 special_lanes(F4 x) { return as_signed(bits(magnitude(x))) >= static_cast<int32_t>(kOne); }

// The overflow of a group's formula, taken back before its reports: no kept
// lane overflows (|atanh| of a float below 1 is below 9), but the low-accuracy
// and enhanced-performance series overflow on a domain error's large |x|
// (x^2 and its powers), where IEEE raises invalid only. What stands is the
// overflow set on entry and what the reports raised.
using Overflow = qor_vm::settle::FlagLedger<qor_vm::settle::kFlagOverflow, qor_vm::settle::OnLoadedCsr::kNothing>;

// The high-accuracy formula raises no overflow: nothing to take back.
struct NoOverflow {
  void take_back() const {}
  void mark() {}
};

template <int32_t Count, typename Formula, typename Ledger>
void group(int32_t i, const float* a, float* r, Formula formula, Ledger& overflow) {
  if constexpr (Count == 1) {
    // atanh(+-0) = +-0 exactly, as the formulas give it, without the
    // inexact flag of the logarithm computed beside the series.
    if ((bits(a[i]) & ~kSignBit32) == 0) {
      r[i] = a[i];
      return;
    }
  }
  using G = qor_vm::loops::Lanes<F4, Count, float>;
  const qor_vm::loops::Unit<Count> unit{i, Count};
  const G x = G::load(unit, a, qor_vm::loops::Fill::kBroadcast, float{});
  const G y = x.map(formula);
  const uint32_t special = x.mask(unit, special_lanes);
  if (__builtin_expect(special == 0, 1)) {
    y.store(unit, r);
    return;
  }
  float in[G::capacity], out[G::capacity];
  x.spill(in);
  y.spill(out);
  uint32_t domain = 0, pole = 0;
  qor_vm::for_each_lane(special, [&](int32_t lane) {
    const uint32_t ab = bits(in[lane]) & ~kSignBit32;
    if (ab == kOne) {
      out[lane] = from_bits(kInfinity | (bits(in[lane]) & kSignBit32));
      pole |= 1u << lane;
    } else if (ab <= kInfinity) {
      out[lane] = from_bits(kDefaultNan);
      domain |= 1u << lane;
    } else {
      out[lane] = in[lane];
    }
  });
  for (int32_t lane = 0; lane < Count; ++lane) r[i + lane] = out[lane];
  overflow.take_back();
  qor_vm::for_each_lane(domain, [&](int32_t lane) {
    qor_zam_kernel_sReportError(ZAM_STATUS_ERRDOM, i + lane, a, a, r, r, qor_vm::names::sAtanh);
  });
  qor_vm::for_each_lane(pole, [&](int32_t lane) {
    qor_zam_kernel_sReportError(ZAM_STATUS_SING, i + lane, a, a, r, r, qor_vm::names::sAtanh);
  });
  overflow.mark();
}

template <typename Formula, typename Ledger>
void run(int32_t n, const float* a, float* r, Formula formula, Ledger& overflow) {
  qor_vm::hyp::blocks_then_elements<8>(
      n, [&](auto unit) { group<8>(unit.begin, a, r, formula, overflow); },
      [&](int32_t i) { group<1>(i, a, r, formula, overflow); });
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sAtanh_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    Overflow overflow(frame);
    run(n, a, r, QOR_LANES_FN(la_formula), overflow);
  });
}

extern "C" void qor_zam_kernel_sAtanh_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    NoOverflow none;
    run(n, a, r, QOR_LANES_FN(ha_formula), none);
  });
}

extern "C" void qor_zam_kernel_sAtanh_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    Overflow overflow(frame);
    run(n, a, r, QOR_LANES_FN(ep_formula), overflow);
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up. The low-accuracy formula and its
// fixed coefficients reach 3.064 ulps at 0.595629394 (0x1.30f656p-1), just
// above the 3 ulps it aims at; a float transcription of the formula gives
// the same bits there, so the bound states that maximum.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 3.07}, {kHA, 0.93}, {kEP, 2865}};
// Both signs from 2^-60 to the float below 1, the switches at 1/2 (low
// accuracy, enhanced performance), 0.6 and 0.75 (high), and the last floats
// below 1.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-60, 0x1.fffffep-1}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-0x1.fffffep-1, -0x1p-60}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-0x1.fffffep-1, 0x1.fffffep-1}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{0.45, 0.8}, {}}, 1000, Sweep::kLinear},
    {kAllSlots, {{0.999, 0x1.fffffep-1}, {}}, 500, Sweep::kLinear},
};
// The polynomials, with their relative errors against the exact functions:
// the series in s = x^2 taken while s < 1/4 (low accuracy, enhanced
// performance) and in y^2 for |y| <= 0.6 (high accuracy: y = a up to 0.6,
// then (a - 0.6875)/(1 - 0.6875 a), within 0.15 up to 0.75), each giving
// atanh(a)/a - 1 as s S(s); the logarithms give ln(1 + f)/2 as f Q(f) on the
// mantissa's f in [0, 1), or with 1 + f moved into [sqrt(2)/2, sqrt(2)) at
// the float below sqrt(2) (high accuracy).
constexpr Fit kFits[] = {
    {"la: atanh(a)/a - 1 on a^2", {0.0, 0.25}, 1.3e-5, Fit::kRelative, nullptr},
    {"la: ln(1 + f)/2 on f", {0.0, 1.0}, 2.5e-7, Fit::kRelative, nullptr},
    {"ep: atanh(a)/a - 1 on a^2", {0.0, 0.25}, 0.017, Fit::kRelative, nullptr},
    {"ep: ln(1 + f)/2 on f", {0.0, 1.0}, 6.2e-5, Fit::kRelative, nullptr},
    {"ha: atanh(y)/y - 1 on y^2", {0.0, 0.36}, 2.0e-6, Fit::kRelative, nullptr},
    {"ha: ln(1 + f)/2 on f", {-0x1.2bec34p-2, 0x1.a82798p-2}, 7.1e-9, Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(s, Atanh, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, Atanh, UNARY, qor_zam_kernel_sAtanh_LA, qor_zam_kernel_sAtanh_HA, qor_zam_kernel_sAtanh_EP, 15.45f,
              19.77f, 6.7f)
