// The enhanced-performance float powers, with an exponent array and with a
// scalar exponent, take calls of 32 elements and more in held steps of
// sixteen (the next step's logarithm beside the held step's exponential), a
// step with an element off the vector path after the held one, then the
// last elements in groups of four; shorter calls keep blocks of sixteen.
// These calls cross each switch: every length from 1 to 40, 47, 48, 63, 64,
// 65 and 1000, an element that leaves the vector path placed in the first
// step, the step after it, the last whole step and the last elements; out of
// place and in place, at four alignments, with denormals kept and flushed.
// Every finite result is checked against MPFR within the declared bound
// (exact values, zeros, infinities and NaN exactly), and the domain cases,
// and nothing else, are reported, at their own indices.
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using namespace vmtest;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An element placed in a call: its base and (with an exponent array) its
// exponent; whether it is a domain case.
struct Placed {
  const char* what;
  float x, y;
  bool domain;
};
const Placed kPlaced[] = {
    {"none", 1.0f, 1.0f, false},
    {"zero base", 0.0f, 3.0f, false},
    {"subnormal base", 1e-40f, 0.5f, false},
    {"negative base, odd exponent", -2.0f, 3.0f, false},
    {"negative base, fractional exponent", -2.0f, 0.5f, true},
    {"infinite base", kInf, 2.0f, false},
    {"NaN base", kNaN, 2.0f, false},
    {"infinite exponent", 0.5f, kInf, false},
    {"negative infinite exponent", 0.5f, -kInf, false},
    {"infinite exponent, base above 1", 3.0f, kInf, false},
    {"NaN exponent", 2.0f, kNaN, false},
    {"signalling NaN exponent", 2.0f, std::numeric_limits<float>::signaling_NaN(), false},
    {"product beyond the bound", 1.001f, 10000.0f, false},
};
// With the scalar exponent 2.5: the bases of the cases above that fit it.
const Placed kPlacedBases[] = {
    {"none", 1.0f, 2.5f, false},
    {"zero base", 0.0f, 2.5f, false},
    {"negative base", -2.0f, 2.5f, true},
    {"infinite base", kInf, 2.5f, false},
    {"NaN base", kNaN, 2.5f, false},
    {"product beyond the bound", 2e15f, 2.5f, false},
};

std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 5, 15, 16, 17, 31, 32, n / 2, n - 17, n - 16, n - 5, n - 4, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

// The expected result of x^y where the bound does not apply (NaN for NaN);
// false where the result is checked against MPFR within the bound.
bool exact_result(float x, float y, float& expected) {
  if (std::isnan(x) || std::isnan(y) || (x < 0.0f && y != std::floor(y))) {
    expected = kNaN;
    return true;
  }
  if (x == 0.0f || std::isinf(x) || std::isinf(y) || x == -2.0f) {
    expected = static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
    return true;
  }
  return false;
}

void check_call(int slot, bool scalar, int n, int place, const Placed& s, int offset, bool in_place,
                uint32_t denormals, std::mt19937_64& rng) {
  const char* family = scalar ? "sPowx" : "sPow";
  const double bound = declared_ulps(family, slot);
  std::uniform_real_distribution<float> base(0.5f, 2.0f), exponent(-20.0f, 20.0f);
  std::vector<float> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = base(rng);
    y[i] = scalar ? 2.5f : exponent(rng);
  }
  if (place >= 0) {
    x[place] = s.x;
    if (!scalar) y[place] = s.y;
  }
  const bool flushing = denormals == ZAM_DENORMALS_FLUSH;
  std::vector<float> in(n + 4), out(n + 4, 7.0f), ys(n + 4);
  for (int i = 0; i < n; ++i) {
    in[offset + i] = x[i];
    ys[offset + i] = y[i];
  }
  float* r = (in_place ? in.data() : out.data()) + offset;
  Recording rec(denormals);
  if (scalar) qor_zam_kernel_sPowx_ttab[slot](n, in.data() + offset, 2.5f, r);
  else qor_zam_kernel_sPow_ttab[slot](n, in.data() + offset, ys.data() + offset, r);
  const std::string where = std::string(family) + " n=" + std::to_string(n) + " " + s.what + " at " +
                            std::to_string(place) + " offset " + std::to_string(offset) +
                            (in_place ? " in place" : "") + (flushing ? " flushing" : "");
  std::vector<int> domain;
  for (int i = 0; i < n; ++i) {
    float xi = x[i];
    if (flushing && xi != 0.0f && std::fabs(xi) < 1.17549435e-38f) xi = std::copysign(0.0f, xi);
    if (xi < 0.0f && y[i] != std::floor(y[i]) && !std::isnan(y[i])) domain.push_back(i);
    float expected;
    if (exact_result(xi, y[i], expected)) {
      if (std::isnan(expected)) EXPECT_TRUE(std::isnan(r[i])) << where << ": element " << i;
      else EXPECT_EQ(pow_test::bits(r[i]), pow_test::bits(expected)) << where << ": element " << i;
    } else {
      EXPECT_LE(qor_test::ulp_error_binary(r[i], xi, y[i], mpfr_pow), bound)
          << where << ": element " << i << " x=" << xi << " y=" << y[i] << " r=" << r[i];
    }
  }
  ASSERT_EQ(reports().size(), domain.size()) << where;
  for (size_t k = 0; k < domain.size(); ++k) {
    EXPECT_EQ(reports()[k].index, domain[k]) << where;
    EXPECT_EQ(reports()[k].status, ZAM_STATUS_ERRDOM) << where;
  }
}

void lengths_across_the_switches(bool scalar, int slot) {
  std::mt19937_64 rng(20270101);
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  for (int n : {47, 48, 63, 64, 65, 1000}) lengths.push_back(n);
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (int n : lengths) {
      for (const Placed& s : scalar ? std::vector<Placed>(std::begin(kPlacedBases), std::end(kPlacedBases))
                                    : std::vector<Placed>(std::begin(kPlaced), std::end(kPlaced))) {
        const std::set<int> at = std::string(s.what) == "none" ? std::set<int>{-1} : places(n);
        for (int place : at) {
          for (int offset = 0; offset < 4; ++offset) {
            check_call(slot, scalar, n, place, s, offset, false, denormals, rng);
            check_call(slot, scalar, n, place, s, offset, true, denormals, rng);
          }
        }
      }
    }
  }
}

TEST(SPowHeldSteps, EnhancedPerformanceLengthsAcrossTheStepsWithElementsOffThePathPlaced) {
  lengths_across_the_switches(false, ZAM_SLOT_EP);
}

// Low accuracy tests each block of sixteen once on its joined lane masks, and
// leaves the lanes of an infinite or NaN exponent to the product's bound
// test: the same calls, each such element in every place of a block.
TEST(SPowBlocks, LowAccuracyLengthsAcrossTheBlocksWithElementsOffThePathPlaced) {
  lengths_across_the_switches(false, ZAM_SLOT_LA);
}

TEST(SPowxHeldSteps, EnhancedPerformanceLengthsAcrossTheStepsWithElementsOffThePathPlaced) {
  lengths_across_the_switches(true, ZAM_SLOT_EP);
}

// High accuracy takes calls of 8 elements and more by a walk of its own (the
// same blocks of eight, groups of four and routine), shorter calls by the
// short kernel: the same calls cross that switch, each element off the path
// in the first block, the block after it and the last elements.
TEST(SPowLongCalls, HighAccuracyLengthsAcrossTheSwitchWithElementsOffThePathPlaced) {
  lengths_across_the_switches(false, ZAM_SLOT_HA);
}

TEST(SPowxLongCalls, HighAccuracyLengthsAcrossTheSwitchWithElementsOffThePathPlaced) {
  lengths_across_the_switches(true, ZAM_SLOT_HA);
}

}  // namespace
