// Data movement of the float large-order transform: whole-array bit reversal
// through the index table, the 12-bit reversal of a 64 x 64 tile through the
// in-tile pair table, and tile copies between a strided array and a
// contiguous buffer; beside them the same permutations for 4-byte elements
// and for separate real and imaginary arrays.
// The permutations themselves are those of element_moves.h.
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

#include "sigproc/fft/element_moves.h"
#include "sigproc/fft/fft.h"

using namespace sigp_moves;


void sigp_sBitRevPermute(float* data, int64_t n, const uint32_t* indexTable) {
  permute_whole<Pair>(data, n, indexTable);
}
void sigp_sBitRevCopy(const float* src, float* dst, int64_t n, const uint32_t* indexTable) {
  copy_whole<Pair>(src, dst, n, indexTable, 65536);
}
void sigp_sBitRevPermuteReal(float* data, int64_t n, const uint32_t* indexTable) {
  permute_whole<Word>(data, n, indexTable);
}
void sigp_sBitRevCopyReal(const float* src, float* dst, int64_t n, const uint32_t* indexTable) {
  copy_whole<Word>(src, dst, n, indexTable, 131072);
}

void sigp_sBitRevPermuteBlock(float* tile, int64_t n, const uint32_t* inTileTable) {
  permute_tile<Pair>(tile, n, inTileTable);
}
void sigp_sBitRevPermuteBlock64(float* tile, int64_t n, const uint32_t* inTileTable) {
  permute_tile<Pair>(tile, n, inTileTable);
}
// The pair permutation moving each float of a pair on its own.
void sigp_sBitRevPermuteBlock32(float* tile, int64_t n, const uint32_t* inTileTable) {
  const int64_t H = n / 2;
  auto swap_pairs = [tile](int64_t i, int64_t j) {
    exchange<Word>(tile, 2 * i, 2 * j);
    exchange<Word>(tile, 2 * i + 1, 2 * j + 1);
  };
  int64_t pos = 0;
  for (; inTileTable[pos] != 0; pos += 2) {
    const int64_t i = inTileTable[pos] / 4, r = inTileTable[pos + 1] / 4;
    swap_pairs(2 * i, 2 * r);
    swap_pairs(2 * i + 1, H + 2 * r);
    swap_pairs(H + 2 * i, 2 * r + 1);
    swap_pairs(H + 2 * i + 1, H + 2 * r + 1);
  }
  swap_pairs(1, H);
  for (++pos; inTileTable[pos] != 0; ++pos) {
    const int64_t i = inTileTable[pos] / 4;
    swap_pairs(2 * i + 1, H + 2 * i);
  }
}
void sigp_sBitRevCopyBlock(const float* src, float* dst, int64_t n, const uint32_t* inTileTable) {
  copy_tile<Pair>(src, dst, n, inTileTable);
}
void sigp_sBitRevPermuteBlockReal(float* tile, int64_t n, const uint32_t* inTileTable) {
  permute_tile<Word>(tile, n, inTileTable);
}
void sigp_sBitRevCopyBlockReal(const float* src, float* dst, int64_t n,
                               const uint32_t* inTileTable) {
  copy_tile<Word>(src, dst, n, inTileTable);
}

// ---- Tile copies --------------------------------------------------------------------------------
void sigp_sTileGather(const float* array, float* tile, int64_t rowStride, int64_t rows,
                      int32_t cols) {
  for (int64_t r = 0; r < rows; ++r) {
    const float* from = array + 2 * r * rowStride;
    float* to = tile + 2 * r * cols;
    for (int32_t c = 0; c < cols; c += 8) {
      for (int k = 0; k < 16; k += 4) _mm_storeu_ps(to + 2 * c + k, _mm_loadu_ps(from + 2 * c + k));
    }
  }
}

void sigp_sTileScatter(float* array, const float* tile, int64_t rowStride, int64_t rows,
                       int32_t cols, int32_t mode) {
  for (int64_t r = 0; r < rows; ++r) {
    float* to = array + 2 * r * rowStride;
    const float* from = tile + 2 * r * cols;
    for (int32_t c = 0; c < cols; c += 8) {
      if (mode == 1) {
        for (int unit = 0; unit < 2; ++unit) {
          const float* u = from + 2 * c + 8 * unit;
          const __m128 re = _mm_loadu_ps(u), im = _mm_loadu_ps(u + 4);
          _mm_storeu_ps(to + 2 * c + 8 * unit, _mm_unpacklo_ps(re, im));
          _mm_storeu_ps(to + 2 * c + 8 * unit + 4, _mm_unpackhi_ps(re, im));
        }
      } else {
        for (int k = 0; k < 16; k += 4) _mm_storeu_ps(to + 2 * c + k, _mm_loadu_ps(from + 2 * c + k));
      }
    }
  }
}

void sigp_sTileGatherSplit(const float* re, const float* im, float* tile, int64_t rowStride,
                           int64_t rows, int32_t cols) {
  for (int64_t r = 0; r < rows; ++r) {
    float* to = tile + 2 * r * cols;
    for (int32_t c = 0; c < cols; c += 4) {
      _mm_storeu_ps(to + 2 * c, _mm_loadu_ps(re + r * rowStride + c));
      _mm_storeu_ps(to + 2 * c + 4, _mm_loadu_ps(im + r * rowStride + c));
    }
  }
}

void sigp_sTileScatterSplit(float* re, float* im, const float* tile, int64_t rowStride,
                            int64_t rows, int32_t cols) {
  for (int64_t r = 0; r < rows; ++r) {
    const float* from = tile + 2 * r * cols;
    for (int32_t c = 0; c < cols; c += 4) {
      _mm_storeu_ps(re + r * rowStride + c, _mm_loadu_ps(from + 2 * c));
      _mm_storeu_ps(im + r * rowStride + c, _mm_loadu_ps(from + 2 * c + 4));
    }
  }
}
