// Double error function kernels: special values, NaN signs, subnormal and
// flush mode, oddness, no reports and no status, lengths and alignments, and
// accuracy per slot against MPFR.
#include <cfenv>

#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<double> slot(int s) { return qor_zam_kernel_dErf_ttab[s]; }

constexpr unsigned LA = 1, HA = 2, EP = 4;

TEST(DErf, CostTable) {
  expect_costs(qor_zam_kernel_dErf_ctab, 21.1f, 22.1f, 17.1f);
}

TEST(DErf, SpecialValues) {
  check_anchors<double>(slot,
                        {
                            {kAllSlots, 0.0, 0.0, 0, 0, "erf(+0)"},
                            {LA | HA, -0.0, -0.0, 0, 0, "erf(-0)"},
                            // Kept although erf is odd: the family's fixed value for
                            // this slot, whose final sum loses the sign of a zero.
                            {EP, -0.0, 0.0, 0, 0, "the final sum loses the sign of a zero"},
                            {kAllSlots, INFINITY, 1.0, 0, 0, ""},
                            {kAllSlots, -INFINITY, -1.0, 0, 0, ""},
                            {kAllSlots, 5.9921875, 1.0, 0, 0, "the clamp"},
                            {kAllSlots, -5.9921875, -1.0, 0, 0, ""},
                            {kAllSlots, 1e300, 1.0, 0, 0, ""},
                        },
                        "vdErf");
  const double quiet = dbits(0xFFF8000000000123ull), signalling = dbits(0x7FF0000000000456ull);
  Recording rec;
  for (int s : {0, 2}) {
    EXPECT_EQ(bits(run_one(slot(s), quiet)), bits(quiet)) << slot_name(s);
    EXPECT_EQ(bits(run_one(slot(s), signalling)), 0x7FF8000000000456ull) << slot_name(s);
  }
  EXPECT_EQ(bits(run_one(slot(1), quiet)), 0x7FF8000000000123ull) << "sign cleared";
  EXPECT_EQ(bits(run_one(slot(1), signalling)), 0x7FF8000000000456ull);
}

TEST(DErf, NothingReportedNoStatus) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    qor_zam_kernel_GetThreadState()->status = 7;
    run(slot(s), {NAN, INFINITY, -INFINITY, 0.0, 1e-310, 3.0, -40.0});
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(qor_zam_kernel_GetThreadState()->status, 7);
  }
}

TEST(DErf, SubnormalArguments) {
  for (double x : {1e-310, -4.9e-324, 0x1p-1030}) {
    for (int s = 0; s < 3; ++s) {
      {
        Recording rec(ZAM_DENORMALS_KEEP);
        const double y = run_one(slot(s), x);
        EXPECT_LE(std::fabs(y - 1.1283791670955126 * x), 2 * 4.9406564584124654e-324) << x;
      }
      Recording rec(ZAM_DENORMALS_FLUSH);
      const double y = run_one(slot(s), x);
      EXPECT_EQ(y, 0.0) << "read as a zero of its sign";
    }
  }
}

TEST(DErf, Odd) {
  std::mt19937_64 rng(91);
  std::vector<double> x = uniform<double>(rng, 0.0, 6.5, 600);
  for (double v : log_uniform<double>(rng, -1074, 2, 300, false)) x.push_back(v);
  for (int j = 1; j < 12; ++j) x.push_back((j + 0.5) / 128);  // ties go to the even node
  x.push_back(7.0 / 256);
  x.push_back(next_down(7.0 / 256));
  std::vector<double> m(x.size());
  for (size_t i = 0; i < x.size(); ++i) m[i] = -x[i];
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> a = run(slot(s), x), b = run(slot(s), m);
    for (size_t i = 0; i < x.size(); ++i)
      EXPECT_EQ(bits(a[i]), bits(-b[i])) << slot_name(s) << " " << x[i];
  }
}

TEST(DErf, LengthsAndAlignments) {
  std::vector<double> pool;
  for (int i = 0; i < 19; ++i) pool.push_back(0.37 * i - 3.3);
  pool[2] = NAN;
  pool[9] = INFINITY;
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, {}, slot_name(s));
}

TEST(DErf, Accuracy) {
  std::mt19937_64 rng(92);
  std::vector<double> x = uniform<double>(rng, -6.0, 6.0, 2500);
  for (double v : log_uniform<double>(rng, -1000, 2, 600, true)) x.push_back(v);
  for (int j = 1; j < 767; j += 37) around(x, (j + 0.5) / 128, 1);
  around(x, 7.0 / 256, 2);
  const References refs(x, mpfr_erf);
  const double bound[3] = {3.0, 1.0, 1e300};
  check_slots(slot, x, refs, bound, "dErf", LA | HA);
  check_relative_error(slot(2), x, refs, 0x1p-33, "dErf EP");
}

}  // namespace

namespace {

// A quiet NaN at each position of two steps of eight, among arguments of
// every branch (the node 0 region, tiny, beyond the clamp, infinite): the
// other lanes keep their accuracy against MPFR, the NaN lane gives the NaN
// back quiet (high accuracy: its sign cleared), and the invalid flag stays
// clear.
TEST(DErf, ArgumentsBesideANaN) {
  const double base[] = {0.3, -1.7, 5.99, 7.5, -INFINITY, 1e-300, 0.02, -3.1, 0x1p-1060, -0.0};
  const double bound[3] = {3.0, 1.0, 0x1p-33};
  const uint64_t nan = 0xFFF8000000ABCDEFull;
  for (int s = 0; s < 3; ++s) {
    for (int p = 0; p < 16; ++p) {
      std::vector<double> x(16);
      for (int i = 0; i < 16; ++i) x[i] = base[(i + p) % std::size(base)];
      x[p] = dbits(nan);
      const References refs(x, mpfr_erf);
      Recording rec(ZAM_DENORMALS_KEEP);
      std::feclearexcept(FE_ALL_EXCEPT);
      const std::vector<double> out = run(slot(s), x);
      EXPECT_FALSE(std::fetestexcept(FE_INVALID)) << slot_name(s) << " p=" << p;
      const uint64_t expected = s == 1 ? nan & ~(uint64_t{1} << 63) : nan;
      EXPECT_EQ(bits(out[p]), expected) << slot_name(s) << " p=" << p;
      for (int i = 0; i < 16; ++i) {
        if (i == p) continue;
        if (s == 2) {
          const long double ref = mpfr_get_ld(refs[i], MPFR_RNDN);
          if (std::fabs(ref) < 0x1p-1022L) {  // the relative bound holds for normal results
            EXPECT_LE(std::fabs(out[i] - ref), 0x1p-1073L) << slot_name(s) << " p=" << p;
            continue;
          }
          const long double err = std::fabs((out[i] - ref) / ref);
          EXPECT_LE(static_cast<double>(err), bound[s]) << slot_name(s) << " p=" << p << " x=" << x[i];
        } else {
          EXPECT_LE(qor_test::ulp_error(out[i], refs[i]), bound[s]) << slot_name(s) << " p=" << p << " x=" << x[i];
        }
      }
    }
  }
}

}  // namespace
