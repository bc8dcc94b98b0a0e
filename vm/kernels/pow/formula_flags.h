// The invalid and overflow flags of a kernel whose vector formula runs on
// every lane of a block, including the lanes it then hands to a scalar
// routine. For arguments far outside the formula's range (a square that
// overflows, an infinity) the formula overflows or forms inf - inf or
// 0*inf: flags of no operation of the element's own result. Such a lane
// always leaves the vector path, and a lane that stays on it raises neither
// flag, so before each scalar routine the two flags are cleared unless they
// are known to stand for something (set on entry, or raised by an earlier
// scalar routine); the routine then raises its own. A block's formula runs
// before its first routine, so at most one clearing load happens per block.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"

namespace qor_vm::powk {

class FormulaFlags {
 public:
  // A call that loaded its own MXCSR gives the caller's back whole, and none
  // of its flags: nothing to clear then.
  explicit FormulaFlags(const FpFrame& frame)
      : standing_(frame.csr_loaded ? kInvalidOverflow : frame.saved_csr & kInvalidOverflow) {}

  // Before a scalar routine: clears the flags that stand for nothing.
  void before_routine() const {
    if (standing_ == kInvalidOverflow) return;
    const uint32_t csr = read_csr();
    if ((csr & kInvalidOverflow & ~standing_) != 0) write_csr(csr & ~(kInvalidOverflow & ~standing_));
  }
  // After it: what it raised stands.
  void after_routine() {
    if (standing_ != kInvalidOverflow) standing_ |= read_csr() & kInvalidOverflow;
  }

 private:
  static constexpr uint32_t kInvalidOverflow = 0x9u;  // invalid (bit 0) and overflow (bit 3)
  uint32_t standing_;
};

}  // namespace qor_vm::powk
