// Cell search as the rest of the data-fitting component reaches it: the
// method index, the selection rule, and the tables of the seven per-call
// methods through which interpolation (and integration) locate their sites.
#pragma once

#include <cstdint>
#include <limits>

#include "datafit/df_internal.h"

namespace qor_df {

// DfSearchMethod.
enum DfSearchMethod : int64_t {
  kSearchUniform = 0,
  kSearchQuasiUniform = 1,
  kSearchSorted = 2,
  kSearchPeak = 3,
  kSearchHybrid = 4,
  kSearchUserDefined = 5,
  kSearchUserDefinedUniform = 6,
};

// Whether the partition's ends ascend. The library's own methods number the
// cells of an ascending partition; a construction accepts one that descends
// as well, and there they would hand every site the cell of the mirrored
// partition, so that interpolation and integration evaluate the wrong pieces
// with status 0. Without a search callback those two refuse such a partition
// (-1005). The ends decide, since a construction refuses a partition that
// changes direction.
template <typename T>
inline bool partition_ends_ascend(const DfTask* task) {
  const T* x = partition<T>(task);
  return x[0] < x[uniform_partition(task) ? 1 : task->nx - 1];
}

// The per-call method signature (twelve arguments).
template <typename T>
using DfSearchMethodFn = int32_t (*)(int64_t nx, const T* x, int64_t nsite, const T* site,
                                     int64_t* state, T param, const T* datahint, void* cell,
                                     int64_t flags, typename DfReal<T>::SearchCallback search,
                                     void* params, int32_t* siteflags);

// The method of a call: a search callback chooses 5 or 6 (6 on a uniform
// partition); else the partition hint 4 chooses 0 and 2 chooses 1; else the
// site hint 0x40 chooses 2; else the data hint decides between the hybrid
// method (no hint, or entry 1 equal to 0) and the peak method (entry 1 equal
// to 1 and 0 <= entry 4 <= nx). Any other data hint gives -1026.
template <typename T>
inline int32_t select_search_method(int64_t xhint, int64_t nx, int64_t sitehint, const T* datahint,
                                    bool has_callback, DfSearchMethod* method) {
  if (has_callback) {
    *method = xhint == kUniformPartition ? kSearchUserDefinedUniform : kSearchUserDefined;
  } else if (xhint == kUniformPartition) {
    *method = kSearchUniform;
  } else if (xhint == kQuasiUniformPartition) {
    *method = kSearchQuasiUniform;
  } else if (sitehint == kSortedSites) {
    *method = kSearchSorted;
  } else if (datahint == nullptr || datahint[1] == T(0)) {
    *method = kSearchHybrid;
  } else if (datahint[1] == T(1) && datahint[4] >= T(0) && datahint[4] <= static_cast<T>(nx)) {
    *method = kSearchPeak;
  } else {
    return QOR_DF_STATUS_BAD_PEAK_HINT;
  }
  return QOR_DF_STATUS_OK;
}

// The seven per-call methods in DfSearchMethod order, one table per precision.
extern const DfSearchMethodFn<double> df_dSearchMethodKernels[7];
extern const DfSearchMethodFn<float> df_sSearchMethodKernels[7];

template <typename T>
inline const DfSearchMethodFn<T>* search_methods();
template <>
inline const DfSearchMethodFn<double>* search_methods<double>() {
  return df_dSearchMethodKernels;
}
template <>
inline const DfSearchMethodFn<float>* search_methods<float>() {
  return df_sSearchMethodKernels;
}

// The method a driver (interpolation, integration) calls on a task's
// partition. The uniform methods' param is 1/h; where h is so small that 1/h
// is infinite, the driver's partition (its two ends) gives h, and the cells
// come from the offset divided by h (see UniformRule). Entries: method 0, 6.
extern const DfSearchMethodFn<double> df_dUniformByStep[2];
extern const DfSearchMethodFn<float> df_sUniformByStep[2];

template <typename T>
inline DfSearchMethodFn<T> driver_search_method(DfSearchMethod method, T param) {
  const bool uniform = method == kSearchUniform || method == kSearchUserDefinedUniform;
  if (uniform && param == std::numeric_limits<T>::infinity()) {
    const int k = method == kSearchUniform ? 0 : 1;
    if constexpr (sizeof(T) == sizeof(double))
      return df_dUniformByStep[k];
    else
      return df_sUniformByStep[k];
  }
  return search_methods<T>()[method];
}

}  // namespace qor_df
