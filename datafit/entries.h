// The entries of the constructions, the interpolation and the integration of
// entries.def, one template over the real type each. Each is defined in its
// own file, which instantiates it for both precisions with
// QOR_DF_ENTRY_INSTANCES; entries.cpp exports the instances under the d and
// s names of the list.
#pragma once

#include <cstdint>

#include "datafit/df_internal.h"

namespace qor_df {

// The parameters of each kind of entry for real type T, in two parts: the
// exported function has its reserved int64_t between them, the entry does
// not. _ARGS passes the entry's parameters on.
#define QOR_DF_CONSTRUCTION_HEAD(T) const DfTask* task
#define QOR_DF_CONSTRUCTION_TAIL(T) int64_t method, const ThreadingServiceTable *threading
#define QOR_DF_CONSTRUCTION_ARGS task, method, threading

#define QOR_DF_INTERPOLATION_HEAD(T) const DfTask *task, int64_t flags
#define QOR_DF_INTERPOLATION_TAIL(T)                                                    \
  int64_t nsite, const T *sites, int64_t sitehint, int64_t ndorder, const void *dorder, \
      const T *datahint, T *result, int64_t resulthint, void *cells,                    \
      typename DfReal<T>::InterpCallback left, void *left_params,                       \
      typename DfReal<T>::InterpCallback right, void *right_params,                     \
      typename DfReal<T>::InterpCallback interior, void *interior_params,               \
      typename DfReal<T>::SearchCallback search, void *search_params,                   \
      const ThreadingServiceTable *threading
#define QOR_DF_INTERPOLATION_ARGS                                                                  \
  task, flags, nsite, sites, sitehint, ndorder, dorder, datahint, result, resulthint, cells, left, \
      left_params, right, right_params, interior, interior_params, search, search_params,          \
      threading

#define QOR_DF_INTEGRATION_HEAD(T) const DfTask* task
#define QOR_DF_INTEGRATION_TAIL(T)                                                \
  int64_t nlim, const T *llim, int64_t llimhint, const T *rlim, int64_t rlimhint, \
      const T *ldatahint, const T *rdatahint, T *result, int64_t resulthint,      \
      typename DfReal<T>::IntegrCallback left, void *left_params,                 \
      typename DfReal<T>::IntegrCallback right, void *right_params,               \
      typename DfReal<T>::IntegrCallback integration, void *integration_params,   \
      typename DfReal<T>::SearchCallback search, void *search_params, void *reserved
#define QOR_DF_INTEGRATION_ARGS                                                                 \
  task, nlim, llim, llimhint, rlim, rlimhint, ldatahint, rdatahint, result, resulthint, left,   \
      left_params, right, right_params, integration, integration_params, search, search_params, \
      reserved

#define QOR_DF_ENTRY_PARAMS(kind, T) QOR_DF_##kind##_HEAD(T), QOR_DF_##kind##_TAIL(T)

#define QOR_DF_CONSTRUCTION(name, entry) \
  template <typename T>                  \
  int32_t entry(QOR_DF_ENTRY_PARAMS(CONSTRUCTION, T));
#define QOR_DF_INTERPOLATION(name, entry) \
  template <typename T>                   \
  int32_t entry(QOR_DF_ENTRY_PARAMS(INTERPOLATION, T));
#define QOR_DF_INTEGRATION(name, entry) \
  template <typename T>                 \
  int32_t entry(QOR_DF_ENTRY_PARAMS(INTEGRATION, T));
#include "datafit/entries.def"

// The instances of one entry of a kind (CONSTRUCTION, INTERPOLATION or
// INTEGRATION) for both precisions, in the file that defines the entry.
#define QOR_DF_ENTRY_INSTANCES(kind, entry)                          \
  template int32_t entry<double>(QOR_DF_ENTRY_PARAMS(kind, double)); \
  template int32_t entry<float>(QOR_DF_ENTRY_PARAMS(kind, float));

}  // namespace qor_df
