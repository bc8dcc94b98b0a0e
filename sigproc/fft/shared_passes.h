// The pass templates both engines share, over `Units`, the engine as they
// see it: its lane (`Lane`, `Real`, `kPoints` points per unit), its aligned
// lane load, its unit load and store, the source and sink of its working area
// (`AreaSource`, `InPlaceSink`), the column root sqrt(1/2) rounded to Real and
// the points of a working-area chunk that stays in the first-level cache
// (`kChunkPoints`).
// Each engine keeps its own layout, pass plan and first passes.
#pragma once

#include <cstdint>

#include "sigproc/fft/butterflies.h"

namespace sigp_lanes {

// One twiddled pass of radix R combining sub-transforms of length L into
// blocks of R L points of the n-point array: for each unit (kPoints = W
// points, at j) one record of R - 1 twiddles, twiddle r as W real lanes then
// W imaginary lanes. Leg p at offset p L has phase rev_R(p); with NaturalLegs
// leg p has phase p. Every block reads the records from their start and all
// its inputs before it writes. `columns` limits the points per block (the
// last-pass routines); -1 means all.
template <class Units, int R, bool Inverse, typename Rotation, bool NaturalLegs = false,
          typename Source, typename Sink>
inline void twiddled_pass(const Source& source, int64_t n, int64_t L,
                          const typename Units::Real* records, const Sink& sink,
                          int64_t columns = -1) {
  constexpr int64_t W = Units::kPoints;
  const int64_t cols = columns < 0 ? L : columns;
  // Local copies: the compiler then keeps the array addresses in registers
  // instead of reloading them through the references after every store.
  const Source in = source;
  const Sink out = sink;
  for (int64_t B = 0; B < n; B += R * L) {
    const typename Units::Real* w = records;
    for (int64_t j = 0; j < cols; j += W, w += 2 * W * (R - 1)) {
      Cv<typename Units::Lane> T[R];
      T[0] = in.unit(B + j);
      for (int r = 1; r < R; ++r) {
        const int leg = NaturalLegs ? r : (R == 4 ? kRev4[r] : kRev8[r]);
        const typename Units::Real* pair = w + 2 * W * (r - 1);
        T[r] = twiddle<Inverse>(in.unit(B + j + leg * L), Units::load_lane(pair),
                                Units::load_lane(pair + W));
      }
      Cv<typename Units::Lane> Y[R];
      if constexpr (R == 4) {
        radix4<Inverse>(T, Y);
      } else {
        radix8<Inverse, Rotation>(T, Y);
      }
      for (int q = 0; q < R; ++q) out.put(B + j + q * L, Y[q]);
    }
  }
}

// The twiddled passes of a plan (`radix[0 .. passes - 1]`, the first at span
// L) on the working area of n points, in place but for the last one, which
// goes into `last`; the records of each pass follow those of the one before.
//
// Every block of a pass depends only on the same points after the passes
// before it, so the leading passes whose blocks fit in Units::kChunkPoints
// run chunk by chunk: all of them on one chunk while it is in the first-level
// cache, then the next chunk. Each value is formed as in pass order.
template <class Units, bool Inverse, typename Rotation, typename Sink>
inline void run_twiddled_passes(typename Units::Real* area, int64_t n, const int* radix,
                                int passes, int64_t L, const typename Units::Real* records,
                                const Sink& last) {
  using Real = typename Units::Real;
  constexpr int64_t chunk = Units::kChunkPoints;
  int first = 0;
  if (n > chunk) {
    int fused = 0;
    for (int64_t span = L; fused < passes - 1 && span * radix[fused] <= chunk; ++fused) {
      span *= radix[fused];
    }
    if (fused >= 2) {
      for (int64_t c = 0; c < n; c += chunk) {
        const typename Units::AreaSource source{area + 2 * c};
        const typename Units::InPlaceSink in_place{area + 2 * c};
        const Real* w = records;
        int64_t span = L;
        for (int p = 0; p < fused; ++p) {
          if (radix[p] == 8) {
            twiddled_pass<Units, 8, Inverse, Rotation>(source, chunk, span, w, in_place);
          } else {
            twiddled_pass<Units, 4, Inverse, Rotation>(source, chunk, span, w, in_place);
          }
          w += 2 * span * (radix[p] - 1);
          span *= radix[p];
        }
      }
      for (; first < fused; ++first) {
        records += 2 * L * (radix[first] - 1);
        L *= radix[first];
      }
    }
  }
  const typename Units::AreaSource source{area};
  const typename Units::InPlaceSink in_place{area};
  for (int p = first; p < passes; ++p) {
    const bool final_pass = p == passes - 1;
    if (radix[p] == 8) {
      if (final_pass) {
        twiddled_pass<Units, 8, Inverse, Rotation>(source, n, L, records, last);
      } else {
        twiddled_pass<Units, 8, Inverse, Rotation>(source, n, L, records, in_place);
      }
    } else {
      if (final_pass) {
        twiddled_pass<Units, 4, Inverse, Rotation>(source, n, L, records, last);
      } else {
        twiddled_pass<Units, 4, Inverse, Rotation>(source, n, L, records, in_place);
      }
    }
    records += 2 * L * (radix[p] - 1);  // L / W records of 2 W (R - 1) values
    L *= radix[p];
  }
}

// The points a last pass over `count` columns covers: count rounded up to
// whole units, one unit at least.
template <class Units>
inline int64_t whole_unit_columns(int64_t count) {
  constexpr int64_t W = Units::kPoints;
  return count < 1 ? W : (count + W - 1) / W * W;
}

// The last column pass of both engines' large-order drivers: radix 4 over one
// block of span s, in place on a tile of units.
//
// For j below s/2 the record of the unit at j holds w1 and w2 (real lanes,
// imaginary lanes, at w + 4 j); j >= s/2 takes the record of j - s/2 with w1
// turned by (1 - i) c as ((w1.re + w1.im) c, (w1.im - w1.re) c) and w2 by -i
// as (w2.im, -w2.re); the inverse conjugates the turned values. With legs
// 0..3 at offsets 0, s, 2s, 3s: u = w2 leg1, e = leg0 +- u, t/d = leg2 +- w2
// leg3, Y0/Y2 = e0 +- w1 t, Y1/Y3 = e1 -+ i (w1 d).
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

// A column pass of radix R of both engines' large-order transforms, in place
// on a gathered group of `blocks` blocks of R legs of span points: radix 4
// over a single block is the last column pass above, every other pass one
// twiddled pass with the engine's column rotation.
template <class Units, int R, bool Inverse, typename Rotation>
inline void column_pass(typename Units::Real* tile, int64_t span, int64_t blocks,
                        const typename Units::Real* twiddles) {
  if (R == 4 && blocks == 1) {
    last_column_pass<Units, Inverse>(tile, span, twiddles);
    return;
  }
  twiddled_pass<Units, R, Inverse, Rotation>(typename Units::AreaSource{tile}, blocks * R * span, span,
                                             twiddles, typename Units::InPlaceSink{tile});
}

}  // namespace sigp_lanes
