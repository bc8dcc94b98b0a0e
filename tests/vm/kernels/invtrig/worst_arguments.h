// A check shared by double kernel tests (the inverse trigonometric and
// hyperbolic ones): the arguments where dense sampling against MPFR found a
// slot's largest errors lie within the slot's declared bound, alone and as
// the last of sixteen arguments, and keep an error near the measured one
// (at_least), so that each case keeps its point.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"

namespace worst_arguments {

struct Case {
  int slot;  // 0 LA, 1 HA, 2 EP
  double x;
  double at_least;  // the measured error, rounded down
};

inline void check_worst_arguments(vmtest::Kernel<double> (*slot)(int), const double (&bound)[3],
                                  qor_test::MpfrUnary f, std::initializer_list<Case> cases, double fill) {
  for (const Case& c : cases) {
    for (size_t n : {size_t{1}, size_t{16}}) {
      std::vector<double> args(n, fill);
      args[n - 1] = c.x;
      const double error = qor_test::ulp_error_unary(vmtest::run(slot(c.slot), args)[n - 1], c.x, f);
      EXPECT_LE(error, bound[c.slot]) << vmtest::slot_name(c.slot) << " " << std::hexfloat << c.x << " n=" << n;
      EXPECT_GE(error, c.at_least) << vmtest::slot_name(c.slot) << " " << std::hexfloat << c.x << " n=" << n;
    }
  }
}

}  // namespace worst_arguments
