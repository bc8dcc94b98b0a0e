// Decomposition of the float large-order transform of 2^m points (m = 18 to
// 28): 2^T1[m] contiguous blocks (the rows of the column stage) and column-
// stage tiles of 2^T2[m] elements (2^T1 rows of 64 columns). Blocks of 2^18
// elements or more are split once more by the same tables (m = 26 to 28).
// The inverse routines read their own copy of the same values.
#pragma once

#include <cstdint>

namespace sigp_float {

inline constexpr int32_t kForwardT1[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 4, 4, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
inline constexpr int32_t kForwardT2[31] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                           0,  0,  0,  0,  0,  0,  0,  10, 10, 14, 14,
                                           14, 14, 14, 14, 14, 14, 14, 14, 14};
inline constexpr int32_t kInverseT1[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 4, 4, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
inline constexpr int32_t kInverseT2[31] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                           0,  0,  0,  0,  0,  0,  0,  10, 10, 14, 14,
                                           14, 14, 14, 14, 14, 14, 14, 14, 14};

// Blocks of at least 2^kLevelFloor elements are arrays of the next level.
inline constexpr int32_t kLevelFloor = 18;
// The tile width in elements.
inline constexpr int32_t kTileColumns = 64;

}  // namespace sigp_float
