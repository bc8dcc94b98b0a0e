// Quiet NaN parts raise no invalid-operation flag in the complex float modulus,
// argument, square root and exponential kernels, and a signalling NaN in their
// place still raises it (every entry of each family).
#include <gtest/gtest.h>

#include "tests/vm/kernels/complex_common/quiet_nan_checks.h"

namespace {

using namespace qor_test::complex_flags::quiet_nan;

const Entry kEntries[] = {
    QNAN_FAMILY_F(Abs, float, true),
    QNAN_FAMILY_F(Arg, float, true),
    QNAN_FAMILY_F(Sqrt, ComplexFloat, false),
    QNAN_FAMILY_F(Exp, ComplexFloat, false),
};

TEST(ComplexFloatQuietNan, RaisesNoInvalidFlag) { check_quiet_nans(kEntries); }

TEST(ComplexFloatQuietNan, SignallingNanStillRaisesInvalid) { check_signalling_nans(kEntries); }

}  // namespace
