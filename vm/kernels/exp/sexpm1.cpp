// Float exp(x) - 1, accurate also where the result is small.
//
// n = round(x 2^k/ln2) with k = 5 (enhanced performance) or 6 (high
// accuracy); e^x = 2^m 2^(j/2^k) e^r, and T = 2^m 2^(j/2^k) is put together
// by ORing the biased exponent, read from the bits of n + Z, into a table
// fraction. Then e^x - 1 = T (e^r - 1) + (T - 1):
//   enhanced performance: one-part ln2/32 and r + c2 r^2; its rare lanes
//     beyond the vector range are handled inline;
//   high accuracy: two-part ln2/64, leading parts of T and r with at most 12
//     significant bits so that their product is exact, every rounding error of
//     the sum carried to the end; lanes beyond the vector range go to a scalar
//     routine in double. It also fills the low-accuracy slot.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <smmintrin.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/held_steps.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/expm1_parts.h"
#include "vm/kernels/exp/sexpm1_tables.h"
#include "vm/shared/exp/exp64_constants.h"
#include "vm/shared/exp/exp2_tables.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// ---- Constants ---------------------------------------------------------------------
struct SExpm1Constants {
  float inv_ln2_32, inv_ln2_64;  // 32/ln2, 64/ln2
  float shifter;                 // 1.5*2^23
  float ep_ln2_32;               // one part
  float ha_ln2_64_hi, ha_ln2_64_lo;  // the low part is negative
  float ep_z;   // 1.5*2^21 + 127*32: index in bits 2-6, exponent in 7-14
  float ha_z;   // 1.875*2^20 + 127*64: index in bits 3-8, exponent in 9-16
  float bound;     // |x| above it leaves the vector path
  float overflow;  // x above it overflows
  // On r within ln2/64 (ln2/128): e^r - 1 = r + c2 r^2 (enhanced performance)
  // or r + (c3 r + c2) r^2 (high accuracy).
  float c2, c3;
  // The float exponential's scalar method, for the enhanced-performance
  // lanes beyond the vector range: e^r = ((((e5 r + e4) r + e3) r + e2) r + e1) r + e0.
  float log2e, ln2_hi, ln2_lo;
  float e0, e1, e2, e3, e4, e5;
  // The double exponential's scalar method, for the scalar routine:
  // e^r - 1 = (((((d6 r + d5) r + d4) r + d3) r + 1/2) r) r + r on r within ln2/128;
  // the shared record's scalar set, relative error at most 0x1.3ec27e29b67cep-62
  // (about 2.7e-19) on [-ln2/128, ln2/128].
  double d_inv_ln2_64, d_shifter, d_ln2_64_hi, d_ln2_64_lo;
  double d3, d4, d5, d6;
};

constexpr SExpm1Constants k{
    .inv_ln2_32 = 46.16624069213867f,
    .inv_ln2_64 = 92.33248138427734f,
    .shifter = 12582912.0f,
    .ep_ln2_32 = 0.021660849452018738f,
    .ha_ln2_64_hi = 0.010833740234375f,
    .ha_ln2_64_lo = -3.3155381515825866e-06f,
    .ep_z = 3149792.0f,
    .ha_z = 1974208.0f,
    .bound = 86.64339447021484f,
    .overflow = 88.72283172607422f,
    .c2 = 0.5000008940696716f,
    .c3 = 0.16666696965694427f,
    .log2e = 1.4426950216293335f,
    .ln2_hi = 0.693145751953125f,
    .ln2_lo = 1.428606765330187e-06f,
    .e0 = 1.0000001192092896f,
    .e1 = 1.0000001192092896f,
    .e2 = 0.49998870491981506f,
    .e3 = 0.166663259267807f,
    .e4 = 0.041917525231838226f,
    .e5 = 0.008381112478673458f,
    .d_inv_ln2_64 = qor_vm::shared_exp::kExp64.inv_ln2_64,
    .d_shifter = qor_vm::shared_exp::kExp64.shifter,
    .d_ln2_64_hi = qor_vm::shared_exp::kExp64.scalar_ln2_64_hi,
    .d_ln2_64_lo = qor_vm::shared_exp::kExp64.scalar_ln2_64_lo,
    .d3 = qor_vm::shared_exp::kExp64.scalar[2],
    .d4 = qor_vm::shared_exp::kExp64.scalar[3],
    .d5 = qor_vm::shared_exp::kExp64.scalar[4],
    .d6 = qor_vm::shared_exp::kExp64.scalar[5],
};

constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kAbsMask = 0x7FFFFFFFu;
constexpr uint32_t kPlusInfinity = 0x7F800000u;

// Overflow results raise their flag: the operands must stay at run time.
volatile double g_largest_double = DBL_MAX;
volatile float g_largest_float = FLT_MAX;

inline bool is_nan(float x) { return (bits(x) & kAbsMask) > kPlusInfinity; }

}  // namespace

// ---- The scalar routine of the high-accuracy kernel -----------------------------------------
// Negative arguments beyond the vector range give -1 (e^x - 1 rounds to it);
// large positive ones give e^x, for which e^x - 1 rounds to e^x, computed in
// double by the double exponential's scalar method and rounded once.
extern "C" int32_t qor_zam_kernel_sExpm1_callout(const float* px, float* result) {
  const float xf = *px;
  // A quiet comparison: a quiet NaN goes on without the invalid flag.
  if (__builtin_isless(xf, 0.0f)) {
    *result = -1.0f;
    return 0;
  }
  if (is_nan(xf) || xf == __builtin_inff()) {
    *result = xf * xf;
    return 0;
  }
  if (xf > k.overflow) {
    *result = static_cast<float>(g_largest_double * g_largest_double);
    return ZAM_STATUS_OVERFLOW;
  }
  const double x = xf;
  const double t = x * k.d_inv_ln2_64 + k.d_shifter;
  const double n = t - k.d_shifter;
  const auto big_n = static_cast<int32_t>(static_cast<uint32_t>(bits(t)));
  const int32_t j = big_n & 63;
  const int32_t m = big_n >> 6;
  const double r = (x - n * k.d_ln2_64_lo) - n * k.d_ln2_64_hi;
  const double p = (((((((k.d6 * r + k.d5) * r + k.d4) * r + k.d3) * r + 0.5) * r) * r)) + r;
  const double hi = qor_vm::shared_exp::exp2_64_relative_pairs[2 * j];
  const double lo = qor_vm::shared_exp::exp2_64_relative_pairs[2 * j + 1];
  const double v = (p + lo) * hi;
  *result = static_cast<float>((v + hi) * from_bits(static_cast<uint64_t>(m + 1023) << 52));
  return 0;
}

namespace {

template <typename V>
inline V with_sign_of(V y, V x) {
  return as_value<V>(bits(y) | (bits(x) & kSignBit));
}

// ---- Enhanced performance -------------------------------------------------------------------
// T's encoding from the word w of n + Z: the index (bits 2-6) masked in
// place is the byte offset of its 4-byte table entry, and the exponent field
// (bits 7-14) is shifted straight into place. The four lanes' offsets go to
// the general registers in two 64-bit moves, where the table reads need them.
inline uint32_t ep_scale_bits(uint32_t w) {
  const char* base = reinterpret_cast<const char*>(tables::sexpm1_ep_fractions);
  return *reinterpret_cast<const uint32_t*>(base + (w & (31u << 2))) | ((w << 16) & (0xFFu << 23));
}
// The two masks are memory operands of their instructions (lanes/operands.h):
// a call shorter than a block sets up no registers for them.
struct EpMasks {
  Splat<uint32_t> rows, exponent_field;
};
constexpr EpMasks kEpMasks{splat(31u << 2), splat(0xFFu << 23)};
inline U4 ep_scale_bits(U4 w) {
  const EpMasks* m = opaque(&kEpMasks);
  const __m128i offsets = reinterpret_cast<__m128i>(and_operand(as_value<F4>(w), m->rows));
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offsets));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(offsets, 1));
  const char* base = reinterpret_cast<const char*>(tables::sexpm1_ep_fractions);
  const auto entry = [base](uint64_t at) {
    return _mm_cvtsi32_si128(*reinterpret_cast<const int32_t*>(base + at));
  };
  const __m128i e0 = entry(static_cast<uint32_t>(low)), e1 = entry(low >> 32);
  const __m128i e2 = entry(static_cast<uint32_t>(high)), e3 = entry(high >> 32);
  const __m128i fractions = _mm_unpacklo_epi64(_mm_unpacklo_epi32(e0, e1), _mm_unpacklo_epi32(e2, e3));
  return reinterpret_cast<U4>(fractions) | bits(and_operand(as_value<F4>(w << 16), m->exponent_field));
}

template <typename V>
inline V ep_formula(V x) {
  const V n = (x * k.inv_ln2_32 + k.shifter) - k.shifter;
  const V r = x - n * k.ep_ln2_32;
  const V t = as_value<V>(ep_scale_bits(bits(n + k.ep_z)));
  const V y = t * ((r * r) * k.c2 + r) + (t - 1.0f);
  return with_sign_of(y, x);
}

// The enhanced-performance lanes beyond the vector range, in the kernel.
int32_t ep_outside(const float* px, float* result) {
  const float x = *px;
  if (__builtin_isless(x, 0.0f)) {
    *result = -1.0f;
    return 0;
  }
  if (is_nan(x) || x == __builtin_inff()) {
    *result = x * x;
    return 0;
  }
  if (x > k.overflow) {
    *result = g_largest_float * g_largest_float;
    return ZAM_STATUS_OVERFLOW;
  }
  // e^x by the float exponential's scalar method; n (at most 128) goes
  // into the exponent field of the polynomial's value.
  const float t = x * k.log2e + k.shifter;
  const float n = t - k.shifter;
  const uint32_t big_n = bits(t) & 0xFFFFu;
  const float r = (x - n * k.ln2_hi) - n * k.ln2_lo;
  const float p = ((((k.e5 * r + k.e4) * r + k.e3) * r + k.e2) * r + k.e1) * r + k.e0;
  *result = from_bits(bits(p) + (big_n << 23));
  return 0;
}

// ---- High accuracy ----------------------------------------------------------------------------
// The formula in two halves, so that the held steps (below) can run them
// apart: the front half up to the four terms of the compensated sum, the
// back half the sum and the sign.
template <typename V>
struct HaTerms {
  V th, tl, r1h, q;
};
template <typename V>
inline HaTerms<V> ha_front(V x) {
  const V n = (x * k.inv_ln2_64 + k.shifter) - k.shifter;
  const V r1 = x - n * k.ha_ln2_64_hi;
  const V r = r1 - n * k.ha_ln2_64_lo;
  const UWord<V> w = bits(n + k.ha_z);
  // The index j (bits 3-8 of w) is taken already scaled to the 8-byte row,
  // and the biased exponent (bits 9-16) shifted straight into place, one
  // operation fewer each than extracting them first.
  const UWord<V> row_offset = w & (63u << 3);
  const UWord<V> exponent = (w << 14) & (0xFFu << 23);
  // Lane selections are blends (one instruction each, where the mask form
  // takes three and ties up more registers).
  // The pair's words come in as floats (vector loads, no scalar reads).
  V hi_word, lo;
  pair_at_offsets(reinterpret_cast<const float*>(tables::sexpm1_ha_pairs), row_offset, hi_word, lo);
  const V th = as_value<V>(bits(hi_word) | exponent);
  const V tl = lo * as_value<V>(exponent);
  // r1 cut to 12 significant bits, unless n = 0 (then r1 is x itself): the
  // cut's mask has every bit set in those lanes, and it depends on n alone,
  // so it is ready before r1.
  const V r1h = as_value<V>(bits(r1) & (bits(as_value<V>(n == 0.0f)) | 0xFFFFF000u));
  const V rl = (r1 - r1h) - n * k.ha_ln2_64_lo;
  const V q = (k.c3 * r + k.c2) * (r * r) + rl;
  return {th, tl, r1h, q};
}
template <typename V>
inline V ha_back(const HaTerms<V>& t, V x) {
  return with_sign_of(qor_vm::expm1_parts::compensated_sum<float>(t.th, t.tl, t.r1h, t.q), x);
}

template <typename V>
inline V ha_formula(V x) {
  return ha_back(ha_front(x), x);
}

// |x| above the bound or NaN: on the encodings, whose order as integers is
// that of the magnitudes, with every NaN above infinity (no invalid flag for
// a quiet NaN).
inline uint32_t outside(F4 x) {
  return lane_mask(as_signed(bits(x) & kAbsMask) > static_cast<int32_t>(bits(k.bound)));
}

// ---- The long calls' block loop -------------------------------------------------------
// From kHeldFrom elements, runs of clean blocks of sixteen go through one
// asm loop (ha_run). A block is two steps of two vectors. Each step's front
// half (ha_front: up to the four terms of the compensated sum) leaves its
// terms in a scratch record, and its back half (ha_back: the sum and the
// sign) runs a whole block later, beside the front half of the step two
// after it: the chains of about sixty cycles of consecutive blocks overlap,
// with the terms waiting in memory rather than in registers, and six
// constants held in registers. Each lane takes ha_front's and ha_back's
// operations on its own values in their order (only the operands of
// commutative operations are swapped); the loop's test and row offsets are
// integer work and raise no flag. A block is tested once, in the general
// registers on the magnitude encodings of its sixteen arguments (no vector
// work), before any of its arithmetic; the loop stops before a block with a
// lane for the scalar routine, once the block it holds is stored. The loop
// comes in two ways (below): ha_fast_run for runs of blocks whose arguments
// are all at least 2^-7 in magnitude, with seven vector operations fewer a
// vector (the lane mask, the sign step, and the word n + Z: the row offsets
// and the exponent field come from the bits of n plus the shifter there),
// ha_run for every clean block.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
// Sanitizer builds keep the frame pointer and clang takes no memory operand
// of unknown extent: the long calls take the held half blocks there, with
// the same results.
constexpr bool kHaRunLoop = false;
QOR_ALWAYS_INLINE int32_t ha_run(const float*, float*, int32_t) { return 0; }
QOR_ALWAYS_INLINE int32_t ha_fast_run(const float*, float*, int32_t) { return 0; }
#else
constexpr bool kHaRunLoop = true;
struct alignas(16) HaRunConstants {
  float inv_ln2_64[4], shifter[4], ln2_hi[4], ln2_lo[4], z[4];
  uint32_t rows[4], exponent_field[4], cut[4];
  float zero[4], c3[4], c2[4], minus_one[4];
  uint32_t sign[4];
};
constexpr HaRunConstants kHaRun = {
    {k.inv_ln2_64, k.inv_ln2_64, k.inv_ln2_64, k.inv_ln2_64},
    {k.shifter, k.shifter, k.shifter, k.shifter},
    {k.ha_ln2_64_hi, k.ha_ln2_64_hi, k.ha_ln2_64_hi, k.ha_ln2_64_hi},
    {k.ha_ln2_64_lo, k.ha_ln2_64_lo, k.ha_ln2_64_lo, k.ha_ln2_64_lo},
    {k.ha_z, k.ha_z, k.ha_z, k.ha_z},
    {63u << 3, 63u << 3, 63u << 3, 63u << 3},
    {0xFFu << 23, 0xFFu << 23, 0xFFu << 23, 0xFFu << 23},
    {0xFFFFF000u, 0xFFFFF000u, 0xFFFFF000u, 0xFFFFF000u},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {k.c3, k.c3, k.c3, k.c3},
    {k.c2, k.c2, k.c2, k.c2},
    {-1.0f, -1.0f, -1.0f, -1.0f},
    {kSignBit, kSignBit, kSignBit, kSignBit},
};

// The general registers' block test: two magnitude masks, two times
// 0x7FFFFFFF less the bound's encoding, the two top bits of the halves.
struct HaGprTest {
  uint64_t magnitudes, above, tops, at_least;
};
constexpr uint64_t kHaAbove = 0x7FFFFFFFu - std::bit_cast<uint32_t>(k.bound);
constexpr uint64_t kHaAtLeast = 0x80000000u - std::bit_cast<uint32_t>(0x1p-7f);
constexpr HaGprTest kHaGprTest = {0x7FFFFFFF7FFFFFFFull, kHaAbove | (kHaAbove << 32), 0x8000000080000000ull,
                                  kHaAtLeast | (kHaAtLeast << 32)};

// The F way's shifter: 1.5 2^23 plus 127 times 64, so that the bits of
// x 64/ln2 plus it hold j and the biased exponent (see its front half).
struct alignas(16) HaFastShifter {
  float v[4];
};
constexpr float kHaFastS = k.shifter + 127.0f * 64.0f;
constexpr HaFastShifter kHaFastShifter = {{kHaFastS, kHaFastS, kHaFastS, kHaFastS}};

// The scratch records: four, one for each step of two blocks, used in turn;
// in each, the two vectors' th, tl, r1h and q (16 bytes each, in that order).
constexpr int32_t kHaRecordBytes = 2 * 4 * 16;
constexpr int32_t kHaRecords = 4;

// The step macros. A front half: from the argument x at `at` (from rsi),
// n, r1, the word w of n + Z, the row offsets (to the general registers,
// the four lanes in rdx, rax, r8 and rcx), r = r1 - n lo, the exponent
// field, r1h (stored), rl, the polynomial part q (stored), then the pair's
// words (table address in r9), th and tl (stored), into the scratch
// record's vector at `rec`, in xmm0-xmm4. A back half: the compensated sum
// of the record's vector at `rec` (th held in a register), the sign of the
// argument at `at` (read again) and the store at `to` from rdi, in
// xmm6-xmm10. Constants in registers: ln2/64's low part in xmm5, the
// shifter in xmm11, -1 in xmm12, 64/ln2 in xmm13, Z in xmm14 (the F way:
// its own shifter in xmm11, the exponent field's mask in xmm14), ln2/64's
// high part in xmm15. A front half is its head (up to rl; one for each way,
// QOR_SEXPM1_FRONT_HEAD_M and _F) and its tail (q and the pair's words).
// QOR_SEXPM1_FRONT_BACK_M (and _F): a front half with a
// back half, the back half and the front half's head instruction by
// instruction, the back half a little ahead (it is ready to run, the front
// half's chain not), then the front half's tail. For a block of four
// vectors (arguments at 0-48 from rsi, those of the block before, and its
// results, at -64 to -16; the records' offsets given): QOR_SEXPM1_FRONTS,
// its four front halves; QOR_SEXPM1_BACKS, the block before's four back
// halves; QOR_SEXPM1_STEPS, each front half with one back half.
#define QOR_SEXPM1_FRONT_HEAD_M(at, rec, V) \
  "movups " #at "(%%rsi), %%xmm0\n\t"     \
  "movaps %%xmm0, %%xmm1\n\t"             \
  "mulps %%xmm13, %%xmm1\n\t"             \
  "addps %%xmm11, %%xmm1\n\t"             \
  "subps %%xmm11, %%xmm1\n\t"             \
  "movaps %%xmm1, %%xmm4\n\t"             \
  "addps %%xmm14, %%xmm4\n\t"             \
  "movaps %%xmm1, %%xmm2\n\t"             \
  "mulps %%xmm15, %%xmm2\n\t"             \
  "movdqa %%xmm4, %%xmm3\n\t"             \
  "pand %[rows], %%xmm3\n\t"              \
  "subps %%xmm2, %%xmm0\n\t"              \
  "movaps %%xmm1, %%xmm2\n\t"             \
  "mulps %%xmm5, %%xmm2\n\t"              \
  "movq %%xmm3, %%rax\n\t"                \
  "pextrq $1, %%xmm3, %%rcx\n\t"          \
  "pslld $14, %%xmm4\n\t"                 \
  "movaps %%xmm0, %%xmm3\n\t"             \
  "subps %%xmm2, %%xmm3\n\t"              \
  "mov %%eax, %%edx\n\t"                  \
  "shr $32, %%rax\n\t"                    \
  "mov %%ecx, %%r8d\n\t"                  \
  "shr $32, %%rcx\n\t"                    \
  "pand %[expo], %%xmm4\n\t"              \
  QOR_SEXPM1_CUT_A_##V                    \
  QOR_SEXPM1_CUT_B_##V                    \
  QOR_SEXPM1_CUT_C_##V                    \
  "subps %%xmm1, %%xmm0\n\t"              \
  "movaps %%xmm1, 32+" #rec "+%[sc]\n\t"  \
  "subps %%xmm2, %%xmm0\n\t"
#define QOR_SEXPM1_FRONT_TAIL(rec, V)    \
  "movaps %%xmm3, %%xmm2\n\t"            \
  "mulps %[c3], %%xmm2\n\t"              \
  "addps %[c2], %%xmm2\n\t"              \
  "mulps %%xmm3, %%xmm3\n\t"             \
  "mulps %%xmm3, %%xmm2\n\t"             \
  "addps %%xmm0, %%xmm2\n\t"             \
  "movaps %%xmm2, 48+" #rec "+%[sc]\n\t" \
  "movq (%%r9,%%rdx" QOR_SEXPM1_ROW_SCALE_##V "), %%xmm3\n\t"        \
  "movhps (%%r9,%%rax" QOR_SEXPM1_ROW_SCALE_##V "), %%xmm3\n\t"      \
  "movq (%%r9,%%r8" QOR_SEXPM1_ROW_SCALE_##V "), %%xmm0\n\t"         \
  "movhps (%%r9,%%rcx" QOR_SEXPM1_ROW_SCALE_##V "), %%xmm0\n\t"      \
  "movaps %%xmm3, %%xmm2\n\t"            \
  "shufps $0x88, %%xmm0, %%xmm3\n\t"     \
  "shufps $0xdd, %%xmm0, %%xmm2\n\t"     \
  "por %%xmm4, %%xmm3\n\t"               \
  "mulps %%xmm4, %%xmm2\n\t"             \
  "movaps %%xmm3, " #rec "+%[sc]\n\t"    \
  "movaps %%xmm2, 16+" #rec "+%[sc]\n\t"
#define QOR_SEXPM1_FRONT(at, rec, V) QOR_SEXPM1_FRONT_HEAD_##V(at, rec, V) QOR_SEXPM1_FRONT_TAIL(rec, V)
#define QOR_SEXPM1_BACK(rec, at, to, V)  \
  "movaps " #rec "+%[sc], %%xmm10\n\t"   \
  "movaps %%xmm10, %%xmm6\n\t"           \
  "addps %%xmm12, %%xmm6\n\t"            \
  "movaps %%xmm6, %%xmm7\n\t"            \
  "subps %%xmm12, %%xmm7\n\t"            \
  "movaps %%xmm6, %%xmm8\n\t"            \
  "subps %%xmm7, %%xmm8\n\t"             \
  "movaps %%xmm12, %%xmm9\n\t"           \
  "subps %%xmm8, %%xmm9\n\t"             \
  "movaps %%xmm10, %%xmm8\n\t"           \
  "subps %%xmm7, %%xmm8\n\t"             \
  "addps %%xmm8, %%xmm9\n\t"             \
  "movaps %%xmm10, %%xmm7\n\t"           \
  "mulps 32+" #rec "+%[sc], %%xmm7\n\t"  \
  "movaps %%xmm6, %%xmm8\n\t"            \
  "addps %%xmm7, %%xmm8\n\t"             \
  "subps %%xmm8, %%xmm6\n\t"             \
  "addps %%xmm7, %%xmm6\n\t"             \
  "mulps 48+" #rec "+%[sc], %%xmm10\n\t" \
  "addps %%xmm6, %%xmm10\n\t"            \
  "movaps 48+" #rec "+%[sc], %%xmm6\n\t" \
  "addps 32+" #rec "+%[sc], %%xmm6\n\t"  \
  "mulps 16+" #rec "+%[sc], %%xmm6\n\t"  \
  "addps 16+" #rec "+%[sc], %%xmm9\n\t"  \
  "addps %%xmm9, %%xmm6\n\t"             \
  "addps %%xmm6, %%xmm10\n\t"            \
  "addps %%xmm10, %%xmm8\n\t"            \
  QOR_SEXPM1_SIGN_A_##V(at)              \
  QOR_SEXPM1_SIGN_B_##V                  \
  QOR_SEXPM1_SIGN_C_##V                  \
  "movups %%xmm8, " #to "(%%rdi)\n\t"
#define QOR_SEXPM1_FRONT_BACK_M(at, rec, brec, bat, bto, V) \
  "movaps " #brec "+%[sc], %%xmm10\n\t"                   \
  "movups " #at "(%%rsi), %%xmm0\n\t"                     \
  "movaps %%xmm10, %%xmm6\n\t"                            \
  "movaps %%xmm0, %%xmm1\n\t"                             \
  "addps %%xmm12, %%xmm6\n\t"                             \
  "mulps %%xmm13, %%xmm1\n\t"                             \
  "movaps %%xmm6, %%xmm7\n\t"                             \
  "addps %%xmm11, %%xmm1\n\t"                             \
  "subps %%xmm12, %%xmm7\n\t"                             \
  "subps %%xmm11, %%xmm1\n\t"                             \
  "movaps %%xmm6, %%xmm8\n\t"                             \
  "movaps %%xmm1, %%xmm4\n\t"                             \
  "subps %%xmm7, %%xmm8\n\t"                              \
  "addps %%xmm14, %%xmm4\n\t"                             \
  "movaps %%xmm12, %%xmm9\n\t"                            \
  "movaps %%xmm1, %%xmm2\n\t"                             \
  "subps %%xmm8, %%xmm9\n\t"                              \
  "mulps %%xmm15, %%xmm2\n\t"                             \
  "movaps %%xmm10, %%xmm8\n\t"                            \
  "movdqa %%xmm4, %%xmm3\n\t"                             \
  "subps %%xmm7, %%xmm8\n\t"                              \
  "pand %[rows], %%xmm3\n\t"                              \
  "addps %%xmm8, %%xmm9\n\t"                              \
  "subps %%xmm2, %%xmm0\n\t"                              \
  "movaps %%xmm10, %%xmm7\n\t"                            \
  "movaps %%xmm1, %%xmm2\n\t"                             \
  "mulps 32+" #brec "+%[sc], %%xmm7\n\t"                  \
  "mulps %%xmm5, %%xmm2\n\t"                              \
  "movaps %%xmm6, %%xmm8\n\t"                             \
  "movq %%xmm3, %%rax\n\t"                                \
  "addps %%xmm7, %%xmm8\n\t"                              \
  "pextrq $1, %%xmm3, %%rcx\n\t"                          \
  "subps %%xmm8, %%xmm6\n\t"                              \
  "pslld $14, %%xmm4\n\t"                                 \
  "addps %%xmm7, %%xmm6\n\t"                              \
  "movaps %%xmm0, %%xmm3\n\t"                             \
  "mulps 48+" #brec "+%[sc], %%xmm10\n\t"                 \
  "subps %%xmm2, %%xmm3\n\t"                              \
  "addps %%xmm6, %%xmm10\n\t"                             \
  "mov %%eax, %%edx\n\t"                                  \
  "movaps 48+" #brec "+%[sc], %%xmm6\n\t"                 \
  "shr $32, %%rax\n\t"                                    \
  "addps 32+" #brec "+%[sc], %%xmm6\n\t"                  \
  "mov %%ecx, %%r8d\n\t"                                  \
  "mulps 16+" #brec "+%[sc], %%xmm6\n\t"                  \
  "shr $32, %%rcx\n\t"                                    \
  "addps 16+" #brec "+%[sc], %%xmm9\n\t"                  \
  "pand %[expo], %%xmm4\n\t"                              \
  "addps %%xmm9, %%xmm6\n\t"                              \
  QOR_SEXPM1_CUT_A_##V                                    \
  "addps %%xmm6, %%xmm10\n\t"                             \
  QOR_SEXPM1_CUT_B_##V                                    \
  "addps %%xmm10, %%xmm8\n\t"                             \
  QOR_SEXPM1_CUT_C_##V                                    \
  QOR_SEXPM1_SIGN_A_##V(bat)                              \
  "subps %%xmm1, %%xmm0\n\t"                              \
  QOR_SEXPM1_SIGN_B_##V                                   \
  "movaps %%xmm1, 32+" #rec "+%[sc]\n\t"                  \
  QOR_SEXPM1_SIGN_C_##V                                   \
  "subps %%xmm2, %%xmm0\n\t"                              \
  "movups %%xmm8, " #bto "(%%rdi)\n\t"                    \
  QOR_SEXPM1_FRONT_TAIL(rec, V)
// The F way's front half head: n from t = x 64/ln2 + S, with S the
// shifter plus 127 times 64 (the same n: both sums round to the integer
// nearest x 64/ln2 within one binade), and t's bits give what the word of
// n + Z gave: j = n mod 64 in bits 0-5 (masked in the general registers,
// the rows read at scale 8) and m + 127, for the biased exponent, in bits
// 6-13 (shifted into place and masked by xmm14), with no addition of Z.
// What that leaves out raises no flag: n + Z is exact on integers n this
// small, and the sum with either shifter is inexact exactly where
// x 64/ln2 is not an integer, with n = t - S exact.
#define QOR_SEXPM1_FRONT_HEAD_F(at, rec, V) \
  "movups " #at "(%%rsi), %%xmm0\n\t" \
  "movaps %%xmm0, %%xmm1\n\t" \
  "mulps %%xmm13, %%xmm1\n\t" \
  "addps %%xmm11, %%xmm1\n\t" \
  "movaps %%xmm1, %%xmm4\n\t" \
  "subps %%xmm11, %%xmm1\n\t" \
  "movaps %%xmm1, %%xmm2\n\t" \
  "mulps %%xmm15, %%xmm2\n\t" \
  "movq %%xmm4, %%rax\n\t" \
  "pextrq $1, %%xmm4, %%rcx\n\t" \
  "subps %%xmm2, %%xmm0\n\t" \
  "movaps %%xmm1, %%xmm2\n\t" \
  "mulps %%xmm5, %%xmm2\n\t" \
  "pslld $17, %%xmm4\n\t" \
  "movaps %%xmm0, %%xmm3\n\t" \
  "subps %%xmm2, %%xmm3\n\t" \
  "mov %%eax, %%edx\n\t" \
  "shr $32, %%rax\n\t" \
  "and $63, %%edx\n\t" \
  "and $63, %%eax\n\t" \
  "mov %%ecx, %%r8d\n\t" \
  "shr $32, %%rcx\n\t" \
  "and $63, %%r8d\n\t" \
  "and $63, %%ecx\n\t" \
  "pand %%xmm14, %%xmm4\n\t" \
  "movaps %%xmm0, %%xmm1\n\t" \
  "andps %[cut], %%xmm1\n\t" \
  "subps %%xmm1, %%xmm0\n\t" \
  "movaps %%xmm1, 32+" #rec "+%[sc]\n\t" \
  "subps %%xmm2, %%xmm0\n\t"
// The F way's front half with a back half, as QOR_SEXPM1_FRONT_BACK_M.
#define QOR_SEXPM1_FRONT_BACK_F(at, rec, brec, bat, bto, V) \
  "movaps " #brec "+%[sc], %%xmm10\n\t" \
  "movups " #at "(%%rsi), %%xmm0\n\t" \
  "movaps %%xmm10, %%xmm6\n\t" \
  "movaps %%xmm0, %%xmm1\n\t" \
  "addps %%xmm12, %%xmm6\n\t" \
  "mulps %%xmm13, %%xmm1\n\t" \
  "movaps %%xmm6, %%xmm7\n\t" \
  "addps %%xmm11, %%xmm1\n\t" \
  "subps %%xmm12, %%xmm7\n\t" \
  "movaps %%xmm1, %%xmm4\n\t" \
  "movaps %%xmm6, %%xmm8\n\t" \
  "subps %%xmm11, %%xmm1\n\t" \
  "subps %%xmm7, %%xmm8\n\t" \
  "movaps %%xmm1, %%xmm2\n\t" \
  "movaps %%xmm12, %%xmm9\n\t" \
  "mulps %%xmm15, %%xmm2\n\t" \
  "subps %%xmm8, %%xmm9\n\t" \
  "movq %%xmm4, %%rax\n\t" \
  "movaps %%xmm10, %%xmm8\n\t" \
  "pextrq $1, %%xmm4, %%rcx\n\t" \
  "subps %%xmm7, %%xmm8\n\t" \
  "subps %%xmm2, %%xmm0\n\t" \
  "addps %%xmm8, %%xmm9\n\t" \
  "movaps %%xmm1, %%xmm2\n\t" \
  "movaps %%xmm10, %%xmm7\n\t" \
  "mulps %%xmm5, %%xmm2\n\t" \
  "mulps 32+" #brec "+%[sc], %%xmm7\n\t" \
  "pslld $17, %%xmm4\n\t" \
  "movaps %%xmm6, %%xmm8\n\t" \
  "movaps %%xmm0, %%xmm3\n\t" \
  "addps %%xmm7, %%xmm8\n\t" \
  "subps %%xmm2, %%xmm3\n\t" \
  "subps %%xmm8, %%xmm6\n\t" \
  "mov %%eax, %%edx\n\t" \
  "addps %%xmm7, %%xmm6\n\t" \
  "shr $32, %%rax\n\t" \
  "mulps 48+" #brec "+%[sc], %%xmm10\n\t" \
  "and $63, %%edx\n\t" \
  "addps %%xmm6, %%xmm10\n\t" \
  "and $63, %%eax\n\t" \
  "movaps 48+" #brec "+%[sc], %%xmm6\n\t" \
  "mov %%ecx, %%r8d\n\t" \
  "addps 32+" #brec "+%[sc], %%xmm6\n\t" \
  "shr $32, %%rcx\n\t" \
  "mulps 16+" #brec "+%[sc], %%xmm6\n\t" \
  "and $63, %%r8d\n\t" \
  "addps 16+" #brec "+%[sc], %%xmm9\n\t" \
  "and $63, %%ecx\n\t" \
  "addps %%xmm9, %%xmm6\n\t" \
  "pand %%xmm14, %%xmm4\n\t" \
  "addps %%xmm6, %%xmm10\n\t" \
  "movaps %%xmm0, %%xmm1\n\t" \
  "addps %%xmm10, %%xmm8\n\t" \
  "andps %[cut], %%xmm1\n\t" \
  "movups %%xmm8, " #bto "(%%rdi)\n\t" \
  "subps %%xmm1, %%xmm0\n\t" \
  "movaps %%xmm1, 32+" #rec "+%[sc]\n\t" \
  "subps %%xmm2, %%xmm0\n\t" \
  QOR_SEXPM1_FRONT_TAIL(rec, V)
#define QOR_SEXPM1_ROW_SCALE_M
#define QOR_SEXPM1_ROW_SCALE_F ",8"
#define QOR_SEXPM1_FRONTS(rec0, rec1, rec2, rec3, V)                                      \
  QOR_SEXPM1_FRONT(0, rec0, V) QOR_SEXPM1_FRONT(16, rec1, V) QOR_SEXPM1_FRONT(32, rec2, V) \
  QOR_SEXPM1_FRONT(48, rec3, V)
#define QOR_SEXPM1_BACKS(rec0, rec1, rec2, rec3, V)                      \
  QOR_SEXPM1_BACK(rec0, -64, -64, V) QOR_SEXPM1_BACK(rec1, -48, -48, V) \
  QOR_SEXPM1_BACK(rec2, -32, -32, V) QOR_SEXPM1_BACK(rec3, -16, -16, V)
#define QOR_SEXPM1_STEPS(rec0, rec1, rec2, rec3, brec0, brec1, brec2, brec3, V) \
  QOR_SEXPM1_FRONT_BACK_##V(0, rec0, brec0, -64, -64, V)                            \
  QOR_SEXPM1_FRONT_BACK_##V(16, rec1, brec1, -48, -48, V)                           \
  QOR_SEXPM1_FRONT_BACK_##V(32, rec2, brec2, -32, -32, V)                           \
  QOR_SEXPM1_FRONT_BACK_##V(48, rec3, brec3, -16, -16, V)
// The two ways of the loop (V): M for every clean block, F for blocks whose
// every argument is also at least 2^-7 in magnitude. There n is never 0:
// r1h is r1 cut to 12 bits without the lane mask, and the result already
// has the sign of x (its magnitude is at least about 2^-7), so that ORing
// in the argument's sign is left out.
#define QOR_SEXPM1_CUT_A_M "cmpeqps %[zero], %%xmm1\n\t"
#define QOR_SEXPM1_CUT_B_M "por %[cut], %%xmm1\n\t"
#define QOR_SEXPM1_CUT_C_M "andps %%xmm0, %%xmm1\n\t"
#define QOR_SEXPM1_SIGN_A_M(at) "movups " #at "(%%rsi), %%xmm6\n\t"
#define QOR_SEXPM1_SIGN_B_M "andps %[sign], %%xmm6\n\t"
#define QOR_SEXPM1_SIGN_C_M "orps %%xmm6, %%xmm8\n\t"
#define QOR_SEXPM1_CUT_A_F "movaps %%xmm0, %%xmm1\n\t"
#define QOR_SEXPM1_CUT_B_F "andps %[cut], %%xmm1\n\t"
#define QOR_SEXPM1_CUT_C_F
#define QOR_SEXPM1_SIGN_A_F(at)
#define QOR_SEXPM1_SIGN_B_F
#define QOR_SEXPM1_SIGN_C_F
// The block at rsi tested in the general registers: each 64-bit word's two
// magnitude encodings (r10 keeps them) plus 0x7FFFFFFF less the bound's
// (r11) reach bit 31 of their half exactly where they are above it, with
// no carry between the halves; the OR of the block's eight words against
// those two bits (r12). On to the label `out` if any is set.
#define QOR_SEXPM1_GTEST_M(out)      \
  "mov (%%rsi), %%rax\n\t"           \
  "mov 8(%%rsi), %%rcx\n\t"          \
  "mov 16(%%rsi), %%rdx\n\t"         \
  "mov 24(%%rsi), %%r8\n\t"          \
  "and %%r10, %%rax\n\t"             \
  "and %%r10, %%rcx\n\t"             \
  "and %%r10, %%rdx\n\t"             \
  "and %%r10, %%r8\n\t"              \
  "add %%r11, %%rax\n\t"             \
  "add %%r11, %%rcx\n\t"             \
  "add %%r11, %%rdx\n\t"             \
  "add %%r11, %%r8\n\t"              \
  "or %%rcx, %%rax\n\t"              \
  "or %%r8, %%rdx\n\t"               \
  "mov 32(%%rsi), %%rcx\n\t"         \
  "mov 40(%%rsi), %%r8\n\t"          \
  "or %%rdx, %%rax\n\t"              \
  "mov 48(%%rsi), %%rdx\n\t"         \
  "and %%r10, %%rcx\n\t"             \
  "and %%r10, %%r8\n\t"              \
  "and %%r10, %%rdx\n\t"             \
  "add %%r11, %%rcx\n\t"             \
  "add %%r11, %%r8\n\t"              \
  "add %%r11, %%rdx\n\t"             \
  "or %%rcx, %%rax\n\t"              \
  "mov 56(%%rsi), %%rcx\n\t"         \
  "or %%r8, %%rdx\n\t"               \
  "and %%r10, %%rcx\n\t"             \
  "add %%r11, %%rcx\n\t"             \
  "or %%rdx, %%rax\n\t"              \
  "or %%rcx, %%rax\n\t"              \
  "test %%r12, %%rax\n\t"            \
  "jnz " #out "f\n\t"
// Two words at `at0` and `at1` from rsi into the F way's test: each
// word's magnitudes plus r11 ORed into r14, plus r13 ANDed into r15.
#define QOR_SEXPM1_GTEST_F_WORDS(at0, at1) \
  "mov " #at0 "(%%rsi), %%rax\n\t" \
  "mov " #at1 "(%%rsi), %%rcx\n\t" \
  "and %%r10, %%rax\n\t" \
  "and %%r10, %%rcx\n\t" \
  "lea (%%rax,%%r13), %%rdx\n\t" \
  "lea (%%rcx,%%r13), %%r8\n\t" \
  "add %%r11, %%rax\n\t" \
  "add %%r11, %%rcx\n\t" \
  "or %%rax, %%r14\n\t" \
  "and %%rdx, %%r15\n\t" \
  "or %%rcx, %%r14\n\t" \
  "and %%r8, %%r15\n\t"
// The same test for the F way, also on to `out` where a lane's magnitude is
// below 2^-7: its encoding plus 0x80000000 less that of 2^-7 (r13), formed
// by a lea, leaves bit 31 of its half clear exactly there; the AND of those
// sums (r15), inverted, ORed into the OR of the first ones (r14).
#define QOR_SEXPM1_GTEST_F(out) \
  "mov (%%rsi), %%r14\n\t" \
  "mov 8(%%rsi), %%rcx\n\t" \
  "and %%r10, %%r14\n\t" \
  "and %%r10, %%rcx\n\t" \
  "lea (%%r14,%%r13), %%r15\n\t" \
  "lea (%%rcx,%%r13), %%r8\n\t" \
  "add %%r11, %%r14\n\t" \
  "add %%r11, %%rcx\n\t" \
  "or %%rcx, %%r14\n\t" \
  "and %%r8, %%r15\n\t" \
  QOR_SEXPM1_GTEST_F_WORDS(16, 24) QOR_SEXPM1_GTEST_F_WORDS(32, 40) QOR_SEXPM1_GTEST_F_WORDS(48, 56) \
  "not %%r15\n\t" \
  "or %%r15, %%r14\n\t" \
  "test %%r12, %%r14\n\t" \
  "jnz " #out "f\n\t"
// The next block's arguments and results.
#define QOR_SEXPM1_NEXT     \
  "add $64, %%rsi\n\t" \
  "add $64, %%rdi\n\t"
// A round of the loop: on to the label `out` if no block is left or the
// next one is not clean, else its front halves into the records at rec0-3
// and the back halves of the block before from those at brec0-3.
#define QOR_SEXPM1_ROUND(out, rec0, rec1, rec2, rec3, brec0, brec1, brec2, brec3, V) \
  "decl %[left]\n\t"                                                            \
  "jz " #out "f\n\t"                                                            \
  QOR_SEXPM1_GTEST_##V(out)                                                        \
  QOR_SEXPM1_STEPS(rec0, rec1, rec2, rec3, brec0, brec1, brec2, brec3, V)          \
  QOR_SEXPM1_NEXT

// The F way's test also needs 2^-7's encoding plus 0x80000000 in r13.
#define QOR_SEXPM1_GLOW_M
#define QOR_SEXPM1_GLOW_F "mov %[glow], %%r13\n\t"
// The F way's shifter and its xmm14: the exponent field's mask, not Z.
#define QOR_SEXPM1_SHIFTER_M "shifter"
#define QOR_SEXPM1_SHIFTER_F "fshift"
#define QOR_SEXPM1_XMM14_M "z"
#define QOR_SEXPM1_XMM14_F "expo"
// The whole loop for the way V: the first block tested, its front halves,
// then rounds of two blocks until one is not clean or none is left, the
// back halves of the last block stored on the way out (label 9).
#define QOR_SEXPM1_RUN(V)                                          \
  "mov %[gmag], %%r10\n\t"                                         \
  "mov %[gadd], %%r11\n\t"                                         \
  "mov %[gtop], %%r12\n\t"                                         \
  QOR_SEXPM1_GLOW_##V                                              \
  QOR_SEXPM1_GTEST_##V(9)                                          \
  "lea %[tab], %%r9\n\t"                                           \
  "movaps %[" QOR_SEXPM1_SHIFTER_##V "], %%xmm11\n\t"               \
  "movaps %[m1], %%xmm12\n\t"                                      \
  "movaps %[inv], %%xmm13\n\t"                                     \
  "movaps %[" QOR_SEXPM1_XMM14_##V "], %%xmm14\n\t"                \
  "movaps %[hi], %%xmm15\n\t"                                      \
  "movaps %[lo], %%xmm5\n\t"                                       \
  QOR_SEXPM1_FRONTS(0, 64, 128, 192, V)                            \
  QOR_SEXPM1_NEXT                                                  \
  "1:\n\t"                                                         \
  QOR_SEXPM1_ROUND(7, 256, 320, 384, 448, 0, 64, 128, 192, V)      \
  QOR_SEXPM1_ROUND(8, 0, 64, 128, 192, 256, 320, 384, 448, V)      \
  "jmp 1b\n"                                                        \
  "7:\n\t"                                                         \
  QOR_SEXPM1_BACKS(0, 64, 128, 192, V)                             \
  "jmp 9f\n"                                                        \
  "8:\n\t"                                                         \
  QOR_SEXPM1_BACKS(256, 320, 384, 448, V)                          \
  "9:"
// The operands both ways share: the pointers, the count, the records and
// the results written; the table, the constants of the formula and of the
// block test, and the arguments read.
#define QOR_SEXPM1_RUN_OUTPUTS \
  "+S"(in), "+D"(out), [left] "+r"(left), [sc] "=m"(scratch), "+m"(*reinterpret_cast<float(*)[]>(r))
#define QOR_SEXPM1_RUN_INPUTS                                                                             \
  [tab] "m"(tables::sexpm1_ha_pairs), [inv] "m"(kHaRun.inv_ln2_64), [shifter] "m"(kHaRun.shifter),        \
      [hi] "m"(kHaRun.ln2_hi), [lo] "m"(kHaRun.ln2_lo), [z] "m"(kHaRun.z), [rows] "m"(kHaRun.rows),       \
      [expo] "m"(kHaRun.exponent_field), [cut] "m"(kHaRun.cut), [c3] "m"(kHaRun.c3), [c2] "m"(kHaRun.c2), \
      [m1] "m"(kHaRun.minus_one), [gmag] "m"(kHaGprTest.magnitudes), [gadd] "m"(kHaGprTest.above),        \
      [gtop] "m"(kHaGprTest.tops), "m"(*reinterpret_cast<const float(*)[]>(a))

// Up to `blocks` (at least 1) blocks of sixteen from a, results from r, until
// a block holds a lane for the scalar routine: nothing of that block is
// stored (nor any of its arithmetic run). Returns the number of blocks
// stored. The loop takes two blocks a round, so that each step's record is
// fixed: the blocks in turn fill records 0-1 and 2-3 (256 bytes each). A
// block is stored after the next block's arguments are read: r may be a,
// but may not overlap it at any other offset. Out of line: inlined, its
// size moved the compiler's inlining elsewhere in the file (the other
// kernels' instructions changed).
[[gnu::noinline]] int32_t ha_run(const float* a, float* r, int32_t blocks) {
  const float* in = a;
  float* out = r;
  int32_t left = blocks;
  alignas(16) float scratch[kHaRecords * kHaRecordBytes / 4];
  __asm__(QOR_SEXPM1_RUN(M)
          : QOR_SEXPM1_RUN_OUTPUTS
          : QOR_SEXPM1_RUN_INPUTS, [zero] "m"(kHaRun.zero), [sign] "m"(kHaRun.sign)
          : "rax", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
            "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc");
  return static_cast<int32_t>((in - a) / 16);
}

// The same loop for runs of blocks whose every argument is also at least
// 2^-7 in magnitude (the F way): it stops before any other block.
[[gnu::noinline]] int32_t ha_fast_run(const float* a, float* r, int32_t blocks) {
  const float* in = a;
  float* out = r;
  int32_t left = blocks;
  alignas(16) float scratch[kHaRecords * kHaRecordBytes / 4];
  __asm__(QOR_SEXPM1_RUN(F)
          : QOR_SEXPM1_RUN_OUTPUTS
          : QOR_SEXPM1_RUN_INPUTS, [glow] "m"(kHaGprTest.at_least), [fshift] "m"(kHaFastShifter)
          : "rax", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "xmm0", "xmm1", "xmm2",
            "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14",
            "xmm15", "cc");
  return static_cast<int32_t>((in - a) / 16);
}
#undef QOR_SEXPM1_RUN_INPUTS
#undef QOR_SEXPM1_RUN_OUTPUTS
#undef QOR_SEXPM1_RUN
#undef QOR_SEXPM1_GLOW_F
#undef QOR_SEXPM1_GLOW_M
#undef QOR_SEXPM1_ROUND
#undef QOR_SEXPM1_NEXT
#undef QOR_SEXPM1_GTEST_M
#undef QOR_SEXPM1_GTEST_F
#undef QOR_SEXPM1_GTEST_F_WORDS
#undef QOR_SEXPM1_CUT_A_M
#undef QOR_SEXPM1_CUT_B_M
#undef QOR_SEXPM1_CUT_C_M
#undef QOR_SEXPM1_SIGN_A_M
#undef QOR_SEXPM1_SIGN_B_M
#undef QOR_SEXPM1_SIGN_C_M
#undef QOR_SEXPM1_CUT_A_F
#undef QOR_SEXPM1_CUT_B_F
#undef QOR_SEXPM1_CUT_C_F
#undef QOR_SEXPM1_SIGN_A_F
#undef QOR_SEXPM1_SIGN_B_F
#undef QOR_SEXPM1_SIGN_C_F
#undef QOR_SEXPM1_STEPS
#undef QOR_SEXPM1_BACKS
#undef QOR_SEXPM1_FRONTS
#undef QOR_SEXPM1_FRONT_BACK_M
#undef QOR_SEXPM1_FRONT_BACK_F
#undef QOR_SEXPM1_ROW_SCALE_M
#undef QOR_SEXPM1_ROW_SCALE_F
#undef QOR_SEXPM1_SHIFTER_M
#undef QOR_SEXPM1_SHIFTER_F
#undef QOR_SEXPM1_XMM14_M
#undef QOR_SEXPM1_XMM14_F
#undef QOR_SEXPM1_BACK
#undef QOR_SEXPM1_FRONT
#undef QOR_SEXPM1_FRONT_TAIL
#undef QOR_SEXPM1_FRONT_HEAD_M
#undef QOR_SEXPM1_FRONT_HEAD_F
#endif

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
// High accuracy from kHeldFrom elements: blocks of sixteen. Runs of clean
// blocks go through ha_run (above); where that loop is not built (sanitizer
// and clang builds), through steps of eight with one step held
// (held_half_blocks): a step is held after its front half, and its back
// half runs beside the next step's front half. Either way a block with a
// lane for the scalar routine goes the common way (the formula on every
// lane, then the routine on the flagged lanes, lowest first) once the
// blocks before it are stored, and nothing after it is, so that the blocks,
// the flags and what a report sees stored are those of the walk of blocks
// of sixteen the shorter calls take; the last elements go through vectors
// of four as there. Under held_half_blocks the front halves of such a block
// have run by then: their flags are among those its formula raises again,
// and the settling takes back the same ones.
namespace {
constexpr int32_t kHeldVectors = 2;
constexpr int32_t kBlock = 16;
constexpr int32_t kHeldFrom = 32;
struct HaHeld {
  HaTerms<F4> t[kHeldVectors];
};

[[gnu::noinline]] void ha_held(int32_t n, const float* a, float* r) {
  namespace loops = qor_vm::loops;
  const auto formula = [](F4 x) { return ha_formula(x); };
  const auto flags = [](F4 x) { return outside(x); };
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    const auto policy =
        qor_vm::exp_walks::reporting_policy(qor_zam_kernel_sExpm1_callout, a, r, qor_vm::names::sExpm1, frame);
    const auto route = [&](int32_t i) {
      loops::lanewise<F4>(loops::Unit<kBlock>{i, kBlock}, a, r, formula, flags, policy, loops::Fill::kPad, 0.0f);
    };
    int32_t done;
    if constexpr (kHaRunLoop) {
      const int32_t blocks = n / kBlock;
      int32_t b = 0;
      // The M way takes the blocks from one the F way stops at: four after a
      // run of eight blocks or more the F way, else twice as many as the last
      // time (each change of way costs some tens of cycles; arguments often
      // below 2^-7 stay on the M way in long runs).
      int32_t m_blocks = 1;
      while (b < blocks) {
        const int32_t f = ha_fast_run(a + kBlock * b, r + kBlock * b, blocks - b);
        b += f;
        if (b == blocks) break;
        m_blocks = f >= 8 ? 4 : std::min(4 * m_blocks, blocks);
        const int32_t want = std::min(m_blocks, blocks - b);
        const int32_t m = ha_run(a + kBlock * b, r + kBlock * b, want);
        b += m;
        if (m < want) {
          // the block ha_run stopped at holds a lane for the scalar routine
          route(kBlock * b);
          ++b;
        }
      }
      done = kBlock * blocks;
    } else {
      done = qor_vm::loops::held_half_blocks<kBlock, HaHeld>(
          n,
          [&](int32_t i, HaHeld& s) {
            uint32_t flagged = 0;
#pragma GCC unroll 8
            for (int32_t v = 0; v < kHeldVectors; ++v) {
              const F4 x = _mm_loadu_ps(a + i + 4 * v);
              flagged |= outside(x);
              s.t[v] = ha_front(x);
            }
            return flagged == 0;
          },
          [&](const HaHeld& s, int32_t i) {
            // The arguments again for their signs, through an address the
            // compiler cannot match with the first reads (a step is stored
            // after its own back half, so they are unchanged when r is a).
            const float* x = a + i;
            __asm__("" : "+r"(x));
            F4 y[kHeldVectors];
#pragma GCC unroll 8
            for (int32_t v = 0; v < kHeldVectors; ++v) y[v] = ha_back(s.t[v], _mm_loadu_ps(x + 4 * v));
#pragma GCC unroll 8
            for (int32_t v = 0; v < kHeldVectors; ++v) _mm_storeu_ps(r + i + 4 * v, y[v]);
          },
          route);
    }
    loops::walk_from<loops::Blocks<4>, loops::Rest<4>>(n, done, [&](auto unit) {
      loops::lanewise<F4>(unit, a, r, formula, flags, policy, loops::Fill::kPad, 0.0f);
    });
  });
}

// The shorter calls: blocks of sixteen, then single vectors.
[[gnu::noinline]] void ha_short(int32_t n, const float* a, float* r) {
  qor_vm::exp_walks::lanewise_kernel<F4>(
      n, a, r, [](F4 x) { return ha_formula(x); }, [](F4 x) { return outside(x); },
      qor_zam_kernel_sExpm1_callout, qor_vm::names::sExpm1, 0.0f);
}

}  // namespace

// Both ways are tail calls: the entry's frame is that of the way taken.
extern "C" void qor_zam_kernel_sExpm1_HA(int32_t n, const float* a, float* r) {
  if (n >= kHeldFrom) {
    ha_held(n, a, r);
  } else {
    ha_short(n, a, r);
  }
}

extern "C" void qor_zam_kernel_sExpm1_EP(int32_t n, const float* a, float* r) {
  qor_vm::exp_walks::lanewise_kernel<F4>(
      n, a, r, [](F4 x) { return ep_formula(x); }, [](F4 x) { return outside(x); },
      ep_outside, qor_vm::names::sExpm1, 0.0f);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA | kHA, 0.57}, {kEP, 284}};
// The polynomials: the shared record's scalar set (the scalar routine), then
// the kernel's own. n = round(x 32/ln2) leaves |r| <= ln2/64 (enhanced
// performance), n = round(x 64/ln2) |r| <= ln2/128 (high accuracy); the
// float exponential's scalar method takes n = round(x log2 e), |r| <= ln2/2.
constexpr Fit kFits[] = {
    qor_vm::shared_exp::kExp64Fits[1],
    {"ep: e^r - 1 on r", {-0x1.62e42fefa39efp-7, 0x1.62e42fefa39efp-7}, 0x1.4ap-16, Fit::kRelative, nullptr},
    {"ha: e^r - 1 on r", {-0x1.62e42fefa39efp-8, 0x1.62e42fefa39efp-8}, 0x1.eap-30, Fit::kRelative, nullptr},
    {"ep beyond the vector range: e^r on r", {-0x1.62e42fefa39efp-2, 0x1.62e42fefa39efp-2}, 0x1.2ep-23, Fit::kRelative, nullptr},
};
// The sweeps: from where e^x - 1 rounds to -1 to overflow, both sides of 0
// down to where it is x, and the top from the vector bound (86.64).
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{-20.0, 88.73}, {}}, 3000, Sweep::kLinear},
    {kAllSlots, {{0x1p-30, 1.0}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{-1.0, -0x1p-30}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{-104.0, -20.0}, {}}, 200, Sweep::kLinear},
    {kAllSlots, {{86.0, 88.73}, {}}, 500, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(s, Expm1, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, Expm1, UNARY, qor_zam_kernel_sExpm1_HA, qor_zam_kernel_sExpm1_HA,
              qor_zam_kernel_sExpm1_EP, 13.0f, 13.0f, 6.0f)
