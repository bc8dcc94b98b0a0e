// The high-accuracy float sine and cosine kernels (scos_ha.cpp, ssin_ha.cpp):
// the ordinary path of strig_sincos.h (ha_sin_or_cos) in steps of 8, each
// split after its reduction, so that a clean step's polynomials and stores
// run beside the next step's reduction. The same operations on the same
// lanes as ha_sin_or_cos, so the same results and flags; the walk is the
// one of callout_blocks<F4, 16, true, 2, true> (trig_blocks.h): blocks of 16
// from the start while more than 16 elements remain, a block with a flagged
// lane whole to the callout, then the last 1 to 16 elements a vector at a
// time (a flagged vector element by element), then single elements.
//
// Included by one kernel file each, after that file's optimisation options.
#pragma once

#include <nmmintrin.h>

#include <cstdint>

#include "vm/core/lanes/lanes.h"
#include "vm/kernels/trig/strig_ha_blocks.h"
#include "vm/kernels/trig/strig_sincos.h"

namespace qor_vm::strig_ha {

using namespace qor_vm::trig_lanes;

inline constexpr const FloatSinCosConstants& kc = kFloatSinCos;

// The vectors of a step (of 4 elements each): two. With one, a stretch has
// too little independent work to fill the waits of its chains; with four,
// the held step's polynomials alone need more registers than there are
// (both were measured slower, by a fifth).
inline constexpr int kStepVectors = 2;
inline constexpr int kPairs = 2 * kStepVectors;
inline constexpr int32_t kStep = 4 * kStepVectors;

// The calls from which the blocks go through the asm held blocks
// (strig_ha_blocks.h), out of line so that the shorter calls' code stays as
// it was: in shorter ones the first block's reduction and the last block's
// polynomials, which nothing overlaps there, outweigh what the blocks
// between them gain.
inline constexpr int32_t kHeldBlocksFrom = 128;

// A clean step after its reduction: r = x - y pi per pair of lanes, and the
// parity of k in each lane's sign bit (the result's sign flip).
struct Reduced {
  D2 r[kPairs];
  U4 parity[kStepVectors];
};

// The reduction of one step in stages: k = rint(u/pi) in float for
// u = x + pi/2 (cosine) or x (sine); x and k widened to double;
// y = k - 1/2 (cosine) or k; r = (x + y (-pi_hi)) - y pi_lo.
template <bool Cosine>
struct Reducing {
  F4 x[kStepVectors];
  I4 kk[kStepVectors];
  D2 x_d[kPairs], y[kPairs], t[kPairs];

  void turns(const float* src) {
    for (int u = 0; u < kStepVectors; ++u) {
      x[u] = F4(_mm_loadu_ps(src + 4 * u));
      kk[u] = nearest_int((Cosine ? x[u] + kc.ha_half_pi : x[u]) * kc.ha_inv_pi);
    }
  }
  void widen_all(Reduced& next) {
    for (int u = 0; u < kStepVectors; ++u) {
      widen(x[u], x_d[2 * u], x_d[2 * u + 1]);
      widen(kk[u], y[2 * u], y[2 * u + 1]);
      next.parity[u] = as_unsigned(kk[u]) << 31;
    }
    if constexpr (Cosine) {
      for (int j = 0; j < kPairs; ++j) y[j] = y[j] - 0.5;
    }
  }
  void head() {
    for (int j = 0; j < kPairs; ++j) t[j] = x_d[j] + y[j] * (-kc.ha_pi_hi);
  }
  void tail(Reduced& next) {
    for (int j = 0; j < kPairs; ++j) next.r[j] = t[j] - y[j] * kc.ha_pi_lo;
  }
};

template <bool Cosine>
inline void reduce(const float* x, Reduced& next) {
  Reducing<Cosine> s;
  s.turns(x);
  s.widen_all(next);
  s.head();
  s.tail(next);
}

inline void store_results(const Reduced& held, const D2* p, float* out) {
  for (int u = 0; u < kStepVectors; ++u) {
    const F4 w = narrow(p[2 * u], p[2 * u + 1]);
    _mm_storeu_ps(out + 4 * u, as_value<F4>(bits(w) ^ held.parity[u]));
  }
}

// The polynomial of a held step, rounded to float, its signs set and stored.
inline void finish(const Reduced& held, float* out) {
  D2 p[kPairs], q[kPairs];
  for (int j = 0; j < kPairs; ++j) {
    q[j] = held.r[j] * held.r[j];
    p[j] = kc.ha_c9 * q[j] + kc.ha_c7;
  }
  for (int j = 0; j < kPairs; ++j) p[j] = p[j] * q[j] + kc.ha_c5;
  for (int j = 0; j < kPairs; ++j) p[j] = p[j] * q[j] + kc.ha_c3;
  for (int j = 0; j < kPairs; ++j) p[j] = (p[j] * q[j] + kc.ha_c1) * held.r[j];
  store_results(held, p, out);
}

// The held step's polynomial beside the next step's reduction, in one
// straight stretch: the two chains are independent, and each fills the
// other's waits. The next step's widening and subtractions come after the
// polynomial: fewer values live across it.
template <bool Cosine>
inline void finish_and_reduce(const Reduced& held, float* out, const float* x, Reduced& next) {
  Reducing<Cosine> s;
  D2 p[kPairs], q[kPairs];
  for (int j = 0; j < kPairs; ++j) q[j] = held.r[j] * held.r[j];
  s.turns(x);
  for (int j = 0; j < kPairs; ++j) p[j] = kc.ha_c9 * q[j] + kc.ha_c7;
  for (int j = 0; j < kPairs; ++j) p[j] = p[j] * q[j] + kc.ha_c5;
  for (int j = 0; j < kPairs; ++j) p[j] = p[j] * q[j] + kc.ha_c3;
  for (int j = 0; j < kPairs; ++j) p[j] = (p[j] * q[j] + kc.ha_c1) * held.r[j];
  s.widen_all(next);
  s.head();
  s.tail(next);
  store_results(held, p, out);
}

// Whether a block of 16 from `a` has a flagged lane.
// The largest magnitude pattern of the block against the bound (the same
// test as outside_float_ha on every lane: the patterns of |x| are
// non-negative, so their unsigned maximum is also their signed one).
inline bool block_flagged(const float* a) {
  __m128i m[4];
  for (int v = 0; v < 4; ++v)
    m[v] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * v)),
                         _mm_set1_epi32(static_cast<int32_t>(kAbsMaskF)));
  const __m128i top = _mm_max_epu32(_mm_max_epu32(m[0], m[1]), _mm_max_epu32(m[2], m[3]));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(top, _mm_set1_epi32(kc.ha_bound_bits)))) != 0;
}
inline void load_step(const float* a, F4* x) {
  for (int u = 0; u < kStepVectors; ++u) x[u] = F4(_mm_loadu_ps(a + 4 * u));
}

// The kernel body: blocks of 16 while more than 16 elements remain, each
// clean block as held steps; a flagged block whole to the callout once the
// held step is stored. Then the last 1 to 16 elements a vector at a time:
// steps whose vectors are all clean are held the same way; a step with a
// flagged vector takes its vectors in order once the held step is stored,
// a clean one by the vector formula, a flagged one element by element;
// then the vectors left, then single elements. A held step is stored after
// the next step's arguments are loaded: r may be a, but may not overlap it
// at any other offset.
template <bool Cosine, bool HeldBlocks, typename Callout>
inline void kernel(int32_t n, const float* a, float* r, Callout&& callout) {
  const auto fast = [](auto x) { return ha_sin_or_cos<Cosine>(x); };
  const auto test = [](auto x) { return outside_float_ha(x); };
  const auto element = [&](int32_t i) {
    const float x = a[i];
    if (__builtin_expect(!test(x), 1)) {
      r[i] = fast(x);
    } else {
      callout(i, 1);
    }
  };
  const auto vector = [&](int32_t at, F4 x, uint32_t flagged) {
    if (flagged == 0) {
      _mm_storeu_ps(r + at, fast(x));
    } else {
      for (int32_t e = 0; e < 4; ++e) element(at + e);
    }
  };
  // The elements from i on (fewer than 17), with a held step at held_at
  // when `pending`.
  const auto tail = [&](int32_t i, bool pending, Reduced held, int32_t held_at) {
    Reduced next;
    while (n - i >= kStep) {
      F4 x[kStepVectors];
      uint32_t f[kStepVectors], any = 0;
      load_step(a + i, x);
      for (int u = 0; u < kStepVectors; ++u) {
        f[u] = lanes::lane_mask(test(x[u]));
        any |= f[u];
      }
      if (__builtin_expect(any != 0, 0)) {
        if (pending) finish(held, r + held_at);
        pending = false;
        for (int u = 0; u < kStepVectors; ++u) vector(i + 4 * u, x[u], f[u]);
      } else if (pending) {
        finish_and_reduce<Cosine>(held, r + held_at, a + i, next);
        held = next;
        held_at = i;
      } else {
        reduce<Cosine>(a + i, held);
        pending = true;
        held_at = i;
      }
      i += kStep;
    }
    if (pending) finish(held, r + held_at);
    while (n - i >= 4) {
      const F4 x = F4(_mm_loadu_ps(a + i));
      vector(i, x, lanes::lane_mask(test(x)));
      i += 4;
    }
    for (; i < n; ++i) element(i);
  };
  // With HeldBlocks (the calls from kHeldBlocksFrom elements), blocks of 16
  // in held blocks (strig_ha_blocks.h): the next block tested and reduced
  // beside the held block's polynomials and stores; the same blocks, routes
  // and lanes' operations as the held steps below.
  if constexpr (HeldBlocks) {
    alignas(16) double records[2][strig_ha_blocks::kRecordDoubles];
    int32_t i = 0;
    while (n - i > 16) {
      if (__builtin_expect(strig_ha_blocks::front<Cosine>(a + i, records[0]) != 0, 0)) {
        callout(i, 16);
        i += 16;
        continue;
      }
      int32_t held = i;
      int32_t slot = 0;
      i += 16;
      for (;;) {
        if (n - i <= 16) {
          strig_ha_blocks::back(r + held, records[slot]);
          break;
        }
        if (__builtin_expect(
                strig_ha_blocks::front_back<Cosine>(a + i, records[slot ^ 1], r + held, records[slot]) != 0, 0)) {
          strig_ha_blocks::back(r + held, records[slot]);
          callout(i, 16);
          i += 16;
          break;
        }
        held = i;
        slot ^= 1;
        i += 16;
      }
    }
    tail(i, false, Reduced{}, 0);
    return;
  }
  constexpr int32_t steps = 16 / kStep;
  // The held step and the next one as two values (not slots indexed by a
  // variable), so that the held step stays in registers.
  Reduced held, next;
  int32_t i = 0;
  while (n - i > 16) {
    if (__builtin_expect(block_flagged(a + i), 0)) {
      callout(i, 16);
      i += 16;
      continue;
    }
    reduce<Cosine>(a + i, held);
    for (int32_t s = 1; s < steps; ++s) {
      finish_and_reduce<Cosine>(held, r + i + (s - 1) * kStep, a + i + s * kStep, next);
      held = next;
    }
    int32_t held_at = i + 16 - kStep;
    i += 16;
    for (;;) {
      if (n - i <= 16) {
        tail(i, true, held, held_at);
        return;
      }
      if (__builtin_expect(block_flagged(a + i), 0)) {
        finish(held, r + held_at);
        callout(i, 16);
        i += 16;
        break;
      }
      for (int32_t s = 0; s < steps; ++s) {
        finish_and_reduce<Cosine>(held, r + held_at, a + i + s * kStep, next);
        held = next;
        held_at = i + s * kStep;
      }
      i += 16;
    }
  }
  tail(i, false, held, 0);
}

// The kernels of calls of more than 16 elements (scos_ha.cpp, ssin_ha.cpp),
// which the entries (scos.cpp, ssin.cpp) jump to; the calls of at most 16
// take no block and stay with the entries, whose scheduling before register
// allocation interleaves those few vectors better than the steps' hand
// order.
void blocks_cos(int32_t n, const float* a, float* r);
void blocks_sin(int32_t n, const float* a, float* r);

}  // namespace qor_vm::strig_ha
