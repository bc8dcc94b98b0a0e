// Double inverse hyperbolic sine r[i] = asinh(a[i]) = sign(x) ln(|x| + sqrt(x^2 + 1));
// both kernels work on |x| and put the sign of x back. Nothing is ever
// reported.
//   high accuracy: double-double throughout: 1 + x^2 split exactly, its
//     square root from a 12-bit estimate refined by a binomial series,
//     asinh = ln(1 + V) with V = |x| + sqrt(1 + x^2) - 1 in two parts (a
//     series below 2^-9), the logarithm reduced by a rounded reciprocal
//     estimate R in [512, 1024] and a 513-record table of
//     (E - 1013) ln2 - ln R, a degree-5 polynomial, error terms carried to
//     the last addition; from 2^30 on ln(|x| 2^-30) + 31 ln2. Aligned frame
//     of steps of four; infinities and NaNs fixed after the step.
//   low accuracy and enhanced performance (one kernel in both slots): below
//     0.5625 a rational function of x^2; above ln(|x| + sqrt(x^2 + 1)) from a
//     65-record table with a 12-bit reciprocal and an exact first product,
//     degree-7 series; from 1e154 on ln(2|x|). Groups of four while all four
//     take the logarithm below 2^512, else single elements until the groups
//     line up.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/log_tables.h"
#include "vm/kernels/hyp/walks.h"
#include "vm/shared/log/log_constants.h"

namespace {

using namespace qor_vm::lanes;
namespace tables = qor_vm::hyp_tables;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  // High accuracy.
  struct {
    double sqrt_series[5];  // (1 - d)^(-1/2) - 1 = d (0.5 + 0.375 d + ...)
    double c2, c3, c4, c5;  // ln(1 + u) = u + c2 u^2 + ... + c5 u^5
    double ln2_hi, ln2_lo;  // the high part ends in 16 zero bits
    double small;           // 2^-9: below it the series of sqrt(1 + x^2) - 1
    double large;           // 2^30: from it ln(|x| 2^-30) + 31 ln2
    double unrounded;       // 2^-31: below it P is not rounded to a multiple of 2^-42 ulps
    double scale_down;      // 2^-30
  } ha;
  // Low accuracy and enhanced performance.
  struct {
    double a[6];  // denominator a0 .. a5
    double b[6];  // numerator b1 .. b5 (b[0] unused)
    double d[6];  // ln(1 + u) = u + u^2 (d0 + d1 u + ... + d5 u^5)
    double ln2_hi, ln2_lo, ln2;
    uint64_t index_shifter;  // bits 5..11 of the sum of this double with m give j
    double large;            // 1e154: from it ln(2|x|)
  } la;
};
constexpr Constants k{
    .ha = {.sqrt_series = {0.5, 0.375, 0.3125, 0.2734375, 0.24609375},
           .c2 = qor_vm::shared_log::kLog.vector[1],
           .c3 = qor_vm::shared_log::kLog.vector[2],
           .c4 = qor_vm::shared_log::kLog.vector[3],
           .c5 = qor_vm::shared_log::kLog.vector[4],
           .ln2_hi = 0.6931471805582987,
           .ln2_lo = 1.6465949582866463e-12,
           .small = 0.001953125,
           .large = 1073741824.0,
           .unrounded = 4.656612873077393e-10,
           .scale_down = 9.313225746154785e-10},
    .la = {.a = {0.6760148772641739, 1.5825592446358578, 1.3105970744529511, 0.45692670743546254,
                 0.061345836986111145, 0.002078210873243228},
           .b = {0, 0.11266914621069478, 0.2130587583112196, 0.12992013798495144, 0.027970990518380402,
                 0.0015062860620133048},
           .d = {-0.5000000000000031, 0.33333333333333787, -0.24999999959276006, 0.1999999994995557,
                 -0.1666800146149218, 0.1428709072311373},
           .ln2_hi = qor_vm::shared_log::kLog.ln2_hi,
           .ln2_lo = qor_vm::shared_log::kLog.ln2_lo,
           .ln2 = 0.6931471805599453,
           .index_shifter = 0x427FFFFFFFFFF01Full,
           .large = 1e154},
};

constexpr uint64_t kHead27 = 0xFFFFFFFFF8000000ull;
constexpr uint64_t kHead28 = 0xFFFFFFFFFF000000ull;  // low 24 bits cleared
constexpr uint64_t kHead12 = 0xFFFFFE0000000000ull;  // 12 significant bits
constexpr uint64_t kClear10 = 0xFFFFFFFFFFFFFC00ull;

// ---- High accuracy -------------------------------------------------------------------------
QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  const D2 ax = magnitude(x);
  // x^2 = x2_hi + x2_lo exactly; 1 + x^2 = th + tl with th on 28 bits.
  const D2 ah = from_bits(bits(ax) & kHead27);
  const D2 x2_hi = ah * ah;
  const D2 x2_lo = (ah + ax) * (ax - ah);
  const D2 t1 = 1.0 + x2_hi;
  const D2 th = from_bits(bits(t1) & kHead28);
  const D2 tl = (((t1 - th) + (1.0 - t1)) + x2_hi) + x2_lo;
  // sqrt(1 + x^2) - 1 = W_hi + W_lo.
  const D2 r = from_bits(bits(reciprocal_sqrt_estimate_via_float(th)) & kHead12);
  const D2 s_hi = th * r, s_lo = tl * r;
  const D2 d = (1.0 - r * s_hi) - r * s_lo;
  const double* c = k.ha.sqrt_series;
  const D2 s_fix = (d * (c[0] + d * (c[1] + d * (c[2] + d * (c[3] + d * c[4]))))) * (s_hi + s_lo) + s_lo;
  D2 w_hi = s_fix + (s_hi - 1.0);
  D2 w_lo = ((s_hi - 1.0) - w_hi) + s_fix;
  // The range tests take the encodings of the magnitudes (a NaN lies above
  // +infinity), and the minimum and maximum below see no NaN: they select
  // the lanes the ordered comparisons would, without their invalid flag.
  const I2 small = as_signed(bits(ax)) <= static_cast<int64_t>(std::bit_cast<uint64_t>(k.ha.small));
  const D2 h = (x2_hi + x2_lo) * 0.5;
  const D2 sc = (h * h * h - h * h) * 0.5;
  const D2 small_hi = h + sc;
  w_lo = pick(small, (h - small_hi) + sc, w_lo);
  w_hi = pick(small, small_hi, w_hi);
  // asinh = ln(1 + V), V = |x| + W = V_hi + V_lo; the argument P + P_lo.
  const D2 v_hi = ax + w_hi;
  const I2 large = as_signed(bits(ax)) >= static_cast<int64_t>(std::bit_cast<uint64_t>(k.ha.large));
  const D2 v_lo = pick(large, broadcast(0.0), ((ax - v_hi) + w_hi) + w_lo);
  // The maximum and minimum of 1 and V_hi, with a NaN V_hi taken as 0 (cmpord
  // is quiet). V_hi is a NaN only for a NaN or infinite x or where x^2
  // overflows, and those lanes take the large path (a NaN's encoding lies
  // above that of 2^30), which uses neither: they add and subtract 1 and 0
  // exactly instead of NaNs, with no flag.
  const D2 v_ordered = from_bits(bits(v_hi) & as_unsigned(reinterpret_cast<I2>(_mm_cmpord_pd(v_hi, v_hi))));
  const D2 big = max_sse(broadcast(1.0), v_ordered), little = min_sse(broadcast(1.0), v_ordered);
  const D2 sum = big + little;
  const I2 unrounded =
      as_signed(bits(magnitude(v_hi))) < static_cast<int64_t>(std::bit_cast<uint64_t>(k.ha.unrounded));
  const D2 p_small = pick(unrounded, sum, from_bits(bits(sum) & kClear10));
  const D2 p = pick(large, ax * k.ha.scale_down, p_small);
  const D2 p_lo = pick(large, broadcast(0.0), (big - p_small) + little);
  const I2 e_p = as_signed((bits(p) >> 52) & 0x7FF);
  const D2 e = to_double(choose_words(large, e_p + 31, e_p));
  // R ~ 1/P's fraction on [2^-10, 2^-9), rounded to an integer in [512, 1024].
  const D2 frac = from_bits((bits(p) & 0x000FFFFFFFFFFFFFull) | (uint64_t{0x3F5} << 52));
  const F4 estimate = _mm_rcp_ps(_mm_cvtpd_ps(frac));
  const D2 big_r = _mm_cvtps_pd(round_nearest(estimate));
  // index = R - 512, kept inside the table for the lanes fixed afterwards.
  I2 index = reinterpret_cast<I2>(_mm_cvtepi32_epi64(_mm_cvtpd_epi32(big_r))) - 512;
  index = choose_words(index < 0, I2{} + 0, choose_words(index > 512, I2{} + 512, index));
  // The scale 2^(1013 - E) of R from an exponent held at 2035 or below
  // (32-bit words: E is small and not negative): an infinite or NaN P
  // (E = 2047) would take a scale beyond the largest double, whose product
  // with R overflows for a lane the fix gives. Every finite P has E <= 2017.
  const I2 e_scale = reinterpret_cast<I2>(_mm_min_epi32(reinterpret_cast<__m128i>(e_p), _mm_set1_epi64x(2035)));
  const D2 rr = big_r * from_bits(as_unsigned(1013 - e_scale + 1023) << 52);
  const D2 u_hi = p * rr - 1.0;
  const D2 u = u_hi + p_lo * rr;
  const U2 row = as_unsigned(index) * 2;
  const D2 big_k = e * k.ha.ln2_hi + lookup(tables::asinh_ha_pairs, row);
  const D2 s = big_k + u;
  const D2 u2 = u * u;
  const D2 q = ((k.ha.c5 * u + k.ha.c4) * u2 + (k.ha.c3 * u + k.ha.c2)) * u2;
  const D2 result =
      (((((e * k.ha.ln2_lo + lookup(tables::asinh_ha_pairs + 1, row)) + (u - (s - big_k))) + q) + v_lo * rr) +
       (p_lo * rr - (u - u_hi))) +
      s;
  return xor_sign(result, sign_of(x));
}

// Infinities and NaNs: x itself, or x x (a quiet NaN).
QOR_ALWAYS_INLINE uint32_t ha_flags(D2 x) {
  return lane_mask(as_signed(bits(magnitude(x))) > static_cast<int64_t>(0x7FEFFFFFFFFFFFFFull));
}
// From 2^63 on (infinities and NaNs included): the square root's float
// estimate of 1 + x^2 (from 2^64 on) and x^2 itself (from 2^512 on) would
// overflow, and the large path's logarithm meets infinity minus infinity on
// an infinity, for results the large path or the fix give.
QOR_ALWAYS_INLINE uint32_t ha_beyond(D2 x) {
  return lane_mask(as_signed(bits(magnitude(x))) >= static_cast<int64_t>(0x43E0000000000000ull));
}
void ha_fix(int32_t, double x, double& y) { y = (bits(x) & ~kSignBit64) == 0x7FF0000000000000ull ? x : x * x; }

// ---- Low accuracy and enhanced performance -------------------------------------------------
// ln(|x| + sqrt(x^2 + 1)) for |x| >= 0.5625; from 1e154 on ln(2|x|).
// Clamped: the square root on 1 in the direct lanes, where x^2 overflows
// from 2^512 on for a y that is not taken (the same results).
template <bool Clamped = false>
QOR_ALWAYS_INLINE D2 la_log_formula(D2 x) {
  const D2 ax = magnitude(x);
  const I2 direct = ~(ax < k.la.large);
  const D2 sx = Clamped ? pick(direct, broadcast(1.0), ax) : ax;
  const D2 y = square_root(sx * sx + 1.0) + ax;
  const D2 v = pick(direct, ax, y);
  const U2 vb = bits(v);
  const D2 e = to_double(as_signed((vb >> 52) & 0x7FF) - 1023);
  const D2 m = from_bits((vb & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const U2 j = (bits(from_bits(k.la.index_shifter) + m) >> 5) & 0x7F;
  const U2 row = j * 4;
  const D2 rj = lookup(tables::asinh_la_rows, row);
  const D2 m_hi = from_bits(bits(m) & 0x7FFFFFFFFFE00000ull);
  const D2 m_lo = m - m_hi;
  const D2 u_hi = m_hi * rj - 1.0;
  const D2 u_lo = m_lo * rj;
  const D2 u = u_hi + u_lo;
  const D2 l_hi = e * k.la.ln2_hi + lookup(tables::asinh_la_rows + 2, row);
  const D2 l_lo = e * k.la.ln2_lo + lookup(tables::asinh_la_rows + 3, row);
  const D2 u2 = u * u;
  const double* d = k.la.d;
  const D2 even = d[0] + u2 * (d[2] + u2 * d[4]);
  const D2 odd = d[1] + u2 * (d[3] + u2 * d[5]);
  const D2 result =
      (((u2 * (u * odd + even) + l_lo) + u_lo) + (l_hi + u_hi)) + pick(direct, broadcast(k.la.ln2), broadcast(0.0));
  return or_sign(result, sign_of(x));
}

// One element, whichever path it takes.
double la_single(double x) {
  const uint64_t ab = bits(x) & ~kSignBit64;
  if (ab >= 0x7FF0000000000000ull) return qor_vm::kernels::mul(x, 1.0);
  if (ab >= 0x5FF0000000000000ull) return first_lane(la_log_formula<true>(broadcast(x)));
  if (from_bits(ab) >= 0.5625) return first_lane(la_log_formula(broadcast(x)));
  const double ax = from_bits(ab);
  const double t = x * x;
  const double* b = k.la.b;
  const double* a = k.la.a;
  const double num = t * (b[1] + t * (b[2] + t * (b[3] + t * (b[4] + t * b[5]))));
  const double den = a[0] + t * (a[1] + t * (a[2] + t * (a[3] + t * (a[4] + t * a[5]))));
  return from_bits(bits(ax - (num / den) * ax) | (bits(x) & kSignBit64));
}

// All four with 0.5625 <= |x| < 2^512 (where x^2 is finite), on the upper
// words.
bool group_ready(const double* p) {
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const uint32_t h = static_cast<uint32_t>(bits(p[k]) >> 32);
    ok &= ((h - 0x3FE20000u) & 0x7FFFFFFFu) <= 0x200DFFFFu;
  }
  return ok;
}

}  // namespace

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dAsinh_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    namespace loops = qor_vm::loops;
    // A head to the 16-byte boundary of a, double steps where they fit, then one
    // step, vectors, and the last vector padded; flagged lanes are fixed silently.
    loops::walk<loops::HeadToBoundary<2>, loops::Blocks<8>, loops::Blocks<4>, loops::Blocks<2>,
                loops::Rest<2>>(n, a, [&](auto unit) {
      loops::lanewise_discarding<D2, qor_vm::settle::kInvalidOnSignallingNan>(
          unit, a, r, QOR_LANES_FN(ha_formula), QOR_LANES_FN(ha_beyond),
                                               QOR_LANES_FN(ha_flags),
                                               qor_vm::settle::silent([](double x, double& y) { ha_fix(0, x, y); }),
                                               loops::Fill::kPad, 0.75);
    });
  });
}

extern "C" void qor_zam_kernel_dAsinh_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    namespace loops = qor_vm::loops;
    using L = loops::Lanes<D2, 4, double>;
    // Groups of four while all four take the vector formula; an element that
    // does not goes alone, then more until the remaining count lines up with
    // groups again.
    loops::walk_realigning<4>(
        n, [&](int32_t i) { return group_ready(a + i); },
        [&](int32_t i) {
          L::load({i, 4}, a, loops::Fill::kPad, 0.0).map(QOR_LANES_FN(la_log_formula<false>)).store({i, 4}, r);
        },
        [&](int32_t i) { r[i] = la_single(a[i]); });
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over the hard cases
// and over 7 x 10^6 random arguments against MPFR (the long sweep's sample
// and six more), rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA | kEP, 2.3}, {kHA, 0.72}};
// The vector polynomial of the shared record it computes with (on the
// high-accuracy u = P R - 1, |u| < 2^-9), then the record's own, with their
// relative errors: the high-accuracy square-root series on d = 1 - r^2 (1 +
// x^2) from the 12-bit estimate r (the float estimate's error of at most
// 1.5 2^-12 and the cut to 12 bits keep d in [-0x1.1p-11, 0x1p-10]) and the
// series of sqrt(1 + x^2) - 1 below 2^-9 (h = x^2/2 up to 2^-19); the
// low-accuracy rational function of t = x^2 below 0.5625 and the logarithm
// on u = m r_j - 1, within [-0x1.f8p-8, 2^-7] for the table's reciprocals.
constexpr Fit kFits[] = {
    qor_vm::shared_log::kLogConstantsFits[0],
    {"ha: (1 - d)^(-1/2) - 1 on d", {-0x1.1p-11, 0x1p-10}, 4.1e-16, Fit::kRelative, nullptr},
    {"ha: sqrt(1 + 2h) - 1 on h", {0.0, 0x1p-19}, 4.4e-18, Fit::kRelative, nullptr},
    {"la: 1 - asinh(x)/x on t = x^2", {0.0, 0.31640625}, 7.7e-15, Fit::kRelative, nullptr},
    {"la: ln(1 + u) on u", {-0x1.f8p-8, 0x1p-7}, 3.5e-18, Fit::kRelative, nullptr},
};
// The sweeps: both signs by magnitude from 2^-60 past 2^30, 2^512 and 1e154
// to the largest double, and the range about the switch at 0.5625.
constexpr Sweep kSweeps[] = {
    {kAllSlots, {{0x1p-60, 0x1.fffffffffffffp+1023}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-0x1.fffffffffffffp+1023, -0x1p-60}, {}}, 2000, Sweep::kLogarithmic},
    {kAllSlots, {{-2.0, 2.0}, {}}, 2000, Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Asinh, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Asinh, UNARY, qor_zam_kernel_dAsinh_LA, qor_zam_kernel_dAsinh_HA, qor_zam_kernel_dAsinh_LA, 34.81f,
              50.91f, 34.81f)
