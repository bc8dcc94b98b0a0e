// A check shared by float kernels whose results for tiny normal arguments
// are about the argument itself: under the mode's flush-to-zero such a
// result must stay normal and within the slot's declared bound.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"

namespace flush_checks {

// Each argument of `cases` alone, in a group of four, in blocks of eight and
// sixteen and past them, at the first, a middle and the last position, with
// `fill` around it, out of place and in place, against f under MPFR in the
// flush mode. The neighbours keep their bound too.
inline void check_tiny_results_in_flush_mode(vmtest::Kernel<float> (*slot)(int), std::initializer_list<float> cases,
                                             qor_test::MpfrUnary f, const double (&bound)[3], float fill) {
  for (float x : cases) {
    for (int s = 0; s < 3; ++s) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{8}, size_t{16}, size_t{19}, size_t{37}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<float> a(n, fill);
          a[at] = x;
          std::vector<float> out, in_place = a;
          {
            vmtest::Recording rec(ZAM_DENORMALS_FLUSH);
            out = vmtest::run(slot(s), a);
            slot(s)(static_cast<int32_t>(n), in_place.data(), in_place.data());
          }
          EXPECT_LE(qor_test::ulp_error_unary(out[at], x, f), bound[s])
              << vmtest::slot_name(s) << " " << std::hexfloat << x << " n=" << n << " at " << at << ": " << out[at];
          EXPECT_EQ(vmtest::bits(in_place[at]), vmtest::bits(out[at]))
              << vmtest::slot_name(s) << " in place " << std::hexfloat << x << " n=" << n << " at " << at;
          if (n > 1) {
            const size_t other = at == 0 ? 1 : 0;
            EXPECT_LE(qor_test::ulp_error_unary(out[other], fill, f), bound[s])
                << vmtest::slot_name(s) << " neighbour of " << std::hexfloat << x;
          }
        }
      }
    }
  }
}

}  // namespace flush_checks
