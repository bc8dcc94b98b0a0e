// Double inverse normal distribution r[i] = Phi^-1(a[i]).
//
// q = 2 min(p, 1 - p) (exact) picks one of four (low and high accuracy) or
// sixteen (enhanced performance) intervals per binade of q from its bits,
// and the interval's polynomial G_k(z) in the position z of q approximates
// G(q) = Phi^-1(q/2)/(q - 1); the result is (2p - 1) G_k(z). This reaches
// from p = 2^-54 to the largest double below 1 without a logarithm. Smaller
// positive p go to the tail core, and the special values to the scalar
// routine. The kernels read no mode and leave MXCSR as the caller set it.
//   low accuracy: degree 11 on 212 intervals, one rounding of G w;
//   high accuracy: degree 14, constant and linear terms as 26-bit heads and
//     tails, the product with w split;
//   enhanced performance: degree 3 on 848 intervals.
// The vectors of a block are independent: scheduling before register
// allocation interleaves their chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/special/dcdfnorminv_tables.h"
#include "vm/kernels/special/inverse_normal.h"
#include "vm/kernels/special/inverse_special.h"
#include "vm/kernels/special/invnorm_tail_tables.h"
#include "vm/kernels/special/special.h"

extern "C" int32_t qor_zam_kernel_dCdfNormInv_callout(const double* a, double* r);

namespace {

using namespace qor_vm::special;
namespace central = qor_vm::special::inverse_normal;
namespace tables = qor_vm::special_tables;

// p in [2^-54, 1): upper words 0x3C900000 .. 0x3FEFFFFF; s = 2p.
constexpr central::CentralKernel kKernel{.range = {.low = 0x3C900000, .high = 0x3FEFFFFF, .stand_in = 0.25},
                                         .doubled = true, .negated = false, .low = tables::cdfnorminv_la,
                                         .high = tables::cdfnorminv_ha, .enhanced = tables::cdfnorminv_ep,
                                         .callout = &qor_zam_kernel_dCdfNormInv_callout,
                                         .name = qor_vm::names::dCdfNormInv};

}  // namespace

// ---- The scalar routine --------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_dCdfNormInv_callout(const double* a, double* r) {
  return inverse_special(*a, 1.0, -1.0, qor_zam_kernel_CdfNormInvTail, r);
}

// ---- Kernels ----------------------------------------------------------------------------
QOR_CENTRAL_KERNEL_ENTRIES(dCdfNormInv, kKernel)

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result, the intervals the accuracy
// harness sweeps, and the polynomials: the central tables' and the tail
// core's (p below 2^-54).
namespace {

namespace accuracy = qor_vm::accuracy;

// Low accuracy: 2.6984 ulps at 0x1.df61514923298p-6, in the last quarter of the binade of
// q from 2^-5 (p near 0.0292).
constexpr accuracy::Bound kBounds[] = {
    {accuracy::kLA, 2.71}, {accuracy::kHA, 0.504}, {accuracy::kEP, 4.43e+07}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{0.0, 1.0}}, 600, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-54, 0x1p-1}}, 1000, accuracy::Sweep::kLogarithmic}};
constexpr accuracy::Fit kFits[] = {tables::cdfnorminv_la_fit, tables::cdfnorminv_ha_fit, tables::cdfnorminv_ep_fit,
                                   tables::cdfnorminv_tail_fit};

}  // namespace

QOR_VM_ACCURACY(d, CdfNormInv, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, CdfNormInv, UNARY, qor_zam_kernel_dCdfNormInv_LA, qor_zam_kernel_dCdfNormInv_HA,
              qor_zam_kernel_dCdfNormInv_EP, 24.35f, 34.95f, 13.47f)
