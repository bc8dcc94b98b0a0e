// Interpolation across its paths and against references: the threaded
// splits as the recording table sees them, bit-identical results on every
// path (31 and 32 sites, one thread and pools, both layouts, fast and
// per-site paths, plain and callback rows) and to the definition evaluated in
// the real type, accuracy against long double, exact dyadic cases, GSL's
// interpolators and SciPy's CubicSpline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>
#endif

#include "df_interp_support.h"
#include "df_reference_tables.h"
#include "recording_threading.h"
#include "tests/support/error_measure.h"

namespace {

using df_test::Df;
using df_test::element;
using df_test::Interp;
using df_test::Outcome;
using df_test::Recorder;
using df_test::Request;
using df_test::run;

// The body of a TYPED_TEST runs once for each type in df_test::Reals and sees it as TypeParam, so
// expected values have to be formed in T and not in double.
template <typename T>
class Paths : public df_test::AllocationsDisarmed<T> {};
TYPED_TEST_SUITE(Paths, df_test::Reals);

// ---- Splines of every kind -------------------------------------------------------------------
struct KindSpec {
  // The order is the number of coefficients that make_spline stores per row, lowest power first.
  // The type separates kinds of equal order: both quadratics have order 3, and type 1 makes the
  // row depend on a knot inside the cell. With values set the rows stay empty and tests compare
  // against the spline's y.
  const char* name;
  int64_t order, type;
  bool values;  // evaluated from the function values
};
// Tests pick entries by position: kKinds[0] as the linear kind and kKinds[3] as the cubic one. A
// new kind therefore belongs at the end, or those tests change their subject.
const KindSpec kKinds[] = {
    {"linear", 2, 0, false},   {"quadratic", 3, 0, false}, {"quadratic knots", 3, 1, false},
    {"cubic", 4, 2, false},    {"order 6", 6, 0, false},   {"order 12", 12, 0, false},
    {"step left", 0, 8, true}, {"step right", 0, 7, true}, {"lookup", 0, 6, true}};

// Rows of exp(z/4) about each row's left end (positive coefficients, so that
// the long-double reference measures rounding, not cancellation), times a
// per-function factor.
template <typename T>
std::unique_ptr<Interp<T>> make_spline(const KindSpec& k, bool uniform, int64_t nx, int64_t ny,
                                       uint32_t intwidth = 1) {
  // The points are worked out here even for a uniform partition, because the rows below are
  // expanded about them. In the listed case the sine shift differs by less than 0.06 between
  // neighbours, while 40 points lie about 0.31 apart, so the points stay strictly increasing.
  std::vector<T> listed(nx);
  for (int64_t i = 0; i < nx; ++i)
    listed[i] = uniform ? static_cast<T>(-3) + static_cast<T>(i) * (T(12) / static_cast<T>(nx - 1))
                        : static_cast<T>(-3 + 12.0 * i / (nx - 1) + 0.03 * std::sin(3.0 * i));
  // A uniform partition is handed over as its two ends only, and the spline derives the inner
  // points. For 25 points the step is 12 / 24 = 0.5.
  std::vector<T> stored = uniform ? std::vector<T>{T(-3), T(9)} : listed;
  // Knot rows are centred on the points, so there is one per point. The other kinds have one row
  // per cell, which is one fewer.
  const int64_t cells = k.order == 3 && k.type == 1 ? nx : nx - 1;
  std::vector<T> rows, y;
  if (!k.values) {
    for (int64_t f = 0; f < ny; ++f)
      for (int64_t r = 0; r < cells; ++r) {
        // Coefficient m comes out as exp(x/4) / (4^m * m!), the Taylor coefficient of exp(z/4) at
        // x. From m = 1 to m = 2, for example, the running value is divided by 8, giving 1/32 of
        // the first. The division runs in long double, so a stored coefficient is rounded to T
        // just once per push.
        long double scale = std::exp(static_cast<long double>(listed[r]) / 4) * (1 + f);
        for (int64_t m = 0; m < k.order; ++m) {
          rows.push_back(static_cast<T>(scale));
          scale /= 4 * (m + 1);
        }
      }
  }
  for (int64_t i = 0; i < nx * ny; ++i) y.push_back(static_cast<T>(std::cos(0.7 * i) * 10));
  // The knot kind is given an empty knot list, which puts its knots at the cell midpoints.
  auto s = std::make_unique<Interp<T>>(stored, uniform ? 4 : 0, nx, ny, y, 0, k.order, k.type, rows,
                                       intwidth, std::vector<T>{}, k.type == 1 ? 8 : 0);
  return s;
}

// Sites: random over the partition and a little beyond, and the points;
// only the points for the lookup kind.
template <typename T>
std::vector<T> sites_of(const Interp<T>& s, const KindSpec& k, int64_t n, uint64_t seed) {
  // The engine is seeded by the caller, so a test can call this again with the same arguments and
  // get the same sites.
  std::vector<T> out;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int64_t> pick(0, s.nx - 1);
  std::uniform_real_distribution<double> u(-3.5, 9.5);
  while (static_cast<int64_t>(out.size()) < n) {
    // Sites 0, 4, 8 and so on are exact partition points, where a wrong choice between two
    // neighbouring cells would show. The rest reach half a unit past both ends. The lookup kind
    // gets points only, since it rejects a request that contains another site.
    if (k.type == 6 || out.size() % 4 == 0)
      out.push_back(s.point(pick(rng)));
    else
      out.push_back(static_cast<T>(u(rng)));
  }
  return out;
}

const ThreadingServiceTable* pool(int n) {
  return df_test::as_service(qor_test::pool_threading_table(n));
}

// ---- Threaded splits ----------------------------------------------------------------------------
struct Split {
  // One parallel-for call as recorded: how many work items it was given and how many threads it
  // asked for.
  int64_t count, threads;
  bool operator==(const Split& o) const { return count == o.count && threads == o.threads; }
};

// The request is taken by value because its table is replaced here; the caller's copy keeps its
// own. Besides returning the recorded calls in order, this checks that the threaded run succeeds
// and matches the expected outcome.
template <typename T>
std::vector<Split> splits_of(const Interp<T>& s, Request<T> q, int64_t threads, int* slot4,
                             const Outcome<T>& expected) {
  // The pool beneath has the same size in every case and only the count given to the recorder
  // varies. The expected splits therefore follow that count: with 64 the first call is expected to
  // ask for 15 threads, more than the pool was built with.
  qor_test::RecordingTable record(qor_test::pool_threading_table(7), threads);
  q.table = df_test::as_service(record.table());
  const Outcome<T> o = run(s, q);
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(df_test::same_bits(o.result, expected.result)) << "threads " << threads;
  *slot4 = record.thread_count_calls();
  std::vector<Split> out;
  for (const auto& c : record.parallel_calls()) {
    EXPECT_TRUE(c.bodies_ok);
    out.push_back({c.count, c.threads});
  }
  return out;
}

TYPED_TEST(Paths, ThreadedSplits) {
  using T = TypeParam;
  const auto spline = make_spline<T>(kKinds[0], false, 10, 1);
  struct Case {
    // The expected calls fit blocks of 320 sites followed by blocks of 64 over the remainder. 1100
    // sites give 3 blocks of 320, then 140 sites give 2 blocks of 64, and the last 12 sites appear
    // in neither call. 1000 sites leave 40, hence a second call with count 0; 640 and 960 leave
    // nothing and make no second call. Up to 512 sites, or with one thread or fewer, there is no
    // parallel call.
    int64_t nsite, threads;
    // The first call asks for the smaller of its count and the offered threads, the second for the
    // smaller of its own count and what the first one used. That is why 513 sites with 2 threads
    // end in {3, 1}: the first call had a single block and so a single thread.
    std::vector<Split> splits;
  } cases[] = {
      {31, 8, {}},
      {32, 8, {}},
      {512, 8, {}},
      {513, 2, {{1, 1}, {3, 1}}},
      {640, 4, {{2, 2}}},
      {960, 2, {{3, 2}}},
      {1000, 4, {{3, 3}, {0, 0}}},
      {1100, 8, {{3, 3}, {2, 2}}},
      {330, 4, {}},
      {600, 1, {}},
      {5000, 0, {}},
      {5000, -2, {}},
      {5000, 64, {{15, 15}, {3, 3}}},
  };
  for (const Case& c : cases) {
    Request<T> q;
    q.sites = sites_of(*spline, kKinds[0], c.nsite, 5);
    q.dorder = {1, 1};
    for (int64_t hint : {0x10, 0x20}) {
      q.resulthint = hint;
      Request<T> e = q;
      // The reference is run before any recorder is attached, and again for each layout, because
      // splits_of compares whole result arrays and these are ordered differently in the two
      // layouts.
      const Outcome<T> want = run(*spline, e);
      int slot4 = 0;
      const auto got = splits_of(*spline, q, c.threads, &slot4, want);
      // The table is asked for its thread count once per run from 32 sites up. With 31 sites it is
      // not asked at all.
      EXPECT_EQ(slot4, c.nsite >= 32 ? 1 : 0) << c.nsite;
      EXPECT_TRUE(got == c.splits) << c.nsite << " sites, " << c.threads << " threads";
    }
  }
}

// A table that offers threads but has no parallel-for (slot 0 null): the
// parallel path's parts run on the calling thread, with the results of no
// table at all.
int64_t four_threads() { return 4; }

TYPED_TEST(Paths, TableWithoutParallelForRunsOnTheCallingThread) {
  using T = TypeParam;
  // Only the fifth slot is filled. Offering four threads for 1100 sites is enough to pass the
  // limits seen in ThreadedSplits, so the routine does reach the point where it would call slot 0
  // and has to notice that it is null.
  const ThreadingServiceTable count_only{nullptr, nullptr, nullptr, nullptr, &four_threads};
  for (const KindSpec& k : {kKinds[0], kKinds[3]}) {
    const auto spline = make_spline<T>(k, false, 10, 2);
    Request<T> q;
    q.sites = sites_of(*spline, k, 1100, 9);
    q.dorder = {1, 1};
    for (int64_t hint : {0x10, 0x20}) {
      q.resulthint = hint;
      q.table = nullptr;
      const Outcome<T> want = run(*spline, q);
      q.table = &count_only;
      const Outcome<T> got = run(*spline, q);
      EXPECT_EQ(want.status, 0);
      EXPECT_EQ(got.status, 0) << k.name << " " << hint;
      EXPECT_TRUE(df_test::same_bits(got.result, want.result)) << k.name << " " << hint;
    }
  }
}

// The staging of layout 0 and of the callback row: ny * 64 * nder values per
// thread, from the workspace up to 2048, else a block of its own.
TYPED_TEST(Paths, StagingAndAllocations) {
  using T = TypeParam;
  const auto spline = make_spline<T>(kKinds[3], false, 10, 1);
  Request<T> q;
  q.sites = sites_of(*spline, kKinds[3], 1000, 3);
  q.dorder = {1, 1, 1, 1};
  // With one function and four orders a thread needs 1 * 64 * 4 = 256 values. Eight threads need
  // exactly 2048, which still fits, so the workspace is the one allocation; nine need 2304 and add
  // a second. Layout 1 without callbacks needs no staging and stays at one allocation even with
  // nine threads.
  struct Case {
    int64_t hint;
    bool callbacks;
    int64_t threads, allocations;
  } cases[] = {{0x20, false, 8, 1}, {0x20, false, 9, 2}, {0x10, false, 9, 1},
               {0x10, true, 8, 1},  {0x10, true, 9, 2},  {0x20, true, 9, 2}};
  Recorder<T> far_left;  // no site lies left of -3.5
  for (const Case& c : cases) {
    qor_test::RecordingTable record(qor_test::pool_threading_table(7), c.threads);
    Request<T> r = q;
    r.resulthint = c.hint;
    r.table = df_test::as_service(record.table());
    r.left = c.callbacks ? &far_left : nullptr;
    std::vector<T> values = q.sites;
    // Sites are raised to the first point, -3, so the left callback's region is empty. Its mere
    // presence selects the callback row, and that is what the allocation counts are about.
    for (T& v : values) v = std::max(v, T(-3));
    r.sites = values;
    const int64_t before = df_test::allocations_made();
    const Outcome<T> o = run(*spline, r);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(df_test::allocations_made() - before, c.allocations)
        << c.hint << " " << c.callbacks << " " << c.threads;
    // Each allocation failing in turn: -1001, nothing written, nothing held.
    Outcome<T> failed;
    // The number of allocations that could be made to fail has to equal the number counted in the
    // clean run above. A difference would mean that a failure path allocates differently or is not
    // reached.
    const int64_t made = df_test::fail_each_allocation(
        [&] {
          failed = run(*spline, r);
          return failed.status;
        },
        [] {});
    EXPECT_EQ(made, c.allocations);
  }
  // Here the request has no recorder attached, so the unthreaded route through the block path is
  // covered too. The value -555 is what run fills the result with beforehand.
  df_test::fail_allocation_in(1);
  const Outcome<T> o = run(*spline, q);
  EXPECT_EQ(o.status, -1001);
  EXPECT_EQ(o.result, std::vector<T>(o.result.size(), T(-555))) << "nothing written";
}

// A search callback that fails in the second chunk on the calling thread.
TYPED_TEST(Paths, SearchFailureInSecondChunk) {
  using T = TypeParam;
  const auto spline = make_spline<T>(kKinds[0], false, 10, 1);
  // The callback has to convert to a plain function pointer, so it cannot capture. Its call
  // counter travels through search_params and comes back as the void pointer.
  struct Count {
    int calls = 0;
  } count;
  const typename Df<T>::SearchCallback cb = [](int64_t* n, auto, int64_t*, int32_t* f,
                                                void* p) -> int32_t {
    // A flag left at 0 tells the kernel to find that site's cell itself, so the first chunk still
    // gets correct results although no cell is delivered.
    for (int64_t i = 0; i < *n; ++i) f[i] = 0;
    return ++static_cast<Count*>(p)->calls == 2 ? -5 : 0;
  };
  Request<T> q;
  // 100 sites make a chunk of 64 and one of 36, so the second callback call belongs to sites 64 to
  // 99.
  q.sites = sites_of(*spline, kKinds[0], 100, 9);
  q.search = cb;
  q.search_params = &count;
  const int64_t held = df_test::live_blocks();
  const Outcome<T> o = run(*spline, q);
  EXPECT_EQ(o.status, -5);
  EXPECT_EQ(df_test::live_blocks(), held) << "the workspace was freed";
  Request<T> plain = q;
  plain.search = nullptr;
  const Outcome<T> good = run(*spline, plain);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(o.result[i], good.result[i]) << "the first chunk";
  for (int i = 64; i < 100; ++i) EXPECT_EQ(o.result[i], T(-555)) << "the second untouched";
}

// ---- Every path gives the same bits
// ----------------------------------------------------------------
template <typename T>
std::vector<T> slot_values(const Outcome<T>& o, const Request<T>& q, int64_t f, int64_t k) {
  // Reading through element with the request that produced the outcome takes the layout out of the
  // comparison. The index k counts the values delivered, not derivative orders: with orders {0, 1}
  // slot 0 holds the slope.
  const int64_t n = static_cast<int64_t>(q.sites.size());
  std::vector<T> out;
  for (int64_t s = 0; s < n; ++s) out.push_back(element(o, q, f, s, k));
  return out;
}

TYPED_TEST(Paths, SameBitsOnEveryPath) {
  using T = TypeParam;
  for (const KindSpec& k : kKinds) {
    for (bool uniform : {false, true}) {
      for (uint32_t intwidth : {1u, 0u}) {
        const auto s = make_spline<T>(k, uniform, 40, 2, intwidth);
        const std::string what = std::string(k.name) + (uniform ? ", uniform" : ", listed");
        Request<T> base;
        // 1300 sites exceed the 512 up to which ThreadedSplits expects no parallel call, so the
        // pools of 2 and 7 below have something to split.
        base.sites = sites_of(*s, k, 1300, 17);
        // Kinds evaluated from function values are asked for the value alone, because a lookup
        // fails any request for more.
        base.dorder = k.values ? std::vector<int64_t>{1} : std::vector<int64_t>{1, 1, 1, 1};
        base.flags = 2;
        const Outcome<T> ref = run(*s, base);
        ASSERT_EQ(ref.status, 0) << what;
        // Threads, layouts.
        for (int threads : {1, 2, 7}) {
          for (int64_t hint : {0x10, 0x20, 0x80, 0}) {
            Request<T> q = base;
            q.table = pool(threads);
            q.resulthint = hint;
            // The hint may reorder the result array, so the comparison goes slot by slot and never
            // over the raw arrays.
            const Outcome<T> o = run(*s, q);
            EXPECT_EQ(o.cells, ref.cells) << what;
            for (int64_t f = 0; f < 2; ++f)
              for (int64_t d = 0; d < ref.nder; ++d)
                EXPECT_TRUE(
                    df_test::same_bits(slot_values(o, q, f, d), slot_values(ref, base, f, d)))
                    << what << ", " << threads << " threads, hint " << hint;
          }
        }
        // 31 sites inline and the same sites among 32.
        for (int64_t n : {int64_t{31}, int64_t{32}}) {
          Request<T> q = base;
          // The shortened site list is a prefix of the reference's, so the reference values only
          // need cutting to the same length.
          q.sites.resize(static_cast<size_t>(n));
          const Outcome<T> o = run(*s, q);
          for (int64_t f = 0; f < 2; ++f)
            for (int64_t d = 0; d < ref.nder; ++d) {
              std::vector<T> want = slot_values(ref, base, f, d);
              want.resize(static_cast<size_t>(n));
              EXPECT_TRUE(df_test::same_bits(slot_values(o, q, f, d), want)) << what << ", " << n;
            }
        }
        // The fast paths and the per-site path.
        for (const std::vector<int64_t>& d :
             {std::vector<int64_t>{1}, std::vector<int64_t>{1, 1}}) {
          if (k.values && d.size() > 1) continue;
          Request<T> q = base;
          q.dorder = d;
          const Outcome<T> o = run(*s, q);
          for (size_t j = 0; j < d.size(); ++j)
            EXPECT_TRUE(df_test::same_bits(slot_values(o, q, 0, j), slot_values(ref, base, 0, j)))
                << what << ", fast path " << d.size();
        }
        // The callback row with callbacks for empty regions only.
        for (int threads : {1, 7}) {
          Recorder<T> far;
          Request<T> q = base;
          q.table = pool(threads);
          q.left = &far;
          // Raising the sites to the first point keeps the left callback from being called. It
          // also changes some sites, so the comparison is with a second run on these same sites
          // and not with ref.
          for (T& v : q.sites) v = std::max(v, s->point(0));
          Request<T> plain = q;
          plain.left = nullptr;
          const Outcome<T> a = run(*s, q), b = run(*s, plain);
          EXPECT_TRUE(far.indices.empty());
          EXPECT_TRUE(df_test::same_bits(a.result, b.result)) << what << ", callback row";
        }
      }
    }
  }
}

// ---- The definition, in the real type and in long double --------------------------------------
// The derivative of order d of a row at t by the kind's formula, in T.
template <typename T>
T formula(const T* c, int64_t k, T t, int64_t d) {
  // The result is compared with the kernel bit for bit, so the grouping of each product is part of
  // the contract. Forming 2 * (c[2] * t) in place of (2 * c[2]) * t, for instance, could round
  // differently for factors such as 3 or 6 in the cubic case. Orders at or beyond the number of
  // coefficients are exactly zero.
  if (d >= k) return T(0);
  switch (k) {
    case 2:
      return d == 0 ? c[1] * t + c[0] : c[1];
    case 3:
      return d == 0   ? (c[2] * t + c[1]) * t + c[0]
             : d == 1 ? (T(2) * c[2]) * t + c[1]
                      : T(2) * c[2];
    case 4:
      if (d == 0) return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
      if (d == 1) return ((T(3) * c[3]) * t + T(2) * c[2]) * t + c[1];
      if (d == 2) return (T(6) * c[3]) * t + T(2) * c[2];
      return T(6) * c[3];
    default: {
      // The coefficients are reversed to put the highest power first. Each derivative multiplies
      // an entry by its power and drops the last one, the constant: for order 6 the first pass
      // uses the factors 5, 4, 3, 2, 1 and leaves five entries. A second derivative multiplies
      // again, so rounding happens once per pass.
      std::vector<T> w(c, c + k);
      std::reverse(w.begin(), w.end());
      int64_t len = k;
      for (int64_t q = 0; q < d; ++q, --len)
        for (int64_t m = 0; m + 1 < len; ++m) w[m] = static_cast<T>(len - 1 - m) * w[m];
      T v = w[0];
      for (int64_t m = 1; m < len; ++m) v = v * t + w[m];
      return v;
    }
  }
}

template <typename T>
double ulps(T computed, long double exact) {
  // The unit is the gap above the exact value rounded to T, while the error is taken against the
  // unrounded value. A correctly rounded result therefore scores at most about 0.5. The fallback
  // unit serves an infinite or NaN reference, where the gap is not a positive number.
  const T e = static_cast<T>(exact);
  T unit = std::nextafter(std::fabs(e), std::numeric_limits<T>::infinity()) - std::fabs(e);
  if (!(unit > 0)) unit = std::numeric_limits<T>::denorm_min();
  return static_cast<double>(std::fabs(static_cast<long double>(computed) - exact) / unit);
}

TYPED_TEST(Paths, DefinitionAndAccuracy) {
  using T = TypeParam;
  const bool dbl = sizeof(T) == sizeof(double);
  std::printf("%-16s %-6s  max ulp: value  d1  d2  d3\n", "kind", "");
  for (const KindSpec& k : kKinds) {
    double worst[4] = {0, 0, 0, 0};
    for (bool uniform : {false, true}) {
      const auto s = make_spline<T>(k, uniform, 25, 1);
      Request<T> q;
      q.sites = sites_of(*s, k, 2000, 23);
      q.dorder = k.values ? std::vector<int64_t>{1} : std::vector<int64_t>{1, 1, 1, 1};
      q.flags = 2;
      const Outcome<T> o = run(*s, q);
      ASSERT_EQ(o.status, 0);
      for (size_t i = 0; i < q.sites.size(); ++i) {
        const T site = q.sites[i];
        if (k.values) {
          // Cells count from 1, with 0 for a site left of the partition, so the point at the
          // cell's left end is cell - 1, and point 0 serves sites further left.
          int64_t j = o.cells[i] >= 1 ? o.cells[i] - 1 : 0;
          // The kind of type 8 takes the value from the left, so a site exactly on a point uses
          // the point before it, except at the first point.
          if (k.type == 8 && j > 0 && site == s->point(j)) --j;
          if (k.type == 6) j = std::upper_bound(s->x.begin(), s->x.end(), site) - s->x.begin() - 1;
          // For a uniform partition the index follows from the spacing. With 25 points the site 0
          // gives 3 * 24 / 12 = 6, and rounding absorbs the error of a computed point.
          if (k.type == 6 && uniform)
            j = static_cast<int64_t>(std::lround((site + 3) * (s->nx - 1) / 12.0));
          EXPECT_EQ(o.result[i], s->y[j]) << k.name << " site " << site;
          continue;
        }
        int64_t row;
        T left;
        df_test::locate(*s, o.cells[i], site, &row, &left);
        const T* c = s->row(0, row);
        // Two offsets are kept: t is rounded in T just as the kernel forms it and feeds the bit
        // comparison, while tl is formed in long double, so the measured error includes the
        // rounding of the subtraction.
        const T t = site - left;
        const long double tl = static_cast<long double>(site) - static_cast<long double>(left);
        for (int64_t d = 0; d < 4; ++d) {
          const T got = o.result[i * 4 + d];
          ASSERT_EQ(df_test::bits(got), df_test::bits(formula(c, k.order, t, d)))
              << k.name << " site " << site << " order " << d;
          if (d < k.order)
            worst[d] = qor_test::max_error(worst[d], ulps(got, df_test::row_derivative(c, k.order, tl, d)));
          else
            ASSERT_EQ(got, T(0));
        }
      }
    }
    if (!k.values)
      std::printf("%-16s %-6s  %6.2f %6.2f %6.2f %6.2f\n", k.name, dbl ? "double" : "float",
                  worst[0], worst[1], worst[2], worst[3]);
    // The regression bounds: what this measurement gave, rounded up.
    const double bound[4] = {0.75, 0.75, 0.8, 1.2};
    // Kinds evaluated from values were compared exactly above and leave worst at zero, so this
    // loop only constrains the polynomial kinds.
    for (int d = 0; d < 4; ++d) EXPECT_LE(worst[d], bound[d]) << k.name << " order " << d;
  }
}

// Rows with small dyadic coefficients at dyadic sites: every operation is exact.
TYPED_TEST(Paths, DyadicRowsAreExact) {
  using T = TypeParam;
  for (int64_t order : {2, 3, 4, 7}) {
    if (sizeof(T) == sizeof(float) && order > 4) continue;  // more bits than a float holds
    for (bool uniform : {false, true}) {
      const int64_t nx = 9;
      std::vector<T> x = uniform ? std::vector<T>{-2, 2}
                                 : std::vector<T>{-2, T(-1.5), -1, 0, T(0.25), 1, T(1.5), 2, T(2)};
      // The last entry is moved to 2.5 so that the nine points strictly increase. The uniform
      // partition has the step 4 / 8 = 0.5, so its computed points are exact as well.
      if (!uniform) x[8] = T(2.5);
      std::vector<T> rows;
      for (int64_t r = 0; r < nx - 1; ++r)
        for (int64_t m = 0; m < order; ++m)
          rows.push_back(static_cast<T>(((r + 3 * m) % 7) - 3) * T(0.125));
      Interp<T> s(x, uniform ? 4 : 0, nx, 1, {}, 0, order, 0, rows);
      Request<T> q;
      // The sites run from -3 to 3 in steps of 1/8, past both ends, so the end rows are also
      // checked where they continue outside the partition.
      for (int i = -24; i <= 24; ++i) q.sites.push_back(static_cast<T>(i) * T(0.125));
      q.dorder = {1, 1, 1, 1};
      q.flags = 2;
      const Outcome<T> o = run(s, q);
      for (size_t i = 0; i < q.sites.size(); ++i) {
        int64_t row;
        T left;
        df_test::locate(s, o.cells[i], q.sites[i], &row, &left);
        const long double t = static_cast<long double>(q.sites[i]) - left;
        for (int64_t d = 0; d < 4; ++d)
          EXPECT_EQ(static_cast<long double>(o.result[i * 4 + d]),
                    df_test::row_derivative(s.row(0, row), order, t, d))
              << order << " " << q.sites[i] << " " << d;
      }
    }
  }
}

// SciPy's CubicSpline: its rows evaluated here give its values and derivatives.
TYPED_TEST(Paths, SciPyCubicSpline) {
  using T = TypeParam;
  for (const auto& c : df_reference::kCubicCases) {
    std::vector<T> x(c.x, c.x + c.nx), rows(c.rows, c.rows + 4 * (c.nx - 1));
    Interp<T> s(x, 0, c.nx, 1, {}, 0, 4, 0, rows);
    Request<T> q;
    q.sites.assign(c.sites, c.sites + c.nsite);
    q.dorder = {1, 1, 1, 1};
    const Outcome<T> o = run(s, q);
    ASSERT_EQ(o.status, 0);
    // The tolerance is scaled by the largest magnitude among values and derivatives of the case,
    // so entries near zero are not held to a relative error of their own.
    double scale = 0;
    for (int64_t i = 0; i < 4 * c.nsite; ++i) scale = std::max(scale, std::fabs(c.values[i]));
    for (int64_t i = 0; i < c.nsite; ++i)
      for (int d = 0; d < 4; ++d)
        EXPECT_NEAR(o.result[i * 4 + d], c.values[i * 4 + d],
                    (sizeof(T) == 8 ? 1e-13 : 2e-5) * scale)
            << c.name << " site " << c.sites[i] << " order " << d;
  }
}

#if defined(QOR_HAVE_GSL)
// GSL's interpolators: our rows from GSL's derivatives at each cell's left end
// and midpoint evaluate to gsl_interp_eval, _deriv and _deriv2.
TEST(PathsGsl, AgainstGslInterpolators) {
  // GSL's default handler aborts the program on an error; switched off, errors come back as codes
  // or NaN and show as failed expectations.
  gsl_set_error_handler_off();
  const int n = 30;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = i * 0.4 + 0.05 * std::sin(i);
    y[i] = std::sin(x[i]) + 0.1 * x[i] * x[i];
  }
  const gsl_interp_type* types[] = {gsl_interp_linear, gsl_interp_cspline, gsl_interp_akima,
                                    gsl_interp_steffen};
  for (const gsl_interp_type* type : types) {
    gsl_interp* g = gsl_interp_alloc(type, n);
    gsl_interp_init(g, x.data(), y.data(), n);
    const bool linear = type == gsl_interp_linear;
    std::vector<double> rows;
    std::unique_ptr<Interp<double>> s;
    if (linear) {
      // The rows start as zeros and are filled by the linear construction call from the function
      // values, so this branch tests construction and evaluation together.
      s = std::make_unique<Interp<double>>(x, 0, n, 1, y, 0, 2, 0,
                                           std::vector<double>(2 * (n - 1)));
      ASSERT_EQ(Df<double>::linear(s->task.get()), 0);
    } else {
      for (int i = 0; i + 1 < n; ++i) {
        // On a cell the second derivative is 2*c2 + 6*c3*t. At t = h/2 it has grown by 3*c3*h,
        // hence c3 = (fm - f2) / (3h) and c2 = f2 / 2. The midpoint is used since the second
        // derivative of Akima and Steffen curves may jump at the next point.
        const double h = x[i + 1] - x[i], mid = x[i] + h / 2;
        const double f0 = gsl_interp_eval(g, x.data(), y.data(), x[i], nullptr);
        const double f1 = gsl_interp_eval_deriv(g, x.data(), y.data(), x[i], nullptr);
        const double f2 = gsl_interp_eval_deriv2(g, x.data(), y.data(), x[i], nullptr);
        const double fm = gsl_interp_eval_deriv2(g, x.data(), y.data(), mid, nullptr);
        rows.insert(rows.end(), {f0, f1, f2 / 2, (fm - f2) / (3 * h)});
      }
      s = std::make_unique<Interp<double>>(x, 0, n, 1, y, 0, 4, 0, rows);
    }
    Request<double> q;
    // The sites stay between the first and last point, because GSL does not extrapolate.
    for (int i = 0; i < 500; ++i) q.sites.push_back(x[0] + (x[n - 1] - x[0]) * i / 499.0);
    q.dorder = {1, 1, 1};
    const Outcome<double> o = run(*s, q);
    ASSERT_EQ(o.status, 0);
    for (size_t i = 0; i < q.sites.size(); ++i) {
      const double site = q.sites[i];
      const double want[3] = {gsl_interp_eval(g, x.data(), y.data(), site, nullptr),
                              gsl_interp_eval_deriv(g, x.data(), y.data(), site, nullptr),
                              gsl_interp_eval_deriv2(g, x.data(), y.data(), site, nullptr)};
      for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(o.result[3 * i + d], want[d], 1e-9 * (1 + std::fabs(want[d])))
            << gsl_interp_name(g) << " site " << site << " order " << d;
    }
    gsl_interp_free(g);
  }
}
#endif

}  // namespace
