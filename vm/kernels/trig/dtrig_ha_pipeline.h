// High accuracy of the double cosine kernel for long calls: the blocks,
// routes, reports and results of held_table_blocks (dtrig_lanes.h), but a
// run of clean steps taken by a three-stage register pipeline written as one
// asm loop. Each pass of the loop computes three
// vectors one stage apart: the reconstruction's sums of vector j - 2, then
// the table rows and the leading sum of vector j - 1 side by side with the
// reduction of vector j, operation by operation. Every value a stage hands
// to the next lives in fixed registers (b and l in two sets taken in turn),
// so nothing is spilled and few values are copied, and the independent
// chains side by side keep the vector pipes fed (about 10 % faster at
// n = 1000 than held steps of four vectors, whose state and next reduction
// did not fit the registers). Every element goes through the operations of
// the formula (the reduction by pi/256 in three parts, the reconstruction
// from its table row), each with the operands it has there.
// Also the macro that writes the kernel file's three entries with this
// high-accuracy loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/kernels/trig/dtrig_kernel.h"

namespace qor_vm::dtrig {

// The constants the pipeline reads, each in both lanes, at the offsets the
// instructions name.
struct alignas(16) HaPipelineConstants {
  double n256_over_pi[2], shifter[2], p1[2], p2[2], p3[2];
  double s2[2], s1[2], c3[2], c2[2], half[2];
};
inline constexpr HaPipelineConstants kHaPipeline{
    .n256_over_pi = {kPi256.n256_over_pi, kPi256.n256_over_pi},
    .shifter = {kHalfTurn.shifter, kHalfTurn.shifter},
    .p1 = {kPi256.p1, kPi256.p1},
    .p2 = {kPi256.p2, kPi256.p2},
    .p3 = {kPi256.p3, kPi256.p3},
    .s2 = {trig_lanes::kReconstruct.s2, trig_lanes::kReconstruct.s2},
    .s1 = {trig_lanes::kReconstruct.s1, trig_lanes::kReconstruct.s1},
    .c3 = {trig_lanes::kReconstruct.c3, trig_lanes::kReconstruct.c3},
    .c2 = {trig_lanes::kReconstruct.c2, trig_lanes::kReconstruct.c2},
    .half = {0.5, 0.5},
};
static_assert(offsetof(HaPipelineConstants, n256_over_pi) == 0);
static_assert(offsetof(HaPipelineConstants, shifter) == 16);
static_assert(offsetof(HaPipelineConstants, p1) == 32);
static_assert(offsetof(HaPipelineConstants, p2) == 48);
static_assert(offsetof(HaPipelineConstants, p3) == 64);
static_assert(offsetof(HaPipelineConstants, s2) == 80);
static_assert(offsetof(HaPipelineConstants, s1) == 96);
static_assert(offsetof(HaPipelineConstants, c3) == 112);
static_assert(offsetof(HaPipelineConstants, c2) == 128);
static_assert(offsetof(HaPipelineConstants, half) == 144);
static_assert(sizeof(trig_tables::ZamSinCosTable512[0]) == 32);

// The stages, each on one vector (two elements); the vector of the
// reduction is at (a, k), that of the sums 32 bytes before it. Registers:
// the reduction leaves b and l of vector j in set j mod 2 (xmm6/7 or
// xmm8/9), where they stay until the sums of vector j, two passes on, have
// read them; the rows' stage leaves q = b b (xmm10), SH (xmm11), SL (xmm12),
// CT + CL (xmm13), A (xmm14) and eps (xmm15) for the sums of the next
// pass; xmm0-5 are each stage's scratch; o0 and o1 hold the byte offsets
// of the two lanes' table rows from the reduction to the rows' stage. Where
// an operation's operands commute the register it writes is chosen so that
// few copies are needed.
//
// Sums: ps = (((s2 q + s1) q) b) (CT + CL) + eps,
// pc = ((((c3 q + c2) q) - 0.5) q) SH + ps, w = l ((CT + CL) - b SH) + SL,
// the result A + (pc + w). K (COS or SIN) names the kernel's own steps:
// QOR_DTRIG_HA_SIGN_LOAD_K, _MASK_K, _PUT_K and _STORE_K read the sign of
// the argument before its result is stored over it and put it on the result
// (nothing for the cosine).
#define QOR_DTRIG_HA_SUMS(K, B, L)                     \
  QOR_DTRIG_HA_SIGN_LOAD_##K                           \
  "movapd 80(%[c]), %%xmm0\n\t"                       \
  QOR_DTRIG_HA_SIGN_MASK_##K                           \
  "movapd 112(%[c]), %%xmm1\n\t"                       \
  "mulpd %%xmm10, %%xmm0\n\t"                          \
  "mulpd %%xmm10, %%xmm1\n\t"                          \
  "addpd 96(%[c]), %%xmm0\n\t"                        \
  "addpd 128(%[c]), %%xmm1\n\t"                        \
  "mulpd %%xmm10, %%xmm0\n\t"                          \
  "mulpd %%xmm10, %%xmm1\n\t"                          \
  "mulpd " B ", %%xmm0\n\t"                            \
  "subpd 144(%[c]), %%xmm1\n\t"                        \
  "mulpd %%xmm11, " B "\n\t"                           \
  "mulpd %%xmm13, %%xmm0\n\t"                          \
  "subpd " B ", %%xmm13\n\t"                           \
  "mulpd %%xmm10, %%xmm1\n\t"                          \
  "mulpd " L ", %%xmm13\n\t"                           \
  "addpd %%xmm15, %%xmm0\n\t"                          \
  "mulpd %%xmm11, %%xmm1\n\t"                          \
  "addpd %%xmm12, %%xmm13\n\t"                         \
  "addpd %%xmm0, %%xmm1\n\t"                           \
  "addpd %%xmm13, %%xmm1\n\t"                          \
  "addpd %%xmm1, %%xmm14\n\t"                          \
  QOR_DTRIG_HA_SIGN_PUT_##K                            \
  "movupd %%xmm14, -32(%[r],%[k])\n\t"                \
  QOR_DTRIG_HA_SIGN_STORE_##K
// Rows: CT, CL, SH, SL of both lanes; q = b b, A1 = SH + b CL,
// A = A1 + b CT, eps = ((A1 - A) + b CT) + ((SH - A1) + b CL), CT + CL.
#define QOR_DTRIG_HA_ROWS(B, P0, P1)     \
  "movapd (%[t],%[" P0 "]), %%xmm0\n\t"      \
  "movapd (%[t],%[" P0 "]), %%xmm1\n\t"      \
  "movapd 16(%[t],%[" P0 "]), %%xmm11\n\t"   \
  "movapd 16(%[t],%[" P0 "]), %%xmm12\n\t"   \
  "unpcklpd (%[t],%[" P1 "]), %%xmm0\n\t"    \
  "unpckhpd (%[t],%[" P1 "]), %%xmm1\n\t"    \
  "unpcklpd 16(%[t],%[" P1 "]), %%xmm11\n\t" \
  "unpckhpd 16(%[t],%[" P1 "]), %%xmm12\n\t" \
  "movapd " B ", %%xmm10\n\t"            \
  "movapd %%xmm0, %%xmm13\n\t"           \
  "mulpd " B ", %%xmm10\n\t"             \
  "addpd %%xmm1, %%xmm13\n\t"            \
  "mulpd " B ", %%xmm1\n\t"              \
  "mulpd " B ", %%xmm0\n\t"              \
  "movapd %%xmm11, %%xmm2\n\t"           \
  "movapd %%xmm11, %%xmm3\n\t"           \
  "addpd %%xmm1, %%xmm2\n\t"             \
  "movapd %%xmm2, %%xmm14\n\t"           \
  "movapd %%xmm2, %%xmm15\n\t"           \
  "subpd %%xmm2, %%xmm3\n\t"             \
  "addpd %%xmm0, %%xmm14\n\t"            \
  "addpd %%xmm1, %%xmm3\n\t"             \
  "subpd %%xmm14, %%xmm15\n\t"           \
  "addpd %%xmm0, %%xmm15\n\t"            \
  "addpd %%xmm3, %%xmm15\n\t"

// Reduction of the vector at (a, k) into b (B) and l (L):
// t = x 256/pi + S, N = t - S, u = x - N p1, b = u - N p2,
// l = ((u - b) - N p2) - N p3, and the rows' byte offsets from the low bits
// of t (QOR_DTRIG_HA_INDEX_LO_K and _HI_K move its two low words to the
// general registers), for the cosine a quarter turn on.
// QOR_DTRIG_HA_ABS_K(L) takes the magnitude of the arguments loaded
// (nothing for the cosine), and
// QOR_DTRIG_HA_TURN_K(O0, O1) moves the rows' indices (the quarter turn for
// the cosine, nothing for the sine).
#define QOR_DTRIG_HA_REDUCE(K, B, L, O0, O1)             \
  "movupd (%[a],%[k]), " L "\n\t"                      \
  QOR_DTRIG_HA_ABS_##K(L)                              \
  "movapd 0(%[c]), %%xmm4\n\t"                        \
  "mulpd " L ", %%xmm4\n\t"                            \
  "addpd 16(%[c]), %%xmm4\n\t"                         \
  QOR_DTRIG_HA_INDEX_LO_##K(O0)                          \
  QOR_DTRIG_HA_INDEX_HI_##K(O1)                          \
  "subpd 16(%[c]), %%xmm4\n\t"                         \
  "movapd 32(%[c]), %%xmm5\n\t"                        \
  "mulpd %%xmm4, %%xmm5\n\t"                           \
  "subpd %%xmm5, " L "\n\t"                            \
  "movapd 48(%[c]), %%xmm5\n\t"                        \
  "mulpd %%xmm4, %%xmm5\n\t"                           \
  "mulpd 64(%[c]), %%xmm4\n\t"                         \
  QOR_DTRIG_HA_TURN_##K(O0, O1)                        \
  "and $0x1FF, %k[" O0 "]\n\t"                         \
  "and $0x1FF, %k[" O1 "]\n\t"                         \
  "movapd " L ", " B "\n\t"                            \
  "shl $5, %[" O0 "]\n\t"                              \
  "shl $5, %[" O1 "]\n\t"                              \
  "subpd %%xmm5, " B "\n\t"                            \
  "subpd " B ", " L "\n\t"                             \
  "subpd %%xmm5, " L "\n\t"                            \
  "subpd %%xmm4, " L "\n\t"

// The rows of the vector whose b is in B (offsets in P0, P1) and the
// reduction of the vector at (a, k) into Bn, Ln (offsets into O0, O1), the
// two side by side operation by operation: their registers are distinct.
#define QOR_DTRIG_HA_ROWS_REDUCE(K, B, P0, P1, Bn, Ln, O0, O1)             \
  "movupd (%[a],%[k]), " Ln "\n\t"                                      \
  QOR_DTRIG_HA_ABS_##K(Ln)                                              \
  "movapd (%[t],%[" P0 "]), %%xmm0\n\t"                                 \
  "movapd (%[t],%[" P0 "]), %%xmm1\n\t"                                 \
  "movapd 16(%[t],%[" P0 "]), %%xmm11\n\t"                              \
  "movapd 0(%[c]), %%xmm4\n\t"                                         \
  "movapd 16(%[t],%[" P0 "]), %%xmm12\n\t"                              \
  "mulpd " Ln ", %%xmm4\n\t"                                            \
  "unpcklpd (%[t],%[" P1 "]), %%xmm0\n\t"                               \
  "unpckhpd (%[t],%[" P1 "]), %%xmm1\n\t"                               \
  "addpd 16(%[c]), %%xmm4\n\t"                                          \
  "unpcklpd 16(%[t],%[" P1 "]), %%xmm11\n\t"                            \
  "unpckhpd 16(%[t],%[" P1 "]), %%xmm12\n\t"                            \
  QOR_DTRIG_HA_INDEX_LO_##K(O0)                                           \
  "movapd " B ", %%xmm10\n\t"                                           \
  QOR_DTRIG_HA_INDEX_HI_##K(O1)                                           \
  "movapd %%xmm0, %%xmm13\n\t"                                          \
  "subpd 16(%[c]), %%xmm4\n\t"                                          \
  "mulpd " B ", %%xmm10\n\t"                                            \
  "movapd 32(%[c]), %%xmm5\n\t"                                         \
  "addpd %%xmm1, %%xmm13\n\t"                                           \
  "mulpd %%xmm4, %%xmm5\n\t"                                            \
  "mulpd " B ", %%xmm1\n\t"                                             \
  "subpd %%xmm5, " Ln "\n\t"                                            \
  "mulpd " B ", %%xmm0\n\t"                                             \
  "movapd 48(%[c]), %%xmm5\n\t"                                         \
  "movapd %%xmm11, %%xmm2\n\t"                                          \
  "mulpd %%xmm4, %%xmm5\n\t"                                            \
  "movapd %%xmm11, %%xmm3\n\t"                                          \
  "mulpd 64(%[c]), %%xmm4\n\t"                                          \
  "addpd %%xmm1, %%xmm2\n\t"                                            \
  QOR_DTRIG_HA_TURN_##K(O0, O1)                                         \
  "and $0x1FF, %k[" O0 "]\n\t"                                          \
  "and $0x1FF, %k[" O1 "]\n\t"                                          \
  "movapd %%xmm2, %%xmm14\n\t"                                          \
  "movapd " Ln ", " Bn "\n\t"                                           \
  "movapd %%xmm2, %%xmm15\n\t"                                          \
  "shl $5, %[" O0 "]\n\t"                                               \
  "shl $5, %[" O1 "]\n\t"                                               \
  "subpd %%xmm2, %%xmm3\n\t"                                            \
  "subpd %%xmm5, " Bn "\n\t"                                            \
  "addpd %%xmm0, %%xmm14\n\t"                                           \
  "subpd " Bn ", " Ln "\n\t"                                            \
  "addpd %%xmm1, %%xmm3\n\t"                                            \
  "subpd %%xmm5, " Ln "\n\t"                                            \
  "subpd %%xmm14, %%xmm15\n\t"                                          \
  "subpd %%xmm4, " Ln "\n\t"                                            \
  "addpd %%xmm0, %%xmm15\n\t"                                           \
  "addpd %%xmm3, %%xmm15\n\t"
// The cosine's own steps: t's words taken from the vector register
// directly; no locals or operands of its own (QOR_DTRIG_HA_LOCALS_K and
// QOR_DTRIG_HA_OUTPUTS_K, declared in the run and added to its outputs).
#define QOR_DTRIG_HA_SIGN_LOAD_COS
#define QOR_DTRIG_HA_SIGN_MASK_COS
#define QOR_DTRIG_HA_SIGN_PUT_COS
#define QOR_DTRIG_HA_SIGN_STORE_COS
#define QOR_DTRIG_HA_INDEX_LO_COS(O0) "movq %%xmm4, %[" O0 "]\n\t"
#define QOR_DTRIG_HA_INDEX_HI_COS(O1) "pextrq $1, %%xmm4, %[" O1 "]\n\t"
#define QOR_DTRIG_HA_LOCALS_COS
#define QOR_DTRIG_HA_OUTPUTS_COS
#define QOR_DTRIG_HA_ABS_COS(L)
#define QOR_DTRIG_HA_TURN_COS(O0, O1) \
  "add $128, %k[" O0 "]\n\t"          \
  "add $128, %k[" O1 "]\n\t"

#define QOR_DTRIG_HA_B0 "%%xmm6"
#define QOR_DTRIG_HA_L0 "%%xmm7"
#define QOR_DTRIG_HA_B1 "%%xmm8"
#define QOR_DTRIG_HA_L1 "%%xmm9"

// Whether one of the eight elements at (a, k) has the high word of its |x|
// above that of the bound (any_high_word_at_bound's test, element by
// element): the high word without its sign, doubled as one 32-bit sum,
// below the bound's doubled next word (65536 = 2^16: 0x40F00000) as unsigned
// integers, the element counted in r9 as clean. In the general registers,
// beside the vector units the pipeline keeps busy.
#define QOR_DTRIG_HA_HIGH(OFF)                \
  "mov " #OFF "+4(%[a],%[k]), %%r8d\n\t"     \
  "add %%r8d, %%r8d\n\t"                     \
  "cmp $0x81E00000, %%r8d\n\t"               \
  "adc $0, %%r9d\n\t"

// The pipeline over the steps of four vectors from (a, 0), the first of
// which is clean, for as long as the steps are (at most up to byte offset
// end): each later step is tested in the general registers on the high
// words of its magnitudes before its first vector enters the reduction, and
// a step with one at the bound's (or the end) drains the pipeline. The
// reduction of the step's vectors 0 and 1 first, then passes of two
// vectors, then the last sums and rows. The test reads only arguments not
// yet stored (the sums store two vectors behind the reduction): r may be a.
#define QOR_DTRIG_HA_RUN(K, SUMS0, SUMS1, ROWS1, REDUCE0, ROWS0_REDUCE1, ROWS1_REDUCE0, CONSTANTS)      \
  __asm__ volatile(REDUCE0                                                                               \
                   "add $16, %[k]\n\t"                                                                   \
                   ROWS0_REDUCE1                                                                         \
                   "add $16, %[k]\n\t"                                                                   \
                   "1:\n\t"                                                                              \
                   SUMS0 ROWS1_REDUCE0                                                                   \
                   "add $16, %[k]\n\t"                                                                   \
                   SUMS1 ROWS0_REDUCE1                                                                   \
                   "add $16, %[k]\n\t"                                                                   \
                   "cmp %[end], %[k]\n\t"                                                                \
                   "jae 2f\n\t"                                                                          \
                   "xor %%r9d, %%r9d\n\t"                                                                \
                   QOR_DTRIG_HA_HIGH(0) QOR_DTRIG_HA_HIGH(8) QOR_DTRIG_HA_HIGH(16) QOR_DTRIG_HA_HIGH(24)    \
                   QOR_DTRIG_HA_HIGH(32) QOR_DTRIG_HA_HIGH(40) QOR_DTRIG_HA_HIGH(48) QOR_DTRIG_HA_HIGH(56)  \
                   "cmp $8, %%r9d\n\t"                                                                   \
                   "jne 2f\n\t"                                                                          \
                   SUMS0 ROWS1_REDUCE0                                                                   \
                   "add $16, %[k]\n\t"                                                                   \
                   SUMS1 ROWS0_REDUCE1                                                                   \
                   "add $16, %[k]\n\t"                                                                   \
                   "jmp 1b\n\t"                                                                          \
                   "2:\n\t"                                                                              \
                   "mov %[k], %[done]\n\t"                                                               \
                   SUMS0 ROWS1                                                                           \
                   "add $16, %[k]\n\t"                                                                   \
                   SUMS1                                                                                 \
                   : [k] "+r"(k), [done] "=&r"(done), [o0] "=&r"(o0), [o1] "=&r"(o1), [o2] "=&r"(o2),       \
                     [o3] "=&r"(o3) QOR_DTRIG_HA_OUTPUTS_##K                                             \
                   : [a] "r"(a), [r] "r"(r), [end] "r"(end), [t] "r"(trig_tables::ZamSinCosTable512),     \
                     [c] "r"(&CONSTANTS)                                                                 \
                   : "r8", "r9", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",  \
                     "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory", "cc")

// The run from a (a clean step) over the clean steps after it, up to
// `steps` steps; the number of elements it stored, a multiple of eight.
// NAME the function, K the kernel's own steps (COS or SIN), CONSTANTS the
// constants the pipeline reads. The macros of the pipeline stay defined for
// the sine's pipeline (dsin_ha_pipeline.h), which writes its run with them.
#define QOR_DTRIG_HA_PIPELINE_RUN(NAME, K, CONSTANTS)                                                      \
  [[gnu::always_inline]] inline int32_t NAME(const double* a, double* r, int64_t steps) {                  \
    int64_t k = 0;                                                                                         \
    int64_t done;                                                                                          \
    const int64_t end = 64 * steps;                                                                        \
    uint64_t o0, o1, o2, o3;                                                                               \
    QOR_DTRIG_HA_LOCALS_##K                                                                                \
    QOR_DTRIG_HA_RUN(K, QOR_DTRIG_HA_SUMS(K, QOR_DTRIG_HA_B0, QOR_DTRIG_HA_L0),                               \
                     QOR_DTRIG_HA_SUMS(K, QOR_DTRIG_HA_B1, QOR_DTRIG_HA_L1),                               \
                     QOR_DTRIG_HA_ROWS(QOR_DTRIG_HA_B1, "o2", "o3"),                                       \
                     QOR_DTRIG_HA_REDUCE(K, QOR_DTRIG_HA_B0, QOR_DTRIG_HA_L0, "o0", "o1"),                 \
                     QOR_DTRIG_HA_ROWS_REDUCE(K, QOR_DTRIG_HA_B0, "o0", "o1", QOR_DTRIG_HA_B1, QOR_DTRIG_HA_L1, \
                                              "o2", "o3"),                                                 \
                     QOR_DTRIG_HA_ROWS_REDUCE(K, QOR_DTRIG_HA_B1, "o2", "o3", QOR_DTRIG_HA_B0, QOR_DTRIG_HA_L0, \
                                              "o0", "o1"),                                                 \
                     CONSTANTS);                                                                           \
    return static_cast<int32_t>(done / 8);                                                                 \
  }
QOR_DTRIG_HA_PIPELINE_RUN(ha_pipeline_run, COS, kHaPipeline)

// Whether an element of the Vectors vectors at a may lie above the bound
// of the reduction: whether the high word of some |x| reaches that of the
// bound (65536 = 2^16), taken as unsigned words, the high words of two
// vectors gathered into one. When none does, every |x| is below 2^16 and
// the step is clean; otherwise (infinities and NaNs among them) the exact
// test decides. Integer operations only: a clean step's reduction raises
// every flag a floating-point test would.
template <int32_t Vectors>
[[gnu::always_inline]] inline bool any_high_word_at_bound(const double* a) {
  static_assert(Vectors % 2 == 0);
  static_assert(kPi256.bound == 65536.0);
  const __m128i abs = _mm_set1_epi32(0x7FFFFFFF);
  __m128i top = _mm_setzero_si128();
  for (int32_t v = 0; v < Vectors; v += 2) {
    const __m128 x0 = _mm_castpd_ps(_mm_loadu_pd(a + 2 * v));
    const __m128 x1 = _mm_castpd_ps(_mm_loadu_pd(a + 2 * v + 2));
    const __m128i high = _mm_and_si128(_mm_castps_si128(_mm_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1))), abs);
    top = _mm_max_epu32(top, high);
  }
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(top, _mm_set1_epi32(0x40EFFFFF)))) != 0;
}

// held_table_blocks' blocks and results, the clean steps of 2 StepVectors
// elements (from element 0, as held_table_blocks takes them) computed by
// Run (ha_pipeline_run, or the sine's run): from a step found clean (first by the high words of its
// |x|, then, where one reaches the bound's, by the exact test) the run goes
// on over the steps after it for as long as their high words are all below
// the bound's. A step the run stops at is tested again here: a clean one
// starts the next run, a flagged one goes, once everything before it is
// stored, through held_table_rest block by block, as in held_table_blocks,
// so that its reports see every element before it stored and no element
// after it read. The blocks and elements after the steps run as
// held_table_blocks runs them.
//
// The steps, out of line and given their operands as arguments, so that a
// short call (fewer elements than a step) does not save and restore the
// general registers of the pipeline. Returns the index after the steps.
template <int32_t Block, int32_t StepVectors, auto Run, typename Test, typename Front, typename Back,
          typename Table>
[[gnu::noinline]] int32_t pipelined_steps(int32_t n, const double* a, double* r, Test test, Front front, Back back,
                                          Table table, int32_t (*special)(const double*, double*),
                                          const char* name) {
  using V = lanes::D2;
  using M = lanes::Memory<V>;
  static_assert(StepVectors == 4, "the pipeline tests steps of eight elements");
  constexpr int32_t kStep = 2 * StepVectors;
  const int32_t steps_end = n / kStep * kStep;
  int32_t i = 0;
  while (i < steps_end) {
    bool flagged = false;
    if (__builtin_expect(any_high_word_at_bound<StepVectors>(a + i), 0)) {
      uint32_t mask = 0;
      for (int32_t v = 0; v < StepVectors; ++v) mask |= lanes::lane_mask(test(M::load(a + i + 2 * v)));
      flagged = mask != 0;
    }
    if (__builtin_expect(!flagged, 1)) {
      i += Run(a + i, r + i, (steps_end - i) / kStep);
    } else {
      held_table_rest<Block>(i, i + kStep, a, r, test, front, back, table, special, name);
      i += kStep;
    }
  }
  return i;
}

template <int32_t Block, int32_t StepVectors, typename Test, typename Front, typename Back, typename Table>
[[gnu::always_inline]] inline void pipelined_table_blocks(int32_t n, const double* a, double* r, Test test,
                                                          Front front, Back back, Table table,
                                                          int32_t (*special)(const double*, double*),
                                                          const char* name) {
  constexpr int32_t kStep = 2 * StepVectors;
  static_assert(Block % 2 == 0 && kStep % Block == 0);
  int32_t i = 0;
  if (n >= kStep)
    i = pipelined_steps<Block, StepVectors, ha_pipeline_run>(n, a, r, test, front, back, table, special, name);
  // A block left after the steps out of line; the single elements here, each
  // one flagged out of line (the shortest calls keep their inlined path).
  if (n - i >= Block) {
    const int32_t blocks_end = i + (n - i) / Block * Block;
    held_table_rest<Block>(i, blocks_end, a, r, test, front, back, table, special, name);
    i = blocks_end;
  }
  held_table_singles<Block>(i, n, a, r, test, front, back, table, special, name);
}

}  // namespace qor_vm::dtrig

// The three entries of QOR_DTRIG_ONE_RESULT_ENTRIES (dtrig_kernel.h), the
// enhanced-performance and low-accuracy ones written the same, the
// high-accuracy one by pipelined_table_blocks.
#define QOR_DTRIG_ONE_RESULT_ENTRIES_PIPELINED(F, fast_test, ep_front, ep_back, la_front, la_back, table, ha_front, \
                                               ha_back, HaBlock, HaStepVectors, HaSpecial)       \
  QOR_DTRIG_EP_LA_ENTRIES(F, fast_test, ep_front, ep_back, la_front, la_back, table)                              \
  extern "C" void qor_zam_kernel_d##F##_HA(int32_t n, const double* a, double* r) {                               \
    qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(                                  \
        n, [&]() __attribute__((always_inline)) {                                                                    \
          qor_vm::dtrig::pipelined_table_blocks<HaBlock, HaStepVectors>(                           \
              n, a, r, [](auto x) { return qor_vm::dtrig::above_pi256_bound(x); },                                   \
              [](auto x, auto& b, auto& l, auto& row) { ha_front(x, b, l, row); },                                   \
              [](auto row, auto b, auto l, auto x) { return ha_back(row, b, l, x); },                                \
              [](auto x) { return table(x); }, HaSpecial, qor_vm::names::d##F);                                      \
        });                                                                                                          \
  }
