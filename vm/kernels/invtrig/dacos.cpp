// Double arc cosine r[i] = arccos(a[i]), in [0, pi].
//
// With y = |x| and z = (1 - y)/2: below y = 1/2 the direct form
// arccos(x) = pi/2 - (x + x q(y^2)), from 1/2 on the reflected form
// arccos(x) = T + T q(z) with T = 2 sqrt(z) (pi minus that for negative x);
// q(w) approximates arcsin(t)/t - 1 for t^2 = w (asin_acos.h).
//   low accuracy: square-root instruction, 11 coefficients in two chains;
//     groups of four, then single elements; |x| >= 1 settled in line;
//   enhanced performance and high accuracy: the square root from the
//     single-precision estimate refined by a short series (in high accuracy
//     as a head and a correction), the two forms merged into one sum;
//     aligned frame of steps of four with a scalar routine for |x| >= 1.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/invtrig/asin_acos.h"

namespace {

using namespace qor_vm::lanes;
using qor_vm::asin_acos::kd;

// ---- Constants ----------------------------------------------------------------------
// Low accuracy, on w in [0, 1/4]: arcsin(t)/t - 1 = c0 w + c1 w^2 + ... + c10 w^11.
struct LowAccuracy {
  double c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10;
};
constexpr LowAccuracy kla{
    .c0 = 0.1666666666668436,
    .c1 = 0.07499999995986306,
    .c2 = 0.04464286030321487,
    .c3 = 0.0303818206506924,
    .c4 = 0.02237496619471673,
    .c5 = 0.017312954892811098,
    .c6 = 0.01433167183412815,
    .c7 = 0.009333303037149583,
    .c8 = 0.01840428708759106,
    .c9 = -0.011971418716183055,
    .c10 = 0.03172574545234493,
};

}  // namespace

// ---- The scalar routine of the enhanced-performance and high-accuracy kernels ---------
// Reached only for |x| >= 1 that is not a NaN.
extern "C" int32_t qor_zam_kernel_dAcos_HA_callout(const double* px, double* result) {
  using qor_vm::asin_acos::divide;
  const double x = *px;
  if ((bits(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) {
    *result = divide(x, x);
    return (bits(x) & 0x000FFFFFFFFFFFFFull) == 0 ? ZAM_STATUS_ERRDOM : 0;
  }
  if (x == 1.0) {
    *result = 0.0;
    return 0;
  }
  if (x == -1.0) {
    *result = kd.pi + kd.pi_lo;
    return 0;
  }
  *result = qor_vm::asin_acos::quiet_nan_division();
  return ZAM_STATUS_ERRDOM;
}
extern "C" int32_t qor_zam_kernel_dAcos_EP_callout(const double* x, double* result) {
  return qor_zam_kernel_dAcos_HA_callout(x, result);
}

namespace {

// ---- Low accuracy --------------------------------------------------------------------------
QOR_ALWAYS_INLINE D2 la_formula(D2 x) {
  const D2 y = magnitude(x);
  // 1/2 <= y, and x < 0 as the sign bit the blends read, on the encodings.
  // Where they differ from the ordered comparisons, in NaN lanes (settled
  // as the element itself) and at -0 (the sum is pi/2 + 0 with either sign),
  // the results are the same.
  const I2 big = qor_vm::asin_acos::half_or_above(y);
  const I2 negative = qor_vm::asin_acos::sign_mask(x);
  const D2 z = (1.0 - y) * 0.5;
  const D2 w = pick(big, z, y * y);
  const D2 t = pick(big, square_root(z), y);
  const D2 w2 = w * w;
  const D2 even = ((((kla.c10 * w2 + kla.c8) * w2 + kla.c6) * w2 + kla.c4) * w2 + kla.c2) * w2 + kla.c0;
  const D2 odd = ((((kla.c9 * w2 + kla.c7) * w2 + kla.c5) * w2 + kla.c3) * w2 + kla.c1) * w2;
  const D2 q = even * w + odd;
  // m and c: pi/2 -/+ (t + qt) in the direct form, 2 (t + qt) or pi - that
  // in the reflected one.
  const D2 m =
      pick(big, pick(negative, broadcast(-2.0), broadcast(2.0)), pick(negative, broadcast(1.0), broadcast(-1.0)));
  const D2 c = pick(big, pick(negative, broadcast(kd.pi), broadcast(0.0)), broadcast(kd.half_pi));
  return ((q * t + t) * m) + c;
}

// ---- Enhanced performance and high accuracy -----------------------------------------------
// The reduction and the sums of the float kernel (asin_acos.h).
using Reduction = qor_vm::asin_acos::AcosReduction<D2>;
using qor_vm::asin_acos::acos_reduce;

template <bool Quiet>
QOR_ALWAYS_INLINE D2 ep_formula(D2 x) {
  const Reduction p = acos_reduce<Quiet>(x);
  D2 d, correction;
  qor_vm::asin_acos::ep_two_sqrt<Quiet>(p.z, d, correction);
  const D2 two_root = d - correction;
  const D2 q = qor_vm::asin_acos::ep_poly(p.w) * p.w;
  return qor_vm::asin_acos::acos_sum<Quiet>(x, p, two_root, q);
}

template <bool Quiet>
QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  const Reduction p = acos_reduce<Quiet>(x);
  const D2 g = qor_vm::asin_acos::root_estimate<Quiet>(p.z);
  const D2 d = pick(p.reflected, p.z + p.z, broadcast(0.0));
  D2 ph, c;
  qor_vm::asin_acos::ha_two_sqrt(d, g, ph, c);
  const D2 q = qor_vm::asin_acos::ha_poly(p.w) * p.w;
  const D2 v = qor_vm::asin_acos::acos_ha_sum(x, p, ph, c, q);
  // A NaN gives x quieted with the low 26 bits cleared, as the square root's
  // split head carries it (other copies carry it through the estimate's
  // float, without the low 29 bits). The plain form sees no NaN.
  if constexpr (!Quiet) return v;
  return qor_vm::asin_acos::nan_from_argument(x, v, 0xFFFFFFFFFC000000ull);
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dAcos_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    // |x| >= 1 or a NaN.
    auto special = [](D2 v) { return qor_vm::lanes::signed_bits(magnitude(v)) >= as_signed(bits(1.0)); };
    auto at_one = [](double v) { return v < 0.0 ? kd.pi : 0.0; };
    qor_vm::asin_acos::la_kernel(n, a, r, QOR_LANES_FN(la_formula), special, at_one, qor_vm::names::dAcos);
  });
}

extern "C" void qor_zam_kernel_dAcos_EP(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::asin_acos::domain_kernel<D2, 4, 4>(n, a, r, QOR_LANES_FN(ep_formula<true>), QOR_LANES_FN(ep_formula<false>),
                                               qor_zam_kernel_dAcos_EP_callout, qor_vm::names::dAcos);
  });
}

extern "C" void qor_zam_kernel_dAcos_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::asin_acos::domain_kernel<D2, 4, 4>(n, a, r, QOR_LANES_FN(ha_formula<true>), QOR_LANES_FN(ha_formula<false>),
                                               qor_zam_kernel_dAcos_HA_callout, qor_vm::names::dAcos);
  });
}

// Accuracy: the error bound of each slot in ulps, the largest error over the hard cases
// and over 7 x 10^6 random arguments against MPFR (the long sweep's sample
// and six more; also over 3 x 10^8 (low accuracy) and 5 x 10^8 (high
// accuracy) arguments of [-1, 1], denser where the errors are largest),
// rounded up.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA, 3.3},
                                                        {qor_vm::accuracy::kHA, 0.86},
                                                        {qor_vm::accuracy::kEP, 4.84e+06}};
// The polynomials: the low-accuracy one of this file (t + t w q(w) against
// arcsin t, t = sqrt(w), on w = min(y^2, z) <= 1/4, relative, measured in
// MPFR) and those of asin_acos.h.
constexpr qor_vm::accuracy::Fit kFits[] = {
    {"la: arcsin t on w = t^2", {0.0, 0.25}, 2.5e-16, qor_vm::accuracy::Fit::kRelative, nullptr},
    qor_vm::asin_acos::kEpArcsinFit,
    qor_vm::asin_acos::kHaArcsinFit,
    qor_vm::asin_acos::kEpRootFit,
    qor_vm::asin_acos::kHaRootFit,
};
QOR_VM_ACCURACY(d, Acos, kAccuracyBounds, {}, qor_vm::asin_acos::kDoubleSweeps, kFits)

QOR_VM_FAMILY(d, Acos, UNARY, qor_zam_kernel_dAcos_LA, qor_zam_kernel_dAcos_HA, qor_zam_kernel_dAcos_EP, 22.43f,
              27.48f, 15.46f)
