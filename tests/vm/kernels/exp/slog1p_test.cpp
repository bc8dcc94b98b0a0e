// Float log(1+x) kernels: anchors with statuses, the bounds of the vector
// paths, signs of zero results, denormal modes, lengths, the tables against
// MPFR and accuracy over a strided sample of all floats (the whole set runs
// in the long sweep).
#include <cfloat>

#include "tests/support/declared_bounds.h"
#include "tests/support/neighbours.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/exp/one_element_checks.h"
#include "vm/kernels/exp/slog1p_tables.h"

namespace {

using namespace vmtest;

Kernel<float> slot(int s) { return qor_zam_kernel_sLog1p_ttab[s]; }
constexpr float kInf = INFINITY;
const float kDefaultNaN = fbits(0xFFC00000u);

// The bounds the family declares beside its kernels (the maxima of the
// all-floats sweep), which that sweep reads too.
// High accuracy: ln 2 is carried as hi + lo' with lo' cut so that E lo' is
// exact; table row 128 cancels E (hi + lo') exactly for 1 + x just below 1
// (E = 126), so small negative x keep their relative accuracy. The
// enhanced-performance quintic on [-1/3, 1/3] leaves about 2^-13 relative
// error.
const double (&kBound)[3] = vmtest::declared_slot_ulps("sLog1p");

TEST(SLog1p, CostTable) {
  EXPECT_EQ(qor_zam_kernel_sLog1p_ctab[0], 6.31f);
  EXPECT_EQ(qor_zam_kernel_sLog1p_ctab[1], 9.08f);
  EXPECT_EQ(qor_zam_kernel_sLog1p_ctab[2], 4.74f);
}

TEST(SLog1p, Anchors) {
  const struct {
    float x;
    float expected;  // bit for bit in every slot; NaN: compare with MPFR
    int32_t status;
  } anchors[] = {
      {0.0f, 0.0f, 0},
      {-0.0f, -0.0f, 0},
      {1e-30f, 1e-30f, 0},
      {-1e-30f, -1e-30f, 0},
      {1.0f, 0.6931472f, 0},
      {-0.5f, -0.6931472f, 0},
      {-0.99999994f, NAN, 0},
      {-1.0f, -kInf, ZAM_STATUS_SING},
      {-1.0000001f, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {-kInf, kDefaultNaN, ZAM_STATUS_ERRDOM},
      {kInf, kInf, 0},
      {FLT_MAX, NAN, 0},
      {3.32307e+35f, NAN, 0},
      {3.3230703e+35f, NAN, 0},
      {1.7014118e+38f, NAN, 0},
      {1.7014116e+38f, NAN, 0},
  };
  for (const auto& c : anchors) check_anchor(slot, -1, 0, c.x, c.expected, c.status, "vsLog1p", mpfr_log1p, kBound);
  EXPECT_NEAR(run_one(slot(1), -0.99999994f), -16.635532f, 2e-6f);
  EXPECT_NEAR(run_one(slot(1), FLT_MAX), 88.72284f, 1e-5f);
  check_float_nans_quieted(slot, 0, {0x7F800123u, 0xFFC00456u});
}

// Flushing mode reads a subnormal argument as zero: a zero with the sign of x.
TEST(SLog1p, DenormalModes) {
  check_tiny_gives_itself(slot, 0);
}

TEST(SLog1p, LengthsAndInPlace) {
  std::mt19937_64 rng(3);
  std::vector<float> pool = uniform<float>(rng, -0.999, 100.0, 35);
  pool[1] = -1.0f;
  pool[6] = NAN;
  pool[16] = -2.0f;
  pool[20] = 1e-41f;
  pool[27] = FLT_MAX;
  pool[33] = -kInf;
  for (int s = 0; s < 3; ++s) check_lengths(slot(s), pool, {1, 16, 33}, slot_name(s));
}

TEST(SLog1p, Tables) {
  using namespace qor_vm::exp_tables;
  const float ln2_hi = 0.69314575f, ha_ln2_lo = fbits(0x35BFBE00u);
  mpfr_t v, w;
  mpfr_inits2(200, v, w, (mpfr_ptr)0);
  for (int R = 128; R <= 256; ++R) {
    const float thi = slog1p_ha_pairs[2 * (R - 128)], tlo = slog1p_ha_pairs[2 * (R - 128) + 1];
    mpfr_set_d(v, R / 256.0, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    const double lead = static_cast<double>(thi) + 127.0 * ln2_hi;  // exact in double
    EXPECT_EQ(lead * 0x1p15, std::nearbyint(lead * 0x1p15)) << R;
    mpfr_sub_d(w, v, lead, MPFR_RNDN);
    EXPECT_LE(std::fabs(mpfr_get_d(w, MPFR_RNDN)), 0x1p-15) << R;
    mpfr_set_d(w, ln2_hi, MPFR_RNDN);
    mpfr_add_d(w, w, ha_ln2_lo, MPFR_RNDN);
    mpfr_mul_si(w, w, -127, MPFR_RNDN);
    mpfr_add(w, w, v, MPFR_RNDN);
    mpfr_sub_d(w, w, thi, MPFR_RNDN);
    if (R == 128) {
      // Row 128 is -126 (ln2hi, ln2lo') exactly: below 1 it cancels the
      // exponent term, and it is within 2^-35 of the rule's remainder.
      EXPECT_EQ(thi, -126.0f * ln2_hi);
      EXPECT_EQ(tlo, -126.0f * ha_ln2_lo);
      mpfr_sub_d(w, w, tlo, MPFR_RNDN);
      EXPECT_LE(std::fabs(mpfr_get_d(w, MPFR_RNDN)), 0x1p-35);
    } else {
      EXPECT_EQ(tlo, mpfr_get_flt(w, MPFR_RNDN)) << R;
    }
  }
  for (int j = 0; j <= 64; ++j) {
    const float rc = slog1p_scalar_rows[3 * j], hi = slog1p_scalar_rows[3 * j + 1];
    EXPECT_EQ(bits(rc) & 0xFFFFu, 0u) << j;  // 7 significant bits
    EXPECT_LT(std::fabs(rc * (1.0 + j / 64.0) - 1.0), 1.0 / 128) << j;
    EXPECT_EQ(hi * 0x1p18f, std::nearbyint(hi * 0x1p18f)) << j;
    mpfr_set_flt(v, rc, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    mpfr_sub_d(w, v, hi, MPFR_RNDN);
    EXPECT_LE(std::fabs(mpfr_get_d(w, MPFR_RNDN)), 0x1p-15) << j;
    EXPECT_EQ(slog1p_scalar_rows[3 * j + 2], mpfr_get_flt(w, MPFR_RNDN)) << j;
  }
  mpfr_clears(v, w, (mpfr_ptr)0);
}

// Small negative arguments, where 1 + x lies just below 1 and the
// high-accuracy kernel reads table row 128: every float of
// [-2^-11, -2^-26] in steps of 2039, and the binade ends, alone and in arrays
// with other elements around. The published points: -2^-24 gives -2^-24
// and -0x1.8p-20 gives -0x1.800012p-20 (MPFR).
TEST(SLog1p, SmallNegative) {
  std::vector<float> args;
  for (uint32_t u = bits(-0x1p-26f); u <= bits(-0x1p-11f); u += 2039) args.push_back(fbits(u));
  for (int e = -26; e <= -11; ++e) around(args, -std::ldexp(1.0f, e), 4);
  std::mt19937_64 rng(11);
  const std::vector<float> others = uniform<float>(rng, -0.9, 50.0, 64);
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const std::vector<float> alone = qor_test::results_alone(slot(s), args);
    qor_test::UlpRecord record;
    for (size_t i = 0; i < args.size(); ++i)
      record.add(qor_test::ulp_error_unary(alone[i], args[i], mpfr_log1p), args[i]);
    EXPECT_LE(record.max_error, kBound[s]) << slot_name(s) << " " << record.describe();
    qor_test::expect_independent_of_neighbours(slot(s), args, others, 30 + s, slot_name(s));
    EXPECT_TRUE(reports().empty());
  }
  Recording rec;
  EXPECT_EQ(run_one(slot(1), -0x1p-24f), -0x1p-24f);
  EXPECT_EQ(run_one(slot(1), -0x1.8p-20f), -0x1.800012p-20f);
  EXPECT_EQ(qor_test::reference_unary(-0x1p-24f, mpfr_log1p), -0x1p-24f);
  EXPECT_EQ(qor_test::reference_unary(-0x1.8p-20f, mpfr_log1p), -0x1.800012p-20f);
}

TEST(SLog1p, AccuracyStridedSample) {
  std::vector<float> args;
  for (uint64_t u = 0; u < 0x100000000ull; u += 16381) {
    const float x = fbits(static_cast<uint32_t>(u));
    if (x > -1.0f) args.push_back(x);
  }
  for (float p : {0.0f, 0.00024414062f, -0.00024414062f, -0.99999994f, 3.32307e+35f,
                  1.7014118e+38f, 0.41421357f, -0.29289323f, 1.0f, -0.5f, 0.009765625f})
    around(args, p, 300);
  std::vector<float> kept;
  for (float x : args)
    if (x > -1.0f) kept.push_back(x);
  check_accuracy(slot, kept, mpfr_log1p, kBound, "sLog1p");
}

}  // namespace
