// The declared sweeps of a group of real one-argument families, run through
// every slot one element at a time against the accuracy harness's MPFR
// references: each slot stays within its declared bound over each interval.
// The checks on the form: every family declares sweeps, each interval is
// ordered with points to take and a logarithmic one keeps one sign. Sweeps
// of every float are left to the long tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <span>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/accuracy/random_arguments.h"
#include "vm/core/accuracy.h"

namespace sweepcheck {

namespace accuracy = qor_vm::accuracy;

// The sweep's arguments, rounded to the family's type.
inline std::vector<double> arguments(const accuracy::Sweep& s, bool is_float) {
  std::vector<double> out;
  const double lo = s.on[0].lo, hi = s.on[0].hi;
  const int n = s.points;
  for (int i = 0; i < n; ++i) {
    const double t = n > 1 ? static_cast<double>(i) / (n - 1) : 0.5;
    double x;
    if (s.spacing == accuracy::Sweep::kLogarithmic) {
      const double a = std::log2(std::fabs(lo)), b = std::log2(std::fabs(hi));
      x = std::copysign(std::exp2(a + (b - a) * t), lo);
    } else {
      x = lo + (hi - lo) * t;
    }
    if (is_float) x = static_cast<float>(x);
    out.push_back(x);
  }
  return out;
}

inline void expect_declared_and_ordered(std::span<const accuracy::Family* const> families) {
  for (const accuracy::Family* f : families) {
    ASSERT_FALSE(f->sweeps.empty()) << f->name;
    for (const accuracy::Sweep& s : f->sweeps) {
      EXPECT_LT(s.on[0].lo, s.on[0].hi) << f->name;
      EXPECT_NE(s.spacing, accuracy::Sweep::kEveryFloat) << f->name;
      EXPECT_GT(s.points, 0) << f->name;
      if (s.spacing == accuracy::Sweep::kLogarithmic) {
        EXPECT_TRUE(s.on[0].lo > 0 || s.on[0].hi < 0) << f->name << ": a logarithmic sweep keeps one sign";
      }
    }
  }
}

inline void expect_within_bounds(std::span<const accuracy::Family* const> families) {
  for (const accuracy::Family* f : families) {
    const bool is_float = f->name[0] == 's';
    for (const accuracy::Sweep& s : f->sweeps) {
      for (int slot = 0; slot < 3; ++slot) {
        if (!(s.slots >> slot & 1)) continue;
        int judged = 0;
        for (const double x : arguments(s, is_float)) {
          vmtest::Magnitudes m;
          m.add(x);
          const accuracy::Bound* b = vmtest::bound_on(*f, slot, m);
          if (b == nullptr) continue;
          const double u = vmaccuracy::ulp_error_at(f->name, slot, x, 0, 1);
          if (std::isnan(u)) continue;
          ++judged;
          EXPECT_LE(u, b->ulps) << f->name << " slot " << slot << " at " << std::hexfloat << x;
        }
        EXPECT_GT(judged, s.points / 2) << f->name << " slot " << slot << " [" << s.on[0].lo << ", " << s.on[0].hi
                                        << "]";
      }
    }
  }
}

}  // namespace sweepcheck
