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
#include "sigproc/fft/d_pinned_passes.h"
#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_wave.h"

using namespace sigp_double;

namespace {

// The operand orders of the additions of each pass copy (d_pinned_passes.h),
// those of the passes' former compiled form, per entry.
using sigp_double_pinned::PassOrders;
constexpr PassOrders kFwd{0x8104007f, 0x7, 0x8144007f, 0x7, 0x8101007f, 0x407};
constexpr PassOrders kInv{0x808c007f, 0x7, 0x80c4007f, 0x7, 0xc080007f, 0x407};
constexpr PassOrders kFwdScaled{0x10110007f, 0x7, 0x10154007f, 0x7, 0xa106007f, 0x7};
constexpr PassOrders kInvScaled{0x90007f, 0x7, 0xd4007f, 0x7, 0x8086007f, 0x407};
constexpr PassOrders kPadded{0x8104007f, 0x7, 0x8104007f, 0x7, 0x8100007f, 0x407};
constexpr PassOrders kFwdBlockSplit{0x8310007f, 0x7, 0x8104007f, 0x7, 0x7f, 0x7};
constexpr PassOrders kFwdBlockInPlace{0x8104007f, 0x7, 0x8110007f, 0x7, 0x100007f, 0x7};
constexpr PassOrders kInvBlockSplit{0x28c007f, 0x7, 0x808c007f, 0x7, 0x8010007f, 0x7};
constexpr PassOrders kInvBlockInPlace{0x28c007f, 0x7, 0x80b8007f, 0x7, 0x18091007f, 0x7};

// The passes after the first on the working area of 2^k points, the last one
// into `last`.
template <PassOrders O, bool Inverse, typename Sink>
[[gnu::always_inline]] inline void pinned_passes(double* area, int64_t n, int k, const double* twiddles, const Sink& last) {
  int radix[16];
  const int passes = later_radices(k, radix);
  sigp_double_pinned::run_twiddled_passes<O, Inverse>(area, n, radix, passes, first_radix(k), twiddles, last);
}

// The final pass writes dst through `Sink`, made from dst.
template <PassOrders O, bool Inverse, typename Sink>
void radix_transform(const double* src, double* dst, int64_t n, const double* twiddles,
                     const uint32_t* bitrev, double* work, const Sink& sink) {
  double* area = sigp_lanes::working_area(src, dst, work);
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    first_pass_lines<4, Inverse>(InterleavedLines{src}, area, n, bitrev);
  } else {
    first_pass_lines<8, Inverse>(InterleavedLines{src}, area, n, bitrev);
  }
  pinned_passes<O, Inverse>(area, n, k, twiddles, sink);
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
  pinned_passes<kPadded, false>(dst, n, k, twiddles, InterleavedSink{dst});
}

// block_first_pass of radix 8 with the butterfly's additions in the order
// word's operand orders (numbered as in a radix-8 step).
template <uint64_t Order, bool Inverse>
[[gnu::noinline]] void pinned_block_first_pass8(const InterleavedPoints& source, double* area, int64_t n) {
  for (int64_t t = 0; t < n / 8; t += 2) {
    Cv a[8];
    for (int l = 0; l < 8; ++l) a[l] = source.points(8 * t + kRev8[l], 8 * (t + 1) + kRev8[l]);
    Cv y[8];
    sigp_double_pinned::butterfly8<Order, Inverse, sigp_double_pinned::FirstRotation>(a, y);
    store_groups<8>(area + 16 * t, area + 16 * (t + 1), y);
  }
}
// The first passes' order words.
constexpr uint64_t kFwdBlockFirst8 = uint64_t{0x1f00800} << 7, kInvBlockFirst8 = uint64_t{0x2001c08} << 7;

template <bool Inverse>
void block_transform(double* data, int64_t n, const double* twiddles, double* work) {
  double* area = sigp_lanes::aligned16(data) ? data : work;
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    block_first_pass<4, Inverse>(InterleavedPoints{data}, area, n);
  } else {
    pinned_block_first_pass8<Inverse ? kInvBlockFirst8 : kFwdBlockFirst8, Inverse>(InterleavedPoints{data}, area, n);
  }
  if (area == data) {
    pinned_passes<Inverse ? kInvBlockInPlace : kFwdBlockInPlace, Inverse>(area, n, k, twiddles, InPlaceSink{area});
  } else {
    pinned_passes<Inverse ? kInvBlockSplit : kFwdBlockSplit, Inverse>(area, n, k, twiddles, SplitPairSink{data});
  }
}

}  // namespace

void sigp_dFftFwdRadix(const double* src, double* dst, int64_t n, const double* twiddles,
                       const uint32_t* bitrev, double* work) {
  radix_transform<kFwd, false>(src, dst, n, twiddles, bitrev, work, InterleavedSink{dst});
}
void sigp_dFftInvRadix(const double* src, double* dst, int64_t n, const double* twiddles,
                       const uint32_t* bitrev, double* work) {
  radix_transform<kInv, true>(src, dst, n, twiddles, bitrev, work, InterleavedSink{dst});
}
void sigp_dFftFwdRadixScaled(const double* src, double* dst, int64_t n, const double* twiddles,
                             const uint32_t* bitrev, double* work, double scale) {
  radix_transform<kFwdScaled, false>(src, dst, n, twiddles, bitrev, work, ScaledInterleavedSink{dst, D2::splat(scale)});
}
void sigp_dFftInvRadixScaled(const double* src, double* dst, int64_t n, const double* twiddles,
                             const uint32_t* bitrev, double* work, double scale) {
  radix_transform<kInvScaled, true>(src, dst, n, twiddles, bitrev, work, ScaledInterleavedSink{dst, D2::splat(scale)});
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

// The column passes with the additions' operand orders of their former
// compiled form (order words of d_pinned_passes.h): radix 8 forward and
// inverse, radix 4 over several blocks; radix 4 over one block is the shared
// last column pass.
namespace {
constexpr uint64_t kColumn8 = 0x8010007f, kColumn4 = 0x7;

template <int R, uint64_t Order, bool Inverse>
[[gnu::noinline]] void pinned_column_pass(double* tile, int64_t span, int64_t blocks, const double* twiddles) {
  sigp_double_pinned::twiddled_pass<R, Order, Inverse, sigp_double_pinned::ColumnRotation>(
      AreaSource{tile}, blocks * R * span, span, twiddles, InPlaceSink{tile});
}

template <bool Inverse>
void column_pass4(double* tile, int64_t span, int64_t blocks, const double* twiddles) {
  if (blocks == 1) {
    sigp_lanes::last_column_pass<Units, Inverse>(tile, span, twiddles);
    return;
  }
  pinned_column_pass<4, kColumn4, Inverse>(tile, span, blocks, twiddles);
}
}  // namespace

void sigp_dFftFwdColRadix8(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  (void)out;  // in and out are the same gathered group
  pinned_column_pass<8, kColumn8, false>(in, span, blocks, twiddles);
}
void sigp_dFftFwdColRadix4(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  (void)out;
  column_pass4<false>(in, span, blocks, twiddles);
}
void sigp_dFftInvColRadix8(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  (void)out;
  pinned_column_pass<8, kColumn8, true>(in, span, blocks, twiddles);
}
void sigp_dFftInvColRadix4(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  (void)out;
  column_pass4<true>(in, span, blocks, twiddles);
}
