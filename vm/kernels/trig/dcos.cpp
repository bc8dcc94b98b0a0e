// Double cosine r[i] = cos a[i].
//
//   enhanced performance: cos x = (-1)^n sin(x - (n - 1/2) pi) with
//     n = rint((x + pi/2)/pi), pi in three parts and an odd polynomial of
//     degree 9; elements with |x + pi/2| above 2^23 go singly to the scalar
//     routine (so the test is not symmetric in x);
//   low accuracy: the same with pi in four parts and degree 15; a block of 16
//     that holds a flagged element is computed whole by the table method;
//   high accuracy: N = rint(256 x/pi), the remainder with pi/256 in three
//     parts, and cos(N pi/256 + b + l) rebuilt from row N + 128 of the
//     512-row table (a quarter turn on); a block of 4 that holds an element
//     above 65536 is reduced whole by the table reduction modulo 2pi.
// The table method reduces x itself (with its sign). Infinities and NaNs of
// a block on the table method take the special-value routine, and
// infinities are reported.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/kernels/trig/dtrig_constants.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/trig_blocks.h"

namespace {

using namespace qor_vm::trig_lanes;

// ---- Constants ----------------------------------------------------------------------------
struct DCosConstants {
  double shifter;  // 1.5 2^52
  double inv_pi;
  double half_pi;
  double bound23;  // 2^23: |x + pi/2| above it leaves the fast paths of LA and EP
  // Enhanced performance: pi in three parts (23, 21 bits, rest); sin p on
  // [-pi/2, pi/2] = ((((c4 q + c3) q + c2) q + c1) q) p + p, q = p^2.
  double ep_p1, ep_p2, ep_p3;
  double ep_c1, ep_c2, ep_c3, ep_c4;
  // Low accuracy: pi in four parts (23, 21, 22 bits, rest); degree 15.
  double la_p1, la_p2, la_p3, la_p4;
  double la_d1, la_d2, la_d3, la_d4, la_d5, la_d6, la_d7;
  // High accuracy: 256/pi, pi/256 in three parts (31, 32 bits, rest).
  double ha_bound;
  double ha_256_over_pi;
  double ha_p1, ha_p2, ha_p3;
};

constexpr DCosConstants k{
    .shifter = qor_vm::dtrig::kHalfTurn.shifter,
    .inv_pi = qor_vm::dtrig::kHalfTurn.inv_pi,
    .half_pi = 1.5707963267948966,
    .bound23 = 8388608.0,
    .ep_p1 = qor_vm::dtrig::kHalfTurn.ep_p1,
    .ep_p2 = qor_vm::dtrig::kHalfTurn.ep_p2,
    .ep_p3 = qor_vm::dtrig::kHalfTurn.ep_p3,
    .ep_c1 = qor_vm::dtrig::kEpSine.c1,
    .ep_c2 = qor_vm::dtrig::kEpSine.c2,
    .ep_c3 = qor_vm::dtrig::kEpSine.c3,
    .ep_c4 = qor_vm::dtrig::kEpSine.c4,
    .la_p1 = qor_vm::dtrig::kHalfTurn.la_p1,
    .la_p2 = qor_vm::dtrig::kHalfTurn.la_p2,
    .la_p3 = qor_vm::dtrig::kHalfTurn.la_p3,
    .la_p4 = qor_vm::dtrig::kHalfTurn.la_p4,
    .la_d1 = qor_vm::dtrig::kLaSine.c1,
    .la_d2 = qor_vm::dtrig::kLaSine.c2,
    .la_d3 = qor_vm::dtrig::kLaSine.c3,
    .la_d4 = qor_vm::dtrig::kLaSine.c4,
    .la_d5 = qor_vm::dtrig::kLaSine.c5,
    .la_d6 = qor_vm::dtrig::kLaSine.c6,
    .la_d7 = qor_vm::dtrig::kLaSine.c7,
    .ha_bound = qor_vm::dtrig::kPi256.bound,
    .ha_256_over_pi = qor_vm::dtrig::kPi256.n256_over_pi,
    .ha_p1 = qor_vm::dtrig::kPi256.p1,
    .ha_p2 = qor_vm::dtrig::kPi256.p2,
    .ha_p3 = qor_vm::dtrig::kPi256.p3,
};

template <typename V>
inline V magnitude(V x) {
  return as_value<V>(bits(x) & kAbsMask);
}

// ---- Fast paths ------------------------------------------------------------------------------
// (n - 1/2) and the parity of n = rint((x + pi/2)/pi) in the low bit of t.
template <typename V>
inline V half_turns(V x, UWord<V>& parity) {
  const V t = (x + k.half_pi) * k.inv_pi + k.shifter;
  parity = bits(t) << 63;
  return (t - k.shifter) - 0.5;
}

template <typename V>
inline V ep_cos(V x) {
  UWord<V> parity;
  const V m = half_turns(x, parity);
  const V rho = ((x - m * k.ep_p1) - m * k.ep_p2) - m * k.ep_p3;
  const V q = rho * rho;
  const V p = ((((k.ep_c4 * q + k.ep_c3) * q + k.ep_c2) * q + k.ep_c1) * q) * rho + rho;
  return as_value<V>(bits(p) ^ parity);
}

template <typename V>
inline V la_cos(V x) {
  UWord<V> parity;
  const V m = half_turns(x, parity);
  const V rho = (((x - m * k.la_p1) - m * k.la_p2) - m * k.la_p3) - m * k.la_p4;
  const V q = rho * rho;
  const V p = (((((((k.la_d7 * q + k.la_d6) * q + k.la_d5) * q + k.la_d4) * q + k.la_d3) * q +
                 k.la_d2) * q + k.la_d1) * q) * rho + rho;
  return as_value<V>(bits(p) ^ parity);
}

template <typename V>
inline V ha_cos(V x) {
  const V t = x * k.ha_256_over_pi + k.shifter;
  const V N = t - k.shifter;
  const V u = x - N * k.ha_p1;
  const V b = u - N * k.ha_p2;
  const V l = ((u - b) - N * k.ha_p2) - N * k.ha_p3;
  return reconstruct512_at<V>(bits(t) + 128u, b, l);
}

// The table method: x reduced modulo 2pi, the row a quarter turn on.
template <typename V>
inline V table_cos(V x) {
  UWord<V> row;
  V b, l;
  table_reduce(x, row, b, l);
  return reconstruct512_at<V>(row + 128u, b, l);
}

// ---- Tests --------------------------------------------------------------------------------------
template <typename V>
inline auto outside_23(V x) {
  return magnitude(x + k.half_pi) > k.bound23;
}
template <typename V>
inline auto above_ha_bound(V x) {
  return magnitude(x) > k.ha_bound;
}
template <typename V>
inline auto all_ones_exponent(V x) {
  return as_signed(bits(x) & kAbsMask) >= as_signed(uint64_t{0x7FF0000000000000ull});
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dCos_EP(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    // Flagged blocks keep their fast-path values; the flagged elements go to
    // the scalar routine.
    qor_vm::trig_blocks::routed_blocks<D2, 16>(
        n, a, r, [](auto x) { return outside_23(x); }, [](auto x) { return ep_cos(x); },
        [](auto x) { return ep_cos(x); }, [](auto x) { return outside_23(x); },
        qor_vm::trig_batches::dCos_EP, qor_vm::names::dCos);
  });
}

extern "C" void qor_zam_kernel_dCos_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::trig_blocks::routed_blocks<D2, 16>(
        n, a, r, [](auto x) { return outside_23(x); }, [](auto x) { return la_cos(x); },
        [](auto x) { return table_cos(x); }, [](auto x) { return all_ones_exponent(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_dCos_LA_callout), qor_vm::names::dCos);
  });
}

// Infinities and NaNs of a flagged block get what the low-accuracy kernel's
// special-value routine gives them.
extern "C" void qor_zam_kernel_dCos_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::trig_blocks::routed_blocks<D2, 4, 4>(
        n, a, r, [](auto x) { return above_ha_bound(x); }, [](auto x) { return ha_cos(x); },
        [](auto x) { return table_cos(x); }, [](auto x) { return all_ones_exponent(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_dCos_LA_callout), qor_vm::names::dCos);
  });
}

// ---- Accuracy ---------------------------------------------------------------------------------
// Per slot, the error bound in ulps (the maxima measured over the hard cases,
// rounded up a little); the units whose elements decide a route together;
// the intervals the accuracy tests sweep.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 2.20},
    {acc::kHA, 0.51},
    {acc::kEP, 5.46e+07},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA, 16,
     "a block with a large argument takes the table method as a whole"},
    {acc::kHA, 4,
     "a block with a large argument takes the table method as a whole"},
};
constexpr acc::Fit kFits[] = {qor_vm::dtrig::kEpSineFit, qor_vm::dtrig::kLaSineFit};
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-10.0, 10.0}, {}}, 6000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{-1048576.0, 1048576.0}, {}}, 6000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{-DBL_MAX, DBL_MAX}, {}}, 3000, acc::Sweep::kLogarithmic},
};
}  // namespace

QOR_VM_ACCURACY(d, Cos, kBounds, kNeighbours, kSweeps, kFits)

QOR_VM_FAMILY(d, Cos, UNARY, qor_zam_kernel_dCos_LA, qor_zam_kernel_dCos_HA, qor_zam_kernel_dCos_EP,
              11.27f, 19.38f, 9.26f)
