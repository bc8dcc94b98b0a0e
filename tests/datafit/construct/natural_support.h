// What the natural cubic construction tests share: a problem stated once
// (partition, functions, end condition) and built under any storage of the
// values, with every function's coefficients in an array of its own between
// guard zones; the spline's derivatives read back from the coefficients in
// long double; the slots in table order.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "df_test_support.h"
#include "qor_df.h"

namespace nc_test {

using df_test::Df;
using df_test::Guarded;
using df_test::TaskHolder;

// The boundary types in slot order, and the storage hints of the values.
constexpr int64_t kSlotTypes[7] = {1, 2, 12, 36, 24, 48, 64};
constexpr int64_t kPerFunction = 0, kPerFunction10 = 0x10, kByPoint = 0x20, kIndexed = 0x80;
constexpr int64_t kStorages[4] = {kPerFunction, kPerFunction10, kByPoint, kIndexed};

template <typename T>
int32_t build_natural(const DfTask* task, const ThreadingServiceTable* threading,
                      int64_t method = 0) {
  return qor_twins::df::DFNaturalCubicSpline1D<T>(task, 0, method, threading);
}

inline const ThreadingServiceTable* service(const qor_test::ThreadingTable* t) {
  return reinterpret_cast<const ThreadingServiceTable*>(t);
}

// A problem: the partition as stored (every point, or the two ends of a
// uniform one), the values of each function in partition order, the end
// condition and its two values.
template <typename T>
struct Problem {
  std::vector<T> x;
  bool uniform = false;
  int64_t nx = 0;
  std::vector<std::vector<T>> y;
  int64_t bctype = 2;
  std::vector<T> bc;
  int64_t type = 2;  // the spline type; 0 and 3 make bc mandatory for bctype 64

  int64_t ny() const { return static_cast<int64_t>(y.size()); }
  // Point i in long double (uniform: x0 + i (x1 - x0) / (n - 1)).
  long double point(int64_t i) const {
    if (!uniform) return x[i];
    return static_cast<long double>(x[0]) +
           static_cast<long double>(i) * (static_cast<long double>(x[1]) - x[0]) / (nx - 1);
  }
};

template <typename T>
Problem<T> listed(std::vector<T> x, std::vector<std::vector<T>> y, int64_t bctype,
                  std::vector<T> bc = {}) {
  Problem<T> p;
  p.nx = static_cast<int64_t>(x.size());
  p.x = std::move(x);
  p.y = std::move(y);
  p.bctype = bctype;
  p.bc = std::move(bc);
  return p;
}
template <typename T>
Problem<T> uniform(T x0, T x1, int64_t nx, std::vector<std::vector<T>> y, int64_t bctype,
                   std::vector<T> bc = {}) {
  Problem<T> p;
  p.uniform = true;
  p.nx = nx;
  p.x = {x0, x1};
  p.y = std::move(y);
  p.bctype = bctype;
  p.bc = std::move(bc);
  return p;
}

// What an untouched coefficient holds.
template <typename T>
constexpr T kUnwritten = T(-777.25);

// A problem's task under one storage of the values (yhint), coefficients in
// one guarded array per function (coefficient hint 0x80, entries set one by one).
template <typename T>
class Built {
 public:
  Built(const Problem<T>& problem, int64_t yhint) : p_(problem), yhint_(yhint) {
    const Problem<T>& p = p_;  // the task points into this copy
    const int64_t nx = p.nx, ny = p.ny();
    const int64_t xhint = p.uniform ? 4 : 0;
    if (yhint == kByPoint) {
      values_.resize(static_cast<size_t>(nx * ny));
      for (int64_t j = 0; j < ny; ++j)
        for (int64_t i = 0; i < nx; ++i) values_[i * ny + j] = p.y[j][i];
    } else {
      for (const auto& f : p.y) values_.insert(values_.end(), f.begin(), f.end());
    }
    EXPECT_EQ(Df<T>::new_task(task_.out(), nx, p.x.data(), xhint, ny, values_.data(), yhint, 1),
              0);
    if (yhint == kIndexed) {
      for (int64_t j = 1; j < ny; ++j) {
        EXPECT_EQ(Df<T>::edit_idx_ptr(task_.get(), 2, j, values_.data() + j * nx), 0);
      }
    }
    for (int64_t j = 0; j < ny; ++j)
      coeff_.push_back(std::make_unique<Guarded<T>>(static_cast<size_t>(4 * (nx - 1)),
                                                    kUnwritten<T>));
    // The editor wants values for every type but 0, 1 and 2: without them
    // the type is set alone.
    const bool values = !p.bc.empty();
    EXPECT_EQ(Df<T>::edit_spline(task_.get(), 4, p.type, values ? p.bctype : 0,
                                 values ? p.bc.data() : nullptr, 0, nullptr, coeff_[0]->data(),
                                 0x80),
              0);
    if (!values) {
      EXPECT_EQ(qor_df_kernel_iEditVal(task_.get(), 21, p.bctype), 0);
    }
    for (int64_t j = 1; j < ny; ++j) {
      EXPECT_EQ(Df<T>::edit_idx_ptr(task_.get(), 5, j, coeff_[j]->data()), 0);
    }
  }

  DfTask* task() const { return task_.get(); }
  int32_t build(const ThreadingServiceTable* threading = nullptr, int64_t method = 0) {
    return build_natural<T>(task_.get(), threading, method);
  }
  std::vector<T> cells(int64_t j) const { return coeff_[j]->values(); }
  // Every function's cells, one after another.
  std::vector<T> all_cells() const {
    std::vector<T> out;
    for (const auto& c : coeff_) {
      const std::vector<T> v = c->values();
      out.insert(out.end(), v.begin(), v.end());
    }
    return out;
  }
  bool untouched(int64_t j) const {
    for (T v : coeff_[j]->values())
      if (df_test::bits(v) != df_test::bits(kUnwritten<T>)) return false;
    return true;
  }
  bool guards_intact() const {
    for (const auto& c : coeff_)
      if (!c->intact()) return false;
    return true;
  }
  const Problem<T>& problem() const { return p_; }

 private:
  Problem<T> p_;
  int64_t yhint_;
  std::vector<T> values_;
  TaskHolder task_;
  std::vector<std::unique_ptr<Guarded<T>>> coeff_;
};

// Derivative k (0 to 3) of cell i's cubic at offset u from its left point.
template <typename T>
long double cell_derivative(const std::vector<T>& c, int64_t i, long double u, int k) {
  const long double c0 = c[4 * i], c1 = c[4 * i + 1], c2 = c[4 * i + 2], c3 = c[4 * i + 3];
  switch (k) {
    case 0:
      return ((c3 * u + c2) * u + c1) * u + c0;
    case 1:
      return (3 * c3 * u + 2 * c2) * u + c1;
    case 2:
      return 6 * c3 * u + 2 * c2;
    default:
      return 6 * c3;
  }
}

// The width of cell i in long double.
template <typename T>
long double width(const Problem<T>& p, int64_t i) {
  return p.point(i + 1) - p.point(i);
}

// Derivative k of the spline at the right end of the last cell.
template <typename T>
long double right_end_derivative(const Problem<T>& p, const std::vector<T>& c, int k) {
  return cell_derivative(c, p.nx - 2, width(p, p.nx - 2), k);
}

// Machine epsilon of T, in long double.
template <typename T>
constexpr long double kEps = static_cast<long double>(std::numeric_limits<T>::epsilon());

// |a - b| within tol relative to max(|b|, scale).
inline bool close(long double a, long double b, long double tol, long double scale = 1) {
  const long double s = std::fabs(b) > scale ? std::fabs(b) : scale;
  return std::fabs(a - b) <= tol * s;
}

}  // namespace nc_test
