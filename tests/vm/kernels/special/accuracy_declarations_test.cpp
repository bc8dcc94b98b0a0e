// The accuracy declarations of the special-function families: one bound per
// slot, over every argument, and sweep intervals for every family.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "vm/core/accuracy.h"

namespace {

namespace accuracy = qor_vm::accuracy;

// The bound of a slot in a list of rows: the ulps of the row that holds the
// slot, -1 when none does or more than one does.
template <typename Rows, typename Slots, typename Ulps>
double bound_of(const Rows& rows, int slot, Slots slots_of, Ulps ulps_of) {
  double found = -1;
  int rows_found = 0;
  for (const auto& row : rows) {
    if ((slots_of(row) & (1 << slot)) != 0) {
      found = ulps_of(row);
      ++rows_found;
    }
  }
  return rows_found == 1 ? found : -1;
}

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
      const double declared = bound_of(
          f->bounds, slot, [](const accuracy::Bound& b) { return b.slots; },
          [](const accuracy::Bound& b) { return b.ulps; });
      EXPECT_GT(declared, 0.0) << f->name << " slot " << slot;
    }
    for (const accuracy::Bound& b : f->bounds) {
      EXPECT_EQ(b.lo, 0.0) << f->name;
      EXPECT_EQ(b.hi, INFINITY) << f->name;
    }
    ASSERT_FALSE(f->sweeps.empty()) << f->name;
    for (const accuracy::Sweep& s : f->sweeps) {
      EXPECT_LT(s.on[0].lo, s.on[0].hi) << f->name;
      if (s.spacing == accuracy::Sweep::kLogarithmic) {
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
