// Walks over the arrays and the group step shared by the special-function
// kernels, on top of the kernel frame (vm/core/frame.h).
//
// A group is up to Max elements at a + i, computed as whole vectors: the
// missing lanes of a short group hold a pad value and are neither handed on
// nor stored. The vector step gives every lane's value and a mask of the
// lanes it leaves to the scalar step; those are taken lowest first, each
// settled through the reporter (provisional result into r[i], report, read
// back), and the group's results are stored after the last of them. Every
// argument of a group is loaded before any of its results is stored, so r
// may be a.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/frame.h"
#include "vm/kernels/special/special_lanes.h"

namespace qor_vm::special {

template <int32_t N>
using Count = std::integral_constant<int32_t, N>;

// Elements of T from p up to the next 16-byte boundary: the whole bytes to it
// divided by the element size, rounded down.
template <typename T>
inline int32_t elements_to_boundary(const T* p) {
  const auto bytes = (16u - reinterpret_cast<uintptr_t>(p) % 16u) % 16u;
  return static_cast<int32_t>(bytes / sizeof(T));
}

// ---- Walks ---------------------------------------------------------------------------------
// group(Count<Max>, i, count) handles elements i .. i + count - 1, count <= Max.

// Blocks of Big from the start, then one group for each set bit of n mod Big,
// largest first.
template <int32_t Big, typename Group>
inline void walk_by_bits(int32_t n, Group&& group) {
  int32_t i = 0;
  for (; i <= n - Big; i += Big) group(Count<Big>{}, i, Big);
  if constexpr (Big >= 16) {
    if (n & 8) {
      group(Count<8>{}, i, 8);
      i += 8;
    }
  }
  if constexpr (Big >= 8) {
    if (n & 4) {
      group(Count<4>{}, i, 4);
      i += 4;
    }
  }
  if (n & 2) {
    group(Count<2>{}, i, 2);
    i += 2;
  }
  if (n & 1) group(Count<1>{}, i, 1);
}

// A head up to the 16-byte boundary of a (at most Head elements, one group),
// blocks of Step, then groups of at most Tail elements.
template <int32_t Head, int32_t Step, int32_t Tail, typename T, typename Group>
inline void walk_aligned(int32_t n, const T* a, Group&& group) {
  int32_t i = elements_to_boundary(a);
  if (i > n) i = n;
  if (i > 0) group(Count<Head>{}, 0, i);
  for (; i <= n - Step; i += Step) group(Count<Step>{}, i, Step);
  while (i < n) {
    const int32_t count = n - i < Tail ? n - i : Tail;
    group(Count<Tail>{}, i, count);
    i += count;
  }
}

// ---- Groups -----------------------------------------------------------------------------------
// One group of `count` elements (count <= Max) at a + i. vector(x, y) writes
// the values of the lanes of x to y and returns the mask of its lanes that go
// to the scalar step; special(index, slot) replaces the value in slot by the
// element's final result.
// The first count (< lanes) elements at p in one vector, the other lanes
// `pad`, built in registers (a vector load of scalar stores would stall on
// them), and the first count lanes of v stored to p.
inline D2 load_first(const double* p, int32_t, double pad) { return _mm_setr_pd(p[0], pad); }
inline F4 load_first(const float* p, int32_t count, float pad) {
  switch (count) {
    case 1:
      return _mm_setr_ps(p[0], pad, pad, pad);
    case 2:
      return _mm_setr_ps(p[0], p[1], pad, pad);
    default:
      return _mm_setr_ps(p[0], p[1], p[2], pad);
  }
}
inline void store_first(double* p, int32_t, D2 v) { _mm_store_sd(p, v); }
inline void store_first(float* p, int32_t count, F4 v) {
  p[0] = v[0];
  if (count > 1) p[1] = v[1];
  if (count > 2) p[2] = v[2];
}

template <typename V, int32_t Max, typename T, typename Vector, typename Special>
inline void group_step(int32_t i, int32_t count, const T* a, T* r, T pad, Vector&& vector,
                       Special&& special) {
  using M = Memory<V>;
  constexpr int32_t L = M::lanes;
  constexpr int32_t NV = (Max + L - 1) / L;
  static_assert(Max % L == 0 || NV == 1, "a short group fits one vector");
  V y[NV];
  uint32_t mask = 0;
  const bool whole = Max % L == 0 && count == Max;
  if (whole) {
    V x[NV];
    for (int32_t k = 0; k < NV; ++k) x[k] = M::load(a + i + k * L);
    for (int32_t k = 0; k < NV; ++k) mask |= vector(x[k], y[k]) << (k * L);
  } else if (NV == 1 && count < L) {
    mask = vector(load_first(a + i, count, pad), y[0]) & ((1u << count) - 1u);
  } else {
    // Whole vectors for the first count / L, one short vector after them.
    for (int32_t k = 0; k < NV; ++k) {
      const int32_t left = count - k * L;
      if (left >= L) {
        mask |= vector(M::load(a + i + k * L), y[k]) << (k * L);
      } else if (left > 0) {
        mask |= (vector(load_first(a + i + k * L, left, pad), y[k]) & ((1u << left) - 1u))
                << (k * L);
      }
    }
  }
  if (__builtin_expect(mask != 0, 0)) {
    alignas(64) T out[NV * L];
    for (int32_t k = 0; k < NV; ++k) M::store(out + k * L, y[k]);
    for_each_lane(mask, [&](int32_t lane) { special(i + lane, out[lane]); });
    for (int32_t k = 0; k < NV; ++k) y[k] = M::load(out + k * L);
  }
  if (whole) {
    for (int32_t k = 0; k < NV; ++k) M::store(r + i + k * L, y[k]);
  } else {
    for (int32_t k = 0; k < NV; ++k) {
      const int32_t left = count - k * L;
      if (left >= L) {
        M::store(r + i + k * L, y[k]);
      } else if (left > 0) {
        store_first(r + i + k * L, left, y[k]);
      }
    }
  }
}

// The scalar step of a kernel whose special elements go through a routine
// callout(const T* x, T* result) -> status: the routine reads the element's
// argument, and a non-zero status is settled through the reporter.
template <typename T, typename Callout>
inline auto settle_by(Callout callout, const T* a, T* r, const char* name) {
  return [=](int32_t index, T& slot) {
    T value;
    const int32_t status = callout(a + index, &value);
    slot = settle_element(status, index, a, a, r, value, name);
  };
}

}  // namespace qor_vm::special
