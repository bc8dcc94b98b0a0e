// Float hyperbolic sine, low accuracy and enhanced performance, calls of 32
// elements and more (ssinh.cpp takes the shorter ones, and every call of
// the enhanced-performance kernel under flush-to-zero): the walk of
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
#include "vm/kernels/hyp/ssinh_formulas.h"

namespace {

// ---- The long calls' blocks at low accuracy and enhanced performance ------------------------
// The constants of la_formula and ep_formula in every lane, as the memory
// operands of the step loops (float_cosh_sinh_steps.h).
struct alignas(16) StepVectors : qor_vm::hyp::LongStepHead {
  uint32_t sign[4];
  float la_o5[4], la_o3[4], la_e6[4], la_e4[4], one_half[4];
  float ep_s3[4], ep_s1[4], ep_c4[4], ep_c2[4];
};
#define QOR_FCS_SPLAT(v) {v, v, v, v}
constexpr StepVectors kStepVectors{
    qor_vm::hyp::long_step_head(k, ~kSignBit32, kHalf, k.la_ep_bound),
    QOR_FCS_SPLAT(kSignBit32), QOR_FCS_SPLAT(k.la_o5), QOR_FCS_SPLAT(k.la_o3), QOR_FCS_SPLAT(k.la_e6),
    QOR_FCS_SPLAT(k.la_e4),    QOR_FCS_SPLAT(0.5f),    QOR_FCS_SPLAT(k.ep_s3), QOR_FCS_SPLAT(k.ep_s1),
    QOR_FCS_SPLAT(k.ep_c4),    QOR_FCS_SPLAT(k.ep_c2)};
#undef QOR_FCS_SPLAT

// The sign of the argument, read again, onto the result in V, and the store.
#define QOR_SSINH_SIGNED_STORE(off, T, V)       \
  "movups " #off "(%%rsi), %%" #T "\n\t"        \
  "andps %[sign], %%" #T "\n\t"                 \
  "orps %%" #T ", %%" #V "\n\t"                 \
  "movups %%" #V ", " #off "(%%rdi)\n\t"

// la_formula from r (X) and r^2 (P): sn = ((o5 r^2 + o3) r^2) r + r in Q,
// ch = ((e6 r^2 + e4) r^2 + 1/2) r^2 in X, the powers (sinh N = plus -
// minus in Z, cosh N = minus + plus in P), then (cosh N sn + ch sinh N) +
// sinh N with the sign of x, stored.
#define QOR_SSINH_LA_SN(off, S, X, P, Q) QOR_FCS_ODD(o5, o3, X, P, Q)
#define QOR_SSINH_LA_CH(off, S, X, P, Q) QOR_FCS_EVEN(e6, e4, oh, P, X)
#define QOR_SSINH_LA_END(off, S, X, P, Q)       \
  QOR_FCS_POWERS(S, P)                          \
  "mulps %%" #P ", %%" #Q "\n\t"                \
  "mulps %%xmm13, %%" #X "\n\t"                 \
  "addps %%" #X ", %%" #Q "\n\t"                \
  "addps %%xmm13, %%" #Q "\n\t"                 \
  QOR_SSINH_SIGNED_STORE(off, P, Q)
#define QOR_SSINH_LA_PHASE(...) QOR_FCS_PHASE3(QOR_SSINH_LA_SN, QOR_SSINH_LA_CH, QOR_SSINH_LA_END, __VA_ARGS__)
#define QOR_SSINH_LA_BACK(...) QOR_FCS_BACK3(QOR_SSINH_LA_SN, QOR_SSINH_LA_CH, QOR_SSINH_LA_END, __VA_ARGS__)

// ep_formula from r (X) and r^2 (P): the powers (sinh N in Z, cosh N in Q),
// u = (s3 r^2 + s1) cosh N in W, v = ((c4 r^2 + c2) sinh N) r in P, then
// r (v + u) + sinh N with the sign of x, stored.
#define QOR_SSINH_EP_END(off, S, X, P, Q)       \
  QOR_FCS_POWERS(S, Q)                          \
  QOR_FCS_EP_SUM(s3, s1, Q, c4, c2, xmm13, xmm13, X, P) \
  QOR_SSINH_SIGNED_STORE(off, Q, P)
#define QOR_SSINH_EP_PHASE(...) QOR_FCS_PHASE1(QOR_SSINH_EP_END, __VA_ARGS__)
#define QOR_SSINH_EP_BACK(B, b0, b1) B(QOR_SSINH_EP_END, b0, b1)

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
    QOR_FCS_STEP_ASM(QOR_SSINH_LA_PHASE, QOR_SSINH_LA_BACK, [sign] "m"(c.sign), [o5] "m"(c.la_o5), [o3] "m"(c.la_o3),
                     [e6] "m"(c.la_e6), [e4] "m"(c.la_e4), [oh] "m"(c.one_half));
  } else {
    QOR_FCS_STEP_ASM(QOR_SSINH_EP_PHASE, QOR_SSINH_EP_BACK, [sign] "m"(c.sign), [s3] "m"(c.ep_s3), [s1] "m"(c.ep_s1),
                     [c4] "m"(c.ep_c4), [c2] "m"(c.ep_c2));
  }
  return static_cast<int32_t>((in - a) / 32);
}
#undef QOR_SSINH_SIGNED_STORE
#undef QOR_SSINH_LA_SN
#undef QOR_SSINH_LA_CH
#undef QOR_SSINH_LA_END
#undef QOR_SSINH_LA_PHASE
#undef QOR_SSINH_LA_BACK
#undef QOR_SSINH_EP_END
#undef QOR_SSINH_EP_PHASE
#undef QOR_SSINH_EP_BACK

template <bool LowAccuracy>
void long_walk(int32_t n, const float* a, float* r) {
  const auto formula = [](F4 x) { return LowAccuracy ? la_formula(x) : ep_formula(x); };
  const auto as_it_is = [formula](F4 x, F4) { return formula(x); };
  qor_vm::hyp::stepped_block_walk(n, a, r, formula, QOR_LANES_FN(la_ep_flags), QOR_LANES_FN(la_ep_clean), as_it_is,
                                  qor_zam_kernel_sSinh_callout, qor_vm::names::sSinh, run_blocks<LowAccuracy>);
}

}  // namespace

namespace qor_vm::hyp::ssinh_long {
void low(int32_t n, const float* a, float* r) { long_walk<true>(n, a, r); }
void enhanced(int32_t n, const float* a, float* r) { long_walk<false>(n, a, r); }
}  // namespace qor_vm::hyp::ssinh_long
