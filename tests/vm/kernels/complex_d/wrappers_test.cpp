// The fifteen complex double functions that wrap the extended-precision
// routines: the same bits as the routine on the element, identical slots,
// overflow reports by their filter and the callback's answers, powers in
// place, and the x87 word.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/wrapper_checks.h"
#include "vm/xprec/xprec.h"

using namespace ctest;
using namespace ctest::wrappers;

namespace {

const Wrapper<CD> kWrappers[] = {
    {"Acos", qor_zam_kernel_zAcos_ttab, xprec_cacos, false},
    {"Acosh", qor_zam_kernel_zAcosh_ttab, xprec_cacosh, false},
    {"Asin", qor_zam_kernel_zAsin_ttab, xprec_casin, false},
    {"Asinh", qor_zam_kernel_zAsinh_ttab, xprec_casinh, false},
    {"Atan", qor_zam_kernel_zAtan_ttab, xprec_catan, false},
    {"Atanh", qor_zam_kernel_zAtanh_ttab, xprec_catanh, false},
    {"Cos", qor_zam_kernel_zCos_ttab, xprec_ccos, true},
    {"Cosh", qor_zam_kernel_zCosh_ttab, xprec_ccosh, true},
    {"Log10", qor_zam_kernel_zLog10_ttab, xprec_clog10, false},
    {"Sin", qor_zam_kernel_zSin_ttab, xprec_csin, true},
    {"Sinh", qor_zam_kernel_zSinh_ttab, xprec_csinh, true},
    {"Tan", qor_zam_kernel_zTan_ttab, xprec_ctan, false},
    {"Tanh", qor_zam_kernel_zTanh_ttab, xprec_ctanh, false},
};

std::vector<CD> double_arguments() {
  std::vector<CD> v = {{0.5, 0.25}, {-3, 4}, {800, 1}, {-0.0, 2}, {1e-310, 0}, {INFINITY, 1},
                       {NAN, 0},    {0, 0},  {2, -0.0}, {-1.5, -1e-3}, {400, -300}, {1e-200, 1e200}};
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 24; ++i) v.push_back({std::ldexp(u(rng), static_cast<int>(30 * u(rng))), std::ldexp(u(rng), static_cast<int>(30 * u(rng)))});
  return v;
}

}  // namespace

TEST(ComplexDoubleWrappers, RoutineValuesAndReports) {
  check_routine_values_and_reports(kWrappers, double_arguments());
}

TEST(ComplexDoubleWrappers, KeptSpecialValues) { check_kept_special_values(kWrappers); }

// zCosh(800 + 0i) overflows without a report (a zero part); zCosh(800 + 1i)
// is reported with its index and both parts, and a callback's replacement
// or non-zero answer decides the result.
TEST(ComplexDoubleWrappers, OverflowFilter) {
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

// Pow reports with b as its second argument array, Powx with a twice.
TEST(ComplexDoubleWrappers, Powers) {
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

// The caller's x87 word comes back and does not change the results.
TEST(ComplexDoubleWrappers, ControlRegisters) { check_caller_x87_words(kWrappers, double_arguments()); }

TEST(ComplexDoubleWrappers, LengthsAndInPlace) { check_wrapper_lengths(kWrappers, double_arguments()); }
