// The accuracy declarations of the complex families of either precision:
// every family declares, every slot of a family is judged by one row or by
// rows of widening argument intervals, a row judged by the pair bounds the
// pair, the copies (Conj, Pack, Unpack) are bit-exact, and the families whose
// block takes a route as a whole name that block's size.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "vm/core/accuracy.h"

namespace ctest::accuracy_checks {

namespace accuracy = qor_vm::accuracy;

inline bool is_copy(const std::string& name) {
  const std::string f = name.substr(1);
  return f == "Conj" || f.rfind("Pack", 0) == 0 || f.rfind("Unpack", 0) == 0;
}

// Every family whose name starts with `prefix` declares its accuracy; each
// slot is judged by one row or by rows of widening argument intervals, a row
// judged by the pair bounds the pair, the copies are bit-exact. `count`
// families of the prefix.
inline void check_declarations(char prefix, int count) {
  int families = 0;
  for (int32_t k = 0; k < accuracy::kFamilyCount; ++k) {
    const accuracy::Family& f = *accuracy::kAllFamilies[k];
    if (f.name[0] != prefix) continue;
    ++families;
    ASSERT_TRUE(f.declared) << f.name;
    for (const uint8_t slot : {accuracy::kLA, accuracy::kHA, accuracy::kEP}) {
      // One row, or rows of widening intervals (the first row that holds an
      // argument judges it, so each later row must reach further).
      int rows = 0;
      const accuracy::Bound* last = nullptr;
      for (const accuracy::Bound& b : f.bounds) {
        if (!(b.slots & slot)) continue;
        ++rows;
        EXPECT_LT(b.lo, b.hi) << f.name << " slot " << int(slot);
        if (last != nullptr) {
          EXPECT_TRUE(b.lo <= last->lo && b.hi >= last->hi && (b.lo < last->lo || b.hi > last->hi))
              << f.name << " slot " << int(slot) << ": a row that no argument reaches";
        }
        last = &b;
      }
      EXPECT_GE(rows, 1) << f.name << " slot " << int(slot);
    }
    if (is_copy(f.name)) {
      ASSERT_EQ(f.bounds.size(), 1u) << f.name;
      EXPECT_EQ(f.bounds[0].ulps, 0.0) << f.name;
      EXPECT_EQ(f.bounds[0].pair, 0.0) << f.name;
      EXPECT_FALSE(f.bounds[0].by_pair) << f.name;
    } else {
      for (const accuracy::Bound& b : f.bounds) {
        EXPECT_TRUE(b.ulps > 0 || b.pair > 0) << f.name;
        if (b.by_pair) {
          EXPECT_GT(b.pair, 0) << f.name;
        }
      }
    }
  }
  EXPECT_EQ(families, count);
}

// A family whose block takes a route as a whole: its neighbour row's slots
// and the size of the deciding unit.
struct Expected {
  const accuracy::Family* family;
  uint8_t slots;
  int32_t unit;
};

template <size_t N>
void check_neighbour_rows(const Expected (&cases)[N]) {
  for (const Expected& c : cases) {
    ASSERT_EQ(c.family->neighbours.size(), 1u) << c.family->name;
    EXPECT_EQ(c.family->neighbours[0].slots, c.slots) << c.family->name;
    EXPECT_EQ(c.family->neighbours[0].unit, c.unit) << c.family->name;
    EXPECT_NE(std::strlen(c.family->neighbours[0].route), 0u) << c.family->name;
  }
}

}  // namespace ctest::accuracy_checks
