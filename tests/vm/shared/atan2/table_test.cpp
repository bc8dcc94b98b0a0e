// The arc tangent table of the two-argument kernels against MPFR: atan(c_j)
// to 26 bits and the rest, at c_j = (1.25 or 1.75) 2^(j/2 - 3).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>

#include "tests/support/vm_kernel_support.h"
#include "vm/shared/atan2/atan2_table.h"

namespace {

using vmtest::bits;

// The table: atan(c_j) to 26 bits and the rest, recomputed with MPFR.
TEST(DAtan2, ArcTangentTable) {
  using qor_vm::invtrig_tables::ZamAtan2Table;
  EXPECT_EQ(bits(ZamAtan2Table[0].hi), 0x3FC3D6EEE8000000ull);
  EXPECT_EQ(bits(ZamAtan2Table[0].lo), 0x3DF8CC4D8B0D1D86ull);
  EXPECT_EQ(bits(ZamAtan2Table[1].hi), 0x3FCB90D750000000ull);
  EXPECT_EQ(bits(ZamAtan2Table[1].lo), 0x3E1493051022F622ull);
  EXPECT_EQ(bits(ZamAtan2Table[113].hi), 0x3FF921FB58000000ull);
  EXPECT_EQ(bits(ZamAtan2Table[113].lo), 0xBE4DDE9740145FCCull);
  mpfr_t c, t, hi, rest;
  mpfr_inits2(200, c, t, rest, static_cast<mpfr_ptr>(nullptr));
  mpfr_init2(hi, 26);
  for (int j = 0; j < 114; ++j) {
    mpfr_set_d(c, (1.25 + 0.5 * (j % 2)) * std::ldexp(1.0, j / 2 - 3), MPFR_RNDN);
    mpfr_atan(t, c, MPFR_RNDN);
    mpfr_set(hi, t, MPFR_RNDN);
    mpfr_sub(rest, t, hi, MPFR_RNDN);
    EXPECT_EQ(ZamAtan2Table[j].hi, mpfr_get_d(hi, MPFR_RNDN)) << j;
    EXPECT_EQ(ZamAtan2Table[j].lo, mpfr_get_d(rest, MPFR_RNDN)) << j;
  }
  mpfr_clears(c, t, hi, rest, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
