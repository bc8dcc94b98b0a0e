// Float sine-and-cosine and tangent kernels: anchors per slot, special
// elements and their reports, lengths and in-place calls, denormal modes,
// the one-element in-place calls of the distributions (slot 0), and the
// tangent's shared low-accuracy kernel.
#include <cfloat>

#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

// Slots follow the tables' order: 0 is low accuracy, 1 high accuracy, 2 enhanced performance. The
// index goes unchecked into the table, so callers keep s within 0 to 2.
Kernel2<float> sincos_slot(int s) { return qor_zam_kernel_sSinCos_ttab[s]; }
Kernel<float> tan_slot(int s) { return qor_zam_kernel_sTan_ttab[s]; }

TEST(SSinCos, CostTable) {
  EXPECT_EQ(qor_zam_kernel_sSinCos_ctab[0], 8.99f);
  EXPECT_EQ(qor_zam_kernel_sSinCos_ctab[1], 15.03f);
  EXPECT_EQ(qor_zam_kernel_sSinCos_ctab[2], 6.75f);
}

// Argument and results are held as bit patterns, so a row can tell -0 (0x80000000) from +0, which
// a float comparison would treat as equal.
struct Anchor {
  int slot;  // -1: every slot
  uint32_t x, sine, cosine;
  const char* why;
};

TEST(SSinCos, Anchors) {
  // In slot 2 even cos(0) is not 1: 0x3F800473 lies 0x473 = 1139 steps of 2^-23 above it, about
  // 1.000136. The last row's argument is about -6616.19385; 2106 pi is about 6616.19413, so the
  // reduced argument is near 0.00028, and so is the sine.
  const Anchor anchors[] = {
      {-1, 0x7F7FFFFFu, bits(-0.521876514f), bits(0.853021026f), "FLT_MAX"},
      {-1, 0xFF7FFFFFu, bits(0.521876514f), bits(0.853021026f), "-FLT_MAX"},
      {0, 0x00000000u, 0x00000000u, 0x3F800000u, ""},
      {0, 0x80000000u, 0x80000000u, 0x3F800000u, ""},
      {1, 0x00000000u, 0x00000000u, 0x3F800000u, ""},
      {1, 0x80000000u, 0x80000000u, 0x3F800000u, ""},
      {2, 0x00000000u, 0x00000000u, 0x3F800473u, "the degree-5 polynomial at pi/2"},
      {2, 0x80000000u, 0x80000000u, 0x3F800473u, ""},
      {2, 0xC5CEC18Du, 0x399338DBu, 0x3F80047Bu, "half step toward the remainder's side"},
  };
  for (const Anchor& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      if (c.slot >= 0 && c.slot != s) continue;
      Recording rec;
      const float x = fbits(c.x);
      float sn, cs;
      sincos_slot(s)(1, &x, &sn, &cs);
      EXPECT_EQ(bits(sn), c.sine) << slot_name(s) << " " << x << " " << c.why;
      EXPECT_EQ(bits(cs), c.cosine) << slot_name(s) << " " << x << " " << c.why;
    }
  }
}

// The sines of the enhanced-performance kernel are those of the sine
// kernel; the two cosines differ by their reductions.
TEST(SSinCos, EnhancedPerformanceSines) {
  std::mt19937_64 rng(41);
  const std::vector<float> args = uniform<float>(rng, -10000.0, 10000.0, 256);
  std::vector<float> s, c;
  Recording rec;
  run2(sincos_slot(2), args, s, c);
  const std::vector<float> sines = run(qor_zam_kernel_sSin_ttab[2], args);
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(s[i]), bits(sines[i])) << args[i];
}

TEST(SSinCos, SpecialElements) {
  // Slots 1 and 2 report under one shared name; only slot 0 has a name of its own.
  const char* names[3] = {"sSinCos_LA", "vsSinCos", "vsSinCos"};
  for (int s = 0; s < 3; ++s) {
    const std::string what = std::string("sSinCos ") + slot_name(s);
    check_infinity_reports2(sincos_slot(s), names[s], 35, {0, 3, 15, 16, 33, 34}, what.c_str());
    check_infinity_reports2(sincos_slot(s), names[s], 1, {0}, what.c_str());
    Recording rec;
    // Seventeen elements put the infinity at index 16, just past a full 16, and the NaN at index 0
    // inside it. 0x7F800123 is a signaling NaN; the 0x7FC00123 expected from slot 0 is the same
    // payload with the quiet bit set.
    std::vector<float> args(17, 0.5f), sn, cs;
    args[16] = INFINITY;
    args[0] = fbits(0x7F800123u);
    run2(sincos_slot(s), args, sn, cs);
    EXPECT_EQ(bits(sn[16]), 0xFFC00000u) << what;
    EXPECT_EQ(bits(cs[16]), 0xFFC00000u) << what;
    // A NaN sends the low-accuracy block to the scalar routine (x*x); the
    // other kernels carry it through their ordinary paths.
    if (s == 0) {
      EXPECT_EQ(bits(sn[0]), 0x7FC00123u) << what;
      EXPECT_EQ(bits(cs[0]), 0x7FC00123u) << what;
    } else {
      EXPECT_TRUE(std::isnan(sn[0]) && std::isnan(cs[0])) << what;
    }
  }
}

TEST(SSinCos, Lengths) {
  std::mt19937_64 rng(42);
  std::vector<float> pool = uniform<float>(rng, -10000.0, 10000.0, 33);
  // The three planted values are a negative zero, a subnormal and the largest argument of the
  // ordinary range. The shorter second check below takes elements 0 to 16, so of these it holds
  // only the negative zero.
  pool[9] = -0.0f;
  pool[20] = 1e-40f;
  pool[21] = 10000.0f;
  for (int s = 0; s < 3; ++s) {
    check_lengths2(sincos_slot(s), pool, 0, slot_name(s));
    check_lengths2(sincos_slot(s), std::vector<float>(pool.begin(), pool.begin() + 17),
                   ZAM_DENORMALS_KEEP, slot_name(s));
  }
}

TEST(SSinCos, Subnormals) {
  for (int s = 0; s < 3; ++s) {
    float zs, zc;
    const float zero = 0.0f;
    // The reference cosine comes from the slot itself, because slot 2 does not return exactly 1
    // for zero and a literal would fail there.
    sincos_slot(s)(1, &zero, &zs, &zc);
    for (float x : {1e-40f, -1e-40f}) {
      for (int n : {1, 16}) {
        std::vector<float> args(n, x), sn, cs;
        {
          Recording rec(ZAM_DENORMALS_FLUSH);
          run2(sincos_slot(s), args, sn, cs);
          EXPECT_EQ(bits(sn[0]), bits(std::copysign(0.0f, x))) << slot_name(s);
          EXPECT_EQ(bits(cs[0]), bits(zc)) << slot_name(s);
        }
        Recording rec(ZAM_DENORMALS_KEEP);
        run2(sincos_slot(s), args, sn, cs);
        // With subnormals kept, the sine must be the argument bit for bit: the cubic term of the
        // series is far below half a step of x. Flushed, only the sign survives, as a signed zero.
        EXPECT_EQ(bits(sn[0]), bits(x)) << slot_name(s);
        EXPECT_EQ(bits(cs[0]), bits(zc)) << slot_name(s);
      }
    }
  }
}

TEST(SSinCos, Entries) {
  const float x = 0.0f;
  float s, c;
  _zamsSinCos(1, &x, &s, &c);
  EXPECT_EQ(c, 1.0f);
  _zamsSinCos_HA(1, &x, &s, &c);
  EXPECT_EQ(c, 1.0f);
  _zamsSinCos_21(1, &x, &s, &c);
  EXPECT_EQ(c, 1.0f);
  _zamsSinCos_11(1, &x, &s, &c);
  EXPECT_EQ(bits(c), 0x3F800473u);
}

// ---- Tangent ---------------------------------------------------------------------------------
TEST(STan, CostTableAndSharedKernel) {
  EXPECT_EQ(qor_zam_kernel_sTan_ctab[0], 7.48f);
  EXPECT_EQ(qor_zam_kernel_sTan_ctab[1], 15.36f);
  EXPECT_EQ(qor_zam_kernel_sTan_ctab[2], 7.48f);
  // Slots 0 and 2 are the same function, which is why some tangent tests below loop over slots 0
  // and 1 only.
  EXPECT_EQ(qor_zam_kernel_sTan_ttab[0], qor_zam_kernel_sTan_ttab[2]);
}

// _zamsTan_21 and _zamsTan_11 give the same bits and report alike.
TEST(STan, LowAccuracyEntriesAgree) {
  std::mt19937_64 rng(43);
  std::vector<float> args = uniform<float>(rng, -20000.0, 20000.0, 203);
  // The length 203 is 50 groups of 4 and three single elements, so 1e30 at index 201 falls among
  // the singles. Of the three planted values only the infinity may be reported; the NaN and the
  // large finite value must stay silent.
  args[5] = INFINITY;
  args[100] = NAN;
  args[201] = 1e30f;
  std::vector<float> a21(args.size()), a11(args.size());
  std::vector<FullReport> r21;
  {
    FullRecording rec;
    _zamsTan_21(static_cast<int32_t>(args.size()), args.data(), a21.data());
    // The reports are copied out here, before the second recording begins, so that both calls'
    // reports can be compared at the end.
    r21 = full_reports();
  }
  FullRecording rec;
  _zamsTan_11(static_cast<int32_t>(args.size()), args.data(), a11.data());
  // Bits are compared because the infinity and the NaN both give NaN results, and a NaN never
  // equals itself as a float.
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(a21[i]), bits(a11[i])) << i;
  ASSERT_EQ(full_reports().size(), 1u);
  ASSERT_EQ(r21.size(), 1u);
  EXPECT_EQ(r21[0].name, "sTan_LA");
  EXPECT_EQ(full_reports()[0].name, "sTan_LA");
  EXPECT_EQ(full_reports()[0].index, 5);
}

TEST(STan, Anchors) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    EXPECT_EQ(bits(run_one(tan_slot(s), 0.0f)), 0u);
    EXPECT_EQ(bits(run_one(tan_slot(s), -0.0f)), 0x80000000u);
    // Near the poles the reduced argument of a float is never zero.
    const float h = fbits(0x3FC90FDBu);
    // The argument is the float nearest pi/2 and lies about 4.4e-8 above it, so the tangent is
    // near -1/4.4e-8, about -2.29e7: finite, negative and beyond the -2e7 limit.
    const float y = run_one(tan_slot(s), h);
    EXPECT_TRUE(std::isfinite(y) && y < -2e7f) << slot_name(s) << " " << y;
  }
  Recording rec;
  EXPECT_EQ(run_one(tan_slot(1), 2.0f), -2.18503976f);
}

// tan(-x) = -tan(x) exactly on the ordinary paths.
TEST(STan, Odd) {
  std::mt19937_64 rng(44);
  const std::vector<float> args = uniform<float>(rng, -10000.0, 10000.0, 400);
  std::vector<float> negated(args.size());
  for (size_t i = 0; i < args.size(); ++i) negated[i] = -args[i];
  for (int s = 0; s < 2; ++s) {
    Recording rec;
    const std::vector<float> a = run(tan_slot(s), args), b = run(tan_slot(s), negated);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(a[i]), bits(-b[i])) << args[i];
  }
}

TEST(STan, SpecialElements) {
  const char* names[3] = {"sTan_LA", "sTan_HA", "sTan_LA"};
  for (int s = 0; s < 3; ++s) {
    const std::string what = std::string("sTan ") + slot_name(s);
    // Eleven elements are two groups of 4 and three singles. Indices 0 and 3 are the ends of the
    // first group, 4 opens the second, and 9 and 10 are singles.
    check_infinity_reports(tan_slot(s), names[s], 11, {0, 3, 4, 9, 10}, what.c_str());
    check_infinity_reports(tan_slot(s), names[s], 1, {0}, what.c_str());
    check_replacement_and_ignore(tan_slot(s), 11, 5, what.c_str());
    check_status_kept(tan_slot(s), what.c_str());
    Recording rec;
    std::vector<float> args(6, 0.5f);
    args[1] = INFINITY;
    args[4] = fbits(0x7F800123u);
    const std::vector<float> out = run(tan_slot(s), args);
    EXPECT_EQ(bits(out[1]), 0xFFC00000u) << what;
    EXPECT_EQ(bits(out[4]), 0x7FC00123u) << what;
  }
}

// What a report sees stored: when an infinity is reported, every element
// before it already holds its final result, wherever its group stands among
// the groups the kernel takes together (the result array starts filled with
// a sentinel, which the callback counts). The results equal those of the
// same call in place.
constexpr uint32_t kUnstored = 0x7FC0DEADu;
// The callback receives only the error context, so the result array reaches it through this
// global. It must point at the live output before the kernel is called.
const float* g_results = nullptr;
std::vector<int32_t> g_unstored;
// Counts the elements below the reported index that still hold the sentinel. The sentinel is a
// NaN, so the test has to be on bits. It also differs from 0xFFC00000, the result of an infinity,
// so an earlier infinity already stored is not counted.
int count_unstored(ZamErrorContext* context) {
  int32_t unstored = 0;
  for (int32_t j = 0; j < context->index; ++j) unstored += bits(g_results[j]) == kUnstored;
  g_unstored.push_back(unstored);
  return 0;
}

TEST(STan, ReportsSeeEarlierResultsStored) {
  struct Case {
    int n;
    std::vector<int> infinities;
    const char* why;
  };
  // The kernel's runs are 8 elements, two groups of 4. With n = 43 the groups cover 0 to 39 and
  // the singles are 40 to 42: index 21 sits in the group 20 to 23, 41 is a single, and 15 and 16
  // straddle a run boundary.
  const Case cases[] = {
      {43, {21, 41}, "a group after a clean run of groups, and a single element after them"},
      {43, {8}, "the first group of a later run"},
      {43, {15, 16}, "the last group of one run and the first of the next"},
      {40, {39}, "the very last group"},
      {43, {42}, "the last single element"},
      {12, {0, 11}, "n = 12: groups only"},
  };
  std::mt19937_64 rng(47);
  for (int s = 0; s < 3; ++s) {
    for (const Case& c : cases) {
      const std::string what = std::string("sTan ") + slot_name(s) + ": " + c.why;
      std::vector<float> args = uniform<float>(rng, -3.0, 3.0, c.n);
      for (int i : c.infinities) args[i] = INFINITY;
      std::vector<float> out(c.n, fbits(kUnstored));
      g_results = out.data();
      g_unstored.clear();
      {
        qor_test::CallbackMode mode(count_unstored, ZAM_DENORMALS_KEEP);
        tan_slot(s)(c.n, args.data(), out.data());
      }
      // This must stop the test on a mismatch, since the loop below uses the position of each
      // report to index the case's infinities.
      ASSERT_EQ(g_unstored.size(), c.infinities.size()) << what;
      for (size_t k = 0; k < g_unstored.size(); ++k)
        EXPECT_EQ(g_unstored[k], 0) << what << ": report at " << c.infinities[k];
      std::vector<float> in_place = args;
      {
        Recording rec(ZAM_DENORMALS_KEEP);
        tan_slot(s)(c.n, in_place.data(), in_place.data());
      }
      for (int i = 0; i < c.n; ++i) EXPECT_EQ(bits(in_place[i]), bits(out[i])) << what << " element " << i;
    }
  }
}

TEST(STan, LengthsAndSubnormals) {
  std::mt19937_64 rng(45);
  std::vector<float> pool = uniform<float>(rng, -10000.0, 10000.0, 9);
  pool[2] = -0.0f;
  pool[5] = 1e-40f;
  for (int s = 0; s < 2; ++s) {
    check_lengths(tan_slot(s), pool, {}, slot_name(s));
    for (float x : {1e-40f, -1e-40f}) {
      // One element takes the single-element path and four make a whole group, so both paths meet
      // the subnormal.
      for (int n : {1, 4}) {
        const std::vector<float> args(n, x);
        {
          Recording rec(ZAM_DENORMALS_FLUSH);
          EXPECT_EQ(bits(run(tan_slot(s), args)[0]), bits(std::copysign(0.0f, x)));
        }
        Recording rec(ZAM_DENORMALS_KEEP);
        EXPECT_EQ(bits(run(tan_slot(s), args)[0]), bits(x));
      }
    }
  }
}

TEST(SFloatTrig, DirectInPlaceSlotZero) {
  std::mt19937_64 rng(46);
  std::vector<float> args = uniform<float>(rng, -20.0, 20.0, 200);
  // These add both zeros, a small normal value, the edge of the ordinary range with a value just
  // past it, and two huge arguments.
  for (float x : {0.0f, -0.0f, 1e-30f, 10000.0f, 10001.0f, 1e20f, -FLT_MAX}) args.push_back(x);
  check_direct_in_place(tan_slot(0), args, "sTan LA");
  for (float x : args) {
    float es, ec;
    {
      Recording rec;
      sincos_slot(0)(1, &x, &es, &ec);
    }
    Recording rec(ZAM_DENORMALS_KEEP);
    float y = x, other;
    // The kernel must finish with the argument before it writes either result: a cosine stored
    // first would otherwise be read back as x.
    sincos_slot(0)(1, &y, &other, &y);  // the argument array as the cosine array
    EXPECT_EQ(bits(y), bits(ec)) << x;
    EXPECT_EQ(bits(other), bits(es)) << x;
    // The previous call replaced y with the cosine, so the argument is restored before y serves as
    // the sine array.
    y = x;
    sincos_slot(0)(1, &y, &y, &other);
    EXPECT_EQ(bits(y), bits(es)) << x;
  }
}

TEST(STan, Entries) {
  const float x = 0.5f;
  float a, b, c, d;
  _zamsTan(1, &x, &a);
  _zamsTan_HA(1, &x, &b);
  _zamsTan_21(1, &x, &c);
  _zamsTan_11(1, &x, &d);
  EXPECT_EQ(a, b);
  EXPECT_EQ(bits(c), bits(d));
  // Floats near 0.546 are about 6e-8 apart, so the tolerance of 1e-7 admits the nearest float and
  // little more.
  EXPECT_NEAR(a, 0.546302489843790513f, 1e-7f);
}

}  // namespace
