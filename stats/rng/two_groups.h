// The candidates of a rejection block whose pairs were split into two groups
// by the envelope piece they fall under, so that each group's transcendental
// steps are single kernel calls: group A and group B each keep their pairs in
// drawing order, and in_a[i] says which group pair i went to.
#pragma once

#include <cstdint>

namespace qor_rng::dist {

// Walks the pairs in drawing order and writes, for each pair whose test value
// t is at most 0, its candidate x (converted to Out); returns how many.
template <typename Out, typename Work>
inline int32_t accept_in_draw_order(int32_t pairs, const bool* in_a, const Work* a_t, const Work* a_x,
                                    const Work* b_t, const Work* b_x, Out* out) {
  int32_t accepted = 0;
  for (int32_t i = 0, ia = 0, ib = 0; i < pairs; ++i) {
    if (in_a[i]) {
      if (Work(0) >= a_t[ia]) out[accepted++] = static_cast<Out>(a_x[ia]);
      ++ia;
    } else {
      if (Work(0) >= b_t[ib]) out[accepted++] = static_cast<Out>(b_x[ib]);
      ++ib;
    }
  }
  return accepted;
}

}  // namespace qor_rng::dist
