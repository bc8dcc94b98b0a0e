// Double complementary error function kernel: the anchors of the grid
// scheme bit for bit with statuses, subnormal results and flush mode,
// reporting order, lengths and alignments, and accuracy against MPFR.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<double> slot(int s) { return qor_zam_kernel_dErfc_ttab[s]; }

TEST(DErfc, OneKernelInEverySlot) {
  expect_one_kernel(slot, qor_zam_kernel_dErfc_ctab, 30.1f);
}

TEST(DErfc, Anchors) {
  check_anchors<double>(
      slot,
      {
          {kAllSlots, 0.0, 1.0, 0, 0, "erfc(0)"},
          {kAllSlots, -0.0, 1.0, 0, 0, ""},
          {kAllSlots, 0x1p-129, 1.0, 0, 0, "d is at least 2^-128"},
          {kAllSlots, -0x1p-129, 1.0, 0, 0, ""},
          {kAllSlots, 1.0, 0.15729920705028513, 0, 1, ""},
          {kAllSlots, -5.8635847487551676, 2 - 0x1p-52, 0, 0, "from the vector path"},
          {kAllSlots, -27.2421875, 2.0, 0, 0, "the last grid row"},
          {kAllSlots, -1e300, 2.0, 0, 0, ""},
          {kAllSlots, -INFINITY, 2.0, 0, 0, ""},
          {kAllSlots, 26.6, 1.088512588544227e-309, 0, 0, "subnormal, unreported"},
          {kAllSlots, 27.226017111108366, 0.0, ZAM_STATUS_UNDERFLOW, 0, "underflow"},
          {kAllSlots, next_down(27.226017111108366), 0x1p-1074, 0, 0, ""},
          {kAllSlots, 30.0, 0.0, ZAM_STATUS_UNDERFLOW, 0, ""},
          {kAllSlots, 1e300, 0.0, ZAM_STATUS_UNDERFLOW, 0, ""},
          {kAllSlots, INFINITY, 0.0, 0, 0, "not reported"},
          {kAllSlots, NAN, NAN, 0, 0, ""},
      },
      "vdErfc");
}

TEST(DErfc, FlushMode) {
  Recording rec(ZAM_DENORMALS_FLUSH);
  EXPECT_EQ(bits(run_one(slot(1), 26.6)), 0u);
  EXPECT_TRUE(reports().empty());
}

TEST(DErfc, ReportsBeforeTheBlockIsStored) {
  std::vector<double> ordinary(11);
  for (int i = 0; i < 11; ++i) ordinary[i] = 0.6 * i - 3.0;
  // From an aligned start: groups of four, then pairs.
  check_reports_before_store(slot(1), ordinary, {1, 3, 6, 9, 10}, 40.0, {0, 4, 8, 10}, "dErfc");
  check_in_place_argument(slot(1), 40.0, 0.0);
}

// The invalid flag a report sees: set when a signalling NaN (whose test in
// the block's arithmetic raises it) stands in the reported element's block
// of four or an earlier one, clear when the NaN comes only in a later block,
// which is computed after the report.
std::vector<uint32_t>& flags_at_reports() {
  static std::vector<uint32_t> seen;
  return seen;
}

TEST(DErfc, ReportSeesTheFlagsOfItsBlockAndTheEarlierOnes) {
  struct Case {
    std::vector<int> nan;
    int reported;
    bool invalid;
  };
  const Case cases[] = {
      {{4}, 1, false},      {{7}, 1, false},  {{5, 6}, 2, false}, {{0}, 5, true},
      {{3}, 4, true},       {{6}, 5, true},   {{12}, 9, false},   {{13}, 2, false},
      {{2, 14}, 10, true},  {{9}, 8, true},   {{15}, 14, true},   {{16}, 15, false},
  };
  // A signalling NaN raises the invalid flag in its block's arithmetic; a
  // quiet one raises nothing, so no report sees the flag.
  for (const bool signalling : {true, false}) {
  for (const Case& c : cases) {
    std::vector<double> args(18, 0.5);
    for (int i : c.nan) args[i] = signalling ? dbits(0x7FF0000000000123ull) : NAN;
    args[c.reported] = 40.0;
    std::vector<double> out(args.size());
    Recording rec;
    qor_zam_kernel_GetThreadState()->callback = [](ZamErrorContext*) {
      flags_at_reports().push_back(csr());
      return 0;
    };
    flags_at_reports().clear();
    under_csr(csr() & ~kFlagsMask, [&] {
      slot(1)(static_cast<int32_t>(args.size()), args.data(), out.data());
    });
    ASSERT_EQ(flags_at_reports().size(), 1u) << c.reported;
    EXPECT_EQ((flags_at_reports()[0] & kInvalidFlag) != 0, signalling && c.invalid)
        << "reported " << c.reported << (signalling ? " signalling" : " quiet");
    EXPECT_EQ(out[c.reported], 0.0);
    for (int i : c.nan) EXPECT_TRUE(std::isnan(out[i]));
  }
  }
}

TEST(DErfc, LengthsAndAlignments) {
  std::vector<double> pool;
  for (int i = 0; i < 19; ++i) pool.push_back(1.7 * i - 6.0);
  pool[2] = NAN;
  pool[5] = 27.5;
  pool[11] = INFINITY;
  pool[13] = -INFINITY;
  check_offsets(slot(1), pool, {5}, "dErfc");
}

TEST(DErfc, Accuracy) {
  std::mt19937_64 rng(81);
  std::vector<double> x = uniform<double>(rng, -6.0, 27.22, 2500);
  for (double v : log_uniform<double>(rng, -60, 4, 500, true)) x.push_back(v);
  for (double v : {0.5, 1.0, 5.0, 26.5, 27.2}) around(x, v, 2);
  const References refs(x, mpfr_erfc_fast);
  const double bound[3] = {1.0, 1.0, 1.0};
  check_slots(slot, x, refs, bound, "dErfc", 2);
}

}  // namespace
