// The high-accuracy float cube root takes calls of 32 elements and more in
// steps of eight (each step's front worked out during the previous step's
// polynomial; a step holding a zero, subnormal, infinity or NaN element by
// the general path), then the last n mod 8 elements by the short kernel;
// shorter calls keep blocks of sixteen. These calls cross each switch: every
// length from 1 to 48, 63, 64, 65 and 1000, a special value placed in the
// first step, the step after it, a step inside the run, the last whole step
// and the last elements; out of place and in place, at four alignments,
// with denormals kept and flushed. Every finite result is checked against
// MPFR within the declared bound (zeros and infinities exactly, NaN for
// NaN, flushed subnormals as zeros of their sign), and nothing is reported.
#include <cmath>
#include <cstring>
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

struct Special {
  const char* what;
  float value;
};
const Special kSpecials[] = {
    {"none", 1.0f},
    {"+0", 0.0f},
    {"-0", -0.0f},
    {"subnormal", 3.7e-39f},
    {"negative smallest subnormal", -1.4e-45f},
    {"+inf", std::numeric_limits<float>::infinity()},
    {"-inf", -std::numeric_limits<float>::infinity()},
    {"NaN", std::numeric_limits<float>::quiet_NaN()},
    {"negative NaN", -std::numeric_limits<float>::quiet_NaN()},
};

std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 3, 7, 8, 12, 15, 16, 23, n / 2, n - 9, n - 8, n - 5, n - 4, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

// Normal arguments of either sign over every binade.
float ordinary(std::mt19937_64& rng) {
  std::uniform_real_distribution<float> m(1.0f, 2.0f);
  std::uniform_int_distribution<int> e(-126, 127);
  const float x = std::ldexp(m(rng), e(rng));
  return (rng() & 1) ? -x : x;
}

uint32_t float_bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}

void check_call(int n, int place, const Special& s, int offset, bool in_place, uint32_t denormals,
                std::mt19937_64& rng) {
  const double bound = vmtest::declared_ulps("sCbrt", ZAM_SLOT_HA);
  std::vector<float> args(n);
  for (float& x : args) x = ordinary(rng);
  if (place >= 0) args[place] = s.value;
  std::vector<float> in(n + 4), out(n + 4, 7.0f);
  for (int i = 0; i < n; ++i) in[offset + i] = args[i];
  float* r = (in_place ? in.data() : out.data()) + offset;
  Recording rec(denormals);
  qor_zam_kernel_sCbrt_ttab[ZAM_SLOT_HA](n, in.data() + offset, r);
  const std::string where = "n=" + std::to_string(n) + " " + s.what + " at " + std::to_string(place) + " offset " +
                            std::to_string(offset) + (in_place ? " in place" : "") +
                            (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "");
  for (int i = 0; i < n; ++i) {
    const float x = args[i];
    const bool flushed = denormals == ZAM_DENORMALS_FLUSH && x != 0.0f && std::fabs(x) < 1.17549435e-38f;
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(r[i])) << where << ": element " << i;
    } else if (std::isinf(x) || x == 0.0f) {
      EXPECT_EQ(float_bits(r[i]), float_bits(x)) << where << ": element " << i;
    } else if (flushed) {
      EXPECT_EQ(float_bits(r[i]), float_bits(std::copysign(0.0f, x))) << where << ": element " << i;
    } else {
      EXPECT_LE(qor_test::ulp_error_unary(r[i], x, mpfr_cbrt), bound)
          << where << ": element " << i << " x=" << x << " r=" << r[i];
    }
  }
  EXPECT_TRUE(reports().empty()) << where;
}

TEST(SCbrtHighAccuracySteps, LengthsAcrossTheStepsWithSpecialsPlaced) {
  std::mt19937_64 rng(20270102);
  std::vector<int> lengths;
  for (int n = 1; n <= 48; ++n) lengths.push_back(n);
  for (int n : {63, 64, 65, 1000}) lengths.push_back(n);
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (int n : lengths) {
      for (const Special& s : kSpecials) {
        const std::set<int> at = s.value == 1.0f ? std::set<int>{-1} : places(n);
        for (int place : at) {
          for (int offset = 0; offset < 4; ++offset) {
            check_call(n, place, s, offset, false, denormals, rng);
            check_call(n, place, s, offset, true, denormals, rng);
          }
        }
      }
    }
  }
}

}  // namespace
