// Quantiles and order statistics of both precisions against numpy's sorted
// columns and linear quantiles (tools/gen/ss_quantile_reference.py), the
// checks in their order, subsets, layouts, widths and threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "adv_support.h"
#include "quantile_reference.h"

namespace {

using adv_test::Entries;
using adv_test::TaskRecord;
using ss_test::Buffer;

// Maps the tested precision to its reference tables, so that one typed test body serves both. The
// primary template is left undefined, which makes any type other than double or float fail to
// compile instead of running without references.
template <typename Real>
struct Ref;
template <>
struct Ref<double> {
  // The observations and the sorted columns are stored variable by variable, kN values each, and
  // the quantiles kM per variable. Readers index them as j * kN + i and j * kM + t.
  static const double* observations() { return ss_ref::kObservations; }
  static const double* sorted() { return ss_ref::kSorted; }
  static const double* numpy() { return ss_ref::kQuantiles; }
  static const double* orders() { return ss_ref::kOrderValues; }
};
template <>
struct Ref<float> {
  static const float* observations() { return ss_ref::kObservationsF; }
  static const float* sorted() { return ss_ref::kSortedF; }
  static const float* numpy() { return ss_ref::kQuantilesF; }
  static const float* orders() { return ss_ref::kOrderValuesF; }
};

// The quantile rule applied to sorted values, written from its definition:
// the position in the task's precision.
template <typename Real>
Real rule(const Real* s, int64_t n, Real q) {
  // The product is formed in Real, not in double, because results are compared bit for bit and a
  // wider position could give another fraction. For n = 4 and q = 0.5, h is 1.5, so i = 1, f = 0.5
  // and j = 2.
  const Real h = q * static_cast<Real>(n - 1);
  int64_t i = static_cast<int64_t>(h);
  // In float, n - 1 can round up to n, and order 1 then truncates to i = n, one past the end. With
  // n = 16777220, h becomes 16777220 and i is pulled back to 16777219, whose float conversion is
  // again 16777220, so f is 0.
  if (i > n - 1) i = n - 1;
  const Real f = h - static_cast<Real>(i);
  // At the last rank the upper neighbour is the value itself. The clamp is needed even when f is
  // 0, since s[j] is read regardless of its factor.
  const int64_t j = i + 1 > n - 1 ? n - 1 : i + 1;
  // Valid for finite neighbours only: with f = 0 and an infinite s[j] the second product is NaN.
  // The test of infinite observations therefore lists its expected values instead of calling this
  // function.
  return (Real(1) - f) * s[i] + f * s[j];
}

template <typename Real>
class Quantiles : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
// Each TYPED_TEST below is instantiated once with double and once with float, so constants and
// tolerances in the bodies have to hold for both.
TYPED_TEST_SUITE(Quantiles, Precisions);

constexpr int64_t kP = ss_ref::kP, kN = ss_ref::kN, kM = ss_ref::kOrders;

// A complete, valid task over the reference observations, which a test then alters in one or two
// places. The task record holds pointers into the buffers of the same object, so the object has to
// outlive the call under test.
template <typename Real>
struct Setup {
  TaskRecord rec;
  Buffer<Real> x, orders, q, os;
  // The offset goes to every buffer alike, so one argument shifts inputs and results together. The
  // defaults give variable-major data without a shift.
  explicit Setup(uint32_t width, bool variableMajor = true, size_t offset = 0)
      : rec(width, Entries<Real>::precision), x(kP * kN, offset), orders(kM, offset),
        q(kP * kM, offset), os(kP * kN, offset) {
    // The reference table is variable by variable. Variable-major keeps that order, while the
    // other layout puts the kP values of one observation side by side, so value i of variable j
    // moves to i * kP + j. The storage word set below must agree with this choice.
    for (int64_t j = 0; j < kP; ++j)
      for (int64_t i = 0; i < kN; ++i)
        x.set(variableMajor ? j * kN + i : i * kP + j, Ref<Real>::observations()[j * kN + i]);
    for (int64_t t = 0; t < kM; ++t) orders.set(t, Ref<Real>::orders()[t]);
    // Both result arrays start at -777, a marker that lets the tests tell an entry never written
    // from a computed one.
    q.fill(Real(-777));
    os.fill(Real(-777));
    rec.data(kP, kN, x.data(), variableMajor ? 0x10000 : 0x20000);
    // The task takes its integers by pointer, and rec.ints supplies them in the width the record
    // was built with. This is why tests replace a count through rec.ints.one and not with the
    // address of a local variable.
    rec.task.quantOrderCount = rec.ints.one(kM);
    rec.task.quantOrders = orders.data();
    rec.task.estQuantiles = q.data();
    rec.task.estOrderStats = os.data();
    rec.task.orderStatsStorage = rec.ints.one(0x10000);
  }
};

TYPED_TEST(Quantiles, ChecksInTheirOrder) {
  using Real = TypeParam;
  // The smallest number above 1 in the tested precision, so the upper bound on orders is probed
  // without any slack.
  const Real above = std::nextafter(Real(1), Real(2));
  struct Case {
    const char* why;
    int64_t estimates, method;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The value
    // just above 1 is local to the test and therefore has to be handed in as an argument.
    void (*edit)(Setup<Real>&, Real above);
    int32_t status;
  };
  // Rows with two faults fix the order of the checks. Missing results and missing orders together
  // give -4023, so results are checked before orders; missing orders and count give -4021, so
  // orders come before the count. A bad order with method 0 gives -4022 and not the -4029 of a
  // wrong method, so the order values are checked before the method.
  const Case cases[] = {
      {"storage pointer null", 0x30000, 1, [](Setup<Real>& s, Real) { s.rec.task.obsStorage = nullptr; }, -4044},
      {"storage without either bit", 0x30000, 1, [](Setup<Real>& s, Real) { s.rec.task.obsStorage = s.rec.ints.one(0x40000); }, -4003},
      {"no quantile results", 0x10000, 1, [](Setup<Real>& s, Real) { s.rec.task.estQuantiles = nullptr; s.rec.task.quantOrders = nullptr; }, -4023},
      {"no orders", 0x10000, 1, [](Setup<Real>& s, Real) { s.rec.task.quantOrders = nullptr; s.rec.task.quantOrderCount = nullptr; }, -4021},
      {"no order count", 0x10000, 1, [](Setup<Real>& s, Real) { s.rec.task.quantOrderCount = nullptr; }, -4022},
      {"negative order count", 0x10000, 1, [](Setup<Real>& s, Real) { s.rec.task.quantOrderCount = s.rec.ints.one(-1); }, -4022},
      {"order above 1", 0x10000, 1, [](Setup<Real>& s, Real a) { s.orders.set(3, a); }, -4022},
      {"negative order", 0x10000, 1, [](Setup<Real>& s, Real) { s.orders.set(0, Real(-0.25)); }, -4022},
      {"bad order with method 0", 0x10000, 0, [](Setup<Real>& s, Real a) { s.orders.set(7, a); }, -4022},
      {"no order statistics", 0x30000, 1, [](Setup<Real>& s, Real) { s.rec.task.estOrderStats = nullptr; }, -4024},
      {"no order-statistic storage", 0x20000, 1, [](Setup<Real>& s, Real) { s.rec.task.orderStatsStorage = nullptr; }, -4044},
      {"order-statistic storage 0", 0x20000, 1, [](Setup<Real>& s, Real) { s.rec.task.orderStatsStorage = s.rec.ints.one(0); }, -4003},
      {"method without bit 1", 0x30000, 2, [](Setup<Real>&, Real) {}, -4029},
      {"no dimension", 0x10000, 1, [](Setup<Real>& s, Real) { s.rec.task.dimension = nullptr; }, -4001},
      {"dimension 0", 0x10000, 1, [](Setup<Real>& s, Real) { s.rec.task.dimension = s.rec.ints.one(0); }, -4001},
      {"no count", 0x10000, 1, [](Setup<Real>& s, Real) { s.rec.task.obsCount = nullptr; }, -4002},
      {"count 0", 0x10000, 1, [](Setup<Real>& s, Real) { s.rec.task.obsCount = s.rec.ints.one(0); }, -4002},
      {"no observations", 0x10000, 1, [](Setup<Real>& s, Real) { s.rec.task.observations = nullptr; }, -4032},
  };
  for (uint32_t width : {0u, 1u}) {
    for (const Case& c : cases) {
      // A fresh setup for each case, since the edits null pointers and overwrite orders that would
      // otherwise carry over into the next one.
      Setup<Real> s(width);
      c.edit(s, above);
      EXPECT_EQ(Entries<Real>::quantiles(s.rec.get(), c.estimates, c.method, nullptr), c.status)
          << c.why << " width " << width;
      // A refused call must leave both result arrays untouched, including the one that the
      // estimate mask did not ask for.
      for (size_t e = 0; e < s.q.size(); ++e) ASSERT_EQ(s.q.get(e), Real(-777)) << c.why;
      for (size_t e = 0; e < s.os.size(); ++e) ASSERT_EQ(s.os.get(e), Real(-777)) << c.why;
    }
    Setup<Real> null(width);
    EXPECT_EQ(Entries<Real>::quantiles(nullptr, 0x10000, 1, nullptr), -4031);
  }
  // Accepted edges: -0.0 and exactly 1; a storage word with both bits.
  Setup<Real> s(1);
  // Negative zero compares equal to 0, so a test for orders below 0 does not refuse it, and it
  // must give the minimum as order 0 does.
  s.orders.set(0, Real(-0.0));
  // Each bit alone names a layout. With both set the call must still succeed, and the data here
  // are laid out variable by variable, so the expected value is the minimum of the first variable.
  s.rec.task.obsStorage = s.rec.ints.one(0x30000);
  EXPECT_EQ(Entries<Real>::quantiles(s.rec.get(), 0x10000, 1, nullptr), 0);
  EXPECT_EQ(s.q.get(0), Ref<Real>::sorted()[0]);
}

// An order that is not a number is refused in both precisions, with the
// quantiles alone and with the order statistics, and nothing is written.
TYPED_TEST(Quantiles, NotANumberOrderIsRefused) {
  using Real = TypeParam;
  // Every comparison with NaN is false, so a range check written as q < 0 or q > 1 would let it
  // through. The first, third and last positions are tried because a check that stops early could
  // miss the later ones.
  for (int64_t estimates : {0x10000, 0x30000})
    for (int64_t at : {int64_t{0}, int64_t{2}, kM - 1}) {
      Setup<Real> s(0);
      s.orders.set(at, std::numeric_limits<Real>::quiet_NaN());
      EXPECT_EQ(Entries<Real>::quantiles(s.rec.get(), estimates, 1, nullptr), -4022)
          << estimates << " " << at;
      for (int64_t e = 0; e < kP * kM; ++e) ASSERT_EQ(s.q.get(e), Real(-777));
      for (int64_t e = 0; e < kP * kN; ++e) ASSERT_EQ(s.os.get(e), Real(-777));
    }
}

// Every layout, width, subset, estimate combination and alignment against
// the references.
TYPED_TEST(Quantiles, AgainstNumpyAndSortedColumns) {
  using Real = TypeParam;
  // One flag per variable, and an empty list leaves varIndices unset, which selects all. Any
  // nonzero flag selects, hence the 5, and all zeros is a valid request that returns 0 and writes
  // nothing.
  const std::vector<std::vector<int64_t>> subsets = {{}, {1, 0, 1}, {0, 0, 5}, {0, 0, 0}};
  for (uint32_t width : {0u, 1u})
    for (bool variableMajor : {true, false})
      for (bool osByVariable : {true, false})
        for (const auto& subset : subsets)
          for (int64_t estimates : {0x10000, 0x20000, 0x30000})
            for (size_t offset : {size_t{0}, size_t{1}}) {
              Setup<Real> s(width, variableMajor, offset);
              if (!subset.empty()) s.rec.task.varIndices = s.rec.ints.many(subset);
              s.rec.task.orderStatsStorage = s.rec.ints.one(osByVariable ? 0x10000 : 0x20000);
              // Finding ranks means reordering values, which must happen in the library's own
              // memory. The snapshot shows that the caller's observations keep their order.
              const std::vector<Real> before = s.x.values();
              ASSERT_EQ(Entries<Real>::quantiles(s.rec.get(), estimates, 1, nullptr), 0);
              EXPECT_EQ(s.x.values(), before);
              // Selected variables are packed in the quantile results: the k-th selected one takes
              // block k, whatever its own index is. With {1, 0, 1} the list is {0, 2}, so the
              // quantiles of variable 2 start at q[kM].
              std::vector<int64_t> list;
              for (int64_t j = 0; j < kP; ++j)
                if (subset.empty() || subset[j] != 0) list.push_back(j);
              const std::string where = "width " + std::to_string(width) + " vm " +
                                        std::to_string(variableMajor) + " est " +
                                        std::to_string(estimates) + " subset " +
                                        std::to_string(list.size()) + " offset " +
                                        std::to_string(offset);
              for (size_t k = 0; k < list.size(); ++k) {
                const Real* sorted = Ref<Real>::sorted() + list[k] * kN;
                if (estimates & 0x20000) {
                  // By variable, the columns are packed like the quantiles. By observation, the
                  // stride stays kP even for a subset, so {1, 0, 1} fills places 0 and 1 of each
                  // row and leaves place 2 alone.
                  for (int64_t i = 0; i < kN; ++i)
                    ASSERT_EQ(s.os.get(osByVariable ? k * kN + i : i * kP + k), sorted[i]) << where;
                }
                if (estimates & 0x10000) {
                  for (int64_t t = 0; t < kM; ++t) {
                    const Real got = s.q.get(k * kM + t);
                    // Two comparisons with different strictness: the rule evaluated in the same
                    // precision must match in every bit, while numpy's values are only held to a
                    // tolerance.
                    ASSERT_TRUE(ss_test::same_bits(got, rule(sorted, kN, Ref<Real>::orders()[t])))
                        << where << " order " << t;
                    const Real np = Ref<Real>::numpy()[list[k] * kM + t];
                    // Rounding of the result, and of the order and the position
                    // (the table's orders are exact decimals) times the gap.
                    const Real q = Ref<Real>::orders()[t];
                    // No clamp is needed on i as it is in the rule, because the table's orders are
                    // at most 1 and kN is small. Only the upper neighbour can fall outside, at
                    // order 1.
                    const int64_t i = static_cast<int64_t>(q * Real(kN - 1));
                    const Real a = sorted[i], b = sorted[std::min<int64_t>(i + 1, kN - 1)];
                    const Real eps = std::numeric_limits<Real>::epsilon();
                    // The first term scales with the values and the second with the gap,
                    // multiplied by the count because an error in the order grows with n in the
                    // position. For a = 1 and b = 2 this is 12 eps + 2 kN eps; for a tie only the
                    // first term remains.
                    const Real tol = 4 * eps * (std::fabs(a) + std::fabs(b)) +
                                     2 * eps * Real(kN) * std::fabs(b - a);
                    EXPECT_NEAR(got, np, tol) << where << " order " << t;
                  }
                }
              }
              // Nothing beyond the selected variables' places.
              if (estimates & 0x10000) {
                // The packed blocks end at list.size() * kM, so everything after them must still
                // hold the marker. With no variable selected the loop covers the whole array.
                for (size_t e = list.size() * kM; e < s.q.size(); ++e) ASSERT_EQ(s.q.get(e), Real(-777));
              }
              // Only the variable-major order statistics leave one unused tail. In the other
              // layout the unused places lie inside each row, so this simple loop would not
              // describe them.
              if ((estimates & 0x20000) && osByVariable) {
                for (size_t e = list.size() * kN; e < s.os.size(); ++e) ASSERT_EQ(s.os.get(e), Real(-777));
              }
            }
}

TYPED_TEST(Quantiles, EdgeCases) {
  using Real = TypeParam;
  // n = 1: every quantile is the observation.
  {
    // With n = 1 the position is 0 for every order, and both neighbours clamp to the single value.
    // The result layout is immaterial too, since one variable has a stride of 1 in either.
    TaskRecord rec(0, Entries<Real>::precision);
    const Real x[1] = {Real(4.5)};
    const Real orders[3] = {0, Real(0.3), 1};
    Real q[3] = {0, 0, 0}, os[1] = {0};
    rec.data(1, 1, x, 0x10000);
    rec.task.quantOrderCount = rec.ints.one(3);
    rec.task.quantOrders = orders;
    rec.task.estQuantiles = q;
    rec.task.estOrderStats = os;
    rec.task.orderStatsStorage = rec.ints.one(0x20000);
    ASSERT_EQ(Entries<Real>::quantiles(rec.get(), 0x30000, 1, nullptr), 0);
    EXPECT_EQ(q[0], Real(4.5));
    EXPECT_EQ(q[1], Real(4.5));
    EXPECT_EQ(q[2], Real(4.5));
    EXPECT_EQ(os[0], Real(4.5));
  }
  // m = 0 and neither estimate bit: nothing written, 0.
  Setup<Real> s(1);
  // A count of 0 is accepted, unlike the count of -1 in the table of checks, and an estimate mask
  // of 0 is likewise a success that does nothing.
  s.rec.task.quantOrderCount = s.rec.ints.one(0);
  EXPECT_EQ(Entries<Real>::quantiles(s.rec.get(), 0x10000, 1, nullptr), 0);
  EXPECT_EQ(Entries<Real>::quantiles(s.rec.get(), 0, 1, nullptr), 0);
  for (size_t e = 0; e < s.q.size(); ++e) ASSERT_EQ(s.q.get(e), Real(-777));
  // Median of four values is the mean of the middle two.
  {
    TaskRecord rec(1, Entries<Real>::precision);
    // Deliberately unsorted: the sorted values are 1, 2, 3, 4 and the position is 1.5, so the
    // result is 0.5 * 2 + 0.5 * 3 = 2.5.
    const Real x[4] = {4, 1, 3, 2};
    const Real half[1] = {Real(0.5)};
    Real q[1] = {0};
    rec.data(1, 4, x, 0x10000);
    rec.task.quantOrderCount = rec.ints.one(1);
    rec.task.quantOrders = half;
    rec.task.estQuantiles = q;
    ASSERT_EQ(Entries<Real>::quantiles(rec.get(), 0x10000, 1, nullptr), 0);
    EXPECT_EQ(q[0], Real(2.5));
  }
}

// Infinite observations. An order that falls on a rank exactly (f = 0) gives
// that order statistic whatever its upper neighbour is: the minimum of
// {inf, 1} is 1 and the median of {1, inf, 0} is 1, where 0 times the
// infinite neighbour would make a NaN. Between two ranks an infinite
// neighbour gives an infinity, and -inf with +inf stays undefined (NaN).
// Expected values by hand; both the selection path and the sorted column.
TYPED_TEST(Quantiles, InfiniteNeighboursAtExactRanks) {
  using Real = TypeParam;
  const Real inf = std::numeric_limits<Real>::infinity(), nan = std::numeric_limits<Real>::quiet_NaN();
  struct Case {
    std::vector<Real> x, orders, expected;
  };
  // In the row with thirds, (1/3) * 3 and (2/3) * 3 round to exactly 1 and 2 in both precisions,
  // so they fall on ranks and give 2 and 7. Had the second product ended just above 2, the
  // infinite neighbour would have made the result infinite.
  const Case cases[] = {
      {{1, inf, 0}, {0, Real(0.5), 1}, {0, 1, inf}},
      {{inf, 1}, {0, 1}, {1, inf}},
      {{-inf, 5, -inf}, {0, Real(0.25), Real(0.5), 1}, {-inf, -inf, -inf, 5}},
      {{inf, inf, inf}, {0, Real(0.5), 1}, {inf, inf, inf}},
      {{1, inf, inf, inf, inf}, {0, Real(0.25), Real(0.5), 1}, {1, inf, inf, inf}},
      {{2, -inf, 7, inf}, {0, Real(1) / 3, Real(2) / 3, 1}, {-inf, 2, 7, inf}},
      {{0, inf}, {Real(0.5)}, {inf}},
      {{-inf, inf}, {Real(0.5)}, {nan}},
  };
  for (const Case& c : cases) {
    for (const int64_t estimates : {int64_t{0x10000}, int64_t{0x30000}}) {
      SCOPED_TRACE(::testing::Message() << "n " << c.x.size() << " orders " << c.orders.size() << " mask " << estimates);
      TaskRecord rec(0, Entries<Real>::precision);
      const int64_t n = static_cast<int64_t>(c.x.size()), m = static_cast<int64_t>(c.orders.size());
      std::vector<Real> q(m, Real(-777)), os(n, Real(-777));
      rec.data(1, n, c.x.data(), 0x10000);
      rec.task.quantOrderCount = rec.ints.one(m);
      rec.task.quantOrders = c.orders.data();
      rec.task.estQuantiles = q.data();
      rec.task.estOrderStats = os.data();
      rec.task.orderStatsStorage = rec.ints.one(0x10000);
      ASSERT_EQ(Entries<Real>::quantiles(rec.get(), estimates, 1, nullptr), 0);
      for (int64_t t = 0; t < m; ++t) {
        // NaN is unequal even to itself, so the undefined case needs its own test and cannot go
        // through EXPECT_EQ.
        if (std::isnan(c.expected[t]))
          EXPECT_TRUE(std::isnan(q[t])) << "order " << c.orders[t] << ": " << q[t];
        else
          EXPECT_EQ(q[t], c.expected[t]) << "order " << c.orders[t];
      }
    }
  }
}

// Counts whose work-buffer size does not fit 64 bits (2^62 values of either
// precision is 2^64 or 2^65 bytes): -4000 before an observation is read (the
// one value given stands for the rest) and nothing written.
TYPED_TEST(Quantiles, CountBeyondTheWorkBuffers) {
  using Real = TypeParam;
  // 2^62 doubles are 2^65 bytes, which wraps to 0 in 64 bits and would look like a tiny request.
  // The largest count wraps to a value just below 2^64 instead, so the two counts cover both
  // outcomes of an unchecked product.
  for (int64_t n : {int64_t{1} << 62, std::numeric_limits<int64_t>::max()}) {
    TaskRecord rec(1, Entries<Real>::precision);
    const Real x[1] = {Real(4.5)};
    const Real half[1] = {Real(0.5)};
    Real q[1] = {-777}, os[1] = {-777};
    rec.data(1, n, x, 0x10000);
    rec.task.quantOrderCount = rec.ints.one(1);
    rec.task.quantOrders = half;
    rec.task.estQuantiles = q;
    rec.task.estOrderStats = os;
    rec.task.orderStatsStorage = rec.ints.one(0x10000);
    EXPECT_EQ(Entries<Real>::quantiles(rec.get(), 0x30000, 1, nullptr), -4000) << n;
    EXPECT_EQ(q[0], Real(-777)) << n;
    EXPECT_EQ(os[0], Real(-777)) << n;
  }
}

TYPED_TEST(Quantiles, ThreadsGiveTheResultsOfOneThread) {
  using Real = TypeParam;
  // Seven variables do not divide evenly by four, so an equal split of the variables is
  // impossible.
  const int64_t p = 7, n = 5001;
  const std::vector<Real> data = ss_test::uniform<Real>(p * n, -3, 3, 11);
  const Real orders[5] = {0, Real(0.1), Real(0.5), Real(0.9), 1};
  auto run = [&](const ThreadingServiceTable* table, int64_t estimates) {
    TaskRecord rec(0, Entries<Real>::precision);
    std::vector<Real> q(p * 5, -1), os(p * n, -1);
    rec.data(p, n, data.data(), 0x20000);
    rec.task.quantOrderCount = rec.ints.one(5);
    rec.task.quantOrders = orders;
    rec.task.estQuantiles = q.data();
    rec.task.estOrderStats = os.data();
    rec.task.orderStatsStorage = rec.ints.one(0x10000);
    EXPECT_EQ(Entries<Real>::quantiles(rec.get(), estimates, 1, table), 0);
    // Appending the order statistics lets one comparison cover both results. When only quantiles
    // are requested, that part must stay at its initial -1 under every table.
    q.insert(q.end(), os.begin(), os.end());
    return q;
  };
  for (int64_t estimates : {0x10000, 0x30000}) {
    // The run without a threading table is the reference that each of the other tables has to
    // reproduce.
    const std::vector<Real> one = run(nullptr, estimates);
    EXPECT_TRUE(ss_test::same_values(run(adv_test::pool(4), estimates), one));
    EXPECT_TRUE(ss_test::same_values(run(adv_test::inline_table(4), estimates), one));
    EXPECT_TRUE(ss_test::same_values(run(adv_test::inline_table(-2), estimates), one));
  }
}

// Quantiles alone against a full sort of each variable and the rule above,
// bit for bit: sizes from 1 to 10^6, both layouts, variables with many ties,
// continuous values, ascending values and one constant value, and order sets
// of one order, the deciles, 99 percentiles, unsorted and repeated orders and
// more orders than one selection pass takes.
TYPED_TEST(Quantiles, AgainstAFullSortOverSizesAndOrderSets) {
  using Real = TypeParam;
  std::vector<std::vector<Real>> orderSets = {{Real(0.5)}, {}, {}, {}, {}};
  for (int t = 1; t < 10; ++t) orderSets[1].push_back(Real(t) / Real(10));
  for (int t = 1; t < 100; ++t) orderSets[2].push_back(Real(t) / Real(100));
  // Unsorted orders with repeats: each result has to land at the position of its order in the
  // caller's list, and equal orders must give equal results.
  orderSets[3] = {Real(0.9), Real(0.1), Real(0.5), Real(0.5), 1, 0, Real(0.25), Real(0.9), Real(1) / Real(3), 0};
  const std::vector<Real> many = ss_test::uniform<Real>(600, 0, 1, 5);
  orderSets[4] = many;
  orderSets[4].push_back(1);
  orderSets[4].push_back(0);
  constexpr int64_t p = 4;
  for (int64_t n : {1, 2, 3, 4, 5, 8, 16, 17, 18, 19, 31, 100, 1001, 4096, 65537, 1000000}) {
    const std::vector<Real> ties = ss_test::uniform<Real>(n, -20, 20, 7 + static_cast<uint32_t>(n));
    const std::vector<Real> spread = ss_test::uniform<Real>(n, -1e3, 1e3, 9 + static_cast<uint32_t>(n));
    std::vector<Real> columns(p * n);
    for (int64_t i = 0; i < n; ++i) {
      // Truncating -0.3 gives -0, and adding +0 turns that into +0. Both zeros compare equal, so a
      // sort may leave them in any order, and the bitwise comparison would then fail on the sign
      // alone.
      columns[i] = std::trunc(ties[i]) + Real(0);  // integers, +0 never -0
      columns[n + i] = spread[i];
      // Indices stay below 10^6, so they are exact in float as well and this column is strictly
      // ascending without ties.
      columns[2 * n + i] = static_cast<Real>(i);
      columns[3 * n + i] = Real(2.5);
    }
    std::vector<Real> sorted = columns;
    // Each variable is sorted within its own range of n values; sorting the whole vector would mix
    // the variables.
    for (int64_t j = 0; j < p; ++j) std::sort(sorted.begin() + j * n, sorted.begin() + (j + 1) * n);
    for (bool variableMajor : {true, false}) {
      if (!variableMajor && n == 1000000) continue;
      std::vector<Real> x(p * n);
      for (int64_t j = 0; j < p; ++j)
        for (int64_t i = 0; i < n; ++i) x[variableMajor ? j * n + i : i * p + j] = columns[j * n + i];
      for (size_t set = 0; set < orderSets.size(); ++set) {
        const std::vector<Real>& orders = orderSets[set];
        const int64_t m = static_cast<int64_t>(orders.size());
        TaskRecord rec(1, Entries<Real>::precision);
        std::vector<Real> q(p * m, Real(-777));
        rec.data(p, n, x.data(), variableMajor ? 0x10000 : 0x20000);
        rec.task.quantOrderCount = rec.ints.one(m);
        rec.task.quantOrders = orders.data();
        rec.task.estQuantiles = q.data();
        ASSERT_EQ(Entries<Real>::quantiles(rec.get(), 0x10000, 1, nullptr), 0);
        // The sorted columns are always by variable, so the expected values do not depend on the
        // layout of x. Only the input is rearranged between the two passes.
        for (int64_t j = 0; j < p; ++j)
          for (int64_t t = 0; t < m; ++t)
            ASSERT_TRUE(ss_test::same_bits(q[j * m + t], rule(sorted.data() + j * n, n, orders[t])))
                << "n " << n << " layout " << variableMajor << " set " << set << " variable " << j
                << " order " << t << ": " << q[j * m + t];
      }
    }
  }
}

TYPED_TEST(Quantiles, AllocationFailureWritesNothing) {
  using Real = TypeParam;
  Setup<Real> s(0);
  // Switched on after the setup is built, so that the failure falls into the call under test and
  // not into its preparation.
  adv_test::fail_allocations(0, 1);
  // EXPECT and not ASSERT, because ASSERT would return from the test on a wrong status and skip
  // the reset on the next line, leaving the failure mode set for later tests.
  EXPECT_EQ(Entries<Real>::quantiles(s.rec.get(), 0x30000, 1, nullptr), -4000);
  adv_test::fail_allocations(0, 0);
  for (size_t e = 0; e < s.q.size(); ++e) ASSERT_EQ(s.q.get(e), Real(-777));
  for (size_t e = 0; e < s.os.size(); ++e) ASSERT_EQ(s.os.get(e), Real(-777));
}

// Above 2^24 observations (float)(n - 1) rounds up to n: order 1 must still
// read the largest value, not one past the end.
TEST(QuantilesSingle, OrderOnePastTwoToTheTwentyFour) {
  // Floats are 2 apart here, so n - 1 = 16777219 is a tie between 16777218 and 16777220 and rounds
  // to the even one, which is n. Order 1 then gives position n, where the last valid index is n -
  // 1.
  const int64_t n = 16777220;
  std::vector<float> x(n, 1.0f);
  // The largest value sits in the interior and the smallest at the very end, with ones everywhere
  // else. Neither result can come from reading the unsorted data at its first or last place by
  // rank.
  x[n / 3] = 7.0f;
  x[n - 1] = 0.5f;
  TaskRecord rec(1, 0);
  const float orders[2] = {1.0f, 0.0f};
  float q[2] = {0, 0};
  rec.data(1, n, x.data(), 0x10000);
  rec.task.quantOrderCount = rec.ints.one(2);
  rec.task.quantOrders = orders;
  rec.task.estQuantiles = q;
  ASSERT_EQ(_joxsSSQuantiles(rec.get(), 0x10000, 1, nullptr), 0);
  EXPECT_EQ(q[0], 7.0f);
  EXPECT_EQ(q[1], 0.5f);
}

}  // namespace
