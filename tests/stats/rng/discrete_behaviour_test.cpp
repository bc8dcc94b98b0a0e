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
#include "service/forwarders.h"
#include "stats/rng/dist_discrete_checks.h"
#include "stats/rng/poisson_v_rows.h"
#include "tests/stats/rng/rngdist_support.h"

namespace {

using rngdist::chunk_of;
using rngdist::Stream;

// Reports the whole buffer as refilled while leaving it untouched, so a stream built on it hands
// out the same values in the same order again and again. A return of 0 would count as a failed
// refill; GeneratorFailureIsReturned uses that to provoke an error status.
int32_t keep_ring(JoxStream*, int32_t*, void*, int32_t*, int32_t* nmax, int32_t*) { return *nmax; }

// A stream that delivers the given doubles (or floats) over and over.
struct RingD {
  std::vector<double> v;
  JoxStream* s = nullptr;
  // The values are moved into v first and the stream is then given v.data(), so the body has to
  // read v and not the moved-from parameter. The vector has to outlive the stream and keep its
  // storage; the destructor body deletes the stream before v is destroyed.
  explicit RingD(std::vector<double> values) : v(std::move(values)) {
    EXPECT_EQ(__joxdNewAbstractStream(&s, int32_t(v.size()), v.data(), 0.0, 1.0, keep_ring), 0);
  }
  ~RingD() { __joxDeleteStream(&s); }
};
struct RingS {
  // The stream works on this storage. A test may overwrite the values between calls, as
  // LeftTailCandidateAtZeroIsTested does with a list of the same length, but a change that
  // reallocates the vector would leave the stream with a dangling pointer.
  std::vector<float> v;
  JoxStream* s = nullptr;
  explicit RingS(std::vector<float> values) : v(std::move(values)) {
    EXPECT_EQ(__joxsNewAbstractStream(&s, int32_t(v.size()), v.data(), 0.0f, 1.0f, keep_ring), 0);
  }
  ~RingS() { __joxDeleteStream(&s); }
};

// Runs one call of f and hands back its n results. The buffer starts at -7, which no count can be,
// so an element the call left unwritten shows up in a comparison. The status is checked with
// EXPECT because gtest's ASSERT macros need a function returning void.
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
  // Stream a has already made the two constant calls, so b makes the same two before the
  // comparison. Both then draw from the same point, whether or not a constant case uses up random
  // numbers.
  ASSERT_EQ(_joxiRngBernoulli(0, b, 3000, s.data(), 0.0), 0);
  ASSERT_EQ(_joxiRngBernoulli(0, b, 3000, s.data(), 1.0), 0);
  // Single-precision values near 0.1 lie about 7e-9 apart, so 0.1 and 0.1 + 1e-12 round to the
  // same float threshold and have to give identical results.
  ASSERT_EQ(_joxiRngBernoulli(0, b, 3000, s.data(), 0.1 + 1e-12), 0);
  EXPECT_EQ(r, s);
  // n = 0: the draw's own status, nothing written.
  int32_t one = 5;
  EXPECT_EQ(_joxiRngBernoulli(0, a, 0, &one, 0.5), 0);
  EXPECT_EQ(one, 5);
  // -0 is a probability of 0: all 0.
  ASSERT_EQ(_joxiRngBernoulli(0, a, 3000, r.data(), -0.0), 0);
  for (int32_t x : r) ASSERT_EQ(x, 0);
}

// A uniform of exactly 1.0f (what a float generator can round to) counts as
// below 1: p = 1 still gives 1, any smaller p gives 0; exact thresholds.
TEST(DiscreteBernoulli, InjectedUniformsAtTheEdges) {
  // The ring holds as many values as each call draws, so each call meets them from the start and
  // result i belongs to value i. The last value is 1 - 2^-24, the largest float below 1.
  RingS ring({1.0f, 0.0f, 0.25f, 0.99999994f});
  int32_t r[4];
  ASSERT_EQ(_joxiRngBernoulli(0, ring.s, 4, r, 1.0), 0);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{1, 1, 1, 1}));
  // The comparison with p is strict: the uniform 0.25 does not lie below p = 0.25 and gives 0, and
  // of the four values just 0.0f gives 1.
  ASSERT_EQ(_joxiRngBernoulli(0, ring.s, 4, r, 0.25), 0);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{0, 1, 0, 0}));
  ASSERT_EQ(_joxiRngBernoulli(0, ring.s, 4, r, 0.0), 0);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(DiscreteGeometric, InjectedUniformsAndTheLogOfZero) {
  // floor(ln u / ln(1 - p)) with the float threshold w = 1/ln(1 - p).
  const double p = 0.5;
  // For p = 0.5 this is about -1.4427. Both ln u and w are negative or zero, so the products are
  // not negative and the floor is a count. The value is rounded to float because the expected
  // result below has to be formed with the same threshold.
  const float w = static_cast<float>(1.0 / std::log(1.0 - p));
  RingS ring({0.3f, 0.2f, 0.7f, 0.0f});
  int32_t r[4];
  ASSERT_EQ(_joxiRngGeometric(0, ring.s, 4, r, p), 0);
  EXPECT_EQ(r[0], 1);  // ln 0.3 / ln 0.5 = 1.74
  EXPECT_EQ(r[1], 2);  // 2.32
  EXPECT_EQ(r[2], 0);  // 0.51
  // u = 0: ln 0 becomes ln of the smallest positive float, -149 ln 2.
  EXPECT_EQ(r[3], static_cast<int32_t>(std::floor(-103.2789306640625f * w)));
  // The exact product is 149, so single-precision rounding may leave it just under and the floor
  // at 148; hence the tolerance of 1.
  EXPECT_NEAR(r[3], 149, 1);
  // p = 1: all 0; a tiny p whose products pass 2^31: 2^31 - 1.
  ASSERT_EQ(_joxiRngGeometric(0, ring.s, 4, r, 1.0), 0);
  EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{0, 0, 0, 0}));
  // With 1e-10 the factor is about -1e10, so even the largest uniform, 0.7, gives 0.357 * 1e10 =
  // 3.6e9, past 2^31 = 2.1e9. With 1e-300 the logarithm of 1 - p is 0 and its reciprocal infinite,
  // so the result has to come from the saturation too.
  for (double tiny : {1e-10, 1e-300}) {  // 1 - 1e-300 rounds to 1
    ASSERT_EQ(_joxiRngGeometric(0, ring.s, 4, r, tiny), 0);
    for (int32_t x : r) EXPECT_EQ(x, INT32_MAX) << tiny;
  }
}

// The ln 0 replacement goes through the distribution's own callback; the
// caller's callback and mode are back afterwards.
TEST(DiscreteGeometric, GuardRestoresCallerState) {
  // Static, because the callback below has to be a lambda without captures in order to convert to
  // a plain function pointer; a local counter could not be reached from it.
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
  // The ring delivers just zeros, so each element takes the ln 0 path. A count of 0 shows that the
  // caller's callback was out of the way during the draw, and the next two checks that it was put
  // back.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(qor_zam_kernel_GetErrorCallBack(), callers);
  // The word read back has the bits 0x140000 besides the 0x1A02 set above. Comparing the whole
  // word catches a draw that restores the caller's bits but disturbs the rest.
  EXPECT_EQ(qor_zam_kernel_GetMode(), 0x141A02u);
  // Mode and callback outlive this test, so they are put back for the tests that run after it in
  // the same process.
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
  // Several entries sit right at a limit. The next double above 1 would round to 1, and -1e-300 to
  // -0, in single precision, so those checks have to be made on the double. For the last entry the
  // mode is 0 because a < 1, but the mean 0.5 * (1 - p) / p is about 5e9, so just a limit on the
  // mean refuses it.
  const std::vector<Case> cases = {
      {"Bernoulli -0.5", [](JoxStream* s, int32_t* r) { return _joxiRngBernoulli(0, s, 4, r, -0.5); }},
      {"Bernoulli below 0", [](JoxStream* s, int32_t* r) { return _joxiRngBernoulli(0, s, 4, r, -1e-300); }},
      {"Bernoulli above 1", [](JoxStream* s, int32_t* r) { return _joxiRngBernoulli(0, s, 4, r, std::nextafter(1.0, 2.0)); }},
      {"Bernoulli 1.5", [](JoxStream* s, int32_t* r) { return _joxiRngBernoulli(0, s, 4, r, 1.5); }},
      {"Bernoulli inf", [](JoxStream* s, int32_t* r) { return _joxiRngBernoulli(0, s, 4, r, INFINITY); }},
      {"Bernoulli -inf", [](JoxStream* s, int32_t* r) { return _joxiRngBernoulli(0, s, 4, r, -INFINITY); }},
      {"Bernoulli NaN", [=](JoxStream* s, int32_t* r) { return _joxiRngBernoulli(0, s, 4, r, nan); }},
      {"Bernoulli NaN, n 0", [=](JoxStream* s, int32_t* r) { return _joxiRngBernoulli(0, s, 0, r, nan); }},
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
      {"hypergeometric l 0", [](JoxStream* s, int32_t* r) { return _joxiRngHypergeometric(0, s, 4, r, 0, 0, 0); }},
      {"hypergeometric m > l", [](JoxStream* s, int32_t* r) { return _joxiRngHypergeometric(0, s, 4, r, 10, 5, 11); }},
      {"hypergeometric s > l", [](JoxStream* s, int32_t* r) { return _joxiRngHypergeometric(0, s, 4, r, 10, 11, 5); }},
      {"hypergeometric m < 0", [](JoxStream* s, int32_t* r) { return _joxiRngHypergeometric(0, s, 4, r, 10, 5, -1); }},
      {"hypergeometric s < 0", [](JoxStream* s, int32_t* r) { return _joxiRngHypergeometric(0, s, 4, r, 10, -1, 5); }},
      {"negbinomial a 0", [](JoxStream* s, int32_t* r) { return _joxiRngNegbinomial(0, s, 4, r, 0.0, 0.5); }},
      {"negbinomial a inf", [](JoxStream* s, int32_t* r) { return _joxiRngNegbinomial(0, s, 4, r, INFINITY, 0.5); }},
      {"negbinomial a NaN", [=](JoxStream* s, int32_t* r) { return _joxiRngNegbinomial(0, s, 4, r, nan, 0.5); }},
      {"negbinomial p 0", [](JoxStream* s, int32_t* r) { return _joxiRngNegbinomial(0, s, 4, r, 2.0, 0.0); }},
      {"negbinomial p 1.5", [](JoxStream* s, int32_t* r) { return _joxiRngNegbinomial(0, s, 4, r, 2.0, 1.5); }},
      {"negbinomial p NaN", [=](JoxStream* s, int32_t* r) { return _joxiRngNegbinomial(0, s, 4, r, 2.0, nan); }},
      {"negbinomial mode 2^31", [](JoxStream* s, int32_t* r) { return _joxiRngNegbinomial(0, s, 4, r, 1e40, 0.5); }},
      {"negbinomial mean 2^31", [](JoxStream* s, int32_t* r) { return _joxiRngNegbinomial(0, s, 4, r, 0.5, 1e-10); }},
  };
  for (const Case& c : cases) {
    // Both streams are made anew for each case and ref is not drawn from. Being at the same point
    // afterwards shows that the parameters were refused before a single random number was taken.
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
  // Adds up the terms from k = 0 and stops at the first sum strictly above u, so a u equal to F(k)
  // goes to k + 1. For a Poisson mean of 0.7 the sums are 0.4966 and 0.8442, and u = 0.5 gives 1.
  // If rounding keeps the sum from ever passing u, the result is top.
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
  // After the loop f is F(want - 1), which is 0 for want = 0, so both edges of the step are
  // compared. The tolerance decides what happens to tiny u: at u = 1e-300 an absolute 1e-14 counts
  // the edge 0 as a tie, while 1e-12 * u does not and the result is still checked.
  long double f = 0;
  for (int64_t k = 0; k < want; ++k) f += term(k);
  return fabsl(f - u) < tol || fabsl(f + term(want) - u) < tol;
}

TEST(DiscreteInversion, PoissonAndBinomialTablesAgreeWithLongDouble) {
  std::vector<double> us;
  // Midpoints of 400 equal cells, from 0.00125 to 0.99875, so 0 and 1 are not hit. The four values
  // added below reach far into both tails, where a table's rounding matters most.
  for (int i = 0; i < 400; ++i) us.push_back((i + 0.5) / 400.0);
  for (double u : {1e-300, 1e-12, 0.999999, 0.9999999999})
    us.push_back(u);
  // The ring is exactly one call long, so r[i] belongs to us[i] in each of the calls below. It
  // takes its own copy, which leaves us available for computing the expected results.
  RingD ring(us);
  const int32_t n = static_cast<int32_t>(us.size());
  // The means stay below 27, from where the rejection method takes over; 26.999 makes the longest
  // table of these.
  for (double lambda : {0.0, 1e-3, 0.7, 5.0, 13.25, 26.999}) {
    std::vector<int32_t> r(static_cast<size_t>(n));
    ASSERT_EQ(_joxiRngPoisson(0, ring.s, n, r.data(), lambda), 0);
    for (int32_t i = 0; i < n; ++i) {
      const long double L = lambda;
      auto term = [&](int64_t k) { return expl(-L + k * logl(L) - lgammal(k + 1.0L)); };
      // For mean 0 the general term would multiply k = 0 by ln 0, which is NaN, so the
      // distribution is written out directly as all its mass at 0.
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
  // These keep ntrial * min(p, 1 - p) below 30, where the table is used: 2999 * 0.01 = 29.99 and
  // 59 * 0.5 = 29.5 come closest. The rest cover ntrial = 0, p on either side of 1/2, and p = 0
  // and 1.
  for (B b : {B{0, 0.3}, B{1, 0.5}, B{7, 0.2}, B{40, 0.7}, B{2999, 0.01}, B{59, 0.5}, B{10, 1.0}, B{10, 0.0}}) {
    std::vector<int32_t> r(static_cast<size_t>(n));
    ASSERT_EQ(_joxiRngBinomial(0, ring.s, n, r.data(), b.t, b.p), 0);
    // The table is made for the smaller of p and 1 - p, and p = 0.5 belongs to the mirrored side,
    // in step with the test on b.p further down. For p = 0 and p = 1 this is 0, and term then
    // avoids 0 * ln 0.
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
      // Mirrored after the tie check, since near_tie works in the variable of the smaller
      // probability. For ntrial 40 and p = 0.7 a u near 0.5 gives 12 successes at 0.3, and so 40 -
      // 12 = 28.
      if (b.p >= 0.5) want = b.t - want;
      EXPECT_EQ(r[size_t(i)], want) << b.t << " " << b.p << " u " << us[size_t(i)];
    }
  }
}

TEST(DiscreteInversion, NegativeBinomialAndHypergeometricTablesAgreeWithLongDouble) {
  std::vector<double> us;
  for (int i = 0; i < 300; ++i) us.push_back((i + 0.5) / 300.0);
  for (double u : {1e-300, 1e-9, 0.999999, 0.9999999999}) us.push_back(u);
  RingD ring(us);
  const int32_t n = static_cast<int32_t>(us.size());
  struct N {
    double a, p;
  };
  // The mode (a - 1)(1 - p)/p stays below 100 here, which keeps the calls on the table: a = 100.9
  // with p = 0.5 gives 99.9. At p = 1 the whole mass lies at 0, and term handles that apart
  // because k * ln 0 would be NaN at k = 0.
  for (N b : {N{0.5, 0.3}, N{1.0, 0.25}, N{100.9, 0.5}, N{3.5, 0.05}, N{2.0, 1.0}}) {
    std::vector<int32_t> r(static_cast<size_t>(n));
    ASSERT_EQ(_joxiRngNegbinomial(0, ring.s, n, r.data(), b.a, b.p), 0);
    const long double a = b.a, p = b.p;
    auto term = [&](int64_t k) -> long double {
      if (p == 1) return k == 0 ? 1 : 0;
      return expl(lgammal(a + k) - lgammal(a) - lgammal(k + 1.0L) + a * logl(p) + k * log1pl(-p));
    };
    for (int32_t i = 0; i < n; ++i) {
      const int64_t want = quantile(us[size_t(i)], term, 100000);
      if (near_tie(us[size_t(i)], term, want, 1e-12L * us[size_t(i)])) continue;
      EXPECT_EQ(r[size_t(i)], want) << b.a << " " << b.p << " u " << us[size_t(i)];
    }
  }
  struct H {
    int32_t l, s, m;
  };
  // The first four put the sample and the marked group on either side of half the population, so
  // that each of the symmetry reductions is met once; the others add a wide range of 1000 and a
  // very small population.
  for (H h : {H{100, 10, 20}, H{100, 90, 80}, H{100, 10, 80}, H{100, 90, 20}, H{30000, 1000, 1000}, H{7, 3, 4}}) {
    std::vector<int32_t> r(static_cast<size_t>(n));
    ASSERT_EQ(_joxiRngHypergeometric(0, ring.s, n, r.data(), h.l, h.s, h.m), 0);
    auto lc = [](long double nn, long double k) { return lgammal(nn + 1) - lgammal(k + 1) - lgammal(nn - k + 1); };
    // The smallest possible count: 90 drawn out of 100 with 80 marked must contain at least 90 +
    // 80 - 100 = 70 marked ones. The terms are numbered from there, so j = 0 has a positive
    // probability.
    const int64_t bottom = std::max(0, h.s + h.m - h.l);
    auto term = [&](int64_t j) -> long double {
      const int64_t k = bottom + j;
      // Past the largest possible count the binomial coefficients would call lgammal outside its
      // useful range; the probability there is simply 0.
      if (k > std::min(h.s, h.m)) return 0;
      return expl(lc(h.m, k) + lc(h.l - h.m, h.s - k) - lc(h.l, h.s));
    };
    for (int32_t i = 0; i < n; ++i) {
      // The table is summed from both ends toward the mode; in the
      // mapped-back variable the order may be reversed, so compare the law:
      // the result's distribution function brackets u from one side or the
      // other.
      const int64_t x = r[size_t(i)] - bottom;
      long double below = 0;
      for (int64_t j = 0; j < x; ++j) below += term(j);
      const long double at = below + term(x);
      const long double u = us[size_t(i)];
      // With 0.3 below the result and 0.5 up to it, the forward reading accepts u from 0.3 to 0.5
      // and the backward one u from 0.5 to 0.7. Either is a correct inversion; the small margin
      // absorbs rounding at the edges.
      const bool forward = below <= u + 1e-12L && u < at + 1e-12L;
      const bool backward = 1 - at <= u + 1e-12L && u < 1 - below + 1e-12L;
      EXPECT_TRUE(forward || backward) << h.l << " " << h.s << " " << h.m << " u " << u << " got " << r[size_t(i)];
    }
  }
}

// u = 1 - 2^-53 lies at or above most tables' totals as rounded: the walk
// past the table stops where the sum no longer grows (within ntrial for the
// binomial) instead of running on.
TEST(DiscreteInversion, StalledTailSumReturns) {
  // 1 - 2^-53 is the largest double below 1, so no larger uniform can reach a table walk.
  RingD ring({1.0 - 0x1p-53});
  int32_t r[2];
  for (double lambda : {0.5, 20.0, 26.999}) {
    ASSERT_EQ(_joxiRngPoisson(0, ring.s, 2, r, lambda), 0);
    // So large a uniform belongs far out in the upper tail, hence at least at the mean; the cap of
    // 200 shows that the walk ended soon after the sum stopped growing.
    EXPECT_GE(r[0], static_cast<int32_t>(lambda)) << lambda;
    EXPECT_LT(r[0], 200) << lambda;
  }
  for (int32_t t : {3, 50, 2999}) {
    ASSERT_EQ(_joxiRngBinomial(0, ring.s, 2, r, t, 0.01), 0);
    EXPECT_GE(r[0], 0);
    EXPECT_LE(r[0], t);
    // With p = 0.99 the same walk runs for probability 0.01 and is then mirrored, so an overshoot
    // past ntrial would appear here as a negative count.
    ASSERT_EQ(_joxiRngBinomial(0, ring.s, 2, r, t, 0.99), 0);
    EXPECT_GE(r[0], 0);
    EXPECT_LE(r[0], t);
  }
  for (double a : {0.5, 3.5}) {
    ASSERT_EQ(_joxiRngNegbinomial(0, ring.s, 2, r, a, 0.3), 0);
    // The tail falls roughly like 0.7^k, which reaches 2^-53 near k = 103. A result below 64 would
    // mean that the walk gave up too early, and one of 400 or more that it ran on after the sum
    // had stalled.
    EXPECT_GE(r[0], 64);
    EXPECT_LT(r[0], 400);
  }
}

// ---- Method switches and edge parameters --------------------------------------------
TEST(DiscretePoisson, OnlyMethodOneSelectsTheNormalTransform) {
  // Each run starts a new stream from the same seed, so two runs differ just by the method number,
  // and equal vectors mean that the same method was used.
  auto run = [](int32_t method) {
    Stream s(JOX_BRNG_MT19937, {11});
    return draw([=](JoxStream* st, int32_t n, int32_t* r) { return _joxiRngPoisson(method, st, n, r, 40.0); }, s, 500);
  };
  const auto m0 = run(0);
  // Method numbers other than 1 are neither refused nor taken bit by bit: each of these gives
  // exactly the results of method 0.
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
  // The offsets below depend on this size: the key is at 336, and the 44 doubles from 344 on end
  // exactly at 696.
  ASSERT_EQ(c->size, 696u);
  // The inversion part holds the mean-0 table its key names.
  const auto* bytes = static_cast<const uint8_t*>(c->data);
  double key, table[44];
  std::memcpy(&key, bytes + 336, 8);
  std::memcpy(table, bytes + 344, sizeof table);
  // A later call with mean 0 matches a key of 0 and uses the table as it stands. With mean 0 each
  // cumulative probability is 1; a table left at other values would be used just the same and give
  // wrong counts.
  EXPECT_EQ(key, 0.0);
  for (double t : table) EXPECT_EQ(t, 1.0);
  ASSERT_EQ(_joxiRngPoisson(0, s, 100, r, 0.0), 0);
  for (int32_t x : r) EXPECT_EQ(x, 0);
}

// The rejection method never returns 0 and reuses its set-up only for the
// same single-rounded mean; a mean that is not a single value is set up
// anew each time, with the results of a fresh stream.
TEST(DiscretePoisson, RejectionSetUpIsKeyedByTheSingleMean) {
  // Floats near 27 lie about 2e-6 apart, so this rounds to 27.0f and differs from its own
  // single-precision key. The caller's mean and the key can therefore not be mixed up without the
  // comparison noticing.
  const double lambda = 27.000000001;
  Stream a(JOX_BRNG_MT19937, {9});
  int32_t warm[50];
  ASSERT_EQ(_joxiRngPoisson(0, a, 50, warm, lambda), 0);
  for (int32_t x : warm) EXPECT_GT(x, 0);
  // The copy takes over the generator's position, and deleting its blocks forces a new set-up. Any
  // difference between the two draws then comes from the block that a has kept.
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
    // c has to be moved on by the very same call, because the rejection method uses up a number of
    // uniforms that depends on the mean and on what it rejects.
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
  // The mean of 20000 draws has a standard deviation of sqrt(0.5 / 20000) = 0.005, so the margin
  // is about six of them; for the mean of 2 below it is 0.01 and the margin is again six.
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
  // Works for finite lambda from 2^-4 upwards; a smaller one would give a negative row. Example:
  // 5.75 = 0.71875 * 2^3 gives row 2 + 4 = 6, the octave from 4 to 8, and t = 2 * 0.71875 - 1 =
  // 0.4375, the position within that octave.
  int e = 0;
  const double frac = std::frexp(lambda, &e);  // lambda = frac 2^e, frac in [1/2, 1)
  int row = (e - 1) + 4;                       // lambda in [2^(row - 4), 2^(row - 3))
  // Row 17 starts at 2^13 = 8192 and also serves the larger means; 1e7 would otherwise ask for row
  // 27. The position t still comes from the mean's own octave.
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
  // A quartic in z with coefficients that are cubics in t, scaled by s and shifted by a. The
  // result is truncated and compared for equality, so regrouping the operations could move a value
  // across an integer.
  const double x = a + z * (q0 + z * (q1 + z * (q2 + z * q3))) * s;
  return x > 0 ? static_cast<int32_t>(x) : 0;
}

TEST(DiscretePoissonV, OctaveTransformOfTheSameNormals) {
  // The means cover the first octave at 0.0625, both sides of the start of the last row (8191
  // falls in row 16, 8192 in row 17), and one far beyond it.
  for (double lambda : {0.0625, 0.3, 1.0, 5.75, 100.0, 8191.0, 8192.0, 1e7}) {
    Stream a(JOX_BRNG_MT19937, {21}), b(JOX_BRNG_MT19937, {21});
    std::vector<double> means(3000, lambda);
    std::vector<int32_t> r(3000);
    std::vector<float> z(3000);
    ASSERT_EQ(_joxiRngPoissonV(0, a, 3000, r.data(), means.data()), 0);
    // The transform uses one normal value per element, so method 2 of the single-precision
    // Gaussian on the twin stream gives in z[i] the very value behind r[i].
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
  // 7919 is not a multiple of 3, so the first case takes each third element; of the others,
  // multiples of 5 get 40 and the rest 0.5. The three means are thus closely interleaved, and 0.03
  // lies below the first octave, which starts at 0.0625.
  for (int32_t i = 0; i < n; ++i) mixed[size_t(i)] = (i * 7919) % 3 == 0 ? 0.03 : (i % 5 == 0 ? 40.0 : 0.5);
  Stream a(JOX_BRNG_MT19937, {22});
  std::vector<int32_t> r(n);
  ASSERT_EQ(_joxiRngPoissonV(0, a, n, r.data(), mixed.data()), 0);
  for (double lambda : {0.03, 40.0, 0.5}) {
    // The reference run uses the same seed and the same n with one mean throughout. Element i then
    // has the same random value in both runs, so the results have to agree wherever the means do.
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

// An infinite mean gives the largest count, never a negative one, whatever
// the sign of the normal value (Inf - Inf would be NaN), also among finite
// means; huge finite means saturate the same way.
TEST(DiscretePoissonV, InfiniteAndHugeMeansSaturate) {
  for (int32_t n : {1, 15, 16, 40, 3000}) {
    std::vector<double> means(size_t(n), INFINITY);
    // Elements 1, 4, 7 and so on are finite and the others infinite, apart from the huge 1e300 at
    // position 2. The lengths include 15 and 16, so both very short and long vectors meet the
    // mixture.
    for (int32_t i = 1; i < n; i += 3) means[size_t(i)] = 7.5;
    if (n > 2) means[2] = 1e300;
    Stream s(JOX_BRNG_MT19937, {23}), ref(JOX_BRNG_MT19937, {23});
    std::vector<int32_t> r(size_t(n), -7);
    ASSERT_EQ(_joxiRngPoissonV(0, s, n, r.data(), means.data()), 0);
    std::vector<double> finite(means);
    // The comparison run has 7.5 everywhere. Its results at the finite positions show that
    // infinite or huge neighbours do not disturb them.
    for (double& m : finite)
      if (m != 7.5) m = 7.5;
    std::vector<int32_t> q(static_cast<size_t>(n));
    ASSERT_EQ(_joxiRngPoissonV(0, ref, n, q.data(), finite.data()), 0);
    for (int32_t i = 0; i < n; ++i) {
      if (means[size_t(i)] == 7.5) EXPECT_EQ(r[size_t(i)], q[size_t(i)]) << n << " at " << i;
      else EXPECT_EQ(r[size_t(i)], INT32_MAX) << n << " at " << i << ", mean " << means[size_t(i)];
    }
  }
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
  // The word at offset 520 names the layout of the block: 1 for the table, 2 for the rejection
  // constants. Here both parameters are 0, so the tag is what shows that a set-up was really
  // written.
  EXPECT_EQ(tag, 1u);
  // At p = 1 the table is that of probability 0, which gives 0 successes, and mirroring turns this
  // into ntrial. So 100000 trials still take the table path.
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
  // The layout follows ntrial * min(p, 1 - p): 29.99 and 29.5 use the table, 3000 * 0.01 and 60 *
  // 0.5 reach 30 and use rejection. For 31 trials at 0.999 the product is just 0.031. One stream
  // serves the whole list, so the block has to change layout on the way.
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
  // The test rests on the two probabilities having the same single-precision key, so this is
  // checked before anything is drawn.
  ASSERT_EQ(static_cast<float>(p1), static_cast<float>(p2));
  Stream a(JOX_BRNG_MT19937, {7}), b(JOX_BRNG_MT19937, {7});
  int32_t none[1];
  // With n = 0 the block is written but no random number is used, so a and b still agree. The
  // later draw with p2 on a then finds the constants of p1 and has to give what b gives for p1.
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
  // Each distribution appears with both of its set-ups. For instance, the Poisson means 7.5 and 75
  // lie on either side of 27, binomial 40 * 0.3 = 12 and 400 * 0.3 = 120 on either side of 30, and
  // the negative binomial modes 47 and 596 on either side of 100.
  const std::vector<Case> cases = {
      {"Poisson table", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 7.5); }},
      {"Poisson PTPE", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 75.0); }},
      {"binomial table", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 40, 0.3); }},
      {"binomial BTPE", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 400, 0.7); }},
      {"hypergeometric table", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, 30000, 1000, 1000); }},
      {"hypergeometric H2PE", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, 1000, 300, 600); }},
      {"negbinomial table", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, 3.5, 0.05); }},
      {"negbinomial core", [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, 150.0, 0.2); }},
  };
  for (const Case& c : cases) {
    Stream s(JOX_BRNG_MRG32K3A, {12});
    // This first draw attaches the block; without it the copy and the image would have no cached
    // set-up to carry.
    draw(c.f, s, 300);
    EXPECT_TRUE(rngdist::copy_and_image_continue_alike(s, [&](JoxStream* st) { return draw(c.f, st, 1500); }))
        << c.name;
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
      {"hypergeometric table", [](JoxStream* s, int32_t* r) { return _joxiRngHypergeometric(0, s, 3, r, 100, 10, 20); }},
      {"hypergeometric H2PE", [](JoxStream* s, int32_t* r) { return _joxiRngHypergeometric(0, s, 3, r, 1000, 300, 600); }},
      {"negbinomial", [](JoxStream* s, int32_t* r) { return _joxiRngNegbinomial(0, s, 3, r, 150.0, 0.2); }},
  };
  for (const Case& c : cases) {
    Stream s(JOX_BRNG_MT19937, {1}), t(JOX_BRNG_MT19937, {1});
    const uint32_t mode = qor_zam_kernel_GetMode();
    int32_t r[3] = {9, 9, 9};
    // Arms the allocator to fail. A return value above 0 is required, since otherwise the hook did
    // not take hold and the test would prove nothing.
    ASSERT_GT(rngdist::fail_sibling("qor_serv_qor_malloc", 1), 0);
    // EXPECT rather than ASSERT, so that the next line still disarms the allocator when the status
    // is wrong; an early return would leave it failing for the tests that follow.
    EXPECT_EQ(c.f(s, r), -4) << c.name;
    rngdist::fail_sibling(nullptr, 0);
    EXPECT_EQ(r[0], 9) << c.name;
    EXPECT_EQ(rngdist::chunk_count(s), 0) << c.name;
    EXPECT_EQ(qor_zam_kernel_GetMode(), mode) << c.name;
    // The allocation comes before the draw, so a failed call leaves the generator where it was,
    // with no results written, no block attached and the caller's mode in place.
    EXPECT_TRUE(rngdist::at_same_point(s, t)) << c.name;
  }
}

// A failing generator's status comes back at once; results of the failed
// call are neither written nor reflected.
TEST(Discrete, GeneratorFailureIsReturned) {
  static double ring[2] = {0.5, 0.5};
  static int refills = 0;
  // The counter is static so that the lambda needs no captures, and it keeps its value for the
  // life of the process; setting it here lets the test run more than once.
  refills = 0;
  auto failing = [](JoxStream*, int32_t*, void*, int32_t*, int32_t* nmax, int32_t*) -> int32_t {
    // The first refill succeeds and makes both values available, and the later ones report 0. A
    // draw of two elements therefore works, while the next call fails on its first refill.
    return refills++ == 0 ? *nmax : 0;
  };
  JoxStream* s = nullptr;
  ASSERT_EQ(__joxdNewAbstractStream(&s, 2, ring, 0.0, 1.0, failing), 0);
  std::vector<int32_t> r(5, -9);
  ASSERT_EQ(_joxiRngBinomial(0, s, 2, r.data(), 10, 0.7), 0);
  EXPECT_EQ(r[0], 10 - 3);  // u = 0.5 on binomial(10, 0.3) gives 3, reflected
  std::vector<int32_t> q(5, -9);
  EXPECT_LT(_joxiRngBinomial(0, s, 5, q.data(), 10, 0.7), 0);
  // The mirroring for p = 0.7 must not run after a failed draw: it would turn the untouched -9
  // into 10 - (-9) = 19.
  EXPECT_EQ(q, std::vector<int32_t>(5, -9));
  EXPECT_LT(_joxiRngPoisson(0, s, 5, q.data(), 2.0), 0);
  EXPECT_LT(_joxiRngGeometric(0, s, 5, q.data(), 0.5), 0);
  __joxDeleteStream(&s);
}

// ---- Hypergeometric ------------------------------------------------------------------
TEST(DiscreteHypergeometric, RangeZeroGivesTheObviousConstants) {
  Stream s(JOX_BRNG_MT19937, {1}), ref(JOX_BRNG_MT19937, {1});
  struct Case {
    int32_t l, smp, m, want;
  };
  // In each case one of m, l - m, the sample size and l minus the sample size is 0, so a single
  // result is possible: nobody marked gives 0, everybody marked gives the sample size, and drawing
  // the whole population gives m.
  for (Case c : {Case{50, 20, 0, 0}, Case{50, 20, 50, 20}, Case{50, 0, 30, 0}, Case{50, 50, 30, 30}, Case{1, 1, 1, 1},
                 Case{1, 0, 1, 0}}) {
    int32_t r[5];
    ASSERT_EQ(_joxiRngHypergeometric(0, s, 5, r, c.l, c.smp, c.m), 0);
    for (int32_t x : r) EXPECT_EQ(x, c.want) << c.l << " " << c.smp << " " << c.m;
  }
  EXPECT_EQ(rngdist::chunk_count(s), 0);
  EXPECT_TRUE(rngdist::at_same_point(s, ref));
}

// Parameters changing between the table and the rejection set-ups replace
// block 6 in place; the Poisson block and the quasi-random generator's own
// blocks stay as they are.
TEST(DiscreteHypergeometric, ReplacingTheBlockKeepsTheOthers) {
  // Sobol with direction numbers of the caller's (three dimensions, all
  // initial numbers 1): the generator keeps them and its point in blocks.
  std::vector<uint32_t> seed = {3, 1, 4};
  // Restarting the shift after 32 numbers gives each of the three dimensions the same run of
  // single bits, from 0x80000000 down to 1.
  for (uint32_t k = 0; k < 32 * 3; ++k) seed.push_back(0x80000000u >> (k % 32));
  Stream s(JOX_BRNG_SOBOL, seed);
  int32_t r[64];
  ASSERT_EQ(_joxiRngPoisson(0, s, 64, r, 5.0), 0);
  std::vector<std::pair<uint32_t, const void*>> before;
  // Ids and data pointers are noted in list order, after the Poisson call has attached its block.
  // Comparing pointers later shows that the other blocks were not moved or rebuilt.
  for (const JoxChunk* c = s.get()->chunks; c != nullptr; c = c->next) before.push_back({c->id, c->data});
  ASSERT_GE(before.size(), 2u);
  struct Case {
    int32_t l, smp, m;
    uint32_t size;
  };
  // A table block takes 48 + 8 * range bytes, the rejection block 600. The switch depends on the
  // mode: 200 * 200 / 1002 = 39.9 still uses the table, 201 * 201 / 1002 = 40.3 does not. The
  // repeated case finds its own table in place.
  for (Case c : {Case{1000, 199, 199, 48 + 8 * 199}, Case{1000, 200, 200, 600}, Case{100, 10, 20, 48 + 8 * 10},
                 Case{100, 10, 20, 48 + 8 * 10}, Case{30000, 1000, 1000, 48 + 8 * 1000}, Case{1000, 300, 600, 600}}) {
    ASSERT_EQ(_joxiRngHypergeometric(0, s, 64, r, c.l, c.smp, c.m), 0);
    const JoxChunk* h = chunk_of(s, JOX_CHUNK_HYPERGEOMETRIC_SETUP);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->size, c.size) << c.l << " " << c.smp << " " << c.m;
    // Walks the list without the hypergeometric block; what remains has to match the noted blocks
    // in number, order, id and address.
    size_t i = 0;
    for (const JoxChunk* n = s.get()->chunks; n != nullptr; n = n->next) {
      if (n->id == JOX_CHUNK_HYPERGEOMETRIC_SETUP) continue;
      ASSERT_LT(i, before.size());
      EXPECT_EQ(n->id, before[i].first);
      EXPECT_EQ(n->data, before[i].second);
      ++i;
    }
    EXPECT_EQ(i, before.size());
    EXPECT_EQ(rngdist::chunk_count(s), int32_t(before.size()) + 1);
  }
}

// A block 6 with a key (an image's: the loader shares it under its key) holds
// data that other streams may share. The distribution leaves it as it is and
// keeps its set-up in a private block of its own, which later calls replace
// in place: calls with changing parameters used to leave one table per call
// behind (about 8 KB here), unattached and never freed.
TEST(DiscreteHypergeometric, KeyedBlockIsLeftAloneAndNothingLeaks) {
  auto table = [](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngHypergeometric(0, st, n, o, 30000, 1000, 1000); };
  auto h2pe = [](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngHypergeometric(0, st, n, o, 1000, 300, 600); };
  auto other_table = [](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngHypergeometric(0, st, n, o, 30000, 999, 1000); };
  Stream s(JOX_BRNG_MT19937, {41});
  draw(table, s, 10);
  std::vector<uint8_t> image = rngdist::image_of(s);
  const size_t at = rngdist::block_data_offset(image, JOX_CHUNK_HYPERGEOMETRIC_SETUP);
  ASSERT_NE(at, 0u);
  const uint64_t key[2] = {0x5eed5eedull, 0x6b6579ull};
  // In the image the 16-byte key lies 20 bytes before the block's data. A first key word other
  // than 0 is what marks the block as keyed; the loop at the end of the test tells the two kinds
  // apart in the same way.
  std::memcpy(image.data() + at - 20, key, 16);
  JoxStream* loaded = nullptr;
  ASSERT_EQ(__joxLoadStreamM(&loaded, image.data()), 0);
  const JoxChunk* keyed = chunk_of(loaded, JOX_CHUNK_HYPERGEOMETRIC_SETUP);
  ASSERT_NE(keyed, nullptr);
  ASSERT_EQ(keyed->key[0], key[0]);
  const void* keyed_data = keyed->data;
  // Address and contents are both kept, so that a block overwritten in place is caught as well as
  // one that was replaced.
  const std::vector<uint8_t> keyed_bytes(static_cast<const uint8_t*>(keyed->data),
                                         static_cast<const uint8_t*>(keyed->data) + keyed->size);
  // s has not moved since the image was taken, so fresh and loaded start at the same point, and
  // their results can be compared round by round.
  JoxStream* fresh = rngdist::copy_of(s);
  __joxDeleteChunks(fresh);
  const size_t heap_before = rngdist::heap_bytes_in_use();
  for (int round = 0; round < 1500; ++round) {
    using Draw = std::function<int32_t(JoxStream*, int32_t, int32_t*)>;
    // The lambdas have different types, so each is wrapped in the common function type for the
    // conditional. The order makes each round ask for other parameters than the one before, which
    // forces a new set-up every time.
    const Draw f = round % 3 == 0 ? Draw(table) : round % 3 == 1 ? Draw(other_table) : Draw(h2pe);
    const auto want = draw(f, fresh, 5);
    ASSERT_EQ(draw(f, loaded, 5), want) << "round " << round;
  }
  const size_t heap_after = rngdist::heap_bytes_in_use();
  // Two rounds in three build a table of about 8 KB. Losing each of them would add up to some 8 MB
  // over 1500 rounds, far above the half megabyte allowed for ordinary variation of the heap.
  EXPECT_LT(heap_after, heap_before + 512 * 1024) << "grew by " << heap_after - heap_before << " bytes";
  EXPECT_EQ(rngdist::chunk_count(loaded), 2);
  int keyed_blocks = 0;
  for (const JoxChunk* c = loaded->chunks; c != nullptr; c = c->next) {
    if (c->key[0] == 0) continue;
    ++keyed_blocks;
    EXPECT_EQ(c->data, keyed_data);
    EXPECT_EQ(std::memcmp(c->data, keyed_bytes.data(), keyed_bytes.size()), 0);
  }
  EXPECT_EQ(keyed_blocks, 1);
  __joxDeleteStream(&loaded);
  __joxDeleteStream(&fresh);
}

// A table block of range 1000 travels in an image; a block whose count or
// mode does not fit its table is rebuilt (the results are those of a fresh
// block), never read beyond its end.
TEST(DiscreteHypergeometric, LoadedAndForgedTableBlocks) {
  auto f = [](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngHypergeometric(0, st, n, o, 30000, 1000, 1000); };
  Stream s(JOX_BRNG_MT19937, {31});
  draw(f, s, 10);
  JoxStream* loaded = rngdist::reloaded(s);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(chunk_of(loaded, JOX_CHUNK_HYPERGEOMETRIC_SETUP)->size, 48u + 8 * 1000);
  JoxStream* fresh = rngdist::copy_of(s);
  __joxDeleteChunks(fresh);
  const auto want = draw(f, fresh, 500);
  // 5000 lies far past the 1000 entries and 1002 just past them; 0.5 is not a whole number and -1
  // is negative. NaN compares false with everything, so a check that merely asks whether the value
  // is too large would let it pass.
  for (double forged : {5000.0, 1002.0, 0.5, -1.0, std::nan("")}) {
    JoxStream* c = rngdist::copy_of(loaded);
    auto* bytes = static_cast<uint8_t*>(chunk_of(c, JOX_CHUNK_HYPERGEOMETRIC_SETUP)->data);
    std::memcpy(bytes + 24, &forged, 8);
    EXPECT_EQ(draw(f, c, 500), want) << forged;
    __joxDeleteStream(&c);
  }
  // Drawn last, because the copies in the loop are taken from loaded and have to start at the same
  // point as fresh did.
  EXPECT_EQ(draw(f, loaded, 500), want);
  __joxDeleteStream(&loaded);
  __joxDeleteStream(&fresh);
}

TEST(DiscreteHypergeometric, ImageSizesOfTheTableBlock) {
  // The accepted sizes run from 48 + 8 = 56 bytes for a range of 1 to 48 + 8 * 293084 = 2344720.
  // One entry more is refused on loading, and so is a block without any entry.
  for (auto [range, loads] : {std::pair{293084, true}, std::pair{293085, false}, std::pair{1, true}, std::pair{0, false}}) {
    Stream s(JOX_BRNG_MT19937, {1});
    const uint32_t size = 48 + 8 * uint32_t(range);
    void* data = qor_serv_qor_malloc(size, 32);
    // The contents are plain zeros and still load, so the outcome here depends on the size of the
    // block and not on what it holds.
    std::memset(data, 0, size);
    ASSERT_EQ(__joxAddChunk(s, JOX_CHUNK_HYPERGEOMETRIC_SETUP, nullptr, data, size), 0);
    std::vector<uint8_t> image(static_cast<size_t>(__joxGetStreamSize(s)));
    ASSERT_EQ(__joxSaveStreamM(s, image.data()), 0);
    JoxStream* back = nullptr;
    const int32_t status = __joxLoadStreamM(&back, image.data());
    EXPECT_EQ(status == 0, loads) << range << " " << status;
    if (back != nullptr) __joxDeleteStream(&back);
  }
}

// ---- Set-ups brought by stream images ------------------------------------------------
// An image may carry any bytes in a set-up block. One forged constant of the
// rejection or table set-ups (the Poisson triangle's width p1 at 10^27 or 0,
// a first cumulative probability of 2, a region bound of 1) made draws loop
// for ever or follow another law with status 0. Whatever the bytes, a loaded
// stream's draws are those of the same stream without its blocks, that is
// with a set-up made afresh from the call's parameters; each case runs in a
// child process with a time limit.
TEST(DiscreteImages, ForgedSetUpsNeitherStallNorChangeTheLaw) {
  using Draw = std::function<int32_t(JoxStream*, int32_t, int32_t*)>;
  const Draw poisson40 = [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 40.0); };
  const Draw poisson500 = [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 500.0); };
  const Draw poisson_table = [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngPoisson(0, s, n, r, 7.5); };
  const Draw btpe = [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 400, 0.3); };
  const Draw binomial_table = [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngBinomial(0, s, n, r, 40, 0.3); };
  const Draw core = [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, 150.0, 0.2); };
  const Draw negbinomial_table = [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngNegbinomial(0, s, n, r, 3.5, 0.05); };
  const Draw h2pe = [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, 1000, 300, 600); };
  const Draw hyper_table = [](JoxStream* s, int32_t n, int32_t* r) { return _joxiRngHypergeometric(0, s, n, r, 30000, 1000, 1000); };
  // One value to plant: offset counts from the start of the block's data, and is_double chooses
  // between writing 8 bytes and writing the value as a 4-byte float.
  struct Forgery {
    std::string name;
    Draw draw;
    uint32_t block, offset;
    bool is_double;
    double value;
  };
  // An offset has a meaning just for one layout. In the binomial block offset 32 is the first
  // table entry here but a region bound of the rejection method, so each forgery has to go with a
  // draw whose parameters choose the matching layout.
  const std::vector<Forgery> forgeries = {
      {"Poisson p1 = 1e27", poisson40, JOX_CHUNK_POISSON_SETUP, 20, false, 1e27},
      {"Poisson p1 = 0", poisson40, JOX_CHUNK_POISSON_SETUP, 20, false, 0.0},
      {"Poisson down ratio 0", poisson40, JOX_CHUNK_POISSON_SETUP, 80, false, 0.0},
      {"Poisson hat area 0", poisson500, JOX_CHUNK_POISSON_SETUP, 32, false, 0.0},
      {"Poisson table C[0] = 2", poisson_table, JOX_CHUNK_POISSON_SETUP, 344, true, 2.0},
      {"binomial p1 = 1e27", btpe, JOX_CHUNK_BINOMIAL_SETUP, 28, false, 1e27},
      {"binomial p1/p4 = 1", btpe, JOX_CHUNK_BINOMIAL_SETUP, 44, false, 1.0},
      {"binomial table C[0] = 2", binomial_table, JOX_CHUNK_BINOMIAL_SETUP, 32, true, 2.0},
      {"negative binomial c1 = 1", core, JOX_CHUNK_NEGBINOMIAL_SETUP, 20, false, 1.0},
      {"negative binomial region-0 scale 1e30", core, JOX_CHUNK_NEGBINOMIAL_SETUP, 556, false, 1e30},
      {"negative binomial table C[0] = 2", negbinomial_table, JOX_CHUNK_NEGBINOMIAL_SETUP, 16, true, 2.0},
      {"hypergeometric p1 = 1e27", h2pe, JOX_CHUNK_HYPERGEOMETRIC_SETUP, 24, false, 1e27},
      {"hypergeometric p3 = 0", h2pe, JOX_CHUNK_HYPERGEOMETRIC_SETUP, 32, false, 0.0},
      {"hypergeometric table T[0] = 2", hyper_table, JOX_CHUNK_HYPERGEOMETRIC_SETUP, 40, true, 2.0},
  };
  for (const Forgery& f : forgeries) {
    Stream s(JOX_BRNG_MT19937, {97});
    draw(f.draw, s, 300);
    std::vector<uint8_t> image = rngdist::image_of(s);
    const size_t at = rngdist::block_data_offset(image, f.block);
    ASSERT_NE(at, 0u) << f.name;
    if (f.is_double) {
      std::memcpy(image.data() + at + f.offset, &f.value, 8);
    } else {
      const float v = static_cast<float>(f.value);
      std::memcpy(image.data() + at + f.offset, &v, 4);
    }
    JoxStream* fresh = rngdist::copy_of(s);
    __joxDeleteChunks(fresh);
    // The expected results are computed from a copy without blocks before the child starts, so no
    // set-up from the image can influence them.
    const std::vector<int32_t> want = draw(f.draw, fresh, 3000);
    __joxDeleteStream(&fresh);
    EXPECT_TRUE(rngdist::bounded(
        [&] {
          JoxStream* loaded = nullptr;
          if (__joxLoadStreamM(&loaded, image.data()) != 0) return false;
          std::vector<int32_t> r(3000);
          // The status is tested before the values, and the verdict leaves the child as the return
          // value; a load that fails counts as a failure of the case too.
          const bool same = f.draw(loaded, 3000, r.data()) == 0 && r == want;
          __joxDeleteStream(&loaded);
          return same;
        },
        20))
        << f.name;
  }
}

// ---- Negative binomial ------------------------------------------------------------------
TEST(DiscreteNegbinomial, SwitchAtModeHundredAndCacheReuse) {
  struct Case {
    double a, p;
    int64_t table_words;  // 0 for the core
  };
  Stream s(JOX_BRNG_MT19937, {41});
  // With p = 0.5 the mode is the whole part of a - 1: 99 for 100.9, which uses the table, and 100
  // for 101, which uses the core. The third case gives the table for a = 1 that the draws after
  // the loop need.
  for (Case c : {Case{100.9, 0.5, 163}, Case{101.0, 0.5, 0}, Case{1.0, 0.4, 64}}) {
    int32_t none[1];
    ASSERT_EQ(_joxiRngNegbinomial(0, s, 0, none, c.a, c.p), 0);  // n = 0 still sets up
    const JoxChunk* b = chunk_of(s, JOX_CHUNK_NEGBINOMIAL_SETUP);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, 1328u);
    double keys[2];
    std::memcpy(keys, b->data, sizeof keys);
    EXPECT_EQ(keys[0], c.a);
    EXPECT_EQ(keys[1], c.p);
    const auto* bytes = static_cast<const uint8_t*>(b->data);
    if (c.table_words > 0) {
      double last;
      // The table begins at offset 16, after the two keys, so its last word is at 16 + 8 * 162 =
      // 1312 for 163 words. In the core layout the same offset 16 holds the mode as a float.
      std::memcpy(&last, bytes + 16 + 8 * (c.table_words - 1), 8);
      EXPECT_GT(last, 0.99) << c.a;
    } else {
      float mode;
      std::memcpy(&mode, bytes + 16, 4);
      EXPECT_EQ(mode, 100.0f);
    }
  }
  // a = 1 is the geometric law with p: P(0) = p.
  std::vector<int32_t> r(200000);
  ASSERT_EQ(_joxiRngNegbinomial(0, s, 200000, r.data(), 1.0, 0.4), 0);
  double zeros = 0;
  for (int32_t x : r) zeros += x == 0;
  // The standard deviation of this share is sqrt(0.4 * 0.6 / 200000) = 0.0011, so the margin is
  // more than four of them.
  EXPECT_NEAR(zeros / 200000, 0.4, 0.005);
  // Reuse gives the results of a fresh block.
  Stream a(JOX_BRNG_MT19937, {5});
  auto f = [](JoxStream* st, int32_t n, int32_t* o) { return _joxiRngNegbinomial(0, st, n, o, 1000.0, 0.01); };
  draw(f, a, 50);
  JoxStream* fresh = rngdist::copy_of(a);
  __joxDeleteChunks(fresh);
  const auto x = draw(f, a, 3000);
  EXPECT_EQ(x, draw(f, fresh, 3000));
  for (int32_t v : x) EXPECT_GE(v, 0);
  __joxDeleteStream(&fresh);
}

// A left-tail candidate at y = 0 is tested against ln f(0)/f(M), not
// accepted because L(0) is infinite: the injected pair is rejected and the
// next (a centre candidate) gives the result.
TEST(DiscreteNegbinomial, LeftTailCandidateAtZeroIsTested) {
  // These four values are not used: the call with n = 0 just builds the set-up. They fix the size
  // of the buffer, which is refilled once the constants are known.
  RingS ring({0.5f, 0.5f, 0.5f, 0.5f});
  int32_t none[1];
  ASSERT_EQ(_joxiRngNegbinomial(0, ring.s, 0, none, 101.0, 0.5), 0);
  const auto* bytes = static_cast<const uint8_t*>(chunk_of(ring.s, JOX_CHUNK_NEGBINOMIAL_SETUP)->data);
  float c1, c4, scale0, x1p1, inv_ln_rl, xl;
  std::memcpy(&c1, bytes + 20, 4);
  std::memcpy(&c4, bytes + 32, 4);
  std::memcpy(&scale0, bytes + 556, 4);
  std::memcpy(&x1p1, bytes + 560, 4);
  std::memcpy(&inv_ln_rl, bytes + 648, 4);
  std::memcpy(&xl, bytes + 652, 4);
  // The construction needs these three conditions. The last region must not be empty, and with xl
  // above 1 and a positive factor the exponent (0.5 - xl) / inv_ln_rl is negative, so the second
  // uniform lies between 0 and 1.
  ASSERT_LT(c4, 1.0f);
  ASSERT_GT(xl, 1.0f);
  ASSERT_GT(inv_ln_rl, 0.0f);
  // x = xl + ln v / ln rl = 1/2.
  ring.v = {(c4 + 1.0f) / 2, std::exp((0.5f - xl) / inv_ln_rl), c1 / 2, 0.0f};
  int32_t r[1];
  ASSERT_EQ(_joxiRngNegbinomial(0, ring.s, 1, r, 101.0, 0.5), 0);
  // The centre region maps its uniform linearly to x, so the result can be predicted from the
  // second pair. A result of 0 would mean that the first pair had been accepted.
  EXPECT_EQ(r[0], static_cast<int32_t>((c1 / 2) * scale0 + x1p1));
  EXPECT_GT(r[0], 50);
}

// ---- Rejection methods against a scalar transcription ----------------------------------
// The set-up is read from the block the call left; the pairs are processed
// one at a time in draw order, with the block sizes of the method, on the
// uniforms of an identically seeded stream.
float f32_at(const JoxChunk* c, size_t offset) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(c->data) + offset, 4);
  return v;
}
float ln1(float x) {
  // Goes through the library's kernel table instead of std::log: the transcriptions are compared
  // for equality after truncation, and a difference in the last bit could change a count.
  float r;
  qor_zam_kernel_sLn_ttab[0](1, &x, &r);
  return r;
}

double ln_double(double x) {
  double r;
  qor_zam_kernel_dLn_ttab[2](1, &x, &r);
  return r;
}

// The frame of the rejection transcriptions: uniforms drawn from the twin
// in blocks of twice the elements still wanted, at most `block`, every
// pair of a block handed to `pair`, which keeps what it accepts; the
// first n kept.
template <typename Pair>
std::vector<int32_t> draw_in_pairs(JoxStream* twin, int32_t n, int32_t block, Pair&& pair) {
  std::vector<int32_t> kept;
  while (int32_t(kept.size()) < n) {
    // The sizes of the requests have to be those of the method, or the twin would end at a
    // different point. block must be even. Each pair keeps one value at most and there are no more
    // pairs than values missing, so n is not exceeded: for n = 5000 and block 2024 the first round
    // tests 1012 pairs.
    const int32_t m = std::min(2 * (n - int32_t(kept.size())), block);
    std::vector<float> b(static_cast<size_t>(m));
    EXPECT_EQ(_joxsRngUniform(0, twin, m, b.data(), 0.0f, 1.0f), 0);
    for (int32_t i = 0; i < m / 2; ++i) pair(b[size_t(2 * i)], b[size_t(2 * i + 1)], kept);
  }
  kept.resize(size_t(n));
  return kept;
}

std::vector<int32_t> ptpe_transcription(JoxStream* twin, const JoxChunk* c, double lambda, int32_t n) {
  const float mean = f32_at(c, 0), M = f32_at(c, 4), p1 = f32_at(c, 20), p2 = f32_at(c, 24), p3 = f32_at(c, 28),
              p4 = f32_at(c, 32), cc = f32_at(c, 36), ic = f32_at(c, 40), ip1 = f32_at(c, 44), xm = f32_at(c, 48),
              xl = f32_at(c, 52), xr = f32_at(c, 56), xll = f32_at(c, 60), xlr = f32_at(c, 64), ixll = f32_at(c, 68),
              ixlr = f32_at(c, 72);
  std::vector<int32_t> out = draw_in_pairs(twin, n, 2024, [&](float first, float second, std::vector<int32_t>& kept) {
    // The first uniform, scaled by the total area p4, chooses one of four regions: triangle,
    // parallelogram, left tail, right tail. The second places the point within the region or
    // supplies its height.
    const float u = p4 * first, v = second;
    float x, w;
    if (u <= p1) {
      const int32_t y = int32_t(xm - p1 * v + u);
      // Points of the triangle lie under the density and are kept without a further test, apart
      // from 0, which this method does not return.
      if (y > 0) kept.push_back(y);
      return;
    }
    if (u <= p2) {
      x = xl + (u - p1) * ic;
      w = cc * v + 1.0f - std::fabs(xm - x) * ip1;
      // Above 1 the point lies outside the parallelogram and is dropped before any ratio is
      // computed.
      if (w > 1.0f) return;
    } else if (u <= p3) {
      x = xl + ln1(v) * ixll;
      w = (u - p2) * v * xll;
    } else {
      x = xr - ln1(v) * ixlr;
      w = (u - p3) * v * xlr;
    }
    const int32_t y = int32_t(x);
    if (y <= 0) return;
    const float yf = float(y);
    bool ok;
    if (mean > 100.0f) {
      // Stirling's series of ln f(y)/f(M) in double, with the caller's mean.
      const double yd = y, iy = 1.0 / yd, md = M, im = 1.0 / md;
      const double g = 0.08333333333333333 * im - md + (md + 0.5) * __joxdLn(md / lambda) -
                       0.002777777777777778 * (im * im * im);
      ok = !(ln_double(w) >
             (-0.08333333333333333 + 0.002777777777777778 * (iy * iy)) * iy + (0.5 + yd) * ln_double(lambda / yd) + g + yd);
    } else {
      // f(y)/f(M) as the product of the ratios from the mode.
      float ratio = 1.0f;
      ok = true;
      if (yf > M) {
        for (float k = M + 1; k <= yf && ok; k += 1) {
          // The block holds 32 ratios on each side of the mode, downwards from offset 80 and
          // upwards from 80 + 4 * 32 = 208. For M = 40 and y = 42 the loop reads offsets 208 and
          // 212; beyond 32 steps it multiplies on. The ratios shrink away from the mode, so it can
          // stop as soon as w exceeds one.
          ratio = k - M <= 32 ? f32_at(c, 208 + 4 * size_t(k - M - 1)) : ratio * (mean / k);
          ok = !(w > ratio);
        }
      } else if (yf < M) {
        for (float k = M - 1; k >= yf && ok; k -= 1) {
          ratio = M - k <= 32 ? f32_at(c, 80 + 4 * size_t(M - k - 1)) : ratio * ((k + 1) * (1.0f / mean));
          ok = !(w > ratio);
        }
      }
    }
    if (ok) kept.push_back(y);
  });
  return out;
}

TEST(DiscreteExactness, PoissonRejectionMatchesItsTranscription) {
  // The first three means stay at or below 100 and test by products of ratios; the others use the
  // logarithmic form.
  for (double lambda : {27.0, 50.0, 99.5, 500.0, 20000.5, 1e6 + 0.3}) {
    Stream s(JOX_BRNG_MT19937, {77}), twin(JOX_BRNG_MT19937, {77});
    const int32_t n = 5000;
    std::vector<int32_t> r(n);
    ASSERT_EQ(_joxiRngPoisson(0, s, n, r.data(), lambda), 0);
    EXPECT_EQ(r, ptpe_transcription(twin, chunk_of(s, JOX_CHUNK_POISSON_SETUP), lambda, n)) << lambda;
    // Equal results could hide a different number of random values used, so the positions of both
    // streams are compared as well.
    EXPECT_TRUE(rngdist::at_same_point(s, twin)) << lambda;
  }
}

float stirling_terms(float e) {
  // The bracket of Stirling's correction series as a polynomial in e = 1/x^2; the callers multiply
  // by 1/x themselves.
  return 0.083333336f - e * (0.0027777778f - e * (0.0007936508f - e * (0.0005952381f - e * 0.0008417508f)));
}

std::vector<int32_t> btpe_transcription(JoxStream* twin, const JoxChunk* c, int32_t ntrial, double p, int32_t n) {
  const float npq = f32_at(c, 16), M = f32_at(c, 24), p1 = f32_at(c, 28), p2 = f32_at(c, 32), p3 = f32_at(c, 36),
              p4 = f32_at(c, 40), r1 = f32_at(c, 44), r2 = f32_at(c, 48), r3 = f32_at(c, 52), xm = f32_at(c, 56),
              xl = f32_at(c, 60), xr = f32_at(c, 64), xll = f32_at(c, 68), xlr = f32_at(c, 72), ixll = f32_at(c, 76),
              ixlr = f32_at(c, 80), cc = f32_at(c, 84), ic = f32_at(c, 88), ip1 = f32_at(c, 92), rho = f32_at(c, 100);
  // These shorten the ratio of neighbouring probabilities: f(j)/f(j - 1) = (ntrial + 1 - j)/j *
  // rho = a/j - rho. With 1000 trials at 0.3 and j = 301 that is 700/301 * 3/7 = 0.997, just under
  // 1 above the mode 300.
  const float nt = float(ntrial), nt1 = float(ntrial + 1.0), f1 = M + 1, z = nt1 - M, a = nt1 * rho;
  const float G = (1 / f1) * stirling_terms((1 / f1) * (1 / f1)) + (1 / z) * stirling_terms((1 / z) * (1 / z));
  std::vector<int32_t> out = draw_in_pairs(twin, n, 1024, [&](float first, float second, std::vector<int32_t>& kept) {
    const float u0 = first, v = second, u = u0 * p4;
    float x, w;
    // The region is chosen with the unscaled uniform against r1 to r3, while the geometry uses u
    // scaled by p4. The Poisson version compares the scaled value instead; near a bound the two
    // can round differently, so they are not interchangeable.
    if (u0 <= r1) {
      const int32_t y = int32_t(xm - p1 * v + u);
      if (y >= 0) kept.push_back(y);
      return;
    }
    if (u0 <= r2) {
      x = xl + (u - p1) * ic;
      w = cc * v + 1.0f - std::fabs(xm - x) * ip1;
      if (w > 1.0f) return;
    } else if (u0 <= r3) {
      x = xl + ixll * ln1(v);
      w = (u - p2) * v * xll;
    } else {
      x = xr - ixlr * ln1(v);
      w = (u - p3) * v * xlr;
    }
    // Written so that NaN and minus infinity are turned away before the conversion to an integer.
    // Values between -1 and 0 pass and truncate to 0, which is a possible result here.
    if (!(x > -1.0f)) return;
    const int32_t y = int32_t(x);
    if (y < 0 || (u0 > r3 && y > ntrial)) return;
    const float yf = float(y), k = std::fabs(yf - M);
    bool ok = true;
    // Medium distances from the mode go through a squeeze around -k^2/(2 npq): clearly below
    // accepts, clearly above rejects, and just the strip between needs the full Stirling form. For
    // 1000 trials at 0.3, npq is 210, so this covers k from 21 to 103; other distances use
    // products of ratios.
    if (k > 20 && k < 0.5f * npq - 1) {
      const float rk = (k / npq) * ((k * (k * 0.33333334f + 0.625f) + 0.16666667f) / npq + 0.5f);
      const float t = -(k * k) / (2 * npq), A = __joxsLn(w);
      if (A < t - rk) {
        ok = true;
      } else if (A > t + rk) {
        ok = false;
      } else {
        const float x1 = yf + 1, ww = nt1 - yf, ix1 = 1 / x1, iw = 1 / ww;
        ok = !(A > G - ix1 * stirling_terms(ix1 * ix1) - iw * stirling_terms(iw * iw) + xm * __joxsLn(f1 / x1) +
                       (nt + 0.5f - M) * __joxsLn(z / ww) + (yf - M) * __joxsLn(ww * rho / x1));
      }
    } else {
      float ratio = 1.0f;
      // At most one of the two loops runs, depending on the side of the mode; for y = M neither
      // does and the candidate is kept.
      for (float j = M + 1; j <= yf && ok; j += 1) {
        ratio = j - M <= 32 ? f32_at(c, 232 + 4 * size_t(j - M - 1)) : ratio * (a / j - rho);
        ok = !(w > ratio);
      }
      for (float j = M - 1; j >= yf && ok; j -= 1) {
        ratio = M - j <= 32 ? f32_at(c, 104 + 4 * size_t(M - j - 1)) : ratio * ((j + 1) / (rho * (nt - j)));
        ok = !(w > ratio);
      }
    }
    if (ok) kept.push_back(y);
  });
  // The constants belong to the smaller probability, so for p of 1/2 and more the successes are
  // counted back from ntrial at the very end.
  if (p >= 0.5)
    for (int32_t& y : out) y = ntrial - y;
  return out;
}

TEST(DiscreteExactness, BinomialRejectionMatchesItsTranscription) {
  struct Case {
    int32_t t;
    double p;
  };
  for (Case c : {Case{3000, 0.01}, Case{100, 0.5}, Case{1000, 0.3}, Case{1000, 0.7}, Case{200000, 0.25}}) {
    Stream s(JOX_BRNG_MT19937, {78}), twin(JOX_BRNG_MT19937, {78});
    const int32_t n = 5000;
    std::vector<int32_t> r(n);
    ASSERT_EQ(_joxiRngBinomial(0, s, n, r.data(), c.t, c.p), 0);
    EXPECT_EQ(r, btpe_transcription(twin, chunk_of(s, JOX_CHUNK_BINOMIAL_SETUP), c.t, c.p, n)) << c.t << " " << c.p;
    EXPECT_TRUE(rngdist::at_same_point(s, twin)) << c.t;
  }
}

std::vector<int32_t> h2pe_transcription(JoxStream* twin, const JoxChunk* c, int32_t l, int32_t smp, int32_t m,
                                        int32_t n) {
  // Reduces the problem to the smaller group and the smaller of sample and remainder. For l =
  // 1000, a sample of 700 and m = 600 this gives g1 = 400, g2 = 600, k = 300. Doubling the sample
  // size in 64 bits avoids overflow for large samples.
  const int64_t g1 = std::min(m, l - m), g2 = std::max(m, l - m), k = l > 2 * int64_t(smp) ? smp : l - smp;
  const int64_t range = std::min(g1, k);
  // Computed in single precision so that it truncates to the same mode the tables in the block
  // were built around: for the example above 401 * 301 / 1002 = 120.5, so 120.
  const int64_t M = int64_t(float(g1 + 1) * float(k + 1) / float(double(l) + 2));
  const float p1 = f32_at(c, 24), p2 = f32_at(c, 28), p3 = f32_at(c, 32), xl = f32_at(c, 36), xr = f32_at(c, 40),
              ll = f32_at(c, 60), lr = f32_at(c, 64), ill = f32_at(c, 68), ilr = f32_at(c, 72);
  // up(x) is f(x + 1)/f(x) and down(x) is f(x - 1)/f(x) for the reduced problem, so products of
  // them lead from the mode to any candidate.
  auto up = [&](int64_t x) { return float(g1 - x) * float(k - x) / (float(x + g2 - k + 1) * float(x + 1)); };
  auto down = [&](int64_t x) { return float(x) * float(g2 - k + x) / (float(g1 + 1 - x) * float(k + 1 - x)); };
  std::vector<int32_t> out = draw_in_pairs(twin, n, 2048, [&](float first, float second, std::vector<int32_t>& kept) {
    const float u = p3 * first, v = second;
    float x, w;
    if (u <= p1) {
      x = xl + u;
      w = v;
    } else if (u <= p2) {
      x = xl + ill * ln1(v);
      // Refused before the conversion, as is the far end below, because the logarithm of a uniform
      // near 0 can carry x far outside the range.
      if (x < 0) return;
      w = ll * v * (u - p1);
    } else {
      x = xr - ilr * ln1(v);
      if (x > float(range)) return;
      w = lr * v * (u - p2);
    }
    const int64_t y = int64_t(x);
    if (y <= 0 || y > range) return;
    // f(y)/f(M) as the product of ratios from the mode, in single precision.
    float ratio = 1.0f;
    bool ok = true;
    for (int64_t j = M; j < y && ok; ++j) {
      // The 64 entries on each side are already cumulative from the mode: entry j - M is f(j +
      // 1)/f(M). They lie from 88 downwards in count and from 88 + 4 * 64 = 344 upwards, ending at
      // the block size of 600.
      ratio = j - M < 64 ? f32_at(c, 344 + 4 * size_t(j - M)) : ratio * up(j);
      ok = !(w > ratio);
    }
    for (int64_t j = M; j > y && ok; --j) {
      ratio = M - j < 64 ? f32_at(c, 88 + 4 * size_t(M - j)) : ratio * down(j);
      ok = !(w > ratio);
    }
    if (ok) kept.push_back(int32_t(y));
  });
  // Undoes the reduction. With l = 1000, sample 700 and m = 600, x counts the unmarked ones left
  // undrawn; x = 120 means 280 unmarked drawn, hence 700 - 280 = 420 marked, which is 120 + 700 -
  // 400.
  for (int32_t& x : out) {
    if (l > 2 * int64_t(smp)) x = (l - m < m) ? smp - x : x;
    else x = (l - m < m) ? int32_t(x + smp - (l - m)) : m - x;
  }
  return out;
}

TEST(DiscreteExactness, HypergeometricRejectionMatchesItsTranscription) {
  struct Case {
    int32_t l, s, m;
  };
  // The first four cases go through the four ways of mapping the result back; the other two have
  // larger modes, beyond the reach of the tabulated ratios for some candidates.
  for (Case c : {Case{1000, 300, 400}, Case{1000, 300, 600}, Case{1000, 700, 400}, Case{1000, 700, 600},
                 Case{20000, 8000, 9000}, Case{100000, 40000, 16000}}) {
    Stream s(JOX_BRNG_MT19937, {79}), twin(JOX_BRNG_MT19937, {79});
    const int32_t n = 5000;
    std::vector<int32_t> r(n);
    ASSERT_EQ(_joxiRngHypergeometric(0, s, n, r.data(), c.l, c.s, c.m), 0);
    const JoxChunk* b = chunk_of(s, JOX_CHUNK_HYPERGEOMETRIC_SETUP);
    ASSERT_EQ(b->size, 600u);
    EXPECT_EQ(r, h2pe_transcription(twin, b, c.l, c.s, c.m, n)) << c.l << " " << c.s << " " << c.m;
    EXPECT_TRUE(rngdist::at_same_point(s, twin)) << c.l;
  }
}

float sqrt1(float x) {
  float r;
  qor_zam_kernel_sSqrt_ttab[0](1, &x, &r);
  return r;
}

std::vector<int32_t> negbinomial_core_transcription(JoxStream* twin, const JoxChunk* c, double a, double p,
                                                    int32_t n) {
  auto f = [&](size_t offset) { return f32_at(c, offset); };
  const float M = f(16), c1 = f(20), c2 = f(24), c3 = f(28), c4 = f(32), tr = f(36), LM = f(552);
  std::vector<int32_t> out = draw_in_pairs(twin, n, 2048, [&](float first, float second, std::vector<int32_t>& kept) {
    const float u = first, v = second;
    // h is a cheap lower bound that accepts at once when w does not exceed it. The two tail
    // regions have none, and -1 keeps the quick acceptance from applying there to a w of 0 or
    // more.
    float x, w, h = -1.0f;
    if (u <= c1) {
      x = u * f(556) + f(560);
      h = x > M ? f(564) * x + f(568) : f(572) * x + f(576);
      w = v;
    } else if (u <= c2) {
      const float t = sqrt1(u * f(580) + f(584));
      x = f(588) - f(592) * t;
      w = t * f(596) * v;
      h = x * f(600) + f(604);
    } else if (u <= c3) {
      const float t = sqrt1(u * f(608) + f(612));
      x = f(616) - f(620) * t;
      w = t * f(624) * v;
      h = x * f(628) + f(632);
    } else if (u <= c4) {
      x = f(640) + ln1(v) * f(636);
      w = (u - c3) * f(644) * v;
    } else {
      x = f(652) + ln1(v) * f(648);
      w = (u - c4) * f(656) * v;
    }
    // A positive condition, so NaN fails it, and the upper limit of 2^31 keeps the conversion to a
    // 32-bit integer defined.
    if (!(x > -1.0f && x < 2147483648.0f)) return;
    const int32_t y = int32_t(x);
    const float yf = float(y);
    bool ok;
    if (w <= h) {
      ok = true;
    } else if (yf > M && yf <= M + 64) {
      ok = !(w > f(296 + 4 * size_t(yf - M - 1)));
    } else if (yf < M && yf >= M - 64) {
      ok = !(w > f(40 + 4 * size_t(M - yf - 1)));
    } else if (yf == M) {
      ok = !(w > tr);
    } else if (y == 0) {
      ok = !(double(__joxsLn(w)) > 0.5 * std::log(1 - p) + (a - 1) + std::lgamma(a) - double(LM));
    } else {
      ok = !(__joxsLn(w) > qor_rng::dist::negbinomial_log_density(a, p, yf) - LM);
    }
    if (ok) kept.push_back(y);
  });
  return out;
}

TEST(DiscreteExactness, NegbinomialCoreMatchesItsTranscription) {
  struct Case {
    double a, p;
  };
  // The modes are 100, 596, 98901 and 560, none below the switch at 100, so the block holds the
  // core's constants and not a table.
  for (Case c : {Case{101.0, 0.5}, Case{150.0, 0.2}, Case{1000.0, 0.01}, Case{30.5, 0.05}}) {
    Stream s(JOX_BRNG_MT19937, {80}), twin(JOX_BRNG_MT19937, {80});
    const int32_t n = 5000;
    std::vector<int32_t> r(n);
    ASSERT_EQ(_joxiRngNegbinomial(0, s, n, r.data(), c.a, c.p), 0);
    EXPECT_EQ(r, negbinomial_core_transcription(twin, chunk_of(s, JOX_CHUNK_NEGBINOMIAL_SETUP), c.a, c.p, n))
        << c.a << " " << c.p;
    EXPECT_TRUE(rngdist::at_same_point(s, twin)) << c.a;
  }
}

// ---- The two Stirling-type bounds against exact ratios ----------------------------------
long double ln_binomial_pmf(int64_t n, long double p, int64_t k) {
  return lgammal(n + 1.0L) - lgammal(k + 1.0L) - lgammal(n - k + 1.0L) + k * logl(p) + (n - k) * log1pl(-p);
}

TEST(DiscreteBounds, BinomialStirlingBoundMatchesTheExactRatio) {
  const int32_t n = 1000;
  const double p = 0.3;
  const int32_t mode = qor_rng::dist::binomial_rejection_mode(n, p);
  // The whole part of 1001 * 0.3 = 300.3. The differences below are taken from this mode, so a
  // shift by one would spoil them all.
  EXPECT_EQ(mode, 300);
  // Where the squeeze leaves the test to the bound: 20 < |y - M| < npq/2 - 1.
  for (int32_t y = 250; y <= 350; ++y) {
    if (std::abs(y - mode) <= 20) continue;
    const long double exact = ln_binomial_pmf(n, p, y) - ln_binomial_pmf(n, p, mode);
    const float bound = qor_rng::dist::binomial_stirling_bound(n, p, y);
    EXPECT_NEAR(bound, double(exact), 1e-4) << y;
  }
}

TEST(DiscreteBounds, NegbinomialLogDensityMatchesTheExactRatio) {
  struct Case {
    double a, p;
    int32_t mode;
  };
  for (Case c : {Case{101.0, 0.5, 100}, Case{1000.0, 0.01, 98901}}) {
    auto ln_f = [&](long double k) {
      // The terms lgamma(a) and a ln p do not depend on k and cancel in the differences taken
      // below, so they are left out.
      return lgammal(c.a + k) - lgammal(k + 1) + k * log1pl(-(long double)c.p);  // up to a constant
    };
    // The function gives a logarithm whose own value includes a constant part, so it is used as a
    // difference from the value at the mode, just as the core's acceptance test does.
    const float lm = qor_rng::dist::negbinomial_log_density(c.a, c.p, float(c.mode));
    for (double f : {0.25, 0.3, 0.5, 0.7, 1.3, 1.7, 2.5, 4.0}) {
      const float x = std::floor(float(c.mode * f));
      const long double exact = ln_f(x) - ln_f(c.mode);
      const float l = qor_rng::dist::negbinomial_log_density(c.a, c.p, x) - lm;
      // Single-precision L of magnitude |L| carries about |L| 2^-22 of error.
      const double tol = 1e-3 + std::fabs(double(lm)) * 0x1p-20;
      EXPECT_NEAR(l, double(exact), tol) << c.a << " " << x;
    }
  }
}

}  // namespace
