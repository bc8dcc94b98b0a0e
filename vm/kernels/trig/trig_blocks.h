// The unit bodies of the trigonometric kernels, on the core walk of blocks
// from the start, then single elements (walk_blocks below).
//
// routed_blocks: blocks of Block elements from the start; every lane of a
//   block is loaded and tested before anything is computed. A block without
//   a flagged lane stores its fast-path results; any other block computes
//   all of its results by the kernel's special route into a buffer, settles
//   the special elements among them through the kernel's scalar routine and
//   the reporter, and is stored from there. The rest is taken one element at
//   a time the same way, each element with its own test (with VectorTail, a
//   vector at a time where none of its lanes is flagged: the same results).
//
// callout_blocks: the same blocks, but a block with a flagged lane goes
//   whole to an indexed routine that computes, writes and reports each
//   element itself, lowest first (callout(i, count) for elements i ..
//   i + count - 1); nothing else is stored for it. Neighbouring flagged
//   blocks of one unrolled step (below) go to it in one call.
//
// Short blocks are taken Unroll at a time: all of them loaded and tested
// first, their fast paths computed together when none is flagged (so that
// the independent vectors interleave), each block on its own otherwise. The
// results are those of one block at a time.
//
// Every argument of a block is loaded before any of its results is stored,
// so the result arrays may be the argument array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/routed_any.h"
#include "vm/core/loops/walk.h"

namespace qor_vm::trig_blocks {

template <typename M>
inline uint32_t any_lane(M m) {
  return lanes::lane_mask(m);
}
inline uint32_t any_lane(bool m) { return m ? 1u : 0u; }

// The walk of every trigonometric block shape: blocks of Block elements from
// the start while more than Reserve - Block elements remain after them,
// Unroll blocks a step while Unroll of them fit by that rule, then single
// elements. clean(i, x) runs for a block without a flagged lane and
// flagged(i, x) for the others (x: the block's vectors), in order; with Runs,
// neighbouring flagged blocks of one step are handed over together, as
// flagged(i, x, blocks) for the first of them. element(i) runs for each
// element after the blocks. With a vector body, the elements after the
// blocks are first loaded and tested one vector at a time: a vector without
// a flagged lane runs vector(i, x), any other runs element(i) for each of
// its elements in order; the last elements short of a vector run element(i).
// Up to kTailUnroll such vectors are loaded and tested together, and
// computed together when none is flagged (so that their chains interleave).
// For elementwise results that are the same bits in a vector lane and on one
// element, that gives what element(i) on every element gives.
inline constexpr int32_t kTailUnroll = 4;
template <typename V, int32_t Block, int32_t Unroll, int32_t Reserve, bool Runs = false,
          typename T, typename Test, typename Clean, typename Flagged, typename Element,
          typename Vector = std::nullptr_t>
inline void walk_blocks(int32_t n, const T* a, Test&& test, Clean&& clean, Flagged&& flagged,
                        Element&& element, Vector&& vector = nullptr) {
  static_assert(Block > 1 && Reserve >= Block);
  const auto flagged_run = [&](int32_t at, const V* x, int32_t blocks) {
    if constexpr (Runs) {
      flagged(at, x, blocks);
    } else {
      flagged(at, x);
    }
  };
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  const auto load_block = [&](int32_t at, V* x) {
    x[0] = M::load(a + at);
    auto f = test(x[0]);
    for (int32_t v = 1; v < vectors; ++v) {
      x[v] = M::load(a + at + v * M::lanes);
      f |= test(x[v]);
    }
    return any_lane(f);
  };
  constexpr bool vector_tail = !std::is_null_pointer_v<std::remove_cvref_t<Vector>>;
  static_assert(!vector_tail || Block > M::lanes);
  const auto body = [&](auto unit) {
    using Unit = decltype(unit);
    if constexpr (vector_tail && requires { Unit::units; } && Unit::max == M::lanes) {
      // Vectors after the blocks, kTailUnroll at a time: all loaded and
      // tested first, computed together when none has a flagged lane.
      const int32_t i = unit.begin;
      V x[Unit::units];
      uint32_t masks[Unit::units];
      uint32_t any = 0;
      for (int32_t u = 0; u < Unit::units; ++u) {
        x[u] = M::load(a + i + u * M::lanes);
        masks[u] = any_lane(test(x[u]));
        any |= masks[u];
      }
      if (__builtin_expect(any == 0, 1)) {
#pragma GCC unroll 16
        for (int32_t u = 0; u < Unit::units; ++u) vector(i + u * M::lanes, x[u]);
      } else {
        for (int32_t u = 0; u < Unit::units; ++u) {
          if (masks[u] == 0) {
            vector(i + u * M::lanes, x[u]);
          } else {
            for (int32_t e = 0; e < M::lanes; ++e) element(i + u * M::lanes + e);
          }
        }
      }
    } else if constexpr (requires { Unit::units; }) {
      // Unroll blocks: all loaded and tested first.
      const int32_t i = unit.begin;
      V x[Unroll][vectors];
      uint32_t masks[Unroll];
      uint32_t any = 0;
      for (int32_t u = 0; u < Unroll; ++u) {
        masks[u] = load_block(i + u * Block, x[u]);
        any |= masks[u];
      }
      if (__builtin_expect(any == 0, 1)) {
#pragma GCC unroll 16
        for (int32_t u = 0; u < Unroll; ++u) clean(i + u * Block, x[u]);
      } else {
        for (int32_t u = 0; u < Unroll;) {
          if (masks[u] == 0) {
            clean(i + u * Block, x[u]);
            ++u;
            continue;
          }
          int32_t blocks = 1;
          if constexpr (Runs) {
            while (u + blocks < Unroll && masks[u + blocks] != 0) ++blocks;
          }
          flagged_run(i + u * Block, x[u], blocks);
          u += blocks;
        }
      }
    } else if constexpr (Unit::max == Block) {
      V x[vectors];
      if (__builtin_expect(load_block(unit.begin, x) == 0, 1)) {
        clean(unit.begin, x);
      } else {
        flagged_run(unit.begin, x, 1);
      }
    } else if constexpr (vector_tail && Unit::max == M::lanes) {
      const V x = M::load(a + unit.begin);
      if (__builtin_expect(any_lane(test(x)) == 0, 1)) {
        vector(unit.begin, x);
      } else {
        for (int32_t e = 0; e < M::lanes; ++e) element(unit.begin + e);
      }
    } else {
      element(unit.begin);
    }
  };
  using BlockStage = loops::Blocks<Block, Unroll, Reserve - Block>;
  if constexpr (vector_tail) {
    loops::walk<BlockStage, loops::Blocks<M::lanes, kTailUnroll>, loops::Elements>(n, body);
  } else {
    loops::walk<BlockStage, loops::Elements>(n, body);
  }
}

// The lanes `picked` of a block (at most 32) through a pointer routine that
// takes them all at once, batch(count, x, values, statuses), then each one
// with a non-zero status settled through the reporter, lowest first: the
// results of calling the routine lane by lane.
template <typename T, typename Batch>
inline void settle_picked(uint32_t picked, int32_t i, const T* args, T* out, const T* a, T* r,
                          const char* name, Batch&& batch) {
  T x[32] = {}, values[32];
  int32_t status[32], lane_of[32];
  int32_t count = 0;
  for_each_lane(picked, [&](int32_t lane) {
    lane_of[count] = lane;
    x[count++] = args[lane];
  });
  batch(count, x, values, status);
  for (int32_t k = 0; k < count; ++k)
    out[lane_of[k]] = settle_element(status[k], i + lane_of[k], a, a, r, values[k], name);
}

// The same with two results per lane (s, c) and the two result arrays.
template <typename T, typename Batch>
inline void settle_picked2(uint32_t picked, int32_t i, const T* args, T* s, T* c, const T* a,
                           T* r1, T* r2, const char* name, Batch&& batch) {
  T x[32] = {}, vs[32], vc[32];
  int32_t status[32], lane_of[32];
  int32_t count = 0;
  for_each_lane(picked, [&](int32_t lane) {
    lane_of[count] = lane;
    x[count++] = args[lane];
  });
  batch(count, x, vs, vc, status);
  for (int32_t k = 0; k < count; ++k) {
    settle_element2(status[k], i + lane_of[k], a, a, r1, r2, vs[k], vc[k], name);
    s[lane_of[k]] = vs[k];
    c[lane_of[k]] = vc[k];
  }
}

// A pointer routine of one argument and one (or two) results as a batch:
// batch(count, x, values, statuses) calls it for each argument in order.
template <typename T>
inline auto each(int32_t (*routine)(const T*, T*)) {
  return [routine](int32_t count, const T* x, T* values, int32_t* status) {
    for (int32_t k = 0; k < count; ++k) status[k] = routine(&x[k], &values[k]);
  };
}
template <typename T>
inline auto each(int32_t (*routine)(const T*, T*, T*)) {
  return [routine](int32_t count, const T* x, T* s, T* c, int32_t* status) {
    for (int32_t k = 0; k < count; ++k) status[k] = routine(&x[k], &s[k], &c[k]);
  };
}

// The vector body of the elements after the blocks (walk_blocks), or none.
template <bool VectorTail, typename Body>
inline auto tail_body(Body&& body) {
  if constexpr (VectorTail) {
    return body;
  } else {
    return nullptr;
  }
}

// One result array. A flagged block (or element) takes the special route:
// every element computed by route(x) into a buffer, then the lanes that
// pick(x) selects through batch (all at once) and settled through the
// reporter under `name`, lowest first; the block is stored from the buffer.
// With VectorTail, the elements after the blocks are taken a vector at a
// time where no lane of the vector is flagged (walk_blocks).
//
// With Together > 0, a clean block computes its fast paths Together vectors
// at a time, each group finished and stored before the next is started (a
// scheduling barrier between them): fewer values live at once than with all
// vectors of the block interleaved, so fewer spills. The results are the
// same; a block is still loaded and tested whole before anything is stored.
template <typename V, int32_t Block, int32_t Unroll = 1, bool VectorTail = false,
          int32_t Together = 0, typename T, typename Test, typename Fast, typename Route,
          typename Pick, typename Batch>
inline void routed_blocks(int32_t n, const T* a, T* r, Test&& test, Fast&& fast, Route&& route,
                          Pick&& pick, Batch&& batch, const char* name) {
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  constexpr int32_t together = Together > 0 ? Together : vectors;
  static_assert(vectors % together == 0);
  walk_blocks<V, Block, Unroll, Block>(
      n, a, test,
      [&](int32_t at, const V* x) {
#pragma GCC unroll 16
        for (int32_t g = 0; g < vectors; g += together) {
#pragma GCC unroll 16
          for (int32_t v = g; v < g + together; ++v) M::store(r + at + v * M::lanes, fast(x[v]));
          if (together < vectors) __asm__ volatile("");
        }
      },
      [&](int32_t at, const V* x) {
        alignas(64) T args[Block];
        alignas(64) T out[Block];
        uint32_t picked = 0;
        for (int32_t v = 0; v < vectors; ++v) {
          M::store(args + v * M::lanes, x[v]);
          M::store(out + v * M::lanes, route(x[v]));
          picked |= lanes::lane_mask(pick(x[v])) << (v * M::lanes);
        }
        settle_picked(picked, at, args, out, a, r, name, batch);
        for (int32_t v = 0; v < vectors; ++v)
          M::store(r + at + v * M::lanes, M::load(out + v * M::lanes));
      },
      [&](int32_t i) {
        const T x = a[i];
        if (__builtin_expect(!test(x), 1)) {
          r[i] = fast(x);
        } else {
          T out = route(x);
          settle_picked(pick(x) ? 1u : 0u, i, &x, &out, a, r, name, batch);
          r[i] = out;
        }
      },
      tail_body<VectorTail>([&](int32_t at, V x) { M::store(r + at, fast(x)); }));
}

// Two result arrays (sines and cosines): fast(x, sine, cosine) and
// route(x, sine, cosine) per vector; the sines of a block are stored before
// its cosines, and a single element's sine before its cosine.
template <typename V, int32_t Block, int32_t Unroll = 1, typename T, typename Test, typename Fast,
          typename Route, typename Pick, typename Batch>
inline void routed_blocks2(int32_t n, const T* a, T* r1, T* r2, Test&& test, Fast&& fast,
                           Route&& route, Pick&& pick, Batch&& batch, const char* name) {
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  const auto store_both = [&](int32_t at, const V* s, const V* c) {
    for (int32_t v = 0; v < vectors; ++v) M::store(r1 + at + v * M::lanes, s[v]);
    for (int32_t v = 0; v < vectors; ++v) M::store(r2 + at + v * M::lanes, c[v]);
  };
  walk_blocks<V, Block, Unroll, Block>(
      n, a, test,
      [&](int32_t at, const V* x) {
        V s[vectors], c[vectors];
#pragma GCC unroll 16
        for (int32_t v = 0; v < vectors; ++v) fast(x[v], s[v], c[v]);
        store_both(at, s, c);
      },
      [&](int32_t at, const V* x) {
        alignas(64) T args[Block];
        alignas(64) T s[Block];
        alignas(64) T c[Block];
        uint32_t picked = 0;
        for (int32_t v = 0; v < vectors; ++v) {
          V sv, cv;
          route(x[v], sv, cv);
          M::store(args + v * M::lanes, x[v]);
          M::store(s + v * M::lanes, sv);
          M::store(c + v * M::lanes, cv);
          picked |= lanes::lane_mask(pick(x[v])) << (v * M::lanes);
        }
        settle_picked2(picked, at, args, s, c, a, r1, r2, name, batch);
        V sv[vectors], cv[vectors];
        for (int32_t v = 0; v < vectors; ++v) {
          sv[v] = M::load(s + v * M::lanes);
          cv[v] = M::load(c + v * M::lanes);
        }
        store_both(at, sv, cv);
      },
      [&](int32_t i) {
        const T x = a[i];
        T s, c;
        if (__builtin_expect(!test(x), 1)) {
          fast(x, s, c);
        } else {
          route(x, s, c);
          settle_picked2(pick(x) ? 1u : 0u, i, &x, &s, &c, a, r1, r2, name, batch);
        }
        r1[i] = s;
        r2[i] = c;
      });
}

// Blocks whose flagged lanes send the whole block to the indexed routine
// callout(i, Block); a flagged single element goes as callout(i, 1). With
// MoreThanBlock, a block is taken only while more than Block elements remain
// (a last full block goes element by element). Steps of Unroll blocks are
// loaded and tested as a whole and computed together when none is flagged,
// otherwise block by block in order, each flagged block as one call (the
// routine computes, writes and reports element by element).
//
// Without a vector tail the walk is the core's: routed units of Block, then
// single elements. With VectorTail the elements after the blocks are taken a
// vector at a time as walk_blocks takes them, up to kTailUnroll vectors
// together, a vector with a flagged lane element by element. Both on the
// core's units; the vector tail's through routed_any, which reads one lane
// mask per unit and stores each vector's result as it is computed (routed's
// mask per vector and its unit-wide result copy made the float sine's
// high-accuracy kernel 9 % slower); its steps of Unroll blocks are tested
// unit by unit and computed together when none is flagged.
template <typename V, int32_t Block, bool MoreThanBlock, int32_t Unroll = 1,
          bool VectorTail = false, typename T, typename Test, typename Fast, typename Callout>
inline void callout_blocks(int32_t n, const T* a, T* r, Test&& test, Fast&& fast,
                           Callout&& callout) {
  using M = lanes::Memory<V>;
  constexpr int32_t reserve = MoreThanBlock ? Block + 1 : Block;
  const auto element = [&](int32_t i) {
    const T x = a[i];
    if (__builtin_expect(!test(x), 1)) {
      r[i] = fast(x);
    } else {
      callout(i, 1);
    }
  };
  if constexpr (!VectorTail) {
    const auto whole = loops::route::indexed([&](int32_t i, int32_t count) { callout(i, count); });
    loops::walk<loops::Blocks<Block, Unroll, reserve - Block>, loops::Elements>(n, [&](auto unit) {
      if constexpr (decltype(unit)::max == 1) {
        element(unit.begin);
      } else {
        loops::routed<V>(unit, a, r, test, fast, whole, loops::Fill::kPad, T(0));
      }
    });
  } else {
    const auto whole = loops::route::indexed([&](int32_t i, int32_t count) { callout(i, count); });
    const auto each = loops::route::elements(element);
    loops::walk<loops::Blocks<Block, Unroll, reserve - Block>, loops::Blocks<M::lanes, kTailUnroll>,
                loops::Elements>(n, [&](auto unit) {
      using Unit = decltype(unit);
      if constexpr (Unit::max == 1) {
        element(unit.begin);
      } else if constexpr (Unit::max == Block) {
        loops::routed_any<V>(unit, a, r, test, fast, whole, loops::Fill::kPad, T(0));
      } else {
        loops::routed_any<V>(unit, a, r, test, fast, each, loops::Fill::kPad, T(0));
      }
    });
  }
}

// The same with two result arrays: fast(x, sine, cosine); a block stores its
// sines before its cosines, a single element its sine before its cosine.
template <typename V, int32_t Block, int32_t Unroll = 1, typename T, typename Test, typename Fast,
          typename Callout>
inline void callout_blocks2(int32_t n, const T* a, T* r1, T* r2, Test&& test, Fast&& fast,
                            Callout&& callout) {
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  walk_blocks<V, Block, Unroll, Block, true>(
      n, a, test,
      [&](int32_t at, const V* x) {
        V s[vectors], c[vectors];
        for (int32_t v = 0; v < vectors; ++v) fast(x[v], s[v], c[v]);
        for (int32_t v = 0; v < vectors; ++v) M::store(r1 + at + v * M::lanes, s[v]);
        for (int32_t v = 0; v < vectors; ++v) M::store(r2 + at + v * M::lanes, c[v]);
      },
      [&](int32_t at, const V*, int32_t blocks) { callout(at, blocks * Block); },
      [&](int32_t i) {
        const T x = a[i];
        if (__builtin_expect(!test(x), 1)) {
          T s, c;
          fast(x, s, c);
          r1[i] = s;
          r2[i] = c;
        } else {
          callout(i, 1);
        }
      });
}

}  // namespace qor_vm::trig_blocks
