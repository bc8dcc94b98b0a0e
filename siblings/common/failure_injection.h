// Failure injection shared by every stand-in. Each stand-in compiles its own
// copy, so the armed entries of one library never affect another.
//
// Exported by each stand-in (not by the kernel library):
//   qor_sibling_fail_next(entry, count)       the next `count` calls of `entry`
//                                              fail with the entry's default code
//   qor_sibling_fail_with(entry, count, code) the same, with the status or info
//                                              value `code`
//   qor_sibling_fail_after(entry, skip, count) the same after `skip` more calls
//                                              of `entry` have succeeded
// `entry` is an exported entry name (or a descriptor method name, see
// siblings/README.md); "*" matches every entry. count > 0 arms that many
// failures, count < 0 fails every call until cleared, count 0 clears the entry.
// A null entry clears everything.
#pragma once

#include <cstdint>

#include "qor_export.h"

QOR_API void qor_sibling_fail_next(const char* entry, int32_t count);
QOR_API void qor_sibling_fail_with(const char* entry, int32_t count, int64_t code);
QOR_API void qor_sibling_fail_after(const char* entry, int32_t skip, int32_t count);

namespace siblings {

// Code used when a failure was armed by qor_sibling_fail_next.
inline constexpr int64_t kDefaultFailureCode = INT64_MIN;
// What the default code becomes for entries that report an info value.
inline constexpr int64_t kDefaultInfoFailure = -1000;
// ... and for entries that return a Fourier status (internal error).
inline constexpr int64_t kDefaultFourierFailure = 7;

// True when a failure is armed for `entry`; consumes one armed failure and
// stores its code (kDefaultFailureCode when none was given).
bool should_fail(const char* entry, int64_t* code);

// The same for an allocation of `size` bytes: a failure armed with a
// positive code fails (and is consumed by) only requests above that many
// bytes.
bool should_fail_allocation(const char* entry, uint64_t size);

// The code to report for an info-returning entry.
inline int64_t info_failure(int64_t code) {
  return code == kDefaultFailureCode ? kDefaultInfoFailure : code;
}
inline int32_t fourier_failure(int64_t code) {
  return code == kDefaultFailureCode ? static_cast<int32_t>(kDefaultFourierFailure)
                                     : static_cast<int32_t>(code);
}

// True when a failure is armed for `entry` (and consumed), for entries that
// report nothing.
inline bool injected(const char* entry) {
  int64_t code;
  return should_fail(entry, &code);
}

// The same, storing the failure in the entry's info argument.
inline bool injected(const char* entry, int64_t* info) {
  int64_t code;
  if (!should_fail(entry, &code)) return false;
  *info = info_failure(code);
  return true;
}

// The same, storing the failure as a Fourier status.
inline bool injected(const char* entry, int32_t* status) {
  int64_t code;
  if (!should_fail(entry, &code)) return false;
  *status = fourier_failure(code);
  return true;
}

}  // namespace siblings
