// The polynomials the double hyperbolic sine and cosine declare, each
// evaluated with its coefficients as the kernel stores them in 160-bit
// arithmetic against the function it approximates on a dense grid of its
// declared interval: the largest relative error found must stay within the
// declared bound and come close to it (within a factor 0.8). Every declared
// fit of these families has a case here, and every case names a declared fit.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstring>
#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "vm/core/accuracy.h"
#include "vm/shared/exp/exp64_constants.h"

namespace {

namespace accuracy = qor_vm::accuracy;
using fitcheck::Term;

enum class Target { kSinh, kCosh, kExpm1 };

struct Case {
  const accuracy::Family* family;
  const char* fit;
  std::vector<Term> terms;
  Target target;
};

void exact(mpfr_ptr out, mpfr_srcptr x, Target t) {
  if (t == Target::kSinh) mpfr_sinh(out, x, MPFR_RNDN);
  if (t == Target::kCosh) mpfr_cosh(out, x, MPFR_RNDN);
  if (t == Target::kExpm1) mpfr_expm1(out, x, MPFR_RNDN);
}

// The kernels' coefficients as their constants records give them (the
// shared record's through its header).
std::vector<Case> cases() {
  const auto& e = qor_vm::shared_exp::kExp64;
  const std::vector<Term> vector = {{1, e.vector[0]}, {2, e.vector[1]}, {3, e.vector[2]}, {4, e.vector[3]},
                                    {5, e.vector[4]}};
  const std::vector<Term> scalar = {{1, e.scalar[0]}, {2, e.scalar[1]}, {3, e.scalar[2]},
                                    {4, e.scalar[3]}, {5, e.scalar[4]}, {6, e.scalar[5]}};
  return {
      {&accuracy::dCosh, "scalar: e^r - 1", scalar, Target::kExpm1},
      {&accuracy::dCosh, "la, ep: sinh r on r", {{1, 1}, {3, 0.16666667931939172}}, Target::kSinh},
      {&accuracy::dCosh, "la, ep: cosh r on r", {{0, 1}, {2, 0.49999999999996786}, {4, 0.04166668084090936}},
       Target::kCosh},
      {&accuracy::dCosh, "ha: sinh r on r", {{1, 1}, {3, 0.16666666666667068}, {5, 0.008333333815450051}},
       Target::kSinh},
      {&accuracy::dCosh, "ha: cosh r on r", {{0, 1}, {2, 0.4999999999999907}, {4, 0.04166667684789458}},
       Target::kCosh},
      {&accuracy::dSinh, "vector: e^r - 1", vector, Target::kExpm1},
      {&accuracy::dSinh, "scalar: e^r - 1", scalar, Target::kExpm1},
      {&accuracy::dSinh, "la, ep: sinh r on r", {{1, 1}, {3, 0.166666666666662}, {5, 0.008333335370815995}},
       Target::kSinh},
      {&accuracy::dSinh, "la, ep: cosh r on r", {{0, 1}, {2, 0.49999999999996786}, {4, 0.04166668084090936}},
       Target::kCosh},
      {&accuracy::dSinh, "ha: sinh a on a",
       {{1, 1}, {3, 0.16666666666666793}, {5, 0.008333333327931248}, {7, 0.00019841961890127818}}, Target::kSinh},
  };
}

const accuracy::Family* const kFamilies[] = {&accuracy::dCosh, &accuracy::dSinh};

TEST(HyperbolicFits, EveryDeclaredFitWithinItsBoundAndNearIt) {
  for (const Case& c : cases()) {
    const accuracy::Fit* fit = fitcheck::fit_named(*c.family, c.fit);
    ASSERT_NE(fit, nullptr) << c.family->name << " declares no fit \"" << c.fit << "\"";
    EXPECT_EQ(fit->kind, accuracy::Fit::kRelative) << c.family->name << " " << c.fit;
    EXPECT_LT(fit->on.lo, fit->on.hi) << c.family->name << " " << c.fit;
    const double worst = fitcheck::largest_error(
        c.terms, [&](mpfr_ptr out, mpfr_srcptr x) { exact(out, x, c.target); }, fit->on.lo, fit->on.hi, true, 10000);
    EXPECT_LE(worst, fit->error) << c.family->name << " " << c.fit;
    EXPECT_GE(worst, 0.8 * fit->error) << c.family->name << " " << c.fit << ": the declared bound is slack";
  }
}

TEST(HyperbolicFits, EveryDeclaredFitHasACase) {
  const std::vector<Case> all = cases();
  for (const accuracy::Family* f : kFamilies) {
    for (const accuracy::Fit& fit : f->fits) {
      int found = 0;
      for (const Case& c : all) found += c.family == f && std::strcmp(c.fit, fit.name) == 0;
      EXPECT_EQ(found, 1) << f->name << " \"" << fit.name << "\"";
    }
  }
}

}  // namespace
