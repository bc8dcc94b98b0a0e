// The stages and the operands that the float Cosh and Sinh long calls'
// step loops (scosh_long.cpp, ssinh_long.cpp) share: the polynomials both
// formulas evaluate in r^2, the enhanced-performance formulas' sum, the
// order of the stages in the pipeline's phases, and the asm operands of the
// reduction and the block test (float_cosh_sinh_steps.h).
#pragma once

#include <cstdint>

#include "vm/kernels/hyp/float_cosh_sinh_steps.h"

namespace qor_vm::hyp {

// The constants of the reduction and the block test in every lane, the
// head of each kernel's record of the step loops' memory operands (the
// formula's own constants follow): the magnitude mask, 1/ln2, the shifter,
// ln2 in two parts, the encoding of 0.5 and the largest clean magnitude's
// encoding.
struct alignas(16) LongStepHead {
  uint32_t magnitude[4];
  float inv_ln2[4], shifter[4], ln2_hi[4], ln2_lo[4];
  uint32_t half[4];
  int32_t last_clean[4];
};
// The head from the kernel's constants k (inv_ln2, shifter, ln2_hi, ln2_lo).
template <typename K>
constexpr LongStepHead long_step_head(const K& k, uint32_t magnitude, uint32_t half, int32_t last_clean) {
  return {{magnitude, magnitude, magnitude, magnitude}, {k.inv_ln2, k.inv_ln2, k.inv_ln2, k.inv_ln2},
          {k.shifter, k.shifter, k.shifter, k.shifter},   {k.ln2_hi, k.ln2_hi, k.ln2_hi, k.ln2_hi},
          {k.ln2_lo, k.ln2_lo, k.ln2_lo, k.ln2_lo},       {half, half, half, half},
          {last_clean, last_clean, last_clean, last_clean}};
}

}  // namespace qor_vm::hyp

// Q = (A r^2 + B) r^2 from r^2 (P), and from it the odd series ((A r^2 +
// B) r^2) r + r (r in X) and the even series ((A r^2 + B) r^2 + C) r^2 of
// both low-accuracy formulas.
#define QOR_FCS_SERIES(A, B, P, Q)              \
  "movaps %%" #P ", %%" #Q "\n\t"               \
  "mulps %[" #A "], %%" #Q "\n\t"               \
  "addps %[" #B "], %%" #Q "\n\t"               \
  "mulps %%" #P ", %%" #Q "\n\t"
#define QOR_FCS_ODD(A, B, X, P, Q)              \
  QOR_FCS_SERIES(A, B, P, Q)                    \
  "mulps %%" #X ", %%" #Q "\n\t"                \
  "addps %%" #X ", %%" #Q "\n\t"
#define QOR_FCS_EVEN(A, B, C, P, Q)             \
  QOR_FCS_SERIES(A, B, P, Q)                    \
  "addps %[" #C "], %%" #Q "\n\t"               \
  "mulps %%" #P ", %%" #Q "\n\t"
// The enhanced-performance formulas from r (X) and r^2 (P), the powers' two
// parts in the registers U, V and T: u = (A3 r^2 + A1) U in W, v = ((B4 r^2
// + B2) V) r in P, then r (v + u) + T in P.
#define QOR_FCS_EP_SUM(A3, A1, U, B4, B2, V, T, X, P) \
  "movaps %%" #P ", %%xmm12\n\t"                \
  "mulps %[" #A3 "], %%xmm12\n\t"               \
  "addps %[" #A1 "], %%xmm12\n\t"               \
  "mulps %%" #U ", %%xmm12\n\t"                 \
  "mulps %[" #B4 "], %%" #P "\n\t"              \
  "addps %[" #B2 "], %%" #P "\n\t"              \
  "mulps %%" #V ", %%" #P "\n\t"                \
  "mulps %%" #X ", %%" #P "\n\t"                \
  "addps %%xmm12, %%" #P "\n\t"                 \
  "mulps %%" #X ", %%" #P "\n\t"                \
  "addps %%" #T ", %%" #P "\n\t"

// The phases of QOR_FCS_LOOP for a back in three stages S1 S2 S3 (the low-
// accuracy formulas), each beside one of the front's four, and for a back
// in one stage S1 (the enhanced-performance formulas), between the front's
// second and third; and the last pair's back alone.
#define QOR_FCS_PHASE3(S1, S2, S3, B, b0, b1, F, f0, f1, MID) \
  F(QOR_FCS_TEE, f0, f1)                        \
  B(S1, b0, b1)                                 \
  F(QOR_FCS_N, f0, f1)                          \
  MID                                           \
  B(S2, b0, b1)                                 \
  F(QOR_FCS_R, f0, f1)                          \
  B(S3, b0, b1)                                 \
  F(QOR_FCS_R2, f0, f1)
#define QOR_FCS_BACK3(S1, S2, S3, B, b0, b1)    \
  B(S1, b0, b1)                                 \
  B(S2, b0, b1)                                 \
  B(S3, b0, b1)
#define QOR_FCS_PHASE1(S1, B, b0, b1, F, f0, f1, MID) \
  F(QOR_FCS_TEE, f0, f1)                        \
  F(QOR_FCS_N, f0, f1)                          \
  MID                                           \
  B(S1, b0, b1)                                 \
  F(QOR_FCS_R, f0, f1)                          \
  F(QOR_FCS_R2, f0, f1)

// The step loop with the phases PHASE and the last back BACK, its operands
// the locals in, out, left, scratch and magnitudes, the constants of the
// reduction and the block test from the record c, then the formula's own
// constants (the rest of the arguments).
#define QOR_FCS_STEP_ASM(PHASE, BACK, ...)                                                                  \
  __asm__ volatile(QOR_FCS_LOOP(PHASE, BACK)                                                               \
                   : "+S"(in), "+D"(out), "+c"(left), [scr] "=m"(scratch), [ys] "=m"(magnitudes)            \
                   : [mag] "m"(c.magnitude), [inv] "m"(c.inv_ln2), [sh] "m"(c.shifter), [hi] "m"(c.ln2_hi), \
                     [lo] "m"(c.ln2_lo), [half] "m"(c.half), [bound] "m"(c.last_clean), __VA_ARGS__         \
                   : QOR_FCS_CLOBBERS)
