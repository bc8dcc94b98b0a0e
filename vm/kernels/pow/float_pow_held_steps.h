// Held steps for the float power kernels whose lane formula splits into a
// front (the logarithm up to the product y = b*ln x, and the lanes' tests)
// and a back (the exponential): the front of a step of Step elements is
// issued beside the back of the step before (vm/core/loops/held_steps.h),
// whose chains alone leave the processor idle. Each lane takes the
// operations of its formula in their order, so its bits are those of the
// loop over independent_lanes (float_lanes.h); the lanes off the vector path
// go to the routine lowest first, as there.
//
//   front(x, y, off) -> state   four lanes up to the product; off: all ones
//                               in the lanes that leave the vector path
//   back(state) -> results      the four results
//   special(i, x, y) -> value   element i off the path, reported if it must
//
// b is the exponent array or null (y then repeats x). The elements before
// a's first 16-byte boundary go as one group, those after the last whole
// step in groups of four, the other lanes of a partial group the filler 0.75
// (their tests do not count).
#pragma once

#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/held_steps.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/pow/float_lanes.h"
#include "vm/kernels/pow/float_pow.h"

namespace qor_vm::powk {

// The front half of pow_lane_ep (float_pow.h): y = b*ln x, and the lanes
// off the vector path; the back half is pow_ep_exp.
QOR_ALWAYS_INLINE F4 pow_ep_front(F4 x, F4 b, uint32_t bound, I4& off) {
  const F4 y = pow_ep_log(x, b);
  off = beyond(y, bound) | base_off_path(x) | exponent_off_path(b);
  return y;
}

template <int32_t Step, typename Front, typename Back, typename Special>
inline void held_pow_lanes(int32_t n, const float* a, const float* b, float* r, Front&& front, Back&& back,
                           Special&& special) {
  static_assert(Step % 4 == 0);
  constexpr int32_t kVectors = Step / 4;
  constexpr float kFill = 0.75f;
  struct Held {
    F4 x[kVectors], y[kVectors], state[kVectors];
    uint32_t off;
  };
  // The values of a unit with lanes off the vector path.
  auto settle_unit = [&](int32_t i, const F4* x, const F4* y, F4* out, int32_t vectors, uint32_t off) {
    float xs[Step], ys[Step], values[Step];
    for (int32_t v = 0; v < vectors; ++v) {
      store4(xs + 4 * v, x[v]);
      store4(ys + 4 * v, y[v]);
      store4(values + 4 * v, out[v]);
    }
    for_each_lane(off, [&](int32_t lane) { values[lane] = special(i + lane, xs[lane], ys[lane]); });
    for (int32_t v = 0; v < vectors; ++v) out[v] = load4(values + 4 * v);
  };
  // A group of count (1..4) elements.
  auto group = [&](int32_t i, int32_t count) {
    const F4 x = load_partial(a + i, count, kFill);
    const F4 y = b != nullptr ? load_partial(b + i, count, kFill) : x;
    I4 lanes_off;
    const auto state = front(x, y, lanes_off);
    const uint32_t off = static_cast<uint32_t>(lane_mask(lanes_off)) & ((1u << count) - 1u);
    F4 out = back(state);
    if (off != 0) settle_unit(i, &x, &y, &out, 1, off);
    store_partial(r + i, out, count);
  };
  // The steps on the grid of the loop over independent_lanes: a head group of
  // the elements before a's first 16-byte boundary, then the steps, so that
  // what a report sees stored is the same.
  const int32_t head = loops::detail::at_most(loops::detail::bytes_to_boundary(a) / static_cast<int32_t>(sizeof(float)), n);
  if (head > 0) group(0, head);
  const int32_t end = head + loops::held_steps<Step, Held>(
      n - head,
      [&](int32_t step, Held& s) {
        const int32_t i = head + step;
        for (int32_t v = 0; v < kVectors; ++v) {
          s.x[v] = load4(a + i + 4 * v);
          s.y[v] = b != nullptr ? load4(b + i + 4 * v) : s.x[v];
        }
        uint32_t mask = 0;
        for (int32_t v = 0; v < kVectors; ++v) {
          I4 off;
          s.state[v] = front(s.x[v], s.y[v], off);
          mask |= static_cast<uint32_t>(lane_mask(off)) << (4 * v);
        }
        s.off = mask;
        return mask == 0;
      },
      [&](const Held& s, int32_t step) {
        const int32_t i = head + step;
        for (int32_t v = 0; v < kVectors; ++v) store4(r + i + 4 * v, back(s.state[v]));
      },
      [&](int32_t step, const Held& s) {
        const int32_t i = head + step;
        F4 out[kVectors];
        for (int32_t v = 0; v < kVectors; ++v) out[v] = back(s.state[v]);
        settle_unit(i, s.x, s.y, out, kVectors, s.off);
        for (int32_t v = 0; v < kVectors; ++v) store4(r + i + 4 * v, out[v]);
      });
  // Advancing by the group's own length keeps i within n at every count.
  for (int32_t i = end, m = 0; i < n; i += m) {
    m = n - i < 4 ? n - i : 4;
    group(i, m);
  }
}

}  // namespace qor_vm::powk
