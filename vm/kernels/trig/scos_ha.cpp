// Float cosine, high accuracy, the calls of more than 16 elements (the entry,
// which keeps the shorter calls, the other kernels, the description of all
// three and the accuracy notes are in scos.cpp; the steps in
// strig_ha_steps.h). The steps are written as the processor should see
// them, the held step's polynomial beside the next step's reduction; this
// file is compiled without scheduling before register allocation and
// without the substitution of single-use expressions into their uses at
// expansion, either of which would regroup the two chains, but with
// registers renamed after allocation (the interleaved chains reuse fewer
// registers back to back).
#pragma GCC optimize("rename-registers", "no-tree-ter")
#include <cstdint>

#include "vm/core/frame.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/scos_ha_blocks.h"
#include "vm/kernels/trig/strig_ha_runs.h"
#include "vm/kernels/trig/strig_ha_steps.h"

// Flattened: the kernel, its frame and its loops in one function (a call
// between them costs a short call a fifth of its time).
namespace {

// The calls from kHeldBlocksFrom elements: their blocks as the cosine's asm
// held blocks (scos_ha_blocks.h), walked by strig_ha_runs.h.
[[gnu::noinline]] __attribute__((flatten)) void held_blocks_cos(int32_t n, const float* a, float* r) {
  namespace blocks = qor_vm::scos_ha_blocks;
  qor_vm::strig_ha::held_block_runs<true, blocks::Run, blocks::front, blocks::run, blocks::back,
                                    qor_vm::trig_batches::sCos_HA>(n, a, r);
}

}  // namespace

__attribute__((flatten)) void qor_vm::strig_ha::blocks_cos(int32_t n, const float* a, float* r) {
  if (n >= kHeldBlocksFrom) {
    held_blocks_cos(n, a, r);
    return;
  }
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::strig_ha::kernel<true, false>(
        n, a, r, [&](int32_t i, int32_t count) { qor_vm::trig_batches::sCos_HA(i, count, a, r); });
  });
}
