// High accuracy of the double sine kernel for long calls: the blocks of
// eight, routes, reports and results of held_table_blocks (dtrig_lanes.h),
// but a run of clean steps taken by a three-stage register pipeline written
// as one asm loop, as the cosine's (dtrig_ha_pipeline.h) takes its steps.
// Each pass of the loop computes three vectors one stage apart: the
// reconstruction's sums of vector j - 2, then the table rows and the
// leading sum of vector j - 1 side by side with the reduction of vector j,
// operation by operation. Every value a stage hands to the next lives in
// fixed registers (b and l in two sets taken in turn), so nothing is
// spilled. Every element goes through the operations of the sine's formula:
// the reduction of |x| by pi/256 in three parts, the reconstruction from
// table row N, and the sign of x put on the result, each with the operands
// it has there. A step of eight elements is one block of the kernel: a
// flagged step is computed whole by the table method.
// Also the macro that writes the high-accuracy entry with this loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/kernels/trig/dtrig_ha_pipeline.h"

namespace qor_vm::dtrig {

// The constants the pipeline reads, each in both lanes, at the offsets the
// instructions name: the cosine pipeline's (at the offsets it asserts), then
// the mask of the magnitude.
struct alignas(16) SinHaPipelineConstants {
  HaPipelineConstants cos;
  uint64_t abs[2];
};
inline constexpr SinHaPipelineConstants kSinHaPipeline{
    .cos = kHaPipeline,
    .abs = {trig_lanes::kAbsMask, trig_lanes::kAbsMask},
};
static_assert(offsetof(SinHaPipelineConstants, cos) == 0);
static_assert(offsetof(SinHaPipelineConstants, abs) == 160);

// The sine's own steps in the cosine's pipeline (QOR_DTRIG_HA_SUMS,
// QOR_DTRIG_HA_REDUCE, QOR_DTRIG_HA_ROWS_REDUCE): the sums put the sign bit
// of x on the result in the general registers (r8 and r9, free outside the
// steps' test): the top byte of each argument masked to its sign bit, read
// before its result is stored over it (r may be a), is xored into the top
// byte of the stored result, the same bits the vector xor gave. The vector
// units are the loop's limit (the adds' two pipes above all, which logic
// operations and shuffles share), so the two vector operations and the load
// this takes off them are worth the byte stores (about 4 % at n = 1000).
// The reduction takes |x| (x = |a|) and the rows' byte offsets from the low
// bits of t as they are: SIN moves t's two words to the general registers
// as the cosine does; SINW, for long runs, stores t and reads its words back
// in the general registers, which takes one more shuffle off the vector
// units (about 1 %) but adds the store's latency to each step, which a
// short run feels (about 3 % at n = 16).
#define QOR_DTRIG_HA_SIGN_LOAD_SIN      \
  "movzbl -25(%[a],%[k]), %%r8d\n\t" \
  "movzbl -17(%[a],%[k]), %%r9d\n\t"
#define QOR_DTRIG_HA_SIGN_MASK_SIN \
  "and $0x80, %%r8d\n\t"         \
  "and $0x80, %%r9d\n\t"
#define QOR_DTRIG_HA_SIGN_PUT_SIN
#define QOR_DTRIG_HA_SIGN_STORE_SIN      \
  "xor %%r8b, -25(%[r],%[k])\n\t" \
  "xor %%r9b, -17(%[r],%[k])\n\t"
#define QOR_DTRIG_HA_ABS_SIN(L) "andpd 160(%[c]), " L "\n\t"
#define QOR_DTRIG_HA_TURN_SIN(O0, O1)
#define QOR_DTRIG_HA_INDEX_LO_SIN(O0) "movq %%xmm4, %[" O0 "]\n\t"
#define QOR_DTRIG_HA_INDEX_HI_SIN(O1) "pextrq $1, %%xmm4, %[" O1 "]\n\t"
#define QOR_DTRIG_HA_LOCALS_SIN
#define QOR_DTRIG_HA_OUTPUTS_SIN

#define QOR_DTRIG_HA_SIGN_LOAD_SINW QOR_DTRIG_HA_SIGN_LOAD_SIN
#define QOR_DTRIG_HA_SIGN_MASK_SINW QOR_DTRIG_HA_SIGN_MASK_SIN
#define QOR_DTRIG_HA_SIGN_PUT_SINW QOR_DTRIG_HA_SIGN_PUT_SIN
#define QOR_DTRIG_HA_SIGN_STORE_SINW QOR_DTRIG_HA_SIGN_STORE_SIN
#define QOR_DTRIG_HA_ABS_SINW(L) QOR_DTRIG_HA_ABS_SIN(L)
#define QOR_DTRIG_HA_TURN_SINW(O0, O1)
#define QOR_DTRIG_HA_INDEX_LO_SINW(O0) \
  "movapd %%xmm4, %[x]\n\t"         \
  "mov %[x], %k[" O0 "]\n\t"
#define QOR_DTRIG_HA_INDEX_HI_SINW(O1) "mov 8+%[x], %k[" O1 "]\n\t"
#define QOR_DTRIG_HA_LOCALS_SINW alignas(16) uint64_t words[2];
#define QOR_DTRIG_HA_OUTPUTS_SINW , [x] "=m"(words)

QOR_DTRIG_HA_PIPELINE_RUN(sin_ha_pipeline_run_short, SIN, kSinHaPipeline)
QOR_DTRIG_HA_PIPELINE_RUN(sin_ha_pipeline_run_long, SINW, kSinHaPipeline)

// A run of up to `steps` steps: SINW's loop from kSinLongRun steps on.
inline constexpr int64_t kSinLongRun = 8;
[[gnu::always_inline]] inline int32_t sin_ha_pipeline_run(const double* a, double* r, int64_t steps) {
  if (steps >= kSinLongRun) return sin_ha_pipeline_run_long(a, r, steps);
  return sin_ha_pipeline_run_short(a, r, steps);
}

// The whole call: the steps from eight elements by pipelined_steps
// (dtrig_ha_pipeline.h) with sin_ha_pipeline_run, each flagged step one block
// of the kernel computed whole by the table method; then the single elements
// left, each one flagged out of line (the shortest calls keep their inlined
// path).
template <typename Test, typename Front, typename Back, typename Table>
[[gnu::always_inline]] inline void sin_pipelined_table_blocks(int32_t n, const double* a, double* r, Test test,
                                                              Front front, Back back, Table table,
                                                              int32_t (*special)(const double*, double*),
                                                              const char* name) {
  constexpr int32_t kStep = 8;
  int32_t i = 0;
  if (n >= kStep)
    i = pipelined_steps<kStep, kStep / 2, sin_ha_pipeline_run>(n, a, r, test, front, back, table, special, name);
  held_table_singles<kStep>(i, n, a, r, test, front, back, table, special, name);
}

}  // namespace qor_vm::dtrig

// The high-accuracy entry of the sine's kernel file by
// sin_pipelined_table_blocks (blocks of eight), the infinities and NaNs of
// its flagged blocks to HaSpecial.
#define QOR_DSIN_HA_ENTRY_PIPELINED(F, table, ha_front, ha_back, HaSpecial)                                       \
  extern "C" void qor_zam_kernel_d##F##_HA(int32_t n, const double* a, double* r) {                               \
    qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(                                  \
        n, [&]() __attribute__((always_inline)) {                                                                    \
          qor_vm::dtrig::sin_pipelined_table_blocks(                                                                 \
              n, a, r, [](auto x) { return qor_vm::dtrig::above_pi256_bound(x); },                                   \
              [](auto x, auto& b, auto& l, auto& row) { ha_front(x, b, l, row); },                                   \
              [](auto row, auto b, auto l, auto x) { return ha_back(row, b, l, x); },                                \
              [](auto x) { return table(x); }, HaSpecial, qor_vm::names::d##F);                                      \
        });                                                                                                          \
  }
