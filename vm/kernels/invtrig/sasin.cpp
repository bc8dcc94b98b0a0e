// Float arc sine r[i] = arcsin(a[i]), in float arithmetic.
//
// The reduction of the double kernels (dasin.cpp, asin_acos.h) with four
// float lanes: the series form below |x| = 1/2, the square-root form
// pi/2 - 2 arcsin(sqrt((1 - |x|)/2)) from 1/2 on, the sign of x put back last.
//   low accuracy: square-root instruction, five coefficients;
//   high accuracy: the square root from the reciprocal-square-root estimate
//     as a head and a correction, with the low part of pi/2;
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
using qor_vm::asin_acos::kd;
using qor_vm::asin_acos::kf;

}  // namespace

// ---- The scalar routine of the three kernels ------------------------------------------------
QOR_ASIN_ACOS_FLOAT_CALLOUTS(sAsin, qor_zam_kernel_dAsin_HA_callout)

namespace {

using Reduction = qor_vm::asin_acos::AsinReduction<F4>;
using qor_vm::asin_acos::asin_reduce;

// -2 sqrt(z) in the reflected form, |x| in the series form.
F4 t_of(const Reduction& p) {
  const F4 root = square_root(p.z);
  return pick(p.reflected, -(root + root), p.y);
}

template <bool Quiet>
QOR_ALWAYS_INLINE F4 la_formula(F4 x) {
  const Reduction p = asin_reduce<Quiet>(x);
  const F4 t = t_of(p);
  const F4 pw = qor_vm::asin_acos::float_poly(p.w) * p.w;
  return xor_sign((pw * t + t) + pick(p.reflected, broadcast(kf.half_pi), broadcast(0.0f)), p.sign);
}

template <bool Quiet>
QOR_ALWAYS_INLINE F4 ep_formula(F4 x) {
  const Reduction p = asin_reduce<Quiet>(x);
  const F4 t = t_of(p);
  const F4 q = qor_vm::asin_acos::float_ep_poly(p.w);
  const F4 v = xor_sign((q * t + t) + pick(p.reflected, broadcast(kf.half_pi), broadcast(0.0f)), p.sign);
  // A NaN gives x quieted (the plain form sees no NaN).
  if constexpr (!Quiet) return v;
  return qor_vm::asin_acos::nan_from_argument(x, v);
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
QOR_ASIN_ACOS_FLOAT_LA_EP_ENTRIES(sAsin)

// The high-accuracy kernel is in sasin_ha.cpp.
extern "C" void qor_zam_kernel_sAsin_HA(int32_t n, const float* a, float* r);

// Accuracy: the error bound of each slot in ulps, the largest error over every float
// argument and the hard cases, rounded up.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA, 2.28},
                                                        {qor_vm::accuracy::kHA, 0.78},
                                                        {qor_vm::accuracy::kEP, 536}};
QOR_VM_ACCURACY(s, Asin, kAccuracyBounds, {}, qor_vm::asin_acos::kFloatSweeps, qor_vm::asin_acos::kFloatFits)

QOR_VM_FAMILY(s, Asin, UNARY, qor_zam_kernel_sAsin_LA, qor_zam_kernel_sAsin_HA, qor_zam_kernel_sAsin_EP, 5.28f, 8.8f,
              4.73f)
