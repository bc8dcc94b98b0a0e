// The largest errors in ulps per slot (LA, HA, EP) measured over the long
// sweeps (long_sweep_test.cpp: all 2^32 floats, 10^6 random doubles per
// slot) and the unit tests' own samples, kept as the regression bounds.
#pragma once

namespace hyp_bounds {

inline constexpr double dCosh[3] = {1.44, 0.76, 1.44};
inline constexpr double dSinh[3] = {2.01, 0.76, 2.01};
inline constexpr double dTanh[3] = {1.37, 0.75, 1.37};
inline constexpr double dAtanh[3] = {3.82, 0.67, 3.82};
inline constexpr double dAcosh[3] = {3.6, 0.64, 3.6};
inline constexpr double dAsinh[3] = {2.2, 0.70, 2.2};
inline constexpr double sCosh[3] = {1.85, 0.58, 381.0};
inline constexpr double sSinh[3] = {2.03, 0.71, 1080.0};
inline constexpr double sTanh[3] = {1.03, 0.52, 2740.0};
inline constexpr double sAtanh[3] = {3.07, 0.93, 2865.0};
inline constexpr double sAcosh[3] = {3.43, 0.92, 2110.0};
inline constexpr double sAsinh[3] = {3.55, 0.96, 3670.0};

}  // namespace hyp_bounds
