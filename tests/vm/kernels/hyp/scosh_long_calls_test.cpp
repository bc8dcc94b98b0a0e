// Long calls of the float hyperbolic cosine kernels: runs of ordinary
// arguments broken at chosen places by magnitudes the scalar routine takes
// (89, which it computes, and 95, which overflows and is reported), an
// infinity or a NaN, in every alignment of the arrays, in place and apart,
// with lengths on both sides of the 32 elements from which the
// high-accuracy kernel takes its long calls' walk, and breaks in its blocks
// of sixteen, in the blocks of eight and four after them and in the
// elements after the last block. Every ordinary element is checked against a
// long double reference within the slot's declared bound, the special ones
// against their exact results, and the reports against the overflowing
// arguments, in index order.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

// Ordinary arguments over (-12, 12), across the nodes, none of them
// flagged.
float ordinary(int32_t i) { return static_cast<float>((i * 53) % 241) / 10.0f - 12.01f; }

struct Break {
  int32_t at;
  float value;
};

struct Case {
  int32_t n;
  std::vector<Break> breaks;
  const char* what;
};

const float kNan = fbits(0x7FC00000u);
constexpr float kOverflows = 95.0f;

const std::vector<Case> kCases = {
    {160, {}, "clean throughout"},
    {160, {{5, kOverflows}}, "an overflow in the first block of sixteen"},
    {160, {{20, -kOverflows}}, "an overflow in the second block of sixteen"},
    {160, {{40, 89.0f}, {41, kNan}}, "the scalar routine and a NaN in the third block of sixteen"},
    {160, {{35, INFINITY}, {60, -kOverflows}}, "two blocks of sixteen, one of them after a clean one"},
    {160, {{31, kOverflows}, {32, kOverflows}}, "the last of one block and the first of the next"},
    {160, {{0, -INFINITY}, {159, kOverflows}}, "the first and the last element"},
    {150, {{140, kOverflows}, {147, -89.0f}}, "in the blocks of eight and less after the last one of sixteen"},
    {96, {{70, kNan}, {90, kOverflows}}, "six blocks of sixteen, two of them broken"},
    {64, {{63, -kOverflows}}, "the last element of four blocks of sixteen"},
    {48, {{17, kOverflows}}, "three blocks of sixteen"},
    {33, {{2, kOverflows}}, "just above the short calls"},
    {32, {{16, kOverflows}}, "the first long call"},
    {31, {{30, kOverflows}}, "the longest short call"},
};

void check_case(int s, const Case& c, int32_t offset, bool in_place) {
  std::vector<float> storage(c.n + 8), out_storage(c.n + 8);
  float* a = storage.data() + offset;
  float* r = in_place ? a : out_storage.data() + offset;
  std::vector<float> args(c.n);
  for (int32_t i = 0; i < c.n; ++i) args[i] = ordinary(i);
  for (const Break& b : c.breaks) args[b.at] = b.value;
  std::copy(args.begin(), args.end(), a);
  std::vector<int32_t> want_reports;
  for (int32_t i = 0; i < c.n; ++i)
    if (std::fabs(args[i]) == kOverflows) want_reports.push_back(i);
  const auto where = [&](int32_t i) {
    return std::string("sCosh ") + slot_name(s) + ": " + c.what + ", offset " + std::to_string(offset) +
           (in_place ? " in place" : "") + ", i=" + std::to_string(i);
  };
  std::vector<int32_t> got_reports;
  {
    Recording rec;
    qor_zam_kernel_sCosh_ttab[s](c.n, a, r);
    for (const Report& rep : reports()) {
      got_reports.push_back(rep.index);
      EXPECT_EQ(rep.status, ZAM_STATUS_OVERFLOW) << where(rep.index);
    }
  }
  const double bound = vmtest::declared_slot_ulps("sCosh")[s];
  for (int32_t i = 0; i < c.n; ++i) {
    const float x = args[i];
    if (std::isnan(x)) {
      EXPECT_EQ(bits(r[i]), bits(x) | 0x00400000u) << where(i);
    } else if (std::fabs(x) >= kOverflows) {
      EXPECT_EQ(bits(r[i]), bits(INFINITY)) << where(i);
    } else {
      EXPECT_LE(float_ulp_error(r[i], coshl(static_cast<long double>(x))), bound) << where(i) << " x=" << x;
    }
  }
  EXPECT_EQ(got_reports, want_reports) << where(-1);
}

TEST(SCoshLongCalls, RunsBrokenByFlaggedLanes) {
  for (int s = 0; s < 3; ++s)
    for (const Case& c : kCases)
      for (int32_t offset = 0; offset < 4; ++offset)
        for (bool in_place : {false, true}) check_case(s, c, offset, in_place);
}

}  // namespace
