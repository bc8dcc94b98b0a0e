// The evaluation-kernel contract shared by the interpolation drivers and the
// kernels of every spline kind, in both precisions.
//
// A kernel evaluates one block of at most 2048 sites whose cells are known.
// The plain row evaluates function f into result[i*nder + k]; the callback row
// hands each site to the callback of its region (left of x[0]; at or right of
// the right end; inside, NaN included) or, where that callback is null,
// evaluates every function into result[(f*n + i)*nder + k], and copies what a
// callback wrote for function 0 to the slot of every other function. The
// caller zeroes the result area first; a kernel writes only the orders its
// kind has, packed in increasing order, at most nder values per site.
#pragma once

#include <cstdint>

#include "datafit/df_internal.h"

namespace qor_df {

// DfEvalKind.
enum DfEvalKind : int64_t {
  kEvalLinear = 0,
  kEvalQuadratic = 1,
  kEvalQuadraticMidKnot = 2,
  kEvalCubic = 3,
  kEvalGeneral = 4,
  kEvalStepLeft = 5,
  kEvalStepRight = 6,
  kEvalLookup = 7,
};

template <typename T>
using InterpCallbackOf = typename DfReal<T>::InterpCallback;

// DfInterpKernel (double) and DfsInterpKernel (single): 28 arguments; plain
// kernels do not read the last six.
template <typename T>
using DfInterpKernelT = int32_t (*)(int64_t nx, const T* x, int64_t xhint, T step, const T* ic,
                                    int64_t ictype, int64_t n, const T* site, const T* const* y,
                                    int64_t ny, int64_t f, int64_t yhint, int64_t order,
                                    T* const* coeff, const void* cell, int64_t cellflags, T* result,
                                    int64_t reserved, int64_t ndorder, const void* dorder,
                                    int64_t nder, const int64_t* dflags, InterpCallbackOf<T> lcb,
                                    void* lparams, InterpCallbackOf<T> rcb, void* rparams,
                                    InterpCallbackOf<T> icb, void* iparams);
using DfInterpKernel = DfInterpKernelT<double>;
using DfsInterpKernel = DfInterpKernelT<float>;

// The arguments of one kernel call as a record.
template <typename T>
struct KernelArgs {
  int64_t nx;
  const T* x;
  int64_t xhint;
  T step;
  const T* ic;
  int64_t ictype;
  int64_t n;
  const T* site;
  const T* const* y;
  int64_t ny;
  int64_t f;
  int64_t yhint;
  int64_t order;
  T* const* coeff;
  const void* cell;
  int64_t cellflags;
  T* result;
  int64_t ndorder;
  const void* dorder;
  int64_t nder;
  const int64_t* dflags;
  InterpCallbackOf<T> lcb;
  void* lparams;
  InterpCallbackOf<T> rcb;
  void* rparams;
  InterpCallbackOf<T> icb;
  void* iparams;

  bool uniform() const { return (xhint & kUniformPartition) != 0; }
  // The search cell of site i, clamped to 0 .. nx: a user's search callback
  // may deliver any value.
  int64_t cell_of(int64_t i) const {
    int64_t c = read_cell(cell, cells_are_32bit(cellflags), i);
    return c < 0 ? 0 : (c > nx ? nx : c);
  }
  // Partition point k, computed from the step on a uniform partition.
  T point(int64_t k) const { return uniform() ? x[0] + static_cast<T>(k) * step : x[k]; }
  // Entry q of the caller's derivative-order array.
  int64_t dorder_at(int64_t q) const { return read_cell(dorder, (cellflags & 1) == 0, q); }
  // The two requests with fast paths.
  bool values_only() const { return nder == 1 && dflags[0] != 0; }
  bool values_and_slopes() const { return nder == 2 && dflags[0] != 0 && dflags[1] != 0; }
  // Function f's value at point k.
  T value_at(int64_t fn, int64_t k) const {
    return function_value(y, ny, yhint == kPointMajor, fn, k);
  }
};

// The row index of a polynomial kind from a (clamped) cell: 0 for cells 0 and
// 1, c - 1 inside, nx - 2 for cell nx.
inline int64_t row_of(int64_t c, int64_t nx) { return (c >= 1 ? c - 1 : 0) - (c > nx - 1 ? 1 : 0); }

// The regions of the callback row.
enum class Region { kLeft, kRight, kInterior };
template <typename T>
inline Region region_of(const KernelArgs<T>& a, T s) {
  if (s < a.x[0]) return Region::kLeft;
  if (s >= (a.uniform() ? a.x[1] : a.x[a.nx - 1])) return Region::kRight;
  return Region::kInterior;
}
template <typename T>
inline InterpCallbackOf<T> callback_of(const KernelArgs<T>& a, Region r, void** params) {
  switch (r) {
    case Region::kLeft:
      *params = a.lparams;
      return a.lcb;
    case Region::kRight:
      *params = a.rparams;
      return a.rcb;
    default:
      *params = a.iparams;
      return a.icb;
  }
}

// One site's callback: called with the site's index and its slot in the block
// of function 0; what it wrote goes to the same slot of every other function.
// Returns the callback's result.
template <typename T>
inline int32_t site_callback(const KernelArgs<T>& a, InterpCallbackOf<T> cb, void* params,
                             int64_t i, int64_t index) {
  T* slot = a.result + i * a.nder;
  const int32_t r = call_interp_callback(cb, index, a.site[i], slot, params);
  if (r >= 0)
    for (int64_t fn = 1; fn < a.ny; ++fn)
      for (int64_t k = 0; k < a.nder; ++k) a.result[(fn * a.n + i) * a.nder + k] = slot[k];
  return r;
}
// The status a callback kernel keeps after a non-negative callback result.
template <typename T>
inline int32_t callback_status(int32_t kept, int32_t result) {
  return DfReal<T>::kCallbackResultIsStatus ? result : kept;
}

// The callback row's walk over the sites [first, first + n): a site whose
// region has a callback goes to it with the index index_of(i); any other
// site is evaluated by evaluate(i), 0 or a negative status. The first
// negative result ends the walk and is returned; *status keeps what the
// callbacks leave (their last result in single precision, else 0).
template <typename T, typename IndexOf, typename Evaluate>
inline int32_t callback_sites(const KernelArgs<T>& a, int64_t first, int64_t n, int32_t* status,
                              IndexOf index_of, Evaluate evaluate) {
  for (int64_t i = first; i < first + n; ++i) {
    void* params = nullptr;
    const auto cb = callback_of(a, region_of(a, a.site[i]), &params);
    if (cb != nullptr) {
      const int32_t r = site_callback(a, cb, params, i, index_of(i));
      if (r < 0) return r;
      *status = callback_status<T>(*status, r);
      continue;
    }
    const int32_t e = evaluate(i);
    if (e < 0) return e;
  }
  return QOR_DF_STATUS_OK;
}

// Per-call tables of the kernels: row indices and left ends of up to 2048 sites.
inline constexpr int64_t kKernelSites = 2048;

// The two rows, indexed by DfEvalKind.
extern const DfInterpKernel dDFInterpKernels[8];
extern const DfInterpKernel dDFInterpKernelsCB[8];
extern const DfsInterpKernel qor_df_sInterpKernelRow[8];
extern const DfsInterpKernel qor_df_sInterpCbKernelRow[8];

template <typename T>
inline const DfInterpKernelT<T>* kernel_row(bool callbacks);
template <>
inline const DfInterpKernel* kernel_row<double>(bool callbacks) {
  return callbacks ? dDFInterpKernelsCB : dDFInterpKernels;
}
template <>
inline const DfsInterpKernel* kernel_row<float>(bool callbacks) {
  return callbacks ? qor_df_sInterpCbKernelRow : qor_df_sInterpKernelRow;
}

// Defines a named kernel of the contract as the record form `body`.
#define QOR_DF_INTERP_KERNEL(name, T, body)                                                       \
  int32_t name(int64_t nx, const T* x, int64_t xhint, T step, const T* ic, int64_t ictype,        \
               int64_t n, const T* site, const T* const* y, int64_t ny, int64_t f, int64_t yhint, \
               int64_t order, T* const* coeff, const void* cell, int64_t cellflags, T* result,    \
               int64_t, int64_t ndorder, const void* dorder, int64_t nder, const int64_t* dflags, \
               InterpCallbackOf<T> lcb, void* lparams, InterpCallbackOf<T> rcb, void* rparams,    \
               InterpCallbackOf<T> icb, void* iparams) {                                          \
    const KernelArgs<T> args{nx,   x,         xhint,  step,    ic,     ictype, n,                 \
                             site, y,         ny,     f,       yhint,  order,  coeff,             \
                             cell, cellflags, result, ndorder, dorder, nder,   dflags,            \
                             lcb,  lparams,   rcb,    rparams, icb,    iparams};                  \
    return body(args);                                                                            \
  }

// The kernels, by name (defined in the kind files).
#define QOR_DF_INTERP_KERNEL_DECL(name, T)                                                  \
  int32_t name(int64_t, const T*, int64_t, T, const T*, int64_t, int64_t, const T*,         \
               const T* const*, int64_t, int64_t, int64_t, int64_t, T* const*, const void*, \
               int64_t, T*, int64_t, int64_t, const void*, int64_t, const int64_t*,         \
               InterpCallbackOf<T>, void*, InterpCallbackOf<T>, void*, InterpCallbackOf<T>, \
               void*);
#define QOR_DF_INTERP_KERNEL_NAMES(X)                          \
  X(dDFInterpLinear, double)                                   \
  X(dDFInterpLinearCB, double)                                 \
  X(dDFInterpQuad, double)                                     \
  X(dDFInterpQuadCB, double)                                   \
  X(dDFInterpQuadMid, double)                                  \
  X(dDFInterpQuadMidCB, double)                                \
  X(dDFInterpCubic, double)                                    \
  X(dDFInterpCubicCB, double)                                  \
  X(dDFInterpPolyN, double)                                    \
  X(dDFInterpPolyNCB, double)                                  \
  X(dDFInterpStepLeft, double)                                 \
  X(dDFInterpStepLeftCB, double)                               \
  X(dDFInterpStepRight, double)                                \
  X(dDFInterpStepRightCB, double)                              \
  X(dDFInterpLookup, double)                                   \
  X(dDFInterpLookupCB, double)                                 \
  X(qor_df_kernel_sInterpolateLinear, float)                   \
  X(qor_df_kernel_sInterpolateLinearCallback, float)           \
  X(qor_df_kernel_sInterpolateQuadratic, float)                \
  X(qor_df_kernel_sInterpolateQuadraticCallback, float)        \
  X(qor_df_kernel_sInterpolateQuadraticMidKnot, float)         \
  X(qor_df_kernel_sInterpolateQuadraticMidKnotCallback, float) \
  X(qor_df_kernel_sInterpolateCubic, float)                    \
  X(qor_df_kernel_sInterpolateCubicCallback, float)            \
  X(qor_df_kernel_sInterpolateGeneral, float)                  \
  X(qor_df_kernel_sInterpolateGeneralCallback, float)          \
  X(qor_df_kernel_sInterpolateStepwiseLeft, float)             \
  X(qor_df_kernel_sInterpolateStepwiseLeftCallback, float)     \
  X(qor_df_kernel_sInterpolateStepwiseRight, float)            \
  X(qor_df_kernel_sInterpolateStepwiseRightCallback, float)    \
  X(qor_df_kernel_sInterpolateLookup, float)                   \
  X(qor_df_kernel_sInterpolateLookupCallback, float)
QOR_DF_INTERP_KERNEL_NAMES(QOR_DF_INTERP_KERNEL_DECL)

}  // namespace qor_df
