// Complex double exponential: the exact values, reports and special values
// of the kernels' documentation, the range switches between the vector paths
// and the scalar routine, accuracy against GNU MPC, the flags, lengths and
// in place, callbacks and the control registers.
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

extern "C" int32_t qor_zam_kernel_zExp_LA_callout(const ComplexDouble* z, ComplexDouble* res);

namespace {

CD zexp_slot(int s, CD z) { return one_element(qor_zam_kernel_zExp_ttab[s], z); }
// Within `ulps` of want (same sign; zeros, infinities and NaNs exactly as
// matches() takes them).
bool close(double got, double want, int ulps) {
  if (!std::isfinite(want) || want == 0) return matches(got, want);
  if (std::signbit(got) != std::signbit(want) || !std::isfinite(got)) return false;
  return std::llabs(static_cast<long long>(bits(got)) - static_cast<long long>(bits(want))) <= ulps;
}
// e^x cos y and e^x sin y in long double, rounded to double.
CD reference(double x, double y) {
  const long double e = std::exp(static_cast<long double>(x));
  return {static_cast<double>(e * std::cos(static_cast<long double>(y))),
          static_cast<double>(e * std::sin(static_cast<long double>(y)))};
}

}  // namespace

// The values of the kernels' and the scalar routine's documentation.
// `slots` bit s: the case holds in slot s; ulps 0 means bit for bit.
TEST(ComplexDoubleExp, Values) {
  const double big = static_cast<double>(std::exp(710.0L) * std::cos(1.0L));
  struct Case {
    unsigned slots;
    CD z;
    double re, im;
    int ulps;
    bool reported;
  } cases[] = {
      {7, {0, 0}, 1, 0, 0, false},
      {7, {0, -0.0}, 1, -0.0, 0, false},
      {7, {-5.3, -0.0}, reference(-5.3, 0).re, -0.0, 1, false},
      {7, {3, 0}, reference(3, 0).re, 0, 1, false},
      {7, {710, 1}, big, inf, 1, true},
      {7, {1000, 0}, inf, 0, 0, false},
      {7, {800, 0}, inf, 0, 0, false},
      {7, {-1000, 1}, 0, 0, 0, false},
      {7, {2048, 1}, inf, inf, 0, true},
      {7, {-3000, -2}, -0.0, -0.0, 0, false},
      {7, {-745.2, 1}, 0, 0, 0, false},
      {7, {709, 0.5}, reference(709, 0.5).re, reference(709, 0.5).im, 1, false},
      {7, {700, 1}, reference(700, 1).re, reference(700, 1).im, 2, false},
      {7, {-511.0, 1e-100}, reference(-511, 0).re, 1.1857e-322, 1, false},
      {7, {qnan, 0}, qnan, 0, 0, false},
      {7, {qnan, 1}, qnan, qnan, 0, false},
      {7, {0, inf}, qnan, qnan, 0, false},
      {7, {1e-320, inf}, qnan, qnan, 0, false},
      {7, {1, inf}, qnan, qnan, 0, false},
      {7, {inf, qnan}, inf, qnan, 0, false},
      {7, {inf, -inf}, inf, qnan, 0, false},
      {7, {inf, 0}, inf, 0, 0, false},
      {7, {-inf, 3}, -0.0, 0, 0, false},
      {7, {-inf, -inf}, 0, -0.0, 0, false},
      {7, {-inf, qnan}, 0, 0, 0, false},
      // Large imaginary parts: the table reduction of the low-accuracy kernel.
      {5, {0, 1e22}, 0.523214785395139, -0.8522008497671888, 1, false},
      {5, {0, 1e300}, -0.5753861119575491, -0.8178819121159085, 1, false},
      {7, {0, -1e300}, -0.5753861119575491, 0.8178819121159085, 1, false},
      {5, {0.3, qnan}, qnan, qnan, 0, false},
  };
  for (int s = 0; s < 3; ++s) {
    for (const Case& c : cases) {
      if (!((c.slots >> s) & 1u)) continue;
      Recording rec;
      const CD r = zexp_slot(s, c.z);
      EXPECT_TRUE(close(r.re, c.re, c.ulps) && close(r.im, c.im, c.ulps)) << slot_name(s) << show(c.z) << show(r);
      ASSERT_EQ(reports().size(), c.reported ? 1u : 0u) << slot_name(s) << show(c.z);
      if (c.reported) {
        EXPECT_EQ(reports()[0].status, 3);
        EXPECT_EQ(reports()[0].name, "vzExp");
        EXPECT_EQ(reports()[0].a1, c.z.re);
        EXPECT_EQ(reports()[0].a1i, c.z.im);
        EXPECT_TRUE(same_bits(reports()[0].r1, r.re) && same_bits(reports()[0].r1i, r.im));
      }
    }
  }
}

// Which elements take a scalar routine: there the result is that routine's
// bit for bit.
TEST(ComplexDoubleExp, RangeSwitches) {
  Recording rec;
  for (CD z : {CD{512, 0.5}, CD{-512, 0.5}, CD{0.5, 512}, CD{0.5, -512}, CD{3, inf}})
    EXPECT_TRUE(same_bits(zexp_slot(1, z), extended(xprec_cexp, z))) << show(z);
  for (CD z : {CD{708.39599609375, 0.5}, CD{-708.39599609375, 0.5}, CD{1e300, 1e-300}}) {
    CD want;
    qor_zam_kernel_zExp_LA_callout(&z, &want);
    EXPECT_TRUE(same_bits(zexp_slot(0, z), want)) << show(z);
  }
  // Just inside the bounds: the vector paths, accurately.
  for (auto [s, z] : {std::pair{1, CD{511.99999999999994, 0.5}}, std::pair{1, CD{-2, 511.99999999999994}},
                      std::pair{0, CD{708.3959960937499, 0.5}}, std::pair{0, CD{-708.3959960937499, 0.5}}}) {
    const CD got = zexp_slot(s, z);
    const auto e = qor_test::complex_error_unary(qor_test::Format::Double, got.re, got.im, z.re, z.im, mpc_exp);
    EXPECT_LE(e.pair, 4.0) << slot_name(s) << show(z);
  }
  // One imaginary part above 65568 sends the group of four through the
  // table reduction, its infinite imaginary parts to the routine.
  std::vector<CD> group{{0.25, 3}, {0.5, 1e300}, {1, inf}, {0.3, qnan}}, out(4);
  qor_zam_kernel_zExp_ttab[0](4, group.data(), out.data());
  for (int k = 0; k < 4; ++k) {
    const CD one = zexp_slot(0, group[k]);
    if (k == 0) {
      const auto e = qor_test::complex_error_unary(qor_test::Format::Double, out[0].re, out[0].im, 0.25, 3, mpc_exp);
      EXPECT_LE(e.pair, 4.0);
    } else {
      EXPECT_TRUE(matches(out[k], one.re, one.im)) << k << show(out[k]) << show(one);
    }
  }
  ASSERT_EQ(reports().size(), 1u);  // (1e300, 1e-300) overflows
  EXPECT_EQ(reports()[0].a1, 1e300);
}

// The scalar routine: results, statuses and flags.
TEST(ComplexDoubleExp, ScalarRoutine) {
  struct Case {
    CD z;
    double re, im;
    int32_t status;
    bool underflow;
  } cases[] = {
      {{709, 0.5}, reference(709, 0.5).re, reference(709, 0.5).im, 0, false},
      {{710, 1}, static_cast<double>(std::exp(710.0L) * std::cos(1.0L)), inf, 3, false},
      {{800, 0}, inf, 0, 0, false},
      {{2048, 1}, inf, inf, 3, false},
      {{-3000, -2}, -0.0, -0.0, 0, true},
      {{-740, 0}, reference(-740, 0).re, 0, 0, true},
      {{-744, 1}, reference(-744, 1).re, reference(-744, 1).im, 0, true},
      {{-745.2, 1}, 0, 0, 0, true},
      {{inf, 0}, inf, 0, 0, false},
      {{-inf, 3}, -0.0, 0, 0, false},
      {{-inf, -inf}, 0, -0.0, 0, false},
      {{inf, -inf}, inf, qnan, 0, false},
      {{qnan, 1}, qnan, qnan, 0, false},
      {{1e-320, inf}, qnan, qnan, 0, false},
      {{0.5, -1e-310}, reference(0.5, 0).re, -1e-310 * std::exp(0.5), 0, true},
  };
  for (uint16_t cw : {uint16_t{0x037F}, uint16_t{0x007F}, uint16_t{0x0F7F}}) {
    for (const Case& c : cases) {
      CD r;
      int32_t status = 0;
      std::feclearexcept(FE_ALL_EXCEPT);
      const Registers after = under(kCsrDefault, cw, [&] { status = qor_zam_kernel_zExp_LA_callout(&c.z, &r); });
      const bool underflow = std::fetestexcept(FE_UNDERFLOW);
      EXPECT_EQ(after.x87, cw);
      EXPECT_TRUE(close(r.re, c.re, 1) && close(r.im, c.im, 1)) << cw << show(c.z) << show(r);
      EXPECT_EQ(status, c.status) << show(c.z);
      EXPECT_TRUE(underflow || !c.underflow) << show(c.z);
    }
  }
}

TEST(ComplexDoubleExp, Accuracy) {
  std::mt19937_64 gen(1812);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<CD> args;
  auto band = [&](double lo, double hi, double ylo, double yhi, int count) {
    for (int k = 0; k < count; ++k)
      args.push_back({lo + (hi - lo) * unit(gen), (unit(gen) < 0.5 ? 1 : -1) * (ylo + (yhi - ylo) * unit(gen))});
  };
  band(-10, 10, 0, 10, 2000);
  band(-708, 709.7, 0, 600, 2000);
  band(-746, -700, 0, 3, 500);   // underflow edge
  band(705, 709.9, 0, 3, 500);   // overflow edge
  band(505, 520, 0, 3, 300);     // 512
  band(-3, 3, 505, 520, 300);
  band(-3, 3, 51400, 51500, 300);  // the switch to the table reduction
  band(-3, 3, 51500, 65600, 300);
  band(-3, 3, 1e5, 1e15, 300);
  for (int k = 0; k < 800; ++k) {
    const double x = std::ldexp(unit(gen) + 0.5, -1074 + static_cast<int>(1085 * unit(gen)));
    const double y = std::ldexp(unit(gen) + 0.5, -1074 + static_cast<int>(2097 * unit(gen)));
    args.push_back({unit(gen) < 0.5 ? x : -x, unit(gen) < 0.5 ? y : -y});
  }
  const double bound_part[2] = {2, 0.51}, bound_pair[2] = {1.5, 0.7};
  check_slot_accuracy("zExp", qor_zam_kernel_zExp_ttab, 2, args, mpc_exp, bound_part, bound_pair, true);
}

TEST(ComplexDoubleExp, Lengths) {
  std::vector<CD> pool;
  for (int i = 0; i < 19; ++i) pool.push_back({0.75 * i - 7, 2.5 - 0.625 * i});
  pool[1] = {710, 1};
  pool[3] = {inf, 0};
  pool[6] = {0.5, 600};
  pool[13] = {1000, 1};
  pool[17] = {qnan, 2};
  for (int s = 0; s < 3; ++s) check_lengths<CD, CD>(qor_zam_kernel_zExp_ttab[s], pool, "zExp");
  // The group of four whose third element is 1e300 takes the table
  // reduction, so its neighbours are not compared with single calls.
  EXPECT_EQ(qor_zam_kernel_zExp_ttab[0], qor_zam_kernel_zExp_ttab[2]);
}

TEST(ComplexDoubleExp, Registers) {
  std::vector<CD> in(6, CD{0.5, 0.75}), out(6);
  in[2] = {1, 1e-310};
  // Low accuracy: the mode rule (round to nearest, flushing as the mode's
  // denormal field asks), the caller's register restored.
  for (uint32_t denormals : {0x280000u, 0x140000u}) {
    Recording rec(denormals);
    const Registers after = under(0x7F80, 0x007F, [&] { qor_zam_kernel_zExp_ttab[0](6, in.data(), out.data()); });
    EXPECT_EQ(after.csr & 0xFFC0u, 0x7F80u);
    EXPECT_EQ(after.x87, 0x007F);
    EXPECT_TRUE(same_bits(out[0], zexp_slot(0, in[0])));
    if (denormals == 0x280000u) {
      EXPECT_EQ(out[2].im, 0.0);
    } else {
      EXPECT_NE(out[2].im, 0.0);
    }
  }
  // High accuracy: the caller's SSE settings, the x87 word restored.
  const Registers after = under(0x7F80, 0x007F, [&] { qor_zam_kernel_zExp_ttab[1](6, in.data(), out.data()); });
  EXPECT_EQ(after.x87, 0x007F);
  EXPECT_EQ(after.csr & 0xFFC0u, 0x7F80u);
}

// Reports of the double kernels through a callback that replaces the result
// and one that returns non-zero.
TEST(ComplexDoubleExp, Callbacks) {
  for (int s = 0; s < 3; ++s) {
    for (bool stop : {false, true}) {
      std::vector<CD> in{{1, 1}, {0.5, 2}, {710, 1}, {2, 0}, {1, 1}}, out(5);
      Recording rec;
      action().replace = true;
      action().re = 7.5;
      action().im = -2.25;
      action().stop = stop;
      qor_zam_kernel_zExp_ttab[s](5, in.data(), out.data());
      ASSERT_EQ(reports().size(), 1u) << slot_name(s);
      EXPECT_EQ(reports()[0].index, 2);
      EXPECT_EQ(reports()[0].a1, 710.0);
      if (stop) {
        EXPECT_TRUE(std::isfinite(out[2].re) && std::isinf(out[2].im)) << slot_name(s);
      } else {
        EXPECT_TRUE(same_bits(out[2], CD{7.5, -2.25})) << slot_name(s);
      }
    }
  }
}

// Flagged lanes of the double kernels compute on zeros: exp(+inf + 0i) and
// the other special elements raise no flag.
TEST(ComplexDoubleExp, Flags) {
  for (int s = 0; s < 3; ++s) {
    for (CD z : {CD{inf, 0}, CD{-inf, 0}, CD{qnan, 0}, CD{800, 0}, CD{1, 0}}) {
      std::vector<CD> in(5, z), out(5);
      in[1] = {0.5, 1e300};  // a group with the table reduction as well
      std::feclearexcept(FE_ALL_EXCEPT);
      qor_zam_kernel_zExp_ttab[s](5, in.data(), out.data());
      const bool overflow_expected = z.re == 800;
      EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_UNDERFLOW)) << slot_name(s) << show(z);
      EXPECT_EQ(std::fetestexcept(FE_OVERFLOW) != 0, overflow_expected) << slot_name(s) << show(z);
    }
  }
}
