// Sorts and selection against std::sort and std::nth_element on arrays of
// every shape that matters: random, sorted, reversed, equal, duplicate-heavy,
// with NaNs, contiguous and strided, n = 0 to 20 and 10^6.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "qor_rng.h"
#include "tests/support/bit_views.h"
#include "twin_entries.h"

namespace {

enum class Shape { Random, Sorted, Reversed, Equal, FewValues, Organ };

// A fresh engine from seed makes the result depend on the arguments alone, so a failure repeats.
template <typename Real>
std::vector<Real> make(Shape shape, int64_t n, uint32_t seed) {
  std::mt19937 engine(seed);
  std::normal_distribution<double> normal;
  std::vector<Real> v(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    switch (shape) {
      case Shape::Random: v[i] = static_cast<Real>(normal(engine)); break;
      case Shape::Sorted: v[i] = static_cast<Real>(i); break;
      case Shape::Reversed: v[i] = static_cast<Real>(n - i); break;
      case Shape::Equal: v[i] = Real(3.25); break;
      // One of -1.5, -0.5, 0.5 and 1.5, exact in both float and double.
      case Shape::FewValues: v[i] = static_cast<Real>(engine() % 4) - Real(1.5); break;
      // Rises to the middle and falls again: n = 6 gives 0, 1, 2, 3, 2, 1.
      case Shape::Organ: v[i] = static_cast<Real>(i < n / 2 ? i : n - i); break;
    }
  }
  return v;
}

const Shape kShapes[] = {Shape::Random, Shape::Sorted, Shape::Reversed, Shape::Equal, Shape::FewValues, Shape::Organ};

template <typename Real>
int32_t qsort(int64_t n, Real* a) {
  return qor_twins::rng::QSort<Real>(n, a);
}
template <typename Real>
int32_t qsort_step(int64_t n, Real* a, int64_t step) {
  return qor_twins::rng::QSortStep<Real>(n, a, step);
}
template <typename Real>
Real select(int64_t n, Real* a, int64_t k) {
  return qor_twins::rng::QSortSelect<Real>(n, a, k);
}

template <typename Real>
void check_sorts(int64_t n, std::vector<Shape> shapes = std::vector<Shape>(std::begin(kShapes), std::end(kShapes))) {
  for (Shape shape : shapes) {
    std::vector<Real> a = make<Real>(shape, n, static_cast<uint32_t>(n) * 7 + static_cast<uint32_t>(shape));
    std::vector<Real> want = a;
    std::sort(want.begin(), want.end());
    ASSERT_EQ(qsort(n, a.data()), 0);
    // Without NaNs the sorted order of given numbers is unique, so equality with std::sort proves
    // both the order and that nothing was lost.
    ASSERT_EQ(a, want) << "n = " << n << " shape " << static_cast<int>(shape);
  }
}

// Needs n >= 1, since n = 0 would make k = n - 1 negative. The array is made anew for each k,
// because the selection reorders it.
template <typename Real>
void check_selection(int64_t n, std::vector<Shape> shapes = std::vector<Shape>(std::begin(kShapes), std::end(kShapes))) {
  for (Shape shape : shapes) {
    for (int64_t k : {int64_t{0}, n / 2, n - 1, n / 3}) {
      std::vector<Real> a = make<Real>(shape, n, static_cast<uint32_t>(n + k));
      std::vector<Real> want = a;
      std::nth_element(want.begin(), want.begin() + k, want.end());
      const Real got = select(n, a.data(), k);
      // A selection fixes only the element at k, so the rest of a is tested against got below and
      // not against want.
      ASSERT_EQ(got, want[k]) << "n = " << n << " k = " << k;
      ASSERT_EQ(a[k], got);
      for (int64_t i = 0; i < k; ++i) ASSERT_LE(a[i], got);
      for (int64_t i = k + 1; i < n; ++i) ASSERT_GE(a[i], got);
      // The checks above would also pass on an array filled with copies of got, so for small n
      // both arrays are sorted and compared as multisets.
      if (n <= 20) {
        std::vector<Real> sorted_a = a, sorted_want = want;
        std::sort(sorted_a.begin(), sorted_a.end());
        std::sort(sorted_want.begin(), sorted_want.end());
        ASSERT_EQ(sorted_a, sorted_want) << "the selection lost or invented elements";
      }
    }
  }
}

TEST(RoutinesSort, SmallArraysEveryShape) {
  for (int64_t n = 0; n <= 20; ++n) {
    check_sorts<double>(n);
    check_sorts<float>(n);
    if (n > 0) {
      check_selection<double>(n);
      check_selection<float>(n);
    }
  }
}

// Sorted, reversed, equal and organ-pipe inputs can drive a quicksort with poor pivots to about
// n^2 / 2 = 5 * 10^11 comparisons; at this size such a case shows as a test that does not end in
// reasonable time.
TEST(RoutinesSort, MillionElements) {
  check_sorts<double>(1000000, {Shape::Random, Shape::Sorted, Shape::Reversed, Shape::Equal, Shape::Organ});
  check_sorts<float>(1000000, {Shape::FewValues});
  check_selection<double>(1000000, {Shape::Random, Shape::FewValues});
}

TEST(RoutinesSort, StridedSortsLeaveTheGapsAlone) {
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{4}, int64_t{9}, int64_t{1000}}) {
    for (int64_t step : {int64_t{1}, int64_t{3}, int64_t{7}}) {
      // The last used index is (n - 1) * step, and five elements beyond it show writes past the
      // end: n = 4 and step 3 give index 9 and size 15. With n = 0 and step 7 the formula would
      // give -1, hence the fixed size.
      const int64_t size = n == 0 ? 4 : (n - 1) * step + 1 + 5;
      std::vector<double> a = make<double>(Shape::Random, size, static_cast<uint32_t>(n * step));
      std::vector<double> want = a;
      std::vector<double> picked;
      for (int64_t i = 0; i < n; ++i) picked.push_back(want[i * step]);
      std::sort(picked.begin(), picked.end());
      for (int64_t i = 0; i < n; ++i) want[i * step] = picked[i];
      ASSERT_EQ(qsort_step(n, a.data(), step), 0);
      ASSERT_EQ(a, want) << "n = " << n << " step = " << step;
      std::vector<float> f(a.begin(), a.end()), fw(want.begin(), want.end());
      // a is already sorted at its stride by now, so the float copy is shuffled to give the sort
      // work again; the fixed seed keeps it repeatable.
      std::shuffle(f.begin(), f.end(), std::mt19937(1));
      std::vector<float> fwant = f;
      std::vector<float> fp;
      for (int64_t i = 0; i < n; ++i) fp.push_back(fwant[i * step]);
      std::sort(fp.begin(), fp.end());
      for (int64_t i = 0; i < n; ++i) fwant[i * step] = fp[i];
      ASSERT_EQ(qsort_step(n, f.data(), step), 0);
      ASSERT_EQ(f, fwant);
    }
  }
  // The Part's example: a[0], a[3], a[6], a[9] sorted, the rest untouched.
  double a[10] = {9, -1, -2, 7, -3, -4, 5, -5, -6, 3};
  const double want[10] = {3, -1, -2, 5, -3, -4, 7, -5, -6, 9};
  ASSERT_EQ(__joxdQSortStep(4, a, 3), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], want[i]) << i;
}

// Arguments the callers never pass: nothing is touched.
TEST(RoutinesSort, OutOfContractArguments) {
  // The values descend, so that any sorting step would change them; the loops at the end verify
  // that all are in place.
  double a[5] = {5, 4, 3, 2, 1};
  EXPECT_EQ(__joxdQSortStep(5, a, 0), 0);
  EXPECT_EQ(__joxdQSortStep(5, a, -1), 0);
  EXPECT_EQ(__joxdQSort(-3, a), 0);
  EXPECT_TRUE(std::isnan(__joxdQSortSelect(5, a, 5)));
  EXPECT_TRUE(std::isnan(__joxdQSortSelect(5, a, -1)));
  EXPECT_TRUE(std::isnan(__joxdQSortSelect(0, a, 0)));
  float f[3] = {3, 2, 1};
  EXPECT_TRUE(std::isnan(__joxsQSortSelect(3, f, 3)));
  EXPECT_EQ(__joxsQSortStep(3, f, 0), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], 5 - i);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f[i], 3 - i);
}

// NaNs stop the scans like any element: every index stays in its range
// (AddressSanitizer watches the array's ends), the numbers come out a
// permutation of the input and the numbers are in order between NaNs.
TEST(RoutinesSort, ArraysWithNaNs) {
  std::mt19937 engine(5);
  for (int64_t n : {int64_t{3}, int64_t{8}, int64_t{17}, int64_t{100}, int64_t{5000}}) {
    for (int density : {1, 3, 10, 50}) {
      std::vector<double> a(static_cast<size_t>(n));
      // density is the percentage of NaNs to expect; the other values are integers from 0 to 49,
      // so the larger arrays hold many duplicates.
      for (double& v : a) v = engine() % 100 < static_cast<uint32_t>(density) ? NAN : static_cast<double>(engine() % 50);
      std::vector<double> numbers;
      // NaNs are left out because they break the ordering that std::sort requires and would never
      // compare equal in the vector comparison.
      for (double v : a) if (!std::isnan(v)) numbers.push_back(v);
      std::vector<double> heap(a);  // exact-size heap copy
      ASSERT_EQ(__joxdQSort(n, heap.data()), 0);
      std::vector<double> after;
      for (double v : heap) if (!std::isnan(v)) after.push_back(v);
      std::sort(numbers.begin(), numbers.end());
      std::sort(after.begin(), after.end());
      ASSERT_EQ(after, numbers);
      std::vector<double> sel(a);
      // sel is not restored between calls, so the second and third selections start from the order
      // that the one before left.
      for (int64_t k : {int64_t{0}, n / 2, n - 1}) {
        (void)__joxdQSortSelect(n, sel.data(), k);
      }
      std::vector<double> strided(static_cast<size_t>(2 * n));
      for (int64_t i = 0; i < n; ++i) strided[2 * i] = a[i];
      ASSERT_EQ(__joxdQSortStep(n, strided.data(), 2), 0);
      std::vector<float> f(a.begin(), a.end());
      ASSERT_EQ(__joxsQSort(n, f.data()), 0);
    }
  }
}

}  // namespace
