// The long calls of the float tangent at low accuracy (also the enhanced-
// performance slot) in held steps of 16 elements written as asm blocks: the
// next step's test and reduction (its front) issued beside the held step's
// rational functions, selections and divisions (its back), with the steps
// in registers and two scratch records between the halves (the compiler's
// held steps kept their state on the stack, copied it between the halves
// and broadcast constants again). The walk over the steps, a flagged step
// and the elements after the steps are in stan.cpp.
//
// Every lane goes through the kernel's operations (la_front and la_back in
// stan.cpp) in their order: the reduction by pi/2 in four parts, the parity
// of k in the sign bit, the rational function, the two selections by the
// parity and the division. On these paths no lane is a NaN, so no operand
// order decides a result's sign. The sign of x is read again from the
// argument just before each vector's division: a result array that is the
// argument array still holds that vector unchanged there.
#pragma once

#include <bit>
#include <cstdint>

#include "vm/kernels/trig/float_tan.h"

namespace qor_vm::stan_fast {

// Each constant of the step in all four lanes, 16 bytes apart (the offsets
// the asm below names).
struct alignas(16) StepConstants {
  uint32_t lanes[13][4];
};
constexpr StepConstants make_step_constants() {
  const float_tan::STanConstants& k = float_tan::k;
  const uint32_t values[13] = {trig_lanes::kAbsMaskF,
                               trig_lanes::kSignBitF,
                               static_cast<uint32_t>(k.bound_bits),
                               std::bit_cast<uint32_t>(k.two_over_pi),
                               std::bit_cast<uint32_t>(k.la_shifter),
                               std::bit_cast<uint32_t>(k.la_p1),
                               std::bit_cast<uint32_t>(k.la_p2),
                               std::bit_cast<uint32_t>(k.la_p3),
                               std::bit_cast<uint32_t>(k.la_p4),
                               std::bit_cast<uint32_t>(k.la_t1),
                               std::bit_cast<uint32_t>(k.la_d1),
                               std::bit_cast<uint32_t>(k.la_d2),
                               std::bit_cast<uint32_t>(1.0f)};
  StepConstants c{};
  for (int32_t i = 0; i < 13; ++i)
    for (int32_t l = 0; l < 4; ++l) c.lanes[i][l] = values[i];
  return c;
}
inline constexpr StepConstants kStepConstants = make_step_constants();

#define QOR_STF_ABS "0(%[c])"
#define QOR_STF_SIGN "16(%[c])"
#define QOR_STF_BOUND "32(%[c])"
#define QOR_STF_TWO_OVER_PI "48(%[c])"
#define QOR_STF_SHIFTER "64(%[c])"
#define QOR_STF_P1 "80(%[c])"
#define QOR_STF_P2 "96(%[c])"
#define QOR_STF_P3 "112(%[c])"
#define QOR_STF_P4 "128(%[c])"
#define QOR_STF_T1 "144(%[c])"
#define QOR_STF_D1 "160(%[c])"
#define QOR_STF_D2 "176(%[c])"
#define QOR_STF_ONE "192(%[c])"

// The four vectors of a step are loaded and turned into their magnitudes.
// A lane is flagged when its magnitude pattern is above the bound's (a
// signed comparison of patterns without a sign bit, so also an unsigned
// one): a lane is flagged exactly when the largest pattern of the step is
// above it. Integer operations only: the test raises nothing.
#define QOR_STF_LOAD(A, OFF) "movups " OFF "(%[a]), %%xmm" A "\n\tandps " QOR_STF_ABS ", %%xmm" A "\n\t"
// Steps of the rational function of one vector: A (r with the parity's
// sign, then Q), B (r^2) and C (N).
// N = (t1 * q) * rp + rp in C.
#define QOR_STF_T1Q(A, B, C, P, OFF) "movaps " QOR_STF_T1 ", %%xmm" C "\n\tmulps %%xmm" B ", %%xmm" C "\n\t"
#define QOR_STF_MUL_RP(A, B, C, P, OFF) "mulps %%xmm" A ", %%xmm" C "\n\t"
#define QOR_STF_ADD_RP(A, B, C, P, OFF) "addps %%xmm" A ", %%xmm" C "\n\t"
// Q = (d2 * q + d1) * q + 1 in A.
#define QOR_STF_D2Q(A, B, C, P, OFF) "movaps " QOR_STF_D2 ", %%xmm" A "\n\tmulps %%xmm" B ", %%xmm" A "\n\t"
#define QOR_STF_ADD_D1(A, B, C, P, OFF) "addps " QOR_STF_D1 ", %%xmm" A "\n\t"
#define QOR_STF_MUL_Q(A, B, C, P, OFF) "mulps %%xmm" B ", %%xmm" A "\n\t"
#define QOR_STF_ADD_ONE(A, B, C, P, OFF) "addps " QOR_STF_ONE ", %%xmm" A "\n\t"

// ---- Held steps -------------------------------------------------------------------------------
// The front (the test, then r and the parity of each vector into a scratch
// record of eight vectors, r of vector j at 32 j and its parity at
// 32 j + 16) and the back (from the record to the stored results). Front registers: A (|x|,
// then r) and C (k) of two vectors at a time in xmm8-13, scratch in xmm14;
// the back's A, B and C of two vectors in xmm1-6, the parity in xmm0.
#define QOR_STH_TEST                                                                              \
  QOR_STF_LOAD("8", "0") QOR_STF_LOAD("9", "16") QOR_STF_LOAD("10", "32") QOR_STF_LOAD("11", "48") \
  "movdqa %%xmm8, %%xmm14\n\tpmaxud %%xmm9, %%xmm14\n\tpmaxud %%xmm10, %%xmm14\n\t"                 \
  "pmaxud %%xmm11, %%xmm14\n\tpcmpgtd " QOR_STF_BOUND ", %%xmm14\n\tmovmskps %%xmm14, %[m]\n\t"     \
  "testl %[m], %[m]\n\tjnz 9f\n\t"
// The front, one to three operations of one vector a step (J: its slot).
#define QOR_STH_F_TURNS(A, C, J) \
  "movaps %%xmm" A ", %%xmm" C "\n\tmulps " QOR_STF_TWO_OVER_PI ", %%xmm" C "\n\t"
#define QOR_STH_F_ADD_SHIFTER(A, C, J) "addps " QOR_STF_SHIFTER ", %%xmm" C "\n\t"
#define QOR_STH_F_PARITY(A, C, J) \
  "movaps %%xmm" C ", %%xmm14\n\tpslld $31, %%xmm14\n\tmovaps %%xmm14, " J "16(%[f])\n\t"
#define QOR_STH_F_SUB_SHIFTER(A, C, J) "subps " QOR_STF_SHIFTER ", %%xmm" C "\n\t"
#define QOR_STH_F_PART(A, C, PART) \
  "movaps %%xmm" C ", %%xmm14\n\tmulps " PART ", %%xmm14\n\tsubps %%xmm14, %%xmm" A "\n\t"
#define QOR_STH_F_P1(A, C, J) QOR_STH_F_PART(A, C, QOR_STF_P1)
#define QOR_STH_F_P2(A, C, J) QOR_STH_F_PART(A, C, QOR_STF_P2)
#define QOR_STH_F_P3(A, C, J) QOR_STH_F_PART(A, C, QOR_STF_P3)
#define QOR_STH_F_P4(A, C, J) \
  "mulps " QOR_STF_P4 ", %%xmm" C "\n\tsubps %%xmm" C ", %%xmm" A "\n\tmovaps %%xmm" A ", " J "0(%[f])\n\t"
// The back (J: the slot, OFF: the vector's byte offset in the step).
#define QOR_STH_B_SQUARE(A, B, C, J, OFF) \
  "movaps " J "0(%[b]), %%xmm" A "\n\tmovaps %%xmm" A ", %%xmm" B "\n\tmulps %%xmm" A ", %%xmm" B "\n\t"
#define QOR_STH_B_RP(A, B, C, J, OFF) "xorps " J "16(%[b]), %%xmm" A "\n\t"
#define QOR_STH_B_T1Q(A, B, C, J, OFF) QOR_STF_T1Q(A, B, C, "", OFF)
#define QOR_STH_B_MUL_RP(A, B, C, J, OFF) QOR_STF_MUL_RP(A, B, C, "", OFF)
#define QOR_STH_B_ADD_RP(A, B, C, J, OFF) QOR_STF_ADD_RP(A, B, C, "", OFF)
#define QOR_STH_B_D2Q(A, B, C, J, OFF) QOR_STF_D2Q(A, B, C, "", OFF)
#define QOR_STH_B_ADD_D1(A, B, C, J, OFF) QOR_STF_ADD_D1(A, B, C, "", OFF)
#define QOR_STH_B_MUL_Q(A, B, C, J, OFF) QOR_STF_MUL_Q(A, B, C, "", OFF)
#define QOR_STH_B_ADD_ONE(A, B, C, J, OFF) QOR_STF_ADD_ONE(A, B, C, "", OFF)
#define QOR_STH_B_SELECT(A, B, C, J, OFF)                                                        \
  "movaps " J "16(%[b]), %%xmm0\n\tmovaps %%xmm" A ", %%xmm" B "\n\t"                            \
  "blendvps %%xmm0, %%xmm" C ", %%xmm" B "\n\tblendvps %%xmm0, %%xmm" A ", %%xmm" C "\n\t"
#define QOR_STH_B_DIVIDE_STORE(A, B, C, J, OFF)                                                  \
  "movups " OFF "(%[ha]), %%xmm" A "\n\tandps " QOR_STF_SIGN ", %%xmm" A "\n\t"                   \
  "xorps %%xmm" A ", %%xmm" B "\n\tdivps %%xmm" B ", %%xmm" C "\n\tmovups %%xmm" C ", " OFF      \
  "(%[hr])\n\t"
// Two vectors' fronts (vectors 0-1 or 2-3 of the step) and backs.
#define QOR_STH_F2(S, LO) QOR_STH_F2_##LO(S)
#define QOR_STH_F2_0(S) S("8", "12", "") S("9", "13", "32+")
#define QOR_STH_F2_2(S) S("10", "12", "64+") S("11", "13", "96+")
#define QOR_STH_B2(S, LO) QOR_STH_B2_##LO(S)
#define QOR_STH_B2_0(S) S("1", "2", "3", "", "0") S("4", "5", "6", "32+", "16")
#define QOR_STH_B2_2(S) S("1", "2", "3", "64+", "32") S("4", "5", "6", "96+", "48")
#define QOR_STH_FRONT(LO)                                                                        \
  QOR_STH_F2(QOR_STH_F_TURNS, LO) QOR_STH_F2(QOR_STH_F_ADD_SHIFTER, LO)                          \
  QOR_STH_F2(QOR_STH_F_PARITY, LO) QOR_STH_F2(QOR_STH_F_SUB_SHIFTER, LO)                         \
  QOR_STH_F2(QOR_STH_F_P1, LO) QOR_STH_F2(QOR_STH_F_P2, LO) QOR_STH_F2(QOR_STH_F_P3, LO)         \
  QOR_STH_F2(QOR_STH_F_P4, LO)
#define QOR_STH_BACK(LO)                                                                         \
  QOR_STH_B2(QOR_STH_B_SQUARE, LO) QOR_STH_B2(QOR_STH_B_RP, LO) QOR_STH_B2(QOR_STH_B_T1Q, LO)    \
  QOR_STH_B2(QOR_STH_B_MUL_RP, LO) QOR_STH_B2(QOR_STH_B_ADD_RP, LO)                              \
  QOR_STH_B2(QOR_STH_B_D2Q, LO) QOR_STH_B2(QOR_STH_B_ADD_D1, LO) QOR_STH_B2(QOR_STH_B_MUL_Q, LO) \
  QOR_STH_B2(QOR_STH_B_ADD_ONE, LO) QOR_STH_B2(QOR_STH_B_SELECT, LO)                             \
  QOR_STH_B2(QOR_STH_B_DIVIDE_STORE, LO)
// The front and the back of two vectors each, step by step side by side.
#define QOR_STH_BOTH(LO)                                                                         \
  QOR_STH_B2(QOR_STH_B_SQUARE, LO) QOR_STH_F2(QOR_STH_F_TURNS, LO)                               \
  QOR_STH_B2(QOR_STH_B_RP, LO) QOR_STH_F2(QOR_STH_F_ADD_SHIFTER, LO)                             \
  QOR_STH_B2(QOR_STH_B_T1Q, LO) QOR_STH_F2(QOR_STH_F_PARITY, LO)                                 \
  QOR_STH_B2(QOR_STH_B_MUL_RP, LO) QOR_STH_F2(QOR_STH_F_SUB_SHIFTER, LO)                         \
  QOR_STH_B2(QOR_STH_B_ADD_RP, LO) QOR_STH_F2(QOR_STH_F_P1, LO)                                  \
  QOR_STH_B2(QOR_STH_B_D2Q, LO) QOR_STH_F2(QOR_STH_F_P2, LO)                                     \
  QOR_STH_B2(QOR_STH_B_ADD_D1, LO) QOR_STH_F2(QOR_STH_F_P3, LO)                                  \
  QOR_STH_B2(QOR_STH_B_MUL_Q, LO) QOR_STH_F2(QOR_STH_F_P4, LO)                                   \
  QOR_STH_B2(QOR_STH_B_ADD_ONE, LO) QOR_STH_B2(QOR_STH_B_SELECT, LO)                             \
  QOR_STH_B2(QOR_STH_B_DIVIDE_STORE, LO)
#define QOR_STH_CLOBBERS                                                                         \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm8", "xmm9", "xmm10", "xmm11",       \
      "xmm12", "xmm13", "xmm14", "cc", "memory"

// The front of the step at a into the record f: 0 when none of its lanes is
// flagged; otherwise not 0, and nothing written.
inline uint32_t la_front_step(const float* a, float* f) {
  uint32_t m;
  __asm__ volatile(QOR_STH_TEST QOR_STH_FRONT(0) QOR_STH_FRONT(2) "9:\n\t"
                   : [m] "=&r"(m)
                   : [a] "r"(a), [f] "r"(f), [c] "r"(&kStepConstants)
                   : QOR_STH_CLOBBERS);
  return m;
}
// The back of the held step (arguments from ha, results from hr) from the
// record b.
inline void la_back_step(const float* ha, float* hr, const float* b) {
  __asm__ volatile(QOR_STH_BACK(0) QOR_STH_BACK(2)
                   :
                   : [ha] "r"(ha), [hr] "r"(hr), [b] "r"(b), [c] "r"(&kStepConstants)
                   : QOR_STH_CLOBBERS);
}
// The front of the step at a into f beside the back of the held step from
// b: 0 when none of the new step's lanes is flagged; otherwise not 0, and
// nothing done (the held step is still to be finished).
inline uint32_t la_front_back_step(const float* a, float* f, const float* ha, float* hr,
                                   const float* b) {
  uint32_t m;
  __asm__ volatile(QOR_STH_TEST QOR_STH_BOTH(0) QOR_STH_BOTH(2) "9:\n\t"
                   : [m] "=&r"(m)
                   : [a] "r"(a), [f] "r"(f), [ha] "r"(ha), [hr] "r"(hr), [b] "r"(b),
                     [c] "r"(&kStepConstants)
                   : QOR_STH_CLOBBERS);
  return m;
}

}  // namespace qor_vm::stan_fast
