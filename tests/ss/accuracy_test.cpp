// Accuracy of the basic-moment estimators: random data against a
// long-double two-pass reference, and the univariate reference sets with
// their certified mean, standard deviation and lag-1 autocorrelation, in
// correct digits (LRE). The bounds are the figures measured, as regression
// bounds; the third and fourth central moments and method 0x1 cancel on data
// far from 0 by their nature and are recorded, not mended.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "basic_harness.h"
#include "nist_data.h"
#include "ss_test_support.h"

namespace {

using ss_test::Harness;
using ss_test::Problem;

template <typename Real>
class Accuracy : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Accuracy, Precisions);

constexpr bool kShow = false;  // print the measured figures

// ---- Random data against a long-double two-pass reference ----------------------------------
struct Errors {
  double mean = 0;     // |mean - ref| / sd
  double cov = 0;      // |cov_jk - ref| / sqrt(ref_jj ref_kk)
  double central2 = 0;  // |c2 - ref| / ref
};

template <typename Real>
Errors measure(int64_t p, int64_t n, bool weighted, int64_t method, double center, uint32_t seed) {
  Problem<Real> pr;
  pr.p = p;
  pr.n = n;
  pr.storage = seed % 2 ? JOX_SS_OBS_OBSERVATION_MAJOR : JOX_SS_OBS_VARIABLE_MAJOR;
  pr.x = ss_test::uniform<Real>(static_cast<size_t>(p * n), center - 1, center + 1, seed);
  if (weighted) pr.w = ss_test::uniform<Real>(static_cast<size_t>(n), 0.25, 4, seed + 7);
  Harness<Real> h(pr);
  EXPECT_EQ(h.basic(JOX_SS_MEAN | JOX_SS_CENTRAL2 | JOX_SS_COVARIANCE, method,
                    ss_test::as_service(qor_test::pool_threading_table(4))),
            0);
  auto x = [&](int64_t i, int64_t j) -> long double {
    return pr.storage == JOX_SS_OBS_VARIABLE_MAJOR ? pr.x[static_cast<size_t>(j * n + i)]
                                                    : pr.x[static_cast<size_t>(i * p + j)];
  };
  auto w = [&](int64_t i) -> long double { return weighted ? pr.w[static_cast<size_t>(i)] : 1.0L; };
  long double W = 0, W2 = 0;
  for (int64_t i = 0; i < n; ++i) {
    W += w(i);
    W2 += w(i) * w(i);
  }
  std::vector<long double> m(static_cast<size_t>(p), 0);
  for (int64_t j = 0; j < p; ++j) {
    for (int64_t i = 0; i < n; ++i) m[j] += w(i) * x(i, j);
    m[j] /= W;
  }
  std::vector<long double> c(static_cast<size_t>(p * p), 0);
  for (int64_t j = 0; j < p; ++j)
    for (int64_t k = j; k < p; ++k) {
      long double s = 0;
      for (int64_t i = 0; i < n; ++i) s += w(i) * (x(i, j) - m[j]) * (x(i, k) - m[k]);
      c[j * p + k] = c[k * p + j] = s / (W - W2 / W);
    }
  Errors e;
  for (int64_t j = 0; j < p; ++j) {
    const long double sd = std::sqrt(c[j * p + j]);
    e.mean = std::max(e.mean, double(std::fabs(h.mean().get(j) - m[j]) / sd));
    e.central2 = std::max(e.central2, double(std::fabs(h.central(2).get(j) - c[j * p + j]) / c[j * p + j]));
    for (int64_t k = 0; k < p; ++k)
      e.cov = std::max(e.cov, double(std::fabs(h.cov().get(j * p + k) - c[j * p + k]) /
                                     std::sqrt(c[j * p + j] * c[k * p + k])));
  }
  return e;
}

TYPED_TEST(Accuracy, RandomDataAgainstTwoPassReference) {
  using Real = TypeParam;
  const bool d = sizeof(Real) == 8;
  struct Case {
    double center;
    int64_t method;
    Errors bound;
  };
  // Bounds: the largest errors measured over p = 1, 8, 64, with and without
  // weights, with some room. Far from 0 the second central moment (from the
  // running raw moments) and the raw-sums covariance lose (center/sd)^2.
  const Case cases[] = {
      {0, 2, d ? Errors{5e-16, 5e-15, 1e-14} : Errors{3e-7, 5e-6, 1e-5}},
      {0, 1, d ? Errors{5e-16, 5e-15, 1e-14} : Errors{3e-7, 5e-6, 1e-5}},
      {1e6, 2, d ? Errors{1e-8, 1e-9, 0.05} : Errors{20, 100, 1e8}},
      {1e6, 1, d ? Errors{1e-8, 0.05, 0.05} : Errors{20, 1e8, 1e8}},
  };
  for (const Case& c : cases) {
    Errors worst;
    for (int64_t p : {1, 8, 64}) {
      for (bool weighted : {false, true}) {
        const Errors e = measure<Real>(p, p == 64 ? 2100 : 5000, weighted, c.method, c.center,
                                       static_cast<uint32_t>(p + weighted));
        worst.mean = std::max(worst.mean, e.mean);
        worst.cov = std::max(worst.cov, e.cov);
        worst.central2 = std::max(worst.central2, e.central2);
      }
    }
    if (kShow)
      printf("%s center %g method %ld: mean %.3g cov %.3g central2 %.3g\n", d ? "double" : "float",
             c.center, long(c.method), worst.mean, worst.cov, worst.central2);
    EXPECT_LE(worst.mean, c.bound.mean) << c.center << " " << c.method;
    EXPECT_LE(worst.cov, c.bound.cov) << c.center << " " << c.method;
    EXPECT_LE(worst.central2, c.bound.central2) << c.center << " " << c.method;
  }
}

// ---- Reference sets ---------------------------------------------------------------------------
struct Certified {
  std::string name;
  std::vector<std::string> values;
  long double mean, sd, r1;
};

// The first 5000 decimal digits of pi (3, 1, 4, 1, 5, ...), with their own
// exact statistics: NIST's file of this name differs from these digits in a
// few places, so its certified values do not apply.
Certified pi_digits() {
  mpfr_t pi;
  mpfr_init2(pi, 17000);
  mpfr_const_pi(pi, MPFR_RNDN);
  char* text = nullptr;
  mpfr_asprintf(&text, "%.5100Rf", pi);
  std::string digits;
  for (const char* c = text; *c && digits.size() < 5000; ++c)
    if (*c >= '0' && *c <= '9') digits.push_back(*c);
  mpfr_free_str(text);
  mpfr_clear(pi);
  Certified set{"PiDigits", {}, 0, 0, 0};
  // Exact integer sums: n^2 * (lag sum) and n * Sxx.
  const __int128 n = 5000;
  __int128 s = 0, s2 = 0, lag = 0, first = 0, last = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    const int v = digits[i] - '0';
    set.values.push_back(std::string(1, digits[i]));
    s += v;
    s2 += v * v;
    if (i > 0) lag += v * (digits[i - 1] - '0');
  }
  first = digits.front() - '0';
  last = digits.back() - '0';
  const __int128 nsxx = n * s2 - s * s;                                   // n * Sxx
  const __int128 n2lag = n * n * lag - n * s * (2 * s - first - last) + (n - 1) * s * s;
  set.mean = static_cast<long double>(s) / 5000;
  set.sd = std::sqrt(static_cast<long double>(nsxx) / 5000 / 4999);
  set.r1 = static_cast<long double>(n2lag) / (static_cast<long double>(nsxx) * 5000);
  return set;
}

// NumAcc1 to 4: c first, then 500 pairs c - 0.1, c + 0.1 (NumAcc1: three
// values); mean c, SD 0.1 and r1 -0.999 exactly.
Certified num_acc(int k) {
  if (k == 1) return {"NumAcc1", {"10000001", "10000003", "10000002"}, 10000002, 1, -0.5L};
  const char* c[] = {nullptr, nullptr, "1.2", "1000000.2", "10000000.2"};
  const char* lo[] = {nullptr, nullptr, "1.1", "1000000.1", "10000000.1"};
  const char* hi[] = {nullptr, nullptr, "1.3", "1000000.3", "10000000.3"};
  Certified set{"NumAcc" + std::to_string(k), {c[k]}, std::strtold(c[k], nullptr), 0.1L, -0.999L};
  for (int i = 0; i < 500; ++i) {
    set.values.push_back(lo[k]);
    set.values.push_back(hi[k]);
  }
  return set;
}

std::vector<Certified> reference_sets() {
  std::vector<Certified> sets{pi_digits()};
  for (const ss_test::ReferenceSet& r : ss_test::kReferenceSets) {
    Certified set{r.name, {}, std::strtold(r.mean, nullptr), std::strtold(r.sd, nullptr),
                  std::strtold(r.r1, nullptr)};
    for (int i = 0; i < r.count; ++i) set.values.push_back(r.values[i]);
    sets.push_back(set);
  }
  for (int k = 1; k <= 4; ++k) sets.push_back(num_acc(k));
  return sets;
}

// Correct digits of an estimate, at most 15.
double lre(long double estimate, long double certified) {
  if (std::isnan(static_cast<double>(estimate))) return 0;
  const long double error = certified == 0 ? std::fabs(estimate) : std::fabs((estimate - certified) / certified);
  if (error == 0) return 15;
  const double digits = -std::log10(static_cast<double>(error));
  return digits < 0 ? 0 : digits > 15 ? 15 : digits;
}

template <typename Real>
Real parse(const std::string& s) {
  if constexpr (sizeof(Real) == 8) return std::strtod(s.c_str(), nullptr);
  else return std::strtof(s.c_str(), nullptr);
}

struct Digits {
  double mean, sd_central2, sd_one_pass, sd_raw_sums, r1_one_pass, r1_raw_sums;
};

template <typename Real>
Digits estimate(const Certified& set) {
  const int64_t n = static_cast<int64_t>(set.values.size());
  std::vector<Real> x;
  for (const std::string& v : set.values) x.push_back(parse<Real>(v));
  Digits out{};
  long double m = 0, sxx = 0;
  for (int64_t method : {2, 1}) {
    Problem<Real> pr;
    pr.n = n;
    pr.x = x;
    Harness<Real> h(pr);
    EXPECT_EQ(h.basic(JOX_SS_MEAN | JOX_SS_CENTRAL2 | JOX_SS_COVARIANCE, method), 0);
    const long double sd = std::sqrt(static_cast<long double>(h.cov().get(0)));
    if (method == 2) {
      m = h.mean().get(0);
      sxx = static_cast<long double>(h.cov().get(0)) * (n - 1);
      out.mean = lre(m, set.mean);
      out.sd_central2 = lre(std::sqrt(static_cast<long double>(h.central(2).get(0))), set.sd);
      out.sd_one_pass = lre(sd, set.sd);
    } else {
      out.sd_raw_sums = lre(sd, set.sd);
    }
    // The N = n - 1 pairs (x[i-1], x[i]), observation-major.
    Problem<Real> pairs;
    pairs.p = 2;
    pairs.n = n - 1;
    pairs.storage = JOX_SS_OBS_OBSERVATION_MAJOR;
    for (int64_t i = 1; i < n; ++i) {
      pairs.x.push_back(x[static_cast<size_t>(i - 1)]);
      pairs.x.push_back(x[static_cast<size_t>(i)]);
    }
    Harness<Real> hp(pairs);
    EXPECT_EQ(hp.basic(JOX_SS_MEAN | JOX_SS_COVARIANCE, method), 0);
    const long double N = n - 1;
    const long double sab = static_cast<long double>(hp.cov().get(1)) * (N - 1);
    const long double r1 = (sab + N * (hp.mean().get(0) - m) * (hp.mean().get(1) - m)) / sxx;
    (method == 2 ? out.r1_one_pass : out.r1_raw_sums) = lre(r1, set.r1);
  }
  return out;
}

TYPED_TEST(Accuracy, ReferenceSets) {
  using Real = TypeParam;
  const bool d = sizeof(Real) == 8;
  // Correct digits reached, as measured (the test allows 0.1 less): mean, SD from central moment 2, SD from the covariance by
  // methods 0x2 and 0x1, r1 by methods 0x2 and 0x1. In single precision the
  // sets that a float cannot hold (NumAcc3, NumAcc4) are not measured.
  struct Bound {
    const char* name;
    Digits dbl, flt;
  };
  const Bound bounds[] = {
      {"PiDigits", {14.6, 14.6, 14.9, 14.2, 15.0, 11.6}, {5.6, 5.9, 6.5, 5.2, 4.6, 2.5}},
      {"Lottery", {15.0, 15.0, 15.0, 14.9, 14.7, 13.3}, {6.2, 5.5, 6.7, 5.3, 5.7, 4.5}},
      {"Lew", {15.0, 15.0, 15.0, 15.0, 14.9, 15.0}, {7.1, 6.4, 7.4, 6.2, 6.6, 6.5}},
      {"Mavro", {15.0, 8.0, 11.9, 8.1, 12.2, 7.4}, {6.3, 0.0, 3.2, 0.0, 3.8, 0.0}},
      {"Michelso", {15.0, 9.0, 12.4, 8.4, 12.1, 8.3}, {7.3, 0.0, 3.6, 0.0, 3.4, 0.0}},
      {"NumAcc1", {15.0, 2.1, 15.0, 15.0, 15.0, 15.0}, {15.0, 0.0, 15.0, 0.0, 15.0, 0.0}},
      {"NumAcc2", {14.0, 11.5, 15.0, 11.9, 13.9, 11.5}, {5.4, 4.0, 6.5, 3.2, 5.4, 3.1}},
      {"NumAcc3", {15.0, 1.8, 9.7, 2.2, 10.1, 1.0}, {}},
      {"NumAcc4", {14.1, 0.0, 8.3, 0.0, 8.8, 0.0}, {}},
  };
  for (const Certified& set : reference_sets()) {
    const Bound* b = nullptr;
    for (const Bound& k : bounds)
      if (set.name == k.name) b = &k;
    ASSERT_NE(b, nullptr) << set.name;
    if (!d && (set.name == "NumAcc3" || set.name == "NumAcc4")) continue;
    const Digits got = estimate<Real>(set);
    const Digits want = d ? b->dbl : b->flt;
    if (kShow)
      printf("%s %-9s mean %5.1f sd(c2) %5.1f sd(0x2) %5.1f sd(0x1) %5.1f r1(0x2) %5.1f r1(0x1) %5.1f\n",
             d ? "double" : "float", set.name.c_str(), got.mean, got.sd_central2, got.sd_one_pass,
             got.sd_raw_sums, got.r1_one_pass, got.r1_raw_sums);
    EXPECT_GE(got.mean, want.mean - 0.1) << set.name;
    EXPECT_GE(got.sd_central2, want.sd_central2 - 0.1) << set.name;
    EXPECT_GE(got.sd_one_pass, want.sd_one_pass - 0.1) << set.name;
    EXPECT_GE(got.sd_raw_sums, want.sd_raw_sums - 0.1) << set.name;
    EXPECT_GE(got.r1_one_pass, want.r1_one_pass - 0.1) << set.name;
    EXPECT_GE(got.r1_raw_sums, want.r1_raw_sums - 0.1) << set.name;
  }
}

// The typed-in sets reproduce their certified values when summed exactly
// (a check of the data, independent of the estimators).
TEST(ReferenceData, TypedSetsMatchTheirCertifiedValues) {
  for (const Certified& set : reference_sets()) {
    if (set.name.rfind("NumAcc", 0) == 0) continue;
    const size_t n = set.values.size();
    mpfr_t v, sum, m, sxx, lag, t, u;
    for (mpfr_t* z : {&v, &sum, &m, &sxx, &lag, &t, &u}) mpfr_init2(*z, 256);
    std::vector<mpfr_t> xs(n);
    mpfr_set_zero(sum, 1);
    for (size_t i = 0; i < n; ++i) {
      mpfr_init2(xs[i], 256);
      mpfr_set_str(xs[i], set.values[i].c_str(), 10, MPFR_RNDN);
      mpfr_add(sum, sum, xs[i], MPFR_RNDN);
    }
    mpfr_div_ui(m, sum, n, MPFR_RNDN);
    mpfr_set_zero(sxx, 1);
    mpfr_set_zero(lag, 1);
    for (size_t i = 0; i < n; ++i) {
      mpfr_sub(t, xs[i], m, MPFR_RNDN);
      mpfr_mul(u, t, t, MPFR_RNDN);
      mpfr_add(sxx, sxx, u, MPFR_RNDN);
      if (i > 0) {
        mpfr_sub(u, xs[i - 1], m, MPFR_RNDN);
        mpfr_mul(u, u, t, MPFR_RNDN);
        mpfr_add(lag, lag, u, MPFR_RNDN);
      }
    }
    const long double mean = mpfr_get_ld(m, MPFR_RNDN);
    mpfr_div(lag, lag, sxx, MPFR_RNDN);
    const long double r1 = mpfr_get_ld(lag, MPFR_RNDN);
    mpfr_div_ui(sxx, sxx, n - 1, MPFR_RNDN);
    mpfr_sqrt(sxx, sxx, MPFR_RNDN);
    const long double sd = mpfr_get_ld(sxx, MPFR_RNDN);
    EXPECT_GE(lre(mean, set.mean), 14.5) << set.name;
    EXPECT_GE(lre(sd, set.sd), 14.5) << set.name;
    EXPECT_GE(lre(r1, set.r1), 14.5) << set.name;
    for (mpfr_t& z : xs) mpfr_clear(z);
    for (mpfr_t* z : {&v, &sum, &m, &sxx, &lag, &t, &u}) mpfr_clear(*z);
  }
}

}  // namespace
