// The asm step loop of the float Cosh and Sinh kernels at high accuracy,
// for the long calls' runs of clean blocks of sixteen (scosh_ha_long.cpp,
// ssinh_ha.cpp): the table of rows by reduction step, the loop's
// constants and the loop.
//
// Both formulas reduce |x| = (n + r') ln2/16 with t = |x| k + shifter, n
// the low bits of t, N = t - shifter and r = (|x| - N ln2_hi) - N ln2_lo,
// then evaluate the cubic of node j = min(n, 240 + (n mod 16)) at r and add
// (n - j) << 19 to the result's bits: the power 2^((n - j)/16). The loop
// reads row n of a table whose rows beyond 255 are those of j with each
// coefficient times that power instead. Scaling every operand of the cubic
// by a power of two scales each exact product and sum by it, so each
// rounding gives the same significand (all of it normal and finite: the
// values grow with n up to the function at the flagging bound, below the
// float overflow bound) and the result is the formula's, bit for bit, with
// the same flags; the power's integer add goes away.
//
// A step is sixteen floats at in (four vectors), results at out. Its front
// (each vector: y = |x|, t, N, the row offsets bits(t) << 4 and r) goes to
// a record; its back (each vector: its four rows by the offsets from the
// general registers, transposed into coefficient vectors, the cubic by
// Horner's rule, the family's end) reads it. The next step's front is
// issued beside the current step's back, into the other of two records;
// the next step is tested first, on its words in the general registers,
// and nothing of its arithmetic runs when a lane is flagged. xmm11 to xmm15
// hold the magnitude mask, k, the shifter and ln2 in two parts; a front
// works in xmm1, xmm2 and xmm10, a back in xmm0 and xmm3 to xmm9.
#pragma once

#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/walk.h"

namespace qor_vm::hyp::ha_steps {

// The n of the flagging bound (the largest a clean lane reaches: t grows
// with |x|), for the reduction constants k and shifter.
constexpr uint32_t last_clean_n(float ha_k, float shifter, uint32_t bound) {
  const float y = __builtin_bit_cast(float, bound);
  const float t = y * ha_k + shifter;
  return __builtin_bit_cast(uint32_t, t) ^ __builtin_bit_cast(uint32_t, shifter);
}
inline constexpr int32_t kRows = static_cast<int32_t>(last_clean_n(23.08312f, 12582912.0f, 0x42B16700u)) + 1;
static_assert(kRows > 256 && kRows < 2100);

// Row n for every n a clean lane reaches, from the 256 rows of four floats
// of the family's table.
struct alignas(64) RowsByN {
  float c[kRows][4];
};
constexpr RowsByN rows_by_n(const float (&rows)[1024]) {
  RowsByN t{};
  for (int32_t n = 0; n < kRows; ++n) {
    const int32_t j = n < 256 ? n : 240 + (n & 15);
    float scale = 1.0f;
    for (int32_t m = 0; m < (n - j) / 16; ++m) scale *= 2.0f;
    for (int32_t f = 0; f < 4; ++f) t.c[n][f] = rows[4 * j + f] * scale;
  }
  return t;
}

// The offsets' bias: bits(t) << 4 is 16 n plus the shifter's bits << 4
// (mod 2^32) for t = shifter + n, below 2^32 for every n a lane reaches.
inline constexpr uint32_t kOffsetBias = static_cast<uint32_t>(__builtin_bit_cast(uint32_t, 12582912.0f) << 4);

// The loop's constants, one 16-byte lane set each, read at the offsets
// noted: the magnitude mask, k, the shifter, ln2 in two parts, and (sSinh)
// the offset of row 32 as a signed integer (the offsets compare as signed:
// all of them lie between the bias and the bias + 16 kRows, negative).
struct alignas(16) Constants {
  uint32_t magnitude[4];  //  0
  float k[4];             // 16
  float shifter[4];       // 32
  float ln2_hi[4];        // 48
  float ln2_lo[4];        // 64
  int32_t row32[4];       // 80
};
constexpr Constants constants(float ha_k, float shifter, float ln2_hi, float ln2_lo) {
  const auto row32 = static_cast<int32_t>(kOffsetBias + 32u * 16u);
  return {{0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu}, {ha_k, ha_k, ha_k, ha_k},
          {shifter, shifter, shifter, shifter},                 {ln2_hi, ln2_hi, ln2_hi, ln2_hi},
          {ln2_lo, ln2_lo, ln2_lo, ln2_lo},                     {row32, row32, row32, row32}};
}
static_assert(static_cast<int32_t>(kOffsetBias) < 0 && kOffsetBias + 16u * kRows > kOffsetBias);

// What a step's front leaves for its back: r of its four vectors, then
// their row offsets.
struct alignas(16) Record {
  float r[4][4];          //  0
  uint32_t offset[4][4];  // 64
};
static_assert(sizeof(Record) == 128);

// The general-register test: with the sign bits cleared, a magnitude m
// lies above the bound exactly when m + (0x7FFFFFFF - bound) reaches bit
// 31; two lanes of a 64-bit word at once, no carry between them.
inline constexpr uint64_t kMagnitudes64 = 0x7FFFFFFF7FFFFFFFull;
constexpr uint64_t test_add(uint32_t bound) { return 0x0000000100000001ull * (0x7FFFFFFFu - bound); }
inline constexpr uint64_t kTestBits64 = 0x8000000080000000ull;

}  // namespace qor_vm::hyp::ha_steps

// The front of vector v of the step at byte offset at of in, into record
// rec (byte offset 0 or 128 of s).
#define QOR_FCSH_FRONT(at, v, rec)                     \
  "movups " #at "+16*" #v "(%[in]), %%xmm10\n\t"       \
  "andps %%xmm11, %%xmm10\n\t"                         \
  "movaps %%xmm10, %%xmm1\n\t"                         \
  "mulps %%xmm12, %%xmm1\n\t"                          \
  "addps %%xmm13, %%xmm1\n\t"                          \
  "movaps %%xmm1, %%xmm2\n\t"                          \
  "subps %%xmm13, %%xmm2\n\t"                          \
  "pslld $4, %%xmm1\n\t"                               \
  "movdqa %%xmm1, " #rec "+64+16*" #v "(%[s])\n\t"     \
  "movaps %%xmm2, %%xmm1\n\t"                          \
  "mulps %%xmm14, %%xmm1\n\t"                          \
  "subps %%xmm1, %%xmm10\n\t"                          \
  "mulps %%xmm15, %%xmm2\n\t"                          \
  "subps %%xmm2, %%xmm10\n\t"                          \
  "movaps %%xmm10, " #rec "+16*" #v "(%[s])\n\t"
// The rows of vector v of the step in record rec: four loads by the
// offsets in the general registers, then the transposition, c0 in xmm4,
// c1 in xmm8, c2 in xmm6 and c3 in xmm5.
#define QOR_FCSH_ROWS(v, rec)                          \
  "mov " #rec "+64+16*" #v "(%[s]), %k[g0]\n\t"        \
  "mov " #rec "+68+16*" #v "(%[s]), %k[g1]\n\t"        \
  "mov " #rec "+72+16*" #v "(%[s]), %k[g2]\n\t"        \
  "mov " #rec "+76+16*" #v "(%[s]), %k[g3]\n\t"        \
  "movaps (%[tbl],%[g0]), %%xmm3\n\t"                  \
  "movaps (%[tbl],%[g1]), %%xmm4\n\t"                  \
  "movaps (%[tbl],%[g2]), %%xmm5\n\t"                  \
  "movaps (%[tbl],%[g3]), %%xmm6\n\t"                  \
  "movaps %%xmm3, %%xmm7\n\t"                          \
  "unpcklps %%xmm4, %%xmm7\n\t"                        \
  "unpckhps %%xmm4, %%xmm3\n\t"                        \
  "movaps %%xmm5, %%xmm8\n\t"                          \
  "unpcklps %%xmm6, %%xmm8\n\t"                        \
  "unpckhps %%xmm6, %%xmm5\n\t"                        \
  "movaps %%xmm7, %%xmm4\n\t"                          \
  "movlhps %%xmm8, %%xmm4\n\t"                         \
  "movhlps %%xmm7, %%xmm8\n\t"                         \
  "movaps %%xmm3, %%xmm6\n\t"                          \
  "movlhps %%xmm5, %%xmm6\n\t"                         \
  "movhlps %%xmm3, %%xmm5\n\t"
// The cubic's Horner steps ((c3 r + c2) r + c1) r + c0 into xmm5, r from
// the record into xmm9, then c2 + c2 in xmm6.
#define QOR_FCSH_HORNER(v, rec)                        \
  "movaps " #rec "+16*" #v "(%[s]), %%xmm9\n\t"        \
  "mulps %%xmm9, %%xmm5\n\t"                           \
  "addps %%xmm6, %%xmm5\n\t"                           \
  "mulps %%xmm9, %%xmm5\n\t"                           \
  "addps %%xmm8, %%xmm5\n\t"                           \
  "mulps %%xmm9, %%xmm5\n\t"                           \
  "addps %%xmm4, %%xmm5\n\t"                           \
  "addps %%xmm6, %%xmm6\n\t"
// The test of the step at byte offset base of in: jumps to `to` when a lane
// is flagged.
#define QOR_FCSH_TEST_WORD(at)                         \
  "mov " #at "(%[in]), %[g1]\n\t"                      \
  "and %[mag], %[g1]\n\t"                              \
  "add %[add], %[g1]\n\t"                              \
  "or %[g1], %[g0]\n\t"
#define QOR_FCSH_TEST(base, to)                        \
  "mov " #base "(%[in]), %[g0]\n\t"                    \
  "and %[mag], %[g0]\n\t"                              \
  "add %[add], %[g0]\n\t"                              \
  QOR_FCSH_TEST_WORD(base + 8)                         \
  QOR_FCSH_TEST_WORD(base + 16)                        \
  QOR_FCSH_TEST_WORD(base + 24)                        \
  QOR_FCSH_TEST_WORD(base + 32)                        \
  QOR_FCSH_TEST_WORD(base + 40)                        \
  QOR_FCSH_TEST_WORD(base + 48)                        \
  QOR_FCSH_TEST_WORD(base + 56)                        \
  "test %[top], %[g0]\n\t"                             \
  "jnz " #to "\n\t"
// The back of the step in record cur (END the family's end of a vector:
// END(v, rec) after the rows and the Horner steps, storing the result)
// beside the front of the next step into record nxt; the back alone.
#define QOR_FCSH_BOTH(END, cur, nxt)                                                                          \
  QOR_FCSH_ROWS(0, cur) QOR_FCSH_FRONT(64, 0, nxt) QOR_FCSH_HORNER(0, cur) END(0, cur)                        \
  QOR_FCSH_ROWS(1, cur) QOR_FCSH_FRONT(64, 1, nxt) QOR_FCSH_HORNER(1, cur) END(1, cur)                        \
  QOR_FCSH_ROWS(2, cur) QOR_FCSH_FRONT(64, 2, nxt) QOR_FCSH_HORNER(2, cur) END(2, cur)                        \
  QOR_FCSH_ROWS(3, cur) QOR_FCSH_FRONT(64, 3, nxt) QOR_FCSH_HORNER(3, cur) END(3, cur)
#define QOR_FCSH_BACK(END, cur)                                                                               \
  QOR_FCSH_ROWS(0, cur) QOR_FCSH_HORNER(0, cur) END(0, cur)                                                   \
  QOR_FCSH_ROWS(1, cur) QOR_FCSH_HORNER(1, cur) END(1, cur)                                                   \
  QOR_FCSH_ROWS(2, cur) QOR_FCSH_HORNER(2, cur) END(2, cur)                                                   \
  QOR_FCSH_ROWS(3, cur) QOR_FCSH_HORNER(3, cur) END(3, cur)

// The loop: left (at least 1) steps from in, results from out, until a
// step holds a flagged lane (in and out then point at it). The records
// alternate: the loop body is written twice, once for each.
#define QOR_FCSH_LOOP(END)                             \
  "movaps 0+%[c], %%xmm11\n\t"                         \
  "movaps 16+%[c], %%xmm12\n\t"                        \
  "movaps 32+%[c], %%xmm13\n\t"                        \
  "movaps 48+%[c], %%xmm14\n\t"                        \
  "movaps 64+%[c], %%xmm15\n\t"                        \
  QOR_FCSH_TEST(0, 9f)                                 \
  QOR_FCSH_FRONT(0, 0, 0)                              \
  QOR_FCSH_FRONT(0, 1, 0)                              \
  QOR_FCSH_FRONT(0, 2, 0)                              \
  QOR_FCSH_FRONT(0, 3, 0)                              \
  "1:\n\t"                                             \
  "cmp $1, %[left]\n\t"                                \
  "je 5f\n\t"                                          \
  QOR_FCSH_TEST(64, 5f)                                \
  QOR_FCSH_BOTH(END, 0, 128)                           \
  "add $64, %[in]\n\t"                                 \
  "add $64, %[out]\n\t"                                \
  "dec %[left]\n\t"                                    \
  "cmp $1, %[left]\n\t"                                \
  "je 6f\n\t"                                          \
  QOR_FCSH_TEST(64, 6f)                                \
  QOR_FCSH_BOTH(END, 128, 0)                           \
  "add $64, %[in]\n\t"                                 \
  "add $64, %[out]\n\t"                                \
  "dec %[left]\n\t"                                    \
  "jmp 1b\n"                                           \
  "5:\n\t"                                             \
  QOR_FCSH_BACK(END, 0)                                \
  "jmp 8f\n"                                           \
  "6:\n\t"                                             \
  QOR_FCSH_BACK(END, 128)                              \
  "8:\n\t"                                             \
  "add $64, %[in]\n\t"                                 \
  "add $64, %[out]\n"                                  \
  "9:"

// The loop with the family's END, its operands: in, out, left, the
// registers g0 to g3, the constants c (ha_steps::Constants), the records
// s, the table's address less the bias tbl and the test's words.
#define QOR_FCSH_ASM(END)                                                                                        \
  __asm__ volatile(QOR_FCSH_LOOP(END)                                                                           \
                   : [in] "+r"(in), [out] "+r"(out), [left] "+r"(left), [g0] "=&r"(g0), [g1] "=&r"(g1),         \
                     [g2] "=&r"(g2), [g3] "=&r"(g3)                                                             \
                   : [c] "m"(c), [s] "r"(records), [tbl] "r"(tbl), [mag] "r"(qor_vm::hyp::ha_steps::kMagnitudes64), \
                     [add] "r"(test_word), [top] "r"(qor_vm::hyp::ha_steps::kTestBits64)                        \
                   : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",    \
                     "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory")

// The function run_steps(a, r, left) of a family's translation unit: up to
// `left` (at least 1) steps of sixteen from a, results from r, through the
// loop with the family's END, its rows ROWS (ha_steps::RowsByN), constants
// CONSTANTS (ha_steps::Constants) and flagging bound BOUND; it stops before
// the first step with a flagged lane (nothing of it computed or stored) and
// returns the number of steps stored. Builds that keep the frame pointer (or
// compile the asm differently) have too few general registers for the loop:
// there it stores none, and every block takes the family's unit body.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
#define QOR_FCSH_RUN_STEPS(END, ROWS, CONSTANTS, BOUND) \
  QOR_ALWAYS_INLINE int32_t run_steps(const float*, float*, int32_t) { return 0; }
#else
#define QOR_FCSH_RUN_STEPS(END, ROWS, CONSTANTS, BOUND)                                           \
  QOR_ALWAYS_INLINE int32_t run_steps(const float* a, float* r, int32_t left) {                   \
    const float* in = a;                                                                          \
    float* out = r;                                                                               \
    alignas(16) qor_vm::hyp::ha_steps::Record records[2];                                         \
    const qor_vm::hyp::ha_steps::Constants& c = CONSTANTS;                                        \
    /* The rows' address less the offsets' bias, as an integer (the loop adds the bias back). */ \
    const uintptr_t tbl = reinterpret_cast<uintptr_t>(ROWS.c) - qor_vm::hyp::ha_steps::kOffsetBias; \
    const uint64_t test_word = qor_vm::hyp::ha_steps::test_add(BOUND);                            \
    uint64_t g0, g1, g2, g3;                                                                      \
    QOR_FCSH_ASM(END);                                                                            \
    return static_cast<int32_t>((in - a) / 16);                                                   \
  }
#endif

namespace qor_vm::hyp::ha_steps {

// The long calls' walk: the head to the 16-byte boundary of a, then the
// blocks of sixteen through RunSteps while they are clean, a flagged one to
// the unit body, and one block of eight, one of four and the last vector
// padded to the unit body.
template <auto RunSteps, typename Body>
QOR_ALWAYS_INLINE void walk(int32_t n, const float* a, float* r, const Body& body) {
  namespace loops = qor_vm::loops;
  if (n <= 0) return;
  int32_t i = loops::HeadToBoundary<4>::run(n, a, body);
  int32_t blocks = (n - i) / 16;
  while (blocks > 0) {
    const int32_t stored = RunSteps(a + i, r + i, blocks);
    i += 16 * stored;
    blocks -= stored;
    if (blocks > 0) {
      body(loops::Unit<16>{i, 16});
      i += 16;
      --blocks;
    }
  }
  loops::walk_from<loops::Blocks<8>, loops::Blocks<4>, loops::Rest<4>>(n, i, body);
}

}  // namespace qor_vm::hyp::ha_steps
