// Double reciprocal r[i] = 1/a[i].
//
// High accuracy divides every element. Low accuracy inverts four elements
// with one division: the reciprocal of the product of four is multiplied back
// by the other three, so an element's result depends, in its last bit, on
// the other elements of its group of eight.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/pow_common.h"

#include <smmintrin.h>

namespace {

using namespace qor_vm::powk;

// Elements of a batch lie in [sqrt(2)*2^-256, sqrt(2)*2^255) by magnitude
// (tested on the high word without sign): the product of any four is then in
// [2^-1022, 2^1022], so it and its reciprocal stay normal and the batch is as
// accurate as the scalar formula. Larger elements are divided directly.
struct InvConstants {
  uint32_t batch_low = 0x2FF6A09Fu;   // 1.2213391636088999e-77
  uint32_t batch_high = 0x4FE6A09Eu;  // just below sqrt(2)*2^255 = 5.79e76
};
constexpr InvConstants kInv;

inline bool in_batch_range(double x) {
  const uint32_t h = high_word(x) & 0x7FFFFFFFu;
  return h >= kInv.batch_low && h < kInv.batch_high;
}

inline bool is_signed_zero(double x) { return (bits(x) & 0x7FFFFFFFFFFFFFFFull) == 0; }

// ---- High accuracy ----------------------------------------------------------------
// One element, with the report of a zero (as the processor compares it, so a
// subnormal under denormals-are-zero counts as zero too).
inline double inv_element_ha(int32_t i, const double* a, double* r) {
  const double x = a[i];
  const double q = pinned::div(1.0, x);
  if (x == 0.0) return qor_vm::settle_element(ZAM_STATUS_SING, i, a, a, r, q, qor_vm::names::dInv);
  return q;
}

// ---- Low accuracy -------------------------------------------------------------------
// One element: x^-4 * x^2 * x inside the batch range (the operations of a
// batch whose four elements are equal), a plain quotient outside it.
inline void inv_element_la(int32_t i, const double* a, double* r) {
  const double x = a[i];
  double value;
  if (in_batch_range(x)) {
    const double x2 = x * x;
    const double x4 = x2 * x2;
    value = ((1.0 / x4) * x2) * x;
  } else {
    value = pinned::div(1.0, x);
  }
  r[i] = value;
  if (is_signed_zero(x)) qor_vm::report_error(ZAM_STATUS_SING, i, a, a, r, r, qor_vm::names::dInv);
}

// Eight elements in two interleaved lanes (even and odd positions, the two
// halves of packed pairs), one division per lane.
inline void inv_batch_la(const __m128d e[4], double* out) {
  const __m128d p = _mm_mul_pd(e[0], e[1]);
  const __m128d q = _mm_mul_pd(e[2], e[3]);
  const __m128d reciprocal = _mm_div_pd(_mm_set1_pd(1.0), _mm_mul_pd(p, q));
  const __m128d u = _mm_mul_pd(q, reciprocal);  // 1/p
  const __m128d v = _mm_mul_pd(p, reciprocal);  // 1/q
  _mm_storeu_pd(out, _mm_mul_pd(e[1], u));
  _mm_storeu_pd(out + 2, _mm_mul_pd(e[0], u));
  _mm_storeu_pd(out + 4, _mm_mul_pd(e[3], v));
  _mm_storeu_pd(out + 6, _mm_mul_pd(e[2], v));
}

// Lanes whose magnitude lies in the batch range, as a mask per lane.
inline __m128d in_batch_range_pair(__m128d x) {
  const __m128i h =
      _mm_and_si128(_mm_shuffle_epi32(_mm_castpd_si128(x), _MM_SHUFFLE(3, 3, 1, 1)), _mm_set1_epi32(0x7FFFFFFF));
  return _mm_castsi128_pd(_mm_andnot_si128(_mm_cmplt_epi32(h, _mm_set1_epi32(static_cast<int>(kInv.batch_low))),
                                           _mm_cmplt_epi32(h, _mm_set1_epi32(static_cast<int>(kInv.batch_high)))));
}

// inv_element_la for eight elements on packed pairs, none of them a zero.
// Each lane computes only its own formula: the products of lanes outside the
// range are formed from 1.0, which is exact and raises no flag.
inline void inv_elements_la(const __m128d x[4], const __m128d inside[4], double* out) {
  const __m128d one = _mm_set1_pd(1.0);
  for (int q = 0; q < 4; ++q) {
    const __m128d xb = _mm_blendv_pd(one, x[q], inside[q]);
    const __m128d x2 = _mm_mul_pd(xb, xb);
    const __m128d x4 = _mm_mul_pd(x2, x2);
    // One division per lane: 1/x^4 inside the range, 1/x outside it.
    const __m128d quotient = _mm_div_pd(one, _mm_blendv_pd(x[q], x4, inside[q]));
    const __m128d product = _mm_mul_pd(_mm_mul_pd(quotient, x2), xb);
    _mm_storeu_pd(out + 2 * q, _mm_blendv_pd(quotient, product, inside[q]));
  }
}

}  // namespace

extern "C" void qor_zam_kernel_dInv_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, by_unit<8>(
        [&](int32_t i) {
          __m128d x[4], out[4];
          int flagged = 0;
          for (int q = 0; q < 4; ++q) {
            x[q] = _mm_loadu_pd(a + i + 2 * q);
            out[q] = _mm_div_pd(_mm_set1_pd(1.0), x[q]);
            // Exponent field zero: zeros and subnormals.
            const __m128i field = _mm_and_si128(_mm_castpd_si128(x[q]), _mm_set1_epi64x(0x7FF0000000000000ll));
            flagged |= _mm_movemask_pd(_mm_castsi128_pd(_mm_cmpeq_epi32(
                           _mm_shuffle_epi32(field, _MM_SHUFFLE(3, 3, 1, 1)), _mm_setzero_si128())))
                       << (2 * q);
          }
          if (flagged != 0) {
            double xs[8], outs[8];
            for (int q = 0; q < 4; ++q) {
              _mm_storeu_pd(xs + 2 * q, x[q]);
              _mm_storeu_pd(outs + 2 * q, out[q]);
            }
            qor_vm::for_each_lane(static_cast<uint32_t>(flagged), [&](int32_t lane) {
              const double q = pinned::div(1.0, xs[lane]);
              outs[lane] = xs[lane] == 0.0 ? qor_vm::settle_element(ZAM_STATUS_SING, i + lane, a, a, r, q,
                                                                    qor_vm::names::dInv)
                                           : q;
            });
            for (int lane = 0; lane < 8; ++lane) r[i + lane] = outs[lane];
          } else {
            for (int q = 0; q < 4; ++q) _mm_storeu_pd(r + i + 2 * q, out[q]);
          }
        },
        [&](int32_t i) { r[i] = inv_element_ha(i, a, r); }));
  });
}

extern "C" void qor_zam_kernel_dInv_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, by_unit<8>(
        [&](int32_t i) {
          __m128d x[4], inside[4];
          int all_inside = 3;
          __m128i zeros = _mm_setzero_si128();
          for (int q = 0; q < 4; ++q) {
            x[q] = _mm_loadu_pd(a + i + 2 * q);
            inside[q] = in_batch_range_pair(x[q]);
            all_inside &= _mm_movemask_pd(inside[q]);
            const __m128i magnitude = _mm_and_si128(_mm_castpd_si128(x[q]), _mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
            zeros = _mm_or_si128(zeros, _mm_cmpeq_epi64(magnitude, _mm_setzero_si128()));
          }
          if (all_inside == 3) {
            inv_batch_la(x, r + i);
          } else if (_mm_movemask_epi8(zeros) == 0) {
            inv_elements_la(x, inside, r + i);
          } else {
            // Zeros are reported one by one, in order.
            for (int lane = 0; lane < 8; ++lane) inv_element_la(i + lane, a, r);
          }
        },
        [&](int32_t i) { inv_element_la(i, a, r); }));
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA | acc::kEP, 3.36},
    {acc::kHA, 0.50},
};
constexpr acc::Neighbours kAccuracyNeighbours[] = {
    {acc::kLA | acc::kEP, 8, "one division for the eight arguments of a step"},
};
// The sweeps: every magnitude of either sign, and the edges of the range
// sqrt(2)*2^-256 to sqrt(2)*2^255 that the low-accuracy batches take.
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp1023}, {}}, 2000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1.fffffffffffffp1023, -0x1p-1074}, {}}, 2000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-260, 0x1p-250}, {}}, 500, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p250, 0x1p260}, {}}, 500, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(d, Inv, kAccuracyBounds, kAccuracyNeighbours, kAccuracySweeps, {})
QOR_VM_FAMILY(d, Inv, UNARY, qor_zam_kernel_dInv_LA, qor_zam_kernel_dInv_HA, qor_zam_kernel_dInv_LA,
              2.98f, 9.57f, 2.98f)
