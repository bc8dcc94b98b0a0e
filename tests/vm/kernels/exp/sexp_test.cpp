// Float exponential kernels: anchors with statuses, special lanes, lengths,
// and accuracy per slot over a strided sample of all floats (the whole set
// runs in the long sweep; the shared table: tests/vm/shared/exp).
#include <cfloat>

#include "tests/support/declared_bounds.h"
#include "tests/support/nan_positions.h"
#include "tests/support/vm_kernel_support.h"

namespace {

using namespace vmtest;

Kernel<float> slot(int s) { return qor_zam_kernel_sExp_ttab[s]; }
constexpr float kInf = INFINITY;

TEST(SExp, CostTable) {
  EXPECT_EQ(qor_zam_kernel_sExp_ctab[0], 4.6f);
  EXPECT_EQ(qor_zam_kernel_sExp_ctab[1], 5.68f);
  EXPECT_EQ(qor_zam_kernel_sExp_ctab[2], 3.3f);
}

struct Anchor {
  int slot;  // -1: every slot
  float x;
  float expected;  // compared bit for bit; NaN: only the class is checked
  int32_t status;
};

TEST(SExp, Anchors) {
  const float first_overflow = 88.72283935546875f;
  const Anchor anchors[] = {
      {-1, 0.0f, 1.0f, 0},
      {-1, -0.0f, 1.0f, 0},
      {0, 88.72283172607422f, 3.402798924669668e+38f, 0},
      {2, 88.72283172607422f, 3.402798924669668e+38f, 0},
      {1, 88.72283172607422f, 3.402798519021476e+38f, 0},
      {-1, first_overflow, kInf, ZAM_STATUS_OVERFLOW},
      {-1, 1000.0f, kInf, ZAM_STATUS_OVERFLOW},
      {0, -103.97207641601562f, 0x1p-149f, ZAM_STATUS_UNDERFLOW},
      {2, -103.97207641601562f, 0x1p-149f, ZAM_STATUS_UNDERFLOW},
      {1, -103.97207641601562f, 0.0f, ZAM_STATUS_UNDERFLOW},
      {-1, next_down(-103.97207641601562f), 0.0f, ZAM_STATUS_UNDERFLOW},
      {-1, -1000.0f, 0.0f, ZAM_STATUS_UNDERFLOW},
      {-1, kInf, kInf, 0},
      {-1, -kInf, 0.0f, 0},
  };
  for (const Anchor& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      if (c.slot >= 0 && c.slot != s) continue;
      Recording rec;
      const float y = run_one(slot(s), c.x);
      EXPECT_EQ(bits(y), bits(c.expected)) << slot_name(s) << " x=" << c.x << " got " << y;
      if (c.status == 0) {
        EXPECT_TRUE(reports().empty());
      } else {
        ASSERT_EQ(reports().size(), 1u) << slot_name(s) << " x=" << c.x;
        EXPECT_EQ(reports()[0].status, c.status);
        EXPECT_EQ(reports()[0].name, "vsExp");
      }
    }
  }
}

// The subnormal switch: -87.33654022216797 stays normal without status, the
// next float down is subnormal with status 4; both accurate.
TEST(SExp, SubnormalSwitch) {
  for (int s = 0; s < 3; ++s) {
    {
      Recording rec;
      const float y = run_one(slot(s), -87.33654022216797f);
      EXPECT_GE(y, FLT_MIN) << slot_name(s);
      EXPECT_TRUE(reports().empty());
    }
    for (float x : {-87.3365478515625f, -95.0f, -103.0f}) {
      Recording rec;
      const float y = run_one(slot(s), x);
      EXPECT_LT(y, FLT_MIN);
      // Subnormal results are rounded twice in the scalar routine.
      EXPECT_LT(qor_test::ulp_error_unary(y, x, mpfr_exp), 1.02) << slot_name(s) << " " << x;
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].status, ZAM_STATUS_UNDERFLOW);
    }
    {
      Recording rec(ZAM_DENORMALS_FLUSH);
      EXPECT_EQ(bits(run_one(slot(s), -95.0f)), 0u) << slot_name(s);
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].status, ZAM_STATUS_UNDERFLOW);
    }
  }
}

TEST(SExp, NaNsAreQuieted) {
  check_float_nans_quieted(slot, 0, {0x7F800123u, 0x7FC00456u, 0xFF800001u});
}

// A NaN comes back quieted at every position, for every length, in place or not.
TEST(SExp, NaNAtEveryPosition) {
  for (int s = 0; s < 3; ++s) check_nan_positions_quieted(slot(s), {0.5f, -3.25f, 10.0f}, slot_name(s));
}

TEST(SExp, OneSpecialInAStep) {
  std::mt19937_64 rng(1);
  const std::vector<float> ordinary = uniform<float>(rng, -87.0, 87.0, 16);
  for (int s = 0; s < 3; ++s) {
    const std::vector<float> plain = run(slot(s), ordinary);
    for (float special : {kInf, 88.0f, -90.0f}) {
      for (int pos : {0, 5, 15}) {
        std::vector<float> args = ordinary;
        args[pos] = special;
        Recording rec;
        const std::vector<float> out = run(slot(s), args);
        for (int i = 0; i < 16; ++i) {
          if (i == pos) continue;
          EXPECT_EQ(bits(out[i]), bits(plain[i])) << slot_name(s) << " pos " << pos;
        }
        EXPECT_EQ(reports().size(), special == -90.0f ? 1u : 0u);
      }
    }
  }
}

TEST(SExp, LengthsAndInPlace) {
  std::mt19937_64 rng(8);
  std::vector<float> pool = uniform<float>(rng, -110.0, 95.0, 33);
  for (float& x : pool)
    if (x > 88.0f || x < -87.0f) x = 1.5f;
  pool[4] = NAN;
  pool[10] = 100.0f;
  pool[17] = -95.0f;
  pool[31] = -200.0f;
  for (int s = 0; s < 3; ++s) check_lengths(slot(s), pool, {10, 17, 31}, slot_name(s));
}

// The bounds the family declares beside its kernels, which the all-floats
// sweep reads too (the enhanced-performance cubic keeps about 12 correct
// bits).
const double (&kBound)[3] = vmtest::declared_slot_ulps("sExp");

TEST(SExp, AccuracyStridedSample) {
  std::vector<float> args;
  for (uint64_t u = 0; u < (1ull << 32); u += 16381) {
    const float x = fbits(static_cast<uint32_t>(u));
    if (std::isfinite(x) && x > -104.0f && x < 89.0f) args.push_back(x);
  }
  for (float p : {87.33654022216797f, -87.33654022216797f, 88.72283172607422f,
                  -103.27893829345703f, -103.97207641601562f, 0.0f})
    around(args, p, 100);
  check_accuracy(slot, args, mpfr_exp, kBound, "sExp");
}

}  // namespace
