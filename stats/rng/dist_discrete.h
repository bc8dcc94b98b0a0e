// Pieces shared by the discrete distributions.
//
// - Table inversion: the walk over a cumulative table from its mode, and the
//   loop that feeds it double uniforms in blocks.
// - Region bookkeeping of the acceptance-rejection methods: a block of
//   uniform pairs is sorted by hat region so that every region's
//   transcendental steps are one kernel call over a contiguous list;
//   accepted results are then taken back in the order of the pairs that
//   produced them:
//     Regions<4, 1012> g;
//     status = draw_pairs(stream, remaining, buf, g, lu, lv, scale, region_of, &pairs);
//     ... each region r works on [g.begin(r), g.end(r)) of lu, lv ...
//     written = g.gather(pairs, results, out, least);
#pragma once

#include <cmath>
#include <cstdint>

#include "stats/rng/dist_frame.h"

namespace qor_rng::dist {

template <int kRegions, int kPairs>
struct Regions {
  uint8_t region[kPairs];
  int32_t position[kPairs];  // where pair i sits in the sorted lists
  int32_t first[kRegions + 1];

  // Lays the lists out region by region, each in draw order.
  void sort(int32_t pairs) {
    int32_t count[kRegions] = {};
    for (int32_t i = 0; i < pairs; ++i) ++count[region[i]];
    first[0] = 0;
    for (int r = 0; r < kRegions; ++r) first[r + 1] = first[r] + count[r];
    int32_t next[kRegions];
    for (int r = 0; r < kRegions; ++r) next[r] = first[r];
    for (int32_t i = 0; i < pairs; ++i) position[i] = next[region[i]]++;
  }
  int32_t begin(int r) const { return first[r]; }
  int32_t end(int r) const { return first[r + 1]; }

  // Writes, in draw order, every result of at least `least`; returns how many.
  int32_t gather(int32_t pairs, const int32_t* results, int32_t* out, int32_t least) const {
    int32_t written = 0;
    for (int32_t i = 0; i < pairs; ++i) {
      const int32_t y = results[position[i]];
      if (y >= least) out[written++] = y;
    }
    return written;
  }
};

// Draws the uniforms of min(remaining, P) pairs into buf, sorts the pairs by
// region_of(first uniform) and lays out the lists: lu gets the first uniform
// times u_scale, lv the second. Returns the draw's status (nothing else is
// done when it is negative) and the number of pairs.
template <int R, int P, typename RegionOf>
int32_t draw_pairs(JoxStream* stream, int32_t remaining, float* buf, Regions<R, P>& g, float* lu, float* lv,
                   float u_scale, RegionOf region_of, int32_t* pair_count) {
  const int32_t m = 2 * (remaining < P ? remaining : P);
  const int32_t status = uniform(stream, m, buf, 0.0f, 1.0f);
  if (status < 0) return status;
  const int32_t pairs = m / 2;
  *pair_count = pairs;
  for (int32_t i = 0; i < pairs; ++i) g.region[i] = static_cast<uint8_t>(region_of(buf[2 * i]));
  g.sort(pairs);
  for (int32_t i = 0; i < pairs; ++i) {
    lu[g.position[i]] = buf[2 * i] * u_scale;
    lv[g.position[i]] = buf[2 * i + 1];
  }
  return status;
}

// The walk of a cumulative table c[0 .. top-1] from its mode: 0 when c[0] > u;
// else when c[mode] > u down to the first k with c[k] < u, giving k + 1 (0
// when none); else up to the first k with c[k] > u. -1 when no entry exceeds
// u (the caller continues past the table).
inline int32_t walk_table(const double* c, int32_t mode, int32_t top, double u) {
  if (c[0] > u) return 0;
  if (c[mode] > u) {
    for (int32_t k = mode - 1; k >= 0; --k)
      if (c[k] < u) return k + 1;
    return 0;
  }
  for (int32_t k = mode; k < top; ++k)
    if (c[k] > u) return k;
  return -1;
}

// Past the end of the cumulative table c[0 .. top-1]: from index x = top on,
// the term f = step(f, x) (f starting as c[top-1] - c[top-2]) is added until
// the sum passes u, no longer grows, or x reaches cap; the index reached, at
// most cap.
template <typename Step>
inline int32_t walk_past_table(const double* c, int32_t top, int32_t cap, double u, Step step) {
  int32_t x = top;
  double sum = c[top - 1];
  double f = c[top - 1] - c[top - 2];
  for (;;) {
    f = step(f, x);
    const double next = sum + f;
    if (u < next || !(next > sum) || x >= cap) return x < cap ? x : cap;
    sum = next;
    ++x;
  }
}

// n results of result_of(u) for double uniforms drawn in blocks of `Block`.
// A value that is not a number (only a caller's stream can hand one out)
// inverts as u = 0, the first value of the table.
template <int32_t Block, typename ResultOf>
int32_t invert_in_blocks(JoxStream* stream, int32_t n, int32_t* r, ResultOf result_of) {
  alignas(32) double u[Block];
  int32_t status = 0;
  for (int32_t done = 0; done < n;) {
    const int32_t m = n - done < Block ? n - done : Block;
    status = uniform(stream, m, u, 0.0, 1.0);
    if (status < 0) return status;
    for (int32_t i = 0; i < m; ++i) r[done + i] = result_of(u[i] == u[i] ? u[i] : 0.0);
    done += m;
  }
  return status;
}

// Marks a candidate that a test rejected.
inline constexpr int32_t kRejected = -1;

// trunc(x) as an i32, or kRejected for a candidate whose value has none
// (beyond the i32 range or not a number).
template <typename Real>
inline int32_t truncated_or_rejected(Real x) {
  if (!(x > Real(-2147483648.0) && x < Real(2147483648.0))) return kRejected;
  return static_cast<int32_t>(x);
}

}  // namespace qor_rng::dist
