// Tail cores of the inverse normal and inverse erfc: correctly rounded
// anchors, the relation between the two, the subnormal rescale, table
// boundaries, accuracy against MPFR over the domain, and arguments outside it.
#include <cerrno>
#include <cfloat>

#include <xmmintrin.h>

#include "tests/vm/kernels/special/special_support.h"
#include "vm/kernels/special/invnorm_tail_tables.h"
#include "vm/kernels/special/special.h"

namespace {

using namespace spectest;

double cdf_tail(double p) {
  alignas(16) const double arg[2] = {p, 0.0};
  return qor_zam_kernel_CdfNormInvTail(arg);
}
double erfc_tail(double x) {
  alignas(16) const double arg[2] = {x, 0.0};
  return qor_zam_kernel_ErfcInvTail(arg);
}

TEST(InvNormTail, Anchors) {
  const struct {
    double (*f)(double);
    double x, expected;
  } cases[] = {
      {cdf_tail, 0x1p-54, -8.292361075813595},    {cdf_tail, 0x1p-25, -5.419983174916868},
      {cdf_tail, 1e-20, -9.262340089798407},      {cdf_tail, 0x1p-1022, -37.5193793471445},
      {cdf_tail, 0x1p-1074, -38.467405617144344}, {erfc_tail, 0x1p-53, 5.8635847487551676},
      {erfc_tail, 0x1p-24, 3.832506856900711},    {erfc_tail, 1e-20, 6.601580622355143},
      {erfc_tail, 0x1p-1022, 26.54325845425098},  {erfc_tail, 0x1p-1074, 27.21329321081295},
  };
  for (const auto& c : cases) EXPECT_EQ(c.f(c.x), c.expected) << c.x;
}

// The domain ends where L = -ln(2p) (resp. -ln x) reaches 16.001; half-ulp
// routines, measured against MPFR down to the smallest subnormal.
TEST(InvNormTail, AccuracyAgainstMpfr) {
  std::mt19937_64 rng(5);
  std::vector<double> ps = log_uniform<double>(rng, -1074, -25, 1500, false);
  std::vector<double> xs = log_uniform<double>(rng, -1074, -24, 1500, false);
  for (double p : {0x1p-1074, 0x1p-1073, 3e-324, 0x1p-1022, next_down(0x1p-1022), 5.6e-8})
    ps.push_back(p);
  for (double x : {0x1p-1074, 0x1p-1022, next_down(0x1p-1022), 1.12e-7}) xs.push_back(x);
  qor_test::UlpRecord cdf, erfc;
  for (double p : ps) cdf.add(qor_test::ulp_error_unary(cdf_tail(p), p, mpfr_phi_inverse, 200), p);
  for (double x : xs)
    erfc.add(qor_test::ulp_error_unary(erfc_tail(x), x, mpfr_erfc_inverse, 200), x);
  std::printf("CdfNormInvTail max ulp %.3f at %.17g\n", cdf.max_error, cdf.worst_x);
  std::printf("ErfcInvTail max ulp %.3f at %.17g\n", erfc.max_error, erfc.worst_x);
  EXPECT_LE(cdf.max_error, 0.52) << cdf.describe();
  EXPECT_LE(erfc.max_error, 0.52) << erfc.describe();
}

// erfc^-1(x) = -Phi^-1(x/2)/sqrt(2), to within rounding (x/2 exact).
TEST(InvNormTail, TheTwoAgree) {
  std::mt19937_64 rng(6);
  for (double x : log_uniform<double>(rng, -1021, -24, 500, false)) {
    const double a = erfc_tail(x);
    const double b = -cdf_tail(x / 2) / std::sqrt(2.0);
    EXPECT_LE(std::fabs(a - b), 2.5 * std::fabs(next_up(a) - a)) << x;
  }
}

// A power of two and the double below it read entries 0 and 255 of the
// logarithm table with exponents one apart.
TEST(InvNormTail, AcrossTableEnds) {
  for (int e = -1022; e <= -25; e += 41) {
    const double p = std::ldexp(1.0, e);
    for (double (*f)(double) : {cdf_tail, erfc_tail}) {
      const double a = f(p), b = f(next_down(p));
      EXPECT_LE(std::fabs(a - b), std::fabs(next_up(std::fabs(a)) - std::fabs(a))) << e;
    }
  }
}

// Outside the domain the value has no meaning, but the table reads stay
// inside their tables (the sanitizer run checks the reads).
TEST(InvNormTail, OutsideTheDomain) {
  for (double x : {1e-3, 1.0, 0.0, -0.0, double(NAN), -1.0, 2.0, double(INFINITY), 1e300}) {
    const double a = cdf_tail(x), b = erfc_tail(x);
    EXPECT_TRUE(std::isnan(a) || std::isfinite(a)) << x;
    EXPECT_TRUE(std::isnan(b) || std::isfinite(b)) << x;
  }
}

// The cores leave errno alone, also where the logarithm's value is negative
// (arguments of 1 and above): the errno of a vector-math call belongs to the
// error modes of the thread.
TEST(InvNormTail, OutsideTheDomainLeavesErrno) {
  for (double x : {1e-3, 0.75, 1.0, 1.5, 0.0, -0.0, double(NAN), -1.0, 2.0, double(INFINITY), 1e300}) {
    errno = 0;
    cdf_tail(x);
    EXPECT_EQ(errno, 0) << x;
    errno = 0;
    erfc_tail(x);
    EXPECT_EQ(errno, 0) << x;
  }
}

// Kernels that read no mode compute under the caller's SSE settings: with
// denormals read as zero a subnormal argument reaches the tail core as 0.
// Only the reporter may set errno, and with the callback alone it does not.
TEST(InvNormTail, KernelsUnderCallerDenormalsAreZeroLeaveErrno) {
  const uint32_t saved_mode = _zamSetMode(0x141000);
  const unsigned csr = _mm_getcsr();
  const float fa[4] = {0x1p-149f, 0x1p-140f, 0x1p-149f, 0x1p-149f};
  const double da[4] = {0x1p-1074, 0x1p-1060, 0x1p-1074, 0x1p-1074};
  float fr[4];
  double dr[4];
  for (int slot = 0; slot < 3; ++slot) {
    errno = 0;
    _mm_setcsr(csr | 0x40);
    qor_zam_kernel_sErfcInv_ttab[slot](4, fa, fr);
    qor_zam_kernel_sCdfNormInv_ttab[slot](4, fa, fr);
    qor_zam_kernel_dErfcInv_ttab[slot](4, da, dr);
    qor_zam_kernel_dCdfNormInv_ttab[slot](4, da, dr);
    _mm_setcsr(csr);
    EXPECT_EQ(errno, 0) << "slot " << slot;
  }
  _zamSetMode(saved_mode);
}

// The continued fraction of the references against MPFR's own erfc.
TEST(InvNormTail, ErfcContinuedFraction) {
  mpfr_t x, a, b;
  mpfr_inits2(240, x, a, b, static_cast<mpfr_ptr>(nullptr));
  for (double v : {6.0, 8.3, 15.0, 26.5, 27.2}) {
    mpfr_set_d(x, v, MPFR_RNDN);
    erfc_to(a, x);
    mpfr_erfc(b, x, MPFR_RNDN);
    mpfr_sub(a, a, b, MPFR_RNDN);
    mpfr_div(a, a, b, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(a, MPFR_RNDN)), 1e-70) << v;
  }
  mpfr_clears(x, a, b, static_cast<mpfr_ptr>(nullptr));
}

// The logarithm table by its rule: r_k the multiple of 2^-11 nearest to
// 1/(1 + (k + 1/2)/256), -ln r_k as a head with its low 32 bits zero and a
// rounded tail.
TEST(InvNormTail, LogTableRule) {
  namespace t = qor_vm::special_tables;
  mpfr_t v;
  mpfr_init2(v, 200);
  for (int k = 0; k < 256; ++k) {
    const uint64_t word = t::invnorm_tail_log[2 * k];
    const double r = dbits(word & 0xFFFFFFFF00000000ull);
    const double thi = dbits(word << 32);
    const double tlo = dbits(t::invnorm_tail_log[2 * k + 1]);
    EXPECT_EQ(r, std::nearbyint(1048576.0 / (513 + 2 * k)) / 2048.0) << k;
    mpfr_set_d(v, r, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    const double whole = mpfr_get_d(v, MPFR_RNDN);
    EXPECT_EQ(bits(thi), bits(whole) & 0xFFFFFFFF00000000ull) << k;
    mpfr_sub_d(v, v, thi, MPFR_RNDN);
    EXPECT_EQ(tlo, mpfr_get_d(v, MPFR_RNDN)) << k;
  }
  mpfr_clear(v);
}

}  // namespace
