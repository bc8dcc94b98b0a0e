// Double normal distribution kernels: anchors with statuses, the scalar
// routine's subnormal results, reporting order, flush mode, lengths and
// alignments, and accuracy per slot against MPFR.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<double> slot(int s) { return qor_zam_kernel_dCdfNorm_ttab[s]; }

constexpr unsigned LA = 1, HA = 2, EP = 4;

TEST(DCdfNorm, CostTable) {
  expect_costs(qor_zam_kernel_dCdfNorm_ctab, 39.52f, 52.28f, 28.22f);
}

TEST(DCdfNorm, Anchors) {
  const double subnormal_cut = dbits(0x000FFFFFFFFFFF8Bull);
  check_anchors<double>(
      slot,
      {
          {LA | HA, 0.0, 0.5, 0, 0, "Phi(0) exactly"},
          {LA | HA, -0.0, 0.5, 0, 0, ""},
          {LA | HA, 1e-21, 0.5, 0, 0, "tiny arguments"},
          {LA | HA, -1e-21, 0.5, 0, 0, ""},
          {EP, 0.0, 0.50000000002151124, 0, 0, "the reference row-0 fit"},
          {EP, -0.0, 0.49999999997848882, 0, 0, ""},
          {EP, 1e-300, 0.50000000002151124, 0, 0, ""},
          {EP, -1e-300, 0.49999999997848882, 0, 0, ""},
          {LA | HA, 8.2923610758135951, 1 - 0x1p-53, 0, 0, "upper cut"},
          {EP, 8.2923610758135951, 1.0, 0, 0, ""},
          {kAllSlots, next_up(8.2923610758135951), 1.0, 0, 0, ""},
          {kAllSlots, INFINITY, 1.0, 0, 0, ""},
          {HA, -37.519379347144493, 2.225073858507737e-308, 0, 1,
           "the vector path's last argument"},
          {LA, -37.519379347144493, 2.2250738585077374e-308, 0, 3, ""},
          {EP, -37.519379347144493, 2.225073855593843e-308, 0, 0, "the reference last row"},
          {kAllSlots, next_down(-37.519379347144493), subnormal_cut, 0, 0, "the scalar routine"},
          {kAllSlots, -38.485408335567335, 0x1p-1074, 0, 0, ""},
          {kAllSlots, next_down(-38.485408335567335), 0.0, ZAM_STATUS_UNDERFLOW, 0, "underflow"},
          {kAllSlots, -40.0, 0.0, ZAM_STATUS_UNDERFLOW, 0, ""},
          {kAllSlots, -1e300, 0.0, ZAM_STATUS_UNDERFLOW, 0, ""},
          {kAllSlots, -INFINITY, 0.0, 0, 0, "not reported"},
          {kAllSlots, NAN, NAN, 0, 0, ""},
      },
      "vdCdfNorm");
}

// Under flush-to-zero the scalar routine's subnormal results come out as +0,
// unreported.
TEST(DCdfNorm, FlushMode) {
  for (int s = 0; s < 3; ++s) {
    Recording rec(ZAM_DENORMALS_FLUSH);
    EXPECT_EQ(bits(run_one(slot(s), -38.0)), 0u) << slot_name(s);
    EXPECT_TRUE(reports().empty());
  }
}

// Under flush-to-zero the normal results of the lower tail, down to the
// vector path's last argument, keep their declared bounds against MPFR
// (their low parts lie below the normal range): in one long call with
// ordinary values among them, and alone.
TEST(DCdfNorm, FlushModeKeepsLowerTailAccurate) {
  std::mt19937_64 rng(72);
  const std::vector<double> tail = uniform<double>(rng, -37.519379347144493, -35.0, 2000);
  const std::vector<double> ordinary = uniform<double>(rng, -5.0, 5.0, 700);
  std::vector<double> x;
  for (size_t i = 0; i < tail.size(); ++i) {
    x.push_back(tail[i]);
    if (i < ordinary.size()) x.push_back(ordinary[i]);
  }
  const double found[] = {-0x1.2b1f7519d512fp+5, -0x1.2b90b3e1a0cd4p+5, -37.519379347144493, -36.5,
                          next_down(-36.5)};
  for (double v : found) x.push_back(v);
  const References refs(x, mpfr_phi);
  for (int s = 0; s < 3; ++s) {
    Recording rec(ZAM_DENORMALS_FLUSH);
    const std::vector<double> out = run(slot(s), x);
    qor_test::UlpRecord record;
    for (size_t i = 0; i < x.size(); ++i) record.add(qor_test::ulp_error(out[i], refs[i]), x[i]);
    EXPECT_LE(record.max_error, vmtest::declared_ulps("dCdfNorm", s)) << slot_name(s) << " " << record.describe();
    EXPECT_TRUE(reports().empty()) << slot_name(s);
    for (double v : found) {
      const References one_ref(std::vector<double>{v}, mpfr_phi);
      EXPECT_LE(qor_test::ulp_error(run_one(slot(s), v), one_ref[0]), vmtest::declared_ulps("dCdfNorm", s))
          << slot_name(s) << " alone " << v;
    }
  }
}

TEST(DCdfNorm, ReportsBeforeTheBlockIsStored) {
  alignas(16) double base[24];
  (void)base;
  std::vector<double> ordinary(21);
  for (int i = 0; i < 21; ++i) ordinary[i] = 0.4 * i - 4.0;
  // From an aligned start: groups of eight, then pairs.
  for (int s = 0; s < 3; ++s) {
    check_reports_before_store(slot(s), ordinary, {2, 7, 12, 17, 20}, -50.0, {0, 8, 16, 18, 20},
                               slot_name(s));
    check_in_place_argument(slot(s), -50.0, 0.0);
  }
}

TEST(DCdfNorm, CallbackReplacesResult) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    replace_results() = true;
    replacement() = 42.0;
    const std::vector<double> out = run(slot(s), {0.3, -45.0, 0.7});
    EXPECT_EQ(out[1], 42.0);
    EXPECT_EQ(out[0], run_one(slot(s), 0.3));
  }
}

TEST(DCdfNorm, LengthsAndAlignments) {
  std::vector<double> pool;
  for (int i = 0; i < 21; ++i) pool.push_back(0.93 * i - 9.0);
  pool[1] = -37.6;
  pool[4] = NAN;
  pool[7] = -39.0;
  pool[12] = -INFINITY;
  pool[15] = 9.0;
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, {7}, slot_name(s));
}

TEST(DCdfNorm, Accuracy) {
  std::mt19937_64 rng(71);
  std::vector<double> x = uniform<double>(rng, -37.5, 8.3, 1500);
  for (double v : log_uniform<double>(rng, -30, 3, 500, true)) x.push_back(v);
  for (int i = 1; i < 30; ++i) {
    const double x0 = std::ldexp(1.0 + ((i + 3) % 4) / 4.0, (i + 3) / 4) / 8;
    around(x, x0, 1);
    around(x, -x0, 1);
  }
  around(x, 8.2923610758135951, 2);
  std::erase_if(x, [](double v) { return v < -37.519379347144493; });
  const References refs(x, mpfr_phi);
  const double bound[3] = {3.0, 1.0, 1e300};
  check_slots(slot, x, refs, bound, "dCdfNorm", LA | HA);
  // The enhanced-performance kernel by its relative error, region by region
  // (a region's rows are those of its magnitudes: |x| = 8 and 1 belong to the
  // rows that start there).
  const struct {
    double lo, hi, bound;
  } regions[] = {{-37.6, -8, 3.3e-9}, {-8, -1, 1e-9}, {-1, 1, 5e-11}, {1, 8.3, 3e-12}};
  for (const auto& reg : regions) {
    std::vector<double> part;
    for (double v : x)
      if (v > reg.lo && (v < reg.hi || (reg.hi == -8 && v == -8) || (reg.hi == -1 && v == -1)))
        part.push_back(v);
    const References part_refs(part, mpfr_phi);
    char what[64];
    std::snprintf(what, sizeof what, "dCdfNorm EP on [%g, %g):", reg.lo, reg.hi);
    check_relative_error(slot(2), part, part_refs, reg.bound, what);
  }
}

}  // namespace
