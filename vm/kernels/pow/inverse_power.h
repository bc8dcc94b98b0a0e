// a^-2, a^-3 and a^-4 as the plain power into r followed by the
// high-accuracy reciprocal kernel on r in place, for the low-accuracy and
// enhanced-performance power kernels with a scalar exponent of both
// precisions.
//
// Two bands of arguments lose the result that way. A finite argument whose
// power overflows gives 1/inf = 0, although its exact result may be a
// normal or subnormal number. Under flush-to-zero, a normal argument whose
// power falls below the normal range gets a zero power, whose reciprocal
// is an infinity with a pole report. The arguments of these bands (tested
// on the bits before any product, and for the large ones on the power the
// loop formed) keep their product in the power loop,
// enter the reciprocal kernel as 1 (which it inverts exactly, without
// report or flag) and then take the power and reciprocal of their
// significand, scaled back by the power of two of their exponent: the
// result of the same operations with no bounds to the exponent range, an
// infinity where that overflows. Left as they were are the large arguments
// whose power stays finite or whose result is zero (rounded, or flushed in
// that mode: the plain form's zero, without the underflow flag); zeros, the subnormal arguments,
// the small ones in the default mode and every other element keep the product, the
// reciprocal and its report exactly as without the bands.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "vm/core/state.h"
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
  static constexpr U kInfinity = kExponent;
  // A magnitude below the smallest whose power overflows: 2^(m/Power - 1)
  // with 2^m the bound of the range.
  static constexpr U large(int power) {
    return static_cast<U>(kBias + (kBias + 1) / power - 1) << kFraction;
  }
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

// Whether x is finite and at least large(Power): its power may overflow.
template <int Power, typename T>
inline bool large_power(T x) {
  using F = InverseFormat<T>;
  return (bits(x) & F::kMagnitude) - F::large(Power) < F::kInfinity - F::large(Power);
}

// 2^e for the smallest normal exponent <= e <= the largest exponent.
template <typename T>
inline T power_of_two(int e) {
  using F = InverseFormat<T>;
  return from_bits(static_cast<typename F::U>(F::kBias + e) << F::kFraction);
}

// 1/x^Power for a normal x of the bands: the products and the quotient on
// the significand m of x (x = m * 2^e, 1 <= |m| < 2), which round as those
// on x would with an unbounded exponent range, then the quotient q times
// 2^(-Power * e) in two steps, the first exact; the second overflows to
// infinity or rounds into the subnormal range where the result is beyond
// the normal range. The two factors of the second step are returned apart,
// so that the caller can see whether the result rounds to zero before it
// is formed.
template <typename T>
struct ScaledParts {
  T partial;  // q times the first power of two, exact
  T factor;   // the second power of two
};

template <int Power, typename T>
inline ScaledParts<T> scaled_parts(T x) {
  using F = InverseFormat<T>;
  const typename F::U u = bits(x);
  const int e = static_cast<int>((u & F::kExponent) >> F::kFraction) - F::kBias;
  const T m = from_bits((u & ~F::kExponent) | (static_cast<typename F::U>(F::kBias) << F::kFraction));
  T p = m * m;
  if constexpr (Power >= 3) p = p * m;
  if constexpr (Power >= 4) p = p * m;
  const T q = T(1) / p;  // |q| in (1/16, 1]
  // Past the largest exponent plus 4 the result overflows whatever q is;
  // below the smallest subnormal exponent minus 4 it is zero.
  int scale = -Power * e;
  if (scale > F::kBias + 5) scale = F::kBias + 5;
  if (scale < -(F::kBias + F::kFraction + 3)) scale = -(F::kBias + F::kFraction + 3);
  const int first = scale / 2;
  return {q * power_of_two<T>(first), power_of_two<T>(scale - first)};
}

template <int Power, typename T>
inline T scaled_inverse_power(T x) {
  const ScaledParts<T> s = scaled_parts<Power>(x);
  return s.partial * s.factor;
}

// Whether partial * factor, with a factor 2^s below 1, is zero: it rounds
// to zero when |partial| is at most half the smallest subnormal number over
// 2^s, and under flush-to-zero it is flushed when |partial| is below the
// smallest normal number over 2^s (both normal); compared on the bits,
// which raises no flag.
template <typename T>
inline bool zero_result(ScaledParts<T> s, bool flush) {
  using F = InverseFormat<T>;
  const int e = static_cast<int>((bits(s.factor) & F::kExponent) >> F::kFraction) - F::kBias;
  const auto magnitude = bits(s.partial) & F::kMagnitude;
  if (flush) return magnitude < bits(power_of_two<T>(1 - F::kBias - e));
  return magnitude <= bits(power_of_two<T>(-(F::kBias + F::kFraction) - e));
}

// Whether a banded argument x, whose power the loop formed as p, takes the
// scaled form: every one but the large arguments whose power stayed finite
// or whose result is zero.
template <int Power, typename T>
inline bool takes_scaled_form(T x, T p, bool flush) {
  if (!large_power<Power>(x)) return true;
  if ((bits(p) & InverseFormat<T>::kMagnitude) != InverseFormat<T>::kInfinity) return false;
  return !zero_result(scaled_parts<Power>(x), flush);
}

// The power of one element as the loop forms it: the same products in the
// same order.
template <int Power, typename T>
inline T loop_power(T x) {
  T p = x * x;
  if constexpr (Power >= 3) p = p * x;
  if constexpr (Power >= 4) p = p * x;
  return p;
}

// The same steps as the listed form below without a list, for a result
// array that does not overlap the arguments: the arguments stay readable
// after the power, so each banded one is found again in a. The elements
// see the same operations, the reciprocal the same array, and the flags of
// the powers and scaled parts formed again are raised already.
template <int Power, typename T>
void inverse_power_apart(int32_t n, const T* a, T* r, void (*reciprocal)(int32_t, const T*, T*), bool flush) {
  auto banded = [flush](T x) { return large_power<Power>(x) | (flush & flushed_power<Power>(x)); };
  integer_power<Power>(n, a, r);
  for (int32_t i = 0; i < n; ++i)
    if (banded(a[i]) && takes_scaled_form<Power>(a[i], r[i], flush)) r[i] = T(1);
  reciprocal(n, r, r);
  for (int32_t i = 0; i < n; ++i) {
    const T x = a[i];
    if (banded(x) && takes_scaled_form<Power>(x, loop_power<Power>(x), flush)) r[i] = scaled_inverse_power<Power>(x);
  }
}

// In place without memory for the whole list: the listed form below on
// pieces of the array that hold at most a stack list of banded arguments
// each, one piece after the other. The reciprocal runs on each piece with
// the interface base at the first element of the array (unless the caller's
// is set), so that its reports count the elements as one call over the
// array would; during a piece the elements of the others hold their
// arguments (those after it) or their results (those before).
template <int Power, typename T>
void inverse_power_in_pieces(int32_t n, T* r, void (*reciprocal)(int32_t, const T*, T*), bool flush) {
  auto banded = [flush](T x) { return large_power<Power>(x) | (flush & flushed_power<Power>(x)); };
  struct Banded {
    int32_t index;
    T x;
  };
  constexpr int32_t kPiece = 64;
  Banded list[kPiece];
  ZamThreadState* state = qor_zam_kernel_GetThreadState();
  const void* caller_base = state->interface_base;
  if (caller_base == nullptr) state->interface_base = r;
  for (int32_t start = 0; start < n;) {
    int32_t count = 0, end = start;
    for (; end < n; ++end) {
      if (!banded(r[end])) continue;
      if (count == kPiece) break;
      list[count++] = {end, r[end]};
    }
    const int32_t length = end - start;
    integer_power<Power>(length, r + start, r + start);
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k)
      if (takes_scaled_form<Power>(list[k].x, r[list[k].index], flush)) list[kept++] = list[k];
    for (int32_t k = 0; k < kept; ++k) r[list[k].index] = T(1);
    reciprocal(length, r + start, r + start);
    for (int32_t k = 0; k < kept; ++k) r[list[k].index] = scaled_inverse_power<Power>(list[k].x);
    start = end;
  }
  state->interface_base = caller_base;
}

template <int Power, typename T>
void inverse_power(int32_t n, const T* a, T* r, void (*reciprocal)(int32_t, const T*, T*), bool flush) {
  int32_t count = 0;
  auto banded = [flush](T x) { return large_power<Power>(x) | (flush & flushed_power<Power>(x)); };
  for (int32_t i = 0; i < n; ++i) count += banded(a[i]);
  if (count == 0) {
    integer_power<Power>(n, a, r);
    reciprocal(n, r, r);
    return;
  }
  // The arguments of the bands, kept for the end since r may be a; those
  // that keep the plain form are dropped from the list once the power is
  // known.
  struct Banded {
    int32_t index;
    T x;
  };
  constexpr int32_t kOnStack = 64;
  Banded on_stack[kOnStack];
  std::unique_ptr<Banded[]> on_heap;
  Banded* list = on_stack;
  if (count > kOnStack) {
    on_heap.reset(new (std::nothrow) Banded[static_cast<size_t>(count)]);
    list = on_heap.get();
  }
  if (list == nullptr) {
    // No memory for the list: apart from the arguments the bands are found
    // again in a, in place the array is taken in pieces; arrays that
    // partly overlap are left to the plain path.
    const uintptr_t from = reinterpret_cast<uintptr_t>(a), to = reinterpret_cast<uintptr_t>(r);
    const uintptr_t bytes = static_cast<uintptr_t>(n) * sizeof(T);
    if (to >= from + bytes || from >= to + bytes) {
      inverse_power_apart<Power>(n, a, r, reciprocal, flush);
      return;
    }
    if (a == r) {
      inverse_power_in_pieces<Power>(n, r, reciprocal, flush);
      return;
    }
    integer_power<Power>(n, a, r);
    reciprocal(n, r, r);
    return;
  }
  for (int32_t i = 0, k = 0; k < count; ++i)
    if (banded(a[i])) list[k++] = {i, a[i]};
  integer_power<Power>(n, a, r);
  int32_t kept = 0;
  for (int32_t k = 0; k < count; ++k) {
    const Banded b = list[k];
    const T p = r[b.index];
    if (large_power<Power>(b.x)) {
      // The power overflowed (with the inexact flag, which the products
      // of the scaled form raise again) and the result is not zero.
      if ((bits(p) & InverseFormat<T>::kMagnitude) != InverseFormat<T>::kInfinity) continue;
      if (zero_result(scaled_parts<Power>(b.x), flush)) continue;
    }
    list[kept++] = b;
  }
  for (int32_t k = 0; k < kept; ++k) r[list[k].index] = T(1);
  reciprocal(n, r, r);
  for (int32_t k = 0; k < kept; ++k) r[list[k].index] = scaled_inverse_power<Power>(list[k].x);
}

}  // namespace
}  // namespace qor_vm::powk
