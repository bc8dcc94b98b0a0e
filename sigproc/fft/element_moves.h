// Element permutations shared by both engines: the whole-array bit reversal
// through the index table and the reversal of one tile through the swap-pair
// table, on elements of 4, 8 or 16 bytes (a float, a float pair or a real
// double, a complex double). Elements are moved with memcpy of their width,
// so the routines work at any alignment of the element's own size and give
// the same result at all of them.
#pragma once

#include <cstdint>
#include <cstring>

namespace sigp_moves {

template <size_t Bytes>
struct Element {
  unsigned char bytes[Bytes];
};
using Word = Element<4>;
using Pair = Element<8>;
using Point = Element<16>;

template <typename E>
inline E get(const void* base, int64_t i) {
  E e;
  std::memcpy(&e, static_cast<const unsigned char*>(base) + sizeof(E) * i, sizeof(E));
  return e;
}
template <typename E>
inline void put(void* base, int64_t i, E e) {
  std::memcpy(static_cast<unsigned char*>(base) + sizeof(E) * i, &e, sizeof(E));
}
template <typename E>
inline void exchange(void* base, int64_t i, int64_t j) {
  const E a = get<E>(base, i), b = get<E>(base, j);
  put<E>(base, i, b);
  put<E>(base, j, a);
}

inline constexpr int kRev2[4] = {0, 2, 1, 3};

// ---- Whole-array reversal ---------------------------------------------------------------
// Index j = q n/4 + 4u + l (q the top two bits, l the low two) goes to
// rev2(l) n/4 + 4 rev(u) + rev2(q); rev(u) is entry u of the index table / 8.
// Units u of the first quarter are walked from the last down; each unit and
// its partner (u' >= u) move in one step, all 16 or 32 elements read first.
template <typename E>
void permute_whole(void* data, int64_t n, const uint32_t* table) {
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

// The same mapping from src into dst: up to `gather_above` elements the
// source units are walked from the last down and written to their reversed
// places; above it the destination units are walked upwards and read from
// theirs. The result is the same.
template <typename E>
void copy_whole(const void* src, void* dst, int64_t n, const uint32_t* table, int64_t gather_above) {
  if (n == 8) {
    constexpr int rev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int j = 0; j < 8; ++j) put<E>(dst, j, get<E>(src, rev3[j]));
    return;
  }
  const int64_t quarter = n / 4;
  if (n <= gather_above) {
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
void permute_tile(void* tile, int64_t n, const uint32_t* table) {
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

// The same permutation into a second buffer; below 8 elements a fixed copy
// (4 elements: 1 and 2 exchanged).
template <typename E>
void copy_tile(const void* src, void* dst, int64_t n, const uint32_t* table) {
  if (n < 8) {
    for (int64_t j = 0; j < n; ++j) put<E>(dst, j, get<E>(src, j));
    if (n == 4) {
      put<E>(dst, 1, get<E>(src, 2));
      put<E>(dst, 2, get<E>(src, 1));
    }
    return;
  }
  const int64_t H = n / 2;
  auto move_pair = [&](int64_t a, int64_t b) {
    put<E>(dst, 2 * b, get<E>(src, 2 * a));
    put<E>(dst, H + 2 * b, get<E>(src, 2 * a + 1));
    put<E>(dst, 2 * b + 1, get<E>(src, H + 2 * a));
    put<E>(dst, H + 2 * b + 1, get<E>(src, H + 2 * a + 1));
  };
  int64_t pos = 0;
  for (; table[pos] != 0; pos += 2) {
    const int64_t i = table[pos] / 4, r = table[pos + 1] / 4;
    move_pair(i, r);
    move_pair(r, i);
  }
  move_pair(0, 0);
  for (++pos; table[pos] != 0; ++pos) move_pair(table[pos] / 4, table[pos] / 4);
}

}  // namespace sigp_moves
