// Data fitting: sites per second of the cell-search methods and of spline
// evaluation, beside std::upper_bound and GSL's interpolation routines on
// the same partitions and sites. numpy.searchsorted and scipy's PPoly are
// timed by bench/datafit/peers.py search right after this program; bench/ratios.py
// turns both runs into ratios.
//
// Names:
//   datafit_search/ours_<method>/<type>/<nx>/<sites>/<random|sorted>
//   datafit_search/<upper_bound|gsl_bsearch|gsl_accel>/d/<nx>/<sites>/<...>
//   datafit_eval/ours_<kind>/<request>/<nx>/<sites>/<threads>
//   datafit_eval/<gsl|gsl_accel>/<request>/<nx>/<sites>/1
// <request> is value, slope (value and first derivative) or four (nder 4).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "qor_df.h"
#include "threading_tables.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_interp.h>
#endif

namespace {

// Times cell search and spline evaluation on jittered partitions, with std::upper_bound and, when
// available, GSL as peers. Static initialisation runs register_all, which crosses partition sizes,
// site counts and methods for the search, then spline kinds and requests on 1000 points for
// evaluation. Every timing function generates its own partition and sites from fixed formulas and
// a fixed seed, so all variants of a case see the same data without sharing state. Tasks and GSL
// objects are prepared before the timed loop and released after it. Everything is timed by wall
// clock, because some evaluation cases run on a thread pool.
const int64_t kPartitions[] = {10, 1000, 1000000};
const int64_t kSiteCounts[] = {1000, 1000000};

// The first point is exactly 0 and the last lies within 0.3 of nx - 1, for example about 9.12 for
// nx = 10. The points ascend strictly, as the searches need.
template <typename T>
std::vector<T> partition(int64_t nx) {
  std::vector<T> x(static_cast<size_t>(nx));
  for (int64_t i = 0; i < nx; ++i) x[i] = static_cast<T>(i) + static_cast<T>(0.3 * std::sin(i));
  return x;
}
// The range reaches past both ends of the partition, so some sites belong to no inner cell: for nx
// = 10 they span -0.5 to 9.5 while the points span 0 to about 9.12. The generator is reseeded on
// each call, so the sorted variant holds the same values as the random one, and float sites are
// the double ones rounded.
template <typename T>
std::vector<T> sites(int64_t n, int64_t nx, bool sorted) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(-0.5, static_cast<double>(nx) - 0.5);
  std::vector<T> s(static_cast<size_t>(n));
  for (auto& v : s) v = static_cast<T>(u(rng));
  if (sorted) std::sort(s.begin(), s.end());
  return s;
}

// ---- Cell search
// ---------------------------------------------------------------------------------
using MethodD = int32_t (*)(int64_t, const double*, int64_t, const double*, int64_t*, double,
                            const double*, void*, int64_t, DfSearchCallback, void*, int32_t*);
using MethodS = int32_t (*)(int64_t, const float*, int64_t, const float*, int64_t*, float,
                            const float*, void*, int64_t, DfsSearchCallback, void*, int32_t*);

// The index which must match the position of method in register_all's tables, because it selects
// param. Methods 0 and 1 get the inverse of the mean spacing, about 9 / 9.12 = 0.99 for nx = 10;
// method 3 gets the middle index, 500 for nx = 1000; the others get 0. The division needs at least
// two points.
template <typename T, typename Method>
void search_method(benchmark::State& state, Method method, int which, int64_t nx, int64_t n,
                   bool sorted) {
  const std::vector<T> x = partition<T>(nx), s = sites<T>(n, nx, sorted);
  std::vector<int64_t> cells(static_cast<size_t>(n));
  // Method 0 sees the partition as uniform with the same ends.
  const T param = which == 0   ? static_cast<T>(nx - 1) / (x[nx - 1] - x[0])
                  : which == 1 ? static_cast<T>(nx - 1) / (x[nx - 1] - x[0])
                  : which == 3 ? static_cast<T>(nx / 2)
                               : T(0);
  for (auto _ : state) {
    // Reset on every iteration, so that no pass starts from a position that the previous pass may
    // have left here.
    int64_t st = 0;
    method(nx, x.data(), n, s.data(), &st, param, nullptr, cells.data(), 0, nullptr, nullptr,
           nullptr);
    benchmark::DoNotOptimize(cells.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Searches through a task instead of calling one method directly, so the figure includes whatever
// the task entry does around the search itself.
void batch_search(benchmark::State& state, int64_t nx, int64_t n, bool sorted, int threads) {
  const std::vector<double> x = partition<double>(nx), s = sites<double>(n, nx, sorted);
  std::vector<int64_t> cells(static_cast<size_t>(n));
  DfTask* task = nullptr;
  // The task is given zero functions and a null value array, since a search needs only the
  // partition.
  qor_df_kernel_dNewTask1D(&task, nx, x.data(), 0, 0, nullptr, 0, 1);
  const auto* table = reinterpret_cast<const ThreadingServiceTable*>(
      threads > 1 ? qor_test::pool_threading_table(threads) : qor_test::inline_threading_table());
  for (auto _ : state) {
    // The flag 0x40 is passed only when the sites really are in ascending order.
    qor_df_kernel_dDFSearch1D(task, 0, n, s.data(), sorted ? 0x40 : 0, nullptr, cells.data(),
                              nullptr, nullptr, table);
    benchmark::DoNotOptimize(cells.data());
  }
  qor_df_kernel_DeleteTask(&task);
  state.SetItemsProcessed(state.iterations() * n);
}

// Stores the number of points not greater than the site, so results run from 0, left of the
// partition, to nx, at or beyond its last point. A site at 0.5 gives 1, because only x[0] = 0 is
// below it.
void upper_bound_peer(benchmark::State& state, int64_t nx, int64_t n, bool sorted) {
  const std::vector<double> x = partition<double>(nx), s = sites<double>(n, nx, sorted);
  std::vector<int64_t> cells(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i)
      cells[i] = std::upper_bound(x.begin(), x.end(), s[i]) - x.begin();
    benchmark::DoNotOptimize(cells.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

#if defined(QOR_HAVE_GSL)
// GSL returns the left index of a cell, from 0 to nx - 2, and puts outside sites into the end
// cells. A site at 0.5 thus gives 0 where upper_bound_peer gives 1, so the two cell arrays are not
// interchangeable.
void gsl_search_peer(benchmark::State& state, int64_t nx, int64_t n, bool sorted, bool accel) {
  const std::vector<double> x = partition<double>(nx), s = sites<double>(n, nx, sorted);
  std::vector<int64_t> cells(static_cast<size_t>(n));
  // The accelerator remembers the last cell found and keeps it across sites and iterations. Sorted
  // sites mostly hit that cell, while random ones usually fall back to bisection. It is allocated
  // in both modes but used only when accel is set.
  gsl_interp_accel* a = gsl_interp_accel_alloc();
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i)
      cells[i] = accel ? static_cast<int64_t>(gsl_interp_accel_find(a, x.data(), nx, s[i]))
                       : static_cast<int64_t>(gsl_interp_bsearch(x.data(), s[i], 0, nx - 1));
    benchmark::DoNotOptimize(cells.data());
  }
  gsl_interp_accel_free(a);
  state.SetItemsProcessed(state.iterations() * n);
}
#endif

// ---- Evaluation
// -------------------------------------------------------------------------------------
struct Kind {
  const char* name;
  // The order is also the number of coefficients per cell; 0 marks a kind that is evaluated
  // without any.
  int64_t order, type;
};
// Positions matter: register_all takes kKinds[3] as the cubic for its threaded and smoke cases, so
// new kinds belong at the end.
const Kind kKinds[] = {{"linear", 2, 0},    {"quadratic", 3, 0}, {"quadratic_knots", 3, 1},
                       {"cubic", 4, 2},     {"order6", 6, 0},    {"step_right", 0, 7},
                       {"step_left", 0, 8}, {"lookup", 0, 6}};

struct Request {
  const char* name;
  // One flag per derivative order, starting with the value itself: {1, 1} asks for the value and
  // the first derivative. Consumers use both the length and the sum of the flags, which agree as
  // long as each flag is 1.
  std::vector<int64_t> dorder;
};
const Request kRequests[] = {{"value", {1}}, {"slope", {1, 1}}, {"four", {1, 1, 1, 1}}};

// Keeps the task together with the arrays whose addresses it was given. The destructor body runs
// before the members are destroyed, so the task is deleted while those arrays still exist.
struct Spline {
  DfTask* task = nullptr;
  std::vector<double> x, y, coeff;
  ~Spline() { qor_df_kernel_DeleteTask(&task); }
};

// No construction takes place: the coefficients are filled with a constant and handed to the task,
// because only evaluation is being timed.
std::unique_ptr<Spline> make_spline(const Kind& k, int64_t nx) {
  auto s = std::make_unique<Spline>();
  s->x = partition<double>(nx);
  s->y.resize(static_cast<size_t>(nx));
  for (int64_t i = 0; i < nx; ++i) s->y[i] = std::sin(0.1 * i);
  // The quadratic with type 1 has one cell more than the others: 1000 points need 1000 * 3 = 3000
  // coefficients there, against 999 * 3 = 2997 for the plain quadratic.
  const int64_t cells = k.order == 3 && k.type == 1 ? nx : nx - 1;
  // The max keeps the array non-empty for order 0, although those kinds pass a null pointer to the
  // task instead.
  s->coeff.assign(static_cast<size_t>(cells * std::max<int64_t>(k.order, 1)), 0.25);
  qor_df_kernel_dNewTask1D(&s->task, nx, s->x.data(), 0, 1, s->y.data(), 0, 1);
  qor_df_kernel_dEditPPSpline1D(s->task, k.order, k.type, 0, nullptr, 0, nullptr,
                                k.order > 0 ? s->coeff.data() : nullptr, 0);
  if (k.type == 1) qor_df_kernel_iEditVal(s->task, 20, 8);
  return s;
}

void evaluate(benchmark::State& state, const Kind& k, const Request& r, int64_t nx, int64_t n,
              int threads) {
  const auto s = make_spline(k, nx);
  std::vector<double> at = sites<double>(n, nx, false);
  // Lookup kinds are given only sites that equal a partition point: a site of 412.7 truncates to
  // 412 and becomes x[412]. The fabs and the modulo keep the index within the array.
  if (k.type == 6)
    for (auto& v : at) v = s->x[static_cast<size_t>(std::fabs(v)) % nx];
  // Counts the results per site, which sizes out: the request "four" on 1000000 sites needs
  // 4000000 doubles.
  int64_t nder = 0;
  for (int64_t d : r.dorder) nder += d;
  std::vector<double> out(static_cast<size_t>(n * nder));
  const auto* table = reinterpret_cast<const ThreadingServiceTable*>(
      threads > 1 ? qor_test::pool_threading_table(threads) : qor_test::inline_threading_table());
  for (auto _ : state) {
    qor_df_kernel_dDFInterpolate1D(s->task, 0, 0, n, at.data(), 0,
                                   static_cast<int64_t>(r.dorder.size()), r.dorder.data(), nullptr,
                                   out.data(), 0x10, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, table);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

#if defined(QOR_HAVE_GSL)
void gsl_evaluate(benchmark::State& state, const Request& r, int64_t nx, int64_t n, bool accel) {
  const std::vector<double> x = partition<double>(nx), at = sites<double>(n, nx, false);
  std::vector<double> y(static_cast<size_t>(nx));
  for (int64_t i = 0; i < nx; ++i) y[i] = std::sin(0.1 * i);
  gsl_interp* g = gsl_interp_alloc(gsl_interp_cspline, nx);
  // The spline is fitted here, outside the loop. A gsl_interp does not keep the data arrays, which
  // is why each evaluation below passes x and y again.
  gsl_interp_init(g, x.data(), y.data(), nx);
  // With a null accelerator GSL bisects the whole partition on each call. With one, the value and
  // derivative calls for the same site can reuse the cell just found.
  gsl_interp_accel* a = accel ? gsl_interp_accel_alloc() : nullptr;
  const size_t nder = r.dorder.size();
  std::vector<double> out(static_cast<size_t>(n) * nder);
  const double lo = x.front(), hi = x.back();
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) {
      // GSL treats a site outside the partition as a domain error, and its default handler aborts
      // the program. Clamping moves a site of -0.3 to 0 and one of 999.4 to the last point, about
      // 998.99.
      const double s = std::min(std::max(at[i], lo), hi);
      out[i * nder] = gsl_interp_eval(g, x.data(), y.data(), s, a);
      if (nder > 1) out[i * nder + 1] = gsl_interp_eval_deriv(g, x.data(), y.data(), s, a);
      if (nder > 2) out[i * nder + 2] = gsl_interp_eval_deriv2(g, x.data(), y.data(), s, a);
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (a != nullptr) gsl_interp_accel_free(a);
  gsl_interp_free(g);
  state.SetItemsProcessed(state.iterations() * n);
}
#endif

int register_all() {
  // The three tables run in parallel, and the index m also reaches search_method as which.
  // Reordering one table means reordering the others and the param selection there.
  const char* method_names[] = {"uniform", "quasi_uniform", "sorted", "peak", "hybrid"};
  const MethodD methods_d[] = {&qor_df_kernel_dDFUniformSearch1D,
                               &qor_df_kernel_dDFQuasiUniformSearch1D,
                               &qor_df_kernel_dDFSortedSearch1D, &qor_df_kernel_dDFPeakSearch1D,
                               &qor_df_kernel_dDFHybridSearch1D};
  const MethodS methods_s[] = {&qor_df_kernel_sDFUniformSearch1D,
                               &qor_df_kernel_sDFQuasiUniformSearch1D,
                               &qor_df_kernel_sDFSortedSearch1D, &qor_df_kernel_sDFPeakSearch1D,
                               &qor_df_kernel_sDFHybridSearch1D};
  for (int64_t nx : kPartitions) {
    for (int64_t n : kSiteCounts) {
      for (bool sorted : {false, true}) {
        const std::string tail =
            std::to_string(nx) + "/" + std::to_string(n) + "/" + (sorted ? "sorted" : "random");
        for (int m = 0; m < 5; ++m) {
          if (m == 2 && !sorted) continue;  // the sorted method needs ascending sites
          // The peak method walks from one cell: linear in the distance.
          if (m == 3 && nx > 1000) continue;
          const std::string who = std::string("ours_") + method_names[m];
          // Capturing by value copies the whole local table methods_d into the closure, which
          // therefore stays usable after register_all has returned.
          bench::add_wall_clock(bench::name("datafit_search", who, {"d", tail}), [=](benchmark::State& st) {
            search_method<double>(st, methods_d[m], m, nx, n, sorted);
          });
          bench::add_wall_clock(bench::name("datafit_search", who, {"s", tail}), [=](benchmark::State& st) {
            search_method<float>(st, methods_s[m], m, nx, n, sorted);
          });
        }
        bench::add_wall_clock(bench::name("datafit_search", "ours_batch", {"d", tail}),
            [=](benchmark::State& st) { batch_search(st, nx, n, sorted, 1); });
        bench::add_wall_clock(bench::name("datafit_search", "upper_bound", {"d", tail}),
            [=](benchmark::State& st) { upper_bound_peer(st, nx, n, sorted); });
#if defined(QOR_HAVE_GSL)
        bench::add_wall_clock(bench::name("datafit_search", "gsl_bsearch", {"d", tail}),
            [=](benchmark::State& st) { gsl_search_peer(st, nx, n, sorted, false); });
        bench::add_wall_clock(bench::name("datafit_search", "gsl_accel", {"d", tail}),
            [=](benchmark::State& st) { gsl_search_peer(st, nx, n, sorted, true); });
#endif
      }
    }
  }
  // Evaluation uses a single partition size; only the site count, the kind and the request vary.
  const int64_t nx = 1000;
  for (int64_t n : kSiteCounts) {
    for (const Request& r : kRequests) {
      const std::string tail = std::to_string(nx) + "/" + std::to_string(n);
      for (const Kind& k : kKinds) {
        // The step and lookup kinds therefore appear only under the request "value".
        if (k.order == 0 && r.dorder.size() > 1) continue;  // values only
        bench::add_wall_clock(bench::name("datafit_eval", std::string("ours_") + k.name, {r.name, tail, "1"}),
            [=](benchmark::State& st) { evaluate(st, k, r, nx, n, 1); });
      }
#if defined(QOR_HAVE_GSL)
      bench::add_wall_clock(bench::name("datafit_eval", "gsl", {r.name, tail, "1"}),
          [=](benchmark::State& st) { gsl_evaluate(st, r, nx, n, false); });
      bench::add_wall_clock(bench::name("datafit_eval", "gsl_accel", {r.name, tail, "1"}),
          [=](benchmark::State& st) { gsl_evaluate(st, r, nx, n, true); });
#endif
    }
  }
  // The single-thread baseline for these rows is already registered above as ours_cubic with 1000
  // points and 1000000 sites, so adding 1 to this list would register the same name twice.
  for (int threads : {2, 4, 8})
    for (const Request& r : kRequests)
      bench::add_wall_clock(
          bench::name("datafit_eval", "ours_cubic", {r.name, "1000/1000000", std::to_string(threads)}),
          [=](benchmark::State& st) { evaluate(st, kKinds[3], r, 1000, 1000000, threads); });
  // The short case bench.smoke runs.
  bench::add_wall_clock("datafit_eval/ours_cubic/smoke",
      [](benchmark::State& st) { evaluate(st, kKinds[3], kRequests[0], 100, 1000, 1); });
  return 0;
}
// Has to follow kRequests, whose vectors are built during dynamic initialisation: within one
// source file that runs from top to bottom, and register_all copies those requests.
const int registered = register_all();

}  // namespace
