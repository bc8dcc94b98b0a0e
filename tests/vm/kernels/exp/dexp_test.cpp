// Double exponential kernels: anchor values with their statuses, special
// lanes, reporting order, denormal modes, lengths and in-place calls, the
// tables against MPFR, and accuracy per slot against MPFR.
#include <cfloat>

#include "tests/support/declared_bounds.h"
#include "tests/support/nan_positions.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/exp/broken_run_call.h"
#include "tests/vm/kernels/exp/one_element_checks.h"

namespace {

using namespace vmtest;

Kernel<double> slot(int s) { return qor_zam_kernel_dExp_ttab[s]; }

constexpr double kInf = INFINITY;

TEST(DExp, CostTable) {
  EXPECT_EQ(qor_zam_kernel_dExp_ctab[0], 7.66f);
  EXPECT_EQ(qor_zam_kernel_dExp_ctab[1], 12.2f);
  EXPECT_EQ(qor_zam_kernel_dExp_ctab[2], 6.53f);
}

// Values and statuses at the range switches, slot by slot.
struct Anchor {
  int slot;  // -1: every slot
  double x;
  double expected;
  int32_t status;
  const char* why;
};

TEST(DExp, Anchors) {
  const double below_subnormal = next_down(-708.3964185322641);
  const double below_zero = next_down(-745.1332191019411);
  const Anchor anchors[] = {
      {1, 0.0, 1.0, 0, "e^0 is exact in the high-accuracy kernel"},
      {1, -0.0, 1.0, 0, "e^-0 likewise"},
      {0, 0.0, 0.9999999999999999, 0, "the low-accuracy table carries a scale factor"},
      {0, -0.0, 0.9999999999999999, 0, ""},
      {2, 0.0, 1.0000000000268727, 0, "so does the enhanced-performance table"},
      {2, -0.0, 1.0000000000268727, 0, ""},
      {-1, 709.782712893384, 1.7976931348622732e+308, 0, "largest argument that does not overflow"},
      {-1, 709.7827128933841, kInf, ZAM_STATUS_OVERFLOW, "first that does"},
      {-1, 800.0, kInf, ZAM_STATUS_OVERFLOW, ""},
      {-1, -708.3964185322641, 2.2250738585072626e-308, 0, "last normal result"},
      {-1, below_subnormal, 2.2250738585070097e-308, ZAM_STATUS_UNDERFLOW, "first subnormal"},
      {-1, -745.1332191019411, 4.9406564584124654e-324, ZAM_STATUS_UNDERFLOW, "smallest subnormal"},
      {-1, below_zero, 0.0, ZAM_STATUS_UNDERFLOW, "rounds to zero"},
      {-1, -1000.0, 0.0, ZAM_STATUS_UNDERFLOW, ""},
      {-1, kInf, kInf, 0, "infinities are not reported"},
      {-1, -kInf, 0.0, 0, ""},
  };
  for (const Anchor& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      if (c.slot >= 0 && c.slot != s) continue;
      Recording rec;
      const double y = run_one(slot(s), c.x);
      EXPECT_EQ(bits(y), bits(c.expected)) << call_name(s, c.x) << " got " << y << " (" << c.why << ")";
      expect_reports(rec, c.status, "vdExp", call_name(s, c.x));
    }
  }
}

TEST(DExp, NaNResults) {
  const double quiet = dbits(0x7FF8000000000123ull);
  const double signalling = dbits(0x7FF0000000000123ull);
  for (double x : {quiet, signalling, -quiet}) {
    Recording rec;
    // High accuracy returns the all-ones NaN, the others the argument quieted.
    EXPECT_EQ(bits(run_one(slot(1), x)), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(bits(run_one(slot(0), x)), bits(x) | 0x0008000000000000ull);
    EXPECT_EQ(bits(run_one(slot(2), x)), bits(x) | 0x0008000000000000ull);
    EXPECT_TRUE(reports().empty());
  }
}

// The same NaN results at every position, for every length, in place or not.
TEST(DExp, NaNAtEveryPosition) {
  for (int s = 0; s < 3; ++s) {
    const auto expected = [s](double x) { return s == 1 ? dbits(0xFFFFFFFFFFFFFFFFull) : quieted(x); };
    check_nan_positions<double>(slot(s), nan_patterns<double>(), expected, {0.5, -3.25, 10.0}, slot_name(s));
  }
}

// A step of eight holding one special element: the others keep the values
// they have in an ordinary step, and nothing is reported.
TEST(DExp, OneSpecialInAStep) {
  const std::vector<double> ordinary = {0.5, -3.25, 10.0, 1e-5, -700.0, 700.0, 2.0, -0.125};
  for (int s = 0; s < 3; ++s) {
    const std::vector<double> plain = run(slot(s), ordinary);
    for (double special : {double(NAN), kInf, 698.650390625, 708.5}) {
      for (int pos = 0; pos < 8; ++pos) {
        std::vector<double> args = ordinary;
        args[pos] = special;
        Recording rec;
        const std::vector<double> out = run(slot(s), args);
        for (int i = 0; i < 8; ++i) {
          if (i == pos) continue;
          EXPECT_EQ(bits(out[i]), bits(plain[i])) << slot_name(s) << " pos " << pos;
        }
        EXPECT_EQ(bits(out[pos]), bits(run_one(slot(s), special)));
        EXPECT_TRUE(reports().empty());
      }
    }
  }
}

TEST(DExp, EnhancedPerformanceBound) {
  // 698.6503906249999 is computed on the vector path, 698.650390625 by the
  // scalar routine (which is accurate to an ulp); neither is reported.
  const struct {
    double x, bound;
  } cases[] = {{698.6503906249999, 5.95e7}, {-698.6503906249999, 5.95e7},
               {698.650390625, 1.0}, {-698.650390625, 1.0}};
  for (const auto& c : cases) {
    Recording rec;
    const double y = run_one(slot(2), c.x);
    EXPECT_LT(qor_test::ulp_error_unary(y, c.x, mpfr_exp), c.bound) << c.x;
    EXPECT_TRUE(reports().empty());
  }
}

TEST(DExp, ReportsInAscendingOrder) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const std::vector<double> args(9, 800.0);
    const std::vector<double> out = run(slot(s), args);
    ASSERT_EQ(reports().size(), 9u) << slot_name(s);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(reports()[i].status, ZAM_STATUS_OVERFLOW);
      EXPECT_EQ(reports()[i].index, i);
      EXPECT_EQ(out[i], kInf);
    }
  }
}

TEST(DExp, CallbackReplacesResult) {
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    replace_results() = true;
    replacement() = 42.0;
    std::vector<double> args = {1.0, 800.0, 2.0, -800.0, 3.0};
    const std::vector<double> out = run(slot(s), args);
    EXPECT_EQ(out[1], 42.0);
    EXPECT_EQ(out[3], 42.0);
    EXPECT_EQ(out[0], run_one(slot(s), 1.0));
    EXPECT_EQ(out[4], run_one(slot(s), 3.0));
  }
}

// Under the flushing mode subnormal results come out as zero and are still
// reported; under 0x140000 (and 0) they stay subnormal.
TEST(DExp, DenormalModes) {
  for (int s = 0; s < 3; ++s) {
    for (double x : {-709.0, -720.0, -745.0}) {
      double flushed, kept;
      {
        Recording rec(ZAM_DENORMALS_FLUSH);
        flushed = run_one(slot(s), x);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].status, ZAM_STATUS_UNDERFLOW);
      }
      {
        Recording rec(ZAM_DENORMALS_KEEP);
        kept = run_one(slot(s), x);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].status, ZAM_STATUS_UNDERFLOW);
      }
      EXPECT_EQ(bits(flushed), 0u) << slot_name(s) << " " << x;
      EXPECT_LT(qor_test::ulp_error_unary(kept, x, mpfr_exp), 1.0) << slot_name(s) << " " << x;
    }
    // A subnormal argument is read as zero under denormals-are-zero.
    Recording rec(ZAM_DENORMALS_FLUSH);
    EXPECT_EQ(run_one(slot(s), 1e-310), run_one(slot(s), 0.0));
  }
}

// Every length up to two steps plus one, out of place and in place, gives
// the element-by-element results and the same reports.
TEST(DExp, LengthsAndInPlace) {
  std::mt19937_64 rng(11);
  std::vector<double> pool = uniform<double>(rng, -750.0, 712.0, 17);
  pool[3] = NAN;
  pool[7] = 800.0;
  pool[12] = -730.0;
  for (int s = 0; s < 3; ++s) {
    std::vector<double> single(17);
    for (int i = 0; i < 17; ++i) {
      Recording rec;
      single[i] = run_one(slot(s), pool[i]);
    }
    for (int n = 0; n <= 17; ++n) {
      std::vector<double> args(pool.begin(), pool.begin() + n);
      std::vector<double> out(n + 1, -7.0);
      std::vector<int32_t> expected_indices;
      for (int i = 0; i < n; ++i)
        if (i == 7 || i == 12) expected_indices.push_back(i);
      {
        Recording rec;
        slot(s)(n, args.data(), out.data());
        ASSERT_EQ(reports().size(), expected_indices.size());
        for (size_t k = 0; k < expected_indices.size(); ++k)
          EXPECT_EQ(reports()[k].index, expected_indices[k]);
      }
      EXPECT_EQ(out[n], -7.0) << "wrote past the end";
      std::vector<double> inplace = args;
      {
        Recording rec;
        slot(s)(n, inplace.data(), inplace.data());
        EXPECT_EQ(reports().size(), expected_indices.size());
      }
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(bits(out[i]), bits(single[i])) << slot_name(s) << " n=" << n << " i=" << i;
        EXPECT_EQ(bits(inplace[i]), bits(single[i])) << slot_name(s) << " n=" << n << " i=" << i;
      }
    }
    Recording rec;
    double untouched = 5.0;
    slot(s)(0, pool.data(), &untouched);
    slot(s)(-3, pool.data(), &untouched);
    EXPECT_EQ(untouched, 5.0);
    EXPECT_TRUE(reports().empty());
  }
}

// The entries call their slots.
TEST(DExp, Entries) {
  const double x = 0.0;
  double y;
  _zamdExp(1, &x, &y);
  EXPECT_EQ(y, 1.0);
  _zamdExp_HA(1, &x, &y);
  EXPECT_EQ(y, 1.0);
  _zamdExp_50(1, &x, &y);
  EXPECT_EQ(y, 0.9999999999999999);
  _zamdExp_26(1, &x, &y);
  EXPECT_EQ(y, 1.0000000000268727);
}

// ---- Tables -------------------------------------------------------------------------------
double mpfr_two_power(double e) {
  mpfr_t v;
  mpfr_init2(v, 200);
  mpfr_set_d(v, e, MPFR_RNDN);
  mpfr_exp2(v, v, MPFR_RNDN);
  const double d = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return d;
}

// hi + lo within a few units of 2^-100 of 2^(j/64), computed in MPFR.
double pair_residual(double hi, double lo, double j, int parts, bool relative) {
  mpfr_t exact, sum, t;
  mpfr_inits2(300, exact, sum, t, (mpfr_ptr)0);
  mpfr_set_d(exact, j / parts, MPFR_RNDN);
  mpfr_exp2(exact, exact, MPFR_RNDN);
  mpfr_set_d(sum, hi, MPFR_RNDN);
  mpfr_set_d(t, lo, MPFR_RNDN);
  if (relative) mpfr_mul_d(t, t, hi, MPFR_RNDN);
  mpfr_add(sum, sum, t, MPFR_RNDN);
  mpfr_sub(sum, sum, exact, MPFR_RNDN);
  mpfr_div(sum, sum, exact, MPFR_RNDN);
  const double d = std::fabs(mpfr_get_d(sum, MPFR_RNDN));
  mpfr_clears(exact, sum, t, (mpfr_ptr)0);
  return d;
}

}  // namespace

#include "vm/kernels/exp/dexp_tables.h"
#include "vm/shared/exp/exp2_tables.h"

namespace {

TEST(DExp, Tables) {
  using namespace qor_vm::exp_tables;
  for (int j = 0; j < 64; ++j) {
    const double hi = dexp_ha_pairs[2 * j], lo = dexp_ha_pairs[2 * j + 1];
    EXPECT_EQ(bits(hi) & 0xFF, 0u) << j;
    EXPECT_LT(pair_residual(hi, lo, j, 64, false), 0x1p-96) << j;
    const double shi = qor_vm::shared_exp::exp2_64_relative_pairs[2 * j];
    const double slo = qor_vm::shared_exp::exp2_64_relative_pairs[2 * j + 1];
    EXPECT_EQ(shi, mpfr_two_power(j / 64.0)) << j;
    EXPECT_LT(pair_residual(shi, slo, j, 64, true), 0x1p-104) << j;
  }
  // Values scaled by a double factor: within half an ulp of the exact product.
  for (int j = 0; j < 1024; j += 7) {
    mpfr_t v;
    mpfr_init2(v, 200);
    mpfr_set_d(v, j / 1024.0, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    mpfr_mul_d(v, v, 0.1666666673964371, MPFR_RNDN);
    EXPECT_EQ(dexp_la_values[j], mpfr_get_d(v, MPFR_RNDN)) << j;
    mpfr_clear(v);
  }
  for (int j = 0; j < 64; ++j) {
    mpfr_t v;
    mpfr_init2(v, 200);
    mpfr_set_d(v, j / 64.0, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    mpfr_mul_d(v, v, 5.864894205916309e-05, MPFR_RNDN);
    EXPECT_EQ(dexp_ep_values[j], mpfr_get_d(v, MPFR_RNDN)) << j;
    mpfr_clear(v);
  }
}

// ---- Accuracy -----------------------------------------------------------------------------
// Measured maximum errors, kept as regression bounds. The enhanced-performance
// kernel's quadratic keeps about 26 correct bits.
constexpr double kBound[3] = {/*LA*/ 2.54, /*HA*/ 0.76, /*EP*/ 5.95e7};

std::vector<double> accuracy_arguments() {
  std::mt19937_64 rng(2024);
  std::vector<double> v = uniform<double>(rng, -745.2, 709.8, 200000);
  const std::vector<double> small = log_uniform<double>(rng, -60, 0, 20000, true);
  v.insert(v.end(), small.begin(), small.end());
  for (double p : {709.782712893384, 709.7772976810359, 708.39599609375, -708.39599609375,
                   -708.3964185322641, -745.1332191019411, 698.650390625, -698.650390625, 0.0})
    around(v, p, 200);
  for (double p : {-709.0, -720.0, -740.0, 709.5})
    for (int i = 0; i < 2000; ++i) v.push_back(p + i * 1e-4);
  return v;
}

// Long calls of every slot on both sides of the 32 elements from which the
// low-accuracy kernel fetches the table rows of every unit through the
// general registers and the high-accuracy kernel tests each block of
// eight at once: every row of the 1024-entry table (n mod 1024 runs
// through all values, on both signs), broken at chosen places (blocks of
// eight) by arguments that leave the vector path (a NaN, the infinities,
// overflows, subnormal and zero results, and 700, inside the low-accuracy
// path but beyond the enhanced-performance one; the high-accuracy vector
// bound 708.39599609375 and its neighbours below, NaNs whose payload is in
// the low word alone, in each vector of a block), in every alignment, apart
// and in place, in both denormal modes. Every result is checked against
// MPFR within the slot's declared bound (a NaN argument against a NaN
// result, a subnormal result flushed to zero under flush-to-zero), and the
// overflows and underflows are the reports, in index order.
TEST(DExp, LongCallsAcrossTheRowSwitch) {
  using Case = BrokenRun<double>;
  const double nan = NAN;
  const double (&bound)[3] = vmtest::declared_slot_ulps("dExp");
  const std::vector<Case> cases = {
      {2100, {}, "clean throughout"},
      {2100, {{40, 710.0}, {47, -720.0}, {48, 700.0}, {1500, -800.0}}, "reports at a block's edges"},
      {2100,
       {{1000, 708.39599609375},
        {1009, -708.39599609375},
        {1018, std::nextafter(708.39599609375, 0.0)},
        {1027, std::nextafter(-708.39599609375, 0.0)},
        {1036, dbits(0x7FF0000000000001ull)},
        {1047, dbits(0xFFF0000000000001ull)},
        {1054, -708.5},
        {1061, 1e-310}},
       "the high-accuracy bound, low-word NaNs and a subnormal in each vector of a block"},
      {160, {{16, nan}, {63, -kInf}, {64, kInf}}, "a NaN, then the infinities across a block's end"},
      {163, {{0, -730.0}, {162, 709.9}}, "the first and the last element"},
      {39, {{32, nan}, {35, -720.0}, {37, 708.5}, {38, -kInf}}, "flagged lanes in the single vectors and the rest"},
      {40, {{8, 700.0}, {15, 708.5}}, "one flagged block among clean ones"},
      {33, {}, "just above the short calls"},
      {32, {{3, -710.0}, {31, 720.0}}, "the first long length"},
      {31, {{30, -709.0}}, "the longest short call"},
      {30, {}, "a short call"},
      {16, {{8, 700.0}}, "two blocks"},
      {15, {{14, 709.9}}, "the longest call below the steps of eight"},
      {17, {{3, 710.0}}, "a flagged first step before one clean last element"},
      {17, {{16, -720.0}}, "clean steps before a flagged last element"},
      {23, {{9, nan}, {20, -kInf}}, "a NaN in the second step, an infinity among the last elements"},
      {26, {{0, 800.0}, {8, -800.0}, {16, 709.9}, {25, -746.0}}, "every step and the last elements flagged"},
      {45, {{17, 708.5}, {41, 1e-310}}, "a flagged middle step, a subnormal among the clean last elements"},
      {1003, {{496, -710.0}, {503, 709.8}, {1002, dbits(0x7FF0000000000001ull)}},
       "a flagged step among clean ones, a signalling NaN as the very last element"},
  };
  // x = (i + 0.37) ln2/1024 - 0.7: n = round(x 1024/ln2) steps by one, so the
  // rows run through every index, on both sides of 0; every third element
  // scaled up to reach the exponent field's range.
  auto ordinary = [](int32_t i) {
    return ((i % 2048 + 0.37) * 0.0006769015431018488 - 0.7 + (i / 2048) * 1.3) * (i % 3 == 0 ? 60.0 : 1.0);
  };
  for (int s = 0; s < 3; ++s)
    for (const Case& c : cases)
      for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}})
        for_each_placement([&](int32_t offset, bool in_place) {
          Placement<double> p(c.n, offset, in_place);
          const auto [x0, got] = call_broken_run(slot(s), denormals, c, ordinary, p);
          const bool flush = denormals == ZAM_DENORMALS_FLUSH;
          std::vector<std::pair<int32_t, int32_t>> expected;  // index, status
          for (int32_t i = 0; i < c.n; ++i) {
            const double xi = x0[i];
            const double ri = p.r[i];
            const std::string where = std::string(slot_name(s)) + " " + c.what + (flush ? " flush" : "") +
                                      " offset " + std::to_string(offset) + (in_place ? " in place" : "") +
                                      " i=" + std::to_string(i) + " x=" + std::to_string(xi);
            if (std::isnan(xi)) {
              EXPECT_TRUE(std::isnan(ri)) << where;
              continue;
            }
            if (xi > 709.782712893384 && xi != kInf) expected.push_back({i, ZAM_STATUS_OVERFLOW});
            if (xi < -708.3964185322641 && xi != -kInf) expected.push_back({i, ZAM_STATUS_UNDERFLOW});
            if (flush && xi < -708.3964185322641 && ri == 0.0) continue;
            EXPECT_LE(qor_test::ulp_error_unary(ri, xi, mpfr_exp), bound[s]) << where << " r=" << ri;
          }
          ASSERT_EQ(got.size(), expected.size()) << slot_name(s) << " " << c.what;
          for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].index, expected[k].first) << slot_name(s) << " " << c.what;
            EXPECT_EQ(got[k].status, expected[k].second) << slot_name(s) << " " << c.what;
          }
        });
}

TEST(DExp, AccuracyPerSlot) {
  const std::vector<double> args = accuracy_arguments();
  check_accuracy(slot, args, mpfr_exp, kBound, "dExp");
}

}  // namespace
