// The float complex FFT passes: the radix driver of 8 to 2^17 points, the
// block transform of the large-order transform, its column passes, and the
// radix-2 merge.
//
// Decimation in time: the first pass gathers the input in bit-reversed order
// into the working area (split-4 layout) with radix-4 butterflies and no
// twiddles; radix-4 and radix-8 passes with the spec's twiddle slabs follow;
// the last pass writes the destination. The working area is the destination
// itself when it is a different array on a 16-byte boundary, else the caller's
// work buffer.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <xmmintrin.h>

#include <cstdint>

#include "sigproc/fft/shared_passes.h"
#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_wave.h"
#include "sigproc/fft/s_passes.h"

using namespace sigp_float;

namespace {

// The final pass writes dst through `Sink`, made from dst.
template <bool Inverse, typename Sink>
void radix_driver(const float* src, float* dst, int64_t n, const float* twiddles,
                  const uint32_t* bitReversal, float* work, const Sink& sink) {
  float* area = sigp_lanes::working_area(src, dst, work);
  if (n >= 64) {
    first_pass_lines<Inverse>(InterleavedLines{src}, area, n, bitReversal);
  } else {
    first_pass<Inverse>(InterleavedPairs{src}, area, n, bitReversal);
  }
  run_passes<Inverse>(area, n, sigp_tables::log2_of(n), twiddles, sink);
}

template <bool Inverse>
void radix_driver(const float* src, float* dst, int64_t n, const float* twiddles,
                  const uint32_t* bitReversal, float* work) {
  if (n == 8) {
    eight_points<Inverse>(src, src + 1, 2, dst, dst + 1, 2);
    return;
  }
  radix_driver<Inverse>(src, dst, n, twiddles, bitReversal, work, InterleavedSink{dst});
}

// Scaled as the final pass stores; eight points are transformed and then scaled.
template <bool Inverse>
void radix_driver_scaled(const float* src, float* dst, int64_t n, const float* twiddles,
                         const uint32_t* bitReversal, float* work, float scale) {
  if (n == 8) {
    eight_points<Inverse>(src, src + 1, 2, dst, dst + 1, 2);
    sigp_sMulScalar(scale, dst, 16);
    return;
  }
  radix_driver<Inverse>(src, dst, n, twiddles, bitReversal, work, ScaledInterleavedSink{dst, F4::splat(scale)});
}

// The forward transform of the first `count` values of src zero-padded to n
// >= 64 points, with dst (on a 16-byte boundary, not overlapping src) as the
// working area and the final pass in place there.
// A source without padding reads its lines as they are.
template <typename Lines>
void padded_forward(const Lines& lines, float* dst, int64_t n, const float* twiddles,
                    const uint32_t* bitReversal) {
  first_pass_lines<false>(lines, dst, n, bitReversal);
  run_passes<false>(dst, n, sigp_tables::log2_of(n), twiddles, InterleavedSink{dst});
}

template <bool Inverse>
void block_transform(float* data, int64_t n, const float* twiddles, float* work,
                     int32_t interleavedOut) {
  float* area = sigp_lanes::aligned16(data) ? data : work;
  block_first_pass<Inverse>(InterleavedGroups{data}, area, n);
  const int m = sigp_tables::log2_of(n);
  if (interleavedOut == 1) {
    run_passes<Inverse>(area, n, m, twiddles, InterleavedSink{data});
  } else if (area == data) {
    run_passes<Inverse>(area, n, m, twiddles, InPlaceSink{area});
  } else {
    run_passes<Inverse>(area, n, m, twiddles, Split4Sink{data});
  }
}

// Radix-2 stages on interleaved points: blocks of b points pairwise into 2b,
// the second block's point e multiplied by e^(-2 pi i e/(2b)), which is table
// entry e n/(2b) for e < b/2 and entry (e - b/2) n/(2b) times -i above.
template <bool Inverse>
void radix2_merge(float* data, int64_t n, int64_t b, const float* table) {
  for (; b < n; b *= 2) {
    const int64_t stride = n / (2 * b);
    for (int64_t start = 0; start < n; start += 2 * b) {
      float* first = data + 2 * start;
      float* second = first + 2 * b;
      for (int64_t e = 0; e < b; ++e) {
        const bool upper = e >= b / 2;
        const float* w = table + 2 * ((upper ? e - b / 2 : e) * stride);
        float c = w[0], d = w[1];
        if (upper) {  // times -i: (d, -c)
          const float turned = -c;
          c = d, d = turned;
        }
        const float xr = second[2 * e], xi = second[2 * e + 1];
        float pr, pi;
        if (Inverse) {
          pr = xr * c + xi * d, pi = xi * c - xr * d;
        } else {
          pr = xr * c - xi * d, pi = xi * c + xr * d;
        }
        const float ar = first[2 * e], ai = first[2 * e + 1];
        first[2 * e] = ar + pr, first[2 * e + 1] = ai + pi;
        second[2 * e] = ar - pr, second[2 * e + 1] = ai - pi;
      }
    }
  }
}

}  // namespace

void sigp_sFftFwdRadix(const float* src, float* dst, int64_t n, const float* twiddles,
                       const uint32_t* bitReversal, float* work) {
  radix_driver<false>(src, dst, n, twiddles, bitReversal, work);
}
void sigp_sFftInvRadix(const float* src, float* dst, int64_t n, const float* twiddles,
                       const uint32_t* bitReversal, float* work) {
  radix_driver<true>(src, dst, n, twiddles, bitReversal, work);
}
void sigp_sFftFwdRadixScaled(const float* src, float* dst, int64_t n, const float* twiddles,
                             const uint32_t* bitReversal, float* work, float scale) {
  radix_driver_scaled<false>(src, dst, n, twiddles, bitReversal, work, scale);
}
void sigp_sFftInvRadixScaled(const float* src, float* dst, int64_t n, const float* twiddles,
                             const uint32_t* bitReversal, float* work, float scale) {
  radix_driver_scaled<true>(src, dst, n, twiddles, bitReversal, work, scale);
}

void sigp_sFftFwdRadixPadded(const float* src, int64_t count, float* dst, int64_t n,
                             const float* twiddles, const uint32_t* bitReversal) {
  if (count >= 2 * n) {
    padded_forward(InterleavedLines{src}, dst, n, twiddles, bitReversal);
  } else {
    padded_forward(PaddedLines{src, count}, dst, n, twiddles, bitReversal);
  }
}

void sigp_sFftFwdBlock(float* data, int64_t n, const float* twiddles, float* work,
                       int32_t interleavedOut) {
  block_transform<false>(data, n, twiddles, work, interleavedOut);
}
void sigp_sFftInvBlock(float* data, int64_t n, const float* twiddles, float* work,
                       int32_t interleavedOut) {
  block_transform<true>(data, n, twiddles, work, interleavedOut);
}

void sigp_sFftFwdColRadix8(float* tile, float*, int32_t span, int32_t groups,
                           const float* twiddles) {
  sigp_lanes::column_pass<Units, 8, false, ColumnRotation>(tile, span, groups, twiddles);
}
void sigp_sFftFwdColRadix4(float* tile, float*, int32_t span, int32_t groups,
                           const float* twiddles) {
  sigp_lanes::column_pass<Units, 4, false, ColumnRotation>(tile, span, groups, twiddles);
}
void sigp_sFftInvColRadix8(float* tile, float*, int32_t span, int32_t groups,
                           const float* twiddles) {
  sigp_lanes::column_pass<Units, 8, true, ColumnRotation>(tile, span, groups, twiddles);
}
void sigp_sFftInvColRadix4(float* tile, float*, int32_t span, int32_t groups,
                           const float* twiddles) {
  sigp_lanes::column_pass<Units, 4, true, ColumnRotation>(tile, span, groups, twiddles);
}

void sigp_sFftFwdRadix2Merge(float* data, int64_t n, int64_t b, const float* table) {
  radix2_merge<false>(data, n, b, table);
}
void sigp_sFftInvRadix2Merge(float* data, int64_t n, int64_t b, const float* table) {
  radix2_merge<true>(data, n, b, table);
}
