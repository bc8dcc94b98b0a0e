// The polynomials of the long-double routines, each evaluated with its
// coefficients as the routines store them (long double) in 160-bit arithmetic
// against the exact function on a dense grid of its declared interval: the
// largest error found must stay within the declared bound and come close to it
// (within a factor 0.8). Every row of a routine group has one case here, and
// every fit a complex family declares through these routines is one of the
// rows measured.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "tests/vm/xprec/routine_rows.h"
#include "vm/core/accuracy.h"
#include "vm/xprec/exp_log_common.h"
#include "vm/xprec/inv_common.h"
#include "vm/xprec/sqrt_series.h"
#include "vm/xprec/trig_reduce.h"
#include "vm/xprec/xprec_fits.h"
#include "vm/xprec/xprec_tables.h"

namespace {

namespace accuracy = qor_vm::accuracy;
namespace xf = qor_vm::xprec_fits;
using fitcheck::Term;
using xprec_detail::exp_A2, xprec_detail::exp_A3, xprec_detail::exp_A4, xprec_detail::exp_A5;
using xprec_detail::log_F7, xprec_detail::log_G2, xprec_detail::log_G3, xprec_detail::log_G4, xprec_detail::log_G5,
    xprec_detail::log_G6;
namespace atan_c = xprec_detail::atan_coefficients;
namespace el = xprec_detail::exp_log_coefficients;
namespace sc = xprec_detail::sincos_coefficients;
namespace sq = xprec_detail::sqrt_coefficients;

// Each routine group's rows, as a family of their own for the shared measure.
const accuracy::Family kExpLogGroup = {"exp and log routines", {}, {}, {}, xf::kExpLogFits, true};
const accuracy::Family kAtanGroup = {"arc tangent routines", {}, {}, {}, xf::kAtanFits, true};
const accuracy::Family kSinCosGroup = {"sine and cosine routines", {}, {}, {}, xf::kSinCosFits, true};
const accuracy::Family kSqrtGroup = {"square root routine", {}, {}, {}, xf::kSqrtFits, true};

enum class Target { kExpm1, kLog1p, kArctan, kSin, kCos, kInverseRoot1p };

using Case = fitcheck::TargetCase<Target>;

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // r + r^2/2 + A2 r^3 + ... + A5 r^6.
      {&kExpLogGroup, "exp: e^r - 1 on r",
       {{1, 1.0L}, {2, 0.5L}, {3, exp_A2}, {4, exp_A3}, {5, exp_A4}, {6, exp_A5}},
       Target::kExpm1},
      // u + G2 u^2 + G3 u^3 + ... + F7 u^7.
      {&kExpLogGroup, "log: log(1 + u) on the table's u",
       {{1, 1.0L}, {2, log_G2}, {3, log_G3}, {4, log_G4}, {5, log_G5}, {6, log_G6}, {7, log_F7}},
       Target::kLog1p},
      // The exponential's bands: 1 + x + ... less the 1.
      {&kExpLogGroup, "exp: e^x - 1 on x, below 2^-26", {{1, 1.0L}, {2, el::exp_c2}}, Target::kExpm1},
      {&kExpLogGroup, "exp: e^x - 1 on x, below 2^-18", {{1, 1.0L}, {2, el::B2}, {3, el::B3}}, Target::kExpm1},
      {&kExpLogGroup, "exp: e^x - 1 on x, below 2^-11",
       {{1, 1.0L}, {2, el::P2}, {3, el::P3}, {4, el::P4}, {5, el::P5}},
       Target::kExpm1},
      {&kExpLogGroup, "exp: e^x - 1 on x, below 2^-5",
       {{1, 1.0L}, {2, 0.5L}, {3, el::Q2}, {4, el::Q3}, {5, el::Q4}, {6, el::Q5}, {7, el::Q6}, {8, el::Q7},
        {9, el::Q8}},
       Target::kExpm1},
      // The near-one series as the routine sums it: f - f^2/2 + K0 f^2 +
      // (c3h + c3l) f^3 + K1 f^4 + C5 f^5 + ..., odd powers from the C and E
      // coefficients, even ones from the K.
      {&kExpLogGroup, "log: log(1 + f) on f = x - 1",
       {{1, 1.0L}, {2, -0.5L}, {2, el::L_K0}, {3, el::L_c3h}, {3, el::L_c3l}, {4, el::L_K1}, {5, el::L_C5},
        {6, el::L_K2}, {7, el::L_C7}, {8, el::L_K3}, {9, el::L_C9}, {10, el::L_K4}, {11, el::L_E1}, {12, el::L_K5},
        {13, el::L_E3}, {14, el::L_K6}, {15, el::L_E5}},
       Target::kLog1p},
      {&kExpLogGroup, "log: log(1 + f) on f = x - 1, closest",
       {{1, 1.0L}, {2, -0.5L}, {3, el::D2}, {4, el::D3}, {5, el::D4}},
       Target::kLog1p},
      // log(1 + x)'s series in the same form, odd powers from the a, even
      // ones from the b coefficients.
      {&kExpLogGroup, "log1p: log(1 + x) on x, below 2^-4",
       {{1, 1.0L}, {2, -0.5L}, {2, el::M_b2c}, {3, el::M_c3h}, {3, el::M_c3l}, {4, el::M_b4}, {5, el::M_a5},
        {6, el::M_b6}, {7, el::M_a7}, {8, el::M_b8}, {9, el::M_a9}, {10, el::M_b10}, {11, el::M_a11},
        {12, el::M_b12}, {13, el::M_a13}, {14, el::M_b14}, {15, el::M_a15}},
       Target::kLog1p},
      {&kExpLogGroup, "log1p: log(1 + x) on x, below 2^-14",
       {{1, 1.0L}, {2, el::J2}, {3, el::J3}, {4, el::J4}, {5, el::J5}},
       Target::kLog1p},
      {&kExpLogGroup, "log1p: log(1 + x) on x, below 2^-25", {{1, 1.0L}, {2, el::H2}, {3, el::H3}}, Target::kLog1p},
      {&kExpLogGroup, "log1p: log(1 + x) on x, below 2^-38", {{1, 1.0L}, {2, -0.5L}}, Target::kLog1p},
      // r + c3 r^3 + ... + c9 r^9, r + d3 r^3 + d5 r^5, r + e3 r^3.
      {&kAtanGroup, "atan: arctan r on r",
       {{1, 1.0L}, {3, atan_c::c3}, {5, atan_c::c5}, {7, atan_c::c7}, {9, atan_c::c9}},
       Target::kArctan},
      {&kAtanGroup, "atan: arctan t on t, short", {{1, 1.0L}, {3, atan_c::d3}, {5, atan_c::d5}}, Target::kArctan},
      {&kAtanGroup, "atan: arctan t on t, cubic", {{1, 1.0L}, {3, atan_c::e3}}, Target::kArctan},
      // The reduced argument's polynomials, the split leading coefficients
      // as two terms each.
      {&kSinCosGroup, "sin: sin r on r",
       {{1, 1.0L}, {3, sc::S3h}, {3, sc::S3l}, {5, sc::S5h}, {5, sc::S5l}, {7, sc::S7}, {9, sc::S9}, {11, sc::S11},
        {13, sc::S13}, {15, sc::S15}, {17, sc::S17}, {19, sc::S19}},
       Target::kSin},
      {&kSinCosGroup, "cos: cos r on r",
       {{0, 1.0L}, {2, sc::C2h}, {2, sc::C2l}, {4, sc::C4h}, {4, sc::C4l}, {6, sc::C6}, {8, sc::C8}, {10, sc::C10},
        {12, sc::C12}, {14, sc::C14}, {16, sc::C16}, {18, sc::C18}},
       Target::kCos},
      {&kSinCosGroup, "sin: sin x on x, below 2^-19", {{1, 1.0L}, {3, sc::s3a}}, Target::kSin},
      {&kSinCosGroup, "sin: sin x on x, below 2^-11", {{1, 1.0L}, {3, sc::s3b}, {5, sc::s5b}}, Target::kSin},
      {&kSinCosGroup, "sin: sin x on x, below 2^-5",
       {{1, 1.0L}, {3, sc::s3c}, {5, sc::s5c}, {7, sc::s7c}, {9, sc::s9c}},
       Target::kSin},
      {&kSinCosGroup, "cos: cos x on x, below 2^-19", {{0, 1.0L}, {2, sc::c2a}}, Target::kCos},
      {&kSinCosGroup, "cos: cos x on x, below 2^-11", {{0, 1.0L}, {2, sc::c2b}, {4, sc::c4b}}, Target::kCos},
      {&kSinCosGroup, "cos: cos x on x, below 2^-5",
       {{0, 1.0L}, {2, sc::c2c}, {4, sc::c4c}, {6, sc::c6c}, {8, sc::c8c}},
       Target::kCos},
      {&kSqrtGroup, "sqrt: (1 + d)^(-1/2) on d = v t^2 - 1",
       {{0, 1.0L}, {1, sq::c1}, {2, sq::c2}, {3, sq::c3}, {4, sq::c4}, {5, sq::c5}, {6, sq::c6}, {7, sq::c7}},
       Target::kInverseRoot1p},
  };
  return all;
}

void exact(Target t, mpfr_ptr out, mpfr_srcptr x) {
  switch (t) {
    case Target::kExpm1: mpfr_expm1(out, x, MPFR_RNDN); break;
    case Target::kLog1p: mpfr_log1p(out, x, MPFR_RNDN); break;
    case Target::kArctan: mpfr_atan(out, x, MPFR_RNDN); break;
    case Target::kSin: mpfr_sin(out, x, MPFR_RNDN); break;
    case Target::kCos: mpfr_cos(out, x, MPFR_RNDN); break;
    case Target::kInverseRoot1p:
      mpfr_add_ui(out, x, 1, MPFR_RNDN);
      mpfr_rec_sqrt(out, out, MPFR_RNDN);
      break;
  }
}

TEST(XprecFits, EveryRowMeetsItsDeclaredError) { fitcheck::expect_cases_hold(cases(), exact, std::nullopt); }

TEST(XprecFits, EveryRowHasOneCase) {
  const accuracy::Family* const groups[] = {&kExpLogGroup, &kAtanGroup, &kSinCosGroup, &kSqrtGroup};
  fitcheck::expect_one_case_per_fit(std::span<const accuracy::Family* const>(groups), cases());
}

// The square root's d = v t^2 - 1 stays inside the declared interval for
// every seed: v runs over the half-step on either side of the seed's point
// (m within 1/512 of 1 + j/256, v = m or 2m), and d is monotonic in v.
TEST(XprecFits, SquareRootSeedsKeepTheSeriesInItsInterval) {
  const accuracy::Fit& fit = xf::kSqrtSeriesFit;
  long double lowest = 1, highest = -1;
  for (int odd = 0; odd < 2; ++odd)
    for (int j = 0; j <= 256; ++j) {
      const long double t = xprec_detail::sqrt_seed[256 * odd + j];
      const long double ends[2] = {std::max(1.0L, 1 + (j - 0.5L) / 256), std::min(2.0L, 1 + (j + 0.5L) / 256)};
      for (const long double m : ends) {
        const long double d = (odd ? 2 * m : m) * t * t - 1;
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
      }
    }
  EXPECT_GE(lowest, fit.on.lo);
  EXPECT_LE(highest, fit.on.hi);
  // The interval is the reach rounded out, not a wider one.
  EXPECT_LT(lowest, 0.99L * fit.on.lo);
  EXPECT_GT(highest, 0.99L * fit.on.hi);
}

// The complex families that compute through the routines declare the rows of
// the routines they call, and nothing else.
TEST(XprecFits, ComplexFamiliesNameTheRowsOfTheRoutinesTheyCall) {
  struct Uses {
    const accuracy::Family* family;
    std::vector<const accuracy::Fit*> rows;
  };
  // log |z| through the logarithm (the series near one, log(1 + x) within
  // 0.03 of the unit circle), arg z through the two-argument arc tangent; the
  // power's e^w through the exponential and its bands as well, and its angle
  // through the sine-cosine routine.
  const std::vector<const accuracy::Fit*> logarithm = {
      &xf::kLogTableFit,   &xf::kLogNearOneFit, &xf::kLog1pSeriesFit,    &xf::kLog1pQuinticFit,
      &xf::kLog1pCubicFit, &xf::kLog1pQuadraticFit, &xf::kAtanFit};
  const std::vector<const accuracy::Fit*> power = {
      &xf::kExpTableFit,   &xf::kExpQuadraticFit, &xf::kExpCubicFit,       &xf::kExpQuinticFit,
      &xf::kExpNonicFit,   &xf::kLogTableFit,     &xf::kLogNearOneFit,     &xf::kLog1pSeriesFit,
      &xf::kLog1pQuinticFit, &xf::kLog1pCubicFit, &xf::kLog1pQuadraticFit, &xf::kAtanFit,
      &xf::kSineFit,       &xf::kCosineFit,       &xf::kSineCubicFit,      &xf::kSineQuinticFit,
      &xf::kSineNonicFit,  &xf::kCosineQuadraticFit, &xf::kCosineQuarticFit, &xf::kCosineOcticFit};
  const std::vector<Uses> uses = {
      {&accuracy::zPow, power},
      {&accuracy::zPowx, power},
      {&accuracy::cPow, power},
      {&accuracy::cPowx, power},
      {&accuracy::zLog10, logarithm},
      {&accuracy::cLog10, logarithm},
  };
  for (const Uses& u : uses) routine_rows::expect_rows_in_order(*u.family, 0, u.rows);
}

}  // namespace
