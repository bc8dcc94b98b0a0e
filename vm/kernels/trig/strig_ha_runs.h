// The walk of the float sine's and cosine's high-accuracy long calls over
// their held blocks (ssin_ha_blocks.h, scos_ha_blocks.h), as strig_ha_steps.h's
// kernel walks its held blocks: blocks of 16 while more than 16 elements
// remain, runs of clean blocks through the function's asm loop, a block with
// a flagged lane whole to the callout once the held block is stored; the last
// 1 to 16 elements by the kernel's own tail (a call of at most 16 elements
// takes no block there).
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/kernels/trig/strig_ha_blocks.h"
#include "vm/kernels/trig/strig_ha_steps.h"

namespace qor_vm::strig_ha {

// Cos: the cosine (else the sine). Front, RunBlocks and Back are the
// function's block steps; Batch(i, count, a, r) is its careful route.
template <bool Cos, typename Run, uint32_t (*Front)(const float*, double*),
          uint32_t (*RunBlocks)(Run&, const float*), void (*Back)(float*, const double*),
          void (*Batch)(int32_t, int32_t, const float*, float*)>
[[gnu::always_inline]] inline void held_block_runs(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    const auto callout = [&](int32_t i, int32_t count) { Batch(i, count, a, r); };
    alignas(16) double records[2][qor_vm::strig_ha_blocks::kRecordDoubles];
    int32_t i = 0;
    while (n - i > 16) {
      if (__builtin_expect(Front(a + i, records[0]) != 0, 0)) {
        callout(i, 16);
        i += 16;
        continue;
      }
      Run s{a + i + 16, r + i, records[1], records[0]};
      const uint32_t flagged = RunBlocks(s, a + (n - 16));
      Back(s.hr, s.b);
      i = static_cast<int32_t>(s.a - a);
      if (__builtin_expect(flagged != 0, 0)) {
        callout(i, 16);
        i += 16;
      }
    }
    const int32_t from = i;
    qor_vm::strig_ha::kernel<Cos, false>(n - from, a + from, r + from, [&](int32_t j, int32_t count) {
      Batch(from + j, count, a, r);
    });
  });
}

}  // namespace qor_vm::strig_ha
