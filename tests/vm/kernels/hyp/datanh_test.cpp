// Double inverse hyperbolic tangent kernels: exact values, singularities and
// domain errors with their statuses and order, NaN encodings, the switch
// points, odd symmetry, the shared logarithm table against its rule, the
// shared 80-bit logarithm at the edges of its rows against MPFR, its
// one-value form against the batch form (bits and overflow flag) and its
// exponent table against the x87 unit's products, the
// frame (pairs and batches in high accuracy), in-place reports, the x87 and
// SSE control words, the reporter's modes, and accuracy against MPFR.
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"
#include "vm/kernels/hyp/log_tables.h"
#include "vm/kernels/hyp/x87_log.h"

namespace {

using namespace vmtest;
using kchecks::Anchor;
using kchecks::Expected;

Kernel<double> slot(int s) { return qor_zam_kernel_dAtanh_ttab[s]; }
const double (&kBound)[3] = vmtest::declared_slot_ulps("dAtanh");
const double kNan = dbits(0xFFF8000000000000ull);
const double kHaNanPlus = dbits(0x7FFFFFFFFFFFFFFFull), kHaNanMinus = dbits(0xFFFFFFFFFFFFFFFFull);

TEST(DAtanh, CostTable) {
  kchecks::check_cost_table(qor_zam_kernel_dAtanh_ctab, 34.88f, 38.91f, 34.88f);
  kchecks::check_shared_slots(qor_zam_kernel_dAtanh_ttab);
}

TEST(DAtanh, Anchors) {
  const std::vector<Anchor<double>> anchors = {
      {-1, 0.0, 0.0, 0, "zeros keep their sign"},
      {-1, -0.0, -0.0, 0, ""},
      {-1, 1.0, INFINITY, ZAM_STATUS_SING, "the singularities"},
      {-1, -1.0, -INFINITY, ZAM_STATUS_SING, ""},
      {1, 1.0000000000000002, kHaNanPlus, ZAM_STATUS_ERRDOM, "the next value out: domain"},
      {1, -1.0000000000000002, kHaNanMinus, ZAM_STATUS_ERRDOM, ""},
      {1, INFINITY, kHaNanPlus, ZAM_STATUS_ERRDOM, ""},
      {1, -INFINITY, kHaNanMinus, ZAM_STATUS_ERRDOM, ""},
      {1, dbits(0x7FF0000000000001ull), kHaNanPlus, 0, "a NaN: not reported"},
      {1, dbits(0xFFF8000000000001ull), kHaNanMinus, 0, ""},
      {0, 1.0000000000000002, kNan, ZAM_STATUS_ERRDOM, ""},
      {0, -2.0, kNan, ZAM_STATUS_ERRDOM, ""},
      {0, -INFINITY, kNan, ZAM_STATUS_ERRDOM, ""},
      {0, dbits(0x7FF0000000000001ull), dbits(0x7FF0000000000001ull), 0, "the NaN itself"},
  };
  kchecks::check_anchors(slot, anchors, "vdAtanh");
  const double tiny = 4.9406564584124654e-324;
  // The x87 path keeps subnormals in every mode.
  for (uint32_t mode : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH})
    kchecks::check_anchors(slot, {{1, tiny, tiny, 0, ""}, {1, -tiny, -tiny, 0, ""}}, "vdAtanh", mode);
  kchecks::check_anchors(slot, {{0, tiny, tiny, 0, ""}}, "vdAtanh", ZAM_DENORMALS_KEEP);
  kchecks::check_anchors(slot, {{0, tiny, 0.0, 0, ""}, {0, -tiny, -0.0, 0, ""}}, "vdAtanh", ZAM_DENORMALS_FLUSH);
}

// Within a group of four the domain errors come first, then the
// singularities, each in index order.
TEST(DAtanh, ReportOrder) {
  Recording rec;
  const std::vector<double> out = run(slot(0), {1.0, 2.0, 0.5, -3.0, 0.25});
  EXPECT_TRUE(kchecks::taken_reports() == (std::vector<Expected>{{1, 1}, {3, 1}, {0, 2}}));
  EXPECT_EQ(out[0], INFINITY);
  Recording rec2;
  run(slot(1), {1.0, 2.0, 0.5, -3.0, 0.25});
  EXPECT_TRUE(kchecks::taken_reports() == (std::vector<Expected>{{0, 2}, {1, 1}, {3, 1}}));
}

// In place, each kernel reports atanh(+-1) and atanh(2) at their indices
// with their statuses, decided on the arguments as loaded.
TEST(DAtanh, InPlaceReports) {
  for (int s = 0; s < 3; ++s) {
    kchecks::check_in_place_reports(slot(s), {1.0}, {{0, 2}}, slot_name(s));
    kchecks::check_in_place_reports(slot(s), {-1.0}, {{0, 2}}, slot_name(s));
    kchecks::check_in_place_reports(slot(s), {2.0}, {{0, 1}}, slot_name(s));
  }
}

// The switch points: 2^-8 (high accuracy: series and logarithm) and 1/2
// (low accuracy: series and logarithm), both sides accurate.
TEST(DAtanh, Switches) {
  std::vector<double> args;
  for (double p : {0x1p-8, 0.5, -0x1p-8, -0.5}) around(args, p, 40);
  check_accuracy(slot, args, mpfr_atanh, kBound, "dAtanh switches", true);
}

TEST(DAtanh, OddBitForBit) {
  std::mt19937_64 rng(51);
  std::vector<double> args = uniform<double>(rng, 0.0, 1.0, 6000);
  std::vector<double> negated(args.size());
  std::transform(args.begin(), args.end(), negated.begin(), [](double x) { return -x; });
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> plus = run(slot(s), args), minus = run(slot(s), negated);
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(bits(minus[i]), bits(-plus[i])) << args[i];
  }
}

// ln(1 + j/256) rounded toward zero and its remainder, 1/(1 + j/256), by
// MPFR; entry 1's low part is the rule's value, 7e-35 from the one the
// kernel's documentation lists.
TEST(DAtanh, LogarithmTable) {
  using qor_vm::hyp_tables::ln_rows;
  mpfr_t v, hi;
  mpfr_init2(v, 200);
  mpfr_init2(hi, 53);
  for (int j = 0; j < 256; ++j) {
    mpfr_set_d(v, 1.0 + j / 256.0, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_set(hi, v, MPFR_RNDZ);
    const double h = mpfr_get_d(hi, MPFR_RNDN);
    mpfr_sub_d(v, v, h, MPFR_RNDN);
    EXPECT_EQ(ln_rows[3 * j], h) << j;
    EXPECT_EQ(ln_rows[3 * j + 1], mpfr_get_d(v, MPFR_RNDN)) << j;
    EXPECT_GE(ln_rows[3 * j + 1], 0.0);
    mpfr_set_d(v, 256.0, MPFR_RNDN);
    mpfr_div_d(v, v, 256.0 + j, MPFR_RNDN);
    EXPECT_EQ(ln_rows[3 * j + 2], mpfr_get_d(v, MPFR_RNDN)) << j;
  }
  EXPECT_EQ(ln_rows[4], 1.2541659038304973e-19);
  EXPECT_LT(std::fabs(ln_rows[4] - 1.2541659038304966e-19), 1e-34);
  mpfr_clear(v);
  mpfr_clear(hi);
}

// The table of e ln2 the shared logarithm adds in two parts: each pair sums
// (exactly, on the x87 unit) to e times the unit's ln2 as the unit's own
// multiplication rounds it, and the larger part is that product rounded to
// double (the smaller within half its unit in the last place).
TEST(DAtanh, SharedLogarithmExponents) {
  ASSERT_EQ(x87_control() & 0xF00, 0x300);  // 64-bit significands, nearest
  volatile long double ln2 = qor_vm::x87::kLn2;
  for (int e = 0; e <= 1024; ++e) {
    const double hi = qor_vm::x87::kExponentLogs.v[2 * e], lo = qor_vm::x87::kExponentLogs.v[2 * e + 1];
    const long double product = static_cast<long double>(e) * ln2;
    EXPECT_EQ(static_cast<long double>(hi) + lo, product) << e;
    EXPECT_EQ(hi, static_cast<double>(product)) << e;
    EXPECT_LE(std::fabs(lo), std::ldexp(std::fabs(hi), -53)) << e;
  }
  EXPECT_EQ(qor_vm::x87::kExponentLogs.v[0], 0.0);
  EXPECT_EQ(qor_vm::x87::kExponentLogs.v[2], 0.6931471805599453);
}

// The 80-bit logarithm the high-accuracy kernels share, at both edges and
// the middle of every row of its table (significand 1 + j/256 exactly, one
// unit of the last place below the next row, one above the row's start, and
// the middle), for binary exponents from 0 to 1024, against MPFR: well
// within the 2^-54 that a result rounded once to double can afford, while
// a wrong row, reduction or exponent is off by far more.
TEST(DAtanh, SharedLogarithmRows) {
  ASSERT_EQ(x87_control() & 0x300, 0x300);  // 64-bit significands
  mpfr_t v;
  mpfr_init2(v, 200);
  double worst = 0;
  for (int e : {0, 1, 2, 7, 60, 511, 1023, 1024}) {
    for (int j = 0; j < 256; ++j) {
      const long double start = std::ldexp(1.0L + j / 256.0L, e);
      const long double next = std::ldexp(1.0L + (j + 1) / 256.0L, e);
      for (long double w : {start, std::nextafter(next, 0.0L), (start + next) / 2, std::nextafter(start, next)}) {
        if (w == 1.0L) continue;
        const long double y = qor_vm::x87::ln(w);
        mpfr_set_ld(v, w, MPFR_RNDN);
        mpfr_log(v, v, MPFR_RNDN);
        const long double ref = mpfr_get_ld(v, MPFR_RNDN);
        const double err = static_cast<double>(std::fabs(y - ref) / std::fabs(ref));
        worst = std::max(worst, err);
        EXPECT_LE(err, 0x1p-56) << "e " << e << " j " << j << " w " << static_cast<double>(w);
      }
    }
  }
  EXPECT_EQ(qor_vm::x87::ln(1.0L), 0.0L);
  EXPECT_GT(worst, 0.0);
  mpfr_clear(v);
}

// The one-value logarithm reads the exponent and row of w from w rounded to
// double; where that rounding carries into them (one unit below the next
// row, below the next power of two) and from 2^1023 on it takes the batch
// form. Either way it must give the batch form's bits, and no overflow flag
// for w up to the largest that occurs (about 2^1025).
TEST(DAtanh, SharedLogarithmOneValueAsInBatches) {
  ASSERT_EQ(x87_control() & 0x300, 0x300);  // 64-bit significands
  const auto x87_status = [] {
    uint16_t sw;
    __asm__ volatile("fnstsw %0" : "=m"(sw));
    return sw;
  };
  for (int e : {0, 1, 7, 53, 60, 1021, 1022, 1023, 1024}) {
    for (int j : {0, 1, 127, 254, 255}) {
      const long double start = std::ldexp(1.0L + j / 256.0L, e);
      const long double next = std::ldexp(1.0L + (j + 1) / 256.0L, e);
      const long double below_next = std::nextafter(next, 0.0L);
      for (long double w : {std::nextafter(start, next), (start + next) / 2, below_next,
                            std::nextafter(below_next, 0.0L), next - std::ldexp(1.0L, e - 54),
                            start + std::ldexp(1.0L, e - 60)}) {
        const long double* const at[1] = {&w};
        long double batch[1];
        qor_vm::x87::ln_each<1>(at, batch);
        __asm__ volatile("fnclex");
        const long double one = qor_vm::x87::ln(w);
        EXPECT_EQ(x87_status() & 0x08, 0) << "overflow flag, e " << e << " j " << j;
        EXPECT_EQ(std::memcmp(&one, &batch[0], 10), 0) << "e " << e << " j " << j << " w " << static_cast<double>(w);
      }
    }
  }
}

const std::vector<double> kPool = {0.3, -0.7,  1.0,  0.5,    -2.0, 0.999, NAN, -1.0, 1e-300, INFINITY, -0.5,
                                   0.0, 0.001, -0.0, 0.0039, 0.75, -0.25, 0.6, -1.5, 0.9,    0.2,      0.05};

// High accuracy pairs its elements (one division for two quotients), so a
// result may differ from a single-element call in its last bit.
TEST(DAtanh, Frame) { kchecks::check_frame_slots(slot, kPool, {.tolerance = 1.0}, 1); }

// Lengths around the high-accuracy batches of 64 pairs.
TEST(DAtanh, Batches) {
  std::mt19937_64 rng(52);
  for (int32_t n : {1, 2, 3, 4, 5, 127, 128, 129, 130, 257}) {
    std::vector<double> args = uniform<double>(rng, -0.999, 0.999, n);
    if (n > 100) args[100] = 1.0;
    Recording rec;
    const std::vector<double> out = run(slot(1), args);
    for (int32_t i = 0; i < n; ++i) {
      if (n > 100 && i == 100) continue;
      EXPECT_LE(qor_test::ulp_error_unary(out[i], args[i], mpfr_atanh), kBound[1]) << n << " " << i;
    }
    EXPECT_EQ(reports().size(), n > 100 ? 1u : 0u);
  }
}

TEST(DAtanh, RegistersKept) { kchecks::check_registers_kept_slots(slot, kPool); }

TEST(DAtanh, ReporterModes) {
  kchecks::check_reporter_modes(slot(0), 2.0, kNan, ZAM_STATUS_ERRDOM, "LA");
  kchecks::check_reporter_modes(slot(1), 2.0, kHaNanPlus, ZAM_STATUS_ERRDOM, "HA");
  kchecks::check_reporter_modes(slot(1), -1.0, -double(INFINITY), ZAM_STATUS_SING, "HA");
}

TEST(DAtanh, Accuracy) {
  std::mt19937_64 rng(53);
  std::vector<double> args = uniform<double>(rng, -1.0, 1.0, 20000);
  const std::vector<double> small = log_uniform<double>(rng, -40, -1, 10000, true);
  args.insert(args.end(), small.begin(), small.end());
  around(args, next_down(1.0), 100);
  std::erase_if(args, [](double x) { return std::fabs(x) >= 1.0; });
  check_accuracy(slot, args, mpfr_atanh, kBound, "dAtanh", true);
}

}  // namespace
