// Float hyperbolic sine r[i] = sinh(a[i]), in float arithmetic; every kernel
// computes on |x| and ORs the sign of x back in.
//
//   low accuracy and enhanced performance: no table; |x| = N ln2 + r with
//     2^N/2 and 2^-N/2 on the exponent field of 0.5, sinh = sinh(N) (1 +
//     even(r)) + cosh(N) odd(r) with longer (low accuracy) or coarse
//     (enhanced performance) polynomials; steps of sixteen (the blocks
//     without a flagged lane four vectors at a time, float_cosh_sinh_blocks.h);
//   high accuracy (ssinh_ha.h, ssinh_ha.cpp): 256 cubic segments about
//     k ln2/16 (for k < 32 the linear term |x| added on its own), the last
//     sixteen repeated with a power of two beyond segment 255; steps of
//     eight (from 32 elements the clean steps of sixteen in one asm loop).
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
#include "vm/kernels/hyp/float_cosh_sinh_blocks.h"
#include "vm/kernels/hyp/float_cosh_sinh_declarations.h"
#include "vm/kernels/hyp/ssinh_constants.h"
#include "vm/kernels/hyp/ssinh_formulas.h"
#include "vm/kernels/hyp/ssinh_ha.h"
#include "vm/kernels/hyp/walks.h"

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
// Under flush-to-zero the result r (v + u) of a normal |x| just above
// 2^-126 falls below the normal range (ep_s1 is a little under 1) and would
// be flushed; sinh(x) rounds to x there.
QOR_ALWAYS_INLINE F4 ep_formula_flush(F4 x) { return tiny_normals_as_results(x, ep_formula(x)); }

// ---- Clean blocks at low accuracy and enhanced performance ----------------------------------
// The constants of la_formula and ep_formula in every lane, for the short
// calls' blocks.
struct BlockVectors {
  qor_vm::hyp::HalfPowerVectors reduction;
  Splat<float> la_o3, la_o5, la_e4, la_e6, half;
  Splat<float> ep_s1, ep_s3, ep_c2, ep_c4;
};
constexpr BlockVectors kBlockVectors{
    {splat(~kSignBit32), splat(kHalf), splat(k.inv_ln2), splat(k.shifter), splat(k.ln2_hi), splat(k.ln2_lo)},
    splat(k.la_o3),
    splat(k.la_o5),
    splat(k.la_e4),
    splat(k.la_e6),
    splat(0.5f),
    splat(k.ep_s1),
    splat(k.ep_s3),
    splat(k.ep_c2),
    splat(k.ep_c4)};

// la_formula, ep_formula and ep_formula_flush on a clean vector x, each
// constant read from kBlockVectors where it is used (the record's address
// tied to x, so that no constant is held across the vectors): a call of
// fewer than 32 elements, which meets at most one block of sixteen, pays for
// no broadcast before its first element. The magnitudes are formed again
// here, so that the block holds only its arguments; the sign of x is the
// bits in which x and |x| differ.
enum class Formula { kLowAccuracy, kEnhanced, kEnhancedFlush };
template <Formula F>
struct OperandFormula {
  QOR_ALWAYS_INLINE F4 operator()(F4 x, F4) const {
    const BlockVectors* c = &unhoisted(kBlockVectors, x);
    const F4 y = from_bits(bits(x) & operand(c->reduction.magnitude));
    const qor_vm::hyp::HalfPowers p = qor_vm::hyp::half_powers(y, c);
    const F4 r2 = p.r * p.r;
    const F4 sinh_n = p.plus - p.minus, cosh_n = p.plus + p.minus;
    const U4 sign = bits(x) ^ bits(y);
    if constexpr (F == Formula::kLowAccuracy) {
      const F4 sn = ((operand(c->la_o5) * r2 + operand(c->la_o3)) * r2) * p.r + p.r;
      const F4 ch = ((operand(c->la_e6) * r2 + operand(c->la_e4)) * r2 + operand(c->half)) * r2;
      return or_sign((cosh_n * sn + ch * sinh_n) + sinh_n, sign);
    } else {
      const F4 u = (operand(c->ep_s3) * r2 + operand(c->ep_s1)) * cosh_n;
      const F4 v = ((operand(c->ep_c4) * r2 + operand(c->ep_c2)) * sinh_n) * p.r;
      const F4 result = or_sign(p.r * (v + u) + sinh_n, sign);
      if constexpr (F == Formula::kEnhancedFlush) return tiny_normals_as_results(x, result);
      return result;
    }
  }
};

// The kernel's own formula for each case.
template <Formula F>
QOR_ALWAYS_INLINE F4 formula_of(F4 x) {
  if constexpr (F == Formula::kLowAccuracy) return la_formula(x);
  else if constexpr (F == Formula::kEnhanced) return ep_formula(x);
  else return ep_formula_flush(x);
}

// Calls of kBlocksFrom elements and more: their blocks take the formula as
// it is, its constants held by the compiler for the whole loop. Shorter
// calls that meet a block (one of sixteen) take OperandFormula, the others
// the plain walk (the units of clean_block_walk without its blocks). One
// function for each formula and length; the plain walk's frame in the
// kernel itself. The short calls' units, but for a clean block, take their
// flagged case out of line (clean_block_walk<true>, short_walk).
enum class Length { kShort, kMiddle, kLong };
constexpr int32_t kBlocksFrom = 32;
template <Formula F, Length L>
[[gnu::noinline]] void walk_of(int32_t n, const float* a, float* r) {
  const auto formula = QOR_LANES_FN(formula_of<F>);
  if constexpr (L == Length::kLong && F == Formula::kLowAccuracy) {
    qor_vm::hyp::ssinh_long::low(n, a, r);
  } else if constexpr (L == Length::kLong && F == Formula::kEnhanced) {
    qor_vm::hyp::ssinh_long::enhanced(n, a, r);
  } else if constexpr (L == Length::kLong) {
    const auto as_it_is = [formula](F4 x, F4) { return formula(x); };
    qor_vm::hyp::clean_block_walk(n, a, r, formula, QOR_LANES_FN(la_ep_flags), QOR_LANES_FN(la_ep_clean), as_it_is,
                                  qor_zam_kernel_sSinh_callout, qor_vm::names::sSinh);
  } else if constexpr (L == Length::kMiddle) {
    qor_vm::hyp::clean_block_walk<true>(n, a, r, formula, QOR_LANES_FN(la_ep_flags), QOR_LANES_FN(la_ep_clean),
                                  OperandFormula<F>{}, qor_zam_kernel_sSinh_callout, qor_vm::names::sSinh);
  } else {
    qor_vm::hyp::short_walk(n, a, r, formula, QOR_LANES_FN(la_ep_flags), qor_zam_kernel_sSinh_callout, qor_vm::names::sSinh);
  }
}
template <Length L>
QOR_ALWAYS_INLINE void la_frame(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { walk_of<Formula::kLowAccuracy, L>(n, a, r); });
}
template <Length L>
QOR_ALWAYS_INLINE void ep_frame(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    // Under flush-to-zero every call takes the long calls' walk.
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      walk_of<Formula::kEnhancedFlush, Length::kLong>(n, a, r);
    else
      walk_of<Formula::kEnhanced, L>(n, a, r);
  });
}
template <Length L>
[[gnu::noinline]] void la_call(int32_t n, const float* a, float* r) {
  la_frame<L>(n, a, r);
}
template <Length L>
[[gnu::noinline]] void ep_call(int32_t n, const float* a, float* r) {
  ep_frame<L>(n, a, r);
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sSinh_LA(int32_t n, const float* a, float* r) {
  if (n >= kBlocksFrom) la_call<Length::kLong>(n, a, r);
  else if (qor_vm::hyp::meets_a_block(n, a)) la_call<Length::kMiddle>(n, a, r);
  else la_frame<Length::kShort>(n, a, r);
}

extern "C" void qor_zam_kernel_sSinh_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n >= qor_vm::ssinh::kHighLongFrom) qor_vm::ssinh::run_high_long(n, a, r);
    else run_high(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sSinh_EP(int32_t n, const float* a, float* r) {
  if (n >= kBlocksFrom) ep_call<Length::kLong>(n, a, r);
  else if (qor_vm::hyp::meets_a_block(n, a)) ep_call<Length::kMiddle>(n, a, r);
  else ep_frame<Length::kShort>(n, a, r);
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
