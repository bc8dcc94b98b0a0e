// Double log(1 + x).
//
// y = 1 + x is formed in double and the part of 1 + x it misses is kept as
// c = (max(1, x) - y') + min(1, x). y' is reduced like the low-accuracy
// natural logarithm: R, the processor's reciprocal estimate of its
// significand (times 2^-10) rounded to an integer, indexes a 513-entry table,
// and u + v = (1 + x) R 2^(-10-e) - 1 with v = c 2^(-10-e) R carrying the
// correction. The low-accuracy and high-accuracy kernels cut y' to 43
// significant bits (for |x| >= 2^-31) so that the product m' R is exact:
//   enhanced performance: y' = y, degree 3;
//   low accuracy: degree 5, one-part ln 2;
//   high accuracy: degree 5, table pairs that include the exponent bias, ln 2
//     in two parts and a compensated sum.
// Arguments at or below -1, very large, infinite or NaN go to the scalar
// routine: the double logarithm's accurate routine applied to 1 + x.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>
#include <type_traits>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/dln_tables.h"
#include "vm/kernels/exp/dlog1p_tables.h"
#include "vm/kernels/exp/dlog1p_formula.h"
#include "vm/kernels/exp/exp_scalars.h"
#include "vm/kernels/exp/encoding_order.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/shared/log/ln_tables.h"
#include "vm/shared/log/log_constants.h"

// ---- The scalar routine ------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_dLog1p_callout(const double* x, double* result) {
  const double y = *x + 1.0;
  return qor_zam_kernel_dLn_LA_callout(&y, result);
}

namespace qor_vm::dlog1p_ha_long {
// The high-accuracy kernel's calls of eight and more elements
// (dlog1p_ha_long.cpp).
void high(int32_t n, const double* a, double* r);
}  // namespace qor_vm::dlog1p_ha_long

namespace {

template <Accuracy A>
void kernel(int32_t n, const double* a, double* r) {
  if constexpr (A == Accuracy::Enhanced) {
    qor_vm::exp_walks::lanewise_kernel_mask_first<D2>(
        n, a, r, [](D2 x) { return formula<A>(x); }, [](D2 x) { return special(x); },
        qor_zam_kernel_dLog1p_callout, qor_vm::names::dLog1p, 0.0);
  } else {
    qor_vm::exp_walks::lanewise_kernel<D2>(
        n, a, r, [](D2 x) { return formula<A>(x); }, [](D2 x) { return special(x); },
        qor_zam_kernel_dLog1p_callout, qor_vm::names::dLog1p, 0.0);
  }
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dLog1p_LA(int32_t n, const double* a, double* r) {
  // From eight elements each block of eight is tested once before its
  // formula (dlog1p_long.cpp): the same results, flags and reports.
  if (n < 8) {
    kernel<Accuracy::Low>(n, a, r);
  } else {
    qor_vm::dlog1p_long::low(n, a, r);
  }
}
extern "C" void qor_zam_kernel_dLog1p_HA(int32_t n, const double* a, double* r) {
  // From eight elements each block of eight is tested once before its
  // formula (dlog1p_ha_long.cpp): the same results, flags and reports.
  if (n < 8) {
    kernel<Accuracy::High>(n, a, r);
  } else {
    qor_vm::dlog1p_ha_long::high(n, a, r);
  }
}
extern "C" void qor_zam_kernel_dLog1p_EP(int32_t n, const double* a, double* r) {
  // From eight elements each block of eight is tested once before its
  // formula (dlog1p_long.cpp): the same results, flags and reports.
  if (n < 8) {
    kernel<Accuracy::Enhanced>(n, a, r);
  } else {
    qor_vm::dlog1p_long::enhanced(n, a, r);
  }
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps, measured over the hard cases, random arguments and
// a search that climbed on the error from the largest ones, rounded up. Low accuracy meets
// its largest for x just above 2^-11 (the result just below it), where the reciprocal
// estimate of 1 + x gives R = 1023 and the table's -ln(1023/1024), rounded by 0.8 ulp of
// the result, nearly cancels r.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 2.59}, {kHA, 0.746}, {kEP, 2.1e+06}};
// The polynomials: the shared record's two (low and high accuracy, and the
// scalar routine), then enhanced performance's first two terms of the vector
// set on its reduced argument, r = m 2^-10 R - 1 with R the integer nearest
// the reciprocal estimate (relative error below 1.5 2^-12) of m 2^-10:
// |r| <= 2^-10 + 1.5 2^-12.
constexpr Fit kFits[] = {
    qor_vm::shared_log::kLogConstantsFits[0],
    qor_vm::shared_log::kLogConstantsFits[1],
    {"ep: ln(1 + r) on r", {-0x1.6p-10, 0x1.6p-10}, 0x1.4dp-31, Fit::kRelative, "tools/gen/exp_tables.py"},
};
// The sweeps: both signs by magnitude from 2^-60 (past the cut at 2^-31) to
// -1 and to the upper lane bound past 2^1013, and the range about 0.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-60, 0x1.fffffffffffffp+1023}, {}}, 3000, Sweep::kLogarithmic},
    {kAllSlots, {{-0x1.fffffffffffffp-1, -0x1p-60}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-0.5, 1.0}, {}}, 1000, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Log1p, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Log1p, UNARY, qor_zam_kernel_dLog1p_LA, qor_zam_kernel_dLog1p_HA,
              qor_zam_kernel_dLog1p_EP, 21.0f, 24.0f, 18.0f)
