// Error measures shared by the accuracy checks: absolute and relative
// error of a computed value against its reference, and the worst of many.
//
// A NaN where the reference is a number (or a number where the reference
// is NaN), and an infinity where the reference is finite or the infinity of
// the other sign, count as an infinite error, so that such a result never
// passes a bound. Two NaNs, or the same infinity, are no error. The maximum
// keeps a NaN error as an infinite one: std::fmax and std::max(worst, e)
// both drop it.
#pragma once

#include <cstdint>
#include <string>

namespace qor_test {

// |computed - reference|, with the rules above for NaN and infinities.
long double absolute_error(long double computed, long double reference);

// |a - b| for two computed results that should agree (one of them standing
// in as the reference): a NaN on either side is an infinite error, two NaNs
// included; the same infinity is none.
long double disagreement(long double a, long double b);

// absolute_error / |reference|; where |reference| is below `floor`, the
// error divided by `floor` instead (floor 0: a zero reference gives 0 for
// a zero result and infinity otherwise).
long double relative_error(long double computed, long double reference, long double floor = 0);

// The larger of two errors, a NaN counting as +infinity.
inline long double max_error(long double worst, long double error) {
  if (error != error) return __builtin_infl();
  if (worst != worst) return __builtin_infl();
  return error > worst ? error : worst;
}
inline double max_error(double worst, double error) {
  if (error != error || worst != worst) return __builtin_inf();
  return error > worst ? error : worst;
}
inline float max_error(float worst, float error) {
  if (error != error || worst != worst) return __builtin_inff();
  return error > worst ? error : worst;
}

// The worst of a set of errors and where it was met: a NaN error counts as
// +infinity and is kept as the worst.
struct WorstError {
  long double value = 0;
  double at = 0;       // the argument (or index) passed with the worst error
  uint64_t count = 0;  // errors seen
  void add(long double error, double where = 0) {
    ++count;
    const long double e = error != error ? __builtin_infl() : error;
    if (count == 1 || e > value) {
      value = e;
      at = where;
    }
  }
  double worst() const { return static_cast<double>(value); }
  std::string describe() const;
};

}  // namespace qor_test
