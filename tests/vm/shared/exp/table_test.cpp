// The float table of 2^(j/128) shared by the float and complex float
// exponential kernels, against MPFR: each row the value truncated to float
// and the rest relative to it, rounded to nearest.
#include <gtest/gtest.h>
#include <mpfr.h>

#include "tests/support/vm_kernel_support.h"
#include "vm/shared/exp/exp2_tables.h"

namespace {

TEST(SExp, Table) {
  using qor_vm::shared_exp::exp2_128_float_pairs;
  mpfr_t v, w;
  mpfr_inits2(200, v, w, (mpfr_ptr)0);
  for (int j = 0; j < 128; ++j) {
    mpfr_set_d(v, j / 128.0, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    EXPECT_EQ(exp2_128_float_pairs[2 * j], mpfr_get_flt(v, MPFR_RNDZ)) << j;
    mpfr_sub_d(w, v, exp2_128_float_pairs[2 * j], MPFR_RNDN);
    mpfr_div_d(w, w, exp2_128_float_pairs[2 * j], MPFR_RNDN);
    EXPECT_EQ(exp2_128_float_pairs[2 * j + 1], mpfr_get_flt(w, MPFR_RNDN)) << j;
  }
  mpfr_clears(v, w, (mpfr_ptr)0);
}

}  // namespace
