// The long calls of the high-accuracy float tangent in held blocks of 16
// elements written as asm blocks: each block tested in the general
// registers, then its reduction (the front) issued beside the held block's
// rational functions, selections, divisions and stores (the back), the two
// halves passing through two scratch records used in turn. The walk over
// the blocks, a flagged block and the elements after the blocks are in
// stan_ha.cpp.
//
// Every lane goes through the operations of ha_tan (stan_ha.cpp) on the
// argument's magnitude or on its negation, in their order: k = the nearest
// integer to x 2/pi in float; x and k widened to double;
// r = (x - k p1) - k p2; q = r^2, N = (t1 r) q + r and
// Q = (d2 q + d1) q + 1; N/Q, or Q/N where k is odd, one double division;
// rounded to float once; the sign flipped by the parity of k. Each of these
// operations gives for -x the negation of what it gives for |x|, with the
// same flags (rounding to nearest is symmetric; where k is 0 its products
// are +0 for both signs and subtracting them changes nothing; r, N and the
// quotient are not zero for a normal x), so the result carries the sign of
// x without a separate flip. A block with a zero or a subnormal (whose N
// would be a zero of the other sign, or be flushed to one) is flagged with
// those above the fast range and goes the per-group way. k is widened by the
// conversion unit here (exact for these k, and no flag either way). No lane
// on these paths is a NaN, so no operand order decides a result's sign. The
// arguments are read before the held block's results are stored: a result
// array that is the argument array is fine.
#pragma once

#include <bit>
#include <cstdint>

#include "vm/kernels/trig/float_tan.h"

namespace qor_vm::stan_ha_blocks {

// The constants of the blocks, 16 bytes apart (the offsets the asm below
// names): four float lanes or two double lanes each.
struct alignas(16) BlockConstants {
  uint32_t float_lanes[3][4];
  double double_lanes[6][2];
};
constexpr BlockConstants make_block_constants() {
  const float_tan::STanConstants& k = float_tan::k;
  const uint32_t floats[3] = {trig_lanes::kAbsMaskF, trig_lanes::kSignBitF, std::bit_cast<uint32_t>(k.two_over_pi)};
  const double doubles[6] = {k.ha_p1, k.ha_p2, k.ha_t1, k.ha_d1, k.ha_d2, 1.0};
  BlockConstants c{};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t l = 0; l < 4; ++l) c.float_lanes[i][l] = floats[i];
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t l = 0; l < 2; ++l) c.double_lanes[i][l] = doubles[i];
  return c;
}
inline constexpr BlockConstants kBlockConstants = make_block_constants();

#define QOR_STA_ABS "0(%[c])"
#define QOR_STA_SIGN "16(%[c])"
#define QOR_STA_TWO_OVER_PI "32(%[c])"
#define QOR_STA_P1 "48(%[c])"
#define QOR_STA_P2 "64(%[c])"
#define QOR_STA_T1 "80(%[c])"
#define QOR_STA_D1 "96(%[c])"
#define QOR_STA_D2 "112(%[c])"
#define QOR_STA_ONE "128(%[c])"

// A record of one block (24 doubles): r of the eight pairs of lanes at 16 j
// and the parities of k of the four vectors (in each lane's sign bit) at
// 128 + 16 v.
inline constexpr int32_t kRecordDoubles = 24;

// Each vector's offsets: in the block, in the record (its two pairs and its
// parity).
#define QOR_STA_V0 "0", "8", "0", "16", "128"
#define QOR_STA_V1 "16", "24", "32", "48", "144"
#define QOR_STA_V2 "32", "40", "64", "80", "160"
#define QOR_STA_V3 "48", "56", "96", "112", "176"
#define QOR_STA_CALL(S, ...) S(__VA_ARGS__)
#define QOR_STA_ON(S, N) QOR_STA_CALL(S, QOR_STA_V##N)

// ---- The test -----------------------------------------------------------------------------------
// A lane is flagged when its magnitude pattern m is below the smallest
// normal's (a zero or a subnormal) or above the bound's (a NaN or an
// infinity is above). The test runs in the general registers, two lanes a
// 64-bit word: t = m - smallest per lane (a lane below wraps and sets its
// bit 31; the borrow it passes to the lane above only disturbs a word that
// is flagged already), and t plus 0x7FFFFFFF - (bound - smallest) reaches
// bit 31 exactly when a lane that did not wrap is above the bound (the sum
// never carries out of such a lane); both are ORed together over the eight
// words; t is that OR's bit 31 folded from both lanes (not 0 when a lane is
// flagged). Integer operations only: the test raises nothing.
#define QOR_STA_WORD(OFF)                                                                      \
  "movq " OFF "(%[a]), %[t]\n\tandq %[magnitudes], %[t]\n\tsubq %[smallest], %[t]\n\t"              \
  "leaq (%[t], %[to_sign]), %[u]\n\torq %[t], %[any]\n\torq %[u], %[any]\n\t"
#define QOR_STA_TEST                                                                                 \
  "xorl %k[any], %k[any]\n\t" QOR_STA_WORD("0") QOR_STA_WORD("8") QOR_STA_WORD("16") QOR_STA_WORD("24") \
  QOR_STA_WORD("32") QOR_STA_WORD("40") QOR_STA_WORD("48") QOR_STA_WORD("56")                         \
  "movq %[any], %[t]\n\tshrq $32, %[t]\n\torl %k[any], %k[t]\n\tandl $0x80000000, %k[t]\n\tjnz 9f\n\t"
// The two 64-bit constants of the test.
inline constexpr uint64_t kMagnitudes = 0x7FFFFFFF7FFFFFFFull;
inline constexpr uint64_t kSmallestNormal = 0x0000000100000001ull * 0x00800000ull;
inline constexpr uint64_t kToSign =
    0x0000000100000001ull * (0x7FFFFFFFull - (static_cast<uint64_t>(float_tan::k.bound_bits) - 0x00800000ull));

// ---- The front of one vector (into the record f) ---------------------------------------------
// Registers: xmm8 (x 2/pi, then k; then x of the lower pair, then its r),
// xmm9 (the parity; then x of the upper pair, then its r), xmm10-11 (k of
// the two pairs), xmm12 (k p1).
#define QOR_STA_F_TURNS(OFF, OFF8, R0, R1, PAR) \
  "movups " OFF "(%[a]), %%xmm8\n\tmulps " QOR_STA_TWO_OVER_PI ", %%xmm8\n\tcvtps2dq %%xmm8, %%xmm8\n\t"
#define QOR_STA_F_K(OFF, OFF8, R0, R1, PAR)                                                        \
  "movdqa %%xmm8, %%xmm9\n\tpslld $31, %%xmm9\n\tmovdqa %%xmm9, " PAR "(%[f])\n\tcvtdq2pd %%xmm8, %%xmm10\n\t" \
  "pshufd $0xee, %%xmm8, %%xmm11\n\tcvtdq2pd %%xmm11, %%xmm11\n\t"
#define QOR_STA_F_WIDEN(OFF, OFF8, R0, R1, PAR) \
  "cvtps2pd " OFF "(%[a]), %%xmm8\n\tcvtps2pd " OFF8 "(%[a]), %%xmm9\n\t"
#define QOR_STA_F_P1(OFF, OFF8, R0, R1, PAR)                                                         \
  "movapd %%xmm10, %%xmm12\n\tmulpd " QOR_STA_P1 ", %%xmm12\n\tsubpd %%xmm12, %%xmm8\n\t"          \
  "movapd %%xmm11, %%xmm12\n\tmulpd " QOR_STA_P1 ", %%xmm12\n\tsubpd %%xmm12, %%xmm9\n\t"
#define QOR_STA_F_P2(OFF, OFF8, R0, R1, PAR)                                                        \
  "mulpd " QOR_STA_P2 ", %%xmm10\n\tmulpd " QOR_STA_P2 ", %%xmm11\n\tsubpd %%xmm10, %%xmm8\n\t"    \
  "subpd %%xmm11, %%xmm9\n\tmovapd %%xmm8, " R0 "(%[f])\n\tmovapd %%xmm9, " R1 "(%[f])\n\t"

// ---- The back of one vector (from the record b, stored at hr) ----------------------------------
// One pair of lanes after the other (the processor overlaps them): r in
// xmm1 (then the numerator and the quotient, moved to xmm5 for the lower
// pair and xmm6 for the upper one), q in xmm2, N in xmm3, Q in xmm4 (then
// the denominator), the blend mask in xmm0. The constants 1, d1, d2 and t1
// wait in xmm7 and xmm13-15.
#define QOR_STA_B_HEAD(R)                                                                          \
  "movapd " R "(%[b]), %%xmm1\n\tmovapd %%xmm1, %%xmm2\n\tmulpd %%xmm1, %%xmm2\n\t"                \
  "movapd %%xmm15, %%xmm3\n\tmulpd %%xmm1, %%xmm3\n\tmovapd %%xmm14, %%xmm4\n\tmulpd %%xmm2, %%xmm4\n\t" \
  "mulpd %%xmm2, %%xmm3\n\taddpd %%xmm13, %%xmm4\n\taddpd %%xmm1, %%xmm3\n\t"
// Q, the numerator (Q where k is odd, N elsewhere) and the denominator (N
// where k is odd, Q elsewhere) by the parity's sign bit, then the division.
#define QOR_STA_B_TAIL(PAR, SHUF, QD)                                                              \
  "mulpd %%xmm2, %%xmm4\n\taddpd %%xmm7, %%xmm4\n\tpshufd $" SHUF ", " PAR "(%[b]), %%xmm0\n\t"     \
  "movapd %%xmm3, %%xmm" QD "\n\tblendvpd %%xmm0, %%xmm4, %%xmm" QD "\n\tblendvpd %%xmm0, %%xmm3, %%xmm4\n\t" \
  "divpd %%xmm4, %%xmm" QD "\n\t"
#define QOR_STA_B_HEAD0(OFF, OFF8, R0, R1, PAR) QOR_STA_B_HEAD(R0)
#define QOR_STA_B_TAIL0(OFF, OFF8, R0, R1, PAR) QOR_STA_B_TAIL(PAR, "0x50", "5")
#define QOR_STA_B_HEAD1(OFF, OFF8, R0, R1, PAR) QOR_STA_B_HEAD(R1)
#define QOR_STA_B_TAIL1(OFF, OFF8, R0, R1, PAR) QOR_STA_B_TAIL(PAR, "0xfa", "6")
// The two quotients rounded to float, the parity's sign, the store.
#define QOR_STA_B_STORE(OFF, OFF8, R0, R1, PAR)                                                  \
  "cvtpd2ps %%xmm5, %%xmm5\n\tcvtpd2ps %%xmm6, %%xmm6\n\tmovlhps %%xmm6, %%xmm5\n\t"                \
  "xorps " PAR "(%[b]), %%xmm5\n\tmovups %%xmm5, " OFF "(%[hr])\n\t"

#define QOR_STA_FRONT(N)                                                                            \
  QOR_STA_ON(QOR_STA_F_TURNS, N) QOR_STA_ON(QOR_STA_F_K, N) QOR_STA_ON(QOR_STA_F_WIDEN, N)          \
  QOR_STA_ON(QOR_STA_F_P1, N) QOR_STA_ON(QOR_STA_F_P2, N)
#define QOR_STA_BACK(N)                                                                              \
  QOR_STA_ON(QOR_STA_B_HEAD0, N) QOR_STA_ON(QOR_STA_B_TAIL0, N) QOR_STA_ON(QOR_STA_B_HEAD1, N)        \
  QOR_STA_ON(QOR_STA_B_TAIL1, N) QOR_STA_ON(QOR_STA_B_STORE, N)
// The back of held vector H beside the front of new vector F.
#define QOR_STA_BOTH(H, F)                                                                          \
  QOR_STA_ON(QOR_STA_F_TURNS, F) QOR_STA_ON(QOR_STA_B_HEAD0, H) QOR_STA_ON(QOR_STA_F_K, F)          \
  QOR_STA_ON(QOR_STA_B_TAIL0, H) QOR_STA_ON(QOR_STA_F_WIDEN, F) QOR_STA_ON(QOR_STA_B_HEAD1, H)      \
  QOR_STA_ON(QOR_STA_F_P1, F) QOR_STA_ON(QOR_STA_B_TAIL1, H) QOR_STA_ON(QOR_STA_F_P2, F)            \
  QOR_STA_ON(QOR_STA_B_STORE, H)
#define QOR_STA_HOLD                                                                                 \
  "movapd " QOR_STA_ONE ", %%xmm7\n\tmovapd " QOR_STA_D1 ", %%xmm13\n\tmovapd " QOR_STA_D2          \
  ", %%xmm14\n\tmovapd " QOR_STA_T1 ", %%xmm15\n\t"
#define QOR_STA_FRONT4 QOR_STA_FRONT(0) QOR_STA_FRONT(1) QOR_STA_FRONT(2) QOR_STA_FRONT(3)
#define QOR_STA_BACK4 QOR_STA_HOLD QOR_STA_BACK(0) QOR_STA_BACK(1) QOR_STA_BACK(2) QOR_STA_BACK(3)
#define QOR_STA_BOTH4 QOR_STA_HOLD QOR_STA_BOTH(0, 0) QOR_STA_BOTH(1, 1) QOR_STA_BOTH(2, 2) QOR_STA_BOTH(3, 3)
#define QOR_STA_CLOBBERS                                                                          \
  "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",         \
      "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory"

// The front of the block at a into the record f: 0 when none of its lanes is
// flagged; otherwise not 0, and nothing written.
inline uint32_t front(const float* a, double* f) {
  uint64_t t, u, any;
  __asm__ volatile(QOR_STA_TEST QOR_STA_FRONT4 "9:\n\t"
                   : [t] "=&r"(t), [u] "=&r"(u), [any] "=&r"(any)
                   : [a] "r"(a), [f] "r"(f), [c] "r"(&kBlockConstants), [magnitudes] "r"(kMagnitudes), [smallest] "r"(kSmallestNormal),
                     [to_sign] "r"(kToSign)
                   : QOR_STA_CLOBBERS);
  return static_cast<uint32_t>(t);
}
// The front of the block at a into f beside the back of the held block from
// b (its results stored at hr): 0 when none of the new
// block's lanes is flagged; otherwise not 0, and nothing done (the held
// block still to be finished).
inline uint32_t front_back(const float* a, double* f, float* hr, const double* b) {
  uint64_t t, u, any;
  __asm__ volatile(QOR_STA_TEST QOR_STA_BOTH4 "9:\n\t"
                   : [t] "=&r"(t), [u] "=&r"(u), [any] "=&r"(any)
                   : [a] "r"(a), [f] "r"(f), [hr] "r"(hr), [b] "r"(b),
                     [c] "r"(&kBlockConstants), [magnitudes] "r"(kMagnitudes), [smallest] "r"(kSmallestNormal), [to_sign] "r"(kToSign)
                   : QOR_STA_CLOBBERS);
  return static_cast<uint32_t>(t);
}
// The back of the held block from the record b (results stored at hr).
inline void back(float* hr, const double* b) {
  __asm__ volatile(QOR_STA_BACK4
                   :
                   : [hr] "r"(hr), [b] "r"(b), [c] "r"(&kBlockConstants)
                   : QOR_STA_CLOBBERS);
}

}  // namespace qor_vm::stan_ha_blocks
