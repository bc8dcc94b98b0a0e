// Every search method against std::upper_bound on random and adversarial
// partitions, in both precisions, through every path: the per-call methods,
// the batch entry's small-batch path and its batch kernels on the calling
// thread and on pools of 1, 2 and 7 threads, with 64- and 32-bit cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "datafit/df_internal.h"
#include "df_partitions.h"
#include "df_test_support.h"

namespace {

using df_test::Df;
using df_test::reference_cell;
using df_test::TaskHolder;

// Runs each search method over shared partitions and compares the cells it stores with an expected
// cell for each site, once in double and once in float. per_call and batch cut the sites into
// blocks, let the library write into one of two result buffers, and hand back 64-bit cells, so
// that one checker serves both widths. With a search callback, the same Guesses object feeds the
// library and the checker, because a guess can change which cell is correct. The uniform methods
// have their own test with a rounding tolerance, since they compute cells from a step and not from
// listed points.
template <typename T>
class SearchReference : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(SearchReference, Reals);

// The order matters: EveryMethodEveryPath takes element 0, the inline table, for the small
// batches, and names the others by index in its failure messages.
std::vector<const ThreadingServiceTable*> tables() {
  return {df_test::as_service(qor_test::inline_threading_table()),
          df_test::as_service(qor_test::pool_threading_table(1)),
          df_test::as_service(qor_test::pool_threading_table(2)),
          df_test::as_service(qor_test::pool_threading_table(7))};
}

// Both buffers exist in every run but only one is written, so the flag must match the width the
// library was asked for. Widening keeps the sign: an unwritten -99 stays -99.
std::vector<int64_t> read_cells(const std::vector<int64_t>& wide,
                                const std::vector<int32_t>& narrow, bool is_narrow) {
  if (!is_narrow) return wide;
  return std::vector<int64_t>(narrow.begin(), narrow.end());
}

// The guess a user search callback gives a site, and whether it sets the cell
// itself (from the site's bits, so that the expected cell does not depend on
// how the sites are split into calls).
template <typename T>
struct Guesses {
  // Not owned: the partition must outlive the calls that use the callback.
  const std::vector<T>* x;
  int64_t guess(T s) const {
    const uint64_t h = df_test::bits(s) * 0x9E3779B97F4A7C15ull;
    const int64_t nx = static_cast<int64_t>(x->size());
    // The remainder is taken unsigned, so it lies in 0 to nx + 10 and the guess in -5 to nx + 5.
    // With nx = 2 that is -5 to 7, which covers guesses below the partition, inside it and beyond
    // its end.
    return static_cast<int64_t>((h >> 20) % static_cast<uint64_t>(nx + 11)) - 5;
  }
  // True when the top two bits of the product are zero, that is for a quarter of the possible
  // values. The multiplier differs from the one in guess, so the two results are not tied to each
  // other.
  bool sets(T s) const { return (df_test::bits(s) * 0xC2B2AE3D27D4EB4Full) >> 62 == 0; }
  // Method 5 completes an open cell from the guess, and accepts the guess c
  // for a site equal to x[c].
  int64_t expected(T s) const {
    if (sets(s)) return reference_cell(*x, s);
    // Negative guesses count as cell 0, as the method itself takes them.
    const int64_t c = guess(s) > 0 ? guess(s) : 0;
    // With x = {0, 1, 2, 3} and site 1, guess 1 is kept because x[1] == 1, although the reference
    // cell is 2; guess 2 gives 2 by the line below. The bound comes first because a guess may
    // reach nx + 5, where there is no point to read.
    if (c < static_cast<int64_t>(x->size()) && s == (*x)[c]) return c;
    return reference_cell(*x, s);
  }
};

template <typename T>
int32_t guessing_callback(int64_t* n, const T* sites, int64_t* cells, int32_t* flags,
                          void* params) {
  const Guesses<T>& g = *static_cast<const Guesses<T>*>(params);
  for (int64_t i = 0; i < *n; ++i) {
    const bool set = g.sets(sites[i]);
    // Flag 1 closes the cell, so the library stores it as written. Flag 0 leaves it open, and
    // method 5 then starts from the guess stored beside it.
    flags[i] = set ? 1 : 0;
    cells[i] = set ? reference_cell(*g.x, sites[i]) : g.guess(sites[i]);
  }
  // With result 0 the flags decide, site by site. A result of 1000 would make the library take the
  // guesses as final cells.
  return 0;
}
template <typename T>
typename Df<T>::SearchCallback guessing() {
  // The lambda captures nothing and gets its Guesses through the params pointer. The type of `s`
  // follows from the callback signature it is converted to.
  return [](int64_t* n, auto s, int64_t* c, int32_t* f, void* p) {
    return guessing_callback<T>(n, s, c, f, p);
  };
}

// Cells of the per-call method m for all sites, in calls of `block` sites.
template <typename T>
std::vector<int64_t> per_call(int m, const std::vector<T>& x, const std::vector<T>& sites, T param,
                              bool narrow, int64_t block, const Guesses<T>* guesses) {
  const int64_t nx = static_cast<int64_t>(x.size()), n = static_cast<int64_t>(sites.size());
  // No valid cell is negative, so a slot the method fails to write shows up as a mismatch.
  std::vector<int64_t> wide(n, -99);
  std::vector<int32_t> thin(n, -99);
  std::vector<int32_t> flags(n, 0);
  // One state serves all blocks: the sorted method goes on from the cell where the previous block
  // ended. Resetting it per block would hide an error in that handover.
  int64_t state = 0;
  for (int64_t first = 0; first < n; first += block) {
    // The last block takes what is left: 300 sites in blocks of 97 make calls of 97, 97, 97 and 9.
    const int64_t count = std::min(block, n - first);
    void* cells =
        narrow ? static_cast<void*>(thin.data() + first) : static_cast<void*>(wide.data() + first);
    // Flag value 2 asks for 32-bit cells and must agree with the buffer chosen above. The
    // const_cast only fits the void* parameter; the callback reads the guesses through a const
    // reference.
    const int32_t status =
        Df<T>::methods[m](nx, x.data(), count, sites.data() + first, &state, param, nullptr, cells,
                          narrow ? 2 : 0, guesses != nullptr ? guessing<T>() : nullptr,
                          const_cast<Guesses<T>*>(guesses), flags.data() + first);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(status, 0);
  }
  return read_cells(wide, thin, narrow);
}

// Cells from the batch entry with one threading table, in calls of `block`
// sites (below 32: the small-batch path).
template <typename T>
std::vector<int64_t> batch(const DfTask* task, const std::vector<T>& sites, int64_t sitehint,
                           const T* datahint, const ThreadingServiceTable* table, int64_t block,
                           const Guesses<T>* guesses) {
  const int64_t n = static_cast<int64_t>(sites.size());
  // The width is fixed in the task when it is created, so the buffer is chosen from there and not
  // from an argument.
  const bool narrow = task->intwidth == 0;
  std::vector<int64_t> wide(n, -99);
  std::vector<int32_t> thin(n, -99);
  // No state passes from one call to the next here. A block larger than n, such as 1 << 40, puts
  // all sites into a single call.
  for (int64_t first = 0; first < n; first += block) {
    const int64_t count = std::min(block, n - first);
    void* cells =
        narrow ? static_cast<void*>(thin.data() + first) : static_cast<void*>(wide.data() + first);
    const int32_t status = Df<T>::search(task, count, sites.data() + first, sitehint, datahint,
                                         cells, guesses != nullptr ? guessing<T>() : nullptr,
                                         const_cast<Guesses<T>*>(guesses), table);
    EXPECT_EQ(status, 0);
  }
  return read_cells(wide, thin, narrow);
}

template <typename T>
void expect_reference(const std::vector<T>& x, const std::vector<T>& sites,
                      const std::vector<int64_t>& cells, const std::string& what,
                      const Guesses<T>* guesses = nullptr) {
  int reported = 0;
  for (size_t i = 0; i < sites.size(); ++i) {
    const int64_t want =
        guesses != nullptr ? guesses->expected(sites[i]) : reference_cell(x, sites[i]);
    // The counter moves only on a mismatch, so at most five are printed per run; further ones stay
    // silent, but the test has already failed.
    if (cells[i] != want && reported++ < 5)
      ADD_FAILURE() << what << ": site " << sites[i] << " cell " << cells[i] << ", expected "
                    << want;
  }
}

TYPED_TEST(SearchReference, EveryMethodEveryPath) {
  using T = TypeParam;
  // Fixed start, one step per partition: the sites differ between partitions yet repeat from run
  // to run.
  uint64_t seed = 1;
  for (const auto& part : df_test::adversarial_partitions<T>()) {
    const std::vector<T>& x = part.x;
    const int64_t nx = static_cast<int64_t>(x.size());
    const std::vector<T> sites = df_test::sites_for(x, 300, seed++);
    std::vector<T> ascending = sites;
    // The sorted method's walk never goes down, so it matches the reference only on ascending
    // sites.
    std::sort(ascending.begin(), ascending.end());
    // Walks from a fixed cell and the user-defined completion cost up to nx
    // per site: a sample of the sites serves them.
    const std::vector<T> sample(sites.begin(), sites.begin() + std::min<size_t>(sites.size(), 500));
    const Guesses<T> guesses{&x};
    // Multiplier from distance to point index: five points from 0 to 2 give 4 / 2 = 2, so a site
    // at 1.5 is first placed near index 3. The two end points must differ.
    const T quasi = static_cast<T>(nx - 1) / (x[nx - 1] - x[0]);
    const std::string name = part.name;
    for (bool narrow : {false, true}) {
      const std::string w = name + (narrow ? ", 32-bit" : ", 64-bit");
      expect_reference(x, sites, per_call<T>(1, x, sites, quasi, narrow, 97, nullptr),
                       w + ", quasi-uniform");
      expect_reference(x, ascending, per_call<T>(2, x, ascending, T(0), narrow, 53, nullptr),
                       w + ", sorted");
      // From peak 0 the walk can only go up, from nx only down, and nx / 3 allows both. For nx =
      // 10 the peaks are 0, 3 and 10.
      for (int64_t p : {int64_t{0}, nx / 3, nx})
        expect_reference(x, sample,
                         per_call<T>(3, x, sample, static_cast<T>(p), narrow, 64, nullptr),
                         w + ", peak " + std::to_string(p));
      expect_reference(x, sites, per_call<T>(4, x, sites, T(0), narrow, 200, nullptr),
                       w + ", hybrid");
      // Ascending sites take the previous site's cell where it fits.
      expect_reference(x, ascending, per_call<T>(1, x, ascending, quasi, narrow, 97, nullptr),
                       w + ", quasi-uniform, ascending");
      expect_reference(x, ascending, per_call<T>(4, x, ascending, T(0), narrow, 200, nullptr),
                       w + ", hybrid, ascending");
      expect_reference(x, ascending,
                       per_call<T>(3, x, ascending, static_cast<T>(nx / 2), narrow, 200, nullptr),
                       w + ", peak, ascending");
      // The guesses go to the checker too: a site equal to a point may rightly keep a cell one
      // below the reference.
      expect_reference(x, sample, per_call<T>(5, x, sample, T(0), narrow, 77, &guesses),
                       w + ", user-defined", &guesses);
    }
    // Width 1 stores 64-bit cells, width 0 stores 32-bit cells.
    for (uint32_t intwidth : {1u, 0u}) {
      TaskHolder general, quasi_task;
      df_test::make_task<T>(general, x, 0, {}, 0, 0, intwidth);
      df_test::make_task<T>(quasi_task, x, 2, {}, 0, 0, intwidth);
      // Element 1 set to 1 marks a peak hint and element 4 holds the starting cell, which must lie
      // in 0 to nx or the entry refuses the call.
      const T peak_hint[5] = {0, 1, 0, 0, static_cast<T>(nx / 2)};
      // 31 is the largest count that still takes the small-batch path.
      for (int64_t block : {int64_t{31}, int64_t{1} << 40}) {
        // Small batches run on the calling thread only: one table will do.
        const auto all_tables = tables();
        const std::vector<const ThreadingServiceTable*> which =
            block == 31 ? std::vector<const ThreadingServiceTable*>{all_tables[0]} : all_tables;
        for (size_t k = 0; k < which.size(); ++k) {
          const auto* table = which[k];
          const std::string w = name + ", block " + std::to_string(block) + ", table " +
                                std::to_string(k) + ", width " + std::to_string(intwidth);
          expect_reference(x, sites,
                           batch<T>(quasi_task.get(), sites, 0, nullptr, table, block, nullptr),
                           w + ", quasi-uniform");
          // The site hint must be exactly 0x40 to select the sorted method.
          expect_reference(x, ascending,
                           batch<T>(general.get(), ascending, 0x40, nullptr, table, block, nullptr),
                           w + ", sorted");
          expect_reference(x, sample,
                           batch<T>(general.get(), sample, 0, peak_hint, table, block, nullptr),
                           w + ", peak");
          expect_reference(x, sites,
                           batch<T>(general.get(), sites, 0, nullptr, table, block, nullptr),
                           w + ", hybrid");
          expect_reference(x, ascending,
                           batch<T>(general.get(), ascending, 0, nullptr, table, block, nullptr),
                           w + ", hybrid, ascending");
          expect_reference(x, ascending,
                           batch<T>(quasi_task.get(), ascending, 0, nullptr, table, block, nullptr),
                           w + ", quasi-uniform, ascending");
          // A callback overrides the hints: on a partition that is not uniform it selects method
          // 5.
          expect_reference(x, sample,
                           batch<T>(general.get(), sample, 0, nullptr, table, block, &guesses),
                           w + ", user-defined", &guesses);
        }
      }
    }
  }
}

// Long partitions: bisections that fetch ahead.
TYPED_TEST(SearchReference, LongPartitions) {
  using T = TypeParam;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1e4, 1e4);
  std::vector<T> x;
  while (x.size() < 40000) x.push_back(static_cast<T>(u(rng)));
  std::sort(x.begin(), x.end());
  // Rounding to float can make draws coincide, as floats above 8192 lie about 0.001 apart. The
  // points must be distinct, and nx is taken only after this step.
  x.erase(std::unique(x.begin(), x.end()), x.end());
  const int64_t nx = static_cast<int64_t>(x.size());
  std::vector<T> sites = df_test::sites_for(std::vector<T>(x.begin(), x.begin() + 300), 0, 1);
  const std::vector<T> more = df_test::sites_for(x, 2000, 3);
  // Needs at least 6000 sites in `more`.
  sites.insert(sites.end(), more.begin(), more.begin() + 6000);
  sites[17] = std::numeric_limits<T>::quiet_NaN();
  auto check = [&](const std::vector<int64_t>& cells, const std::string& what) {
    for (size_t i = 0; i < sites.size(); ++i) {
      // Comparisons with NaN are false, so a bisection ends in nx - 1. The NaN is kept away from
      // the reference, which relies on ordered values.
      const int64_t want = std::isnan(sites[i]) ? nx - 1 : reference_cell(x, sites[i]);
      // ASSERT leaves only this lambda, so the later checks of the test still run.
      ASSERT_EQ(cells[i], want) << what << ": site " << i;
    }
  };
  check(per_call<T>(4, x, sites, T(0), false, 1000, nullptr), "per-call");
  check(per_call<T>(4, x, sites, T(0), true, 61, nullptr), "per-call, 32-bit");
  TaskHolder h;
  df_test::make_task<T>(h, x, 0, {}, 0);
  for (const auto* table : tables())
    check(batch<T>(h.get(), sites, 0, nullptr, table, int64_t{1} << 40, nullptr), "batch");
}

// Methods 0 and 6 compute the cell from the step of a partition given by its
// two ends: next to a point either neighbouring cell passes.
TYPED_TEST(SearchReference, UniformMethods) {
  using T = TypeParam;
  struct Uniform {
    double a, b;
    int64_t nx;
  } cases[] = {{0, 1, 11},          {0, 49, 2},       {0.1, 0.7, 7},
               {-1e30, 1e30, 1000}, {-3, 1e-3, 4097}, {1e-20, 2e-20, 33}};
  for (const Uniform& u : cases) {
    // The ends are rounded to T first and the exact points built from them, because the library
    // sees only these values: 0.1 as float is not 0.1 as double.
    const T ends[2] = {static_cast<T>(u.a), static_cast<T>(u.b)};
    std::vector<long double> points(u.nx);
    std::vector<T> listed(u.nx);
    for (int64_t k = 0; k < u.nx; ++k) {
      // Three steps into {0, 1, 11} this gives 3 * 1 / 10 = 0.3. At least two points are needed
      // for the division.
      points[k] = static_cast<long double>(ends[0]) +
                  k * (static_cast<long double>(ends[1]) - ends[0]) / (u.nx - 1);
      // The rounded points serve only to place sites; cells are judged against the unrounded ones.
      listed[k] = static_cast<T>(points[k]);
    }
    std::vector<T> sites = df_test::sites_for(listed, 400, 99);
    const T step = (ends[1] - ends[0]) / static_cast<T>(u.nx - 1);
    const T eps = std::numeric_limits<T>::epsilon();
    // Rounding errors grow with the larger end and not with the point nearby, so the tolerance is
    // measured against it.
    const T scale = std::max(std::fabs(ends[0]), std::fabs(ends[1]));
    auto check = [&](const std::vector<int64_t>& cells, const std::string& what) {
      int reported = 0;
      for (size_t i = 0; i < sites.size(); ++i) {
        const long double s = sites[i];
        const int64_t exact = std::upper_bound(points.begin(), points.end(), s) - points.begin();
        bool ok = cells[i] == exact;
        if (!ok && std::abs(cells[i] - exact) == 1) {
          // Neighbouring cells share the point with the lower cell's index: between cells 3 and 4
          // lies points[3].
          const long double p = points[std::min(cells[i], exact)];
          // For ends 0.1 and 0.7 the allowed distance is about 1.2e-15 in double and 6.7e-7 in
          // float. Farther from the point, a neighbouring cell is an error.
          ok = std::fabs(s - p) <= 8 * eps * scale;
        }
        if (!ok && reported++ < 5)
          ADD_FAILURE() << what << ": site " << sites[i] << " cell " << cells[i] << ", exact "
                        << exact;
      }
    };
    for (bool narrow : {false, true}) {
      std::vector<int64_t> wide(sites.size());
      std::vector<int32_t> thin(sites.size());
      int64_t state = 0;
      void* cells = narrow ? static_cast<void*>(thin.data()) : static_cast<void*>(wide.data());
      // The array holds two values while the count says u.nx: the cell comes from the first end
      // and the reciprocal step, not from stored points.
      Df<T>::methods[0](u.nx, ends, static_cast<int64_t>(sites.size()), sites.data(), &state,
                        T(1) / step, nullptr, cells, narrow ? 2 : 1, nullptr, nullptr, nullptr);
      check(read_cells(wide, thin, narrow), "per-call uniform");
    }
    for (const auto* table : tables()) {
      TaskHolder h;
      // Partition hint 4 marks a uniform partition, for which the task takes just the two ends.
      ASSERT_EQ(Df<T>::new_task(h.out(), u.nx, ends, 4, 0, nullptr, 0, 1), 0);
      std::vector<int64_t> cells(sites.size());
      ASSERT_EQ(Df<T>::search(h.get(), static_cast<int64_t>(sites.size()), sites.data(), 0, nullptr,
                              cells.data(), nullptr, nullptr, table),
                0);
      check(cells, "batch uniform");
      // Method 6 with a callback that leaves every cell open.
      const typename Df<T>::SearchCallback cb = [](int64_t* n, auto, int64_t*, int32_t* f,
                                                    void*) -> int32_t {
        // Clearing the flags leaves each site to the uniform rule; the cell contents play no part
        // in it.
        for (int64_t i = 0; i < *n; ++i) f[i] = 0;
        return 0;
      };
      std::vector<int64_t> user(sites.size());
      ASSERT_EQ(Df<T>::search(h.get(), static_cast<int64_t>(sites.size()), sites.data(), 0, nullptr,
                              user.data(), cb, nullptr, table),
                0);
      // Held to the same tolerance as the run without a callback, since both compute the cell from
      // the step.
      check(user, "batch user-defined uniform");
    }
  }
}

}  // namespace
