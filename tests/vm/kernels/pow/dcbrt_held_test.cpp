// The high-accuracy double cube root takes calls of 32 elements and more in
// held steps of four (the next step's reduction beside the held step's
// series), a step holding a zero, subnormal, infinity or NaN element by
// element, then the last elements one at a time; shorter calls keep blocks
// of four. These calls cross each switch: every length from 1 to 40, 63, 64,
// 65 and 1000, a special value placed in the first step, the step after it,
// the step that leaves a run of held steps, the last whole step and the last
// elements; out of place and in place, at four alignments, with denormals
// kept and flushed. Every finite result is checked against MPFR within the
// declared bound (zeros and infinities exactly, NaN for NaN), and nothing is
// reported. The low-accuracy and enhanced-performance slots take calls of 32
// and more the same way (held steps, the table indices formed in the general
// registers), shorter ones in blocks of four: the same calls cross that switch.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using namespace vmtest;
using pow_test::bits;


struct Special {
  const char* what;
  double value;
};
const Special kSpecials[] = {
    {"none", 1.0},
    {"+0", 0.0},
    {"-0", -0.0},
    {"subnormal", 3.7e-310},
    {"negative subnormal", -4.9406564584124654e-324},
    {"+inf", std::numeric_limits<double>::infinity()},
    {"-inf", -std::numeric_limits<double>::infinity()},
    {"NaN", std::numeric_limits<double>::quiet_NaN()},
};

std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 3, 4, 7, 9, 15, 16, n / 2, n - 9, n - 5, n - 4, n - 3, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

// Normal arguments of either sign over many binades.
double ordinary(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> m(1.0, 2.0);
  std::uniform_int_distribution<int> e(-1000, 1000);
  const double x = std::ldexp(m(rng), e(rng));
  return (rng() & 1) ? -x : x;
}

void check_call(int slot, int n, int place, const Special& s, int offset, bool in_place, uint32_t denormals,
                std::mt19937_64& rng) {
  const double bound = vmtest::declared_ulps("dCbrt", slot);
  std::vector<double> args(n);
  for (double& x : args) x = ordinary(rng);
  if (place >= 0) args[place] = s.value;
  std::vector<double> in(n + 4), out(n + 4, 7.0);
  for (int i = 0; i < n; ++i) in[offset + i] = args[i];
  double* r = (in_place ? in.data() : out.data()) + offset;
  Recording rec(denormals);
  qor_zam_kernel_dCbrt_ttab[slot](n, in.data() + offset, r);
  const std::string where = "slot " + std::to_string(slot) + " n=" + std::to_string(n) + " " + s.what + " at " + std::to_string(place) +
                            " offset " + std::to_string(offset) + (in_place ? " in place" : "") +
                            (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "");
  for (int i = 0; i < n; ++i) {
    const double x = args[i];
    const bool flushed = denormals == ZAM_DENORMALS_FLUSH && x != 0.0 && std::fabs(x) < 2.2250738585072014e-308;
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(r[i])) << where << ": element " << i;
    } else if (std::isinf(x) || x == 0.0) {
      EXPECT_EQ(bits(r[i]), bits(x)) << where << ": element " << i;
    } else if (flushed) {
      EXPECT_EQ(bits(r[i]), bits(std::copysign(0.0, x))) << where << ": element " << i;
    } else {
      EXPECT_LE(qor_test::ulp_error_unary(r[i], x, mpfr_cbrt), bound)
          << where << ": element " << i << " x=" << x << " r=" << r[i];
    }
  }
  EXPECT_TRUE(reports().empty()) << where;
}

void lengths_across_the_switches(int slot) {
  std::mt19937_64 rng(20270101);
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  for (int n : {63, 64, 65, 1000}) lengths.push_back(n);
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (int n : lengths) {
      for (const Special& s : kSpecials) {
        const std::set<int> at = s.value == 1.0 ? std::set<int>{-1} : places(n);
        for (int place : at) {
          for (int offset = 0; offset < 4; ++offset) {
            check_call(slot, n, place, s, offset, false, denormals, rng);
            check_call(slot, n, place, s, offset, true, denormals, rng);
          }
        }
      }
    }
  }
}

TEST(DCbrtHeldSteps, LengthsAcrossTheStepsWithSpecialsPlaced) { lengths_across_the_switches(ZAM_SLOT_HA); }

TEST(DCbrtRowsInGeneralRegisters, LowAccuracyLengthsAcrossTheSwitchWithSpecialsPlaced) {
  lengths_across_the_switches(ZAM_SLOT_LA);
}

TEST(DCbrtRowsInGeneralRegisters, EnhancedPerformanceLengthsAcrossTheSwitchWithSpecialsPlaced) {
  lengths_across_the_switches(ZAM_SLOT_EP);
}

}  // namespace
