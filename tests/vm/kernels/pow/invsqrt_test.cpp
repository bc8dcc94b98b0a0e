// Inverse square root kernels: special values and statuses, independence of
// the elements of a step, subnormal scaling, and accuracy against MPFR (the
// seed comes from the processor's estimate, so results are held to bounds).
#include <vector>

#include "tests/support/callback_mode.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using namespace pow_test;

void run(int slot, std::vector<double>& a, std::vector<double>& r) {
  qor_zam_kernel_dInvSqrt_ttab[slot](static_cast<int32_t>(a.size()), a.data(), r.data());
}

struct SpecialCase {
  double x;
  uint32_t denormals;
  double want;  // NaN: any NaN; kDefaultNan is compared by its bits
  bool exact_bits;
  int32_t status;
  const char* why;
};

POW_TEST(PowInvSqrt, SpecialValuesAndStatuses) {
  const SpecialCase cases[] = {
      {0.0, ZAM_DENORMALS_KEEP, kInf, true, 2, "+0 is a pole"},
      {-0.0, ZAM_DENORMALS_KEEP, -kInf, true, 2, "-0 gives -inf"},
      {-1.0, ZAM_DENORMALS_KEEP, kDefaultNan, true, 1, "negative"},
      {-kMinSub, ZAM_DENORMALS_KEEP, kDefaultNan, true, 1, "negative subnormal"},
      {-kInf, ZAM_DENORMALS_KEEP, kDefaultNan, true, 1, "-inf"},
      {kInf, ZAM_DENORMALS_KEEP, 0.0, true, 0, "+inf gives +0"},
      {kNan, ZAM_DENORMALS_KEEP, kNan, false, 0, "NaN"},
      {4.0, ZAM_DENORMALS_KEEP, 0.5, true, 0, "plain"},
      {1e-310, ZAM_DENORMALS_FLUSH, kInf, true, 2, "subnormal read as zero"},
  };
  for (const auto& c : cases) {
    for (int slot : {0, 1}) {
      for (int32_t n : {1, 4}) {
        ReportCapture capture(c.denormals);
        std::vector<double> a(static_cast<size_t>(n), 2.0), r(static_cast<size_t>(n), 7.0);
        a[static_cast<size_t>(n - 1)] = c.x;
        run(slot, a, r);
        const double got = r[static_cast<size_t>(n - 1)];
        EXPECT_TRUE(c.exact_bits ? same_bits(got, c.want) : std::isnan(got))
            << c.why << " " << slot_name(slot) << " n=" << n << ": " << show(got);
        ASSERT_EQ(reports().size(), c.status ? 1u : 0u) << c.why;
        if (c.status) {
          EXPECT_EQ(reports()[0].status, c.status);
          EXPECT_EQ(reports()[0].index, n - 1);
        }
      }
    }
  }
}

// Every element depends only on its own value: a step holding a special
// element gives the other three the results of a clean step.
POW_TEST(PowInvSqrt, ElementsOfAStepAreIndependent) {
  for (int slot : {0, 1}) {
    ReportCapture capture;
    std::vector<double> clean{2.0, 3.5, 1e-300, 7e200}, r_clean(4);
    run(slot, clean, r_clean);
    std::vector<double> mixed{2.0, -5.0, 1e-300, 7e200}, r_mixed(4);
    run(slot, mixed, r_mixed);
    EXPECT_TRUE(same_bits(r_mixed[0], r_clean[0]));
    EXPECT_TRUE(same_bits(r_mixed[2], r_clean[2]));
    EXPECT_TRUE(same_bits(r_mixed[3], r_clean[3]));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].index, 1);
    // The tail takes the same arithmetic one element at a time.
    std::vector<double> tail{2.0, 3.5, 1e-300}, r_tail(3);
    run(slot, tail, r_tail);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(r_tail[i], r_clean[i])) << i;
  }
}

// Extremes of the vector path and of the subnormal scaling, against MPFR.
POW_TEST(PowInvSqrt, ExtremesAreAccurate) {
  const double xs[] = {kMinSub, 1e-310, kMinNormal, kMax, 1.0, 0.25, 3.0};
  for (int slot : {0, 1}) {
    std::vector<double> a(std::begin(xs), std::end(xs)), r(a.size());
    run(slot, a, r);
    const auto record = unary_errors(a, r, mpfr_rec_sqrt);
    EXPECT_LE(record.max_error, vmtest::declared_ulps("dInvSqrt", slot)) << record.describe();
  }
  std::vector<double> a{kMinSub}, r(1);
  run(1, a, r);
  EXPECT_NEAR(r[0] / 4.4989137945431964e161, 1.0, 1e-15);
}

// Under the mode's flush-to-zero, normal arguments near both ends of the
// range keep the declared accuracy: from 2^1021 up the seed's square is below
// the normal range, and below 2^-970 the tail of the high-accuracy split is.
// Alone, in a step of four and in the steps of four after them, at several
// positions.
POW_TEST(PowInvSqrt, FlushModeKeepsNormalResultsAccurate) {
  const double cases[] = {
      0x1.05ea0f6fc9a59p-1008, 0x1.0000000000001p-1022, 0x1.fffffffffffffp-971, 0x1.00000ffffffffp-1000,
      0x1p1021,                0x1.0016d408c9a6dp1022,  0x1.6a09e667f3bcdp1023, kMax,
      0x1.fffffffffffffp1020,
  };
  qor_test::IgnoringMode flush(ZAM_DENORMALS_FLUSH);
  for (double x : cases) {
    for (int slot : {0, 1, 2}) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<double> a(n, 0.25), r(n);
          a[at] = x;
          run(slot, a, r);
          EXPECT_LE(qor_test::ulp_error_unary(r[at], x, mpfr_rec_sqrt), vmtest::declared_ulps("dInvSqrt", slot))
              << slot_name(slot) << " " << show(x) << " n=" << n << " at " << at << ": " << show(r[at]);
          if (n > 1) {
            EXPECT_LE(qor_test::ulp_error_unary(r[at == 0 ? 1 : 0], 0.25, mpfr_rec_sqrt),
                      vmtest::declared_ulps("dInvSqrt", slot))
                << slot_name(slot) << " neighbour of " << show(x);
          }
        }
      }
    }
  }
}

// Under the mode's flush-to-zero, normal arguments at both ends of the range
// keep their declared bounds against MPFR: from 2^1021 up the seed's square
// lies below the normal range, and near 2^-1022 the low part of the
// high-accuracy split of x does. Alone, in a step of four, in a tail and in
// a long call with other values around (the low part is as small as the
// last bit of x).
POW_TEST(PowInvSqrt, FlushModeKeepsNormalResultsAccurateInLongCalls) {
  const double xs[] = {0x1p1021,          0x1.d77f7789d8a4bp1022, 0x1.82948057b49e7p1022, 0x1.6c43df2e6db0dp1023,
                       kMax,              0x1p1020,               0x1.004f2fee4bfdap-1006, 0x1.0127afda7c26ep-1006,
                       kMinNormal,        0x1.fffffffffffffp-991, 0x1.0000000000001p-1022, 0x1.047b70000581cp-990,
                       0x1.0000000000001p-969, 0x1.0000000100001p-980};
  qor_test::IgnoringMode flush(ZAM_DENORMALS_FLUSH);
  for (int slot : {0, 1, 2}) {
    for (size_t n : {size_t{1}, size_t{4}, size_t{7}, size_t{1000}}) {
      for (double x : xs) {
        std::vector<double> a(n, 1.75), r(n);
        a[n / 2] = x;
        run(slot, a, r);
        const std::vector<double> one{x}, got{r[n / 2]};
        const auto record = unary_errors(one, got, mpfr_rec_sqrt);
        EXPECT_LE(record.max_error, vmtest::declared_ulps("dInvSqrt", slot))
            << slot_name(slot) << " n=" << n << " " << record.describe();
      }
    }
  }
}

POW_TEST(PowInvSqrt, InPlaceMatchesSeparateArrays) {
  std::mt19937_64 gen(3);
  for (int slot : {0, 1}) {
    auto a = log_uniform(gen, 23, -1074, 1023, true);
    std::vector<double> r(a.size()), b = a;
    ReportCapture capture;
    run(slot, a, r);
    qor_zam_kernel_dInvSqrt_ttab[slot](static_cast<int32_t>(b.size()), b.data(), b.data());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(same_value(r[i], b[i])) << i;
  }
}

void sweep(size_t count, uint64_t seed) {
  struct Case {
    int slot;
    int lo_exp, hi_exp;
  } const cases[] = {{1, -1074, 1023}, {0, -1074, 1023}, {2, -1074, 1023}};
  std::mt19937_64 gen(seed);
  for (const auto& c : cases) {
    auto a = log_uniform(gen, count, c.lo_exp, c.hi_exp);
    std::vector<double> r(a.size());
    run(c.slot, a, r);
    const auto record = unary_errors(a, r, mpfr_rec_sqrt);
    EXPECT_LE(record.max_error, vmtest::declared_ulps_for_exponents("dInvSqrt", c.slot, c.lo_exp, c.hi_exp))
        << slot_name(c.slot) << " " << record.describe();
    std::printf("dInvSqrt %s: %s\n", slot_name(c.slot), record.describe().c_str());
  }
}

POW_TEST(PowInvSqrt, AccuracySample) { sweep(20000, 1); }
POW_LONG_TEST(PowInvSqrt, AccuracySweep) { sweep(2000000, 2); }

}  // namespace
