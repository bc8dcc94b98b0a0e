// The long accuracy sweeps of the hyperbolic kernels (label `long`, opt-in):
// every float through the float kernels against long double references (the
// worst case measured again with MPFR) and 10^6 random doubles per double
// slot against MPFR, each slot's maximum checked against the bound the
// family declares beside its kernels. HYP_SWEEP=name,name runs only those
// families; every family's arguments are drawn all the same, so that a
// family's sample is the same whether the others run.
#include <cstdlib>
#include <string>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

bool selected(const char* name) {
  const char* list = std::getenv("HYP_SWEEP");
  if (list == nullptr || *list == 0) return true;
  const std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

constexpr int kCount = 1000000;

std::vector<double> mixed(std::mt19937_64& rng, double lo, double hi, int lo_exp, int hi_exp, bool both_signs) {
  std::vector<double> args = uniform<double>(rng, lo, hi, kCount / 2);
  const std::vector<double> wide = log_uniform<double>(rng, lo_exp, hi_exp, kCount / 2, both_signs);
  args.insert(args.end(), wide.begin(), wide.end());
  return args;
}

TEST(HypSweep, Doubles) {
  std::mt19937_64 rng(2026);
  using kchecks::sweep_slots;
  {
    std::vector<double> args = mixed(rng, -710.47, 710.47, -40, 9.47, true);
    for (double p : {707.7001953125, 21.487562597358306}) around(args, p, 1000);
    if (selected("dCosh"))
      sweep_slots<double>([](int s) { return qor_zam_kernel_dCosh_ttab[s]; }, args, mpfr_cosh,
                          declared_slot_ulps("dCosh"), "dCosh");
  }
  {
    std::vector<double> args = mixed(rng, -710.47, 710.47, -40, 9.47, true);
    for (double p : {0.034999996423721313, 0.2474665641784668, 708.4013671875, 710.4704448615958})
      around(args, p, 1000);
    if (selected("dSinh"))
      sweep_slots<double>([](int s) { return qor_zam_kernel_dSinh_ttab[s]; }, args, mpfr_sinh,
                          declared_slot_ulps("dSinh"), "dSinh");
  }
  {
    std::vector<double> args = mixed(rng, -21.0, 21.0, -40, 4.4, true);
    if (selected("dTanh"))
      sweep_slots<double>([](int s) { return qor_zam_kernel_dTanh_ttab[s]; }, args, mpfr_tanh,
                          declared_slot_ulps("dTanh"), "dTanh");
  }
  {
    std::vector<double> args = mixed(rng, -1.0, 1.0, -40, -1, true);
    for (double p : {0x1p-8, 0.5}) around(args, p, 1000);
    std::erase_if(args, [](double x) { return std::fabs(x) >= 1.0; });
    if (selected("dAtanh"))
      sweep_slots<double>([](int s) { return qor_zam_kernel_dAtanh_ttab[s]; }, args, mpfr_atanh,
                          declared_slot_ulps("dAtanh"), "dAtanh");
  }
  {
    std::vector<double> args = mixed(rng, 1.0, 3.0, 0, 1023, false);
    for (double p : {1.00048828125, 1.13001, 0x1p512}) around(args, p, 1000);
    if (selected("dAcosh"))
      sweep_slots<double>([](int s) { return qor_zam_kernel_dAcosh_ttab[s]; }, args, mpfr_acosh,
                          declared_slot_ulps("dAcosh"), "dAcosh");
  }
  {
    std::vector<double> args = mixed(rng, -3.0, 3.0, -40, 1023, true);
    for (double p : {0x1p-9, 0x1p30, 0.5625, 1e154}) around(args, p, 1000);
    if (selected("dAsinh"))
      sweep_slots<double>([](int s) { return qor_zam_kernel_dAsinh_ttab[s]; }, args, mpfr_asinh,
                          declared_slot_ulps("dAsinh"), "dAsinh");
  }
}

long double ref_cosh(long double x) { return coshl(x); }
long double ref_sinh(long double x) { return sinhl(x); }
long double ref_tanh(long double x) { return tanhl(x); }
long double ref_atanh(long double x) { return atanhl(x); }
long double ref_acosh(long double x) { return acoshl(x); }
long double ref_asinh(long double x) { return asinhl(x); }

TEST(HypSweep, AllFloats) {
  auto any = [](float x) { return !std::isnan(x); };
  auto open_unit = [](float x) { return std::fabs(x) < 1.0f; };
  auto from_one = [](float x) { return x >= 1.0f; };
  const struct {
    const char* name;
    const Kernel<float>* table;
    long double (*reference)(long double);
    qor_test::MpfrUnary exact;
    const double (&bound)[3];
    bool (*inside)(float);
  } sweeps[] = {
      {"sCosh", qor_zam_kernel_sCosh_ttab, ref_cosh, mpfr_cosh, declared_slot_ulps("sCosh"), any},
      {"sSinh", qor_zam_kernel_sSinh_ttab, ref_sinh, mpfr_sinh, declared_slot_ulps("sSinh"), any},
      {"sTanh", qor_zam_kernel_sTanh_ttab, ref_tanh, mpfr_tanh, declared_slot_ulps("sTanh"), any},
      {"sAtanh", qor_zam_kernel_sAtanh_ttab, ref_atanh, mpfr_atanh, declared_slot_ulps("sAtanh"), open_unit},
      {"sAcosh", qor_zam_kernel_sAcosh_ttab, ref_acosh, mpfr_acosh, declared_slot_ulps("sAcosh"), from_one},
      {"sAsinh", qor_zam_kernel_sAsinh_ttab, ref_asinh, mpfr_asinh, declared_slot_ulps("sAsinh"), any},
  };
  for (const auto& sw : sweeps) {
    if (!selected(sw.name)) continue;
    kchecks::sweep_float_slots(sw.table, sw.reference, sw.exact, sw.bound, sw.name, 1, sw.inside, 4);
  }
  // The relative bounds of the enhanced-performance kernels. tanh of a
  // subnormal is that subnormal, whose rounding alone exceeds any relative
  // bound; the ulp sweep above covers those.
  auto normal = [](float x) { return std::isnormal(x); };
  if (selected("sTanh"))
    kchecks::sweep_float_relative(qor_zam_kernel_sTanh_ttab[2], ref_tanh, 2e-4, "sTanh EP", 1, normal, 4);
  if (selected("sAtanh"))
    kchecks::sweep_float_relative(qor_zam_kernel_sAtanh_ttab[2], ref_atanh, 0x1p-11, "sAtanh EP", 1, open_unit, 4);
}

}  // namespace
