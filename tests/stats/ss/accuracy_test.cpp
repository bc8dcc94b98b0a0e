// Accuracy of the basic-moment estimators: random data against a
// long-double two-pass reference, the univariate reference sets with their
// certified mean, standard deviation and lag-1 autocorrelation, in correct
// digits (LRE), and skewness and kurtosis of skewed data far from 0. The
// bounds are the figures measured, as regression bounds. The central
// moments come from central sums and keep their digits on data far from 0;
// the covariance of method 0x1 (raw sums) and the float means and
// covariances cancel there by their nature and are recorded, not mended.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "basic_harness.h"
#include "tests/support/error_measure.h"
#include "basic_model.h"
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

// The larger of two errors, a NaN counting as infinite: a NaN result fails
// its bound.
void note(double& worst, double e) { worst = qor_test::max_error(worst, e); }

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
  // Means as offsets from the first value, corrected by a second pass, so
  // that data far from 0 lose nothing to the long double's own rounding.
  std::vector<long double> m(static_cast<size_t>(p), 0);
  auto d = [&](int64_t i, int64_t j) { return x(i, j) - x(0, j); };
  for (int64_t j = 0; j < p; ++j) {
    for (int64_t i = 0; i < n; ++i) m[j] += w(i) * d(i, j);
    m[j] /= W;
    long double correction = 0;
    for (int64_t i = 0; i < n; ++i) correction += w(i) * (d(i, j) - m[j]);
    m[j] += correction / W;
  }
  std::vector<long double> c(static_cast<size_t>(p * p), 0);
  for (int64_t j = 0; j < p; ++j)
    for (int64_t k = j; k < p; ++k) {
      long double s = 0;
      for (int64_t i = 0; i < n; ++i) s += w(i) * (d(i, j) - m[j]) * (d(i, k) - m[k]);
      c[j * p + k] = c[k * p + j] = s / (W - W2 / W);
    }
  Errors e;
  for (int64_t j = 0; j < p; ++j) {
    const long double sd = std::sqrt(c[j * p + j]);
    note(e.mean, double(std::fabs((h.mean().get(j) - x(0, j)) - m[j]) / sd));
    note(e.central2, double(std::fabs(h.central(2).get(j) - c[j * p + j]) / c[j * p + j]));
    for (int64_t k = 0; k < p; ++k)
      note(e.cov, double(std::fabs(h.cov().get(j * p + k) - c[j * p + k]) /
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
  // weights, with some room. The second central moment keeps its digits far
  // from 0; the running means lose (center/sd) ulps, the one-pass
  // covariance follows the means, and the raw-sums covariance loses
  // (center/sd)^2; in float, 1e6 is ulps of 0.0625 against a spread of 0.58.
  const Case cases[] = {
      {0, 2, d ? Errors{3e-16, 4e-15, 1e-15} : Errors{2e-7, 3e-6, 8e-8}},
      {0, 1, d ? Errors{3e-16, 4e-15, 1e-15} : Errors{2e-7, 3e-6, 8e-8}},
      {1e6, 2, d ? Errors{8e-9, 6e-10, 1e-15} : Errors{8, 50, 8e-8}},
      {1e6, 1, d ? Errors{8e-9, 0.05, 1e-15} : Errors{8, 5e7, 8e-8}},
  };
  for (const Case& c : cases) {
    Errors worst;
    for (int64_t p : {1, 8, 64}) {
      for (bool weighted : {false, true}) {
        const Errors e = measure<Real>(p, p == 64 ? 2100 : 5000, weighted, c.method, c.center,
                                       static_cast<uint32_t>(p + weighted));
        note(worst.mean, e.mean);
        note(worst.cov, e.cov);
        note(worst.central2, e.central2);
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

// Correct digits of an estimate, -log10 of its relative error, at most 15
// (the certified values have 15): negative when the error exceeds the
// value, minus infinity for a NaN or an infinite estimate, so that no bound
// accepts those.
double lre(long double estimate, long double certified) {
  if (!std::isfinite(static_cast<double>(estimate))) return -HUGE_VAL;
  const long double error = certified == 0 ? std::fabs(estimate) : std::fabs((estimate - certified) / certified);
  if (error == 0) return 15;
  const double digits = -std::log10(static_cast<double>(error));
  return digits > 15 ? 15 : digits;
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

// The row of `bounds` named for the set, or null where the set is not
// measured: in single precision the sets a float cannot hold (NumAcc3,
// NumAcc4). Every set has a row.
template <typename Bound, size_t N>
const Bound* bounds_of(const Certified& set, const Bound (&bounds)[N], bool double_precision) {
  const Bound* b = nullptr;
  for (const Bound& k : bounds)
    if (set.name == k.name) b = &k;
  EXPECT_NE(b, nullptr) << set.name;
  if (!double_precision && (set.name == "NumAcc3" || set.name == "NumAcc4")) return nullptr;
  return b;
}

TYPED_TEST(Accuracy, ReferenceSets) {
  using Real = TypeParam;
  const bool d = sizeof(Real) == 8;
  // Correct digits reached, as measured (the test allows 0.1 less): mean,
  // SD from central moment 2, SD from the covariance by methods 0x2 and
  // 0x1, r1 by methods 0x2 and 0x1. Minus infinity records a variance that
  // came out negative, so that its SD is not a number (the raw-sums
  // covariance far from 0). In single precision the sets that a float
  // cannot hold (NumAcc3, NumAcc4) are not measured.
  struct Bound {
    const char* name;
    Digits dbl, flt;
  };
  const double inf = HUGE_VAL;
  const Bound bounds[] = {
      {"PiDigits", {14.6, 15.0, 14.9, 14.2, 15.0, 11.6}, {5.6, 8.1, 6.5, 5.2, 4.6, 2.5}},
      {"Lottery", {15.0, 15.0, 15.0, 14.9, 14.7, 13.3}, {6.2, 7.7, 6.7, 5.3, 5.7, 4.5}},
      {"Lew", {15.0, 15.0, 15.0, 15.0, 14.9, 15.0}, {7.1, 8.0, 7.4, 6.2, 6.6, 6.5}},
      {"Mavro", {15.0, 13.1, 11.9, 8.1, 12.2, 7.4}, {6.3, 4.7, 3.2, -inf, 3.8, -1.4}},
      {"Michelso", {15.0, 13.8, 12.4, 8.4, 12.1, 8.3}, {7.3, 4.7, 3.6, -0.0, 3.4, -1.2}},
      {"NumAcc1", {15.0, 15.0, 15.0, 15.0, 15.0, 15.0}, {15.0, 15.0, 15.0, -0.0, 15.0, -0.0}},
      {"NumAcc2", {14.0, 15.0, 15.0, 11.9, 13.9, 11.5}, {5.4, 6.5, 6.5, 3.2, 5.4, 3.1}},
      {"NumAcc3", {15.0, 9.5, 9.7, 2.2, 10.1, 1.0}, {}},
      {"NumAcc4", {14.1, 8.3, 8.3, -inf, 8.8, -2.3}, {}},
  };
  for (const Certified& set : reference_sets()) {
    const Bound* b = bounds_of(set, bounds, d);
    if (b == nullptr) continue;
    const Digits got = estimate<Real>(set);
    const Digits want = d ? b->dbl : b->flt;
    if (kShow)
      printf("%s %-9s mean %5.1f sd(c2) %5.1f sd(0x2) %5.1f sd(0x1) %5.1f r1(0x2) %5.1f r1(0x1) %5.1f\n",
             d ? "double" : "float", set.name.c_str(), got.mean, got.sd_central2, got.sd_one_pass,
             got.sd_raw_sums, got.r1_one_pass, got.r1_raw_sums);
    auto expect = [&](const char* what, double digits, double bound) {
      if (bound == -inf) EXPECT_EQ(digits, -inf) << set.name << " " << what;
      else EXPECT_GE(digits, bound - 0.1) << set.name << " " << what;
    };
    expect("mean", got.mean, want.mean);
    expect("sd from central 2", got.sd_central2, want.sd_central2);
    expect("sd one pass", got.sd_one_pass, want.sd_one_pass);
    expect("sd raw sums", got.sd_raw_sums, want.sd_raw_sums);
    expect("r1 one pass", got.r1_one_pass, want.r1_one_pass);
    expect("r1 raw sums", got.r1_raw_sums, want.r1_raw_sums);
  }
}

// ---- The standard deviation from central moment 2, in every way of calling ---------------------
// Correct digits of sqrt(central moment 2) against the certified standard
// deviation, beside those of a long-double two-pass computation on the same
// data (the digits the data's rounding to the precision leaves): in one call
// and in three calls of 30, 45 and 25 per cent of the observations (running
// estimates), on one thread and on four. Four threads need 1000 observations
// each, so for them a set is repeated k times to at least 12000
// observations, whose standard deviation is sd sqrt(k(n - 1)/(kn - 1)).
struct Ways {
  double one_call, three_calls, one_call_threads, three_calls_threads;
};

template <typename Real>
long double two_pass_sd(const std::vector<Real>& x) {
  const long double n = static_cast<long double>(x.size()), x0 = x[0];
  long double m = 0, q = 0;
  for (Real v : x) m += v - x0;
  m /= n;
  for (Real v : x) q += ((v - x0) - m) * ((v - x0) - m);
  return std::sqrt(q / (n - 1));
}

// Every result of one task carried into the next, as a caller continuing
// running estimates does.
template <typename Real>
void carry(Harness<Real>& from, Harness<Real>& to) {
  auto arrays = [](Harness<Real>& h) {
    return std::vector<ss_test::Buffer<Real>*>{&h.mean(), &h.raw(2), &h.raw(3), &h.raw(4),
                                               &h.central(2), &h.central(3), &h.central(4),
                                               &h.kurtosis(), &h.skewness(), &h.variation(),
                                               &h.cov(), &h.cor(), &h.weight_sums()};
  };
  const auto a = arrays(from), b = arrays(to);
  for (size_t k = 0; k < a.size(); ++k)
    for (size_t e = 0; e < a[k]->size(); ++e) b[k]->set(e, a[k]->get(e));
}

// The estimates of observations [first, end) of x (p variables, in the
// problem's layout), continuing from `previous` when it is given.
template <typename Real>
std::unique_ptr<Harness<Real>> run_part(const Problem<Real>& whole, int64_t first, int64_t end,
                                        Harness<Real>* previous, int64_t estimates, int threads) {
  Problem<Real> part = whole;
  part.n = end - first;
  part.x.clear();
  if (whole.storage == JOX_SS_OBS_VARIABLE_MAJOR) {
    for (int64_t j = 0; j < whole.p; ++j)
      for (int64_t i = first; i < end; ++i) part.x.push_back(whole.x[static_cast<size_t>(j * whole.n + i)]);
  } else {
    part.x.assign(whole.x.begin() + first * whole.p, whole.x.begin() + end * whole.p);
  }
  if (!whole.w.empty()) part.w.assign(whole.w.begin() + first, whole.w.begin() + end);
  auto h = std::make_unique<Harness<Real>>(part);
  if (previous != nullptr) carry(*previous, *h);
  const ThreadingServiceTable* table =
      ss_test::as_service(threads == 1 ? qor_test::inline_threading_table() : qor_test::pool_threading_table(threads));
  EXPECT_EQ(h->basic(estimates, JOX_SS_METHOD_ONE_PASS, table), 0);
  return h;
}

// The estimates of the whole problem in `calls` calls of 30, 45 and 25 per
// cent (one call: all of it).
template <typename Real>
std::unique_ptr<Harness<Real>> run_calls(const Problem<Real>& whole, int calls, int64_t estimates,
                                         int threads) {
  const double share[3] = {0.3, 0.45, 0.25};
  std::unique_ptr<Harness<Real>> h;
  int64_t at = 0;
  for (int c = 0; c < calls; ++c) {
    const int64_t end = c == calls - 1 ? whole.n
                                       : std::max<int64_t>(at + 1, at + static_cast<int64_t>(whole.n * share[c]));
    h = run_part(whole, at, end, h.get(), estimates, threads);
    at = end;
  }
  return h;
}

TYPED_TEST(Accuracy, CentralMomentOfReferenceSets) {
  using Real = TypeParam;
  const bool d = sizeof(Real) == 8;
  // Digits measured (the test allows 0.1 less), in the order of Ways. In one
  // call every set reaches the digits of the two-pass computation, in float
  // up to the float result's own rounding. Running estimates continue about
  // the stored mean, whose own rounding (a few ulps from its running update)
  // enters the variance of the next call times the distance between the
  // calls' means: Mavro and Michelso, whose means drift from call to call,
  // and float data far from 0 (NumAcc1) lose digits there.
  struct Bound {
    const char* name;
    bool exact;  // the data are exact in double
    Ways dbl, flt;
  };
  const Bound bounds[] = {
      {"PiDigits", true, {15.0, 15.0, 15.0, 15.0}, {8.1, 8.1, 8.5, 8.5}},
      {"Lottery", true, {15.0, 15.0, 15.0, 15.0}, {7.7, 7.2, 7.8, 7.8}},
      {"Lew", true, {15.0, 15.0, 15.0, 15.0}, {8.0, 8.0, 8.0, 8.0}},
      {"Mavro", false, {13.1, 11.8, 13.1, 13.1}, {4.7, 3.4, 4.7, 4.1}},
      {"Michelso", false, {13.8, 12.7, 13.8, 13.9}, {4.7, 3.5, 4.7, 4.5}},
      {"NumAcc1", true, {15.0, 15.0, 15.0, 15.0}, {15.0, 15.0, 8.1, -2.0}},
      {"NumAcc2", false, {15.0, 15.0, 15.0, 15.0}, {6.5, 6.5, 6.4, 6.5}},
      {"NumAcc3", false, {9.5, 9.5, 9.5, 9.5}, {}},
      {"NumAcc4", false, {8.3, 8.3, 8.3, 8.3}, {}},
  };
  for (const Certified& set : reference_sets()) {
    const Bound* b = bounds_of(set, bounds, d);
    if (b == nullptr) continue;
    Problem<Real> pr;
    for (const std::string& v : set.values) pr.x.push_back(parse<Real>(v));
    pr.n = static_cast<int64_t>(pr.x.size());
    Problem<Real> repeated = pr;
    const int64_t k = (12000 + pr.n - 1) / pr.n;
    for (int64_t r = 1; r < k; ++r) repeated.x.insert(repeated.x.end(), pr.x.begin(), pr.x.end());
    repeated.n = k * pr.n;
    const long double n = static_cast<long double>(pr.n);
    const long double repeated_sd = set.sd * std::sqrt(k * (n - 1) / (k * n - 1));
    auto digits = [&](const Problem<Real>& data, int calls, int threads, long double certified) {
      const auto h = run_calls(data, calls, JOX_SS_CENTRAL2, threads);
      return lre(std::sqrt(static_cast<long double>(h->central(2).get(0))), certified);
    };
    const Ways got{digits(pr, 1, 1, set.sd), digits(pr, 3, 1, set.sd),
                   digits(repeated, 1, 4, repeated_sd), digits(repeated, 3, 4, repeated_sd)};
    const double reference = lre(two_pass_sd(pr.x), set.sd);
    const double repeated_reference = lre(two_pass_sd(repeated.x), repeated_sd);
    if (kShow)
      printf("%s %-9s two-pass %5.1f %5.1f | one call %5.1f three calls %5.1f | 4 threads: one call %5.1f three calls %5.1f\n",
             d ? "double" : "float", set.name.c_str(), reference, repeated_reference, got.one_call,
             got.three_calls, got.one_call_threads, got.three_calls_threads);
    const Ways want = d ? b->dbl : b->flt;
    EXPECT_GE(got.one_call, want.one_call - 0.1) << set.name;
    EXPECT_GE(got.three_calls, want.three_calls - 0.1) << set.name;
    EXPECT_GE(got.one_call_threads, want.one_call_threads - 0.1) << set.name;
    EXPECT_GE(got.three_calls_threads, want.three_calls_threads - 0.1) << set.name;
    // One call, whatever the threads: within half a digit of the two-pass
    // computation (of its float rounding in float), and 13 digits or more
    // where the data are exact in double.
    const double limit = d ? 99 : 7.2;
    EXPECT_GE(got.one_call, std::min(reference, limit) - 0.5) << set.name;
    EXPECT_GE(got.one_call_threads, std::min(repeated_reference, limit) - 0.5) << set.name;
    if (d && b->exact) {
      EXPECT_GE(got.one_call, 13) << set.name;
      EXPECT_GE(got.one_call_threads, 13) << set.name;
    }
  }
}

// ---- Skewness and kurtosis far from 0 -------------------------------------------------------------
// Three variables x = c + e - 1, e exponential (sd 1, skewness 2, kurtosis 6),
// with c = 1, 10^3 and 10^6, so mean/sd is 1, 10^3 and 10^6; with and
// without weights, in both layouts, on one thread and on four, in one call
// and (10^5 observations) in three. Errors against the long-double two-pass
// reference of basic_model.h, relative, per variable: the largest over the
// cases.
struct SkewErrors {
  double central = 0;  // central moments 2 to 4
  double kurtosis = 0, skewness = 0;
};

template <typename Real>
std::vector<SkewErrors> skew_errors(int64_t n, bool weighted, bool observation_major, int threads,
                                    int calls) {
  const double centers[3] = {1, 1e3, 1e6};
  Problem<Real> pr;
  pr.p = 3;
  pr.n = n;
  pr.storage = observation_major ? JOX_SS_OBS_OBSERVATION_MAJOR : JOX_SS_OBS_VARIABLE_MAJOR;
  std::mt19937_64 g(static_cast<uint64_t>(n + weighted));
  std::exponential_distribution<double> e(1);
  pr.x.resize(static_cast<size_t>(3 * n));
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < 3; ++j)
      pr.x[static_cast<size_t>(observation_major ? i * 3 + j : j * n + i)] = static_cast<Real>(centers[j] + e(g) - 1);
  if (weighted) pr.w = ss_test::uniform<Real>(static_cast<size_t>(n), 0.25, 4, static_cast<uint32_t>(n));
  const auto h = run_calls(pr, calls, ss_test::kEveryBasicEstimate & ~int64_t{JOX_SS_COVARIANCE | JOX_SS_CORRELATION}, threads);
  const ss_test::CentralReference ref = ss_test::central_reference(pr, 1);
  std::vector<SkewErrors> out(3);
  auto relative = [](long double got, long double want) { return static_cast<double>(std::fabs((got - want) / want)); };
  for (size_t j = 0; j < 3; ++j) {
    note(out[j].central, relative(h->central(2).get(j), ref.c2[j]));
    note(out[j].central, relative(h->central(3).get(j), ref.c3[j]));
    note(out[j].central, relative(h->central(4).get(j), ref.c4[j]));
    note(out[j].kurtosis, relative(h->kurtosis().get(j), ref.kurtosis(j)));
    note(out[j].skewness, relative(h->skewness().get(j), ref.skewness(j)));
  }
  return out;
}

TYPED_TEST(Accuracy, SkewnessAndKurtosisFarFromZero) {
  using Real = TypeParam;
  const bool d = sizeof(Real) == 8;
  // The largest errors measured, with some room, for mean/sd = 1, 10^3 and
  // 10^6. In one call every error is within a few units of rounding: 1e-12
  // and less in double, the double result rounded once in float. Three
  // calls continue about the stored mean, whose running update leaves it
  // (mean/sd)·sqrt(n) units of rounding off; that error enters the third and
  // fourth moments of the next call at first order; in float the stored
  // mean of the 10^6 variable is several sd off, and its later estimates
  // mean nothing: that case has no bound (-1).
  struct Case {
    int64_t n;
    int calls;
    SkewErrors bound[3];
  };
  const Case double_cases[] = {
      {1000, 1, {{1e-14, 2e-14, 1e-14}, {1e-14, 2e-14, 1e-14}, {1e-14, 2e-14, 1e-14}}},
      {100000, 1, {{1e-14, 2e-14, 1e-14}, {1e-14, 2e-14, 1e-14}, {1e-14, 2e-14, 1e-14}}},
      {1000000, 1, {{1e-14, 2e-14, 1e-14}, {1e-14, 2e-14, 1e-14}, {1e-14, 2e-14, 1e-14}}},
      {100000, 3, {{3e-15, 3e-15, 3e-15}, {3e-13, 4e-13, 6e-14}, {5e-10, 6e-10, 3e-10}}},
  };
  const Case float_cases[] = {
      {1000, 1, {{1e-7, 1e-7, 1e-7}, {1e-7, 1e-7, 1e-7}, {1e-7, 1e-7, 1e-7}}},
      {100000, 1, {{1e-7, 1e-7, 1e-7}, {1e-7, 1e-7, 1e-7}, {1e-7, 1e-7, 1e-7}}},
      {1000000, 1, {{1e-7, 1e-7, 1e-7}, {1e-7, 1e-7, 1e-7}, {1e-7, 1e-7, 1e-7}}},
      {100000, 3, {{1.5e-7, 2e-7, 2e-7}, {0.05, 0.1, 0.07}, {-1, -1, -1}}},
  };
  for (const Case& c : d ? double_cases : float_cases) {
    std::vector<SkewErrors> worst(3);
    for (bool weighted : {false, true})
      for (bool om : {false, true})
        for (int threads : {1, 4}) {
          const std::vector<SkewErrors> e = skew_errors<Real>(c.n, weighted, om, threads, c.calls);
          for (size_t j = 0; j < 3; ++j) {
            note(worst[j].central, e[j].central);
            note(worst[j].kurtosis, e[j].kurtosis);
            note(worst[j].skewness, e[j].skewness);
          }
        }
    for (size_t j = 0; j < 3; ++j) {
      if (kShow)
        printf("%s n %7ld calls %d variable %zu: central %.3g kurtosis %.3g skewness %.3g\n",
               d ? "double" : "float", long(c.n), c.calls, j, worst[j].central, worst[j].kurtosis,
               worst[j].skewness);
      if (c.bound[j].central < 0) continue;
      EXPECT_LE(worst[j].central, c.bound[j].central) << c.n << " " << c.calls << " " << j;
      EXPECT_LE(worst[j].kurtosis, c.bound[j].kurtosis) << c.n << " " << c.calls << " " << j;
      EXPECT_LE(worst[j].skewness, c.bound[j].skewness) << c.n << " " << c.calls << " " << j;
    }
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
