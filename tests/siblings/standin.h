// Opening a stand-in of a sibling library directly, as the loader would, and
// resolving its entries by name. The entry prototypes are those of the
// library's forwarders (service/forwarders.h), which pass their arguments on
// unchanged, or the Sibling* prototypes of the widening forwarders.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "service/forwarders.h"

namespace sibling_test {

using FailNext = void (*)(const char* entry, int32_t count);
using FailWith = void (*)(const char* entry, int32_t count, int64_t code);

// A stand-in opened by its bare file name; found beside the test through
// RUNPATH $ORIGIN. Stays loaded for the rest of the process.
class StandIn {
 public:
  explicit StandIn(const char* file) : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(handle_, nullptr) << file << ": " << dlerror();
  }
  bool loaded() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }

  template <typename Function>
  Function entry(const char* name) const {
    void* address = handle_ ? dlsym(handle_, name) : nullptr;
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Function>(address);
  }
  void fail_next(const char* name, int32_t count) const {
    entry<FailNext>("qor_sibling_fail_next")(name, count);
  }
  void fail_with(const char* name, int32_t count, int64_t code) const {
    entry<FailWith>("qor_sibling_fail_with")(name, count, code);
  }
  void clear_failures() const { fail_next(nullptr, 0); }

 private:
  void* handle_;
};

inline const StandIn& sequential() {
  static StandIn library("libqor_sequential.so");
  return library;
}
inline const StandIn& core() {
  static StandIn library("libqor_core.so");
  return library;
}
inline const StandIn& generic_cpu() {
  static StandIn library("libqor_cobo.so");
  return library;
}

}  // namespace sibling_test
