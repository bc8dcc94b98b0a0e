// The double-precision basic-moment engine: its kernel table, worker, driver
// and the double instance of the estimator entry `basic_entry` (exported as
// `_joxdSSBasic` by estimators.cpp), all from the templates of basic_engine.h.
#include "stats/ss/basic_engine.h"
#include "stats/ss/estimators.h"
#include "stats/ss/product_roots.h"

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
};

QOR_SS_BASIC_ENGINE(d, double)

}  // namespace qor_ss
