// Tables of single-element cases for the two-argument complex kernels
// (addition, subtraction, multiplication, multiplication by the conjugate,
// division): the operands, the expected parts and the report the reporting
// slots make.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"

namespace ctest {

using CBinary = Binary<CF>;
using ZBinary = Binary<CD>;

inline CF run(CBinary k, CF x, CF y) {
  CF r;
  k(1, &x, &y, &r);
  return r;
}
inline CD run(ZBinary k, CD x, CD y) {
  CD r;
  k(1, &x, &y, &r);
  return r;
}

// One case: inputs, expected parts (NaN: any NaN), and the report expected
// from the reporting slots (status 0: none).
struct Case {
  double xr, xi, yr, yi, re, im;
  int32_t status;
};

template <typename Kernel, typename T>
void check_cases(Kernel kernel, const char* name, const std::vector<Case>& cases, const char* what) {
  for (const Case& c : cases) {
    Recording rec;
    const T x{static_cast<decltype(T::re)>(c.xr), static_cast<decltype(T::re)>(c.xi)};
    const T y{static_cast<decltype(T::re)>(c.yr), static_cast<decltype(T::re)>(c.yi)};
    const T r = run(kernel, x, y);
    EXPECT_TRUE(matches(r, c.re, c.im)) << what << " " << show(x) << " . " << show(y) << " = " << show(r);
    if (c.status == 0) {
      EXPECT_TRUE(reports().empty()) << what << " " << show(x) << " . " << show(y);
    } else {
      ASSERT_EQ(reports().size(), 1u) << what << " " << show(x) << " . " << show(y);
      EXPECT_EQ(reports()[0].status, c.status);
      EXPECT_EQ(reports()[0].index, 0);
      EXPECT_EQ(reports()[0].name, name);
      EXPECT_EQ(rec.status(), c.status);
    }
  }
}

// Strips the report expectation for slots that never report.
inline std::vector<Case> silent(std::vector<Case> cases) {
  for (Case& c : cases) c.status = 0;
  return cases;
}

}  // namespace ctest
