// Summary statistics: the task through which every estimator receives its
// data, parameters and result arrays, its editors, and the basic-moment
// estimators in double (d) and single (s) precision.
//
// A caller creates a task on its dimension, observation count, storage word
// and observations, points the task at result arrays with the editors, and
// calls an estimator. The task copies nothing: it keeps the caller's
// pointers, including those to the integers (dimension, count, storage
// words), which are read anew by every estimator call. Those integers are
// 32-bit when the task's integer-width word is 0 and 64-bit otherwise.
//
// Results are running estimates: a call continues from the values already in
// the result arrays and from the task's two weight sums (when the task has a
// weight-sum array), so data may arrive in blocks. Every entry returns an
// int32_t status: 0 (JOX_SS_OK) on success, a negative JOX_SS_ERROR_* code on
// failure.
#pragma once

#include <stdint.h>

#include "qor_export.h"
#include "qor_threading.h"

#ifdef __cplusplus
extern "C" {
#endif

// The task record; callers only hold its address.
typedef struct JoxSSTask JoxSSTask;

// Threading (qor_threading.h): the basic-moment estimators use slot 4 of the
// caller's table (how many threads it offers) and slot 2 (run a body once on
// each of T threads).

// ---- Integer width ---------------------------------------------------------------
// The last argument of the creators: the width of every integer the task
// points to (dimension, count, storage words, counts, index arrays).
#define JOX_SS_INT_WIDTH_32 0
#define JOX_SS_INT_WIDTH_64 1

// ---- Storage words -------------------------------------------------------------
// Observations: variable-major x[j*n + i], observation-major x[i*p + j].
#define JOX_SS_OBS_VARIABLE_MAJOR 0x10000
#define JOX_SS_OBS_OBSERVATION_MAJOR 0x20000
// Symmetric p x p matrices: full (both triangles), packed by columns
// (0,0), (0,1), (1,1), (0,2), ... or packed by rows (0,0), (0,1), ..., (0,p-1), (1,1), ...
#define JOX_SS_MATRIX_FULL 0
#define JOX_SS_MATRIX_PACKED_COLUMNS 1
#define JOX_SS_MATRIX_PACKED_ROWS 2

// ---- Estimate mask (64-bit) ----------------------------------------------------
#define JOX_SS_MEAN 0x1
#define JOX_SS_RAW2 0x2
#define JOX_SS_RAW3 0x4
#define JOX_SS_RAW4 0x8
#define JOX_SS_CENTRAL2 0x10
#define JOX_SS_CENTRAL3 0x20
#define JOX_SS_CENTRAL4 0x40
#define JOX_SS_KURTOSIS 0x80
#define JOX_SS_SKEWNESS 0x100
#define JOX_SS_VARIATION 0x200
#define JOX_SS_MIN 0x400
#define JOX_SS_MAX 0x800
#define JOX_SS_COVARIANCE 0x1000
#define JOX_SS_CORRELATION 0x2000

// ---- Method mask (64-bit) --------------------------------------------------------
// Raw sums: cross products by matrix products on sums about 0, block by
// block, the choice of speed over accuracy: covariance and correlation lose
// about 2 log10(mean/sd) digits where the means are large against the
// spreads (the central moments do not depend on the method).
#define JOX_SS_METHOD_RAW_SUMS 0x1
// One pass: every estimate updated observation by observation.
#define JOX_SS_METHOD_ONE_PASS 0x2
// The method bit each advanced estimator requires (named with it below for
// the others).
#define JOX_SS_METHOD_QUANTILES 0x1  // quantiles and order statistics
#define JOX_SS_METHOD_MINMAX 0x1     // minimum and maximum (0x2 serves as well)
#define JOX_SS_METHOD_PARTIAL 0x1    // partial covariance and correlation
#define JOX_SS_METHOD_POOLED 0x2     // pooled and group covariance

// ---- Editor codes ------------------------------------------------------------------
// Integer editor __joxiSSEditTask (pointers to integers of the task's width).
#define JOX_SS_ED_DIMENSION 1
#define JOX_SS_ED_OBS_COUNT 2
#define JOX_SS_ED_OBS_STORAGE 4
#define JOX_SS_ED_VAR_INDICES 5
#define JOX_SS_ED_COV_STORAGE 20
#define JOX_SS_ED_COR_STORAGE 22
#define JOX_SS_ED_QUANT_ORDER_COUNT 24
#define JOX_SS_ED_GROUP_INDICES 28
#define JOX_SS_ED_POOLED_COV_STORAGE 29
#define JOX_SS_ED_GROUP_COV_INDICES 32
#define JOX_SS_ED_GROUP_COV_STORAGE 34
#define JOX_SS_ED_ROBUST_COV_STORAGE 36
#define JOX_SS_ED_ROBUST_PARAM_COUNT 37
#define JOX_SS_ED_OUTLIER_PARAM_COUNT 41
#define JOX_SS_ED_ORDER_STATS_STORAGE 44
#define JOX_SS_ED_PARTIAL_INDICES 45
#define JOX_SS_ED_PARTIAL_COV_STORAGE 47
#define JOX_SS_ED_PARTIAL_COR_STORAGE 49
#define JOX_SS_ED_MV_PARAM_COUNT 50
#define JOX_SS_ED_INITIAL_EST_COUNT 52
#define JOX_SS_ED_IMPUTED_COUNT 54
#define JOX_SS_ED_ESTIMATES_COUNT 56
#define JOX_SS_ED_PRIOR_COUNT 58
#define JOX_SS_ED_PARAM_COR_STORAGE 61
#define JOX_SS_ED_STREAM_PARAM_COUNT 62
#define JOX_SS_ED_STREAM_ORDER_COUNT 64
// Real editors __joxdSSEditTask / __joxsSSEditTask (pointers to reals).
#define JOX_SS_ED_OBSERVATIONS 3
#define JOX_SS_ED_WEIGHTS 6
#define JOX_SS_ED_MEAN 7
#define JOX_SS_ED_RAW2 8
#define JOX_SS_ED_RAW3 9
#define JOX_SS_ED_RAW4 10
#define JOX_SS_ED_CENTRAL2 11
#define JOX_SS_ED_CENTRAL3 12
#define JOX_SS_ED_CENTRAL4 13
#define JOX_SS_ED_KURTOSIS 14
#define JOX_SS_ED_SKEWNESS 15
#define JOX_SS_ED_MIN 16
#define JOX_SS_ED_MAX 17
#define JOX_SS_ED_VARIATION 18
#define JOX_SS_ED_COV 19
#define JOX_SS_ED_COR 21
#define JOX_SS_ED_WEIGHT_SUMS 23
#define JOX_SS_ED_QUANT_ORDERS 25
#define JOX_SS_ED_QUANTILES 26
#define JOX_SS_ED_ORDER_STATS 27
#define JOX_SS_ED_POOLED_MEAN 30
#define JOX_SS_ED_POOLED_COV 31
#define JOX_SS_ED_GROUP_MEANS 33
#define JOX_SS_ED_GROUP_COVS 35
#define JOX_SS_ED_ROBUST_PARAMS 38
#define JOX_SS_ED_ROBUST_MEAN 39
#define JOX_SS_ED_ROBUST_COV 40
#define JOX_SS_ED_OUTLIER_PARAMS 42
#define JOX_SS_ED_OUTLIER_WEIGHTS 43
#define JOX_SS_ED_PARTIAL_COV 46
#define JOX_SS_ED_PARTIAL_COR 48
#define JOX_SS_ED_MV_PARAMS 51
#define JOX_SS_ED_INITIAL_EST 53
#define JOX_SS_ED_IMPUTED 55
#define JOX_SS_ED_EST_SEQUENCE 57
#define JOX_SS_ED_PRIOR 59
#define JOX_SS_ED_PARAM_COR 60
#define JOX_SS_ED_STREAM_PARAMS 63
#define JOX_SS_ED_STREAM_ORDERS 65
#define JOX_SS_ED_STREAM_QUANTILES 66

// ---- Status codes ------------------------------------------------------------------
#define JOX_SS_OK 0
#define JOX_SS_ERROR_BAD_EDITOR_CODE (-3)
#define JOX_SS_ERROR_MEMORY (-4000)
#define JOX_SS_ERROR_DIMENSION (-4001)
#define JOX_SS_ERROR_OBS_COUNT (-4002)
#define JOX_SS_ERROR_STORAGE (-4003)
#define JOX_SS_ERROR_INDICES (-4004)
#define JOX_SS_ERROR_WEIGHTS (-4005)
#define JOX_SS_ERROR_MEAN (-4006)
#define JOX_SS_ERROR_RAW2 (-4007)
#define JOX_SS_ERROR_RAW3 (-4008)
#define JOX_SS_ERROR_RAW4 (-4009)
#define JOX_SS_ERROR_CENTRAL2 (-4010)
#define JOX_SS_ERROR_CENTRAL3 (-4011)
#define JOX_SS_ERROR_CENTRAL4 (-4012)
#define JOX_SS_ERROR_KURTOSIS (-4013)
#define JOX_SS_ERROR_SKEWNESS (-4014)
#define JOX_SS_ERROR_MIN (-4015)
#define JOX_SS_ERROR_MAX (-4016)
#define JOX_SS_ERROR_VARIATION (-4017)
#define JOX_SS_ERROR_COV (-4018)
#define JOX_SS_ERROR_COR (-4019)
#define JOX_SS_ERROR_WEIGHT_SUMS (-4020)
#define JOX_SS_ERROR_METHOD (-4029)
#define JOX_SS_ERROR_NULL_TASK (-4031)
#define JOX_SS_ERROR_OBSERVATIONS (-4032)
#define JOX_SS_ERROR_STORAGE_POINTER (-4044)
// Null fields of the advanced estimators' parameters and results (the generic
// editors give the same codes for a null value); the others stand with their
// estimators below.
#define JOX_SS_ERROR_OUTLIER_PARAMS (-4039)
#define JOX_SS_ERROR_OUTLIER_PARAM_COUNT (-4040)
#define JOX_SS_ERROR_ROBUST_PARAMS (-4042)
#define JOX_SS_ERROR_ROBUST_PARAM_COUNT (-4043)
#define JOX_SS_ERROR_INITIAL_EST_COUNT (-4052)
#define JOX_SS_ERROR_INITIAL_EST (-4053)
#define JOX_SS_ERROR_ESTIMATES_COUNT (-4056)
#define JOX_SS_ERROR_EST_SEQUENCE (-4057)
#define JOX_SS_ERROR_PRIOR_COUNT (-4061)
#define JOX_SS_ERROR_PRIOR (-4062)
// Covariance rank test and inversion (__jox?TestCovRank, __jox?InvCov in
// qor_rng.h), which also return JOX_SS_ERROR_MEMORY.
#define JOX_SS_ERROR_NOT_POSITIVE_DEFINITE (-4033)  // no usable positive eigenvalue
#define JOX_SS_ERROR_RANK_EIGEN (-5040)             // the eigenvalues cannot be had
#define JOX_SS_ERROR_INV_FACTOR (-5041)             // Cholesky factorisation failed
#define JOX_SS_ERROR_INV_INVERSE (-5042)            // inversion of the factor failed

// ---- Task life cycle -----------------------------------------------------------------
// task receives the new task (null when it cannot be allocated); p, n and
// xstorage point to integers of the width intWidth says (0: 32-bit, else
// 64-bit); w (weights) and indices (0 = leave a variable's results alone) may
// be null.
QOR_API int32_t __joxdSSNewTask(JoxSSTask** task, const void* p, const void* n,
                                const void* xstorage, const double* x, const double* w,
                                const void* indices, uint32_t intWidth);
QOR_API int32_t __joxsSSNewTask(JoxSSTask** task, const void* p, const void* n,
                                const void* xstorage, const float* x, const float* w,
                                const void* indices, uint32_t intWidth);
// Frees the task and sets *task to null.
QOR_API int32_t __joxSSDeleteTask(JoxSSTask** task);

// ---- Generic editors -------------------------------------------------------------------
// Store one pointer in the field of the code; result arrays are written
// through it by the estimators.
QOR_API int32_t __joxdSSEditTask(JoxSSTask* task, int64_t code, const double* value);
QOR_API int32_t __joxsSSEditTask(JoxSSTask* task, int64_t code, const float* value);
QOR_API int32_t __joxiSSEditTask(JoxSSTask* task, int64_t code, const void* value);

// ---- Named editors -----------------------------------------------------------------------
// Each stores every non-null argument in its field and leaves the fields of
// null arguments alone. The d and s names are the same operation.
#define QOR_SS_DECLARE_NAMED_EDITORS(L, Real)                                                    \
  QOR_API int32_t __jox##L##SSEditMoments(JoxSSTask* task, Real* mean, Real* raw2, Real* raw3,   \
                                          Real* raw4, Real* central2, Real* central3,            \
                                          Real* central4);                                        \
  QOR_API int32_t __jox##L##SSEditCovCor(JoxSSTask* task, Real* mean, Real* cov,                 \
                                         const void* covStorage, Real* cor,                      \
                                         const void* corStorage);                                \
  QOR_API int32_t __jox##L##SSEditQuantiles(JoxSSTask* task, const void* quantOrderCount,        \
                                            const Real* quantOrders, Real* quantiles,            \
                                            Real* orderStats, const void* orderStatsStorage);    \
  QOR_API int32_t __jox##L##SSEditStreamQuantiles(                                               \
      JoxSSTask* task, const void* streamOrderCount, const Real* streamOrders,                   \
      Real* streamQuantiles, const void* streamParamCount, const Real* streamParams);            \
  QOR_API int32_t __jox##L##SSEditPooledCovariance(JoxSSTask* task, const void* groupIndices,    \
                                                   Real* pooledMean, Real* pooledCov,            \
                                                   const void* groupCovIndices,                  \
                                                   Real* groupMeans, Real* groupCovs);           \
  QOR_API int32_t __jox##L##SSEditPartialCovCor(                                                 \
      JoxSSTask* task, const void* partialIndices, Real* cov, const void* covStorage, Real* cor, \
      const void* corStorage, Real* partialCov, const void* partialCovStorage, Real* partialCor, \
      const void* partialCorStorage);                                                             \
  QOR_API int32_t __jox##L##SSEditRCov(JoxSSTask* task, const void* robustCovStorage,            \
                                       const void* robustParamCount, const Real* robustParams,   \
                                       Real* robustMean, Real* robustCov);                       \
  QOR_API int32_t __jox##L##SSEditOutDetect(JoxSSTask* task, const void* outlierParamCount,      \
                                            const Real* outlierParams, Real* outlierWeights);    \
  QOR_API int32_t __jox##L##SSEditMissingVals(                                                   \
      JoxSSTask* task, const void* mvParamCount, const Real* mvParams,                           \
      const void* initialEstCount, const Real* initialEst, const void* priorCount,               \
      const Real* prior, const void* imputedCount, Real* imputed, const void* estimatesCount,    \
      Real* estSequence);                                                                         \
  QOR_API int32_t __jox##L##SSEditMtxParametrz(JoxSSTask* task, Real* cor,                       \
                                               const void* corStorage, Real* paramCor,           \
                                               const void* paramCorStorage);

QOR_SS_DECLARE_NAMED_EDITORS(d, double)
QOR_SS_DECLARE_NAMED_EDITORS(s, float)

// ---- Basic-moment estimators ---------------------------------------------------------------
// Means, raw moments 2 to 4, central moments 2 to 4, kurtosis, skewness,
// variation, covariance and correlation of the task's observations, as the
// estimate mask asks; method 0x2 updates everything observation by
// observation, 0x1 alone accumulates the cross products by matrix products.
// The central moments, kurtosis, skewness and variation come from sums about
// the running means under either method.
// threading may be null (one thread).
//
// With W the sum of the weights and W2 the sum of their squares (n and n
// without weights):
// - JOX_SS_CENTRAL2 is the unbiased variance, divided by W - W2/W (n - 1);
//   so are the covariance and the variances on the correlation's diagonal.
// - JOX_SS_CENTRAL3 and JOX_SS_CENTRAL4 are the plain central moments,
//   divided by W (n); skewness and kurtosis (excess, minus 3) divide them by
//   powers of the unbiased variance, variation is its root over the mean.
// - An estimate needs the arrays it is computed from, and writes them all: a
//   variance (CENTRAL2) needs MEAN and RAW2 arrays; CENTRAL3 MEAN, RAW2 and
//   RAW3; CENTRAL4 MEAN and RAW2 to RAW4; VARIATION MEAN, RAW2 and CENTRAL2;
//   SKEWNESS MEAN, RAW2, RAW3, CENTRAL2 and CENTRAL3; KURTOSIS MEAN, RAW2 to
//   RAW4, CENTRAL2 and CENTRAL4; COVARIANCE and CORRELATION MEAN. A missing
//   one is refused with its JOX_SS_ERROR_* code before anything is written.
// - All of them are running estimates: a call continues from the arrays,
//   weighted by the task's weight sums (JOX_SS_ED_WEIGHT_SUMS, two reals that
//   start at 0); a task without weight sums starts afresh at every call.
QOR_API int32_t _joxdSSBasic(JoxSSTask* task, int64_t estimates, int64_t method,
                             const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSBasic(JoxSSTask* task, int64_t estimates, int64_t method,
                             const ThreadingServiceTable* threading);

// ---- Order-based and robust estimators ------------------------------------------------------
// Every entry: (task, estimate mask, method mask, threading table) -> 0 or a
// negative status; a null task gives -4031. threading may be null (one
// thread); entries that do not use it ignore it.
#define JOX_SS_QUANTILES 0x10000
#define JOX_SS_ORDER_STATS 0x20000
#define JOX_SS_MAHALANOBIS 0x4000000
#define JOX_SS_ERROR_QUANT_ORDERS (-4021)
#define JOX_SS_ERROR_QUANT_ORDER_COUNT (-4022)
#define JOX_SS_ERROR_QUANTILES (-4023)
#define JOX_SS_ERROR_ORDER_STATS (-4024)
// Quantiles (estimate 0x10000) at the task's orders, q[k*m + t] for the k-th
// selected variable, and order statistics (0x20000), the k-th selected
// variable sorted ascending at os[k*n + i] (storage 0x10000) or os[i*p + k];
// method 0x1; slots 4 and 0. Quantile of order q: h = q (n - 1), linear
// between the values of ranks floor(h) and floor(h) + 1.
QOR_API int32_t _joxdSSQuantiles(JoxSSTask* task, int64_t estimates, int64_t method,
                                 const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSQuantiles(JoxSSTask* task, int64_t estimates, int64_t method,
                                 const ThreadingServiceTable* threading);
// Running minimum (0x400) and maximum (0x800) of the selected variables,
// continued from the values in the result arrays; method 0x1 or 0x2. Fill the
// arrays before the first call (the first observation, or +HUGE_VAL and
// -HUGE_VAL): each call only lowers the minima and raises the maxima.
QOR_API int32_t _joxdSSMinmax(JoxSSTask* task, int64_t estimates, int64_t method,
                              const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSMinmax(JoxSSTask* task, int64_t estimates, int64_t method,
                              const ThreadingServiceTable* threading);
// Weighted quantile of the first quantile order with the task's weights, one
// per variable at position j (the weighted median for order 0.5). Masks and
// table are not read.
QOR_API int32_t _joxdSSWMedian(JoxSSTask* task, int64_t estimates, int64_t method,
                               const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSWMedian(JoxSSTask* task, int64_t estimates, int64_t method,
                               const ThreadingServiceTable* threading);
// Mahalanobis distances of a range of observations, from the task's
// distance fields, which only the robust estimators fill in tasks of their
// own; a task without them gives -4031. Masks and table are not read.
QOR_API int32_t _joxdSSMahDistance(JoxSSTask* task, int64_t estimates, int64_t method,
                                   const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSMahDistance(JoxSSTask* task, int64_t estimates, int64_t method,
                                   const ThreadingServiceTable* threading);
// Streaming quantiles of rank accuracy eps (the first stream parameter; one
// parameter): every call adds the task's n observations (n may be 0) to a
// summary kept in the task, for the variables selected at the first call
// that selects any (calls selecting none do nothing and keep no summary);
// method 0x40 then writes the estimates of the stream orders, m per tracked
// variable, 0x80 only adds. Slot 0 (one body per variable). A dimension
// below 1 gives JOX_SS_ERROR_DIMENSION and makes no summary. The summary is
// freed when the task is deleted.
#define JOX_SS_METHOD_STREAM_ESTIMATES 0x40
#define JOX_SS_METHOD_STREAM_UPDATE 0x80
#define JOX_SS_STREAM_NPARAMS 1  // the parameter count the estimator takes
#define JOX_SS_ERROR_STREAM_PARAM_COUNT (-4064)        // parameter-count pointer null
#define JOX_SS_ERROR_STREAM_PARAMS (-4065)             // parameters null
#define JOX_SS_ERROR_STREAM_PARAM_COUNT_VALUE (-4066)  // parameter count not 1
#define JOX_SS_ERROR_STREAM_ACCURACY (-4067)           // eps not in (0, 1]
#define JOX_SS_ERROR_STREAM_ORDERS (-4068)             // orders null
#define JOX_SS_ERROR_STREAM_ORDER_COUNT (-4069)        // count null or < 0; order not in [0, 1]
#define JOX_SS_ERROR_STREAM_QUANTILES (-4070)          // results null
QOR_API int32_t _joxdSSStreamQuantiles(JoxSSTask* task, int64_t estimates, int64_t method,
                                       const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSStreamQuantiles(JoxSSTask* task, int64_t estimates, int64_t method,
                                       const ThreadingServiceTable* threading);
// Frees a task's streaming-quantile summary and clears the task's pointer to
// it (deleting the task calls it).
QOR_API void __joxSQuantilesFreeBuffers(JoxSSTask* task);
// Outlier detection (method 0x20): writes one weight per observation, 0 for
// an outlier, else the observation weight (1 without weights). Parameters
// (used when their count is 3): initial method (1: Mahalanobis distance
// from the mean, otherwise Euclidean distance from the median), alpha of the
// chi-square threshold (default 0.05), relative stop criterion (default
// 0.005). -4026 when the final subset holds 5p observations or fewer (the
// weights are written). Slots 4 and 2; the table is passed on.
#define JOX_SS_METHOD_OUTLIERS 0x20
#define JOX_SS_OUTLIER_NPARAMS 3           // the parameter count that is used
#define JOX_SS_OUTLIER_INIT_MAHALANOBIS 1  // parameter 0: Mahalanobis distance from the mean
#define JOX_SS_OUTLIER_INIT_MEDIAN 2       // parameter 0: Euclidean distance from the median
#define JOX_SS_ERROR_OUTLIER_WEIGHTS (-4041)
#define JOX_SS_ERROR_SUBSET (-4026)
QOR_API int32_t _joxdSSOutliersDetection(JoxSSTask* task, int64_t estimates, int64_t method,
                                         const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSOutliersDetection(JoxSSTask* task, int64_t estimates, int64_t method,
                                         const ThreadingServiceTable* threading);
// ---- Matrix and missing-value estimators -------------------------------------------------
// Correlation parametrization (method 0x4) makes a correlation matrix
// positive definite: eigenvalues below a floor (1e-14 in double, 1e-6 in
// single) are raised to it, the matrix is rebuilt and scaled back to a unit
// diagonal. Partial covariance and correlation (method 0x1) of the variables
// indexed 1 given those indexed -1, from the task's covariance or, when it
// has none, its correlation whose diagonal holds the variances. Pooled and
// group covariance (method 0x2) of groups numbered by the group indices,
// through slots 4, 1 and 3 of the threading table. Missing values (method
// 0x10): entries whose highest bits are all set (double: 13 bits, single: 10
// bits) are estimated by EM, then imputed by m chains of D data-augmentation
// iterations whose posterior steps fold every completed data set into the
// prior values, so later imputations narrow; the imputed values replace the
// markers in the observations. A prior (used when it holds p(p+3)/2 + 2 values
// or more) whose degrees of freedom exceed 2^24 is refused with
// JOX_SS_ERROR_PRIOR before anything is written: each posterior step would
// draw that many normal numbers per variable. Every entry answers a null task
// with -4031.
#define JOX_SS_POOLED_COVARIANCE 0x4000
#define JOX_SS_GROUP_COVARIANCE 0x8000
#define JOX_SS_PARTIAL_COVARIANCE 0x100000
#define JOX_SS_PARTIAL_CORRELATION 0x200000
#define JOX_SS_METHOD_PARAMETRIZATION 0x4
#define JOX_SS_METHOD_MISSING_VALUES 0x10
// Parameters: EM iterations, DA iterations, EM accuracy, imputations, missing entries.
#define JOX_SS_MV_NPARAMS 5
// A missing entry: (bits & mask) == mask, a negative quiet NaN.
#define JOX_SS_MISSING_MASK_D 0xFFF8000000000000ull
#define JOX_SS_MISSING_MASK_S 0xFFC00000u
#define JOX_SS_ERROR_GROUP_INDICES (-4030)
#define JOX_SS_ERROR_POOLED_COV (-4034)
#define JOX_SS_ERROR_POOLED_MEAN (-4035)
#define JOX_SS_ERROR_GROUP_COVS (-4036)
#define JOX_SS_ERROR_GROUP_MEANS (-4037)
#define JOX_SS_ERROR_BAD_GROUP_INDEX (-4038)
#define JOX_SS_ERROR_PARTIAL_INDICES (-4045)
#define JOX_SS_ERROR_PARTIAL_COV (-4046)
#define JOX_SS_ERROR_PARTIAL_COR (-4047)
#define JOX_SS_ERROR_MV_PARAMS (-4048)
#define JOX_SS_ERROR_MV_PARAM_COUNT (-4049)
#define JOX_SS_ERROR_MV_PARAM_COUNT_VALUE (-4050)
#define JOX_SS_ERROR_MV_IMPUTATIONS (-4051)
#define JOX_SS_ERROR_IMPUTED (-4054)
#define JOX_SS_ERROR_IMPUTED_COUNT (-4055)
#define JOX_SS_ERROR_IMPUTED_COUNT_VALUE (-4058)
#define JOX_SS_ERROR_ESTIMATES_COUNT_VALUE (-4059)
#define JOX_SS_ERROR_MV_NO_OUTPUT (-4060)
#define JOX_SS_ERROR_MISSING_COUNT (-4063)
#define JOX_SS_ERROR_PARAM_COR (-4071)
#define JOX_SS_ERROR_EIGEN_FLOOR (-4072)
#define JOX_SS_ERROR_PARTIAL_SETS (-4073)
#define JOX_SS_ERROR_PARTIAL_FACTOR (-5010)
#define JOX_SS_ERROR_PARTIAL_INVERSE (-5011)
#define JOX_SS_ERROR_RESIDUAL_FACTOR (-5021)
#define JOX_SS_ERROR_IMPUTATION_DRAW (-5022)
#define JOX_SS_ERROR_POSTERIOR_DRAW (-5023)
#define JOX_SS_ERROR_POSTERIOR_SCALE (-5024)
#define JOX_SS_ERROR_POSTERIOR_INVERSE (-5025)
#define JOX_SS_ERROR_EIGEN_SOLVER (-5030)
// The threading table is read only by the pooled estimators (may be null:
// one thread); the others ignore it.
QOR_API int32_t _joxdSSCorParametrization(JoxSSTask* task, int64_t estimates, int64_t method,
                                          const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSCorParametrization(JoxSSTask* task, int64_t estimates, int64_t method,
                                          const ThreadingServiceTable* threading);
QOR_API int32_t _joxdSSPartialCovariance(JoxSSTask* task, int64_t estimates, int64_t method,
                                         const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSPartialCovariance(JoxSSTask* task, int64_t estimates, int64_t method,
                                         const ThreadingServiceTable* threading);
QOR_API int32_t _joxdSSPooledCovariance(JoxSSTask* task, int64_t estimates, int64_t method,
                                        const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSPooledCovariance(JoxSSTask* task, int64_t estimates, int64_t method,
                                        const ThreadingServiceTable* threading);
QOR_API int32_t _joxdSSMissingValues(JoxSSTask* task, int64_t estimates, int64_t method,
                                     const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSMissingValues(JoxSSTask* task, int64_t estimates, int64_t method,
                                     const ThreadingServiceTable* threading);

// Robust mean and covariance (method 0x8) by the translated-biweight
// S-estimator, started from a reweighted orthogonalized pairwise estimate.
// Parameters (used when their count is 4): breakdown point (at most, and by
// default, (n - p)/(2n)), rejection probability (default 0.001), accuracy of
// the weights (default 0.001), iteration limit (default 100; 0 returns the
// start). Needs n > 2p. -4026 when fewer than two observations keep a
// weight, or when those that keep one all lie at the robust mean: the
// covariance would be 0/0. The task's weights and variable indices are not
// read. Slots 0, 2 and 4; the table is passed on.
#define JOX_SS_METHOD_ROBUST 0x8
#define JOX_SS_ROBUST_NPARAMS 4  // the parameter count that is used
#define JOX_SS_ERROR_ROBUST_MEAN (-4028)
#define JOX_SS_ERROR_ROBUST_COV (-4027)
#define JOX_SS_ERROR_EIGEN (-5000)
QOR_API int32_t _joxdSSRobustCovariance(JoxSSTask* task, int64_t estimates, int64_t method,
                                        const ThreadingServiceTable* threading);
QOR_API int32_t _joxsSSRobustCovariance(JoxSSTask* task, int64_t estimates, int64_t method,
                                        const ThreadingServiceTable* threading);

#ifdef __cplusplus
}  // extern "C"
#endif
