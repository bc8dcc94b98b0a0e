// The two loop shapes of the exponential and logarithm kernels, on top of
// the kernel frame (vm/core/frame.h).
//
// plain_kernel: blocks of Block elements from the start of the arrays, then
//   the rest in vectors padded with a harmless value. Every lane of a block
//   is computed by the vector formula; lanes the special test flags are then
//   recomputed, lowest first, by the scalar routine, whose non-zero status is
//   settled through the reporter (provisional result stored, reported, read
//   back). The block's results are stored last.
//
// stepped_kernel: steps of Block elements from the start; a step whose every
//   lane passes the ordinary test stores its vector results, any other step
//   and every element of the tail goes element by element through the
//   kernel's one-element routine, which writes r[i] and reports by itself.
//
// Every argument of a block or step is loaded before any of its results is
// stored, so r may be a.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/kernels/exp/lanes.h"

namespace qor_vm::exp_loops {

// One block of Count elements of a plain kernel at a + i: x holds the
// arguments (the caller's, or a padded copy of them for the tail).
template <typename V, int32_t Count, typename T, typename Formula, typename Special,
          typename Callout>
inline void plain_block(const T* x, int32_t i, int32_t valid, const T* a, T* r,
                        Formula&& formula, Special&& special, Callout&& callout,
                        const char* name) {
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Count / M::lanes;
  T out[Count];
  uint32_t flagged = 0;
  for (int32_t k = 0; k < vectors; ++k) {
    const V v = M::load(x + k * M::lanes);
    M::store(out + k * M::lanes, formula(v));
    flagged |= special(v) << (k * M::lanes);
  }
  if (valid < Count) flagged &= (1u << valid) - 1u;
  for_each_lane(flagged, [&](int32_t lane) {
    T value;
    const int32_t status = callout(&a[i + lane], &value);
    out[lane] = settle_element(status, i + lane, a, a, r, value, name);
  });
  if (valid == Count) {
    for (int32_t k = 0; k < vectors; ++k) M::store(r + i + k * M::lanes, M::load(out + k * M::lanes));
  } else {
    for (int32_t k = 0; k < valid; ++k) r[i + k] = out[k];
  }
}

template <typename V, int32_t Block, typename T, typename Formula, typename Special,
          typename Callout>
inline void plain_kernel(int32_t n, const T* a, T* r, T pad, Formula&& formula,
                         Special&& special, Callout&& callout, const char* name) {
  constexpr int32_t lanes_per_vector = lanes::Memory<V>::lanes;
  int32_t i = 0;
  for (; i <= n - Block; i += Block)
    plain_block<V, Block>(a + i, i, Block, a, r, formula, special, callout, name);
  // The tail, one padded vector at a time.
  for (; i < n; i += lanes_per_vector) {
    const int32_t valid = n - i < lanes_per_vector ? n - i : lanes_per_vector;
    T x[lanes_per_vector];
    for (int32_t k = 0; k < lanes_per_vector; ++k) x[k] = k < valid ? a[i + k] : pad;
    plain_block<V, lanes_per_vector>(x, i, valid, a, r, formula, special, callout, name);
  }
}

template <typename V, int32_t Block, typename T, typename Formula, typename Ordinary,
          typename Piece>
inline void stepped_kernel(int32_t n, const T* a, T* r, Formula&& formula, Ordinary&& ordinary,
                           Piece&& piece) {
  using M = lanes::Memory<V>;
  constexpr int32_t vectors = Block / M::lanes;
  constexpr uint32_t all = (1u << M::lanes) - 1u;
  int32_t i = 0;
  for (; i <= n - Block; i += Block) {
    V out[vectors];
    bool fine = true;
    for (int32_t k = 0; k < vectors; ++k) {
      const V v = M::load(a + i + k * M::lanes);
      fine &= ordinary(v) == all;
      out[k] = formula(v);
    }
    if (fine) {
      for (int32_t k = 0; k < vectors; ++k) M::store(r + i + k * M::lanes, out[k]);
    } else {
      for (int32_t k = 0; k < Block; ++k) piece(i + k);
    }
  }
  for (; i < n; ++i) piece(i);
}

}  // namespace qor_vm::exp_loops
