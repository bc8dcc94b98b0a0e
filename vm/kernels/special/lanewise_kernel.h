// The call shapes the kernels of this group share. The vector one: under
// the frame's prologue, each unit of a walk goes through a lane step, and
// the lanes the step flags are settled one by one; the pad lanes of a
// partial unit hold 0.75 (an ordinary argument of every family here).
//
//   lanewise_kernel<Settings::kMode, EmptyCall::kAfterSettings, AlignedWalk<8>, D2>(
//       n, a, r, [](D2 x, D2& y) { return vector_step(x, y); }, special);
//
// The walks name the unit structure exactly, since it decides which lanes
// are pads and so the raised flags.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/special/special_lanes.h"

namespace qor_vm::special {

// A head up to the 16-byte boundary of a (at most one vector), blocks of
// Block elements, then the rest one vector at a time.
template <int32_t Block>
struct AlignedWalk {
  template <int32_t Lanes, typename T, typename Body>
  static void run(int32_t n, const T* a, Body&& body) {
    qor_vm::loops::walk<qor_vm::loops::HeadToBoundary<Lanes>, qor_vm::loops::Blocks<Block>,
                        qor_vm::loops::Pieces<Lanes>>(n, a, body);
  }
};

// The units of AlignedWalk<Block>, the blocks taken Unroll at a time as
// steps (for step bodies that keep each unit's results and reports).
template <int32_t Block, int32_t Unroll>
struct AlignedStepWalk {
  template <int32_t Lanes, typename T, typename Body>
  static void run(int32_t n, const T* a, Body&& body) {
    qor_vm::loops::walk<qor_vm::loops::HeadToBoundary<Lanes>, qor_vm::loops::Blocks<Block, Unroll>,
                        qor_vm::loops::Pieces<Lanes>>(n, a, body);
  }
};

// From index 0, blocks of Block, then at most one block of each smaller power
// of two down to a single element.
template <int32_t Block>
struct HalvingWalk {
  static_assert(Block == 8 || Block == 16);
  template <int32_t, typename T, typename Body>
  static void run(int32_t n, const T*, Body&& body) {
    using qor_vm::loops::Blocks;
    if constexpr (Block == 16) {
      qor_vm::loops::walk<Blocks<16>, Blocks<8>, Blocks<4>, Blocks<2>, Blocks<1>>(n, body);
    } else {
      qor_vm::loops::walk<Blocks<8>, Blocks<4>, Blocks<2>, Blocks<1>>(n, body);
    }
  }
};

// r[i] from a[i] for i < n: step(x, y&) computes one Lane vector and returns
// the mask of the lanes that `special` settles (its fix(index, argument,
// result&) runs before the unit is stored).
template <Settings S, EmptyCall E, typename Walk, typename Lane, typename T, typename Step,
          typename Special>
inline void lanewise_kernel(int32_t n, const T* a, T* r, Step step, Special special) {
  constexpr int32_t kLanes = static_cast<int32_t>(16 / sizeof(T));
  kernel_call<S, E>(n, [&] {
    Walk::template run<kLanes>(n, a, [&](auto unit) {
      qor_vm::loops::lanewise_flagging<Lane>(unit, a, r, step, special, qor_vm::loops::Fill::kPad,
                                             static_cast<T>(0.75));
    });
  });
}

// The lane step written over K vectors: steps(const Lane (&x)[K], Lane (&y)[K])
// applies each operation to all K side by side, so that their dependent
// chains overlap, and returns the K lane masks one after the other. A unit's
// vectors go through it Group at a time (2 or 4), then two at a time, an odd
// last one alone; every vector of the unit is computed as by the one-vector
// step, pads included.
namespace detail {
template <int32_t K, typename Lane, typename L, typename Steps>
inline uint32_t steps_of(const L& x, L& y, int32_t k, Steps& steps) {
  Lane in[K], out[K];
#pragma GCC unroll 4
  for (int32_t i = 0; i < K; ++i) in[i] = x.v[k + i];
  const uint32_t flagged = steps(in, out) << (k * L::lanes);
#pragma GCC unroll 4
  for (int32_t i = 0; i < K; ++i) y.v[k + i] = out[i];
  return flagged;
}
}  // namespace detail

//
// The absent lanes of a partial unit hold the pad. With PadNonFinite, a
// partial unit whose first element is an infinity or a NaN holds that element
// there instead: a unit of such elements (exact results) then raises no
// inexact from the pad's arithmetic, and every other unit keeps the pad.
namespace detail {
template <typename T>
inline bool non_finite(T v) {
  if constexpr (sizeof(T) == 8) {
    return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
  } else {
    return (std::bit_cast<uint32_t>(v) & 0x7F800000u) == 0x7F800000u;
  }
}
}  // namespace detail

template <typename Lane, int32_t Group = 2, bool PadNonFinite = false, int32_t Max, typename T, typename Steps,
          typename Special>
inline void lanewise_flagging_paired(qor_vm::loops::Unit<Max> unit, const T* a, T* r, Steps& steps,
                                     const Special& special, T pad) {
  static_assert(Group == 2 || Group == 4);
  using L = qor_vm::loops::Lanes<Lane, Max, T>;
  if constexpr (PadNonFinite) {
    if (unit.count < L::capacity && detail::non_finite(a[unit.begin])) pad = a[unit.begin];
  }
  const L x = L::load(unit, a, qor_vm::loops::Fill::kPad, pad);
  L y;
  uint32_t flagged = 0;
  int32_t k = 0;
  if constexpr (Group == 4) {
    for (; k + 4 <= L::vectors; k += 4) flagged |= detail::steps_of<4, Lane>(x, y, k, steps);
  }
  for (; k + 2 <= L::vectors; k += 2) flagged |= detail::steps_of<2, Lane>(x, y, k, steps);
  if (k < L::vectors) flagged |= detail::steps_of<1, Lane>(x, y, k, steps);
  if (unit.count < 32) flagged &= (1u << unit.count) - 1u;
  qor_vm::loops::detail::settle_flagged_and_store(unit, x, y, flagged, r, special);
}

// K whole units of a step through one call of the step over all their
// vectors, then settled and stored unit by unit in index order. Every unit's
// arithmetic runs before the first unit is settled, so this is for settle
// policies that report nothing (a report would see the later units' flags).
template <typename Lane, int32_t Group, bool PadNonFinite = false, int32_t Max, int32_t K, typename T,
          typename Steps, typename Special>
inline void lanewise_flagging_paired(qor_vm::loops::Step<Max, K> step, const T* a, T* r,
                                     Steps& steps, const Special& special, T pad) {
  using L = qor_vm::loops::Lanes<Lane, Max, T>;
  static_assert(L::vectors * K == Group && L::capacity == Max);
  L x[K], y[K];
  Lane in[Group], out[Group];
#pragma GCC unroll 4
  for (int32_t k = 0; k < K; ++k) {
    x[k] = L::load(step.unit(k), a, qor_vm::loops::Fill::kPad, pad);
#pragma GCC unroll 4
    for (int32_t v = 0; v < L::vectors; ++v) in[k * L::vectors + v] = x[k].v[v];
  }
  const uint32_t flagged = steps(in, out);
#pragma GCC unroll 4
  for (int32_t k = 0; k < K; ++k) {
#pragma GCC unroll 4
    for (int32_t v = 0; v < L::vectors; ++v) y[k].v[v] = out[k * L::vectors + v];
  }
  for (int32_t k = 0; k < K; ++k) {
    qor_vm::loops::detail::settle_flagged_and_store(step.unit(k), x[k], y[k],
                                                    (flagged >> (k * Max)) & ((1u << Max) - 1u),
                                                    r, special);
  }
}

// lanewise_kernel with the step written over K vectors (see above), the
// pads of partial units as PadNonFinite says.
template <Settings S, EmptyCall E, typename Walk, typename Lane, int32_t Group = 2, bool PadNonFinite = false,
          typename T, typename Steps, typename Special>
inline void lanewise_kernel_paired(int32_t n, const T* a, T* r, Steps steps, Special special) {
  constexpr int32_t kLanes = static_cast<int32_t>(16 / sizeof(T));
  kernel_call<S, E>(n, [&] {
    Walk::template run<kLanes>(n, a, [&](auto unit) {
      lanewise_flagging_paired<Lane, Group, PadNonFinite>(unit, a, r, steps, special, static_cast<T>(0.75));
    });
  });
}

// The steps form of a one-vector step: step(x, y&) on each of the K vectors
// of a group, written out one after the other so that the scheduler can
// interleave their chains (a long chain taken one vector at a time leaves
// the processor waiting on it), and the K lane masks one after the other.
// Each vector's arithmetic is that of the one-vector step.
template <typename Lane, typename Step>
inline auto each_vector(Step step) {
  return [step](const auto& x, auto& y) {
    constexpr int32_t kVectors = static_cast<int32_t>(sizeof(x) / sizeof(Lane));
    constexpr int32_t kLanes = static_cast<int32_t>(sizeof(Lane) / sizeof(x[0][0]));
    uint32_t flagged = 0;
#pragma GCC unroll 4
    for (int32_t i = 0; i < kVectors; ++i) flagged |= step(x[i], y[i]) << (i * kLanes);
    return flagged;
  };
}

// A unit body that hands units of one element to element(index) and larger
// units to block(unit).
template <typename Element, typename Block>
inline auto elements_or_blocks(Element element, Block block) {
  return [element, block](auto unit) {
    if constexpr (decltype(unit)::max == 1) {
      element(unit.begin);
    } else {
      block(unit);
    }
  };
}

}  // namespace qor_vm::special

namespace qor_vm::special {

// ---- Units tested for NaN lanes first ---------------------------------------------------
// For formulas that carry a NaN argument through a minimum (minps/minpd
// raise the invalid flag for a quiet NaN): the vectors of a unit, or of the
// K units of a step, are first asked whether any lane holds a NaN by
// cmpunord of pairs of them (which raises no flag), and then all go through
// plain (no NaN among them: the minima may stay) or through quiet (the same
// bits on every lane by quiet integer forms). Both are step functions over
// Group vectors at a time as in lanewise_flagging_paired (two at a time, an
// odd last one alone, below Group); nothing is flagged or reported, so a
// step's units are stored after all are computed.
namespace detail {
inline D2 unordered(D2 a, D2 b) { return _mm_cmpunord_pd(a, b); }
inline F4 unordered(F4 a, F4 b) { return _mm_cmpunord_ps(a, b); }

template <typename Lane, int32_t N>
[[gnu::always_inline]] inline bool holds_nan(const Lane (&v)[N]) {
  Lane m = unordered(v[0], v[N > 1 ? 1 : 0]);
#pragma GCC unroll 4
  for (int32_t i = 2; i + 1 < N; i += 2) m = from_bits(bits(m) | bits(unordered(v[i], v[i + 1])));
  if constexpr (N > 1 && N % 2 == 1) m = from_bits(bits(m) | bits(unordered(v[N - 1], v[N - 1])));
  return lane_mask(as_signed(bits(m))) != 0;
}

// What a step returns (nothing, or a word of its own: an integer or a lane
// mask) is ANDed over the steps and returned; a step returning nothing
// notes all ones.
template <typename Steps, typename Lane,
          typename R = decltype(std::declval<Steps&>()(std::declval<const Lane (&)[1]>(),
                                                       std::declval<Lane (&)[1]>()))>
using Noted = std::conditional_t<std::is_void_v<R>, uint32_t, R>;

template <typename Steps, typename Lane, int32_t K>
[[gnu::always_inline]] inline Noted<Steps, Lane> noted_by(Steps& steps, const Lane (&in)[K], Lane (&out)[K]) {
  if constexpr (std::is_void_v<decltype(steps(in, out))>) {
    steps(in, out);
    return ~0u;
  } else {
    return steps(in, out);
  }
}

template <typename Lane, int32_t Group, int32_t N, typename Steps>
[[gnu::always_inline]] inline Noted<Steps, Lane> in_groups(const Lane (&x)[N], Lane (&y)[N], Steps& steps) {
  Noted<Steps, Lane> noted = ~Noted<Steps, Lane>{};
  int32_t k = 0;
  if constexpr (Group >= 4) {
#pragma GCC unroll 4
    for (; k + 4 <= N; k += 4) {
      const Lane in[4] = {x[k], x[k + 1], x[k + 2], x[k + 3]};
      Lane out[4];
      noted &= noted_by(steps, in, out);
#pragma GCC unroll 4
      for (int32_t i = 0; i < 4; ++i) y[k + i] = out[i];
    }
  }
  if constexpr (Group >= 2) {
#pragma GCC unroll 4
    for (; k + 2 <= N; k += 2) {
      const Lane in[2] = {x[k], x[k + 1]};
      Lane out[2];
      noted &= noted_by(steps, in, out);
      y[k] = out[0];
      y[k + 1] = out[1];
    }
  }
#pragma GCC unroll 4
  for (; k < N; ++k) {
    const Lane in[1] = {x[k]};
    Lane out[1];
    noted &= noted_by(steps, in, out);
    y[k] = out[0];
  }
  return noted;
}
}  // namespace detail

// Steps may return a word (see noted_by); after(noted),
// with the AND of every step's word, runs once inside the frame when the walk
// is done (the frame's control register still loaded), e.g. to raise a flag
// the steps found owed.
template <Settings S, EmptyCall E, typename Walk, typename Lane, int32_t Group, typename T, typename Plain,
          typename Quiet, typename After>
inline void nan_tested_kernel(int32_t n, const T* a, T* r, Plain plain, Quiet quiet, After after) {
  constexpr int32_t kLanes = static_cast<int32_t>(16 / sizeof(T));
  kernel_call<S, E>(n, [&] {
    detail::Noted<Plain, Lane> noted = ~detail::Noted<Plain, Lane>{};
    Walk::template run<kLanes>(n, a, [&](auto unit) __attribute__((always_inline)) {
      using U = decltype(unit);
      using L = qor_vm::loops::Lanes<Lane, U::max, T>;
      constexpr int32_t kUnits = [] {
        if constexpr (requires { U::units; }) {
          return U::units;
        } else {
          return 1;
        }
      }();
      constexpr int32_t kVectors = L::vectors * kUnits;
      Lane x[kVectors], y[kVectors];
      L in[kUnits];
#pragma GCC unroll 4
      for (int32_t k = 0; k < kUnits; ++k) {
        if constexpr (requires { U::units; }) {
          in[k] = L::load(unit.unit(k), a, qor_vm::loops::Fill::kPad, static_cast<T>(0.75));
        } else {
          in[k] = L::load(unit, a, qor_vm::loops::Fill::kPad, static_cast<T>(0.75));
        }
#pragma GCC unroll 4
        for (int32_t v = 0; v < L::vectors; ++v) x[k * L::vectors + v] = in[k].v[v];
      }
      if (__builtin_expect(detail::holds_nan(x), 0)) {
        noted &= detail::in_groups<Lane, Group>(x, y, quiet);
      } else {
        noted &= detail::in_groups<Lane, Group>(x, y, plain);
      }
#pragma GCC unroll 4
      for (int32_t k = 0; k < kUnits; ++k) {
        L out;
#pragma GCC unroll 4
        for (int32_t v = 0; v < L::vectors; ++v) out.v[v] = y[k * L::vectors + v];
        if constexpr (requires { U::units; }) {
          out.store(unit.unit(k), r);
        } else {
          out.store(unit, r);
        }
      }
    });
    after(noted);
  });
}

template <Settings S, EmptyCall E, typename Walk, typename Lane, int32_t Group, typename T, typename Plain,
          typename Quiet>
inline void nan_tested_kernel(int32_t n, const T* a, T* r, Plain plain, Quiet quiet) {
  nan_tested_kernel<S, E, Walk, Lane, Group>(n, a, r, plain, quiet, [](auto) {});
}

}  // namespace qor_vm::special
