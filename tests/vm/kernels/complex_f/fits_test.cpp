// The polynomials the complex float CIS and exponential kernels declare, each evaluated with
// its coefficients as the kernels store them in 160-bit arithmetic against
// sin or cos on a dense grid of its declared interval: the largest error
// found (relative, or absolute where declared so) must stay within the
// declared bound and come close to it (within a factor 0.8). The row the
// family shares with the double sine is measured with the coefficients of
// the shared record. Every declared fit has a case here, and every case
// names a declared fit.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "vm/core/accuracy.h"
#include "vm/shared/sincos/dtrig_constants.h"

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
  const auto& ha = qor_vm::dtrig::kEpSine;
  // The coefficients as the kernel files give them.
  return {
      {&accuracy::cCIS, "ep: sin p on p", odd({ha.c1, ha.c2, ha.c3, ha.c4}), Target::kSin},
      {&accuracy::cCIS, "ep, float: sin p on p", odd({-0.1661291867494583f, 0.007656544912606478f}), Target::kSin},
      {&accuracy::cCIS, "la, float: sin p on p",
       odd({-0.16666659712791443f, 0.00833306647837162f, -0.00019809602235909551f, 2.605780537123792e-06f}), Target::kSin},
      {&accuracy::cCIS, "table: sin r on r", odd({-0.1666666716337204f, 0.008333291858434677f}), Target::kSin},
      {&accuracy::cCIS, "table: cos r on r", even({-0.5f, 0.04166649281978607f}), Target::kCos},
      {&accuracy::cExp, "ha: e^r - 1 on r", {{1, 1.0}, {2, 0.5}, {3, 0.16666666666666666}}, Target::kExpm1},
      {&accuracy::cExp, "ha: sin t on t", odd({-1.0 / 6.0, 0.008333333333333333, -0.0001984126984126984}),
       Target::kSin},
      {&accuracy::cExp, "ha: cos t on t", even({-0.5, 0.041666666666666664, -0.001388888888888889}), Target::kCos},
      {&accuracy::cExp, "la: e^r - 1 on r", {{1, 1.0}, {2, 0.5}}, Target::kExpm1},
      {&accuracy::cExp, "la: sin t on t",
       odd({-0.16666655242443085f, 0.00833216030150652f, -0.00019515282474458218f}), Target::kSin},
      {&accuracy::cExp, "la: cos t on t",
       even({-0.5f, 0.04166664555668831f, -0.0013887316454201937f, 2.44331567955669e-05f}), Target::kCos},
  };
}

const accuracy::Family* const kFamilies[] = {&accuracy::cCIS, &accuracy::cExp};

TEST(ComplexFloatFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  for (const Case& c : cases()) {
    fitcheck::expect_fit_holds(*c.family, c.fit, std::nullopt, c.terms, [&](mpfr_ptr out, mpfr_srcptr x) {
      if (c.target == Target::kCos) mpfr_cos(out, x, MPFR_RNDN);
      if (c.target == Target::kSin) mpfr_sin(out, x, MPFR_RNDN);
      if (c.target == Target::kExpm1) mpfr_expm1(out, x, MPFR_RNDN);
    });
  }
}

// No declared fit goes unchecked: each has its case above.
TEST(ComplexFloatFits, EveryDeclaredFitHasACase) { fitcheck::expect_one_case_per_fit(kFamilies, cases()); }

}  // namespace
