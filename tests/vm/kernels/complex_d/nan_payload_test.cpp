// NaN results of the complex double kernels do not depend on where the
// element stands: a NaN element (NaNs with distinct payloads, signalling and
// quiet, in one or several of its parts) placed at every position of arrays
// of length 1 to 40, among ordinary elements, and in place, gives the bits
// of its one-element call. Then the NaNs themselves: multiplication by the
// conjugate gives exactly what multiplication by the conjugated operand
// gives, and the NaN parts of the products and quotients are input NaNs made
// quiet (or the default NaN).
#include <gtest/gtest.h>

#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/nan_payload_checks.h"

using namespace ctest;
using namespace ctest::nan_payload;

namespace {

// NaNs with distinct payloads: signalling, quiet, and negative quiet.
const double kD1 = dbits(0x7FF5A5A5A5A5A5A5ull), kD2 = dbits(0x7FF8123456789ABCull),
             kD3 = dbits(0xFFFC0F0F0F0F0F0Full);

const Named<ZamKernel_zAcos> kZUnary[] = {
    {"zAcos", qor_zam_kernel_zAcos_ttab},   {"zAcosh", qor_zam_kernel_zAcosh_ttab}, {"zAsin", qor_zam_kernel_zAsin_ttab},
    {"zAsinh", qor_zam_kernel_zAsinh_ttab}, {"zAtan", qor_zam_kernel_zAtan_ttab},   {"zAtanh", qor_zam_kernel_zAtanh_ttab},
    {"zConj", qor_zam_kernel_zConj_ttab},   {"zCos", qor_zam_kernel_zCos_ttab},     {"zCosh", qor_zam_kernel_zCosh_ttab},
    {"zExp", qor_zam_kernel_zExp_ttab},     {"zLn", qor_zam_kernel_zLn_ttab},       {"zLog10", qor_zam_kernel_zLog10_ttab},
    {"zSin", qor_zam_kernel_zSin_ttab},     {"zSinh", qor_zam_kernel_zSinh_ttab},   {"zSqrt", qor_zam_kernel_zSqrt_ttab},
    {"zTan", qor_zam_kernel_zTan_ttab},     {"zTanh", qor_zam_kernel_zTanh_ttab},
};

const Named<ZamKernel_zAdd> kZBinary[] = {
    {"zAdd", qor_zam_kernel_zAdd_ttab}, {"zSub", qor_zam_kernel_zSub_ttab}, {"zMul", qor_zam_kernel_zMul_ttab},
    {"zMulByConj", qor_zam_kernel_zMulByConj_ttab}, {"zDiv", qor_zam_kernel_zDiv_ttab}, {"zPow", qor_zam_kernel_zPow_ttab},
};

}  // namespace

TEST(ComplexDoubleNanPayload, OneArgumentFamilies) { check_one_argument_families<CD>(kZUnary, kD1, kD2, kD3); }

TEST(ComplexDoubleNanPayload, ToRealFamilies) {
  check_to_real_families<CD, ZamKernel_zAbs>({"zAbs", qor_zam_kernel_zAbs_ttab}, {"zArg", qor_zam_kernel_zArg_ttab},
                                             kD1, kD2, kD3);
}

TEST(ComplexDoubleNanPayload, Cis) { check_cis<CD, ZamKernel_zCIS>({"zCIS", qor_zam_kernel_zCIS_ttab}, kD1, kD2, kD3); }

TEST(ComplexDoubleNanPayload, TwoArgumentFamilies) { check_two_argument_families<CD>(kZBinary, kD1, kD2, kD3); }

TEST(ComplexDoubleNanPayload, MulByConjIsMulOfTheConjugate) {
  check_conjugate_product<CD>(qor_zam_kernel_zMulByConj_ttab, qor_zam_kernel_zMul_ttab, binary_cases<CD>(kD1, kD2, kD3),
                              "zMulByConj");
}

TEST(ComplexDoubleNanPayload, ProductNansComeFromTheOperands) { check_product_nans<CD>(kZBinary, "zPow", kD1, kD2, kD3); }
