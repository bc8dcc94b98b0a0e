// Float inverse cube root r[i] = a[i]^(-1/3), odd in its argument.
//
// The cube split of cube_split.h applied to 254 - E, so that
// x^(-1/3) = S*F[r]*m^(-1/3):
//   enhanced performance: a float polynomial of degree 4 in m;
//   low accuracy: the same, then one float Newton step;
//   high accuracy: a double polynomial of degree 8 in m.
// Steps of eight; a step holding a zero, subnormal, infinite or NaN element
// is recomputed per group of four. Enhanced performance and low accuracy
// take the fast formula again on the arguments times 2^126 (times 2^42) for
// subnormal lanes and override zeros, infinities and NaN (which come back
// unchanged); high accuracy takes every lane of the group through a general
// path. The only status is 2, for zeros as the processor compares them (so a
// subnormal that the mode reads as zero is a pole too); zeros are reported
// after their group or step is written.
// Scheduling before register allocation interleaves the independent
// vectors of a block, whose dependency chains are long.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/cube_split.h"

namespace {

using namespace qor_vm::powk;

struct SInvCbrtConstants {
  // m^(-1/3) on [1, 2), relative error below 4.3e-5.
  float ep[5] = {std::bit_cast<float>(0x3FD5F3ABu), std::bit_cast<float>(0xBF969914u),
                 std::bit_cast<float>(0x3F32E120u), std::bit_cast<float>(0xBE63D275u),
                 std::bit_cast<float>(0x3CEB9D35u)};
  float third = std::bit_cast<float>(0x3EAAAAABu);  // the float nearest 1/3
  // m^(-1/3) on [1, 2), relative error below 2.3e-8.
  double ha[9] = {2.051005875359301,    -2.8917314422511442,   4.0462837807548935,
                  -3.933466274430391,   2.6066436989264772,    -1.1590944996155002,
                  0.33144235930349208,  -0.055144903516790862, 0.0040613831440180622};
  float subnormal_in = 0x1p126f;
  float subnormal_out = 0x1p42f;
};
constexpr SInvCbrtConstants kIc;
constexpr PairCoefficients<9> kIcHaPairs = pair_coefficients(kIc.ha);

// ---- Fast formulas ----------------------------------------------------------------------
inline F4 invcbrt_ep(F4 x) {
  const CubeSplit s = cube_split<true>(x);
  const F4 p = horner_from_top(kIc.ep, s.m);
  return p * with_sign_of(factor_float(s.select, kCubeRootFactors) * s.scale, x);
}

inline F4 invcbrt_la(F4 x) {
  const CubeSplit s = cube_split<true>(x);
  const F4 y0 = horner_from_top(kIc.ep, s.m) * (factor_float(s.select, kCubeRootFactors) * s.scale);
  const F4 y1 = y0 - (y0 * kIc.third) * (((y0 * y0) * magnitude_of(x)) * y0 - 1.0f);
  return with_sign_of(y1, x);
}

inline F4 invcbrt_ha(F4 x) {
  const CubeSplit s = cube_split<true>(x);
  return double_polynomial(kIcHaPairs, s, kCubeRootFactors) * with_sign_of(s.scale, x);
}

// Zeros as the processor compares them.
inline I4 zero_lanes(F4 x) { return magnitude_of(x) == 0.0f; }

// ---- Special groups -----------------------------------------------------------------------
// Enhanced performance and low accuracy: subnormal lanes from the scaled
// argument, then zeros, infinities and NaN by their bits.
template <F4 (*Fast)(F4)>
inline F4 invcbrt_rescaled(F4 x) {
  // Zero and subnormal lanes by the magnitude's bits: the lanes of
  // |x| < smallest normal in every mode (a subnormal that the mode reads as
  // zero is below it too), without the invalid flag that comparison raises
  // for a quiet NaN.
  const I4 magnitude = as_signed(bits(x) & 0x7FFFFFFFu);
  // Infinite lanes take the fast formula on 1 (on the infinity itself it
  // would form 0*inf); their result is set below.
  const F4 first = Fast(choose(magnitude == 0x7F800000, splat4(1.0f), x));
  // The scaled copy is used for zero and subnormal lanes only; normal and
  // infinite lanes take it from +0 instead (x*2^126 would overflow for
  // |x| >= 4 and its formula then raise invalid). NaN lanes keep theirs.
  const F4 scaled_part = choose((magnitude < 0x00800000) | (magnitude > 0x7F800000), x, splat4(0.0f));
  const F4 second = Fast(scaled_part * kIc.subnormal_in) * kIc.subnormal_out;
  F4 y = choose(magnitude < 0x00800000, second, first);
  const F4 sign = from_bits(bits(x) & 0x80000000u);
  y = choose(zero_lanes(x), with_sign_of(splat4(__builtin_inff()), x), y);
  y = choose(magnitude == 0x7F800000, sign, y);
  return choose(magnitude > 0x7F800000, x, y);
}

// High accuracy: every lane through v and a multiplier w.
inline F4 invcbrt_general(F4 x) {
  const I4 magnitude = as_signed(bits(x) & 0x7FFFFFFFu);
  const I4 infinite = magnitude == 0x7F800000;
  const I4 nan = magnitude > 0x7F800000;
  const I4 zero = zero_lanes(x);
  const I4 subnormal = (magnitude < 0x00800000) & ~zero;
  const F4 abs_x = magnitude_of(x);
  // Only subnormal and NaN lanes are scaled (the others' products are not
  // used, and a normal one would overflow): the rest multiply +0.
  const F4 scaled_part = choose(subnormal | nan, abs_x, splat4(0.0f));
  F4 v = choose(subnormal, scaled_part * kIc.subnormal_in, abs_x);
  v = choose(zero, splat4(0.0f), v);
  v = choose(infinite | nan, splat4(1.0f), v);
  F4 w = choose(subnormal, with_sign_of(splat4(kIc.subnormal_out), x), with_sign_of(splat4(1.0f), x));
  w = choose(zero, with_sign_of(splat4(__builtin_inff()), x), w);
  w = choose(infinite, from_bits(bits(x) & 0x80000000u), w);
  w = choose(nan, x, w);
  const CubeSplit s = cube_split<true>(v);
  return double_polynomial(kIcHaPairs, s, kCubeRootFactors) * (s.scale * w);
}

void report_zeros(uint32_t zeros, int32_t i, const float* a, float* r) {
  qor_vm::for_each_lane(zeros, [&](int32_t lane) {
    qor_vm::report_error(ZAM_STATUS_SING, i + lane, a, a, r, r, qor_vm::names::sInvCbrt);
  });
}

// Steps of eight; the last n mod 8 elements four lanes at a time with the
// rule of a special group (which gives the fast value to normal lanes).
// While sixteen elements remain, two steps are tested together and, when
// neither holds a special lane, their four vectors are evaluated together so
// that the chains overlap; otherwise each step goes its own way in order.
template <F4 (*Fast)(F4), F4 (*Special)(F4), bool GroupByGroup>
void invcbrt_kernel(int32_t n, const float* a, float* r) {
  auto block = [&](int32_t i) {
    const F4 x0 = load4(a + i), x1 = load4(a + i + 4);
    if (lane_mask(cube_special_of_moved(larger(cube_moved(x0), cube_moved(x1)))) == 0) {
      const F4 r0 = Fast(x0), r1 = Fast(x1);
      store4(r + i, r0);
      store4(r + i + 4, r1);
      return;
    }
    const uint32_t zeros0 = lane_mask(zero_lanes(x0)), zeros1 = lane_mask(zero_lanes(x1));
    const F4 r0 = Special(x0);
    if (GroupByGroup) {
      store4(r + i, r0);
      report_zeros(zeros0, i, a, r);
      store4(r + i + 4, Special(x1));
      report_zeros(zeros1, i + 4, a, r);
    } else {
      const F4 r1 = Special(x1);
      store4(r + i, r0);
      store4(r + i + 4, r1);
      report_zeros(zeros0 | zeros1 << 4, i, a, r);
    }
  };
  auto piece = [&](int32_t i, int32_t count) {
    const F4 x = load_partial(a + i, count, 1.0f);
    const uint32_t zeros = lane_mask(zero_lanes(x)) & ((1u << count) - 1u);
    store_partial(r + i, Special(x), count);
    report_zeros(zeros, i, a, r);
  };
  auto pair = [&](int32_t i) {
    F4 x[4];
    for (int v = 0; v < 4; ++v) x[v] = load4(a + i + 4 * v);
    const I4 moved = larger(larger(cube_moved(x[0]), cube_moved(x[1])), larger(cube_moved(x[2]), cube_moved(x[3])));
    if (__builtin_expect(lane_mask(cube_special_of_moved(moved)) == 0, 1)) {
      F4 out[4];
      for (int v = 0; v < 4; ++v) out[v] = Fast(x[v]);
      for (int v = 0; v < 4; ++v) store4(r + i + 4 * v, out[v]);
      return;
    }
    block(i);
    block(i + 8);
  };
  qor_vm::loops::walk<qor_vm::loops::Blocks<8, 2>, qor_vm::loops::Pieces<4>>(n, [&](auto unit) {
    if constexpr (requires { decltype(unit)::units; }) {
      pair(unit.begin);
    } else if constexpr (decltype(unit)::max == 8) {
      block(unit.begin);
    } else {
      piece(unit.begin, unit.count);
    }
  });
}

}  // namespace

extern "C" void qor_zam_kernel_sInvCbrt_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    invcbrt_kernel<invcbrt_la, invcbrt_rescaled<invcbrt_la>, false>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sInvCbrt_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    invcbrt_kernel<invcbrt_ha, invcbrt_general, true>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sInvCbrt_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    invcbrt_kernel<invcbrt_ep, invcbrt_rescaled<invcbrt_ep>, false>(n, a, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 1.331},
    {acc::kHA, 0.871},
    {acc::kEP, 686.2},
};
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {}}, 0, acc::Sweep::kEveryFloat},
};
// The polynomials, on the significand m in [1, 2) of the cube split (low
// accuracy: enhanced performance's, then a Newton step).
constexpr acc::Fit kFits[] = {
    {"ep, la: m^(-1/3) on m", {1.0, 2.0}, 0x1.6p-15, acc::Fit::kRelative, nullptr},
    {"ha: m^(-1/3) on m", {1.0, 2.0}, 0x1.8p-26, acc::Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(s, InvCbrt, kAccuracyBounds, {}, kAccuracySweeps, kFits)
QOR_VM_FAMILY(s, InvCbrt, UNARY, qor_zam_kernel_sInvCbrt_LA, qor_zam_kernel_sInvCbrt_HA,
              qor_zam_kernel_sInvCbrt_EP, 7.6f, 13.04f, 5.68f)
