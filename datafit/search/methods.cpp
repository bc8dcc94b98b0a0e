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
  search_uniform(nx, x, nsite, site, UniformScale<T>{param, T(0)}, cell, cells_are_32bit(flags));
  return QOR_DF_STATUS_OK;
}

template <typename T>
int32_t quasi_uniform_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*,
                             T param, const T*, void* cell, int64_t flags, SearchCallbackOf<T>,
                             void*, int32_t*) {
  search_quasi_uniform(nx, x, nsite, site, param, cell, cells_are_32bit(flags));
  return QOR_DF_STATUS_OK;
}

template <typename T>
int32_t sorted_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t* state, T,
                      const T*, void* cell, int64_t flags, SearchCallbackOf<T>, void*, int32_t*) {
  *state = search_sorted(nx, x, nsite, site, *state, cell, cells_are_32bit(flags));
  return QOR_DF_STATUS_OK;
}

template <typename T>
int32_t peak_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*, T param,
                    const T*, void* cell, int64_t flags, SearchCallbackOf<T>, void*, int32_t*) {
  search_peak(nx, x, nsite, site, peak_cell(param, nx), cell, cells_are_32bit(flags));
  return QOR_DF_STATUS_OK;
}

template <typename T>
int32_t hybrid_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*, T, const T*,
                      void* cell, int64_t flags, SearchCallbackOf<T>, void*, int32_t*) {
  search_hybrid(nx, x, nsite, site, cell, cells_are_32bit(flags));
  return QOR_DF_STATUS_OK;
}

// The uniform method on a partition stored by its two ends, whose step is
// known: for drivers whose 1/h is infinite.
template <typename T>
int32_t uniform_by_step(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*, T param,
                        const T*, void* cell, int64_t flags, SearchCallbackOf<T>, void*,
                        int32_t*) {
  search_uniform(nx, x, nsite, site, UniformScale<T>{param, uniform_step(x, nx)}, cell,
                 cells_are_32bit(flags));
  return QOR_DF_STATUS_OK;
}

// Method 6 likewise: the callback first, its open sites by the step.
template <typename T>
int32_t user_uniform_by_step(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*,
                             T param, const T*, void* cell, int64_t flags,
                             SearchCallbackOf<T> search, void* params, int32_t* siteflags) {
  return user_search<T, true>(nx, x, nsite, site, UniformScale<T>{param, uniform_step(x, nx)}, cell,
                              flags, search, params, siteflags);
}

template <typename T, bool Uniform>
int32_t user_method(int64_t nx, const T* x, int64_t nsite, const T* site, int64_t*, T param,
                    const T*, void* cell, int64_t flags, SearchCallbackOf<T> search, void* params,
                    int32_t* siteflags) {
  return user_search<T, Uniform>(nx, x, nsite, site, UniformScale<T>{param, T(0)}, cell, flags,
                                 search, params, siteflags);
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
    using T = real;                                                    \
    if (nx < 1) return QOR_DF_STATUS_BAD_NX;                           \
    return body(DF_METHOD_PASS);                                       \
  }

// The methods of datafit/entries.def in both precisions, and their tables.
#define QOR_DF_SEARCH_METHOD(name, body)                                              \
  DF_METHOD(qor_df_kernel_dDF##name##Search1D, double, DfSearchCallback, body) \
  DF_METHOD(qor_df_kernel_sDF##name##Search1D, float, DfsSearchCallback, body)
#include "datafit/entries.def"

namespace qor_df {

const DfSearchMethodFn<double> df_dSearchMethodKernels[7] = {
#define QOR_DF_SEARCH_METHOD(name, body) &qor_df_kernel_dDF##name##Search1D,
#include "datafit/entries.def"
};
const DfSearchMethodFn<float> df_sSearchMethodKernels[7] = {
#define QOR_DF_SEARCH_METHOD(name, body) &qor_df_kernel_sDF##name##Search1D,
#include "datafit/entries.def"
};
const DfSearchMethodFn<double> df_dUniformByStep[2] = {&uniform_by_step<double>,
                                                       &user_uniform_by_step<double>};
const DfSearchMethodFn<float> df_sUniformByStep[2] = {&uniform_by_step<float>,
                                                      &user_uniform_by_step<float>};

}  // namespace qor_df
