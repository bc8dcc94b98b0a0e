// One recursion level of both large-order transforms, on 2^m points already
// in bit-reversed order:
//   1. 2^a contiguous blocks of L = 2^(m-a) points, each transformed whole by
//      the block transform (or, when L is beyond the block transform's
//      orders, by one more level of this scheme) and scaled right after,
//      before the next;
//   2. the column stage: the remaining a radix stages across the blocks, on
//      groups of V neighbouring columns (2^a rows of V points) gathered into
//      the work buffer, with the level's twiddles read straight on in pass
//      order, each group scattered back (level 0 scatters interleaved
//      points).
//
// The routines of one name in both precisions (scaling, the next level, the
// column passes) are called by that name (sigp_twin in fft.h). `Engine`, the
// engine's Levels<T> below, adds what differs: its element type `T` and the
// integer type `Count` of its column passes' counts; `row_bits<Inverse>(m)`
// (a) and `group_columns<Inverse>(m, a)` (V); `kLargestBlock`, the largest
// order of its block transform, and `block<Inverse>` calling it; its row
// `gather` and `scatter`.
#pragma once

#include <cstdint>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/s_large_plan.h"

namespace sigp_large {

// The column passes of 2^bits rows: radix 4 when the bits left are 2, 4 or 6,
// else 8. Returns their count.
inline int column_plan(int bits, int radix[4]) {
  int count = 0;
  for (int left = bits; left > 0;) {
    const int R = (left == 2 || left == 4 || left == 6) ? 4 : 8;
    radix[count++] = R;
    left -= R == 4 ? 2 : 3;
  }
  return count;
}

// The engines as the scheme sees them.
template <typename T>
struct Levels;

// The double engine: a = sigp_LargeOuterBits[m], V = 2^(sigp_LargeTileBits[m]
// - a); the inverse reads its own copies of the two tables. Blocks to 2^16
// points.
inline constexpr int32_t kDoubleInverseOuterBits[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 6, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
inline constexpr int32_t kDoubleInverseTileBits[31] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                                       0,  0,  0,  0,  0,  0,  10, 10, 13, 13, 13,
                                                       13, 13, 13, 13, 13, 13, 13, 13, 13};
template <>
struct Levels<double> {
  using T = double;
  using Count = int64_t;
  static constexpr int32_t kLargestBlock = 16;
  template <bool Inverse>
  static int row_bits(int32_t m) {
    return (Inverse ? kDoubleInverseOuterBits : sigp_LargeOuterBits)[m];
  }
  template <bool Inverse>
  static int64_t group_columns(int32_t m, int a) {
    return int64_t{1} << ((Inverse ? kDoubleInverseTileBits : sigp_LargeTileBits)[m] - a);
  }
  template <bool Inverse>
  static void block(double* block, int64_t L, const double* twiddles, double* work) {
    (Inverse ? sigp_dFftInvBlock : sigp_dFftFwdBlock)(block, L, twiddles, work);
  }
  static void gather(const double* at, double* work, int64_t stride, int64_t rows, int64_t cols) {
    sigp_dGatherRows(at, work, stride, rows, cols);
  }
  static void scatter(double* at, const double* work, int64_t stride, int64_t rows, int64_t cols,
                      int32_t flag) {
    sigp_dScatterRows(at, work, stride, rows, cols, flag);
  }
};

// The float engine: a = T1[m], groups of kTileColumns columns, blocks below
// 2^kLevelFloor points, the block transform leaving the split-4 layout.
template <>
struct Levels<float> {
  using T = float;
  using Count = int32_t;
  static constexpr int32_t kLargestBlock = sigp_float::kLevelFloor - 1;
  template <bool Inverse>
  static int row_bits(int32_t m) {
    return (Inverse ? sigp_float::kInverseT1 : sigp_float::kForwardT1)[m];
  }
  template <bool Inverse>
  static int64_t group_columns(int32_t, int) {
    return sigp_float::kTileColumns;
  }
  template <bool Inverse>
  static void block(float* block, int64_t L, const float* twiddles, float* work) {
    (Inverse ? sigp_sFftInvBlock : sigp_sFftFwdBlock)(block, L, twiddles, work, 0);
  }
  static void gather(const float* at, float* work, int64_t stride, int64_t rows, int64_t cols) {
    sigp_sTileGather(at, work, stride, rows, static_cast<int32_t>(cols));
  }
  static void scatter(float* at, const float* work, int64_t stride, int64_t rows, int64_t cols,
                      int32_t mode) {
    sigp_sTileScatter(at, work, stride, rows, static_cast<int32_t>(cols), mode);
  }
};

template <typename Engine, bool Inverse>
void blocks_and_columns(const sigp_twin::Spec<typename Engine::T>* spec, typename Engine::T* data, int32_t m,
                        int32_t level, typename Engine::T* work) {
  using T = typename Engine::T;
  using Count = typename Engine::Count;
  if (level > 2) return;  // no supported size nests deeper than level 1
  const int a = Engine::template row_bits<Inverse>(m);
  const int32_t inner = m - a;
  const int64_t R = int64_t{1} << a, L = int64_t{1} << inner;
  const int64_t V = Engine::template group_columns<Inverse>(m, a);
  const bool scaled = Inverse ? spec->scaleInverse != 0 : spec->scaleForward != 0;
  for (int64_t b = 0; b < R; ++b) {
    T* block = data + 2 * b * L;
    if (inner <= Engine::kLargestBlock) {
      Engine::template block<Inverse>(block, L, spec->twiddles, work);
      if (scaled) sigp_twin::Scale<T>(spec->scale, block, static_cast<int32_t>(2 * L));
    } else {
      (Inverse ? sigp_twin::FftInvLargeLevel<T> : sigp_twin::FftFwdLargeLevel<T>)(spec, block, inner, level + 1,
                                                                                  work);
    }
  }
  int radix[4];
  const int passes = column_plan(a, radix);
  const T* tw = spec->levelTwiddles[level];
  for (int64_t k0 = 0; k0 < L; k0 += V) {
    T* at = data + 2 * k0;
    Engine::gather(at, work, L, R, V);
    Count span = static_cast<Count>(V), blocks = static_cast<Count>(R);
    for (int p = 0; p < passes; ++p) {
      blocks /= radix[p];
      if (radix[p] == 8) {
        (Inverse ? sigp_twin::FftInvColRadix8<T> : sigp_twin::FftFwdColRadix8<T>)(work, work, span, blocks, tw);
        tw += 2 * 7 * span;
      } else {
        (Inverse ? sigp_twin::FftInvColRadix4<T> : sigp_twin::FftFwdColRadix4<T>)(work, work, span, blocks, tw);
        tw += 2 * (blocks > 1 ? 3 : 1) * span;
      }
      span *= radix[p];
    }
    Engine::scatter(at, work, L, R, V, level == 0 ? 1 : 0);
  }
}

}  // namespace sigp_large
