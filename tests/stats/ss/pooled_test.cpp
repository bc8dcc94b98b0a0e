// Pooled and group covariance, both precisions: the checks in their order,
// numpy references computed offline (tools/gen/ss_matrix_references.py),
// both group methods around 200000 observations against long double, the
// NaN rules of empty and one-observation groups, group and variable
// selection in every storage form, and thread use through the table (one
// without slot 3 included).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "tests/stats/ss/matrix_references.h"
#include "tests/stats/ss/matrix_test_support.h"

namespace {

using namespace ss_matrix_test;
using ss_test::Buffer;

// The fixture holds no state. Each test body is instantiated once for double and once for float,
// and reads its precision from TypeParam.
template <typename Real>
class Pooled : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Pooled, Reals);

// An OR of the two estimate bits. Tests that want one estimate pass the single constant, and then
// also see what the call does with the fields of the other.
constexpr int64_t kBoth = JOX_SS_POOLED_COVARIANCE | JOX_SS_GROUP_COVARIANCE;
constexpr int64_t kMethod = JOX_SS_METHOD_ONE_PASS;

// A task over observation-major or variable-major data with groups, every
// output and its storage word.
template <typename Real>
struct Setup {
  // G is the length of the selection, not the number of selected groups. The group buffers
  // therefore have room for G results, and with {1, 0, 1} the third place stays free to show
  // writes beyond the two selected ranks.
  int p, n, G;
  // The task is given the addresses of these words, so they live in the Setup beside it and must
  // stay in place until the last run.
  Ints dims, count, layout, groups, selection, indices, pooledWord, groupWord;
  ss_test::Task task;
  Buffer<Real> x, w, pooledMean, pooledCov, groupMeans, groupCovs;
  // rows is observation-major in double whatever layout the task gets. Empty weights or vars mean
  // a null pointer in the task; indices then holds a single 0 whose address is not passed on.
  // Failures here are reported with EXPECT, since a fatal gtest assertion needs a function
  // returning void and cannot stand in a constructor.
  Setup(int p_, int n_, const std::vector<double>& rows, const std::vector<double>& weights,
        const std::vector<int64_t>& g, const std::vector<int64_t>& sel, const std::vector<int64_t>& vars,
        bool variableMajor, int64_t pooledForm, int64_t groupForm, uint32_t width)
      : p(p_), n(n_), G(static_cast<int>(sel.size())), dims({p_}, width), count({n_}, width),
        layout({variableMajor ? JOX_SS_OBS_VARIABLE_MAJOR : JOX_SS_OBS_OBSERVATION_MAJOR}, width),
        groups(g, width), selection(sel, width), indices(vars.empty() ? std::vector<int64_t>{0} : vars, width),
        pooledWord({pooledForm}, width), groupWord({groupForm}, width) {
    // Only the first n * p values of rows are read, so a caller may pass a longer array and a
    // smaller count, as the test around 200000 observations does.
    std::vector<Real> xs(static_cast<size_t>(p) * static_cast<size_t>(n));
    // Variable-major puts all observations of one variable together. With p = 2 and n = 5,
    // variable 1 of observation 3 is rows[7] and goes to xs[1 * 5 + 3] = xs[8].
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < p; ++j)
        xs[variableMajor ? static_cast<size_t>(j) * n + i : static_cast<size_t>(i) * p + j] =
            static_cast<Real>(rows[static_cast<size_t>(i) * p + j]);
    x = Buffer<Real>(xs, 4);
    std::vector<Real> ws(weights.begin(), weights.end());
    w = Buffer<Real>(ws, 2);
    pooledMean = Buffer<Real>(static_cast<size_t>(p));
    // Sized for full storage even when a packed word is given. Packed p = 2 needs 3 of the 4
    // places, and the spare one shows whether the call writes past its triangle.
    pooledCov = Buffer<Real>(static_cast<size_t>(p * p), 6);
    groupMeans = Buffer<Real>(static_cast<size_t>(p * G));
    groupCovs = Buffer<Real>(static_cast<size_t>(p * p * G), 2);
    // -5 is exact in both precisions and marks places not written. The tests compare against it to
    // prove that a refused call, an estimate not asked or an unselected variable leaves its output
    // alone.
    for (Buffer<Real>* b : {&pooledMean, &pooledCov, &groupMeans, &groupCovs}) b->fill(Real(-5));
    EXPECT_EQ(Api<Real>::new_task(&task.task, dims.data(), count.data(), layout.data(), x.data(),
                                  weights.empty() ? nullptr : w.data(), vars.empty() ? nullptr : indices.data(), width),
              0);
    JoxSSTask* t = task.get();
    // Integer arrays go through the untyped editor and real arrays through the one for the
    // precision. All fields are set here whichever estimates a test later asks for.
    EXPECT_EQ(__joxiSSEditTask(t, JOX_SS_ED_GROUP_INDICES, groups.data()), 0);
    EXPECT_EQ(__joxiSSEditTask(t, JOX_SS_ED_GROUP_COV_INDICES, selection.data()), 0);
    EXPECT_EQ(__joxiSSEditTask(t, JOX_SS_ED_POOLED_COV_STORAGE, pooledWord.data()), 0);
    EXPECT_EQ(__joxiSSEditTask(t, JOX_SS_ED_GROUP_COV_STORAGE, groupWord.data()), 0);
    EXPECT_EQ(Api<Real>::edit(t, JOX_SS_ED_POOLED_MEAN, pooledMean.data()), 0);
    EXPECT_EQ(Api<Real>::edit(t, JOX_SS_ED_POOLED_COV, pooledCov.data()), 0);
    EXPECT_EQ(Api<Real>::edit(t, JOX_SS_ED_GROUP_MEANS, groupMeans.data()), 0);
    EXPECT_EQ(Api<Real>::edit(t, JOX_SS_ED_GROUP_COVS, groupCovs.data()), 0);
  }
  // May be called with one estimate bit although the fields of both are set; the outputs of the
  // other must then keep their fill. A null table leaves the threading to the library.
  int32_t run(int64_t estimates = kBoth, const ThreadingServiceTable* table = nullptr, int64_t method = kMethod) {
    return Api<Real>::pooled(task.get(), estimates, method, table);
  }
};

std::vector<double> reference_rows() {
  return std::vector<double>(ss_matrix_ref::kPooledX, ss_matrix_ref::kPooledX + ss_matrix_ref::kPooledN * ss_matrix_ref::kPooledP);
}
std::vector<int64_t> reference_groups() {
  return std::vector<int64_t>(ss_matrix_ref::kPooledGroups, ss_matrix_ref::kPooledGroups + ss_matrix_ref::kPooledN);
}

// Each failing row of the table spoils one thing in an otherwise complete task, so the code
// returned names the check that caught it. Rows that want 0 show which fields may be absent when
// their estimate is not asked.
TYPED_TEST(Pooled, ChecksInOrder) {
  using Real = TypeParam;
  // A null task has to be caught before any field is read.
  EXPECT_EQ(Api<Real>::pooled(nullptr, kBoth, kMethod, nullptr), JOX_SS_ERROR_NULL_TASK);
  const int p = 2, n = 4;
  const std::vector<double> rows = {1, 2, 3, 4, 5, 7, 6, 1};
  // Width 0 makes a task with 32-bit integers, width 1 one with 64-bit integers. The same table
  // must give the same codes in both.
  for (uint32_t width : {0u, 1u}) {
    // Fields: group indices, pooled word, pooled cov, pooled mean, group
    // word, selection, group covs, group means.
    struct Case {
      const char* why;
      // The whole layout word. 0x40000 has neither 0x10000 nor 0x20000 and is refused, while
      // 0x30000 has both and is accepted.
      int64_t layout;
      bool fields[8];
      int64_t estimates, method;
      // A selection that is present is checked even when only pooled estimates are asked: entry 2
      // is refused there, although the same request passes with no selection at all.
      std::vector<int64_t> groups, selection;
      int32_t want;
    } cases[] = {
        {"layout without either bit", 0x40000, {1, 1, 1, 1, 1, 1, 1, 1}, kBoth, kMethod, {0, 1, 0, 1}, {1, 1}, JOX_SS_ERROR_STORAGE},
        {"layout 0x30000 is variable-major", 0x30000, {1, 1, 1, 1, 1, 1, 1, 1}, kBoth, kMethod, {0, 1, 0, 1}, {1, 1}, 0},
        {"no group indices", 0x10000, {0, 1, 1, 1, 1, 1, 1, 1}, kBoth, kMethod, {0, 1, 0, 1}, {1, 1}, JOX_SS_ERROR_GROUP_INDICES},
        {"no pooled storage", 0x10000, {1, 0, 1, 1, 1, 1, 1, 1}, kBoth, kMethod, {0, 1, 0, 1}, {1, 1}, JOX_SS_ERROR_STORAGE_POINTER},
        {"no pooled covariance", 0x10000, {1, 1, 0, 1, 1, 1, 1, 1}, kBoth, kMethod, {0, 1, 0, 1}, {1, 1}, JOX_SS_ERROR_POOLED_COV},
        {"no pooled mean", 0x10000, {1, 1, 1, 0, 1, 1, 1, 1}, kBoth, kMethod, {0, 1, 0, 1}, {1, 1}, JOX_SS_ERROR_POOLED_MEAN},
        {"pooled fields not asked", 0x10000, {1, 0, 0, 0, 1, 1, 1, 1}, JOX_SS_GROUP_COVARIANCE, kMethod, {0, 1, 0, 1}, {1, 1}, 0},
        {"no group storage", 0x10000, {1, 1, 1, 1, 0, 1, 1, 1}, kBoth, kMethod, {0, 1, 0, 1}, {1, 1}, JOX_SS_ERROR_STORAGE_POINTER},
        {"no selection", 0x10000, {1, 1, 1, 1, 1, 0, 1, 1}, kBoth, kMethod, {0, 1, 0, 1}, {1, 1}, JOX_SS_ERROR_GROUP_INDICES},
        {"no group covariances", 0x10000, {1, 1, 1, 1, 1, 1, 0, 1}, kBoth, kMethod, {0, 1, 0, 1}, {1, 1}, JOX_SS_ERROR_GROUP_COVS},
        {"no group means", 0x10000, {1, 1, 1, 1, 1, 1, 1, 0}, kBoth, kMethod, {0, 1, 0, 1}, {1, 1}, JOX_SS_ERROR_GROUP_MEANS},
        {"group fields not asked", 0x10000, {1, 1, 1, 1, 0, 0, 0, 0}, JOX_SS_POOLED_COVARIANCE, kMethod, {0, 1, 0, 1}, {1, 1}, 0},
        {"method without 0x2", 0x10000, {1, 1, 1, 1, 1, 1, 1, 1}, kBoth, 0x1 | 0x4, {0, 1, 0, 1}, {1, 1}, JOX_SS_ERROR_METHOD},
        {"negative group", 0x10000, {1, 1, 1, 1, 1, 1, 1, 1}, kBoth, kMethod, {0, -1, 0, 1}, {1, 1}, JOX_SS_ERROR_BAD_GROUP_INDEX},
        // No count of groups holds the largest 64-bit group number (32-bit
        // tasks read it as -1).
        {"largest 64-bit group", 0x10000, {1, 1, 1, 1, 1, 1, 1, 1}, kBoth, kMethod, {0, INT64_MAX, 0, 1}, {1, 1}, JOX_SS_ERROR_BAD_GROUP_INDEX},
        {"selection 2, pooled only", 0x10000, {1, 1, 1, 1, 1, 1, 1, 1}, JOX_SS_POOLED_COVARIANCE, kMethod, {0, 1, 0, 1}, {1, 2}, JOX_SS_ERROR_BAD_GROUP_INDEX},
        {"selection -1", 0x10000, {1, 1, 1, 1, 1, 1, 1, 1}, kBoth, kMethod, {0, 1, 0, 1}, {-1, 1}, JOX_SS_ERROR_BAD_GROUP_INDEX},
        {"neither estimate", 0x10000, {1, 0, 0, 0, 0, 1, 0, 0}, 0, kMethod, {0, 1, 0, 1}, {1, 1}, 0},
    };
    for (const Case& c : cases) {
      // Rebuilt for each case and declared before the call, because the task refers to them. The
      // one storage word 0, full storage, serves both the pooled and the group matrices.
      Ints dims({p}, width), count({n}, width), layout({c.layout}, width), groups(c.groups, width),
          selection(c.selection, width), word({0}, width);
      std::vector<Real> xs(rows.begin(), rows.end());
      // Two variables and two groups: means of 2, a pooled matrix of 2 * 2 = 4, group means of 2 *
      // 2 = 4 and group matrices of 2 * 4 = 8 values.
      Buffer<Real> x(xs), pm(2), pc(4), gm(4), gc(8);
      for (Buffer<Real>* b : {&pm, &pc, &gm, &gc}) b->fill(Real(-5));
      ss_test::Task task;
      // The task editor refuses a layout word without either bit; store it after.
      Ints good({0x10000}, width);
      ASSERT_EQ(Api<Real>::new_task(&task.task, dims.data(), count.data(), good.data(), x.data(), nullptr, nullptr, width), 0);
      JoxSSTask* t = task.get();
      ASSERT_EQ(__joxiSSEditTask(t, JOX_SS_ED_OBS_STORAGE, layout.data()), 0);
      // A field whose flag is 0 is simply never set, which is how the absent-pointer cases are
      // made.
      if (c.fields[0]) __joxiSSEditTask(t, JOX_SS_ED_GROUP_INDICES, groups.data());
      if (c.fields[1]) __joxiSSEditTask(t, JOX_SS_ED_POOLED_COV_STORAGE, word.data());
      if (c.fields[2]) Api<Real>::edit(t, JOX_SS_ED_POOLED_COV, pc.data());
      if (c.fields[3]) Api<Real>::edit(t, JOX_SS_ED_POOLED_MEAN, pm.data());
      if (c.fields[4]) __joxiSSEditTask(t, JOX_SS_ED_GROUP_COV_STORAGE, word.data());
      if (c.fields[5]) __joxiSSEditTask(t, JOX_SS_ED_GROUP_COV_INDICES, selection.data());
      if (c.fields[6]) Api<Real>::edit(t, JOX_SS_ED_GROUP_COVS, gc.data());
      if (c.fields[7]) Api<Real>::edit(t, JOX_SS_ED_GROUP_MEANS, gm.data());
      EXPECT_EQ(Api<Real>::pooled(t, c.estimates, c.method, nullptr), c.want) << c.why << " width " << width;
      // A refused call may write nothing, even when the bad value comes late: with groups {0, -1,
      // 0, 1} observation 0 is valid, yet all four outputs must keep their fill. Asking for
      // neither estimate succeeds and is held to the same rule.
      if (c.want != 0 || c.estimates == 0) {
        for (Buffer<Real>* b : {&pm, &pc, &gm, &gc}) {
          EXPECT_EQ(b->values(), std::vector<Real>(b->size(), Real(-5))) << c.why;
        }
      }
    }
  }
  const std::vector<double> rows4 = {1, 2, 3, 4, 5, 7, 6, 1};
  Setup<Real> st(2, 4, rows4, {}, {0, 1, 0, 1}, {1, 1}, {}, true, 0, 0, 0);
  {
    Setup<Real> nodim(2, 4, rows4, {}, {0, 1, 0, 1}, {1, 1}, {}, true, 0, 0, 0);
    // The field is cleared in the task itself after a complete setup, so it is the only thing
    // wrong when run is called.
    nodim.task.get()->dimension = nullptr;
    EXPECT_EQ(nodim.run(), JOX_SS_ERROR_DIMENSION);
    Setup<Real> nocount(2, 4, rows4, {}, {0, 1, 0, 1}, {1, 1}, {}, true, 0, 0, 0);
    nocount.task.get()->obsCount = nullptr;
    EXPECT_EQ(nocount.run(), JOX_SS_ERROR_OBS_COUNT);
    Setup<Real> noobs(2, 4, rows4, {}, {0, 1, 0, 1}, {1, 1}, {}, true, 0, 0, 0);
    noobs.task.get()->observations = nullptr;
    EXPECT_EQ(noobs.run(), JOX_SS_ERROR_OBSERVATIONS);
  }
  // st was built earlier, so the refused allocation falls inside run and not in the setup. The
  // failure must be reported before the pooled mean is touched, and the setting is put back at
  // once so that later calls allocate normally.
  ss_test::fail_allocations(0, 1);
  EXPECT_EQ(st.run(), JOX_SS_ERROR_MEMORY);
  ss_test::fail_allocations(0, 0);
  EXPECT_EQ(st.pooledMean.values(), std::vector<Real>(2, Real(-5)));
}

// The numpy references, with and without weights, in both layouts and widths.
TYPED_TEST(Pooled, AgainstNumpyReferences) {
  using Real = TypeParam;
  // Float results carry about seven digits, so their bound is far wider than the double one.
  const double tol = sizeof(Real) == 8 ? 1e-12 : 2e-5;
  const int p = ss_matrix_ref::kPooledP, n = ss_matrix_ref::kPooledN;
  for (const auto& ref : ss_matrix_ref::kPooledReferences)
    for (bool variableMajor : {false, true})
      for (uint32_t width : {0u, 1u}) {
        const std::vector<double> w = ref.weighted ? std::vector<double>(ss_matrix_ref::kPooledW, ss_matrix_ref::kPooledW + n)
                                                   : std::vector<double>{};
        // All three groups are selected, so a group's rank equals its number and the indices below
        // can use g directly. Storage word 0 puts element (a, b) of group g at g * p * p + a * p +
        // b.
        Setup<Real> st(p, n, reference_rows(), w, reference_groups(), {1, 1, 1}, {}, variableMajor, 0, 0, width);
        ASSERT_EQ(st.run(), 0);
        // The bound is absolute near zero and relative for large values: for a reference of 3 it
        // is 4 * tol, which is 4e-12 in double and 8e-5 in float.
        auto near = [&](double got, double want, const char* what) {
          EXPECT_NEAR(got, want, tol * (1.0 + std::fabs(want))) << what << " weighted " << ref.weighted
                                                                 << " variable-major " << variableMajor;
        };
        for (int g = 0; g < 3; ++g)
          for (int a = 0; a < p; ++a) {
            near(static_cast<double>(st.groupMeans.get(static_cast<size_t>(g * p + a))), ref.group_means[g][a], "group mean");
            for (int b = 0; b < p; ++b)
              near(static_cast<double>(st.groupCovs.get(static_cast<size_t>(g * p * p + a * p + b))), ref.group_covs[g][a * p + b],
                   "group covariance");
          }
        for (int a = 0; a < p; ++a) {
          near(static_cast<double>(st.pooledMean.get(static_cast<size_t>(a))), ref.pooled_mean[a], "pooled mean");
          for (int b = 0; b < p; ++b)
            near(static_cast<double>(st.pooledCov.get(static_cast<size_t>(a * p + b))), ref.pooled_cov[a * p + b], "pooled covariance");
        }
      }
}

// n = 200000 takes raw sums, n = 200001 running updates: both agree with a
// long-double two-pass computation, and with each other, to rounding. The
// last observation has weight 0 and so changes nothing in either method.
TYPED_TEST(Pooled, BothGroupMethodsAroundTheLimit) {
  using Real = TypeParam;
  // One more than the last count that takes raw sums, so passing n - 1 or n as the count picks the
  // method over the same data.
  const int p = 3, n = 200001;
  std::mt19937_64 gen(9);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uw(0.25, 2.0);
  std::vector<double> rows(static_cast<size_t>(n) * p), w(static_cast<size_t>(n));
  std::vector<int64_t> groups(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The first 200000 observations split evenly, 100000 to each group; the last one, index
    // 200000, falls in group 0.
    groups[static_cast<size_t>(i)] = i % 2;
    // Weights and values are rounded to float while still held in double. Both precisions then
    // store them exactly, and the long-double reference sees the same input as the task.
    w[static_cast<size_t>(i)] = static_cast<float>(uw(gen));
    // Variable j has deviation j + 1 around 10, or 13 in group 1. For variable 0 of group 0 the
    // mean square is about 101 against a variance of 1, so raw sums lose some two digits to
    // cancellation, which the tolerance must allow for.
    for (int j = 0; j < p; ++j)
      rows[static_cast<size_t>(i) * p + j] = static_cast<float>(10.0 + (j + 1) * normal(gen) + (groups[static_cast<size_t>(i)] ? 3.0 : 0.0));
  }
  w[static_cast<size_t>(n - 1)] = 0.0;
  for (bool weighted : {false, true}) {
    // Reference over the first 200000 observations.
    long double W[2] = {0, 0}, Q[2] = {0, 0}, mean[2][3] = {}, S[2][9] = {};
    // Stops before the last observation, which adds nothing to groups 0 and 1 in any of the four
    // runs, so one reference serves both counts.
    for (int i = 0; i < n - 1; ++i) {
      const int g = static_cast<int>(groups[static_cast<size_t>(i)]);
      const long double wi = weighted ? w[static_cast<size_t>(i)] : 1.0L;
      W[g] += wi;
      Q[g] += wi * wi;
      for (int j = 0; j < p; ++j) mean[g][j] += wi * rows[static_cast<size_t>(i) * p + j];
    }
    for (int g = 0; g < 2; ++g)
      for (int j = 0; j < p; ++j) mean[g][j] /= W[g];
    // The scatter needs the finished means, hence a second pass over the data.
    for (int i = 0; i < n - 1; ++i) {
      const int g = static_cast<int>(groups[static_cast<size_t>(i)]);
      const long double wi = weighted ? w[static_cast<size_t>(i)] : 1.0L;
      for (int a = 0; a < p; ++a)
        for (int b = 0; b < p; ++b)
          S[g][a * p + b] += wi * (rows[static_cast<size_t>(i) * p + a] - mean[g][a]) * (rows[static_cast<size_t>(i) * p + b] - mean[g][b]);
    }
    const double tol = sizeof(Real) == 8 ? 1e-10 : 2e-3;
    std::vector<std::vector<Real>> results;
    for (int count : {n - 1, n}) {
      // Unweighted, the extra observation would count; it goes to a group
      // of its own that is not written.
      std::vector<int64_t> g = groups;
      // The selection has one entry for each group number from 0. Moving the extra observation to
      // group 2 therefore needs a third entry, and its 0 keeps that group out of the output.
      std::vector<int64_t> sel = {1, 1};
      if (!weighted && count == n) {
        g[static_cast<size_t>(n - 1)] = 2;
        sel.push_back(0);
      }
      Setup<Real> st(p, count, rows, weighted ? w : std::vector<double>{}, g, sel, {}, false, 0, 0, 1);
      ASSERT_EQ(st.run(JOX_SS_GROUP_COVARIANCE), 0);
      for (int gg = 0; gg < 2; ++gg) {
        // The divisor for weighted data. With unit weights W and Q are both 100000, so D = 100000
        // - 1 = 99999, the usual n - 1.
        const long double D = W[gg] - Q[gg] / W[gg];
        for (int a = 0; a < p; ++a) {
          EXPECT_NEAR(static_cast<double>(st.groupMeans.get(static_cast<size_t>(gg * p + a))), static_cast<double>(mean[gg][a]),
                      tol * 10) << "n " << count << " weighted " << weighted;
          for (int b = 0; b < p; ++b)
            EXPECT_NEAR(static_cast<double>(st.groupCovs.get(static_cast<size_t>(gg * p * p + a * p + b))),
                        static_cast<double>(S[gg][a * p + b] / D), tol * 10)
                << "n " << count << " weighted " << weighted << " (" << a << ", " << b << ")";
        }
      }
      results.push_back(st.groupCovs.values());
    }
    // The bound must come from the first result. Unweighted, it holds 2 * 9 = 18 values and the
    // second 3 * 9 = 27, since that run has three selection entries; the first 18 are groups 0 and
    // 1 in both.
    for (size_t i = 0; i < results[0].size(); ++i)
      EXPECT_NEAR(static_cast<double>(results[0][i]), static_cast<double>(results[1][i]), tol * 10);
  }
}

// A group number that no observation carries gives a NaN mean and
// covariance and a NaN pooled covariance; a group of one unweighted
// observation a NaN covariance, leaving the pooled estimates finite.
TYPED_TEST(Pooled, EmptyAndSingleObservationGroups) {
  using Real = TypeParam;
  // Five observations: (1, 2), (2, 1), (4, 4), (3, 5), (9, 9).
  const std::vector<double> rows = {1, 2, 2, 1, 4, 4, 3, 5, 9, 9};
  {
    // Group 1 has no observation but is selected, so its rank 1 puts its mean at places 2 and 3
    // and its covariance at places 4 to 7.
    Setup<Real> st(2, 5, rows, {}, {0, 0, 2, 2, 0}, {1, 1, 1}, {}, false, 0, 0, 0);
    ASSERT_EQ(st.run(), 0);
    EXPECT_TRUE(std::isnan(st.groupMeans.get(2)) && std::isnan(st.groupMeans.get(3)));
    for (size_t i = 4; i < 8; ++i) {
      EXPECT_TRUE(std::isnan(st.groupCovs.get(i)));
    }
    // The empty group's NaN reaches the pooled covariance. The pooled mean is taken over the
    // observations, not over the groups, and stays finite.
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(std::isnan(st.pooledCov.get(i)));
    }
    // The pooled mean is sum(x) / n.
    EXPECT_NEAR(static_cast<double>(st.pooledMean.get(0)), 19.0 / 5, 1e-6);
    EXPECT_NEAR(static_cast<double>(st.pooledMean.get(1)), 21.0 / 5, 1e-6);
  }
  {
    // Group 1 has one observation: its D is 0, so its covariance is NaN; the
    // pooled covariance is group 0's scatter over n0 - 1.
    Setup<Real> st(2, 5, rows, {}, {0, 0, 1, 0, 0}, {1, 1}, {}, false, 0, 0, 0);
    ASSERT_EQ(st.run(), 0);
    for (size_t i = 4; i < 8; ++i) {
      EXPECT_TRUE(std::isnan(st.groupCovs.get(i)));
    }
    // The mean of one observation is that observation, so exact equality is required.
    EXPECT_EQ(st.groupMeans.get(2), Real(4));
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_FALSE(std::isnan(st.pooledCov.get(i)));
    }
    // Group 0: (1,2), (2,1), (3,5), (9,9); mean (3.75, 4.25).
    const double var0 = (2.75 * 2.75 + 1.75 * 1.75 + 0.75 * 0.75 + 5.25 * 5.25) / 3;
    // The squares sum to 38.75, which over 3 gives about 12.9167.
    EXPECT_NEAR(static_cast<double>(st.pooledCov.get(0)), var0, 1e-5);
    // The single observation adds no scatter and no degree of freedom: the pooled divisor is 5 - 2
    // = 3, the same as group 0's 4 - 1. Hence the exact comparison.
    EXPECT_EQ(st.pooledCov.get(0), st.groupCovs.get(0));
  }
}

// Group numbers far apart: groups 1 and 7 of five observations, group
// numbers 0, 2 to 6 empty. Group 1 holds (4, 4), (6, 8): mean (5, 6),
// covariance (2, 4; 4, 8); group 7 holds (1, 2), (2, 4), (3, 9): mean (2, 5),
// covariance (1, 3.5; 3.5, 13). The selected empty groups 0, 2 and 5 are NaN;
// the pooled mean is the mean of all five, (16/5, 27/5), the pooled
// covariance NaN. With the second group numbered 2^31 - 1 (32-bit) or 2^40
// and 2^63 - 2 (64-bit) and only the pooled estimates asked, the call ends at
// once with the same pooled results.
TYPED_TEST(Pooled, GroupNumbersWithWideGaps) {
  using Real = TypeParam;
  const std::vector<double> rows = {4, 4, 6, 8, 1, 2, 2, 4, 3, 9};
  // Used as a relative bound. At 3.2 in double it allows 3.2e-15, about seven steps between
  // neighbouring values.
  const double tol = sizeof(Real) == 8 ? 1e-15 : 1e-6;
  // Shared by the nearby and the far group numbers, since the pooled results must not depend on
  // how wide the gap is.
  auto pooled_ok = [&](const Buffer<Real>& mean, const Buffer<Real>& cov, const char* why) {
    EXPECT_NEAR(static_cast<double>(mean.get(0)), 3.2, 3.2 * tol) << why;
    EXPECT_NEAR(static_cast<double>(mean.get(1)), 5.4, 5.4 * tol) << why;
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(std::isnan(cov.get(i))) << why << " at " << i;
  };
  for (uint32_t width : {0u, 1u}) {
    for (bool variableMajor : {false, true}) {
      // The selected groups 0, 2, 5 and 7 take ranks 0 to 3. Group 7 therefore has its mean at 6
      // and 7 and its covariance at 12 to 15, and everything before it is NaN.
      Setup<Real> st(2, 5, rows, {}, {1, 1, 7, 7, 7}, {1, 0, 1, 0, 0, 1, 0, 1}, {}, variableMajor, 0, 0, width);
      ASSERT_EQ(st.run(), 0);
      for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(std::isnan(st.groupMeans.get(i))) << i;
      for (size_t i = 0; i < 12; ++i) EXPECT_TRUE(std::isnan(st.groupCovs.get(i))) << i;
      EXPECT_EQ(st.groupMeans.get(6), Real(2));
      EXPECT_EQ(st.groupMeans.get(7), Real(5));
      // Group 7 deviates from its mean by (-1, -3), (0, -1) and (1, 4), so the sums of products
      // are 2, 7 and 26, over 2. These are exact in float too, which permits EXPECT_EQ.
      const Real cov7[] = {1, Real(3.5), Real(3.5), 13};
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(st.groupCovs.get(12 + i), cov7[i]) << i;
      pooled_ok(st.pooledMean, st.pooledCov, "groups 1 and 7");

      // Group 1 alone among the selected: rank 0 in packed storage 2.
      Setup<Real> one(2, 5, rows, {}, {1, 1, 7, 7, 7}, {0, 1, 0, 0, 0, 0, 0, 0}, {}, variableMajor, 0, 2, width);
      ASSERT_EQ(one.run(JOX_SS_GROUP_COVARIANCE), 0);
      EXPECT_EQ(one.groupMeans.get(0), Real(5));
      EXPECT_EQ(one.groupMeans.get(1), Real(6));
      const Real cov1[] = {2, 4, 8};
      for (size_t i = 0; i < 3; ++i) EXPECT_EQ(one.groupCovs.get(i), cov1[i]) << i;
      // A packed 2 by 2 matrix fills three places. The fourth must be untouched, although group 7
      // has observations and was left unselected.
      EXPECT_EQ(one.groupCovs.get(3), Real(-5));
    }
    // INT64_MAX is refused because the count of groups, one more than the largest number, would
    // overflow. INT64_MAX - 1 gives a count of 2^63 - 1, which still fits, and so is the largest
    // accepted number.
    const std::vector<int64_t> far = width == 0 ? std::vector<int64_t>{INT32_MAX}
                                                : std::vector<int64_t>{int64_t{1} << 40, INT64_MAX - 1};
    for (int64_t g : far) {
      // Setup is not used here, as its selection would need an entry for every number up to g. The
      // task carries pooled fields only, which suffices when group estimates are not asked.
      Ints dims({2}, width), count({5}, width), layout({JOX_SS_OBS_OBSERVATION_MAJOR}, width),
          groups({0, 0, g, g, g}, width), word({0}, width);
      Buffer<Real> x(std::vector<Real>(rows.begin(), rows.end())), mean(2), cov(4);
      ss_test::Task task;
      ASSERT_EQ(Api<Real>::new_task(&task.task, dims.data(), count.data(), layout.data(), x.data(), nullptr,
                                    nullptr, width),
                0);
      JoxSSTask* t = task.get();
      ASSERT_EQ(__joxiSSEditTask(t, JOX_SS_ED_GROUP_INDICES, groups.data()), 0);
      ASSERT_EQ(__joxiSSEditTask(t, JOX_SS_ED_POOLED_COV_STORAGE, word.data()), 0);
      ASSERT_EQ(Api<Real>::edit(t, JOX_SS_ED_POOLED_MEAN, mean.data()), 0);
      ASSERT_EQ(Api<Real>::edit(t, JOX_SS_ED_POOLED_COV, cov.data()), 0);
      // The call cannot afford work or memory in proportion to the group number: one 8-byte entry
      // for each of 2^40 groups would already be 8 TiB.
      ASSERT_EQ(Api<Real>::pooled(t, JOX_SS_POOLED_COVARIANCE, kMethod, nullptr), 0) << g;
      pooled_ok(mean, cov, "far group number");
    }
  }
}

// Selection 1, 0, 1 writes groups 0 and 2 at ranks 0 and 1; selected
// variables 1 and 3 of 4 fill only their places in full storage and a
// compacted list in packed storage (word 3 as 2, word 4 as full).
TYPED_TEST(Pooled, GroupAndVariableSelection) {
  using Real = TypeParam;
  const int p = 4, n = 12;
  std::vector<double> rows(static_cast<size_t>(p * n));
  // Whole numbers from -3 to 7, exact in both precisions.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<double>((i * 7) % 11) - 3.0;
  std::vector<int64_t> groups(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) groups[static_cast<size_t>(i)] = i % 3;
  // The run with every group and variable in full storage is the reference for all the narrower
  // runs below, which are compared with it exactly.
  Setup<Real> all(p, n, rows, {}, groups, {1, 1, 1}, {}, false, 0, 0, 0);
  ASSERT_EQ(all.run(), 0);
  Setup<Real> st(p, n, rows, {}, groups, {1, 0, 1}, {}, false, 0, 0, 1);
  ASSERT_EQ(st.run(JOX_SS_GROUP_COVARIANCE), 0);
  // Group 2 lands at rank 1, so the means at 4 to 7 must equal places 8 to 11 of the full run. The
  // matrices shift likewise, from 32 to 16.
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(st.groupMeans.get(i), all.groupMeans.get(i < 4 ? i : i + 4));
  }
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(st.groupCovs.get(i), all.groupCovs.get(i < 16 ? i : i + 16));
  }
  // Two groups are selected but the buffer has room for three, and the third place must stay
  // unwritten.
  for (size_t i = 8; i < 12; ++i) {
    EXPECT_EQ(st.groupMeans.get(i), Real(-5));
  }
  EXPECT_EQ(st.pooledMean.get(0), Real(-5));

  const std::vector<int64_t> vars = {0, 1, 0, 1};
  struct Form {
    // Only the low two bits choose between full and packed, so 4 behaves as 0 here. Words 2 and 3
    // list the upper triangle by rows, word 1 the lower.
    int64_t word;
    std::vector<std::pair<int, int>> places;  // written in this order; full: every (i, j) listed
  } forms[] = {
      {0, {{1, 1}, {1, 3}, {3, 1}, {3, 3}}},
      {4, {{1, 1}, {1, 3}, {3, 1}, {3, 3}}},
      {2, {{1, 1}, {1, 3}, {3, 3}}},
      {3, {{1, 1}, {1, 3}, {3, 3}}},
      {1, {{1, 1}, {3, 1}, {3, 3}}},
  };
  for (const Form& f : forms) {
    Setup<Real> sel(p, n, rows, {}, groups, {1, 1, 1}, vars, false, f.word, f.word, 0);
    ASSERT_EQ(sel.run(), 0);
    const bool full = (f.word & 3) == 0;
    std::vector<Real> want(16, Real(-5)), wantGroup(16, Real(-5));
    size_t at = 0;
    // For variables (1, 3) full storage uses place 1 * 4 + 3 = 7, while packed storage uses the
    // next free place, 1. The expected value is read from place 7 of the full run either way.
    for (auto [i, j] : f.places) {
      const size_t place = full ? static_cast<size_t>(i * p + j) : at++;
      want[place] = all.pooledCov.get(static_cast<size_t>(i * p + j));
      wantGroup[place] = all.groupCovs.get(static_cast<size_t>(i * p + j));
    }
    EXPECT_EQ(sel.pooledCov.values(), want) << "word " << f.word;
    // Group matrices lie p*p (full) or p(p+1)/2 (packed) apart; group 1
    // starts with its (1, 1) element.
    const size_t stride = full ? 16 : 10;
    // Places that belong to unselected variables must still hold the fill. In packed form the
    // three written values leave seven untouched ones before the next group starts.
    for (size_t i = 0; i < stride; ++i) {
      EXPECT_EQ(sel.groupCovs.get(i), wantGroup[i]) << "word " << f.word << " at " << i;
    }
    EXPECT_EQ(sel.groupCovs.get(stride + (full ? 5 : 0)), all.groupCovs.get(16 + 5)) << "word " << f.word;
    // Means are not compacted, whatever the storage word: each selected variable keeps its own
    // index.
    const std::vector<Real> means = sel.pooledMean.values();
    EXPECT_EQ(means[0], Real(-5));
    EXPECT_EQ(means[1], all.pooledMean.get(1));
    EXPECT_EQ(means[2], Real(-5));
    EXPECT_EQ(means[3], all.pooledMean.get(3));
  }
}

// A table that runs slot 1 inline, counting slot-4 calls and recording the
// thread count slot 1 receives.
std::atomic<int> g_countCalls{0};
std::atomic<int64_t> g_threadsSeen{0};
// Returns 3 so that the thread count passed on to slot 1 can be told from the single thread of a
// small problem.
int64_t counting_threads() {
  ++g_countCalls;
  return 3;
}
// Runs the indices in order on the calling thread but hands out thread numbers in turn: with 3
// threads, indices 0 to 4 get 0, 1, 2, 0, 1. threads must be at least 1 because of the remainder.
// g_threadsSeen keeps the value of the latest call.
void recording_for(int64_t count, int64_t threads, void* context, ThreadingBody body) {
  g_threadsSeen = threads;
  for (int64_t i = 0; i < count; ++i) body(i, i % threads, 0, context);
}
// Calls the body at once with no lock, which is enough beside recording_for because that never
// runs two bodies together.
void direct_serialized(int64_t index, int64_t t, int64_t value, void* context, ThreadingBody f) {
  f(index, t, value, context);
}

// p <= 10 never asks for threads; p = 11 asks slot 4 and splits over its
// count; a pool table gives the inline table's group results bit for bit
// and its pooled results to rounding.
TYPED_TEST(Pooled, ThreadUse) {
  using Real = TypeParam;
  // The entries are slots 0 to 4: slot 1 is the loop, slot 3 the serialized call and slot 4 the
  // thread count; slots 0 and 2 are null.
  const ThreadingServiceTable counting = {nullptr, &recording_for, nullptr, &direct_serialized, &counting_threads};
  for (int p : {10, 11}) {
    const int n = 300;
    const std::vector<double> rows = [&] {
      std::vector<double> r(static_cast<size_t>(n * p));
      std::mt19937 g(static_cast<uint32_t>(p));
      // Sixteenths below 63, exact in float as well as in double.
      for (double& v : r) v = static_cast<double>(g() % 1000) / 16.0;
      return r;
    }();
    std::vector<int64_t> groups(static_cast<size_t>(n));
    // 13 and 7 share no factor, so the numbers run through all seven groups and each gets 42 or 43
    // observations.
    for (int i = 0; i < n; ++i) groups[static_cast<size_t>(i)] = (i * 13) % 7;
    const std::vector<int64_t> sel(7, 1);
    // Reset for each p, as the expectation is one call or none per run.
    g_countCalls = 0;
    Setup<Real> st(p, n, rows, {}, groups, sel, {}, false, 0, 2, 0);
    ASSERT_EQ(st.run(kBoth, &counting), 0);
    EXPECT_EQ(g_countCalls.load(), p > 10 ? 1 : 0) << p;
    // Even p = 10 goes through slot 1, with a thread count of 1.
    EXPECT_EQ(g_threadsSeen.load(), p > 10 ? 3 : 1) << p;

    Setup<Real> pool(p, n, rows, {}, groups, sel, {}, false, 0, 2, 0);
    ASSERT_EQ(pool.run(kBoth, ss_test::as_service(qor_test::pool_threading_table(4))), 0);
    Setup<Real> inl(p, n, rows, {}, groups, sel, {}, false, 0, 2, 0);
    ASSERT_EQ(inl.run(kBoth, ss_test::as_service(qor_test::inline_threading_table(4))), 0);
    // A group's result must not depend on which thread computes it or how many there are. The
    // pooled sums may collect groups in a different order, and since floating-point addition
    // depends on order they get a tolerance below.
    EXPECT_TRUE(ss_test::same_values(pool.groupMeans.values(), inl.groupMeans.values()));
    EXPECT_TRUE(ss_test::same_values(pool.groupCovs.values(), inl.groupCovs.values()));
    EXPECT_TRUE(ss_test::same_values(st.groupCovs.values(), inl.groupCovs.values()));
    const double tol = sizeof(Real) == 8 ? 1e-12 : 1e-4;
    for (size_t i = 0; i < pool.pooledCov.size(); ++i)
      EXPECT_NEAR(static_cast<double>(pool.pooledCov.get(i)), static_cast<double>(inl.pooledCov.get(i)),
                  tol * (1 + std::fabs(static_cast<double>(inl.pooledCov.get(i)))));
  }
}

// Slot 1 on threads of its own, all started together: thread t takes the
// indices t, t + threads, ...; the third argument is 0.
void threaded_for(int64_t count, int64_t threads, void* context, ThreadingBody body) {
  // The latch holds every worker until the last has arrived, so that the bodies overlap as much as
  // possible. It needs exactly as many arrivals as threads; one fewer would leave the others
  // waiting for good.
  std::latch start(threads);
  std::vector<std::thread> workers;
  for (int64_t t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      start.arrive_and_wait();
      // With 4 threads and 64 indices, thread 1 takes 1, 5, ..., 61, so no index is run twice.
      for (int64_t i = t; i < count; i += threads) body(i, t, 0, context);
    });
  // The workers use the latch and the arguments by reference, so all must be joined before this
  // function returns.
  for (std::thread& w : workers) w.join();
}
int64_t four_threads() { return 4; }

// A table with a slot 1 that runs groups at once but without slot 3 to keep
// their additions to the pooled sums apart: the pooled estimates still match
// a long-double two-pass computation, call after call.
TYPED_TEST(Pooled, TableWithoutSerializedSlot) {
  using Real = TypeParam;
  const ThreadingServiceTable table = {nullptr, &threaded_for, nullptr, nullptr, &four_threads};
  // p is above 10, so threads are used, and 2048 observations over 64 groups give 32 to each, many
  // short bodies that end close together.
  const int p = 16, n = 2048, G = 64;
  std::mt19937 gen(5);
  std::vector<double> rows(static_cast<size_t>(n) * p);
  for (double& v : rows) v = static_cast<double>(gen() % 4096) / 64.0;
  std::vector<int64_t> groups(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) groups[static_cast<size_t>(i)] = i % G;
  // Reference: overall mean, scatter about the group means over n - G.
  std::vector<long double> mean(p, 0.0L), gmean(static_cast<size_t>(G) * p, 0.0L), S(static_cast<size_t>(p) * p, 0.0L);
  for (int i = 0; i < n; ++i)
    for (int a = 0; a < p; ++a) {
      // Cast to Real first, so the reference starts from the same values that the task stores.
      const long double v = static_cast<Real>(rows[static_cast<size_t>(i) * p + a]);
      mean[a] += v;
      gmean[static_cast<size_t>(groups[static_cast<size_t>(i)] * p + a)] += v;
    }
  for (int a = 0; a < p; ++a) mean[a] /= n;
  // n / G is an integer division and gives the true group size, 32, only because G divides n and
  // the groups are equal.
  for (long double& v : gmean) v /= n / G;
  for (int i = 0; i < n; ++i) {
    const long double* m = &gmean[static_cast<size_t>(groups[static_cast<size_t>(i)] * p)];
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b)
        S[static_cast<size_t>(a * p + b)] += (static_cast<Real>(rows[static_cast<size_t>(i) * p + a]) - m[a]) *
                                             (static_cast<Real>(rows[static_cast<size_t>(i) * p + b]) - m[b]);
  }
  const double tol = sizeof(Real) == 8 ? 1e-12 : 2e-4;
  int wrong = 0;
  // An addition lost between threads depends on timing and may not show in one call, hence the
  // hundred repeats, each with fresh outputs.
  for (int call = 0; call < 100; ++call) {
    Setup<Real> st(p, n, rows, {}, groups, std::vector<int64_t>(G, 1), {}, false, 0, 0, 1);
    ASSERT_EQ(st.run(JOX_SS_POOLED_COVARIANCE, &table), 0);
    bool close = true;
    for (int a = 0; a < p; ++a) {
      // Written as a <= test so that a NaN result also counts as not close. The bound is purely
      // relative, which works because the means lie near 32, well away from 0.
      close &= std::fabs(static_cast<double>(st.pooledMean.get(static_cast<size_t>(a))) - static_cast<double>(mean[a])) <=
               tol * std::fabs(static_cast<double>(mean[a]));
      for (int b = 0; b < p; ++b) {
        // The divisor is 2048 - 64 = 1984, the sum of 32 - 1 over the 64 groups.
        const double ref = static_cast<double>(S[static_cast<size_t>(a * p + b)] / (n - G));
        close &= std::fabs(static_cast<double>(st.pooledCov.get(static_cast<size_t>(a * p + b))) - ref) <=
                 tol * (1 + std::fabs(ref));
      }
    }
    // One count per call, so a failure reports how many of the hundred calls went wrong instead of
    // a message for each element.
    wrong += !close;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
