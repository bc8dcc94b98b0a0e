// The float cube-root formulas and the loop they run in, shared by the cube
// root and the two-thirds power (which squares them) kernels.
//
// Fast formulas, on the cube split of normal arguments (S with the sign):
//   enhanced performance: a float cubic in m, (p*F[r])*S;
//   low accuracy: a float polynomial of degree 7 in t = m - 1, (p*F[r])*S;
//   high accuracy: a double polynomial of degree 7 in m, float(P*F[r])*S.
// The general path takes any argument: a value v (1 for infinities and NaN,
// 0 for zeros, |x|*2^126 for subnormals, |x| otherwise) through the
// high-accuracy polynomial, times a multiplier w that restores the sign, the
// scale of a subnormal, or the infinity, NaN or zero itself.
#pragma once

#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/pow/cube_split.h"

namespace qor_vm::powk {

struct FloatCbrtConstants {
  // m^(1/3) on [1, 2), relative error below 8.0e-5.
  float ep[4] = {std::bit_cast<float>(0x3F0D6308u), std::bit_cast<float>(0x3F168BB1u),
                 std::bit_cast<float>(0xBE276FE8u), std::bit_cast<float>(0x3CBE124Cu)};
  // (1 + t)^(1/3) on [0, 1), relative error of the float evaluation below 1.0e-7.
  float la[8] = {std::bit_cast<float>(0x3F800000u), std::bit_cast<float>(0x3EAAAA59u),
                 std::bit_cast<float>(0xBDE368D2u), std::bit_cast<float>(0x3D79FAB0u),
                 std::bit_cast<float>(0xBD1AF70Eu), std::bit_cast<float>(0x3CADDCF2u),
                 std::bit_cast<float>(0xBC0990E4u), std::bit_cast<float>(0x3AD27EA7u)};
  // m^(1/3) on [1, 2), relative error below 2.5e-8.
  double ha[8] = {0.42592728750127323,  1.0557842801590385,    -0.88955131846566771,  0.64501643558164856,
                  -0.32376145953797242, 0.10445491157034482,   -0.019460930924306223, 0.0015908186224513525};
  float subnormal_in = 0x1p126f;
  float subnormal_out = 0x1p-42f;
};
inline constexpr FloatCbrtConstants kFloatCbrt;
// Its polynomials: m the significand in [1, 2) and t = m - 1 from the cube
// split.
inline constexpr accuracy::Fit kFloatCbrtFits[] = {
    {"ep: m^(1/3) on m", {1.0, 2.0}, 0x1.4ep-14, accuracy::Fit::kRelative, nullptr},
    {"la: (1 + t)^(1/3) on t", {0.0, 1.0}, 0x1.18p-25, accuracy::Fit::kRelative, nullptr},
    {"ha: m^(1/3) on m", {1.0, 2.0}, 0x1.a6p-26, accuracy::Fit::kRelative, nullptr},
};
inline constexpr PairCoefficients<8> kFloatCbrtHaPairs = pair_coefficients(kFloatCbrt.ha);

inline F4 cbrt_fast_ep(F4 x) {
  const CubeSplit s = cube_split<false>(x);
  const F4 p = horner_from_top(kFloatCbrt.ep, s.m);
  return (p * factor_float(s.select, kCubeRootFactors)) * with_sign_of(s.scale, x);
}

inline F4 cbrt_fast_la(F4 x) {
  const CubeSplit s = cube_split<false>(x);
  const F4 p = horner_from_top(kFloatCbrt.la, s.m - 1.0f);
  return (p * factor_float(s.select, kCubeRootFactors)) * with_sign_of(s.scale, x);
}

inline F4 cbrt_fast_ha(F4 x) {
  const CubeSplit s = cube_split<false>(x);
  return double_polynomial(kFloatCbrtHaPairs, s, kCubeRootFactors) * with_sign_of(s.scale, x);
}

inline F4 cbrt_general(F4 x) {
  const I4 magnitude = lanes::as_signed(lanes::bits(x) & 0x7FFFFFFFu);
  const I4 not_finite = magnitude > 0x7F7FFFFF;
  const F4 abs_x = magnitude_of(x);
  // Zeros as the processor compares them: under denormals-are-zero a
  // subnormal is a zero of its sign.
  const I4 zero = abs_x == 0.0f;
  const I4 subnormal = (magnitude < 0x00800000) & ~zero;
  const F4 sign = lanes::from_bits(lanes::bits(x) & 0x80000000u);
  // Only subnormal and NaN lanes are scaled (the others' products are not
  // used, and a normal one would overflow): the rest multiply +0.
  const F4 scaled_part = lanes::choose(subnormal | (magnitude > 0x7F800000), abs_x, splat4(0.0f));
  F4 v = lanes::choose(subnormal, scaled_part * kFloatCbrt.subnormal_in, abs_x);
  v = lanes::choose(zero, splat4(0.0f), v);
  v = lanes::choose(not_finite, splat4(1.0f), v);
  F4 w = lanes::choose(subnormal, with_sign_of(splat4(kFloatCbrt.subnormal_out), x), with_sign_of(splat4(1.0f), x));
  w = lanes::choose(zero, sign, w);
  w = lanes::choose(not_finite, x, w);
  const CubeSplit s = cube_split<false>(v);
  return double_polynomial(kFloatCbrtHaPairs, s, kCubeRootFactors) * (s.scale * w);
}

// Blocks of sixteen from the start of the arrays; a block holding a special
// lane is recomputed, either all sixteen elements by General (AllGeneral)
// or each lane by its own rule (Fast for normal lanes, General for special
// ones). The remaining n mod 16 elements take their own rule, or General
// for all (TailGeneral), four lanes at a time without reading or writing
// past n. No status is ever reported.
template <F4 (*Fast)(F4), F4 (*General)(F4), bool AllGeneral, bool TailGeneral, int Group = 4>
void cube_root_kernel(int32_t n, const float* a, float* r) {
  auto block = [&](int32_t i) {
    F4 x[4], out[4];
    I4 moved[4];
    for (int v = 0; v < 4; ++v) x[v] = load4(a + i + 4 * v);
    for (int v = 0; v < 4; ++v) moved[v] = cube_moved(x[v]);
    const I4 any = cube_special_of_moved(larger(larger(moved[0], moved[1]), larger(moved[2], moved[3])));
    if (lanes::lane_mask(any) == 0) {
      // Group vectors at a time, each group stored before the next: kept a
      // loop, so that the compiler does not interleave all four chains.
#pragma GCC unroll 1
      for (int g = 0; g < 4; g += Group) {
        for (int v = g; v < g + Group; ++v) out[v] = Fast(x[v]);
        for (int v = g; v < g + Group; ++v) store4(r + i + 4 * v, out[v]);
      }
      return;
    }
    if (AllGeneral) {
      for (int v = 0; v < 4; ++v) out[v] = General(x[v]);
    } else {
      for (int v = 0; v < 4; ++v)
        out[v] = lanes::choose(cube_special_of_moved(moved[v]), General(x[v]), Fast(x[v]));
    }
    for (int v = 0; v < 4; ++v) store4(r + i + 4 * v, out[v]);
  };
  auto piece = [&](int32_t i, int32_t count) {
    const F4 x = load_partial(a + i, count, 1.0f);
    const F4 out = TailGeneral ? General(x) : lanes::choose(cube_special(x), General(x), Fast(x));
    store_partial(r + i, out, count);
  };
  loops::walk<loops::Blocks<16>, loops::Pieces<4>>(n, by_unit<16>(block, piece));
}

}  // namespace qor_vm::powk
