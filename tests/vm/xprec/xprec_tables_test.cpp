// The generated tables and fits recomputed with MPFR, and the sample rows
// that are given digit by digit.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>

#include "tests/support/error_measure.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

namespace {

// Owns one MPFR number for the length of a scope. It must not be copied, since both copies would
// clear the same storage.
struct Mp {
  mpfr_t v;
  explicit Mp(int prec = 20000) { mpfr_init2(v, prec); }
  ~Mp() { mpfr_clear(v); }
};

// Relative error of a two-part table entry. The parts are added at 400 bits, because their sum in
// long double would round away what the low part contributes. The exact value must not be zero.
double rel_diff(long double hi_lo_sum_hi, double lo, mpfr_srcptr exact) {
  Mp d(400);
  mpfr_set_ld(d.v, hi_lo_sum_hi, MPFR_RNDN);
  mpfr_add_d(d.v, d.v, lo, MPFR_RNDN);
  mpfr_sub(d.v, d.v, exact, MPFR_RNDN);
  mpfr_div(d.v, d.v, exact, MPFR_RNDN);
  return std::fabs(mpfr_get_d(d.v, MPFR_RNDN));
}

}  // namespace

TEST(XprecTables, SamplesAgainstMpfr) {
  // Square-root seeds: 2048/sqrt(w) rounded, over 2048.
  EXPECT_EQ(sqrt_seed[0], 1.0);
  EXPECT_EQ(sqrt_seed[256], 0.70703125);
  EXPECT_EQ(sqrt_seed[512], 0.5);
  for (int i : {1, 77, 255, 300, 511}) {
    // The index runs over [1, 2] in steps of 1/256 and then over [2, 4] in steps of 1/128. For i =
    // 300, w = 2 + 44/128 = 2.34375, 2048/sqrt(w) = 1337.7, and the seed is 1338/2048.
    double w = i <= 256 ? 1 + i / 256.0 : 2 + (i - 256) / 128.0;
    EXPECT_EQ(sqrt_seed[i], std::nearbyint(2048 / std::sqrt(w)) / 2048) << i;
  }
  // 2/pi chunks.
  EXPECT_EQ(two_over_pi_table[1], 1367130551.0L * 0x1p187L);
  EXPECT_EQ(two_over_pi_table[2], 328271178.0L * 0x1p156L);
  EXPECT_EQ(two_over_pi_table[3], 1065675514.0L * 0x1p125L);
  // Chunk 536 ends at bit 31 * 536 = 16616 of the fraction, so 2/pi has to be right beyond that
  // bit. 17000 bits leave a margin.
  Mp pi2(17000);
  mpfr_const_pi(pi2.v, MPFR_RNDN);
  mpfr_ui_div(pi2.v, 2, pi2.v, MPFR_RNDN);
  for (int i : {4, 100, 400, 536}) {
    Mp c(17000);
    // Shifts the first i chunks above the binary point and cuts off the rest. Taking away the
    // multiple of 2^31 below then leaves the last chunk alone.
    mpfr_mul_2si(c.v, pi2.v, 31 * i, MPFR_RNDN);
    mpfr_floor(c.v, c.v);
    Mp hi(17000);
    mpfr_div_2si(hi.v, c.v, 31, MPFR_RNDN);
    mpfr_floor(hi.v, hi.v);
    mpfr_mul_2si(hi.v, hi.v, 31, MPFR_RNDN);
    mpfr_sub(c.v, c.v, hi.v, MPFR_RNDN);  // the i-th 31-bit chunk
    double chunk = mpfr_get_d(c.v, MPFR_RNDN);
    // Chunk i has weight 2^(-31 i), and the table is scaled up by 2^218. For i = 1 the exponent is
    // 218 - 31 = 187, as in the literal row above.
    EXPECT_EQ(two_over_pi_table[i], std::ldexp(static_cast<long double>(chunk), 218 - 31 * i)) << i;
  }
  // 2^(j/256): hi on the 2^-31 grid within 1.7 2^-31, hi + lo within 3e-26.
  EXPECT_EQ(exp_table[2 * 128], 1.0);
  EXPECT_EQ(exp_table[2 * 128 + 1], 0.0);
  EXPECT_EQ(exp_table[0], 0.7071067811921239);
  EXPECT_EQ(exp_table[1], -5.576365522251341e-12);
  EXPECT_EQ(exp_table[2 * 129], 1.002711275126785);
  for (int j : {-128, -77, -1, 1, 64, 127}) {
    Mp v(400);
    mpfr_set_si(v.v, j, MPFR_RNDN);
    mpfr_div_ui(v.v, v.v, 256, MPFR_RNDN);
    mpfr_exp2(v.v, v.v, MPFR_RNDN);
    // Rows are pairs of high and low part, shifted by 128 so that j = -128 lands at index 0. Row
    // 128 is therefore 2^0, exactly 1 with a low part of 0.
    double hi = exp_table[2 * (j + 128)], lo = exp_table[2 * (j + 128) + 1];
    // A high part on the 2^-31 grid becomes an integer when scaled by 2^31.
    EXPECT_EQ(std::ldexp(hi, 31), std::nearbyint(std::ldexp(hi, 31))) << j;
    EXPECT_LT(rel_diff(hi, lo, v.v), 3e-26) << j;
  }
  // Reciprocals and -ln R_i.
  EXPECT_EQ(log_rcp_table[0], 0.998046875f);
  EXPECT_EQ(log_rcp_table[128], 0.666015625f);
  EXPECT_EQ(log_rcp_table[255], 0.50048828125f);
  for (int i : {0, 1, 100, 128, 200, 255}) {
    Mp v(400);
    mpfr_set_flt(v.v, log_rcp_table[i], MPFR_RNDN);
    mpfr_log(v.v, v.v, MPFR_RNDN);
    mpfr_neg(v.v, v.v, MPFR_RNDN);
    Mp d(400);
    mpfr_set_d(d.v, log_table[2 * i], MPFR_RNDN);
    mpfr_add_d(d.v, d.v, log_table[2 * i + 1], MPFR_RNDN);
    mpfr_sub(d.v, d.v, v.v, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(d.v, MPFR_RNDN)), 8e-29) << i;
    // This table stores the low part first, the reverse of log_table, hence the swapped indices.
    EXPECT_LT(rel_diff(asinh_log_table[2 * i + 1], asinh_log_table[2 * i], v.v), 1e-22) << i;
  }
  // Angles: the given rows and atan(i/128) elsewhere.
  EXPECT_EQ(angle_table[2 * 256], 1.5707963267341256);
  EXPECT_EQ(angle_table[2 * 256 + 1], 6.077100506506192e-11);
  EXPECT_EQ(angle_table[2 * 512], 3.1415926534682512);
  EXPECT_EQ(angle_table[2 * 512 + 1], 1.2154201013012384e-10);
  for (int i : {1, 64, 128}) {
    Mp v(400);
    mpfr_set_ui(v.v, i, MPFR_RNDN);
    mpfr_div_ui(v.v, v.v, 128, MPFR_RNDN);
    mpfr_atan(v.v, v.v, MPFR_RNDN);
    EXPECT_LT(rel_diff(angle_table[2 * i], angle_table[2 * i + 1], v.v), 3e-26) << i;
  }
  // tan, -cot and tan + cot at j pi/64: the given rows.
  EXPECT_EQ(tan_pi64[2 * 17], 0.049126848578453064);
  EXPECT_EQ(tan_pi64[2 * 17 + 1], 1.1910141901404996e-09);
  EXPECT_EQ(tan_pi64[2 * 32], 1.0);
  EXPECT_EQ(tancot_pi64[2 * 17], 20.40459442138672);
  EXPECT_EQ(tancot_pi64[2 * 32], 2.0);
  EXPECT_EQ(negcot_pi64[2 * 32], -1.0);
  EXPECT_EQ(negcot_pi64[2 * 15], -negcot_pi64[2 * 17]);
  // Constants.
  EXPECT_EQ(pio2_ld, 1.5707963267948966192564L);
  EXPECT_EQ(log10e_pio2_ld, 0.68218817692092067372011329751124719678L);
}

// A sample of each long series against MPFR: with its heads added back, the
// bracket h1 s + h2 s^2 + s (c1 + c3 w + ...) + w (c2 + c4 w + ...) is
// f(x)/x - 1 (acosh(1 + t)/sqrt(2t) - 1 in t) to well below 2^-64.
template <int NO, int NE>
double worst_series_error(const long double (&odd)[NO], const long double (&even)[NE], long double h1,
                          long double h2, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), bool in_t, long double lo,
                          long double hi) {
  auto horner = [](const long double* c, int n, long double w) {
    long double acc = c[n - 1];
    for (int k = n - 2; k >= 0; --k) acc = acc * w + c[k];
    return acc;
  };
  double worst = 0;
  for (int i = 0; i <= 200; ++i) {
    long double x = lo + (hi - lo) * i / 200;
    // The series runs in s = x^2 for the odd functions and in t itself for acosh. Odd and even
    // coefficients are separate polynomials in w = s^2.
    long double s = in_t ? x : x * x, w = s * s;
    long double bracket = (h1 * s + h2 * w) + (s * horner(odd, NO, w) + w * horner(even, NE, w));
    // 192 bits are needed because 1 is subtracted from a quotient close to 1. At x = 2^-7 the asin
    // quotient exceeds 1 by only about 2^-17, so some 17 leading bits cancel.
    Mp a(64), r(192), d(192);
    mpfr_set_ld(a.v, x, MPFR_RNDN);
    if (in_t) {
      mpfr_add_ui(r.v, a.v, 1, MPFR_RNDN);  // exact: 1 + t within 64 bits for these t
      f(r.v, r.v, MPFR_RNDN);
      mpfr_mul_2ui(d.v, a.v, 1, MPFR_RNDN);
      mpfr_sqrt(d.v, d.v, MPFR_RNDN);
      mpfr_div(r.v, r.v, d.v, MPFR_RNDN);
    } else {
      f(r.v, a.v, MPFR_RNDN);
      mpfr_div(r.v, r.v, a.v, MPFR_RNDN);
    }
    mpfr_sub_ui(r.v, r.v, 1, MPFR_RNDN);
    mpfr_set_ld(d.v, bracket, MPFR_RNDN);
    mpfr_sub(d.v, d.v, r.v, MPFR_RNDN);
    worst = qor_test::max_error(worst, std::fabs(mpfr_get_d(d.v, MPFR_RNDN)));
  }
  return worst;
}

TEST(XprecTables, FitsAgainstMpfr) {
  // Short forms of the Taylor coefficients 1/6 and 3/40. The first array entries carry what the
  // short forms lack. For acosh, 3/160 - 0.0187530517578125 = -3.0517578125e-6, which is the
  // leading part of acosh_long_even[0] below.
  const long double a1h = 0.1666259765625L, a2h = 0.07501220703125L;
  struct Row {
    const char* name;
    double worst;
  } rows[] = {
      {"asin set B", worst_series_error(asin_set_b_odd, asin_set_b_even, a1h, 0.0L, mpfr_asin, false, 0x1p-7L, 0.25L)},
      {"asin set A", worst_series_error(asin_set_a_odd, asin_set_a_even, a1h, a2h, mpfr_asin, false, 0.25L, 0.5L)},
      {"atanh", worst_series_error(atanh_long_odd, atanh_long_even, 0.333251953125L, 0.199951171875L, mpfr_atanh,
                                   false, 0x1p-7L, 0.25L)},
      {"asinh", worst_series_error(asinh_long_odd, asinh_long_even, -a1h, a2h, mpfr_asinh, false, 0x1p-7L, 0.5L)},
      {"acosh", worst_series_error(acosh_long_odd, acosh_long_even, -0.083343505859375L, 0.0187530517578125L,
                                   mpfr_acosh, true, 0x1p-9L, 0.25L)},
  };
  // The bracket is multiplied by x and added to x, so an error of 2^-64 in it is a relative error
  // of about 2^-64 in the result, at most about half an ulp.
  for (const Row& r : rows) EXPECT_LT(r.worst, 0x1p-64) << r.name;
  // The coefficients given digit by digit are kept as given.
  EXPECT_EQ(asin_set_b_odd[5], 0.0067551340542278265L);
  EXPECT_EQ(asin_set_b_even[5], 0.0093423489734708465L);
  EXPECT_EQ(asin_set_a_odd[8], -0.053317054107206600L);
  EXPECT_EQ(asin_set_a_even[8], 0.040780706962100517L);
  EXPECT_EQ(atanh_long_even[5], 0.058990244522932619L);
  EXPECT_EQ(asinh_long_even[9], 1.9263266129821428e-4L);
  EXPECT_EQ(acosh_long_even[0], -3.0517578125004543e-6L);
}
