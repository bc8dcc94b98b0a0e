// The exception flags of the complex float products, quotients, powers,
// exponentials and cis on valid elements: each flag stands only for the
// element's own result, in every slot, alone and among ordinary neighbours; and
// no trap with the invalid exception unmasked.
#include <gtest/gtest.h>

#include "tests/vm/kernels/complex_common/operation_flag_checks.h"

namespace {

using namespace qor_test::complex_flags::operations;

const Family kFamilies[] = {
    {"cMul", Op::kMul}, {"cDiv", Op::kDiv}, {"cPow", Op::kPow}, {"cExp", Op::kExp}, {"cCIS", Op::kCis},
};

TEST(ComplexFloatOperationFlags, OnlyTheElementsOwnFlags) { check_own_flags(kFamilies); }

TEST(ComplexFloatOperationFlags, NoTrapWithInvalidUnmasked) { check_no_trap(kFamilies); }

}  // namespace
