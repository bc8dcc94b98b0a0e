// Behaviour of the discrete distributions: constant cases, refused
// parameters, injected uniforms at the edges (dAbstract and sAbstract
// streams), the method switches, the cache blocks (reuse, recomputation,
// copies, images, allocation failure) and inversion results against an
// independent long double computation of the distribution function.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "qor_vm.h"
#include "stats/rng/poisson_v_rows.h"
#include "tests/rngdist/rngdist_support.h"

namespace {

using rngdist::chunk_of;
using rngdist::Stream;

int32_t keep_ring(JoxStream*, int32_t*, void*, int32_t*, int32_t* nmax, int32_t*) { return *nmax; }

// A stream that delivers the given doubles (or floats) over and over.
struct RingD {
  std::vector<double> v;
  JoxStream* s = nullptr;
  explicit RingD(std::vector<double> values) : v(std::move(values)) {
    EXPECT_EQ(__joxdNewAbstractStream(&s, int32_t(v.size()), v.data(), 0.0, 1.0, keep_ring), 0);
  }
  ~RingD() { __joxDeleteStream(&s); }
};
struct RingS {
  std::vector<float> v;
  JoxStream* s = nullptr;
  explicit RingS(std::vector<float> values) : v(std::move(values)) {
    EXPECT_EQ(__joxsNewAbstractStream(&s, int32_t(v.size()), v.data(), 0.0f, 1.0f, keep_ring), 0);
  }
  ~RingS() { __joxDeleteStream(&s); }
};

std::vector<int32_t> draw(const std::function<int32_t(JoxStream*, int32_t, int32_t*)>& f, JoxStream* s, int32_t n) {
  std::vector<int32_t> r(static_cast<size_t>(n), -7);
  EXPECT_EQ(f(s, n, r.data()), 0);
  return r;
}

// ---- Bernoulli and geometric ------------------------------------------------------------
TEST(DiscreteBernoulli, ConstantCasesAndSinglePrecisionThreshold) {
  Stream a(JOX_BRNG_MT19937, {5}), b(JOX_BRNG_MT19937, {5});
  std::vector<int32_t> r(3000);
  ASSERT_EQ(_joxiRngBernoulli(0, a, 3000, r.data(), 0.0), 0);
  for (int32_t x : r) ASSERT_EQ(x, 0);
  ASSERT_EQ(_joxiRngBernoulli(0, a, 3000, r.data(), 1.0), 0);
  for (int32_t x : r) ASSERT_EQ(x, 1);
  std::vector<int32_t> s(3000);
  ASSERT_EQ(_joxiRngBernoulli(0, a, 3000, r.data(), 0.1), 0);
  ASSERT_EQ(_joxiRngBernoulli(0, b, 3000, s.data(), 0.0), 0);
  ASSERT_EQ(_joxiRngBernoulli(0, b, 3000, s.data(), 1.0), 0);
  ASSERT_EQ(_joxiRngBernoulli(0, b, 3000, s.data(), 0.1 + 1e-12), 0);
  EXPECT_EQ(r, s);
  // n = 0: the draw's own status, nothing written.
  int32_t one = 5;
  EXPECT_EQ(_joxiRngBernoulli(0, a, 0, &one, 0.5), 0);
  EXPECT_EQ(one, 5);
}

// A uniform of exactly 1.0f (what a float generator can round to) counts as
// below 1: p = 1 still gives 1, any smaller p gives 0; exact thresholds.
TEST(DiscreteBernoulli, InjectedUniformsAtTheEdges) {
  RingS ring({1.0f, 0.0f, 0.25f, 0.99999994f});
  int32_t r[4];
  ASSERT_EQ(_joxiRngBernoulli(0, ring.s, 4, r, 1.0), 0);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{1, 1, 1, 1}));
  ASSERT_EQ(_joxiRngBernoulli(0, ring.s, 4, r, 0.25), 0);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{0, 1, 0, 0}));
  ASSERT_EQ(_joxiRngBernoulli(0, ring.s, 4, r, 0.0), 0);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(DiscreteGeometric, InjectedUniformsAndTheLogOfZero) {
  // floor(ln u / ln(1 - p)) with the float threshold w = 1/ln(1 - p).
  const double p = 0.5;
  const float w = static_cast<float>(1.0 / std::log(1.0 - p));
  RingS ring({0.3f, 0.2f, 0.7f, 0.0f});
  int32_t r[4];
  ASSERT_EQ(_joxiRngGeometric(0, ring.s, 4, r, p), 0);
  EXPECT_EQ(r[0], 1);  // ln 0.3 / ln 0.5 = 1.74
  EXPECT_EQ(r[1], 2);  // 2.32
  EXPECT_EQ(r[2], 0);  // 0.51
  // u = 0: ln 0 becomes ln of the smallest positive float, -149 ln 2.
  EXPECT_EQ(r[3], static_cast<int32_t>(std::floor(-103.2789306640625f * w)));
  EXPECT_NEAR(r[3], 149, 1);
  // p = 1: all 0; a tiny p whose products pass 2^31: 2^31 - 1.
  ASSERT_EQ(_joxiRngGeometric(0, ring.s, 4, r, 1.0), 0);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{0, 0, 0, 0}));
  for (double tiny : {1e-10, 1e-300}) {  // 1 - 1e-300 rounds to 1
    ASSERT_EQ(_joxiRngGeometric(0, ring.s, 4, r, tiny), 0);
    for (int32_t x : r) EXPECT_EQ(x, INT32_MAX) << tiny;
  }
}

// The ln 0 replacement goes through the distribution's own callback; the
// caller's callback and mode are back afterwards.
TEST(DiscreteGeometric, GuardRestoresCallerState) {
  static int calls = 0;
  auto callers = [](ZamErrorContext*) -> int {
    ++calls;
    return 0;
  };
  qor_zam_kernel_SetErrorCallBack(callers);
  const uint32_t before = qor_zam_kernel_SetMode(0x1A02);
  RingS ring({0.0f});
  int32_t r[2];
  ASSERT_EQ(_joxiRngGeometric(0, ring.s, 2, r, 0.25), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(qor_zam_kernel_GetErrorCallBack(), callers);
  EXPECT_EQ(qor_zam_kernel_GetMode(), 0x141A02u);
  qor_zam_kernel_SetMode(before);
  qor_zam_kernel_ClearErrorCallBack();
}

// ---- Refused parameters -----------------------------------------------------------------
TEST(Discrete, ParametersOutsideTheContractDrawAndAttachNothing) {
  const double nan = std::nan("");
  struct Case {
    std::string name;
    std::function<int32_t(JoxStream*, int32_t*)> call;
  };
  const std::vector<Case> cases = {
      {"geometric 0", [](JoxStream* s, int32_t* r) { return _joxiRngGeometric(0, s, 4, r, 0.0); }},
      {"geometric 1.5", [](JoxStream* s, int32_t* r) { return _joxiRngGeometric(0, s, 4, r, 1.5); }},
      {"geometric NaN", [=](JoxStream* s, int32_t* r) { return _joxiRngGeometric(0, s, 4, r, nan); }},
      {"binomial ntrial -1", [](JoxStream* s, int32_t* r) { return _joxiRngBinomial(0, s, 4, r, -1, 0.5); }},
      {"binomial p -0.1", [](JoxStream* s, int32_t* r) { return _joxiRngBinomial(0, s, 4, r, 10, -0.1); }},
      {"binomial p 1.01", [](JoxStream* s, int32_t* r) { return _joxiRngBinomial(0, s, 4, r, 10, 1.01); }},
      {"binomial NaN", [=](JoxStream* s, int32_t* r) { return _joxiRngBinomial(0, s, 4, r, 10, nan); }},
      {"Poisson -1", [](JoxStream* s, int32_t* r) { return _joxiRngPoisson(0, s, 4, r, -1.0); }},
      {"Poisson 2^31", [](JoxStream* s, int32_t* r) { return _joxiRngPoisson(0, s, 4, r, 2147483648.0); }},
      {"Poisson NaN", [=](JoxStream* s, int32_t* r) { return _joxiRngPoisson(0, s, 4, r, nan); }},
      {"Poisson 1 NaN", [=](JoxStream* s, int32_t* r) { return _joxiRngPoisson(1, s, 4, r, nan); }},
      {"Poisson 1 -0.5", [](JoxStream* s, int32_t* r) { return _joxiRngPoisson(1, s, 4, r, -0.5); }},
      {"Poisson 1 inf", [](JoxStream* s, int32_t* r) { return _joxiRngPoisson(1, s, 4, r, INFINITY); }},
  };
  for (const Case& c : cases) {
    Stream s(JOX_BRNG_MCG59, {3}), ref(JOX_BRNG_MCG59, {3});
    int32_t r[4] = {7, 7, 7, 7};
    EXPECT_EQ(c.call(s, r), -3) << c.name;
    EXPECT_EQ(r[0], 7) << c.name;
    EXPECT_EQ(rngdist::chunk_count(s), 0) << c.name;
    EXPECT_TRUE(rngdist::at_same_point(s, ref)) << c.name;
  }
}

// ---- Inversion against an independent distribution function -------------------------
// The smallest k with F(k) > u, F in long double from the exact terms;
// away from ties (|F(k) - u| > 1e-12) the table walks must agree.
template <typename Term>
int64_t quantile(long double u, Term term, int64_t top) {
  long double f = 0;
  for (int64_t k = 0; k <= top; ++k) {
    f += term(k);
    if (f > u) return k;
  }
  return top;
}

// Whether u lies within tol of F(want - 1) or F(want).
template <typename Term>
bool near_tie(long double u, Term term, int64_t want, long double tol) {
  long double f = 0;
  for (int64_t k = 0; k < want; ++k) f += term(k);
  return fabsl(f - u) < tol || fabsl(f + term(want) - u) < tol;
}

TEST(DiscreteInversion, PoissonAndBinomialTablesAgreeWithLongDouble) {
  std::vector<double> us;
  for (int i = 0; i < 400; ++i) us.push_back((i + 0.5) / 400.0);
  for (double u : {1e-300, 1e-12, 0.999999, 0.9999999999})
    us.push_back(u);
  RingD ring(us);
  const int32_t n = static_cast<int32_t>(us.size());
  for (double lambda : {0.0, 1e-3, 0.7, 5.0, 13.25, 26.999}) {
    std::vector<int32_t> r(static_cast<size_t>(n));
    ASSERT_EQ(_joxiRngPoisson(0, ring.s, n, r.data(), lambda), 0);
    for (int32_t i = 0; i < n; ++i) {
      const long double L = lambda;
      auto term = [&](int64_t k) { return expl(-L + k * logl(L) - lgammal(k + 1.0L)); };
      auto term0 = [&](int64_t k) { return k == 0 ? 1.0L : 0.0L; };
      const int64_t want = lambda == 0 ? quantile(us[size_t(i)], term0, 200) : quantile(us[size_t(i)], term, 200);
      // The table sums from the left: ties only within a relative 1e-12.
      if (lambda > 0 && near_tie(us[size_t(i)], term, want, 1e-12L * us[size_t(i)])) continue;
      EXPECT_EQ(r[size_t(i)], want) << "mean " << lambda << " u " << us[size_t(i)];
    }
  }
  struct B {
    int32_t t;
    double p;
  };
  for (B b : {B{0, 0.3}, B{1, 0.5}, B{7, 0.2}, B{40, 0.7}, B{2999, 0.01}, B{59, 0.5}, B{10, 1.0}, B{10, 0.0}}) {
    std::vector<int32_t> r(static_cast<size_t>(n));
    ASSERT_EQ(_joxiRngBinomial(0, ring.s, n, r.data(), b.t, b.p), 0);
    const long double s = b.p < 0.5 ? b.p : 1 - b.p;
    auto term = [&](int64_t k) -> long double {
      if (k > b.t) return 0;
      if (s == 0) return k == 0 ? 1 : 0;
      return expl(lgammal(b.t + 1.0L) - lgammal(k + 1.0L) - lgammal(b.t - k + 1.0L) + k * logl(s) +
                  (b.t - k) * log1pl(-s));
    };
    for (int32_t i = 0; i < n; ++i) {
      int64_t want = quantile(us[size_t(i)], term, b.t);
      // The table is 1 minus tail sums: exact to about 1e-16 absolute, so
      // probabilities below that (u = 1e-300 at ntrial 59) are ties.
      if (near_tie(us[size_t(i)], term, want, 1e-14L)) continue;
      if (b.p >= 0.5) want = b.t - want;
      EXPECT_EQ(r[size_t(i)], want) << b.t << " " << b.p << " u " << us[size_t(i)];
    }
  }
}

// u = 1 - 2^-53 lies at or above most tables' totals as rounded: the walk
// past the table stops where the sum no longer grows (within ntrial for the
// binomial) instead of running on.
TEST(DiscreteInversion, StalledTailSumReturns) {
  RingD ring({1.0 - 0x1p-53});
  int32_t r[2];
  for (double lambda : {0.5, 20.0, 26.999}) {
    ASSERT_EQ(_joxiRngPoisson(0, ring.s, 2, r, lambda), 0);
    EXPECT_GE(r[0], static_cast<int32_t>(lambda)) << lambda;
    EXPECT_LT(r[0], 200) << lambda;
  }
  for (int32_t t : {3, 50, 2999}) {
    ASSERT_EQ(_joxiRngBinomial(0, ring.s, 2, r, t, 0.01), 0);
    EXPECT_GE(r[0], 0);
    EXPECT_LE(r[0], t);
    ASSERT_EQ(_joxiRngBinomial(0, ring.s, 2, r, t, 0.99), 0);
    EXPECT_GE(r[0], 0);
    EXPECT_LE(r[0], t);
  }
}

// ---- Method switches and edge parameters --------------------------------------------
TEST(DiscretePoisson, OnlyMethodOneSelectsTheNormalTransform) {
  auto run = [](int32_t method) {
    Stream s(JOX_BRNG_MT19937, {11});
    return draw([=](JoxStream* st, int32_t n, int32_t* r) { return _joxiRngPoisson(method, st, n, r, 40.0); }, s, 500);
  };
  const auto m0 = run(0);
  for (int32_t m : {5, -1, 0x40000000, 2}) EXPECT_EQ(run(m), m0) << m;
  EXPECT_NE(run(1), m0);
  // Method 1 keeps no block.
  Stream s(JOX_BRNG_MT19937, {1});
  int32_t r[8];
  ASSERT_EQ(_joxiRngPoisson(1, s, 8, r, 40.0), 0);
  EXPECT_EQ(rngdist::chunk_count(s), 0);
}

TEST(DiscretePoisson, MeanZeroGivesZerosAlsoAfterTheRejectionMethod) {
  {
    Stream s(JOX_BRNG_MT19937, {2});
    const auto r = draw([](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngPoisson(0, st, n, o, 0.0); }, s, 100);
    for (int32_t x : r) EXPECT_EQ(x, 0);
  }
  Stream s(JOX_BRNG_MT19937, {2});
  int32_t r[100];
  ASSERT_EQ(_joxiRngPoisson(0, s, 100, r, 300.0), 0);
  const JoxChunk* c = chunk_of(s, JOX_CHUNK_POISSON_SETUP);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->size, 696u);
  // The inversion part holds the mean-0 table its key names.
  const auto* bytes = static_cast<const uint8_t*>(c->data);
  double key, table[44];
  std::memcpy(&key, bytes + 336, 8);
  std::memcpy(table, bytes + 344, sizeof table);
  EXPECT_EQ(key, 0.0);
  for (double t : table) EXPECT_EQ(t, 1.0);
  ASSERT_EQ(_joxiRngPoisson(0, s, 100, r, 0.0), 0);
  for (int32_t x : r) EXPECT_EQ(x, 0);
}

// The rejection method never returns 0 and reuses its set-up only for the
// same single-rounded mean; a mean that is not a single value is set up
// anew each time, with the results of a fresh stream.
TEST(DiscretePoisson, RejectionSetUpIsKeyedByTheSingleMean) {
  const double lambda = 27.000000001;
  Stream a(JOX_BRNG_MT19937, {9});
  int32_t warm[50];
  ASSERT_EQ(_joxiRngPoisson(0, a, 50, warm, lambda), 0);
  for (int32_t x : warm) EXPECT_GT(x, 0);
  JoxStream* fresh = rngdist::copy_of(a);
  __joxDeleteChunks(fresh);  // a stream at the same point without blocks
  auto f = [&](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngPoisson(0, st, n, o, lambda); };
  EXPECT_EQ(draw(f, a, 777), draw(f, fresh, 777));
  __joxDeleteStream(&fresh);
  // Alternating means recompute at each switch.
  Stream b(JOX_BRNG_MT19937, {4}), c(JOX_BRNG_MT19937, {4});
  auto g = [](double m) {
    return [m](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngPoisson(0, st, n, o, m); };
  };
  std::vector<int32_t> alt, sep;
  for (int i = 0; i < 6; ++i) {
    const auto x = draw(g(i % 2 ? 60.0 : 3000.0), b, 33);
    alt.insert(alt.end(), x.begin(), x.end());
    JoxStream* t = rngdist::copy_of(c);
    __joxDeleteChunks(t);
    const auto y = draw(g(i % 2 ? 60.0 : 3000.0), t, 33);
    sep.insert(sep.end(), y.begin(), y.end());
    draw(g(i % 2 ? 60.0 : 3000.0), c, 33);
    __joxDeleteStream(&t);
  }
  EXPECT_EQ(alt, sep);
}

TEST(DiscretePoisson, NormalTransformEdges) {
  Stream s(JOX_BRNG_MT19937, {8});
  std::vector<int32_t> r(20000);
  ASSERT_EQ(_joxiRngPoisson(1, s, 20000, r.data(), 0.5), 0);
  double sum = 0;
  for (int32_t x : r) {
    ASSERT_GE(x, 0);
    ASSERT_LE(x, 11);
    sum += x;
  }
  EXPECT_NEAR(sum / 20000, 0.5, 0.03);
  // 2 - 2^-30 rounds to 2 in single precision: the top of row 0, mean 2.
  ASSERT_EQ(_joxiRngPoisson(1, s, 20000, r.data(), 2 - 0x1p-30), 0);
  sum = 0;
  for (int32_t x : r) sum += x;
  EXPECT_NEAR(sum / 20000, 2.0, 0.06);
}

// ---- Varying means -------------------------------------------------------------------
// The octave transform written out from its definition, on the normals of an
// identically seeded stream.
int32_t octave_transform(double lambda, float zf) {
  int e = 0;
  const double frac = std::frexp(lambda, &e);  // lambda = frac 2^e, frac in [1/2, 1)
  int row = (e - 1) + 4;                       // lambda in [2^(row - 4), 2^(row - 3))
  if (row > 17) row = 17;
  const double t = 2 * frac - 1;
  const double* T = qor_rng::dist::kPoissonVRows[row];
  const double z = zf;
  const double a = (1 + lambda) + T[0] + T[1] * t;
  const double s = std::sqrt(lambda) + T[2] + T[3] * t;
  const double q0 = T[4] + t * (T[5] + t * (T[6] + t * T[7]));
  const double q1 = T[8] + t * (T[9] + t * (T[10] + t * T[11]));
  const double q2 = T[12] + t * (T[13] + t * (T[14] + t * T[15]));
  const double q3 = T[16] + t * (T[17] + t * (T[18] + t * T[19]));
  const double x = a + z * (q0 + z * (q1 + z * (q2 + z * q3))) * s;
  return x > 0 ? static_cast<int32_t>(x) : 0;
}

TEST(DiscretePoissonV, OctaveTransformOfTheSameNormals) {
  for (double lambda : {0.0625, 0.3, 1.0, 5.75, 100.0, 8191.0, 8192.0, 1e7}) {
    Stream a(JOX_BRNG_MT19937, {21}), b(JOX_BRNG_MT19937, {21});
    std::vector<double> means(3000, lambda);
    std::vector<int32_t> r(3000);
    std::vector<float> z(3000);
    ASSERT_EQ(_joxiRngPoissonV(0, a, 3000, r.data(), means.data()), 0);
    ASSERT_EQ(_joxsRngGaussian(2, b, 3000, z.data(), 0.0f, 1.0f), 0);
    int bad = 0;
    for (size_t i = 0; i < r.size(); ++i) bad += r[i] != octave_transform(lambda, z[i]);
    EXPECT_EQ(bad, 0) << lambda;
  }
  // The telling rows as given.
  EXPECT_EQ(qor_rng::dist::kPoissonVRows[0][0], -0.7784668838132114);
  EXPECT_EQ(qor_rng::dist::kPoissonVRows[0][19], -0.0006192578274675482);
  EXPECT_EQ(qor_rng::dist::kPoissonVRows[17][16], 2.0756382616430046e-10);
  EXPECT_EQ(qor_rng::dist::kPoissonVRows[17][1], 0.0);
}

// Mixed means keep each element's result in its own position; a mean of 0
// gives 0, as do negative and NaN means; n = 0 returns the draw's status.
TEST(DiscretePoissonV, MixedMeansAndEdgeMeans) {
  const int32_t n = 5000;
  std::vector<double> mixed(n);
  for (int32_t i = 0; i < n; ++i) mixed[size_t(i)] = (i * 7919) % 3 == 0 ? 0.03 : (i % 5 == 0 ? 40.0 : 0.5);
  Stream a(JOX_BRNG_MT19937, {22});
  std::vector<int32_t> r(n);
  ASSERT_EQ(_joxiRngPoissonV(0, a, n, r.data(), mixed.data()), 0);
  for (double lambda : {0.03, 40.0, 0.5}) {
    Stream b(JOX_BRNG_MT19937, {22});
    std::vector<double> same(n, lambda);
    std::vector<int32_t> q(n);
    ASSERT_EQ(_joxiRngPoissonV(0, b, n, q.data(), same.data()), 0);
    for (int32_t i = 0; i < n; ++i) {
      if (mixed[size_t(i)] == lambda) {
        ASSERT_EQ(r[size_t(i)], q[size_t(i)]) << lambda << " at " << i;
      }
    }
  }
  const double nan = std::nan("");
  std::vector<double> edge = {0.0, -1.0, nan, -INFINITY, 0.0};
  std::vector<int32_t> e(edge.size(), 7);
  ASSERT_EQ(_joxiRngPoissonV(0, a, int32_t(edge.size()), e.data(), edge.data()), 0);
  for (int32_t x : e) EXPECT_EQ(x, 0);
  int32_t none = 3;
  EXPECT_EQ(_joxiRngPoissonV(0, a, 0, &none, edge.data()), 0);
  EXPECT_EQ(none, 3);
  EXPECT_EQ(rngdist::chunk_count(a), 0);
}

// ---- Binomial switches and caches -----------------------------------------------------
TEST(DiscreteBinomial, ConstantCases) {
  Stream s(JOX_BRNG_MT19937, {1});
  // A first call on a new stream with ntrial = p = 0 builds its table.
  auto zero = draw([](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngBinomial(0, st, n, o, 0, 0.0); }, s, 50);
  for (int32_t x : zero) EXPECT_EQ(x, 0);
  const JoxChunk* c = chunk_of(s, JOX_CHUNK_BINOMIAL_SETUP);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->size, 544u);
  uint32_t tag;
  std::memcpy(&tag, static_cast<const uint8_t*>(c->data) + 520, 4);
  EXPECT_EQ(tag, 1u);
  for (auto [t, p, want] : {std::tuple{0, 0.6, 0}, std::tuple{25, 0.0, 0}, std::tuple{25, 1.0, 25},
                            std::tuple{100000, 1.0, 100000}}) {
    const auto r = draw([=](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngBinomial(0, st, n, o, t, p); }, s, 40);
    for (int32_t x : r) EXPECT_EQ(x, want) << t << " " << p;
  }
}

TEST(DiscreteBinomial, ResultsStayInRangeAndSwitchAtThirty) {
  Stream s(JOX_BRNG_MT19937, {6});
  struct Case {
    int32_t t;
    double p;
    uint32_t layout;
  };
  for (Case c : {Case{2999, 0.01, 1}, Case{3000, 0.01, 2}, Case{60, 0.5, 2}, Case{59, 0.5, 1}, Case{31, 0.999, 1},
                 Case{100000000, 0.3, 2}, Case{45, 0.9, 1}}) {
    std::vector<int32_t> r(5000);
    ASSERT_EQ(_joxiRngBinomial(0, s, 5000, r.data(), c.t, c.p), 0);
    for (int32_t x : r) {
      ASSERT_GE(x, 0);
      ASSERT_LE(x, c.t);
    }
    uint32_t tag;
    std::memcpy(&tag, static_cast<const uint8_t*>(chunk_of(s, JOX_CHUNK_BINOMIAL_SETUP)->data) + 520, 4);
    EXPECT_EQ(tag, c.layout) << c.t << " " << c.p;
  }
}

// p values equal in single precision share one rejection set-up (the first
// one's); the set-up is written before n is looked at.
TEST(DiscreteBinomial, RejectionSetUpSharedBySingleRoundedKeys) {
  const double p1 = 0.3, p2 = 0.3 + 1e-12;
  ASSERT_EQ(static_cast<float>(p1), static_cast<float>(p2));
  Stream a(JOX_BRNG_MT19937, {7}), b(JOX_BRNG_MT19937, {7});
  int32_t none[1];
  ASSERT_EQ(_joxiRngBinomial(0, a, 0, none, 500, p1), 0);
  ASSERT_NE(chunk_of(a, JOX_CHUNK_BINOMIAL_SETUP), nullptr);
  ASSERT_EQ(_joxiRngBinomial(0, b, 0, none, 500, p1), 0);
  auto f = [](double p) {
    return [p](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngBinomial(0, st, n, o, 500, p); };
  };
  EXPECT_EQ(draw(f(p2), a, 2000), draw(f(p1), b, 2000));
}

// ---- Caches travel with copies and images --------------------------------------------
TEST(Discrete, CopiesAndImagesContinueIdentically) {
  struct Case {
    std::string name;
    std::function<int32_t(JoxStream*, int32_t, int32_t*)> f;
  };
  const std::vector<Case> cases = {
      {"Poisson table", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 7.5); }},
      {"Poisson PTPE", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 75.0); }},
      {"binomial table", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 40, 0.3); }},
      {"binomial BTPE", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 400, 0.7); }},
  };
  for (const Case& c : cases) {
    Stream s(JOX_BRNG_MRG32K3A, {12});
    draw(c.f, s, 300);
    JoxStream* copy = rngdist::copy_of(s);
    JoxStream* loaded = rngdist::reloaded(s);
    const auto want = draw(c.f, s, 1500);
    EXPECT_EQ(draw(c.f, copy, 1500), want) << c.name;
    EXPECT_EQ(draw(c.f, loaded, 1500), want) << c.name;
    __joxDeleteStream(&copy);
    __joxDeleteStream(&loaded);
  }
}

TEST(Discrete, BlockAllocationFailureGivesMinusFour) {
  struct Case {
    std::string name;
    std::function<int32_t(JoxStream*, int32_t*)> f;
  };
  const std::vector<Case> cases = {
      {"Poisson", [](JoxStream* s, int32_t* r) { return _joxiRngPoisson(0, s, 3, r, 3.0); }},
      {"binomial", [](JoxStream* s, int32_t* r) { return _joxiRngBinomial(0, s, 3, r, 5, 0.5); }},
  };
  for (const Case& c : cases) {
    Stream s(JOX_BRNG_MT19937, {1}), t(JOX_BRNG_MT19937, {1});
    const uint32_t mode = qor_zam_kernel_GetMode();
    int32_t r[3] = {9, 9, 9};
    ASSERT_GT(rngdist::fail_sibling("qor_serv_qor_malloc", 1), 0);
    EXPECT_EQ(c.f(s, r), -4) << c.name;
    rngdist::fail_sibling(nullptr, 0);
    EXPECT_EQ(r[0], 9) << c.name;
    EXPECT_EQ(rngdist::chunk_count(s), 0) << c.name;
    EXPECT_EQ(qor_zam_kernel_GetMode(), mode) << c.name;
    EXPECT_TRUE(rngdist::at_same_point(s, t)) << c.name;
  }
}

// A failing generator's status comes back at once; results of the failed
// call are neither written nor reflected.
TEST(Discrete, GeneratorFailureIsReturned) {
  static double ring[2] = {0.5, 0.5};
  static int refills = 0;
  refills = 0;
  auto failing = [](JoxStream*, int32_t*, void*, int32_t*, int32_t* nmax, int32_t*) -> int32_t {
    return refills++ == 0 ? *nmax : 0;
  };
  JoxStream* s = nullptr;
  ASSERT_EQ(__joxdNewAbstractStream(&s, 2, ring, 0.0, 1.0, failing), 0);
  std::vector<int32_t> r(5, -9);
  ASSERT_EQ(_joxiRngBinomial(0, s, 2, r.data(), 10, 0.7), 0);
  EXPECT_EQ(r[0], 10 - 3);  // u = 0.5 on binomial(10, 0.3) gives 3, reflected
  std::vector<int32_t> q(5, -9);
  EXPECT_LT(_joxiRngBinomial(0, s, 5, q.data(), 10, 0.7), 0);
  EXPECT_EQ(q, std::vector<int32_t>(5, -9));
  EXPECT_LT(_joxiRngPoisson(0, s, 5, q.data(), 2.0), 0);
  EXPECT_LT(_joxiRngGeometric(0, s, 5, q.data(), 0.5), 0);
  __joxDeleteStream(&s);
}

}  // namespace
