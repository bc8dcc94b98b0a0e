// A NaN element's result does not depend on where it stands: for every
// length 1..40 and every position, in place or not, it is the one-element
// result, and that is the argument made quiet with its payload and sign.
#pragma once

#include <vector>

#include "tests/support/vm_kernel_support.h"

namespace vmtest {

inline void check_float_nan_at_every_position(FloatSlots slot) {
  for (uint32_t nan : {0x7FA5A5A5u, 0xFFA5A5A5u, 0x7FC00001u, 0xFFE5A5A5u}) {
    const uint32_t quiet = nan | 0x00400000u;
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      ASSERT_EQ(bits(run_one(slot(s), fbits(nan))), quiet) << slot_name(s);
      for (int32_t n = 1; n <= 40; ++n) {
        for (int32_t at = 0; at < n; ++at) {
          std::vector<float> a(static_cast<size_t>(n), 3.0f), r(static_cast<size_t>(n), 0.0f);
          a[static_cast<size_t>(at)] = fbits(nan);
          slot(s)(n, a.data(), r.data());
          EXPECT_EQ(bits(r[static_cast<size_t>(at)]), quiet) << slot_name(s) << " n " << n << " at " << at;
          slot(s)(n, a.data(), a.data());
          EXPECT_EQ(bits(a[static_cast<size_t>(at)]), quiet)
              << slot_name(s) << " in place, n " << n << " at " << at;
        }
      }
      EXPECT_TRUE(reports().empty()) << slot_name(s);
    }
  }
}

}  // namespace vmtest
