// The accuracy declarations of the complex families: every family of both
// types declares, every slot of a family is judged by one row or by rows of
// widening argument intervals, a row judged by the pair bounds the pair, the
// copies (Conj, Pack, Unpack) are bit-exact, and the families whose block
// takes a route as a whole name that block's size. The float argument's arc
// tangent polynomials stay within their declared relative errors, measured
// against long double atanl, and those errors are not loose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "vm/core/accuracy.h"
#include "vm/kernels/complex_f/atan_constants.h"

namespace {

namespace accuracy = qor_vm::accuracy;

bool is_copy(const std::string& name) {
  const std::string f = name.substr(1);
  return f == "Conj" || f.rfind("Pack", 0) == 0 || f.rfind("Unpack", 0) == 0;
}

TEST(ComplexAccuracy, EveryFamilyDeclaresEachSlotOnce) {
  int families = 0;
  for (int32_t k = 0; k < accuracy::kFamilyCount; ++k) {
    const accuracy::Family& f = *accuracy::kAllFamilies[k];
    if (f.name[0] != 'c' && f.name[0] != 'z') continue;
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
  EXPECT_EQ(families, 66);
}

// The deciding units: cArg and cCIS test blocks of eight elements from
// index 0, zCIS blocks of four.
TEST(ComplexAccuracy, NeighbourRowsNameTheBlock) {
  struct Expected {
    const accuracy::Family* family;
    uint8_t slots;
    int32_t unit;
  };
  const Expected cases[] = {
      {&accuracy::cArg, accuracy::kLA | accuracy::kEP, 8},
      {&accuracy::cCIS, accuracy::kAllSlots, 8},
      {&accuracy::zCIS, accuracy::kLA | accuracy::kHA, 4},
  };
  for (const Expected& c : cases) {
    ASSERT_EQ(c.family->neighbours.size(), 1u) << c.family->name;
    EXPECT_EQ(c.family->neighbours[0].slots, c.slots) << c.family->name;
    EXPECT_EQ(c.family->neighbours[0].unit, c.unit) << c.family->name;
    EXPECT_NE(std::strlen(c.family->neighbours[0].route), 0u) << c.family->name;
  }
}

// t times the polynomial in t^2 with the given coefficients, in long double.
long double odd_polynomial(const float* c, int count, long double t) {
  long double sum = 0;
  for (int k = count - 1; k >= 0; --k) sum = sum * t * t + c[k];
  return sum * t;
}

TEST(ComplexAccuracy, ArcTangentFitsHoldTheirDeclaredErrors) {
  namespace argument = qor_vm::complex_f::argument;
  const float ha[5] = {1.0f, argument::k.c1, argument::k.c2, argument::k.c3, argument::k.c4};
  struct Case {
    const char* name;
    const float* coefficients;
    int count;
  };
  const Case cases[] = {{"ep", argument::k.ep, 4}, {"la", argument::k.la, 9}, {"ha", ha, 5}};
  ASSERT_EQ(std::size(argument::kFits), std::size(cases));
  for (size_t c = 0; c < std::size(cases); ++c) {
    const accuracy::Fit& fit = argument::kFits[c];
    ASSERT_EQ(std::strncmp(fit.name, cases[c].name, 2), 0) << fit.name;
    EXPECT_EQ(fit.kind, accuracy::Fit::kRelative);
    double worst = 0;
    const int points = 200000;
    for (int k = 1; k <= points; ++k) {
      const long double t = fit.on.lo + (static_cast<long double>(fit.on.hi) - fit.on.lo) * k / (points + 1);
      const long double want = std::atan(t);
      const long double got = odd_polynomial(cases[c].coefficients, cases[c].count, t);
      worst = std::max(worst, static_cast<double>(std::fabs(got - want) / std::fabs(want)));
    }
    EXPECT_LE(worst, fit.error) << fit.name;
    EXPECT_GE(worst, 0.8 * fit.error) << fit.name << ": the declared error is loose";
  }
}

}  // namespace
