// The loop shapes of the exponential and logarithm kernels, on top of the
// kernel frame (vm/core/frame.h), with the common case kept in SSE registers.
//
// plain_kernel_direct: blocks of Block elements from the start; all the
//   arguments of a block are loaded and tested first. A block without a
//   flagged lane stores its vector results straight to r; a block with one
//   goes through plain_block (results in a buffer, flagged lanes recomputed
//   by the scalar routine lowest first, then stored). The rest is taken one
//   vector at a time the same way, and the last partial vector padded.
//
// stepped_kernel_direct: steps of Block elements from the start; the whole
//   step is loaded and tested before anything is computed. An ordinary step
//   stores its vector results; any other step goes element by element
//   through the one-element routine. The rest is taken one vector at a time
//   the same way (the one-element routine gives the vector formula's value
//   for an ordinary element, so the grouping changes no result), and the last
//   elements one at a time.
//
// The tests may give a lane mask (one bit per lane) or a comparison result
// (all ones per lane); the latter are combined in the vector register and
// read out once per block.
//
// Every argument of a block or step is loaded before any of its results is
// stored, so r may be a.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/frame.h"
#include "vm/kernels/exp/lanes.h"

namespace qor_vm::exp_loops {

// One block of Count elements of a plain kernel at a + i: every lane computed
// by the vector formula, the lanes `special` flags then recomputed, lowest
// first, by the scalar routine, whose non-zero status is settled through the
// reporter (provisional result stored, reported, read back); the block's
// results stored last.
template <typename V, int32_t Count, typename T, typename Formula, typename Special,
          typename Callout>
inline void plain_block(int32_t i, const T* a, T* r, Formula&& formula, Special&& special,
                        Callout&& callout, const char* name) {
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Count / M::lanes;
  T out[Count];
  uint32_t flagged = 0;
  for (int32_t k = 0; k < vectors; ++k) {
    const V v = M::load(a + i + k * M::lanes);
    M::store(out + k * M::lanes, formula(v));
    flagged |= special(v) << (k * M::lanes);
  }
  for_each_lane(flagged, [&](int32_t lane) {
    T value;
    const int32_t status = callout(&a[i + lane], &value);
    out[lane] = settle_element(status, i + lane, a, a, r, value, name);
  });
  for (int32_t k = 0; k < vectors; ++k) M::store(r + i + k * M::lanes, M::load(out + k * M::lanes));
}

// The lane mask of a test result: as it is, or read from a comparison.
template <typename M>
inline uint32_t as_lane_mask(M m) {
  if constexpr (std::is_integral_v<M>) {
    return m;
  } else {
    return lanes::lane_mask(m);
  }
}

// The first `valid` elements at p (fewer than a vector holds), the other lanes
// `pad`, built in registers: a vector load of scalar stores would wait for
// them.
inline lanes::D2 padded_load(const double* p, int32_t, double pad) { return _mm_setr_pd(p[0], pad); }
inline lanes::F4 padded_load(const float* p, int32_t valid, float pad) {
  switch (valid) {
    case 1:
      return _mm_setr_ps(p[0], pad, pad, pad);
    case 2:
      return _mm_setr_ps(p[0], p[1], pad, pad);
    default:
      return _mm_setr_ps(p[0], p[1], p[2], pad);
  }
}

// The last valid < lanes elements at a + i in one vector padded with `pad`,
// element copies in fixed-count loops (no library calls for a few elements:
// this is the whole of a call with n = 1).
template <typename V, typename T, typename Formula, typename Mask, typename Callout>
inline void plain_tail(int32_t valid, int32_t i, const T* a, T* r, T pad, Formula&& formula,
                       Mask&& mask, Callout&& callout, const char* name) {
  using M = lanes::Memory<V>;
  const V v = padded_load(a + i, valid, pad);
  T out[M::lanes];
  M::store(out, formula(v));
  const uint32_t flagged = mask(v) & ((1u << valid) - 1u);
  if (flagged != 0) {
    for_each_lane(flagged, [&](int32_t lane) {
      T value;
      const int32_t status = callout(&a[i + lane], &value);
      out[lane] = settle_element(status, i + lane, a, a, r, value, name);
    });
  }
#pragma GCC unroll 4
  for (int32_t k = 0; k < M::lanes; ++k) {
    if (k < valid) r[i + k] = out[k];
  }
}

template <typename V, int32_t Block, typename T, typename Formula, typename Special,
          typename Callout>
inline void plain_kernel_direct(int32_t n, const T* a, T* r, T pad, Formula&& formula,
                                Special&& special, Callout&& callout, const char* name) {
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  const auto mask = [&](V v) { return as_lane_mask(special(v)); };
  int32_t i = 0;
  for (; i <= n - Block; i += Block) {
    V x[vectors];
    x[0] = M::load(a + i);
    auto flagged = special(x[0]);
    for (int32_t k = 1; k < vectors; ++k) {
      x[k] = M::load(a + i + k * M::lanes);
      flagged |= special(x[k]);
    }
    if (__builtin_expect(as_lane_mask(flagged) == 0, 1)) {
      for (int32_t k = 0; k < vectors; ++k) M::store(r + i + k * M::lanes, formula(x[k]));
    } else {
      plain_block<V, Block>(i, a, r, formula, mask, callout, name);
    }
  }
  for (; i <= n - M::lanes; i += M::lanes) {
    const V x = M::load(a + i);
    if (mask(x) == 0) {
      M::store(r + i, formula(x));
    } else {
      plain_block<V, M::lanes>(i, a, r, formula, mask, callout, name);
    }
  }
  if (i < n) plain_tail<V>(n - i, i, a, r, pad, formula, mask, callout, name);
}

template <typename V, int32_t Block, typename T, typename Formula, typename Ordinary,
          typename Piece>
inline void stepped_kernel_direct(int32_t n, const T* a, T* r, Formula&& formula,
                                  Ordinary&& ordinary, Piece&& piece) {
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  constexpr uint32_t all = (1u << M::lanes) - 1u;
  int32_t i = 0;
  for (; i <= n - Block; i += Block) {
    V x[vectors];
    x[0] = M::load(a + i);
    auto fine = ordinary(x[0]);
    for (int32_t k = 1; k < vectors; ++k) {
      x[k] = M::load(a + i + k * M::lanes);
      fine &= ordinary(x[k]);
    }
    if (__builtin_expect((as_lane_mask(fine) & all) == all, 1)) {
      V out[vectors];
      for (int32_t k = 0; k < vectors; ++k) out[k] = formula(x[k]);
      for (int32_t k = 0; k < vectors; ++k) M::store(r + i + k * M::lanes, out[k]);
    } else {
      for (int32_t k = 0; k < Block; ++k) piece(i + k);
    }
  }
  for (; i <= n - M::lanes; i += M::lanes) {
    const V x = M::load(a + i);
    if ((as_lane_mask(ordinary(x)) & all) == all) {
      M::store(r + i, formula(x));
    } else {
      for (int32_t k = 0; k < M::lanes; ++k) piece(i + k);
    }
  }
  for (; i < n; ++i) piece(i);
}

}  // namespace qor_vm::exp_loops
