// Long calls of the float arc sine and arc cosine kernels: runs of whole
// double steps of ordinary arguments, broken at chosen places by an argument
// beyond the domain (reported), a NaN or -1, in every alignment of the
// arrays, in place and apart, with lengths on both sides of the 32 elements
// from which the high-accuracy kernels hold steps. Every ordinary element
// is checked against a long double reference within the slot's declared
// bound, the special ones against their exact results, and the reports
// against the arguments beyond the domain, in index order.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/invtrig/float_asin_acos_families.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;


using Case = BrokenRun<float>;

const float kNan = fbits(0x7FC00000u);

const std::vector<Case> kCases = {
    {160, {}, "clean throughout"},
    {160, {{40, 2.0f}}, "beyond the domain inside a run"},
    {160, {{16, kNan}}, "a NaN at the start of the second double step"},
    {160, {{31, -1.0f}, {95, 2.0f}}, "-1 ending a double step, then a report later"},
    {160, {{47, 2.0f}, {48, -3.0f}, {100, kNan}}, "reports in consecutive double steps, then a NaN"},
    {160, {{0, kNan}, {159, 2.0f}}, "the first and the last element"},
    {160, {{150, 2.0f}}, "in the elements after the last double step"},
    {47, {{20, 2.0f}}, "one double step after a report"},
    {33, {}, "just above the short calls"},
    {32, {{3, -1.0f}}, "the first held length"},
    {31, {{30, 2.0f}}, "the longest short call"},
    {64, {{63, kNan}}, "a NaN in the last double step"},
};

void check_case(const AsinAcosFamily& f, int s, const Case& c, int32_t offset, bool in_place) {
  Placement<float> p(c.n, offset, in_place);
  float* a = p.a;
  float* r = p.r;
  const std::vector<float> args = broken_run_arguments(c, asin_acos_ordinary);
  std::copy(args.begin(), args.end(), a);
  std::vector<int32_t> want_reports;
  for (int32_t i = 0; i < c.n; ++i)
    if (std::fabs(args[i]) > 1.0f) want_reports.push_back(i);
  std::vector<int32_t> got_reports;
  {
    Recording rec;
    f.table[s](c.n, a, r);
    for (const Report& rep : reports()) {
      got_reports.push_back(rep.index);
      EXPECT_EQ(rep.status, ZAM_STATUS_ERRDOM) << f.name << " " << slot_name(s) << " " << c.what;
    }
  }
  const double bound = vmtest::declared_slot_ulps(f.name)[s];
  const auto where = [&](int32_t i) {
    return std::string(f.name) + " " + slot_name(s) + ": " + c.what + ", offset " + std::to_string(offset) +
           (in_place ? " in place" : "") + ", i=" + std::to_string(i);
  };
  for (int32_t i = 0; i < c.n; ++i) {
    const float x = args[i];
    if (std::isnan(x) || std::fabs(x) > 1.0f) {
      EXPECT_TRUE(std::isnan(r[i])) << where(i);
    } else if (x == -1.0f) {
      EXPECT_EQ(bits(r[i]), f.at_minus_one) << where(i);
    } else {
      EXPECT_LE(float_ulp_error(r[i], f.reference(static_cast<long double>(x))), bound) << where(i) << " x=" << x;
    }
  }
  EXPECT_EQ(got_reports, want_reports) << where(-1);
}

TEST(FloatAsinAcosLongCalls, RunsBrokenBySpecials) {
  for (const AsinAcosFamily& f : kAsinAcosFamilies)
    for (int s = 0; s < 3; ++s)
      for (const Case& c : kCases)
        for_each_placement([&](int32_t offset, bool in_place) { check_case(f, s, c, offset, in_place); });
}

// Clean long calls whose arguments sit at the change of form, |x| = 1/2 and
// its neighbours, and further inside each form, every one of them carried
// through every position of the steps: the held steps' back halves choose
// the form again from the argument, and must choose the front half's.
TEST(FloatAsinAcosLongCalls, FormsAtOneHalfInEveryPosition) {
  const float half = 0.5f;
  const float edges[] = {half,
                         std::nextafter(half, 0.0f),
                         std::nextafter(half, 1.0f),
                         std::nextafter(std::nextafter(half, 0.0f), 0.0f),
                         std::nextafter(std::nextafter(half, 1.0f), 1.0f),
                         0.49f,
                         0.495f,
                         0.505f,
                         0.51f,
                         0.3f,
                         0.7f,
                         0.999f,
                         0.01f};
  std::vector<float> table;
  for (const float e : edges) {
    table.push_back(e);
    table.push_back(-e);
  }
  const int32_t count = static_cast<int32_t>(table.size());
  const int32_t lengths[] = {32, 33, 47, 160};
  for (const AsinAcosFamily& f : kAsinAcosFamilies)
    for (int s = 0; s < 3; ++s) {
      const double bound = vmtest::declared_slot_ulps(f.name)[s];
      for (const int32_t n : lengths)
        for (int32_t shift = 0; shift < count; ++shift)
          for_each_placement([&](int32_t offset, bool in_place) {
            Placement<float> p(n, offset, in_place);
            std::vector<float> args(n);
            for (int32_t i = 0; i < n; ++i) args[i] = table[(i + shift) % count];
            std::copy(args.begin(), args.end(), p.a);
            f.table[s](n, p.a, p.r);
            for (int32_t i = 0; i < n; ++i)
              ASSERT_LE(float_ulp_error(p.r[i], f.reference(static_cast<long double>(args[i]))), bound)
                  << f.name << " " << slot_name(s) << " n=" << n << " shift " << shift << " offset " << offset
                  << (in_place ? " in place" : "") << " i=" << i << " x=" << args[i];
          });
    }
}

}  // namespace
