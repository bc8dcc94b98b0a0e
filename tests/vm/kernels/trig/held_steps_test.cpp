// The high-accuracy double sine and cosine take their clean blocks in steps
// of 8 elements, runs of clean steps through a register pipeline, a step
// with a flagged block block by block, then the blocks left and single
// elements. These calls cross each of those
// switches: every length from 1 to 40 and 1000, a large argument (the table
// method), an infinity or a NaN placed in the first step, the step that
// leaves the run of held steps, the blocks after the steps and the last
// single elements; out of place and in place, at four alignments. Every
// result is checked against MPFR within the declared bound (NaN for NaN and
// for an infinity), every infinity is reported once at its own index, and
// nothing else is reported.
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

struct Family {
  const char* name;
  Kernel<double> kernel;
  MpfrFn reference;
  int block;  // the block of the table route
};

const Family kFamilies[] = {
    {"dSin", qor_zam_kernel_dSin_ttab[ZAM_SLOT_HA], mpfr_sin, 8},
    {"dCos", qor_zam_kernel_dCos_ttab[ZAM_SLOT_HA], mpfr_cos, 4},
};

// The declared bound of both at high accuracy.
constexpr double kBoundUlps = 0.51;

struct Special {
  const char* what;
  double value;
};
const Special kSpecials[] = {
    {"none", 0.0},
    {"large", 1e300},
    {"just above the reduction's bound", 65536.0000000001},
    {"+inf", std::numeric_limits<double>::infinity()},
    {"-inf", -std::numeric_limits<double>::infinity()},
    {"NaN", std::numeric_limits<double>::quiet_NaN()},
};

// Where a special element goes in a call of n: the first step, the step
// after it, the last whole step, the elements after the steps, the last one.
std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 5, 7, 8, 11, 15, 16, n / 2, n - 9, n - 8, n - 5, n - 4, n - 3, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

void check_call(const Family& f, int n, int place, const Special& s, int offset, bool in_place,
                std::mt19937_64& rng) {
  std::uniform_real_distribution<double> ordinary(-10.0, 10.0);
  std::vector<double> args(n);
  for (double& x : args) x = ordinary(rng);
  if (place >= 0) args[place] = s.value;
  std::vector<double> in(n + 4), out(n + 4, 7.0);
  for (int i = 0; i < n; ++i) in[offset + i] = args[i];
  double* r = (in_place ? in.data() : out.data()) + offset;
  FullRecording rec;
  f.kernel(n, in.data() + offset, r);
  const std::string where = std::string(f.name) + " n=" + std::to_string(n) + " " + s.what + " at " +
                            std::to_string(place) + " offset " + std::to_string(offset) +
                            (in_place ? " in place" : "");
  for (int i = 0; i < n; ++i) {
    const double x = args[i];
    if (std::isnan(x) || std::isinf(x)) {
      EXPECT_TRUE(std::isnan(r[i])) << where << ": element " << i;
    } else {
      EXPECT_LE(qor_test::ulp_error_unary(r[i], x, f.reference), kBoundUlps)
          << where << ": element " << i << " x=" << x << " r=" << r[i];
    }
  }
  const bool infinite = std::isinf(s.value) && place >= 0;
  ASSERT_EQ(full_reports().size(), infinite ? 1u : 0u) << where;
  if (infinite) {
    EXPECT_EQ(full_reports()[0].index, place) << where;
    EXPECT_EQ(full_reports()[0].status, ZAM_STATUS_ERRDOM) << where;
    // In place the reporter reads the argument array after the element's
    // provisional result is stored there.
    if (!in_place) {
      EXPECT_EQ(full_reports()[0].arg1, s.value) << where;
    }
  }
}

TEST(HeldSteps, LengthsAcrossTheStepsWithSpecialsPlaced) {
  std::mt19937_64 rng(20270101);
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  lengths.push_back(1000);
  for (const Family& f : kFamilies) {
    for (int n : lengths) {
      for (const Special& s : kSpecials) {
        const std::set<int> at = s.value == 0.0 ? std::set<int>{-1} : places(n);
        for (int place : at) {
          for (int offset = 0; offset < 4; ++offset) {
            check_call(f, n, place, s, offset, false, rng);
            check_call(f, n, place, s, offset, true, rng);
          }
        }
      }
    }
  }
}

// Long calls take their clean steps in runs, each step first tested by the
// high words of its magnitudes, then, where one reaches the bound's,
// exactly. These calls cross a run's end and the steps after it: lengths
// of several steps, a special (also the bound itself, whose high word is
// the bound's but which stays on the fast path) placed at the start and end
// of a step and in the steps around them.
TEST(HeldSteps, RunsOfStepsWithSpecialsPlaced) {
  std::mt19937_64 rng(20270102);
  const Special specials[] = {
      {"none", 0.0},
      {"large", 1e300},
      {"just above the reduction's bound", 65536.0000000001},
      {"the reduction's bound", 65536.0},
      {"minus the reduction's bound", -65536.0},
      {"just below the reduction's bound", 65535.999999999993},
      {"+inf", std::numeric_limits<double>::infinity()},
      {"-inf", -std::numeric_limits<double>::infinity()},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
  };
  for (const Family& f : kFamilies) {
    for (int n : {63, 64, 65, 71, 72, 73, 127, 128, 129, 136, 137, 200}) {
      for (const Special& s : specials) {
        std::set<int> at;
        if (s.value == 0.0) {
          at.insert(-1);
        } else {
          for (int p : {0, 7, 8, 56, 63, 64, 65, 71, 72, 120, 127, 128, 129, 135, 136, n - 1})
            if (p < n) at.insert(p);
        }
        for (int place : at) {
          for (int offset = 0; offset < 4; ++offset) {
            check_call(f, n, place, s, offset, false, rng);
            check_call(f, n, place, s, offset, true, rng);
          }
        }
      }
    }
  }
}

// A call of n with the breaks placed in ordinary arguments from [-10, 10],
// which every step of eight takes through the pipeline when it holds no
// break: each result against MPFR within the bound (NaN for NaN and for an
// infinity), each infinity reported once at its own index, in index order,
// nothing else reported; four alignments, apart and in place.
void check_breaks(const Family& f, int n, const std::vector<std::pair<int, double>>& breaks, const char* what,
                  std::mt19937_64& rng) {
  std::uniform_real_distribution<double> ordinary(-10.0, 10.0);
  for (int offset = 0; offset < 4; ++offset) {
    for (bool in_place : {false, true}) {
      std::vector<double> args(n);
      for (double& x : args) x = ordinary(rng);
      for (const auto& [at, value] : breaks) args[at] = value;
      std::vector<double> in(n + 4), out(n + 4, 7.0);
      for (int i = 0; i < n; ++i) in[offset + i] = args[i];
      double* r = (in_place ? in.data() : out.data()) + offset;
      FullRecording rec;
      f.kernel(n, in.data() + offset, r);
      const std::string where = std::string(f.name) + " n=" + std::to_string(n) + " " + what + " offset " +
                                std::to_string(offset) + (in_place ? " in place" : "");
      std::vector<int> infinities;
      for (int i = 0; i < n; ++i) {
        const double x = args[i];
        if (std::isinf(x)) infinities.push_back(i);
        if (std::isnan(x) || std::isinf(x)) {
          EXPECT_TRUE(std::isnan(r[i])) << where << ": element " << i;
        } else {
          EXPECT_LE(qor_test::ulp_error_unary(r[i], x, f.reference), kBoundUlps)
              << where << ": element " << i << " x=" << x << " r=" << r[i];
        }
      }
      ASSERT_EQ(full_reports().size(), infinities.size()) << where;
      for (size_t j = 0; j < infinities.size(); ++j) {
        EXPECT_EQ(full_reports()[j].index, infinities[j]) << where;
        EXPECT_EQ(full_reports()[j].status, ZAM_STATUS_ERRDOM) << where;
      }
    }
  }
}

// Runs of clean steps go on until a step with a break: a break at each lane
// of a step deep in a run (each of the values that leave the fast path, and
// the bound itself, which reaches the bound's high word but stays on it),
// broken steps in a row, a run of one step, the last step and its last lane,
// the elements after the last step, and arguments beside the bound.
TEST(HeldSteps, CleanRunsBrokenAtEachLane) {
  std::mt19937_64 rng(20270103);
  const double inf = std::numeric_limits<double>::infinity();
  const double above = std::nextafter(65536.0, inf);
  const Special breaks[] = {
      {"large", 1e300},
      {"just above the reduction's bound", above},
      {"minus just above the reduction's bound", -above},
      {"above the bound", 3.0e5},
      {"the reduction's bound", 65536.0},
      {"+inf", inf},
      {"-inf", -inf},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
  };
  for (const Family& f : kFamilies) {
    check_breaks(f, 400, {}, "clean throughout", rng);
    for (int lane = 0; lane < 8; ++lane) {
      for (const Special& s : breaks) {
        const std::string what = std::string(s.what) + " at lane " + std::to_string(lane) + " of step 20";
        check_breaks(f, 400, {{160 + lane, s.value}}, what.c_str(), rng);
      }
    }
    check_breaks(f, 400, {{168, 1e300}, {183, inf}}, "two broken steps in a row after a run", rng);
    check_breaks(f, 400, {{168, 65536.0}, {183, -65536.0}, {191, 65536.0}},
                 "the bound in three steps in a row after a run", rng);
    check_breaks(f, 1000, {{8, 1e300}, {16, -inf}, {999, 2e6}}, "a run of one step, a long run, the last element",
                 rng);
    check_breaks(f, 64, {{63, inf}}, "the last lane of the last step", rng);
    check_breaks(f, 72, {{64, above}}, "the last step after a run", rng);
    check_breaks(f, 403, {{400, inf}}, "the elements after the last step", rng);
    check_breaks(f, 400,
                 {{200, above}, {201, 65536.0}, {202, -above}, {203, -65536.0},
                  {208, std::nextafter(65536.0, 0.0)}, {215, -std::nextafter(65536.0, 0.0)}},
                 "beside the bound deep in a run", rng);
  }
}

// Two flagged blocks in one call, one in a step and one after the steps,
// around runs of clean steps: both table routes and the held steps between
// them, each infinity reported at its index in order.
TEST(HeldSteps, FlaggedBlocksBetweenHeldRuns) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> ordinary(-10.0, 10.0);
  const double inf = std::numeric_limits<double>::infinity();
  for (const Family& f : kFamilies) {
    for (int n : {37, 64, 1000}) {
      for (int first : {0, 9, 20, 24}) {
        const int second = n - 1 - first % 5;
        std::vector<double> a(n), r(n, 7.0);
        for (double& x : a) x = ordinary(rng);
        a[first] = inf;
        a[first + 1] = 3e200;
        a[second] = -inf;
        FullRecording rec;
        f.kernel(n, a.data(), r.data());
        for (int i = 0; i < n; ++i) {
          if (std::isinf(a[i])) {
            EXPECT_TRUE(std::isnan(r[i])) << f.name << " n=" << n << " element " << i;
          } else {
            EXPECT_LE(qor_test::ulp_error_unary(r[i], a[i], f.reference), kBoundUlps)
                << f.name << " n=" << n << " element " << i;
          }
        }
        ASSERT_EQ(full_reports().size(), 2u) << f.name << " n=" << n;
        EXPECT_EQ(full_reports()[0].index, first) << f.name << " n=" << n;
        EXPECT_EQ(full_reports()[1].index, second) << f.name << " n=" << n;
      }
    }
  }
}

// The sine is computed on |x| and takes the sign of x after the
// reconstruction, in runs of clean steps as elsewhere. Signed zeros, tiny
// and subnormal arguments and small ones of both signs placed at each lane
// of a step deep in a run, of the first step and of the last: sin(+-0) is
// +-0 and, below 2^-27, sin x differs from x by less than 2^-55 |x| (the
// first term left out is x^3/6), so within the declared bound the result
// is x itself, bit for bit, its sign included. The other elements are
// checked against MPFR. With subnormals kept and flushed (flushed, a
// subnormal argument counts as a zero of its sign); apart and in place.
TEST(HeldSteps, SineSignsAndTinyArgumentsInRuns) {
  std::mt19937_64 rng(20270104);
  std::uniform_real_distribution<double> ordinary(-10.0, 10.0);
  const double tiny[] = {0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x1.8p-1060, -0x1.8p-1060, 0x1p-1022, -0x1p-1022,
                         1e-300, -1e-300, 0x1.fffffffffffffp-28, -0x1.fffffffffffffp-28, 3e-9, -3e-9};
  const Family& f = kFamilies[0];
  ASSERT_EQ(std::string(f.name), "dSin");
  const int n = 400;
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    for (int step : {0, 20, n / 8 - 1}) {
      for (int lane = 0; lane < 8; ++lane) {
        for (double x : tiny) {
          for (bool in_place : {false, true}) {
            std::vector<double> a(n), out(n, 7.0);
            for (double& v : a) v = ordinary(rng);
            const int at = 8 * step + lane;
            a[at] = x;
            // Its neighbours negative and positive in turn.
            if (at > 0) a[at - 1] = -std::fabs(a[at - 1]);
            if (at + 1 < n) a[at + 1] = std::fabs(a[at + 1]);
            std::vector<double> in = a;
            double* r = in_place ? in.data() : out.data();
            FullRecording rec(denormals);
            f.kernel(n, in.data(), r);
            const bool flushed = denormals == ZAM_DENORMALS_FLUSH && std::fabs(x) < 0x1p-1022;
            const double expected = flushed ? std::copysign(0.0, x) : x;
            const std::string where = "x=" + std::to_string(x) + " at " + std::to_string(at) +
                                      (flushed ? " flushed" : "") + (in_place ? " in place" : "");
            EXPECT_EQ(std::bit_cast<uint64_t>(r[at]), std::bit_cast<uint64_t>(expected))
                << where << " r=" << r[at];
            for (int i = 0; i < n; ++i) {
              if (i == at) continue;
              EXPECT_LE(qor_test::ulp_error_unary(r[i], a[i], f.reference), kBoundUlps)
                  << where << ": element " << i << " x=" << a[i] << " r=" << r[i];
            }
            EXPECT_TRUE(full_reports().empty()) << where;
          }
        }
      }
    }
  }
}

// The reduction by pi/256 is exact only while N times the first part of
// pi/256 (31 significant bits) fits in 53 bits, that is below |x| = 65536:
// just above it an odd N leaves an error of 2^-37 in the reduced argument,
// millions of ulps on a result near 0. Arguments in (65536, 65568] must
// therefore take the table reduction. These are the worst of that band
// found against MPFR (on the pi/256 route the first is 8.4 million ulps off
// for the sine, the second for the cosine), its first bad argument, its end
// points and arguments between, alone and in long calls beside ordinary
// elements, both denormal modes: every result within the declared bound.
TEST(HeldSteps, ArgumentsJustAboveTheReductionBoundStayAccurate) {
  const double band[] = {65546.182988570057, 65557.178562861358, 65536.009627989042, 65536.0117,
                         65537.0,            65540.0,            65550.5,            65567.99,
                         65568.0,            0x1.0000000000001p16};
  std::mt19937_64 rng(20270105);
  std::uniform_real_distribution<double> ordinary(-10.0, 10.0);
  for (const Family& f : kFamilies) {
    for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
      for (double magnitude : band) {
        for (double x : {magnitude, -magnitude}) {
          for (int n : {1, 16, 64}) {
            std::vector<double> a(n), r(n, 7.0);
            for (double& v : a) v = ordinary(rng);
            const int at = n == 1 ? 0 : n / 2 + 1;
            a[at] = x;
            FullRecording rec(denormals);
            f.kernel(n, a.data(), r.data());
            for (int i = 0; i < n; ++i)
              EXPECT_LE(qor_test::ulp_error_unary(r[i], a[i], f.reference), kBoundUlps)
                  << f.name << " n=" << n << " x=" << x << ": element " << i << " r=" << r[i];
            EXPECT_TRUE(full_reports().empty()) << f.name << " x=" << x;
          }
        }
      }
    }
  }
}

}  // namespace
