// The one lock of the process around calls into OpenBLAS (see
// openblas_lock.h). Recursive: a stand-in entry that holds it may call
// another entry that takes it again.
#include "siblings/common/openblas_lock.h"

#include <mutex>

namespace {
std::recursive_mutex& lock() {
  static std::recursive_mutex the_lock;
  return the_lock;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void qor_blas_guard_lock() { lock().lock(); }
extern "C" __attribute__((visibility("default"))) void qor_blas_guard_unlock() { lock().unlock(); }
