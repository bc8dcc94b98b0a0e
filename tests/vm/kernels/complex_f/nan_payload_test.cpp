// NaN results of the complex float kernels do not depend on where the
// element stands: a NaN element (NaNs with distinct payloads, signalling and
// quiet, in one or several of its parts) placed at every position of arrays
// of length 1 to 40, among ordinary elements, and in place, gives the bits
// of its one-element call. Then the NaNs themselves: the modulus gives the
// NaN part made quiet, multiplication by the conjugate gives exactly what
// multiplication by the conjugated operand gives, and the NaN parts of the
// products and quotients are input NaNs made quiet (or the default NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/nan_payload_checks.h"

using namespace ctest;
using namespace ctest::nan_payload;

namespace {

// NaNs with distinct payloads: signalling, quiet, and negative quiet.
const float kF1 = fbits(0x7FA5A5A5u), kF2 = fbits(0x7FC12345u), kF3 = fbits(0xFFD00F0Fu);

const Named<ZamKernel_cAcos> kCUnary[] = {
    {"cAcos", qor_zam_kernel_cAcos_ttab},   {"cAcosh", qor_zam_kernel_cAcosh_ttab}, {"cAsin", qor_zam_kernel_cAsin_ttab},
    {"cAsinh", qor_zam_kernel_cAsinh_ttab}, {"cAtan", qor_zam_kernel_cAtan_ttab},   {"cAtanh", qor_zam_kernel_cAtanh_ttab},
    {"cConj", qor_zam_kernel_cConj_ttab},   {"cCos", qor_zam_kernel_cCos_ttab},     {"cCosh", qor_zam_kernel_cCosh_ttab},
    {"cExp", qor_zam_kernel_cExp_ttab},     {"cLn", qor_zam_kernel_cLn_ttab},       {"cLog10", qor_zam_kernel_cLog10_ttab},
    {"cSin", qor_zam_kernel_cSin_ttab},     {"cSinh", qor_zam_kernel_cSinh_ttab},   {"cSqrt", qor_zam_kernel_cSqrt_ttab},
    {"cTan", qor_zam_kernel_cTan_ttab},     {"cTanh", qor_zam_kernel_cTanh_ttab},
};

const Named<ZamKernel_cAdd> kCBinary[] = {
    {"cAdd", qor_zam_kernel_cAdd_ttab}, {"cSub", qor_zam_kernel_cSub_ttab}, {"cMul", qor_zam_kernel_cMul_ttab},
    {"cMulByConj", qor_zam_kernel_cMulByConj_ttab}, {"cDiv", qor_zam_kernel_cDiv_ttab}, {"cPow", qor_zam_kernel_cPow_ttab},
};

}  // namespace

TEST(ComplexFloatNanPayload, OneArgumentFamilies) { check_one_argument_families<CF>(kCUnary, kF1, kF2, kF3); }

TEST(ComplexFloatNanPayload, ToRealFamilies) {
  check_to_real_families<CF, ZamKernel_cAbs>({"cAbs", qor_zam_kernel_cAbs_ttab}, {"cArg", qor_zam_kernel_cArg_ttab},
                                             kF1, kF2, kF3);
}

TEST(ComplexFloatNanPayload, Cis) { check_cis<CF, ZamKernel_cCIS>({"cCIS", qor_zam_kernel_cCIS_ttab}, kF1, kF2, kF3); }

TEST(ComplexFloatNanPayload, TwoArgumentFamilies) { check_two_argument_families<CF>(kCBinary, kF1, kF2, kF3); }

// |z| with a NaN part and no infinite one is that NaN, made quiet. With two
// NaN parts the low- and high-accuracy routine gives the real part's, the
// enhanced-performance sum of squares the imaginary part's; an infinite
// part gives +inf in the low- and high-accuracy slots only.
TEST(ComplexFloatNanPayload, ModulusIsTheQuietedPart) {
  const float inf = INFINITY;
  struct Case {
    CF z;
    float la_ha, ep;
  };
  const Case cases[] = {
      {{kF1, 1.5f}, quiet(kF1), quiet(kF1)},      {{-2.5f, kF2}, quiet(kF2), quiet(kF2)},
      {{kF3, 0.0f}, quiet(kF3), quiet(kF3)},      {{kF1, kF2}, quiet(kF1), quiet(kF2)},
      {{kF2, kF1}, quiet(kF2), quiet(kF1)},       {{kF3, kF1}, quiet(kF3), quiet(kF1)},
      {{inf, kF1}, inf, quiet(kF1)},              {{kF2, -inf}, inf, quiet(kF2)},
  };
  for (const Case& c : cases) {
    for (int s = 0; s < 3; ++s) {
      float r;
      qor_zam_kernel_cAbs_ttab[s](1, &c.z, &r);
      EXPECT_TRUE(same_bits(r, s == 2 ? c.ep : c.la_ha)) << slot_name(s) << " " << hex2(c.z) << " gave " << hex(r);
    }
  }
}

TEST(ComplexFloatNanPayload, MulByConjIsMulOfTheConjugate) {
  check_conjugate_product<CF>(qor_zam_kernel_cMulByConj_ttab, qor_zam_kernel_cMul_ttab, binary_cases<CF>(kF1, kF2, kF3),
                              "cMulByConj");
}

TEST(ComplexFloatNanPayload, ProductNansComeFromTheOperands) { check_product_nans<CF>(kCBinary, "cPow", kF1, kF2, kF3); }
