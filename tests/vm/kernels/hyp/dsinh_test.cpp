// Double hyperbolic sine kernels: exact values, the overflow edge and the
// high-accuracy kernel's large-argument ranges, NaNs, odd symmetry, small
// arguments alone and paired, the tables against MPFR, the scalar routine
// on every range, the frame, the registers, and accuracy against MPFR.
#include <bit>

#include "tests/support/neighbours.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/nan_positions.h"
#include "tests/vm/kernels/kernel_checks.h"
#include "vm/kernels/hyp/exp_tables.h"

// The low-accuracy kernel's scalar routine (not exported).
extern "C" int32_t qor_zam_kernel_dSinh_callout(const double* x, double* result);

namespace {

using namespace vmtest;
using kchecks::Anchor;

Kernel<double> slot(int s) { return qor_zam_kernel_dSinh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("dSinh");

TEST(DSinh, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_dSinh_ctab, 16.36f, 21.09f, 16.36f);
  kchecks::check_shared_slots(qor_zam_kernel_dSinh_ttab);
}

TEST(DSinh, Anchors) {
  const std::vector<Anchor<double>> anchors = {
      {-1, 0.0, 0.0, 0, "zeros keep their sign"},
      {-1, -0.0, -0.0, 0, ""},
      {-1, 710.475860073944, INFINITY, ZAM_STATUS_OVERFLOW, "the overflow bound"},
      {-1, -710.475860073944, -INFINITY, ZAM_STATUS_OVERFLOW, ""},
      {-1, 1e300, INFINITY, ZAM_STATUS_OVERFLOW, ""},
      {-1, INFINITY, INFINITY, 0, "infinities are not reported"},
      {-1, -INFINITY, -INFINITY, 0, ""},
      {1, dbits(0x7FF0000000000001ull), dbits(0xFFFFFFFFFFFFFFFFull), 0, "high accuracy: the all-ones NaN"},
      {1, dbits(0x7FF8000000000000ull), dbits(0xFFFFFFFFFFFFFFFFull), 0, ""},
      {0, dbits(0x7FF0000000000001ull), dbits(0x7FF8000000000001ull), 0, "low accuracy: x + x"},
      {0, dbits(0xFFF8000000000002ull), dbits(0xFFF8000000000002ull), 0, ""},
  };
  kchecks::check_anchors(slot, anchors, "vdSinh");
  const double tiny = 4.9406564584124654e-324;
  kchecks::check_anchors(slot, {{-1, tiny, tiny, 0, ""}, {-1, -tiny, -tiny, 0, ""}}, "vdSinh", ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, {{-1, tiny, 0.0, 0, ""}, {-1, -tiny, -0.0, 0, ""}}, "vdSinh", ZAM_DENORMALS_FLUSH);
}

// Up to the overflow bound the results are finite and accurate: the ranges
// of the high-accuracy kernel's large-argument treatment, in a step and in
// the one-at-a-time remainder.
// High accuracy gives the all-ones NaN for any NaN, the others x + x (the
// NaN quieted); wherever the NaN stands.
TEST(DSinh, NanInEveryPosition) {
  std::vector<double> nans;
  for (uint64_t nan : {0x7FF5A5A5A5A5A5A5ull, 0xFFF5A5A5A5A5A5A5ull, 0x7FF8000000000000ull, 0xFFF8000000012345ull})
    nans.push_back(dbits(nan));
  for (int s = 0; s < 3; ++s) {
    const auto expected = [s](double x) { return s == 1 ? dbits(0xFFFFFFFFFFFFFFFFull) : vmtest::quieted(x); };
    vmtest::check_nan_positions<double>(slot(s), nans, expected, {0.75}, slot_name(s));
  }
}

TEST(DSinh, LargeArguments) {
  std::vector<double> args = {708.4013671875, 708.4018337446122, 708.4018337446123,
                              709.0,          710.4704448615957, 710.4704448615958,
                              710.47,         710.4758600739439};
  for (double p : {708.4013671875, 708.4018337446123, 710.4704448615958}) around(args, p, 3);
  for (int s = 0; s < 3; ++s)
    for (int32_t n : {1, 4, 5, 7}) {
      for (double x : args) {
        std::vector<double> in(n, 3.0);
        in[n - 1] = x;
        Recording rec;
        const std::vector<double> out = run(slot(s), in);
        EXPECT_LE(qor_test::ulp_error_unary(out[n - 1], x, mpfr_sinh), kBound[s])
            << slot_name(s) << " n=" << n << " " << x;
        EXPECT_TRUE(std::isfinite(out[n - 1]));
        EXPECT_TRUE(reports().empty());
      }
    }
  Recording rec;
  EXPECT_EQ(run_one(slot(1), 710.4758600739439), 1.7976931348621744e308);
}

TEST(DSinh, OddBitForBit) {
  std::mt19937_64 rng(31);
  std::vector<double> args = log_uniform<double>(rng, -60, 9.47, 20000, false);
  std::vector<double> negated(args.size());
  std::transform(args.begin(), args.end(), negated.begin(), [](double x) { return -x; });
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const std::vector<double> plus = run(slot(s), args), minus = run(slot(s), negated);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(minus[i]), bits(-plus[i])) << args[i];
  }
}

// High accuracy: an argument below 0.035 takes the series and one below
// 0.2475 subtracts the high parts first, whatever its partner in the pair;
// all accurate, whatever the position.
TEST(DSinh, SmallArgumentsPairedOrAlone) {
  const double small[] = {1e-10, 0.001, 0.0349, 0.2474};
  const double partners[] = {0.01, 0.2, 0.3, 5.0};
  for (double x : small)
    for (double p : partners)
      for (int order = 0; order < 2; ++order)
        for (int32_t n : {2, 4, 6}) {
          std::vector<double> in(n, p);
          in[order == 0 ? 0 : n - 1] = x;
          const std::vector<double> out = run(slot(1), in);
          for (int32_t i = 0; i < n; ++i)
            EXPECT_LE(qor_test::ulp_error_unary(out[i], in[i], mpfr_sinh), kBound[1]) << x << " with " << p;
        }
}

// An element's result is the same alone and among any other elements: the
// published case -0x1.66a7bec713c5ep-8 gives -0x1.66a8341b00e4bp-8 (MPFR)
// also in {x, 0.5, 0.5, 0.5}, not 1.52 ulps away; and arguments around the
// switch points 0.035 and 0.2475 and over [2^-8, 2^-5), with neighbours
// that are large, infinite, NaN or small, in every slot.
TEST(DSinh, ResultIndependentOfNeighbours) {
  const double x = -0x1.66a7bec713c5ep-8;
  {
    Recording rec;
    const std::vector<double> in = {x, 0.5, 0.5, 0.5};
    EXPECT_EQ(run(slot(1), in)[0], -0x1.66a8341b00e4bp-8);
    EXPECT_EQ(qor_test::reference_unary(x, mpfr_sinh), -0x1.66a8341b00e4bp-8);
  }
  std::mt19937_64 rng(8);
  std::vector<double> args = log_uniform<double>(rng, -8, -5, 3000, true);
  const std::vector<double> wide = log_uniform<double>(rng, -30, 9.4, 1000, true);
  args.insert(args.end(), wide.begin(), wide.end());
  for (double p : {0.034999996423721313, 0.2474665641784668, 0x1p-8, 0x1p-5}) {
    around(args, p, 40);
    around(args, -p, 40);
  }
  // Upper words at the switch points themselves, with other low words.
  for (uint64_t word : {0x3FA1EB85ull, 0x3FCFACFCull})
    for (uint64_t low : {0ull, 1ull, 0x80000000ull, 0xFFFFFFFFull}) args.push_back(dbits(word << 32 | low));
  const std::vector<double> neighbours = {0.5, -0.75, 3.0, 100.0, 709.0, INFINITY, -INFINITY, NAN,
                                          0.01, -0.3,  0.2, 1e-9,  0.0,   -0.04,    5e-324};
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    qor_test::expect_independent_of_neighbours(slot(s), args, neighbours, 40 + s, slot_name(s));
    const std::vector<double> alone = qor_test::results_alone(slot(s), args);
    qor_test::UlpRecord record;
    for (size_t i = 0; i < args.size(); ++i) record.add(qor_test::ulp_error_unary(alone[i], args[i], mpfr_sinh), args[i]);
    EXPECT_LE(record.max_error, kBound[s]) << slot_name(s) << " " << record.describe();
  }
}

// The high-accuracy formula for one element, transcribed operation by
// operation in plain double arithmetic (the table checked against MPFR
// below): the difference-first order below the upper word 0x3FCFACFC, the
// series below 0x3FA1EB85. Valid below 708.4013671875.
double model_sinh_ha(double x) {
  const double a = std::fabs(x);
  const uint64_t word = bits(a) >> 32;
  double v;
  if (word < 0x3FA1EB85) {
    const double a2 = a * a;
    v = a + (a * a2) * (0.16666666666666793 + a2 * (0.008333333327931248 + a2 * 0.00019841961890127818));
  } else {
    const double t = a * 92.33248261689366 + 6755399441055744.0;
    const double n = t - 6755399441055744.0;
    const double r = (a - n * 0.010830424695086549) - n * 1.162596423439437e-12;
    const auto big_n = static_cast<int64_t>(n);
    const int64_t j = big_n % 64;
    const double* row = qor_vm::hyp_tables::sinh_ha_rows + 4 * j;
    const double plus = std::ldexp(1.0, static_cast<int>(big_n / 64) - 1);
    const double minus = std::ldexp(1.0, -static_cast<int>((big_n + 63) / 64) - 1);
    const double ehp = row[0] * plus, elp = row[1] * plus, ehm = row[2] * minus, elm = row[3] * minus;
    const double ep = ehp + elp, em = ehm + elm;
    const double d = ep - em, sum = ep + em;
    const double r2 = r * r;
    const double ch = (0.04166672515731616 * r2 + 0.49999999999945266) * r2;
    const double sh = ((0.008333343728805863 * r2 + 0.16666666666653376) * r2) * r;
    v = ch * d + sh * sum;
    v = v + r * sum;
    v = v - elm;
    v = v + elp;
    v = word >= 0x3FCFACFC ? (v - ehm) + ehp : v + (ehp - ehm);
  }
  return std::copysign(v, x);
}

// Whole blocks of four and eight (and the single elements after them) whose
// elements all lie on one side of the switch at 0.2475, or straddle it, or
// reach up to 708.4013671875: every result bit for bit as the model gives
// it for the element by itself.
TEST(DSinh, BlocksMatchModel) {
  std::mt19937_64 rng(21);
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const double below = dbits(0x3FCFACFC00000000ull - 1), at = dbits(0x3FCFACFC00000000ull);
  const double ranges[][2] = {{0.035, 0.2474}, {0.2, below}, {at, 0.3}, {0.1, 0.5}, {0.2475, 20.0},
                              {700.0, 708.4013671874999}};
  for (const auto& range : ranges)
    for (int32_t n : {4, 8, 11, 16}) {
      std::vector<double> in(static_cast<size_t>(n) * 200);
      for (double& x : in) x = (rng() & 1 ? -1 : 1) * uniform(range[0], range[1]);
      for (size_t i = 0; i < 16 && i < in.size(); ++i) in[i] = i % 2 ? below : -at;
      const std::vector<double> out = run(slot(1), in);
      int wrong = 0;
      for (size_t i = 0; i < in.size(); ++i)
        if (bits(out[i]) != bits(model_sinh_ha(in[i])) && ++wrong <= 3)
          ADD_FAILURE() << std::hexfloat << in[i] << " gives " << out[i] << ", not " << model_sinh_ha(in[i]);
    }
}

TEST(DSinh, Tables) {
  using namespace qor_vm::hyp_tables;
  mpfr_t v, hi;
  mpfr_init2(v, 200);
  mpfr_init2(hi, 45);
  // Pair m: 2^(m/64) truncated to 44 fraction bits and the rest rounded;
  // pair 64 is (1, 0). Row j holds pairs j and 64 - j.
  double pair[65][2];
  for (int m = 0; m < 64; ++m) {
    mpfr_set_si(v, m, MPFR_RNDN);
    mpfr_div_ui(v, v, 64, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    mpfr_set(hi, v, MPFR_RNDZ);
    pair[m][0] = mpfr_get_d(hi, MPFR_RNDN);
    mpfr_sub_d(v, v, pair[m][0], MPFR_RNDN);
    pair[m][1] = mpfr_get_d(v, MPFR_RNDN);
  }
  pair[64][0] = 1.0;
  pair[64][1] = 0.0;
  for (int j = 0; j <= 64; ++j) {
    EXPECT_EQ(sinh_ha_rows[4 * j], pair[j][0]) << j;
    EXPECT_EQ(sinh_ha_rows[4 * j + 1], pair[j][1]) << j;
    EXPECT_EQ(sinh_ha_rows[4 * j + 2], pair[64 - j][0]) << j;
    EXPECT_EQ(sinh_ha_rows[4 * j + 3], pair[64 - j][1]) << j;
  }
  mpfr_set_prec(hi, 200);
  for (int j = 0; j < 128; ++j) {
    mpfr_const_log2(v, MPFR_RNDN);
    mpfr_mul_si(v, v, j, MPFR_RNDN);
    mpfr_div_ui(v, v, 128, MPFR_RNDN);
    mpfr_sinh(hi, v, MPFR_RNDN);
    EXPECT_EQ(sinh_la_rows[2 * j], mpfr_get_d(hi, MPFR_RNDN)) << j;
    mpfr_set_si(v, -j, MPFR_RNDN);
    mpfr_div_ui(v, v, 128, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    EXPECT_EQ(sinh_la_rows[2 * j + 1], mpfr_get_d(v, MPFR_RNDN) / 2) << j;
  }
  mpfr_clear(v);
  mpfr_clear(hi);
}

// The scalar routine is complete: every range against MPFR, with the
// overflow status.
TEST(DSinh, ScalarRoutine) {
  std::vector<double> args = {1e-310,
                              1e-300,
                              1e-17,
                              0.0272047051030038,
                              0.02720470510300388,
                              5.0,
                              21.4875625973583,
                              21.487562597358306,
                              100.0,
                              700.0,
                              710.4758600739439};
  std::mt19937_64 rng(32);
  const std::vector<double> more = log_uniform<double>(rng, -60, 9.47, 20000, true);
  args.insert(args.end(), more.begin(), more.end());
  qor_test::UlpRecord record;
  for (double x : args) {
    double y;
    EXPECT_EQ(qor_zam_kernel_dSinh_callout(&x, &y), 0) << x;
    record.add(qor_test::ulp_error_unary(y, x, mpfr_sinh), x);
  }
  std::printf("dSinh scalar routine: %s\n", record.describe().c_str());
  EXPECT_LE(record.max_error, 1.0);
  double x = -711.0, y;
  EXPECT_EQ(qor_zam_kernel_dSinh_callout(&x, &y), ZAM_STATUS_OVERFLOW);
  EXPECT_EQ(y, -INFINITY);
}

const std::vector<double> kPool = {0.3, -700.0, 708.41, 1.0,   -2.0, 711.0, NAN, -1.0,    1e-300, INFINITY, -0.5,
                                   0.0, 0.01,   -0.0,   707.7, 1e-8, -25.0, 0.6, -710.47, 3.5,    0.02,     0.05};

TEST(DSinh, Frame) { kchecks::check_frame_slots(slot, kPool); }

TEST(DSinh, SpecialInEachLane) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_special_in_each_lane(slot(s), {0.1, -0.6, 3.0, -30.0, 0.45, 100.25, -2.0, 7.0},
                                        {INFINITY, NAN, 709.0, -712.0, 710.4704448615958}, slot_name(s));
}

TEST(DSinh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

// The high-accuracy kernel stores the infinity before it reports and keeps
// what the reporter leaves; the low-accuracy one reads it back: both end
// with the callback's value.
TEST(DSinh, ReporterModes) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_reporter_modes(slot(s), 720.0, double(INFINITY), ZAM_STATUS_OVERFLOW, slot_name(s));
}

// The low-accuracy kernel's lane test: every element whose |x| has an upper
// word from that of 707.7001953125 on gets the scalar routine's result, bit
// for bit, wherever it stands (both lanes, the aligned steps, the head and
// the tail), beside ordinary elements: the first two upper words of the
// range, spread over their lower words, and both signs.
TEST(DSinh, LowAccuracyLaneBound) {
  std::vector<double> flagged;
  for (uint64_t upper : {0x40861D9Aull, 0x40861D9Bull})
    for (uint64_t k = 0; k <= 256; ++k) {
      const uint64_t low = k == 256 ? 0xFFFFFFFFull : (k * 0x9E3779B9ull) & 0xFFFFFFFFull;
      const double x = dbits(upper << 32 | low);
      flagged.push_back(k % 2 ? -x : x);
    }
  for (int s : {0, 2})
    for (int parity = 0; parity < 2; ++parity)
      for (int offset = 0; offset < 2; ++offset) {
        std::vector<double> a(2 * flagged.size() + 8, 2.5), r(a.size());
        for (size_t i = 0; i < flagged.size(); ++i) a[offset + 2 * i + parity] = flagged[i];
        const int32_t n = static_cast<int32_t>(a.size() - offset);
        slot(s)(n, a.data() + offset, r.data() + offset);
        for (size_t i = 0; i < flagged.size(); ++i) {
          const size_t at = offset + 2 * i + parity;
          double expected;
          qor_zam_kernel_dSinh_callout(&a[at], &expected);
          ASSERT_EQ(std::bit_cast<uint64_t>(r[at]), std::bit_cast<uint64_t>(expected))
              << slot_name(s) << " x = " << std::hexfloat << a[at] << " at " << at - offset;
        }
      }
}

TEST(DSinh, Accuracy) {
  std::mt19937_64 rng(33);
  std::vector<double> args = uniform<double>(rng, -710.4, 710.4, 15000);
  const std::vector<double> small = log_uniform<double>(rng, -40, 5, 15000, true);
  args.insert(args.end(), small.begin(), small.end());
  for (double p : {0.034999996423721313, 0.2474665641784668, 707.7001953125}) around(args, p, 50);
  check_accuracy(slot, args, mpfr_sinh, kBound, "dSinh", true);
}

}  // namespace
