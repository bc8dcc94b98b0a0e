// Helpers of the matrix-estimator tests: integers at either task width, the
// real type's name in test output, and failures injected into a named
// sibling entry.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qor_ss.h"
#include "stats/ss/ss_task.h"
#include "tests/stats/ss/ss_test_support.h"
#include "twin_entries.h"

namespace ss_matrix_test {

// Integers kept at the task's width (0: 32-bit, else 64-bit).
class Ints {
 public:
  Ints(std::initializer_list<int64_t> values, uint32_t width) : Ints(std::vector<int64_t>(values), width) {}
  Ints(const std::vector<int64_t>& values, uint32_t width) : width_(width), v64_(values) {
    for (int64_t v : values) v32_.push_back(static_cast<int32_t>(v));
  }
  const void* data() const {
    return width_ == 0 ? static_cast<const void*>(v32_.data()) : static_cast<const void*>(v64_.data());
  }
  void set(size_t i, int64_t v) {
    v64_[i] = v;
    v32_[i] = static_cast<int32_t>(v);
  }

 private:
  uint32_t width_;
  std::vector<int32_t> v32_;
  std::vector<int64_t> v64_;
};

// The next `count` calls of `entry` in the stand-in `library` fail (count 0
// clears); returns false when the stand-in is not loaded. The library loads
// a stand-in on the first call of one of its entries, so one call that does
// nothing comes first.
inline bool fail_entry(const char* library, const char* entry, int32_t count) {
  using FailNext = void (*)(const char*, int32_t);
  const int64_t zero = 0, one = 1;
  int64_t info = 0;
  if (std::strcmp(library, "libqor_core.so") == 0) qor_lapack_dtrtri("U", "N", &zero, nullptr, &one, &info, 1, 1);
  if (std::strcmp(library, "libqor_sequential.so") == 0) qor_lapack_dpotrf("U", &zero, nullptr, &one, &info, 1);
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  auto fail = reinterpret_cast<FailNext>(dlsym(handle, "qor_sibling_fail_next"));
  if (fail != nullptr) fail(entry, count);
  dlclose(handle);
  return fail != nullptr;
}

template <typename Real>
inline const char* real_name() {
  return sizeof(Real) == 8 ? "double" : "single";
}

// Task creation and the estimators of one precision.
template <typename Real>
struct Api {
  static constexpr auto new_task = qor_twins::ss::NewTask<Real>;
  static constexpr auto edit = qor_twins::ss::EditTask<Real>;
  static constexpr auto parametrization = qor_twins::ss::CorParametrization<Real>;
  static constexpr auto partial = qor_twins::ss::PartialCovariance<Real>;
  static constexpr auto pooled = qor_twins::ss::PooledCovariance<Real>;
  static constexpr auto missing = qor_twins::ss::MissingValues<Real>;
};

// Position of (i, j) of a d x d symmetric matrix in a storage form (0 full,
// 1 rows of the lower triangle, 2 rows of the upper triangle).
inline size_t stored_at(int64_t form, int64_t d, int64_t i, int64_t j) {
  if (form == 0) return static_cast<size_t>(i * d + j);
  if (form == 1) {
    if (j > i) std::swap(i, j);
    return static_cast<size_t>(i * (i + 1) / 2 + j);
  }
  if (i > j) std::swap(i, j);
  return static_cast<size_t>(i * d - i * (i - 1) / 2 + (j - i));
}
inline size_t stored_size(int64_t form, int64_t d) {
  return static_cast<size_t>(form == 0 ? d * d : d * (d + 1) / 2);
}

// A full symmetric matrix (row-major) in a storage form.
template <typename Real>
std::vector<Real> to_storage(const std::vector<double>& full, int64_t d, int64_t form) {
  std::vector<Real> out(stored_size(form, d));
  for (int64_t i = 0; i < d; ++i)
    for (int64_t j = 0; j < d; ++j)
      if (form == 0 || (form == 1 ? j <= i : j >= i))
        out[stored_at(form, d, i, j)] = static_cast<Real>(full[static_cast<size_t>(i * d + j)]);
  return out;
}

}  // namespace ss_matrix_test
