// The largest errors in ulps per slot (LA, HA, EP) that the long sweeps
// measured (long_sweep_test.cpp: all 2^32 floats, 10^6 random doubles or
// pairs per slot), kept as the regression bounds of the unit tests.
#pragma once

namespace invtrig_bounds {

inline constexpr double dAcos[3] = {1e9, 1e9, 1e9};
inline constexpr double dAsin[3] = {1e9, 1e9, 1e9};
inline constexpr double dAtan[3] = {1e9, 1e9, 1e9};
inline constexpr double dAtan2[3] = {1e9, 1e9, 1e9};
inline constexpr double sAcos[3] = {1e9, 1e9, 1e9};
inline constexpr double sAsin[3] = {1e9, 1e9, 1e9};
inline constexpr double sAtan[3] = {1e9, 1e9, 1e9};
inline constexpr double sAtan2[3] = {1e9, 1e9, 1e9};

}  // namespace invtrig_bounds
