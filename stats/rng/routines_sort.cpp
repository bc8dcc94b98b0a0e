// Quick sort and selection of doubles and floats in place: median-of-three
// partitioning, straight insertion for ranges of at most 7 elements and, for
// the sorts, an explicit stack of pending ranges instead of recursion (the
// larger part of each partition waits, so at most log2 n ranges are pending).
//
// Only strict comparisons decide (greater-than in the partition, v >= a[i]
// as the insertion's stop test), so elements that are not numbers stop the
// scans like any other element and never lead an index out of its range.
#include <cstdint>
#include <limits>
#include <utility>

#include "qor_rng.h"

namespace {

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
void swap_elements(const Array& a, int64_t i, int64_t j) {
  std::swap(a[i], a[j]);
}

template <typename Array>
void insertion(const Array& a, int64_t l, int64_t ir) {
  for (int64_t j = l + 1; j <= ir; ++j) {
    const auto v = a[j];
    int64_t i = j - 1;
    for (; i >= l && !(v >= a[i]); --i) a[i + 1] = a[i];
    a[i + 1] = v;
  }
}

// Partitions l..ir (at least three elements) about the median of a[l],
// a[(l + ir)/2] and a[ir]; on return the pivot is at j, nothing left of it is
// greater and nothing right of it smaller, and i is the first index of the
// right part.
template <typename Array>
void partition(const Array& a, int64_t l, int64_t ir, int64_t* i_out, int64_t* j_out) {
  const int64_t mid = (l + ir) >> 1;
  swap_elements(a, mid, l + 1);
  if (a[l] > a[ir]) swap_elements(a, l, ir);
  if (a[l + 1] > a[ir]) swap_elements(a, l + 1, ir);
  if (a[l] > a[l + 1]) swap_elements(a, l, l + 1);
  const auto v = a[l + 1];
  int64_t i = l + 1, j = ir;
  for (;;) {
    do ++i; while (v > a[i]);
    do --j; while (a[j] > v);
    if (j < i) break;
    swap_elements(a, i, j);
  }
  a[l + 1] = a[j];
  a[j] = v;
  *i_out = i;
  *j_out = j;
}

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
      if (ir == l + 1 && a[l] > a[ir]) swap_elements(a, l, ir);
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

extern "C" {

QOR_API int32_t __joxdQSort(int64_t n, double* a) { return sort(n, a); }
QOR_API int32_t __joxsQSort(int64_t n, float* a) { return sort(n, a); }
QOR_API int32_t __joxdQSortStep(int64_t n, double* a, int64_t step) { return sort_step(n, a, step); }
QOR_API int32_t __joxsQSortStep(int64_t n, float* a, int64_t step) { return sort_step(n, a, step); }
QOR_API double __joxdQSortSelect(int64_t n, double* a, int64_t k) { return select(a, n, k); }
QOR_API float __joxsQSortSelect(int64_t n, float* a, int64_t k) { return select(a, n, k); }

}  // extern "C"
