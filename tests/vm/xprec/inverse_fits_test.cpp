// The polynomials of the long-double arc sine and cosine and of the inverse
// hyperbolic functions, each evaluated with its coefficients as the routines
// store them (long double) in 160-bit arithmetic against the exact function
// on a dense grid of its declared interval: the largest error found must stay
// within the declared bound and come close to it (within a factor 0.8). Every
// row has one case here, and each complex inverse family declares exactly the
// rows of the routines it calls.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstring>
#include <span>
#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "tests/vm/xprec/routine_rows.h"
#include "vm/core/accuracy.h"
#include "vm/xprec/inv_common.h"
#include "vm/xprec/xprec_fits.h"
#include "vm/xprec/xprec_inverse_fits.h"
#include "vm/xprec/xprec_tables.h"

namespace {

namespace accuracy = qor_vm::accuracy;
namespace xf = qor_vm::xprec_fits;
namespace xd = xprec_detail;
using fitcheck::Term;

// Each routine's rows, as a family of their own for the shared measure.
const accuracy::Family kAsinGroup = {"arc sine routines", {}, {}, {}, xf::kAsinFits, true};
const accuracy::Family kAtanhGroup = {"inverse hyperbolic tangent routine", {}, {}, {}, xf::kAtanhFits, true};
const accuracy::Family kAsinhGroup = {"inverse hyperbolic sine routine", {}, {}, {}, xf::kAsinhFits, true};
const accuracy::Family kAcoshGroup = {"inverse hyperbolic cosine routine", {}, {}, {}, xf::kAcoshFits, true};

// The long series in powers of the variable x:
// x^lead (1 + (h1 + odd[0]) s + (h2 + even[0]) s^2 + odd[1] s^3 + even[1] s^4 + ...)
// with s = x^step (x^2 for the odd functions, t itself for the inverse
// hyperbolic cosine's 1 + P), the heads and the tables' tails as separate
// terms.
template <int NO, int NE>
std::vector<Term> long_series(int lead, int step, long double h1, long double h2, const long double (&odd)[NO],
                              const long double (&even)[NE]) {
  std::vector<Term> out = {{lead, 1.0L}, {lead + step, h1}, {lead + 2 * step, h2}};
  for (int k = 0; k < NO; ++k) out.push_back({lead + step * (2 * k + 1), odd[k]});
  for (int k = 0; k < NE; ++k) out.push_back({lead + step * (2 * k + 2), even[k]});
  return out;
}

// x + c1 x^3 + c2 x^5 + ... from the short bands' coefficients.
std::vector<Term> short_series(std::initializer_list<long double> c) {
  std::vector<Term> out = {{1, 1.0L}};
  int power = 3;
  for (const long double v : c) out.push_back({power, v}), power += 2;
  return out;
}

enum class Target { kAsin, kAtanh, kAsinh, kAcoshRatio };

using Case = fitcheck::TargetCase<Target>;

const std::vector<Case>& cases() {
  using namespace xprec_detail;
  static const std::vector<Case> all = {
      {&kAsinGroup, "asin: asin v on v, 0.25 to 0.5",
       long_series(1, 2, asin_a1h, asin_a2h, asin_set_a_odd, asin_set_a_even), Target::kAsin},
      // The band below 0.25 takes no second head: its even table is whole.
      {&kAsinGroup, "asin: asin v on v, below 0.25", long_series(1, 2, asin_a1h, 0.0L, asin_set_b_odd, asin_set_b_even),
       Target::kAsin},
      {&kAsinGroup, "asin: asin x on x, below 2^-7",
       short_series({asin_short.four[0], asin_short.four[1], asin_short.four[2], asin_short.four[3]}), Target::kAsin},
      {&kAsinGroup, "asin: asin x on x, below 2^-12", short_series({asin_short.two[0], asin_short.two[1]}),
       Target::kAsin},
      {&kAsinGroup, "asin: asin x on x, below 2^-18", short_series({asin_short.one}), Target::kAsin},
      {&kAtanhGroup, "atanh: atanh x on x, below 0.25",
       long_series(1, 2, atanh_h1, atanh_h2, atanh_long_odd, atanh_long_even), Target::kAtanh},
      {&kAtanhGroup, "atanh: atanh x on x, below 2^-7",
       short_series({atanh_short.four[0], atanh_short.four[1], atanh_short.four[2], atanh_short.four[3]}),
       Target::kAtanh},
      {&kAtanhGroup, "atanh: atanh x on x, below 2^-12", short_series({atanh_short.two[0], atanh_short.two[1]}),
       Target::kAtanh},
      {&kAtanhGroup, "atanh: atanh x on x, below 2^-18", short_series({atanh_short.one}), Target::kAtanh},
      {&kAsinhGroup, "asinh: asinh x on x, below 0.5",
       long_series(1, 2, asinh_h1, asinh_h2, asinh_long_odd, asinh_long_even), Target::kAsinh},
      {&kAsinhGroup, "asinh: asinh x on x, below 2^-7",
       short_series({asinh_short.four[0], asinh_short.four[1], asinh_short.four[2], asinh_short.four[3]}),
       Target::kAsinh},
      {&kAsinhGroup, "asinh: asinh x on x, below 2^-12", short_series({asinh_short.two[0], asinh_short.two[1]}),
       Target::kAsinh},
      {&kAsinhGroup, "asinh: asinh x on x, below 2^-18", short_series({asinh_short.one}), Target::kAsinh},
      // 1 + P(t), P's first two coefficients as heads plus the tables' tails.
      {&kAcoshGroup, "acosh: acosh(1 + t)/sqrt(2t) on t, 2^-9 to 0.25",
       long_series(0, 1, acosh_h1, acosh_h2, acosh_long_odd, acosh_long_even), Target::kAcoshRatio},
      {&kAcoshGroup,
       "acosh: acosh(1 + t)/sqrt(2t) on t, below 2^-9",
       {{0, 1.0L}, {1, acosh_s1}, {2, acosh_s2}, {3, acosh_s3}, {4, acosh_s4}, {5, acosh_s5}, {6, acosh_s6}},
       Target::kAcoshRatio},
  };
  return all;
}

void exact(Target t, mpfr_ptr out, mpfr_srcptr x) {
  switch (t) {
    case Target::kAsin:
      mpfr_asin(out, x, MPFR_RNDN);
      break;
    case Target::kAtanh:
      mpfr_atanh(out, x, MPFR_RNDN);
      break;
    case Target::kAsinh:
      mpfr_asinh(out, x, MPFR_RNDN);
      break;
    case Target::kAcoshRatio: {
      // acosh(1 + t)/sqrt(2t), whose limit at t = 0 is 1.
      if (mpfr_zero_p(x)) {
        mpfr_set_ui(out, 1, MPFR_RNDN);
        break;
      }
      fitcheck::Big one_plus, root;
      mpfr_add_ui(one_plus.v, x, 1, MPFR_RNDN);
      mpfr_acosh(out, one_plus.v, MPFR_RNDN);
      mpfr_mul_2ui(root.v, x, 1, MPFR_RNDN);
      mpfr_sqrt(root.v, root.v, MPFR_RNDN);
      mpfr_div(out, out, root.v, MPFR_RNDN);
      break;
    }
  }
}

TEST(XprecInverseFits, EveryRowMeetsItsDeclaredError) { fitcheck::expect_cases_hold(cases(), exact, accuracy::Fit::kRelative); }

TEST(XprecInverseFits, EveryRowHasOneCase) {
  const accuracy::Family* const groups[] = {&kAsinGroup, &kAtanhGroup, &kAsinhGroup, &kAcoshGroup};
  fitcheck::expect_one_case_per_fit(std::span<const accuracy::Family* const>(groups), cases());
}

using routine_rows::Rows;

// The complex inverse families declare the rows of the routines they call,
// each once, and nothing else; every row they declare is measured, here or
// with the exponential, logarithm and arc tangent rows.
TEST(XprecInverseFits, ComplexFamiliesNameTheRowsOfTheRoutinesTheyCall) {
  // The real routines the complex ones call, each with the rows of the paths
  // those calls can reach.
  const Rows asin_acos = {&xf::kAsinUpperFit, &xf::kAsinLowerFit, &xf::kAsinNonicFit, &xf::kAsinQuinticFit,
                          &xf::kAsinCubicFit};
  const Rows asinh = {&xf::kAsinhLongFit, &xf::kAsinhNonicFit, &xf::kAsinhQuinticFit, &xf::kAsinhCubicFit,
                      &xf::kLogTableFit};
  const Rows acosh = {&xf::kAcoshLongFit, &xf::kAcoshShortFit, &xf::kLogTableFit};
  const Rows atanh = {&xf::kAtanhLongFit, &xf::kAtanhNonicFit, &xf::kAtanhQuinticFit, &xf::kAtanhCubicFit,
                      &xf::kLogTableFit};
  const Rows atan = {&xf::kAtanFit, &xf::kAtanShortFit, &xf::kAtanCubicFit};
  // The two-argument arc tangent: the table's remainder and the small ratios.
  const Rows atan2 = {&xf::kAtanFit};
  // log(A + sqrt(A^2 - 1)) for A > 1.5: an argument past 2.6, the table only.
  const Rows log_past_two = {&xf::kLogTableFit};
  // The logarithm of a ratio at least 3% away from one: the table, or the
  // series near one up to 1/16 from it, never the closest band.
  const Rows log_off_one = {&xf::kLogTableFit, &xf::kLogNearOneFit};
  const Rows log1p = {&xf::kLogTableFit, &xf::kLog1pSeriesFit, &xf::kLog1pQuinticFit, &xf::kLog1pCubicFit,
                      &xf::kLog1pQuadraticFit};

  // The square root: of 1 - |x| in the arc sine and cosine, of x^2 + 1 and
  // x^2 - 1 in the inverse hyperbolic sine and cosine, and of the moduli of
  // z + 1 and z - 1 in the complex routines.
  const Rows sqrt = {&xf::kSqrtSeriesFit};

  const std::vector<Rows> asin_type = {asin_acos, asinh, acosh, atan2, log_past_two, log1p, sqrt};
  const std::vector<Rows> atan_type = {atan, atan2, atanh, log_off_one};
  struct Uses {
    const accuracy::Family* family;
    const std::vector<Rows>* calls;
  };
  const std::vector<Uses> uses = {
      {&accuracy::zAsin, &asin_type},  {&accuracy::cAsin, &asin_type},  {&accuracy::zAcos, &asin_type},
      {&accuracy::cAcos, &asin_type},  {&accuracy::zAsinh, &asin_type}, {&accuracy::cAsinh, &asin_type},
      {&accuracy::zAcosh, &asin_type}, {&accuracy::cAcosh, &asin_type}, {&accuracy::zAtan, &atan_type},
      {&accuracy::cAtan, &atan_type},  {&accuracy::zAtanh, &atan_type}, {&accuracy::cAtanh, &atan_type},
  };

  for (const Uses& u : uses) {
    SCOPED_TRACE(u.family->name);
    Rows expected;
    for (const Rows& call : *u.calls)
      for (const accuracy::Fit* row : call) {
        bool listed = false;
        for (const accuracy::Fit* e : expected) listed = listed || e == row;
        if (!listed) expected.push_back(row);
      }
    EXPECT_EQ(u.family->fits.size(), expected.size());
    for (const accuracy::Fit* row : expected) {
      int declared = 0;
      for (const accuracy::Fit& f : u.family->fits) declared += routine_rows::same_fit(f, *row);
      EXPECT_EQ(declared, 1) << "\"" << row->name << "\"";
    }
    for (const accuracy::Fit& f : u.family->fits) EXPECT_EQ(routine_rows::groups_holding(f), 1) << "\"" << f.name << "\"";
  }
}

}  // namespace
