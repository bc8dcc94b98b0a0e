// Double inverse complementary error function r[i] = erfc^-1(a[i]).
//
// The inverse normal kernels' scheme applied to x = 2p, since
// erfc^-1(x) = -Phi^-1(x/2)/sqrt(2): q = min(x, 2 - x) picks the interval,
// the interval's polynomial approximates H(q) = erfc^-1(q)/(q - 1), and the
// result is (x - 1) H_k(z). The low- and high-accuracy polynomials are those
// of the inverse error function with the opposite sign (erfc^-1(q) =
// erfinv(1 - q)), so those kernels read that table and multiply by the
// negated factor, which gives the same bits. Arguments below 2^-53 go to the
// tail core. No mode is read and MXCSR is left as the caller set it.
// The vectors of a block are independent: scheduling before register
// allocation interleaves their chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/special/derfcinv_tables.h"
#include "vm/kernels/special/derfinv_tables.h"
#include "vm/kernels/special/inverse_normal.h"
#include "vm/kernels/special/inverse_special.h"
#include "vm/kernels/special/invnorm_tail_tables.h"
#include "vm/kernels/special/special.h"

extern "C" int32_t qor_zam_kernel_dErfcInv_callout(const double* a, double* r);

namespace {

using namespace qor_vm::special;
namespace central = qor_vm::special::inverse_normal;
namespace tables = qor_vm::special_tables;

// x in [2^-53, 2): upper words 0x3CA00000 .. 0x3FFFFFFF; s = x. The low- and
// high-accuracy tables are those of the inverse error function, negated.
constexpr central::CentralKernel kKernel{.range = {.low = 0x3CA00000, .high = 0x3FFFFFFF, .stand_in = 0.5},
                                         .doubled = false, .negated = true, .low = tables::erfinv_la,
                                         .high = tables::erfinv_ha, .enhanced = tables::erfcinv_ep,
                                         .callout = &qor_zam_kernel_dErfcInv_callout,
                                         .name = qor_vm::names::dErfcInv};

}  // namespace

// ---- The scalar routine --------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_dErfcInv_callout(const double* a, double* r) {
  return inverse_special(*a, 2.0, 1.0, qor_zam_kernel_ErfcInvTail, r);
}

// ---- Kernels ----------------------------------------------------------------------------
QOR_CENTRAL_KERNEL_ENTRIES(dErfcInv, kKernel)

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result, the intervals the accuracy
// harness sweeps, and the polynomials: the inverse error function's low- and
// high-accuracy rows (read negated), this kernel's enhanced-performance rows
// and the tail core's (x below 2^-53).
namespace {

namespace accuracy = qor_vm::accuracy;

// Low accuracy: 2.6832 ulps at 0x1.200d531474fd7p-2.
constexpr accuracy::Bound kBounds[] = {
    {accuracy::kLA, 2.69}, {accuracy::kHA, 0.503}, {accuracy::kEP, 6.27e+07}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{0.0, 2.0}}, 600, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-53, 0x1p0}}, 1000, accuracy::Sweep::kLogarithmic}};
constexpr accuracy::Fit kFits[] = {tables::erfinv_la_fit, tables::erfinv_ha_fit, tables::erfcinv_ep_fit,
                                   tables::erfcinv_tail_fit};

}  // namespace

QOR_VM_ACCURACY(d, ErfcInv, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, ErfcInv, UNARY, qor_zam_kernel_dErfcInv_LA, qor_zam_kernel_dErfcInv_HA,
              qor_zam_kernel_dErfcInv_EP, 24.6f, 34.57f, 13.84f)
