// Double two-argument arc tangent, high accuracy, for calls of 16 elements
// and more.
//
// Outside flush-to-zero, after the head up to the 16-byte boundary of a,
// one asm loop runs over steps of eight elements (four vectors). Each step
// is tested first on its upper words in the general registers (every
// magnitude of both arguments in [2^-1020, 2^993), the range of flags()).
// The front of a step (the row by the nested bound comparisons, its
// fields, the two-part numerator and denominator, per vector into a
// scratch block) runs among the previous step's back (the reciprocal
// estimate, its correction, the two-part quotient, the series and the sum,
// the four vectors side by side, each constant read from one block), two
// scratch blocks in turn. A flagged step goes through the per-vector body
// with the scalar routine for its flagged lanes (its front's operations,
// already run, are the first of the formula there on the same arguments),
// then the loop goes on; the vectors after the last step and the padded
// last element go through that body as well. Calls under flush-to-zero,
// and every call in sanitizer and clang builds, go to the caller's blocks
// of fourteen. Each element's operations are those of atan2::ha_formula,
// in the same order, so results, flags and settled lanes are the same.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/shared/atan2/atan2_core.h"

void qor_datan2_ha_long(int32_t n, const double* a, const double* b, double* r,
                        void (*blocks)(int32_t, const double*, const double*, double*));

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
// These builds keep the frame pointer or assemble differently: every call
// takes the blocks of fourteen.
void qor_datan2_ha_long(int32_t n, const double* a, const double* b, double* r,
                        void (*blocks)(int32_t, const double*, const double*, double*)) {
  blocks(n, a, b, r);
}
#else
namespace {

using qor_vm::lanes::D2;

struct alignas(16) StepConstants {
  uint64_t magnitude[2];  // 0
  uint64_t head27[2];     // 16
  double bound[4][2];     // 32: 7/16, 11/16, 19/16, 39/16
  double one[2];          // 96
  uint32_t four[4];       // 112: 4 in the 32-bit lanes
  uint32_t fraction[4];   // 128: the float fraction bits
  uint32_t float_one[4];  // 144: 1.0f
  uint32_t bias[4];       // 160: 0x7FE00000 - 0x07F00000
  uint32_t exponent[4];   // 176: sign and exponent of a double's upper word
  uint64_t upper[2];      // 192: the upper word
  uint64_t sign[2];       // 208
  double pi[2];           // 224
  double minus_pi_lo[2];  // 240
  double c[12][2];        // 256: the series' coefficients C0 .. C11
};

constexpr StepConstants make_constants() {
  using qor_vm::atan2::kv;
  StepConstants k{};
  for (int l = 0; l < 2; ++l) {
    k.magnitude[l] = 0x7FFFFFFFFFFFFFFFull;
    k.head27[l] = 0xFFFFFFFFF8000000ull;
    for (int j = 0; j < 4; ++j) k.bound[j][l] = kv.row_bound[j];
    k.one[l] = 1.0;
    k.upper[l] = 0xFFFFFFFF00000000ull;
    k.sign[l] = 0x8000000000000000ull;
    k.pi[l] = kv.pi;
    k.minus_pi_lo[l] = -kv.ha_pi_lo;
    for (int i = 0; i < 12; ++i) k.c[i][l] = kv.ha[i];
  }
  for (int l = 0; l < 4; ++l) {
    k.four[l] = 4;
    k.fraction[l] = 0x007FFFFFu;
    k.float_one[l] = 0x3F800000u;
    k.bias[l] = 0x7FE00000u - 0x07F00000u;
    k.exponent[l] = 0xFFF00000u;
  }
  return k;
}
constexpr StepConstants kStep = make_constants();

// One upper word at OFF(P) counted in r8d when its magnitude is in
// [2^-1020, 2^993): (word & 0x7FFFFFFF) - 0x00300000 below 0x7DD00000.
#define QOR_ATAN2_TEST(P, OFF)             \
  "mov " #OFF "+4(%[" #P "]), %%edx\n\t"   \
  "and $0x7FFFFFFF, %%edx\n\t"             \
  "sub $0x300000, %%edx\n\t"               \
  "cmp $0x7DD00000, %%edx\n\t"             \
  "adc $0, %%r8d\n\t"
#define QOR_ATAN2_TEST_STEP(OFF)                                                        \
  "xor %%r8d, %%r8d\n\t"                                                               \
  QOR_ATAN2_TEST(a, OFF + 0) QOR_ATAN2_TEST(a, OFF + 8) QOR_ATAN2_TEST(a, OFF + 16)    \
  QOR_ATAN2_TEST(a, OFF + 24) QOR_ATAN2_TEST(a, OFF + 32) QOR_ATAN2_TEST(a, OFF + 40)  \
  QOR_ATAN2_TEST(a, OFF + 48) QOR_ATAN2_TEST(a, OFF + 56) QOR_ATAN2_TEST(b, OFF + 0)   \
  QOR_ATAN2_TEST(b, OFF + 8) QOR_ATAN2_TEST(b, OFF + 16) QOR_ATAN2_TEST(b, OFF + 24)   \
  QOR_ATAN2_TEST(b, OFF + 32) QOR_ATAN2_TEST(b, OFF + 40) QOR_ATAN2_TEST(b, OFF + 48)  \
  QOR_ATAN2_TEST(b, OFF + 56)

// The front of vector V of the step at OFF(a), OFF(b) into the scratch
// block S (nh at 16V, nl at 64+16V, dh at 128+16V, dl at 192+16V, the
// row's angle hi at 256+16V and lo at 320+16V) in the eight registers
// R0..R7, in two parts: the row (by the nested bound comparisons, counted
// on the upper words) with its fields, then the two-part numerator and
// denominator.
#define QOR_ATAN2_FRONT_ROW(OFF, V, S, R0, R1, R2, R3, R4, R5, R6, R7) \
  "movupd " #OFF "+16*" #V "(%[a]), %%" #R0 "\n\t" \
  "andpd (%[k]), %%" #R0 "\n\t" \
  "movupd " #OFF "+16*" #V "(%[b]), %%" #R1 "\n\t" \
  "andpd (%[k]), %%" #R1 "\n\t" \
  "movapd %%" #R1 ", %%" #R6 "\n\t" \
  "mulpd 32(%[k]), %%" #R6 "\n\t" \
  "movdqa %%" #R0 ", %%" #R2 "\n\t" \
  "pcmpgtd %%" #R6 ", %%" #R2 "\n\t" \
  "movapd %%" #R1 ", %%" #R7 "\n\t" \
  "mulpd 48(%[k]), %%" #R7 "\n\t" \
  "movdqa %%" #R0 ", %%" #R3 "\n\t" \
  "pcmpgtd %%" #R7 ", %%" #R3 "\n\t" \
  "movapd %%" #R1 ", %%" #R6 "\n\t" \
  "mulpd 64(%[k]), %%" #R6 "\n\t" \
  "movdqa %%" #R0 ", %%" #R4 "\n\t" \
  "pcmpgtd %%" #R6 ", %%" #R4 "\n\t" \
  "movapd %%" #R1 ", %%" #R7 "\n\t" \
  "mulpd 80(%[k]), %%" #R7 "\n\t" \
  "movdqa %%" #R0 ", %%" #R5 "\n\t" \
  "pcmpgtd %%" #R7 ", %%" #R5 "\n\t" \
  "paddd %%" #R3 ", %%" #R2 "\n\t" \
  "paddd %%" #R5 ", %%" #R4 "\n\t" \
  "paddd %%" #R4 ", %%" #R2 "\n\t" \
  "paddd 112(%[k]), %%" #R2 "\n\t" \
  "andnpd 96(%[k]), %%" #R5 "\n\t" \
  "pextrd $1, %%" #R2 ", %%eax\n\t" \
  "pextrd $3, %%" #R2 ", %%ecx\n\t" \
  "lea (%%rax,%%rax,2), %%rax\n\t" \
  "lea (%%rcx,%%rcx,2), %%rcx\n\t" \
  "movsd (%[rows],%%rax,8), %%" #R2 "\n\t" \
  "movhpd (%[rows],%%rcx,8), %%" #R2 "\n\t" \
  "movsd 8(%[rows],%%rax,8), %%" #R3 "\n\t" \
  "movhpd 8(%[rows],%%rcx,8), %%" #R3 "\n\t" \
  "movapd %%" #R3 ", 256+16*" #V "(%[" #S "])\n\t" \
  "movsd 16(%[rows],%%rax,8), %%" #R4 "\n\t" \
  "movhpd 16(%[rows],%%rcx,8), %%" #R4 "\n\t" \
  "movapd %%" #R4 ", 320+16*" #V "(%[" #S "])\n\t"
#define QOR_ATAN2_FRONT_PARTS(V, S, R0, R1, R2, R3, R4, R5, R6, R7) \
  "movapd %%" #R0 ", %%" #R3 "\n\t" \
  "andpd 16(%[k]), %%" #R3 "\n\t" \
  "subpd %%" #R3 ", %%" #R0 "\n\t" \
  "movapd %%" #R1 ", %%" #R4 "\n\t" \
  "andpd 16(%[k]), %%" #R4 "\n\t" \
  "subpd %%" #R4 ", %%" #R1 "\n\t" \
  "movapd %%" #R5 ", %%" #R6 "\n\t" \
  "mulpd %%" #R3 ", %%" #R6 "\n\t" \
  "movapd %%" #R2 ", %%" #R7 "\n\t" \
  "mulpd %%" #R4 ", %%" #R7 "\n\t" \
  "subpd %%" #R7 ", %%" #R6 "\n\t" \
  "movapd %%" #R5 ", %%" #R7 "\n\t" \
  "mulpd %%" #R4 ", %%" #R7 "\n\t" \
  "mulpd %%" #R2 ", %%" #R3 "\n\t" \
  "addpd %%" #R7 ", %%" #R3 "\n\t" \
  "movapd %%" #R5 ", %%" #R4 "\n\t" \
  "mulpd %%" #R0 ", %%" #R4 "\n\t" \
  "movapd %%" #R2 ", %%" #R7 "\n\t" \
  "mulpd %%" #R1 ", %%" #R7 "\n\t" \
  "subpd %%" #R7 ", %%" #R4 "\n\t" \
  "mulpd %%" #R2 ", %%" #R0 "\n\t" \
  "mulpd %%" #R1 ", %%" #R5 "\n\t" \
  "addpd %%" #R5 ", %%" #R0 "\n\t" \
  "movapd %%" #R6 ", %%" #R1 "\n\t" \
  "subpd %%" #R4 ", %%" #R1 "\n\t" \
  "movapd %%" #R1 ", %%" #R2 "\n\t" \
  "andpd 16(%[k]), %%" #R2 "\n\t" \
  "movapd %%" #R2 ", 16*" #V "(%[" #S "])\n\t" \
  "movapd %%" #R1 ", %%" #R5 "\n\t" \
  "subpd %%" #R2 ", %%" #R5 "\n\t" \
  "subpd %%" #R6 ", %%" #R1 "\n\t" \
  "subpd %%" #R1 ", %%" #R4 "\n\t" \
  "addpd %%" #R4 ", %%" #R5 "\n\t" \
  "movapd %%" #R5 ", 64+16*" #V "(%[" #S "])\n\t" \
  "movapd %%" #R3 ", %%" #R7 "\n\t" \
  "addpd %%" #R0 ", %%" #R7 "\n\t" \
  "movapd %%" #R7 ", %%" #R6 "\n\t" \
  "andpd 16(%[k]), %%" #R6 "\n\t" \
  "movapd %%" #R6 ", 128+16*" #V "(%[" #S "])\n\t" \
  "subpd %%" #R7 ", %%" #R3 "\n\t" \
  "addpd %%" #R3 ", %%" #R0 "\n\t" \
  "subpd %%" #R6 ", %%" #R7 "\n\t" \
  "addpd %%" #R7 ", %%" #R0 "\n\t" \
  "movapd %%" #R0 ", 192+16*" #V "(%[" #S "])\n\t"

// One instruction on the four vectors' registers of two banks
// (xmm D+0..D+3 from xmm S+0..S+3).
#define QOR_ATAN2_EACH(OP, S0, S1, S2, S3, D0, D1, D2, D3) \
  OP " %%" #S0 ", %%" #D0 "\n\t"                           \
  OP " %%" #S1 ", %%" #D1 "\n\t"                           \
  OP " %%" #S2 ", %%" #D2 "\n\t"                           \
  OP " %%" #S3 ", %%" #D3 "\n\t"
// One instruction with a memory operand at OFF+16V(BASE) for vector V.
#define QOR_ATAN2_EACH_MEM(...) QOR_ATAN2_MEM4(__VA_ARGS__)
#define QOR_ATAN2_MEM4(OP, OFF, BASE, D0, D1, D2, D3) \
  OP " " #OFF "+0(%[" #BASE "]), %%" #D0 "\n\t"           \
  OP " " #OFF "+16(%[" #BASE "]), %%" #D1 "\n\t"          \
  OP " " #OFF "+32(%[" #BASE "]), %%" #D2 "\n\t"          \
  OP " " #OFF "+48(%[" #BASE "]), %%" #D3 "\n\t"
// One instruction with the same constant at OFF(k) for the four vectors.
#define QOR_ATAN2_EACH_K(...) QOR_ATAN2_K4(__VA_ARGS__)
#define QOR_ATAN2_K4(OP, OFF, D0, D1, D2, D3) \
  OP " " #OFF "(%[k]), %%" #D0 "\n\t"             \
  OP " " #OFF "(%[k]), %%" #D1 "\n\t"             \
  OP " " #OFF "(%[k]), %%" #D2 "\n\t"             \
  OP " " #OFF "(%[k]), %%" #D3 "\n\t"
#define QOR_ATAN2_EACH_IMM(...) QOR_ATAN2_IMM4(__VA_ARGS__)
#define QOR_ATAN2_IMM4(OP, IMM, D0, D1, D2, D3) \
  OP " $" #IMM ", %%" #D0 "\n\t"                    \
  OP " $" #IMM ", %%" #D1 "\n\t"                    \
  OP " $" #IMM ", %%" #D2 "\n\t"                    \
  OP " $" #IMM ", %%" #D3 "\n\t"

#define QOR_ATAN2_Y0 xmm8, xmm9, xmm10, xmm11
#define QOR_ATAN2_LOW xmm0, xmm1, xmm2, xmm3
#define QOR_ATAN2_MID xmm4, xmm5, xmm6, xmm7
#define QOR_ATAN2_HIGH xmm12, xmm13, xmm14, xmm15
#define QOR_ATAN2_E(...) QOR_ATAN2_EACH(__VA_ARGS__)
#define QOR_ATAN2_STORE4(OFF, S, R0, R1, R2, R3)   \
  "movapd %%" #R0 ", " #OFF "+0(%[" #S "])\n\t"    \
  "movapd %%" #R1 ", " #OFF "+16(%[" #S "])\n\t"   \
  "movapd %%" #R2 ", " #OFF "+32(%[" #S "])\n\t"   \
  "movapd %%" #R3 ", " #OFF "+48(%[" #S "])\n\t"
#define QOR_ATAN2_EACH_STORE(...) QOR_ATAN2_STORE4(__VA_ARGS__)
// One round of both series: even = even s2 + C(E) in xmm0..3, odd = odd s2 +
// C(O) in xmm12..15, s2 at 640+16V(S).
#define QOR_ATAN2_ROUND(S, E, O)                           \
  QOR_ATAN2_EACH_MEM("mulpd", 640, S, QOR_ATAN2_LOW)       \
  QOR_ATAN2_EACH_MEM("mulpd", 640, S, QOR_ATAN2_HIGH)      \
  QOR_ATAN2_EACH_K("addpd", E, QOR_ATAN2_LOW)              \
  QOR_ATAN2_EACH_K("addpd", O, QOR_ATAN2_HIGH)

// The final sum of vector V (q + its parts in Q) with the quadrant, stored.
#define QOR_ATAN2_STORE(V, Q)                   \
  "movupd 16*" #V "(%[b]), %%xmm0\n\t"          \
  "movapd %%xmm0, %%xmm1\n\t"                   \
  "andpd 208(%[k]), %%xmm1\n\t"                 \
  "xorpd %%xmm1, %%" #Q "\n\t"                  \
  "movapd %%" #Q ", %%xmm2\n\t"                 \
  "addpd 224(%[k]), %%xmm2\n\t"                 \
  "blendvpd %%xmm0, %%xmm2, %%" #Q "\n\t"       \
  "movupd 16*" #V "(%[a]), %%xmm3\n\t"          \
  "andpd 208(%[k]), %%xmm3\n\t"                 \
  "orpd %%xmm3, %%" #Q "\n\t"                   \
  "movupd %%" #Q ", 16*" #V "(%[r])\n\t"

// The minus-pi-lo choice of vector V (x at 16V(b)) added to T.
#define QOR_ATAN2_PI_LO(V, U, T)                 \
  "movdqu 16*" #V "(%[b]), %%" #U "\n\t"         \
  "psrad $31, %%" #U "\n\t"                      \
  "pshufd $0xF5, %%" #U ", %%" #U "\n\t"         \
  "pand 240(%[k]), %%" #U "\n\t"                 \
  "addpd %%" #U ", %%" #T "\n\t"

// The back of the four vectors of the step in the scratch block S (besides
// the front's fields th at 384+16V, l at 448+16V, t at 512+16V, s at
// 576+16V, s2 at 640+16V, y0 at 704+16V), the results stored; F1..F8 the
// next step's front, placed among the correction's and the series' rounds
// (F1..F4 in xmm0..3 and xmm8..11, F5..F8 in xmm4..11).
#define QOR_ATAN2_BACK(S, F1, F2, F3, F4, F5, F6, F7, F8)                        \
  /* y0: the reciprocal estimate of dh on the upper words */                    \
  QOR_ATAN2_EACH_MEM("movdqa", 128, S, QOR_ATAN2_Y0)                             \
  QOR_ATAN2_EACH_IMM("pslld", 3, QOR_ATAN2_Y0)                                   \
  QOR_ATAN2_EACH_K("pand", 128, QOR_ATAN2_Y0)                                    \
  QOR_ATAN2_EACH_K("por", 144, QOR_ATAN2_Y0)                                     \
  QOR_ATAN2_E("rcpps", QOR_ATAN2_Y0, QOR_ATAN2_Y0)                               \
  QOR_ATAN2_EACH_IMM("psrld", 3, QOR_ATAN2_Y0)                                   \
  QOR_ATAN2_EACH_K("paddd", 160, QOR_ATAN2_Y0)                                   \
  QOR_ATAN2_EACH_MEM("movdqa", 128, S, QOR_ATAN2_HIGH)                           \
  QOR_ATAN2_EACH_K("pand", 176, QOR_ATAN2_HIGH)                                  \
  QOR_ATAN2_E("psubd", QOR_ATAN2_HIGH, QOR_ATAN2_Y0)                             \
  QOR_ATAN2_EACH_K("pand", 192, QOR_ATAN2_Y0)                                    \
  /* e = (dh y0 - 1) + dl y0 */                                                  \
  QOR_ATAN2_EACH_MEM("movapd", 128, S, QOR_ATAN2_MID)                            \
  QOR_ATAN2_E("mulpd", QOR_ATAN2_Y0, QOR_ATAN2_MID)                              \
  QOR_ATAN2_EACH_K("subpd", 96, QOR_ATAN2_MID)                                   \
  QOR_ATAN2_EACH_MEM("movapd", 192, S, QOR_ATAN2_HIGH)                           \
  QOR_ATAN2_E("mulpd", QOR_ATAN2_Y0, QOR_ATAN2_HIGH)                             \
  QOR_ATAN2_E("addpd", QOR_ATAN2_HIGH, QOR_ATAN2_MID)                            \
  QOR_ATAN2_EACH_STORE(704, S, QOR_ATAN2_Y0)                                     \
  /* k = (((((e e - e) e + e) e - e) e + e) e - e) y0 */                         \
  QOR_ATAN2_E("movapd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                           \
  QOR_ATAN2_E("mulpd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_E("subpd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                            \
  F1                                                                             \
  QOR_ATAN2_E("mulpd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_E("addpd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                            \
  F2                                                                             \
  QOR_ATAN2_E("mulpd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_E("subpd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                            \
  F3                                                                             \
  QOR_ATAN2_E("mulpd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_E("addpd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                            \
  F4                                                                             \
  QOR_ATAN2_E("mulpd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_E("subpd", QOR_ATAN2_MID, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_EACH_MEM("mulpd", 704, S, QOR_ATAN2_HIGH)                            \
  /* th = y0 nh; tl = nl y0 + (k nl + nh k) */                                  \
  QOR_ATAN2_EACH_MEM("movapd", 704, S, QOR_ATAN2_MID)                            \
  QOR_ATAN2_EACH_MEM("mulpd", 0, S, QOR_ATAN2_MID)                               \
  QOR_ATAN2_EACH_MEM("movapd", 704, S, QOR_ATAN2_Y0)                             \
  QOR_ATAN2_EACH_MEM("mulpd", 64, S, QOR_ATAN2_Y0)                               \
  QOR_ATAN2_EACH_MEM("movapd", 64, S, QOR_ATAN2_LOW)                             \
  QOR_ATAN2_E("mulpd", QOR_ATAN2_HIGH, QOR_ATAN2_LOW)                            \
  QOR_ATAN2_EACH_MEM("mulpd", 0, S, QOR_ATAN2_HIGH)                              \
  QOR_ATAN2_E("addpd", QOR_ATAN2_HIGH, QOR_ATAN2_LOW)                            \
  QOR_ATAN2_E("addpd", QOR_ATAN2_LOW, QOR_ATAN2_Y0)                              \
  /* t = tl + th; l = (tl + angle lo) + (x < 0 ? -pi lo : 0) */                 \
  QOR_ATAN2_E("movapd", QOR_ATAN2_Y0, QOR_ATAN2_LOW)                             \
  QOR_ATAN2_E("addpd", QOR_ATAN2_MID, QOR_ATAN2_LOW)                             \
  QOR_ATAN2_EACH_STORE(384, S, QOR_ATAN2_MID)                                    \
  QOR_ATAN2_EACH_MEM("addpd", 320, S, QOR_ATAN2_Y0)                              \
  QOR_ATAN2_PI_LO(0, xmm12, xmm8)                                                \
  QOR_ATAN2_PI_LO(1, xmm13, xmm9)                                                \
  QOR_ATAN2_PI_LO(2, xmm14, xmm10)                                               \
  QOR_ATAN2_PI_LO(3, xmm15, xmm11)                                               \
  QOR_ATAN2_EACH_STORE(448, S, QOR_ATAN2_Y0)                                     \
  QOR_ATAN2_EACH_STORE(512, S, QOR_ATAN2_LOW)                                    \
  /* s = t t, s2 = s s; the even and odd series in s2 side by side */           \
  QOR_ATAN2_E("movapd", QOR_ATAN2_LOW, QOR_ATAN2_MID)                            \
  QOR_ATAN2_E("mulpd", QOR_ATAN2_LOW, QOR_ATAN2_MID)                             \
  QOR_ATAN2_EACH_STORE(576, S, QOR_ATAN2_MID)                                    \
  QOR_ATAN2_E("movapd", QOR_ATAN2_MID, QOR_ATAN2_Y0)                             \
  QOR_ATAN2_E("mulpd", QOR_ATAN2_MID, QOR_ATAN2_Y0)                              \
  QOR_ATAN2_EACH_STORE(640, S, QOR_ATAN2_Y0)                                     \
  QOR_ATAN2_EACH_K("movapd", 416, QOR_ATAN2_LOW)                                 \
  QOR_ATAN2_EACH_K("movapd", 432, QOR_ATAN2_HIGH)                                \
  QOR_ATAN2_ROUND(S, 384, 400)                                                   \
  F5                                                                             \
  QOR_ATAN2_ROUND(S, 352, 368)                                                   \
  F6                                                                             \
  QOR_ATAN2_ROUND(S, 320, 336)                                                   \
  F7                                                                             \
  QOR_ATAN2_ROUND(S, 288, 304)                                                   \
  F8                                                                             \
  QOR_ATAN2_ROUND(S, 256, 272)                                                   \
  /* q = ((odd s + even) s) t; v = (th + (q + l)) + angle hi */                 \
  QOR_ATAN2_EACH_MEM("mulpd", 576, S, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_E("addpd", QOR_ATAN2_LOW, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_EACH_MEM("mulpd", 576, S, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_EACH_MEM("mulpd", 512, S, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_EACH_MEM("addpd", 448, S, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_EACH_MEM("addpd", 384, S, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_EACH_MEM("addpd", 256, S, QOR_ATAN2_HIGH)                            \
  QOR_ATAN2_STORE(0, xmm12)                                                      \
  QOR_ATAN2_STORE(1, xmm13)                                                      \
  QOR_ATAN2_STORE(2, xmm14)                                                      \
  QOR_ATAN2_STORE(3, xmm15)

#define QOR_ATAN2_FA xmm0, xmm1, xmm2, xmm3, xmm8, xmm9, xmm10, xmm11
#define QOR_ATAN2_FB xmm4, xmm5, xmm6, xmm7, xmm8, xmm9, xmm10, xmm11
#define QOR_ATAN2_ROW(...) QOR_ATAN2_FRONT_ROW(__VA_ARGS__)
#define QOR_ATAN2_PARTS(...) QOR_ATAN2_FRONT_PARTS(__VA_ARGS__)
// The whole front of the step at OFF into S.
#define QOR_ATAN2_FRONT(OFF, S)                                                   \
  QOR_ATAN2_ROW(OFF, 0, S, QOR_ATAN2_FA) QOR_ATAN2_PARTS(0, S, QOR_ATAN2_FA)      \
  QOR_ATAN2_ROW(OFF, 1, S, QOR_ATAN2_FA) QOR_ATAN2_PARTS(1, S, QOR_ATAN2_FA)      \
  QOR_ATAN2_ROW(OFF, 2, S, QOR_ATAN2_FA) QOR_ATAN2_PARTS(2, S, QOR_ATAN2_FA)      \
  QOR_ATAN2_ROW(OFF, 3, S, QOR_ATAN2_FA) QOR_ATAN2_PARTS(3, S, QOR_ATAN2_FA)

// Clean steps from a, b while steps > 0: returns with steps the number left
// (a, b and r at the flagged step when it is not 0). Each step is tested
// before its front; the front of the next step runs among the current
// step's back, into the other of two scratch blocks.
inline void clean_steps(const double*& a, const double*& b, double*& r, int64_t& steps) {
  alignas(16) double scratch[2][96];
  double* s0 = scratch[0];
  double* s1 = scratch[1];
  asm volatile(
      QOR_ATAN2_TEST_STEP(0)
      "cmp $16, %%r8d\n\t"
      "jne 9f\n\t"
      QOR_ATAN2_FRONT(0, s0)
      "1:\n\t"
      "cmp $1, %[steps]\n\t"
      "je 5f\n\t"
      QOR_ATAN2_TEST_STEP(64)
      QOR_ATAN2_BACK(s0,
                     QOR_ATAN2_ROW(64, 0, s1, QOR_ATAN2_FA), QOR_ATAN2_PARTS(0, s1, QOR_ATAN2_FA),
                     QOR_ATAN2_ROW(64, 1, s1, QOR_ATAN2_FA), QOR_ATAN2_PARTS(1, s1, QOR_ATAN2_FA),
                     QOR_ATAN2_ROW(64, 2, s1, QOR_ATAN2_FB), QOR_ATAN2_PARTS(2, s1, QOR_ATAN2_FB),
                     QOR_ATAN2_ROW(64, 3, s1, QOR_ATAN2_FB), QOR_ATAN2_PARTS(3, s1, QOR_ATAN2_FB))
      "add $64, %[a]\n\t"
      "add $64, %[b]\n\t"
      "add $64, %[r]\n\t"
      "dec %[steps]\n\t"
      "xchg %[s0], %[s1]\n\t"
      "cmp $16, %%r8d\n\t"
      "je 1b\n\t"
      "jmp 9f\n\t"
      "5:\n\t"
      QOR_ATAN2_BACK(s0, "", "", "", "", "", "", "", "")
      "add $64, %[a]\n\t"
      "add $64, %[b]\n\t"
      "add $64, %[r]\n\t"
      "dec %[steps]\n\t"
      "9:\n\t"
      : [a] "+r"(a), [b] "+r"(b), [r] "+r"(r), [steps] "+r"(steps), [s0] "+r"(s0), [s1] "+r"(s1)
      : [k] "r"(&kStep), [rows] "r"(&qor_vm::atan2::kRows[0].c)
      : "rax", "rcx", "rdx", "r8", "cc", "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7",
        "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

}  // namespace

void qor_datan2_ha_long(int32_t n, const double* a, const double* b, double* r,
                        void (*blocks)(int32_t, const double*, const double*, double*)) {
  using namespace qor_vm;
  using namespace qor_vm::atan2;
  // The mode word read once before the call's own settings, which read it
  // again: the flush choice is the same.
  if (csr_flush_bits_for(current_mode(thread_state())) != 0) return blocks(n, a, b, r);
  kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&](const FpFrame& frame) {
    bool settled_any = false, signalling = false;
    const auto fix = settle::silent2([&](double y, double x, double& result) {
      settled_any = true;
      signalling |= settle::signalling_nan(y) || settle::signalling_nan(x);
      scalar_atan2(&y, &x, &result);
    });
    const auto unit_body = [&](auto unit) {
      loops::lanewise2<D2>(unit, a, b, r, QOR_LANES_FN(ha_formula), [](D2 y, D2 x) { return flags(y, x); }, fix,
                           loops::Fill::kPad, 0.75);
    };
    int32_t i = loops::HeadToBoundary<2>::run(n, a, unit_body);
    while (n - i >= 8) {
      const double* pa = a + i;
      const double* pb = b + i;
      double* pr = r + i;
      int64_t steps = (n - i) / 8;
      clean_steps(pa, pb, pr, steps);
      i = static_cast<int32_t>(pa - a);
      if (steps == 0) break;
      for (int32_t k = 0; k < 4; ++k) unit_body(loops::Unit<2>{i + 2 * k, 2});
      i += 8;
    }
    loops::Blocks<2>::run(n, i, unit_body);
    loops::Rest<2>::run(n, i, unit_body);
    if (__builtin_expect(settled_any, 0)) {
      settle::FlagLedger<>(frame).take_back(signalling ? settle::kFlagInvalid : 0u);
    }
  });
}
#endif
