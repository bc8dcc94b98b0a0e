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
#include "vm/kernels/trig/float_tan.h"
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

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
// The high-accuracy kernel is in stan_ha.cpp.
extern "C" void qor_zam_kernel_sTan_HA(int32_t n, const float* a, float* r);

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
