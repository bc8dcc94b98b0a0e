// Float complementary error function r[i] = erfc(a[i]).
//
// erfc(x) = e^(-x^2) R(|x|) for x >= 0 and 2 - e^(-x^2) R(|x|) for x < 0,
// with R(a) = e^(a^2) erfc(a) smooth and slowly falling:
//   enhanced performance: float arithmetic, R one degree-13 polynomial in
//     a - 5 (odd and even chains), e^(-x^2) by a float reduction;
//   high accuracy: double arithmetic, R on 23 quarter-octave intervals,
//     degree 6 in a - z, e^(-x^2) from 2^(j/128);
//   low accuracy: double, R as cubics in a on 150 sixteenth-octave intervals.
// Blocks of 8 (4) elements from the start; a block holding an argument
// beyond the gate (|x| past about 10.0542, infinities, NaN), and each of the
// last n mod 8 (4) elements, take the careful path: the formula, then the
// fix-ups of the tails, then the store, then a report of status 4 for every
// finite argument above 10.054195404052734 (whose result is +0). Subnormal
// results between 9.194549560546875 and that bound are not reported, on
// either path, so reports depend on the argument alone.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them. The formulas and
// the careful path are in serfc_formulas.h. Calls of 40 and more elements
// (high accuracy) and of 32 and more (low accuracy) are taken by
// serfc_ha_long.cpp and serfc_la_long.cpp (the same walk, with the steps
// inside the gate in one asm loop): the same results, flags and reports.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/serfc_formulas.h"

namespace qor_vm::serfc_ha_long {
// High accuracy's calls of kHighLongCall and more elements.
void high(int32_t n, const float *a, float *r);
}  // namespace qor_vm::serfc_ha_long
namespace qor_vm::serfc_la_long {
// Low accuracy's calls of kLongCall and more elements.
void low(int32_t n, const float *a, float *r);
}  // namespace qor_vm::serfc_la_long

namespace {

using namespace qor_vm::serfc;
using qor_vm::loops::Blocks;
using qor_vm::loops::Elements;
using qor_vm::loops::Fill;

// Low accuracy's calls from this length on go to serfc_la_long.cpp.
constexpr int32_t kLongCall = 32;
// High accuracy's calls from this length on go to serfc_ha_long.cpp.
constexpr int32_t kHighLongCall = 40;

// The walk of a call over blocks of Block elements, Unroll blocks a step.
template <Accuracy A, int32_t Block, int32_t Unroll>
[[gnu::always_inline]] inline void blocks(int32_t n, const float *a, float *r) {
  // A block with a lane beyond the gate goes whole through the careful
  // path, is stored, and then its underflows are reported; the elements
  // after the blocks go one at a time (broadcast) through the careful path.
  const auto gated = [](F4 x) { return beyond_gate<A>(x); };
  const auto fast = [](F4 x) {
    const F4 in[1] = {x};
    F4 out[1];
    fast_vectors<A, 1>(in, out);
    return out[0];
  };
  const auto every_lane = [](F4) { return 15u; };
  const auto underflow = [](int32_t, float, float) { return ZAM_STATUS_UNDERFLOW; };
  const auto careful_path = qor_vm::loops::route::formula(
      [](F4 x) { return careful<A>(x); }, reported_lanes,
      qor_vm::settle::stored_then_reported(underflow, a, r, qor_vm::names::sErfc), r);
  // Two blocks per step (the template also takes three, then single
  // blocks, the walk's stage of two getting no elements there):
  // their chains are long and independent, so the other blocks'
  // arithmetic fills the latency of the first. All are tested first; when
  // none is gated they go through the fast formula together, otherwise
  // each block is routed, computed and stored on its own, in order, as a
  // single block is. The blocks, and so every result, are the same in
  // either walk.
  const auto body = [&](auto unit) __attribute__((always_inline)) {
    using U = decltype(unit);
    if constexpr (requires { U::units; }) {
      constexpr int32_t kVectors = U::count / 4;
      F4 x[kVectors], y[kVectors];
      bool clean;
      if constexpr (A == Accuracy::Enhanced) {
        // Enhanced performance: the step's magnitude bits tested once on
        // their largest (a signed maximum, all being non-negative), and
        // used again by the formula as |x|.
        U4 m[kVectors];
#pragma GCC unroll 8
        for (int32_t i = 0; i < kVectors; ++i) {
          x[i] = _mm_loadu_ps(a + unit.begin + 4 * i);
          m[i] = bits(x[i]) & kAbs;
        }
        __m128i largest = __m128i(m[0]);
#pragma GCC unroll 8
        for (int32_t i = 1; i < kVectors; ++i) largest = _mm_max_epi32(largest, __m128i(m[i]));
        clean = lane_mask(as_signed(U4(largest)) > gate_bits<A>) == 0;
        if (__builtin_expect(clean, 1)) enhanced_fast_of<kVectors>(x, m, y);
      } else {
        uint32_t flagged = 0;
#pragma GCC unroll 8
        for (int32_t i = 0; i < kVectors; ++i) {
          x[i] = _mm_loadu_ps(a + unit.begin + 4 * i);
          flagged |= lane_mask(gated(x[i]));
        }
        clean = flagged == 0;
        if (__builtin_expect(clean, 1)) fast_vectors<A, kVectors>(x, y);
      }
      if (__builtin_expect(clean, 1)) {
#pragma GCC unroll 8
        for (int32_t i = 0; i < kVectors; ++i) _mm_storeu_ps(r + unit.begin + 4 * i, y[i]);
        return;
      }
      for (int32_t u = 0; u < U::units; ++u) {
        qor_vm::loops::routed<F4>(unit.unit(u), a, r, gated, fast, careful_path, Fill::kPad,
                                  0.0f);
      }
    } else if constexpr (U::max == Block) {
      qor_vm::loops::routed<F4>(unit, a, r, gated, fast, careful_path, Fill::kPad, 0.0f);
    } else {
      qor_vm::loops::routed<F4>(unit, a, r, every_lane, fast, careful_path, Fill::kBroadcast,
                                0.0f);
    }
  };
  if constexpr (Unroll > 2) {
    qor_vm::loops::walk<Blocks<Block, Unroll>, Blocks<Block, 2>, Elements>(n, body);
  } else {
    qor_vm::loops::walk<Blocks<Block, Unroll>, Elements>(n, body);
  }
}

template <Accuracy A, int32_t Block>
void kernel(int32_t n, const float *a, float *r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    if constexpr (A == Accuracy::Low) {
      if (n >= kLongCall) {
        qor_vm::serfc_la_long::low(n, a, r);
        return;
      }
    }
    if constexpr (A == Accuracy::High) {
      if (n >= kHighLongCall) {
        qor_vm::serfc_ha_long::high(n, a, r);
        return;
      }
    }
    blocks<A, Block, 2>(n, a, r);
  });
}

}  // namespace

extern "C" void qor_zam_kernel_sErfc_LA(int32_t n, const float *a, float *r) {
  kernel<Accuracy::Low, 4>(n, a, r);
}
extern "C" void qor_zam_kernel_sErfc_HA(int32_t n, const float *a, float *r) {
  kernel<Accuracy::High, 4>(n, a, r);
}
extern "C" void qor_zam_kernel_sErfc_EP(int32_t n, const float *a, float *r) {
  kernel<Accuracy::Enhanced, 8>(n, a, r);
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result (the maxima over every float
// and the hard cases), the relative error enhanced performance promises
// for results in the normal range, accepted instead, and the intervals the
// accuracy harness sweeps.
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {
    {accuracy::kLA, 2.086}, {accuracy::kHA, 0.5464}, {.slots = accuracy::kEP, .ulps = 3470, .relative = 2.672e-4}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-INFINITY, INFINITY}}, 0, accuracy::Sweep::kEveryFloat},
    {accuracy::kAllSlots, {{-4.0, 10.0}}, 400, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1p0}}, 200, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p0, -0x1p-149}}, 200, accuracy::Sweep::kLogarithmic}};

// High and low accuracy: at -3.8325066566467285 the careful path gives 2
// exactly and an ordinary block the formula's float below 2, so there the
// result depends on the block's other elements.
constexpr accuracy::Neighbours kNeighbours[] = {
    {accuracy::kLA | accuracy::kHA, 4, "the careful path gives 2 at the two limit",
     [](const uint64_t* words) { return words[0] == 0xC07547CAu; }},
};

}  // namespace

QOR_VM_ACCURACY(s, Erfc, kBounds, kNeighbours, kSweeps, qor_vm::special_tables::serfc_fits)

QOR_VM_FAMILY(s, Erfc, UNARY, qor_zam_kernel_sErfc_LA, qor_zam_kernel_sErfc_HA,
              qor_zam_kernel_sErfc_EP, 20.36f, 25.0f, 10.21f)
