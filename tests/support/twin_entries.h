// The double and single exported entries of the random-stream, summary
// statistics, data-fitting and vector-math components under one name each: a variable
// template over the real type, made from the component's own list of
// exports, so that a test or tool written once over Real calls the d entry
// for double and the s entry for float.
//
//   qor_twins::rng::Gaussian<Real>      _joxdRngGaussian / _joxsRngGaussian
//   qor_twins::rng::QSort<Real>         __joxdQSort / __joxsQSort
//   qor_twins::ss::NewTask<Real>        __joxdSSNewTask / __joxsSSNewTask
//   qor_twins::ss::Basic<Real>          _joxdSSBasic / _joxsSSBasic
//   qor_twins::df::NewTask1D<Real>      qor_df_kernel_dNewTask1D / ..._sNewTask1D
//   qor_twins::df::kSearchMethods<Real> the per-call search methods in
//                                       DfSearchMethod order
//   qor_twins::df::kConstructions<Real> the construction entries in the
//                                       order of the list
//   qor_twins::vm::Ln<Real>             qor_zam_kernel_dLn_ttab / ..._sLn_ttab
#pragma once

#include <cstdint>
#include <cstring>

#include "qor_df.h"
#include "qor_rng.h"
#include "qor_ss.h"
#include "qor_vm.h"
#include "service/precision.h"

namespace qor_twins {

using qor_precision::by_precision;

// The precision's letter in entry names: "d" or "s".
template <typename Real>
inline constexpr const char* kLetter = by_precision<Real>("d", "s");

namespace rng {
#define QOR_RNG_TWIN(file, name, Ret, impl, params, args) \
  template <typename Real>                                \
  inline constexpr auto name = by_precision<Real>(&__joxd##name, &__joxs##name);
#define QOR_RNG_DISTRIBUTION(file, name, impl, params, args) \
  template <typename Real>                                   \
  inline constexpr auto name = by_precision<Real>(&_joxdRng##name, &_joxsRng##name);
#include "stats/rng/exports.def"
}  // namespace rng

namespace ss {
#define QOR_SS_TWIN(name, impl, params, args) \
  template <typename Real>                    \
  inline constexpr auto name = by_precision<Real>(&__joxdSS##name, &__joxsSS##name);
#define QOR_SS_EDITOR(name, ...) \
  template <typename Real>       \
  inline constexpr auto name = by_precision<Real>(&__joxdSS##name, &__joxsSS##name);
#define QOR_SS_ESTIMATOR(name, entry) \
  template <typename Real>            \
  inline constexpr auto name = by_precision<Real>(&_joxdSS##name, &_joxsSS##name);
#include "stats/ss/estimators.def"

// Every estimator of the list under its name, both precisions.
using EstimatorEntry = int32_t (*)(JoxSSTask*, int64_t, int64_t, const ThreadingServiceTable*);
struct Estimator {
  const char* name;
  EstimatorEntry d, s;
};
inline constexpr Estimator kEstimators[] = {
#define QOR_SS_ESTIMATOR(name, entry) {#name, &_joxdSS##name, &_joxsSS##name},
#include "stats/ss/estimators.def"
};

// The value whose bits mark a missing observation.
template <typename Real>
Real missing_marker() {
  const auto bits = by_precision<Real>(JOX_SS_MISSING_MASK_D, JOX_SS_MISSING_MASK_S);
  static_assert(sizeof bits == sizeof(Real));
  Real r;
  std::memcpy(&r, &bits, sizeof r);
  return r;
}
}  // namespace ss

namespace df {
#define QOR_DF_TWIN(name) \
  template <typename Real> \
  inline constexpr auto name = by_precision<Real>(&qor_df_kernel_d##name, &qor_df_kernel_s##name);
#define QOR_DF_CONSTRUCTION(name, entry) QOR_DF_TWIN(name)
#define QOR_DF_INTERPOLATION(name, entry) QOR_DF_TWIN(name)
#define QOR_DF_INTEGRATION(name, entry) QOR_DF_TWIN(name)
#include "datafit/entries.def"

template <typename Real>
using SearchCallback = qor_precision::ByPrecision<Real, DfSearchCallback, DfsSearchCallback>;
template <typename Real>
using InterpCallback = qor_precision::ByPrecision<Real, DfInterpCallback, DfsInterpCallback>;
template <typename Real>
using IntegrCallback = qor_precision::ByPrecision<Real, DfIntegrCallback, DfsIntegrCallback>;

template <typename Real>
using SearchMethod = int32_t (*)(int64_t, const Real*, int64_t, const Real*, int64_t*, Real, const Real*, void*,
                                 int64_t, SearchCallback<Real>, void*, int32_t*);
template <typename Real>
inline constexpr SearchMethod<Real> kSearchMethods[] = {
#define QOR_DF_SEARCH_METHOD(name, body) \
  by_precision<Real>(&qor_df_kernel_dDF##name##Search1D, &qor_df_kernel_sDF##name##Search1D),
#include "datafit/entries.def"
};

using Construction = int32_t (*)(const DfTask*, int64_t, int64_t, const ThreadingServiceTable*);
template <typename Real>
inline constexpr Construction kConstructions[] = {
#define QOR_DF_CONSTRUCTION(name, entry) by_precision<Real>(&qor_df_kernel_d##name, &qor_df_kernel_s##name),
#include "datafit/entries.def"
};
}  // namespace df

// The kernel tables of every vector-math function of both real types:
// vm::Ln<Real>[slot] is qor_zam_kernel_dLn_ttab[slot] for double and
// qor_zam_kernel_sLn_ttab[slot] for float.
namespace vm {
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z) \
  QOR_VM_IF_##has_s(QOR_VM_IF_##has_d(                        \
      template <typename Real>                                \
      inline constexpr auto F = by_precision<Real>(qor_zam_kernel_d##F##_ttab, qor_zam_kernel_s##F##_ttab);))
#include "vm/core/functions.def"
#undef QOR_VM_FUNCTION
}  // namespace vm

}  // namespace qor_twins
