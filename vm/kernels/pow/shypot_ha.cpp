// Float hypotenuse, high accuracy (the other kernels and the description of
// all three are in shypot.cpp). The vectors of a step are independent and
// their chains long: scheduling before register allocation interleaves them,
// which the low-accuracy and enhanced-performance loops do not gain from.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/frame.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/loops/held_steps.h"
#include "vm/core/loops/take_back.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/pow/float_hypot.h"
#include "vm/kernels/pow/float_lanes.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::powk::float_hypot;
// ---- High accuracy -------------------------------------------------------------------------
// One element inside the window of the vector formula.
template <typename V>
inline V hypot_ha_regular(V a, V b) {
  const V A = from_bits(bits(a) & 0x7FFFFFFFu), B = from_bits(bits(b) & 0x7FFFFFFFu);
  const V M = qor_vm::lanes::max_sse(A, B);
  const V m = qor_vm::lanes::min_sse(B, A);
  const V M_hi = from_bits(bits(M) & kHy.head_mask);
  const auto near = as_signed(bits(M) - bits(m)) <= kHy.split_distance;
  const V m_hi = choose(near, from_bits(bits(m) & kHy.head_mask), V{});
  const V hi = M_hi * M_hi + m_hi * m_hi;
  const V lo = (M - M_hi) * (M + M_hi) + (m - m_hi) * (m + m_hi);
  const V s = lo + hi;
  V g1, h1;
  coupled_newton(s, rsqrt_estimate(s), g1, h1);
  const V G = from_bits(bits(g1) & kHy.root_mask);
  const V G_lo = g1 - G;
  const V e = (((G * G - hi) + G * G_lo) - lo) + G_lo * g1;
  return g1 - h1 * e;
}

// x^2 + y^2 and its square root on the x87 unit, rounded to float there.
float hypot_x87(float x, float y) {
  const long double X = x, Y = y;
  long double s = X * X + Y * Y;
  __asm__("fsqrt" : "+t"(s));
  return static_cast<float>(s);
}

// Under flush-to-zero the regular formula keeps its accuracy only for sums of
// squares well above the normal range: the tails of the squares and the
// terms of the residual are near 2^-23 times the sum, and each one flushed
// to zero moves the root by up to 2^-126 * 2^23 / s ulps (at s = 2^-100 an
// eighth of an ulp, and one ulp near 2^-103; below 2^-122 the tail of the
// sum itself goes, a relative error up to 2^-4). So the routine's window
// starts at 2^-44 there (both arguments above it give sums above 2^-88,
// where the flushed terms move the root by at most 2^-13 ulp) and steps
// with a sum below 2^-86 leave the vector path; both arguments at most
// 2^-44 give such sums, as in the plain window.
struct FlushLimits {
  uint32_t window_low = 0x29800000u;  // 2^-44
  uint32_t sum_low = 0x14800000u;     // 2^-86
};
inline constexpr FlushLimits kFlush;

template <bool Flush>
float hypot_ha_element(float x, float y) {
  constexpr uint32_t low = Flush ? kFlush.window_low : kHy.window_low;
  const uint32_t ax = bits(x) & 0x7FFFFFFFu, ay = bits(y) & 0x7FFFFFFFu;
  if (ax > low && ax < kHy.window_high && ay > low && ay < kHy.window_high)
    return hypot_ha_regular(x, y);
  // NaN results: |NaN| made quiet by a pinned product, which raises invalid
  // for a signalling NaN; of two NaNs, y's (the first operand's). A
  // signalling NaN against an infinity gives its NaN.
  if (ax == 0x7F800000u) return is_signalling(y) ? abs_of(pinned::mul(y, y)) : __builtin_inff();
  if (ax > 0x7F800000u) {
    if (ay == 0x7F800000u) return is_signalling(x) ? abs_of(pinned::mul(x, x)) : __builtin_inff();
    return ay > 0x7F800000u ? abs_of(pinned::mul(y, x)) : abs_of(pinned::mul(x, x));
  }
  if (ay == 0x7F800000u) return __builtin_inff();
  if (ay > 0x7F800000u) return abs_of(pinned::mul(y, y));
  if (ax == 0) return abs_of(y);
  if (ay == 0) return abs_of(x);
  return hypot_x87(x, y);
}

// The vector step's constants, already broadcast, read where they are used
// (the compiler would otherwise rebuild the splats of 0.5 and the root mask
// at every step and keep the step bound on the stack).
struct HypotHaVectors {
  qor_vm::lanes::Splat<uint32_t> magnitude, head, root, far, offset, leaves, exponent_one;
  qor_vm::lanes::Splat<float> half;
};
inline constexpr HypotHaVectors kHaVectors{
    qor_vm::lanes::splat(0x7FFFFFFFu),
    qor_vm::lanes::splat(kHy.head_mask),
    qor_vm::lanes::splat(kHy.root_mask),
    qor_vm::lanes::splat(static_cast<uint32_t>(kHy.split_distance)),
    // Whether a step leaves the vector path: one of its sums is below 2^-122
    // (zero and subnormal included), infinite or NaN. A sum is +0, positive
    // or a NaN of either sign (both parts of it are sums of products of
    // non-negative numbers), so one signed comparison decides: the offset
    // takes the encodings 0x02800000..0x7F7FFFFF (the normal sums from
    // 2^-122 up) to the lowest signed values, below -0x03000000, and every
    // other encoding above them; the larger of the two vectors' moved
    // encodings is compared once.
    qor_vm::lanes::splat(0x7D800000u),
    qor_vm::lanes::splat(static_cast<uint32_t>(-0x03000001)),
    qor_vm::lanes::splat(0x00800000u),
    qor_vm::lanes::splat(0.5f),
};

// The same under flush-to-zero, where the vector range starts at 2^-86
// (kFlush): the offset takes 0x14800000..0x7F7FFFFF to the lowest signed
// values, up to -0x15000001, and every other encoding above them.
inline constexpr HypotHaVectors kHaFlushVectors{
    qor_vm::lanes::splat(0x7FFFFFFFu),
    qor_vm::lanes::splat(kHy.head_mask),
    qor_vm::lanes::splat(kHy.root_mask),
    qor_vm::lanes::splat(static_cast<uint32_t>(kHy.split_distance)),
    qor_vm::lanes::splat(0x80000000u - kFlush.sum_low),
    qor_vm::lanes::splat(0x80000000u + (0x7F7FFFFFu - kFlush.sum_low)),
    qor_vm::lanes::splat(0x00800000u),
    qor_vm::lanes::splat(0.5f),
};

// hypot_ha_regular on four lanes, in two stages so that a step can test its
// sums before it takes their roots: the same operations in the same order.
struct SumsOfSquares4 {
  F4 hi, lo, s;
};

inline SumsOfSquares4 sums_of_squares4(const HypotHaVectors* c, F4 a, F4 b) {
  using qor_vm::lanes::and_operand;
  using qor_vm::lanes::greater_than_operand;
  SumsOfSquares4 q;
  const F4 A = and_operand(a, c->magnitude), B = and_operand(b, c->magnitude);
  // The SSE maximum and minimum (not the integer ones, equal on the
  // vector path). For a quiet NaN they raise invalid, which a step that
  // holds one clears before its elements (hypot_ha_kernel).
  const F4 M = qor_vm::lanes::max_sse(A, B);
  const F4 m = qor_vm::lanes::min_sse(B, A);
  const F4 M_hi = and_operand(M, c->head);
  // m keeps a head where bits(M) - bits(m) is at most the split distance;
  // elsewhere its head is +0.
  const __m128i far = greater_than_operand(_mm_sub_epi32(_mm_castps_si128(M), _mm_castps_si128(m)), c->far);
  const F4 m_hi = _mm_castsi128_ps(_mm_andnot_si128(far, _mm_castps_si128(and_operand(m, c->head))));
  q.hi = M_hi * M_hi + m_hi * m_hi;
  q.lo = (M - M_hi) * (M + M_hi) + (m - m_hi) * (m + m_hi);
  q.s = q.lo + q.hi;
  return q;
}

inline bool step_leaves_vector_range(const HypotHaVectors* c, F4 s0, F4 s1) {
  const __m128i offset = reinterpret_cast<__m128i>(qor_vm::lanes::operand(c->offset));
  const __m128i moved =
      _mm_max_epi32(_mm_add_epi32(_mm_castps_si128(s0), offset), _mm_add_epi32(_mm_castps_si128(s1), offset));
  return _mm_movemask_ps(
             _mm_castsi128_ps(_mm_cmpgt_epi32(moved, reinterpret_cast<__m128i>(qor_vm::lanes::operand(c->leaves))))) != 0;
}

inline F4 root_of_sums4(const HypotHaVectors* c, const SumsOfSquares4& q) {
  using qor_vm::lanes::operand;
  const F4 y = rsqrt_estimate(q.s);
  const F4 g = q.s * y;
  // h = y/2 by one less in the exponent field: a sum inside the vector
  // range (2^-122 up to the largest float) has its estimate between 2^-64
  // and 2^62, a normal number whose half is exact, so this is 0.5f * y.
  const F4 h = _mm_castsi128_ps(_mm_sub_epi32(_mm_castps_si128(y), reinterpret_cast<__m128i>(operand(c->exponent_one))));
  // k = 0.5 - g*h is taken with the other sign, g*h - 0.5, which needs no
  // copy of 0.5 in a register: the difference is the same number negated
  // (a zero is +0 either way and leaves g and h unchanged), and g - g*k,
  // h - h*k are then the sums g + g*(-k), h + h*(-k) of the formula.
  const F4 k = g * h - operand(c->half);
  const F4 g1 = g - g * k;
  const F4 h1 = h - h * k;
  const F4 G = qor_vm::lanes::and_operand(g1, c->root);
  const F4 G_lo = g1 - G;
  const F4 e = (((G * G - q.hi) + G * G_lo) - q.lo) + G_lo * g1;
  return g1 - h1 * e;
}

// Steps of eight with one step held (held_steps): a step that stays
// in the vector range is held after its sums of squares, and its roots are
// taken while the next step forms its sums, so that the long chain of one
// step's roots overlaps the work of the next. A step that leaves goes
// element by element once the held step is stored; so do the last n mod 8
// elements. No element is reported, so the order of the work shows nowhere.
//
// The sums of a step that leaves may raise flags of no element's result: the
// SSE maximum and minimum raise invalid for a quiet NaN, an infinity makes
// inf - inf, and an argument from 2^64 up makes its square overflow. Every
// such lane is outside the vector range, and a sum inside it raises neither
// flag, so those two flags are cleared before the step's elements unless
// they stand for something (settle::FlagLedger); the elements raise their own:
// invalid for a signalling NaN, and overflow for a result beyond the float
// range (which the x87 unit reports in its own flags; the SSE flag is raised
// for it too, as the step's sums did). The arguments of a step are still
// unchanged when it leaves (r may be a or b).
struct HeldSums {
  SumsOfSquares4 q0, q1;
};

// The steps of eight of a call of eight elements or more, out of line: the
// registers they need are saved and restored only by such calls. Returns the
// index after the last step.
template <bool Flush>
int32_t hypot_ha_long_steps(int32_t n, const float* a, const float* b, float* r, RoutineFlags& flags);

template <bool Flush>
[[gnu::noinline]] int32_t hypot_ha_steps(int32_t n, const float* a, const float* b, float* r, RoutineFlags& flags) {
  using namespace qor_vm::loops;
  if (__builtin_expect(n >= 64, 0)) return hypot_ha_long_steps<Flush>(n, a, b, r, flags);
  // Hidden from the compiler, which would otherwise tailor the steps below to
  // the counts it now knows.
  __asm__("" : "+r"(n));
  const HypotHaVectors* c = qor_vm::lanes::opaque(Flush ? &kHaFlushVectors : &kHaVectors);
  // A step of eight that leaves, element by element. Nothing of the step is
  // stored yet: its arguments are read again (through addresses the compiler
  // cannot match with the first reads) rather than kept in registers across
  // the vector path.
  auto elements = [&](int32_t i) {
    const float* x = a + i;
    const float* y = b + i;
    __asm__("" : "+r"(x), "+r"(y));
    float xs[8], ys[8];
    store4(xs, load4(x));
    store4(xs + 4, load4(x + 4));
    store4(ys, load4(y));
    store4(ys + 4, load4(y + 4));
    flags.take_back();
    bool overflow = false;
    for (int k = 0; k < 8; ++k) {
      const float value = hypot_ha_element<Flush>(xs[k], ys[k]);
      overflow |= is_infinite(value) && !not_finite(xs[k]) && !not_finite(ys[k]);
      r[i + k] = value;
    }
    if (overflow) qor_vm::kernels::raise_overflow();
    flags.mark();
  };
  if (n < 24 && n >= 16) {
    // Two steps: all four vectors' sums first, then all four roots, so that
    // the second step's roots do not wait behind the first step's in the
    // order of the instructions (with one step held they would start only
    // at the end of the call). Each step is tested by itself and takes the
    // way it takes in held_steps. A step that stays raises none of the flags
    // that a step's elements take back, so the order of the two steps' work
    // shows in no flag.
    const SumsOfSquares4 q0 = sums_of_squares4(c, load4(a), load4(b));
    const SumsOfSquares4 q1 = sums_of_squares4(c, load4(a + 4), load4(b + 4));
    const SumsOfSquares4 q2 = sums_of_squares4(c, load4(a + 8), load4(b + 8));
    const SumsOfSquares4 q3 = sums_of_squares4(c, load4(a + 12), load4(b + 12));
    const bool first_leaves = step_leaves_vector_range(c, q0.s, q1.s);
    const bool second_leaves = step_leaves_vector_range(c, q2.s, q3.s);
    if (__builtin_expect(!first_leaves && !second_leaves, 1)) {
      const F4 r0 = root_of_sums4(c, q0), r1 = root_of_sums4(c, q1);
      const F4 r2 = root_of_sums4(c, q2), r3 = root_of_sums4(c, q3);
      store4(r, r0);
      store4(r + 4, r1);
      store4(r + 8, r2);
      store4(r + 12, r3);
      return 16;
    }
    if (first_leaves) {
      elements(0);
    } else {
      const F4 r0 = root_of_sums4(c, q0), r1 = root_of_sums4(c, q1);
      store4(r, r0);
      store4(r + 4, r1);
    }
    if (second_leaves) {
      elements(8);
    } else {
      const F4 r2 = root_of_sums4(c, q2), r3 = root_of_sums4(c, q3);
      store4(r + 8, r2);
      store4(r + 12, r3);
    }
    return 16;
  }
  return held_steps_alternating<8, HeldSums>(
      n,
      [&](int32_t i, HeldSums& s) {
        s.q0 = sums_of_squares4(c, load4(a + i), load4(b + i));
        s.q1 = sums_of_squares4(c, load4(a + i + 4), load4(b + i + 4));
        return !step_leaves_vector_range(c, s.q0.s, s.q1.s);
      },
      [&](const HeldSums& s, int32_t i) {
        const F4 r0 = root_of_sums4(c, s.q0), r1 = root_of_sums4(c, s.q1);
        store4(r + i, r0);
        store4(r + i + 4, r1);
      },
      [&](int32_t i, const HeldSums&) { elements(i); });
}

// From 64 elements: steps of sixteen with one held (held_steps_alternating),
// so that four vectors' roots run beside the next four vectors' sums. A step
// of sixteen that leaves, once the held step is stored, and the last 8 to 15
// elements go through the steps of eight (hypot_ha_steps), where each step of
// eight takes its own way; its arguments are still unchanged then (r may be
// a or b). The sums of a step of sixteen that leaves may have raised flags of
// no element, which the elements of its step of eight that leaves take back.
// Returns the index after the last step of eight.
struct HeldSixteen {
  SumsOfSquares4 q[4];
};

template <bool Flush>
[[gnu::noinline]] int32_t hypot_ha_long_steps(int32_t n, const float* a, const float* b, float* r,
                                              RoutineFlags& flags) {
  using namespace qor_vm::loops;
  const HypotHaVectors* c = qor_vm::lanes::opaque(Flush ? &kHaFlushVectors : &kHaVectors);
  // The count is hidden from the compiler, which would otherwise tailor the
  // steps of eight to the counts it sees here.
  auto steps_of_eight = [&](int32_t from, int32_t count) {
    __asm__("" : "+r"(count));
    return hypot_ha_steps<Flush>(count, a + from, b + from, r + from, flags);
  };
  const int32_t done = held_steps_alternating<16, HeldSixteen>(
      n,
      [&](int32_t i, HeldSixteen& s) {
        for (int v = 0; v < 4; ++v) s.q[v] = sums_of_squares4(c, load4(a + i + 4 * v), load4(b + i + 4 * v));
        const bool first_leaves = step_leaves_vector_range(c, s.q[0].s, s.q[1].s);
        const bool second_leaves = step_leaves_vector_range(c, s.q[2].s, s.q[3].s);
        return !(first_leaves | second_leaves);
      },
      [&](const HeldSixteen& s, int32_t i) {
        const F4 r0 = root_of_sums4(c, s.q[0]), r1 = root_of_sums4(c, s.q[1]);
        const F4 r2 = root_of_sums4(c, s.q[2]), r3 = root_of_sums4(c, s.q[3]);
        store4(r + i, r0);
        store4(r + i + 4, r1);
        store4(r + i + 8, r2);
        store4(r + i + 12, r3);
      },
      [&](int32_t i, const HeldSixteen&) { steps_of_eight(i, 16); });
  return n - done >= 8 ? done + steps_of_eight(done, n - done) : done;
}

template <bool Flush>
__attribute__((always_inline)) inline void hypot_ha_kernel(int32_t n, const float* a, const float* b, float* r,
                                                           RoutineFlags& flags) {
  using namespace qor_vm::loops;
  auto element = [&](auto unit) { r[unit.begin] = hypot_ha_element<Flush>(a[unit.begin], b[unit.begin]); };
  const int32_t done = n >= 8 ? hypot_ha_steps<Flush>(n, a, b, r, flags) : 0;
  walk_from<Elements>(n, done, element);
}

}  // namespace

extern "C" void qor_zam_kernel_sHypot_HA(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    // Under flush-to-zero the narrower window and vector range (kFlush)
    // keep the formula to sums whose flushed terms do not matter.
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      hypot_ha_kernel<true>(n, a, b, r, flags);
    else
      hypot_ha_kernel<false>(n, a, b, r, flags);
  });
}

