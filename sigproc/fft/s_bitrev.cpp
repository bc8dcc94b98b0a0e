// Data movement of the float large-order transform: whole-array bit reversal
// through the index table, the 12-bit reversal of a 64 x 64 tile through the
// in-tile pair table, and tile copies between a strided array and a
// contiguous buffer; beside them the same permutations for 4-byte elements
// and for separate real and imaginary arrays.
//
// Elements are moved with memcpy of their width, so every routine works at
// any 4-byte alignment and gives the same result at all of them.
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_wave.h"

namespace {

// An element of the permutations: a float pair (Pair) or one float (Word).
struct Pair {
  uint64_t bits;
};
struct Word {
  uint32_t bits;
};

template <typename E>
inline E get(const float* base, int64_t i) {
  E e;
  std::memcpy(&e, reinterpret_cast<const unsigned char*>(base) + sizeof(E) * i, sizeof(E));
  return e;
}
template <typename E>
inline void put(float* base, int64_t i, E e) {
  std::memcpy(reinterpret_cast<unsigned char*>(base) + sizeof(E) * i, &e, sizeof(E));
}
template <typename E>
inline void exchange(float* base, int64_t i, int64_t j) {
  const E a = get<E>(base, i), b = get<E>(base, j);
  put<E>(base, i, b);
  put<E>(base, j, a);
}

constexpr int kRev2[4] = {0, 2, 1, 3};

// ---- Whole-array reversal ---------------------------------------------------------------
// Index j = q n/4 + 4u + l (q the top two bits, l the low two) goes to
// rev2(l) n/4 + 4 rev(u) + rev2(q); rev(u) is entry u of the index table / 8.
template <typename E>
void permute_whole(float* data, int64_t n, const uint32_t* table) {
  if (n == 8) {
    exchange<E>(data, 1, 4);
    exchange<E>(data, 3, 6);
    return;
  }
  const int64_t quarter = n / 4;
  for (int64_t u = n / 16 - 1; u >= 0; --u) {
    const int64_t v = table[u] / 8;
    if (v < u) continue;
    E from_u[16], from_v[16];
    for (int q = 0; q < 4; ++q) {
      for (int l = 0; l < 4; ++l) {
        from_u[4 * q + l] = get<E>(data, q * quarter + 4 * u + l);
        from_v[4 * q + l] = get<E>(data, q * quarter + 4 * v + l);
      }
    }
    for (int q = 0; q < 4; ++q) {
      for (int l = 0; l < 4; ++l) {
        put<E>(data, kRev2[l] * quarter + 4 * v + kRev2[q], from_u[4 * q + l]);
        if (v != u) put<E>(data, kRev2[l] * quarter + 4 * u + kRev2[q], from_v[4 * q + l]);
      }
    }
  }
}

template <typename E>
void copy_whole(const float* src, float* dst, int64_t n, const uint32_t* table,
                int64_t gather_above) {
  if (n == 8) {
    constexpr int rev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int j = 0; j < 8; ++j) put<E>(dst, j, get<E>(src, rev3[j]));
    return;
  }
  const int64_t quarter = n / 4;
  if (n <= gather_above) {
    // Source units from the last down, each written to its reversed place.
    for (int64_t u = n / 16 - 1; u >= 0; --u) {
      const int64_t v = table[u] / 8;
      for (int q = 0; q < 4; ++q) {
        for (int l = 0; l < 4; ++l) {
          put<E>(dst, kRev2[l] * quarter + 4 * v + kRev2[q], get<E>(src, q * quarter + 4 * u + l));
        }
      }
    }
    return;
  }
  // Destination units upwards, each read from its reversed place.
  for (int64_t u = 0; u < n / 16; ++u) {
    const int64_t v = table[u] / 8;
    for (int q = 0; q < 4; ++q) {
      for (int l = 0; l < 4; ++l) {
        put<E>(dst, q * quarter + 4 * u + l, get<E>(src, kRev2[l] * quarter + 4 * v + kRev2[q]));
      }
    }
  }
}

// ---- Tile reversal -----------------------------------------------------------------------
// Local index h H + 2u + l (H = n/2) goes to l H + 2 rev(u) + h. For each pair
// (4i, 4r) of the table: 2i <-> 2r, 2i+1 <-> H+2r, H+2i <-> 2r+1,
// H+2i+1 <-> H+2r+1; then for u = 0 and each self-reversed 4i: 2i+1 <-> H+2i.
template <typename E>
void permute_tile(float* tile, int64_t n, const uint32_t* table) {
  const int64_t H = n / 2;
  int64_t pos = 0;
  for (; table[pos] != 0; pos += 2) {
    const int64_t i = table[pos] / 4, r = table[pos + 1] / 4;
    exchange<E>(tile, 2 * i, 2 * r);
    exchange<E>(tile, 2 * i + 1, H + 2 * r);
    exchange<E>(tile, H + 2 * i, 2 * r + 1);
    exchange<E>(tile, H + 2 * i + 1, H + 2 * r + 1);
  }
  exchange<E>(tile, 1, H);
  for (++pos; table[pos] != 0; ++pos) {
    const int64_t i = table[pos] / 4;
    exchange<E>(tile, 2 * i + 1, H + 2 * i);
  }
}

template <typename E>
void copy_tile(const float* src, float* dst, int64_t n, const uint32_t* table) {
  if (n < 8) {
    for (int64_t j = 0; j < n; ++j) put<E>(dst, j, get<E>(src, j));
    if (n == 4) {
      put<E>(dst, 1, get<E>(src, 2));
      put<E>(dst, 2, get<E>(src, 1));
    }
    return;
  }
  const int64_t H = n / 2;
  int64_t pos = 0;
  for (; table[pos] != 0; pos += 2) {
    const int64_t i = table[pos] / 4, r = table[pos + 1] / 4;
    for (int side = 0; side < 2; ++side) {
      const int64_t a = side == 0 ? i : r, b = side == 0 ? r : i;
      put<E>(dst, 2 * b, get<E>(src, 2 * a));
      put<E>(dst, H + 2 * b, get<E>(src, 2 * a + 1));
      put<E>(dst, 2 * b + 1, get<E>(src, H + 2 * a));
      put<E>(dst, H + 2 * b + 1, get<E>(src, H + 2 * a + 1));
    }
  }
  auto self = [&](int64_t i) {
    put<E>(dst, 2 * i, get<E>(src, 2 * i));
    put<E>(dst, H + 2 * i, get<E>(src, 2 * i + 1));
    put<E>(dst, 2 * i + 1, get<E>(src, H + 2 * i));
    put<E>(dst, H + 2 * i + 1, get<E>(src, H + 2 * i + 1));
  };
  self(0);
  for (++pos; table[pos] != 0; ++pos) self(table[pos] / 4);
}

}  // namespace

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
