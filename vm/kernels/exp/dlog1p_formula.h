// The double log(1 + x) vector formulas and their lane test, shared by the
// kernels of short calls and those of long ones (see dlog1p.cpp).
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/lanes/tables.h"
#include "vm/kernels/exp/dln_tables.h"
#include "vm/kernels/exp/dlog1p_tables.h"
#include "vm/kernels/exp/encoding_order.h"
#include "vm/shared/log/ln_tables.h"
#include "vm/shared/log/log_constants.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// ---- Constants ---------------------------------------------------------------------
struct DLog1pConstants {
  double lower;         // the double next above -1: lanes below it are special
  double upper;         // just below 2^1013: lanes above it are special
  double cut_below;     // 2^-31: |x| below it keeps y whole
  double ln2;           // one part (EP, LA)
  double ln2_hi, ln2_lo;  // two parts (HA), the high part a multiple of 2^-36
  // On r within about 2^-9: ln(1 + r) = r + P(r) with
  // P = (C3 r + C2) r^2 (EP) or ((C5 r + C4) r^2 + (C3 r + C2)) r^2 (LA, HA).
  double c2, c3, c4, c5;
  double integer_shifter;  // 1.5*2^52
  double two_52;
  double split_index;      // R above it: the significand is below sqrt 2
};

constexpr DLog1pConstants k{
    .lower = -0.9999999999999999,
    .upper = 8.77779851006591e+304,
    .cut_below = 4.656612873077393e-10,
    .ln2 = 0.6931471805599453,
    .ln2_hi = 0.6931471805582987,
    .ln2_lo = 1.6465949582866463e-12,
    .c2 = qor_vm::shared_log::kLog.vector[1],
    .c3 = qor_vm::shared_log::kLog.vector[2],
    .c4 = qor_vm::shared_log::kLog.vector[3],
    .c5 = qor_vm::shared_log::kLog.vector[4],
    .integer_shifter = 6755399441055744.0,
    .two_52 = 4503599627370496.0,
    .split_index = 724.0,
};

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr uint64_t kCutMask = 0xFFFFFFFFFFFFFC00ull;

}  // namespace

namespace {

// ---- The shared reduction ----------------------------------------------------------------
template <typename V>
struct Reduced {
  V u, v;            // u + v: the reduced argument
  V biased;          // E, the biased exponent of y', as a double (reduce only)
  V kk;              // E - 1023 or E - 1022 as R is above 724 or not
  // The byte offset of row R - 512 of the tables of single doubles.
  std::conditional_t<std::is_same_v<V, double>, uint64_t, qor_vm::lanes::LaneOffsets> offset;
};

// The start both reductions share: y' = 1 + x (its significand cut to
// half its bits below cut_below when Cut), the correction c = (1 + x) - y',
// the bits of y' and its significand scaled to [2^-10, 2^-9).
template <typename V>
struct Front {
  V c;
  UWord<V> yb;
  V mp;
};

// What the caller knows of its lanes: nothing, that every lane is one the
// vector formula covers (in (-1, upper], no NaN), or that besides every
// |x| is at least cut_below. On covered lanes the SSE maximum and minimum
// of 1 and x are the pair sorted_with_one selects (x above 1 exactly when
// it is the larger; at x = 1 both are 1, at x = -0 the maximum is 1 and the
// minimum x) and raise no flag the sum 1 + x does not; when every |x| is at
// least cut_below every y' is y cut.
enum class Known { kNothing, kCovered, kCoveredCut };

template <bool Cut, typename V, Known K = Known::kNothing>
inline Front<V> reduce_front(V x) {
  const V one = V{} + 1.0;
  const V y = one + x;
  V yc = y;
  if constexpr (Cut && K == Known::kCoveredCut) {
    yc = as_value<V>(bits(y) & kCutMask);
  } else if constexpr (Cut) {
    const V magnitude = as_value<V>(bits(x) & kAbsMask);
    yc = select(qor_vm::encoding_order::magnitude_below(magnitude, k.cut_below), y, as_value<V>(bits(y) & kCutMask));
  }
  V larger, smaller;
  if constexpr (K == Known::kNothing) {
    qor_vm::encoding_order::sorted_with_one(x, larger, smaller);
  } else {
    larger = _mm_max_pd(one, x);
    smaller = _mm_min_pd(one, x);
  }
  const V c = (larger - yc) + smaller;
  const UWord<V> yb = bits(yc);
  const V mp = as_value<V>((yb & kFractionMask) | 0x3F50000000000000ull);  // significand 2^-10
  return {c, yb, mp};
}

template <bool Cut, typename V>
inline Reduced<V> reduce(V x) {
  const Front<V> f = reduce_front<Cut>(x);
  const V c = f.c;
  const UWord<V> yb = f.yb;
  const V mp = f.mp;
  const V shifted = reciprocal_estimate_via_float(mp) + k.integer_shifter;
  const V big_r = shifted - k.integer_shifter;
  // 2^(-10-e) from the exponent bits, on the unsigned words (wraps for the
  // special lanes, whose results are replaced).
  const V scale = as_value<V>(0x7F40000000000000ull - (yb & kExponentMask));
  const V w = scale * big_r;
  Reduced<V> out;
  out.u = mp * big_r - 1.0;
  out.v = c * w;
  out.biased = as_value<V>(((yb >> 52) & 0x7FF) | 0x4330000000000000ull) - k.two_52;
  out.kk = out.biased - select(big_r > k.split_index, V{} + 1023.0, V{} + 1022.0);
  out.offset = qor_vm::lanes::lane_offsets(bits(shifted), [](uint64_t w) { return ((w & 0x7FF) - 512) * 8; });
  return out;
}

// The reduction of the enhanced-performance and low-accuracy formulas, which
// need no biased exponent: reduce's values (u, v, kk and the offset; biased
// is not formed) by shorter means. R is the reciprocal estimate rounded to
// an integer by one rounding instruction, the value of shifted - 1.5*2^52
// under the call's rounding with the same flags, one step sooner; the
// shifted sum stays for the row offset and the exponent test. kk is the
// biased exponent less 1023 or 1022 formed as an integer and converted by
// the shifter: R is above split_index exactly when the shifted reciprocal's
// pattern is above that of split_index shifted (both are R + 1.5*2^52), and
// the comparison's all-ones lanes subtract the 1. The integer operations
// keep the floating-point pipes free, and no floating-point comparison or
// blend is made.
template <bool Cut, typename V, Known K = Known::kNothing>
inline Reduced<V> reduce_short(V x) {
  const Front<V> f = reduce_front<Cut, V, K>(x);
  const V c = f.c;
  const UWord<V> yb = f.yb;
  const V mp = f.mp;
  const V estimate = reciprocal_estimate_via_float(mp);
  const V shifted = estimate + k.integer_shifter;
  const V big_r = _mm_round_pd(estimate, _MM_FROUND_CUR_DIRECTION);
  // 2^(-10-e) from the exponent bits, on the unsigned words (wraps for the
  // special lanes, whose results are replaced).
  const V scale = as_value<V>(0x7F40000000000000ull - (yb & kExponentMask));
  const V w = scale * big_r;
  Reduced<V> out;
  out.u = mp * big_r - 1.0;
  out.v = c * w;
  const UWord<V> over =
      as_unsigned(as_signed(bits(shifted)) > as_signed(bits(k.split_index + k.integer_shifter)));
  // On covered lanes y' is positive: its biased exponent is yb >> 52 as it
  // stands.
  UWord<V> biased_bits = yb >> 52;
  if constexpr (K == Known::kNothing) biased_bits = biased_bits & 0x7FF;
  out.kk = as_value<V>(((biased_bits) + (bits(k.integer_shifter) - 1022u)) + over) - k.integer_shifter;
  out.offset = qor_vm::lanes::lane_offsets(bits(shifted), [](uint64_t w) { return ((w & 0x7FF) - 512) * 8; });
  return out;
}

template <typename V>
inline V with_sign_of(V y, V x) {
  return as_value<V>(bits(y) | (bits(x) & kSignBit));
}

enum class Accuracy { Low, High, Enhanced };

template <Accuracy A, typename V, Known K = Known::kNothing>
inline V formula(V x) {
  if constexpr (A == Accuracy::Enhanced) {
    const Reduced<V> d = reduce_short<false, V, K>(x);
    const V t = qor_vm::lanes::row_field(qor_vm::shared_log::neg_ln_512_to_1024, d.offset, 0);
    const V r = d.v + d.u;
    const V p = (k.c3 * r + k.c2) * (r * r);
    return p + ((r + t) + d.kk * k.ln2);
  } else if constexpr (A == Accuracy::Low) {
    const Reduced<V> d = reduce_short<true, V, K>(x);
    const V t = qor_vm::lanes::row_field(qor_vm::shared_log::neg_ln_512_to_1024, d.offset, 0);
    const V r = d.v + d.u;
    const V r2 = r * r;
    const V p = ((k.c5 * r + k.c4) * r2 + (k.c3 * r + k.c2)) * r2;
    return with_sign_of(((p + r) + t) + d.kk * k.ln2, x);
  } else {
    const Reduced<V> d = reduce<true>(x);
    V thi, tlo;
    // Rows of two doubles: twice the offset.
    if constexpr (std::is_same_v<V, double>) {
      qor_vm::lanes::row_pair(tables::dlog1p_ha_pairs, 2 * d.offset, 0, thi, tlo);
    } else {
      qor_vm::lanes::row_pair(tables::dlog1p_ha_pairs, qor_vm::lanes::LaneOffsets{{2 * d.offset[0], 2 * d.offset[1]}},
                              0, thi, tlo);
    }
    const V r = d.u + d.v;
    const V err = d.v - (r - d.u);
    const V hi = d.biased * k.ln2_hi + thi;
    const V lo = d.biased * k.ln2_lo + tlo;
    const V r2 = r * r;
    const V p = ((k.c5 * r + k.c4) * r2 + (k.c3 * r + k.c2)) * r2;
    const V s = hi + r;
    return with_sign_of(((r - (s - hi)) + (p + (lo + err))) + s, x);
  }
}

// x <= -1, x above the bound, infinite or NaN.
// Decided on y = 1 + x, the sum the formula starts from (the same
// addition, so computed once): x < lower (x <= -1) exactly when y <= 0, and
// x > upper exactly when y > upper (1 + upper rounds to upper), so the
// ordinary lanes are those with y in (0, upper]. On the encodings, which
// raise no flag: y's pattern less 1, as an unsigned number, below upper's
// (+0, negative numbers and NaNs wrap or lie above), by the signed
// comparison after flipping the top bit; the lane mask of the ordinary
// lanes, inverted.
inline uint32_t special(D2 x) {
  constexpr uint64_t top = uint64_t{1} << 63;
  const D2 y = (D2{} + 1.0) + x;
  const I2 shifted = as_signed(bits(y) + (top - 1));
  return lane_mask(static_cast<int64_t>(bits(k.upper) + top) > shifted) ^ 3u;
}


}  // namespace

extern "C" int32_t qor_zam_kernel_dLog1p_callout(const double* x, double* result);

namespace qor_vm::dlog1p_long {
// The low-accuracy and enhanced-performance kernels' calls of eight and
// more elements (dlog1p_long.cpp).
void low(int32_t n, const double* a, double* r);
void enhanced(int32_t n, const double* a, double* r);
}  // namespace qor_vm::dlog1p_long
