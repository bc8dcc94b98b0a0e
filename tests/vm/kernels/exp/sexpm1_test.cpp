// Float exp(x)-1 kernels: anchors with statuses, the range switches, the
// shared low- and high-accuracy slot, lengths, the tables against MPFR and
// accuracy over a strided sample of all floats (the whole set runs in the
// long sweep).
#include <cfloat>
#include <deque>
#include <string>

#include "tests/support/declared_bounds.h"
#include "tests/support/nan_positions.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/exp/expm1_long_calls.h"
#include "tests/vm/kernels/exp/one_element_checks.h"
#include "vm/kernels/exp/sexpm1_tables.h"

namespace {

using namespace vmtest;

Kernel<float> slot(int s) { return qor_zam_kernel_sExpm1_ttab[s]; }
constexpr float kInf = INFINITY;

// The bounds the family declares beside its kernels (the maxima of the
// all-floats sweep), which that sweep reads too.
// The enhanced-performance quadratic and one-part ln2/32 leave up to about
// 2^-15 relative error where r is largest.
const double (&kBound)[3] = vmtest::declared_slot_ulps("sExpm1");

TEST(SExpm1, CostTableAndSlots) {
  EXPECT_EQ(qor_zam_kernel_sExpm1_ctab[0], 13.0f);
  EXPECT_EQ(qor_zam_kernel_sExpm1_ctab[1], 13.0f);
  EXPECT_EQ(qor_zam_kernel_sExpm1_ctab[2], 6.0f);
  EXPECT_EQ(qor_zam_kernel_sExpm1_ttab[0], qor_zam_kernel_sExpm1_ttab[1]);
}

TEST(SExpm1, Anchors) {
  const struct {
    float x;
    float expected;  // bit for bit; NaN for "compare with MPFR"
    int32_t status;
  } anchors[] = {
      {0.0f, 0.0f, 0},
      {-0.0f, -0.0f, 0},
      {1e-30f, 1e-30f, 0},
      {-1e-30f, -1e-30f, 0},
      {-20.0f, -1.0f, 0},
      {-86.64339447021484f, -1.0f, 0},
      {-86.64340209960938f, -1.0f, 0},
      {-kInf, -1.0f, 0},
      {kInf, kInf, 0},
      {88.72283172607422f, NAN, 0},
      {87.0f, NAN, 0},
      {86.64339447021484f, NAN, 0},
      {88.72283935546875f, kInf, ZAM_STATUS_OVERFLOW},
      {1000.0f, kInf, ZAM_STATUS_OVERFLOW},
  };
  for (const auto& c : anchors) check_anchor(slot, -1, 1, c.x, c.expected, c.status, "vsExpm1", mpfr_expm1, kBound);
  // NaNs come back quiet, without report.
  check_float_nans_quieted(slot, 1, {0x7F800123u, 0xFFC00456u});
}

// A NaN comes back quieted at every position, for every length, in place or not.
TEST(SExpm1, NaNAtEveryPosition) {
  for (int s = 0; s < 3; ++s) check_nan_positions_quieted(slot(s), {0.5f, -3.25f, 1e-5f}, slot_name(s));
}

// Subnormal arguments give themselves, or a zero of their sign when the mode
// reads them as zero.
TEST(SExpm1, DenormalModes) {
  check_tiny_gives_itself(slot, 1);
}

TEST(SExpm1, LengthsAndInPlace) {
  std::mt19937_64 rng(3);
  std::vector<float> pool = uniform<float>(rng, -90.0, 90.0, 19);
  pool[1] = 100.0f;
  pool[6] = NAN;
  pool[12] = 89.0f;
  pool[15] = -kInf;
  pool[17] = 1e-20f;
  for (int s = 0; s < 3; ++s) {
    std::vector<int32_t> overflowing;
    for (int i = 0; i < 19; ++i)
      if (pool[i] > 88.72283172607422f) overflowing.push_back(i);
    check_lengths(slot(s), pool, overflowing, slot_name(s));
  }
}

// Long calls of every slot: runs of ordinary arguments (both signs, from
// tiny to near the vector bound) broken at chosen places by arguments the
// scalar routine takes (a NaN, the infinities, arguments beyond the vector
// bound on both sides, one that overflows) and by subnormals, in every
// alignment, apart and in place, in both denormal modes, with lengths on
// both sides of the 32 elements from which the high-accuracy kernel holds
// steps. Every result is checked against MPFR within the slot's bound (a
// NaN argument against a NaN result), and the overflows are the only
// reports, in index order.
TEST(SExpm1, LongCallsBrokenBySpecials) {
  using Case = BrokenRun<float>;
  const float nan = fbits(0x7FC00000u);
  const std::vector<Case> cases = {
      {160, {}, "clean throughout"},
      {160, {{40, 100.0f}}, "an overflow inside a run"},
      {160, {{16, nan}}, "a NaN at the start of the third step"},
      {160, {{15, kInf}, {95, 87.5f}}, "an infinity ending a step, beyond the bound later"},
      {160, {{47, 1e-40f}, {48, -1e-41f}, {100, -90.0f}}, "subnormals in consecutive steps, -1 later"},
      {160, {{0, nan}, {159, -kInf}}, "the first and the last element"},
      {163, {{161, 89.0f}}, "in the elements after the last step"},
      {47, {{20, -100.0f}, {21, 88.72283935546875f}}, "one step after a routine's lanes"},
      {33, {}, "just above the short calls"},
      {32, {{3, -kInf}, {31, 200.0f}}, "the first held length"},
      {31, {{30, 1e38f}}, "the longest short call"},
      {41, {{8, 88.0f}, {9, 86.7f}, {10, -86.7f}, {11, 1e-30f}}, "a whole step beside the bound"},
  };
  // Ordinary arguments stay below 86 in magnitude, within the vector range,
  // so that the blocks without a break are clean and take the held steps.
  auto ordinary = [](int32_t i) {
    static const float kScales[] = {1e-6f, 0.004f, 0.011f, 0.3f, 1.0f, 7.0f, 20.0f, 48.0f, 0.0f};
    const float x = (1.0f + static_cast<float>((i * 37) % 101) / 128.0f) * kScales[i % 9];
    return (i & 1) ? -x : x;
  };
  check_expm1_long_calls(slot, kBound, cases, ordinary, 88.72283172607422f);
}

// Each class of argument the kernels treat apart (a quiet and a signalling
// NaN, both infinities, beyond the vector bound on both sides, an overflow,
// subnormals, both zeros), alone at every position of calls of one block of
// sixteen and of two blocks (the shortest held call) and one past them. The
// ordinary arguments around it include those where n = round(x 64/ln2) is
// zero from below (x 64/ln2 in [-1/2, 0), as far as the tie) and small
// values of both signs, so that a zero n of either sign meets every
// position too. Every result against MPFR within the slot's bound.
TEST(SExpm1, EachSpecialClassAtEveryPositionOfOneAndTwoBlocks) {
  using Case = BrokenRun<float>;
  const struct {
    float value;
    const char* what;
  } classes[] = {
      {fbits(0x7FC00000u), "a quiet NaN"},      {fbits(0xFFA00001u), "a signalling NaN"},
      {kInf, "+inf"},                            {-kInf, "-inf"},
      {86.7f, "just beyond the vector bound"},   {-86.7f, "just below minus the bound"},
      {88.72283935546875f, "the first overflow"}, {fbits(0x00000001u), "the least subnormal"},
      {fbits(0x807FFFFFu), "the largest negative subnormal"},
      {0.0f, "+0"},                              {-0.0f, "-0"},
  };
  std::deque<std::string> names;
  std::vector<Case> cases;
  for (int32_t n : {16, 17, 32, 33})
    for (const auto& c : classes)
      for (int32_t at = 0; at < n; ++at) {
        names.push_back(std::string(c.what) + " at " + std::to_string(at) + " of " + std::to_string(n));
        cases.push_back({n, {{at, c.value}}, names.back().c_str()});
      }
  auto ordinary = [](int32_t i) {
    static const float kValues[] = {-0.003f, 0.25f, -0x1.62e42ep-8f, -7.5f, 1e-6f, 40.0f, -0x1.62e430p-8f,
                                    0.0054f, -1e-7f, 3.0f, -60.0f, -0x1.0p-9f, 80.0f, -0.0005f};
    return kValues[i % 14];
  };
  check_expm1_long_calls(slot, kBound, cases, ordinary, 88.72283172607422f);
}

// The long calls' block loop holds the two steps of one block while the
// next block's front halves run, and leaves at a block with a lane for the
// scalar routine (storing what it holds first) or at the last whole block,
// after an odd or an even number of blocks; the walk then settles that
// block and enters the loop again. A special at the first or the last
// element of each block of calls of two to nine blocks (and beyond the last
// block), alone or in two blocks in a row, against MPFR within the slot's
// bound, apart and in place at four offsets.
TEST(SExpm1, LongCallsLeavingTheBlockLoopAtEveryBlock) {
  using Case = BrokenRun<float>;
  const float nan = fbits(0x7FC00000u);
  std::deque<std::string> names;
  std::vector<Case> cases;
  for (int32_t blocks = 2; blocks <= 9; ++blocks) {
    const int32_t n = 16 * blocks + (blocks % 3);
    names.push_back(std::to_string(n) + " clean");
    cases.push_back({n, {}, names.back().c_str()});
    for (int32_t b = 0; b < blocks; ++b) {
      names.push_back("a NaN first in block " + std::to_string(b) + " of " + std::to_string(n));
      cases.push_back({n, {{16 * b, nan}}, names.back().c_str()});
      names.push_back("an overflow last in block " + std::to_string(b) + " of " + std::to_string(n));
      cases.push_back({n, {{16 * b + 15, 100.0f}}, names.back().c_str()});
      if (b + 1 < blocks) {
        names.push_back("blocks " + std::to_string(b) + " and " + std::to_string(b + 1) + " of " +
                        std::to_string(n) + " beyond the bound");
        cases.push_back({n, {{16 * b + 7, -90.0f}, {16 * b + 24, 87.0f}}, names.back().c_str()});
      }
    }
  }
  // Ordinary arguments stay below 77 in magnitude, so that the blocks
  // without a break are clean and take the loop.
  auto ordinary = [](int32_t i) {
    static const float kValues[] = {0.7f, -3.25f, 1e-5f, -0.02f, 60.0f, -70.0f, 0.0f, 12.5f, -1e-8f, 0.0104f, -40.0f};
    return kValues[i % 11] * (1.0f + static_cast<float>(i % 7) / 64.0f);
  };
  check_expm1_long_calls(slot, kBound, cases, ordinary, 88.72283172607422f);
}

// The long calls' block loop has two ways: one for blocks whose every
// argument is at least 2^-7 in magnitude (n is never 0 there), one for the
// other clean blocks; after a block of the second kind the loop takes a run
// of them on the second way (four blocks, or more when the first way has
// just stopped again soon), then the first way again. Ordinary arguments at
// least 2^-7 in magnitude (2^-7 itself among them, both signs), broken by
// small ones (both zeros, the float below 2^-7, ones where n is 0 at the
// tie from below, subnormals) at the first or last element of each block,
// in runs of blocks and every other block, beside the scalar routine's
// lanes, in calls of two to forty blocks, against MPFR within the slot's
// bound; a zero argument (a subnormal one under flush) gives that zero with
// its sign.
TEST(SExpm1, LongCallsBetweenTheTwoWaysOfTheBlockLoop) {
  using Case = BrokenRun<float>;
  const float nan = fbits(0x7FC00000u);
  const float smalls[] = {-0.0f, 0x1.fffffep-8f, -0x1.62e42ep-8f, 0.0f, 1e-30f, fbits(0x807FFFFFu), -0x1.fffffep-8f};
  std::deque<std::string> names;
  std::vector<Case> cases;
  int32_t k = 0;
  const auto small = [&] { return smalls[k++ % 7]; };
  const auto add = [&](int32_t n, std::vector<Break<float>> breaks, std::string what) {
    names.push_back(what + " of " + std::to_string(n));
    cases.push_back({n, std::move(breaks), names.back().c_str()});
  };
  for (int32_t blocks : {2, 3, 4, 5, 6, 7, 8, 9, 12, 24, 40}) {
    const int32_t n = 16 * blocks + (blocks % 3);
    add(n, {}, "clean");
    for (int32_t b = 0; b < blocks && blocks <= 9; ++b) {
      add(n, {{16 * b, small()}}, "small first in block " + std::to_string(b));
      add(n, {{16 * b + 15, small()}}, "small last in block " + std::to_string(b));
      if (b + 1 < blocks)
        add(n, {{16 * b + 9, small()}, {16 * b + 16, nan}}, "small in block " + std::to_string(b) + ", a NaN next");
    }
    for (int32_t run = 1; run < blocks; run += 3) {
      std::vector<Break<float>> breaks;
      for (int32_t b = 0; b < run; ++b) breaks.push_back({16 * b + (b * 5) % 16, small()});
      add(n, breaks, "small in blocks 0 to " + std::to_string(run - 1));
      breaks.push_back({16 * run + 3, 100.0f});
      add(n, breaks, "small in blocks 0 to " + std::to_string(run - 1) + ", an overflow next");
    }
    std::vector<Break<float>> every_other, rare;
    for (int32_t b = 1; b < blocks; b += 2) every_other.push_back({16 * b + 7, small()});
    add(n, every_other, "small in every other block");
    for (int32_t b = 0; b < blocks; b += 5) rare.push_back({16 * b + (b % 16), small()});
    if (blocks > 6) rare.push_back({16 * 6 + 2, -90.0f});
    add(n, rare, "small in every fifth block");
  }
  auto ordinary = [](int32_t i) {
    static const float kValues[] = {0x1p-7f, -0.3f, 1.5f, -0x1p-7f, 20.0f, -60.0f, 0x1.000002p-7f,
                                    -7.25f,  79.0f, -0.0104f, 0.011f, -79.5f, 3.0f};
    return kValues[i % 13] * (1.0f + static_cast<float>(i % 5) / 256.0f);
  };
  check_expm1_long_calls(slot, kBound, cases, ordinary, 88.72283172607422f);
  // expm1(+-0) = +-0: the sign of each zero result.
  for (int s = 0; s < 3; ++s)
    for (const Case& c : cases)
      for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}})
        for (bool in_place : {false, true}) {
          Placement<float> p(c.n, 1, in_place);
          const std::vector<float> x0 = broken_run_arguments(c, ordinary);
          std::copy(x0.begin(), x0.end(), p.a);
          {
            Recording rec(denormals);
            slot(s)(c.n, p.a, p.r);
          }
          const bool flush = denormals == ZAM_DENORMALS_FLUSH;
          for (int32_t i = 0; i < c.n; ++i) {
            if (x0[i] == 0.0f || (flush && std::fpclassify(x0[i]) == FP_SUBNORMAL)) {
              EXPECT_EQ(bits(p.r[i]), bits(std::copysign(0.0f, x0[i])))
                  << slot_name(s) << " " << c.what << (flush ? " flush" : "") << " i=" << i;
            }
          }
        }
}

TEST(SExpm1, Tables) {
  using namespace qor_vm::exp_tables;
  mpfr_t v;
  mpfr_init2(v, 200);
  for (int j = 0; j < 32; ++j) {
    mpfr_set_si(v, j, MPFR_RNDN);
    mpfr_div_si(v, v, 32, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    EXPECT_EQ(sexpm1_ep_fractions[j] | 0x3F800000u, bits(mpfr_get_flt(v, MPFR_RNDN))) << j;
  }
  for (int j = 0; j < 64; ++j) {
    const uint32_t hi = sexpm1_ha_pairs[2 * j];
    EXPECT_EQ(hi & 0xFFF, 0u) << j;
    const float one_hi = fbits(hi | 0x3F800000u);
    mpfr_set_si(v, j, MPFR_RNDN);
    mpfr_div_si(v, v, 64, MPFR_RNDN);
    mpfr_exp2(v, v, MPFR_RNDN);
    mpfr_sub_d(v, v, one_hi, MPFR_RNDN);
    EXPECT_LE(std::fabs(mpfr_get_d(v, MPFR_RNDN)), 0x1p-12) << j;  // hi rounded to nearest
    EXPECT_EQ(sexpm1_ha_pairs[2 * j + 1], bits(mpfr_get_flt(v, MPFR_RNDN))) << j;
  }
  mpfr_clear(v);
}

TEST(SExpm1, AccuracyStridedSample) {
  std::vector<float> args;
  for (uint64_t u = 0; u < 0x100000000ull; u += 16381) {
    const float x = fbits(static_cast<uint32_t>(u));
    if (std::fabs(x) <= 100.0f) args.push_back(x);
  }
  for (float p : {0.0f, 86.64339447021484f, -86.64339447021484f, 88.72283172607422f,
                  0.005415f, -0.005415f, 0.0108f, -0.0108f, 1.0f, -1.0f})
    around(args, p, 300);
  check_accuracy(slot, args, mpfr_expm1, kBound, "sExpm1");
}

}  // namespace
