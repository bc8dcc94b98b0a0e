// The float large-order complex FFT of 2^m points, m = 18 to 28.
//
// The decimation-in-time transform regrouped into three steps that each work
// on a limited piece of the array:
//   1. bit reversal of the whole array (in 64 x 64 tiles through the work
//      buffer from m = 19);
//   2. 2^T1 contiguous blocks, each transformed completely by the block
//      transform (or, from 2^18 elements, by one more level of this scheme)
//      and scaled right after, before the next;
//   3. the column stage: the remaining T1 radix stages over tiles of 2^T1
//      rows x 64 columns gathered into the work buffer, with twiddles stored
//      tile by tile in reading order; level 0 scatters interleaved elements.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/s_large_plan.h"
#include "sigproc/fft/tiled_reversal.h"

using namespace sigp_float;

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

// The column stage of one level on its array of R rows x L columns (split-4),
// tile by tile; `mode` 1 scatters interleaved elements.
template <bool Inverse>
void column_stage(float* data, int32_t m, const int32_t* T1s, const float* twiddles, float* work,
                  int32_t mode) {
  const int T1 = T1s[m];
  const int64_t rows = int64_t{1} << T1, L = int64_t{1} << (m - T1);
  int radix[4];
  const int passes = column_plan(T1, radix);
  const float* tw = twiddles;
  for (int64_t tau = 0; tau < L / kTileColumns; ++tau) {
    float* at = data + 2 * kTileColumns * tau;
    sigp_sTileGather(at, work, L, rows, kTileColumns);
    int32_t span = kTileColumns;
    int32_t groups = static_cast<int32_t>(rows);
    for (int i = 0; i < passes; ++i) {
      groups /= radix[i];
      if (radix[i] == 8) {
        (Inverse ? sigp_sFftInvColRadix8 : sigp_sFftFwdColRadix8)(work, work, span, groups, tw);
        tw += 2 * 7 * span;
      } else {
        (Inverse ? sigp_sFftInvColRadix4 : sigp_sFftFwdColRadix4)(work, work, span, groups, tw);
        tw += 2 * (groups > 1 ? 3 : 1) * span;
      }
      span *= radix[i];
    }
    sigp_sTileScatter(at, work, L, rows, kTileColumns, mode);
  }
}

// Steps 2 and 3 on 2^m bit-reversed elements at one level.
template <bool Inverse>
void blocks_and_columns(const SigpFftSpec* spec, float* data, int32_t m, int32_t level,
                        float* work) {
  if (level > 2) return;  // no supported size nests deeper than level 1
  const int32_t* T1s = Inverse ? kInverseT1 : kForwardT1;
  const int32_t inner = m - T1s[m];
  const int64_t L = int64_t{1} << inner;
  const bool scaled = Inverse ? spec->scaleInverse != 0 : spec->scaleForward != 0;
  for (int64_t b = 0; b < (int64_t{1} << T1s[m]); ++b) {
    float* block = data + 2 * b * L;
    if (inner < kLevelFloor) {
      (Inverse ? sigp_sFftInvBlock : sigp_sFftFwdBlock)(block, L, spec->twiddles, work, 0);
      if (scaled) sigp_sScale(spec->scale, block, static_cast<int32_t>(2 * L));
    } else {
      (Inverse ? sigp_sFftInvLargeLevel : sigp_sFftFwdLargeLevel)(spec, block, inner, level + 1,
                                                                    work);
    }
  }
  column_stage<Inverse>(data, m, T1s, spec->levelTwiddles[level], work, level == 0 ? 1 : 0);
}

template <bool Inverse>
void large_driver(const SigpFftSpec* spec, const float* src, float* dst, int32_t m, float* work) {
  sigp_tiles::bit_reversal<FloatTiles>(src, dst, m, spec->bitReversal, work);
  blocks_and_columns<Inverse>(spec, dst, m, 0, work);
}

}  // namespace

void sigp_sFftFwdLarge(const SigpFftSpec* spec, const float* src, float* dst, int32_t m,
                       float* work) {
  large_driver<false>(spec, src, dst, m, work);
}
void sigp_sFftInvLarge(const SigpFftSpec* spec, const float* src, float* dst, int32_t m,
                       float* work) {
  large_driver<true>(spec, src, dst, m, work);
}
void sigp_sFftFwdLargeLevel(const SigpFftSpec* spec, float* data, int32_t m, int32_t level,
                            float* work) {
  blocks_and_columns<false>(spec, data, m, level, work);
}
void sigp_sFftInvLargeLevel(const SigpFftSpec* spec, float* data, int32_t m, int32_t level,
                            float* work) {
  blocks_and_columns<true>(spec, data, m, level, work);
}
