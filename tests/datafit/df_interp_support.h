// Interpolation test harness: a task with given rows or values, one request
// with every argument of the entry, the outcome in guarded arrays, callbacks
// that record what they see, and the splines as their definition evaluates
// them (in the real type, or in long double).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "datafit/df_internal.h"
#include "df_test_support.h"

namespace df_test {

template <typename T>
struct Interp {
  TaskHolder task;
  std::vector<T> x, y, rows, ic;
  int64_t nx, ny;
  // x as stored (two ends when xhint is 4), nx points, ny functions; y the
  // function values (point-major when yhint is 0x20), rows every function's
  // coefficients one function after the other.
  Interp(std::vector<T> xs, int64_t xhint, int64_t nx_in, int64_t ny_in, std::vector<T> ys,
         int64_t yhint, int64_t order, int64_t type, std::vector<T> coefficient_rows,
         uint32_t intwidth = 1, std::vector<T> knots = {}, int64_t ictype = 0)
      : x(std::move(xs)),
        y(std::move(ys)),
        rows(std::move(coefficient_rows)),
        ic(std::move(knots)),
        nx(nx_in),
        ny(ny_in) {
    if (y.empty()) y.assign(static_cast<size_t>(nx * ny), T(0));
    EXPECT_EQ(Df<T>::new_task(task.out(), nx, x.data(), xhint, ny, y.data(), yhint, intwidth), 0);
    EXPECT_EQ(Df<T>::edit_spline(task.get(), order, type, 0, nullptr, ic.empty() ? 0 : ictype,
                                 ic.empty() ? nullptr : ic.data(),
                                 rows.empty() ? nullptr : rows.data(), 0),
              0);
    // Midpoint knots of a type-1 task: ictype 8 without values.
    if (ic.empty() && ictype != 0) {
      EXPECT_EQ(qor_df_kernel_iEditVal(task.get(), 20, ictype), 0);
    }
  }
  bool uniform() const { return (task.get()->xhint & 4) != 0; }
  T step() const { return uniform() ? (x[1] - x[0]) / static_cast<T>(nx - 1) : T(0); }
  T point(int64_t k) const { return uniform() ? x[0] + static_cast<T>(k) * step() : x[k]; }
  int64_t order() const { return task.get()->order; }
  int64_t cells() const { return task.get()->type == 1 && order() == 3 ? nx : nx - 1; }
  const T* row(int64_t f, int64_t r) const { return rows.data() + (f * cells() + r) * order(); }
};

template <typename T>
struct Recorder {
  using Callback = typename Df<T>::InterpCallback;
  T marker = 0;        // written to every slot the callback gets
  int32_t result = 0;  // returned
  int fail_at = -1;    // the call (counting from 0) that returns -1 instead
  std::mutex mutex;
  std::vector<int64_t> indices;
  std::vector<T> sites;
  int64_t nder = 1;
  bool always_value = false;  // writes slot[0] also when nothing is asked for
  int32_t call(int64_t n, int64_t index, T site, T* slot) {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(n, 1);
    const int number = static_cast<int>(indices.size());
    indices.push_back(index);
    sites.push_back(site);
    const int64_t writes = nder == 0 && always_value ? 1 : nder;
    for (int64_t k = 0; k < writes; ++k) slot[k] = marker + static_cast<T>(k);
    return number == fail_at ? -1 : result;
  }
  static Callback callback();
};
inline int32_t record_d(const int64_t* n, const int64_t* cell, const double* site, double* r,
                        void* p) {
  return static_cast<Recorder<double>*>(p)->call(*n, *cell, *site, r);
}
inline int32_t record_s(int64_t* n, int64_t* cell, float* site, float* r, void* p) {
  return static_cast<Recorder<float>*>(p)->call(*n, *cell, *site, r);
}
template <>
inline DfInterpCallback Recorder<double>::callback() {
  return &record_d;
}
template <>
inline DfsInterpCallback Recorder<float>::callback() {
  return &record_s;
}

template <typename T>
struct Request {
  std::vector<T> sites;
  int64_t nsite = -1;  // sites.size() when negative
  int64_t sitehint = 0;
  std::vector<int64_t> dorder = {1};
  std::vector<T> datahint;
  int64_t resulthint = 0x10;
  int64_t flags = 0;
  Recorder<T>* left = nullptr;
  Recorder<T>* right = nullptr;
  Recorder<T>* interior = nullptr;
  typename Df<T>::SearchCallback search = nullptr;
  void* search_params = nullptr;
  const ThreadingServiceTable* table = nullptr;
};

template <typename T>
struct Outcome {
  int32_t status = 0;
  std::vector<T> result;
  std::vector<int64_t> cells;
  int64_t nder = 0;
};

template <typename T>
Outcome<T> run(const Interp<T>& spline, const Request<T>& q, T fill = T(-555)) {
  const DfTask* task = spline.task.get();
  const bool wide = task->intwidth != 0;
  const int64_t nsite = q.nsite >= 0 ? q.nsite : static_cast<int64_t>(q.sites.size());
  int64_t nder = 0;
  for (int64_t d : q.dorder) nder += d;
  if (nder < 0) nder = 0;
  const int64_t n = nsite > 0 ? nsite : 0;
  Guarded<T> result(static_cast<size_t>(spline.ny * n * nder), fill);
  Guarded<int64_t> cells64(static_cast<size_t>(n), -9);
  Guarded<int32_t> cells32(static_cast<size_t>(n), -9);
  std::vector<int32_t> dorder32(q.dorder.begin(), q.dorder.end());
  const void* dorder =
      wide ? static_cast<const void*>(q.dorder.data()) : static_cast<const void*>(dorder32.data());
  for (Recorder<T>* r : {q.left, q.right, q.interior})
    if (r != nullptr) r->nder = nder;
  auto cb = [](Recorder<T>* r) { return r != nullptr ? Recorder<T>::callback() : nullptr; };
  Outcome<T> out;
  out.nder = nder;
  out.status = Df<T>::interpolate(
      task, q.flags, nsite, q.sites.empty() ? nullptr : q.sites.data(), q.sitehint,
      static_cast<int64_t>(q.dorder.size()), dorder,
      q.datahint.empty() ? nullptr : q.datahint.data(), result.data(), q.resulthint,
      wide ? static_cast<void*>(cells64.data()) : cells32.data(), cb(q.left), q.left, cb(q.right),
      q.right, cb(q.interior), q.interior, q.search, q.search_params, q.table);
  EXPECT_TRUE(result.intact()) << "results written outside the array";
  EXPECT_TRUE(cells64.intact() && cells32.intact()) << "cells written outside the array";
  out.result = result.values();
  if (wide)
    out.cells = cells64.values();
  else
    out.cells.assign(cells32.data(), cells32.data() + n);
  return out;
}

// Element (function f, site s, value k) of an outcome in the request's layout.
template <typename T>
T element(const Outcome<T>& o, const Request<T>& q, int64_t f, int64_t s, int64_t k) {
  const int64_t n = q.nsite >= 0 ? q.nsite : static_cast<int64_t>(q.sites.size());
  const bool layout1 = q.resulthint == 0x10 || q.resulthint == 0x80;
  return layout1 ? o.result[(f * n + s) * o.nder + k] : o.result[(f * o.nder + k) * n + s];
}

// ---- The splines as defined ------------------------------------------------------------------
// The derivative of order d of a row (ascending powers) at t, in long double.
template <typename T>
long double row_derivative(const T* c, int64_t k, long double t, int64_t d) {
  if (d >= k) return 0;
  long double v = 0;
  for (int64_t m = k - 1; m >= d; --m) {
    long double factor = 1;
    for (int64_t j = 0; j < d; ++j) factor *= static_cast<long double>(m - j);
    v = v * t + factor * static_cast<long double>(c[m]);
  }
  return v;
}

// The row and the row's left end of a site in cell c (clamped to 0 .. nx),
// for the polynomial kinds; type-1 quadratics take the knot rule.
template <typename T>
void locate(const Interp<T>& s, int64_t c, T site, int64_t* row, T* left) {
  c = c < 0 ? 0 : (c > s.nx ? s.nx : c);
  int64_t r = (c >= 1 ? c - 1 : 0) - (c > s.nx - 1 ? 1 : 0);
  const DfTask* t = s.task.get();
  if (t->order == 3 && t->type == 1) {
    const qor_df::KnotRule<T> knots(s.x.data(), s.nx, s.uniform(), s.step(),
                                    s.ic.empty() ? nullptr : s.ic.data(), t->ictype);
    if (site >= knots.inner(r + 1)) ++r;
  }
  *row = r;
  *left = s.point(r);
}

}  // namespace df_test
