// The threading-layer and core stand-ins called directly: BLAS, Cholesky,
// LAPACK, packed trmm, the no-pivot tridiagonal routines, failure injection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/siblings/linear_algebra_checks.h"
#include "tests/siblings/standin.h"

namespace {

using namespace sibling_checks;
using sibling_test::core;
using sibling_test::sequential;

TEST(SequentialStandIn, BlasMatchesHandResults) {
  const auto& library = sequential();
  check_syr<double>(library.entry<decltype(&qor_blas_dsyr)>("qor_blas_dsyr"));
  check_syr<float>(library.entry<decltype(&qor_blas_ssyr)>("qor_blas_ssyr"));
  check_syrk<double>(library.entry<decltype(&qor_blas_dsyrk)>("qor_blas_dsyrk"));
  check_syrk<float>(library.entry<decltype(&qor_blas_ssyrk)>("qor_blas_ssyrk"));
  check_gemm<double>(library.entry<decltype(&qor_blas_dgemm)>("qor_blas_dgemm"));
  check_gemm<float>(library.entry<decltype(&qor_blas_sgemm)>("qor_blas_sgemm"));
  check_gemv<double>(library.entry<decltype(&qor_blas_dgemv)>("qor_blas_dgemv"));
  check_gemv<float>(library.entry<decltype(&qor_blas_sgemv)>("qor_blas_sgemv"));
  // Called with 11 arguments, as the 32-bit forwarders do.
  check_trmm<double>(library.entry<SiblingXtrmmD>("qor_blas_dtrmm"), "dtrmm");
  check_trmm<float>(library.entry<SiblingXtrmmS>("qor_blas_strmm"), "strmm");
  check_packed_trmm<double>(library.entry<SiblingPtrmmD>("qor_blas_dptrmm"), "dptrmm");
  check_packed_trmm<float>(library.entry<SiblingPtrmmS>("qor_blas_sptrmm"), "sptrmm");
}

// Rank-k updates from several threads at once give the bits of one thread
// doing them in turn (the BLAS behind the stand-in is serial and keeps its
// work buffers unlocked).
TEST(SequentialStandIn, ConcurrentCallsGiveTheSerialResults) {
  auto ssyrk = sequential().entry<decltype(&qor_blas_ssyrk)>("qor_blas_ssyrk");
  auto dsyrk = sequential().entry<decltype(&qor_blas_dsyrk)>("qor_blas_dsyrk");
  constexpr int kThreads = 4;
  const int64_t p = 6, n = 3000;
  std::vector<float> xs(static_cast<size_t>(p * n * kThreads));
  std::vector<double> xd(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) xd[i] = xs[i] = static_cast<float>(i * 7919 % 1000) / 500.0f;
  auto work = [&](int t, float* cs, double* cd) {
    const float one = 1;
    const double oned = 1;
    for (int rep = 0; rep < 20; ++rep) {
      ssyrk("u", "n", &p, &n, &one, xs.data() + t * p * n, &p, &one, cs, &p, 1, 1);
      dsyrk("u", "n", &p, &n, &oned, xd.data() + t * p * n, &p, &oned, cd, &p, 1, 1);
    }
  };
  std::vector<std::vector<float>> serial_s(kThreads, std::vector<float>(36, 0));
  std::vector<std::vector<double>> serial_d(kThreads, std::vector<double>(36, 0));
  for (int t = 0; t < kThreads; ++t) work(t, serial_s[t].data(), serial_d[t].data());
  for (int round = 0; round < 10; ++round) {
    std::vector<std::vector<float>> cs(kThreads, std::vector<float>(36, 0));
    std::vector<std::vector<double>> cd(kThreads, std::vector<double>(36, 0));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t, cs[t].data(), cd[t].data());
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(cs[t], serial_s[t]) << "round " << round << " thread " << t;
      ASSERT_EQ(cd[t], serial_d[t]) << "round " << round << " thread " << t;
    }
  }
}

TEST(SequentialStandIn, PackedTrmmLargerThanTwo) {
  // 3 x 3 upper A = [[1, 2, 3], [0, 4, 5], [0, 0, 6]] packed by columns.
  auto ptrmm = sequential().entry<SiblingPtrmmD>("qor_blas_dptrmm");
  const double ap[6] = {1, 2, 4, 3, 5, 6};
  // Side L, no transpose: B (3 x 2) = [[1, 0], [1, 1], [0, 1]] gives
  // A B = [[3, 5], [4, 9], [0, 6]].
  double b[8] = {1, 1, 0, -7, 0, 1, 1, -7};
  const int64_t m = 3, n = 2, ldb = 4;
  const double alpha = 1;
  ptrmm("L", "U", "N", "N", &m, &n, &alpha, ap, b, &ldb);
  const double expected[8] = {3, 4, 0, -7, 5, 9, 6, -7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], expected[i]) << i;
  // Bad arguments leave B untouched.
  const int64_t bad_ldb = 2;
  ptrmm("L", "U", "N", "N", &m, &n, &alpha, ap, b, &bad_ldb);
  ptrmm("X", "U", "N", "N", &m, &n, &alpha, ap, b, &ldb);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], expected[i]) << i;
}

// ---- LAPACK -------------------------------------------------------------------

TEST(SequentialStandIn, CholeskyFactor) {
  check_potrf<double>(sequential().entry<decltype(&qor_lapack_dpotrf)>("qor_lapack_dpotrf"));
  check_potrf<float>(sequential().entry<decltype(&qor_lapack_spotrf)>("qor_lapack_spotrf"));
}

TEST(CoreStandIn, LapackMatchesHandResults) {
  const auto& library = core();
  check_trtri<double>(library.entry<decltype(&qor_lapack_dtrtri)>("qor_lapack_dtrtri"));
  check_trtri<float>(library.entry<decltype(&qor_lapack_strtri)>("qor_lapack_strtri"));
  check_syev<double>(library.entry<decltype(&qor_lapack_dsyev)>("qor_lapack_dsyev"));
  check_syev<float>(library.entry<decltype(&qor_lapack_ssyev)>("qor_lapack_ssyev"));
  check_potri<double>(library.entry<decltype(&qor_lapack_dpotri)>("qor_lapack_dpotri"));
  check_potri<float>(library.entry<decltype(&qor_lapack_spotri)>("qor_lapack_spotri"));
  check_spevd<double>(library.entry<decltype(&qor_lapack_dspevd)>("qor_lapack_dspevd"));
  check_spevd<float>(library.entry<decltype(&qor_lapack_sspevd)>("qor_lapack_sspevd"));
}

TEST(CoreStandIn, InjectedFailureReportsItsCode) {
  auto trtri = core().entry<decltype(&qor_lapack_dtrtri)>("qor_lapack_dtrtri");
  double a[4] = {2, 0, 3, 4};
  const int64_t n = 2;
  int64_t info = 0;
  core().fail_with("qor_lapack_dtrtri", 1, INT64_C(0x100000005));
  trtri("U", "N", &n, a, &n, &info, 1, 1);
  EXPECT_EQ(info, INT64_C(0x100000005));
  EXPECT_EQ(a[0], 2.0) << "nothing computed";
  core().fail_next("qor_lapack_dtrtri", 1);
  trtri("U", "N", &n, a, &n, &info, 1, 1);
  EXPECT_EQ(info, -1000) << "the default injected code";
  trtri("U", "N", &n, a, &n, &info, 1, 1);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(a[0], 0.5);
}

// ---- Tridiagonal ----------------------------------------------------------------

struct TridiagonalSystem {
  std::vector<double> dl, d, du, x;  // x: the exact solution
  const char* why;
};

// b = A x (or A^T x) in long double, rounded once.
std::vector<double> multiply(const TridiagonalSystem& s, bool transposed) {
  const size_t n = s.d.size();
  std::vector<double> b(n);
  for (size_t i = 0; i < n; ++i) {
    long double sum = static_cast<long double>(s.d[i]) * s.x[i];
    const std::vector<double>& below = transposed ? s.du : s.dl;  // A(i, i-1)
    const std::vector<double>& above = transposed ? s.dl : s.du;  // A(i, i+1)
    if (i > 0) sum += static_cast<long double>(below[i - 1]) * s.x[i - 1];
    if (i + 1 < n) sum += static_cast<long double>(above[i]) * s.x[i + 1];
    b[i] = static_cast<double>(sum);
  }
  return b;
}

std::vector<TridiagonalSystem> systems() {
  std::vector<TridiagonalSystem> all = {
      {{}, {4}, {}, {2.5}, "n = 1"},
      {{1}, {2, 3}, {1}, {1, -1}, "2 x 2, exact"},
      {{1, 2, 3}, {4, 5, 6, 7}, {-1, 1, -2}, {1, 2, 3, 4}, "4 x 4, unsymmetric"},
      {{3, -2}, {1, 8, 9}, {2, 1}, {-1, 0.5, 2}, "small first pivot, no pivoting needed"},
  };
  // 40 x 40 diagonally dominant, irrational entries.
  TridiagonalSystem big{{}, {}, {}, {}, "40 x 40 diagonally dominant"};
  for (int i = 0; i < 40; ++i) {
    big.d.push_back(4 + std::sin(i + 1.0));
    big.x.push_back(std::cos(0.3 * i));
    if (i < 39) {
      big.dl.push_back(std::sin(0.7 * i) - 0.2);
      big.du.push_back(std::cos(1.3 * i));
    }
  }
  all.push_back(big);
  return all;
}

template <typename Real>
std::vector<Real> as(const std::vector<double>& v) {
  return std::vector<Real>(v.begin(), v.end());
}

template <typename Real>
void check_tridiagonal_solves(const char* factor_name, const char* solve_name,
                              const char* factor_solve_name) {
  using Factor = void (*)(const int64_t*, Real*, Real*, Real*, int64_t*);
  using Solve = void (*)(const char*, const int64_t*, const int64_t*, const Real*, const Real*,
                         const Real*, Real*, const int64_t*, int64_t*, int32_t);
  using FactorSolve = void (*)(const int64_t*, const int64_t*, Real*, Real*, Real*, Real*,
                               const int64_t*, int64_t*);
  auto factor = sequential().entry<Factor>(factor_name);
  auto solve = sequential().entry<Solve>(solve_name);
  auto factor_solve = sequential().entry<FactorSolve>(factor_solve_name);
  for (const TridiagonalSystem& s : systems()) {
    const int64_t n = static_cast<int64_t>(s.d.size());
    const Real bound = tolerance<Real>() * 64;
    for (const char trans : {'N', 'T', 'c'}) {
      std::vector<Real> dl = as<Real>(s.dl), d = as<Real>(s.d), du = as<Real>(s.du);
      dl.resize(n);
      du.resize(n);
      int64_t info = -99;
      factor(&n, dl.data(), d.data(), du.data(), &info);
      ASSERT_EQ(info, 0) << s.why;
      // Two right-hand sides: b and 2 b, with ldb = n + 1.
      const std::vector<double> b = multiply(s, trans != 'N');
      const int64_t nrhs = 2, ldb = n + 1;
      std::vector<Real> rhs(ldb * nrhs, Real(-5));
      for (int64_t i = 0; i < n; ++i) {
        rhs[i] = static_cast<Real>(b[i]);
        rhs[ldb + i] = static_cast<Real>(2 * b[i]);
      }
      solve(&trans, &n, &nrhs, dl.data(), d.data(), du.data(), rhs.data(), &ldb, &info, 1);
      ASSERT_EQ(info, 0) << s.why;
      for (int64_t i = 0; i < n; ++i) {
        EXPECT_NEAR(rhs[i], s.x[i], bound) << s.why << " trans " << trans << " i " << i;
        EXPECT_NEAR(rhs[ldb + i], 2 * s.x[i], 2 * bound) << s.why << " second column";
      }
      EXPECT_EQ(rhs[n], Real(-5)) << "padding below the column untouched";
    }
    std::vector<Real> dl = as<Real>(s.dl), d = as<Real>(s.d), du = as<Real>(s.du);
    dl.resize(n);
    du.resize(n);
    std::vector<Real> rhs = as<Real>(multiply(s, false));
    const int64_t one = 1;
    int64_t info = -99;
    factor_solve(&n, &one, dl.data(), d.data(), du.data(), rhs.data(), &n, &info);
    ASSERT_EQ(info, 0) << s.why;
    for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(rhs[i], s.x[i], bound) << s.why << " factor+solve";
  }
}

TEST(SequentialStandIn, TridiagonalSolvesMatchExactSolutions) {
  check_tridiagonal_solves<double>("qor_lapack_ps_ddttrfb", "qor_lapack_ddttrsb",
                                   "qor_lapack_ps_ddtsvb");
  check_tridiagonal_solves<float>("qor_lapack_ps_sdttrfb", "qor_lapack_sdttrsb",
                                  "qor_lapack_ps_sdtsvb");
}

TEST(SequentialStandIn, TridiagonalZeroPivotAndBadArguments) {
  auto factor = sequential().entry<SiblingDttrfbD>("qor_lapack_ps_ddttrfb");
  auto solve = sequential().entry<SiblingDttrsbD>("qor_lapack_ddttrsb");
  auto factor_solve = sequential().entry<SiblingDtsvbD>("qor_lapack_ps_ddtsvb");
  const struct {
    std::vector<double> dl, d, du;
    int64_t info;
    const char* why;
  } pivots[] = {
      {{}, {0}, {}, 1, "n = 1, zero"},
      {{1}, {0, 1}, {1}, 1, "first pivot zero"},
      {{1}, {1, 1}, {1}, 2, "[[1,1],[1,1]]: second pivot 1 - 1*1 = 0"},
      {{2, 1}, {1, 2, 5}, {1, 1}, 2, "second pivot 2 - 2*1 = 0"},
      {{1, 1}, {2, 2, 2}, {2, 2}, 3, "pivots 2, 1, then 2 - 1*2 = 0"},
      {{}, {}, {}, 0, "n = 0"},
  };
  for (const auto& c : pivots) {
    const int64_t n = static_cast<int64_t>(c.d.size());
    std::vector<double> dl = c.dl, d = c.d, du = c.du;
    dl.resize(n + 1);
    du.resize(n + 1);
    d.resize(n + 1);
    int64_t info = -99;
    factor(&n, dl.data(), d.data(), du.data(), &info);
    EXPECT_EQ(info, c.info) << c.why;
    dl = c.dl, d = c.d, du = c.du;
    dl.resize(n + 1);
    du.resize(n + 1);
    d.resize(n + 1);
    std::vector<double> b(n + 1, 7.0);
    const int64_t one = 1, ldb = n > 0 ? n : 1;
    factor_solve(&n, &one, dl.data(), d.data(), du.data(), b.data(), &ldb, &info);
    EXPECT_EQ(info, c.info) << c.why << " (factor and solve)";
    if (c.info > 0) {
      EXPECT_EQ(b[0], 7.0) << "no solve after a zero pivot";
    }
  }

  double dl[2] = {1, 1}, d[3] = {4, 4, 4}, du[2] = {1, 1}, b[3] = {1, 1, 1};
  const int64_t three = 3, one = 1, minus_one = -1, two = 2;
  int64_t info = 0;
  const struct {
    const char* trans;
    const int64_t* n;
    const int64_t* nrhs;
    const int64_t* ldb;
    int64_t info;
  } solve_errors[] = {
      {"X", &three, &one, &three, -1}, {"N", &minus_one, &one, &three, -2},
      {"N", &three, &minus_one, &three, -3}, {"N", &three, &one, &two, -8},
  };
  for (const auto& c : solve_errors) {
    solve(c.trans, c.n, c.nrhs, dl, d, du, b, c.ldb, &info, 1);
    EXPECT_EQ(info, c.info);
  }
  factor(&minus_one, dl, d, du, &info);
  EXPECT_EQ(info, -1);
  factor_solve(&minus_one, &one, dl, d, du, b, &three, &info);
  EXPECT_EQ(info, -1);
  factor_solve(&three, &minus_one, dl, d, du, b, &three, &info);
  EXPECT_EQ(info, -2);
  factor_solve(&three, &one, dl, d, du, b, &two, &info);
  EXPECT_EQ(info, -7);
  for (double v : b) EXPECT_EQ(v, 1.0) << "bad arguments change nothing";
}

TEST(SequentialStandIn, ConcurrentSolvesShareOneFactorisation) {
  auto factor = sequential().entry<SiblingDttrfbD>("qor_lapack_ps_ddttrfb");
  auto solve = sequential().entry<SiblingDttrsbD>("qor_lapack_ddttrsb");
  const TridiagonalSystem s = systems().back();
  const int64_t n = static_cast<int64_t>(s.d.size());
  std::vector<double> dl = s.dl, d = s.d, du = s.du;
  int64_t info = -1;
  factor(&n, dl.data(), d.data(), du.data(), &info);
  ASSERT_EQ(info, 0);
  const std::vector<double> b = multiply(s, false);
  std::vector<std::vector<double>> results(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        std::vector<double> x(b);
        for (double& v : x) v *= (t + 1);
        const int64_t one = 1;
        int64_t local_info = -1;
        solve("N", &n, &one, dl.data(), d.data(), du.data(), x.data(), &n, &local_info, 1);
        if (local_info != 0) x.assign(n, NAN);
        results[t] = x;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t)
    for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(results[t][i], (t + 1) * s.x[i], 1e-12);
}

TEST(SequentialStandIn, InjectedFailures) {
  const auto& library = sequential();
  auto gemm = library.entry<decltype(&qor_blas_dgemm)>("qor_blas_dgemm");
  const double a[4] = {1, 3, 2, 4}, b[4] = {5, 7, 6, 8}, alpha = 1, beta = 0;
  double c[4] = {0, 0, 0, 0};
  const int64_t two = 2;
  library.fail_next("qor_blas_dgemm", 1);
  gemm("N", "N", &two, &two, &two, &alpha, a, &two, b, &two, &beta, c, &two, 1, 1);
  EXPECT_EQ(c[0], 0.0) << "skipped";
  gemm("N", "N", &two, &two, &two, &alpha, a, &two, b, &two, &beta, c, &two, 1, 1);
  EXPECT_EQ(c[0], 19.0);

  auto factor = library.entry<SiblingDttrfbD>("qor_lapack_ps_ddttrfb");
  double dl[1] = {1}, d[2] = {2, 3}, du[1] = {1};
  const int64_t n = 2;
  int64_t info = 0;
  library.fail_with("qor_lapack_ps_ddttrfb", 1, INT64_C(-0x7FFFFFFF0));
  factor(&n, dl, d, du, &info);
  EXPECT_EQ(info, INT64_C(-0x7FFFFFFF0));
  EXPECT_EQ(d[1], 3.0) << "nothing factored";

  auto bless = library.entry<decltype(&qor_dft_bless_node_omp)>("qor_dft_bless_node_omp");
  FourierDescriptor descriptor{};
  descriptor.magic = kFourierMagic;
  EXPECT_EQ(bless(&descriptor), 0);
  EXPECT_EQ(bless(nullptr), 5);
  descriptor.magic = 1;
  EXPECT_EQ(bless(&descriptor), 5);
  library.fail_with("qor_dft_bless_node_omp", 1, 7);
  descriptor.magic = kFourierMagic;
  EXPECT_EQ(bless(&descriptor), 7);
}

}  // namespace
