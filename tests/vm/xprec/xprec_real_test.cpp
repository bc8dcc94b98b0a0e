// Accuracy and special values of the long-double real routines, against
// MPFR at 128 bits and hand-derived values.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "ulp.h"
#include "xprec_support.h"

using namespace xprec_test;

namespace {

constexpr long double inf = std::numeric_limits<long double>::infinity();
// Positive quiet NaN with payload 0x1234. The payload lets a test see that a NaN argument comes
// back itself and is not replaced by a newly made NaN.
const long double qnan = ld_from_bits(0x7FFF, 0xC000000000001234ull);
// The x87 default NaN: negative, quiet, zero payload. It is what the processor delivers for an
// invalid operation when the exception is masked, so it marks a domain error, whereas qnan marks a
// NaN passed through.
const long double default_nan = ld_from_bits(0xFFFF, 0xC000000000000000ull);

struct AccuracyCase {
  const char* name;
  LdRoutine routine;
  MpfrUnary reference;
  std::vector<Band> bands;
  // Measured maximum, rounded up. Where the evaluation order leaves more
  // than the usual ulp (the logarithm stage of asinh and acosh, the near-one
  // Newton step of acosh, tanh just above 1/2), the figure is what that
  // order gives.
  double bound;
};

// The seed is fixed, so a failure repeats with the same arguments, and the printed line names the
// worst of them. An error that is NaN also fails, because NaN <= bound is false.
void run_accuracy(const AccuracyCase& c, int count) {
  Sweep s = sweep(c.routine, c.reference, c.bands, count, 12345);
  std::printf("  %-8s %s\n", c.name, s.describe().c_str());
  EXPECT_LE(s.max_error, c.bound) << c.name << ": " << s.describe();
}

}  // namespace

// sqrt ------------------------------------------------------------------
TEST(XprecSqrt, Accuracy) {
  // The first band holds the subnormals, from the smallest one up to the smallest normal,
  // 2^-16382. [1, 4) spans two binades, so both an even and an odd exponent are drawn densely. No
  // band is symmetric, since a negative argument gives a NaN and has its own test.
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
  // Bits are compared because -0.0L == 0.0L would hide a lost sign of zero.
  for (const Case& c : cases) {
    long double r = call(xprec_sqrtl, c.x);
    EXPECT_TRUE(same_bits(r, c.expected)) << (double)c.x;
  }
  // Even the smallest negative subnormal must count as negative. The flags are cleared on each
  // pass so that an earlier argument cannot supply the invalid flag tested below.
  for (long double x : {-inf, -1.0L, -0x1p-16445L, -3.0L}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    long double r = call(xprec_sqrtl, x);
    EXPECT_TRUE(same_bits(r, default_nan)) << (double)x;
    EXPECT_TRUE(std::fetestexcept(FE_INVALID));
  }
  long double quiet = call(xprec_sqrtl, qnan);
  EXPECT_TRUE(same_bits(quiet, qnan));
  // The integer bit is set and the quiet bit, bit 62, is clear, so this NaN is signalling.
  // Quieting sets bit 62 and keeps the payload: 0x8000000000001234 becomes 0xC000000000001234,
  // which is the significand of qnan.
  long double snan = ld_from_bits(0x7FFF, 0x8000000000001234ull);
  EXPECT_TRUE(same_bits(call(xprec_sqrtl, snan), qnan));
  // Squares of sqrt 2 and sqrt 3 come back within a few parts in 10^20.
  for (long double x : {2.0L, 3.0L}) {
    long double r = call(xprec_sqrtl, x);
    // For x = 2 the next long double above is 2^-62 away, a relative 1.08e-19, so the limit admits
    // a rounded square one step too high but not two.
    EXPECT_LT(std::fabs(r * r - x) / x, 1.1e-19L);
  }
  // Argument unchanged.
  long double arg = 2.0L, res;
  // Called directly, because call() hands over a copy and would hide a change to the argument.
  xprec_sqrtl(&res, &arg);
  EXPECT_EQ(arg, 2.0L);
}

TEST(XprecFabs, Values) {
  EXPECT_TRUE(same_bits([] { long double a = -0.0L, r; xprec_fabsl(&r, &a); return r; }(), 0.0L));
  EXPECT_TRUE(same_bits([] { long double a = -inf, r; xprec_fabsl(&r, &a); return r; }(), inf));
  // The absolute value touches nothing but the sign bit. Unlike the square root it must leave a
  // signalling NaN signalling, and the source operand must keep its sign.
  long double neg_nan = ld_from_bits(0xFFFF, 0x8000000000000567ull);  // signalling, negative
  long double arg = neg_nan, r;
  xprec_fabsl(&r, &arg);
  EXPECT_TRUE(same_bits(r, ld_from_bits(0x7FFF, 0x8000000000000567ull)));
  EXPECT_TRUE(same_bits(arg, neg_nan));
  // Exponent all ones with the integer bit clear is an encoding that x87 arithmetic rejects as
  // invalid. Getting it back with just the sign changed shows that no arithmetic was done on it.
  long double pseudo = ld_from_bits(0xFFFF, 0x0000000000000567ull);  // no integer bit
  arg = pseudo;
  xprec_fabsl(&r, &arg);
  EXPECT_TRUE(same_bits(r, ld_from_bits(0x7FFF, 0x0000000000000567ull)));
  EXPECT_EQ(xprec_fabs(-2.5), 2.5);
  EXPECT_FALSE(std::signbit(xprec_fabs(-0.0)));
  // A NaN never compares equal, so the double goes through integers: 0xFFF8... must become
  // 0x7FF8... with the low payload bits 0xabc intact.
  uint64_t nb = 0xFFF8000000000abcull, out;
  double dn;
  std::memcpy(&dn, &nb, 8);
  double dr = xprec_fabs(dn);
  std::memcpy(&out, &dr, 8);
  EXPECT_EQ(out, 0x7FF8000000000abcull);
}

// exp and log ------------------------------------------------------------
TEST(XprecExp, Accuracy) {
  // The range 2^-18 to 2^-5 is left out here and measured as "expl-mid" with a looser bound. The
  // outer ends keep results finite and normal: overflow starts near 11356.52, and the smallest
  // normal is e^-11355.14.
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
  run_accuracy(sub, 5000);
}

TEST(XprecLog, Accuracy) {
  // The bands leave out [0.5, 0.96875), which the next case takes with a much larger bound. Those
  // on either side of 1 are narrow because the logarithm goes through zero there and relative
  // error is hardest to hold.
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
  // With k = -1 the logarithm is -ln 2 + ln(2x), and the terms nearly cancel at the top of the
  // band. At x = 0.96875 that is -0.6931 + 0.6614 = -0.0317, so an error in the larger term weighs
  // about 20 times as much in the result.
  AccuracyCase k1{"logl k=-1", xprec_logl, mpfr_log, {{0.5L, 0.96875L, false, false}}, 20.0};
  run_accuracy(k1, 20000);
}

TEST(XprecLog1p, Accuracy) {
  // A bound of 0.501 asks for nearly correct rounding below 1/16 in magnitude. Any extra rounding
  // of the final sum would break it.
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
  // The same cancellation as in logl for k = -1, but milder, since 1 + x stops at 0.9375: -0.6931
  // + 0.6286 = -0.0645, a factor of about 10. The band starts just above -0.5, where the previous
  // case ends.
  AccuracyCase k1{"log1pl k=-1", xprec_log1pl, mpfr_log1p, {{-0.5L + 0x1p-64L, -0.0625L, false, false}}, 9.5};
  run_accuracy(k1, 20000);
}

// inverse trigonometric and inverse hyperbolic ----------------------------
TEST(XprecInverse, Accuracy) {
  const long double big = std::numeric_limits<long double>::max();
  const std::vector<Band> tiny = {{0x1p-16440L, 0x1p-16382L, true, true}, {0x1p-16382L, 0x1p-75L, true, true}};
  const std::vector<Band> smalls = {{0x1p-75L, 0x1p-18L, true, true}, {0x1p-18L, 0x1p-12L, true, true},
                                    {0x1p-12L, 0x1p-7L, true, true}};
  // Joins two band lists. The first is taken by value, so the shared lists stay unchanged and can
  // serve several routines.
  auto with = [](std::vector<Band> a, const std::vector<Band>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The extra bands ending at 1 are needed because uniform draws hardly reach the endpoint. Of
  // [0.5, 1), the last 2^-20 is a fraction 2^-19, so 10000 draws would hit it about 0.02 times.
  // The acosh bands start at 1 and are not symmetric, as its domain demands.
  const AccuracyCase cases[] = {
      {"atanl", xprec_atanl, mpfr_atan,
       with(with(tiny, smalls), {{0x1p-7L, 1.0L, false, true}, {1.0L, 2048.0L, true, true},
                                 {2048.0L, 0x1p65L, true, true}, {0x1p65L, big, true, true}}),
       0.75},
      {"asinl", xprec_asinl, mpfr_asin,
       with(with(tiny, smalls), {{0x1p-7L, 0.25L, false, true}, {0.25L, 0.5L, false, true},
                                 {0.5L, 1.0L, false, true}, {1.0L - 0x1p-20L, 1.0L, false, true}}),
       1.05},
      {"acosl", xprec_acosl, mpfr_acos,
       with(with(tiny, smalls), {{0x1p-7L, 0.25L, false, true}, {0.25L, 0.5L, false, true},
                                 {0.5L, 1.0L, false, true}, {1.0L - 0x1p-20L, 1.0L, false, true}}),
       1.4},
      {"atanhl", xprec_atanhl, mpfr_atanh,
       with(with(tiny, smalls), {{0x1p-7L, 0.25L, false, true}, {0.25L, 1.0L, false, true},
                                 {1.0L - 0x1p-30L, 1.0L, false, true}}),
       1.3},
      {"asinhl", xprec_asinhl, mpfr_asinh,
       with(with(tiny, smalls), {{0x1p-7L, 0.5L, false, true}, {0.5L, 32.0L, false, true},
                                 {32.0L, 0x1p38L, true, true}, {0x1p38L, big, true, true}}),
       1.9},
      {"acoshl", xprec_acoshl, mpfr_acosh,
       {{1.0L, 1.0L + 0x1p-9L, false, false}, {1.0L + 0x1p-9L, 1.25L, false, false},
        {1.25L, 32.0L, false, false}, {32.0L, 0x1p34L, true, false}, {0x1p34L, big, true, false}},
       2.0},
  };
  for (const AccuracyCase& c : cases) run_accuracy(c, 10000);
}

// Two arguments do not fit LdRoutine, so this test runs its own loop in place of sweep. It draws y
// first and then x as a multiple of y, which controls the ratio that decides the result.
TEST(XprecInverse, Atan2Accuracy) {
  std::mt19937_64 rng(77);
  mpfr_t my, mx, r;
  mpfr_inits2(128, my, mx, r, (mpfr_ptr)0);
  double worst = 0;
  long double wy = 0, wx = 0;
  for (int i = 0; i < 40000; ++i) {
    int spread = static_cast<int>(rng() % 200) - 100;
    // Every tenth pair gets a ratio of up to 2^20000 either way, which reaches results that
    // underflow or sit next to a multiple of pi/2. Such a factor can also turn x into infinity or
    // zero, and those pairs are skipped below.
    if (i % 10 == 0) spread = static_cast<int>(rng() % 40000) - 20000;
    long double y = draw(rng, {0.5L, 2.0L, false, true}) * std::ldexp(1.0L, static_cast<int>(rng() % 600) - 300);
    long double x = y * draw(rng, {0.5L, 2.0L, false, true}) * std::ldexp(1.0L, spread);
    if (!std::isfinite(x) || x == 0) continue;
    // The routine gets copies, so y and x still hold the drawn values when the reference is
    // computed from them.
    long double ya = y, xa = x, res;
    xprec_atan2l(&res, &ya, &xa);
    mpfr_set_ld(my, y, MPFR_RNDN);
    mpfr_set_ld(mx, x, MPFR_RNDN);
    mpfr_atan2(r, my, mx, MPFR_RNDN);
    double e = qor_test::ulp_error_extended(res, r);
    if (e > worst) {
      worst = e;
      wy = y;
      wx = x;
    }
  }
  mpfr_clears(my, mx, r, (mpfr_ptr)0);
  std::printf("  atan2l   max %.3f ulp at (%.6Lg, %.6Lg)\n", worst, wy, wx);
  EXPECT_LE(worst, 1.0);
}

TEST(XprecInverse, SpecialValues) {
  // The three constants share one significand and differ by one in the exponent, because halving
  // or doubling pi is exact.
  const long double pio2 = ld_from_bits(0x3FFF, 0xC90FDAA22168C235ull);
  const long double pi = ld_from_bits(0x4000, 0xC90FDAA22168C235ull);
  const long double pio4 = ld_from_bits(0x3FFE, 0xC90FDAA22168C235ull);
  const long double three_pio4 = 2.35619449019234492894L;
  struct Case {
    LdRoutine f;
    long double x, expected;
  } cases[] = {
      {xprec_atanl, 0.0L, 0.0L},   {xprec_atanl, -0.0L, -0.0L}, {xprec_atanl, inf, pio2},
      {xprec_atanl, -inf, -pio2},  {xprec_atanl, 0x1p66L, pio2}, {xprec_atanl, 1.0L, pio4},
      {xprec_asinl, 1.0L, pio2},   {xprec_asinl, -1.0L, -pio2}, {xprec_acosl, 1.0L, 0.0L},
      {xprec_acosl, -1.0L, pi},    {xprec_acosl, 0.0L, pio2},   {xprec_acosl, -0.0L, pio2},
      {xprec_acosl, 0x1p-80L, pio2}, {xprec_acoshl, 1.0L, 0.0L}, {xprec_acoshl, inf, inf},
      {xprec_asinhl, inf, inf},    {xprec_asinhl, -inf, -inf},  {xprec_atanhl, -0.0L, -0.0L},
  };
  for (const Case& c : cases) EXPECT_TRUE(same_bits(call(c.f, c.x), c.expected)) << (double)c.x;
  // The limit 1e-16 is less than one double step at all three values (1.1e-16 at 0.549), so the
  // result cast to double must equal the literal. For acosh near 1 a step is 5.4e-20, and 1e-19
  // admits one.
  EXPECT_NEAR((double)call(xprec_acosl, 0.5L), 1.04719755119659774613, 1e-16);
  EXPECT_NEAR((double)call(xprec_acosl, -0.5L), 2.09439510239319549227, 1e-16);
  EXPECT_NEAR((double)call(xprec_atanhl, 0.5L), 0.549306144334054845680, 1e-16);
  EXPECT_NEAR((double)call(xprec_acoshl, 1.0000001L), 4.47213591773062278e-4, 1e-19);
  for (auto f : {xprec_asinl, xprec_acosl, xprec_atanhl}) {
    for (long double x : {1.0000001L, inf, -inf}) {
      std::feclearexcept(FE_ALL_EXCEPT);
      EXPECT_TRUE(same_bits(call(f, x), default_nan));
      EXPECT_TRUE(std::fetestexcept(FE_INVALID));
    }
  }
  for (long double x : {0.5L, -2.0L, -inf}) EXPECT_TRUE(same_bits(call(xprec_acoshl, x), default_nan));
  // +1 and -1 are poles, not domain errors: the result is an infinity with the sign of the
  // argument, and the flag is divide-by-zero, not invalid.
  for (long double s : {1.0L, -1.0L}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    long double r = call(xprec_atanhl, s);
    EXPECT_TRUE(std::isinf(r) && std::signbit(r) == std::signbit(s));
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO));
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  // For a subnormal x, asin x rounds to x, yet the result is tiny and inexact, so underflow must
  // still be raised.
  EXPECT_TRUE(same_bits(call(xprec_asinl, 0x1p-16440L), 0x1p-16440L));
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
  EXPECT_TRUE(same_bits(call(xprec_atanl, qnan), qnan));
  // atan2 signed zeros, infinities and quadrants.
  struct Pair {
    long double y, x, expected;
  } pairs[] = {
      {0.0L, 0.0L, 0.0L},      {-0.0L, 0.0L, -0.0L},    {0.0L, -0.0L, pi},      {-0.0L, -0.0L, -pi},
      {1.5L, 0.0L, pio2},      {-1.5L, -0.0L, -pio2},   {inf, inf, pio4},       {-inf, inf, -pio4},
      {inf, -inf, three_pio4}, {-inf, -inf, -three_pio4}, {1.5L, -inf, pi},     {-1.5L, -inf, -pi},
      {1.5L, inf, 0.0L},       {-1.5L, inf, -0.0L},     {1.0L, -1.0L, three_pio4}, {inf, 2.0L, pio2},
      {0x1p-8200L, 0x1p8000L, 0x1p-16200L},
  };
  for (const Pair& p : pairs) {
    long double y = p.y, x = p.x, r;
    xprec_atan2l(&r, &y, &x);
    EXPECT_TRUE(same_bits(r, p.expected)) << (double)p.y << " " << (double)p.x;
  }
  long double y = 1.0L, x = qnan, r;
  xprec_atan2l(&r, &y, &x);
  EXPECT_TRUE(std::isnan(r));
  // For a ratio z = 2^-80 the term z^3/3 is far below half an ulp, so the result is the quotient
  // itself.
  y = 1.0L;
  x = 0x1p80L;
  xprec_atan2l(&r, &y, &x);
  EXPECT_EQ(r, 0x1p-80L);
}

// hyperbolic ---------------------------------------------------------------
long double* sinhcosh_s(long double* res, long double* x) {
  long double c;
  xprec_sinhcoshl(x, res, &c);
  return res;
}
long double* sinhcosh_c(long double* res, long double* x) {
  long double s;
  xprec_sinhcoshl(x, &s, res);
  return res;
}

TEST(XprecHyperbolic, Accuracy) {
  // The last band stops at 11357.2, just short of the point where both functions overflow. That
  // point is ln 2 beyond the one for e^x, since each is close to e^x / 2.
  const std::vector<Band> bands = {
      {0x1p-16440L, 0x1p-75L, true, true}, {0x1p-75L, 0x1p-18L, true, true}, {0x1p-18L, 0x1p-11L, true, true},
      {0x1p-11L, 0x1p-5L, true, true},     {0x1p-5L, 0.5L, false, true},     {0.5L, 26.166015625L, false, true},
      {26.166015625L, 11357.2L, false, true},
  };
  const std::vector<Band> tanh_bands = {
      {0x1p-16440L, 0x1p-75L, true, true}, {0x1p-75L, 0x1p-18L, true, true}, {0x1p-18L, 0x1p-12L, true, true},
      {0x1p-12L, 0x1p-7L, true, true},     {0x1p-7L, 0.5L, false, true},     {0.5L, 4.69970703125L, false, true},
      {4.69970703125L, 32.0L, false, true}, {32.0L, 1e4L, false, true},
  };
  const AccuracyCase cases[] = {
      {"coshl", xprec_coshl, mpfr_cosh, bands, 1.0},   {"sinhl", xprec_sinhl, mpfr_sinh, bands, 0.6},
      {"sinhcosh.s", sinhcosh_s, mpfr_sinh, bands, 0.8}, {"sinhcosh.c", sinhcosh_c, mpfr_cosh, bands, 1.0},
      // Just above 0.5, tanh is below 1/2 while 2/(e^(2a) + 1) is above it:
      // the final subtraction costs a bit, up to about 2.5 ulp.
      {"tanhl", xprec_tanhl, mpfr_tanh, tanh_bands, 2.6},
  };
  for (const AccuracyCase& c : cases) run_accuracy(c, 10000);
}

TEST(XprecHyperbolic, SpecialValues) {
  // The natural logarithm of the largest long double plus ln 2, 11356.5234 + 0.6931. At this value
  // cosh is still finite, and at the next long double above it must overflow and raise the flag.
  const long double bound = 11357.21655347470389418873537579L;
  EXPECT_TRUE(same_bits(call(xprec_coshl, 0.0L), 1.0L));
  EXPECT_TRUE(same_bits(call(xprec_coshl, -0.0L), 1.0L));
  EXPECT_TRUE(same_bits(call(xprec_sinhl, -0.0L), -0.0L));
  EXPECT_TRUE(same_bits(call(xprec_tanhl, -0.0L), -0.0L));
  EXPECT_TRUE(same_bits(call(sinhcosh_s, -0.0L), -0.0L));
  EXPECT_TRUE(same_bits(call(sinhcosh_c, -0.0L), 1.0L));
  EXPECT_TRUE(std::isfinite(call(xprec_coshl, bound)));
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(call(xprec_coshl, next_up(bound)), inf);
  EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));
  EXPECT_EQ(call(xprec_sinhl, -16384.0L), -inf);
  EXPECT_TRUE(std::isfinite(call(xprec_sinhl, 8192.0L)));
  EXPECT_EQ(call(xprec_coshl, -inf), inf);
  EXPECT_TRUE(same_bits(call(xprec_sinhl, -inf), -inf));
  // The order matters here. tanh(-inf) is exactly -1 and must leave inexact clear. The check after
  // it proves the flag is still clear, so the inexact seen after tanh(100), which merely rounds to
  // 1, comes from that call.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_TRUE(same_bits(call(xprec_tanhl, -inf), -1.0L));
  EXPECT_FALSE(std::fetestexcept(FE_INEXACT));
  EXPECT_TRUE(same_bits(call(xprec_tanhl, 100.0L), 1.0L));
  EXPECT_TRUE(std::fetestexcept(FE_INEXACT));
  EXPECT_TRUE(same_bits(call(xprec_sinhl, qnan), qnan));
  std::mt19937_64 rng(3);
  // Symmetry must hold to the last bit, not just within the error bound: cosh is even, sinh and
  // tanh are odd. The draws are all positive, and the negation is done here.
  for (int i = 0; i < 2000; ++i) {
    long double x = draw(rng, {0x1p-20L, 11000.0L, true, false});
    EXPECT_TRUE(same_bits(call(xprec_coshl, -x), call(xprec_coshl, x)));
    EXPECT_TRUE(same_bits(call(xprec_sinhl, -x), -call(xprec_sinhl, x)));
    EXPECT_TRUE(same_bits(call(xprec_tanhl, -x), -call(xprec_tanhl, x)));
  }
  // Where the reduction gives j = -128, e^-a needs 2^(1/2), one past the
  // table's last entry.
  for (long double x : {2.5L * 0.693147180559945309417L, -10.5L * 0.693147180559945309417L}) {
    EXPECT_LE(ulp_error(xprec_coshl, mpfr_cosh, x), 1.0) << (double)x;
    EXPECT_LE(ulp_error(xprec_sinhl, mpfr_sinh, x), 1.0) << (double)x;
    EXPECT_LE(ulp_error(sinhcosh_s, mpfr_sinh, x), 1.0) << (double)x;
    EXPECT_LE(ulp_error(sinhcosh_c, mpfr_cosh, x), 1.0) << (double)x;
  }
  // The routines may overwrite their argument, and these checks pin down what is left there: cosh
  // leaves the absolute value, and so does tanh at -0.25, but tanh at -1 leaves the argument as it
  // was.
  long double arg = -3.25L, r;
  xprec_coshl(&r, &arg);
  EXPECT_EQ(arg, 3.25L);
  arg = -0.25L;
  xprec_tanhl(&r, &arg);
  EXPECT_EQ(arg, 0.25L);
  arg = -1.0L;
  xprec_tanhl(&r, &arg);
  EXPECT_EQ(arg, -1.0L);
}
