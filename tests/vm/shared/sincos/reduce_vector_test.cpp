// The many-element reduction modulo pi/2 gives, element by element, the bits
// of the one-element routine: random arguments of every exponent from 2^13
// up, the doubles nearest to multiples of pi/2 (and their neighbours) in
// every exponent and quadrant, the regimes' edges, infinities and NaNs, and
// a sample of the large floats; in their own order, shuffled, and cut into
// calls of many lengths.
#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <random>

#include "tests/vm/shared/sincos/reduce_vector_check.h"

namespace {

using vmtest::bits;
using vmtest::dbits;
using vmtest::next_down;
using vmtest::next_up;

constexpr uint64_t kMantissa = 0xFFFFFFFFFFFFFull;

double random_of_exponent(std::mt19937_64& rng, uint64_t e) {
  const double x = dbits((e << 52) | (rng() & kMantissa));
  return (rng() & 1) != 0 ? -x : x;
}

// The double nearest to N pi/2 for an N near x/(pi/2) with N mod 4 = quadrant,
// with MPFR at enough precision for every exponent.
double near_multiple(double x, uint32_t quadrant) {
  mpfr_t half_pi, n;
  mpfr_inits2(1400, half_pi, n, (mpfr_ptr)0);
  mpfr_const_pi(half_pi, MPFR_RNDN);
  mpfr_div_2ui(half_pi, half_pi, 1, MPFR_RNDN);
  mpfr_set_d(n, x, MPFR_RNDN);
  mpfr_div(n, n, half_pi, MPFR_RNDN);
  mpfr_div_2ui(n, n, 2, MPFR_RNDN);
  mpfr_floor(n, n);
  mpfr_mul_2ui(n, n, 2, MPFR_RNDN);
  mpfr_add_ui(n, n, quadrant, MPFR_RNDN);
  mpfr_mul(n, n, half_pi, MPFR_RNDN);
  const double near = mpfr_get_d(n, MPFR_RNDN);
  mpfr_clears(half_pi, n, (mpfr_ptr)0);
  return near;
}

std::vector<double> edge_cases() {
  std::vector<double> xs = {0x1p13,
                            12800.0,
                            0x1p17,
                            100000.0,
                            1e22,
                            DBL_MAX,
                            std::ldexp(6381956970095103.0, 797),  // a remainder near 2^-61
                            8.7400618259213273e+279,
                            INFINITY,
                            dbits(0x7FF8000000000000ull),
                            dbits(0x7FF0000000000123ull),
                            dbits(0x7FFFFFFFFFFFFFFFull)};
  // The regimes' edges (2^23, 2^30) and the exponents where the digit index
  // steps ((e - 1052) / 25).
  for (double p : {0x1p23, 0x1p30, 0x1p13, 0x1p17}) {
    xs.push_back(next_down(p));
    xs.push_back(next_up(p));
  }
  std::mt19937_64 rng(36);
  for (uint64_t e = 1052; e <= 2046; e += 25)
    for (uint64_t f : {e - 1, e, e + 1})
      if (f <= 2046)
        for (int i = 0; i < 4; ++i) xs.push_back(random_of_exponent(rng, f));
  const size_t count = xs.size();
  for (size_t k = 0; k < count; ++k) xs.push_back(-xs[k]);
  return xs;
}

std::vector<double> every_exponent() {
  std::mt19937_64 rng(1036);
  std::vector<double> xs;
  for (uint64_t e = 1036; e <= 2046; ++e)
    for (int i = 0; i < 24; ++i) xs.push_back(random_of_exponent(rng, e));
  return xs;
}

std::vector<double> near_multiples() {
  std::mt19937_64 rng(1571);
  std::vector<double> xs;
  for (uint64_t e = 1036; e <= 2046; ++e) {
    for (uint32_t quadrant = 0; quadrant < 4; ++quadrant) {
      const double x = std::fabs(random_of_exponent(rng, e));
      const double near = near_multiple(x, quadrant);
      if (!std::isfinite(near)) continue;
      const double sign = (rng() & 1) != 0 ? -1.0 : 1.0;
      xs.push_back(sign * near);
      xs.push_back(sign * next_up(near));
      xs.push_back(sign * next_down(near));
      xs.push_back(sign * next_up(next_up(near)));
    }
  }
  return xs;
}

// Every 4099th float from 12800 up to the largest, both signs.
std::vector<double> float_sample() {
  std::vector<double> xs;
  const uint32_t first = bits(12800.0f), last = bits(FLT_MAX);
  for (uint64_t b = first; b <= last; b += 4099) {
    const float x = vmtest::fbits(static_cast<uint32_t>(b));
    xs.push_back(x);
    xs.push_back(-static_cast<double>(x));
  }
  return xs;
}

// The set as given, shuffled, and sorted by magnitude (so that long runs of
// one regime meet the steps of whole vectors), each cut in two phases of
// the call lengths.
void expect_same_bits(std::vector<double> xs) {
  for (size_t phase : {size_t{0}, size_t{5}}) EXPECT_EQ(reducecheck::mismatches(xs, phase), 0);
  std::mt19937_64 rng(xs.size());
  std::shuffle(xs.begin(), xs.end(), rng);
  for (size_t phase : {size_t{0}, size_t{3}}) EXPECT_EQ(reducecheck::mismatches(xs, phase), 0);
  std::sort(xs.begin(), xs.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_EQ(reducecheck::mismatches(xs), 0);
}

TEST(TrigReduceVector, EdgeCases) { expect_same_bits(edge_cases()); }
TEST(TrigReduceVector, EveryExponent) { expect_same_bits(every_exponent()); }
TEST(TrigReduceVector, NearMultiplesOfHalfPi) { expect_same_bits(near_multiples()); }
TEST(TrigReduceVector, FloatSample) { expect_same_bits(float_sample()); }

// All regimes mixed in one array, so that neighbouring lanes differ.
TEST(TrigReduceVector, MixedRegimes) {
  std::vector<double> xs = every_exponent();
  const std::vector<double> near = near_multiples(), edges = edge_cases();
  xs.insert(xs.end(), near.begin(), near.end());
  xs.insert(xs.end(), edges.begin(), edges.end());
  expect_same_bits(xs);
}

}  // namespace
