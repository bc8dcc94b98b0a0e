// Quiet NaN parts raise no invalid-operation flag in the complex double
// modulus, argument, logarithm and exponential kernels, and a signalling NaN in
// their place still raises it (every entry of each family).
#include <gtest/gtest.h>

#include "tests/vm/kernels/complex_common/quiet_nan_checks.h"

namespace {

using namespace qor_test::complex_flags::quiet_nan;

const Entry kEntries[] = {
    QNAN_FAMILY_D(Abs, double, true),
    QNAN_FAMILY_D(Arg, double, true),
    QNAN_FAMILY_D(Ln, ComplexDouble, false),
    QNAN_FAMILY_D(Exp, ComplexDouble, false),
};

TEST(ComplexDoubleQuietNan, RaisesNoInvalidFlag) { check_quiet_nans(kEntries); }

TEST(ComplexDoubleQuietNan, SignallingNanStillRaisesInvalid) { check_signalling_nans(kEntries); }

}  // namespace
