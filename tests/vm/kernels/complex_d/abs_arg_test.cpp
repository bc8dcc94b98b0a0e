// Complex double modulus and argument: the values and special lists of the
// kernels' documentation, lengths and in place, and the argument against the
// double Atan2 kernels it shares its arithmetic with.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/vm/kernels/complex_common/complex_support.h"

using namespace ctest;

namespace {

double zabs_slot(int s, CD z) { return one_element(qor_zam_kernel_zAbs_ttab[s], z); }

double zarg_slot(int s, CD z) { return one_element(qor_zam_kernel_zArg_ttab[s], z); }

}  // namespace

TEST(ComplexDoubleAbs, Values) {
  const double d = DBL_MAX;
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    for (CD z : {CD{0, 0}, CD{-0.0, 0}, CD{0, -0.0}, CD{-0.0, -0.0}})
      EXPECT_TRUE(same_bits(zabs_slot(s, z), 0.0));
    const double five = zabs_slot(s, {3, 4});
    for (CD z : {CD{-3, 4}, CD{3, -4}, CD{4, 3}}) EXPECT_TRUE(same_bits(zabs_slot(s, z), five));
    if (s < 2) {
      EXPECT_EQ(five, 5.0);
    }
    EXPECT_EQ(zabs_slot(s, {INFINITY, NAN}), INFINITY);
    EXPECT_EQ(zabs_slot(s, {NAN, -INFINITY}), INFINITY);
    EXPECT_TRUE(std::isnan(zabs_slot(s, {NAN, 2})));
    EXPECT_TRUE(std::isnan(zabs_slot(s, {2, NAN})));
    EXPECT_EQ(zabs_slot(s, {d, d}), INFINITY);
    EXPECT_EQ(zabs_slot(s, {d, 0}), d);
    EXPECT_EQ(zabs_slot(s, {0x1p-1074, 0x1p-1074}), 0x1p-1074);
    EXPECT_EQ(zabs_slot(s, {1e-320, 1e-320}), std::hypot(1e-320, 1e-320));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(rec.status(), 0);
    Recording flush(ZAM_DENORMALS_FLUSH);
    EXPECT_TRUE(same_bits(zabs_slot(s, {0x1p-1074, 0}), 0.0));
  }
}

TEST(ComplexDoubleAbs, Lengths) {
  std::vector<CD> pool;
  for (int i = 0; i < 17; ++i) pool.push_back({0.75 * i - 5, 2.5 - i});
  pool[3] = {0, 0};
  pool[12] = {1e300, 1e300};
  for (int s = 0; s < 3; ++s) check_lengths<CD, double>(qor_zam_kernel_zAbs_ttab[s], pool, "zAbs");
}

TEST(ComplexDoubleArg, Values) {
  const double pi = 3.141592653589793, half = 1.5707963267948966, quarter = 0.7853981633974483;
  struct Special {
    CD z;
    double want;
  } list[] = {
      {{0, 0}, 0.0}, {{0, -0.0}, -0.0}, {{-0.0, 0}, pi}, {{-0.0, -0.0}, -pi},
      {{-1, 0}, pi}, {{-1, -0.0}, -pi}, {{1, 0}, 0.0}, {{1, -0.0}, -0.0},
      {{0, 1}, half}, {{-0.0, 1}, half}, {{0, -1}, -half},
      {{INFINITY, INFINITY}, quarter}, {{-INFINITY, INFINITY}, 2.356194490192345}, {{INFINITY, -INFINITY}, -quarter},
      {{-INFINITY, -INFINITY}, -2.356194490192345}, {{INFINITY, 1}, 0.0}, {{-INFINITY, 1}, pi}, {{-INFINITY, -1}, -pi},
      {{1, INFINITY}, half}, {{1, -INFINITY}, -half},
      {{1e-310, 1e-310}, quarter}, {{1, 0x1p-1030}, 0x1p-1030}, {{-1, 0x1p-1030}, pi},
  };
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    for (const Special& c : list) EXPECT_TRUE(same_bits(zarg_slot(s, c.z), c.want)) << slot_name(s) << show(c.z);
    for (CD z : {CD{NAN, 1}, CD{1, NAN}, CD{NAN, INFINITY}, CD{INFINITY, NAN}}) EXPECT_TRUE(std::isnan(zarg_slot(s, z)));
    EXPECT_TRUE(reports().empty());
    Recording flush(ZAM_DENORMALS_FLUSH);
    EXPECT_TRUE(same_bits(zarg_slot(s, {1e-310, 1e-310}), 0.0));
    EXPECT_TRUE(same_bits(zarg_slot(s, {1, 0x1p-1030}), 0.0));
  }
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(zarg_slot(s, {1, 1}), quarter);
    EXPECT_EQ(zarg_slot(s, {-2, 2}), 2.356194490192345);
  }
  EXPECT_NEAR(zarg_slot(2, {1, 1}), quarter, 4e-9);  // the EP formula holds about 28 bits
}

// Every element is what the double Atan2 kernel of the same slot gives for
// (y, x) = (im, re).
TEST(ComplexDoubleArg, SameAsAtan2) {
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> u(-1, 1);
  std::uniform_int_distribution<int> e(-1100, 1100);
  constexpr int n = 999;
  std::vector<CD> z(n);
  std::vector<double> y(n), x(n);
  for (int i = 0; i < n; ++i) {
    z[i] = {std::ldexp(u(rng), e(rng) / (i % 3 + 1)), std::ldexp(u(rng), e(rng) / (i % 4 + 1))};
    if (i % 17 == 0) z[i].im = 0;
    if (i % 23 == 0) z[i].re = INFINITY;
    x[i] = z[i].re;
    y[i] = z[i].im;
  }
  for (int s = 0; s < 3; ++s) {
    std::vector<double> got(n), want(n);
    qor_zam_kernel_zArg_ttab[s](n, z.data(), got.data());
    qor_zam_kernel_dAtan2_ttab[s](n, y.data(), x.data(), want.data());
    for (int i = 0; i < n; ++i) EXPECT_TRUE(same_bits(got[i], want[i])) << slot_name(s) << show(z[i]);
  }
}

// Under flush-to-zero every slot keeps its declared bound against MPFR for
// normal results of normal parts: a quotient of the parts down to 2^-1014,
// parts near either end of the range, both tiny and both huge (where the
// high-accuracy formula's split parts, reciprocal correction or quotient
// tail would be flushed). Alone, in a block of eight and at the end of
// longer calls, first, in the middle and last.
TEST(ComplexDoubleArg, FlushModeKeepsNormalResultsAccurate) {
  const CD cases[] = {
      // High accuracy gave 0x1.02p-1014 and 0x1.dac670561bb4fp-2 for these
      // two (0x1.0204081020408p-1014 and 0x1.f0a434a7bb9c5p-2 exactly).
      {127.0, 0x1p-1007},
      {0x1.068a18762d678p-1018, 0x1.14b5598518bfdp-1019},
      {0x1.fe3e711e9fd68p+16, -0x1.d47a3106569c6p-1005},
      {0x1.c7edb6db60c45p+982, 0x1.7db911b014638p-33},
      {0x1.37599acaaa8b6p-1019, 0x1.16a8b1606f1cp-1020},
      {0x1.68b09ba40406ap-1020, -0x1.f9b8ecac40cc9p-1020},
      {-0x1.94ce686d4cd2fp+12, 0x1.8ed8506d6af27p-1007},
      {0x1.8p-962, 0x1.5555555555555p-961},
      {-0x1.fedcba9876543p+954, 0x1.23456789abcdep+955},
      {0x1.fffffffffffffp+920, 0x1.0000000000001p-30},
      {0x1.fp+949, 0x1.6a09e667f3bcdp-1},
      {-0x1.0000000000001p-1019, -0x1.fffffffffffffp-1020},
  };
  const double (&bound)[3] = vmtest::declared_slot_ulps("zArg");
  for (const CD& c : cases) {
    for (int s = 0; s < 3; ++s) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<CD> z(n, CD{1.0, 1.0});
          std::vector<double> out(n);
          z[at] = c;
          {
            Recording flush(ZAM_DENORMALS_FLUSH);
            qor_zam_kernel_zArg_ttab[s](static_cast<int32_t>(n), z.data(), out.data());
          }
          EXPECT_LE(qor_test::ulp_error_binary(out[at], c.im, c.re, mpfr_atan2), bound[s])
              << slot_name(s) << show(c) << " n=" << n << " at " << at << ": " << out[at];
          if (n > 1) {
            EXPECT_LE(qor_test::ulp_error_binary(out[at == 0 ? 1 : 0], 1.0, 1.0, mpfr_atan2), bound[s])
                << slot_name(s) << show(c) << " n=" << n << " at " << at;
          }
        }
      }
    }
  }
}

TEST(ComplexDoubleArg, Lengths) {
  std::vector<CD> pool;
  for (int i = 0; i < 17; ++i) pool.push_back({0.75 * i - 5, 2.5 - i});
  pool[2] = {0, 0};
  pool[9] = {NAN, 1};
  for (int s = 0; s < 3; ++s) check_lengths<CD, double>(qor_zam_kernel_zArg_ttab[s], pool, "zArg");
}
