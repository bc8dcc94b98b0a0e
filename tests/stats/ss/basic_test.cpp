// The basic-moment estimators of both precisions: the checks of the entry,
// the worked example, storage words and orders, index arrays, integer
// widths, continuation, threads and the merge, allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "basic_harness.h"
#include "basic_model.h"
#include "ss_test_support.h"
#include "tests/support/error_measure.h"
#include "threading_tables.h"
#include "twin_entries.h"

namespace {

using ss_test::as_service;
using ss_test::Buffer;
using ss_test::Harness;
using ss_test::kEveryBasicEstimate;
using ss_test::Problem;
using ss_test::same_values;

template <typename Real>
class Basic : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Basic, Precisions);

// Random observations, with weights in [0.5, 2) when asked.
template <typename Real>
Problem<Real> random_problem(int64_t p, int64_t n, bool weighted, bool observation_major,
                             uint32_t seed, double center = 0) {
  Problem<Real> pr;
  pr.p = p;
  pr.n = n;
  pr.storage = observation_major ? JOX_SS_OBS_OBSERVATION_MAJOR : JOX_SS_OBS_VARIABLE_MAJOR;
  pr.x = ss_test::uniform<Real>(static_cast<size_t>(p * n), center - 1, center + 1, seed);
  if (weighted) pr.w = ss_test::uniform<Real>(static_cast<size_t>(n), 0.5, 2, seed + 1);
  return pr;
}

template <typename Real>
int ulps(Real a, Real b) {
  if (a == b) return 0;
  int k = 0;
  for (Real v = a; v != b && k < 1000; ++k) v = std::nextafter(v, b);
  return k;
}

// ---- The worked example ----------------------------------------------------------------
// Two variables, observations (1, 2), (2, 4), (3, 9), variable-major, no
// weights, covariance full, correlation packed by columns.
TYPED_TEST(Basic, WorkedExample) {
  using Real = TypeParam;
  Problem<Real> pr;
  pr.p = 2;
  pr.n = 3;
  pr.x = {1, 2, 3, 2, 4, 9};
  pr.cor_storage = JOX_SS_MATRIX_PACKED_COLUMNS;
  Harness<Real> h(pr);
  ASSERT_EQ(h.basic(kEveryBasicEstimate, JOX_SS_METHOD_ONE_PASS), 0);
  EXPECT_EQ(h.mean().values(), (std::vector<Real>{2, 5}));
  EXPECT_EQ(h.cov().values(), (std::vector<Real>{1, Real(3.5), Real(3.5), 13}));
  EXPECT_EQ(h.weight_sums().values(), (std::vector<Real>{3, 3}));
  const Real rho = sizeof(Real) == 8 ? Real(3.5 / std::sqrt(13.0))
                                     : static_cast<Real>(3.5 / std::sqrt(13.0));
  EXPECT_EQ(h.cor().values(), (std::vector<Real>{1, rho, 13}));
  // The central moments and their estimates, against the exact values in
  // ulps (absolute where the value is 0): the distances measured.
  const bool d = sizeof(Real) == 8;
  struct Near {
    const char* name;
    Buffer<Real>& got;
    double want[2];
    int ulps[2];       // bound per variable
    double zero_bound;  // for a value of 0
  };
  const double s13 = std::sqrt(13.0);
  const Near near[] = {
      {"central 2", h.central(2), {1, 13}, {0, 0}, 0},
      {"central 3", h.central(3), {0, 12}, {0, 0}, 0},
      {"central 4", h.central(4), {2.0 / 3, 338.0 / 3}, {0, 0}, 0},
      {"kurtosis", h.kurtosis(), {-7.0 / 3, -7.0 / 3}, {0, d ? 1 : 0}, 0},
      {"skewness", h.skewness(), {0, 12 / (13 * s13)}, {0, d ? 1 : 0}, 0},
      {"variation", h.variation(), {0.5, s13 / 5}, {0, 0}, 0},
  };
  for (const Near& c : near)
    for (size_t j = 0; j < 2; ++j) {
      const Real want = static_cast<Real>(c.want[j]);
      if (want == 0) EXPECT_LE(std::fabs(c.got.get(j)), c.zero_bound) << c.name;
      else EXPECT_LE(ulps(c.got.get(j), want), c.ulps[j]) << c.name << " " << j << ": " << c.got.get(j);
    }
}

// ---- The merge and the estimates, bit for bit ------------------------------------------
TYPED_TEST(Basic, ThreadsMergeAsTheModelSays) {
  using Real = TypeParam;
  // Central moments and their estimates: the largest error measured, with
  // some room (the float estimates are rounded once from double sums).
  const double bound = sizeof(Real) == 8 ? 5e-15 : 1e-7;
  double worst = 0;
  for (int64_t p : {1, 3, 4, 5, 6}) {
    for (int64_t offered : {1, 2, 3}) {
      for (bool weighted : {false, true}) {
        for (bool om : {false, true}) {
          Problem<Real> pr = random_problem<Real>(p, 3100, weighted, om, static_cast<uint32_t>(p * 10 + offered), 2);
          Harness<Real> h(pr);
          ASSERT_EQ(h.basic(kEveryBasicEstimate, JOX_SS_METHOD_ONE_PASS,
                            as_service(qor_test::inline_threading_table(offered))),
                    0);
          const ss_test::ModelResults<Real> m = ss_test::model_basic(pr, offered);
          const std::pair<const char*, std::pair<std::vector<Real>, std::vector<Real>>> pairs[] = {
              {"mean", {h.mean().values(), m.mean}},
              {"raw2", {h.raw(2).values(), m.raw2}},
              {"raw3", {h.raw(3).values(), m.raw3}},
              {"raw4", {h.raw(4).values(), m.raw4}},
              {"cov", {h.cov().values(), m.cov}},
              {"cor", {h.cor().values(), m.cor}},
              {"weight sums", {h.weight_sums().values(), {m.W, m.W2}}},
          };
          for (const auto& [name, values] : pairs)
            EXPECT_TRUE(same_values(values.first, values.second))
                << name << " p " << p << " threads " << offered << " weighted " << weighted
                << " observation-major " << om;
          const double error = ss_test::central_error(
              h.central(2).values(), h.central(3).values(), h.central(4).values(),
              h.kurtosis().values(), h.skewness().values(), h.variation().values(),
              h.mean().values(), ss_test::central_reference(pr, offered));
          if (!(error <= worst)) worst = error;
          EXPECT_LE(error, bound) << "p " << p << " threads " << offered << " weighted "
                                  << weighted << " observation-major " << om;
        }
      }
    }
  }
  this->RecordProperty("central_error", std::to_string(worst));
}

// ---- Checks of the entry ----------------------------------------------------------------
// A task built by hand: only the fields a case names.
template <typename Real>
struct Bare {
  int32_t p = 2, n = 3, storage = JOX_SS_OBS_VARIABLE_MAJOR, full = 0;
  std::vector<Real> x{1, 2, 3, 2, 4, 9};
  std::vector<std::vector<Real>> arrays = std::vector<std::vector<Real>>(12, std::vector<Real>(4, 7));
  ss_test::Task task;
  Bare() {
    qor_twins::ss::NewTask<Real>(&task.task, &p, &n, &storage, x.data(), nullptr, nullptr, 0);
  }
  // Result field k in the entry's order: mean, raw 2-4, central 2-4, cov, cor,
  // kurtosis, skewness, variation.
  void attach(int k) {
    static const int64_t codes[12] = {7, 8, 9, 10, 11, 12, 13, 19, 21, 14, 15, 18};
    qor_twins::ss::EditTask<Real>(task.get(), codes[k], arrays[k].data());
    if (k == 7) __joxiSSEditTask(task.get(), JOX_SS_ED_COV_STORAGE, &full);
    if (k == 8) __joxiSSEditTask(task.get(), JOX_SS_ED_COR_STORAGE, &full);
  }
  void attach_all_but(std::initializer_list<int> missing) {
    for (int k = 0; k < 12; ++k)
      if (std::find(missing.begin(), missing.end(), k) == missing.end()) attach(k);
  }
  int32_t basic(int64_t estimates, int64_t method) {
    return qor_twins::ss::Basic<Real>(task.get(), estimates, method, nullptr);
  }
};

TYPED_TEST(Basic, CheckOrder) {
  using Real = TypeParam;
  struct Case {
    const char* why;
    int32_t storage;
    std::initializer_list<int> missing;
    int64_t estimates, method;
    int32_t expected;
  };
  const Case cases[] = {
      {"storage word without either bit, first", 0x40000, {0, 1, 2}, JOX_SS_MEAN, 0, -4003},
      {"covariance without the mean: the mean's code", 0x10000, {0}, JOX_SS_COVARIANCE, 2, -4006},
      {"central 3 is checked before kurtosis", 0x10000, {5, 9}, JOX_SS_KURTOSIS | JOX_SS_SKEWNESS, 2, -4011},
      {"kurtosis needs central 2", 0x10000, {4}, JOX_SS_KURTOSIS, 2, -4010},
      {"arrays are checked before the method", 0x20000, {0}, JOX_SS_MEAN, 0, -4006},
      {"method without 0x1 or 0x2", 0x10000, {}, JOX_SS_MEAN, 4, -4029},
      {"no known estimate bit still runs", 0x10000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, JOX_SS_MIN | JOX_SS_MAX, 2, 0},
      {"storage 0x30000 is variable-major", 0x30000, {}, kEveryBasicEstimate, 2, 0},
      {"storage 0x20001 is observation-major", 0x20001, {}, kEveryBasicEstimate, 1, 0},
      {"skewness needs mean, raw 2, 3, central 2, 3", 0x10000, {3, 6, 7, 8, 9, 11}, JOX_SS_SKEWNESS, 3, 0},
  };
  for (const Case& c : cases) {
    Bare<Real> b;
    b.storage = c.storage;
    b.attach_all_but(c.missing);
    EXPECT_EQ(b.basic(c.estimates, c.method), c.expected) << c.why;
  }
}

// The entry tests single bits of the storage word: 0x30000 reads the data
// as variable-major, 0x20001 as observation-major.
TYPED_TEST(Basic, StorageWordsAreReadByTheirBits) {
  using Real = TypeParam;
  for (const auto& [word, plain] : {std::pair<int64_t, int64_t>{0x30000, 0x10000}, {0x20001, 0x20000}}) {
    Problem<Real> pr = random_problem<Real>(3, 50, true, plain == 0x20000, 2);
    pr.storage = plain;
    Harness<Real> reference(pr), other(pr);
    other.set_storage(word);  // after creation, which takes the two words only
    ASSERT_EQ(reference.basic(kEveryBasicEstimate, 2), 0);
    ASSERT_EQ(other.basic(kEveryBasicEstimate, 2), 0);
    EXPECT_TRUE(same_values(reference.all_results(), other.all_results())) << std::hex << word;
  }
}

// Incomplete tasks: null task, missing storage word, dimension, count,
// observations and matrix storage words.
TYPED_TEST(Basic, IncompleteTasks) {
  using Real = TypeParam;
  {
    EXPECT_EQ(Bare<Real>().basic(0, 2), 0);
    EXPECT_EQ(qor_twins::ss::Basic<Real>(nullptr, JOX_SS_MEAN, 2, nullptr), -4031);
  }
  int32_t p = 2, zero = 0, n = 3, storage = 0x10000;
  struct Case {
    const char* why;
    int64_t code;       // integer field replaced, or 3 for observations
    const void* value;  // replacement (the task is created without observations)
    int32_t expected;
  };
  const Case cases[] = {
      {"no storage word", 4, nullptr, -4044},
      {"dimension 0", 1, &zero, -4001},
      {"count 0", 2, &zero, -4002},
      {"no observations", 3, nullptr, -4032},
  };
  std::vector<Real> mean(2), x{1, 2, 3, 4, 5, 6};
  for (const Case& c : cases) {
    ss_test::Task t;
    ASSERT_EQ(qor_twins::ss::NewTask<Real>(&t.task, &p, &n, nullptr, nullptr, nullptr, nullptr, 0), 0);
    if (c.code != 4) __joxiSSEditTask(t.get(), 4, &storage);
    if (c.code != 3) qor_twins::ss::EditTask<Real>(t.get(), 3, x.data());
    if (c.code == 1 || c.code == 2) __joxiSSEditTask(t.get(), c.code, c.value);
    qor_twins::ss::EditTask<Real>(t.get(), 7, mean.data());
    EXPECT_EQ(qor_twins::ss::Basic<Real>(t.get(), JOX_SS_MEAN, 2, nullptr), c.expected) << c.why;
  }
  // A covariance array without its storage word.
  Bare<Real> b;
  b.attach(0);
  qor_twins::ss::EditTask<Real>(b.task.get(), 19, b.arrays[7].data());
  EXPECT_EQ(b.basic(JOX_SS_COVARIANCE, 2), -4044);
}

// Estimates that the requested ones need are written too; nothing else.
TYPED_TEST(Basic, NeededArraysAreWrittenOthersNot) {
  using Real = TypeParam;
  struct Case {
    int64_t estimates;
    std::vector<int> written;  // field numbers in the entry's order
  };
  const Case cases[] = {
      {JOX_SS_KURTOSIS, {0, 1, 2, 3, 4, 6, 9}},
      {JOX_SS_SKEWNESS, {0, 1, 2, 4, 5, 10}},
      {JOX_SS_COVARIANCE, {0, 7}},
      {JOX_SS_VARIATION, {0, 1, 4, 11}},
      {JOX_SS_MIN, {}},
  };
  for (const Case& c : cases) {
    Bare<Real> b;
    b.attach_all_but({});
    std::vector<Real> sums{0, 0};
    qor_twins::ss::EditTask<Real>(b.task.get(), 23, sums.data());
    ASSERT_EQ(b.basic(c.estimates, 2), 0);
    EXPECT_EQ(sums, (std::vector<Real>{3, 3}));  // the weight sums advance in every case
    for (int k = 0; k < 12; ++k) {
      const bool written = std::find(c.written.begin(), c.written.end(), k) != c.written.end();
      EXPECT_EQ(b.arrays[k] != std::vector<Real>(4, 7), written) << c.estimates << " field " << k;
    }
  }
}

// Method 0x3 is the one-pass method; 0x1 the raw-sums path, equal up to
// rounding.
TYPED_TEST(Basic, Methods) {
  using Real = TypeParam;
  for (bool weighted : {false, true}) {
    for (bool om : {false, true}) {
      Problem<Real> pr = random_problem<Real>(7, 2500, weighted, om, 5, 1);
      Harness<Real> one(pr), both(pr), raw(pr);
      ASSERT_EQ(one.basic(kEveryBasicEstimate, 2), 0);
      ASSERT_EQ(both.basic(kEveryBasicEstimate, 3), 0);
      ASSERT_EQ(raw.basic(kEveryBasicEstimate, 1), 0);
      EXPECT_TRUE(same_values(one.all_results(), both.all_results()));
      // Moments do not depend on the method.
      EXPECT_TRUE(same_values(one.mean().values(), raw.mean().values()));
      EXPECT_TRUE(same_values(one.raw(4).values(), raw.raw(4).values()));
      const double tol = sizeof(Real) == 8 ? 1e-12 : 2e-4;
      for (size_t k = 0; k < 49; ++k)
        EXPECT_NEAR(raw.cov().get(k), one.cov().get(k), tol * 0.4) << k;
    }
  }
}

// ---- Storage of the matrices -------------------------------------------------------------
TYPED_TEST(Basic, PackedOrdersForThreeVariables) {
  using Real = TypeParam;
  Problem<Real> pr = random_problem<Real>(3, 40, true, false, 9);
  Harness<Real> full(pr);
  ASSERT_EQ(full.basic(kEveryBasicEstimate, 2), 0);
  const std::vector<Real> cov = full.cov().values(), cor = full.cor().values();
  // Positions of (j, k) in the two packed orders.
  const int by_columns[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {2, 2}};
  const int by_rows[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  for (int64_t storage : {1, 2, 3}) {
    pr.cov_storage = pr.cor_storage = storage;
    Harness<Real> packed(pr);
    ASSERT_EQ(packed.basic(kEveryBasicEstimate, 2), 0);
    const int(*order)[2] = (storage & 2) ? by_rows : by_columns;
    for (int pos = 0; pos < 6; ++pos) {
      const int j = order[pos][0], k = order[pos][1];
      EXPECT_TRUE(ss_test::same_bits(packed.cov().get(pos), cov[j * 3 + k])) << storage << " " << pos;
      EXPECT_TRUE(ss_test::same_bits(packed.cor().get(pos), cor[j * 3 + k])) << storage << " " << pos;
    }
  }
}

// A correlation array in full storage without an index array carries the
// cross products itself: its off-diagonal values are written before the
// diagonal that they read, and give the bits of a separate covariance array.
TYPED_TEST(Basic, CorrelationAloneIsConvertedInPlace) {
  using Real = TypeParam;
  for (int64_t method : {1, 2}) {
    Problem<Real> pr = random_problem<Real>(5, 2200, true, true, 19, 1);
    Harness<Real> alone(pr), with_cov(pr);
    const int64_t correlation = JOX_SS_CORRELATION | JOX_SS_MEAN;
    ASSERT_EQ(alone.basic(correlation, method, as_service(qor_test::inline_threading_table(2))), 0);
    ASSERT_EQ(with_cov.basic(correlation | JOX_SS_COVARIANCE, method, as_service(qor_test::inline_threading_table(2))), 0);
    EXPECT_TRUE(same_values(alone.cor().values(), with_cov.cor().values())) << method;
    for (int j = 0; j < 5; ++j) EXPECT_EQ(alone.cor().get(j * 6), with_cov.cov().get(j * 6));
    for (int k = 0; k < 25; ++k) EXPECT_LE(std::fabs(alone.cor().get(k)), Real(1)) << k;
  }
}

// The lower triangle of a full matrix gets the same values as the upper.
TYPED_TEST(Basic, FullMatricesAreSymmetric) {
  using Real = TypeParam;
  Problem<Real> pr = random_problem<Real>(5, 30, false, true, 4);
  Harness<Real> h(pr);
  ASSERT_EQ(h.basic(kEveryBasicEstimate, 2), 0);
  for (int j = 0; j < 5; ++j)
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(h.cov().get(j * 5 + k), h.cov().get(k * 5 + j));
      EXPECT_EQ(h.cor().get(j * 5 + k), h.cor().get(k * 5 + j));
    }
  for (int j = 0; j < 5; ++j) EXPECT_EQ(h.cor().get(j * 6), h.cov().get(j * 6));  // variances
}

// ---- Index arrays -------------------------------------------------------------------------
TYPED_TEST(Basic, UnselectedVariablesKeepTheirValues) {
  using Real = TypeParam;
  const std::vector<int64_t> indices = {1, 0, 1, 1, 0};
  auto selected = [&](int j) { return indices[static_cast<size_t>(j)] != 0; };
  for (uint32_t width : {0u, 1u, 2u}) {
    for (int64_t storage : {0, 1, 2}) {
      for (int64_t method : {1, 2}) {
        Problem<Real> pr = random_problem<Real>(5, 2600, true, width == 1, 21);
        pr.cov_storage = pr.cor_storage = storage;
        Harness<Real> all(pr);
        ASSERT_EQ(all.basic(kEveryBasicEstimate, method, as_service(qor_test::inline_threading_table(2))), 0);
        pr.indices = indices;
        pr.width = width;
        Harness<Real> some(pr);
        // Entries with a low word of 0 but upper bits set still count as 0.
        ASSERT_EQ(some.basic(kEveryBasicEstimate, method, as_service(qor_test::inline_threading_table(2))), 0);
        for (int q = 0; q < 10; ++q) {
          Buffer<Real>& a = q == 0 ? all.mean() : q < 4 ? all.raw(q + 1) : q < 7 ? all.central(q - 2) : q == 7 ? all.kurtosis() : q == 8 ? all.skewness() : all.variation();
          Buffer<Real>& b = q == 0 ? some.mean() : q < 4 ? some.raw(q + 1) : q < 7 ? some.central(q - 2) : q == 7 ? some.kurtosis() : q == 8 ? some.skewness() : some.variation();
          for (int j = 0; j < 5; ++j) {
            if (selected(j)) EXPECT_TRUE(ss_test::same_bits(a.get(j), b.get(j))) << q << " " << j;
            else EXPECT_EQ(b.get(j), Real(1234.5)) << q << " " << j;
          }
        }
        for (Buffer<Real>* m : {&some.cov(), &some.cor()}) {
          Buffer<Real>& ref = m == &some.cov() ? all.cov() : all.cor();
          ss_test::for_each_position(5, storage, [&](int j, int k, int pos) {
            if (selected(j) && selected(k)) EXPECT_TRUE(ss_test::same_bits(m->get(pos), ref.get(pos)));
            else EXPECT_EQ(m->get(pos), Real(1234.5)) << "width " << width << " storage " << storage << " (" << j << "," << k << ")";
          });
        }
      }
    }
  }
}

// ---- Integer widths -------------------------------------------------------------------------
TYPED_TEST(Basic, WidthsZeroAndOneAgree) {
  using Real = TypeParam;
  Problem<Real> pr = random_problem<Real>(4, 300, true, true, 17);
  pr.storage = JOX_SS_OBS_OBSERVATION_MAJOR;
  pr.cov_storage = 1;
  Harness<Real> narrow(pr);
  pr.width = 1;
  Harness<Real> wide(pr);
  pr.width = 7;  // any non-zero word means 64-bit integers
  Harness<Real> other(pr);
  ASSERT_EQ(narrow.basic(kEveryBasicEstimate, 2), 0);
  ASSERT_EQ(wide.basic(kEveryBasicEstimate, 2), 0);
  ASSERT_EQ(other.basic(kEveryBasicEstimate, 2), 0);
  EXPECT_TRUE(same_values(narrow.all_results(), wide.all_results()));
  EXPECT_TRUE(same_values(narrow.all_results(), other.all_results()));
}

// ---- Continuation ---------------------------------------------------------------------------
TYPED_TEST(Basic, TwoHalvesEqualOneCall) {
  using Real = TypeParam;
  const double tol = sizeof(Real) == 8 ? 1e-11 : 2e-3;
  // Kurtosis alone continues central moment 4 without a stored central
  // moment 3, central moment 3 alone without a stored central moment 2:
  // those come from the stored raw moments.
  for (int64_t estimates : {kEveryBasicEstimate, int64_t{JOX_SS_CORRELATION | 0x3FF},
                            int64_t{JOX_SS_COVARIANCE | JOX_SS_MEAN}, int64_t{JOX_SS_KURTOSIS},
                            int64_t{JOX_SS_CENTRAL3}}) {
    for (int64_t storage : {0, 1, 2}) {
      for (bool weighted : {false, true}) {
        for (int64_t method : {1, 2}) {
          Problem<Real> pr = random_problem<Real>(4, 3000, weighted, true, 33, 3);
          pr.storage = JOX_SS_OBS_OBSERVATION_MAJOR;
          pr.cov_storage = pr.cor_storage = storage;
          Harness<Real> whole(pr);
          ASSERT_EQ(whole.basic(estimates, method), 0);
          Harness<Real> halves(pr);
          // The first half as a task of 1700 observations, then the rest.
          const int32_t first = 1700;
          Problem<Real> a = pr, b = pr;
          a.n = first;
          a.x.resize(static_cast<size_t>(first * 4));
          if (weighted) a.w.resize(first);
          b.n = 3000 - first;
          b.x.assign(pr.x.begin() + first * 4, pr.x.end());
          if (weighted) b.w.assign(pr.w.begin() + first, pr.w.end());
          Harness<Real> ha(a);
          ASSERT_EQ(ha.basic(estimates, method), 0);
          Harness<Real> hb(b);
          // Carry the first half's results and weight sums over.
          const std::vector<Real> carried = ha.all_results();
          {
            std::vector<Real> r = carried;
            size_t at = 0;
            for (int q = 0; q < 10; ++q) {
              Buffer<Real>& v = q == 0 ? hb.mean() : q < 4 ? hb.raw(q + 1) : q < 7 ? hb.central(q - 2) : q == 7 ? hb.kurtosis() : q == 8 ? hb.skewness() : hb.variation();
              for (size_t j = 0; j < 4; ++j) v.set(j, r[at++]);
            }
            for (Buffer<Real>* m : {&hb.cov(), &hb.cor(), &hb.weight_sums()})
              for (size_t k = 0; k < m->size(); ++k) m->set(k, r[at++]);
          }
          ASSERT_EQ(hb.basic(estimates, method), 0);
          const std::vector<Real> got = hb.all_results(), want = whole.all_results();
          for (size_t k = 0; k < got.size(); ++k) {
            if (want[k] == Real(1234.5)) {
              EXPECT_EQ(got[k], want[k]) << k;
              continue;
            }
            EXPECT_NEAR(got[k], want[k], tol * (1 + std::fabs(want[k])))
                << "estimates " << estimates << " storage " << storage << " weighted " << weighted
                << " method " << method << " element " << k;
          }
        }
      }
    }
  }
}

// A continued call reads the stored central moments about the stored mean,
// not the raw moments: with the stored second raw moment spoilt, the
// variance of both halves is still that of one call.
TYPED_TEST(Basic, ContinuationReadsTheStoredCentralMoments) {
  using Real = TypeParam;
  // The stored mean is a few ulps off, and mean/sd is 1700 here: the
  // largest differences measured, with some room.
  const double tol = sizeof(Real) == 8 ? 2e-13 : 2e-4;
  for (bool weighted : {false, true}) {
    Problem<Real> pr = random_problem<Real>(2, 2000, weighted, false, 51, 1e3);
    Problem<Real> a = pr, b = pr;
    a.n = b.n = 1000;
    a.x.clear();
    b.x.clear();
    for (int64_t j = 0; j < 2; ++j)
      for (int64_t i = 0; i < 2000; ++i) (i < 1000 ? a : b).x.push_back(pr.x[static_cast<size_t>(j * 2000 + i)]);
    if (weighted) {
      a.w.assign(pr.w.begin(), pr.w.begin() + 1000);
      b.w.assign(pr.w.begin() + 1000, pr.w.end());
    }
    Harness<Real> whole(pr), ha(a), hb(b);
    ASSERT_EQ(whole.basic(JOX_SS_CENTRAL2, 2), 0);
    ASSERT_EQ(ha.basic(JOX_SS_CENTRAL2, 2), 0);
    for (size_t j = 0; j < 2; ++j) {
      hb.mean().set(j, ha.mean().get(j));
      hb.raw(2).set(j, 0);  // spoilt
      hb.central(2).set(j, ha.central(2).get(j));
    }
    for (size_t k = 0; k < 2; ++k) hb.weight_sums().set(k, ha.weight_sums().get(k));
    ASSERT_EQ(hb.basic(JOX_SS_CENTRAL2, 2), 0);
    for (size_t j = 0; j < 2; ++j) {
      const double want = whole.central(2).get(j);
      EXPECT_NEAR(hb.central(2).get(j), want, tol * want) << weighted << " " << j;
      EXPECT_NE(hb.raw(2).get(j), whole.raw(2).get(j));
    }
  }
}

// A stored variance of one observation is 0/0: continuing from it counts
// the observation with a central sum of 0.
TYPED_TEST(Basic, ContinuesFromOneStoredObservation) {
  using Real = TypeParam;
  const double tol = sizeof(Real) == 8 ? 1e-13 : 1e-6;
  Problem<Real> pr = random_problem<Real>(1, 500, false, false, 52, 10);
  Problem<Real> first = pr, rest = pr;
  first.n = 1;
  first.x.assign(pr.x.begin(), pr.x.begin() + 1);
  rest.n = 499;
  rest.x.assign(pr.x.begin() + 1, pr.x.end());
  Harness<Real> whole(pr), h1(first), h2(rest);
  ASSERT_EQ(whole.basic(kEveryBasicEstimate, 2), 0);
  ASSERT_EQ(h1.basic(kEveryBasicEstimate, 2), 0);
  ASSERT_TRUE(std::isnan(h1.central(2).get(0)));
  for (int q = 1; q <= 4; ++q) h2.raw(q).set(0, h1.raw(q).get(0));
  for (int q = 2; q <= 4; ++q) h2.central(q).set(0, h1.central(q).get(0));
  for (size_t k = 0; k < 2; ++k) h2.weight_sums().set(k, h1.weight_sums().get(k));
  ASSERT_EQ(h2.basic(kEveryBasicEstimate & ~int64_t{JOX_SS_COVARIANCE | JOX_SS_CORRELATION}, 2), 0);
  // Central moment q against the power q/2 of the variance.
  const double variance = whole.central(2).get(0);
  for (int q = 2; q <= 4; ++q)
    EXPECT_NEAR(h2.central(q).get(0), whole.central(q).get(0), tol * std::pow(variance, q / 2.0)) << q;
  EXPECT_NEAR(h2.kurtosis().get(0), whole.kurtosis().get(0), tol);
  EXPECT_NEAR(h2.skewness().get(0), whole.skewness().get(0), tol);
}

// n observations of two variables, observation-major, with the covariance
// and the correlation both stored as `storage` says.
template <typename Real>
Problem<Real> two_variables(int64_t storage, int64_t n, std::vector<Real> x) {
  Problem<Real> pr;
  pr.p = 2;
  pr.n = n;
  pr.storage = JOX_SS_OBS_OBSERVATION_MAJOR;
  pr.cov_storage = pr.cor_storage = storage;
  pr.x = std::move(x);
  return pr;
}

// A stored covariance or correlation of one weighted observation is 0/0:
// continuing from it counts the observation with cross products of 0, so
// the blocks (1, 2) and then (2, 4), (3, 9) give the matrices of all three
// observations. Unweighted: covariance (1, 3.5, 13). Weights 2, 1, 1:
// W = 4, W2 = 6, means (7/4, 17/4), cross products 2.75, 9.25, 32.75 over
// W - W2/W = 2.5.
TYPED_TEST(Basic, ContinuesTheMatricesFromOneObservation) {
  using Real = TypeParam;
  const double tol = sizeof(Real) == 8 ? 1e-14 : 1e-6;
  struct Case {
    bool weighted;
    double cov00, cov01, cov11, cor01;
  };
  const Case cases[] = {
      {false, 1, 3.5, 13, 3.5 / std::sqrt(13.0)},
      {true, 1.1, 3.7, 13.1, 9.25 / std::sqrt(2.75 * 32.75)},
  };
  const int64_t matrices[] = {JOX_SS_COVARIANCE | JOX_SS_CORRELATION, JOX_SS_COVARIANCE,
                              JOX_SS_CORRELATION};
  for (const Case& c : cases) {
    for (int64_t estimates : matrices) {
      for (int64_t storage : {0, 1, 2}) {
        for (int64_t method : {1, 2}) {
          Problem<Real> first = two_variables<Real>(storage, 1, {1, 2});
          Problem<Real> rest = two_variables<Real>(storage, 2, {2, 4, 3, 9});
          if (c.weighted) {
            first.w = {2};
            rest.w = {1, 1};
          }
          Harness<Real> h1(first), h2(rest);
          ASSERT_EQ(h1.basic(estimates, method), 0);
          const bool cov = (estimates & JOX_SS_COVARIANCE) != 0, cor = (estimates & JOX_SS_CORRELATION) != 0;
          if (cov) {
            EXPECT_TRUE(std::isnan(h1.cov().get(0)));
          }
          if (cor) {
            EXPECT_TRUE(std::isnan(h1.cor().get(0)));
          }
          h2.mean().set(0, h1.mean().get(0));
          h2.mean().set(1, h1.mean().get(1));
          for (Buffer<Real>* m : {&h2.cov(), &h2.cor(), &h2.weight_sums()}) {
            const Buffer<Real>& from = m == &h2.cov() ? h1.cov() : m == &h2.cor() ? h1.cor() : h1.weight_sums();
            for (size_t k = 0; k < m->size(); ++k) m->set(k, from.get(k));
          }
          ASSERT_EQ(h2.basic(estimates, method), 0);
          // Element (j, k) of a 2 x 2 matrix: full (0, 1, 3), either packed order (0, 1, 2).
          const size_t at00 = 0, at01 = 1, at11 = storage == 0 ? 3 : 2;
          const std::string note = "weighted " + std::to_string(c.weighted) + " estimates " +
                                   std::to_string(estimates) + " storage " + std::to_string(storage) +
                                   " method " + std::to_string(method);
          if (cov) {
            EXPECT_NEAR(h2.cov().get(at00), c.cov00, tol * c.cov00) << note;
            EXPECT_NEAR(h2.cov().get(at01), c.cov01, tol * c.cov01) << note;
            EXPECT_NEAR(h2.cov().get(at11), c.cov11, tol * c.cov11) << note;
          }
          if (cor) {
            EXPECT_NEAR(h2.cor().get(at00), c.cov00, tol * c.cov00) << note;
            EXPECT_NEAR(h2.cor().get(at01), c.cor01, tol) << note;
            EXPECT_NEAR(h2.cor().get(at11), c.cov11, tol * c.cov11) << note;
          }
          EXPECT_EQ(h2.weight_sums().get(0), Real(c.weighted ? 4 : 3)) << note;
        }
      }
    }
  }
}

// A correlation alone continues from its stored form; a variable without
// spread in the first block has stored correlations of 0/0 and cross
// products of 0 with the others. Blocks (1, 2), (1, 3) then (2, 4), (3, 9):
// means (1.75, 4.5), cross products 2.75, 8.5, 29 over 3. Weights 1, 1, 2, 1:
// W = 5, W2 = 7, means (1.8, 4.4), cross products 2.8, 8.4, 29.2 over 3.6.
// With the variables swapped the constant one comes second.
TYPED_TEST(Basic, CorrelationContinuesPastAVariableWithoutSpread) {
  using Real = TypeParam;
  const double tol = sizeof(Real) == 8 ? 1e-14 : 1e-6;
  struct Case {
    bool weighted, swapped;
    double var0, cor01, var1;
  };
  const Case cases[] = {
      {false, false, 2.75 / 3, 8.5 / std::sqrt(2.75 * 29), 29.0 / 3},
      {false, true, 29.0 / 3, 8.5 / std::sqrt(2.75 * 29), 2.75 / 3},
      {true, false, 2.8 / 3.6, 8.4 / std::sqrt(2.8 * 29.2), 29.2 / 3.6},
      {true, true, 29.2 / 3.6, 8.4 / std::sqrt(2.8 * 29.2), 2.8 / 3.6},
  };
  for (const Case& c : cases) {
    for (int64_t storage : {0, 1, 2}) {
      for (int64_t method : {1, 2}) {
        Problem<Real> first =
            two_variables<Real>(storage, 2, c.swapped ? std::vector<Real>{2, 1, 3, 1} : std::vector<Real>{1, 2, 1, 3});
        Problem<Real> rest =
            two_variables<Real>(storage, 2, c.swapped ? std::vector<Real>{4, 2, 9, 3} : std::vector<Real>{2, 4, 3, 9});
        if (c.weighted) {
          first.w = {1, 1};
          rest.w = {2, 1};
        }
        Harness<Real> h1(first), h2(rest);
        ASSERT_EQ(h1.basic(JOX_SS_CORRELATION, method), 0);
        ASSERT_TRUE(std::isnan(h1.cor().get(1)));
        h2.mean().set(0, h1.mean().get(0));
        h2.mean().set(1, h1.mean().get(1));
        for (size_t k = 0; k < h2.cor().size(); ++k) h2.cor().set(k, h1.cor().get(k));
        for (size_t k = 0; k < 2; ++k) h2.weight_sums().set(k, h1.weight_sums().get(k));
        ASSERT_EQ(h2.basic(JOX_SS_CORRELATION, method), 0);
        // Element (j, k) of a 2 x 2 matrix: full (0, 1, 3), either packed order (0, 1, 2).
        const size_t at11 = storage == 0 ? 3 : 2;
        const std::string note = "weighted " + std::to_string(c.weighted) + " swapped " +
                                 std::to_string(c.swapped) + " storage " + std::to_string(storage) +
                                 " method " + std::to_string(method);
        EXPECT_NEAR(h2.cor().get(0), c.var0, tol * c.var0) << note;
        EXPECT_NEAR(h2.cor().get(1), c.cor01, tol) << note;
        EXPECT_NEAR(h2.cor().get(at11), c.var1, tol * c.var1) << note;
        if (storage == 0) {
          EXPECT_EQ(h2.cor().get(2), h2.cor().get(1)) << note;
        }
      }
    }
  }
}

// Asking for central moments changes no bit of the other estimates: the
// kernels then run block by block, and a block never starts at a weight
// that the kernel would skip at its head (a weight of 0 whose observation
// holds a NaN at the place where a block of the raw-sums length would
// start, negative weights, weights of 0 at the heads of the threads'
// ranges).
TYPED_TEST(Basic, CentralMomentsChangeNoOtherBit) {
  using Real = TypeParam;
  const int64_t p = 64, n = 3000;
  const int64_t block = 0x40000 / (int64_t{sizeof(Real)} * p);
  for (int64_t method : {1, 2}) {
    for (bool om : {false, true}) {
      for (int offered : {1, 2}) {
        Problem<Real> pr = random_problem<Real>(p, n, true, om, static_cast<uint32_t>(60 + offered), 5);
        auto x = [&](int64_t i, int64_t j) -> Real& {
          return pr.x[static_cast<size_t>(om ? i * p + j : j * n + i)];
        };
        pr.w[0] = -1;
        pr.w[1] = 0;
        pr.w[static_cast<size_t>(block)] = 0;
        x(block, 5) = std::numeric_limits<Real>::quiet_NaN();
        pr.w[static_cast<size_t>(block + 1)] = 0;
        pr.w[static_cast<size_t>(block / 2)] = -0.5;
        pr.w[1500] = 0;
        pr.w[1501] = 0;
        Harness<Real> with(pr), without(pr);
        const ThreadingServiceTable* table = as_service(qor_test::inline_threading_table(offered));
        ASSERT_EQ(with.basic(kEveryBasicEstimate, method, table), 0);
        ASSERT_EQ(without.basic(JOX_SS_MEAN | JOX_SS_RAW2 | JOX_SS_RAW3 | JOX_SS_RAW4 |
                                    JOX_SS_COVARIANCE | JOX_SS_CORRELATION,
                                method, table),
                  0);
        for (int q = 1; q <= 4; ++q) {
          const std::vector<Real> a = q == 1 ? with.mean().values() : with.raw(q).values();
          const std::vector<Real> b = q == 1 ? without.mean().values() : without.raw(q).values();
          EXPECT_TRUE(same_values(a, b)) << "moment " << q << " method " << method << " om " << om;
        }
        // The one-pass kernel absorbs the NaN inside its range; the raw-sums
        // path calls the kernel per block of that length, which skips it.
        EXPECT_EQ(std::isnan(with.mean().get(5)), method == 2) << method << " " << om;
        EXPECT_FALSE(std::isnan(with.mean().get(4)));
        EXPECT_TRUE(same_values(with.cov().values(), without.cov().values())) << method << " " << om;
        EXPECT_TRUE(same_values(with.cor().values(), without.cor().values())) << method << " " << om;
        EXPECT_TRUE(same_values(with.weight_sums().values(), without.weight_sums().values()));
      }
    }
  }
}

// Without weight sums every call starts afresh.
TYPED_TEST(Basic, WithoutWeightSumsEveryCallStartsAfresh) {
  using Real = TypeParam;
  Problem<Real> pr = random_problem<Real>(3, 200, true, false, 41);
  pr.weight_sums = false;
  Harness<Real> h(pr);
  ASSERT_EQ(h.basic(kEveryBasicEstimate, 2), 0);
  const std::vector<Real> once = h.all_results();
  ASSERT_EQ(h.basic(kEveryBasicEstimate, 2), 0);
  EXPECT_TRUE(same_values(once, h.all_results()));
}

// One observation: the unbiased variance is 0/0.
TYPED_TEST(Basic, OneObservation) {
  using Real = TypeParam;
  Problem<Real> pr;
  pr.p = 2;
  pr.n = 1;
  pr.x = {3, 4};
  Harness<Real> h(pr);
  ASSERT_EQ(h.basic(kEveryBasicEstimate, 2), 0);
  EXPECT_EQ(h.mean().values(), (std::vector<Real>{3, 4}));
  EXPECT_EQ(h.weight_sums().values(), (std::vector<Real>{1, 1}));
  for (Real v : h.central(2).values()) EXPECT_TRUE(std::isnan(v));
  for (Real v : h.cov().values()) EXPECT_TRUE(std::isnan(v));
  EXPECT_TRUE(std::isnan(h.cor().get(0)));
}

// ---- Threads ---------------------------------------------------------------------------------------
// A table that records what slot 2 was given and runs it on the calling
// thread; slot 4 answers the count set before the call.
struct Recorder {
  static inline int64_t offered = 1;
  static inline std::vector<int64_t> threads;
  static inline std::vector<std::pair<int64_t, int64_t>> bodies;  // (first, second argument)
  static void run(int64_t T, void* context, ThreadingBody body) {
    threads.push_back(T);
    for (int64_t t = 0; t < (T < 1 ? 1 : T); ++t) body(t, t, T, context);
  }
  static int64_t count() { return offered; }
  static const ThreadingServiceTable* table() {
    static const ThreadingServiceTable t = {nullptr, nullptr, &run, nullptr, &count};
    return &t;
  }
};

TYPED_TEST(Basic, ThreadCountRule) {
  using Real = TypeParam;
  struct Case {
    int64_t n, offered, expected;
  };
  for (const Case& c : {Case{999, 8, 1}, Case{1999, 8, 1}, Case{2500, 2, 2}, Case{5000, 8, 5},
                        Case{80000, 8, 8}, Case{5000, 0, 1}, Case{5000, -3, 1}, Case{3000, 1000000, 3}}) {
    Problem<Real> pr = random_problem<Real>(2, c.n, true, false, 1);
    Harness<Real> h(pr);
    Recorder::offered = c.offered;
    Recorder::threads.clear();
    ASSERT_EQ(h.basic(kEveryBasicEstimate, 2, Recorder::table()), 0);
    EXPECT_EQ(Recorder::threads, (std::vector<int64_t>{c.expected})) << c.n << " " << c.offered;
    Harness<Real> alone(pr);
    ASSERT_EQ(alone.basic(kEveryBasicEstimate, 2, as_service(qor_test::inline_threading_table(c.expected))), 0);
    EXPECT_TRUE(same_values(h.all_results(), alone.all_results()));
  }
}

// A pool of T threads gives the bits of the calling thread doing T parts.
TYPED_TEST(Basic, PoolEqualsInlineTableOfTheSameCount) {
  using Real = TypeParam;
  for (int T : {2, 3, 5, 8}) {
    for (bool weighted : {false, true}) {
      for (int64_t method : {1, 2}) {
        Problem<Real> pr = random_problem<Real>(6, 9100, weighted, T % 2 == 0, static_cast<uint32_t>(T), 1);
        pr.cov_storage = 2;
        Harness<Real> pool(pr), inline_run(pr);
        ASSERT_EQ(pool.basic(kEveryBasicEstimate, method, as_service(qor_test::pool_threading_table(T))), 0);
        ASSERT_EQ(inline_run.basic(kEveryBasicEstimate, method, as_service(qor_test::inline_threading_table(T))), 0);
        EXPECT_TRUE(same_values(pool.all_results(), inline_run.all_results())) << T << " " << weighted << " " << method;
      }
    }
  }
}

// One and eight threads: the same estimates up to rounding. Differences are
// measured against each estimate's own scale: its largest magnitude, the
// power of the variance for central moments 3 and 4, 1 for kurtosis and
// skewness. The raw moments, the matrices and the weight sums round their
// own way per observation; the central moments and what is derived from
// them come from the central sums, and the variation divides by the mean,
// which is near 0 in half the cases; so each group has a bound of its own,
// the largest difference measured here with some room. A NaN difference
// fails every bound.
struct Differences {
  double first_order = 0;  // means, raw moments, matrices, W
  double central = 0;      // central 2 to 4, kurtosis, skewness
  double variation = 0;
};

template <typename Real>
Differences scaled_differences(const std::vector<Real>& a, const std::vector<Real>& b, int64_t p) {
  const size_t up = static_cast<size_t>(p);
  std::vector<std::pair<size_t, size_t>> groups;  // (start, length)
  for (size_t g = 0; g < 10; ++g) groups.push_back({g * up, up});
  groups.push_back({10 * up, up * up});
  groups.push_back({10 * up + up * up, up * up});
  groups.push_back({10 * up + 2 * up * up, 2});
  double variance = 0;
  for (size_t j = 0; j < up; ++j) variance = std::max(variance, std::fabs(double(a[4 * up + j])));
  Differences out;
  for (size_t g = 0; g < groups.size(); ++g) {
    double scale = 0;
    for (size_t k = 0; k < groups[g].second; ++k)
      scale = std::max(scale, std::fabs(double(a[groups[g].first + k])));
    if (g == 5) scale = std::pow(variance, 1.5);
    if (g == 6) scale = variance * variance;
    if (g == 7 || g == 8) scale = 1;
    double& largest = g == 9 ? out.variation : (g >= 4 && g <= 8) ? out.central : out.first_order;
    for (size_t k = 0; k < groups[g].second; ++k) {
      const size_t e = groups[g].first + k;
      largest = qor_test::max_error(largest, static_cast<double>(qor_test::disagreement(a[e], b[e])) / scale);
    }
  }
  return out;
}

TYPED_TEST(Basic, OneAndEightThreadsAgree) {
  using Real = TypeParam;
  // The float central estimates are the double ones rounded once: they
  // may differ by one rounding.
  const Differences bound = sizeof(Real) == 8 ? Differences{5e-13, 5e-15, 6e-12} : Differences{2e-4, 1.2e-7, 7e-3};
  Differences largest;
  for (bool weighted : {false, true}) {
    for (int64_t method : {1, 2}) {
      for (double center : {0.0, 1.0}) {
        Problem<Real> pr = random_problem<Real>(5, 16000, weighted, true, 77, center);
        Harness<Real> one(pr), eight(pr);
        ASSERT_EQ(one.basic(kEveryBasicEstimate, method, as_service(qor_test::inline_threading_table(1))), 0);
        ASSERT_EQ(eight.basic(kEveryBasicEstimate, method, as_service(qor_test::pool_threading_table(8))), 0);
        const Differences d = scaled_differences(one.all_results(), eight.all_results(), 5);
        largest.first_order = qor_test::max_error(largest.first_order, d.first_order);
        largest.central = qor_test::max_error(largest.central, d.central);
        largest.variation = qor_test::max_error(largest.variation, d.variation);
      }
    }
  }
  this->RecordProperty("first_order", std::to_string(largest.first_order));
  this->RecordProperty("central", std::to_string(largest.central));
  this->RecordProperty("variation", std::to_string(largest.variation));
  EXPECT_LE(largest.first_order, bound.first_order);
  EXPECT_LE(largest.central, bound.central);
  EXPECT_LE(largest.variation, bound.variation);
}

// A thread whose range has no positive weight stays out of the merge.
TYPED_TEST(Basic, ThreadWithoutWeightIsLeftOut) {
  using Real = TypeParam;
  Problem<Real> pr = random_problem<Real>(3, 4000, true, false, 8, 1);
  for (int i = 2000; i < 3000; ++i) pr.w[static_cast<size_t>(i)] = 0;  // thread 2 of 4
  Harness<Real> four(pr);
  ASSERT_EQ(four.basic(kEveryBasicEstimate, 2, as_service(qor_test::inline_threading_table(4))), 0);
  const ss_test::ModelResults<Real> m = ss_test::model_basic(pr, 4);
  EXPECT_TRUE(same_values(four.mean().values(), m.mean));
  EXPECT_TRUE(same_values(four.cov().values(), m.cov));
  EXPECT_EQ(four.weight_sums().get(0), m.W);
}

// ---- Decisions on the raw-sums path ----------------------------------------------------------------
// Only what the kernel absorbed enters the matrix product: negative and NaN
// head weights leave the covariance of the remaining observations.
TYPED_TEST(Basic, RawSumsSkipTheHeadOfEachBlock) {
  using Real = TypeParam;
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  for (bool om : {false, true}) {
    Problem<Real> pr = random_problem<Real>(3, 600, true, om, 12, 2);
    Problem<Real> tail = pr;
    pr.w[0] = -2;
    pr.w[1] = nan;
    pr.w[2] = 0;
    // The same observations without the head.
    tail.n = 597;
    tail.w.erase(tail.w.begin(), tail.w.begin() + 3);
    tail.x.clear();
    for (int64_t j = 0; j < 3 && !om; ++j)
      for (int64_t i = 3; i < 600; ++i) tail.x.push_back(pr.x[static_cast<size_t>(j * 600 + i)]);
    if (om) tail.x.assign(pr.x.begin() + 9, pr.x.end());
    Harness<Real> head(pr), without(tail);
    ASSERT_EQ(head.basic(kEveryBasicEstimate, 1), 0);
    ASSERT_EQ(without.basic(kEveryBasicEstimate, 1), 0);
    // The moments are the kernels' own; the matrix product may sum in
    // another order for other addresses.
    EXPECT_TRUE(same_values(head.mean().values(), without.mean().values())) << om;
    EXPECT_TRUE(same_values(head.weight_sums().values(), without.weight_sums().values())) << om;
    const double tol = sizeof(Real) == 8 ? 1e-13 : 1e-5;
    for (size_t k = 0; k < 9; ++k) {
      EXPECT_NEAR(head.cov().get(k), without.cov().get(k), tol) << om << " " << k;
      EXPECT_NEAR(head.cor().get(k), without.cor().get(k), tol) << om << " " << k;
    }
  }
}

// The weighted raw-sums copy is one block per thread, not the whole range.
TYPED_TEST(Basic, RawSumsCopyIsOneBlock) {
  using Real = TypeParam;
  Problem<Real> pr = random_problem<Real>(2, 200000, true, true, 3);
  Harness<Real> h(pr);
  // 200000 observations of 2 variables would need 3.2 MB (double); one
  // block needs 256 KiB.
  ss_test::limit_allocations(300 * 1024);
  const int32_t status = h.basic(kEveryBasicEstimate, 1);
  ss_test::fail_allocations(0, 0);
  EXPECT_EQ(status, 0);
}

// ---- Allocation failures ----------------------------------------------------------------------------
// Each allocation in turn fails: -4000, every caller array as it was.
TYPED_TEST(Basic, EveryAllocationFailureLeavesTheTaskAlone) {
  using Real = TypeParam;
  struct Case {
    const char* why;
    int threads;
    bool weighted, indices;
    int64_t cov_storage, method, estimates;
    int at_least;  // allocations the call makes
  };
  const Case cases[] = {
      {"one thread, in place", 1, false, false, 0, 2, kEveryBasicEstimate, 1},
      {"threads, copies, packed, weighted raw sums", 4, true, true, 1, 1, kEveryBasicEstimate, 5},
      {"correlation only, packed", 3, true, false, 2, 2, JOX_SS_CORRELATION | 0x3FF, 3},
  };
  for (const Case& c : cases) {
    Problem<Real> pr = random_problem<Real>(4, 4200, c.weighted, false, 6, 1);
    pr.cov_storage = pr.cor_storage = c.cov_storage;
    if (c.indices) pr.indices = {1, 1, 0, 1};
    Harness<Real> h(pr);
    // A first call leaves values that a failed call must not disturb.
    ASSERT_EQ(h.basic(c.estimates, c.method, as_service(qor_test::inline_threading_table(c.threads))), 0);
    const std::vector<Real> before = h.all_results();
    int failures = 0;
    for (int skip = 0;; ++skip) {
      ss_test::fail_allocations(skip, 1);
      const int32_t status = h.basic(c.estimates, c.method, as_service(qor_test::inline_threading_table(c.threads)));
      ss_test::fail_allocations(0, 0);
      if (status == 0) break;
      ASSERT_EQ(status, -4000) << c.why << " allocation " << skip;
      EXPECT_TRUE(same_values(before, h.all_results())) << c.why << " allocation " << skip;
      ++failures;
      ASSERT_LT(skip, 20);
    }
    EXPECT_GE(failures, c.at_least) << c.why;
  }
}

}  // namespace
