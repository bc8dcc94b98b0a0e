// The discrete distributions that keep a set-up in the stream under a
// caller's rounding other than to nearest: a set-up made by a call under
// rounding toward zero, up or down and then reused under the default
// register gives the draws a stream that never met the odd rounding gives,
// and every call hands the caller its register back.
//
// How: stream P draws one number under the odd rounding, which makes the
// set-up for the parameters; a fresh stream B of the same seed takes P's
// cache blocks (__joxCopyChunks), so that B stands at the sequence's start
// with that set-up; B's draws under the default register must equal those of
// a fresh stream A of the same seed, bit for bit. The parameters are ones
// whose set-ups differed in their last bits under the odd roundings, enough
// to move draws.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <vector>

#include "qor_rng.h"

namespace {

enum class Law { kPoisson, kBinomial, kNegbinomial, kHypergeometric };

struct Case {
  const char* what;
  Law law;
  int32_t method;
  double d1, d2;       // Poisson lambda; binomial p; negative binomial a, p
  int32_t i1, i2, i3;  // binomial ntrial; hypergeometric l, s, m
};

int32_t draw(const Case& c, JoxStream* stream, int32_t n, int32_t* r) {
  switch (c.law) {
    case Law::kPoisson: return _joxiRngPoisson(c.method, stream, n, r, c.d1);
    case Law::kBinomial: return _joxiRngBinomial(c.method, stream, n, r, c.i1, c.d1);
    case Law::kNegbinomial: return _joxiRngNegbinomial(c.method, stream, n, r, c.d1, c.d2);
    case Law::kHypergeometric: return _joxiRngHypergeometric(c.method, stream, n, r, c.i1, c.i2, c.i3);
  }
  return -1;
}

JoxStream* fresh() {
  JoxStream* stream = nullptr;
  const uint32_t seed = 4242;
  EXPECT_EQ(__joxNewStreamEx(&stream, JOX_BRNG_MT19937, 1, &seed), JOX_RNG_STATUS_OK);
  return stream;
}

constexpr unsigned kDefault = 0x1F80;

TEST(DiscreteEnvironment, SetUpMadeUnderAnotherRoundingGivesTheDefaultDraws) {
  const Case cases[] = {
      {"Poisson, rejection", Law::kPoisson, JOX_RNG_METHOD_POISSON_EXACT, 1e5, 0, 0, 0, 0},
      {"Poisson, table", Law::kPoisson, JOX_RNG_METHOD_POISSON_EXACT, 27.0, 0, 0, 0, 0},
      {"binomial, rejection", Law::kBinomial, 0, 0.9, 0, 5000, 0, 0},
      {"binomial, rejection, p below one half", Law::kBinomial, 0, 0.3, 0, 100, 0, 0},
      {"binomial, table", Law::kBinomial, 0, 0.6, 0, 30, 0, 0},
      {"negative binomial, rejection", Law::kNegbinomial, 0, 50.0, 0.2, 0, 0, 0},
      {"negative binomial, table", Law::kNegbinomial, 0, 3.0, 0.5, 0, 0, 0},
      {"hypergeometric, rejection", Law::kHypergeometric, 0, 0, 0, 100000, 50000, 30000},
      {"hypergeometric, table", Law::kHypergeometric, 0, 0, 0, 1000, 300, 400},
  };
  constexpr int32_t kDraws = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> expected(kDraws), got(kDraws);
    JoxStream* a = fresh();
    ASSERT_EQ(draw(c, a, kDraws, expected.data()), 0);
    __joxDeleteStream(&a);
    for (const unsigned odd : {0x7F80u, 0x5F80u, 0x3F80u}) {
      SCOPED_TRACE(odd);
      JoxStream* p = fresh();
      int32_t one = 0;
      const unsigned entry = _mm_getcsr();
      _mm_setcsr(odd);
      const int32_t status = draw(c, p, 1, &one);
      const unsigned after = _mm_getcsr();
      _mm_setcsr(entry);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(after & ~0x3Fu, odd & ~0x3Fu) << "the caller's register is not back";
      JoxStream* b = fresh();
      ASSERT_EQ(__joxCopyChunks(b, p), JOX_RNG_STATUS_OK);
      _mm_setcsr(kDefault);
      ASSERT_EQ(draw(c, b, kDraws, got.data()), 0);
      _mm_setcsr(entry);
      int32_t differing = 0;
      for (int32_t i = 0; i < kDraws; ++i) differing += got[i] != expected[i];
      EXPECT_EQ(differing, 0);
      __joxDeleteStream(&b);
      __joxDeleteStream(&p);
    }
  }
}

}  // namespace
