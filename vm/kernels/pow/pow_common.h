// Bit access and the processor estimates shared by the power and root
// kernels. Everything here is exact integer work or a single instruction; the
// kernels' arithmetic stays in their own files.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vm/core/lanes/held.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/take_back.h"
#include "vm/core/loops/walk.h"

namespace qor_vm::powk {

// The flag ledger of the kernels whose scalar routines run after their
// blocks' formula: invalid and overflow of the discarded lanes are taken
// back before each routine (a call that loaded its own MXCSR takes nothing
// back); divide-by-zero is the lanes' own.
using RoutineFlags = settle::FlagLedger<settle::kInvalidOrOverflow, settle::OnLoadedCsr::kNothing>;

// The encodings of doubles and floats (and of the lane vectors), and the
// values of encodings: the vector-math core's, so that every kernel sees
// one set (with its overload for literals of 64-bit patterns, which are
// unsigned long long, a type of their own).
using lanes::bits;
using lanes::from_bits;

// High 32 bits of the encoding, and the biased exponent field.
inline uint32_t high_word(double x) { return static_cast<uint32_t>(bits(x) >> 32); }
inline uint32_t exponent_field(double x) { return static_cast<uint32_t>(bits(x) >> 52) & 0x7FFu; }
inline double from_words(uint32_t high, uint32_t low) {
  return from_bits((static_cast<uint64_t>(high) << 32) | low);
}
// x with its low `count` bits cleared (a head with few significant bits).
inline double clear_low_bits(double x, int count) {
  return from_bits(bits(x) & (~uint64_t{0} << count));
}
// x with its exponent field replaced (sign and fraction kept).
inline double with_exponent_field(double x, uint32_t field) {
  return from_bits((bits(x) & 0x800FFFFFFFFFFFFFull) | (static_cast<uint64_t>(field) << 52));
}
// 2^e for a biased exponent field 1..2046.
inline double power_of_two_field(uint32_t field) {
  return from_bits(static_cast<uint64_t>(field) << 52);
}

inline constexpr uint64_t kDefaultNan = 0xFFF8000000000000ull;
inline double default_nan() { return from_bits(kDefaultNan); }

// The processor's single-precision estimates (relative error at most
// 1.5 * 2^-12).
inline float reciprocal_sqrt_estimate(float m) {
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(m)));
}
inline float reciprocal_estimate(float m) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(m))); }

// Seed of 1/sqrt(x) for a positive normal x: the single estimate of the 23
// leading fraction bits (with the lowest exponent bit, so that the value is
// in [1, 4)), moved into double precision by integer work on the exponent.
// Cut (the default) keeps the estimate's 20 leading fraction bits, so that
// the seed has 21 significant bits and its square is exact; otherwise the
// whole estimate is kept (24 bits, its square still exact).
template <bool Cut = true>
inline double reciprocal_sqrt_seed(double x) {
  const uint64_t xb = bits(x);
  const uint32_t h = static_cast<uint32_t>(xb >> 32);
  const uint32_t m_bits = ((static_cast<uint32_t>(xb >> 29) & 0x00FFFFFFu) ^ 0x00800000u) + 0x3F800000u;
  const float s = reciprocal_sqrt_estimate(from_bits(m_bits));
  const uint32_t y_high = (bits(s) >> 3) + 0x57F00000u - (((h - 0x00100000u) & 0xFFE00000u) >> 1);
  return from_words(y_high, Cut ? 0u : bits(s) << 29);
}

// The seed rule above for four doubles at once (x01 holds lanes 0 and 1,
// x23 lanes 2 and 3), giving the same bits per lane. It also returns, in
// `rejected`, a mask with bit l set when lane l is not a positive normal
// finite number; such lanes get a meaningless seed. Only integer work and the
// packed estimate run here, so no floating-point flag is raised whatever the
// lanes hold.
template <bool Cut = true>
inline void reciprocal_sqrt_seed4(__m128d x01, __m128d x23, __m128d& y01, __m128d& y23, int& rejected) {
  const __m128 x01s = _mm_castpd_ps(x01), x23s = _mm_castpd_ps(x23);
  const __m128i h = _mm_castps_si128(_mm_shuffle_ps(x01s, x23s, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i f01 = _mm_srli_epi64(_mm_castpd_si128(x01), 29);
  const __m128i f23 = _mm_srli_epi64(_mm_castpd_si128(x23), 29);
  const __m128i f =
      _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(f01), _mm_castsi128_ps(f23), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i m_bits = _mm_add_epi32(
      _mm_xor_si128(_mm_and_si128(f, _mm_set1_epi32(0x00FFFFFF)), _mm_set1_epi32(0x00800000)),
      _mm_set1_epi32(0x3F800000));
  const __m128i s = _mm_castps_si128(_mm_rsqrt_ps(_mm_castsi128_ps(m_bits)));
  const __m128i e = _mm_srli_epi32(
      _mm_and_si128(_mm_sub_epi32(h, _mm_set1_epi32(0x00100000)), _mm_set1_epi32(static_cast<int>(0xFFE00000u))), 1);
  const __m128i y_high = _mm_sub_epi32(_mm_add_epi32(_mm_srli_epi32(s, 3), _mm_set1_epi32(0x57F00000)), e);
  const __m128i y_low = Cut ? _mm_setzero_si128() : _mm_slli_epi32(s, 29);
  y01 = _mm_castsi128_pd(_mm_unpacklo_epi32(y_low, y_high));
  y23 = _mm_castsi128_pd(_mm_unpackhi_epi32(y_low, y_high));
  // h - 0x00100000 > 0x7FDFFFFF unsigned, tested as a signed comparison after
  // moving the range down by 2^31.
  const __m128i shifted = _mm_sub_epi32(h, _mm_set1_epi32(static_cast<int>(0x80100000u)));
  rejected = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(shifted, _mm_set1_epi32(-0x00200001))));
}

// Mask of the 32-bit lanes of v above the bound, as one signed comparison.
// The bound is hidden from the compiler, which would otherwise rewrite
// v > c as v >= c + 1 and take two instructions (a minimum and an equality).
inline __m128i lanes_above(__m128i v, int32_t bound) {
  return _mm_cmpgt_epi32(v, qor_vm::lanes::held(_mm_set1_epi32(bound)));
}

// Arithmetic in a fixed operand order: pinned::add(a, b) keeps a's NaN when
// both are NaN (the compiler may not commute it); pinned::div is never
// folded at compile time, so it raises the flags of the operation.
namespace pinned = qor_vm::kernels;

// The default NaN of an invalid operation (0/0), with its invalid flag, for
// an element that has reached this point. The zero is held in place first:
// a pinned division of constants is a statement without side effects, which
// the compiler may move out of a loop to the start of the call, where it
// would raise invalid for every call whether or not an element needs it.
inline double invalid_operation_nan() {
  double zero = 0.0;
  pinned::settled(zero);
  return pinned::div(zero, zero);
}
// x*y with its flags (an overflow of big*big, an underflow of tiny*tiny),
// for the element that reaches this point only: held in place for the
// same reason.
template <typename T>
inline T product_in_place(T x, T y) {
  pinned::settled(x);
  return pinned::mul(x, y);
}

// A walk body (vm/core/loops/walk.h) for kernels that treat a whole unit of
// Size elements by block(begin) and any other unit by rest(begin, count), or
// by rest(begin) when the other units are single elements.
template <int32_t Size, typename Block, typename Rest>
inline auto by_unit(Block&& block, Rest&& rest) {
  return [&block, &rest](auto unit) {
    if constexpr (decltype(unit)::max == Size) {
      block(unit.begin);
    } else if constexpr (decltype(unit)::max == 1) {
      rest(unit.begin);
    } else {
      rest(unit.begin, unit.count);
    }
  };
}

// a^2, (a*a)*a or ((a*a)*a)*a as plain products from left to right, a
// vector of two doubles or four floats at a time.
template <int Power, typename T>
void integer_power(int32_t n, const T* a, T* r) {
  using V = std::conditional_t<sizeof(T) == 8, lanes::D2, lanes::F4>;
  using M = lanes::Memory<V>;
  auto power = [](auto x) {
    auto p = x * x;
    if constexpr (Power >= 3) p = p * x;
    if constexpr (Power >= 4) p = p * x;
    return p;
  };
  // A single element is the first lane of a vector padded with ones, which
  // raise no flag.
  loops::walk<loops::Blocks<M::lanes>, loops::Elements>(
      n, [&](auto unit) { loops::pure<V>(unit, a, r, power, loops::Fill::kPad, T{1}); });
}

// Whether a double is a positive normal finite number (high word in
// [0x00100000, 0x7FEFFFFF]).
inline bool positive_normal(double x) { return high_word(x) - 0x00100000u <= 0x7FDFFFFFu; }

}  // namespace qor_vm::powk
