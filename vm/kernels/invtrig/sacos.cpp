// Float arc cosine r[i] = arccos(a[i]), in [0, pi], in float arithmetic.
//
// The reduction of the double kernels (dacos.cpp, asin_acos.h) with four
// float lanes: the direct form below |x| = 1/2, the reflected form through
// T = 2 sqrt((1 - |x|)/2) from 1/2 on, merged into one sum.
//   low accuracy: square-root instruction, five coefficients;
//   high accuracy: the square root from the reciprocal-square-root estimate
//     as a head and a correction, with the low parts of pi/2 and pi;
//   enhanced performance: square-root instruction, three coefficients.
// Aligned frame of steps of eight; |x| >= 1 goes to the scalar routine.
// Registers renamed after allocation (rename-registers): fewer false
// dependencies between the interleaved chains for the second scheduling
// pass; measured faster in the high-accuracy kernel, the others no slower.
#pragma GCC optimize("schedule-insns", "sched-pressure", "rename-registers")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/invtrig/asin_acos.h"

namespace {

using namespace qor_vm::lanes;
using qor_vm::asin_acos::kf;

}  // namespace

// ---- The scalar routine of the three kernels ------------------------------------------------
QOR_ASIN_ACOS_FLOAT_CALLOUTS(sAcos, qor_zam_kernel_dAcos_HA_callout)

namespace {

using Reduction = qor_vm::asin_acos::AcosReduction<F4>;
using qor_vm::asin_acos::acos_reduce;
using qor_vm::asin_acos::acos_sum;

// A NaN gives |x| quieted.
template <bool Quiet>
QOR_ALWAYS_INLINE F4 la_formula(F4 x) {
  const Reduction p = acos_reduce<Quiet>(x);
  const F4 root = square_root(p.z);
  const F4 v = acos_sum<Quiet>(x, p, root + root, qor_vm::asin_acos::float_poly(p.w) * p.w);
  if constexpr (!Quiet) return v;  // the plain form sees no NaN
  return qor_vm::asin_acos::nan_with_bits_cleared(x, v, kSignBit32);
}

template <bool Quiet>
QOR_ALWAYS_INLINE F4 ep_formula(F4 x) {
  const Reduction p = acos_reduce<Quiet>(x);
  const F4 root = square_root(p.z);
  return acos_sum<Quiet>(x, p, root + root, qor_vm::asin_acos::float_ep_poly(p.w));
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
QOR_ASIN_ACOS_FLOAT_LA_EP_ENTRIES(sAcos)

// The high-accuracy kernel is in sacos_ha.cpp.
extern "C" void qor_zam_kernel_sAcos_HA(int32_t n, const float* a, float* r);

// Accuracy: the error bound of each slot in ulps, the largest error over every float
// argument and the hard cases, rounded up.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA, 1.24},
                                                        {qor_vm::accuracy::kHA, 0.80},
                                                        {qor_vm::accuracy::kEP, 533}};
QOR_VM_ACCURACY(s, Acos, kAccuracyBounds, {}, qor_vm::asin_acos::kFloatSweeps, qor_vm::asin_acos::kFloatFits)

QOR_VM_FAMILY(s, Acos, UNARY, qor_zam_kernel_sAcos_LA, qor_zam_kernel_sAcos_HA, qor_zam_kernel_sAcos_EP, 5.63f, 9.17f,
              5.14f)
