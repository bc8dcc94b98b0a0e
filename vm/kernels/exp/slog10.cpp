// Float base-10 logarithm r[i] = log10 a[i], in single precision.
//
//   enhanced performance and low accuracy: x = 2^e m' with m' in [2/3, 4/3)
//     by integer arithmetic on the pattern, r = m' - 1, a polynomial of
//     degree 5 (one-part log10 2) or 9 (two-part log10 2), no table;
//   high accuracy: the significand under the exponent of 2^-9, its
//     reciprocal estimate times a0 = 111/256 (about log10 e) rounded to an
//     integer R, w = m R - a0 with log10(1 + w/a0) = w + w P(w), a 112-row
//     table of two-part logarithms with the exponent bias folded in, and a
//     compensated sum.
// Lanes that are not positive normal finite floats go to one scalar routine
// with its own 65-row table of the same a0-scaled form.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/kernels/exp/positive_normal_words.h"
#include "vm/kernels/exp/one_mask_walks.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/kernels/exp/slog10_tables.h"

// The high-accuracy kernel's calls of 32 elements and more
// (slog10_ha_long.cpp): runs of clean blocks of sixteen through one asm
// loop, every other block and the last elements as ha_walk takes them.
namespace qor_vm::slog10_ha_long {
void high(int32_t n, const float* a, float* r);
}  // namespace qor_vm::slog10_ha_long

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::exp_tables;

// ---- Constants ---------------------------------------------------------------------
struct SLog10Constants {
  uint32_t two_thirds;  // pattern of the float nearest 2/3
  float ep_log10_2;
  // On r in [-1/3, 1/3]: log10(1 + r) = C1 r + C2 r^2 + ...
  float ep[5];  // C1 .. C5
  float la_log10_2_hi, la_log10_2_lo;
  float la[9];  // C1 .. C9
  float a0;     // 111/256
  float ha_log10_2_hi, ha_log10_2_lo;  // the high part is 39457/2^17
  float ha[3];  // C1 .. C3 of P(w)
  float a0s;    // 14231/128, about 256 log10(e)
  float sc_log10_2_hi, sc_log10_2_lo;  // the high part is 77/256
  float sc[8];  // c1 .. c8 of P(w)
  float two_40;
  float index_adder;  // 2^17 + 1: m rounded to 1/64 in its low bits
  float splitter;     // 2^13: m rounded to a multiple of 2^-10
};

constexpr SLog10Constants k{
    .two_thirds = 0x3F2AAAABu,
    .ep_log10_2 = 0.3010300099849701f,
    .ep = {0.43430083990097046f, -0.21683171391487122f, 0.14403435587882996f,
           -0.11959350854158401f, 0.10046606510877609f},
    .la_log10_2_hi = 0.30103302001953125f,
    .la_log10_2_lo = -3.0243536457419395e-06f,
    .la = {0.4342944920063019f, -0.21714694797992706f, 0.1447635442018509f,
           -0.10860848426818848f, 0.08693616092205048f, -0.07127981632947922f,
           0.06038197502493858f, -0.06689538806676865f, 0.06269016861915588f},
    .a0 = 0.43359375f,
    .ha_log10_2_hi = 0.30103302001953125f,
    .ha_log10_2_lo = -3.0243536457419395e-06f,
    .ha = {0.00161610241048038f, -1.1550259590148926f, 1.7759097814559937f},
    .a0s = 111.1796875f,
    .sc_log10_2_hi = 0.30078125f,
    .sc_log10_2_lo = 0.00024874566588550806f,
    .sc = {-0.99609375f, -1.7567235772730783e-05f, 1.0533840111293102e-07f,
           -7.105956378872236e-10f, 5.1131325735920274e-12f, -3.8324849343336284e-14f,
           2.9552632775589757e-16f, -2.3224415050503274e-18f},
    .two_40 = 1099511627776.0f,
    .index_adder = 131073.0f,
    .splitter = 8192.0f,
};

// The low-accuracy group's constants, broadcast, read as memory operands.
struct SLog10Vectors {
  Splat<uint32_t> two_thirds, mantissa_mask;
  Splat<float> one, log10_2_hi, log10_2_lo;
  Splats<float, 9> la;
  Splat<uint32_t> normal_shift, normal_span;
};
constexpr SLog10Vectors kVectors{
    .two_thirds = splat(k.two_thirds),
    .mantissa_mask = splat(0x007FFFFFu),
    .one = splat(1.0f),
    .log10_2_hi = splat(k.la_log10_2_hi),
    .log10_2_lo = splat(k.la_log10_2_lo),
    .la = splats(k.la),
    .normal_shift = splat(0x7F800000u),
    .normal_span = splat(0xFEFFFFFFu),
};

}  // namespace

// ---- The scalar routine --------------------------------------------------------------------
extern "C" int32_t qor_zam_kernel_sLog10_callout(const float* px, float* result) {
  float x = *px;
  const uint32_t field = bits(x) & 0x7F800000u;
  if (field == 0x7F800000u) {
    if (x == -__builtin_inff()) {
      *result = qor_vm::kernels::invalid_nan<float>();
      return ZAM_STATUS_ERRDOM;
    }
    *result = x * x;
    return 0;
  }
  if (x == 0.0f) {
    *result = qor_vm::kernels::divided_by_zero_inf<float>(true);
    return ZAM_STATUS_SING;
  }
  if (x < 0.0f) {
    *result = qor_vm::kernels::invalid_nan<float>();
    return ZAM_STATUS_ERRDOM;
  }
  int32_t adjust = 0;
  if (field == 0) {
    x = x * k.two_40;
    adjust = -40;
  }
  const uint32_t xb = bits(x);
  const float m = from_bits((xb & 0x007FFFFFu) | 0x3F800000u);
  const float e = static_cast<float>(static_cast<int32_t>(xb >> 23) - 127 + adjust);
  const uint32_t j = bits(m + k.index_adder) & 0x7F;  // 64 (m - 1) rounded, ties to even
  const float rc = tables::slog10_scalar_rows[3 * j];
  const float hi = tables::slog10_scalar_rows[3 * j + 1];
  const float lo = tables::slog10_scalar_rows[3 * j + 2];
  const float mh = (m + k.splitter) - k.splitter;
  const float ml = m - mh;
  const float t = mh * rc - k.a0s;
  const float d = rc * ml;
  const float w = t + d;
  const float* c = k.sc;
  const float p =
      c[0] + w * (c[1] + w * (c[2] + w * (c[3] + w * (c[4] + w * (c[5] + w * (c[6] + w * c[7]))))));
  *result = ((e * k.sc_log10_2_hi + hi) + t) +
            (t * p + (((e * k.sc_log10_2_lo + lo) + p * d) + d));
  return 0;
}

namespace {

// ---- Enhanced performance and low accuracy ---------------------------------------------------
enum class Accuracy { Low, High, Enhanced };

template <Accuracy A, typename V>
inline V table_free(V x) {
  // Wrapping subtraction on the unsigned pattern, then read as signed.
  const IWord<V> d = as_signed(bits(x) - k.two_thirds);
  const V e = to_float(d >> 23);
  const V r = as_value<V>(as_unsigned(d & 0x007FFFFF) + k.two_thirds) - 1.0f;
  const float* c = k.la;
  const V q9 = c[8] * r + c[7];
  const V q7 = c[6] * r + c[5];
  const V q5 = c[4] * r + c[3];
  const V q3 = c[2] * r + c[1];
  const V r2 = r * r;
  return ((((((q9 * r2 + q7) * r2 + q5) * r2 + q3) * r + c[0]) * r) + e * k.la_log10_2_lo) +
         e * k.la_log10_2_hi;
}

// The low-accuracy formula on the N vectors of a unit, each step on every
// vector before the next (the arithmetic of table_free<Low> per lane).
template <int N>
inline void la_group(const F4 (&x)[N], F4 (&y)[N]) {
  const SLog10Vectors* kv = opaque(&kVectors);
  const auto c = [&](int i) { return operand(kv->la[i]); };
  F4 e[N], r[N], r2[N], q9[N], q7[N], q5[N], q3[N], p[N];
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    const I4 d = as_signed(bits(x[v]) - operand(kv->two_thirds));
    e[v] = to_float(d >> 23);
    r[v] = as_value<F4>((as_unsigned(d) & operand(kv->mantissa_mask)) + operand(kv->two_thirds)) - operand(kv->one);
    qor_vm::exp_walks::settled(r[v]);
  }
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    q9[v] = c(8) * r[v] + c(7);
    q7[v] = c(6) * r[v] + c(5);
    q5[v] = c(4) * r[v] + c(3);
    q3[v] = c(2) * r[v] + c(1);
    r2[v] = r[v] * r[v];
  }
  using qor_vm::exp_walks::grouped_step;
  grouped_step(p, [&](int v) { return q9[v] * r2[v] + q7[v]; });
  grouped_step(p, [&](int v) { return p[v] * r2[v] + q5[v]; });
  grouped_step(p, [&](int v) { return p[v] * r2[v] + q3[v]; });
  grouped_step(p, [&](int v) { return (p[v] * r[v] + c(0)) * r[v]; });
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v)
    y[v] = (p[v] + e[v] * operand(kv->log10_2_lo)) + e[v] * operand(kv->log10_2_hi);
}

// ---- High accuracy ---------------------------------------------------------------------------

template <typename V>
inline V ha_formula(V x) {
  const UWord<V> xb = bits(x);
  const V m = as_value<V>((xb & 0x007FFFFFu) | 0x3B000000u);  // in [2^-9, 2^-8)
  const V big_r = round_nearest(reciprocal_estimate(m) * k.a0);  // 111 .. 222
  const V mh = as_value<V>(bits(m) & 0xFFFFFF00u);
  const V ml = m - mh;
  const V w = (mh * big_r - k.a0) + ml * big_r;
  // Row R - 111, at byte offset 8 R - 888.
  const auto row = qor_vm::lanes::lane_offsets(as_unsigned(to_int(big_r)),
                                                  [](uint32_t big) { return uint64_t{big} * 8 - 888; });
  V hi, lo;
  qor_vm::lanes::float_row_pair(tables::slog10_ha_pairs, row, hi, lo);
  const V eb = to_float(as_signed(xb >> 23));
  const V a = eb * k.ha_log10_2_hi + hi;  // exact
  const V l = eb * k.ha_log10_2_lo + lo;
  const V s = a + w;
  const V err = w - (s - a);
  return ((w * (k.ha[0] + w * (k.ha[1] + w * k.ha[2])) + l) + err) + s;
}

// Not a positive normal finite float, on the encodings (no invalid flag for
// a quiet NaN): the patterns from FLT_MIN's to FLT_MAX's, moved up by 2^23,
// read from 2^24 up to the largest signed integer; every other pattern,
// negative numbers, infinities and NaNs among them, reads below 2^24.
inline uint32_t special(F4 x) {
  const I4 shifted = as_signed(bits(x) + 0x00800000u);
  return lane_mask(shifted < 0x01000000);
}

// The filler of the lanes beyond the array in the last vector. 1 in the
// table-free paths, whose arithmetic on it is exact (e = 0, r = 0), so that
// a call on exact elements raises no inexact flag from lanes it discards;
// the high-accuracy path raises inexact on every argument anyway and keeps
// 0.75.
template <Accuracy A>
inline constexpr float kFiller = A == Accuracy::High ? 0.75f : 1.0f;

// Whether a block of four vectors holds a lane that special flags, by one
// comparison: each pattern plus 0x7F800000 (less the smallest normal's, the
// sign bit flipped) puts the positive normal finite floats at the bottom of
// the signed order, 0x80000000 to 0xFEFFFFFF, and every other pattern above
// them; the largest of the sixteen, by the signed maximum, is then above
// 0xFEFFFFFF exactly when some lane is flagged.
inline bool block_flagged(const F4 (&x)[4]) {
  const SLog10Vectors* kv = opaque(&kVectors);
  __m128i moved[4];
#pragma GCC unroll 4
  for (int v = 0; v < 4; ++v) moved[v] = reinterpret_cast<__m128i>(bits(x[v]) + operand(kv->normal_shift));
  const __m128i largest = _mm_max_epi32(_mm_max_epi32(moved[0], moved[1]), _mm_max_epi32(moved[2], moved[3]));
  return _mm_movemask_epi8(greater_than_operand(largest, kv->normal_span)) != 0;
}

// The low-accuracy walk: that of exp_walks::grouped_lanewise_kernel (blocks
// of 16, vectors, a last partial vector padded with kFiller), a block's
// lanes tested as a whole by block_flagged before its formula, and a block
// with a flagged lane settled from special's lane mask as there. The units,
// the formula on every lane of them and the flagged lanes are that walk's,
// and so are the results, flags and reports. A clean block's test is four
// additions, three maxima, one comparison and one mask read, where the
// lane-by-lane test took two comparisons and a mask read a vector; and with
// the test ahead of the formula the arguments need not outlive it.
inline void la_walk(int32_t n, const float* a, float* r) {
  namespace loops = qor_vm::loops;
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    const auto policy =
        qor_vm::exp_walks::reporting_policy(qor_zam_kernel_sLog10_callout, a, r, qor_vm::names::sLog10, frame);
    const auto flags = [](F4 x) { return special(x); };
    loops::walk<loops::Blocks<16>, loops::Blocks<4>, loops::Rest<4>>(n, [&](auto unit) {
      using Group = loops::Lanes<F4, decltype(unit)::max, float>;
      const Group x = Group::load(unit, a, loops::Fill::kPad, kFiller<Accuracy::Low>);
      Group y;
      if constexpr (Group::vectors == 4) {
        const bool any = block_flagged(x.v);
        la_group(x.v, y.v);
        if (__builtin_expect(!any, 1)) {
          y.store(unit, r);
          return;
        }
      } else {
        la_group(x.v, y.v);
      }
      loops::detail::settle_flagged_and_store(unit, x, y, x.mask(unit, flags), r, policy);
    });
  });
}

// The high-accuracy walk: that of exp_walks::lanewise_kernel (blocks of 16,
// vectors, a last partial vector padded with kFiller), a block's lanes
// tested as a whole in the general registers (exp_words::outside_bits16),
// so that a clean block's vectors go from the formula to the store without
// lane masks, and a block with a flagged lane settled from special's lane
// mask as there. The units, the formula on every lane of them and the
// flagged lanes are that walk's, and so are the results, flags and reports.
inline void ha_walk(int32_t n, const float* a, float* r) {
  namespace loops = qor_vm::loops;
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    const auto policy =
        qor_vm::exp_walks::reporting_policy(qor_zam_kernel_sLog10_callout, a, r, qor_vm::names::sLog10, frame);
    const auto flags = [](F4 x) { return special(x); };
    loops::walk<loops::Blocks<16>, loops::Blocks<4>, loops::Rest<4>>(n, [&](auto unit) {
      using Group = loops::Lanes<F4, decltype(unit)::max, float>;
      if constexpr (Group::vectors == 4) {
        const Group x = Group::load(unit, a, loops::Fill::kPad, kFiller<Accuracy::High>);
        const Group y = x.map([](F4 v) { return ha_formula(v); });
        const bool any = (qor_vm::exp_words::outside_bits16(a + unit.begin) & qor_vm::exp_words::kOutsideBits) != 0;
        if (__builtin_expect(!any, 1)) {
          y.store(unit, r);
          return;
        }
        loops::detail::settle_flagged_and_store(unit, x, y, x.mask(unit, flags), r, policy);
      } else {
        const Group x = Group::load(unit, a, loops::Fill::kPad, kFiller<Accuracy::High>);
        loops::detail::settle_flagged_and_store(unit, x, x.map([](F4 v) { return ha_formula(v); }),
                                                x.mask(unit, flags), r, policy);
      }
    });
  });
}

template <Accuracy A>
void kernel(int32_t n, const float* a, float* r) {
  if constexpr (A == Accuracy::Low) {
    la_walk(n, a, r);
    return;
  }
  if constexpr (A == Accuracy::High) {
    ha_walk(n, a, r);
    return;
  }
  qor_vm::exp_walks::lanewise_kernel<F4>(
      n, a, r,
      [](F4 x) {
        if constexpr (A == Accuracy::High) return ha_formula(x);
        else return table_free<A>(x);
      },
      [](F4 x) { return special(x); },
      qor_zam_kernel_sLog10_callout, qor_vm::names::sLog10, kFiller<A>);
}

}  // namespace

// ---- Kernels ---------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sLog10_LA(int32_t n, const float* a, float* r) {
  kernel<Accuracy::Low>(n, a, r);
}
extern "C" void qor_zam_kernel_sLog10_HA(int32_t n, const float* a, float* r) {
  if (n >= 32) {
    qor_vm::slog10_ha_long::high(n, a, r);
    return;
  }
  kernel<Accuracy::High>(n, a, r);
}

namespace {
// The enhanced-performance formula's constants, broadcast, read as memory
// operands, and the bound of its one-comparison lane test.
struct SLog10EpVectors {
  Splat<uint32_t> two_thirds, mantissa_mask;
  Splat<float> one, log10_2;
  Splats<float, 5> ep;
  Splat<uint32_t> normal_shift, normal_span;
};
constexpr SLog10EpVectors kEpVectors{
    .two_thirds = splat(k.two_thirds),
    .mantissa_mask = splat(0x007FFFFFu),
    .one = splat(1.0f),
    .log10_2 = splat(k.ep_log10_2),
    .ep = splats(k.ep),
    .normal_shift = splat(0x7F800000u),
    .normal_span = splat(0xFEFFFFFFu),
};

// The enhanced-performance formula on the N vectors of a unit, each step on
// every vector before the next, per lane the reduction of table_free and
// ((((c4 r + c3) r + c2) r + c1) r + c0) r + e log10 2: the polynomial by
// Horner from C5 down to C1, then times r, plus e log10 2.
template <int N>
inline void ep_group(const F4 (&x)[N], F4 (&y)[N]) {
  const SLog10EpVectors* kv = opaque(&kEpVectors);
  F4 e[N], r[N], p[N];
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    const I4 d = as_signed(bits(x[v]) - operand(kv->two_thirds));
    e[v] = to_float(d >> 23);
    r[v] = as_value<F4>((as_unsigned(d) & operand(kv->mantissa_mask)) + operand(kv->two_thirds)) - operand(kv->one);
    // The top coefficient itself (0 + c is c for every coefficient, none is 0).
    p[v] = operand(kv->ep[4]);
  }
#pragma GCC unroll 4
  for (int v = 0; v < N; ++v) {
    const auto c = [&](int i) { return operand(kv->ep[i]); };
    y[v] = (((((p[v] * r[v] + c(3)) * r[v] + c(2)) * r[v] + c(1)) * r[v] + c(0)) * r[v]) + e[v] * operand(kv->log10_2);
  }
}

// The same lanes by one comparison with its bound as the memory operand:
// the pattern plus 0x7F800000 (less the smallest normal's, the sign bit
// flipped) puts the positive normal finite floats at the bottom of the
// signed order, 0x80000000 to 0xFEFFFFFF, and every other pattern above
// them; a comparison result, one pcmpgtd where special's comparison is a
// minimum and an equality.
inline I4 special_by_one_comparison(F4 x) {
  const SLog10EpVectors* kv = opaque(&kEpVectors);
  const __m128i moved = reinterpret_cast<__m128i>(bits(x) + operand(kv->normal_shift));
  return reinterpret_cast<I4>(greater_than_operand(moved, kv->normal_span));
}

}  // namespace

extern "C" void qor_zam_kernel_sLog10_EP(int32_t n, const float* a, float* r) {
  qor_vm::exp_walks::one_mask_grouped_lanewise_kernel<F4>(
      n, a, r, []<int N>(const F4 (&x)[N], F4 (&y)[N]) { ep_group(x, y); },
      [](F4 x) { return special_by_one_comparison(x); }, qor_zam_kernel_sLog10_callout, qor_vm::names::sLog10,
      kFiller<Accuracy::Enhanced>);
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 2.63}, {kHA, 0.76}, {kEP, 996}};
// The intervals from the reductions. Enhanced performance and low accuracy:
// r = m - 1 with m in [2/3, 4/3). High accuracy: w = m R - a0 with m in
// [2^-9, 2^-8) and R the integer nearest a0 times the reciprocal estimate of
// m (relative error below 1.5 2^-12), so |w| <= 2^-9 + 1.5 2^-12 a0. The
// scalar routine: w = m rc_j - a0s with m in [1, 2) within 1/128 of 1 + j/64,
// in [-0x1.3fa44p+0, 0x1.4bcd48p+0] over the rows. That routine's results are
// beyond 37 in magnitude (it takes the subnormal arguments), so its fit is
// judged by the absolute error: its float c1 = -255/256 leaves a relative
// error near 2^-19 in the part w P(w).
constexpr Fit kFits[] = {
    {"ep: log10(1 + r) on r", {-0x1.555554p-2, 0x1.55555p-2}, 0x1.fp-15, Fit::kRelative, nullptr},
    {"la: log10(1 + r) on r", {-0x1.555554p-2, 0x1.55555p-2}, 0x1.88p-25, Fit::kRelative, nullptr},
    {"ha: log10(1 + w/a0) on w", {-0x1.15p-9, 0x1.15p-9}, 0x1.4ap-27, Fit::kRelative, nullptr},
    {"scalar: log10(1 + w/a0s) on w", {-0x1.3fa44p+0, 0x1.4bcd48p+0}, 0x1.d6p-27, Fit::kAbsolute, nullptr},
};
// The sweeps: every binade (the subnormals, which the scalar routine takes,
// too) and the reduction's sides of 1 about 2/3 and 4/3.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-149, 0x1.fffffep+127}, {}}, 3000, Sweep::kLogarithmic},
    {kAllSlots, {{0.5, 2.0}, {}}, 2000, Sweep::kLinear},
    {kAllSlots, {{0x1p-149, 0x1p-126}, {}}, 500, Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(s, Log10, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, Log10, UNARY, qor_zam_kernel_sLog10_LA, qor_zam_kernel_sLog10_HA,
              qor_zam_kernel_sLog10_EP, 5.82f, 7.1f, 3.59f)
