// Double hyperbolic tangent kernels: exact values (zeros, +-1 from 20 on,
// infinities), NaNs bit for bit, the interval boundaries, odd symmetry, the
// shared slots, the records against their rules and the stated rows, the
// frame, the registers, and accuracy per slot against MPFR.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"
#include "vm/kernels/hyp/tanh_tables.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<double> slot(int s) { return qor_zam_kernel_dTanh_ttab[s]; }
// Indexed by slot like the kernel table, so kBound[s] is the bound that belongs to slot(s).
const double (&kBound)[3] = vmtest::declared_slot_ulps("dTanh");

TEST(DTanh, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_dTanh_ctab, 25.05f, 30.55f, 25.05f);
  kchecks::check_shared_slots(qor_zam_kernel_dTanh_ttab);
}

TEST(DTanh, Anchors) {
  const std::vector<Anchor<double>> anchors = {
      {-1, 0.0, 0.0, 0, "zeros keep their sign"},
      {-1, -0.0, -0.0, 0, ""},
      {-1, 20.0, 1.0, 0, "exactly 1 from 20 on"},
      {-1, -20.0, -1.0, 0, ""},
      {-1, 1e300, 1.0, 0, "also for huge arguments"},
      {-1, -1.7976931348623157e308, -1.0, 0, ""},
      {-1, INFINITY, 1.0, 0, "infinities give +-1"},
      {-1, -INFINITY, -1.0, 0, ""},
      {-1, dbits(0x7FF0000000000123ull), dbits(0x7FF0000000000123ull), 0, "a NaN comes back bit for bit"},
      {-1, dbits(0xFFF8000000000456ull), dbits(0xFFF8000000000456ull), 0, ""},
  };
  kchecks::check_anchors(slot, anchors, "");
  // The smallest subnormal, 2^-1074. The cubic term of tanh is far too small to matter here, so
  // the result is x itself when denormals are kept, and a zero with the sign of x when they are
  // flushed.
  const double tiny = 4.9406564584124654e-324;
  kchecks::check_anchors(slot, {{-1, tiny, tiny, 0, ""}, {-1, -tiny, -tiny, 0, ""}}, "", ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, {{-1, tiny, 0.0, 0, ""}, {-1, -tiny, -0.0, 0, ""}}, "", ZAM_DENORMALS_FLUSH);
}

// Every interval boundary belongs to the interval that starts there; both
// sides are accurate.
TEST(DTanh, Boundaries) {
  std::vector<double> args;
  // Eighths of each binade are the edges of the high-accuracy records, and every second one is an
  // edge of the low-accuracy records, which have four a binade. For b = 2 and m = 3 the edge is
  // 2.75. The row for b = 16 runs on to 30, past the start of the constant 1.
  for (double b = 0.125; b <= 16.0; b *= 2)
    for (int m = 0; m < 8; ++m) around(args, b * (1 + m / 8.0), 3);
  // 18 parts the last two high-accuracy intervals, and 20 starts the constant. Near 19.0615 = 55
  // ln2 / 2 the distance 2 e^(-2x) of tanh from 1 falls to 2^-54, half the spacing of doubles
  // below 1, so the rounded result turns to 1 there.
  for (double b : {17.0, 18.0, 19.0615474653985, 20.0}) around(args, b, 3);
  check_accuracy(slot, args, mpfr_tanh, kBound, "dTanh boundaries", true);
}

TEST(DTanh, OddSymmetryAndSharedSlots) {
  std::mt19937_64 rng(41);
  std::vector<double> args = log_uniform<double>(rng, -40, 5, 20000, false);
  std::vector<double> negated(args.size());
  std::transform(args.begin(), args.end(), negated.begin(), [](double x) { return -x; });
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> plus = run(slot(s), args), minus = run(slot(s), negated);
    // Compared as bits, so that zeros of the wrong sign would also fail.
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(minus[i]), bits(-plus[i])) << args[i];
    if (s == 2) {
      const std::vector<double> la = run(slot(0), args);
      for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(la[i]), bits(plus[i]));
    }
  }
}

// The records follow their rules: centres, tanh(c) in one or two parts, the
// stated rows, and the last record.
TEST(DTanh, Records) {
  using qor_vm::hyp_tables::tanh_d_ha_records;
  using qor_vm::hyp_tables::tanh_d_la_records;
  mpfr_t v, hi;
  mpfr_init2(v, 200);
  mpfr_init2(hi, 53);
  // Splits tanh(c) into the nearest double h and the double nearest to what is left. The working
  // value has 200 bits, so subtracting h keeps the tail that a double would lose. Each call
  // overwrites v and hi.
  auto tanh_parts = [&](double c) {
    mpfr_set_d(v, c, MPFR_RNDN);
    mpfr_tanh(v, v, MPFR_RNDN);
    mpfr_set(hi, v, MPFR_RNDN);
    const double h = mpfr_get_d(hi, MPFR_RNDN);
    mpfr_sub_d(v, v, h, MPFR_RNDN);
    return std::pair<double, double>(h, mpfr_get_d(v, MPFR_RNDN));
  };
  // Seven binades from 1/8 to 16 with eight records each give records 1 to 56; 57 covers [16, 18)
  // and 58 covers [18, 20).
  for (int k = 1; k < 59; ++k) {
    const double* rec = tanh_d_ha_records + 16 * k;
    double lo = 0, hi_end = 0;
    if (k <= 56) {
      // For k = 10 the integer division gives 9 / 8 - 3 = -2, so base is 0.25; the remainder 1
      // then gives the interval [0.28125, 0.3125) with centre 0.296875.
      const double base = std::ldexp(1.0, (k - 1) / 8 - 3);
      lo = base * (1 + ((k - 1) % 8) / 8.0);
      hi_end = base * (1 + ((k - 1) % 8 + 1) / 8.0);
    }
    // The centre of record 58 is a stated value, not the midpoint 19 of its interval.
    const double c = k <= 56 ? (lo + hi_end) / 2 : k == 57 ? 17.0 : 18.530773732699249;
    // The centre is stored negated, so adding this field to |x| gives the offset the polynomial
    // takes.
    EXPECT_EQ(rec[12], -c) << k;
    const auto [h, l] = tanh_parts(c);
    EXPECT_EQ(rec[1], h) << k;
    EXPECT_EQ(rec[0], l) << k;
    EXPECT_EQ(rec[13], 1.0);
    EXPECT_EQ(rec[14], 0.0);
  }
  // Record 1's low part is the rule's 1.2486633753390984e-18.
  EXPECT_EQ(tanh_d_ha_records[16], 1.2486633753390984e-18);
  EXPECT_EQ(tanh_d_ha_records[17], 0.13203707039220292);
  // The linear coefficient, close to the derivative 1 - tanh(c)^2 at the centre c = 0.1328125.
  EXPECT_EQ(tanh_d_ha_records[18], 0.98256621204224448);
  const double record0[10] = {1,
                              -2.2641324065961031e-14,
                              -0.33333333332733495,
                              -6.1657913857114935e-10,
                              0.13333336553530611,
                              -9.6680215638798597e-07,
                              -0.053950559160515929,
                              -0.00020089404395508289,
                              0.023253339490596985,
                              -0.0053200028115862903};
  // Fields 2 to 11 hold the coefficients of powers 1 to 10. They lie near the Taylor series x -
  // x^3/3 + 2x^5/15, but the even ones are small rather than zero.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(tanh_d_ha_records[2 + i], record0[i]);
  for (int f : {0, 1, 12, 14, 15}) EXPECT_EQ(tanh_d_ha_records[f], 0.0) << "record 0 is centred on 0";
  // With every coefficient zero, the record gives exactly 1 whatever the offset.
  for (int f = 0; f < 16; ++f) EXPECT_EQ(tanh_d_ha_records[16 * 59 + f], f == 1 ? 1.0 : 0.0);
  // Four records a binade fill 1 to 28, and 29 covers [16, 20). Here tanh(c) is a single double in
  // field 0 and the centre is stored with its own sign in field 14.
  for (int k = 1; k < 30; ++k) {
    const double* rec = tanh_d_la_records + 16 * k;
    EXPECT_EQ(rec[0], tanh_parts(rec[14]).first) << k;
    EXPECT_EQ(rec[15], 1.0);
  }
  // Midpoints by the same rule: record 1 is [1/8, 5/32), 13 is [1, 5/4), 25 is [8, 10) and 29 is
  // [16, 20).
  EXPECT_EQ(tanh_d_la_records[16 * 1 + 14], 9.0 / 64);
  EXPECT_EQ(tanh_d_la_records[16 * 13 + 14], 9.0 / 8);
  EXPECT_EQ(tanh_d_la_records[16 * 25 + 14], 9.0);
  EXPECT_EQ(tanh_d_la_records[16 * 29 + 14], 18.0);
  const double odd[14] = {0, 1,
                          0, -0.33333333333333309,
                          0, 0.1333333333330792,
                          0, -0.053968253870618446,
                          0, 0.021869470664392057,
                          0, -0.0088615546777407114,
                          0, 0.0035135598056577114};
  // The even coefficients are exactly zero here, so the polynomial around 0 is odd.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(tanh_d_la_records[i], odd[i]);
  EXPECT_EQ(tanh_d_la_records[15], 1.0);
  // The constant 1 sits in field 0, not in field 1 as in the high-accuracy table, which keeps the
  // low part first.
  for (int f = 0; f < 16; ++f) EXPECT_EQ(tanh_d_la_records[16 * 30 + f], f == 0 ? 1.0 : 0.0);
  mpfr_clear(v);
  mpfr_clear(hi);
}

// Ordinary values stand next to zeros, saturated arguments, an infinity and a NaN, so that
// neighbouring elements need different treatment.
const std::vector<double> kPool = {0.3, -700.0, 19.9, 1.0,  -2.0, 20.0,  NAN, -1.0, 1e-300, INFINITY, -0.5,
                                   0.0, 0.125,  -0.0, 16.0, 1e-8, -25.0, 0.6, -8.0, 3.5,    0.2,      0.05};

TEST(DTanh, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(DTanh, SpecialInEachLane) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_special_in_each_lane(slot(s), {0.1, -0.6, 3.0, -30.0}, {INFINITY, -INFINITY, NAN}, slot_name(s));
}

TEST(DTanh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

// Under the mode's flush-to-zero, arguments just above the normal minimum
// keep their declared bounds against MPFR (the high-accuracy split of such
// an x would have a subnormal low part): each alone, and in a long call with
// ordinary values among them.
TEST(DTanh, FlushModeKeepsTinyResultsAccurate) {
  std::mt19937_64 rng(43);
  std::vector<double> args = log_uniform<double>(rng, -1022, -900, 3000, true);
  const std::vector<double> ordinary = uniform<double>(rng, -3.0, 3.0, 1000);
  for (double x : {0x1.15c87bfff8bcdp-1004, -0x1.cc0244fffea0dp-1019, 0x1.11ac117fd566ep-1013, 0x1p-1022,
                   0x1.fffffffffffffp-997, 0x1p-900, -0x1.0000000000001p-900})
    args.push_back(x);
  std::vector<double> mixed;
  for (size_t i = 0; i < args.size(); ++i) {
    // Tiny and ordinary values alternate until the ordinary ones run out; the rest of the call is
    // tiny values only.
    mixed.push_back(args[i]);
    if (i < ordinary.size()) mixed.push_back(ordinary[i]);
  }
  for (int s = 0; s < 3; ++s) {
    // Lives to the end of the iteration, so the single-element runs below fall within its scope
    // too.
    Recording rec(ZAM_DENORMALS_FLUSH);
    const qor_test::UlpRecord record = measure(slot(s), mixed, mpfr_tanh);
    EXPECT_LE(record.max_error, kBound[s]) << slot_name(s) << " " << record.describe();
    for (double x : {0x1.15c87bfff8bcdp-1004, -0x1.cc0244fffea0dp-1019, 0x1p-1022}) {
      const std::vector<double> one = {x};
      EXPECT_LE(measure(slot(s), one, mpfr_tanh).max_error, kBound[s]) << slot_name(s) << " alone " << x;
    }
  }
}

TEST(DTanh, Accuracy) {
  std::mt19937_64 rng(42);
  std::vector<double> args = uniform<double>(rng, -21.0, 21.0, 20000);
  // Uniform draws seldom land near zero: only about 0.6% of them, some 120 of 20000, lie below 1/8
  // in magnitude. These draws fill in the small magnitudes.
  const std::vector<double> small = log_uniform<double>(rng, -40, 4.4, 15000, true);
  args.insert(args.end(), small.begin(), small.end());
  check_accuracy(slot, args, mpfr_tanh, kBound, "dTanh", true);
}

}  // namespace
