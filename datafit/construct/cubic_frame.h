// What the local cubic constructions share (Akima, Bessel, Hermite and the
// default cubic spline): their kernel contract and entry pattern, the
// workspace, the partition quantities, the end derivatives of the boundary
// slots 0 to 5, and the block engine that writes every cell of a spline in
// Hermite form from the derivatives at the partition points.
//
// None of these kernels solves a system. A derivative at a point depends on
// a few neighbouring slopes only, so a function is built in blocks of cells:
// the slopes of the block and of the cells its derivatives reach beyond it,
// then the derivatives at the block's points, then the block's coefficients,
// all four of a cell together. The intermediate rows of a block stay in the
// first level of cache; a long partition is read and its coefficients written
// in one pass. The two end derivatives are settled before the first block,
// from the slopes next to each end, so that a function refused by its end
// condition leaves its coefficients untouched. Every quantity is computed by
// the same operations wherever it is needed (an end formula's slopes and
// derivatives equal those of the blocks bit for bit), so the results depend
// neither on the block size nor on where a block starts.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "datafit/df_internal.h"
#include "datafit/entries.h"

namespace qor_df {

// ---- Kernel contract and entry --------------------------------------------------------------
// The cubic kernels receive the method word besides the threading table; they
// read neither.
using DfCubicConstructKernel = int32_t (*)(const DfTask* task, int64_t method,
                                           const ThreadingServiceTable* threading);
// Functions built: ny, or one when ny is below 2.
inline int64_t function_count(const DfTask* task) { return task->ny > 1 ? task->ny : 1; }

// The arrays a kernel will read, after the family's own checks: the values
// and coefficient storage of every function built (one even when ny is below
// 1), the internal conditions where the kind needs them, four coefficients
// per cell as the editors laid the arrays out, and a cubic spline type.
inline int32_t check_cubic_arrays(const DfTask* task, bool needs_ic) {
  int32_t status = check_values(task);
  if (status != QOR_DF_STATUS_OK) return status;
  if (task->ny < 1 && !point_major(task) &&
      (task->y_built.entries < 1 || task->y[0] == nullptr ||
       entry_lengths(task->y, task->y_built.entries)[0] < task->nx))
    return QOR_DF_STATUS_BAD_Y;
  if ((status = check_coefficients_present(task)) != QOR_DF_STATUS_OK) return status;
  if (task->ny < 1 && (task->coeff_built.entries < 1 || task->coeff[0] == nullptr))
    return QOR_DF_STATUS_BAD_COEFF;
  if (needs_ic && task->ic == nullptr) return QOR_DF_STATUS_BAD_IC;
  if (task->order != 4) return QOR_DF_STATUS_BAD_ORDER;
  if (!cubic_spline_type(task->type)) return QOR_DF_STATUS_BAD_TYPE;
  const int64_t written = cubic_coefficients(task);
  if ((status = check_coefficient_room(task, written)) != QOR_DF_STATUS_OK) return status;
  if (task->ny < 1 && entry_lengths(task->coeff, task->coeff_built.entries)[0] < written)
    return QOR_DF_STATUS_BAD_COEFF;
  return QOR_DF_STATUS_OK;
}

// A table entry: Kernel<T, PointMajor, Uniform, Slot>::run. One function's
// values point by point lie one after another, like a function's own array,
// and go to the kernel that reads them so.
template <template <typename, bool, bool, DfBcSlot> class Kernel, typename T, bool PointMajor,
          bool Uniform, DfBcSlot Slot>
int32_t cubic_table_entry(const DfTask* task, int64_t method,
                          const ThreadingServiceTable* threading) {
  if (PointMajor && function_count(task) == 1)
    return Kernel<T, false, Uniform, Slot>::run(task, method, threading);
  return Kernel<T, PointMajor, Uniform, Slot>::run(task, method, threading);
}

// The constant table of a family: four groups of `Slots` kernels (values
// point by point on a general and on a uniform partition, then one array per
// function on both), entry 7 x group + slot for seven slots, 8 x group + slot
// for eight.
template <template <typename, bool, bool, DfBcSlot> class Kernel, typename T, size_t Slots,
          size_t... I>
constexpr std::array<DfCubicConstructKernel, sizeof...(I)> cubic_kernel_table(
    std::index_sequence<I...>) {
  return {{&cubic_table_entry<Kernel, T, (I / Slots) < 2, (I / Slots) % 2 == 1,
                              static_cast<DfBcSlot>(I % Slots)>...}};
}
template <template <typename, bool, bool, DfBcSlot> class Kernel, typename T, size_t Slots>
constexpr std::array<DfCubicConstructKernel, 4 * Slots> cubic_kernel_table() {
  return cubic_kernel_table<Kernel, T, Slots>(std::make_index_sequence<4 * Slots>{});
}

// What tells the families apart at their entries.
struct CubicFamily {
  int64_t min_nx;              // fewer points: -1004
  int64_t three_point_min_nx;  // the same for slot 0
  bool has_slot7;              // bctype 0 selects slot 7 (groups of 8 kernels)
  bool periodic_reads_values;  // slot 6 reads bc[0], whatever the spline type
  bool needs_ic;               // the kernels read ic
  // Some kernels read the hint of values point by point (0x20) themselves,
  // so the rebuild of an overflowed function must keep it.
  bool reads_point_major_hint = false;
};

// The checks every cubic entry makes, in this order: enough points, a
// storage hint of the values, a boundary type with a slot, the boundary
// values the slot needs (slot 6: for spline types 0 and 3 only, unless the
// family's periodic kernels read them).
inline int32_t cubic_slot(const DfTask* task, const CubicFamily& family, DfBcSlot* slot) {
  if (task->nx < family.min_nx) return QOR_DF_STATUS_BAD_NX;
  if (!valid_storage_hint(task->yhint)) return QOR_DF_STATUS_BAD_YHINT;
  const int32_t status = bc_slot(task->bctype, family.has_slot7, slot);
  if (status != QOR_DF_STATUS_OK) return status;
  const bool periodic_values = family.periodic_reads_values || task->type == 0 || task->type == 3;
  if (slot_needs_values(*slot, periodic_values) && task->bc == nullptr) return QOR_DF_STATUS_BAD_BC;
  if (*slot == kBcSlot1 && task->nx < family.three_point_min_nx) return QOR_DF_STATUS_BAD_NX;
  return QOR_DF_STATUS_OK;
}

// A family's kernel table: groups of seven slots, or eight where bctype 0 is
// slot 7. Index: (point-major ? 0 : 2G) + (uniform ? G : 0) + slot.
template <template <typename, bool, bool, DfBcSlot> class Kernel, typename T, CubicFamily Family>
inline constexpr auto kCubicKernelTable =
    cubic_kernel_table<Kernel, T, Family.has_slot7 ? 8 : 7>();

// The entry of a family: a null task is refused, the family's checks choose
// the slot, the arrays, the order and type and the partition are checked,
// the kernel of the table runs on the calling thread; when one of its
// operations overflowed, the functions left with non-finite coefficients are
// rebuilt scaled.
template <template <typename, bool, bool, DfBcSlot> class Kernel, typename T, CubicFamily Family>
int32_t construct_cubic(const DfTask* task, int64_t method,
                        const ThreadingServiceTable* threading) {
  if (task == nullptr) return QOR_DF_STATUS_NULL_TASK;
  DfBcSlot slot;
  int32_t status = cubic_slot(task, Family, &slot);
  if (status != QOR_DF_STATUS_OK) return status;
  if ((status = check_cubic_arrays(task, Family.needs_ic)) != QOR_DF_STATUS_OK) return status;
  if ((status = check_partition<T>(task)) != QOR_DF_STATUS_OK) return status;
  const int64_t group = Family.has_slot7 ? 8 : 7;
  const auto& table = kCubicKernelTable<Kernel, T, Family>;
  // What a rebuild of an overflowed function scales with the values: the
  // boundary values the slot reads and the derivatives given at the inner
  // points (ic[0] .. ic[n-3]) where the family reads them.
  const bool two_values = slot >= kBcFirstFirst && slot <= kBcSecondSecond;
  const bool one_value = slot == kBcSlot64 && Family.periodic_reads_values;
  const DfScaledInputs scaled{two_values ? 2 : (one_value ? 1 : 0),
                              Family.needs_ic ? task->nx - 2 : 0};
  const OverflowWatch watch;
  status = table[construction_index(task, group, slot)](task, method, threading);
  const bool overflowed = watch.raised(kOverflowFlags) != 0;
  return settle_overflow<T>(task, status, overflowed, cubic_coefficients(task), scaled,
                            [&](const DfTask* shadow) {
                              if constexpr (Family.reads_point_major_hint) {
                                // One function's values are one array under
                                // either hint; the rebuild keeps 0x20.
                                DfTask again = *shadow;
                                if (point_major(task)) again.yhint = kPointMajor;
                                return table[construction_index(&again, group, slot)](
                                    &again, method, threading);
                              }
                              return table[construction_index(shadow, group, slot)](shadow, method,
                                                                                    threading);
                            });
}

// A family's construction entry of entries.def (`entry`), over its kernel
// template and its CubicFamily record, in both precisions.
#define QOR_DF_CUBIC_CONSTRUCTION(entry, Kernel, family)                    \
  template <typename T>                                                     \
  int32_t entry(QOR_DF_ENTRY_PARAMS(CONSTRUCTION, T)) {                     \
    return construct_cubic<Kernel, T, family>(task, method, threading);     \
  }                                                                         \
  QOR_DF_ENTRY_INSTANCES(CONSTRUCTION, entry)

// ---- Precision
// -----------------------------------------------------------------------------------
template <typename T>
struct CubicReal;

template <>
struct CubicReal<double> {
  static constexpr double kSixth = 0.16666666666666666;
  static constexpr double kThird = 0.3333333333333333;
  // The term of a second derivative S given at an end whose cell has width h.
  template <bool Uniform>
  static double end_curvature(double h, double s) {
    return (h * s) * 0.25;
  }
};
template <>
struct CubicReal<float> {
  static constexpr float kSixth = 0.16666667f;
  static constexpr float kThird = 0.33333334f;
  template <bool Uniform>
  static float end_curvature(float h, float s) {
    return Uniform ? (s * 0.25f) * h : (0.25f * h) * s;
  }
};

// ---- Workspace
// ------------------------------------------------------------------------------------- per_point *
// n - less elements of T from qor_serv_allocate, alignment 128; null when the size overflows or no
// block is had.
template <typename T>
inline T* allocate_workspace(Workspace& block, int64_t n, int64_t per_point, int64_t less) {
  int64_t count = 0;
  if (__builtin_mul_overflow(n, per_point, &count) || count < less) return nullptr;
  block.take(static_cast<uint64_t>(count - less), sizeof(T));
  return static_cast<T*>(block.get());
}

// Cells per block of the engine.
inline constexpr int64_t kCubicBlock = 256;

// ---- The partition
// -------------------------------------------------------------------------------- Width,
// reciprocal width and squared reciprocal of every cell: on a general partition h_i = x_{i+1} -
// x_i, r_i = 1/h_i, q_i = r_i * r_i; on a uniform one h = (x[1] - x[0])/(n - 1), r = 1/h and q =
// 1/(h*h). A general partition's three rows are computed once for the whole call when several
// functions share them, otherwise block by block into a window of rows.
template <typename T, bool Uniform>
struct CubicPartition {
  const T* x = nullptr;
  int64_t n = 0;
  T h = T(0), r = T(0), q = T(0);  // uniform
  T* rows = nullptr;               // general: h, r and q rows, `stride` apart
  int64_t stride = 0;
  int64_t base = 0;  // cell of the rows' first element
  bool whole = false;

  // `rows` holds 3 * (n - 1) elements.
  CubicPartition(const T* x_in, int64_t nx, T* rows_in, int64_t functions) : x(x_in), n(nx) {
    if (Uniform) {
      h = uniform_step(x, n);
      r = T(1) / h;
      q = T(1) / (h * h);
      return;
    }
    rows = rows_in;
    whole = functions > 1;
    stride = whole ? n - 1 : std::min(n - 1, kCubicBlock + 4);
    if (whole) fill(0, n - 2);
  }
  // Makes cells first .. last readable.
  void window(int64_t first, int64_t last) {
    if (Uniform || whole) return;
    base = first;
    fill(first, last);
  }
  T step(int64_t i) const { return Uniform ? h : rows[i - base]; }
  T recip(int64_t i) const { return Uniform ? r : rows[stride + i - base]; }
  T recip2(int64_t i) const { return Uniform ? q : rows[2 * stride + i - base]; }

  // The same quantities straight from the points, for the end formulas.
  T step_at(int64_t i) const { return Uniform ? h : x[i + 1] - x[i]; }
  T recip_at(int64_t i) const { return Uniform ? r : T(1) / (x[i + 1] - x[i]); }

 private:
  void fill(int64_t first, int64_t last) {
    T* hr = rows + (first - base);
    T* rr = hr + stride;
    T* qr = rr + stride;
    const int64_t count = last - first + 1;
    const T* xs = x + first;
    for (int64_t k = 0; k < count; ++k) hr[k] = xs[k + 1] - xs[k];
    for (int64_t k = 0; k < count; ++k) rr[k] = T(1) / hr[k];
    for (int64_t k = 0; k < count; ++k) qr[k] = rr[k] * rr[k];
  }
};

// One function's values, point k at v[k]; interleaved values lie nf apart.
template <typename T, bool PointMajor>
inline FunctionValues<T, PointMajor> cubic_values(const DfTask* task, int64_t j) {
  FunctionValues<T, PointMajor> v(task, j);
  v.stride = function_count(task);
  return v;
}

// Slope of cell i straight from the points.
template <typename T, bool Uniform, typename Values>
inline T slope_at(const CubicPartition<T, Uniform>& p, const Values& v, int64_t i) {
  return (v[i + 1] - v[i]) * p.recip_at(i);
}

// ---- End derivatives of the slots with a rule of their own at each end --------------------------
// What the end rules read: the slopes s and derivatives d next to each end,
// the widths of the two end cells at each end and the two-cell spans.
template <typename T>
struct CubicEnds {
  T s0, s1, s_last, s_before;  // slopes of cells 0, 1, n-2, n-3
  T d1, d_before;              // derivatives at points 1 and n-2
  T h0, h1, h_last, h_before;  // widths of cells 0, 1, n-2, n-3
  T span_left, span_right;     // x_2 - x_0 and x_{n-1} - x_{n-3}
};

template <typename T, bool Uniform, typename Values>
inline CubicEnds<T> cubic_ends(const CubicPartition<T, Uniform>& p, const Values& v, T d1,
                               T d_before) {
  const int64_t n = p.n;
  CubicEnds<T> e;
  e.s0 = slope_at(p, v, 0);
  e.s1 = slope_at(p, v, 1);
  e.s_last = slope_at(p, v, n - 2);
  e.s_before = slope_at(p, v, n - 3);
  e.d1 = d1;
  e.d_before = d_before;
  e.h0 = p.step_at(0);
  e.h1 = p.step_at(1);
  e.h_last = p.step_at(n - 2);
  e.h_before = p.step_at(n - 3);
  // Two equal steps on a uniform partition; the points themselves otherwise.
  e.span_left = Uniform ? p.h * T(2) : p.x[2] - p.x[0];
  e.span_right = Uniform ? p.h * T(2) : p.x[n - 1] - p.x[n - 3];
  return e;
}

// The derivative at x_0 of the cubic through the first three points with
// derivative d1 at x_1, and its mirror at x_{n-1}.
template <typename T>
inline T three_point_left(const CubicEnds<T>& e) {
  const T a = e.span_left;
  return ((((e.s1 * e.h0) * e.h0 + (e.s0 * e.h1) * (T(2) * a + e.h0)) / a) - e.d1 * a) / e.h1;
}
template <typename T>
inline T three_point_right(const CubicEnds<T>& e) {
  const T b = e.span_right;
  return ((((e.h_last * e.h_last) * e.s_before + (e.s_last * e.h_before) * (e.h_last + T(2) * b)) /
           b) -
          e.d_before * b) /
         e.h_before;
}
// The derivative that gives the end cell a zero second derivative at the end
// point; a given second derivative S moves it by the end-curvature term.
template <typename T>
inline T free_left(const CubicEnds<T>& e) {
  return e.s0 * T(1.5) - e.d1 * T(0.5);
}
template <typename T>
inline T free_right(const CubicEnds<T>& e) {
  return e.s_last * T(1.5) - e.d_before * T(0.5);
}

// d_0 and d_{n-1} of slots 0 to 5; bc[0] belongs to the left end, bc[1] to
// the right end. Slot 0 is the three-point rule.
template <typename T, bool Uniform, DfBcSlot Slot>
inline void standard_ends(const CubicEnds<T>& e, const T* bc, T* d0, T* d_end) {
  static_assert(Slot <= kBcSecondSecond, "slots 6 and 7 belong to the kinds");
  if (Slot == kBcSlot1) {
    *d0 = three_point_left(e);
    *d_end = three_point_right(e);
    return;
  }
  if (Slot == kBcSlot2) {
    *d0 = free_left(e);
    *d_end = free_right(e);
    return;
  }
  const bool left_first = Slot == kBcFirstFirst || Slot == kBcFirstSecond;
  const bool right_first = Slot == kBcFirstFirst || Slot == kBcSecondFirst;
  *d0 = left_first ? bc[0]
                   : free_left(e) - CubicReal<T>::template end_curvature<Uniform>(e.h0, bc[0]);
  *d_end = right_first
               ? bc[1]
               : free_right(e) + CubicReal<T>::template end_curvature<Uniform>(e.h_last, bc[1]);
}

// ---- The block engine --------------------------------------------------------------------------
// Rows of one block: the slopes of its window of cells and the derivatives
// at its points. `slopes` holds kCubicBlock + 4 elements, `derivatives`
// kCubicBlock + 1.
template <typename T>
struct CubicBlockRows {
  T* slopes;
  T* derivatives;
};

// Writes the coefficients of one function. Left and Right are the cells
// beyond a block whose slopes the derivatives reach; derive(b, e, cl, ch, M, D)
// sets D[k - b] for the inner points k of [b, e] from the slopes M[i - cl] of
// cells cl .. ch. d0 and d_end are the end derivatives.
template <typename T, bool Uniform, int64_t Left, int64_t Right, typename Values, typename Derive>
inline void build_hermite_cells(CubicPartition<T, Uniform>& p, const CubicBlockRows<T>& rows,
                                const Values& v, T* c, T d0, T d_end, Derive derive) {
  const int64_t n = p.n, cells = n - 1;
  T* const M = rows.slopes;
  T* const D = rows.derivatives;
  for (int64_t b = 0; b < cells; b += kCubicBlock) {
    const int64_t e = std::min(b + kCubicBlock, cells);
    const int64_t cl = std::max<int64_t>(b - Left, 0);
    const int64_t ch = std::min(e - 1 + Right, n - 2);
    p.window(cl, ch);
    for (int64_t i = cl; i <= ch; ++i) M[i - cl] = (v[i + 1] - v[i]) * p.recip(i);
    derive(b, e, cl, ch, static_cast<const T*>(M), D);
    if (b == 0) D[0] = d0;
    if (e == cells) D[e - b] = d_end;
    // The cubic of cell i with values v_i, v_{i+1} and derivatives d_i,
    // d_{i+1} at its ends, in powers of (t - x_i).
    for (int64_t i = b; i < e; ++i) {
      const T s = M[i - cl], di = D[i - b], dn = D[i + 1 - b];
      T* cell = c + 4 * i;
      cell[0] = v[i];
      cell[1] = di;
      cell[2] = ((s * T(3) - di * T(2)) - dn) * p.recip(i);
      cell[3] = ((di + dn) - s * T(2)) * p.recip2(i);
    }
  }
}

// Builds every function of the task: ends(v, &d0, &d_end) settles the end
// derivatives of the function with values v, or answers false when its
// periodic end values differ (the call stops there, the function untouched);
// derive(v, b, e, cl, ch, M, D) sets the inner ones block by block, reaching
// Reach cells beyond a block on either side.
template <typename T, bool PointMajor, bool Uniform, int64_t Reach, typename Ends, typename Derive>
inline int32_t build_functions(const DfTask* task, CubicPartition<T, Uniform>& p,
                               const CubicBlockRows<T>& rows, Ends ends, Derive derive) {
  const int64_t functions = function_count(task);
  for (int64_t j = 0; j < functions; ++j) {
    const auto v = cubic_values<T, PointMajor>(task, j);
    T d0, d_end;
    if (!ends(v, &d0, &d_end)) return QOR_DF_STATUS_BAD_PERIODIC_VALUES;
    build_hermite_cells<T, Uniform, Reach, Reach>(
        p, rows, v, static_cast<T*>(task->coeff[j]), d0, d_end,
        [&](int64_t b, int64_t e, int64_t cl, int64_t ch, const T* M, T* D) {
          derive(v, b, e, cl, ch, M, D);
        });
  }
  return QOR_DF_STATUS_OK;
}

// The workspace of a Hermite-form kernel: the partition rows (general
// partition) and the block rows. General: 6n - 5 elements, uniform 3n - 2.
template <typename T, bool Uniform>
struct CubicWorkspace {
  Workspace block;
  T* rows = nullptr;  // 3(n - 1) elements of partition rows (general)
  CubicBlockRows<T> block_rows{nullptr, nullptr};

  bool allocate(int64_t n) {
    T* w = Uniform ? allocate_workspace<T>(block, n, 3, 2) : allocate_workspace<T>(block, n, 6, 5);
    if (w == nullptr) return false;
    // Both sizes leave 3n - 2 elements for the block rows, which need at most
    // min(kCubicBlock + 4, n - 1) + min(kCubicBlock, n - 1) + 1.
    rows = w;
    T* after = Uniform ? w : w + 3 * (n - 1);
    const int64_t window = std::min(kCubicBlock + 4, n - 1);
    block_rows = CubicBlockRows<T>{after, after + window};
    return true;
  }
};

}  // namespace qor_df
