// What every data-fitting file shares: the task record and its reader checks,
// the status codes, the traits that tell the double and single twins apart,
// the boundary-condition slot, the one knot routine of the quadratic splines
// with knots between the partition points, the allocation guard and the call
// into the caller's threading table. See datafit/README.md.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/fp_environment.h"
#include "qor_df.h"
#include "service/forwarders.h"
#include "service/threading_table.h"
#include "service/work_memory.h"

// ---- The task record ---------------------------------------------------------
// The first 128 bytes are the task as callers and readers know it. The tail
// records, for each pointer array, what it was built for: the editors rebuild
// an array only when its data pointer is set again, and readers compare the
// current fields with these before they use the array. Each pointer array is
// followed, in the same block, by one length per entry (`entry_lengths`): how
// many elements of the caller's memory the entry was set to reach.
struct DfBuiltArray {
  int64_t entries;  // entries allocated
  int64_t nx;       // nx when built
  int64_t order;    // order when built (coefficients)
  int64_t type;     // type when built (coefficients)
  int64_t hint;     // yhint, or coeffhint & 0x80, when built
};

struct DfTask {
  uint32_t intwidth;  // non-zero: per-site integer arrays are 64-bit
  uint32_t complete;  // 1 once the creation has finished
  int64_t nx;
  const void* x;
  int64_t xhint;
  int64_t ny;
  const void** y;  // the task's array of function-value pointers
  int64_t yhint;
  int64_t order;
  int64_t type;
  int64_t ictype;
  const void* ic;
  int64_t bctype;
  const void* bc;
  void** coeff;  // the task's array of coefficient pointers
  int64_t coeffhint;
  int64_t unused;  // rounds the record up to 128 bytes
  // Bookkeeping of the pointer arrays (not part of the 128-byte record).
  DfBuiltArray y_built;
  DfBuiltArray coeff_built;
};
static_assert(offsetof(DfTask, y_built) == 128, "the task record proper is 128 bytes");

namespace qor_df {

// ---- Status codes ----------------------------------------------------------------
// Every status is spelled by its name in qor_df.h (QOR_DF_STATUS_*), and a
// search callback that has set every cell returns QOR_DF_SEARCH_ALL_CELLS_SET.

// ---- Hints -------------------------------------------------------------------------
inline constexpr int64_t kUniformPartition = 4;  // xhint value and bit
inline constexpr int64_t kQuasiUniformPartition = 2;
inline constexpr int64_t kPointMajor = 0x20;      // yhint: values point by point
inline constexpr int64_t kIndexedEntries = 0x80;  // yhint / coeffhint bit
inline constexpr int64_t kGeneratedSites = 4;     // site hint
inline constexpr int64_t kSortedSites = 0x40;     // site hint
inline constexpr int64_t kCellsToCaller = 2;      // flags / cellflags bit

inline constexpr int32_t kAlignment = 128;

// ---- The evaluation kind of a spline ------------------------------------------------
// The rows of kinds.def by index: interpolation's DfEvalKind and
// integration's DfIntegrKind number their kinds the same way.
enum DfKindRow : int64_t {
#define QOR_DF_KIND(Name) kKind##Name,
#define QOR_DF_LOOKUP_KIND(Name) kKind##Name,
#include "datafit/kinds.def"
};

// The kind of a task's order and type: 2 linear; 3 quadratic of type 0 or 1;
// 4 cubic of types 0, 2 to 5; above 4 general; 0 step-wise constant (types 8,
// 7), lookup (6) where the caller has that kind (`has_lookup`; integration
// has not), or callback-only when all three callbacks are given. Orders 1 and
// below otherwise have no kind (-1011).
template <typename Kind>
inline int32_t spline_kind(int64_t order, int64_t type, bool all_callbacks, bool has_lookup,
                           Kind* kind) {
  DfKindRow row;
  if (order == 2) {
    row = kKindLinear;
  } else if (order == 3 && (type == 0 || type == 1)) {
    row = type == 0 ? kKindQuadratic : kKindQuadraticMidKnot;
  } else if (order == 4 && type >= 0 && type <= 5 && type != 1) {
    row = kKindCubic;
  } else if (order > 4) {
    row = kKindGeneral;
  } else if (order == 0 && type == 8) {
    row = kKindStepLeft;
  } else if (order == 0 && type == 7) {
    row = kKindStepRight;
  } else if (order == 0 && type == 6) {
    if (!has_lookup) return QOR_DF_STATUS_BAD_TYPE;
    row = kKindLookup;
  } else if (order == 0 && all_callbacks) {
    row = kKindGeneral;
  } else {
    return QOR_DF_STATUS_BAD_TYPE;
  }
  *kind = static_cast<Kind>(row);
  return QOR_DF_STATUS_OK;
}

// ---- What the double and single twins do apart -------------------------------------
template <typename T>
struct DfReal;

template <>
struct DfReal<double> {
  using SearchCallback = DfSearchCallback;
  using InterpCallback = DfInterpCallback;
  using IntegrCallback = DfIntegrCallback;
  static constexpr int64_t kHybridBracket = 20;         // bisection stops at this width
  static constexpr int64_t kHybridBlock = 128;          // sites per batch block
  static constexpr int64_t kHybridSmallPartition = 16;  // nx up to this: linear scan
  static constexpr double kLookupTolerance = 0x1p-40;
  static constexpr double kKnotEndTolerance = 0x1p-40;
  // Interpolation: the inline staging and the block path's workspace bytes.
  static constexpr int64_t kInlineStaging = 512;
  static constexpr int64_t kWorkspaceBytes = 18512;
  // Callback kernels: a non-negative callback result is not the status.
  static constexpr bool kCallbackResultIsStatus = false;
  // Step-wise constant continuous from the right, cell nx: the callback gets
  // the value index nx-1 (the single twin hands on the piece index nx-2).
  static constexpr bool kStepRightCallbackGetsPiece = false;
};

template <>
struct DfReal<float> {
  using SearchCallback = DfsSearchCallback;
  using InterpCallback = DfsInterpCallback;
  using IntegrCallback = DfsIntegrCallback;
  static constexpr int64_t kHybridBracket = 40;
  static constexpr int64_t kHybridBlock = 32;
  static constexpr int64_t kHybridSmallPartition = 32;
  static constexpr float kLookupTolerance = 0x1p-12f;
  static constexpr float kKnotEndTolerance = 0x1p-12f;
  static constexpr int64_t kInlineStaging = 768;
  static constexpr int64_t kWorkspaceBytes = 9808;
  static constexpr bool kCallbackResultIsStatus = true;
  static constexpr bool kStepRightCallbackGetsPiece = true;
};

// Truncation toward zero to a signed 64-bit integer by the truncating
// instruction: NaN and values out of range give INT64_MIN, never undefined
// behaviour. Callers make their range test first where the rule has one.
inline int64_t truncate_to_i64(double v) { return _mm_cvttsd_si64(_mm_set_sd(v)); }
inline int64_t truncate_to_i64(float v) { return _mm_cvttss_si64(_mm_set_ss(v)); }

// Calls a search callback of either precision with the library's arguments.
inline int32_t call_search_callback(DfSearchCallback cb, int64_t* n, const double* sites,
                                    int64_t* cells, int32_t* flags, void* params) {
  return cb(n, sites, cells, flags, params);
}
inline int32_t call_search_callback(DfsSearchCallback cb, int64_t* n, const float* sites,
                                    int64_t* cells, int32_t* flags, void* params) {
  return cb(n, const_cast<float*>(sites), cells, flags, params);
}
// Calls an interpolation callback with copies of the count, the index and the site.
inline int32_t call_interp_callback(DfInterpCallback cb, int64_t index, double site, double* slot,
                                    void* params) {
  const int64_t one = 1;
  return cb(&one, &index, &site, slot, params);
}
inline int32_t call_interp_callback(DfsInterpCallback cb, int64_t index, float site, float* slot,
                                    void* params) {
  int64_t one = 1;
  return cb(&one, &index, &site, slot, params);
}

// ---- Integer widths -----------------------------------------------------------------
// A non-zero integer-width word means 64-bit everywhere. The cell-format
// word handed to search methods and kernels: bit 0 the width, bit 1 whether
// the cells go to the caller's array.
inline bool wide_integers(const DfTask* task) { return task->intwidth != 0; }
inline int64_t cell_format(const DfTask* task, int64_t flags) {
  return (wide_integers(task) ? 1 : 0) | (flags & kCellsToCaller);
}
// A method's cell array is 32-bit when bit 1 is set and bit 0 clear.
inline bool cells_are_32bit(int64_t cellflags) { return (cellflags & 3) == 2; }

// The cells from index `first` on, in an array of either width.
inline void* cells_from(void* cells, bool narrow, int64_t first) {
  return narrow ? static_cast<void*>(static_cast<int32_t*>(cells) + first)
                : static_cast<void*>(static_cast<int64_t*>(cells) + first);
}
inline int64_t read_cell(const void* cells, bool narrow, int64_t i) {
  return narrow ? static_cast<const int32_t*>(cells)[i] : static_cast<const int64_t*>(cells)[i];
}
inline void write_cell(void* cells, bool narrow, int64_t i, int64_t c) {
  if (narrow)
    static_cast<int32_t*>(cells)[i] = static_cast<int32_t>(static_cast<uint64_t>(c));
  else
    static_cast<int64_t*>(cells)[i] = c;
}

// ---- Allocation ---------------------------------------------------------------------
// size * count bytes that the caller keeps, or null when the product
// overflows or no memory is had.
inline void* allocate_array(uint64_t count, uint64_t size) {
  return qor_service::allocate_elements(count, size, kAlignment);
}

// Work memory, released when it goes out of scope.
using Workspace = qor_service::WorkMemory<kAlignment>;

// ---- The caller's threading table -------------------------------------------------
// Slot 4 (a count below 1 or a missing table or slot: one thread) and slot 0
// (without it, the indices one after another on the calling thread).
using qor_threading::offered_threads;
using qor_threading::parallel_for;

// ---- Reading the task ---------------------------------------------------------------
template <typename T>
inline const T* partition(const DfTask* task) {
  return static_cast<const T*>(task->x);
}
inline bool uniform_partition(const DfTask* task) { return (task->xhint & kUniformPartition) != 0; }
inline bool point_major(const DfTask* task) { return task->yhint == kPointMajor; }
// The storage hints of function values and coefficients: 0, 0x10, 0x20, 0x80.
inline bool valid_storage_hint(int64_t h) { return h == 0 || h == 0x10 || h == 0x20 || h == 0x80; }

// a * b for counts that are not negative, INT64_MAX when it overflows (no
// caller's array can be that long).
inline int64_t saturated_product(int64_t a, int64_t b) {
  int64_t r;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<int64_t>::max() : r;
}

// Elements per function of the coefficient storage for a given nx, order and
// type: cells times order, one cell more for the quadratic type 1.
inline int64_t coefficient_stride(int64_t nx, int64_t order, int64_t type) {
  return saturated_product(type == 1 ? nx : nx - 1, order);
}

// The lengths recorded behind a pointer array of `entries` pointers.
inline int64_t* entry_lengths(const void* const* array, int64_t entries) {
  return reinterpret_cast<int64_t*>(const_cast<void**>(array) + entries);
}
// Elements read through entry j of the function values: nx of one function,
// or nx * ny interleaved values under point-major storage.
inline int64_t values_length(const DfTask* task) {
  return point_major(task) ? saturated_product(task->nx, task->ny < 1 ? 1 : task->ny) : task->nx;
}

// Reader checks of the pointer arrays. The function values are usable when
// the array exists, has an entry for every function read (one under
// point-major storage), its per-function stride is still the current nx
// when several functions share one array, and every entry read is set and
// reaches as many values as the current nx (and ny) ask for.
inline int32_t check_values(const DfTask* task) {
  if (task->y == nullptr) return QOR_DF_STATUS_BAD_Y;
  const bool pm = point_major(task);
  const int64_t needed = pm ? 1 : task->ny;
  const DfBuiltArray& built = task->y_built;
  if (built.entries < needed) return QOR_DF_STATUS_BAD_Y;
  if (!pm && task->ny > 1 && built.hint != kIndexedEntries && built.nx != task->nx)
    return QOR_DF_STATUS_BAD_Y;
  const int64_t* lengths = entry_lengths(task->y, built.entries);
  const int64_t length = values_length(task);
  for (int64_t j = 0; j < needed; ++j)
    if (task->y[j] == nullptr || lengths[j] < length) return QOR_DF_STATUS_BAD_Y;
  return QOR_DF_STATUS_OK;
}
// The coefficient storage likewise: every function's entry exists and is
// set, and with several functions the stride it was built with is still that
// of the current nx, order and type ...
inline int32_t check_coefficients_present(const DfTask* task) {
  if (task->coeff == nullptr) return QOR_DF_STATUS_BAD_COEFF;
  const DfBuiltArray& built = task->coeff_built;
  if (built.entries < task->ny) return QOR_DF_STATUS_BAD_COEFF;
  if (task->ny > 1 && (built.hint & kIndexedEntries) == 0 &&
      coefficient_stride(built.nx, built.order, built.type) !=
          coefficient_stride(task->nx, task->order, task->type))
    return QOR_DF_STATUS_BAD_COEFF;
  for (int64_t j = 0; j < task->ny; ++j)
    if (task->coeff[j] == nullptr) return QOR_DF_STATUS_BAD_COEFF;
  return QOR_DF_STATUS_OK;
}
// ... and every entry has room for the `per_function` coefficients that the
// caller reads or writes (a construction checks this once it has found the
// order to be its own) ...
inline int32_t check_coefficient_room(const DfTask* task, int64_t per_function) {
  const int64_t* lengths = entry_lengths(task->coeff, task->coeff_built.entries);
  for (int64_t j = 0; j < task->ny; ++j)
    if (lengths[j] < per_function) return QOR_DF_STATUS_BAD_COEFF;
  return QOR_DF_STATUS_OK;
}
// ... which for a reader of a built spline is what its order and type lay out.
inline int32_t check_coefficients(const DfTask* task) {
  const int32_t status = check_coefficients_present(task);
  if (status != QOR_DF_STATUS_OK) return status;
  return check_coefficient_room(task, coefficient_stride(task->nx, task->order, task->type));
}

// Value i of function j under either storage class.
template <typename T>
inline T function_value(const T* const* y, int64_t ny, bool pm, int64_t j, int64_t i) {
  return pm ? y[0][i * ny + j] : y[j][i];
}
// One function's values, with the storage class fixed at compile time.
template <typename T, bool PointMajor>
struct FunctionValues {
  const T* p;
  int64_t stride;
  FunctionValues(const DfTask* task, int64_t j) {
    const T* const* y = reinterpret_cast<const T* const*>(task->y);
    p = PointMajor ? y[0] + j : y[j];
    stride = task->ny;
  }
  T operator[](int64_t i) const { return PointMajor ? p[i * stride] : p[i]; }
};

// ---- Boundary-condition slot ----------------------------------------------------------
// DfBcSlot: the construction-table slot of an accepted boundary-condition
// type. Bits 4 and 16 concern the left end (bc[0]), 8 and 32 the right end
// (bc[1]); 4 and 8 prescribe the first derivative, 16 and 32 the second.
enum DfBcSlot : uint32_t {
  kBcSlot1 = 0,         // bctype 1
  kBcSlot2 = 1,         // bctype 2
  kBcFirstFirst = 2,    // 12: first derivative at both ends
  kBcFirstSecond = 3,   // 36: first left, second right
  kBcSecondFirst = 4,   // 24: second left, first right
  kBcSecondSecond = 5,  // 48: second derivative at both ends
  kBcSlot64 = 6,        // bctype 64
  kBcNone = 7,          // bctype 0, only where the family has slot 7
};

// The slot of `bctype`, or -1014 when the type has none (0 only with slot 7).
inline int32_t bc_slot(int64_t bctype, bool has_slot7, DfBcSlot* slot) {
  switch (bctype) {
    case 1:
      *slot = kBcSlot1;
      return QOR_DF_STATUS_OK;
    case 2:
      *slot = kBcSlot2;
      return QOR_DF_STATUS_OK;
    case 12:
      *slot = kBcFirstFirst;
      return QOR_DF_STATUS_OK;
    case 36:
      *slot = kBcFirstSecond;
      return QOR_DF_STATUS_OK;
    case 24:
      *slot = kBcSecondFirst;
      return QOR_DF_STATUS_OK;
    case 48:
      *slot = kBcSecondSecond;
      return QOR_DF_STATUS_OK;
    case 64:
      *slot = kBcSlot64;
      return QOR_DF_STATUS_OK;
    case 0:
      if (has_slot7) {
        *slot = kBcNone;
        return QOR_DF_STATUS_OK;
      }
      return QOR_DF_STATUS_BAD_BCTYPE;
    default:
      return QOR_DF_STATUS_BAD_BCTYPE;
  }
}
// The slots whose conditions take values from bc: 2 to 5 always, 6 where the
// family says so.
inline bool slot_needs_values(DfBcSlot slot, bool slot6_needs_values) {
  return (slot >= kBcFirstFirst && slot <= kBcSecondSecond) ||
         (slot == kBcSlot64 && slot6_needs_values);
}
// Kernel index of a family laid out in groups of `group` slots: point-major
// storage first, per-function storage second; in each, the general partition
// and then the uniform one.
inline int64_t construction_index(const DfTask* task, int64_t group, int64_t slot) {
  return (point_major(task) ? 0 : 2 * group) + (uniform_partition(task) ? group : 0) + slot;
}

// ---- The partition every construction accepts -------------------------------------
// A construction refuses (-1005), before it writes anything, a partition that
// does not run strictly one way (ascending or descending) between finite ends
// or that has a cell so narrow that the square of its reciprocal width
// overflows: every construction divides by the widths, and the cubic and
// quadratic ones by their squares. A repeated point, a change of direction, a
// NaN point and an infinite end are refused alike. A uniform partition is its
// two ends: their distance must be finite and its step usable the same way.

// The narrowest usable width: the least w > 0 whose (1/w)^2, each operation
// rounded to T, is finite. The test (1/w)^2 <= largest falls with w, so a
// bisection over the bit patterns of the positive reals, which are ordered
// as the values are, finds it; it is found once per process.
//
// The search runs under the default control register (rounding to nearest,
// no flush to zero, every exception masked) whatever the calling thread's,
// and puts the caller's register back, flags included: under rounding toward
// zero or down the overflowing squares would come out finite and make every
// width usable for the rest of the process, and a caller that unmasked
// overflow would trap on the search's own overflows.
template <typename T>
inline T narrowest_width() {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  static const T width = [] {
    const qor_fp::Guard<qor_fp::kDefaultOnce> environment;
    Bits lo = 1;  // the least subnormal: unusable
    Bits hi = 0;  // 1: usable
    const T one = T(1);
    std::memcpy(&hi, &one, sizeof hi);
    while (hi - lo > 1) {
      const Bits mid = lo + (hi - lo) / 2;
      T w;
      std::memcpy(&w, &mid, sizeof w);
      const T r = T(1) / w;
      if (r * r <= std::numeric_limits<T>::max())
        hi = mid;
      else
        lo = mid;
    }
    T w;
    std::memcpy(&w, &hi, sizeof w);
    return w;
  }();
  return width;
}

template <typename T>
inline int32_t check_partition(const DfTask* task) {
  const T* x = partition<T>(task);
  const int64_t n = task->nx;
  const T largest = std::numeric_limits<T>::max();
  const T span = x[uniform_partition(task) ? 1 : n - 1] - x[0];
  if (!(span <= largest && span >= -largest)) return QOR_DF_STATUS_BAD_X;
  if (uniform_partition(task)) {
    const T step = span / static_cast<T>(n - 1);
    return step != T(0) && T(1) / (step * step) <= largest ? QOR_DF_STATUS_OK : QOR_DF_STATUS_BAD_X;
  }
  // Each width times the direction of the first (an exact multiplication
  // by +-1, so that tiny widths count) must reach the narrowest usable one.
  const T direction = x[1] - x[0] > T(0) ? T(1) : T(-1);
  const T narrowest = narrowest_width<T>();
  int64_t bad = 0;
  for (int64_t i = 0; i + 1 < n; ++i) bad += (x[i + 1] - x[i]) * direction >= narrowest ? 0 : 1;
  return bad == 0 ? QOR_DF_STATUS_OK : QOR_DF_STATUS_BAD_X;
}

// The spline types of order 4 that evaluation knows: 0 default, 2 natural,
// 3 Hermite, 4 Bessel, 5 Akima.
inline bool cubic_spline_type(int64_t type) { return type >= 0 && type <= 5 && type != 1; }
// Coefficients a cubic construction writes per function: four per cell.
inline int64_t cubic_coefficients(const DfTask* task) { return coefficient_stride(task->nx, 4, 0); }

// ---- Coefficients that overflowed -------------------------------------------------
// Finite function values of very large magnitude can make a difference or a
// divided difference overflow on the way to a coefficient that is finite, or
// to a spline whose values at the points are. A finite operand pair gives an
// infinity or a NaN only through an operation that raises the overflow, the
// invalid or the divide-by-zero flag, so an entry watches these flags around
// its kernel (`OverflowWatch`, a few status-register accesses per call) and
// only when one was raised looks for functions with non-finite coefficients.
// Each such function is rebuilt (`rebuild_overflowed`) from its values, boundary
// values and derivative conditions scaled by 2^-k: every construction is
// linear in these together (Akima's weights scale with the slopes), so the
// rebuilt coefficients times 2^k are those of the plain formulas wherever
// nothing overflows or underflows. Only the coefficients that came out
// non-finite are replaced; every finite one keeps its bits. A coefficient
// whose own value lies beyond the range comes back infinite, as it should.

// A kernel's answer when a function it built on another thread raised one of
// the watched flags there (the natural cubic's parallel path); the entry
// settles it and answers success.
inline constexpr int32_t kNonFiniteWritten = 1;

// The flags an entry watches around its kernel (qor_fp::kWatchFlags, which
// starts the kernel with none raised and gives the caller back its own
// together with the kernel's): invalid, division by zero and overflow.
inline constexpr uint32_t kOverflowFlags = 0x01u | 0x04u | 0x08u;
using OverflowWatch = qor_fp::Guard<qor_fp::kWatchFlags>;

// What a rebuild scales besides the function values: the first `bc_count`
// boundary values and the first `ic_count` internal conditions (derivatives
// given at the points; knot positions are not scaled and count 0).
struct DfScaledInputs {
  int64_t bc_count;
  int64_t ic_count;
};

// For every function of the task with a non-finite coefficient among its
// first `per_function` and only finite inputs: builds it again, alone and
// stored as one array, through `rerun(shadow)` (the family's kernel for the
// shadow task) with every input scaled by 2^-k, and puts each coefficient
// that was non-finite back as the rebuilt one times 2^k. k starts at 2 and
// grows fourfold while a needed coefficient of the rebuild is still not
// finite, up to the exponent of the largest input, where the largest scaled
// input is below 2 and nothing more can be had from scaling. Values far
// below the largest may lose low bits at that scale; they reach only the
// coefficients being replaced. Without workspace the coefficients stay as
// written.
template <typename T, typename Rerun>
void rebuild_overflowed(const DfTask* task, int64_t per_function, DfScaledInputs scaled,
                        Rerun rerun) {
  const int64_t n = task->nx;
  const int64_t functions = task->ny > 1 ? task->ny : 1;
  const T* bc = static_cast<const T*>(task->bc);
  const T* ic = static_cast<const T*>(task->ic);
  T largest_condition = T(0);
  for (int64_t i = 0; i < scaled.bc_count; ++i) {
    if (!std::isfinite(bc[i])) return;
    largest_condition = std::fmax(largest_condition, std::fabs(bc[i]));
  }
  for (int64_t i = 0; i < scaled.ic_count; ++i) {
    if (!std::isfinite(ic[i])) return;
    largest_condition = std::fmax(largest_condition, std::fabs(ic[i]));
  }
  // One block: the scaled values, the rebuilt coefficients, the scaled
  // boundary values and internal conditions.
  Workspace block;
  const uint64_t elements = static_cast<uint64_t>(n) + static_cast<uint64_t>(per_function) +
                            static_cast<uint64_t>(scaled.bc_count + scaled.ic_count);
  T* const ys = static_cast<T*>(block.take(elements, sizeof(T)));
  if (ys == nullptr) return;
  T* const rebuilt = ys + n;
  T* const sbc = rebuilt + per_function;
  T* const sic = sbc + scaled.bc_count;
  // Point by point the values of one function lie `functions` apart.
  const bool pm = point_major(task);
  const T* const* y = reinterpret_cast<const T* const*>(task->y);
  auto value = [&](int64_t j, int64_t i) { return pm ? y[0][i * functions + j] : y[j][i]; };
  for (int64_t j = 0; j < functions; ++j) {
    T* const c = static_cast<T*>(task->coeff[j]);
    bool overflowed = false;
    for (int64_t p = 0; p < per_function && !overflowed; ++p) overflowed = !std::isfinite(c[p]);
    if (!overflowed) continue;
    T largest = largest_condition;
    bool finite = true;
    for (int64_t i = 0; i < n; ++i) {
      ys[i] = value(j, i);
      finite = finite && std::isfinite(ys[i]);
      largest = std::fmax(largest, std::fabs(ys[i]));
    }
    if (!finite || largest == T(0)) continue;
    const int top = std::ilogb(largest);
    if (top < 2) continue;
    DfTask shadow = *task;
    T* ys_entry = ys;
    T* rebuilt_entry = rebuilt;
    shadow.ny = 1;
    shadow.yhint = 0;
    shadow.y = const_cast<const void**>(reinterpret_cast<void**>(&ys_entry));
    shadow.coeff = reinterpret_cast<void**>(&rebuilt_entry);
    if (scaled.bc_count > 0) shadow.bc = sbc;
    if (scaled.ic_count > 0) shadow.ic = sic;
    for (int k = 2;; k = k * 4 < top ? k * 4 : top) {
      for (int64_t i = 0; i < n; ++i) ys[i] = std::ldexp(value(j, i), -k);
      for (int64_t i = 0; i < scaled.bc_count; ++i) sbc[i] = std::ldexp(bc[i], -k);
      for (int64_t i = 0; i < scaled.ic_count; ++i) sic[i] = std::ldexp(ic[i], -k);
      if (rerun(&shadow) < 0) break;
      bool complete = true;
      for (int64_t p = 0; p < per_function && complete; ++p)
        complete = std::isfinite(c[p]) || std::isfinite(rebuilt[p]);
      if (complete || k >= top) {
        for (int64_t p = 0; p < per_function; ++p)
          if (!std::isfinite(c[p])) c[p] = std::ldexp(rebuilt[p], k);
        break;
      }
    }
  }
}

// A kernel's answer as its entry gives it: when the kernel succeeded and an
// operation overflowed on the way (`overflowed`), or a worker said so
// (kNonFiniteWritten), the functions with non-finite coefficients are
// rebuilt first.
template <typename T, typename Rerun>
inline int32_t settle_overflow(const DfTask* task, int32_t status, bool overflowed,
                               int64_t per_function, DfScaledInputs scaled, Rerun rerun) {
  if (status == kNonFiniteWritten) {
    overflowed = true;
    status = QOR_DF_STATUS_OK;
  }
  if (status == QOR_DF_STATUS_OK && overflowed)
    rebuild_overflowed<T>(task, per_function, scaled, rerun);
  return status;
}

// ---- Construction entries -----------------------------------------------------------
using DfConstructKernel = int32_t (*)(const DfTask* task, const ThreadingServiceTable* threading);

// A construction family is its selection: the family's own checks in their
// order, which on success give the kernel of the family's constant table that
// serves the task (null where the table has no kernel for the slot).
using DfConstructSelect = int32_t (*)(const DfTask* task, int64_t method,
                                      DfConstructKernel* kernel);

// The entry pattern of every construction family: a null task is refused,
// then the family's checks choose the kernel (a slot without one is an
// unsupported boundary type), then the function values and the coefficient
// storage must be usable, the order must be the family's (its kernels write
// that many coefficients per cell) with room for them in the storage, and
// the partition acceptable, then the kernel runs on the calling thread.
template <typename T>
inline int32_t run_construction(const DfTask* task, int64_t method,
                                const ThreadingServiceTable* threading, DfConstructSelect select,
                                int64_t order) {
  if (task == nullptr) return QOR_DF_STATUS_NULL_TASK;
  DfConstructKernel kernel = nullptr;
  int32_t status = select(task, method, &kernel);
  if (status != QOR_DF_STATUS_OK) return status;
  if (kernel == nullptr) return QOR_DF_STATUS_BAD_BCTYPE;
  if ((status = check_values(task)) != QOR_DF_STATUS_OK) return status;
  if ((status = check_coefficients_present(task)) != QOR_DF_STATUS_OK) return status;
  if (task->order != order) return QOR_DF_STATUS_BAD_ORDER;
  const int64_t written = coefficient_stride(task->nx, order, task->type);
  if ((status = check_coefficient_room(task, written)) != QOR_DF_STATUS_OK) return status;
  if ((status = check_partition<T>(task)) != QOR_DF_STATUS_OK) return status;
  // The linear spline settles its own slopes; the quadratic ones are watched.
  // Type 0 reads the one value bc[0], type 1 two boundary derivatives; its
  // ic places knots.
  if (order != 3) return kernel(task, threading);
  const DfScaledInputs scaled{task->type == 0 ? 1 : 2, 0};
  const OverflowWatch watch;
  status = kernel(task, threading);
  const bool overflowed = watch.raised(kOverflowFlags) != 0;
  return settle_overflow<T>(task, status, overflowed, written, scaled, [&](const DfTask* shadow) {
    DfConstructKernel again = nullptr;
    if (select(shadow, method, &again) != QOR_DF_STATUS_OK || again == nullptr)
      return int32_t{-1};
    return again(shadow, threading);
  });
}

// ---- Knots of the quadratic spline with knots between the partition points --------
// One routine per precision serves construction, evaluation and integration,
// so that every reader places the n + 1 knots t_0 .. t_n bit for bit alike:
// t_0 = x_0 and t_n the stored right end; the inner knots t_1 .. t_{n-1}
//   - without ic: the midpoints (x_{k-1} + x_k)*0.5, on a uniform partition
//     (k - 0.5)*h + x_0 (in double, and rounded, for floats);
//   - ic in the compact form (ictype with 0x8 and 0x4): t_1 = ic[0] and
//     t_{n-1} = ic[1] exactly, t_k = t_1 + g*(k - 1) between them with
//     g = (t_{n-1} - t_1)/(n - 2); with n = 2 the one knot is ic[0];
//   - otherwise the full list t_k = ic[k].
inline bool compact_knots(int64_t ictype) { return (ictype & 0xC) == 0xC; }

template <typename T>
struct KnotRule {
  const T* x = nullptr;  // the partition as stored
  int64_t n = 0;
  bool uniform = false;
  T x0 = 0, h = 0;  // uniform partition: x_k = x0 + k*h
  const T* ic = nullptr;
  bool compact = false;
  T g = 0;

  KnotRule(const T* x_in, int64_t nx, bool uniform_in, T step, const T* ic_in, int64_t ictype)
      : x(x_in),
        n(nx),
        uniform(uniform_in),
        x0(x_in[0]),
        h(step),
        ic(ic_in),
        compact(ic_in != nullptr && compact_knots(ictype)) {
    if (compact && n > 2) g = (ic[1] - ic[0]) / static_cast<T>(n - 2);
  }

  // Partition point k.
  T point(int64_t k) const { return uniform ? x0 + static_cast<T>(k) * h : x[k]; }
  // The stored right end.
  T right_end() const { return uniform ? x[1] : x[n - 1]; }

  // Inner knot k, 1 <= k <= n - 1.
  T inner(int64_t k) const {
    if (ic == nullptr) return midpoint(k);
    if (!compact) return ic[k];
    if (k == 1) return ic[0];
    if (k == n - 1) return ic[1];
    return ic[0] + g * static_cast<T>(k - 1);
  }
  // Knot k, 0 <= k <= n.
  T knot(int64_t k) const {
    if (k == 0) return point(0);
    if (k == n) return right_end();
    return inner(k);
  }

 private:
  T midpoint(int64_t k) const {
    if (!uniform) return (x[k - 1] + x[k]) * T(0.5);
    return static_cast<T>((static_cast<double>(k) - 0.5) * static_cast<double>(h) +
                          static_cast<double>(x0));
  }
};

// The uniform step of a partition stored by its two ends: (x[1] - x[0])/(nx - 1),
// or 0 when nx <= 1.
template <typename T>
inline T uniform_step(const T* x, int64_t nx) {
  return nx > 1 ? (x[1] - x[0]) / static_cast<T>(nx - 1) : T(0);
}

}  // namespace qor_df
