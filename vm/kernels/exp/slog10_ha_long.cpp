// Float base-10 logarithm, high accuracy, calls of 32 elements and more:
// runs of clean blocks of sixteen through one asm loop (ha_run), every
// other block and the last elements through the walk of the shorter calls
// (slog10.cpp, ha_walk), with one settle policy for the whole call. The
// same results, flags and reports.
// In a file of its own so that the code of the other slots is left as it is.
// Compiled with slog10.cpp's scheduling options, so that the settle code
// both files instantiate is the same code.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/positive_normal_words.h"
#include "vm/kernels/exp/slog10_tables.h"

namespace qor_vm::slog10_ha_long {
void high(int32_t n, const float* a, float* r);
}  // namespace qor_vm::slog10_ha_long

extern "C" int32_t qor_zam_kernel_sLog10_callout(const float* px, float* result);

namespace {

// The formula's constants (slog10.cpp), each in all four lanes.
struct alignas(16) RunConstants {
  uint32_t mantissa[4];  // the significand's bits
  uint32_t exponent[4];  // the pattern of 2^-9: m in [2^-9, 2^-8)
  float a0[4];           // 111/256
  uint32_t high[4];      // m's bits but the low eight: mh
  float log10_2_hi[4], log10_2_lo[4];
  float c2[4], c1[4], c0[4];  // P(w) = c0 + w (c1 + w c2)
};
constexpr RunConstants kRun{
    .mantissa = {0x007FFFFFu, 0x007FFFFFu, 0x007FFFFFu, 0x007FFFFFu},
    .exponent = {0x3B000000u, 0x3B000000u, 0x3B000000u, 0x3B000000u},
    .a0 = {0.43359375f, 0.43359375f, 0.43359375f, 0.43359375f},
    .high = {0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u, 0xFFFFFF00u},
    .log10_2_hi = {0.30103302001953125f, 0.30103302001953125f, 0.30103302001953125f, 0.30103302001953125f},
    .log10_2_lo = {-3.0243536457419395e-06f, -3.0243536457419395e-06f, -3.0243536457419395e-06f,
                   -3.0243536457419395e-06f},
    .c2 = {1.7759097814559937f, 1.7759097814559937f, 1.7759097814559937f, 1.7759097814559937f},
    .c1 = {-1.1550259590148926f, -1.1550259590148926f, -1.1550259590148926f, -1.1550259590148926f},
    .c0 = {0.00161610241048038f, 0.00161610241048038f, 0.00161610241048038f, 0.00161610241048038f},
};

// The rows of the formula's table (hi, lo for R = 111 .. 222) by the top
// half of R's encoding: R is an integer in [64, 256), so the encodings'
// low sixteen bits are zero and their top halves differ; slot
// (bits(R) >> 16) - kFirstTop holds row R - 111, the others are never read.
// R is in [111, 222] for every m in [2^-9, 2^-8) in every rounding
// direction.
constexpr uint32_t kFirstTop = std::bit_cast<uint32_t>(111.0f) >> 16;
constexpr uint32_t kLastTop = std::bit_cast<uint32_t>(222.0f) >> 16;
static_assert(kFirstTop == 0x42DE && kLastTop == 0x435E);
struct alignas(16) TopRows {
  float row[kLastTop - kFirstTop + 1][2];
};
constexpr TopRows make_top_rows() {
  TopRows t{};
  for (int big = 111; big <= 222; ++big) {
    const uint32_t slot = (std::bit_cast<uint32_t>(static_cast<float>(big)) >> 16) - kFirstTop;
    t.row[slot][0] = qor_vm::exp_tables::slog10_ha_pairs[2 * (big - 111)];
    t.row[slot][1] = qor_vm::exp_tables::slog10_ha_pairs[2 * (big - 111) + 1];
  }
  return t;
}
constexpr TopRows kTopRows = make_top_rows();
// The displacement of the row loads from the table's base.
constexpr int32_t kRowsAt = -static_cast<int32_t>(8 * kFirstTop);

// The block test in the general registers (as exp/positive_normal_words.h):
// per 64-bit word of two patterns, the word plus and minus c (0x00800000 in
// each half) has bit 31 or bit 63 set exactly where a half is not a
// positive normal finite float; the sums and differences of the eight
// words are ORed.
constexpr uint64_t kHalfStep = 0x0080000000800000ull;
constexpr uint64_t kTops = 0x8000000080000000ull;

// A block's first half, the vector of four at byte offset `at` from `in`
// into the scratch area at `slot` (R, w and the exponent field as a float
// at 0, 64 and 128 bytes from it, per vector 16 bytes on): X, W, E and L
// as scratch. Constants in registers: xmm15 the significand mask, xmm14
// the exponent of 2^-9, xmm13 a0, xmm12 the mask of mh.
#define QOR_SLOG10_FRONT(from, at, slot, X, W, E, L) \
  "movups " from #at "(%[in]), " X "\n\t"      \
  "movdqa " X ", " E "\n\t"                      \
  "psrld $23, " E "\n\t"                         \
  "pand %%xmm15, " X "\n\t"                      \
  "por %%xmm14, " X "\n\t"                       \
  "cvtdq2ps " E ", " E "\n\t"                    \
  "rcpps " X ", " W "\n\t"                       \
  "mulps %%xmm13, " W "\n\t"                     \
  "roundps $4, " W ", " W "\n\t"                 \
  "movaps " X ", " L "\n\t"                      \
  "pand %%xmm12, " L "\n\t"                      \
  "movaps " E ", 128+" #at "(" slot ")\n\t"      \
  "movaps " W ", " #at "(" slot ")\n\t"          \
  "subps " L ", " X "\n\t"                       \
  "mulps " W ", " L "\n\t"                       \
  "mulps " W ", " X "\n\t"                       \
  "subps %%xmm13, " L "\n\t"                     \
  "addps " L ", " X "\n\t"                       \
  "movaps " X ", 64+" #at "(" slot ")\n\t"
// Its second half from the scratch area at `slot`, stored at byte offset
// `at` from `out`: the rows through the general registers, then
// a = e hi_c + hi, l = e lo_c + lo, p = w P(w), s = a + w,
// err = w - (s - a), and ((p + l) + err) + s. xmm10-11 as scratch.
#define QOR_SLOG10_BACK(at, slot, X, W, E, H, L)  \
  "movzwl 2+" #at "(" slot "), %%edx\n\t"         \
  "movzwl 6+" #at "(" slot "), %%eax\n\t"         \
  "movzwl 10+" #at "(" slot "), %%r8d\n\t"        \
  "movzwl 14+" #at "(" slot "), %%ecx\n\t"        \
  "movq %c[rows](%[tab],%%rdx,8), " H "\n\t"      \
  "movq %c[rows](%[tab],%%rax,8), %%xmm10\n\t"    \
  "movq %c[rows](%[tab],%%r8,8), " L "\n\t"       \
  "movq %c[rows](%[tab],%%rcx,8), %%xmm11\n\t"    \
  "movaps 128+" #at "(" slot "), " W "\n\t"       \
  "movaps 128+" #at "(" slot "), " E "\n\t"       \
  "movaps 64+" #at "(" slot "), " X "\n\t"        \
  "mulps %[hic], " W "\n\t"                       \
  "mulps %[loc], " E "\n\t"                       \
  "unpcklps %%xmm10, " H "\n\t"                   \
  "unpcklps %%xmm11, " L "\n\t"                   \
  "movaps " L ", %%xmm10\n\t"                     \
  "movhlps " H ", " L "\n\t"                      \
  "movlhps %%xmm10, " H "\n\t"                    \
  "addps " H ", " W "\n\t"                        \
  "movaps %[c2], " H "\n\t"                       \
  "mulps " X ", " H "\n\t"                        \
  "addps " L ", " E "\n\t"                        \
  "movaps " W ", " L "\n\t"                       \
  "addps " X ", " L "\n\t"                        \
  "addps %[c1], " H "\n\t"                        \
  "mulps " X ", " H "\n\t"                        \
  "addps %[c0], " H "\n\t"                        \
  "mulps " X ", " H "\n\t"                        \
  "addps " H ", " E "\n\t"                        \
  "movaps " L ", " H "\n\t"                       \
  "subps " W ", " H "\n\t"                        \
  "subps " H ", " X "\n\t"                        \
  "addps " X ", " E "\n\t"                        \
  "addps " L ", " E "\n\t"                        \
  "movups " E ", " #at "(%[out])\n\t"

#define QOR_SLOG10_FRONTS(from, slot)                                          \
  QOR_SLOG10_FRONT(from, 0, slot, "%%xmm0", "%%xmm1", "%%xmm2", "%%xmm3")    \
  QOR_SLOG10_FRONT(from, 16, slot, "%%xmm4", "%%xmm5", "%%xmm6", "%%xmm7")   \
  QOR_SLOG10_FRONT(from, 32, slot, "%%xmm8", "%%xmm9", "%%xmm10", "%%xmm11") \
  QOR_SLOG10_FRONT(from, 48, slot, "%%xmm0", "%%xmm1", "%%xmm2", "%%xmm3")
#define QOR_SLOG10_BACKS(slot)                                                   \
  QOR_SLOG10_BACK(0, slot, "%%xmm0", "%%xmm1", "%%xmm2", "%%xmm3", "%%xmm4")   \
  QOR_SLOG10_BACK(16, slot, "%%xmm5", "%%xmm6", "%%xmm7", "%%xmm8", "%%xmm9")  \
  QOR_SLOG10_BACK(32, slot, "%%xmm0", "%%xmm1", "%%xmm2", "%%xmm3", "%%xmm4")  \
  QOR_SLOG10_BACK(48, slot, "%%xmm5", "%%xmm6", "%%xmm7", "%%xmm8", "%%xmm9")

// The block at byte offset `at` from `in` tested: on to the label `out` if
// any lane is not a positive normal finite float.
#define QOR_SLOG10_WORD(offset)               \
  "mov " #offset "(%[in]), %%rcx\n\t"         \
  "lea (%%rcx,%[c]), %%rdx\n\t"               \
  "sub %[c], %%rcx\n\t"                       \
  "or %%rdx, %%rax\n\t"                       \
  "or %%rcx, %%rax\n\t"
#define QOR_SLOG10_TEST(at, out)                                                                   \
  "mov " #at "(%[in]), %%rcx\n\t"                                                                  \
  "lea (%%rcx,%[c]), %%rax\n\t"                                                                    \
  "sub %[c], %%rcx\n\t"                                                                            \
  "or %%rcx, %%rax\n\t"                                                                            \
  QOR_SLOG10_WORD(at+8) QOR_SLOG10_WORD(at+16) QOR_SLOG10_WORD(at+24) QOR_SLOG10_WORD(at+32)      \
  QOR_SLOG10_WORD(at+40) QOR_SLOG10_WORD(at+48) QOR_SLOG10_WORD(at+56)                            \
  "test %[tops], %%rax\n\t"                                                                        \
  "jnz " out "\n\t"

// Up to `blocks` (at least 1) blocks of sixteen from a, results to r, until
// a block holds a lane that is not a positive normal finite float: nothing
// of that block is stored (nor any of its arithmetic run). Returns the
// number of blocks stored. A block's first half (to R, w and the exponent
// as a float, kept in a scratch area) is issued two blocks ahead of its
// second half, the three scratch areas in turn, so that the long chain from
// an argument to its rows and result has other blocks' work beside it: a
// block is tested and its first half run before the results of the two
// blocks before it are stored, and when it is not clean (or there is none)
// those two are finished on the way out. Arguments are read before the
// results at their places are stored, so r may be a, but may not overlap it
// at any other offset.
[[gnu::noinline]] int32_t ha_run(const float* a, float* r, int32_t blocks) {
  const float* in = a;
  float* out = r;
  int32_t left = blocks;
  alignas(16) float scratch[3][48];
  float* cur = scratch[0];
  float* nxt = scratch[1];
  float* third = scratch[2];
  __asm__ volatile(
      "movaps %[mant], %%xmm15\n\t"
      "movaps %[expo], %%xmm14\n\t"
      "movaps %[a0], %%xmm13\n\t"
      "movaps %[high], %%xmm12\n\t"
      QOR_SLOG10_TEST(0, "9f")
      QOR_SLOG10_FRONTS("", "%[cur]")
      "cmpl $1, %[left]\n\t"
      "je 8f\n\t"
      QOR_SLOG10_TEST(64, "8f")
      QOR_SLOG10_FRONTS("64+", "%[nxt]")
      "1:\n\t"
      "decl %[left]\n\t"
      "cmpl $1, %[left]\n\t"
      "je 7f\n\t"
      QOR_SLOG10_TEST(128, "7f")
      QOR_SLOG10_FRONTS("128+", "%[third]")
      QOR_SLOG10_BACKS("%[cur]")
      "add $64, %[in]\n\t"
      "add $64, %[out]\n\t"
      "xchg %[cur], %[nxt]\n\t"
      "xchg %[nxt], %[third]\n\t"
      "jmp 1b\n"
      "7:\n\t"
      QOR_SLOG10_BACKS("%[cur]")
      "add $64, %[out]\n\t"
      "mov %[nxt], %[cur]\n"
      "8:\n\t"
      QOR_SLOG10_BACKS("%[cur]")
      "add $64, %[out]\n"
      "9:"
      : [in] "+r"(in), [out] "+r"(out), [left] "+r"(left), [cur] "+r"(cur), [nxt] "+r"(nxt), [third] "+r"(third)
      : [tab] "r"(kTopRows.row), "m"(kTopRows), [rows] "i"(kRowsAt), [c] "r"(kHalfStep), [tops] "r"(kTops),
        [mant] "m"(kRun.mantissa), [expo] "m"(kRun.exponent), [a0] "m"(kRun.a0), [high] "m"(kRun.high),
        [hic] "m"(kRun.log10_2_hi), [loc] "m"(kRun.log10_2_lo), [c2] "m"(kRun.c2), [c1] "m"(kRun.c1),
        [c0] "m"(kRun.c0)
      : "rax", "rcx", "rdx", "r8", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
        "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory");
  return static_cast<int32_t>((out - r) / 16);
}
#undef QOR_SLOG10_TEST
#undef QOR_SLOG10_WORD
#undef QOR_SLOG10_FRONT
#undef QOR_SLOG10_BACK
#undef QOR_SLOG10_FRONTS
#undef QOR_SLOG10_BACKS

// ---- The shorter calls' walk ---------------------------------------------------------------
// slog10.cpp's ha_formula, special and filler, the same operations in the
// same order, for the blocks the loop leaves and the last elements.
using namespace qor_vm::lanes;

constexpr float kA0 = 0.43359375f;
constexpr float kLog10_2Hi = 0.30103302001953125f;
constexpr float kLog10_2Lo = -3.0243536457419395e-06f;
constexpr float kP[3] = {0.00161610241048038f, -1.1550259590148926f, 1.7759097814559937f};
static_assert(kA0 == kRun.a0[0] && kLog10_2Hi == kRun.log10_2_hi[0] && kLog10_2Lo == kRun.log10_2_lo[0] &&
              kP[0] == kRun.c0[0] && kP[1] == kRun.c1[0] && kP[2] == kRun.c2[0]);

inline F4 ha_formula(F4 x) {
  const U4 xb = bits(x);
  const F4 m = as_value<F4>((xb & 0x007FFFFFu) | 0x3B000000u);  // in [2^-9, 2^-8)
  const F4 big_r = round_nearest(reciprocal_estimate(m) * kA0);  // 111 .. 222
  const F4 mh = as_value<F4>(bits(m) & 0xFFFFFF00u);
  const F4 ml = m - mh;
  const F4 w = (mh * big_r - kA0) + ml * big_r;
  // Row R - 111, at byte offset 8 R - 888.
  const auto row = qor_vm::lanes::lane_offsets(as_unsigned(to_int(big_r)),
                                                  [](uint32_t big) { return uint64_t{big} * 8 - 888; });
  F4 hi, lo;
  qor_vm::lanes::float_row_pair(qor_vm::exp_tables::slog10_ha_pairs, row, hi, lo);
  const F4 eb = to_float(as_signed(xb >> 23));
  const F4 a = eb * kLog10_2Hi + hi;  // exact
  const F4 l = eb * kLog10_2Lo + lo;
  const F4 s = a + w;
  const F4 err = w - (s - a);
  return ((w * (kP[0] + w * (kP[1] + w * kP[2])) + l) + err) + s;
}

// Not a positive normal finite float (see slog10.cpp).
inline uint32_t special(F4 x) {
  const I4 shifted = as_signed(bits(x) + 0x00800000u);
  return lane_mask(shifted < 0x01000000);
}

// The filler of the lanes beyond the array in the last vector.
constexpr float kFiller = 0.75f;
constexpr int32_t kBlock = 16;

}  // namespace

namespace qor_vm::slog10_ha_long {
// The units of ha_walk (blocks of 16, vectors, a last partial vector padded
// with kFiller), the blocks the asm loop stores skipped: a clean block
// stored at once, a block with a flagged lane settled from special's lane
// mask, through one policy whose ledger sees the whole call.
void high(int32_t n, const float* a, float* r) {
  namespace loops = qor_vm::loops;
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    const auto policy =
        qor_vm::exp_walks::reporting_policy(qor_zam_kernel_sLog10_callout, a, r, qor_vm::names::sLog10, frame);
    const auto flags = [](F4 x) { return special(x); };
    const auto body = [&](auto unit) {
      using Group = loops::Lanes<F4, decltype(unit)::max, float>;
      if constexpr (Group::vectors == 4) {
        const Group x = Group::load(unit, a, loops::Fill::kPad, kFiller);
        const Group y = x.map([](F4 v) { return ha_formula(v); });
        const bool any = (qor_vm::exp_words::outside_bits16(a + unit.begin) & qor_vm::exp_words::kOutsideBits) != 0;
        if (__builtin_expect(!any, 1)) {
          y.store(unit, r);
          return;
        }
        loops::detail::settle_flagged_and_store(unit, x, y, x.mask(unit, flags), r, policy);
      } else {
        const Group x = Group::load(unit, a, loops::Fill::kPad, kFiller);
        loops::detail::settle_flagged_and_store(unit, x, x.map([](F4 v) { return ha_formula(v); }),
                                                x.mask(unit, flags), r, policy);
      }
    };
    const int32_t blocks = n / kBlock;
    int32_t b = 0;
    while (b < blocks) {
      b += ha_run(a + kBlock * b, r + kBlock * b, blocks - b);
      if (b < blocks) {
        // A block with a flagged lane: the walk's unit of sixteen.
        loops::walk_from<loops::Blocks<kBlock>>(kBlock * (b + 1), kBlock * b, body);
        ++b;
      }
    }
    loops::walk_from<loops::Blocks<4>, loops::Rest<4>>(n, kBlock * blocks, body);
  });
}
}  // namespace qor_vm::slog10_ha_long
