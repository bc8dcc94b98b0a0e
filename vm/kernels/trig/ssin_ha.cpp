// Float sine, high accuracy, the calls of more than 16 elements (the entry,
// which keeps the shorter calls, the other kernels, the description of all
// three and the accuracy notes are in ssin.cpp; the steps in
// strig_ha_steps.h, the long calls' held blocks in ssin_ha_blocks.h). The
// steps are written as the processor should see them, the held step's
// polynomial beside the next step's reduction; this
// file is compiled without scheduling before register allocation and
// without the substitution of single-use expressions into their uses at
// expansion, either of which would regroup the two chains, but with
// registers renamed after allocation (the interleaved chains reuse fewer
// registers back to back).
#pragma GCC optimize("rename-registers", "no-tree-ter")
#include <cstdint>

#include "vm/core/frame.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/ssin_ha_blocks.h"
#include "vm/kernels/trig/strig_ha_steps.h"

// Flattened: the kernel, its frame and its loops in one function (a call
// between them costs a short call a fifth of its time).
namespace {

// The calls from kHeldBlocksFrom elements: their blocks as the sine's asm
// held blocks (ssin_ha_blocks.h), walked as strig_ha_steps.h's kernel walks
// its held blocks: blocks of 16 while more than 16 elements remain, a block
// with a flagged lane whole to the callout once the held block is stored;
// the last 1 to 16 elements by the kernel's own tail (a call of at most 16
// elements takes no block there).
[[gnu::noinline]] __attribute__((flatten)) void held_blocks_sin(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    namespace blocks = qor_vm::ssin_ha_blocks;
    const auto callout = [&](int32_t i, int32_t count) { qor_vm::trig_batches::sSin_HA(i, count, a, r); };
    alignas(16) double records[2][qor_vm::strig_ha_blocks::kRecordDoubles];
    int32_t i = 0;
    while (n - i > 16) {
      if (__builtin_expect(blocks::front(a + i, records[0]) != 0, 0)) {
        callout(i, 16);
        i += 16;
        continue;
      }
      blocks::Run s{a + i + 16, r + i, records[1], records[0]};
      const uint32_t flagged = blocks::run(s, a + (n - 16));
      blocks::back(s.hr, s.b);
      i = static_cast<int32_t>(s.a - a);
      if (__builtin_expect(flagged != 0, 0)) {
        callout(i, 16);
        i += 16;
      }
    }
    const int32_t from = i;
    qor_vm::strig_ha::kernel<false, false>(n - from, a + from, r + from, [&](int32_t j, int32_t count) {
      qor_vm::trig_batches::sSin_HA(from + j, count, a, r);
    });
  });
}

}  // namespace

__attribute__((flatten)) void qor_vm::strig_ha::blocks_sin(int32_t n, const float* a, float* r) {
  if (n >= kHeldBlocksFrom) {
    held_blocks_sin(n, a, r);
    return;
  }
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::strig_ha::kernel<false, false>(
        n, a, r, [&](int32_t i, int32_t count) { qor_vm::trig_batches::sSin_HA(i, count, a, r); });
  });
}
