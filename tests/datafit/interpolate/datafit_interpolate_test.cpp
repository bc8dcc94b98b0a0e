// Interpolation: the entry's choices and checks, the cases of every
// evaluation kind in both precisions, cell widths and result layouts, the
// callback rows, and the decisions on callbacks, staging and derivative
// counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "df_interp_support.h"

namespace {

using df_test::Df;
using df_test::element;
using df_test::Interp;
using df_test::Outcome;
using df_test::Recorder;
using df_test::Request;
using df_test::run;

// Each test runs once per type in df_test::Reals. Where float and double behave differently, the
// bodies test sizeof(T) and expect different numbers.
template <typename T>
class Interpolate : public df_test::AllocationsDisarmed<T> {};
TYPED_TEST_SUITE(Interpolate, df_test::Reals);

template <typename T>
constexpr T kNaN = std::numeric_limits<T>::quiet_NaN();

// The values of function f, site by site, each with its nder values.
template <typename T>
std::vector<std::vector<T>> by_site(const Outcome<T>& o, const Request<T>& q, int64_t f = 0) {
  // A negative nsite means that the count is the length of the sites vector. Generated sites need
  // it set, since their vector holds only the two ends.
  const int64_t n = q.nsite >= 0 ? q.nsite : static_cast<int64_t>(q.sites.size());
  std::vector<std::vector<T>> out(static_cast<size_t>(n));
  for (int64_t s = 0; s < n; ++s)
    for (int64_t k = 0; k < o.nder; ++k) out[s].push_back(element(o, q, f, s, k));
  return out;
}
// Runs a request in both layouts and both cell widths and checks that all
// four agree; returns the layout-1, 64-bit outcome.
template <typename T>
Outcome<T> run_all(Interp<T>& spline, Request<T> q) {
  // The two runs differ only in the result hint; the cell width is the one the spline was built
  // with. Since the request is evaluated twice, a recorder attached to it logs each callback
  // twice.
  q.resulthint = 0x10;
  const Outcome<T> a = run(spline, q);
  q.resulthint = 0x20;
  const Outcome<T> b = run(spline, q);
  EXPECT_EQ(a.status, b.status);
  // Contents are compared only after success, as the two layouts leave different things in the
  // array when a request fails.
  if (a.status == 0)
    for (int64_t f = 0; f < spline.ny; ++f) {
      // The first outcome has to be read with its own hint. By now q says 0x20, and element would
      // look for the layout-1 values in the wrong places.
      Request<T> q1 = q;
      q1.resulthint = 0x10;
      const auto x = by_site(a, q1, f), y = by_site(b, q, f);
      for (size_t s = 0; s < x.size(); ++s)
        EXPECT_TRUE(df_test::same_bits(x[s], y[s])) << "layouts differ at site " << s;
    }
  return a;
}

// ---- Entry -------------------------------------------------------------------------------------
TYPED_TEST(Interpolate, KindSelection) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2};
  Recorder<T> l, r, i;
  // Each row pairs a kind with the status expected of it. Orders 2, 3, 4 and above select by
  // order, and order 0 by type. Order 0 with type 5 has nothing to evaluate with, so an interior
  // callback alone is refused and all three are needed.
  struct Case {
    int64_t order, type;
    int callbacks;  // 0 none, 1 interior only, 3 all three
    int32_t status;
  } cases[] = {{2, 0, 0, 0},      {2, 9, 0, 0},     {3, 0, 0, 0},    {3, 1, 0, 0},
               {3, 2, 0, -1011},  {4, 0, 0, 0},     {4, 5, 0, 0},    {4, 1, 0, -1011},
               {4, 64, 0, -1011}, {4, 6, 0, -1011}, {7, 3, 0, 0},    {1, 0, 0, -1011},
               {-3, 0, 0, -1011}, {0, 6, 0, 0},     {0, 7, 0, 0},    {0, 8, 0, 0},
               {0, 5, 1, -1011},  {0, 5, 3, 0},     {0, 3, 0, -1011}};
  for (const Case& c : cases) {
    // The spline is built as a valid linear one and the task's fields are then overwritten, which
    // lets the table hold combinations that have no sensible row layout. Forty coefficients are
    // ample: the largest accepted order, 7, needs 2 * 7 = 14.
    Interp<T> s(x, 0, 3, 1, {0, 1, 2}, 0, 2, 0, std::vector<T>(40, T(1)));
    s.task.get()->order = c.order;  // negative orders too
    s.task.get()->type = c.type;
    // The storage again, laid out for the order and type now in the task.
    ASSERT_EQ(Df<T>::edit_ptr(s.task.get(), 5, s.rows.data()), 0);
    Request<T> q;
    // The site is a partition point, because the lookup kind in the table would fail on another
    // site for a reason unrelated to the selection.
    q.sites = {T(0)};
    if (c.callbacks & 1) q.interior = &i;
    if (c.callbacks == 3) {
      q.left = &l;
      q.right = &r;
    }
    EXPECT_EQ(run(s, q).status, c.status) << c.order << " " << c.type;
    // A request with two errors shows which check comes first: the result hint 0x30 is reported as
    // -1028 only when the kind was accepted.
    q.resulthint = 0x30;
    EXPECT_EQ(run(s, q).status, c.status == 0 ? -1028 : -1011) << "the kind is decided first";
  }
}

TYPED_TEST(Interpolate, SearchSelection) {
  using T = TypeParam;
  const std::vector<T> rows = {0, 1, 1, 1, 2, 1};
  Interp<T> s({0, 1, 2, 3}, 0, 4, 1, {}, 0, 2, 0, rows);
  Request<T> q;
  // A NaN belongs to no cell, so the number it receives reveals which search ran: nx - 1 = 3 from
  // the hybrid search, nx = 4 from the peak and sorted ones.
  q.sites = {T(0.5), kNaN<T>};
  q.flags = 2;
  auto cell_of_nan = [&](const Request<T>& r) {
    const Outcome<T> o = run(s, r);
    EXPECT_EQ(o.status, 0);
    return o.cells[1];
  };
  EXPECT_EQ(cell_of_nan(q), 3) << "hybrid: nx - 1";
  q.datahint = {0, 0, 0, 0, 0};
  EXPECT_EQ(cell_of_nan(q), 3) << "entry 1 = 0: hybrid, entry 4 unread";
  q.datahint = {0, 1, 0, 0, 4};
  EXPECT_EQ(cell_of_nan(q), 4) << "peak at nx";
  // With the peak method chosen, entry 4 is checked. A value above nx that is not whole and a
  // negative one are both refused.
  for (T bad4 : {T(4.5), T(-0.25)}) {
    q.datahint = {0, 1, 0, 0, bad4};
    EXPECT_EQ(run(s, q).status, -1026);
  }
  // Entry 1 selects the method and has to match one of the known values; a half is refused and not
  // rounded.
  q.datahint = {0, T(0.5), 0, 0, 0};
  EXPECT_EQ(run(s, q).status, -1026);
  q.resulthint = 0x30;
  EXPECT_EQ(run(s, q).status, -1026) << "the method before the result hint";
  q.resulthint = 0x10;
  // The data hint still holds the entry that was just refused. Success here proves that it is
  // ignored for sorted sites.
  q.sitehint = 0x40;
  EXPECT_EQ(cell_of_nan(q), 4) << "sorted: the data hint is not read";
  q.sitehint = 0x44;
  q.datahint.clear();
  // From the ends 0.5 and 2.5 with three sites come 0.5, 1.5 and 2.5, one in each cell. The data
  // hint is cleared first because this hint does not take the sorted route.
  q.sites = {T(0.5), T(2.5)};
  q.nsite = 3;
  const Outcome<T> grid = run(s, q);
  EXPECT_EQ(grid.cells, (std::vector<int64_t>{1, 2, 3})) << "0x44: generated sites, hybrid";
}

TYPED_TEST(Interpolate, CellsAndEmptyRequests) {
  using T = TypeParam;
  for (uint32_t intwidth : {1u, 0u}) {
    Interp<T> s({0, 1, 2}, 0, 3, 1, {}, 0, 2, 0, {1, 1, 2, 1}, intwidth);
    Request<T> q;
    q.sites = {T(0.5), T(1.5), 5};
    // The cells start as -9, so an array still full of -9 shows that they were not written. Only
    // bit 1 of the flags matters for them.
    q.flags = 1;  // bit 1 clear: no cells
    Outcome<T> o = run(s, q);
    EXPECT_EQ(o.cells, (std::vector<int64_t>{-9, -9, -9}));
    q.flags = ~int64_t{2};  // every bit but bit 1: still no cells
    o = run(s, q);
    EXPECT_EQ(o.cells, (std::vector<int64_t>{-9, -9, -9}));
    q.flags = 2;
    o = run(s, q);
    EXPECT_EQ(o.cells, (std::vector<int64_t>{1, 2, 3})) << "width " << intwidth;
    q.flags = -1;  // bit 1 among others: the cells at the task's width only
    EXPECT_EQ(run(s, q).cells, (std::vector<int64_t>{1, 2, 3}));
    // This checks the run made with flags 2. The site 5 lies beyond the partition and continues
    // the last row: 2 + (5 - 1) = 6.
    EXPECT_EQ(o.result, (std::vector<T>{T(1.5), T(2.5), T(6)}));
    // With no order requested the result is empty and the call still succeeds, even though flags
    // ask for cells.
    q.dorder = {};
    o = run(s, q);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.result.empty());
    q.dorder = {-1};  // nder below 0 counts as 0
    EXPECT_EQ(run(s, q).status, 0);
  }
}

// Generated sites: i*h + a, h = (b - a)/(n - 1); one site is a.
TYPED_TEST(Interpolate, GeneratedSites) {
  using T = TypeParam;
  // On this line the result equals the site, so the generated sites can be read directly from the
  // result array.
  Interp<T> s({0, 1}, 0, 2, 1, {}, 0, 2, 0, {0, 1});  // the identity line
  Request<T> q;
  q.sitehint = 4;
  q.sites = {0, 1};
  // The counts cover a single site, both sides of the change from the inline to the block path at
  // 32, and 700, which is more than ten blocks of 64.
  for (int64_t n : {1, 2, 31, 32, 33, 700}) {
    q.nsite = n;
    const Outcome<T> o = run(s, q);
    // The expected site is formed by the same operations in T. Multiplying i by h and adding h
    // repeatedly round differently, so the comparison also fixes how the sites are made.
    const T h = n > 1 ? T(1) / static_cast<T>(n - 1) : T(0);
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(o.result[i], static_cast<T>(i) * h) << n << " " << i;
  }
  if (sizeof(T) == sizeof(double)) {
    q.sites = {0, T(0.7)};
    q.nsite = 36;
    EXPECT_EQ(run(s, q).result[35], T(0.7000000000000001)) << "computed, not copied from b";
  }
  // With one site the divisor n - 1 would be zero. The second end, 99, must have no influence.
  q.sites = {T(0.25), T(99)};
  q.nsite = 1;
  EXPECT_EQ(run(s, q).result, (std::vector<T>{T(0.25)}));
}

// ---- Linear ---------------------------------------------------------------------------------
TYPED_TEST(Interpolate, LinearCases) {
  using T = TypeParam;
  // Rows of 1 + 2t on [0, 1), 3 - t on [1, 3), 1 + 0.5t on [3, 4].
  const std::vector<T> x = {0, 1, 3, 4}, rows = {1, 2, 3, -1, 1, T(0.5)};
  // The three rows meet with different slopes, so a site on a point shows by its slope which row
  // was used: at 1 the slope is already -1.
  Interp<T> s(x, 0, 4, 1, {}, 0, 2, 0, rows);
  Request<T> q;
  q.sites = {-1, 0, T(0.5), 1, 3, 4, 6};
  q.dorder = {1, 1, 1};
  const auto v = by_site(run_all(s, q), q);
  // Sites outside continue the nearest row. At -1 the first gives 1 + 2 * (-1) = -1, and at 6 the
  // last gives 1 + 0.5 * 3 = 2.5. The third value of a site is the second derivative, zero for a
  // line.
  const std::vector<std::vector<T>> want = {{-1, 2, 0},         {1, 2, 0},      {2, 2, 0},
                                            {3, -1, 0},         {1, T(0.5), 0}, {T(1.5), T(0.5), 0},
                                            {T(2.5), T(0.5), 0}};
  EXPECT_EQ(v, want);
  // Orders not asked for leave no gap in the result, so these are seven slopes in a row and not
  // value-slope pairs.
  q.dorder = {0, 1};
  EXPECT_EQ(run_all(s, q).result, (std::vector<T>{2, 2, 2, -1, T(0.5), T(0.5), T(0.5)}));
  q.dorder = {0, 0, 1};
  EXPECT_EQ(run_all(s, q).result, std::vector<T>(7, T(0))) << "nothing written";
  // Value and second derivative without the slope: the zero has to land in slot 1, directly after
  // the value.
  q.dorder = {1, 0, 1};
  EXPECT_EQ(by_site(run_all(s, q), q)[2], (std::vector<T>{2, 0}));
  // Two points: one line, continued on both sides.
  Interp<T> two({0, 2}, 0, 2, 1, {}, 0, 2, 0, {1, 3});
  Request<T> r;
  r.sites = {-1, 1, 5};
  EXPECT_EQ(run_all(two, r).result, (std::vector<T>{-2, 4, 16}));
  // Uniform partition 0 .. 10, 11 points: 3.5 is row 3, t = 0.5.
  std::vector<T> urows(20);
  // Row i is 10i + (i + 1)t, so both the row and the slope can be told from a value: 30 + 4 * 0.5
  // = 32 at the site 3.5. The reported cell is 4 because cells count from 1.
  for (int i = 0; i < 10; ++i) {
    urows[2 * i] = static_cast<T>(i * 10);
    urows[2 * i + 1] = static_cast<T>(i + 1);
  }
  Interp<T> u({0, 10}, 4, 11, 1, {}, 0, 2, 0, urows);
  Request<T> p;
  p.sites = {T(3.5)};
  p.flags = 2;
  const Outcome<T> o = run_all(u, p);
  EXPECT_EQ(o.cells, (std::vector<int64_t>{4}));
  EXPECT_EQ(o.result, (std::vector<T>{T(32)}));
}

TYPED_TEST(Interpolate, LinearCallbacks) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 3, 4}, rows = {1, 2, 3, -1, 1, T(0.5)};
  Interp<T> s(x, 0, 4, 1, {}, 0, 2, 0, rows);
  Recorder<T> right;
  right.marker = 100;
  Request<T> q;
  // The last point, 4, already belongs to the right region, while 3.9 is still evaluated by the
  // kernel.
  q.sites = {T(3.9), 4, 9};
  q.right = &right;
  const Outcome<T> o = run_all(s, q);
  // The first value is written as the kernel forms it, with 3.9 rounded to T before the
  // subtraction, so that exact equality holds in float as well.
  EXPECT_EQ(o.result, (std::vector<T>{T(1) + T(0.5) * (T(3.9) - T(3)), 100, 100}));
  EXPECT_EQ(right.indices, (std::vector<int64_t>{2, 2, 2, 2})) << "row nx - 2, both layouts";
  EXPECT_EQ(right.sites[0], T(4));
  // A site at x[0] is interior, one below it left.
  Recorder<T> left, inside;
  left.marker = -50;
  inside.marker = 7;
  Request<T> r;
  // The regions are: left below x[0], interior from x[0] up to but not including x[nx-1], and
  // right from x[nx-1] on. With no right callback the site 4 falls to the kernel, 1 + 0.5 * 1 =
  // 1.5. The recorders are read afterwards, so a single run is used.
  r.sites = {std::nextafter(T(0), T(-1)), 0, T(2), T(4)};
  r.left = &left;
  r.interior = &inside;
  const Outcome<T> b = run(s, r);
  EXPECT_EQ(b.result, (std::vector<T>{-50, 7, 7, T(1.5)}));
  EXPECT_EQ(left.indices, (std::vector<int64_t>{0}));
  EXPECT_EQ(inside.indices, (std::vector<int64_t>{0, 1}));
}

// ---- Quadratic ---------------------------------------------------------------------------------
TYPED_TEST(Interpolate, QuadraticCases) {
  using T = TypeParam;
  // Type 0 rows: 1 + t + t^2, 3 + 3t - t^2, 5 + t + 0.5 t^2.
  const std::vector<T> rows = {1, 1, 1, 3, 3, -1, 5, 1, T(0.5)};
  Interp<T> s({0, 1, 2, 3}, 0, 4, 1, {}, 0, 3, 0, rows);
  Request<T> q;
  // The sites 1 and 2 are points and must use the row to their right at t = 0, where the values
  // are the row's own coefficients. At 2.5 the last row gives 5 + 0.5 + 0.125 = 5.625.
  q.sites = {1, 2, T(2.5)};
  q.dorder = {1, 1, 1, 1};
  const auto v = by_site(run_all(s, q), q);
  EXPECT_EQ(v[0], (std::vector<T>{3, 3, -2, 0}));
  EXPECT_EQ(v[1], (std::vector<T>{5, 1, 1, 0}));
  EXPECT_EQ(v[2], (std::vector<T>{T(5.625), T(1.5), 1, 0}));
  q.dorder = {0, 0, 1};
  EXPECT_EQ(run_all(s, q).result, (std::vector<T>{-2, 1, 1}));
}

// Type 1: the row is chosen by the knot inside the site's cell.
TYPED_TEST(Interpolate, QuadraticKnotRows) {
  using T = TypeParam;
  // Row r: r*10 + t (c0 = 10 r, c1 = 1, c2 = 0), so the value tells the row
  // and t. Rows centred on their points.
  auto rows_for = [](int64_t n) {
    std::vector<T> r;
    for (int64_t k = 0; k < n; ++k) r.insert(r.end(), {static_cast<T>(10 * k), 1, 0});
    return r;
  };
  // The value of row r at s, as the kernel forms it.
  auto at = [](int64_t r, T s, T centre) {
    // The zero quadratic term and the order of operations are kept, since the expected numbers are
    // compared exactly with the kernel's.
    return (T(0) * (s - centre) + T(1)) * (s - centre) + static_cast<T>(10 * r);
  };
  {
    // A full list has nx + 1 entries: the first point, one knot in each cell, the last point. The
    // site 0.25 lies on a knot and takes row 1, giving 10 + (0.25 - 1) = 9.25. Sites outside use
    // the first and last row.
    Interp<T> s({0, 1, 2}, 0, 3, 1, {}, 0, 3, 1, rows_for(3), 1, {0, T(0.25), T(1.5), 2}, 8);
    Request<T> q;
    q.sites = {T(0.2), T(0.25), T(1.4), T(1.5), 2, -1, 3};
    const std::vector<T> want = {at(0, T(0.2), 0), at(1, T(0.25), 1), at(1, T(1.4), 1),
                                 at(2, T(1.5), 2), at(2, 2, 2),       at(0, -1, 0),
                                 at(2, 3, 2)};
    EXPECT_EQ(run_all(s, q).result, want) << "full list";
  }
  {
    Interp<T> s({0, 1, 2}, 0, 3, 1, {}, 0, 3, 1, rows_for(3), 1, {}, 8);
    Request<T> q;
    q.sites = {T(0.4), T(0.6), T(0.5)};
    EXPECT_EQ(run_all(s, q).result,
              (std::vector<T>{at(0, T(0.4), 0), at(1, T(0.6), 1), at(1, T(0.5), 1)}))
        << "midpoints; a site on a knot takes the right row";
  }
  {
    // Two knots are given for five points. The results fit inner knots at 0.5, 1.5, 2.5 and 3.5
    // with the given pair as first and last: 1.4 lies below 1.5 and takes row 1, 2.7 lies above
    // 2.5 and takes row 3.
    Interp<T> s({0, 1, 2, 3, 4}, 0, 5, 1, {}, 0, 3, 1, rows_for(5), 1, {T(0.5), T(3.5)}, 12);
    Request<T> q;
    q.sites = {T(2.7), T(1.4), T(3.6)};
    EXPECT_EQ(run_all(s, q).result,
              (std::vector<T>{at(3, T(2.7), 3), at(1, T(1.4), 1), at(4, T(3.6), 4)}))
        << "compact form";
  }
  {
    // The midpoint 2.5 separates the two sites, though both are in the same cell. The site 2.6
    // uses row 3 with a negative offset of about -0.4.
    Interp<T> s({0, 4}, 4, 5, 1, {}, 0, 3, 1, rows_for(5), 1, {}, 8);
    Request<T> q;
    q.sites = {T(2.4), T(2.6)};
    EXPECT_EQ(run_all(s, q).result, (std::vector<T>{at(2, T(2.4), 2), at(3, T(2.6), 3)}))
        << "uniform: the centre x[0] + r*step";
  }
  {
    Interp<T> s({0, 2}, 0, 2, 1, {}, 0, 3, 1, rows_for(2), 1, {}, 8);
    Request<T> q;
    // The single midpoint is 1, and a site on it goes to row 1, centred at 2: 10 + (1 - 2) = 9.
    q.sites = {T(0.9), 1, 5};
    EXPECT_EQ(run_all(s, q).result, (std::vector<T>{at(0, T(0.9), 0), at(1, 1, 2), at(1, 5, 2)}))
        << "two points";
  }
  {
    // The callback gets the row chosen by the knot.
    Interp<T> s({0, 1, 2}, 0, 3, 1, {}, 0, 3, 1, rows_for(3), 1, {0, T(0.5), T(1.5), 2}, 8);
    Recorder<T> inside;
    Request<T> q;
    // The site 0.75 is in the first cell but right of its knot, so it reports 1, where the cell
    // index would be 0.
    q.sites = {T(0.75), T(0.25), T(1.75)};
    q.interior = &inside;
    run(s, q);
    EXPECT_EQ(inside.indices, (std::vector<int64_t>{1, 0, 2}));
  }
}

// ---- Cubic and general order ----------------------------------------------------------------
TYPED_TEST(Interpolate, CubicCases) {
  using T = TypeParam;
  // 1 + 2t + 3t^2 + 4t^3 on [0, 1), 2 - t + t^3 on [1, 2].
  Interp<T> s({0, 1, 2}, 0, 3, 1, {}, 0, 4, 0, {1, 2, 3, 4, 2, -1, 0, 1});
  Request<T> q;
  q.sites = {0, T(0.5), 2, 3};
  q.dorder = {1, 1, 1, 1, 1};
  const auto v = by_site(run_all(s, q), q);
  EXPECT_EQ(v[0], (std::vector<T>{1, 2, 6, 24, 0}));
  EXPECT_EQ(v[1], (std::vector<T>{T(3.25), T(8), T(18), 24, 0}));
  EXPECT_EQ(v[2], (std::vector<T>{2, 2, 6, 6, 0})) << "x[nx-1]: row nx-2 at t = 1";
  EXPECT_EQ(v[3], (std::vector<T>{8, 11, 12, 6, 0}));
  // Slope and third derivative alone, packed side by side. Such a request has a gap, so it cannot
  // rely on the values being the leading orders.
  q.dorder = {0, 1, 0, 1};
  EXPECT_EQ(by_site(run_all(s, q), q)[1], (std::vector<T>{8, 24}));
  q.dorder = {0, 0, 1};
  EXPECT_EQ(run_all(s, q).result, (std::vector<T>{6, 18, 6, 12}));
  // Uniform: ends 0 and 1, five points, the site 0.6 on row 2 at t = 0.1.
  std::vector<T> rows(16, T(0));
  // Row r is r + t, so the whole part of a value inside the partition names the row.
  for (int r = 0; r < 4; ++r) {
    rows[4 * r] = static_cast<T>(r);
    rows[4 * r + 1] = 1;
  }
  Interp<T> u({0, 1}, 4, 5, 1, {}, 0, 4, 2, rows);
  Request<T> p;
  p.sites = {T(0.6)};
  EXPECT_EQ(run_all(u, p).result, (std::vector<T>{T(2) + (T(0.6) - T(0.5))}));
}

TYPED_TEST(Interpolate, GeneralOrderCases) {
  using T = TypeParam;
  // Order 5 on one cell: 1 + t + t^2 + t^3 + t^4.
  Interp<T> s({0, 2}, 0, 2, 1, {}, 0, 5, 0, {1, 1, 1, 1, 1});
  Request<T> q;
  q.sites = {1};
  q.dorder = {1, 1, 1, 1, 1};
  EXPECT_EQ(run_all(s, q).result, (std::vector<T>{5, 10, 20, 30, 24}));
  // Orders five and six do not exist for five coefficients. They still take up slots and come out
  // as zeros.
  q.dorder = std::vector<int64_t>(7, 1);
  EXPECT_EQ(run_all(s, q).result, (std::vector<T>{5, 10, 20, 30, 24, 0, 0}));
  q.dorder = {0, 0, 1};
  EXPECT_EQ(run_all(s, q).result, (std::vector<T>{20}));
  // Order 6, first and second derivatives by the general path.
  Interp<T> six({0, 2}, 0, 2, 1, {}, 0, 6, 0, {0, 0, 0, 0, 0, 1});
  q.dorder = {0, 1, 1};
  q.sites = {2};
  EXPECT_EQ(run_all(six, q).result, (std::vector<T>{80, 160}));
  // Orders 10 and 11: the frame array, then a block of 8k (4k) bytes.
  for (int64_t k : {10, 11}) {
    std::vector<T> row(static_cast<size_t>(k), T(0));
    row[k - 1] = 1;
    Interp<T> g({0, 1}, 0, 2, 1, {}, 0, k, 0, row);
    Request<T> r;
    r.sites = {1};
    r.dorder = {1, 0, 1};
    // The largest size is kept until it is reset, so it is cleared here to measure only the runs
    // that follow.
    df_test::reset_largest_allocation();
    const int64_t before = df_test::allocations_made();
    const Outcome<T> o = run_all(g, r);
    // The row is t^(k-1) at t = 1, so the second derivative is (k - 1)(k - 2): 72 for order 10 and
    // 90 for order 11.
    EXPECT_EQ(o.result, (std::vector<T>{1, static_cast<T>((k - 1) * (k - 2))}));
    // run_all evaluates twice, so one block per call shows up as 2.
    EXPECT_EQ(df_test::allocations_made() - before, k > 10 ? 2 : 0) << "one block per call";
    if (k > 10) {
      EXPECT_EQ(df_test::largest_allocation(), k * static_cast<int64_t>(sizeof(T)));
      r.resulthint = 0x20;
      // The third argument of run is the value the result is filled with beforehand. The sevens
      // read below are therefore an untouched array and not a result.
      EXPECT_EQ(df_test::fail_each_allocation([&] { return run(g, r, T(7)).status; }, [] {}), 1);
      df_test::fail_allocation_in(1);
      EXPECT_EQ(run(g, r, T(7)).result, (std::vector<T>{7, 7})) << "layout 0: nothing written";
    }
  }
  // Order 0 with all three callbacks: every site to exactly one callback.
  Interp<T> none({0, 1, 2}, 0, 3, 1, {}, 0, 0, 3, {});
  Recorder<T> l, i, r;
  l.marker = 1;
  i.marker = 2;
  r.marker = 3;
  Request<T> c;
  c.sites = {-1, 0, T(1.5), 2, kNaN<T>};
  c.left = &l;
  c.interior = &i;
  c.right = &r;
  EXPECT_EQ(run(none, c).result, (std::vector<T>{1, 2, 2, 3, 2}));
  EXPECT_EQ(l.indices.size() + i.indices.size() + r.indices.size(), 5u);
}

// ---- Step-wise constant
// ---------------------------------------------------------------------------
TYPED_TEST(Interpolate, StepwiseCases) {
  using T = TypeParam;
  const std::vector<T> sites = {-1, 0, T(0.5), 1, 2, T(2.5), 3, 4};
  // From the right a site takes the value of the last point at or below it; from the left, of the
  // last point strictly below it. They differ only on points after the first: at 1 they give 11
  // and 10. Left of the partition both use the first value.
  const std::vector<T> from_right = {10, 10, 10, 11, 12, 12, 13, 13};
  const std::vector<T> from_left = {10, 10, 10, 10, 11, 12, 12, 13};
  for (bool uniform : {false, true}) {
    for (uint32_t intwidth : {1u, 0u}) {
      const std::vector<T> x = uniform ? std::vector<T>{0, 3} : std::vector<T>{0, 1, 2, 3};
      Interp<T> right(x, uniform ? 4 : 0, 4, 1, {10, 11, 12, 13}, 0, 0, 7, {}, intwidth);
      Interp<T> left(x, uniform ? 4 : 0, 4, 1, {10, 11, 12, 13}, 0, 0, 8, {}, intwidth);
      Request<T> q;
      q.sites = sites;
      EXPECT_EQ(run_all(right, q).result, from_right);
      EXPECT_EQ(run_all(left, q).result, from_left);
      // Only the first derivative is asked for. It is zero for a step function, and the function
      // value must not slip into its slot.
      q.dorder = {0, 1};
      EXPECT_EQ(run_all(right, q).result, std::vector<T>(8, T(0))) << "no value asked";
      q.dorder = {1, 1};
      const Outcome<T> two = run_all(left, q);
      for (size_t s = 0; s < sites.size(); ++s) {
        EXPECT_EQ(two.result[2 * s], from_left[s]);
        EXPECT_EQ(two.result[2 * s + 1], 0);
      }
    }
  }
  // The step back compares exactly.
  Interp<T> left({0, 1, 2, 3}, 0, 4, 1, {10, 11, 12, 13}, 0, 0, 8, {});
  Request<T> q;
  // One representable number above 2 is already past the step and gives 12, while 2 itself gives
  // 11. A comparison with any tolerance would merge the two.
  q.sites = {std::nextafter(T(2), T(3)), 2};
  EXPECT_EQ(run_all(left, q).result, (std::vector<T>{12, 11}));
  // Point-major values: function 1 at point k is element 2k + 1.
  Interp<T> pm({0, 1, 2, 3}, 0, 4, 2, {0, 1, 2, 3, 4, 5, 6, 7}, 0x20, 0, 7, {});
  q.sites = {T(0.5), T(2.5)};
  const Outcome<T> o = run_all(pm, q);
  EXPECT_EQ(element(o, q, 1, 0, 0), 1);
  EXPECT_EQ(element(o, q, 1, 1, 0), 5);
  EXPECT_EQ(element(o, q, 0, 1, 0), 4);
}

TYPED_TEST(Interpolate, StepwiseCallbacks) {
  using T = TypeParam;
  const bool single = sizeof(T) == sizeof(float);
  Interp<T> right({0, 1, 2}, 0, 3, 1, {10, 20, 30}, 0, 0, 7, {});
  Interp<T> left({0, 1, 2}, 0, 3, 1, {10, 20, 30}, 0, 0, 8, {});
  Recorder<T> l, r;
  l.marker = -1;
  r.marker = -2;
  Request<T> q;
  // The left callback is set but no site lies there, so the kernel handles 3 itself with the last
  // point's value, 30. The second run moves the callback to the right region and the same site now
  // gets the marker.
  q.sites = {3, T(1.5)};
  q.left = &l;
  EXPECT_EQ(run(right, q).result, (std::vector<T>{30, 20}));
  q.left = nullptr;
  q.right = &r;
  EXPECT_EQ(run(right, q).result, (std::vector<T>{-2, 20}));
  // The index passed for a site beyond the end depends on the precision here: 2 in double, 1 in
  // float. The step from the left reports 1 in both.
  EXPECT_EQ(r.indices, (std::vector<int64_t>{single ? 1 : 2})) << "cell nx, type 7";
  r.indices.clear();
  q.sites = {2};
  run(left, q);
  EXPECT_EQ(r.indices, (std::vector<int64_t>{1})) << "type 8 at the right end";
}

// ---- Lookup ---------------------------------------------------------------------------------
TYPED_TEST(Interpolate, LookupCases) {
  using T = TypeParam;
  Interp<T> s({0, T(0.5), 2}, 0, 3, 1, {7, 8, 9}, 0, 0, 6, {});
  Request<T> q;
  q.sites = {0, T(0.5), 2};
  EXPECT_EQ(run_all(s, q).result, (std::vector<T>{7, 8, 9}));
  // Between two points, left and right of the partition, NaN, and the next representable number
  // after a point: with listed points the lookup accepts only exact matches.
  for (T bad : {T(1), T(-1), T(3), kNaN<T>, std::nextafter(T(0.5), T(1))}) {
    q.sites = {0, bad, 2};
    const Outcome<T> o = run(s, q);
    EXPECT_EQ(o.status, -1022) << bad;
    // In layout 1 the caller's array is written directly and is zeroed first, so the value for the
    // good first site is missing too. The layout-0 run below leaves the array as it was.
    EXPECT_EQ(o.result, std::vector<T>(3, T(0))) << "zeroed, nothing written";
    q.resulthint = 0x20;
    EXPECT_EQ(run(s, q).result, std::vector<T>(3, T(-555))) << "layout 0: untouched";
    q.resulthint = 0x10;
  }
  q.sites = {T(0.5)};
  // The number of values asked for is the sum of the entries and has to be 1, so {1, 1}, {2} and
  // the empty list give -1024. The list {0, 1} adds up to 1 but asks for the slope, which has its
  // own status.
  struct Request1 {
    std::vector<int64_t> dorder;
    int32_t status;
  } requests[] = {{{1}, 0}, {{1, 1}, -1024}, {{0, 1}, -1025}, {{2}, -1024}, {{}, -1024}};
  for (const auto& r : requests) {
    q.dorder = r.dorder;
    EXPECT_EQ(run(s, q).status, r.status);
    q.nsite = 0;
    EXPECT_EQ(run(s, q).status, r.status) << "also without sites";
    q.nsite = -1;
  }
  q.dorder = {1};
  // A right callback gets the last point's index; the others their values.
  Recorder<T> right;
  right.marker = 99;
  // The site 2 is the last point and so in the right region. The callback receives that point's
  // index, 2, not a cell's.
  q.sites = {2, T(0.5)};
  q.right = &right;
  EXPECT_EQ(run(s, q).result, (std::vector<T>{99, 8}));
  EXPECT_EQ(right.indices, (std::vector<int64_t>{2}));
  // An interior callback for every site; the request is not looked at.
  Recorder<T> inside;
  q.right = nullptr;
  q.interior = &inside;
  q.sites = {0, T(0.5)};
  // This request would give -1024 if the kernel looked up a site itself. Both sites go to the
  // interior callback, so it succeeds.
  q.dorder = {1, 1};
  EXPECT_EQ(run(s, q).status, 0);
  EXPECT_EQ(inside.indices, (std::vector<int64_t>{0, 1}));
  // Only the right callback: the interior site fails the request first.
  q.interior = nullptr;
  q.right = &right;
  right.indices.clear();
  // The site 0.5 has no callback and needs the lookup, so the two requested orders fail the call
  // before the callback for site 2 is reached.
  q.sites = {T(0.5), 2};
  EXPECT_EQ(run(s, q).status, -1024);
  EXPECT_TRUE(right.indices.empty());
}

TYPED_TEST(Interpolate, LookupUniform) {
  using T = TypeParam;
  if constexpr (sizeof(T) == sizeof(double)) {
    std::vector<T> y(11);
    for (int i = 0; i < 11; ++i) y[i] = static_cast<T>(i);
    Interp<T> s({0, 1}, 4, 11, 1, y, 0, 0, 6, {});
    const T step = T(1) / T(10);
    Request<T> q;
    q.flags = 2;
    // The second site is just left of point 3 and so in the cell that starts at point 2. It is too
    // far from that point and matches only when the cell's right end is tried as well.
    q.sites = {0.30000000000000004, 3 * step - 0x1p-41};
    Outcome<T> o = run(s, q);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.result, (std::vector<T>{3, 3}));
    EXPECT_EQ(o.cells[1], 3) << "matched by the second test";
    q.sites = {2 * step + 0x1p-40};  // |d1| exactly at the tolerance
    EXPECT_EQ(run(s, q).result, (std::vector<T>{2}));
    // Both sites lie beyond the last point by far more than the tolerance, so neither is drawn
    // back to it.
    q.sites = {10 * step + 0.05, 11 * step};
    EXPECT_EQ(run(s, q).status, -1022);
  } else {
    Interp<T> s({0, 2}, 4, 3, 1, {10, 20, 30}, 0, 0, 6, {});
    Request<T> q;
    // The offsets of 0.0001 are inside the float tolerance of 2^-12, about 0.00024, and 0.0003 is
    // outside. The site -0.0001 is near enough to point 0 but still fails, because it lies left of
    // the partition.
    q.sites = {T(0.9999), T(1.0001), 2};
    EXPECT_EQ(run(s, q).result, (std::vector<T>{20, 20, 30}));
    for (T bad : {T(1.0003), T(3), T(-0.0001)}) {
      q.sites = {bad};
      EXPECT_EQ(run(s, q).status, -1022) << bad;
    }
  }
}

// Sites near the tolerance of a uniform lookup: the inline path (31 sites)
// and the block path (32) accept and reject the same sites.
TYPED_TEST(Interpolate, LookupPathsAgree) {
  using T = TypeParam;
  std::vector<T> y(11);
  for (int i = 0; i < 11; ++i) y[i] = static_cast<T>(i);
  Interp<T> s({T(0.1), T(3.3)}, 4, 11, 1, y, 0, 0, 6, {});
  const T tol = sizeof(T) == 8 ? T(0x1p-40) : T(0x1p-12);
  const T step = (T(3.3) - T(0.1)) / T(10);
  std::vector<T> near;
  // For each inner point and side, three neighbouring values are tried, starting at the tolerance
  // and moving towards zero. Above a point they move inwards, below it outwards. If the two paths
  // formed the point or the difference differently, they would disagree here first.
  for (int k = 1; k < 10; ++k) {
    const T p = T(0.1) + static_cast<T>(k) * step;
    for (T off : {tol, -tol}) {
      T v = p + off;
      for (int u = 0; u < 3; ++u) {
        near.push_back(v);
        v = std::nextafter(v, T(0));
      }
    }
  }
  for (T site : near) {
    Request<T> a, b;
    // The list repeats one site, so a rejection can be traced to it, and the length alone decides
    // between the paths.
    a.sites.assign(31, site);
    b.sites.assign(32, site);
    const Outcome<T> oa = run(s, a), ob = run(s, b);
    EXPECT_EQ(oa.status, ob.status) << site;
    // A rejection on both paths is agreement enough; there is no result to compare then.
    if (oa.status == 0) {
      EXPECT_EQ(oa.result[0], ob.result[0]) << site;
    }
  }
}

// ---- Decisions on callbacks and counts
// ----------------------------------------------------------- Several functions with callbacks: the
// kernel evaluates every function at the sites it handles itself; a callback's values go to every
// function.
TYPED_TEST(Interpolate, CallbackRowWithSeveralFunctions) {
  using T = TypeParam;
  const std::vector<T> rows = {1, 1, 2, 2, 10, -1, 20, -2};  // two linear functions
  Interp<T> s({0, 1, 2}, 0, 3, 2, {}, 0, 2, 0, rows);
  // Five sites run inline, 40 use the block path, and 700 exceed the 512 above which the threaded
  // split begins.
  for (int64_t nsite : {5, 40, 700}) {
    for (const auto* table : {df_test::as_service(qor_test::inline_threading_table()),
                              df_test::as_service(qor_test::pool_threading_table(2))}) {
      Recorder<T> right;
      right.marker = 50;
      Request<T> q;
      q.table = table;
      // The pattern 0, 0.5, 1, 1.5, 2 repeats, so one site in five is the right end and goes to
      // the callback, scattered among sites the kernel evaluates.
      for (int64_t i = 0; i < nsite; ++i) q.sites.push_back(static_cast<T>(i % 5) * T(0.5));
      q.right = &right;
      q.dorder = {1, 1};
      for (int64_t hint : {0x10, 0x20}) {
        q.resulthint = hint;
        const Outcome<T> o = run(s, q);
        ASSERT_EQ(o.status, 0);
        for (int64_t i = 0; i < nsite; ++i) {
          const T site = q.sites[i];
          for (int64_t f = 0; f < 2; ++f) {
            // Rows are stored function by function, two cells of two coefficients each. Function 1
            // in the second cell starts at index 4 + 2 = 6.
            const T* row = &rows[4 * f + (site >= 1 ? 2 : 0)];
            const T t = site - (site >= 1 ? T(1) : T(0));
            const bool cb = site >= 2;
            // The recorder writes its marker to the first slot and the marker plus one to the
            // second, so 50 and 51 also show that the slots are in order for both functions.
            EXPECT_EQ(element(o, q, f, i, 0), cb ? T(50) : row[1] * t + row[0])
                << nsite << " " << f;
            EXPECT_EQ(element(o, q, f, i, 1), cb ? T(51) : row[1]);
          }
        }
      }
    }
  }
}

// A negative callback result ends the kernel at once; other results are the
// status only in single precision.
TYPED_TEST(Interpolate, CallbackStatus) {
  using T = TypeParam;
  const bool single = sizeof(T) == sizeof(float);
  Interp<T> s({0, 1, 2}, 0, 3, 1, {}, 0, 2, 0, {0, 1, 1, 1});
  for (int64_t nsite : {5, 40}) {
    Recorder<T> inside;
    inside.marker = 9;
    inside.result = 5;
    // Calls count from 0, so the third one fails. The earlier ones return 5, and the final status
    // must still be the negative one.
    inside.fail_at = 2;
    Request<T> q;
    q.sites.assign(static_cast<size_t>(nsite), T(0.5));
    q.interior = &inside;
    const Outcome<T> o = run(s, q);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(inside.indices.size(), 3u) << "no later callback";
    if (nsite < 32) {  // the caller's array is the block: what was done stays
      EXPECT_EQ(o.result[0], 9);
      EXPECT_EQ(o.result[1], 9);
      EXPECT_EQ(o.result[3], 0) << "later sites untouched after the zeroing";
    } else {
      EXPECT_EQ(o.result, std::vector<T>(o.result.size(), T(-555))) << "staged, not copied";
    }
    inside.fail_at = -1;
    inside.result = 5;
    // With no failing call the positive result decides: float returns it, double returns 0. A
    // caller cannot read a positive status in the same way for both precisions.
    EXPECT_EQ(run(s, q).status, single ? 5 : 0);
    inside.result = 1000;
    EXPECT_EQ(run(s, q).status, single ? 1000 : 0);
  }
}

// With no derivative order asked for the callbacks are still called once per
// site, and what a callback writes at its slot stays out of the (empty) result
// array and off the routine's own staging.
TYPED_TEST(Interpolate, CallbacksWithNothingAskedFor) {
  using T = TypeParam;
  const bool single = sizeof(T) == sizeof(float);
  Interp<T> s({0, 1, 2, 3}, 0, 4, 2, {}, 0, 2, 0, {0, 1, 1, 1, 2, 1, 5, 1, 6, 1, 7, 1});
  for (const std::vector<int64_t>& dorder : {std::vector<int64_t>{}, std::vector<int64_t>{0, 0}}) {
    for (int64_t nsite : {5, 40}) {
      for (int64_t hint : {0x10, 0x20}) {
        Recorder<T> inside, right;
        // The recorders write a value even though no slot exists for it, which is the case that
        // could damage memory around an empty result.
        inside.always_value = right.always_value = true;
        inside.marker = 7;
        right.marker = 8;
        inside.result = 3;
        right.result = 4;
        Request<T> q;
        // Both site counts are multiples of 5, so exactly three fifths of the sites are interior.
        // The site 3 is the last point and counts as right.
        for (int64_t i = 0; i < nsite; ++i) q.sites.push_back(static_cast<T>(i % 5));  // 0 .. 4
        q.dorder = dorder;
        q.resulthint = hint;
        q.interior = &inside;
        q.right = &right;
        q.table = df_test::as_service(qor_test::inline_threading_table());
        const Outcome<T> o = run(s, q);  // checks the guard zones around the empty results
        EXPECT_TRUE(o.result.empty());
        // Sites 0, 1, 2 interior, 3 and 4 right; the last site is a right one.
        EXPECT_EQ(inside.indices.size(), static_cast<size_t>(nsite / 5 * 3)) << nsite;
        EXPECT_EQ(right.indices.size(), static_cast<size_t>(nsite / 5 * 2)) << nsite;
        // The last site is 4, handled by the right callback, so its result 4 is the status in
        // float and not the interior callback's 3.
        EXPECT_EQ(o.status, single ? 4 : 0) << nsite << " " << hint;
      }
    }
  }
}

// Inline staging is sized to the call.
TYPED_TEST(Interpolate, InlineStaging) {
  using T = TypeParam;
  const int64_t limit = sizeof(T) == sizeof(double) ? 512 : 768;
  // For double this gives 512 / 31 + 1 = 17 functions and 527 values, where 16 would need 496 and
  // fit. For float it gives 25 functions and 775 values against 768.
  const int64_t ny = limit / 31 + 1;  // 31 sites, one value each: just over the frame
  std::vector<T> rows;
  for (int64_t f = 0; f < ny; ++f) rows.insert(rows.end(), {static_cast<T>(f), 1});
  Interp<T> s({0, 1}, 0, 2, ny, {}, 0, 2, 0, rows);
  Recorder<T> left;
  Request<T> q;
  q.sites.assign(31, T(0.5));
  // No site lies left of 0, so the callback is not used for a value. It only selects the callback
  // row, which needs staging in layout 0.
  q.left = &left;
  q.resulthint = 0x20;
  const int64_t before = df_test::allocations_made();
  Outcome<T> o = run(s, q);
  EXPECT_EQ(df_test::allocations_made() - before, 1) << "a heap block for the staging";
  // Row f is f + t and the last of the 31 sites is read, so a staging block copied short or in the
  // wrong function order would show.
  for (int64_t f = 0; f < ny; ++f) EXPECT_EQ(element(o, q, f, 30, 0), static_cast<T>(f) + T(0.5));
  df_test::fail_allocation_in(1);
  o = run(s, q);
  EXPECT_EQ(o.status, -1001);
  EXPECT_EQ(o.result, std::vector<T>(o.result.size(), T(-555))) << "nothing written";
  q.resulthint = 0x10;  // the callback row writes layout 1 directly
  const int64_t again = df_test::allocations_made();
  EXPECT_EQ(run(s, q).status, 0);
  EXPECT_EQ(df_test::allocations_made() - again, 0);
}

// At most nder values per site, whatever the derivative flags add up to.
TYPED_TEST(Interpolate, DerivativeCountBound) {
  using T = TypeParam;
  struct Kind {
    int64_t order, type;
    std::vector<T> rows;
  } kinds[] = {{2, 0, {1, 2, 3, 4}},
               {3, 0, {1, 2, 3, 4, 5, 6}},
               {4, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
               {6, 0, {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}},
               {0, 7, {}}};
  for (const Kind& k : kinds) {
    Interp<T> s({0, 1, 2}, 0, 3, 1, {1, 2, 3}, 0, k.order, k.type, k.rows);
    Request<T> q;
    q.sites = {T(0.5), T(1.5)};
    // The number of values per site is the sum of the entries, here 1 - 1 + 1 + 1 - 1 = 1, so the
    // array has room for one value per site. Writing one for each positive entry would run past
    // its end.
    q.dorder = {1, -1, 1, 1, -1};  // nder 1, four orders flagged
    const Outcome<T> o = run(s, q);
    EXPECT_EQ(o.status, 0);
    ASSERT_EQ(o.result.size(), 2u);
    q.dorder = {1};
    EXPECT_TRUE(df_test::same_bits(o.result, run(s, q).result)) << "the value alone";
    q.dorder = {1, 1, -2, 1};  // nder 1 again
    EXPECT_TRUE(df_test::same_bits(o.result, run(s, q).result));
    // The sum is again 1, but the value itself is not asked for. The first order asked for, the
    // slope, must take the single slot and the later ones must be dropped.
    q.dorder = {0, 1, 1, 1, -2};  // nder 1 on the per-site path: the slope alone
    const Outcome<T> per_site = run(s, q);
    q.dorder = {0, 1};
    EXPECT_TRUE(df_test::same_bits(per_site.result, run(s, q).result));
  }
}

// Cells a search callback delivers out of range are stored as delivered and
// clamped before evaluation.
TYPED_TEST(Interpolate, DeliveredCellsOutOfRange) {
  using T = TypeParam;
  Interp<T> s({0, 1, 2}, 0, 3, 1, {}, 0, 2, 0, {0, 1, 5, 1});
  const typename Df<T>::SearchCallback cb = [](int64_t* n, auto, int64_t* c, int32_t*,
                                                void*) -> int32_t {
    for (int64_t i = 0; i < *n; ++i) c[i] = i % 2 == 0 ? -5 : 100;
    // The callback sets no flags. Returning 1000 is what makes the kernel take its cells for the
    // whole block; after a return of 0 the flags would decide site by site.
    return 1000;
  };
  for (int64_t nsite : {4, 40}) {
    Request<T> q;
    q.sites.assign(static_cast<size_t>(nsite), T(1.5));
    q.search = cb;
    q.flags = 2;
    const Outcome<T> o = run(s, q);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.cells[0], -5);
    EXPECT_EQ(o.cells[1], 100);
    // The cell -5 is clamped to row 0, which gives 0 + 1.5, and the cell 100 to row 1, which gives
    // 5 + (1.5 - 1) = 5.5. Without the clamp the rows would be read out of bounds.
    EXPECT_EQ(o.result[0], T(1.5)) << "row 0";
    EXPECT_EQ(o.result[1], T(5.5)) << "row nx - 2";
  }
}

TYPED_TEST(Interpolate, UserSearchWidths) {
  using T = TypeParam;
  const typename Df<T>::SearchCallback cb = [](int64_t* n, auto, int64_t* c, int32_t* f,
                                                void*) -> int32_t {
    for (int64_t i = 0; i < *n; ++i) {
      EXPECT_EQ(f[i], 0) << "flags cleared";
      // Odd sites are flagged as delivered and even ones are not, although cell 1 is written for
      // both. For the even sites the kernel must overwrite it with its own answer.
      f[i] = i % 2;
      c[i] = 1;
    }
    return 0;
  };
  for (uint32_t intwidth : {0u, 1u}) {
    for (int64_t xhint : {0, 4}) {
      Interp<T> s({0, 2}, xhint, xhint == 4 ? 3 : 2, 1, {}, 0, 2, 0,
                  xhint == 4 ? std::vector<T>{0, 1, 1, 1} : std::vector<T>{0, 1}, intwidth);
      for (int64_t nsite : {6, 100}) {
        Request<T> q;
        q.sites.assign(static_cast<size_t>(nsite), T(1.5));
        q.search = cb;
        q.flags = 2;
        const Outcome<T> o = run(s, q);
        EXPECT_EQ(o.status, 0);
        for (int64_t i = 0; i < nsite; ++i)
          EXPECT_EQ(o.cells[i], i % 2 == 1 || xhint == 0 ? 1 : 2)
              << "width " << intwidth << " hint " << xhint;
      }
    }
  }
}

}  // namespace
