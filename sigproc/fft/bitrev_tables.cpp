// Bit-reversal tables shared by both engines: the index table of the whole-
// array reversal and the blocked tables (tile offsets and in-tile swap pairs)
// of the tiled reversal. The reversed counters step from rev(i - 1) to rev(i)
// by a reversed-carry increment: clear the set top bits from the highest
// down, then set the first clear one.
#include <cstdint>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_wave.h"

namespace {

// rev(i) to rev(i + 1) over `bits` bits.
inline uint32_t reversed_increment(uint32_t r, int bits) {
  uint32_t bit = bits > 0 ? uint32_t{1} << (bits - 1) : 0;
  while (bit != 0 && (r & bit)) {
    r ^= bit;
    bit >>= 1;
  }
  return r | bit;
}

}  // namespace

uint32_t* sigp_BitRevIndexTable(int32_t m, uint32_t* out) {
  if (m < 2) return out;
  const int bits = m - 2;
  const uint32_t n = uint32_t{1} << bits;
  uint32_t r = 0;
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = 2 * r;
    r = reversed_increment(r, bits);
  }
  out[n] = 0;
  return sigp_tables::round_up_32(out + n + 1);
}

uint32_t* sigp_BitRevTilePairs(int32_t bits, uint32_t* table) {
  if (bits < 2) return table;
  const int rbits = bits - 2;
  const uint32_t E = uint32_t{1} << rbits;
  uint32_t front = 0, back = E - 1;
  uint32_t r = 0;
  for (uint32_t i = 0; i < E; ++i) {
    if (i < r) {
      table[front++] = 4 * i;
      table[front++] = 4 * r;
    } else if (i == r && i != 0) {
      table[back--] = 4 * i;
    }
    r = reversed_increment(r, rbits);
  }
  table[front] = 0;
  table[E] = 0;
  return sigp_tables::round_up_32(table + E + 1);
}

uint32_t* sigp_BitRevPairTable(int32_t m, int32_t b, uint32_t* table) {
  const int tile_bits = m - 2 * b;
  const uint32_t tiles = uint32_t{1} << tile_bits;
  uint32_t r = 0;
  for (uint32_t t = 0; t < tiles; ++t) {
    table[t] = r << b;
    r = reversed_increment(r, tile_bits);
  }
  return sigp_BitRevTilePairs(2 * b, table + tiles);
}
