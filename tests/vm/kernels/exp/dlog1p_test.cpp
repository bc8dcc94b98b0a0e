// Double log(1+x) kernels: anchors with statuses, the bounds of the vector
// path, signs of zero results, denormal modes, lengths, the table and
// accuracy against MPFR.
#include <cfloat>

#include "tests/support/vm_kernel_support.h"
#include "vm/kernels/exp/dlog1p_tables.h"

namespace {

using namespace vmtest;

Kernel<double> slot(int s) { return qor_zam_kernel_dLog1p_ttab[s]; }
constexpr double kInf = INFINITY;
const double kDefaultNaN = dbits(0xFFF8000000000000ull);

// Measured maximum errors, kept as regression bounds.
// The enhanced-performance cubic leaves about 2^-38 absolute error, many ulps
// where the result is small.
constexpr double kBound[3] = {/*LA*/ 1.51, /*HA*/ 0.68, /*EP*/ 1.85e6};

TEST(DLog1p, CostTable) {
  EXPECT_EQ(qor_zam_kernel_dLog1p_ctab[0], 21.0f);
  EXPECT_EQ(qor_zam_kernel_dLog1p_ctab[1], 24.0f);
  EXPECT_EQ(qor_zam_kernel_dLog1p_ctab[2], 18.0f);
}

struct Anchor {
  double x;
  double expected[3];  // LA, HA, EP; compared bit for bit
  int32_t status;
};

TEST(DLog1p, Anchors) {
  const double ln2 = 0.6931471805599453;
  const double m53 = -36.7368005696771;  // -53 ln 2
  const Anchor anchors[] = {
      {0.0, {0.0, 0.0, 0.0}, 0},
      // The enhanced-performance slot does not carry the sign of x: +0 for
      // -0, kept although log1p is odd, as the family fixes that value.
      {-0.0, {-0.0, -0.0, 0.0}, 0},
      {1e-300, {1e-300, 1e-300, 1e-300}, 0},
      {-1e-300, {-1e-300, -1e-300, -1e-300}, 0},
      {-0.9999999999999999, {m53, m53, m53}, 0},
      {1.0, {ln2, ln2, ln2}, 0},
      {-0.5, {-ln2, -ln2, -ln2}, 0},
      {-1.0, {-kInf, -kInf, -kInf}, ZAM_STATUS_SING},
      {-1.0000000000000002, {kDefaultNaN, kDefaultNaN, kDefaultNaN}, ZAM_STATUS_ERRDOM},
      {-kInf, {kDefaultNaN, kDefaultNaN, kDefaultNaN}, ZAM_STATUS_ERRDOM},
      {kInf, {kInf, kInf, kInf}, 0},
      {DBL_MAX, {709.782712893384, 709.782712893384, 709.782712893384}, 0},
  };
  for (const Anchor& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      const double y = run_one(slot(s), c.x);
      EXPECT_EQ(bits(y), bits(c.expected[s])) << slot_name(s) << " x=" << c.x << " got " << y;
      if (c.status == 0) {
        EXPECT_TRUE(reports().empty()) << slot_name(s) << " x=" << c.x;
      } else {
        ASSERT_EQ(reports().size(), 1u) << slot_name(s) << " x=" << c.x;
        EXPECT_EQ(reports()[0].status, c.status);
        EXPECT_EQ(reports()[0].name, "vdLog1p");
        EXPECT_EQ(rec.status(), c.status);
      }
    }
  }
}

// NaNs come back quiet; the upper bound of the vector path and the values
// on both sides of it are within the slot's bound.
TEST(DLog1p, NaNsAndUpperBound) {
  for (uint64_t pattern : {0x7FF0000000000123ull, 0xFFF8000000000456ull}) {
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      EXPECT_EQ(bits(run_one(slot(s), dbits(pattern))), pattern | 0x0008000000000000ull);
      EXPECT_TRUE(reports().empty());
    }
  }
  const double bound = 8.77779851006591e+304;
  for (double x : {bound, next_up(bound), next_down(bound), 1e306}) {
    for (int s = 0; s < 3; ++s) {
      Recording rec;
      EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(s), x), x, mpfr_log1p), kBound[s])
          << slot_name(s) << " " << x;
      EXPECT_TRUE(reports().empty());
    }
  }
}

// Flushing mode reads a subnormal argument as zero: a zero with the sign of
// x in LA and HA, +0 in EP. Without it the argument comes back.
TEST(DLog1p, DenormalModes) {
  for (double x : {1e-310, -1e-310}) {
    {
      Recording rec(ZAM_DENORMALS_FLUSH);
      EXPECT_EQ(bits(run_one(slot(0), x)), bits(std::copysign(0.0, x)));
      EXPECT_EQ(bits(run_one(slot(1), x)), bits(std::copysign(0.0, x)));
      EXPECT_EQ(bits(run_one(slot(2), x)), bits(0.0));
      EXPECT_TRUE(reports().empty());
    }
    for (uint32_t mode : {0u, ZAM_DENORMALS_KEEP}) {
      Recording rec(mode);
      for (int s = 0; s < 3; ++s) EXPECT_EQ(run_one(slot(s), x), x) << slot_name(s);
    }
  }
}

TEST(DLog1p, LengthsAndInPlace) {
  std::mt19937_64 rng(3);
  std::vector<double> pool = uniform<double>(rng, -0.999, 50.0, 11);
  pool[2] = -1.0;
  pool[5] = NAN;
  pool[7] = -3.0;
  pool[8] = 1e-310;
  pool[10] = DBL_MAX;
  for (int s = 0; s < 3; ++s) check_lengths(slot(s), pool, {2, 7}, slot_name(s));
  for (int s = 0; s < 3; ++s)
    check_lengths(slot(s), pool, {2, 7}, slot_name(s), ZAM_DENORMALS_FLUSH);
}

TEST(DLog1p, Table) {
  using namespace qor_vm::exp_tables;
  const double ln2_hi = 0.6931471805582987, ln2_lo = 1.6465949582866463e-12;
  mpfr_t v, w;
  mpfr_inits2(200, v, w, (mpfr_ptr)0);
  for (int R = 512; R <= 1024; ++R) {
    const int K = R <= 724 ? 1022 : 1023;
    const double thi = dlog1p_ha_pairs[2 * (R - 512)], tlo = dlog1p_ha_pairs[2 * (R - 512) + 1];
    mpfr_set_d(v, R / (R <= 724 ? 512.0 : 1024.0), MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);  // -ln(rho)
    // Thi + K ln2hi: a multiple of 2^-40 within 3 2^-40 of -ln(rho).
    mpfr_set_d(w, ln2_hi, MPFR_RNDN);
    mpfr_mul_si(w, w, K, MPFR_RNDN);
    mpfr_add_d(w, w, thi, MPFR_RNDN);
    const double lead = mpfr_get_d(w, MPFR_RNDN);
    EXPECT_EQ(lead * 0x1p40, std::nearbyint(lead * 0x1p40)) << R;
    mpfr_sub(w, w, v, MPFR_RNDN);
    EXPECT_LE(std::fabs(mpfr_get_d(w, MPFR_RNDN)), 3 * 0x1p-40) << R;
    // Tlo: the rest of -K (ln2hi + ln2lo) - ln(rho), rounded.
    mpfr_set_d(w, ln2_hi, MPFR_RNDN);
    mpfr_add_d(w, w, ln2_lo, MPFR_RNDN);
    mpfr_mul_si(w, w, -K, MPFR_RNDN);
    mpfr_add(w, w, v, MPFR_RNDN);
    mpfr_sub_d(w, w, thi, MPFR_RNDN);
    EXPECT_EQ(tlo, mpfr_get_d(w, MPFR_RNDN)) << R;
  }
  mpfr_clears(v, w, (mpfr_ptr)0);
}

TEST(DLog1p, AccuracyPerSlot) {
  std::mt19937_64 rng(99);
  std::vector<double> args = log_uniform<double>(rng, -1074, 1023, 40000, true);
  for (auto& x : args)
    if (x <= -1.0) x = -1.0 / x - 1.0 + 0x1p-52;  // fold into (-1, 0)
  const std::vector<double> small = uniform<double>(rng, -0.999999, 2.0, 40000);
  args.insert(args.end(), small.begin(), small.end());
  const std::vector<double> near_minus_one = log_uniform<double>(rng, -53, -10, 10000, false);
  for (double d : near_minus_one) args.push_back(-1.0 + d);
  for (double p : {0x1p-31, -0x1p-31, 0.41421356237309503, -0.29289321881345248, 1.0, -0.5,
                   8.77779851006591e+304, 2.2250738585072014e-308})
    around(args, p, 200);
  check_accuracy(slot, args, mpfr_log1p, kBound, "dLog1p", true);
}

}  // namespace
