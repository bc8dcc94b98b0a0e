// The largest errors in ulps per slot (LA, HA, EP) measured over the long
// sweeps (long_sweep_test.cpp: all 2^32 floats, 10^6 random doubles or pairs
// per slot) and the unit tests' own samples, kept as the regression bounds.
#pragma once

namespace invtrig_bounds {

inline constexpr double dAcos[3] = {3.19, 0.83, 4.84e6};
inline constexpr double dAsin[3] = {2.24, 0.85, 4.75e6};
inline constexpr double dAtan[3] = {3.41, 0.85, 9.66e6};
inline constexpr double dAtan2[3] = {3.68, 0.75, 2.18e7};
inline constexpr double sAcos[3] = {1.24, 0.80, 533.0};
inline constexpr double sAsin[3] = {2.28, 0.78, 536.0};
inline constexpr double sAtan[3] = {3.85, 0.96, 2935.0};
inline constexpr double sAtan2[3] = {3.83, 0.76, 3774.0};

}  // namespace invtrig_bounds
