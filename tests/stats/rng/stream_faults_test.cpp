// Distributions on streams whose numbers are not what a sound generator
// gives: numbers that are not numbers, numbers outside [0, 1) and streams
// that repeat one value (abstract streams of the caller's making), and
// one-dimensional quasi-random sequences, whose successive pairs lie on a
// few lines. Every call returns, within seconds, with a defined result: the
// integer entries never convert a value that has no i32 (the conversion
// would be undefined), and the rejection methods give up with -3 instead of
// drawing for ever. Each case runs in a child with a time limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "tests/stats/rng/rngdist_support.h"

namespace {

using rngdist::bounded;

constexpr int kSeconds = 30;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The value every refill of the constant streams writes.
double g_value = 0.0;

int32_t fill_doubles(JoxStream*, int32_t* n, void* buffer, int32_t*, int32_t* nmax, int32_t* idx) {
  auto* v = static_cast<double*>(buffer);
  for (int32_t j = 0; j < *nmax; ++j) v[(*idx + j) % *n] = g_value;
  return *nmax;
}
int32_t fill_floats(JoxStream*, int32_t* n, void* buffer, int32_t*, int32_t* nmax, int32_t* idx) {
  auto* v = static_cast<float*>(buffer);
  for (int32_t j = 0; j < *nmax; ++j) v[(*idx + j) % *n] = static_cast<float>(g_value);
  return *nmax;
}

// Distributions that draw double uniforms need a d stream, those that draw
// float uniforms an s stream.
enum Kind { kDouble, kFloat };

struct ConstantStream {
  std::vector<double> doubles = std::vector<double>(4096);
  std::vector<float> floats = std::vector<float>(4096);
  JoxStream* s = nullptr;
  ConstantStream(Kind kind, double value, double lower, double upper) {
    g_value = value;
    const int32_t status =
        kind == kDouble ? __joxdNewAbstractStream(&s, 4096, doubles.data(), lower, upper, fill_doubles)
                        : __joxsNewAbstractStream(&s, 4096, floats.data(), static_cast<float>(lower),
                                                  static_cast<float>(upper), fill_floats);
    if (status != 0) s = nullptr;
  }
  ~ConstantStream() {
    if (s != nullptr) __joxDeleteStream(&s);
  }
};

using Draw = std::function<int32_t(JoxStream*, int32_t, int32_t*)>;

// A distribution call on a constant stream and what it must give.
struct Case {
  const char* name;
  Kind kind;
  double value;             // the stream's one number, on [lower, upper)
  double lower, upper;      // the stream's interval
  Draw draw;
  int32_t status;           // expected status
  int32_t result;           // every result, when the status is 0
};

// n results of `draw` on the case's stream: the status and, for status 0,
// every result are checked in a child that must return in time.
::testing::AssertionResult run_case(const Case& c, int32_t n) {
  return bounded(
      [&c, n] {
        ConstantStream stream(c.kind, c.value, c.lower, c.upper);
        if (stream.s == nullptr) {
          std::fprintf(stderr, "%s: no stream\n", c.name);
          return false;
        }
        std::vector<int32_t> r(static_cast<size_t>(n), -7);
        const int32_t status = c.draw(stream.s, n, r.data());
        if (status != c.status) {
          std::fprintf(stderr, "%s: status %d, expected %d\n", c.name, status, c.status);
          return false;
        }
        if (status != 0) return true;
        for (int32_t i = 0; i < n; ++i)
          if (r[static_cast<size_t>(i)] != c.result) {
            std::fprintf(stderr, "%s: result %d is %d, expected %d\n", c.name, i, r[static_cast<size_t>(i)], c.result);
            return false;
          }
        return true;
      },
      kSeconds);
}

int32_t poisson_v(JoxStream* s, int32_t n, int32_t* r, double mean) {
  const std::vector<double> means(static_cast<size_t>(n), mean);
  return _joxiRngPoissonV(0, s, n, r, means.data());
}

// A value that is not a number, from the stream itself or from the mapping of
// an interval with an infinite end ((x - lower) * scale = inf * 0), gives a
// defined count: table inversions read it as 0, the normal transforms and
// the geometric and Bernoulli distributions give 0, the integer uniform its
// lower end. Numbers far outside [0, 1) keep the integer uniform in [a, b).
TEST(DistributionStreamFaults, IntegerResultsOfValuesWithoutACount) {
  const Case cases[] = {
      {"iUniform, NaN", kDouble, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngUniform(0, s, n, r, -5, 7); }, 0, -5},
      {"iUniform, [-inf, 1)", kDouble, 0.5, -kInf, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngUniform(0, s, n, r, -5, 7); }, 0, -5},
      {"iUniform, 1e300", kDouble, 1e300, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngUniform(0, s, n, r, -5, 7); }, 0, 6},
      {"iUniform, -1e300", kDouble, -1e300, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngUniform(0, s, n, r, -5, 7); }, 0, -5},
      {"iUniform, +inf", kDouble, kInf, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngUniform(0, s, n, r, -5, 7); }, 0, 6},
      {"iUniform, -inf", kDouble, -kInf, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngUniform(0, s, n, r, -5, 7); }, 0, -5},
      {"iUniform, 3e9 on [0, 2^31 - 1)", kDouble, 3e9, 0, 1,
       [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngUniform(0, s, n, r, 0, INT32_MAX); }, 0, INT32_MAX - 1},
      {"Poisson exact, table, NaN", kDouble, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 5.0); }, 0, 0},
      {"Poisson normal, mean 0.5, NaN", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(1, s, n, r, 0.5); }, 0, 0},
      {"Poisson normal, mean 5, NaN", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(1, s, n, r, 5.0); }, 0, 0},
      {"Poisson normal, mean 5, [-inf, 1)", kFloat, 0.5, -kInf, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(1, s, n, r, 5.0); }, 0, 0},
      {"Poisson normal, mean 500, NaN", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(1, s, n, r, 500.0); }, 0, 0},
      {"PoissonV, mean 0.01, NaN", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return poisson_v(s, n, r, 0.01); }, 0, 0},
      {"PoissonV, mean 5, NaN", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return poisson_v(s, n, r, 5.0); }, 0, 0},
      {"PoissonV, mean 1e4, NaN", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return poisson_v(s, n, r, 1e4); }, 0, 0},
      {"Binomial table, NaN", kDouble, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 10, 0.3); }, 0, 0},
      {"Binomial table reflected, NaN", kDouble, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 10, 0.7); }, 0, 10},
      {"Negbinomial table, NaN", kDouble, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, 2.0, 0.5); }, 0, 0},
      {"Hypergeometric table, NaN", kDouble, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, 20, 5, 8); }, 0, 0},
      {"Geometric, NaN", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngGeometric(0, s, n, r, 0.3); }, 0, 0},
      {"Bernoulli, NaN", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBernoulli(0, s, n, r, 0.5); }, 0, 0},
  };
  for (const Case& c : cases) EXPECT_TRUE(run_case(c, 3000)) << c.name;
}

// Real-valued rejection methods, checked through their status only.
template <typename Real>
Draw real_draw(std::function<int32_t(JoxStream*, int32_t, Real*)> f) {
  return [f](JoxStream* s, int32_t n, int32_t*) {
    std::vector<Real> r(static_cast<size_t>(n));
    return f(s, n, r.data());
  };
}

// The acceptance-rejection methods on a stream of numbers that are not
// numbers (no candidate is ever accepted) and on a stream of one repeated
// value that their tests reject: -3 after the bounded number of candidates.
TEST(DistributionStreamFaults, RejectionMethodsEndOnStreamsThatNeverGiveAResult) {
  using D = double;
  using F = float;
  const Case cases[] = {
      {"Poisson PTPE 50", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 50.0); }, -3, 0},
      {"Poisson PTPE 1e5", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 1e5); }, -3, 0},
      {"Binomial BTPE (1000, 0.3)", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 1000, 0.3); }, -3, 0},
      {"Binomial BTPE (1000, 0.9)", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 1000, 0.9); }, -3, 0},
      {"Hypergeometric H2PE", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, 1000, 500, 400); }, -3, 0},
      {"Negbinomial core", kFloat, kNaN, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, 1000.0, 0.01); }, -3, 0},
      // A repeated value: u = v = 0.9 gives a candidate in the right part of
      // each hat that its final test rejects, every time.
      {"Poisson PTPE 1e5, 0.9 repeated", kFloat, 0.9, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 1e5); }, -3, 0},
      {"Poisson PTPE 50, 0.9 repeated", kFloat, 0.9, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 50.0); }, -3, 0},
      {"Binomial BTPE (1000, 0.3), 0.9 repeated", kFloat, 0.9, 0, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 1000, 0.3); }, -3, 0},
      {"Gamma d 3", kDouble, kNaN, 0, 1, real_draw<D>([](JoxStream* s, int32_t n, D* r) { return _joxdRngGamma(0, s, n, r, 3.0, 0.0, 1.0); }), -3, 0},
      {"Gamma d 0.8", kDouble, kNaN, 0, 1, real_draw<D>([](JoxStream* s, int32_t n, D* r) { return _joxdRngGamma(0, s, n, r, 0.8, 0.0, 1.0); }), -3, 0},
      {"Gamma d 0.3", kDouble, kNaN, 0, 1, real_draw<D>([](JoxStream* s, int32_t n, D* r) { return _joxdRngGamma(0, s, n, r, 0.3, 0.0, 1.0); }), -3, 0},
      {"Gamma s 3", kFloat, kNaN, 0, 1, real_draw<F>([](JoxStream* s, int32_t n, F* r) { return _joxsRngGamma(0, s, n, r, 3.0f, 0.0f, 1.0f); }), -3, 0},
      {"Gamma s 0.3", kFloat, kNaN, 0, 1, real_draw<F>([](JoxStream* s, int32_t n, F* r) { return _joxsRngGamma(0, s, n, r, 0.3f, 0.0f, 1.0f); }), -3, 0},
      {"Beta d (0.2, 0.3)", kDouble, kNaN, 0, 1, real_draw<D>([](JoxStream* s, int32_t n, D* r) { return _joxdRngBeta(0, s, n, r, 0.2, 0.3, 0.0, 1.0); }), -3, 0},
      {"Beta d (0.9, 0.8)", kDouble, kNaN, 0, 1, real_draw<D>([](JoxStream* s, int32_t n, D* r) { return _joxdRngBeta(0, s, n, r, 0.9, 0.8, 0.0, 1.0); }), -3, 0},
      {"Beta d (0.5, 3)", kDouble, kNaN, 0, 1, real_draw<D>([](JoxStream* s, int32_t n, D* r) { return _joxdRngBeta(0, s, n, r, 0.5, 3.0, 0.0, 1.0); }), -3, 0},
      {"Beta d (3, 0.5)", kDouble, kNaN, 0, 1, real_draw<D>([](JoxStream* s, int32_t n, D* r) { return _joxdRngBeta(0, s, n, r, 3.0, 0.5, 0.0, 1.0); }), -3, 0},
      {"Beta d (0.5, 1e10)", kDouble, kNaN, 0, 1, real_draw<D>([](JoxStream* s, int32_t n, D* r) { return _joxdRngBeta(0, s, n, r, 0.5, 1e10, 0.0, 1.0); }), -3, 0},
      {"Beta d (2, 3)", kDouble, kNaN, 0, 1, real_draw<D>([](JoxStream* s, int32_t n, D* r) { return _joxdRngBeta(0, s, n, r, 2.0, 3.0, 0.0, 1.0); }), -3, 0},
      {"Beta d (1e9, 1e9)", kDouble, kNaN, 0, 1, real_draw<D>([](JoxStream* s, int32_t n, D* r) { return _joxdRngBeta(0, s, n, r, 1e9, 1e9, 0.0, 1.0); }), -3, 0},
      {"Beta s (0.2, 0.3)", kFloat, kNaN, 0, 1, real_draw<F>([](JoxStream* s, int32_t n, F* r) { return _joxsRngBeta(0, s, n, r, 0.2f, 0.3f, 0.0f, 1.0f); }), -3, 0},
      {"Beta s (2, 3)", kFloat, kNaN, 0, 1, real_draw<F>([](JoxStream* s, int32_t n, F* r) { return _joxsRngBeta(0, s, n, r, 2.0f, 3.0f, 0.0f, 1.0f); }), -3, 0},
  };
  for (const Case& c : cases)
    for (int32_t n : {1, 3000}) EXPECT_TRUE(run_case(c, n)) << c.name << ", n = " << n;
}

// A call for one result on a stream that never gives one runs blocks of a
// single candidate, each a generator call and a kernel call per step. Such a
// block counts as 64 candidates against the allowance of 2^20, so the call
// gives up after 2^20 / 64 + 1 = 16385 blocks, not after 2^20 + 1. The
// stream below hands out one number per refill and counts the refills: the
// numbers that the call drew. A block of the pair methods draws one pair
// (16385 pairs: 32770 numbers); the gamma method for shapes of 1 and more
// draws two pairs for two candidates and examines one candidate per block,
// so only every other block draws (8193 draws of 4: 32772 numbers).
int64_t g_refills = 0;
int32_t one_double(JoxStream*, int32_t* n, void* buffer, int32_t*, int32_t*, int32_t* idx) {
  static_cast<double*>(buffer)[*idx % *n] = kNaN;
  ++g_refills;
  return 1;
}
int32_t one_float(JoxStream*, int32_t* n, void* buffer, int32_t*, int32_t*, int32_t* idx) {
  static_cast<float*>(buffer)[*idx % *n] = NAN;
  ++g_refills;
  return 1;
}

TEST(DistributionStreamFaults, OneResultOnAStreamThatNeverGivesOneEndsAfter16385Blocks) {
  struct One {
    const char* name;
    Kind kind;
    std::function<int32_t(JoxStream*)> draw;
    int64_t numbers;
  };
  const One cases[] = {
      {"Beta d (3, 3)", kDouble, [](JoxStream* s) { double r; return _joxdRngBeta(0, s, 1, &r, 3.0, 3.0, 0.0, 1.0); }, 32770},
      {"Beta s (3, 3)", kFloat, [](JoxStream* s) { float r; return _joxsRngBeta(0, s, 1, &r, 3.0f, 3.0f, 0.0f, 1.0f); }, 32770},
      {"Beta d (0.2, 0.3)", kDouble, [](JoxStream* s) { double r; return _joxdRngBeta(0, s, 1, &r, 0.2, 0.3, 0.0, 1.0); }, 32770},
      {"Beta d (0.9, 0.8)", kDouble, [](JoxStream* s) { double r; return _joxdRngBeta(0, s, 1, &r, 0.9, 0.8, 0.0, 1.0); }, 32770},
      {"Beta s (3, 0.5)", kFloat, [](JoxStream* s) { float r; return _joxsRngBeta(0, s, 1, &r, 3.0f, 0.5f, 0.0f, 1.0f); }, 32770},
      {"Gamma d 0.8", kDouble, [](JoxStream* s) { double r; return _joxdRngGamma(0, s, 1, &r, 0.8, 0.0, 1.0); }, 32770},
      {"Gamma s 0.3", kFloat, [](JoxStream* s) { float r; return _joxsRngGamma(0, s, 1, &r, 0.3f, 0.0f, 1.0f); }, 32770},
      {"Gamma d 3", kDouble, [](JoxStream* s) { double r; return _joxdRngGamma(0, s, 1, &r, 3.0, 0.0, 1.0); }, 32772},
      {"Poisson PTPE 50", kFloat, [](JoxStream* s) { int32_t r; return _joxiRngPoisson(0, s, 1, &r, 50.0); }, 32770},
      {"Binomial BTPE (1000, 0.3)", kFloat, [](JoxStream* s) { int32_t r; return _joxiRngBinomial(0, s, 1, &r, 1000, 0.3); }, 32770},
      {"Hypergeometric H2PE", kFloat, [](JoxStream* s) { int32_t r; return _joxiRngHypergeometric(0, s, 1, &r, 1000, 500, 400); }, 32770},
      {"Negbinomial core", kFloat, [](JoxStream* s) { int32_t r; return _joxiRngNegbinomial(0, s, 1, &r, 1000.0, 0.01); }, 32770},
  };
  for (const One& c : cases) {
    EXPECT_TRUE(bounded(
        [&c] {
          std::vector<double> doubles(16);
          std::vector<float> floats(16);
          JoxStream* s = nullptr;
          const int32_t made = c.kind == kDouble ? __joxdNewAbstractStream(&s, 16, doubles.data(), 0.0, 1.0, one_double)
                                                 : __joxsNewAbstractStream(&s, 16, floats.data(), 0.0f, 1.0f, one_float);
          if (made != 0) return false;
          g_refills = 0;
          const int32_t status = c.draw(s);
          __joxDeleteStream(&s);
          if (status != -3 || g_refills != c.numbers)
            std::fprintf(stderr, "%s: status %d after %lld numbers, expected -3 after %lld\n", c.name, status,
                         static_cast<long long>(g_refills), static_cast<long long>(c.numbers));
          return status == -3 && g_refills == c.numbers;
        },
        kSeconds))
        << c.name;
  }
}

// One-dimensional Niederreiter sequences on the caller's own polynomial: the
// successive numbers that the rejection methods pair up never fall in their
// acceptance regions. The calls end with -3.
TEST(DistributionStreamFaults, RejectionMethodsOnOneDimensionalQuasiRandomStreams) {
  struct Quasi {
    const char* name;
    std::vector<uint32_t> seed;
    int32_t n;
    std::function<int32_t(JoxStream*, int32_t, int32_t*)> draw;
  };
  const Quasi cases[] = {
      {"Poisson 1e5", {1, 1, 1, 0x63, 0, 0, 0}, 1, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 1e5); }},
      {"Poisson 27", {1, 1, 1, 0x30, 8}, 1000, [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(-1, s, n, r, 27.0); }},
      {"Binomial (1000, 0.9)", {1, 1, 1, 0x36, 4, 0, 0x21}, 2049,
       [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 1000, 0.9); }},
  };
  for (const Quasi& q : cases) {
    EXPECT_TRUE(bounded(
        [&q] {
          JoxStream* s = nullptr;
          if (__joxNewStreamEx(&s, JOX_BRNG_NIEDERR, static_cast<int32_t>(q.seed.size()), q.seed.data()) != 0) return false;
          std::vector<int32_t> r(static_cast<size_t>(q.n));
          const int32_t status = q.draw(s, q.n, r.data());
          __joxDeleteStream(&s);
          if (status != -3) std::fprintf(stderr, "%s: status %d\n", q.name, status);
          return status == -3;
        },
        kSeconds))
        << q.name;
  }
}

// The bound counts candidates against results: a stream that gives results
// at a low but steady rate is served in full. One pair in 20 of this stream
// is one that the Poisson hat at mean 50 accepts at once (u = v = 0.3 lies in
// its triangle), the others are numbers that are not numbers.
int32_t g_served = 0;
int32_t fill_sparse(JoxStream*, int32_t* n, void* buffer, int32_t*, int32_t* nmax, int32_t* idx) {
  auto* v = static_cast<float*>(buffer);
  for (int32_t j = 0; j < *nmax; ++j, ++g_served) v[(*idx + j) % *n] = g_served % 40 < 2 ? 0.3f : NAN;
  return *nmax;
}

TEST(DistributionStreamFaults, RareAcceptancesAreServedInFull) {
  EXPECT_TRUE(bounded(
      [] {
        std::vector<float> buffer(4096);
        JoxStream* s = nullptr;
        g_served = 0;
        if (__joxsNewAbstractStream(&s, 4096, buffer.data(), 0.0f, 1.0f, fill_sparse) != 0) return false;
        std::vector<int32_t> r(20000, -7);
        const int32_t status = _joxiRngPoisson(0, s, 20000, r.data(), 50.0);
        __joxDeleteStream(&s);
        if (status != 0) {
          std::fprintf(stderr, "status %d\n", status);
          return false;
        }
        // u = 0.3 p4 lies in the triangle: y = trunc(xm - p1 v + u) with
        // the same value every time, a value near the mean.
        for (int32_t x : r)
          if (x != r[0] || x < 40 || x > 60) {
            std::fprintf(stderr, "result %d\n", x);
            return false;
          }
        return true;
      },
      kSeconds));
}

}  // namespace
