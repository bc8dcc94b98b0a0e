// Unit bodies: what a walk (walk.h) runs on each unit.
//
// Lanes<V, Max, T> holds the vectors of one unit of Max elements of T. A
// whole unit is read with unaligned loads; the vector that holds the end of
// a partial unit is built in registers, its absent lanes given by the Fill:
//   kPad          the pad value (always an explicit argument: a pad of 0
//                 would raise divide-by-zero in a logarithm, so each kernel
//                 names the value its formula takes without a flag)
//   kBroadcast    element 0 of the unit (a one-element unit meets exactly
//                 the arithmetic of a whole one)
//   kRepeatFirst  element 0 of the unit, through an aligned scratch copy
// Vectors past the end of a partial unit hold the same filling. Stores write
// the unit's elements only.
//
// pure(unit, a, r, formula, fill, pad): load, formula, store. Never reports.
// lanewise(unit, a, r, formula, flags, policy, fill, pad): the formula on
//   every lane of the unit; flags(vector) gives a lane mask or a comparison;
//   the flagged live lanes go to the settle policy (settle.h), lowest first;
//   a unit without flagged lanes is stored directly. A Step of K units is
//   loaded and computed as a whole, then settled and stored unit by unit in
//   index order, so that results, reports and what a report sees stored are
//   those of K single units.
//
// Every unit loads all its arguments before it stores a result, so r may be
// a.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/settle.h"
#include "vm/core/loops/walk.h"

namespace qor_vm::loops {

enum class Fill { kPad, kBroadcast, kRepeatFirst };

// Copies of a flagged unit's arguments and provisional results. Where a
// routine receives pointers into it, the alignment is part of its contract.
template <typename T, int32_t N, int32_t Align = 64>
struct Scratch {
  alignas(Align) T value[N];
};

// The lane mask of a flags result: as it is, or read from a comparison.
template <typename M>
inline uint32_t mask_of(M m) {
  if constexpr (std::is_integral_v<M>) {
    return static_cast<uint32_t>(m);
  } else {
    return lanes::lane_mask(m);
  }
}

template <typename V, int32_t Max, typename T>
struct Lanes {
  using Memory = lanes::Memory<V>;
  static constexpr int32_t lanes = Memory::lanes;
  static constexpr int32_t vectors = (Max + lanes - 1) / lanes;
  static constexpr int32_t capacity = vectors * lanes;
  static_assert(capacity <= 32, "a unit's lane mask has 32 bits");
  V v[vectors];

  static Lanes load(Unit<Max> unit, const T* a, Fill fill, T pad) {
    Lanes g;
    const T* p = a + unit.begin;
    if (unit.count == capacity) {
      for (int32_t k = 0; k < vectors; ++k) g.v[k] = Memory::load(p + k * lanes);
      return g;
    }
    if (fill == Fill::kRepeatFirst) {
      Scratch<T, capacity, 16> in;
      for (int32_t k = 0; k < capacity; ++k) in.value[k] = p[k < unit.count ? k : 0];
      for (int32_t k = 0; k < vectors; ++k) g.v[k] = Memory::load(in.value + k * lanes);
      return g;
    }
    const T filler = fill == Fill::kBroadcast ? p[0] : pad;
    const int32_t full = unit.count / lanes;
    const int32_t left = unit.count % lanes;
    for (int32_t k = 0; k < vectors; ++k) {
      if (k < full) {
        g.v[k] = Memory::load(p + k * lanes);
      } else if (k == full && left > 0) {
        g.v[k] = lanes::load_partial(p + k * lanes, left, filler);
      } else {
        g.v[k] = lanes::broadcast(filler);
      }
    }
    return g;
  }

  void store(Unit<Max> unit, T* r) const {
    T* p = r + unit.begin;
    if (unit.count == capacity) {
      for (int32_t k = 0; k < vectors; ++k) Memory::store(p + k * lanes, v[k]);
      return;
    }
    const int32_t full = unit.count / lanes;
    const int32_t left = unit.count % lanes;
    for (int32_t k = 0; k < full; ++k) Memory::store(p + k * lanes, v[k]);
    if (left > 0) lanes::store_partial(p + full * lanes, v[full], left);
  }

  // One bit per live element, lowest first, from a lane test per vector.
  template <typename Test>
  uint32_t mask(Unit<Max> unit, Test&& test) const {
    uint32_t m = 0;
    for (int32_t k = 0; k < vectors; ++k) m |= mask_of(test(v[k])) << (k * lanes);
    return unit.count >= 32 ? m : m & ((1u << unit.count) - 1u);
  }

  void spill(T* out) const {
    for (int32_t k = 0; k < vectors; ++k) Memory::store(out + k * lanes, v[k]);
  }
  static Lanes fill_from(const T* in) {
    Lanes g;
    for (int32_t k = 0; k < vectors; ++k) g.v[k] = Memory::load(in + k * lanes);
    return g;
  }

  // Element k of the unit, 0 <= k < capacity.
  T at(int32_t k) const {
    Scratch<T, capacity, 16> out;
    spill(out.value);
    return out.value[k];
  }

  template <typename F>
  Lanes map(F&& f) const {
    Lanes g;
#pragma GCC unroll 16
    for (int32_t k = 0; k < vectors; ++k) g.v[k] = f(v[k]);
    return g;
  }
};

// ---- pure -------------------------------------------------------------------------------
template <typename V, int32_t Max, typename T, typename Formula>
inline void pure(Unit<Max> unit, const T* a, T* r, Formula&& formula, Fill fill, T pad) {
  Lanes<V, Max, T>::load(unit, a, fill, pad).map(formula).store(unit, r);
}

template <typename V, int32_t Max, int32_t K, typename T, typename Formula>
inline void pure(Step<Max, K> step, const T* a, T* r, Formula&& formula, Fill fill, T pad) {
  using L = Lanes<V, Max, T>;
  L y[K];
  for (int32_t k = 0; k < K; ++k) y[k] = L::load(step.unit(k), a, fill, pad);
  for (int32_t k = 0; k < K; ++k) y[k] = y[k].map(formula);
  for (int32_t k = 0; k < K; ++k) y[k].store(step.unit(k), r);
}

// ---- lanewise ---------------------------------------------------------------------------
namespace detail {
// Settles and stores one unit whose arguments x gave the results y.
// The unit's flagged lanes (bit k for lane k) go to the policy, lowest
// first; the unit is stored before the report or after the fixes, as the
// policy says.
template <typename L, int32_t Max, typename T, typename Policy>
inline void settle_flagged_and_store(Unit<Max> unit, const L& x, L y, uint32_t flagged, T* r,
                                     const Policy& policy) {
  if (__builtin_expect(flagged == 0, 1)) {
    y.store(unit, r);
    return;
  }
  Scratch<T, L::capacity> in, out;
  x.spill(in.value);
  y.spill(out.value);
  if constexpr (Policy::kStoresFirst) {
    y.store(unit, r);
    policy.report(flagged, unit.begin, in.value, out.value);
  } else {
    for_each_lane(flagged, [&](int32_t lane) { policy.fix(unit.begin + lane, in.value[lane], out.value[lane]); });
    L::fill_from(out.value).store(unit, r);
  }
}
template <typename L, int32_t Max, typename T, typename Flags, typename Policy>
inline void settle_and_store(Unit<Max> unit, const L& x, L y, T* r, Flags& flags, const Policy& policy) {
  settle_flagged_and_store(unit, x, y, x.mask(unit, flags), r, policy);
}
}  // namespace detail

template <typename V, int32_t Max, typename T, typename Formula, typename Flags, typename Policy>
inline void lanewise(Unit<Max> unit, const T* a, T* r, Formula&& formula, Flags&& flags, const Policy& policy,
                     Fill fill, T pad) {
  using L = Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  detail::settle_and_store(unit, x, x.map(formula), r, flags, policy);
}

template <typename V, int32_t Max, int32_t K, typename T, typename Formula, typename Flags, typename Policy>
inline void lanewise(Step<Max, K> step, const T* a, T* r, Formula&& formula, Flags&& flags, const Policy& policy,
                     Fill fill, T pad) {
  using L = Lanes<V, Max, T>;
  L x[K], y[K];
  for (int32_t k = 0; k < K; ++k) x[k] = L::load(step.unit(k), a, fill, pad);
  for (int32_t k = 0; k < K; ++k) y[k] = x[k].map(formula);
  for (int32_t k = 0; k < K; ++k) detail::settle_and_store(step.unit(k), x[k], y[k], r, flags, policy);
}

// ---- lanewise on two arguments ---------------------------------------------------------
// The same for (a, b) -> r: formula(x, y), flags(x, y), and a policy with
// fix(index, x, y, result&) (settle::through_reporter with both arrays, or
// a silent fix of two arguments). Both arguments of a partial unit get the
// same fill and pad.
namespace detail {
template <typename L, int32_t Max, typename T, typename Flags, typename Policy>
inline void settle_and_store2(Unit<Max> unit, const L& x, const L& y, L z, T* r, Flags& flags,
                              const Policy& policy) {
  uint32_t flagged = 0;
  for (int32_t k = 0; k < L::vectors; ++k) flagged |= mask_of(flags(x.v[k], y.v[k])) << (k * L::lanes);
  if (unit.count < 32) flagged &= (1u << unit.count) - 1u;
  if (__builtin_expect(flagged == 0, 1)) {
    z.store(unit, r);
    return;
  }
  Scratch<T, L::capacity> in_x, in_y, out;
  x.spill(in_x.value);
  y.spill(in_y.value);
  z.spill(out.value);
  for_each_lane(flagged, [&](int32_t lane) {
    policy.fix(unit.begin + lane, in_x.value[lane], in_y.value[lane], out.value[lane]);
  });
  L::fill_from(out.value).store(unit, r);
}
template <typename L, typename Formula>
inline L map2(const L& x, const L& y, Formula& formula) {
  L z;
#pragma GCC unroll 16
  for (int32_t k = 0; k < L::vectors; ++k) z.v[k] = formula(x.v[k], y.v[k]);
  return z;
}
}  // namespace detail

template <typename V, int32_t Max, typename T, typename Formula, typename Flags, typename Policy>
inline void lanewise2(Unit<Max> unit, const T* a, const T* b, T* r, Formula&& formula, Flags&& flags,
                      const Policy& policy, Fill fill, T pad) {
  using L = Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  const L y = L::load(unit, b, fill, pad);
  detail::settle_and_store2(unit, x, y, detail::map2(x, y, formula), r, flags, policy);
}

template <typename V, int32_t Max, int32_t K, typename T, typename Formula, typename Flags, typename Policy>
inline void lanewise2(Step<Max, K> step, const T* a, const T* b, T* r, Formula&& formula, Flags&& flags,
                      const Policy& policy, Fill fill, T pad) {
  using L = Lanes<V, Max, T>;
  L x[K], y[K], z[K];
  for (int32_t k = 0; k < K; ++k) {
    x[k] = L::load(step.unit(k), a, fill, pad);
    y[k] = L::load(step.unit(k), b, fill, pad);
  }
  for (int32_t k = 0; k < K; ++k) z[k] = detail::map2(x[k], y[k], formula);
  for (int32_t k = 0; k < K; ++k) detail::settle_and_store2(step.unit(k), x[k], y[k], z[k], r, flags, policy);
}

// ---- routed -----------------------------------------------------------------------------
// Every live lane of the unit is tested before anything is computed: a unit
// without flagged lanes gets `fast` and is stored; a flagged unit goes whole
// to its route, and `fast` never runs on it (so it raises no flag there).
// The routes:
//   route::elements(piece)   piece(i) for each element of the unit, in order;
//                            piece reads a[i], writes r[i] and reports itself
//   route::formula(alternative, pick, policy, a, r)
//                            the alternative formula on every lane, then the
//                            lanes `pick` flags through the settle policy
//   route::indexed(callout)  callout(begin, count) for the whole unit
namespace route {

template <typename Piece>
struct Elements {
  Piece piece;
  template <typename L, int32_t Max>
  void run(Unit<Max> unit, const L&) const {
    for (int32_t k = 0; k < unit.count; ++k) piece(unit.begin + k);
  }
};
template <typename Piece>
inline Elements<Piece> elements(Piece piece) {
  return {piece};
}

template <typename T, typename Alternative, typename Pick, typename Policy>
struct Formula {
  Alternative alternative;
  Pick pick;
  Policy policy;
  T* r;
  template <typename L, int32_t Max>
  void run(Unit<Max> unit, const L& x) const {
    detail::settle_and_store(unit, x, x.map(alternative), r, pick, policy);
  }
};
template <typename T, typename Alternative, typename Pick, typename Policy>
inline Formula<T, Alternative, Pick, Policy> formula(Alternative alternative, Pick pick, Policy policy, T* r) {
  return {alternative, pick, policy, r};
}

template <typename Callout>
struct Indexed {
  Callout callout;
  template <typename L, int32_t Max>
  void run(Unit<Max> unit, const L&) const {
    callout(unit.begin, unit.count);
  }
};
template <typename Callout>
inline Indexed<Callout> indexed(Callout callout) {
  return {callout};
}

}  // namespace route

// How routed() reads a unit's lane tests and stores a clean unit:
//   kEachLane  a lane mask per vector, combined into the unit's mask; a
//              clean unit is computed whole, then stored (a clean step:
//              all its units computed, then all stored)
//   kAnyLane   for bodies that only ask whether a unit has a flagged lane,
//              not which: the tests of a whole unit's vectors are combined
//              first and read as one lane mask (one mask read per unit, no
//              shifts), and a clean whole unit stores each vector's fast
//              result as soon as it is computed (a clean step: unit by
//              unit). A partial unit is tested and stored as by kEachLane.
// Routes, results, flags and reports are the same under both.
enum class Routing { kEachLane, kAnyLane };

namespace detail {
// kAnyLane: whether any live lane of the unit is flagged.
template <typename L, int32_t Max, typename Test>
inline bool any_flagged(Unit<Max> unit, const L& x, Test& test) {
  if (unit.count == L::capacity) {
    auto f = test(x.v[0]);
    for (int32_t k = 1; k < L::vectors; ++k) f |= test(x.v[k]);
    return mask_of(f) != 0;
  }
  return x.mask(unit, test) != 0;
}
// kAnyLane: the fast results of a clean unit, stored.
template <typename L, int32_t Max, typename T, typename Fast>
inline void store_fast(Unit<Max> unit, const L& x, T* r, Fast& fast) {
  if (unit.count == L::capacity) {
#pragma GCC unroll 16
    for (int32_t k = 0; k < L::vectors; ++k) L::Memory::store(r + unit.begin + k * L::lanes, fast(x.v[k]));
    return;
  }
  x.map(fast).store(unit, r);
}
}  // namespace detail

template <typename V, Routing How = Routing::kEachLane, int32_t Max, typename T, typename Test, typename Fast,
          typename Route>
inline void routed(Unit<Max> unit, const T* a, T* r, Test&& test, Fast&& fast, const Route& route, Fill fill,
                   T pad) {
  using L = Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  if constexpr (How == Routing::kAnyLane) {
    if (__builtin_expect(!detail::any_flagged(unit, x, test), 1)) {
      detail::store_fast(unit, x, r, fast);
    } else {
      route.run(unit, x);
    }
  } else {
    if (__builtin_expect(x.mask(unit, test) == 0, 1)) {
      x.map(fast).store(unit, r);
    } else {
      route.run(unit, x);
    }
  }
}

// K units: all loaded and tested first; when none is flagged, the fast
// formula on all of them, otherwise each unit on its own, in order.
template <typename V, Routing How = Routing::kEachLane, int32_t Max, int32_t K, typename T, typename Test,
          typename Fast, typename Route>
inline void routed(Step<Max, K> step, const T* a, T* r, Test&& test, Fast&& fast, const Route& route, Fill fill,
                   T pad) {
  using L = Lanes<V, Max, T>;
  constexpr bool kAny = How == Routing::kAnyLane;
  L x[K];
  std::conditional_t<kAny, bool, uint32_t> flagged[K], any = 0;
  for (int32_t k = 0; k < K; ++k) {
    x[k] = L::load(step.unit(k), a, fill, pad);
    if constexpr (kAny) {
      flagged[k] = detail::any_flagged(step.unit(k), x[k], test);
    } else {
      flagged[k] = x[k].mask(step.unit(k), test);
    }
    any |= flagged[k];
  }
  if (__builtin_expect(any == 0, 1)) {
    if constexpr (kAny) {
#pragma GCC unroll 16
      for (int32_t k = 0; k < K; ++k) detail::store_fast(step.unit(k), x[k], r, fast);
    } else {
      L y[K];
      for (int32_t k = 0; k < K; ++k) y[k] = x[k].map(fast);
      for (int32_t k = 0; k < K; ++k) y[k].store(step.unit(k), r);
    }
    return;
  }
  for (int32_t k = 0; k < K; ++k) {
    if (flagged[k] == 0) {
      if constexpr (kAny) {
        detail::store_fast(step.unit(k), x[k], r, fast);
      } else {
        x[k].map(fast).store(step.unit(k), r);
      }
    } else {
      route.run(step.unit(k), x[k]);
    }
  }
}

}  // namespace qor_vm::loops

namespace qor_vm::loops {

// ---- lanewise, the formula giving its own flags ------------------------------------------
// lanewise for a formula that decides its flagged lanes from its own
// intermediate values: formula(x, y&) writes the results of the lanes of
// vector x to y and returns the mask of the lanes it leaves to the settle
// policy (bit k for lane k of that vector). All vectors of the unit are
// loaded before the first is computed; lanes past the end of a partial unit
// are dropped from the mask; the flagged live lanes go to the policy lowest
// first, and the unit is stored as lanewise stores it.
namespace detail {
template <typename L, int32_t Max, typename Formula>
inline uint32_t map_flagging(Unit<Max> unit, const L& x, L& y, Formula& formula) {
  uint32_t flagged = 0;
  for (int32_t k = 0; k < L::vectors; ++k) flagged |= mask_of(formula(x.v[k], y.v[k])) << (k * L::lanes);
  return unit.count >= 32 ? flagged : flagged & ((1u << unit.count) - 1u);
}
}  // namespace detail

template <typename V, int32_t Max, typename T, typename Formula, typename Policy>
inline void lanewise_flagging(Unit<Max> unit, const T* a, T* r, Formula&& formula, const Policy& policy, Fill fill,
                              T pad) {
  using L = Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  L y;
  const uint32_t flagged = detail::map_flagging(unit, x, y, formula);
  detail::settle_flagged_and_store(unit, x, y, flagged, r, policy);
}

template <typename V, int32_t Max, int32_t K, typename T, typename Formula, typename Policy>
inline void lanewise_flagging(Step<Max, K> step, const T* a, T* r, Formula&& formula, const Policy& policy, Fill fill,
                              T pad) {
  using L = Lanes<V, Max, T>;
  L x[K], y[K];
  uint32_t flagged[K];
  for (int32_t k = 0; k < K; ++k) x[k] = L::load(step.unit(k), a, fill, pad);
  for (int32_t k = 0; k < K; ++k) flagged[k] = detail::map_flagging(step.unit(k), x[k], y[k], formula);
  for (int32_t k = 0; k < K; ++k) detail::settle_flagged_and_store(step.unit(k), x[k], y[k], flagged[k], r, policy);
}

}  // namespace qor_vm::loops

namespace qor_vm::loops {

// ---- routed with two results ---------------------------------------------------------------
// routed2(unit, a, out, test, fast, route, fill, pad): routed() for a formula
// with two results per lane, fast(x, y1&, y2&). The unit is loaded and
// tested as routed() tests it (Routing); a clean unit gets `fast` on all its
// vectors, and then, vector by vector in index order, the vector's first
// results and then its second results are stored into `out`; a flagged unit
// goes whole to route.run(unit, x), and `fast` never runs on it. A route
// with passes_over(unit) (route::batches) is asked first: a unit it has
// already handled is neither loaded nor stored again.
//
// The outputs:
//   outputs::arrays(r1, r2)  two arrays of the argument's type (where r1 and
//                            r2 are one array, the second results stay)
//   outputs::pairs(r)        one array of pairs {y1, y2} of the lane type
//                            (complex results: the real part y1 first)
namespace outputs {

template <typename T>
struct Arrays {
  T* r1;
  T* r2;
  // `live` lanes of one vector from element `at`.
  template <typename V>
  void store(int32_t at, int32_t live, V y1, V y2) const {
    using M = lanes::Memory<V>;
    if (live == M::lanes) {
      M::store(r1 + at, y1);
      M::store(r2 + at, y2);
    } else {
      lanes::store_partial(r1 + at, y1, live);
      lanes::store_partial(r2 + at, y2, live);
    }
  }
};
template <typename T>
inline Arrays<T> arrays(T* r1, T* r2) {
  return {r1, r2};
}

// Pairs of doubles (re, im): lane k of a vector of D2 is the pair of element
// at + k, written as one 16-byte store.
template <typename P>
struct Pairs {
  static_assert(sizeof(P) == 2 * sizeof(double));
  P* r;
  void store(int32_t at, int32_t live, lanes::D2 y1, lanes::D2 y2) const {
    _mm_storeu_pd(reinterpret_cast<double*>(r + at), _mm_unpacklo_pd(y1, y2));
    if (live > 1) _mm_storeu_pd(reinterpret_cast<double*>(r + at + 1), _mm_unpackhi_pd(y1, y2));
  }
};
template <typename P>
inline Pairs<P> pairs(P* r) {
  return {r};
}

}  // namespace outputs

namespace route {

// For the units of a Blocks<Size> stage: a flagged unit takes the units
// after it that are flagged as well (each loaded and tested as the body
// tests a unit, any lane), while a whole unit of Size follows before n and
// the batch stays within Limit elements, and hands them to batch(begin,
// count) in one call; batch computes, writes and reports each element itself,
// lowest first, as one call per unit would. The body then passes over the
// units the batch took. The record keeps where the last batch ended, so it
// lives in the kernel for the whole walk.
template <typename V, int32_t Size, int32_t Limit, typename T, typename Test, typename Batch>
struct Batches {
  static_assert(Limit >= Size && Limit % Size == 0);
  int32_t n;
  const T* a;
  Test test;
  Batch batch;
  int32_t end = 0;  // the first element after the last batch

  bool passes_over(Unit<Size> unit) const { return unit.begin < end; }

  template <typename L>
  void run(Unit<Size> unit, const L&) {
    int32_t count = Size;
    while (count < Limit && n - (unit.begin + count) >= Size && flagged(unit.begin + count)) count += Size;
    batch(unit.begin, count);
    end = unit.begin + count;
  }

 private:
  bool flagged(int32_t begin) {
    using L = Lanes<V, Size, T>;
    const Unit<Size> unit{begin, Size};
    return detail::any_flagged(unit, L::load(unit, a, Fill::kPad, T{}), test);
  }
};
template <typename V, int32_t Size, int32_t Limit, typename T, typename Test, typename Batch>
inline Batches<V, Size, Limit, T, Test, Batch> batches(int32_t n, const T* a, Test test, Batch batch) {
  return {n, a, test, batch};
}

}  // namespace route

namespace detail {
// The two results of a clean unit, stored vector by vector.
template <typename L, int32_t Max, typename Out>
inline void store2(Unit<Max> unit, const L& y1, const L& y2, const Out& out) {
  constexpr int32_t lanes = L::lanes;
  if (unit.count == L::capacity) {
#pragma GCC unroll 16
    for (int32_t k = 0; k < L::vectors; ++k) out.store(unit.begin + k * lanes, lanes, y1.v[k], y2.v[k]);
    return;
  }
  for (int32_t k = 0; k * lanes < unit.count; ++k) {
    const int32_t left = unit.count - k * lanes;
    out.store(unit.begin + k * lanes, left < lanes ? left : lanes, y1.v[k], y2.v[k]);
  }
}
}  // namespace detail

template <typename V, Routing How = Routing::kEachLane, int32_t Max, typename T, typename Test, typename Fast,
          typename Out, typename Route>
inline void routed2(Unit<Max> unit, const T* a, const Out& out, Test&& test, Fast&& fast, Route&& route, Fill fill,
                    T pad) {
  if constexpr (requires { route.passes_over(unit); }) {
    if (route.passes_over(unit)) return;
  }
  using L = Lanes<V, Max, T>;
  const L x = L::load(unit, a, fill, pad);
  bool flagged;
  if constexpr (How == Routing::kAnyLane) {
    flagged = detail::any_flagged(unit, x, test);
  } else {
    flagged = x.mask(unit, test) != 0;
  }
  if (__builtin_expect(!flagged, 1)) {
    L y1, y2;
#pragma GCC unroll 16
    for (int32_t k = 0; k < L::vectors; ++k) fast(x.v[k], y1.v[k], y2.v[k]);
    detail::store2(unit, y1, y2, out);
  } else {
    route.run(unit, x);
  }
}

}  // namespace qor_vm::loops
