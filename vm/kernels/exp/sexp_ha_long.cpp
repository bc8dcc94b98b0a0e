// Float exponential, high accuracy, calls of 32 elements and more: runs of
// clean blocks of sixteen through one asm loop (ha_run), every other block
// and the last elements through the shorter calls' walk (sexp.cpp,
// walk_from). The same results, flags and reports.
// In a file of its own so that the code of the other slots is left as it is.
#include <bit>
#include <cstdint>

#include "vm/shared/exp/exp2_tables.h"

namespace qor_vm::sexp_ha_long {
void high(int32_t n, const float* a, float* r);
void walk_from(int32_t from, int32_t n, const float* a, float* r);
}  // namespace qor_vm::sexp_ha_long

namespace {

// The formula's constants (sexp.cpp), each in all four lanes. The shifter
// is that of the formula plus 127 * 128: x 128/ln2 is below 2^14 in
// magnitude on a clean block, so both sums lie in [2^23, 2^24), where they
// round to integers the same way in every rounding direction; m = t - shifter
// and the flags are the same, and the sum's encoding is the formula's plus
// 127 * 128: its low seven bits are still j = m mod 128, and shifted right
// by seven it already carries the exponent bias the formula adds.
struct alignas(16) RunConstants {
  float inv_ln2_128[4], shifter[4], ln2_128_hi[4], ln2_128_lo[4], half[4];
};
constexpr RunConstants kRun{
    .inv_ln2_128 = {184.6649627685547f, 184.6649627685547f, 184.6649627685547f, 184.6649627685547f},
    .shifter = {11550592.0f, 11550592.0f, 11550592.0f, 11550592.0f},
    .ln2_128_hi = {0.0054168701171875f, 0.0054168701171875f, 0.0054168701171875f, 0.0054168701171875f},
    .ln2_128_lo = {-1.6577690757912933e-06f, -1.6577690757912933e-06f, -1.6577690757912933e-06f,
                   -1.6577690757912933e-06f},
    .half = {0.5f, 0.5f, 0.5f, 0.5f},
};
static_assert(11550592.0f == 11534336.0f + 127.0f * 128.0f);

// The block test in the general registers: each 64-bit word's two magnitude
// encodings plus 0x7FFFFFFF less the bound's reach bit 31 of their half
// exactly where they are above the bound (or NaN), with no carry between
// the halves.
constexpr uint32_t kBoundBits = std::bit_cast<uint32_t>(87.33654022216797f);
constexpr uint64_t kMagnitudes = 0x7FFFFFFF7FFFFFFFull;
constexpr uint64_t kAbove = (uint64_t{0x7FFFFFFFu - kBoundBits} << 32) | (0x7FFFFFFFu - kBoundBits);
constexpr uint64_t kTops = 0x8000000080000000ull;

// The front of one vector of four at byte offset `at` from `in`: r, the
// shifted sum t and the rows (hi, lo) left in R, T, H, L; xmm8-9 as
// scratch. The rows' byte offsets 8j go through the general registers.
#define QOR_SEXP_HA_FRONT(at, R, T, H, L)      \
  "movups " #at "(%[in]), " R "\n\t"           \
  "movaps %%xmm15, " T "\n\t"                  \
  "mulps " R ", " T "\n\t"                     \
  "addps %%xmm14, " T "\n\t"                   \
  "movq " T ", %%rax\n\t"                      \
  "pextrq $1, " T ", %%rcx\n\t"                \
  "movaps " T ", %%xmm8\n\t"                   \
  "subps %%xmm14, %%xmm8\n\t"                  \
  "mov %%eax, %%edx\n\t"                       \
  "shr $32, %%rax\n\t"                         \
  "mov %%ecx, %%r8d\n\t"                       \
  "shr $32, %%rcx\n\t"                         \
  "and $127, %%edx\n\t"                        \
  "and $127, %%eax\n\t"                        \
  "and $127, %%r8d\n\t"                        \
  "and $127, %%ecx\n\t"                        \
  "movaps %%xmm8, %%xmm9\n\t"                  \
  "mulps %%xmm13, %%xmm8\n\t"                  \
  "mulps %%xmm12, %%xmm9\n\t"                  \
  "subps %%xmm8, " R "\n\t"                    \
  "subps %%xmm9, " R "\n\t"                    \
  "movq (%[tab],%%rdx,8), " H "\n\t"           \
  "movq (%[tab],%%rax,8), %%xmm8\n\t"          \
  "movq (%[tab],%%r8,8), " L "\n\t"            \
  "movq (%[tab],%%rcx,8), %%xmm9\n\t"          \
  "unpcklps %%xmm8, " H "\n\t"                 \
  "unpcklps %%xmm9, " L "\n\t"                 \
  "movaps " L ", %%xmm8\n\t"                   \
  "movhlps " H ", " L "\n\t"                   \
  "movlhps %%xmm8, " H "\n\t"
// Its back, stored at byte offset `at` from `out`; xmm10 as scratch.
#define QOR_SEXP_HA_BACK(at, R, T, H, L)       \
  "movaps " R ", %%xmm10\n\t"                  \
  "mulps " R ", %%xmm10\n\t"                   \
  "mulps %%xmm11, %%xmm10\n\t"                 \
  "addps " R ", " L "\n\t"                     \
  "addps " L ", %%xmm10\n\t"                   \
  "mulps " H ", %%xmm10\n\t"                   \
  "addps " H ", %%xmm10\n\t"                   \
  "psrld $7, " T "\n\t"                        \
  "pslld $23, " T "\n\t"                       \
  "mulps " T ", %%xmm10\n\t"                   \
  "movups %%xmm10, " #at "(%[out])\n\t"
#define QOR_SEXP_HA_A "%%xmm0", "%%xmm1", "%%xmm2", "%%xmm3"
#define QOR_SEXP_HA_B "%%xmm4", "%%xmm5", "%%xmm6", "%%xmm7"
#define QOR_SEXP_HA_F(at, regs) QOR_SEXP_HA_FRONT_(at, regs)
#define QOR_SEXP_HA_FRONT_(at, R, T, H, L) QOR_SEXP_HA_FRONT(at, R, T, H, L)
#define QOR_SEXP_HA_K(at, regs) QOR_SEXP_HA_BACK_(at, regs)
#define QOR_SEXP_HA_BACK_(at, R, T, H, L) QOR_SEXP_HA_BACK(at, R, T, H, L)

// The block at `in` tested: on to the label `out` if any lane is beyond the bound.
#define QOR_SEXP_HA_TEST(out)                      \
  "mov (%[in]), %%rax\n\t"                     \
  "mov 8(%[in]), %%rcx\n\t"                    \
  "mov 16(%[in]), %%rdx\n\t"                   \
  "mov 24(%[in]), %%r8\n\t"                    \
  "and %[mag], %%rax\n\t"                      \
  "and %[mag], %%rcx\n\t"                      \
  "and %[mag], %%rdx\n\t"                      \
  "and %[mag], %%r8\n\t"                       \
  "add %[above], %%rax\n\t"                    \
  "add %[above], %%rcx\n\t"                    \
  "add %[above], %%rdx\n\t"                    \
  "add %[above], %%r8\n\t"                     \
  "or %%rcx, %%rax\n\t"                        \
  "or %%r8, %%rdx\n\t"                         \
  "mov 32(%[in]), %%rcx\n\t"                   \
  "mov 40(%[in]), %%r8\n\t"                    \
  "or %%rdx, %%rax\n\t"                        \
  "mov 48(%[in]), %%rdx\n\t"                   \
  "and %[mag], %%rcx\n\t"                      \
  "and %[mag], %%r8\n\t"                       \
  "and %[mag], %%rdx\n\t"                      \
  "add %[above], %%rcx\n\t"                    \
  "add %[above], %%r8\n\t"                     \
  "add %[above], %%rdx\n\t"                    \
  "or %%rcx, %%rax\n\t"                        \
  "mov 56(%[in]), %%rcx\n\t"                   \
  "or %%r8, %%rdx\n\t"                         \
  "and %[mag], %%rcx\n\t"                      \
  "add %[above], %%rcx\n\t"                    \
  "or %%rdx, %%rax\n\t"                        \
  "or %%rcx, %%rax\n\t"                        \
  "test %[tops], %%rax\n\t"                    \
  "jnz " out "\n\t"

// Up to `blocks` (at least 1) blocks of sixteen from a, results to r, until
// a block holds a lane beyond the bound: nothing of that block is stored
// (nor any of its arithmetic run). Returns the number of blocks stored.
// Each vector's front is issued before the back of the vector before it,
// the two in turn in xmm0-3 and xmm4-7, and across blocks too: the next
// block is tested and its first front issued before the last back of the
// current block, which is stored on the way out when the next block is
// not clean or there is none. A vector is stored after its own arguments
// and the next vector's are read: r may be a, but may not overlap it at
// any other offset.
[[gnu::noinline]] int32_t ha_run(const float* a, float* r, int32_t blocks) {
  const float* in = a;
  float* out = r;
  int32_t left = blocks;
  __asm__ volatile(
      "movaps %[inv], %%xmm15\n\t"
      "movaps %[shifter], %%xmm14\n\t"
      "movaps %[hi], %%xmm13\n\t"
      "movaps %[lo], %%xmm12\n\t"
      "movaps %[half], %%xmm11\n\t"
      QOR_SEXP_HA_TEST("9f")
      QOR_SEXP_HA_F(0, QOR_SEXP_HA_A)
      "1:\n\t"
      QOR_SEXP_HA_F(16, QOR_SEXP_HA_B)
      QOR_SEXP_HA_K(0, QOR_SEXP_HA_A)
      QOR_SEXP_HA_F(32, QOR_SEXP_HA_A)
      QOR_SEXP_HA_K(16, QOR_SEXP_HA_B)
      QOR_SEXP_HA_F(48, QOR_SEXP_HA_B)
      QOR_SEXP_HA_K(32, QOR_SEXP_HA_A)
      "add $64, %[in]\n\t"
      "decl %[left]\n\t"
      "jz 8f\n\t"
      QOR_SEXP_HA_TEST("8f")
      QOR_SEXP_HA_F(0, QOR_SEXP_HA_A)
      QOR_SEXP_HA_K(48, QOR_SEXP_HA_B)
      "add $64, %[out]\n\t"
      "jmp 1b\n"
      "8:\n\t"
      QOR_SEXP_HA_K(48, QOR_SEXP_HA_B)
      "add $64, %[out]\n"
      "9:"
      : [in] "+r"(in), [out] "+r"(out), [left] "+r"(left)
      : [tab] "r"(qor_vm::shared_exp::exp2_128_float_pairs), [mag] "r"(kMagnitudes), [above] "r"(kAbove),
        [tops] "r"(kTops), [inv] "m"(kRun.inv_ln2_128), [shifter] "m"(kRun.shifter), [hi] "m"(kRun.ln2_128_hi),
        [lo] "m"(kRun.ln2_128_lo), [half] "m"(kRun.half)
      : "rax", "rcx", "rdx", "r8", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
        "xmm13", "xmm14", "xmm15", "cc", "memory");
  return static_cast<int32_t>((out - r) / 16);
}
#undef QOR_SEXP_HA_TEST
#undef QOR_SEXP_HA_FRONT
#undef QOR_SEXP_HA_BACK
#undef QOR_SEXP_HA_FRONT_
#undef QOR_SEXP_HA_BACK_
#undef QOR_SEXP_HA_F
#undef QOR_SEXP_HA_K
#undef QOR_SEXP_HA_A
#undef QOR_SEXP_HA_B

constexpr int32_t kBlock = 16;

}  // namespace

namespace qor_vm::sexp_ha_long {
// Called inside the kernel's prologue (sexp.cpp).
void high(int32_t n, const float* a, float* r) {
  const int32_t blocks = n / kBlock;
  int32_t b = 0;
  while (b < blocks) {
    b += ha_run(a + kBlock * b, r + kBlock * b, blocks - b);
    if (b < blocks) {
      // A block with a lane beyond the bound, as the shorter calls take it.
      walk_from(kBlock * b, kBlock * (b + 1), a, r);
      ++b;
    }
  }
  walk_from(kBlock * blocks, n, a, r);
}
}  // namespace qor_vm::sexp_ha_long
