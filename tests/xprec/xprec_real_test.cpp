// Accuracy and special values of the long-double real routines, against
// MPFR at 128 bits and hand-derived values.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "xprec_support.h"

using namespace xprec_test;

namespace {

constexpr long double inf = std::numeric_limits<long double>::infinity();
// In this format the top significand bit is the integer bit and the next one the quiet bit, so
// this is a quiet NaN. Its payload 0x1234 shows whether a routine passes its argument's NaN
// through or makes a new one.
const long double qnan = ld_from_bits(0x7FFF, 0xC000000000001234ull);
// Sign set, quiet bit set, payload zero: the NaN that x87 hardware delivers for an invalid
// operation.
const long double default_nan = ld_from_bits(0xFFFF, 0xC000000000000000ull);

struct AccuracyCase {
  const char* name;
  LdRoutine routine;
  MpfrUnary reference;
  std::vector<Band> bands;
  double bound;  // measured maximum, rounded up
};

// The seed is fixed, so a failure repeats on the next run. The summary is printed even when the
// bound holds, which shows how much room is left under it.
void run_accuracy(const AccuracyCase& c, int count) {
  Sweep s = sweep(c.routine, c.reference, c.bands, count, 12345);
  std::printf("  %-8s %s\n", c.name, s.describe().c_str());
  EXPECT_LE(s.max_error, c.bound) << c.name << ": " << s.describe();
}

}  // namespace

// sqrt ------------------------------------------------------------------
TEST(XprecSqrt, Accuracy) {
  // The first band holds the subnormals, up to the smallest normal number 2^-16382. Since sqrt(4x)
  // = 2 sqrt(x), the band from 1 to 4 covers even and odd exponents, one full period of the
  // function.
  AccuracyCase c{"sqrtl", xprec_sqrtl, mpfr_sqrt,
                 {{0x1p-16445L, 0x1p-16382L, true, false},
                  {0x1p-16382L, 1.0L, true, false},
                  {1.0L, 4.0L, false, false},
                  {4.0L, std::numeric_limits<long double>::max(), true, false}},
                 1.45};
  run_accuracy(c, 20000);
}

TEST(XprecSqrt, SpecialValues) {
  struct Case {
    long double x, expected;
  } cases[] = {
      {0.0L, 0.0L}, {-0.0L, -0.0L}, {inf, inf}, {4.0L, 2.0L}, {0.25L, 0.5L}, {1.0L, 1.0L}, {16.0L, 4.0L},
  };
  for (const Case& c : cases) {
    long double r = call(xprec_sqrtl, c.x);
    // Compared by bits, because -0.0 == 0.0 holds and would hide a lost sign.
    EXPECT_TRUE(same_bits(r, c.expected)) << (double)c.x;
  }
  for (long double x : {-inf, -1.0L, -0x1p-16445L, -3.0L}) {
    // Exception flags are sticky: without clearing them, an earlier call could satisfy the
    // FE_INVALID check below.
    std::feclearexcept(FE_ALL_EXCEPT);
    long double r = call(xprec_sqrtl, x);
    EXPECT_TRUE(same_bits(r, default_nan)) << (double)x;
    EXPECT_TRUE(std::fetestexcept(FE_INVALID));
  }
  long double quiet = call(xprec_sqrtl, qnan);
  EXPECT_TRUE(same_bits(quiet, qnan));
  // The quiet bit is clear here, so this NaN is signalling. The expected result is the same
  // payload with that bit set, which is exactly qnan.
  long double snan = ld_from_bits(0x7FFF, 0x8000000000001234ull);
  EXPECT_TRUE(same_bits(call(xprec_sqrtl, snan), qnan));
  // Squares of sqrt 2 and sqrt 3 come back within a few parts in 10^20.
  for (long double x : {2.0L, 3.0L}) {
    long double r = call(xprec_sqrtl, x);
    // The bound is just above 2^-63 = 1.084e-19. Near 2 it admits a square one step too high
    // (2^-62 / 2 = 2^-63).
    EXPECT_LT(std::fabs(r * r - x) / x, 1.1e-19L);
  }
  // Argument unchanged.
  long double arg = 2.0L, res;
  xprec_sqrtl(&res, &arg);
  EXPECT_EQ(arg, 2.0L);
}

TEST(XprecFabs, Values) {
  EXPECT_TRUE(same_bits([] { long double a = -0.0L, r; xprec_fabsl(&r, &a); return r; }(), 0.0L));
  EXPECT_TRUE(same_bits([] { long double a = -inf, r; xprec_fabsl(&r, &a); return r; }(), inf));
  long double neg_nan = ld_from_bits(0xFFFF, 0x8000000000000567ull);  // signalling, negative
  long double arg = neg_nan, r;
  // Only the sign bit may change: unlike sqrt above, the signalling NaN must come back still
  // signalling.
  xprec_fabsl(&r, &arg);
  EXPECT_TRUE(same_bits(r, ld_from_bits(0x7FFF, 0x8000000000000567ull)));
  EXPECT_TRUE(same_bits(arg, neg_nan));
  long double pseudo = ld_from_bits(0xFFFF, 0x0000000000000567ull);  // no integer bit
  arg = pseudo;
  xprec_fabsl(&r, &arg);
  EXPECT_TRUE(same_bits(r, ld_from_bits(0x7FFF, 0x0000000000000567ull)));
  EXPECT_EQ(xprec_fabs(-2.5), 2.5);
  EXPECT_FALSE(std::signbit(xprec_fabs(-0.0)));
  uint64_t nb = 0xFFF8000000000abcull, out;
  double dn;
  std::memcpy(&dn, &nb, 8);
  double dr = xprec_fabs(dn);
  std::memcpy(&out, &dr, 8);
  EXPECT_EQ(out, 0x7FF8000000000abcull);
}

// exp and log ------------------------------------------------------------
TEST(XprecExp, Accuracy) {
  // The range 2^-18 to 2^-5 is left to the next case, which has a looser bound. The outer ends
  // stay just inside ln of the largest number, about 11356.5, and of the smallest normal one,
  // about -11355.1.
  AccuracyCase c{"expl", xprec_expl, mpfr_exp,
                 {{0x1p-90L, 0x1p-67L, true, true},
                  {0x1p-67L, 0x1p-26L, true, true},
                  {0x1p-26L, 0x1p-18L, true, true},
                  {0x1p-5L, 64.0L, false, true},
                  {64.0L, 11356.0L, false, false},
                  {-11355.0L, -64.0L, false, false}},
                 0.6};
  run_accuracy(c, 20000);
  // (1 + x) is rounded before the polynomial is added: about one ulp.
  AccuracyCase mid{"expl-mid", xprec_expl, mpfr_exp,
                   {{0x1p-18L, 0x1p-11L, true, true}, {0x1p-11L, 0x1p-5L, true, true}}, 1.0};
  run_accuracy(mid, 20000);
  // Subnormal results: the error counts in units of the subnormal spacing.
  AccuracyCase sub{"expl-sub", xprec_expl, mpfr_exp, {{-11400.0L, -11355.0L, false, false}}, 0.75};
  // The band's lower end lies past ln(2^-16445), about -11398.8, so results that round to the
  // smallest subnormal or to zero are included.
  run_accuracy(sub, 5000);
}

TEST(XprecLog, Accuracy) {
  // Together with the next case these bands tile the positive range. Those around 1 are narrow
  // because the logarithm passes through zero there and its relative error is hardest to keep
  // small.
  AccuracyCase c{"logl", xprec_logl, mpfr_log,
                 {{0x1p-16445L, 0x1p-16382L, true, false},
                  {0x1p-16382L, 0.5L, true, false},
                  {0.96875L, 1.0L - 0x1p-16L, false, false},
                  {1.0L - 0x1p-16L, 1.0L + 0x1p-15L, false, false},
                  {1.0L + 0x1p-15L, 1.0625L + 0x1p-15L, false, false},
                  {1.0625L, 2.0L, false, false},
                  {2.0L, std::numeric_limits<long double>::max(), true, false}},
                 1.3};
  run_accuracy(c, 20000);
  // Written as 2^-1 m, x = 0.96 gives -0.6931 + 0.6523 = -0.0408: the terms nearly cancel, and an
  // error in either counts about 17 times over in the result.
  AccuracyCase k1{"logl k=-1", xprec_logl, mpfr_log, {{0.5L, 0.96875L, false, false}}, 20.0};
  run_accuracy(k1, 20000);
}

TEST(XprecLog1p, Accuracy) {
  AccuracyCase small{"log1pl<1/16", xprec_log1pl, mpfr_log1p,
                     {{0x1p-90L, 0x1p-75L, true, true},
                      {0x1p-75L, 0x1p-38L, true, true},
                      {0x1p-38L, 0x1p-25L, true, true},
                      {0x1p-25L, 0x1p-14L, true, true},
                      {0x1p-14L, 0x1p-4L, true, true}},
                     0.501};
  run_accuracy(small, 20000);
  AccuracyCase large{"log1pl", xprec_log1pl, mpfr_log1p,
                     {{0x1p-4L, 0x1p32L, true, false},
                      {0x1p32L, 0x1p74L, true, false},
                      {0x1p74L, 0x1p16000L, true, false},
                      {-1.0L + 0x1p-60L, -0.5L, false, false}},
                     1.45};
  run_accuracy(large, 20000);
  // Here 1 + x runs from just above 0.5 to 0.9375, the same cancellation as in the logl case: at
  // the upper end -0.6931 + 0.6286 = -0.0645.
  AccuracyCase k1{"log1pl k=-1", xprec_log1pl, mpfr_log1p, {{-0.5L + 0x1p-64L, -0.0625L, false, false}}, 9.5};
  run_accuracy(k1, 20000);
}
