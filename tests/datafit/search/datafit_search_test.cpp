// Cell search: the cases of each method, the user-defined protocol, the batch
// entry's selection and paths, and the threaded splits of the batch kernels
// as the recording table sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "datafit/df_internal.h"
#include "df_test_support.h"
#include "recording_threading.h"

namespace {

using df_test::Df;
using df_test::TaskHolder;

template <typename T>
class Search : public df_test::AllocationsDisarmed<T> {};
TYPED_TEST_SUITE(Search, df_test::Reals);

template <typename T>
constexpr T kNaN = std::numeric_limits<T>::quiet_NaN();
template <typename T>
constexpr T kInf = std::numeric_limits<T>::infinity();

// Per-call method m on the given sites, 64-bit cells.
template <typename T>
std::vector<int64_t> method_cells(int m, const std::vector<T>& x, const std::vector<T>& sites,
                                  T param, int64_t* state = nullptr, int64_t flags = 0) {
  std::vector<int64_t> cells(sites.size(), -99);
  int64_t own = 0;
  EXPECT_EQ(Df<T>::methods[m](static_cast<int64_t>(x.size()), x.data(),
                              static_cast<int64_t>(sites.size()), sites.data(),
                              state != nullptr ? state : &own, param, nullptr, cells.data(), flags,
                              nullptr, nullptr, nullptr),
            0);
  return cells;
}

// ---- Methods 0 to 4 -----------------------------------------------------------------------
TYPED_TEST(Search, TwoPointPartition) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1}, s = {-1, 0, T(0.5), 1, 2};
  const std::vector<int64_t> want = {0, 1, 1, 2, 2};
  EXPECT_EQ(method_cells<T>(0, x, s, 1), want);
  EXPECT_EQ(method_cells<T>(1, x, s, 1), want);
  EXPECT_EQ(method_cells<T>(2, x, s, 0), want);
  EXPECT_EQ(method_cells<T>(3, x, s, 0), want);
  EXPECT_EQ(method_cells<T>(3, x, s, 1), want);
  EXPECT_EQ(method_cells<T>(3, x, s, T(1.9)), want) << "the peak is truncated";
  EXPECT_EQ(method_cells<T>(4, x, s, 0), want);
}

TYPED_TEST(Search, SitesOnPoints) {
  using T = TypeParam;
  const std::vector<T> x = {0, T(0.1), T(2.9), 3};
  const std::vector<T> s = {x[1], x[2], x[0], x[3]};
  const std::vector<int64_t> want = {2, 3, 1, 4};
  for (int m = 1; m <= 4; ++m)
    if (m != 2) {
      EXPECT_EQ(method_cells<T>(m, x, s, m == 1 ? T(1) : T(2)), want) << m;
    }
  // Quasi-uniform with param 1: the guess for 0.1 is exactly 1; the walk up
  // gives cell 2.
  EXPECT_EQ(method_cells<T>(1, x, {x[1]}, 1), (std::vector<int64_t>{2}));
}

TYPED_TEST(Search, UniformRounding) {
  using T = TypeParam;
  if constexpr (sizeof(T) == sizeof(double)) {
    // 49 * (1/49) falls just below 1.
    EXPECT_EQ(method_cells<T>(0, {0, 49}, {49}, 1.0 / 49.0), (std::vector<int64_t>{1}));
  }
  const std::vector<T> x = {0, 1};
  const std::vector<T> s = {kInf<T>, std::numeric_limits<T>::max(), -kInf<T>, kNaN<T>, T(-0.0)};
  EXPECT_EQ(method_cells<T>(0, {0, 1}, s, T(1e30)), (std::vector<int64_t>{2, 2, 0, 0, 1}))
      << "scaled offsets beyond the 64-bit range give nx";
  (void)x;
}

TYPED_TEST(Search, NaNAndInfinities) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3, 4};
  const std::vector<T> s = {kNaN<T>, kInf<T>, -kInf<T>};
  EXPECT_EQ(method_cells<T>(0, x, s, 1), (std::vector<int64_t>{0, 5, 0}));
  EXPECT_EQ(method_cells<T>(1, x, s, 1), (std::vector<int64_t>{5, 5, 0})) << "NaN: cell nx";
  EXPECT_EQ(method_cells<T>(3, x, s, 2), (std::vector<int64_t>{2, 5, 0})) << "NaN: the peak";
  EXPECT_EQ(method_cells<T>(3, x, s, 5), (std::vector<int64_t>{5, 5, 0}));
  EXPECT_EQ(method_cells<T>(4, x, s, 0), (std::vector<int64_t>{4, 5, 0})) << "NaN: nx - 1";
  // Sorted: a NaN walks to the end, and every later site stays there.
  int64_t state = 0;
  EXPECT_EQ(method_cells<T>(2, x, {T(0.5), kNaN<T>, T(0.5)}, 0, &state),
            (std::vector<int64_t>{1, 5, 5}));
  EXPECT_EQ(state, 5);
  // Quasi-uniform reads no point outside the partition for NaN (nx = 2).
  EXPECT_EQ(method_cells<T>(1, {0, 1}, {kNaN<T>}, kNaN<T>), (std::vector<int64_t>{2}));
}

// The uniform method with a negative multiplier (the reciprocal step of a
// descending partition, which its rule does not number): sites left of x[0]
// keep cell 0, every other one gets cell 1 (x[0] under -inf: nx), never a
// cell below 0. 32 sites
// and more, and both cell widths, as the per-call method writes them.
TYPED_TEST(Search, UniformNegativeMultiplierKeepsCellsInRange) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3, 4};
  const std::vector<T> pattern = {T(-1), 0, T(0.5), 3, 9, kInf<T>, std::numeric_limits<T>::max(), kNaN<T>};
  for (T param : {T(-1), T(-1e30), -kInf<T>}) {
    // x[0] itself times -inf is NaN, which the rule sends to nx.
    const std::vector<int64_t> want = {0, param == -kInf<T> ? 5 : 1, 1, 1, 1, 1, 1, 0};
    std::vector<T> s;
    std::vector<int64_t> expected;
    for (int copies = 0; copies < 5; ++copies) {
      s.insert(s.end(), pattern.begin(), pattern.end());
      expected.insert(expected.end(), want.begin(), want.end());
    }
    EXPECT_EQ(method_cells<T>(0, x, s, param), expected) << param;
    std::vector<int32_t> narrow(s.size(), -99);
    int64_t state = 0;
    ASSERT_EQ(Df<T>::methods[0](5, x.data(), static_cast<int64_t>(s.size()), s.data(), &state, param, nullptr,
                                narrow.data(), 2, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(std::vector<int64_t>(narrow.begin(), narrow.end()), expected) << param;
  }
}

TYPED_TEST(Search, SortedState) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2};
  int64_t state = 0;
  EXPECT_EQ(method_cells<T>(2, x, {T(1.5), T(0.2)}, 0, &state), (std::vector<int64_t>{2, 2}))
      << "the walk never goes down";
  EXPECT_EQ(state, 2);
  state = 1;
  std::vector<int64_t> none;
  EXPECT_EQ(Df<T>::methods[2](3, x.data(), 0, nullptr, &state, 0, nullptr, none.data(), 0, nullptr,
                              nullptr, nullptr),
            0);
  EXPECT_EQ(state, 1) << "nsite 0 leaves the state";
  // The next block continues from the state.
  state = 2;
  EXPECT_EQ(method_cells<T>(2, x, {T(0.5)}, 0, &state), (std::vector<int64_t>{2}));
}

// A partition of one point has two cells: 0 below it, 1 from it on. Every
// method finds them; the sorted method used to halve its bracket for ever
// once a site lay at or beyond the point, so each call runs in a child
// process with a deadline.
TYPED_TEST(Search, OnePointPartition) {
  using T = TypeParam;
  const std::vector<T> x = {T(2)};
  const struct {
    std::vector<T> sites;
    int64_t state;
    std::vector<int64_t> cells;
  } runs[] = {
      {{T(2)}, 0, {1}},
      {{T(5)}, 0, {1}},
      {{T(-1), T(2), T(3)}, 0, {0, 1, 1}},
      {{T(1), T(2)}, 1, {1, 1}},  // a run continuing from cell 1 never goes down
  };
  for (const auto& r : runs) {
    int64_t state = r.state;
    const bool sorted_returns = df_test::returns_within(10, [&] {
      std::vector<int64_t> cells(r.sites.size(), -99);
      const int32_t status = Df<T>::methods[2](1, x.data(), static_cast<int64_t>(r.sites.size()),
                                               r.sites.data(), &state, 0, nullptr, cells.data(),
                                               0, nullptr, nullptr, nullptr);
      return status == 0 && cells == r.cells && state == r.cells.back();
    });
    EXPECT_TRUE(sorted_returns) << "sorted search from state " << r.state << " on "
                                << r.sites.size() << " sites";
  }
  const std::vector<T> sites = {T(-1), T(2), T(3)};
  const std::vector<int64_t> want = {0, 1, 1};
  EXPECT_EQ(method_cells<T>(0, x, sites, T(1)), want);
  EXPECT_EQ(method_cells<T>(1, x, sites, T(0)), want);
  EXPECT_EQ(method_cells<T>(3, x, sites, T(0)), want);
  EXPECT_EQ(method_cells<T>(3, x, sites, T(1)), want);
  EXPECT_EQ(method_cells<T>(4, x, sites, T(0)), want);
}

// A search callback that only counts its calls.
constexpr auto count_calls = [](int64_t*, auto, int64_t*, int32_t*, void* params) -> int32_t {
  ++*static_cast<int*>(params);
  return 0;
};

// A partition without a point: every method refuses it with -1004 before it
// reads a point, calls the search callback, writes a cell or moves the
// sorted method's state. The points lie at the start of an array whose
// element -1 is a guard, so that a read below it would show in the cells.
TYPED_TEST(Search, PartitionWithoutPointsIsRefused) {
  using T = TypeParam;
  const std::vector<T> guarded = {T(-1000), T(0), T(1), T(2)};
  const T* x = guarded.data() + 1;
  const std::vector<T> sites = {T(-3), T(0.5), T(7)};
  const typename Df<T>::SearchCallback counting = count_calls;
  for (int64_t nx : {int64_t{0}, int64_t{-1}, int64_t{-2}, int64_t{-7}, INT64_MIN}) {
    for (int m = 0; m < 7; ++m) {
      // In a child process with a deadline: such a partition used to send
      // the sorted method's halving round for ever.
      const bool refused = df_test::returns_within(10, [&] {
        std::vector<int64_t> cells(sites.size(), -99);
        int64_t state = 1;
        int callbacks = 0;
        int32_t flags[3] = {0, 0, 0};
        const int32_t status = Df<T>::methods[m](
            nx, x, static_cast<int64_t>(sites.size()), sites.data(), &state, T(1), nullptr,
            cells.data(), 0, m >= 5 ? counting : nullptr, &callbacks, flags);
        return status == -1004 && cells == std::vector<int64_t>(sites.size(), -99) &&
               state == 1 && callbacks == 0;
      });
      EXPECT_TRUE(refused) << "method " << m << ", nx " << nx;
    }
  }
}

TYPED_TEST(Search, PeakWalks) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3, 4};
  EXPECT_EQ(method_cells<T>(3, x, {-1, T(0.5), T(3.5), 4}, 5), (std::vector<int64_t>{0, 1, 4, 5}));
  EXPECT_EQ(method_cells<T>(3, x, {-1, 0}, 0), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(method_cells<T>(3, x, {T(1.5)}, 2), (std::vector<int64_t>{2})) << "keeps p";
}

// Hybrid: 41 (double) or 81 (single) points need no bisection; one more point
// bisects the lower half. Either way the cells are those of upper_bound.
TYPED_TEST(Search, HybridBracket) {
  using T = TypeParam;
  const int64_t limit = sizeof(T) == sizeof(double) ? 41 : 81;
  for (int64_t nx : {limit, limit + 1}) {
    std::vector<T> x(nx), s;
    std::iota(x.begin(), x.end(), T(0));
    for (int64_t i = -1; i <= nx; ++i) s.push_back(static_cast<T>(i) + T(0.5));
    std::vector<int64_t> want;
    for (T v : s) want.push_back(std::upper_bound(x.begin(), x.end(), v) - x.begin());
    EXPECT_EQ(method_cells<T>(4, x, s, 0), want) << nx;
  }
}

TYPED_TEST(Search, CellWidths) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3}, s = {-1, T(0.5), T(2.5), 9};
  for (int m = 0; m <= 4; ++m) {
    const T param = m == 0 || m == 1 ? T(1) : T(1);
    const std::vector<int64_t> wide = method_cells<T>(m, x, s, param, nullptr, 0);
    for (int64_t flags : {1, 3, 0x7FFFFFF1})
      EXPECT_EQ(method_cells<T>(m, x, s, param, nullptr, flags), wide) << m << " " << flags;
    df_test::Guarded<int32_t> narrow(s.size(), -7);
    int64_t state = 0;
    EXPECT_EQ(Df<T>::methods[m](4, x.data(), 4, s.data(), &state, param, nullptr, narrow.data(), 2,
                                nullptr, nullptr, nullptr),
              0);
    EXPECT_TRUE(narrow.intact());
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(narrow[i], wide[i]) << m;
  }
}

// ---- Methods 5 and 6 --------------------------------------------------------------------------
// A search callback scripted by the test: what it writes, what it returns,
// and what it saw.
struct Script {
  std::vector<int64_t> cells;  // written to the first cells, when not empty
  std::vector<int32_t> flags;  // written to the flags, when not empty
  int32_t result = 0;
  std::vector<int32_t> results;     // per call, overrides result when long enough
  std::vector<int64_t> counts;      // the count of each call
  std::vector<int32_t> flags_seen;  // flag 0 of each call as found on entry
  bool flags_zero = true;           // every flag was 0 on entry
  std::vector<int64_t> cells_seen;  // the cells on entry of the last call
};

template <typename T>
int32_t scripted(int64_t* n, const T*, int64_t* cells, int32_t* flags, void* params) {
  Script& s = *static_cast<Script*>(params);
  const size_t call = s.counts.size();
  s.counts.push_back(*n);
  s.cells_seen.assign(cells, cells + *n);
  if (*n > 0) s.flags_seen.push_back(flags[0]);
  for (int64_t i = 0; i < *n; ++i) {
    if (flags[i] != 0) s.flags_zero = false;
    if (!s.flags.empty()) flags[i] = s.flags[static_cast<size_t>(i) % s.flags.size()];
    if (!s.cells.empty()) cells[i] = s.cells[static_cast<size_t>(i) % s.cells.size()];
  }
  *n = -12345;  // the library keeps its own count
  return call < s.results.size() ? s.results[call] : s.result;
}
template <typename T>
typename Df<T>::SearchCallback script_callback() {
  return [](int64_t* n, auto x, int64_t* c, int32_t* f, void* p) {
    return scripted<T>(n, x, c, f, p);
  };
}

template <typename T>
int32_t user_call(int m, const std::vector<T>& x, const std::vector<T>& sites, T param, void* cells,
                  int64_t flags, Script& script, std::vector<int32_t>* siteflags) {
  std::vector<int32_t> own(sites.size() + 1, 0);
  int64_t state = 0;
  return Df<T>::methods[m](static_cast<int64_t>(x.size()), x.data(),
                           static_cast<int64_t>(sites.size()), sites.data(), &state, param, nullptr,
                           cells, flags, script_callback<T>(), &script,
                           siteflags != nullptr ? siteflags->data() : own.data());
}

TYPED_TEST(Search, CorrectedSearchFromAnyGuess) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3};
  struct Case {
    T site;
    int64_t guess, cell;
    const char* why;
  } cases[] = {
      {T(2.5), -5, 3, "taken as 0, walk up"},
      {T(2.5), 3, 3, "accepted"},
      {T(2.5), 4, 3, "full count"},
      {T(2.5), 100, 3, "full count"},
      {T(2.5), 1, 3, "walk up"},
      {1, 1, 1, "accepted: x[0] <= 1 <= x[1]"},
      {1, 2, 2, "accepted: x[1] <= 1 <= x[2]"},
      {1, 4, 2, "count"},
      {-1, 0, 0, "left of the partition"},
      {0, 0, 0, "guess 0 stays"},
      {0, 1, 1, "accepted"},
      {0, 4, 1, "count"},
      {3, 4, 4, "count"},
      {3, 0, 4, "walk up to nx"},
      {3, 3, 3, "accepted: x[2] <= 3 <= x[3]"},
      {kNaN<T>, 2, 2, "NaN keeps the guess"},
      {kNaN<T>, -3, 0, "clamped to 0"},
      {kNaN<T>, 9, 4, "clamped to nx"},
  };
  for (const Case& c : cases) {
    Script script;
    script.cells = {c.guess};
    script.flags = {0};
    std::vector<int64_t> cells(1, -1);
    EXPECT_EQ(user_call<T>(5, x, {c.site}, 0, cells.data(), 0, script, nullptr), 0);
    EXPECT_EQ(cells[0], c.cell) << c.site << " from " << c.guess << ": " << c.why;
  }
}

TYPED_TEST(Search, UniformCompletion) {
  using T = TypeParam;
  const std::vector<T> x = {10, 12};  // only x[0] is read
  const std::vector<T> s = {T(9.9), 10, T(11.9), 12, 18, T(1e30), kInf<T>, kNaN<T>};
  Script script;
  script.cells = {77};  // an open slot's content plays no part
  script.flags = {0};
  std::vector<int64_t> cells(s.size());
  std::vector<T> xs = {10, 11, 12, 13, 14};
  EXPECT_EQ(user_call<T>(6, xs, s, T(0.5), cells.data(), 0, script, nullptr), 0);
  EXPECT_EQ(cells, (std::vector<int64_t>{0, 1, 1, 2, 5, 5, 5, 0}));
}

TYPED_TEST(Search, CallbackResults) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3}, s = {T(0.5), T(2.5)};
  for (int m : {5, 6}) {
    const T param = 1;
    {
      Script script;  // 1000: every cell as written, no flag read
      script.cells = {7, 1LL << 40};
      script.flags = {0};
      script.result = 1000;
      std::vector<int64_t> wide(2);
      EXPECT_EQ(user_call<T>(m, x, s, param, wide.data(), 0, script, nullptr), 0);
      EXPECT_EQ(wide, (std::vector<int64_t>{7, 1LL << 40}));
      std::vector<int32_t> narrow(2);
      EXPECT_EQ(user_call<T>(m, x, s, param, narrow.data(), 2, script, nullptr), 0);
      EXPECT_EQ(narrow, (std::vector<int32_t>{7, 0})) << "the low 32 bits";
    }
    {
      Script script;  // 7 with every flag set: the cells as written, status 7
      script.cells = {-4, 99};
      script.flags = {1};
      script.result = 7;
      std::vector<int64_t> wide(2);
      EXPECT_EQ(user_call<T>(m, x, s, param, wide.data(), 1, script, nullptr), 7);
      EXPECT_EQ(wide, (std::vector<int64_t>{-4, 99})) << "stored as delivered";
    }
    {
      Script script;  // a failure: the caller's buffer untouched
      script.cells = {3};
      script.result = -77;
      std::vector<int64_t> wide(2, 55);
      EXPECT_EQ(user_call<T>(m, x, s, param, wide.data(), 0, script, nullptr), -77);
      EXPECT_EQ(wide, (std::vector<int64_t>{55, 55}));
    }
    {
      Script script;  // nsite 0: one call with n = 0
      script.result = 1000;
      int64_t none = 0;
      EXPECT_EQ(user_call<T>(m, x, {}, param, &none, 0, script, nullptr), 0);
      EXPECT_EQ(script.counts, (std::vector<int64_t>{0}));
      script.result = 12;
      EXPECT_EQ(user_call<T>(m, x, {}, param, &none, 0, script, nullptr), 12);
    }
  }
}

// With flags 3 the callback fills the caller's 64-bit cells directly and
// sees the caller's own values and flags.
TYPED_TEST(Search, CallerArrayHandedOver) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3}, s = {T(2.5), T(0.5)};
  Script script;
  script.result = 0;
  std::vector<int64_t> cells = {3, 1};  // good guesses
  std::vector<int32_t> siteflags = {5, 0};
  EXPECT_EQ(user_call<T>(5, x, s, 0, cells.data(), 3, script, &siteflags), 0);
  EXPECT_EQ(script.cells_seen, (std::vector<int64_t>{3, 1}));
  EXPECT_EQ(script.flags_seen, (std::vector<int32_t>{5})) << "the caller's flags, untouched";
  EXPECT_EQ(cells, (std::vector<int64_t>{3, 1}));
  // Flags 3 and a failure: what the callback wrote stays.
  Script failing;
  failing.cells = {42};
  failing.result = -3;
  EXPECT_EQ(user_call<T>(5, x, s, 0, cells.data(), 3, failing, &siteflags), -3);
  EXPECT_EQ(cells, (std::vector<int64_t>{42, 42}));
}

// More than 1024 sites without flags 3 run in slices of 1024; the first
// negative result ends the call and the last slice's result is the status.
TYPED_TEST(Search, PerCallSlices) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3};
  std::vector<T> s(2500);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<T>(i % 40) * T(0.1) + T(0.05);
  Script script;
  script.flags = {0};
  script.results = {4, 1000, 9};
  std::vector<int32_t> cells(s.size(), -1);
  EXPECT_EQ(user_call<T>(5, x, s, 0, cells.data(), 2, script, nullptr), 9);
  EXPECT_EQ(script.counts, (std::vector<int64_t>{1024, 1024, 452}));
  for (size_t i = 0; i < s.size(); ++i)
    if (i < 1024 || i >= 2048) {
      EXPECT_EQ(cells[i], std::upper_bound(x.begin(), x.end(), s[i]) - x.begin());
    }
  Script failing;
  failing.flags = {0};
  failing.results = {0, -8, 0};
  EXPECT_EQ(user_call<T>(6, x, s, 1, cells.data(), 0, failing, nullptr), -8);
  EXPECT_EQ(failing.counts.size(), 2u);
}

// ---- The batch entry -------------------------------------------------------------------------
// A task on a partition for the batch entry. `x` is what the task stores (on
// a uniform partition, the two ends); `ref` lists every point, for the
// expected cells.
template <typename T>
struct Batch {
  TaskHolder task;
  std::vector<T> x, ref;
  Batch(const std::vector<T>& points, int64_t xhint, uint32_t intwidth = 1, int64_t nx = -1)
      : x(points), ref(points) {
    if (nx < 0) nx = static_cast<int64_t>(x.size());
    if (xhint == 4) {
      ref.resize(static_cast<size_t>(nx));
      for (int64_t k = 0; k < nx; ++k)
        ref[k] = x[0] + static_cast<T>(k) * ((x[1] - x[0]) / static_cast<T>(nx - 1));
    }
    EXPECT_EQ(Df<T>::new_task(task.out(), nx, x.data(), xhint, 0, nullptr, 0, intwidth), 0);
  }
  int32_t run(const std::vector<T>& sites, int64_t sitehint, const T* datahint, void* cells,
              Script* script = nullptr, const ThreadingServiceTable* table = nullptr,
              int64_t nsite = -1) {
    if (nsite < 0) nsite = static_cast<int64_t>(sites.size());
    return Df<T>::search(task.get(), nsite, sites.data(), sitehint, datahint, cells,
                         script != nullptr ? script_callback<T>() : nullptr, script, table);
  }
};

TYPED_TEST(Search, EntrySelection) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3};
  const std::vector<T> s = {T(0.5), kNaN<T>};  // NaN tells the methods apart
  auto cells_of = [&](int64_t xhint, int64_t sitehint, const std::vector<T>& hint) {
    Batch<T> b(x, xhint);
    std::vector<int64_t> c(2, -1);
    EXPECT_EQ(b.run(s, sitehint, hint.empty() ? nullptr : hint.data(), c.data()), 0);
    return c[1];
  };
  const std::vector<T> bad = {0, T(0.5), 0, 0, 0}, peak2 = {0, 1, 0, 0, T(2.7)};
  EXPECT_EQ(cells_of(4, 0x40, bad), 0) << "uniform wins over the site and data hints";
  EXPECT_EQ(cells_of(2, 0x40, bad), 4) << "quasi-uniform likewise";
  EXPECT_EQ(cells_of(0, 0x40, bad), 4) << "sorted wins over the data hint";
  EXPECT_EQ(cells_of(0, 0x44, {}), 3) << "0x44 is not 0x40: hybrid";
  EXPECT_EQ(cells_of(0, 0, peak2), 2) << "peak from 2.7 truncated";
  EXPECT_EQ(cells_of(0, 0, {0, T(-0.0), 0, 0, 0}), 3) << "-0 counts as 0: hybrid";
  const std::vector<T> peak_nx = {0, 1, 0, 0, 4}, peak0 = {0, 1, 0, 0, 0};
  EXPECT_EQ(cells_of(0, 0, peak_nx), 4);
  EXPECT_EQ(cells_of(0, 0, peak0), 0);
  for (const std::vector<T>& h :
       {std::vector<T>{0, 1, 0, 0, T(-0.5)}, std::vector<T>{0, 1, 0, 0, T(4.5)},
        std::vector<T>{0, 2, 0, 0, 1}, std::vector<T>{0, T(0.5), 0, 0, 1},
        std::vector<T>{0, kNaN<T>, 0, 0, 1}, std::vector<T>{0, 1, 0, 0, kNaN<T>}}) {
    Batch<T> b(x, 0);
    std::vector<int64_t> c(2, -1);
    EXPECT_EQ(b.run(s, 0, h.data(), c.data()), -1026);
    EXPECT_EQ(c, (std::vector<int64_t>{-1, -1})) << "nothing written";
    EXPECT_EQ(b.run(s, 0, h.data(), c.data(), nullptr, nullptr, 0), -1026) << "also for nsite 0";
  }
  // A callback selects 6 on a uniform partition, else 5, whatever the hints.
  for (int64_t xhint : {4, 0, 2}) {
    Batch<T> b(x, xhint);
    Script script;
    script.result = 1000;
    script.cells = {2};
    std::vector<int64_t> c(2, -1);
    EXPECT_EQ(b.run(s, 0x40, bad.data(), c.data(), &script), 0);
    EXPECT_EQ(c, (std::vector<int64_t>{2, 2}));
  }
}

TYPED_TEST(Search, EntrySmallBatches) {
  using T = TypeParam;
  const std::vector<T> x = {0, T(0.4), T(0.6), 1};
  {
    Batch<T> b(x, 0);
    std::vector<int64_t> c(3);
    EXPECT_EQ(b.run({0, 1}, 4, nullptr, c.data(), nullptr, nullptr, 3), 0);
    EXPECT_EQ(c, (std::vector<int64_t>{1, 2, 4})) << "sites 0, 0.5, 1";
    std::vector<int64_t> one(1);
    EXPECT_EQ(b.run({T(0.5), 9}, 4, nullptr, one.data(), nullptr, nullptr, 1), 0);
    EXPECT_EQ(one[0], 2) << "one generated site is a";
    std::vector<int64_t> sorted(4);
    EXPECT_EQ(b.run({T(0.7), T(0.1), T(0.5), T(0.9)}, 0x40, nullptr, sorted.data()), 0);
    EXPECT_EQ(sorted, (std::vector<int64_t>{3, 3, 3, 3})) << "the walk only moves up";
    EXPECT_EQ(b.run({}, 0, nullptr, nullptr, nullptr, nullptr, 0), 0);
  }
  for (uint32_t intwidth : {0u, 2u}) {
    Batch<T> b(x, 0, intwidth);
    df_test::Guarded<int64_t> c(3, -1);
    EXPECT_EQ(b.run({T(0.5), 2, -1}, 0, nullptr, c.data()), 0);
    EXPECT_TRUE(c.intact());
    if (intwidth == 0) {
      const int32_t* narrow = reinterpret_cast<const int32_t*>(c.data());
      EXPECT_EQ(narrow[0], 2);
      EXPECT_EQ(narrow[1], 4);
      EXPECT_EQ(narrow[2], 0);
      EXPECT_EQ(narrow[3], -1) << "32-bit cells";
    } else {
      EXPECT_EQ(c.values(), (std::vector<int64_t>{2, 4, 0})) << "any non-zero width is 64-bit";
    }
  }
  {
    // Method 6 below 32 sites: one callback call on the calling thread, also
    // for nsite 0, with flags cleared before it.
    Batch<T> b({0, 1}, 4, 1, 4);
    Script script;
    script.result = 1000;
    std::vector<int64_t> none;
    EXPECT_EQ(b.run({}, 0, nullptr, none.data(), &script, nullptr, 0), 0);
    EXPECT_EQ(script.counts, (std::vector<int64_t>{0}));
    script.result = -4;
    std::vector<int64_t> c(2, 9);
    EXPECT_EQ(b.run({T(0.5), T(0.7)}, 0, nullptr, c.data(), &script), -4);
    EXPECT_EQ(c, (std::vector<int64_t>{9, 9}));
    script.result = 3;
    script.flags = {0, 1};
    script.cells = {-7};
    EXPECT_EQ(b.run({T(0.5), T(0.7)}, 0, nullptr, c.data(), &script), 3);
    EXPECT_EQ(c, (std::vector<int64_t>{2, -7}));
    EXPECT_TRUE(script.flags_zero);
  }
}

// A table that offers threads but has no parallel-for (slot 0 null): the
// batch's parts run on the calling thread and find the cells of no table.
int64_t four_threads() { return 4; }

TYPED_TEST(Search, BatchWithTableWithoutParallelFor) {
  using T = TypeParam;
  const ThreadingServiceTable count_only{nullptr, nullptr, nullptr, nullptr, &four_threads};
  std::vector<T> x(2000);
  for (size_t k = 0; k < x.size(); ++k) x[k] = static_cast<T>(k) * T(0.5) + T(0.01) * static_cast<T>(k % 3);
  std::vector<T> sites(200000), sorted;
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> u(-2.0, 1002.0);
  for (T& v : sites) v = static_cast<T>(u(rng));
  sorted = sites;
  std::sort(sorted.begin(), sorted.end());
  for (int64_t xhint : {int64_t{0}, int64_t{2}}) {
    Batch<T> b(x, xhint);
    for (int64_t sitehint : {int64_t{0}, int64_t{0x40}}) {
      const std::vector<T>& s = sitehint == 0x40 ? sorted : sites;
      std::vector<int64_t> want(s.size(), -1), got(s.size(), -2);
      EXPECT_EQ(b.run(s, sitehint, nullptr, want.data()), 0);
      EXPECT_EQ(b.run(s, sitehint, nullptr, got.data(), nullptr, &count_only), 0);
      EXPECT_EQ(got, want) << "xhint " << xhint << ", site hint " << sitehint;
    }
  }
}

TYPED_TEST(Search, UserDefinedBatches) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3};
  const qor_test::RecordingTable record(qor_test::inline_threading_table(), 8);
  const auto* table = df_test::as_service(record.table());
  struct Case {
    int64_t nsite;
    std::vector<int64_t> counts;
  } cases[] = {{300, {128, 128, 44}}, {256, {128, 128, 0}}, {40, {40}}, {31, {31}}, {1, {1}}};
  for (const Case& c : cases) {
    Batch<T> b(x, 0);
    Script script;
    script.flags = {0};
    script.cells = {0};
    std::vector<T> s(static_cast<size_t>(c.nsite), T(2.5));
    std::vector<int64_t> cells(s.size(), -1);
    EXPECT_EQ(b.run(s, 0, nullptr, cells.data(), &script, table), 0);
    EXPECT_EQ(script.counts, c.counts) << c.nsite;
    EXPECT_TRUE(script.flags_zero) << "flags cleared before every call";
    EXPECT_EQ(cells, std::vector<int64_t>(s.size(), 3));
  }
  EXPECT_EQ(record.calls().size(), 0u) << "the user-defined kernels do not use the table";
  {
    // One generated site is a, also on the kernel of method 5.
    struct Seen {
      std::vector<T> sites;
    } seen;
    const typename Df<T>::SearchCallback cb = [](int64_t* n, auto s, int64_t*, int32_t* f,
                                                  void* p) -> int32_t {
      for (int64_t i = 0; i < *n; ++i) {
        static_cast<Seen*>(p)->sites.push_back(s[i]);
        f[i] = 0;
      }
      return 0;
    };
    Batch<T> b(x, 0);
    const T ends[2] = {T(1.25), T(77)};
    int64_t cell = -1;
    EXPECT_EQ(Df<T>::search(b.task.get(), 1, ends, 4, nullptr, &cell, cb, &seen, nullptr), 0);
    EXPECT_EQ(seen.sites, (std::vector<T>{T(1.25)}));
    EXPECT_EQ(cell, 2);
  }
  {
    // A failure in the second call: the first block stays stored.
    Batch<T> b(x, 0, 0);
    Script script;
    script.flags = {0};
    script.results = {0, -6};
    std::vector<T> s(300, T(1.5));
    std::vector<int32_t> cells(300, -1);
    EXPECT_EQ(b.run(s, 0, nullptr, cells.data(), &script), -6);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(cells[i], i < 128 ? 2 : -1) << i;
  }
  {
    // The status is the last call's; earlier positive results do not count.
    Batch<T> b(x, 4);
    Script script;
    script.flags = {1};
    script.cells = {1};
    script.results = {5, 1000, 7};
    std::vector<T> s(300, T(0.5));
    std::vector<int64_t> cells(300);
    EXPECT_EQ(b.run(s, 0, nullptr, cells.data(), &script), 7);
    script.counts.clear();
    script.results = {5, 9, 1000};
    EXPECT_EQ(b.run(s, 0, nullptr, cells.data(), &script), 0);
  }
}

// ---- Generated sites -------------------------------------------------------------------------
TYPED_TEST(Search, GeneratedSiteBuffers) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3};
  for (int64_t xhint : {0, 2, 4}) {
    for (bool user : {false, true}) {
      Batch<T> b(xhint == 4 ? std::vector<T>{0, 3} : x, xhint, 1, 4);
      Script script;
      script.flags = {0};
      for (int64_t nsite : {4096, 4097}) {
        std::vector<int64_t> cells(static_cast<size_t>(nsite), -1);
        const int64_t before = df_test::allocations_made();
        ASSERT_EQ(b.run({0, 3}, 4, nullptr, cells.data(), user ? &script : nullptr, nullptr, nsite),
                  0);
        EXPECT_EQ(df_test::allocations_made() - before, nsite > 4096 ? 1 : 0);
        // Method 5 accepts the open cell's guess 0 for the site x[0].
        EXPECT_EQ(cells.front(), user && xhint != 4 ? 0 : 1);
        EXPECT_EQ(cells.back(), 4);
        // The heap block cannot be had: -1001, nothing written, no callback.
        if (nsite > 4096) {
          std::vector<int64_t> untouched(static_cast<size_t>(nsite), -1);
          const size_t calls = script.counts.size();
          qor_test::RecordingTable record(qor_test::inline_threading_table(), 4);
          df_test::fail_allocation_in(1);
          EXPECT_EQ(Df<T>::search(b.task.get(), nsite, std::vector<T>{0, 3}.data(), 4, nullptr,
                                  untouched.data(), user ? script_callback<T>() : nullptr, &script,
                                  df_test::as_service(record.table())),
                    -1001);
          EXPECT_EQ(untouched, std::vector<int64_t>(static_cast<size_t>(nsite), -1));
          EXPECT_EQ(script.counts.size(), calls);
          EXPECT_EQ(record.calls().size(), 0u) << "the table is not called";
        }
      }
    }
  }
  // 32 generated sites with a = b.
  Batch<T> b(x, 0);
  std::vector<int64_t> cells(32, -1);
  EXPECT_EQ(b.run({T(1.5), T(1.5)}, 4, nullptr, cells.data(), nullptr, nullptr, 32), 0);
  EXPECT_EQ(cells, std::vector<int64_t>(32, 2));
}

// ---- Threaded splits --------------------------------------------------------------------------
struct Split {
  int64_t count, threads;
};

template <typename T>
std::vector<Split> splits(Batch<T>& b, const std::vector<T>& sites, int64_t sitehint,
                          const T* datahint, int64_t threads, std::vector<int64_t>* cells_out) {
  qor_test::RecordingTable record(qor_test::pool_threading_table(7), threads);
  std::vector<int64_t> cells(sites.size(), -1);
  EXPECT_EQ(
      b.run(sites, sitehint, datahint, cells.data(), nullptr, df_test::as_service(record.table())),
      0);
  EXPECT_EQ(record.thread_count_calls(), sites.size() >= 32 ? 1 : 0) << "slot 4 once";
  std::vector<Split> out;
  for (const auto& c : record.parallel_calls()) {
    EXPECT_TRUE(c.bodies_ok);
    out.push_back({c.count, c.threads});
  }
  for (size_t i = 0; i < sites.size(); ++i) {
    const int64_t want = std::upper_bound(b.ref.begin(), b.ref.end(), sites[i]) - b.ref.begin();
    if (sitehint != 0x40 || std::is_sorted(sites.begin(), sites.end())) {
      EXPECT_EQ(cells[i], want) << "site " << i << " of " << sites.size();
    }
  }
  if (cells_out != nullptr) *cells_out = cells;
  return out;
}

template <typename T>
std::vector<T> ramp(int64_t n, T lo, T hi) {
  std::vector<T> s(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) s[i] = lo + (hi - lo) * static_cast<T>(i) / static_cast<T>(n);
  return s;
}
template <typename T>
std::vector<T> points(int64_t nx) {
  std::vector<T> x(static_cast<size_t>(nx));
  std::iota(x.begin(), x.end(), T(0));
  return x;
}

bool same(const std::vector<Split>& a, const std::vector<Split>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].count != b[i].count || a[i].threads != b[i].threads) return false;
  return true;
}
#define EXPECT_SPLITS(got, ...) \
  EXPECT_TRUE(same(got, std::vector<Split>{__VA_ARGS__})) << "at line " << __LINE__

TYPED_TEST(Search, UniformAndQuasiUniformSplits) {
  using T = TypeParam;
  Batch<T> uniform({0, 100}, 4, 1, 101);
  EXPECT_SPLITS(splits<T>(uniform, ramp<T>(1001, T(-1), T(101)), 0, nullptr, 4, nullptr), {4, 4});
  EXPECT_SPLITS(splits<T>(uniform, ramp<T>(1000, T(-1), T(101)), 0, nullptr, 4, nullptr));
  EXPECT_SPLITS(splits<T>(uniform, ramp<T>(1001, T(-1), T(101)), 0, nullptr, 1, nullptr));
  struct Quasi {
    int64_t nsite, nx, t;
    bool parallel;
  } cases[] = {{200, 600, 2, true}, {200, 599, 2, false},  {151, 40, 4, true},
               {151, 39, 4, false}, {150, 4000, 8, false}, {301, 3, 2, true}};
  for (const Quasi& q : cases) {
    Batch<T> b(points<T>(q.nx), 2);
    const auto got =
        splits<T>(b, ramp<T>(q.nsite, T(-1), static_cast<T>(q.nx)), 0, nullptr, q.t, nullptr);
    if (q.parallel)
      EXPECT_SPLITS(got, {q.t, q.t});
    else
      EXPECT_SPLITS(got);
  }
}

TYPED_TEST(Search, SortedSplits) {
  using T = TypeParam;
  Batch<T> b(points<T>(50), 0);
  EXPECT_SPLITS(splits<T>(b, ramp<T>(3000, T(-1), T(51)), 0x40, nullptr, 2, nullptr));
  EXPECT_SPLITS(splits<T>(b, ramp<T>(3001, T(-1), T(51)), 0x40, nullptr, 2, nullptr), {2, 2});
  // Descending sites: every run restarts from cell 0, so the first site of
  // each run (0, 1500 and the remainder 3000) gets its own cell.
  std::vector<T> down = ramp<T>(3001, T(-1), T(51));
  std::reverse(down.begin(), down.end());
  std::vector<int64_t> cells;
  splits<T>(b, down, 0x40, nullptr, 2, &cells);
  for (size_t i : {size_t{0}, size_t{1500}, size_t{3000}})
    EXPECT_EQ(cells[i], std::upper_bound(b.ref.begin(), b.ref.end(), down[i]) - b.ref.begin()) << i;
  EXPECT_EQ(cells[1], cells[0]) << "within a run the walk stays up";
}

TYPED_TEST(Search, PeakSplits) {
  using T = TypeParam;
  const T hint[5] = {0, 1, 0, 0, 600};
  Batch<T> wide(points<T>(1201), 0);
  EXPECT_SPLITS(splits<T>(wide, ramp<T>(1000, T(0), T(1201)), 0, hint, 2, nullptr), {2, 2});
  EXPECT_SPLITS(splits<T>(wide, ramp<T>(1201, T(0), T(1201)), 0, hint, 4, nullptr), {4, 4});
  Batch<T> narrow(points<T>(1200), 0);
  EXPECT_SPLITS(splits<T>(narrow, ramp<T>(1200, T(0), T(1200)), 0, hint, 4, nullptr));
  EXPECT_SPLITS(splits<T>(narrow, ramp<T>(1201, T(0), T(1200)), 0, hint, 4, nullptr), {4, 4});
  Batch<T> longer(points<T>(2000), 0);
  EXPECT_SPLITS(splits<T>(longer, ramp<T>(40, T(0), T(2000)), 0, hint, 64, nullptr), {64, 64})
      << "per_call 0: the calling thread does every site";
}

TYPED_TEST(Search, HybridSplits) {
  using T = TypeParam;
  const bool dbl = sizeof(T) == sizeof(double);
  const int64_t small = dbl ? 16 : 32, block = dbl ? 128 : 32;
  {
    Batch<T> b(points<T>(small), 0);
    EXPECT_SPLITS(
        splits<T>(b, ramp<T>(5000, T(-1), static_cast<T>(small + 1)), 0, nullptr, 8, nullptr));
    Batch<T> c(points<T>(small + 1), 0);
    EXPECT_SPLITS(
        splits<T>(c, ramp<T>(5000, T(-1), static_cast<T>(small + 1)), 0, nullptr, 8, nullptr),
        {8, 8});
  }
  Batch<T> b(points<T>(100), 0);
  auto run = [&](int64_t nsite, int64_t t) {
    return splits<T>(b, ramp<T>(nsite, T(-1), T(101)), 0, nullptr, t, nullptr);
  };
  const int64_t blocks1201 = 1201 / block;
  EXPECT_SPLITS(run(1201, 8), {8, 8}) << blocks1201 << " blocks";
  EXPECT_SPLITS(run(450, 2), {2, 2});
  EXPECT_SPLITS(run(450, 3));
  for (int64_t t = 2; t <= 4; ++t) EXPECT_SPLITS(run(700, t), {t, t});
  EXPECT_SPLITS(run(700, 5));
  EXPECT_SPLITS(run(300, 2));
  EXPECT_SPLITS(run(100, 2));
  EXPECT_SPLITS(run(32, 8));
  // More threads than blocks: one block per body call.
  const int64_t blocks = 1300 / block;
  EXPECT_SPLITS(run(1300, 64), {blocks, blocks});
  if (!dbl) {
    EXPECT_SPLITS(run(2000, 64), {62, 62});
  }
}

// A count below 1 from slot 4, or no table, means one thread.
TYPED_TEST(Search, ThreadCountBelowOne) {
  using T = TypeParam;
  Batch<T> b(points<T>(100), 0);
  for (int64_t t : {0, -3})
    EXPECT_SPLITS(splits<T>(b, ramp<T>(5000, T(-1), T(101)), 0, nullptr, t, nullptr));
  std::vector<int64_t> cells(5000);
  const std::vector<T> s = ramp<T>(5000, T(-1), T(101));
  for (int64_t xhint : {0, 2, 4}) {
    Batch<T> c(xhint == 4 ? std::vector<T>{0, 99} : points<T>(100), xhint, 1, 100);
    EXPECT_EQ(c.run(s, 0, nullptr, cells.data(), nullptr, nullptr), 0);
    EXPECT_EQ(cells[4999], 100);
  }
}

// The NaN cells of the batch kernels.
TYPED_TEST(Search, BatchNaN) {
  using T = TypeParam;
  const bool dbl = sizeof(T) == sizeof(double);
  std::vector<T> s(64, T(0.5));
  s[3] = kNaN<T>;
  for (int64_t nx : {dbl ? int64_t{16} : int64_t{32}, int64_t{100}}) {
    Batch<T> b(points<T>(nx), 0);
    std::vector<int64_t> cells(64);
    ASSERT_EQ(b.run(s, 0, nullptr, cells.data()), 0);
    EXPECT_EQ(cells[3], nx <= 32 ? nx : nx - 1) << "scan: nx; bisection: nx - 1";
    const T hint[5] = {0, 1, 0, 0, 7};
    ASSERT_EQ(b.run(s, 0, hint, cells.data()), 0);
    EXPECT_EQ(cells[3], 7) << "peak: p";
    ASSERT_EQ(b.run(s, 0x40, nullptr, cells.data()), 0);
    EXPECT_EQ(cells[2], 1);
    for (int i = 3; i < 64; ++i) EXPECT_EQ(cells[i], nx) << "sorted: nx from the NaN on";
  }
  Batch<T> u({0, 9}, 4);
  std::vector<int64_t> cells(64);
  ASSERT_EQ(u.run(s, 0, nullptr, cells.data()), 0);
  EXPECT_EQ(cells[3], 0) << "uniform: 0";
}

// A uniform step below the reciprocal of the largest real: 1/h is infinite,
// and the cells must still come from the step. Eight points k*h with
// h = 1000 times the smallest subnormal, all exact; cells derived by hand.
TYPED_TEST(Search, UniformStepWithoutFiniteReciprocal) {
  using T = TypeParam;
  const T h = std::numeric_limits<T>::denorm_min() * T(1000);
  ASSERT_EQ(T(1) / h, kInf<T>);
  const std::vector<T> ends = {0, 7 * h};
  const std::vector<T> s = {0, h / 2, h, T(3.5) * h, 7 * h, -h, 100 * h, kNaN<T>};
  const std::vector<int64_t> want = {1, 1, 2, 4, 8, 0, 8, 0};
  // The batch entry: below 32 sites, and 64 sites through the kernels; also
  // with a search callback that leaves every site to the uniform rule.
  for (size_t copies : {size_t{1}, size_t{8}}) {
    for (bool with_callback : {false, true}) {
      Batch<T> b(ends, 4, 1, 8);
      std::vector<T> sites;
      std::vector<int64_t> expected;
      for (size_t k = 0; k < copies; ++k) {
        sites.insert(sites.end(), s.begin(), s.end());
        expected.insert(expected.end(), want.begin(), want.end());
      }
      Script script;
      std::vector<int64_t> cells(sites.size(), -1);
      ASSERT_EQ(b.run(sites, 0, nullptr, cells.data(), with_callback ? &script : nullptr), 0);
      EXPECT_EQ(cells, expected) << sites.size() << " sites, callback " << with_callback;
    }
  }
  // The per-call method knows only its infinite param: x0 keeps cell 1 (not
  // 0 times infinity), every site above it goes to nx.
  EXPECT_EQ(method_cells<T>(0, ends, {0, T(-0.0), h, -h}, kInf<T>),
            (std::vector<int64_t>{1, 1, 2, 0}));
  // Interpolation of the linear spline through 0, h, 0, h, ... on the
  // partition, its coefficients given (a construction refuses so narrow a
  // step): each site evaluates its own cell's piece.
  TaskHolder task;
  std::vector<T> y(8);
  for (size_t k = 0; k < y.size(); ++k) y[k] = k % 2 == 0 ? T(0) : h;
  df_test::make_task<T>(task, ends, 4, y, 1, 0, 1, 8);
  std::vector<T> coeff(2 * 7);
  for (size_t k = 0; k < 7; ++k) {
    coeff[2 * k] = y[k];
    coeff[2 * k + 1] = k % 2 == 0 ? T(1) : T(-1);
  }
  ASSERT_EQ(Df<T>::edit_spline(task.get(), 2, 0, 0, nullptr, 0, nullptr, coeff.data(), 0), 0);
  EXPECT_EQ(Df<T>::linear(task.get()), -1005) << "refused before it writes a coefficient";
  const std::vector<T> at = {h / 2, T(3.5) * h, T(5.25) * h};
  const std::vector<T> expect = {h / 2, h / 2, T(0.75) * h};
  const int64_t dorder[1] = {1};
  for (bool with_callback : {false, true}) {
    Script script;
    std::vector<T> r(at.size(), kNaN<T>);
    ASSERT_EQ(Df<T>::interpolate(task.get(), 0, static_cast<int64_t>(at.size()), at.data(), 0, 1,
                                 dorder, nullptr, r.data(), 0, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr,
                                 with_callback ? script_callback<T>() : nullptr,
                                 &script, nullptr),
              0);
    EXPECT_EQ(r, expect) << "callback " << with_callback;
  }
}

}  // namespace
