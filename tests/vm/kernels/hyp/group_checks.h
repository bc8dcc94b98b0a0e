// Checks shared by the float inverse hyperbolic high-accuracy kernels, whose
// groups of eight not wholly in the vector formula's range take what the
// scalar routine gives each element alone.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"

namespace hyp_groups {

using Routine = void (*)(int32_t i, const float* a, float* r);

// Where x = 4 stands: in a group of eight wholly in the formula's range
// (`fill` elsewhere), in the same group with `small` at `small_at` (the
// scalar routine's double path), and at `tail_at` of an array of
// `tail_size` elements (the others 5) past its groups of eight.
struct FourPlacing {
  float fill;
  int at;
  int small_at;
  float small;
  int tail_size;
  int tail_at;
};

// x = 4 gets the formula in a group wholly in range and in the tail (the
// kernel's own n = 1 result), the scalar routine's double path in a group
// with a smaller element; both within the bound.
inline void check_four_in_both_kinds_of_group(vmtest::Kernel<float> ha, Routine routine, const FourPlacing& p,
                                              qor_test::MpfrUnary f, double bound) {
  float alone[1] = {4.0f}, double_path[1];
  routine(0, alone, double_path);
  std::vector<float> in_range(8, p.fill), mixed(8, p.fill);
  in_range[p.at] = 4.0f;
  mixed[p.at] = 4.0f;
  mixed[p.small_at] = p.small;
  const float formula = vmtest::run(ha, in_range)[p.at];
  EXPECT_EQ(vmtest::run(ha, mixed)[p.at], double_path[0]);
  EXPECT_EQ(vmtest::run_one(ha, 4.0f), formula);
  std::vector<float> tail(p.tail_size, 5.0f);
  tail[p.tail_at] = 4.0f;
  EXPECT_EQ(vmtest::run(ha, tail)[p.tail_at], formula);
  for (float y : {formula, double_path[0]}) EXPECT_LE(qor_test::ulp_error_unary(y, 4.0f, f), bound);
}

// Each group twice, then the tail {2, four, 5}: every element equal to the
// scalar routine on that element (the tail's `four` the formula, the
// kernel's n = 1 result), in place too, and, where `measured` holds, within
// the bound against MPFR.
inline void check_groups_against_routine(vmtest::Kernel<float> ha, Routine routine,
                                         const std::vector<std::vector<float>>& groups, float four,
                                         qor_test::MpfrUnary f, double bound,
                                         const std::function<bool(float)>& measured) {
  for (const auto& group : groups) {
    std::vector<float> args = group;
    args.insert(args.end(), group.begin(), group.end());
    args.insert(args.end(), {2.0f, four, 5.0f});
    std::vector<float> expected(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      std::vector<float> alone = args;
      routine(static_cast<int32_t>(i), args.data(), alone.data());
      expected[i] = alone[i];
    }
    // The tail takes the formula at 4.
    expected[args.size() - 2] = vmtest::run_one(ha, four);
    const std::vector<float> out = vmtest::run(ha, args);
    std::vector<float> in_place = args;
    ha(static_cast<int32_t>(in_place.size()), in_place.data(), in_place.data());
    for (size_t i = 0; i < args.size(); ++i) {
      EXPECT_EQ(vmtest::bits(out[i]), vmtest::bits(expected[i])) << "element " << i << " = " << args[i];
      EXPECT_EQ(vmtest::bits(in_place[i]), vmtest::bits(expected[i])) << "in place, element " << i << " = " << args[i];
      if (measured(args[i])) {
        EXPECT_LE(qor_test::ulp_error_unary(out[i], args[i], f), bound) << args[i];
      }
    }
  }
}

}  // namespace hyp_groups
