// Double sine and cosine together: r1[i] = sin a[i], r2[i] = cos a[i].
//
//   enhanced performance and the fast path of low accuracy: k = rint(|x|/pi),
//     the sine from the remainder |x| - k pi and the cosine from the
//     remainder against (k +- 1/2) pi on the remainder's side, one odd
//     polynomial for both (degree 9, or 15 in low accuracy);
//   low accuracy, blocks of 8 with an element above 2^23: every element
//     reduced by the table reduction modulo 2pi and rebuilt from the 512-row
//     table, the cosine from the row a quarter turn on;
//   high accuracy: j = rint(64|x|/pi), the remainder with pi/64 in three parts
//     and both results rebuilt from the 128-row table with short Taylor
//     polynomials; a block of 4 with an element of 90112 or more goes element
//     by element to the scalar routine, which also reports.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/held_steps.h"
#include "vm/core/loops/walk.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_cores.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/kernels/trig/dtrig_lanes.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/trig_blocks.h"

namespace {

using namespace qor_vm::trig_lanes;
using qor_vm::dtrig::magnitude;
using qor_vm::dtrig::all_ones_exponent;

// ---- Constants ----------------------------------------------------------------------------
// The half-turn reduction and the odd polynomials G(r) = (P(z) z) r + r,
// z = r^2, of enhanced performance and low accuracy are the ones of
// dtrig_constants.h.
constexpr const auto& turn = qor_vm::dtrig::kHalfTurn;
constexpr const auto& ep_sine = qor_vm::dtrig::kEpSine;
constexpr const auto& la_sine = qor_vm::dtrig::kLaSine;
// High accuracy: the reduction by pi/64 of dtrig_constants.h, and the
// Taylor coefficients of sin r - r (degree 7) and cos r - 1 (degree 6), the
// first three of the scalar routines' terms.
constexpr const auto& pi64 = qor_vm::dtrig::kPi64;
constexpr const auto& taylor = qor_vm::trig_cores::kSinCos;

constexpr double kBound23 = 8388608.0;  // 2^23

template <typename V>
inline V flip(V value, UWord<V> sign) {
  return as_value<V>(bits(value) ^ sign);
}

// ---- Half-turn reduction ------------------------------------------------------------------
template <bool LowAccuracy, typename V>
inline V remainder_against(V y, V m) {
  V r = ((y - m * turn.ep_p1) - m * turn.ep_p2);
  if constexpr (LowAccuracy) {
    return ((r - m * turn.la_p3) - m * turn.la_p4);
  } else {
    return r - m * turn.ep_p3;
  }
}

template <bool LowAccuracy, typename V>
inline V odd_polynomial(V r) {
  const V z = r * r;
  V p;
  if constexpr (LowAccuracy) {
    p = ((((((la_sine.c7 * z + la_sine.c6) * z + la_sine.c5) * z + la_sine.c4) * z + la_sine.c3) * z + la_sine.c2) *
             z + la_sine.c1);
  } else {
    p = (((ep_sine.c4 * z + ep_sine.c3) * z + ep_sine.c2) * z + ep_sine.c1);
  }
  return (p * z) * r + r;
}

template <bool LowAccuracy, typename V>
inline void half_turn(V x, V& s, V& c) {
  const V y = magnitude(x);
  const V t = y * turn.inv_pi + turn.shifter;
  const V m = t - turn.shifter;
  const UWord<V> parity = bits(t) << 63;
  const V r = remainder_against<LowAccuracy>(y, m);
  const V d = (y - m * turn.ep_p1) - m * turn.ep_p2;
  const UWord<V> d_sign = bits(d) & kSignBit;
  const V mc = m + as_value<V>(bits(V{} + 0.5) | d_sign);
  const V rc = remainder_against<LowAccuracy>(y, mc);
  s = flip(odd_polynomial<LowAccuracy>(r), parity ^ (bits(x) & kSignBit));
  c = flip(odd_polynomial<LowAccuracy>(rc), (d_sign ^ kSignBit) ^ parity);
}

// ---- Table reconstruction ----------------------------------------------------------------
// sin(A + rh + rl) from the row (ct, cl, sh, sl) of A, with s3 ~ sin rh - rh
// and pc ~ cos rh - 1; the two kernels sum the correction in their own order.
template <bool LowAccuracy, typename V>
inline V rebuild(V ct, V cl, V sh, V sl, V rh, V rl, V s3, V pc) {
  const V cc = cl + ct;
  const V p1 = rh * cl;
  const V p2 = rh * ct;
  const V u = sh + p1;
  const V eu = (sh - u) + p1;
  const V v = u + p2;
  const V ev = (u - v) + p2;
  const V q = (cc - sh * rh) * rl + sl;
  if constexpr (LowAccuracy) {
    return v + ((pc * sh + ((s3 * cc + q) + ev)) + eu);
  } else {
    return v + ((((eu + q) + ev) + s3 * cc) + pc * sh);
  }
}

// High accuracy in two halves: the reduction of |x| (the row in the low
// bits of t, rh and rl), then the polynomials and both reconstructions.
template <typename V>
inline void ha_front(V x, UWord<V>& row, V& rh, V& rl) {
  const V y = magnitude(x);
  const V t = y * pi64.sixty_four_over_pi + turn.shifter;
  const V j = t - turn.shifter;
  row = bits(t) & 127u;
  const V a1 = y - j * pi64.q1;
  rh = a1 - j * pi64.q2;
  rl = ((a1 - rh) - j * pi64.q2) - j * pi64.q3;
}
template <typename V>
inline void ha_back(UWord<V> row, V rh, V rl, V x, V& s, V& c) {
  const V z = rh * rh;
  const V s3 = ((taylor.s1 + z * (taylor.s2 + z * taylor.s3)) * z) * rh;
  const V pc = (taylor.c1 + z * (taylor.c2 + z * taylor.c3)) * z;
  V ct, sh, sl, cl;
  row4(qor_vm::trig_tables::ZamSinCosTable128, row, ct, sh, sl, cl);
  s = flip(rebuild<false>(ct, cl, sh, sl, rh, rl, s3, pc), bits(x) & kSignBit);
  row4(qor_vm::trig_tables::ZamSinCosTable128, (row + 32u) & 127u, ct, sh, sl, cl);
  c = rebuild<false>(ct, cl, sh, sl, rh, rl, s3, pc);
}
template <typename V>
inline void ha_sincos(V x, V& s, V& c) {
  UWord<V> row;
  V rh, rl;
  ha_front(x, row, rh, rl);
  ha_back(row, rh, rl, x, s, c);
}

template <typename V>
inline void table_sincos(V x, V& s, V& c) {
  UWord<V> row;
  V rh, rl;
  table_reduce<true>(magnitude(x), row, rh, rl);
  const V z = rh * rh;
  const V s3 = ((kReconstruct.s1 + z * kReconstruct.s2) * z) * rh;
  const V pc = (-0.5 + z * (kReconstruct.c2 + z * kReconstruct.c3)) * z;
  V ct, cl, sh, sl;
  row4(qor_vm::trig_tables::ZamSinCosTable512, row, ct, cl, sh, sl);
  s = flip(rebuild<true>(ct, cl, sh, sl, rh, rl, s3, pc), bits(x) & kSignBit);
  row4(qor_vm::trig_tables::ZamSinCosTable512, (row + 128u) & 511u, ct, cl, sh, sl);
  c = rebuild<true>(ct, cl, sh, sl, rh, rl, s3, pc);
}

// ---- Tests --------------------------------------------------------------------------------------
template <typename V>
inline auto above_23(V x) {
  return magnitude_above(x, kBound23);
}

inline bool ha_special(double x) {
  return static_cast<uint32_t>((bits(x) & kAbsMask) >> 32) >= pi64.large_high_word;
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dSinCos_EP(int32_t n, const double* a, double* r1, double* r2) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    // Flagged blocks keep their values; the flagged elements go to the scalar
    // routine (their lanes computed on 0 instead, when finite: see
    // finite_flagged_to_zero).
    const auto test = [](auto x) { return above_23(x); };
    const auto compute = [](auto x, auto& s, auto& c) { half_turn<false>(x, s, c); };
    const auto flagged = [&](auto x, auto& s, auto& c) {
      half_turn<false>(qor_vm::dtrig::finite_flagged_to_zero(x, test), s, c);
    };
    qor_vm::trig_blocks::routed_blocks2<D2, 8, 2>(
        n, a, r1, r2, test, compute, flagged,
        [](auto x) { return above_23(x); }, qor_vm::trig_batches::dSinCos_EP,
        qor_vm::names::dSinCos);
  });
}

extern "C" void qor_zam_kernel_dSinCos_LA(int32_t n, const double* a, double* r1, double* r2) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::trig_blocks::routed_blocks2<D2, 8, 2>(
        n, a, r1, r2, [](auto x) { return above_23(x); },
        [](auto x, auto& s, auto& c) { half_turn<true>(x, s, c); },
        [](auto x, auto& s, auto& c) { table_sincos(x, s, c); },
        [](auto x) { return all_ones_exponent(x); },
        qor_vm::trig_blocks::each(qor_zam_kernel_dSinCos_LA_callout), qor_vm::names::dSinCos);
  });
}

namespace {

// High accuracy: blocks of four from the start, then single elements. A
// flagged block takes the following flagged blocks with it, up to 64
// elements, in one call (the routine gives, element by element, what one
// call per block gives).
//
// With Held, the blocks are first taken in steps of two with one step held:
// the reduction of the next step issued beside the polynomials and
// reconstructions of the held one, whose chains are long. A step with a
// flagged block takes its blocks as the walk does, once the held step is
// stored; a step with blocks a batch has taken goes the same way, and those
// blocks are passed over. The blocks and single elements after the steps
// follow as before. A held step is stored after the next step's arguments
// are loaded, vector by vector, the sines before the cosines, as a block
// stores them: r1 or r2 may be a, but may not overlap it at any other offset.
// The held walk is out of line, so that the short calls keep the small frame
// of the plain walk.
template <bool Held>
[[gnu::always_inline]] inline void ha_walk(int32_t n, const double* a, double* r1, double* r2) {
  using namespace qor_vm::loops;
  const auto large = [](D2 x) {
    return as_signed((bits(x) & kAbsMask) >> 32) >= static_cast<int64_t>(pi64.large_high_word);
  };
  auto batches = route::batches<D2, 4, 64>(n, a, large, [&](int32_t begin, int32_t count) {
    qor_vm::trig_batches::dSinCos_HA(begin, count, a, r1, r2);
  });
  const auto out = outputs::arrays(r1, r2);
  const auto body = [&](auto unit) {
    if constexpr (decltype(unit)::max == 4) {
      routed2<D2, Routing::kAnyLane>(
          unit, a, out, large, [](D2 x, D2& s, D2& c) { ha_sincos(x, s, c); }, batches, Fill::kPad, 0.0);
    } else {
      // The cosine is stored before the sine here (the blocks store the
      // sines first), which shows where r1 and r2 are one array.
      const int32_t i = unit.begin;
      const double x = a[i];
      if (__builtin_expect(!ha_special(x), 1)) {
        double s, c;
        ha_sincos(x, s, c);
        r2[i] = c;
        r1[i] = s;
      } else {
        qor_zam_kernel_dSinCos_HA_callout(i, a, r1, r2);
      }
    }
  };
  if constexpr (!Held) {
    walk<Blocks<4>, Elements>(n, body);
  } else {
    struct State {
      D2 x[4], rh[4], rl[4];
      U2 row[4];
    };
    const int32_t done = held_steps_alternating<8, State>(
        n,
        [&](int32_t at, State& st) {
          // Blocks a batch has taken are settled: where r1 or r2 is a, their
          // arguments are gone.
          if (__builtin_expect(at < batches.end, 0)) return false;
          uint32_t flagged = 0;
          for (int32_t v = 0; v < 4; ++v) {
            st.x[v] = Memory<D2>::load(a + at + 2 * v);
            flagged |= lane_mask(large(st.x[v]));
          }
          if (flagged != 0) return false;
          for (int32_t v = 0; v < 4; ++v) ha_front(st.x[v], st.row[v], st.rh[v], st.rl[v]);
          return true;
        },
        [&](const State& st, int32_t at) {
          for (int32_t v = 0; v < 4; ++v) {
            D2 s, c;
            ha_back(st.row[v], st.rh[v], st.rl[v], st.x[v], s, c);
            Memory<D2>::store(r1 + at + 2 * v, s);
            Memory<D2>::store(r2 + at + 2 * v, c);
          }
        },
        [&](int32_t at, const State&) {
          body(Unit<4>{at, 4});
          body(Unit<4>{at + 4, 4});
        });
    walk_from<Blocks<4>, Elements>(n, done, body);
  }
}

[[gnu::noinline]] void ha_held_walk(int32_t n, const double* a, double* r1, double* r2) {
  ha_walk<true>(n, a, r1, r2);
}

}  // namespace

extern "C" void qor_zam_kernel_dSinCos_HA(int32_t n, const double* a, double* r1, double* r2) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    if (n < 8) {
      ha_walk<false>(n, a, r1, r2);
    } else {
      ha_held_walk(n, a, r1, r2);
    }
  });
}

// ---- Accuracy ---------------------------------------------------------------------------------
// Per slot, the error bound in ulps (the maxima measured over the hard cases
// and the accuracy tests' samples; for low accuracy also over 5 x 10^8
// arguments up to the fast path's limit against MPFR, rounded up), and for
// enhanced performance the absolute error its method promises, accepted
// instead; the units whose elements decide a route together; the intervals
// the accuracy tests sweep. High accuracy: 0.553 on the table path at the
// edges of its intervals where the result is near sin(pi/128) (every double
// nearest an odd multiple of pi/128 below 90112 searched), and 0.601 from
// 90112, where the scalar routine reduces x itself below 2^17: at the double
// nearest 58285 pi/2, 0x1.65a1dd290660fp+16, whose cosine is 2.3e-16 (every
// double nearest a multiple of pi/2 below 9.4e6 searched).
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 3.8},
    {acc::kHA, 0.602},
    {.slots = acc::kEP, .ulps = 5.46e+07, .absolute = 6.1e-9},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA, 8, qor_vm::dtrig::kTableRoute},
    {acc::kHA, 4, qor_vm::dtrig::kTableRoute},
};
constexpr acc::Fit kFits[] = {
    qor_vm::dtrig::kEpSineFit,
    qor_vm::dtrig::kLaSineFit,
    qor_vm::dtrig::kHaSineFit,
    qor_vm::dtrig::kHaCosineFit,
};
}  // namespace

QOR_VM_ACCURACY(d, SinCos, kBounds, kNeighbours, qor_vm::dtrig::kSweeps, kFits)

QOR_VM_FAMILY(d, SinCos, TWO_RESULTS, qor_zam_kernel_dSinCos_LA, qor_zam_kernel_dSinCos_HA,
              qor_zam_kernel_dSinCos_EP, 24.62f, 29.67f, 18.66f)
