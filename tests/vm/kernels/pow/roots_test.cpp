// Cube root, inverse cube root, two-thirds and three-halves power kernels:
// special values and statuses, elements of a block that do not affect one
// another, the scaled paths for tiny and huge arguments, and accuracy
// against MPFR over the whole domain.
#include <vector>

#include "tests/support/callback_mode.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using namespace pow_test;

using Kernel = void (*)(int32_t, const double*, double*);

struct Family {
  const char* name;
  const ZamKernel_dCbrt* table;
  qor_test::MpfrUnary reference;
};
const Family kCbrt{"dCbrt", qor_zam_kernel_dCbrt_ttab, mpfr_cbrt};
const Family kInvCbrt{"dInvCbrt", qor_zam_kernel_dInvCbrt_ttab, mpfr_invcbrt};
const Family kPow2o3{"dPow2o3", qor_zam_kernel_dPow2o3_ttab, mpfr_pow2o3};
const Family kPow3o2{"dPow3o2", qor_zam_kernel_dPow3o2_ttab, mpfr_pow3o2};

std::vector<double> run(const Family& f, int slot, std::vector<double> a) {
  std::vector<double> r(a.size(), 7.0);
  f.table[slot](static_cast<int32_t>(a.size()), a.data(), r.data());
  return r;
}

// ---- Special values with their statuses, in a block and in the tail --------------------------
struct SpecialCase {
  const Family* family;
  double x;
  double want;  // compared by bits; a quiet NaN stands for any NaN
  int32_t status;
  double tolerance;  // 0: bit for bit; else relative (values known to a few digits)
  const char* why;
};

POW_TEST(PowRoots, SpecialValuesAndStatuses) {
  const SpecialCase cases[] = {
      {&kCbrt, 0.0, 0.0, 0, 0, "cbrt +0"},
      {&kCbrt, -0.0, -0.0, 0, 0, "cbrt -0 keeps its sign"},
      {&kCbrt, kInf, kInf, 0, 0, "cbrt inf"},
      {&kCbrt, -kInf, -kInf, 0, 0, "cbrt -inf"},
      {&kCbrt, kNan, kNan, 0, 0, "cbrt NaN"},
      {&kCbrt, -8.0, -2.0, 0, 1e-16, "real cube root of a negative number"},
      {&kCbrt, 27.0, 3.0, 0, 1e-16, "cbrt 27"},
      {&kCbrt, kMinSub, 1.7031839360032603e-108, 0, 1e-15, "smallest subnormal"},
      {&kInvCbrt, 0.0, kInf, 2, 0, "invcbrt +0 is a pole"},
      {&kInvCbrt, -0.0, -kInf, 2, 0, "invcbrt -0"},
      {&kInvCbrt, -kInf, -0.0, 0, 0, "invcbrt -inf"},
      {&kInvCbrt, kInf, 0.0, 0, 0, "invcbrt inf"},
      {&kInvCbrt, kNan, kNan, 0, 0, "invcbrt NaN"},
      {&kInvCbrt, -0.125, -2.0, 0, 1e-15, "invcbrt of a negative number"},
      {&kInvCbrt, kMinSub, 5.871356456934583e107, 0, 1e-15, "smallest subnormal"},
      {&kPow2o3, 8.0, 4.0, 0, 1e-15, "pow2o3 8"},
      {&kPow2o3, -8.0, 4.0, 0, 1e-15, "negative arguments give positive results"},
      {&kPow2o3, -0.0, 0.0, 0, 0, "pow2o3 -0"},
      {&kPow2o3, -kInf, kInf, 0, 0, "pow2o3 -inf"},
      {&kPow2o3, kNan, kNan, 0, 0, "pow2o3 NaN"},
      {&kPow2o3, kMax, 3.1852513365225147e205, 0, 1e-15, "largest double"},
      {&kPow2o3, kMinSub, 2.900835519859558e-216, 0, 1e-15, "smallest subnormal"},
      {&kPow3o2, -1.0, kDefaultNan, 1, 0, "negative"},
      {&kPow3o2, -kMinSub, kDefaultNan, 1, 0, "negative subnormal"},
      {&kPow3o2, -kInf, kDefaultNan, 1, 0, "-inf"},
      {&kPow3o2, -0.0, 0.0, 0, 0, "-0 gives +0"},
      {&kPow3o2, 0.0, 0.0, 0, 0, "+0"},
      {&kPow3o2, kInf, kInf, 0, 0, "+inf"},
      {&kPow3o2, kNan, kNan, 0, 0, "NaN"},
      {&kPow3o2, 4.0, 8.0, 0, 1e-15, "pow3o2 4"},
      {&kPow3o2, 0x1p683, kInf, 0, 0, "beyond the range"},
      {&kPow3o2, 1e-210, 1e-315, 0, 1e-8, "subnormal result through the 2^60 scaling"},
      {&kPow3o2, 0x1.ffp-718, 0.0, 0, 0, "below 1.99609375*2^-717 gives +0"},
  };
  for (const auto& c : cases) {
    for (int slot : {0, 1, 2}) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{6}}) {
        ReportCapture capture;
        std::vector<double> a(n, 1.5);
        a[n - 1] = c.x;
        const auto r = run(*c.family, slot, a);
        const double got = r[n - 1];
        const std::string where = std::string(c.family->name) + " " + slot_name(slot) + " n=" + std::to_string(n);
        if (std::isnan(c.want) && !same_bits(c.want, kDefaultNan)) {
          EXPECT_TRUE(std::isnan(got)) << c.why << " " << where;
        } else if (c.tolerance == 0.0) {
          EXPECT_TRUE(same_bits(got, c.want)) << c.why << " " << where << ": " << show(got);
        } else {
          // Tolerances are for high accuracy; the other slots are held to
          // their own accuracy (a few ulp for LA, 1e-8 relative for EP).
          const double tol = slot == 1 ? c.tolerance : std::max(c.tolerance, slot == 0 ? 1e-15 : 1e-8);
          EXPECT_NEAR(got / c.want, 1.0, tol) << c.why << " " << where << ": " << show(got);
        }
        ASSERT_EQ(reports().size(), c.status ? 1u : 0u) << c.why << " " << where;
        if (c.status) {
          EXPECT_EQ(reports()[0].status, c.status);
          EXPECT_EQ(reports()[0].index, static_cast<int32_t>(n - 1));
        }
      }
    }
  }
}

// The upper end of the three-halves power. The table kernels take arguments
// below 2^682 on their vector path and give every argument from 2^682 on
// +inf with the overflow flag, also where the exact power is still finite
// (up to 2^(2048/3)); the low-accuracy kernel forms x*sqrt(x) and overflows
// only in that product. References: 2^682 and 2^681 have exact powers 2^1023
// and 2^1021.5; the largest double below 2^682 is (2^682)(1 - 2^-53), whose
// power is 2^1023 (1 - 2^-53)^(3/2), computed in long double.
POW_TEST(PowRoots, ThreeHalvesPowerAtTheUpperEnd) {
  const double below682 = std::nextafter(0x1p682, 0.0);
  const double below_power =
      static_cast<double>(std::ldexp(std::pow(1.0L - std::ldexp(1.0L, -53), 1.5L), 1023));
  const double just_below_largest = 0x1.965fea53d6e3cp+682;  // power about 1.7976931348623e308
  const struct {
    int slot;
    double x, want;
    bool overflow;
  } cases[] = {
      {1, 0x1p681, 0x1.6a09e667f3bcdp+1021, false}, {2, 0x1p681, 0x1.6a09e667f3bcdp+1021, false},
      {1, below682, below_power, false},             {2, below682, below_power, false},
      {1, 0x1p682, kInf, true},                      {2, 0x1p682, kInf, true},
      {1, just_below_largest, kInf, true},           {2, just_below_largest, kInf, true},
      {1, kMax, kInf, true},                         {2, kMax, kInf, true},
      {0, 0x1p682, 0x1p1023, false},                 {0, 0x1p681, 0x1.6a09e667f3bcdp+1021, false},
  };
  for (const auto& c : cases) {
    for (size_t n : {size_t{1}, size_t{4}, size_t{7}}) {
      ReportCapture capture;
      std::vector<double> a(n, 1.5);
      a[n / 2] = c.x;
      std::vector<double> r(n, 7.0);
      _mm_setcsr(_mm_getcsr() & ~0x3Fu);
      kPow3o2.table[c.slot](static_cast<int32_t>(n), a.data(), r.data());
      const bool overflow = (_mm_getcsr() & 0x8u) != 0;
      const std::string where = std::string(slot_name(c.slot)) + " n=" + std::to_string(n) + " x=" + show(c.x);
      if (std::isinf(c.want)) {
        EXPECT_TRUE(same_bits(r[n / 2], c.want)) << where << ": " << show(r[n / 2]);
      } else {
        const double tol = c.slot == 1 ? 1e-16 : c.slot == 0 ? 1e-15 : 1e-8;
        EXPECT_NEAR(r[n / 2] / c.want, 1.0, tol) << where << ": " << show(r[n / 2]);
      }
      EXPECT_EQ(overflow, c.overflow) << where;
      EXPECT_TRUE(reports().empty()) << where;
    }
  }
}

// Values fixed by the operations (table rows times powers of two, series at
// t = 0 or exact arguments), bit for bit.
POW_TEST(PowRoots, ExactAnchors) {
  struct {
    const Family* family;
    int slot;
    double x, want;
  } const cases[] = {
      {&kPow3o2, 1, 4.0, 8.0},
      {&kPow3o2, 1, 0.25, 0.125},
      {&kPow3o2, 1, 2.0, 2.8284271247461903},
      {&kPow3o2, 2, 1.0, 1.0000000000460092},
      {&kPow3o2, 2, 4.0, 8.000000000368074},
  };
  for (const auto& c : cases) {
    const auto r = run(*c.family, c.slot, {c.x});
    EXPECT_TRUE(same_bits(r[0], c.want)) << c.family->name << " " << slot_name(c.slot) << " " << show(r[0]);
  }
}

// A special element in a block does not change the other elements' results.
POW_TEST(PowRoots, SpecialElementLeavesTheBlockAlone) {
  const Family* families[] = {&kCbrt, &kInvCbrt, &kPow2o3, &kPow3o2};
  for (const Family* f : families) {
    for (int slot : {0, 1, 2}) {
      ReportCapture capture;
      const std::vector<double> clean{2.0, 3.5, 1e-300, 7e200};
      const auto r_clean = run(*f, slot, clean);
      for (double special : {kNan, -1.0, 0.0, kMinSub}) {
        auto mixed = clean;
        mixed[1] = special;
        const auto r_mixed = run(*f, slot, mixed);
        for (size_t i : {size_t{0}, size_t{2}, size_t{3}})
          EXPECT_TRUE(same_bits(r_mixed[i], r_clean[i])) << f->name << " " << slot_name(slot) << " " << i;
      }
    }
  }
}

// Under the mode's flush-to-zero, normal results near the bottom of the
// range keep their declared bounds against MPFR: the three-halves power from
// about 2^-681.3 (results from 2^-1022) to 2^-640, where the table kernels'
// correction term and low part fall below the normal range, and the other
// roots at both ends. Alone, in a step of four, in a tail and in a long call.
POW_TEST(PowRoots, FlushModeKeepsNormalResultsAccurateInLongCalls) {
  const struct {
    const Family* family;
    double x;
  } cases[] = {
      {&kPow3o2, 0x1.584ae57662402p-678}, {&kPow3o2, 0x1.0f3c9d701073fp-679}, {&kPow3o2, 0x1.3826d0cc6d943p-679},
      {&kPow3o2, 0x1.7f71d9fd2db02p-680}, {&kPow3o2, 0x1.ap-682},             {&kPow3o2, 0x1.fffffffffffffp-641},
      {&kPow3o2, 0x1.1ffad6a46b1c9p-629}, {&kCbrt, kMinNormal},              {&kCbrt, kMax},
      {&kInvCbrt, kMinNormal},           {&kInvCbrt, kMax},                 {&kPow2o3, 0x1p-1000},
      {&kPow2o3, kMax},
  };
  qor_test::IgnoringMode flush(ZAM_DENORMALS_FLUSH);
  for (const auto& c : cases) {
    for (int slot : {0, 1, 2}) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{6}, size_t{1000}}) {
        std::vector<double> a(n, 2.5);
        a[n / 2] = c.x;
        const auto r = run(*c.family, slot, a);
        const double e = qor_test::ulp_error_unary(r[n / 2], c.x, c.family->reference);
        EXPECT_LE(e, vmtest::declared_ulps(c.family->name, slot, c.x, c.x))
            << c.family->name << " " << slot_name(slot) << " n=" << n << " x=" << show(c.x) << ": " << show(r[n / 2]);
      }
    }
  }
}

// Under denormals-are-zero a subnormal argument is the zero it reads as.
POW_TEST(PowRoots, SubnormalsUnderDenormalsAreZero) {
  const struct {
    const Family* family;
    double want;
    int32_t status;
  } cases[] = {{&kCbrt, -0.0, 0}, {&kInvCbrt, -kInf, 2}, {&kPow2o3, 0.0, 0}, {&kPow3o2, kDefaultNan, 1}};
  for (const auto& c : cases) {
    for (int slot : {0, 1, 2}) {
      ReportCapture capture(ZAM_DENORMALS_FLUSH);
      const double got = run(*c.family, slot, {-1e-310})[0];
      EXPECT_TRUE(same_bits(got, c.want)) << c.family->name << " " << slot_name(slot) << ": " << show(got);
      EXPECT_EQ(reports().size(), c.status ? 1u : 0u) << c.family->name;
    }
  }
  for (int slot : {0, 1, 2}) {
    ReportCapture capture(ZAM_DENORMALS_FLUSH);
    const double got = run(kPow3o2, slot, {1e-310})[0];
    EXPECT_TRUE(same_bits(got, 0.0)) << slot_name(slot) << ": " << show(got);
  }
}

// Under the mode's flush-to-zero, normal arguments whose results are normal
// keep the declared accuracy near both ends of the range (for the
// three-halves power, results from about 2^-1019: the table value's tail and
// the series term of the small ones would be below the normal range). Alone,
// in a block of four and in the blocks after it, at several positions.
POW_TEST(PowRoots, FlushModeKeepsNormalResultsAccurate) {
  const double everywhere[] = {0x1.0000000000001p-1022, 0x1.23456789abcdep-1000, 0x1.8p-975,
                               0x1.8p1000,              0x1.fffffffffffffp1023};
  const double three_halves[] = {0x1.3006bb2fb6bd8p-679, 0x1.2345p-660, 0x1.fffffffffffffp-641, 0x1p-640,
                                 0x1.8p-600, 0x1.8p680};
  struct {
    const Family* family;
    const double* xs;
    size_t count;
  } const sets[] = {{&kCbrt, everywhere, std::size(everywhere)},
                    {&kInvCbrt, everywhere, std::size(everywhere)},
                    {&kPow2o3, everywhere, std::size(everywhere)},
                    {&kPow3o2, three_halves, std::size(three_halves)}};
  for (const auto& set : sets) {
    for (size_t k = 0; k < set.count; ++k) {
      const double x = set.xs[k];
      for (int slot : {0, 1, 2}) {
        const double bound = vmtest::declared_ulps(set.family->name, slot, x, x);
        for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}}) {
          for (size_t at : {size_t{0}, n / 2, n - 1}) {
            std::vector<double> a(n, 4.0);
            a[at] = x;
            std::vector<double> r;
            {
              ReportCapture capture(ZAM_DENORMALS_FLUSH);
              r = run(*set.family, slot, a);
              EXPECT_TRUE(reports().empty());
            }
            EXPECT_LE(qor_test::ulp_error_unary(r[at], x, set.family->reference), bound)
                << set.family->name << " " << slot_name(slot) << " " << show(x) << " n=" << n << " at " << at << ": "
                << show(r[at]);
          }
        }
      }
    }
  }
}

POW_TEST(PowRoots, InPlaceMatchesSeparateArrays) {
  std::mt19937_64 gen(8);
  const Family* families[] = {&kCbrt, &kInvCbrt, &kPow2o3, &kPow3o2};
  for (const Family* f : families) {
    for (int slot : {0, 1, 2}) {
      auto a = log_uniform(gen, 19, -1074, 1023, true);
      a[5] = 0.0;
      const auto r = run(*f, slot, a);
      ReportCapture capture;
      f->table[slot](static_cast<int32_t>(a.size()), a.data(), a.data());
      for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(same_value(r[i], a[i])) << f->name << " " << i;
    }
  }
}

// ---- Accuracy ------------------------------------------------------------------------------------
// Ranges of binary exponents, each within the bound the family declares
// for its magnitudes.
struct AccuracyCase {
  const Family* family;
  int slot;
  int lo_exp, hi_exp;
  bool signed_values;
};

void sweep(size_t count, uint64_t seed) {
  const AccuracyCase cases[] = {
      {&kCbrt, 0, -1074, 1023, true},    {&kCbrt, 1, -1074, 1023, true},    {&kInvCbrt, 0, -1074, 1023, true},
      {&kInvCbrt, 1, -1074, 1023, true}, {&kPow2o3, 0, -1022, 1023, true},  {&kPow2o3, 1, -1022, 1023, true},
      {&kPow2o3, 2, -1022, 1023, true},  {&kPow2o3, 2, -1074, -1023, true}, {&kPow3o2, 0, -1074, 681, false},
      {&kPow3o2, 1, -680, 681, false},   {&kPow3o2, 1, -1074, -681, false}, {&kPow3o2, 2, -680, 681, false},
      {&kPow3o2, 2, -1074, -681, false},
  };
  std::mt19937_64 gen(seed);
  for (const auto& c : cases) {
    auto a = log_uniform(gen, count, c.lo_exp, c.hi_exp, c.signed_values);
    const auto r = run(*c.family, c.slot, a);
    const auto record = unary_errors(a, r, c.family->reference);
    EXPECT_LE(record.max_error, vmtest::declared_ulps_for_exponents(c.family->name, c.slot, c.lo_exp, c.hi_exp))
        << c.family->name << " " << slot_name(c.slot) << " " << record.describe();
    std::printf("%s %s [2^%d, 2^%d]: %s\n", c.family->name, slot_name(c.slot), c.lo_exp, c.hi_exp,
                record.describe().c_str());
  }
}

POW_TEST(PowRoots, AccuracySample) { sweep(10000, 1); }
POW_LONG_TEST(PowRoots, AccuracySweep) { sweep(1000000, 2); }

}  // namespace
