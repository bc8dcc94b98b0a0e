// The entries of every estimator of estimators.def, one template over the
// real type each, of the form of `EstimatorEntry`. Each is defined in its
// estimator's file, which instantiates it for both precisions with
// QOR_SS_ESTIMATOR_INSTANCES; estimators.cpp exports the instances under the
// d and s names of the list.
#pragma once

#include <cstdint>

#include "qor_threading.h"
#include "stats/ss/ss_task.h"

namespace qor_ss {

#define QOR_SS_ESTIMATOR(name, entry)                                         \
  template <typename Real>                                                    \
  int32_t entry(JoxSSTask* task, int64_t estimates, int64_t method,           \
                const ThreadingServiceTable* threading);
#include "stats/ss/estimators.def"

// The instance of one entry of one precision, and the two of both, in the
// file that defines the entry.
#define QOR_SS_ESTIMATOR_INSTANCE(entry, Real) \
  template int32_t entry<Real>(JoxSSTask*, int64_t, int64_t, const ThreadingServiceTable*);
#define QOR_SS_ESTIMATOR_INSTANCES(entry)  \
  QOR_SS_ESTIMATOR_INSTANCE(entry, double) \
  QOR_SS_ESTIMATOR_INSTANCE(entry, float)

}  // namespace qor_ss
