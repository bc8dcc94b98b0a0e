// The fifteen complex float functions that wrap the extended-precision
// routines: the same bits as the routine on the widened element, narrowed,
// identical slots, overflow reports by their filter, the underflow signal,
// narrowing under the caller's rounding, and the x87 word.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>

#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/wrapper_checks.h"
#include "vm/xprec/xprec.h"

using namespace ctest;
using namespace ctest::wrappers;

namespace {

const Wrapper<CF> kWrappers[] = {
    {"Acos", qor_zam_kernel_cAcos_ttab, xprec_cacos, false},
    {"Acosh", qor_zam_kernel_cAcosh_ttab, xprec_cacosh, false},
    {"Asin", qor_zam_kernel_cAsin_ttab, xprec_casin, false},
    {"Asinh", qor_zam_kernel_cAsinh_ttab, xprec_casinh, false},
    {"Atan", qor_zam_kernel_cAtan_ttab, xprec_catan, false},
    {"Atanh", qor_zam_kernel_cAtanh_ttab, xprec_catanh, false},
    {"Cos", qor_zam_kernel_cCos_ttab, xprec_ccos, true},
    {"Cosh", qor_zam_kernel_cCosh_ttab, xprec_ccosh, true},
    {"Log10", qor_zam_kernel_cLog10_ttab, xprec_clog10, false},
    {"Sin", qor_zam_kernel_cSin_ttab, xprec_csin, true},
    {"Sinh", qor_zam_kernel_cSinh_ttab, xprec_csinh, true},
    {"Tan", qor_zam_kernel_cTan_ttab, xprec_ctan, false},
    {"Tanh", qor_zam_kernel_cTanh_ttab, xprec_ctanh, false},
};

CF narrowed(CD w) { return as_element<CF>(w); }

std::vector<CF> float_arguments() {
  std::vector<CF> v = {{0.5f, 0.25f}, {-3, 4}, {100, 1}, {-0.0f, 2}, {1e-40f, 0}, {INFINITY, 1},
                       {NAN, 0},      {0, 0},  {2, -0.0f}, {-1.5f, -1e-3f}, {40, -30}, {1e-20f, 1e20f}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < 24; ++i) v.push_back({std::ldexp(u(rng), static_cast<int>(8 * u(rng))), std::ldexp(u(rng), static_cast<int>(8 * u(rng)))});
  return v;
}

}  // namespace

TEST(ComplexFloatWrappers, RoutineValuesAndReports) { check_routine_values_and_reports(kWrappers, float_arguments()); }

TEST(ComplexFloatWrappers, KeptSpecialValues) { check_kept_special_values(kWrappers); }

// cCosh(100 + 0i) overflows without a report (a zero part); cCosh(100 + 1i)
// is reported with its index and both parts.
TEST(ComplexFloatWrappers, OverflowFilter) {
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

// Pow reports with b as its second argument array, Powx with a twice; an
// exponent with a zero part never lets Powx report.
TEST(ComplexFloatWrappers, Powers) {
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
}

// A float result part that narrows to a subnormal raises the underflow flag
// in the caller's register, even where the narrowing itself is exact.
TEST(ComplexFloatWrappers, UnderflowSignal) {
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

// The caller's x87 word comes back and does not change the results; the
// narrowing follows the caller's SSE rounding direction.
TEST(ComplexFloatWrappers, ControlRegisters) {
  check_caller_x87_words(kWrappers, float_arguments());
  // Round toward zero in MXCSR: the float result is the routine's value cut.
  const CF a{0.3f, 0.7f};
  CF r;
  under(0x7F80, 0x037F, [&] { qor_zam_kernel_cAtan_ttab[1](1, &a, &r); });
  const CD w = extended(xprec_catan, {0.3f, 0.7f});
  const auto toward_zero = [](double v) {
    const float f = static_cast<float>(v);
    return std::fabs(static_cast<double>(f)) > std::fabs(v) ? std::nextafter(f, 0.0f) : f;
  };
  EXPECT_TRUE(same_bits(r, CF{toward_zero(w.re), toward_zero(w.im)}));
}

TEST(ComplexFloatWrappers, LengthsAndInPlace) { check_wrapper_lengths(kWrappers, float_arguments()); }
