// Complex double addition and subtraction: one element a step as one packed
// operation under the mode's MXCSR. The low- and high-accuracy kernel also
// reports an element whose result has an infinite part when its four input
// parts are all finite and nonzero; every report runs under 53-bit x87
// precision, round to nearest.
#pragma once

#include <cstdint>

#include "vm/core/lanes/register.h"
#include "vm/core/x87_on_demand.h"
#include "vm/kernels/complex_d/complex_d.h"

namespace qor_vm::complex_d {

template <bool Subtract>
inline D2 combine(D2 x, D2 y) {
  if constexpr (Subtract) {
    return kernels::sub(x, y);
  } else {
    return kernels::add(x, y);
  }
}

// Nothing computes on the x87 unit, so the x87 word is set before the first
// report, not on entry: a call without reports (and every call of the
// enhanced-performance kernel) loads no x87 word at all, since each load
// waits for the floating-point work in flight, which costs a short call more
// than its arithmetic. The caller's word is restored on return once set; a
// callback's own change of the word holds for the rest of the call.
template <bool Subtract, bool Checked>
inline void add_kernel(int32_t n, const ComplexDouble* a, const ComplexDouble* b, ComplexDouble* r,
                       const char* name) {
  x87_on_demand::kernel_call<kX87Precision53, Settings::kMode>(n, [&]([[maybe_unused]] auto& x87) {
    loops::walk<loops::Elements>(n, [&](loops::Unit<1> unit) {
      const int32_t i = unit.begin;
      const D2 x = load_element(a + i), y = load_element(b + i);
      const D2 s = combine<Subtract>(x, y);
      store_element(r + i, s);
      if constexpr (Checked) {
        // Exactly infinite parts only: a NaN part never triggers.
        const U2 magnitude = bits(s) & kMagnitudeMask;
        if (__builtin_expect((magnitude[0] == kExponentMask) | (magnitude[1] == kExponentMask), 0)) {
          const ComplexDouble xs{x[0], x[1]}, ys{y[0], y[1]};
          if (finite_nonzero(xs) && finite_nonzero(ys)) {
            x87_on_demand::need(x87);
            qor_zam_kernel_zReportError(ZAM_STATUS_OVERFLOW, i, a, b, r, r, name);
          }
        }
      }
    });
  });
}

}  // namespace qor_vm::complex_d
