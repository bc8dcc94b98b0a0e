// Float hyperbolic cosine, low accuracy and enhanced performance, calls of
// 32 elements and more (scosh.cpp takes the shorter ones): the walk of
// float_cosh_sinh_blocks.h whose runs of clean blocks of 32 go through one
// asm loop (float_cosh_sinh_steps.h), the formula's operations in its order
// on every lane; every other unit, and a block with a flagged lane, by the
// walk's own unit body. The same results, flags and reports. In a file of
// its own, so that the kernels' other walks compile as they did.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/float_cosh_sinh_blocks.h"
#include "vm/kernels/hyp/float_cosh_sinh_declarations.h"
#include "vm/kernels/hyp/float_cosh_sinh_long.h"
#include "vm/kernels/hyp/float_cosh_sinh_steps.h"
#include "vm/kernels/hyp/scosh_formulas.h"

namespace {

// ---- The long calls' blocks at low accuracy and enhanced performance ------------------------
// The constants of la_formula and ep_formula in every lane, as the memory
// operands of the step loops (float_cosh_sinh_steps.h).
struct alignas(16) StepVectors : qor_vm::hyp::LongStepHead {
  float la_c5[4], la_c3[4], la_c6[4], la_c4[4], la_c2[4];
  float ep_b3[4], ep_b1[4], ep_a4[4], ep_a2[4];
};
#define QOR_FCS_SPLAT(v) {v, v, v, v}
constexpr StepVectors kStepVectors{
    qor_vm::hyp::long_step_head(k, ~kSignBit32, kHalf, k.ep_la_bound - 1),
    QOR_FCS_SPLAT(k.la_c5), QOR_FCS_SPLAT(k.la_c3), QOR_FCS_SPLAT(k.la_c6), QOR_FCS_SPLAT(k.la_c4),
    QOR_FCS_SPLAT(k.la_c2), QOR_FCS_SPLAT(k.ep_b3), QOR_FCS_SPLAT(k.ep_b1), QOR_FCS_SPLAT(k.ep_a4),
    QOR_FCS_SPLAT(k.ep_a2)};
#undef QOR_FCS_SPLAT

// la_formula from r (X) and r^2 (P): the odd part ((c5 r^2 + c3) r^2) r + r
// in Q, the powers (A - B) in Z and A + B in X, (A - B) odd in Q, the even
// part (((c6 r^2 + c4) r^2 + c2) r^2)(A + B) in W, then ((A - B) odd +
// even) + (A + B), stored.
#define QOR_SCOSH_LA_ODD(off, S, X, P, Q) QOR_FCS_ODD(c5, c3, X, P, Q)
#define QOR_SCOSH_LA_POWERS(off, S, X, P, Q)    \
  QOR_FCS_POWERS(S, X)                          \
  "mulps %%xmm13, %%" #Q "\n\t"
#define QOR_SCOSH_LA_END(off, S, X, P, Q)       \
  QOR_FCS_EVEN(c6, c4, c2, P, xmm12)            \
  "mulps %%" #X ", %%xmm12\n\t"                 \
  "addps %%xmm12, %%" #Q "\n\t"                 \
  "addps %%" #X ", %%" #Q "\n\t"                \
  "movups %%" #Q ", " #off "(%%rdi)\n\t"
#define QOR_SCOSH_LA_PHASE(...) QOR_FCS_PHASE3(QOR_SCOSH_LA_ODD, QOR_SCOSH_LA_POWERS, QOR_SCOSH_LA_END, __VA_ARGS__)
#define QOR_SCOSH_LA_BACK(...) QOR_FCS_BACK3(QOR_SCOSH_LA_ODD, QOR_SCOSH_LA_POWERS, QOR_SCOSH_LA_END, __VA_ARGS__)

// ep_formula from r (X) and r^2 (P): the powers, A - B in Z and A + B in Q,
// u = (b3 r^2 + b1)(A - B) in W, w = ((a4 r^2 + a2)(A + B)) r in P, then
// r (w + u) + (A + B), stored.
#define QOR_SCOSH_EP_END(off, S, X, P, Q)       \
  QOR_FCS_POWERS(S, Q)                          \
  QOR_FCS_EP_SUM(b3, b1, xmm13, a4, a2, Q, Q, X, P) \
  "movups %%" #P ", " #off "(%%rdi)\n\t"
#define QOR_SCOSH_EP_PHASE(...) QOR_FCS_PHASE1(QOR_SCOSH_EP_END, __VA_ARGS__)
#define QOR_SCOSH_EP_BACK(B, b0, b1) B(QOR_SCOSH_EP_END, b0, b1)

// Up to `blocks` (at least 1) blocks of 32 from a, results from r, each
// tested first; stops before the first block with a flagged lane (nothing
// of it stored) and returns the number of blocks stored.
template <bool LowAccuracy>
QOR_ALWAYS_INLINE int32_t run_blocks(const float* a, float* r, int32_t blocks) {
  const float* in = a;
  float* out = r;
  int32_t left = blocks;
  const StepVectors& c = kStepVectors;
  alignas(16) uint32_t scratch[16];
  alignas(16) float magnitudes[32];
  if constexpr (LowAccuracy) {
    QOR_FCS_STEP_ASM(QOR_SCOSH_LA_PHASE, QOR_SCOSH_LA_BACK, [c5] "m"(c.la_c5), [c3] "m"(c.la_c3), [c6] "m"(c.la_c6),
                     [c4] "m"(c.la_c4), [c2] "m"(c.la_c2));
  } else {
    QOR_FCS_STEP_ASM(QOR_SCOSH_EP_PHASE, QOR_SCOSH_EP_BACK, [b3] "m"(c.ep_b3), [b1] "m"(c.ep_b1), [a4] "m"(c.ep_a4),
                     [a2] "m"(c.ep_a2));
  }
  return static_cast<int32_t>((in - a) / 32);
}
#undef QOR_SCOSH_LA_ODD
#undef QOR_SCOSH_LA_POWERS
#undef QOR_SCOSH_LA_END
#undef QOR_SCOSH_LA_PHASE
#undef QOR_SCOSH_LA_BACK
#undef QOR_SCOSH_EP_END
#undef QOR_SCOSH_EP_PHASE
#undef QOR_SCOSH_EP_BACK

template <bool LowAccuracy>
void long_walk(int32_t n, const float* a, float* r) {
  const auto formula = [](F4 x) { return LowAccuracy ? la_formula(x) : ep_formula(x); };
  const auto as_it_is = [formula](F4 x, F4) { return formula(x); };
  qor_vm::hyp::stepped_block_walk(n, a, r, formula, QOR_LANES_FN(ep_la_flags), QOR_LANES_FN(ep_la_clean), as_it_is,
                                  qor_zam_kernel_sCosh_callout, qor_vm::names::sCosh, run_blocks<LowAccuracy>);
}

}  // namespace

namespace qor_vm::hyp::scosh_long {
void low(int32_t n, const float* a, float* r) { long_walk<true>(n, a, r); }
void enhanced(int32_t n, const float* a, float* r) { long_walk<false>(n, a, r); }
}  // namespace qor_vm::hyp::scosh_long
