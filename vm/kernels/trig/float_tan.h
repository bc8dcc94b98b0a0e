// Constants and bit tests of the float tangent kernels: stan.cpp (low
// accuracy and enhanced performance) and stan_ha.cpp (high accuracy).
#pragma once

#include <cstdint>

#include "vm/shared/sincos/trig_lanes.h"

namespace qor_vm::float_tan {

using namespace qor_vm::trig_lanes;

// ---- Constants ----------------------------------------------------------------------------
struct STanConstants {
  float two_over_pi;
  int32_t bound_bits;  // 10000.0 as a float pattern
  // High accuracy, in double: pi/2 in two parts (the head with 18 low zero
  // bits) and the coefficients.
  double ha_p1, ha_p2;
  double ha_t1, ha_d1, ha_d2;
  // Low accuracy: the shifter 1.5 2^23, pi/2 in four float parts and the
  // coefficients rounded to float.
  float la_shifter;
  float la_p1, la_p2, la_p3, la_p4;
  float la_t1, la_d1, la_d2;
};

inline constexpr STanConstants k{
    .two_over_pi = 0.63661975f,
    .bound_bits = 0x461C4000,
    .ha_p1 = 1.5707963267923333,
    .ha_p2 = 2.563344151594519e-12,
    .ha_t1 = -0.0958017723,
    .ha_d1 = -0.429135777,
    .ha_d2 = 0.00971685835,
    .la_shifter = 12582912.0f,
    .la_p1 = 1.5703125f,
    .la_p2 = 0.0004837513f,
    .la_p3 = 7.5495336e-08f,
    .la_p4 = 2.563344e-12f,
    .la_t1 = static_cast<float>(-0.0958017723),
    .la_d1 = static_cast<float>(-0.429135777),
    .la_d2 = static_cast<float>(0.00971685835),
};

template <typename V>
inline V magnitude(V x) {
  return as_value<V>(bits(x) & kAbsMaskF);
}
template <typename V>
inline auto outside(V x) {
  return as_signed(bits(x) & kAbsMaskF) > k.bound_bits;
}

}  // namespace qor_vm::float_tan
