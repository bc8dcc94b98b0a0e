// Float exponential kernels: anchors with statuses, special lanes, lengths,
// and accuracy per slot over a strided sample of all floats (the whole set
// runs in the long sweep; the shared table: tests/vm/shared/exp).
#include <cfloat>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/nan_positions.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"

namespace {

using namespace vmtest;

Kernel<float> slot(int s) { return qor_zam_kernel_sExp_ttab[s]; }
constexpr float kInf = INFINITY;

TEST(SExp, CostTable) {
  EXPECT_EQ(qor_zam_kernel_sExp_ctab[0], 4.6f);
  EXPECT_EQ(qor_zam_kernel_sExp_ctab[1], 5.68f);
  EXPECT_EQ(qor_zam_kernel_sExp_ctab[2], 3.3f);
}

struct Anchor {
  int slot;  // -1: every slot
  float x;
  float expected;  // compared bit for bit; NaN: only the class is checked
  int32_t status;
};

TEST(SExp, Anchors) {
  const float first_overflow = 88.72283935546875f;
  const Anchor anchors[] = {
      {-1, 0.0f, 1.0f, 0},
      {-1, -0.0f, 1.0f, 0},
      {0, 88.72283172607422f, 3.402798924669668e+38f, 0},
      {2, 88.72283172607422f, 3.402798924669668e+38f, 0},
      {1, 88.72283172607422f, 3.402798519021476e+38f, 0},
      {-1, first_overflow, kInf, ZAM_STATUS_OVERFLOW},
      {-1, 1000.0f, kInf, ZAM_STATUS_OVERFLOW},
      {0, -103.97207641601562f, 0x1p-149f, ZAM_STATUS_UNDERFLOW},
      {2, -103.97207641601562f, 0x1p-149f, ZAM_STATUS_UNDERFLOW},
      {1, -103.97207641601562f, 0.0f, ZAM_STATUS_UNDERFLOW},
      {-1, next_down(-103.97207641601562f), 0.0f, ZAM_STATUS_UNDERFLOW},
      {-1, -1000.0f, 0.0f, ZAM_STATUS_UNDERFLOW},
      {-1, kInf, kInf, 0},
      {-1, -kInf, 0.0f, 0},
  };
  for (const Anchor& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      if (c.slot >= 0 && c.slot != s) continue;
      Recording rec;
      const float y = run_one(slot(s), c.x);
      EXPECT_EQ(bits(y), bits(c.expected)) << slot_name(s) << " x=" << c.x << " got " << y;
      if (c.status == 0) {
        EXPECT_TRUE(reports().empty());
      } else {
        ASSERT_EQ(reports().size(), 1u) << slot_name(s) << " x=" << c.x;
        EXPECT_EQ(reports()[0].status, c.status);
        EXPECT_EQ(reports()[0].name, "vsExp");
      }
    }
  }
}

// The subnormal switch: -87.33654022216797 stays normal without status, the
// next float down is subnormal with status 4; both accurate.
TEST(SExp, SubnormalSwitch) {
  for (int s = 0; s < 3; ++s) {
    {
      Recording rec;
      const float y = run_one(slot(s), -87.33654022216797f);
      EXPECT_GE(y, FLT_MIN) << slot_name(s);
      EXPECT_TRUE(reports().empty());
    }
    for (float x : {-87.3365478515625f, -95.0f, -103.0f}) {
      Recording rec;
      const float y = run_one(slot(s), x);
      EXPECT_LT(y, FLT_MIN);
      // Subnormal results are rounded twice in the scalar routine.
      EXPECT_LT(qor_test::ulp_error_unary(y, x, mpfr_exp), 1.02) << slot_name(s) << " " << x;
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].status, ZAM_STATUS_UNDERFLOW);
    }
    {
      Recording rec(ZAM_DENORMALS_FLUSH);
      EXPECT_EQ(bits(run_one(slot(s), -95.0f)), 0u) << slot_name(s);
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].status, ZAM_STATUS_UNDERFLOW);
    }
  }
}

TEST(SExp, NaNsAreQuieted) {
  check_float_nans_quieted(slot, 0, {0x7F800123u, 0x7FC00456u, 0xFF800001u});
}

// A NaN comes back quieted at every position, for every length, in place or not.
TEST(SExp, NaNAtEveryPosition) {
  for (int s = 0; s < 3; ++s) check_nan_positions_quieted(slot(s), {0.5f, -3.25f, 10.0f}, slot_name(s));
}

TEST(SExp, OneSpecialInAStep) {
  std::mt19937_64 rng(1);
  const std::vector<float> ordinary = uniform<float>(rng, -87.0, 87.0, 16);
  for (int s = 0; s < 3; ++s) {
    const std::vector<float> plain = run(slot(s), ordinary);
    for (float special : {kInf, 88.0f, -90.0f}) {
      for (int pos : {0, 5, 15}) {
        std::vector<float> args = ordinary;
        args[pos] = special;
        Recording rec;
        const std::vector<float> out = run(slot(s), args);
        for (int i = 0; i < 16; ++i) {
          if (i == pos) continue;
          EXPECT_EQ(bits(out[i]), bits(plain[i])) << slot_name(s) << " pos " << pos;
        }
        EXPECT_EQ(reports().size(), special == -90.0f ? 1u : 0u);
      }
    }
  }
}

TEST(SExp, LengthsAndInPlace) {
  std::mt19937_64 rng(8);
  std::vector<float> pool = uniform<float>(rng, -110.0, 95.0, 33);
  for (float& x : pool)
    if (x > 88.0f || x < -87.0f) x = 1.5f;
  pool[4] = NAN;
  pool[10] = 100.0f;
  pool[17] = -95.0f;
  pool[31] = -200.0f;
  for (int s = 0; s < 3; ++s) check_lengths(slot(s), pool, {10, 17, 31}, slot_name(s));
}

// The bounds the family declares beside its kernels, which the all-floats
// sweep reads too (the enhanced-performance cubic keeps about 12 correct
// bits).
const double (&kBound)[3] = vmtest::declared_slot_ulps("sExp");

// Each case's run of ordinary arguments, broken where the case says,
// through every slot in both denormal modes, at four offsets, apart and in
// place. Every result is checked against MPFR within the slot's bound (a
// NaN argument against a NaN result, a subnormal result flushed to zero
// under flush-to-zero), and the overflows and underflows are the reports,
// in index order.
template <typename Ordinary>
void check_long_calls(const std::vector<BrokenRun<float>>& cases, Ordinary ordinary) {
  for (int s = 0; s < 3; ++s)
    for (const BrokenRun<float>& c : cases)
      for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}})
        for (int32_t offset = 0; offset < 4; ++offset)
          for (bool in_place : {false, true}) {
            Placement<float> p(c.n, offset, in_place);
            float* x = p.a;
            float* r = p.r;
            const std::vector<float> x0 = broken_run_arguments(c, ordinary);
            std::copy(x0.begin(), x0.end(), x);
            std::vector<Report> got;
            {
              Recording rec(denormals);
              slot(s)(c.n, x, r);
              got = reports();
            }
            const bool flush = denormals == ZAM_DENORMALS_FLUSH;
            std::vector<std::pair<int32_t, int32_t>> expected;  // index, status
            for (int32_t i = 0; i < c.n; ++i) {
              const float xi = x0[i];
              const std::string where = std::string(slot_name(s)) + " " + c.what + (flush ? " flush" : "") +
                                        " offset " + std::to_string(offset) + (in_place ? " in place" : "") +
                                        " i=" + std::to_string(i) + " x=" + std::to_string(xi);
              if (std::isnan(xi)) {
                EXPECT_TRUE(std::isnan(r[i])) << where;
                continue;
              }
              if (xi > 88.72283172607422f && xi != kInf) expected.push_back({i, ZAM_STATUS_OVERFLOW});
              if (xi < -87.33654022216797f && xi != -kInf) expected.push_back({i, ZAM_STATUS_UNDERFLOW});
              if (flush && xi < -87.33654022216797f && r[i] == 0.0f) continue;
              EXPECT_LE(qor_test::ulp_error_unary(r[i], xi, mpfr_exp), kBound[s]) << where << " r=" << r[i];
            }
            ASSERT_EQ(got.size(), expected.size()) << slot_name(s) << " " << c.what;
            for (size_t k = 0; k < got.size(); ++k) {
              EXPECT_EQ(got[k].index, expected[k].first) << slot_name(s) << " " << c.what;
              EXPECT_EQ(got[k].status, expected[k].second) << slot_name(s) << " " << c.what;
            }
          }
}

// Long calls of every slot on both sides of the 32 elements from which the
// high-accuracy kernel fetches its table rows through the general
// registers: every row of the table (n mod 128 runs through all values)
// and both signs, broken at chosen places by arguments that leave the
// vector path (a NaN, the infinities, an overflow, subnormal and zero
// results), in every alignment, apart and in place, in both denormal modes,
// checked as check_long_calls says.
TEST(SExp, LongCallsAcrossTheRowSwitch) {
  using Case = BrokenRun<float>;
  const float nan = fbits(0x7FC00000u);
  const std::vector<Case> cases = {
      {300, {}, "clean throughout"},
      {300, {{40, 100.0f}, {41, -95.0f}}, "an overflow and a subnormal result inside a run"},
      {160, {{16, nan}, {63, -kInf}, {64, kInf}}, "a NaN, then the infinities across a block's end"},
      {163, {{0, -110.0f}, {162, 89.0f}}, "the first and the last element"},
      {33, {}, "just above the short calls"},
      {32, {{3, -100.0f}, {31, 200.0f}}, "the first long length"},
      {31, {{30, -88.0f}}, "the longest short call"},
      {30, {}, "a short call"},
  };
  // x = (i + 0.37) ln2/128 - 60: n = round(x 128/ln2) steps by one, so the
  // rows run through every index, on both sides of 0.
  auto ordinary = [](int32_t i) {
    return static_cast<float>((i % 256 + 0.37) * 0.005415212348111709 - 0.7 + (i / 256) * 1.3);
  };
  check_long_calls(cases, [&](int32_t i) { return ordinary(i) * (i % 3 == 0 ? 60.0f : 1.0f); });
}

// The long calls' block loop takes runs of blocks of sixteen, each block's
// first vector begun before the block before it is stored, and leaves at a
// block with a lane beyond the bound (storing the block before it first) or
// at the last whole block; the walk then settles that block and enters the
// loop again, and the elements after the last block (none to three past a
// vector) take the shorter calls' way. A special at the first or the last
// element of each block of calls of two to nine blocks, alone or in two
// blocks in a row, arguments just inside and just beyond the bound, checked
// as check_long_calls says.
TEST(SExp, LongCallsLeavingTheBlockLoopAtEveryBlock) {
  using Case = BrokenRun<float>;
  const float nan = fbits(0x7FC00000u);
  const float bound = 87.33654022216797f;
  const float beyond = std::nextafter(bound, kInf);
  std::deque<std::string> names;
  std::vector<Case> cases;
  for (int32_t blocks = 2; blocks <= 9; ++blocks) {
    const int32_t n = 16 * blocks + (blocks % 4) + (blocks % 4 == 3 ? 4 : 0);
    names.push_back(std::to_string(n) + " clean");
    cases.push_back({n, {}, names.back().c_str()});
    names.push_back(std::to_string(n) + " at the bound throughout the first block");
    cases.push_back({n, {{0, bound}, {5, -bound}, {10, bound}, {15, -bound}}, names.back().c_str()});
    for (int32_t b = 0; b < blocks; ++b) {
      const std::string at = " in block " + std::to_string(b) + " of " + std::to_string(n);
      names.push_back("a NaN first" + at);
      cases.push_back({n, {{16 * b, nan}}, names.back().c_str()});
      names.push_back("an overflow last" + at);
      cases.push_back({n, {{16 * b + 15, 100.0f}}, names.back().c_str()});
      names.push_back("just beyond the bound, then -inf," + at);
      cases.push_back({n, {{16 * b + 6, beyond}, {16 * b + 9, -kInf}}, names.back().c_str()});
      if (b + 1 < blocks) {
        names.push_back("subnormal results in blocks " + std::to_string(b) + " and " + std::to_string(b + 1) +
                        " of " + std::to_string(n));
        cases.push_back({n, {{16 * b + 7, -95.0f}, {16 * b + 24, -beyond}}, names.back().c_str()});
      }
    }
    names.push_back("an overflow in the elements after the blocks of " + std::to_string(n));
    cases.push_back({n, {{n - 1, 89.0f}}, names.back().c_str()});
  }
  // Ordinary arguments inside the bound, of both signs, tiny to large, and
  // through every row of the table, so that the blocks without a break are
  // clean and take the loop.
  auto ordinary = [](int32_t i) {
    static const float kValues[] = {0.7f, -3.25f, 1e-5f, -0.02f, 60.0f, -70.0f, 0.0f, 12.5f, -1e-8f, 86.5f, -86.6f};
    return kValues[i % 11] * (1.0f + static_cast<float>(i % 128) / 16384.0f);
  };
  check_long_calls(cases, ordinary);
}

TEST(SExp, AccuracyStridedSample) {
  std::vector<float> args;
  for (uint64_t u = 0; u < (1ull << 32); u += 16381) {
    const float x = fbits(static_cast<uint32_t>(u));
    if (std::isfinite(x) && x > -104.0f && x < 89.0f) args.push_back(x);
  }
  for (float p : {87.33654022216797f, -87.33654022216797f, 88.72283172607422f,
                  -103.27893829345703f, -103.97207641601562f, 0.0f})
    around(args, p, 100);
  check_accuracy(slot, args, mpfr_exp, kBound, "sExp");
}

}  // namespace
