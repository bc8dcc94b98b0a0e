// Double log(1 + x).
//
// y = 1 + x is formed in double and the part of 1 + x it misses is kept as
// c = (max(1, x) - y') + min(1, x). y' is reduced like the low-accuracy
// natural logarithm: R, the processor's reciprocal estimate of its
// significand (times 2^-10) rounded to an integer, indexes a 513-entry table,
// and u + v = (1 + x) R 2^(-10-e) - 1 with v = c 2^(-10-e) R carrying the
// correction. The low-accuracy and high-accuracy kernels cut y' to 43
// significant bits (for |x| >= 2^-31) so that the product m' R is exact:
//   enhanced performance: y' = y, degree 3;
//   low accuracy: degree 5, one-part ln 2;
//   high accuracy: degree 5, table pairs that include the exponent bias, ln 2
//     in two parts and a compensated sum.
// Arguments at or below -1, very large, infinite or NaN go to the scalar
// routine: the double logarithm's accurate routine applied to 1 + x.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>
#include <type_traits>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/dln_tables.h"
#include "vm/kernels/exp/dlog1p_tables.h"
#include "vm/kernels/exp/exp_scalars.h"
#include "vm/kernels/exp/encoding_order.h"
#include "vm/kernels/exp/exp_walks.h"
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

// ---- The scalar routine ------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_dLog1p_callout(const double* x, double* result) {
  const double y = *x + 1.0;
  return qor_zam_kernel_dLn_LA_callout(&y, result);
}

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

template <bool Cut, typename V>
inline Front<V> reduce_front(V x) {
  const V one = V{} + 1.0;
  const V y = one + x;
  V yc = y;
  if constexpr (Cut) {
    const V magnitude = as_value<V>(bits(x) & kAbsMask);
    yc = select(qor_vm::encoding_order::magnitude_below(magnitude, k.cut_below), y, as_value<V>(bits(y) & kCutMask));
  }
  V larger, smaller;
  qor_vm::encoding_order::sorted_with_one(x, larger, smaller);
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
template <bool Cut, typename V>
inline Reduced<V> reduce_short(V x) {
  const Front<V> f = reduce_front<Cut>(x);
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
  out.kk = as_value<V>((((yb >> 52) & 0x7FF) + (bits(k.integer_shifter) - 1022u)) + over) - k.integer_shifter;
  out.offset = qor_vm::lanes::lane_offsets(bits(shifted), [](uint64_t w) { return ((w & 0x7FF) - 512) * 8; });
  return out;
}

template <typename V>
inline V with_sign_of(V y, V x) {
  return as_value<V>(bits(y) | (bits(x) & kSignBit));
}

enum class Accuracy { Low, High, Enhanced };

template <Accuracy A, typename V>
inline V formula(V x) {
  if constexpr (A == Accuracy::Enhanced) {
    const Reduced<V> d = reduce_short<false>(x);
    const V t = qor_vm::lanes::row_field(qor_vm::shared_log::neg_ln_512_to_1024, d.offset, 0);
    const V r = d.v + d.u;
    const V p = (k.c3 * r + k.c2) * (r * r);
    return p + ((r + t) + d.kk * k.ln2);
  } else if constexpr (A == Accuracy::Low) {
    const Reduced<V> d = reduce_short<true>(x);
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

template <Accuracy A>
void kernel(int32_t n, const double* a, double* r) {
  if constexpr (A == Accuracy::Enhanced) {
    qor_vm::exp_walks::lanewise_kernel_mask_first<D2>(
        n, a, r, [](D2 x) { return formula<A>(x); }, [](D2 x) { return special(x); },
        qor_zam_kernel_dLog1p_callout, qor_vm::names::dLog1p, 0.0);
  } else {
    qor_vm::exp_walks::lanewise_kernel<D2>(
        n, a, r, [](D2 x) { return formula<A>(x); }, [](D2 x) { return special(x); },
        qor_zam_kernel_dLog1p_callout, qor_vm::names::dLog1p, 0.0);
  }
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dLog1p_LA(int32_t n, const double* a, double* r) {
  kernel<Accuracy::Low>(n, a, r);
}
extern "C" void qor_zam_kernel_dLog1p_HA(int32_t n, const double* a, double* r) {
  kernel<Accuracy::High>(n, a, r);
}
extern "C" void qor_zam_kernel_dLog1p_EP(int32_t n, const double* a, double* r) {
  kernel<Accuracy::Enhanced>(n, a, r);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps, measured over the hard cases, random arguments and
// a search that climbed on the error from the largest ones, rounded up. Low accuracy meets
// its largest for x just above 2^-11 (the result just below it), where the reciprocal
// estimate of 1 + x gives R = 1023 and the table's -ln(1023/1024), rounded by 0.8 ulp of
// the result, nearly cancels r.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 2.59}, {kHA, 0.746}, {kEP, 2.1e+06}};
// The polynomials: the shared record's two (low and high accuracy, and the
// scalar routine), then enhanced performance's first two terms of the vector
// set on its reduced argument, r = m 2^-10 R - 1 with R the integer nearest
// the reciprocal estimate (relative error below 1.5 2^-12) of m 2^-10:
// |r| <= 2^-10 + 1.5 2^-12.
constexpr Fit kFits[] = {
    qor_vm::shared_log::kLogConstantsFits[0],
    qor_vm::shared_log::kLogConstantsFits[1],
    {"ep: ln(1 + r) on r", {-0x1.6p-10, 0x1.6p-10}, 0x1.4dp-31, Fit::kRelative, "tools/gen/exp_tables.py"},
};
// The sweeps: both signs by magnitude from 2^-60 (past the cut at 2^-31) to
// -1 and to the upper lane bound past 2^1013, and the range about 0.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-60, 0x1.fffffffffffffp+1023}, {}}, 3000, Sweep::kLogarithmic},
    {kAllSlots, {{-0x1.fffffffffffffp-1, -0x1p-60}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-0.5, 1.0}, {}}, 1000, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Log1p, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Log1p, UNARY, qor_zam_kernel_dLog1p_LA, qor_zam_kernel_dLog1p_HA,
              qor_zam_kernel_dLog1p_EP, 21.0f, 24.0f, 18.0f)
