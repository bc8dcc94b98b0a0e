// The polynomials the complex float CIS, exponential, logarithm and square
// root kernels declare, each evaluated with its coefficients as the kernels
// store them in 160-bit arithmetic against sin, cos, e^x - 1, ln(1 + x) or
// (1 +- x)^(-1/2) on a dense grid of its declared interval: the largest error
// found (relative, or absolute where declared so) must stay within the
// declared bound and come close to it (within a factor 0.8). The row the
// family shares with the double sine is measured with the coefficients of
// the shared record. Every declared fit has a case here, and every case
// names a declared fit.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "tests/vm/xprec/routine_rows.h"
#include "vm/core/accuracy.h"
#include "vm/kernels/complex_f/atan_constants.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/xprec/xprec_fits.h"

namespace {

namespace accuracy = qor_vm::accuracy;
using fitcheck::even;
using fitcheck::odd;
using fitcheck::Term;

enum class Target { kSin, kCos, kExpm1, kLog1p, kInverseRoot, kInverseRootOfOneLess };

struct Case {
  const accuracy::Family* family;
  const char* fit;
  std::vector<Term> terms;
  Target target;
};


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
      {&accuracy::cLn, "la, ha: ln(1 + u) on the table's u", {{1, 1.0}, {2, -0.5f}, {3, 0.3333333432674408f}, {4, -0.25f}},
       Target::kLog1p},
      {&accuracy::cLn, "ha: ln(1 + d) on d = S - 1",
       {{1, 0.9999999796527875}, {2, -0.4999999626908279}, {3, 0.3335138018553527}, {4, -0.25018048664119646}},
       Target::kLog1p},
      {&accuracy::cLn, "la: ln(1 + d) on d = S - 1",
       {{1, 1.0f}, {2, -0.4999999701976776f}, {3, 0.3335137963294983f}, {4, -0.2501804828643799f}}, Target::kLog1p},
      {&accuracy::cLn, "ep: ln(1 + d) on d = S - 1", {{1, 1.0001503229141235f}, {2, -0.5001503825187683f}},
       Target::kLog1p},
      {&accuracy::cLn, "ep: ln f on t = f - 1",
       {{1, 0.9999620318412781f},
        {2, -0.49936652183532715f},
        {3, 0.33654147386550903f},
        {4, -0.2725919187068939f},
        {5, 0.1778707504272461f}},
       Target::kLog1p},
      // The square root's refinements: a fitted second-order correction, and
      // the Taylor terms 1, 1/2, 3/8, 5/16 of (1 - e)^(-1/2).
      {&accuracy::cSqrt, "ha: (1 + e)^(-1/2) on e = h y0^2 - 1",
       {{0, 1.0}, {1, -0.500002384207477}, {2, 0.3750041723776583}}, Target::kInverseRoot},
      {&accuracy::cSqrt, "la: (1 - e)^(-1/2) on e = 1 - s r0^2", {{0, 1.0}, {1, 0.5f}, {2, 0.375f}, {3, 0.3125f}},
       Target::kInverseRootOfOneLess},
  };
}

const accuracy::Family* const kFamilies[] = {&accuracy::cCIS, &accuracy::cExp, &accuracy::cSqrt};

TEST(ComplexFloatFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  for (const Case& c : cases()) {
    fitcheck::expect_fit_holds(*c.family, c.fit, std::nullopt, c.terms, [&](mpfr_ptr out, mpfr_srcptr x) {
      if (c.target == Target::kCos) mpfr_cos(out, x, MPFR_RNDN);
      if (c.target == Target::kSin) mpfr_sin(out, x, MPFR_RNDN);
      if (c.target == Target::kExpm1) mpfr_expm1(out, x, MPFR_RNDN);
      if (c.target == Target::kLog1p) mpfr_log1p(out, x, MPFR_RNDN);
      if (c.target == Target::kInverseRoot || c.target == Target::kInverseRootOfOneLess) {
        if (c.target == Target::kInverseRoot) mpfr_add_ui(out, x, 1, MPFR_RNDN);
        if (c.target == Target::kInverseRootOfOneLess) mpfr_ui_sub(out, 1, x, MPFR_RNDN);
        mpfr_rec_sqrt(out, out, MPFR_RNDN);
      }
    });
  }
}

// No declared fit goes unchecked: each has its case above, but for the rows
// of the long-double routines the scalar paths call, declared as those
// routines declare them and measured with their own coefficients in
// tests/vm/xprec.
TEST(ComplexFloatFits, EveryDeclaredFitHasACase) {
  fitcheck::expect_one_case_per_fit(std::span<const accuracy::Family* const>(kFamilies), cases(),
                                    routine_rows::routine_row);
}

// The logarithm's rows have their cases above; its arc tangent rows are the
// argument's, declared unchanged and checked with the argument's coefficients
// in accuracy_test.cpp, and the long-double routines' rows are those
// routines'.
TEST(ComplexFloatFits, LogarithmRowsHaveCasesAndItsArcTangentRowsAreTheArguments) {
  const std::vector<Case> all = cases();
  int arc_tangent_rows = 0;
  for (const accuracy::Fit& fit : accuracy::cLn.fits) {
    if (routine_rows::routine_row(fit)) continue;
    const accuracy::Fit* shared = nullptr;
    for (const accuracy::Fit& a : qor_vm::complex_f::argument::kFits)
      if (std::strcmp(a.name, fit.name) == 0) shared = &a;
    int found = 0;
    for (const Case& c : all) found += c.family == &accuracy::cLn && std::strcmp(c.fit, fit.name) == 0;
    if (shared != nullptr) {
      ++arc_tangent_rows;
      EXPECT_EQ(found, 0) << fit.name;
      EXPECT_EQ(fit.on.lo, shared->on.lo) << fit.name;
      EXPECT_EQ(fit.on.hi, shared->on.hi) << fit.name;
      EXPECT_EQ(fit.error, shared->error) << fit.name;
      EXPECT_EQ(fit.kind, shared->kind) << fit.name;
    } else {
      EXPECT_EQ(found, 1) << "cLn \"" << fit.name << "\"";
    }
  }
  EXPECT_EQ(arc_tangent_rows, static_cast<int>(std::size(qor_vm::complex_f::argument::kFits)));
  EXPECT_GT(accuracy::cLn.fits.size(), std::size(qor_vm::complex_f::argument::kFits));
}

}  // namespace
