// Complex routines: anchors, special values (the IEEE complex conventions as
// an independent check) and agreement with GNU MPC in double ulps.
#include <gtest/gtest.h>
#include <mpc.h>

#include <cfenv>
#include <cmath>
#include <random>

#include "tests/support/error_measure.h"
#include "ulp.h"
#include "xprec_support.h"

using namespace xprec_test;

namespace {

using Cfun = ComplexDouble* (*)(ComplexDouble*, const ComplexDouble*);
using MpcFun = int (*)(mpc_ptr, mpc_srcptr, mpc_rnd_t);
constexpr double inf = INFINITY;
// A NaN operand. It has to reach the routines as an input and stand in the tables as an expected
// value, where same() matches it by kind and not by payload or sign.
const double nan_d = std::nan("");
constexpr double pi = 3.141592653589793, pio2 = 1.5707963267948966, pio4 = 0.7853981633974483;

// Calls a routine through its pointer interface, with separate input and output objects. The parts
// are set directly and not built as x + i*y, because that arithmetic could lose the sign of a zero
// or turn an infinity into a NaN, and many table rows depend on exactly those inputs.
ComplexDouble eval(Cfun f, double x, double y) {
  ComplexDouble z{x, y}, r;
  f(&r, &z);
  return r;
}

// Same value, zeros by sign, any NaN matching any NaN.
bool same(double got, double want) {
  // NaN is tested first because it compares unequal to everything, itself included.
  if (std::isnan(want)) return std::isnan(got);
  // The == operator treats 0.0 and -0.0 as equal, so the sign bit is compared separately. The sign
  // of a zero is part of the expected result on a branch cut.
  if (want == 0) return got == 0 && std::signbit(got) == std::signbit(want);
  // Infinities end up here and match only with the same sign.
  return got == want;
}
// Allows a relative error of 4.6e-16, between two and about four double ulps depending on where
// the value lies in its binade. For a want of 5e-324 the allowance underflows to zero, so the
// smallest subnormal must match exactly. NaN, infinite and zero wants go to same(): against an
// infinite want the tolerance would itself be infinite and let a finite result pass, and against
// zero the sign would be lost.
bool close(double got, double want) {
  if (std::isnan(want) || std::isinf(want) || want == 0) return same(got, want);
  return std::fabs(got - want) <= 2 * std::fabs(want) * 2.3e-16;
}

// One input x + iy of a routine with the expected real and imaginary parts. The name serves only
// the failure message.
struct Anchor {
  const char* name;
  Cfun f;
  double x, y, re, im;
};

int mpc_log10_wrap(mpc_ptr r, mpc_srcptr a, mpc_rnd_t m) { return mpc_log10(r, a, m); }

}  // namespace

// Checks known values in two ways: the one-argument routines run through a table compared with
// close(), then the two-argument power is checked with its own, differently shaped tolerance.
TEST(XprecComplex, Anchors) {
  // Several rows differ only in the sign of a zero, which selects the side of a branch cut:
  // cacos(2, 0.0) has imaginary part -1.3169..., cacos(2, -0.0) has +1.3169.... Others need care
  // with range or cancellation. In cexp(710, pi/2), e^710 is about 2.2e308, past the double range,
  // yet its product with cos y, about 6.1e-17, is the finite 1.37e292. In clog(1, 1e-8) the real
  // part is y^2/2 = 5e-17, which is lost if 1 + y^2 is rounded to double first.
  const Anchor anchors[] = {
      {"casinh", xprec_casinh, 0.5, 0.5, 0.5306375309525179, 0.4522784471511907},
      {"casinh", xprec_casinh, 0, 2, 1.3169578969248168, pio2},
      {"casinh", xprec_casinh, -0.0, 0.5, -0.0, 0.5235987755982989},
      {"casinh", xprec_casinh, 1e300, 1e300, 691.8152486690536, 0.7853981633974483},
      {"casinh", xprec_casinh, 0.5, 5e-324, 0.48121182505960347, 5e-324},
      {"cacos", xprec_cacos, 2, 0.0, 0.0, -1.3169578969248168},
      {"cacos", xprec_cacos, 2, -0.0, 0.0, 1.3169578969248168},
      {"cacos", xprec_cacos, -2, 0.0, pi, -1.3169578969248168},
      {"cacos", xprec_cacos, 0.5, 0.0, 1.0471975511965979, -0.0},
      {"cacos", xprec_cacos, 0, 2, pio2, -1.4436354751788103},
      {"cacos", xprec_cacos, -2, 2, 2.3250454714929427, -1.7343245214879663},
      {"cacosh", xprec_cacosh, 0.5, 0.0, 0.0, 1.0471975511965979},
      {"cacosh", xprec_cacosh, 0.5, -0.0, 0.0, -1.0471975511965979},
      {"cacosh", xprec_cacosh, -2, 0.0, 1.3169578969248168, pi},
      {"cacosh", xprec_cacosh, -0.0, -0.0, 0.0, -pio2},
      {"catanh", xprec_catanh, 2, 0.0, 0.5493061443340549, pio2},
      {"catanh", xprec_catanh, 1, 5e-324, 372.5666095509706, pio4},
      {"catanh", xprec_catanh, 0.5, 0.5, 0.40235947810852507, 0.5535743588970452},
      {"catanh", xprec_catanh, 5e-324, 1, 0.0, pio4},
      {"catan", xprec_catan, 2, 0.0, 1.1071487177940904, 0.0},
      {"ccosh", xprec_ccosh, 0.5, 5e-324, 1.1276259652063807, 5e-324},
      {"csinh", xprec_csinh, 0.0, 2, -0.0, 0.9092974268256817},
      {"csinh", xprec_csinh, 5e-324, 2, -0.0, 0.9092974268256817},
      {"ctanh", xprec_ctanh, 0.0, 2, 0.0, -2.185039863261519},
      {"ctanh", xprec_ctanh, 600, 0.5, 1, 0.0},
      {"cexp", xprec_cexp, 710, 1.5707963267948966, 1.3679272698459396e292, inf},
      {"cexp", xprec_cexp, 1.5, 5e-324, 4.4816890703380645, 2e-323},
      {"clog", xprec_clog, 0.6, 0.8, 2.2204460492503132e-17, 0.9272952180016122},
      {"clog", xprec_clog, 0.8, 0.6, 2.2204460492503132e-17, 0.6435011087932844},
      {"clog", xprec_clog, 1, 1e-8, 5e-17, 1e-8},
      {"clog", xprec_clog, 0.7071067811865476, 0.7071067811865475, -1.014653635756952e-17, 0.7853981633974483},
      {"clog10", xprec_clog10, inf, inf, inf, 0.34109408846046035},
      {"clog10", xprec_clog10, -0.0, 0.0, -inf, 1.3643763538418414},
      {"clog10", xprec_clog10, 1.5, 5e-324, 0.17609125905568124, 0.0},
      {"csqrt", xprec_csqrt, -2, 0.0, 0.0, 1.4142135623730951},
      {"csqrt", xprec_csqrt, -2, -0.0, 0.0, -1.4142135623730951},
      {"csqrt", xprec_csqrt, 2, -0.0, 1.4142135623730951, -0.0},
      {"csqrt", xprec_csqrt, 0.0, 2, 1, 1},
      {"csqrt", xprec_csqrt, -2, 2, 0.6435942529055826, 1.5537739740300374},
  };
  for (const Anchor& a : anchors) {
    ComplexDouble r = eval(a.f, a.x, a.y);
    EXPECT_TRUE(close(r.re, a.re) && close(r.im, a.im))
        << a.name << "(" << a.x << ", " << a.y << ") = " << r.re << ", " << r.im;
  }
  // cpow is exp(y log x) with log x, y log x and the exponential in 80-bit
  // arithmetic for finite arguments: the exact powers come out exact, and a
  // part that is exactly zero comes out far below the other's last place
  // (the 80-bit pi/2 is not pi/2).
  struct Pow {
    // Base xr + i*xi, exponent yr + i*yi, then the expected parts of the power.
    double xr, xi, yr, yi, re, im;
  } pows[] = {
      {2, 0, 3, 0, 8, 0},
      {10, 0, 300, 0, 1e300, 0},
      {0, 0, 2, 0, 0, 0},
      {-1, 0, 0.5, 0, 0, 1},
      {-1, -0.0, 0.5, 0, 0, -1},
      {3, 4, 0, 0, 1, 0},
      {3, 4, 2, 0, -7, 24},
  };
  // A zero want is tested by size alone, so unlike close() either sign of zero passes. Otherwise
  // the allowance of 2^-53 of the value is less than the gap to the next double, except just below
  // a power of two. For 24 it is about 2.7e-15 against a spacing of 3.6e-15, so only 24 itself
  // passes.
  const auto near = [](double got, double want) {
    return want == 0 ? std::fabs(got) < 1e-19 : std::fabs(got - want) <= std::fabs(want) * 0x1p-53;
  };
  // The two rows for the square root of -1 differ in the sign of the base's zero imaginary part.
  // It makes the logarithm's argument pi or -pi, and so the result i or -i.
  for (const Pow& p : pows) {
    ComplexDouble x{p.xr, p.xi}, y{p.yr, p.yi}, r;
    xprec_cpow(&r, &x, &y);
    EXPECT_TRUE(near(r.re, p.re) && near(r.im, p.im)) << p.xr << "^" << p.yr << " = " << r.re << ", " << r.im;
  }
  // Zero to the power zero is NaN in both parts here, not 1: the logarithm of zero is -inf, and
  // multiplying it by a zero exponent gives NaN.
  ComplexDouble x0{0, 0}, y0{0, 0}, r;
  xprec_cpow(&r, &x0, &y0);
  EXPECT_TRUE(std::isnan(r.re) && std::isnan(r.im));
  // With exponent -2 the product with -inf has real part +inf, while -inf times the zero parts
  // leaves the imaginary part NaN. An infinite size with no known angle follows, so only the real
  // part's infinity is required, not its sign.
  ComplexDouble ym2{-2, 0};
  xprec_cpow(&r, &x0, &ym2);
  EXPECT_TRUE(std::isinf(r.re) && std::isnan(r.im));
}

TEST(XprecComplex, SpecialValues) {
  // An integer 0 in a row converts to +0.0. A negative zero must be written -0.0, since the
  // integer -0 is plain 0 and would quietly test the other side of a cut. The zero, infinite and
  // NaN wants all go through same(), so their signs are checked too, except a NaN's.
  const Anchor cases[] = {
      {"casinh", xprec_casinh, 1, inf, inf, pio2},       {"casinh", xprec_casinh, -1, -inf, -inf, -pio2},
      {"casinh", xprec_casinh, inf, 1, inf, 0},          {"casinh", xprec_casinh, -inf, -1, -inf, -0.0},
      {"casinh", xprec_casinh, inf, inf, inf, pio4},     {"casinh", xprec_casinh, nan_d, inf, inf, nan_d},
      {"casinh", xprec_casinh, nan_d, -0.0, nan_d, -0.0}, {"casinh", xprec_casinh, -inf, nan_d, -inf, nan_d},
      {"casinh", xprec_casinh, 1, nan_d, nan_d, nan_d},
      {"cacos", xprec_cacos, 0, 0, pio2, -0.0},          {"cacos", xprec_cacos, -0.0, -0.0, pio2, 0.0},
      {"cacos", xprec_cacos, 1, inf, pio2, -inf},        {"cacos", xprec_cacos, -inf, 1, pi, -inf},
      {"cacos", xprec_cacos, inf, -1, 0, inf},           {"cacos", xprec_cacos, -inf, inf, 2.356194490192345, -inf},
      {"cacos", xprec_cacos, inf, nan_d, nan_d, inf},    {"cacos", xprec_cacos, nan_d, inf, nan_d, -inf},
      {"cacos", xprec_cacos, 0, nan_d, pio2, nan_d},
      {"cacosh", xprec_cacosh, 0, 0, 0, pio2},           {"cacosh", xprec_cacosh, -inf, 1, inf, pi},
      {"cacosh", xprec_cacosh, -inf, -inf, inf, -2.356194490192345}, {"cacosh", xprec_cacosh, nan_d, inf, inf, nan_d},
      {"cacosh", xprec_cacosh, 1, -inf, inf, -pio2},
      {"catanh", xprec_catanh, 0, 0, 0, 0},              {"catanh", xprec_catanh, -1, inf, -0.0, pio2},
      {"catanh", xprec_catanh, -inf, 1, -0.0, pio2},     {"catanh", xprec_catanh, inf, -inf, 0, -pio2},
      {"catanh", xprec_catanh, nan_d, -inf, 0, -pio2},   {"catanh", xprec_catanh, -inf, nan_d, -0.0, nan_d},
      {"catanh", xprec_catanh, -0.0, nan_d, -0.0, nan_d}, {"catanh", xprec_catanh, 1, 0, inf, 0},
      {"catanh", xprec_catanh, -1, -0.0, -inf, -0.0},
      {"catan", xprec_catan, 0, 1, 0, inf},
      {"ccosh", xprec_ccosh, 0, 0, 1, 0},                {"ccosh", xprec_ccosh, -0.0, 0, 1, -0.0},
      {"ccosh", xprec_ccosh, 0, inf, nan_d, 0},          {"ccosh", xprec_ccosh, 0, -inf, nan_d, -0.0},
      {"ccosh", xprec_ccosh, 0, nan_d, nan_d, -0.0},     {"ccosh", xprec_ccosh, inf, -0.0, inf, -0.0},
      {"ccosh", xprec_ccosh, -inf, 0, inf, -0.0},        {"ccosh", xprec_ccosh, inf, 2, -inf, inf},
      {"ccosh", xprec_ccosh, -inf, 0.5, inf, -inf},      {"ccosh", xprec_ccosh, inf, inf, inf, nan_d},
      {"ccosh", xprec_ccosh, nan_d, -0.0, nan_d, -0.0},  {"ccosh", xprec_ccosh, 0.5, inf, nan_d, nan_d},
      {"ccosh", xprec_ccosh, 3000, 0.5, inf, inf},
      {"csinh", xprec_csinh, -0.0, -0.0, -0.0, -0.0},    {"csinh", xprec_csinh, -0.0, inf, -0.0, nan_d},
      {"csinh", xprec_csinh, -inf, 0.5, -inf, inf},      {"csinh", xprec_csinh, inf, 2, -inf, inf},
      {"ctanh", xprec_ctanh, -0.0, 0, -0.0, 0},          {"ctanh", xprec_ctanh, inf, 2, 1, -0.0},
      {"ctanh", xprec_ctanh, -inf, nan_d, -1, 0},        {"ctanh", xprec_ctanh, 600, -0.0, 1, -0.0},
      {"ctanh", xprec_ctanh, 0.5, inf, nan_d, nan_d},    {"ctanh", xprec_ctanh, nan_d, -0.0, nan_d, -0.0},
      {"ccos", xprec_ccos, 0, 0, 1, -0.0},               {"ccos", xprec_ccos, 0.5, inf, inf, -inf},
      {"ccos", xprec_ccos, inf, 0, nan_d, -0.0},
      {"cexp", xprec_cexp, 0, -0.0, 1, -0.0},            {"cexp", xprec_cexp, inf, -0.0, inf, -0.0},
      {"cexp", xprec_cexp, -inf, 1.5, 0, 0},             {"cexp", xprec_cexp, -inf, -1.5, 0, -0.0},
      {"cexp", xprec_cexp, -inf, 3000, -0.0, 0},         {"cexp", xprec_cexp, inf, 3000, -inf, inf},
      {"cexp", xprec_cexp, inf, inf, inf, nan_d},        {"cexp", xprec_cexp, -inf, -inf, 0, -0.0},
      {"cexp", xprec_cexp, -inf, nan_d, 0, 0},           {"cexp", xprec_cexp, nan_d, -0.0, nan_d, -0.0},
      {"cexp", xprec_cexp, 1.5, inf, nan_d, nan_d},      {"cexp", xprec_cexp, 3000, 1.5, inf, inf},
      {"cexp", xprec_cexp, -3000, 1.5, 0, 0},
      {"clog", xprec_clog, 0, -0.0, -inf, -0.0},         {"clog", xprec_clog, -0.0, 0, -inf, pi},
      {"clog", xprec_clog, -inf, -inf, inf, -2.356194490192345}, {"clog", xprec_clog, nan_d, -inf, inf, nan_d},
      {"clog", xprec_clog, inf, nan_d, inf, nan_d},      {"clog", xprec_clog, 1.5, nan_d, nan_d, nan_d},
      {"csqrt", xprec_csqrt, -inf, nan_d, nan_d, inf},   {"csqrt", xprec_csqrt, nan_d, -inf, inf, -inf},
      {"csqrt", xprec_csqrt, 0, -0.0, 0, -0.0},          {"csqrt", xprec_csqrt, inf, -1, inf, -0.0},
      {"csqrt", xprec_csqrt, -inf, -1, 0, -inf},
  };
  for (const Anchor& a : cases) {
    ComplexDouble r = eval(a.f, a.x, a.y);
    EXPECT_TRUE(close(r.re, a.re) && close(r.im, a.im))
        << a.name << "(" << a.x << ", " << a.y << ") = " << r.re << ", " << r.im;
  }
  // An input and the one floating-point exception it must raise. For example, e^3000 is about
  // 10^1303, far past the largest double, and the imaginary part of ctanh(600 + 0.5i) is about
  // 10^-521, below the smallest subnormal.
  struct Flag {
    Cfun f;
    double x, y;
    int flag;
  } flags[] = {
      {xprec_catanh, 1, 0, FE_DIVBYZERO}, {xprec_clog, 0, 0, FE_DIVBYZERO}, {xprec_cexp, 3000, 1.5, FE_OVERFLOW},
      {xprec_cexp, -3000, 1.5, FE_UNDERFLOW}, {xprec_cexp, 1.5, inf, FE_INVALID}, {xprec_ccosh, 3000, 0.5, FE_OVERFLOW},
      {xprec_ctanh, 600, 0.5, FE_UNDERFLOW}, {xprec_casinh, 0.5, 5e-324, FE_UNDERFLOW},
      {xprec_clog10, 1.5, 5e-324, FE_UNDERFLOW}, {xprec_catan, 0, 1, FE_DIVBYZERO},
  };
  for (const Flag& f : flags) {
    // Exception flags are sticky, so they are cleared before each call. Without this, a flag
    // raised by an earlier row would satisfy a later one.
    std::feclearexcept(FE_ALL_EXCEPT);
    (void)eval(f.f, f.x, f.y);
    // Only the named flag is required. Others, such as inexact, may be set as well.
    EXPECT_TRUE(std::fetestexcept(f.flag)) << f.x << " " << f.y;
  }
}

// Agreement with MPC (correctly rounded) in double ulps, over a spread of
// magnitudes and all four quadrants.
TEST(XprecComplex, AgreesWithMpc) {
  // A routine, its MPC reference, and how to sample and judge it. The error is taken against a
  // reference that is not rounded to double, so even a perfectly rounded result can be off by 0.5
  // ulp. A bound of 0.51 leaves one hundredth of an ulp for the routine's own error.
  struct Case {
    const char* name;
    Cfun f;
    MpcFun ref;
    // The random factor is at most 1 in size and the exponent is cut to an integer within this
    // range. A range of 9 therefore keeps |x| within 512, where e^|x| is about 10^222 and still
    // fits a double, so a larger value for the exponential family can run into overflow.
    double range;  // log2 spread of the arguments
    double bound;
  } cases[] = {
      {"cexp", xprec_cexp, mpc_exp, 9, 0.51},      {"clog", xprec_clog, mpc_log, 40, 0.51},
      {"clog10", xprec_clog10, mpc_log10_wrap, 40, 0.51},
      {"csqrt", xprec_csqrt, mpc_sqrt, 60, 0.51},  {"ccosh", xprec_ccosh, mpc_cosh, 9, 0.51},
      {"csinh", xprec_csinh, mpc_sinh, 9, 0.51},   {"ctanh", xprec_ctanh, mpc_tanh, 9, 0.51},
      {"ccos", xprec_ccos, mpc_cos, 9, 0.51},      {"csin", xprec_csin, mpc_sin, 9, 0.51},
      {"ctan", xprec_ctan, mpc_tan, 9, 0.51},      {"cacos", xprec_cacos, mpc_acos, 30, 0.51},
      {"cacosh", xprec_cacosh, mpc_acosh, 30, 0.51}, {"casin", xprec_casin, mpc_asin, 30, 0.51},
      {"casinh", xprec_casinh, mpc_asinh, 30, 0.51}, {"catan", xprec_catan, mpc_atan, 30, 0.51},
      {"catanh", xprec_catanh, mpc_atanh, 30, 0.51},
  };
  mpc_t a, r;
  // 53 bits hold a normal double exactly, so the reference sees the same argument as the routine.
  mpc_init2(a, 53);
  // With 75 bits more than a double, the reference's own rounding is negligible in double ulps.
  mpc_init2(r, 128);
  for (const Case& c : cases) {
    // Seeding again for each routine makes its samples repeatable and independent of its place in
    // the table.
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> u(-1, 1);
    double worst = 0, wx = 0, wy = 0;
    // Of the 4000 points, 500 lie close to the diagonal, 500 on the unit circle, and the other
    // 3000 have independent parts.
    for (int i = 0; i < 4000; ++i) {
      double x = std::ldexp(u(rng), static_cast<int>(u(rng) * c.range));
      double y = std::ldexp(u(rng), static_cast<int>(u(rng) * c.range));
      if (i % 8 == 0) y = x * (1 + u(rng) * 1e-6);  // near the diagonal and the unit circle
      if (i % 8 == 1) {
        // The angle runs a little past pi both ways, so the whole circle is covered. Rounding the
        // cosine and sine leaves |z| off one by around 1e-16, which makes log |z| tiny and exposes
        // any cancellation in the logarithm.
        double t = u(rng) * 3.2;
        x = std::cos(t);
        y = std::sin(t);
      }
      ComplexDouble z{x, y}, out;
      c.f(&out, &z);
      mpc_set_d_d(a, x, y, MPC_RNDNN);
      c.ref(r, a, MPC_RNDNN);
      // Each part is measured in ulps of its own reference, so a small part must be accurate in
      // itself and cannot hide behind a large one.
      double e = qor_test::max_error(qor_test::ulp_error(out.re, mpc_realref(r)), qor_test::ulp_error(out.im, mpc_imagref(r)));
      if (!(e <= worst)) {
        worst = e;
        wx = x;
        wy = y;
      }
    }
    // Printed on success too. Seventeen significant digits are enough to recover the exact doubles
    // of the worst point.
    std::printf("  %-7s max %.3f double ulp at (%.17g, %.17g)\n", c.name, worst, wx, wy);
    // A failed EXPECT goes on, so the remaining routines are still measured and the MPC variables
    // below are still cleared. An ASSERT here would return before that.
    EXPECT_LE(worst, c.bound) << c.name;
  }
  mpc_clear(a);
  mpc_clear(r);
}

// The routines leave the x87 control word and MXCSR as they find them, also
// under a caller's 53-bit precision control (whose results then differ).
TEST(XprecComplex, ControlWordUntouched) {
  const uint16_t saved = read_x87_cw();
  const uint32_t mxcsr = read_mxcsr();
  // Bits 8 and 9 of the x87 control word select the precision: 11 is 64 bits, 10 is 53. The usual
  // 0x037F becomes 0x027F, with the rounding and exception mask bits kept.
  const uint16_t cw53 = static_cast<uint16_t>((saved & ~0x0300) | 0x0200);
  long double x = 10.0L, e64, e53, r;
  xprec_expl(&e64, &x);
  load_x87_cw(cw53);
  // The argument is set again so that both calls start from 10, whatever the first did to it.
  x = 10.0L;
  xprec_expl(&e53, &x);
  ComplexDouble z{0.5, 0.25}, out;
  xprec_cexp(&out, &z);
  xprec_clog(&out, &z);
  long double lx = 2.0L;
  xprec_logl(&r, &lx);
  // The word is read after the last call under 53-bit control and before the saved one is loaded,
  // since that load would hide a change. The checks wait until the normal word is back, so their
  // own long double arithmetic does not run at reduced precision.
  const uint16_t after = read_x87_cw();
  load_x87_cw(saved);
  EXPECT_EQ(after, cw53);
  // The whole register is compared, including its sticky exception flags, so an SSE exception
  // newly raised since the first read fails this as well as a changed rounding mode.
  EXPECT_EQ(read_mxcsr(), mxcsr);
  EXPECT_EQ(read_x87_cw(), saved);
  // Under 53-bit precision the exponential's shifter no longer rounds to an
  // integer: the result is visibly wrong, as documented.
  EXPECT_GT(std::fabs(e53 / e64 - 1), 1e-6L);
  // The logarithm stays correct to about double accuracy.
  EXPECT_NEAR((double)r, 0.6931471805599453, 1e-14);
  // The same register check under the caller's normal control word, for more of the routines.
  // Their results are ignored here, and checking after each call makes a failure appear at the
  // routine that caused it.
  for (Cfun f : {xprec_cexp, xprec_ccosh, xprec_csinh, xprec_ctanh, xprec_casinh, xprec_cacos, xprec_catanh,
                 xprec_csqrt, xprec_clog10}) {
    f(&out, &z);
    EXPECT_EQ(read_x87_cw(), saved);
    EXPECT_EQ(read_mxcsr(), mxcsr);
  }
}
