// Float hyperbolic sine r[i] = sinh(a[i]), in float arithmetic; every kernel
// computes on |x| and ORs the sign of x back in.
//
//   low accuracy and enhanced performance: no table; |x| = N ln2 + r with
//     2^N/2 and 2^-N/2 on the exponent field of 0.5, sinh = sinh(N) (1 +
//     even(r)) + cosh(N) odd(r) with longer (low accuracy) or coarse
//     (enhanced performance) polynomials; steps of sixteen;
//   high accuracy (ssinh_ha.h, ssinh_ha.cpp): 256 cubic segments about
//     k ln2/16 (for k < 32 the linear term |x| added on its own), the last
//     sixteen repeated with a power of two beyond segment 255; steps of
//     eight (blocks of 32 in calls of 32 and more).
// Aligned frame; large magnitudes, infinities and NaNs go to the scalar
// routine, the double one on the widened argument, which reports overflow.
// Under flush-to-zero the enhanced-performance kernel takes the normal |x|
// below 2^-100 as their results (its polynomial would fall below the normal
// range just above 2^-126).
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/encodings.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/cosh_sinh_fits.h"
#include "vm/kernels/hyp/cosh_sinh_scalar.h"
#include "vm/kernels/hyp/float_cosh_sinh_declarations.h"
#include "vm/kernels/hyp/ssinh_constants.h"
#include "vm/kernels/hyp/ssinh_ha.h"
#include "vm/kernels/hyp/walks.h"

namespace {

using namespace qor_vm::lanes;

using qor_vm::ssinh::k;

constexpr uint32_t kHalf = 0x3F000000u;

}  // namespace

// ---- The scalar routine ----------------------------------------------------------------------------
// The double routine on the widened argument, with the float overflow bound
// and the float form of the double-double step.
extern "C" int32_t qor_zam_kernel_sSinh_callout(const float* x, float* result) {
  if ((bits(*x) & 0x7F800000u) == 0x7F800000u) {
    *result = *x + *x;
    return 0;
  }
  double value;
  const int32_t status = qor_vm::hyp::sinh_scalar<true>(*x, qor_vm::hyp::ks.float_overflow, value);
  *result = static_cast<float>(value);
  return status;
}

namespace {

// ---- Low accuracy and enhanced performance ----------------------------------------------------
struct Reduced {
  F4 r, sinh_n, cosh_n;
};
QOR_ALWAYS_INLINE Reduced reduce(F4 a) {
  const F4 t = a * k.inv_ln2 + k.shifter;
  const F4 n = t - k.shifter;
  const U4 p = bits(t) << 23;
  const F4 plus = from_bits(kHalf + p), minus = from_bits(kHalf - p);
  return {(a - n * k.ln2_hi) - n * k.ln2_lo, plus - minus, plus + minus};
}

QOR_ALWAYS_INLINE F4 la_formula(F4 x) {
  const Reduced p = reduce(magnitude(x));
  const F4 r2 = p.r * p.r;
  const F4 sn = ((k.la_o5 * r2 + k.la_o3) * r2) * p.r + p.r;
  const F4 ch = ((k.la_e6 * r2 + k.la_e4) * r2 + 0.5f) * r2;
  return or_sign((p.cosh_n * sn + ch * p.sinh_n) + p.sinh_n, sign_of(x));
}

QOR_ALWAYS_INLINE F4 ep_formula(F4 x) {
  const Reduced p = reduce(magnitude(x));
  const F4 r2 = p.r * p.r;
  const F4 u = (k.ep_s3 * r2 + k.ep_s1) * p.cosh_n;
  const F4 v = ((k.ep_c4 * r2 + k.ep_c2) * p.sinh_n) * p.r;
  return or_sign(p.r * (v + u) + p.sinh_n, sign_of(x));
}

// Under flush-to-zero the result r (v + u) of a normal |x| just above
// 2^-126 falls below the normal range (ep_s1 is a little under 1) and would
// be flushed; sinh(x) rounds to x there.
QOR_ALWAYS_INLINE F4 ep_formula_flush(F4 x) { return tiny_normals_as_results(x, ep_formula(x)); }

QOR_ALWAYS_INLINE uint32_t la_ep_flags(F4 x) { return lane_mask(as_signed(bits(magnitude(x))) > k.la_ep_bound); }

template <int32_t Step, typename Formula, typename Flags>
void run(int32_t n, const float* a, float* r, Formula formula, Flags flags) {
  qor_vm::hyp::reported_walk<F4, Step>(n, a, r, formula, flags, qor_zam_kernel_sSinh_callout, qor_vm::names::sSinh);
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sSinh_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(
      n, [&] { run<16>(n, a, r, QOR_LANES_FN(la_formula), QOR_LANES_FN(la_ep_flags)); });
}

extern "C" void qor_zam_kernel_sSinh_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n >= qor_vm::ssinh::kHighLongFrom) qor_vm::ssinh::run_high_long(n, a, r);
    else run_high(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sSinh_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      run<16>(n, a, r, QOR_LANES_FN(ep_formula_flush), QOR_LANES_FN(la_ep_flags));
    else
      run<16>(n, a, r, QOR_LANES_FN(ep_formula), QOR_LANES_FN(la_ep_flags));
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 2.03}, {kHA, 0.71}, {kEP, 1080}};
// The shared polynomials and the high-accuracy cubics, whose row the
// generator writes beside them.
constexpr Fit kFits[] = {qor_vm::hyp::kFloatCoshSinhFits[0], qor_vm::hyp::kFloatCoshSinhFits[1],
                         qor_vm::hyp::kFloatCoshSinhFits[2], qor_vm::hyp::kFloatCoshSinhFits[3],
                         qor_vm::hyp::kFloatCoshSinhFits[4], qor_vm::hyp_tables::sinh_s_ha_fits[0]};
}  // namespace
QOR_VM_ACCURACY(s, Sinh, kBounds, {}, qor_vm::hyp::kFloatCoshSinhSweeps, kFits)

QOR_VM_FAMILY(s, Sinh, UNARY, qor_zam_kernel_sSinh_LA, qor_zam_kernel_sSinh_HA, qor_zam_kernel_sSinh_EP, 6.33f, 9.56f,
              5.17f)
