// Complex float exponential: the exact values, reports and special values
// of the kernels' documentation, the range switches between the vector paths
// and the scalar routines, accuracy against GNU MPC, the underflow signal,
// lengths and in place, callbacks and the control registers.
#include <gtest/gtest.h>

#include <mpc.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/mpc_ulp.h"
#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/slot_accuracy.h"
#include "vm/xprec/xprec.h"

using namespace ctest;

constexpr float finf = INFINITY;
const float fnan = NAN;

namespace {

CF cexp_slot(int s, CF z) { return one_element(qor_zam_kernel_cExp_ttab[s], z); }

}  // namespace

// The documented values: signs of zero, overflow with and without reports,
// underflow to zero, infinities and NaNs (C99 Annex G's table for cexp).
// `slots` bit s: the case holds in slot s. Finite nonzero parts are checked
// within one ulp of the long double value; zeros marked `any_sign` are zeros
// of unspecified sign in Annex G.
bool part_ok(float got, double want, bool any_sign) {
  if (std::isnan(want)) return std::isnan(got);
  if (want == 0 && any_sign) return got == 0.0f;
  if (std::isfinite(want) && want != 0) {
    const float w = static_cast<float>(want);
    return got == w || got == std::nextafter(w, 0.0f) || got == std::nextafter(w, 2 * w);
  }
  return bits(got) == bits(static_cast<float>(want));
}

TEST(ComplexFloatExp, Values) {
  const long double e89 = std::exp(89.0L), e3 = std::exp(3.0L);
  struct Case {
    unsigned slots;
    CF z;
    double re, im;
    bool reported, any_sign;
  } cases[] = {
      {7, {0, 0}, 1, 0, false, false},
      {7, {0, -0.0f}, 1, -0.0, false, false},
      {7, {3, -0.0f}, static_cast<double>(e3), -0.0, false, false},
      {7, {-3, 0}, static_cast<double>(1 / e3), 0, false, false},
      {7, {89, 0}, inf, 0, false, false},
      {7, {-200, 1}, 0, 0, false, false},
      // The high-accuracy vector path overflows here without a report; low
      // accuracy takes the scalar routine, which reports.
      {2, {100, 1}, inf, inf, false, false},
      {5, {100, 1}, inf, inf, true, false},
      {2, {100, 0}, inf, 0, false, false},
      {7, {600, 1}, inf, inf, true, false},
      {5, {89, 1}, static_cast<double>(e89 * std::cos(1.0L)), inf, true, false},
      {2, {89, 1}, static_cast<double>(e89 * std::cos(1.0L)), inf, false, false},
      {7, {finf, 0}, inf, 0, false, false},
      {7, {finf, -0.0f}, inf, -0.0, false, false},
      {7, {finf, 2}, -inf, inf, false, false},
      {7, {-finf, 2}, -0.0, 0, false, false},
      {7, {-finf, -2}, -0.0, -0.0, false, false},
      {7, {1, finf}, qnan, qnan, false, false},
      {7, {1, fnan}, qnan, qnan, false, false},
      {7, {fnan, 0}, qnan, 0, false, false},
      {7, {fnan, -0.0f}, qnan, -0.0, false, false},
      {7, {fnan, 1}, qnan, qnan, false, false},
      {7, {finf, fnan}, inf, qnan, false, true},
      {7, {-finf, fnan}, 0, 0, false, true},
      {7, {-finf, finf}, 0, 0, false, true},
  };
  for (int s = 0; s < 3; ++s) {
    for (const Case& k : cases) {
      if (!((k.slots >> s) & 1u)) continue;
      Recording rec;
      const CF r = cexp_slot(s, k.z);
      const bool inf_any = k.any_sign && std::isinf(k.re);
      EXPECT_TRUE((inf_any ? std::isinf(r.re) : part_ok(r.re, k.re, k.any_sign)) && part_ok(r.im, k.im, k.any_sign))
          << slot_name(s) << show(k.z) << show(r);
      ASSERT_EQ(reports().size(), k.reported ? 1u : 0u) << slot_name(s) << show(k.z);
      if (k.reported) {
        EXPECT_EQ(reports()[0].status, 3);
        EXPECT_EQ(reports()[0].index, 0);
        EXPECT_EQ(reports()[0].name, "vcExp");
        EXPECT_EQ(reports()[0].a1, k.z.re);
        EXPECT_EQ(reports()[0].a1i, k.z.im);
        EXPECT_EQ(reports()[0].r1, static_cast<double>(r.re));
        EXPECT_EQ(reports()[0].r1i, static_cast<double>(r.im));
        EXPECT_EQ(rec.status(), 3);
      }
    }
  }
  // Low accuracy: 88 + 1i takes the scalar routine and stays finite.
  Recording rec;
  const CF r = cexp_slot(0, {88, 1});
  EXPECT_TRUE(std::isfinite(r.re) && std::isfinite(r.im));
  EXPECT_TRUE(same_bits(r, extended_narrowed(xprec_cexp, {88, 1})));
  EXPECT_TRUE(reports().empty());
}

// exp(+inf + 0i) and the other special lanes raise nothing (their parts are
// zeroed before the vector arithmetic); an overflowing element raises
// overflow.
TEST(ComplexFloatExp, Flags) {
  for (int s = 0; s < 3; ++s) {
    for (CF z : {CF{INFINITY, 0}, CF{-INFINITY, 0}, CF{NAN, 0}, CF{0, 0}, CF{1, 0}}) {
      std::vector<CF> in(5, z), out(5);
      std::feclearexcept(FE_ALL_EXCEPT);
      qor_zam_kernel_cExp_ttab[s](5, in.data(), out.data());
      EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW))
          << slot_name(s) << show(z);
    }
  }
}

// Which elements take the scalar routine: there the result is the routine's
// narrowed value bit for bit.
TEST(ComplexFloatExp, RangeSwitches) {
  const float above_10000 = std::nextafter(10000.0f, INFINITY);
  struct Case {
    int slot;
    CF z;
    bool routine;
  } cases[] = {
      {1, {0.5f, 512}, true},      {1, {512, 0.25f}, true},     {1, {-512, 0.25f}, true},
      {1, {0.5f, -512}, true},     {0, {88, 1}, true},          {0, {0.5f, above_10000}, true},
      {0, {-87.5f, 1}, true},      {2, {0.5f, -above_10000}, true},
  };
  Recording rec;
  for (const Case& c : cases) {
    const CF got = cexp_slot(c.slot, c.z);
    EXPECT_TRUE(same_bits(got, extended_narrowed(xprec_cexp, c.z))) << slot_name(c.slot) << show(c.z) << show(got);
  }
  // The inside of each bound stays on the vector path, accurately.
  for (const Case& c : {Case{1, {0.5f, 511.5f}, false}, Case{1, {-511.5f, 3}, false},
                        Case{0, {0.5f, 10000}, false}, Case{0, {87.3365478515625f, 1}, false},
                        Case{0, {-87.3365478515625f, 0.5f}, false}}) {
    const CF got = cexp_slot(c.slot, c.z);
    const auto e = qor_test::complex_error_unary(qor_test::Format::Float, got.re, got.im, c.z.re, c.z.im, mpc_exp);
    EXPECT_LE(e.pair, c.slot == 1 ? 1.0 : 4.0) << slot_name(c.slot) << show(c.z);
  }
}

// Accuracy against MPC: random arguments over the whole range plus bands
// around every switch of the kernels and the overflow and underflow edges.
TEST(ComplexFloatExp, Accuracy) {
  std::mt19937_64 gen(18);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<CF> args;
  auto band = [&](double lo, double hi, double ylo, double yhi, int count) {
    for (int k = 0; k < count; ++k) {
      const float x = static_cast<float>(lo + (hi - lo) * unit(gen));
      const float y = static_cast<float>(ylo + (yhi - ylo) * unit(gen));
      args.push_back({x, unit(gen) < 0.5 ? y : -y});
    }
  };
  band(-10, 10, 0, 10, 3000);
  band(-87.5, 88.8, 0, 600, 3000);
  band(-104, -86, 0, 3, 800);         // underflow edge
  band(86.5, 88.8, 0, 3, 800);        // overflow edge
  band(-3, 3, 500, 520, 600);         // 512
  band(-3, 3, 9990, 10010, 600);      // 10000
  band(-3, 3, 1e4, 1e7, 400);
  band(-3, 3, 1e7, 3e38, 200);
  band(-5, 5, 0, 1e-30, 300);
  for (int k = 0; k < 600; ++k) {
    const float x = static_cast<float>(std::ldexp(unit(gen) + 0.5, -150 + static_cast<int>(160 * unit(gen))));
    const float y = static_cast<float>(std::ldexp(unit(gen) + 0.5, -150 + static_cast<int>(277 * unit(gen))));
    args.push_back({unit(gen) < 0.5 ? x : -x, unit(gen) < 0.5 ? y : -y});
  }
  // Regression bounds: the measured maxima, rounded up.
  const double bound_part[3] = {3, 0.51, 3}, bound_pair[3] = {2, 0.7, 2};
  check_slot_accuracy("cExp", qor_zam_kernel_cExp_ttab, 3, args, mpc_exp, bound_part, bound_pair, true);
}

TEST(ComplexFloatExp, Lengths) {
  std::vector<CF> pool;
  for (int i = 0; i < 37; ++i) pool.push_back({0.75f * i - 13, 2.5f - 0.625f * i});
  pool[1] = {600, 1};
  pool[5] = {INFINITY, 0};
  pool[6] = {100, 1};
  pool[17] = {0.5f, 20000};
  pool[18] = {89, 1};
  pool[35] = {NAN, 2};
  for (int s = 0; s < 3; ++s) check_lengths<CF, CF>(qor_zam_kernel_cExp_ttab[s], pool, "cExp");
  EXPECT_EQ(qor_zam_kernel_cExp_ttab[0], qor_zam_kernel_cExp_ttab[2]);
}

// A callback that replaces the result is seen in r; one that returns
// non-zero leaves the kernel's own.
TEST(ComplexFloatExp, Callbacks) {
  for (int s = 0; s < 3; ++s) {
    for (bool stop : {false, true}) {
      std::vector<CF> in{{1, 1}, {600, 1}, {2, 0}}, out(3);
      Recording rec;
      action().replace = true;
      action().re = 7.5;
      action().im = -2.25;
      action().stop = stop;
      qor_zam_kernel_cExp_ttab[s](3, in.data(), out.data());
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].index, 1);
      if (stop)
        EXPECT_TRUE(same_bits(out[1], CF{INFINITY, INFINITY}));
      else
        EXPECT_TRUE(same_bits(out[1], CF{7.5f, -2.25f}));
    }
  }
}

// x87 precision 64 during the call, the caller's word afterwards; the SSE
// register is the caller's throughout (round toward zero applies).
TEST(ComplexFloatExp, Registers) {
  for (int s = 0; s < 3; ++s) {
    for (uint16_t cw : {uint16_t{0x037F}, uint16_t{0x027F}, uint16_t{0x0C7F}}) {
      std::vector<CF> in(6, CF{0.5f, 0.75f}), out(6);
      in[5] = {1, 20000};  // the scalar routine in both kernels
      CF want;
      const Registers after = under(0x7F80, cw, [&] {
        qor_zam_kernel_cExp_ttab[s](6, in.data(), out.data());
        want = extended_narrowed(xprec_cexp, in[5]);
      });
      EXPECT_EQ(after.x87, cw);
      EXPECT_EQ(after.csr & 0xFFC0u, 0x7F80u);
      EXPECT_TRUE(same_bits(out[5], want)) << slot_name(s) << cw << show(out[5]) << show(want);
    }
  }
}

// The narrowing scalar routine of the float kernels raises underflow for a
// subnormal part.
TEST(ComplexFloatExp, UnderflowSignal) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const CF r = cexp_slot(0, {-100, 1});  // |x| > 87.34: the scalar routine
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
  EXPECT_GT(r.re, 0.0f);
  EXPECT_LT(r.re, FLT_MIN);
}
