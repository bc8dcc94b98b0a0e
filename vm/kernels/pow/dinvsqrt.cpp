// Double inverse square root r[i] = 1/sqrt(a[i]).
//
// A seed from the single-precision estimate (21 significant bits, so its
// square is exact) is corrected once with the series of (1+e)^(-1/2) - 1 in
// the relative error e = x*y^2 - 1: degree 5 with a split argument for high
// accuracy, degree 4 with a plain product for low accuracy.
// Under flush-to-zero the seed's square (about 1/x) of an argument from
// 2^1021 up, and the high-accuracy tail x_lo of one below 2^-970, would be
// flushed: such arguments leave the vector path and are scaled, by 2^-4 or
// by 2^54 as a subnormal is, so that every intermediate stays normal.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/flush_band.h"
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
};
constexpr InvSqrtConstants kIs;

// The vector path's arguments under flush-to-zero: below 2^1021, and from
// 2^-970 up for the high-accuracy split, whose tail's lowest bit is 2^-52
// times x's exponent.
inline constexpr HighWordBand kFlushBand{0x00100000u, 0x7FC00000u};
inline constexpr HighWordBand kFlushBandHa{0x03500000u, 0x7FC00000u};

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
// Under flush-to-zero (Flush) a positive normal argument outside the band B
// is scaled: from 2^1021 up by 2^-4 (the result by 1/4), below the band by
// 2^54 (the result by 2^27).
template <double (*Correct)(double), bool Flush = false, HighWordBand B = kPositiveNormals>
void invsqrt_element(int32_t i, const double* a, double* r) {
  const double x = a[i];
  const uint64_t xb = bits(x);
  const uint32_t field = exponent_field(x);
  const bool negative = (xb >> 63) != 0;
  int32_t status = 0;
  double value;
  if (Flush ? in_band<B>(x) : positive_normal(x)) {
    value = Correct(x) * 1.0;
  } else if (Flush && positive_normal(x)) {
    value = high_word(x) >= B.high ? Correct(x * 0x1p-4) * 0.25 : Correct(x * kIs.subnormal_in) * kIs.subnormal_out;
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

// ---- The loop ---------------------------------------------------------------------------
// Steps of four; a step holding any element that is not a positive normal
// number goes element by element through the one-element routine (its
// arithmetic starts only after the test, so such a step raises no flag from
// the packed path). The last n mod 4 elements are taken one at a time.
// Under flush-to-zero (Flush) only the arguments in the band B are regular.
template <double (*Correct)(double), __m128d (*CorrectPair)(__m128d, __m128d), bool Flush = false,
          HighWordBand B = kPositiveNormals>
void invsqrt_kernel(int32_t n, const double* a, double* r) {
  qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, by_unit<4>(
      [&](int32_t i) {
        const __m128d x01 = _mm_loadu_pd(a + i), x23 = _mm_loadu_pd(a + i + 2);
        __m128d y01, y23;
        int rejected;
        reciprocal_sqrt_seed4(x01, x23, y01, y23, rejected);
        if constexpr (Flush) rejected = outside_band4<B>(x01, x23);
        if (rejected == 0) {
          const __m128d r01 = CorrectPair(x01, y01), r23 = CorrectPair(x23, y23);
          _mm_storeu_pd(r + i, r01);
          _mm_storeu_pd(r + i + 2, r23);
        } else {
          for (int lane = 0; lane < 4; ++lane) invsqrt_element<Correct, Flush, B>(i + lane, a, r);
        }
      },
      [&](int32_t i) {
        if (Flush ? in_band<B>(a[i]) : positive_normal(a[i])) r[i] = Correct(a[i]);
        else invsqrt_element<Correct, Flush, B>(i, a, r);
      }));
}

}  // namespace

extern "C" void qor_zam_kernel_dInvSqrt_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      invsqrt_kernel<invsqrt_ha, invsqrt_ha_pair, true, kFlushBandHa>(n, a, r);
    else
      invsqrt_kernel<invsqrt_ha, invsqrt_ha_pair>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_dInvSqrt_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      invsqrt_kernel<invsqrt_la, invsqrt_la_pair, true, kFlushBand>(n, a, r);
    else
      invsqrt_kernel<invsqrt_la, invsqrt_la_pair>(n, a, r);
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
// The series of the seed's correction: the processor's estimate of 1/sqrt
// (relative error at most 1.5*2^-12) of x's 24 leading bits (at most 2^-23
// below x), cut to 20 fraction bits (up to 2^-20 lower), so e = x*y^2 - 1
// lies in [((1 - 1.5*2^-12)(1 - 2^-20))^2 - 1, (1 + 2^-23)(1 + 1.5*2^-12)^2 - 1].
constexpr acc::Fit kFits[] = {
    {"ha: (1 + e)^(-1/2) on e", {-0x1.80eep-11, 0x1.8023p-11}, 3.54e-20, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"la: (1 + e)^(-1/2) on e", {-0x1.80eep-11, 0x1.8023p-11}, 5.26e-17, qor_vm::accuracy::Fit::kRelative, nullptr},
};
// The sweeps: subnormal arguments (scaled into the normal range), every
// normal magnitude, and [1, 4], where the seed's exponent parity and leading
// fraction bits take every value.
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{0x1p-1074, 0x1p-1022}, {}}, 500, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-1022, 0x1.fffffffffffffp1023}, {}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{1.0, 4.0}, {}}, 2000, acc::Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, InvSqrt, kAccuracyBounds, {}, kAccuracySweeps, kFits)
QOR_VM_FAMILY(d, InvSqrt, UNARY, qor_zam_kernel_dInvSqrt_LA, qor_zam_kernel_dInvSqrt_HA,
              qor_zam_kernel_dInvSqrt_LA, 10.4f, 12.23f, 10.4f)
