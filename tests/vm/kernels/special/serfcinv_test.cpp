// Float inverse complementary error function kernels: anchors with statuses,
// agreement with the inverse error function, reporting order, the caller's
// control register, lengths and alignments.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<float> slot(int s) { return qor_zam_kernel_sErfcInv_ttab[s]; }

constexpr double kInf = INFINITY;

TEST(SErfcInv, CostTable) {
  expect_costs(qor_zam_kernel_sErfcInv_ctab, 7.29f, 14.86f, 6.51f);
}

TEST(SErfcInv, Anchors) {
  check_anchors<float>(slot,
                       {
                           {kAllSlots, 1.0, -0.0, 0, 0, "row 0 times x - 1 = +0"},
                           {kAllSlots, 0.0, kInf, ZAM_STATUS_SING, 0, "pole"},
                           {kAllSlots, -0.0, kInf, ZAM_STATUS_SING, 0, "pole"},
                           {kAllSlots, 2.0, -kInf, ZAM_STATUS_SING, 0, "pole"},
                           {kAllSlots, -1e-30, NAN, ZAM_STATUS_ERRDOM, 0, ""},
                           {kAllSlots, 2.0000002384185791, NAN, ZAM_STATUS_ERRDOM, 0, ""},
                           {kAllSlots, kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
                           {kAllSlots, -kInf, NAN, ZAM_STATUS_ERRDOM, 0, ""},
                           {kAllSlots, NAN, NAN, 0, 0, ""},
                       },
                       "vsErfcInv");
}

// Against MPFR, within the bound the family declares for each argument: the
// table path at 2^-24 and the largest float below 2, the tail core below
// 2^-24 down to the smallest subnormal.
TEST(SErfcInv, EndsOfTheRange) {
  const float cases[] = {0x1p-24f, 2 - 0x1p-23f, 0x1.fffffep-25f, 1e-10f, 0x1p-149f};
  for (const float x : cases) {
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      const float y = run_one(slot(s), x);
      EXPECT_LE(qor_test::ulp_error_unary(y, x, mpfr_erfc_inverse, 200), vmtest::declared_ulps("sErfcInv", s, x, x))
          << slot_name(s) << " x=" << x << " y=" << y;
    }
  }
}

// erfc^-1(x) = erfinv(1 - x): at 0.5 and 1.5 the kernels give, bit for bit,
// the inverse error function's result for 0.5 and its negative.
TEST(SErfcInv, AgreesWithTheInverseErrorFunction) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const float e = run_one(qor_zam_kernel_sErfInv_ttab[s], 0.5f);
    EXPECT_EQ(bits(run_one(slot(s), 0.5f)), bits(e)) << slot_name(s);
    EXPECT_EQ(bits(run_one(slot(s), 1.5f)), bits(-e)) << slot_name(s);
  }
}

TEST(SErfcInv, ReportsBeforeTheBlockIsStored) {
  std::vector<float> ordinary(31);
  for (int i = 0; i < 31; ++i) ordinary[i] = 0.06f * static_cast<float>(i + 1);
  for (int s = 0; s < 2; ++s) {
    check_reports_before_store(slot(s), ordinary, {0, 15, 23, 27, 30}, 2.0f, {0, 16, 24, 28, 30},
                               slot_name(s));
  }
  check_reports_before_store(slot(2), ordinary, {4, 8, 29, 30}, -1.0f, {0, 8, 16, 24, 28, 30},
                             "EP");
  for (int s = 0; s < 3; ++s) check_in_place_argument(slot(s), 2.0f, -INFINITY);
}

TEST(SErfcInv, CallersControlRegister) {
  std::vector<float> ordinary;
  for (int i = 1; i < 64; ++i) ordinary.push_back(static_cast<float>(i) / 32.0f + 1e-4f);
  for (int s = 0; s < 3; ++s) check_caller_csr(slot(s), 0.0f, 3.0f, ordinary);
}

TEST(SErfcInv, LengthsAndAlignments) {
  std::vector<float> pool;
  for (int i = 0; i < 40; ++i) pool.push_back(0.049f * static_cast<float>(i) + 0.01f);
  pool[1] = 1e-12f;
  pool[4] = 0.0f;
  pool[10] = NAN;
  pool[18] = 2.5f;
  pool[25] = 1.0f;
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, {4, 18}, slot_name(s));
}

}  // namespace
