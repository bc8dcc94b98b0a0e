// Float hypotenuse r[i] = sqrt(a[i]^2 + b[i]^2). No element is reported.
//
// Enhanced performance: s*est(s) with s = a*a + b*b in float; sums that are
// infinite, NaN, zero or subnormal (overflowing or underflowing squares,
// infinite or NaN arguments) go to the low-accuracy routine instead, which
// gives the correct result where the formula would give NaN, infinity or 0.
// Low accuracy: one coupled Newton step and a residual correction on s;
// sums outside [9.3e-21, 9.2e19] go to a routine that rescales in double,
// splits the squares exactly and takes the square root by the scalar scheme
// of sqrt_scheme.h.
// High accuracy: the squares from heads of 5 significant bits (exact) and
// tails, a coupled Newton step, and the residual with an 11-bit head of the
// root; steps of eight with a sum below 2^-122 or not finite, and the last
// elements, go one by one through a routine that takes arguments outside
// 2^-62 to 2^63 to the x87 unit, under the caller's x87 control word. Below
// 2^-122 the tails of the squares and of the residual fall into the
// subnormal range, where their roundings reach a sizeable part of an ulp of
// the root (up to 1.3 ulps just above 2^-126); both arguments at most 2^-62
// give such sums, so every element the routine alone sends to the x87 unit
// goes there in an array too.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/float_lanes.h"
#include "vm/kernels/pow/sqrt_scheme.h"

namespace {

using namespace qor_vm::powk;

struct SHypotConstants {
  uint32_t head_mask = 0xFFF80000u;  // sign, exponent and 4 leading fraction bits
  uint32_t root_mask = 0xFFFFE000u;  // 10 leading fraction bits
  int32_t split_distance = 0x02000000;
  int32_t la_low = 0x1E300000, la_high = 0x60A00000;  // 9.31736242e-21, 9.22337204e19
  uint32_t window_low = 0x20800000u, window_high = 0x5F000000u;  // 2^-62, 2^63
  double split = 134217729.0;  // 2^27 + 1
};
constexpr SHypotConstants kHy;

inline float abs_of(float x) { return from_bits(bits(x) & 0x7FFFFFFFu); }
inline bool not_finite(float x) { return (bits(x) & 0x7F800000u) == 0x7F800000u; }
inline bool is_infinite(float x) { return (bits(x) & 0x7FFFFFFFu) == 0x7F800000u; }
// A NaN whose quiet bit is clear. Against an infinity it still gives a NaN
// (its quiet form, raising invalid): only a quiet NaN gives way to the
// infinity.
inline bool is_signalling(float x) {
  return (bits(x) & 0x7FC00000u) == 0x7F800000u && (bits(x) & 0x007FFFFFu) != 0;
}

inline void split_double(double v, double& hi, double& lo) {
  const double w = v * kHy.split;
  hi = w - (w - v);
  lo = v - hi;
}

}  // namespace

// ---- The scalar routine of the low-accuracy kernel ----------------------------------------
extern "C" int32_t qor_zam_kernel_sHypot_LA_callout(const float* pa, const float* pb, float* r) {
  const float x = *pa, y = *pb;
  if (not_finite(x)) {
    if (is_infinite(x) && is_signalling(y)) *r = y * y;
    else if (!not_finite(y) || is_infinite(x)) *r = x * x;
    else if (is_infinite(y) && is_signalling(x)) *r = x * x;
    else if (is_infinite(y)) *r = y * y;
    else *r = pinned::mul(x, y);
    return 0;
  }
  if (not_finite(y)) {
    *r = y * y;
    return 0;
  }
  const double X = abs_of(x), Y = abs_of(y);
  if (X == 0.0 && Y == 0.0) {
    *r = 0.0f;
    return 0;
  }
  // Both scaled by 2^(1025 - k_M), so that the larger lies in [4, 8).
  const double M = X >= Y ? X : Y;
  const double m = X >= Y ? Y : X;
  const int32_t kM = static_cast<int32_t>(exponent_field(M));
  const double down = scheme_power_of_two(1025 - kM);
  const double Ms = M * down, ms = m * down;
  double M_hi, M_lo, m_hi = 0.0, m_lo = ms;
  split_double(Ms, M_hi, M_lo);
  if (static_cast<int32_t>(exponent_field(Ms)) - static_cast<int32_t>(exponent_field(ms)) <= 6)
    split_double(ms, m_hi, m_lo);
  const double s = (M_hi * M_hi + m_hi * m_hi) + ((m_hi + ms) * m_lo + (Ms + M_hi) * M_lo);
  const SqrtScheme root = sqrt_scheme(s);
  const double d = residual_hypot(root);
  *r = static_cast<float>(((root.g + d * root.h) * scheme_power_of_two(root.k)) * scheme_power_of_two(kM - 1025));
  return 0;
}

namespace {

// ---- Low accuracy and enhanced performance -----------------------------------------------
inline F4 sum_of_squares(F4 a, F4 b) { return a * a + b * b; }

inline F4 hypot_la(F4 a, F4 b, uint32_t& special) {
  const F4 s = sum_of_squares(a, b);
  const I4 sb = as_signed(bits(s));
  special = lane_mask((sb < kHy.la_low) | (sb > kHy.la_high));
  F4 g1, h1;
  coupled_newton(s, rsqrt_estimate(s), g1, h1);
  return g1 - h1 * (g1 * g1 - s);
}

// Sums whose exponent field is 0 (zero, subnormal) or 255 (infinite, NaN).
inline I4 sum_not_normal(F4 s) {
  const U4 field = bits(s) & 0x7F800000u;
  return (field == 0u) | (field == 0x7F800000u);
}

inline F4 hypot_ep(F4 a, F4 b, uint32_t& special) {
  const F4 s = sum_of_squares(a, b);
  special = lane_mask(sum_not_normal(s));
  return s * choose(s == 0.0f, splat4(0.0f), rsqrt_estimate(s));
}

template <F4 (*Formula)(F4, F4, uint32_t&)>
void hypot_kernel(int32_t n, const float* a, const float* b, float* r) {
  independent_lanes<16>(
      n, a, b, r,
      [](F4 x, F4 y, F4& out) {
        uint32_t special;
        out = Formula(x, y, special);
        return special;
      },
      [](int32_t, float x, float y, float) {
        float value;
        qor_zam_kernel_sHypot_LA_callout(&x, &y, &value);
        return value;
      });
}

// ---- High accuracy -------------------------------------------------------------------------
// One element inside the window of the vector formula.
template <typename V>
inline V hypot_ha_regular(V a, V b) {
  const V A = from_bits(bits(a) & 0x7FFFFFFFu), B = from_bits(bits(b) & 0x7FFFFFFFu);
  const V M = qor_vm::lanes::max_sse(A, B);
  const V m = qor_vm::lanes::min_sse(B, A);
  const V M_hi = from_bits(bits(M) & kHy.head_mask);
  const auto near = as_signed(bits(M) - bits(m)) <= kHy.split_distance;
  const V m_hi = choose(near, from_bits(bits(m) & kHy.head_mask), V{});
  const V hi = M_hi * M_hi + m_hi * m_hi;
  const V lo = (M - M_hi) * (M + M_hi) + (m - m_hi) * (m + m_hi);
  const V s = lo + hi;
  V g1, h1;
  coupled_newton(s, rsqrt_estimate(s), g1, h1);
  const V G = from_bits(bits(g1) & kHy.root_mask);
  const V G_lo = g1 - G;
  const V e = (((G * G - hi) + G * G_lo) - lo) + G_lo * g1;
  return g1 - h1 * e;
}

// x^2 + y^2 and its square root on the x87 unit, rounded to float there.
float hypot_x87(float x, float y) {
  const long double X = x, Y = y;
  long double s = X * X + Y * Y;
  __asm__("fsqrt" : "+t"(s));
  return static_cast<float>(s);
}

float hypot_ha_element(float x, float y) {
  const uint32_t ax = bits(x) & 0x7FFFFFFFu, ay = bits(y) & 0x7FFFFFFFu;
  if (ax > kHy.window_low && ax < kHy.window_high && ay > kHy.window_low && ay < kHy.window_high)
    return hypot_ha_regular(x, y);
  // NaN results: |NaN| made quiet by a pinned product, which raises invalid
  // for a signalling NaN; of two NaNs, y's (the first operand's). A
  // signalling NaN against an infinity gives its NaN.
  if (ax == 0x7F800000u) return is_signalling(y) ? abs_of(pinned::mul(y, y)) : __builtin_inff();
  if (ax > 0x7F800000u) {
    if (ay == 0x7F800000u) return is_signalling(x) ? abs_of(pinned::mul(x, x)) : __builtin_inff();
    return ay > 0x7F800000u ? abs_of(pinned::mul(y, x)) : abs_of(pinned::mul(x, x));
  }
  if (ay == 0x7F800000u) return __builtin_inff();
  if (ay > 0x7F800000u) return abs_of(pinned::mul(y, y));
  if (ax == 0) return abs_of(y);
  if (ay == 0) return abs_of(x);
  return hypot_x87(x, y);
}

// hypot_ha_regular on four lanes, in two stages so that a step can test its
// sums before it takes their roots: the same operations in the same order.
struct SumsOfSquares4 {
  F4 hi, lo, s;
};

inline SumsOfSquares4 sums_of_squares4(F4 a, F4 b) {
  const U4 magnitude = splat4u(0x7FFFFFFFu), head = splat4u(kHy.head_mask);
  SumsOfSquares4 q;
  const F4 A = from_bits(bits(a) & magnitude), B = from_bits(bits(b) & magnitude);
  const F4 M = qor_vm::lanes::max_sse(A, B);
  const F4 m = qor_vm::lanes::min_sse(B, A);
  const F4 M_hi = from_bits(bits(M) & head);
  // m keeps a head where bits(M) - bits(m) is at most the split distance;
  // elsewhere its head is +0.
  const I4 far = as_signed(bits(M) - bits(m)) > I4{kHy.split_distance, kHy.split_distance,
                                                       kHy.split_distance, kHy.split_distance};
  const F4 m_hi = from_bits(bits(m) & head & ~qor_vm::lanes::as_unsigned(far));
  q.hi = M_hi * M_hi + m_hi * m_hi;
  q.lo = (M - M_hi) * (M + M_hi) + (m - m_hi) * (m + m_hi);
  q.s = q.lo + q.hi;
  return q;
}

// Whether a step leaves the vector path: one of its sums is below 2^-122
// (zero and subnormal included), infinite or NaN. A sum is +0, positive or a
// NaN of either sign (both parts of it are sums of products of non-negative
// numbers), so one signed comparison decides: the offset takes the encodings
// 0x02800000..0x7F7FFFFF (the normal sums from 2^-122 up) to the lowest
// signed values, below -0x03000000, and every other encoding above them; the
// larger of the two steps' moved encodings is compared once.
inline bool step_leaves_vector_range(F4 s0, F4 s1) {
  const __m128i offset = _mm_set1_epi32(0x7D800000);
  const __m128i moved =
      _mm_max_epi32(_mm_add_epi32(_mm_castps_si128(s0), offset), _mm_add_epi32(_mm_castps_si128(s1), offset));
  return _mm_movemask_ps(_mm_castsi128_ps(lanes_above(moved, -0x03000001))) != 0;
}

inline F4 root_of_sums4(const SumsOfSquares4& q) {
  const F4 half = splat4(0.5f);
  const F4 y = rsqrt_estimate(q.s);
  const F4 g = q.s * y;
  const F4 h = half * y;
  const F4 c = half - g * h;
  const F4 g1 = g + g * c;
  const F4 h1 = h + h * c;
  const F4 G = from_bits(bits(g1) & splat4u(kHy.root_mask));
  const F4 G_lo = g1 - G;
  const F4 e = (((G * G - q.hi) + G * G_lo) - q.lo) + G_lo * g1;
  return g1 - h1 * e;
}

void hypot_ha_kernel(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, by_unit<8>(
      [&](int32_t i) {
        const SumsOfSquares4 q0 = sums_of_squares4(load4(a + i), load4(b + i));
        const SumsOfSquares4 q1 = sums_of_squares4(load4(a + i + 4), load4(b + i + 4));
        if (!step_leaves_vector_range(q0.s, q1.s)) {
          const F4 r0 = root_of_sums4(q0), r1 = root_of_sums4(q1);
          store4(r + i, r0);
          store4(r + i + 4, r1);
          return;
        }
        float xs[8], ys[8];
        store4(xs, load4(a + i));
        store4(xs + 4, load4(a + i + 4));
        store4(ys, load4(b + i));
        store4(ys + 4, load4(b + i + 4));
        for (int k = 0; k < 8; ++k) r[i + k] = hypot_ha_element(xs[k], ys[k]);
      },
      [&](int32_t i) { r[i] = hypot_ha_element(a[i], b[i]); }));
}

}  // namespace

extern "C" void qor_zam_kernel_sHypot_LA(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    hypot_kernel<hypot_la>(n, a, b, r);
  });
}

extern "C" void qor_zam_kernel_sHypot_HA(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    hypot_ha_kernel(n, a, b, r);
  });
}

extern "C" void qor_zam_kernel_sHypot_EP(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    hypot_kernel<hypot_ep>(n, a, b, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 0.72},
    {acc::kHA, 0.68},
    {acc::kEP, 1540},
};
}  // namespace
QOR_VM_ACCURACY(s, Hypot, kAccuracyBounds, {}, {}, {})
QOR_VM_FAMILY(s, Hypot, BINARY, qor_zam_kernel_sHypot_LA, qor_zam_kernel_sHypot_HA, qor_zam_kernel_sHypot_EP,
              3.88f, 12.01f, 1.45f)
