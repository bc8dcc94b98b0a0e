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
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/float_tan.h"
#include "vm/kernels/trig/stan_fast_blocks.h"
#include "vm/kernels/trig/trig_blocks.h"

namespace {

using namespace qor_vm::float_tan;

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

// The same for four lanes, with the blends reading the parity's sign bits
// directly: blendvps reads only the sign bit of each lane, and written as
// the instruction itself the parity is not first widened to a full mask by
// comparisons.
inline F4 blend_by_sign(U4 m, F4 if_set, F4 if_clear) {
  __asm__("blendvps %%xmm0, %1, %0" : "+x"(if_clear) : "xm"(if_set), "Yz"(m));
  return if_clear;
}
// The constants in every lane, read from this record through an address the
// compiler cannot follow: each becomes the memory operand of its instruction
// or one aligned load. As scalars they were broadcast again at every step (a
// load and a shuffle each) and the copies crowded the registers. The values
// are the scalars' own.
struct STanLaLanes {
  F4 two_over_pi, shifter, p1, p2, p3, p4, t1, d1, d2, one;
};
constexpr STanLaLanes kLaLanes{
    .two_over_pi = every_lane(k.two_over_pi),
    .shifter = every_lane(k.la_shifter),
    .p1 = every_lane(k.la_p1),
    .p2 = every_lane(k.la_p2),
    .p3 = every_lane(k.la_p3),
    .p4 = every_lane(k.la_p4),
    .t1 = every_lane(k.la_t1),
    .d1 = every_lane(k.la_d1),
    .d2 = every_lane(k.la_d2),
    .one = every_lane(1.0f),
};
// In two halves: the reduction (r, the parity of k in each lane's sign bit
// and the sign of x), then the rational function and the signs.
inline void la_front(F4 x, const STanLaLanes& c, F4& r, U4& parity, U4& sign) {
  const F4 ax = magnitude(x);
  const F4 t = ax * c.two_over_pi + c.shifter;
  const F4 kf = t - c.shifter;
  parity = bits(t) << 31;
  r = (((ax - kf * c.p1) - kf * c.p2) - kf * c.p3) - kf * c.p4;
  sign = bits(x) & kSignBitF;
}
inline F4 la_back(F4 r, U4 parity, U4 sign, const STanLaLanes& c) {
  const F4 rp = as_value<F4>(bits(r) ^ parity);
  const F4 q = r * r;
  const F4 N = (c.t1 * q) * rp + rp;
  const F4 Q = (c.d2 * q + c.d1) * q + c.one;
  const F4 den = as_value<F4>(bits(blend_by_sign(parity, N, Q)) ^ sign);
  return blend_by_sign(parity, Q, N) / den;
}
inline F4 la_tan(F4 x) {
  const STanLaLanes& c = *opaque(&kLaLanes);
  F4 r;
  U4 parity, sign;
  la_front(x, c, r, parity, sign);
  return la_back(r, parity, sign, c);
}

// Blocks of 4 from the start, four a step, then single blocks, then single
// elements; a block with an element outside the fast range goes whole to the
// callout, which computes, writes and reports its elements.
template <typename Callout>
[[gnu::always_inline]] inline void la_walk(int32_t n, const float* a, float* r, Callout&& callout) {
  qor_vm::trig_blocks::callout_blocks<F4, 4, false, 4>(
      n, a, r, [](auto x) { return outside(x); }, [](auto x) { return la_tan(x); }, callout);
}

// The same blocks four a step, in held steps (stan_fast_blocks.h): the
// next step's test and reduction issued beside the held step's rational
// functions and divisions. A step with a flagged block, once the held step
// is stored, takes its blocks in order, each flagged one in one call of the
// callout; then the blocks and elements after the steps as la_walk takes
// them. A held step is stored after the next step's arguments are loaded:
// r may be a, but may not overlap it at any other offset. Calls of 32 and
// more take it; the shorter ones keep la_walk.
template <typename Callout>
[[gnu::noinline]] void la_long_walk(int32_t n, const float* a, float* r, Callout callout) {
  using M = Memory<F4>;
  const auto flagged_step = [&](int32_t at) {
    for (int32_t v = 0; v < 4; ++v) {
      const F4 x = M::load(a + at + 4 * v);
      if (lane_mask(outside(x)) == 0) {
        M::store(r + at + 4 * v, la_tan(x));
      } else {
        callout(at + 4 * v, 4);
      }
    }
  };
  alignas(16) float records[2][32];
  int32_t done = 0;
  while (n - done >= 16) {
    int32_t held = done;
    done += 16;
    if (!__builtin_expect(qor_vm::stan_fast::la_front_step(a + held, records[0]) == 0, 1)) {
      flagged_step(held);
      continue;
    }
    int32_t slot = 0;
    for (;;) {
      if (n - done < 16) {
        qor_vm::stan_fast::la_back_step(a + held, r + held, records[slot]);
        break;
      }
      if (!__builtin_expect(qor_vm::stan_fast::la_front_back_step(a + done, records[slot ^ 1], a + held,
                                                                  r + held, records[slot]) == 0,
                            1)) {
        qor_vm::stan_fast::la_back_step(a + held, r + held, records[slot]);
        flagged_step(done);
        done += 16;
        break;
      }
      held = done;
      done += 16;
      slot ^= 1;
    }
  }
  const auto whole = qor_vm::loops::route::indexed([&](int32_t i, int32_t count) { callout(i, count); });
  qor_vm::loops::walk_from<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, done, [&](auto unit) {
    if constexpr (decltype(unit)::max == 1) {
      const float x = a[unit.begin];
      if (__builtin_expect(!outside(x), 1)) {
        r[unit.begin] = la_tan(x);
      } else {
        callout(unit.begin, 1);
      }
    } else {
      qor_vm::loops::routed<F4>(unit, a, r, [](auto y) { return outside(y); }, [](auto y) { return la_tan(y); },
                                whole, qor_vm::loops::Fill::kPad, 0.0f);
    }
  });
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
// The high-accuracy kernel is in stan_ha.cpp.
extern "C" void qor_zam_kernel_sTan_HA(int32_t n, const float* a, float* r);

extern "C" void qor_zam_kernel_sTan_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    const auto callout = [a, r](int32_t i, int32_t count) { qor_vm::trig_batches::sTan(i, count, a, r, "sTan_LA"); };
    if (n < 32) {
      la_walk(n, a, r, callout);
    } else {
      la_long_walk(n, a, r, callout);
    }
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
// The rational functions of the float tangent's record: r = |x| - k pi/2
// with k the nearest integer to |x| 2/pi, so |r| <= pi/4 (the cotangent Q/N
// for odd k has the same relative error); high accuracy with the double
// coefficients, low accuracy with them rounded to float.
constexpr acc::Fit kFits[] = {
    {"ha: tan r on r", {-0x1.921fb54442d18p-1, 0x1.921fb54442d18p-1}, 0x1.fp-26, acc::Fit::kRelative, nullptr},
    {"la: tan r on r", {-0x1.921fb54442d18p-1, 0x1.921fb54442d18p-1}, 0x1.dfp-26, acc::Fit::kRelative, nullptr},
};
}  // namespace

QOR_VM_ACCURACY(s, Tan, kBounds, kNeighbours, kSweeps, kFits)

QOR_VM_FAMILY(s, Tan, UNARY, qor_zam_kernel_sTan_LA, qor_zam_kernel_sTan_HA, qor_zam_kernel_sTan_LA,
              7.48f, 15.36f, 7.48f)
