// Float inverse normal distribution kernels: anchors with statuses (the
// reference rows' values bit for bit), symmetry, reporting order, the caller's
// control register, lengths and alignments.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<float> slot(int s) { return qor_zam_kernel_sCdfNormInv_ttab[s]; }

constexpr double kInf = INFINITY;
// One bit per slot, bit s for table index s, so that a row can name the slots its expected value
// holds for.
constexpr unsigned LA = 1, HA = 2, EP = 4;

TEST(SCdfNormInv, CostTable) {
  expect_costs(qor_zam_kernel_sCdfNormInv_ctab, 7.53f, 14.69f, 6.36f);
}

TEST(SCdfNormInv, Anchors) {
  // The rows around 2^-25 pin a change of method: EP gives -5.419943 there but -5.419983 one float
  // lower, where all slots agree. Both zeros count as the pole, not as domain errors.
  check_anchors<float>(
      slot,
      {
          {kAllSlots, 0.5, 0.0, 0, 0, "q = 1: row 0 at z = 0"},
          {kAllSlots, 0.0, -kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, -0.0, -kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, 1.0, kInf, ZAM_STATUS_SING, 0, "pole"},
          {kAllSlots, -1e-30, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, 1.0000001192092896, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, NAN, NAN, 0, 0, ""},
          {LA | HA, 0x1p-25, -5.419983386993408, 0, 0, "the reference last rows"},
          {EP, 0x1p-25, -5.419942855834961, 0, 0, ""},
          {kAllSlots, 0x1.fffffep-26, -5.419983386993408, 0, 0, "the tail core"},
          {LA | HA, 1 - 0x1p-24, 5.294703960418701, 0, 2.7, "largest float below 1"},
          {EP, 1 - 0x1p-24, 5.294663429260254, 0, 1200, "relative 7e-5"},
          {kAllSlots, 0x1p-126, -12.949953079223633, 0, 0, "smallest normal"},
          {kAllSlots, 0x1p-149, -14.121426582336426, 0, 0, "smallest subnormal"},
      },
      "vsCdfNormInv");
}

TEST(SCdfNormInv, SymmetricAboutOneHalf) {
  std::vector<float> p;
  for (uint32_t b = 0x3F000001u; b < 0x3F800000u; b += 997) p.push_back(fbits(b));
  std::vector<float> q(p.size());
  // The subtraction is exact: p in (0.5, 1) is a multiple of 2^-24, so 1 - p is one too and fits
  // in a float. With no rounding in q, the two results can be required to be exact negatives of
  // each other.
  for (size_t i = 0; i < p.size(); ++i) q[i] = 1.0f - p[i];
  for (int s = 0; s < 3; ++s) {
    const std::vector<float> a = run(slot(s), p), b = run(slot(s), q);
    for (size_t i = 0; i < p.size(); ++i) {
      if (q[i] >= 0x1p-25f) {
        EXPECT_EQ(bits(a[i]), bits(-b[i])) << slot_name(s) << " p=" << p[i];
      }
    }
  }
}

TEST(SCdfNormInv, ReportsBeforeTheBlockIsStored) {
  std::vector<float> ordinary(31);
  // From 0.03 to 0.93, strictly inside (0, 1), so only the placed pole reports.
  for (int i = 0; i < 31; ++i) ordinary[i] = 0.03f * static_cast<float>(i + 1);
  // LA and HA: a block of sixteen, then eight, four, two, one.
  for (int s = 0; s < 2; ++s) {
    // The last list holds the block starts of 31 = 16 + 8 + 4 + 2 + 1 elements; position 15 ends
    // the first block and 30 is the single last element.
    check_reports_before_store(slot(s), ordinary, {3, 15, 20, 29, 30}, 0.0f, {0, 16, 24, 28, 30},
                               slot_name(s));
  }
  // EP: blocks of eight, then four, two, one.
  check_reports_before_store(slot(2), ordinary, {7, 9, 27, 30}, 1.0f, {0, 8, 16, 24, 28, 30}, "EP");
  for (int s = 0; s < 3; ++s) check_in_place_argument(slot(s), 0.0f, -INFINITY);
}

TEST(SCdfNormInv, CallersControlRegister) {
  std::vector<float> ordinary;
  for (int i = 1; i < 64; ++i) ordinary.push_back(static_cast<float>(i) / 64.0f + 1e-4f);
  // 0 takes the pole and 2 the domain error, so both kinds of report occur.
  for (int s = 0; s < 3; ++s) check_caller_csr(slot(s), 0.0f, 2.0f, ordinary);
}

TEST(SCdfNormInv, LengthsAndAlignments) {
  std::vector<float> pool;
  for (int i = 0; i < 37; ++i) pool.push_back(0.027f * static_cast<float>(i) + 0.001f);
  pool[2] = 1e-9f;
  pool[5] = 1.0f;
  pool[17] = NAN;
  pool[20] = -2.0f;
  pool[33] = 0.5f;
  // Only the pole 1.0 at 5 and the domain error -2.0 at 20 report. 1e-9 lies below 2^-25 and so in
  // the tail, but its result is finite, and the NaN passes unreported.
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, {5, 20}, slot_name(s));
}

}  // namespace
