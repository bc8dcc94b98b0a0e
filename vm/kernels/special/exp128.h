// The constants of the exponential that the double and float normal
// distribution and the float erfc kernels share: e^h = 2^(N/128) e^rho with
// N = h 128/ln 2 rounded to an integer by the shifter 1.5 2^52, rho =
// h - N ln 2/128, 2^(j/128) from the table of exp128_tables.h, and e^rho from
// its series with 1/24 and 1/6.
#pragma once

#include "vm/shared/exp/exp128_constants.h"

namespace qor_vm::special::exp128 {

struct Constants {
  double inv_ln2_128;  // 128/ln 2
  double shifter;      // 1.5 2^52
  double ln2_128;      // ln 2/128
  double c24, c6;      // 1/24, 1/6
};

inline constexpr Constants k{
    .inv_ln2_128 = qor_vm::shared_exp::kExp128.inv_ln2_128,
    .shifter = 6755399441055744.0,
    .ln2_128 = 0.0054152123481245725,
    .c24 = 0x1.5555555555555p-5,
    .c6 = 0x1.5555555555555p-3,
};

}  // namespace qor_vm::special::exp128
