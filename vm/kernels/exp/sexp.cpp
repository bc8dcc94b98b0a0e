// Float exponential r[i] = e^a[i].
//
// All kernels find n = round(x log2 e) (or round(x 128/ln2)) with a shifter
// (low accuracy by one roundps, the shifted sum then formed from n) and
// apply 2^n on the exponent field:
//   high accuracy: (hi, lo) table of 2^(j/128), two-part ln2/128, quadratic,
//     steps of 16 with a one-element routine that computes subnormal results
//     in double;
//   low accuracy: no table, two-part ln2, degree-5 polynomial for e^r;
//   enhanced performance: no table, no multiplication by ln2, a cubic for 2^f.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/exp_blocks.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/shared/exp/exp2_tables.h"

namespace {

using namespace qor_vm::lanes;

// ---- Constants ---------------------------------------------------------------------
struct SExpConstants {
  float log2e;            // log2(e)
  float shifter;          // 1.5*2^23
  float ln2_hi, ln2_lo;   // ln 2 in two parts
  float inv_ln2_128;      // 128/ln2
  float ha_shifter;       // 1.375*2^23: the encoding shifted by 7 carries m + const
  float ha_ln2_128_hi, ha_ln2_128_lo;  // ln2/128; the low part is negative
  float vector_bound;     // |x| above it leaves the vector path
  float overflow;         // x above it overflows
  float subnormal;        // x below it gives a subnormal result
  float zero_scalar;      // scalar routine: x below it gives +0
  float zero_ha;          // high accuracy: x at or below it gives +0
  float two_m60;
  // Enhanced performance, on f in [-1/2, 1/2]: 2^f = ((c3 f + c2) f + c1) f + 1.
  float ep_c1, ep_c2, ep_c3;
  // Low accuracy, on r in [-ln2/2, ln2/2]: e^r = (((((c5 r + c4) r + c3) r + c2) r + c1) r + 1.
  float la_c1, la_c2, la_c3, la_c4, la_c5;
  // Scalar routine, same interval: e^r = ((((e5 r + e4) r + e3) r + e2) r + e1) r + e0.
  float sc_e0, sc_e1, sc_e2, sc_e3, sc_e4, sc_e5;
  // High accuracy, subnormal results in double, f in [-1/2, 1/2]:
  // 2^f = E + O, O = ((a5 f^2 + a3) f^2 + a1) f + a0, E = ((a6 f^2 + a4) f^2 + a2) f^2.
  double sub_log2e, sub_shifter;
  double a0, a1, a2, a3, a4, a5, a6;
};

constexpr SExpConstants k{
    .log2e = 1.4426950216293335f,
    .shifter = 12582912.0f,
    .ln2_hi = 0.693145751953125f,
    .ln2_lo = 1.428606765330187e-06f,
    .inv_ln2_128 = 184.6649627685547f,
    .ha_shifter = 11534336.0f,
    .ha_ln2_128_hi = 0.0054168701171875f,
    .ha_ln2_128_lo = -1.6577690757912933e-06f,
    .vector_bound = 87.33654022216797f,
    .overflow = 88.72283172607422f,
    .subnormal = -87.33654022216797f,
    .zero_scalar = -103.97207641601562f,
    .zero_ha = -103.27893829345703f,
    .two_m60 = 8.673617379884035e-19f,
    .ep_c1 = 0.6931782960891724f,
    .ep_c2 = 0.2420288622379303f,
    .ep_c3 = 0.055504005402326584f,
    .la_c1 = 0.9999998807907104f,
    .la_c2 = 0.4999939203262329f,
    .la_c3 = 0.16667431592941284f,
    .la_c4 = 0.041873522102832794f,
    .la_c5 = 0.008291719481348991f,
    .sc_e0 = 1.0000001192092896f,
    .sc_e1 = 1.0000001192092896f,
    .sc_e2 = 0.49998870491981506f,
    .sc_e3 = 0.166663259267807f,
    .sc_e4 = 0.041917525231838226f,
    .sc_e5 = 0.008381112478673458f,
    .sub_log2e = 1.4426950408889634,
    .sub_shifter = 6755399441055744.0,
    .a0 = 1.0000000005541663,
    .a1 = 0.6931472057372665,
    .a2 = 0.24022646890634758,
    .a3 = 0.05550328776967639,
    .a4 = 0.009618488957047724,
    .a5 = 0.0013399931218481776,
    .a6 = 0.00015345812020122585,
};

constexpr uint32_t kAbsMask = 0x7FFFFFFFu;
constexpr uint32_t kPlusInfinity = 0x7F800000u;

inline bool is_nan(float x) { return (bits(x) & kAbsMask) > kPlusInfinity; }
inline float power(int32_t biased) { return from_bits(static_cast<uint32_t>(biased) << 23); }

}  // namespace

// ---- The scalar routine of the low-accuracy and enhanced-performance kernels -------
extern "C" int32_t qor_zam_kernel_sExp_callout(const float* px, float* result) {
  const float x = *px;
  if (is_nan(x) || x == __builtin_inff()) {
    *result = x * x;
    return 0;
  }
  if (x == -__builtin_inff()) {
    *result = 0.0f;
    return 0;
  }
  if (x > k.overflow) {
    *result = qor_vm::kernels::overflowed_inf<float>(false);
    return ZAM_STATUS_OVERFLOW;
  }
  if (x < k.zero_scalar) {
    *result = qor_vm::kernels::underflowed_zero<float>(false);
    return ZAM_STATUS_UNDERFLOW;
  }
  const float t = x * k.log2e + k.shifter;
  const float n = t - k.shifter;
  const int32_t big_n = static_cast<int16_t>(bits(t) & 0xFFFF);
  const float r = (x - n * k.ln2_hi) - n * k.ln2_lo;
  const float p =
      ((((k.sc_e5 * r + k.sc_e4) * r + k.sc_e3) * r + k.sc_e2) * r + k.sc_e1) * r + k.sc_e0;
  if (x < k.subnormal) {
    *result = (p * power(big_n + 187)) * k.two_m60;
    return ZAM_STATUS_UNDERFLOW;
  }
  if (big_n + 127 > 254) {
    *result = (p * power(254)) * 2.0f;
  } else {
    *result = p * power(big_n + 127);
  }
  return 0;
}

namespace {

// ---- High accuracy -------------------------------------------------------------------
// With GprRows the rows' byte offsets 8j, j = n mod 128, are formed in the
// general registers, where the table reads need them (lanes/row_offsets.h),
// instead of in the vector; the rows, and so the bits, are the same.
template <typename V, bool GprRows = false>
inline V ha_mantissa(V x, UWord<V>& shifted) {
  const V t = x * k.inv_ln2_128 + k.ha_shifter;
  const V n = t - k.ha_shifter;
  const V r = (x - n * k.ha_ln2_128_hi) - n * k.ha_ln2_128_lo;
  shifted = bits(t);
  V hi, lo;
  if constexpr (GprRows) {
    float_row_pair(qor_vm::shared_exp::exp2_128_float_pairs,
                   lane_offsets(shifted, [](uint32_t w) { return uint64_t{(w & 127u) << 3}; }), hi, lo);
  } else {
    const UWord<V> j = shifted & 127u;
    float_pair(qor_vm::shared_exp::exp2_128_float_pairs, j, hi, lo);
  }
  return hi * ((0.5f * (r * r)) + (lo + r)) + hi;
}

// 2^m with biased exponent m + bias - 127 from the shifted encoding: the
// shifter's own bits leave nothing in the exponent field.
template <typename V>
inline V ha_power(UWord<V> shifted, uint32_t bias) {
  return as_value<V>(((shifted >> 7) + bias) << 23);
}

template <typename V, bool GprRows = false>
inline V ha_formula(V x) {
  UWord<V> shifted;
  const V u = ha_mantissa<V, GprRows>(x, shifted);
  return u * ha_power<V>(shifted, 127);
}

// Lane tests as comparison results (all ones where they hold), combined
// over a block before the lane mask is read. |x| beyond the bound or a NaN,
// on the encodings (integer order is that of the magnitudes, every NaN
// above infinity), so that a quiet NaN raises no invalid-operation flag.
inline I4 beyond_bound(F4 x) {
  return as_signed(bits(x) & kAbsMask) > static_cast<int32_t>(bits(k.vector_bound));
}

void ha_piece(int32_t i, const float* a, float* r) {
  const float x = a[i];
  float value;
  int32_t status = 0;
  if (is_nan(x)) {
    value = x + x;
  } else if (x == __builtin_inff()) {
    value = x;
  } else if (x == -__builtin_inff()) {
    value = 0.0f;
  } else if (from_bits(bits(x) & kAbsMask) <= k.vector_bound) {
    value = ha_formula(x);
  } else if (x > k.overflow) {
    value = qor_vm::kernels::overflowed_inf<float>(false);
    status = ZAM_STATUS_OVERFLOW;
  } else if (x > 0.0f) {
    uint32_t shifted;
    const float u = ha_mantissa(x, shifted);
    const uint32_t biased = ((shifted >> 7) + 127u) & 0x1FFu;
    value = biased > 254 ? (u * power(254)) * 2.0f : u * ha_power<float>(shifted, 127);
  } else if (x <= k.zero_ha) {
    value = qor_vm::kernels::underflowed_zero<float>(false);
    status = ZAM_STATUS_UNDERFLOW;
  } else {
    // Subnormal result: 2^(x log2 e) in double, one rounding to float.
    const double y = static_cast<double>(x) * k.sub_log2e;
    const double t = y + k.sub_shifter;
    const double f = (k.sub_shifter - t) + y;
    const double scale = from_bits((bits(t) + 1023u) << 52);
    const double f2 = f * f;
    const double odd = ((k.a5 * f2 + k.a3) * f2 + k.a1) * f + k.a0;
    const double even = ((k.a6 * f2 + k.a4) * f2 + k.a2) * f2;
    value = static_cast<float>((even + odd) * scale);
    status = ZAM_STATUS_UNDERFLOW;
  }
  r[i] = qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::sExp);
}

// ---- Low accuracy and enhanced performance ---------------------------------------------
// p 2^n: n added to the exponent field of p (the shifter's bits shift out).
template <typename V>
inline V scaled(V p, UWord<V> shifted) {
  return as_value<V>(bits(p) + (shifted << 23));
}

// Low accuracy rounds x log2 e to n with one roundps in the current
// rounding direction and forms the shifted sum from n: for |x log2 e| below
// 2^22 adding the shifter rounds in the same direction to the same integer,
// so n, the encoding and the flags (inexact exactly when x log2 e is not an
// integer; n + shifter is exact) are those of adding and removing the
// shifter. Beyond, the lanes are flagged and their values replaced; they
// raise the same flags either way. n reaches r one rounding step sooner.
template <typename V>
inline V la_formula(V x) {
  const V n = _mm_round_ps(x * k.log2e, _MM_FROUND_CUR_DIRECTION);
  const V t = n + k.shifter;
  const V r = (x - n * k.ln2_hi) - n * k.ln2_lo;
  const V p =
      ((((k.la_c5 * r + k.la_c4) * r + k.la_c3) * r + k.la_c2) * r + k.la_c1) * r + 1.0f;
  return scaled(p, bits(t));
}

template <typename V>
inline V ep_formula(V x) {
  const V p = x * k.log2e;
  const V t = p + k.shifter;
  const V f = p - (t - k.shifter);
  return scaled(((k.ep_c3 * f + k.ep_c2) * f + k.ep_c1) * f + 1.0f, bits(t));
}

// |x| above the bound, infinities and NaNs: on the encodings, whose order as
// integers is that of the magnitudes, with every NaN above infinity.
inline I4 outside(F4 x) {
  return as_signed(bits(x) & kAbsMask) > static_cast<int32_t>(bits(k.vector_bound));
}
// The same test on whole blocks (exp_blocks.h).
inline __m128i block_bound() { return _mm_set1_epi32(static_cast<int32_t>(bits(k.vector_bound))); }

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
// Calls of kGprRowsFrom elements and more fetch the table rows through the
// general registers (more vector operations left for the formula, where
// the long calls' blocks wait); shorter ones keep the vector form, whose
// rows come a little sooner. Both ways give the same bits.
namespace {
constexpr int32_t kGprRowsFrom = 32;
}  // namespace

namespace qor_vm::sexp_ha_long {
// The high-accuracy kernel's calls of kGprRowsFrom elements and more
// (sexp_ha_long.cpp), inside the kernel's prologue: runs of clean blocks of
// sixteen through one asm loop, every other block and the last elements
// through walk_from.
void high(int32_t n, const float* a, float* r);

// The long calls' walk over elements from..n - 1 (from a multiple of
// sixteen), inside the kernel's prologue: blocks of sixteen, vectors, and
// the last two or three elements as one vector padded with zeros (2^0 = 1
// exactly, no flag): the elements ha_piece would give ha_formula get the
// same bits from the vector formula.
void walk_from(int32_t from, int32_t n, const float* a, float* r) {
  qor_vm::exp_walks::routed_walk<F4, qor_vm::exp_walks::Tail::kPadded>(
      n - from, a + from, r + from, qor_vm::exp_walks::outside_lanes([](F4 x) { return beyond_bound(x); }),
      [](F4 x) { return ha_formula<F4, true>(x); }, [&](int32_t j) { ha_piece(from + j, a, r); });
}
}  // namespace qor_vm::sexp_ha_long

extern "C" void qor_zam_kernel_sExp_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n >= kGprRowsFrom) {
      qor_vm::sexp_ha_long::high(n, a, r);
      return;
    }
    // The last two or three elements as one vector padded with zeros
    // (2^0 = 1 exactly, no flag): the elements ha_piece would give
    // ha_formula get the same bits from the vector formula.
    qor_vm::exp_walks::routed_walk<F4, qor_vm::exp_walks::Tail::kPadded>(
        n, a, r, qor_vm::exp_walks::outside_lanes([](F4 x) { return beyond_bound(x); }),
        [](F4 x) { return ha_formula(x); }, [&](int32_t i) { ha_piece(i, a, r); });
  });
}

extern "C" void qor_zam_kernel_sExp_LA(int32_t n, const float* a, float* r) {
  qor_vm::exp_blocks::lanewise_kernel_block_test<F4, 2>(
      n, a, r, [](F4 x) { return la_formula(x); }, [](F4 x) { return outside(x); }, block_bound(),
      qor_zam_kernel_sExp_callout, qor_vm::names::sExp, 0.0f);
}

extern "C" void qor_zam_kernel_sExp_EP(int32_t n, const float* a, float* r) {
  qor_vm::exp_walks::lanewise_kernel_mask_first<F4>(
      n, a, r, [](F4 x) { return ep_formula(x); }, [](F4 x) { return outside(x); },
      qor_zam_kernel_sExp_callout, qor_vm::names::sExp, 0.0f);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps, measured over the hard cases and rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 2.94}, {kHA, 1.00}, {kEP, 2170}};
// The intervals from the reductions: enhanced performance and the subnormal
// results of high accuracy keep f = x log2(e) - n in [-1/2, 1/2]; low accuracy
// and the scalar routine take n = round(x log2 e), so |r| <= ln2/2; high
// accuracy takes n = round(x 128/ln2), so |r| <= ln2/256.
constexpr Fit kFits[] = {
    {"ep: 2^f on f", {-0.5, 0.5}, 0x1.78p-13, Fit::kRelative, nullptr},
    {"la: e^r on r", {-0x1.62e42fefa39efp-2, 0x1.62e42fefa39efp-2}, 0x1.47p-23, Fit::kRelative, nullptr},
    {"scalar: e^r on r", {-0x1.62e42fefa39efp-2, 0x1.62e42fefa39efp-2}, 0x1.2ep-23, Fit::kRelative, nullptr},
    {"ha: e^r on r", {-0x1.62e42fefa39efp-9, 0x1.62e42fefa39efp-9}, 0x1.c8p-29, Fit::kRelative, nullptr},
    {"ha subnormal: 2^f on f", {-0.5, 0.5}, 0x1.ffp-30, Fit::kRelative, nullptr},
};
// The sweeps: the whole finite range, both sides of 0 down to where e^x
// rounds to 1, the subnormal results (below -87.34) and the top from the
// vector bound to overflow.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{-103.98, 88.73}, {}}, 3000, Sweep::kLinear},
    {kAllSlots, {{0x1p-30, 1.0}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{-1.0, -0x1p-30}, {}}, 500, Sweep::kLogarithmic},
    {kAllSlots, {{-103.98, -87.33}, {}}, 1000, Sweep::kLinear},
    {kAllSlots, {{87.0, 88.73}, {}}, 500, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(s, Exp, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, Exp, UNARY, qor_zam_kernel_sExp_LA, qor_zam_kernel_sExp_HA,
              qor_zam_kernel_sExp_EP, 4.6f, 5.68f, 3.3f)
