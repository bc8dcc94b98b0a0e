// Exponential, Laplace, Gumbel, Cauchy, Rayleigh, Weibull and lognormal
// distributions bit for bit against scalar transcriptions on identically
// seeded streams, their consumption, the replacement of ln 0 without the
// caller's error handling, and the bounds that hold for any parameters.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "dist_reference.h"
#include "qor_rng.h"
#include "rngdist_support.h"
#include "twin_entries.h"

namespace {

using rngdist::Stream;

// Maps each precision to its entry points, so that check_all is written once for double and float.
template <typename Real>
struct Entries {
  static constexpr auto exponential = qor_twins::rng::Exponential<Real>;
  static constexpr auto laplace = qor_twins::rng::Laplace<Real>;
  static constexpr auto gumbel = qor_twins::rng::Gumbel<Real>;
  static constexpr auto cauchy = qor_twins::rng::Cauchy<Real>;
  static constexpr auto rayleigh = qor_twins::rng::Rayleigh<Real>;
  static constexpr auto weibull = qor_twins::rng::Weibull<Real>;
  static constexpr auto lognormal = qor_twins::rng::Lognormal<Real>;
  // The float value is rounded separately and lies slightly above pi/2. The Cauchy reference draws
  // its uniforms between these same bounds, since a different last bit here would change the
  // tangent's argument.
  static constexpr Real kHalfPi = qor_precision::by_precision<Real>(1.5707963267948966, 1.5707964f);
};

// Sizes on both sides of 1024 and past its multiples exercise full blocks and remainders. The odd
// ones also make some lognormal calls begin in the middle of a Gaussian pair.
const int32_t kSizes[] = {1, 2, 5, 1023, 1024, 1025, 2048, 2500};

// Runs `entry` on a stream and `reference` element by element on the uniforms
// of an identically seeded one, over a sequence of call sizes.
template <typename Real, typename Entry, typename Reference>
void compare(const char* name, Entry entry, Reference reference) {
  // Both streams live across all sizes, so a call that consumes too many or too few uniforms makes
  // the next size fail even if its own results were right.
  Stream s(JOX_BRNG_MT19937, {2024}), mirror(JOX_BRNG_MT19937, {2024});
  ref::Uniforms<Real> u(mirror);
  for (int32_t n : kSizes) {
    std::vector<Real> r(static_cast<size_t>(n));
    ASSERT_EQ(entry(s, n, r.data()), 0) << name;
    std::vector<Real> want;
    for (int32_t i = 0; i < n; ++i) want.push_back(reference(u));
    ASSERT_TRUE(ref::same(r, want)) << name << " n = " << n;
  }
}

template <typename Real>
void check_all() {
  using E = Entries<Real>;
  using R = ref::K<Real>;
  using ref::at_least;
  // A nonzero shift and a scale other than 1 make a missing or misplaced term visible. The order
  // of operations in the references below matters too, because results are compared bit for bit.
  const Real a = Real(0.75), beta = Real(2.5), alpha = Real(1.7);
  compare<Real>("exponential", [&](JoxStream* s, int32_t n, Real* r) { return E::exponential(0, s, n, r, a, beta); },
                [&](ref::Uniforms<Real>& u) { return at_least(a, a - R::ln(u.next()) * beta); });
  compare<Real>("laplace", [&](JoxStream* s, int32_t n, Real* r) { return E::laplace(0, s, n, r, a, beta); },
                [&](ref::Uniforms<Real>& u) {
                  // Two uniforms per result, the magnitude first and then the side. Separate
                  // statements fix that order. With l = -1, a selector of exactly 0.5 gives 2.5 +
                  // 0.75 = 3.25, and one of 0.75 gives -2.5 + 0.75 = -1.75.
                  const Real l = R::ln(u.next());
                  const Real selector = u.next();
                  return selector <= Real(0.5) ? (Real(0) - beta) * l + a : l * beta + a;
                });
  compare<Real>("gumbel", [&](JoxStream* s, int32_t n, Real* r) { return E::gumbel(0, s, n, r, a, beta); },
                [&](ref::Uniforms<Real>& u) {
                  // An exponential number with shift 0 and scale 1, floored at 0 before its
                  // logarithm is taken. The final result has no floor, as it may lie below a.
                  const Real e = at_least(Real(0), Real(0) - R::ln(u.next()) * Real(1));
                  return R::ln(e) * beta + a;
                });
  compare<Real>("cauchy", [&](JoxStream* s, int32_t n, Real* r) { return E::cauchy(0, s, n, r, a, beta); },
                [&](ref::Uniforms<Real>& u) { return R::tan(u.next(-E::kHalfPi, E::kHalfPi)) * beta + a; });
  compare<Real>("rayleigh", [&](JoxStream* s, int32_t n, Real* r) { return E::rayleigh(0, s, n, r, a, beta); },
                [&](ref::Uniforms<Real>& u) { return at_least(a, R::sqrt(Real(0) - R::ln(u.next())) * beta + a); });
  compare<Real>("weibull", [&](JoxStream* s, int32_t n, Real* r) { return E::weibull(0, s, n, r, alpha, a, beta); },
                [&](ref::Uniforms<Real>& u) {
                  // The exponent 1 / alpha is divided in Real, so the float reference rounds it to
                  // float before the power.
                  return at_least(a, R::powx(Real(0) - R::ln(u.next()), Real(1) / alpha) * beta + a);
                });
  // The lognormal over the Gaussian's method 1 with its pending pair.
  Stream s(JOX_BRNG_MT19937, {99}), mirror(JOX_BRNG_MT19937, {99});
  ref::Uniforms<Real> u(mirror);
  // The model is kept for the whole loop because a half-used pair carries over from one call to
  // the next.
  ref::Method1Model<Real> model{u};
  const Real b = Real(-1), sigma = Real(0.4);
  for (int32_t n : kSizes) {
    std::vector<Real> r(static_cast<size_t>(n));
    ASSERT_EQ(E::lognormal(0, s, n, r.data(), a, sigma, b, beta), 0);
    std::vector<Real> want = model.call(n, a, sigma);
    // The floor is the displacement b, not a, which here is the mean of the underlying Gaussian.
    for (Real& v : want) v = at_least(b, R::exp(v) * beta + b);
    ASSERT_TRUE(ref::same(r, want)) << "lognormal n = " << n;
  }
  // A Gaussian method-1 call continues the pair sequence.
  std::vector<Real> g(3);
  ASSERT_EQ(ref::gaussian<Real>(1, s, 3, g.data(), Real(0), Real(1)), 0);
  ASSERT_TRUE(ref::same(g, model.call(3, Real(0), Real(1))));
}

TEST(DistClosedForms, AgainstTheTranscriptions) {
  check_all<double>();
  check_all<float>();
}

// Laplace: 1500 results are one full block and a remainder of 476 pairs, the
// same draws as a call of 1024 and one of 476.
TEST(DistClosedForms, LaplaceBlocks) {
  Stream s(JOX_BRNG_MT19937, {1}), t(JOX_BRNG_MT19937, {1});
  std::vector<double> one(1500), two(1500);
  ASSERT_EQ(_joxdRngLaplace(0, s, 1500, one.data(), 1.0, 2.0), 0);
  ASSERT_EQ(_joxdRngLaplace(0, t, 1024, two.data(), 1.0, 2.0), 0);
  ASSERT_EQ(_joxdRngLaplace(0, t, 476, two.data() + 1024, 1.0, 2.0), 0);
  EXPECT_EQ(one, two);
  // Equal results alone would not reveal extra uniforms drawn after the last one.
  EXPECT_TRUE(rngdist::at_same_point(s, t));
  // n < 1: nothing written, status of the empty draw.
  double untouched = 4;
  EXPECT_EQ(_joxdRngLaplace(0, s, 0, &untouched, 0, 1), 0);
  EXPECT_EQ(_joxdRngLaplace(0, s, -7, &untouched, 0, 1), 0);
  EXPECT_EQ(untouched, 4);
}

// Gumbel consumes n uniforms and equals a + beta ln of the exponential
// results of the same stream.
TEST(DistClosedForms, GumbelThroughTheExponential) {
  Stream s(JOX_BRNG_MT19937, {3}), t(JOX_BRNG_MT19937, {3});
  std::vector<double> g(700), e(700);
  ASSERT_EQ(_joxdRngGumbel(0, s, 700, g.data(), -1.0, 3.0), 0);
  ASSERT_EQ(_joxdRngExponential(0, t, 700, e.data(), 0.0, 1.0), 0);
  for (int i = 0; i < 700; ++i) EXPECT_EQ(g[i], ref::K<double>::ln(e[i]) * 3.0 + -1.0);
  EXPECT_TRUE(rngdist::at_same_point(s, t));
}

int user_callback_calls = 0;
int counting_callback(ZamErrorContext*) {
  ++user_callback_calls;
  return 0;
}

// A uniform of exactly 0: ln of the smallest subnormal, neither the caller's
// callback nor errno hears of it.
TEST(DistClosedForms, ExactZeroUniforms) {
  // The refill writes nothing and reports the requested count as ready, so every uniform is the
  // ring's 0. Having no captures and taking the buffer as void*, one lambda serves both
  // precisions.
  static double ring[1] = {0.0};
  static float fring[1] = {0.0f};
  auto refill = [](JoxStream*, int32_t*, void*, int32_t*, int32_t* nmax, int32_t*) -> int32_t { return *nmax; };
  JoxStream* d = nullptr;
  JoxStream* f = nullptr;
  ASSERT_EQ(__joxdNewAbstractStream(&d, 1, ring, 0.0, 1.0, refill), 0);
  ASSERT_EQ(__joxsNewAbstractStream(&f, 1, fring, 0.0f, 1.0f, refill), 0);
  ZamErrorCallBack previous = qor_zam_kernel_SetErrorCallBack(counting_callback);
  // Cleared right before the draws, so that the checks at the end count only what the draws did.
  errno = 0;
  user_callback_calls = 0;
  double x;
  ASSERT_EQ(_joxdRngExponential(0, d, 1, &x, 1.0, 2.0), 0);
  // That is 1 + 1488.8801438427624 = 1489.8801438427624.
  EXPECT_EQ(x, 1.0 + 744.4400719213812 * 2.0);
  ASSERT_EQ(_joxdRngRayleigh(0, d, 1, &x, 1.0, 2.0), 0);
  EXPECT_EQ(x, ref::K<double>::sqrt(744.4400719213812) * 2.0 + 1.0);
  ASSERT_EQ(_joxdRngWeibull(0, d, 1, &x, 2.0, 1.0, 2.0), 0);
  // With alpha = 2 the exponent is 0.5, but the expected value goes through powx rather than sqrt,
  // whose last bit may differ.
  EXPECT_EQ(x, ref::K<double>::powx(744.4400719213812, 0.5) * 2.0 + 1.0);
  float y;
  ASSERT_EQ(_joxsRngExponential(0, f, 1, &y, 1.0f, 2.0f), 0);
  EXPECT_EQ(y, 1.0f + 103.2789306640625f * 2.0f);
  EXPECT_EQ(user_callback_calls, 0);
  EXPECT_EQ(errno, 0);
  // The draws must also leave the caller's callback installed.
  EXPECT_EQ(qor_zam_kernel_GetErrorCallBack(), counting_callback);
  qor_zam_kernel_SetErrorCallBack(previous);
  __joxDeleteStream(&d);
  __joxDeleteStream(&f);
}

TEST(DistClosedForms, BoundsForAnyParameters) {
  Stream s(JOX_BRNG_MT19937, {4});
  std::vector<double> r(5000);
  // A negative beta pushes the plain formula below the bound: for -ln u = 1, the exponential gives
  // 3 - 2 = 1, which must come back as 3. ASSERT_GE also fails on NaN.
  for (double beta : {2.0, -2.0, 0.0}) {
    ASSERT_EQ(_joxdRngExponential(0, s, 5000, r.data(), 3.0, beta), 0);
    for (double v : r) ASSERT_GE(v, 3.0);
    ASSERT_EQ(_joxdRngRayleigh(0, s, 5000, r.data(), 3.0, beta), 0);
    for (double v : r) ASSERT_GE(v, 3.0);
    ASSERT_EQ(_joxdRngWeibull(0, s, 5000, r.data(), 0.5, 3.0, beta), 0);
    for (double v : r) ASSERT_GE(v, 3.0);
    // The bound is the third parameter here, the displacement 3; the 0 and 1 before it are the
    // Gaussian's mean and deviation.
    ASSERT_EQ(_joxdRngLognormal(0, s, 5000, r.data(), 0.0, 1.0, 3.0, beta), 0);
    for (double v : r) ASSERT_GE(v, 3.0);
  }
  // A Cauchy number has no lower bound, so only the zero scale is checked. A finite tangent times
  // 0 leaves exactly a, while an infinite one would give NaN and fail.
  ASSERT_EQ(_joxdRngCauchy(0, s, 5000, r.data(), 3.0, 0.0), 0);
  for (double v : r) ASSERT_EQ(v, 3.0);
  std::vector<float> f(100);
  ASSERT_EQ(_joxsRngCauchy(0, s, 100, f.data(), -1.0f, 0.0f), 0);
  for (float v : f) ASSERT_EQ(v, -1.0f);
}

}  // namespace
