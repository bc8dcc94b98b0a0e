// The high-accuracy float sine and cosine over blocks of 16 written as asm
// blocks: each block tested, then its reduction (the front) issued beside
// the held block's polynomials and stores (the back), the two halves passing
// through two scratch records used in turn. The walk over the blocks, a
// flagged block and the elements after the blocks are in strig_ha_steps.h.
//
// The formula binds the vector units (about 43 vector operations a vector
// of 4 against some 3.2 issued a cycle), so the asm blocks take work off
// them: the block test runs in the general registers, x is widened straight
// from the argument array (no shuffle), and the parities wait in the record
// instead of being spilled; c7, c5, c3 and c1 stay in registers through a
// block and the other constants are memory operands. The compiler's held
// steps took about 185 vector operations a block, these about 172.
//
// Every lane goes through ha_sin_or_cos's operations (strig_sincos.h) in
// their order: k = rint(u/pi) in float for u = x + pi/2 (cosine) or x
// (sine); x and k widened to double; y = k - 1/2 (cosine) or k;
// r = (x + y (-pi_hi)) - y pi_lo; the odd polynomial of degree 9 in r,
// rounded to float once, and the sign flipped by the parity of k. No lane
// on these paths is a NaN, so no operand order decides a result's sign.
#pragma once

#include <bit>
#include <cstdint>

#include "vm/kernels/trig/strig_sincos.h"

namespace qor_vm::strig_ha_blocks {

// The constants of the blocks, 16 bytes apart (the offsets the asm below
// names): four float lanes or two double lanes each.
struct alignas(16) BlockConstants {
  uint32_t float_lanes[2][4];
  double double_lanes[8][2];
};
constexpr BlockConstants make_block_constants() {
  const trig_lanes::FloatSinCosConstants& k = trig_lanes::kFloatSinCos;
  const uint32_t floats[2] = {std::bit_cast<uint32_t>(k.ha_half_pi), std::bit_cast<uint32_t>(k.ha_inv_pi)};
  const double doubles[8] = {0.5, -k.ha_pi_hi, k.ha_pi_lo, k.ha_c9, k.ha_c7, k.ha_c5, k.ha_c3, k.ha_c1};
  BlockConstants c{};
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t l = 0; l < 4; ++l) c.float_lanes[i][l] = floats[i];
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t l = 0; l < 2; ++l) c.double_lanes[i][l] = doubles[i];
  return c;
}
inline constexpr BlockConstants kBlockConstants = make_block_constants();

#define QOR_SHB_HALF_PI "0(%[c])"
#define QOR_SHB_INV_PI "16(%[c])"
#define QOR_SHB_HALF "32(%[c])"
#define QOR_SHB_MINUS_PI_HI "48(%[c])"
#define QOR_SHB_PI_LO "64(%[c])"
#define QOR_SHB_C9 "80(%[c])"
#define QOR_SHB_C7 "96(%[c])"
#define QOR_SHB_C5 "112(%[c])"
#define QOR_SHB_C3 "128(%[c])"
#define QOR_SHB_C1 "144(%[c])"

// A record of one block (24 doubles): the remainders r of the eight pairs of
// lanes at 16 j and the parities of the four vectors at 128 + 16 v.
inline constexpr int32_t kRecordDoubles = 24;

// Each vector's offsets: in the block (its first and its third lane), in the
// record (its two pairs and its parity).
#define QOR_SHB_V0 "0", "8", "0", "16", "128"
#define QOR_SHB_V1 "16", "24", "32", "48", "144"
#define QOR_SHB_V2 "32", "40", "64", "80", "160"
#define QOR_SHB_V3 "48", "56", "96", "112", "176"
#define QOR_SHB_CALL(S, ...) S(__VA_ARGS__)
#define QOR_SHB_ON(S, N) QOR_SHB_CALL(S, QOR_SHB_V##N)

// ---- The test -----------------------------------------------------------------------------------
// A lane is flagged when its magnitude pattern is above the bound's (a NaN is
// above). The test runs in the general registers, two lanes a 64-bit word:
// each lane's magnitude pattern plus 0x7FFFFFFF - bound reaches bit 31
// exactly when the pattern is above the bound (the sum of two 31-bit values
// never carries into the next lane), and the eight sums are ORed together;
// t is that OR's bit 31 folded from both lanes (not 0 when a lane is
// flagged). The vector units, which bind the formula, do none of it (the
// eight loads and 29 integer operations fit beside it).
#define QOR_SHB_WORD(OFF) \
  "movq " OFF "(%[a]), %[t]\n\tandq %[magnitudes], %[t]\n\taddq %[to_sign], %[t]\n\torq %[t], %[any]\n\t"
#define QOR_SHB_TEST                                                                             \
  "movq (%[a]), %[any]\n\tandq %[magnitudes], %[any]\n\taddq %[to_sign], %[any]\n\t"            \
  QOR_SHB_WORD("8") QOR_SHB_WORD("16") QOR_SHB_WORD("24") QOR_SHB_WORD("32") QOR_SHB_WORD("40") \
  QOR_SHB_WORD("48") QOR_SHB_WORD("56")                                                         \
  "movq %[any], %[t]\n\tshrq $32, %[t]\n\torl %k[any], %k[t]\n\tandl $0x80000000, %k[t]\n\tjnz 9f\n\t"
// The two 64-bit constants of the test.
inline constexpr uint64_t kMagnitudes = 0x7FFFFFFF7FFFFFFFull;
inline constexpr uint64_t kToSign =
    0x0000000100000001ull * (0x7FFFFFFFull - static_cast<uint64_t>(trig_lanes::kFloatSinCos.ha_bound_bits));

// ---- The front of one vector (into the record f) ---------------------------------------------
// Registers: xmm0 (x, then u, then k and its parity; then y (-pi_hi)),
// xmm1-2 (y of the two pairs), xmm3 (x widened, then t, then r).
#define QOR_SHB_F_LOAD_COS(OFF, OFF8, R0, R1, PAR) \
  "movups " OFF "(%[a]), %%xmm0\n\taddps " QOR_SHB_HALF_PI ", %%xmm0\n\t"
#define QOR_SHB_F_LOAD_SIN(OFF, OFF8, R0, R1, PAR) "movups " OFF "(%[a]), %%xmm0\n\t"
#define QOR_SHB_F_TURNS(OFF, OFF8, R0, R1, PAR) \
  "mulps " QOR_SHB_INV_PI ", %%xmm0\n\tcvtps2dq %%xmm0, %%xmm0\n\t"
#define QOR_SHB_F_PARITY(OFF, OFF8, R0, R1, PAR)                                             \
  "cvtdq2pd %%xmm0, %%xmm1\n\tpshufd $0xee, %%xmm0, %%xmm2\n\tpslld $31, %%xmm0\n\t"         \
  "movdqa %%xmm0, " PAR "(%[f])\n\tcvtdq2pd %%xmm2, %%xmm2\n\t"
#define QOR_SHB_F_HALF_COS(OFF, OFF8, R0, R1, PAR) "subpd " QOR_SHB_HALF ", %%xmm1\n\tsubpd " QOR_SHB_HALF ", %%xmm2\n\t"
#define QOR_SHB_F_HALF_SIN(OFF, OFF8, R0, R1, PAR) ""
#define QOR_SHB_F_PAIR(Y, XOFF, ROFF)                                                             \
  "movapd %%xmm" Y ", %%xmm0\n\tmulpd " QOR_SHB_MINUS_PI_HI ", %%xmm0\n\tcvtps2pd " XOFF          \
  "(%[a]), %%xmm3\n\taddpd %%xmm0, %%xmm3\n\tmulpd " QOR_SHB_PI_LO ", %%xmm" Y                     \
  "\n\tsubpd %%xmm" Y ", %%xmm3\n\tmovapd %%xmm3, " ROFF "(%[f])\n\t"
#define QOR_SHB_F_PAIR0(OFF, OFF8, R0, R1, PAR) QOR_SHB_F_PAIR("1", OFF, R0)
#define QOR_SHB_F_PAIR1(OFF, OFF8, R0, R1, PAR) QOR_SHB_F_PAIR("2", OFF8, R1)

// ---- The back of two vectors (from the record b, stored from hr on) -----------------------------
// The four pairs of lanes of vectors 0-1 or 2-3 operation by operation:
// Q (q = r^2) in xmm4, 6, 8, 10 and P (the polynomial, then the result) in
// xmm5, 7, 9, 11; R is the pair's r in the record. c7, c5, c3, c1 wait in
// xmm12-15.
#define QOR_SHB_PAIRS_0(S) S("4", "5", "0") S("6", "7", "16") S("8", "9", "32") S("10", "11", "48")
#define QOR_SHB_PAIRS_1(S) S("4", "5", "64") S("6", "7", "80") S("8", "9", "96") S("10", "11", "112")
#define QOR_SHB_P_SQUARE(Q, P, R) "movapd " R "(%[b]), %%xmm" Q "\n\tmulpd " R "(%[b]), %%xmm" Q "\n\t"
#define QOR_SHB_P_C9(Q, P, R) "movapd " QOR_SHB_C9 ", %%xmm" P "\n\tmulpd %%xmm" Q ", %%xmm" P "\n\t"
#define QOR_SHB_P_ADD_C7(Q, P, R) "addpd %%xmm12, %%xmm" P "\n\t"
#define QOR_SHB_P_MUL_Q(Q, P, R) "mulpd %%xmm" Q ", %%xmm" P "\n\t"
#define QOR_SHB_P_ADD_C5(Q, P, R) "addpd %%xmm13, %%xmm" P "\n\t"
#define QOR_SHB_P_ADD_C3(Q, P, R) "addpd %%xmm14, %%xmm" P "\n\t"
#define QOR_SHB_P_ADD_C1(Q, P, R) "addpd %%xmm15, %%xmm" P "\n\t"
#define QOR_SHB_P_TIMES_R(Q, P, R) "mulpd " R "(%[b]), %%xmm" P "\n\t"
// A vector's two results rounded to float, the parity's sign, the store.
#define QOR_SHB_VECTOR_STORE(PA, PB, PAR, OFF)                                                  \
  "cvtpd2ps %%xmm" PA ", %%xmm" PA "\n\tcvtpd2ps %%xmm" PB ", %%xmm" PB "\n\tmovlhps %%xmm" PB \
  ", %%xmm" PA "\n\txorps " PAR "(%[b]), %%xmm" PA "\n\tmovups %%xmm" PA ", " OFF "(%[hr])\n\t"
#define QOR_SHB_STORES_0 QOR_SHB_VECTOR_STORE("5", "7", "128", "0") QOR_SHB_VECTOR_STORE("9", "11", "144", "16")
#define QOR_SHB_STORES_1 QOR_SHB_VECTOR_STORE("5", "7", "160", "32") QOR_SHB_VECTOR_STORE("9", "11", "176", "48")
#define QOR_SHB_B_SQUARES(H) QOR_SHB_PAIRS_##H(QOR_SHB_P_SQUARE)
#define QOR_SHB_B_C9(H) QOR_SHB_PAIRS_##H(QOR_SHB_P_C9)
#define QOR_SHB_B_C7(H) QOR_SHB_PAIRS_##H(QOR_SHB_P_ADD_C7)
#define QOR_SHB_B_C5(H) QOR_SHB_PAIRS_##H(QOR_SHB_P_MUL_Q) QOR_SHB_PAIRS_##H(QOR_SHB_P_ADD_C5)
#define QOR_SHB_B_C3(H) QOR_SHB_PAIRS_##H(QOR_SHB_P_MUL_Q) QOR_SHB_PAIRS_##H(QOR_SHB_P_ADD_C3)
#define QOR_SHB_B_C1(H) QOR_SHB_PAIRS_##H(QOR_SHB_P_MUL_Q) QOR_SHB_PAIRS_##H(QOR_SHB_P_ADD_C1)
#define QOR_SHB_B_TIMES_R(H) QOR_SHB_PAIRS_##H(QOR_SHB_P_TIMES_R)
#define QOR_SHB_B_STORES(H) QOR_SHB_STORES_##H

#define QOR_SHB_FRONT(N, HOW)                                                                    \
  QOR_SHB_ON(QOR_SHB_F_LOAD_##HOW, N) QOR_SHB_ON(QOR_SHB_F_TURNS, N)                             \
  QOR_SHB_ON(QOR_SHB_F_PARITY, N) QOR_SHB_ON(QOR_SHB_F_HALF_##HOW, N)                            \
  QOR_SHB_ON(QOR_SHB_F_PAIR0, N) QOR_SHB_ON(QOR_SHB_F_PAIR1, N)
#define QOR_SHB_BACK(H)                                                                        \
  QOR_SHB_B_SQUARES(H) QOR_SHB_B_C9(H) QOR_SHB_B_C7(H) QOR_SHB_B_C5(H) QOR_SHB_B_C3(H)          \
  QOR_SHB_B_C1(H) QOR_SHB_B_TIMES_R(H) QOR_SHB_B_STORES(H)
// The back of two held vectors (half H of the held block) and the fronts of
// two new ones (A, then B) side by side, each front's loads and turns a
// stage ahead of the back operations beside them (measured best of the
// orders tried).
#define QOR_SHB_BOTH(H, A, B, HOW)                                                                \
  QOR_SHB_ON(QOR_SHB_F_LOAD_##HOW, A) QOR_SHB_ON(QOR_SHB_F_TURNS, A) QOR_SHB_B_SQUARES(H)         \
  QOR_SHB_ON(QOR_SHB_F_PARITY, A) QOR_SHB_ON(QOR_SHB_F_HALF_##HOW, A) QOR_SHB_B_C9(H)             \
  QOR_SHB_ON(QOR_SHB_F_PAIR0, A) QOR_SHB_B_C7(H) QOR_SHB_ON(QOR_SHB_F_PAIR1, A)                   \
  QOR_SHB_ON(QOR_SHB_F_LOAD_##HOW, B) QOR_SHB_ON(QOR_SHB_F_TURNS, B) QOR_SHB_B_C5(H)             \
  QOR_SHB_ON(QOR_SHB_F_PARITY, B) QOR_SHB_ON(QOR_SHB_F_HALF_##HOW, B) QOR_SHB_B_C3(H)             \
  QOR_SHB_ON(QOR_SHB_F_PAIR0, B) QOR_SHB_B_C1(H) QOR_SHB_ON(QOR_SHB_F_PAIR1, B)                   \
  QOR_SHB_B_TIMES_R(H) QOR_SHB_B_STORES(H)
#define QOR_SHB_HOLD_CONSTANTS                                                                   \
  "movapd " QOR_SHB_C7 ", %%xmm12\n\tmovapd " QOR_SHB_C5 ", %%xmm13\n\tmovapd " QOR_SHB_C3       \
  ", %%xmm14\n\tmovapd " QOR_SHB_C1 ", %%xmm15\n\t"
#define QOR_SHB_FRONT4(HOW) \
  QOR_SHB_FRONT(0, HOW) QOR_SHB_FRONT(1, HOW) QOR_SHB_FRONT(2, HOW) QOR_SHB_FRONT(3, HOW)
#define QOR_SHB_BACK4 QOR_SHB_HOLD_CONSTANTS QOR_SHB_BACK(0) QOR_SHB_BACK(1)
#define QOR_SHB_BOTH4(HOW) QOR_SHB_HOLD_CONSTANTS QOR_SHB_BOTH(0, 0, 1, HOW) QOR_SHB_BOTH(1, 2, 3, HOW)
#define QOR_SHB_CLOBBERS                                                                          \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",         \
      "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory"

// The front of the block at a into the record f: 0 when none of its lanes is
// flagged; otherwise not 0, and nothing written.
#define QOR_SHB_FRONT_FUNCTION(NAME, HOW)                                             \
  inline uint32_t NAME(const float* a, double* f) {                                   \
    uint64_t t, any;                                                                  \
    __asm__ volatile(QOR_SHB_TEST QOR_SHB_FRONT4(HOW) "9:\n\t"                        \
                     : [t] "=&r"(t), [any] "=&r"(any)                                 \
                     : [a] "r"(a), [f] "r"(f), [c] "r"(&kBlockConstants),             \
                       [magnitudes] "r"(kMagnitudes), [to_sign] "r"(kToSign)         \
                     : QOR_SHB_CLOBBERS);                                             \
    return static_cast<uint32_t>(t);                                                  \
  }
// The front of the block at a into f beside the back of the held block from
// b (its results stored from hr on): 0 when none of the new block's lanes is
// flagged; otherwise not 0, and nothing done (the held block still to be
// finished).
#define QOR_SHB_FRONT_BACK_FUNCTION(NAME, HOW)                                        \
  inline uint32_t NAME(const float* a, double* f, float* hr, const double* b) {       \
    uint64_t t, any;                                                                  \
    __asm__ volatile(QOR_SHB_TEST QOR_SHB_BOTH4(HOW) "9:\n\t"                         \
                     : [t] "=&r"(t), [any] "=&r"(any)                                 \
                     : [a] "r"(a), [f] "r"(f), [hr] "r"(hr), [b] "r"(b),              \
                       [c] "r"(&kBlockConstants), [magnitudes] "r"(kMagnitudes),      \
                       [to_sign] "r"(kToSign)                                         \
                     : QOR_SHB_CLOBBERS);                                             \
    return static_cast<uint32_t>(t);                                                  \
  }
QOR_SHB_FRONT_FUNCTION(cos_front, COS)
QOR_SHB_FRONT_FUNCTION(sin_front, SIN)
QOR_SHB_FRONT_BACK_FUNCTION(cos_front_back, COS)
QOR_SHB_FRONT_BACK_FUNCTION(sin_front_back, SIN)

// The back of the held block from the record b, its results stored from hr on.
inline void back(float* hr, const double* b) {
  __asm__ volatile(QOR_SHB_BACK4 : : [hr] "r"(hr), [b] "r"(b), [c] "r"(&kBlockConstants) : QOR_SHB_CLOBBERS);
}

template <bool Cosine>
inline uint32_t front(const float* a, double* f) {
  return Cosine ? cos_front(a, f) : sin_front(a, f);
}
template <bool Cosine>
inline uint32_t front_back(const float* a, double* f, float* hr, const double* b) {
  return Cosine ? cos_front_back(a, f, hr, b) : sin_front_back(a, f, hr, b);
}

}  // namespace qor_vm::strig_ha_blocks
