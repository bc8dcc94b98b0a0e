// Natural cubic construction: points per second (partition points times
// functions) of the free-end (slot 1) and periodic (slot 6) splines, on the
// calling thread and on an 8-thread pool, beside GSL's gsl_spline_init with
// cspline and cspline_periodic, one call per function, on the same data.
// scipy's CubicSpline is timed on the same sizes by bench/datafit/peers.py natural;
// bench/ratios.py turns both runs into ratios.
//
// Names:
//   datafit_natural/ours_T<threads>/<slot1|slot6>/<d|s>/<nx>/<ny>
//   datafit_natural/<gsl|scipy>/<slot1|slot6>/d/<nx>/<ny>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "qor_df.h"
#include "threading_tables.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_spline.h>
#endif

namespace {

struct Size {
  int64_t nx, ny;
};
const Size kSizes[] = {{1000, 1}, {1000000, 1}, {1000, 1000}};

// A listed partition and ny functions of it, one array per function; the
// last value of each is its first, so that both conditions accept them.
template <typename T>
struct Data {
  std::vector<T> x, y, c;
  Data(int64_t nx, int64_t ny) : x(nx), y(nx * ny), c(4 * (nx - 1) * ny) {
    for (int64_t i = 0; i < nx; ++i) x[i] = static_cast<T>(i + 0.3 * std::sin(1.0 * i));
    for (int64_t j = 0; j < ny; ++j) {
      for (int64_t i = 0; i < nx; ++i) y[j * nx + i] = static_cast<T>(std::sin(0.01 * i + j));
      y[j * nx + nx - 1] = y[j * nx];
    }
  }
};

template <typename T>
int32_t build(const DfTask* task, const ThreadingServiceTable* table);
template <>
int32_t build<double>(const DfTask* task, const ThreadingServiceTable* table) {
  return qor_df_kernel_dDFNaturalCubicSpline1D(task, 0, 0, table);
}
template <>
int32_t build<float>(const DfTask* task, const ThreadingServiceTable* table) {
  return qor_df_kernel_sDFNaturalCubicSpline1D(task, 0, 0, table);
}

DfTask* new_task(int64_t nx, const double* x, int64_t ny, const double* y, double* c,
                 int64_t bctype) {
  DfTask* task = nullptr;
  qor_df_kernel_dNewTask1D(&task, nx, x, 0, ny, y, 0, 1);
  qor_df_kernel_dEditPPSpline1D(task, 4, 2, bctype, nullptr, 0, nullptr, c, 0);
  return task;
}
DfTask* new_task(int64_t nx, const float* x, int64_t ny, const float* y, float* c,
                 int64_t bctype) {
  DfTask* task = nullptr;
  qor_df_kernel_sNewTask1D(&task, nx, x, 0, ny, y, 0, 1);
  qor_df_kernel_sEditPPSpline1D(task, 4, 2, bctype, nullptr, 0, nullptr, c, 0);
  return task;
}

template <typename T>
void ours(benchmark::State& state, Size size, int64_t bctype, int threads) {
  Data<T> data(size.nx, size.ny);
  DfTask* task = new_task(size.nx, data.x.data(), size.ny, data.y.data(), data.c.data(), 2);
  qor_df_kernel_iEditVal(task, 21, bctype);
  const auto* table = reinterpret_cast<const ThreadingServiceTable*>(
      threads > 1 ? qor_test::pool_threading_table(threads) : qor_test::inline_threading_table());
  for (auto _ : state) {
    if (build<T>(task, table) != 0) state.SkipWithError("construction failed");
    benchmark::DoNotOptimize(data.c.data());
  }
  qor_df_kernel_DeleteTask(&task);
  state.SetItemsProcessed(state.iterations() * size.nx * size.ny);
}

#if defined(QOR_HAVE_GSL)
void gsl(benchmark::State& state, Size size, bool periodic) {
  Data<double> data(size.nx, size.ny);
  gsl_spline* spline =
      gsl_spline_alloc(periodic ? gsl_interp_cspline_periodic : gsl_interp_cspline, size.nx);
  for (auto _ : state) {
    for (int64_t j = 0; j < size.ny; ++j)
      gsl_spline_init(spline, data.x.data(), data.y.data() + j * size.nx, size.nx);
    benchmark::DoNotOptimize(spline);
  }
  gsl_spline_free(spline);
  state.SetItemsProcessed(state.iterations() * size.nx * size.ny);
}
#endif

int register_all() {
  for (const Size& size : kSizes) {
    const std::string nx = std::to_string(size.nx), ny = std::to_string(size.ny);
    for (int64_t bctype : {2, 64}) {
      const std::string slot = bctype == 2 ? "slot1" : "slot6";
      for (int threads : {1, 8}) {
        const std::string t = std::to_string(threads);
        bench::add_wall_clock(bench::name("datafit_natural", "ours_T" + t, {slot, "d", nx, ny}),
            [=](benchmark::State& st) { ours<double>(st, size, bctype, threads); });
        bench::add_wall_clock(bench::name("datafit_natural", "ours_T" + t, {slot, "s", nx, ny}),
            [=](benchmark::State& st) { ours<float>(st, size, bctype, threads); });
      }
#if defined(QOR_HAVE_GSL)
      bench::add_wall_clock(bench::name("datafit_natural", "gsl", {slot, "d", nx, ny}),
          [=](benchmark::State& st) { gsl(st, size, bctype == 64); });
#endif
    }
  }
  return 0;
}
const int registered = register_all();

}  // namespace
