// The single-precision basic-moment engine: its kernel table, worker, driver
// and the float instance of the estimator entry `basic_entry` (exported as
// `_joxsSSBasic` by estimators.cpp), all from the templates of basic_engine.h.
// Square roots, and the divisions around them, are taken in double, and so
// are the central sums and the estimates derived from them.
#include "stats/ss/basic_engine.h"
#include "stats/ss/estimators.h"
#include "stats/ss/product_roots.h"

namespace qor_ss {

QOR_SS_BASIC_ENGINE_NAMES(s, float)

template <>
struct BasicTraits<float> : BasicBlas<float> {
  static const BasicKernel<float>* kernels() { return joxsSSBasicKernelTable; }
  static constexpr ThreadingBody worker = &joxsSSBasicWorker;
  static constexpr BasicDriver driver = &joxsSSBasicDriver;
  // A stored matrix is kept only when W > 0 (a NaN W clears it).
  static bool restart_matrix(float W) { return !(W > 0.0f); }
  static float negate(float e) { return 0.0f - e; }
  // The merge writes the diagonal of p = 3, 4, 5 as ((m_a - m_b) - m_b) m_a + m_b m_b.
  static bool diagonal_merge_form(int64_t p) { return p >= 3 && p <= 5; }
  static float correlation(float s, float sjj, float skk) {
    return static_cast<float>(double(s) / root_of_product(skk, sjj));
  }
  static float cross_from_correlation(float c, float f, float cjj, float ckk) {
    return static_cast<float>((double(c) * double(f)) * root_of_product(cjj, ckk));
  }
};

QOR_SS_BASIC_ENGINE(s, float)

}  // namespace qor_ss
