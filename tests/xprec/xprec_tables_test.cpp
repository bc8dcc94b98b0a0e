// The generated tables and fits recomputed with MPFR, and the sample rows
// that are given digit by digit.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>

#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

namespace {

// Owns one MPFR number and frees it at the end of the scope. The value is NaN until set. Objects
// are not to be copied: a copy would share the digits' memory and both destructors would free it.
struct Mp {
  mpfr_t v;
  explicit Mp(int prec = 20000) { mpfr_init2(v, prec); }
  ~Mp() { mpfr_clear(v); }
};

// The pair is added up at 400 bits, so the sum keeps the low part that a long double addition
// would drop. The exact value must not be zero, since the difference is divided by it.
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
  // Entry 256 belongs to w = 2: 2048 / sqrt(2) = 1448.15 rounds to 1448, and 1448 / 2048 =
  // 0.70703125.
  EXPECT_EQ(sqrt_seed[256], 0.70703125);
  EXPECT_EQ(sqrt_seed[512], 0.5);
  for (int i : {1, 77, 255, 300, 511}) {
    // The index runs through 1 to 2 in steps of 1/256, then through 2 to 4 in steps of 1/128;
    // index 300 stands for w = 2 + 44/128 = 2.34375.
    double w = i <= 256 ? 1 + i / 256.0 : 2 + (i - 256) / 128.0;
    EXPECT_EQ(sqrt_seed[i], std::nearbyint(2048 / std::sqrt(w)) / 2048) << i;
  }
  // 2/pi chunks.
  EXPECT_EQ(two_over_pi_table[1], 1367130551.0L * 0x1p187L);
  EXPECT_EQ(two_over_pi_table[2], 328271178.0L * 0x1p156L);
  EXPECT_EQ(two_over_pi_table[3], 1065675514.0L * 0x1p125L);
  // Chunk 536 ends 31 * 536 = 16616 bits after the point, so 17000 bits leave 384 to spare.
  Mp pi2(17000);
  mpfr_const_pi(pi2.v, MPFR_RNDN);
  mpfr_ui_div(pi2.v, 2, pi2.v, MPFR_RNDN);
  for (int i : {4, 100, 400, 536}) {
    Mp c(17000);
    // Shifting by 31 i bits and taking the floor leaves the chunks up to i as one integer.
    // Subtracting its multiple of 2^31 below removes the earlier chunks, and the remaining 31 bits
    // fit a double exactly.
    mpfr_mul_2si(c.v, pi2.v, 31 * i, MPFR_RNDN);
    mpfr_floor(c.v, c.v);
    Mp hi(17000);
    mpfr_div_2si(hi.v, c.v, 31, MPFR_RNDN);
    mpfr_floor(hi.v, hi.v);
    mpfr_mul_2si(hi.v, hi.v, 31, MPFR_RNDN);
    mpfr_sub(c.v, c.v, hi.v, MPFR_RNDN);  // the i-th 31-bit chunk
    double chunk = mpfr_get_d(c.v, MPFR_RNDN);
    EXPECT_EQ(two_over_pi_table[i], std::ldexp(static_cast<long double>(chunk), 218 - 31 * i)) << i;
  }
  // 2^(j/256): hi on the 2^-31 grid within 1.7 2^-31, hi + lo within 3e-26.
  EXPECT_EQ(exp_table[2 * 128], 1.0);
  // Row j sits at 2 (j + 128), so j = 0 is row 128 with the exact pair 1 and 0, and row 0 is
  // 2^(-1/2).
  EXPECT_EQ(exp_table[2 * 128 + 1], 0.0);
  EXPECT_EQ(exp_table[0], 0.7071067811921239);
  EXPECT_EQ(exp_table[1], -5.576365522251341e-12);
  EXPECT_EQ(exp_table[2 * 129], 1.002711275126785);
  for (int j : {-128, -77, -1, 1, 64, 127}) {
    Mp v(400);
    mpfr_set_si(v.v, j, MPFR_RNDN);
    mpfr_div_ui(v.v, v.v, 256, MPFR_RNDN);
    mpfr_exp2(v.v, v.v, MPFR_RNDN);
    double hi = exp_table[2 * (j + 128)], lo = exp_table[2 * (j + 128) + 1];
    EXPECT_EQ(std::ldexp(hi, 31), std::nearbyint(std::ldexp(hi, 31))) << j;
    EXPECT_LT(rel_diff(hi, lo, v.v), 3e-26) << j;
  }
  // Reciprocals and -ln R_i.
  EXPECT_EQ(log_rcp_table[0], 0.998046875f);
  EXPECT_EQ(log_rcp_table[128], 0.666015625f);
  EXPECT_EQ(log_rcp_table[255], 0.50048828125f);
  for (int i : {0, 1, 100, 128, 200, 255}) {
    Mp v(400);
    // The reference is the logarithm of the stored float, not of an ideal reciprocal: the two
    // tables must agree with each other, whatever rounding the reciprocal had.
    mpfr_set_flt(v.v, log_rcp_table[i], MPFR_RNDN);
    mpfr_log(v.v, v.v, MPFR_RNDN);
    mpfr_neg(v.v, v.v, MPFR_RNDN);
    Mp d(400);
    mpfr_set_d(d.v, log_table[2 * i], MPFR_RNDN);
    mpfr_add_d(d.v, d.v, log_table[2 * i + 1], MPFR_RNDN);
    mpfr_sub(d.v, d.v, v.v, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(d.v, MPFR_RNDN)), 8e-29) << i;
    // This table keeps the low part first, so the indices are swapped in the call.
    EXPECT_LT(rel_diff(asinh_log_table[2 * i + 1], asinh_log_table[2 * i], v.v), 1e-22) << i;
  }
  // Angles: the given rows and atan(i/128) elsewhere.
  EXPECT_EQ(angle_table[2 * 256], 1.5707963267341256);
  // High and low part together give pi/2, and row 512 holds exactly twice both parts, which is pi.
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
  // Row 17 is j = 1 and row 32 is j = 16, the angle pi/4, where tan and cot are both 1. Row 15 is
  // therefore j = -1, and the last check of this group rests on cot being odd.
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

// A sample of each fit against MPFR: the series reproduce the function to
// well below one unit of the 64-bit significand.
TEST(XprecTables, FitsAgainstMpfr) {
  // Sums c[k] s^k from k = 1 up and leaves c[0] out. The caller adds the leading term as x + x *
  // sum, so the small correction is rounded before it meets x.
  auto horner = [](const long double* c, int n, long double s) {
    long double acc = c[n - 1];
    for (int k = n - 2; k >= 1; --k) acc = acc * s + c[k];
    return acc * s;
  };
  struct Fit {
    const long double* c;
    int n;
    int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    long double lo, hi;
  } fits[] = {
      {asin_set_b, 13, mpfr_asin, 0x1p-7L, 0.25L},
      {asin_set_a, 19, mpfr_asin, 0.25L, 0.5L},
      {atanh_long, 13, mpfr_atanh, 0x1p-7L, 0.25L},
      {asinh_long, 21, mpfr_asinh, 0x1p-7L, 0.5L},
  };
  for (const Fit& f : fits) {
    double worst = 0;
    for (int i = 0; i <= 200; ++i) {
      long double x = f.lo + (f.hi - f.lo) * i / 200;
      long double value = x + x * horner(f.c, f.n, x * x);
      // A 64-bit significand holds x exactly, so MPFR evaluates the function at the very point the
      // series used.
      Mp a(64), r(160);
      mpfr_set_ld(a.v, x, MPFR_RNDN);
      f.f(r.v, a.v, MPFR_RNDN);
      Mp d(200);
      mpfr_set_ld(d.v, value, MPFR_RNDN);
      mpfr_sub(d.v, d.v, r.v, MPFR_RNDN);
      mpfr_div(d.v, d.v, r.v, MPFR_RNDN);
      worst = std::max(worst, std::fabs(mpfr_get_d(d.v, MPFR_RNDN)));
    }
    // One unit in the last place is at most 2^-63 of the value.
    EXPECT_LT(worst, 0x1p-63) << f.lo;
  }
}
