// Double hypotenuse r[i] = sqrt(a[i]^2 + b[i]^2) without undue overflow or
// underflow. No element is ever reported.
//
// High accuracy: the sum of squares almost exactly from split parts, then the
// inverse square-root seed with a degree-5 correction; elements outside
// [2^-500, 2^511] are rescaled by their own routine. Low accuracy and
// enhanced performance: the plain sum of squares and a single-precision seed
// corrected by a degree-4 or degree-2 series; sums outside [2^-67, 2^66)
// go to a routine that rescales, splits and takes the square root from a
// 512-entry seed table with three coupled Newton steps.
// The high-accuracy kernel is in dhypot_ha.cpp. The vectors of a block are
// independent and their dependency chains long: scheduling before register
// allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <nmmintrin.h>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/settle.h"
#include "vm/core/loops/take_back.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/pow/double_hypot.h"
#include "vm/kernels/pow/pow_common.h"
#include "vm/kernels/pow/pow_tables.h"
#include "vm/xprec/xprec_tables.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::powk::double_hypot;
using namespace qor_vm::pow_tables;

// ---- Routine of the low-accuracy and enhanced-performance kernels ----------------------------
inline void dekker_split(double v, double& hi, double& lo) {
  const double t = kHy.dekker * v;
  hi = t - (t - v);
  lo = v - hi;
}

}  // namespace

extern "C" int32_t qor_zam_kernel_dHypot_callout(const double* pa, const double* pb, double* r) {
  const double a = *pa, b = *pb;
  const uint32_t ea = exponent_field(a), eb = exponent_field(b);
  if (ea == 0x7FF) {
    const bool a_inf = (bits(a) & 0x000FFFFFFFFFFFFFull) == 0;
    const bool b_inf = eb == 0x7FF && (bits(b) & 0x000FFFFFFFFFFFFFull) == 0;
    const bool b_nan = eb == 0x7FF && !b_inf;
    if (a_inf) *r = is_signalling(b) ? b * b : a * a;
    else if (b_inf) *r = is_signalling(a) ? a * a : b * b;
    else if (b_nan) *r = pinned::mul(a, b);
    else *r = a * a;
    return 0;
  }
  if (eb == 0x7FF) {
    *r = b * b;
    return 0;
  }
  if (a == 0.0 && b == 0.0) {
    *r = 0.0;
    return 0;
  }
  const double A = abs_of(a), B = abs_of(b);
  double M = A, m = B;
  if (B > A) {
    M = B;
    m = A;
  }
  const uint32_t E = exponent_field(M);
  double s, u;
  if (E >= 25) {
    s = power_of_two_field(2048u - E);  // 2^(1025 - E)
    u = power_of_two_field(E - 2u);     // 2^(E - 1025)
  } else {
    s = power_of_two_field(2025u - E);  // 2^(1002 - E)
    u = power_of_two_field(E + 21u);    // 2^(E - 1002)
  }
  M = M * s;
  m = m * s;
  double hM, lM, hm = 0.0, lm = m;
  dekker_split(M, hM, lM);
  const int32_t exponent_gap = static_cast<int32_t>(exponent_field(M)) - static_cast<int32_t>(exponent_field(m));
  if (exponent_gap <= 6 && exponent_gap >= -6) dekker_split(m, hm, lm);
  const double H = hM * hM + hm * hm;
  const double T = (lM * (M + hM) + m * lm) + hm * lm;
  const double S = H + T;

  // S = v * 2^k2 with k2 even and v in [1, 4); the seed table by parity and
  // the 8 leading fraction bits.
  const int32_t k = static_cast<int32_t>(exponent_field(S)) - 1023;
  const int32_t parity = k & 1;
  const int32_t k2 = k - parity;
  const double v = from_bits((bits(S) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull) * kHy.parity_factor[parity];
  const double g0 = xprec_detail::sqrt_seed[256 * parity + static_cast<int32_t>((bits(S) >> 44) & 0xFFu)];
  double g = g0 * v;
  double h = 0.5 * g0;
  for (int step = 0; step < 3; ++step) {
    const double t = 0.5 - g * h;
    g = g + t * g;
    h = h + t * h;
  }
  double gh, gl;
  dekker_split(g, gh, gl);
  const double down = power_of_two_field(static_cast<uint32_t>(1023 - k2));
  const double d = ((((H * down - gh * gh) - (2.0 * gh) * gl) - gl * gl) + T * down) * h;
  *r = ((g + d) * power_of_two_field(static_cast<uint32_t>(1023 + k2 / 2))) * u;
  return 0;
}

namespace {

// ---- Packed pairs ------------------------------------------------------------------------
// Low accuracy and enhanced performance, four lanes: the results and a mask
// of the lanes whose sum of squares is inside the plain range.
template <bool Enhanced>
inline int hypot_plain4(const double* a, const double* b, double* out) {
  const __m128d x01 = _mm_loadu_pd(a), x23 = _mm_loadu_pd(a + 2);
  const __m128d y01 = _mm_loadu_pd(b), y23 = _mm_loadu_pd(b + 2);
  const __m128d S01 = _mm_add_pd(_mm_mul_pd(x01, x01), _mm_mul_pd(y01, y01));
  const __m128d S23 = _mm_add_pd(_mm_mul_pd(x23, x23), _mm_mul_pd(y23, y23));
  const __m128 estimate = _mm_rsqrt_ps(_mm_movelh_ps(_mm_cvtpd_ps(S01), _mm_cvtpd_ps(S23)));
  const __m128d seed01 = _mm_cvtps_pd(estimate);
  const __m128d seed23 = _mm_cvtps_pd(_mm_movehl_ps(estimate, estimate));
  auto finish = [](__m128d S, __m128d seed) {
    const __m128d e = _mm_sub_pd(_mm_mul_pd(_mm_mul_pd(seed, seed), S), splat(1.0));
    __m128d q;
    if constexpr (Enhanced) {
      q = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(splat(kHy.s2), e), splat(kHy.s1)), e);
    } else {
      q = _mm_add_pd(_mm_mul_pd(splat(kHy.s4), e), splat(kHy.s3));
      q = _mm_add_pd(_mm_mul_pd(q, e), splat(kHy.s2));
      q = _mm_add_pd(_mm_mul_pd(q, e), splat(kHy.s1));
      q = _mm_mul_pd(q, e);
    }
    return _mm_add_pd(_mm_mul_pd(S, seed), _mm_mul_pd(_mm_mul_pd(q, seed), S));
  };
  _mm_storeu_pd(out, finish(S01, seed01));
  _mm_storeu_pd(out + 2, finish(S23, seed23));
  // High words in [plain_low, plain_high) by one signed comparison: adding
  // 2^31 - plain_low takes that range to the lowest signed values, below
  // INT32_MIN + (plain_high - plain_low), and every other high word above.
  const __m128i moved = _mm_add_epi32(high_words4(S01, S23),
                                      _mm_set1_epi32(static_cast<int32_t>(0x80000000u - kHy.plain_low)));
  const __m128i outside = lanes_above(moved, INT32_MIN + (kHy.plain_high - kHy.plain_low) - 1);
  return _mm_movemask_ps(_mm_castsi128_ps(outside)) ^ 0xF;
}

// The sums of squares of arguments beyond 2^512 overflow (and the seed of
// a sum beyond the float range overflows, an infinite sum gives 0*inf):
// such lanes leave the plain path, and the flags their formula raised are
// cleared before the routine (see settle::FlagLedger).
template <bool Enhanced>
void hypot_plain_kernel(int32_t n, const double* a, const double* b, double* r, RoutineFlags& flags) {
  auto lane = [](double x, double y, double& out) {
    const double S = x * x + y * y;
    const double seed = static_cast<double>(reciprocal_sqrt_estimate(static_cast<float>(S)));
    const double e = (seed * seed) * S - 1.0;
    double q;
    if constexpr (Enhanced) q = (kHy.s2 * e + kHy.s1) * e;
    else q = (((kHy.s4 * e + kHy.s3) * e + kHy.s2) * e + kHy.s1) * e;
    out = S * seed + (q * seed) * S;
    const int32_t h = static_cast<int32_t>(high_word(S));
    return h >= kHy.plain_low && h < kHy.plain_high;
  };
  const auto reporter = qor_vm::settle::through_reporter(qor_zam_kernel_dHypot_callout, a, b, r, qor_vm::names::dHypot);
  const auto policy = qor_vm::settle::taking_back(reporter, flags);
  qor_vm::loops::walk<qor_vm::loops::Blocks<16>, qor_vm::loops::Elements>(n, by_unit<16>(
      [&](int32_t i) {
        double out[16];
        uint32_t inside = 0;
        for (int k = 0; k < 16; k += 4)
          inside |= static_cast<uint32_t>(hypot_plain4<Enhanced>(a + i + k, b + i + k, out + k)) << k;
        const uint32_t flagged = inside ^ 0xFFFFu;
        if (flagged != 0) {
          double x[16], y[16];
          for (int k = 0; k < 16; ++k) {
            x[k] = a[i + k];
            y[k] = b[i + k];
          }
          qor_vm::for_each_lane(flagged, [&](int32_t k) { policy.fix(i + k, x[k], y[k], out[k]); });
        }
        for (int k = 0; k < 16; k += 2) _mm_storeu_pd(r + i + k, _mm_loadu_pd(out + k));
      },
      [&](int32_t i) {
        const double x = a[i], y = b[i];
        double value;
        if (lane(x, y, value)) r[i] = value;
        else policy.fix(i, x, y, r[i]);
      }));
}

}  // namespace

extern "C" void qor_zam_kernel_dHypot_HA(int32_t n, const double* a, const double* b, double* r);

extern "C" void qor_zam_kernel_dHypot_LA(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    hypot_plain_kernel<false>(n, a, b, r, flags);
  });
}

extern "C" void qor_zam_kernel_dHypot_EP(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    hypot_plain_kernel<true>(n, a, b, r, flags);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    // Both arguments below the normal range: the subnormal results are
    // rounded twice in the rescaled paths.
    {.slots = acc::kAllSlots, .ulps = 1.0, .lo = 0, .hi = 0x1p-1022 - 0x1p-1074},
    {acc::kLA, 1.98},
    // High accuracy, both arguments below 2^-500 (sums of squares below
    // 2^-1000): a step of normal sums takes the vector formula unscaled, and
    // the subnormal low parts of its squares cost up to about one ulp; the
    // one-element routine, which scales, stays within 0.75.
    {.slots = acc::kHA, .ulps = 1.02, .lo = 0, .hi = 0x1p-500},
    {acc::kHA, 0.75},
    {acc::kEP, 3.66e+05},
};
// The sweeps, grids of the two arguments: both signs near 1; magnitudes
// from 2^-60 to 2^60; both subnormal; every magnitude; and across the high-
// accuracy window's top 2^511 and the sums' overflow from 2^512.
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-60, 0x1p60}, {0x1p-60, 0x1p60}}, 4000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-1074, 0x1p-1022}, {0x1p-1074, 0x1p-1022}}, 1000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp1023}, {0x1p-1074, 0x1.fffffffffffffp1023}}, 2000,
     acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p450, 0x1p560}, {0x1p450, 0x1p560}}, 1000, acc::Sweep::kLogarithmic},
};
// The series of the seed's correction over the relative error of the
// processor's estimate of 1/sqrt (at most 1.5*2^-12). High accuracy: the
// seed of the sum's 24 leading bits (at most 2^-23 below it) cut to 20
// fraction bits (up to 2^-20 lower), e = S*y^2 - 1 in
// [((1 - 1.5*2^-12)(1 - 2^-20))^2 - 1, (1 + 2^-23)(1 + 1.5*2^-12)^2 - 1]. Low
// accuracy and enhanced performance: the whole estimate of the sum rounded to
// float (within 2^-24 of it), e in [(1 - 1.5*2^-12)^2 (1 - 2^-24) - 1,
// (1 + 1.5*2^-12)^2 (1 + 2^-24) - 1]. The routine's three Newton steps
// have no polynomial.
constexpr acc::Fit kFits[] = {
    {"ha: (1 + e)^(-1/2) on e", {-0x1.80eep-11, 0x1.8023p-11}, 3.54e-20, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"la: (1 + e)^(-1/2) on e", {-0x1.7ff6p-11, 0x1.801bp-11}, 5.20e-17, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"ep: (1 + e)^(-1/2) on e", {-0x1.7ff6p-11, 0x1.801bp-11}, 1.23e-10, qor_vm::accuracy::Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(d, Hypot, kAccuracyBounds, {}, kAccuracySweeps, kFits)
QOR_VM_FAMILY(d, Hypot, BINARY, qor_zam_kernel_dHypot_LA, qor_zam_kernel_dHypot_HA,
              qor_zam_kernel_dHypot_EP, 7.0f, 28.35f, 5.0f)
