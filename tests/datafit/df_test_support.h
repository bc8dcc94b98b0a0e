// Helpers shared by the data-fitting tests: the entries of either precision
// behind one name, a task that deletes itself, arrays with guard zones, and
// allocation failures armed in the processor-specific stand-in.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qor_df.h"
#include "bit_views.h"
#include "threading_tables.h"
#include "twin_entries.h"

namespace df_test {

// ---- The entries of one precision ------------------------------------------------------
template <typename T>
struct Df {
  // The double callback receives its sites as const double*, the float one
  // as float*: one captureless lambda whose sites parameter is `auto`
  // converts to the callback of either precision.
  using SearchCallback = qor_twins::df::SearchCallback<T>;
  using InterpCallback = qor_twins::df::InterpCallback<T>;
  using Method = qor_twins::df::SearchMethod<T>;
  static constexpr const char* name = qor_precision::by_precision<T>("double", "float");
  static constexpr auto new_task = qor_twins::df::NewTask1D<T>;
  static constexpr auto edit_spline = qor_twins::df::EditPPSpline1D<T>;
  static constexpr auto edit_ptr = qor_twins::df::EditPtr<T>;
  static constexpr auto edit_idx_ptr = qor_twins::df::EditIdxPtr<T>;
  static int32_t linear(const DfTask* t, int64_t method = 0,
                        const ThreadingServiceTable* th = nullptr) {
    return qor_twins::df::DFLinearSpline1D<T>(t, 0, method, th);
  }
  static int32_t quadratic(const DfTask* t, int64_t method = 0,
                           const ThreadingServiceTable* th = nullptr) {
    return qor_twins::df::DFQuadraticSpline1D<T>(t, 0, method, th);
  }
  static int32_t search(const DfTask* t, int64_t nsite, const T* s, int64_t sitehint,
                        const T* datahint, void* cells, SearchCallback cb, void* p,
                        const ThreadingServiceTable* th) {
    return qor_twins::df::DFSearch1D<T>(t, 0, nsite, s, sitehint, datahint, cells, cb, p, th);
  }
  static int32_t interpolate(const DfTask* t, int64_t flags, int64_t nsite, const T* s,
                             int64_t sitehint, int64_t ndorder, const void* dorder,
                             const T* datahint, T* r, int64_t resulthint, void* cells,
                             InterpCallback l, void* lp, InterpCallback rc, void* rp,
                             InterpCallback i, void* ip, SearchCallback sc, void* sp,
                             const ThreadingServiceTable* th) {
    return qor_twins::df::DFInterpolate1D<T>(t, flags, 0, nsite, s, sitehint, ndorder, dorder,
                                             datahint, r, resulthint, cells, l, lp, rc, rp, i, ip,
                                             sc, sp, th);
  }
  static constexpr const auto& methods = qor_twins::df::kSearchMethods<T>;
};

inline const ThreadingServiceTable* as_service(const qor_test::ThreadingTable* t) {
  return reinterpret_cast<const ThreadingServiceTable*>(t);
}

// ---- A task that deletes itself --------------------------------------------------------------
struct TaskHolder {
  DfTask* task = nullptr;
  TaskHolder() = default;
  TaskHolder(const TaskHolder&) = delete;
  TaskHolder& operator=(const TaskHolder&) = delete;
  ~TaskHolder() {
    if (task != nullptr) qor_df_kernel_DeleteTask(&task);
  }
  DfTask* get() const { return task; }
  DfTask** out() { return &task; }
};

// A task on x with values y (per function unless yhint says otherwise).
template <typename T>
inline void make_task(TaskHolder& h, const std::vector<T>& x, int64_t xhint,
                      const std::vector<T>& y, int64_t ny, int64_t yhint = 0, uint32_t intwidth = 1,
                      int64_t nx = -1) {
  if (nx < 0) nx = static_cast<int64_t>(x.size());
  ASSERT_EQ(Df<T>::new_task(h.out(), nx, x.data(), xhint, ny, y.empty() ? nullptr : y.data(), yhint,
                            intwidth),
            0);
}

// ---- Arrays with guard zones -------------------------------------------------------------------
// `size` elements between two zones of `guard` elements of a fixed pattern;
// intact() tells whether both zones still hold it.
template <typename E>
class Guarded {
 public:
  static constexpr size_t kGuard = 16;
  explicit Guarded(size_t size, E fill = E{}) : size_(size), data_(size + 2 * kGuard) {
    std::memset(data_.data(), 0xA5, data_.size() * sizeof(E));
    for (size_t i = 0; i < size; ++i) data_[kGuard + i] = fill;
  }
  E* data() { return data_.data() + kGuard; }
  const E* data() const { return data_.data() + kGuard; }
  E& operator[](size_t i) { return data()[i]; }
  const E& operator[](size_t i) const { return data()[i]; }
  size_t size() const { return size_; }
  bool intact() const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_.data());
    const size_t zone = kGuard * sizeof(E);
    const size_t tail = (kGuard + size_) * sizeof(E);
    for (size_t i = 0; i < zone; ++i)
      if (p[i] != 0xA5 || p[tail + i] != 0xA5) return false;
    return true;
  }
  std::vector<E> values() const { return std::vector<E>(data(), data() + size_); }

 private:
  size_t size_;
  std::vector<E> data_;
};

// ---- Allocations
// ---------------------------------------------------------------------------------- The test
// programs wrap the allocation forwarders (allocation_hooks.cpp): the k-th allocation from now
// fails (k = 0 disarms); counters of the blocks taken and still held.
void fail_allocation_in(int64_t k);
// How many allocations are still to come before the armed one (0: it failed).
int64_t countdown_remaining();
int64_t allocations_made();
int64_t live_blocks();
int64_t largest_allocation();
void reset_largest_allocation();

// The fixture of the typed tests over both precisions: no allocation
// failure stays armed past the end of a test.
template <typename T>
class AllocationsDisarmed : public ::testing::Test {
 protected:
  void TearDown() override { fail_allocation_in(0); }
};
using Reals = ::testing::Types<double, float>;

// Runs `call` with the k-th allocation failing for k = 1, 2, ... until a run
// needs no more than k - 1 allocations; every failing run must return -1001
// and hold no block afterwards. Returns the number of allocations of a
// successful run.
template <typename Call, typename Reset>
int64_t fail_each_allocation(Call call, Reset reset) {
  for (int64_t k = 1;; ++k) {
    reset();
    const int64_t held = live_blocks();
    fail_allocation_in(k);
    const int32_t status = call();
    const bool hit = countdown_remaining() <= 0;  // the k-th was reached
    fail_allocation_in(0);
    if (!hit) {
      EXPECT_EQ(status, 0) << "with every allocation granted";
      EXPECT_EQ(live_blocks(), held) << "blocks held after a successful run";
      return k - 1;
    }
    EXPECT_EQ(status, -1001) << "allocation " << k << " failed";
    EXPECT_EQ(live_blocks(), held) << "blocks held after failing allocation " << k;
    if (k > 64) {
      ADD_FAILURE() << "more than 64 allocations";
      return k;
    }
  }
}

// Arms failures of the tridiagonal solvers in the threading-layer stand-in.
inline void fail_solver(int32_t count) {
  void* handle = dlopen("libqor_sequential.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr) << "the threading-layer stand-in is not loaded";
  auto fail =
      reinterpret_cast<void (*)(const char*, int32_t)>(dlsym(handle, "qor_sibling_fail_next"));
  ASSERT_NE(fail, nullptr);
  if (count == 0) {
    fail(nullptr, 0);
  } else {
    fail("qor_lapack_ps_ddtsvb", count);
    fail("qor_lapack_ps_sdtsvb", count);
  }
  dlclose(handle);
}

// ---- Calls that might never return ------------------------------------------------------------
// Runs `body` in a child process and waits for it at most `seconds`: true
// when the child ended in time and `body` returned true. A child still
// running at the deadline is killed, so a call that loops for ever fails the
// test instead of hanging the suite.
template <typename Body>
inline bool returns_within(double seconds, Body body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(body() ? 0 : 1);
  if (child < 0) return false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  for (;;) {
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    usleep(1000);
  }
}

// Bits of a real, for bit-for-bit comparisons that hold for NaN as well.
using qor_test::bits;
template <typename T>
inline bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (bits(a[i]) != bits(b[i])) return false;
  return true;
}

}  // namespace df_test
