// The accuracy declarations of the complex float families: every family
// declares each slot once, and the families whose block takes a route as a
// whole name that block's size. The argument's arc tangent polynomials stay
// within their declared relative errors, measured against long double atanl,
// and those errors are not loose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "tests/vm/kernels/complex_common/accuracy_checks.h"
#include "vm/core/accuracy.h"
#include "vm/kernels/complex_f/atan_constants.h"

namespace {

using namespace ctest::accuracy_checks;

TEST(ComplexFloatAccuracy, EveryFamilyDeclaresEachSlotOnce) { check_declarations('c', 33); }

// The deciding units: cArg and cCIS test blocks of eight elements from
// index 0.
TEST(ComplexFloatAccuracy, NeighbourRowsNameTheBlock) {
  const Expected cases[] = {
      {&accuracy::cArg, accuracy::kLA | accuracy::kEP, 8},
      {&accuracy::cCIS, accuracy::kAllSlots, 8},
  };
  check_neighbour_rows(cases);
}

// t times the polynomial in t^2 with the given coefficients, in long double.
long double odd_polynomial(const float* c, int count, long double t) {
  long double sum = 0;
  for (int k = count - 1; k >= 0; --k) sum = sum * t * t + c[k];
  return sum * t;
}

TEST(ComplexFloatAccuracy, ArcTangentFitsHoldTheirDeclaredErrors) {
  namespace argument = qor_vm::complex_f::argument;
  const float ha[5] = {1.0f, argument::k.c1, argument::k.c2, argument::k.c3, argument::k.c4};
  struct Case {
    const char* name;
    const float* coefficients;
    int count;
  };
  const Case cases[] = {{"ep", argument::k.ep, 4}, {"la", argument::k.la, 9}, {"ha", ha, 5}};
  ASSERT_EQ(std::size(argument::kFits), std::size(cases));
  for (size_t c = 0; c < std::size(cases); ++c) {
    const accuracy::Fit& fit = argument::kFits[c];
    ASSERT_EQ(std::strncmp(fit.name, cases[c].name, 2), 0) << fit.name;
    EXPECT_EQ(fit.kind, accuracy::Fit::kRelative);
    double worst = 0;
    const int points = 200000;
    for (int k = 1; k <= points; ++k) {
      const long double t = fit.on.lo + (static_cast<long double>(fit.on.hi) - fit.on.lo) * k / (points + 1);
      const long double want = std::atan(t);
      const long double got = odd_polynomial(cases[c].coefficients, cases[c].count, t);
      worst = std::max(worst, static_cast<double>(std::fabs(got - want) / std::fabs(want)));
    }
    EXPECT_LE(worst, fit.error) << fit.name;
    EXPECT_GE(worst, 0.8 * fit.error) << fit.name << ": the declared error is loose";
  }
}

}  // namespace
