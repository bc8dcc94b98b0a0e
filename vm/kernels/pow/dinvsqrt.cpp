// Double inverse square root r[i] = 1/sqrt(a[i]).
//
// A seed from the single-precision estimate (21 significant bits, so its
// square is exact) is corrected once with the series of (1+e)^(-1/2) - 1 in
// the relative error e = x*y^2 - 1: degree 5 with a split argument for high
// accuracy, degree 4 with a plain product for low accuracy.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/pow_common.h"

namespace {

using namespace qor_vm::powk;

// Coefficients of e^1..e^5 in (1+e)^(-1/2) - 1; |e| <= 2^-11 after the seed.
struct InvSqrtConstants {
  double s1 = -0.5;
  double s2 = 0.375;
  double s3 = -0.3125;
  double s4 = 0.2734375;
  double s5 = -0.24609375;
  double subnormal_in = 18014398509481984.0;  // 2^54
  double subnormal_out = 134217728.0;         // 2^27
  // Under flush-to-zero the seed's square of x from 2^1021 on lies near or
  // below the normal range and would be flushed; such x are corrected as x/4
  // and the result halved. The low part of the high-accuracy split of x
  // (as small as the last bit of x) below 2^-968 would be flushed too;
  // those x are corrected as x*2^54 and the result multiplied by 2^27.
  // Exact scalings: the bits of the plain path.
  uint32_t flush_high = 0x7FC00000u;    // high word of 2^1021
  uint32_t flush_low_ha = 0x03700000u;  // high word of 2^-968
  double flush_in = 0.25;
  double flush_out = 0.5;
};
constexpr InvSqrtConstants kIs;

// ---- The correction ------------------------------------------------------------------
inline double invsqrt_ha(double x) {
  const double y = reciprocal_sqrt_seed(x);
  const double x_hi = clear_low_bits(x, 32);
  const double x_lo = x - x_hi;
  const double y2 = y * y;
  const double e = x_lo * y2 + (x_hi * y2 - 1.0);
  const double p = ((((kIs.s5 * e + kIs.s4) * e + kIs.s3) * e + kIs.s2) * e + kIs.s1) * e;
  return p * y + y;
}

inline double invsqrt_la(double x) {
  const double y = reciprocal_sqrt_seed(x);
  const double y2 = y * y;
  const double e = x * y2 - 1.0;
  const double p = (((kIs.s4 * e + kIs.s3) * e + kIs.s2) * e + kIs.s1) * e;
  return p * y + y;
}

// ---- One element that left the vector path; reports by itself -----------------------------
template <double (*Correct)(double), bool Flush, uint32_t FlushLow>
void invsqrt_element(int32_t i, const double* a, double* r) {
  const double x = a[i];
  const uint64_t xb = bits(x);
  const uint32_t field = exponent_field(x);
  const bool negative = (xb >> 63) != 0;
  int32_t status = 0;
  double value;
  if (Flush && positive_normal(x) && high_word(x) >= kIs.flush_high) {
    value = Correct(x * kIs.flush_in) * kIs.flush_out;
  } else if (Flush && positive_normal(x) && high_word(x) < FlushLow) {
    value = Correct(x * kIs.subnormal_in) * kIs.subnormal_out;
  } else if (positive_normal(x)) {
    value = Correct(x) * 1.0;
  } else if (field == 0x7FF) {
    if ((xb & 0x000FFFFFFFFFFFFFull) != 0) {
      value = pinned::mul(x, 1.0);  // a real product, which quiets a signalling NaN
    } else if (!negative) {
      value = 0.0;
    } else {
      value = default_nan();
      status = ZAM_STATUS_ERRDOM;
    }
  } else if ((xb & 0x7FFFFFFFFFFFFFFFull) == 0) {
    value = negative ? -__builtin_inf() : __builtin_inf();
    status = ZAM_STATUS_SING;
  } else if (negative) {
    value = default_nan();
    status = ZAM_STATUS_ERRDOM;
  } else {
    // Positive subnormal: scaled into the normal range and back. Under
    // denormals-are-zero the scaled value reads as zero; the element is then
    // the zero it stands for, a pole.
    const double scaled = x * kIs.subnormal_in;
    if (scaled == 0.0) {
      value = __builtin_inf();
      status = ZAM_STATUS_SING;
    } else {
      value = Correct(scaled) * kIs.subnormal_out;
    }
  }
  r[i] = value;
  if (status != 0) qor_vm::report_error(status, i, a, a, r, r, qor_vm::names::dInvSqrt);
}

// ---- Four elements at once -------------------------------------------------------------
// The corrections above on packed pairs: the same operations in the same
// order, so every lane gets the bits its scalar form gives.
inline __m128d splat(double c) { return _mm_set1_pd(c); }

inline __m128d invsqrt_ha_pair(__m128d x, __m128d y) {
  const __m128d x_hi = _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(0xFFFFFFFF00000000ull))));
  const __m128d x_lo = _mm_sub_pd(x, x_hi);
  const __m128d y2 = _mm_mul_pd(y, y);
  const __m128d e = _mm_add_pd(_mm_mul_pd(x_lo, y2), _mm_sub_pd(_mm_mul_pd(x_hi, y2), splat(1.0)));
  __m128d p = _mm_add_pd(_mm_mul_pd(splat(kIs.s5), e), splat(kIs.s4));
  p = _mm_add_pd(_mm_mul_pd(p, e), splat(kIs.s3));
  p = _mm_add_pd(_mm_mul_pd(p, e), splat(kIs.s2));
  p = _mm_add_pd(_mm_mul_pd(p, e), splat(kIs.s1));
  p = _mm_mul_pd(p, e);
  return _mm_add_pd(_mm_mul_pd(p, y), y);
}

inline __m128d invsqrt_la_pair(__m128d x, __m128d y) {
  const __m128d y2 = _mm_mul_pd(y, y);
  const __m128d e = _mm_sub_pd(_mm_mul_pd(x, y2), splat(1.0));
  __m128d p = _mm_add_pd(_mm_mul_pd(splat(kIs.s4), e), splat(kIs.s3));
  p = _mm_add_pd(_mm_mul_pd(p, e), splat(kIs.s2));
  p = _mm_add_pd(_mm_mul_pd(p, e), splat(kIs.s1));
  p = _mm_mul_pd(p, e);
  return _mm_add_pd(_mm_mul_pd(p, y), y);
}

// Lanes of a step whose high word is at least that of 2^1021 or below Low
// (negative lanes, infinities and NaNs among them, which the seed rejects
// already), as a mask of four bits.
template <uint32_t Low>
inline int rescaled_lanes(__m128d x01, __m128d x23) {
  const __m128i h = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(x01), _mm_castpd_ps(x23), _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i high = _mm_cmpgt_epi32(h, _mm_set1_epi32(static_cast<int32_t>(kIs.flush_high) - 1));
  const __m128i low = _mm_cmplt_epi32(h, _mm_set1_epi32(static_cast<int32_t>(Low)));
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(high, low)));
}

inline bool rescaled(double x, uint32_t low) { return high_word(x) >= kIs.flush_high || high_word(x) < low; }

// ---- The loop ---------------------------------------------------------------------------
// Steps of four; a step holding any element that is not a positive normal
// number goes element by element through the one-element routine (its
// arithmetic starts only after the test, so such a step raises no flag from
// the packed path). The last n mod 4 elements are taken one at a time.
// Under flush-to-zero (Flush) a step holding an x from 2^1021 on or below
// FlushLow goes element by element too.
template <double (*Correct)(double), __m128d (*CorrectPair)(__m128d, __m128d), bool Flush, uint32_t FlushLow>
void invsqrt_kernel(int32_t n, const double* a, double* r) {
  qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, by_unit<4>(
      [&](int32_t i) {
        const __m128d x01 = _mm_loadu_pd(a + i), x23 = _mm_loadu_pd(a + i + 2);
        __m128d y01, y23;
        int rejected;
        reciprocal_sqrt_seed4(x01, x23, y01, y23, rejected);
        if constexpr (Flush) rejected |= rescaled_lanes<FlushLow>(x01, x23);
        if (rejected == 0) {
          const __m128d r01 = CorrectPair(x01, y01), r23 = CorrectPair(x23, y23);
          _mm_storeu_pd(r + i, r01);
          _mm_storeu_pd(r + i + 2, r23);
        } else {
          for (int lane = 0; lane < 4; ++lane) invsqrt_element<Correct, Flush, FlushLow>(i + lane, a, r);
        }
      },
      [&](int32_t i) {
        if (positive_normal(a[i]) && !(Flush && rescaled(a[i], FlushLow))) r[i] = Correct(a[i]);
        else invsqrt_element<Correct, Flush, FlushLow>(i, a, r);
      }));
}

template <double (*Correct)(double), __m128d (*CorrectPair)(__m128d, __m128d), uint32_t FlushLow>
void invsqrt_call(int32_t n, const double* a, double* r, const qor_vm::FpFrame& frame) {
  if (qor_vm::csr_flush_bits_for(frame.mode) != 0) invsqrt_kernel<Correct, CorrectPair, true, FlushLow>(n, a, r);
  else invsqrt_kernel<Correct, CorrectPair, false, 0>(n, a, r);
}

}  // namespace

extern "C" void qor_zam_kernel_dInvSqrt_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    invsqrt_call<invsqrt_ha, invsqrt_ha_pair, kIs.flush_low_ha>(n, a, r, frame);
  });
}

extern "C" void qor_zam_kernel_dInvSqrt_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    invsqrt_call<invsqrt_la, invsqrt_la_pair, 0>(n, a, r, frame);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA | acc::kEP, 1.00},
    {acc::kHA, 0.51},
};
}  // namespace
QOR_VM_ACCURACY(d, InvSqrt, kAccuracyBounds, {}, {}, {})
QOR_VM_FAMILY(d, InvSqrt, UNARY, qor_zam_kernel_dInvSqrt_LA, qor_zam_kernel_dInvSqrt_HA,
              qor_zam_kernel_dInvSqrt_LA, 10.4f, 12.23f, 10.4f)
