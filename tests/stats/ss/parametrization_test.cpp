// Correlation parametrization, both precisions: the checks in their order,
// the identity and a positive definite matrix passed through in every
// storage pair, the 2 x 2 case with its closed form, random matrices against
// an eigh rebuild computed offline (tools/gen/ss_matrix_references.py), the
// same-array cases, the stored diagonal of an upper-packed single-precision
// input, and failures of the workspace and the eigen-solver.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qor_vm.h"
#include "tests/stats/ss/matrix_references.h"
#include "tests/stats/ss/matrix_test_support.h"
#include "tests/support/error_measure.h"

namespace {

using namespace ss_matrix_test;
using ss_test::Buffer;

template <typename Real>
class Parametrization : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Parametrization, Reals);

constexpr int64_t kMethod = JOX_SS_METHOD_PARAMETRIZATION;

// A task over p variables with the correlation `in` (storage inForm) and the
// output `out` (storage outForm).
template <typename Real>
struct Setup {
  uint32_t width;
  Ints p, inWord, outWord;
  ss_test::Task task;
  Setup(int64_t dim, int64_t inForm, int64_t outForm, uint32_t w)
      : width(w), p({dim}, w), inWord({inForm}, w), outWord({outForm}, w) {
    EXPECT_EQ(Api<Real>::new_task(&task.task, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr, w), 0);
  }
  void arrays(Real* in, Real* out) {
    ASSERT_EQ(Api<Real>::edit(task.get(), JOX_SS_ED_COR, in), 0);
    ASSERT_EQ(__joxiSSEditTask(task.get(), JOX_SS_ED_COR_STORAGE, inWord.data()), 0);
    ASSERT_EQ(Api<Real>::edit(task.get(), JOX_SS_ED_PARAM_COR, out), 0);
    ASSERT_EQ(__joxiSSEditTask(task.get(), JOX_SS_ED_PARAM_COR_STORAGE, outWord.data()), 0);
  }
  int32_t run(int64_t method = kMethod) { return Api<Real>::parametrization(task.get(), 0, method, nullptr); }
};

// The full unit-diagonal matrix from a lower triangle (i > j, row by row).
std::vector<double> from_lower(const double* lower, int p) {
  std::vector<double> m(static_cast<size_t>(p * p), 0.0);
  int at = 0;
  for (int i = 0; i < p; ++i) {
    for (int j = 0; j < i; ++j) m[static_cast<size_t>(i * p + j)] = m[static_cast<size_t>(j * p + i)] = lower[at++];
    m[static_cast<size_t>(i * p + i)] = 1.0;
  }
  return m;
}

TYPED_TEST(Parametrization, ChecksInOrder) {
  using Real = TypeParam;
  EXPECT_EQ(Api<Real>::parametrization(nullptr, 0, kMethod, nullptr), JOX_SS_ERROR_NULL_TASK);
  for (uint32_t width : {0u, 1u}) {
    std::vector<Real> a(4, Real(0.5)), b(4, Real(7));
    struct Case {
      const char* why;
      int64_t p, inForm, outForm;
      bool cor, inWord, paramCor, outWord, sameArray;
      int64_t method;
      int32_t want;
    } cases[] = {
        {"p = 0", 0, 0, 0, true, true, true, true, false, kMethod, JOX_SS_ERROR_DIMENSION},
        {"no correlation", 2, 0, 0, false, true, true, true, false, kMethod, JOX_SS_ERROR_COR},
        {"no correlation storage", 2, 0, 0, true, false, true, true, false, kMethod, JOX_SS_ERROR_STORAGE_POINTER},
        {"correlation storage 3", 2, 3, 0, true, true, true, true, false, kMethod, JOX_SS_ERROR_STORAGE},
        {"correlation storage -1", 2, -1, 0, true, true, true, true, false, kMethod, JOX_SS_ERROR_STORAGE},
        {"no output", 2, 0, 0, true, true, false, true, false, kMethod, JOX_SS_ERROR_PARAM_COR},
        {"no output storage", 2, 0, 0, true, true, true, false, false, kMethod, JOX_SS_ERROR_STORAGE_POINTER},
        {"output storage 3", 2, 0, 3, true, true, true, true, false, kMethod, JOX_SS_ERROR_STORAGE},
        {"same array, packed 1 to full", 2, 1, 0, true, true, true, true, true, kMethod, JOX_SS_ERROR_STORAGE},
        {"same array, packed 2 to full", 2, 2, 0, true, true, true, true, true, kMethod, JOX_SS_ERROR_STORAGE},
        {"method without 0x4", 2, 0, 0, true, true, true, true, false, 0x1 | 0x2 | 0x8, JOX_SS_ERROR_METHOD},
        {"same array, full to packed 1", 2, 0, 1, true, true, true, true, true, kMethod, 0},
        {"all present", 2, 0, 0, true, true, true, true, false, kMethod, 0},
    };
    for (const Case& c : cases) {
      Setup<Real> s(c.p == 0 ? 1 : c.p, c.inForm, c.outForm, width);
      if (c.p == 0) s.p.set(0, 0);
      if (c.cor) {
        ASSERT_EQ(Api<Real>::edit(s.task.get(), JOX_SS_ED_COR, a.data()), 0);
      }
      if (c.inWord) {
        ASSERT_EQ(__joxiSSEditTask(s.task.get(), JOX_SS_ED_COR_STORAGE, s.inWord.data()), 0);
      }
      if (c.paramCor) {
        ASSERT_EQ(Api<Real>::edit(s.task.get(), JOX_SS_ED_PARAM_COR, c.sameArray ? a.data() : b.data()), 0);
      }
      if (c.outWord) {
        ASSERT_EQ(__joxiSSEditTask(s.task.get(), JOX_SS_ED_PARAM_COR_STORAGE, s.outWord.data()), 0);
      }
      const std::vector<Real> before = b;
      EXPECT_EQ(s.run(c.method), c.want) << c.why << " width " << width << " " << real_name<Real>();
      if (c.want != 0) {
        EXPECT_EQ(b, before) << c.why;
      }
    }
  }
}

// A task without a dimension pointer is refused before anything is read.
TYPED_TEST(Parametrization, NullDimensionPointer) {
  using Real = TypeParam;
  std::vector<Real> a(4, Real(0.5)), b(4, Real(7));
  Setup<Real> s(2, 0, 0, 0);
  s.arrays(a.data(), b.data());
  s.task.get()->dimension = nullptr;
  EXPECT_EQ(s.run(), JOX_SS_ERROR_DIMENSION);
  EXPECT_EQ(b, std::vector<Real>(4, Real(7)));
}

// The identity and a positive definite matrix come back with their
// off-diagonal elements and a unit diagonal, whatever the input's diagonal
// held, for every pair of storage forms and both widths.
TYPED_TEST(Parametrization, PositiveDefinitePassesUnchanged) {
  using Real = TypeParam;
  const int p = 4;
  const std::vector<double> identity = from_lower(std::vector<double>(6, 0.0).data(), p);
  const double lower[6] = {0.5, 0.25, -0.125, 0.375, 0.0625, 0.1875};
  const std::vector<double> pd = from_lower(lower, p);
  for (const std::vector<double>* m : {&identity, &pd})
    for (uint32_t width : {0u, 1u})
      for (int64_t inForm = 0; inForm < 3; ++inForm)
        for (int64_t outForm = 0; outForm < 3; ++outForm) {
          std::vector<double> scrambled = *m;  // a diagonal that must not reach the output
          for (int i = 0; i < p; ++i) scrambled[static_cast<size_t>(i * p + i)] = 3.0 + i;
          Buffer<Real> in(to_storage<Real>(scrambled, p, inForm), 3);
          Buffer<Real> out(stored_size(outForm, p), 5);
          out.fill(Real(-9));
          Setup<Real> s(p, inForm, outForm, width);
          s.arrays(in.data(), out.data());
          ASSERT_EQ(s.run(), 0);
          const std::vector<Real> want = to_storage<Real>(*m, p, outForm);
          EXPECT_EQ(out.values(), want) << inForm << " -> " << outForm << " width " << width;
        }
}

// [[1, r], [r, 1]] with r >= 1 has the eigenvalues 1 - r <= 0 and 1 + r:
// the first is raised to the floor f, and the repaired off-diagonal element
// is (1 + r - f) / (1 + r + f).
TYPED_TEST(Parametrization, TwoByTwoClosedForm) {
  using Real = TypeParam;
  // The single floor is the float nearest 1e-6.
  const long double f = sizeof(Real) == 8 ? static_cast<long double>(1e-14) : static_cast<long double>(1e-6f);
  const double tolerance = sizeof(Real) == 8 ? 4e-15 : 3e-7;
  for (double r : {1.0, 1.25, 2.0, 10.0}) {
    for (int64_t outForm = 0; outForm < 3; ++outForm) {
      Buffer<Real> in(std::vector<Real>{Real(1), Real(r), Real(r), Real(1)});
      Buffer<Real> out(stored_size(outForm, 2));
      Setup<Real> s(2, 0, outForm, 1);
      s.arrays(in.data(), out.data());
      ASSERT_EQ(s.run(), 0);
      const double want = static_cast<double>((1.0L + r - f) / (1.0L + r + f));
      const double got = static_cast<double>(out.get(stored_at(outForm, 2, 1, 0)));
      EXPECT_NEAR(got, want, tolerance * want) << "r = " << r << " " << real_name<Real>();
      EXPECT_LT(got, 1.0) << "r = " << r;
      EXPECT_EQ(out.get(stored_at(outForm, 2, 0, 0)), Real(1));
      EXPECT_EQ(out.get(stored_at(outForm, 2, 1, 1)), Real(1));
    }
  }
}

// Random matrices (p up to 50) against the offline rebuild.
TYPED_TEST(Parametrization, RandomMatricesAgainstOfflineRebuild) {
  using Real = TypeParam;
  const double tolerance = sizeof(Real) == 8 ? 1e-11 : 2e-4;
  for (const auto& c : ss_matrix_ref::kParametrizationCases) {
    const std::vector<double> input = from_lower(c.input, c.p);
    const std::vector<double> want = from_lower(sizeof(Real) == 8 ? c.result_double : c.result_single, c.p);
    for (int64_t inForm : {0, 2}) {
      const int64_t outForm = inForm == 0 ? 1 : 0;
      Buffer<Real> in(to_storage<Real>(input, c.p, inForm), 4);
      Buffer<Real> out(stored_size(outForm, c.p), 4);
      Setup<Real> s(c.p, inForm, outForm, 0);
      s.arrays(in.data(), out.data());
      ASSERT_EQ(s.run(), 0) << c.p << " " << c.kind;
      double worst = 0;
      for (int i = 0; i < c.p; ++i)
        for (int j = 0; j < c.p; ++j) {
          if (outForm == 1 && j > i) continue;
          const double got = static_cast<double>(out.get(stored_at(outForm, c.p, i, j)));
          if (i == j) {
            EXPECT_EQ(got, 1.0);
            continue;
          }
          worst = qor_test::max_error(worst, static_cast<double>(qor_test::absolute_error(
                                                 got, want[static_cast<size_t>(i * c.p + j)])));
        }
      EXPECT_LT(worst, tolerance) << "p = " << c.p << " " << c.kind << " " << real_name<Real>();
    }
  }
}

// Input and output the same array: same form and nothing raised leaves it
// as it was; another form converts it; a raised eigenvalue rebuilds it.
TYPED_TEST(Parametrization, SameArray) {
  using Real = TypeParam;
  const int p = 3;
  const double lower[3] = {0.5, -0.25, 0.125};
  const std::vector<double> pd = from_lower(lower, p);
  std::vector<double> withDiagonal = pd;
  withDiagonal[0] = 2.0;  // a diagonal element other than 1
  for (int64_t form = 0; form < 3; ++form) {
    Buffer<Real> a(to_storage<Real>(withDiagonal, p, form));
    const std::vector<Real> before = a.values();
    Setup<Real> s(p, form, form, 0);
    s.arrays(a.data(), a.data());
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(a.values(), before) << "form " << form;
  }
  const int64_t pairs[][2] = {{0, 1}, {0, 2}, {1, 2}, {2, 1}};
  for (const auto& pr : pairs) {
    std::vector<Real> stored = to_storage<Real>(withDiagonal, p, pr[0]);
    stored.resize(p * p, Real(0));
    Buffer<Real> a(stored);
    Setup<Real> s(p, pr[0], pr[1], 0);
    s.arrays(a.data(), a.data());
    ASSERT_EQ(s.run(), 0);
    const std::vector<Real> want = to_storage<Real>(pd, p, pr[1]);
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(a.get(i), want[i]) << pr[0] << " -> " << pr[1] << " at " << i;
    }
  }
  // [[1, 2], [2, 1]] in place, full storage: rebuilt with f = the floor.
  Buffer<Real> a(std::vector<Real>{Real(1), Real(2), Real(2), Real(1)});
  Setup<Real> s(2, 0, 0, 0);
  s.arrays(a.data(), a.data());
  ASSERT_EQ(s.run(), 0);
  const double f = sizeof(Real) == 8 ? 1e-14 : 1e-6;
  EXPECT_NEAR(static_cast<double>(a.get(1)), (3.0 - f) / (3.0 + f), sizeof(Real) == 8 ? 1e-14 : 3e-7);
  EXPECT_EQ(a.get(1), a.get(2));
  EXPECT_EQ(a.get(0), Real(1));
}

// A failing eigen-solver gives -5030 and a failing workspace -4000; neither
// writes the output, and the caller's vector-math mode is kept on success.
TYPED_TEST(Parametrization, FailuresLeaveOutputAndModeIsRestored) {
  using Real = TypeParam;
  Buffer<Real> in(std::vector<Real>{Real(1), Real(2), Real(2), Real(1)});
  Buffer<Real> out(4);
  out.fill(Real(42));
  Setup<Real> s(2, 0, 0, 0);
  s.arrays(in.data(), out.data());
  const char* solver = sizeof(Real) == 8 ? "qor_lapack_dsyev" : "qor_lapack_ssyev";
  ASSERT_TRUE(fail_entry("libqor_core.so", solver, 1));
  EXPECT_EQ(s.run(), JOX_SS_ERROR_EIGEN_SOLVER);
  fail_entry("libqor_core.so", nullptr, 0);
  ss_test::fail_allocations(0, 1);
  EXPECT_EQ(s.run(), JOX_SS_ERROR_MEMORY);
  ss_test::fail_allocations(0, 0);
  EXPECT_EQ(out.values(), std::vector<Real>(4, Real(42)));

  const uint32_t mode = qor_zam_kernel_GetMode();
  qor_zam_kernel_SetMode(0x280003);  // flush-to-zero on, accuracy 3
  const uint32_t set = qor_zam_kernel_GetMode();
  ASSERT_EQ(s.run(), 0);
  EXPECT_EQ(qor_zam_kernel_GetMode(), set);
  qor_zam_kernel_SetMode(mode);
}

// Setup under another name: inside a TEST body the plain name is the test
// framework's own member.
template <typename Real>
using Fixture = Setup<Real>;

// An upper-packed input (storage 2) enters the single-precision
// decomposition with the diagonal it holds; every other form, and every form
// in double precision, is completed with a unit diagonal. Hand values for
// p = 2, input [[a, r], [r, a]] (eigenvalues a - r and a + r, eigenvectors
// (1, -1) and (1, 1)): with nothing raised the off-diagonal r is passed
// through; with a - r raised to the floor f the rebuilt off-diagonal is
// (a + r - f) / (a + r + f).
TEST(ParametrizationSingle, UpperPackedInputKeepsItsDiagonal) {
  const double f = static_cast<double>(1e-6f);
  for (uint32_t width : {0u, 1u}) {
    for (int64_t outForm = 0; outForm < 3; ++outForm) {
      // a = 2, r = 1.5: eigenvalues 0.5 and 3.5, nothing raised.
      Buffer<float> in(std::vector<float>{2.0f, 1.5f, 2.0f});
      Buffer<float> out(stored_size(outForm, 2));
      Fixture<float> s(2, 2, outForm, width);
      s.arrays(in.data(), out.data());
      ASSERT_EQ(s.run(), 0);
      EXPECT_EQ(out.get(stored_at(outForm, 2, 1, 0)), 1.5f) << outForm << " width " << width;
      EXPECT_EQ(out.get(stored_at(outForm, 2, 0, 0)), 1.0f);
      EXPECT_EQ(out.get(stored_at(outForm, 2, 1, 1)), 1.0f);
      // a = 0.5, r = 1: eigenvalues -0.5 and 1.5, the first raised.
      Buffer<float> low(std::vector<float>{0.5f, 1.0f, 0.5f});
      Fixture<float> t(2, 2, outForm, width);
      t.arrays(low.data(), out.data());
      ASSERT_EQ(t.run(), 0);
      const double got = static_cast<double>(out.get(stored_at(outForm, 2, 1, 0)));
      EXPECT_NEAR(got, (1.5 - f) / (1.5 + f), 2e-7) << outForm << " width " << width;
      EXPECT_EQ(out.get(stored_at(outForm, 2, 0, 0)), 1.0f);
    }
    // The zero matrix, diagonal included: both eigenvalues below the floor.
    Buffer<float> zero(std::vector<float>{0.0f, 0.0f, 0.0f});
    Buffer<float> out(4);
    out.fill(42.0f);
    Fixture<float> s(2, 2, 0, width);
    s.arrays(zero.data(), out.data());
    EXPECT_EQ(s.run(), JOX_SS_ERROR_EIGEN_FLOOR) << "width " << width;
    EXPECT_EQ(out.values(), std::vector<float>(4, 42.0f));
  }
  // Double precision ignores the stored diagonal: a = 2, r = 1.5 is taken as
  // [[1, 1.5], [1.5, 1]] (eigenvalues -0.5 and 2.5), the first raised.
  Buffer<double> in(std::vector<double>{2.0, 1.5, 2.0});
  Buffer<double> out(4);
  Fixture<double> s(2, 2, 0, 0);
  s.arrays(in.data(), out.data());
  ASSERT_EQ(s.run(), 0);
  EXPECT_NEAR(out.get(1), (2.5 - 1e-14) / (2.5 + 1e-14), 1e-15);
}

}  // namespace
