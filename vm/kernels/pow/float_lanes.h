// Pieces shared by the float power and root kernels: the lane types of the
// vector-math core (vm/core/lanes/lanes.h), the estimate instructions on
// one lane and on four, partial groups that touch only the elements inside
// the arrays, and the loop of the kernels whose lanes do not depend on each
// other.
#pragma once

#include <smmintrin.h>

#include <cstdint>
#include <cstring>

#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/pow/pow_common.h"

namespace qor_vm::powk {

using lanes::as_signed;
using lanes::choose;
using lanes::F4;
using lanes::I4;
using lanes::lane_mask;
using lanes::U4;

// The processor's reciprocal and reciprocal-square-root estimates: the
// one-element forms use the same instructions as the four-lane forms.
inline float rsqrt_estimate(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
inline F4 rsqrt_estimate(F4 x) { return _mm_rsqrt_ps(x); }
inline float rcp_estimate(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
inline F4 rcp_estimate(F4 x) { return _mm_rcp_ps(x); }

inline F4 splat4(float c) { return F4{c, c, c, c}; }
inline U4 splat4u(uint32_t c) { return U4{c, c, c, c}; }
inline F4 load4(const float* p) { return _mm_loadu_ps(p); }
inline void store4(float* p, F4 v) { _mm_storeu_ps(p, v); }

// The first `count` (1..4) elements at p in lanes 0..count-1, the others
// `fill`; only the elements inside the array are read or written. The
// vector is built in registers: a copy through the stack, written by
// pieces and read back whole, cannot be forwarded from its stores and
// stalled every partial group.
inline F4 load_partial(const float* p, int32_t count, float fill) {
  return count >= 4 ? load4(p) : lanes::load_partial(p, count, fill);
}
inline void store_partial(float* p, F4 v, int32_t count) { lanes::store_partial(p, v, count); }

// The elements of a before its first 16-byte boundary (0 when a is on one).
inline int32_t elements_to_boundary(const float* a) {
  return static_cast<int32_t>(((16u - (reinterpret_cast<uintptr_t>(a) & 15u)) & 15u) / 4u);
}

// One coupled Newton step from the estimate y of 1/sqrt(s): g = s*y ~ sqrt(s)
// and h = y/2 ~ 1/(2 sqrt(s)) are both corrected by q = 1/2 - g*h.
template <typename V>
inline void coupled_newton(V s, V y, V& g1, V& h1) {
  const V g = s * y;
  const V h = 0.5f * y;
  const V q = 0.5f - g * h;
  g1 = g + g * q;
  h1 = h + h * q;
}

// The loop of the float kernels whose every lane is computed on its own: a
// head group of the elements before a's first 16-byte boundary, blocks of
// Block elements, then tail groups of four; partial groups have the filler
// 0.75 in their other lanes and store only their own. b is the second
// argument array or null (formula's y then repeats x).
//
// formula(x, y, out) computes four lanes and returns a mask of the lanes
// that leave the vector path (bit l for lane l); special(i, x, y, value)
// recomputes element i from copies of its arguments, given its vector
// result, and returns the element's final result (after reporting it, when
// it has a status). Flagged lanes are taken lowest first; a group's or
// block's arguments are all read before any of its results is written.
//
// independent_lanes_finished is the general form, for a formula whose results are finished after the
// unit's lanes are tested: formula(x, y, wide) fills a Wide record and
// returns the mask, and finish(wide, held) gives the four results, with held
// true in a unit that has a lane off the vector path, a filler lane of a
// partial group included (so that the finishing step can keep their values
// from raising flags of no element's result: a scalar exponent far beyond
// the bound takes the fillers off the path too).
// independent_lanes is the form whose formula gives the four results itself.
template <int32_t Block, typename Wide, typename Formula, typename Finish, typename Special>
inline void independent_lanes_finished(int32_t n, const float* a, const float* b, float* r, Formula&& formula,
                                       Finish&& finish, Special&& special) {
  static_assert(Block > 4 && Block % 4 == 0);
  constexpr int32_t kVectors = Block / 4;
  constexpr float kFill = 0.75f;
  auto group = [&](int32_t i, int32_t count) {
    const F4 x = load_partial(a + i, count, kFill);
    const F4 y = b != nullptr ? load_partial(b + i, count, kFill) : x;
    Wide wide;
    const uint32_t off = formula(x, y, wide);
    const uint32_t flagged = off & ((1u << count) - 1u);
    F4 out = finish(wide, off != 0);
    if (flagged != 0) {
      float xs[4], ys[4], values[4];
      store4(xs, x);
      store4(ys, y);
      store4(values, out);
      for_each_lane(flagged, [&](int32_t lane) { values[lane] = special(i + lane, xs[lane], ys[lane], values[lane]); });
      out = load4(values);
    }
    store_partial(r + i, out, count);
  };
  auto block = [&](int32_t i) {
    F4 x[kVectors], y[kVectors], out[kVectors];
    Wide wide[kVectors];
    uint32_t flagged = 0;
    for (int32_t v = 0; v < kVectors; ++v) {
      x[v] = load4(a + i + 4 * v);
      y[v] = b != nullptr ? load4(b + i + 4 * v) : x[v];
    }
    // Unrolled, so that the vectors of a block are scheduled together and
    // their arguments and results stay in registers.
#pragma GCC unroll 4
    for (int32_t v = 0; v < kVectors; ++v) flagged |= formula(x[v], y[v], wide[v]) << (4 * v);
    for (int32_t v = 0; v < kVectors; ++v) out[v] = finish(wide[v], flagged != 0);
    // Expected clean: the clean block's stores follow its formula in the
    // loop, the flagged lanes' work is placed apart.
    if (__builtin_expect(flagged != 0, 0)) {
      float xs[Block], ys[Block], values[Block];
      for (int32_t v = 0; v < kVectors; ++v) {
        store4(xs + 4 * v, x[v]);
        store4(ys + 4 * v, y[v]);
        store4(values + 4 * v, out[v]);
      }
      for_each_lane(flagged, [&](int32_t lane) { values[lane] = special(i + lane, xs[lane], ys[lane], values[lane]); });
      for (int32_t v = 0; v < kVectors; ++v) out[v] = load4(values + 4 * v);
    }
    for (int32_t v = 0; v < kVectors; ++v) store4(r + i + 4 * v, out[v]);
  };
  loops::walk<loops::HeadToBoundary<4>, loops::Blocks<Block>, loops::Pieces<4>>(n, a, by_unit<Block>(block, group));
}

template <int32_t Block, typename Formula, typename Special>
inline void independent_lanes(int32_t n, const float* a, const float* b, float* r, Formula&& formula,
                              Special&& special) {
  independent_lanes_finished<Block, F4>(n, a, b, r, formula, [](F4 out, bool) { return out; }, special);
}

}  // namespace qor_vm::powk
