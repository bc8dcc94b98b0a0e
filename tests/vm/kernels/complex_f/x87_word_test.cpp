// The x87 control word of the complex float exponential, logarithm and
// square root kernels, whose vector paths compute nothing on the x87 unit:
// the word at every report and for every element of the extended-precision
// routines, and the caller's word on return.
#include <gtest/gtest.h>

#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/x87_word_checks.h"
#include "vm/xprec/xprec.h"

using namespace ctest;
using namespace ctest::x87_word;

TEST(ComplexFloatX87Word, AtReportsAndOnReturn) {
  const ReportingKernel kernels[] = {
      // (100, 1/2): the low-accuracy path hands it to the scalar routine,
      // which reports; high accuracy reports only from its scalar routine
      // (|x| of 512 or more), its vector path overflows without a report.
      {"cExp LA", [](int32_t n, const double* p, void* o) { run_as<CF>(qor_zam_kernel_cExp_ttab[0], n, p, o); }, 100,
       true},
      {"cExp HA scalar", [](int32_t n, const double* p, void* o) { run_as<CF>(qor_zam_kernel_cExp_ttab[1], n, p, o); },
       600, true},
      {"cExp EP", [](int32_t n, const double* p, void* o) { run_as<CF>(qor_zam_kernel_cExp_ttab[2], n, p, o); }, 100,
       true},
  };
  check_at_reports_and_on_return(kernels);
}

TEST(ComplexFloatX87Word, ScalarElementsAtSixtyFourBits) {
  const ScalarKernel kernels[] = {
      {"cSqrt LA", qor_zam_kernel_cSqrt_ttab[0], nullptr, xprec_csqrt, {1e-40, 3.0}},
      {"cSqrt HA", qor_zam_kernel_cSqrt_ttab[1], nullptr, xprec_csqrt, {1e-40, 3.0}},
      {"cSqrt EP", qor_zam_kernel_cSqrt_ttab[2], nullptr, xprec_csqrt, {1e-40, 3.0}},
      {"cLn LA", qor_zam_kernel_cLn_ttab[0], nullptr, xprec_clog, {1e-40, 3.0}},
      {"cLn HA", qor_zam_kernel_cLn_ttab[1], nullptr, xprec_clog, {1e-40, 3.0}},
      {"cLn EP", qor_zam_kernel_cLn_ttab[2], nullptr, xprec_clog, {1e-40, 3.0}},
      {"cExp LA", qor_zam_kernel_cExp_ttab[0], nullptr, xprec_cexp, {1.0, 20000.0}},
      {"cExp HA", qor_zam_kernel_cExp_ttab[1], nullptr, xprec_cexp, {1.0, 20000.0}},
  };
  check_scalar_elements(kernels);
}
