// The two steps that the quick sorts and selections of the statistics
// components share: straight insertion of a short range and the
// median-of-three partition. Array is a pointer or any type whose a[i] is an
// element reference (a strided view, say).
//
// Only strict comparisons decide (greater-than in the partition, v >= a[i]
// as the insertion's stop test), and the median of three leaves a stop for
// both scans at the range's ends, so elements that are not numbers stop the
// scans like any other element and never lead an index out of its range.
#pragma once

#include <cstdint>
#include <utility>

// Local to each file that includes it, as a file's own helpers are, so that
// they are inlined like them.
namespace qor_order {
namespace {

// Sorts a[l .. ir] by straight insertion.
template <typename Array>
void insertion(Array a, int64_t l, int64_t ir) {
  for (int64_t j = l + 1; j <= ir; ++j) {
    const auto v = a[j];
    int64_t i = j - 1;
    for (; i >= l && !(v >= a[i]); --i) a[i + 1] = a[i];
    a[i + 1] = v;
  }
}

// Partitions l..ir (at least three elements) about the median of a[l],
// a[(l + ir)/2] and a[ir]. On return the pivot is at j, nothing left of j is
// greater than it, nothing from i on is smaller, and elements strictly
// between j and i equal it.
template <typename Array>
void partition(Array a, int64_t l, int64_t ir, int64_t* i_out, int64_t* j_out) {
  const int64_t mid = (l + ir) >> 1;
  std::swap(a[mid], a[l + 1]);
  if (a[l] > a[ir]) std::swap(a[l], a[ir]);
  if (a[l + 1] > a[ir]) std::swap(a[l + 1], a[ir]);
  if (a[l] > a[l + 1]) std::swap(a[l], a[l + 1]);
  const auto v = a[l + 1];
  int64_t i = l + 1, j = ir;
  for (;;) {
    do ++i; while (v > a[i]);
    do --j; while (a[j] > v);
    if (j < i) break;
    std::swap(a[i], a[j]);
  }
  a[l + 1] = a[j];
  a[j] = v;
  *i_out = i;
  *j_out = j;
}

}  // namespace
}  // namespace qor_order
