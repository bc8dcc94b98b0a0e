// Helpers shared by the summary-statistics tests: arrays at any byte offset,
// tasks that delete themselves, bit comparison, allocation failures.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "qor_ss.h"
#include "service/forwarders.h"
#include "threading_tables.h"

namespace ss_test {

// A table of the test support as the library sees it.
inline const ThreadingServiceTable* as_service(const qor_test::ThreadingTable* table) {
  return reinterpret_cast<const ThreadingServiceTable*>(table);
}

// n elements starting `offset` bytes past a 64-byte boundary; every access
// copies bytes, so any offset is allowed.
template <typename Real>
class Buffer {
 public:
  explicit Buffer(size_t n = 0, size_t offset = 0) : n_(n), offset_(offset), bytes_(n * sizeof(Real) + offset + 64) {
    base_ = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<uintptr_t>(bytes_.data()) + 63) & ~uintptr_t{63});
  }
  Buffer(const std::vector<Real>& values, size_t offset = 0) : Buffer(values.size(), offset) {
    for (size_t i = 0; i < n_; ++i) set(i, values[i]);
  }
  // Copies keep the offset; moving keeps the storage itself.
  Buffer(const Buffer& other) : Buffer(other.values(), other.offset_) {}
  Buffer(Buffer&&) noexcept = default;
  Buffer& operator=(Buffer&&) noexcept = default;
  Buffer& operator=(const Buffer& other) { return *this = Buffer(other); }
  Real* data() { return n_ == 0 ? nullptr : reinterpret_cast<Real*>(base_ + offset_); }
  size_t size() const { return n_; }
  Real get(size_t i) const {
    Real v;
    std::memcpy(&v, base_ + offset_ + i * sizeof(Real), sizeof v);
    return v;
  }
  void set(size_t i, Real v) { std::memcpy(base_ + offset_ + i * sizeof(Real), &v, sizeof v); }
  void fill(Real v) {
    for (size_t i = 0; i < n_; ++i) set(i, v);
  }
  std::vector<Real> values() const {
    std::vector<Real> out(n_);
    for (size_t i = 0; i < n_; ++i) out[i] = get(i);
    return out;
  }

 private:
  size_t n_, offset_;
  std::vector<unsigned char> bytes_;
  unsigned char* base_;
};

// Bit equality, any two NaNs counting as equal (which NaN an operation with
// two NaN operands passes on is not part of any result).
template <typename Real>
inline bool same_bits(Real a, Real b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}
template <typename Real>
inline ::testing::AssertionResult same_values(const std::vector<Real>& a, const std::vector<Real>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " " << b.size();
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_bits(a[i], b[i]))
      return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}

// A task that deletes itself.
struct Task {
  JoxSSTask* task = nullptr;
  Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (task != nullptr) __joxSSDeleteTask(&task);
  }
  JoxSSTask* get() const { return task; }
};

// Arms allocation failures in whichever processor-specific stand-in is
// loaded: the next `skip` calls of qor_serv_allocate succeed, the `count`
// after them fail; count 0 clears every armed failure.
inline void fail_allocations(int32_t skip, int32_t count) {
  // The library loads its stand-in on the first allocation.
  qor_serv_deallocate(qor_serv_allocate(1, 128));
  using Clear = void (*)(const char*, int32_t);
  using After = void (*)(const char*, int32_t, int32_t);
  int armed = 0;
  for (const char* name : {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so", "libqor_navo.so",
                           "libqor_tilp.so"}) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) continue;
    if (count == 0) {
      if (auto clear = reinterpret_cast<Clear>(dlsym(handle, "qor_sibling_fail_next"))) {
        clear(nullptr, 0);
        ++armed;
      }
    } else if (auto after = reinterpret_cast<After>(dlsym(handle, "qor_sibling_fail_after"))) {
      after("qor_serv_allocate", skip, count);
      ++armed;
    }
    dlclose(handle);
  }
  ASSERT_GT(armed, 0) << "no processor-specific stand-in is loaded";
}

// Makes every allocation of more than `bytes` bytes fail until
// fail_allocations(0, 0) clears it.
inline void limit_allocations(int64_t bytes) {
  qor_serv_deallocate(qor_serv_allocate(1, 128));
  using With = void (*)(const char*, int32_t, int64_t);
  int armed = 0;
  for (const char* name : {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so", "libqor_navo.so",
                           "libqor_tilp.so"}) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) continue;
    if (auto with = reinterpret_cast<With>(dlsym(handle, "qor_sibling_fail_with"))) {
      with("qor_serv_allocate", -1, bytes);
      ++armed;
    }
    dlclose(handle);
  }
  ASSERT_GT(armed, 0) << "no processor-specific stand-in is loaded";
}

// Uniform values in [lo, hi).
template <typename Real>
inline std::vector<Real> uniform(size_t n, double lo, double hi, uint32_t seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<Real> v(n);
  for (Real& e : v) e = static_cast<Real>(d(g));
  return v;
}

}  // namespace ss_test
