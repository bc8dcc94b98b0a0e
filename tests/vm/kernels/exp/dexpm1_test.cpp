// Double exp(x)-1 kernels: anchors with statuses, signs of zero, the two
// slots that share a kernel, lengths, tables and accuracy.
#include <cfloat>
#include <cmath>

#include "tests/support/nan_positions.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/exp/expm1_long_calls.h"
#include "tests/vm/kernels/exp/one_element_checks.h"
#include "vm/kernels/exp/dexpm1_tables.h"

namespace {

using namespace vmtest;

Kernel<double> slot(int s) { return qor_zam_kernel_dExpm1_ttab[s]; }
constexpr double kInf = INFINITY;

// Measured maximum errors, kept as regression bounds.
// The enhanced-performance cubic keeps about 30 correct bits.
constexpr double kBound[3] = {/*LA*/ 0.58, /*HA*/ 0.58, /*EP*/ 5.2e6};

TEST(DExpm1, Slots) {
  EXPECT_EQ(qor_zam_kernel_dExpm1_ttab[0], qor_zam_kernel_dExpm1_ttab[1]);
  EXPECT_EQ(qor_zam_kernel_dExpm1_ctab[0], 20.0f);
  EXPECT_EQ(qor_zam_kernel_dExpm1_ctab[1], 20.0f);
  EXPECT_EQ(qor_zam_kernel_dExpm1_ctab[2], 15.0f);
}

TEST(DExpm1, Anchors) {
  const double bound = 707.7032713517041;
  const struct {
    double x, expected;
    int32_t status;
  } cases[] = {
      {0.0, 0.0, 0},
      {-0.0, -0.0, 0},
      {1e-300, 1e-300, 0},
      {-1e-300, -1e-300, 0},
      {1e-10, 1.00000000005e-10, 0},
      {-40.0, -1.0, 0},
      {-bound, -1.0, 0},
      {next_down(-bound), -1.0, 0},
      {-kInf, -1.0, 0},
      {kInf, kInf, 0},
      {709.782712893384, 1.7976931348622732e+308, 0},
      {709.7827128933841, kInf, ZAM_STATUS_OVERFLOW},
      {1000.0, kInf, ZAM_STATUS_OVERFLOW},
  };
  for (const auto& c : cases) check_anchor(slot, -1, 1, c.x, c.expected, c.status, "vdExpm1", mpfr_expm1, kBound);
  for (int s = 1; s < 3; ++s) {
    Recording rec;
    const double nan = dbits(0x7FF0000000000001ull);
    EXPECT_EQ(bits(run_one(slot(s), nan)), 0x7FF8000000000001ull);
    // Subnormal arguments give themselves, or zero under denormals-are-zero.
    EXPECT_EQ(run_one(slot(s), 1e-310), 1e-310);
    Recording flush(ZAM_DENORMALS_FLUSH);
    EXPECT_EQ(run_one(slot(s), 1e-310), 0.0);
  }
}

// A NaN comes back quieted, payload and sign kept, at every position, for
// every length, in place or not.
TEST(DExpm1, NaNAtEveryPosition) {
  for (int s = 0; s < 3; ++s) check_nan_positions_quieted(slot(s), {0.5, -3.25, 1e-5}, slot_name(s));
}

TEST(DExpm1, LengthsAndInPlace) {
  std::mt19937_64 rng(6);
  std::vector<double> pool = uniform<double>(rng, -50.0, 50.0, 17);
  pool[2] = NAN;
  pool[5] = 800.0;
  pool[8] = -800.0;
  pool[11] = 708.5;
  pool[15] = 1e-20;
  for (int s = 0; s < 3; ++s) check_lengths(slot(s), pool, {5}, slot_name(s));
}

// Long calls of every slot: runs of ordinary arguments (both signs, from
// tiny to near the vector bound) broken at chosen places by arguments the
// scalar routine takes (a NaN, the infinities, arguments beyond the vector
// bound on both sides, one that overflows) and by subnormals, in every
// alignment, apart and in place, in both denormal modes, with lengths on
// both sides of the 32 elements from which the high-accuracy kernel takes
// its clean blocks in runs, and runs longer than the longest it takes at
// once. Every result is checked against MPFR within the slot's bound (a NaN
// argument against a NaN result), and the overflows are the only reports,
// in index order.
TEST(DExpm1, LongCallsBrokenBySpecials) {
  using Case = BrokenRun<double>;
  const double nan = dbits(0x7FF8000000000000ull);
  const std::vector<Case> cases = {
      {160, {}, "clean throughout"},
      {600, {}, "clean, longer than a run"},
      {600, {{300, 800.0}}, "an overflow after a whole run"},
      {160, {{40, 710.0}}, "an overflow inside a run"},
      {160, {{16, nan}}, "a NaN at the start of the third block"},
      {160, {{15, kInf}, {95, 708.5}}, "an infinity ending a block, beyond the bound later"},
      {160, {{47, 1e-310}, {48, -1e-311}, {100, -720.0}}, "subnormals in consecutive blocks, -1 later"},
      {160, {{0, nan}, {159, -kInf}}, "the first and the last element"},
      {163, {{161, 709.9}}, "in the elements after the last block"},
      {47, {{20, -800.0}, {21, 709.79}}, "one block after a routine's lanes"},
      {33, {}, "just above the short calls"},
      {32, {{3, -kInf}, {31, 2000.0}}, "the first long length"},
      {31, {{30, 1e300}}, "the longest short call"},
      {41, {{8, 709.0}, {9, 707.71}, {10, -707.71}, {11, 1e-300}}, "a whole block beside the bound"},
      {44, {{35, nan}}, "a broken block between two single clean ones"},
  };
  // Ordinary arguments stay below 707 in magnitude, within the vector
  // range, so that the blocks without a break are clean and go in runs.
  auto ordinary = [](int32_t i) {
    static const double kScales[] = {1e-12, 0.002, 0.0054, 0.3, 1.0, 7.0, 40.0, 300.0, 700.0, 0.0};
    const double x = (1.0 + static_cast<double>((i * 37) % 101) / 1000.0) * kScales[i % 10];
    return (i & 1) ? -x : x;
  };
  const double overflow = 709.782712893384;
  check_expm1_long_calls(slot, kBound, cases, ordinary, overflow);
}

// Long calls whose ordinary arguments all stay within the vector bound
// (up to 704 in magnitude), so that every block without a break is clean and
// the high-accuracy kernel runs them together until a broken block: a break
// at each lane of a block deep in a run, broken blocks in a row, a run of one
// block, the last block and the last lane, and arguments beside the bound.
// Checked as above: MPFR within the slot's bound, the overflows the only
// reports, in index order, every alignment, apart and in place, both
// denormal modes.
TEST(DExpm1, CleanRunsBrokenAtEachLane) {
  using Case = BrokenRun<double>;
  const double nan = dbits(0x7FF8000000000000ull);
  const double bound = 707.7032713517041;
  const std::vector<Case> cases = {
      {400, {}, "clean throughout"},
      {400, {{160, 710.0}}, "lane 0 of block 20"},
      {400, {{161, kInf}}, "lane 1 of block 20"},
      {400, {{162, 800.0}}, "lane 2 of block 20"},
      {400, {{163, -kInf}}, "lane 3 of block 20"},
      {400, {{164, 1e300}}, "lane 4 of block 20"},
      {400, {{165, 709.79}}, "lane 5 of block 20"},
      {400, {{166, nan}}, "lane 6 of block 20"},
      {400, {{167, 720.0}}, "lane 7 of block 20"},
      {400, {{168, 710.0}, {183, kInf}}, "two broken blocks in a row after a run"},
      {1000, {{8, 800.0}, {999, 2000.0}}, "a run of one block, a long run, the last element"},
      {64, {{63, kInf}}, "the last lane of the last block"},
      {72, {{64, 709.9}}, "the last block after a run"},
      {403, {{400, 710.0}}, "the elements after the last block"},
      {400,
       {{200, std::nextafter(bound, kInf)}, {201, bound}, {202, -std::nextafter(bound, kInf)}, {203, -bound}},
       "beside the bound deep in a run"},
  };
  auto ordinary = [](int32_t i) {
    static const double kScales[] = {1e-12, 0.002, 0.0054, 0.3, 1.0, 7.0, 40.0, 300.0, 640.0, 0.0};
    const double x = (1.0 + static_cast<double>((i * 37) % 101) / 1000.0) * kScales[i % 10];
    return (i & 1) ? -x : x;
  };
  const double overflow = 709.782712893384;
  check_expm1_long_calls(slot, kBound, cases, ordinary, overflow);
}

TEST(DExpm1, Tables) {
  using namespace qor_vm::exp_tables;
  for (int j = 0; j < 128; ++j) {
    const double two = std::exp2(j / 128.0);  // within an ulp; the tables are checked to it
    const double ep = dbits(dexpm1_ep_fractions[j] | 0x3FF0000000000000ull);
    EXPECT_LE(std::fabs(ep - two), 0x1p-52) << j;
    const double hi = dbits(dexpm1_ha_hi_fractions[j] | 0x3FF0000000000000ull);
    EXPECT_EQ(dexpm1_ha_hi_fractions[j] & ((1ull << 27) - 1), 0u) << j;
    mpfr_t v;
    mpfr_init2(v, 200);
    mpfr_set_d(v, j / 128.0, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    EXPECT_EQ(ep, mpfr_get_d(v, MPFR_RNDN)) << j;
    mpfr_sub_d(v, v, hi, MPFR_RNDN);
    EXPECT_EQ(dexpm1_ha_lo[j], mpfr_get_d(v, MPFR_RNDN)) << j;
    EXPECT_LE(std::fabs(dexpm1_ha_lo[j]), 0x1p-26) << j;
    mpfr_clear(v);
  }
}

TEST(DExpm1, AccuracyPerSlot) {
  std::mt19937_64 rng(31);
  std::vector<double> args = uniform<double>(rng, -745.0, 709.7, 100000);
  const std::vector<double> small = log_uniform<double>(rng, -1074, 3, 100000, true);
  args.insert(args.end(), small.begin(), small.end());
  const std::vector<double> mid = uniform<double>(rng, -1.0, 1.0, 50000);
  args.insert(args.end(), mid.begin(), mid.end());
  for (double p : {707.7032713517041, -707.7032713517041, 709.782712893384, 0.0,
                   0.0027076061740622863, -0.0027076061740622863})
    around(args, p, 300);
  check_accuracy(slot, args, mpfr_expm1, kBound, "dExpm1");
}

}  // namespace
