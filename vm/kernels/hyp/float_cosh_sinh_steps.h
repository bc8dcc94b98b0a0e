// The asm step loop of the float Cosh and Sinh kernels at low accuracy and
// enhanced performance, for the long calls' runs of clean blocks of 32
// (scosh_long.cpp, ssinh_long.cpp; float_cosh_sinh_blocks.h,
// stepped_block_walk): its shared stages, the block test and the loop.
//
// A step is one block of 32 elements at rsi, its results at rdi. The block
// is tested before any of its arithmetic: its lanes' magnitudes go to the
// 128-byte block [ys] and their unsigned largest is compared with the last
// clean encoding (eax not 0 when a lane is flagged; then nothing of the
// block is computed or stored). Its eight vectors then go in pairs through
// a two-stage pipeline (QOR_FCS_LOOP): the front of a pair (the reduction)
// beside the back of the pair before it (the polynomials and the result),
// the two vectors of a pair side by side, stage by stage, and the next
// block's test and first front among the block's last pairs. A vector keeps
// its values in three registers (X, P, Q) and the exponent field of its 2^N
// in a 16-byte slot of the block [scr] (at offset S); xmm12 and xmm13 (W, Z)
// are scratch registers within one vector's stage, xmm14 holds the shifter
// and xmm15 the encoding of 0.5, the other constants are memory operands.
// (The compiler's own allocation of the formula across a block held the
// constants and part of the values on the stack and reloaded them for every
// vector; and the block test on the magnitudes the fronts read saves an
// operation a vector.)
//
// A stage is a macro M(off, S, X, P, Q) on the vector at off(%rsi); each
// kernel writes its formula's back as stages, the same operations in the
// same order on every lane as its lanes formula (a product or a sum may take
// its two operands in either order: both give the same bits). The constants
// are the asm's named operands: [mag] (the magnitude mask), [inv] (1/ln2),
// [sh] (the shifter 1.5 2^23), [hi] and [lo] (ln2 in two parts), [half] (the
// encoding of 0.5) and [bound] (the last clean encoding); [scr] (64 bytes)
// and [ys] (128 bytes) are 16-byte aligned scratch blocks.
#pragma once

// The stage M on a pair of vectors at o0 and o1: pair A in xmm0 to xmm5 and
// the slots 0 and 16, pair B in xmm6 to xmm11 and the slots 32 and 48.
#define QOR_FCS_A(M, o0, o1)                    \
  M(o0, 0, xmm0, xmm1, xmm2)                    \
  M(o1, 16, xmm3, xmm4, xmm5)
#define QOR_FCS_B(M, o0, o1)                    \
  M(o0, 32, xmm6, xmm7, xmm8)                   \
  M(o1, 48, xmm9, xmm10, xmm11)

// y = |x| (from [ys]) in X, t = y / ln2 + shifter in P.
#define QOR_FCS_TEE(off, S, X, P, Q)            \
  "movaps ((" #off ")%%128)+%[ys], %%" #X "\n\t" \
  "movaps %%" #X ", %%" #P "\n\t"               \
  "mulps %[inv], %%" #P "\n\t"                  \
  "addps %%xmm14, %%" #P "\n\t"
// N = t - shifter in Q; the exponent field of 2^N (t's bits shifted by 23)
// into the vector's slot.
#define QOR_FCS_N(off, S, X, P, Q)              \
  "movaps %%" #P ", %%" #Q "\n\t"               \
  "subps %%xmm14, %%" #Q "\n\t"                 \
  "pslld $23, %%" #P "\n\t"                     \
  "movdqa %%" #P ", " #S "+%[scr]\n\t"
// r = (y - N ln2_hi) - N ln2_lo in X.
#define QOR_FCS_R(off, S, X, P, Q)              \
  "movaps %%" #Q ", %%" #P "\n\t"               \
  "mulps %[hi], %%" #P "\n\t"                   \
  "subps %%" #P ", %%" #X "\n\t"                \
  "mulps %[lo], %%" #Q "\n\t"                   \
  "subps %%" #Q ", %%" #X "\n\t"
// r^2 in P.
#define QOR_FCS_R2(off, S, X, P, Q)             \
  "movaps %%" #X ", %%" #P "\n\t"               \
  "mulps %%" #X ", %%" #P "\n\t"
// The two powers from the slot: A = 0.5 + field and B = 0.5 - field as
// integers (2^N/2 and 2^-N/2), B in the register Bv and A in W, then A - B
// in Z and B + A in Bv.
#define QOR_FCS_POWERS(S, Bv)                   \
  "movdqa %%xmm15, %%" #Bv "\n\t"               \
  "psubd " #S "+%[scr], %%" #Bv "\n\t"          \
  "movdqa " #S "+%[scr], %%xmm12\n\t"           \
  "paddd %%xmm15, %%xmm12\n\t"                  \
  "movaps %%xmm12, %%xmm13\n\t"                 \
  "subps %%" #Bv ", %%xmm13\n\t"                \
  "addps %%xmm12, %%" #Bv "\n\t"

// The front of a pair (the reduction): r in X, r^2 in P, the field in the
// slot.
#define QOR_FCS_FRONT(ON, o0, o1)               \
  ON(QOR_FCS_TEE, o0, o1)                       \
  ON(QOR_FCS_N, o0, o1)                         \
  ON(QOR_FCS_R, o0, o1)                         \
  ON(QOR_FCS_R2, o0, o1)

// The test of the block at base(%rsi): the magnitudes of its arguments
// into the block [ys] (where the fronts read them), their unsigned largest
// compared with [bound]; eax not 0 when some lane lies above it.
#define QOR_FCS_TEST_ONE(at, y)                 \
  "movups " #at "(%%rsi), %%xmm12\n\t"          \
  "andps %[mag], %%xmm12\n\t"                   \
  "movaps %%xmm12, " #y "+%[ys]\n\t"            \
  "pmaxud %%xmm12, %%xmm13\n\t"
#define QOR_FCS_TEST(base)                      \
  "movups " #base "(%%rsi), %%xmm13\n\t"        \
  "andps %[mag], %%xmm13\n\t"                   \
  "movaps %%xmm13, %[ys]\n\t"                   \
  QOR_FCS_TEST_ONE(base + 16, 16)               \
  QOR_FCS_TEST_ONE(base + 32, 32)               \
  QOR_FCS_TEST_ONE(base + 48, 48)               \
  QOR_FCS_TEST_ONE(base + 64, 64)               \
  QOR_FCS_TEST_ONE(base + 80, 80)               \
  QOR_FCS_TEST_ONE(base + 96, 96)               \
  QOR_FCS_TEST_ONE(base + 112, 112)             \
  "pcmpgtd %[bound], %%xmm13\n\t"               \
  "pmovmskb %%xmm13, %%eax\n\t"

// The loop over the blocks: ecx blocks (at least 1) from rsi, results from
// rdi, until a block holds a flagged lane. The four pairs of a block go
// through the pipeline in turn: the front of each pair beside the back of
// the one before it (PHASE(back pair, its offsets, front pair, its offsets,
// what goes in between)), the front of the next block's first pair beside
// the back of the block's last, once the next block is tested (among the
// back of the third pair, after that pair's front has read its magnitudes:
// the test writes the next block's into [ys]); BACK(pair, offsets) is the
// back alone.
#define QOR_FCS_LOOP(PHASE, BACK)                                      \
  "movaps %[sh], %%xmm14\n\t"                                          \
  "movdqa %[half], %%xmm15\n\t"                                        \
  QOR_FCS_TEST(0)                                                      \
  "test %%eax, %%eax\n\t"                                              \
  "jnz 9f\n\t"                                                         \
  QOR_FCS_FRONT(QOR_FCS_A, 0, 16)                                      \
  "1:\n\t"                                                             \
  PHASE(QOR_FCS_A, 0, 16, QOR_FCS_B, 32, 48, "")                       \
  PHASE(QOR_FCS_B, 32, 48, QOR_FCS_A, 64, 80, "")                      \
  "cmp $1, %%ecx\n\t"                                                  \
  "je 7f\n\t"                                                          \
  PHASE(QOR_FCS_A, 64, 80, QOR_FCS_B, 96, 112, QOR_FCS_TEST(128))      \
  "test %%eax, %%eax\n\t"                                              \
  "jnz 8f\n\t"                                                         \
  PHASE(QOR_FCS_B, 96, 112, QOR_FCS_A, 128, 144, "")                   \
  "add $128, %%rsi\n\t"                                                \
  "add $128, %%rdi\n\t"                                                \
  "dec %%ecx\n\t"                                                      \
  "jmp 1b\n"                                                           \
  "7:\n\t"                                                             \
  PHASE(QOR_FCS_A, 64, 80, QOR_FCS_B, 96, 112, "")                     \
  "8:\n\t"                                                             \
  BACK(QOR_FCS_B, 96, 112)                                             \
  "add $128, %%rsi\n\t"                                                \
  "add $128, %%rdi\n"                                                  \
  "9:"

// The registers every loop writes.
#define QOR_FCS_CLOBBERS                                                                                   \
  "rax", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", \
      "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory"
