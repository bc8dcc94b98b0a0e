// The extended log-gamma core and logarithm: exact values, the region
// switches, the intermediates left in the logarithm's argument, special
// arguments, and accuracy against MPFR in extended ulps.
#include "tests/vm/kernels/special/special_support.h"
#include "vm/kernels/special/special.h"

namespace {

using namespace spectest;

long double G(long double y) {
  long double r;
  qor_zam_kernel_LGammaCore(&r, &y);
  return r;
}
long double ln(long double x, long double* left = nullptr) {
  long double r;
  qor_zam_kernel_LGammaLog(&r, &x);
  if (left) *left = x;
  return r;
}

double extended_error(long double y, long double x, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  mpfr_t a, r;
  mpfr_inits2(200, a, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ld(a, x, MPFR_RNDN);
  f(r, a, MPFR_RNDN);
  const double e = qor_test::ulp_error_extended(y, r);
  mpfr_clears(a, r, static_cast<mpfr_ptr>(nullptr));
  return e;
}

TEST(LGammaCore, ExactValues) {
  EXPECT_EQ(G(1.0L), 0.0L);
  EXPECT_EQ(G(2.0L), 0.0L);
  EXPECT_FALSE(std::signbit(G(1.0L)));
  EXPECT_EQ(G(0.5L), 0.0L) << "below 0.875 the core gives +0";
  // G(x0) is the constant of the near-minimum set.
  const long double x0 = 0xBB16C31AB5F1FC00p-63L;
  EXPECT_EQ(G(x0), -0.121486290535849608093L);
  EXPECT_LT(std::fabs(static_cast<double>(G(4.0L)) - std::log(6.0)), 1e-15);
}

TEST(LGammaCore, Accuracy) {
  std::mt19937_64 rng(111);
  std::vector<long double> ys;
  for (double v : uniform<double>(rng, 0.875, 4.0, 1500)) ys.push_back(v);
  for (double v : log_uniform<double>(rng, 2, 9, 1500, false)) ys.push_back(v);
  for (double b : {0.875, 1.25, 1.75, 2.25, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0, 256.0}) {
    ys.push_back(b);
    ys.push_back(b - 0x1p-60L * b);  // rounds onto the bound as a double
    ys.push_back(std::nextafter(static_cast<long double>(b), 0.0L));
    ys.push_back(std::nextafter(static_cast<long double>(b), 1e9L));
  }
  ys.push_back(std::nextafter(512.0L, 0.0L));
  qor_test::UlpRecord rec;
  for (long double y : ys) {
    if (y == 1 || y == 2) continue;
    rec.add(extended_error(G(y), y, mpfr_lgamma_abs), static_cast<double>(y));
  }
  // The products of eleven quadratics round some forty times in extended
  // precision: a few dozen extended ulps, far below a double's resolution.
  std::printf("LGammaCore max %.3f extended ulps at %.17g\n", rec.max_error, rec.worst_x);
  EXPECT_LE(rec.max_error, 24.0) << rec.describe();
}

TEST(LGammaLog, PathsAndIntermediates) {
  long double left;
  EXPECT_EQ(ln(1.0L, &left), 0.0L);
  EXPECT_EQ(left, 1.0L) << "ln(1) leaves the argument untouched";
  const long double near = 1.0L + 0x1p-20L;
  ln(near, &left);
  EXPECT_EQ(left, 0x1p-20L) << "the short series leaves t";
  ln(0.97L, &left);
  EXPECT_EQ(left, 0.97L - 1.0L) << "the compensated series leaves t";
  ln(1.06L, &left);
  EXPECT_EQ(left, 1.06L - 1.0L);
  ln(2.0L, &left);
  EXPECT_LT(std::fabs(left), 0x1p-8L) << "the table path leaves w";
  ln(1.0626L, &left);
  EXPECT_LT(std::fabs(left), 0x1p-8L);
  EXPECT_TRUE(std::isfinite(ln(0x1p-16440L)));
  EXPECT_EQ(ln(0.0L), -INFINITY);
  EXPECT_EQ(ln(-0.0L), -INFINITY);
  EXPECT_TRUE(std::isnan(ln(-1.0L)));
  EXPECT_TRUE(std::isnan(ln(-0x1p-16440L)));
  EXPECT_TRUE(std::isnan(ln(-INFINITY)));
  EXPECT_EQ(ln(INFINITY), INFINITY);
  EXPECT_TRUE(std::isnan(ln(NAN)));
}

TEST(LGammaLog, Accuracy) {
  std::mt19937_64 rng(112);
  std::vector<long double> xs;
  for (double v : uniform<double>(rng, 0.9, 1.1, 1500)) xs.push_back(v);
  for (double v : log_uniform<double>(rng, -1000, 1000, 1500, false)) xs.push_back(v);
  for (long double x :
       {0.96875L, 1.0625L, 1.0L - 0x1p-16L, 1.0L + 0x1p-15L, 0x1p-16440L, 0x1p-16383L})
    xs.push_back(x);
  qor_test::UlpRecord rec;
  for (long double x : xs) rec.add(extended_error(ln(x), x, mpfr_log), static_cast<double>(x));
  // Just outside the compensated series the table path adds -ln r_j to a
  // nearly opposite multiple of ln 2: results near 0.95 lose a few bits.
  std::printf("LGammaLog max %.3f extended ulps at %.17g\n", rec.max_error, rec.worst_x);
  EXPECT_LE(rec.max_error, 20.0) << rec.describe();
}

}  // namespace
