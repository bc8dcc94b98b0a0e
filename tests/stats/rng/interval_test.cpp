// The real outputs of every generator deliver [a, b): a result that the
// affine map rounds onto b (or past it) is kept below b, while every result
// already inside the interval keeps its value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "qor_rng.h"
#include "rng_test_support.h"

namespace {

using rng_test::make_stream;
using rng_test::StreamHolder;

// Every built-in generator.
constexpr int32_t kGenerators[] = {JOX_BRNG_MCG31M1, JOX_BRNG_R250,   JOX_BRNG_MRG32K3A, JOX_BRNG_MCG59,
                                   JOX_BRNG_WH,      JOX_BRNG_SOBOL,  JOX_BRNG_NIEDERR,  JOX_BRNG_MT19937,
                                   JOX_BRNG_MT2203,  JOX_BRNG_SFMT19937};

// A stream of generator id: the quasi-random ones of dimension 1, the others
// seeded with `seed`.
JoxStream* stream_of(int32_t id, uint32_t seed) {
  const bool quasi = id == JOX_BRNG_SOBOL || id == JOX_BRNG_NIEDERR;
  return make_stream(id, {quasi ? 1u : seed});
}

// Seeding MCG59 with two all-ones words leaves x = (2^64 - 1) mod 2^59 =
// 2^59 - 1, which converts to the double 2^59: on [0, 1) the map gives 1.
JoxStream* mcg59_top() { return make_stream(JOX_BRNG_MCG59, {0xffffffffu, 0xffffffffu, 0xffffffffu}); }

TEST(RngInterval, Mcg59DoubleTopOfTheRangeStaysBelowOne) {
  StreamHolder s(mcg59_top());
  double r[2] = {7.0, 7.0};
  ASSERT_EQ(__joxdBRngMCG59(s.get(), 2, r, 0.0, 1.0), 0);
  EXPECT_EQ(r[0], 0x1.fffffffffffffp-1);  // the largest double below 1
  // Next: 2^59 - 13^13 = 0x7feec8964dc3a03, whose low six bits (3) are
  // rounded off in the conversion: (0x7feec8964dc3a00) 2^-59, inside [0, 1).
  EXPECT_EQ(r[1], 0x1.ffbb2259370e8p-1);
}

TEST(RngInterval, Mcg59DoubleSubnormalScaleStaysBelowB) {
  // b 2^-59 is subnormal: 0x156e1fc2f8f359 2^-1108 rounds to 351112 2^-1074
  // (the remainder 16155997017 passes 2^33), and 2^59 times that is
  // 0x1.56e2p-997, above b. The result becomes the double below b.
  const double b = 0x1.56e1fc2f8f359p-997;
  StreamHolder s(mcg59_top());
  double r = 7.0;
  ASSERT_EQ(__joxdBRngMCG59(s.get(), 1, &r, 0.0, b), 0);
  EXPECT_EQ(r, 0x1.56e1fc2f8f358p-997);
}

TEST(RngInterval, Mcg59ThroughTheUniformDistribution) {
  StreamHolder s(mcg59_top());
  double r[17];
  ASSERT_EQ(_joxdRngUniform(0, s.get(), 17, r, 0.0, 1.0), 0);
  EXPECT_EQ(r[0], 0x1.fffffffffffffp-1);
  for (double v : r) EXPECT_LT(v, 1.0);
}

TEST(RngInterval, Mcg59BlockedPathStaysBelowOne) {
  // Sixteen and more numbers run in lanes: the same first number.
  StreamHolder s(mcg59_top());
  std::vector<double> r(32);
  ASSERT_EQ(__joxdBRngMCG59(s.get(), 32, r.data(), 0.0, 1.0), 0);
  EXPECT_EQ(r[0], 0x1.fffffffffffffp-1);
  EXPECT_EQ(r[1], 0x1.ffbb2259370e8p-1);
}

TEST(RngInterval, Mcg59FloatMayReachBButNotPassIt) {
  {  // 1.0 in double rounds to the float 1, which the float output may deliver.
    StreamHolder s(mcg59_top());
    float r = 7.0f;
    ASSERT_EQ(__joxsBRngMCG59(s.get(), 1, &r, 0.0f, 1.0f), 0);
    EXPECT_EQ(r, 1.0f);
  }
  {  // a = -1, b = 2^-39 - 2^-63 (a float): b - a = 1 + 2^-39 - 2^-63 rounds
     // up to 1 + 2^-39 in double, so 2^59 c + a = 2^-39, the float above b.
    const float b = 0x1.fffffep-40f;
    StreamHolder s(mcg59_top());
    float r = 7.0f;
    ASSERT_EQ(__joxsBRngMCG59(s.get(), 1, &r, -1.0f, b), 0);
    EXPECT_EQ(r, b);
  }
}

TEST(RngInterval, Mcg31m1NarrowIntervalStaysBelowB) {
  // x = 2^31 - 2 and c = 2 K = 2^-30 (1 + 2^-31): x c = 2 - 2^-30 - 2^-60,
  // and 2^52 plus that rounds to 2^52 + 2 = b. The result is 2^52 + 1.
  StreamHolder s(make_stream(JOX_BRNG_MCG31M1, {2147483646u}));
  double r = 7.0;
  ASSERT_EQ(__joxdBRngMCG31M1(s.get(), 1, &r, 0x1p52, 0x1p52 + 2), 0);
  EXPECT_EQ(r, 0x1p52 + 1);
}

// On [2^52, 2^52 + 2) the doubles are 2^52 and 2^52 + 1 only; every number
// in the upper quarter of a generator's range used to round onto b.
TEST(RngInterval, EveryGeneratorKeepsNarrowIntervalsOpenAtB) {
  const double a = 0x1p52, b = 0x1p52 + 2;
  for (int32_t id : kGenerators) {
    StreamHolder s(stream_of(id, 12345u));
    std::vector<double> r(1003, 7.0);
    const JoxBrngProperties& record = rng_test::record_for(s.get());
    ASSERT_EQ(record.dOutput(s.get(), static_cast<int32_t>(r.size()), r.data(), a, b), 0) << std::hex << id;
    int32_t upper = 0;
    for (double v : r) {
      EXPECT_TRUE(v == a || v == a + 1) << std::hex << id << ": " << v;
      upper += v == a + 1;
    }
    EXPECT_GT(upper, 100) << std::hex << id;
    // Float results may equal b, never pass it.
    std::vector<float> f(1003, 7.0f);
    ASSERT_EQ(record.sOutput(s.get(), static_cast<int32_t>(f.size()), f.data(), 0x1p23f, 0x1p23f + 2), 0);
    for (float v : f) EXPECT_TRUE(v >= 0x1p23f && v <= 0x1p23f + 2) << std::hex << id << ": " << v;
  }
}

// [1, 1 + 2^-52) holds the one double 1. The centred maps (mid-point 1 + 2^-53
// rounds to 1, plus w 2^-84 for a signed 32-bit w) used to give 1 - 2^-53,
// below a, for every w below -2^30.
TEST(RngInterval, EveryGeneratorKeepsOneUlpIntervalsAtA) {
  const double a = 1.0, b = 0x1.0000000000001p0;
  for (int32_t id : kGenerators) {
    StreamHolder s(stream_of(id, 777u));
    std::vector<double> r(1000, 7.0);
    const JoxBrngProperties& record = rng_test::record_for(s.get());
    ASSERT_EQ(record.dOutput(s.get(), static_cast<int32_t>(r.size()), r.data(), a, b), 0);
    for (double v : r) EXPECT_EQ(v, 1.0) << std::hex << id << ": " << v;
    std::vector<float> f(1000, 7.0f);
    ASSERT_EQ(record.sOutput(s.get(), static_cast<int32_t>(f.size()), f.data(), 1.0f, 0x1.000002p0f), 0);
    for (float v : f) EXPECT_TRUE(v == 1.0f || v == 0x1.000002p0f) << std::hex << id << ": " << v;
  }
}

TEST(RngInterval, EmptyOrInfiniteIntervalsAreLeftAlone) {
  {  // a == b: every result is a, as the map gives.
    StreamHolder s(mcg59_top());
    double r[3];
    ASSERT_EQ(__joxdBRngMCG59(s.get(), 3, r, 2.0, 2.0), 0);
    for (double v : r) EXPECT_EQ(v, 2.0);
  }
  {  // b infinite: the map gives infinity, kept.
    StreamHolder s(mcg59_top());
    double r = 0;
    ASSERT_EQ(__joxdBRngMCG59(s.get(), 1, &r, 0.0, INFINITY), 0);
    EXPECT_EQ(r, INFINITY);
  }
}

const double g_values[4] = {0.0, 0.25, 0.5, 0x1.fffffffffffffp-1};
int32_t refill_doubles(JoxStream*, int32_t* n, void* buffer, int32_t*, int32_t* nmax, int32_t* index) {
  auto* out = static_cast<double*>(buffer);
  const int32_t k = *nmax < 4 ? *nmax : 4;
  for (int32_t j = 0; j < k; ++j) out[(*index + j) % *n] = g_values[j];
  return k;
}

TEST(RngInterval, AbstractNumbersInsideTheirRangeStayBelowB) {
  // 1 - 2^-53 on [0, 1) maps onto 2^52 + 2 (1 - 2^-53) = 2^52 + 2 - 2^-52,
  // which rounds to b = 2^52 + 2; it becomes 2^52 + 1.
  double buffer[4] = {0.0, 0.25, 0.5, 0x1.fffffffffffffp-1};
  JoxStream* made = nullptr;
  ASSERT_EQ(__joxdNewAbstractStream(&made, 4, buffer, 0.0, 1.0, refill_doubles), 0);
  StreamHolder s(made);
  double r[8];
  ASSERT_EQ(__joxdBRngdAbstract(s.get(), 8, r, 0x1p52, 0x1p52 + 2), 0);
  const double want[4] = {0x1p52, 0x1p52, 0x1p52 + 1, 0x1p52 + 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], want[i % 4]) << i;
}

// Finite bounds whose difference or sum overflows: [-M, M), [M/2, M) and
// [-M, -M/4), M the largest number, through the uniform distribution or a
// generator's own output. Each number is M times the number that an
// identically seeded stream gives on [-1, 1), [1/2, 1) or [-1, -1/4) (the
// map's value scaled by a power of two), to a few roundings, and they spread
// over the interval instead of all sitting below b.
template <typename Real, typename Draw>
void check_wide_intervals(Draw draw) {
  const Real M = std::numeric_limits<Real>::max();
  const Real eps = std::numeric_limits<Real>::epsilon();
  struct Interval {
    Real a, b, unit_a, unit_b;
  };
  const Interval intervals[] = {
      {-M, M, Real(-1), Real(1)}, {M / 2, M, Real(0.5), Real(1)}, {-M, -M / 4, Real(-1), Real(-0.25)}};
  for (int32_t id : kGenerators)
    for (const Interval& iv : intervals) {
      StreamHolder s(stream_of(id, 4321u));
      StreamHolder unit(stream_of(id, 4321u));
      std::vector<Real> r(1000, Real(7)), u(1000, Real(7));
      ASSERT_EQ(draw(s.get(), 1000, r.data(), iv.a, iv.b), 0) << std::hex << id;
      ASSERT_EQ(draw(unit.get(), 1000, u.data(), iv.unit_a, iv.unit_b), 0) << std::hex << id;
      Real lowest = M, highest = -M;
      for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_TRUE(r[i] >= iv.a && r[i] < iv.b) << std::hex << id << ": " << r[i];
        const long double expected = static_cast<long double>(u[i]) * M;
        EXPECT_LE(std::fabs(static_cast<long double>(r[i]) - expected), 4 * eps * static_cast<long double>(M))
            << std::hex << id << ", number " << std::dec << i << ": " << r[i] << " for " << expected;
        lowest = std::min(lowest, r[i]), highest = std::max(highest, r[i]);
      }
      const Real quarter = (iv.b / 4 - iv.a / 4);
      EXPECT_LT(lowest, iv.a + quarter) << std::hex << id;
      EXPECT_GT(highest, iv.b - quarter) << std::hex << id;
    }
}

TEST(RngInterval, WideIntervalsThroughTheUniformDistributionDouble) {
  check_wide_intervals<double>([](JoxStream* s, int32_t n, double* r, double a, double b) {
    return _joxdRngUniform(0, s, n, r, a, b);
  });
}
TEST(RngInterval, WideIntervalsThroughTheUniformDistributionSingle) {
  check_wide_intervals<float>([](JoxStream* s, int32_t n, float* r, float a, float b) {
    return _joxsRngUniform(0, s, n, r, a, b);
  });
}

// The generators' own real outputs, called through their records, on the same
// intervals: the centred maps overflow on b + a as well as on b - a.
TEST(RngInterval, WideIntervalsThroughEachGeneratorsOutputDouble) {
  check_wide_intervals<double>([](JoxStream* s, int32_t n, double* r, double a, double b) {
    return rng_test::record_for(s).dOutput(s, n, r, a, b);
  });
}
TEST(RngInterval, WideIntervalsThroughEachGeneratorsOutputSingle) {
  check_wide_intervals<float>([](JoxStream* s, int32_t n, float* r, float a, float b) {
    return rng_test::record_for(s).sOutput(s, n, r, a, b);
  });
}

}  // namespace
