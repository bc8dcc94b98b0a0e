// Arguments and checks shared by the float cosh and sinh kernel tests, which
// have the same ranges: the same overflow bound near 89.4, the same special
// values.
#pragma once

#include <cmath>
#include <vector>

#include "tests/vm/kernels/kernel_checks.h"

namespace hyp_cosh_sinh {

// Arguments of every kind: small, ordinary, near and past the overflow
// bound, zeros, an infinity and a NaN.
inline const std::vector<float> kPool = {0.3f,     -80.0f, 88.0f, 1.0f,  -2.0f, 90.0f,  NAN,    -1.0f,  1e-30f,
                                         INFINITY, -0.5f,  0.0f,  20.0f, -0.0f, 87.4f,  1e-8f,  -25.0f, 0.6f,
                                         -100.0f,  3.5f,   0.2f,  0.05f, 12.0f, -11.5f, 88.72f, 5.0f,   -7.0f,
                                         33.0f,    0.9f,   -4.0f, 60.0f, 87.3f, -0.01f};

// An infinity, a NaN and two overflowing arguments, each in each lane among
// ordinary ones, in every slot.
inline void check_special_in_each_lane(vmtest::Kernel<float> (*slot)(int)) {
  for (int s = 0; s < 3; ++s)
    kchecks::check_special_in_each_lane(slot(s), {0.1f, -0.6f, 3.0f, -30.0f, 0.45f, 10.25f, -2.0f, 0.0f},
                                        {INFINITY, NAN, 89.0f, -95.0f}, vmtest::slot_name(s));
}

}  // namespace hyp_cosh_sinh
