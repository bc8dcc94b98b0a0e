// The long-call check of the exp(x)-1 kernels, float and double: each case's
// run of ordinary arguments, broken where the case says, goes through every
// slot in both denormal modes, at four offsets, apart and in place. Every
// result is checked against MPFR within the slot's bound (a NaN argument
// against a NaN result, an argument above the overflow threshold against
// +inf), and the overflows are the only reports, in index order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"

namespace vmtest {

template <typename T, typename Ordinary>
void check_expm1_long_calls(Kernel<T> (*slot)(int), const double (&bound)[3],
                            const std::vector<BrokenRun<T>>& cases, Ordinary ordinary, T overflow) {
  const T inf = std::numeric_limits<T>::infinity();
  for (int s = 0; s < 3; ++s)
    for (const BrokenRun<T>& c : cases)
      for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}})
        for (int32_t offset = 0; offset < 4; ++offset)
          for (bool in_place : {false, true}) {
            Placement<T> p(c.n, offset, in_place);
            T* x = p.a;
            T* r = p.r;
            const std::vector<T> x0 = broken_run_arguments(c, [&](int32_t i) { return ordinary(i); });
            std::copy(x0.begin(), x0.end(), x);
            std::vector<Report> got;
            {
              Recording rec(denormals);
              slot(s)(c.n, x, r);
              got = reports();
            }
            std::vector<int32_t> overflowing;
            const bool flush = denormals == ZAM_DENORMALS_FLUSH;
            for (int32_t i = 0; i < c.n; ++i) {
              // Under flush-to-zero a subnormal argument reads as zero.
              const T xi = flush && std::fpclassify(x0[i]) == FP_SUBNORMAL ? std::copysign(T(0), x0[i]) : x0[i];
              const std::string where = std::string(slot_name(s)) + " " + c.what + (flush ? " flush" : "") +
                                        " offset " + std::to_string(offset) + (in_place ? " in place" : "") +
                                        " i=" + std::to_string(i);
              if (std::isnan(xi)) {
                EXPECT_TRUE(std::isnan(r[i])) << where;
              } else if (xi > overflow && xi != inf) {
                overflowing.push_back(i);
                EXPECT_EQ(r[i], inf) << where;
              } else {
                EXPECT_LE(qor_test::ulp_error_unary(r[i], xi, mpfr_expm1), bound[s])
                    << where << " x=" << xi << " r=" << r[i];
              }
            }
            ASSERT_EQ(got.size(), overflowing.size()) << slot_name(s) << " " << c.what;
            for (size_t k = 0; k < got.size(); ++k) {
              EXPECT_EQ(got[k].index, overflowing[k]) << slot_name(s) << " " << c.what;
              EXPECT_EQ(got[k].status, ZAM_STATUS_OVERFLOW) << slot_name(s) << " " << c.what;
            }
          }
}

}  // namespace vmtest
