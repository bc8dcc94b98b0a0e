// Low accuracy's long calls: the fast formula of serfc_formulas.h
// (low_fast) on consecutive steps of eight floats in one asm loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/kernels/special/serfc_formulas.h"
#include "vm/kernels/special/serfc_ha_steps.h"

namespace qor_vm::serfc {
namespace {

static_assert(gate_bits<Accuracy::Low> == 0x4120DDFC);  // the steps' test in the loop

// 2^(j/128) (exp128) for j = 0 .. 127 and their negatives (x's sign picks
// the half), then the rows of serfc_la (c0, c1, c2, c3 of each record, 32
// bytes a record), under one base address.
constexpr int32_t kLowRecords = 150;
struct alignas(64) LowStepTables {
  double power[256];
  double rows[kLowRecords * 4];
};
constexpr LowStepTables low_step_tables() {
  LowStepTables t{};
  for (int32_t j = 0; j < 128; ++j) {
    t.power[j] = tables::exp128[j];
    t.power[128 + j] = -tables::exp128[j];
  }
  for (int32_t i = 0; i < kLowRecords * 4; ++i) t.rows[i] = tables::serfc_la[i];
  return t;
}
inline constexpr LowStepTables kLowStepTables = low_step_tables();
// The unpacks read the rows' 16-byte halves as aligned memory operands.
static_assert(offsetof(LowStepTables, rows) == 2048 && alignof(LowStepTables) % 16 == 0);
static_assert(sizeof(tables::serfc_la) == sizeof(double) * 4 * kLowRecords);
// The largest record inside the gate is the last one.
static_assert(((0x4120DDFC & 0x7FF80000) - 0x3C780000) >> 19 == kLowRecords - 1);

}  // namespace
}  // namespace qor_vm::serfc

// The loop's text, in round order like high accuracy's (serfc_ha_steps.h):
// the fronts are high accuracy's (the constants and the scratch records
// are its kHighStepLanes and HighStepScratch), tested on low accuracy's
// gate; a front works in xmm1 to xmm4, xmm6 to xmm9 and xmm15.
//   back of a vector: the byte offsets of its four rows from the float
//     words in the general registers (32 times the record is
//     max((b & 0x7FF80000) - 0x3C780000, 0) >> 14), then on each half the
//     cubic ((c3 |x| + c2) |x| + c1) |x| + c0, its columns taken from the
//     half's two rows as 16-byte pairs (c2, c3) and (c0, c1), one load of
//     the first row and the second row as the memory operand of two
//     unpacks (the rows are 16-byte aligned), then beta - R (-E) narrowed;
//     in xmm10 to xmm13, xmm14, xmm0 and xmm5.
// QOR_SERFC_LA_FIRST tests the first step (beyond the gate: to 9) and does
// its front into the record nxt; QOR_SERFC_LA_BOTH tests the next step (at
// byte offset 32 of src; beyond the gate: to 7) and does its front beside
// the back of the current one (record cur, results at dst);
// QOR_SERFC_LA_LAST is the last back alone.
#define QOR_SERFC_LA_FIRST \
  "mov 0(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 4(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 8(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 12(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 16(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 20(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 24(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 9f\n\t" \
  "mov 28(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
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

#define QOR_SERFC_LA_BOTH \
  "mov 32(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 36(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 40(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 44(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 48(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 52(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 56(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 60(%[src]), %k[g0]\n\t" \
  "and $0x7FFFFFFF, %k[g0]\n\t" \
  "cmp $0x4120DDFC, %k[g0]\n\t" \
  "jg 7f\n\t" \
  "mov 0(%[src]), %k[o0]\n\t" \
  "cvtps2pd 32(%[src]), %%xmm1\n\t" \
  "cvtps2pd 40(%[src]), %%xmm6\n\t" \
  "mov 4(%[src]), %k[o1]\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "mov 8(%[src]), %k[o2]\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "mov 12(%[src]), %k[o3]\n\t" \
  "movapd %%xmm1, 0(%[nxt])\n\t" \
  "movapd %%xmm6, 16(%[nxt])\n\t" \
  "and $0x7FF80000, %k[o0]\n\t" \
  "mulpd %%xmm1, %%xmm1\n\t" \
  "and $0x7FF80000, %k[o1]\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "movapd %%xmm1, %%xmm2\n\t" \
  "and $0x7FF80000, %k[o2]\n\t" \
  "movapd %%xmm6, %%xmm7\n\t" \
  "and $0x7FF80000, %k[o3]\n\t" \
  "movapd 16+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "sub $0x3C780000, %k[o0]\n\t" \
  "cmovs %k[z], %k[o0]\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "movapd 32+%[k], %%xmm15\n\t" \
  "sub $0x3C780000, %k[o1]\n\t" \
  "cmovs %k[z], %k[o1]\n\t" \
  "addpd %%xmm15, %%xmm2\n\t" \
  "sub $0x3C780000, %k[o2]\n\t" \
  "cmovs %k[z], %k[o2]\n\t" \
  "addpd %%xmm15, %%xmm7\n\t" \
  "movapd %%xmm2, 128(%[nxt])\n\t" \
  "sub $0x3C780000, %k[o3]\n\t" \
  "cmovs %k[z], %k[o3]\n\t" \
  "movapd %%xmm7, 144(%[nxt])\n\t" \
  "mov 128(%[nxt]), %[g0]\n\t" \
  "shr $14, %k[o0]\n\t" \
  "mov 32(%[src]), %k[g1]\n\t" \
  "shr $14, %k[o1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "shr $14, %k[o2]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "shr $14, %k[o3]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "movapd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "movapd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movapd %%xmm11, %%xmm14\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "mov 144(%[nxt]), %[g0]\n\t" \
  "movapd %%xmm13, %%xmm0\n\t" \
  "mov 40(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "unpckhpd 2064(%[tbl],%[o1],1), %%xmm11\n\t" \
  "shl $7, %k[g1]\n\t" \
  "unpckhpd 2064(%[tbl],%[o3],1), %%xmm13\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "unpcklpd 2064(%[tbl],%[o1],1), %%xmm14\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "unpcklpd 2064(%[tbl],%[o3],1), %%xmm0\n\t" \
  "shl $52, %[g0]\n\t" \
  "movapd 0(%[cur]), %%xmm10\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "movapd 16(%[cur]), %%xmm12\n\t" \
  "mov 136(%[nxt]), %[g0]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mov 36(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "and $127, %k[g2]\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "movapd 2048(%[tbl],%[o0],1), %%xmm14\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm0\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "movapd %%xmm14, %%xmm5\n\t" \
  "mov 152(%[nxt]), %[g0]\n\t" \
  "mov 44(%[src]), %k[g1]\n\t" \
  "unpckhpd 2048(%[tbl],%[o1],1), %%xmm14\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "unpckhpd 2048(%[tbl],%[o3],1), %%xmm0\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "shr $7, %[g0]\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "unpcklpd 2048(%[tbl],%[o1],1), %%xmm5\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "addpd %%xmm5, %%xmm11\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm5\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "unpcklpd 2048(%[tbl],%[o3],1), %%xmm5\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "movapd %%xmm3, %%xmm1\n\t" \
  "movapd %%xmm8, %%xmm6\n\t" \
  "addpd %%xmm5, %%xmm13\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "movapd 64(%[cur]), %%xmm10\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "movapd 80(%[cur]), %%xmm12\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "andnpd 128+%[k], %%xmm10\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "andnpd 128+%[k], %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "movlhps %%xmm12, %%xmm10\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "movups %%xmm10, 0(%[dst])\n\t" \
  "movapd %%xmm1, 64(%[nxt])\n\t" \
  "movapd %%xmm6, 80(%[nxt])\n\t" \
  "mov 16(%[src]), %k[o0]\n\t" \
  "cvtps2pd 48(%[src]), %%xmm1\n\t" \
  "cvtps2pd 56(%[src]), %%xmm6\n\t" \
  "mov 20(%[src]), %k[o1]\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "mov 24(%[src]), %k[o2]\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "mov 28(%[src]), %k[o3]\n\t" \
  "movapd %%xmm1, 32(%[nxt])\n\t" \
  "movapd %%xmm6, 48(%[nxt])\n\t" \
  "and $0x7FF80000, %k[o0]\n\t" \
  "mulpd %%xmm1, %%xmm1\n\t" \
  "and $0x7FF80000, %k[o1]\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "movapd %%xmm1, %%xmm2\n\t" \
  "and $0x7FF80000, %k[o2]\n\t" \
  "movapd %%xmm6, %%xmm7\n\t" \
  "and $0x7FF80000, %k[o3]\n\t" \
  "movapd 16+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "sub $0x3C780000, %k[o0]\n\t" \
  "cmovs %k[z], %k[o0]\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "movapd 32+%[k], %%xmm15\n\t" \
  "sub $0x3C780000, %k[o1]\n\t" \
  "cmovs %k[z], %k[o1]\n\t" \
  "addpd %%xmm15, %%xmm2\n\t" \
  "sub $0x3C780000, %k[o2]\n\t" \
  "cmovs %k[z], %k[o2]\n\t" \
  "addpd %%xmm15, %%xmm7\n\t" \
  "movapd %%xmm2, 160(%[nxt])\n\t" \
  "sub $0x3C780000, %k[o3]\n\t" \
  "cmovs %k[z], %k[o3]\n\t" \
  "movapd %%xmm7, 176(%[nxt])\n\t" \
  "mov 160(%[nxt]), %[g0]\n\t" \
  "shr $14, %k[o0]\n\t" \
  "mov 48(%[src]), %k[g1]\n\t" \
  "shr $14, %k[o1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "shr $14, %k[o2]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "shr $14, %k[o3]\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "movapd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "movapd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movapd %%xmm11, %%xmm14\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "mov 176(%[nxt]), %[g0]\n\t" \
  "movapd %%xmm13, %%xmm0\n\t" \
  "mov 56(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "unpckhpd 2064(%[tbl],%[o1],1), %%xmm11\n\t" \
  "shl $7, %k[g1]\n\t" \
  "unpckhpd 2064(%[tbl],%[o3],1), %%xmm13\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "unpcklpd 2064(%[tbl],%[o1],1), %%xmm14\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "unpcklpd 2064(%[tbl],%[o3],1), %%xmm0\n\t" \
  "shl $52, %[g0]\n\t" \
  "movapd 32(%[cur]), %%xmm10\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "movapd 48(%[cur]), %%xmm12\n\t" \
  "mov 168(%[nxt]), %[g0]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mov 52(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "and $127, %k[g2]\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "movapd 2048(%[tbl],%[o0],1), %%xmm14\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm0\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "movapd %%xmm14, %%xmm5\n\t" \
  "mov 184(%[nxt]), %[g0]\n\t" \
  "mov 60(%[src]), %k[g1]\n\t" \
  "unpckhpd 2048(%[tbl],%[o1],1), %%xmm14\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "unpckhpd 2048(%[tbl],%[o3],1), %%xmm0\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "shr $7, %[g0]\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "unpcklpd 2048(%[tbl],%[o1],1), %%xmm5\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "addpd %%xmm5, %%xmm11\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm5\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "unpcklpd 2048(%[tbl],%[o3],1), %%xmm5\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "movapd %%xmm3, %%xmm1\n\t" \
  "movapd %%xmm8, %%xmm6\n\t" \
  "addpd %%xmm5, %%xmm13\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "movapd 96(%[cur]), %%xmm10\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "movapd 112(%[cur]), %%xmm12\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "andnpd 128+%[k], %%xmm10\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "andnpd 128+%[k], %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "movlhps %%xmm12, %%xmm10\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "movups %%xmm10, 16(%[dst])\n\t" \
  "movapd %%xmm1, 96(%[nxt])\n\t" \
  "movapd %%xmm6, 112(%[nxt])\n\t"

#define QOR_SERFC_LA_LAST \
  "mov 0(%[src]), %k[o0]\n\t" \
  "mov 4(%[src]), %k[o1]\n\t" \
  "mov 8(%[src]), %k[o2]\n\t" \
  "mov 12(%[src]), %k[o3]\n\t" \
  "and $0x7FF80000, %k[o0]\n\t" \
  "and $0x7FF80000, %k[o1]\n\t" \
  "and $0x7FF80000, %k[o2]\n\t" \
  "and $0x7FF80000, %k[o3]\n\t" \
  "sub $0x3C780000, %k[o0]\n\t" \
  "cmovs %k[z], %k[o0]\n\t" \
  "sub $0x3C780000, %k[o1]\n\t" \
  "cmovs %k[z], %k[o1]\n\t" \
  "sub $0x3C780000, %k[o2]\n\t" \
  "cmovs %k[z], %k[o2]\n\t" \
  "sub $0x3C780000, %k[o3]\n\t" \
  "cmovs %k[z], %k[o3]\n\t" \
  "shr $14, %k[o0]\n\t" \
  "shr $14, %k[o1]\n\t" \
  "shr $14, %k[o2]\n\t" \
  "shr $14, %k[o3]\n\t" \
  "movapd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "movapd %%xmm11, %%xmm14\n\t" \
  "movapd %%xmm13, %%xmm0\n\t" \
  "unpckhpd 2064(%[tbl],%[o1],1), %%xmm11\n\t" \
  "unpckhpd 2064(%[tbl],%[o3],1), %%xmm13\n\t" \
  "unpcklpd 2064(%[tbl],%[o1],1), %%xmm14\n\t" \
  "unpcklpd 2064(%[tbl],%[o3],1), %%xmm0\n\t" \
  "movapd 0(%[cur]), %%xmm10\n\t" \
  "movapd 16(%[cur]), %%xmm12\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "movapd 2048(%[tbl],%[o0],1), %%xmm14\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm0\n\t" \
  "movapd %%xmm14, %%xmm5\n\t" \
  "unpckhpd 2048(%[tbl],%[o1],1), %%xmm14\n\t" \
  "unpckhpd 2048(%[tbl],%[o3],1), %%xmm0\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "unpcklpd 2048(%[tbl],%[o1],1), %%xmm5\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "addpd %%xmm5, %%xmm11\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm5\n\t" \
  "unpcklpd 2048(%[tbl],%[o3],1), %%xmm5\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm5, %%xmm13\n\t" \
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
  "mov 24(%[src]), %k[o2]\n\t" \
  "mov 28(%[src]), %k[o3]\n\t" \
  "and $0x7FF80000, %k[o0]\n\t" \
  "and $0x7FF80000, %k[o1]\n\t" \
  "and $0x7FF80000, %k[o2]\n\t" \
  "and $0x7FF80000, %k[o3]\n\t" \
  "sub $0x3C780000, %k[o0]\n\t" \
  "cmovs %k[z], %k[o0]\n\t" \
  "sub $0x3C780000, %k[o1]\n\t" \
  "cmovs %k[z], %k[o1]\n\t" \
  "sub $0x3C780000, %k[o2]\n\t" \
  "cmovs %k[z], %k[o2]\n\t" \
  "sub $0x3C780000, %k[o3]\n\t" \
  "cmovs %k[z], %k[o3]\n\t" \
  "shr $14, %k[o0]\n\t" \
  "shr $14, %k[o1]\n\t" \
  "shr $14, %k[o2]\n\t" \
  "shr $14, %k[o3]\n\t" \
  "movapd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "movapd %%xmm11, %%xmm14\n\t" \
  "movapd %%xmm13, %%xmm0\n\t" \
  "unpckhpd 2064(%[tbl],%[o1],1), %%xmm11\n\t" \
  "unpckhpd 2064(%[tbl],%[o3],1), %%xmm13\n\t" \
  "unpcklpd 2064(%[tbl],%[o1],1), %%xmm14\n\t" \
  "unpcklpd 2064(%[tbl],%[o3],1), %%xmm0\n\t" \
  "movapd 32(%[cur]), %%xmm10\n\t" \
  "movapd 48(%[cur]), %%xmm12\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "movapd 2048(%[tbl],%[o0],1), %%xmm14\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm0\n\t" \
  "movapd %%xmm14, %%xmm5\n\t" \
  "unpckhpd 2048(%[tbl],%[o1],1), %%xmm14\n\t" \
  "unpckhpd 2048(%[tbl],%[o3],1), %%xmm0\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "unpcklpd 2048(%[tbl],%[o1],1), %%xmm5\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "addpd %%xmm5, %%xmm11\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm5\n\t" \
  "unpcklpd 2048(%[tbl],%[o3],1), %%xmm5\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm5, %%xmm13\n\t" \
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

// Low accuracy's fast formula (low_fast, with -e^(-x^2) formed as in
// high_steps: the same bits and flags on every element) on at most `steps`
// consecutive steps of eight floats from src, stored at dst (which may be
// src), as long as every element of a step is inside the gate; returns the
// number of steps computed (it stops before the first step with an element
// beyond the gate). The loop's shape is high_steps'.
[[gnu::always_inline]] inline int64_t low_steps(const float* src, float* dst, int64_t steps) {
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
      QOR_SERFC_LA_FIRST
      "xchg %[cur], %[nxt]\n\t"
      "1:\n\t"
      "dec %[m]\n\t"
      "jz 7f\n\t"
      QOR_SERFC_LA_BOTH
      "add $32, %[src]\n\t"
      "add $32, %[dst]\n\t"
      "xchg %[cur], %[nxt]\n\t"
      "jmp 1b\n\t"
      "7:\n\t"
      QOR_SERFC_LA_LAST
      "add $32, %[src]\n\t"
      "add $32, %[dst]\n\t"
      "9:\n\t"
      : [src] "+r"(src), [dst] "+r"(dst), [m] "+r"(m), [cur] "+r"(cur), [nxt] "+r"(nxt),
        [g0] "=&r"(g0), [g1] "=&r"(g1), [g2] "=&r"(g2), [o0] "=&r"(o0), [o1] "=&r"(o1),
        [o2] "=&r"(o2), [o3] "=&r"(o3)
      : [k] "m"(kHighStepLanes), [z] "r"(uint64_t{0}), [tbl] "r"(&kLowStepTables)
      : "xmm1", "xmm2", "xmm3", "xmm4", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
        "xmm12", "xmm13", "xmm14", "xmm15", "xmm0", "xmm5", "cc", "memory");
  return (src - start) / 8;
#endif
}

}  // namespace
}  // namespace qor_vm::serfc

#undef QOR_SERFC_LA_LAST
#undef QOR_SERFC_LA_BOTH
#undef QOR_SERFC_LA_FIRST
