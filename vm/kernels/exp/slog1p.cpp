// Float log(1 + x).
//
// y = 1 + x is formed in float and the part of 1 + x it misses is kept as
// c = (max(1, x) - y) + min(1, x), which joins the reduced argument scaled
// by the power of two that reduces y:
//   enhanced performance and low accuracy: y = 2^k m with m in [2/3, 4/3) by
//     integer arithmetic on the pattern, r = (m - 1) + c 2^-k, and a
//     polynomial of degree 5 or 9, no table;
//   high accuracy: y cut to 16 significant bits (for |x| >= 2^-12) so that
//     the reduction product is exact, the reciprocal estimate rounded to an
//     integer R indexes a 129-row table of two-part logarithms that include
//     the exponent bias, a compensated sum.
// The result carries the sign of x. Arguments at or below -1, very large,
// infinite or NaN go to one scalar routine with its own 65-row table.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/held.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/encoding_order.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/slog1p_tables.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// ---- Constants ---------------------------------------------------------------------
struct SLog1pConstants {
  uint32_t two_thirds;  // pattern of the float nearest 2/3
  float ln2;            // one part (EP, LA)
  float ln2_hi;         // a multiple of 2^-15 (HA and the scalar routine)
  float ha_ln2_lo;      // the HA low part (pattern 0x35BFBE00)
  float sc_ln2_lo;      // the scalar routine's low part (pattern 0x35BFBE8E)
  // On r in about [-1/3, 1/3]: ln(1 + r) = r + r^2 P(r), P by Horner from the
  // top coefficient down to C2.
  float ep[4];  // C2 .. C5
  float la[8];  // C2 .. C9
  // High accuracy, on r within about 2^-8: ln(1 + r) = r + (C3 r + C2) r^2.
  float ha_c2, ha_c3;
  float ha_lower, ha_upper;  // the vector path of the high-accuracy kernel
  float ha_cut_below;        // 2^-12: |x| below it keeps y whole
  // Scalar routine, on d within 5/512 and q within 2^-7:
  // ln(1 + d) = d + d^2 P(d), P = (((((C8 d + C7) d + C6) d + C5) d + C4) d + C3) d + C2.
  float sc[7];
  float series_bound;  // 5/512
  float index_adder;   // 2^17 + 1: m rounded to 1/64 in its low bits
  float splitter;      // 2^13: m rounded to 10 fraction bits
};

constexpr SLog1pConstants k{
    .two_thirds = 0x3F2AAAABu,
    .ln2 = 0.6931472f,
    .ln2_hi = 0.69314575f,
    .ha_ln2_lo = 1.4285906e-06f,
    .sc_ln2_lo = 1.4286068e-06f,
    .ep = {-0.5f, 0.33289623f, -0.2674026f, 0.21988373f},
    .la = {-0.5f, 0.33333266f, -0.25004238f, 0.2000792f, -0.16472326f, 0.14042309f,
           -0.1512218f, 0.13820238f},
    .ha_c2 = -0.5000032f,
    .ha_c3 = 0.33333758f,
    .ha_lower = -0.99999994f,
    .ha_upper = 3.32307e+35f,
    .ha_cut_below = 0.00024414062f,
    .sc = {-0.5f, 0.33333334f, -0.25f, 0.2f, -0.16666667f, 0.14287569f, -0.12502146f},
    .series_bound = 0.009765625f,
    .index_adder = 131073.0f,
    .splitter = 8192.0f,
};

constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kAbsMask = 0x7FFFFFFFu;

}  // namespace

// ---- The scalar routine --------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_sLog1p_callout(const float* px, float* result) {
  const float y = *px + 1.0f;
  const uint32_t yb = bits(y);
  if ((yb & 0x7F800000u) == 0x7F800000u) {
    if (y == -__builtin_inff()) {
      *result = qor_vm::kernels::invalid_nan<float>();
      return ZAM_STATUS_ERRDOM;
    }
    *result = y * y;
    return 0;
  }
  if (y > 0.0f) {
    const auto series = [](float d) {
      float p = k.sc[6];
      for (int i = 5; i >= 0; --i) p = p * d + k.sc[i];
      return p;
    };
    const float d = y - 1.0f;
    if (__builtin_fabsf(d) <= k.series_bound) {
      *result = ((series(d) * d) * d) + d;
      return 0;
    }
    const float m = from_bits((yb & 0x007FFFFFu) | 0x3F800000u);
    const float e = static_cast<float>(static_cast<int32_t>(yb >> 23) - 127);
    const uint32_t j = bits(m + k.index_adder) & 0x7F;  // 64 (m - 1) rounded, ties to even
    const float rc = tables::slog1p_scalar_rows[3 * j];
    const float mh = (m + k.splitter) - k.splitter;
    const float ml = m - mh;
    const float u = mh * rc - 1.0f;  // exact
    const float v = rc * ml;
    const float hi = (e * k.ln2_hi + tables::slog1p_scalar_rows[3 * j + 1]) + u;
    const float lo = (e * k.sc_ln2_lo + tables::slog1p_scalar_rows[3 * j + 2]) + v;
    const float q = u + v;
    *result = hi + (((series(q) * q) * q) + lo);
    return 0;
  }
  if (y == 0.0f) {
    *result = qor_vm::kernels::divided_by_zero_inf<float>(true);
    return ZAM_STATUS_SING;
  }
  *result = qor_vm::kernels::invalid_nan<float>();
  return ZAM_STATUS_ERRDOM;
}

namespace {

template <typename V>
inline V with_sign_of(V y, V x) {
  return as_value<V>(bits(y) | (bits(x) & kSignBit));
}

// ---- Enhanced performance and low accuracy ---------------------------------------------------
// The formula on the N vectors of a unit, each step on every vector before
// the next, the polynomial's steps held in place: 1 + x = sum + corr in
// float, sum = 2^k m by integer arithmetic, r = (m - 1) + corr 2^-k, the
// polynomial of Count coefficients by Horner from the top, and
// log(1 + x) = k ln2 + (r + r^2 P(r)) with the sign of x.
template <int Count, int N>
inline void table_free_group(const F4 (&x)[N], F4 (&y)[N], const float* c) {
  F4 kf[N], r[N], p[N];
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    F4 mx, mn;
    qor_vm::encoding_order::sorted_with_one(x[v], mx, mn);
    const F4 sum = x[v] + 1.0f;  // mx + mn
    const F4 corr = (mx - sum) + mn;
    // Wrapping subtraction on the unsigned pattern, then read as signed.
    const I4 t = as_signed(bits(sum) - k.two_thirds);
    const I4 kk = t >> 23;
    const F4 m = as_value<F4>(as_unsigned(t & 0x007FFFFF) + k.two_thirds);
    const F4 scale = as_value<F4>(0x3F800000u - (as_unsigned(kk) << 23));  // 2^-k
    r[v] = (m - 1.0f) + corr * scale;
    kf[v] = to_float(kk);
    p[v] = F4{} + c[Count - 1];
  }
  qor_vm::exp_walks::grouped_horner(p, r, c, Count);
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    const F4 q = ((p[v] * r[v]) * r[v]) + r[v];
    y[v] = with_sign_of(kf[v] * k.ln2 + q, x[v]);
  }
}

// Not a positive float y in [2^-126, 2^127).
inline uint32_t ep_la_special(F4 x) {
  const F4 y = x + 1.0f;
  return lane_mask(as_signed(bits(y) + 0x01000000u) < 0x01800000);
}

// ---- High accuracy ---------------------------------------------------------------------------

template <typename V>
inline V ha_formula(V x) {
  V mx, mn;
  qor_vm::encoding_order::sorted_with_one(x, mx, mn);
  const V y = x + 1.0f;  // mx + mn
  const V magnitude = as_value<V>(bits(x) & kAbsMask);
  const V yc = select(qor_vm::encoding_order::magnitude_below(magnitude, k.ha_cut_below), y,
                      as_value<V>(bits(y) & 0xFFFFFF00u));
  const V corr = (mx - yc) + mn;
  const UWord<V> yb = bits(yc);
  const V biased = to_float(as_signed(yb >> 23));
  const V mp = as_value<V>((yb & 0x007FFFFFu) | 0x3B800000u);  // significand 2^-8
  const V big_r = round_nearest(reciprocal_estimate(mp));    // 128 .. 256
  // R 2^(-8-e) from the exponent bits, on the unsigned words.
  const V w = big_r * as_value<V>(0x7B000000u - (yb & 0x7F800000u));
  const V u = yc * w - 1.0f;  // exact
  const V v = corr * w;
  // Row R - 128, at byte offset 8 R - 1024, formed in the general registers.
  const auto row = qor_vm::lanes::lane_offsets(as_unsigned(to_int(big_r)),
                                                  [](uint32_t big) { return uint64_t{big} * 8 - 1024; });
  V thi, tlo;
  qor_vm::lanes::float_row_pair(tables::slog1p_ha_pairs, row, thi, tlo);
  const V r = u + v;
  const V err = v - (r - u);
  const V hi = biased * k.ln2_hi + thi;
  const V lo = biased * k.ha_ln2_lo + tlo;
  const V p = (k.ha_c3 * r + k.ha_c2) * (r * r) + err;
  const V s = hi + r;
  return with_sign_of(((lo + (r - (s - hi))) + p) + s, x);
}

// Decided on y = 1 + x, the formula's sum (the same addition, computed
// once): x < ha_lower (x <= -1) exactly when y <= 0, and x > ha_upper
// exactly when y > ha_upper (1 + ha_upper rounds to it), so the ordinary
// lanes have y in (0, ha_upper]. On the encodings, which raise no flag: y's
// pattern less 1, as an unsigned number, below ha_upper's (+0, negative
// numbers and NaNs wrap or lie above), by the signed comparison after
// flipping the top bit; the lane mask of the ordinary lanes, inverted.
inline uint32_t ha_special(F4 x) {
  const F4 y = x + 1.0f;
  const I4 shifted = as_signed(bits(y) + 0x7FFFFFFFu);
  const I4 limit = qor_vm::lanes::held(I4{} + static_cast<int32_t>(bits(k.ha_upper) + 0x80000000u));
  return lane_mask(limit > shifted) ^ 15u;
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sLog1p_LA(int32_t n, const float* a, float* r) {
  qor_vm::exp_walks::grouped_lanewise_kernel<F4>(
      n, a, r, []<int N>(const F4 (&x)[N], F4 (&y)[N]) { table_free_group<8>(x, y, k.la); },
      [](F4 x) { return ep_la_special(x); },
      qor_zam_kernel_sLog1p_callout, qor_vm::names::sLog1p, 0.0f);
}

extern "C" void qor_zam_kernel_sLog1p_HA(int32_t n, const float* a, float* r) {
  qor_vm::exp_walks::lanewise_kernel<F4>(
      n, a, r, [](F4 x) { return ha_formula(x); }, [](F4 x) { return ha_special(x); },
      qor_zam_kernel_sLog1p_callout, qor_vm::names::sLog1p, 0.0f);
}

extern "C" void qor_zam_kernel_sLog1p_EP(int32_t n, const float* a, float* r) {
  qor_vm::exp_walks::grouped_lanewise_kernel<F4>(
      n, a, r, []<int N>(const F4 (&x)[N], F4 (&y)[N]) { table_free_group<4>(x, y, k.ep); },
      [](F4 x) { return ep_la_special(x); },
      qor_zam_kernel_sLog1p_callout, qor_vm::names::sLog1p, 0.0f);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 2.11}, {kHA, 0.63}, {kEP, 1568}};
// The intervals from the reductions. Enhanced performance and low accuracy:
// r = m - 1 with m in [2/3, 4/3). High accuracy: r = m R/256 - 1 with m in
// [1, 2) and R the integer nearest 256 times the reciprocal estimate of m
// (relative error below 1.5 2^-12), so |r| <= 2^-8 + 1.5 2^-12. The scalar
// routine: the series on |d| < 5/512, and d = m rc_j - 1 with m within 1/128
// of 1 + j/64, in [-0x1.7p-7, 0x1.7ep-7] over the rows.
constexpr Fit kFits[] = {
    {"ep: ln(1 + r) on r", {-0x1.555554p-2, 0x1.55555p-2}, 0x1.a4p-14, Fit::kRelative, nullptr},
    {"la: ln(1 + r) on r", {-0x1.555554p-2, 0x1.55555p-2}, 0x1.42p-25, Fit::kRelative, nullptr},
    {"ha: ln(1 + r) on r", {-0x1.18p-8, 0x1.18p-8}, 0x1.8dp-28, Fit::kRelative, nullptr},
    {"scalar: ln(1 + d) on d", {-0x1.7p-7, 0x1.7ep-7}, 0x1.7fp-40, Fit::kRelative, nullptr},
};
// The sweeps: both signs by magnitude from 2^-30 (past the high-accuracy cut
// at 2^-12) to -1 and to the largest float, and the range about 0.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-30, 0x1.fffffep+127}, {}}, 3000, Sweep::kLogarithmic},
    {kAllSlots, {{-0x1.fffffep-1, -0x1p-30}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-0.5, 1.0}, {}}, 1000, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(s, Log1p, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, Log1p, UNARY, qor_zam_kernel_sLog1p_LA, qor_zam_kernel_sLog1p_HA,
              qor_zam_kernel_sLog1p_EP, 6.31f, 9.08f, 4.74f)
