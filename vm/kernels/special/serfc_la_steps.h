// Low accuracy's long calls: the fast formula of serfc_formulas.h
// (low_fast) on consecutive steps of eight floats in one asm loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/kernels/special/serfc_formulas.h"
#include "vm/kernels/special/serfc_ha_steps.h"

namespace qor_vm::serfc {
namespace {

// Computes, for runs of eight floats, e^(-x^2) times a table cubic in |x|, reflected for negative
// x, and reports how many steps it finished. Data flows from src through small scratch records,
// one per step in flight, and reaches dst only in a step's last stage. The compile-time tables and
// constant lanes are read by fixed byte offsets from the assembly text, so the struct layouts and
// that text must change together. The function at the end strings the macros into start, loop and
// drain, and each macro relies on the pointers that the previous turn left.
static_assert(gate_bits<Accuracy::Low> == 0x4120DDFC);  // the steps' test in the loop

// 2^(j/128) (exp128) for j = 0 .. 127 and their negatives (x's sign picks
// the half), then the rows of serfc_la (c0, c1, c2, c3 of each record, 32
// bytes a record), under one base address.
constexpr int32_t kLowRecords = 150;
// One struct lets a single base register reach both tables: power at displacement 0, and the rows
// at 2048 for c0 and c1 and at 2064 for c2 and c3. With 64-byte alignment and 32-byte rows
// starting at a multiple of 64, no row crosses a 64-byte boundary.
struct alignas(64) LowStepTables {
  // Indexed by j | (sign << 7), where j is the low seven bits of the shifted sum. For j = 71 a
  // positive x reads power[71] and a negative x reads power[199], so the sign enters the
  // exponential without a branch.
  double power[256];
  // Record r starts at rows[4r], which is byte 2048 + 32r of the struct. For x = 1.0 the word
  // 0x3F800000 minus 0x3C780000 is 0x03080000. Shifted right by 14 this gives 3104 = 32 * 97, so
  // the row is rows[388] to rows[391].
  double rows[kLowRecords * 4];
};
// Runs during compilation, because its result initialises a constexpr object. The tables therefore
// need no start-up code, and an index outside either source table would be a compile error instead
// of a bad read.
constexpr LowStepTables low_step_tables() {
  // The braces zero every element first; constant evaluation would reject reading or returning
  // elements that were left without a value.
  LowStepTables t{};
  for (int32_t j = 0; j < 128; ++j) {
    // The exponent field of these entries is completed later: the loop adds e << 52 to the entry's
    // bits as an integer. That scales by 2^e only while the result stays a normal double. Inside
    // the gate e goes down to about -146, far above the smallest normal exponent.
    t.power[j] = tables::exp128[j];
    // Negation changes only the sign bit, so the same integer addition to the exponent works on
    // this half too. The step's e^(-x^2) thus carries the sign of x, which the back later uses to
    // choose beta.
    t.power[128 + j] = -tables::exp128[j];
  }
  // A flat copy keeps the order of records and of the coefficients within each one. The unpacks
  // depend on it: c0 and c1 must share the first 16 bytes of a row, and c2 and c3 the next 16.
  for (int32_t i = 0; i < kLowRecords * 4; ++i) t.rows[i] = tables::serfc_la[i];
  return t;
}
// Its address is the loop's table operand. The object is constant and is only read, so concurrent
// calls can share it.
inline constexpr LowStepTables kLowStepTables = low_step_tables();
// The unpacks read the rows' 16-byte halves as aligned memory operands.
static_assert(offsetof(LowStepTables, rows) == 2048 && alignof(LowStepTables) % 16 == 0);
// Ties the record count to the source table. A longer table would otherwise lose its last rows
// silently in the copy, since the copying loop stops at kLowRecords * 4 elements.
static_assert(sizeof(tables::serfc_la) == sizeof(double) * 4 * kLowRecords);
// The largest record inside the gate is the last one.
static_assert(((0x4120DDFC & 0x7FF80000) - 0x3C780000) >> 19 == kLowRecords - 1);

// The constants of a step's test, four 32-bit lanes each (at the byte
// offsets noted).
struct alignas(16) LowStepLanes {
  // Clearing the sign bit makes the encodings of negative x comparable with the gate. It also
  // keeps the lanes non-negative as signed integers, which the signed compare (pcmpgtd) needs to
  // order them like the floats' magnitudes.
  uint32_t abs[4];   //  0: |x| of a float
  // The compare is a strict greater-than, so an element equal to 0x4120DDFC is still computed in
  // the loop. Infinities and NaNs have encodings from 0x7F800000 up once the sign is cleared, so
  // they count as beyond the gate without a test of their own.
  uint32_t gate[4];  // 16: the encodings beyond it leave the loop
  // cmovs accepts no immediate, and a register for zero would add to an already tight allocation,
  // so the zero comes from memory. Only the first four bytes are read. The clamp sends every |x|
  // below 2^-6, zero included, to record 0, because subtracting 0x3C780000 gives zero or a
  // negative number there.
  uint32_t zero[4];  // 32: the clamp of the row offsets (a cmovs source)
};
// movdqa and the memory operand of pcmpgtd fault on addresses that are not multiples of 16, so the
// struct's alignment is a requirement and not a tuning choice. The order of the members is fixed
// as well, since the assembly adds 0, 16 and 32 to this object's address.
inline constexpr LowStepLanes kLowStepLanes{
    .abs = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
    .gate = {0x4120DDFC, 0x4120DDFC, 0x4120DDFC, 0x4120DDFC},
    .zero = {0, 0, 0, 0},
};

// What a step's first stage leaves for its second stage and its back, per
// half of the step: high accuracy's record (HighStepScratch) and w.
struct alignas(64) LowStepScratch {
  // Written by the first stage and read two stages later, when the back needs it as the variable
  // of the cubic. Pairs 0 and 1 hold the step's floats 0 to 3, pairs 2 and 3 its floats 4 to 7,
  // and the other members use the same order.
  double a[4][2];          //   0: |x|
  // Holds nothing useful until the second stage has run on this record. It carries the sign as
  // well as the size: the value is negative for x with a clear sign bit and positive for x with a
  // set one, and the back reads the sign from here instead of from src.
  double e[4][2];          //  64: -e^(-x^2), from the second stage
  // Stored as doubles and read back as integers. For x = 1 in round-to-nearest, q (-128/ln 2) is
  // about -184.66, so the sum's low bits hold -185. Its low seven bits give j = 71, and the bits
  // above them give e = -2. The estimate 2^-2 * 2^(71/128) is about 0.3672, which the series in w
  // then corrects to e^-1, about 0.3679.
  uint64_t shifted[4][2];  // 128: the shifted sums, read back by the general registers
  // What remains of x^2 after the table step, so it is small: at most about ln2/256, or 0.0027, in
  // round-to-nearest. That is why a short series is enough for e^-w. For x = 1 it is about 1 - 185
  // * 0.0054152 = -0.0018, so negative values are normal here.
  double w[4][2];          // 192: x^2 - m ln2/128
};
// The macros address the members as plain numbers (0, 64, 128 and 192, plus 0 to 48 within a
// member), which the compiler cannot check against the struct. A reordered or resized member has
// to fail here, or the stages would read each other's data.
static_assert(sizeof(LowStepScratch) == 256 && offsetof(LowStepScratch, shifted) == 128 &&
              offsetof(LowStepScratch, w) == 192);

}  // namespace
}  // namespace qor_vm::serfc

// The loop's text. Each step of eight floats goes through three stages in
// three consecutive turns of the loop, so that a turn holds three short
// independent chains instead of two long ones; each stage's operations are
// high accuracy's (serfc_ha_steps.h: its constants kHighStepLanes, its
// rounds in its order), only the place where the front is cut differs:
//   first stage (record p2, step k + 2): |x| (kept for the back), q = |x|^2,
//     the shifted sum s = q (-128/ln 2) + 1.5 2^52 (kept for the general
//     registers) and w = q + (s - 1.5 2^52) ln2/128 (kept for the second
//     stage); in xmm1 to xmm3, xmm6 to xmm8 and xmm15;
//   second stage (record p1, step k + 1): 2^e 2^(j/128) with x's sign formed
//     on the shifted sum's bits in the general registers (x's sign words
//     read again from src), the series of e^-w and -E; in xmm1, xmm3, xmm4,
//     xmm6, xmm8, xmm9 and xmm15;
//   back (record p0, step k): the byte offsets of its rows from the float
//     words in the general registers (32 times the record is
//     max((b & 0x7FF80000) - 0x3C780000, 0) >> 14), then on each half the
//     cubic ((c3 |x| + c2) |x| + c1) |x| + c0, its columns taken from the
//     half's two rows as 16-byte pairs (c2, c3) and (c0, c1), one load of
//     the first row and the second row as the memory operand of two
//     unpacks (the rows are 16-byte aligned), then beta - R (-E) narrowed;
//     in xmm10 to xmm13, xmm14, xmm0 and xmm5.
// A step is tested before its first stage: the largest of its |x| encodings
// (pmaxud) against the gate. QOR_SERFC_LA_FIRST tests step 0 (beyond the
// gate: to 9) and does its first stage; QOR_SERFC_LA_SECOND tests step 1
// (beyond the gate: to 6) and does its first stage and step 0's second;
// QOR_SERFC_LA_LOOP tests step k + 2 (at byte offset 64 of src, which
// points at step k; beyond the gate: to 7) and does the three stages of a
// turn (results at dst); QOR_SERFC_LA_DRAIN is a turn without a first
// stage, QOR_SERFC_LA_ONE a second stage alone (step 0, src at it) and
// QOR_SERFC_LA_LAST a back alone. A sub and the cmovs after it stay
// together (the other stages' general-register operations change flags).
// The records turn: the second stage's becomes the back's, the first
// stage's the second's, and the back's is free for the next first stage.
#define QOR_SERFC_LA_TURN \
  "mov %[p0], %[g0]\n\t" \
  "mov %[p1], %[p0]\n\t" \
  "mov %[p2], %[p1]\n\t" \
  "mov %[g0], %[p2]\n\t"

// The gate test works on integer encodings and comes before the float conversion, so a rejected
// step raises no floating-point flags and leaves its record untouched. After the test, each half
// of four floats goes through the same sequence. Adding and then subtracting 1.5 2^52 rounds to an
// integer, so the two must stay separate operations in this order. The caller must turn the
// records afterwards, because the results lie in the record of p2. The exit to label 9 skips every
// store to dst, so the call reports zero steps.
#define QOR_SERFC_LA_FIRST \
  "movdqu 0(%[src]), %%xmm1\n\t" \
  "movdqu 16(%[src]), %%xmm6\n\t" \
  "movdqa 0+%[l], %%xmm15\n\t" \
  "pand %%xmm15, %%xmm1\n\t" \
  "pand %%xmm15, %%xmm6\n\t" \
  "pmaxud %%xmm6, %%xmm1\n\t" \
  "pcmpgtd 16+%[l], %%xmm1\n\t" \
  "ptest %%xmm1, %%xmm1\n\t" \
  "jnz 9f\n\t" \
  "cvtps2pd 0(%[src]), %%xmm1\n\t" \
  "cvtps2pd 8(%[src]), %%xmm6\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "movapd %%xmm1, 0(%[p2])\n\t" \
  "movapd %%xmm6, 16(%[p2])\n\t" \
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
  "movapd %%xmm2, 128(%[p2])\n\t" \
  "movapd %%xmm7, 144(%[p2])\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "movapd %%xmm3, 192(%[p2])\n\t" \
  "movapd %%xmm8, 208(%[p2])\n\t" \
  "cvtps2pd 16(%[src]), %%xmm1\n\t" \
  "cvtps2pd 24(%[src]), %%xmm6\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "movapd %%xmm1, 32(%[p2])\n\t" \
  "movapd %%xmm6, 48(%[p2])\n\t" \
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
  "movapd %%xmm2, 160(%[p2])\n\t" \
  "movapd %%xmm7, 176(%[p2])\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "movapd %%xmm3, 224(%[p2])\n\t" \
  "movapd %%xmm8, 240(%[p2])\n\t"

// Expects one turn after the start, so that p1 holds step 0 while src still points at it: step 1's
// floats are read at 32(src), step 0's sign words at 0(src). Leaving for label 6 happens before
// anything is written, so the single-step path finds step 0's record and src unchanged. The series
// ends as ((...) w + c) w - c with one constant c, giving -e^-w, and the signed power scales it.
// The elements are built as 0, 2, 1, 3: low lanes by movq, then high lanes by pinsrq, since movq
// clears the upper half.
#define QOR_SERFC_LA_SECOND \
  "movdqu 32(%[src]), %%xmm1\n\t" \
  "movdqu 48(%[src]), %%xmm6\n\t" \
  "movdqa 0+%[l], %%xmm15\n\t" \
  "pand %%xmm15, %%xmm1\n\t" \
  "pand %%xmm15, %%xmm6\n\t" \
  "pmaxud %%xmm6, %%xmm1\n\t" \
  "pcmpgtd 16+%[l], %%xmm1\n\t" \
  "ptest %%xmm1, %%xmm1\n\t" \
  "jnz 6f\n\t" \
  "cvtps2pd 32(%[src]), %%xmm1\n\t" \
  "cvtps2pd 40(%[src]), %%xmm6\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "movapd %%xmm1, 0(%[p2])\n\t" \
  "movapd %%xmm6, 16(%[p2])\n\t" \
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
  "movapd %%xmm2, 128(%[p2])\n\t" \
  "movapd %%xmm7, 144(%[p2])\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "movapd %%xmm3, 192(%[p2])\n\t" \
  "movapd %%xmm8, 208(%[p2])\n\t" \
  "movapd 192(%[p1]), %%xmm3\n\t" \
  "movapd 208(%[p1]), %%xmm8\n\t" \
  "mov 128(%[p1]), %[g0]\n\t" \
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
  "mov 144(%[p1]), %[g0]\n\t" \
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
  "mov 136(%[p1]), %[g0]\n\t" \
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
  "mov 152(%[p1]), %[g0]\n\t" \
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
  "movapd %%xmm1, 64(%[p1])\n\t" \
  "movapd %%xmm6, 80(%[p1])\n\t" \
  "cvtps2pd 48(%[src]), %%xmm1\n\t" \
  "cvtps2pd 56(%[src]), %%xmm6\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "movapd %%xmm1, 32(%[p2])\n\t" \
  "movapd %%xmm6, 48(%[p2])\n\t" \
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
  "movapd %%xmm2, 160(%[p2])\n\t" \
  "movapd %%xmm7, 176(%[p2])\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "movapd %%xmm3, 224(%[p2])\n\t" \
  "movapd %%xmm8, 240(%[p2])\n\t" \
  "movapd 224(%[p1]), %%xmm3\n\t" \
  "movapd 240(%[p1]), %%xmm8\n\t" \
  "mov 160(%[p1]), %[g0]\n\t" \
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
  "mov 176(%[p1]), %[g0]\n\t" \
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
  "mov 168(%[p1]), %[g0]\n\t" \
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
  "mov 184(%[p1]), %[g0]\n\t" \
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
  "movapd %%xmm1, 96(%[p1])\n\t" \
  "movapd %%xmm6, 112(%[p1])\n\t"

// Only the back has registers of its own, so only its instructions can move freely among the
// others. The first and second stages share xmm1, xmm3, xmm6, xmm8 and xmm15, so a half's first
// stage must be stored in p2 before the second stage loads from p1. With dst equal to src, the
// store at 0(dst) overwrites step k's first four floats, whose row words were already read; the
// last four are read later and are still intact. The signs of step k + 1 come from 32(src)
// onwards, which this turn never stores to.
#define QOR_SERFC_LA_LOOP \
  "movdqu 64(%[src]), %%xmm1\n\t" \
  "movdqu 80(%[src]), %%xmm6\n\t" \
  "movdqa 0+%[l], %%xmm15\n\t" \
  "pand %%xmm15, %%xmm1\n\t" \
  "pand %%xmm15, %%xmm6\n\t" \
  "pmaxud %%xmm6, %%xmm1\n\t" \
  "pcmpgtd 16+%[l], %%xmm1\n\t" \
  "ptest %%xmm1, %%xmm1\n\t" \
  "jnz 7f\n\t" \
  "mov 0(%[src]), %k[o0]\n\t" \
  "cvtps2pd 64(%[src]), %%xmm1\n\t" \
  "cvtps2pd 72(%[src]), %%xmm6\n\t" \
  "mov 4(%[src]), %k[o1]\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "mov 8(%[src]), %k[o2]\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "mov 12(%[src]), %k[o3]\n\t" \
  "movapd %%xmm1, 0(%[p2])\n\t" \
  "movapd %%xmm6, 16(%[p2])\n\t" \
  "and $0x7FF80000, %k[o0]\n\t" \
  "mulpd %%xmm1, %%xmm1\n\t" \
  "and $0x7FF80000, %k[o1]\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "movapd %%xmm1, %%xmm2\n\t" \
  "and $0x7FF80000, %k[o2]\n\t" \
  "movapd %%xmm6, %%xmm7\n\t" \
  "movapd 16+%[k], %%xmm15\n\t" \
  "and $0x7FF80000, %k[o3]\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "sub $0x3C780000, %k[o0]\n\t" \
  "cmovs 32+%[l], %k[o0]\n\t" \
  "movapd 32+%[k], %%xmm15\n\t" \
  "sub $0x3C780000, %k[o1]\n\t" \
  "cmovs 32+%[l], %k[o1]\n\t" \
  "addpd %%xmm15, %%xmm2\n\t" \
  "addpd %%xmm15, %%xmm7\n\t" \
  "sub $0x3C780000, %k[o2]\n\t" \
  "cmovs 32+%[l], %k[o2]\n\t" \
  "movapd %%xmm2, 128(%[p2])\n\t" \
  "movapd %%xmm7, 144(%[p2])\n\t" \
  "sub $0x3C780000, %k[o3]\n\t" \
  "cmovs 32+%[l], %k[o3]\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "shr $14, %k[o0]\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "shr $14, %k[o1]\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "shr $14, %k[o2]\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "shr $14, %k[o3]\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "movapd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "movapd %%xmm3, 192(%[p2])\n\t" \
  "movapd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "movapd %%xmm8, 208(%[p2])\n\t" \
  "cvtps2pd 80(%[src]), %%xmm1\n\t" \
  "movapd %%xmm11, %%xmm14\n\t" \
  "cvtps2pd 88(%[src]), %%xmm6\n\t" \
  "movapd %%xmm13, %%xmm0\n\t" \
  "movapd 0+%[k], %%xmm15\n\t" \
  "andpd %%xmm15, %%xmm1\n\t" \
  "unpckhpd 2064(%[tbl],%[o1],1), %%xmm11\n\t" \
  "andpd %%xmm15, %%xmm6\n\t" \
  "movapd %%xmm1, 32(%[p2])\n\t" \
  "unpckhpd 2064(%[tbl],%[o3],1), %%xmm13\n\t" \
  "movapd %%xmm6, 48(%[p2])\n\t" \
  "unpcklpd 2064(%[tbl],%[o1],1), %%xmm14\n\t" \
  "mulpd %%xmm1, %%xmm1\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "unpcklpd 2064(%[tbl],%[o3],1), %%xmm0\n\t" \
  "movapd %%xmm1, %%xmm2\n\t" \
  "movapd %%xmm6, %%xmm7\n\t" \
  "movapd 0(%[p0]), %%xmm10\n\t" \
  "movapd 16+%[k], %%xmm15\n\t" \
  "movapd 16(%[p0]), %%xmm12\n\t" \
  "mulpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm15, %%xmm7\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd 32+%[k], %%xmm15\n\t" \
  "addpd %%xmm15, %%xmm2\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm7\n\t" \
  "movapd %%xmm2, 160(%[p2])\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "movapd %%xmm7, 176(%[p2])\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "movapd %%xmm2, %%xmm3\n\t" \
  "movapd %%xmm7, %%xmm8\n\t" \
  "movapd 2048(%[tbl],%[o0],1), %%xmm14\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm8\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm0\n\t" \
  "movapd 48+%[k], %%xmm15\n\t" \
  "movapd %%xmm14, %%xmm5\n\t" \
  "mulpd %%xmm15, %%xmm3\n\t" \
  "mulpd %%xmm15, %%xmm8\n\t" \
  "unpckhpd 2048(%[tbl],%[o1],1), %%xmm14\n\t" \
  "addpd %%xmm1, %%xmm3\n\t" \
  "addpd %%xmm6, %%xmm8\n\t" \
  "unpckhpd 2048(%[tbl],%[o3],1), %%xmm0\n\t" \
  "movapd %%xmm3, 224(%[p2])\n\t" \
  "movapd %%xmm8, 240(%[p2])\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd 192(%[p1]), %%xmm3\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "movapd 208(%[p1]), %%xmm8\n\t" \
  "mov 128(%[p1]), %[g0]\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "mov 32(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "shl $7, %k[g1]\n\t" \
  "unpcklpd 2048(%[tbl],%[o1],1), %%xmm5\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "addpd %%xmm5, %%xmm11\n\t" \
  "shl $52, %[g0]\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm5\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "unpcklpd 2048(%[tbl],%[o3],1), %%xmm5\n\t" \
  "mov 144(%[p1]), %[g0]\n\t" \
  "mov 40(%[src]), %k[g1]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "shr $31, %k[g1]\n\t" \
  "addpd %%xmm5, %%xmm13\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "movapd 64(%[p0]), %%xmm10\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "movapd 80(%[p0]), %%xmm12\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "mov 136(%[p1]), %[g0]\n\t" \
  "andnpd 128+%[k], %%xmm10\n\t" \
  "mov 36(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "andnpd 128+%[k], %%xmm12\n\t" \
  "shl $7, %k[g1]\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "mov 152(%[p1]), %[g0]\n\t" \
  "mov 44(%[src]), %k[g1]\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "movlhps %%xmm12, %%xmm10\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "movups %%xmm10, 0(%[dst])\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "mov 16(%[src]), %k[o0]\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "mov 20(%[src]), %k[o1]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "mov 24(%[src]), %k[o2]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "movapd %%xmm3, %%xmm1\n\t" \
  "mov 28(%[src]), %k[o3]\n\t" \
  "movapd %%xmm8, %%xmm6\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "and $0x7FF80000, %k[o0]\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "and $0x7FF80000, %k[o1]\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "and $0x7FF80000, %k[o2]\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "and $0x7FF80000, %k[o3]\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "sub $0x3C780000, %k[o0]\n\t" \
  "cmovs 32+%[l], %k[o0]\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "sub $0x3C780000, %k[o1]\n\t" \
  "cmovs 32+%[l], %k[o1]\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "sub $0x3C780000, %k[o2]\n\t" \
  "cmovs 32+%[l], %k[o2]\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "sub $0x3C780000, %k[o3]\n\t" \
  "cmovs 32+%[l], %k[o3]\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "shr $14, %k[o0]\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "shr $14, %k[o1]\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "shr $14, %k[o2]\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "shr $14, %k[o3]\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "movapd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "movapd %%xmm1, 64(%[p1])\n\t" \
  "movapd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "movapd %%xmm6, 80(%[p1])\n\t" \
  "movapd 224(%[p1]), %%xmm3\n\t" \
  "movapd %%xmm11, %%xmm14\n\t" \
  "movapd 240(%[p1]), %%xmm8\n\t" \
  "movapd %%xmm13, %%xmm0\n\t" \
  "mov 160(%[p1]), %[g0]\n\t" \
  "mov 48(%[src]), %k[g1]\n\t" \
  "unpckhpd 2064(%[tbl],%[o1],1), %%xmm11\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "unpckhpd 2064(%[tbl],%[o3],1), %%xmm13\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "unpcklpd 2064(%[tbl],%[o1],1), %%xmm14\n\t" \
  "and $127, %k[g2]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "unpcklpd 2064(%[tbl],%[o3],1), %%xmm0\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "movapd 32(%[p0]), %%xmm10\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movapd 48(%[p0]), %%xmm12\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "mov 176(%[p1]), %[g0]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mov 56(%[src]), %k[g1]\n\t" \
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
  "movq %[g0], %%xmm9\n\t" \
  "movapd %%xmm14, %%xmm5\n\t" \
  "mov 168(%[p1]), %[g0]\n\t" \
  "mov 52(%[src]), %k[g1]\n\t" \
  "unpckhpd 2048(%[tbl],%[o1],1), %%xmm14\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "unpckhpd 2048(%[tbl],%[o3],1), %%xmm0\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "mov 184(%[p1]), %[g0]\n\t" \
  "unpcklpd 2048(%[tbl],%[o1],1), %%xmm5\n\t" \
  "mov 60(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "addpd %%xmm5, %%xmm11\n\t" \
  "and $127, %k[g2]\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm5\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "unpcklpd 2048(%[tbl],%[o3],1), %%xmm5\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "addpd %%xmm5, %%xmm13\n\t" \
  "movapd %%xmm3, %%xmm1\n\t" \
  "movapd %%xmm8, %%xmm6\n\t" \
  "movapd 96(%[p0]), %%xmm10\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "movapd 112(%[p0]), %%xmm12\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "andnpd 128+%[k], %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "andnpd 128+%[k], %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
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
  "movapd %%xmm1, 96(%[p1])\n\t" \
  "movapd %%xmm6, 112(%[p1])\n\t"

// Runs once, when no further step may start: either the count is used up or the next step failed
// the gate. Both cases arrive with the same state, step k in p0 and step k + 1 in p1, because the
// loop tests before it changes anything. It finishes step k and brings step k + 1 to the point
// where only a back is missing, so a turn and the lone back must follow. No gate test is needed,
// since both steps passed theirs before their first stage.
#define QOR_SERFC_LA_DRAIN \
  "mov 0(%[src]), %k[o0]\n\t" \
  "movapd 192(%[p1]), %%xmm3\n\t" \
  "mov 4(%[src]), %k[o1]\n\t" \
  "movapd 208(%[p1]), %%xmm8\n\t" \
  "mov 8(%[src]), %k[o2]\n\t" \
  "mov 128(%[p1]), %[g0]\n\t" \
  "mov 32(%[src]), %k[g1]\n\t" \
  "mov 12(%[src]), %k[o3]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "and $0x7FF80000, %k[o0]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "and $0x7FF80000, %k[o1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $0x7FF80000, %k[o2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "and $0x7FF80000, %k[o3]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "sub $0x3C780000, %k[o0]\n\t" \
  "cmovs 32+%[l], %k[o0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "sub $0x3C780000, %k[o1]\n\t" \
  "cmovs 32+%[l], %k[o1]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "sub $0x3C780000, %k[o2]\n\t" \
  "cmovs 32+%[l], %k[o2]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "sub $0x3C780000, %k[o3]\n\t" \
  "cmovs 32+%[l], %k[o3]\n\t" \
  "mov 144(%[p1]), %[g0]\n\t" \
  "shr $14, %k[o0]\n\t" \
  "mov 40(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shr $14, %k[o1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "shr $14, %k[o2]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "shr $14, %k[o3]\n\t" \
  "and $127, %k[g2]\n\t" \
  "movapd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "movapd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "movapd %%xmm11, %%xmm14\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movapd %%xmm13, %%xmm0\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "unpckhpd 2064(%[tbl],%[o1],1), %%xmm11\n\t" \
  "mov 136(%[p1]), %[g0]\n\t" \
  "unpckhpd 2064(%[tbl],%[o3],1), %%xmm13\n\t" \
  "mov 36(%[src]), %k[g1]\n\t" \
  "unpcklpd 2064(%[tbl],%[o1],1), %%xmm14\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "unpcklpd 2064(%[tbl],%[o3],1), %%xmm0\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "movapd 0(%[p0]), %%xmm10\n\t" \
  "and $127, %k[g2]\n\t" \
  "movapd 16(%[p0]), %%xmm12\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "shr $7, %[g0]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "mov 152(%[p1]), %[g0]\n\t" \
  "movapd 2048(%[tbl],%[o0],1), %%xmm14\n\t" \
  "mov 44(%[src]), %k[g1]\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm0\n\t" \
  "shr $31, %k[g1]\n\t" \
  "movapd %%xmm14, %%xmm5\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "unpckhpd 2048(%[tbl],%[o1],1), %%xmm14\n\t" \
  "and $127, %k[g2]\n\t" \
  "unpckhpd 2048(%[tbl],%[o3],1), %%xmm0\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "shr $7, %[g0]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "shl $52, %[g0]\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "movapd %%xmm3, %%xmm1\n\t" \
  "unpcklpd 2048(%[tbl],%[o1],1), %%xmm5\n\t" \
  "movapd %%xmm8, %%xmm6\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "addpd %%xmm5, %%xmm11\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm5\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "unpcklpd 2048(%[tbl],%[o3],1), %%xmm5\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "addpd %%xmm5, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "movapd 64(%[p0]), %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "movapd 80(%[p0]), %%xmm12\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "andnpd 128+%[k], %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "andnpd 128+%[k], %%xmm12\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "movlhps %%xmm12, %%xmm10\n\t" \
  "movapd %%xmm1, 64(%[p1])\n\t" \
  "movups %%xmm10, 0(%[dst])\n\t" \
  "movapd %%xmm6, 80(%[p1])\n\t" \
  "mov 16(%[src]), %k[o0]\n\t" \
  "movapd 224(%[p1]), %%xmm3\n\t" \
  "mov 20(%[src]), %k[o1]\n\t" \
  "movapd 240(%[p1]), %%xmm8\n\t" \
  "mov 24(%[src]), %k[o2]\n\t" \
  "mov 160(%[p1]), %[g0]\n\t" \
  "mov 48(%[src]), %k[g1]\n\t" \
  "mov 28(%[src]), %k[o3]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "and $0x7FF80000, %k[o0]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "and $0x7FF80000, %k[o1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "and $0x7FF80000, %k[o2]\n\t" \
  "and $127, %k[g2]\n\t" \
  "and $0x7FF80000, %k[o3]\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "shr $7, %[g0]\n\t" \
  "sub $0x3C780000, %k[o0]\n\t" \
  "cmovs 32+%[l], %k[o0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "sub $0x3C780000, %k[o1]\n\t" \
  "cmovs 32+%[l], %k[o1]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "sub $0x3C780000, %k[o2]\n\t" \
  "cmovs 32+%[l], %k[o2]\n\t" \
  "movq %[g0], %%xmm4\n\t" \
  "sub $0x3C780000, %k[o3]\n\t" \
  "cmovs 32+%[l], %k[o3]\n\t" \
  "mov 176(%[p1]), %[g0]\n\t" \
  "shr $14, %k[o0]\n\t" \
  "mov 56(%[src]), %k[g1]\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shr $14, %k[o1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "shr $14, %k[o2]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "shr $14, %k[o3]\n\t" \
  "and $127, %k[g2]\n\t" \
  "movapd 2064(%[tbl],%[o0],1), %%xmm11\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "movapd 2064(%[tbl],%[o2],1), %%xmm13\n\t" \
  "shr $7, %[g0]\n\t" \
  "shl $52, %[g0]\n\t" \
  "movapd %%xmm11, %%xmm14\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "movapd %%xmm13, %%xmm0\n\t" \
  "movq %[g0], %%xmm9\n\t" \
  "unpckhpd 2064(%[tbl],%[o1],1), %%xmm11\n\t" \
  "mov 168(%[p1]), %[g0]\n\t" \
  "unpckhpd 2064(%[tbl],%[o3],1), %%xmm13\n\t" \
  "mov 52(%[src]), %k[g1]\n\t" \
  "unpcklpd 2064(%[tbl],%[o1],1), %%xmm14\n\t" \
  "shr $31, %k[g1]\n\t" \
  "shl $7, %k[g1]\n\t" \
  "unpcklpd 2064(%[tbl],%[o3],1), %%xmm0\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "movapd 32(%[p0]), %%xmm10\n\t" \
  "and $127, %k[g2]\n\t" \
  "movapd 48(%[p0]), %%xmm12\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "shr $7, %[g0]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "shl $52, %[g0]\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "pinsrq $1, %[g0], %%xmm4\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "mov 184(%[p1]), %[g0]\n\t" \
  "movapd 2048(%[tbl],%[o0],1), %%xmm14\n\t" \
  "mov 60(%[src]), %k[g1]\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm0\n\t" \
  "shr $31, %k[g1]\n\t" \
  "movapd %%xmm14, %%xmm5\n\t" \
  "shl $7, %k[g1]\n\t" \
  "mov %k[g0], %k[g2]\n\t" \
  "unpckhpd 2048(%[tbl],%[o1],1), %%xmm14\n\t" \
  "and $127, %k[g2]\n\t" \
  "unpckhpd 2048(%[tbl],%[o3],1), %%xmm0\n\t" \
  "or %k[g2], %k[g1]\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "shr $7, %[g0]\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "shl $52, %[g0]\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "add (%[tbl],%[g1],8), %[g0]\n\t" \
  "pinsrq $1, %[g0], %%xmm9\n\t" \
  "addpd %%xmm0, %%xmm13\n\t" \
  "movapd %%xmm3, %%xmm1\n\t" \
  "unpcklpd 2048(%[tbl],%[o1],1), %%xmm5\n\t" \
  "movapd %%xmm8, %%xmm6\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "movapd 64+%[k], %%xmm15\n\t" \
  "addpd %%xmm5, %%xmm11\n\t" \
  "mulpd %%xmm15, %%xmm1\n\t" \
  "movapd 2048(%[tbl],%[o2],1), %%xmm5\n\t" \
  "mulpd %%xmm15, %%xmm6\n\t" \
  "movapd 80+%[k], %%xmm15\n\t" \
  "unpcklpd 2048(%[tbl],%[o3],1), %%xmm5\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "addpd %%xmm5, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "movapd 96(%[p0]), %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "movapd 112(%[p0]), %%xmm12\n\t" \
  "movapd 96+%[k], %%xmm15\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "andnpd 128+%[k], %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "andnpd 128+%[k], %%xmm12\n\t" \
  "movapd 112+%[k], %%xmm15\n\t" \
  "psrlq $1, %%xmm10\n\t" \
  "addpd %%xmm15, %%xmm1\n\t" \
  "addpd %%xmm15, %%xmm6\n\t" \
  "psrlq $1, %%xmm12\n\t" \
  "mulpd %%xmm3, %%xmm1\n\t" \
  "subpd %%xmm11, %%xmm10\n\t" \
  "mulpd %%xmm8, %%xmm6\n\t" \
  "subpd %%xmm13, %%xmm12\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "cvtpd2ps %%xmm10, %%xmm10\n\t" \
  "subpd %%xmm15, %%xmm6\n\t" \
  "cvtpd2ps %%xmm12, %%xmm12\n\t" \
  "mulpd %%xmm4, %%xmm1\n\t" \
  "mulpd %%xmm9, %%xmm6\n\t" \
  "movlhps %%xmm12, %%xmm10\n\t" \
  "movapd %%xmm1, 96(%[p1])\n\t" \
  "movups %%xmm10, 16(%[dst])\n\t" \
  "movapd %%xmm6, 112(%[p1])\n\t"

// Used when step 0 is the only step, either because one step was asked for or because step 1 lies
// beyond the gate. For each element it joins the sign word of src with j to index the power table:
// for x = -1, 128 | 71 = 199. The 32-bit moves and shifts clear the upper half of the index
// register, which the 64-bit address needs. It fills the -e^(-x^2) fields of p1, so the records
// must turn once before the lone back can read them through p0.
#define QOR_SERFC_LA_ONE \
  "movapd 192(%[p1]), %%xmm3\n\t" \
  "movapd 208(%[p1]), %%xmm8\n\t" \
  "mov 128(%[p1]), %[g0]\n\t" \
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
  "mov 144(%[p1]), %[g0]\n\t" \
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
  "mov 136(%[p1]), %[g0]\n\t" \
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
  "mov 152(%[p1]), %[g0]\n\t" \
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
  "movapd %%xmm1, 64(%[p1])\n\t" \
  "movapd %%xmm6, 80(%[p1])\n\t" \
  "movapd 224(%[p1]), %%xmm3\n\t" \
  "movapd 240(%[p1]), %%xmm8\n\t" \
  "mov 160(%[p1]), %[g0]\n\t" \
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
  "mov 176(%[p1]), %[g0]\n\t" \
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
  "mov 168(%[p1]), %[g0]\n\t" \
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
  "mov 184(%[p1]), %[g0]\n\t" \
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
  "movapd %%xmm1, 96(%[p1])\n\t" \
  "movapd %%xmm6, 112(%[p1])\n\t"

// The product with -E must be formed before andnpd, which overwrites the register holding -E to
// derive beta. There a sign bit that is clear in -E becomes set, and the shift by one moves bit 63
// to bit 62, which alone encodes 2.0; a set sign bit leaves that bit zero. The c0 pairs of both
// register pairs pass through xmm5 in turn, so the first must be added before the second is
// loaded. Each group of four results is stored as soon as it is narrowed.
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
  "cmovs 32+%[l], %k[o0]\n\t" \
  "sub $0x3C780000, %k[o1]\n\t" \
  "cmovs 32+%[l], %k[o1]\n\t" \
  "sub $0x3C780000, %k[o2]\n\t" \
  "cmovs 32+%[l], %k[o2]\n\t" \
  "sub $0x3C780000, %k[o3]\n\t" \
  "cmovs 32+%[l], %k[o3]\n\t" \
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
  "movapd 0(%[p0]), %%xmm10\n\t" \
  "movapd 16(%[p0]), %%xmm12\n\t" \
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
  "movapd 64(%[p0]), %%xmm10\n\t" \
  "movapd 80(%[p0]), %%xmm12\n\t" \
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
  "cmovs 32+%[l], %k[o0]\n\t" \
  "sub $0x3C780000, %k[o1]\n\t" \
  "cmovs 32+%[l], %k[o1]\n\t" \
  "sub $0x3C780000, %k[o2]\n\t" \
  "cmovs 32+%[l], %k[o2]\n\t" \
  "sub $0x3C780000, %k[o3]\n\t" \
  "cmovs 32+%[l], %k[o3]\n\t" \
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
  "movapd 32(%[p0]), %%xmm10\n\t" \
  "movapd 48(%[p0]), %%xmm12\n\t" \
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
  "movapd 96(%[p0]), %%xmm10\n\t" \
  "movapd 112(%[p0]), %%xmm12\n\t" \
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
// beyond the gate).
[[gnu::always_inline]] inline int64_t low_steps(const float* src, float* dst, int64_t steps) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
  // These builds take every step by the general walk (same results).
  (void)src;
  (void)dst;
  (void)steps;
  // Zero is also the answer for a first step beyond the gate, so a caller that goes on from the
  // returned count needs no separate case for these builds.
  return 0;
#else
  // Three records, because three steps are in flight during a turn. They start uninitialised: each
  // field is written by its stage before a later stage reads it. Steps reuse them in rotation,
  // with step 0 in scratch[2], step 1 in scratch[0], step 2 in scratch[1] and step 3 in scratch[2]
  // again.
  LowStepScratch scratch[3];
  // Holds no step until two turns have passed, so nothing may read through it before the loop or
  // one of the final backs.
  LowStepScratch* p0 = &scratch[0];
  // Becomes meaningful after the first turn, when it points at the record that the opening stage
  // filled.
  LowStepScratch* p1 = &scratch[1];
  // The opening stage writes here. The pointers rotate instead of the 256-byte records being
  // copied, so they must remain a permutation of the three addresses; otherwise two steps in
  // flight would overwrite each other.
  LowStepScratch* p2 = &scratch[2];
  // Kept because the assembly advances src itself; the distance between the two is the only record
  // of how many steps were finished.
  const float* const start = src;
  // Counts the steps whose first stage has not begun, once the opening has subtracted its two. It
  // must be at least 1 on entry: step 0 is read before the count is looked at, and only the value
  // 1 is tested before step 1 is read.
  int64_t m = steps;
  // Scratch registers for the assembly, with no value going in or out. The g group forms powers
  // and also carries the pointer during a turn; the o group holds the byte offsets of four rows.
  // They are 64 bits wide because they serve as address indices.
  uint64_t g0, g1, g2, o0, o1, o2, o3;
  // For four steps: the opening takes steps 0 and 1, two loop turns finish steps 0 and 1 and start
  // steps 2 and 3, the drain finishes step 2 and the lone back step 3. The count is tested at the
  // loop's top, so two steps go straight to the drain and nothing past the input is read. Early
  // clobbers keep the table address out of registers written before its last use. The memory
  // clobber covers src, dst and scratch, which are reached only through pointers. Numeric labels
  // allow several inlined copies.
  __asm__ volatile(
      QOR_SERFC_LA_FIRST
      QOR_SERFC_LA_TURN
      "cmp $1, %[m]\n\t"
      "je 6f\n\t"
      QOR_SERFC_LA_SECOND
      QOR_SERFC_LA_TURN
      "sub $2, %[m]\n\t"
      "1:\n\t"
      "test %[m], %[m]\n\t"
      "jz 7f\n\t"
      QOR_SERFC_LA_LOOP
      "add $32, %[src]\n\t"
      "add $32, %[dst]\n\t"
      QOR_SERFC_LA_TURN
      "dec %[m]\n\t"
      "jmp 1b\n\t"
      "7:\n\t"
      QOR_SERFC_LA_DRAIN
      "add $32, %[src]\n\t"
      "add $32, %[dst]\n\t"
      QOR_SERFC_LA_TURN
      QOR_SERFC_LA_LAST
      "add $32, %[src]\n\t"
      "add $32, %[dst]\n\t"
      "jmp 9f\n\t"
      "6:\n\t"
      QOR_SERFC_LA_ONE
      QOR_SERFC_LA_TURN
      QOR_SERFC_LA_LAST
      "add $32, %[src]\n\t"
      "add $32, %[dst]\n\t"
      "9:\n\t"
      : [src] "+r"(src), [dst] "+r"(dst), [m] "+r"(m), [p0] "+r"(p0), [p1] "+r"(p1),
        [p2] "+r"(p2), [g0] "=&r"(g0), [g1] "=&r"(g1), [g2] "=&r"(g2), [o0] "=&r"(o0),
        [o1] "=&r"(o1), [o2] "=&r"(o2), [o3] "=&r"(o3)
      : [k] "m"(kHighStepLanes), [l] "m"(kLowStepLanes),
        [tbl] "r"(&kLowStepTables)
      : "xmm1", "xmm2", "xmm3", "xmm4", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
        "xmm12", "xmm13", "xmm14", "xmm15", "xmm0", "xmm5", "cc", "memory");
  // src moves by 32 bytes exactly once per finished back, in the loop, after the drain and after
  // the lone back, so eight floats of distance mean one stored step. Steps that were only tested
  // do not count: if step 2 of five fails the gate, src has moved 16 floats and the result is 2.
  return (src - start) / 8;
#endif
}

}  // namespace
}  // namespace qor_vm::serfc

#undef QOR_SERFC_LA_TURN
#undef QOR_SERFC_LA_LAST
#undef QOR_SERFC_LA_ONE
#undef QOR_SERFC_LA_DRAIN
#undef QOR_SERFC_LA_LOOP
#undef QOR_SERFC_LA_SECOND
#undef QOR_SERFC_LA_FIRST
