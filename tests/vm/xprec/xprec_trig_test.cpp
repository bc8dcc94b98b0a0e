// Sine, cosine, tangent and the reduction modulo pi/4, against MPFR.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "tests/support/error_measure.h"
#include "xprec_support.h"

using namespace xprec_test;

namespace {

// Drives the long double trigonometric routines through function pointers, so that one table of
// cases covers them all; two small adapters give xprec_sincosl the same shape. Accuracy is
// measured over bands of magnitude and over arguments built next to multiples of pi/4, and held to
// a bound per range. The other tests pin exact bits, exception flags and what a routine writes
// back through its argument pointer. Tangent and the reduction can overwrite that argument, so a
// test that needs the original keeps a copy.
constexpr long double inf = std::numeric_limits<long double>::infinity();
// The negative quiet NaN that x86 itself produces for an invalid operation; infinite arguments
// must give exactly these bits.
const long double default_nan = ld_from_bits(0xFFFF, 0xC000000000000000ull);
const long double qnan = ld_from_bits(0x7FFF, 0xC000000000001234ull);
const long double pi_ld = ld_from_bits(0x4000, 0xC90FDAA22168C235ull);  // nearest pi, above it

long double sincos_sin(long double* res, long double* x) {
  long double c;
  xprec_sincosl(x, res, &c);
  return *res;
}
long double* sincos_sin_r(long double* res, long double* x) {
  sincos_sin(res, x);
  return res;
}
long double* sincos_cos_r(long double* res, long double* x) {
  long double s;
  xprec_sincosl(x, &s, res);
  return res;
}

const std::vector<Band> small_bands = {
    {0x1p-90L, 0x1p-75L, true, true}, {0x1p-75L, 0x1p-19L, true, true}, {0x1p-19L, 0x1p-11L, true, true},
    {0x1p-11L, 0x1p-5L, true, true},  {0x1p-12L, 0x1p-10L, true, true},
};
const std::vector<Band> medium_bands = {
    {0x1p-5L, 0.78539816339744830962L, false, true},
    {0.78539816339744830962L, 10.0L, false, true},
    {10.0L, 0x1p17L, true, true},
    {0x1p17L, 1e6L, true, true},
};
// These lie below 2^30, yet Accuracy holds them to large_bound, so they stay apart from
// medium_bands.
const std::vector<Band> wide_bands = {
    {1e6L, 0x1p30L, true, true},
};
const std::vector<Band> large_bands = {
    {0x1p30L, 0x1p64L, true, true},
    {0x1p64L, std::numeric_limits<long double>::max(), true, true},
};

// Bounds are in ulps. large_bound serves three measurements: the wide bands, the large bands and
// the near multiples drawn with max_bits = 16000.
struct TrigCase {
  const char* name;
  LdRoutine routine;
  MpfrUnary reference;
  double small_bound, medium_bound, large_bound;
};

// Arguments next to multiples of pi/4 (x = the long double nearest k pi/4,
// and its neighbours), where the reduced argument is tiny.
std::vector<long double> near_multiples(int count, uint64_t seed, int max_bits) {
  std::mt19937_64 rng(seed);
  std::vector<long double> out;
  mpfr_t pi4, v;
  mpfr_init2(pi4, 20000);
  mpfr_init2(v, 20000);
  mpfr_const_pi(pi4, MPFR_RNDN);
  mpfr_div_ui(pi4, pi4, 4, MPFR_RNDN);
  for (int i = 0; i < count; ++i) {
    int bits = 1 + static_cast<int>(rng() % max_bits);
    mpz_t k;
    mpz_init(k);
    mpz_set_ui(k, rng() | 1);
    mpz_mul_2exp(k, k, 64);
    mpz_add_ui(k, k, rng());
    // Keeps only the low bits of the draw: bits = 3 leaves k in 0 to 7. A zero would give x = 0,
    // which is no near miss, so it becomes 1.
    mpz_fdiv_r_2exp(k, k, bits);
    if (mpz_sgn(k) == 0) mpz_set_ui(k, 1);
    mpfr_mul_z(v, pi4, k, MPFR_RNDN);
    long double x = mpfr_get_ld(v, MPFR_RNDN);
    mpz_clear(k);
    if (!std::isfinite(x)) continue;
    out.push_back(x);
    out.push_back(next_up(x));
    // Negated so that the list holds negative arguments too.
    out.push_back(-next_down(x));
  }
  mpfr_clear(pi4);
  mpfr_clear(v);
  return out;
}

double max_error_on(LdRoutine f, MpfrUnary ref, const std::vector<long double>& xs, long double* worst) {
  double m = 0;
  for (long double x : xs) {
    double e = ulp_error(f, ref, x);
    // e != e catches a NaN error. Once m is NaN no later e > m holds, so the NaN survives to the
    // caller, where EXPECT_LE fails on it.
    if (e > m || e != e) {
      m = e;
      *worst = x;
    }
  }
  return m;
}

}  // namespace

TEST(XprecTrig, Accuracy) {
  const TrigCase cases[] = {
      {"sinl", xprec_sinl, mpfr_sin, 0.5, 0.52, 3.2},
      {"cosl", xprec_cosl, mpfr_cos, 0.5, 0.52, 3.2},
      {"sincos.s", sincos_sin_r, mpfr_sin, 0.5, 0.52, 3.2},
      {"sincos.c", sincos_cos_r, mpfr_cos, 0.5, 0.52, 3.2},
      {"tanl", xprec_tanl, mpfr_tan, 0.501, 2.05, 4.4},
  };
  for (const TrigCase& c : cases) {
    Sweep small = sweep(c.routine, c.reference, small_bands, 5000, 1);
    Sweep medium = sweep(c.routine, c.reference, medium_bands, 10000, 2);
    Sweep wide = sweep(c.routine, c.reference, wide_bands, 5000, 3);
    Sweep large = sweep(c.routine, c.reference, large_bands, 3000, 4);
    long double wn = 0;
    // k stays below 2^29, so x stays below 2^29 pi/4, about 4.2e8 and under 2^30; medium_bound
    // applies here although the arguments pass 1e6.
    double near = max_error_on(c.routine, c.reference, near_multiples(1000, 5, 29), &wn);
    long double wl = 0;
    double near_large = max_error_on(c.routine, c.reference, near_multiples(300, 6, 16000), &wl);
    std::printf("  %-8s small %s | medium %s | 1e6..2^30 %s | large %s | near k pi/4 %.3f (%.6Lg) / %.3f (%.6Lg)\n", c.name,
                small.describe().c_str(), medium.describe().c_str(), wide.describe().c_str(),
                large.describe().c_str(), near, wn, near_large, wl);
    EXPECT_LE(small.max_error, c.small_bound) << c.name;
    EXPECT_LE(medium.max_error, c.medium_bound) << c.name;
    EXPECT_LE(wide.max_error, c.large_bound) << c.name;
    EXPECT_LE(large.max_error, c.large_bound) << c.name;
    EXPECT_LE(near, c.medium_bound) << c.name;
    EXPECT_LE(near_large, c.large_bound) << c.name;
  }
}

TEST(XprecTrig, SpecialValues) {
  struct Case {
    LdRoutine f;
    long double x, expected;
  } exact[] = {
      {xprec_cosl, 0.0L, 1.0L},  {xprec_cosl, -0.0L, 1.0L},  {xprec_sinl, -0.0L, -0.0L}, {xprec_sinl, 0.0L, 0.0L},
      {xprec_tanl, 0.0L, 0.0L},  {xprec_tanl, -0.0L, -0.0L}, {xprec_cosl, pi_ld, -1.0L},
      {xprec_sinl, 0x1p-16445L, 0x1p-16445L},
  };
  // Comparing bits tells -0 from +0, which == would not. The cosine of pi_ld is exactly -1: pi_ld
  // is 5e-20 away from pi, which moves the cosine by half the square, about 1.3e-39.
  for (const Case& c : exact) EXPECT_TRUE(same_bits(call(c.f, c.x), c.expected)) << (double)c.x;
  for (LdRoutine f : {xprec_sinl, xprec_cosl, xprec_tanl, sincos_sin_r, sincos_cos_r}) {
    // Cleared for each routine, so that the FE_INVALID seen below comes from its own call with
    // +inf.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_TRUE(same_bits(call(f, inf), default_nan));
    EXPECT_TRUE(std::fetestexcept(FE_INVALID));
    EXPECT_TRUE(same_bits(call(f, -inf), default_nan));
    EXPECT_TRUE(same_bits(call(f, qnan), qnan));
  }
  // sin of the long double nearest pi is -(x - pi).
  long double s = call(xprec_sinl, pi_ld);
  // The tolerance asks for about 14 correct digits of a difference smaller than one ulp of pi_ld.
  // A reduction that held pi to 64 bits only would return 0 here.
  EXPECT_NEAR((double)s, -5.016557612668332e-20, 1e-34);
  // Subnormal arguments raise underflow.
  std::feclearexcept(FE_ALL_EXCEPT);
  (void)call(xprec_sinl, 0x1p-16440L);
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
  // Symmetry, bit for bit.
  std::mt19937_64 rng(9);
  for (int i = 0; i < 2000; ++i) {
    // The range crosses 2^30, so both moderate and large arguments are compared.
    long double x = draw(rng, {0x1p-20L, 0x1p40L, true, false});
    EXPECT_TRUE(same_bits(call(xprec_sinl, -x), -call(xprec_sinl, x)));
    EXPECT_TRUE(same_bits(call(xprec_cosl, -x), call(xprec_cosl, x)));
    EXPECT_TRUE(same_bits(call(xprec_tanl, -x), -call(xprec_tanl, x)));
  }
  // sincos leaves its argument alone; sin and cos too.
  long double arg = 3.0L, so, co;
  xprec_sincosl(&arg, &so, &co);
  EXPECT_EQ(arg, 3.0L);
}

TEST(XprecTan, Anchors) {
  // 0.05 takes the table path (j = 1) and leaves tan u in its argument.
  long double arg = 0.05L, res;
  xprec_tanl(&res, &arg);
  EXPECT_NEAR((double)res, 0.05004170837553879, 1e-17);
  // 0.05 is pi/64 + 0.00091261479, and the tangent of that remainder is the 0.00091261504 expected
  // here.
  EXPECT_NEAR((double)arg, 0.0009126150410214318, 1e-19);
  // 1/30 takes the polynomial and leaves its argument alone.
  arg = 1.0L / 30;
  long double before = arg;
  xprec_tanl(&res, &arg);
  EXPECT_TRUE(same_bits(arg, before));
  // Nearest pi/4 gives 1 and leaves u; nearest pi/2 gives about -3.98679762981171e19.
  arg = ld_from_bits(0x3FFE, 0xC90FDAA22168C235ull);
  xprec_tanl(&res, &arg);
  EXPECT_EQ(res, 1.0L);
  EXPECT_NEAR((double)arg, 1.2541392270975682e-20, 1e-33);
  arg = ld_from_bits(0x3FFF, 0xC90FDAA22168C235ull);
  xprec_tanl(&res, &arg);
  EXPECT_NEAR((double)res, -3.98679762981171e19, 1e6);
  // This is half of pi_ld - pi, 5.016557612668332e-20 / 2. The tangent just past pi/2 is -1/u,
  // which gives the -3.9868e19 above.
  EXPECT_NEAR((double)arg, 2.508278806334166e-20, 1e-33);
}

TEST(XprecReduce, Anchors) {
  long double x = 0x1p30L;
  double out[2];
  int n = xprec_reduce_pio4l(&x, 0, out);
  EXPECT_EQ(static_cast<uint32_t>(n), 1367130551u);
  // 2^30 * 4/pi is about 1367130551.153. That n is odd, so the remainder is taken from the even
  // multiple n + 1: (0.153 - 1) * pi/4 = -0.6653.
  EXPECT_NEAR(out[0] + out[1], -0.6653397029163253, 2e-16);
  // The argument is left as x 2^-217 cut to 32 significand bits.
  EXPECT_TRUE(same_bits(x, 0x1p-187L));
  long double big = std::numeric_limits<long double>::max();
  x = big;
  (void)xprec_reduce_pio4l(&x, 0, out);
  long double expected = big * 0x1p-217L;
  // The largest long double has all 64 significand bits set, so cutting leaves 0xFFFFFFFF00000000
  // while rounding would carry into the next power of two. This case tells the two apart.
  expected = ld_from_bits(ld_se(expected), ld_mant(expected) & 0xFFFFFFFF00000000ull);
  EXPECT_TRUE(same_bits(x, expected));
}

// The octant and the reduced argument against an MPFR reduction, at the
// exponent edges of the scheme and next to multiples of pi/4.
TEST(XprecReduce, AgreesWithMpfr) {
  std::vector<long double> xs = near_multiples(400, 11, 16000);
  // Biased exponents: 16413 is 2^30, the smallest this test keeps, and 32766 is the largest finite
  // one. Setting bit 63 supplies the explicit integer bit that a normal x87 number needs.
  for (int e : {16413, 16416, 16417, 16433, 16434, 16447, 16448, 20000, 32766}) {
    std::mt19937_64 rng(e);
    for (int i = 0; i < 50; ++i) xs.push_back(ld_from_bits(static_cast<uint16_t>(e), rng() | (1ull << 63)));
  }
  xs.push_back(std::numeric_limits<long double>::max());
  mpfr_t pi4, v, k, r, diff;
  // Subtracting k pi/4 from x near 2^16384 cancels more than 16000 leading bits; 33000 bits leave
  // ample precision in r. The null pointer that ends the list needs its cast, because the function
  // is variadic.
  mpfr_inits2(33000, pi4, v, k, r, diff, (mpfr_ptr)0);
  mpfr_const_pi(pi4, MPFR_RNDN);
  mpfr_div_ui(pi4, pi4, 4, MPFR_RNDN);
  double worst = 0;
  for (long double x : xs) {
    x = std::fabs(x);
    if (x < 0x1p30L) continue;
    long double arg = x;
    double out[2];
    uint32_t n = static_cast<uint32_t>(xprec_reduce_pio4l(&arg, 0, out));
    mpfr_set_ld(v, x, MPFR_RNDN);
    mpfr_div(k, v, pi4, MPFR_RNDN);
    mpfr_floor(k, k);
    mpz_t kz;
    mpz_init(kz);
    mpfr_get_z(kz, k, MPFR_RNDN);
    uint32_t n_ref = static_cast<uint32_t>(mpz_fdiv_ui(kz, 8));
    // Rounds up to the even multiple, so r lies between -pi/4 and pi/4.
    if (n_ref & 1) mpz_add_ui(kz, kz, 1);
    // The even multiple k must agree; n itself may sit on either side of k
    // when x 4/pi is within the rounding of an even integer.
    uint32_t k_ref = static_cast<uint32_t>(mpz_fdiv_ui(kz, 8));
    // If the true quotient is close to 6, n may be 5 or 6, and both give 6. The mask makes 7 + 1
    // wrap to 0, as k_ref does.
    ASSERT_EQ((n + (n & 1)) & 7, k_ref) << (double)x;
    mpfr_set_z(k, kz, MPFR_RNDN);
    mpz_clear(kz);
    mpfr_mul(r, k, pi4, MPFR_RNDN);
    mpfr_sub(r, v, r, MPFR_RNDN);
    // The two parts are added in MPFR, since a sum in double would round away most of what out[1]
    // contributes.
    mpfr_set_d(diff, out[0], MPFR_RNDN);
    mpfr_add_d(diff, diff, out[1], MPFR_RNDN);
    mpfr_sub(diff, diff, r, MPFR_RNDN);
    mpfr_div(diff, diff, r, MPFR_RNDN);
    double rel = std::fabs(mpfr_get_d(diff, MPFR_RNDN));
    worst = qor_test::max_error(worst, rel);
  }
  std::printf("  largest relative error of the reduced argument: %.3g\n", worst);
  // 3e-19 is far finer than the 1.1e-16 rounding of a double, so out[0] alone would not pass in
  // general.
  EXPECT_LT(worst, 3e-19);
  mpfr_clears(pi4, v, k, r, diff, (mpfr_ptr)0);
}
