// The serial 64-bit-integer OpenBLAS keeps its pool of work buffers without
// a lock: two threads inside it at once (its level-3 and LAPACK routines)
// can be handed the same buffer and corrupt each other's results. Every
// entry of a stand-in that calls into it holds this lock for the call. The
// lock lives in one small shared object that every stand-in links
// (libqor_blas_guard.so), so calls through different stand-ins at the same
// moment are serialised with each other too: they all reach the one
// OpenBLAS of the process.
#pragma once

extern "C" {
void qor_blas_guard_lock();
void qor_blas_guard_unlock();
}

namespace siblings {

class OpenBlasGuard {
 public:
  OpenBlasGuard() { qor_blas_guard_lock(); }
  ~OpenBlasGuard() { qor_blas_guard_unlock(); }
  OpenBlasGuard(const OpenBlasGuard&) = delete;
  OpenBlasGuard& operator=(const OpenBlasGuard&) = delete;
};

}  // namespace siblings
