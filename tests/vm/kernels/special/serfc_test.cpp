// Float complementary error function kernels: special values, the careful
// path against ordinary blocks (the bounds at -3.8325066566467285
// and above 10.054195404052734), reports after the store, flush mode,
// lengths and alignments, long high-accuracy calls with arguments beyond
// the gate among their steps, the interval ends of the high- and
// low-accuracy fits. Accuracy: the float sweep.
#include "tests/vm/kernels/special/float_references.h"
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<float> slot(int s) { return qor_zam_kernel_sErfc_ttab[s]; }

constexpr int32_t kBlock[3] = {4, 4, 8};  // elements a step, per slot

TEST(SErfc, CostTable) {
  expect_costs(qor_zam_kernel_sErfc_ctab, 20.36f, 25.0f, 10.21f);
}

TEST(SErfc, SpecialValues) {
  check_anchors<float>(slot,
                       {
                           {1 | 2, 0.0, 1.0, 0, 0, "erfc(0)"},
                           {kAllSlots, INFINITY, 0.0, 0, 0, "not reported"},
                           {kAllSlots, -INFINITY, 2.0, 0, 0, ""},
                           {kAllSlots, 20.0, 0.0, ZAM_STATUS_UNDERFLOW, 0, ""},
                           {kAllSlots, 3e38, 0.0, ZAM_STATUS_UNDERFLOW, 0, ""},
                           {kAllSlots, -20.0, 2.0, 0, 0, ""},
                       },
                       "vsErfc");
  Recording rec;
  const float ep0 = run_one(slot(2), 0.0f);
  EXPECT_LT(ep0, 1.0f) << "the enhanced-performance polynomial's value";
  EXPECT_GT(ep0, 0.999f);
  const float signalling = fbits(0x7F800456u);
  EXPECT_EQ(bits(run_one(slot(2), signalling)), 0x7F800456u) << "bit for bit";
  EXPECT_EQ(bits(run_one(slot(0), signalling)), 0x7FC00456u);
  EXPECT_EQ(bits(run_one(slot(1), signalling)), 0x7FC00456u);
  EXPECT_TRUE(reports().empty());
}

// The same argument in an ordinary block (surrounded by ordinary arguments)
// and on the careful path (alone, and in a block with 20.0): results as the
// table of fix-ups says, and reports exactly for finite arguments above
// 10.054195404052734.
TEST(SErfc, OrdinaryAndCarefulPaths) {
  const float top = 10.054195404052734f, above = 10.054196357727051f;
  for (int s = 0; s < 3; ++s) {
    const auto ordinary = [&](float x) {
      std::vector<float> v(kBlock[s], 0.5f);
      v[1] = x;
      Recording rec;
      const std::vector<float> out = run(slot(s), v);
      EXPECT_TRUE(reports().empty());
      return out[1];
    };
    const auto careful = [&](float x, bool reported) {
      std::vector<float> v(kBlock[s], 0.5f);
      v[0] = 20.0f;
      v[1] = x;
      Recording rec;
      const std::vector<float> out = run(slot(s), v);
      EXPECT_EQ(reports().size(), reported ? 2u : 1u) << slot_name(s) << " " << x;
      const float alone = run_one(slot(s), x);
      EXPECT_EQ(bits(alone), bits(out[1])) << slot_name(s) << " " << x;
      return out[1];
    };
    // High and low accuracy: the careful path gives exactly 2 from
    // -3.8325066566467285 down, the bound itself included, while an
    // ordinary block gives the float below 2 at the bound. Enhanced
    // performance runs the formula there on both paths.
    const float at_bound = ordinary(-3.8325066566467285f);
    if (s == 2) {
      EXPECT_EQ(bits(careful(-3.8325066566467285f, false)), bits(at_bound));
    } else {
      EXPECT_EQ(at_bound, 1.9999998807907104f) << slot_name(s);
      EXPECT_EQ(careful(-3.8325066566467285f, false), 2.0f) << slot_name(s);
      EXPECT_EQ(careful(next_down(-3.8325066566467285f), false), 2.0f) << slot_name(s);
      EXPECT_EQ(ordinary(next_down(-3.8325066566467285f)), 2.0f) << slot_name(s);
    }
    // Subnormal results are not reported on either path.
    const float sub = ordinary(9.5f);
    EXPECT_GT(sub, 0.0f);
    EXPECT_LT(sub, 0x1p-126f);
    EXPECT_EQ(bits(careful(9.5f, false)), bits(sub)) << slot_name(s);
    careful(top, false);
    if (s != 1) ordinary(top);  // beyond the high-accuracy gate already
    EXPECT_EQ(bits(careful(above, true)), 0u) << slot_name(s);
    EXPECT_EQ(bits(careful(-above, false)), bits(2.0f));
  }
}

TEST(SErfc, ReportsAfterTheStore) {
  for (int s = 0; s < 3; ++s) {
    std::vector<float> args(kBlock[s] + 3, 1.0f);
    args[1] = 15.0f;
    args[2] = -15.0f;
    args[kBlock[s] + 1] = 30.0f;
    const float sentinel = -12345.0f;
    std::vector<float> out;
    const auto snaps = snapshots_at_reports(slot(s), args, sentinel, &out);
    ASSERT_EQ(snaps.size(), 2u) << slot_name(s);
    EXPECT_EQ(reports()[0].index, 1);
    EXPECT_EQ(reports()[1].index, kBlock[s] + 1);
    // The whole first block is stored when its report comes.
    for (int i = 0; i < kBlock[s]; ++i) EXPECT_NE(bits(snaps[0][i]), bits(sentinel)) << i;
    EXPECT_EQ(bits(snaps[0][kBlock[s]]), bits(sentinel));
  }
}

TEST(SErfc, FlushMode) {
  for (int s = 0; s < 3; ++s) {
    Recording rec(ZAM_DENORMALS_FLUSH);
    EXPECT_EQ(bits(run_one(slot(s), 9.5f)), 0u) << slot_name(s);
    const std::vector<float> v(kBlock[s], 9.5f);
    for (float y : run(slot(s), v)) EXPECT_EQ(bits(y), 0u);
    EXPECT_TRUE(reports().empty());
  }
}

TEST(SErfc, LengthsAndAlignments) {
  std::vector<float> pool;
  for (int i = 0; i < 26; ++i) pool.push_back(0.8f * static_cast<float>(i) - 6.0f);
  pool[1] = NAN;
  pool[5] = -INFINITY;
  pool[9] = INFINITY;
  // 10.4 and above: results +0, reported.
  for (int s = 0; s < 3; ++s) {
    std::vector<int32_t> reported;
    for (int i = 0; i < 26; ++i)
      if (std::isfinite(pool[i]) && pool[i] > 10.054195404052734f) reported.push_back(i);
    check_offsets(slot(s), pool, reported, slot_name(s));
  }
}

// High accuracy on long calls (96 elements and more): arguments beyond the gate
// in the first step, in either block of a step after a run of clean steps,
// in the last step, in the block of 4 after the steps and among the last
// elements. Every other result within the bound of the long double erfc,
// the special ones exact, reports exactly at the finite arguments above
// 10.054195404052734, in order; the same in place.
TEST(SErfc, LongHighAccuracyCalls) {
  struct Special {
    float x, result;
    bool reported;
  };
  const Special specials[] = {{20.0f, 0.0f, true},  {-INFINITY, 2.0f, false}, {3e38f, 0.0f, true},
                              {NAN, NAN, false},    {-20.0f, 2.0f, false},    {INFINITY, 0.0f, false}};
  for (int32_t n : {96, 101, 203, 1003}) {
    std::vector<float> v(n);
    for (int32_t i = 0; i < n; ++i) v[i] = -3.5f + 13.4f * static_cast<float>((i * 37) % n) / static_cast<float>(n);
    // Positions of the special arguments: the first step, both blocks of a
    // step after clean ones, the last step, the block after the steps, the
    // last elements.
    const int32_t steps_end = n / 8 * 8;
    std::vector<int32_t> at = {2, 8 * 5 + 1, 8 * 7 + 6, steps_end - 3, n - 1};
    if (n - steps_end >= 4) at.push_back(steps_end + 1);
    if (n - steps_end >= 5) at.push_back(steps_end + 4);
    std::sort(at.begin(), at.end());
    std::vector<int32_t> reported;
    std::vector<int32_t> special_of(n, -1);
    for (size_t k = 0; k < at.size(); ++k) {
      const int32_t i = at[k];
      special_of[i] = static_cast<int32_t>(k % std::size(specials));
      v[i] = specials[special_of[i]].x;
      if (specials[special_of[i]].reported) reported.push_back(i);
    }
    const auto check = [&](const std::vector<float>& out, const char* how) {
      for (int32_t i = 0; i < n; ++i) {
        if (special_of[i] < 0) {
          EXPECT_LE(float_ulps(out[i], erfcl(static_cast<long double>(v[i]))), 0.5464)
              << how << " n=" << n << " at " << i << " x=" << v[i];
        } else if (std::isnan(specials[special_of[i]].result)) {
          EXPECT_TRUE(std::isnan(out[i])) << how << " n=" << n << " at " << i;
        } else {
          EXPECT_EQ(bits(out[i]), bits(specials[special_of[i]].result)) << how << " n=" << n << " at " << i;
        }
      }
      ASSERT_EQ(reports().size(), reported.size()) << how << " n=" << n;
      for (size_t k = 0; k < reported.size(); ++k) {
        EXPECT_EQ(reports()[k].index, reported[k]) << how << " n=" << n;
        EXPECT_EQ(reports()[k].status, ZAM_STATUS_UNDERFLOW) << how << " n=" << n;
      }
    };
    {
      Recording rec;
      check(run(slot(1), v), "apart");
    }
    {
      Recording rec;
      std::vector<float> in_place = v;
      slot(1)(n, in_place.data(), in_place.data());
      check(in_place, "in place");
    }
  }
}

// Each interval of the high- and low-accuracy fits at its left end, the
// float below and the float above, both signs, in ordinary blocks: within
// the slot's bound of the long double erfc. The quarter octaves of the high
// accuracy start at 1/4, 5/16, 3/8, 7/16, 1/2, 5/8, ..., 8 and 10 (a wrong
// interval start there is off by far more than an ulp); the sixteenth
// octaves of the low accuracy at 2^p (1 + m/16) from 2^-6 up to 10.
TEST(SErfc, IntervalEnds) {
  struct Case {
    int slot;
    double bound;  // ulps
    std::vector<float> starts;
  };
  std::vector<float> quarter, sixteenth;
  for (int p = -2; p <= 2; ++p)
    for (int m = 0; m < 4; ++m) quarter.push_back(std::ldexp(1.0f + m / 4.0f, p));
  quarter.push_back(8.0f);
  quarter.push_back(10.0f);
  for (int p = -6; p <= 3; ++p)
    for (int m = 0; m < 16; ++m) {
      const float z = std::ldexp(1.0f + m / 16.0f, p);
      if (z <= 10.0f) sixteenth.push_back(z);
    }
  const Case cases[] = {{1, 0.5464, quarter}, {0, 2.086, sixteenth}};
  for (const Case& c : cases) {
    std::vector<float> v;
    for (float z : c.starts)
      for (float x : {next_down(z), z, next_up(z)}) {
        v.push_back(x);
        v.push_back(-x);
      }
    while (v.size() % 8 != 0) v.push_back(0.5f);
    Recording rec;
    const std::vector<float> out = run(slot(c.slot), v);
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_LE(float_ulps(out[i], erfcl(static_cast<long double>(v[i]))), c.bound)
          << slot_name(c.slot) << " at " << v[i];
    }
    EXPECT_TRUE(reports().empty());
  }
}

}  // namespace
