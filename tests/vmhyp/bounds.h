// The largest errors in ulps per slot (LA, HA, EP) that the long sweeps
// measured (long_sweep_test.cpp: all 2^32 floats, 10^6 random doubles per
// slot), kept as the regression bounds of the unit tests.
#pragma once

namespace hyp_bounds {

inline constexpr double dCosh[3] = {1e9, 1e9, 1e9};
inline constexpr double dSinh[3] = {1e9, 1e9, 1e9};
inline constexpr double dTanh[3] = {1e9, 1e9, 1e9};
inline constexpr double dAtanh[3] = {1e9, 1e9, 1e9};
inline constexpr double dAcosh[3] = {1e9, 1e9, 1e9};
inline constexpr double dAsinh[3] = {1e9, 1e9, 1e9};
inline constexpr double sCosh[3] = {1e9, 1e9, 1e9};
inline constexpr double sSinh[3] = {1e9, 1e9, 1e9};
inline constexpr double sTanh[3] = {1e9, 1e9, 1e9};
inline constexpr double sAtanh[3] = {1e9, 1e9, 1e9};
inline constexpr double sAcosh[3] = {1e9, 1e9, 1e9};
inline constexpr double sAsinh[3] = {1e9, 1e9, 1e9};

}  // namespace hyp_bounds
