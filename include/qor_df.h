// Data fitting: one-dimensional spline tasks, their editors, cell search,
// linear and quadratic spline construction and spline evaluation, in double
// (d) and single (s) precision.
//
// A caller creates a task on a partition and function values, completes it
// with the editors, builds coefficients with a construction entry and
// evaluates the spline with the interpolation entry. The task holds pointers
// into the caller's memory and copies none of its data. Every entry returns
// an int32_t status: 0 (QOR_DF_STATUS_OK) on success, a negative
// QOR_DF_STATUS_* code on failure (or a user callback's negative result,
// passed on unchanged).
#pragma once

#include <stdint.h>

#include "qor_export.h"
#include "qor_threading.h"

#ifdef __cplusplus
extern "C" {
#endif

// The task record; callers only hold its address.
typedef struct DfTask DfTask;

// ---- Status codes ------------------------------------------------------------------
#define QOR_DF_STATUS_OK 0
#define QOR_DF_STATUS_NULL_TASK (-1000)      // null task; deleting through a handle holding null
#define QOR_DF_STATUS_NO_MEMORY (-1001)      // an allocation failed
#define QOR_DF_STATUS_BAD_METHOD (-1002)     // construction method or spline type refused
#define QOR_DF_STATUS_BAD_NX (-1004)         // too few partition points
#define QOR_DF_STATUS_BAD_X (-1005)          // partition missing or refused
#define QOR_DF_STATUS_BAD_XHINT (-1006)      // partition hint not 0, 1, 2 or 4
#define QOR_DF_STATUS_BAD_NY (-1007)         // function count refused
#define QOR_DF_STATUS_BAD_Y (-1008)          // function values missing
#define QOR_DF_STATUS_BAD_YHINT (-1009)      // function-value hint not 0, 0x10, 0x20 or 0x80
#define QOR_DF_STATUS_BAD_ORDER (-1010)      // spline order refused
#define QOR_DF_STATUS_BAD_TYPE (-1011)       // spline type refused; no kernel for order, type
#define QOR_DF_STATUS_BAD_ICTYPE (-1012)     // internal-condition type refused
#define QOR_DF_STATUS_BAD_IC (-1013)         // internal-condition values missing
#define QOR_DF_STATUS_BAD_BCTYPE (-1014)     // boundary-condition type refused
#define QOR_DF_STATUS_BAD_BC (-1015)         // boundary-condition values missing
#define QOR_DF_STATUS_BAD_COEFF (-1016)      // coefficient storage missing
#define QOR_DF_STATUS_BAD_COEFF_HINT (-1017)  // coefficient hint not 0, 0x10, 0x20 or 0x80
#define QOR_DF_STATUS_BAD_PERIODIC_VALUES (-1018)  // periodic: first and last value differ
#define QOR_DF_STATUS_BAD_EDIT_ID (-1019)    // identifier not accepted by the editor
#define QOR_DF_STATUS_BAD_INDEX (-1020)      // index outside 0 .. ny - 1
#define QOR_DF_STATUS_LOOKUP_NOT_A_POINT (-1022)    // lookup: a site that is no partition point
#define QOR_DF_STATUS_LOOKUP_NOT_ONE_VALUE (-1024)  // lookup: more than one value per site
#define QOR_DF_STATUS_LOOKUP_NOT_VALUE (-1025)      // lookup: a derivative, not the value
#define QOR_DF_STATUS_BAD_PEAK_HINT (-1026)  // data hint: bad kind, or peak cell not in 0 .. nx
#define QOR_DF_STATUS_BAD_RESULT_HINT (-1028)         // interpolation result hint refused
#define QOR_DF_STATUS_BAD_INTEGRAL_RESULT_HINT (-1034)  // integration result hint refused
#define QOR_DF_STATUS_SOLVER_FAILED (-1500)  // a tridiagonal solve met a zero pivot

// ---- Spline order and type (qor_df_kernel_?EditPPSpline1D) -------------------------
#define QOR_DF_ORDER_NONE 0       // step-wise constant, lookup, or the callbacks alone
#define QOR_DF_ORDER_LINEAR 2
#define QOR_DF_ORDER_QUADRATIC 3
#define QOR_DF_ORDER_CUBIC 4      // orders above 4: general piecewise polynomials
#define QOR_DF_TYPE_DEFAULT 0     // linear, quadratic with knots at the points, default cubic
#define QOR_DF_TYPE_KNOTS_BETWEEN 1  // quadratic with knots between the partition points
#define QOR_DF_TYPE_NATURAL 2     // natural cubic
#define QOR_DF_TYPE_HERMITE 3     // Hermite cubic
#define QOR_DF_TYPE_BESSEL 4      // Bessel cubic
#define QOR_DF_TYPE_AKIMA 5       // Akima cubic
#define QOR_DF_TYPE_LOOKUP 6      // order 0: the function values at the partition points only
#define QOR_DF_TYPE_STEP_RIGHT_CONTINUOUS 7  // order 0: step-wise constant, at x[i] the next step
#define QOR_DF_TYPE_STEP_LEFT_CONTINUOUS 8   // order 0: step-wise constant, at x[i] the step before

// ---- Boundary conditions (bctype; bc[0] for the left end, bc[1] the right) ----------
// Derivatives at the two ends combine: LEFT_* | RIGHT_* (12, 36, 24 or 48).
#define QOR_DF_BC_NONE 0            // no end condition (Akima: an end rule of its own)
#define QOR_DF_BC_NOT_A_KNOT 1      // natural cubic: not-a-knot; local cubics: three-point ends
#define QOR_DF_BC_FREE_END 2        // second derivative 0 at both ends
#define QOR_DF_BC_LEFT_FIRST_DERIVATIVE 4    // first derivative bc[0] at the left end
#define QOR_DF_BC_RIGHT_FIRST_DERIVATIVE 8   // first derivative bc[1] at the right end
#define QOR_DF_BC_LEFT_SECOND_DERIVATIVE 16  // second derivative bc[0] at the left end
#define QOR_DF_BC_RIGHT_SECOND_DERIVATIVE 32  // second derivative bc[1] at the right end
#define QOR_DF_BC_PERIODIC 64       // periodic (first and last values equal)
#define QOR_DF_BC_FIRST_MIDPOINT_VALUE 128  // quadratic type 0: bc[0] at the first midpoint

// ---- Internal conditions (ictype; values in ic) --------------------------------------
#define QOR_DF_IC_NONE 0
#define QOR_DF_IC_FIRST_DERIVATIVES 1   // ic: first derivatives at the inner points (Hermite)
#define QOR_DF_IC_SECOND_DERIVATIVES 2  // ic: second derivatives there (default cubic)
#define QOR_DF_IC_EVENLY_SPACED_KNOTS 0x4  // with KNOTS: ic[0], ic[1] first and last inner knot
#define QOR_DF_IC_KNOTS 0x8  // quadratic type 1: ic null (midpoints) or the nx + 1 knots

// ---- Hints ----------------------------------------------------------------------------
#define QOR_DF_HINT_NONE 0
// Partition (xhint).
#define QOR_DF_PARTITION_NON_UNIFORM 1
#define QOR_DF_PARTITION_QUASI_UNIFORM 2
#define QOR_DF_PARTITION_UNIFORM 4  // x holds only the two ends
// Function values (yhint) and coefficients (coeffhint: only SEPARATE has an effect).
#define QOR_DF_VALUES_BY_FUNCTION 0x10  // function after function, nx values each
#define QOR_DF_VALUES_BY_POINT 0x20     // point by point: function f at point i is [i*ny + f]
#define QOR_DF_VALUES_SEPARATE 0x80     // one array per function, set by the indexed editor
// Sites (interpolation, batch search) and limits (integration).
#define QOR_DF_SITES_EVENLY_SPACED 4  // only the two ends of equally spaced sites are given
#define QOR_DF_SITES_ASCENDING 0x40   // the sites or limits ascend
// Results (0 is the first form of each): interpolation BY_DERIVATIVE
// result[(f*nder + k)*nsite + s], BY_SITE result[(f*nsite + s)*nder + k];
// integration BY_PAIR result[i*ny + f], BY_FUNCTION result[f*nlim + i].
#define QOR_DF_INTERP_BY_DERIVATIVE 0x20
#define QOR_DF_INTERP_BY_SITE 0x10  // 0x80 as well
#define QOR_DF_INTEGRAL_BY_PAIR 0x20
#define QOR_DF_INTEGRAL_BY_FUNCTION 0x10  // 0x80 as well
// Data hint: entry DATAHINT_KIND holds 0 (none) or DATAHINT_PEAK, entry
// DATAHINT_PEAK_CELL the peak cell (0 .. nx) as a real.
#define QOR_DF_DATAHINT_KIND 1
#define QOR_DF_DATAHINT_PEAK_CELL 4
#define QOR_DF_DATAHINT_PEAK 1

// ---- Other words ---------------------------------------------------------------------
#define QOR_DF_METHOD_DEFAULT 0     // construction method (and integration's, never read)
#define QOR_DF_INT_WIDTH_32 0       // intwidth: per-site integer arrays are int32_t
#define QOR_DF_INT_WIDTH_64 1       // intwidth: they are int64_t
#define QOR_DF_INTERP_WRITE_CELLS 2  // interpolation flags: also write each site's cell
// Flags of the per-call search methods: the cells are int32_t when
// CALLER_CELLS is set and WIDE_CELLS is not, int64_t otherwise.
#define QOR_DF_SEARCH_WIDE_CELLS 1
#define QOR_DF_SEARCH_CALLER_CELLS 2
#define QOR_DF_SEARCH_ALL_CELLS_SET 1000  // search callback result: every cell was set

// Threading (qor_threading.h): work that runs in parallel goes through slot 0
// of the caller's table, and slot 4 says how many threads the table offers.

// ---- Callbacks -----------------------------------------------------------------
// A callback must not delete the task of the call that runs it: the call
// goes on reading the task after the callback returns.
// Cell search: sets the 64-bit cell of any of the *n sites and marks each site
// it set with a non-zero flag; returns 1000 when it set every cell, a negative
// value to fail the call, anything else to have the library complete the
// sites whose flag is 0.
typedef int32_t (*DfSearchCallback)(int64_t* n, const double* sites, int64_t* cells, int32_t* flags,
                                    void* params);
typedef int32_t (*DfsSearchCallback)(int64_t* n, float* sites, int64_t* cells, int32_t* flags,
                                     void* params);
// Extrapolation and interpolation: called once per site (*n = 1) with the
// site's row index, the site and the site's result slot, where it writes the
// values of the derivative orders asked for, packed, and nothing beyond them.
// When no order is asked for, the slot is a scratch area of four values that
// the routine drops (a callback that always writes the value stays in
// bounds). A negative result fails the call.
typedef int32_t (*DfInterpCallback)(const int64_t* n, const int64_t* cell, const double* site,
                                    double* result, void* params);
typedef int32_t (*DfsInterpCallback)(int64_t* n, int64_t* cell, float* site, float* result,
                                     void* params);

// ---- Task and editors -------------------------------------------------------
// Creation: nx >= 2 partition points x (xhint 0, 1, 2 or 4: uniform, only the
// two ends stored), ny functions at y (yhint 0, 0x10 per function, 0x20 point
// by point, 0x80 one array per function set by the indexed editor); intwidth
// non-zero: the per-site integer arrays are 64-bit, else 32-bit.
QOR_API int32_t qor_df_kernel_dNewTask1D(DfTask** task, int64_t nx, const double* x, int64_t xhint,
                                         int64_t ny, const double* y, int64_t yhint,
                                         uint32_t intwidth);
QOR_API int32_t qor_df_kernel_sNewTask1D(DfTask** task, int64_t nx, const float* x, int64_t xhint,
                                         int64_t ny, const float* y, int64_t yhint,
                                         uint32_t intwidth);
// Spline order and type, boundary and internal conditions, coefficient storage.
QOR_API int32_t qor_df_kernel_dEditPPSpline1D(DfTask* task, int64_t order, int64_t type,
                                              int64_t bctype, const double* bc, int64_t ictype,
                                              const double* ic, double* coeff, int64_t coeffhint);
QOR_API int32_t qor_df_kernel_sEditPPSpline1D(DfTask* task, int64_t order, int64_t type,
                                              int64_t bctype, const float* bc, int64_t ictype,
                                              const float* ic, float* coeff, int64_t coeffhint);
// Pointer editor: 1 partition, 2 function values, 3 internal conditions,
// 4 boundary conditions, 5 coefficient storage.
#define QOR_DF_EDIT_X 1
#define QOR_DF_EDIT_Y 2
#define QOR_DF_EDIT_IC 3
#define QOR_DF_EDIT_BC 4
#define QOR_DF_EDIT_COEFF 5
QOR_API int32_t qor_df_kernel_dEditPtr(DfTask* task, int64_t id, const double* pointer);
QOR_API int32_t qor_df_kernel_sEditPtr(DfTask* task, int64_t id, const float* pointer);
// Indexed pointer editor (one routine, both names): entry `index` of the
// function-value (id 2) or coefficient (id 5) pointers.
QOR_API int32_t qor_df_kernel_dEditIdxPtr(DfTask* task, int64_t id, int64_t index,
                                          const void* pointer);
QOR_API int32_t qor_df_kernel_sEditIdxPtr(DfTask* task, int64_t id, int64_t index,
                                          const void* pointer);
// Value editor (both precisions): 14 nx, 15 xhint, 16 ny, 17 yhint, 18 order,
// 19 type, 20 ictype, 21 bctype, 22 coeffhint. Rebuilds no pointer array.
#define QOR_DF_EDIT_NX 14
#define QOR_DF_EDIT_XHINT 15
#define QOR_DF_EDIT_NY 16
#define QOR_DF_EDIT_YHINT 17
#define QOR_DF_EDIT_ORDER 18
#define QOR_DF_EDIT_TYPE 19
#define QOR_DF_EDIT_ICTYPE 20
#define QOR_DF_EDIT_BCTYPE 21
#define QOR_DF_EDIT_COEFF_HINT 22
QOR_API int32_t qor_df_kernel_iEditVal(DfTask* task, int64_t id, int64_t value);
QOR_API int32_t qor_df_kernel_DeleteTask(DfTask** task);

// ---- Cell search ----------------------------------------------------------------
// Cell 0 lies left of x[0], cell i holds x[i-1] <= s < x[i], cell nx holds
// x[nx-1] and beyond. Per-call methods: the cells are 32-bit when flags has
// bit 1 set and bit 0 clear, else 64-bit; nx below 1 is refused (-1004).
#define QOR_DF_SEARCH_METHOD(name, real, callback)                                                 \
  QOR_API int32_t name(int64_t nx, const real* x, int64_t nsite, const real* site, int64_t* state, \
                       real param, const real* datahint, void* cell, int64_t flags,                \
                       callback search, void* params, int32_t* siteflags)
QOR_DF_SEARCH_METHOD(qor_df_kernel_dDFUniformSearch1D, double, DfSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_dDFQuasiUniformSearch1D, double, DfSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_dDFSortedSearch1D, double, DfSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_dDFPeakSearch1D, double, DfSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_dDFHybridSearch1D, double, DfSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_dDFUserDefSearch1D, double, DfSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_dDFUniUserDefSearch1D, double, DfSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_sDFUniformSearch1D, float, DfsSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_sDFQuasiUniformSearch1D, float, DfsSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_sDFSortedSearch1D, float, DfsSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_sDFPeakSearch1D, float, DfsSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_sDFHybridSearch1D, float, DfsSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_sDFUserDefSearch1D, float, DfsSearchCallback);
QOR_DF_SEARCH_METHOD(qor_df_kernel_sDFUniUserDefSearch1D, float, DfsSearchCallback);
#undef QOR_DF_SEARCH_METHOD

// Batch search of a task's partition: site hint 4 gives nsite evenly spaced
// sites from sites[0] to sites[1], 0x40 ascending sites; data hint entries 1
// and 4 may name a peak cell. Cells at the task's integer width. Without a
// search callback a partition whose ends descend is refused (-1005) before
// a cell is written, as interpolation and integration refuse it.
QOR_API int32_t qor_df_kernel_dDFSearch1D(const DfTask* task, int64_t reserved, int64_t nsite,
                                          const double* sites, int64_t sitehint,
                                          const double* datahint, void* cells,
                                          DfSearchCallback search, void* params,
                                          const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_sDFSearch1D(const DfTask* task, int64_t reserved, int64_t nsite,
                                          const float* sites, int64_t sitehint,
                                          const float* datahint, void* cells,
                                          DfsSearchCallback search, void* params,
                                          const ThreadingServiceTable* threading);

// ---- Construction -------------------------------------------------------------
// method must be 0 for the linear entries; the quadratic entries build spline
// type 0 (bctype 128, bc[0] the value at the first cell's midpoint) or type 1
// (knots between the partition points; ictype with bit 0x8; bctype 12, 36,
// 24 or 48).
// Every construction entry refuses, before it writes anything: a partition
// that does not run strictly one way (ascending or descending) between
// finite ends, or that has a cell so narrow that the square of its
// reciprocal width overflows, repeated points included (-1005); an order
// other than its family's, 2 linear, 3 quadratic, 4 cubic (-1010); for the
// cubic entries a spline type other than 0, 2, 3, 4 or 5 (-1011).
QOR_API int32_t qor_df_kernel_dDFLinearSpline1D(const DfTask* task, int64_t reserved,
                                                int64_t method,
                                                const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_sDFLinearSpline1D(const DfTask* task, int64_t reserved,
                                                int64_t method,
                                                const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_dDFQuadraticSpline1D(const DfTask* task, int64_t reserved,
                                                   int64_t method,
                                                   const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_sDFQuadraticSpline1D(const DfTask* task, int64_t reserved,
                                                   int64_t method,
                                                   const ThreadingServiceTable* threading);

// Natural cubic splines (order 4, four coefficients per cell), method 0.
// bctype 1 not-a-knot, 2 zero second derivative at both ends, 12, 36, 24, 48
// a first (4 left, 8 right) or second (16 left, 32 right) derivative given
// at each end by bc[0] (left) and bc[1] (right), 64 periodic (the first and
// last values of every function must be equal: -1018 otherwise). Many
// functions on a long partition are built through the threading table's
// parallel-for. -1500: a tridiagonal solve met a zero pivot.
QOR_API int32_t qor_df_kernel_dDFNaturalCubicSpline1D(const DfTask* task, int64_t reserved,
                                                      int64_t method,
                                                      const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_sDFNaturalCubicSpline1D(const DfTask* task, int64_t reserved,
                                                      int64_t method,
                                                      const ThreadingServiceTable* threading);

// Local cubic splines: the derivative at each inner point from the data alone
// (Akima's weighted slopes, Bessel's three-point parabolas) or from ic (Hermite:
// first derivatives, default: second derivatives), the ends from bctype 1, 2,
// 12, 36, 24, 48 or 64 (Akima also 0, its own end rule), four coefficients per
// cell. method and threading are not read; nothing runs in parallel. Besides
// the checks of the task's fields they return -1008, -1016 or -1013 for
// missing values, coefficient storage or (Hermite, default) ic, -1010 when the
// order is not 4, and -1018 when a periodic function's end values differ.
QOR_API int32_t qor_df_kernel_dDFAkimaCubicSpline1D(const DfTask* task, int64_t reserved,
                                                    int64_t method,
                                                    const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_sDFAkimaCubicSpline1D(const DfTask* task, int64_t reserved,
                                                    int64_t method,
                                                    const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_dDFBesselCubicSpline1D(const DfTask* task, int64_t reserved,
                                                     int64_t method,
                                                     const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_sDFBesselCubicSpline1D(const DfTask* task, int64_t reserved,
                                                     int64_t method,
                                                     const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_dDFHermiteCubicSpline1D(const DfTask* task, int64_t reserved,
                                                      int64_t method,
                                                      const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_sDFHermiteCubicSpline1D(const DfTask* task, int64_t reserved,
                                                      int64_t method,
                                                      const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_dDFDefaultCubicSpline1D(const DfTask* task, int64_t reserved,
                                                      int64_t method,
                                                      const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_sDFDefaultCubicSpline1D(const DfTask* task, int64_t reserved,
                                                      int64_t method,
                                                      const ThreadingServiceTable* threading);

// ---- Interpolation --------------------------------------------------------------
// Values and derivatives of every function at nsite sites. flags bit 1: also
// write each site's cell; dorder[k] = 1 asks for the derivative of order k;
// nder, the values per site and function, is the sum of the ndorder entries
// (0 when it is negative), so that entries other than 0 and 1 change the
// size of the result; resulthint 0 or 0x20: result[(f*nder + k)*nsite + s],
// 0x10 or 0x80: result[(f*nsite + s)*nder + k]. Without a search callback a
// partition whose ends descend is refused (-1005): the cell searches number
// ascending ones.
QOR_API int32_t qor_df_kernel_dDFInterpolate1D(
    const DfTask* task, int64_t flags, int64_t reserved, int64_t nsite, const double* sites,
    int64_t sitehint, int64_t ndorder, const void* dorder, const double* datahint, double* result,
    int64_t resulthint, void* cells, DfInterpCallback left, void* left_params,
    DfInterpCallback right, void* right_params, DfInterpCallback interior, void* interior_params,
    DfSearchCallback search, void* search_params, const ThreadingServiceTable* threading);
QOR_API int32_t qor_df_kernel_sDFInterpolate1D(
    const DfTask* task, int64_t flags, int64_t reserved, int64_t nsite, const float* sites,
    int64_t sitehint, int64_t ndorder, const void* dorder, const float* datahint, float* result,
    int64_t resulthint, void* cells, DfsInterpCallback left, void* left_params,
    DfsInterpCallback right, void* right_params, DfsInterpCallback interior, void* interior_params,
    DfsSearchCallback search, void* search_params, const ThreadingServiceTable* threading);

// ---- Integration ------------------------------------------------------------------
// Integration callbacks: called with *n = 1, the cells and limits of one part
// of a pair (left limit not above the right one) and ny result slots, where
// they store the integral of every function over the part; a negative result
// fails the call, any other is remembered (the last one is the call's status).
typedef int32_t (*DfIntegrCallback)(int64_t* n, int64_t* left_cell, double* left_limit,
                                    int64_t* right_cell, double* right_limit, double* result,
                                    void* params);
typedef int32_t (*DfsIntegrCallback)(int64_t* n, int64_t* left_cell, float* left_limit,
                                     int64_t* right_cell, float* right_limit, float* result,
                                     void* params);
// Integrals of every function of a task over nlim pairs of limits. A limit
// hint with bit 4 gives nlim evenly spaced limits from lim[0] to lim[1]; 0x40
// says the limits ascend; data hint entries 1 and 4 may name a peak cell.
// resulthint 0 or 0x20: result[i*ny + j]; 0x10 or 0x80: result[j*nlim + i].
// Without a search callback a partition whose ends descend is refused (-1005).
// The left callback takes the parts left of x[0], the right one the parts at
// or right of the last point, the integration callback the parts inside; an
// order-0 task of a general type is integrated by the three callbacks alone.
// Runs on the calling thread.
QOR_API int32_t qor_df_kernel_dDFIntegrate1D(
    const DfTask* task, int64_t method, int64_t nlim, const double* llim, int64_t llimhint,
    const double* rlim, int64_t rlimhint, const double* ldatahint, const double* rdatahint,
    double* result, int64_t resulthint, DfIntegrCallback left, void* left_params,
    DfIntegrCallback right, void* right_params, DfIntegrCallback integration,
    void* integration_params, DfSearchCallback search, void* search_params, void* reserved);
QOR_API int32_t qor_df_kernel_sDFIntegrate1D(
    const DfTask* task, int64_t method, int64_t nlim, const float* llim, int64_t llimhint,
    const float* rlim, int64_t rlimhint, const float* ldatahint, const float* rdatahint,
    float* result, int64_t resulthint, DfsIntegrCallback left, void* left_params,
    DfsIntegrCallback right, void* right_params, DfsIntegrCallback integration,
    void* integration_params, DfsSearchCallback search, void* search_params, void* reserved);

#ifdef __cplusplus
}
#endif
