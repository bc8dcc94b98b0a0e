// The single-precision basic-moment engine: its kernel table, worker, driver
// and the estimator `_joxsSSBasic`, all from the templates of basic_engine.h.
// Square roots, and the divisions around them, are taken in double, and so
// are the central sums and the estimates derived from them.
#include "stats/ss/basic_engine.h"

namespace qor_ss {

extern "C" {
extern const BasicKernel<float> __joxsSSBasicKernelTable[128];
void __joxsSSBasicWorker(int64_t t, int64_t ignored, int64_t T, void* context);
int32_t __joxsSSBasicDriver(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance,
                            int32_t correlation, int32_t layout, const int32_t* centralFlags,
                            int32_t kurtosis, int32_t skewness, int32_t variation,
                            int32_t rawSums, const ThreadingServiceTable* threading);
}

template <>
struct BasicTraits<float> {
  static const BasicKernel<float>* kernels() { return __joxsSSBasicKernelTable; }
  static constexpr ThreadingBody worker = &__joxsSSBasicWorker;
  static constexpr BasicDriver driver = &__joxsSSBasicDriver;
  static void syr(int64_t p, float alpha, const float* x, float* a) {
    const int64_t one = 1;
    qor_blas_ssyr("u", &p, &alpha, x, &one, a, &p, 1);
  }
  static void syrk(const char* trans, int64_t p, int64_t k, const float* a, int64_t lda,
                   float* c) {
    const float one = 1.0f;
    qor_blas_ssyrk("u", trans, &p, &k, &one, a, &lda, &one, c, &p, 1, 1);
  }
  static void gemm(const char* ta, const char* tb, int64_t p, int64_t k, const float* a,
                   int64_t lda, const float* b, int64_t ldb, float* c) {
    const float one = 1.0f;
    qor_blas_sgemm(ta, tb, &p, &p, &k, &one, a, &lda, b, &ldb, &one, c, &p, 1, 1);
  }
  // A stored matrix is kept only when W > 0 (a NaN W clears it).
  static bool restart_matrix(float W) { return !(W > 0.0f); }
  static float negate(float e) { return 0.0f - e; }
  // The merge writes the diagonal of p = 3, 4, 5 as ((m_a - m_b) - m_b) m_a + m_b m_b.
  static bool diagonal_merge_form(int64_t p) { return p >= 3 && p <= 5; }
  static float correlation(float s, float sjj, float skk) {
    return static_cast<float>(double(s) / __joxdSqrt(double(skk * sjj)));
  }
  static float cross_from_correlation(float c, float f, float cjj, float ckk) {
    return static_cast<float>((double(c) * double(f)) * __joxdSqrt(double(cjj * ckk)));
  }
};

extern "C" {

const BasicKernel<float> __joxsSSBasicKernelTable[128] = QOR_SS_KERNEL_TABLE(float);

void __joxsSSBasicWorker(int64_t t, int64_t ignored, int64_t T, void* context) {
  basic_worker<float>(t, ignored, T, context);
}

int32_t __joxsSSBasicDriver(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance,
                            int32_t correlation, int32_t layout, const int32_t* centralFlags,
                            int32_t kurtosis, int32_t skewness, int32_t variation,
                            int32_t rawSums, const ThreadingServiceTable* threading) {
  return basic_driver<float>(task, momentFlags, covariance, correlation, layout, centralFlags,
                             kurtosis, skewness, variation, rawSums, threading);
}

QOR_EXPORT int32_t _joxsSSBasic(JoxSSTask* task, int64_t estimates, int64_t method,
                                const ThreadingServiceTable* threading) {
  return basic_entry<float>(task, estimates, method, threading);
}

}  // extern "C"

}  // namespace qor_ss
