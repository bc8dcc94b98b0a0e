// The tiled bit reversal of both large-order transforms. The array is seen as
// `side` rows of n / side elements cut into tiles of side x side; tile t
// covers columns side t .. side t + side - 1 of every row. The full reversal
// moves tile t onto its partner (column table[t], the reversed tile index
// times side) and reverses each element's index within the tile, through the
// work buffer. Tiles::gather, permute and scatter do the engine's moves.
//
// Tiles with scatter_reversed write the gathered tile with its local indices
// reversed in the same sweep (element (r, c) of the written tile is element
// (rev(c), rev(r)) of the gathered one), so the separate permute of the tile
// is left out.
#pragma once

#include <cstdint>

#include "sigproc/fft/fft.h"
#include "sigproc/sigproc.h"

namespace sigp_tiles {

template <typename Tiles>
concept ReversingScatter = requires(typename Tiles::T* to, const typename Tiles::T* tile, int64_t stride) {
  Tiles::scatter_reversed(to, tile, stride);
};

template <typename Tiles>
void reverse_in_place(typename Tiles::T* data, int64_t n, const uint32_t* table, typename Tiles::T* work) {
  using T = typename Tiles::T;
  const int64_t side = Tiles::kSide, stride = n / side, tiles = n / (side * side);
  const uint32_t* in_tile = table + tiles;
  T* first = work;
  T* second = work + Tiles::kSecondTile;
  for (int64_t t = 0; t < tiles; ++t) {
    const int64_t partner = table[t];
    if (side * t > partner) continue;  // moved with its partner
    T* here = Tiles::at(data, side * t);
    Tiles::gather(here, first, stride);
    if constexpr (ReversingScatter<Tiles>) {
      if (side * t == partner) {
        Tiles::scatter_reversed(here, first, stride);
        continue;
      }
      T* there = Tiles::at(data, partner);
      Tiles::gather(there, second, stride);
      Tiles::scatter_reversed(there, first, stride);
      Tiles::scatter_reversed(here, second, stride);
    } else {
      Tiles::permute(first, in_tile);
      if (side * t == partner) {
        Tiles::scatter(here, first, stride);
        continue;
      }
      T* there = Tiles::at(data, partner);
      Tiles::gather(there, second, stride);
      Tiles::permute(second, in_tile);
      Tiles::scatter(there, first, stride);
      Tiles::scatter(here, second, stride);
    }
  }
}

// Out of place: destination tile t from the source tile at column table[t].
template <typename Tiles>
void reverse_copy(const typename Tiles::T* src, typename Tiles::T* dst, int64_t n, const uint32_t* table,
                  typename Tiles::T* work) {
  const int64_t side = Tiles::kSide, stride = n / side, tiles = n / (side * side);
  for (int64_t t = 0; t < tiles; ++t) {
    Tiles::gather(Tiles::at(const_cast<typename Tiles::T*>(src), table[t]), work, stride);
    if constexpr (ReversingScatter<Tiles>) {
      Tiles::scatter_reversed(Tiles::at(dst, side * t), work, stride);
    } else {
      Tiles::permute(work, table + tiles);
      Tiles::scatter(Tiles::at(dst, side * t), work, stride);
    }
  }
}

// A bulk copy in pieces whose byte counts fit the i32 count of sigp_bCopy.
inline void copy_in_pieces(const void* src, void* dst, int64_t bytes, int32_t piece) {
  const unsigned char* from = static_cast<const unsigned char*>(src);
  unsigned char* to = static_cast<unsigned char*>(dst);
  for (int64_t done = 0; done < bytes; done += piece) {
    sigp_bCopy(from + done, to + done, bytes - done < piece ? static_cast<int32_t>(bytes - done) : piece);
  }
}

// The bit reversal of both large-order transforms: afterwards dst[j] =
// src[rev_m(j)]. At m = Tiles::kIndexOrder through the index table; above,
// in tiles, out of place gathering from the source up to m = 22, and from
// m = 23 after one bulk copy.
template <typename Tiles>
void bit_reversal(const typename Tiles::T* src, typename Tiles::T* dst, int32_t m,
                  const uint32_t* table, typename Tiles::T* work) {
  const int64_t n = int64_t{1} << m;
  if (m == Tiles::kIndexOrder) {
    if (src == dst) {
      Tiles::index_in_place(dst, n, table);
    } else {
      Tiles::index_copy(src, dst, n, table);
    }
    return;
  }
  if (src != dst && m <= 22) {
    reverse_copy<Tiles>(src, dst, n, table, work);
    return;
  }
  if (src != dst) copy_in_pieces(src, dst, Tiles::kPointBytes * n, Tiles::kCopyPieceBytes);
  reverse_in_place<Tiles>(dst, n, table, work);
}

// A large-order transform of 2^m points: the bit reversal from src into dst,
// then recursion level 0 in place (sigp_?FftFwdLargeLevel or
// sigp_?FftInvLargeLevel of the engine's precision).
template <typename Tiles, bool Inverse>
void large_transform(const sigp_twin::Spec<typename Tiles::T>* spec, const typename Tiles::T* src,
                     typename Tiles::T* dst, int32_t m, typename Tiles::T* work) {
  using T = typename Tiles::T;
  bit_reversal<Tiles>(src, dst, m, spec->bitReversal, work);
  (Inverse ? sigp_twin::FftInvLargeLevel<T> : sigp_twin::FftFwdLargeLevel<T>)(spec, dst, m, 0, work);
}

}  // namespace sigp_tiles
