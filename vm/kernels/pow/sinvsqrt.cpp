// Float reciprocal square root r[i] = 1/sqrt(a[i]).
//
// Enhanced performance: the processor's estimate itself. Low accuracy: one
// Newton step on it. Both test eight elements at a time and fall back, per
// group of four, to a routine that scales zero and subnormal lanes by 2^126
// (and the estimate by 2^63) and overrides zeros and +inf.
// High accuracy: the estimate cut to 9 significant bits, so that its square
// is exact, and a cubic series in the error x*y0^2 - 1; a step of eight
// holding any other element (or one at or above 2^126, whose y0^2 would be
// subnormal) is computed in double as sqrt(x)/x instead.
// Statuses: 1 for negative arguments (-inf included), 2 for zeros (as the
// processor compares them).
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/settle.h"
#include "vm/kernels/pow/float_lanes.h"

namespace {

using namespace qor_vm::powk;

struct SInvSqrtConstants {
  float three = 3.0f;  // Newton step, and the filler of the last partial group
  float minus_half = -0.5f;
  // (1 + t)^(-1/2) - 1 ~ t*(-0.5 + t*(0.375 - 0.3125*t)).
  float s1 = -0.5f, s2 = 0.375f, s3 = -0.3125f;
  uint32_t estimate_mask = 0xFFFF8000u;  // sign, exponent and 8 leading fraction bits
  float scale_in = 0x1p126f;
  float scale_out = 0x1p63f;
};
constexpr SInvSqrtConstants kSr;

// ---- Low accuracy and enhanced performance ------------------------------------------------
// Lanes outside [0x00800000, 0x7F7FF001] (the largest floats too: they get
// the same value from the group routine).
inline uint32_t group_lanes(F4 x) {
  return lane_mask(as_signed(bits(x) + splat4u(0x7F800000u)) > -16781311);
}

inline F4 invsqrt_ep(F4 x) { return rsqrt_estimate(x); }
inline F4 invsqrt_la(F4 x) {
  const F4 y = rsqrt_estimate(x);
  return (kSr.minus_half * y) * ((x * y) * y - kSr.three);
}

// Four lanes each on its own, with the masks of their negative and zero
// lanes (a -0 is a zero lane).
struct GroupResult {
  F4 r;
  uint32_t negative, zero;
};

// Lanes below zero (-inf included, -0 and NaN not) by their bits, with
// the lanes of x < 0 but without its invalid flag for a quiet NaN: the
// encodings 0x80000001..0xFF800000, less one, are the signed values below
// -0x00800000, and no other encoding is. A negative subnormal is below zero
// here in every mode; the group routine never sees one (its arguments are
// scaled), and the high-accuracy test adds the equality with zero, which
// takes the lanes the mode reads as zero.
inline I4 negative_lanes(F4 x) { return as_signed(bits(x) - 1u) < -0x00800000; }

// Only zeros and subnormals (of either sign) are scaled: a negative normal
// lane would overflow there for nothing, and its result (the estimate's NaN)
// is the same unscaled.
template <bool Newton>
inline GroupResult invsqrt_group(F4 x) {
  const I4 plain = as_signed(bits(x) & splat4u(0x7FFFFFFFu)) > 0x007FFFFF;
  const F4 in = choose(plain, splat4(1.0f), splat4(kSr.scale_in));
  const F4 out = choose(plain, splat4(1.0f), splat4(kSr.scale_out));
  const F4 xs = x * in;
  const I4 zero = xs == 0.0f;
  const I4 infinite = xs == __builtin_inff();
  F4 y;
  if constexpr (Newton) {
    // The step on a zero or +inf (estimate inf or 0) would form 0*inf; those
    // lanes take their results below, and the step runs on 1 there.
    const F4 xn = choose(zero | infinite, splat4(1.0f), xs);
    const F4 e = rsqrt_estimate(xn);
    y = ((kSr.minus_half * e) * ((xn * e) * e - kSr.three)) * out;
  } else {
    y = rsqrt_estimate(xs) * out;
  }
  const F4 infinity = from_bits((bits(x) & splat4u(0x80000000u)) | splat4u(0x7F800000u));
  y = choose(infinite, splat4(0.0f), y);
  GroupResult g;
  g.r = choose(zero, infinity, y);
  g.negative = lane_mask(negative_lanes(xs));
  g.zero = lane_mask(zero);
  return g;
}

// Reports the flagged lanes of a stored group whose first element is i.
void report_group(const GroupResult& g, int32_t i, int32_t count, const float* a, float* r) {
  const uint32_t valid = (1u << count) - 1u;
  qor_vm::for_each_lane((g.negative | g.zero) & valid, [&](int32_t lane) {
    const int32_t status = (g.negative >> lane) & 1u ? ZAM_STATUS_ERRDOM : ZAM_STATUS_SING;
    qor_vm::report_error(status, i + lane, a, a, r, r, qor_vm::names::sInvSqrt);
  });
}

template <bool Newton>
void invsqrt_estimate_kernel(int32_t n, const float* a, float* r) {
  auto formula = [](F4 x) { return Newton ? invsqrt_la(x) : invsqrt_ep(x); };
  // A group of count (1..4) elements: the formula when its lanes allow it,
  // else the group routine, stored and reported.
  auto group = [&](int32_t i, F4 x, int32_t count) {
    const uint32_t valid = (1u << count) - 1u;
    if ((group_lanes(x) & valid) == 0) {
      store_partial(r + i, formula(x), count);
      return;
    }
    const GroupResult g = invsqrt_group<Newton>(x);
    store_partial(r + i, g.r, count);
    report_group(g, i, count, a, r);
  };
  auto block = [&](int32_t i) {
    const F4 x0 = load4(a + i), x1 = load4(a + i + 4);
    if ((group_lanes(x0) | group_lanes(x1)) == 0) {
      const F4 r0 = formula(x0), r1 = formula(x1);
      store4(r + i, r0);
      store4(r + i + 4, r1);
      return;
    }
    const GroupResult g0 = invsqrt_group<Newton>(x0), g1 = invsqrt_group<Newton>(x1);
    store4(r + i, g0.r);
    report_group(g0, i, 4, a, r);
    store4(r + i + 4, g1.r);
    report_group(g1, i + 4, 4, a, r);
  };
  // Steps of eight, then at most one whole group of four, then the rest as
  // one group padded with 3.
  auto rest = [&](int32_t i, int32_t count) {
    if (count == 4) {
      group(i, load4(a + i), 4);
    } else {
      group(i, load_partial(a + i, count, kSr.three), count);
    }
  };
  qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Blocks<4>, qor_vm::loops::Rest<4>>(
      n, by_unit<8>(block, rest));
}

// ---- High accuracy ----------------------------------------------------------------------
// Lanes outside [0x00800000, 0x7E7FFFFF].
inline uint32_t ha_special_lanes(F4 x) {
  return lane_mask(as_signed(bits(x) - splat4u(0x80800000u)) > -33554433);
}
inline bool ha_special(float x) { return static_cast<int32_t>(bits(x) - 0x80800000u) > -33554433; }

template <typename V>
inline V invsqrt_ha(V x) {
  const V y0 = from_bits(bits(rsqrt_estimate(x)) & kSr.estimate_mask);
  const V t = x * (y0 * y0) - 1.0f;
  const V P = ((kSr.s3 * t + kSr.s2) * t + kSr.s1) * t;
  return y0 * P + y0;
}

// sqrt(x)/x in double, narrowed; zeros give the infinity of their sign and
// +inf gives 0.
inline float invsqrt_double(float x) {
  if (x == 0.0f) return from_bits((bits(x) & 0x80000000u) | 0x7F800000u);
  if (bits(x) == 0x7F800000u) return 0.0f;
  const __m128d d = _mm_cvtss_sd(_mm_setzero_pd(), _mm_set_ss(x));
  return static_cast<float>(_mm_cvtsd_f64(_mm_div_sd(_mm_sqrt_sd(d, d), d)));
}

// Units of eight, then single elements: a unit with a lane outside the
// estimate range takes the double formula on every lane, is stored, and
// then reports its zeros, then its negative elements. A single element is
// broadcast over its vector, so that it meets the arithmetic of a whole
// unit.
void invsqrt_ha_kernel(int32_t n, const float* a, float* r) {
  namespace loops = qor_vm::loops;
  const auto test = [](F4 x) { return ha_special_lanes(x); };
  const auto fast = [](F4 x) { return invsqrt_ha(x); };
  const auto by_double = [](F4 x) {
    alignas(16) float v[4];
    store4(v, x);
    for (float& e : v) e = invsqrt_double(e);
    return load4(v);
  };
  const auto zero_or_negative = [](F4 x) { return lane_mask((x == 0.0f) | negative_lanes(x)); };
  const auto status = [](int32_t, float x, float) {
    return x == 0.0f ? ZAM_STATUS_SING : x < 0.0f ? ZAM_STATUS_ERRDOM : 0;
  };
  const auto route = loops::route::formula(
      by_double, zero_or_negative,
      qor_vm::settle::stored_then_reported<qor_vm::settle::ByStatus<ZAM_STATUS_SING, ZAM_STATUS_ERRDOM>>(
          status, a, r, qor_vm::names::sInvSqrt),
      r);
  loops::walk<loops::Blocks<8>, loops::Elements>(n, [&](auto unit) {
    loops::routed<F4>(unit, a, r, test, fast, route, loops::Fill::kBroadcast, 0.0f);
  });
}

}  // namespace

extern "C" void qor_zam_kernel_sInvSqrt_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    invsqrt_estimate_kernel<true>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sInvSqrt_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    invsqrt_ha_kernel(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sInvSqrt_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    invsqrt_estimate_kernel<false>(n, a, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 2.623},
    {acc::kHA, 0.9785},
    {acc::kEP, 2941},
};
constexpr acc::Neighbours kAccuracyNeighbours[] = {
    {acc::kHA, 8, "a step of eight with a special element is computed in double"},
};
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {}}, 0, acc::Sweep::kEveryFloat},
};
// The high-accuracy series: the processor's estimate of 1/sqrt x (relative
// error at most 1.5*2^-12) cut to 8 fraction bits (up to 2^-8 lower), so
// t = x*y0^2 - 1 lies in [((1 - 1.5*2^-12)(1 - 2^-8))^2 - 1, (1 + 1.5*2^-12)^2 - 1].
constexpr acc::Fit kFits[] = {
    {"ha: (1 + t)^(-1/2) on t", {-0x1.175p-7, 0x1.8013p-11}, 1.45e-09, qor_vm::accuracy::Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(s, InvSqrt, kAccuracyBounds, kAccuracyNeighbours, kAccuracySweeps, kFits)
QOR_VM_FAMILY(s, InvSqrt, UNARY, qor_zam_kernel_sInvSqrt_LA, qor_zam_kernel_sInvSqrt_HA,
              qor_zam_kernel_sInvSqrt_EP, 1.85f, 3.4f, 1.15f)
