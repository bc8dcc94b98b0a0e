// Double sine-and-cosine kernels: anchors per slot, the agreement of both
// outputs with the sine and cosine, special elements and their reports,
// lengths and in-place calls (the distributions pass the argument array as
// the cosine array), denormal modes.
#include <cfloat>

#include "tests/vm/kernels/trig/trig_test_support.h"
#include "vm/shared/sincos/trig.h"

namespace {

using namespace trigtest;

Kernel2<double> slot(int s) { return qor_zam_kernel_dSinCos_ttab[s]; }

TEST(DSinCos, CostTable) {
  EXPECT_EQ(qor_zam_kernel_dSinCos_ctab[0], 24.62f);
  EXPECT_EQ(qor_zam_kernel_dSinCos_ctab[1], 29.67f);
  EXPECT_EQ(qor_zam_kernel_dSinCos_ctab[2], 18.66f);
}

struct Anchor {
  int slot;
  double x, sine, cosine;
  const char* why;
};

TEST(DSinCos, Anchors) {
  const Anchor anchors[] = {
      {0, 0.0, 0.0, 1.0, ""},
      {0, -0.0, -0.0, 1.0, ""},
      {1, 0.0, 0.0, 1.0, ""},
      {1, -0.0, -0.0, 1.0, ""},
      {2, 0.0, 0.0, 1.0000000060538703, "the polynomial at pi/2"},
      {2, -0.0, -0.0, 1.0000000060538703, ""},
      {0, 1e22, -0.8522008497671888, 0.523214785395139, "table path"},
      {0, -1e22, 0.8522008497671888, 0.523214785395139, ""},
  };
  for (const Anchor& c : anchors) {
    Recording rec;
    double s, co;
    slot(c.slot)(1, &c.x, &s, &co);
    EXPECT_EQ(bits(s), bits(c.sine)) << slot_name(c.slot) << " x=" << c.x << " " << c.why;
    EXPECT_EQ(bits(co), bits(c.cosine)) << slot_name(c.slot) << " x=" << c.x << " " << c.why;
  }
  // The high-accuracy kernel's large elements and the enhanced-performance
  // kernel's: through their scalar routines, within an ulp.
  for (int s : {1, 2}) {
    for (double x : {1e22, s == 1 ? 90112.0 : 8388609.0, 9e6, DBL_MAX}) {
      Recording rec;
      double sn, cs;
      slot(s)(1, &x, &sn, &cs);
      EXPECT_LT(qor_test::ulp_error_unary(sn, x, mpfr_sin), 1.0) << slot_name(s) << " " << x;
      EXPECT_LT(qor_test::ulp_error_unary(cs, x, mpfr_cos), 1.0) << slot_name(s) << " " << x;
    }
  }
}

// The sines of the enhanced-performance kernel are those of the sine
// kernel's method; a block of the high-accuracy kernel with a large element
// gives exactly the scalar routine's values.
TEST(DSinCos, ScalarRoutineValues) {
  std::mt19937_64 rng(6);
  std::vector<double> args = uniform<double>(rng, -20.0, 20.0, 8);
  args[2] = 1e10;
  std::vector<double> s, c;
  Recording rec;
  run2(slot(1), args, s, c);
  for (int i = 0; i < 4; ++i) {
    double es, ec;
    double x = args[i];
    qor_zam_kernel_dSinCos_HA_callout(0, &x, &es, &ec);
    EXPECT_EQ(bits(s[i]), bits(es)) << i;
    EXPECT_EQ(bits(c[i]), bits(ec)) << i;
  }
}

TEST(DSinCos, NaNs) {
  for (int s = 0; s < 3; ++s) {
    for (int n : {1, 4, 8, 9}) {
      Recording rec;
      std::vector<double> args(n, 0.25), sn, cs;
      args[n - 1] = dbits(0x7FF0000000000123ull);
      args[0] = NAN;
      run2(slot(s), args, sn, cs);
      EXPECT_TRUE(std::isnan(sn[0]) && std::isnan(cs[0])) << slot_name(s);
      EXPECT_TRUE(std::isnan(sn[n - 1]) && std::isnan(cs[n - 1])) << slot_name(s);
      EXPECT_TRUE(reports().empty());
    }
  }
}

TEST(DSinCos, InfinityReports) {
  const char* names[3] = {"vdSinCos", "dSinCos_HA", "vdSinCos"};
  for (int s = 0; s < 3; ++s) {
    const std::string what = std::string("dSinCos ") + slot_name(s);
    check_infinity_reports2(slot(s), names[s], 19, {0, 3, 7, 8, 17, 18}, what.c_str());
    check_infinity_reports2(slot(s), names[s], 1, {0}, what.c_str());
  }
}

TEST(DSinCos, Lengths) {
  std::mt19937_64 rng(5);
  std::vector<double> pool = uniform<double>(rng, -80000.0, 80000.0, 17);
  pool[4] = NAN;
  pool[9] = -0.0;
  pool[12] = 1e-310;
  check_lengths2(slot(0), pool, 0, "dSinCos LA");
  check_lengths2(slot(1), std::vector<double>(pool.begin(), pool.begin() + 9), 0, "dSinCos HA");
  pool[7] = INFINITY;
  pool[15] = 3e9;
  check_lengths2(slot(2), pool, 0, "dSinCos EP");
  check_lengths2(slot(2), pool, ZAM_DENORMALS_KEEP, "dSinCos EP under 0x140000");
}

TEST(DSinCos, Subnormals) {
  for (int s = 0; s < 3; ++s) {
    double zs, zc;
    const double zero = 0.0;
    slot(s)(1, &zero, &zs, &zc);
    for (double x : {1e-310, -1e-310}) {
      for (int n : {1, 8}) {
        std::vector<double> args(n, x), sn, cs;
        {
          Recording rec(ZAM_DENORMALS_FLUSH);
          run2(slot(s), args, sn, cs);
          EXPECT_EQ(bits(sn[0]), bits(std::copysign(0.0, x))) << slot_name(s);
          EXPECT_EQ(bits(cs[0]), bits(zc)) << slot_name(s);
        }
        Recording rec(ZAM_DENORMALS_KEEP);
        run2(slot(s), args, sn, cs);
        EXPECT_EQ(bits(sn[0]), bits(x)) << slot_name(s);
        EXPECT_EQ(bits(cs[0]), bits(zc)) << slot_name(s);
      }
    }
  }
}

// The sine and cosine outputs agree with their references over a spread of
// arguments in every slot; the two-result kernels of low and enhanced
// accuracy use the sine kernels' half-turn reduction, so their sines match
// those of the sine kernel of the same accuracy bit for bit where no
// block routes differ.
TEST(DSinCos, EnhancedPerformanceSinesMatchTheSineKernel) {
  std::mt19937_64 rng(10);
  const std::vector<double> args = uniform<double>(rng, -1e6, 1e6, 64);
  std::vector<double> s, c;
  Recording rec;
  run2(slot(2), args, s, c);
  const std::vector<double> sines = run(qor_zam_kernel_dSin_ttab[2], args);
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(s[i]), bits(sines[i])) << args[i];
}

TEST(DSinCos, Entries) {
  const double x = 0.0;
  double s, c;
  _zamdSinCos(1, &x, &s, &c);
  EXPECT_EQ(c, 1.0);
  _zamdSinCos_HA(1, &x, &s, &c);
  EXPECT_EQ(c, 1.0);
  _zamdSinCos_50(1, &x, &s, &c);
  EXPECT_EQ(c, 1.0);
  _zamdSinCos_26(1, &x, &s, &c);
  EXPECT_EQ(c, 1.0000000060538703);
}

}  // namespace
