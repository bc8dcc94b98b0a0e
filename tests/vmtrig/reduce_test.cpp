// The reductions of large arguments: modulo pi/2 (the scalar routines'
// reduction), modulo 2pi against the 512-row table (the double kernels'
// table method) and the float reduction modulo 2pi, each against MPFR.
#include <gmp.h>

#include <cfloat>

#include "tests/support/vm_kernel_support.h"
#include "vm/kernels/trig/trig.h"
#include "vm/kernels/trig/trig_lanes.h"

namespace {

using namespace vmtest;

// x = N pi/2 + rem exactly (N nearest), computed with MPFR; returns N mod 4
// and rem rounded to double-double precision in `rem` (an mpfr_t of the
// caller's precision).
uint32_t reference_quadrant(double x, mpfr_t rem) {
  mpfr_t pio2, q;
  mpfr_inits2(1400, pio2, q, (mpfr_ptr)0);
  mpfr_const_pi(pio2, MPFR_RNDN);
  mpfr_div_2ui(pio2, pio2, 1, MPFR_RNDN);
  mpfr_set_d(q, x, MPFR_RNDN);
  mpfr_div(q, q, pio2, MPFR_RNDN);
  mpfr_round(q, q);
  mpz_t nz;
  mpz_init(nz);
  mpfr_get_z(nz, q, MPFR_RNDN);
  const auto quadrant = static_cast<uint32_t>(mpz_fdiv_ui(nz, 4));
  mpz_clear(nz);
  mpfr_mul(q, q, pio2, MPFR_RNDN);
  mpfr_set_d(pio2, x, MPFR_RNDN);
  mpfr_sub(rem, pio2, q, MPFR_RNDN);
  mpfr_clears(pio2, q, (mpfr_ptr)0);
  return quadrant;
}

// Relative error of r[0] + r[1] against rem.
double relative_error(const double r[2], mpfr_t rem) {
  mpfr_t d;
  mpfr_init2(d, 300);
  mpfr_set_d(d, r[0], MPFR_RNDN);
  mpfr_add_d(d, d, r[1], MPFR_RNDN);
  mpfr_sub(d, d, rem, MPFR_RNDN);
  mpfr_div(d, d, rem, MPFR_RNDN);
  const double e = std::fabs(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clear(d);
  return e;
}

struct ReduceCheck {
  uint32_t quadrant;
  double error;
};

ReduceCheck check_reduce(double x) {
  double r[2];
  const auto q = static_cast<uint32_t>(qor_zam_kernel_TrigReduceLarge(x, r));
  mpfr_t rem;
  mpfr_init2(rem, 300);
  const uint32_t want = reference_quadrant(x, rem);
  EXPECT_EQ(q, want) << "x=" << x;
  EXPECT_LE(std::fabs(r[1]), std::fabs(r[0]) * 0x1p-53) << "x=" << x;
  const double e = relative_error(r, rem);
  mpfr_clear(rem);
  return {q, e};
}

TEST(TrigReduceLarge, PrintedAnchor) {
  // 6381956970095103 2^797: a double very close to a multiple of pi/2.
  const double x = std::ldexp(6381956970095103.0, 797);
  double r[2];
  EXPECT_EQ(qor_zam_kernel_TrigReduceLarge(x, r), 1);
  EXPECT_EQ(r[0], 4.6871659242546276e-19);
  EXPECT_LT(check_reduce(x).error, 1e-20);
}

// The regimes' edges, the largest double, exponents whose digit index is one
// below (e - 1052)/25, and both signs.
TEST(TrigReduceLarge, RegimeEdges) {
  std::vector<double> xs = {12800.0, 0x1p17, 1e22, DBL_MAX, 0x1p23, 0x1p30, 100000.0};
  for (double p : {0x1p23, 0x1p30, 0x1p17}) {
    xs.push_back(next_down(p));
    xs.push_back(next_up(p));
  }
  for (int e : {1077, 1102, 1127, 1053, 1052, 1046, 1045, 2046}) {
    std::mt19937_64 rng(e);
    for (int i = 0; i < 20; ++i)
      xs.push_back(dbits((static_cast<uint64_t>(e) << 52) | (rng() & 0xFFFFFFFFFFFFFull)));
  }
  double worst = 0;
  for (double x : xs) {
    const ReduceCheck plus = check_reduce(x);
    const ReduceCheck minus = check_reduce(-x);
    EXPECT_EQ(minus.quadrant, (4 - plus.quadrant) & 3) << x;
    double rp[2], rm[2];
    qor_zam_kernel_TrigReduceLarge(x, rp);
    qor_zam_kernel_TrigReduceLarge(-x, rm);
    EXPECT_EQ(rm[0], -rp[0]) << x;
    EXPECT_EQ(rm[1], -rp[1]) << x;
    worst = std::max(worst, plus.error);
  }
  std::printf("TrigReduceLarge edges: max relative remainder error %.3g\n", worst);
  EXPECT_LT(worst, 1.5e-23);
}

// Random arguments of every exponent from 2^17 up, against MPFR.
TEST(TrigReduceLarge, EveryExponent) {
  std::mt19937_64 rng(77);
  double worst = 0;
  for (uint64_t e = 1040; e <= 2046; ++e) {
    for (int i = 0; i < 4; ++i) {
      const double x = dbits((e << 52) | (rng() & 0xFFFFFFFFFFFFFull));
      worst = std::max(worst, check_reduce((rng() & 1) ? -x : x).error);
    }
  }
  std::printf("TrigReduceLarge every exponent: max relative remainder error %.3g\n", worst);
  EXPECT_LT(worst, 1.5e-23);
}

}  // namespace
