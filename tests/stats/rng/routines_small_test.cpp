// The scalar floor, logarithms and square root: exact values, the floor under
// every rounding mode, the logarithm against MPFR over the whole positive
// range, and the tables recomputed.
#include <fenv.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

#include "qor_rng.h"
#include "stats/rng/routines_ln_tables.h"
#include "tests/support/bit_views.h"
#include "tests/support/ulp.h"

namespace {

using qor_test::bits;
using qor_test::double_from_bits;

struct FloorCase {
  double x, expected;
};

TEST(RoutinesFloor, CasesUnderEveryRoundingMode) {
  const double two51 = 2251799813685248.0;
  // Doubles reach a spacing of 1 at 2^52, so 4503599627370495.5 is the largest one with a
  // fraction; from 2^52 on the floor is the argument itself.
  const FloorCase cases[] = {
      {2.5, 2},          {-2.5, -3},       {3.5, 3},      {-0.5, -1},
      {0.3, 0},          {-0.0, -0.0},     {0.0, 0.0},    {two51 + 0.5, two51},
      {-(two51 + 0.5), -(two51 + 1)},      {1152921504606846976.0, 1152921504606846976.0},
      {INFINITY, INFINITY}, {-INFINITY, -INFINITY},      {1.0, 1.0}, {-1.0, -1.0},
      {0x1p-1074, 0.0},  {-0x1p-1074, -1.0}, {0.9999999999999999, 0.0}, {-0.9999999999999999, -1.0},
      {4503599627370495.5, 4503599627370495.0}, {-4503599627370495.5, -4503599627370496.0},
      {4503599627370496.0, 4503599627370496.0}, {1.5, 1.0}, {-1.5, -2.0},
  };
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(fesetround(mode), 0);
    for (const FloorCase& c : cases) {
      const double got = __joxdFloor(c.x);
      EXPECT_EQ(bits(got), bits(c.expected)) << c.x << " in mode " << mode;
    }
    std::mt19937_64 engine(7 + mode);
    // The remainder stays below the encoding of 2^60 and is spread over encodings, not values, so
    // subnormals, tiny fractions and large integers all turn up; odd i makes them negative.
    for (int i = 0; i < 200000; ++i) {
      // Random encodings of every magnitude up to 2^60.
      const double x = double_from_bits(engine() % 0x43B0000000000000ull) * ((i & 1) ? -1 : 1);
      const double want = std::floor(x);
      ASSERT_EQ(bits(__joxdFloor(x)), bits(want)) << x << " in mode " << mode;
    }
    EXPECT_TRUE(std::isnan(__joxdFloor(NAN)));
  }
  fesetround(FE_TONEAREST);
}

TEST(RoutinesLn, ExactValuesAndEdges) {
  // Compared by encoding, because -0.0 == 0.0 would let a zero of the wrong sign through.
  EXPECT_EQ(bits(__joxdLn(1.0)), bits(0.0));
  EXPECT_EQ(__joxdLn(2.0), 0.6931471805599453);
  // Zero gets the logarithm of the smallest subnormal, -1074 * ln 2 = -744.44, instead of minus
  // infinity.
  EXPECT_EQ(__joxdLn(0.0), -744.4400719213812);
  EXPECT_EQ(__joxdLn(0x1p-1074), -744.4400719213812);
  // Doubles near 708 are 2^-43, about 1.14e-13, apart, so this tolerance admits only the double
  // nearest to the literal.
  EXPECT_NEAR(__joxdLn(0x1p-1022), -708.3964185322641, 1e-13);
  // The float form gives zero the same value rounded to float, and not ln(2^-149) = -103.28, the
  // logarithm of the smallest float.
  EXPECT_EQ(__joxsLn(0.0f), -744.4400634765625f);
  // With e = 2^-30, ln(1 + e) = e - e^2/2 + ..., and e^2/2 = 2^-61; the tolerance is relative to
  // e, so digits lost to cancellation near 1 would show.
  EXPECT_NEAR(__joxdLn(1.0 + 0x1p-30), 0x1p-30 - 0x1p-61, 0x1p-30 * 1e-15);
  EXPECT_NEAR(__joxdLn(1.0 - 0x1p-30), -0x1p-30 - 0x1p-61, 0x1p-30 * 1e-15);
  // Arguments outside the positive range: -0 as +0, NaN for the others.
  EXPECT_EQ(__joxdLn(-0.0), __joxdLn(0.0));
  EXPECT_EQ(__joxsLn(-0.0f), __joxsLn(0.0f));
  EXPECT_TRUE(std::isnan(__joxdLn(-1.0)));
  EXPECT_TRUE(std::isnan(__joxdLn(-INFINITY)));
  EXPECT_TRUE(std::isnan(__joxdLn(-0x1p-1074)));
  EXPECT_TRUE(std::isnan(__joxdLn(NAN)));
  EXPECT_TRUE(std::isnan(__joxdLn(-NAN)));
  EXPECT_EQ(__joxdLn(INFINITY), INFINITY);
  EXPECT_TRUE(std::isnan(__joxsLn(-2.0f)));
  EXPECT_TRUE(std::isnan(__joxsLn(NAN)));
  EXPECT_EQ(__joxsLn(INFINITY), INFINITY);
}

// Worst error over random encodings of every binade, subnormals included, and
// the neighbourhood of 1; recorded as the regression bound.
TEST(RoutinesLn, WithinOneUlpOfMpfr) {
  constexpr double kBound = 0.54;  // 0.533 over 6e6 arguments
  std::mt19937_64 engine(2024);
  qor_test::UlpRecord record;
  auto check = [&](double x) {
    record.add(qor_test::ulp_error_unary(__joxdLn(x), x, mpfr_log), x);
  };
  for (int i = 0; i < 40000; ++i) check(double_from_bits(engine() % 0x7FEFFFFFFFFFFFFFull + 1));
  // Subnormals are about 1 in 2047 of the encodings above, some 20 of the 40000, so they get a
  // loop of their own.
  for (int i = 0; i < 10000; ++i) check(double_from_bits(engine() % 0x000FFFFFFFFFFFFFull + 1));
  for (int i = 0; i < 10000; ++i) check(1.0 + (static_cast<double>(engine() >> 11) * 0x1p-53 - 0.5) / 32);
  // k starts at -1073 so that the neighbour below 2^k is at least 2^-1074 and never zero.
  for (int k = -1073; k < 1024; ++k) {
    check(std::ldexp(1.0, k));
    check(std::nextafter(std::ldexp(1.0, k), 0.0));
  }
  EXPECT_LE(record.max_error, kBound) << record.describe();
  // The float form: every float of a strided sample, against the correctly
  // rounded float logarithm (one rounding of the double result).
  qor_test::UlpRecord single;
  for (uint32_t u = 1; u < 0x7F800000u; u += 40009) {
    const float x = qor_test::float_from_bits(u);
    single.add(qor_test::ulp_error_unary(__joxsLn(x), x, mpfr_log), x);
  }
  EXPECT_LE(single.max_error, 0.5001) << single.describe();
}

TEST(RoutinesLn, TablesRecomputed) {
  mpfr_t r, t, hi;
  mpfr_inits2(256, r, t, hi, static_cast<mpfr_ptr>(nullptr));
  for (int j = 0; j <= 64; ++j) {
    // r_j = 64/(64 + j) to the nearest multiple of 2^-12.
    const double expected_r = std::nearbyint(262144.0 / (64 + j)) / 4096;
    // For j = 1, 262144 / 65 = 4032.98 rounds to 4033, so the entry is 4033/4096.
    EXPECT_EQ(qor_rng::ln_tables::reciprocal[j], expected_r) << j;
    mpfr_set_d(r, expected_r, MPFR_RNDN);
    mpfr_log(t, r, MPFR_RNDN);
    mpfr_neg(t, t, MPFR_RNDN);
    const double table_hi = qor_rng::ln_tables::minus_log[2 * j];
    const double table_lo = qor_rng::ln_tables::minus_log[2 * j + 1];
    // The high part is -ln(r_j) rounded to a multiple of 2^-43; as it is at most ln 2, it needs no
    // more than 43 of the 53 bits.
    EXPECT_EQ(table_hi, std::ldexp(std::nearbyint(std::ldexp(mpfr_get_d(t, MPFR_RNDN), 43)), -43)) << j;
    // hi receives what the high part leaves over, taken at 256 bits, so the low entry is in effect
    // rounded only once.
    mpfr_sub_d(hi, t, table_hi, MPFR_RNDN);
    EXPECT_EQ(table_lo, mpfr_get_d(hi, MPFR_RNDN)) << j;
  }
  mpfr_clears(r, t, hi, static_cast<mpfr_ptr>(nullptr));
}

TEST(RoutinesSqrt, BitForBitTheInstruction) {
  std::mt19937_64 engine(11);
  for (int i = 0; i < 200000; ++i) {
    const double x = double_from_bits(engine());
    const double want = std::sqrt(x);  // sqrtsd
    const double got = __joxdSqrt(x);
    // NaNs are compared as a class, whatever their sign and payload; about half of the random
    // encodings are negative and end here.
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << x;
    } else {
      ASSERT_EQ(bits(got), bits(want)) << x;
    }
  }
  EXPECT_TRUE(std::isnan(__joxdSqrt(-1.0)));
  EXPECT_EQ(bits(__joxdSqrt(-0.0)), bits(-0.0));
  EXPECT_EQ(__joxdSqrt(INFINITY), INFINITY);
  EXPECT_EQ(__joxdSqrt(0x1p-1074), 0x1p-537);
}

}  // namespace
