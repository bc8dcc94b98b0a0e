// The exported estimators of both precisions, made from estimators.def: each
// refuses a null task and calls its entry's instance of the precision.
#include "stats/ss/estimators.h"

#include "qor_export.h"

namespace qor_ss {

extern "C" {

#define QOR_SS_ESTIMATOR(name, entry)                                                     \
  QOR_EXPORT int32_t _joxdSS##name(JoxSSTask* task, int64_t estimates, int64_t method,   \
                                   const ThreadingServiceTable* threading) {             \
    if (task == nullptr) return JOX_SS_ERROR_NULL_TASK;                                   \
    return entry<double>(task, estimates, method, threading);                             \
  }                                                                                       \
  QOR_EXPORT int32_t _joxsSS##name(JoxSSTask* task, int64_t estimates, int64_t method,   \
                                   const ThreadingServiceTable* threading) {             \
    if (task == nullptr) return JOX_SS_ERROR_NULL_TASK;                                   \
    return entry<float>(task, estimates, method, threading);                              \
  }
#include "stats/ss/estimators.def"

}  // extern "C"

}  // namespace qor_ss
