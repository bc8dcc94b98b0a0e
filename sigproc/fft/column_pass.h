// The last column pass of both engines' large-order drivers: radix 4 over one
// block of span s, in place on a tile of units. Units names the engine: its
// lane (`Lane`, `Real`, `kPoints` points per unit), its aligned lane load,
// its unit load and store, and the column root sqrt(1/2) rounded to Real.
//
// For j below s/2 the record of the unit at j holds w1 and w2 (real lanes,
// imaginary lanes, at w + 4 j); j >= s/2 takes the record of j - s/2 with w1
// turned by (1 - i) c as ((w1.re + w1.im) c, (w1.im - w1.re) c) and w2 by -i
// as (w2.im, -w2.re); the inverse conjugates the turned values. With legs
// 0..3 at offsets 0, s, 2s, 3s: u = w2 leg1, e = leg0 +- u, t/d = leg2 +- w2
// leg3, Y0/Y2 = e0 +- w1 t, Y1/Y3 = e1 -+ i (w1 d).
#pragma once

#include <cstdint>

#include "sigproc/fft/butterflies.h"

namespace sigp_lanes {

template <class Units, bool Inverse>
inline void last_column_pass(typename Units::Real* tile, int64_t s,
                             const typename Units::Real* twiddles) {
  using L = typename Units::Lane;
  constexpr int64_t W = Units::kPoints;
  const L c = L::splat(Units::column_root());
  for (int64_t j = 0; j < s; j += W) {
    const bool upper = j >= s / 2;
    const typename Units::Real* w = twiddles + 4 * (upper ? j - s / 2 : j);
    L w1r = Units::load_lane(w), w1i = Units::load_lane(w + W);
    L w2r = Units::load_lane(w + 2 * W), w2i = Units::load_lane(w + 3 * W);
    if (upper) {
      const L r = (w1r + w1i) * c, i = (w1i - w1r) * c;
      w1r = r, w1i = i;
      const L turned = flip_sign(w2r);
      w2r = w2i, w2i = turned;
    }
    const auto leg0 = Units::load_unit(tile + 2 * j), leg1 = Units::load_unit(tile + 2 * (j + s));
    const auto leg2 = Units::load_unit(tile + 2 * (j + 2 * s));
    const auto leg3 = Units::load_unit(tile + 2 * (j + 3 * s));
    const auto u = twiddle<Inverse>(leg1, w2r, w2i), v = twiddle<Inverse>(leg3, w2r, w2i);
    const auto e0 = add(leg0, u), e1 = sub(leg0, u);
    const auto t = twiddle<Inverse>(add(leg2, v), w1r, w1i);
    const auto d = twiddle<Inverse>(sub(leg2, v), w1r, w1i);
    Units::store_unit(tile + 2 * j, add(e0, t));
    Units::store_unit(tile + 2 * (j + 2 * s), sub(e0, t));
    Units::store_unit(tile + 2 * (j + s), Inverse ? add_i(e1, d) : sub_i(e1, d));
    Units::store_unit(tile + 2 * (j + 3 * s), Inverse ? sub_i(e1, d) : add_i(e1, d));
  }
}

}  // namespace sigp_lanes
