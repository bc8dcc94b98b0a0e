// The chi-square routines under the caller's x87 control word: the
// logarithm of the gamma function inside them runs in extended precision
// rounded to nearest whatever precision and rounding the caller set, so
// every result has the bits it has under the default word, the distribution
// function stays in [0, 1] and follows its closed form for one degree of
// freedom, and the caller's word comes back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "qor_rng.h"

namespace {

uint16_t x87_word() {
  uint16_t w;
  __asm__ __volatile__("fnstcw %0" : "=m"(w));
  return w;
}
void set_x87_word(uint16_t w) { __asm__ __volatile__("fldcw %0" ::"m"(w)); }

constexpr uint16_t kDefaultWord = 0x037F;
// 24-bit and 53-bit precision, downward, upward and toward-zero rounding at
// 64 bits, and toward zero at 24 bits; exceptions masked.
constexpr uint16_t kWords[] = {0x007F, 0x027F, 0x077F, 0x0B7F, 0x0F7F, 0x0C7F};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Values {
  double cdf, pdf, icdf;
};

template <typename Body>
Values under(uint16_t word, Body&& body, uint16_t* after) {
  const uint16_t saved = x87_word();
  set_x87_word(word);
  const Values v = body();
  *after = x87_word();
  set_x87_word(saved);
  return v;
}

TEST(Chi2UnderX87Words, ResultsOfTheDefaultWord) {
  const double degrees[] = {0.5, 1, 2, 3, 7.5, 40, 1e3, 1e5, 1e7};
  const double ratios[] = {1e-3, 0.1, 0.7, 1, 1.3, 4};  // x = ratio * k
  const double orders[] = {1e-20, 1e-8, 0.05, 0.5, 0.95, 0.999999};
  for (const double k : degrees) {
    for (int c = 0; c < 6; ++c) {
      const double x = ratios[c] * k, p = orders[c];
      auto body = [&] { return Values{__joxdChi2CDF(k, x), __joxdChi2PDF(k, x), __joxdChi2ICDF(k, p)}; };
      uint16_t after = 0;
      const Values want = under(kDefaultWord, body, &after);
      for (const uint16_t word : kWords) {
        SCOPED_TRACE(::testing::Message() << "k " << k << " x " << x << " p " << p << " word " << std::hex << word);
        const Values got = under(word, body, &after);
        EXPECT_EQ(after, word);
        EXPECT_TRUE(same_bits(got.cdf, want.cdf)) << got.cdf << " " << want.cdf;
        EXPECT_TRUE(same_bits(got.pdf, want.pdf)) << got.pdf << " " << want.pdf;
        EXPECT_TRUE(same_bits(got.icdf, want.icdf)) << got.icdf << " " << want.icdf;
        EXPECT_GE(got.cdf, 0.0);
        EXPECT_LE(got.cdf, 1.0);
        EXPECT_GE(got.pdf, 0.0);
      }
    }
  }
}

// One degree of freedom: P = erf(sqrt(x/2)) and density
// e^(-x/2)/sqrt(2 pi x), by hand in long double. The density's
// normalisation constant is ln 2 as the routine keeps it, 2e-11 off.
TEST(Chi2UnderX87Words, OneDegreeFollowsTheClosedForm) {
  const long double pi = 3.141592653589793238462643383279502884L;
  for (const double x : {0.01, 0.5, 1.0, 3.0, 10.0, 30.0}) {
    const long double y = static_cast<long double>(x) / 2;
    const double cdf = static_cast<double>(std::erf(std::sqrt(y)));
    const double pdf = static_cast<double>(std::exp(-y) / std::sqrt(2 * pi * x));
    for (const uint16_t word : kWords) {
      SCOPED_TRACE(::testing::Message() << "x " << x << " word " << std::hex << word);
      uint16_t after = 0;
      const Values got = under(word, [&] { return Values{__joxdChi2CDF(1, x), __joxdChi2PDF(1, x), 0}; }, &after);
      EXPECT_NEAR(got.cdf, cdf, 1e-14 * cdf);
      EXPECT_NEAR(got.pdf, pdf, 1e-10 * pdf);
    }
  }
}

}  // namespace
