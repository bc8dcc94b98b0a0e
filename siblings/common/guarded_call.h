// The one shape of every stand-in entry that passes a call on to the
// 64-bit-integer BLAS or LAPACK: an armed failure skips the routine (outputs
// untouched); otherwise the routine runs under the OpenBLAS lock.
#pragma once

#include <cstdint>

#include "siblings/common/failure_injection.h"
#include "siblings/common/openblas_lock.h"

namespace siblings {

// For entries that report nothing.
template <typename Routine, typename... Args>
inline void guarded_call(const char* entry, Routine routine, Args... args) {
  if (injected(entry)) return;
  const OpenBlasGuard guard;
  routine(args...);
}

// For entries with an info argument: an armed failure stores its code in
// *info.
template <typename Routine, typename... Args>
inline void guarded_info_call(const char* entry, int64_t* info, Routine routine, Args... args) {
  if (injected(entry, info)) return;
  const OpenBlasGuard guard;
  routine(args...);
}

}  // namespace siblings
