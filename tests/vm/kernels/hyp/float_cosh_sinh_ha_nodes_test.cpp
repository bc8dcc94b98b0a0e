// Long calls of the float hyperbolic cosine and sine kernels over every
// reduction step a clean argument reaches: |x| = n ln2/16 + d for each n
// from 0 to the flagging bound 88.701171875 (about 2048 steps, the nodes
// beyond 255 repeating the last sixteen with a power of two), at the step
// itself and a little to either side, with both signs, the bound and the
// floats around it, in one call and in calls of the lengths about the
// steps of the long walks, in every alignment, in place and apart. Every
// element is checked against a long double reference within the slot's
// declared bound; none is reported.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

struct Family {
  const char* name;
  const Kernel<float>* table;
  long double (*reference)(long double);
};

long double cosh_reference(long double x) { return coshl(x); }
long double sinh_reference(long double x) { return sinhl(x); }

const Family kFamilies[] = {
    {"sCosh", qor_zam_kernel_sCosh_ttab, cosh_reference},
    {"sSinh", qor_zam_kernel_sSinh_ttab, sinh_reference},
};

// The last magnitude the vector formulas take at high accuracy.
const float kBound = fbits(0x42B16700u);

// The arguments: for each step n, n ln2/16 and the points 0.3 and 0.49 of
// a step to either side, alternating in sign, then the bound, the float
// below it and the one above it (which the scalar routine computes) with
// both signs; mixed so that neighbouring elements sit at distant steps.
std::vector<float> every_step() {
  const long double step = 0.693147180559945309417232121458176568L / 16;
  std::vector<float> v;
  for (int32_t n = 0; n * step <= kBound; ++n)
    for (long double d : {0.0L, 0.3L, -0.3L, 0.49L, -0.49L}) {
      const float x = static_cast<float>((n + d) * step);
      if (x >= 0 && x <= kBound) v.push_back((v.size() % 2) ? -x : x);
    }
  for (float x : {kBound, std::nextafter(kBound, 0.0f), std::nextafter(kBound, INFINITY)}) {
    v.push_back(x);
    v.push_back(-x);
  }
  std::vector<float> mixed(v.size());
  const size_t stride = 1031;  // prime, coprime with the count (checked below)
  for (size_t i = 0; i < v.size(); ++i) mixed[i] = v[(i * stride) % v.size()];
  return mixed;
}

void check_call(const Family& f, int s, const std::vector<float>& args, int32_t from, int32_t n, int32_t offset,
                bool in_place) {
  Placement<float> p(n, offset, in_place);
  std::copy(args.begin() + from, args.begin() + from + n, p.a);
  const auto where = [&](int32_t i) {
    return std::string(f.name) + " " + slot_name(s) + ": n=" + std::to_string(n) + " from " + std::to_string(from) +
           ", offset " + std::to_string(offset) + (in_place ? " in place" : "") + ", i=" + std::to_string(i);
  };
  {
    Recording rec;
    f.table[s](n, p.a, p.r);
    EXPECT_TRUE(reports().empty()) << where(-1);
  }
  const double bound = vmtest::declared_slot_ulps(f.name)[s];
  for (int32_t i = 0; i < n; ++i) {
    const float x = args[from + i];
    EXPECT_LE(float_ulp_error(p.r[i], f.reference(static_cast<long double>(x))), bound) << where(i) << " x=" << x;
  }
}

TEST(FloatCoshSinhHighNodes, EveryStepInLongCalls) {
  const std::vector<float> args = every_step();
  const int32_t total = static_cast<int32_t>(args.size());
  ASSERT_GT(total, 5 * 2048);
  ASSERT_NE(total % 1031, 0);
  for (const Family& f : kFamilies)
    for (int s = 0; s < 3; ++s) {
      // The high-accuracy slot takes every step; the others flag from 87.34
      // on, which the scalar routine computes, so they are checked too.
      for_each_placement([&](int32_t offset, bool in_place) { check_call(f, s, args, 0, total, offset, in_place); });
      for (int32_t n : {32, 33, 47, 48, 63, 64, 65, 80, 1000}) {
        for (int32_t from = 0; from + n <= total; from += 997 + n)
          for_each_placement([&](int32_t offset, bool in_place) { check_call(f, s, args, from, n, offset, in_place); });
      }
    }
}

}  // namespace
