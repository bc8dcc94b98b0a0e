// Double two-argument arc tangent kernels: the special cases of the scalar
// routine in every kernel, the ratio and flagging edges, the mode read for
// every count, the frame with r = a and r = b, the registers, and accuracy
// per slot on random pairs (the shared table: tests/vm/shared/atan2).
#include <bit>
#include <limits>
#include <string>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

using Kernel2 = kchecks::Kernel2<double>;
Kernel2 slot(int s) { return qor_zam_kernel_dAtan2_ttab[s]; }

double run_pair(Kernel2 k, double y, double x) {
  double r;
  k(1, &y, &x, &r);
  return r;
}

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kThreeQuarterPi = 2.356194490192345;
constexpr double kTiny = 4.9406564584124654e-324;

const double (&kBound)[3] = vmtest::declared_slot_ulps("dAtan2");

TEST(DAtan2, CostTable) { kchecks::check_cost_table(qor_zam_kernel_dAtan2_ctab, 37.81f, 46.05f, 27.44f); }

struct Case {
  double y, x, expected;
  uint32_t denormals;
  const char* why;
};

// Every special case, as a single element and inside a block of eight.
TEST(DAtan2, SpecialCases) {
  const Case cases[] = {
      {0.0, 0.0, 0.0, 0, "signed zeros"},
      {-0.0, 0.0, -0.0, 0, ""},
      {0.0, -0.0, kPi, 0, ""},
      {-0.0, -0.0, -kPi, 0, ""},
      {0.0, 3.0, 0.0, 0, ""},
      {-0.0, 3.0, -0.0, 0, ""},
      {0.0, -3.0, kPi, 0, ""},
      {-0.0, -3.0, -kPi, 0, ""},
      {2.0, 0.0, kHalfPi, 0, "a zero x"},
      {-2.0, -0.0, -kHalfPi, 0, ""},
      {INFINITY, INFINITY, kQuarterPi, 0, "infinities"},
      {-INFINITY, INFINITY, -kQuarterPi, 0, ""},
      {INFINITY, -INFINITY, kThreeQuarterPi, 0, ""},
      {-INFINITY, -INFINITY, -kThreeQuarterPi, 0, ""},
      {INFINITY, 5.0, kHalfPi, 0, ""},
      {-INFINITY, -5.0, -kHalfPi, 0, ""},
      {5.0, INFINITY, 0.0, 0, ""},
      {-5.0, INFINITY, -0.0, 0, ""},
      {5.0, -INFINITY, kPi, 0, ""},
      {-5.0, -INFINITY, -kPi, 0, ""},
      {kTiny, 1.0, kTiny, ZAM_DENORMALS_KEEP, "the tiny-ratio step keeps 2^-1074"},
      {kTiny, 1.0, 0.0, ZAM_DENORMALS_FLUSH, "read as zero"},
      {kTiny, -1.0, kPi, ZAM_DENORMALS_KEEP, ""},
      {kTiny, -1.0, kPi, ZAM_DENORMALS_FLUSH, ""},
      {kTiny, -0.0, kHalfPi, ZAM_DENORMALS_KEEP, "a subnormal y over a zero x"},
      {kTiny, -0.0, kPi, ZAM_DENORMALS_FLUSH, "both zeros"},
      {1.0, 0x1p-80, kHalfPi, 0, "exponents 74 or more apart"},
      {-1.0, -0x1p-80, -kHalfPi, 0, ""},
      {1e300, 1e-300, kHalfPi, 0, ""},
  };
  for (const Case& c : cases) {
    for (int s = 0; s < 3; ++s) {
      Recording rec(c.denormals);
      EXPECT_EQ(bits(run_pair(slot(s), c.y, c.x)), bits(c.expected))
          << slot_name(s) << " y=" << c.y << " x=" << c.x << " (" << c.why << ")";
      std::vector<double> ys(8, 0.5), xs(8, 0.25), out(8);
      ys[5] = c.y;
      xs[5] = c.x;
      slot(s)(8, ys.data(), xs.data(), out.data());
      EXPECT_EQ(bits(out[5]), bits(c.expected)) << slot_name(s) << " in a block, y=" << c.y << " x=" << c.x;
      EXPECT_EQ(bits(out[4]), bits(run_pair(slot(s), 0.5, 0.25)));
      EXPECT_TRUE(reports().empty());
    }
  }
}

// A NaN in either argument gives y + x: the first NaN, quieted.
TEST(DAtan2, NaNs) {
  const double qy = dbits(0x7FF8000000000011ull), sx = dbits(0x7FF0000000000022ull);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(bits(run_pair(slot(s), qy, 1.0)), 0x7FF8000000000011ull);
    EXPECT_EQ(bits(run_pair(slot(s), 1.0, sx)), 0x7FF8000000000022ull);
    EXPECT_EQ(bits(run_pair(slot(s), qy, sx)), 0x7FF8000000000011ull);
    EXPECT_EQ(bits(run_pair(slot(s), INFINITY, sx)), 0x7FF8000000000022ull);
  }
}

// Exponents 54 to 73 apart: (pi/2 lo - x/|y|) + pi/2 hi; a ratio of at least
// 2^54 in the table branch (a subnormal x, denormals kept); the scalar
// routine's results within an ulp, the others within their slot's bound.
TEST(DAtan2, RatioEdges) {
  const double pairs[][2] = {{1.0, 0x1p-54},       {1.0, -0x1p-60}, {-3.0, 0x1p-71}, {0x1p-1000, 0x1p-1060},
                             {0x1p-1000, -3e-320}, {1.0, 0x1p-53},  {1.0, 0x1p+53},  {1.0, 0x1p+54}};
  for (int s = 0; s < 3; ++s) {
    for (const auto& p : pairs) {
      Recording rec(ZAM_DENORMALS_KEEP);
      const double r = run_pair(slot(s), p[0], p[1]);
      EXPECT_LE(qor_test::ulp_error_binary(r, p[0], p[1], mpfr_atan2), kBound[s])
          << slot_name(s) << " " << p[0] << " " << p[1];
    }
  }
}

// Far below |x|, the enhanced-performance kernel returns about C0 |y|/|x|,
// 2.4e-9 below the true value (the refined reciprocal adds a few 1e-11).
TEST(DAtan2, EnhancedPerformanceSmallRatio) {
  for (double x : {1.0, 3.0, 7e5}) {
    const double r = run_pair(slot(2), 1e-10, x);
    const double ratio = r / (1e-10 / x);
    EXPECT_NEAR(ratio - 1.0, 0.9999999975964405 - 1.0, 1e-10) << x;
  }
}

// |y| = |x|: pi/4 (3pi/4) with the sign of y in the low- and high-accuracy
// kernels.
TEST(DAtan2, EqualMagnitudes) {
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(run_pair(slot(s), 3.0, 3.0), kQuarterPi);
    EXPECT_EQ(run_pair(slot(s), -3.0, -3.0), -kThreeQuarterPi);
  }
}

// Every count reads the mode and sets the control register, n = 0 included.
TEST(DAtan2, ModeReadForEveryCount) {
  for (int s = 0; s < 3; ++s) {
    ZamThreadState* state = qor_zam_kernel_GetThreadState();
    const ZamThreadState saved = *state;
    state->mode = 0;
    slot(s)(0, nullptr, nullptr, nullptr);
    EXPECT_NE(state->mode, 0u) << slot_name(s);
    *state = saved;
  }
}

TEST(DAtan2, Frame) {
  const std::vector<double> ys = {1.0,      -2.0, 0.0,  3.0, NAN,  -1e-310, 1e300, 0.5, -0.25,
                                  INFINITY, 2.0,  -0.0, 7.0, 1e-5, -3.0,    0.1,   0.9};
  const std::vector<double> xs = {2.0, 1.0,       -1.0, -0.5, 1.0, 3.0,   -1e-300, 0.0, 0.75,
                                  2.0, -INFINITY, -4.0, 1e9,  1.0, -1e-7, 0.3,     -0.9};
  for (int s = 0; s < 3; ++s) {
    kchecks::check_frame2(slot(s), ys, xs, slot_name(s));
    kchecks::check_frame2(slot(s), ys, xs, slot_name(s), {.denormals = ZAM_DENORMALS_FLUSH});
  }
}

TEST(DAtan2, RegistersKept) {
  std::vector<double> ys(21, 0.5), xs(21, -3.0), out(21);
  ys[3] = 0.0;
  for (int s = 0; s < 3; ++s)
    kchecks::check_registers_kept([&] { slot(s)(21, ys.data(), xs.data(), out.data()); }, slot_name(s));
}

// Under the mode's flush-to-zero, pairs with normal results keep the
// declared accuracy where a part of the high-accuracy formula would leave
// the normal range: tiny quotients (y/x down to 2^-1014), arguments near
// either end of the range, both tiny and both huge. Alone, in a block of
// eight and at the end of longer calls, at several positions.
TEST(DAtan2, FlushModeKeepsNormalResultsAccurate) {
  struct {
    double y, x;
  } const cases[] = {
      {0x1p-1007, 127.0},
      {-0x1.d47a3106569c6p-1005, 0x1.fe3e711e9fd68p+16},
      {0x1.7db911b014638p-33, 0x1.c7edb6db60c45p+982},
      {0x1.16a8b1606f1cp-1020, 0x1.37599acaaa8b6p-1019},
      {-0x1.f9b8ecac40cc9p-1020, 0x1.68b09ba40406ap-1020},
      {0x1.8ed8506d6af27p-1007, -0x1.94ce686d4cd2fp+12},
      {0x1.5555555555555p-961, 0x1.8p-962},
      {0x1.23456789abcdep+955, -0x1.fedcba9876543p+954},
      {0x1.0000000000001p-30, 0x1.fffffffffffffp+920},
      {0x1.6a09e667f3bcdp-1, 0x1.fp+949},
  };
  for (const auto& c : cases) {
    for (int s = 0; s < 3; ++s) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<double> ys(n, 1.0), xs(n, 1.0), out(n);
          ys[at] = c.y;
          xs[at] = c.x;
          {
            Recording rec(ZAM_DENORMALS_FLUSH);
            slot(s)(static_cast<int32_t>(n), ys.data(), xs.data(), out.data());
          }
          EXPECT_LE(qor_test::ulp_error_binary(out[at], c.y, c.x, mpfr_atan2), kBound[s])
              << slot_name(s) << " (" << c.y << ", " << c.x << ") n=" << n << " at " << at << ": " << out[at];
          if (n > 1) {
            EXPECT_LE(qor_test::ulp_error_binary(out[at == 0 ? 1 : 0], 1.0, 1.0, mpfr_atan2), kBound[s]);
          }
        }
      }
    }
  }
}

// Long calls on both sides of the length from which the high-accuracy kernel
// takes blocks of fourteen: runs of ordinary pairs in every quadrant and on
// both sides of the row breakpoints, broken by pairs the scalar routine takes
// (a NaN, an infinity, a zero over a negative x, magnitudes outside the
// vector range, a tiny quotient under flush-to-zero) at the blocks' edges,
// in the leftover vectors and at both ends, in four alignments, apart and
// with r = a, in both denormal modes. Every element against MPFR within
// the slot's declared bound, a NaN pair giving a NaN.
TEST(DAtan2, LongCallsBrokenAtBlockEdges) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  const auto ordinary_y = [](int32_t i) { return (static_cast<double>((i * 37) % 101) - 50.0) / 8.0 + 0.03; };
  const auto ordinary_x = [](int32_t i) { return (static_cast<double>((i * 53) % 97) - 48.0) / 9.0 + 0.01; };
  struct Pair {
    double y, x;
  };
  const Pair kBreaks[] = {{kNan, 1.0},     {2.0, kNan},     {kInf, -3.0},        {0.0, -2.0},
                          {0x1p995, 1.5},  {-1.5, 0x1p995}, {0x1p-1021, -0.75},  {0x1p-1007, 127.0}};
  struct Run {
    int32_t n;
    std::vector<int32_t> at;
    const char* what;
  };
  const Run kRuns[] = {
      {255, {0, 13, 14, 27, 28, 254}, "the longest short call"},
      {256, {}, "the first long call, clean"},
      {256, {0, 1, 13, 14, 15, 28, 41, 42, 251, 252, 255}, "the first long call at block edges"},
      {257, {243, 244, 256}, "one past, in the leftover vectors"},
      {270, {14, 28, 42, 56, 70, 84, 98, 112, 126, 140, 154, 168, 182, 196, 210, 224, 238, 252, 266, 269},
       "every block's first element"},
      {1000, {0, 499, 500, 993, 994, 995, 999}, "a thousand"},
  };
  for (int s = 0; s < 3; ++s)
    for (uint32_t denormals : {0u, static_cast<uint32_t>(ZAM_DENORMALS_FLUSH)})
      for (const Run& run : kRuns)
        for_each_placement([&](int32_t offset, bool in_place) {
          std::vector<double> ys(run.n), xs(run.n);
          for (int32_t i = 0; i < run.n; ++i) {
            ys[i] = ordinary_y(i);
            xs[i] = ordinary_x(i);
          }
          for (size_t k = 0; k < run.at.size(); ++k) {
            const Pair& b = kBreaks[(k + static_cast<size_t>(s)) % (sizeof kBreaks / sizeof *kBreaks)];
            ys[run.at[k]] = b.y;
            xs[run.at[k]] = b.x;
          }
          Placement<double> p(run.n, offset, in_place);
          std::vector<double> xstore(run.n + 8);
          double* x = xstore.data() + offset;
          std::copy(ys.begin(), ys.end(), p.a);
          std::copy(xs.begin(), xs.end(), x);
          {
            Recording rec(denormals);
            slot(s)(run.n, p.a, x, p.r);
          }
          for (int32_t i = 0; i < run.n; ++i) {
            const auto where = [&] {
              return std::string(slot_name(s)) + " " + run.what + " n=" + std::to_string(run.n) + " offset " +
                     std::to_string(offset) + (in_place ? " in place" : "") + (denormals ? " flush" : "") +
                     " i=" + std::to_string(i);
            };
            if (std::isnan(ys[i]) || std::isnan(xs[i])) {
              EXPECT_TRUE(std::isnan(p.r[i])) << where();
            } else {
              EXPECT_LE(qor_test::ulp_error_binary(p.r[i], ys[i], xs[i], mpfr_atan2), kBound[s])
                  << where() << " y=" << ys[i] << " x=" << xs[i] << ": " << p.r[i];
            }
          }
        });
}

// Random pairs over wide ratios and magnitudes, around the flagging edges
// 2^-1020 and 2^993 and the HA row breakpoints.
TEST(DAtan2, Accuracy) {
  std::mt19937_64 rng(12);
  std::vector<double> ys = log_uniform<double>(rng, -70, 70, 20000, true);
  std::vector<double> xs = log_uniform<double>(rng, -70, 70, 20000, true);
  const std::vector<double> edges = {0x1p-1020, 0x1p993, 0x1p-1021, 0x1.fffffffffffffp992};
  for (double e : edges)
    for (double ratio : {0.3, 1.0, 3.0}) {
      ys.push_back(e);
      xs.push_back(e * ratio);
      ys.push_back(e * ratio);
      xs.push_back(-e);
    }
  for (double k : {0.4375, 0.6875, 1.1875, 2.4375, 0.125})
    for (int i = -20; i <= 20; ++i) {
      ys.push_back(std::ldexp(k, 3) + i * 0x1p-49);
      xs.push_back(8.0);
    }
  for (int s = 0; s < 3; ++s) {
    std::vector<double> out(ys.size());
    slot(s)(static_cast<int32_t>(ys.size()), ys.data(), xs.data(), out.data());
    qor_test::UlpRecord record;
    for (size_t i = 0; i < ys.size(); ++i)
      record.add(qor_test::ulp_error_binary(out[i], ys[i], xs[i], mpfr_atan2), ys[i], xs[i]);
    std::printf("dAtan2 %s max ulp %.3f at y=%.17g x=%.17g\n", slot_name(s), record.max_error, record.worst_x,
                record.worst_y);
    EXPECT_LE(record.max_error, kBound[s]) << slot_name(s) << " " << record.describe();
  }
}

// High-accuracy calls from sixteen elements on, which go in steps of eight
// after the head: runs of ordinary pairs (every quadrant, ratios on both
// sides of the row breakpoints, magnitudes just inside the vector range)
// broken by pairs the scalar routine takes at the steps' edges, in
// consecutive steps, in the last step and in the vectors after the steps,
// in four alignments, apart and with r = a, in both denormal modes. Every
// element against MPFR within the slot's declared bound (a NaN pair giving
// a NaN) and bit for bit against the same pair in a call of one element.
TEST(DAtan2, HighAccuracyStepsBrokenAtStepEdges) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  struct Pair {
    double y, x;
  };
  const Pair kOrdinary[] = {{0.4375 * 3.0 + 0x1p-50, 3.0}, {0.4375 * 3.0 - 0x1p-50, -3.0}, {-0.6875, 1.0},
                            {0.6875 * 0.5, -0.5},           {1.1875 * 7.0, 7.0},           {-2.4375 * 0.25, -0.25},
                            {2.4375 * 5.0 + 0x1p-48, 5.0},  {0x1.0000000000001p-1020, 2.0}, {1.5, 0x1.fffffffffffffp992},
                            {-0.3, 0.8},                    {9.5, -0.01},                   {1e-300, -1e-290},
                            {-3.0, -3.0},                   {0.7, 0.7000000000000001}};
  const Pair kBreaks[] = {{kNan, 1.0},    {2.0, kNan},     {kInf, -3.0},       {0.0, -2.0},
                          {0x1p995, 1.5}, {-1.5, 0x1p993}, {0x1p-1021, -0.75}, {0x1p-1007, 127.0}};
  struct Run {
    int32_t n;
    std::vector<int32_t> at;
    const char* what;
  };
  const Run kRuns[] = {
      {15, {7}, "the longest short call"},
      {16, {}, "the first long call, clean"},
      {16, {0, 15}, "the first long call at both ends"},
      {17, {8, 16}, "one past"},
      {24, {9}, "three steps, the middle one flagged"},
      {40, {1, 9, 17, 25, 33}, "every step flagged"},
      {40, {39, 38}, "the last elements"},
      {64, {16, 23, 24, 31, 47, 48}, "flagged steps between clean ones"},
      {1000, {0, 2, 500, 501, 993, 994, 999}, "a thousand"},
  };
  const size_t kBreakCount = sizeof kBreaks / sizeof *kBreaks;
  const size_t kOrdinaryCount = sizeof kOrdinary / sizeof *kOrdinary;
  for (uint32_t denormals : {0u, static_cast<uint32_t>(ZAM_DENORMALS_FLUSH)})
    for (const Run& run : kRuns)
      for_each_placement([&](int32_t offset, bool in_place) {
        std::vector<double> ys(run.n), xs(run.n);
        for (int32_t i = 0; i < run.n; ++i) {
          const Pair& o = kOrdinary[(static_cast<size_t>(i) * 5 + static_cast<size_t>(offset)) % kOrdinaryCount];
          ys[i] = o.y;
          xs[i] = o.x;
        }
        for (size_t k = 0; k < run.at.size(); ++k) {
          const Pair& b = kBreaks[(k + static_cast<size_t>(offset)) % kBreakCount];
          ys[run.at[k]] = b.y;
          xs[run.at[k]] = b.x;
        }
        Placement<double> p(run.n, offset, in_place);
        std::vector<double> xstore(run.n + 8);
        double* x = xstore.data() + offset;
        std::copy(ys.begin(), ys.end(), p.a);
        std::copy(xs.begin(), xs.end(), x);
        std::vector<double> single(run.n);
        {
          Recording rec(denormals);
          slot(1)(run.n, p.a, x, p.r);
          for (int32_t i = 0; i < run.n; ++i) single[i] = run_pair(slot(1), ys[i], xs[i]);
        }
        for (int32_t i = 0; i < run.n; ++i) {
          const auto where = [&] {
            return std::string(run.what) + " n=" + std::to_string(run.n) + " offset " + std::to_string(offset) +
                   (in_place ? " in place" : "") + (denormals ? " flush" : "") + " i=" + std::to_string(i);
          };
          if (std::isnan(ys[i]) || std::isnan(xs[i])) {
            EXPECT_TRUE(std::isnan(p.r[i])) << where();
          } else {
            EXPECT_LE(qor_test::ulp_error_binary(p.r[i], ys[i], xs[i], mpfr_atan2), kBound[1])
                << where() << " y=" << ys[i] << " x=" << xs[i] << ": " << p.r[i];
            EXPECT_EQ(std::bit_cast<uint64_t>(p.r[i]), std::bit_cast<uint64_t>(single[i]))
                << where() << " y=" << ys[i] << " x=" << xs[i] << ": " << p.r[i] << " alone " << single[i];
          }
        }
      });
}

}  // namespace
