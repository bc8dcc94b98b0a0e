// What the checksum's input makers share, and the fuzz tests' array fillers
// with them: the xorshift generator behind every drawn input and the view of
// a bit pattern as a float or double.
#pragma once

#include <cstdint>
#include <cstring>

namespace qor_checksum {

// The 64-bit xorshift generator with shifts 13, 7 and 17; unit() takes the
// top 53 bits of the next word as a value in [0, 1).
struct Xorshift {
  uint64_t x;
  uint64_t next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  double sign() { return (next() >> 63) != 0 ? -1.0 : 1.0; }
};

template <typename T, typename Bits>
T from_bits(Bits bits) {
  T value;
  static_assert(sizeof(T) == sizeof(Bits));
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace qor_checksum
