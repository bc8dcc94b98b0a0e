// The accuracy declarations of the complex double families: every family
// declares each slot once, and the families whose block takes a route as a
// whole name that block's size.
#include <gtest/gtest.h>

#include "tests/vm/kernels/complex_common/accuracy_checks.h"
#include "vm/core/accuracy.h"

namespace {

using namespace ctest::accuracy_checks;

TEST(ComplexDoubleAccuracy, EveryFamilyDeclaresEachSlotOnce) { check_declarations('z', 33); }

// The deciding unit: zCIS tests blocks of four elements from index 0.
TEST(ComplexDoubleAccuracy, NeighbourRowsNameTheBlock) {
  const Expected cases[] = {
      {&accuracy::zCIS, accuracy::kLA | accuracy::kHA, 4},
  };
  check_neighbour_rows(cases);
}

}  // namespace
