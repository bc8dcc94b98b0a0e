// Float arc tangent r[i] = arctan(a[i]), in float arithmetic.
//
// Every kernel computes on y = |x| and ORs the sign of x back in; groups of
// eight (two vectors), then single elements.
//   high accuracy: four intervals around 0, 0.53125, 1 and infinity, the
//     reduced argument by one division, arctan of the reference point as a
//     short head and a low part, five coefficients;
//   low accuracy: v = -1/y from the reciprocal estimate and one Newton step
//     from y = 1 on (arctan y = pi/2 + arctan(v)), nine terms; an infinity
//     would meet 0 * infinity in the refinement, so a group holding one and
//     the last n mod 8 elements go through the one-element routine;
//   enhanced performance: the unrefined estimate, five terms (the estimate
//     of 1/infinity is 0, so infinities need nothing).
// In calls of 32 elements and more the high- and low-accuracy kernels take
// steps of sixteen with one step held: a step's front half (the division, or
// the refined reciprocal and the powers of v^2) is issued beside the back
// half (the polynomial and the reconstruction) of the step before. The
// low-accuracy steps cover the groups of eight the common walk would take,
// and a step with a group for the one-element routine goes group by group as
// there. Every element gets the operations it gets in the common walk.
// Under flush-to-zero the enhanced-performance kernel takes the normal |x|
// below 2^-100 as their results (its product would fall below the normal
// range just above 2^-126). Nothing is reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/held_steps.h"
#include "vm/core/loops/walk.h"
#include "vm/core/lanes/encodings.h"

namespace {

using namespace qor_vm::lanes;

// ---- Constants ----------------------------------------------------------------------

struct HighAccuracy {
  uint32_t bound1, bound2, bound3;  // encodings of 0.4375, 0.72 and 2.29
  float c_k1, c_k2;                 // reference points 0.53125 and 1
  float hi1, hi2, hi3;              // arctan of the points, short heads
  float lo1, lo2, lo3;
  // arctan(r) = r + r Q(r^2), Q = c1 z + ... + c5 z^5, on the reduced
  // interval: |r| up to 0.4375 (r = y below the first bound), |r| below 0.44
  // in the other intervals.
  float c1, c2, c3, c4, c5;
};

// Low accuracy, on v in [-1, 1]: arctan(v)/v = 1 + a1 v^2 + ... + a8 v^16.
struct LowAccuracy {
  float a1, a2, a3, a4, a5, a6, a7, a8;
};

// Enhanced performance, on v in [-1, 1]: arctan(v)/v = e0 + e1 v^2 + ... + e4 v^8.
struct EnhancedPerformance {
  float e0, e1, e2, e3, e4;
};

// All of them in one record.
struct Constants {
  float half_pi;
  HighAccuracy ha;
  LowAccuracy la;
  EnhancedPerformance ep;
};
constexpr Constants k{
    .half_pi = 1.5707963705062866f,
    .ha =
        {
            .bound1 = 0x3EE00000,
            .bound2 = 0x3F3851EC,
            .bound3 = 0x40128F5C,
            .c_k1 = 0.53125f,
            .c_k2 = 1.0f,
            .hi1 = 0.484375f,
            .hi2 = 0.75f,
            .hi3 = 1.5625f,
            .lo1 = 0.003958951216191053f,
            .lo2 = 0.03539816290140152f,
            .lo3 = 0.008296326734125614f,
            .c1 = -0.3333330452442169f,
            .c2 = 0.1999773383140564f,
            .c3 = -0.14229515194892883f,
            .c4 = 0.10490341484546661f,
            .c5 = -0.05817991867661476f,
        },
    .la =
        {
            .a1 = -0.3333307206630707f,
            .a2 = 0.1999261975288391f,
            .a3 = -0.14203643798828125f,
            .a4 = 0.10640934109687805f,
            .a5 = -0.07504294812679291f,
            .a6 = 0.04269152134656906f,
            .a7 = -0.016068629920482635f,
            .a8 = 0.002849889686331153f,
        },
    .ep =
        {
            .e0 = 0.9999678134918213f,
            .e1 = -0.33161136507987976f,
            .e2 = 0.18468023836612701f,
            .e3 = -0.09093204140663147f,
            .e4 = 0.023298658430576324f,
        },
};

// ---- High accuracy ---------------------------------------------------------------------------
// The interval's values are read from byte tables of the four intervals
// laid out byte-major (byte j of interval k's float at position 4 j + k), by
// one byte shuffle each: the index of byte j is 4 j plus the number of
// bounds the lane's encoding exceeds, formed bytewise from the comparisons
// (each -1 or 0 in every byte of its lane; they nest, k3 implies k2 implies
// k1).
struct RowBytes {
  alignas(16) uint8_t at[16];
};
constexpr RowBytes byte_major(float r0, float r1, float r2, float r3) {
  const float rows[4] = {r0, r1, r2, r3};
  RowBytes t{};
  for (int32_t r = 0; r < 4; ++r) {
    const uint32_t w = std::bit_cast<uint32_t>(rows[r]);
    for (int32_t j = 0; j < 4; ++j) t.at[4 * j + r] = static_cast<uint8_t>(w >> (8 * j));
  }
  return t;
}
// The reference point as the formula uses it (the last interval's 1 gives
// the numerator 0 - 1 and the denominator 1 y + 0), and hi and lo.
struct IntervalTables {
  RowBytes c, hi, lo;
};
alignas(16) constexpr IntervalTables kIntervals{byte_major(0.0f, k.ha.c_k1, k.ha.c_k2, 1.0f),
                                                byte_major(0.0f, k.ha.hi1, k.ha.hi2, k.ha.hi3),
                                                byte_major(0.0f, k.ha.lo1, k.ha.lo2, k.ha.lo3)};
QOR_ALWAYS_INLINE F4 interval_lookup(const RowBytes& table, __m128i index) {
  return _mm_castsi128_ps(_mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(table.at)), index));
}

// The front half: the interval's values and the reduced argument, up to
// the division; the back half: the polynomial and the reconstruction, with
// the sign of x. ha_back(x, ha_front(x)) is the formula of every unit.
struct HaFront {
  F4 r, hi, lo;
};
QOR_ALWAYS_INLINE HaFront ha_front(F4 x) {
  const F4 y = magnitude(x);
  const I4 w = as_signed(bits(y));
  const I4 k3 = w > static_cast<int32_t>(k.ha.bound3);
  const I4 k2 = w > static_cast<int32_t>(k.ha.bound2);
  const I4 k1 = w > static_cast<int32_t>(k.ha.bound1);
  const __m128i m1 = reinterpret_cast<__m128i>(k1), m2 = reinterpret_cast<__m128i>(k2);
  const __m128i m3 = reinterpret_cast<__m128i>(k3);
  const __m128i index = _mm_sub_epi8(
      _mm_sub_epi8(_mm_setr_epi8(0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12), _mm_add_epi8(m1, m2)), m3);
  const F4 c = interval_lookup(kIntervals.c, index);
  const F4 hi = interval_lookup(kIntervals.hi, index);
  const F4 lo = interval_lookup(kIntervals.lo, index);
  // Above the last bound the mask clears y from the numerator and the 1
  // from the denominator: -1 over y.
  const F4 keep_y = _mm_andnot_ps(reinterpret_cast<F4>(k3), y);
  const F4 one = _mm_andnot_ps(reinterpret_cast<F4>(k3), broadcast(1.0f));
  return {(keep_y - c) / (c * y + one), hi, lo};
}

QOR_ALWAYS_INLINE F4 ha_back(F4 x, const HaFront& f) {
  const F4 r = f.r;
  const F4 z = r * r;
  const F4 q = ((((k.ha.c5 * z + k.ha.c4) * z + k.ha.c3) * z + k.ha.c2) * z + k.ha.c1) * z;
  return or_sign((((q * r) + f.lo) + r) + f.hi, sign_of(x));
}

QOR_ALWAYS_INLINE F4 ha_formula(F4 x) { return ha_back(x, ha_front(x)); }

// ---- Low accuracy and enhanced performance -----------------------------------------------------
// The low-accuracy constants broadcast once, read as memory operands where
// they are used (no broadcasts in the loop, no copies on the stack).
struct LowAccuracyVectors {
  Splat<float> a1, a2, a3, a4, a5, a6, a7, a8, one, two, half_pi;
};
alignas(16) constexpr LowAccuracyVectors kLaVectors{splat(k.la.a1), splat(k.la.a2), splat(k.la.a3), splat(k.la.a4),
                                                    splat(k.la.a5), splat(k.la.a6), splat(k.la.a7), splat(k.la.a8),
                                                    splat(1.0f),    splat(2.0f),    splat(k.half_pi)};

// The front half: v (y, or -1/y from 1 on), the angle h added to the
// polynomial's product and the powers v^2, v^4 the polynomial runs on; the
// back half: the polynomial and the reconstruction, with the sign of x.
// la_back(x, la_front(x)) is the formula of every unit.
struct LaFront {
  F4 v, h, z, w;
};
QOR_ALWAYS_INLINE LaFront la_front(F4 x) {
  const LowAccuracyVectors* c = opaque(&kLaVectors);
  const F4 y = magnitude(x);
  const F4 g = reciprocal_estimate(y);
  const F4 q = (g * y - operand(c->two)) * g;
  // From 1 to inf (NaNs take the direct path).
  const I4 large = qor_vm::lanes::ordered_at_most(operand(c->one), y);
  const F4 v = pick(large, q, y);
  const F4 z = v * v;
  return {v, pick(large, operand(c->half_pi), broadcast(0.0f)), z, z * z};
}

QOR_ALWAYS_INLINE F4 la_back(F4 x, const LaFront& f) {
  const LowAccuracyVectors* c = opaque(&kLaVectors);
  const F4 v = f.v;
  const F4 z = f.z;
  const F4 w = f.w;
  const F4 p = ((((operand(c->a8) * w + operand(c->a6)) * w + operand(c->a4)) * w + operand(c->a2)) * w +
                operand(c->one)) +
               (((operand(c->a7) * w + operand(c->a5)) * w + operand(c->a3)) * w + operand(c->a1)) * z;
  return or_sign(p * v + f.h, sign_of(x));
}

// The formula of the short calls' units and of the one-element routine: the
// operations of la_back(x, la_front(x)), written as one formula.
QOR_ALWAYS_INLINE F4 la_formula(F4 x) {
  const LowAccuracyVectors* c = opaque(&kLaVectors);
  const F4 y = magnitude(x);
  const F4 g = reciprocal_estimate(y);
  const F4 q = (g * y - operand(c->two)) * g;
  // From 1 to inf (NaNs take the direct path).
  const I4 large = qor_vm::lanes::ordered_at_most(operand(c->one), y);
  const F4 v = pick(large, q, y);
  const F4 h = pick(large, operand(c->half_pi), broadcast(0.0f));
  const F4 z = v * v;
  const F4 w = z * z;
  const F4 p = ((((operand(c->a8) * w + operand(c->a6)) * w + operand(c->a4)) * w + operand(c->a2)) * w +
                operand(c->one)) +
               (((operand(c->a7) * w + operand(c->a5)) * w + operand(c->a3)) * w + operand(c->a1)) * z;
  return or_sign(p * v + h, sign_of(x));
}

QOR_ALWAYS_INLINE F4 ep_formula(F4 x) {
  const F4 y = magnitude(x);
  const I4 large = qor_vm::lanes::ordered_at_most(broadcast(1.0f), y);
  const F4 v = pick(large, -reciprocal_estimate(y), y);
  const F4 h = pick(large, broadcast(k.half_pi), broadcast(0.0f));
  const F4 z = v * v;
  const F4 w = z * z;
  const F4 p = ((k.ep.e4 * w + k.ep.e2) * w + k.ep.e0) + (k.ep.e3 * w + k.ep.e1) * z;
  return or_sign(p * v + h, sign_of(x));
}

// Under flush-to-zero the product p v of a normal y just above 2^-126 falls
// below the normal range (p's constant term is a little under 1) and would
// be flushed; arctan(x) rounds to x there.
QOR_ALWAYS_INLINE F4 ep_formula_flush(F4 x) { return tiny_normals_as_results(x, ep_formula(x)); }

// The high-accuracy kernel's held steps: sixteen elements, each vector held
// as its front half (the division done), the two states taken in turn.
constexpr int32_t kHaStep = 16;
constexpr int32_t kHaVectors = kHaStep / 4;
constexpr int32_t kHaHeldFrom = 32;
struct HaHeld {
  HaFront f[kHaVectors];
};

// Steps from element 0 while a whole step remains, then blocks of eight and
// single elements: every element gets the formula once, in a vector of live
// elements (a single element broadcast), as in the common walk. The back
// half reads the step's arguments again, through an address the compiler
// cannot match with the first reads (a step is stored after its own back
// half, so r may be a).
[[gnu::noinline]] void ha_long_kernel(int32_t n, const float* a, float* r) {
  using M = qor_vm::lanes::Memory<F4>;
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    const int32_t end = held_steps_alternating<kHaStep, HaHeld>(
        n,
        [&](int32_t i, HaHeld& s) {
          for (int32_t v = 0; v < kHaVectors; ++v) s.f[v] = ha_front(M::load(a + i + 4 * v));
          return true;
        },
        [&](const HaHeld& s, int32_t i) {
          const float* xa = a + i;
          __asm__("" : "+r"(xa));
          F4 y[kHaVectors];
          for (int32_t v = 0; v < kHaVectors; ++v) y[v] = ha_back(M::load(xa + 4 * v), s.f[v]);
          for (int32_t v = 0; v < kHaVectors; ++v) M::store(r + i + 4 * v, y[v]);
        },
        [](int32_t, const HaHeld&) {});
    walk_from<Blocks<8>, Elements>(
        n, end, [&](auto unit) { pure<F4>(unit, a, r, QOR_LANES_FN(ha_formula), Fill::kBroadcast, 0.0f); });
  });
}

// Shorter calls: the common walk, in the kernel itself behind the test of n
// (a call of a few elements would pay a second jump).
QOR_ALWAYS_INLINE void ha_short_kernel(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    walk<Blocks<32>, Blocks<16>, Blocks<8>, Elements>(
        n, [&](auto unit) { pure<F4>(unit, a, r, QOR_LANES_FN(ha_formula), Fill::kBroadcast, 0.0f); });
  });
}

}  // namespace

// ---- The one-element routine of the low-accuracy kernel ------------------------------------------
// The kernel's arithmetic for one value, except that an infinity gives pi/2
// with its sign and a zero (a subnormal too under denormals-are-zero) itself
// as the arithmetic gives it, +-0: there the estimate of 1/0 is infinite,
// and its product with the zero would raise invalid for a result that does
// not use it.
extern "C" [[gnu::noinline]] float qor_zam_kernel_sAtan_LA_callout(float x) {
  if ((bits(x) & ~kSignBit32) == 0x7F800000u) return from_bits(bits(k.half_pi) | (bits(x) & kSignBit32));
  if (x == 0.0f) return from_bits(bits(x) & kSignBit32);
  return first_lane(la_formula(broadcast(x)));
}

// ---- The low-accuracy walks ---------------------------------------------------------------
namespace {

// A block with an infinity or a zero goes element by element through the
// routine.
QOR_ALWAYS_INLINE I4 la_routed_lanes(F4 v) {
  const F4 m = magnitude(v);
  return (m == __builtin_inff()) | (m == 0.0f);
}

// The unit body of the common walk: blocks of eight, tested whole, then single
// elements through the routine.
QOR_ALWAYS_INLINE auto la_body(const float* a, float* r) {
  return [a, r](auto unit) {
    using namespace qor_vm::loops;
    const auto one_element = [&](int32_t i) { r[i] = qor_zam_kernel_sAtan_LA_callout(a[i]); };
    if constexpr (decltype(unit)::max == 8) {
      routed<F4>(unit, a, r, QOR_LANES_FN(la_routed_lanes), QOR_LANES_FN(la_formula),
                 route::elements(one_element), Fill::kPad, 0.75f);
    } else {
      one_element(unit.begin);
    }
  };
}

// The held steps: two blocks of eight, four vectors, each held as its front
// half; a step is clean when neither block has a lane for the routine. The
// lanes are tested before the front half runs (on a lane for the routine it
// would raise invalid, the estimate of 1/0 times 0, for a result it does not
// give), so a step that is not clean lets the held step finish and goes
// block by block through the common body; a clean step's front half and the
// held step's back half are one straight run. The two states are taken in
// turn, as in held_steps_alternating (loops/held_steps.h), whose start would
// put the front half behind the test's branch.
constexpr int32_t kLaStep = 16;
constexpr int32_t kLaVectors4 = kLaStep / 4;
constexpr int32_t kLaHeldFrom = 32;
struct LaHeld {
  LaFront f[kLaVectors4];
};

// From element 0 while a whole step remains: clean(i) tests the step at i,
// front(i, state) fills the state of a clean one, finish(state, i) computes
// and stores it, route(i) takes a step that is not clean. Returns the index
// after the last step.
template <typename Clean, typename Front, typename Finish, typename Route>
QOR_ALWAYS_INLINE int32_t la_held_steps(int32_t n, Clean&& clean, Front&& front, Finish&& finish, Route&& route) {
  int32_t i = 0;
  while (n - i >= kLaStep) {
    if (!__builtin_expect(clean(i), 1)) {
      route(i);
      i += kLaStep;
      continue;
    }
    LaHeld first;
    front(i, first);
    int32_t held_at = i;
    i += kLaStep;
    for (;;) {
      // first is held here
      LaHeld second;
      if (n - i < kLaStep) {
        finish(first, held_at);
        return i;
      }
      if (!__builtin_expect(clean(i), 1)) {
        finish(first, held_at);
        route(i);
        i += kLaStep;
        break;
      }
      front(i, second);
      finish(first, held_at);
      held_at = i;
      i += kLaStep;
      // second is held here
      if (n - i < kLaStep) {
        finish(second, held_at);
        return i;
      }
      if (!__builtin_expect(clean(i), 1)) {
        finish(second, held_at);
        route(i);
        i += kLaStep;
        break;
      }
      front(i, first);
      finish(second, held_at);
      held_at = i;
      i += kLaStep;
    }
  }
  return i;
}

// Steps from element 0 while a whole step remains (they cover the blocks of
// eight the common walk would take), then its last block of eight and its
// single elements. A step is stored after the next step's arguments are
// loaded and after its own back half, which reads its arguments again through
// an address the compiler cannot match with the first reads: r may be a.
[[gnu::noinline]] void la_long_kernel(int32_t n, const float* a, float* r) {
  using M = qor_vm::lanes::Memory<F4>;
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    const auto body = la_body(a, r);
    const int32_t end = la_held_steps(
        n,
        [&](int32_t i) {
          I4 routed_lanes = la_routed_lanes(M::load(a + i));
          for (int32_t v = 1; v < kLaVectors4; ++v) routed_lanes |= la_routed_lanes(M::load(a + i + 4 * v));
          return _mm_movemask_ps(reinterpret_cast<F4>(routed_lanes)) == 0;
        },
        [&](int32_t i, LaHeld& s) {
          for (int32_t v = 0; v < kLaVectors4; ++v) s.f[v] = la_front(M::load(a + i + 4 * v));
        },
        [&](const LaHeld& s, int32_t i) {
          const float* xa = a + i;
          __asm__("" : "+r"(xa));
          F4 y[kLaVectors4];
          for (int32_t v = 0; v < kLaVectors4; ++v) y[v] = la_back(M::load(xa + 4 * v), s.f[v]);
          for (int32_t v = 0; v < kLaVectors4; ++v) M::store(r + i + 4 * v, y[v]);
        },
        [&](int32_t i) {
          for (int32_t b = 0; b < kLaStep; b += 8) body(Unit<8>{i + b, 8});
        });
    walk_from<Blocks<8>, Elements>(n, end, body);
  });
}

// Shorter calls: the common walk, in the kernel itself behind the test of n
// (a call of a few elements would pay a second jump).
QOR_ALWAYS_INLINE void la_short_kernel(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    walk<Blocks<8>, Elements>(n, la_body(a, r));
  });
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sAtan_LA(int32_t n, const float* a, float* r) {
  if (__builtin_expect(n >= kLaHeldFrom, 0)) {
    la_long_kernel(n, a, r);
    return;
  }
  la_short_kernel(n, a, r);
}

extern "C" void qor_zam_kernel_sAtan_HA(int32_t n, const float* a, float* r) {
  if (__builtin_expect(n >= kHaHeldFrom, 0)) {
    ha_long_kernel(n, a, r);
    return;
  }
  // n's bound hidden from the compiler, which would otherwise drop the
  // blocks of 32 and lay out the other stages anew (slower for one element).
  __asm__("" : "+r"(n));
  ha_short_kernel(n, a, r);
}

extern "C" void qor_zam_kernel_sAtan_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    using namespace qor_vm::loops;
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0) {
      walk<Blocks<32>, Blocks<8>, Elements>(
          n, [&](auto unit) { pure<F4>(unit, a, r, QOR_LANES_FN(ep_formula_flush), Fill::kBroadcast, 0.0f); });
    } else {
      walk<Blocks<32>, Blocks<8>, Elements>(
          n, [&](auto unit) { pure<F4>(unit, a, r, QOR_LANES_FN(ep_formula), Fill::kBroadcast, 0.0f); });
    }
  });
}

// Accuracy: the error bound of each slot in ulps, the largest error over every float
// argument and the hard cases, rounded up.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA, 3.85},
                                                        {qor_vm::accuracy::kHA, 0.96},
                                                        {qor_vm::accuracy::kEP, 2935}};
// The polynomials of the record (its coefficients are this file's own):
// relative errors against arctan, measured in MPFR with the coefficients as
// stored. High accuracy: r + r Q(r^2) on |r| up to 0.4375 (r = y below the
// first bound; the other intervals give |r| below 0.44, 1/y beyond 2.29);
// low accuracy and enhanced performance: v P(v^2) on v = y or -1/y, in [0, 1].
// The intervals swept: every float.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Fit kFits[] = {
    {"ha: arctan r on r", {0.0, 0.4375}, 3.8e-9, acc::Fit::kRelative, nullptr},
    {"la: arctan v on v", {0.0, 1.0}, 6.4e-8, acc::Fit::kRelative, nullptr},
    {"ep: arctan v on v", {0.0, 1.0}, 3.3e-5, acc::Fit::kRelative, nullptr},
};
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {}}, 0, acc::Sweep::kEveryFloat},
};
}  // namespace
QOR_VM_ACCURACY(s, Atan, kAccuracyBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, Atan, UNARY, qor_zam_kernel_sAtan_LA, qor_zam_kernel_sAtan_HA, qor_zam_kernel_sAtan_EP, 6.55f,
              13.31f, 3.87f)
