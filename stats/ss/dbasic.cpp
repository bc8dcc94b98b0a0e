// The double-precision basic-moment engine: its kernel table, worker, driver
// and the double instance of the estimator entry `basic_entry` (exported as
// `_joxdSSBasic` by estimators.cpp), all from the templates of basic_engine.h.
#include "stats/ss/basic_engine.h"
#include "stats/ss/estimators.h"

namespace qor_ss {

extern "C" {
extern const BasicKernel<double> joxdSSBasicKernelTable[128];
void joxdSSBasicWorker(int64_t t, int64_t ignored, int64_t T, void* context);
int32_t joxdSSBasicDriver(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance,
                          int32_t correlation, int32_t layout, const int32_t* centralFlags,
                          int32_t kurtosis, int32_t skewness, int32_t variation, int32_t rawSums,
                          const ThreadingServiceTable* threading);
}

template <>
struct BasicTraits<double> : BasicBlas<double> {
  static const BasicKernel<double>* kernels() { return joxdSSBasicKernelTable; }
  static constexpr ThreadingBody worker = &joxdSSBasicWorker;
  static constexpr BasicDriver driver = &joxdSSBasicDriver;
  // A stored matrix is cleared when W <= 0; a NaN W scales it instead.
  static bool restart_matrix(double W) { return W <= 0.0; }
  static double negate(double e) { return -e; }
  static bool diagonal_merge_form(int64_t) { return false; }
  static double correlation(double s, double sjj, double skk) { return s / __joxdSqrt(sjj * skk); }
  static double cross_from_correlation(double c, double f, double cjj, double ckk) {
    return (c * f) * __joxdSqrt(cjj * ckk);
  }
};

extern "C" {

const BasicKernel<double> joxdSSBasicKernelTable[128] = QOR_SS_KERNEL_TABLE(double);

void joxdSSBasicWorker(int64_t t, int64_t ignored, int64_t T, void* context) {
  basic_worker<double>(t, ignored, T, context);
}

int32_t joxdSSBasicDriver(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance,
                          int32_t correlation, int32_t layout, const int32_t* centralFlags,
                          int32_t kurtosis, int32_t skewness, int32_t variation, int32_t rawSums,
                          const ThreadingServiceTable* threading) {
  return basic_driver<double>(task, momentFlags, covariance, correlation, layout, centralFlags,
                              kurtosis, skewness, variation, rawSums, threading);
}

}  // extern "C"

QOR_SS_ESTIMATOR_INSTANCE(basic_entry, double)

}  // namespace qor_ss
