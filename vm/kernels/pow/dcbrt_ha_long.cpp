// Double cube root, high accuracy, for calls of 32 elements and more.
//
// One asm loop over steps of twelve elements, six vectors side by side,
// every coefficient loaded once for the six. Each step's front is worked
// out during the previous step's series: its elements are tested on their
// high words in the general registers (exponent field 1..2046), where the
// top twelve bits (sign and exponent) also fetch the signed scale
// sign(x) * 2^(q - 341) and 1024 (E mod 3), and with the fraction's five
// leading bits the offset of the record (hi, lo, -1/c_j) of index
// 32 (E mod 3) + j; the records' and scales' lanes are gathered as pairs
// and stored to a scratch block.
// The back reads the step's arguments again for t and evaluates the series.
// A step holding a zero, subnormal, infinite or NaN element leaves the loop
// and goes element by element, then the loop goes on; so do the last
// n mod 12 elements. Each element's operations are those of the kernel's
// four-lane formula, in the same order, so the bits are the same.
#include "vm/kernels/pow/dcbrt_ha_long.h"

#include <cstddef>
#include <cstdint>

#include "vm/kernels/pow/pow_tables.h"

namespace qor_vm::powk {
namespace {

struct alignas(16) Record {
  double hi, lo, neg_recip, unused;
};

struct alignas(16) LongConstants {
  uint64_t fraction[2];   // 0: the fraction bits
  uint64_t minus_one[2];  // 16: -1.0
  uint64_t lead[2];       // 32: the fraction's six leading bits
  uint64_t minus_mid[2];  // 48: -1.0 with the sixth fraction bit set
  uint64_t scale[4096];   // 64: sign(x) * 2^(q - 341), by sign and E
  uint32_t rem[4096];     // 32832: 1024 (E mod 3), by sign and E
  Record rows[96];        // 49216: by 32 (E mod 3) + j
};

constexpr LongConstants make_constants() {
  LongConstants k{};
  for (int l = 0; l < 2; ++l) {
    k.fraction[l] = 0x000FFFFFFFFFFFFFull;
    k.minus_one[l] = 0xBFF0000000000000ull;
    k.lead[l] = 0x000FC00000000000ull;
    k.minus_mid[l] = 0xBFF0400000000000ull;
  }
  for (uint32_t i = 0; i < 4096; ++i) {
    const uint32_t e = i & 0x7FFu;
    const uint32_t q = (e * 5462u) >> 14;
    k.scale[i] = (static_cast<uint64_t>(i >> 11) << 63) | (static_cast<uint64_t>((682u + q) & 0x7FFu) << 52);
    k.rem[i] = 1024u * (e - 3u * q);
  }
  for (int i = 0; i < 96; ++i) {
    k.rows[i] = {pow_tables::kCbrtPairs[i].hi, pow_tables::kCbrtPairs[i].lo, pow_tables::kNegRecipMidpoint[i % 32], 0.0};
  }
  return k;
}
constexpr LongConstants kLong = make_constants();
// The asm reads the fields at these offsets.
static_assert(offsetof(LongConstants, scale) == 64 && offsetof(LongConstants, rem) == 32832);
static_assert(offsetof(LongConstants, rows) == 49216 && sizeof(Record) == 32);

// The front of elements I and J = I + 1 of the step at OFF(a) into the
// scratch block S (the signed scales at 0, hi at 96, lo at 192, -1/c_j at
// 288, element I at 8I): eax counts the normal elements (2 hw - 2^21 below
// 0xFFC00000 as 32 bits); the two elements' sign and exponent in ecx and
// edx, their record offsets in r8 and r9, the lanes gathered in xmm0 and
// xmm1 and stored as pairs.
#define QOR_DCBRT_FRONT_INDEX(OFF, I, E, Q, R)            \
  "mov 4+" #OFF "+8*" #I "(%[a]), %%" #E "\n\t"         \
  "lea -0x200000(%%" #Q ",%%" #Q "), %%" #R "d\n\t"     \
  "cmp $0xFFC00000, %%" #R "d\n\t"                      \
  "adc $0, %%eax\n\t"                                   \
  "mov %%" #E ", %%" #R "d\n\t"                         \
  "shr $20, %%" #E "\n\t"                               \
  "shr $10, %%" #R "d\n\t"                              \
  "and $0x3E0, %%" #R "d\n\t"                           \
  "add 32832(%[k],%%" #Q ",4), %%" #R "d\n\t"
#define QOR_DCBRT_FRONT_PAIR(OFF, I, J, S)               \
  QOR_DCBRT_FRONT_INDEX(OFF, I, ecx, rcx, r8)            \
  QOR_DCBRT_FRONT_INDEX(OFF, J, edx, rdx, r9)            \
  "movsd 64(%[k],%%rcx,8), %%xmm0\n\t"                   \
  "movhpd 64(%[k],%%rdx,8), %%xmm0\n\t"                  \
  "movapd %%xmm0, 8*" #I "(%[" #S "])\n\t"               \
  "movsd 49216(%[k],%%r8), %%xmm1\n\t"                   \
  "movhpd 49216(%[k],%%r9), %%xmm1\n\t"                  \
  "movapd %%xmm1, 96+8*" #I "(%[" #S "])\n\t"            \
  "movsd 49224(%[k],%%r8), %%xmm0\n\t"                   \
  "movhpd 49224(%[k],%%r9), %%xmm0\n\t"                  \
  "movapd %%xmm0, 192+8*" #I "(%[" #S "])\n\t"           \
  "movsd 49232(%[k],%%r8), %%xmm1\n\t"                   \
  "movhpd 49232(%[k],%%r9), %%xmm1\n\t"                  \
  "movapd %%xmm1, 288+8*" #I "(%[" #S "])\n\t"
#define QOR_DCBRT_FRONT(OFF, S)          \
  "xor %%eax, %%eax\n\t"                 \
  QOR_DCBRT_FRONT_PAIR(OFF, 0, 1, S)     \
  QOR_DCBRT_FRONT_PAIR(OFF, 2, 3, S)     \
  QOR_DCBRT_FRONT_PAIR(OFF, 4, 5, S)     \
  QOR_DCBRT_FRONT_PAIR(OFF, 6, 7, S)     \
  QOR_DCBRT_FRONT_PAIR(OFF, 8, 9, S)     \
  QOR_DCBRT_FRONT_PAIR(OFF, 10, 11, S)

// t of vector V (its arguments at 16V(a)) into T: ((-f) - (-c_j)) * (-1/c_j),
// the masks in xmm10..xmm13.
#define QOR_DCBRT_T(V, T, S)                       \
  "movupd 16*" #V "(%[a]), %%" #T "\n\t"          \
  "movapd %%" #T ", %%xmm3\n\t"                    \
  "andpd %%xmm10, %%" #T "\n\t"                    \
  "orpd %%xmm11, %%" #T "\n\t"                     \
  "andpd %%xmm12, %%xmm3\n\t"                      \
  "orpd %%xmm13, %%xmm3\n\t"                       \
  "subpd %%xmm3, %%" #T "\n\t"                     \
  "mulpd 288+16*" #V "(%[" #S "]), %%" #T "\n\t"
#define QOR_DCBRT_EACH(OP, SRC)       \
  OP " %%" SRC ", %%xmm10\n\t"        \
  OP " %%" SRC ", %%xmm11\n\t"        \
  OP " %%" SRC ", %%xmm12\n\t"        \
  OP " %%" SRC ", %%xmm13\n\t"        \
  OP " %%" SRC ", %%xmm14\n\t"        \
  OP " %%" SRC ", %%xmm15\n\t"
#define QOR_DCBRT_TIMES_T             \
  "mulpd %%xmm4, %%xmm10\n\t"         \
  "mulpd %%xmm5, %%xmm11\n\t"         \
  "mulpd %%xmm6, %%xmm12\n\t"         \
  "mulpd %%xmm7, %%xmm13\n\t"         \
  "mulpd %%xmm8, %%xmm14\n\t"         \
  "mulpd %%xmm9, %%xmm15\n\t"
// The back's start: the six t in xmm4..xmm9 and the series' first round
// c[7] t + c[6] in xmm10..xmm15.
#define QOR_DCBRT_BACK_START(S)         \
  "movapd (%[k]), %%xmm10\n\t"          \
  "movapd 16(%[k]), %%xmm11\n\t"        \
  "movapd 32(%[k]), %%xmm12\n\t"        \
  "movapd 48(%[k]), %%xmm13\n\t"        \
  QOR_DCBRT_T(0, xmm4, S)               \
  QOR_DCBRT_T(1, xmm5, S)               \
  QOR_DCBRT_T(2, xmm6, S)               \
  QOR_DCBRT_T(3, xmm7, S)               \
  QOR_DCBRT_T(4, xmm8, S)               \
  QOR_DCBRT_T(5, xmm9, S)               \
  "movddup 56(%[c]), %%xmm2\n\t"        \
  QOR_DCBRT_EACH("movapd", "xmm2")      \
  QOR_DCBRT_TIMES_T                     \
  "movddup 48(%[c]), %%xmm2\n\t"        \
  QOR_DCBRT_EACH("addpd", "xmm2")
// One round p = p t + c[i] on the six vectors (c[i] at OFF(c)).
#define QOR_DCBRT_ROUND(OFF)            \
  QOR_DCBRT_TIMES_T                     \
  "movddup " #OFF "(%[c]), %%xmm2\n\t"  \
  QOR_DCBRT_EACH("addpd", "xmm2")
// The result of vector V (t in T, the series in P), stored:
// ((P (th t)) + tl) + th with th = hi scale (in H), tl = lo scale (in T).
#define QOR_DCBRT_END(V, T, P, H, S)                 \
  "movapd 96+16*" #V "(%[" #S "]), %%" #H "\n\t"   \
  "mulpd 16*" #V "(%[" #S "]), %%" #H "\n\t"       \
  "mulpd %%" #H ", %%" #T "\n\t"                    \
  "mulpd %%" #T ", %%" #P "\n\t"                    \
  "movapd 192+16*" #V "(%[" #S "]), %%" #T "\n\t"  \
  "mulpd 16*" #V "(%[" #S "]), %%" #T "\n\t"       \
  "addpd %%" #T ", %%" #P "\n\t"                    \
  "addpd %%" #H ", %%" #P "\n\t"                    \
  "movupd %%" #P ", 16*" #V "(%[r])\n\t"
#define QOR_DCBRT_BACK_END(S)                 \
  QOR_DCBRT_END(0, xmm4, xmm10, xmm2, S)      \
  QOR_DCBRT_END(1, xmm5, xmm11, xmm3, S)      \
  QOR_DCBRT_END(2, xmm6, xmm12, xmm0, S)      \
  QOR_DCBRT_END(3, xmm7, xmm13, xmm1, S)      \
  QOR_DCBRT_END(4, xmm8, xmm14, xmm2, S)      \
  QOR_DCBRT_END(5, xmm9, xmm15, xmm3, S)
#define QOR_DCBRT_BACK(S)     \
  QOR_DCBRT_BACK_START(S)     \
  QOR_DCBRT_ROUND(40)         \
  QOR_DCBRT_ROUND(32)         \
  QOR_DCBRT_ROUND(24)         \
  QOR_DCBRT_ROUND(16)         \
  QOR_DCBRT_ROUND(8)          \
  QOR_DCBRT_ROUND(0)          \
  QOR_DCBRT_BACK_END(S)

// Clean steps from a while steps > 0: returns with steps the number left
// (a and r at the flagged step when it is not 0). Each step's front is
// worked out during the previous step's series, into the other of two
// scratch blocks.
inline void clean_steps(const double*& a, double*& r, int64_t& steps, const double* c) {
  alignas(16) double scratch[2][48];
  double* s0 = scratch[0];
  double* s1 = scratch[1];
  asm volatile(
      QOR_DCBRT_FRONT(0, s0)
      "cmp $12, %%eax\n\t"
      "jne 9f\n\t"
      "1:\n\t"
      "cmp $1, %[steps]\n\t"
      "je 5f\n\t"
      QOR_DCBRT_BACK_START(s0)
      "xor %%eax, %%eax\n\t"
      QOR_DCBRT_FRONT_PAIR(96, 0, 1, s1)
      QOR_DCBRT_ROUND(40)
      QOR_DCBRT_FRONT_PAIR(96, 2, 3, s1)
      QOR_DCBRT_ROUND(32)
      QOR_DCBRT_FRONT_PAIR(96, 4, 5, s1)
      QOR_DCBRT_ROUND(24)
      QOR_DCBRT_FRONT_PAIR(96, 6, 7, s1)
      QOR_DCBRT_ROUND(16)
      QOR_DCBRT_FRONT_PAIR(96, 8, 9, s1)
      QOR_DCBRT_ROUND(8)
      QOR_DCBRT_FRONT_PAIR(96, 10, 11, s1)
      QOR_DCBRT_ROUND(0)
      QOR_DCBRT_BACK_END(s0)
      "add $96, %[a]\n\t"
      "add $96, %[r]\n\t"
      "dec %[steps]\n\t"
      "xchg %[s0], %[s1]\n\t"
      "cmp $12, %%eax\n\t"
      "je 1b\n\t"
      "jmp 9f\n\t"
      "5:\n\t"
      QOR_DCBRT_BACK(s0)
      "add $96, %[a]\n\t"
      "add $96, %[r]\n\t"
      "dec %[steps]\n\t"
      "9:\n\t"
      : [a] "+r"(a), [r] "+r"(r), [steps] "+r"(steps), [s0] "+r"(s0), [s1] "+r"(s1)
      : [k] "r"(&kLong), [c] "r"(c)
      : "rax", "rcx", "rdx", "r8", "r9", "cc", "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7",
        "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}
#undef QOR_DCBRT_BACK
#undef QOR_DCBRT_BACK_END
#undef QOR_DCBRT_END
#undef QOR_DCBRT_ROUND
#undef QOR_DCBRT_BACK_START
#undef QOR_DCBRT_T
#undef QOR_DCBRT_EACH
#undef QOR_DCBRT_TIMES_T
#undef QOR_DCBRT_FRONT
#undef QOR_DCBRT_FRONT_PAIR
#undef QOR_DCBRT_FRONT_INDEX

}  // namespace

void dcbrt_ha_long(int32_t n, const double* a, double* r, const double* c, double (*element)(double)) {
  int64_t steps = n / 12;
  while (steps > 0) {
    clean_steps(a, r, steps, c);
    if (steps == 0) break;
    for (int lane = 0; lane < 12; ++lane) r[lane] = element(a[lane]);
    a += 12;
    r += 12;
    --steps;
  }
  for (int32_t i = 0; i < n % 12; ++i) r[i] = element(a[i]);
}

}  // namespace qor_vm::powk
