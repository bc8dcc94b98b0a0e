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

// One vector of four at byte offset `at`: the formula's operations on each
// lane in their order (only operands of commutative operations swapped),
// the rows' byte offsets 8j through the general registers.
#define QOR_SEXP_HA_VECTOR(at)                 \
  "movups " #at "(%[in]), %%xmm0\n\t"          \
  "movaps %%xmm15, %%xmm1\n\t"                 \
  "mulps %%xmm0, %%xmm1\n\t"                   \
  "addps %%xmm14, %%xmm1\n\t"                  \
  "movq %%xmm1, %%rax\n\t"                     \
  "pextrq $1, %%xmm1, %%rcx\n\t"               \
  "movaps %%xmm1, %%xmm2\n\t"                  \
  "subps %%xmm14, %%xmm2\n\t"                  \
  "mov %%eax, %%edx\n\t"                       \
  "shr $32, %%rax\n\t"                         \
  "mov %%ecx, %%r8d\n\t"                       \
  "shr $32, %%rcx\n\t"                         \
  "and $127, %%edx\n\t"                        \
  "and $127, %%eax\n\t"                        \
  "and $127, %%r8d\n\t"                        \
  "and $127, %%ecx\n\t"                        \
  "movaps %%xmm2, %%xmm3\n\t"                  \
  "mulps %%xmm13, %%xmm2\n\t"                  \
  "mulps %%xmm12, %%xmm3\n\t"                  \
  "subps %%xmm2, %%xmm0\n\t"                   \
  "subps %%xmm3, %%xmm0\n\t"                   \
  "movq (%[tab],%%rdx,8), %%xmm4\n\t"          \
  "movq (%[tab],%%rax,8), %%xmm5\n\t"          \
  "movq (%[tab],%%r8,8), %%xmm6\n\t"           \
  "movq (%[tab],%%rcx,8), %%xmm7\n\t"          \
  "unpcklps %%xmm5, %%xmm4\n\t"                \
  "unpcklps %%xmm7, %%xmm6\n\t"                \
  "movaps %%xmm6, %%xmm5\n\t"                  \
  "movhlps %%xmm4, %%xmm6\n\t"                 \
  "movlhps %%xmm5, %%xmm4\n\t"                 \
  "movaps %%xmm0, %%xmm2\n\t"                  \
  "mulps %%xmm0, %%xmm2\n\t"                   \
  "mulps %%xmm11, %%xmm2\n\t"                  \
  "addps %%xmm0, %%xmm6\n\t"                   \
  "addps %%xmm6, %%xmm2\n\t"                   \
  "mulps %%xmm4, %%xmm2\n\t"                   \
  "addps %%xmm4, %%xmm2\n\t"                   \
  "psrld $7, %%xmm1\n\t"                       \
  "pslld $23, %%xmm1\n\t"                      \
  "mulps %%xmm1, %%xmm2\n\t"                   \
  "movups %%xmm2, " #at "(%[out])\n\t"

// The block at `in` tested: on to label 9 if any lane is beyond the bound.
#define QOR_SEXP_HA_TEST                       \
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
  "jnz 9f\n\t"

// Up to `blocks` (at least 1) blocks of sixteen from a, results to r, until
// a block holds a lane beyond the bound: nothing of that block is stored
// (nor any of its arithmetic run). Returns the number of blocks stored.
// Each block is stored after its own arguments are read: r may be a.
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
      "1:\n\t"
      QOR_SEXP_HA_TEST
      QOR_SEXP_HA_VECTOR(0)
      QOR_SEXP_HA_VECTOR(16)
      QOR_SEXP_HA_VECTOR(32)
      QOR_SEXP_HA_VECTOR(48)
      "add $64, %[in]\n\t"
      "add $64, %[out]\n\t"
      "decl %[left]\n\t"
      "jnz 1b\n"
      "9:"
      : [in] "+r"(in), [out] "+r"(out), [left] "+r"(left)
      : [tab] "r"(qor_vm::shared_exp::exp2_128_float_pairs), [mag] "r"(kMagnitudes), [above] "r"(kAbove),
        [tops] "r"(kTops), [inv] "m"(kRun.inv_ln2_128), [shifter] "m"(kRun.shifter), [hi] "m"(kRun.ln2_128_hi),
        [lo] "m"(kRun.ln2_128_lo), [half] "m"(kRun.half)
      : "rax", "rcx", "rdx", "r8", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm11", "xmm12",
        "xmm13", "xmm14", "xmm15", "cc", "memory");
  return static_cast<int32_t>((in - a) / 16);
}
#undef QOR_SEXP_HA_TEST
#undef QOR_SEXP_HA_VECTOR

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
