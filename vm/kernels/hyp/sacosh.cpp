// Float inverse hyperbolic cosine r[i] = acosh(a[i]), in float arithmetic.
//
// Defined from 1 on; every smaller argument (zeros, negative numbers and
// -infinity included) gives a NaN and is reported with status 1.
//   low accuracy and enhanced performance: w = x - 1 below 1.5 with a
//     series times sqrt(w), else ln(x + sqrt(x^2 - 1)) from the exponent and
//     a polynomial on the mantissa (degree 8, or 4); the square root exact
//     (low accuracy) or from the estimate with one Newton step; from 2^64 on
//     ln(2x); a group of eight with an element outside the range is fixed
//     up and its domain errors reported after the store.
//   high accuracy: a group of eight wholly in [4, FLT_MAX] by the float
//     formula of float_log.h, every other element by the scalar routine
//     (the float formula above 4, a double path with the cubic logarithm
//     table on [1, 4]).
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/hyp/float_log.h"
#include "vm/kernels/hyp/float_poly.h"
#include "vm/kernels/hyp/walks.h"

namespace {

using namespace qor_vm::lanes;
namespace flog = qor_vm::float_log;
using qor_vm::hyp::horner;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  // Below 1.5: acosh(x) = sqrt(w) (q0 + q1 w + ...), w = x - 1 in [0, 0.5)
  // (low accuracy q0 .. q4, enhanced performance q0 .. q2).
  float la_q[5];
  float ep_q[3];
  // Enhanced performance: ln(1 + t) = t (p1 + ... + p4 t^3), t = m - 1 in
  // [0, 1) for the mantissa m of x + sqrt(x^2 - 1).
  float ep_p[4];
};
constexpr Constants k{
    .la_q = {1.4142135381698608f, -0.11784739047288895f, 0.026454586535692215f, -0.007526092696934938f,
             0.001758317812345922f},
    .ep_q = {1.414190411567688f, -0.11698517203330994f, 0.021584803238511086f},
    .ep_p = {0.9995954036712646f, -0.4861431121826172f, 0.25313669443130493f, -0.07364137470722198f},
};

constexpr uint32_t kDefaultNan = 0xFFC00000u;

// ---- Low accuracy and enhanced performance -------------------------------------------------
QOR_ALWAYS_INLINE F4 ep_log(F4 y, int32_t extra) {
  const F4 t = flog::mantissa_of(y) - 1.0f;
  return t * horner(k.ep_p, t) + flog::exponent_of(y, extra) * flog::k.ln2;
}

template <bool Low>
QOR_ALWAYS_INLINE F4 formula(F4 x) {
  const I4 near = as_signed(bits(x)) < 0x3FC00000;
  // x^2 on x up to the largest float below 2^64 (a minimum of the signed
  // encodings, which keeps every negative x): the lanes from 2^64 on, the
  // infinities and the positive NaNs, whose results come from the fix after
  // the group, take that bound there, where x^2 would overflow and a
  // polynomial in an infinite w meet infinity minus infinity. A NaN still
  // meets the sum s + x below.
  const F4 xb = _mm_castsi128_ps(_mm_min_epi32(_mm_castps_si128(x), _mm_set1_epi32(0x5F7FFFFF)));
  // x = 1 enters the series as a quiet NaN: its result comes from the fix
  // (acosh(1) = 0), and on w = 0 the square root estimate's infinity times
  // w would raise invalid (the enhanced performance kernel), where NaNs
  // raise nothing. The test runs beside x^2, off the path to w.
  const F4 xs = Low ? x : from_bits(bits(x) | as_unsigned(bits(x) == 0x3F800000u));
  const F4 w = pick(near, xs, xb * xb) - 1.0f;
  F4 s;
  if constexpr (Low) {
    s = square_root(w);
  } else {
    const F4 r0 = reciprocal_sqrt_estimate(w);
    const F4 s0 = w * r0;
    s = (-0.5f * s0) * (r0 * s0 - 3.0f);
  }
  // The series on w in its own lanes and on 0 in the others, where the
  // powers of a large w would overflow for a result that is not taken.
  const F4 wn = from_bits(bits(w) & as_unsigned(near));
  const F4 near_result = Low ? s * horner(k.la_q, wn) : s * horner(k.ep_q, wn);
  const F4 y = s + x;
  return pick(near, near_result, Low ? flog::la_log(y, 0) : ep_log(y, 0));
}

// Outside [1, 2^64) (low accuracy) or (1, 2^64) (enhanced performance).
template <bool Low>
QOR_ALWAYS_INLINE I4 outside(F4 x) {
  return Low ? as_signed(bits(x) - 0xBF800000u) > static_cast<int32_t>(0x9FFFFFFFu)
             : as_signed(bits(x) - 0xBF800001u) > static_cast<int32_t>(0x9FFFFFFEu);
}

// An encoding in [0x80000000, 0xFF800000] (negative numbers, -0 and
// -infinity) or in [0, 0x3F800000) (0 <= x < 1).
QOR_ALWAYS_INLINE I4 domain_error(F4 x) {
  const I4 w = as_signed(bits(x));
  return (w <= static_cast<int32_t>(0xFF800000u)) | ((w >= 0) & (w < 0x3F800000));
}

// The overflow of a group's formula, taken back before its reports: no kept
// lane overflows (acosh of a float is below 89), but on a domain error's
// large negative x the series' powers of w = x - 1 and x^2 overflow, where
// IEEE raises invalid only. What stands is the overflow set on entry and
// what the reports raised.
using Overflow = qor_vm::settle::FlagLedger<qor_vm::settle::kFlagOverflow, qor_vm::settle::OnLoadedCsr::kNothing>;

template <bool Low, int32_t Count>
void group(int32_t i, const float* a, float* r, Overflow& overflow) {
  if constexpr (!Low && Count == 1) {
    // acosh(1) = +0 exactly, as the fix below gives it: a lone 1 takes no
    // formula, whose polynomials on the NaN it makes of 1 would raise
    // inexact for an exact result.
    if (bits(a[i]) == 0x3F800000u) {
      r[i] = 0.0f;
      return;
    }
  }
  if constexpr (Count == 1) {
    // acosh(+inf) = +inf exactly, as the fix below gives it, without the
    // inexact flag of the logarithms computed beside it.
    if (bits(a[i]) == 0x7F800000u) {
      r[i] = a[i];
      return;
    }
  }
  using G = qor_vm::loops::Lanes<F4, Count, float>;
  const qor_vm::loops::Unit<Count> unit{i, Count};
  const G x = G::load(unit, a, qor_vm::loops::Fill::kBroadcast, float{});
  G y = x.map(QOR_LANES_FN(formula<Low>));
  const uint32_t special = x.mask(unit, outside<Low>);
  if (__builtin_expect(special == 0, 1)) {
    y.store(unit, r);
    return;
  }
  for (int32_t v = 0; v < G::vectors; ++v) {
    const F4 xv = x.v[v];
    const I4 wv = as_signed(bits(xv));
    const F4 doubled = Low ? flog::la_log(xv, 1) : ep_log(xv, 1);
    F4 yv = pick(wv > 0x5F7FFFFF, doubled, y.v[v]);
    if constexpr (!Low) yv = pick(xv == 1.0f, broadcast(0.0f), yv);
    y.v[v] = pick(wv > 0x7F7FFFFF, xv, yv);
  }
  y.store(unit, r);
  overflow.take_back();
  qor_vm::for_each_lane(x.mask(unit, domain_error), [&](int32_t e) {
    qor_zam_kernel_sReportError(ZAM_STATUS_ERRDOM, i + e, a, a, r, r, qor_vm::names::sAcosh);
  });
  overflow.mark();
}

template <bool Low>
void run_la_ep(int32_t n, const float* a, float* r, Overflow& overflow) {
  qor_vm::hyp::blocks_then_elements<8>(
      n, [&](auto unit) { group<Low, 8>(unit.begin, a, r, overflow); },
      [&](int32_t i) { group<Low, 1>(i, a, r, overflow); });
}

// ---- High accuracy -------------------------------------------------------------------------------
inline float ha_float(float x) { return first_lane(flog::ha_formula(broadcast(x), -1.0f)); }

// 1 <= x <= 4: the double path with the cubic logarithm table.
inline float ha_near(float x) {
  const double wide = x;
  return static_cast<float>(flog::cubic_log(wide + __builtin_sqrt(wide * wide - 1.0)));
}

QOR_ALWAYS_INLINE F4 ha_vector(F4 v) { return flog::ha_formula(v, -1.0f); }

// A group of eight not wholly in [4, FLT_MAX]: formed without the scalar
// routine's calls when every element lies in [1, FLT_MAX].
void ha_group_by_elements(int32_t begin, const float* a, float* r);

}  // namespace

extern "C" void qor_zam_kernel_sAcosh_HA_callout(int32_t i, const float* a, float* r);

namespace {

void ha_group_by_elements(int32_t begin, const float* a, float* r) {
  flog::group_by_elements<0xFFFFFFFFu, 0x3F800000>(
      begin, a, r, [](F4 v) { return ha_vector(v); }, [](float x) { return ha_near(x); },
      qor_zam_kernel_sAcosh_HA_callout);
}

}  // namespace

// The scalar routine of the high-accuracy kernel: one element at index i,
// written straight into r[i].
extern "C" void qor_zam_kernel_sAcosh_HA_callout(int32_t i, const float* a, float* r) {
  const float x = a[i];
  const uint32_t w = bits(x);
  if (static_cast<int32_t>(w) < 0x3F800000) {
    if (w > 0xFF800000u) {
      // A NaN returned as it is: a signalling one raises invalid.
      r[i] = x;
      qor_vm::kernels::raise_operand_flags(x);
      return;
    }
    r[i] = from_bits(0x7FFFFFFFu);
    qor_zam_kernel_sReportError(ZAM_STATUS_ERRDOM, i, a, a, r, r, qor_vm::names::sAcosh);
    return;
  }
  if (w >= 0x7F800000u) {
    // +infinity, or a NaN returned as it is (a signalling one raises invalid).
    r[i] = x;
    qor_vm::kernels::raise_operand_flags(x);
  } else if (w == 0x3F800000u) {
    // acosh(1) = +0 exactly, without the logarithm's inexact flag.
    r[i] = 0.0f;
  } else if (w > 0x40800000u) {
    r[i] = ha_float(x);
  } else {
    r[i] = ha_near(x);
  }
}

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sAcosh_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    Overflow overflow(frame);
    run_la_ep<true>(n, a, r, overflow);
  });
}

extern "C" void qor_zam_kernel_sAcosh_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    Overflow overflow(frame);
    run_la_ep<false>(n, a, r, overflow);
  });
}

extern "C" void qor_zam_kernel_sAcosh_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::hyp::float_ha_walk<false>(n, a, r, QOR_LANES_FN(ha_vector), qor_zam_kernel_sAcosh_HA_callout,
                                      ha_group_by_elements);
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 3.43}, {kHA, 0.92}, {kEP, 2110}};
// From 1 to the largest float, the switches at 1.5 (the series) and 4 (the
// scalar routine's float formula), and the switch to ln(2x) at 2^64.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{1.0, 0x1.fffffep127}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{1.0, 5.0}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{1.0, 1.0 + 0x1p-10}, {}}, 300, Sweep::kLinear},
    {kAllSlots, {{0x1.fp63, 0x1.1p64}, {}}, 200, Sweep::kLinear},
};
// The polynomials, with their relative errors against the exact functions:
// acosh(1 + w)/sqrt(w) for w = x - 1 below 1/2, and ln(1 + t) on t = m - 1
// for the mantissa m of x + sqrt(x^2 - 1) in [1, 2) (low accuracy: the
// polynomial of float_log.h); the high-accuracy logarithms of float_log.h,
// the series of its float formula and its cubic table.
constexpr Fit kFits[] = {
    qor_vm::float_log::kHaFit,
    qor_vm::hyp_tables::ln_cubic_fits[0],
    {"la: acosh(1 + w)/sqrt(w) on w", {0.0, 0.5}, 3.7e-8, Fit::kRelative, nullptr},
    qor_vm::float_log::kLaFit,
    {"ep: acosh(1 + w)/sqrt(w) on w", {0.0, 0.5}, 1.7e-5, Fit::kRelative, nullptr},
    {"ep: ln(1 + t) on t", {0.0, 1.0}, 4.2e-4, Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(s, Acosh, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, Acosh, UNARY, qor_zam_kernel_sAcosh_LA, qor_zam_kernel_sAcosh_HA, qor_zam_kernel_sAcosh_EP, 10.86f,
              11.58f, 8.56f)
