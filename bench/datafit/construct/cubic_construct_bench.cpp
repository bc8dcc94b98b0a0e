// Local cubic construction: points per second of the Akima, Bessel, Hermite
// and default constructions beside GSL's spline initialisation (akima for
// Akima, steffen, GSL's local cubic, for the others) and beside a plain copy
// of the bytes each point reads and writes (its value and partition point in,
// four coefficients out). scipy's Akima1DInterpolator and CubicHermiteSpline
// are timed by bench/datafit/peers.py construct; bench/ratios.py turns the runs
// into ratios.
//
// Names (items are points times functions):
//   dfcubic/ours_<kind>/<d|s>/<separate|interleaved>/<nx>/<ny>
//   dfcubic/<gsl_akima|gsl_steffen>/d/separate/<nx>/<ny>
//   dfcubic/copy/<d|s>/separate/<nx>/<ny>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "qor_df.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_spline.h>
#endif

namespace {

// Times cubic construction over a grid of sizes, kinds, storage layouts and precisions, with a
// byte copy and, when GSL is built in, its spline initialisation as yardsticks. Static
// initialisation calls register_all, which stores one closure per case; the library later runs
// each closure with its own State. Each timing function builds its inputs, and the task or spline
// object, before its loop, so that only construction or copying is measured. They all draw on
// points and values and count nx * ny items per iteration, which keeps their rates comparable.
struct Size {
  int64_t nx, ny;
};
const Size kSizes[] = {{1000, 1}, {1000000, 1}, {1000, 1000}};

using Entry = int32_t (*)(const DfTask*, int64_t, int64_t, const ThreadingServiceTable*);
// Both entries share one signature, so ours can pick either at run time from the element type and
// call it in the same way.
struct Kind {
  const char* name;
  int64_t type, bctype;  // a slot each kind is commonly built with
  Entry d, s;
};
const Kind kKinds[] = {
    {"akima", 5, 0, &qor_df_kernel_dDFAkimaCubicSpline1D, &qor_df_kernel_sDFAkimaCubicSpline1D},
    {"bessel", 4, 1, &qor_df_kernel_dDFBesselCubicSpline1D, &qor_df_kernel_sDFBesselCubicSpline1D},
    {"hermite", 3, 12, &qor_df_kernel_dDFHermiteCubicSpline1D,
     &qor_df_kernel_sDFHermiteCubicSpline1D},
    {"default", 0, 2, &qor_df_kernel_dDFDefaultCubicSpline1D,
     &qor_df_kernel_sDFDefaultCubicSpline1D},
};

template <typename T>
std::vector<T> points(int64_t nx) {
  std::vector<T> x(static_cast<size_t>(nx));
  // Neighbouring points stay at least about 0.71 apart, since 0.3 * sin changes by less than 0.29
  // per step. The partition is therefore uneven but strictly increasing, even in float near
  // 1000000, where adjacent floats are 0.0625 apart.
  for (int64_t i = 0; i < nx; ++i) x[i] = static_cast<T>(i) + static_cast<T>(0.3 * std::sin(i));
  return x;
}
// ny functions, one after another, or point by point.
template <typename T>
std::vector<T> values(int64_t nx, int64_t ny, bool interleaved) {
  std::vector<T> y(static_cast<size_t>(nx * ny));
  // With nx = ny = 1000, point i = 2 of function j = 3 lands at 2 * 1000 + 3 = 2003 interleaved
  // and at 3 * 1000 + 2 = 3002 separate. With ny = 1 both formulas reduce to i, so the two layouts
  // hold the same data.
  for (int64_t j = 0; j < ny; ++j)
    for (int64_t i = 0; i < nx; ++i)
      y[interleaved ? i * ny + j : j * nx + i] = static_cast<T>(std::sin(0.01 * i + j));
  return y;
}

// The double and float overloads of new_task and edit let the template ours choose the d or s
// library call from its pointer types alone.
int32_t new_task(DfTask** t, int64_t nx, const double* x, int64_t ny, const double* y,
                 int64_t yhint) {
  return qor_df_kernel_dNewTask1D(t, nx, x, 0, ny, y, yhint, 1);
}
int32_t new_task(DfTask** t, int64_t nx, const float* x, int64_t ny, const float* y,
                 int64_t yhint) {
  return qor_df_kernel_sNewTask1D(t, nx, x, 0, ny, y, yhint, 1);
}
int32_t edit(DfTask* t, const Kind& k, const double* bc, const double* ic, double* c) {
  return qor_df_kernel_dEditPPSpline1D(t, 4, k.type, k.bctype, bc, 1, ic, c, 0);
}
int32_t edit(DfTask* t, const Kind& k, const float* bc, const float* ic, float* c) {
  return qor_df_kernel_sEditPPSpline1D(t, 4, k.type, k.bctype, bc, 1, ic, c, 0);
}

// The task is created and configured once, and each iteration then rebuilds the same coefficients
// into c. Setup cost therefore stays out of the reported rate.
template <typename T>
void ours(benchmark::State& state, const Kind& k, Size size, bool interleaved) {
  const std::vector<T> x = points<T>(size.nx), y = values<T>(size.nx, size.ny, interleaved);
  // The array ic has one value per interior point, hence nx - 2, and needs nx of at least 2 to
  // avoid a negative size. The two bc values are passed for every kind.
  std::vector<T> ic(static_cast<size_t>(size.nx - 2), T(0.5)), bc = {T(1), T(-1)};
  // There are nx - 1 cells between nx points: 1000 points and 1000 functions need 4 * 999 * 1000 =
  // 3996000 values.
  std::vector<T> c(static_cast<size_t>(4 * (size.nx - 1) * size.ny));
  DfTask* task = nullptr;
  // The short circuit matters: edit runs only after new_task has returned 0 and filled in task.
  if (new_task(&task, size.nx, x.data(), size.ny, y.data(), interleaved ? 0x20 : 0) != 0 ||
      edit(task, k, bc.data(), ic.data(), c.data()) != 0) {
    state.SkipWithError("task");
    return;
  }
  const Entry entry = sizeof(T) == 8 ? k.d : k.s;
  for (auto _ : state) {
    if (entry(task, 0, 0, nullptr) != 0) state.SkipWithError("construction");
    benchmark::DoNotOptimize(c.data());
  }
  qor_df_kernel_DeleteTask(&task);
  // Sizes 1000000/1 and 1000/1000 both count 1000000 items per iteration, so their rates show the
  // effect of shape rather than of volume.
  state.SetItemsProcessed(state.iterations() * size.nx * size.ny);
}

// Per function: its values and the partition in, four coefficients per cell out.
template <typename T>
void copy(benchmark::State& state, Size size) {
  const std::vector<T> x = points<T>(size.nx), y = values<T>(size.nx, size.ny, false);
  std::vector<T> c(static_cast<size_t>(4 * (size.nx - 1) * size.ny));
  for (auto _ : state) {
    for (int64_t j = 0; j < size.ny; ++j) {
      const T* v = y.data() + j * size.nx;
      T* out = c.data() + 4 * (size.nx - 1) * j;
      // The loop runs over cells, not points, so 1000 points give 999 rounds. Each round reads two
      // values and writes four, matching the traffic of a construction without its arithmetic.
      for (int64_t i = 0; i + 1 < size.nx; ++i) {
        out[4 * i] = v[i];
        out[4 * i + 1] = x[i];
        out[4 * i + 2] = v[i];
        out[4 * i + 3] = x[i];
      }
    }
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations() * size.nx * size.ny);
}

#if defined(QOR_HAVE_GSL)
// One spline object, initialised once per function.
void gsl(benchmark::State& state, const gsl_interp_type* type, Size size) {
  const std::vector<double> x = points<double>(size.nx),
                            y = values<double>(size.nx, size.ny, false);
  // The object is sized for exactly nx points, and gsl_spline_init must be given that same count.
  // Each call overwrites the previous function's spline and copies x and y into the object, so
  // that copying is part of the measured time.
  gsl_spline* s = gsl_spline_alloc(type, size.nx);
  for (auto _ : state) {
    for (int64_t j = 0; j < size.ny; ++j)
      gsl_spline_init(s, x.data(), y.data() + j * size.nx, size.nx);
    benchmark::DoNotOptimize(s);
  }
  gsl_spline_free(s);
  state.SetItemsProcessed(state.iterations() * size.nx * size.ny);
}
#endif


// Returns an int only so that it can initialise a namespace-scope constant.
int register_all() {
  for (const Size& size : kSizes) {
    const std::string tail = std::to_string(size.nx) + "/" + std::to_string(size.ny);
    for (const Kind& k : kKinds) {
      for (bool interleaved : {false, true}) {
        const char* storage = interleaved ? "interleaved" : "separate";
        // The closure captures by value, which copies the Kind and Size behind the loop
        // references, so it does not depend on the loop variables when it runs later.
        benchmark::RegisterBenchmark(
            bench::name("dfcubic", std::string("ours_") + k.name, {"d", storage, tail}).c_str(),
            [=](benchmark::State& st) { ours<double>(st, k, size, interleaved); });
        benchmark::RegisterBenchmark(
            bench::name("dfcubic", std::string("ours_") + k.name, {"s", storage, tail}).c_str(),
            [=](benchmark::State& st) { ours<float>(st, k, size, interleaved); });
      }
    }
    benchmark::RegisterBenchmark(bench::name("dfcubic", "copy", {"d", "separate", tail}).c_str(),
                                 [=](benchmark::State& st) { copy<double>(st, size); });
    benchmark::RegisterBenchmark(bench::name("dfcubic", "copy", {"s", "separate", tail}).c_str(),
                                 [=](benchmark::State& st) { copy<float>(st, size); });
#if defined(QOR_HAVE_GSL)
    benchmark::RegisterBenchmark(bench::name("dfcubic", "gsl_akima", {"d", "separate", tail}).c_str(),
                                 [=](benchmark::State& st) { gsl(st, gsl_interp_akima, size); });
    benchmark::RegisterBenchmark(bench::name("dfcubic", "gsl_steffen", {"d", "separate", tail}).c_str(),
                                 [=](benchmark::State& st) { gsl(st, gsl_interp_steffen, size); });
#endif
  }
  return 0;
}
// Must stay below kSizes and kKinds, which register_all reads while this initialiser runs.
const int registered = register_all();

}  // namespace
