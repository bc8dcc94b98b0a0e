// Long double references of the float special functions for the sweeps over
// all floats (and their strided samples in the unit suite): the C library's
// long double functions, and the inverses of an independent library in long
// double.
#pragma once

#include <boost/math/special_functions/erf.hpp>
#include <cmath>

#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"

namespace spectest {

inline long double ref_erfc_inv(long double x) {
  if (std::isnan(x) || x < 0 || x > 2) return NAN;
  if (x == 0) return INFINITY;
  if (x == 2) return -INFINITY;
  return boost::math::erfc_inv(x);
}
inline long double ref_erf_inv(long double x) {
  if (std::isnan(x) || x < -1 || x > 1) return NAN;
  if (x == 1) return INFINITY;
  if (x == -1) return -INFINITY;
  return boost::math::erf_inv(x);
}
inline long double ref_phi_inv(long double p) {
  if (std::isnan(p) || p < 0 || p > 1) return NAN;
  return -std::sqrt(2.0L) * ref_erfc_inv(2 * p);
}
inline long double ref_phi(long double x) { return erfcl(-x / std::sqrt(2.0L)) / 2; }
inline long double ref_erf(long double x) { return erfl(x); }
inline long double ref_erfc(long double x) { return erfcl(x); }
inline long double ref_lgamma(long double x) { return lgammal(x); }
inline long double ref_tgamma(long double x) { return tgammal(x); }

// A family of the sweep; each slot is held to the bound the family declares
// beside its kernels (ulps, or the relative error enhanced performance
// accepts instead).
struct FloatFamily {
  const char* name;
  const ZamKernel_sErf* table;
  long double (*reference)(long double);
};

// Ulps of y against ref, an infinite y counting as right where ref lies at
// or beyond the overflow threshold FLT_MAX + half an ulp (2^128 - 2^103), as
// round to nearest gives there.
inline double float_ulps(float y, long double ref) {
  if (std::isinf(y) && !std::isinf(ref) && !std::isnan(ref)) {
    return std::fabs(ref) >= 0x1p128L - 0x1p103L && (y > 0) == (ref > 0) ? 0.0 : INFINITY;
  }
  return vmtest::float_ulp_error(y, ref);
}

// Relative error, for results in the normal range (the enhanced-performance
// bounds are stated for those; smaller results are checked elsewhere).
inline double float_relative_error(float y, long double ref) {
  if (std::fabs(ref) < 0x1p-126L && !std::isnan(ref)) return 0.0;
  if (std::isnan(ref) || std::isinf(ref) || ref == 0 || std::isnan(y) || std::isinf(y))
    return float_ulps(y, ref) == 0 ? 0.0 : INFINITY;
  return static_cast<double>(std::fabs((static_cast<long double>(y) - ref) / ref));
}

}  // namespace spectest
