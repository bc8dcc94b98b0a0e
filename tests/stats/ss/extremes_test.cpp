// Running minimum and maximum, the weighted quantile, and the basic moments
// of data near the top of the range, of both precisions: hand-derived
// values, checks, subsets and both layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "adv_support.h"

namespace {

using adv_test::Entries;
using adv_test::TaskRecord;
using ss_test::Buffer;

template <typename Real>
class Extremes : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Extremes, Precisions);

TYPED_TEST(Extremes, RunningValuesFromInfiniteStarts) {
  using Real = TypeParam;
  const Real inf = std::numeric_limits<Real>::infinity();
  for (uint32_t width : {0u, 1u})
    for (int64_t storage : {0x10000, 0x20000, 0x30000}) {
      TaskRecord rec(width, Entries<Real>::precision);
      const Real x[3] = {3, -1, 2};
      Buffer<Real> lo(1, 3), hi(1, 5);
      lo.set(0, inf);
      hi.set(0, -inf);
      rec.data(1, 3, x, storage);
      rec.task.estMin = lo.data();
      rec.task.estMax = hi.data();
      ASSERT_EQ(Entries<Real>::minmax(rec.get(), 0xC00, 1, nullptr), 0);
      EXPECT_EQ(lo.get(0), Real(-1));
      EXPECT_EQ(hi.get(0), Real(3));
      const Real more[1] = {5};
      rec.data(1, 1, more, storage);
      ASSERT_EQ(Entries<Real>::minmax(rec.get(), 0xC00, 2, nullptr), 0);
      EXPECT_EQ(lo.get(0), Real(-1));
      EXPECT_EQ(hi.get(0), Real(5));
      // NaN observations never replace a value; a NaN start stays.
      const Real nan = std::numeric_limits<Real>::quiet_NaN();
      const Real nans[2] = {nan, Real(-9)};
      rec.data(1, 2, nans, storage);
      hi.set(0, nan);
      ASSERT_EQ(Entries<Real>::minmax(rec.get(), 0xC00, 1, nullptr), 0);
      EXPECT_EQ(lo.get(0), Real(-9));
      EXPECT_TRUE(std::isnan(hi.get(0)));
    }
}

TYPED_TEST(Extremes, SubsetsInBothLayoutsAndChecks) {
  using Real = TypeParam;
  // Two variables, three observations: variable 0 = {1, 5, -2}, 1 = {4, -3, 8}.
  const Real byVariable[6] = {1, 5, -2, 4, -3, 8};
  const Real byObservation[6] = {1, 4, 5, -3, -2, 8};
  for (uint32_t width : {0u, 1u})
    for (bool variableMajor : {true, false}) {
      TaskRecord rec(width, Entries<Real>::precision);
      Real lo[2] = {100, 100}, hi[2] = {-100, -100};
      rec.data(2, 3, variableMajor ? byVariable : byObservation, variableMajor ? 0x10000 : 0x20000);
      rec.task.varIndices = rec.ints.many({0, 1});
      rec.task.estMin = lo;
      rec.task.estMax = hi;
      ASSERT_EQ(Entries<Real>::minmax(rec.get(), 0xC00, 1, nullptr), 0);
      EXPECT_EQ(lo[0], Real(100));
      EXPECT_EQ(hi[0], Real(-100));
      EXPECT_EQ(lo[1], Real(-3));
      EXPECT_EQ(hi[1], Real(8));
      // Maximum alone with no minimum array.
      rec.task.estMin = nullptr;
      rec.task.varIndices = nullptr;
      ASSERT_EQ(Entries<Real>::minmax(rec.get(), 0x800, 1, nullptr), 0);
      EXPECT_EQ(hi[0], Real(5));
      struct Case {
        int64_t estimates, method;
        int64_t storage;
        bool noMin, noMax, noStorage;
        int32_t status;
      } cases[] = {
          {0xC00, 1, 0x40000, false, false, false, -4003},
          {0xC00, 1, 0x10000, false, false, true, -4044},
          {0x400, 1, 0x10000, true, false, false, -4015},
          {0x800, 1, 0x10000, false, true, false, -4016},
          {0xC00, 4, 0x10000, false, false, false, -4029},
      };
      for (const Case& c : cases) {
        Real l[2] = {7, 7}, h[2] = {7, 7};
        rec.task.obsStorage = c.noStorage ? nullptr : rec.ints.one(c.storage);
        rec.task.estMin = c.noMin ? nullptr : l;
        rec.task.estMax = c.noMax ? nullptr : h;
        EXPECT_EQ(Entries<Real>::minmax(rec.get(), c.estimates, c.method, nullptr), c.status);
        EXPECT_EQ(l[0] + l[1] + h[0] + h[1], Real(28));
      }
      EXPECT_EQ(Entries<Real>::minmax(nullptr, 0xC00, 1, nullptr), -4031);
    }
}

// A dimension or count made invalid (through the editors, after the task was
// created) is refused as the moment estimators refuse it, in both layouts,
// with and without indices, and no result changes.
TYPED_TEST(Extremes, InvalidDimensionOrCountIsRefused) {
  using Real = TypeParam;
  const Real x[2] = {1, 2};
  struct Case {
    int64_t p, n;
    int32_t status;
  } cases[] = {{2, 0, -4002}, {2, -1, -4002}, {0, 1, -4001}, {-3, 1, -4001}, {0, 0, -4001}};
  for (uint32_t width : {0u, 1u})
    for (int64_t storage : {0x10000, 0x20000})
      for (bool indices : {false, true})
        for (const Case& c : cases) {
          TaskRecord rec(width, Entries<Real>::precision);
          Real lo[2] = {5, 5}, hi[2] = {0, 0};
          rec.data(c.p, c.n, x, storage);
          rec.task.estMin = lo;
          rec.task.estMax = hi;
          if (indices) rec.task.varIndices = rec.ints.many({1, 0});
          EXPECT_EQ(Entries<Real>::minmax(rec.get(), 0xC00, 1, nullptr), c.status)
              << "p " << c.p << ", n " << c.n << ", storage " << storage;
          EXPECT_EQ(lo[0] + lo[1] + hi[0] + hi[1], Real(10));
        }
}

TYPED_TEST(Extremes, AllocationFailureChangesNothing) {
  using Real = TypeParam;
  TaskRecord rec(0, Entries<Real>::precision);
  const Real x[2] = {1, 2};
  Real lo[2] = {5, 5}, hi[2] = {0, 0};
  rec.data(2, 1, x, 0x20000);
  rec.task.estMin = lo;
  rec.task.estMax = hi;
  rec.task.varIndices = rec.ints.many({1, 0});
  for (int64_t storage : {0x10000, 0x20000}) {
    rec.task.obsStorage = rec.ints.one(storage);
    adv_test::fail_allocations(0, 1);
    EXPECT_EQ(Entries<Real>::minmax(rec.get(), 0xC00, 1, nullptr), -4000);
    adv_test::fail_allocations(0, 0);
    EXPECT_EQ(lo[0], Real(5));
    EXPECT_EQ(hi[0], Real(0));
  }
}

// ---- Weighted quantile ----------------------------------------------------------------

template <typename Real>
Real weighted(const std::vector<Real>& values, const std::vector<Real>& w, Real lambda,
              int64_t storage = 0x10000, int32_t* status = nullptr) {
  TaskRecord rec(1, Entries<Real>::precision);
  Real result = -1;
  rec.data(1, static_cast<int64_t>(values.size()), values.data(), storage);
  rec.task.weights = w.data();
  rec.task.quantOrders = &lambda;
  rec.task.estQuantiles = &result;
  const int32_t s = Entries<Real>::wmedian(rec.get(), 0, 0, nullptr);
  if (status) *status = s;
  EXPECT_EQ(s, 0);
  return result;
}

TYPED_TEST(Extremes, WeightedMedianCases) {
  using Real = TypeParam;
  struct Case {
    const char* why;
    std::vector<Real> v, w;
    Real lambda;
    Real expected;
  };
  // The largest number, and the largest power of two a: sums and
  // differences of such values overflow, their exact results do not.
  const Real big = std::numeric_limits<Real>::max();
  const Real a = std::ldexp(Real(1), std::numeric_limits<Real>::max_exponent - 1);
  const Case cases[] = {
      {"odd unit weights", {3, 1, 2}, {1, 1, 1}, Real(0.5), 2},
      {"mean of two largest numbers", {big, 0, big, big}, {1, 1, 1, 1}, Real(0.5), big},
      // a/2 + 3a/4, exact.
      {"mean whose sum overflows", {a, Real(1.5) * a}, {1, 1}, Real(0.5), Real(1.25) * a},
      // T = 1.5, c = 2 at a with B = 1: -a + (1/2)(2a) = 0.
      {"interpolation across the whole range", {-a, a}, {1, 1}, Real(0.75), 0},
      // T = 1.75: -a + (3/4)(2a) = a/2.
      {"interpolation past the middle", {a, -a}, {1, 1}, Real(0.875), a / 2},
      {"even unit weights", {4, 1, 3, 2}, {1, 1, 1, 1}, Real(0.5), Real(2.5)},
      // T = 2, c reaches 4 at 20 with 1 before: 10 + (1/3) 10.
      {"interpolated", {10, 20}, {1, 3}, Real(0.5), Real(10) + (Real(1) / Real(3)) * Real(10)},
      // Even n, sum meets T at 2 exactly; the zero weight of 3 is skipped.
      {"zero weight skipped in the mean", {1, 2, 3, 4}, {1, 1, 0, 2}, Real(0.5), Real(3)},
      // c > T at 4 with B = 1; the value below of positive weight is 1.
      {"zero weight skipped in the interpolation", {1, 2, 4, 5}, {1, 0, 3, 0}, Real(0.5),
       Real(1) + ((Real(2) - Real(1)) / (Real(4) - Real(1))) * (Real(4) - Real(1))},
      {"order 1 gives the largest", {0.1f, 0.7f, 0.3f, 0.9f, 0.5f}, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, 1, Real(0.9f)},
      {"all equal", {6, 6, 6, 6}, {1, 2, 3, 4}, Real(0.5), 6},
      {"order 0 gives the smallest", {5, 1, 3}, {1, 1, 1}, 0, 1},
      {"order -0 gives the smallest", {5, 1, 3}, {1, 1, 1}, Real(-0.0), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(weighted(c.v, c.w, c.lambda), c.expected) << c.why;
  // 13.333... in the precision of the task.
  EXPECT_NEAR(static_cast<double>(weighted<Real>({10, 20}, {1, 3}, Real(0.5))), 40.0 / 3.0, 1e-5);
}

// Infinite values. An interpolation that starts at an infinity stays there:
// between two equal infinities, or from -inf up to a finite value, the span
// inf - inf or the sum -inf + inf made a NaN. From -inf to +inf the result
// is undefined and stays a NaN. Expected values by hand (T = lambda W, the
// walk stops at the first running sum c >= T; c > T interpolates from the
// value below with positive weight by (T - B)/(c - B) < 1).
TYPED_TEST(Extremes, WeightedMedianAtInfiniteValues) {
  using Real = TypeParam;
  const Real inf = std::numeric_limits<Real>::infinity();
  struct Case {
    const char* why;
    std::vector<Real> v, w;
    Real lambda;
    Real expected;  // NaN: undefined
  };
  const Case cases[] = {
      // T = 2, c = 4 at the second value with B = 1.
      {"between two +inf", {inf, inf}, {1, 3}, Real(0.5), inf},
      {"between two -inf", {-inf, -inf}, {1, 3}, Real(0.5), -inf},
      {"from -inf up to a finite value", {-inf, 1}, {1, 3}, Real(0.5), -inf},
      {"from -inf, given unsorted", {1, -inf}, {3, 1}, Real(0.5), -inf},
      // T = 4, c = 8 at 3 with B = 3; the value below is the third -inf.
      {"from the last of several -inf", {3, -inf, -inf, -inf}, {5, 1, 1, 1}, Real(0.5), -inf},
      {"from a finite value up to +inf", {1, inf}, {1, 3}, Real(0.5), inf},
      // Odd n, c meets T = 2 at the second value exactly.
      {"exact at -inf", {-inf, -inf, 7}, {1, 1, 2}, Real(0.5), -inf},
      {"from -inf to +inf", {-inf, inf}, {1, 3}, Real(0.5), std::numeric_limits<Real>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    const Real r = weighted(c.v, c.w, c.lambda);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(r)) << c.why << ": " << r;
    else
      EXPECT_EQ(r, c.expected) << c.why;
  }
}

// With unit weights the weighted median equals the quantile median, over
// many sizes (the sort's insertion and partition paths, ties included).
TYPED_TEST(Extremes, UnitWeightsGiveTheQuantileMedian) {
  using Real = TypeParam;
  for (int64_t n : {1, 2, 7, 8, 9, 64, 101, 1000}) {
    std::vector<Real> v = ss_test::uniform<Real>(n, -4, 4, 3 + n);
    for (int64_t i = 0; i < n; i += 5) v[i] = Real(1);  // ties
    const std::vector<Real> w(n, Real(1));
    std::vector<Real> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const Real expected = (n & 1) ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * Real(0.5);
    EXPECT_EQ(weighted(v, w, Real(0.5)), expected) << n;
  }
}

TYPED_TEST(Extremes, WeightedMedianChecksAndLayouts) {
  using Real = TypeParam;
  // Two variables by observation, and the same with a storage word that is
  // neither layout (read as by observation).
  const Real x[6] = {1, 30, 2, 10, 3, 20};
  const Real w[3] = {1, 1, 1};
  for (int64_t storage : {0x20000, 0x7}) {
    TaskRecord rec(0, Entries<Real>::precision);
    const Real half = Real(0.5);
    Real q[2] = {0, 0};
    rec.data(2, 3, x, storage);
    rec.task.weights = w;
    rec.task.quantOrders = &half;
    rec.task.estQuantiles = q;
    rec.task.varIndices = rec.ints.many({0, 0});  // not read: both results written
    ASSERT_EQ(Entries<Real>::wmedian(rec.get(), 0, 0, nullptr), 0);
    EXPECT_EQ(q[0], Real(2));
    EXPECT_EQ(q[1], Real(20));
  }
  struct Case {
    const char* why;
    int field;
    int32_t status;
  } cases[] = {{"dimension", 0, -4001}, {"count", 1, -4002},   {"storage", 2, -4044},
               {"weights", 3, -4005},   {"orders", 4, -4021},  {"results", 5, -4023},
               {"n = 0", 7, -4002},     {"observations", 8, -4032}};
  for (const Case& c : cases) {
    TaskRecord rec(1, Entries<Real>::precision);
    const Real half = Real(0.5);
    Real q[2] = {-5, -5};
    rec.data(2, 3, x, 0x20000);
    rec.task.weights = w;
    rec.task.quantOrders = &half;
    rec.task.estQuantiles = q;
    switch (c.field) {
      case 0: rec.task.dimension = nullptr; break;
      case 1: rec.task.obsCount = nullptr; break;
      case 2: rec.task.obsStorage = nullptr; break;
      case 3: rec.task.weights = nullptr; break;
      case 4: rec.task.quantOrders = nullptr; break;
      case 5: rec.task.estQuantiles = nullptr; break;
      case 7: rec.task.obsCount = rec.ints.one(0); break;
      case 8: rec.task.observations = nullptr; break;
    }
    EXPECT_EQ(Entries<Real>::wmedian(rec.get(), 0, 0, nullptr), c.status) << c.why;
    EXPECT_EQ(q[0], Real(-5)) << c.why;
    if (c.field == 0) {
      adv_test::fail_allocations(0, 1);
      rec.task.dimension = rec.ints.one(2);
      EXPECT_EQ(Entries<Real>::wmedian(rec.get(), 0, 0, nullptr), -4000);
      adv_test::fail_allocations(0, 0);
      EXPECT_EQ(q[0], Real(-5));
    }
  }
  EXPECT_EQ(Entries<Real>::wmedian(nullptr, 0, 0, nullptr), -4031);
}

// A dimension of 0 or below has no variable to take a quantile of: the call
// succeeds and writes nothing, at either integer width.
TYPED_TEST(Extremes, WeightedMedianOfNoVariable) {
  using Real = TypeParam;
  const Real x[3] = {3, 1, 2};
  const Real w[3] = {1, 1, 1};
  for (uint32_t width : {0u, 1u})
    for (int64_t p : {int64_t{0}, int64_t{-1}, int64_t{-7}}) {
      TaskRecord rec(width, Entries<Real>::precision);
      const Real half = Real(0.5);
      Real q[2] = {-5, -5};
      rec.data(1, 3, x, 0x10000);
      rec.task.dimension = rec.ints.one(p);
      rec.task.weights = w;
      rec.task.quantOrders = &half;
      rec.task.estQuantiles = q;
      EXPECT_EQ(Entries<Real>::wmedian(rec.get(), 0, 0, nullptr), 0) << p << " width " << width;
      EXPECT_EQ(q[0], Real(-5)) << p;
      EXPECT_EQ(q[1], Real(-5)) << p;
    }
}

// The order must lie in [0, 1]: outside it, or not a number, the call is
// refused (-4022) and nothing is written, whatever the weights.
TYPED_TEST(Extremes, WeightedMedianOrderOutsideZeroOne) {
  using Real = TypeParam;
  const Real x[3] = {5, 1, 3};
  const Real w[3] = {1, 2, 1};
  const Real orders[] = {std::numeric_limits<Real>::quiet_NaN(),
                         Real(1.5),
                         Real(-3),
                         std::nextafter(Real(1), Real(2)),
                         -std::numeric_limits<Real>::denorm_min(),
                         std::numeric_limits<Real>::infinity(),
                         -std::numeric_limits<Real>::infinity()};
  for (Real lambda : orders) {
    TaskRecord rec(0, Entries<Real>::precision);
    Real q = -5;
    rec.data(1, 3, x, 0x10000);
    rec.task.weights = w;
    rec.task.quantOrders = &lambda;
    rec.task.estQuantiles = &q;
    EXPECT_EQ(Entries<Real>::wmedian(rec.get(), 0, 0, nullptr), -4022) << lambda;
    EXPECT_EQ(q, Real(-5)) << lambda;
  }
}

// The weights must be finite and not negative, with one at least above 0:
// otherwise λ W means nothing and the call is refused (-4005) with nothing
// written, at every order. Weights of 0 (or -0) beside a positive one stay
// accepted; the values there are hand-derived from the walk.
TYPED_TEST(Extremes, WeightedMedianRefusesWeightsWithoutMeaning) {
  using Real = TypeParam;
  const Real inf = std::numeric_limits<Real>::infinity();
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  const Real x[4] = {5, 1, 3, 7};
  const std::vector<std::vector<Real>> refused = {
      {1, -1, 1, 1},                                      // one negative weight
      {-1, -1, -1, -1},                                   // all negative
      {-std::numeric_limits<Real>::denorm_min(), 1, 1, 1},  // the smallest negative
      {1, nan, 1, 1},                                     // not a number
      {1, 1, inf, 1},                                     // infinite
      {0, 0, 0, 0},                                       // all zero
      {0, Real(-0.0), 0, 0},                              // all zero, one of them -0
  };
  for (const Real lambda : {Real(0), Real(0.5), Real(1)})
    for (const std::vector<Real>& w : refused) {
      TaskRecord rec(0, Entries<Real>::precision);
      Real order = lambda, q = -5;
      rec.data(1, 4, x, 0x10000);
      rec.task.weights = w.data();
      rec.task.quantOrders = &order;
      rec.task.estQuantiles = &q;
      EXPECT_EQ(Entries<Real>::wmedian(rec.get(), 0, 0, nullptr), -4005)
          << "order " << lambda << ", weights " << w[0] << " " << w[1] << " " << w[2] << " " << w[3];
      EXPECT_EQ(q, Real(-5));
    }
  // Sorted 1, 3, 5, 7 with weights 0, 2, 1, -0 (W = 3): for λ = 0.5, T = 1.5
  // is passed at 3 with nothing before it of weight: 3. For λ = 1, T = 3 is
  // met at 5 exactly, n even, the next value of positive weight is none, so
  // the mean of 5 and the last value 7: 6.
  const Real w[4] = {1, 0, 2, Real(-0.0)};
  EXPECT_EQ(weighted<Real>({5, 1, 3, 7}, {w, w + 4}, Real(0.5)), Real(3));
  EXPECT_EQ(weighted<Real>({5, 1, 3, 7}, {w, w + 4}, Real(1)), Real(6));
}

// ---- Basic moments of data near the top of the range ------------------------------------------

// Every basic estimate of p variables (variable j's values v[j]), with the
// weights w when given, in one layout and method; the matrices in full
// storage unless `packed`.
template <typename Real>
struct Moments {
  std::vector<Real> mean, raw2, raw3, raw4, c2, c3, c4, kurtosis, skewness, variation, cov, cor;
};
template <typename Real>
Moments<Real> moments_of(const std::vector<std::vector<Real>>& v, const std::vector<Real>& w,
                         int64_t storage, int64_t method, int64_t packed = 0,
                         const ThreadingServiceTable* threading = nullptr) {
  const int64_t p = static_cast<int64_t>(v.size()), n = static_cast<int64_t>(v[0].size());
  std::vector<Real> x(p * n);
  for (int64_t j = 0; j < p; ++j)
    for (int64_t i = 0; i < n; ++i) x[storage == 0x10000 ? j * n + i : i * p + j] = v[j][i];
  Moments<Real> m;
  for (std::vector<Real>* a : {&m.mean, &m.raw2, &m.raw3, &m.raw4, &m.c2, &m.c3, &m.c4, &m.kurtosis,
                               &m.skewness, &m.variation})
    a->assign(p, Real(-7));
  m.cov.assign(p * p, Real(-7));
  m.cor.assign(p * p, Real(-7));
  TaskRecord rec(0, Entries<Real>::precision);
  rec.data(p, n, x.data(), storage);
  if (!w.empty()) rec.task.weights = w.data();
  rec.task.estMean = m.mean.data();
  rec.task.estRaw2 = m.raw2.data();
  rec.task.estRaw3 = m.raw3.data();
  rec.task.estRaw4 = m.raw4.data();
  rec.task.estCentral2 = m.c2.data();
  rec.task.estCentral3 = m.c3.data();
  rec.task.estCentral4 = m.c4.data();
  rec.task.estKurtosis = m.kurtosis.data();
  rec.task.estSkewness = m.skewness.data();
  rec.task.estVariation = m.variation.data();
  rec.task.estCov = m.cov.data();
  rec.task.covStorage = rec.ints.one(packed);
  rec.task.estCor = m.cor.data();
  rec.task.corStorage = rec.ints.one(packed);
  const int64_t all = 0x33FF;
  EXPECT_EQ(qor_twins::ss::Basic<Real>(rec.get(), all, method, threading), 0);
  return m;
}

// Sums and products of the running formulas leave the range where the
// estimates do not: those estimates are the values derived by hand (exact
// where the rounding of the formula is that of the exact result scaled by a
// power of two), and estimates that are truly beyond the range stay
// infinite.
TYPED_TEST(Extremes, BasicMomentsOfLargeFiniteData) {
  using Real = TypeParam;
  using L = long double;
  using Limits = std::numeric_limits<Real>;
  const Real M = Limits::max(), inf = Limits::infinity();
  const int e = Limits::max_exponent;  // 2^e is just beyond the range
  const Real a = std::ldexp(Real(1.5), e / 2 - 1);  // a^2 = 2.25 * 2^(e - 2) < 2^e
  const Real c = std::ldexp(Real(1), e / 2 - 2);    // 16 c^2 = 2^e
  const Real s = std::ldexp(Real(1), e / 5);        // (7/3 s^2)^3 > 2^e > s^3
  const Real q = std::ldexp(Real(1), e / 4 + 4);    // q^4 > 2^e
  std::vector<Real> alternating(16);
  for (int i = 0; i < 16; ++i) alternating[i] = i % 2 ? -c : c;
  enum Field { kMean, kRaw2, kC2, kKurtosis, kSkewness, kVariation, kCov };
  struct Case {
    const char* why;
    std::vector<Real> v, w;
    Field field;
    L expected;
    bool exact;
  };
  const L M_ = M, c_ = c;
  const Case cases[] = {
      {"mean of {M, M}", {M, M}, {}, kMean, M_, true},
      {"mean of {M, M/2}", {M, M / 2}, {}, kMean, L(Real(0.75) * M), true},
      {"weighted mean of {M, M/2}", {M, M / 2}, {2, 2}, kMean, L(Real(0.75) * M), true},
      {"raw 2 of {M, M} is beyond the range", {M, M}, {}, kRaw2, L(inf), true},
      {"raw 2 of {a, a}", {a, a}, {}, kRaw2, L(std::ldexp(Real(2.25), e - 2)), true},
      {"variance of {-M, M} is beyond the range", {-M, M}, {}, kC2, L(inf), true},
      {"covariance of {-M, M} is beyond the range", {-M, M}, {}, kCov, L(inf), true},
      {"variance of {M, M/2} is beyond the range", {M, M / 2}, {}, kC2, L(inf), true},
      // (M^4 / 1) / (2 M^2)^2 - 3
      {"kurtosis of {-M, M}", {-M, M}, {}, kKurtosis, L(-2.75), false},
      // sqrt(M^2 / 8) / (3M / 4)
      {"variation of {M, M/2}", {M, M / 2}, {}, kVariation, std::sqrt(L(2)) / 3, false},
      // 16 c^2 / 15 with the sum of squares 2^e
      {"variance of 16 values +-c", alternating, {}, kC2, 16 * c_ * c_ / 15, false},
      {"covariance of 16 values +-c", alternating, {}, kCov, 16 * c_ * c_ / 15, false},
      // m = 7/3, central 3 = 20/27, variance 7/3
      {"skewness of {s, 2s, 4s}", {s, 2 * s, 4 * s}, {}, kSkewness,
       (L(20) / 27) / std::pow(L(7) / 3, L(1.5)), false},
      // central 4 = 41/16, variance 5/3
      {"kurtosis of {q, 2q, 3q, 4q}", {q, 2 * q, 3 * q, 4 * q}, {}, kKurtosis,
       (L(41) / 16) / (L(25) / 9) - 3, false},
  };
  for (const Case& k : cases)
    for (int64_t storage : {0x10000, 0x20000})
      for (int64_t method : {2, 1}) {
        const Moments<Real> m = moments_of<Real>({k.v}, k.w, storage, method);
        const Real got[] = {m.mean[0],     m.raw2[0],     m.c2[0], m.kurtosis[0],
                            m.skewness[0], m.variation[0], m.cov[0]};
        const Real r = got[k.field];
        if (k.exact) {
          EXPECT_EQ(r, static_cast<Real>(k.expected)) << k.why << ", storage " << storage;
        } else {
          EXPECT_NEAR(static_cast<L>(r) / k.expected, 1, 64 * Limits::epsilon())
              << k.why << ": " << r << ", storage " << storage;
        }
      }
}

// Correlations whose diagonal sums overflow when multiplied: variables
// {1, 2, 3} s and {1, 3, 2} s with s^4 beyond the range have correlation 1/2,
// in full and packed storage; and a variable with a value that is not a
// number is left as the plain computation gives it.
TYPED_TEST(Extremes, BasicCorrelationOfLargeFiniteData) {
  using Real = TypeParam;
  using Limits = std::numeric_limits<Real>;
  const Real s = std::ldexp(Real(1), Limits::max_exponent / 4 + 1);
  const Real nan = Limits::quiet_NaN();
  for (int64_t storage : {0x10000, 0x20000})
    for (int64_t method : {2, 1})
      for (int64_t packed : {0, 1, 2}) {
        const Moments<Real> m =
            moments_of<Real>({{s, 2 * s, 3 * s}, {s, 3 * s, 2 * s}, {1, 2, nan}}, {}, storage, method, packed);
        // The pair (0, 1) and the variances of 0 and 1 at their places.
        const int64_t at01 = 1, at11 = packed == 0 ? 4 : packed == 1 ? 2 : 3;
        EXPECT_NEAR(double(m.cor[at01]), 0.5, 64 * Limits::epsilon()) << storage << " " << packed;
        if (packed == 0) {
          EXPECT_EQ(m.cor[3], m.cor[1]);
        }
        EXPECT_NEAR(double(m.cor[0] / (s * s)), 1.0, 64 * Limits::epsilon());
        EXPECT_NEAR(double(m.cor[at11] / (s * s)), 1.0, 64 * Limits::epsilon());
        EXPECT_TRUE(std::isnan(m.mean[2]));
        EXPECT_TRUE(std::isnan(m.c2[2]));
      }
}

// Ratios of data so small that the squares of their deviations, or the
// products and cubes of those, underflow although the ratios do not: with
// t = 2^-k the values are hand-derived ones of the data divided by t
// (scaling by a power of two leaves every ratio as it is). The cubes of the
// variances are formed in double in both precisions, so the float twin
// meets these scales only through its correlation's product of diagonal
// sums; its other cases stay in range (the same values serve). Constant
// data keep their 0/0 skewness and kurtosis and their zero variation.
TYPED_TEST(Extremes, BasicRatiosOfSmallFiniteData) {
  using Real = TypeParam;
  using L = long double;
  using Limits = std::numeric_limits<Real>;
  // The least exponent k of each case that the precision's normal values reach.
  const auto small = [](int k) {
    return std::ldexp(Real(1), std::max(k, Limits::min_exponent + 4));
  };
  const Real s = small(-204);  // (7/3 s^2)^3 below the least normal double
  const Real q = small(-300);  // (5/3 q^2)^2 and q^4 likewise
  const Real r = small(-540);  // r^2/8 below the least subnormal double
  enum Field { kKurtosis, kSkewness, kVariation };
  struct Case {
    const char* why;
    std::vector<Real> v;
    Field field;
    L expected;
  };
  const Case cases[] = {
      // m = 7/3, central 3 = 20/27, variance 7/3
      {"skewness of {s, 2s, 4s}", {s, 2 * s, 4 * s}, kSkewness,
       (L(20) / 27) / std::pow(L(7) / 3, L(1.5))},
      // central 4 = 41/16, variance 5/3
      {"kurtosis of {q, 2q, 3q, 4q}", {q, 2 * q, 3 * q, 4 * q}, kKurtosis,
       (L(41) / 16) / (L(25) / 9) - 3},
      // sqrt(r^2 / 8) / (3r / 4)
      {"variation of {r, r/2}", {r, r / 2}, kVariation, std::sqrt(L(2)) / 3},
  };
  for (const Case& k : cases)
    for (int64_t storage : {0x10000, 0x20000})
      for (int64_t method : {2, 1}) {
        const Moments<Real> m = moments_of<Real>({k.v}, {}, storage, method);
        const Real got[] = {m.kurtosis[0], m.skewness[0], m.variation[0]};
        EXPECT_NEAR(static_cast<L>(got[k.field]) / k.expected, 1, 64 * Limits::epsilon())
            << k.why << ": " << got[k.field] << ", storage " << storage << ", method " << method;
      }
  // Correlation 1/2 of {1, 2, 3} t and {1, 3, 2} t: at t^4 below the least
  // normal number the product of the diagonal sums underflows, at t^2 below
  // the least subnormal the sums themselves do. Beside them a variable of
  // ordinary size, whose correlation with the first is 1/2 as well.
  const Real t1 = std::ldexp(Real(1), Limits::min_exponent / 4 - 4);
  const Real t2 = std::ldexp(Real(1), Limits::min_exponent / 2 - 20);
  for (const Real t : {t1, t2})
    for (int64_t storage : {0x10000, 0x20000})
      for (int64_t method : {2, 1}) {
        const Moments<Real> m =
            moments_of<Real>({{t, 2 * t, 3 * t}, {t, 3 * t, 2 * t}, {1, 3, 2}}, {}, storage, method);
        EXPECT_NEAR(double(m.cor[1]), 0.5, 64 * Limits::epsilon())
            << "t " << t << ", storage " << storage << ", method " << method;
        EXPECT_NEAR(double(m.cor[2]), 0.5, 64 * Limits::epsilon())
            << "t " << t << ", storage " << storage << ", method " << method;
        EXPECT_NEAR(double(m.cor[5]), 1.0, 64 * Limits::epsilon())
            << "t " << t << ", storage " << storage << ", method " << method;
      }
  const Real c = small(-300);
  for (int64_t storage : {0x10000, 0x20000}) {
    const Moments<Real> m = moments_of<Real>({{c, c, c, c}}, {}, storage, 2);
    EXPECT_TRUE(std::isnan(m.skewness[0]));
    EXPECT_TRUE(std::isnan(m.kurtosis[0]));
    EXPECT_EQ(m.variation[0], Real(0));
  }
}

// Weights whose sums leave the range: W or the sum of squared weights W2
// overflows, or comes out subnormal (1/W overflowing, W2 losing digits),
// while every weight is finite. The estimates do not depend on the weights'
// scale: mean, unbiased variance S2 / (W - W2 / W), central third moment
// S3 / W and the covariance against long double sums of the given weights.
TYPED_TEST(Extremes, BasicMomentsWithWeightSumsOutOfRange) {
  using Real = TypeParam;
  using L = long double;
  using Limits = std::numeric_limits<Real>;
  const int emax = Limits::max_exponent, emin = Limits::min_exponent, digits = Limits::digits;
  const std::vector<Real> x = {1, 2, 3, 4, 5, 6, 7, 9}, y = {2, 1, 4, 3, 9, 5, 8, 6};
  struct Weights {
    const char* why;
    Real scale;  // weight i is (i % 3 + 1) * scale
  };
  const Weights cases[] = {
      {"W overflows", std::ldexp(Real(1), emax - 2)},
      {"W2 overflows", std::ldexp(Real(1), emax / 2 + 2)},
      {"W2 subnormal", std::ldexp(Real(1), emin / 2 - 4)},
      {"weights subnormal, 1/W overflows", std::ldexp(Real(1), emin - digits + 4)},
      // W normal, every squared weight below the least subnormal: W2 = 0
      {"W2 underflows to zero", std::ldexp(Real(1), emin / 2 - digits)},
  };
  for (const Weights& c : cases) {
    std::vector<Real> w(x.size());
    for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<Real>(i % 3 + 1) * c.scale;
    L W = 0, W2 = 0, mx = 0, my = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      W += L(w[i]), W2 += L(w[i]) * L(w[i]);
      mx += L(w[i]) * L(x[i]), my += L(w[i]) * L(y[i]);
    }
    mx /= W, my /= W;
    L S2 = 0, S3 = 0, Sxy = 0, S2y = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const L d = L(x[i]) - mx, e = L(y[i]) - my;
      S2 += L(w[i]) * d * d, S3 += L(w[i]) * d * d * d, Sxy += L(w[i]) * d * e;
      S2y += L(w[i]) * e * e;
    }
    const L unbiased = W - W2 / W;
    const L expected[] = {mx, S2 / unbiased, S3 / W, Sxy / unbiased, Sxy / std::sqrt(S2 * S2y)};
    for (int64_t storage : {0x10000, 0x20000})
      for (int64_t method : {2, 1}) {
        const Moments<Real> m = moments_of<Real>({x, y}, w, storage, method);
        const Real got[] = {m.mean[0], m.c2[0], m.c3[0], m.cov[1], m.cor[1]};
        const char* names[] = {"mean", "variance", "central 3", "covariance", "correlation"};
        for (int f = 0; f < 5; ++f)
          EXPECT_NEAR(static_cast<L>(got[f]) / expected[f], 1, 64 * Limits::epsilon())
              << c.why << ", " << names[f] << ": " << got[f] << " for " << expected[f]
              << ", storage " << storage << ", method " << method;
      }
  }
}

// Correlations continued over two blocks (the task keeps weight sums, so
// the second call turns the stored correlation back into cross products)
// of data scaled by 2^k so large or so small that the products of two
// diagonal sums or variances leave the range, with and without a covariance
// array beside: the correlation of the six observations {1, 2, 3} {3, 1, 2}
// against {4, 5, 7} {7, 4, 5}, 0.98198050606196... (derived by hand: cross
// product 6, sums of squares 4 and 28/3 about the means 2 and 16/3), at
// every scale.
TYPED_TEST(Extremes, BasicCorrelationContinuedAtTheEndsOfTheRange) {
  using Real = TypeParam;
  using Limits = std::numeric_limits<Real>;
  const int emax = Limits::max_exponent, emin = Limits::min_exponent;
  const long double want = 6.0L / std::sqrt(4.0L * 28.0L / 3.0L);
  for (int k : {0, emax / 2 - 4, emax / 2 - 10, emin / 2 + 4, emin / 2 + 10})
    for (bool withCov : {false, true})
      for (int64_t storage : {0x10000, 0x20000})
        for (int64_t method : {2, 1}) {
          const Real s = std::ldexp(Real(1), k);
          const Real blocks[2][2][3] = {{{1, 2, 3}, {4, 5, 7}}, {{3, 1, 2}, {7, 4, 5}}};
          std::vector<Real> x[2];
          for (int b = 0; b < 2; ++b) {
            x[b].resize(6);
            for (int j = 0; j < 2; ++j)
              for (int i = 0; i < 3; ++i) x[b][storage == 0x10000 ? j * 3 + i : i * 2 + j] = blocks[b][j][i] * s;
          }
          std::vector<Real> mean(2, Real(-7)), cov(4, Real(-7)), cor(4, Real(-7)), sums(2, Real(0));
          TaskRecord rec(0, Entries<Real>::precision);
          rec.data(2, 3, x[0].data(), storage);
          rec.task.weightSums = sums.data();
          rec.task.estMean = mean.data();
          if (withCov) {
            rec.task.estCov = cov.data();
            rec.task.covStorage = rec.ints.one(0);
          }
          rec.task.estCor = cor.data();
          rec.task.corStorage = rec.ints.one(0);
          const int64_t estimates = JOX_SS_MEAN | JOX_SS_CORRELATION | (withCov ? JOX_SS_COVARIANCE : 0);
          ASSERT_EQ(qor_twins::ss::Basic<Real>(rec.get(), estimates, method, nullptr), 0);
          rec.task.observations = x[1].data();
          ASSERT_EQ(qor_twins::ss::Basic<Real>(rec.get(), estimates, method, nullptr), 0);
          EXPECT_NEAR(static_cast<long double>(cor[1]), want, 16 * Limits::epsilon())
              << "2^" << k << " covariance " << withCov << " storage " << storage << " method " << method;
          EXPECT_EQ(cor[2], cor[1]);
          // The variances 0.8 s^2 and 1.4 s^2 on the diagonal.
          EXPECT_NEAR(static_cast<long double>(cor[0] / s / s), 0.8L, 16 * Limits::epsilon()) << k;
        }
}

// Partial means merged from four threads: 4000 observations 2^(e-1),
// whose sums overflow, keep their mean and have variance 0.
TYPED_TEST(Extremes, BasicMeanOfLargeDataOnThreads) {
  using Real = TypeParam;
  using Limits = std::numeric_limits<Real>;
  const Real big = std::ldexp(Real(1), Limits::max_exponent - 1);
  const std::vector<Real> v(4000, big);
  for (int64_t storage : {0x10000, 0x20000}) {
    const Moments<Real> m = moments_of<Real>({v}, {}, storage, 2, 0, ss_test::as_service(qor_test::pool_threading_table(4)));
    EXPECT_NEAR(double(m.mean[0] / big), 1.0, 64 * Limits::epsilon());
    EXPECT_EQ(m.c2[0], Real(0));
  }
}

}  // namespace
