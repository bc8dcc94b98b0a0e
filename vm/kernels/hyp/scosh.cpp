// Float hyperbolic cosine r[i] = cosh(a[i]), in float arithmetic.
//
//   enhanced performance and low accuracy: no table; |x| = N ln2 + r with
//     A = 2^N/2 and B = 2^-N/2 on the exponent field of 0.5, and cosh =
//     (A + B)(1 + even(r)) + (A - B) odd(r) with coarse (enhanced
//     performance) or longer polynomials; steps of sixteen (the blocks
//     without a flagged lane four vectors at a time, float_cosh_sinh_blocks.h);
//   high accuracy: 256 cubics of cosh about j ln2/16, the last sixteen
//     repeated with a power of two beyond node 255 (scosh_ha_lanes.h);
//     steps of eight (calls of 32 and more: scosh_ha_long.cpp, the clean
//     blocks of sixteen in one asm loop).
// Aligned frame; large magnitudes, infinities and NaNs go to the scalar
// routine, the double one on the widened argument, which reports overflow.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/cosh_sinh_fits.h"
#include "vm/kernels/hyp/cosh_sinh_scalar.h"
#include "vm/kernels/hyp/float_cosh_sinh_blocks.h"
#include "vm/kernels/hyp/float_cosh_sinh_declarations.h"
#include "vm/kernels/hyp/scosh_ha_lanes.h"
#include "vm/kernels/hyp/scosh_formulas.h"
#include "vm/kernels/hyp/walks.h"

// ---- The scalar routine ----------------------------------------------------------------------------
// The double routine on the widened argument, with the float overflow bound.
extern "C" int32_t qor_zam_kernel_sCosh_callout(const float* x, float* y) {
  if ((bits(*x) & 0x7F800000u) == 0x7F800000u) {
    *y = *x * *x;
    return 0;
  }
  double value;
  const int32_t status = qor_vm::hyp::cosh_scalar(*x, qor_vm::hyp::ks.float_overflow, value);
  *y = static_cast<float>(value);
  return status;
}

namespace {

// The high-accuracy walk: that of run(), with the flagged lanes tested
// before the formula. A unit holding one takes the formula with its
// infinities as quiet NaNs: on an infinity the reduction meets infinity
// minus infinity, whose invalid flag belongs to no result (the scalar
// routine gives cosh(+-inf) = +inf exactly). Every other lane computes as
// before, and the flagged ones go to the scalar routine as before. Absent
// lanes hold a quiet NaN, on which the formula raises no flag at all.
void run_ha(int32_t n, const float* a, float* r) {
  namespace loops = qor_vm::loops;
  const auto policy = qor_vm::settle::through_reporter(qor_zam_kernel_sCosh_callout, a, r, qor_vm::names::sCosh);
  loops::walk<loops::HeadToBoundary<4>, loops::Blocks<16>, loops::Blocks<8>, loops::Blocks<4>, loops::Rest<4>>(
      n, a, [&](auto unit) {
        using L = loops::Lanes<F4, decltype(unit)::max, float>;
        const L x = L::load(unit, a, loops::Fill::kPad, __builtin_nanf(""));
        const uint32_t flagged = x.mask(unit, QOR_LANES_FN(ha_flags));
        if (__builtin_expect(flagged == 0, 1)) {
          x.map(QOR_LANES_FN(ha_formula)).store(unit, r);
          return;
        }
        L quiet = x;
        for (int32_t v = 0; v < L::vectors; ++v) quiet.v[v] = infinity_as_nan(x.v[v]);
        loops::detail::settle_flagged_and_store(unit, x, quiet.map(QOR_LANES_FN(ha_formula)), flagged, r, policy);
      });
}

// Calls of fewer than this many elements take run_ha.
constexpr int32_t kLongFrom = 32;

// Both walks out of line, each with its own call frame, so that the test of
// n leaves the short calls' code as it was.
[[gnu::noinline]] void ha_short_call(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { run_ha(n, a, r); });
}
[[gnu::noinline]] void ha_long_call(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { qor_vm::hyp::scosh_ha_long::run(n, a, r); });
}


// ---- Clean blocks at low accuracy and enhanced performance ----------------------------------
// The constants of la_formula and ep_formula in every lane, for the short
// calls' blocks.
struct BlockVectors {
  qor_vm::hyp::HalfPowerVectors reduction;
  Splat<float> ep_b1, ep_b3, ep_a2, ep_a4;
  Splat<float> la_c3, la_c5, la_c2, la_c4, la_c6;
};
constexpr BlockVectors kBlockVectors{
    {splat(~kSignBit32), splat(kHalf), splat(k.inv_ln2), splat(k.shifter), splat(k.ln2_hi), splat(k.ln2_lo)},
    splat(k.ep_b1),
    splat(k.ep_b3),
    splat(k.ep_a2),
    splat(k.ep_a4),
    splat(k.la_c3),
    splat(k.la_c5),
    splat(k.la_c2),
    splat(k.la_c4),
    splat(k.la_c6)};

// la_formula and ep_formula on a clean vector of magnitudes y, each
// constant read from kBlockVectors where it is used (the record's address
// tied to y, so that no constant is held across the vectors): a call of
// fewer than 32 elements, which meets at most one block of sixteen, pays for
// no broadcast before its first element.
template <bool LowAccuracy>
struct OperandFormula {
  QOR_ALWAYS_INLINE F4 operator()(F4, F4 y) const {
    const BlockVectors* c = &unhoisted(kBlockVectors, y);
    const qor_vm::hyp::HalfPowers p = qor_vm::hyp::half_powers(y, c);
    const F4 r2 = p.r * p.r;
    if constexpr (LowAccuracy) {
      const F4 odd = ((operand(c->la_c5) * r2 + operand(c->la_c3)) * r2) * p.r + p.r;
      const F4 even =
          (((operand(c->la_c6) * r2 + operand(c->la_c4)) * r2 + operand(c->la_c2)) * r2) * (p.plus + p.minus);
      return ((p.plus - p.minus) * odd + even) + (p.plus + p.minus);
    } else {
      const F4 u = (operand(c->ep_b3) * r2 + operand(c->ep_b1)) * (p.plus - p.minus);
      const F4 w = ((operand(c->ep_a4) * r2 + operand(c->ep_a2)) * (p.plus + p.minus)) * p.r;
      return p.r * (w + u) + (p.plus + p.minus);
    }
  }
};

// Calls of kBlocksFrom elements and more: their blocks take the formula as
// it is, its constants held by the compiler for the whole loop. Shorter
// calls that meet a block (one of sixteen) take OperandFormula, the others
// the plain walk (the units of clean_block_walk without its blocks). One
// function for each formula and length; the plain walk's frame in the
// kernel itself. The calls that meet a block keep the unit body written in
// place: with its flagged case out of line, the compiler allocates the
// high-accuracy walks of this file differently.
enum class Length { kShort, kMiddle, kLong };
constexpr int32_t kBlocksFrom = 32;
template <bool LowAccuracy, Length L>
[[gnu::noinline]] void la_ep_walk(int32_t n, const float* a, float* r) {
  const auto formula = [](F4 x) { return LowAccuracy ? la_formula(x) : ep_formula(x); };
  if constexpr (L == Length::kLong) {
    if constexpr (LowAccuracy) qor_vm::hyp::scosh_long::low(n, a, r);
    else qor_vm::hyp::scosh_long::enhanced(n, a, r);
  } else if constexpr (L == Length::kMiddle) {
    qor_vm::hyp::clean_block_walk(n, a, r, formula, QOR_LANES_FN(ep_la_flags), QOR_LANES_FN(ep_la_clean),
                                  OperandFormula<LowAccuracy>{}, qor_zam_kernel_sCosh_callout, qor_vm::names::sCosh);
  } else {
    qor_vm::hyp::short_walk(n, a, r, formula, QOR_LANES_FN(ep_la_flags), qor_zam_kernel_sCosh_callout, qor_vm::names::sCosh);
  }
}
template <bool LowAccuracy, Length L>
QOR_ALWAYS_INLINE void la_ep_frame(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { la_ep_walk<LowAccuracy, L>(n, a, r); });
}
template <bool LowAccuracy, Length L>
[[gnu::noinline]] void la_ep_call(int32_t n, const float* a, float* r) {
  la_ep_frame<LowAccuracy, L>(n, a, r);
}
template <bool LowAccuracy>
QOR_ALWAYS_INLINE void run_la_ep(int32_t n, const float* a, float* r) {
  if (n >= kBlocksFrom) la_ep_call<LowAccuracy, Length::kLong>(n, a, r);
  else if (qor_vm::hyp::meets_a_block(n, a)) la_ep_call<LowAccuracy, Length::kMiddle>(n, a, r);
  else la_ep_frame<LowAccuracy, Length::kShort>(n, a, r);
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sCosh_LA(int32_t n, const float* a, float* r) {
  run_la_ep<true>(n, a, r);
}

extern "C" void qor_zam_kernel_sCosh_HA(int32_t n, const float* a, float* r) {
  if (__builtin_expect(n < kLongFrom, 1)) ha_short_call(n, a, r);
  else ha_long_call(n, a, r);
}

extern "C" void qor_zam_kernel_sCosh_EP(int32_t n, const float* a, float* r) {
  run_la_ep<false>(n, a, r);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 1.85}, {kHA, 0.58}, {kEP, 381}};
// The shared polynomials and the high-accuracy cubics, whose row the
// generator writes beside them.
constexpr Fit kFits[] = {qor_vm::hyp::kFloatCoshSinhFits[0], qor_vm::hyp::kFloatCoshSinhFits[1],
                         qor_vm::hyp::kFloatCoshSinhFits[2], qor_vm::hyp::kFloatCoshSinhFits[3],
                         qor_vm::hyp::kFloatCoshSinhFits[4], qor_vm::hyp_tables::cosh_s_ha_fits[0]};
}  // namespace
QOR_VM_ACCURACY(s, Cosh, kBounds, {}, qor_vm::hyp::kFloatCoshSinhSweeps, kFits)

QOR_VM_FAMILY(s, Cosh, UNARY, qor_zam_kernel_sCosh_LA, qor_zam_kernel_sCosh_HA, qor_zam_kernel_sCosh_EP, 6.49f, 8.6f,
              4.51f)
