// The polynomials the complex double CIS and exponential kernels declare, each evaluated
// with its coefficients as the kernels store them in 160-bit arithmetic
// against sin or cos on a dense grid of its declared interval: the largest
// error found (relative, or absolute where declared so) must stay within the
// declared bound and come close to it (within a factor 0.8). The rows the
// family shares with the double sine and sine-cosine routines are measured
// with the coefficients of the shared records; the kernels' own copies of the
// routine's coefficients must equal them, and the two table paths' copies
// each other.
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

enum class Target { kSin, kCos, kExpm1 };

struct Case {
  const accuracy::Family* family;
  const char* fit;
  std::vector<Term> terms;
  Target target;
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
      {&accuracy::zCIS, "ep: sin p on p", odd({ep.c1, ep.c2, ep.c3, ep.c4}), Target::kSin},
      {&accuracy::zCIS, "la: sin p on p", odd({la.c1, la.c2, la.c3, la.c4, la.c5, la.c6, la.c7}), Target::kSin},
      // The high-accuracy Taylor terms and the low-accuracy table path's, as
      // the kernel file gives them.
      {&accuracy::zCIS, "ha: sin r on r", odd({-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0}), Target::kSin},
      {&accuracy::zCIS, "ha: cos r on r", even({-0.5, 1.0 / 24.0, -1.0 / 720.0}), Target::kCos},
      {&accuracy::zCIS, "la, table: sin r on r", odd({-0.1666666666665455, 0.008333322932609515}), Target::kSin},
      {&accuracy::zCIS, "la, table: cos r on r", even({-0.5, 0.041666666666651524, -0.0013888875887985619}), Target::kCos},
      {&accuracy::zCIS, "routine: sin r on r", odd({routine.s1, routine.s2, routine.s3, routine.s4}), Target::kSin},
      {&accuracy::zCIS, "routine: cos r on r", even({routine.c1, routine.c2, routine.c3, routine.c4}), Target::kCos},
      // The exponential's e^r - 1 of high and of low accuracy, as the kernel
      // file gives them; the rest as for CIS.
      {&accuracy::zExp, "ha: e^r - 1 on r",
       {{1, 1.0}, {2, 0.5}, {3, 0.1666666666665788}, {4, 0.04166666666677052}, {5, 0.008333341995140497},
        {6, 0.0013888870459233254}},
       Target::kExpm1},
      {&accuracy::zExp, "la: e^r - 1 on r",
       {{1, 1.0}, {2, 0.4999999999994775}, {3, 0.1666666666667797}, {4, 0.04166672368662385},
        {5, 0.00833333416441411}},
       Target::kExpm1},
      {&accuracy::zExp, "routine: sin r on r", odd({routine.s1, routine.s2, routine.s3, routine.s4}), Target::kSin},
      {&accuracy::zExp, "routine: cos r on r", even({routine.c1, routine.c2, routine.c3, routine.c4}), Target::kCos},
      {&accuracy::zExp, "la, table: sin r on r", odd({-0.1666666666665455, 0.008333322932609515}), Target::kSin},
      {&accuracy::zExp, "la, table: cos r on r", even({-0.5, 0.041666666666651524, -0.0013888875887985619}),
       Target::kCos},
  };
}

const accuracy::Family* const kFamilies[] = {&accuracy::zCIS, &accuracy::zExp};

TEST(ComplexDoubleFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  for (const Case& c : cases()) {
    fitcheck::expect_fit_holds(*c.family, c.fit, std::nullopt, c.terms, [&](mpfr_ptr out, mpfr_srcptr x) {
      if (c.target == Target::kCos) mpfr_cos(out, x, MPFR_RNDN);
      if (c.target == Target::kSin) mpfr_sin(out, x, MPFR_RNDN);
      if (c.target == Target::kExpm1) mpfr_expm1(out, x, MPFR_RNDN);
    });
  }
}

// CIS's enhanced-performance scalar routine and the exponential's
// high-accuracy sine and cosine hold the shared routine's coefficients (as
// the kernel files give them: s4 .. s1, c4 .. c1), whose rows the families
// declare.
TEST(ComplexDoubleFits, OwnCopiesOfTheSharedRoutine) {
  const auto& routine = qor_vm::trig_cores::kSinCos;
  const double shared[8] = {routine.s4, routine.s3, routine.s2, routine.s1,
                            routine.c4, routine.c3, routine.c2, routine.c1};
  const double cis[8] = {2.7557319223985893e-06, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0,
                         2.48015873015873e-05,   -1.0 / 720.0,  1.0 / 24.0,  -0.5};
  const double exp[8] = {2.7557319223985893e-06, -0.0001984126984126984, 0.008333333333333333,
                         -0.16666666666666666,   2.48015873015873e-05,   -0.001388888888888889,
                         0.041666666666666664,   -0.5};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(cis[k], shared[k]) << "CIS " << k;
    EXPECT_EQ(exp[k], shared[k]) << "Exp " << k;
  }
}

// No declared fit goes unchecked: each has its case above.
TEST(ComplexDoubleFits, EveryDeclaredFitHasACase) { fitcheck::expect_one_case_per_fit(kFamilies, cases()); }

}  // namespace
