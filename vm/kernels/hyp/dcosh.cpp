// Double hyperbolic cosine r[i] = cosh(a[i]).
//
// With y = |x| = N ln2/K + r (K = 256 or 128, N the nearest integer, found
// by the shifter): A = 2^(N/K)/2 and B = 2^(-N/K)/2 from the table with the
// power of two on the exponent field, and
//   cosh(y) = A e^r + B e^-r = (A + B)(1 + even(r)) + (A - B) odd(r).
//   low accuracy and enhanced performance (one kernel in both slots): a
//     257-entry table of 2^(j/256)/2, odd polynomial to degree 3, even to 4;
//   high accuracy: (H, L, M) = 2^(j/128)/2 in two parts and 2^(-j/128)/2,
//     odd to degree 5, even to 4, plus the low part.
// Aligned frame of steps of eight; |x| from 707.7001953125 on, infinities and
// NaNs go to the scalar routine (cosh_sinh_scalar.h), which reports overflow.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/cosh_sinh_scalar.h"
#include "vm/kernels/hyp/exp_tables.h"
#include "vm/kernels/hyp/walks.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::hyp_tables;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  double shifter;  // 1.5 2^52
  // Low accuracy and enhanced performance: N/256 steps.
  double ep_k, ep_ln2_hi, ep_ln2_lo;  // 256/ln2; ln2/256 (high part with 18 zero bits)
  double ep_c2, ep_c3, ep_c4;         // on |r| <= ln2/512
  // High accuracy: N/128 steps.
  double ha_k, ha_ln2_hi, ha_ln2_lo;
  double ha_c2, ha_c3, ha_c4, ha_c5;  // on |r| <= ln2/256
  int64_t lane_bound;                 // upper word of 707.7001953125 minus one
};
constexpr Constants k{
    .shifter = 6755399441055744.0,
    .ep_k = 369.3299304675746,
    .ep_ln2_hi = 0.0027076061741126978,
    .ep_ln2_lo = -5.0411407304988844e-14,
    .ep_c2 = 0.49999999999996786,
    .ep_c3 = 0.16666667931939172,
    .ep_c4 = 0.04166668084090936,
    .ha_k = 184.6649652337873,
    .ha_ln2_hi = 0.005415212348111709,
    .ha_ln2_lo = 1.2864023111638346e-14,
    .ha_c2 = 0.4999999999999907,
    .ha_c3 = 0.16666666666667068,
    .ha_c4 = 0.04166667684789458,
    .ha_c5 = 0.008333333815450051,
    .lane_bound = 0x40861D99,
};

constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;

}  // namespace

// ---- The scalar routine ----------------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_dCosh_callout(const double* x, double* y) {
  return qor_vm::hyp::cosh_scalar(*x, qor_vm::hyp::ks.overflow, *y);
}

namespace {

// ---- Vector paths ---------------------------------------------------------------------------------
QOR_ALWAYS_INLINE D2 ep_formula(D2 x) {
  const D2 y = magnitude(x);
  const D2 t = y * k.ep_k + k.shifter;
  const D2 n = t - k.shifter;
  const U2 index = bits(t) & 0xFF;
  const U2 e = (bits(t) << 44) & kExponentMask;
  const D2 a = from_bits(bits(lookup(tables::cosh_ep_halves, index)) + e);
  const D2 b = from_bits(bits(lookup(tables::cosh_ep_halves, 256 - index)) - e - 0x0010000000000000ull);
  const D2 r = (y - n * k.ep_ln2_hi) - n * k.ep_ln2_lo;
  const D2 r2 = r * r;
  const D2 odd = (k.ep_c3 * r2) * r + r;
  const D2 even = (k.ep_c4 * r2 + k.ep_c2) * r2;
  return (even * (a + b) + odd * (a - b)) + (a + b);
}

// The constants of ep_run, each in both lanes, for memory operands.
struct alignas(16) EpConstants {
  uint64_t magnitude[2];
  double ep_k[2], shifter[2], ep_ln2_hi[2], ep_ln2_lo[2];
  uint64_t index[2], exponent[2];
  double c3[2], c4[2], c2[2];
  uint64_t exponent_one[2];
};
constexpr EpConstants ke{
    .magnitude = {0x7FFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull},
    .ep_k = {k.ep_k, k.ep_k},
    .shifter = {k.shifter, k.shifter},
    .ep_ln2_hi = {k.ep_ln2_hi, k.ep_ln2_hi},
    .ep_ln2_lo = {k.ep_ln2_lo, k.ep_ln2_lo},
    .index = {0xFF, 0xFF},
    .exponent = {kExponentMask, kExponentMask},
    .c3 = {k.ep_c3, k.ep_c3},
    .c4 = {k.ep_c4, k.ep_c4},
    .c2 = {k.ep_c2, k.ep_c2},
    .exponent_one = {0x0010000000000000ull, 0x0010000000000000ull},
};

// ep_run reads the fields at these offsets.
static_assert(offsetof(EpConstants, ep_k) == 16 && offsetof(EpConstants, shifter) == 32 &&
              offsetof(EpConstants, ep_ln2_hi) == 48 && offsetof(EpConstants, ep_ln2_lo) == 64 &&
              offsetof(EpConstants, index) == 80 && offsetof(EpConstants, exponent) == 96 &&
              offsetof(EpConstants, c3) == 112 && offsetof(EpConstants, c4) == 128 &&
              offsetof(EpConstants, c2) == 144 && offsetof(EpConstants, exponent_one) == 160);

// ep_formula over the blocks of sixteen from `in` to `out`, in four stages
// a vector, pipelined: the loop's pass k runs the last stage of vector
// k - 3, the third of k - 2, the second of k - 1 and the first of k, so that
// each pass holds four independent chains in about the order they can run,
// and the processor's window need not reach far ahead for them. A vector's
// values pass from stage to stage in fixed registers: a pass runs its
// stages from the last to the first, so that a stage reads what the stage
// before it left one pass earlier before that stage writes the next
// vector's. The encodings of t go to the general registers, where j is
// taken from their low byte (the vector units are what the loop waits on);
// the row 256 - j is read at j negated, from the table's end. The first
// three and the last three passes run only the stages that have a vector.
// The products and sums whose operands ep_formula gives in the other order
// are the same numbers: the arguments here are finite.
// The first block is clean (the caller tested it); each later one, up to
// `blocks` in all, is tested in the general registers (DCOSH_ORDINARY)
// just before its vectors enter the first stage, and a block with an
// element flags() marks, or the end, drains the pipeline. Returns the
// number of elements done, a multiple of sixteen. Every argument is loaded
// three passes before its result is stored, and the test reads only
// arguments not yet stored (out may be in).
// Whether the element at OFF(p) is within the bound, added into r9: the
// upper word of its magnitude at most that of the bound, as flags()
// compares them; here the upper word doubled as one 32-bit sum (which
// drops the sign) below twice the bound's plus two, as unsigned words. In
// the general registers, beside the vector units the pipelines keep busy.
#define DCOSH_ORDINARY(OFF) \
  "mov " #OFF "+4(%[p]), %%r8d\n\t" \
  "add %%r8d, %%r8d\n\t" \
  "cmp $0x810C3B34, %%r8d\n\t" \
  "adc $0, %%r9d\n\t"
static_assert(2 * static_cast<uint32_t>(0x40861D99) + 2 == 0x810C3B34u);
// Both pipelines' step to the next block of sixteen: the pointers moved on,
// the loop left when no block remains (2f), the block's sixteen elements
// tested and the loop left unless all are ordinary.
#define DCOSH_NEXT_BLOCK \
  "add $128, %[p]\n\t" \
  "add $128, %[q]\n\t" \
  "sub $1, %[cnt]\n\t" \
  "jb 2f\n\t" \
  "xor %%r9d, %%r9d\n\t" \
  DCOSH_ORDINARY(0) DCOSH_ORDINARY(8) DCOSH_ORDINARY(16) DCOSH_ORDINARY(24) \
  DCOSH_ORDINARY(32) DCOSH_ORDINARY(40) DCOSH_ORDINARY(48) DCOSH_ORDINARY(56) \
  DCOSH_ORDINARY(64) DCOSH_ORDINARY(72) DCOSH_ORDINARY(80) DCOSH_ORDINARY(88) \
  DCOSH_ORDINARY(96) DCOSH_ORDINARY(104) DCOSH_ORDINARY(112) DCOSH_ORDINARY(120) \
  "cmp $16, %%r9d\n\t" \
  "jne 2f\n\t"
// The passes of both pipelines, from their four stages S1 to S4 (S1 and
// S4 take the vector's offset): three passes fill the pipeline; each turn
// of the loop runs five passes, tests the next block and runs three more,
// which start that block; the last passes drain it.
#define DCOSH_PIPELINE(S1, S2, S3, S4) \
  S1(0) \
  S2 \
  S1(16) \
  S3 \
  S2 \
  S1(32) \
  "1:\n\t" \
  S4(0) S3 S2 S1(48) \
  S4(16) S3 S2 S1(64) \
  S4(32) S3 S2 S1(80) \
  S4(48) S3 S2 S1(96) \
  S4(64) S3 S2 S1(112) \
  DCOSH_NEXT_BLOCK \
  S4(-48) S3 S2 S1(0) \
  S4(-32) S3 S2 S1(16) \
  S4(-16) S3 S2 S1(32) \
  "jmp 1b\n\t" \
  "2:\n\t" \
  S4(-48) \
  S3 \
  S2 \
  S4(-32) \
  S3 \
  S4(-16)
// The start of the second stage, the same in both pipelines: r = |x| - n
// (ln 2)/N in two parts, from t (xmm1) and |x| (xmm0), into xmm3, and the
// first row's value (j from rax and rdx) with the scale's exponent bits
// (xmm2) added, into xmm4.
#define DCOSH_STAGE2_START \
  "movapd %%xmm1, %%xmm12\n\t" \
  "subpd 32(%[kc]), %%xmm12\n\t" \
  "movapd %%xmm12, %%xmm13\n\t" \
  "mulpd 48(%[kc]), %%xmm13\n\t" \
  "mulpd 64(%[kc]), %%xmm12\n\t" \
  "movapd %%xmm0, %%xmm3\n\t" \
  "subpd %%xmm13, %%xmm3\n\t" \
  "subpd %%xmm12, %%xmm3\n\t" \
  "movsd (%[tab],%%rax,8), %%xmm4\n\t" \
  "movhpd (%[tab],%%rdx,8), %%xmm4\n\t" \
  "paddq %%xmm2, %%xmm4\n\t"
// The four stages of one vector, as the passes below issue them; OFF is the
// vector's byte offset from p (loads) or q (stores).
#define DCOSH_EP_STAGE1(OFF) \
  "movupd " #OFF "(%[p]), %%xmm0\n\t" \
  "andpd (%[kc]), %%xmm0\n\t" \
  "movapd %%xmm0, %%xmm1\n\t" \
  "mulpd 16(%[kc]), %%xmm1\n\t" \
  "addpd 32(%[kc]), %%xmm1\n\t" \
  "movq %%xmm1, %%rax\n\t" \
  "pextrq $1, %%xmm1, %%rdx\n\t" \
  "movzbl %%al, %%eax\n\t" \
  "movzbl %%dl, %%edx\n\t" \
  "movdqa %%xmm1, %%xmm2\n\t" \
  "psllq $44, %%xmm2\n\t" \
  "pand 96(%[kc]), %%xmm2\n\t"
#define DCOSH_EP_STAGE2 \
  DCOSH_STAGE2_START \
  "neg %%rax\n\t" \
  "neg %%rdx\n\t" \
  "movsd 2048(%[tab],%%rax,8), %%xmm5\n\t" \
  "movhpd 2048(%[tab],%%rdx,8), %%xmm5\n\t" \
  "psubq %%xmm2, %%xmm5\n\t" \
  "psubq 160(%[kc]), %%xmm5\n\t"
#define DCOSH_EP_STAGE3 \
  "movapd %%xmm3, %%xmm6\n\t" \
  "movapd %%xmm3, %%xmm7\n\t" \
  "mulpd %%xmm3, %%xmm7\n\t" \
  "movapd %%xmm4, %%xmm8\n\t" \
  "addpd %%xmm5, %%xmm8\n\t" \
  "movapd %%xmm4, %%xmm9\n\t" \
  "subpd %%xmm5, %%xmm9\n\t" \
  "movapd 112(%[kc]), %%xmm10\n\t" \
  "mulpd %%xmm7, %%xmm10\n\t" \
  "movapd 128(%[kc]), %%xmm11\n\t" \
  "mulpd %%xmm7, %%xmm11\n\t" \
  "addpd 144(%[kc]), %%xmm11\n\t"
#define DCOSH_EP_STAGE4(OFF) \
  "mulpd %%xmm6, %%xmm10\n\t" \
  "addpd %%xmm6, %%xmm10\n\t" \
  "mulpd %%xmm7, %%xmm11\n\t" \
  "mulpd %%xmm8, %%xmm11\n\t" \
  "mulpd %%xmm9, %%xmm10\n\t" \
  "addpd %%xmm10, %%xmm11\n\t" \
  "addpd %%xmm8, %%xmm11\n\t" \
  "movupd %%xmm11, " #OFF "(%[q])\n\t"
QOR_ALWAYS_INLINE int32_t ep_run(const double* in, double* out, int64_t blocks) {
  const double* p = in;
  double* q = out;
  int64_t more = blocks - 1;
  __asm__ volatile(
      DCOSH_PIPELINE(DCOSH_EP_STAGE1, DCOSH_EP_STAGE2, DCOSH_EP_STAGE3, DCOSH_EP_STAGE4)
      : [p] "+r"(p), [q] "+r"(q), [cnt] "+r"(more)
      : [tab] "r"(tables::cosh_ep_halves), [kc] "r"(&ke)
      : "rax", "rdx", "r8", "r9", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm12", "xmm13", "memory", "cc");
  return static_cast<int32_t>(p - in);
}
#undef DCOSH_EP_STAGE1
#undef DCOSH_EP_STAGE2
#undef DCOSH_EP_STAGE3
#undef DCOSH_EP_STAGE4

// The constants of ha_formula, each in both lanes, for memory operands.
struct alignas(16) HaConstants {
  uint64_t magnitude[2];
  double ha_k[2], shifter[2], ha_ln2_hi[2], ha_ln2_lo[2];
  uint64_t index[2], exponent[2];
  double c5[2], c3[2], c4[2], c2[2];
};
constexpr HaConstants kh{
    .magnitude = {0x7FFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull},
    .ha_k = {k.ha_k, k.ha_k},
    .shifter = {k.shifter, k.shifter},
    .ha_ln2_hi = {k.ha_ln2_hi, k.ha_ln2_hi},
    .ha_ln2_lo = {k.ha_ln2_lo, k.ha_ln2_lo},
    .index = {0x7F, 0x7F},
    .exponent = {kExponentMask, kExponentMask},
    .c5 = {k.ha_c5, k.ha_c5},
    .c3 = {k.ha_c3, k.ha_c3},
    .c4 = {k.ha_c4, k.ha_c4},
    .c2 = {k.ha_c2, k.ha_c2},
};

// ha_formula4 reads the fields at these offsets.
static_assert(offsetof(HaConstants, ha_k) == 16 && offsetof(HaConstants, shifter) == 32 &&
              offsetof(HaConstants, ha_ln2_hi) == 48 && offsetof(HaConstants, ha_ln2_lo) == 64 &&
              offsetof(HaConstants, index) == 80 && offsetof(HaConstants, exponent) == 96 &&
              offsetof(HaConstants, c5) == 112 && offsetof(HaConstants, c3) == 128 &&
              offsetof(HaConstants, c4) == 144 && offsetof(HaConstants, c2) == 160);

// y = |x|, t = y k + shifter, n = t - shifter, row = 3 (N mod 128),
// e = floor(N/128) on the exponent field; A = row[0] + e, A_lo = row[1] + e,
// B = row[2] - e on the encodings; r = (y - n ln2_hi) - n ln2_lo; and
//   ((odd(r) (A - B) + (even(r) (A + B) + A_lo)) + B) + A
// with odd(r) = ((c5 r^2 + c3) r^2) r + r, even(r) = (c4 r^2 + c2) r^2.
// Written out, operation for operation, so that every constant is a memory
// operand and the seven values of a vector stay in registers (the
// compiler's own code for a unit of eight vectors copies most of them
// through the stack). Clean blocks take ha_formula4 below, the same
// arithmetic on four vectors at once.
QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  D2 y = x, t, n, u, a, a_lo, b;
  uint64_t i0, i1;
  __asm__(
      "andpd %[mag], %[y]\n\t"
      "movapd %[y], %[t]\n\t"
      "mulpd %[hk], %[t]\n\t"
      "addpd %[sh], %[t]\n\t"
      "movapd %[t], %[n]\n\t"
      "subpd %[sh], %[n]\n\t"
      // the rows, 3 (N mod 128), and the exponent field
      "movdqa %[t], %[u]\n\t"
      "pand %[ix], %[u]\n\t"
      "movq %[u], %[i0]\n\t"
      "pextrq $1, %[u], %[i1]\n\t"
      "psllq $45, %[t]\n\t"
      "pand %[ex], %[t]\n\t"
      "lea (%[i0],%[i0],2), %[i0]\n\t"
      "lea (%[i1],%[i1],2), %[i1]\n\t"
      // r
      "movapd %[n], %[u]\n\t"
      "mulpd %[lhi], %[u]\n\t"
      "mulpd %[llo], %[n]\n\t"
      "subpd %[u], %[y]\n\t"
      "subpd %[n], %[y]\n\t"
      // A, A_lo and B
      "movsd (%[tab],%[i0],8), %[a]\n\t"
      "movhpd (%[tab],%[i1],8), %[a]\n\t"
      "paddq %[t], %[a]\n\t"
      "movsd 8(%[tab],%[i0],8), %[alo]\n\t"
      "movhpd 8(%[tab],%[i1],8), %[alo]\n\t"
      "paddq %[t], %[alo]\n\t"
      "movsd 16(%[tab],%[i0],8), %[b]\n\t"
      "movhpd 16(%[tab],%[i1],8), %[b]\n\t"
      "psubq %[t], %[b]\n\t"
      // u = r^2, n = odd(r), t = even(r) (A + B) + A_lo
      "movapd %[y], %[u]\n\t"
      "mulpd %[y], %[u]\n\t"
      "movapd %[c5], %[n]\n\t"
      "mulpd %[u], %[n]\n\t"
      "addpd %[c3], %[n]\n\t"
      "mulpd %[u], %[n]\n\t"
      "mulpd %[y], %[n]\n\t"
      "addpd %[y], %[n]\n\t"
      "movapd %[c4], %[t]\n\t"
      "mulpd %[u], %[t]\n\t"
      "addpd %[c2], %[t]\n\t"
      "mulpd %[u], %[t]\n\t"
      "movapd %[a], %[u]\n\t"
      "addpd %[b], %[u]\n\t"
      "mulpd %[u], %[t]\n\t"
      "addpd %[alo], %[t]\n\t"
      // the sum
      "movapd %[a], %[u]\n\t"
      "subpd %[b], %[u]\n\t"
      "mulpd %[u], %[n]\n\t"
      "addpd %[t], %[n]\n\t"
      "addpd %[b], %[n]\n\t"
      "addpd %[a], %[n]"
      : [y] "+x"(y), [t] "=&x"(t), [n] "=&x"(n), [u] "=&x"(u), [a] "=&x"(a), [alo] "=&x"(a_lo), [b] "=&x"(b),
        [i0] "=&r"(i0), [i1] "=&r"(i1)
      : [tab] "r"(tables::cosh_ha_rows), [mag] "m"(kh.magnitude), [hk] "m"(kh.ha_k), [sh] "m"(kh.shifter),
        [lhi] "m"(kh.ha_ln2_hi), [llo] "m"(kh.ha_ln2_lo), [ix] "m"(kh.index), [ex] "m"(kh.exponent),
        [c5] "m"(kh.c5), [c3] "m"(kh.c3), [c4] "m"(kh.c4), [c2] "m"(kh.c2));
  return n;
}

// ha_formula on four vectors at once, read from `in`, their instructions
// alternating so that each one's latencies fill with the others' work: four
// registers hold a vector, and what it reads only as a second operand later
// waits in its scratch row: the exponent field, the two polynomials and
// A_lo. The products whose operands ha_formula gives in the other order are
// the same numbers: the arguments here are finite.
QOR_ALWAYS_INLINE void ha_formula4(const double* in, D2* out) {
  alignas(16) double scratch[4 * 4 * 2];
  D2 y0, t0, n0, u0, y1, t1, n1, u1, y2, t2, n2, u2, y3, t3, n3, u3;
  uint64_t i0, j0, i1, j1, i2, j2, i3, j3;
  __asm__(
      "movupd (%[in]), %[y0]\n\t"
      "movupd 16(%[in]), %[y1]\n\t"
      "movupd 32(%[in]), %[y2]\n\t"
      "movupd 48(%[in]), %[y3]\n\t"
      "andpd %[kc], %[y0]\n\t"
      "andpd %[kc], %[y1]\n\t"
      "andpd %[kc], %[y2]\n\t"
      "andpd %[kc], %[y3]\n\t"
      "movapd %[y0], %[t0]\n\t"
      "movapd %[y1], %[t1]\n\t"
      "movapd %[y2], %[t2]\n\t"
      "movapd %[y3], %[t3]\n\t"
      "mulpd 16+%[kc], %[t0]\n\t"
      "mulpd 16+%[kc], %[t1]\n\t"
      "mulpd 16+%[kc], %[t2]\n\t"
      "mulpd 16+%[kc], %[t3]\n\t"
      "addpd 32+%[kc], %[t0]\n\t"
      "addpd 32+%[kc], %[t1]\n\t"
      "addpd 32+%[kc], %[t2]\n\t"
      "addpd 32+%[kc], %[t3]\n\t"
      "movapd %[t0], %[n0]\n\t"
      "movapd %[t1], %[n1]\n\t"
      "movapd %[t2], %[n2]\n\t"
      "movapd %[t3], %[n3]\n\t"
      "subpd 32+%[kc], %[n0]\n\t"
      "subpd 32+%[kc], %[n1]\n\t"
      "subpd 32+%[kc], %[n2]\n\t"
      "subpd 32+%[kc], %[n3]\n\t"
      "movdqa %[t0], %[u0]\n\t"
      "movdqa %[t1], %[u1]\n\t"
      "movdqa %[t2], %[u2]\n\t"
      "movdqa %[t3], %[u3]\n\t"
      "pand 80+%[kc], %[u0]\n\t"
      "pand 80+%[kc], %[u1]\n\t"
      "pand 80+%[kc], %[u2]\n\t"
      "pand 80+%[kc], %[u3]\n\t"
      "movq %[u0], %[i0]\n\t"
      "movq %[u1], %[i1]\n\t"
      "movq %[u2], %[i2]\n\t"
      "movq %[u3], %[i3]\n\t"
      "pextrq $1, %[u0], %[j0]\n\t"
      "pextrq $1, %[u1], %[j1]\n\t"
      "pextrq $1, %[u2], %[j2]\n\t"
      "pextrq $1, %[u3], %[j3]\n\t"
      "psllq $45, %[t0]\n\t"
      "psllq $45, %[t1]\n\t"
      "psllq $45, %[t2]\n\t"
      "psllq $45, %[t3]\n\t"
      "pand 96+%[kc], %[t0]\n\t"
      "pand 96+%[kc], %[t1]\n\t"
      "pand 96+%[kc], %[t2]\n\t"
      "pand 96+%[kc], %[t3]\n\t"
      "movdqa %[t0], %[sc]\n\t"
      "movdqa %[t1], 64+%[sc]\n\t"
      "movdqa %[t2], 128+%[sc]\n\t"
      "movdqa %[t3], 192+%[sc]\n\t"
      "lea (%[i0],%[i0],2), %[i0]\n\t"
      "lea (%[i1],%[i1],2), %[i1]\n\t"
      "lea (%[i2],%[i2],2), %[i2]\n\t"
      "lea (%[i3],%[i3],2), %[i3]\n\t"
      "lea (%[j0],%[j0],2), %[j0]\n\t"
      "lea (%[j1],%[j1],2), %[j1]\n\t"
      "lea (%[j2],%[j2],2), %[j2]\n\t"
      "lea (%[j3],%[j3],2), %[j3]\n\t"
      "movapd %[n0], %[u0]\n\t"
      "movapd %[n1], %[u1]\n\t"
      "movapd %[n2], %[u2]\n\t"
      "movapd %[n3], %[u3]\n\t"
      "mulpd 48+%[kc], %[u0]\n\t"
      "mulpd 48+%[kc], %[u1]\n\t"
      "mulpd 48+%[kc], %[u2]\n\t"
      "mulpd 48+%[kc], %[u3]\n\t"
      "mulpd 64+%[kc], %[n0]\n\t"
      "mulpd 64+%[kc], %[n1]\n\t"
      "mulpd 64+%[kc], %[n2]\n\t"
      "mulpd 64+%[kc], %[n3]\n\t"
      "subpd %[u0], %[y0]\n\t"
      "subpd %[u1], %[y1]\n\t"
      "subpd %[u2], %[y2]\n\t"
      "subpd %[u3], %[y3]\n\t"
      "subpd %[n0], %[y0]\n\t"
      "subpd %[n1], %[y1]\n\t"
      "subpd %[n2], %[y2]\n\t"
      "subpd %[n3], %[y3]\n\t"
      "movapd %[y0], %[u0]\n\t"
      "movapd %[y1], %[u1]\n\t"
      "movapd %[y2], %[u2]\n\t"
      "movapd %[y3], %[u3]\n\t"
      "mulpd %[y0], %[u0]\n\t"
      "mulpd %[y1], %[u1]\n\t"
      "mulpd %[y2], %[u2]\n\t"
      "mulpd %[y3], %[u3]\n\t"
      "movapd 112+%[kc], %[n0]\n\t"
      "movapd 112+%[kc], %[n1]\n\t"
      "movapd 112+%[kc], %[n2]\n\t"
      "movapd 112+%[kc], %[n3]\n\t"
      "mulpd %[u0], %[n0]\n\t"
      "mulpd %[u1], %[n1]\n\t"
      "mulpd %[u2], %[n2]\n\t"
      "mulpd %[u3], %[n3]\n\t"
      "addpd 128+%[kc], %[n0]\n\t"
      "addpd 128+%[kc], %[n1]\n\t"
      "addpd 128+%[kc], %[n2]\n\t"
      "addpd 128+%[kc], %[n3]\n\t"
      "mulpd %[u0], %[n0]\n\t"
      "mulpd %[u1], %[n1]\n\t"
      "mulpd %[u2], %[n2]\n\t"
      "mulpd %[u3], %[n3]\n\t"
      "mulpd %[y0], %[n0]\n\t"
      "mulpd %[y1], %[n1]\n\t"
      "mulpd %[y2], %[n2]\n\t"
      "mulpd %[y3], %[n3]\n\t"
      "addpd %[y0], %[n0]\n\t"
      "addpd %[y1], %[n1]\n\t"
      "addpd %[y2], %[n2]\n\t"
      "addpd %[y3], %[n3]\n\t"
      "movapd %[n0], 16+%[sc]\n\t"
      "movapd %[n1], 80+%[sc]\n\t"
      "movapd %[n2], 144+%[sc]\n\t"
      "movapd %[n3], 208+%[sc]\n\t"
      "movapd 144+%[kc], %[t0]\n\t"
      "movapd 144+%[kc], %[t1]\n\t"
      "movapd 144+%[kc], %[t2]\n\t"
      "movapd 144+%[kc], %[t3]\n\t"
      "mulpd %[u0], %[t0]\n\t"
      "mulpd %[u1], %[t1]\n\t"
      "mulpd %[u2], %[t2]\n\t"
      "mulpd %[u3], %[t3]\n\t"
      "addpd 160+%[kc], %[t0]\n\t"
      "addpd 160+%[kc], %[t1]\n\t"
      "addpd 160+%[kc], %[t2]\n\t"
      "addpd 160+%[kc], %[t3]\n\t"
      "mulpd %[u0], %[t0]\n\t"
      "mulpd %[u1], %[t1]\n\t"
      "mulpd %[u2], %[t2]\n\t"
      "mulpd %[u3], %[t3]\n\t"
      "movapd %[t0], 32+%[sc]\n\t"
      "movapd %[t1], 96+%[sc]\n\t"
      "movapd %[t2], 160+%[sc]\n\t"
      "movapd %[t3], 224+%[sc]\n\t"
      "movsd (%[tab],%[i0],8), %[y0]\n\t"
      "movsd (%[tab],%[i1],8), %[y1]\n\t"
      "movsd (%[tab],%[i2],8), %[y2]\n\t"
      "movsd (%[tab],%[i3],8), %[y3]\n\t"
      "movhpd (%[tab],%[j0],8), %[y0]\n\t"
      "movhpd (%[tab],%[j1],8), %[y1]\n\t"
      "movhpd (%[tab],%[j2],8), %[y2]\n\t"
      "movhpd (%[tab],%[j3],8), %[y3]\n\t"
      "paddq %[sc], %[y0]\n\t"
      "paddq 64+%[sc], %[y1]\n\t"
      "paddq 128+%[sc], %[y2]\n\t"
      "paddq 192+%[sc], %[y3]\n\t"
      "movsd 8(%[tab],%[i0],8), %[t0]\n\t"
      "movsd 8(%[tab],%[i1],8), %[t1]\n\t"
      "movsd 8(%[tab],%[i2],8), %[t2]\n\t"
      "movsd 8(%[tab],%[i3],8), %[t3]\n\t"
      "movhpd 8(%[tab],%[j0],8), %[t0]\n\t"
      "movhpd 8(%[tab],%[j1],8), %[t1]\n\t"
      "movhpd 8(%[tab],%[j2],8), %[t2]\n\t"
      "movhpd 8(%[tab],%[j3],8), %[t3]\n\t"
      "paddq %[sc], %[t0]\n\t"
      "paddq 64+%[sc], %[t1]\n\t"
      "paddq 128+%[sc], %[t2]\n\t"
      "paddq 192+%[sc], %[t3]\n\t"
      "movapd %[t0], 48+%[sc]\n\t"
      "movapd %[t1], 112+%[sc]\n\t"
      "movapd %[t2], 176+%[sc]\n\t"
      "movapd %[t3], 240+%[sc]\n\t"
      "movsd 16(%[tab],%[i0],8), %[n0]\n\t"
      "movsd 16(%[tab],%[i1],8), %[n1]\n\t"
      "movsd 16(%[tab],%[i2],8), %[n2]\n\t"
      "movsd 16(%[tab],%[i3],8), %[n3]\n\t"
      "movhpd 16(%[tab],%[j0],8), %[n0]\n\t"
      "movhpd 16(%[tab],%[j1],8), %[n1]\n\t"
      "movhpd 16(%[tab],%[j2],8), %[n2]\n\t"
      "movhpd 16(%[tab],%[j3],8), %[n3]\n\t"
      "psubq %[sc], %[n0]\n\t"
      "psubq 64+%[sc], %[n1]\n\t"
      "psubq 128+%[sc], %[n2]\n\t"
      "psubq 192+%[sc], %[n3]\n\t"
      "movapd %[y0], %[u0]\n\t"
      "movapd %[y1], %[u1]\n\t"
      "movapd %[y2], %[u2]\n\t"
      "movapd %[y3], %[u3]\n\t"
      "addpd %[n0], %[u0]\n\t"
      "addpd %[n1], %[u1]\n\t"
      "addpd %[n2], %[u2]\n\t"
      "addpd %[n3], %[u3]\n\t"
      "mulpd 32+%[sc], %[u0]\n\t"
      "mulpd 96+%[sc], %[u1]\n\t"
      "mulpd 160+%[sc], %[u2]\n\t"
      "mulpd 224+%[sc], %[u3]\n\t"
      "addpd 48+%[sc], %[u0]\n\t"
      "addpd 112+%[sc], %[u1]\n\t"
      "addpd 176+%[sc], %[u2]\n\t"
      "addpd 240+%[sc], %[u3]\n\t"
      "movapd %[y0], %[t0]\n\t"
      "movapd %[y1], %[t1]\n\t"
      "movapd %[y2], %[t2]\n\t"
      "movapd %[y3], %[t3]\n\t"
      "subpd %[n0], %[t0]\n\t"
      "subpd %[n1], %[t1]\n\t"
      "subpd %[n2], %[t2]\n\t"
      "subpd %[n3], %[t3]\n\t"
      "mulpd 16+%[sc], %[t0]\n\t"
      "mulpd 80+%[sc], %[t1]\n\t"
      "mulpd 144+%[sc], %[t2]\n\t"
      "mulpd 208+%[sc], %[t3]\n\t"
      "addpd %[u0], %[t0]\n\t"
      "addpd %[u1], %[t1]\n\t"
      "addpd %[u2], %[t2]\n\t"
      "addpd %[u3], %[t3]\n\t"
      "addpd %[n0], %[t0]\n\t"
      "addpd %[n1], %[t1]\n\t"
      "addpd %[n2], %[t2]\n\t"
      "addpd %[n3], %[t3]\n\t"
      "addpd %[y0], %[t0]\n\t"
      "addpd %[y1], %[t1]\n\t"
      "addpd %[y2], %[t2]\n\t"
      "addpd %[y3], %[t3]"
      : [y0] "=&x"(y0), [t0] "=&x"(t0), [n0] "=&x"(n0), [u0] "=&x"(u0), [y1] "=&x"(y1), [t1] "=&x"(t1),
        [n1] "=&x"(n1), [u1] "=&x"(u1), [y2] "=&x"(y2), [t2] "=&x"(t2), [n2] "=&x"(n2), [u2] "=&x"(u2),
        [y3] "=&x"(y3), [t3] "=&x"(t3), [n3] "=&x"(n3), [u3] "=&x"(u3), [i0] "=&r"(i0), [j0] "=&r"(j0),
        [i1] "=&r"(i1), [j1] "=&r"(j1), [i2] "=&r"(i2), [j2] "=&r"(j2), [i3] "=&r"(i3), [j3] "=&r"(j3),
        [sc] "=m"(scratch)
      : [in] "r"(in), [tab] "r"(tables::cosh_ha_rows), [kc] "m"(kh)
      : "memory");
  out[0] = t0;
  out[1] = t1;
  out[2] = t2;
  out[3] = t3;
}

// ha_formula over the blocks of sixteen from `in` to `out`, pipelined and
// tested as ep_run is, in five stages: |x|, t and the row indices (N mod
// 128 taken in the general registers); the exponent field, with |x|, t and
// the indices moved on to registers of their own; n, r and the rows; the
// two polynomials, A + B and A - B, and even(r) (A + B) + A_lo; the sums.
// The rows are read two passes after their indices are formed, so that
// their loads do not wait on the chain from the argument through t to the
// indices. t's encodings reach the general registers through a 16-byte
// record (one store, two loads on the address units) rather than through
// the vector units, which are what the loop waits on; n is formed in t's
// register, and A + B in A's once A is copied for the last stage, so that
// few values are copied from register to register.
// Every argument is loaded four passes before its result is stored (out
// may be in).
// The stages of one vector, as the passes below issue them; OFF is the
// vector's byte offset from p (loads) or q (stores).
#define DCOSH_HA_STAGE1(OFF) \
  "movupd " #OFF "(%[p]), %%xmm0\n\t" \
  "andpd (%[kc]), %%xmm0\n\t" \
  "movapd %%xmm0, %%xmm1\n\t" \
  "mulpd 16(%[kc]), %%xmm1\n\t" \
  "addpd 32(%[kc]), %%xmm1\n\t" \
  "movapd %%xmm1, %[rec]\n\t" \
  "movl %[rec], %%eax\n\t" \
  "movl 8+%[rec], %%edx\n\t" \
  "and $127, %%eax\n\t" \
  "and $127, %%edx\n\t" \
  "lea (%%rax,%%rax,2), %%rax\n\t" \
  "lea (%%rdx,%%rdx,2), %%rdx\n\t"
#define DCOSH_HA_STAGE1B \
  "movapd %%xmm0, %%xmm9\n\t" \
  "movapd %%xmm1, %%xmm15\n\t" \
  "movdqa %%xmm1, %%xmm2\n\t" \
  "psllq $45, %%xmm2\n\t" \
  "pand 96(%[kc]), %%xmm2\n\t" \
  "mov %%rax, %%rcx\n\t" \
  "mov %%rdx, %%r10\n\t"
#define DCOSH_HA_STAGE2 \
  "subpd 32(%[kc]), %%xmm15\n\t" \
  "movapd %%xmm15, %%xmm13\n\t" \
  "mulpd 48(%[kc]), %%xmm13\n\t" \
  "mulpd 64(%[kc]), %%xmm15\n\t" \
  "movapd %%xmm9, %%xmm3\n\t" \
  "subpd %%xmm13, %%xmm3\n\t" \
  "subpd %%xmm15, %%xmm3\n\t" \
  "movsd (%[tab],%%rcx,8), %%xmm4\n\t" \
  "movhpd (%[tab],%%r10,8), %%xmm4\n\t" \
  "paddq %%xmm2, %%xmm4\n\t" \
  "movsd 8(%[tab],%%rcx,8), %%xmm5\n\t" \
  "movhpd 8(%[tab],%%r10,8), %%xmm5\n\t" \
  "paddq %%xmm2, %%xmm5\n\t" \
  "movsd 16(%[tab],%%rcx,8), %%xmm6\n\t" \
  "movhpd 16(%[tab],%%r10,8), %%xmm6\n\t" \
  "psubq %%xmm2, %%xmm6\n\t"
// The passes of the five-stage pipeline, as DCOSH_PIPELINE's with the
// second stage between the first and the rows: four passes fill it, each
// turn of the loop runs four passes, tests the next block and runs four
// more, which start that block; the last passes drain it.
#define DCOSH_HA_PIPELINE(S1, S1B, S2, S3, S4) \
  S1(0) \
  S1B S1(16) \
  S2 S1B S1(32) \
  S3 S2 S1B S1(48) \
  "1:\n\t" \
  S4(0) S3 S2 S1B S1(64) \
  S4(16) S3 S2 S1B S1(80) \
  S4(32) S3 S2 S1B S1(96) \
  S4(48) S3 S2 S1B S1(112) \
  DCOSH_NEXT_BLOCK \
  S4(-64) S3 S2 S1B S1(0) \
  S4(-48) S3 S2 S1B S1(16) \
  S4(-32) S3 S2 S1B S1(32) \
  S4(-16) S3 S2 S1B S1(48) \
  "jmp 1b\n\t" \
  "2:\n\t" \
  S4(-64) S3 S2 S1B \
  S4(-48) S3 S2 \
  S4(-32) S3 \
  S4(-16)
#define DCOSH_HA_STAGE3 \
  "movapd %%xmm3, %%xmm12\n\t" \
  "mulpd %%xmm3, %%xmm12\n\t" \
  "movapd 112(%[kc]), %%xmm7\n\t" \
  "mulpd %%xmm12, %%xmm7\n\t" \
  "addpd 128(%[kc]), %%xmm7\n\t" \
  "mulpd %%xmm12, %%xmm7\n\t" \
  "mulpd %%xmm3, %%xmm7\n\t" \
  "addpd %%xmm3, %%xmm7\n\t" \
  "movapd 144(%[kc]), %%xmm8\n\t" \
  "mulpd %%xmm12, %%xmm8\n\t" \
  "addpd 160(%[kc]), %%xmm8\n\t" \
  "mulpd %%xmm12, %%xmm8\n\t" \
  "movapd %%xmm4, %%xmm10\n\t" \
  "subpd %%xmm6, %%xmm10\n\t" \
  "movapd %%xmm4, %%xmm11\n\t" \
  "movapd %%xmm6, %%xmm14\n\t" \
  "addpd %%xmm6, %%xmm4\n\t" \
  "mulpd %%xmm4, %%xmm8\n\t" \
  "addpd %%xmm5, %%xmm8\n\t"
#define DCOSH_HA_STAGE4(OFF) \
  "mulpd %%xmm10, %%xmm7\n\t" \
  "addpd %%xmm8, %%xmm7\n\t" \
  "addpd %%xmm14, %%xmm7\n\t" \
  "addpd %%xmm11, %%xmm7\n\t" \
  "movupd %%xmm7, " #OFF "(%[q])\n\t"
QOR_ALWAYS_INLINE int32_t ha_run(const double* in, double* out, int64_t blocks) {
  const double* p = in;
  double* q = out;
  int64_t more = blocks - 1;
  alignas(16) double record[2];
  __asm__ volatile(
      DCOSH_HA_PIPELINE(DCOSH_HA_STAGE1, DCOSH_HA_STAGE1B, DCOSH_HA_STAGE2, DCOSH_HA_STAGE3, DCOSH_HA_STAGE4)
      : [p] "+r"(p), [q] "+r"(q), [cnt] "+r"(more), [rec] "=m"(record)
      : [tab] "r"(tables::cosh_ha_rows), [kc] "r"(&kh)
      : "rax", "rcx", "rdx", "r8", "r9", "r10", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7",
        "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory", "cc");
  return static_cast<int32_t>(p - in);
}
#undef DCOSH_HA_STAGE1
#undef DCOSH_HA_STAGE1B
#undef DCOSH_HA_PIPELINE
#undef DCOSH_HA_STAGE2
#undef DCOSH_HA_STAGE3
#undef DCOSH_HA_STAGE4
#undef DCOSH_STAGE2_START
#undef DCOSH_ORDINARY
#undef DCOSH_NEXT_BLOCK
#undef DCOSH_PIPELINE

// |x| >= 707.7001953125, infinities and NaNs.
QOR_ALWAYS_INLINE uint32_t flags(D2 x) { return lane_mask(high_word(magnitude(x)) > k.lane_bound); }

template <typename Formula>
void run(int32_t n, const double* a, double* r, Formula formula) {
  qor_vm::hyp::reported_walk<D2, 8>(n, a, r, formula, QOR_LANES_FN(flags), qor_zam_kernel_dCosh_callout,
                                    qor_vm::names::dCosh);
}

// Whether a lane of the vectors is one flags() marks, by the upper words
// of two vectors side by side: those of the magnitudes, compared as signed
// words with that of the bound as flags() compares them.
template <int32_t Vectors>
QOR_ALWAYS_INLINE bool any_flagged(const D2 (&x)[Vectors]) {
  static_assert(Vectors % 2 == 0);
  __m128i beyond = _mm_setzero_si128();
  for (int32_t v = 0; v < Vectors; v += 2) {
    const __m128 words = _mm_shuffle_ps(_mm_castpd_ps(x[v]), _mm_castpd_ps(x[v + 1]), _MM_SHUFFLE(3, 1, 3, 1));
    const __m128i w = _mm_and_si128(_mm_castps_si128(words), _mm_set1_epi32(0x7FFFFFFF));
    beyond = _mm_or_si128(beyond, _mm_cmpgt_epi32(w, _mm_set1_epi32(static_cast<int32_t>(k.lane_bound))));
  }
  return _mm_movemask_ps(_mm_castsi128_ps(beyond)) != 0;
}

// Whether a lane of the block of sixteen at p is one flags() marks: the
// upper words of the magnitudes (two vectors side by side), their largest
// as signed words, compared once with that of the bound as flags() compares
// them (a magnitude's upper word is not negative).
QOR_ALWAYS_INLINE bool block_flagged(const double* p) {
  const __m128i sign_off = _mm_set1_epi32(0x7FFFFFFF);
  __m128i w[4];
  for (int32_t v = 0; v < 4; ++v) {
    const __m128 words = _mm_shuffle_ps(_mm_castpd_ps(_mm_loadu_pd(p + 4 * v)), _mm_castpd_ps(_mm_loadu_pd(p + 4 * v + 2)),
                                        _MM_SHUFFLE(3, 1, 3, 1));
    w[v] = _mm_and_si128(_mm_castps_si128(words), sign_off);
  }
  const __m128i largest = _mm_max_epi32(_mm_max_epi32(w[0], w[1]), _mm_max_epi32(w[2], w[3]));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(largest, _mm_set1_epi32(static_cast<int32_t>(k.lane_bound))))) != 0;
}

// A block of sixteen with an element for the scalar routine goes as its two
// steps of eight, each settled and stored before the next one is computed,
// so that a report sees every element before its step of eight stored, as
// in the short calls' walk.
template <typename Formula, typename Flagged, typename Policy>
QOR_ALWAYS_INLINE void flagged_halves(qor_vm::loops::Unit<16> unit, const double* a, double* r, Formula formula,
                                      Flagged flagged, const Policy& policy) {
  for (int32_t half = 0; half < 16; half += 8)
    qor_vm::loops::detail::discarding_unit<D2, qor_vm::settle::kInvalidOnSignallingNan>(
        qor_vm::loops::Unit<8>{unit.begin + half, 8}, a, r, formula, flagged, policy, qor_vm::loops::Fill::kPad, 0.0);
}

// The walk of run() for the long calls: the units of the short calls' walk
// (a head up to the 16-byte boundary of a, blocks of sixteen, one block of
// eight, vectors of two), taken directly. From the head on, while sixteen
// remain: from a clean block at i, pipeline(in, out, blocks) runs on over
// the clean blocks after it (testing each as its vectors enter) up to the
// last whole block; when the block at i is not clean it goes as
// flagged_halves, settled and stored before the next block is tested.
// After the blocks of sixteen, a clean block of eight goes through
// formula4(in, out) where the kernel has one (four vectors at once); every
// other unit is lanewise_discarding's, with formula, the same arithmetic on
// one vector.
template <typename Formula, typename Pipeline, typename Formula4 = std::nullptr_t>
QOR_ALWAYS_INLINE void run_pipelined(int32_t n, const double* a, double* r, Formula formula, Pipeline pipeline,
                                     Formula4 formula4 = nullptr) {
  namespace loops = qor_vm::loops;
  const auto flagged = QOR_LANES_FN(flags);
  const auto policy = qor_vm::settle::through_reporter(qor_zam_kernel_dCosh_callout, a, r, qor_vm::names::dCosh);
  const auto short_units = [&](auto unit) {
    if constexpr (decltype(unit)::max == 8 && !std::is_same_v<Formula4, std::nullptr_t>) {
      // A unit of this stage is whole.
      D2 x[4];
      for (int32_t v = 0; v < 4; ++v) x[v] = _mm_loadu_pd(a + unit.begin + 2 * v);
      if (__builtin_expect(!any_flagged(x), 1)) {
        D2 y[4];
        formula4(a + unit.begin, y);
        for (int32_t v = 0; v < 4; ++v) _mm_storeu_pd(r + unit.begin + 2 * v, y[v]);
        return;
      }
      loops::detail::discarding_unit<D2, qor_vm::settle::kInvalidOnSignallingNan>(unit, a, r, formula, flagged,
                                                                                  policy, loops::Fill::kPad, 0.0);
    } else {
      loops::lanewise_discarding<D2, true>(unit, a, r, formula, flagged, policy, loops::Fill::kPad, 0.0);
    }
  };
  if (n <= 0) return;
  int32_t i = loops::HeadToBoundary<2>::run(n, a, short_units);
  while (n - i >= 16) {
    if (__builtin_expect(!block_flagged(a + i), 1)) {
      i += pipeline(a + i, r + i, (n - i) / 16);
    } else {
      flagged_halves(loops::Unit<16>{i, 16}, a, r, formula, flagged, policy);
      i += 16;
    }
  }
  loops::walk_from<loops::Blocks<8>, loops::Blocks<2>, loops::Rest<2>>(n, i, short_units);
}

// The walk of run() for the high-accuracy formula: a clean block of eight or
// sixteen takes its vectors four at a time through ha_formula4; every other
// unit is lanewise_discarding's, with ha_formula.
void run_ha(int32_t n, const double* a, double* r) {
  namespace loops = qor_vm::loops;
  const auto formula = QOR_LANES_FN(ha_formula);
  const auto flagged = QOR_LANES_FN(flags);
  const auto policy = qor_vm::settle::through_reporter(qor_zam_kernel_dCosh_callout, a, r, qor_vm::names::dCosh);
  loops::walk<loops::HeadToBoundary<2>, loops::Blocks<16>, loops::Blocks<8>, loops::Blocks<2>, loops::Rest<2>>(
      n, a, [&](auto unit) {
        constexpr int32_t kMax = decltype(unit)::max;
        if constexpr (kMax >= 8) {
          // A unit of these stages is whole.
          constexpr int32_t kVectors = kMax / 2;
          D2 x[kVectors];
          for (int32_t v = 0; v < kVectors; ++v) x[v] = _mm_loadu_pd(a + unit.begin + 2 * v);
          if (__builtin_expect(!any_flagged(x), 1)) {
            // Every argument of the block is read before the first result
            // is stored (r may be a).
            D2 y[kVectors];
            for (int32_t v = 0; v < kVectors; v += 4) ha_formula4(a + unit.begin + 2 * v, y + v);
            for (int32_t v = 0; v < kVectors; ++v) _mm_storeu_pd(r + unit.begin + 2 * v, y[v]);
            return;
          }
          if constexpr (kMax == 16) {
            flagged_halves(unit, a, r, formula, flagged, policy);
          } else {
            loops::detail::discarding_unit<D2, qor_vm::settle::kInvalidOnSignallingNan>(unit, a, r, formula, flagged,
                                                                                        policy, loops::Fill::kPad, 0.0);
          }
        } else {
          loops::lanewise_discarding<D2, true>(unit, a, r, formula, flagged, policy, loops::Fill::kPad, 0.0);
        }
      });
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
namespace {

// From this many elements on, a call takes the walk of the pipelines (the
// first length that can hold a block of sixteen). The long calls in
// functions of their own, so that a short call keeps its walk without the
// pipeline's registers.
constexpr int32_t kPipelinedFrom = 16;

[[gnu::noinline, gnu::flatten]] void ep_long_call(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&]() __attribute__((always_inline)) {
    run_pipelined(n, a, r, QOR_LANES_FN(ep_formula), [](const double* in, double* out, int64_t blocks) {
      return ep_run(in, out, blocks);
    });
  });
}

[[gnu::noinline, gnu::flatten]] void ha_long_call(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&]() __attribute__((always_inline)) {
    run_pipelined(
        n, a, r, QOR_LANES_FN(ha_formula),
        [](const double* in, double* out, int64_t blocks) { return ha_run(in, out, blocks); },
        [](const double* in, D2* out) { ha_formula4(in, out); });
  });
}

QOR_ALWAYS_INLINE void ep_short_call(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { run(n, a, r, QOR_LANES_FN(ep_formula)); });
}

}  // namespace

extern "C" void qor_zam_kernel_dCosh_LA(int32_t n, const double* a, double* r) {
  if (n >= kPipelinedFrom) ep_long_call(n, a, r);
  else ep_short_call(n, a, r);
}

extern "C" void qor_zam_kernel_dCosh_EP(int32_t n, const double* a, double* r) {
  if (n >= kPipelinedFrom) ep_long_call(n, a, r);
  else ep_short_call(n, a, r);
}

extern "C" void qor_zam_kernel_dCosh_HA(int32_t n, const double* a, double* r) {
  if (n >= kPipelinedFrom) {
    ha_long_call(n, a, r);
    return;
  }
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] { run_ha(n, a, r); });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over the hard cases
// and over 7 x 10^6 random arguments against MPFR (the long sweep's sample
// and six more; for low accuracy and enhanced performance also over 3 x 10^8
// and 10^8 arguments of [-710, 710], most of them in [-8, 8], and over a
// search of 10^9 arguments that climbed on the error from the largest ones,
// which met its largest near 9), rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA | kEP, 1.54}, {kHA, 0.76}};
// The polynomials: the shared record's scalar set (the scalar routine), then
// the kernel's odd and even parts, on |r| <= ln2/512 (N = round(256 y/ln2))
// and |r| <= ln2/256 (N = round(128 y/ln2)).
constexpr Fit kFits[] = {
    qor_vm::shared_exp::kExp64Fits[1],
    {"la, ep: sinh r on r", {-0x1.62e42fefa39efp-10, 0x1.62e42fefa39efp-10}, 0x1.5bp-48, Fit::kRelative, nullptr},
    {"la, ep: cosh r on r", {-0x1.62e42fefa39efp-10, 0x1.62e42fefa39efp-10}, 0x1.8ep-66, Fit::kRelative, nullptr},
    {"ha: sinh r on r", {-0x1.62e42fefa39efp-9, 0x1.62e42fefa39efp-9}, 0x1.bp-66, Fit::kRelative, nullptr},
    {"ha: cosh r on r", {-0x1.62e42fefa39efp-9, 0x1.62e42fefa39efp-9}, 0x1.44p-64, Fit::kRelative, nullptr},
};
// The sweeps: the whole range to overflow (710.4759), both signs down to
// where cosh x rounds to 1, and the scalar routine's range from 707.70.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{-710.48, 710.48}, {}}, 3000, Sweep::kLinear},
    {kAllSlots, {{0x1p-60, 1.0}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{-1.0, -0x1p-60}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{705.0, 710.48}, {}}, 500, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Cosh, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Cosh, UNARY, qor_zam_kernel_dCosh_LA, qor_zam_kernel_dCosh_HA, qor_zam_kernel_dCosh_EP, 14.2f,
              16.65f, 14.19f)
