// The exception flags of the complex double modulus and argument on valid
// elements: exactly those IEEE arithmetic raises for the element's own
// operation, and its result; and no trap with the invalid exception unmasked,
// for those elements and for every complex double entry on ordinary elements.
#include <gtest/gtest.h>

#include "qor_vm.h"
#include "tests/vm/kernels/complex_common/valid_element_checks.h"

namespace {

using namespace qor_test::complex_flags::valid_elements;

const Entry kEntries[] = {
    FLAGS_FAMILY_D(Abs, double, Family::kAbs),
    FLAGS_FAMILY_D(Arg, double, Family::kArg),
};

TEST(ComplexDoubleValidElementFlags, ExactlyTheIeeeFlagsAndResults) { check_flags_and_results(kEntries); }

TEST(ComplexDoubleValidElementFlags, NoTrapWithInvalidUnmasked) { check_no_trap(kEntries, 'z'); }

}  // namespace
