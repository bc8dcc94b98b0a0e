// Double three-halves power r[i] = a[i]^(3/2).
//
// Low accuracy computes x*sqrt(x), the square root from the reciprocal
// square-root seed corrected once with a degree-5 series. High accuracy and
// enhanced performance reduce the fraction to the midpoint c_j of one of 32
// intervals and look up c_j^(3/2) or (2c_j)^(3/2); lanes outside
// [2^-680, 2^682) go to a scalar routine with (hi, lo) pairs and a degree-8
// polynomial, which gives +inf from 2^682 on. The only status is 1, for
// negative arguments (-0 excluded).
// Under flush-to-zero the low parts of results below about 2^-960 (the
// table value's tail and the series term t*G) would be flushed: the table
// kernels' lanes then start at 2^-640, and the scalar routine scales the
// arguments below 2^-640 as it does those below 2^-680.
// Scheduling before register allocation interleaves the independent
// vectors of a block, whose dependency chains are long.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/pow_common.h"
#include "vm/kernels/pow/pow_tables.h"

#include <smmintrin.h>

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::pow_tables;

// Polynomials for ((1+t)^(3/2) - 1)/t on |t| <= 1/65.
struct Pow3o2Constants {
  // P(t) ~ ((1 + t)^(3/2) - 1)/t, t = m/c_j - 1 with c_j the midpoint of m's
  // interval of width 1/32: |t| <= 1/65. Enhanced performance, degree 2;
  // high accuracy, degree 6; the scalar routine, degree 7.
  double ep[3] = {1.500000001135282, 0.3750057220385407, -0.06250858460056127};
  double ha[7] = {1.5, 0.375000000000011, -0.06250000000001715, 0.023437499774878603,
                  -0.011718749722604078, 0.006837412895505742, -0.004395916664249654};
  double scalar[8] = {1.5, 0.375, -0.06250000000000819, 0.02343750000002038,
                      -0.011718749827519557, 0.006835937229531017, -0.004395630177111848,
                      0.003022413452684821};
  uint32_t lane_low = 0x157u, lane_high = 0x6A8u;  // exponent fields of 2^-680 and 2^682
  uint32_t small_scaled = 0x15700000u;             // h(x) below: 2^-680
  uint32_t flush_lane_low = 0x17Fu;                // under flush-to-zero: 2^-640
  uint32_t flush_small_scaled = 0x17F00000u;       // h(x) below, under flush-to-zero: 2^-640
  uint32_t small_zero = 0x132FF000u;               // h(x) below: 1.99609375*2^-717, result +0
  double small_in = 1.152921504606846976e18;       // 2^60
  double small_out = 8.077935669463161e-28;        // 2^-90
  // x*sqrt(x): coefficients of e..e^5 in (1+e)^(-1/2) - 1.
  double s1 = -0.5, s2 = 0.375, s3 = -0.3125, s4 = 0.2734375, s5 = -0.24609375;
  double subnormal_in = 18014398509481984.0;  // 2^54
  double subnormal_out = 134217728.0;         // 2^27
};
constexpr Pow3o2Constants kP32;

// ---- Scalar routine of the table kernels ----------------------------------------------
double p3o2_main(double x) {
  const uint64_t xb = bits(x);
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  const uint32_t j = static_cast<uint32_t>(xb >> 47) & 31u;
  const double m = from_bits(0x3FF0000000000000ull | (xb & 0x000FFFFFFFFFFFFFull));
  const double c = from_bits(0x3FF0000000000000ull | (xb & 0x000FC00000000000ull) | 0x0000400000000000ull);
  const double F = power_of_two_field(3u * ((e - 1u) >> 1) - 510u);
  const uint32_t idx = 32u * ((e - 1u) & 1u) + j;
  const double t = (m - c) * kRecipMidpoint[j];
  double q = kP32.scalar[7];
  for (int i = 6; i >= 0; --i) q = kP32.scalar[i] + t * q;
  const double gh = kPow3o2Pairs[idx].hi * F;
  return gh + (kPow3o2Pairs[idx].lo * F + (t * q) * gh);
}

// The scalar routine; under flush-to-zero (Flush) the arguments below
// 2^-640 are scaled by 2^60 and their results by 2^-90.
template <bool Flush>
int32_t p3o2_routine(const double* px, double* r) {
  const double x = *px;
  const uint64_t xb = bits(x);
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  if ((xb & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull) {
    std::memcpy(r, px, sizeof(double));  // the NaN's bits unchanged
    return 0;
  }
  if ((xb & 0x7FFFFFFFFFFFFFFFull) == 0) {
    *r = 0.0;
    return 0;
  }
  if ((xb >> 63) != 0) {
    *r = invalid_operation_nan();
    return ZAM_STATUS_ERRDOM;
  }
  if (e > kP32.lane_high) {
    // From 2^682 on (+inf included) the result is x*x: +inf, with the
    // overflow flag for finite x, also below 2^(2048/3) where the exact
    // power would still be finite.
    *r = pinned::mul(x, x);
    return 0;
  }
  const uint32_t h = high_word(x);
  if (h < (Flush ? kP32.flush_small_scaled : kP32.small_scaled)) {
    if (h < kP32.small_zero) {
      *r = pinned::mul(x, x);
    } else {
      const double scaled = x * kP32.small_in;
      *r = scaled == 0.0 ? 0.0 : p3o2_main(scaled) * kP32.small_out;  // zero under denormals-are-zero
    }
    return 0;
  }
  *r = p3o2_main(x);
  return 0;
}

}  // namespace

extern "C" int32_t qor_zam_kernel_dPow3o2_callout(const double* px, double* r) { return p3o2_routine<false>(px, r); }

namespace {

// ---- Table kernels --------------------------------------------------------------------
template <bool Flush = false>
inline bool p3o2_lane_plain(double x) {
  const uint64_t xb = bits(x);
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  return (xb >> 63) == 0 && e >= (Flush ? kP32.flush_lane_low : kP32.lane_low) && e <= kP32.lane_high;
}

struct Pow3o2Reduction {
  double t;
  double F;
  uint32_t idx;
};

inline Pow3o2Reduction p3o2_reduce(double x) {
  const uint64_t xb = bits(x);
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  const uint32_t p = 1u - (e & 1u);
  const uint32_t h2 = (e - p) >> 1;
  const uint32_t j = static_cast<uint32_t>(xb >> 47) & 31u;
  const double minus_m = from_bits(0xBFF0000000000000ull | (xb & 0x000FFFFFFFFFFFFFull));
  const double minus_c = from_bits(0xBFF0400000000000ull | (xb & 0x000FC00000000000ull));
  Pow3o2Reduction out;
  out.t = (minus_m - minus_c) * kNegRecipMidpoint[j];
  out.F = from_bits(static_cast<uint64_t>((3u * h2 - 510u) & 0x7FFu) << 52);
  out.idx = j + 32u * p;
  return out;
}

inline double p3o2_ep(double x) {
  const Pow3o2Reduction red = p3o2_reduce(x);
  const double G = kPow3o2Single[red.idx] * red.F;
  return ((kP32.ep[2] * red.t + kP32.ep[1]) * red.t + kP32.ep[0]) * (red.t * G) + G;
}

inline double p3o2_ha(double x) {
  const Pow3o2Reduction red = p3o2_reduce(x);
  const double gh = kPow3o2Pairs[red.idx].hi * red.F;
  const double gl = kPow3o2Pairs[red.idx].lo * red.F;
  const double t = red.t;
  const double* b = kP32.ha;
  const double q = ((((((b[6] * t + b[5]) * t + b[4]) * t + b[3]) * t + b[2]) * t + b[1]) * t) + b[0];
  return (q * (t * gh) + gl) + gh;
}

// The table kernels on four lanes (two packed pairs): the reduction of
// p3o2_reduce and the formulas of p3o2_ep and p3o2_ha, the same operations in
// the same order. Indices come from masked bits and stay in range whatever
// the lanes hold.
struct Pow3o2Reduction4 {
  __m128d t[2], F[2];
  uint32_t idx[4];
};

inline __m128d pair_of(double lo, double hi) { return _mm_set_pd(hi, lo); }

inline Pow3o2Reduction4 p3o2_reduce4(const __m128d x[2]) {
  const __m128i h = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(x[0]), _mm_castpd_ps(x[1]), _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i e = _mm_and_si128(_mm_srli_epi32(h, 20), _mm_set1_epi32(0x7FF));
  const __m128i p = _mm_sub_epi32(_mm_set1_epi32(1), _mm_and_si128(e, _mm_set1_epi32(1)));
  const __m128i h2 = _mm_srli_epi32(_mm_sub_epi32(e, p), 1);
  const __m128i j = _mm_and_si128(_mm_srli_epi32(h, 15), _mm_set1_epi32(31));
  const __m128i idx = _mm_add_epi32(j, _mm_slli_epi32(p, 5));
  const __m128i field = _mm_and_si128(
      _mm_sub_epi32(_mm_add_epi32(h2, _mm_add_epi32(h2, h2)), _mm_set1_epi32(510)), _mm_set1_epi32(0x7FF));
  Pow3o2Reduction4 out;
  uint32_t jl[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(jl), j);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.idx), idx);
  const __m128i zero = _mm_setzero_si128();
  out.F[0] = _mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(field, zero), 52));
  out.F[1] = _mm_castsi128_pd(_mm_slli_epi64(_mm_unpackhi_epi32(field, zero), 52));
  for (int q = 0; q < 2; ++q) {
    const __m128i xb = _mm_castpd_si128(x[q]);
    const __m128d minus_m = _mm_castsi128_pd(
        _mm_or_si128(_mm_and_si128(xb, _mm_set1_epi64x(0x000FFFFFFFFFFFFFll)), _mm_set1_epi64x(static_cast<int64_t>(0xBFF0000000000000ull))));
    const __m128d minus_c = _mm_castsi128_pd(
        _mm_or_si128(_mm_and_si128(xb, _mm_set1_epi64x(0x000FC00000000000ll)), _mm_set1_epi64x(static_cast<int64_t>(0xBFF0400000000000ull))));
    out.t[q] = _mm_mul_pd(_mm_sub_pd(minus_m, minus_c),
                          pair_of(kNegRecipMidpoint[jl[2 * q]], kNegRecipMidpoint[jl[2 * q + 1]]));
  }
  return out;
}

inline void p3o2_ep4(const __m128d x[2], __m128d out[2]) {
  const Pow3o2Reduction4 red = p3o2_reduce4(x);
  for (int q = 0; q < 2; ++q) {
    const __m128d t = red.t[q];
    const __m128d G =
        _mm_mul_pd(pair_of(kPow3o2Single[red.idx[2 * q]], kPow3o2Single[red.idx[2 * q + 1]]), red.F[q]);
    const __m128d poly = _mm_add_pd(
        _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(kP32.ep[2]), t), _mm_set1_pd(kP32.ep[1])), t),
        _mm_set1_pd(kP32.ep[0]));
    out[q] = _mm_add_pd(_mm_mul_pd(poly, _mm_mul_pd(t, G)), G);
  }
}

inline void p3o2_ha4(const __m128d x[2], __m128d out[2]) {
  const Pow3o2Reduction4 red = p3o2_reduce4(x);
  const double* b = kP32.ha;
  for (int q = 0; q < 2; ++q) {
    const __m128d t = red.t[q];
    const __m128d g0 = _mm_loadu_pd(&kPow3o2Pairs[red.idx[2 * q]].hi);
    const __m128d g1 = _mm_loadu_pd(&kPow3o2Pairs[red.idx[2 * q + 1]].hi);
    const __m128d gh = _mm_mul_pd(_mm_unpacklo_pd(g0, g1), red.F[q]);
    const __m128d gl = _mm_mul_pd(_mm_unpackhi_pd(g0, g1), red.F[q]);
    __m128d poly = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(b[6]), t), _mm_set1_pd(b[5]));
    for (int k = 4; k >= 1; --k) poly = _mm_add_pd(_mm_mul_pd(poly, t), _mm_set1_pd(b[k]));
    poly = _mm_add_pd(_mm_mul_pd(poly, t), _mm_set1_pd(b[0]));
    out[q] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(poly, _mm_mul_pd(t, gh)), gl), gh);
  }
}

// Lanes that are positive with an exponent field in [lane_low, lane_high]
// (from flush_lane_low under flush-to-zero).
template <bool Flush = false>
inline int p3o2_plain4(const __m128d x[2]) {
  const __m128i h = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(x[0]), _mm_castpd_ps(x[1]), _MM_SHUFFLE(3, 1, 3, 1)));
  // Signed view of the high word: negative lanes fall below the range.
  const __m128i e = _mm_srai_epi32(h, 20);
  constexpr uint32_t low = Flush ? kP32.flush_lane_low : kP32.lane_low;
  const __m128i inside = _mm_andnot_si128(_mm_cmplt_epi32(e, _mm_set1_epi32(static_cast<int>(low))),
                                          _mm_cmplt_epi32(e, _mm_set1_epi32(static_cast<int>(kP32.lane_high + 1))));
  return _mm_movemask_ps(_mm_castsi128_ps(inside));
}

template <double (*Lane)(double), void (*Lanes4)(const __m128d*, __m128d*), bool Flush = false>
void p3o2_table_kernel(int32_t n, const double* a, double* r) {
  auto settle = [&](int32_t i, double x) {
    double value;
    const int32_t status = Flush ? p3o2_routine<true>(&x, &value) : qor_zam_kernel_dPow3o2_callout(&x, &value);
    return qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::dPow3o2);
  };
  qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, by_unit<4>(
      [&](int32_t i) {
        const __m128d x[2] = {_mm_loadu_pd(a + i), _mm_loadu_pd(a + i + 2)};
        __m128d out[2];
        Lanes4(x, out);
        const uint32_t flagged = static_cast<uint32_t>(p3o2_plain4<Flush>(x)) ^ 15u;
        if (flagged != 0) {
          double xs[4], outs[4];
          _mm_storeu_pd(xs, x[0]);
          _mm_storeu_pd(xs + 2, x[1]);
          _mm_storeu_pd(outs, out[0]);
          _mm_storeu_pd(outs + 2, out[1]);
          qor_vm::for_each_lane(flagged, [&](int32_t lane) { outs[lane] = settle(i + lane, xs[lane]); });
          for (int lane = 0; lane < 4; ++lane) r[i + lane] = outs[lane];
        } else {
          _mm_storeu_pd(r + i, out[0]);
          _mm_storeu_pd(r + i + 2, out[1]);
        }
      },
      [&](int32_t i) {
        const double x = a[i];
        r[i] = p3o2_lane_plain<Flush>(x) ? Lane(x) : settle(i, x);
      }));
}

// ---- Low accuracy: x*sqrt(x) -------------------------------------------------------------
// sqrt(x) = ((q*y0)*x + xl*y0) + xh*y0 with the seed y0 ~ 1/sqrt(s) of the
// value s the seed and its error are formed from (x, or x*2^54).
inline double p3o2_sqrt_part(double x, double s) {
  const double y0 = reciprocal_sqrt_seed(s);
  const double sh = clear_low_bits(s, 32);
  const double sl = s - sh;
  const double yy = y0 * y0;
  const double e = sl * yy + (sh * yy - 1.0);
  const double q = ((((kP32.s5 * e + kP32.s4) * e + kP32.s3) * e + kP32.s2) * e + kP32.s1) * e;
  const double xh = clear_low_bits(x, 32);
  const double xl = x - xh;
  return ((q * y0) * x + xl * y0) + xh * y0;
}

inline double p3o2_la_normal(double x) { return p3o2_sqrt_part(x, x) * x; }

// One element off the plain path; reports a negative argument itself.
void qor_zam_kernel_dPow3o2_LA_piece(int32_t i, const double* a, double* r) {
  const double x = a[i];
  const uint64_t xb = bits(x);
  const uint32_t field = exponent_field(x);
  const bool negative = (xb >> 63) != 0;
  double value;
  int32_t status = 0;
  if (positive_normal(x)) {
    value = (p3o2_sqrt_part(x, x) * 1.0) * x;
  } else if (field == 0x7FF && (xb & 0x000FFFFFFFFFFFFFull) != 0) {
    value = pinned::mul(x, 1.0);  // a real product, which quiets a signalling NaN
  } else if ((xb & 0x7FFFFFFFFFFFFFFFull) == 0) {
    value = 0.0;
  } else if (negative) {
    value = default_nan();
    status = ZAM_STATUS_ERRDOM;
  } else if (field == 0x7FF) {
    value = x;
  } else {
    const double scaled = x * kP32.subnormal_in;
    // Under denormals-are-zero the element reads as zero.
    value = scaled == 0.0 ? 0.0 : (p3o2_sqrt_part(x, scaled) * kP32.subnormal_out) * x;
  }
  r[i] = value;
  if (status != 0) qor_vm::report_error(status, i, a, a, r, r, qor_vm::names::dPow3o2);
}

// A step is special when one of its elements is neither zero (as the
// processor compares) nor a positive normal number.
inline bool needs_care(double x) { return x != 0.0 && !positive_normal(x); }

// p3o2_sqrt_part(x, x) * x on a packed pair with its seeds.
inline __m128d p3o2_la_pair(__m128d x, __m128d y0) {
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d xh = _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(0xFFFFFFFF00000000ull))));
  const __m128d xl = _mm_sub_pd(x, xh);
  const __m128d yy = _mm_mul_pd(y0, y0);
  const __m128d e = _mm_add_pd(_mm_mul_pd(xl, yy), _mm_sub_pd(_mm_mul_pd(xh, yy), one));
  __m128d q = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kP32.s5), e), _mm_set1_pd(kP32.s4));
  q = _mm_add_pd(_mm_mul_pd(q, e), _mm_set1_pd(kP32.s3));
  q = _mm_add_pd(_mm_mul_pd(q, e), _mm_set1_pd(kP32.s2));
  q = _mm_add_pd(_mm_mul_pd(q, e), _mm_set1_pd(kP32.s1));
  q = _mm_mul_pd(q, e);
  const __m128d root =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_mul_pd(q, y0), x), _mm_mul_pd(xl, y0)), _mm_mul_pd(xh, y0));
  return _mm_mul_pd(root, x);
}

void p3o2_la_kernel(int32_t n, const double* a, double* r) {
  qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, by_unit<4>(
      [&](int32_t i) {
        __m128d x01 = _mm_loadu_pd(a + i), x23 = _mm_loadu_pd(a + i + 2);
        __m128d y01, y23;
        int rejected;
        reciprocal_sqrt_seed4(x01, x23, y01, y23, rejected);
        const __m128d zero = _mm_setzero_pd();
        // Lanes that compare equal to zero (subnormals too under
        // denormals-are-zero).
        const __m128d z01 = _mm_cmpeq_pd(x01, zero), z23 = _mm_cmpeq_pd(x23, zero);
        const int zeros = _mm_movemask_pd(z01) | (_mm_movemask_pd(z23) << 2);
        if ((rejected & ~zeros) != 0) {
          for (int lane = 0; lane < 4; ++lane) qor_zam_kernel_dPow3o2_LA_piece(i + lane, a, r);
          return;
        }
        // Zeros of a plain step give +0, whatever their sign. Their lanes
        // compute a copy of a non-zero lane of the step instead (so that no
        // flag arises that the step's own elements would not raise).
        if (zeros == 15) {
          _mm_storeu_pd(r + i, zero);
          _mm_storeu_pd(r + i + 2, zero);
          return;
        }
        if (zeros != 0) {
          const int donor = __builtin_ctz(static_cast<unsigned>(~zeros & 15));
          const __m128d xd = _mm_set1_pd(a[i + donor]);
          x01 = _mm_blendv_pd(x01, xd, z01);
          x23 = _mm_blendv_pd(x23, xd, z23);
          reciprocal_sqrt_seed4(x01, x23, y01, y23, rejected);
        }
        const __m128d r01 = _mm_andnot_pd(z01, p3o2_la_pair(x01, y01));
        const __m128d r23 = _mm_andnot_pd(z23, p3o2_la_pair(x23, y23));
        _mm_storeu_pd(r + i, r01);
        _mm_storeu_pd(r + i + 2, r23);
      },
      [&](int32_t i) {
        if (positive_normal(a[i])) r[i] = p3o2_la_normal(a[i]);
        else qor_zam_kernel_dPow3o2_LA_piece(i, a, r);
      }));
}

}  // namespace

extern "C" void qor_zam_kernel_dPow3o2_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    p3o2_la_kernel(n, a, r);
  });
}

extern "C" void qor_zam_kernel_dPow3o2_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0) p3o2_table_kernel<p3o2_ha, p3o2_ha4, true>(n, a, r);
    else p3o2_table_kernel<p3o2_ha, p3o2_ha4>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_dPow3o2_EP(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0) p3o2_table_kernel<p3o2_ep, p3o2_ep4, true>(n, a, r);
    else p3o2_table_kernel<p3o2_ep, p3o2_ep4>(n, a, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    // Below 2^-680, the rescaled small arguments. From 2^682 on every result
    // is +inf: where the exact power is still finite, the error is its
    // distance to the overflow threshold, at most 2^52 ulps (at 2^682).
    {.slots = acc::kHA | acc::kEP, .ulps = 1.0, .lo = 0, .hi = 0x1p-680 - 0x1p-733},
    {.slots = acc::kHA | acc::kEP, .ulps = 0x1p52, .lo = 0x1p682},
    // Just above 2^-680 the table kernel's results lie near the bottom of the
    // normal range and its small terms lose bits: 0.94 measured there.
    {.slots = acc::kHA, .ulps = 0.95, .lo = 0x1p-680, .hi = 0x1p-679},
    {acc::kLA, 1.29},
    {acc::kHA, 0.82},
    {acc::kEP, 3.15e+06},
};
// The series 1 + t P(t) against (1 + t)^(3/2): t = m/c_j - 1 with c_j the midpoint of m's interval of width 1/32 in
// [1, 2), so |t| <= 1/65.
// The square root's correction series is not among them.
constexpr acc::Fit kFits[] = {
    {"ep: (1 + t)^(3/2) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.84p-32, acc::Fit::kRelative, nullptr},
    {"ha: (1 + t)^(3/2) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.95p-63, acc::Fit::kRelative, nullptr},
    {"scalar: (1 + t)^(3/2) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.d2p-71, acc::Fit::kRelative, nullptr},
};
// The sweeps: the rescaled small arguments below 2^-680 (the subnormals
// among them), the switch at 2^-680, every magnitude to 2^682 where the
// results overflow and on to the largest double, [0, 4] densely (every
// subinterval of the significand), and negative arguments (NaN).
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{0x1p-1074, 0x1p-680}, {}}, 1000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-681, 0x1p-678}, {}}, 1000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-680, 0x1p682}, {}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p681, DBL_MAX}, {}}, 1000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0.0, 4.0}, {}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{-DBL_MAX, -0x1p-1074}, {}}, 500, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(d, Pow3o2, kAccuracyBounds, {}, kAccuracySweeps, kFits)
QOR_VM_FAMILY(d, Pow3o2, UNARY, qor_zam_kernel_dPow3o2_LA, qor_zam_kernel_dPow3o2_HA,
              qor_zam_kernel_dPow3o2_EP, 16.23f, 22.1f, 12.1f)
