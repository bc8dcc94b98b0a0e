// The per-call cell-search methods: twelve arguments, one block of sites per
// call, in DfSearchMethod order. A partition without a point (nx below 1) is
// refused with -1004 before anything is read or written; otherwise methods 0
// to 4 cannot fail and test nothing else the caller guarantees; methods 5 and
// 6 put the caller's search callback first and complete the cells it leaves
// open.
#include "datafit/search/search.h"
#include "datafit/search/search_rules.h"

namespace qor_df {
namespace {

template <typename T>
using SearchCallbackOf = typename DfReal<T>::SearchCallback;

template <typename T>
int32_t uniform_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*, T param,
                       const T*, void* cell, int64_t flags, SearchCallbackOf<T>, void*, int32_t*) {
  search_uniform(nx, x, nsite, site, param, cell, cells_are_32bit(flags));
  return kOk;
}

template <typename T>
int32_t quasi_uniform_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*,
                             T param, const T*, void* cell, int64_t flags, SearchCallbackOf<T>,
                             void*, int32_t*) {
  search_quasi_uniform(nx, x, nsite, site, param, cell, cells_are_32bit(flags));
  return kOk;
}

template <typename T>
int32_t sorted_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t* state, T,
                      const T*, void* cell, int64_t flags, SearchCallbackOf<T>, void*, int32_t*) {
  *state = search_sorted(nx, x, nsite, site, *state, cell, cells_are_32bit(flags));
  return kOk;
}

template <typename T>
int32_t peak_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*, T param,
                    const T*, void* cell, int64_t flags, SearchCallbackOf<T>, void*, int32_t*) {
  search_peak(nx, x, nsite, site, peak_cell(param, nx), cell, cells_are_32bit(flags));
  return kOk;
}

template <typename T>
int32_t hybrid_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*, T, const T*,
                      void* cell, int64_t flags, SearchCallbackOf<T>, void*, int32_t*) {
  search_hybrid(nx, x, nsite, site, cell, cells_are_32bit(flags));
  return kOk;
}

template <typename T, bool Uniform>
int32_t user_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*, T param,
                    const T*, void* cell, int64_t flags, SearchCallbackOf<T> search, void* params,
                    int32_t* siteflags) {
  return user_search<T, Uniform>(nx, x, nsite, site, param, cell, flags, search, params, siteflags);
}

}  // namespace
}  // namespace qor_df

using namespace qor_df;

#define DF_METHOD_ARGS(real, callback)                                                    \
  int64_t nx, const real *x, int64_t nsite, const real *site, int64_t *state, real param, \
      const real *datahint, void *cell, int64_t flags, callback search, void *params,     \
      int32_t *siteflags
#define DF_METHOD_PASS \
  nx, x, nsite, site, state, param, datahint, cell, flags, search, params, siteflags
#define DF_METHOD(name, real, callback, body)                          \
  extern "C" QOR_EXPORT int32_t name(DF_METHOD_ARGS(real, callback)) { \
    if (nx < 1) return kBadNx;                                         \
    return body(DF_METHOD_PASS);                                       \
  }

DF_METHOD(qor_df_kernel_dDFUniformSearch1D, double, DfSearchCallback, uniform_method<double>)
DF_METHOD(qor_df_kernel_dDFQuasiUniformSearch1D, double, DfSearchCallback,
          quasi_uniform_method<double>)
DF_METHOD(qor_df_kernel_dDFSortedSearch1D, double, DfSearchCallback, sorted_method<double>)
DF_METHOD(qor_df_kernel_dDFPeakSearch1D, double, DfSearchCallback, peak_method<double>)
DF_METHOD(qor_df_kernel_dDFHybridSearch1D, double, DfSearchCallback, hybrid_method<double>)
DF_METHOD(qor_df_kernel_dDFUserDefSearch1D, double, DfSearchCallback, (user_method<double, false>))
DF_METHOD(qor_df_kernel_dDFUniUserDefSearch1D, double, DfSearchCallback,
          (user_method<double, true>))
DF_METHOD(qor_df_kernel_sDFUniformSearch1D, float, DfsSearchCallback, uniform_method<float>)
DF_METHOD(qor_df_kernel_sDFQuasiUniformSearch1D, float, DfsSearchCallback,
          quasi_uniform_method<float>)
DF_METHOD(qor_df_kernel_sDFSortedSearch1D, float, DfsSearchCallback, sorted_method<float>)
DF_METHOD(qor_df_kernel_sDFPeakSearch1D, float, DfsSearchCallback, peak_method<float>)
DF_METHOD(qor_df_kernel_sDFHybridSearch1D, float, DfsSearchCallback, hybrid_method<float>)
DF_METHOD(qor_df_kernel_sDFUserDefSearch1D, float, DfsSearchCallback, (user_method<float, false>))
DF_METHOD(qor_df_kernel_sDFUniUserDefSearch1D, float, DfsSearchCallback, (user_method<float, true>))

namespace qor_df {

const DfSearchMethodFn<double> qor_df_dInterpSearchKernels[7] = {
    &qor_df_kernel_dDFUniformSearch1D,    &qor_df_kernel_dDFQuasiUniformSearch1D,
    &qor_df_kernel_dDFSortedSearch1D,     &qor_df_kernel_dDFPeakSearch1D,
    &qor_df_kernel_dDFHybridSearch1D,     &qor_df_kernel_dDFUserDefSearch1D,
    &qor_df_kernel_dDFUniUserDefSearch1D,
};
const DfSearchMethodFn<float> qor_df_sInterpSearchKernels[7] = {
    &qor_df_kernel_sDFUniformSearch1D,    &qor_df_kernel_sDFQuasiUniformSearch1D,
    &qor_df_kernel_sDFSortedSearch1D,     &qor_df_kernel_sDFPeakSearch1D,
    &qor_df_kernel_sDFHybridSearch1D,     &qor_df_kernel_sDFUserDefSearch1D,
    &qor_df_kernel_sDFUniUserDefSearch1D,
};

}  // namespace qor_df
