// The registry of accuracy declarations: one entry per function and type
// letter of the function list (180: 57 single, 57 double, 33 single
// complex, 33 double complex), named as the family, and every declared row
// well formed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "vm/core/accuracy.h"

namespace {

namespace accuracy = qor_vm::accuracy;

// Tests the accuracy registry from two sides. One test walks kAllFamilies and checks names,
// per-type counts and the rows of each declared family; the other reads back a family built by
// QOR_VM_ACCURACY from the probe rows below. Undeclared families are counted and printed but do
// not fail the walk, provided they carry no rows.
constexpr accuracy::Bound kProbeBounds[] = {{accuracy::kLA | accuracy::kEP, 4.0},
                                            {accuracy::kHA, 1.0, 0, 0x1p-1022, 0x1p1023}};
constexpr accuracy::Neighbours kProbeNeighbours[] = {{accuracy::kAllSlots, 8, "a block of 8 with a large argument"}};

}  // namespace

// The declaration macro on a name outside the list.
namespace qor_vm::accuracy {
extern const Family xProbe;
}
// The letter x is none of s, d, c or z, so this family would fail the walk's type check if it were
// in kAllFamilies.
QOR_VM_ACCURACY(x, Probe, kProbeBounds, kProbeNeighbours, {}, {})

namespace {

TEST(VmAccuracy, RegistryHoldsEveryFamilyOfTheList) {
  ASSERT_EQ(accuracy::kFamilyCount, 180);
  int per_type[4] = {0, 0, 0, 0};
  std::set<std::string> names;
  int undeclared = 0;
  for (int32_t k = 0; k < accuracy::kFamilyCount; ++k) {
    const accuracy::Family& f = *accuracy::kAllFamilies[k];
    ASSERT_NE(f.name, nullptr);
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    const char* at = std::strchr("sdcz", f.name[0]);
    ASSERT_NE(at, nullptr) << f.name;
    ++per_type[at - "sdcz"];
    if (!f.declared) {
      ++undeclared;
      // An undeclared family must be wholly empty; the continue then skips the demand for at least
      // one bound.
      EXPECT_TRUE(f.bounds.empty() && f.neighbours.empty() && f.sweeps.empty() && f.fits.empty()) << f.name;
      continue;
    }
    EXPECT_FALSE(f.bounds.empty()) << f.name << " declares no bound";
    for (const accuracy::Bound& b : f.bounds) {
      EXPECT_NE(b.slots, 0) << f.name;
      // Together with the check above, this needs at least one slot bit set and none outside
      // kAllSlots.
      EXPECT_EQ(b.slots & ~accuracy::kAllSlots, 0) << f.name;
      EXPECT_GE(b.ulps, 0.0) << f.name;
      EXPECT_LE(b.lo, b.hi) << f.name;
    }
    for (const accuracy::Neighbours& n : f.neighbours) {
      EXPECT_GT(n.unit, 0) << f.name;
      EXPECT_NE(n.route, nullptr) << f.name;
    }
  }
  EXPECT_EQ(per_type[0], 57);
  EXPECT_EQ(per_type[1], 57);
  EXPECT_EQ(per_type[2], 33);
  EXPECT_EQ(per_type[3], 33);
  EXPECT_TRUE(names.count("dExp") && names.count("zMulByConj") && names.count("sCdfNormInv"));
  std::printf("%d of %d families have not declared their accuracy yet\n", undeclared, accuracy::kFamilyCount);
}

TEST(VmAccuracy, DeclarationCarriesItsRows) {
  const accuracy::Family& f = accuracy::xProbe;
  EXPECT_STREQ(f.name, "xProbe");
  EXPECT_TRUE(f.declared);
  // ASSERT rather than EXPECT, since the lines below index into the rows.
  ASSERT_EQ(f.bounds.size(), 2u);
  EXPECT_EQ(f.bounds[0].ulps, 4.0);
  // The first probe row gives only slots and ulps, so this pins the default upper limit.
  EXPECT_EQ(f.bounds[0].hi, INFINITY);
  EXPECT_EQ(f.bounds[1].lo, 0x1p-1022);
  ASSERT_EQ(f.neighbours.size(), 1u);
  EXPECT_EQ(f.neighbours[0].unit, 8);
  EXPECT_TRUE(f.sweeps.empty() && f.fits.empty());
}

}  // namespace
