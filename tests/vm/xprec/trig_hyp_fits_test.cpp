// The polynomials of the long-double hyperbolic functions and tangent, each
// evaluated with its coefficients as the routines store them (long double) in
// 160-bit arithmetic against the exact function on a dense grid of its
// declared interval: the largest error found must stay within the declared
// bound and come close to it (within a factor 0.8). Every row has one case
// here, and the complex families that compute through the long-double
// routines declare exactly the rows of the routines they call.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstring>
#include <span>
#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "tests/vm/xprec/routine_rows.h"
#include "vm/core/accuracy.h"
#include "vm/xprec/hyp_tan_coefficients.h"
#include "vm/xprec/xprec_fits.h"
#include "vm/xprec/xprec_trig_hyp_fits.h"

namespace {

namespace accuracy = qor_vm::accuracy;
namespace xf = qor_vm::xprec_fits;
namespace tc = xprec_detail::tan_coefficients;
using fitcheck::Term;
using xprec_detail::hyp_coefficients::kx;

const accuracy::Family kHyperbolicGroup = {"hyperbolic routines", {}, {}, {}, xf::kHyperbolicFits, true};
const accuracy::Family kTangentGroup = {"tangent routine", {}, {}, {}, xf::kTangentFits, true};

// kCotComplement is 1/x - cot x (zero at zero, its limit).
enum class Target { kCosh, kSinh, kTanh, kTan, kCotComplement };

using Case = fitcheck::TargetCase<Target>;

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // 1 + c2 x^2 + ..., the bands' coefficients; then 1 + x^2/2 + C4 x^4 +
      // ... + C16 x^16 with C4 stored as two parts.
      {&kHyperbolicGroup, "cosh: cosh x on x, below 2^-18", {{0, 1.0L}, {2, kx.c2a}}, Target::kCosh},
      {&kHyperbolicGroup, "cosh: cosh x on x, below 2^-11", {{0, 1.0L}, {2, kx.c2b}, {4, kx.c4b}}, Target::kCosh},
      {&kHyperbolicGroup, "cosh: cosh x on x, below 2^-5",
       {{0, 1.0L}, {2, kx.c2c}, {4, kx.c4c}, {6, kx.c6c}, {8, kx.c8c}},
       Target::kCosh},
      {&kHyperbolicGroup, "cosh: cosh x on x, below 0.5",
       {{0, 1.0L}, {2, 0.5L}, {4, kx.C4h}, {4, kx.C4l}, {6, kx.C6}, {8, kx.C8}, {10, kx.C10}, {12, kx.C12},
        {14, kx.C14}, {16, kx.C16}},
       Target::kCosh},
      // x + s3 x^3 + ...; the series' S3 as two parts.
      {&kHyperbolicGroup, "sinh: sinh x on x, below 2^-17", {{1, 1.0L}, {3, kx.s3a}}, Target::kSinh},
      {&kHyperbolicGroup, "sinh: sinh x on x, below 2^-10", {{1, 1.0L}, {3, kx.s3b}, {5, kx.s5b}}, Target::kSinh},
      {&kHyperbolicGroup, "sinh: sinh x on x, below 2^-5",
       {{1, 1.0L}, {3, kx.s3c}, {5, kx.s5c}, {7, kx.s7c}, {9, kx.s9c}},
       Target::kSinh},
      {&kHyperbolicGroup, "sinh: sinh x on x, below 0.5",
       {{1, 1.0L}, {3, kx.S3h}, {3, kx.S3l}, {5, kx.S5}, {7, kx.S7}, {9, kx.S9}, {11, kx.S11}, {13, kx.S13},
        {15, kx.S15}, {17, kx.S17}},
       Target::kSinh},
      // x + h3 x^3 + ...; the series' H3 and H5 as two parts each.
      {&kHyperbolicGroup, "tanh: tanh x on x, below 2^-18", {{1, 1.0L}, {3, kx.h3a}}, Target::kTanh},
      {&kHyperbolicGroup, "tanh: tanh x on x, below 2^-12", {{1, 1.0L}, {3, kx.h3b}, {5, kx.h5b}}, Target::kTanh},
      {&kHyperbolicGroup, "tanh: tanh x on x, below 2^-7",
       {{1, 1.0L}, {3, kx.h3c}, {5, kx.h5c}, {7, kx.h7c}, {9, kx.h9c}},
       Target::kTanh},
      {&kHyperbolicGroup, "tanh: tanh x on x, below 0.5",
       {{1, 1.0L},   {3, kx.H3h},  {3, kx.H3l},  {5, kx.H5h},  {5, kx.H5l},  {7, kx.H7},   {9, kx.H9},
        {11, kx.H11}, {13, kx.H13}, {15, kx.H15}, {17, kx.H17}, {19, kx.H19}, {21, kx.H21}, {23, kx.H23},
        {25, kx.H25}, {27, kx.H27}, {29, kx.H29}, {31, kx.H31}, {33, kx.H33}},
       Target::kTanh},
      // x + t3 x^3 + ...; v + T3 v^3 + ... + T13 v^13; K1 v + ... + K11 v^11.
      {&kTangentGroup, "tan: tan x on x, below 2^-19", {{1, 1.0L}, {3, tc::t3a}}, Target::kTan},
      {&kTangentGroup, "tan: tan x on x, below 2^-12", {{1, 1.0L}, {3, tc::t3b}, {5, tc::t5b}}, Target::kTan},
      {&kTangentGroup, "tan: tan x on x, below 2^-10",
       {{1, 1.0L}, {3, tc::t3c}, {5, tc::t5c}, {7, tc::t7c}, {9, tc::t9c}},
       Target::kTan},
      {&kTangentGroup, "tan: tan v on v",
       {{1, 1.0L}, {3, tc::T3}, {5, tc::T5}, {7, tc::T7}, {9, tc::T9}, {11, tc::T11}, {13, tc::T13}},
       Target::kTan},
      {&kTangentGroup, "tan: 1/v - cot v on v",
       {{1, tc::K1}, {3, tc::K3}, {5, tc::K5}, {7, tc::K7}, {9, tc::K9}, {11, tc::K11}},
       Target::kCotComplement},
  };
  return all;
}

void exact(Target t, mpfr_ptr out, mpfr_srcptr x) {
  switch (t) {
    case Target::kCosh: mpfr_cosh(out, x, MPFR_RNDN); break;
    case Target::kSinh: mpfr_sinh(out, x, MPFR_RNDN); break;
    case Target::kTanh: mpfr_tanh(out, x, MPFR_RNDN); break;
    case Target::kTan: mpfr_tan(out, x, MPFR_RNDN); break;
    case Target::kCotComplement: {
      if (mpfr_zero_p(x)) {
        mpfr_set_zero(out, 1);
        break;
      }
      // 1/x and cot x agree in up to 2 log2(1/|x|) + 2 leading bits: 400
      // bits leave far more than 160 of the difference on the grid.
      mpfr_t inv, cot;
      mpfr_init2(inv, 400);
      mpfr_init2(cot, 400);
      mpfr_ui_div(inv, 1, x, MPFR_RNDN);
      mpfr_cot(cot, x, MPFR_RNDN);
      mpfr_sub(out, inv, cot, MPFR_RNDN);
      mpfr_clear(inv);
      mpfr_clear(cot);
      break;
    }
  }
}

TEST(XprecTrigHypFits, EveryRowMeetsItsDeclaredError) { fitcheck::expect_cases_hold(cases(), exact, accuracy::Fit::kRelative); }

TEST(XprecTrigHypFits, EveryRowHasOneCase) {
  const accuracy::Family* const groups[] = {&kHyperbolicGroup, &kTangentGroup};
  fitcheck::expect_one_case_per_fit(std::span<const accuracy::Family* const>(groups), cases());
}

// The complement 1/x - cot x near zero is x/3 + x^3/45 + 2 x^5/945 + ...:
// the reference (not the polynomial) agrees with the series at x = 2^-20,
// where the next term, x^7/4725, is 2^-130 of the sum; so close only when the
// cancellation of 1/x against cot x is carried with the extra bits.
TEST(XprecTrigHypFits, CotangentComplementReferenceIsTheSeries) {
  fitcheck::Big x, got, want, term;
  mpfr_set_d(x.v, 0x1p-20, MPFR_RNDN);
  exact(Target::kCotComplement, got.v, x.v);
  mpfr_div_ui(want.v, x.v, 3, MPFR_RNDN);
  mpfr_pow_ui(term.v, x.v, 3, MPFR_RNDN);
  mpfr_div_ui(term.v, term.v, 45, MPFR_RNDN);
  mpfr_add(want.v, want.v, term.v, MPFR_RNDN);
  mpfr_pow_ui(term.v, x.v, 5, MPFR_RNDN);
  mpfr_mul_ui(term.v, term.v, 2, MPFR_RNDN);
  mpfr_div_ui(term.v, term.v, 945, MPFR_RNDN);
  mpfr_add(want.v, want.v, term.v, MPFR_RNDN);
  mpfr_sub(term.v, got.v, want.v, MPFR_RNDN);
  mpfr_div(term.v, term.v, want.v, MPFR_RNDN);
  mpfr_abs(term.v, term.v, MPFR_RNDN);
  EXPECT_LT(mpfr_get_d(term.v, MPFR_RNDU), 0x1p-125);
}

// The complex cosine, sine, hyperbolic cosine and hyperbolic sine compute
// through the joint hyperbolic sine and cosine (both sets of bands and series
// and, past 0.5, the exponential's table polynomial), the sine-cosine routine
// and the hyperbolic sine or cosine alone; the tangents through the same pair
// routines and the tangent. Each declares those rows in that order, and each
// row is a measured row of exactly one routine group.
TEST(XprecTrigHypFits, ComplexFamiliesNameTheRowsOfTheRoutinesTheyCall) {
  const std::vector<const accuracy::Fit*> pairs = {
      &xf::kCoshQuadraticFit, &xf::kCoshQuarticFit, &xf::kCoshOcticFit,       &xf::kCoshSeriesFit,
      &xf::kSinhCubicFit,     &xf::kSinhQuinticFit, &xf::kSinhNonicFit,       &xf::kSinhSeriesFit,
      &xf::kExpTableFit,      &xf::kSineFit,        &xf::kCosineFit,          &xf::kSineCubicFit,
      &xf::kSineQuinticFit,   &xf::kSineNonicFit,   &xf::kCosineQuadraticFit, &xf::kCosineQuarticFit,
      &xf::kCosineOcticFit};
  std::vector<const accuracy::Fit*> tangents = pairs;
  for (const accuracy::Fit* f : {&xf::kTanCubicFit, &xf::kTanQuinticFit, &xf::kTanNonicFit, &xf::kTanFit,
                                 &xf::kCotFit})
    tangents.push_back(f);
  struct Uses {
    const accuracy::Family* family;
    const std::vector<const accuracy::Fit*>* rows;
  };
  const Uses uses[] = {
      {&accuracy::zSin, &pairs},     {&accuracy::cSin, &pairs},     {&accuracy::zCos, &pairs},
      {&accuracy::cCos, &pairs},     {&accuracy::zSinh, &pairs},    {&accuracy::cSinh, &pairs},
      {&accuracy::zCosh, &pairs},    {&accuracy::cCosh, &pairs},    {&accuracy::zTan, &tangents},
      {&accuracy::cTan, &tangents},  {&accuracy::zTanh, &tangents}, {&accuracy::cTanh, &tangents},
  };
  for (const Uses& u : uses) routine_rows::expect_rows_in_order(*u.family, 0, *u.rows);
}

// The exponentials and logarithms whose scalar paths call the long-double
// routines end their fits with those routines' rows: e^x through the
// exponential (table and bands) with sin y and cos y through the sine-cosine
// routine; log |z| through the logarithm and log(1 + x) within 0.03 of the
// unit circle, arg z through the two-argument arc tangent. Their own rows
// come first and are none of these.
TEST(XprecTrigHypFits, ScalarPathsNameTheRowsOfTheRoutinesTheyCall) {
  const std::vector<const accuracy::Fit*> exponential = {
      &xf::kExpTableFit,    &xf::kExpQuadraticFit,    &xf::kExpCubicFit,      &xf::kExpQuinticFit,
      &xf::kExpNonicFit,    &xf::kSineFit,            &xf::kCosineFit,        &xf::kSineCubicFit,
      &xf::kSineQuinticFit, &xf::kSineNonicFit,       &xf::kCosineQuadraticFit, &xf::kCosineQuarticFit,
      &xf::kCosineOcticFit};
  const std::vector<const accuracy::Fit*> logarithm = {
      &xf::kLogTableFit,   &xf::kLogNearOneFit,     &xf::kLog1pSeriesFit, &xf::kLog1pQuinticFit,
      &xf::kLog1pCubicFit, &xf::kLog1pQuadraticFit, &xf::kAtanFit};
  struct Uses {
    const accuracy::Family* family;
    const std::vector<const accuracy::Fit*>* rows;
  };
  const Uses uses[] = {{&accuracy::zExp, &exponential},
                       {&accuracy::cExp, &exponential},
                       {&accuracy::zLn, &logarithm},
                       {&accuracy::cLn, &logarithm}};
  for (const Uses& u : uses) {
    const std::span<const accuracy::Fit> fits = u.family->fits;
    ASSERT_GT(fits.size(), u.rows->size()) << u.family->name;
    const size_t own = fits.size() - u.rows->size();
    routine_rows::expect_rows_in_order(*u.family, own, *u.rows);
    for (size_t i = 0; i < own; ++i)
      for (const std::span<const accuracy::Fit> g : routine_rows::kGroups)
        for (const accuracy::Fit& row : g)
          EXPECT_NE(std::strcmp(row.name, fits[i].name), 0) << u.family->name << " " << fits[i].name;
  }
}

}  // namespace
