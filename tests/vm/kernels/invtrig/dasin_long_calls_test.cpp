// Long calls of the double arc sine: from 32 elements the high-accuracy
// kernel tests each double step of eight on its arguments' high words and
// takes a step with every |x| < 1 through the formula on its eight elements
// at once, any other step through the per-unit path, and the elements
// after the steps through blocks of four and two. These calls break the
// runs of clean steps at chosen places (a step's first and last element,
// the elements after the steps) with an argument
// beyond the domain (reported), a NaN, +-1 or a subnormal, in every
// alignment of the arrays, in place and apart, with lengths on both sides
// of 32. Every ordinary element is checked against MPFR within the slot's
// declared bound, the special ones against their exact results, and the
// reports against the arguments beyond the domain, in index order.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/broken_runs.h"

namespace {

using namespace vmtest;

const char* const kSlotNames[] = {"LA", "HA", "EP"};

constexpr double kHalfPi = 1.5707963267948966;
const double kNan = std::bit_cast<double>(0x7FF8000000000000ull);
const double kSignallingNan = std::bit_cast<double>(0xFFF0000000000007ull);
constexpr double kSubnormal = 0x1.8p-1060;

// Ordinary arguments on both sides of 1/2 and of 0, none of them special.
double ordinary(int32_t i) { return static_cast<double>((i * 37) % 199) / 100.0 - 0.995; }

using Case = BrokenRun<double>;

const std::vector<Case> kCases = {
    {600, {}, "clean throughout, more than one run"},
    {160, {{40, 2.0}}, "beyond the domain inside a run"},
    {160, {{16, kNan}}, "a NaN at the start of a step"},
    {160, {{31, -1.0}, {95, 3.0}}, "-1 ending a step, then a report later"},
    {160, {{47, 2.0}, {48, -INFINITY}, {100, kSignallingNan}}, "reports in consecutive steps, then a NaN"},
    {160, {{0, kNan}, {159, 2.0}}, "the first and the last element"},
    {160, {{155, 2.0}}, "in the elements after the last step"},
    {600, {{255, 1.0}, {256, 2.0}, {520, kNan}}, "ending a step, in the next one, and later"},
    {600, {{263, kSubnormal}, {271, -kSubnormal}}, "subnormals (ordinary) at the end of a step"},
    {47, {{20, 2.0}}, "one step after a report"},
    {33, {}, "just above the short calls"},
    {32, {{3, -1.0}}, "the shortest long call"},
    {31, {{30, 2.0}}, "the longest short call"},
    {64, {{63, kNan}}, "a NaN in the last step"},
    {1003, {{500, INFINITY}}, "an infinity amid long runs"},
};

std::string where(int s, const Case& c, int32_t offset, bool in_place, int32_t i) {
  return std::string("dAsin ") + kSlotNames[s] + ": " + c.what + ", n=" + std::to_string(c.n) + ", offset " +
         std::to_string(offset) + (in_place ? " in place" : "") + ", i=" + std::to_string(i);
}

TEST(DAsinLongCalls, RunsBrokenBySpecials) {
  qor_test::UnaryErrorMemo errors{mpfr_asin};
  for (int s = 0; s < 3; ++s) {
    const double bound = vmtest::declared_slot_ulps("dAsin")[s];
    for (const Case& c : kCases)
      for_each_placement([&](int32_t offset, bool in_place) {
        Placement<double> p(c.n, offset, in_place);
        const std::vector<double> args = broken_run_arguments(c, ordinary);
        std::copy(args.begin(), args.end(), p.a);
        std::vector<int32_t> want_reports;
        for (int32_t i = 0; i < c.n; ++i)
          if (std::fabs(args[i]) > 1.0) want_reports.push_back(i);
        std::vector<int32_t> got_reports;
        {
          Recording rec(ZAM_DENORMALS_KEEP);
          qor_zam_kernel_dAsin_ttab[s](c.n, p.a, p.r);
          for (const Report& rep : reports()) {
            got_reports.push_back(rep.index);
            EXPECT_EQ(rep.status, ZAM_STATUS_ERRDOM) << where(s, c, offset, in_place, rep.index);
          }
        }
        for (int32_t i = 0; i < c.n; ++i) {
          const double x = args[i];
          if (std::isnan(x) || std::fabs(x) > 1.0) {
            EXPECT_TRUE(std::isnan(p.r[i])) << where(s, c, offset, in_place, i);
          } else if (std::fabs(x) == 1.0) {
            EXPECT_EQ(p.r[i], std::copysign(kHalfPi, x)) << where(s, c, offset, in_place, i);
          } else if (std::fabs(x) == kSubnormal) {
            // Arcsine of a subnormal is the argument itself.
            EXPECT_EQ(std::bit_cast<uint64_t>(p.r[i]), std::bit_cast<uint64_t>(x)) << where(s, c, offset, in_place, i);
          } else {
            EXPECT_LE(errors(p.r[i], x), bound) << where(s, c, offset, in_place, i) << " x=" << x;
          }
        }
        EXPECT_EQ(got_reports, want_reports) << where(s, c, offset, in_place, -1);
      });
  }
}

// Clean long calls whose arguments sit at the change of form, |x| = 1/2 and
// its neighbours, next to 1 and 0, and further inside each form, each of
// them carried through every position of the steps: a clean step picks the
// form lane by lane and must pick the one the formula does.
TEST(DAsinLongCalls, FormsInEveryPosition) {
  const double half = 0.5;
  const double edges[] = {half,
                          std::nextafter(half, 0.0),
                          std::nextafter(half, 1.0),
                          std::nextafter(std::nextafter(half, 0.0), 0.0),
                          0.49,
                          0.51,
                          0.3,
                          0.7,
                          std::nextafter(1.0, 0.0),
                          0.999999,
                          0x1p-27,
                          0x1p-600,
                          0.01};
  std::vector<double> table;
  for (const double e : edges) {
    table.push_back(e);
    table.push_back(-e);
  }
  const int32_t count = static_cast<int32_t>(table.size());
  qor_test::UnaryErrorMemo errors{mpfr_asin};
  const double bound = vmtest::declared_slot_ulps("dAsin")[ZAM_SLOT_HA];
  for (const int32_t n : {32, 33, 47, 160, 300})
    for (int32_t shift = 0; shift < count; ++shift)
      for_each_placement([&](int32_t offset, bool in_place) {
        Placement<double> p(n, offset, in_place);
        std::vector<double> args(n);
        for (int32_t i = 0; i < n; ++i) args[i] = table[(i + shift) % count];
        std::copy(args.begin(), args.end(), p.a);
        qor_zam_kernel_dAsin_ttab[ZAM_SLOT_HA](n, p.a, p.r);
        for (int32_t i = 0; i < n; ++i)
          ASSERT_LE(errors(p.r[i], args[i]), bound)
              << "n=" << n << " shift " << shift << " offset " << offset << (in_place ? " in place" : "")
              << " i=" << i << " x=" << args[i];
      });
}

}  // namespace
