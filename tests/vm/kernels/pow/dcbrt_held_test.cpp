// The high-accuracy double cube root takes calls of 32 elements and more in
// steps (the next step's reduction beside the current step's series), a
// step holding a zero, subnormal, infinity or NaN element by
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
//
// The high-accuracy slot's long calls go by steps of twelve, each step tested
// on its high words and its scale, exponent remainder and record read from
// tables by sign and exponent: every length from 32 to 80 (every remainder
// mod 12) and 4096, specials on both sides of each step edge and in adjacent
// steps, and arguments of every biased exponent in every lane of a step.
#include <bit>
#include <cmath>
#include <cstdint>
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

// Specials on both sides of step edges (twelve apart), or none.
void check_steps(int n, std::mt19937_64& rng) {
  const std::set<int> edges = {0, 11, 12, 23, 24, 35, 36, n / 2, n - 13, n - 12, n - 11, n - 1};
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (const Special& s : kSpecials) {
      const std::set<int> at = s.value == 1.0 ? std::set<int>{-1} : edges;
      for (int place : at) {
        if (place >= n) continue;
        for (int offset = 0; offset < 4; ++offset) {
          check_call(ZAM_SLOT_HA, n, place, s, offset, false, denormals, rng);
          check_call(ZAM_SLOT_HA, n, place, s, offset, true, denormals, rng);
        }
      }
    }
  }
}

TEST(DCbrtHighAccuracySteps, EveryLengthFrom32To80WithSpecialsAtStepEdges) {
  std::mt19937_64 rng(20270102);
  for (int n = 32; n <= 80; ++n) check_steps(n, rng);
  check_steps(4096, rng);
}

// Every biased exponent 1..2046 of either sign in every lane of a step of
// twelve, with fractions 0, all ones, the edges of the 32 intervals and
// random ones, against MPFR.
TEST(DCbrtHighAccuracySteps, EveryExponentInEveryLane) {
  const double bound = vmtest::declared_ulps("dCbrt", ZAM_SLOT_HA);
  std::mt19937_64 rng(20270103);
  const int n = 2046 * 12;
  std::vector<double> args(n), out(n);
  for (const uint64_t fraction_kind : {0u, 1u, 2u, 3u}) {
    for (int i = 0; i < n; ++i) {
      const uint64_t e = 1 + static_cast<uint64_t>((i / 12 + i % 12) % 2046);
      const uint64_t sign = static_cast<uint64_t>((i / 3) & 1) << 63;
      uint64_t f = rng() & 0x000FFFFFFFFFFFFFull;
      if (fraction_kind == 0) f = 0;
      if (fraction_kind == 1) f = 0x000FFFFFFFFFFFFFull;
      if (fraction_kind == 2) f = ((rng() % 32) << 47) - ((rng() & 1) ? 1 : 0);
      f &= 0x000FFFFFFFFFFFFFull;
      args[i] = std::bit_cast<double>(sign | (e << 52) | f);
    }
    Recording rec(ZAM_DENORMALS_KEEP);
    qor_zam_kernel_dCbrt_ttab[ZAM_SLOT_HA](n, args.data(), out.data());
    for (int i = 0; i < n; ++i) {
      ASSERT_LE(qor_test::ulp_error_unary(out[i], args[i], mpfr_cbrt), bound)
          << "element " << i << " x=" << args[i] << " r=" << out[i] << " fractions " << fraction_kind;
    }
    EXPECT_TRUE(reports().empty());
  }
}

TEST(DCbrtRowsInGeneralRegisters, LowAccuracyLengthsAcrossTheSwitchWithSpecialsPlaced) {
  lengths_across_the_switches(ZAM_SLOT_LA);
}

TEST(DCbrtRowsInGeneralRegisters, EnhancedPerformanceLengthsAcrossTheSwitchWithSpecialsPlaced) {
  lengths_across_the_switches(ZAM_SLOT_EP);
}

}  // namespace
