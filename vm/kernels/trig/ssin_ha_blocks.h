// The high-accuracy float sine's held blocks (ssin_ha.cpp): the blocks of
// strig_ha_blocks.h (its test, its constants, its pairs' reduction and its
// back), with the calls' runs of clean blocks as one asm loop.
//
// These blocks are bound by how many vector operations and memory operands
// are in flight beside their long chains, so what helps is fewer of both:
// - a run of clean blocks is one asm loop (run below): c7 and c5 are loaded
//   once for the run, and each front's turns start early (the fronts'
//   chains are the longest: see QOR_SSB_BLOCK);
// - the back loads each r once for its square.
// Every lane goes through ha_sin_or_cos's operations (strig_sincos.h) in
// their order, as in strig_ha_blocks.h.
#pragma once

#include <cstdint>

#include "vm/kernels/trig/strig_ha_blocks.h"

namespace qor_vm::ssin_ha_blocks {

// A vector's load and turns into xmm K: k = rint(x / pi) (in float, then to
// an integer).
#define QOR_SSB_F_TURNS_INTO(K, OFF) \
  "movups " OFF "(%[a]), %%xmm" K "\n\tmulps " QOR_SHB_INV_PI ", %%xmm" K "\n\tcvtps2dq %%xmm" K ", %%xmm" K "\n\t"
// k (in xmm K) to its parity at PAR in the record and widened: the pair of
// lanes 0-1 in xmm1, 2-3 in xmm2.
#define QOR_SSB_F_PARITY_FROM(K, PAR)                                                           \
  "cvtdq2pd %%xmm" K ", %%xmm1\n\tpshufd $0xee, %%xmm" K ", %%xmm2\n\tpslld $31, %%xmm" K "\n\t" \
  "movdqa %%xmm" K ", " PAR "(%[f])\n\tcvtdq2pd %%xmm2, %%xmm2\n\t"
#define QOR_SSB_F_TURNS0(OFF, OFF8, R0, R1, PAR) QOR_SSB_F_TURNS_INTO("0", OFF)
#define QOR_SSB_F_TURNS14(OFF, OFF8, R0, R1, PAR) QOR_SSB_F_TURNS_INTO("14", OFF)
#define QOR_SSB_F_TURNS15(OFF, OFF8, R0, R1, PAR) QOR_SSB_F_TURNS_INTO("15", OFF)
#define QOR_SSB_F_PARITY0(OFF, OFF8, R0, R1, PAR) QOR_SSB_F_PARITY_FROM("0", PAR)
#define QOR_SSB_F_PARITY14(OFF, OFF8, R0, R1, PAR) QOR_SSB_F_PARITY_FROM("14", PAR)
#define QOR_SSB_F_PARITY15(OFF, OFF8, R0, R1, PAR) QOR_SSB_F_PARITY_FROM("15", PAR)

// The back's squares with r loaded once.
#define QOR_SSB_P_SQUARE(Q, P, R) "movapd " R "(%[b]), %%xmm" Q "\n\tmulpd %%xmm" Q ", %%xmm" Q "\n\t"
#define QOR_SSB_B_SQUARES(H) QOR_SHB_PAIRS_##H(QOR_SSB_P_SQUARE)
#define QOR_SSB_BACK(H)                                                                        \
  QOR_SSB_B_SQUARES(H) QOR_SHB_B_C9(H) QOR_SHB_B_C7(H) QOR_SHB_B_C5(H) QOR_SHB_B_C3(H)          \
  QOR_SHB_B_C1(H) QOR_SHB_B_TIMES_R(H) QOR_SHB_B_STORES(H)
// In the run, c3 and c1 are memory operands (xmm14-15 hold early turns).
#define QOR_SSB_P_ADD_C3_MEMORY(Q, P, R) "addpd " QOR_SHB_C3 ", %%xmm" P "\n\t"
#define QOR_SSB_P_ADD_C1_MEMORY(Q, P, R) "addpd " QOR_SHB_C1 ", %%xmm" P "\n\t"
#define QOR_SSB_B_C3_MEMORY(H) QOR_SHB_PAIRS_##H(QOR_SHB_P_MUL_Q) QOR_SHB_PAIRS_##H(QOR_SSB_P_ADD_C3_MEMORY)
#define QOR_SSB_B_C1_MEMORY(H) QOR_SHB_PAIRS_##H(QOR_SHB_P_MUL_Q) QOR_SHB_PAIRS_##H(QOR_SSB_P_ADD_C1_MEMORY)

#define QOR_SSB_FRONT(N)                                                                         \
  QOR_SHB_ON(QOR_SSB_F_TURNS0, N) QOR_SHB_ON(QOR_SSB_F_PARITY0, N) QOR_SHB_ON(QOR_SHB_F_PAIR0, N) \
  QOR_SHB_ON(QOR_SHB_F_PAIR1, N)
#define QOR_SSB_FRONT4 QOR_SSB_FRONT(0) QOR_SSB_FRONT(1) QOR_SSB_FRONT(2) QOR_SSB_FRONT(3)
#define QOR_SSB_BACK4 QOR_SHB_HOLD_CONSTANTS QOR_SSB_BACK(0) QOR_SSB_BACK(1)

// A block of the run: the held block's back (halves 0 and 1) beside the new
// block's fronts (vectors 0-3). Each front's turns start well ahead of the
// rest of it: vector 0's at the top, vector 1's beside it in xmm15, vectors
// 2's and 3's (in xmm14 and xmm15) in the middle of the first half.
#define QOR_SSB_BLOCK                                                                                   \
  QOR_SHB_ON(QOR_SSB_F_TURNS0, 0) QOR_SHB_ON(QOR_SSB_F_TURNS15, 1)                                      \
  QOR_SSB_B_SQUARES(0) QOR_SHB_ON(QOR_SSB_F_PARITY0, 0) QOR_SHB_B_C9(0) QOR_SHB_ON(QOR_SHB_F_PAIR0, 0)   \
  QOR_SHB_B_C7(0) QOR_SHB_ON(QOR_SHB_F_PAIR1, 0) QOR_SHB_B_C5(0) QOR_SHB_ON(QOR_SSB_F_PARITY15, 1)       \
  QOR_SHB_ON(QOR_SSB_F_TURNS14, 2) QOR_SHB_ON(QOR_SSB_F_TURNS15, 3) QOR_SSB_B_C3_MEMORY(0)               \
  QOR_SHB_ON(QOR_SHB_F_PAIR0, 1) QOR_SSB_B_C1_MEMORY(0) QOR_SHB_ON(QOR_SHB_F_PAIR1, 1)                   \
  QOR_SHB_B_TIMES_R(0) QOR_SHB_B_STORES(0)                                                              \
  QOR_SSB_B_SQUARES(1) QOR_SHB_ON(QOR_SSB_F_PARITY14, 2) QOR_SHB_B_C9(1) QOR_SHB_ON(QOR_SHB_F_PAIR0, 2)  \
  QOR_SHB_B_C7(1) QOR_SHB_ON(QOR_SHB_F_PAIR1, 2) QOR_SHB_B_C5(1) QOR_SHB_ON(QOR_SSB_F_PARITY15, 3)       \
  QOR_SSB_B_C3_MEMORY(1) QOR_SHB_ON(QOR_SHB_F_PAIR0, 3) QOR_SSB_B_C1_MEMORY(1)                           \
  QOR_SHB_ON(QOR_SHB_F_PAIR1, 3) QOR_SHB_B_TIMES_R(1) QOR_SHB_B_STORES(1)
// c7 and c5 in xmm12-13 for the whole run.
#define QOR_SSB_HOLD_CONSTANTS "movapd " QOR_SHB_C7 ", %%xmm12\n\tmovapd " QOR_SHB_C5 ", %%xmm13\n\t"

// The front of the block at a into the record f: 0 when none of its lanes is
// flagged; otherwise not 0, and nothing written.
inline uint32_t front(const float* a, double* f) {
  uint64_t t, any;
  __asm__ volatile(QOR_SHB_TEST QOR_SSB_FRONT4 "9:\n\t"
                   : [t] "=&r"(t), [any] "=&r"(any)
                   : [a] "r"(a), [f] "r"(f), [c] "r"(&strig_ha_blocks::kBlockConstants),
                     [magnitudes] "r"(strig_ha_blocks::kMagnitudes), [to_sign] "r"(strig_ha_blocks::kToSign)
                   : QOR_SHB_CLOBBERS);
  return static_cast<uint32_t>(t);
}

// A run of held blocks in one asm loop, c7 and c5 loaded once for all of it.
// On entry the block before a is held (its record at b, its results to go
// to hr); each turn tests the block at a, and when it is clean issues its
// front (into f) beside the held block's back, then holds it (a and hr a
// block on, f and b exchanged). The loop stops at the first block that is
// flagged (the result not 0; nothing done for it) or that starts at or after
// `last` (0): the block before a is then held, at b, its results still to be
// stored at hr.
struct Run {
  const float* a;
  float* hr;
  double* f;
  double* b;
};
inline uint32_t run(Run& s, const float* last) {
  uint64_t t, any;
  __asm__ volatile(QOR_SSB_HOLD_CONSTANTS
                   ".p2align 6\n1:\n\tcmpq %[last], %[a]\n\tjae 8f\n\t" QOR_SHB_TEST QOR_SSB_BLOCK
                   "xchgq %[f], %[b]\n\taddq $64, %[a]\n\taddq $64, %[hr]\n\tjmp 1b\n\t"
                   "8:\n\txorl %k[t], %k[t]\n\t9:\n\t"
                   : [t] "=&r"(t), [any] "=&r"(any), [a] "+r"(s.a), [hr] "+r"(s.hr), [f] "+r"(s.f), [b] "+r"(s.b)
                   : [last] "r"(last), [c] "r"(&strig_ha_blocks::kBlockConstants),
                     [magnitudes] "r"(strig_ha_blocks::kMagnitudes), [to_sign] "r"(strig_ha_blocks::kToSign)
                   : QOR_SHB_CLOBBERS);
  return static_cast<uint32_t>(t);
}

// The back of the held block from the record b, its results stored from hr on.
inline void back(float* hr, const double* b) {
  __asm__ volatile(QOR_SSB_BACK4
                   :
                   : [hr] "r"(hr), [b] "r"(b), [c] "r"(&strig_ha_blocks::kBlockConstants)
                   : QOR_SHB_CLOBBERS);
}

}  // namespace qor_vm::ssin_ha_blocks
