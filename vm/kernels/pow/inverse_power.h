// a^-2, a^-3 and a^-4 as the plain power into r followed by the
// high-accuracy reciprocal kernel on r in place, for the low-accuracy and
// enhanced-performance power kernels with a scalar exponent of both
// precisions.
//
// Under flush-to-zero a power below the normal range becomes a signed zero,
// and its reciprocal an infinity with a pole report, although the argument
// is not zero and the exact result may be a normal number. In that mode the
// nonzero normal arguments whose power the processor flushes (magnitude
// below a threshold per power, tested on the bits before any product) keep
// their product in the power loop, enter the reciprocal kernel as 1 (which
// it inverts exactly, without report or flag) and then take the power and
// reciprocal of their significand, scaled back by the power of two of their
// exponent: the result of the same operations with no lower end to the
// exponent range, or an infinity where that overflows. Every other element,
// zeros and the subnormal arguments the mode reads as zero included, keeps
// the product, the reciprocal and its report exactly as without the
// threshold, and the default mode does not look at it.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "vm/kernels/pow/pow_common.h"

namespace qor_vm::powk {
namespace {

template <typename T>
struct InverseFormat {
  using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  static constexpr int kFraction = sizeof(T) == 8 ? 52 : 23;
  static constexpr int kBias = sizeof(T) == 8 ? 1023 : 127;
  static constexpr U kMagnitude = ~U{0} >> 1;
  static constexpr U kExponent = U{sizeof(T) == 8 ? 0x7FFu : 0xFFu} << kFraction;
  static constexpr U kSmallestNormal = U{1} << kFraction;
  // The smallest magnitude whose power, as the loop forms it under
  // flush-to-zero, is not flushed (its exact square, cube or fourth power is
  // at the smallest normal number or, rounded up, reaches it).
  static constexpr U threshold(int power) {
    if constexpr (sizeof(T) == 8) {
      return power == 2 ? 0x2000000000000000ull : power == 3 ? 0x2AA428A2F98D728Bull : 0x2FF6A09E667F3BCDull;
    } else {
      return power == 2 ? 0x20000000u : power == 3 ? 0x2A800000u : 0x2FB504F4u;
    }
  }
};

// Whether x is a normal number whose power the loop flushes.
template <int Power, typename T>
inline bool flushed_power(T x) {
  using F = InverseFormat<T>;
  return (bits(x) & F::kMagnitude) - F::kSmallestNormal < F::threshold(Power) - F::kSmallestNormal;
}

// 2^e for 1 <= e <= the largest exponent.
template <typename T>
inline T power_of_two(int e) {
  using F = InverseFormat<T>;
  return from_bits(static_cast<typename F::U>(F::kBias + e) << F::kFraction);
}

// 1/x^Power for a normal x below the threshold: the products and the
// quotient on the significand m of x (x = m * 2^e, 1 <= |m| < 2), which
// round as those on x would with an unbounded exponent range, then the
// quotient times 2^(-Power * e) in two exact steps; the second overflows to
// infinity where the result is beyond the range.
template <int Power, typename T>
inline T scaled_inverse_power(T x) {
  using F = InverseFormat<T>;
  const typename F::U u = bits(x);
  const int e = static_cast<int>((u & F::kExponent) >> F::kFraction) - F::kBias;
  const T m = from_bits((u & ~F::kExponent) | (static_cast<typename F::U>(F::kBias) << F::kFraction));
  T p = m * m;
  if constexpr (Power >= 3) p = p * m;
  if constexpr (Power >= 4) p = p * m;
  const T q = T(1) / p;  // |q| in (1/16, 1]
  // Past the largest exponent plus 4 the result overflows whatever q is.
  int scale = -Power * e;
  if (scale > F::kBias + 5) scale = F::kBias + 5;
  const int first = scale / 2;
  return (q * power_of_two<T>(first)) * power_of_two<T>(scale - first);
}

template <int Power, typename T>
void inverse_power(int32_t n, const T* a, T* r, void (*reciprocal)(int32_t, const T*, T*), bool flush) {
  int32_t count = 0;
  if (flush)
    for (int32_t i = 0; i < n; ++i) count += flushed_power<Power>(a[i]);
  if (count == 0) {
    integer_power<Power>(n, a, r);
    reciprocal(n, r, r);
    return;
  }
  // The arguments below the threshold, kept for the end since r may be a.
  struct Flushed {
    int32_t index;
    T x;
  };
  constexpr int32_t kOnStack = 64;
  Flushed on_stack[kOnStack];
  std::unique_ptr<Flushed[]> on_heap;
  Flushed* list = on_stack;
  if (count > kOnStack) {
    on_heap.reset(new (std::nothrow) Flushed[static_cast<size_t>(count)]);
    list = on_heap.get();
  }
  if (list == nullptr) {  // no memory: the plain path
    integer_power<Power>(n, a, r);
    reciprocal(n, r, r);
    return;
  }
  for (int32_t i = 0, k = 0; k < count; ++i)
    if (flushed_power<Power>(a[i])) list[k++] = {i, a[i]};
  integer_power<Power>(n, a, r);
  for (int32_t k = 0; k < count; ++k) r[list[k].index] = T(1);
  reciprocal(n, r, r);
  for (int32_t k = 0; k < count; ++k) r[list[k].index] = scaled_inverse_power<Power>(list[k].x);
}

}  // namespace
}  // namespace qor_vm::powk
