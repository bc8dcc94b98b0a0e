// Complex float modulus and argument: the values and special lists of the
// kernels' documentation, the block rules (which elements take the scalar
// routine), lengths and in place, and the modulus routine's correct rounding.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/vm/kernels/complex_common/complex_support.h"

using namespace ctest;

extern "C" int32_t qor_zam_kernel_cAbs_LA_callout(const ComplexFloat* z, float* result);

namespace {

float cabs_slot(int s, CF z) { return one_element(qor_zam_kernel_cAbs_ttab[s], z); }

float carg_slot(int s, CF z) { return one_element(qor_zam_kernel_cArg_ttab[s], z); }

// |x + iy| correctly rounded to float.
float hypot_float(float x, float y) {
  mpfr_t a, b;
  mpfr_inits2(200, a, b, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_flt(a, x, MPFR_RNDN);
  mpfr_set_flt(b, y, MPFR_RNDN);
  mpfr_hypot(a, a, b, MPFR_RNDN);
  mpfr_t f;
  mpfr_init2(f, 24);
  mpfr_set_emin(-148);
  mpfr_set_emax(128);
  const int t = mpfr_set(f, a, MPFR_RNDN);
  mpfr_subnormalize(f, t, MPFR_RNDN);
  const float result = mpfr_get_flt(f, MPFR_RNDN);
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  mpfr_clears(a, b, f, static_cast<mpfr_ptr>(nullptr));
  return result;
}

}  // namespace

TEST(ComplexFloatAbs, Values) {
  for (int s = 0; s < 2; ++s) {
    Recording rec;
    EXPECT_EQ(cabs_slot(s, {3, 4}), 5.0f);
    EXPECT_TRUE(same_bits(cabs_slot(s, {0, 0}), 0.0f));
    EXPECT_TRUE(same_bits(cabs_slot(s, {-0.0f, -0.0f}), 0.0f));
    EXPECT_EQ(cabs_slot(s, {INFINITY, NAN}), INFINITY);
    EXPECT_EQ(cabs_slot(s, {NAN, -INFINITY}), INFINITY);
    EXPECT_TRUE(std::isnan(cabs_slot(s, {NAN, 1})));
    EXPECT_EQ(cabs_slot(s, {3e38f, 3e38f}), INFINITY);
    EXPECT_EQ(cabs_slot(s, {1e-30f, 1e-30f}), hypot_float(1e-30f, 1e-30f));
    EXPECT_EQ(cabs_slot(s, {1e-20f, 0}), 1e-20f);
    EXPECT_EQ(cabs_slot(s, {1e20f, 0}), 1e20f);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(rec.status(), 0);
  }
  Recording rec;
  EXPECT_NEAR(cabs_slot(2, {3, 4}), 5.0, 5 * 1.5 * 0x1p-12);
  EXPECT_TRUE(same_bits(cabs_slot(2, {0, 0}), 0.0f));
  EXPECT_TRUE(same_bits(cabs_slot(2, {-0.0f, -0.0f}), 0.0f));
  for (CF z : {CF{INFINITY, NAN}, CF{NAN, -INFINITY}, CF{NAN, 1}, CF{3e38f, 3e38f}, CF{1e20f, 0}})
    EXPECT_TRUE(std::isnan(cabs_slot(2, z))) << show(z);
  EXPECT_EQ(cabs_slot(2, {1e-30f, 1e-30f}), 0.0f);
  EXPECT_EQ(cabs_slot(2, {1e-20f, 0}), INFINITY);  // a subnormal sum of squares
  Recording flush(ZAM_DENORMALS_FLUSH);
  EXPECT_EQ(cabs_slot(2, {1e-20f, 0}), 0.0f);
}

// The scalar routine rounds the modulus correctly, over every exponent
// range and ratio of the parts.
TEST(ComplexFloatAbs, RoutineCorrectlyRounded) {
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<uint32_t> word(0, 0x7F7FFFFFu);
  std::uniform_int_distribution<int> gap(0, 40);
  for (int i = 0; i < 60000; ++i) {
    const float x = fbits(word(rng));
    float y = fbits(word(rng));
    if (i % 2) y = std::ldexp(x, -gap(rng)) * (1 + 0.3f * static_cast<float>(i % 7));
    const CF z{i % 3 ? x : -x, i % 5 ? y : -y};
    float got;
    qor_zam_kernel_cAbs_LA_callout(&z, &got);
    ASSERT_EQ(bits(got), bits(hypot_float(x, y))) << show(z);
  }
}

TEST(ComplexFloatAbs, Lengths) {
  std::vector<CF> pool;
  for (int i = 0; i < 17; ++i) pool.push_back({0.75f * i - 5, 2.5f - i});
  pool[4] = {0, 0};
  pool[10] = {1e-30f, 1e-30f};
  pool[16] = {INFINITY, 1};
  for (int s = 0; s < 3; ++s) check_lengths<CF, float>(qor_zam_kernel_cAbs_ttab[s], pool, "cAbs");
}

// ---- Argument ----------------------------------------------------------------------------------------
TEST(ComplexFloatArg, Values) {
  const float pi = 3.1415927f, half = 1.5707964f;
  struct Special {
    CF z;
    float want;
  } list[] = {
      {{-1, 0}, pi}, {{-1, -0.0f}, -pi}, {{1, -0.0f}, -0.0f}, {{-0.0f, -0.0f}, -pi}, {{0, -2}, -half},
      {{INFINITY, INFINITY}, 0.7853982f}, {{-INFINITY, 2}, pi}, {{-INFINITY, -INFINITY}, -2.3561945f},
      {{-1, 1e-30f}, pi}, {{1e-30f, 1}, half},
  };
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    for (const Special& c : list) EXPECT_TRUE(same_bits(carg_slot(s, c.z), c.want)) << slot_name(s) << show(c.z);
    EXPECT_TRUE(std::isnan(carg_slot(s, {NAN, 1})));
    EXPECT_TRUE(std::isnan(carg_slot(s, {1, NAN})));
    EXPECT_TRUE(reports().empty());
  }
  // 1e-30 itself: the LA kernel's product test sends the element to the
  // routine, the HA formula's interval 0 keeps it; the EP formula's
  // polynomial scales it by its leading coefficient.
  EXPECT_EQ(carg_slot(0, {1, 1e-30f}), 1e-30f);
  EXPECT_EQ(carg_slot(1, {1, 1e-30f}), 1e-30f);
  EXPECT_NEAR(carg_slot(2, {1, 1e-30f}), 0.999775e-30, 1e-36);
  // (1, 1): the pi/2 branch in the EP and LA kernels; interval 2 with t = 0
  // in the HA kernel.
  EXPECT_NEAR(carg_slot(2, {1, 1}), 0.78548, 2e-5);
  EXPECT_NEAR(carg_slot(0, {1, 1}), 0.7853981, 1e-7);
  EXPECT_EQ(carg_slot(1, {1, 1}), 0.7853982f);
}

// Which elements the EP and LA kernels hand to the routine: whole blocks.
TEST(ComplexFloatArg, BlockRules) {
  std::vector<CF> ones(8, CF{1, 1});
  std::vector<float> r(8);
  qor_zam_kernel_cArg_ttab[2](8, ones.data(), r.data());
  const float fast_ep = carg_slot(2, {1, 1});
  for (float v : r) EXPECT_EQ(v, fast_ep);
  ones[7] = {0, 1};
  qor_zam_kernel_cArg_ttab[2](8, ones.data(), r.data());
  for (int i = 0; i < 7; ++i) EXPECT_EQ(r[i], 0.7853982f);
  EXPECT_EQ(r[7], 1.5707964f);

  const float fast_la = carg_slot(0, {1, 1});
  EXPECT_NE(fast_la, 0.7853982f);
  std::vector<CF> block(8, CF{1, 1});
  qor_zam_kernel_cArg_ttab[0](8, block.data(), r.data());
  for (float v : r) EXPECT_EQ(v, fast_la);
  for (CF z : {CF{1e-6f, 1e-6f}, CF{1e5f, 1e5f}}) {
    std::vector<CF> fails(8, z);
    qor_zam_kernel_cArg_ttab[0](8, fails.data(), r.data());
    for (float v : r) EXPECT_EQ(v, 0.7853982f) << show(z);
  }
}

// Under flush-to-zero the high-accuracy argument keeps its declared bound
// against MPFR for normal results whose parts lie near the bottom of the
// range (the formula's products with the interval bounds would be flushed)
// or whose |y| lies far below |x| (the quotient's tail would be): in a long
// call with ordinary elements among them, and alone.
TEST(ComplexFloatArg, FlushModeKeepsTinyPartsAccurate) {
  std::mt19937_64 gen(31);
  std::uniform_real_distribution<double> u(0, 1);
  const auto log_part = [&](double lo, double hi) {
    return static_cast<float>(std::exp2(lo + (hi - lo) * u(gen)) * (u(gen) < 0.5 ? -1 : 1));
  };
  std::vector<CF> args = {{0x1.7b00cap-125f, 0x1.1e8dfap-125f}, {0x1.b54c1p-124f, -0x1.4812eep-125f},
                          {0x1.0ca656p+7f, 0x1.fdc07ap-97f},    {0x1.02954cp+6f, 0x1.51775cp-97f},
                          {-0x1p-100f, 0x1p-126f},              {0x1p-126f, 0x1p-126f}};
  for (int k = 0; k < 3000; ++k) {
    if (k % 3 == 0) args.push_back({log_part(-126, -100), log_part(-126, -100)});
    if (k % 3 == 1) args.push_back({log_part(-20, 10), log_part(-126, -60)});
    args.push_back({log_part(-4, 4), log_part(-4, 4)});
  }
  mpfr_t y, x, e;
  mpfr_inits2(200, y, x, e, static_cast<mpfr_ptr>(nullptr));
  const auto error = [&](CF z, float got) {
    mpfr_set_flt(y, z.im, MPFR_RNDN);
    mpfr_set_flt(x, z.re, MPFR_RNDN);
    mpfr_atan2(e, y, x, MPFR_RNDN);
    // A subnormal exact result is flushed under this mode; it is not judged.
    if (std::fabs(mpfr_get_d(e, MPFR_RNDZ)) < FLT_MIN) return 0.0;
    return qor_test::ulp_error_in(qor_test::Format::Float, got, e);
  };
  const double bound = vmtest::declared_ulps("cArg", 1);
  Recording flush(ZAM_DENORMALS_FLUSH);
  std::vector<float> out(args.size());
  qor_zam_kernel_cArg_ttab[1](static_cast<int32_t>(args.size()), args.data(), out.data());
  double worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const double err = error(args[i], out[i]);
    if (err > worst) worst = err, at = i;
  }
  EXPECT_LE(worst, bound) << show(args[at]) << " gives " << out[at];
  for (size_t i = 0; i < 6; ++i) EXPECT_LE(error(args[i], carg_slot(1, args[i])), bound) << show(args[i]);
  mpfr_clears(y, x, e, static_cast<mpfr_ptr>(nullptr));
}

TEST(ComplexFloatArg, Lengths) {
  std::vector<CF> pool;
  for (int i = 0; i < 17; ++i) pool.push_back({0.75f * i - 5, 2.5f - i});
  // The EP and LA kernels redo whole blocks that hold a special element, so
  // only ordinary pools compare with one-element calls there.
  for (int s = 0; s < 3; ++s) check_lengths<CF, float>(qor_zam_kernel_cArg_ttab[s], pool, "cArg");
  pool[5] = {0, 1};
  pool[13] = {-INFINITY, 1};
  check_lengths<CF, float>(qor_zam_kernel_cArg_ttab[1], pool, "cArg HA");
}
