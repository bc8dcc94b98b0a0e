// The rounding kernels' loops: one rounding instruction per register with a
// fixed immediate (bits 0-1 the direction, bit 2 the direction of the
// control register instead, bit 3 no inexact flag).
#pragma once

#include "vm/core/kernels/kernel_support.h"

namespace qor_vm::kernels {

inline constexpr int kRoundNearestEven = 0x0;
inline constexpr int kRoundDown = 0x1;
inline constexpr int kRoundUp = 0x2;
inline constexpr int kRoundTowardZero = 0x3;
inline constexpr int kRoundCurrent = 0x4;             // direction of the caller's register
inline constexpr int kRoundCurrentQuiet = 0x4 | 0x8;  // the same, inexact suppressed

// Ceil, Floor, Trunc: plain loop of eight elements a step under the mode's
// control setting; the direction comes from the immediate.
template <typename T, int Immediate>
inline void directed_rounding(int32_t n, const T* a, T* r) {
  using R = Register<T>;
  kernel_call<Settings::kMode>(n, [&] {
    plain_loop<T, 8>(n, a, [&](int32_t i, typename R::Type x, int32_t count) {
      store_lanes<T>(r + i, R::template round<Immediate>(x), count);
    });
  });
}

// Rint and NearbyInt: no mode, no change of the control register; steps of
// Step elements from the start, the rest one at a time.
template <typename T, int32_t Step, int Immediate>
inline void current_direction_rounding(int32_t n, const T* a, T* r) {
  using R = Register<T>;
  kernel_call<Settings::kNone>(n, [&] {
    hand_scheduled_loop<T, Step>(
        n, a, r, [](typename R::Type x) { return R::template round<Immediate>(x); },
        [](T x) { return R::template round<Immediate>(x); });
  });
}

// Round, halfway cases away from zero: |x| rounded to nearest even, plus one
// where that went down from exactly one half (y - n is exact), then x's sign
// put back by OR, so that NaNs and zeros keep their sign. The halfway test
// subtracts from zero in the lanes of infinities and NaNs, so that an
// infinity raises no invalid flag from inf - inf.
template <typename T>
inline typename Register<T>::Type round_half_away(typename Register<T>::Type x) {
  using R = Register<T>;
  const auto sign = R::sign_bits(x);
  const auto y = R::magnitude(x);
  auto nearest = R::template round<kRoundNearestEven>(y);
  const auto difference = sub(R::bit_andnot(R::magnitude_not_finite(y), y), nearest);
  const auto halfway = R::equal(difference, R::fill(T(0.5)));
  nearest = add(nearest, R::bit_and(halfway, R::fill(T(1))));
  return R::bit_or(nearest, sign);
}

inline double round_half_away(double x) {
  const uint64_t sign = bits_of(x) & 0x8000000000000000ull;
  const double y = double_from_bits(bits_of(x) & ~0x8000000000000000ull);
  double nearest = Register<double>::round<kRoundNearestEven>(y);
  const bool finite = (bits_of(x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
  if (finite && sub(y, nearest) == 0.5) nearest = add(nearest, 1.0);
  return double_from_bits(bits_of(nearest) | sign);
}

inline float round_half_away(float x) {
  const uint32_t sign = bits_of(x) & 0x80000000u;
  const float y = float_from_bits(bits_of(x) & ~0x80000000u);
  float nearest = Register<float>::round<kRoundNearestEven>(y);
  const bool finite = (bits_of(x) & 0x7F800000u) != 0x7F800000u;
  if (finite && sub(y, nearest) == 0.5f) nearest = add(nearest, 1.0f);
  return float_from_bits(bits_of(nearest) | sign);
}

template <typename T, int32_t Step>
inline void halfway_away_rounding(int32_t n, const T* a, T* r) {
  using R = Register<T>;
  kernel_call<Settings::kMode>(n, [&] {
    hand_scheduled_loop<T, Step>(
        n, a, r, [](typename R::Type x) { return round_half_away<T>(x); },
        [](T x) { return round_half_away(x); });
  });
}

}  // namespace qor_vm::kernels
