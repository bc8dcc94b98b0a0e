// The double large-order drivers: complex FFTs of 2^m points, m = 17 to 27.
//
//   1. Bit reversal of the whole array into the destination: 4 x 4 blocks for
//      m = 17, 32 x 32 tiles through the work buffer from m = 18, the next
//      tile asked into the cache while one is moved.
//   2. The levels of large_levels.h: R = 2^a contiguous sub-blocks, each by
//      the block transform (to 2^16 points) or one more level; column passes
//      across them on groups of V = 2^(b-a) columns; level 0 turns split
//      pairs into interleaved points as it scatters.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "sigproc/fft/element_moves.h"
#include "sigproc/fft/fft.h"
#include "sigproc/fft/tiled_reversal.h"

// a = S[m]: log2 of the number of sub-blocks; b = T[m]: log2 of the points of
// one gathered column group (2^(b-a) columns of 2^a rows).
const int32_t sigp_LargeOuterBits[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 6, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
const int32_t sigp_LargeTileBits[31] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                        0,  0,  0,  0,  0,  0,  10, 10, 13, 13, 13,
                                        13, 13, 13, 13, 13, 13, 13, 13, 13};

namespace {

constexpr int64_t kTilePoints = 1024;

// Point p of an array of 16-byte points.
inline const double* at(const double* base, int64_t p) { return base + 2 * p; }
inline double* at(double* base, int64_t p) { return base + 2 * p; }

// rev5(c): the five bits of c reversed.
constexpr int32_t kRev5[32] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30,
                               1, 17, 9,  25, 5, 21, 13, 29, 3, 19, 11, 27, 7, 23, 15, 31};

// 32 x 32 tiles of complex doubles; the second tile buffer behind the first.
// Stage 1 (bit_reversal below): m = 17 by 4 x 4 blocks through the
// index table; from m = 18 in these tiles. A gathered tile goes out with its
// local indices reversed in the scatter itself: row r of the written tile is
// column rev5(r) of the gathered one read in the order rev5(c), a strided
// read inside the first-level cache instead of a separate permute sweep.
struct DoubleTiles {
  using T = double;
  static constexpr int32_t kIndexOrder = 17;
  static constexpr int64_t kPointBytes = 16;
  static constexpr int32_t kCopyPieceBytes = 134217728;  // 2^27 bytes
  static constexpr int64_t kSide = 32;
  static constexpr int64_t kSecondTile = 2 * kTilePoints;
  static double* at(double* data, int64_t column) { return data + 2 * column; }
  static void index_in_place(double* data, int64_t n, const uint32_t* table) {
    sigp_dBitRevInPlace(data, n, table);
  }
  static void index_copy(const double* src, double* dst, int64_t n, const uint32_t* table) {
    sigp_dBitRevCopy(src, dst, n, table);
  }
  static void gather(const double* at, double* tile, int64_t stride) { sigp_dGatherRows(at, tile, stride, 32, 32); }
  static void scatter_reversed(double* at, const double* tile, int64_t stride) {
    for (int64_t r = 0; r < kSide; ++r) {
      double* row = at + 2 * r * stride;
      const double* column = tile + 2 * kRev5[r];
      for (int64_t c = 0; c < kSide; c += 2) {
        const __m128d first = _mm_loadu_pd(column + 2 * kSide * kRev5[c]);
        const __m128d second = _mm_loadu_pd(column + 2 * kSide * kRev5[c + 1]);
        _mm_storeu_pd(row + 2 * c, first);
        _mm_storeu_pd(row + 2 * c + 2, second);
      }
    }
  }
};

// The 32 rows of 32 points of the tile at `at` (rows `stride` points apart)
// asked into the cache ahead of their gather: each row is eight 64-byte
// lines, and the rows lie far apart, where the hardware's own prefetch does
// not reach in time.
inline void prefetch_tile(const double* at, int64_t stride) {
  for (int64_t r = 0; r < DoubleTiles::kSide; ++r) {
    const char* row = reinterpret_cast<const char*>(at + 2 * r * stride);
    for (int line = 0; line < 8; ++line) _mm_prefetch(row + 64 * line, _MM_HINT_T1);
  }
}

// sigp_tiles::reverse_copy with the next source tile prefetched while this
// one is moved: the same tiles to the same places.
void reverse_copy_prefetched(const double* src, double* dst, int64_t n, const uint32_t* table, double* work) {
  const int64_t side = DoubleTiles::kSide, stride = n / side, tiles = n / (side * side);
  for (int64_t t = 0; t < tiles; ++t) {
    if (t + 1 < tiles) prefetch_tile(src + 2 * int64_t{table[t + 1]}, stride);
    DoubleTiles::gather(src + 2 * int64_t{table[t]}, work, stride);
    DoubleTiles::scatter_reversed(DoubleTiles::at(dst, side * t), work, stride);
  }
}

// sigp_tiles::reverse_in_place with the next pair of tiles prefetched while
// this pair is moved: the same exchanges in the same order.
void reverse_in_place_prefetched(double* data, int64_t n, const uint32_t* table, double* work) {
  const int64_t side = DoubleTiles::kSide, stride = n / side, tiles = n / (side * side);
  double* first = work;
  double* second = work + DoubleTiles::kSecondTile;
  int64_t next = 0;
  const auto advance = [&](int64_t from) {
    for (next = from; next < tiles && side * next > int64_t{table[next]}; ++next) {
    }
  };
  advance(0);
  while (next < tiles) {
    const int64_t t = next, partner = table[t];
    advance(t + 1);
    if (next < tiles) {
      prefetch_tile(DoubleTiles::at(data, side * next), stride);
      prefetch_tile(DoubleTiles::at(data, table[next]), stride);
    }
    double* here = DoubleTiles::at(data, side * t);
    DoubleTiles::gather(here, first, stride);
    if (side * t == partner) {
      DoubleTiles::scatter_reversed(here, first, stride);
      continue;
    }
    double* there = DoubleTiles::at(data, partner);
    DoubleTiles::gather(there, second, stride);
    DoubleTiles::scatter_reversed(there, first, stride);
    DoubleTiles::scatter_reversed(here, second, stride);
  }
}

// sigp_tiles::bit_reversal on these tiles, with the prefetching tile moves.
void bit_reversal(const double* src, double* dst, int32_t m, const uint32_t* table, double* work) {
  const int64_t n = int64_t{1} << m;
  if (m == DoubleTiles::kIndexOrder) {
    if (src == dst) {
      DoubleTiles::index_in_place(dst, n, table);
    } else {
      DoubleTiles::index_copy(src, dst, n, table);
    }
    return;
  }
  if (src != dst && m <= 22) {
    reverse_copy_prefetched(src, dst, n, table, work);
    return;
  }
  if (src != dst) {
    sigp_tiles::copy_in_pieces(src, dst, DoubleTiles::kPointBytes * n, DoubleTiles::kCopyPieceBytes);
  }
  reverse_in_place_prefetched(dst, n, table, work);
}

}  // namespace

// The bit reversal from src into dst, then recursion level 0 in place.
void sigp_dFftFwdLarge(const SigpFftSpecDouble* spec, const double* src, double* dst, int32_t m,
                       double* work) {
  bit_reversal(src, dst, m, spec->bitReversal, work);
  sigp_dFftFwdLargeLevel(spec, dst, m, 0, work);
}
void sigp_dFftInvLarge(const SigpFftSpecDouble* spec, const double* src, double* dst, int32_t m,
                       double* work) {
  bit_reversal(src, dst, m, spec->bitReversal, work);
  sigp_dFftInvLargeLevel(spec, dst, m, 0, work);
}
void sigp_dBitRevCopy(const double* src, double* dst, int64_t n, const uint32_t* table) {
  sigp_moves::copy_whole<sigp_moves::Point>(src, dst, n, table, 0);
}
void sigp_dBitRevInPlace(double* data, int64_t n, const uint32_t* table) {
  sigp_moves::permute_whole<sigp_moves::Point>(data, n, table);
}
void sigp_dBitRevPermuteBlock(double* tile, int64_t n, const uint32_t* pairs) {
  sigp_moves::permute_tile<sigp_moves::Point>(tile, n, pairs);
}

void sigp_dGatherRows(const double* base, double* out, int64_t stride, int64_t rows, int64_t cols) {
  for (int64_t r = 0; r < rows; ++r) {
    const double* from = at(base, r * stride);
    double* to = at(out, r * cols);
    for (int64_t c = 0; c < cols; ++c) _mm_storeu_pd(to + 2 * c, _mm_loadu_pd(from + 2 * c));
  }
}

void sigp_dScatterRows(double* base, const double* in, int64_t stride, int64_t rows, int64_t cols,
                       int32_t flag) {
  for (int64_t r = 0; r < rows; ++r) {
    double* to = at(base, r * stride);
    const double* from = at(in, r * cols);
    if (flag == 1) {
      for (int64_t c = 0; c < cols; c += 2) {
        const __m128d re = _mm_loadu_pd(from + 2 * c), im = _mm_loadu_pd(from + 2 * c + 2);
        _mm_storeu_pd(to + 2 * c, _mm_unpacklo_pd(re, im));
        _mm_storeu_pd(to + 2 * c + 2, _mm_unpackhi_pd(re, im));
      }
    } else {
      for (int64_t c = 0; c < cols; ++c) _mm_storeu_pd(to + 2 * c, _mm_loadu_pd(from + 2 * c));
    }
  }
}
