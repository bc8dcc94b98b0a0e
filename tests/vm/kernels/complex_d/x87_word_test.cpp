// The x87 control word of the complex double exponential and logarithm
// kernels, whose vector paths compute nothing on the x87 unit: the word at
// every report and for every element of the extended-precision routines,
// and the caller's word on return.
#include <gtest/gtest.h>

#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/x87_word_checks.h"
#include "vm/xprec/xprec.h"

using namespace ctest;
using namespace ctest::x87_word;

TEST(ComplexDoubleX87Word, AtReportsAndOnReturn) {
  const ReportingKernel kernels[] = {
      // (800, 1/2) reaches the high-accuracy scalar routine, which reports.
      {"zExp HA", [](int32_t n, const double* p, void* o) { run_as<CD>(qor_zam_kernel_zExp_ttab[1], n, p, o); }, 800,
       false},
  };
  check_at_reports_and_on_return(kernels);
}

TEST(ComplexDoubleX87Word, ScalarElementsAtSixtyFourBits) {
  const ScalarKernel kernels[] = {
      {"zLn LA", nullptr, qor_zam_kernel_zLn_ttab[0], xprec_clog, {1e-310, 3.0}},
      {"zLn HA", nullptr, qor_zam_kernel_zLn_ttab[1], xprec_clog, {1e-310, 3.0}},
      {"zLn EP", nullptr, qor_zam_kernel_zLn_ttab[2], xprec_clog, {1e-310, 3.0}},
      {"zExp HA", nullptr, qor_zam_kernel_zExp_ttab[1], xprec_cexp, {600.0, 3.0}},
  };
  check_scalar_elements(kernels);
}
