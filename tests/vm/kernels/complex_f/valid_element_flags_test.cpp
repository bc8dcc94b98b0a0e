// The exception flags of the complex float modulus (but its enhanced-
// performance entry), argument and square root on valid elements: exactly those
// IEEE arithmetic raises for the element's own operation, and its result; and
// no trap with the invalid exception unmasked, for those elements and for every
// complex float entry on ordinary elements.
#include <gtest/gtest.h>

#include "qor_vm.h"
#include "tests/vm/kernels/complex_common/valid_element_checks.h"

namespace {

using namespace qor_test::complex_flags::valid_elements;

// cAbs's enhanced-performance entry is the plain float formula, declared only
// for parts between 1.1e-19 and 1.3e19 (it has no path for other elements),
// so it is not among these.
const Entry kEntries[] = {
    FLAGS_ENTRY(_zamcAbs, ComplexFloat, float, false, Family::kAbs),
    FLAGS_ENTRY(_zamcAbs_HA, ComplexFloat, float, false, Family::kAbs),
    FLAGS_ENTRY(_zamcAbs_21, ComplexFloat, float, false, Family::kAbs),
    FLAGS_FAMILY_F(Arg, float, Family::kArg),
    FLAGS_FAMILY_F(Sqrt, ComplexFloat, Family::kSqrt),
};

TEST(ComplexFloatValidElementFlags, ExactlyTheIeeeFlagsAndResults) { check_flags_and_results(kEntries); }

TEST(ComplexFloatValidElementFlags, NoTrapWithInvalidUnmasked) { check_no_trap(kEntries, 'c'); }

}  // namespace
