// The integration entries and their driver in both precisions: the order of
// the status checks, the chunks of 128 pairs, generated limits, the result
// layouts, where the buffers come from, when the span cache is built, the
// callbacks' protocol and statuses, and the failures of allocation, search
// and callbacks part way through a call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "integrate_support.h"

namespace df_test {
namespace {

// Each typed test below runs once with double and once with float, so its limits, tolerances and
// expected values have to hold in both. Where one constant cannot serve both, as in check_cache,
// the test chooses it by T.
template <typename T>
class IntegrateEntry : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(IntegrateEntry, Reals);

// A linear spline on 0, 1, ..., nx - 1 whose function j has rows
// (j + 1 + i, 0.5): the integral of function j over [a, b] inside cell i is
// (j + 1 + i)(b - a) + 0.25((b - i)^2 - (a - i)^2).
template <typename T>
void linear_task(SplineTask<T>& s, int64_t nx, int64_t ny, int64_t xhint = 0) {
  std::vector<T> x;
  // With xhint 4 the partition is given by its two ends alone, and nx still counts its points: nx
  // = 30 stores {0, 29}. The coefficient rows below are the same for both forms, because the
  // points they describe are the same.
  if (xhint == 4)
    x = {T(0), static_cast<T>(nx - 1)};
  else
    for (int64_t i = 0; i < nx; ++i) x.push_back(static_cast<T>(i));
  std::vector<T> rows;
  // The rows are function-major, with the nx - 1 cells of function 0 first, then those of function
  // 1. Each row holds the constant term and the slope about the cell's left point, so function 1
  // in cell 3 is 5 + 0.5(x - 3).
  for (int64_t j = 0; j < ny; ++j)
    for (int64_t i = 0; i + 1 < nx; ++i) {
      rows.push_back(static_cast<T>(j + 1 + i));
      rows.push_back(T(0.5));
    }
  make_rows<T>(s, x, xhint, nx, ny, 2, 0, rows);
}

// The exact integral of linear_task's function j.
inline double linear_exact(int64_t nx, int64_t j, double a, double b) {
  const double sign = b < a ? -1 : 1;
  if (b < a) std::swap(a, b);
  double sum = 0;
  for (int64_t i = 0; i + 1 < nx; ++i) {
    // The first cell reaches down to any a and the last up to any b, which continues the end
    // pieces beyond the partition. For nx = 11, j = 0 over [-1, 0], cell 0 gives 1 * 1 + 0.25 * (0
    // - 1) = 0.75.
    const double lo = i == 0 ? a : std::max(a, static_cast<double>(i));
    const double hi = i + 2 == nx ? b : std::min(b, static_cast<double>(i + 1));
    // A limit inside a later cell leaves the earlier ones with lo >= hi. For a = 3.5, cell 0 has
    // lo = 3.5 and hi = 1 and must add nothing, not a negative part.
    if (!(lo < hi)) continue;
    sum += static_cast<double>(j + 1 + i) * (hi - lo) + 0.25 * ((hi - i) * (hi - i) - (lo - i) * (lo - i));
  }
  return sign * sum;
}

// Declared ahead because ResultLayouts passes it as a callback, while its definition needs CallLog
// and recording, which come later.
template <typename T>
int32_t exact_callback(int64_t* n, int64_t*, T* lo, int64_t*, T* hi, T* result, void* params);

// ---- Status checks -------------------------------------------------------------------------
template <typename T>
int32_t one_callback(int64_t*, int64_t*, T*, int64_t*, T*, T* result, void*) {
  result[0] = T(1);
  return 0;
}
// A search callback that leaves the cells as they are and returns 0. The type of the sites differs
// by precision, pointer to const for double and plain pointer for float, so each search callback
// here selects it with std::conditional.
template <typename T>
int32_t keep_cells(int64_t*, typename std::conditional<std::is_same_v<T, double>, const double*,
                                                       float*>::type,
                   int64_t*, int32_t*, void*) {
  return 0;
}

struct StatusCase {
  const char* why;
  int64_t order, type, xhint;
  bool left_cb, integration_cb, right_cb, search_cb;
  int64_t llimhint;
  // Five values each. The cases vary element 1, the kind, and element 4, the peak cell, which is
  // checked only when the kind is 1: {0, 0, 0, 0, 99} passes on 20 points, but {0, 1, 0, 0, 20.5}
  // does not.
  std::vector<double> ldh, rdh;  // empty: none
  int64_t resulthint;
  int32_t expected;
};

// Rows with two things wrong fix the order of the checks: the spline kind (-1011) comes before the
// data hints (-1026), and these before the result hint (-1034). Rows with a bad data hint and
// status 0 show when the data hints are not looked at: sorted limits, a uniform partition or a
// search callback.
TYPED_TEST(IntegrateEntry, StatusesInTheirOrder) {
  using T = TypeParam;
  const double nan = std::nan("");
  const std::vector<double> peak10 = {0, 1, 0, 0, 10}, bad = {0, 2, 0, 0, 0};
  const std::vector<StatusCase> cases = {
      {"linear", 2, 0, 0, false, false, false, false, 0, {}, {}, 0, 0},
      {"order 2, any type", 2, 9, 0, false, false, false, false, 0, {}, {}, 0, 0},
      {"order 7, any type", 7, 11, 0, false, false, false, false, 0, {}, {}, 0, 0},
      {"order 4, type 1", 4, 1, 0, false, false, false, false, 0, {}, {}, 0, -1011},
      {"order 4, type 6", 4, 6, 0, false, false, false, false, 0, {}, {}, 0, -1011},
      {"order 3, type 2", 3, 2, 0, false, false, false, false, 0, {}, {}, 0, -1011},
      {"order 1", 1, 0, 0, false, false, false, false, 0, {}, {}, 0, -1011},
      {"order 0, type 6, all callbacks", 0, 6, 0, true, true, true, false, 0, {}, {}, 0, -1011},
      {"order 0, type 5, no right callback", 0, 5, 0, true, true, false, false, 0, {}, {}, 0,
       -1011},
      {"order 0, type 5, all callbacks", 0, 5, 0, true, true, true, false, 0, {}, {}, 0, 0},
      {"bad kind before a bad data hint", 4, 1, 0, false, false, false, false, 0, bad, bad, 0,
       -1011},
      {"left data hint of kind 2", 2, 0, 0, false, false, false, false, 0, bad, {}, 0, -1026},
      {"right data hint of kind 0.5", 2, 0, 0, false, false, false, false, 0, peak10,
       {0, 0.5, 0, 0, 0}, 0, -1026},
      {"data hint of kind NaN", 2, 0, 0, false, false, false, false, 0, {0, nan, 0, 0, 0}, {}, 0,
       -1026},
      {"hybrid data hint", 2, 0, 0, false, false, false, false, 0, {0, 0, 0, 0, 99}, {}, 0, 0},
      {"peak cell nx", 2, 0, 0, false, false, false, false, 0, {0, 1, 0, 0, 20}, {}, 0, 0},
      {"peak cell nx + 0.5", 2, 0, 0, false, false, false, false, 0, {0, 1, 0, 0, 20.5}, {}, 0,
       -1026},
      {"peak cell -0.5", 2, 0, 0, false, false, false, false, 0, {0, 1, 0, 0, -0.5}, {}, 0,
       -1026},
      {"peak cell NaN", 2, 0, 0, false, false, false, false, 0, {0, 1, 0, 0, nan}, {}, 0, -1026},
      {"sorted limits: data hint not read", 2, 0, 0, false, false, false, false, 0x40, bad, {}, 0,
       0},
      {"uniform partition: data hint not read", 2, 0, 4, false, false, false, false, 0, bad, bad,
       0, 0},
      {"search callback: data hints not read", 2, 0, 4, false, false, false, true, 0,
       {0, 7, 0, 0, 0}, {0, 7, 0, 0, 0}, 0, 0},
      {"result hint 0x80", 2, 0, 0, false, false, false, false, 0, peak10, peak10, 0x80, 0},
      {"result hint 0x30", 2, 0, 0, false, false, false, false, 0, peak10, peak10, 0x30, -1034},
      {"bad data hint before the result hint", 2, 0, 0, false, false, false, false, 0, peak10,
       bad, 0x30, -1026},
  };
  for (const StatusCase& c : cases) {
    SplineTask<T> s;
    // The peak cases depend on this value: a peak cell of 20 is the largest one accepted, and 20.5
    // is refused.
    const int64_t nx = 20;
    std::vector<T> x = c.xhint == 4 ? std::vector<T>{0, 19} : std::vector<T>{};
    if (c.xhint != 4)
      for (int64_t i = 0; i < nx; ++i) x.push_back(static_cast<T>(i));
    // Order 0 has no coefficients, so its row vector below stays empty. For the other orders each
    // of the nx - 1 cells gets a full row of ones, so the array itself gives no reason for a
    // status.
    const int64_t stride = c.order > 0 ? c.order * (nx - 1) : 0;
    make_rows<T>(s, x, c.xhint, nx, 1, c.order, c.type,
                 stride > 0 ? std::vector<T>(static_cast<size_t>(stride), T(1)) : std::vector<T>{});
    // The hints are listed in double and converted here, a NaN staying a NaN. Options keeps only
    // pointers to these vectors, so they have to live until integrate returns.
    std::vector<T> ldh(c.ldh.begin(), c.ldh.end()), rdh(c.rdh.begin(), c.rdh.end());
    Options<T> o;
    o.llimhint = c.llimhint;
    o.ldh = ldh.empty() ? nullptr : ldh.data();
    o.rdh = rdh.empty() ? nullptr : rdh.data();
    o.resulthint = c.resulthint;
    if (c.left_cb) o.lcb = &one_callback<T>;
    if (c.integration_cb) o.icb = &one_callback<T>;
    if (c.right_cb) o.rcb = &one_callback<T>;
    if (c.search_cb) o.scb = &keep_cells<T>;
    const T l[1] = {1.5}, r[1] = {4.25};
    T out[1] = {T(-5)};
    EXPECT_EQ(integrate<T>(s.get(), 1, l, r, out, o), c.expected) << c.why;
  }
  const T l[1] = {0}, r[1] = {1};
  T out[1];
  EXPECT_EQ(integrate<T>(nullptr, 1, l, r, out), -1000) << "null task";
}

// ---- Chunks and generated limits -----------------------------------------------------------
template <typename T>
struct SearchLog {
  std::vector<int64_t> counts;
  std::vector<T> sites;
};
template <typename T>
int32_t logging_search(int64_t* n,
                       typename std::conditional<std::is_same_v<T, double>, const double*,
                                                 float*>::type sites,
                       int64_t*, int32_t*, void* params) {
  auto* log = static_cast<SearchLog<T>*>(params);
  log->counts.push_back(*n);
  for (int64_t i = 0; i < *n; ++i) log->sites.push_back(sites[i]);
  return 0;
}

TYPED_TEST(IntegrateEntry, ChunksOf128Pairs) {
  using T = TypeParam;
  SplineTask<T> s;
  linear_task<T>(s, 12, 1);
  // 1300 pairs make ten chunks of 128 and one of 20, and 1281 leave a chunk of a single pair. With
  // 0 or -3 pairs the call succeeds without a search.
  const std::vector<std::pair<int64_t, std::vector<int64_t>>> cases = {
      {1300, {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 20}},
      {1280, {128, 128, 128, 128, 128, 128, 128, 128, 128, 128}},
      {1281, {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 1}},
      {127, {127}},
      {0, {}},
      {-3, {}},
  };
  for (const auto& [nlim, chunks] : cases) {
    const size_t n = static_cast<size_t>(nlim > 0 ? nlim : 0);
    // One element more than there are pairs: it keeps the vectors non-empty when there are no
    // pairs, and in out it holds -9 as a marker that the call must leave alone.
    std::vector<T> l(n + 1), r(n + 1), out(n + 1, T(-9));
    // The left limits repeat 0 to 10 and each pair covers the first half of one cell, so the
    // partition 0 to 11 is not left. For l = 10 the integral is 11 * 0.5 + 0.25 * 0.25 = 5.5625.
    for (size_t i = 0; i < n; ++i) l[i] = static_cast<T>(i % 11), r[i] = l[i] + T(0.5);
    SearchLog<T> log;
    Options<T> o;
    o.scb = &logging_search<T>;
    o.sp = &log;
    EXPECT_EQ(integrate<T>(s.get(), nlim, l.data(), r.data(), out.data(), o), 0);
    std::vector<int64_t> expected;
    for (int64_t c : chunks) expected.push_back(c), expected.push_back(c);  // left, then right
    EXPECT_EQ(log.counts, expected) << nlim << " pairs";
    for (size_t i = 0; i < n; ++i)
      EXPECT_NEAR(out[i], linear_exact(12, 0, l[i], r[i]), 1e-5) << nlim << " pairs, pair " << i;
    EXPECT_EQ(out[n], T(-9)) << "written beyond the pairs";
  }
}

TYPED_TEST(IntegrateEntry, GeneratedLimits) {
  using T = TypeParam;
  SplineTask<T> s;
  linear_task<T>(s, 12, 1);
  // Five limits over [0, 1]; the right limits given.
  {
    // Only the two ends are passed as left limits. Five limits over [0, 1] have the step 1 / 4,
    // which is exact in both precisions, so the sites can be compared with ==.
    const std::vector<T> ends = {0, 1}, r = {2, 2, 2, 2, 2};
    std::vector<T> out(5);
    SearchLog<T> log;
    Options<T> o;
    o.llimhint = 4;
    o.scb = &logging_search<T>;
    o.sp = &log;
    ASSERT_EQ(integrate<T>(s.get(), 5, ends.data(), r.data(), out.data(), o), 0);
    const std::vector<T> expected = {0, 0.25, 0.5, 0.75, 1};
    // The left limits are searched before the right ones, so the first five logged sites are the
    // generated limits.
    EXPECT_EQ(std::vector<T>(log.sites.begin(), log.sites.begin() + 5), expected);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], linear_exact(12, 0, expected[i], 2), 1e-5);
  }
  // One limit: lim[0] only (the array has no second element).
  {
    // With a single limit the step's divisor, the count less one, would be 0, and a read of the
    // second end would run past the one-element vector. Both sides take 3.5 here, so the integral
    // is exactly 0.
    const std::vector<T> one = {3.5}, r = {4};
    T out[1];
    Options<T> o;
    o.llimhint = 4;
    o.rlimhint = 4;
    ASSERT_EQ(integrate<T>(s.get(), 1, one.data(), one.data(), out, o), 0);
    EXPECT_EQ(out[0], T(0));
  }
  // 300 limits: limit 299 is 299*step + a, formed in the real type.
  {
    // Neither 0.1 nor 7.3 is exact in binary, so the step is rounded and the last generated limit
    // need not be the given end. The bits therefore depend on the precision and on the order of
    // the operations.
    const std::vector<T> ends = {T(0.1), T(7.3)};
    std::vector<T> r(300, T(10)), out(300), listed(300);
    const T step = (ends[1] - ends[0]) / static_cast<T>(299);
    // The product comes first and the left end is added after it. Accumulating the step instead,
    // or forming the limit in double for a float call, could round differently and fail the
    // comparison of bits.
    for (int i = 0; i < 300; ++i) listed[i] = static_cast<T>(i) * step + ends[0];
    SearchLog<T> log;
    Options<T> o;
    o.llimhint = 4;
    o.scb = &logging_search<T>;
    o.sp = &log;
    ASSERT_EQ(integrate<T>(s.get(), 300, ends.data(), r.data(), out.data(), o), 0);
    std::vector<T> left_sites;
    // The log alternates between a left and a right search for each chunk. For 300 pairs the
    // chunks are 128, 128 and 44, so the left sites start at 0, 256 and 512. The step of the loop
    // must move at before c, since it reads the counts of the chunk just copied.
    for (size_t c = 0, at = 0; c < log.counts.size(); at += log.counts[c] + log.counts[c + 1], c += 2)
      left_sites.insert(left_sites.end(), log.sites.begin() + at,
                        log.sites.begin() + at + log.counts[c]);
    ASSERT_EQ(left_sites.size(), 300u);
    EXPECT_EQ(bits(left_sites[299]), bits(listed[299]));
    EXPECT_EQ(left_sites, listed);
    // Passing the same limits as a full list must give the same bits as generating them, so
    // generation may affect nothing but where the limits come from.
    std::vector<T> direct(300);
    ASSERT_EQ(integrate<T>(s.get(), 300, listed.data(), r.data(), direct.data()), 0);
    EXPECT_TRUE(same_bits(out, direct));
  }
}

TYPED_TEST(IntegrateEntry, ResultLayouts) {
  using T = TypeParam;
  SplineTask<T> s;
  linear_task<T>(s, 8, 3);
  // The pairs cover several cells, an empty range, a start left of the partition and an end beyond
  // its last point 7.
  const T l[4] = {0.5, 1, -1, 6.5}, r[4] = {3.25, 1, 2, 9};
  for (bool callbacks : {false, true}) {
    std::vector<T> by_pair(12), by_function(12);
    Options<T> o;
    if (callbacks) o.icb = &exact_callback<T>;
    // exact_callback reads the number of points through its parameter pointer, so this variable
    // has to outlive both calls. Without a callback the pointer is set but plays no part.
    int64_t nx = 8;
    o.ip = &nx;
    ASSERT_EQ(integrate<T>(s.get(), 4, l, r, by_pair.data(), o), 0);
    o.resulthint = 0x10;
    ASSERT_EQ(integrate<T>(s.get(), 4, l, r, by_function.data(), o), 0);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) {
        // The same numbers in two orders: hint 0 stores the 3 functions of a pair together, hint
        // 0x10 the 4 pairs of a function together. Pair 2 of function 1 is at 2 * 3 + 1 = 7 in the
        // first and at 1 * 4 + 2 = 6 in the second.
        EXPECT_EQ(by_pair[i * 3 + j], by_function[j * 4 + i]);
        EXPECT_NEAR(by_pair[i * 3 + j], linear_exact(8, j, l[i], r[i]), 2e-5)
            << "pair " << i << ", function " << j << (callbacks ? ", callback row" : "");
      }
  }
}

// ---- Where the buffers come from ----------------------------------------------------------
struct BufferCase {
  const char* why;
  int64_t ny, resulthint;
  bool callbacks, peaks;
  // The size of the one block expected, counted in reals: the test multiplies it by sizeof(T). For
  // 17 * 128 that is 2176 reals, or 17408 bytes for an 8-byte double.
  int64_t expected_bytes_per_real;  // 0: nothing allocated
};

TYPED_TEST(IntegrateEntry, BuffersMoveToTheHeapWhereTheFrameEnds) {
  using T = TypeParam;
  // The neighbouring cases mark the limits. 16 * 128 = 2048 reals and 15 * 129 = 1935 need no
  // block, while 17 * 128 = 2176 and 16 * 129 = 2064 do. The span cache needs two reals per
  // function and goes to the heap from 17 functions on.
  const std::vector<BufferCase> cases = {
      {"plain, 16 functions", 16, 0, false, false, 0},
      {"plain, 17 functions", 17, 0, false, false, 17 * 128},
      {"plain, function-major, 17 functions", 17, 0x10, false, false, 0},
      {"callbacks, 15 functions", 15, 0, true, false, 0},
      {"callbacks, 16 functions", 16, 0x10, true, false, 16 * 129},
      {"span cache, 16 functions", 16, 0x10, false, true, 0},
      {"span cache, 17 functions", 17, 0x10, false, true, 2 * 17},
  };
  for (const BufferCase& c : cases) {
    SplineTask<T> s;
    linear_task<T>(s, 30, c.ny);
    const std::vector<T> peak_a = {0, 1, 0, 0, 5}, peak_b = {0, 1, 0, 0, 20};
    // Both pairs end well before the last point 29, so the right callback set below is not
    // reached. It only makes the call take the callback row, whose buffer is larger.
    const T l[2] = {4.5, 1}, r[2] = {21.5, 3};
    std::vector<T> out(static_cast<size_t>(2 * c.ny));
    Options<T> o;
    o.resulthint = c.resulthint;
    if (c.callbacks) o.rcb = &one_callback<T>;
    if (c.peaks) o.ldh = peak_a.data(), o.rdh = peak_b.data();
    // Read after the task and the vectors are set up, so that the difference covers the
    // integration alone.
    const int64_t made = allocations_made();
    reset_largest_allocation();
    ASSERT_EQ(integrate<T>(s.get(), 2, l, r, out.data(), o), 0) << c.why;
    EXPECT_EQ(allocations_made() - made, c.expected_bytes_per_real > 0 ? 1 : 0) << c.why;
    if (c.expected_bytes_per_real > 0) {
      EXPECT_EQ(largest_allocation(), c.expected_bytes_per_real * static_cast<int64_t>(sizeof(T)))
          << c.why;
    }
    // Repeats the call with its first allocation failing. Where no block is expected the status
    // must stay 0, which confirms the count above in a second way.
    fail_allocation_in(1);
    EXPECT_EQ(integrate<T>(s.get(), 2, l, r, out.data(), o),
              c.expected_bytes_per_real > 0 ? -1001 : 0)
        << c.why << ", first allocation failing";
    // A case that allocates nothing does not use up the pending failure, so it has to be withdrawn
    // before the next case builds its task.
    fail_allocation_in(0);
  }
}

// Every allocation of a call failing in turn gives -1001 and leaves nothing held.
TYPED_TEST(IntegrateEntry, EachAllocationFailingInTurn) {
  using T = TypeParam;
  SplineTask<T> lin;
  linear_task<T>(lin, 30, 17);
  // The quadratic spline with compact knots takes a block per kernel call.
  SplineTask<T> mid;
  {
    std::vector<T> x, rows;
    for (int i = 0; i < 10; ++i) x.push_back(static_cast<T>(i));
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 10; ++k) rows.insert(rows.end(), {T(1), T(0), T(0)});
    // The knots are given by two values, 0.5 and 8.5, instead of a full list. Ten coefficient rows
    // of three per function go with them, one for each point rather than one for each cell.
    make_rows<T>(mid, x, 0, 10, 3, 3, 1, rows, 12, {T(0.5), T(8.5)});
  }
  const std::vector<T> peak_a = {0, 1, 0, 0, 5}, peak_b = {0, 1, 0, 0, 20};
  std::vector<T> l(300), r(300), out(300 * 17);
  // 300 pairs make three chunks. The ranges shrink from [0, 20] to nothing near pair 200, where
  // both limits are about 10, and are reversed from there on.
  for (int i = 0; i < 300; ++i) l[i] = T(0.05) * static_cast<T>(i), r[i] = T(20) - l[i];
  for (int64_t resulthint : {0, 0x10}) {
    Options<T> o;
    o.resulthint = resulthint;
    o.ldh = peak_a.data(), o.rdh = peak_b.data();
    const int64_t granted = fail_each_allocation(
        [&] { return integrate<T>(lin.get(), 300, l.data(), r.data(), out.data(), o); }, [] {});
    // The pair-major layout takes the cache and a work buffer of 17 * 128 reals. The
    // function-major layout needs no work buffer, so only the cache is left.
    EXPECT_EQ(granted, resulthint == 0 ? 2 : 1) << "span cache and work buffer";
    // A fresh Options also drops the peak hints, so the counts that follow cannot include a span
    // cache.
    o = Options<T>{};
    o.resulthint = resulthint;
    o.lcb = &one_callback<T>;
    EXPECT_EQ(fail_each_allocation(
                  [&] { return integrate<T>(lin.get(), 300, l.data(), r.data(), out.data(), o); },
                  [] {}),
              1)
        << "callback row";
    o = Options<T>{};
    o.resulthint = resulthint;
    // Each kernel call takes its own block, hence 3 * 3 = 9. A failure in any of these, even in
    // the last chunk, must still end the call with -1001.
    EXPECT_EQ(fail_each_allocation(
                  [&] { return integrate<T>(mid.get(), 300, l.data(), r.data(), out.data(), o); },
                  [] {}),
              9)
        << "compact knots, 3 chunks of 3 functions";
    o.rcb = &one_callback<T>;
    EXPECT_EQ(fail_each_allocation(
                  [&] { return integrate<T>(mid.get(), 300, l.data(), r.data(), out.data(), o); },
                  [] {}),
              3)
        << "compact knots, callback row";
  }
}

// ---- The span cache ----------------------------------------------------------------------
// Piece c1 - 1 of a listed partition 0, 1, ..., nx - 1 holds 1, pieces c1
// and c1 + 1 hold B and -B (B = 2^60, or 2^30 for floats), and the pieces up
// to c3 - 2 hold 0. The cache sums the pieces c1 .. c3 - 2 first, to 0, so
// the pair from point c1 - 1 to point c3 gives exactly 1; a sum that starts
// from the 1 loses it to B, however the whole cells are grouped. Without the
// cache the value is that of the same call without peak hints.
struct CacheCase {
  const char* why;
  int64_t nx;
  // The peak cells as given in the hints. They may be in either order and may be fractions, and
  // may lie beyond the partition, as 50 does on 30 points.
  double a, b;
  bool built_double, built_single;
  // The smaller peak without its fraction, but at least 2, and the larger one without its
  // fraction, but at most nx - 2. Peaks 0.5 and 29 on 30 points give 2 and 28. Cells only 3 apart,
  // such as 10 and 13, build no cache.
  int64_t c1, c3;  // the reference cells the rule names
};

template <typename T>
void check_cache(const CacheCase& c, bool with_callback) {
  const int64_t c1 = c.c1, c3 = c.c3;
  // The callback row sums without the cache even if the peaks would allow one, so with a callback
  // the direct value is expected.
  const bool built = (std::is_same_v<T, double> ? c.built_double : c.built_single) && !with_callback;
  std::vector<T> x, rows;
  for (int64_t i = 0; i < c.nx; ++i) x.push_back(static_cast<T>(i));
  // Large enough that adding 1 is lost in rounding: 2^60 against the 53 significant bits of a
  // double, 2^30 against the 24 of a float.
  const T big = std::is_same_v<T, double> ? T(0x1p60) : T(0x1p30);
  for (int64_t i = 0; i + 1 < c.nx; ++i) {
    // For c1 = 10, piece 9 is 1, piece 10 is B and piece 11 is -B. Summed from the left, 1 + B
    // rounds to B and B - B leaves 0. With the cache B - B is formed first, and the 1 added to it
    // survives.
    rows.push_back(i == c1 - 1 ? T(1) : i == c1 ? big : i == c1 + 1 ? -big : T(0));
    rows.push_back(T(0));
  }
  SplineTask<T> s;
  make_rows<T>(s, x, 0, c.nx, 1, 2, 0, rows);
  const std::vector<T> lh = {0, 1, 0, 0, static_cast<T>(c.a)}, rh = {0, 1, 0, 0, static_cast<T>(c.b)};
  const T l[1] = {static_cast<T>(c1 - 1)}, r[1] = {static_cast<T>(c3 < c.nx ? c3 : c.nx - 1)};
  T out[1], direct[1];
  Options<T> o;
  // This matters for the peak 50 on 30 points, which lies above nx and would end the call with
  // -1026 if it were checked. The sorted bit skips the check, but the peaks still reach the choice
  // of the cache.
  o.llimhint = o.rlimhint = 0x40;  // the hints are then not validated
  if (with_callback) o.lcb = &one_callback<T>;  // never reached: selects the callback row
  // The reference comes from a call before the peak hints are set, with the limit hints and
  // callback already in place, so the peaks are the only difference between the two calls.
  ASSERT_EQ(integrate<T>(s.get(), 1, l, r, direct, o), 0) << c.why;
  o.ldh = lh.data(), o.rdh = rh.data();
  ASSERT_EQ(integrate<T>(s.get(), 1, l, r, out, o), 0) << c.why;
  const T cached = T(1);
  // Guards the test itself: if the direct sum also gave 1, the comparison below would pass with or
  // without a cache.
  ASSERT_NE(cached, direct[0]) << c.why << ": the data do not show the cache";
  EXPECT_EQ(out[0], built ? cached : direct[0]) << c.why << (with_callback ? ", callback row" : "");
}

TYPED_TEST(IntegrateEntry, SpanCacheTriggers) {
  using T = TypeParam;
  const std::vector<CacheCase> cases = {
      {"peaks 10 and 13 are only 3 apart", 100, 10, 13, false, false, 10, 13},
      {"peaks 10 and 13.5: cells 10 and 13 too close", 100, 10, 13.5, false, false, 10, 13},
      {"peaks 10 and 20", 100, 10, 20, true, true, 10, 20},
      {"peaks 20 and 10", 100, 20, 10, true, true, 10, 20},
      {"peaks 0.5 and 29 on 30 points: cells 2 and 28", 30, 0.5, 29, true, true, 2, 28},
      {"peaks 1 and 20 on 30 points: cells 2 and 20", 30, 1, 20, true, true, 2, 20},
      {"peaks 2 and 5.5 on 20 points: cells 2 and 5", 20, 2, 5.5, false, false, 2, 5},
      {"peak 50 beyond 30 points", 30, 10, 50, false, true, 10, 28},
  };
  for (const CacheCase& c : cases) {
    check_cache<T>(c, false);
    check_cache<T>(c, true);
  }
}

// With 17 functions the cache takes a block before the reference cells are
// known: a failing allocation shows that the hints' test passed.
TYPED_TEST(IntegrateEntry, SpanCacheStorageAtSeventeenFunctions) {
  using T = TypeParam;
  struct Case {
    const char* why;
    int64_t kind;  // 0 linear, 2 midpoint knots, 5 step-wise
    std::vector<double> lh, rh;
    bool callbacks;
    bool allocates;
    int64_t nx = 40;
  };
  // The pairs of cases that differ in one number mark the hints' test: peaks 3 apart take no block
  // and 3.5 apart take one; five points take none and six take one. Peaks 10 and 13.5 do take the
  // block, although their cells 10 and 13 turn out too close for a cache.
  const std::vector<Case> cases = {
      {"peaks 10 and 13", 0, {0, 1, 0, 0, 10}, {0, 1, 0, 0, 13}, false, false},
      {"peaks 10 and 13.5", 0, {0, 1, 0, 0, 10}, {0, 1, 0, 0, 13.5}, false, true},
      {"peaks 10 and 20", 0, {0, 1, 0, 0, 10}, {0, 1, 0, 0, 20}, false, true},
      {"one data hint of kind 0", 0, {0, 0, 0, 0, 10}, {0, 1, 0, 0, 20}, false, false},
      {"an integration callback", 0, {0, 1, 0, 0, 10}, {0, 1, 0, 0, 20}, true, false},
      {"midpoint knots", 2, {0, 1, 0, 0, 10}, {0, 1, 0, 0, 20}, false, false},
      {"step-wise", 5, {0, 1, 0, 0, 10}, {0, 1, 0, 0, 20}, false, false},
      {"five points", 0, {0, 1, 0, 0, 0.5}, {0, 1, 0, 0, 4.5}, false, false, 5},
      {"six points", 0, {0, 1, 0, 0, 0.5}, {0, 1, 0, 0, 4.5}, false, true, 6},
  };
  const int64_t ny = 17;
  for (const Case& c : cases) {
    const int64_t nx = c.nx;
    std::vector<T> x;
    for (int64_t i = 0; i < nx; ++i) x.push_back(static_cast<T>(i));
    SplineTask<T> s;
    if (c.kind == 5)
      make_steps<T>(s, x, 0, nx, ny, 8, std::vector<T>(static_cast<size_t>(nx * ny), T(1)));
    else
      make_rows<T>(s, x, 0, nx, ny, c.kind == 2 ? 3 : 2, c.kind == 2 ? 1 : 0,
                   std::vector<T>(static_cast<size_t>(ny * nx * 3), T(1)));
    std::vector<T> lh(c.lh.begin(), c.lh.end()), rh(c.rh.begin(), c.rh.end());
    const T l[1] = {1}, r[1] = {3};
    std::vector<T> out(ny);
    Options<T> o;
    // The function-major layout needs no plain work buffer, so without a callback the only block
    // that can appear is the cache.
    o.ldh = lh.data(), o.rdh = rh.data(), o.resulthint = 0x10;
    if (c.callbacks) o.icb = &one_callback<T>;
    fail_allocation_in(1);
    const int32_t status = integrate<T>(s.get(), 1, l, r, out.data(), o);
    fail_allocation_in(0);
    // The callback row takes only its work buffer (17 functions of 129).
    EXPECT_EQ(status, c.allocates || c.callbacks ? -1001 : 0) << c.why;
    // Repeats the call with allocation working. A status of -1001 shows only that the first block
    // was asked for; this count shows that no second one follows.
    const int64_t made = allocations_made();
    reset_largest_allocation();
    ASSERT_EQ(integrate<T>(s.get(), 1, l, r, out.data(), o), 0);
    EXPECT_EQ(allocations_made() - made, c.allocates || c.callbacks ? 1 : 0) << c.why;
    if (c.callbacks) {
      EXPECT_EQ(largest_allocation(), 17 * 129 * static_cast<int64_t>(sizeof(T))) << c.why;
    }
  }
}

// The cache changes only the rounding: a spread of pairs integrates the same
// with and without peak hints.
TYPED_TEST(IntegrateEntry, SpanCacheAgreesWithTheDirectSum) {
  using T = TypeParam;
  // The seed is fixed, so that a failing pair can be found again by running the test once more.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int64_t order : {2, 3, 4, 6}) {
    for (int64_t xhint : {0, 4}) {
      const int64_t nx = 60;
      std::vector<T> x = {T(-2), T(5)}, rows;
      if (xhint == 0) {
        x.clear();
        double at = -2;
        // The gaps lie between 0.05 and 0.45. They are uneven but above zero, so the points
        // increase strictly.
        for (int64_t i = 0; i < nx; ++i) x.push_back(static_cast<T>(at)), at += 0.05 + 0.2 * (u(rng) + 1);
      }
      for (int64_t j = 0; j < 2; ++j)
        for (int64_t i = 0; i < (nx - 1) * order; ++i) rows.push_back(static_cast<T>(u(rng)));
      SplineTask<T> s;
      make_rows<T>(s, x, xhint, nx, 2, order, 0, rows);
      const std::vector<T> pts = partition_points(x, xhint == 4, nx);
      std::vector<T> l, r;
      // The limits are drawn around the two peaks: points 8 to 16 surround cell 12, and points 36
      // to 46 surround cell 41. Most ranges therefore hold the cells between the peaks, with ends
      // on both sides of the reference cells.
      std::uniform_real_distribution<double> near12(static_cast<double>(pts[8]), static_cast<double>(pts[16]));
      std::uniform_real_distribution<double> near40(static_cast<double>(pts[36]), static_cast<double>(pts[46]));
      std::uniform_real_distribution<double> any(static_cast<double>(pts[0]) - 1, static_cast<double>(pts[nx - 1]) + 1);
      for (int i = 0; i < 400; ++i) {
        // In each group of four, the first two pairs run between the peaks, the third has a free
        // upper value and the fourth a free lower one, up to 1 beyond either end of the partition.
        // Even pairs are stored with the sides exchanged, so both signs occur.
        const double a = i % 4 == 3 ? any(rng) : near12(rng), b = i % 4 == 2 ? any(rng) : near40(rng);
        l.push_back(static_cast<T>(i % 2 ? a : b)), r.push_back(static_cast<T>(i % 2 ? b : a));
      }
      const std::vector<T> lh = {0, 1, 0, 0, 12}, rh = {0, 1, 0, 0, 41};
      std::vector<T> with(800), without(800);
      Options<T> o;
      ASSERT_EQ(integrate<T>(s.get(), 400, l.data(), r.data(), without.data(), o), 0);
      o.ldh = lh.data(), o.rdh = rh.data();
      ASSERT_EQ(integrate<T>(s.get(), 400, l.data(), r.data(), with.data(), o), 0);
      const double eps = std::numeric_limits<T>::epsilon();
      for (int i = 0; i < 800; ++i)
        EXPECT_NEAR(with[i], without[i], 64 * eps * (1 + std::fabs(without[i])))
            << "order " << order << ", xhint " << xhint << ", value " << i;
    }
  }
}

// ---- Callbacks ------------------------------------------------------------------------------
// Records each call (which callback, cells, limits) and returns the exact
// integral of linear_task's functions over the part, or a chosen status.
template <typename T>
struct CallLog {
  struct Call {
    char which;
    int64_t lcell, rcell;
    T lo, hi;
  };
  int64_t nx = 11, ny = 1;
  std::vector<Call> calls;
  std::vector<int32_t> statuses;  // by call number; 0 past the end
  // Lets a callback write fewer functions than the task has, while ny still gives the full number.
  int64_t store = -1;             // functions written (-1: all)
};
// Which marks the calls of each callback, so that one log can be shared by several callbacks and
// show their common order.
template <typename T, char Which>
int32_t recording(int64_t* n, int64_t* lcell, T* lo, int64_t* rcell, T* hi, T* result,
                  void* params) {
  auto* log = static_cast<CallLog<T>*>(params);
  EXPECT_EQ(*n, 1);
  // Callbacks receive ordered limits even for a reversed pair. The sign is applied by the
  // integration, so a callback that negated its result would cancel it.
  EXPECT_LE(*lo, *hi);
  // Taken before the call is added, so the first call has number 0 and gets statuses[0].
  const size_t k = log->calls.size();
  log->calls.push_back({Which, *lcell, *rcell, *lo, *hi});
  const int64_t stored = log->store < 0 ? log->ny : log->store;
  for (int64_t j = 0; j < stored; ++j) result[j] = static_cast<T>(linear_exact(log->nx, j, *lo, *hi));
  return k < log->statuses.size() ? log->statuses[k] : 0;
}
template <typename T>
int32_t exact_callback(int64_t* n, int64_t* lc, T* lo, int64_t* rc, T* hi, T* result, void* params) {
  CallLog<T> log;
  // Here params is a plain pointer to the number of points and not a log. A temporary log adapts
  // it, and its count of 3 matches the three functions of ResultLayouts, whose result row must
  // have room for them.
  log.nx = *static_cast<int64_t*>(params);
  log.ny = 3;
  return recording<T, 'x'>(n, lc, lo, rc, hi, result, &log);
}

TYPED_TEST(IntegrateEntry, CallbacksInTheirOrderWithTheirLimitsAndCells) {
  using T = TypeParam;
  SplineTask<T> s;
  linear_task<T>(s, 11, 1);
  struct Case {
    const char* why;
    T lo, hi;
    bool left, right, inside;
    std::vector<typename CallLog<T>::Call> calls;
  };
  // Cell k covers the points from k - 1 up to but not including k, so site 3 is in cell 4 and the
  // last point 10 already in cell 11. This is why a range ending at 10 also calls the right
  // callback, with the empty part [10, 10]. Where several are called the order is left, right,
  // inside.
  const std::vector<Case> cases = {
      {"across the whole partition", -1, 11, true, true, true,
       {{'l', 0, 0, -1, 0}, {'r', 11, 11, 10, 11}, {'i', 0, 11, 0, 10}}},
      {"left of the partition", -5, -2, true, true, true, {{'l', 0, 0, -5, -2}}},
      {"swapped, inside", 3, 1, true, true, true, {{'i', 2, 4, 1, 3}}},
      {"up to the last point", 2, 10, true, true, true,
       {{'r', 11, 11, 10, 10}, {'i', 3, 11, 2, 10}}},
      {"right of the partition", 12, 10.5, true, true, true, {{'r', 11, 11, 10.5, 12}}},
      {"only a right callback", -1, 11, false, true, false, {{'r', 11, 11, 10, 11}}},
      {"only a left callback", -1, 11, true, false, false, {{'l', 0, 0, -1, 0}}},
      {"only an integration callback", -1, 11, false, false, true, {{'i', 0, 11, 0, 10}}},
  };
  for (const Case& c : cases) {
    CallLog<T> log;
    Options<T> o;
    if (c.left) o.lcb = &recording<T, 'l'>;
    if (c.right) o.rcb = &recording<T, 'r'>;
    if (c.inside) o.icb = &recording<T, 'i'>;
    // All three callbacks write to the same log, which is what makes their relative order visible.
    o.lp = o.rp = o.ip = &log;
    T out[1], plain[1];
    ASSERT_EQ(integrate<T>(s.get(), 1, &c.lo, &c.hi, out, o), 0) << c.why;
    ASSERT_EQ(integrate<T>(s.get(), 1, &c.lo, &c.hi, plain), 0) << c.why;
    // Stops the test on a wrong number of calls, since the loop below indexes both lists by the
    // expected count.
    ASSERT_EQ(log.calls.size(), c.calls.size()) << c.why;
    for (size_t k = 0; k < c.calls.size(); ++k) {
      EXPECT_EQ(log.calls[k].which, c.calls[k].which) << c.why << ", call " << k;
      EXPECT_EQ(log.calls[k].lcell, c.calls[k].lcell) << c.why << ", call " << k;
      EXPECT_EQ(log.calls[k].rcell, c.calls[k].rcell) << c.why << ", call " << k;
      EXPECT_EQ(log.calls[k].lo, c.calls[k].lo) << c.why << ", call " << k;
      EXPECT_EQ(log.calls[k].hi, c.calls[k].hi) << c.why << ", call " << k;
    }
    // Callbacks that return the exact integral of their part give the plain
    // row's value to rounding.
    const double eps = std::numeric_limits<T>::epsilon();
    EXPECT_NEAR(out[0], plain[0], 8 * eps * (1 + std::fabs(plain[0]))) << c.why;
  }
}

TYPED_TEST(IntegrateEntry, CallbackStatuses) {
  using T = TypeParam;
  SplineTask<T> s;
  linear_task<T>(s, 11, 1);
  std::vector<T> l(300), r(300);
  // The left limits run from -1 to 11 in steps of 1 and the right limit is 5, so the pairs include
  // reversed ones and ones that start beyond the last point 10.
  for (int i = 0; i < 300; ++i) l[i] = static_cast<T>(i % 13) - T(1), r[i] = T(5);
  struct Case {
    const char* why;
    std::vector<int32_t> statuses;  // of the calls in their order
    int32_t expected;
  };
  // Every pair calls the integration callback once; pairs with left limit -1
  // (every 13th) also call the left callback first.
  std::vector<int32_t> twos(1000, 2), fives_then_zero(1000, 0), third_fails(1000, 0);
  // The first 100 calls all fall into the first chunk of 128 pairs. The expected 0 shows that a
  // positive status neither stops the call nor stays: later zeros replace it. The -7 is returned
  // although the calls after it would give 0.
  for (int k = 0; k < 100; ++k) fives_then_zero[k] = 5;
  third_fails[2] = -7;
  const std::vector<Case> cases = {
      {"every call returns 2", twos, 2},
      {"5 in the first chunk, 0 later", fives_then_zero, 0},
      {"the third call returns -7", third_fails, -7},
  };
  for (const Case& c : cases) {
    CallLog<T> log;
    log.statuses = c.statuses;
    Options<T> o;
    o.lcb = &recording<T, 'l'>;
    o.icb = &recording<T, 'i'>;
    o.lp = o.ip = &log;
    std::vector<T> out(300, T(-9));
    EXPECT_EQ(integrate<T>(s.get(), 300, l.data(), r.data(), out.data(), o), c.expected) << c.why;
  }
}

// A negative status in the second chunk: the first chunk's results stand,
// nothing of the second is written.
TYPED_TEST(IntegrateEntry, FailureInTheSecondChunk) {
  using T = TypeParam;
  SplineTask<T> s;
  linear_task<T>(s, 11, 2);
  std::vector<T> l(200), r(200);
  // Each range lies inside the partition, the largest ending at 9.5 with the last point at 10. The
  // integration callback is therefore called once per pair, and call number and pair number agree.
  for (int i = 0; i < 200; ++i) l[i] = static_cast<T>(i % 9), r[i] = l[i] + T(1.5);
  struct SearchFail {
    int calls = 0;
    static int32_t search(int64_t*, typename std::conditional<std::is_same_v<T, double>,
                                                              const double*, float*>::type,
                          int64_t*, int32_t*, void* p) {
      // Left, right, left, right: the fourth call is chunk 2's right search.
      return ++static_cast<SearchFail*>(p)->calls == 4 ? -5 : 0;
    }
  };
  for (int which : {0, 1}) {
    std::vector<T> out(400, T(-9));
    Options<T> o;
    SearchFail fail;
    CallLog<T> log;
    log.ny = 2;
    if (which == 0) {
      o.scb = &SearchFail::search;
      o.sp = &fail;
    } else {
      log.statuses.assign(300, 0);
      // Three pairs of the second chunk have been computed by then. They too must not appear in
      // the output, so a chunk's results may be stored only once all its pairs have succeeded.
      log.statuses[128 + 3] = -3;  // the fourth pair of chunk 2
      o.icb = &recording<T, 'i'>;
      o.ip = &log;
    }
    EXPECT_EQ(integrate<T>(s.get(), 200, l.data(), r.data(), out.data(), o), which == 0 ? -5 : -3);
    for (int i = 0; i < 128; ++i)
      for (int j = 0; j < 2; ++j)
        EXPECT_NEAR(out[i * 2 + j], linear_exact(11, j, l[i], r[i]), 1e-5) << "pair " << i;
    // The first chunk fills 128 pairs of 2 functions, so value 256 is the first one of the second
    // chunk.
    for (int i = 256; i < 400; ++i) EXPECT_EQ(out[i], T(-9)) << "value " << i << " written";
  }
}

// A callback that stores fewer than ny values adds nothing left over from an
// earlier call.
TYPED_TEST(IntegrateEntry, CallbackStoringFewerValues) {
  using T = TypeParam;
  SplineTask<T> s;
  linear_task<T>(s, 11, 2);
  CallLog<T> full, partial;
  full.ny = partial.ny = 2;
  partial.store = 1;
  // Pair 0 inside (both functions from the full callback), pair 1 from the
  // left of the partition, whose left callback stores function 0 only.
  const T l[2] = {1, -2}, r[2] = {3, 4};
  T out[4];
  Options<T> o;
  o.icb = &recording<T, 'i'>;
  o.ip = &full;
  o.lcb = &recording<T, 'l'>;
  o.lp = &partial;
  ASSERT_EQ(integrate<T>(s.get(), 2, l, r, out, o), 0);
  EXPECT_NEAR(out[2], linear_exact(11, 0, -2, 4), 1e-5);
  EXPECT_NEAR(out[3], linear_exact(11, 1, 0, 4), 1e-5) << "function 1 took a stale value";
}

// ---- Usable arrays -----------------------------------------------------------------------
TYPED_TEST(IntegrateEntry, EveryFunctionsArraysAreCheckedBeforeAnySearch) {
  using T = TypeParam;
  std::vector<T> x = {0, 1, 2, 3}, y = {1, 2, 3, 4, 5, 6, 7, 8};
  const T l[1] = {0.5}, r[1] = {2.5};
  T out[2];
  SearchLog<T> log;
  Options<T> o;
  o.scb = &logging_search<T>;
  o.sp = &log;
  // The calls that are meant to succeed use these options, without the search callback. The log
  // then collects only from the calls that must fail, and can be required to be empty at the end.
  Options<T> plain;
  {
    // Values one array per function, the second never set.
    SplineTask<T> s;
    // With 0x80 the values are one array per function. Only the first function has its array until
    // edit_idx_ptr gives the second one, so the check has to look at all functions and not just at
    // the first.
    make_steps<T>(s, x, 0, 4, 2, 8, y, 0x80);
    EXPECT_EQ(integrate<T>(s.get(), 1, l, r, out, o), -1008);
    EXPECT_EQ(integrate<T>(s.get(), 0, l, r, out, o), -1008) << "even without pairs";
    ASSERT_EQ(Df<T>::edit_idx_ptr(s.holder.get(), 2, 1, y.data() + 4), 0);
    EXPECT_EQ(integrate<T>(s.get(), 1, l, r, out, plain), 0);
    EXPECT_EQ(out[1], T(0.5 * 6 + 7 + 0.5 * 8)) << "function 1: 6 on (0.5, 1], 7, 8 on (2, 2.5]";
  }
  {
    // Coefficients one array per function, the second never set.
    SplineTask<T> s;
    std::vector<T> rows(12, T(1));
    // The holder keeps the task and the vectors together: the arrays passed to new_task are the
    // members of s, so they stay in place for as long as the task is used.
    s.x = x, s.y = y;
    ASSERT_EQ(Df<T>::new_task(s.holder.out(), 4, s.x.data(), 0, 2, s.y.data(), 0, 1), 0);
    ASSERT_EQ(Df<T>::edit_spline(s.holder.get(), 2, 0, 0, nullptr, 0, nullptr, rows.data(), 0x80), 0);
    EXPECT_EQ(integrate<T>(s.get(), 1, l, r, out, o), -1016);
    // Callbacks for every part read no coefficient.
    Options<T> all;
    // With all three callbacks set, the missing array of function 1 does not matter and the status
    // is 0, although the same task gave -1016 just before.
    all.lcb = all.rcb = all.icb = &one_callback<T>;
    EXPECT_EQ(integrate<T>(s.get(), 1, l, r, out, all), 0);
    ASSERT_EQ(Df<T>::edit_idx_ptr(s.holder.get(), 5, 1, rows.data()), 0);
    EXPECT_EQ(integrate<T>(s.get(), 1, l, r, out, plain), 0);
    // A stride that no longer fits the partition.
    ASSERT_EQ(qor_df_kernel_iEditVal(s.holder.get(), 22, 0), 0);
    ASSERT_EQ(Df<T>::edit_spline(s.holder.get(), 2, 0, 0, nullptr, 0, nullptr, rows.data(), 0), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(s.holder.get(), 14, 3), 0);
    EXPECT_EQ(integrate<T>(s.get(), 1, l, r, out, o), -1016);
  }
  EXPECT_TRUE(log.counts.empty()) << "a search ran";
  {
    // A callback-only spline without any coefficient array.
    SplineTask<T> s;
    // Order 0 with an empty coefficient list: each part of the integral has to come from a
    // callback.
    make_rows<T>(s, x, 0, 4, 1, 0, 0, {});
    CallLog<T> calls;
    calls.nx = 4;
    Options<T> all;
    all.lcb = &recording<T, 'l'>, all.rcb = &recording<T, 'r'>, all.icb = &recording<T, 'i'>;
    all.lp = all.rp = all.ip = &calls;
    // Reaches beyond both ends of the partition 0 to 3, so that all three callbacks are called for
    // the one pair.
    const T a[1] = {-1}, b[1] = {5};
    ASSERT_EQ(integrate<T>(s.get(), 1, a, b, out, all), 0);
    ASSERT_EQ(calls.calls.size(), 3u);
    EXPECT_EQ(std::string() + calls.calls[0].which + calls.calls[1].which + calls.calls[2].which,
              "lri");
    EXPECT_NEAR(out[0], linear_exact(4, 0, -1, 5), 1e-5);
  }
}

// ---- Cells the kernels never trust --------------------------------------------------------
// Descending limits under the sorted hints, reaching both ends, on arrays
// fenced with NaN: nothing outside them is read, and the values are those
// without the hints.
TYPED_TEST(IntegrateEntry, SortedHintsOnDescendingLimitsReadNothingOutside) {
  using T = TypeParam;
  const int64_t nx = 9;
  std::vector<T> xs;
  for (int64_t i = 0; i < nx; ++i) xs.push_back(static_cast<T>(i) * T(0.75) - T(1));
  // The points run from -1 to 5. Pair 0 lies wholly to the right of them and pair 4 wholly to the
  // left, with the others crossing an end or lying between. The limits fall from pair to pair,
  // against what the sorted hints promise.
  const std::vector<T> l = {T(9), T(5.2), T(2.5), T(-0.3), T(-4)};
  const std::vector<T> r = {T(8), T(3.1), T(-0.6), T(-2), T(-5)};
  struct Kind {
    int64_t order, type, per_cell;
  };
  for (const Kind k : {Kind{2, 0, 2}, Kind{3, 0, 3}, Kind{3, 1, 3}, Kind{4, 0, 4}, Kind{6, 0, 6},
                       Kind{0, 7, 1}, Kind{0, 8, 1}}) {
    // Midpoint knots have a piece for each point and step-wise kinds a value for each point, while
    // the other kinds have one piece fewer. An exact count matters here, because the NaN fence
    // must begin right after the last usable value.
    const int64_t cells = k.type == 1 || k.order == 0 ? nx : nx - 1;
    std::vector<T> values(static_cast<size_t>(cells * k.per_cell));
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<T>(0.125 * (i % 7) - 0.25);
    // A value read from outside either array would be NaN and carry through the arithmetic into
    // the result, where the checks below see it.
    NanFenced<T> x(xs), data(values);
    DfTask* task = nullptr;
    std::vector<T> dummy(nx, T(0));
    // The step-wise kinds integrate the function values themselves, so those are fenced for order
    // 0. The other kinds integrate the coefficients, and their function values are just zeros to
    // fill the argument.
    ASSERT_EQ(Df<T>::new_task(&task, nx, x.data(), 0, 1, k.order == 0 ? data.data() : dummy.data(),
                              0, 1),
              0);
    ASSERT_EQ(Df<T>::edit_spline(task, k.order, k.type, 0, nullptr, 0, nullptr,
                                 k.order == 0 ? nullptr : data.data(), 0),
              0);
    // Hint 0x41 keeps the hybrid search, so that the cells are right and only
    // the kernels see the sorted bit; 0x40 also runs the sorted search, whose
    // cells for descending limits are not those of the limits.
    std::vector<T> hinted(5), searched(5), plain(5);
    Options<T> o;
    ASSERT_EQ(integrate<T>(task, 5, l.data(), r.data(), plain.data(), o), 0);
    o.llimhint = o.rlimhint = 0x41;
    ASSERT_EQ(integrate<T>(task, 5, l.data(), r.data(), hinted.data(), o), 0);
    o.llimhint = o.rlimhint = 0x40;
    ASSERT_EQ(integrate<T>(task, 5, l.data(), r.data(), searched.data(), o), 0);
    for (int i = 0; i < 5; ++i) {
      // Bits are compared rather than values: with the right cells, the sorted bit may not change
      // even the rounding. The results of the sorted search are only required not to be NaN.
      EXPECT_EQ(bits(hinted[i]), bits(plain[i])) << "order " << k.order << " type " << k.type;
      EXPECT_FALSE(std::isnan(searched[i]))
          << "order " << k.order << " type " << k.type << ", pair " << i;
    }
    qor_df_kernel_DeleteTask(&task);
  }
}

// Cells a search callback delivers outside 0 .. nx are taken as 0 and nx.
template <typename T>
int32_t wild_cells(int64_t* n,
                   typename std::conditional<std::is_same_v<T, double>, const double*, float*>::type
                       sites,
                   int64_t* cells, int32_t*, void*) {
  // Each cell is set to a number outside 0 to 11, the range for 11 points. The function returns
  // 1000, unlike the search callbacks above that write no cells and return 0, and the integration
  // still ends with status 0.
  for (int64_t i = 0; i < *n; ++i) cells[i] = sites[i] < 0 ? -5 : 1000000;
  return 1000;
}

TYPED_TEST(IntegrateEntry, SearchCallbackCellsOutsideThePartitionAreClamped) {
  using T = TypeParam;
  SplineTask<T> s;
  linear_task<T>(s, 11, 1);
  // Each limit lies outside the partition 0 to 10, so the clamped cells 0 and 11 are the right
  // ones and the results can match those of the ordinary search bit for bit.
  const T l[3] = {-3, 12, -1}, r[3] = {14, -2, -0.5};
  T out[3], expected[3];
  Options<T> o;
  o.scb = &wild_cells<T>;
  ASSERT_EQ(integrate<T>(s.get(), 3, l, r, out, o), 0);
  ASSERT_EQ(integrate<T>(s.get(), 3, l, r, expected), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(out[i]), bits(expected[i])) << "pair " << i;
  o.icb = &one_callback<T>;  // the callback row as well
  T cb_out[3];
  ASSERT_EQ(integrate<T>(s.get(), 3, l, r, cb_out, o), 0);
  // Only pair 2 can be compared: it lies wholly left of the partition and does not reach the
  // integration callback. The other two pairs cross the partition and contain the callback's
  // constant 1 instead of the true integral.
  EXPECT_NEAR(cb_out[2], expected[2], 1e-6);
}

}  // namespace
}  // namespace df_test
