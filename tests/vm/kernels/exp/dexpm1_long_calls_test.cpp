// Double exp(x)-1, long calls with zeros and subnormals among ordinary
// arguments. The high-accuracy kernel takes runs of blocks of eight whose
// arguments are all within the vector bound through a pipeline of its own,
// zeros and subnormals included, and their results must keep the
// argument's sign there as elsewhere. The cases put such arguments at each
// lane of a block deep in a run, in consecutive blocks, in the first and
// the last block and in the elements after the last block; the ordinary
// arguments are all normal and within the bound, so that every block goes
// in a run but where a case breaks it. Every slot, both denormal modes,
// four offsets, apart and in place.
//
// References: for a zero or subnormal argument e^x - 1 rounds to x itself
// (x^2/2 is far below half an ulp of x), and under flush-to-zero a
// subnormal argument reads as a zero of its sign: those results are checked
// bit for bit. Every other result is checked against MPFR within the slot's
// bound, its sign against the argument's, and no call reports anything.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/exp/broken_run_call.h"

namespace {

using namespace vmtest;

Kernel<double> slot(int s) { return qor_zam_kernel_dExpm1_ttab[s]; }

// The measured maximum errors of the slots (LA, HA, EP), as in the family's
// other tests.
constexpr double kBound[3] = {0.58, 0.58, 5.2e6};

uint64_t encoding(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
double from_encoding(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

TEST(DExpm1LongCalls, ZerosAndSubnormalsInsideRuns) {
  using Case = BrokenRun<double>;
  const double zero = 0.0, minus_zero = -0.0;
  const double sub_min = from_encoding(1), sub_max = from_encoding(0x000FFFFFFFFFFFFFull);
  const double normal_min = from_encoding(0x0010000000000000ull);
  const std::vector<Case> cases = {
      {400, {}, "normal throughout"},
      {400, {{160, minus_zero}}, "-0 at lane 0 of block 20"},
      {400, {{161, minus_zero}}, "-0 at lane 1 of block 20"},
      {400, {{162, zero}}, "+0 at lane 2 of block 20"},
      {400, {{163, minus_zero}}, "-0 at lane 3 of block 20"},
      {400, {{164, -sub_min}}, "-smallest subnormal at lane 4 of block 20"},
      {400, {{165, sub_max}}, "largest subnormal at lane 5 of block 20"},
      {400, {{166, -sub_max}}, "-largest subnormal at lane 6 of block 20"},
      {400, {{167, minus_zero}}, "-0 at lane 7 of block 20"},
      {400, {{168, minus_zero}, {183, -1e-310}, {184, -5e-324}}, "three blocks in a row after a run"},
      {400,
       {{200, normal_min}, {201, -normal_min}, {202, std::nextafter(normal_min, 1.0)}, {203, -2.5e-308}},
       "the smallest normals deep in a run"},
      {1000, {{0, minus_zero}, {999, minus_zero}}, "the first and the last element"},
      {64, {{63, -sub_min}}, "the last lane of the last block"},
      {72, {{64, minus_zero}}, "the last block after a run"},
      {403, {{401, minus_zero}, {402, -1e-320}}, "the elements after the last block"},
      {33, {{32, minus_zero}}, "just above the short calls"},
      {160, {{8, minus_zero}, {40, -1e-315}, {41, 708.5}, {120, minus_zero}}, "among a run of one block and a lane beyond the bound"},
  };
  // Normal arguments within the vector bound, both signs, from where the
  // reduction is zero (n = 0) up to 704 in magnitude.
  auto ordinary = [](int32_t i) {
    static const double kScales[] = {1e-300, 1e-12, 0.002, 0.0054, 0.3, 1.0, 7.0, 40.0, 300.0, 640.0};
    const double x = (1.0 + static_cast<double>((i * 37) % 101) / 1000.0) * kScales[i % 10];
    return (i & 1) ? -x : x;
  };
  for (int s = 0; s < 3; ++s)
    for (const Case& c : cases)
      for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}})
        for (int32_t offset = 0; offset < 4; ++offset)
          for (bool in_place : {false, true}) {
            Placement<double> p(c.n, offset, in_place);
            const auto [x0, got] = call_broken_run(slot(s), denormals, c, ordinary, p);
            const bool flush = denormals == ZAM_DENORMALS_FLUSH;
            for (int32_t i = 0; i < c.n; ++i) {
              const double x = x0[i];
              const std::string where = std::string(slot_name(s)) + " " + c.what + (flush ? " flush" : "") + " offset " +
                                        std::to_string(offset) + (in_place ? " in place" : "") + " i=" + std::to_string(i);
              if (std::fpclassify(x) == FP_ZERO || std::fpclassify(x) == FP_SUBNORMAL) {
                const double expected = flush ? std::copysign(0.0, x) : x;
                EXPECT_EQ(encoding(p.r[i]), encoding(expected)) << where << " x=" << x << " r=" << p.r[i];
              } else {
                EXPECT_EQ(std::signbit(p.r[i]), std::signbit(x)) << where << " x=" << x << " r=" << p.r[i];
                EXPECT_LE(qor_test::ulp_error_unary(p.r[i], x, mpfr_expm1), kBound[s])
                    << where << " x=" << x << " r=" << p.r[i];
              }
            }
            EXPECT_TRUE(got.empty()) << slot_name(s) << " " << c.what;
          }
}

// The pipeline's passes leave out the error of -1 + Th where every argument
// of two consecutive blocks is within 19 in magnitude (there that sum is
// exact), and the masks and sign of the lanes whose n is zero where no such
// lane is among them. The cases move arguments beyond 19 (from 19.5 to 40
// in magnitude, where the sum's error changes the result) and arguments
// whose n is zero through the blocks of runs of arguments within 19: one
// lane of a block at each place, whole blocks in turn, every other block,
// the edges 19 and the next double out, and the first and last blocks.
TEST(DExpm1LongCalls, ExactSumAndZeroReductionBlocksInsideRuns) {
  using Case = BrokenRun<double>;
  const double edge = 19.0, beyond = std::nextafter(19.0, 20.0);
  auto wide = [](int32_t i) {
    const double x = 19.5 + static_cast<double>((i * 53) % 997) * 0.0206;
    return (i % 3 == 0) ? x : -x;
  };
  auto blocks_of = [&](int32_t first, int32_t last, int32_t step, auto&& value) {
    std::vector<Break<double>> b;
    for (int32_t k = first; k <= last; k += step)
      for (int32_t lane = 0; lane < 8; ++lane) b.push_back({8 * k + lane, value(8 * k + lane)});
    return b;
  };
  std::vector<Case> cases = {
      {400, {}, "within 19 throughout"},
      {400, blocks_of(10, 40, 1, wide), "blocks 10 to 40 beyond 19"},
      {400, blocks_of(4, 44, 2, wide), "every other block beyond 19"},
      {400, blocks_of(4, 44, 3, wide), "every third block beyond 19"},
      {400, blocks_of(0, 49, 1, wide), "every block beyond 19"},
      {400, blocks_of(6, 30, 2, [](int32_t i) { return (i & 1) ? -0.001 : 0.0015; }), "every other block with n = 0"},
      {400, blocks_of(6, 30, 3, [](int32_t i) { return (i & 1) ? -0.0 : 1e-310; }), "every third block zeros and subnormals"},
      {400, {{0, -25.0}, {399, -25.0}}, "the first and the last element beyond 19"},
      {400, {{8, edge}, {17, -edge}, {26, beyond}, {35, -beyond}, {44, -beyond}, {45, 0.001}}, "the edges"},
  };
  for (int32_t lane = 0; lane < 8; ++lane) {
    cases.push_back({400, {{160 + lane, wide(lane)}}, "one lane of block 20 beyond 19"});
    cases.push_back({400, {{160 + lane, -0.002}}, "one lane of block 20 with n = 0"});
    cases.push_back({400, {{160 + lane, -0.0}, {168 + (lane + 3) % 8, -31.0}}, "-0 then a lane beyond 19 in the next block"});
  }
  // Mixed blocks: beyond 19 and n = 0 in one block and in alternate ones.
  {
    std::vector<Break<double>> b = blocks_of(8, 40, 2, wide);
    for (int32_t k = 9; k <= 41; k += 4) b.push_back({8 * k + 3, -0.0005});
    for (int32_t k = 8; k <= 40; k += 6) b.push_back({8 * k + 5, 0.0});
    cases.push_back({400, b, "beyond 19 and n = 0 mixed"});
  }
  // Within 19: both signs, from where n = 0 ends up to the edge.
  auto ordinary = [](int32_t i) {
    static const double kScales[] = {0.003, 0.02, 0.3, 1.0, 2.7, 7.0, 12.0, 17.5, 18.9, 9.0};
    const double x = std::min(19.0, (1.0 + static_cast<double>((i * 37) % 101) / 1000.0) * kScales[i % 10]);
    return (i & 1) ? -x : x;
  };
  for (int s = 0; s < 3; ++s)
    for (const Case& c : cases)
      for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}})
        for (int32_t offset = 0; offset < 4; ++offset)
          for (bool in_place : {false, true}) {
            Placement<double> p(c.n, offset, in_place);
            const auto [x0, got] = call_broken_run(slot(s), denormals, c, ordinary, p);
            const bool flush = denormals == ZAM_DENORMALS_FLUSH;
            for (int32_t i = 0; i < c.n; ++i) {
              const double x = x0[i];
              const std::string where = std::string(slot_name(s)) + " " + c.what + (flush ? " flush" : "") + " offset " +
                                        std::to_string(offset) + (in_place ? " in place" : "") + " i=" + std::to_string(i);
              if (std::fpclassify(x) == FP_ZERO || std::fpclassify(x) == FP_SUBNORMAL) {
                const double expected = flush ? std::copysign(0.0, x) : x;
                EXPECT_EQ(encoding(p.r[i]), encoding(expected)) << where << " x=" << x << " r=" << p.r[i];
              } else {
                EXPECT_EQ(std::signbit(p.r[i]), std::signbit(x)) << where << " x=" << x << " r=" << p.r[i];
                EXPECT_LE(qor_test::ulp_error_unary(p.r[i], x, mpfr_expm1), kBound[s])
                    << where << " x=" << x << " r=" << p.r[i];
              }
            }
            EXPECT_TRUE(got.empty()) << slot_name(s) << " " << c.what;
          }
}

}  // namespace
