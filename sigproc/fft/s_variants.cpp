// Float FFT variants for other data layouts, on the passes of the radix driver
// (same plan, slabs, butterflies and constants, so each gives the bits of the
// routine it parallels):
//   - the whole transform on separate real and imaginary arrays;
//   - the block transform on separate arrays;
//   - four transforms from columns 0..3 of an array of eight-point rows,
//     results in the split-4 layout one after the other;
//   - one radix-8 pass merging eight rows (natural order) into the transform
//     of eight times their length.
// Two column batches and one merge give the transform of 8N points.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_wave.h"
#include "sigproc/fft/s_passes.h"

using namespace sigp_float;

namespace {

template <bool Inverse>
void radix_split(const float* re, const float* im, float* reOut, float* imOut, int32_t n,
                 const float* twiddles, const uint32_t* bitReversal, float* work) {
  if (n == 8) {
    eight_points<Inverse>(re, im, 1, reOut, imOut, 1);
    return;
  }
  first_pass<Inverse>(SeparatePairs{re, im}, work, n, bitReversal);
  run_passes<Inverse>(work, n, sigp_tables::log2_of(n), twiddles, SeparateSink{reOut, imOut});
}

template <bool Inverse>
void block_split(float* re, float* im, int64_t n, const float* twiddles, float* work) {
  block_first_pass<Inverse>(SeparateGroups{re, im}, work, n);
  run_passes<Inverse>(work, n, sigp_tables::log2_of(n), twiddles, SeparateSink{re, im});
}

// The first pass of four column transforms of N points together (lane t =
// column t): group q takes rows b + s N/4 (b = rev(q)) and fills points
// 4q .. 4q + 3 of transform t, at point t N + 4q of the area.
template <bool Inverse, typename Source>
void columns_first_pass(const Source& source, float* area, int64_t N, const uint32_t* bitReversal) {
  for (int64_t q = 0; q < N / 4; ++q) {
    const int64_t b = bitReversal[q] / 2;
    Cv a[4];
    for (int s = 0; s < 4; ++s) a[s] = source.row(b + s * (N / 4));
    Cv units[4];
    first_butterflies<Inverse>(a, units);
    for (int t = 0; t < 4; ++t) store_unit(area + 2 * (t * N + 4 * q), units[t]);
  }
}

template <bool Inverse, typename Source>
void columns(const Source& source, float* area, float* dst, int64_t N, const float* twiddles,
             const uint32_t* bitReversal) {
  columns_first_pass<Inverse>(source, area, N, bitReversal);
  const int m = sigp_tables::log2_of(N);
  for (int t = 0; t < 4; ++t) {
    float* quarter = area + 2 * t * N;
    if (area == dst) {
      run_passes<Inverse>(quarter, N, m, twiddles, InPlaceSink{quarter});
    } else {
      run_passes<Inverse>(quarter, N, m, twiddles, Split4Sink{dst + 2 * t * N});
    }
  }
}

}  // namespace

void sigp_sFftFwdRadixSplit(const float* re, const float* im, float* reOut, float* imOut,
                            int32_t n, const float* twiddles, const uint32_t* bitReversal,
                            float* work) {
  radix_split<false>(re, im, reOut, imOut, n, twiddles, bitReversal, work);
}
void sigp_sFftInvRadixSplit(const float* re, const float* im, float* reOut, float* imOut,
                            int32_t n, const float* twiddles, const uint32_t* bitReversal,
                            float* work) {
  radix_split<true>(re, im, reOut, imOut, n, twiddles, bitReversal, work);
}

void sigp_sFftFwdBlockSplit(float* re, float* im, int64_t n, const float* twiddles, float* work) {
  block_split<false>(re, im, n, twiddles, work);
}
void sigp_sFftInvBlockSplit(float* re, float* im, int64_t n, const float* twiddles, float* work) {
  block_split<true>(re, im, n, twiddles, work);
}

void sigp_sFftFwdCols4(const float* src, float* dst, int64_t n, const float* twiddles,
                       const uint32_t* bitReversal, float* work) {
  float* area = sigp_lanes::working_area(src, dst, work);
  columns<false>(InterleavedColumns{src}, area, dst, n, twiddles, bitReversal);
}
void sigp_sFftInvCols4(const float* src, float* dst, int64_t n, const float* twiddles,
                       const uint32_t* bitReversal, float* work) {
  float* area = sigp_lanes::working_area(src, dst, work);
  columns<true>(InterleavedColumns{src}, area, dst, n, twiddles, bitReversal);
}
void sigp_sFftFwdCols4Split(const float* re, const float* im, float* dst, int64_t n,
                            const float* twiddles, const uint32_t* bitReversal) {
  columns<false>(SeparateColumns{re, im}, dst, dst, n, twiddles, bitReversal);
}
void sigp_sFftInvCols4Split(const float* re, const float* im, float* dst, int64_t n,
                            const float* twiddles, const uint32_t* bitReversal) {
  columns<true>(SeparateColumns{re, im}, dst, dst, n, twiddles, bitReversal);
}

void sigp_sFftFwdRadix8Merge(const float* src, float* dst, int64_t span, int64_t count,
                             const float* twiddles) {
  sigp_lanes::twiddled_pass<Units, 8, false, RadixRotation, true>(
      AreaSource{src}, 8 * span, span, twiddles, InterleavedSink{dst},
      sigp_lanes::whole_unit_columns<Units>(count));
}
void sigp_sFftInvRadix8Merge(const float* src, float* dst, int64_t span, int64_t count,
                             const float* twiddles) {
  sigp_lanes::twiddled_pass<Units, 8, true, RadixRotation, true>(
      AreaSource{src}, 8 * span, span, twiddles, InterleavedSink{dst},
      sigp_lanes::whole_unit_columns<Units>(count));
}
void sigp_sFftFwdRadix8MergeSplit(const float* src, float* reOut, float* imOut, int64_t span,
                                  int32_t count, const float* twiddles) {
  sigp_lanes::twiddled_pass<Units, 8, false, RadixRotation, true>(
      AreaSource{src}, 8 * span, span, twiddles, SeparateSink{reOut, imOut},
      sigp_lanes::whole_unit_columns<Units>(count));
}
void sigp_sFftInvRadix8MergeSplit(const float* src, float* reOut, float* imOut, int64_t span,
                                  int32_t count, const float* twiddles) {
  sigp_lanes::twiddled_pass<Units, 8, true, RadixRotation, true>(
      AreaSource{src}, 8 * span, span, twiddles, SeparateSink{reOut, imOut},
      sigp_lanes::whole_unit_columns<Units>(count));
}
