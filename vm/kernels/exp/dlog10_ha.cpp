// Double base-10 logarithm, high accuracy (the method of all three kernels is
// described in dlog10.cpp, which holds the others): from 32 elements its
// clean blocks go through a register pipeline. The shorter calls' blocks
// are compiled as in dlog10.cpp, with scheduling before register allocation,
// which interleaves their vectors.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>

#include <emmintrin.h>

#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/register.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/dlog10_constants.h"
#include "vm/kernels/exp/dlog10_tables.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/log_parts.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;
namespace logs = qor_vm::log_parts;
using qor_vm::dlog10::k;

// ---- High accuracy ----------------------------------------------------------------------
template <typename V>
inline V ha_formula(V x, double correction) {
  const logs::RowReduced<V> d = logs::reduce_rows<false, 4>(x);
  // The top 21 fraction bits: with rc a multiple of 2^-21 below 2^-1 the
  // product m_hi rc is exact.
  const V mh = as_value<V>(bits(d.m) & 0xFFFFFFFF80000000ull);
  const V ml = d.m - mh;
  V rc, rc_again, hi, lo;
  logs::row_pair(tables::dlog10_ha_rows, d.offset, 0, rc, rc_again);
  logs::row_pair(tables::dlog10_ha_rows, d.offset, 2, hi, lo);
  const V t = mh * rc - k.a0;  // exact
  const V v = ml * rc;
  const V w = t + v;
  V h = t + (d.e * k.ha_log10_2_hi + hi);
  const V s = d.e * k.ha_log10_2_lo + lo;
  // At 1 the table and exponent parts vanish: v joins the leading sum.
  const auto near_one = s == 0.0;
  h = choose(near_one, h + v, h);
  const V low = choose(near_one, V{} * 0.0, v);
  const V p = k.ha_c[0] + w * (k.ha_c[1] + w * (k.ha_c[2] + w * (k.ha_c[3] + w * k.ha_c[4])));
  return ((((w * p) + s) + low) - correction) + h;
}

}  // namespace

// One element of the high-accuracy kernel; reports by itself.
extern "C" void qor_zam_kernel_dLog10_HA_piece(int32_t index, const double* a, double* r) {
  logs::ha_element<ha_formula<double>>(index, a, r, k.log10_two_52, qor_vm::names::dLog10);
}

namespace {

// ---- The long calls: a four-stage register pipeline -------------------------------------
// The high-accuracy formula in four stages, each vector's values in fixed
// registers: the reduction (m_hi, m_lo, e, and the row offsets in the
// general registers); the rows, t, v, w, H and S; three steps of the
// polynomial and the choice at 1; the last step, the product and the sum,
// and the store. Each pass runs the last stage of vector k - 3 down to the
// first of vector k, so that four independent chains are in flight in the
// order the instructions are issued, with no value on the stack. Every
// operation of the formula is there, on the same operands (a sum or product
// may have its operands swapped, a difference be the sum with the negated
// constant, which gives the same bits).
struct alignas(16) PipeConstants {
  Splat<uint64_t> fraction, one, top_fraction;  // 0, 16, 32
  Splat<uint32_t> base;                         // 48
  Splat<double> minus_a0, log10_2_hi, log10_2_lo, zero;  // 64, 80, 96, 112
  Splat<double> c0, c1, c2, c3, c4;             // 128, 144, 160, 176, 192
  Splat<double> minus_correction;               // 208
};
constexpr PipeConstants kPipe{splat(logs::kFractionMask),
                              splat(logs::kOneBits),
                              splat(uint64_t{0xFFFFFFFF80000000ull}),
                              splat(uint32_t{0x3FF00000u}),
                              splat(-k.a0),
                              splat(k.ha_log10_2_hi),
                              splat(k.ha_log10_2_lo),
                              splat(0.0),
                              splat(k.ha_c[0]),
                              splat(k.ha_c[1]),
                              splat(k.ha_c[2]),
                              splat(k.ha_c[3]),
                              splat(k.ha_c[4]),
                              splat(-0.0)};

// Stage 1 of the vector at OFF(p): m_hi in xmm0, m_lo in xmm1, e in xmm2,
// the row offsets in rax and rdx.
#define DLOG10_STAGE1(OFF) \
  "movupd " #OFF "(%[p]), %%xmm12\n\t" \
  "pshufd $0xdd, %%xmm12, %%xmm2\n\t" \
  "psubd 48(%[kc]), %%xmm2\n\t" \
  "pand (%[kc]), %%xmm12\n\t" \
  "movq %%xmm12, %%rax\n\t" \
  "pextrq $1, %%xmm12, %%rdx\n\t" \
  "psrad $20, %%xmm2\n\t" \
  "por 16(%[kc]), %%xmm12\n\t" \
  "add %[half], %%rax\n\t" \
  "add %[half], %%rdx\n\t" \
  "movdqa %%xmm12, %%xmm0\n\t" \
  "pand 32(%[kc]), %%xmm0\n\t" \
  "shr $43, %%rax\n\t" \
  "shr $43, %%rdx\n\t" \
  "cvtdq2pd %%xmm2, %%xmm2\n\t" \
  "movapd %%xmm12, %%xmm1\n\t" \
  "subpd %%xmm0, %%xmm1\n\t" \
  "shl $5, %%rax\n\t" \
  "shl $5, %%rdx\n\t"
// Stage 2: w in xmm3, v in xmm4, H in xmm5, S in xmm6.
#define DLOG10_STAGE2 \
  "movsd (%[rows],%%rax), %%xmm12\n\t" \
  "movhpd (%[rows],%%rdx), %%xmm12\n\t" \
  "movapd 16(%[rows],%%rax), %%xmm13\n\t" \
  "movapd 16(%[rows],%%rdx), %%xmm14\n\t" \
  "mulpd %%xmm12, %%xmm0\n\t" \
  "movapd %%xmm1, %%xmm4\n\t" \
  "mulpd %%xmm12, %%xmm4\n\t" \
  "movapd %%xmm13, %%xmm15\n\t" \
  "unpcklpd %%xmm14, %%xmm15\n\t" \
  "unpckhpd %%xmm14, %%xmm13\n\t" \
  "addpd 64(%[kc]), %%xmm0\n\t" \
  "movapd %%xmm2, %%xmm6\n\t" \
  "mulpd 96(%[kc]), %%xmm6\n\t" \
  "movapd %%xmm2, %%xmm5\n\t" \
  "mulpd 80(%[kc]), %%xmm5\n\t" \
  "movapd %%xmm0, %%xmm3\n\t" \
  "addpd %%xmm4, %%xmm3\n\t" \
  "addpd %%xmm13, %%xmm6\n\t" \
  "addpd %%xmm15, %%xmm5\n\t" \
  "addpd %%xmm0, %%xmm5\n\t"
// Stage 3: w in xmm7, the polynomial to C1 in xmm8, S in xmm9, H (with v
// at 1) in xmm10, the low part (v, or 0 at 1) in xmm11.
#define DLOG10_STAGE3 \
  "movapd 192(%[kc]), %%xmm8\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "movapd %%xmm6, %%xmm12\n\t" \
  "cmpeqpd 112(%[kc]), %%xmm12\n\t" \
  "movapd %%xmm5, %%xmm10\n\t" \
  "addpd %%xmm4, %%xmm10\n\t" \
  "addpd 176(%[kc]), %%xmm8\n\t" \
  "movapd %%xmm12, %%xmm13\n\t" \
  "andnpd %%xmm5, %%xmm13\n\t" \
  "andpd %%xmm12, %%xmm10\n\t" \
  "movapd %%xmm12, %%xmm11\n\t" \
  "andnpd %%xmm4, %%xmm11\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "orpd %%xmm13, %%xmm10\n\t" \
  "movapd %%xmm3, %%xmm7\n\t" \
  "movapd %%xmm6, %%xmm9\n\t" \
  "addpd 160(%[kc]), %%xmm8\n\t" \
  "mulpd %%xmm3, %%xmm8\n\t" \
  "addpd 144(%[kc]), %%xmm8\n\t"
// Stage 4, stored at OFF(q): the last step of the polynomial, w P, the sum.
#define DLOG10_STAGE4(OFF) \
  "mulpd %%xmm7, %%xmm8\n\t" \
  "addpd 128(%[kc]), %%xmm8\n\t" \
  "mulpd %%xmm7, %%xmm8\n\t" \
  "addpd %%xmm9, %%xmm8\n\t" \
  "addpd %%xmm11, %%xmm8\n\t" \
  "addpd 208(%[kc]), %%xmm8\n\t" \
  "addpd %%xmm10, %%xmm8\n\t" \
  "movupd %%xmm8, " #OFF "(%[q])\n\t"

// The formula on `vectors` vectors (at least four) from in to out. Every
// argument is read before the result three vectors behind it is stored:
// out may be in.
[[gnu::always_inline]] inline void ha_pipeline(const double* in, double* out, int64_t vectors) {
  const double* p = in + 6;
  double* q = out + 6;
  int64_t passes = vectors - 3;
  __asm__ volatile(
      DLOG10_STAGE1(-48)
      DLOG10_STAGE2
      DLOG10_STAGE1(-32)
      DLOG10_STAGE3
      DLOG10_STAGE2
      DLOG10_STAGE1(-16)
      "1:\n\t"
      DLOG10_STAGE4(-48)
      DLOG10_STAGE3
      DLOG10_STAGE2
      DLOG10_STAGE1(0)
      "add $16, %[p]\n\t"
      "add $16, %[q]\n\t"
      "dec %[cnt]\n\t"
      "jnz 1b\n\t"
      DLOG10_STAGE4(-48)
      DLOG10_STAGE3
      DLOG10_STAGE2
      DLOG10_STAGE4(-32)
      DLOG10_STAGE3
      DLOG10_STAGE4(-16)
      : [p] "+r"(p), [q] "+r"(q), [cnt] "+r"(passes)
      : [rows] "r"(tables::dlog10_ha_rows), [kc] "r"(&kPipe), [half] "r"(uint64_t{1} << 42)
      : "rax", "rdx", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
        "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory", "cc");
}
#undef DLOG10_STAGE1
#undef DLOG10_STAGE2
#undef DLOG10_STAGE3
#undef DLOG10_STAGE4

// Whether every lane of the block of eight at x is a positive normal number.
[[gnu::always_inline]] inline bool block_clean(const double* x) {
  I2 all = logs::positive_normal(_mm_loadu_pd(x), DBL_MIN);
#pragma GCC unroll 4
  for (int32_t v = 1; v < 4; ++v) all &= logs::positive_normal(_mm_loadu_pd(x + 2 * v), DBL_MIN);
  return lane_mask(all) == 3u;
}

// The shorter calls: blocks of eight (four vectors computed together), then
// single vectors, then the last element, each block or vector that is not
// all positive normal numbers element by element.
[[gnu::noinline]] void ha_short(int32_t n, const double* a, double* r) {
  logs::ha_kernel(n, a, r, [](D2 x) { return ha_formula(x, 0.0); }, qor_zam_kernel_dLog10_HA_piece);
}

// From kPipelinedFrom elements the walk of the shorter calls with its clean
// blocks taken in runs: from a block whose lanes are all positive normal
// numbers, the clean blocks that follow it (at most kRunBlocks) go through
// the pipeline at once. A block with another lane goes element by element
// after every block before it is stored, its arguments compared with
// themselves first as in the shorter calls' walk; the last elements take
// that walk. What is stored, the flags raised and what a report sees are
// those of the shorter calls.
constexpr int32_t kPipelinedFrom = 32;
constexpr int32_t kRunBlocks = 8;

[[gnu::noinline]] void ha_pipelined(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    int32_t i = 0;
    while (n - i >= 8) {
      int32_t end = i;
      while (n - end >= 8 && end - i < 8 * kRunBlocks && block_clean(a + end)) end += 8;
      if (end > i) {
        ha_pipeline(a + i, r + i, (end - i) / 2);
        i = end;
      } else {
#pragma GCC unroll 4
        for (int32_t v = 0; v < 4; ++v) {
          const D2 x = _mm_loadu_pd(a + i + 2 * v);
          auto same = x == x;
          qor_vm::kernels::settled(same);
        }
        for (int32_t j = 0; j < 8; ++j) qor_zam_kernel_dLog10_HA_piece(i + j, a, r);
        i += 8;
      }
    }
    const int32_t done = i;
    qor_vm::exp_walks::routed_walk<D2>(
        n - done, a + done, r + done, [](D2 x) { return logs::positive_normal(x, DBL_MIN); },
        [](D2 x) { return ha_formula(x, 0.0); },
        [&](int32_t j) { qor_zam_kernel_dLog10_HA_piece(done + j, a, r); });
  });
}

}  // namespace

// Both ways are tail calls: the entry's frame is that of the way taken.
extern "C" void qor_zam_kernel_dLog10_HA(int32_t n, const double* a, double* r) {
  if (n < kPipelinedFrom) {
    ha_short(n, a, r);
  } else {
    ha_pipelined(n, a, r);
  }
}
