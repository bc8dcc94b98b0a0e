// Task records for the order-based and robust estimator tests, filled field
// by field at either integer width, and the entries of both precisions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/stats/ss/ss_test_support.h"
#include "twin_entries.h"
#include "stats/ss/ss_task.h"

namespace adv_test {

// An integer of the chosen width, kept by the fixture.
class Integers {
 public:
  explicit Integers(uint32_t width) : width_(width) {}
  const void* one(int64_t v) { return many({v}); }
  const void* many(const std::vector<int64_t>& v) {
    blocks_.emplace_back(v.size() * 8 + 8);
    unsigned char* b = blocks_.back().data();
    for (size_t i = 0; i < v.size(); ++i) {
      if (width_ == 0) {
        const int32_t x = static_cast<int32_t>(v[i]);
        std::memcpy(b + 4 * i, &x, 4);
      } else {
        std::memcpy(b + 8 * i, &v[i], 8);
      }
    }
    return b;
  }

 private:
  uint32_t width_;
  std::vector<std::vector<unsigned char>> blocks_;
};

// A task record of the test's own (all fields null) with its integers.
struct TaskRecord {
  JoxSSTask task;
  Integers ints;
  explicit TaskRecord(uint32_t width, uint32_t precision = 1) : ints(width) {
    std::memset(&task, 0, sizeof task);
    task.intWidth = width;
    task.precision = precision;
  }
  TaskRecord(const TaskRecord&) = delete;
  TaskRecord& operator=(const TaskRecord&) = delete;
  void data(int64_t p, int64_t n, const void* x, int64_t storage) {
    task.dimension = ints.one(p);
    task.obsCount = ints.one(n);
    task.observations = x;
    task.obsStorage = ints.one(storage);
  }
  JoxSSTask* get() { return &task; }
};

using Entry = int32_t (*)(JoxSSTask*, int64_t, int64_t, const ThreadingServiceTable*);

template <typename Real>
struct Entries {
  static constexpr Entry quantiles = qor_twins::ss::Quantiles<Real>;
  static constexpr Entry minmax = qor_twins::ss::Minmax<Real>;
  static constexpr Entry wmedian = qor_twins::ss::WMedian<Real>;
  static constexpr Entry distance = qor_twins::ss::MahDistance<Real>;
  static constexpr Entry stream = qor_twins::ss::StreamQuantiles<Real>;
  static constexpr Entry outliers = qor_twins::ss::OutliersDetection<Real>;
  static constexpr uint32_t precision = qor_precision::by_precision<Real>(1u, 0u);
};

// Arms allocation failures (see ss_test::fail_allocations) after one
// allocation of the library's own has loaded the allocating stand-in.
inline void fail_allocations(int32_t skip, int32_t count) {
  if (count != 0) {
    JoxSSTask* task = nullptr;
    const int32_t one = 1;
    __joxdSSNewTask(&task, &one, &one, nullptr, nullptr, nullptr, nullptr, 0);
    if (task != nullptr) __joxSSDeleteTask(&task);
  }
  ss_test::fail_allocations(skip, count);
}

// n observations of p correlated normal variables, v_j = z_j + v_{j-1}/2
// with z standard normal from a 64-bit Mersenne twister seeded with `seed`,
// observation-major; value(i, j, v) makes the stored element.
template <typename Real, class Value>
std::vector<Real> correlated_normals(int64_t p, int64_t n, uint32_t seed, Value&& value) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> z(0, 1);
  std::vector<Real> x(p * n);
  for (int64_t i = 0; i < n; ++i) {
    double carry = 0;
    for (int64_t j = 0; j < p; ++j) {
      const double v = z(g) + 0.5 * carry;
      carry = v;
      x[i * p + j] = static_cast<Real>(value(i, j, v));
    }
  }
  return x;
}

// For skip = 0, 1, ... below `most`: attempt(failing) sets up a fresh task
// and runs it through failing(run), which makes allocation `skip` of run()
// alone fail. Every failed run returns the memory status, and some skip
// passes the last allocation and succeeds.
template <class Attempt>
void expect_clean_allocation_failures(int32_t most, Attempt&& attempt) {
  bool succeeded = false;
  for (int32_t skip = 0; skip < most && !succeeded; ++skip) {
    const int32_t status = attempt([skip](auto&& run) {
      fail_allocations(skip, 1);
      const int32_t result = run();
      fail_allocations(0, 0);
      return result;
    });
    succeeded = status == 0;
    if (!succeeded) {
      EXPECT_EQ(status, JOX_SS_ERROR_MEMORY) << "allocation " << skip;
    }
  }
  EXPECT_TRUE(succeeded) << "every one of the first " << most << " allocations failed the run";
}

inline const ThreadingServiceTable* pool(int threads) {
  return ss_test::as_service(qor_test::pool_threading_table(threads));
}
inline const ThreadingServiceTable* inline_table(int64_t reported = 1) {
  return ss_test::as_service(qor_test::inline_threading_table(reported));
}

}  // namespace adv_test
