// Double hyperbolic tangent r[i] = tanh(a[i]).
//
// The exponent and the leading fraction bits of |x| select an interval; a
// polynomial stored for it is evaluated on |x| and the sign of x put back;
// infinities (+-1) and NaNs (x itself) are settled by a mask select.
//   high accuracy: 60 intervals (8 a binade from 1/8 to 16, then [16, 18),
//     [18, 20) and |x| >= 20), tanh(c + t) = tc + a1 t + ... + a10 t^10 about
//     the interval's centre c, the last two Horner steps compensated (an
//     exact two-sum and a split product) and tanh(c) carried in two parts;
//   low accuracy and enhanced performance (one kernel in both slots): 31
//     intervals (4 a binade), a degree-13 polynomial about the centre in
//     plain Horner.
// Groups of four, then single elements; a longer call first takes steps:
// at high accuracy from 16 elements steps of 8 with one step held (see
// ha_held) and from 24 elements steps of 12 in one asm loop (see ha_run_steps
// and ha_steps), from 32 elements steps of 12 at low accuracy in one asm loop
// (see la_run and la_steps).
// Nothing is ever reported.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/loops/held_steps.h"
#include "vm/kernels/hyp/tanh_common.h"
#include "vm/kernels/hyp/tanh_tables.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::hyp_tables;

constexpr uint64_t kSplitMask = 0xFFFFFFFFF8000000ull;  // 26 significant bits kept

// The record of |x|: ((upper word & mask) - start) >> shift, limited to
// 0 .. last, for each lane; records of 16 doubles. The two indices are formed
// side by side in one vector (max and min in place of tests and branches) and
// read out as one 64-bit word of byte offsets.
QOR_ALWAYS_INLINE RowPair records_of(const double* table, D2 y, int32_t mask, int32_t start, int shift,
                                     int32_t last) {
  const __m128i upper = _mm_shuffle_epi32(_mm_castpd_si128(y), _MM_SHUFFLE(3, 1, 3, 1));
  const __m128i field = _mm_sub_epi32(_mm_and_si128(upper, _mm_set1_epi32(mask)), _mm_set1_epi32(start));
  const __m128i k = _mm_min_epi32(_mm_max_epi32(_mm_srai_epi32(field, shift), _mm_setzero_si128()),
                                  _mm_set1_epi32(last));
  const auto offsets = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_slli_epi32(k, 7)));
  const char* base = reinterpret_cast<const char*>(table);
  return {reinterpret_cast<const double*>(base + static_cast<uint32_t>(offsets)),
          reinterpret_cast<const double*>(base + (offsets >> 32))};
}

// a + b = s + e exactly.
QOR_ALWAYS_INLINE void two_sum(D2 a, D2 b, D2& s, D2& e) {
  s = a + b;
  const D2 g = b - s;
  const D2 v = s + g;
  e = (g + a) + (b - v);
}

// The compensated end of the high-accuracy formula: f2 + q by an exact
// two-sum, its product with t split, f1 added by a second two-sum, then f0.
QOR_ALWAYS_INLINE D2 ha_end(D2 f0, D2 f1, D2 f2, D2 t, D2 q, D2 x) {
  D2 s, e;
  two_sum(f2, q, s, e);
  const D2 s_hi = from_bits(bits(s) & kSplitMask), t_hi = from_bits(bits(t) & kSplitMask);
  const D2 s_lo = e + (s - s_hi), t_lo = t - t_hi;
  const D2 p_hi = s_hi * t_hi;
  const D2 p_lo = (s_lo * t_lo + t_lo * s_hi) + t_hi * s_lo;
  D2 u, e2;
  two_sum(f1, p_hi, u, e2);
  return or_sign(u + ((e2 + p_lo) + f0), sign_of(x));
}

QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  const D2 y = magnitude(x);
  const RowPair rec = records_of(tables::tanh_d_ha_records, y, 0x7FFE0000, 0x3FBE0000, 17, 59);
  D2 f[14];
  for (int k = 0; k < 14; k += 2) rec.fields(k, f[k], f[k + 1]);
  const D2 t = y + f[12];
  D2 q = f[11];
  for (int k = 10; k >= 3; --k) q = f[k] + t * q;
  q = t * q;
  return ha_end(f[0], f[1], f[2], t, q, x);
}

// The same formula in two halves for the held steps: the front finds the
// record of |x| and takes the plain Horner steps, the back the rest.
struct HaPart {
  RowPair rec;
  D2 t, q;
};

QOR_ALWAYS_INLINE HaPart ha_front(D2 x) {
  const D2 y = magnitude(x);
  HaPart h;
  h.rec = records_of(tables::tanh_d_ha_records, y, 0x7FFE0000, 0x3FBE0000, 17, 59);
  D2 f[14];
  for (int k = 2; k < 14; k += 2) h.rec.fields(k, f[k], f[k + 1]);
  h.t = y + f[12];
  D2 q = f[11];
  for (int k = 10; k >= 3; --k) q = f[k] + h.t * q;
  h.q = q;
  return h;
}

QOR_ALWAYS_INLINE D2 ha_back(const HaPart& h, D2 x) {
  D2 f0, f1;
  h.rec.fields(0, f0, f1);
  return ha_end(f0, f1, h.rec.field(2), h.t, h.t * h.q, x);
}

// Under flush-to-zero the low part of the split of |x| below 2^-996 would be
// flushed, and with it the low half of the result's bits. There tanh(x)
// rounds to x (|x| < 2^-27), which the formula gives without flushing; the
// normal x below 2^-900 are taken as their results (a subnormal one reads
// as zero and keeps the formula's zero).
constexpr uint64_t kFlushTiny = std::bit_cast<uint64_t>(0x1p-900);
constexpr uint64_t kSmallestNormal = std::bit_cast<uint64_t>(0x1p-1022);

QOR_ALWAYS_INLINE D2 flush_tiny(D2 x, D2 computed) {
  const I2 m = as_signed(bits(x) & ~kSignBit64);
  const I2 tiny = (m < as_signed(kFlushTiny)) & (m >= as_signed(kSmallestNormal));
  return pick(tiny, x, computed);
}

QOR_ALWAYS_INLINE D2 ha_formula_flush(D2 x) { return flush_tiny(x, ha_formula(x)); }

QOR_ALWAYS_INLINE D2 la_formula(D2 x) {
  const D2 y = magnitude(x);
  const RowPair rec = records_of(tables::tanh_d_la_records, y, 0x7FFC0000, 0x3FBC0000, 18, 30);
  D2 f[16];
  for (int k = 0; k < 16; k += 2) rec.fields(k, f[k], f[k + 1]);
  const D2 t = y * f[15] - f[14];
  D2 p = f[13];
  for (int k = 12; k >= 0; --k) p = f[k] + t * p;
  return or_sign(p, sign_of(x));
}

// A record number ((upper word & mask) - start) >> shift before it is
// limited is at least kLaLast exactly where |x| is at least 20 (the last
// record starts there; infinities and NaNs lie beyond), so a step whose
// numbers all lie below it holds no lane for the loop of the short calls,
// and its numbers need only the lower limit 0 to be those of records_of.
constexpr int32_t kLaLast = 30;
static_assert(((0x40340000 - 0x3FBC0000) >> 18) == kLaLast && (0x40340000 & ~0x7FFC0000) == 0);

// From 20 on both formulas give +-1 by exact steps (the last record's
// constant): the loop raises inexact there.
constexpr uint64_t kSaturated = std::bit_cast<uint64_t>(20.0);

// The loop of the short calls (and of what the held steps leave).
template <bool Flush>
QOR_ALWAYS_INLINE void ha_blocks(int32_t n, const double* a, double* r) {
  if constexpr (Flush) {
    qor_vm::tanh_common::run<D2, kSaturated, 8>(n, a, r, QOR_LANES_FN(ha_formula_flush));
  } else {
    qor_vm::tanh_common::run<D2, kSaturated, 8>(n, a, r, QOR_LANES_FN(ha_formula));
  }
}

// High accuracy on calls of kHaHeldFrom elements and more: steps of 8 with one
// step held, the next step's front half beside the held step's back half
// (one step's chain is longer than the processor's window covers). A step
// with a magnitude from 20 on (or an infinity or a NaN) goes, once the held
// step is stored, through the loop of the short calls on its own eight
// elements, and so do the elements after the last step: each element gets
// what that loop gives it in the whole call (the loop's blocks of 8 start at
// the same elements, and no result depends on its block).
constexpr int32_t kHaHeldFrom = 16;

template <bool Flush>
[[gnu::noinline]] void ha_held(int32_t n, const double* a, double* r) {
  using M = Memory<D2>;
  constexpr int32_t kVectors = 4;
  struct State {
    HaPart h[kVectors];
  };
  const int32_t done = qor_vm::loops::held_steps_alternating<2 * kVectors, State>(
      n,
      [&](int32_t at, State& s) {
        D2 x[kVectors];
        for (int32_t v = 0; v < kVectors; ++v) x[v] = M::load(a + at + 2 * v);
        bool flagged = false;
        for (int32_t v = 0; v < kVectors; ++v) flagged |= qor_vm::tanh_common::any_from(x[v], kSaturated);
        if (flagged) return false;
        for (int32_t v = 0; v < kVectors; ++v) s.h[v] = ha_front(x[v]);
        return true;
      },
      [&](const State& s, int32_t at) {
        for (int32_t v = 0; v < kVectors; ++v) {
          // The argument read again: the held step's elements are stored
          // only here.
          const D2 x = M::load(a + at + 2 * v);
          D2 y = ha_back(s.h[v], x);
          if constexpr (Flush) y = flush_tiny(x, y);
          M::store(r + at + 2 * v, y);
        }
      },
      [&](int32_t at, const State&) { ha_blocks<Flush>(2 * kVectors, a + at, r + at); });
  if (done < n) ha_blocks<Flush>(n - done, a + done, r + done);
}

// High accuracy on calls of kHaStepsFrom elements and more: steps of kHaStep
// elements in one asm loop (ha_run_steps), each step's six vectors side by
// side and the next step's record numbers found among its first Horner
// steps, so that consecutive steps overlap (below kHaStepsFrom the held steps
// of ha_held, whose leftover elements cost less there). A step with a
// magnitude from 20 on (or an infinity or a NaN), found by its largest record
// number before any of its arithmetic, and the elements after the last step
// go through the loop of the short calls (as in ha_held, whose steps start at
// the same elements: no result depends on its block).
constexpr int32_t kHaStepsFrom = 24;
constexpr int32_t kHaStep = 12;
constexpr int32_t kHaLast = 59;
static_assert(((0x40340000 - 0x3FBE0000) >> 17) == kHaLast && (0x40340000 & ~0x7FFE0000) == 0);

struct alignas(16) HaStepConstants {
  uint64_t split[2];
  uint64_t magnitude[2];
  uint64_t sign[2];
  int32_t field_mask[4];
  int32_t field_start[4];
  int32_t below_last[4];
  uint64_t flush_tiny[2];
  uint64_t smallest_normal[2];
};
constexpr HaStepConstants kHaStepConstants = {{kSplitMask, kSplitMask},
                                              {~kSignBit64, ~kSignBit64},
                                              {kSignBit64, kSignBit64},
                                              {0x7FFE0000, 0x7FFE0000, 0x7FFE0000, 0x7FFE0000},
                                              {0x3FBE0000, 0x3FBE0000, 0x3FBE0000, 0x3FBE0000},
                                              {kHaLast - 1, kHaLast - 1, kHaLast - 1, kHaLast - 1},
                                              {kFlushTiny, kFlushTiny},
                                              {kSmallestNormal, kSmallestNormal}};

// Shared by both slots' step loops below.
// Lane 0's and lane 1's record fields at byte offset off in their records
// (fields off / 8 and off / 8 + 1), transposed into xmm12 (the first) and
// into `second`: two loads, a copy and two unpacks. QOR_DTANH_TWO then takes
// the two Horner steps with them, the second field first: acc = acc * t +
// second, acc = acc * t + first.
#define QOR_DTANH_FIELDS(off, pa, pb, second)     \
  "movupd " #off "(%%rdi,%%" #pa "), %%xmm12\n\t" \
  "movupd " #off "(%%rdi,%%" #pb "), %%xmm13\n\t" \
  "movapd %%xmm12, %%" #second "\n\t"             \
  "unpckhpd %%xmm13, %%" #second "\n\t"           \
  "unpcklpd %%xmm13, %%xmm12\n\t"
#define QOR_DTANH_TWO(off, acc, t, pa, pb) \
  QOR_DTANH_FIELDS(off, pa, pb, xmm14)     \
  "mulpd %%" #t ", %%" #acc "\n\t"         \
  "addpd %%xmm14, %%" #acc "\n\t"          \
  "mulpd %%" #t ", %%" #acc "\n\t"         \
  "addpd %%xmm12, %%" #acc "\n\t"
#define QOR_DTANH_ROUND(off)                \
  QOR_DTANH_TWO(off, xmm6, xmm0, rax, rbx)  \
  QOR_DTANH_TWO(off, xmm7, xmm1, rcx, rdx)  \
  QOR_DTANH_TWO(off, xmm8, xmm2, r8, r9)    \
  QOR_DTANH_TWO(off, xmm9, xmm3, r10, r11)  \
  QOR_DTANH_TWO(off, xmm10, xmm4, r12, r13) \
  QOR_DTANH_TWO(off, xmm11, xmm5, r14, r15)
// The record numbers of a vector pair's four lanes (arguments at o0 and o1
// from rsi), ((upper word & mask) - start) >> shift before they are limited,
// taken into the running largest in xmm15 (maxop: movdqa for the first pair,
// pmaxsd for the others), and their byte offsets (limited below by 0) stored
// at slot in the scratch block. The mask drops the sign: no magnitude needed.
#define QOR_DTANH_NUMBERS(o0, o1, slot, maxop, shift) \
  "movupd " #o0 "(%%rsi), %%xmm12\n\t"                \
  "movupd " #o1 "(%%rsi), %%xmm13\n\t"                \
  "shufps $0xdd, %%xmm13, %%xmm12\n\t"                \
  "pand %[fmask], %%xmm12\n\t"                        \
  "psubd %[fstart], %%xmm12\n\t"                      \
  "psrad $" #shift ", %%xmm12\n\t"                    \
  #maxop " %%xmm12, %%xmm15\n\t"                      \
  "pxor %%xmm13, %%xmm13\n\t"                         \
  "pmaxsd %%xmm13, %%xmm12\n\t"                       \
  "pslld $7, %%xmm12\n\t"                             \
  "movdqa %%xmm12, " #slot "+%[offs]\n\t"
// A round with the record numbers of the next step's vector pair taken
// between its first three vectors and its last three.
#define QOR_DTANH_ROUND_AND_NEXT(off, o0, o1, slot, maxop, shift) \
  QOR_DTANH_TWO(off, xmm6, xmm0, rax, rbx)                        \
  QOR_DTANH_TWO(off, xmm7, xmm1, rcx, rdx)                        \
  QOR_DTANH_TWO(off, xmm8, xmm2, r8, r9)                          \
  QOR_DTANH_NUMBERS(o0, o1, slot, maxop, shift)                   \
  QOR_DTANH_TWO(off, xmm9, xmm3, r10, r11)                        \
  QOR_DTANH_TWO(off, xmm10, xmm4, r12, r13)                       \
  QOR_DTANH_TWO(off, xmm11, xmm5, r14, r15)
// Each of a step's six vectors with its registers, M(y, acc, pa, pb): the
// argument (then t) in y, the sum in acc, the record offsets of its two lanes
// in pa and pb.
#define QOR_DTANH_EACH_VECTOR(M) \
  M(xmm0, xmm6, rax, rbx)        \
  M(xmm1, xmm7, rcx, rdx)        \
  M(xmm2, xmm8, r8, r9)          \
  M(xmm3, xmm9, r10, r11)        \
  M(xmm4, xmm10, r12, r13)       \
  M(xmm5, xmm11, r14, r15)
// The step's six argument vectors from rsi into xmm0 to xmm5.
#define QOR_DTANH_LOAD_ARGUMENTS    \
  "movupd (%%rsi), %%xmm0\n\t"   \
  "movupd 16(%%rsi), %%xmm1\n\t" \
  "movupd 32(%%rsi), %%xmm2\n\t" \
  "movupd 48(%%rsi), %%xmm3\n\t" \
  "movupd 64(%%rsi), %%xmm4\n\t" \
  "movupd 80(%%rsi), %%xmm5\n\t"
// The twelve record offsets of the step from the scratch block into the
// general registers (32-bit loads, so zero-extended), and the table's
// address into rdi.
#define QOR_DTANH_OFFSETS              \
  "lea %[tab], %%rdi\n\t"              \
  "mov %[offs], %%eax\n\t"             \
  "mov 4+%[offs], %%ebx\n\t"           \
  "mov 8+%[offs], %%ecx\n\t"           \
  "mov 12+%[offs], %%edx\n\t"          \
  "mov 16+%[offs], %%r8d\n\t"          \
  "mov 20+%[offs], %%r9d\n\t"          \
  "mov 24+%[offs], %%r10d\n\t"         \
  "mov 28+%[offs], %%r11d\n\t"         \
  "mov 32+%[offs], %%r12d\n\t"         \
  "mov 36+%[offs], %%r13d\n\t"         \
  "mov 40+%[offs], %%r14d\n\t"         \
  "mov 44+%[offs], %%r15d\n\t"

// t = y + c (c field 12) in place of y, q = field 11, and the first Horner
// step with field 10.
#define QOR_DTANH_HA_START(y, acc, pa, pb)  \
  "movupd 96(%%rdi,%%" #pa "), %%xmm12\n\t" \
  "movupd 96(%%rdi,%%" #pb "), %%xmm13\n\t" \
  "unpcklpd %%xmm13, %%xmm12\n\t"           \
  "addpd %%xmm12, %%" #y "\n\t"             \
  QOR_DTANH_FIELDS(80, pa, pb, acc)      \
  "mulpd %%" #y ", %%" #acc "\n\t"          \
  "addpd %%xmm12, %%" #acc "\n\t"
// The last plain Horner step (field 3) and the product q = t * q.
#define QOR_DTANH_HA_LAST(acc, t, pa, pb)   \
  "movupd 16(%%rdi,%%" #pa "), %%xmm12\n\t" \
  "movupd 16(%%rdi,%%" #pb "), %%xmm13\n\t" \
  "unpckhpd %%xmm13, %%xmm12\n\t"           \
  "mulpd %%" #t ", %%" #acc "\n\t"          \
  "addpd %%xmm12, %%" #acc "\n\t"           \
  "mulpd %%" #t ", %%" #acc "\n\t"
#define QOR_DTANH_HA_LAST_ROUND            \
  QOR_DTANH_HA_LAST(xmm6, xmm0, rax, rbx)  \
  QOR_DTANH_HA_LAST(xmm7, xmm1, rcx, rdx)  \
  QOR_DTANH_HA_LAST(xmm8, xmm2, r8, r9)    \
  QOR_DTANH_HA_LAST(xmm9, xmm3, r10, r11)  \
  QOR_DTANH_HA_LAST(xmm10, xmm4, r12, r13) \
  QOR_DTANH_HA_LAST(xmm11, xmm5, r14, r15)
// ha_end on one vector (t, q; fields 0, 1 and 2 of its records), in its
// order: s = f2 + q, g = q - s, v = s + g, e = (g + f2) + (q - v); the
// splits of s and t; p_hi = s_hi t_hi, p_lo = (s_lo t_lo + t_lo s_hi) +
// t_hi s_lo; u = f1 + p_hi, g2 = p_hi - u, v2 = u + g2, e2 = (g2 + f1) +
// (p_hi - v2); u + ((e2 + p_lo) + f0) in t.
#define QOR_DTANH_HA_END(t, q, pa, pb)      \
  "movupd 16(%%rdi,%%" #pa "), %%xmm12\n\t" \
  "movupd 16(%%rdi,%%" #pb "), %%xmm13\n\t" \
  "unpcklpd %%xmm13, %%xmm12\n\t"           \
  "movapd %%xmm12, %%xmm13\n\t"             \
  "addpd %%" #q ", %%xmm13\n\t"             \
  "movapd %%" #q ", %%xmm14\n\t"            \
  "subpd %%xmm13, %%xmm14\n\t"              \
  "movapd %%xmm13, %%xmm15\n\t"             \
  "addpd %%xmm14, %%xmm15\n\t"              \
  "addpd %%xmm12, %%xmm14\n\t"              \
  "subpd %%xmm15, %%" #q "\n\t"             \
  "addpd %%" #q ", %%xmm14\n\t"             \
  "movapd %%xmm13, %%xmm12\n\t"             \
  "andpd %[split], %%xmm12\n\t"             \
  "movapd %%" #t ", %%xmm15\n\t"            \
  "andpd %[split], %%xmm15\n\t"             \
  "subpd %%xmm12, %%xmm13\n\t"              \
  "addpd %%xmm14, %%xmm13\n\t"              \
  "subpd %%xmm15, %%" #t "\n\t"             \
  "movapd %%xmm12, %%xmm14\n\t"             \
  "mulpd %%xmm15, %%xmm14\n\t"              \
  "movapd %%xmm13, %%" #q "\n\t"            \
  "mulpd %%" #t ", %%" #q "\n\t"            \
  "mulpd %%xmm12, %%" #t "\n\t"             \
  "addpd %%" #t ", %%" #q "\n\t"            \
  "mulpd %%xmm13, %%xmm15\n\t"              \
  "addpd %%xmm15, %%" #q "\n\t"             \
  "movupd (%%rdi,%%" #pa "), %%xmm12\n\t"   \
  "movupd (%%rdi,%%" #pb "), %%xmm13\n\t"   \
  "movapd %%xmm12, %%xmm15\n\t"             \
  "unpcklpd %%xmm13, %%xmm12\n\t"           \
  "unpckhpd %%xmm13, %%xmm15\n\t"           \
  "movapd %%xmm15, %%" #t "\n\t"            \
  "addpd %%xmm14, %%" #t "\n\t"             \
  "movapd %%xmm14, %%xmm13\n\t"             \
  "subpd %%" #t ", %%xmm13\n\t"             \
  "addpd %%xmm13, %%xmm15\n\t"              \
  "addpd %%" #t ", %%xmm13\n\t"             \
  "subpd %%xmm13, %%xmm14\n\t"              \
  "addpd %%xmm14, %%xmm15\n\t"              \
  "addpd %%" #q ", %%xmm15\n\t"             \
  "addpd %%xmm12, %%xmm15\n\t"              \
  "addpd %%xmm15, %%" #t "\n\t"
// The sign of the argument (read again at `at` from rsi) onto the result t,
// and the store at `at` from the output.
#define QOR_DTANH_HA_PUT(at, t)        \
  "movupd " #at "(%%rsi), %%xmm12\n\t" \
  "andpd %[sign], %%xmm12\n\t"         \
  "orpd %%xmm12, %%" #t "\n\t"         \
  "movupd %%" #t ", " #at "(%%rdi)\n\t"
// The same under flush-to-zero, with flush_tiny's select: the argument in
// place of the result where its magnitude's encoding m is below kFlushTiny's
// and not below kSmallestNormal's.
#define QOR_DTANH_HA_PUT_FLUSH(at, t)  \
  "movupd " #at "(%%rsi), %%xmm15\n\t" \
  "movapd %%xmm15, %%xmm12\n\t"        \
  "andpd %[sign], %%xmm12\n\t"         \
  "orpd %%xmm12, %%" #t "\n\t"         \
  "movapd %%xmm15, %%xmm12\n\t"        \
  "pand %[mag], %%xmm12\n\t"           \
  "movdqa %[tiny], %%xmm13\n\t"        \
  "pcmpgtq %%xmm12, %%xmm13\n\t"       \
  "movdqa %[normal], %%xmm14\n\t"      \
  "pcmpgtq %%xmm12, %%xmm14\n\t"       \
  "pandn %%xmm13, %%xmm14\n\t"         \
  "pand %%xmm14, %%xmm15\n\t"          \
  "pandn %%" #t ", %%xmm14\n\t"        \
  "por %%xmm15, %%xmm14\n\t"           \
  "movupd %%xmm14, " #at "(%%rdi)\n\t"
// The record numbers of the high-accuracy records: shift 17.
#define QOR_DTANH_HA_NUMBERS(o0, o1, slot, maxop) QOR_DTANH_NUMBERS(o0, o1, slot, maxop, 17)
// Whether a number tested lies from the last record's on: the compare's
// mask kept in the scratch block after the offsets.
#define QOR_DTANH_HA_FLAGGED      \
  "pcmpgtd %[below], %%xmm15\n\t" \
  "movdqa %%xmm15, 48+%[offs]\n\t"
// The step at rsi: the twelve record offsets from the scratch block into the
// general registers, the magnitudes, t and the first Horner step.
#define QOR_DTANH_HA_BEGIN                  \
  QOR_DTANH_OFFSETS                         \
  QOR_DTANH_LOAD_ARGUMENTS                  \
  "andpd %[mag], %%xmm0\n\t"                \
  "andpd %[mag], %%xmm1\n\t"                \
  "andpd %[mag], %%xmm2\n\t"                \
  "andpd %[mag], %%xmm3\n\t"                \
  "andpd %[mag], %%xmm4\n\t"                \
  "andpd %[mag], %%xmm5\n\t"                \
  QOR_DTANH_EACH_VECTOR(QOR_DTANH_HA_START)
#define QOR_DTANH_HA_ROUND_AND_NEXT(off, o0, o1, slot, maxop) \
  QOR_DTANH_ROUND_AND_NEXT(off, o0, o1, slot, maxop, 17)
#define QOR_DTANH_HA_FINISH(put)          \
  QOR_DTANH_EACH_VECTOR(QOR_DTANH_HA_END) \
  "mov %[out], %%rdi\n\t"                 \
  put(0, xmm0)                            \
  put(16, xmm1)                           \
  put(32, xmm2)                           \
  put(48, xmm3)                           \
  put(64, xmm4)                           \
  put(80, xmm5)                           \
  "add $96, %%rsi\n\t"                    \
  "addq $96, %[out]\n\t"
// The loop, each result put by `put`.
#define QOR_DTANH_HA_LOOP(put)                          \
  QOR_DTANH_HA_NUMBERS(0, 16, 0, movdqa)                \
  QOR_DTANH_HA_NUMBERS(32, 48, 16, pmaxsd)              \
  QOR_DTANH_HA_NUMBERS(64, 80, 32, pmaxsd)              \
  "pcmpgtd %[below], %%xmm15\n\t"                       \
  "pmovmskb %%xmm15, %%eax\n\t"                         \
  "test %%eax, %%eax\n\t"                               \
  "jnz 9f\n\t"                                          \
  "cmpl $1, %[left]\n\t"                                \
  "je 3f\n"                                             \
  "1:\n\t"                                              \
  QOR_DTANH_HA_BEGIN                                    \
  QOR_DTANH_HA_ROUND_AND_NEXT(64, 96, 112, 0, movdqa)   \
  QOR_DTANH_HA_ROUND_AND_NEXT(48, 128, 144, 16, pmaxsd) \
  QOR_DTANH_HA_ROUND_AND_NEXT(32, 160, 176, 32, pmaxsd) \
  QOR_DTANH_HA_FLAGGED                                  \
  QOR_DTANH_HA_LAST_ROUND                               \
  QOR_DTANH_HA_FINISH(put)                              \
  "movdqa 48+%[offs], %%xmm12\n\t"                      \
  "pmovmskb %%xmm12, %%eax\n\t"                         \
  "test %%eax, %%eax\n\t"                               \
  "jnz 9f\n\t"                                          \
  "decl %[left]\n\t"                                    \
  "cmpl $1, %[left]\n\t"                                \
  "jne 1b\n"                                            \
  "3:\n\t"                                              \
  QOR_DTANH_HA_BEGIN                                    \
  QOR_DTANH_ROUND(64)                                \
  QOR_DTANH_ROUND(48)                                \
  QOR_DTANH_ROUND(32)                                \
  QOR_DTANH_HA_LAST_ROUND                               \
  QOR_DTANH_HA_FINISH(put)                              \
  "9:"
#define QOR_DTANH_HA_OPERANDS                                                                                     \
  : "+S"(in), [out] "+m"(out), [left] "+m"(left), [offs] "=m"(offsets), "+m"(*reinterpret_cast<double(*)[]>(r))   \
  : [tab] "m"(tables::tanh_d_ha_records), [sign] "m"(kHaStepConstants.sign), [split] "m"(kHaStepConstants.split), \
    [mag] "m"(kHaStepConstants.magnitude), [fmask] "m"(kHaStepConstants.field_mask),                              \
    [fstart] "m"(kHaStepConstants.field_start), [below] "m"(kHaStepConstants.below_last),                         \
    [tiny] "m"(kHaStepConstants.flush_tiny), [normal] "m"(kHaStepConstants.smallest_normal),                      \
    "m"(*reinterpret_cast<const double(*)[]>(a))                                                                  \
  : "rax", "rbx", "rcx", "rdx", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "xmm0", "xmm1",      \
    "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14",  \
    "xmm15", "cc"
// Up to `steps` (at least 1) steps of twelve elements from a, results from r,
// until a step holds a magnitude of at least 20 (or an infinity or a NaN):
// nothing of that step is stored. Returns the number of steps stored. Each
// lane takes ha_formula's operations in its order (the products and the
// sums of two terms are commutative), and under flush-to-zero flush_tiny's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
// Sanitizer builds keep the frame pointer and clang (the fuzzing targets)
// takes no memory operand of unknown extent: those builds keep ha_held.
constexpr bool kHaAsmSteps = false;
template <bool Flush>
QOR_ALWAYS_INLINE int32_t ha_run_steps(const double*, double*, int32_t) { return 0; }
#else
constexpr bool kHaAsmSteps = true;
template <bool Flush>
QOR_ALWAYS_INLINE int32_t ha_run_steps(const double* a, double* r, int32_t steps) {
  const double* in = a;
  double* out = r;
  int32_t left = steps;
  alignas(16) int32_t offsets[16];
  if constexpr (Flush) {
    __asm__(QOR_DTANH_HA_LOOP(QOR_DTANH_HA_PUT_FLUSH) QOR_DTANH_HA_OPERANDS);
  } else {
    __asm__(QOR_DTANH_HA_LOOP(QOR_DTANH_HA_PUT) QOR_DTANH_HA_OPERANDS);
  }
  return static_cast<int32_t>((in - a) / kHaStep);
}
#endif
#undef QOR_DTANH_HA_OPERANDS
#undef QOR_DTANH_HA_LOOP
#undef QOR_DTANH_HA_PUT_FLUSH
#undef QOR_DTANH_HA_PUT
#undef QOR_DTANH_HA_FINISH
#undef QOR_DTANH_HA_ROUND_AND_NEXT
#undef QOR_DTANH_HA_BEGIN
#undef QOR_DTANH_HA_FLAGGED
#undef QOR_DTANH_HA_NUMBERS
#undef QOR_DTANH_HA_END
#undef QOR_DTANH_HA_LAST_ROUND
#undef QOR_DTANH_HA_LAST
#undef QOR_DTANH_HA_START

template <bool Flush>
[[gnu::noinline]] void ha_steps(int32_t n, const double* a, double* r) {
  const int32_t steps = n / kHaStep;
  int32_t s = 0;
  while (s < steps) {
    s += ha_run_steps<Flush>(a + s * kHaStep, r + s * kHaStep, steps - s);
    if (s < steps) {
      // the step ha_run_steps stopped at holds a magnitude from 20 on
      ha_blocks<Flush>(kHaStep, a + s * kHaStep, r + s * kHaStep);
      ++s;
    }
  }
  if (steps * kHaStep < n) ha_blocks<Flush>(n - steps * kHaStep, a + steps * kHaStep, r + steps * kHaStep);
}

template <bool Flush>
QOR_ALWAYS_INLINE void ha_run(int32_t n, const double* a, double* r) {
  if (n < kHaHeldFrom) {
    ha_blocks<Flush>(n, a, r);
  } else if (kHaAsmSteps && n >= kHaStepsFrom) {
    ha_steps<Flush>(n, a, r);
  } else {
    ha_held<Flush>(n, a, r);
  }
}

// Low accuracy (and enhanced performance) on calls of kLaStepsFrom elements and
// more: steps of kLaStep elements in one asm loop (la_run), each step's six
// vectors operation by operation side by side and the next step's record
// numbers found among them; a step with a magnitude from 20 on (or an
// infinity or a NaN), found by its largest record number before any of its
// arithmetic, and the elements after the last step go through the loop of
// the short calls.
// Copy keeps the short calls' loop (0, 2) apart from the one inside the
// long calls (1), so that each stays inlined where it is used.
constexpr int32_t kLaStepsFrom = 32;
constexpr int32_t kLaStep = 12;

template <int Copy>
QOR_ALWAYS_INLINE void la_blocks(int32_t n, const double* a, double* r) {
  qor_vm::tanh_common::run<D2, kSaturated, 8>(n, a, r, QOR_LANES_FN(la_formula));
}

struct alignas(16) LaStepConstants {
  double scale[2];
  uint64_t magnitude[2];
  uint64_t sign[2];
  int32_t field_mask[4];
  int32_t field_start[4];
  int32_t below_last[4];
};
constexpr LaStepConstants kLaStepConstants = {{1.0, 1.0},
                                              {~kSignBit64, ~kSignBit64},
                                              {kSignBit64, kSignBit64},
                                              {0x7FFC0000, 0x7FFC0000, 0x7FFC0000, 0x7FFC0000},
                                              {0x3FBC0000, 0x3FBC0000, 0x3FBC0000, 0x3FBC0000},
                                              {kLaLast - 1, kLaLast - 1, kLaLast - 1, kLaLast - 1}};

// Every record a step reads (those below kLaLast) holds the scale m = 1:
// la_run multiplies by that value from a register instead of reading it
// from the two records.
constexpr bool la_scales_are_one() {
  for (int32_t k = 0; k < kLaLast; ++k)
    if (tables::tanh_d_la_records[16 * k + 15] != 1.0) return false;
  return true;
}
static_assert(la_scales_are_one());

// t = y * m - c (m in xmm15, c field 14) in place of y, and the sum's start
// in acc: field 13, then the first Horner step with field 12.
#define QOR_DTANH_LA_START(y, acc, pa, pb)        \
  "movupd 112(%%rdi,%%" #pa "), %%xmm12\n\t"     \
  "movupd 112(%%rdi,%%" #pb "), %%xmm13\n\t"     \
  "unpcklpd %%xmm13, %%xmm12\n\t"                \
  "mulpd %%xmm15, %%" #y "\n\t"                  \
  "subpd %%xmm12, %%" #y "\n\t"                  \
  QOR_DTANH_FIELDS(96, pa, pb, acc)              \
  "mulpd %%" #y ", %%" #acc "\n\t"         \
  "addpd %%xmm12, %%" #acc "\n\t"
// The record numbers of the low-accuracy records: shift 18.
#define QOR_DTANH_LA_NUMBERS(o0, o1, slot, maxop) QOR_DTANH_NUMBERS(o0, o1, slot, maxop, 18)
// Whether a number of the step tested lies from the last record's on: eax
// not 0.
#define QOR_DTANH_LA_FLAGGED        \
  "pcmpgtd %[below], %%xmm15\n\t"   \
  "pmovmskb %%xmm15, %%eax\n\t"
// The step at rsi: the twelve record offsets from the scratch block into the
// general registers (32-bit loads, so zero-extended), the magnitudes, t and
// the sums' start.
#define QOR_DTANH_LA_BEGIN                  \
  QOR_DTANH_OFFSETS                         \
  "movapd %[mag], %%xmm13\n\t"              \
  QOR_DTANH_LOAD_ARGUMENTS                  \
  "andpd %%xmm13, %%xmm0\n\t"               \
  "andpd %%xmm13, %%xmm1\n\t"               \
  "andpd %%xmm13, %%xmm2\n\t"               \
  "andpd %%xmm13, %%xmm3\n\t"               \
  "andpd %%xmm13, %%xmm4\n\t"               \
  "andpd %%xmm13, %%xmm5\n\t"               \
  "movapd %[scale], %%xmm15\n\t"            \
  QOR_DTANH_EACH_VECTOR(QOR_DTANH_LA_START)
#define QOR_DTANH_LA_ROUND_AND_NEXT(off, o0, o1, slot, maxop) \
  QOR_DTANH_ROUND_AND_NEXT(off, o0, o1, slot, maxop, 18)
// The sign of the argument (read again) onto the result, and the store.
#define QOR_DTANH_LA_STORE(at, acc)         \
  "movupd " #at "(%%rsi), %%xmm12\n\t"      \
  "andpd %%xmm15, %%xmm12\n\t"              \
  "por %%xmm12, %%" #acc "\n\t"             \
  "movups %%" #acc ", " #at "(%%rdi)\n\t"
#define QOR_DTANH_LA_END                \
  "mov %[out], %%rdi\n\t"               \
  "movapd %[sign], %%xmm15\n\t"         \
  QOR_DTANH_LA_STORE(0, xmm6)           \
  QOR_DTANH_LA_STORE(16, xmm7)          \
  QOR_DTANH_LA_STORE(32, xmm8)          \
  QOR_DTANH_LA_STORE(48, xmm9)          \
  QOR_DTANH_LA_STORE(64, xmm10)         \
  QOR_DTANH_LA_STORE(80, xmm11)         \
  "add $96, %%rsi\n\t"                  \
  "addq $96, %[out]\n\t"

// Up to `steps` (at least 1) steps of twelve elements from a, results from
// r, until a step holds a magnitude of at least 20 (or an infinity or a NaN):
// nothing of that step is stored. Returns the number of steps stored. Each
// lane takes la_formula's operations in its order (y * m - c, then p = p * t
// + f_k from f_13 down; the products are commutative). All six vectors'
// record offsets live in the general registers and each vector's t and sum
// in two vector registers (left to itself the compiler keeps fewer in
// registers and copies them through the stack); the record numbers of the
// next step are found, and tested, among the current step's Horner steps.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
// Sanitizer builds keep the frame pointer, which leaves the asm loop one
// general register short, and clang (which builds the fuzzing targets)
// takes no memory operand of unknown extent: every step goes the
// per-block way there, with the same results.
QOR_ALWAYS_INLINE int32_t la_run(const double*, double*, int32_t) { return 0; }
#else
QOR_ALWAYS_INLINE int32_t la_run(const double* a, double* r, int32_t steps) {
  const double* in = a;
  double* out = r;
  int32_t left = steps;
  alignas(16) int32_t offsets[kLaStep];
  __asm__(
      QOR_DTANH_LA_NUMBERS(0, 16, 0, movdqa)
      QOR_DTANH_LA_NUMBERS(32, 48, 16, pmaxsd)
      QOR_DTANH_LA_NUMBERS(64, 80, 32, pmaxsd)
      QOR_DTANH_LA_FLAGGED
      "test %%eax, %%eax\n\t"
      "jnz 9f\n\t"
      "cmpl $1, %[left]\n\t"
      "je 3f\n"
      "1:\n\t"
      QOR_DTANH_LA_BEGIN
      QOR_DTANH_LA_ROUND_AND_NEXT(80, 96, 112, 0, movdqa)
      QOR_DTANH_LA_ROUND_AND_NEXT(64, 128, 144, 16, pmaxsd)
      QOR_DTANH_LA_ROUND_AND_NEXT(48, 160, 176, 32, pmaxsd)
      QOR_DTANH_ROUND(32)
      QOR_DTANH_ROUND(16)
      QOR_DTANH_ROUND(0)
      QOR_DTANH_LA_FLAGGED
      QOR_DTANH_LA_END
      "test %%eax, %%eax\n\t"
      "jnz 9f\n\t"
      "decl %[left]\n\t"
      "cmpl $1, %[left]\n\t"
      "jne 1b\n"
      "3:\n\t"
      QOR_DTANH_LA_BEGIN
      QOR_DTANH_ROUND(80)
      QOR_DTANH_ROUND(64)
      QOR_DTANH_ROUND(48)
      QOR_DTANH_ROUND(32)
      QOR_DTANH_ROUND(16)
      QOR_DTANH_ROUND(0)
      QOR_DTANH_LA_END
      "9:"
      : "+S"(in), [out] "+m"(out), [left] "+m"(left), [offs] "=m"(offsets),
        "+m"(*reinterpret_cast<double(*)[]>(r))
      : [tab] "m"(tables::tanh_d_la_records), [sign] "m"(kLaStepConstants.sign),
        [scale] "m"(kLaStepConstants.scale), [mag] "m"(kLaStepConstants.magnitude),
        [fmask] "m"(kLaStepConstants.field_mask), [fstart] "m"(kLaStepConstants.field_start),
        [below] "m"(kLaStepConstants.below_last), "m"(*reinterpret_cast<const double(*)[]>(a))
      : "rax", "rbx", "rcx", "rdx", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "xmm0", "xmm1",
        "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14",
        "xmm15", "cc");
  return static_cast<int32_t>((in - a) / kLaStep);
}
#endif
#undef QOR_DTANH_LA_END
#undef QOR_DTANH_LA_ROUND_AND_NEXT
#undef QOR_DTANH_LA_BEGIN
#undef QOR_DTANH_LA_FLAGGED
#undef QOR_DTANH_LA_NUMBERS
#undef QOR_DTANH_LA_STORE
#undef QOR_DTANH_LA_START
#undef QOR_DTANH_OFFSETS
#undef QOR_DTANH_LOAD_ARGUMENTS
#undef QOR_DTANH_EACH_VECTOR
#undef QOR_DTANH_ROUND_AND_NEXT
#undef QOR_DTANH_NUMBERS
#undef QOR_DTANH_ROUND
#undef QOR_DTANH_TWO
#undef QOR_DTANH_FIELDS

[[gnu::noinline]] void la_steps(int32_t n, const double* a, double* r) {
  const int32_t steps = n / kLaStep;
  int32_t s = 0;
  while (s < steps) {
    s += la_run(a + s * kLaStep, r + s * kLaStep, steps - s);
    if (s < steps) {
      // the step la_run stopped at holds a magnitude from 20 on
      la_blocks<1>(kLaStep, a + s * kLaStep, r + s * kLaStep);
      ++s;
    }
  }
  if (steps * kLaStep < n) la_blocks<1>(n - steps * kLaStep, a + steps * kLaStep, r + steps * kLaStep);
}

}  // namespace

extern "C" void qor_zam_kernel_dTanh_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      ha_run<true>(n, a, r);
    else
      ha_run<false>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_dTanh_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n < 8) la_blocks<0>(n, a, r);
    else if (n < kLaStepsFrom) la_blocks<2>(n, a, r);
    else la_steps(n, a, r);
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over the hard cases
// and over 7 x 10^6 random arguments against MPFR (the long sweep's sample
// and six more), rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA | kEP, 1.4}, {kHA, 0.76}};
// The sweeps: both signs by magnitude from 2^-60 to past 20, where tanh x
// rounds to 1, through every interval, and the range about 0.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-60, 22.0}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-22.0, -0x1p-60}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-22.0, 22.0}, {}}, 2000, Sweep::kLinear},
};
}  // namespace
// The records' fits: the generator's rows beside the tables.
QOR_VM_ACCURACY(d, Tanh, kBounds, {}, kSweeps, qor_vm::hyp_tables::tanh_d_fits)

QOR_VM_FAMILY(d, Tanh, UNARY, qor_zam_kernel_dTanh_LA, qor_zam_kernel_dTanh_HA, qor_zam_kernel_dTanh_LA, 25.05f,
              30.55f, 25.05f)
