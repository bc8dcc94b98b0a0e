// The accuracy declarations of the power and root families against the
// hard-case table: each slot's declared bound is the table's bound for that
// slot, each family that the table lists as depending on other elements
// declares the same route for the same slots, and an exponent-dependent
// route applies to exactly the exponent the table names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/vm/hard_cases/family_bounds.h"
#include "vm/core/accuracy.h"

namespace {

namespace accuracy = qor_vm::accuracy;

const accuracy::Family* const kPowFamilies[] = {
    &accuracy::sCbrt,    &accuracy::sHypot, &accuracy::sInv,    &accuracy::sInvCbrt, &accuracy::sInvSqrt,
    &accuracy::sPow,     &accuracy::sPow2o3, &accuracy::sPow3o2, &accuracy::sPowx,    &accuracy::sSqrt,
    &accuracy::dCbrt,    &accuracy::dHypot, &accuracy::dInv,    &accuracy::dInvCbrt, &accuracy::dInvSqrt,
    &accuracy::dPow,     &accuracy::dPow2o3, &accuracy::dPow3o2, &accuracy::dPowx,    &accuracy::dSqrt,
};

constexpr uint8_t kSlotBits[3] = {accuracy::kLA, accuracy::kHA, accuracy::kEP};
const char* const kSlotNames[3] = {"LA", "HA", "EP"};

// The rows of a list that cover one slot: their count and the last one.
template <typename Row, typename List>
int rows_for(const List& list, uint8_t slot, const Row** found) {
  int count = 0;
  for (const Row& row : list) {
    if ((row.slots & slot) != 0) {
      ++count;
      *found = &row;
    }
  }
  return count;
}

TEST(PowAccuracy, DeclaredBoundsAreTheHardCaseBounds) {
  for (const accuracy::Family* f : kPowFamilies) {
    ASSERT_TRUE(f->declared) << f->name;
    for (int s = 0; s < 3; ++s) {
      const accuracy::Bound* declared = nullptr;
      ASSERT_EQ(rows_for<accuracy::Bound>(f->bounds, kSlotBits[s], &declared), 1) << f->name << " " << kSlotNames[s];
      int table_rows = 0;
      for (const vmhard::FamilyBound& row : vmhard::kFamilyBounds) {
        if (std::strcmp(row.family, f->name) != 0 || (row.slots & kSlotBits[s]) == 0) continue;
        ++table_rows;
        EXPECT_EQ(declared->ulps, row.ulps) << f->name << " " << kSlotNames[s];
        EXPECT_EQ(declared->pair, row.pair) << f->name << " " << kSlotNames[s];
        EXPECT_EQ(declared->lo, row.lo) << f->name << " " << kSlotNames[s];
        EXPECT_EQ(declared->hi, row.hi) << f->name << " " << kSlotNames[s];
      }
      EXPECT_EQ(table_rows, 1) << f->name << " " << kSlotNames[s];
    }
  }
}

TEST(PowAccuracy, DeclaredNeighboursAreTheHardCaseRoutes) {
  for (const accuracy::Family* f : kPowFamilies) {
    size_t table_rows = 0;
    for (const vmhard::GroupDependent& row : vmhard::kGroupDependent) {
      if (std::strcmp(row.family, f->name) != 0) continue;
      ++table_rows;
      const accuracy::Neighbours* match = nullptr;
      for (const accuracy::Neighbours& n : f->neighbours) {
        if (std::string(n.route) == row.route) match = &n;
      }
      ASSERT_NE(match, nullptr) << f->name << ": " << row.route;
      EXPECT_EQ(match->slots, row.slots) << f->name << ": " << row.route;
      EXPECT_EQ(match->applies == nullptr, row.applies == nullptr) << f->name << ": " << row.route;
      if (row.applies == nullptr || match->applies == nullptr) continue;
      // The exponent words the table's routes name, each tried on every
      // route: a declared route applies where the table's does.
      for (uint64_t b : {0x3EAAAAABull, 0x3F2AAAABull, 0xBF000000ull, 0xBFF0000000000000ull, 0x3F000000ull}) {
        vmhard::HardCase c{};
        c.arg[0] = 0x3F800000u;
        c.arg[1] = b;
        EXPECT_EQ(match->applies(c.arg), row.applies(c)) << f->name << ": " << row.route << " b " << std::hex << b;
      }
    }
    EXPECT_EQ(f->neighbours.size(), table_rows) << f->name;
  }
}

}  // namespace
