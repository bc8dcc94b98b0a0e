// Quick sort and selection of doubles and floats in place: median-of-three
// partitioning, straight insertion for ranges of at most 7 elements and, for
// the sorts, an explicit stack of pending ranges instead of recursion (the
// larger part of each partition waits, so at most log2 n ranges are pending).
// The insertion and partition steps are those of stats/order_steps.h.
#include <cstdint>
#include <limits>
#include <utility>

#include "qor_rng.h"
#include "stats/order_steps.h"

namespace {

using qor_order::insertion;
using qor_order::partition;

constexpr int64_t kInsertionLimit = 7;
constexpr int32_t kStackPairs = 64;

// Element i of a contiguous (Stride = 0) or strided array.
template <typename Real, bool Strided>
struct Elements {
  Real* base;
  int64_t step;
  Real& operator[](int64_t i) const { return Strided ? base[i * step] : base[i]; }
};

template <typename Array>
void quick_sort(const Array& a, int64_t n) {
  int64_t stack[2 * kStackPairs];
  int32_t pending = 0;
  int64_t l = 0, ir = n - 1;
  for (;;) {
    if (ir - l < kInsertionLimit) {
      insertion(a, l, ir);
      if (pending == 0) return;
      --pending;
      l = stack[2 * pending];
      ir = stack[2 * pending + 1];
      continue;
    }
    int64_t i = 0, j = 0;
    partition(a, l, ir, &i, &j);
    if (ir - i + 1 >= j - l) {
      stack[2 * pending] = i;
      stack[2 * pending + 1] = ir;
      ir = j - 1;
    } else {
      stack[2 * pending] = l;
      stack[2 * pending + 1] = j - 1;
      l = i;
    }
    ++pending;
  }
}

template <typename Real>
Real select(Real* data, int64_t n, int64_t k) {
  // An order outside the array names no element: nothing is touched.
  if (k < 0 || k >= n) return std::numeric_limits<Real>::quiet_NaN();
  const Elements<Real, false> a{data, 1};
  int64_t l = 0, ir = n - 1;
  for (;;) {
    if (ir <= l + 1) {
      if (ir == l + 1 && a[l] > a[ir]) std::swap(a[l], a[ir]);
      return a[k];
    }
    int64_t i = 0, j = 0;
    partition(a, l, ir, &i, &j);
    if (j >= k) ir = j - 1;
    if (j <= k) l = i;
  }
}

template <typename Real>
int32_t sort(int64_t n, Real* data) {
  if (n > 1) quick_sort(Elements<Real, false>{data, 1}, n);
  return 0;
}

template <typename Real>
int32_t sort_step(int64_t n, Real* data, int64_t step) {
  if (n > 1 && step > 0) quick_sort(Elements<Real, true>{data, step}, n);
  return 0;
}

}  // namespace

#define QOR_RNG_IN_routines_sort(...) __VA_ARGS__
#include "stats/rng/twins.h"
