// Linear convolution: every method on small integers (exact), the lengths
// that select each method, random data against a long-double direct sum,
// argument checks, allocation failures at every point, and the small
// fixed-size cyclic kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "sigproc_test_support.h"
#include "tests/support/error_measure.h"

namespace {

using namespace sigproc_test;

template <typename T>
std::vector<long double> direct_sum(const std::vector<T>& a, const std::vector<T>& b) {
  std::vector<long double> r(a.size() + b.size() - 1, 0.0L);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) r[i + j] += static_cast<long double>(a[i]) * b[j];
  }
  return r;
}

template <typename T>
std::vector<T> small_integers(int64_t n, uint64_t seed) {
  Lcg g(seed);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(static_cast<int>(g.next() % 9) - 4);
  return v;
}

template <typename T>
std::vector<T> convolve(const std::vector<T>& a, const std::vector<T>& b, int32_t* status = nullptr) {
  Buffer<T> dst(static_cast<int64_t>(a.size() + b.size() - 1), 0, 256);
  const int32_t s = SpecOf<T>::convolve(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), dst.data());
  if (status) *status = s;
  EXPECT_EQ(s, 0);
  EXPECT_TRUE(dst.guards_intact()) << "exactly na + nb - 1 values are written";
  return dst.values();
}

// (na, nb) pairs that select every method: direct (N < 512 or S < 64, blocks
// of 4096 from L = 4096), one transform (L < 3 S), overlap-save.
struct LengthCase {
  int32_t na, nb;
  const char* method;
};
const LengthCase kCases[] = {
    {1, 1, "direct, one value"},
    {7, 3, "direct, plain loop"},
    {600, 63, "direct: N >= 512 but S < 64"},
    {300, 211, "direct: N < 512"},
    {5000, 10, "direct in blocks of 4096 and 904"},
    {9000, 63, "direct in three blocks"},
    {200, 400, "one transform of order 10"},
    {256, 257, "one transform of order 9"},
    {3000, 1001, "one transform of order 12"},
    {10000, 100, "overlap-save, M = 512, D = 413, 25 blocks"},
    {64, 5000, "overlap-save, swapped operands"},
    {3 * 500, 500, "overlap-save at L = 3 S"},
};

template <typename T>
void integers_are_exact() {
  for (const LengthCase& c : kCases) {
    const auto a = small_integers<T>(c.na, 3), b = small_integers<T>(c.nb, 4);
    const auto got = convolve(a, b);
    const auto want = direct_sum(a, b);
    for (size_t k = 0; k < want.size(); ++k) {
      // The FFT methods differ from the direct sums by rounding only: their
      // results round to the exact integers.
      ASSERT_EQ(std::nearbyint(static_cast<long double>(got[k])), want[k]) << c.method << " at " << k;
      ASSERT_LE(std::fabs(static_cast<long double>(got[k]) - want[k]), 0.05L) << c.method << " at " << k;
    }
  }
}
TEST(SigprocConvolve, SmallIntegersFloat) { integers_are_exact<float>(); }
TEST(SigprocConvolve, SmallIntegersDouble) { integers_are_exact<double>(); }

// The direct method is exact on small integers without rounding.
TEST(SigprocConvolve, DirectSumsAreExactSums) {
  for (const LengthCase& c : {kCases[2], kCases[3], kCases[4], kCases[5]}) {
    const auto a = small_integers<double>(c.na, 5), b = small_integers<double>(c.nb, 6);
    const auto got = convolve(a, b);
    const auto want = direct_sum(a, b);
    for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(static_cast<long double>(got[k]), want[k]) << c.method;
  }
}

// Random data within c log2(P) u |a|_2 |b|_2 of the long-double direct sum
// (per output, P the transform length of the method, 1 for direct sums).
template <typename T>
void random_data_within_bound() {
  const double u = sizeof(T) == 4 ? 0x1p-24 : 0x1p-53;
  double worst = 0;
  for (const LengthCase& c : kCases) {
    const auto a = random_values<T>(c.na, 10 + c.na), b = random_values<T>(c.nb, 20 + c.nb);
    const auto got = convolve(a, b);
    const auto want = direct_sum(a, b);
    long double na2 = 0, nb2 = 0;
    for (T v : a) na2 += static_cast<long double>(v) * v;
    for (T v : b) nb2 += static_cast<long double>(v) * v;
    const int64_t L = std::max(c.na, c.nb), S = std::min(c.na, c.nb), N = L + S - 1;
    int64_t P = 1;  // the transform length: N rounded up, or 4 S rounded up for overlap-save
    if (N >= 512 && S >= 64) {
      while (P < (L < 3 * S ? N : 4 * S)) P *= 2;
    }
    const double scale = std::max(1.0, std::log2(static_cast<double>(P))) * u *
                         static_cast<double>(sqrtl(na2) * sqrtl(nb2));
    double largest = 0;
    for (size_t k = 0; k < want.size(); ++k) {
      largest = qor_test::max_error(largest, static_cast<double>(qor_test::absolute_error(got[k], want[k])));
    }
    worst = qor_test::max_error(worst, largest / scale);
    EXPECT_LE(largest, 2.0 * scale) << c.method;
  }
  std::printf("largest error in units of log2(P) u |a| |b| (%s): c = %.3f\n", sizeof(T) == 4 ? "float" : "double",
              worst);
}
TEST(SigprocConvolve, RandomDataFloat) { random_data_within_bound<float>(); }
TEST(SigprocConvolve, RandomDataDouble) { random_data_within_bound<double>(); }

// Overlap-save block by block from the transform routines, forward through
// the blocks: the filter's spectrum once; for each block its segment of x
// copied and zero-padded, transformed, multiplied by that spectrum,
// transformed back, and its outputs copied. The spec is one of the call's own.
template <typename T>
std::vector<T> overlap_save_by_blocks(const std::vector<T>& x, const std::vector<T>& h) {
  using S = SpecOf<T>;
  const int64_t L = static_cast<int64_t>(x.size()), Sh = static_cast<int64_t>(h.size()), N = L + Sh - 1;
  int q = 1;
  while ((int64_t{1} << (q - 1)) < 2 * Sh) ++q;
  const int64_t M = int64_t{1} << q, D = M - Sh + 1;
  SpecHolder<T> spec(q, 2);
  EXPECT_EQ(spec.status(), 0);
  std::vector<T> H(M, T(0)), X(M), out(N);
  std::copy(h.begin(), h.end(), H.begin());
  EXPECT_EQ(S::forward(H.data(), H.data(), spec.get(), nullptr), 0);
  for (int64_t pos = 0; pos < N; pos += D) {
    const int64_t overlap = pos == 0 ? 0 : Sh - 1, from = pos - overlap;
    std::fill(X.begin(), X.end(), T(0));
    for (int64_t i = 0; i < overlap + D && from + i < L; ++i) X[i] = x[from + i];
    EXPECT_EQ(S::forward(X.data(), X.data(), spec.get(), nullptr), 0);
    EXPECT_EQ(S::multiply(H.data(), X.data(), static_cast<int32_t>(M)), 0);
    EXPECT_EQ(S::inverse(X.data(), X.data(), spec.get(), nullptr), 0);
    for (int64_t k = 0; k < D && pos + k < N; ++k) out[pos + k] = X[overlap + k];
  }
  return out;
}

// The overlap-save results have the bits of the blocks done one after the
// other as above, whatever order the convolution takes its blocks in and
// wherever it forms their outputs: one block, two whose result is shorter
// or longer than a transform (from N = 512, below which the sums are
// direct), blocks that end with the result or one value before or after
// it, and many blocks (up to several hundred, for 2^18
// bytes of outputs and more); into an array on or off its 16-byte boundary
// (guards intact), with ordinary values and with signed zeros, subnormals
// and huge values among them.
template <typename T>
void overlap_save_blocks() {
  for (const int64_t S : {64, 100, 1000}) {
    int q = 1;
    while ((int64_t{1} << (q - 1)) < 2 * S) ++q;
    const int64_t M = int64_t{1} << q, D = M - S + 1;
    const int64_t many = (int64_t{1} << 18) / (D * static_cast<int64_t>(sizeof(T)));
    std::vector<int64_t> lengths = {3 * S, D, M - S + 1 + 7, M - S, M - S + 1};
    for (const int64_t blocks : {int64_t{2}, int64_t{3}, int64_t{5}, many, many + 1, many + 2, 2 * many + 3}) {
      for (const int64_t delta : {int64_t{-1}, int64_t{0}, int64_t{1}}) lengths.push_back(blocks * D - S + 1 + delta);
    }
    for (const int64_t L : lengths) {
      if (L < 3 * S || L + S - 1 < 512) continue;  // the direct method below
      for (const bool specials : {false, true}) {
        auto x = random_values<T>(L, 40 + L), h = random_values<T>(S, 50 + S);
        if (specials) {
          // Finite results throughout: a NaN or an infinity spreads over
          // every output of its blocks.
          const T odd[] = {T(-0.0), -3 * std::numeric_limits<T>::denorm_min(), std::numeric_limits<T>::denorm_min(),
                           std::numeric_limits<T>::max() / T(1e6)};
          for (int i = 0; i < 4; ++i) x[(L / 5) * i + (L / 7)] = odd[i];
          h[S / 2] = std::numeric_limits<T>::denorm_min();
        }
        const auto want = overlap_save_by_blocks(x, h);
        for (const int offset : {0, static_cast<int>(sizeof(T)), 16}) {
          Buffer<T> dst(L + S - 1, offset, 256);
          ASSERT_EQ(SpecOf<T>::convolve(x.data(), static_cast<int32_t>(L), h.data(), static_cast<int32_t>(S),
                                        dst.data()),
                    0);
          EXPECT_TRUE(dst.guards_intact()) << L << " x " << S;
          EXPECT_TRUE(same_bits(dst.values(), want)) << L << " x " << S << " offset " << offset
                                                     << (specials ? " with specials" : "");
        }
      }
    }
  }
}
TEST(SigprocConvolve, OverlapSaveBlocksFloat) { overlap_save_blocks<float>(); }
TEST(SigprocConvolve, OverlapSaveBlocksDouble) { overlap_save_blocks<double>(); }

// na < nb gives the same result as the swapped call, bit for bit.
TEST(SigprocConvolve, OperandOrderDoesNotMatter) {
  for (const LengthCase& c : kCases) {
    const auto a = random_values<float>(c.na, 1), b = random_values<float>(c.nb, 2);
    EXPECT_TRUE(same_bits(convolve(a, b), convolve(b, a))) << c.method;
    const auto da = random_values<double>(c.na, 1), db = random_values<double>(c.nb, 2);
    EXPECT_TRUE(same_bits(convolve(da, db), convolve(db, da))) << c.method;
  }
}

// The block boundary of the blocked direct method: outputs 4096 .. 4104 take
// contributions from both blocks of 5000 x 10.
TEST(SigprocConvolve, BlockBoundaryOutputs) {
  std::vector<double> a(5000, 1.0), b(10, 1.0);
  const auto got = convolve(a, b);
  for (int k = 4090; k <= 4110; ++k) EXPECT_EQ(got[k], 10.0) << k;
  EXPECT_EQ(got[0], 1.0);
  EXPECT_EQ(got[5008], 1.0);
}

TEST(SigprocConvolve, ArgumentChecksFirstAndWriteNothing) {
  float a[4] = {1, 2, 3, 4}, d[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  double da[4] = {1, 2, 3, 4}, dd[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(sigp_sConvolve(a, 0, a, 4, nullptr), SIGP_STATUS_NULLPTR);  // -8 before -6
  EXPECT_EQ(sigp_sConvolve(nullptr, 4, a, 4, d), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sConvolve(a, 4, nullptr, 4, d), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sConvolve(a, 0, a, 4, d), SIGP_STATUS_BADSIZE);
  EXPECT_EQ(sigp_sConvolve(a, 4, a, -1, d), SIGP_STATUS_BADSIZE);
  EXPECT_EQ(sigp_dConvolve(da, 0, da, 0, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_dConvolve(da, 4, da, 0, dd), SIGP_STATUS_BADSIZE);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(d[i] == 9 && dd[i] == 9);
  EXPECT_EQ(sigp_sConvolve(a, 1, a + 1, 1, d), 0);
  EXPECT_EQ(d[0], 2.0f);
  EXPECT_EQ(d[1], 9.0f);
}

// ---- Allocation failures ---------------------------------------------------------------------
int g_calls = 0, g_fail_at = 0, g_live = 0;
void* failing_allocate(size_t bytes) {
  if (++g_calls == g_fail_at) return nullptr;
  ++g_live;
  return std::malloc(bytes);
}
void counting_free(void* p) {
  if (p) --g_live;
  std::free(p);
}

// Fails the k-th allocation for every k that a call makes (spec block, init
// buffer, scratch): each returns -9 and leaves nothing allocated, except
// that a spec built before the scratch was refused stays kept for later
// calls. Then the kept spec serves: one allocation (the scratch) per call,
// which fails cleanly too. Every test runs in a process of its own, so the
// lengths' order has no kept spec at the start.
template <typename T>
void every_allocation_fails_cleanly(int32_t na, int32_t nb, int building_allocations) {
  const auto a = random_values<T>(na, 1), b = random_values<T>(nb, 2);
  std::vector<T> dst(na + nb - 1);
  const SigpAllocHooks saved = sigp_AllocHooks;
  sigp_AllocHooks.allocate = failing_allocate;
  sigp_AllocHooks.free = counting_free;
  for (int k = 1; k <= building_allocations; ++k) {
    g_calls = 0, g_fail_at = k, g_live = 0;
    EXPECT_EQ(SpecOf<T>::convolve(a.data(), na, b.data(), nb, dst.data()), SIGP_STATUS_MEMALLOC)
        << na << " x " << nb << ", allocation " << k << " failing";
    EXPECT_EQ(g_calls, k) << na << " x " << nb << ": nothing tried after the failure";
    // The spec is complete once the scratch is asked for.
    EXPECT_EQ(g_live, k == building_allocations ? 1 : 0) << na << " x " << nb << ", allocation " << k;
  }
  const int kept_allocations = building_allocations > 0 ? 1 : 0;
  g_calls = 0, g_fail_at = 0, g_live = 0;
  EXPECT_EQ(SpecOf<T>::convolve(a.data(), na, b.data(), nb, dst.data()), 0);
  EXPECT_EQ(g_calls, kept_allocations) << na << " x " << nb;
  EXPECT_EQ(g_live, 0);
  const auto want = direct_sum(a, b);
  for (size_t k = 0; k < dst.size(); ++k)
    ASSERT_NEAR(static_cast<double>(dst[k]), want[k], 1e-3 * (1 + std::fabs(want[k]))) << k;
  if (kept_allocations > 0) {
    g_calls = 0, g_fail_at = 1, g_live = 0;
    EXPECT_EQ(SpecOf<T>::convolve(a.data(), na, b.data(), nb, dst.data()), SIGP_STATUS_MEMALLOC);
    EXPECT_EQ(g_live, 0);
  }
  sigp_AllocHooks = saved;
}

TEST(SigprocConvolve, AllocationFailures) {
  // Order 10 (no init buffer): spec block and scratch; order 12 and the
  // overlap-save order 11: spec block, init buffer, scratch.
  every_allocation_fails_cleanly<float>(200, 400, 2);
  every_allocation_fails_cleanly<double>(200, 400, 2);
  every_allocation_fails_cleanly<float>(3000, 1001, 3);
  every_allocation_fails_cleanly<double>(3000, 1001, 3);
  every_allocation_fails_cleanly<float>(20000, 300, 3);
  every_allocation_fails_cleanly<double>(20000, 300, 3);
  // The direct method allocates nothing.
  every_allocation_fails_cleanly<float>(600, 63, 0);
}

// Orders above the kept ones: the spec is built and retired within each
// call, which then leaves nothing behind. 2^17 <= N = 70000 + 60000 - 1.
TEST(SigprocConvolve, LargeOrderSpecIsNotKept) {
  const int32_t na = 70000, nb = 60000;
  const auto a = random_values<double>(na, 3), b = random_values<double>(nb, 4);
  std::vector<double> dst(na + nb - 1);
  const SigpAllocHooks saved = sigp_AllocHooks;
  sigp_AllocHooks.allocate = failing_allocate;
  sigp_AllocHooks.free = counting_free;
  for (int round = 0; round < 2; ++round) {
    g_calls = 0, g_fail_at = 0, g_live = 0;
    EXPECT_EQ(sigp_dConvolve(a.data(), na, b.data(), nb, dst.data()), 0);
    EXPECT_EQ(g_calls, 3) << round;  // spec block, init buffer, scratch every time
    EXPECT_EQ(g_live, 0) << round;
  }
  sigp_AllocHooks = saved;
  // The first and last outputs are single products.
  EXPECT_NEAR(dst.front(), a.front() * b.front(), 1e-9);
  EXPECT_NEAR(dst.back(), a.back() * b.back(), 1e-9);
}

// ---- One convolution prepared for several operand pairs ---------------------------------------
// Every method's lengths, four operand pairs on one preparation: each result
// has the bits of the one-off convolution of the same pair, and the
// preparation takes the memory of one convolution, once.
template <typename T>
void prepared_equals_one_off() {
  const SigpAllocHooks saved = sigp_AllocHooks;
  for (const LengthCase& c : kCases) {
    std::vector<std::vector<T>> as, bs;
    for (uint64_t seed = 0; seed < 4; ++seed) {
      as.push_back(random_values<T>(c.na, 10 + seed));
      bs.push_back(random_values<T>(c.nb, 20 + seed));
    }
    // The lengths' spec is kept from the first convolution on; both counts
    // below are of calls that find it kept.
    (void)convolve(as[0], bs[0]);
    sigp_AllocHooks.allocate = failing_allocate;
    sigp_AllocHooks.free = counting_free;
    g_calls = 0, g_fail_at = 0, g_live = 0;
    std::vector<std::vector<T>> got;
    {
      SigpConvolution<T> prepared;
      ASSERT_EQ(prepared.prepare(c.na, c.nb), 0) << c.method;
      for (size_t i = 0; i < as.size(); ++i) {
        Buffer<T> dst(static_cast<int64_t>(c.na) + c.nb - 1, 0, 256);
        EXPECT_EQ(prepared.run(as[i].data(), bs[i].data(), dst.data()), 0) << c.method;
        EXPECT_TRUE(dst.guards_intact()) << c.method;
        got.push_back(dst.values());
      }
    }
    const int prepared_allocations = g_calls;
    EXPECT_EQ(g_live, 0) << c.method;
    g_calls = 0;
    const auto one_off = convolve(as[0], bs[0]);
    EXPECT_EQ(prepared_allocations, g_calls) << c.method;
    sigp_AllocHooks = saved;
    for (size_t i = 0; i < as.size(); ++i)
      EXPECT_TRUE(same_bits(got[i], i == 0 ? one_off : convolve(as[i], bs[i]))) << c.method << " pair " << i;
  }
}
TEST(SigprocConvolve, PreparedEqualsOneOffFloat) { prepared_equals_one_off<float>(); }
TEST(SigprocConvolve, PreparedEqualsOneOffDouble) { prepared_equals_one_off<double>(); }

// Two operands of each length kept for their four products: every product
// a_i * b_j has the bits of the one-off convolution of a_i and b_j, by every
// method, with the longer operand first or second, and dst gets exactly
// na + nb - 1 values.
template <typename T>
void kept_equals_one_off() {
  for (const LengthCase& c : kCases) {
    const std::vector<T> a[2] = {random_values<T>(c.na, 40), random_values<T>(c.na, 41)};
    const std::vector<T> b[2] = {random_values<T>(c.nb, 50), random_values<T>(c.nb, 51)};
    SigpConvolution<T> prepared;
    ASSERT_EQ(prepared.prepare(c.na, c.nb), 0) << c.method;
    ASSERT_EQ(prepared.keep(a[0].data(), a[1].data(), b[0].data(), b[1].data()), 0) << c.method;
    // The order of the four runs of the complex product, then again.
    const int order[8][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (const auto& ij : order) {
      Buffer<T> dst(static_cast<int64_t>(c.na) + c.nb - 1, 0, 256);
      ASSERT_EQ(prepared.run_kept(ij[0], ij[1], dst.data()), 0) << c.method;
      EXPECT_TRUE(dst.guards_intact()) << c.method;
      EXPECT_TRUE(same_bits(dst.values(), convolve(a[ij[0]], b[ij[1]])))
          << c.method << " a" << ij[0] << " * b" << ij[1];
    }
    // Combined into a result already there: r - a_i * b_j or r + a_i * b_j,
    // one rounding of the one-off convolution's values.
    for (const auto& ij : order) {
      for (const bool subtract : {true, false}) {
        const int64_t n = static_cast<int64_t>(c.na) + c.nb - 1;
        const auto r = random_values<T>(n, 60 + ij[0] + 2 * ij[1]);
        const auto full = convolve(a[ij[0]], b[ij[1]]);
        std::vector<T> want(n);
        for (int64_t m = 0; m < n; ++m) want[m] = subtract ? r[m] - full[m] : r[m] + full[m];
        Buffer<T> dst(n, 0, 256);
        dst.fill(r);
        ASSERT_EQ(prepared.run_kept_combined(ij[0], ij[1], dst.data(), subtract), 0) << c.method;
        EXPECT_TRUE(dst.guards_intact()) << c.method;
        EXPECT_TRUE(same_bits(dst.values(), want)) << c.method << (subtract ? " minus" : " plus");
      }
    }
  }
  SigpConvolution<T> unprepared;
  T out[1] = {T(5)};
  EXPECT_EQ(unprepared.run_kept_combined(0, 0, out, true), SIGP_STATUS_BADSIZE);
  EXPECT_EQ(out[0], T(5));
}
TEST(SigprocConvolve, KeptEqualsOneOffFloat) { kept_equals_one_off<float>(); }
TEST(SigprocConvolve, KeptEqualsOneOffDouble) { kept_equals_one_off<double>(); }

TEST(SigprocConvolve, PreparedChecks) {
  float a[4] = {1, 2, 3, 4}, d[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  SigpConvolution<float> unprepared;
  EXPECT_EQ(unprepared.run(a, a, d), SIGP_STATUS_BADSIZE);
  SigpConvolution<float> prepared;
  EXPECT_EQ(prepared.prepare(0, 4), SIGP_STATUS_BADSIZE);
  EXPECT_EQ(prepared.prepare(4, -1), SIGP_STATUS_BADSIZE);
  EXPECT_EQ(prepared.run(a, a, d), SIGP_STATUS_BADSIZE);
  ASSERT_EQ(prepared.prepare(4, 3), 0);
  EXPECT_EQ(prepared.run(nullptr, a, d), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(prepared.run(a, a, nullptr), SIGP_STATUS_NULLPTR);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], 9.0f);
  // (1, 2, 3, 4) * (1, 2, 3) = (1, 4, 10, 16, 17, 12).
  ASSERT_EQ(prepared.run(a, a, d), 0);
  const float want[8] = {1, 4, 10, 16, 17, 12, 9, 9};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], want[i]) << i;
  // A failed preparation of an FFT method leaves nothing behind but the
  // kept spec and reports the allocator's failure: the spec block, then the
  // scratch refused (the spec then stays kept), then the scratch refused with
  // the spec kept.
  const SigpAllocHooks saved = sigp_AllocHooks;
  sigp_AllocHooks.allocate = failing_allocate;
  sigp_AllocHooks.free = counting_free;
  const int fail_at[3] = {1, 2, 1}, live_after[3] = {0, 1, 0};
  for (int t = 0; t < 3; ++t) {
    g_calls = 0, g_fail_at = fail_at[t], g_live = 0;
    {
      SigpConvolution<double> failing;
      EXPECT_EQ(failing.prepare(200, 400), SIGP_STATUS_MEMALLOC) << t;
    }
    EXPECT_EQ(g_live, live_after[t]) << t;
  }
  sigp_AllocHooks = saved;
}

// ---- Direct kernels and the fixed-size cyclic kernels -------------------------------------------
TEST(SigprocConvolve, DirectKernelAccumulates) {
  for (int n : {1, 5, 8, 9, 33, 100}) {
    for (int m : {1, 2, 3, 4, 5, 7, 8, 13}) {
      const auto x = small_integers<float>(n, 7), h = small_integers<float>(m, 8);
      std::vector<float> d(n + m - 1, 1.0f);  // accumulated on top of what is there
      sigp_sConvolveDirect(x.data(), n, h.data(), m, d.data());
      const auto want = direct_sum(x, h);
      for (int k = 0; k < n + m - 1; ++k) ASSERT_EQ(d[k], 1.0f + static_cast<float>(want[k])) << n << " " << m;
      const auto dx = small_integers<double>(n, 7), dh = small_integers<double>(m, 8);
      std::vector<double> dd(n + m - 1, 0.0);
      sigp_dConvolveDirect(dx.data(), n, dh.data(), m, dd.data());
      for (int k = 0; k < n + m - 1; ++k) ASSERT_EQ(dd[k], static_cast<double>(want[k]));
    }
  }
}

// Arrays off their element alignment take the plain loop; the sums are the
// same (results read back as bytes).
TEST(SigprocConvolve, DirectKernelAtAnyByteOffset) {
  const auto x = small_integers<float>(40, 7), h = small_integers<float>(9, 8);
  const auto want = direct_sum(x, h);
  for (int offset : {0, 1, 2, 3, 5}) {
    Buffer<float> xs(40, offset), hs(9, 3 - offset % 3), d(48, offset);
    xs.fill(x), hs.fill(h);
    std::vector<float> zeros(48, 0.0f);
    d.fill(zeros);
    sigp_sConvolveDirect(xs.data(), 40, hs.data(), 9, d.data());
    for (int k = 0; k < 48; ++k) {
      float v;
      std::memcpy(&v, reinterpret_cast<const unsigned char*>(d.data()) + 4 * k, 4);
      ASSERT_EQ(v, k < 48 ? static_cast<float>(want[k]) : 0.0f) << offset << " " << k;
    }
    EXPECT_TRUE(d.guards_intact());
  }
}

TEST(SigprocConvolve, CyclicKernels) {
  for (int offset : {0, 1, 2}) {
    std::vector<float> storage(40);
    const auto c = random_values<float>(8, 1), q = random_values<float>(8, 2);
    float* cp = storage.data() + offset;
    float* qp = storage.data() + 12 + offset;
    float* rp = storage.data() + 24 + offset;
    std::copy(c.begin(), c.end(), cp);
    std::copy(q.begin(), q.end(), qp);
    sigp_sCyclicConv8(cp, qp, rp);
    for (int k = 0; k < 8; ++k) {
      float want = c[0] * q[k % 8];
      for (int j = 1; j < 8; ++j) want = want + c[j] * q[(k - j + 8) % 8];
      EXPECT_EQ(rp[k], want) << k;
    }
    sigp_sCyclicConv4Pairs(cp, qp, rp);
    for (int k = 0; k < 4; ++k) {
      for (int part = 0; part < 2; ++part) {
        float want = c[0] * q[2 * k + part];
        for (int j = 1; j < 4; ++j) want = want + c[j] * q[2 * ((k - j + 4) % 4) + part];
        EXPECT_EQ(rp[2 * k + part], want) << k;
      }
    }
  }
  const int16_t c[8] = {1000, -2000, 3000, 32767, -32768, 7, 0, 12};
  const int16_t q[8] = {300, 400, -500, 600, 32767, -1, 2, -32768};
  for (int32_t scale : {0, 1, 4, 15, 31, 40, -1, -3, -20, -40}) {
    int16_t r[8];
    sigp_wCyclicConv8Scaled(c, q, r, scale);
    for (int k = 0; k < 8; ++k) {
      int64_t sum = 0;
      for (int j = 0; j < 8; ++j) sum += int64_t{c[j]} * q[(k - j + 8) % 8];
      const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(sum));
      int64_t shifted = wrapped;
      if (scale > 0) shifted = wrapped >> std::min(scale, 31);
      if (scale < 0) shifted = scale <= -32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(wrapped) << -scale);
      const int64_t saturated = std::max<int64_t>(-32768, std::min<int64_t>(32767, shifted));
      EXPECT_EQ(r[k], saturated) << "scale " << scale << " k " << k;
    }
  }
}

}  // namespace
