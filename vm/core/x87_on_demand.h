// The x87 word of a kernel whose vector path computes nothing on the
// x87 unit: set before the first element that needs it (a scalar routine on
// the x87 unit, or a report), not on entry. Each load of the word waits for
// the floating-point work in flight, which costs a short call more than its
// arithmetic; a call whose elements all take the vector path and report
// nothing loads no x87 word at all.
//
// Once set, the word is not set again within the call, so a callback's own
// change of it holds for the rest of the call, as with a word set on entry;
// the caller's word is loaded back on return when it had to be changed.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"

namespace qor_vm::x87_on_demand {

template <uint16_t Precision>
struct OnDemand {
  FpFrame frame{};
  bool set = false;
};

// The word with the precision and rounding bits of `Precision`, the first
// time a call needs it.
template <uint16_t Precision>
inline void need(OnDemand<Precision>& x87) {
  if (__builtin_expect(!x87.set, 0)) {
    x87.frame = enter_x87(Precision);
    x87.set = true;
  }
}

// Runs body(x87) under the settings S (the caller's SSE settings by
// default), an empty call returning after them as the entry sequences with
// the x87 word did, then loads the caller's x87 word back if it was changed.
// body is given the settings' frame too (for its mode word) when it takes it.
template <uint16_t Precision, Settings S = Settings::kNone, typename Body>
inline void kernel_call(int32_t n, Body&& body) {
  qor_vm::kernel_call<S, EmptyCall::kAfterSettings>(n, [&](const FpFrame& settings) {
    OnDemand<Precision> x87;
    if constexpr (requires { body(x87, settings); }) {
      body(x87, settings);
    } else {
      body(x87);
    }
    leave(x87.frame);
  });
}

}  // namespace qor_vm::x87_on_demand
