// Float error function kernels: special values, NaN signs and payloads, the
// tiny-argument products, subnormal and flush mode, the in-place call of the
// distributions, no reports, lengths and alignments. Accuracy: the float sweep.
#include <cfenv>

#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

Kernel<float> slot(int s) { return qor_zam_kernel_sErf_ttab[s]; }

TEST(SErf, CostTable) {
  expect_costs(qor_zam_kernel_sErf_ctab, 8.1f, 9.1f, 5.1f);
}

TEST(SErf, SpecialValues) {
  check_anchors<float>(slot,
                       {
                           {kAllSlots, 0.0, 0.0, 0, 0, ""},
                           {kAllSlots, -0.0, -0.0, 0, 0, ""},
                           {kAllSlots, INFINITY, 1.0, 0, 0, ""},
                           {kAllSlots, -INFINITY, -1.0, 0, 0, ""},
                           {kAllSlots, 3.9296875, 1.0, 0, 0, "the clamp"},
                           {kAllSlots, -3.9296875, -1.0, 0, 0, ""},
                           {1 | 4, 3.91796875, 1.0, 0, 0, "E_502 = 1"},
                       },
                       "vsErf");
  Recording rec;
  const float quiet = fbits(0xFFC00123u), signalling = fbits(0x7F800456u);
  for (int s : {0, 2}) {
    EXPECT_EQ(bits(run_one(slot(s), quiet)), 0xFFC00123u) << slot_name(s);
    EXPECT_EQ(bits(run_one(slot(s), signalling)), 0x7FC00456u) << slot_name(s);
  }
  EXPECT_EQ(bits(run_one(slot(1), quiet)), 0x7FC00123u) << "payload kept, sign cleared";
  EXPECT_EQ(bits(run_one(slot(1), signalling)), 0x7FC00456u);
  EXPECT_TRUE(reports().empty());
}

// Up to 2^-32 the low-accuracy and enhanced-performance kernels give the
// float product |x| D_0 with the sign of x.
TEST(SErf, TinyArguments) {
  for (float x : {0x1p-32f, 3e-20f, -7e-15f, 1e-38f}) {
    for (int s : {0, 2}) {
      Recording rec(ZAM_DENORMALS_KEEP);
      EXPECT_EQ(bits(run_one(slot(s), x)),
                bits(std::copysign(std::fabs(x) * 1.128379225730896f, x)))
          << slot_name(s) << " " << x;
    }
  }
  for (float x : {1e-40f, -3e-42f}) {
    for (int s = 0; s < 3; ++s) {
      {
        Recording rec(ZAM_DENORMALS_KEEP);
        const float y = run_one(slot(s), x);
        EXPECT_LE(std::fabs(y - 1.1283792f * x), 2 * 1.4e-45f) << slot_name(s) << " " << x;
      }
      Recording rec(ZAM_DENORMALS_FLUSH);
      EXPECT_EQ(bits(run_one(slot(s), x)), bits(std::copysign(0.0f, x))) << slot_name(s);
    }
  }
}

// The Poisson generator calls slot 0 in place under the denormal field
// 0x140000.
TEST(SErf, InPlaceCallOfTheDistributions) {
  std::mt19937_64 rng(101);
  const std::vector<float> u = uniform<float>(rng, -4.0, 4.0, 1003);
  check_distribution_call(slot(0), u, true, "n = 1");
  check_distribution_call(slot(0), u, false, "one call");
}

TEST(SErf, LengthsAndAlignments) {
  std::vector<float> pool;
  for (int i = 0; i < 37; ++i) pool.push_back(0.23f * static_cast<float>(i) - 4.1f);
  pool[5] = NAN;
  pool[20] = -INFINITY;
  pool[30] = 1e-42f;
  for (int s = 0; s < 3; ++s) check_offsets(slot(s), pool, {}, slot_name(s));
}

// Calls of every length from 1 to 80, and one of 1000, give each element the
// bits of its own one-element call: short and long calls read their
// constants differently, never with another result.
TEST(SErf, ShortAndLongCallsAgree) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> wide(-4.5f, 4.5f);
  std::vector<float> x(1000);
  for (float& v : x) v = wide(rng);
  const float specials[] = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e-42f, -3.9296875f,
                            0.013671875f, 4.0f};
  for (size_t i = 0; i < std::size(specials); ++i) x[97 * i + 3] = specials[i];
  for (int s = 0; s < 3; ++s) {
    std::vector<float> single(x.size());
    for (size_t i = 0; i < x.size(); ++i) single[i] = run_one(slot(s), x[i]);
    const std::vector<float> whole = run(slot(s), x);
    for (size_t i = 0; i < x.size(); ++i)
      ASSERT_EQ(bits(whole[i]), bits(single[i])) << slot_name(s) << " i=" << i;
    for (int n = 1; n <= 80; ++n) {
      const std::vector<float> part(x.begin() + 200, x.begin() + 200 + n);
      const std::vector<float> out = run(slot(s), part);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(bits(out[i]), bits(single[200 + i])) << slot_name(s) << " n=" << n << " i=" << i;
    }
  }
}

}  // namespace

namespace {

// A quiet NaN at each position of two units of sixteen, among arguments of
// every branch (below the high-accuracy node 0, tiny, subnormal, beyond the
// clamp, infinite): the other lanes keep their accuracy against MPFR, the
// NaN lane gives the NaN back quiet (high accuracy: its sign cleared), and
// the invalid flag stays clear.
TEST(SErf, ArgumentsBesideANaN) {
  const float base[] = {0.3f, -1.7f, 3.9f, 7.5f, -INFINITY, 1e-30f, 0.01f, -3.1f, 1e-41f, -0.0f, 2.5f};
  const double bound[3] = {2.0, 0.79, 2.6e-5};
  const uint32_t nan = 0xFFC0ABCDu;
  for (int s = 0; s < 3; ++s) {
    for (int p = 0; p < 32; ++p) {
      std::vector<float> x(32);
      for (int i = 0; i < 32; ++i) x[i] = base[(i + p) % std::size(base)];
      x[p] = fbits(nan);
      const References refs(x, mpfr_erf);
      Recording rec(ZAM_DENORMALS_KEEP);
      std::feclearexcept(FE_ALL_EXCEPT);
      const std::vector<float> out = run(slot(s), x);
      EXPECT_FALSE(std::fetestexcept(FE_INVALID)) << slot_name(s) << " p=" << p;
      const uint32_t expected = s == 1 ? nan & 0x7FFFFFFFu : nan;
      EXPECT_EQ(bits(out[p]), expected) << slot_name(s) << " p=" << p;
      for (int i = 0; i < 32; ++i) {
        if (i == p) continue;
        if (s == 2) {
          const long double ref = mpfr_get_ld(refs[i], MPFR_RNDN);
          if (std::fabs(ref) < 0x1p-126L) continue;  // the relative bound holds for normal results
          const long double err = std::fabs((out[i] - ref) / ref);
          EXPECT_LE(static_cast<double>(err), bound[s]) << slot_name(s) << " p=" << p << " x=" << x[i];
        } else {
          EXPECT_LE(qor_test::ulp_error(out[i], refs[i]), bound[s]) << slot_name(s) << " p=" << p << " x=" << x[i];
        }
      }
    }
  }
}

// Every node of the high-accuracy table (x_j = j/256 for j = 0 to 1006),
// the floats on either side of it and the midpoint after it (which rounds
// to the even node), with both signs: each lane reads its own row, in one
// long call and in one-element calls, within the declared bound of MPFR.
TEST(SErf, HighAccuracyTableNodes) {
  std::vector<float> x;
  for (int j = 0; j <= 1006; ++j) {
    const float node = static_cast<float>(j) / 256.0f;
    const float sign = j % 2 == 0 ? 1.0f : -1.0f;
    x.push_back(sign * node);
    x.push_back(-sign * std::nextafter(node, 0.0f));
    x.push_back(sign * std::nextafter(node, 4.0f));
    x.push_back(-sign * (node + 1.0f / 512.0f));
  }
  const References refs(x, mpfr_erf);
  const std::vector<float> whole = run(slot(1), x);
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_LE(qor_test::ulp_error(whole[i], refs[i]), 0.79) << "x=" << x[i];
    EXPECT_LE(qor_test::ulp_error(run_one(slot(1), x[i]), refs[i]), 0.79) << "one element, x=" << x[i];
  }
}

}  // namespace
