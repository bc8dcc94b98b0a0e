// The accuracy declarations of the power and root families: one bound per
// slot for every argument (with any bounds of narrower intervals before it),
// and the routes by which a result depends on other elements declared for
// exactly the slots and Powx exponents that take them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/declared_bounds.h"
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

// One bound per slot for every argument, the last row of the slot; rows for
// narrower argument intervals stand before it.
TEST(PowAccuracy, EachSlotHasOneBound) {
  for (const accuracy::Family* f : kPowFamilies) {
    ASSERT_TRUE(f->declared) << f->name;
    for (int s = 0; s < 3; ++s) {
      EXPECT_TRUE(vmtest::whole_range_row_last(*f, s)) << f->name << " " << kSlotNames[s];
      for (const accuracy::Bound& b : f->bounds) {
        if ((b.slots & kSlotBits[s]) == 0) continue;
        EXPECT_GE(b.ulps, 0.0) << f->name << " " << kSlotNames[s];
        EXPECT_LT(b.lo, b.hi) << f->name << " " << kSlotNames[s];
      }
    }
  }
}

// The exponents Powx hands to other families, and the slots where it does:
// the cube root (1/3) and the two-thirds power (2/3) in float LA, the
// reciprocal square root (-1/2) in float HA, the reciprocal (-1) in double
// LA and EP. Each route applies to its exponent alone, and the families that
// compute a block as a whole declare their routes for their slots.
struct ExpectedRoute {
  const char* family;
  uint8_t slots;
  uint64_t exponent;  // 0: a route for every argument
};
constexpr ExpectedRoute kExpectedRoutes[] = {
    {"sInvSqrt", accuracy::kHA, 0},
    {"sCbrt", accuracy::kLA, 0},
    {"sPow2o3", accuracy::kLA, 0},
    {"dInv", accuracy::kLA | accuracy::kEP, 0},
    {"sPowx", accuracy::kLA, 0x3EAAAAABull},
    {"sPowx", accuracy::kLA, 0x3F2AAAABull},
    {"sPowx", accuracy::kHA, 0xBF000000ull},
    {"dPowx", accuracy::kLA | accuracy::kEP, 0xBFF0000000000000ull},
};
constexpr uint64_t kTriedExponents[] = {0x3EAAAAABull, 0x3F2AAAABull, 0xBF000000ull,
                                        0xBFF0000000000000ull, 0x3F000000ull, 0x3FF0000000000000ull};

TEST(PowAccuracy, DeclaredNeighboursAreThePowxRoutes) {
  for (const accuracy::Family* f : kPowFamilies) {
    size_t expected_rows = 0;
    for (const ExpectedRoute& want : kExpectedRoutes) {
      if (std::strcmp(want.family, f->name) != 0) continue;
      ++expected_rows;
      const uint64_t own[4] = {0x3F800000u, want.exponent, 0, 0};
      const accuracy::Neighbours* match = nullptr;
      for (const accuracy::Neighbours& n : f->neighbours) {
        if (n.slots != want.slots) continue;
        if (want.exponent == 0 ? n.applies == nullptr : n.applies != nullptr && n.applies(own)) match = &n;
      }
      ASSERT_NE(match, nullptr) << f->name << " exponent " << std::hex << want.exponent;
      if (want.exponent == 0) continue;
      for (uint64_t b : kTriedExponents) {
        const uint64_t arg[4] = {0x3F800000u, b, 0, 0};
        EXPECT_EQ(match->applies(arg), b == want.exponent) << f->name << " b " << std::hex << b;
      }
    }
    EXPECT_EQ(f->neighbours.size(), expected_rows) << f->name;
  }
}

}  // namespace
