// High accuracy's long calls: the fast formula of serfc_formulas.h
// (high_fast) on consecutive steps of eight floats in one asm loop.
#pragma once

#include <bit>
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
static_assert(0x7FFFFFFF - gate_bits<Accuracy::High> == 0x3EDF2204);  // its added lanes

// The signed powers: for the low byte k of a shifted sum and x's sign bit
// sg, entry 256 sg + k holds the bits of 2^(j/128) (exp128, j = k & 127),
// negative when sg is set, less j 2^45: the shifted sum's bits shifted left
// by 45 add its exponent part (s >> 7) 2^52 and j 2^45 to them, so the sum
// is the bits of the signed 2^e 2^(j/128). Then the columns of serfc_ha for
// every pair of records (p, q) (record 23 p + q): column j of both as one
// 16-byte lane pair, so that a half whose two elements have records p and q
// reads each column by one aligned load. Then, for the top eleven bits i of
// a float (its sign, exponent and two leading fraction bits), the byte
// offsets 23 128 r and 128 r of its record r = max((i & 0x3FF) - 499, 0)
// (at most 22), the offset of a pair being the sum of the first element's
// and the second element's.
constexpr int32_t kHighRecords = 23;
struct alignas(64) HighStepTables {
  uint64_t power[512];
  double pairs[kHighRecords * kHighRecords][8][2];
  uint32_t first[2048];
  uint32_t second[2048];
};
constexpr HighStepTables high_step_tables() {
  HighStepTables t{};
  for (int32_t sg = 0; sg < 2; ++sg) {
    for (int32_t k = 0; k < 256; ++k) {
      const uint32_t j = static_cast<uint32_t>(k) & 127u;
      const double p = sg != 0 ? -tables::exp128[j] : tables::exp128[j];
      t.power[256 * sg + k] = std::bit_cast<uint64_t>(p) - (uint64_t{j} << 45);
    }
  }
  for (int32_t p = 0; p < kHighRecords; ++p) {
    for (int32_t q = 0; q < kHighRecords; ++q) {
      for (int32_t j = 0; j < 8; ++j) {
        t.pairs[kHighRecords * p + q][j][0] = tables::serfc_ha[8 * p + j];
        t.pairs[kHighRecords * p + q][j][1] = tables::serfc_ha[8 * q + j];
      }
    }
  }
  for (int32_t i = 0; i < 2048; ++i) {
    const int32_t r = (i & 0x3FF) - 499;
    const int32_t clamped = r < 0 ? 0 : (r > kHighRecords - 1 ? kHighRecords - 1 : r);
    const auto rec = static_cast<uint32_t>(clamped);
    t.first[i] = rec * kHighRecords * 128;
    t.second[i] = rec * 128;
  }
  return t;
}
inline constexpr HighStepTables kHighStepTables = high_step_tables();
static_assert(offsetof(HighStepTables, pairs) == 4096);
static_assert(offsetof(HighStepTables, first) == 71808);
static_assert(offsetof(HighStepTables, second) == 80000);
static_assert(sizeof(tables::serfc_ha) == sizeof(double) * 8 * kHighRecords);

// The values a step's front leaves for its back, per half of the step, in
// low accuracy's loop (serfc_la_steps.h).
struct alignas(16) HighStepScratch {
  double a[4][2];            //   0: |x|
  double e[4][2];            //  64: -e^(-x^2)
  uint64_t shifted[4][2];    // 128: the shifted sums, read back by the general registers
};
static_assert(sizeof(HighStepScratch) == 192);

// The same for high accuracy's loop below, which also leaves each half's
// pair offset.
struct alignas(16) HighLongScratch {
  double a[4][2];            //   0: |x|
  double e[4][2];            //  64: -e^(-x^2)
  uint64_t shifted[4][2];    // 128: the shifted sums, read back by the general registers
  uint64_t pair[4];          // 192: the byte offset of the half's pair of records in pairs
};
static_assert(sizeof(HighLongScratch) == 224);

}  // namespace
}  // namespace qor_vm::serfc

// The loop's text (written out in round order: each operation on two or
// four halves side by side). A front works on two halves at a time, in xmm1,
// xmm2, xmm4 (first) and xmm6, xmm7, xmm9 (second), loading each constant
// once into xmm15 for both; the back of a step works on its four halves
// together, in xmm10/xmm11, xmm12/xmm13, xmm3/xmm8 and xmm5/xmm14, its
// operations spread evenly among those of the next step's front; xmm0 holds
// -0.0 for the whole loop. The loop is bound by its loads more than by its
// arithmetic: what the general registers can do without a load they do.
//   front of a half: |x| (kept for the back), q = |x|^2, the shifted sum
//     s = q (-128/ln 2) + 1.5 2^52, w = q + (s - 1.5 2^52) ln2/128 and the
//     series of e^-w; 2^e 2^(j/128) with x's sign is formed on its bits in
//     the general registers from the words of s (s's low byte and x's sign
//     bit index the table of signed powers, s << 45 adds the exponent part
//     (s >> 7) 2^52 to it; the sign bit is taken from the same 16-bit read
//     of the float word as the record below), and multiplies the series'
//     last partial sum once: -e^(-x^2). The product of the series and 2^e
//     is exact (2^e is at least 2^-148), so this is the product
//     (series 2^e) 2^(j/128) of high_fast, rounded once the same way, with
//     the same flags. The front also works out the offset of the half's
//     pair of records (23 p + q) 128 from the top eleven bits of its two
//     float words (two table reads) and leaves it for the back, so that the
//     back's chain starts at a load.
//   back of a half: R(t) on t = |x| - z by Horner's rule with each column of
//     the pair an aligned memory operand, then beta - R (-E) narrowed and
//     stored as two floats.
// A step is tested first, on its float words in the general registers, two
// at a time: (w & 0x7FFFFFFF7FFFFFFF) + 0x3EDF22043EDF2204 has the top bit
// of a 32-bit lane set exactly when that lane's magnitude bits are above
// gate_bits<High> (the lanes cannot carry into each other); any such bit
// is a jump out of the loop's text (the two constants are set in the
// general registers at each test).
// QOR_SERFC_HA_FIRST tests the first step (beyond the gate: to 9) and does
// its front into the record nxt; QOR_SERFC_HA_BOTH tests the next step (at
// byte offset 32 of src; beyond the gate: to 7) and does its front beside
// the back of the current one (record cur, results at dst);
// QOR_SERFC_HA_LAST is the last back alone.
#define QOR_SERFC_HA_FIRST \
  "movabs $0x7FFFFFFF7FFFFFFF, %[g0]\n\t" \
  "movabs $0x3EDF22043EDF2204, %[g1]\n\t" \
  "mov 0(%[src]), %[o0]\n\t" \
  "and %[g0], %[o0]\n\t" \
  "add %[g1], %[o0]\n\t" \
  "mov 8(%[src]), %[o1]\n\t" \
  "and %[g0], %[o1]\n\t" \
  "add %[g1], %[o1]\n\t" \
  "mov 16(%[src]), %[o2]\n\t" \
  "and %[g0], %[o2]\n\t" \
  "add %[g1], %[o2]\n\t" \
  "mov 24(%[src]), %[o3]\n\t" \
  "and %[g0], %[o3]\n\t" \
  "add %[g1], %[o3]\n\t" \
  "or %[o1], %[o0]\n\t" \
  "or %[o3], %[o2]\n\t" \
  "or %[o2], %[o0]\n\t" \
  "movabs $0x8000000080000000, %[o1]\n\t" \
  "test %[o1], %[o0]\n\t" \
  "jnz 9f\n\t" \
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
  "movzwl 2(%[src]), %k[g1]\n\t" \
  "movzwl 6(%[src]), %k[g2]\n\t" \
  "shr $5, %k[g1]\n\t" \
  "shr $5, %k[g2]\n\t" \
  "mov %k[g1], %k[t0]\n\t" \
  "shr $2, %k[t0]\n\t" \
  "and $256, %k[t0]\n\t" \
  "mov %k[g2], %k[t1]\n\t" \
  "shr $2, %k[t1]\n\t" \
  "and $256, %k[t1]\n\t" \
  "mov 71808(%[tbl],%[g1],4), %k[g1]\n\t" \
  "add 80000(%[tbl],%[g2],4), %k[g1]\n\t" \
  "mov %[g1], 192(%[nxt])\n\t" \
  "mov 128(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t0]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t0],8), %[g0]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "mov 136(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t1]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "movzwl 10(%[src]), %k[g1]\n\t" \
  "movzwl 14(%[src]), %k[g2]\n\t" \
  "shr $5, %k[g1]\n\t" \
  "shr $5, %k[g2]\n\t" \
  "mov %k[g1], %k[t0]\n\t" \
  "shr $2, %k[t0]\n\t" \
  "and $256, %k[t0]\n\t" \
  "mov %k[g2], %k[t1]\n\t" \
  "shr $2, %k[t1]\n\t" \
  "and $256, %k[t1]\n\t" \
  "mov 71808(%[tbl],%[g1],4), %k[g1]\n\t" \
  "add 80000(%[tbl],%[g2],4), %k[g1]\n\t" \
  "mov %[g1], 200(%[nxt])\n\t" \
  "mov 144(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t0]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t0],8), %[g0]\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "mov 152(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t1]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "subpd %%xmm15, %%xmm2\n\t" \
  "subpd %%xmm15, %%xmm7\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "addpd %%xmm1, %%xmm2\n\t" \
  "addpd %%xmm6, %%xmm7\n\t" \
  "movapd %%xmm2, %%xmm1\n\t" \
  "movapd %%xmm7, %%xmm6\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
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
  "movzwl 18(%[src]), %k[g1]\n\t" \
  "movzwl 22(%[src]), %k[g2]\n\t" \
  "shr $5, %k[g1]\n\t" \
  "shr $5, %k[g2]\n\t" \
  "mov %k[g1], %k[t0]\n\t" \
  "shr $2, %k[t0]\n\t" \
  "and $256, %k[t0]\n\t" \
  "mov %k[g2], %k[t1]\n\t" \
  "shr $2, %k[t1]\n\t" \
  "and $256, %k[t1]\n\t" \
  "mov 71808(%[tbl],%[g1],4), %k[g1]\n\t" \
  "add 80000(%[tbl],%[g2],4), %k[g1]\n\t" \
  "mov %[g1], 208(%[nxt])\n\t" \
  "mov 160(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t0]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t0],8), %[g0]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "mov 168(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t1]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "movzwl 26(%[src]), %k[g1]\n\t" \
  "movzwl 30(%[src]), %k[g2]\n\t" \
  "shr $5, %k[g1]\n\t" \
  "shr $5, %k[g2]\n\t" \
  "mov %k[g1], %k[t0]\n\t" \
  "shr $2, %k[t0]\n\t" \
  "and $256, %k[t0]\n\t" \
  "mov %k[g2], %k[t1]\n\t" \
  "shr $2, %k[t1]\n\t" \
  "and $256, %k[t1]\n\t" \
  "mov 71808(%[tbl],%[g1],4), %k[g1]\n\t" \
  "add 80000(%[tbl],%[g2],4), %k[g1]\n\t" \
  "mov %[g1], 216(%[nxt])\n\t" \
  "mov 176(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t0]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t0],8), %[g0]\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "mov 184(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t1]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "subpd %%xmm15, %%xmm2\n\t" \
  "subpd %%xmm15, %%xmm7\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "addpd %%xmm1, %%xmm2\n\t" \
  "addpd %%xmm6, %%xmm7\n\t" \
  "movapd %%xmm2, %%xmm1\n\t" \
  "movapd %%xmm7, %%xmm6\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "movapd %%xmm1, 96(%[nxt])\n\t" \
  "movapd %%xmm6, 112(%[nxt])\n\t"

#define QOR_SERFC_HA_BOTH \
  "movabs $0x7FFFFFFF7FFFFFFF, %[g0]\n\t" \
  "movabs $0x3EDF22043EDF2204, %[g1]\n\t" \
  "mov 32(%[src]), %[o0]\n\t" \
  "and %[g0], %[o0]\n\t" \
  "add %[g1], %[o0]\n\t" \
  "mov 40(%[src]), %[o1]\n\t" \
  "and %[g0], %[o1]\n\t" \
  "add %[g1], %[o1]\n\t" \
  "mov 48(%[src]), %[o2]\n\t" \
  "and %[g0], %[o2]\n\t" \
  "add %[g1], %[o2]\n\t" \
  "mov 56(%[src]), %[o3]\n\t" \
  "and %[g0], %[o3]\n\t" \
  "add %[g1], %[o3]\n\t" \
  "or %[o1], %[o0]\n\t" \
  "or %[o3], %[o2]\n\t" \
  "or %[o2], %[o0]\n\t" \
  "movabs $0x8000000080000000, %[o1]\n\t" \
  "test %[o1], %[o0]\n\t" \
  "jnz 7f\n\t" \
  "cvtps2pd 32(%[src]), %%xmm1\n\t" \
  "mov 192(%[cur]), %[o0]\n\t" \
  "cvtps2pd 40(%[src]), %%xmm6\n\t" \
  "mov 200(%[cur]), %[o1]\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "mov 208(%[cur]), %[o2]\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "mov 216(%[cur]), %[o3]\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "movapd 0(%[cur]), %%xmm10\n\t" \
  "movapd %%xmm1, 0(%[nxt])\n\t" \
  "movapd %%xmm6, 16(%[nxt])\n\t" \
  "movapd 16(%[cur]), %%xmm12\n\t" \
  "mulpd %%xmm1, %%xmm1\n\t" \
  "movapd 32(%[cur]), %%xmm3\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "movapd 48(%[cur]), %%xmm5\n\t" \
  "movapd %%xmm1, %%xmm2\n\t" \
  "subpd 4208(%[tbl],%[o0],1), %%xmm10\n\t" \
  "movapd %%xmm6, %%xmm7\n\t" \
  "subpd 4208(%[tbl],%[o1],1), %%xmm12\n\t" \
  "movapd 16+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "subpd 4208(%[tbl],%[o2],1), %%xmm3\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "subpd 4208(%[tbl],%[o3],1), %%xmm5\n\t" \
  "movapd 32+%[k], %%xmm15\n\t" \
  "movapd 4192(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd %%xmm15, %%xmm2\n\t" \
  "movapd 4192(%[tbl],%[o1],1), %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm7\n\t" \
  "movapd 4192(%[tbl],%[o2],1), %%xmm8\n\t" \
  "movapd %%xmm2, 128(%[nxt])\n\t" \
  "movapd %%xmm7, 144(%[nxt])\n\t" \
  "movapd 4192(%[tbl],%[o3],1), %%xmm14\n\t" \
  "movzwl 34(%[src]), %k[g1]\n\t" \
  "movzwl 38(%[src]), %k[g2]\n\t" \
  "shr $5, %k[g1]\n\t" \
  "shr $5, %k[g2]\n\t" \
  "mov %k[g1], %k[t0]\n\t" \
  "shr $2, %k[t0]\n\t" \
  "and $256, %k[t0]\n\t" \
  "mov %k[g2], %k[t1]\n\t" \
  "shr $2, %k[t1]\n\t" \
  "and $256, %k[t1]\n\t" \
  "mov 71808(%[tbl],%[g1],4), %k[g1]\n\t" \
  "add 80000(%[tbl],%[g2],4), %k[g1]\n\t" \
  "mov %[g1], 192(%[nxt])\n\t" \
  "mov 128(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t0]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t0],8), %[g0]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "mov 136(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t1]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movzwl 42(%[src]), %k[g1]\n\t" \
  "movzwl 46(%[src]), %k[g2]\n\t" \
  "shr $5, %k[g1]\n\t" \
  "shr $5, %k[g2]\n\t" \
  "mov %k[g1], %k[t0]\n\t" \
  "shr $2, %k[t0]\n\t" \
  "and $256, %k[t0]\n\t" \
  "mov %k[g2], %k[t1]\n\t" \
  "shr $2, %k[t1]\n\t" \
  "and $256, %k[t1]\n\t" \
  "mov 71808(%[tbl],%[g1],4), %k[g1]\n\t" \
  "add 80000(%[tbl],%[g2],4), %k[g1]\n\t" \
  "mov %[g1], 200(%[nxt])\n\t" \
  "mov 144(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t0]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t0],8), %[g0]\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "mov 152(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t1]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "subpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "subpd %%xmm15, %%xmm7\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "addpd 4176(%[tbl],%[o0],1), %%xmm11\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "addpd 4176(%[tbl],%[o1],1), %%xmm13\n\t" \
  "addpd %%xmm1, %%xmm2\n\t" \
  "addpd 4176(%[tbl],%[o2],1), %%xmm8\n\t" \
  "addpd %%xmm6, %%xmm7\n\t" \
  "addpd 4176(%[tbl],%[o3],1), %%xmm14\n\t" \
  "movapd %%xmm2, %%xmm1\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd %%xmm7, %%xmm6\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "addpd 4160(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd 4160(%[tbl],%[o1],1), %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "addpd 4160(%[tbl],%[o2],1), %%xmm8\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "addpd 4160(%[tbl],%[o3],1), %%xmm14\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "addpd 4144(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd 4144(%[tbl],%[o1],1), %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "addpd 4144(%[tbl],%[o2],1), %%xmm8\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "addpd 4144(%[tbl],%[o3],1), %%xmm14\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "movapd %%xmm1, 64(%[nxt])\n\t" \
  "addpd 4128(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd %%xmm6, 80(%[nxt])\n\t" \
  "cvtps2pd 48(%[src]), %%xmm1\n\t" \
  "addpd 4128(%[tbl],%[o1],1), %%xmm13\n\t" \
  "cvtps2pd 56(%[src]), %%xmm6\n\t" \
  "addpd 4128(%[tbl],%[o2],1), %%xmm8\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "addpd 4128(%[tbl],%[o3],1), %%xmm14\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "movapd %%xmm1, 32(%[nxt])\n\t" \
  "movapd %%xmm6, 48(%[nxt])\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm1, %%xmm1\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "addpd 4112(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd %%xmm1, %%xmm2\n\t" \
  "addpd 4112(%[tbl],%[o1],1), %%xmm13\n\t" \
  "movapd %%xmm6, %%xmm7\n\t" \
  "addpd 4112(%[tbl],%[o2],1), %%xmm8\n\t" \
  "movapd 16+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "addpd 4112(%[tbl],%[o3],1), %%xmm14\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd 32+%[k], %%xmm15\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "addpd %%xmm15, %%xmm7\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "movapd %%xmm2, 160(%[nxt])\n\t" \
  "movapd %%xmm7, 176(%[nxt])\n\t" \
  "addpd 4096(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movzwl 50(%[src]), %k[g1]\n\t" \
  "movzwl 54(%[src]), %k[g2]\n\t" \
  "shr $5, %k[g1]\n\t" \
  "shr $5, %k[g2]\n\t" \
  "mov %k[g1], %k[t0]\n\t" \
  "shr $2, %k[t0]\n\t" \
  "and $256, %k[t0]\n\t" \
  "mov %k[g2], %k[t1]\n\t" \
  "shr $2, %k[t1]\n\t" \
  "and $256, %k[t1]\n\t" \
  "mov 71808(%[tbl],%[g1],4), %k[g1]\n\t" \
  "add 80000(%[tbl],%[g2],4), %k[g1]\n\t" \
  "mov %[g1], 208(%[nxt])\n\t" \
  "mov 160(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t0]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t0],8), %[g0]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "mov 168(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t1]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "addpd 4096(%[tbl],%[o1],1), %%xmm13\n\t" \
  "movzwl 58(%[src]), %k[g1]\n\t" \
  "movzwl 62(%[src]), %k[g2]\n\t" \
  "shr $5, %k[g1]\n\t" \
  "shr $5, %k[g2]\n\t" \
  "mov %k[g1], %k[t0]\n\t" \
  "shr $2, %k[t0]\n\t" \
  "and $256, %k[t0]\n\t" \
  "mov %k[g2], %k[t1]\n\t" \
  "shr $2, %k[t1]\n\t" \
  "and $256, %k[t1]\n\t" \
  "mov 71808(%[tbl],%[g1],4), %k[g1]\n\t" \
  "add 80000(%[tbl],%[g2],4), %k[g1]\n\t" \
  "mov %[g1], 216(%[nxt])\n\t" \
  "mov 176(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t0]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t0],8), %[g0]\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "mov 184(%[nxt]), %[g0]\n\t" \
  "movzbl %b[g0], %k[g2]\n\t" \
  "add %[g2], %[t1]\n\t" \
  "shl $45, %[g0]\n\t" \
  "add 0(%[tbl],%[t1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "addpd 4096(%[tbl],%[o2],1), %%xmm8\n\t" \
  "subpd %%xmm15, %%xmm2\n\t" \
  "addpd 4096(%[tbl],%[o3],1), %%xmm14\n\t" \
  "subpd %%xmm15, %%xmm7\n\t" \
  "movapd 64(%[cur]), %%xmm10\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "movapd 80(%[cur]), %%xmm12\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "movapd 96(%[cur]), %%xmm3\n\t" \
  "addpd %%xmm1, %%xmm2\n\t" \
  "movapd 112(%[cur]), %%xmm5\n\t" \
  "addpd %%xmm6, %%xmm7\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd %%xmm2, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "movapd %%xmm7, %%xmm6\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "andnpd %%xmm0, %%xmm10\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "andnpd %%xmm0, %%xmm12\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "andnpd %%xmm0, %%xmm3\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "andnpd %%xmm0, %%xmm5\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "psrlq $1, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "psrlq $1, %%xmm5\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm8, %%xmm3\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "subpd %%xmm14, %%xmm5\n\t" \
  "mulpd %%xmm2, %%xmm1\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "mulpd %%xmm7, %%xmm6\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "cvtpd2ps %%xmm3, %%xmm3\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "cvtpd2ps %%xmm5, %%xmm5\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "movlps %%xmm10, 0(%[dst])\n\t" \
  "movlps %%xmm12, 8(%[dst])\n\t" \
  "movapd %%xmm1, 96(%[nxt])\n\t" \
  "movlps %%xmm3, 16(%[dst])\n\t" \
  "movlps %%xmm5, 24(%[dst])\n\t" \
  "movapd %%xmm6, 112(%[nxt])\n\t"

#define QOR_SERFC_HA_LAST \
  "mov 192(%[cur]), %[o0]\n\t" \
  "mov 200(%[cur]), %[o1]\n\t" \
  "mov 208(%[cur]), %[o2]\n\t" \
  "mov 216(%[cur]), %[o3]\n\t" \
  "movapd 0(%[cur]), %%xmm10\n\t" \
  "movapd 16(%[cur]), %%xmm12\n\t" \
  "movapd 32(%[cur]), %%xmm3\n\t" \
  "movapd 48(%[cur]), %%xmm5\n\t" \
  "subpd 4208(%[tbl],%[o0],1), %%xmm10\n\t" \
  "subpd 4208(%[tbl],%[o1],1), %%xmm12\n\t" \
  "subpd 4208(%[tbl],%[o2],1), %%xmm3\n\t" \
  "subpd 4208(%[tbl],%[o3],1), %%xmm5\n\t" \
  "movapd 4192(%[tbl],%[o0],1), %%xmm11\n\t" \
  "movapd 4192(%[tbl],%[o1],1), %%xmm13\n\t" \
  "movapd 4192(%[tbl],%[o2],1), %%xmm8\n\t" \
  "movapd 4192(%[tbl],%[o3],1), %%xmm14\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "addpd 4176(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 4176(%[tbl],%[o1],1), %%xmm13\n\t" \
  "addpd 4176(%[tbl],%[o2],1), %%xmm8\n\t" \
  "addpd 4176(%[tbl],%[o3],1), %%xmm14\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "addpd 4160(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 4160(%[tbl],%[o1],1), %%xmm13\n\t" \
  "addpd 4160(%[tbl],%[o2],1), %%xmm8\n\t" \
  "addpd 4160(%[tbl],%[o3],1), %%xmm14\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "addpd 4144(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 4144(%[tbl],%[o1],1), %%xmm13\n\t" \
  "addpd 4144(%[tbl],%[o2],1), %%xmm8\n\t" \
  "addpd 4144(%[tbl],%[o3],1), %%xmm14\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "addpd 4128(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 4128(%[tbl],%[o1],1), %%xmm13\n\t" \
  "addpd 4128(%[tbl],%[o2],1), %%xmm8\n\t" \
  "addpd 4128(%[tbl],%[o3],1), %%xmm14\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "addpd 4112(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 4112(%[tbl],%[o1],1), %%xmm13\n\t" \
  "addpd 4112(%[tbl],%[o2],1), %%xmm8\n\t" \
  "addpd 4112(%[tbl],%[o3],1), %%xmm14\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "addpd 4096(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd 4096(%[tbl],%[o1],1), %%xmm13\n\t" \
  "addpd 4096(%[tbl],%[o2],1), %%xmm8\n\t" \
  "addpd 4096(%[tbl],%[o3],1), %%xmm14\n\t" \
  "movapd 64(%[cur]), %%xmm10\n\t" \
  "movapd 80(%[cur]), %%xmm12\n\t" \
  "movapd 96(%[cur]), %%xmm3\n\t" \
  "movapd 112(%[cur]), %%xmm5\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "mulpd %%xmm5, %%xmm14\n\t" \
  "andnpd %%xmm0, %%xmm10\n\t" \
  "andnpd %%xmm0, %%xmm12\n\t" \
  "andnpd %%xmm0, %%xmm3\n\t" \
  "andnpd %%xmm0, %%xmm5\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "psrlq $1, %%xmm3\n\t" \
  "psrlq $1, %%xmm5\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "subpd %%xmm8, %%xmm3\n\t" \
  "subpd %%xmm14, %%xmm5\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "cvtpd2ps %%xmm3, %%xmm3\n\t" \
  "cvtpd2ps %%xmm5, %%xmm5\n\t" \
  "movlps %%xmm10, 0(%[dst])\n\t" \
  "movlps %%xmm12, 8(%[dst])\n\t" \
  "movlps %%xmm3, 16(%[dst])\n\t" \
  "movlps %%xmm5, 24(%[dst])\n\t"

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
  HighLongScratch scratch[2];
  HighLongScratch* cur = &scratch[0];
  HighLongScratch* nxt = &scratch[1];
  const float* const start = src;
  int64_t m = steps;
  uint64_t g0, g1, g2, o0, o1, o2, o3, t0, t1;
  __asm__ volatile(
      "movapd 128+%[k], %%xmm0\n\t"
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
        [o2] "=&r"(o2), [o3] "=&r"(o3), [t0] "=&r"(t0), [t1] "=&r"(t1)
      : [k] "m"(kHighStepLanes), [tbl] "r"(&kHighStepTables)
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
