// The serial 64-bit-integer OpenBLAS keeps its pool of work buffers without
// a lock: two threads inside it at once (its level-3 and LAPACK routines)
// can be handed the same buffer and corrupt each other's results. Every
// entry of a stand-in that calls into it holds this lock for the call. Each
// stand-in has its own lock, so calls through two different stand-ins at the
// same moment are not serialised with each other.
#pragma once

#include <mutex>

namespace siblings {

inline std::mutex& openblas_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace siblings
