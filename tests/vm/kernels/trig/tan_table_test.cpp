// The tangent kernels' table of expansions about the multiples of pi/32,
// recomputed with MPFR: the values at the centres (exact at 0, pi/4, 3pi/4),
// the pole rows, and each row's expansion against tan itself.
#include <cmath>

#include "tests/vm/kernels/trig/trig_test_support.h"
#include "vm/kernels/trig/tan_table.h"

namespace {

using namespace qor_vm::trig_tables;

// ---- Tangent expansions ----------------------------------------------------------------------
// f(a_i + h) for the row's function: tan, or tan x + 1/(x - pi/2) in pole rows.
void row_function(int i, double h, mpfr_t out) {
  mpfr_t x, p;
  mpfr_inits2(400, x, p, (mpfr_ptr)0);
  mpfr_const_pi(x, MPFR_RNDN);
  mpfr_mul_si(x, x, i, MPFR_RNDN);
  mpfr_div_si(x, x, 32, MPFR_RNDN);
  mpfr_add_d(x, x, h, MPFR_RNDN);
  mpfr_tan(out, x, MPFR_RNDN);
  if (i >= 9 && i <= 23) {
    mpfr_const_pi(p, MPFR_RNDN);
    mpfr_div_2ui(p, p, 1, MPFR_RNDN);
    mpfr_sub(p, x, p, MPFR_RNDN);
    mpfr_ui_div(p, 1, p, MPFR_RNDN);
    mpfr_add(out, out, p, MPFR_RNDN);
  }
  mpfr_clears(x, p, (mpfr_ptr)0);
}

TEST(TrigTables, TanExpansions) {
  const int degrees[14] = {8, 9, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7};
  mpfr_t f, sum, t;
  mpfr_inits2(400, f, sum, t, (mpfr_ptr)0);
  for (int i = 0; i < 32; ++i) {
    const ZamTanExpansion& E = ZamTanTable32[i];
    const bool pole = i >= 9 && i <= 23;
    // The value at the centre (exact at 0, pi/4, 3pi/4 and the pole).
    if (i == 0 || i == 8 || i == 24) {
      // tan is exactly 0, 1, -1 there.
      EXPECT_EQ(E.value, i == 0 ? 0.0 : i == 8 ? 1.0 : -1.0) << i;
      EXPECT_EQ(E.value_tail, 0.0) << i;
      EXPECT_EQ(E.slope_tail, 0.0) << i;
    } else if (i != 16) {
      row_function(i, 0.0, f);
      EXPECT_EQ(E.value, mpfr_get_d(f, MPFR_RNDN)) << i;
      mpfr_sub_d(t, f, E.value, MPFR_RNDN);
      EXPECT_EQ(E.value_tail, mpfr_get_d(t, MPFR_RNDN)) << i;
    }
    EXPECT_EQ(E.pole, pole ? 1.0 : 0.0) << i;
    EXPECT_EQ(E.pole_mask, pole ? 0xFFFFFFF800000000ull : 0u) << i;
    if (!pole) {
      EXPECT_EQ(E.slope_lead, (i == 7 || i == 8 || i == 24 || i == 25) ? 2.0 : 1.0) << i;
    } else {
      EXPECT_EQ(E.slope_lead, 0.0) << i;
    }
    // The expansion reproduces its function at h = +-1/50 to the rounding
    // of its coefficients.
    for (double h : {0.02, -0.02, 0.045}) {
      mpfr_set_d(sum, E.value, MPFR_RNDN);
      mpfr_add_d(sum, sum, E.value_tail, MPFR_RNDN);
      mpfr_set_d(t, E.slope_lead + E.slope_tail, MPFR_RNDN);
      mpfr_mul_d(t, t, h, MPFR_RNDN);
      mpfr_add(sum, sum, t, MPFR_RNDN);
      for (int k = 0; k < 14; ++k) {
        mpfr_set_d(t, h, MPFR_RNDN);
        mpfr_pow_ui(t, t, degrees[k], MPFR_RNDN);
        mpfr_mul_d(t, t, E.coefficient[k], MPFR_RNDN);
        mpfr_add(sum, sum, t, MPFR_RNDN);
      }
      if (i == 16) {
        // g(pi/2 + h) = -cot h + 1/h.
        mpfr_set_d(f, h, MPFR_RNDN);
        mpfr_cot(f, f, MPFR_RNDN);
        mpfr_neg(f, f, MPFR_RNDN);
        mpfr_set_d(t, h, MPFR_RNDN);
        mpfr_ui_div(t, 1, t, MPFR_RNDN);
        mpfr_add(f, f, t, MPFR_RNDN);
      } else {
        row_function(i, h, f);
      }
      mpfr_sub(t, sum, f, MPFR_RNDN);
      mpfr_div(t, t, f, MPFR_RNDN);
      EXPECT_LT(std::fabs(mpfr_get_d(t, MPFR_RNDN)), 4e-16) << i << " h=" << h;
    }
  }
  mpfr_clears(f, sum, t, (mpfr_ptr)0);
  // The pole row at pi/2: value 0, slope 1/3; rows i and 32 - i mirror.
  EXPECT_EQ(ZamTanTable32[16].value, 0.0);
  EXPECT_EQ(ZamTanTable32[16].value_tail, 0.0);
  EXPECT_EQ(ZamTanTable32[16].slope_tail, 1.0 / 3.0);
  for (int i = 1; i < 16; ++i) {
    const ZamTanExpansion &a = ZamTanTable32[i], &b = ZamTanTable32[32 - i];
    for (int k = 0; k < 14; ++k) {
      EXPECT_EQ(b.coefficient[k], degrees[k] % 2 ? a.coefficient[k] : -a.coefficient[k]) << i;
    }
    EXPECT_EQ(b.value, -a.value) << i;
    EXPECT_EQ(b.slope_tail, a.slope_tail) << i;
  }
}

}  // namespace
