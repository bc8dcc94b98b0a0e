// The intervals each family declares for the accuracy harness to sweep
// (accuracy::Sweep beside its kernels): their form, and the arguments a
// sweep stands for.
//
// A one-argument sweep takes its points along on[0]; a two-argument one
// (the second argument, Powx's exponent, or the imaginary part of a complex
// argument in on[1]) takes the grid of about `points` pairs, the same number
// of values of each argument, or all its points along on[0] where on[1] is
// one value (lo == hi). A family of two complex arguments reads four
// intervals (the second argument's real and imaginary parts, Powx's
// exponent, in on[2] and on[3]) and takes the grid of about `points`
// elements, the same number of values along each interval that ranges;
// any of the four may hold one value (a zero base), not all. Linear points are evenly spaced from lo to hi;
// logarithmic ones evenly in log2 of the magnitude, so the interval keeps
// one sign; every float of the interval is a float family's, and a run takes
// evenly spaced floats of it where it is asked for fewer.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bit_views.h"
#include "vm/core/accuracy.h"

namespace vmaccuracy {

namespace accuracy = qor_vm::accuracy;

// What is wrong with the form of a family's sweeps, one line per fault
// (none: well formed). axes: the intervals the family reads, on[0] to
// on[axes - 1] (1, 2, or 4 for two complex arguments); the others must stay
// unset.
inline std::vector<std::string> sweep_form_faults(const accuracy::Family& f, int axes) {
  std::vector<std::string> faults;
  const bool is_float = f.name[0] == 's' || f.name[0] == 'c';
  for (size_t k = 0; k < f.sweeps.size(); ++k) {
    const accuracy::Sweep& s = f.sweeps[k];
    const std::string at = std::string(f.name) + " sweep " + std::to_string(k) + ": ";
    if (s.slots == 0 || (s.slots & ~accuracy::kAllSlots) != 0) faults.push_back(at + "names no slot or an unknown one");
    int ranging = 0;
    for (int a = 0; a < axes; ++a) {
      const accuracy::Interval& on = s.on[a];
      // The first argument ranges; a second one (or part) may be held at one
      // value, and of two complex arguments any part.
      if (!(on.lo < on.hi) && !((a >= 1 || axes == 4) && on.lo == on.hi && std::isfinite(on.lo))) {
        faults.push_back(at + "interval " + std::to_string(a) + " is not ordered");
        continue;
      }
      // The second complex argument's parts have no default: left unset they
      // would span every double.
      if (a >= 2 && !(std::isfinite(on.lo) && std::isfinite(on.hi))) {
        faults.push_back(at + "interval " + std::to_string(a) + " has an infinite end");
        continue;
      }
      if (on.lo == on.hi) continue;
      ++ranging;
      if (s.spacing == accuracy::Sweep::kLogarithmic && !(on.lo > 0 || on.hi < 0))
        faults.push_back(at + "a logarithmic interval keeps one sign");
    }
    if (axes == 4 && ranging == 0) faults.push_back(at + "every interval holds one value");
    if (s.spacing == accuracy::Sweep::kEveryFloat) {
      if (!is_float) faults.push_back(at + "only float families sweep every float");
      if (s.points != 0) faults.push_back(at + "every float takes no point count");
      if (ranging > 1) faults.push_back(at + "every float of two intervals");
    } else if (s.points <= 0) {
      faults.push_back(at + "no points to take");
    }
    const accuracy::Interval unset;
    for (int a = std::max(axes, 2); a < 4; ++a)
      if (s.on[a].lo != unset.lo || s.on[a].hi != unset.hi)
        faults.push_back(at + "interval " + std::to_string(a) + " is set but no argument reads it");
  }
  return faults;
}

// A float's place in the order of values (the two zeros at one place), and
// back.
inline int64_t float_place(float x) {
  const uint32_t b = qor_test::bits(x);
  return (b >> 31) ? -static_cast<int64_t>(b & 0x7fffffffu) : static_cast<int64_t>(b);
}
inline double float_at_place(int64_t k) {
  return k >= 0 ? qor_test::float_from_bits(static_cast<uint32_t>(k))
                : qor_test::float_from_bits(0x80000000u | static_cast<uint32_t>(-k));
}

// The number of floats in [lo, hi] (a float interval).
inline uint64_t float_count(double lo, double hi) {
  return static_cast<uint64_t>(float_place(static_cast<float>(hi)) - float_place(static_cast<float>(lo))) +
         1;
}

// `count` values of one interval with the sweep's spacing, rounded to the
// family's type; count 0 for every float of it.
inline std::vector<double> axis_values(const accuracy::Interval& on, accuracy::Sweep::Spacing spacing, uint64_t count,
                                       bool is_float) {
  std::vector<double> out;
  const double lo = on.lo, hi = on.hi;
  if (lo == hi) return {is_float ? static_cast<float>(lo) : lo};
  if (spacing == accuracy::Sweep::kEveryFloat) {
    const uint64_t total = float_count(lo, hi);
    const int64_t first = float_place(static_cast<float>(lo));
    if (count == 0 || count > total) count = total;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t step = count > 1 ? static_cast<uint64_t>(static_cast<long double>(i) * (total - 1) / (count - 1)) : 0;
      out.push_back(float_at_place(first + static_cast<int64_t>(step)));
    }
    return out;
  }
  const uint64_t n = count;
  for (uint64_t i = 0; i < n; ++i) {
    const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.5;
    double x;
    if (spacing == accuracy::Sweep::kLogarithmic) {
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

// How many arguments a run takes of each sweep: at most `points` of a sweep
// that declares more (evenly spread over the same interval; 0: every
// declared point), and `floats` floats of an every-float interval (0: one
// float in `stride`).
struct SweepBudget {
  uint64_t points = 0, floats = 0, stride = 1;
};

// x and y: on[0] and on[1]; u and v, on[2] and on[3], for four intervals
// (empty otherwise).
struct SweepArguments {
  std::vector<double> x, y, u, v;
};
inline SweepArguments sweep_arguments(const accuracy::Sweep& s, bool is_float, int axes, const SweepBudget& budget);
// Not from a bool: the number of intervals is meant.
SweepArguments sweep_arguments(const accuracy::Sweep&, bool, bool, const SweepBudget&) = delete;
std::vector<std::string> sweep_form_faults(const accuracy::Family&, bool) = delete;

// The grid of four intervals: on[3] outermost, on[0] innermost.
inline SweepArguments four_axis_arguments(const accuracy::Sweep& s, bool is_float, uint64_t wanted) {
  int ranging = 0;
  for (int a = 0; a < 4; ++a) ranging += s.on[a].lo != s.on[a].hi;
  // The fewest values per interval whose grid holds `wanted` elements.
  uint64_t per_axis = 1;
  const auto grid = [&](uint64_t k) {
    uint64_t g = 1;
    for (int a = 0; a < ranging; ++a) g *= k;
    return g;
  };
  while (grid(per_axis) < wanted) ++per_axis;
  std::vector<double> values[4];
  for (int a = 0; a < 4; ++a) values[a] = axis_values(s.on[a], s.spacing, per_axis, is_float);
  SweepArguments out;
  for (const double v : values[3])
    for (const double u : values[2])
      for (const double y : values[1])
        for (const double x : values[0]) {
          out.x.push_back(x);
          out.y.push_back(y);
          out.u.push_back(u);
          out.v.push_back(v);
        }
  return out;
}

inline SweepArguments sweep_arguments(const accuracy::Sweep& s, bool is_float, int axes, const SweepBudget& budget) {
  SweepArguments out;
  const bool two_arguments = axes >= 2;
  const bool second_ranges = two_arguments && s.on[1].lo != s.on[1].hi;
  uint64_t wanted = static_cast<uint64_t>(s.points);
  if (s.spacing == accuracy::Sweep::kEveryFloat) {
    // The interval that ranges (of four, the first that does).
    int a = 0;
    while (axes == 4 && a < 3 && s.on[a].lo == s.on[a].hi) ++a;
    const uint64_t total = float_count(s.on[a].lo, s.on[a].hi), stride = std::max<uint64_t>(budget.stride, 1);
    wanted = budget.floats != 0 ? budget.floats : (total + stride - 1) / stride;
  } else if (budget.points != 0 && wanted > budget.points) {
    wanted = budget.points;
  }
  if (axes == 4) return four_axis_arguments(s, is_float, wanted);
  uint64_t per_axis = wanted;
  if (second_ranges) per_axis = static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(wanted))));
  const std::vector<double> xs = axis_values(s.on[0], s.spacing, per_axis, is_float);
  const std::vector<double> ys =
      two_arguments ? axis_values(s.on[1], s.spacing, second_ranges ? per_axis : 1, is_float) : std::vector<double>{0.0};
  // The second argument outermost, so that a Powx call holds one exponent.
  for (const double y : ys)
    for (const double x : xs) {
      out.x.push_back(x);
      out.y.push_back(y);
    }
  return out;
}

}  // namespace vmaccuracy
