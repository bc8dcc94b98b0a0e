// A NaN's result must not depend on where it stands: for each array length
// 1..40 and each position, out of place and in place (the other elements
// 0.75), the NaN's result equals that of a call with the NaN alone.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/vm_kernel_support.h"

namespace hyp_nan {

// Returns the result of the call with the NaN alone, for the caller to
// compare with what the kernel promises for that NaN.
template <typename T>
T check_positions(vmtest::Kernel<T> kernel, T nan, const char* what) {
  using vmtest::bits;
  const T alone = vmtest::run_one(kernel, nan);
  for (int32_t n = 1; n <= 40; ++n) {
    for (int32_t pos = 0; pos < n; ++pos) {
      std::vector<T> args(static_cast<size_t>(n), static_cast<T>(0.75));
      args[static_cast<size_t>(pos)] = nan;
      const std::vector<T> out = vmtest::run(kernel, args);
      std::vector<T> in_place = args;
      kernel(n, in_place.data(), in_place.data());
      EXPECT_EQ(bits(out[static_cast<size_t>(pos)]), bits(alone)) << what << " n=" << n << " at " << pos;
      EXPECT_EQ(bits(in_place[static_cast<size_t>(pos)]), bits(alone))
          << what << " in place, n=" << n << " at " << pos;
    }
  }
  return alone;
}

}  // namespace hyp_nan
