// The float hyperbolic sine's constants: one record for its kernels in
// ssinh.cpp and its high-accuracy kernel in ssinh_ha.cpp.
#pragma once

#include <cstdint>

namespace qor_vm::ssinh {

struct Constants {
  float shifter;
  float inv_ln2, ln2_hi, ln2_lo;
  float la_o3, la_o5, la_e4, la_e6;  // and 1/2
  float ep_s1, ep_s3, ep_c2, ep_c4;
  float ha_k, ha_ln2_hi, ha_ln2_lo;
  int32_t la_ep_bound;  // 87.33653259277344: flagged above it
  int32_t ha_bound;     // 88.701171875: flagged above it
};
constexpr Constants k{
    .shifter = 12582912.0f,
    .inv_ln2 = 1.4426950216293335f,
    .ln2_hi = 0.693145751953125f,
    .ln2_lo = 1.428606765330187e-06f,
    .la_o3 = 0.16666541993618011f,
    .la_o5 = 0.008366675116121769f,
    .la_e4 = 0.04166645556688309f,
    .la_e6 = 0.0013935755705460906f,
    .ep_s1 = 0.9999356865882874f,
    .ep_s3 = 0.16875144839286804f,
    .ep_c2 = 0.49996325373649597f,
    .ep_c4 = 0.04214819148182869f,
    .ha_k = 23.083120346069336f,
    .ha_ln2_hi = 0.0433197021484375f,
    .ha_ln2_lo = 1.9966364561696537e-06f,
    .la_ep_bound = 0x42AEAC4E,
    .ha_bound = 0x42B16700,
};

}  // namespace qor_vm::ssinh
