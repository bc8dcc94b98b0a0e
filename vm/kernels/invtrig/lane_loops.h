// The loop shapes of the inverse trigonometric and hyperbolic kernels, over
// the lane types of vm/core/lanes/lanes.h and its helpers.
//
// aligned_kernel: a head up to the first 16-byte boundary of the argument
//   array, a body of whole steps read from aligned addresses, and a tail; the
//   head and the tail go one vector at a time, lanes without an element
//   computing on a filler whose result is dropped. Each vector gets the
//   formula; a step with flagged lanes keeps its results aside, has each
//   flagged lane fixed, lowest first, and is stored afterwards.
//
// callout_kernel: aligned_kernel whose flagged lanes go to a scalar routine
//   and, with a non-zero status, through the reporter.
//
// run_groups, map_groups: groups of a fixed size while enough elements
//   remain, several groups at a time where only their computation sees it,
//   then single elements; a single element is a vector with the element in
//   every lane (broadcast), so that it meets exactly the arithmetic of the
//   groups. (Kernels whose groups decide what is reported, or in which
//   order, take one group at a time with run_blocks of vm/core/frame.h.)
//
// Every step loads its arguments before it stores a result, so r may be a.
#pragma once

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"

namespace qor_vm::loops {

using lanes::Memory;

// The elements of a before its first 16-byte boundary, at most n.
template <typename T>
inline int32_t head_count(const T* a, int32_t n) {
  const auto address = reinterpret_cast<uintptr_t>(a);
  const auto before = static_cast<int32_t>((((address + 15) & ~uintptr_t{15}) - address) / sizeof(T));
  return before < n ? before : n;
}

inline constexpr double kFillerDouble = 0.75;
inline constexpr float kFillerFloat = 0.75f;
template <typename T>
inline constexpr T kFiller = sizeof(T) == 8 ? T(kFillerDouble) : T(kFillerFloat);

// One step of `Vectors` vectors at a + i (count elements in all; fewer than
// a whole step only for the head and the tail): the formula on every vector,
// then fix(index, argument, result) for each flagged live lane, lowest first,
// and the live results stored. formula(V) gives the results, flags(V) a
// lane mask, fix(int32_t, T, T&) may replace one result.
template <typename V, int32_t Vectors, bool Whole, typename T, typename Formula, typename Flags, typename Fix>
inline void aligned_step(int32_t i, int32_t count, const T* a, T* r, Formula& formula, Flags& flags, Fix& fix) {
  constexpr int32_t lanes = Memory<V>::lanes;
  V x[Vectors], y[Vectors];
  uint32_t flagged = 0;
  if constexpr (Whole) {
    for (int32_t k = 0; k < Vectors; ++k) x[k] = Memory<V>::load(a + i + k * lanes);
  } else {
    x[0] = lanes::load_partial(a + i, count, kFiller<T>);
  }
#pragma GCC unroll 16
  for (int32_t k = 0; k < Vectors; ++k) {
    y[k] = formula(x[k]);
    flagged |= flags(x[k]) << (k * lanes);
  }
  if constexpr (!Whole) flagged &= (1u << count) - 1u;
  if (__builtin_expect(flagged != 0, 0)) {
    T in[Vectors * lanes], out[Vectors * lanes];
    for (int32_t k = 0; k < Vectors; ++k) {
      Memory<V>::store(in + k * lanes, x[k]);
      Memory<V>::store(out + k * lanes, y[k]);
    }
    for_each_lane(flagged, [&](int32_t lane) { fix(i + lane, in[lane], out[lane]); });
    for (int32_t k = 0; k < Vectors; ++k) y[k] = Memory<V>::load(out + k * lanes);
  }
  if constexpr (Whole) {
    for (int32_t k = 0; k < Vectors; ++k) Memory<V>::store(r + i + k * lanes, y[k]);
  } else {
    lanes::store_partial(r + i, y[0], count);
  }
}

// The aligned frame: head, body of Step elements, tail (see the top).
template <typename V, int32_t Step, typename T, typename Formula, typename Flags, typename Fix>
inline void aligned_kernel(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags, Fix&& fix) {
  constexpr int32_t lanes = Memory<V>::lanes;
  const int32_t head = head_count(a, n);
  const int32_t body_end = head + (n - head) / Step * Step;
  if (head > 0) aligned_step<V, 1, false>(0, head, a, r, formula, flags, fix);
  // Two steps at a time where they fit: their vectors interleave, and a step's
  // flagged lanes are still fixed in index order before anything later.
  int32_t i = head;
  for (; i + 2 * Step <= body_end; i += 2 * Step)
    aligned_step<V, 2 * Step / lanes, true>(i, 2 * Step, a, r, formula, flags, fix);
  if (i < body_end) aligned_step<V, Step / lanes, true>(i, Step, a, r, formula, flags, fix);
  for (int32_t i = body_end; i < n; i += lanes) {
    const int32_t count = n - i < lanes ? n - i : lanes;
    if (count == lanes) {
      aligned_step<V, 1, true>(i, lanes, a, r, formula, flags, fix);
    } else {
      aligned_step<V, 1, false>(i, count, a, r, formula, flags, fix);
    }
  }
}

// The aligned frame with the usual fix: each flagged lane goes to the scalar
// routine callout(&argument, &result) -> status; a non-zero status stores
// the result in r[i], reports it under `name` and takes r[i] back.
template <typename V, int32_t Step, typename T, typename Formula, typename Flags, typename Callout>
inline void callout_kernel(int32_t n, const T* a, T* r, Formula&& formula, Flags&& flags, Callout&& callout,
                           const char* name) {
  aligned_kernel<V, Step>(n, a, r, formula, flags, [&](int32_t i, T x, T& y) {
    T value;
    const int32_t status = callout(&x, &value);
    y = settle_element(status, i, a, a, r, value, name);
  });
}

// A kernel's flags when no lane is ever special.
struct NoFlags {
  template <typename V>
  uint32_t operator()(V) const {
    return 0;
  }
};
struct NoFix {
  template <typename T>
  void operator()(int32_t, T, T&) const {}
};

}  // namespace qor_vm::loops

namespace qor_vm::loops {

// Groups of Group elements from the start of the arrays, then single
// elements: step.template operator()<Count>(i) handles elements i .. i +
// Count - 1. Where they fit, Wide elements (a multiple of Group) go to one
// call, so that the arithmetic of its groups interleaves; a kernel whose
// groups only compute and store gives the same results either way.
template <int32_t Group, int32_t Wide, typename Step>
inline void run_groups(int32_t n, Step&& step) {
  static_assert(Wide % Group == 0);
  int32_t i = 0;
  for (; i <= n - Wide; i += Wide) step.template operator()<Wide>(i);
  for (; i <= n - Group; i += Group) step.template operator()<Group>(i);
  for (; i < n; ++i) step.template operator()<1>(i);
}

// Count elements at a + i as vectors of the kernel: Count a multiple of the
// lanes (a group), or 1 (a single element in every lane).
template <typename V, int32_t Count, typename T>
struct Group {
  static constexpr int32_t lanes = Memory<V>::lanes;
  static constexpr int32_t vectors = Count == 1 ? 1 : Count / lanes;
  static_assert(Count == 1 || Count % lanes == 0);
  V v[vectors];

  static Group load(const T* p) {
    Group g;
    if constexpr (Count == 1) {
      g.v[0] = lanes::broadcast(*p);
    } else {
      for (int32_t k = 0; k < vectors; ++k) g.v[k] = Memory<V>::load(p + k * lanes);
    }
    return g;
  }
  void store(T* p) const {
    if constexpr (Count == 1) {
      *p = lanes::first_lane(v[0]);
    } else {
      for (int32_t k = 0; k < vectors; ++k) Memory<V>::store(p + k * lanes, v[k]);
    }
  }
  // One bit per element, lowest element first, from a lane test per vector.
  template <typename Test>
  uint32_t mask(Test&& test) const {
    uint32_t m = 0;
    for (int32_t k = 0; k < vectors; ++k) m |= lanes::lane_mask(test(v[k])) << (k * lanes);
    return Count == 1 ? m & 1u : m;
  }
  // Element k, 0 <= k < Count.
  T at(int32_t k) const {
    T out[vectors * lanes];
    for (int32_t j = 0; j < vectors; ++j) Memory<V>::store(out + j * lanes, v[j]);
    return out[k];
  }
  template <typename F>
  Group map(F&& f) const {
    Group g;
#pragma GCC unroll 16
    for (int32_t k = 0; k < vectors; ++k) g.v[k] = f(v[k]);
    return g;
  }
};

// Groups that only compute and store: GroupSize elements at a time (Wide where
// they fit), then single elements, each vector through the formula.
template <typename V, int32_t GroupSize, int32_t Wide, typename T, typename Formula>
inline void map_groups(int32_t n, const T* a, T* r, Formula&& formula) {
  run_groups<GroupSize, Wide>(
      n, [&]<int32_t Count>(int32_t i) { loops::Group<V, Count, T>::load(a + i).map(formula).store(r + i); });
}

}  // namespace qor_vm::loops
