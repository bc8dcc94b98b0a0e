// Float natural logarithm kernels: anchors with statuses, the split point,
// subnormal arguments in every denormal mode, lengths and accuracy.
#include <cfloat>

#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/support/nan_positions.h"
#include "tests/vm/kernels/exp/one_element_checks.h"

namespace {

using namespace vmtest;

Kernel<float> slot(int s) { return qor_zam_kernel_sLn_ttab[s]; }
constexpr float kInf = INFINITY;
const float kDefaultNaN = fbits(0xFFC00000u);

// The bounds the family declares beside its kernels, which the all-floats
// sweep reads too.
const double (&kBound)[3] = vmtest::declared_slot_ulps("sLn");

TEST(SLn, CostTable) {
  EXPECT_EQ(qor_zam_kernel_sLn_ctab[0], 4.97f);
  EXPECT_EQ(qor_zam_kernel_sLn_ctab[1], 6.73f);
  EXPECT_EQ(qor_zam_kernel_sLn_ctab[2], 3.22f);
}

TEST(SLn, Specials) {
  const struct {
    float x, expected;
    int32_t status;
  } cases[] = {
      {1.0f, 0.0f, 0},
      {0.0f, -kInf, ZAM_STATUS_SING},
      {-0.0f, -kInf, ZAM_STATUS_SING},
      {-1.0f, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {-1e-40f, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {-kInf, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {kInf, kInf, 0},
  };
  for (const auto& c : cases) check_anchor(slot, -1, 0, c.x, c.expected, c.status, "vsLn", mpfr_log, kBound);
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    EXPECT_EQ(bits(run_one(slot(s), fbits(0x7F800123u))), 0x7FC00123u);
    EXPECT_TRUE(reports().empty());
  }
}

// Points that the documentation names, each within the slot's bound.
TEST(SLn, NamedPoints) {
  const float split = fbits(0x3F2AAAABu);
  for (float x : {split, next_down(split), FLT_MIN, next_down(FLT_MIN), 0x1p-149f, FLT_MAX}) {
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      const float y = run_one(slot(s), x);
      EXPECT_LE(qor_test::ulp_error_unary(y, x, mpfr_log), kBound[s]) << slot_name(s) << " " << x;
      EXPECT_TRUE(reports().empty());
    }
  }
  EXPECT_NEAR(run_one(slot(1), next_down(FLT_MIN)), -87.336545f, 1e-5);
  EXPECT_NEAR(run_one(slot(1), 0x1p-149f), -103.27893f, 1e-5);
  EXPECT_NEAR(run_one(slot(1), FLT_MAX), 88.72284f, 1e-5);
}

// Under the flushing mode the widening reads a subnormal as zero.
// Kept, it is within one ulp in every slot (the largest double below 1).
TEST(SLn, DenormalModes) {
  constexpr double kBelowOneUlp[3] = {0x1.fffffffffffffp-1, 0x1.fffffffffffffp-1, 0x1.fffffffffffffp-1};
  check_flushed_subnormal_is_pole(slot, 1e-40f, mpfr_log, kBelowOneUlp);
}

TEST(SLn, LengthsAndInPlace) {
  std::mt19937_64 rng(4);
  std::vector<float> pool = log_uniform<float>(rng, -120, 120, 35, false);
  const std::vector<int32_t> reported = plant_log_specials(pool);
  for (int s = 0; s < 3; ++s) check_lengths(slot(s), pool, reported, slot_name(s));
}

// A NaN gives its argument made quiet, payload and sign kept, wherever it
// stands in the array and whatever the length, in place or not.
TEST(SLn, NaNAtEveryPosition) {
  for (int s = 0; s < 3; ++s) check_nan_positions_quieted(slot(s), {3.0f, 0.5f, 1e3f}, slot_name(s));
}

TEST(SLn, AccuracyStridedSample) {
  std::vector<float> args;
  for (uint64_t u = 1; u < 0x7F800000u; u += 8191) args.push_back(fbits(static_cast<uint32_t>(u)));
  for (float p : {1.0f, fbits(0x3F2AAAABu), 4.0f / 3.0f, FLT_MIN}) around(args, p, 200);
  check_accuracy(slot, args, mpfr_log, kBound, "sLn");
}

}  // namespace
