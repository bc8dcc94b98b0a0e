// Float normal distribution kernels: anchors with statuses, subnormal results
// and flush mode, reporting order, lengths and alignments. Accuracy: the
// float sweep.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<float> slot(int s) { return qor_zam_kernel_sCdfNorm_ttab[s]; }

TEST(SCdfNorm, CostTable) {
  expect_costs(qor_zam_kernel_sCdfNorm_ctab, 23.22f, 26.34f, 21.27f);
}

TEST(SCdfNorm, Anchors) {
  check_anchors<float>(
      slot,
      {
          {kAllSlots, 0.0, 0.5, 0, 0, "Phi(0)"},
          {kAllSlots, -0.0, 0.5, 0, 0, ""},
          {kAllSlots, 1e-9, 0.5, 0, 0, "tiny arguments"},
          {kAllSlots, -1e-9, 0.5, 0, 0, ""},
          {kAllSlots, 5.41998291015625, 1 - 0x1p-24, 0, 0, "upper cut"},
          {kAllSlots, 5.419983386993408, 1.0, 0, 0, "next float above"},
          {kAllSlots, INFINITY, 1.0, 0, 0, ""},
          {kAllSlots, -14.170185089111328, 0x1p-149, 0, 0, "smallest subnormal, unreported"},
          {kAllSlots, -14.170186042785645, 0.0, ZAM_STATUS_UNDERFLOW, 0, "next float below"},
          {kAllSlots, -1e30, 0.0, ZAM_STATUS_UNDERFLOW, 0, ""},
          {kAllSlots, -INFINITY, 0.0, 0, 0, "not reported"},
          {kAllSlots, NAN, NAN, 0, 0, ""},
      },
      "vsCdfNorm");
  // Bits are compared because a NaN never equals itself. 0xFF800123 is a negative signalling NaN;
  // setting its quiet bit, 0x00400000, gives 0xFFC00123, so sign and payload must survive.
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    EXPECT_EQ(bits(run_one(slot(s), fbits(0xFF800123u))), 0xFFC00123u) << "NaN quieted";
  }
}

// Phi(-13.5) is about 7.8e-42, below the smallest normal 2^-126 but above 2^-149, so the result is
// subnormal. Keeping returns it, flushing gives +0, and neither may report, unlike finite
// arguments below the cut near -14.17.
TEST(SCdfNorm, SubnormalResultsAndFlushMode) {
  for (int s = 0; s < 3; ++s) {
    float kept, flushed;
    {
      Recording rec(ZAM_DENORMALS_KEEP);
      kept = run_one(slot(s), -13.5f);
      EXPECT_TRUE(reports().empty());
    }
    {
      Recording rec(ZAM_DENORMALS_FLUSH);
      flushed = run_one(slot(s), -13.5f);
      EXPECT_TRUE(reports().empty());
    }
    EXPECT_GT(kept, 0.0f);
    EXPECT_LT(kept, 0x1p-126f);
    EXPECT_EQ(bits(flushed), 0u) << slot_name(s);
  }
}

TEST(SCdfNorm, ReportsBeforeTheBlockIsStored) {
  std::vector<float> ordinary(19);
  // From -6 to 6.6, all above the underflow cut, so only the -20 placed among them reports.
  for (int i = 0; i < 19; ++i) ordinary[i] = 0.7f * static_cast<float>(i) - 6.0f;
  // From an aligned start: groups of eight, then of at most four.
  for (int s = 0; s < 3; ++s) {
    // The last list holds the group starts. Position 7 ends the first group; 16 and 18 are the
    // ends of the three-element rest.
    check_reports_before_store(slot(s), ordinary, {0, 7, 9, 16, 18}, -20.0f, {0, 8, 16},
                               slot_name(s));
    check_in_place_argument(slot(s), -20.0f, 0.0f);
  }
}

TEST(SCdfNorm, LengthsAndAlignments) {
  std::vector<float> pool;
  for (int i = 0; i < 29; ++i) pool.push_back(0.71f * static_cast<float>(i) - 15.0f);
  pool[3] = NAN;
  pool[8] = -INFINITY;
  pool[17] = 6.0f;
  std::vector<int32_t> reported;
  // The ramp starts at -15 in steps of 0.71: -15 and -14.29 qualify, -13.58 does not, so the list
  // is 0 and 1. The finiteness test keeps out the -infinity at 8.
  for (int i = 0; i < 29; ++i)
    if (std::isfinite(pool[i]) && pool[i] < -14.170185089111328f) reported.push_back(i);
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, reported, slot_name(s));
}

}  // namespace
