// Opening a stand-in of a sibling library directly, as the loader would, and
// resolving its entries by name. The entry prototypes are those of the
// library's forwarders (service/forwarders.h), which pass their arguments on
// unchanged, or the Sibling* prototypes of the widening forwarders.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

#include "service/forwarders.h"

namespace sibling_test {

using FailNext = void (*)(const char* entry, int32_t count);
using FailWith = void (*)(const char* entry, int32_t count, int64_t code);
using FailAfter = void (*)(const char* entry, int32_t skip, int32_t count);

// The path of a file beside the test program. (Bare names would also be
// found through RUNPATH $ORIGIN, except under AddressSanitizer, whose dlopen
// wrapper makes the runtime, not the test, the caller whose RUNPATH counts.)
inline std::string beside_test(const char* file) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string directory = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(".");
  return directory.substr(0, directory.rfind('/') + 1) + file;
}

// A stand-in opened from the test's folder, as the loader finds it. Stays
// loaded for the rest of the process.
class StandIn {
 public:
  explicit StandIn(const char* file)
      : handle_(dlopen(beside_test(file).c_str(), RTLD_NOW | RTLD_LOCAL)) {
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
  void fail_after(const char* name, int32_t skip, int32_t count) const {
    entry<FailAfter>("qor_sibling_fail_after")(name, skip, count);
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
