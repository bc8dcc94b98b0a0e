// Double arc sine r[i] = arcsin(a[i]).
//
// With y = |x|: below 1/2 the series form arcsin(y) = y + y w P(w), w = y^2;
// from 1/2 on arcsin(y) = pi/2 - 2 arcsin(sqrt(u)), u = (1 - y)/2, that is
// pi/2 + T + T w P(w) with T = -2 sqrt(u) and w = u (asin_acos.h); the sign
// of x goes back on last.
//   low accuracy: square-root instruction, 12 coefficients in two chains;
//     groups of four, then single elements; |x| >= 1 settled in line (and
//     1/2 itself takes the series form);
//   enhanced performance and high accuracy: the square root from the
//     single-precision estimate refined by a short series (in high accuracy
//     as a head and a correction carried into the sum with the low part of
//     pi/2); aligned frame of steps of four with a scalar routine for |x| >= 1.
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
// Low accuracy, on z in [0, 1/4]: arcsin(t)/t - 1 = a1 z + a2 z^2 + ... + a12 z^12.
struct LowAccuracy {
  double a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12;
};
constexpr LowAccuracy kla{
    .a1 = 0.16666666666665336,
    .a2 = 0.07500000000354816,
    .a3 = 0.04464285681305934,
    .a4 = 0.030381959787539287,
    .a5 = 0.02237174200149367,
    .a6 = 0.017359952939987666,
    .a7 = 0.013882728324248259,
    .a8 = 0.012186012918681172,
    .a9 = 0.006453933798726034,
    .a10 = 0.01973445090458842,
    .a11 = -0.016553107264043156,
    .a12 = 0.03214115425215857,
};

}  // namespace

// ---- The scalar routine of the enhanced-performance and high-accuracy kernels ---------
// Reached only for |x| >= 1 that is not a NaN.
extern "C" int32_t qor_zam_kernel_dAsin_HA_callout(const double* px, double* result) {
  using qor_vm::asin_acos::divide;
  const double x = *px;
  const double y = from_bits(bits(x) & ~kSignBit64);
  if (y == __builtin_inf()) {
    *result = divide(x, x);
    return ZAM_STATUS_ERRDOM;
  }
  if (y > 1.0) {
    *result = qor_vm::asin_acos::quiet_nan_division();
    return ZAM_STATUS_ERRDOM;
  }
  *result = from_bits(bits(kd.half_pi) | (bits(x) & kSignBit64));
  return 0;
}
extern "C" int32_t qor_zam_kernel_dAsin_EP_callout(const double* x, double* result) {
  return qor_zam_kernel_dAsin_HA_callout(x, result);
}

namespace {

// ---- Low accuracy --------------------------------------------------------------------------
QOR_ALWAYS_INLINE D2 la_formula(D2 x) {
  const D2 y = magnitude(x);
  // 1/2 < y, on the encoding (also in NaN lanes, which are settled as the
  // element itself).
  const I2 big = qor_vm::lanes::signed_bits(y) > as_signed(bits(0.5));
  const D2 half_rest = (1.0 - y) * 0.5;
  const D2 z = pick(big, half_rest, y * y);
  const D2 t = pick(big, square_root(half_rest), y);
  const D2 z2 = z * z;
  const D2 even = ((((((kla.a12 * z2 + kla.a10) * z2 + kla.a8) * z2 + kla.a6) * z2 + kla.a4) * z2 + kla.a2) * z2);
  const D2 odd = (((((kla.a11 * z2 + kla.a9) * z2 + kla.a7) * z2 + kla.a5) * z2 + kla.a3) * z2 + kla.a1) * z;
  const D2 q = even + odd;
  const D2 m = pick(big, broadcast(-2.0), broadcast(1.0));
  const D2 c = pick(big, broadcast(kd.half_pi), broadcast(0.0));
  return or_sign(((t * q + t) * m) + c, sign_of(x));
}

// ---- Enhanced performance and high accuracy -----------------------------------------------
using Reduction = qor_vm::asin_acos::AsinReduction<D2>;
using qor_vm::asin_acos::asin_reduce;

template <bool Quiet>
QOR_ALWAYS_INLINE D2 ep_formula(D2 x) {
  const Reduction p = asin_reduce<Quiet>(x);
  D2 d, correction;
  qor_vm::asin_acos::ep_two_sqrt<Quiet>(p.z, d, correction);
  const D2 t = pick(p.reflected, correction - d, p.y);
  const D2 pw = qor_vm::asin_acos::ep_poly(p.w) * p.w;
  return qor_vm::asin_acos::asin_sum(p, t, pw);
}

template <bool Quiet>
QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  const Reduction p = asin_reduce<Quiet>(x);
  const D2 g = qor_vm::asin_acos::root_estimate<Quiet>(p.z);
  D2 ph, c;
  qor_vm::asin_acos::ha_two_sqrt(p.z + p.z, g, ph, c);
  const D2 v = qor_vm::asin_acos::asin_ha_sum(p, ph, c, QOR_LANES_FN(qor_vm::asin_acos::ha_poly));
  // A NaN gives x quieted (the plain form sees no NaN).
  if constexpr (!Quiet) return v;
  return qor_vm::asin_acos::nan_with_argument_bits(x, v);
}

// The plain form of ha_formula on the eight elements from a, results to r:
// the four vectors loaded (r may be a), then two at a time computed, their
// chains scheduled together, and stored. Kept a loop: unrolled, the
// compiler interleaves the pairs' chains, which spills.
QOR_ALWAYS_INLINE void ha_steps(const double* a, double* r) {
  D2 x[4];
  for (int32_t k = 0; k < 4; ++k) x[k] = Memory<D2>::load(a + 2 * k);
#pragma GCC unroll 1
  for (int32_t g = 0; g < 4; g += 2) {
    const D2 y0 = ha_formula<false>(x[g]);
    const D2 y1 = ha_formula<false>(x[g + 1]);
    Memory<D2>::store(r + 2 * g, y0);
    Memory<D2>::store(r + 2 * g + 2, y1);
  }
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dAsin_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    auto special = [](D2 v) { return high_word(magnitude(v)) >= 0x3FF00000; };
    auto at_one = [](double v) { return from_bits(bits(kd.half_pi) | (bits(v) & kSignBit64)); };
    qor_vm::asin_acos::la_kernel(n, a, r, QOR_LANES_FN(la_formula), special, at_one, qor_vm::names::dAsin);
  });
}

extern "C" void qor_zam_kernel_dAsin_EP(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::asin_acos::domain_kernel<D2, 4, 4>(n, a, r, QOR_LANES_FN(ep_formula<true>), QOR_LANES_FN(ep_formula<false>),
                                               qor_zam_kernel_dAsin_EP_callout, qor_vm::names::dAsin);
  });
}

namespace {
// Calls of kLongCall elements and more, out of line: the walk of
// domain_kernel_long (asin_acos.h), a double step with every |x| < 1 through
// ha_steps.
constexpr int32_t kLongCall = 32;
__attribute__((noinline)) void ha_long(int32_t n, const double* a, double* r) {
  qor_vm::asin_acos::domain_kernel_long(
      n, a, r, QOR_LANES_FN(ha_formula<true>), QOR_LANES_FN(ha_formula<false>),
      [](const double* x, double* y) __attribute__((always_inline)) { ha_steps(x, y); }, qor_zam_kernel_dAsin_HA_callout,
      qor_vm::names::dAsin);
}
}  // namespace

extern "C" void qor_zam_kernel_dAsin_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n >= kLongCall) {
      ha_long(n, a, r);
      return;
    }
    qor_vm::asin_acos::domain_kernel<D2, 4, 4>(n, a, r, QOR_LANES_FN(ha_formula<true>), QOR_LANES_FN(ha_formula<false>),
                                               qor_zam_kernel_dAsin_HA_callout, qor_vm::names::dAsin);
  });
}

// Accuracy: the error bound of each slot in ulps, the largest error over the hard cases
// and over 7 x 10^6 random arguments against MPFR (the long sweep's sample
// and six more; for low and high accuracy also over 5 x 10^8 arguments of
// [-1, 1] each, denser where the errors are largest), rounded up.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA, 2.32},
                                                        {qor_vm::accuracy::kHA, 0.9},
                                                        {qor_vm::accuracy::kEP, 4.75e+06}};
// The polynomials: the low-accuracy one of this file (t + t w q(w) against
// arcsin t, t = sqrt(w), on w = min(y^2, z) <= 1/4, relative, measured in
// MPFR) and those of asin_acos.h.
constexpr qor_vm::accuracy::Fit kFits[] = {
    {"la: arcsin t on w = t^2", {0.0, 0.25}, 1.8e-17, qor_vm::accuracy::Fit::kRelative, nullptr},
    qor_vm::asin_acos::kEpArcsinFit,
    qor_vm::asin_acos::kHaArcsinFit,
    qor_vm::asin_acos::kEpRootFit,
    qor_vm::asin_acos::kHaRootFit,
};
QOR_VM_ACCURACY(d, Asin, kAccuracyBounds, {}, qor_vm::asin_acos::kDoubleSweeps, kFits)

QOR_VM_FAMILY(d, Asin, UNARY, qor_zam_kernel_dAsin_LA, qor_zam_kernel_dAsin_HA, qor_zam_kernel_dAsin_EP, 21.82f,
              25.1f, 14.15f)
