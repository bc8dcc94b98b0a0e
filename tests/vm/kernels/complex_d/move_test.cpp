// Complex double conjugation, pack and unpack: bits moved as they are, the
// element counts and positions of every form, the 32-bit lists of the
// entries against the 64-bit ones of the kernels, and the 64-bit count and
// increment of the kernels read at width 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"

using namespace ctest;

namespace {

CD cd(uint64_t re, uint64_t im) { return {dbits(re), dbits(im)}; }

std::vector<CD> double_sequence(int n) {
  std::vector<CD> v(n);
  for (int i = 0; i < n; ++i) v[i] = {static_cast<double>(i + 1), -static_cast<double>(10 * (i + 1))};
  return v;
}

}  // namespace

TEST(ComplexDoubleConj, Bits) {
  const std::vector<CD> da = {cd(0x3FF0000000000000, 0), cd(0x7FF8000000000123, 0xFFF8000000000456),
                              cd(0, 0x7FF0000000000001)};
  const std::vector<CD> dw = {cd(0x3FF0000000000000, 0x8000000000000000),
                              cd(0x7FF8000000000123, 0x7FF8000000000456), cd(0, 0xFFF0000000000001)};
  for (int s = 0; s < 3; ++s) {
    std::vector<CD> r = da;
    qor_zam_kernel_zConj_ttab[s](3, r.data(), r.data());  // in place
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(r[i], dw[i]));
  }
}

TEST(ComplexDoubleConj, Lengths) {
  std::vector<CD> dp = double_sequence(9);
  check_lengths<CD, CD>(qor_zam_kernel_zConj_ttab[0], dp, "zConj");
}

// Through the entries (32-bit lists) and through the tables with a 64-bit
// width: the same positions.
TEST(ComplexDoublePack, FormsAndWidths) {
  const std::vector<CD> da = double_sequence(12);
  const int32_t mask32[4] = {0, 5, 0, -1};
  const int32_t index32[3] = {2, 2, 0};
  const int64_t index64[3] = {2, 2, 0};
  std::vector<CD> y(4);
  _zamzPackI_HA(4, da.data() + 3, -1, y.data());  // reversed
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(same_bits(y[i], da[3 - i]));
  std::vector<CD> m(4, CD{0, 0});
  _zamzPackM(4, da.data(), mask32, m.data());
  EXPECT_TRUE(same_bits(m[0], da[1]) && same_bits(m[1], da[3]) && same_bits(m[2], CD{0, 0}));
  std::vector<CD> v(3);
  _zamzPackV_50(3, da.data(), index32, v.data());
  EXPECT_TRUE(same_bits(v[0], da[2]) && same_bits(v[1], da[2]) && same_bits(v[2], da[0]));
  qor_zam_kernel_zPackV_ttab[0](3, da.data(), index64, v.data(), 0);
  EXPECT_TRUE(same_bits(v[0], da[2]) && same_bits(v[1], da[2]) && same_bits(v[2], da[0]));
  // Width 1: only the low 32 bits of the count (here -1) and increment count.
  std::vector<CD> untouched(2, CD{7, 7});
  qor_zam_kernel_zPackI_ttab[0](static_cast<int64_t>(0x00000005FFFFFFFFll), da.data(), 1, untouched.data(), 1);
  EXPECT_TRUE(same_bits(untouched[0], CD{7, 7}));
  qor_zam_kernel_zPackI_ttab[0](static_cast<int64_t>(0x0000000700000002ll), da.data(),
                                static_cast<int64_t>(0x0000000100000003ll), untouched.data(), 1);
  EXPECT_TRUE(same_bits(untouched[0], da[0]) && same_bits(untouched[1], da[3]));
  std::vector<CD> zero_inc(3);
  qor_zam_kernel_zPackI_ttab[0](3, da.data() + 5, 0, zero_inc.data(), 0);
  for (const CD& e : zero_inc) EXPECT_TRUE(same_bits(e, da[5]));
}

TEST(ComplexDoubleUnpack, FormsAndWidths) {
  const std::vector<CD> da = double_sequence(4);
  const int64_t mask64[3] = {1, 0, 1};
  std::vector<CD> m(3, CD{9, 9});
  qor_zam_kernel_zUnpackM_ttab[2](3, da.data(), m.data(), mask64, 0);
  EXPECT_TRUE(same_bits(m[0], da[0]) && same_bits(m[1], CD{9, 9}) && same_bits(m[2], da[1]));
  std::vector<CD> v(3, CD{9, 9});
  const int32_t twice[2] = {1, 1};
  _zamzUnpackV_26(2, da.data(), v.data(), twice);
  EXPECT_TRUE(same_bits(v[1], da[1]));
  std::vector<CD> y(7, CD{0, 0});
  _zamzUnpackI(4, da.data(), y.data() + 6, -2);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(same_bits(y[6 - 2 * i], da[i]));
  std::vector<CD> one(1, CD{0, 0});
  qor_zam_kernel_zUnpackI_ttab[1](3, da.data(), one.data(), 0, 0);  // the last element wins
  EXPECT_TRUE(same_bits(one[0], da[2]));
}
