// Region bookkeeping of the acceptance-rejection methods of the discrete
// distributions. A block of uniform pairs is sorted by hat region so that
// every region's transcendental steps are one kernel call over a contiguous
// list; accepted results are then taken back in the order of the pairs that
// produced them.
//
//   Regions<4, 1012> g;
//   for each pair i: g.region[i] = ...;
//   g.sort(pairs);                       // offsets of the lists
//   for each pair i: g.list_u[g.slot(i)] = ...   (or use g.order)
//   ... each region r works on [g.begin(r), g.end(r)) ...
//   written = g.gather(pairs, results, out);    // results >= threshold kept
#pragma once

#include <cmath>
#include <cstdint>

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
