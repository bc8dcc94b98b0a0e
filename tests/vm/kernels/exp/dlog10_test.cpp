// Double base-10 logarithm kernels: anchors with statuses, special classes,
// groups holding a special element, denormal modes, the caller's rounding
// for the enhanced-performance kernel, lengths, tables and accuracy.
#include <cfloat>

#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/exp/double_log_checks.h"
#include "tests/vm/kernels/exp/double_log_word_edges.h"
#include "tests/vm/kernels/exp/ep_x87_word.h"
#include "tests/vm/kernels/exp/one_element_checks.h"
#include "vm/kernels/exp/dlog10_tables.h"

namespace {

using namespace vmtest;

Kernel<double> slot(int s) { return qor_zam_kernel_dLog10_ttab[s]; }

// Measured maximum errors, kept as regression bounds. The enhanced-performance
// kernel's C1 r + C2 r^2 leaves about 2^-33 absolute error, many ulps where
// the result is small.
constexpr double kBound[3] = {/*LA*/ 2.04, /*HA*/ 0.58, /*EP*/ 2.49e9};
constexpr double kEpAbsolute = 3e-11;

TEST(DLog10, CostTable) { check_double_log_cost_table(qor_zam_kernel_dLog10_ctab, 14.63f, 15.86f, 10.85f); }

TEST(DLog10, Anchors) {
  const LogAnchor anchors[] = {
      {1.0, 0.0, 0},
      {0.0, -kInf, ZAM_STATUS_SING},
      {-0.0, -kInf, ZAM_STATUS_SING},
      {-1.0, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {-1e-310, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {-kInf, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {kInf, kInf, 0},
  };
  for (const LogAnchor& c : anchors) {
    check_anchor(slot, -1, 0, c.x, c.expected, c.status, "vdLog10", mpfr_log10, kBound);
  }
}

// Powers of ten and the extremes: within the slot's bound of the exact value.
TEST(DLog10, Extremes) {
  const LogExtreme cases[] = {{DBL_MAX, 308.25471555991675},
                              {DBL_MIN, -307.6526555685888},
                              {0x1p-1074, -323.3062153431158},
                              {10.0, 1.0},
                              {1e22, 22.0},
                              {1e-5, -5.0}};
  check_double_log_extremes(slot, cases, mpfr_log10, kBound, 2, kEpAbsolute);
}

TEST(DLog10, NaNs) { check_log_nans(slot); }

// The same NaN results wherever the NaN stands, whatever the length, in place
// or not.
TEST(DLog10, NaNAtEveryPosition) { check_log_nan_positions(slot); }

// A block of four holding one zero: one report, the other three keep the
// values they have in a block without it; the callback's replacement stays.
TEST(DLog10, BlockWithAZero) { check_zero_in_block(slot, true); }

TEST(DLog10, DenormalModes) {
  const double sub = 1e-310;
  // Flushing mode: the high-accuracy path's scaled value reads as zero,
  // whose exponent field gives -1023 - 52.
  EXPECT_NEAR(double_log_of_flushed_subnormal(slot, sub), -1075 * std::log10(2.0L), 1e-12);
  for (uint32_t mode : {0u, ZAM_DENORMALS_KEEP}) {
    Recording rec(mode);
    for (int s = 0; s < 2; ++s)
      EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(s), sub), sub, mpfr_log10), kBound[s]);
    EXPECT_NEAR(run_one(slot(2), sub), std::log10(sub), kEpAbsolute);
    EXPECT_TRUE(reports().empty());
  }
}

// The high-accuracy kernel on each case, both denormal modes, four
// alignments, apart and in place: every result against MPFR within the
// slot's bound (a NaN argument against its own bits, a subnormal read as
// zero against -1075 log10(2)), and the zeros and the domain errors the only
// reports, in index order.
template <typename Ordinary>
void check_ha_long_calls(const std::vector<BrokenRun<double>>& cases, Ordinary&& ordinary) {
  using Case = BrokenRun<double>;
  for (const Case& c : cases)
    for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}})
      for_each_placement([&](int32_t offset, bool in_place) {
        Placement<double> p(c.n, offset, in_place);
        const std::vector<double> x0 = broken_run_arguments(c, ordinary);
        std::copy(x0.begin(), x0.end(), p.a);
        std::vector<Report> got;
        {
          Recording rec(denormals);
          slot(1)(c.n, p.a, p.r);
          got = reports();
        }
        const bool flush = denormals == ZAM_DENORMALS_FLUSH;
        std::vector<std::pair<int32_t, int32_t>> expected;  // (index, status)
        for (int32_t i = 0; i < c.n; ++i) {
          const double x = x0[i];
          const double y = p.r[i];
          const std::string where = std::string(c.what) + (flush ? " flush" : "") + " offset " +
                                    std::to_string(offset) + (in_place ? " in place" : "") + " i=" +
                                    std::to_string(i);
          if (std::isnan(x)) {
            EXPECT_EQ(bits(y), bits(x)) << where;
          } else if (x == 0.0) {
            expected.push_back({i, ZAM_STATUS_SING});
            EXPECT_EQ(y, -kInf) << where;
          } else if (x < 0.0) {
            expected.push_back({i, ZAM_STATUS_ERRDOM});
            EXPECT_EQ(bits(y), bits(kDefaultNaN)) << where;
          } else if (x == kInf) {
            EXPECT_EQ(y, kInf) << where;
          } else if (flush && std::fpclassify(x) == FP_SUBNORMAL) {
            EXPECT_NEAR(y, -1075 * std::log10(2.0L), 1e-12) << where;
          } else {
            EXPECT_LE(qor_test::ulp_error_unary(y, x, mpfr_log10), kBound[1]) << where << " x=" << x << " r=" << y;
          }
        }
        ASSERT_EQ(got.size(), expected.size()) << c.what;
        for (size_t k = 0; k < got.size(); ++k) {
          EXPECT_EQ(got[k].index, expected[k].first) << c.what;
          EXPECT_EQ(got[k].status, expected[k].second) << c.what;
        }
      });
}

// The high-accuracy kernel's long calls: runs of positive normal arguments
// (tiny, huge, near 1 and exactly 1) broken at chosen places by arguments
// its one-element routine takes (NaNs, the infinities, zeros, negative
// numbers and subnormals), in every alignment, apart and in place, in both
// denormal modes, with lengths on both sides of the 32 elements from which
// the kernel takes its clean blocks of eight in runs, and runs of many
// blocks. Every result is checked against MPFR within
// the slot's bound (a NaN argument against its own bits, a subnormal read as
// zero against -1075 log10(2)), and the zeros and the domain errors are the
// only reports, in index order.
TEST(DLog10, HighAccuracyLongCallsBrokenBySpecials) {
  using Case = BrokenRun<double>;
  const double nan = dbits(0x7FF8000000000000ull);
  const double signalling = dbits(0x7FF4000000000001ull);
  const std::vector<Case> cases = {
      {160, {}, "clean throughout"},
      {600, {}, "clean, longer than a run"},
      {600, {{300, 0.0}}, "a zero after a whole run"},
      {160, {{40, -2.0}}, "a negative number inside a run"},
      {160, {{16, nan}}, "a NaN at the start of the third block"},
      {160, {{15, kInf}, {95, -kInf}}, "an infinity ending a block, minus infinity later"},
      {160, {{47, 1e-310}, {48, -1e-311}, {100, -0.0}}, "subnormals in consecutive blocks, -0 later"},
      {160, {{0, signalling}, {159, -1e300}}, "the first and the last element"},
      {163, {{161, 0.0}}, "in the elements after the last block"},
      {165, {{160, 4e-320}, {163, nan}}, "in the last vector and the last element"},
      {47, {{20, -800.0}, {21, 0.0}}, "one block after two reports"},
      {33, {}, "just above the short calls"},
      {32, {{3, -kInf}, {31, 0.0}}, "the first long length"},
      {31, {{30, -1.0}}, "the longest short call"},
      {41, {{8, 1e-320}, {9, nan}, {10, -0.0}, {11, kInf}}, "a whole block of specials"},
      {44, {{35, nan}}, "a broken block between two single clean ones"},
      {75, {{64, -3.0}}, "the block after the longest run"},
  };
  // Positive normal arguments over the whole range, near 1 and exactly 1
  // (where the table and exponent parts vanish), so that the blocks without
  // a break are clean and go in runs.
  auto ordinary = [](int32_t i) {
    static const double kScales[] = {2.2250738585072014e-308, 1e-300, 1e-20, 0.01, 0.5, 1.0, 1.0, 3.0, 1e15, 1e300};
    const double scale = kScales[i % 10];
    if (i % 10 == 5) return i % 20 == 5 ? 1.0 : 1.0 + (i % 7 - 3) * 0x1p-40;
    return (1.0 + static_cast<double>((i * 37) % 101) / 1000.0) * scale;
  };
  check_ha_long_calls(cases, ordinary);
}

// Long calls whose ordinary arguments are all positive normal numbers, so
// that every block without a break is clean and the high-accuracy kernel runs
// them together until a broken block: a break at each lane of a block deep
// in a run (each kind of lane that leaves the formula), broken blocks in a
// row, a run of one block, the last block and its last lane, the elements
// after the last block, and arguments beside the ends of the normal range.
// Checked as above.
TEST(DLog10, CleanRunsBrokenAtEachLane) {
  using Case = BrokenRun<double>;
  const double nan = dbits(0x7FF8000000000000ull);
  const double signalling = dbits(0x7FF4000000000001ull);
  const double largest_subnormal = dbits(0x000FFFFFFFFFFFFFull);
  const double breaks[] = {0.0, -0.0, -2.0, nan, signalling, kInf, -kInf, 1e-310, largest_subnormal, -DBL_MIN};
  std::vector<Case> cases = {{400, {}, "clean throughout"}};
  for (int32_t lane = 0; lane < 8; ++lane)
    for (double value : breaks) cases.push_back({400, {{160 + lane, value}}, "a break in block 20"});
  const std::vector<Case> more = {
      {400, {{168, 0.0}, {183, kInf}}, "two broken blocks in a row after a run"},
      {1000, {{8, -1.0}, {16, nan}, {999, 1e-315}}, "a run of one block, a long run, the last element"},
      {64, {{63, -kInf}}, "the last lane of the last block"},
      {72, {{64, largest_subnormal}}, "the last block after a run"},
      {403, {{400, 0.0}}, "the elements after the last block"},
      {400,
       {{200, DBL_MIN}, {201, DBL_MAX}, {202, dbits(0x0010000000000001ull)}, {203, dbits(0x7FEFFFFFFFFFFFFEull)},
        {208, largest_subnormal}, {223, dbits(0x7FF0000000000001ull)}},
       "beside the ends of the normal range deep in a run"},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  auto ordinary = [](int32_t i) {
    static const double kScales[] = {2.2250738585072014e-308, 1e-300, 1e-20, 0.01, 0.5, 1.0, 1.0, 3.0, 1e15, 1e300};
    const double scale = kScales[i % 10];
    if (i % 10 == 5) return i % 20 == 5 ? 1.0 : 1.0 + (i % 7 - 3) * 0x1p-40;
    return (1.0 + static_cast<double>((i * 37) % 101) / 1000.0) * scale;
  };
  check_ha_long_calls(cases, ordinary);
}

TEST(DLog10, CallerRounding) { check_double_log_caller_rounding(slot); }

// The enhanced-performance kernel runs with the x87 word at 53 bits, round to
// nearest, and gives the caller's word back.
TEST(DLog10, EnhancedPerformanceX87Word) { check_double_log_ep_x87_word(slot(2)); }

TEST(DLog10, EnhancedPerformanceX87WordAtEveryReport) { check_ep_x87_word(slot(2), 0.3010299956639812); }

TEST(DLog10, LengthsAndInPlace) { check_double_log_lengths(slot); }

// Blocks broken by arguments at the edges of the ordinary range, in the
// low-accuracy and enhanced-performance kernels (double_log_word_edges.h).
TEST(DLog10, LowAccuracyBlocksAtWordEdges) { check_double_log_word_edges(slot(0), 0, kBound[0], mpfr_log10); }
TEST(DLog10, EnhancedPerformanceBlocksAtWordEdges) { check_double_log_word_edges(slot(2), 2, kBound[2], mpfr_log10); }

// The tables against their rules, recomputed with MPFR.
TEST(DLog10, Tables) {
  using namespace qor_vm::exp_tables;
  mpfr_t v, w;
  mpfr_inits2(200, v, w, (mpfr_ptr)0);
  const auto log10_of = [&](double num, double den) {  // v = log10(num/den)
    mpfr_set_d(v, num, MPFR_RNDN);
    mpfr_div_d(v, v, den, MPFR_RNDN);
    mpfr_log10(v, v, MPFR_RNDN);
  };
  for (int j = 0; j <= 512; ++j) {
    const double c = 1.0 + j / 512.0;
    const double rc = dlog10_ep_pairs[2 * j];
    EXPECT_EQ(bits(rc) & ((1ull << 29) - 1), 0u) << j;
    EXPECT_LT(std::fabs(rc * c - 1.0), 0x1p-23) << j;
    log10_of(1.0, j < 256 ? rc : 2 * rc);
    mpfr_sub_d(w, v, dlog10_ep_pairs[2 * j + 1], MPFR_RNDN);
    // Within about an ulp: the rounded natural logarithm times the rounded
    // log10(e).
    EXPECT_LE(std::fabs(mpfr_get_d(w, MPFR_RNDN)), 0x1p-52 * std::fabs(dlog10_ep_pairs[2 * j + 1])) << j;
    const double rh = dlog10_ha_rows[4 * j], hi = dlog10_ha_rows[4 * j + 2], lo = dlog10_ha_rows[4 * j + 3];
    EXPECT_EQ(dlog10_ha_rows[4 * j + 1], rh);
    EXPECT_EQ(rh * 0x1p21, std::nearbyint(rh * 0x1p21)) << j;
    EXPECT_LE(rh, 0.43359375 / c) << j;
    EXPECT_LT((0.43359375 / c - rh) / (0.43359375 / c), 2.3e-4) << j;
    EXPECT_EQ(hi * 0x1p44, std::nearbyint(hi * 0x1p44)) << j;
    log10_of(0.43359375, rh);
    mpfr_sub_d(w, v, hi, MPFR_RNDN);
    EXPECT_EQ(lo, mpfr_get_d(w, MPFR_RNDN)) << j;
  }
  for (int R = 512; R <= 1024; ++R) {
    log10_of(R <= 724 ? 512.0 : 1024.0, R);
    EXPECT_EQ(dlog10_la_values[R - 512], mpfr_get_d(v, MPFR_RNDN)) << R;
  }
  EXPECT_EQ(bits(dlog10_la_values[512]), bits(-0.0));
  for (int j = 0; j <= 64; ++j) {
    const double q = std::nearbyint(128.0 / (1.0 + j / 64.0)) / 128.0;
    const double rc = dlog10_scalar_rows[3 * j];
    EXPECT_EQ(rc, 0.43359375 * q) << j;
    const double hi = dlog10_scalar_rows[3 * j + 1];
    EXPECT_EQ(hi * 0x1p42, std::nearbyint(hi * 0x1p42)) << j;
    log10_of(1.0, q);
    mpfr_sub_d(w, v, hi, MPFR_RNDN);
    EXPECT_EQ(dlog10_scalar_rows[3 * j + 2], mpfr_get_d(w, MPFR_RNDN)) << j;
  }
  mpfr_clears(v, w, (mpfr_ptr)0);
}

TEST(DLog10, AccuracyPerSlot) {
  std::mt19937_64 rng(99);
  std::vector<double> args = log_uniform<double>(rng, -1074, 1024, 60000, false);
  const std::vector<double> near_one = uniform<double>(rng, 0.99, 1.01, 30000);
  args.insert(args.end(), near_one.begin(), near_one.end());
  for (double p : {1.0, 1.0 - 0x1p-11, 1.0 + 0x1p-10, 1.0 + 0x1p-9, 1.4990234375, 1.5,
                   1.41421356237, 2.0, 10.0, DBL_MIN, DBL_MAX, 0x1p-1022 * (1 + 0x1p-20)})
    around(args, p, 200);
  const std::vector<double> sub = log_uniform<double>(rng, -1074, -1022, 3000, false);
  args.insert(args.end(), sub.begin(), sub.end());
  check_accuracy(slot, args, mpfr_log10, kBound, "dLog10");
}

}  // namespace
