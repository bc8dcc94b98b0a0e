// Gaussian and multivariate Gaussian distributions: every method bit for bit
// against a scalar transcription on an identically seeded stream, the pending
// pair of method 1 across calls, copies and images, the replacement values
// of exact uniforms, the refusals, and the multivariate storage kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "dist_reference.h"
#include "qor_rng.h"
#include "rngdist_support.h"
#include "twin_entries.h"

namespace {

using rngdist::Stream;
using ref::kTwoPi;
using ref::kSqrt2;
using ref::gaussian;
using ref::radius;
using ref::method0_reference;
using ref::Method1Model;

// One uniform on [-1, 1) is used per result, so n results move the stream by n draws. The factor
// kSqrt2 * sigma is formed once before the loop and the mean is added last; the comparison is bit
// for bit, so a different grouping of these products could fail on the last digit.
template <typename Real>
std::vector<Real> method2_reference(ref::Uniforms<Real>& u, int32_t n, Real a, Real sigma) {
  std::vector<Real> r;
  const Real s = kSqrt2<Real> * sigma;
  for (int32_t i = 0; i < n; ++i) r.push_back(ref::K<Real>::erfinv(u.next(Real(-1), Real(1))) * s + a);
  return r;
}

// Two streams with the same seed run side by side: the library draws from s, the transcription
// from mirror through u. Neither is reset between sizes, so a call that used too many or too few
// uniforms also spoils the comparison for the sizes after it.
template <typename Real>
void check_methods() {
  // Odd and even counts, with values just below, at and just above 1024; 2049 is two runs of 1024
  // and one more.
  const std::vector<int32_t> sizes = {1, 2, 7, 511, 512, 1023, 1024, 1025, 2049, 3000};
  for (int32_t method : {0, 2}) {
    Stream s(JOX_BRNG_MT19937, {77}), mirror(JOX_BRNG_MT19937, {77});
    ref::Uniforms<Real> u(mirror);
    for (int32_t n : sizes) {
      std::vector<Real> r(static_cast<size_t>(n));
      // The scale is negative on purpose: it must be accepted with status 0 and simply enter the
      // product with its sign.
      ASSERT_EQ(gaussian<Real>(method, s, n, r.data(), Real(1.5), Real(-2.25)), 0);
      const std::vector<Real> want = method == 0 ? method0_reference(u, n, Real(1.5), Real(-2.25))
                                                 : method2_reference(u, n, Real(1.5), Real(-2.25));
      ASSERT_TRUE(ref::same(r, want)) << "method " << method << " n = " << n;
    }
  }
  Stream s(JOX_BRNG_MT19937, {78}), mirror(JOX_BRNG_MT19937, {78});
  ref::Uniforms<Real> u(mirror);
  // One model serves the whole list of calls because method 1 has state beyond the stream
  // position: the pair left by an odd call. A new model per call would lose it.
  Method1Model<Real> model{u};
  // The running total decides whether a pair is pending. After 1, 1, 4, 3 it is 9, so the next 1
  // finishes a pair; 1025 leaves one open, 2048 both starts and ends inside a pair, and 7 closes
  // it. 2047 opens one again, 0 must keep it, 2 passes it on and 5 closes it.
  for (int32_t n : {1, 1, 4, 3, 1, 1024, 1025, 2048, 7, 2047, 0, 2, 5}) {
    std::vector<Real> r(static_cast<size_t>(n < 1 ? 1 : n));
    // Shrinking a vector keeps its allocation, so for n = 0 the call still gets a pointer to
    // storage while size() is 0 for the comparison.
    r.resize(static_cast<size_t>(n < 0 ? 0 : n));
    ASSERT_EQ(gaussian<Real>(1, s, n, r.data(), Real(-3), Real(0.5)), 0);
    ASSERT_TRUE(ref::same(r, model.call(n, Real(-3), Real(0.5)))) << "method 1 n = " << n;
  }
}

TEST(DistGaussian, MethodsAgainstTheTranscription) {
  check_methods<double>();
  check_methods<float>();
}

// Method 1: one call of four and four calls of one use the same pairs, sine
// result first; the block holds the raw pair after an odd call.
TEST(DistGaussian, PendingPairAcrossCalls) {
  // Three equal seeds: one is drawn singly, four in a single call, and raw supplies the plain
  // uniforms that the block of stream one should hold.
  Stream one(JOX_BRNG_MT19937, {5}), four(JOX_BRNG_MT19937, {5}), raw(JOX_BRNG_MT19937, {5});
  double all[4], single[4];
  ASSERT_EQ(_joxdRngGaussian(1, four, 4, all, 0.0, 1.0), 0);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(_joxdRngGaussian(1, one, 1, &single[i], 0.0, 1.0), 0);
    const double* spare = static_cast<const double*>(__joxSearchChunk(one, JOX_CHUNK_DGAUSSIAN_SPARE));
    ASSERT_NE(spare, nullptr);
    // After an even i a sine result has just been given and the pair is waiting. Only here does
    // raw advance, by two uniforms, which matches method 1 using two uniforms for two results.
    if (i % 2 == 0) {
      double pair[2];
      ASSERT_EQ(_joxdRngUniform(0, raw, 2, pair, 0.0, 1.0), 0);
      EXPECT_EQ(spare[0], pair[0]);
      EXPECT_EQ(spare[1], pair[1]);
    } else {
      // -1 marks an empty block. It cannot be mistaken for a stored pair, since the uniforms come
      // from [0, 1).
      EXPECT_EQ(spare[0], -1.0);
    }
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(single[i], all[i]) << i;
  // Methods 0 and 2 between two method-1 calls leave the pair alone.
  Stream a(JOX_BRNG_MT19937, {6}), b(JOX_BRNG_MT19937, {6});
  double x, y[3];
  ASSERT_EQ(_joxdRngGaussian(1, a, 1, &x, 0.0, 1.0), 0);
  ASSERT_EQ(_joxdRngGaussian(1, b, 1, &x, 0.0, 1.0), 0);
  ASSERT_EQ(_joxdRngGaussian(0, a, 3, y, 0.0, 1.0), 0);
  ASSERT_EQ(_joxdRngGaussian(2, a, 3, y, 0.0, 1.0), 0);
  double from_a, from_b;
  ASSERT_EQ(_joxdRngGaussian(1, a, 1, &from_a, 0.0, 1.0), 0);
  ASSERT_EQ(_joxdRngGaussian(1, b, 1, &from_b, 0.0, 1.0), 0);
  // Stream a has moved on by the draws of methods 0 and 2 while b has not. Equal results are
  // therefore possible only if the cosine result comes from the stored pair and not from fresh
  // uniforms.
  EXPECT_EQ(from_a, from_b);
  // n = 0 leaves the pair.
  ASSERT_EQ(_joxdRngGaussian(1, a, 1, &x, 0.0, 1.0), 0);
  const double* spare = static_cast<const double*>(__joxSearchChunk(a, JOX_CHUNK_DGAUSSIAN_SPARE));
  const double held = spare[0];
  EXPECT_EQ(_joxdRngGaussian(1, a, 0, &x, 0.0, 1.0), 0);
  EXPECT_EQ(spare[0], held);
  EXPECT_EQ(rngdist::chunk_count(a), 1);
  // 16 bytes are two doubles; the float block below is 8 bytes for two floats. Each precision has
  // a block of its own, so a float call cannot use up a pending double pair.
  EXPECT_EQ(rngdist::chunk_of(a, JOX_CHUNK_DGAUSSIAN_SPARE)->size, 16u);
  float f;
  ASSERT_EQ(_joxsRngGaussian(1, a, 1, &f, 0.0f, 1.0f), 0);
  EXPECT_EQ(rngdist::chunk_count(a), 2);
  EXPECT_EQ(rngdist::chunk_of(a, JOX_CHUNK_SGAUSSIAN_SPARE)->size, 8u);
}

// The odd counts 3 and 5 leave a pair pending in both precisions. The continuation takes 7 doubles
// and 3 floats, each beginning with a cosine result, so a stream that lost its block would start
// with the sine of a new pair and differ from the first element on.
TEST(DistGaussian, PendingPairTravelsWithCopiesAndImages) {
  Stream s(JOX_BRNG_MT19937, {9});
  double x[3];
  ASSERT_EQ(_joxdRngGaussian(1, s, 3, x, 0.0, 1.0), 0);
  float f[5];
  ASSERT_EQ(_joxsRngGaussian(1, s, 5, f, 0.0f, 1.0f), 0);
  EXPECT_TRUE(rngdist::copy_and_image_continue_alike(s, [](JoxStream* stream) {
    std::vector<double> a(7);
    std::vector<float> fa(3);
    EXPECT_EQ(_joxdRngGaussian(1, stream, 7, a.data(), 0.0, 1.0), 0);
    EXPECT_EQ(_joxsRngGaussian(1, stream, 3, fa.data(), 0.0f, 1.0f), 0);
    return std::pair{a, fa};
  }));
}

// Abstract streams that deliver exact uniforms: 0 in the radius, -1 in
// method 2.
TEST(DistGaussian, ExactUniformsGiveTheReplacementValues) {
  static double dring[2] = {0.0, 0.25};  // u1 = 0, angle pi/2: z = radius
  // The callback reports a full ring without changing it, so the same numbers come round again
  // after each refill. It captures nothing, which lets it convert to a plain function pointer.
  auto refill = [](JoxStream*, int32_t*, void*, int32_t*, int32_t* nmax, int32_t*) -> int32_t { return *nmax; };
  JoxStream* d = nullptr;
  ASSERT_EQ(__joxdNewAbstractStream(&d, 2, dring, 0.0, 1.0, refill), 0);
  double z;
  ASSERT_EQ(_joxdRngGaussian(0, d, 1, &z, 0.0, 1.0), 0);
  // The logarithm of 0 is infinite, so a finite radius must take its place: sqrt(2 * 744.44) =
  // 38.586. With u2 = 0.25 the sine is 1 and the radius appears unchanged in z.
  EXPECT_NEAR(z, 38.586, 0.001);
  EXPECT_NEAR(z, std::sqrt(2 * 744.4400719213812), 1e-6);  // fast kernels
  ASSERT_EQ(_joxdRngGaussian(1, d, 1, &z, 0.0, 1.0), 0);
  EXPECT_NEAR(z, 38.586, 0.001);
  __joxDeleteStream(&d);
  static float sring[2] = {0.0f, 0.25f};
  JoxStream* s = nullptr;
  ASSERT_EQ(__joxsNewAbstractStream(&s, 2, sring, 0.0f, 1.0f, refill), 0);
  float f;
  ASSERT_EQ(_joxsRngGaussian(0, s, 1, &f, 0.0f, 1.0f), 0);
  EXPECT_NEAR(f, 14.372f, 0.001f);
  __joxDeleteStream(&s);
  // Method 2 draws on [-1, 1): the map of the abstract stream's [0, 1) gives -1 exactly.
  static double mring[1] = {0.0};
  JoxStream* m = nullptr;
  ASSERT_EQ(__joxdNewAbstractStream(&m, 1, mring, 0.0, 1.0, refill), 0);
  ASSERT_EQ(_joxdRngGaussian(2, m, 1, &z, 0.5, 2.0), 0);
  // Exact equality needs the same grouping as method2_reference: sqrt(2) * sigma first, then the
  // product, then the mean. Here -0.76705 * 2.82843 + 0.5 is about -1.6696, where the inverse
  // error function at -1 itself would be infinite.
  EXPECT_EQ(z, -0.7670519064056041 * (1.4142135623730951 * 2.0) + 0.5);
  EXPECT_NEAR(z, -1.085 * 2.0 + 0.5, 0.001);
  __joxDeleteStream(&m);
  static float smring[1] = {0.0f};
  ASSERT_EQ(__joxsNewAbstractStream(&s, 1, smring, 0.0f, 1.0f, refill), 0);
  ASSERT_EQ(_joxsRngGaussian(2, s, 1, &f, 0.0f, 1.0f), 0);
  EXPECT_EQ(f, -1.0837465524673462f * 1.4142135f);
  __joxDeleteStream(&s);
}

// A method word other than 0, 1, 2: -3, nothing drawn, written or attached.
TEST(DistGaussian, OtherMethodWordsAreRefused) {
  Stream s(JOX_BRNG_MT19937, {1}), ref(JOX_BRNG_MT19937, {1});
  // 0x40000001 has the low bits of method 1, so the list also checks that the whole word is
  // compared and not just its low part.
  for (int32_t method : {3, -1, 0x40000000, 0x40000001, 1000}) {
    double r[4] = {7, 7, 7, 7};
    float f[4] = {7, 7, 7, 7};
    EXPECT_EQ(_joxdRngGaussian(method, s, 4, r, 0.0, 1.0), -3);
    EXPECT_EQ(_joxsRngGaussian(method, s, 4, f, 0.0f, 1.0f), -3);
    const double t[4] = {1, 0, 0, 1}, a[2] = {0, 0};
    EXPECT_EQ(_joxdRngGaussianMV(method, s, 2, r, 2, 0, a, t), -3);
    // The same refusal is needed with d = 1, which gives the results of the univariate entry, as
    // well as with d = 2 above.
    EXPECT_EQ(_joxdRngGaussianMV(method, s, 4, r, 1, 0, a, t), -3);
    EXPECT_EQ(r[0], 7.0);
    EXPECT_EQ(f[3], 7.0f);
  }
  EXPECT_EQ(rngdist::chunk_count(s), 0);
  EXPECT_TRUE(rngdist::at_same_point(s, ref));
}

// A failed draw after the pending pair gave its result: the block is empty,
// so the next call does not read the half-used pair as a raw one.
TEST(DistGaussian, PendingPairIsSpentBeforeAFailedDraw) {
  static double ring[4] = {0.3, 0.6, 0.9, 0.1};
  static int refills = 0;
  // The first refill serves the ring's four numbers and later ones return 0, which makes the draw
  // fail. The counter is static because a lambda without captures cannot use an ordinary local.
  auto fail_second = [](JoxStream*, int32_t*, void*, int32_t*, int32_t* nmax, int32_t*) -> int32_t {
    return refills++ == 0 ? *nmax : 0;
  };
  // A static keeps its value when the test is repeated in one process, so it must be reset or the
  // very first refill would fail.
  refills = 0;
  JoxStream* s = nullptr;
  ASSERT_EQ(__joxdNewAbstractStream(&s, 4, ring, 0.0, 1.0, fail_second), 0);
  double r[3] = {9, 9, 9};
  ASSERT_EQ(_joxdRngGaussian(1, s, 1, r, 0.0, 1.0), 0);  // pair (0.3, 0.6) pending
  ASSERT_EQ(_joxdRngGaussian(1, s, 1, r + 1, 0.0, 1.0), 0);  // its cosine result
  ASSERT_EQ(_joxdRngGaussian(1, s, 1, r + 2, 0.0, 1.0), 0);  // pair (0.9, 0.1) pending
  // The ring is now used up and the pair (0.9, 0.1) is half spent. Of the next three results one
  // comes from that pair and two need new uniforms, which the stream refuses.
  double out[3] = {5, 5, 5};
  // The cosine result, then a draw the stream cannot serve.
  EXPECT_EQ(_joxdRngGaussian(1, s, 3, out, 0.0, 1.0), -1121);
  const double* spare = static_cast<const double*>(__joxSearchChunk(s, JOX_CHUNK_DGAUSSIAN_SPARE));
  EXPECT_EQ(spare[0], -1.0);
  EXPECT_EQ(spare[1], -1.0);
  // The cosine result was written unscaled; the rest is untouched.
  const double l = std::log(0.9);
  // With u1 = 0.9 the radius is sqrt(0.21072) = 0.4590 and the cosine of 0.2 pi is 0.8090, so
  // out[0] is about 0.3714.
  EXPECT_NEAR(out[0], std::sqrt(-(l + l)) * std::cos(6.283185307179586 * 0.1), 1e-7);
  EXPECT_EQ(out[1], 5.0);
  __joxDeleteStream(&s);
}

// ---- Multivariate --------------------------------------------------------------------------------

template <typename Real>
int32_t gaussian_mv(int32_t method, JoxStream* s, int32_t n, Real* r, int32_t d, int32_t storage, const Real* a,
                    const Real* t) {
  return qor_twins::rng::GaussianMV<Real>(method, s, n, r, d, storage, a, t);
}

// Each case runs the multivariate entry on one stream and draws n * d standard normals with the
// univariate entry on its twin. Vector k must be built from normals k * d to k * d + d - 1, which
// the loops recombine by hand.
template <typename Real>
void check_mv_examples() {
  for (int32_t method : {0, 1, 2}) {
    // d = 2, full: the 99 above the diagonal is never read.
    Stream s(JOX_BRNG_MT19937, {3}), z(JOX_BRNG_MT19937, {3});
    // The full factor is stored by rows: t[i * d + j] is row i, column j. The second component is
    // thus 0.5 z0 + 2 z1 - 20.
    const Real t[4] = {1, 99, Real(0.5), 2}, a[2] = {10, -20};
    std::vector<Real> r(2 * 50), n(2 * 50);
    ASSERT_EQ(gaussian_mv<Real>(method, s, 50, r.data(), 2, 0, a, t), 0);
    ASSERT_EQ(gaussian<Real>(method, z, 100, n.data(), Real(0), Real(1)), 0);
    for (int k = 0; k < 50; ++k) {
      EXPECT_EQ(r[2 * k], n[2 * k] + a[0]);
      EXPECT_EQ(r[2 * k + 1], (Real(0.5) * n[2 * k] + Real(2) * n[2 * k + 1]) + a[1]);
    }
    // d = 3, packed lower triangle by columns.
    Stream p(JOX_BRNG_MT19937, {4}), pz(JOX_BRNG_MT19937, {4});
    // Column 0 is 2, 0.5, -1, column 1 is 3, 0.25 and column 2 is 1.5. Row 1 therefore takes l[1]
    // and l[3], and row 2 takes l[2], l[4] and l[5].
    const Real l[6] = {2, Real(0.5), Real(-1), 3, Real(0.25), Real(1.5)}, m[3] = {1, 2, 3};
    std::vector<Real> x(3 * 40), w(3 * 40);
    ASSERT_EQ(gaussian_mv<Real>(method, p, 40, x.data(), 3, 1, m, l), 0);
    ASSERT_EQ(gaussian<Real>(method, pz, 120, w.data(), Real(0), Real(1)), 0);
    for (int k = 0; k < 40; ++k) {
      const Real* zk = &w[3 * k];
      EXPECT_EQ(x[3 * k], l[0] * zk[0] + m[0]);
      EXPECT_EQ(x[3 * k + 1], (l[1] * zk[0] + l[3] * zk[1]) + m[1]);
      // Three products can be summed in more than one order with different rounding, so this
      // component is compared within a tolerance, while the shorter rows above are exact.
      const double third = double(l[2]) * zk[0] + double(l[4]) * zk[1] + double(l[5]) * zk[2] + m[2];
      EXPECT_NEAR(x[3 * k + 2], third, sizeof(Real) == 8 ? 1e-13 : 1e-5);
    }
    // Diagonal: z t[i] + a[i], no product routine.
    Stream g(JOX_BRNG_MT19937, {5}), gz(JOX_BRNG_MT19937, {5});
    const Real diag[3] = {2, Real(0.5), Real(-1)};
    ASSERT_EQ(gaussian_mv<Real>(method, g, 40, x.data(), 3, 2, m, diag), 0);
    ASSERT_EQ(gaussian<Real>(method, gz, 120, w.data(), Real(0), Real(1)), 0);
    for (int k = 0; k < 120; ++k) EXPECT_EQ(x[k], w[k] * diag[k % 3] + m[k % 3]);
    // A storage word of 3: the standard normals stay.
    Stream o(JOX_BRNG_MT19937, {6}), oz(JOX_BRNG_MT19937, {6});
    ASSERT_EQ(gaussian_mv<Real>(method, o, 40, x.data(), 3, 3, m, diag), 0);
    ASSERT_EQ(gaussian<Real>(method, oz, 120, w.data(), Real(0), Real(1)), 0);
    // Neither the mean nor the factor is applied, although both are passed and the status is 0.
    EXPECT_EQ(x, w);
    // d = 1 is the univariate entry whatever the storage.
    for (int32_t storage : {0, 1, 2, 7}) {
      Stream u(JOX_BRNG_MT19937, {7}), uz(JOX_BRNG_MT19937, {7});
      // The single factor entry acts as the standard deviation, not the variance, because it
      // multiplies the normal directly.
      const Real a1 = Real(4), t1 = Real(0.5);
      ASSERT_EQ(gaussian_mv<Real>(method, u, 33, x.data(), 1, storage, &a1, &t1), 0);
      ASSERT_EQ(gaussian<Real>(method, uz, 33, w.data(), a1, t1), 0);
      for (int k = 0; k < 33; ++k) EXPECT_EQ(x[k], w[k]);
    }
  }
}

TEST(DistGaussianMV, StorageKinds) {
  check_mv_examples<double>();
  check_mv_examples<float>();
}

// Full factors above the threshold of the kernel-level product: T z + a
// against a long-double product.
TEST(DistGaussianMV, LargeFullFactors) {
  for (int32_t d : {10, 11, 17}) {
    std::mt19937 engine(static_cast<uint32_t>(d));
    std::uniform_real_distribution<double> coefficient(-1, 1);
    std::vector<double> t(static_cast<size_t>(d * d)), a(static_cast<size_t>(d));
    // The entries above the diagonal get nonzero values too. The reference sums stop at j = i, so
    // a product that used the upper part would miss the tolerance.
    for (double& v : t) v = coefficient(engine);
    for (double& v : a) v = coefficient(engine);
    Stream s(JOX_BRNG_MT19937, {8}), z(JOX_BRNG_MT19937, {8});
    const int32_t n = 25;
    std::vector<double> r(static_cast<size_t>(n * d)), w(static_cast<size_t>(n * d));
    ASSERT_EQ(_joxdRngGaussianMV(0, s, n, r.data(), d, 0, a.data(), t.data()), 0);
    ASSERT_EQ(_joxdRngGaussian(0, z, n * d, w.data(), 0.0, 1.0), 0);
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < d; ++i) {
        long double sum = a[i];
        for (int j = 0; j <= i; ++j) sum += static_cast<long double>(t[i * d + j]) * w[k * d + j];
        EXPECT_NEAR(r[k * d + i], static_cast<double>(sum), 1e-13) << d;
      }
    std::vector<float> tf(t.begin(), t.end()), af(a.begin(), a.end());
    std::vector<float> rf(static_cast<size_t>(n * d)), wf(static_cast<size_t>(n * d));
    Stream sf(JOX_BRNG_MT19937, {9}), zf(JOX_BRNG_MT19937, {9});
    ASSERT_EQ(_joxsRngGaussianMV(0, sf, n, rf.data(), d, 0, af.data(), tf.data()), 0);
    ASSERT_EQ(_joxsRngGaussian(0, zf, n * d, wf.data(), 0.0f, 1.0f), 0);
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < d; ++i) {
        // The float results are checked against a double sum over the float inputs, so the
        // tolerance covers the rounding of the tested product and not that of the reference.
        double sum = af[i];
        for (int j = 0; j <= i; ++j) sum += double(tf[i * d + j]) * wf[k * d + j];
        EXPECT_NEAR(rf[k * d + i], sum, 2e-5) << d;
      }
  }
}

TEST(DistGaussianMV, PendingPairAndEmptyDimensions) {
  // Method 1 with an odd n d: the next univariate call starts with the
  // cosine result of the pending pair.
  Stream s(JOX_BRNG_MT19937, {10}), z(JOX_BRNG_MT19937, {10});
  // An identity factor and a zero mean pass the normals through, so the vectors can be compared
  // with univariate draws directly.
  const double t[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, a[3] = {0, 0, 0};
  std::vector<double> r(15), w(16);
  ASSERT_EQ(_joxdRngGaussianMV(1, s, 5, r.data(), 3, 0, a, t), 0);
  ASSERT_NE(static_cast<const double*>(__joxSearchChunk(s, JOX_CHUNK_DGAUSSIAN_SPARE))[0], -1.0);
  double next;
  ASSERT_EQ(_joxdRngGaussian(1, s, 1, &next, 0.0, 1.0), 0);
  ASSERT_EQ(_joxdRngGaussian(1, z, 16, w.data(), 0.0, 1.0), 0);
  // 5 * 3 = 15 results end on the sine of the eighth pair. Its cosine is the sixteenth normal,
  // w[15] of the single call on the twin stream.
  EXPECT_EQ(next, w[15]);
  // d < 1: nothing drawn, status 0.
  Stream e(JOX_BRNG_MT19937, {11}), er(JOX_BRNG_MT19937, {11});
  double untouched = 3;
  EXPECT_EQ(_joxdRngGaussianMV(0, e, 4, &untouched, 0, 0, a, t), 0);
  EXPECT_EQ(_joxdRngGaussianMV(0, e, 4, &untouched, -2, 1, a, t), 0);
  // A count of zero or below behaves like an empty dimension, status 0 and no draw, so one double
  // is enough as the output buffer throughout.
  EXPECT_EQ(_joxdRngGaussianMV(0, e, 0, &untouched, 3, 0, a, t), 0);
  EXPECT_EQ(_joxdRngGaussianMV(0, e, -1, &untouched, 3, 1, a, t), 0);
  EXPECT_EQ(untouched, 3);
  EXPECT_TRUE(rngdist::at_same_point(e, er));
}

// The sample covariance of many vectors against T T^T (each entry within
// five standard errors), for the full and packed factors of one matrix.
TEST(DistGaussianMV, SampleCovarianceIsTTransposeT) {
  const int32_t d = 3, n = 200000;
  const double l[3][3] = {{2, 0, 0}, {0.5, 1, 0}, {-1, 0.25, 1.5}};
  // The 7s above the diagonal are filler: read by mistake, they would push the covariance far
  // outside the bounds.
  const double full[9] = {2, 7, 7, 0.5, 1, 7, -1, 0.25, 1.5};
  const double packed[6] = {2, 0.5, -1, 1, 0.25, 1.5};
  const double mean[3] = {1, -2, 3};
  double sigma[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Sigma is the product of l with its transpose. For example sigma[1][1] = 0.25 + 1 = 1.25
      // and sigma[2][1] = -0.5 + 0.25 = -0.25.
      sigma[i][j] = 0;
      for (int k = 0; k < 3; ++k) sigma[i][j] += l[i][k] * l[j][k];
    }
  for (int32_t storage : {0, 1}) {
    for (int32_t method : {0, 1, 2}) {
      // The fixed seed makes a statistical check repeatable: it gives the same outcome on each run
      // rather than failing now and then.
      Stream s(JOX_BRNG_MT19937, {static_cast<uint32_t>(100 + method)});
      std::vector<double> r(static_cast<size_t>(n) * d);
      ASSERT_EQ(_joxdRngGaussianMV(method, s, n, r.data(), d, storage, mean, storage == 0 ? full : packed), 0);
      double m[3] = {};
      for (int k = 0; k < n; ++k)
        for (int i = 0; i < d; ++i) m[i] += r[k * d + i] / n;
      // The standard error of a mean is sqrt(variance / n). For component 0 that is sqrt(4 /
      // 200000) = 0.0045, so the allowed gap is about 0.022.
      for (int i = 0; i < d; ++i) EXPECT_NEAR(m[i], mean[i], 5 * std::sqrt(sigma[i][i] / n));
      for (int i = 0; i < d; ++i)
        for (int j = 0; j <= i; ++j) {
          double c = 0;
          for (int k = 0; k < n; ++k) c += (r[k * d + i] - m[i]) * (r[k * d + j] - m[j]);
          // The divisor is n - 1 because the deviations are taken from the sample mean, not from
          // the known one.
          c /= n - 1;
          // This is the large-sample standard error of a covariance of normal variables. For entry
          // (0, 0) it is sqrt(32 / 200000) = 0.0126, which allows a gap of about 0.063.
          const double se = std::sqrt((sigma[i][i] * sigma[j][j] + sigma[i][j] * sigma[i][j]) / n);
          EXPECT_NEAR(c, sigma[i][j], 5 * se) << "storage " << storage << " method " << method << " (" << i << ", " << j << ")";
        }
    }
  }
}

}  // namespace
