// The high-accuracy double error function rows with the packed head already
// taken apart, for the long-call loop: built at compile time from
// derf_nodes_ha, nothing new in them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "vm/kernels/special/derf_tables.h"

namespace qor_vm::special_tables {

// Row j of derf_nodes_ha is (P_j, D_j). The kernel takes P_j apart as
//   H = double(P_j & 0x007FFFFFFFFFFFFF) 2^1016   (exact: a power-of-two
//                                                   scaling of a normal double
//                                                   or of zero),
//   M = double((P_j >> 32) | 0x3FF0000000000000),
//   L = M H - H                                    (the product rounded once,
//                                                   the difference exact);
// here the same operations are done once per row. Row j holds the encodings
// of (H_j, L_j, D_j, D_j), 32 bytes: the loop reads (H, L) of a lane as one
// 16-byte load and D at byte 16 (the second copy only pads the row).
struct alignas(64) DErfHaRows {
  uint64_t words[4 * 768];
};

namespace derf_ha_rows_detail {

constexpr double head_of(uint64_t packed) {
  return std::bit_cast<double>(packed & uint64_t{0x007FFFFFFFFFFFFF}) * 0x1p1016;
}

constexpr double tail_of(uint64_t packed) {
  const double h = head_of(packed);
  const double m = std::bit_cast<double>((packed >> 32) | uint64_t{0x3FF0000000000000});
  const double product = m * h;
  return product - h;
}

constexpr DErfHaRows build() {
  DErfHaRows rows{};
  for (size_t j = 0; j < 768; ++j) {
    const uint64_t packed = derf_nodes_ha[2 * j];
    rows.words[4 * j] = std::bit_cast<uint64_t>(head_of(packed));
    rows.words[4 * j + 1] = std::bit_cast<uint64_t>(tail_of(packed));
    rows.words[4 * j + 2] = derf_nodes_ha[2 * j + 1];
    rows.words[4 * j + 3] = derf_nodes_ha[2 * j + 1];
  }
  return rows;
}

}  // namespace derf_ha_rows_detail

inline constexpr DErfHaRows derf_ha_rows = derf_ha_rows_detail::build();

}  // namespace qor_vm::special_tables
