// The double-precision basic-moment engine: its kernel table, worker, driver
// and the double instance of the estimator entry `basic_entry` (exported as
// `_joxdSSBasic` by estimators.cpp), all from the templates of basic_engine.h.
#include <cmath>
#include <limits>

#include "stats/ss/basic_engine.h"
#include "stats/ss/estimators.h"

namespace qor_ss {

QOR_SS_BASIC_ENGINE_NAMES(d, double)

template <>
struct BasicTraits<double> : BasicBlas<double> {
  static const BasicKernel<double>* kernels() { return joxdSSBasicKernelTable; }
  static constexpr ThreadingBody worker = &joxdSSBasicWorker;
  static constexpr BasicDriver driver = &joxdSSBasicDriver;
  // A stored matrix is cleared when W <= 0; a NaN W scales it instead.
  static bool restart_matrix(double W) { return W <= 0.0; }
  static double negate(double e) { return -e; }
  static bool diagonal_merge_form(int64_t) { return false; }
  static double correlation(double s, double sjj, double skk) { return s / root_of_product(sjj, skk); }
  static double cross_from_correlation(double c, double f, double cjj, double ckk) {
    return (c * f) * root_of_product(cjj, ckk);
  }
  // sqrt(a b). Two positive finite factors whose product leaves the normal
  // range (diagonal sums or variances near 1e155 or 1e-155, as a call that
  // continues stored estimates meets them) are scaled by even powers of two
  // first, so that the root is the one an unbounded exponent range gives
  // instead of 0, infinity or a root with lost digits.
  static double root_of_product(double a, double b) {
    const double product = a * b;
    const double most = std::numeric_limits<double>::max(), least = std::numeric_limits<double>::min();
    if (!(a > 0.0 && b > 0.0 && a <= most && b <= most) || (product >= least && product <= most))
      return __joxdSqrt(product);
    const int ka = std::ilogb(a) / 2, kb = std::ilogb(b) / 2;
    return std::ldexp(__joxdSqrt(std::ldexp(a, -2 * ka) * std::ldexp(b, -2 * kb)), ka + kb);
  }
};

QOR_SS_BASIC_ENGINE(d, double)

}  // namespace qor_ss
