// The check of one call of a float tangent slot whose flagged elements go to
// the scalar routine by groups of 4, shared by the held-step (low-accuracy)
// and long-call (high-accuracy) tests: every result against MPFR within the
// slot's bound (NaN for NaN and for an infinity), every element the scalar
// routine takes against the routine's own result, every infinity reported
// once at its own index under the slot's name, in order, and nothing else.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/vm/kernels/trig/trig_test_support.h"

namespace trigtest {

// Whether element i of a call on args goes to the scalar routine: the
// elements of a group (a block) of 4 (from the start while 4 remain) with an
// element above 10000 in magnitude, an infinity or a NaN, and such single
// elements after them.
inline bool takes_the_routine(const std::vector<float>& args, int i) {
  const int n = static_cast<int>(args.size());
  const auto outside = [](float x) { return !(std::fabs(x) <= 10000.0f); };
  if (i >= n / 4 * 4) return outside(args[i]);
  const int b = i / 4 * 4;
  return outside(args[b]) || outside(args[b + 1]) || outside(args[b + 2]) || outside(args[b + 3]);
}

// The slot a call runs: its index in the tangent's table, the scalar routine
// its flagged elements take, the name its reports carry, its bound in ulps,
// what the messages call a group of 4 ("group" or "block"), and whether a
// zero (and, flushing, a subnormal) must give the zero of the argument's
// sign exactly rather than within the bound.
struct TanSlot {
  int slot;
  void (*callout)(int32_t, const float*, float*);
  const char* name;
  double bound_ulps;
  const char* group;
  bool exact_zeros;
};

// One call of the slot on args at the offset, in place or not, in the
// denormal mode given (ZAM_DENORMALS_FLUSH adds " flushing" to the
// messages), the messages led by what.
inline void check_tan_call(const TanSlot& s, const std::vector<float>& args, int offset, bool in_place,
                           uint32_t denormals, const std::string& what) {
  const bool flush = denormals == ZAM_DENORMALS_FLUSH;
  const int n = static_cast<int>(args.size());
  // The scalar routine's own results for the finite elements it takes.
  std::vector<float> routine(n);
  for (int i = 0; i < n; ++i)
    if (std::isfinite(args[i]) && takes_the_routine(args, i)) s.callout(i, args.data(), routine.data());
  vmtest::Placement<float> p(n, offset, in_place);
  for (int i = 0; i < n; ++i) p.a[i] = args[i];
  {
    FullRecording rec(denormals);
    qor_zam_kernel_sTan_ttab[s.slot](n, p.a, p.r);
  }
  const std::string at = what + " n=" + std::to_string(n) + " offset " + std::to_string(offset) +
                         (in_place ? " in place" : "") + (flush ? " flushing" : "");
  std::vector<int> infinities;
  for (int i = 0; i < n; ++i) {
    const float x = args[i];
    if (std::isinf(x)) infinities.push_back(i);
    if (std::isnan(x) || std::isinf(x)) {
      EXPECT_TRUE(std::isnan(p.r[i])) << at << ": element " << i;
    } else if (s.exact_zeros && (x == 0.0f || (flush && std::fpclassify(x) == FP_SUBNORMAL))) {
      EXPECT_EQ(bits(p.r[i]), bits(x) & 0x80000000u) << at << ": element " << i << " x=" << x;
    } else {
      EXPECT_LE(qor_test::ulp_error_unary(p.r[i], x, mpfr_tan), s.bound_ulps)
          << at << ": element " << i << " x=" << x << " r=" << p.r[i];
      if (takes_the_routine(args, i)) {
        EXPECT_EQ(bits(p.r[i]), bits(routine[i]))
            << at << ": element " << i << " of a flagged " << s.group << ", x=" << x;
      }
    }
  }
  ASSERT_EQ(full_reports().size(), infinities.size()) << at;
  for (size_t k = 0; k < infinities.size(); ++k) {
    EXPECT_EQ(full_reports()[k].index, infinities[k]) << at;
    EXPECT_EQ(full_reports()[k].status, ZAM_STATUS_ERRDOM) << at;
    EXPECT_EQ(full_reports()[k].name, s.name) << at;
  }
}

// n arguments drawn uniformly from [-100, 100].
inline std::vector<float> ordinary_args(int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<float> ordinary(-100.0f, 100.0f);
  std::vector<float> args(n);
  for (float& x : args) x = ordinary(rng);
  return args;
}

// A special argument and what the messages call it.
struct Special {
  const char* what;
  float value;
};

}  // namespace trigtest
