// The double complex FFT passes: the radix transform of 64 to 65536 points,
// the block transform of the large-order drivers (input already in
// bit-reversed order), and the column passes of the drivers.
//
// Decimation in time: the first pass folds the bit reversal into its loads
// and writes the working area in the split-pair layout; the middle passes
// work in place there; the final radix-8 pass writes the destination
// (interleaved) or leaves the split-pair layout (block transform). The
// working area is the destination when it is a different array on a 16-byte
// boundary (the data itself for the block transform), else the work buffer.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "sigproc/fft/shared_passes.h"
#include "sigproc/fft/d_passes.h"
#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_wave.h"

using namespace sigp_double;

namespace {

// The final pass writes dst through `Sink`, made from dst.
template <bool Inverse, typename Sink>
void radix_transform(const double* src, double* dst, int64_t n, const double* twiddles,
                     const uint32_t* bitrev, double* work, const Sink& sink) {
  double* area = sigp_lanes::working_area(src, dst, work);
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    first_pass_lines<4, Inverse>(InterleavedLines{src}, area, n, bitrev);
  } else {
    first_pass_lines<8, Inverse>(InterleavedLines{src}, area, n, bitrev);
  }
  run_passes<Inverse>(area, n, k, twiddles, sink);
}

// The forward transform of the first `count` values of src zero-padded to n
// points, with dst (on a 16-byte boundary, not overlapping src) as the
// working area and the final pass in place there.
// A source without padding reads its lines as they are.
template <typename Lines>
void padded_forward(const Lines& lines, double* dst, int64_t n, const double* twiddles,
                    const uint32_t* bitrev) {
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    if constexpr (std::is_same_v<Lines, PaddedLines>) {
      padded_first_pass4(lines.src, lines.count, dst, n, bitrev);
    } else {
      first_pass_lines<4, false>(lines, dst, n, bitrev);
    }
  } else {
    first_pass_lines<8, false>(lines, dst, n, bitrev);
  }
  run_passes<false>(dst, n, k, twiddles, InterleavedSink{dst});
}

template <bool Inverse>
void block_transform(double* data, int64_t n, const double* twiddles, double* work) {
  double* area = sigp_lanes::aligned16(data) ? data : work;
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    block_first_pass<4, Inverse>(InterleavedPoints{data}, area, n);
  } else {
    block_first_pass<8, Inverse>(InterleavedPoints{data}, area, n);
  }
  if (area == data) {
    run_passes<Inverse>(area, n, k, twiddles, InPlaceSink{area});
  } else {
    run_passes<Inverse>(area, n, k, twiddles, SplitPairSink{data});
  }
}

}  // namespace

void sigp_dFftFwdRadix(const double* src, double* dst, int64_t n, const double* twiddles,
                       const uint32_t* bitrev, double* work) {
  radix_transform<false>(src, dst, n, twiddles, bitrev, work, InterleavedSink{dst});
}
void sigp_dFftInvRadix(const double* src, double* dst, int64_t n, const double* twiddles,
                       const uint32_t* bitrev, double* work) {
  radix_transform<true>(src, dst, n, twiddles, bitrev, work, InterleavedSink{dst});
}
void sigp_dFftFwdRadixScaled(const double* src, double* dst, int64_t n, const double* twiddles,
                             const uint32_t* bitrev, double* work, double scale) {
  radix_transform<false>(src, dst, n, twiddles, bitrev, work, ScaledInterleavedSink{dst, D2::splat(scale)});
}
void sigp_dFftInvRadixScaled(const double* src, double* dst, int64_t n, const double* twiddles,
                             const uint32_t* bitrev, double* work, double scale) {
  radix_transform<true>(src, dst, n, twiddles, bitrev, work, ScaledInterleavedSink{dst, D2::splat(scale)});
}
void sigp_dFftFwdRadixPadded(const double* src, int64_t count, double* dst, int64_t n,
                             const double* twiddles, const uint32_t* bitrev) {
  if (count >= 2 * n) {
    padded_forward(InterleavedLines{src}, dst, n, twiddles, bitrev);
  } else {
    padded_forward(PaddedLines{src, count}, dst, n, twiddles, bitrev);
  }
}
void sigp_dFftFwdBlock(double* data, int64_t n, const double* twiddles, double* work) {
  block_transform<false>(data, n, twiddles, work);
}
void sigp_dFftInvBlock(double* data, int64_t n, const double* twiddles, double* work) {
  block_transform<true>(data, n, twiddles, work);
}

void sigp_dFftFwdColRadix8(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  (void)out;  // in and out are the same gathered group
  sigp_lanes::column_pass<Units, 8, false, sigp_lanes::DoubleColumnRotation>(in, span, blocks, twiddles);
}
void sigp_dFftFwdColRadix4(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  (void)out;
  sigp_lanes::column_pass<Units, 4, false, sigp_lanes::DoubleColumnRotation>(in, span, blocks, twiddles);
}
void sigp_dFftInvColRadix8(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  (void)out;
  sigp_lanes::column_pass<Units, 8, true, sigp_lanes::DoubleColumnRotation>(in, span, blocks, twiddles);
}
void sigp_dFftInvColRadix4(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  (void)out;
  sigp_lanes::column_pass<Units, 4, true, sigp_lanes::DoubleColumnRotation>(in, span, blocks, twiddles);
}
