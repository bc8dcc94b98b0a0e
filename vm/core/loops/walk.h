// Walks: the partition of the elements [0, n) of a call into units, the
// elements whose route (vector formula, special route, scalar routine) is
// decided together and whose results are stored together. A walk is an
// optional head up to a 16-byte boundary of one array, then stages in order,
// each taking units while its rule holds; it calls the body once per unit,
// in index order:
//
//   loops::walk<loops::Blocks<8>, loops::Elements>(n, [&](auto unit) { ... });
//   loops::walk<loops::HeadToBoundary<2>, loops::Blocks<8>, loops::Pieces<2>>(n, a, body);
//
// The body gets a Unit<Max> (elements begin .. begin + count - 1, with
// 0 < count <= Max) or, from a stage with Unroll > 1, a Step<Max, K> (K whole
// units of Max, one after the other). Sizes are compile-time constants, so
// a generic body is instantiated once per unit size. Where a unit begins and
// how large it is can decide results (a unit that takes a special route
// computes all its elements there), reports (their order and what is stored
// when they run) and raised flags (the pad lanes of a partial unit), so each
// kernel names its walk exactly; KERNELS.md lists the walk of every loop
// shape of the library.
#pragma once

#include <cstdint>

namespace qor_vm::loops {

// ---- Units --------------------------------------------------------------------------
template <int32_t Max>
struct Unit {
  static_assert(Max > 0);
  int32_t begin;
  int32_t count;
  static constexpr int32_t max = Max;
  constexpr bool whole() const { return count == Max; }
};

// K whole units of Max from `begin`: a body may load and compute them
// together, but decides, settles and stores unit by unit, in index order.
template <int32_t Max, int32_t K>
struct Step {
  static_assert(Max > 0 && K > 1);
  int32_t begin;
  static constexpr int32_t max = Max;
  static constexpr int32_t units = K;
  static constexpr int32_t count = Max * K;
  constexpr Unit<Max> unit(int32_t k) const { return {begin + k * Max, Max}; }
};

// ---- Heads --------------------------------------------------------------------------
// A head is the first stage of a walk over an anchor array; it takes the
// elements before the anchor's first 16-byte boundary, at most n.

namespace detail {
// The bytes from p to the next 16-byte boundary (0 when p is on one).
inline int32_t bytes_to_boundary(const void* p) {
  const auto address = reinterpret_cast<uintptr_t>(p);
  return static_cast<int32_t>((16 - address % 16) % 16);
}
inline bool element_aligned(const void* p, uintptr_t size) { return reinterpret_cast<uintptr_t>(p) % size == 0; }
inline int32_t at_most(int32_t count, int32_t n) { return count < n ? count : n; }
}  // namespace detail

// The whole elements before the boundary, floor(bytes / sizeof(T)), as one
// unit of at most Max (also for an anchor not aligned to its element size).
template <int32_t Max>
struct HeadToBoundary {
  static constexpr bool is_head = true;
  template <typename T, typename Body>
  static int32_t run(int32_t n, const T* anchor, Body& body) {
    const int32_t head = detail::at_most(detail::bytes_to_boundary(anchor) / static_cast<int32_t>(sizeof(T)), n);
    if (head > 0) body(Unit<Max>{0, head});
    return head;
  }
};

// The same, but no head when the anchor is not aligned to its element size.
template <int32_t Max>
struct HeadToBoundaryIfAligned {
  static constexpr bool is_head = true;
  template <typename T, typename Body>
  static int32_t run(int32_t n, const T* anchor, Body& body) {
    if (!detail::element_aligned(anchor, sizeof(T))) return 0;
    return HeadToBoundary<Max>::run(n, anchor, body);
  }
};

// The elements before the boundary one by one; every element one by one (so
// that no later stage runs) when the anchor is not aligned to its element
// size.
struct HeadAllIfMisaligned {
  static constexpr bool is_head = true;
  template <typename T, typename Body>
  static int32_t run(int32_t n, const T* anchor, Body& body) {
    const int32_t head = detail::element_aligned(anchor, sizeof(T))
                             ? detail::at_most(detail::bytes_to_boundary(anchor) / static_cast<int32_t>(sizeof(T)), n)
                             : (n > 0 ? n : 0);
    for (int32_t i = 0; i < head; ++i) body(Unit<1>{i, 1});
    return head;
  }
};

// One element when the anchor is 8 bytes past a boundary, none when it is on
// one; every element one by one when the anchor is not 8-byte aligned or
// fewer than MinRun elements follow the head.
template <int32_t MinRun>
struct HeadOneElement {
  static constexpr bool is_head = true;
  template <typename T, typename Body>
  static int32_t run(int32_t n, const T* anchor, Body& body) {
    const auto address = reinterpret_cast<uintptr_t>(anchor);
    int32_t head = address % 16 == 0 ? 0 : 1;
    if (!(address % 8 == 0 && n >= head + MinRun)) head = n > 0 ? n : 0;
    for (int32_t i = 0; i < head; ++i) body(Unit<1>{i, 1});
    return head;
  }
};

// ---- Stages -------------------------------------------------------------------------
// Units of Size while n - i >= Size + Reserve. With Unroll > 1, first steps of
// Unroll units while n - i >= Size * Unroll + Reserve, then single units by
// the same rule (at most Unroll - 1 of them).
template <int32_t Size, int32_t Unroll = 1, int32_t Reserve = 0>
struct Blocks {
  static_assert(Size > 0 && Unroll > 0 && Reserve >= 0);
  template <typename Body>
  static void run(int32_t n, int32_t& i, Body& body) {
    if constexpr (Unroll > 1) {
      for (; n - i >= Size * Unroll + Reserve; i += Size * Unroll) body(Step<Size, Unroll>{i});
    }
    for (; n - i >= Size + Reserve; i += Size) body(Unit<Size>{i, Size});
  }
};

// Steps of K units of Size while a whole step fits, and nothing more: the
// stage before a walk's shorter steps (Blocks<Size, K> would go on with
// single units of Size).
template <int32_t Size, int32_t K>
struct StepsOf {
  static_assert(Size > 0 && K > 1);
  template <typename Body>
  static void run(int32_t n, int32_t& i, Body& body) {
    for (; n - i >= Size * K; i += Size * K) body(Step<Size, K>{i});
  }
};

// One unit of what is left, if anything (at most Max elements).
template <int32_t Max>
struct Rest {
  template <typename Body>
  static void run(int32_t n, int32_t& i, Body& body) {
    if (n - i <= 0) return;
    const int32_t count = n - i < Max ? n - i : Max;
    body(Unit<Max>{i, count});
    i += count;
  }
};

// Units of min(Max, what is left) until the end.
template <int32_t Max>
struct Pieces {
  template <typename Body>
  static void run(int32_t n, int32_t& i, Body& body) {
    while (n - i > 0) {
      const int32_t count = n - i < Max ? n - i : Max;
      body(Unit<Max>{i, count});
      i += count;
    }
  }
};
using Elements = Pieces<1>;

// ---- Walks --------------------------------------------------------------------------
template <typename Stage>
concept HeadStage = requires { Stage::is_head; };

// Stages without a head, from index 0.
template <typename... Stages, typename Body>
inline void walk(int32_t n, Body&& body) {
  static_assert(sizeof...(Stages) > 0);
  static_assert((!HeadStage<Stages> && ...), "a head needs its anchor array: walk<Head, ...>(n, anchor, body)");
  int32_t i = 0;
  (Stages::run(n, i, body), ...);
}

// The stages of a walk from element i on, after steps a kernel takes by
// itself (held steps).
template <typename... Stages, typename Body>
inline void walk_from(int32_t n, int32_t i, Body&& body) {
  (Stages::run(n, i, body), ...);
}

// A head on the anchor array, then the stages.
template <typename Head, typename... Stages, typename T, typename Body>
inline void walk(int32_t n, const T* anchor, Body&& body) {
  static_assert(HeadStage<Head>, "the first stage of an anchored walk is a head");
  static_assert((!HeadStage<Stages> && ...));
  if (n <= 0) return;
  int32_t i = Head::run(n, anchor, body);
  (Stages::run(n, i, body), ...);
}

// The realigning walk: while a whole block of Block elements remains, ok(i)
// says whether the block from i takes its block formula, whole(i); a block
// that does not goes element by element, element(i), at least once and
// until the number of elements left is a multiple of Block again. After the
// blocks, element(i) for the rest. Block boundaries after the first redone
// block are therefore aligned to the end of the array.
template <int32_t Block, typename BlockOk, typename Whole, typename Element>
inline void walk_realigning(int32_t n, BlockOk&& ok, Whole&& whole, Element&& element) {
  static_assert(Block > 0);
  int32_t i = 0;
  while (n - i >= Block) {
    if (ok(i)) {
      whole(i);
      i += Block;
      continue;
    }
    do {
      element(i);
      ++i;
    } while ((n - i) % Block != 0);
  }
  for (; i < n; ++i) element(i);
}

}  // namespace qor_vm::loops
