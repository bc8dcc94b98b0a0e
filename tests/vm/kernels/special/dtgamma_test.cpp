// Double gamma kernel: anchors with statuses, the rescaled last row, flush
// mode, the x87 control word, reporting and lengths, and accuracy against
// MPFR.
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

// The test below expects one kernel behind all slots, which is why several later tests run slot 1
// alone.
Kernel<double> slot(int s) { return qor_zam_kernel_dTGamma_ttab[s]; }

TEST(DTGamma, OneKernelInEverySlot) {
  expect_one_kernel(slot, qor_zam_kernel_dTGamma_ctab, 228.69f);
}

TEST(DTGamma, Anchors) {
  // Between the poles the sign follows the parity of floor |x|: odd gives a positive result, even
  // a negative one. It survives underflow, so -185.5 gives +0 and -186.5 gives -0, both without a
  // status.
  check_anchors<double>(
      slot,
      {
          {kAllSlots, 1.0, 1.0, 0, 0, ""},
          {kAllSlots, 2.0, 1.0, 0, 0, ""},
          {kAllSlots, 0.5, 1.772453850905516, 0, 0, "sqrt(pi)"},
          {kAllSlots, -0.5, -3.544907701811032, 0, 0, "-2 sqrt(pi)"},
          {kAllSlots, 0.0, INFINITY, ZAM_STATUS_SING, 0, ""},
          {kAllSlots, -0.0, -INFINITY, ZAM_STATUS_SING, 0, ""},
          {kAllSlots, -1.0, NAN, ZAM_STATUS_ERRDOM, 0, "negative integers"},
          {kAllSlots, -2.0, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -0x1p52, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, -INFINITY, NAN, ZAM_STATUS_ERRDOM, 0, ""},
          {kAllSlots, INFINITY, INFINITY, 0, 0, ""},
          {kAllSlots, NAN, NAN, 0, 0, ""},
          {kAllSlots, 171.62437695630274, INFINITY, ZAM_STATUS_OVERFLOW, 0, "overflow"},
          {kAllSlots, 0x1p-1024, INFINITY, ZAM_STATUS_OVERFLOW, 0, "1/x overflows"},
          {kAllSlots, -0x1p-1024, -INFINITY, ZAM_STATUS_OVERFLOW, 0, ""},
          {kAllSlots, -185.5, 0.0, 0, 0, "floor 185 odd: +0"},
          {kAllSlots, -186.5, -0.0, 0, 0, "even: -0"},
          {kAllSlots, -184.5, -0.0, 0, 0, "through the rescaled last row"},
      },
      "vdTGamma");
  // The recording stays open to the end of the test, so the last check covers all the calls from
  // here on: none of them may report, not even the one with a subnormal result.
  Recording rec;
  EXPECT_GT(run_one(slot(1), -1.5), 0.0);
  const double largest = run_one(slot(1), 171.6243769563027);
  EXPECT_TRUE(std::isfinite(largest));
  EXPECT_GT(largest, 1.79e308);
  // floor 176 is even, hence the negative sign, and the magnitude lies below 2^-1022.
  const double sub = run_one(slot(1), -176.5);
  EXPECT_LT(sub, 0.0);
  EXPECT_GT(sub, -0x1p-1022) << "a negative subnormal";
  // One step above 2^-1024 the reciprocal is 2^1024 (1 - 2^-50), just within range, whereas
  // 2^-1024 itself overflows among the anchors.
  EXPECT_LE(qor_test::ulp_error_unary(run_one(slot(1), next_up(0x1p-1024)), next_up(0x1p-1024),
                                      mpfr_gamma),
            1.0);
  EXPECT_TRUE(reports().empty());
}

// Every negative integer is a pole: NaN and the domain status, in every
// slot, alone and inside arrays of ordinary arguments. From 2^51 on the
// floor's shifter sum is a multiple of 2, and an odd integer 4k + 1 ties
// down to 4k: each residue mod 4 is taken there, next to 2^51 and 2^52.
// Half-integers of that range are not poles: +0 where floor |x| is odd,
// -0 where it is even.
TEST(DTGamma, EveryNegativeIntegerIsAPole) {
  std::vector<double> poles;
  for (int k = 1; k <= 200; ++k) poles.push_back(-k);
  for (double base : {0x1p51, 0x1p52 - 64, 0x1p50, 0x1p49 + 8, 0x1.8p51, 12345678901234567.0 / 4})
    for (int k = 0; k < 8; ++k) poles.push_back(-(std::floor(base) + k));
  std::mt19937_64 rng(52);
  // The sum lies in [2^51, 2^52), where each integer is an exact double, so the conversion cannot
  // turn a pole into another value.
  for (int i = 0; i < 200; ++i) poles.push_back(-static_cast<double>((1ull << 51) + rng() % (1ull << 51)));
  ASSERT_EQ(std::count_if(poles.begin(), poles.end(), [](double x) { return x != std::floor(x); }), 0);
  const std::vector<double> ordinary = {2.5, -0.5, 7.25, -3.75, 1.0, 30.1};
  for (int s = 0; s < 3; ++s) {
    for (double x : poles) {
      Recording rec;
      EXPECT_TRUE(std::isnan(run_one(slot(s), x))) << slot_name(s) << " " << std::hexfloat << x;
      // The count is asserted, not just expected, because the next line reads the first report and
      // would run past an empty list.
      ASSERT_EQ(reports().size(), 1u) << slot_name(s) << " " << std::hexfloat << x;
      EXPECT_EQ(reports()[0].status, ZAM_STATUS_ERRDOM);
    }
    // In arrays: every pole reported at its own index, the ordinary
    // neighbours as they are alone.
    std::vector<double> args;
    std::vector<int32_t> at;
    // An extra ordinary value follows every third pole, so the poles do not keep to one parity of
    // index: the first ones land at 1, 4, 6 and 8. The vector at keeps each pole's index for the
    // checks below.
    for (size_t i = 0; i < poles.size(); ++i) {
      args.push_back(ordinary[i % ordinary.size()]);
      at.push_back(static_cast<int32_t>(args.size()));
      args.push_back(poles[i]);
      if (i % 3 == 0) args.push_back(ordinary[(i + 1) % ordinary.size()]);
    }
    Recording rec;
    const std::vector<double> out = run(slot(s), args);
    ASSERT_EQ(reports().size(), poles.size()) << slot_name(s);
    for (size_t i = 0; i < poles.size(); ++i) {
      // Matching by position also requires the reports to come in ascending order of index.
      EXPECT_EQ(reports()[i].index, at[i]);
      EXPECT_EQ(reports()[i].status, ZAM_STATUS_ERRDOM);
      EXPECT_TRUE(std::isnan(out[at[i]])) << slot_name(s) << " " << std::hexfloat << poles[i];
    }
    for (size_t i = 0; i < args.size(); ++i) {
      if (!std::isnan(out[i])) {
        // The comparison is by bits, so a pole beside an ordinary argument may not change even the
        // last place of its result.
        EXPECT_EQ(bits(out[i]), bits(run_one(slot(s), args[i])));
      }
    }
  }
  // Doubles between 2^51 and 2^52 are 0.5 apart, so these halves are exact. For 2^52 - 0.5 the
  // floor is 2^52 - 1, odd, which gives +0. Bits are compared because +0 and -0 are equal as
  // numbers.
  Recording rec;
  const struct {
    double x;
    double expected;
  } halves[] = {{-(0x1p51 + 0.5), -0.0}, {-(0x1p51 + 1.5), 0.0}, {-(0x1p51 + 2.5), -0.0},
                {-(0x1p51 + 3.5), 0.0},  {-(0x1p52 - 0.5), 0.0}, {-(0x1p52 - 1.5), -0.0}};
  for (const auto& h : halves)
    for (int s = 0; s < 3; ++s) EXPECT_EQ(bits(run_one(slot(s), h.x)), bits(h.expected)) << std::hexfloat << h.x;
  EXPECT_TRUE(reports().empty());
}

// With denormals kept, the first argument overflows and the second has a finite result. Here both
// must report the pole at zero instead. The list is cleared in each round because one recording
// serves both.
TEST(DTGamma, FlushMode) {
  Recording rec(ZAM_DENORMALS_FLUSH);
  for (double x : {0x1p-1024, next_up(0x1p-1024)}) {
    reports().clear();
    EXPECT_EQ(run_one(slot(1), x), INFINITY);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].status, ZAM_STATUS_SING) << "a subnormal reads as zero";
  }
}

TEST(DTGamma, Accuracy) {
  std::mt19937_64 rng(131);
  std::vector<double> x = uniform<double>(rng, 0.0, 171.6, 1200);
  // Starting at 2^-1020 keeps 1/x, and with it the result, below overflow.
  for (double v : log_uniform<double>(rng, -1020, 1, 400, true)) x.push_back(v);
  for (double v : uniform<double>(rng, -185.0, 0.0, 1200)) x.push_back(v);
  for (double v : {1.25, 1.5, 0.5, 15.5, 16.0, 31.9, 2.0, 171.0, -176.0, -40.5, 1.4616321449683622})
    around(x, v, 2);
  // Zero and the negative integers are poles without a finite reference. The points around -176
  // include -176 itself, which is dropped here while its neighbours stay.
  std::erase_if(x, [](double v) { return v <= 0 && v == std::nearbyint(v); });
  const References refs(x, mpfr_gamma);
  const double bound[3] = {1.0, 1.0, 1.0};
  check_slots(slot, x, refs, bound, "dTGamma", 2);
}

TEST(DTGamma, X87ControlWord) {
  const std::vector<double> x = {0.3, 1.7, 7.5, 100.25, -0.4, -2.6, -16.5, -100.3, -177.7};
  // 0x027F sets 53-bit precision and rounding to nearest, 0x0A7F the same precision rounding
  // upward, and 0x0B7F the full 64 bits rounding upward.
  check_x87_words(slot(1), x, {uint16_t(0x027F), uint16_t(0x0A7F), uint16_t(0x0B7F)}, expect_x87_final_rounding);
}

TEST(DTGamma, ReportsAndLengths) {
  std::vector<double> pool = {2.5, -3.0, 0.5, 0.0, 200.0, -7.25, 12.0, -0.0, 3.5, -INFINITY, 1.0};
  // The listed positions are the ones that report: -3 and minus infinity as domain errors, the two
  // zeros as poles and 200 as overflow. -7.25 is negative but no pole, so it must not appear.
  check_lengths(slot(1), pool, {1, 3, 4, 7, 9}, "dTGamma");
  check_in_place_argument(slot(1), -4.0, dbits(0xFFF8000000000000ull));
}

}  // namespace
