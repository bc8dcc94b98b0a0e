// The calling thread's error state for the life of one object: high
// accuracy, errors reported to a given callback (CallbackMode) or ignored
// (IgnoringMode), the given denormal field and a cleared status. The
// thread's previous mode, status and callback come back when the object
// ends.
#pragma once

#include <cstdint>

#include "qor_vm.h"
#include "vm/core/state.h"

namespace qor_test {

// The thread's mode set to high accuracy with errors ignored (no callback,
// nothing raised by the reporter) and the denormal bits `denormals`, its
// status cleared, for the record's lifetime.
class IgnoringMode {
 public:
  explicit IgnoringMode(uint32_t denormals) {
    ZamThreadState* state = qor_zam_kernel_GetThreadState();
    saved_ = *state;
    state->mode = ZAM_HA | ZAM_ERRMODE_IGNORE | denormals;
    state->status = 0;
    state->callback = nullptr;
  }
  ~IgnoringMode() { *qor_zam_kernel_GetThreadState() = saved_; }
  IgnoringMode(const IgnoringMode&) = delete;
  IgnoringMode& operator=(const IgnoringMode&) = delete;

 private:
  ZamThreadState saved_;
};

class CallbackMode {
 public:
  CallbackMode(ZamErrorCallBack callback, uint32_t denormals) {
    ZamThreadState* state = qor_zam_kernel_GetThreadState();
    saved_ = *state;
    state->mode = ZAM_HA | ZAM_ERRMODE_CALLBACK | denormals;
    state->status = 0;
    state->callback = callback;
  }
  ~CallbackMode() { *qor_zam_kernel_GetThreadState() = saved_; }
  CallbackMode(const CallbackMode&) = delete;
  CallbackMode& operator=(const CallbackMode&) = delete;
  int32_t status() const { return qor_zam_kernel_GetThreadState()->status; }

 private:
  ZamThreadState saved_;
};

}  // namespace qor_test
