// Random-argument accuracy of every complex vector-math family against GNU
// MPC, judged by the family's declared bounds.
//
// Arguments are drawn from regions: both parts random bit patterns (the
// exponent uniform over the whole range), and the places where a complex
// function's error concentrates (parts of very different magnitude, points
// near the axes, near the branch points 0, +-1, +-i and along the branch
// cuts, |z| close to 1, large parts of the trigonometric and hyperbolic
// functions, the overflow thresholds of Exp, Cosh and Sinh, powers of bases
// near the unit circle with large exponents, subnormal parts). They go
// through each slot's kernel in calls of 1 to 40 elements and runs of a
// thousand, at shifted alignments, so that the blocks and the tails both
// run. A result is judged as its row says: each part in ulps of that part
// (an infinity right only past the largest finite value by half a unit),
// the pair |computed - exact| in ulps of |exact| where the row bounds it or
// judges by the pair alone, on the argument interval of the row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vmaccuracy {

// The largest errors of one slot of one complex family over a run.
struct ComplexSlotResult {
  double declared_ulps = 0, declared_pair = 0;  // the row that judged the worst element
  bool by_pair = false;
  double worst_part = 0;  // the largest error of a part, in ulps of that part
  std::string part_at;
  double worst_pair = 0;  // the largest pair error, in ulps of |exact|
  std::string pair_at;
  double worst_ratio = 0;  // the largest error / bound of the row's measures
  std::string ratio_at;
  uint64_t judged = 0, unjudged = 0, beyond = 0;
  std::string first_beyond;
};

struct ComplexFamilyResult {
  std::string family;
  ComplexSlotResult slot[3];  // LA, HA, EP
};

// Runs `per_family` random arguments of every region through the three
// slots of the family; seed fixes the arguments.
ComplexFamilyResult measure_complex_family(const char* family, uint64_t per_family, uint64_t seed);

// The complex families with a reference, in the order of the function list.
std::vector<std::string> audited_complex_families();

// The errors of one slot at one element (a = (w[0], w[1]), b = (w[2], w[3]);
// CIS takes w[0]; Powx's exponent is b) in a call of n copies: the largest
// part error in ulps of its part and the largest pair error over the call,
// and whether every copy meets its row (judged: whether a row holds the
// element at all).
struct ComplexErrorAt {
  double part = 0, pair = 0;
  bool within = false;
  bool judged = false;
};
ComplexErrorAt complex_error_at(const char* family, int slot, const double (&w)[4], int32_t n);

}  // namespace vmaccuracy
