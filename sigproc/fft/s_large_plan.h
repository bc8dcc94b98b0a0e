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

// Column-stage pass plan of 2^T1 rows: radix 4 when the bits left are 2, 4 or
// 6, else radix 8 (T1 = 4: 4, 4; T1 = 8: 8, 8, 4).
inline int column_plan(int T1, int radix[4]) {
  int count = 0;
  for (int done = 0; done < T1;) {
    const int left = T1 - done;
    const int R = (left == 2 || left == 4 || left == 6) ? 4 : 8;
    radix[count++] = R;
    done += (R == 4) ? 2 : 3;
  }
  return count;
}

}  // namespace sigp_float
