// Quadratic spline construction.
//
// Type 0, knots at the partition points: on cell k the parabola through
// (x_k, v_k), the cell's midpoint with value w_k, and (x_{k+1}, v_{k+1}). The
// first derivative is continuous at every inner point, which gives the
// recurrence for w_i; bc[0] = w_0 fixes the one free parameter. On a uniform
// partition the recurrence is w_i = 1.5 v_i + 0.25 (v_{i-1} + v_{i+1}) - w_{i-1}.
//
// Type 1, knots between the partition points: n cells [t_k, t_{k+1}], cell k
// holding x_k, the spline y_k + u_k (z - x_k) + c_k (z - x_k)^2. Value and
// slope continuity at every inner knot, with c eliminated, leave a
// tridiagonal system in the slopes u; the end conditions of the
// boundary-condition slot close it (a known end slope drops its row, a known
// second derivative adds one). The sibling tridiagonal solver solves it per
// function; c follows from the slopes. Two partition points have one inner
// knot and a closed form per slot.
#include <cmath>

#include "datafit/entries.h"

namespace qor_df {
namespace {

// Three coefficients per cell.
constexpr int64_t kQuadraticOrder = 3;

// ---- Type 0 -------------------------------------------------------------------------------
constexpr int64_t kMidpointFrame = 4096;

// c2 = ((v_k - 2 w_k) + v_{k+1}) * 0.5 / d^2, on a uniform partition the
// numerator times the per-function factor 0.5/d^2. Floats widen the numerator
// and 1/d^2 (the per-function factor) and form the product in double.
inline double uniform_factor(double d2) { return 0.5 / d2; }
inline float uniform_factor(float d2) { return 1.0f / d2; }
inline double second_order(double numerator, double d2, double factor, bool uniform) {
  return uniform ? numerator * factor : numerator * 0.5 / d2;
}
inline float second_order(float numerator, float d2, float factor, bool uniform) {
  const float inv_d2 = uniform ? factor : 1.0f / d2;
  return static_cast<float>(static_cast<double>(numerator) * 0.5 * static_cast<double>(inv_d2));
}

template <typename T, bool PointMajor, bool Uniform>
int32_t quadratic0_kernel(const DfTask* task, const ThreadingServiceTable*) {
  const int64_t nx = task->nx;
  const T* x = partition<T>(task);
  const int64_t m = task->ny < 1 ? 1 : task->ny;
  const T bc0 = static_cast<const T*>(task->bc)[0];
  T frame[kMidpointFrame];
  Workspace heap;
  T* w = frame;
  if (nx >= kMidpointFrame - 1) {
    heap.take(static_cast<uint64_t>(nx) + 1, sizeof(T));
    if (heap.get() == nullptr) return QOR_DF_STATUS_NO_MEMORY;
    w = static_cast<T*>(heap.get());
  }
  for (int64_t j = 0; j < m; ++j) {
    const FunctionValues<T, PointMajor> v(task, j);
    T* coef = static_cast<T*>(task->coeff[j]);
    w[0] = bc0;
    for (int64_t i = 1; i <= nx - 2; ++i) {
      if (Uniform) {
        w[i] = PointMajor ? (T(1.5) * v[i] - w[i - 1]) + T(0.25) * (v[i - 1] + v[i + 1])
                          : (T(1.5) * v[i] + T(0.25) * (v[i - 1] + v[i + 1])) - w[i - 1];
      } else {
        const T h_left = x[i] - x[i - 1], h = x[i + 1] - x[i];
        w[i] =
            (T(0.25) * h) * ((v[i - 1] + T(3.0) * v[i]) / h_left + (T(3.0) * v[i] + v[i + 1]) / h) -
            (h / h_left) * w[i - 1];
      }
    }
    // Per function on a uniform partition: the half width, its reciprocal,
    // its square and the factor of c2.
    T d = T(0), inv_d = T(0), d2 = T(0), factor = T(0);
    if (Uniform) {
      d = (x[1] - x[0]) / static_cast<T>(nx - 1) * T(0.5);
      inv_d = T(1) / d;
      d2 = d * d;
      factor = uniform_factor(d2);
    }
    for (int64_t k = 0; k <= nx - 2; ++k) {
      if (!Uniform) {
        d = (x[k + 1] - x[k]) * T(0.5);
        d2 = d * d;
      }
      const T numerator = (v[k] - T(2.0) * w[k]) + v[k + 1];
      const T c2 = second_order(numerator, d2, factor, Uniform);
      const T c1 = Uniform ? ((w[k] - v[k]) - d2 * c2) * inv_d : ((w[k] - v[k]) - d2 * c2) / d;
      coef[3 * k] = v[k];
      coef[3 * k + 1] = c1;
      coef[3 * k + 2] = c2;
    }
  }
  return QOR_DF_STATUS_OK;
}

// ---- Type 1 -------------------------------------------------------------------------------
// The increment of the recurrence for c that gives the last cell. Floats form
// its numerator in double from the widened dy and H and the float slope sum,
// and widen the float denominator.
inline double last_increment(double dy, double H, double slope_sum, double b) {
  return (dy - 0.5 * H * slope_sum) / (b * (b - H));
}
inline float last_increment(float dy, float H, float slope_sum, float b) {
  const double numerator =
      static_cast<double>(dy) - 0.5 * static_cast<double>(H) * static_cast<double>(slope_sum);
  const float denominator = b * (b - H);
  return static_cast<float>(numerator / static_cast<double>(denominator));
}

inline void solve_tridiagonal(int32_t n, double* dl, double* d, double* du, double* b) {
  const int32_t one = 1;
  int32_t info = 0;
  qor_lapack_ps_ddtsvb(&n, &one, dl, d, du, b, &n, &info);
}
inline void solve_tridiagonal(int32_t n, float* dl, float* d, float* du, float* b) {
  const int32_t one = 1;
  int32_t info = 0;
  qor_lapack_ps_sdtsvb(&n, &one, dl, d, du, b, &n, &info);
}

constexpr bool left_first_derivative(DfBcSlot s) {
  return s == kBcFirstFirst || s == kBcFirstSecond;
}
constexpr bool right_first_derivative(DfBcSlot s) {
  return s == kBcFirstFirst || s == kBcSecondFirst;
}

// The workspace of one call: eight arrays of n + 1 reals.
template <typename T>
struct Quadratic1Work {
  T *t, *H, *a, *dy, *dl, *d, *du, *r;
  explicit Quadratic1Work(T* base, int64_t n) {
    T** arrays[8] = {&t, &H, &a, &dy, &dl, &d, &du, &r};
    for (int i = 0; i < 8; ++i) *arrays[i] = base + i * (n + 1);
  }
};

// Two partition points: one inner knot t_1, value and slope continuity there,
// and the two end conditions: u_0, c_0, u_1, c_1 in closed form.
template <typename T, DfBcSlot Slot>
void two_points(T dy, T H, T a, T b, T bc0, T bc1, T* u, T* c) {
  if (Slot == kBcFirstFirst) {
    u[0] = bc0;
    u[1] = bc1;
    c[0] = (u[1] - u[0]) / (T(2) * H) + (T(2) * dy - H * (u[0] + u[1])) / (T(2) * H * a);
    c[1] = c[0] + last_increment(dy, H, u[0] + u[1], b);
  } else if (Slot == kBcFirstSecond) {
    u[0] = bc0;
    c[1] = bc1 * T(0.5);
    c[0] = (dy - u[0] * H - b * b * c[1]) / (a * (a + T(2) * b));
    u[1] = u[0] + T(2) * (c[0] * a + c[1] * b);
  } else if (Slot == kBcSecondFirst) {
    c[0] = bc0 * T(0.5);
    u[1] = bc1;
    c[1] = (u[1] * H - dy - a * a * c[0]) / (b * (T(2) * a + b));
    u[0] = u[1] - T(2) * (c[0] * a + c[1] * b);
  } else {
    c[0] = bc0 * T(0.5);
    c[1] = bc1 * T(0.5);
    u[0] = (dy - c[0] * a * (a + T(2) * b) - c[1] * b * b) / H;
    u[1] = u[0] + T(2) * (c[0] * a + c[1] * b);
  }
}

template <typename T, bool PointMajor, bool Uniform, DfBcSlot Slot, bool Even>
int32_t quadratic1_kernel(const DfTask* task, const ThreadingServiceTable*) {
  constexpr bool left_first = left_first_derivative(Slot);
  constexpr bool right_first = right_first_derivative(Slot);
  const int64_t n = task->nx;
  if (n > INT32_MAX) return QOR_DF_STATUS_BAD_NX;  // the solver counts rows in 32 bits
  Workspace block;
    block.take(static_cast<uint64_t>(n + 1) * 8, sizeof(T));
    if (block.get() == nullptr) return QOR_DF_STATUS_NO_MEMORY;
    Quadratic1Work<T> work(static_cast<T*>(block.get()), n);
    const T* x = partition<T>(task);
    const T h = Uniform ? uniform_step(x, n) : T(0);
    const KnotRule<T> knots(x, n, Uniform, h, static_cast<const T*>(task->ic), task->ictype);

    // Knots, and the tests of given ones: a full list must start and end at the
    // partition's ends (exactly, or within the tolerance on a uniform
    // partition); every inner knot lies strictly inside its partition interval.
    // A NaN fails every test.
    const T* ic = knots.ic;
    if (ic != nullptr && !Even) {
      if (Uniform) {
        const T tolerance = DfReal<T>::kKnotEndTolerance;
        if (!(std::fabs(ic[0] - x[0]) <= tolerance) ||
            !(std::fabs((ic[n] - static_cast<T>(n - 1) * h) - x[0]) <= tolerance))
          return QOR_DF_STATUS_BAD_IC;
      } else if (!(ic[0] == x[0]) || !(ic[n] == x[n - 1])) {
        return QOR_DF_STATUS_BAD_IC;
      }
  }
  for (int64_t k = 0; k <= n; ++k) work.t[k] = knots.knot(k);
  if (ic != nullptr)
    for (int64_t k = 1; k <= n - 1; ++k)
      if (!(work.t[k] > knots.point(k - 1) && work.t[k] < knots.point(k)))
        return QOR_DF_STATUS_BAD_IC;

  // What depends on the partition and the knots alone: H_k and a_k; b_k is
  // formed where it is needed, from the same two values each time.
  T *t = work.t, *H = work.H, *a = work.a, *dy = work.dy;
  T *dl = work.dl, *d = work.d, *du = work.du, *r = work.r;
  for (int64_t k = 0; k <= n - 2; ++k) {
    H[k] = Uniform ? h : x[k + 1] - x[k];
    a[k] = t[k + 1] - knots.point(k);
  }
  auto b = [&](int64_t k) { return knots.point(k + 1) - t[k + 1]; };
  const T bc0 = static_cast<const T*>(task->bc)[0];
  const T bc1 = static_cast<const T*>(task->bc)[1];
  const int64_t m = task->ny < 1 ? 1 : task->ny;

  for (int64_t j = 0; j < m; ++j) {
    const FunctionValues<T, PointMajor> v(task, j);
    T* coef = static_cast<T*>(task->coeff[j]);
    for (int64_t k = 0; k <= n - 2; ++k) dy[k] = v[k + 1] - v[k];
    T* u = r;   // the right-hand side becomes the slopes
    T* c = dl;  // the second-order coefficients, once the system is solved
    if (n == 2) {
      T u2[2], c2[2];
      two_points<T, Slot>(dy[0], H[0], a[0], b(0), bc0, bc1, u2, c2);
      u[0] = u2[0];
      u[1] = u2[1];
      c[0] = c2[0];
      c[1] = c2[1];
    } else {
      // Inner rows: dl_k u_{k-1} + d_k u_k + du_k u_{k+1} = r_k.
      for (int64_t k = 1; k <= n - 2; ++k) {
        const T span = Uniform ? T(2) * h : x[k + 1] - x[k - 1];
        const T V = H[k] / (span * b(k - 1));
        const T W = H[k - 1] / (span * a[k]);
        dl[k] = a[k - 1] * V;
        du[k] = b(k) * W;
        d[k] = dl[k] + T(2) + du[k];
        r[k] = T(2) * (dy[k - 1] * V + dy[k] * W);
      }
      if (left_first) {
        r[1] = r[1] - dl[1] * bc0;
      } else {
        d[0] = T(2) - b(0) / H[0];
        du[0] = b(0) / H[0];
        r[0] = T(2) * dy[0] / H[0] - bc0 * a[0];
      }
      if (right_first) {
        r[n - 2] = r[n - 2] - du[n - 2] * bc1;
      } else {
        const T bl = b(n - 2);
        dl[n - 1] = T(1) - bl / H[n - 2];
        d[n - 1] = T(1) + bl / H[n - 2];
        r[n - 1] = T(2) * dy[n - 2] / H[n - 2] + bc1 * bl;
      }
      const int64_t first = left_first ? 1 : 0;
      const int64_t last = right_first ? n - 2 : n - 1;
      solve_tridiagonal(static_cast<int32_t>(last - first + 1), dl + first + 1, d + first,
                        du + first, r + first);
      if (left_first) u[0] = bc0;
      if (right_first) u[n - 1] = bc1;
      // c_k from interval k, then the last two cells from the slope
      // continuity at their left knots.
      for (int64_t k = 0; k <= n - 3; ++k)
        c[k] = (u[k + 1] - u[k]) / (T(2) * H[k]) +
               (T(2) * dy[k] - H[k] * (u[k] + u[k + 1])) / (T(2) * H[k] * a[k]);
      const int64_t k = n - 3;
      c[k + 1] = c[k] + (dy[k] - T(0.5) * H[k] * (u[k] + u[k + 1])) / (b(k) * (b(k) - H[k]));
      c[n - 1] = c[n - 2] + last_increment(dy[n - 2], H[n - 2], u[n - 2] + u[n - 1], b(n - 2));
    }
    for (int64_t k = 0; k < n; ++k) {
      coef[3 * k] = v[k];
      coef[3 * k + 1] = u[k];
      coef[3 * k + 2] = c[k];
    }
  }
  return QOR_DF_STATUS_OK;
}

// ---- Tables ------------------------------------------------------------------------------
// Type 0. Index: (point-major ? 0 : 2) + uniform bit.
template <typename T>
constexpr DfConstructKernel kQuadratic0Kernels[4] = {
    &quadratic0_kernel<T, true, false>, &quadratic0_kernel<T, true, true>,
    &quadratic0_kernel<T, false, false>, &quadratic0_kernel<T, false, true>};

// Type 1: one group of seven per storage class, partition kind and knot
// placement; slots 0, 1 and 6 hold no kernel.
#define DF_QUADRATIC1_GROUP(pm, uniform, even)                                        \
  nullptr, nullptr, &quadratic1_kernel<T, pm, uniform, kBcFirstFirst, even>,          \
      &quadratic1_kernel<T, pm, uniform, kBcFirstSecond, even>,                       \
      &quadratic1_kernel<T, pm, uniform, kBcSecondFirst, even>,                       \
      &quadratic1_kernel<T, pm, uniform, kBcSecondSecond, even>, nullptr
// Index: (point-major ? 0 : 14) + (uniform ? 7 : 0) + (ictype bit 0x4 ? 28 : 0) + slot.
template <typename T>
constexpr DfConstructKernel kQuadratic1Kernels[56] = {
    DF_QUADRATIC1_GROUP(true, false, false), DF_QUADRATIC1_GROUP(true, true, false),
    DF_QUADRATIC1_GROUP(false, false, false), DF_QUADRATIC1_GROUP(false, true, false),
    DF_QUADRATIC1_GROUP(true, false, true),  DF_QUADRATIC1_GROUP(true, true, true),
    DF_QUADRATIC1_GROUP(false, false, true), DF_QUADRATIC1_GROUP(false, true, true)};
#undef DF_QUADRATIC1_GROUP

// The quadratic entry's checks: a valid storage hint; type 0 needs bctype 128
// and bc; type 1 needs ictype bit 0x8 and a boundary type of slot 2 to 5
// (no type-1 spline exists for the other slots) with bc; other types have no
// kernel.
template <const DfConstructKernel* Type0, const DfConstructKernel* Type1>
int32_t select_quadratic(const DfTask* task, int64_t, DfConstructKernel* kernel) {
  if (!valid_storage_hint(task->yhint)) return QOR_DF_STATUS_BAD_YHINT;
  if (task->type == 0) {
    if (task->bctype != 128) return QOR_DF_STATUS_BAD_BCTYPE;
    if (task->bc == nullptr) return QOR_DF_STATUS_BAD_BC;
    *kernel = Type0[construction_index(task, 1, 0)];
    return QOR_DF_STATUS_OK;
  }
  if (task->type == 1) {
    if ((task->ictype & 0x8) == 0) return QOR_DF_STATUS_BAD_ICTYPE;
    DfBcSlot slot;
    const int32_t status = bc_slot(task->bctype, false, &slot);
    if (status != QOR_DF_STATUS_OK) return status;
    if (!slot_needs_values(slot, false)) return QOR_DF_STATUS_BAD_BCTYPE;
    if (task->bc == nullptr) return QOR_DF_STATUS_BAD_BC;
    *kernel = Type1[construction_index(task, 7, slot) + ((task->ictype & 0x4) != 0 ? 28 : 0)];
    return QOR_DF_STATUS_OK;
  }
  return QOR_DF_STATUS_BAD_METHOD;
}

}  // namespace

template <typename T>
int32_t quadratic_construction(QOR_DF_ENTRY_PARAMS(CONSTRUCTION, T)) {
  return run_construction<T>(task, method, threading,
                             &select_quadratic<kQuadratic0Kernels<T>, kQuadratic1Kernels<T>>,
                             kQuadraticOrder);
}
QOR_DF_ENTRY_INSTANCES(CONSTRUCTION, quadratic_construction)

}  // namespace qor_df
