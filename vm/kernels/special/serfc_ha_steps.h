// High accuracy's long calls: the fast formula of serfc_formulas.h
// (high_fast) on consecutive steps of eight floats in one asm loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/kernels/special/serfc_formulas.h"

namespace qor_vm::serfc {
namespace {

// The loop's constants, one 16-byte lane pair each;
// the loop reads them at the byte offsets noted.
struct alignas(16) HighStepLanes {
  uint64_t abs[2];     //   0: |x| of a double
  double neg_inv[2];   //  16: -128/ln 2
  double shifter[2];   //  32: 1.5 2^52
  double ln2_128[2];   //  48
  double neg_d24[2];   //  64: -1/24
  double d6[2];        //  80: 1/6
  double half[2];      //  96
  double one[2];       // 112
  double neg_zero[2];  // 128
};
static_assert(sizeof(HighStepLanes) == 144);

inline constexpr HighStepLanes kHighStepLanes{
    .abs = {kAbsD, kAbsD},
    .neg_inv = {-k.inv_ln2_128, -k.inv_ln2_128},
    .shifter = {k.shifter_d, k.shifter_d},
    .ln2_128 = {k.ln2_128, k.ln2_128},
    .neg_d24 = {-k.d24, -k.d24},
    .d6 = {k.d6, k.d6},
    .half = {0.5, 0.5},
    .one = {1.0, 1.0},
    .neg_zero = {-0.0, -0.0},
};
static_assert(gate_bits<Accuracy::High> == 0x4120DDFB);  // the steps' test in the loop

// 2^(j/128) (exp128) for j = 0 .. 127 and their negatives (x's sign picks
// the half), then the columns of serfc_ha for every pair of records (p, q)
// (record 23 p + q): column j of both as one 16-byte lane pair, so that a
// half whose two elements have records p and q reads each column by one
// aligned load.
constexpr int32_t kHighRecords = 23;
struct alignas(64) HighStepTables {
  double power[256];
  double pairs[kHighRecords * kHighRecords][8][2];
};
constexpr HighStepTables high_step_tables() {
  HighStepTables t{};
  for (int32_t j = 0; j < 128; ++j) {
    t.power[j] = tables::exp128[j];
    t.power[128 + j] = -tables::exp128[j];
  }
  for (int32_t p = 0; p < kHighRecords; ++p) {
    for (int32_t q = 0; q < kHighRecords; ++q) {
      for (int32_t j = 0; j < 8; ++j) {
        t.pairs[kHighRecords * p + q][j][0] = tables::serfc_ha[8 * p + j];
        t.pairs[kHighRecords * p + q][j][1] = tables::serfc_ha[8 * q + j];
      }
    }
  }
  return t;
}
inline constexpr HighStepTables kHighStepTables = high_step_tables();
static_assert(offsetof(HighStepTables, pairs) == 2048);
static_assert(sizeof(tables::serfc_ha) == sizeof(double) * 8 * kHighRecords);

// The values a step's front leaves for its back, per half of the step.
struct alignas(16) HighStepScratch {
  double a[4][2];            //   0: |x|
  double e[4][2];            //  64: -e^(-x^2)
  uint64_t shifted[4][2];    // 128: the shifted sums, read back by the general registers
};
static_assert(sizeof(HighStepScratch) == 192);

}  // namespace
}  // namespace qor_vm::serfc

// The loop's text (written out in round order: each operation on the two
// halves of a vector side by side, the front of the next step between the
// back's rounds). A front works in xmm1 to xmm4 (first half) and xmm6 to
// xmm9 (second half), loading each constant once into xmm15 for both; a
// back works in xmm10 to xmm13.
//   front of a half: |x| (kept for the back), q = |x|^2, the shifted sum
//     s = q (-128/ln 2) + 1.5 2^52, w = q + (s - 1.5 2^52) ln2/128 and the
//     series of e^-w; 2^e 2^(j/128) with x's sign is formed on its bits in
//     the general registers from the words of s (s & 127 and x's sign bit
//     index the table of signed powers, s >> 7 is added to its exponent),
//     and multiplies the series' last partial sum once: -e^(-x^2). The
//     product of the series and 2^e is exact (2^e is at least 2^-148), so
//     this is the product (series 2^e) 2^(j/128) of high_fast, rounded once
//     the same way, with the same flags.
//   back of a half: the records p and q of its two elements from their
//     float words in the general registers (64 times the record is
//     max((b & 0x7FE00000) - 0x3E600000, 0) >> 15), the offset of the pair
//     (23 p + q) 128 from them, R(t) on t = |x| - z by Horner's rule with
//     each column of the pair an aligned memory operand, then
//     beta - R (-E) narrowed.
// A step is tested first, on its float words in the general registers
// (magnitude bits above gate_bits<High>: a jump out of the loop's text).
// QOR_SERFC_HA_FIRST tests the first step (beyond the gate: to 9) and does
// its front into the record nxt; QOR_SERFC_HA_BOTH tests the next step (at
// byte offset 32 of src; beyond the gate: to 7) and does its front beside
// the back of the current one (record cur, results at dst);
// QOR_SERFC_HA_LAST is the last back alone.
#define QOR_SERFC_HA_FIRST \
  "mov 0(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 4(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 8(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 12(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 16(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 20(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 24(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 28(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "cvtps2pd 0(%[src]), %%xmm1\n\t" \
  "cvtps2pd 8(%[src]), %%xmm6\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "movapd %%xmm1, 0(%[nxt])\n\t" \
  "movapd %%xmm6, 16(%[nxt])\n\t" \
  "mulpd %%xmm1, %%xmm1\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "movapd %%xmm1, %%xmm2\n\t" \
  "movapd %%xmm6, %%xmm7\n\t" \
  "movapd 16+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "movapd 32+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm2\n\t" \
  "addpd %%xmm15, %%xmm7\n\t" \
  "movapd %%xmm2, 128(%[nxt])\n\t" \
  "movapd %%xmm7, 144(%[nxt])\n\t" \
  "mov 128(%[nxt]), %[g0]\n\t" \
  "mov 0(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "mov 144(%[nxt]), %[g0]\n\t" \
  "mov 8(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "mov 136(%[nxt]), %[g0]\n\t" \
  "mov 4(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "mov 152(%[nxt]), %[g0]\n\t" \
  "mov 12(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "movapd %%xmm3, %%xmm1\n\t" \
  "movapd %%xmm8, %%xmm6\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "movapd %%xmm1, 64(%[nxt])\n\t" \
  "movapd %%xmm6, 80(%[nxt])\n\t" \
  "cvtps2pd 16(%[src]), %%xmm1\n\t" \
  "cvtps2pd 24(%[src]), %%xmm6\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "movapd %%xmm1, 32(%[nxt])\n\t" \
  "movapd %%xmm6, 48(%[nxt])\n\t" \
  "mulpd %%xmm1, %%xmm1\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "movapd %%xmm1, %%xmm2\n\t" \
  "movapd %%xmm6, %%xmm7\n\t" \
  "movapd 16+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "movapd 32+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm2\n\t" \
  "addpd %%xmm15, %%xmm7\n\t" \
  "movapd %%xmm2, 160(%[nxt])\n\t" \
  "movapd %%xmm7, 176(%[nxt])\n\t" \
  "mov 160(%[nxt]), %[g0]\n\t" \
  "mov 16(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "mov 176(%[nxt]), %[g0]\n\t" \
  "mov 24(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "mov 168(%[nxt]), %[g0]\n\t" \
  "mov 20(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "mov 184(%[nxt]), %[g0]\n\t" \
  "mov 28(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "movapd %%xmm3, %%xmm1\n\t" \
  "movapd %%xmm8, %%xmm6\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "movapd %%xmm1, 96(%[nxt])\n\t" \
  "movapd %%xmm6, 112(%[nxt])\n\t"

#define QOR_SERFC_HA_BOTH \
  "mov 32(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 36(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 40(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 44(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 48(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 52(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 56(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 60(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFB, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 0(%[src]), %k[o0]\n\t" \
  "mov 4(%[src]), %k[o1]\n\t" \
  "and $0x7FE00000, %k[o0]\n\t" \
  "and $0x7FE00000, %k[o1]\n\t" \
  "sub $0x3E600000, %k[o0]\n\t" \
  "cmovs %k[z], %k[o0]\n\t" \
  "sub $0x3E600000, %k[o1]\n\t" \
  "cmovs %k[z], %k[o1]\n\t" \
  "shr $15, %k[o0]\n\t" \
  "shr $15, %k[o1]\n\t" \
  "imul $46, %k[o0], %k[o0]\n\t" \
  "lea (%[o0],%[o1],2), %[o0]\n\t" \
  "cvtps2pd 32(%[src]), %%xmm1\n\t" \
  "cvtps2pd 40(%[src]), %%xmm6\n\t" \
  "mov 8(%[src]), %k[o2]\n\t" \
  "mov 12(%[src]), %k[o3]\n\t" \
  "and $0x7FE00000, %k[o2]\n\t" \
  "and $0x7FE00000, %k[o3]\n\t" \
  "sub $0x3E600000, %k[o2]\n\t" \
  "cmovs %k[z], %k[o2]\n\t" \
  "sub $0x3E600000, %k[o3]\n\t" \
  "cmovs %k[z], %k[o3]\n\t" \
  "shr $15, %k[o2]\n\t" \
  "shr $15, %k[o3]\n\t" \
  "imul $46, %k[o2], %k[o2]\n\t" \
  "lea (%[o2],%[o3],2), %[o2]\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "movapd 0(%[cur]), %%xmm10\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "movapd 16(%[cur]), %%xmm12\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "movapd %%xmm1, 0(%[nxt])\n\t" \
  "subpd 2160(%[tbl],%[o0],1), %%xmm10\n\t" \
  "movapd %%xmm6, 16(%[nxt])\n\t" \
  "subpd 2160(%[tbl],%[o2],1), %%xmm12\n\t" \
  "mulpd %%xmm1, %%xmm1\n\t" \
  "movapd 2144(%[tbl],%[o0],1), %%xmm11\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "movapd %%xmm1, %%xmm2\n\t" \
  "movapd 2144(%[tbl],%[o2],1), %%xmm13\n\t" \
  "movapd %%xmm6, %%xmm7\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd 16+%[k], %%xmm15\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "addpd 2128(%[tbl],%[o0],1), %%xmm11\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "movapd 32+%[k], %%xmm15\n\t" \
  "addpd 2128(%[tbl],%[o2],1), %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "addpd %%xmm15, %%xmm7\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "movapd %%xmm2, 128(%[nxt])\n\t" \
  "movapd %%xmm7, 144(%[nxt])\n\t" \
  "addpd 2112(%[tbl],%[o0],1), %%xmm11\n\t" \
  "mov 128(%[nxt]), %[g0]\n\t" \
  "mov 32(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "addpd 2112(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mov 144(%[nxt]), %[g0]\n\t" \
  "mov 40(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mov 136(%[nxt]), %[g0]\n\t" \
  "mov 36(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mov 152(%[nxt]), %[g0]\n\t" \
  "mov 44(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "addpd 2096(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "addpd 2096(%[tbl],%[o2],1), %%xmm13\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "addpd 2080(%[tbl],%[o0],1), %%xmm11\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "addpd 2080(%[tbl],%[o2],1), %%xmm13\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "movapd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "movapd %%xmm8, %%xmm6\n\t" \
  "addpd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "addpd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd 2048(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "addpd 2048(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "movapd 64(%[cur]), %%xmm10\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "movapd 80(%[cur]), %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "andnpd 128+%[k], %%xmm10\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "andnpd 128+%[k], %%xmm12\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "movapd %%xmm1, 64(%[nxt])\n\t" \
  "movlhps %%xmm12, %%xmm10\n\t" \
  "movups %%xmm10, 0(%[dst])\n\t" \
  "movapd %%xmm6, 80(%[nxt])\n\t" \
  "mov 16(%[src]), %k[o0]\n\t" \
  "mov 20(%[src]), %k[o1]\n\t" \
  "and $0x7FE00000, %k[o0]\n\t" \
  "and $0x7FE00000, %k[o1]\n\t" \
  "sub $0x3E600000, %k[o0]\n\t" \
  "cmovs %k[z], %k[o0]\n\t" \
  "sub $0x3E600000, %k[o1]\n\t" \
  "cmovs %k[z], %k[o1]\n\t" \
  "shr $15, %k[o0]\n\t" \
  "shr $15, %k[o1]\n\t" \
  "imul $46, %k[o0], %k[o0]\n\t" \
  "lea (%[o0],%[o1],2), %[o0]\n\t" \
  "cvtps2pd 48(%[src]), %%xmm1\n\t" \
  "cvtps2pd 56(%[src]), %%xmm6\n\t" \
  "mov 24(%[src]), %k[o2]\n\t" \
  "mov 28(%[src]), %k[o3]\n\t" \
  "and $0x7FE00000, %k[o2]\n\t" \
  "and $0x7FE00000, %k[o3]\n\t" \
  "sub $0x3E600000, %k[o2]\n\t" \
  "cmovs %k[z], %k[o2]\n\t" \
  "sub $0x3E600000, %k[o3]\n\t" \
  "cmovs %k[z], %k[o3]\n\t" \
  "shr $15, %k[o2]\n\t" \
  "shr $15, %k[o3]\n\t" \
  "imul $46, %k[o2], %k[o2]\n\t" \
  "lea (%[o2],%[o3],2), %[o2]\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "movapd 32(%[cur]), %%xmm10\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "movapd 48(%[cur]), %%xmm12\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "movapd %%xmm1, 32(%[nxt])\n\t" \
  "subpd 2160(%[tbl],%[o0],1), %%xmm10\n\t" \
  "movapd %%xmm6, 48(%[nxt])\n\t" \
  "subpd 2160(%[tbl],%[o2],1), %%xmm12\n\t" \
  "mulpd %%xmm1, %%xmm1\n\t" \
  "movapd 2144(%[tbl],%[o0],1), %%xmm11\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "movapd %%xmm1, %%xmm2\n\t" \
  "movapd 2144(%[tbl],%[o2],1), %%xmm13\n\t" \
  "movapd %%xmm6, %%xmm7\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd 16+%[k], %%xmm15\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "addpd 2128(%[tbl],%[o0],1), %%xmm11\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "movapd 32+%[k], %%xmm15\n\t" \
  "addpd 2128(%[tbl],%[o2],1), %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "addpd %%xmm15, %%xmm7\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "movapd %%xmm2, 160(%[nxt])\n\t" \
  "movapd %%xmm7, 176(%[nxt])\n\t" \
  "addpd 2112(%[tbl],%[o0],1), %%xmm11\n\t" \
  "mov 160(%[nxt]), %[g0]\n\t" \
  "mov 48(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "addpd 2112(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mov 176(%[nxt]), %[g0]\n\t" \
  "mov 56(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mov 168(%[nxt]), %[g0]\n\t" \
  "mov 52(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mov 184(%[nxt]), %[g0]\n\t" \
  "mov 60(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "addpd 2096(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "addpd 2096(%[tbl],%[o2],1), %%xmm13\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "addpd 2080(%[tbl],%[o0],1), %%xmm11\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "addpd 2080(%[tbl],%[o2],1), %%xmm13\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "movapd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "movapd %%xmm8, %%xmm6\n\t" \
  "addpd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "addpd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd 2048(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "addpd 2048(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "movapd 96(%[cur]), %%xmm10\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "movapd 112(%[cur]), %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "andnpd 128+%[k], %%xmm10\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "andnpd 128+%[k], %%xmm12\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "movapd %%xmm1, 96(%[nxt])\n\t" \
  "movlhps %%xmm12, %%xmm10\n\t" \
  "movups %%xmm10, 16(%[dst])\n\t" \
  "movapd %%xmm6, 112(%[nxt])\n\t"

#define QOR_SERFC_HA_LAST \
  "mov 0(%[src]), %k[o0]\n\t" \
  "mov 4(%[src]), %k[o1]\n\t" \
  "and $0x7FE00000, %k[o0]\n\t" \
  "and $0x7FE00000, %k[o1]\n\t" \
  "sub $0x3E600000, %k[o0]\n\t" \
  "cmovs %k[z], %k[o0]\n\t" \
  "sub $0x3E600000, %k[o1]\n\t" \
  "cmovs %k[z], %k[o1]\n\t" \
  "shr $15, %k[o0]\n\t" \
  "shr $15, %k[o1]\n\t" \
  "imul $46, %k[o0], %k[o0]\n\t" \
  "lea (%[o0],%[o1],2), %[o0]\n\t" \
  "mov 8(%[src]), %k[o2]\n\t" \
  "mov 12(%[src]), %k[o3]\n\t" \
  "and $0x7FE00000, %k[o2]\n\t" \
  "and $0x7FE00000, %k[o3]\n\t" \
  "sub $0x3E600000, %k[o2]\n\t" \
  "cmovs %k[z], %k[o2]\n\t" \
  "sub $0x3E600000, %k[o3]\n\t" \
  "cmovs %k[z], %k[o3]\n\t" \
  "shr $15, %k[o2]\n\t" \
  "shr $15, %k[o3]\n\t" \
  "imul $46, %k[o2], %k[o2]\n\t" \
  "lea (%[o2],%[o3],2), %[o2]\n\t" \
  "movapd 0(%[cur]), %%xmm10\n\t" \
  "movapd 16(%[cur]), %%xmm12\n\t" \
  "subpd 2160(%[tbl],%[o0],1), %%xmm10\n\t" \
  "subpd 2160(%[tbl],%[o2],1), %%xmm12\n\t" \
  "movapd 2144(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd 2144(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2128(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2128(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2112(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2112(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2096(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2096(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2080(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2080(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2048(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2048(%[tbl],%[o2],1), %%xmm13\n\t" \
  "movapd 64(%[cur]), %%xmm10\n\t" \
  "movapd 80(%[cur]), %%xmm12\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "andnpd 128+%[k], %%xmm10\n\t" \
  "andnpd 128+%[k], %%xmm12\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "movlhps %%xmm12, %%xmm10\n\t" \
  "movups %%xmm10, 0(%[dst])\n\t" \
  "mov 16(%[src]), %k[o0]\n\t" \
  "mov 20(%[src]), %k[o1]\n\t" \
  "and $0x7FE00000, %k[o0]\n\t" \
  "and $0x7FE00000, %k[o1]\n\t" \
  "sub $0x3E600000, %k[o0]\n\t" \
  "cmovs %k[z], %k[o0]\n\t" \
  "sub $0x3E600000, %k[o1]\n\t" \
  "cmovs %k[z], %k[o1]\n\t" \
  "shr $15, %k[o0]\n\t" \
  "shr $15, %k[o1]\n\t" \
  "imul $46, %k[o0], %k[o0]\n\t" \
  "lea (%[o0],%[o1],2), %[o0]\n\t" \
  "mov 24(%[src]), %k[o2]\n\t" \
  "mov 28(%[src]), %k[o3]\n\t" \
  "and $0x7FE00000, %k[o2]\n\t" \
  "and $0x7FE00000, %k[o3]\n\t" \
  "sub $0x3E600000, %k[o2]\n\t" \
  "cmovs %k[z], %k[o2]\n\t" \
  "sub $0x3E600000, %k[o3]\n\t" \
  "cmovs %k[z], %k[o3]\n\t" \
  "shr $15, %k[o2]\n\t" \
  "shr $15, %k[o3]\n\t" \
  "imul $46, %k[o2], %k[o2]\n\t" \
  "lea (%[o2],%[o3],2), %[o2]\n\t" \
  "movapd 32(%[cur]), %%xmm10\n\t" \
  "movapd 48(%[cur]), %%xmm12\n\t" \
  "subpd 2160(%[tbl],%[o0],1), %%xmm10\n\t" \
  "subpd 2160(%[tbl],%[o2],1), %%xmm12\n\t" \
  "movapd 2144(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd 2144(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2128(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2128(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2112(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2112(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2096(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2096(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2080(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2080(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd 2048(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 2048(%[tbl],%[o2],1), %%xmm13\n\t" \
  "movapd 96(%[cur]), %%xmm10\n\t" \
  "movapd 112(%[cur]), %%xmm12\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "andnpd 128+%[k], %%xmm10\n\t" \
  "andnpd 128+%[k], %%xmm12\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "movlhps %%xmm12, %%xmm10\n\t" \
  "movups %%xmm10, 16(%[dst])\n\t"


namespace qor_vm::serfc {
namespace {

// High accuracy's fast formula (high_fast, with -e^(-x^2) as described
// above: the same bits and flags on every element) on at most `steps`
// consecutive steps of eight floats from src, stored at dst (which may be
// src), as long as every element of a step is inside the gate; returns the
// number of steps computed (it stops before the first step with an element
// beyond the gate). One asm loop: each step is tested on its magnitude bits
// before any arithmetic, and the front of the next step goes beside the
// back of the current one; the fronts leave their values in one of two
// scratch records and the backs read them from the other, in turn.
[[gnu::always_inline]] inline int64_t high_steps(const float* src, float* dst, int64_t steps) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
  // These builds take every step by the general walk (same results).
  (void)src;
  (void)dst;
  (void)steps;
  return 0;
#else
  HighStepScratch scratch[2];
  HighStepScratch* cur = &scratch[0];
  HighStepScratch* nxt = &scratch[1];
  const float* const start = src;
  int64_t m = steps;
  uint64_t g0, g1, g2, o0, o1, o2, o3;
  __asm__ volatile(
      QOR_SERFC_HA_FIRST
      "xchg %[cur], %[nxt]\n\t"
      "1:\n\t"
      "dec %[m]\n\t"
      "jz 7f\n\t"
      QOR_SERFC_HA_BOTH
      "add $32, %[src]\n\t"
      "add $32, %[dst]\n\t"
      "xchg %[cur], %[nxt]\n\t"
      "jmp 1b\n\t"
      "7:\n\t"
      QOR_SERFC_HA_LAST
      "add $32, %[src]\n\t"
      "add $32, %[dst]\n\t"
      "9:\n\t"
      : [src] "+r"(src), [dst] "+r"(dst), [m] "+r"(m), [cur] "+r"(cur), [nxt] "+r"(nxt),
        [g0] "=&r"(g0), [g1] "=&r"(g1), [g2] "=&r"(g2), [o0] "=&r"(o0), [o1] "=&r"(o1),
        [o2] "=&r"(o2), [o3] "=&r"(o3)
      : [k] "m"(kHighStepLanes), [z] "r"(uint64_t{0}), [tbl] "r"(&kHighStepTables)
      : "xmm1", "xmm2", "xmm3", "xmm4", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
        "xmm12", "xmm13", "xmm14", "xmm15", "xmm0", "xmm5", "cc", "memory");
  return (src - start) / 8;
#endif
}

}  // namespace
}  // namespace qor_vm::serfc

#undef QOR_SERFC_HA_LAST
#undef QOR_SERFC_HA_BOTH
#undef QOR_SERFC_HA_FIRST
