// The double engine's pass machinery, shared by the radix transform, the block
// transform, the column passes and the pass variants. Two-lane arithmetic on
// two consecutive points (k, k+1) in the split-pair layout, with the
// butterflies of butterflies.h.
//
// Pass plan of 2^k points: a first pass of radix 4 when k is 4, 5, 7, 8 or 10,
// else radix 8 (no twiddles); then with r bits left, radix 4 when r is 2, 4,
// 5 or 7, else radix 8. Every plan ends with one radix-8 pass over eight
// sub-transforms, except k = 4 (16 points), whose last pass has radix 4.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <utility>

#include "sigproc/fft/butterflies.h"
#include "sigproc/fft/shared_passes.h"
#include "sigproc/fft/units.h"

namespace sigp_double {

using sigp_lanes::D2;
using Cv = sigp_lanes::Cv<D2>;
using sigp_lanes::add;
using sigp_lanes::add_i;
using sigp_lanes::kRev4;
using sigp_lanes::kRev8;
using sigp_lanes::sub;
using sigp_lanes::sub_i;
using sigp_lanes::twiddle;

inline int first_radix(int k) {
  return (k == 4 || k == 5 || k == 7 || k == 8 || k == 10) ? 4 : 8;
}
// The radices of the passes after the first; returns their count.
inline int later_radices(int k, int radix[16]) {
  int count = 0;
  int v = first_radix(k) == 4 ? 2 : 3;
  while (v < k) {
    const int r = k - v;
    const int R = (r == 2 || r == 4 || r == 5 || r == 7) ? 4 : 8;
    radix[count++] = R;
    v += R == 4 ? 2 : 3;
  }
  return count;
}

// ---- Units of the split-pair layout: points k, k+1 as re_k, re_k+1, im_k, im_k+1 ----------
using sigp_lanes::load_unit;
using sigp_lanes::loadu_unit;
using sigp_lanes::store_unit;
using sigp_lanes::storeu_unit;
// Two interleaved points as one unit, and back.
inline Cv load_interleaved(const double* p) {
  const __m128d a = _mm_loadu_pd(p), b = _mm_loadu_pd(p + 2);
  return {{_mm_unpacklo_pd(a, b)}, {_mm_unpackhi_pd(a, b)}};
}
inline void store_interleaved(double* p, Cv v) {
  _mm_storeu_pd(p, _mm_unpacklo_pd(v.re.v, v.im.v));
  _mm_storeu_pd(p + 2, _mm_unpackhi_pd(v.re.v, v.im.v));
}
// Point p of two sources as the two lanes of a unit.
inline Cv two_points(const double* a, const double* b) {
  const __m128d x = _mm_loadu_pd(a), y = _mm_loadu_pd(b);
  return {{_mm_unpacklo_pd(x, y)}, {_mm_unpackhi_pd(x, y)}};
}
// Lane 0 (first) or lane 1 (second) of y[q], y[q+1] as one unit.
inline Cv lanes_low(Cv a, Cv b) {
  return {{_mm_unpacklo_pd(a.re.v, b.re.v)}, {_mm_unpacklo_pd(a.im.v, b.im.v)}};
}
inline Cv lanes_high(Cv a, Cv b) {
  return {{_mm_unpackhi_pd(a.re.v, b.re.v)}, {_mm_unpackhi_pd(a.im.v, b.im.v)}};
}

// ---- Sources and sinks: units at point indices (even) of the pass's array ----------------
using InPlaceSink = sigp_lanes::InPlaceSink<double>;
using SplitPairSink = sigp_lanes::UnalignedSink<double>;  // split-pair units at any alignment
using SeparateSink = sigp_lanes::SeparateSink<double>;
using AreaSource = sigp_lanes::AreaSource<double>;
using SplitPairSource = sigp_lanes::UnalignedSource<double>;  // split-pair units at any alignment
using InterleavedSink = sigp_lanes::InterleavedSink<double, store_interleaved>;
using ScaledInterleavedSink = sigp_lanes::ScaledInterleavedSink<double, store_interleaved>;

// The engine as the shared pass templates see it (shared_passes.h).
struct Units : sigp_lanes::UnitsOf<double> {
  static double column_root() { return sigp_lanes::kDoubleColumnRoot; }
};

// The passes after the first on the working area of 2^k points, the last one
// into `last`.
template <bool Inverse, typename Sink>
inline void run_passes(double* area, int64_t n, int k, const double* twiddles, const Sink& last) {
  int radix[16];
  const int passes = later_radices(k, radix);
  sigp_lanes::run_twiddled_passes<Units, Inverse, sigp_lanes::DoubleRadixRotation>(
      area, n, radix, passes, first_radix(k), twiddles, last);
}

// ---- First passes ------------------------------------------------------------------------------
// The butterfly of the first pass over two groups (lane 0 and lane 1) of
// natural-order inputs a[0 .. R-1]: y_q = sum a_l w_R^(lq).
template <int R, bool Inverse>
inline void first_butterfly(const Cv a[R], Cv y[R]) {
  if constexpr (R == 4) {
    sigp_lanes::radix4<Inverse>(a, y);
  } else {
    sigp_lanes::radix8<Inverse, sigp_lanes::DoubleFirstRotation>(a, y);
  }
}

// Writes the outputs of two groups (lane 0 to `first`, lane 1 to `second`,
// each R consecutive points) as split-pair units.
template <int R>
inline void store_groups(double* first, double* second, const Cv y[R]) {
  for (int q = 0; q < R; q += 2) {
    store_unit(first + 2 * q, lanes_low(y[q], y[q + 1]));
    store_unit(second + 2 * q, lanes_high(y[q], y[q + 1]));
  }
}

// First pass of the radix transform from a point source (Source::unit(p)
// returns points p and p + 1 as the lanes of a unit): group g takes its
// inputs at j + l n/R with j = rev(g) (from the index table), and its outputs
// fill points R g .. R g + R - 1. Groups g and g + n/(2R) have consecutive j.
template <int R, bool Inverse, typename Source>
inline void first_pass(const Source& source, double* area, int64_t n, const uint32_t* bitrev) {
  const int64_t leg = n / R, half = n / (2 * R);
  const int entry_step = R == 4 ? 1 : 2;
  for (int64_t g = 0; g < half; ++g) {
    const int64_t j = bitrev[entry_step * g] / 2;
    Cv a[R];
    for (int l = 0; l < R; ++l) a[l] = source.unit(j + l * leg);
    Cv y[R];
    first_butterfly<R, Inverse>(a, y);
    store_groups<R>(area + 2 * R * g, area + 2 * R * (g + half), y);
  }
}

// A source that tells the legs of the first pass apart: Lines::leg<l>(p)
// returns the unit at p of leg l, and Lines::butterfly<R, Inverse> forms the
// butterfly of first_butterfly in its own operand order.
template <typename Lines>
concept LegAware = requires(const Lines& in) { in.template leg<0>(int64_t{0}); };
// The units at p + l leg of the legs l = 0 .. R - 1 of such a source.
template <int R, typename Lines, size_t... L>
inline void gather_legs(const Lines& in, int64_t p, int64_t leg, Cv a[R], std::index_sequence<L...>) {
  ((a[L] = in.template leg<static_cast<int>(L)>(p + static_cast<int64_t>(L) * leg)), ...);
}

// The same first pass from interleaved points, visiting the groups so that
// every read takes a whole 64-byte line of each leg: for bases j = 0, 4, 8,
// ... below n/R the points j .. j + 3 of every leg, as two units; the bases
// j, j + 1, j + 2, j + 3 belong to the groups g, g + n/(2R), g + n/(4R) and
// g + 3n/(4R), g = rev(j) (from the index table). Each group is formed as in
// first_pass. n/R >= 8. Lines::unit(p) returns points p and p + 1 as a unit.
template <int R, bool Inverse, typename Lines>
[[gnu::noinline]] void first_pass_lines(const Lines& lines, double* area, int64_t n, const uint32_t* bitrev) {
  const int64_t leg = n / R, half = n / (2 * R);
  const int entry_step = R == 4 ? 1 : 2;
  const Lines in = lines;
  for (int64_t j = 0; j < leg; j += 4) {
    const int64_t g0 = bitrev[entry_step * j] / 2;
    for (int64_t k = 0; k < 4; k += 2) {
      const int64_t g = g0 + (k == 0 ? 0 : half / 2);
      Cv a[R];
      Cv y[R];
      if constexpr (LegAware<Lines>) {
        gather_legs<R>(in, j + k, leg, a, std::make_index_sequence<R>{});
        Lines::template butterfly<R, Inverse>(a, y);
      } else {
        for (int l = 0; l < R; ++l) a[l] = in.unit(j + k + l * leg);
        first_butterfly<R, Inverse>(a, y);
      }
      store_groups<R>(area + 2 * R * g, area + 2 * R * (g + half), y);
    }
  }
}

// Interleaved points of an array, and of a zero-padded real array.
using InterleavedLines = sigp_lanes::InterleavedUnits<double, load_interleaved>;
using PaddedLines = sigp_lanes::PaddedUnits<double, load_interleaved>;

struct SeparateTwo {
  const double* re;
  const double* im;
  Cv unit(int64_t p) const { return {{_mm_loadu_pd(re + p)}, {_mm_loadu_pd(im + p)}}; }
};

// First pass on input already in bit-reversed order: group t is points
// R t .. R t + R - 1, holding the sub-sequences in bit-reversed order.
// Source::point(p, q) returns points p and q as the two lanes. Two groups per
// step, read before written, so the area may be the data.
template <int R, bool Inverse, typename Source>
inline void block_first_pass(const Source& source, double* area, int64_t n) {
  for (int64_t t = 0; t < n / R; t += 2) {
    Cv a[R];
    for (int l = 0; l < R; ++l) {
      const int p = R == 4 ? kRev4[l] : kRev8[l];
      a[l] = source.points(R * t + p, R * (t + 1) + p);
    }
    Cv y[R];
    first_butterfly<R, Inverse>(a, y);
    store_groups<R>(area + 2 * R * t, area + 2 * R * (t + 1), y);
  }
}

struct InterleavedPoints {
  const double* data;
  Cv points(int64_t p, int64_t q) const { return two_points(data + 2 * p, data + 2 * q); }
};
struct SeparatePoints {
  const double* re;
  const double* im;
  Cv points(int64_t p, int64_t q) const {
    return {{_mm_set_pd(re[q], re[p])}, {_mm_set_pd(im[q], im[p])}};
  }
};

// The first pass of radix 4 of the forward transform of the first `count`
// values of src zero-padded to n points (fft/d_padded.cpp): the first pass of
// first_pass_lines from PaddedLines{src, count}, with the same values.
void padded_first_pass4(const double* src, int64_t count, double* area, int64_t n, const uint32_t* bitrev);

}  // namespace sigp_double
