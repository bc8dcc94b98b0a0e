// Float two-argument arc tangent kernels: the special cases of the float
// scalar routine in every kernel, subnormal arguments in both denormal
// modes, the HA row ties, the frame with r = a and r = b, long calls broken
// by the scalar routine's pairs, and accuracy per slot on random pairs.
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

using Kernel2 = kchecks::Kernel2<float>;
Kernel2 slot(int s) { return qor_zam_kernel_sAtan2_ttab[s]; }

float run_pair(Kernel2 k, float y, float x) {
  float r;
  k(1, &y, &x, &r);
  return r;
}

const float kPi = fbits(0x40490FDBu);
const float kHalfPi = fbits(0x3FC90FDBu);
const float kQuarterPi = fbits(0x3F490FDBu);
const float kThreeQuarterPi = fbits(0x4016CBE4u);
constexpr float kTiny = 1e-45f;
constexpr float kTwiceTiny = 2 * kTiny;

const double (&kBound)[3] = vmtest::declared_slot_ulps("sAtan2");

TEST(SAtan2, CostTable) { kchecks::check_cost_table(qor_zam_kernel_sAtan2_ctab, 9.79f, 25.69f, 8.46f); }

struct Case {
  float y, x, expected;
  uint32_t denormals;
  const char* why;
};

TEST(SAtan2, SpecialCases) {
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 0, "signed zeros"},
      {-0.0f, 0.0f, -0.0f, 0, ""},
      {0.0f, -0.0f, kPi, 0, ""},
      {-0.0f, -0.0f, -kPi, 0, ""},
      {0.0f, -3.0f, kPi, 0, ""},
      {-2.0f, -0.0f, -kHalfPi, 0, "a zero x"},
      {INFINITY, INFINITY, kQuarterPi, 0, "infinities"},
      {-INFINITY, -INFINITY, -kThreeQuarterPi, 0, ""},
      {INFINITY, 5.0f, kHalfPi, 0, ""},
      {5.0f, -INFINITY, kPi, 0, ""},
      {-5.0f, INFINITY, -0.0f, 0, ""},
      {kTiny, 1.0f, kTiny, ZAM_DENORMALS_KEEP, "the tiny-ratio step keeps 2^-149"},
      {kTiny, 1.0f, 0.0f, ZAM_DENORMALS_FLUSH, "read as zero"},
      {kTiny, kTwiceTiny, static_cast<float>(0.46364760900080611), ZAM_DENORMALS_KEEP, "two subnormals: atan(1/2)"},
      {kTiny, kTwiceTiny, 0.0f, ZAM_DENORMALS_FLUSH, "two positive subnormals: +0"},
      {kTiny, -kTwiceTiny, kPi, ZAM_DENORMALS_FLUSH, "a negative subnormal x: pi"},
      {kTiny, 0.0f, 0.0f, ZAM_DENORMALS_FLUSH, "a subnormal y over +0"},
      {kTiny, -0.0f, kPi, ZAM_DENORMALS_FLUSH, "over -0"},
      {kTiny, -0.0f, kHalfPi, ZAM_DENORMALS_KEEP, "kept: pi/2"},
      {-kTiny, 0.0f, -kHalfPi, ZAM_DENORMALS_KEEP, ""},
  };
  for (const Case& c : cases) {
    for (int s = 0; s < 3; ++s) {
      Recording rec(c.denormals);
      EXPECT_EQ(bits(run_pair(slot(s), c.y, c.x)), bits(c.expected))
          << slot_name(s) << " y=" << c.y << " x=" << c.x << " (" << c.why << ")";
      std::vector<float> ys(16, 0.5f), xs(16, 0.25f), out(16);
      ys[9] = c.y;
      xs[9] = c.x;
      slot(s)(16, ys.data(), xs.data(), out.data());
      EXPECT_EQ(bits(out[9]), bits(c.expected)) << slot_name(s) << " in a block, y=" << c.y << " x=" << c.x;
      EXPECT_EQ(bits(out[8]), bits(run_pair(slot(s), 0.5f, 0.25f)));
    }
  }
}

// A NaN in either argument gives y + x in float: the first NaN, quieted.
TEST(SAtan2, NaNs) {
  const float qy = fbits(0x7FC00011u), sx = fbits(0x7F800022u);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(bits(run_pair(slot(s), qy, 1.0f)), 0x7FC00011u);
    EXPECT_EQ(bits(run_pair(slot(s), 1.0f, sx)), 0x7FC00022u);
    EXPECT_EQ(bits(run_pair(slot(s), qy, sx)), 0x7FC00011u);
  }
}

// Far below |x|, the enhanced-performance kernel returns about C0 |y|/|x|,
// 2.2e-4 below the true value.
TEST(SAtan2, EnhancedPerformanceSmallRatio) {
  const float r = run_pair(slot(2), 1e-6f, 1.0f);
  EXPECT_NEAR(r / 1e-6f - 1.0f, 0.99977523f - 1.0f, 2e-6f);
}

// The high-accuracy rows change at 0.375, 0.72, 1.75 and 2.6875 times |x|
// (ties going to the upper row for 0.375 and to row 3 for 2.6875): accurate
// on both sides, one element at a time and in whole blocks (all four sign
// quadrants, so that every lane of a block meets every row).
TEST(SAtan2, HighAccuracyRowEdges) {
  std::vector<float> ys, xs;
  for (float k : {0.375f, 0.72f, 1.75f, 2.6875f}) {
    float y = k * 4.0f;
    for (int i = 0; i < 40; ++i) y = next_down(y);
    for (int i = 0; i < 80; ++i, y = next_up(y)) {
      const float r = run_pair(slot(1), y, 4.0f);
      EXPECT_LE(qor_test::ulp_error_binary(r, y, 4.0f, mpfr_atan2), kBound[1]) << y;
      for (float sy : {1.0f, -1.0f})
        for (float sx : {1.0f, -1.0f}) {
          ys.push_back(sy * y);
          xs.push_back(sx * 4.0f);
        }
    }
  }
  std::vector<float> out(ys.size());
  slot(1)(static_cast<int32_t>(ys.size()), ys.data(), xs.data(), out.data());
  for (size_t i = 0; i < ys.size(); ++i)
    EXPECT_LE(qor_test::ulp_error_binary(out[i], ys[i], xs[i], mpfr_atan2), kBound[1]) << ys[i] << " " << xs[i];
}

TEST(SAtan2, Frame) {
  const std::vector<float> ys = {1.0f,  -2.0f, 0.0f,  3.0f,  NAN,  -1e-40f, 1e30f,   0.5f,  -0.25f, INFINITY, 2.0f,
                                 -0.0f, 7.0f,  1e-5f, -3.0f, 0.1f, 0.9f,    1.5f,    -1.0f, 4.0f,   0.2f,     -8.0f,
                                 1e-3f, 6.0f,  0.7f,  -0.3f, 2.5f, 1e20f,   -1e-20f, 0.33f, 0.66f,  12.0f,    -0.8f};
  std::vector<float> xs = ys;
  std::reverse(xs.begin(), xs.end());
  for (int s = 0; s < 3; ++s) {
    kchecks::check_frame2(slot(s), ys, xs, slot_name(s));
    kchecks::check_frame2(slot(s), ys, xs, slot_name(s), {.denormals = ZAM_DENORMALS_FLUSH});
  }
}

TEST(SAtan2, RegistersKept) {
  std::vector<float> ys(37, 0.5f), xs(37, -3.0f), out(37);
  ys[3] = 0.0f;
  for (int s = 0; s < 3; ++s)
    kchecks::check_registers_kept([&] { slot(s)(37, ys.data(), xs.data(), out.data()); }, slot_name(s));
}

// Under the mode's flush-to-zero, pairs with normal results keep the
// declared accuracy where a part of the high-accuracy formula would leave
// the normal range: both arguments tiny (the reduced numerator cancels) and
// tiny quotients (the quotient's tail). Alone, in a block of sixteen and at
// the end of longer calls, at several positions.
TEST(SAtan2, FlushModeKeepsNormalResultsAccurate) {
  struct {
    float y, x;
  } const cases[] = {
      {0x1.8a8cb4p-125f, 0x1.ed1194p-124f}, {-0x1.76b35p-125f, 0x1.da8e9cp-124f},
      {0x1.000002p-125f, 0x1.fffffep-126f}, {0x1.5p-101f, -0x1.2p-100f},
      {0x1.d0bc38p-106f, 0x1.878fe4p+12f},  {0x1.3d8dd2p+1f, 0x1.3019f6p+104f},
      {-0x1.fffffep-100f, 0x1.8p+20f},      {0x1.234568p-120f, 0x1.8p-6f},
  };
  for (const auto& c : cases) {
    for (int s = 0; s < 3; ++s) {
      for (size_t n : {size_t{1}, size_t{4}, size_t{16}, size_t{19}, size_t{37}}) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<float> ys(n, 1.0f), xs(n, 1.0f), out(n);
          ys[at] = c.y;
          xs[at] = c.x;
          {
            Recording rec(ZAM_DENORMALS_FLUSH);
            slot(s)(static_cast<int32_t>(n), ys.data(), xs.data(), out.data());
          }
          EXPECT_LE(qor_test::ulp_error_binary(out[at], c.y, c.x, mpfr_atan2), kBound[s])
              << slot_name(s) << " (" << c.y << ", " << c.x << ") n=" << n << " at " << at << ": " << out[at];
        }
      }
    }
  }
}

// Long calls of every slot: runs of ordinary pairs (every quadrant, ratios
// on both sides of each high-accuracy row edge) broken at chosen places by
// pairs the scalar routine takes (a zero, a NaN, an infinity, a huge or a
// subnormal magnitude, a ratio far below 1), in every alignment of the
// arrays, apart and in place (r = a and r = b), in both denormal modes, with
// lengths on both sides of the 32 elements from which every kernel holds
// steps (of twelve at high accuracy, of sixteen at the others). Every result is checked against MPFR within the slot's
// bound (a NaN argument against a NaN result).
TEST(SAtan2, LongCallsBrokenBySpecials) {
  struct Break {
    int32_t at;
    float y, x;
  };
  struct Case {
    int32_t n;
    std::vector<Break> breaks;
    const char* what;
  };
  const float nan = fbits(0x7FC00000u);
  const std::vector<Case> cases = {
      {160, {}, "clean throughout"},
      {160, {{40, 0.0f, 2.0f}}, "a zero inside a run"},
      {160, {{16, nan, 1.0f}}, "a NaN at the start of the third step"},
      {160, {{15, 1.0f, -INFINITY}, {95, 1e38f, 3.0f}}, "an infinity ending a step, a huge magnitude later"},
      {160, {{47, 1e-40f, 1.0f}, {48, 2.0f, -1e-41f}, {100, 1e-30f, 1.0f}}, "subnormals in consecutive steps"},
      {160, {{0, nan, nan}, {159, -0.0f, -0.0f}}, "the first and the last element"},
      {160, {{157, 5.0f, 0.0f}}, "in the elements after the last step"},
      {47, {{20, 1e-38f, 1e-38f}}, "one step after a routine's lane"},
      {33, {}, "just above the short calls"},
      {32, {{3, -INFINITY, INFINITY}}, "the first held length"},
      {31, {{30, 1e38f, -1e-38f}}, "the longest short call"},
      {160, {{11, 1.0f, -INFINITY}, {36, nan, 2.0f}}, "ending the first step of twelve, starting the fourth"},
      {160, {{24, 0.0f, -3.0f}, {35, -1e-40f, 1.0f}, {47, 1.0f, 1e-30f}}, "routine lanes in consecutive steps"},
      {56, {{47, 1e38f, 1.0f}, {52, nan, nan}}, "the last whole step, then the blocks of four"},
      {44, {{43, 0.0f, -1.0f}}, "the last element after the steps"},
      {160, {{15, 2.0f, 0.0f}, {32, -INFINITY, -1.0f}}, "ending the first step of sixteen, starting the third"},
      {160, {{16, nan, 1.0f}, {31, 1e-40f, -2.0f}, {47, 3e38f, -1.0f}}, "routine lanes in consecutive steps of sixteen"},
      {52, {{47, -1e38f, 1.0f}, {50, 1.0f, nan}}, "the last whole step of sixteen, then the blocks of four"},
      {63, {{62, -0.0f, 4.0f}}, "the last element after three steps of sixteen"},
      {160, {{20, 1e-40f, 1e-40f}, {70, -3e38f, 3e38f}}, "both magnitudes subnormal, then both huge, in held steps"},
      {160, {{37, 0.0f, -0.0f}, {101, 1e-40f, -2e-40f}}, "two zeros, then two subnormals, in held steps"},
  };
  auto ordinary = [](int32_t i) {
    static const float kRatios[] = {0.37f, 0.38f, 0.71f, 0.73f, 1.74f, 1.76f, 2.68f, 2.69f, 0.01f, 40.0f, 1.0f};
    const float x = 1.0f + static_cast<float>((i * 37) % 101) / 64.0f;
    const float y = x * kRatios[i % 11];
    return std::pair<float, float>{(i & 1) ? -y : y, (i & 2) ? -x : x};
  };
  for (int s = 0; s < 3; ++s)
    for (const Case& c : cases)
      for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}})
        for (int32_t offset = 0; offset < 4; ++offset)
          for (int place = 0; place < 3; ++place) {  // apart, r = a, r = b
            std::vector<float> ys(c.n + 4), xs(c.n + 4), out(c.n + 4);
            float* y = ys.data() + offset;
            float* x = xs.data() + offset;
            for (int32_t i = 0; i < c.n; ++i) std::tie(y[i], x[i]) = ordinary(i);
            for (const Break& b : c.breaks) {
              y[b.at] = b.y;
              x[b.at] = b.x;
            }
            const std::vector<float> y0(y, y + c.n), x0(x, x + c.n);
            float* r = place == 1 ? y : place == 2 ? x : out.data() + offset;
            {
              Recording rec(denormals);
              slot(s)(c.n, y, x, r);
            }
            for (int32_t i = 0; i < c.n; ++i) {
              // Under flush-to-zero a subnormal argument reads as zero.
              const bool flush = denormals == ZAM_DENORMALS_FLUSH;
              const float yi = flush && std::fpclassify(y0[i]) == FP_SUBNORMAL ? std::copysign(0.0f, y0[i]) : y0[i];
              const float xi = flush && std::fpclassify(x0[i]) == FP_SUBNORMAL ? std::copysign(0.0f, x0[i]) : x0[i];
              const std::string where = std::string(slot_name(s)) + " " + c.what + (flush ? " flush" : "") +
                                        " offset " + std::to_string(offset) + " place " + std::to_string(place) +
                                        " i=" + std::to_string(i);
              if (std::isnan(yi) || std::isnan(xi)) {
                EXPECT_TRUE(std::isnan(r[i])) << where;
              } else {
                EXPECT_LE(qor_test::ulp_error_binary(r[i], yi, xi, mpfr_atan2), kBound[s])
                    << where << " y=" << yi << " x=" << xi << " r=" << r[i];
              }
            }
          }
}

// High-accuracy long calls, whose steps of sixteen pass through three
// stages: one pair the scalar routine takes (or, under flush-to-zero, the
// narrower band sends there), alone or with a second one seventeen
// elements on, at every position of calls from 32 to 100 elements, so that
// a step is stopped in every stage and at every count of steps left before
// it; in both denormal modes, in every alignment, apart and in place. Every
// result is checked against MPFR within the slot's bound.
TEST(SAtan2, HighAccuracyStepsStoppedAtEveryPosition) {
  struct Pair {
    float y, x;
  };
  const Pair routed[] = {
      {0.0f, -2.0f},          {fbits(0x7FC00000u), 1.0f}, {1.0f, -INFINITY}, {1e-40f, 3.0f},
      {-3e38f, 1.5f},         {0x1p-103f, 0x1p-102f},     {-0x1p-91f, 2.0f}, {5.0f, 0x1.8p-126f},
  };
  auto ordinary = [](int32_t i) {
    static const float kRatios[] = {0.37f, 0.376f, 0.719f, 0.721f, 1.749f, 1.751f, 2.687f, 2.688f, 0.02f, 9.0f};
    const float x = 0.75f + static_cast<float>((i * 29) % 97) / 32.0f;
    const float y = x * kRatios[i % 10];
    return Pair{(i & 1) ? -y : y, (i & 2) ? -x : x};
  };
  const Kernel2 k = slot(1);
  for (const int32_t n : {32, 47, 48, 49, 63, 64, 65, 80, 100})
    for (int32_t at = 0; at < n; ++at)
      for (const bool second : {false, true})
        for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}})
          for (int32_t offset = 0; offset < 4; ++offset)
            for (int place = 0; place < 3; ++place) {  // apart, r = a, r = b
              if (second && at + 17 >= n) continue;
              std::vector<float> ys(n + 4), xs(n + 4), out(n + 4);
              float* y = ys.data() + offset;
              float* x = xs.data() + offset;
              for (int32_t i = 0; i < n; ++i) {
                const Pair p = ordinary(i);
                y[i] = p.y;
                x[i] = p.x;
              }
              const Pair& first_pair = routed[(at + offset) % 8];
              y[at] = first_pair.y;
              x[at] = first_pair.x;
              if (second) {
                const Pair& second_pair = routed[(at + 3) % 8];
                y[at + 17] = second_pair.y;
                x[at + 17] = second_pair.x;
              }
              const std::vector<float> y0(y, y + n), x0(x, x + n);
              float* r = place == 1 ? y : place == 2 ? x : out.data() + offset;
              {
                Recording rec(denormals);
                k(n, y, x, r);
              }
              const bool flush = denormals == ZAM_DENORMALS_FLUSH;
              for (int32_t i = 0; i < n; ++i) {
                // Under flush-to-zero a subnormal argument reads as zero.
                const float yi = flush && std::fpclassify(y0[i]) == FP_SUBNORMAL ? std::copysign(0.0f, y0[i]) : y0[i];
                const float xi = flush && std::fpclassify(x0[i]) == FP_SUBNORMAL ? std::copysign(0.0f, x0[i]) : x0[i];
                if (std::isnan(yi) || std::isnan(xi)) {
                  ASSERT_TRUE(std::isnan(r[i])) << "n=" << n << " at " << at << " i=" << i;
                } else {
                  ASSERT_LE(qor_test::ulp_error_binary(r[i], yi, xi, mpfr_atan2), kBound[1])
                      << "n=" << n << " at " << at << (second ? " and at+17" : "") << (flush ? " flush" : "")
                      << " offset " << offset << " place " << place << " i=" << i << " y=" << yi << " x=" << xi
                      << " r=" << r[i];
                }
              }
            }
}

TEST(SAtan2, Accuracy) {
  std::mt19937_64 rng(13);
  std::vector<float> ys = log_uniform<float>(rng, -40, 40, 30000, true);
  std::vector<float> xs = log_uniform<float>(rng, -40, 40, 30000, true);
  for (float e : {0x1p-125f, 0x1p123f, 0x1p-126f, 0x1.fffffep122f})
    for (float ratio : {0.3f, 1.0f, 3.0f}) {
      ys.push_back(e);
      xs.push_back(e * ratio);
      ys.push_back(e * ratio);
      xs.push_back(-e);
    }
  for (int s = 0; s < 3; ++s) {
    std::vector<float> out(ys.size());
    slot(s)(static_cast<int32_t>(ys.size()), ys.data(), xs.data(), out.data());
    qor_test::UlpRecord record;
    for (size_t i = 0; i < ys.size(); ++i)
      record.add(qor_test::ulp_error_binary(out[i], ys[i], xs[i], mpfr_atan2), ys[i], xs[i]);
    std::printf("sAtan2 %s max ulp %.3f at y=%.9g x=%.9g\n", slot_name(s), record.max_error, record.worst_x,
                record.worst_y);
    EXPECT_LE(record.max_error, kBound[s]) << slot_name(s) << " " << record.describe();
  }
}

}  // namespace
