// The loop anatomies of the rounding and Modf kernels, over the registers of
// vm/core/lanes/register.h (bit views, pinned arithmetic, Register<T>).
#pragma once

#include <smmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/walk.h"

namespace qor_vm::kernels {

// ---- Loop anatomies -------------------------------------------------------------------
// Value of the lanes that a masked head or tail block does not own.
template <typename T>
inline constexpr T kAbsentLane = T(0.75);

// The plain loop: masked register-wide blocks up to 16-byte alignment of a,
// then steps of Step elements, then masked blocks for the tail. step(i, count)
// computes elements i .. i + count - 1 of one register; it is given the
// argument register and stores its own results. Absent lanes hold 0.75 and
// are not stored.
template <typename T, int32_t Step, typename Body>
inline void plain_loop(int32_t n, const T* a, Body&& body) {
  using R = Register<T>;
  constexpr int32_t lanes = R::lanes;
  // body(i, x, count): the register x holds a[i .. i + count - 1] in its
  // first count lanes; it stores those lanes' results.
  // The lanes are gathered in registers: a register loaded from scalar
  // stores just made to the stack waits for them to leave the store buffer.
  const auto masked = [&](int32_t i, int32_t count) {
    body(i, count == lanes ? R::load(a + i) : lanes::load_partial(a + i, count, kAbsentLane<T>),
         count);
  };
  static_assert(Step != lanes && Step % lanes == 0);
  // The head (none when a is not aligned to its element size) and the tail
  // pieces are register-wide units through the scratch; the steps are read
  // directly.
  loops::walk<loops::HeadToBoundaryIfAligned<lanes>, loops::Blocks<Step>, loops::Pieces<lanes>>(
      n, a, [&](auto unit) {
        const int32_t i = unit.begin;
        if constexpr (decltype(unit)::max == Step) {
          typename R::Type x[Step / lanes];
          for (int32_t k = 0; k < Step / lanes; ++k) x[k] = R::load(a + i + k * lanes);
          for (int32_t k = 0; k < Step / lanes; ++k) body(i + k * lanes, x[k], lanes);
        } else {
          masked(i, unit.count);
        }
      });
}

// The hand-scheduled loop: steps of Step elements from the first element with
// unaligned loads, then the last n mod Step elements one at a time.
// vector(x) and scalar(x) compute the results of one register and of one
// element.
template <typename T, int32_t Step, typename Vector, typename Scalar>
inline void hand_scheduled_loop(int32_t n, const T* a, T* r, Vector&& vector, Scalar&& scalar) {
  using R = Register<T>;
  constexpr int32_t count = Step / R::lanes;
  loops::walk<loops::Blocks<Step>, loops::Elements>(n, [&](auto unit) {
    const int32_t i = unit.begin;
    if constexpr (decltype(unit)::max == Step) {
      typename R::Type x[count];
      for (int32_t k = 0; k < count; ++k) x[k] = R::load(a + i + k * R::lanes);
      for (int32_t k = 0; k < count; ++k) x[k] = vector(x[k]);
      for (int32_t k = 0; k < count; ++k) R::store(r + i + k * R::lanes, x[k]);
    } else {
      r[i] = scalar(a[i]);
    }
  });
}

// Stores the first count lanes of v to p.
template <typename T>
inline void store_lanes(T* p, typename Register<T>::Type v, int32_t count) {
  using R = Register<T>;
  if (count == R::lanes) {
    R::store(p, v);
    return;
  }
  using V = std::conditional_t<std::is_same_v<T, float>, lanes::F4, lanes::D2>;
  const V lanes_of_v = v;
  lanes::store_partial(p, lanes_of_v, count);
}

}  // namespace qor_vm::kernels
