// The polynomials the complex double CIS kernels declare, each evaluated
// with its coefficients as the kernels store them in 160-bit arithmetic
// against sin or cos on a dense grid of its declared interval: the largest
// error found (relative, or absolute where declared so) must stay within the
// declared bound and come close to it (within a factor 0.8). The rows the
// family shares with the double sine and sine-cosine routines are measured
// with the coefficients of the shared records; the enhanced-performance
// scalar routine's own copy of the routine's coefficients must equal them.
// Every declared fit has a case here, and every case names a declared fit.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "vm/core/accuracy.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/shared/sincos/trig_cores.h"

namespace {

namespace accuracy = qor_vm::accuracy;
using fitcheck::Term;

struct Case {
  const accuracy::Family* family;
  const char* fit;
  std::vector<Term> terms;
  bool cosine;
};

// x + s1 x^3 + s2 x^5 + ..., or 1 + c1 x^2 + c2 x^4 + ...
std::vector<Term> odd(std::initializer_list<double> s) {
  std::vector<Term> out = {{1, 1.0}};
  int power = 3;
  for (const double c : s) out.push_back({power, c}), power += 2;
  return out;
}
std::vector<Term> even(std::initializer_list<double> c) {
  std::vector<Term> out = {{0, 1.0}};
  int power = 2;
  for (const double v : c) out.push_back({power, v}), power += 2;
  return out;
}

std::vector<Case> cases() {
  const auto& ep = qor_vm::dtrig::kEpSine;
  const auto& la = qor_vm::dtrig::kLaSine;
  const auto& routine = qor_vm::trig_cores::kSinCos;
  return {
      {&accuracy::zCIS, "ep: sin p on p", odd({ep.c1, ep.c2, ep.c3, ep.c4}), false},
      {&accuracy::zCIS, "la: sin p on p", odd({la.c1, la.c2, la.c3, la.c4, la.c5, la.c6, la.c7}), false},
      // The high-accuracy Taylor terms and the low-accuracy table path's, as
      // the kernel file gives them.
      {&accuracy::zCIS, "ha: sin r on r", odd({-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0}), false},
      {&accuracy::zCIS, "ha: cos r on r", even({-0.5, 1.0 / 24.0, -1.0 / 720.0}), true},
      {&accuracy::zCIS, "la, table: sin r on r", odd({-0.1666666666665455, 0.008333322932609515}), false},
      {&accuracy::zCIS, "la, table: cos r on r", even({-0.5, 0.041666666666651524, -0.0013888875887985619}), true},
      {&accuracy::zCIS, "routine: sin r on r", odd({routine.s1, routine.s2, routine.s3, routine.s4}), false},
      {&accuracy::zCIS, "routine: cos r on r", even({routine.c1, routine.c2, routine.c3, routine.c4}), true},
  };
}

const accuracy::Family* const kFamilies[] = {&accuracy::zCIS};

TEST(ComplexDoubleFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  for (const Case& c : cases()) {
    fitcheck::expect_fit_holds(*c.family, c.fit, std::nullopt, c.terms, [&](mpfr_ptr out, mpfr_srcptr x) {
      if (c.cosine)
        mpfr_cos(out, x, MPFR_RNDN);
      else
        mpfr_sin(out, x, MPFR_RNDN);
    });
  }
}

// The enhanced-performance scalar routine's coefficients (as the kernel file
// gives them) are the shared routine's, whose rows the family declares.
TEST(ComplexDoubleFits, ScalarRoutineCopiesTheSharedRoutine) {
  const auto& routine = qor_vm::trig_cores::kSinCos;
  const double own[8] = {2.7557319223985893e-06, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0,
                         2.48015873015873e-05,   -1.0 / 720.0,  1.0 / 24.0,  -0.5};
  const double shared[8] = {routine.s4, routine.s3, routine.s2, routine.s1,
                            routine.c4, routine.c3, routine.c2, routine.c1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(own[k], shared[k]) << k;
}

// No declared fit goes unchecked: each has its case above.
TEST(ComplexDoubleFits, EveryDeclaredFitHasACase) { fitcheck::expect_one_case_per_fit(kFamilies, cases()); }

}  // namespace
