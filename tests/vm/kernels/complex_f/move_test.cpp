// Complex float conjugation, pack and unpack: bits moved as they are (NaN
// payloads and signalling NaNs included), the element counts and positions
// of every form, and the 32-bit lists of the entries against the 64-bit ones
// of the kernels.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"

using namespace ctest;

namespace {

// Builds an element from raw bit patterns, because a signalling NaN or a NaN payload cannot be
// written as a float literal.
CF cf(uint32_t re, uint32_t im) { return {fbits(re), fbits(im)}; }

// Element i is (i + 1, -10(i + 1)), so index 3 holds (4, -40). All elements differ and none equals
// the fillers {0, 0} and {9, 9}, so a misplaced or unwritten element shows up in the comparison.
std::vector<CF> float_sequence(int n) {
  std::vector<CF> v(n);
  for (int i = 0; i < n; ++i) v[i] = {static_cast<float>(i + 1), -static_cast<float>(10 * (i + 1))};
  return v;
}

}  // namespace

TEST(ComplexFloatConj, Bits) {
  // In order: a negative zero imaginary part, a quiet NaN real part with a payload, a signalling
  // NaN imaginary part, the smallest subnormals, and an infinity beside a negative quiet NaN.
  const std::vector<CF> fa = {cf(0x3F800000, 0x80000000), cf(0x7FC01234, 0x40000000), cf(0x3F800000, 0x7F800001),
                              cf(0x00000001, 0x00000001), cf(0xFF800000, 0xFFC00000)};
  // Only the top bit of the second word changes: 0x7F800001 becomes 0xFF800001, which is still
  // signalling, and 0x80000000 becomes 0.
  const std::vector<CF> fw = {cf(0x3F800000, 0x00000000), cf(0x7FC01234, 0xC0000000), cf(0x3F800000, 0xFF800001),
                              cf(0x00000001, 0x80000001), cf(0xFF800000, 0x7FC00000)};
  for (int s = 0; s < 3; ++s) {
    for (int n = 1; n <= 5; ++n) {
      // One element more than the call may write; the {9, 9} at r[n] must survive.
      std::vector<CF> r(n + 1, CF{9, 9});
      std::feclearexcept(FE_ALL_EXCEPT);
      qor_zam_kernel_cConj_ttab[s](n, fa.data(), r.data());
      // An arithmetic operation on the signalling NaN would raise invalid. That element is third,
      // so this check has its force from n = 3 on.
      EXPECT_FALSE(std::fetestexcept(FE_INVALID));
      for (int i = 0; i < n; ++i) EXPECT_TRUE(same_bits(r[i], fw[i])) << n << " " << i;
      EXPECT_TRUE(same_bits(r[n], CF{9, 9}));
    }
  }
}

TEST(ComplexFloatConj, Lengths) {
  std::vector<CF> fp = float_sequence(9);
  check_lengths<CF, CF>(qor_zam_kernel_cConj_ttab[0], fp, "cConj");
}

// Through the entries (32-bit lists) and through the tables with a 64-bit
// width: the same positions.
TEST(ComplexFloatPack, FormsAndWidths) {
  const std::vector<CF> fa = float_sequence(12);
  // Any nonzero mask value selects, so 5 and -1 stand for the positive and negative cases.
  const int32_t mask32[4] = {0, 5, 0, -1};
  const int64_t mask64[4] = {0, 5, 0, -1};
  // A repeated index and a step backwards: a gather has to allow both.
  const int32_t index32[3] = {2, 2, 0};
  const int64_t index64[3] = {2, 2, 0};
  std::vector<CF> y(4, CF{0, 0});
  // Stride 3 reads indices 0, 3, 6 and 9, which is why the source has 12 elements.
  _zamcPackI(4, fa.data(), 3, y.data());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(same_bits(y[i], fa[3 * i]));
  std::vector<CF> m(4, CF{0, 0});
  _zamcPackM_11(4, fa.data(), mask32, m.data());
  // The selected elements 1 and 3 close up at the front; m[2] keeps its initial zero because only
  // as many elements are written as the mask selects.
  EXPECT_TRUE(same_bits(m[0], fa[1]) && same_bits(m[1], fa[3]) && same_bits(m[2], CF{0, 0}));
  std::vector<CF> m64(4, CF{0, 0});
  qor_zam_kernel_cPackM_ttab[1](4, fa.data(), mask64, m64.data(), 0);
  EXPECT_TRUE(same_bits(m64[0], fa[1]) && same_bits(m64[1], fa[3]) && same_bits(m64[2], CF{0, 0}));
  std::vector<CF> v(3);
  _zamcPackV_21(3, fa.data(), index32, v.data());
  EXPECT_TRUE(same_bits(v[0], fa[2]) && same_bits(v[1], fa[2]) && same_bits(v[2], fa[0]));
  qor_zam_kernel_cPackV_ttab[2](3, fa.data(), index64, v.data(), 2);
  EXPECT_TRUE(same_bits(v[0], fa[2]) && same_bits(v[1], fa[2]) && same_bits(v[2], fa[0]));
}

TEST(ComplexFloatUnpack, FormsAndWidths) {
  const std::vector<CF> fa = float_sequence(4);
  const int32_t mask32[4] = {0, 5, 0, -1};
  const int32_t index32[2] = {2, 2};
  std::vector<CF> y(8, CF{0, 0});
  _zamcUnpackI(4, fa.data(), y.data(), 2);
  // With stride 2 the results land on even positions and the gaps between them stay untouched.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(same_bits(y[2 * i], fa[i]) && same_bits(y[2 * i + 1], CF{0, 0}));
  std::vector<CF> m(4, CF{9, 9});
  _zamcUnpackM_21(4, fa.data(), m.data(), mask32);
  // The source advances only where the mask is nonzero: fa[0] goes to position 1 and fa[1] to
  // position 3, not fa[1] and fa[3].
  EXPECT_TRUE(same_bits(m[0], CF{9, 9}) && same_bits(m[1], fa[0]) && same_bits(m[2], CF{9, 9}) &&
              same_bits(m[3], fa[1]));
  std::vector<CF> v(3, CF{9, 9});
  _zamcUnpackV_HA(2, fa.data(), v.data(), index32);
  // Both indices are 2, so the later element must win; a scatter that does not store in ascending
  // order would leave fa[0] here.
  EXPECT_TRUE(same_bits(v[2], fa[1]) && same_bits(v[0], CF{9, 9}));
}

// Signalling NaNs and payloads pass a strided gather of floats unchanged.
TEST(ComplexFloatPack, BitsPassUnchanged) {
  std::vector<CF> a(40);
  // The real parts are signalling NaNs and the imaginary parts negative quiet ones. The payload
  // grows with i, so a wrong position is caught as well as a quieted NaN.
  for (int i = 0; i < 40; ++i) a[i] = cf(0x7F800001u + i, 0xFFC00000u + i);
  std::vector<CF> y(20);
  qor_zam_kernel_cPackI_ttab[0](20, a.data(), 2, y.data(), 1);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(same_bits(y[i], a[2 * i]));
  std::vector<CF> back(40, CF{0, 0});
  qor_zam_kernel_cUnpackI_ttab[0](20, y.data(), back.data(), 2, 1);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(same_bits(back[2 * i], a[2 * i]));
}
