// The high-accuracy float error function rows with the packed value already
// taken apart, for the long-call loop: built at compile time from
// serf_nodes_ha, nothing new in them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "vm/kernels/special/serf_tables.h"

namespace qor_vm::special_tables {

// Row j of serf_nodes_ha is (P_j, G_j). The kernel takes P_j apart as
//   v  = float(P_j & 0x03FFFFFF) 2^120      (exact: a power-of-two scaling of a
//                                            normal float or of zero),
//   M  = float(0x3F800000 | (P_j >> 26)),
//   lo = M v - v                            (the product rounded once, the
//                                            difference exact);
// here the same operations are done once per row. The element's result is
// ((R + lo) + g) 2^-6 + v with g = G_j d and R = sum g; G_j and lo_j are
// stored times 2^-6 (exact), so that g, R and the two sums come out as the
// old ones times 2^-6, rounded alike and raising the same flags (every one
// of them lies far above the subnormal range for the arguments the loop
// takes), and the product by 2^-6 drops out. Record j holds
// (v_j, G_j 2^-6, lo_j 2^-6, 0) at words 4j to 4j + 3: one aligned 16-byte
// load fetches all that a lane reads.
struct alignas(16) SErfHaRows {
  uint32_t record[1007][4];
};

namespace serf_ha_rows_detail {

constexpr float value_of(uint32_t packed) { return std::bit_cast<float>(packed & 0x03FFFFFFu) * 0x1p120f; }

constexpr float tail_of(uint32_t packed) {
  const float v = value_of(packed);
  const float m = std::bit_cast<float>(0x3F800000u | (packed >> 26));
  const float product = m * v;
  return product - v;
}

constexpr SErfHaRows build() {
  SErfHaRows rows{};
  for (size_t j = 0; j < 1007; ++j) {
    const uint32_t packed = serf_nodes_ha[2 * j];
    rows.record[j][0] = std::bit_cast<uint32_t>(value_of(packed));
    rows.record[j][1] = std::bit_cast<uint32_t>(std::bit_cast<float>(serf_nodes_ha[2 * j + 1]) * 0x1p-6f);
    rows.record[j][2] = std::bit_cast<uint32_t>(tail_of(packed) * 0x1p-6f);
    rows.record[j][3] = 0;
  }
  return rows;
}

}  // namespace serf_ha_rows_detail

inline constexpr SErfHaRows serf_ha_rows = serf_ha_rows_detail::build();

}  // namespace qor_vm::special_tables
