// The reductions of large arguments: modulo pi/2 (the scalar routines'
// reduction), modulo 2pi against the 512-row table (the double kernels'
// table method) and the float reduction modulo 2pi, each against MPFR.
#include <gmp.h>

#include <cfloat>

#include "tests/support/error_measure.h"
#include "tests/support/vm_kernel_support.h"
#include "vm/shared/sincos/trig.h"
#include "vm/kernels/trig/tan_cores.h"
#include "vm/shared/sincos/trig_lanes.h"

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
    worst = qor_test::max_error(worst, plus.error);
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
      worst = qor_test::max_error(worst, check_reduce((rng() & 1) ? -x : x).error);
    }
  }
  std::printf("TrigReduceLarge every exponent: max relative remainder error %.3g\n", worst);
  EXPECT_LT(worst, 1.5e-23);
}

// The two-lane form of the reduction (the kernels reduce pairs of elements
// they hand to the scalar routines) gives the one-lane results in every
// regime and in lanes of different regimes, the exponents whose digit index
// is one below (e - 1052)/25 included.
TEST(TrigReduceLarge, LanesAgree) {
  using qor_vm::lanes::D2;
  using qor_vm::lanes::U2;
  std::mt19937_64 rng(65);
  std::vector<double> xs = {12800.0, 0x1p17, 0x1p23, 0x1p30,
                            1e22,    DBL_MAX, 8.7400618259213273e+279};
  for (uint64_t e = 1036; e <= 2046; ++e)
    for (int i = 0; i < 3; ++i) xs.push_back(dbits((e << 52) | (rng() & 0xFFFFFFFFFFFFFull)));
  for (size_t i = 0; i < xs.size(); ++i) {
    const double x0 = xs[i], x1 = (i % 3 == 0 ? -1.0 : 1.0) * xs[rng() % xs.size()];
    D2 r0, r1;
    const U2 q = qor_vm::trig_cores::reduce_large(D2{x0, x1}, r0, r1);
    for (int lane = 0; lane < 2; ++lane) {
      double s0, s1;
      const uint64_t qs = qor_vm::trig_cores::reduce_large(lane ? x1 : x0, s0, s1);
      EXPECT_EQ(q[lane], qs) << (lane ? x1 : x0);
      EXPECT_EQ(bits(r0[lane]), bits(s0)) << (lane ? x1 : x0);
      EXPECT_EQ(bits(r1[lane]), bits(s1)) << (lane ? x1 : x0);
    }
    // And the tangent core, which starts with it.
    const D2 t = qor_vm::trig_cores::tan_core(D2{x0, x1});
    EXPECT_EQ(bits(t[0]), bits(qor_vm::trig_cores::tan_core(x0))) << x0;
    EXPECT_EQ(bits(t[1]), bits(qor_vm::trig_cores::tan_core(x1))) << x1;
  }
}

// ---- Reduction modulo 2pi against the 512-row table --------------------------------------------
using qor_vm::lanes::D2;
using qor_vm::lanes::F4;
using qor_vm::lanes::U2;
using qor_vm::lanes::U4;

// |k pi/256 + b + l - x (mod 2pi)| for the nearest k, and whether k agrees.
struct TableCheck {
  bool index_ok;
  double error;  // absolute
};

TableCheck check_table_reduce(double x) {
  uint64_t k;
  double b, l;
  qor_vm::trig_lanes::table_reduce(x, k, b, l);
  mpfr_t v, step, n, rem;
  mpfr_inits2(1500, v, step, n, rem, (mpfr_ptr)0);
  mpfr_const_pi(step, MPFR_RNDN);
  mpfr_div_ui(step, step, 256, MPFR_RNDN);
  mpfr_set_d(v, x, MPFR_RNDN);
  mpfr_div(n, v, step, MPFR_RNDN);
  mpfr_round(n, n);
  mpz_t nz;
  mpz_init(nz);
  mpfr_get_z(nz, n, MPFR_RNDN);
  const auto want = static_cast<uint64_t>(mpz_fdiv_ui(nz, 512));
  mpz_clear(nz);
  mpfr_mul(rem, n, step, MPFR_RNDN);
  mpfr_sub(rem, v, rem, MPFR_RNDN);
  mpfr_sub_d(rem, rem, b, MPFR_RNDN);
  mpfr_sub_d(rem, rem, l, MPFR_RNDN);
  const double e = std::fabs(mpfr_get_d(rem, MPFR_RNDN));
  mpfr_clears(v, step, n, rem, (mpfr_ptr)0);
  return {k == want, e};
}

TEST(TableReduce, AgreesWithMpfr) {
  std::mt19937_64 rng(61);
  std::vector<double> xs = {1e22, DBL_MAX, -DBL_MAX, 65536.0, 65568.0, 0x1p-19, -0x1p-19};
  for (uint64_t e = 1003; e <= 2046; e += 1) {
    xs.push_back(dbits((e << 52) | (rng() & 0xFFFFFFFFFFFFFull)));
    xs.push_back(-dbits((e << 52) | (rng() & 0xFFFFFFFFFFFFFull)));
  }
  double worst = 0;
  for (double x : xs) {
    const TableCheck c = check_table_reduce(x);
    EXPECT_TRUE(c.index_ok) << x;
    worst = qor_test::max_error(worst, c.error);
  }
  // The remainder is below pi/512: about 2^-75 of it at most.
  std::printf("table reduction: max absolute error %.3g\n", worst);
  EXPECT_LT(worst, 4e-26);
}

// Up to 2^-20 an element is its own remainder, at row 0; just above it the
// reduction runs (and is right). Rows of exponents up to 885 are zero.
TEST(TableReduce, Bypass) {
  for (double x : {0x1p-20, -0x1p-20, 1e-300, 1e-310, 0.0, -0.0}) {
    uint64_t k;
    double b, l;
    qor_vm::trig_lanes::table_reduce(x, k, b, l);
    EXPECT_EQ(k, 0u) << x;
    EXPECT_EQ(bits(b), bits(x)) << x;
    EXPECT_EQ(l, 0.0) << x;
  }
  for (double x : {next_up(0x1p-20), -next_up(0x1p-20)}) {
    const TableCheck c = check_table_reduce(x);
    EXPECT_TRUE(c.index_ok);
    EXPECT_LT(c.error, 4e-26);
  }
}

// The two-lane form gives the one-lane results lane by lane.
TEST(TableReduce, LanesAgree) {
  std::mt19937_64 rng(62);
  for (int i = 0; i < 500; ++i) {
    const D2 x = {dbits(rng() & 0x7FEFFFFFFFFFFFFFull), -dbits(rng() & 0x41FFFFFFFFFFFFFFull)};
    U2 k;
    D2 b, l;
    qor_vm::trig_lanes::table_reduce(x, k, b, l);
    for (int lane = 0; lane < 2; ++lane) {
      uint64_t k1;
      double b1, l1;
      qor_vm::trig_lanes::table_reduce(x[lane], k1, b1, l1);
      EXPECT_EQ(k[lane], k1);
      EXPECT_EQ(bits(b[lane]), bits(b1));
      EXPECT_EQ(bits(l[lane]), bits(l1));
    }
  }
}

// ---- Float reduction modulo 2pi -----------------------------------------------------------------
TEST(FloatLargeReduce, AgreesWithMpfr) {
  std::vector<float> xs = {FLT_MAX, -FLT_MAX, 10000.0f, 10000.001f, 1e-6f, 0x1p-20f};
  std::mt19937_64 rng(63);
  for (uint32_t e = 100; e <= 254; ++e) {
    for (int i = 0; i < 8; ++i)
      xs.push_back(fbits((e << 23) | static_cast<uint32_t>(rng() & 0x807FFFFFu)));
  }
  double worst = 0;
  mpfr_t v, step, n, rem;
  mpfr_inits2(500, v, step, n, rem, (mpfr_ptr)0);
  for (float x : xs) {
    uint32_t j;
    float r, r_lo;
    qor_vm::trig_lanes::float_large_reduce(x, j, r, r_lo);
    mpfr_const_pi(step, MPFR_RNDN);
    mpfr_div_ui(step, step, 128, MPFR_RNDN);
    mpfr_set_flt(v, x, MPFR_RNDN);
    mpfr_div(n, v, step, MPFR_RNDN);
    mpfr_round(n, n);
    mpz_t nz;
    mpz_init(nz);
    mpfr_get_z(nz, n, MPFR_RNDN);
    EXPECT_EQ(j, mpz_fdiv_ui(nz, 256)) << x;
    mpz_clear(nz);
    mpfr_mul(rem, n, step, MPFR_RNDN);
    mpfr_sub(rem, v, rem, MPFR_RNDN);
    mpfr_sub_d(rem, rem, r, MPFR_RNDN);
    mpfr_sub_d(rem, rem, r_lo, MPFR_RNDN);
    worst = qor_test::max_error(worst, std::fabs(mpfr_get_d(rem, MPFR_RNDN)));
  }
  mpfr_clears(v, step, n, rem, (mpfr_ptr)0);
  // The remainder is below pi/256: about 2^-35 of it at most, far below
  // float resolution.
  std::printf("float large reduction: max absolute error %.3g\n", worst);
  EXPECT_LT(worst, 4e-13);
  // Tiny and subnormal arguments are their own remainder, at row 0.
  for (float x : {0x1p-20f, 1e-30f, 1e-40f, -0.0f}) {
    uint32_t j;
    float r, r_lo;
    qor_vm::trig_lanes::float_large_reduce(x, j, r, r_lo);
    EXPECT_EQ(j, 0u);
    EXPECT_EQ(bits(r), bits(x));
    EXPECT_EQ(r_lo, 0.0f);
  }
}

TEST(FloatLargeReduce, LanesAgree) {
  std::mt19937_64 rng(64);
  for (int i = 0; i < 500; ++i) {
    const F4 x = {fbits(static_cast<uint32_t>(rng()) & 0xFF7FFFFFu),
                  fbits(static_cast<uint32_t>(rng())),
                  fbits(static_cast<uint32_t>(rng()) & 0x4FFFFFFFu), 0.5f};
    U4 j;
    F4 r, r_lo;
    qor_vm::trig_lanes::float_large_reduce(x, j, r, r_lo);
    for (int lane = 0; lane < 4; ++lane) {
      if (std::isnan(x[lane]) || std::isinf(x[lane])) continue;
      uint32_t j1;
      float r1, l1;
      qor_vm::trig_lanes::float_large_reduce(x[lane], j1, r1, l1);
      EXPECT_EQ(j[lane], j1);
      EXPECT_EQ(bits(r[lane]), bits(r1));
      EXPECT_EQ(bits(r_lo[lane]), bits(l1));
    }
  }
}

}  // namespace
