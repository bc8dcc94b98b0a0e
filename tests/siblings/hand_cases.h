// Small dense problems with answers worked out by hand, shared by the tests
// that call the stand-ins directly and those that go through the library's
// forwarders. Matrices are 2 x 2, column-major.
#pragma once

#include <cstdint>

namespace sibling_cases {

// B = [[1, 2], [3, 4]].
inline constexpr double kB[4] = {1, 3, 2, 4};

// Triangular A in full storage: upper [[2, 3], [., 4]], lower [[2, .], [5, 4]];
// the unused triangle holds 99, which must never be read.
inline constexpr double kUpperFull[4] = {2, 99, 3, 4};
inline constexpr double kLowerFull[4] = {2, 5, 99, 4};
// The same triangles packed by columns.
inline constexpr double kUpperPacked[3] = {2, 3, 4};
inline constexpr double kLowerPacked[3] = {2, 5, 4};

struct TrmmCase {
  char side, uplo, trans, diag;
  double alpha;
  double expected[4];
  const char* why;
};

inline constexpr TrmmCase kTrmmCases[] = {
    {'L', 'U', 'N', 'N', 1, {11, 12, 16, 16}, "U B = [[11,16],[12,16]]"},
    {'L', 'U', 'T', 'N', 1, {2, 15, 4, 22}, "U^T B = [[2,4],[15,22]]"},
    {'R', 'U', 'N', 'N', 1, {2, 6, 11, 25}, "B U = [[2,11],[6,25]]"},
    {'L', 'L', 'N', 'U', 2, {2, 16, 4, 28}, "2 L1 B with unit diagonal, L1 = [[1,0],[5,1]]"},
    {'R', 'L', 'T', 'N', 1, {2, 6, 13, 31}, "B L^T = [[2,13],[6,31]]"},
    {'R', 'L', 'N', 'N', -1, {-12, -26, -8, -16}, "-B L, B L = [[12,8],[26,16]]"},
};

// Symmetric S = [[2, 3], [3, 4]] stored in either triangle (other one 99).
inline constexpr double kSymmetricUpper[4] = {2, 99, 3, 4};
inline constexpr double kSymmetricLower[4] = {2, 3, 99, 4};

struct SymmCase {
  char side, uplo;
  double expected[4];  // alpha = 1, beta = 2, C = all ones before the call
  const char* why;
};

inline constexpr SymmCase kSymmCases[] = {
    {'L', 'U', {13, 17, 18, 24}, "S B + 2 = [[11,16],[15,22]] + 2"},
    {'L', 'L', {13, 17, 18, 24}, "the same from the lower triangle"},
    {'R', 'U', {10, 20, 13, 27}, "B S + 2 = [[8,11],[18,25]] + 2"},
};

struct GemmCase {
  char transa, transb;
  double expected[4];
  const char* why;
};

// A = [[1, 2], [3, 4]], B = [[5, 6], [7, 8]], alpha 1, beta 0.
inline constexpr double kGemmA[4] = {1, 3, 2, 4};
inline constexpr double kGemmB[4] = {5, 7, 6, 8};
inline constexpr GemmCase kGemmCases[] = {
    {'N', 'N', {19, 43, 22, 50}, "A B = [[19,22],[43,50]]"},
    {'T', 'N', {26, 38, 30, 44}, "A^T B = [[26,30],[38,44]]"},
    {'N', 'T', {17, 39, 23, 53}, "A B^T = [[1*5+2*6, 1*7+2*8],[3*5+4*6, 3*7+4*8]]"},
};

}  // namespace sibling_cases
