// Float two-argument arc tangent r[i] = atan2(a[i], b[i]).
//
// The skeleton of atan2_core.h with four float lanes; lanes with a magnitude
// below 2^-125 or from 2^123 on get the float scalar routine's result, and
// under flush-to-zero the high-accuracy kernel gives it also to the lanes
// outside its narrower band (FlushBandFlags).
//   enhanced performance and low accuracy (from 32 elements on, steps of
//     sixteen with one step held; shorter calls in blocks of 16): the smaller
//     magnitude over the larger through the reciprocal estimate and one
//     Newton step, a polynomial of degree 3 or 8 in t^2, pi/2 and pi by
//     quadrant, all in float;
//   high accuracy (from 32 elements on, steps of sixteen through three
//     stages in one asm loop, each step tested before its arithmetic;
//     shorter calls in blocks of 16, the four vectors' chains computed side
//     by side; either way so that the latencies overlap): five intervals of
//     the ratio
//     chosen by float comparisons, the reduced argument formed in double
//     from the estimate with a third-order correction and split into a float
//     head and tail, the angle of the interval in two parts.
// Nothing is ever reported.
//
// Scheduled before register allocation (with the pressure on registers
// weighed), and registers renamed after it, so that the interleaved chains of
// a block reuse fewer registers back to back.
#pragma GCC optimize("schedule-insns", "sched-pressure", "rename-registers")
#include <bit>
#include <cstdint>
#include <type_traits>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/loops/held_steps.h"
#include "vm/core/loops/walk.h"
#include "vm/shared/atan2/atan2_core.h"
#include "vm/shared/atan2/float_arctan.h"
#include "vm/kernels/invtrig/satan2_ha_long.h"

namespace {

using namespace qor_vm::lanes;

// ---- Constants ----------------------------------------------------------------------
// The float arc tangent record, shared with the complex float argument.
// Enhanced performance and low accuracy, on t = min/max in [-1, 1]: arctan(t)/t
// as e0 + e1 t^2 + e2 t^4 + e3 t^6 (ep) and g0 + g1 t^2 + ... + g8 t^16 (la).
// High accuracy: the breakpoints of the ratio (bound), the polynomial
// t + t s (c1 + c2 s + c3 s^2 + c4 s^3) on the reduced argument (|t| up to
// 0.375, in row 0; below 0.38 in the other rows), and pi as a 19-bit head
// (pi_hi) and the remainder (-pi_lo).
constexpr const auto& k = qor_vm::atan2::kFloatArctan;
constexpr const auto& kRows = qor_vm::atan2::kFloatArctanRows;

// The angles of the high-accuracy kernel's reduction points in rows 1 to 4,
// in two parts (row 0's angle is 0). The reduction itself is
// (|y| - a |x|) / (a |y| + |x|) with a = 0, 1/2, 1, 2 in rows 0 to 3, or
// -|x| / |y| in row 4.
constexpr float kHaAngleHi[4] = {kRows[1].angle_hi, kRows[2].angle_hi, kRows[3].angle_hi, kRows[4].angle_hi};
constexpr float kHaAngleLo[4] = {kRows[1].angle_lo, kRows[2].angle_lo, kRows[3].angle_lo, kRows[4].angle_lo};
// The reduction points a of rows 1 to 4 as the formula multiplies them;
// row 4 takes -|x| / |y| instead, its 1 (its flag of the point at infinity)
// leaving 0 - |x| over |y| + 0.
constexpr float kHaPoint[4] = {kRows[1].a, kRows[2].a, kRows[3].a, kRows[4].infinite};

// pi - p for a negative x, then the sign of y.
QOR_ALWAYS_INLINE F4 quadrant(F4 p, F4 y, F4 x, float pi) {
  const U4 x_sign = sign_of(x);
  const F4 with_pi = pick(as_signed(x_sign) != 0, or_sign(p, x_sign) + pi, p);
  return or_sign(with_pi, sign_of(y));
}

// ---- Enhanced performance and low accuracy ------------------------------------------------
// The formula in two halves, which the held steps of long calls run apart:
// the front up to the quotient and its powers, the back the polynomial,
// pi/2 where the magnitudes were swapped and the quadrant.
struct RatioFront {
  F4 t, s, s2;
  I4 m;
};
QOR_ALWAYS_INLINE RatioFront ratio_front(F4 y, F4 x) {
  const F4 ay = magnitude(y), ax = magnitude(x);
  const I4 m = qor_vm::atan2::at_most(ay, ax);
  const F4 den = pick(m, ax, ay);
  const F4 num = pick(m, ay, -ax);
  const F4 g = reciprocal_estimate(den);
  const F4 t = num * ((2.0f - den * g) * g);
  const F4 s = t * t, s2 = s * s;
  return {t, s, s2, m};
}
template <bool Low>
QOR_ALWAYS_INLINE F4 ratio_back(const RatioFront& f, F4 y, F4 x) {
  const F4 t = f.t, s = f.s, s2 = f.s2;
  F4 p;
  if constexpr (Low) {
    const float* c = k.la;
    const F4 even = (((c[8] * s2 + c[6]) * s2 + c[4]) * s2 + c[2]) * s2 + c[0];
    const F4 odd = (((c[7] * s2 + c[5]) * s2 + c[3]) * s2 + c[1]) * s;
    p = (odd + even) * t;
  } else {
    const float* c = k.ep;
    p = ((c[3] * s2 + c[1]) * s + (s2 * c[2] + c[0])) * t;
  }
  return quadrant(pick(f.m, p, p + k.half_pi), y, x, k.pi);
}

template <bool Low>
QOR_ALWAYS_INLINE F4 ratio_formula(F4 y, F4 x) {
  return ratio_back<Low>(ratio_front(y, x), y, x);
}

// Long calls of the enhanced-performance and low-accuracy kernels: steps of
// sixteen (four vectors) with one step held, the step's back half beside the
// next step's front half, the two states taken in turn; a step with a lane
// for the scalar routine goes the common way once the held step is stored.
// The back half reads the step's arguments again through addresses the
// compiler cannot match with the first reads (they are unchanged: a step is
// stored after its own back half, so r may be a or b). Shorter calls keep
// the blocks of 16, the kernel out of line behind the test of n as for the
// high accuracy. Holding the quotient and its square alone (the powers and
// the swap mask formed again in the back half) was 3 to 12 % slower; three
// vectors a step gained less, two lost at low accuracy.
constexpr int32_t kRatioHeldVectors = 4;
constexpr int32_t kRatioHeldStep = 4 * kRatioHeldVectors;
constexpr int32_t kRatioHeldFrom = 32;
// A held step keeps the quotient and its powers alone. Every lane of a held
// step is in the formula's range (magnitudes from 2^-125 to below 2^123),
// where the denominator and its refined reciprocal are positive, so the
// quotient's sign bit is set exactly where the magnitudes were swapped (its
// numerator -|x|, also where it rounds to zero) and stands in for the swap
// mask.
struct RatioClean {
  F4 t, s, s2;
};
struct RatioHeld {
  RatioClean f[kRatioHeldVectors];
};
// The constants of the held steps, broadcast, read as memory operands where
// they are used: kept in registers or on the stack, they took the registers
// the two steps in flight need.
struct RatioVectors {
  Splats<float, 9> la;
  Splats<float, 4> ep;
  Splat<float> two, half_pi, pi;
};
alignas(16) constexpr RatioVectors kRatioVectors{splats(k.la), splats(k.ep), splat(2.0f), splat(k.half_pi),
                                                 splat(k.pi)};

// The front half of a step's vector, with the larger and the smaller
// magnitude encodings the step's test reads. Without a NaN, and unless
// denormals are read as zero, the integer maximum of the two encodings is
// the denominator ratio_front picks, and the minimum with the sign bit of
// |x| - |y| (set exactly where |y| > |x|) its numerator, so the products are
// those of ratio_front. Elsewhere (a NaN, or two different magnitudes below
// the normal range that compare equal) the lane is one for the scalar
// routine, and the picks may differ; there every product is a NaN (the
// reciprocal estimate of a denormal is infinite), which raises no flag but
// invalid, so the flags the step raises are those of its common way, which
// then runs the formula on the step again.
struct CleanFront {
  RatioClean f;
  I4 larger, smaller;
};
QOR_ALWAYS_INLINE CleanFront ratio_front_clean(F4 y, F4 x) {
  const U4 uy = bits(magnitude(y)), ux = bits(magnitude(x));
  const __m128i wy = reinterpret_cast<__m128i>(uy), wx = reinterpret_cast<__m128i>(ux);
  const __m128i larger = _mm_max_epi32(wy, wx), smaller = _mm_min_epi32(wy, wx);
  const U4 swapped = (ux - uy) & kSignBit32;
  const F4 den = reinterpret_cast<F4>(larger);
  const F4 num = from_bits(reinterpret_cast<U4>(smaller) | swapped);
  const F4 g = reciprocal_estimate(den);
  const F4 t = num * ((operand(opaque(&kRatioVectors)->two) - den * g) * g);
  const F4 sq = t * t, s2 = sq * sq;
  return {{t, sq, s2}, reinterpret_cast<I4>(larger), reinterpret_cast<I4>(smaller)};
}
// The back half of a held step's vector, its operations those of
// ratio_back: pi/2 added where the quotient's sign bit is set, pi where that
// of x is.
template <bool Low>
QOR_ALWAYS_INLINE F4 ratio_back_clean(const RatioClean& f, F4 y, F4 x) {
  const RatioVectors& v = *opaque(&kRatioVectors);
  const F4 t = f.t, s = f.s, s2 = f.s2;
  F4 p;
  if constexpr (Low) {
    const auto& c = v.la;
    const F4 even =
        (((operand(c[8]) * s2 + operand(c[6])) * s2 + operand(c[4])) * s2 + operand(c[2])) * s2 + operand(c[0]);
    const F4 odd = (((operand(c[7]) * s2 + operand(c[5])) * s2 + operand(c[3])) * s2 + operand(c[1])) * s;
    p = (odd + even) * t;
  } else {
    const auto& c = v.ep;
    p = ((operand(c[3]) * s2 + operand(c[1])) * s + (s2 * operand(c[2]) + operand(c[0]))) * t;
  }
  const F4 turned = _mm_blendv_ps(p, p + operand(v.half_pi), t);
  const F4 with_pi = _mm_blendv_ps(turned, or_sign(turned, sign_of(x)) + operand(v.pi), x);
  return or_sign(with_pi, sign_of(y));
}
// A step is held when every magnitude of it is from 2^-125 to below 2^123
// (the lanes flags() passes), tested on its largest and smallest encodings.
constexpr int32_t kCleanFirst = 0x01000000;
constexpr int32_t kCleanLast = 0x7CFFFFFF;

template <bool Low>
[[gnu::noinline]] void ratio_long_kernel(int32_t n, const float* a, const float* b, float* r) {
  const auto formula = [](F4 y, F4 x) { return ratio_formula<Low>(y, x); };
  const auto flags_of = [](F4 y, F4 x) { return qor_vm::atan2::flags(y, x); };
  namespace loops = qor_vm::loops;
  namespace settle = qor_vm::settle;
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&](const qor_vm::FpFrame& frame) {
    bool settled_any = false, signalling = false;
    const auto fix = settle::silent2([&](float y, float x, float& result) {
      settled_any = true;
      signalling |= settle::signalling_nan(y) || settle::signalling_nan(x);
      qor_vm::atan2::scalar_atan2(&y, &x, &result);
    });
    auto body = [&](auto unit) __attribute__((always_inline)) {
      loops::lanewise2<F4>(unit, a, b, r, formula, flags_of, fix, loops::Fill::kPad, 0.75f);
    };
    const int32_t head = loops::HeadToBoundary<4>::run(n, a, body);
    const float* ah = a + head;
    const float* bh = b + head;
    float* rh = r + head;
    const int32_t end = head + loops::held_steps_alternating<kRatioHeldStep, RatioHeld>(
        n - head,
        [&](int32_t i, RatioHeld& s) {
          I4 top{}, bottom{};
          for (int32_t v = 0; v < kRatioHeldVectors; ++v) {
            const F4 y = _mm_loadu_ps(ah + i + 4 * v), x = _mm_loadu_ps(bh + i + 4 * v);
            const CleanFront f = ratio_front_clean(y, x);
            s.f[v] = f.f;
            top = v == 0 ? f.larger : I4(_mm_max_epi32(__m128i(top), __m128i(f.larger)));
            bottom = v == 0 ? f.smaller : I4(_mm_min_epi32(__m128i(bottom), __m128i(f.smaller)));
          }
          return lane_mask((top > kCleanLast) | (bottom < kCleanFirst)) == 0;
        },
        [&](const RatioHeld& s, int32_t i) {
          const float* ya = ah + i;
          const float* xb = bh + i;
          __asm__("" : "+r"(ya), "+r"(xb));
          F4 z[kRatioHeldVectors];
          for (int32_t v = 0; v < kRatioHeldVectors; ++v)
            z[v] = ratio_back_clean<Low>(s.f[v], _mm_loadu_ps(ya + 4 * v), _mm_loadu_ps(xb + 4 * v));
          for (int32_t v = 0; v < kRatioHeldVectors; ++v) _mm_storeu_ps(rh + i + 4 * v, z[v]);
        },
        [&](int32_t i, const RatioHeld&) {
          loops::lanewise2<F4>(loops::Unit<kRatioHeldStep>{head + i, kRatioHeldStep}, a, b, r, formula, flags_of, fix,
                               loops::Fill::kPad, 0.75f);
        });
    loops::walk_from<loops::Blocks<4>, loops::Rest<4>>(n, end, body);
    if (__builtin_expect(settled_any, 0)) {
      settle::FlagLedger<>(frame).take_back(signalling ? settle::kFlagInvalid : 0u);
    }
  });
}
template <bool Low>
[[gnu::noinline]] void ratio_short_kernel(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::atan2::kernel<F4, 16>(n, a, b, r, QOR_LANES_FN(ratio_formula<Low>));
}

// ---- High accuracy ------------------------------------------------------------------------------
// Each lane's row (0 to 4) picks its reduction point a and the angle of the
// point from byte tables of rows 1 to 4 laid out byte-major: byte j of row
// r's float sits at position 4 j + r - 1, so that one index vector serves
// all three tables. The index of byte j is 4 j + 2 plus a row count formed
// bytewise from the comparisons (each -1 or 0 in every byte of its lane):
// -2 in row 1, -1 in row 2, 0 in row 3 and +1 in row 4. Row 0's comparison
// is OR-ed in last, which sets the high bit of every index byte and so
// reads zero bytes.
struct RowBytes {
  alignas(16) uint8_t at[16];
};
constexpr RowBytes byte_major(const float (&rows)[4]) {
  RowBytes t{};
  for (int32_t r = 0; r < 4; ++r) {
    const uint32_t w = std::bit_cast<uint32_t>(rows[r]);
    for (int32_t j = 0; j < 4; ++j) t.at[4 * j + r] = static_cast<uint8_t>(w >> (8 * j));
  }
  return t;
}
struct RowTables {
  RowBytes point, angle_hi, angle_lo;
};
alignas(16) constexpr RowTables kRowTables{byte_major(kHaPoint), byte_major(kHaAngleHi), byte_major(kHaAngleLo)};

QOR_ALWAYS_INLINE __m128i row_index(I4 row0, I4 row1, I4 row2, I4 row4) {
  const __m128i m0 = reinterpret_cast<__m128i>(row0), m1 = reinterpret_cast<__m128i>(row1);
  const __m128i m2 = reinterpret_cast<__m128i>(row2), m4 = reinterpret_cast<__m128i>(row4);
  const __m128i count = _mm_sub_epi8(_mm_add_epi8(m1, m2), m4);
  const __m128i index =
      _mm_add_epi8(count, _mm_setr_epi8(2, 6, 10, 14, 2, 6, 10, 14, 2, 6, 10, 14, 2, 6, 10, 14));
  return _mm_or_si128(index, m0);
}
QOR_ALWAYS_INLINE F4 row_lookup(const RowBytes& table, __m128i index) {
  return _mm_castsi128_ps(_mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(table.at)), index));
}

// The high-accuracy kernel's constants, stored already broadcast and read
// through an address the compiler cannot follow, so that each read is a
// load or memory operand at its point of use. Broadcast from the scalars at
// the start of the call, they were copied to the stack one by one before the
// first element (a short call paid for all of them) and read back from there
// anyway. The values are the scalars' own.
struct HighAccuracyVectors {
  Splat<float> bound0, bound1, bound2, bound4;
  Splat<float> c1, c2, c3, c4, pi_head, pi_rest;
  Splat<double> one;
  Splat<uint64_t> head;
};
alignas(16) constexpr HighAccuracyVectors kHaVectors{
    splat(k.bound[0]), splat(k.bound[1]), splat(k.bound[2]), splat(k.bound[3]), splat(k.c1),
    splat(k.c2),       splat(k.c3),       splat(k.c4),       splat(k.pi_hi),    splat(0.0f - k.pi_lo),
    splat(1.0),        splat(uint64_t{0xFFFFFFFFE0000000ull}),
};

// The front half of the high-accuracy formula: the row and the reduced
// argument as a float head and tail.
struct HaFront {
  F4 th, tl;
  __m128i index;
};
QOR_ALWAYS_INLINE HaFront ha_front(F4 y, F4 x, const HighAccuracyVectors& c, const RowTables& tables) {
  const F4 ay = magnitude(y), ax = magnitude(x);
  const I4 wy = as_signed(bits(ay));
  auto above = [&](const Splat<float>& bound) { return as_signed(bits(operand(bound) * ax)) > wy; };
  // The row: 0 below 0.375 |x|, 1 below 0.72 |x|, 2 below 1.75 |x|, 4 above
  // 2.6875 |x|, else 3. The rounded products grow with the bound (also for
  // infinities, NaNs and flushed results), so the tests nest: row0 implies
  // row1 implies row2, and row4 excludes row2. A true comparison is -1.
  const I4 row0 = above(c.bound0), row1 = above(c.bound1), row2 = above(c.bound2);
  const I4 row4 = wy > as_signed(bits(operand(c.bound4) * ax));
  const __m128i index = row_index(row0, row1, row2, row4);
  // a = 0 in row 0, 1/2, 1, 2 in rows 1 to 3, and 1 in row 4.
  const F4 ra = row_lookup(tables.point, index);
  // (|y| - a |x|) / (a |y| + |x|) in rows 0 to 3; row 4's mask clears |y|
  // from the numerator and |x| from the denominator, which leaves -|x| and
  // |y| exactly.
  const F4 num = F4(_mm_andnot_ps(reinterpret_cast<F4>(row4), ay)) - ra * ax;
  const F4 den = ra * ay + F4(_mm_andnot_ps(reinterpret_cast<F4>(row4), ax));
  const F4 g = reciprocal_estimate(den);
  // Widened with the upper pair moved down by a three-operand shuffle (no
  // register copy before it).
  auto widen_upper = [](F4 v) {
    return D2(_mm_cvtps_pd(_mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), 0xEE))));
  };
  const D2 g_lo = _mm_cvtps_pd(g), g_hi = widen_upper(g);
  const D2 den_lo = _mm_cvtps_pd(den), den_hi = widen_upper(den);
  const D2 num_lo = _mm_cvtps_pd(num), num_hi = widen_upper(num);
  auto quotient = [&](D2 gd, D2 dd, D2 nd) {
    const D2 e = operand(c.one) - dd * gd;
    return ((gd * e + gd) * (e * e + operand(c.one))) * nd;
  };
  const D2 t_lo = quotient(g_lo, den_lo, num_lo), t_hi = quotient(g_hi, den_hi, num_hi);
  const D2 head_lo = from_bits(bits(t_lo) & operand(c.head));
  const D2 head_hi = from_bits(bits(t_hi) & operand(c.head));
  const F4 th = narrow(head_lo, head_hi);
  const F4 tl = narrow(t_lo - head_lo, t_hi - head_hi);
  return {th, tl, index};
}

// The back half: the polynomial, the angle of the row, pi for a negative x
// and the sign of y.
QOR_ALWAYS_INLINE F4 ha_back(const HaFront& front, F4 y, F4 x, const HighAccuracyVectors& c,
                             const RowTables& tables) {
  const F4 th = front.th, tl = front.tl;
  const F4 angle_hi = row_lookup(tables.angle_hi, front.index);
  const F4 angle_lo = row_lookup(tables.angle_lo, front.index);
  const F4 s = th * th, s2 = s * s;
  const F4 q = (((operand(c.c4) * s2 + operand(c.c2)) * s + (s2 * operand(c.c3) + operand(c.c1))) * s) * th;
  // pi's remainder where x is negative, +0 elsewhere (the blends read the
  // sign bit of x).
  const F4 l = _mm_blendv_ps(broadcast(0.0f), operand(c.pi_rest), x) + (angle_lo + tl);
  const F4 v = ((q + l) + th) + angle_hi;
  // pi - v where x is negative: v is +0 or positive in every lane the
  // formula takes, so this is the sum of pi's head and v with its sign bit
  // set. Then the sign of y.
  const F4 with_pi = _mm_blendv_ps(v, operand(c.pi_head) - v, x);
  return or_sign(with_pi, sign_of(y));
}

QOR_ALWAYS_INLINE F4 ha_formula(F4 y, F4 x, const HighAccuracyVectors& c, const RowTables& tables) {
  return ha_back(ha_front(y, x, c, tables), y, x, c, tables);
}

// Where the asm loop is not built (sanitizer and clang builds), the
// high-accuracy kernel's steps of twelve (three vectors) with one step held
// (held_steps): a step whose lanes all take the formula is held
// after its front half, and its back half runs while the next step's front
// half does, so that the long chain of one step overlaps the next one's
// (six vectors in flight, half a chain apart; with two vectors a step the
// loop was about 4 % slower, with four the compiler spilled). A
// step with a lane for the scalar routine goes the common way (the formula
// on every lane, then the routine on the flagged ones, lowest first) once
// the held step is stored. The back half reads the step's arguments again,
// through addresses the compiler cannot match with the first reads (they
// are still unchanged: a step is stored after its own back half, so r may
// be a or b). The arithmetic of every lane and the flags it raises are those
// of the common way; nothing is reported, so the order of the steps' work
// shows nowhere.
constexpr int32_t kHeldVectors = 3;
constexpr int32_t kHeldStep = 4 * kHeldVectors;
// Calls of fewer elements take the common kernel (its blocks of 16).
constexpr int32_t kHeldFrom = 32;
struct HaHeld {
  HaFront f[kHeldVectors];
};
// What the held steps did: the index after the last one, whether a lane
// took the scalar routine and whether such a lane had a signalling NaN.
struct HeldOutcome {
  int32_t end;
  bool settled_any, signalling;
};
// The steps from element `from` while a whole step remains (out of line:
// inlined into the call's frame, its loop was slower).
template <typename FlagsOf>
[[gnu::noinline]] HeldOutcome ha_held_steps(int32_t n, int32_t from, const float* a, const float* b, float* r,
                                            const HighAccuracyVectors* c, const RowTables* tables,
                                            FlagsOf flags_of) {
  namespace settle = qor_vm::settle;
  const auto formula = [c, tables](F4 y, F4 x) { return ha_formula(y, x, *c, *tables); };
  bool settled_any = false, signalling = false;
  const auto fix = settle::silent2([&](float y, float x, float& result) {
    settled_any = true;
    signalling |= settle::signalling_nan(y) || settle::signalling_nan(x);
    qor_vm::atan2::scalar_atan2(&y, &x, &result);
  });
  a += from;
  b += from;
  r += from;
  const int32_t end = from + qor_vm::loops::held_steps<kHeldStep, HaHeld>(
      n - from,
      [&](int32_t i, HaHeld& s) {
        uint32_t flagged = 0;
        for (int32_t k = 0; k < kHeldVectors; ++k) {
          const F4 y = _mm_loadu_ps(a + i + 4 * k), x = _mm_loadu_ps(b + i + 4 * k);
          flagged |= flags_of(y, x);
          s.f[k] = ha_front(y, x, *c, *tables);
        }
        return flagged == 0;
      },
      [&](const HaHeld& s, int32_t i) {
        const float* ya = a + i;
        const float* xb = b + i;
        __asm__("" : "+r"(ya), "+r"(xb));
        F4 z[kHeldVectors];
        for (int32_t k = 0; k < kHeldVectors; ++k)
          z[k] = ha_back(s.f[k], _mm_loadu_ps(ya + 4 * k), _mm_loadu_ps(xb + 4 * k), *c, *tables);
        for (int32_t k = 0; k < kHeldVectors; ++k) _mm_storeu_ps(r + i + 4 * k, z[k]);
      },
      [&](int32_t i, const HaHeld&) {
        qor_vm::loops::lanewise2<F4>(qor_vm::loops::Unit<kHeldStep>{from + i, kHeldStep}, a - from, b - from,
                                     r - from, formula, flags_of, fix, qor_vm::loops::Fill::kPad, 0.75f);
      });
  return {end, settled_any, signalling};
}

// The steps of the asm loop (satan2_ha_long.cpp) from element `from`
// while a whole step remains; a step that is not clean goes the common way
// (the formula on every lane, then the routine on the flagged ones), and
// the loop starts again after it.
template <bool Flush, typename FlagsOf>
[[gnu::noinline]] HeldOutcome ha_asm_held_steps(int32_t n, int32_t from, const float* a, const float* b, float* r,
                                                const HighAccuracyVectors* c, const RowTables* tables,
                                                FlagsOf flags_of) {
  namespace settle = qor_vm::settle;
  const auto formula = [c, tables](F4 y, F4 x) { return ha_formula(y, x, *c, *tables); };
  bool settled_any = false, signalling = false;
  const auto fix = settle::silent2([&](float y, float x, float& result) {
    settled_any = true;
    signalling |= settle::signalling_nan(y) || settle::signalling_nan(x);
    qor_vm::atan2::scalar_atan2(&y, &x, &result);
  });
  namespace steps = qor_vm::invtrig::satan2_ha_long;
  constexpr int32_t kStep = steps::kStep;
  int32_t i = from;
  while (n - i >= kStep) {
    const int64_t whole = (n - i) / kStep;
    const int64_t ran =
        Flush ? steps::flush_band(a + i, b + i, r + i, whole) : steps::wide_band(a + i, b + i, r + i, whole);
    i += static_cast<int32_t>(ran) * kStep;
    if (ran < whole) {
      qor_vm::loops::lanewise2<F4>(qor_vm::loops::Unit<kStep>{i, kStep}, a, b, r, formula, flags_of, fix,
                                   qor_vm::loops::Fill::kPad, 0.75f);
      i += kStep;
    }
  }
  return {i, settled_any, signalling};
}

// Calls of kHeldFrom elements or more: the walk and settling of the common
// kernel (atan2_core.h), its blocks after the head replaced by the steps of
// the asm loop (satan2_ha_long.cpp; the held steps where it is not built).
[[gnu::noinline]] void ha_long_kernel(int32_t n, const float* a, const float* b, float* r) {
  const HighAccuracyVectors* c = opaque(&kHaVectors);
  const RowTables* tables = opaque(&kRowTables);
  const auto formula = [c, tables](F4 y, F4 x) { return ha_formula(y, x, *c, *tables); };
  namespace loops = qor_vm::loops;
  namespace settle = qor_vm::settle;
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&](const qor_vm::FpFrame& frame) {
    bool settled_any = false, signalling = false;
    const auto fix = settle::silent2([&](float y, float x, float& result) {
      settled_any = true;
      signalling |= settle::signalling_nan(y) || settle::signalling_nan(x);
      qor_vm::atan2::scalar_atan2(&y, &x, &result);
    });
    const auto run = [&](auto flush, auto flags_of) __attribute__((always_inline)) {
      auto body = [&](auto unit) __attribute__((always_inline)) {
        loops::lanewise2<F4>(unit, a, b, r, formula, flags_of, fix, loops::Fill::kPad, 0.75f);
      };
      const int32_t head = loops::HeadToBoundary<4>::run(n, a, body);
      HeldOutcome held;
      if constexpr (qor_vm::invtrig::satan2_ha_long::kBuilt) {
        held = ha_asm_held_steps<decltype(flush)::value>(n, head, a, b, r, c, tables, flags_of);
      } else {
        held = ha_held_steps(n, head, a, b, r, c, tables, flags_of);
      }
      settled_any |= held.settled_any;
      signalling |= held.signalling;
      loops::walk_from<loops::Blocks<4>, loops::Rest<4>>(n, held.end, body);
    };
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0) {
      run(std::true_type{}, qor_vm::atan2::FlushBandFlags{});
    } else {
      run(std::false_type{}, [](F4 y, F4 x) { return qor_vm::atan2::flags(y, x); });
    }
    if (__builtin_expect(settled_any, 0)) {
      settle::FlagLedger<>(frame).take_back(signalling ? settle::kFlagInvalid : 0u);
    }
  });
}

// Shorter calls: the common kernel. Both kernels out of line, so that the
// test of n does not change the short calls' code (with the long kernel
// inlined beside it, or the test alone before it, calls of 16 elements
// took about 1 % longer).
[[gnu::noinline]] void ha_short_kernel(int32_t n, const float* a, const float* b, float* r) {
  const HighAccuracyVectors* c = opaque(&kHaVectors);
  const RowTables* tables = opaque(&kRowTables);
  qor_vm::atan2::kernel<F4, 16>(n, a, b, r, [c, tables](F4 y, F4 x) { return ha_formula(y, x, *c, *tables); },
                                qor_vm::atan2::FlushBandFlags{});
}

}  // namespace

extern "C" int32_t qor_zam_kernel_sAtan2_callout(const float* y, const float* x, float* r) {
  return qor_vm::atan2::scalar_atan2(y, x, r);
}

extern "C" void qor_zam_kernel_sAtan2_LA(int32_t n, const float* a, const float* b, float* r) {
  if (n >= kRatioHeldFrom) {
    ratio_long_kernel<true>(n, a, b, r);
  } else {
    ratio_short_kernel<true>(n, a, b, r);
  }
}

extern "C" void qor_zam_kernel_sAtan2_HA(int32_t n, const float* a, const float* b, float* r) {
  if (n >= kHeldFrom) {
    ha_long_kernel(n, a, b, r);
  } else {
    ha_short_kernel(n, a, b, r);
  }
}

extern "C" void qor_zam_kernel_sAtan2_EP(int32_t n, const float* a, const float* b, float* r) {
  if (n >= kRatioHeldFrom) {
    ratio_long_kernel<false>(n, a, b, r);
  } else {
    ratio_short_kernel<false>(n, a, b, r);
  }
}

// Accuracy: the error bound of each slot in ulps, the largest error over the hard cases
// and over random pairs against MPFR (the long sweep's sample and the
// random-argument audit's), rounded up.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA, 4.6},
                                                        {qor_vm::accuracy::kHA, 1.0},
                                                        {qor_vm::accuracy::kEP, 3780}};
// The polynomials of the record (the coefficients of the shared float arc
// tangent record, on this kernel's intervals): relative errors against arctan, measured in MPFR with the coefficients as
// stored. Enhanced performance and low accuracy: t P(t^2) on t = min/max in
// [0, 1]; high accuracy: t + t s P(s) on |t| up to 0.375 in row 0 (below
// 0.38 in the others); and the scalar routine's series. The intervals swept:
// atan2_core.h's float rows.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Fit kFits[] = {
    {"ep: arctan t on t", {0.0, 1.0}, 2.3e-4, acc::Fit::kRelative, nullptr},
    {"la: arctan t on t", {0.0, 1.0}, 4.7e-8, acc::Fit::kRelative, nullptr},
    {"ha: arctan t on t", {0.0, 0.38}, 1.7e-8, acc::Fit::kRelative, nullptr},
    qor_vm::atan2::kScalarFit,
};
}  // namespace
QOR_VM_ACCURACY(s, Atan2, kAccuracyBounds, {}, qor_vm::atan2::kFloatSweeps, kFits)

QOR_VM_FAMILY(s, Atan2, BINARY, qor_zam_kernel_sAtan2_LA, qor_zam_kernel_sAtan2_HA, qor_zam_kernel_sAtan2_EP, 9.79f,
              25.69f, 8.46f)
