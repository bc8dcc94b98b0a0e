/*
 * Computes absolute and relative errors in long double, settling NaN and infinite operands before
 * any subtraction or division so that those steps see only finite values.
 */
#include "error_measure.h"

#include <cmath>
#include <cstdio>

namespace qor_test {

long double absolute_error(long double computed, long double reference) {
  const bool computed_nan = std::isnan(computed), reference_nan = std::isnan(reference);
  if (computed_nan || reference_nan) return computed_nan && reference_nan ? 0.0L : __builtin_infl();
  // Subtracting equal infinities would give NaN, so they are compared instead.
  if (std::isinf(computed) || std::isinf(reference)) return computed == reference ? 0.0L : __builtin_infl();
  return std::fabs(computed - reference);
}

long double disagreement(long double a, long double b) {
  if (std::isnan(a) || std::isnan(b)) return __builtin_infl();
  return absolute_error(a, b);
}

long double relative_error(long double computed, long double reference, long double floor) {
  const long double e = absolute_error(computed, reference);
  // Returning a zero error here keeps a zero reference with floor 0 from dividing 0 by 0.
  if (e == 0 || std::isinf(e)) return e;
  const long double scale = std::fabs(reference) < floor ? floor : std::fabs(reference);
  return scale == 0 ? __builtin_infl() : e / scale;
}

std::string WorstError::describe() const {
  char text[96];
  std::snprintf(text, sizeof text, "worst error %.6Lg at %.17g over %llu", value, at,
                static_cast<unsigned long long>(count));
  return text;
}

}  // namespace qor_test
