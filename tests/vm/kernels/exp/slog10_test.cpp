// Float base-10 logarithm kernels: anchors with statuses, special lanes,
// denormal modes, lengths and misaligned starts, the tables against MPFR
// and accuracy over a strided sample of all floats (the whole set runs in
// the long sweep).
#include <algorithm>
#include <cfloat>

#include "tests/support/declared_bounds.h"
#include "tests/support/neighbours.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/support/nan_positions.h"
#include "tests/vm/kernels/exp/one_element_checks.h"
#include "vm/kernels/exp/slog10_tables.h"

namespace {

using namespace vmtest;

Kernel<float> slot(int s) { return qor_zam_kernel_sLog10_ttab[s]; }
constexpr float kInf = INFINITY;

// The bounds the family declares beside its kernels (the maxima of the
// all-floats sweep), which that sweep reads too.
// High accuracy: next to 1 the table rows 111 and 222 cancel the exponent
// term exactly, so the result there is the polynomial in w alone. The
// enhanced-performance quintic on [-1/3, 1/3] leaves about 2^-14 relative
// error.
const double (&kBound)[3] = vmtest::declared_slot_ulps("sLog10");

TEST(SLog10, CostTable) {
  EXPECT_EQ(qor_zam_kernel_sLog10_ctab[0], 5.82f);
  EXPECT_EQ(qor_zam_kernel_sLog10_ctab[1], 7.1f);
  EXPECT_EQ(qor_zam_kernel_sLog10_ctab[2], 3.59f);
}

TEST(SLog10, Anchors) {
  const struct {
    int slot;  // -1: every slot
    float x;
    float expected;  // bit for bit; NaN: compare with MPFR (any NaN when status 1)
    int32_t status;
  } anchors[] = {
      {-1, 1.0f, 0.0f, 0},
      {-1, 0.0f, -kInf, ZAM_STATUS_SING},
      {-1, -0.0f, -kInf, ZAM_STATUS_SING},
      {-1, -1e-40f, NAN, ZAM_STATUS_ERRDOM},
      {-1, -2.0f, NAN, ZAM_STATUS_ERRDOM},
      {-1, -kInf, NAN, ZAM_STATUS_ERRDOM},
      {-1, kInf, kInf, 0},
      {-1, 0x1p-149f, NAN, 0},
      {-1, 1e-40f, NAN, 0},
      {-1, FLT_MIN, NAN, 0},
      {-1, FLT_MAX, NAN, 0},
      {-1, 10.0f, NAN, 0},
  };
  for (const auto& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      if (c.slot >= 0 && c.slot != s) continue;
      Recording rec;
      const float y = run_one(slot(s), c.x);
      if (c.status == ZAM_STATUS_ERRDOM) {
        EXPECT_TRUE(std::isnan(y)) << call_name(s, c.x);
      } else {
        expect_value(y, c.x, c.expected, c.status, mpfr_log10, kBound[s], call_name(s, c.x));
      }
      expect_reports(rec, c.status, "vsLog10", call_name(s, c.x));
    }
  }
  for (int s = 0; s < 3; ++s) EXPECT_NEAR(run_one(slot(s), 0x1p-149f), -44.8534f, 1e-4f);
  check_float_nans_quieted(slot, 0, {0x7F800123u, 0xFFC00456u});
}

// Flushing mode reads a subnormal argument as zero: the pole, reported.
TEST(SLog10, DenormalModes) { check_flushed_subnormal_is_pole(slot, 1e-40f, mpfr_log10, kBound); }

// Every length up to two steps plus one, out of place and in place.
TEST(SLog10, LengthsAndInPlace) {
  std::mt19937_64 rng(3);
  std::vector<float> pool = log_uniform<float>(rng, -149, 127, 35, false);
  const std::vector<int32_t> reported = plant_log_specials(pool);
  for (int s = 0; s < 3; ++s) check_lengths(slot(s), pool, reported, slot_name(s));
}

// n = 17 from 0 to 3 elements past a 16-byte boundary: every element is
// computed and stored once, with its one-element value.
TEST(SLog10, MisalignedStarts) {
  std::mt19937_64 rng(4);
  const std::vector<float> pool = log_uniform<float>(rng, -100, 100, 17, false);
  alignas(16) float in[24], out[24];
  for (int s = 0; s < 3; ++s) {
    for (int offset = 0; offset < 4; ++offset) {
      for (int i = 0; i < 24; ++i) out[i] = -7.0f;
      for (int i = 0; i < 17; ++i) in[offset + i] = pool[i];
      slot(s)(17, in + offset, out + offset);
      for (int i = 0; i < 24; ++i) {
        if (i < offset || i >= offset + 17) {
          EXPECT_EQ(out[i], -7.0f) << slot_name(s) << " offset " << offset << " i " << i;
        } else {
          EXPECT_EQ(bits(out[i]), bits(run_one(slot(s), pool[i - offset])))
              << slot_name(s) << " offset " << offset << " i " << i;
        }
      }
    }
  }
}

// Every float next to 1, where the high-accuracy kernel reads table rows 111
// (just below 1) and 222 (from 1 on): within the bound alone and in arrays
// with other elements around, and exact at 1. The published points: 1 + 2^-23
// gives 0x1.bcb7bp-25 and 1 - 2^-24 gives -0x1.bcb7b2p-26 (MPFR), not 8232 and
// 16350 ulps away.
TEST(SLog10, NextToOne) {
  std::vector<float> args;
  for (float x = 0x1.ff0000p-1f; x <= 0x1.008000p+0f; x = next_up(x)) args.push_back(x);
  std::mt19937_64 rng(10);
  const std::vector<float> others = log_uniform<float>(rng, -126, 127, 64, false);
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const std::vector<float> alone = qor_test::results_alone(slot(s), args);
    qor_test::UlpRecord record;
    for (size_t i = 0; i < args.size(); ++i)
      record.add(qor_test::ulp_error_unary(alone[i], args[i], mpfr_log10), args[i]);
    EXPECT_LE(record.max_error, kBound[s]) << slot_name(s) << " " << record.describe();
    qor_test::expect_independent_of_neighbours(slot(s), args, others, 20 + s, slot_name(s));
    EXPECT_TRUE(reports().empty());
  }
  Recording rec;
  EXPECT_EQ(bits(run_one(slot(1), 1.0f)), 0u) << "log10(1) is +0";
  EXPECT_EQ(run_one(slot(1), 0x1.000002p+0f), 0x1.bcb7bp-25f);
  EXPECT_EQ(run_one(slot(1), 0x1.fffffep-1f), -0x1.bcb7b2p-26f);
  EXPECT_EQ(qor_test::reference_unary(0x1.000002p+0f, mpfr_log10), 0x1.bcb7bp-25f);
  EXPECT_EQ(qor_test::reference_unary(0x1.fffffep-1f, mpfr_log10), -0x1.bcb7b2p-26f);
}

TEST(SLog10, Tables) {
  using namespace qor_vm::exp_tables;
  const float l2h = 0.30103302001953125f, l2l = -3.0243536457419395e-06f;
  mpfr_t v, w;
  mpfr_inits2(200, v, w, (mpfr_ptr)0);
  for (int R = 111; R <= 222; ++R) {
    const float hi = slog10_ha_pairs[2 * (R - 111)], lo = slog10_ha_pairs[2 * (R - 111) + 1];
    const double lead = static_cast<double>(hi) + 118.0 * l2h;  // exact in double
    EXPECT_EQ(lead * 0x1p17, std::nearbyint(lead * 0x1p17)) << R;
    mpfr_set_d(v, 0.43359375 / R, MPFR_RNDN);
    mpfr_log10(v, v, MPFR_RNDN);
    mpfr_set_d(w, static_cast<double>(l2h) + l2l, MPFR_RNDN);  // exact
    mpfr_mul_si(w, w, -118, MPFR_RNDN);
    mpfr_add(w, w, v, MPFR_RNDN);
    mpfr_sub_d(w, w, hi, MPFR_RNDN);
    mpfr_sub_d(w, w, lo, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(w, MPFR_RNDN)), 3.2e-11) << R;
  }
  // The rows next to 1 cancel the exponent term Eb L2hi + float(Eb L2lo)
  // exactly (Eb = 126 below 1, 127 from 1 on).
  for (const auto& [R, eb] : {std::pair{111, 126.0f}, std::pair{222, 127.0f}}) {
    EXPECT_EQ(slog10_ha_pairs[2 * (R - 111)], -(eb * l2h)) << R;
    EXPECT_EQ(slog10_ha_pairs[2 * (R - 111) + 1], -(eb * l2l)) << R;
  }
  for (int j = 0; j <= 64; ++j) {
    const double q = std::nearbyint(128.0 / (1.0 + j / 64.0)) / 128.0;
    EXPECT_EQ(slog10_scalar_rows[3 * j], 111.1796875 * q) << j;
    const float hi = slog10_scalar_rows[3 * j + 1];
    EXPECT_EQ(hi * 0x1p18f, std::nearbyint(hi * 0x1p18f)) << j;
    mpfr_set_d(v, q, MPFR_RNDN);
    mpfr_log10(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    mpfr_sub_d(w, v, hi, MPFR_RNDN);
    EXPECT_EQ(slog10_scalar_rows[3 * j + 2], mpfr_get_flt(w, MPFR_RNDN)) << j;
  }
  mpfr_clears(v, w, (mpfr_ptr)0);
}

// Long calls test their blocks of 16 as a whole before the formula and read
// the lanes one by one only in a block that holds a special argument: each
// special class at every position of calls of one, two and a part of a
// third block, among ordinary arguments, gives its own value and report,
// and every other element stays within the bound of MPFR's. FLT_MIN and
// FLT_MAX are the ordinary extremes next to the test's edges.
TEST(SLog10, SpecialsAtEveryPositionOfLongCalls) {
  const struct {
    float x;
    float expected;  // bit for bit; NaN: within the bound of MPFR (any NaN when reported invalid)
    int32_t status;
  } cases[] = {
      {0.0f, -kInf, ZAM_STATUS_SING},     {-0.0f, -kInf, ZAM_STATUS_SING},
      {-1e-40f, NAN, ZAM_STATUS_ERRDOM},  {-2.0f, NAN, ZAM_STATUS_ERRDOM},
      {-FLT_MAX, NAN, ZAM_STATUS_ERRDOM}, {-kInf, NAN, ZAM_STATUS_ERRDOM},
      {kInf, kInf, 0},                    {1e-41f, NAN, 0},
      {0x1p-149f, NAN, 0},                {0x1.fffffcp-127f, NAN, 0},
      {FLT_MIN, NAN, 0},                  {FLT_MAX, NAN, 0},
  };
  std::mt19937_64 rng(11);
  const std::vector<float> pool = log_uniform<float>(rng, -10, 10, 40, false);
  std::vector<float> args(40), out(40);
  for (int s = 0; s < 3; ++s) {
    for (const int32_t n : {16, 32, 37}) {
      for (const auto& c : cases) {
        for (int32_t at = 0; at < n; ++at) {
          std::copy(pool.begin(), pool.begin() + n, args.begin());
          args[at] = c.x;
          const std::string where = call_name(s, c.x) + " n " + std::to_string(n) + " at " + std::to_string(at);
          Recording rec;
          slot(s)(n, args.data(), out.data());
          for (int32_t i = 0; i < n; ++i) {
            if (i != at) {
              EXPECT_LE(qor_test::ulp_error_unary(out[i], args[i], mpfr_log10), kBound[s]) << where << " i " << i;
            } else if (c.status == ZAM_STATUS_ERRDOM) {
              EXPECT_TRUE(std::isnan(out[i])) << where;
            } else {
              expect_value(out[i], c.x, c.expected, c.status, mpfr_log10, kBound[s], where);
            }
          }
          if (c.status == 0) {
            EXPECT_TRUE(reports().empty()) << where;
          } else {
            ASSERT_EQ(reports().size(), 1u) << where;
            EXPECT_EQ(reports()[0].status, c.status) << where;
            EXPECT_EQ(reports()[0].index, at) << where;
          }
        }
      }
    }
  }
}

// A NaN gives its argument made quiet, payload and sign kept, wherever it
// stands in the array and whatever the length, in place or not.
TEST(SLog10, NaNAtEveryPosition) {
  for (int s = 0; s < 3; ++s) check_nan_positions_quieted(slot(s), {3.0f, 0.5f, 1e3f}, slot_name(s));
}

TEST(SLog10, AccuracyStridedSample) {
  std::vector<float> args;
  for (uint64_t u = 1; u < 0x7F800000u; u += 16381) args.push_back(fbits(static_cast<uint32_t>(u)));
  for (float p : {1.0f, fbits(0x3F2AAAABu), 4.0f / 3.0f, FLT_MIN, 10.0f, 1.4142135f})
    around(args, p, 300);
  check_accuracy(slot, args, mpfr_log10, kBound, "sLog10");
}

}  // namespace
