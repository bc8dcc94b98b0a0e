// Float division r[i] = a[i] / b[i].
//   slot 1 (high accuracy): IEEE division.
//   slot 0 (low accuracy): the processor's reciprocal estimate after one
//     Newton step, times the dividend.
//   slot 2 (enhanced performance): the reciprocal estimate times the dividend.
// A divisor that compares equal to zero is reported as a singularity.
#include <xmmintrin.h>

#include "vm/core/accuracy.h"
#include "vm/core/arith/arith_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/kernel_support.h"
#include "vm/core/loops/walk.h"

namespace {

using namespace qor_vm::kernels;

constexpr uint32_t kMagnitudeMask = 0x7FFFFFFFu;
constexpr uint32_t kSmallestNormal = 0x00800000u;
// Divisors of magnitude 2^126 and above have a reciprocal below the smallest
// normal, which the estimate returns as zero; they go to exact division with
// the zeros, subnormals, infinities and NaNs. The range test
// ((bits - smallest normal) & magnitude mask) >= width holds for them all.
constexpr uint32_t kRangeWidth = 0x7E000000u;
constexpr uint32_t kLargestFormulaMagnitude = kSmallestNormal + kRangeWidth;  // 2^126, excluded
constexpr uint32_t kInfinityBits = 0x7F800000u;

// Lanes whose divisor the formula does not cover, as a four-bit mask.
int outside_formula(__m128 y) {
  const __m128i shifted = _mm_sub_epi32(_mm_castps_si128(y), _mm_set1_epi32(kSmallestNormal));
  const __m128i range = _mm_and_si128(shifted, _mm_set1_epi32(kMagnitudeMask));
  const __m128i outside = _mm_cmpgt_epi32(range, _mm_set1_epi32(kRangeWidth - 1));
  return _mm_movemask_ps(_mm_castsi128_ps(outside));
}

// y (2 - b y) a: the estimate after one Newton step, times the dividend.
__m128 newton_quotient(__m128 x, __m128 y) {
  const __m128 estimate = _mm_rcp_ps(y);
  const __m128 correction = sub(_mm_set1_ps(2.0f), mul(y, estimate));
  return mul(mul(estimate, correction), x);
}
float newton_quotient(float x, float y) {
  const float estimate = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(y)));
  return mul(mul(estimate, sub(2.0f, mul(y, estimate))), x);
}
__m128 estimate_quotient(__m128 x, __m128 y) { return mul(_mm_rcp_ps(y), x); }
float estimate_quotient(float x, float y) {
  return mul(_mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(y))), x);
}

// The routine of the estimate kernels for element i: the formula inside its
// range; a zero divisor with a dividend that is not a NaN is divided exactly
// and reported; everything else is divided exactly without a report.
template <float (*Formula)(float, float)>
float estimate_callout(const float* a, const float* b, float* r, int32_t i) {
  const float x = a[i], y = b[i];
  const uint32_t magnitude = bits_of(y) & kMagnitudeMask;
  if (magnitude >= kSmallestNormal && magnitude < kLargestFormulaMagnitude) return Formula(x, y);
  if (magnitude == 0 && (bits_of(x) & kMagnitudeMask) <= kInfinityBits) {
    r[i] = div(x, y);
    qor_vm::report_error(ZAM_STATUS_SING, i, a, b, r, r, qor_vm::names::sDiv);
    return r[i];
  }
  return div(x, y);
}

// Blocks of eight from the start; a block with a flagged lane is redone
// element by element by the routine, and element-by-element work goes on
// until the number of elements left is a multiple of eight.
template <__m128 (*Formula)(__m128, __m128),
          float (*Callout)(const float*, const float*, float*, int32_t)>
void estimate_division(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::loops::walk_realigning<8>(
      n,
      [&](int32_t i) {
        return (outside_formula(_mm_loadu_ps(b + i)) | outside_formula(_mm_loadu_ps(b + i + 4))) == 0;
      },
      [&](int32_t i) {
        const __m128 x0 = _mm_loadu_ps(a + i), x1 = _mm_loadu_ps(a + i + 4);
        const __m128 y0 = _mm_loadu_ps(b + i), y1 = _mm_loadu_ps(b + i + 4);
        const __m128 q0 = Formula(x0, y0), q1 = Formula(x1, y1);
        _mm_storeu_ps(r + i, q0);
        _mm_storeu_ps(r + i + 4, q1);
      },
      [&](int32_t i) { r[i] = Callout(a, b, r, i); });
}

// IEEE division; a divisor equal to zero is reported.
float exact_quotient(float x, float y, int32_t i, const float* a, const float* b, float* r) {
  const float q = div(x, y);
  const int32_t status = y == 0.0f ? ZAM_STATUS_SING : ZAM_STATUS_OK;
  return qor_vm::settle_element(status, i, a, b, r, q, qor_vm::names::sDiv);
}

}  // namespace

extern "C" float qor_zam_kernel_sDiv_LA_callout(const float* a, const float* b, float* r,
                                                int32_t i) {
  return estimate_callout<newton_quotient>(a, b, r, i);
}

extern "C" float qor_zam_kernel_sDiv_EP_callout(const float* a, const float* b, float* r,
                                                int32_t i) {
  return estimate_callout<estimate_quotient>(a, b, r, i);
}

extern "C" void qor_zam_kernel_sDiv_HA(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 8) {
        alignas(16) float x[8], y[8], q[8];
        uint32_t flagged = 0;
        for (int32_t k = 0; k < 8; k += 4) {
          const __m128 xv = _mm_loadu_ps(a + i + k), yv = _mm_loadu_ps(b + i + k);
          _mm_store_ps(x + k, xv);
          _mm_store_ps(y + k, yv);
          _mm_store_ps(q + k, div(xv, yv));
          flagged |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpeq_ps(yv, _mm_setzero_ps())))
                     << k;
        }
        qor_vm::for_each_lane(
            flagged, [&](int32_t k) { q[k] = exact_quotient(x[k], y[k], i + k, a, b, r); });
        for (int32_t k = 0; k < 8; k += 4) _mm_storeu_ps(r + i + k, _mm_load_ps(q + k));
      } else {
          r[i] = exact_quotient(a[i], b[i], i, a, b, r);
      }
    });
  });
}

extern "C" void qor_zam_kernel_sDiv_LA(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    estimate_division<newton_quotient, qor_zam_kernel_sDiv_LA_callout>(n, a, b, r);
  });
}

extern "C" void qor_zam_kernel_sDiv_EP(int32_t n, const float* a, const float* b, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    estimate_division<estimate_quotient, qor_zam_kernel_sDiv_EP_callout>(n, a, b, r);
  });
}

// Accuracy: the bound of each slot in ulps (0: exact). With E the largest
// relative error of the reciprocal (estimate, or estimate after the Newton
// step) over every divisor mantissa, a quotient is off by at most
// 0.5 + E 2^24 ulps, one ulp more where it crosses up into the next binade.
// E is 3.4545 2^-24 after the Newton step: 3.9545 ulps, and the crossings
// (quotients within a dozen ulps of a power of two, every divisor mantissa)
// stay below 3.93; for the bare estimate E is 5289.83 2^-24: 5290.83 ulps.
// The largest errors met: 3.9541 ulps at 0x1.dc1c1p+0 / 0x1.dc1f48p+0 (low
// accuracy), 5290.78 at 0x1.31ef7cp+0 / 0x1.31effep+0 (enhanced performance).
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA, 3.96},
                                                        {qor_vm::accuracy::kHA, 0.51},
                                                        {qor_vm::accuracy::kEP, 5291}};
QOR_VM_ACCURACY(s, Div, kAccuracyBounds, {}, qor_vm::arith::kFloatQuotientSweeps, {})

QOR_VM_FAMILY(s, Div, BINARY, qor_zam_kernel_sDiv_LA, qor_zam_kernel_sDiv_HA,
              qor_zam_kernel_sDiv_EP, 1.94f, 3.33f, 1.49f)
