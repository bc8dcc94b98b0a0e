// The exception flags of the complex double products, quotients, powers,
// logarithms, exponentials, cis and square roots on valid elements: each flag
// stands only for the element's own result, in every slot, alone and among
// ordinary neighbours; and no trap with the invalid exception unmasked.
#include <gtest/gtest.h>

#include "tests/vm/kernels/complex_common/operation_flag_checks.h"

namespace {

using namespace qor_test::complex_flags::operations;

const Family kFamilies[] = {
    {"zMul", Op::kMul}, {"zDiv", Op::kDiv}, {"zPow", Op::kPow}, {"zLn", Op::kLn},
    {"zExp", Op::kExp}, {"zCIS", Op::kCis}, {"zSqrt", Op::kSqrt},
};

TEST(ComplexDoubleOperationFlags, OnlyTheElementsOwnFlags) { check_own_flags(kFamilies); }

TEST(ComplexDoubleOperationFlags, NoTrapWithInvalidUnmasked) { check_no_trap(kFamilies); }

}  // namespace
