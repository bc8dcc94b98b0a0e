// Reciprocal kernels: special values and statuses, correct rounding of the
// high-accuracy kernel, the batches of the low-accuracy kernel (their
// dependence on the step of eight, the range that keeps the batch product
// normal), and accuracy against MPFR.
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using namespace pow_test;

int mpfr_reciprocal(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_ui_div(r, 1, x, rnd); }

void run(int slot, std::vector<double>& a, std::vector<double>& r) {
  qor_zam_kernel_dInv_ttab[slot](static_cast<int32_t>(a.size()), a.data(), r.data());
}

// The batch of one lane as the low-accuracy kernel forms it, in the order
// the kernel's description fixes: positions k, k+2, k+4, k+6 of a step.
void batch_reference(const double* e, double* out) {
  for (int k = 0; k < 2; ++k) {
    const double p = e[k] * e[k + 2], q = e[k + 4] * e[k + 6];
    const double rr = 1.0 / (p * q);
    const double u = q * rr, v = p * rr;
    out[k] = e[k + 2] * u;
    out[k + 2] = e[k] * u;
    out[k + 4] = e[k + 6] * v;
    out[k + 6] = e[k + 4] * v;
  }
}

struct SpecialCase {
  double x;
  uint32_t denormals;
  double want_ha, want_la;
  int32_t status_ha, status_la;
  const char* why;
};

POW_TEST(PowInv, SpecialValuesAndStatuses) {
  const SpecialCase cases[] = {
      {0.0, ZAM_DENORMALS_KEEP, kInf, kInf, 2, 2, "+0 is a pole"},
      {-0.0, ZAM_DENORMALS_KEEP, -kInf, -kInf, 2, 2, "-0 keeps its sign"},
      {kInf, ZAM_DENORMALS_KEEP, 0.0, 0.0, 0, 0, "1/inf"},
      {-kInf, ZAM_DENORMALS_KEEP, -0.0, -0.0, 0, 0, "1/-inf"},
      {kNan, ZAM_DENORMALS_KEEP, kNan, kNan, 0, 0, "NaN passes silently"},
      {kMinSub, ZAM_DENORMALS_KEEP, kInf, kInf, 0, 0, "subnormal below 2^-1024 overflows"},
      {std::ldexp(1.0, -1023), ZAM_DENORMALS_KEEP, std::ldexp(1.0, 1023), std::ldexp(1.0, 1023), 0, 0,
       "subnormal 2^-1023 has a finite reciprocal"},
      {-std::ldexp(1.0, -1023), ZAM_DENORMALS_FLUSH, -kInf, -kInf, 2, 0,
       "under denormals-are-zero: a pole for HA, silent for LA"},
      {4.0, ZAM_DENORMALS_KEEP, 0.25, 0.25, 0, 0, "plain"},
  };
  for (const auto& c : cases) {
    for (int slot : {0, 1, 2}) {
      for (int32_t n : {1, 8}) {  // the one-element path and a full step
        ReportCapture capture(c.denormals);
        std::vector<double> a(static_cast<size_t>(n), 2.0), r(static_cast<size_t>(n), 7.0);
        a[static_cast<size_t>(n - 1)] = c.x;
        run(slot, a, r);
        const double want = slot == 1 ? c.want_ha : c.want_la;
        const int32_t status = slot == 1 ? c.status_ha : c.status_la;
        EXPECT_TRUE(same_value(r[static_cast<size_t>(n - 1)], want))
            << c.why << " slot " << slot_name(slot) << " n=" << n << ": " << show(r[n - 1]);
        ASSERT_EQ(reports().size(), status ? 1u : 0u) << c.why << " slot " << slot_name(slot);
        if (status) {
          EXPECT_EQ(reports()[0].status, status);
          EXPECT_EQ(reports()[0].index, n - 1);
        }
      }
    }
  }
}

POW_TEST(PowInv, EmptyCallsWriteNothing) {
  for (int slot : {0, 1}) {
    ReportCapture capture;
    std::vector<double> a{0.0}, r{5.0};
    qor_zam_kernel_dInv_ttab[slot](0, a.data(), r.data());
    qor_zam_kernel_dInv_ttab[slot](-3, a.data(), r.data());
    EXPECT_EQ(r[0], 5.0);
    EXPECT_TRUE(reports().empty());
  }
}

POW_TEST(PowInv, ZerosInOneStepAreReportedInOrder) {
  for (int slot : {0, 1}) {
    ReportCapture capture;
    std::vector<double> a{3.0, 0.0, 5.0, -0.0, 7.0, 9.0, 11.0, 13.0}, r(8);
    run(slot, a, r);
    ASSERT_EQ(reports().size(), 2u) << slot_name(slot);
    EXPECT_EQ(reports()[0].index, 1);
    EXPECT_EQ(reports()[1].index, 3);
    // The other elements of the step are still (close to) their reciprocals.
    EXPECT_NEAR(r[0], 1.0 / 3.0, 1e-16);
    EXPECT_NEAR(r[7], 1.0 / 13.0, 1e-17);
  }
}

POW_TEST(PowInv, HighAccuracyIsCorrectlyRounded) {
  std::mt19937_64 gen(11);
  auto a = log_uniform(gen, 4000, -1074, 1023, true);
  std::vector<double> r(a.size());
  run(1, a, r);
  for (size_t i = 0; i < a.size(); ++i) {
    const double want = qor_test::reference_unary(a[i], mpfr_reciprocal);
    ASSERT_TRUE(same_bits(r[i], want)) << show(a[i]) << " gave " << show(r[i]);
  }
}

// The batch path: results follow the shared products of each lane, so they
// depend on the other elements of the step of eight counted from element 0.
POW_TEST(PowInv, LowAccuracyBatchesFollowTheStep) {
  std::mt19937_64 gen(5);
  auto a = log_uniform(gen, 8 * 64, -200, 200, true);
  std::vector<double> r(a.size());
  run(0, a, r);
  for (size_t s = 0; s < a.size(); s += 8) {
    double want[8];
    batch_reference(&a[s], want);
    for (size_t k = 0; k < 8; ++k) ASSERT_TRUE(same_bits(r[s + k], want[k])) << "element " << s + k;
  }
  // Shifted by one element, the same values fall into other batches: the
  // results are still within the low-accuracy bound, and some differ.
  std::vector<double> shifted(a.size() + 1, 1.0), rs(a.size() + 1);
  std::copy(a.begin(), a.end(), shifted.begin() + 1);
  run(0, shifted, rs);
  int differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ += !same_bits(r[i], rs[i + 1]);
  EXPECT_GT(differ, 0);
}

// Equal elements: the scalar formula performs the batch's operations.
POW_TEST(PowInv, LowAccuracyScalarFormulaMatchesEqualBatch) {
  const double values[] = {3.0, 0.1, 1.2213391636088999e-77, -7.5e75, 1e-60};
  for (double x : values) {
    std::vector<double> step(8, x), r8(8), r1(1), one{x};
    run(0, step, r8);
    run(0, one, r1);
    double want[8];
    batch_reference(step.data(), want);
    EXPECT_TRUE(same_bits(r8[0], want[0])) << show(x);
    EXPECT_TRUE(same_bits(r1[0], r8[0])) << show(x);
  }
}

// Elements whose product of four would leave the normal range go through
// the plain quotient; the step is computed element by element.
POW_TEST(PowInv, LowAccuracyLargeElementsStayAccurate) {
  const double large[] = {5.8e76, 1e77, 1.1579203402334542e+77, 1.2e77, 1e300};
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (double x : large) {
      ReportCapture capture(denormals);
      std::vector<double> a(8, x), r(8);
      a[3] = -x;
      run(0, a, r);
      for (size_t k = 0; k < 8; ++k) {
        const double err = qor_test::ulp_error_unary(r[k], a[k], mpfr_reciprocal);
        EXPECT_LE(err, 1.0) << show(a[k]) << " gave " << show(r[k]) << " flush=" << (denormals == ZAM_DENORMALS_FLUSH);
      }
    }
  }
  // The smallest batch element keeps the batch path (equal elements give the
  // batch formula).
  std::vector<double> a(8, 1.2213391636088999e-77), r(8);
  run(0, a, r);
  double want[8];
  batch_reference(a.data(), want);
  EXPECT_TRUE(same_bits(r[5], want[5]));
}

POW_TEST(PowInv, InPlaceMatchesSeparateArrays) {
  std::mt19937_64 gen(9);
  for (int slot : {0, 1}) {
    auto a = log_uniform(gen, 29, -50, 50, true);
    a[4] = 0.0;
    std::vector<double> r(a.size()), b = a;
    {
      ReportCapture capture;
      run(slot, a, r);
      qor_zam_kernel_dInv_ttab[slot](static_cast<int32_t>(b.size()), b.data(), b.data());
    }
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(same_bits(r[i], b[i])) << i;
  }
}

// Accuracy (ulp against MPFR) over ranges of binary exponents, each within
// the bound the family declares for its magnitudes.
struct AccuracyCase {
  int slot;
  int lo_exp, hi_exp;
};

void sweep(size_t count, uint64_t seed) {
  const AccuracyCase cases[] = {{1, -1074, 1023}, {0, -254, 254}, {0, -1074, 1023}, {2, -254, 254}};
  std::mt19937_64 gen(seed);
  for (const auto& c : cases) {
    auto a = log_uniform(gen, count, c.lo_exp, c.hi_exp, true);
    std::vector<double> r(a.size());
    run(c.slot, a, r);
    const auto record = unary_errors(a, r, mpfr_reciprocal);
    EXPECT_LE(record.max_error, vmtest::declared_ulps_for_exponents("dInv", c.slot, c.lo_exp, c.hi_exp))
        << slot_name(c.slot) << " " << record.describe();
    std::printf("dInv %s [2^%d, 2^%d]: %s\n", slot_name(c.slot), c.lo_exp, c.hi_exp, record.describe().c_str());
  }
}

POW_TEST(PowInv, AccuracySample) { sweep(20000, 1); }
POW_LONG_TEST(PowInv, AccuracySweep) { sweep(2000000, 2); }

}  // namespace
