// The float engine's pass machinery, shared by the radix driver, the block
// transform, the column passes and the layout variants. All arithmetic runs on
// four complex values at once (one unit of the split-4 layout) with the
// butterflies of butterflies.h.
//
// Pass plan of 2^m points: a first radix-4 pass without twiddles (fused with
// the gather of the input), then with r = m - 2 bits left, radix 8 when r is a
// multiple of 3, else radix 4, the span growing by the radix.
#pragma once

#include <pmmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "sigproc/fft/butterflies.h"
#include "sigproc/fft/shared_passes.h"
#include "sigproc/fft/units.h"

namespace sigp_float {

using sigp_lanes::F4;
using Cv = sigp_lanes::Cv<F4>;
using sigp_lanes::add;
using sigp_lanes::add_i;
using sigp_lanes::float_of_bits;
using sigp_lanes::kRev4;
using sigp_lanes::kRev8;
using sigp_lanes::sub;
using sigp_lanes::sub_i;
using sigp_lanes::twiddle;
using RadixRotation = sigp_lanes::FloatRadixRotation;
using ColumnRotation = sigp_lanes::FloatColumnRotation;

// ---- Units of the split-4 layout ----------------------------------------------------------
using sigp_lanes::load_unit;
using sigp_lanes::loadu_unit;
using sigp_lanes::store_unit;
using sigp_lanes::storeu_unit;

// Four interleaved points (8 floats) as one unit, and back.
inline Cv load_interleaved(const float* p) {
  const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
  return {{_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))}, {_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))}};
}
inline void store_interleaved(float* p, Cv v) {
  _mm_storeu_ps(p, _mm_unpacklo_ps(v.re.v, v.im.v));
  _mm_storeu_ps(p + 4, _mm_unpackhi_ps(v.re.v, v.im.v));
}

// y[q] holds output q of four independent butterflies (lane l = butterfly l);
// afterwards u[l] is butterfly l's unit (its outputs 0..3).
inline void transpose_units(const Cv y[4], Cv u[4]) {
  __m128 r0 = y[0].re.v, r1 = y[1].re.v, r2 = y[2].re.v, r3 = y[3].re.v;
  __m128 i0 = y[0].im.v, i1 = y[1].im.v, i2 = y[2].im.v, i3 = y[3].im.v;
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
  u[0] = {{r0}, {i0}};
  u[1] = {{r1}, {i1}};
  u[2] = {{r2}, {i2}};
  u[3] = {{r3}, {i3}};
}

// ---- Output sinks of a twiddled pass ----------------------------------------------------
// Every sink receives the butterfly's outputs as units at point indices of the
// pass's array (multiples of 4).
using InPlaceSink = sigp_lanes::InPlaceSink<float>;       // back into the working area (split-4)
using Split4Sink = sigp_lanes::UnalignedSink<float>;      // split-4 into a second array of any alignment
using SeparateSink = sigp_lanes::SeparateSink<float>;     // real parts to re, imaginary parts to im
using AreaSource = sigp_lanes::AreaSource<float>;         // split-4 units of an aligned working area
using InterleavedSink = sigp_lanes::InterleavedSink<float, store_interleaved>;  // interleaved points at any alignment
using ScaledInterleavedSink = sigp_lanes::ScaledInterleavedSink<float, store_interleaved>;

// The engine as the shared pass templates see it (shared_passes.h).
struct Units : sigp_lanes::UnitsOf<float> {
  static float column_root() { return float_of_bits(0x3F3504F3u); }
};

// The radix of each pass after the first: radix 8 when the bits left are a
// multiple of 3, else 4. Returns the number of passes written to radix[].
inline int pass_plan(int m, int radix[16]) {
  int count = 0;
  for (int r = m - 2; r > 0;) {
    const int R = (r % 3 == 0) ? 8 : 4;
    radix[count++] = R;
    r -= (R == 8) ? 3 : 2;
  }
  return count;
}

// The twiddled passes of a transform of n = 2^m points on the working area,
// the last one into `sink`; twiddle slabs from `twiddles` in pass order.
template <bool Inverse, typename Sink>
inline void run_passes(float* area, int64_t n, int m, const float* twiddles, const Sink& last) {
  int radix[16];
  const int passes = pass_plan(m, radix);
  sigp_lanes::run_twiddled_passes<Units, Inverse, RadixRotation>(area, n, radix, passes, 4,
                                                                 twiddles, last);
}

// The straight-line transform of 8 points (no table, no working area): the
// 4-point transforms E of the even and O of the odd points by the radix-4
// butterfly, the products P_k = O_k T_k with T = (1, 0), (K, -K), (0, -1),
// (-K, -K) (multiplications by 1, 0 and -1 carried out), then E_k +- P_k.
// Points are read at re[stride j], im[stride j]; all are read first.
template <bool Inverse>
inline void eight_points(const float* re_in, const float* im_in, int in_stride, float* re_out,
                         float* im_out, int out_stride) {
  const float K = float_of_bits(0x3F3504F4u);
  float re[8], im[8];
  for (int j = 0; j < 8; ++j) re[j] = re_in[in_stride * j], im[j] = im_in[in_stride * j];
  auto four = [](const float* r, const float* i, int first, float yr[4], float yi[4]) {
    const float a0r = r[first], a0i = i[first], a1r = r[first + 2], a1i = i[first + 2];
    const float a2r = r[first + 4], a2i = i[first + 4], a3r = r[first + 6], a3i = i[first + 6];
    const float t0r = a0r + a2r, t0i = a0i + a2i, t1r = a0r - a2r, t1i = a0i - a2i;
    const float t2r = a1r + a3r, t2i = a1i + a3i, t3r = a1r - a3r, t3i = a1i - a3i;
    yr[0] = t0r + t2r, yi[0] = t0i + t2i;
    yr[2] = t0r - t2r, yi[2] = t0i - t2i;
    if (Inverse) {
      yr[1] = t1r - t3i, yi[1] = t1i + t3r;
      yr[3] = t1r + t3i, yi[3] = t1i - t3r;
    } else {
      yr[1] = t1r + t3i, yi[1] = t1i - t3r;
      yr[3] = t1r - t3i, yi[3] = t1i + t3r;
    }
  };
  float er[4], ei[4], orr[4], oi[4];
  four(re, im, 0, er, ei);
  four(re, im, 1, orr, oi);
  const float tr[4] = {1.0f, K, 0.0f, -K}, ti[4] = {0.0f, -K, -1.0f, -K};
  for (int k = 0; k < 4; ++k) {
    float pr, pi;
    if (Inverse) {
      pr = orr[k] * tr[k] + oi[k] * ti[k];
      pi = oi[k] * tr[k] - orr[k] * ti[k];
    } else {
      pr = orr[k] * tr[k] - oi[k] * ti[k];
      pi = oi[k] * tr[k] + orr[k] * ti[k];
    }
    re_out[out_stride * k] = er[k] + pr, im_out[out_stride * k] = ei[k] + pi;
    re_out[out_stride * (k + 4)] = er[k] - pr, im_out[out_stride * (k + 4)] = ei[k] - pi;
  }
}

// ---- First pass ------------------------------------------------------------------------------
// The radix-4 butterfly without twiddles on four gathered groups at once
// (lane l = group l), written as four units.
template <bool Inverse>
inline void first_butterflies(const Cv a[4], Cv units[4]) {
  Cv y[4];
  sigp_lanes::radix4<Inverse>(a, y);
  transpose_units(y, units);
}

// First pass of the radix driver from a point source: group q (q < n/4) takes
// its inputs at b + s n/4 (s = 0..3, b = rev(q) over m - 2 bits) and fills
// points 4q..4q+3. Iteration t handles groups 2t, 2t + n/8, 2t + 1 and
// 2t + 1 + n/8, whose inputs are the consecutive pairs e, e + 1 and
// e + n/8, e + n/8 + 1 of every quarter (e = table entry 4t).
// Source::pairs(p, q) returns points p, p + 1, q, q + 1 as the four lanes.
template <bool Inverse, typename Source>
inline void first_pass(const Source& source, float* area, int64_t n,
                       const uint32_t* bitReversal) {
  const int64_t quarter = n / 4, eighth = n / 8;
  for (int64_t t = 0; 2 * t < eighth; ++t) {
    const int64_t e = bitReversal[4 * t];
    Cv a[4];
    for (int s = 0; s < 4; ++s) a[s] = source.pairs(s * quarter + e, s * quarter + e + eighth);
    Cv units[4];
    first_butterflies<Inverse>(a, units);
    // Lanes: groups 2t, 2t + n/8, 2t + 1, 2t + 1 + n/8.
    store_unit(area + 16 * t, units[0]);
    store_unit(area + 16 * t + 8, units[2]);
    store_unit(area + 16 * t + n, units[1]);
    store_unit(area + 16 * t + n + 8, units[3]);
  }
}

// The same first pass from interleaved points, visiting the groups so that
// every read takes a whole 64-byte line of each quarter: for e = 0, 8, 16,
// ... below n/8 and h = 0, 1 the bases b = e + h n/8 + k (k = 0..7) in four
// steps of four consecutive points k (one lane each); group rev(b) =
// (entry(e) + entry(k)) / 2 + h writes its unit at point 4 rev(b). Each
// group is formed as in first_pass. n >= 64. Lines::unit(p) returns points
// p .. p + 3 as a unit.
//
// The groups of h = 0 and h = 1 are neighbours, the two halves of one
// 64-byte output line. From kPairedStoresPoints points on, where the area
// no longer fits the first-level cache, both are formed before either is
// stored and each line is then written whole, one half after the other:
// the scattered output lines otherwise leave the cache half written and
// come back for their second half. Below that the groups are stored as they
// are formed, which keeps fewer values live.
inline constexpr int64_t kPairedStoresPoints = 16384;

template <bool Inverse, typename Lines>
[[gnu::noinline]] void first_pass_lines(const Lines& lines, float* area, int64_t n,
                             const uint32_t* bitReversal) {
  const int64_t quarter = n / 4, eighth = n / 8;
  const Lines in = lines;
  if (n >= kPairedStoresPoints) {
    for (int64_t e = 0; e < eighth; e += 8) {
      const int64_t base = bitReversal[e];
      for (int64_t k = 0; k < 8; k += 4) {
        Cv low[4], high[4];
        for (int64_t h = 0; h < 2; ++h) {
          const int64_t p = e + k + h * eighth;
          Cv a[4];
          for (int s = 0; s < 4; ++s) a[s] = in.unit(p + s * quarter);
          first_butterflies<Inverse>(a, h == 0 ? low : high);
        }
        for (int l = 0; l < 4; ++l) {
          const int64_t q = (base + bitReversal[k + l]) / 2;
          store_unit(area + 8 * q, low[l]);
          store_unit(area + 8 * (q + 1), high[l]);
        }
      }
    }
    return;
  }
  for (int64_t e = 0; e < eighth; e += 8) {
    const int64_t base = bitReversal[e];
    for (int64_t k = 0; k < 8; k += 4) {
      for (int64_t h = 0; h < 2; ++h) {
        const int64_t p = e + k + h * eighth;
        Cv a[4];
        for (int s = 0; s < 4; ++s) a[s] = in.unit(p + s * quarter);
        Cv units[4];
        first_butterflies<Inverse>(a, units);
        for (int l = 0; l < 4; ++l) {
          const int64_t q = (base + bitReversal[k + l]) / 2 + h;
          store_unit(area + 8 * q, units[l]);
        }
      }
    }
  }
}

// Interleaved points of an array, and of a zero-padded real array.
using InterleavedLines = sigp_lanes::InterleavedUnits<float, load_interleaved>;
using PaddedLines = sigp_lanes::PaddedUnits<float, load_interleaved>;

// Sources for first_pass: lanes (p, p + 1, q, q + 1).
struct InterleavedPairs {
  const float* src;
  Cv pairs(int64_t p, int64_t q) const {
    const __m128 a = _mm_loadu_ps(src + 2 * p), b = _mm_loadu_ps(src + 2 * q);
    return {{_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))}, {_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))}};
  }
};
struct SeparatePairs {
  const float* re;
  const float* im;
  static __m128 two_pairs(const float* x, int64_t p, int64_t q) {
    __m128 v = _mm_setzero_ps();
    v = _mm_loadl_pi(v, reinterpret_cast<const __m64*>(x + p));
    return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(x + q));
  }
  Cv pairs(int64_t p, int64_t q) const { return {{two_pairs(re, p, q)}, {two_pairs(im, p, q)}}; }
};

// First pass of the block transform: the input is already in bit-reversed
// order, so group q is the four consecutive points 4q..4q+3, which hold
// sub-sequences 0, 2, 1, 3. Four groups per step; each step reads its 16
// points before it writes their four units, so data may be the area.
// Source::group(q) returns the unit [x0 x1 x2 x3] of group q.
template <bool Inverse, typename Source>
inline void block_first_pass(const Source& source, float* area, int64_t n) {
  for (int64_t q = 0; q < n / 4; q += 4) {
    Cv g[4];
    for (int l = 0; l < 4; ++l) g[l] = source.group(q + l);
    Cv x[4];
    transpose_units(g, x);  // x[k]: point k of each group, lanes = groups
    const Cv a[4] = {x[0], x[2], x[1], x[3]};
    Cv units[4];
    first_butterflies<Inverse>(a, units);
    for (int l = 0; l < 4; ++l) store_unit(area + 8 * (q + l), units[l]);
  }
}

struct InterleavedGroups {
  const float* data;
  Cv group(int64_t q) const { return load_interleaved(data + 8 * q); }
};
// Four-column sources: row j of eight points, columns 0..3 as the lanes.
struct InterleavedColumns {
  const float* src;
  Cv row(int64_t j) const { return load_interleaved(src + 16 * j); }
};
using SeparateColumns = sigp_lanes::SeparateColumns<float>;

struct SeparateGroups {
  const float* re;
  const float* im;
  Cv group(int64_t q) const { return {{_mm_loadu_ps(re + 4 * q)}, {_mm_loadu_ps(im + 4 * q)}}; }
};

}  // namespace sigp_float
