// Long calls of the float hyperbolic cosine and sine kernels: runs of
// ordinary arguments broken at chosen places by magnitudes the scalar
// routine takes (89, which it computes, and 95, which overflows and is
// reported), an infinity or a NaN, in every alignment of the arrays, in
// place and apart, with lengths on both sides of the 32 elements from which
// the high-accuracy kernels take their long calls' walks: sCosh's blocks of
// sixteen, then blocks of eight and four and the elements after the last
// block; sSinh's blocks of 32 before those of sixteen, broken in either half;
// and long runs of blocks of 32 broken at their first, last and middle
// blocks, one or several in a row.
// Every ordinary element is checked against a long double reference within
// the slot's declared bound, the special ones against their exact results,
// and the reports against the overflowing arguments, in index order.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;
using Case = BrokenRun<float>;

struct Family {
  const char* name;
  const Kernel<float>* table;
  long double (*reference)(long double);
  bool odd;  // an overflow keeps the argument's sign
};

long double cosh_reference(long double x) { return coshl(x); }
long double sinh_reference(long double x) { return sinhl(x); }

const Family kFamilies[] = {
    {"sCosh", qor_zam_kernel_sCosh_ttab, cosh_reference, false},
    {"sSinh", qor_zam_kernel_sSinh_ttab, sinh_reference, true},
};

// Ordinary arguments over (-12, 12), across the nodes and segments, none of
// them flagged.
float ordinary(int32_t i) { return static_cast<float>((i * 53) % 241) / 10.0f - 12.01f; }

const float kNan = fbits(0x7FC00000u);
constexpr float kOverflows = 95.0f;

// Blocks below are sCosh's sixteen / sSinh's 32 where the two differ.
const std::vector<Case> kCases = {
    {160, {}, "clean throughout"},
    {160, {{5, kOverflows}}, "an overflow in the first block"},
    {160, {{20, -kOverflows}}, "an overflow in the second block of sixteen / second half of the first of 32"},
    {160, {{40, 89.0f}, {41, kNan}}, "the scalar routine and a NaN in the third block of sixteen / second of 32"},
    {160, {{35, INFINITY}, {60, -kOverflows}}, "two blocks of sixteen after a clean one / both halves of one of 32"},
    {160, {{31, kOverflows}, {32, kOverflows}}, "the last of one block and the first of the next"},
    {160, {{0, -INFINITY}, {159, kOverflows}}, "the first and the last element"},
    {150, {{140, kOverflows}, {147, -89.0f}}, "in the shorter blocks after the last long one"},
    {96, {{70, kNan}, {90, kOverflows}}, "six blocks of sixteen / three of 32, two of them broken"},
    {64, {{63, -kOverflows}}, "the last element of four blocks of sixteen / two of 32"},
    {48, {{17, kOverflows}}, "three blocks of sixteen / one of 32 and one of sixteen"},
    {33, {{2, kOverflows}}, "just above the short calls"},
    {32, {{16, kOverflows}}, "the first long call"},
    {31, {{30, kOverflows}}, "the longest short call"},
    // Long runs of blocks of 32, which the low-accuracy and enhanced-performance
    // kernels take a run of clean blocks at a time, resuming after a broken one.
    {1000, {{250, kOverflows}}, "one broken block of 32 in a long run"},
    {1000, {{400, kNan}, {440, -kOverflows}, {470, INFINITY}}, "three broken blocks of 32 in a row in a long run"},
    {1000, {{33, 89.0f}, {995, -kOverflows}}, "the second block of 32 and the elements after the last one"},
    {1000, {{963, kOverflows}}, "the last block of 32 of a long run"},
    {1000, {{932, -89.0f}}, "the block before the last of a long run"},
    {520, {{100, kOverflows}, {228, kNan}, {356, -kOverflows}}, "every fourth block of 32 broken"},
};

void check_case(const Family& f, int s, const Case& c, int32_t offset, bool in_place) {
  Placement<float> p(c.n, offset, in_place);
  const std::vector<float> args = broken_run_arguments(c, ordinary);
  std::copy(args.begin(), args.end(), p.a);
  std::vector<int32_t> want_reports;
  for (int32_t i = 0; i < c.n; ++i)
    if (std::fabs(args[i]) == kOverflows) want_reports.push_back(i);
  const auto where = [&](int32_t i) {
    return std::string(f.name) + " " + slot_name(s) + ": " + c.what + ", offset " + std::to_string(offset) +
           (in_place ? " in place" : "") + ", i=" + std::to_string(i);
  };
  std::vector<int32_t> got_reports;
  {
    Recording rec;
    f.table[s](c.n, p.a, p.r);
    for (const Report& rep : reports()) {
      got_reports.push_back(rep.index);
      EXPECT_EQ(rep.status, ZAM_STATUS_OVERFLOW) << where(rep.index);
    }
  }
  const double bound = vmtest::declared_slot_ulps(f.name)[s];
  for (int32_t i = 0; i < c.n; ++i) {
    const float x = args[i];
    if (std::isnan(x)) {
      EXPECT_EQ(bits(p.r[i]), bits(x) | 0x00400000u) << where(i);
    } else if (std::fabs(x) >= kOverflows) {
      EXPECT_EQ(bits(p.r[i]), bits(f.odd ? std::copysign(INFINITY, x) : INFINITY)) << where(i);
    } else {
      EXPECT_LE(float_ulp_error(p.r[i], f.reference(static_cast<long double>(x))), bound) << where(i) << " x=" << x;
    }
  }
  EXPECT_EQ(got_reports, want_reports) << where(-1);
}

TEST(FloatCoshSinhLongCalls, RunsBrokenByFlaggedLanes) {
  for (const Family& f : kFamilies)
    for (int s = 0; s < 3; ++s)
      for (const Case& c : kCases)
        for_each_placement([&](int32_t offset, bool in_place) { check_case(f, s, c, offset, in_place); });
}

}  // namespace
