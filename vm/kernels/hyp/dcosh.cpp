// Double hyperbolic cosine r[i] = cosh(a[i]).
//
// With y = |x| = N ln2/K + r (K = 256 or 128, N the nearest integer, found
// by the shifter): A = 2^(N/K)/2 and B = 2^(-N/K)/2 from the table with the
// power of two on the exponent field, and
//   cosh(y) = A e^r + B e^-r = (A + B)(1 + even(r)) + (A - B) odd(r).
//   low accuracy and enhanced performance (one kernel in both slots): a
//     257-entry table of 2^(j/256)/2, odd polynomial to degree 3, even to 4;
//   high accuracy: (H, L, M) = 2^(j/128)/2 in two parts and 2^(-j/128)/2,
//     odd to degree 5, even to 4, plus the low part.
// Aligned frame of steps of eight; |x| from 707.7001953125 on, infinities and
// NaNs go to the scalar routine (cosh_sinh_scalar.h), which reports overflow.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/cosh_sinh_scalar.h"
#include "vm/kernels/hyp/exp_tables.h"
#include "vm/kernels/hyp/walks.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::hyp_tables;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  double shifter;  // 1.5 2^52
  // Low accuracy and enhanced performance: N/256 steps.
  double ep_k, ep_ln2_hi, ep_ln2_lo;  // 256/ln2; ln2/256 (high part with 18 zero bits)
  double ep_c2, ep_c3, ep_c4;         // on |r| <= ln2/512
  // High accuracy: N/128 steps.
  double ha_k, ha_ln2_hi, ha_ln2_lo;
  double ha_c2, ha_c3, ha_c4, ha_c5;  // on |r| <= ln2/256
  int64_t lane_bound;                 // upper word of 707.7001953125 minus one
};
constexpr Constants k{
    .shifter = 6755399441055744.0,
    .ep_k = 369.3299304675746,
    .ep_ln2_hi = 0.0027076061741126978,
    .ep_ln2_lo = -5.0411407304988844e-14,
    .ep_c2 = 0.49999999999996786,
    .ep_c3 = 0.16666667931939172,
    .ep_c4 = 0.04166668084090936,
    .ha_k = 184.6649652337873,
    .ha_ln2_hi = 0.005415212348111709,
    .ha_ln2_lo = 1.2864023111638346e-14,
    .ha_c2 = 0.4999999999999907,
    .ha_c3 = 0.16666666666667068,
    .ha_c4 = 0.04166667684789458,
    .ha_c5 = 0.008333333815450051,
    .lane_bound = 0x40861D99,
};

constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;

}  // namespace

// ---- The scalar routine ----------------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_dCosh_callout(const double* x, double* y) {
  return qor_vm::hyp::cosh_scalar(*x, qor_vm::hyp::ks.overflow, *y);
}

namespace {

// ---- Vector paths ---------------------------------------------------------------------------------
QOR_ALWAYS_INLINE D2 ep_formula(D2 x) {
  const D2 y = magnitude(x);
  const D2 t = y * k.ep_k + k.shifter;
  const D2 n = t - k.shifter;
  const U2 index = bits(t) & 0xFF;
  const U2 e = (bits(t) << 44) & kExponentMask;
  const D2 a = from_bits(bits(lookup(tables::cosh_ep_halves, index)) + e);
  const D2 b = from_bits(bits(lookup(tables::cosh_ep_halves, 256 - index)) - e - 0x0010000000000000ull);
  const D2 r = (y - n * k.ep_ln2_hi) - n * k.ep_ln2_lo;
  const D2 r2 = r * r;
  const D2 odd = (k.ep_c3 * r2) * r + r;
  const D2 even = (k.ep_c4 * r2 + k.ep_c2) * r2;
  return (even * (a + b) + odd * (a - b)) + (a + b);
}

QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  const D2 y = magnitude(x);
  const D2 t = y * k.ha_k + k.shifter;
  const D2 n = t - k.shifter;
  const U2 row = (bits(t) & 0x7F) * 3;
  const U2 e = (bits(t) << 45) & kExponentMask;
  const D2 a = from_bits(bits(lookup(tables::cosh_ha_rows, row)) + e);
  const D2 a_lo = from_bits(bits(lookup(tables::cosh_ha_rows + 1, row)) + e);
  const D2 b = from_bits(bits(lookup(tables::cosh_ha_rows + 2, row)) - e);
  const D2 r = (y - n * k.ha_ln2_hi) - n * k.ha_ln2_lo;
  const D2 r2 = r * r;
  const D2 odd = ((k.ha_c5 * r2 + k.ha_c3) * r2) * r + r;
  const D2 even = ((k.ha_c4 * r2 + k.ha_c2) * r2) * (a + b) + a_lo;
  return ((odd * (a - b) + even) + b) + a;
}

// |x| >= 707.7001953125, infinities and NaNs.
QOR_ALWAYS_INLINE uint32_t flags(D2 x) { return lane_mask(high_word(magnitude(x)) > k.lane_bound); }

template <typename Formula>
void run(int32_t n, const double* a, double* r, Formula formula) {
  qor_vm::hyp::reported_walk<D2, 8>(n, a, r, formula, QOR_LANES_FN(flags), qor_zam_kernel_dCosh_callout,
                                    qor_vm::names::dCosh);
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dCosh_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { run(n, a, r, QOR_LANES_FN(ep_formula)); });
}

extern "C" void qor_zam_kernel_dCosh_EP(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { run(n, a, r, QOR_LANES_FN(ep_formula)); });
}

extern "C" void qor_zam_kernel_dCosh_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { run(n, a, r, QOR_LANES_FN(ha_formula)); });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over the hard cases
// and over 7 x 10^6 random arguments against MPFR (the long sweep's sample
// and six more), rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA | kEP, 1.5}, {kHA, 0.76}};
// The scalar polynomial of the shared record it computes with.
constexpr std::span<const Fit> kFits(qor_vm::shared_exp::kExp64Fits + 1, 1);
}  // namespace
QOR_VM_ACCURACY(d, Cosh, kBounds, {}, {}, kFits)

QOR_VM_FAMILY(d, Cosh, UNARY, qor_zam_kernel_dCosh_LA, qor_zam_kernel_dCosh_HA, qor_zam_kernel_dCosh_EP, 14.2f,
              16.65f, 14.19f)
