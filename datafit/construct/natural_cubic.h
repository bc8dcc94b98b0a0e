// Natural cubic spline construction: one template over the real type, the
// storage of the function values (point by point or one array per
// function), the partition kind (listed or uniform) and the boundary slot.
//
// The unknowns are the slopes s_i of the spline at the n partition points.
// Continuity of the second derivative at every inner point gives the rows
//   h_i s_{i-1} + 2 (x_{i+1} - x_{i-1}) s_i + h_{i-1} s_{i+1}
//       = 3 (h_{i-1} D_i + h_i D_{i-1}),   D_i = (y_{i+1} - y_i) / h_i,
// on a uniform partition divided by h: s_{i-1} + 4 s_i + s_{i+1} =
// 3 (y_{i+1} - y_{i-1}) / h. The first and the last row carry the boundary
// condition. The matrix depends on the partition and the slot alone, so it is
// factored once and every function costs one solve with the shared factors.
// On cell i the spline is y_i + s_i u + c2 u^2 + c3 u^3 (cubic Hermite form):
//   c2 = (3 D_i - 2 s_i - s_{i+1}) / h_i,  c3 = (s_i + s_{i+1} - 2 D_i) / h_i^2.
//
// The periodic slot solves for s_0 .. s_{n-2} (s_{n-1} = s_0) a cyclic system,
// written as a tridiagonal T plus the rank-one term u v^T (u_0 = h_0,
// u_{n-2} = h_{n-3}, v = e_0 + e_{n-2}); one extra solve T z = u per call and
// the Sherman-Morrison correction s = w - z (w_0 + w_{n-2}) / (1 + z_0 + z_{n-2})
// of every function's T w = R give the periodic slopes.
//
// Many functions on a long partition are spread over the caller's threads:
// each thread works in its own slice of the one workspace, and each function's
// outcome lands in a status array whose first failure, in function order, is
// the call's result. Few functions or a short partition stay on the calling
// thread, where one solver call serves all functions. A function's arithmetic
// is the same on both paths and under both storages, so all give the same bits
// (apart from boundary type 1 on a uniform partition, whose end rows depend on
// the storage; see NaturalCubic::uniform_ends_by_function).
//
// Statuses of the kernels: -1001 memory (or sizes the solvers cannot count),
// -1018 periodic data whose first and last values differ, -1500 a solver met
// a zero pivot, 1 (kNonFiniteWritten) a function built on a worker thread
// overflowed on the way, which the entry settles. The entry refuses a partition that every construction
// refuses (-1005) before a kernel runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "datafit/df_internal.h"

namespace qor_df {

// A natural cubic construction kernel: (task, method, threading table).
using DfNaturalCubicKernel = int32_t (*)(const DfTask* task, int64_t method,
                                         const ThreadingServiceTable* threading);

// ---- The sibling tridiagonal solvers, by precision -------------------------------------
// Each returns the solver's info: 0 on success.
inline int32_t tridiagonal_factor(int32_t n, double* dl, double* d, double* du) {
  int32_t info = 0;
  qor_lapack_ps_ddttrfb(&n, dl, d, du, &info);
  return info;
}
inline int32_t tridiagonal_factor(int32_t n, float* dl, float* d, float* du) {
  int32_t info = 0;
  qor_lapack_ps_sdttrfb(&n, dl, d, du, &info);
  return info;
}
inline int32_t tridiagonal_solve(int32_t n, int32_t columns, const double* dl, const double* d,
                                 const double* du, double* b) {
  int32_t info = 0;
  qor_lapack_ddttrsb("N", &n, &columns, dl, d, du, b, &n, &info, 1);
  return info;
}
inline int32_t tridiagonal_solve(int32_t n, int32_t columns, const float* dl, const float* d,
                                 const float* du, float* b) {
  int32_t info = 0;
  qor_lapack_sdttrsb("N", &n, &columns, dl, d, du, b, &n, &info, 1);
  return info;
}
inline int32_t tridiagonal_factor_solve(int32_t n, double* dl, double* d, double* du, double* b) {
  const int32_t one = 1;
  int32_t info = 0;
  qor_lapack_ps_ddtsvb(&n, &one, dl, d, du, b, &n, &info);
  return info;
}
inline int32_t tridiagonal_factor_solve(int32_t n, float* dl, float* d, float* du, float* b) {
  const int32_t one = 1;
  int32_t info = 0;
  qor_lapack_ps_sdtsvb(&n, &one, dl, d, du, b, &n, &info);
  return info;
}

// ---- The record a kernel hands to its bodies -----------------------------------------------
template <typename T>
struct DfNaturalCubicJob {
  int64_t nx;
  int64_t ny;  // at least 1
  const T* x;
  const T* const* y;
  const T* bc;
  T step;       // uniform partition: h; else 0
  T inv_step;   // 1 / h
  T inv_step2;  // 1 / (h h)
  T periodic_scale;
  const T* inv_h;  // listed partition: 1 / h_i
  const T* dl;
  const T* d;
  const T* du;
  T* rhs;  // slice k at rhs + k nx; the correction vector behind the last
  T* const* coeff;
  int32_t* status;
  int64_t slices;  // the correction vector stands at rhs + slices nx
};

// Workspace, in elements: the reciprocal widths (listed partition only), one
// right-hand side of n per slice, the correction vector (periodic slot only)
// and the three diagonals: slices n + 3 n - 2, plus n - 1 on a listed
// partition and n for the periodic slot. Widths, their squared reciprocals
// and divided differences are formed again where they are needed, by the
// same operations, rather than kept. False when the count overflows.
inline bool natural_cubic_workspace(int64_t n, int64_t slices, bool uniform, bool periodic,
                                    uint64_t* elements) {
  const uint64_t per_slice = static_cast<uint64_t>(n);
  const uint64_t fixed =
      3 * per_slice - 2 + (uniform ? 0 : per_slice - 1) + (periodic ? per_slice : 0);
  const uint64_t limit = std::numeric_limits<uint64_t>::max() / 16;
  if (static_cast<uint64_t>(slices) > (limit - fixed) / per_slice) return false;
  *elements = static_cast<uint64_t>(slices) * per_slice + fixed;
  return true;
}

template <typename T, bool PointMajor, bool Uniform, DfBcSlot Slot>
struct NaturalCubic {
  using Job = DfNaturalCubicJob<T>;
  static constexpr bool kPeriodic = Slot == kBcSlot64;

  // One function's values: point by point the stride is the function count.
  struct Values {
    const T* __restrict p;
    int64_t stride;
    Values(const Job& job, int64_t j)
        : p(PointMajor ? job.y[0] + j : job.y[j]), stride(PointMajor ? job.ny : 1) {}
    T operator[](int64_t i) const { return PointMajor ? p[i * stride] : p[i]; }
  };

  // Width i, and the divided difference of cell i.
  static T width(const Job& job, int64_t i) { return Uniform ? job.step : job.x[i + 1] - job.x[i]; }
  static T divided(const Job& job, const Values& v, int64_t i) {
    return (v[i + 1] - v[i]) * (Uniform ? job.inv_step : job.inv_h[i]);
  }

  // Boundary type 1 on a uniform partition with the values in one array per
  // function (uniform_ends_by_function) does not take the not-a-knot rows:
  // its end rows are those of the free end, 2 s_0 + s_1 and s_{n-2} + 2 s_{n-1},
  // with the central differences (y_2 - y_0) / (2h) and (y_{n-1} - y_{n-3}) / (2h)
  // on the right, the factor 0.5 / h formed once. The second derivative at the
  // ends is then (5 D_0 - D_1) / h and (D_{n-3} - 5 D_{n-2}) / h; the system is
  // regular also on three points, and the spline differs from the one that the
  // same equally spaced points give when listed or stored point by point.
  static constexpr bool uniform_ends_by_function = Uniform && !PointMajor && Slot == kBcSlot1;

  // ---- The matrix ---------------------------------------------------------------------------
  // The interior rows are written with the geometry; here the end rows:
  // d[0], du[0] and dl[n-2], d[n-1].
  static void end_rows(const Job& job, T* __restrict dl, T* __restrict d, T* __restrict du) {
    const int64_t n = job.nx;
    const T* __restrict x = job.x;
    const auto h = [&](int64_t i) { return width(job, i); };
    T first[2], last[2];
    switch (Slot) {
      case kBcSlot1:  // not-a-knot; on equal steps h s_0 + 2h s_1, 2h s_{n-2} + h s_{n-1}
        if (uniform_ends_by_function) {
          first[0] = T(2), first[1] = T(1), last[0] = T(1), last[1] = T(2);
        } else if (Uniform) {
          first[0] = T(1), first[1] = T(2), last[0] = T(2), last[1] = T(1);
        } else {
          first[0] = h(1), first[1] = x[2] - x[0];
          last[0] = x[n - 1] - x[n - 3], last[1] = h(n - 3);
        }
        break;
      case kBcSlot2:  // zero second derivative at both ends
      case kBcSecondSecond:
        first[0] = T(2), first[1] = T(1), last[0] = T(1), last[1] = T(2);
        break;
      case kBcFirstFirst:
        first[0] = T(1), first[1] = T(0), last[0] = T(0), last[1] = T(1);
        break;
      case kBcFirstSecond:
        first[0] = T(1), first[1] = T(0), last[0] = T(1), last[1] = T(2);
        break;
      case kBcSecondFirst:
        first[0] = T(2), first[1] = T(1), last[0] = T(0), last[1] = T(1);
        break;
      default:  // periodic: row n-1 is the identity; row n-2 loses its coupling to s_{n-1}
        if (Uniform) {
          first[0] = T(3), first[1] = T(1);
          d[n - 2] = T(3);
        } else {
          first[0] = h(n - 2) * T(2) + h(0), first[1] = h(n - 2);
          dl[n - 3] = h(n - 2);
          d[n - 2] = h(n - 2) * T(2) + h(n - 3);
        }
        du[n - 2] = T(0);
        last[0] = T(0), last[1] = T(1);
        break;
    }
    d[0] = first[0];
    du[0] = first[1];
    dl[n - 2] = last[0];
    d[n - 1] = last[1];
  }

  // The correction vector u, padded to n entries.
  static void correction_vector(const Job& job, T* z) {
    const int64_t n = job.nx;
    for (int64_t i = 0; i < n; ++i) z[i] = T(0);
    z[0] = Uniform ? T(1) : width(job, 0);
    z[n - 2] = Uniform ? T(1) : width(job, n - 3);
  }

  // ---- One function --------------------------------------------------------------------------
  static bool ends_equal(const Job& job, int64_t j) {
    const Values v(job, j);
    return v[0] == v[job.nx - 1];
  }

  // The right-hand side R of function j.
  static void right_hand_side(const Job& job, int64_t j, T* __restrict R) {
    const int64_t n = job.nx;
    const Values v(job, j);
    const T* __restrict x = job.x;
    const T* __restrict inv_h = job.inv_h;
    if (Uniform) {
      const T three = T(3) * job.inv_step;
      for (int64_t i = 1; i <= n - 2; ++i) R[i] = (v[i + 1] - v[i - 1]) * three;
    } else {
      for (int64_t i = 1; i <= n - 2; ++i) {
        const T left = (v[i] - v[i - 1]) * inv_h[i - 1];
        const T right = (v[i + 1] - v[i]) * inv_h[i];
        R[i] = ((x[i] - x[i - 1]) * right + (x[i + 1] - x[i]) * left) * T(3);
      }
    }
    const auto h = [&](int64_t i) { return width(job, i); };
    const auto D = [&](int64_t i) { return divided(job, v, i); };
    switch (Slot) {
      case kBcSlot1:
        if (uniform_ends_by_function) {
          const T half = T(0.5) * job.inv_step;
          R[0] = (v[2] - v[0]) * half;
          R[n - 1] = (v[n - 1] - v[n - 3]) * half;
        } else if (Uniform) {
          R[0] = (T(5) * D(0) + D(1)) * T(0.5);
          R[n - 1] = (D(n - 3) + T(5) * D(n - 2)) * T(0.5);
        } else {
          const T w0 = x[2] - x[0], w1 = x[n - 1] - x[n - 3];
          R[0] = ((D(1) * h(0)) * h(0) + (h(1) * D(0)) * (h(0) + T(2) * w0)) / w0;
          R[n - 1] =
              ((h(n - 2) * h(n - 2)) * D(n - 3) + (h(n - 3) * D(n - 2)) * (h(n - 2) + T(2) * w1)) /
              w1;
        }
        break;
      case kBcSlot2:
        R[0] = D(0) * T(3);
        R[n - 1] = D(n - 2) * T(3);
        break;
      case kBcFirstFirst:
        R[0] = job.bc[0];
        R[n - 1] = job.bc[1];
        break;
      case kBcFirstSecond:
        R[0] = job.bc[0];
        R[n - 1] = (job.bc[1] * T(0.5)) * h(n - 2) + D(n - 2) * T(3);
        break;
      case kBcSecondFirst:
        R[0] = D(0) * T(3) - (job.bc[0] * T(0.5)) * h(0);
        R[n - 1] = job.bc[1];
        break;
      case kBcSecondSecond:
        R[0] = D(0) * T(3) - (job.bc[0] * T(0.5)) * h(0);
        R[n - 1] = (job.bc[1] * T(0.5)) * h(n - 2) + D(n - 2) * T(3);
        break;
      default:
        if (Uniform)
          R[0] = (v[1] - v[n - 2]) * (T(3) * job.inv_step);
        else
          R[0] = (h(n - 2) * D(0) + h(0) * D(n - 2)) * T(3);
        R[n - 1] = T(0);
        break;
    }
  }

  // Sherman-Morrison: w becomes the periodic slopes.
  static void correct(const Job& job, T* __restrict w) {
    const int64_t n = job.nx;
    const T* __restrict z = job.rhs + job.slices * n;
    const T c = (w[n - 2] + w[0]) * job.periodic_scale;
    for (int64_t k = 0; k <= n - 2; ++k) w[k] = w[k] - z[k] * c;
    w[n - 1] = w[0];
  }

  // The four coefficients of every cell of function j from its slopes s.
  static void coefficients(const Job& job, int64_t j, const T* __restrict s) {
    const int64_t m = job.nx - 1;
    const Values v(job, j);
    T* __restrict c = job.coeff[j];
    const T* __restrict inv_h = job.inv_h;
    for (int64_t i = 0; i < m; ++i) {
      const T r = Uniform ? job.inv_step : inv_h[i];
      const T r2 = Uniform ? job.inv_step2 : inv_h[i] * inv_h[i];
      const T D = (v[i + 1] - v[i]) * r;
      c[4 * i] = v[i];
      c[4 * i + 1] = s[i];
      c[4 * i + 2] = ((D * T(3) - s[i] * T(2)) - s[i + 1]) * r;
      c[4 * i + 3] = ((s[i] + s[i + 1]) - D * T(2)) * r2;
    }
  }

  // ---- The parallel body: function j in thread slice p ------------------------------------
  static void body(int64_t j, int64_t p, int64_t, void* context) {
    // Workers have flags of their own: a function whose operations
    // overflowed there says so in its status.
    const OverflowWatch watch;
    const Job& job = *static_cast<const Job*>(context);
    const int64_t n = job.nx;
    T* R = job.rhs + p * n;
    if (kPeriodic && !ends_equal(job, j)) {
      job.status[j] = QOR_DF_STATUS_BAD_PERIODIC_VALUES;
      return;
    }
    right_hand_side(job, j, R);
    if (tridiagonal_solve(static_cast<int32_t>(n), 1, job.dl, job.d, job.du, R) != 0) {
      job.status[j] = QOR_DF_STATUS_SOLVER_FAILED;
      return;
    }
    if (kPeriodic) correct(job, R);
    coefficients(job, j, R);
    if (watch.raised(kOverflowFlags) != 0) job.status[j] = kNonFiniteWritten;
  }

  // ---- Partition geometry ------------------------------------------------------------------
  // The reciprocal widths (or the step and its two reciprocals) and the
  // interior rows of the matrix,
  //   h_i s_{i-1} + 2 (x_{i+1} - x_{i-1}) s_i + h_{i-1} s_{i+1}, uniform s_{i-1} + 4 s_i + s_{i+1}.
  // The entry has made sure that the partition runs strictly one way between
  // finite ends, with widths whose squared reciprocals are finite.
  static void geometry(Job& job, T* __restrict inv_h, T* __restrict dl, T* __restrict d,
                       T* __restrict du) {
    const int64_t n = job.nx;
    const T* __restrict x = job.x;
    if (Uniform) {
      job.step = (x[1] - x[0]) / static_cast<T>(n - 1);
      job.inv_step = T(1) / job.step;
      job.inv_step2 = T(1) / (job.step * job.step);
      for (int64_t i = 1; i <= n - 2; ++i) {
        dl[i - 1] = T(1);
        d[i] = T(4);
        du[i] = T(1);
      }
      return;
    }
    inv_h[0] = T(1) / (x[1] - x[0]);
    for (int64_t i = 1; i <= n - 2; ++i) {
      const T left = x[i] - x[i - 1], w = x[i + 1] - x[i];
      inv_h[i] = T(1) / w;
      dl[i - 1] = w;
      d[i] = (x[i + 1] - x[i - 1]) * T(2);
      du[i] = left;
    }
  }

  // ---- The kernel ----------------------------------------------------------------------------
  static int32_t kernel(const DfTask* task, int64_t, const ThreadingServiceTable* threading) {
    // The thread count first, whatever the sizes; a table without a
    // parallel-for offers one thread.
    const int64_t offered = qor_threading::parallel_for_threads(threading);
    const int64_t n = task->nx, m = n - 1;
    const int64_t ny = task->ny < 1 ? 1 : task->ny;
    const int64_t t = offered < ny ? offered : ny;
    const bool parallel = ny != 1 && t != 1 && n >= 300 && (n >= 600 || t >= 8);
    const int64_t slices = parallel ? t : ny;

    // The solvers count rows and columns in 32 bits.
    if (n > INT32_MAX || (!parallel && ny > INT32_MAX - (kPeriodic ? 1 : 0)))
      return QOR_DF_STATUS_NO_MEMORY;
    const int32_t columns = parallel ? 1 : static_cast<int32_t>(ny + (kPeriodic ? 1 : 0));
    uint64_t elements = 0;
    if (!natural_cubic_workspace(n, slices, Uniform, kPeriodic, &elements))
      return QOR_DF_STATUS_NO_MEMORY;
    Workspace block;
    block.take(elements, sizeof(T));
    if (block.get() == nullptr) return QOR_DF_STATUS_NO_MEMORY;

    Job job{};
    job.nx = n;
    job.ny = ny;
    job.x = static_cast<const T*>(task->x);
    job.y = reinterpret_cast<const T* const*>(task->y);
    job.bc = static_cast<const T*>(task->bc);
    job.coeff = reinterpret_cast<T* const*>(task->coeff);
    job.slices = slices;
    T* base = static_cast<T*>(block.get());
    T* inv_h = base;
    T* rhs = Uniform ? base : base + m;
    T* z = rhs + slices * n;
    T* dl = z + (kPeriodic ? n : 0);
    T* d = dl + m;
    T* du = d + n;
    job.inv_h = inv_h;
    job.rhs = rhs;
    job.dl = dl;
    job.d = d;
    job.du = du;
    geometry(job, inv_h, dl, d, du);

    const int32_t n32 = static_cast<int32_t>(n);
    end_rows(job, dl, d, du);
    if ((parallel || ny > 1 || kPeriodic) && tridiagonal_factor(n32, dl, d, du) != 0)
      return QOR_DF_STATUS_SOLVER_FAILED;

    if (!parallel) {
      for (int64_t j = 0; j < ny; ++j) {
        if (kPeriodic && !ends_equal(job, j)) return QOR_DF_STATUS_BAD_PERIODIC_VALUES;
        right_hand_side(job, j, rhs + j * n);
      }
      int32_t info;
      if (kPeriodic) {
        correction_vector(job, z);
        info = tridiagonal_solve(n32, columns, dl, d, du, rhs);
      } else if (ny == 1) {
        info = tridiagonal_factor_solve(n32, dl, d, du, rhs);
      } else {
        info = tridiagonal_solve(n32, columns, dl, d, du, rhs);
      }
      if (info != 0) return QOR_DF_STATUS_SOLVER_FAILED;
      if (kPeriodic) {
        job.periodic_scale = T(1) / ((z[n - 2] + T(1)) + z[0]);
        for (int64_t j = 0; j < ny; ++j) correct(job, rhs + j * n);
      }
      for (int64_t j = 0; j < ny; ++j) coefficients(job, j, rhs + j * n);
      return QOR_DF_STATUS_OK;
    }

    Workspace status_block;
    status_block.take(static_cast<uint64_t>(ny), sizeof(int32_t));
    if (status_block.get() == nullptr) return QOR_DF_STATUS_NO_MEMORY;
    int32_t* status = static_cast<int32_t*>(status_block.get());
    for (int64_t j = 0; j < ny; ++j) status[j] = QOR_DF_STATUS_OK;
    job.status = status;
    if (kPeriodic) {
      correction_vector(job, z);
      if (tridiagonal_solve(n32, 1, dl, d, du, z) != 0) return QOR_DF_STATUS_SOLVER_FAILED;
      job.periodic_scale = T(1) / ((z[n - 2] + T(1)) + z[0]);
    }
    parallel_for(threading, ny, t, &job, &body);
    // The first failure in function order; else whether one overflowed.
    bool overflowed = false;
    for (int64_t j = 0; j < ny; ++j) {
      if (status[j] < 0) return status[j];
      overflowed = overflowed || status[j] == kNonFiniteWritten;
    }
    return overflowed ? kNonFiniteWritten : QOR_DF_STATUS_OK;
  }
};

// ---- The construction entry -----------------------------------------------------------------
// The checks in their order; then the function values and the coefficient
// storage must be usable and hold four coefficients per cell, the spline type
// must be one of the cubic ones and the partition acceptable; then the
// kernel of (storage, partition kind, slot) runs.
template <typename T>
inline int32_t natural_cubic_entry(const DfTask* task, int64_t method,
                                   const ThreadingServiceTable* threading,
                                   const DfNaturalCubicKernel* table) {
  if (task == nullptr) return QOR_DF_STATUS_NULL_TASK;
  if (method != 0) return QOR_DF_STATUS_BAD_METHOD;
  if (task->nx < 3) return QOR_DF_STATUS_BAD_NX;
  if (!valid_storage_hint(task->yhint)) return QOR_DF_STATUS_BAD_YHINT;
  DfBcSlot slot;
  int32_t status = bc_slot(task->bctype, false, &slot);
  if (status != QOR_DF_STATUS_OK) return status;
  const bool periodic_needs_values = task->type == 0 || task->type == 3;
  if (slot_needs_values(slot, periodic_needs_values) && task->bc == nullptr)
    return QOR_DF_STATUS_BAD_BC;
  if ((status = check_values(task)) != QOR_DF_STATUS_OK) return status;
  if ((status = check_coefficients_present(task)) != QOR_DF_STATUS_OK) return status;
  if (task->order != 4) return QOR_DF_STATUS_BAD_ORDER;
  if (!cubic_spline_type(task->type)) return QOR_DF_STATUS_BAD_TYPE;
  if ((status = check_coefficient_room(task, cubic_coefficients(task))) != QOR_DF_STATUS_OK)
    return status;
  if ((status = check_partition<T>(task)) != QOR_DF_STATUS_OK) return status;
  // When an operation overflowed, the functions left with non-finite
  // coefficients are rebuilt scaled, with the two boundary values of slots 2
  // to 5 (the other slots read none). The rebuild, one function stored as one
  // array, runs the kernel of the task's own storage: point by point with a
  // single function reads that array alike, and it keeps the end rows that
  // the storage has on a uniform partition under boundary type 1.
  const DfScaledInputs scaled{slot >= kBcFirstFirst && slot <= kBcSecondSecond ? 2 : 0, 0};
  const OverflowWatch watch;
  const DfNaturalCubicKernel kernel = table[construction_index(task, 7, slot)];
  status = kernel(task, method, threading);
  const bool overflowed = watch.raised(kOverflowFlags) != 0;
  return settle_overflow<T>(task, status, overflowed, cubic_coefficients(task), scaled,
                            [&](const DfTask* shadow) { return kernel(shadow, method, threading); });
}

}  // namespace qor_df
