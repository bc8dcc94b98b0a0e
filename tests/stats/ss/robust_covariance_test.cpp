// Robust covariance of both precisions: the start and the iteration against a
// long-double implementation written here from the estimator's definition,
// clean and contaminated Gaussian data against the truth and the classical
// covariance, affine equivariance, layouts and storages, the checks in their
// order, parameter defaults, the cases where every weight vanishes, threads
// and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "adv_support.h"
#include "qor_rng.h"
#include "stats/ss/robust_constants.h"
#include "tests/support/error_measure.h"
#include "twin_entries.h"

namespace {

using adv_test::TaskRecord;
using LD = long double;
using Mat = std::vector<LD>;

template <typename Real>
class RobustCov : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(RobustCov, Precisions);

template <typename Real>
int32_t robust_entry(JoxSSTask* t, int64_t method, const ThreadingServiceTable* table) {
  return qor_twins::ss::RobustCovariance<Real>(t, 0, method, table);
}

// n observations of p correlated normal variables, observation-major; the
// first `bad` of them drawn from a shifted, tighter cloud.
template <typename Real>
std::vector<Real> gaussian(int64_t p, int64_t n, uint32_t seed, int64_t bad = 0) {
  return adv_test::correlated_normals<Real>(p, n, seed, [&](int64_t i, int64_t j, double v) {
    if (i < bad) v = 0.3 * v + 8.0;
    return 1.0 + j + v;
  });
}

// The true covariance of that model: v_j = z_j + v_{j-1}/2.
Mat model_covariance(int64_t p) {
  Mat C(p * p);
  for (int64_t j = 0; j < p; ++j)
    for (int64_t k = 0; k < p; ++k) {
      // v_j = sum_{l<=j} 2^{-(j-l)} z_l
      LD s = 0;
      for (int64_t l = 0; l <= std::min(j, k); ++l) s += std::ldexp(1.0L, -static_cast<int>(j - l + k - l));
      C[j * p + k] = s;
    }
  return C;
}

template <typename Real>
std::vector<Real> transpose(const std::vector<Real>& x, int64_t p, int64_t n) {
  std::vector<Real> y(x.size());
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < p; ++j) y[j * n + i] = x[i * p + j];
  return y;
}

template <typename Real>
struct Robust {
  TaskRecord rec;
  std::vector<Real> mean, cov, params;
  Robust(const std::vector<Real>& x, int64_t p, int64_t n, int64_t covStorage = 0,
         int64_t storage = 0x20000, uint32_t width = 0)
      : rec(width, adv_test::Entries<Real>::precision), mean(p, Real(-7)),
        cov(covStorage == 0 ? p * p : p * (p + 1) / 2, Real(-7)) {
    rec.data(p, n, x.data(), storage);
    rec.task.estRobustMean = mean.data();
    rec.task.estRobustCov = cov.data();
    rec.task.robustCovStorage = rec.ints.one(covStorage);
  }
  void set_params(std::vector<Real> v, int64_t count) {
    params = std::move(v);
    rec.task.robustParams = params.data();
    rec.task.robustParamCount = rec.ints.one(count);
  }
  int32_t run(const ThreadingServiceTable* t = nullptr, int64_t method = 0x8) {
    return robust_entry<Real>(rec.get(), method, t);
  }
};

// ---- The long-double reference ------------------------------------------------------------
LD median(std::vector<LD> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : v[n / 2 - 1] + 0.5L * (v[n / 2] - v[n / 2 - 1]);
}
LD mad(const std::vector<LD>& v, LD m) {
  std::vector<LD> a(v.size());
  for (size_t i = 0; i < v.size(); ++i) a[i] = std::fabs(v[i] - m);
  return median(a);
}
// tau location and scale sum of v with median m and MAD s.
void tau(const std::vector<LD>& v, LD m, LD s, LD* mu, LD* S) {
  const LD g = s > 0 ? 1 / s : 0;
  LD a = 0, b = 0;
  for (LD y : v) {
    const LD u = (y - m) * g / 4.5L;
    if (std::fabs(u) <= 1) a += (1 - u * u) * (1 - u * u), b += (1 - u * u) * (1 - u * u) * y;
  }
  *mu = b / a;
  LD sum = 0;
  for (LD y : v) {
    const LD r = (y - *mu) * g;
    sum += std::fabs(r / 3) <= 1 ? r * r : 9;
  }
  *S = sum;
}
LD tau_scale(const std::vector<LD>& v) {
  const LD m = median(v), s = mad(v, m);
  LD mu, S;
  tau(v, m, s, &mu, &S);
  return s * std::sqrt(S / v.size());
}
LD tau_square(const std::vector<LD>& v) {
  const LD m = median(v), s = mad(v, m);
  LD mu, S;
  tau(v, m, s, &mu, &S);
  return s * s * S / v.size();
}
// Eigenvectors of a symmetric matrix by cyclic Jacobi rotations (columns of E).
Mat eigenvectors(Mat A, int64_t p) {
  Mat E(p * p, 0);
  for (int64_t i = 0; i < p; ++i) E[i * p + i] = 1;
  for (int sweep = 0; sweep < 60; ++sweep) {
    LD off = 0;
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = i + 1; j < p; ++j) off += A[i * p + j] * A[i * p + j];
    if (off < 1e-36L) break;
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = a + 1; b < p; ++b) {
        if (A[a * p + b] == 0) continue;
        const LD theta = (A[b * p + b] - A[a * p + a]) / (2 * A[a * p + b]);
        const LD t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const LD c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int64_t k = 0; k < p; ++k) {
          const LD ka = A[k * p + a], kb = A[k * p + b];
          A[k * p + a] = c * ka - s * kb;
          A[k * p + b] = s * ka + c * kb;
        }
        for (int64_t k = 0; k < p; ++k) {
          const LD ak = A[a * p + k], bk = A[b * p + k];
          A[a * p + k] = c * ak - s * bk;
          A[b * p + k] = s * ak + c * bk;
        }
        for (int64_t k = 0; k < p; ++k) {
          const LD ka = E[k * p + a], kb = E[k * p + b];
          E[k * p + a] = c * ka - s * kb;
          E[k * p + b] = s * ka + c * kb;
        }
      }
  }
  return E;
}
// Weighted mean and p-scaled or plain covariance.
void weighted(const Mat& X, int64_t p, int64_t n, const std::vector<LD>& w, Mat* m, Mat* V) {
  LD W = 0;
  m->assign(p, 0);
  V->assign(p * p, 0);
  for (int64_t i = 0; i < n; ++i) {
    W += w[i];
    for (int64_t j = 0; j < p; ++j) (*m)[j] += w[i] * X[i * p + j];
  }
  for (auto& v : *m) v /= W;
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < p; ++j)
      for (int64_t k = 0; k < p; ++k)
        (*V)[j * p + k] += w[i] * (X[i * p + j] - (*m)[j]) * (X[i * p + k] - (*m)[k]);
}
Mat inverse(Mat A, int64_t p) {
  Mat I(p * p, 0);
  for (int64_t i = 0; i < p; ++i) I[i * p + i] = 1;
  for (int64_t c = 0; c < p; ++c) {
    int64_t piv = c;
    for (int64_t r = c + 1; r < p; ++r)
      if (std::fabs(A[r * p + c]) > std::fabs(A[piv * p + c])) piv = r;
    for (int64_t k = 0; k < p; ++k) std::swap(A[c * p + k], A[piv * p + k]), std::swap(I[c * p + k], I[piv * p + k]);
    const LD d = A[c * p + c];
    for (int64_t k = 0; k < p; ++k) A[c * p + k] /= d, I[c * p + k] /= d;
    for (int64_t r = 0; r < p; ++r)
      if (r != c) {
        const LD f = A[r * p + c];
        for (int64_t k = 0; k < p; ++k) A[r * p + k] -= f * A[c * p + k], I[r * p + k] -= f * I[c * p + k];
      }
  }
  return I;
}

// The start: tau-scales, pairwise covariances, eigenvectors, projected
// squared distances, hard rejection against the chi-square ratio.
void reference_start(const Mat& X, int64_t p, int64_t n, Mat* m, Mat* V) {
  std::vector<LD> col(n), a(p);
  for (int64_t j = 0; j < p; ++j) {
    for (int64_t i = 0; i < n; ++i) col[i] = X[i * p + j];
    const LD s = tau_scale(col);
    a[j] = s > 0 ? 1 / s : 0;
  }
  Mat R(p * p, 0);
  for (int64_t i = 0; i < p; ++i) R[i * p + i] = 1;
  std::vector<LD> u(n), v(n);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = i + 1; j < p; ++j) {
      for (int64_t l = 0; l < n; ++l) {
        u[l] = a[i] * X[l * p + i] + a[j] * X[l * p + j];
        v[l] = a[i] * X[l * p + i] - a[j] * X[l * p + j];
      }
      R[i * p + j] = R[j * p + i] = (tau_square(u) - tau_square(v)) / 4;
    }
  const Mat E = eigenvectors(R, p);
  std::vector<LD> D(n, 0), z(n);
  for (int64_t k = 0; k < p; ++k) {
    for (int64_t l = 0; l < n; ++l) {
      LD s = 0;
      for (int64_t j = 0; j < p; ++j) s += E[j * p + k] * a[j] * X[l * p + j];
      z[l] = s;
    }
    const LD med = median(z), s = mad(z, med);
    LD mu, S;
    tau(z, med, s, &mu, &S);
    const LD sigma = s * std::sqrt(S / n), f = sigma > 0 ? 1 / sigma : 0;
    for (int64_t l = 0; l < n; ++l) D[l] += ((z[l] - mu) * f) * ((z[l] - mu) * f);
  }
  const LD limit = median(D) * __joxdChi2ICDF(p, 0.9) / __joxdChi2ICDF(p, 0.5);
  std::vector<LD> w(n);
  LD W = 0;
  for (int64_t l = 0; l < n; ++l) W += w[l] = D[l] < limit ? 1 : 0;
  weighted(X, p, n, w, m, V);
  for (auto& e : *V) e /= W;
}

// The translated-biweight iteration from (m, V); returns the rounds it made
// and leaves the last change of the weights in *last, the last weights in
// *weights.
int64_t reference_iterate(const Mat& X, int64_t p, int64_t n, LD M, LD c, LD eps, int64_t limit,
                          Mat* m, Mat* V, LD* last = nullptr, std::vector<LD>* weights = nullptr) {
  const int64_t h = (n + p + 1) / 2;
  const LD q = std::sqrt(static_cast<LD>(__joxdChi2ICDF(p, static_cast<double>(h) / (n + 1))));
  std::vector<LD> w(n, 1), prev(n), d(n);
  LD change = 2 * eps * eps;
  int64_t it = 0;
  for (; it < limit && eps * eps < change; ++it) {
    prev = w;
    const Mat I = inverse(*V, p);
    for (int64_t i = 0; i < n; ++i) {
      LD s = 0;
      for (int64_t j = 0; j < p; ++j)
        for (int64_t k = 0; k < p; ++k) s += (X[i * p + j] - (*m)[j]) * I[j * p + k] * (X[i * p + k] - (*m)[k]);
      d[i] = std::sqrt(s);
    }
    std::vector<LD> sorted = d;
    std::sort(sorted.begin(), sorted.end());
    const LD k = q / sorted[h - 1];
    LD S2 = 0;
    for (int64_t i = 0; i < n; ++i) {
      const LD e = d[i] * k;
      LD wt = 0;
      if (e < M) wt = 1;
      else if (c > 0 && e <= M + c) wt = (1 - ((e - M) / c) * ((e - M) / c)) * (1 - ((e - M) / c) * ((e - M) / c));
      w[i] = wt;
      S2 += wt * e * e;
    }
    weighted(X, p, n, w, m, V);
    for (auto& e : *V) e *= p / S2;
    change = 0;
    for (int64_t i = 0; i < n; ++i) change += (w[i] - prev[i]) * (w[i] - prev[i]);
  }
  if (last != nullptr) *last = change;
  if (weights != nullptr) *weights = w;
  return it;
}

template <typename Real>
Mat widen(const std::vector<Real>& x) {
  return Mat(x.begin(), x.end());
}
template <typename Real>
LD tolerance() {
  return sizeof(Real) == 8 ? 1e-12L : 2e-4L;
}
// Largest difference relative to the largest entry of the reference.
template <typename Real>
LD relative_gap(const std::vector<Real>& got, const Mat& want) {
  LD scale = 0, gap = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    scale = std::max(scale, std::fabs(want[i]));
    gap = qor_test::max_error(gap, qor_test::absolute_error(static_cast<LD>(got[i]), want[i]));
  }
  return gap / scale;
}

// ---- Main path against the reference ---------------------------------------------------------
TYPED_TEST(RobustCov, StartAndIterationMatchTheReference) {
  using Real = TypeParam;
  struct Case {
    int64_t p, n, bad;
    uint32_t seed;
  };
  for (const Case k : {Case{3, 200, 20, 5}, Case{1, 41, 3, 6}, Case{4, 121, 0, 7}}) {
    const std::vector<Real> x = gaussian<Real>(k.p, k.n, k.seed, k.bad);
    const Mat X = widen(x);
    Mat m, V;
    reference_start(X, k.p, k.n, &m, &V);
    Robust<Real> start(x, k.p, k.n);
    start.set_params({Real(0.45), Real(0.001), Real(0.001), Real(0)}, 4);
    ASSERT_EQ(start.run(), 0) << k.p;
    EXPECT_LT(relative_gap(start.mean, m), tolerance<Real>()) << k.p;
    EXPECT_LT(relative_gap(start.cov, V), tolerance<Real>()) << k.p;

    // The iteration from the library's own start, so that only it is compared.
    Mat m1 = widen(start.mean), V1 = widen(start.cov);
    const Real b = std::min(Real(0.45), static_cast<Real>((k.n - k.p) * 0.5 / k.n));
    const auto fit = qor_ss::biweight_fit(k.p, b, Real(0.001));
    reference_iterate(X, k.p, k.n, fit.M, fit.c, 0.001L, 100, &m1, &V1);
    Robust<Real> full(x, k.p, k.n);
    full.set_params({Real(0.45), Real(0.001), Real(0.001), Real(100)}, 4);
    ASSERT_EQ(full.run(), 0) << k.p;
    EXPECT_LT(relative_gap(full.mean, m1), 10 * tolerance<Real>()) << k.p;
    EXPECT_LT(relative_gap(full.cov, V1), 10 * tolerance<Real>()) << k.p;
  }
}

// ---- Statistical behaviour ---------------------------------------------------------------------
TYPED_TEST(RobustCov, CleanDataWithinSamplingErrorAndContaminationMovesItLittle) {
  using Real = TypeParam;
  const int64_t p = 5, n = 10000;
  const Mat C = model_covariance(p);
  const std::vector<Real> x = gaussian<Real>(p, n, 11);
  Robust<Real> clean(x, p, n);
  ASSERT_EQ(clean.run(), 0);
  // The S-estimator's efficiency at this breakdown point is far below one,
  // so its spread is several times that of the sample covariance (whose
  // standard error here is about 0.02 per unit of scale).
  for (int64_t j = 0; j < p; ++j) {
    EXPECT_NEAR(clean.mean[j], 1.0 + j, 0.1) << j;
    for (int64_t k = 0; k < p; ++k) EXPECT_NEAR(clean.cov[j * p + k], C[j * p + k], 0.15) << j << k;
  }
  const int64_t bad = n / 5;
  const std::vector<Real> dirty = gaussian<Real>(p, n, 12, bad);
  Robust<Real> robust(dirty, p, n);
  ASSERT_EQ(robust.run(), 0);
  Mat m, V;
  weighted(widen(dirty), p, n, std::vector<LD>(n, 1), &m, &V);
  for (int64_t j = 0; j < p; ++j) {
    EXPECT_NEAR(robust.mean[j], 1.0 + j, 0.15) << j;
    EXPECT_GT(std::fabs(m[j] - (1.0 + j)), 1.0) << j;  // the classical mean moves far
    for (int64_t k = 0; k < p; ++k) {
      // Scaling the distances by their h-th smallest, which the outliers
      // push to the 62.5 % point of the clean ones, inflates the estimate
      // by about chi2_5(0.625)/chi2_5(0.5) = 1.2; the classical covariance
      // moves by 0.16 * 64 = 10.
      EXPECT_NEAR(robust.cov[j * p + k], C[j * p + k], 0.5) << j << k;
      EXPECT_GT(std::fabs(V[j * p + k] / (n - 1) - C[j * p + k]), 8.0) << j << k;
    }
  }
}

TYPED_TEST(RobustCov, AffineEquivarianceLayoutsAndStorages) {
  using Real = TypeParam;
  const int64_t p = 2, n = 300;
  const std::vector<Real> x = gaussian<Real>(p, n, 21, 15);
  Robust<Real> base(x, p, n);
  ASSERT_EQ(base.run(), 0);
  // A x + b with a triangular A (exact in binary) and a shift.
  const Real A[4] = {Real(2), Real(0), Real(0.5), Real(-1)}, shift[2] = {Real(3), Real(-4)};
  std::vector<Real> y(x.size());
  for (int64_t i = 0; i < n; ++i)
    for (int64_t r = 0; r < p; ++r) y[i * p + r] = A[r * p] * x[i * p] + A[r * p + 1] * x[i * p + 1] + shift[r];
  Robust<Real> moved(y, p, n);
  ASSERT_EQ(moved.run(), 0);
  Mat wantM(p), wantV(p * p);
  for (int64_t r = 0; r < p; ++r) {
    wantM[r] = static_cast<LD>(A[r * p]) * base.mean[0] + static_cast<LD>(A[r * p + 1]) * base.mean[1] + shift[r];
    for (int64_t s = 0; s < p; ++s) {
      LD v = 0;
      for (int64_t a = 0; a < p; ++a)
        for (int64_t b = 0; b < p; ++b) v += static_cast<LD>(A[r * p + a]) * base.cov[a * p + b] * A[s * p + b];
      wantV[r * p + s] = v;
    }
  }
  EXPECT_LT(relative_gap(moved.mean, wantM), 100 * tolerance<Real>());
  EXPECT_LT(relative_gap(moved.cov, wantV), 100 * tolerance<Real>());

  const std::vector<Real> xt = transpose(x, p, n);
  Robust<Real> columns(xt, p, n, 0, 0x10000, 1);
  ASSERT_EQ(columns.run(), 0);
  EXPECT_LT(relative_gap(columns.mean, widen(base.mean)), 10 * tolerance<Real>());
  EXPECT_LT(relative_gap(columns.cov, widen(base.cov)), 10 * tolerance<Real>());

  Robust<Real> lower(x, p, n, 1), upper(x, p, n, 2);
  ASSERT_EQ(lower.run(), 0);
  ASSERT_EQ(upper.run(), 0);
  EXPECT_EQ(lower.cov, (std::vector<Real>{base.cov[0], base.cov[2], base.cov[3]}));
  EXPECT_EQ(upper.cov, (std::vector<Real>{base.cov[0], base.cov[1], base.cov[3]}));
  EXPECT_EQ(base.cov[1], base.cov[2]);
}

// ---- Checks and parameters ------------------------------------------------------------------------
TYPED_TEST(RobustCov, ChecksInTheirOrder) {
  using Real = TypeParam;
  const std::vector<Real> x = gaussian<Real>(3, 7, 31);
  Real sink[16];
  struct Case {
    int64_t p, n, storage, covStorage, method;
    bool mean, cov;
    int32_t want;
  };
  const Case cases[] = {
      {0, 7, 5, 7, 0, false, false, -4001},    {3, 6, 5, 7, 0, false, false, -4032},
      {3, 7, 5, 7, 0, false, false, -4003},    {3, 7, 0x20000, 7, 0, false, false, -4028},
      {3, 7, 0x20000, 7, 0, true, false, -4027}, {3, 7, 0x20000, 3, 0, true, true, -4003},
      {3, 7, 0x20000, -1, 0, true, true, -4003}, {3, 7, 0x20000, 2, 0x7, true, true, -4029},
      {3, 7, 0x10000, 1, 0x8, true, true, 0},
  };
  for (uint32_t width : {0u, 1u})
    for (const Case& k : cases) {
      TaskRecord rec(width, adv_test::Entries<Real>::precision);
      rec.data(k.p, k.n, x.data(), k.storage);
      if (k.mean) rec.task.estRobustMean = sink;
      if (k.cov) rec.task.estRobustCov = sink + 3;
      rec.task.robustCovStorage = rec.ints.one(k.covStorage);
      EXPECT_EQ(robust_entry<Real>(rec.get(), k.method, nullptr), k.want) << k.p << " " << k.n << " " << width;
    }
  // Absent pointers: task, dimension, count, storage words, observations.
  EXPECT_EQ(robust_entry<Real>(nullptr, 8, nullptr), -4031);
  struct Absent {
    const void* JoxSSTask::*field;
    int32_t want;
  };
  for (const Absent& a : {Absent{&JoxSSTask::dimension, -4001}, Absent{&JoxSSTask::obsCount, -4002},
                          Absent{&JoxSSTask::obsStorage, -4044}, Absent{&JoxSSTask::robustCovStorage, -4044},
                          Absent{&JoxSSTask::observations, -4032}}) {
    Robust<Real> r(x, 3, 7);
    r.rec.task.*a.field = nullptr;
    EXPECT_EQ(r.run(), a.want);
  }
}

TYPED_TEST(RobustCov, ParameterDefaults) {
  using Real = TypeParam;
  const int64_t p = 2, n = 120;
  const std::vector<Real> x = gaussian<Real>(p, n, 41, 10);
  Robust<Real> defaults(x, p, n);
  ASSERT_EQ(defaults.run(), 0);
  Robust<Real> zero(x, p, n);
  zero.set_params({Real(0.5), Real(0.001), Real(0.001), Real(0)}, 4);
  ASSERT_EQ(zero.run(), 0);
  struct Case {
    std::vector<Real> params;
    int64_t count;
    const std::vector<Real>* want;
  };
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  const Case cases[] = {
      {{Real(0.1), Real(0.3), Real(0.5), Real(0)}, 3, &defaults.cov},  // count not 4: defaults
      {{Real(0.1), Real(0.3), Real(0.5), Real(0)}, 5, &defaults.cov},
      {{Real(0.9), Real(0), Real(0), Real(-1)}, 4, &defaults.cov},     // cap, 0.001, 0.001, 100
      {{Real(0.9), Real(1), Real(-2), nan}, 4, &defaults.cov},
      {{Real(0.9), Real(-0.5), Real(0.001), Real(-0.5)}, 4, &zero.cov},  // -0.5 truncates to 0
      {{Real(0.9), Real(0.001), Real(0.001), Real(0.9)}, 4, &zero.cov},
  };
  for (const Case& k : cases) {
    Robust<Real> r(x, p, n);
    r.set_params(k.params, k.count);
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.cov, *k.want) << k.params[3];
  }
  // 2.9 iterations are 2, equal to the reference's two steps from the start.
  Robust<Real> two(x, p, n);
  two.set_params({Real(0.9), Real(0.001), Real(0.001), Real(2.9)}, 4);
  ASSERT_EQ(two.run(), 0);
  Mat m = widen(zero.mean), V = widen(zero.cov);
  const auto fit = qor_ss::biweight_fit(p, static_cast<Real>((n - p) * 0.5 / n), Real(0.001));
  reference_iterate(widen(x), p, n, fit.M, fit.c, 0.001L, 2, &m, &V);
  EXPECT_LT(relative_gap(two.cov, V), 10 * tolerance<Real>());
  // and not one step.
  Mat m1 = widen(zero.mean), V1 = widen(zero.cov);
  reference_iterate(widen(x), p, n, fit.M, fit.c, 0.001L, 1, &m1, &V1);
  EXPECT_GT(relative_gap(two.cov, V1), 10 * relative_gap(two.cov, V));
}

// Every weight vanishing: a start that keeps nothing (most observations
// equal), and an iteration whose weights fall only on observations at the
// centre, leaving no weighted spread to scale by.
TYPED_TEST(RobustCov, NoWeightLeftReturnsSubsetStatus) {
  using Real = TypeParam;
  const std::vector<Real> most = {1, 1, 1, 1, 1, 2, 3};
  Robust<Real> start(most, 1, 7);
  EXPECT_EQ(start.run(), -4026);
  const std::vector<Real> centred = {0, 0, 0, 0, -1, 1, -2, 2, -3, 3, -4};
  Robust<Real> tight(centred, 1, 11);
  tight.set_params({Real(0.45), Real(0.99), Real(0.001), Real(10)}, 4);
  EXPECT_EQ(tight.run(), -4026);
  for (Real v : tight.cov) EXPECT_FALSE(std::isinf(v));
}

// One weight left: a rejection probability of 0.8 makes the band narrow
// (c = 0 and a small M), so that after the first round of these data only
// one observation keeps a weight, at a distance from the mean that is not 0.
// Their weighted covariance divides by W - W2/W = 0, and the accuracy of
// 10^6 would end the iteration there: -4026, not a covariance that is not a
// number. The reference start and first round count the weights.
TYPED_TEST(RobustCov, OneWeightLeftReturnsSubsetStatus) {
  using Real = TypeParam;
  const int64_t p = 1, n = 9;
  const std::vector<Real> x = {Real(-2.41), Real(-0.63), Real(-7.96), Real(0.1), Real(3.88),
                               Real(6.36),  Real(3.93),  Real(-0.78), Real(-0.65)};
  const Real breakdown = static_cast<Real>((n - p) * 0.5 / n);
  struct Case {
    Real alpha, epsilon;
    int64_t kept;  // observations with a weight after the first round
  };
  for (const Case k : {Case{Real(0.8), Real(1e6), 1}, Case{Real(0.8), Real(0.001), 1},
                       Case{Real(0.001), Real(1e6), 9}}) {
    const auto fit = qor_ss::biweight_fit(p, breakdown, k.alpha);
    Mat m, V;
    reference_start(widen(x), p, n, &m, &V);
    std::vector<LD> w;
    reference_iterate(widen(x), p, n, fit.M, fit.c, 1e6L, 1, &m, &V, nullptr, &w);
    ASSERT_EQ(std::count_if(w.begin(), w.end(), [](LD v) { return v > 0; }), k.kept) << k.alpha;
    Robust<Real> r(x, p, n);
    r.set_params({Real(0.5), k.alpha, k.epsilon, Real(100)}, 4);
    const int32_t status = r.run();
    if (k.kept < 2) {
      EXPECT_EQ(status, JOX_SS_ERROR_SUBSET) << k.alpha << " " << k.epsilon;
    } else {
      EXPECT_EQ(status, 0) << k.alpha;
      for (Real v : r.cov) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

// ---- Threads and allocation ------------------------------------------------------------------
TYPED_TEST(RobustCov, PoolAndInlineTablesAgree) {
  using Real = TypeParam;
  const int64_t p = 5, n = 3000;
  const std::vector<Real> x = gaussian<Real>(p, n, 51, 300);
  Robust<Real> one(x, p, n);
  ASSERT_EQ(one.run(), 0);
  Robust<Real> pooled(x, p, n), inl(x, p, n);
  ASSERT_EQ(pooled.run(adv_test::pool(4)), 0);
  ASSERT_EQ(inl.run(adv_test::inline_table(4)), 0);
  EXPECT_EQ(pooled.cov, inl.cov);
  EXPECT_EQ(pooled.mean, inl.mean);
  // A table reporting fewer than one thread runs as one thread.
  Robust<Real> none(x, p, n);
  ASSERT_EQ(none.run(adv_test::inline_table(0)), 0);
  EXPECT_EQ(none.cov, one.cov);
  EXPECT_EQ(none.mean, one.mean);
  // Four threads split the sums of the moments differently from one: the
  // results agree to rounding (gaps measured: 4.5e-13 double, 5.6e-5
  // float, relative to the largest entry).
  const LD bound = sizeof(Real) == 8 ? 1e-11L : 1e-3L;
  EXPECT_LT(relative_gap(pooled.cov, widen(one.cov)), bound);
  EXPECT_LT(relative_gap(pooled.mean, widen(one.mean)), bound);
}

// ---- Rounds and distance blocks ------------------------------------------------------------
// Everything inline, slot 4 answering `reported`, the runs of slot 2 counted.
struct CountingTable {
  static inline int64_t reported = 1;
  static inline int64_t runs = 0;
  static int64_t threads() { return reported; }
  static void run(int64_t threads, void* context, qor_test::ThreadingBody body) {
    ++runs;
    qor_test::inline_threading_table()->run_on_threads(threads, context, body);
  }
  static const ThreadingServiceTable* table(int64_t count) {
    static qor_test::ThreadingTable t;
    t = *qor_test::inline_threading_table();
    t.run_on_threads = &run;
    t.thread_count = &threads;
    reported = count;
    runs = 0;
    return ss_test::as_service(&t);
  }
};

// Rounds of the iteration in `full`'s run (the parameters with a limit of
// 100, or the defaults when `defaults` is set): the runs of slot 2 it made
// beyond those of the start alone (limit 0, run into `start`), over those of
// one round.
template <typename Real>
int64_t rounds_made(const std::vector<Real>& x, int64_t p, int64_t n, std::vector<Real> params,
                    bool defaults, int64_t reported, Robust<Real>* start, Robust<Real>* full) {
  auto runs = [&](Robust<Real>* r, Real limit, bool use_params) {
    if (use_params) {
      params[3] = limit;
      r->set_params(params, 4);
    }
    EXPECT_EQ(r->run(CountingTable::table(reported)), 0) << limit;
    return CountingTable::runs;
  };
  Robust<Real> one(x, p, n);
  const int64_t s0 = runs(start, Real(0), true), s1 = runs(&one, Real(1), true);
  const int64_t all = runs(full, Real(100), !defaults);
  const int64_t per_round = s1 - s0;
  EXPECT_GT(per_round, 0);
  return per_round > 0 ? (all - s0) / per_round : -1;
}

// The iteration runs to its limit of 100 rounds when the weights have not
// settled below the accuracy by then: here a slowly converging problem (30
// observations of 2 variables, b = 0.45, alpha = 0.05, a wide biweight band)
// whose weights still change by more than 1e-9 in the hundredth round, with
// an accuracy of 1e-6 (a change of 1e-12 would stop it). The call returns 0
// with the estimate of the hundredth round, that of the long-double
// iteration run for as many rounds from the same start.
TYPED_TEST(RobustCov, RunsToItsLimitOfOneHundredRounds) {
  using Real = TypeParam;
  const int64_t p = 2, n = 30;
  const std::vector<Real> x = gaussian<Real>(p, n, 72);
  const auto fit = qor_ss::biweight_fit(p, Real(0.45), Real(0.05));
  ASSERT_GT(fit.c, Real(1)) << "a wide band";
  Robust<Real> full(x, p, n), start(x, p, n);
  EXPECT_EQ(rounds_made<Real>(x, p, n, {Real(0.45), Real(0.05), Real(1e-6), 0}, false, 1, &start,
                              &full),
            100);
  Mat m = widen(start.mean), V = widen(start.cov);
  LD last = 0;
  EXPECT_EQ(reference_iterate(widen(x), p, n, fit.M, fit.c, 1e-6L, 100, &m, &V, &last), 100);
  EXPECT_GT(last, 1e-9L) << "still moving in the last round";
  EXPECT_LT(relative_gap(full.mean, m), 10 * tolerance<Real>());
  EXPECT_LT(relative_gap(full.cov, V), 10 * tolerance<Real>());
}

// So many threads that each one's share of the distance scratch holds fewer
// than 2p reals: every distance worker then runs its range (one observation
// here) in blocks of 2048 observations without a work area, through the plain
// form of the distances. With the default parameters (the capped breakdown
// point, 0.001, 0.001, at most 100 rounds) the estimate and the number of
// rounds are those of the long-double reference.
TYPED_TEST(RobustCov, DistanceBlocksWithoutWorkArea) {
  using Real = TypeParam;
  const int64_t p = 4, size = static_cast<int64_t>(sizeof(Real));
  // n + 1 workers of one observation each share 10^7 bytes; the least n that
  // leaves each fewer than 2p reals.
  const int64_t n = 10000000 / (2 * p * size), reported = n + 1;
  ASSERT_LT((10000000 / reported) / size / p / 2, 1) << "the workers would get a work area";
  const std::vector<Real> x = gaussian<Real>(p, n, 81, n / 10);
  Robust<Real> full(x, p, n), start(x, p, n);
  // The breakdown point 0.5 is lowered to the cap, as the default is.
  const int64_t rounds =
      rounds_made<Real>(x, p, n, {Real(0.5), Real(0.001), Real(0.001), 0}, true, reported, &start,
                        &full);
  Mat m = widen(start.mean), V = widen(start.cov);
  const auto fit = qor_ss::biweight_fit(p, static_cast<Real>((n - p) * 0.5 / n), Real(0.001));
  EXPECT_EQ(reference_iterate(widen(x), p, n, fit.M, fit.c, 0.001L, 100, &m, &V), rounds);
  EXPECT_LT(relative_gap(full.mean, m), 10 * tolerance<Real>());
  EXPECT_LT(relative_gap(full.cov, V), 10 * tolerance<Real>());
}

TYPED_TEST(RobustCov, AllocationFailuresReturnCleanly) {
  using Real = TypeParam;
  const int64_t p = 2, n = 60;
  const std::vector<Real> x = gaussian<Real>(p, n, 61, 5);
  adv_test::expect_clean_allocation_failures(400, [&](auto failing) {
    Robust<Real> r(x, p, n);
    return failing([&] { return r.run(); });
  });
}

}  // namespace
