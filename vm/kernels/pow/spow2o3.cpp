// Float two-thirds power r[i] = |a[i]|^(2/3), the square of the real cube root.
//
// Enhanced performance: the enhanced cube root (float_cbrt.h) squared, on
// every path. Low accuracy: the loop of the low-accuracy cube root with its
// own fast formula, a float polynomial for (1 + t)^(2/3) times the squared
// factor and the squared scale; its general path is the cube root's,
// squared. High accuracy: the fraction reduced to the midpoint c_j of one of
// 32 intervals (t = (m - c_j)/c_j, |t| <= 1/65), 2^(2q - 84) times
// c_j^(2/3)*2^(2r/3) as a float (hi, lo) pair, and a short float series;
// zero, subnormal, infinite and NaN lanes are recomputed by a scalar routine
// (subnormals through 2^99). Nothing is ever reported.
// Scheduling before register allocation interleaves the independent
// vectors of a block, whose dependency chains are long.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/lanes/tables.h"
#include "vm/kernels/pow/float_cbrt.h"
#include "vm/kernels/pow/pow_tables.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::pow_tables;

struct SPow2o3Constants {
  // (1 + t)^(2/3) on [0, 1): 1 + t*(e1 + t*(e2 + ... + t*e7)), relative error
  // of the float evaluation below 1.1e-7.
  float la[8] = {1.0f,
                 std::bit_cast<float>(0x3F2AAA8Au),
                 std::bit_cast<float>(0xBDE37609u),
                 std::bit_cast<float>(0x3D488A6Du),
                 std::bit_cast<float>(0xBCDC0785u),
                 std::bit_cast<float>(0x3C663641u),
                 std::bit_cast<float>(0xBBAF8E6Du),
                 std::bit_cast<float>(0x3A83F4C2u)};
  // (1 + t)^(2/3) = 1 + t*p(t) on |t| <= 1/65: vector p of degree 2
  // (relative error below 5.5e-10), scalar p the rounded Taylor series.
  float a1 = std::bit_cast<float>(0x3F2AAAABu);
  float a2 = std::bit_cast<float>(0xBDE39149u);
  float a3 = std::bit_cast<float>(0x3D4A4F63u);
  float b1 = std::bit_cast<float>(0x3F2AAAABu);
  float b2 = std::bit_cast<float>(0xBDE38E39u);
  float b3 = std::bit_cast<float>(0x3D4A4588u);
  float b4 = std::bit_cast<float>(0xBCEBFBC9u);
  float subnormal_in = 0x1p99f;
  int32_t subnormal_correction = -33;
};
constexpr SPow2o3Constants kP;

// ---- Enhanced performance and low accuracy ------------------------------------------------
inline F4 squared(F4 c) { return c * c; }
inline F4 p2o3_fast_ep(F4 x) { return squared(cbrt_fast_ep(x)); }
inline F4 p2o3_general(F4 x) { return squared(cbrt_general(x)); }

inline F4 p2o3_fast_la(F4 x) {
  const CubeSplit s = cube_split<false>(x);
  const F4 p = horner_from_top(kP.la, s.m - 1.0f);
  return (p * factor_float(s.select, kTwoThirdsFactors)) * (s.scale * s.scale);
}

// ---- High accuracy ----------------------------------------------------------------------------
// The scalar routine of the special lanes (it also gives normal arguments
// their value).

float p2o3_ha_special(float x) {
  uint32_t magnitude = bits(x) & 0x7FFFFFFFu;
  if (magnitude == 0 || magnitude >= 0x7F800000u) return x * x;
  int32_t correction = 0;
  if (magnitude < 0x00800000u) {
    const float scaled = x * kP.subnormal_in;
    magnitude = bits(scaled) & 0x7FFFFFFFu;
    if (magnitude == 0) return x * x;  // a subnormal read as zero
    correction = kP.subnormal_correction;
  }
  const uint32_t E = magnitude >> 23;
  const uint32_t j = (magnitude >> 18) & 31u;
  const float m = from_bits((magnitude & 0x007FFFFFu) | 0x3F800000u);
  const float c = from_bits((magnitude & 0x007C0000u) | 0x3F820000u);
  const uint32_t q = static_cast<uint32_t>((static_cast<uint64_t>(E - 1u) * 0xAAAAAAABull) >> 33);
  const uint32_t rem = E - 1u - 3u * q;
  const float S = from_bits((static_cast<uint32_t>(static_cast<int32_t>(q) + correction) << 24) + 0x15800000u);
  const float t = (m - c) * kPow2o3RcpF[j];
  const float p = ((kP.b4 * t + kP.b3) * t + kP.b2) * t + kP.b1;
  const FloatHiLo& g = kPow2o3HiLoF[j + 32u * rem];
  const float H = g.hi * S;
  const float L = S * g.lo;
  const float u = (t * p) * H;
  const float v = L + u;
  return H + v;
}

inline F4 p2o3_ha(F4 x, uint32_t& special) {
  const U4 xb = bits(x) & 0x7FFFFFFFu;
  special = lane_mask(as_signed(xb - 0x80800000u) > -16777217);
  const U4 j = (xb >> 18) & 31u;
  const U4 E = xb >> 23;
  const F4 m = from_bits((xb & 0x007FFFFFu) | 0x3F800000u);
  const F4 c = from_bits((xb & 0x007C0000u) | 0x3F820000u);
  // The reciprocals by the intervals j of the four lanes: the indices leave
  // the vector as two 64-bit moves and are split in the general registers
  // (one movq and one pextrq in place of one movd and three pextrd).
  const qor_vm::lanes::FourOffsets at = qor_vm::lanes::lane_offsets(j, [](uint32_t i) { return uint64_t{i}; });
  const F4 rcp = _mm_setr_ps(kPow2o3NegRcpF[at.at[0]], kPow2o3NegRcpF[at.at[1]], kPow2o3NegRcpF[at.at[2]],
                             kPow2o3NegRcpF[at.at[3]]);
  const F4 t = (c - m) * rcp;
  const U4 q = ((E - 1u) * 5462u) >> 14;
  const U4 rem = E - 1u - 3u * q;
  const F4 S = from_bits((q << 24) + 0x15800000u);
  // Special lanes can give any remainder; their row is kept inside the table.
  const U4 row = reinterpret_cast<U4>(
      _mm_min_epu32(reinterpret_cast<__m128i>(j + 32u * rem), _mm_set1_epi32(95)));
  // Each lane's row (hi, lo) by one 8-byte load.
  static_assert(sizeof(FloatHiLo) == 2 * sizeof(float));
  F4 hi, lo;
  qor_vm::lanes::float_pair(&kPow2o3HiLoF[0].hi, row, hi, lo);
  const F4 H = hi * S;
  const F4 L = lo * S;
  const F4 p = (kP.a3 * t + kP.a2) * t + kP.a1;
  const F4 u = t * H;
  const F4 v = p * u + L;
  return v + H;
}

void p2o3_ha_kernel(int32_t n, const float* a, float* r) {
  independent_lanes<16>(
      n, a, nullptr, r,
      [](F4 x, F4, F4& out) {
        uint32_t special;
        out = p2o3_ha(x, special);
        return special;
      },
      [](int32_t, float x, float, float) { return p2o3_ha_special(x); });
}

}  // namespace

extern "C" void qor_zam_kernel_sPow2o3_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    cube_root_kernel<p2o3_fast_la, p2o3_general, true, false>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sPow2o3_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    p2o3_ha_kernel(n, a, r);
  });
}

extern "C" void qor_zam_kernel_sPow2o3_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    cube_root_kernel<p2o3_fast_ep, p2o3_general, false, false>(n, a, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 2.623},
    {acc::kHA, 0.5301},
    {acc::kEP, 2554},
};
constexpr acc::Neighbours kAccuracyNeighbours[] = {
    {acc::kLA, 16, "a block with a special lane takes the squared double cube root"},
};
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-INFINITY, INFINITY}, {}}, 0, acc::Sweep::kEveryFloat},
};
// The polynomials: enhanced performance squares the float cube root's; low
// accuracy's on t = m - 1, m in [1, 2); high accuracy's vector series and its
// scalar routine's on t = (m - c_j)/c_j with c_j the midpoint of m's interval
// of width 1/32, so |t| <= 1/65.
constexpr acc::Fit kFits[] = {
    qor_vm::powk::kFloatCbrtFits[0],
    {"la: (1 + t)^(2/3) on t", {0.0, 1.0}, 0x1.24p-25, acc::Fit::kRelative, nullptr},
    {"ha: (1 + t)^(2/3) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.2ep-31, acc::Fit::kRelative, nullptr},
    {"ha routine: (1 + t)^(2/3) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.42p-32, acc::Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(s, Pow2o3, kAccuracyBounds, kAccuracyNeighbours, kAccuracySweeps, kFits)
QOR_VM_FAMILY(s, Pow2o3, UNARY, qor_zam_kernel_sPow2o3_LA, qor_zam_kernel_sPow2o3_HA,
              qor_zam_kernel_sPow2o3_EP, 7.2f, 9.9f, 4.91f)
