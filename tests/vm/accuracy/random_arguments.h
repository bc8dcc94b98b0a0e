// Random-argument accuracy of every real vector-math family against MPFR,
// judged by the family's declared bounds.
//
// Arguments are drawn from regions: every finite value with its exponent
// uniform (random bit patterns), and the places where a family's error
// concentrates (near 0 and 1, near zeros and poles, overflow and underflow
// thresholds, the subnormal range, dense linear stretches over the range
// where the formulas switch). They go through each slot's kernel in calls of
// mixed sizes (1 to 40 elements, and runs of a thousand), so that the block
// and the tail paths both run. Each result is measured as the hard-case
// harness measures it: ulps of the exact value in the result's format (the
// subnormal spacing the smallest unit; an infinity right only past the
// largest finite value by half a unit), or the absolute or relative error
// where the slot's row accepts that instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vmaccuracy {

// The largest error of one slot of one family over a run.
struct SlotResult {
  double declared = 0;     // the ulps of the row that judged the worst element (NaN: none)
  double worst_ulps = 0;   // the largest ulp error seen
  std::string worst_at;    // its arguments and result
  double worst_ratio = 0;  // the largest error / bound in the row's own measure
  std::string ratio_at;
  uint64_t judged = 0, unjudged = 0, beyond = 0;
  std::string first_beyond;  // the first element beyond its row
};

struct FamilyResult {
  std::string family;
  SlotResult slot[3];  // LA, HA, EP
};

// Runs `per_family` random arguments of every region through the three
// slots of the family; seed fixes the arguments.
FamilyResult measure_family(const char* family, uint64_t per_family, uint64_t seed);

// The real families the audit covers, in the order of the function list.
std::vector<std::string> audited_families();

// The largest ulp error of one slot over a call of n elements that all hold
// the arguments (x, y) (y: the second argument or Powx's exponent; param:
// LinearFrac's parameter row), against the same references as the run.
double ulp_error_at(const char* family, int slot, double x, double y, int32_t n, int param = 0);

// The verdicts of one slot over given elements (xs[i], ys[i]; ys: the
// second argument or Powx's exponent, ignored by one-argument families),
// run in calls of up to a thousand elements (Powx: one call per run of
// elements with the same exponent) and judged as a run judges them.
struct PointsResult {
  uint64_t judged = 0, unjudged = 0, beyond = 0;
  double worst_ulps = 0, worst_ratio = 0;
  std::string ratio_at, first_beyond;
};
PointsResult judge_points(const char* family, int slot, const std::vector<double>& xs, const std::vector<double>& ys);

// Whether the family has a reference here.
bool has_reference(const char* family);

}  // namespace vmaccuracy
