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
// Calls of 32 elements and more: the high-accuracy kernel's go to
// satan_ha_long.cpp (steps of sixteen through three stages in one asm
// loop); the low-accuracy kernel takes steps of sixteen with one step held:
// a step's front half (the refined reciprocal and the powers of v^2) is
// issued beside the back half (the polynomial and the reconstruction) of
// the step before. The low-accuracy steps cover the groups of eight the common walk would take,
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
#include "vm/kernels/invtrig/satan_ha_lanes.h"

namespace {

using namespace qor_vm::lanes;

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

// The high-accuracy kernel takes calls from this length on to
// satan_ha_long.cpp.
constexpr int32_t kHaHeldFrom = 32;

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
    qor_vm::invtrig::satan_ha_long::run(n, a, r);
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
