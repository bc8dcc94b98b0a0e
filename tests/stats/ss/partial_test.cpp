// Partial covariance and correlation, both precisions: the checks in their
// order, the one-variable closed form, random cases against a long-double
// Schur complement, a correlation source with variances on its diagonal,
// every storage form, and the failures of the factorisation and inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/stats/ss/matrix_test_support.h"

namespace {

using namespace ss_matrix_test;
using ss_test::Buffer;

template <typename Real>
class Partial : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Partial, Reals);

constexpr int64_t kBoth = JOX_SS_PARTIAL_COVARIANCE | JOX_SS_PARTIAL_CORRELATION;

// A random symmetric positive definite matrix B B^T + I, p x p, row-major,
// rounded to float so that both precisions read the same numbers.
std::vector<double> random_covariance(int p, uint32_t seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> b(static_cast<size_t>(p * p)), s(static_cast<size_t>(p * p));
  for (double& v : b) v = u(g);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) {
      double t = i == j ? 1.0 : 0.0;
      for (int k = 0; k < p; ++k) t += b[static_cast<size_t>(i * p + k)] * b[static_cast<size_t>(j * p + k)];
      s[static_cast<size_t>(i * p + j)] = t;
    }
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < i; ++j) s[static_cast<size_t>(j * p + i)] = s[static_cast<size_t>(i * p + j)] = static_cast<float>(s[static_cast<size_t>(i * p + j)]);
  for (int i = 0; i < p; ++i) s[static_cast<size_t>(i * p + i)] = static_cast<float>(s[static_cast<size_t>(i * p + i)]);
  return s;
}

// Sigma_YY - Sigma_YZ Sigma_ZZ^-1 Sigma_ZY in long double, by Gauss-Jordan
// elimination of the Z block; k x k row-major.
std::vector<long double> schur(const std::vector<double>& s, int p, const std::vector<int64_t>& index) {
  std::vector<int> y, z;
  for (int j = 0; j < p; ++j) {
    if (index[static_cast<size_t>(j)] == 1) y.push_back(j);
    if (index[static_cast<size_t>(j)] == -1) z.push_back(j);
  }
  const size_t k = y.size(), q = z.size(), w = q + k;
  // [S_ZZ | S_ZY] eliminated to [I | S_ZZ^-1 S_ZY].
  std::vector<long double> m(q * w);
  for (size_t a = 0; a < q; ++a) {
    for (size_t b = 0; b < q; ++b) m[a * w + b] = s[static_cast<size_t>(z[a] * p + z[b])];
    for (size_t b = 0; b < k; ++b) m[a * w + q + b] = s[static_cast<size_t>(z[a] * p + y[b])];
  }
  for (size_t c = 0; c < q; ++c) {
    const long double pivot = m[c * w + c];
    for (size_t b = 0; b < w; ++b) m[c * w + b] /= pivot;
    for (size_t a = 0; a < q; ++a) {
      if (a == c) continue;
      const long double f = m[a * w + c];
      for (size_t b = 0; b < w; ++b) m[a * w + b] -= f * m[c * w + b];
    }
  }
  std::vector<long double> out(k * k);
  for (size_t a = 0; a < k; ++a)
    for (size_t b = 0; b < k; ++b) {
      long double t = s[static_cast<size_t>(y[a] * p + y[b])];
      for (size_t c = 0; c < q; ++c) t -= s[static_cast<size_t>(y[a] * p + z[c])] * m[c * w + q + b];
      out[a * k + b] = t;
    }
  return out;
}

// A task with a source matrix (covariance or correlation) and both outputs.
template <typename Real>
struct Setup {
  uint32_t width;
  Ints p, index, srcWord, covWord, corWord;
  ss_test::Task task;
  Buffer<Real> src, cov, cor;
  Setup(int dim, const std::vector<int64_t>& idx, const std::vector<double>& full, int64_t srcForm,
        int64_t covForm, int64_t corForm, uint32_t w, bool sourceIsCov = true)
      : width(w), p({dim}, w), index(idx, w), srcWord({srcForm}, w), covWord({covForm}, w), corWord({corForm}, w) {
    int64_t k = 0;
    for (int64_t v : idx) k += v == 1;
    src = Buffer<Real>(to_storage<Real>(full, dim, srcForm & 2 ? 2 : srcForm & 1 ? 1 : 0), 4);
    cov = Buffer<Real>(static_cast<size_t>(k * k > 0 ? k * k : 1), 2);
    cor = Buffer<Real>(static_cast<size_t>(k * k > 0 ? k * k : 1), 6);
    cov.fill(Real(-7));
    cor.fill(Real(-7));
    EXPECT_EQ(Api<Real>::new_task(&task.task, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr, w), 0);
    JoxSSTask* t = task.get();
    EXPECT_EQ(Api<Real>::edit(t, sourceIsCov ? JOX_SS_ED_COV : JOX_SS_ED_COR, src.data()), 0);
    EXPECT_EQ(__joxiSSEditTask(t, sourceIsCov ? JOX_SS_ED_COV_STORAGE : JOX_SS_ED_COR_STORAGE, srcWord.data()), 0);
    EXPECT_EQ(__joxiSSEditTask(t, JOX_SS_ED_PARTIAL_INDICES, index.data()), 0);
    EXPECT_EQ(Api<Real>::edit(t, JOX_SS_ED_PARTIAL_COV, cov.data()), 0);
    EXPECT_EQ(__joxiSSEditTask(t, JOX_SS_ED_PARTIAL_COV_STORAGE, covWord.data()), 0);
    EXPECT_EQ(Api<Real>::edit(t, JOX_SS_ED_PARTIAL_COR, cor.data()), 0);
    EXPECT_EQ(__joxiSSEditTask(t, JOX_SS_ED_PARTIAL_COR_STORAGE, corWord.data()), 0);
  }
  int32_t run(int64_t estimates = kBoth, int64_t method = JOX_SS_METHOD_RAW_SUMS) {
    return Api<Real>::partial(task.get(), estimates, method, nullptr);
  }
};

TYPED_TEST(Partial, ChecksInOrder) {
  using Real = TypeParam;
  EXPECT_EQ(Api<Real>::partial(nullptr, kBoth, 1, nullptr), JOX_SS_ERROR_NULL_TASK);
  const std::vector<double> s = random_covariance(3, 1);
  for (uint32_t width : {0u, 1u}) {
    // Which task fields are set: covariance, its word, correlation, its
    // word, index, partial covariance, its word, partial correlation, its word.
    struct Case {
      const char* why;
      bool fields[9];
      int64_t estimates, method;
      std::vector<int64_t> index;
      int32_t want;
    } cases[] = {
        {"covariance without storage", {1, 0, 1, 1, 1, 1, 1, 1, 1}, kBoth, 1, {1, 1, -1}, JOX_SS_ERROR_STORAGE_POINTER},
        {"neither source", {0, 1, 0, 1, 1, 1, 1, 1, 1}, kBoth, 1, {1, 1, -1}, JOX_SS_ERROR_COV},
        {"correlation without storage", {0, 1, 1, 0, 1, 1, 1, 1, 1}, kBoth, 1, {1, 1, -1}, JOX_SS_ERROR_STORAGE_POINTER},
        {"correlation source", {0, 0, 1, 1, 1, 1, 1, 1, 1}, kBoth, 1, {1, 1, -1}, 0},
        {"no index", {1, 1, 0, 0, 0, 1, 1, 1, 1}, kBoth, 1, {1, 1, -1}, JOX_SS_ERROR_PARTIAL_INDICES},
        {"no partial covariance", {1, 1, 0, 0, 1, 0, 0, 1, 1}, kBoth, 1, {1, 1, -1}, JOX_SS_ERROR_PARTIAL_COV},
        {"partial covariance not asked", {1, 1, 0, 0, 1, 0, 0, 1, 1}, JOX_SS_PARTIAL_CORRELATION, 1, {1, 1, -1}, 0},
        {"no partial covariance storage", {1, 1, 0, 0, 1, 1, 0, 1, 1}, kBoth, 1, {1, 1, -1}, JOX_SS_ERROR_STORAGE_POINTER},
        {"no partial correlation", {1, 1, 0, 0, 1, 1, 1, 0, 0}, kBoth, 1, {1, 1, -1}, JOX_SS_ERROR_PARTIAL_COR},
        {"partial correlation not asked", {1, 1, 0, 0, 1, 1, 1, 0, 0}, JOX_SS_PARTIAL_COVARIANCE, 1, {1, 1, -1}, 0},
        {"no partial correlation storage", {1, 1, 0, 0, 1, 1, 1, 1, 0}, kBoth, 1, {1, 1, -1}, JOX_SS_ERROR_STORAGE_POINTER},
        {"method without 0x1", {1, 1, 0, 0, 1, 1, 1, 1, 1}, kBoth, 0x2 | 0x4, {1, 1, -1}, JOX_SS_ERROR_METHOD},
        {"no conditioning variable", {1, 1, 0, 0, 1, 1, 1, 1, 1}, kBoth, 1, {1, 1, 1}, JOX_SS_ERROR_PARTIAL_SETS},
        {"no kept variable", {1, 1, 0, 0, 1, 1, 1, 1, 1}, kBoth, 1, {-1, -1, 0}, JOX_SS_ERROR_PARTIAL_SETS},
        {"neither set", {1, 1, 0, 0, 1, 1, 1, 1, 1}, kBoth, 1, {0, 2, -2}, JOX_SS_ERROR_PARTIAL_SETS},
    };
    for (const Case& c : cases) {
      Ints p({3}, width), index(c.index, width), word({0}, width);
      Buffer<Real> src(to_storage<Real>(s, 3, 0)), cov(4), cor(4);
      cov.fill(Real(-7));
      cor.fill(Real(-7));
      ss_test::Task task;
      ASSERT_EQ(Api<Real>::new_task(&task.task, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr, width), 0);
      JoxSSTask* t = task.get();
      if (c.fields[0]) Api<Real>::edit(t, JOX_SS_ED_COV, src.data());
      if (c.fields[1]) __joxiSSEditTask(t, JOX_SS_ED_COV_STORAGE, word.data());
      if (c.fields[2]) Api<Real>::edit(t, JOX_SS_ED_COR, src.data());
      if (c.fields[3]) __joxiSSEditTask(t, JOX_SS_ED_COR_STORAGE, word.data());
      if (c.fields[4]) __joxiSSEditTask(t, JOX_SS_ED_PARTIAL_INDICES, index.data());
      if (c.fields[5]) Api<Real>::edit(t, JOX_SS_ED_PARTIAL_COV, cov.data());
      if (c.fields[6]) __joxiSSEditTask(t, JOX_SS_ED_PARTIAL_COV_STORAGE, word.data());
      if (c.fields[7]) Api<Real>::edit(t, JOX_SS_ED_PARTIAL_COR, cor.data());
      if (c.fields[8]) __joxiSSEditTask(t, JOX_SS_ED_PARTIAL_COR_STORAGE, word.data());
      // -4073 is found before any allocation.
      if (c.want == JOX_SS_ERROR_PARTIAL_SETS) ss_test::fail_allocations(0, -1);
      EXPECT_EQ(Api<Real>::partial(t, c.estimates, c.method, nullptr), c.want) << c.why << " width " << width;
      ss_test::fail_allocations(0, 0);
      if (c.want != 0) {
        EXPECT_EQ(cov.values(), std::vector<Real>(4, Real(-7))) << c.why;
        EXPECT_EQ(cor.values(), std::vector<Real>(4, Real(-7))) << c.why;
      }
    }
    Setup<Real> st(3, {1, 1, -1}, s, 0, 0, 0, width);
    st.p.set(0, 0);
    EXPECT_EQ(st.run(), JOX_SS_ERROR_PARTIAL_SETS) << "p = 0";
    Setup<Real> nodim(3, {1, 1, -1}, s, 0, 0, 0, width);
    nodim.task.get()->dimension = nullptr;
    EXPECT_EQ(nodim.run(), JOX_SS_ERROR_DIMENSION) << "null dimension pointer";
  }
}

// Kept variables i, j and one conditioning variable z:
// P(i, j) = S_ij - S_iz S_jz / S_zz; index 0 leaves a variable out.
TYPED_TEST(Partial, OneConditioningVariable) {
  using Real = TypeParam;
  const std::vector<double> s = {4, 2, 1, 0.5, 2, 5, 1.5, -1, 1, 1.5, 3, 0.25, 0.5, -1, 0.25, 2};
  Setup<Real> st(4, {1, 0, 1, -1}, s, 0, 0, 0, 1);
  ASSERT_EQ(st.run(), 0);
  const int y[2] = {0, 2};
  const double tol = sizeof(Real) == 8 ? 1e-15 : 1e-6;
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      const double want = s[static_cast<size_t>(y[a] * 4 + y[b])] -
                          s[static_cast<size_t>(y[a] * 4 + 3)] * s[static_cast<size_t>(y[b] * 4 + 3)] / s[15];
      EXPECT_NEAR(static_cast<double>(st.cov.get(static_cast<size_t>(a * 2 + b))), want, tol * 4) << a << b;
    }
  // The partial correlation keeps the partial variances on its diagonal.
  const double p00 = 4 - 0.25 / 2, p22 = 3 - 0.0625 / 2, p02 = 1 - 0.125 / 2;
  EXPECT_NEAR(static_cast<double>(st.cor.get(0)), p00, tol * 4);
  EXPECT_NEAR(static_cast<double>(st.cor.get(3)), p22, tol * 4);
  EXPECT_NEAR(static_cast<double>(st.cor.get(1)), p02 / std::sqrt(p00 * p22), tol);
  EXPECT_EQ(st.cor.get(1), st.cor.get(2));

  Setup<Real> one(3, {1, 0, -1}, std::vector<double>{4, 2, 1, 2, 5, 1.5, 1, 1.5, 3}, 0, 0, 0, 0);
  ASSERT_EQ(one.run(JOX_SS_PARTIAL_COVARIANCE), 0);
  EXPECT_NEAR(static_cast<double>(one.cov.get(0)), 4 - 1.0 / 3, tol * 4);
}

// Random covariances (p up to 20, indices 1, -1 and 0) against the
// long-double Schur complement, with the covariance source and with the
// equivalent correlation source (variances on the diagonal).
TYPED_TEST(Partial, RandomCasesAgainstLongDouble) {
  using Real = TypeParam;
  const double tol = sizeof(Real) == 8 ? 2e-13 : 2e-4;
  std::mt19937 g(5);
  for (int p : {2, 3, 7, 12, 20}) {
    for (int trial = 0; trial < 3; ++trial) {
      std::vector<int64_t> index(static_cast<size_t>(p));
      for (auto& v : index) v = static_cast<int64_t>(g() % 3) - 1;
      index[0] = 1;
      index[static_cast<size_t>(p - 1)] = -1;
      const std::vector<double> s = random_covariance(p, static_cast<uint32_t>(p * 10 + trial));
      const std::vector<long double> want = schur(s, p, index);
      const size_t k = static_cast<size_t>(std::sqrt(static_cast<double>(want.size())) + 0.5);
      long double scale = 0;
      for (long double v : want) scale = std::fmax(scale, std::fabs(v));
      std::vector<double> cor = s;  // r_ij with the variances on the diagonal
      for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j)
          if (i != j) cor[static_cast<size_t>(i * p + j)] = static_cast<float>(s[static_cast<size_t>(i * p + j)] / std::sqrt(s[static_cast<size_t>(i * p + i)] * s[static_cast<size_t>(j * p + j)]));
      for (bool covSource : {true, false}) {
        Setup<Real> st(p, index, covSource ? s : cor, 0, 0, 0, static_cast<uint32_t>(trial % 2), covSource);
        ASSERT_EQ(st.run(), 0) << p;
        // The correlation source is rounded itself, so allow its rounding.
        const double t = covSource ? tol : (sizeof(Real) == 8 ? 1e-6 : 5e-4);
        for (size_t a = 0; a < k; ++a)
          for (size_t b = 0; b < k; ++b) {
            const double got = static_cast<double>(st.cov.get(a * k + b));
            EXPECT_NEAR(got, static_cast<double>(want[a * k + b]), t * static_cast<double>(scale))
                << "p " << p << " trial " << trial << " (" << a << ", " << b << ") cov source " << covSource;
            const double r = a == b ? static_cast<double>(want[a * k + a])
                                    : static_cast<double>(want[a * k + b] / std::sqrt(want[a * k + a] * want[b * k + b]));
            EXPECT_NEAR(static_cast<double>(st.cor.get(a * k + b)), r, t * (a == b ? static_cast<double>(scale) : 4.0));
          }
      }
    }
  }
}

// Covariances s {4, 2, 1; 2, 4, 1; 1, 1, 4} with s an even power of two so
// large or so small that the product of two partial variances (3.75 s)^2
// leaves the range while the partial covariance 1.75 s and every other step
// stay normal: the partial correlation is 1.75 / 3.75 = 7/15 at every scale,
// from the covariance and from the equivalent correlation source.
TYPED_TEST(Partial, CorrelationAtTheEndsOfTheRange) {
  using Real = TypeParam;
  using Limits = std::numeric_limits<Real>;
  const int emax = Limits::max_exponent, emin = Limits::min_exponent, digits = Limits::digits;
  const int even[] = {0, (emax / 2 + 8) & ~1, (emax - 10) & ~1, -((-emin / 2 + digits) & ~1),
                      -((-emin - 10) & ~1)};
  for (int e : even) {
    const double s = std::ldexp(1.0, e);
    const std::vector<double> cov = {4 * s, 2 * s, 1 * s, 2 * s, 4 * s, 1 * s, 1 * s, 1 * s, 4 * s};
    const std::vector<double> cor = {4 * s, 0.5, 0.25, 0.5, 4 * s, 0.25, 0.25, 0.25, 4 * s};
    for (bool covSource : {true, false}) {
      Setup<Real> st(3, {1, 1, -1}, covSource ? cov : cor, 0, 0, 0, 0, covSource);
      ASSERT_EQ(st.run(), 0) << e;
      EXPECT_NEAR(static_cast<double>(st.cov.get(1)) / s, 1.75, 8 * Limits::epsilon()) << e;
      EXPECT_NEAR(static_cast<double>(st.cor.get(0)) / s, 3.75, 8 * Limits::epsilon()) << e;
      EXPECT_NEAR(static_cast<double>(st.cor.get(1)), 7.0 / 15.0, 4 * Limits::epsilon())
          << "2^" << e << " cov source " << covSource;
      EXPECT_EQ(st.cor.get(1), st.cor.get(2)) << e;
    }
  }
}

// Every storage form of the source and the outputs (3 behaves as 2, 4 as
// full) gives the full result's elements at their places.
TYPED_TEST(Partial, EveryStorageForm) {
  using Real = TypeParam;
  const int p = 5;
  const std::vector<int64_t> index = {1, -1, 1, 1, -1};
  const std::vector<double> s = random_covariance(p, 77);
  Setup<Real> ref(p, index, s, 0, 0, 0, 0);
  ASSERT_EQ(ref.run(), 0);
  const double tol = sizeof(Real) == 8 ? 1e-13 : 1e-5;
  for (int64_t srcForm : {0, 1, 2, 3, 4})
    for (int64_t outForm : {0, 1, 2, 3, 4}) {
      const int64_t form = outForm & 2 ? 2 : outForm & 1 ? 1 : 0;
      Setup<Real> st(p, index, s, srcForm, outForm, outForm, 1);
      ASSERT_EQ(st.run(), 0);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          if ((form == 1 && j > i) || (form == 2 && j < i)) continue;
          const size_t at = stored_at(form, 3, i, j);
          EXPECT_NEAR(static_cast<double>(st.cov.get(at)), static_cast<double>(ref.cov.get(static_cast<size_t>(i * 3 + j))), tol)
              << srcForm << " " << outForm << " (" << i << ", " << j << ")";
          EXPECT_NEAR(static_cast<double>(st.cor.get(at)), static_cast<double>(ref.cor.get(static_cast<size_t>(i * 3 + j))), tol);
        }
      if (form != 0) {
        EXPECT_EQ(st.cov.get(6), Real(-7)) << "packed output writes 6 elements";
      }
    }
  // Only the partial correlation, in full storage: computed in that array.
  Setup<Real> cor(p, index, s, 0, 0, 0, 0);
  ASSERT_EQ(cor.run(JOX_SS_PARTIAL_CORRELATION), 0);
  EXPECT_EQ(cor.cor.values(), ref.cor.values());
  EXPECT_EQ(cor.cov.values(), std::vector<Real>(9, Real(-7)));
}

// A singular S_ZZ gives -5010, a failing inversion -5011; with neither
// estimate bit the computation runs (and can fail) but writes nothing.
TYPED_TEST(Partial, FactorisationFailures) {
  using Real = TypeParam;
  std::vector<double> s = random_covariance(4, 3);
  for (int j = 0; j < 4; ++j) s[static_cast<size_t>(3 * 4 + j)] = s[static_cast<size_t>(j * 4 + 3)] = 0;
  for (int64_t estimates : {kBoth, int64_t{0}}) {
    Setup<Real> st(4, {1, 1, -1, -1}, s, 0, 2, 2, 0);
    EXPECT_EQ(st.run(estimates), JOX_SS_ERROR_PARTIAL_FACTOR) << estimates;
    EXPECT_EQ(st.cov.values(), std::vector<Real>(st.cov.size(), Real(-7)));
  }
  const std::vector<double> good = random_covariance(4, 3);
  Setup<Real> st(4, {1, 1, -1, -1}, good, 0, 0, 0, 0);
  ASSERT_TRUE(fail_entry("libqor_core.so", sizeof(Real) == 8 ? "qor_lapack_dpotri" : "qor_lapack_spotri", 1));
  EXPECT_EQ(st.run(), JOX_SS_ERROR_PARTIAL_INVERSE);
  fail_entry("libqor_core.so", nullptr, 0);
  EXPECT_EQ(st.cor.values(), std::vector<Real>(4, Real(-7)));
  ss_test::fail_allocations(0, 1);
  EXPECT_EQ(st.run(), JOX_SS_ERROR_MEMORY);
  ss_test::fail_allocations(0, 0);
  Setup<Real> none(4, {1, 1, -1, -1}, good, 0, 0, 0, 0);
  EXPECT_EQ(none.run(0), 0);
  EXPECT_EQ(none.cov.values(), std::vector<Real>(4, Real(-7)));
  EXPECT_EQ(none.cor.values(), std::vector<Real>(4, Real(-7)));
}

}  // namespace
