// The loop shapes of the trigonometric kernels, on top of the kernel frame.
//
// routed_blocks: blocks of Block elements from the start; every lane of a
//   block is loaded and tested before anything is computed. A block without
//   a flagged lane stores its fast-path results; any other block is handed,
//   as copies of its arguments, to the kernel's route, which computes all of
//   its results into a buffer (and settles its special elements), and is
//   stored from there. The rest is taken one element at a time the same way,
//   each element with its own test (a route of one element).
//
// callout_blocks: the same blocks, but a block with a flagged lane goes
//   element by element, lowest first, to an indexed routine that computes,
//   writes and reports each element itself; nothing else is stored for it.
//
// Every argument of a block is loaded before any of its results is stored,
// so the result arrays may be the argument array.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/kernels/exp/lanes.h"

namespace qor_vm::trig_blocks {

template <typename M>
inline uint32_t any_lane(M m) {
  return lanes::lane_mask(m);
}
inline uint32_t any_lane(bool m) { return m ? 1u : 0u; }

// One result array. route_block(i, args, out) and route_one(i, arg, out).
template <typename V, int32_t Block, typename T, typename Test, typename Fast,
          typename RouteBlock, typename RouteOne>
inline void routed_blocks(int32_t n, const T* a, T* r, Test&& test, Fast&& fast,
                          RouteBlock&& route_block, RouteOne&& route_one) {
  if (n <= 0) return;
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  int32_t i = 0;
  for (; i <= n - Block; i += Block) {
    V x[vectors];
    x[0] = M::load(a + i);
    auto flagged = test(x[0]);
    for (int32_t v = 1; v < vectors; ++v) {
      x[v] = M::load(a + i + v * M::lanes);
      flagged |= test(x[v]);
    }
    if (__builtin_expect(any_lane(flagged) == 0, 1)) {
      for (int32_t v = 0; v < vectors; ++v) M::store(r + i + v * M::lanes, fast(x[v]));
    } else {
      alignas(64) T args[Block];
      alignas(64) T out[Block];
      for (int32_t v = 0; v < vectors; ++v) M::store(args + v * M::lanes, x[v]);
      route_block(i, args, out);
      for (int32_t v = 0; v < vectors; ++v)
        M::store(r + i + v * M::lanes, M::load(out + v * M::lanes));
    }
  }
  for (; i < n; ++i) {
    const T x = a[i];
    if (__builtin_expect(!test(x), 1)) {
      r[i] = fast(x);
    } else {
      T out;
      route_one(i, &x, &out);
      r[i] = out;
    }
  }
}

// Two result arrays (sines and cosines): fast(x, sine, cosine) per vector;
// the sines of a block are stored before its cosines, and a single element's
// sine before its cosine.
template <typename V, int32_t Block, typename T, typename Test, typename Fast,
          typename RouteBlock, typename RouteOne>
inline void routed_blocks2(int32_t n, const T* a, T* r1, T* r2, Test&& test, Fast&& fast,
                           RouteBlock&& route_block, RouteOne&& route_one) {
  if (n <= 0) return;
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  int32_t i = 0;
  for (; i <= n - Block; i += Block) {
    V x[vectors];
    x[0] = M::load(a + i);
    auto flagged = test(x[0]);
    for (int32_t v = 1; v < vectors; ++v) {
      x[v] = M::load(a + i + v * M::lanes);
      flagged |= test(x[v]);
    }
    if (__builtin_expect(any_lane(flagged) == 0, 1)) {
      V s[vectors], c[vectors];
      for (int32_t v = 0; v < vectors; ++v) fast(x[v], s[v], c[v]);
      for (int32_t v = 0; v < vectors; ++v) M::store(r1 + i + v * M::lanes, s[v]);
      for (int32_t v = 0; v < vectors; ++v) M::store(r2 + i + v * M::lanes, c[v]);
    } else {
      alignas(64) T args[Block];
      alignas(64) T s[Block];
      alignas(64) T c[Block];
      for (int32_t v = 0; v < vectors; ++v) M::store(args + v * M::lanes, x[v]);
      route_block(i, args, s, c);
      for (int32_t v = 0; v < vectors; ++v)
        M::store(r1 + i + v * M::lanes, M::load(s + v * M::lanes));
      for (int32_t v = 0; v < vectors; ++v)
        M::store(r2 + i + v * M::lanes, M::load(c + v * M::lanes));
    }
  }
  for (; i < n; ++i) {
    const T x = a[i];
    T s, c;
    if (__builtin_expect(!test(x), 1)) {
      fast(x, s, c);
    } else {
      route_one(i, &x, &s, &c);
    }
    r1[i] = s;
    r2[i] = c;
  }
}

// Blocks whose flagged lanes send the whole block to the indexed routine
// callout(i). With MoreThanBlock, a block is taken only while more than
// Block elements remain (a last full block goes element by element).
template <typename V, int32_t Block, bool MoreThanBlock, typename T, typename Test, typename Fast,
          typename Callout>
inline void callout_blocks(int32_t n, const T* a, T* r, Test&& test, Fast&& fast,
                           Callout&& callout) {
  if (n <= 0) return;
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  constexpr int32_t reserve = MoreThanBlock ? Block + 1 : Block;
  int32_t i = 0;
  for (; i <= n - reserve; i += Block) {
    V x[vectors];
    x[0] = M::load(a + i);
    auto flagged = test(x[0]);
    for (int32_t v = 1; v < vectors; ++v) {
      x[v] = M::load(a + i + v * M::lanes);
      flagged |= test(x[v]);
    }
    if (__builtin_expect(any_lane(flagged) == 0, 1)) {
      for (int32_t v = 0; v < vectors; ++v) M::store(r + i + v * M::lanes, fast(x[v]));
    } else {
      for (int32_t e = 0; e < Block; ++e) callout(i + e);
    }
  }
  for (; i < n; ++i) {
    const T x = a[i];
    if (__builtin_expect(!test(x), 1)) {
      r[i] = fast(x);
    } else {
      callout(i);
    }
  }
}

// The same with two result arrays: fast(x, sine, cosine); a block stores its
// sines before its cosines, a single element its sine before its cosine.
template <typename V, int32_t Block, typename T, typename Test, typename Fast, typename Callout>
inline void callout_blocks2(int32_t n, const T* a, T* r1, T* r2, Test&& test, Fast&& fast,
                            Callout&& callout) {
  if (n <= 0) return;
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  int32_t i = 0;
  for (; i <= n - Block; i += Block) {
    V x[vectors];
    x[0] = M::load(a + i);
    auto flagged = test(x[0]);
    for (int32_t v = 1; v < vectors; ++v) {
      x[v] = M::load(a + i + v * M::lanes);
      flagged |= test(x[v]);
    }
    if (__builtin_expect(any_lane(flagged) == 0, 1)) {
      V s[vectors], c[vectors];
      for (int32_t v = 0; v < vectors; ++v) fast(x[v], s[v], c[v]);
      for (int32_t v = 0; v < vectors; ++v) M::store(r1 + i + v * M::lanes, s[v]);
      for (int32_t v = 0; v < vectors; ++v) M::store(r2 + i + v * M::lanes, c[v]);
    } else {
      for (int32_t e = 0; e < Block; ++e) callout(i + e);
    }
  }
  for (; i < n; ++i) {
    const T x = a[i];
    if (__builtin_expect(!test(x), 1)) {
      T s, c;
      fast(x, s, c);
      r1[i] = s;
      r2[i] = c;
    } else {
      callout(i);
    }
  }
}

}  // namespace qor_vm::trig_blocks
