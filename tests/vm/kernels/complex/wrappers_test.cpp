// The fifteen complex functions that wrap the extended-precision routines,
// float and double: the same bits as the routine on the widened element,
// identical slots, overflow reports by their filter, the float underflow
// signal and narrowing under the caller's rounding, and the x87 word.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>

#include "tests/vm/kernels/complex_common/complex_support.h"
#include "vm/xprec/xprec.h"

using namespace ctest;

namespace {

using Routine = ComplexDouble* (*)(ComplexDouble*, const ComplexDouble*);

struct Wrapper {
  const char* function;
  const ZamKernel_cAcos* ctab;  // one-argument tables (Pow and Powx apart)
  const ZamKernel_zAcos* ztab;
  Routine routine;
  bool reports;
};

const Wrapper kWrappers[] = {
    {"Acos", qor_zam_kernel_cAcos_ttab, qor_zam_kernel_zAcos_ttab, xprec_cacos, false},
    {"Acosh", qor_zam_kernel_cAcosh_ttab, qor_zam_kernel_zAcosh_ttab, xprec_cacosh, false},
    {"Asin", qor_zam_kernel_cAsin_ttab, qor_zam_kernel_zAsin_ttab, xprec_casin, false},
    {"Asinh", qor_zam_kernel_cAsinh_ttab, qor_zam_kernel_zAsinh_ttab, xprec_casinh, false},
    {"Atan", qor_zam_kernel_cAtan_ttab, qor_zam_kernel_zAtan_ttab, xprec_catan, false},
    {"Atanh", qor_zam_kernel_cAtanh_ttab, qor_zam_kernel_zAtanh_ttab, xprec_catanh, false},
    {"Cos", qor_zam_kernel_cCos_ttab, qor_zam_kernel_zCos_ttab, xprec_ccos, true},
    {"Cosh", qor_zam_kernel_cCosh_ttab, qor_zam_kernel_zCosh_ttab, xprec_ccosh, true},
    {"Log10", qor_zam_kernel_cLog10_ttab, qor_zam_kernel_zLog10_ttab, xprec_clog10, false},
    {"Sin", qor_zam_kernel_cSin_ttab, qor_zam_kernel_zSin_ttab, xprec_csin, true},
    {"Sinh", qor_zam_kernel_cSinh_ttab, qor_zam_kernel_zSinh_ttab, xprec_csinh, true},
    {"Tan", qor_zam_kernel_cTan_ttab, qor_zam_kernel_zTan_ttab, xprec_ctan, false},
    {"Tanh", qor_zam_kernel_cTanh_ttab, qor_zam_kernel_zTanh_ttab, xprec_ctanh, false},
};

// The routine under the x87 setting the kernels use (64-bit, nearest).
CD reference(Routine f, CD z) {
  const uint16_t saved = x87_control();
  set_x87_control(static_cast<uint16_t>((saved & 0xF0FF) | 0x0300));
  CD w;
  f(&w, &z);
  set_x87_control(saved);
  return w;
}
CD reference_pow(CD x, CD y) {
  const uint16_t saved = x87_control();
  set_x87_control(static_cast<uint16_t>((saved & 0xF0FF) | 0x0300));
  CD w;
  xprec_cpow(&w, &x, &y);
  set_x87_control(saved);
  return w;
}
CF narrowed(CD w) { return {static_cast<float>(w.re), static_cast<float>(w.im)}; }

std::vector<CF> float_arguments() {
  std::vector<CF> v = {{0.5f, 0.25f}, {-3, 4}, {100, 1}, {-0.0f, 2}, {1e-40f, 0}, {INFINITY, 1},
                       {NAN, 0},      {0, 0},  {2, -0.0f}, {-1.5f, -1e-3f}, {40, -30}, {1e-20f, 1e20f}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < 24; ++i) v.push_back({std::ldexp(u(rng), static_cast<int>(8 * u(rng))), std::ldexp(u(rng), static_cast<int>(8 * u(rng)))});
  return v;
}
std::vector<CD> double_arguments() {
  std::vector<CD> v = {{0.5, 0.25}, {-3, 4}, {800, 1}, {-0.0, 2}, {1e-310, 0}, {INFINITY, 1},
                       {NAN, 0},    {0, 0},  {2, -0.0}, {-1.5, -1e-3}, {400, -300}, {1e-200, 1e200}};
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 24; ++i) v.push_back({std::ldexp(u(rng), static_cast<int>(30 * u(rng))), std::ldexp(u(rng), static_cast<int>(30 * u(rng)))});
  return v;
}

}  // namespace

// Each element is the routine's result, narrowed for float, in every slot;
// the slots hold one kernel; nothing is reported but overflow from finite,
// nonzero parts.
TEST(ComplexWrappers, RoutineValuesAndReports) {
  const std::vector<CF> fargs = float_arguments();
  const std::vector<CD> dargs = double_arguments();
  for (const Wrapper& w : kWrappers) {
    EXPECT_EQ(w.ctab[0], w.ctab[1]);
    EXPECT_EQ(w.ctab[1], w.ctab[2]);
    EXPECT_EQ(w.ztab[0], w.ztab[1]);
    EXPECT_EQ(w.ztab[1], w.ztab[2]);
    {
      Recording rec;
      std::vector<CF> r(fargs.size());
      w.ctab[1](static_cast<int32_t>(fargs.size()), fargs.data(), r.data());
      size_t expected_reports = 0;
      for (size_t i = 0; i < fargs.size(); ++i) {
        const CF want = narrowed(reference(w.routine, {fargs[i].re, fargs[i].im}));
        EXPECT_TRUE(same_bits(r[i], want)) << "c" << w.function << show(fargs[i]) << " " << show(r[i]);
        const bool ordinary = std::isfinite(fargs[i].re) && std::isfinite(fargs[i].im) && fargs[i].re != 0 &&
                              fargs[i].im != 0;
        if (w.reports && ordinary && (std::isinf(want.re) || std::isinf(want.im))) ++expected_reports;
      }
      EXPECT_EQ(reports().size(), expected_reports) << "c" << w.function;
      for (const Report& rep : reports()) EXPECT_EQ(rep.name, std::string("vc") + w.function);
    }
    {
      Recording rec;
      std::vector<CD> r(dargs.size());
      w.ztab[1](static_cast<int32_t>(dargs.size()), dargs.data(), r.data());
      size_t expected_reports = 0;
      for (size_t i = 0; i < dargs.size(); ++i) {
        const CD want = reference(w.routine, dargs[i]);
        EXPECT_TRUE(same_bits(r[i], want)) << "z" << w.function << show(dargs[i]) << " " << show(r[i]);
        const bool ordinary = std::isfinite(dargs[i].re) && std::isfinite(dargs[i].im) && dargs[i].re != 0 &&
                              dargs[i].im != 0;
        if (w.reports && ordinary && (std::isinf(want.re) || std::isinf(want.im))) ++expected_reports;
      }
      EXPECT_EQ(reports().size(), expected_reports) << "z" << w.function;
      for (const Report& rep : reports()) EXPECT_EQ(rep.name, std::string("vz") + w.function);
    }
  }
}

// Special values that stay as this library's table of complex special
// values fixes them, although newer conventions differ: ctan(+-inf +- i0)
// and ctan(NaN +- i0) are (NaN, NaN), not (NaN, +-0); ctanh(+-0 +- i inf)
// and ctanh(+-0 + i NaN) are (NaN, NaN), not (+-0, NaN); cacosh(+-0 + i NaN)
// is (NaN, NaN), not (NaN, pi/2). cacos(+-0 + i NaN) is (pi/2, NaN), as
// both have it. Float and double, every slot, alone and among other
// elements.
TEST(ComplexWrappers, KeptSpecialValues) {
  const double inf = INFINITY, nan = NAN, pio2 = 1.5707963267948966;
  const struct {
    const char* function;
    const ZamKernel_zAcos* ztab;
    const ZamKernel_cAcos* ctab;
    CD z;
    double re, im;  // NaN: any NaN
  } cases[] = {
      {"Tan", qor_zam_kernel_zTan_ttab, qor_zam_kernel_cTan_ttab, {inf, 0.0}, nan, nan},
      {"Tan", qor_zam_kernel_zTan_ttab, qor_zam_kernel_cTan_ttab, {-inf, -0.0}, nan, nan},
      {"Tan", qor_zam_kernel_zTan_ttab, qor_zam_kernel_cTan_ttab, {nan, 0.0}, nan, nan},
      {"Tan", qor_zam_kernel_zTan_ttab, qor_zam_kernel_cTan_ttab, {nan, -0.0}, nan, nan},
      {"Tanh", qor_zam_kernel_zTanh_ttab, qor_zam_kernel_cTanh_ttab, {0.0, inf}, nan, nan},
      {"Tanh", qor_zam_kernel_zTanh_ttab, qor_zam_kernel_cTanh_ttab, {-0.0, -inf}, nan, nan},
      {"Tanh", qor_zam_kernel_zTanh_ttab, qor_zam_kernel_cTanh_ttab, {0.0, nan}, nan, nan},
      {"Tanh", qor_zam_kernel_zTanh_ttab, qor_zam_kernel_cTanh_ttab, {-0.0, nan}, nan, nan},
      {"Acosh", qor_zam_kernel_zAcosh_ttab, qor_zam_kernel_cAcosh_ttab, {0.0, nan}, nan, nan},
      {"Acosh", qor_zam_kernel_zAcosh_ttab, qor_zam_kernel_cAcosh_ttab, {-0.0, nan}, nan, nan},
      {"Acos", qor_zam_kernel_zAcos_ttab, qor_zam_kernel_cAcos_ttab, {0.0, nan}, pio2, nan},
      {"Acos", qor_zam_kernel_zAcos_ttab, qor_zam_kernel_cAcos_ttab, {-0.0, nan}, pio2, nan},
  };
  auto matches = [](double got, double want) { return std::isnan(want) ? std::isnan(got) : got == want; };
  for (const auto& c : cases) {
    for (int s = 0; s < 3; ++s) {
      for (int32_t n : {1, 5}) {
        Recording rec;
        std::vector<CD> z(n, CD{0.5, -0.25});
        std::vector<CF> f(n, CF{0.5f, -0.25f});
        z[n - 1] = c.z;
        f[n - 1] = {static_cast<float>(c.z.re), static_cast<float>(c.z.im)};
        std::vector<CD> rz(n);
        std::vector<CF> rf(n);
        c.ztab[s](n, z.data(), rz.data());
        c.ctab[s](n, f.data(), rf.data());
        EXPECT_TRUE(matches(rz[n - 1].re, c.re) && matches(rz[n - 1].im, c.im))
            << "z" << c.function << show(c.z) << " gave " << show(rz[n - 1]);
        EXPECT_TRUE(matches(rf[n - 1].re, static_cast<float>(c.re)) && matches(rf[n - 1].im, static_cast<float>(c.im)))
            << "c" << c.function << show(c.z) << " gave " << show(rf[n - 1]);
        EXPECT_TRUE(reports().empty());
      }
    }
  }
}

// cCosh(100 + 0i) overflows without a report (a zero part); cCosh(100 + 1i)
// is reported with its index and both parts; zCosh likewise at 800.
TEST(ComplexWrappers, OverflowFilter) {
  {
    Recording rec;
    const std::vector<CF> a = {{0.5f, 0.5f}, {100, 0}, {100, 1}};
    std::vector<CF> r(3);
    qor_zam_kernel_cCosh_ttab[0](3, a.data(), r.data());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].index, 2);
    EXPECT_EQ(reports()[0].status, ZAM_STATUS_OVERFLOW);
    EXPECT_EQ(reports()[0].name, "vcCosh");
    EXPECT_EQ(reports()[0].a1, 100.0);
    EXPECT_EQ(reports()[0].a1i, 1.0);
    EXPECT_TRUE(std::isinf(r[1].re) && r[1].im == 0);
    EXPECT_TRUE(std::isinf(r[2].re) && std::isinf(r[2].im));
  }
  {
    Recording rec;
    action() = {true, 1.5, -2.5, false};
    const std::vector<CD> a = {{800, 0}, {800, 1}, {INFINITY, 1}};
    std::vector<CD> r(3);
    qor_zam_kernel_zCosh_ttab[2](3, a.data(), r.data());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].index, 1);
    EXPECT_EQ(reports()[0].name, "vzCosh");
    EXPECT_TRUE(std::isinf(reports()[0].r1) && std::isinf(reports()[0].r1i));
    EXPECT_TRUE(same_bits(r[1], CD{1.5, -2.5}));  // the callback's replacement stays
    EXPECT_TRUE(std::isinf(r[0].re) && r[0].im == 0);
  }
  {
    Recording rec;
    action().stop = true;
    const CD a{800, 1};
    CD r;
    qor_zam_kernel_zSinh_ttab[1](1, &a, &r);
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_TRUE(std::isinf(r.re) && std::isinf(r.im));  // non-zero return: the kernel's result
  }
}

// Pow reports with b as its second argument array, Powx with a twice; an
// exponent with a zero part never lets Powx report.
TEST(ComplexWrappers, Powers) {
  {
    const std::vector<CF> a = {{2, 0.5f}, {1e20f, 1e20f}}, b = {{3, 0.25f}, {2, 1}};
    std::vector<CF> r(2);
    Recording rec;
    qor_zam_kernel_cPow_ttab[1](2, a.data(), b.data(), r.data());
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(same_bits(r[i], narrowed(reference_pow({a[i].re, a[i].im}, {b[i].re, b[i].im}))));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].index, 1);
    EXPECT_EQ(reports()[0].name, "vcPow");
    EXPECT_EQ(reports()[0].a2, 2.0);
    EXPECT_EQ(reports()[0].a2i, 1.0);
  }
  {
    const std::vector<CF> a = {{2, 0.5f}, {1e20f, 1e20f}};
    std::vector<CF> r(2);
    Recording rec;
    qor_zam_kernel_cPowx_ttab[0](2, a.data(), CF{2, 1}, r.data());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].name, "vcPowx");
    EXPECT_EQ(reports()[0].a2, 1e20f);
    reports().clear();
    qor_zam_kernel_cPowx_ttab[0](2, a.data(), CF{3, 0}, r.data());
    EXPECT_TRUE(std::isinf(r[1].re) || std::isinf(r[1].im));
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(same_bits(r[0], narrowed(reference_pow({2, 0.5}, {3, 0}))));
  }
  {
    const std::vector<CD> a = {{2, 0.5}, {1e200, 1e200}}, b = {{3, 0.25}, {2, 1}};
    std::vector<CD> r(2);
    Recording rec;
    qor_zam_kernel_zPow_ttab[2](2, a.data(), b.data(), r.data());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].name, "vzPow");
    EXPECT_EQ(reports()[0].a2, 2.0);
    EXPECT_EQ(reports()[0].a2i, 1.0);
    reports().clear();
    const CD exponent{2, 1};
    qor_zam_kernel_zPowx_ttab[2](2, a.data(), exponent, r.data());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].name, "vzPowx");
    EXPECT_EQ(reports()[0].a2, 1e200);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(same_bits(r[i], reference_pow(a[i], exponent)));
    // In place: r = a, and r = b for Pow.
    std::vector<CD> in = a;
    qor_zam_kernel_zPowx_ttab[0](2, in.data(), exponent, in.data());
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(same_bits(in[i], reference_pow(a[i], exponent)));
    std::vector<CD> bb = b;
    qor_zam_kernel_zPow_ttab[0](2, a.data(), bb.data(), bb.data());
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(same_bits(bb[i], reference_pow(a[i], b[i])));
  }
}

// A float result part that narrows to a subnormal raises the underflow flag
// in the caller's register, even where the narrowing itself is exact.
TEST(ComplexWrappers, FloatUnderflowSignal) {
  const CF a{1e-40f, 0};
  CF r;
  std::feclearexcept(FE_ALL_EXCEPT);
  qor_zam_kernel_cSinh_ttab[1](1, &a, &r);
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
  EXPECT_TRUE(same_bits(r, CF{1e-40f, 0}));
  std::feclearexcept(FE_ALL_EXCEPT);
  const CF b{0.5f, 0.5f};
  qor_zam_kernel_cSinh_ttab[1](1, &b, &r);
  EXPECT_FALSE(std::fetestexcept(FE_UNDERFLOW));
}

// The x87 word of the caller, whatever its precision and rounding, comes
// back unchanged and does not change the results; the float narrowing
// follows the caller's SSE rounding direction.
TEST(ComplexWrappers, ControlRegisters) {
  const std::vector<CF> fa = float_arguments();
  const std::vector<CD> da = double_arguments();
  for (uint16_t caller : {uint16_t{0x037F}, uint16_t{0x027F}, uint16_t{0x0C7F}, uint16_t{0x007F}}) {
    for (const Wrapper& w : kWrappers) {
      std::vector<CF> rf(fa.size());
      std::vector<CD> rd(da.size());
      Recording rec;
      const Registers after = under(kCsrDefault, caller, [&] {
        w.ctab[0](static_cast<int32_t>(fa.size()), fa.data(), rf.data());
        w.ztab[0](static_cast<int32_t>(da.size()), da.data(), rd.data());
      });
      EXPECT_EQ(after.x87, caller);
      for (size_t i = 0; i < fa.size(); ++i)
        EXPECT_TRUE(same_bits(rf[i], narrowed(reference(w.routine, {fa[i].re, fa[i].im})))) << w.function;
      for (size_t i = 0; i < da.size(); ++i) EXPECT_TRUE(same_bits(rd[i], reference(w.routine, da[i])));
    }
  }
  // Round toward zero in MXCSR: the float result is the routine's value cut.
  const CF a{0.3f, 0.7f};
  CF r;
  under(0x7F80, 0x037F, [&] { qor_zam_kernel_cAtan_ttab[1](1, &a, &r); });
  const CD w = reference(xprec_catan, {0.3f, 0.7f});
  const auto toward_zero = [](double v) {
    const float f = static_cast<float>(v);
    return std::fabs(static_cast<double>(f)) > std::fabs(v) ? std::nextafter(f, 0.0f) : f;
  };
  EXPECT_TRUE(same_bits(r, CF{toward_zero(w.re), toward_zero(w.im)}));
}

TEST(ComplexWrappers, LengthsAndInPlace) {
  const std::vector<CF> fa = float_arguments();
  const std::vector<CD> da = double_arguments();
  for (const Wrapper& w : kWrappers) {
    check_lengths<CF, CF>(w.ctab[1], std::vector<CF>(fa.begin(), fa.begin() + 10), w.function);
    check_lengths<CD, CD>(w.ztab[1], std::vector<CD>(da.begin(), da.begin() + 10), w.function);
  }
}
