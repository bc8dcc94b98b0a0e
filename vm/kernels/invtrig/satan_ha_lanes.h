// The float arc tangent's constants and its high-accuracy formula on
// vectors, for the kernels (satan.cpp) and the high-accuracy long calls
// (satan_ha_long.cpp).
#pragma once

#include <bit>
#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/encodings.h"

namespace qor_vm::invtrig::satan_ha_long {
// The high-accuracy kernel for calls of 32 elements and more
// (satan_ha_long.cpp), with its own frame.
void run(int32_t n, const float* a, float* r);
}  // namespace qor_vm::invtrig::satan_ha_long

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

}  // namespace
