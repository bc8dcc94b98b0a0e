// The accuracy declarations of the special-function families: one bound per
// slot over every argument (after any bounds of narrower intervals), and
// sweep intervals for every family.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/declared_bounds.h"
#include "vm/core/accuracy.h"

namespace {

namespace accuracy = qor_vm::accuracy;

// Walks sixteen family records by pointer and checks the bounds of slots 0 to 2 first, then each
// sweep. Both ASSERT checks end the whole test at the first family that is undeclared or has no
// sweeps, so later families go unchecked, while a failed EXPECT lets the loop go on. The bound is
// looked up by the family's name, not through the record.
TEST(SpecialAccuracy, EverySlotDeclaresOneBoundAndSweeps) {
  const accuracy::Family* const families[] = {
      &accuracy::dCdfNorm, &accuracy::dCdfNormInv, &accuracy::dErf,    &accuracy::dErfc,
      &accuracy::dErfcInv, &accuracy::dErfInv,     &accuracy::dLGamma, &accuracy::dTGamma,
      &accuracy::sCdfNorm, &accuracy::sCdfNormInv, &accuracy::sErf,    &accuracy::sErfInv,
      &accuracy::sErfc,    &accuracy::sErfcInv,    &accuracy::sLGamma, &accuracy::sTGamma,
  };
  for (const accuracy::Family* f : families) {
    ASSERT_TRUE(f->declared) << f->name;
    for (int slot = 0; slot < 3; ++slot) {
      EXPECT_TRUE(vmtest::whole_range_row_last(*f, slot)) << f->name << " slot " << slot;
      EXPECT_GT(vmtest::declared_ulps(f->name, slot), 0.0) << f->name << " slot " << slot;
    }
    ASSERT_FALSE(f->sweeps.empty()) << f->name;
    for (const accuracy::Sweep& s : f->sweeps) {
      EXPECT_LT(s.on[0].lo, s.on[0].hi) << f->name;
      if (s.spacing == accuracy::Sweep::kLogarithmic) {
        // Zero fails both comparisons, so [0, 1] is rejected just like [-1, 1].
        EXPECT_TRUE(s.on[0].lo > 0 || s.on[0].hi < 0)
            << f->name << ": a logarithmic sweep keeps one sign";
      }
      if (s.spacing != accuracy::Sweep::kEveryFloat) {
        EXPECT_GT(s.points, 0) << f->name;
      } else {
        EXPECT_EQ(f->name[0], 's') << f->name << ": only float families sweep every argument";
      }
    }
  }
}

}  // namespace
