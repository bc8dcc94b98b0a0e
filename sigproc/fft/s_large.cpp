// The float large-order complex FFT of 2^m points, m = 18 to 28.
//
// The decimation-in-time transform regrouped into steps that each work on a
// limited piece of the array:
//   1. bit reversal of the whole array (in 64 x 64 tiles through the work
//      buffer from m = 19);
//   2. the levels of large_levels.h: 2^T1 contiguous blocks, each by the
//      block transform (below 2^18 elements) or one more level; the column
//      stage over tiles of 2^T1 rows x 64 columns, with twiddles stored tile
//      by tile in reading order; level 0 scatters interleaved elements.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/tiled_reversal.h"

namespace {

// 64 x 64 tiles of float pairs; the second tile buffer 32 KiB after the first.
// Step 1 (sigp_tiles::bit_reversal): m = 18 through the index table; from
// m = 19 in these tiles.
struct FloatTiles {
  using T = float;
  static constexpr int32_t kIndexOrder = 18;
  static constexpr int64_t kPointBytes = 8;
  static constexpr int32_t kCopyPieceBytes = 67108864;  // 64 MiB
  static void index_in_place(float* data, int64_t n, const uint32_t* table) {
    sigp_sBitRevPermute(data, n, table);
  }
  static void index_copy(const float* src, float* dst, int64_t n, const uint32_t* table) {
    sigp_sBitRevCopy(src, dst, n, table);
  }
  static constexpr int64_t kSide = 64;
  static constexpr int64_t kSecondTile = 32768 / 4;
  static float* at(float* data, int64_t column) { return data + 2 * column; }
  static void gather(const float* at, float* tile, int64_t stride) { sigp_sTileGather(at, tile, stride, 64, 64); }
  static void permute(float* tile, const uint32_t* in_tile) { sigp_sBitRevPermuteBlock(tile, 4096, in_tile); }
  static void scatter(float* at, const float* tile, int64_t stride) {
    sigp_sTileScatter(at, tile, stride, 64, 64, 0);
  }
};

}  // namespace

void sigp_sFftFwdLarge(const SigpFftSpec* spec, const float* src, float* dst, int32_t m,
                       float* work) {
  sigp_tiles::large_transform<FloatTiles, false>(spec, src, dst, m, work);
}
void sigp_sFftInvLarge(const SigpFftSpec* spec, const float* src, float* dst, int32_t m,
                       float* work) {
  sigp_tiles::large_transform<FloatTiles, true>(spec, src, dst, m, work);
}
