// Double division r[i] = a[i] / b[i].
//   slot 1 (high accuracy): IEEE division.
//   slots 0 and 2: one division per parity group of a block of eight
//     (group_reciprocal.h), the exponent applied as a power of two, then
//     times the dividend.
// Divisors the fast formula does not cover go to exact division; a divisor
// that compares equal to zero is reported as a singularity.
#include <emmintrin.h>
#include <nmmintrin.h>

#include "vm/core/accuracy.h"
#include "vm/core/arith/arith_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/group_reciprocal.h"
#include "vm/core/loops/walk.h"

namespace {

using namespace qor_vm::kernels;

// On the upper 32 bits h of a divisor: the exponent field, and the offset and
// limit of the range test ((h - offset) & mask) >= limit, which holds for the
// exponent fields 0, 1, 2045, 2046 and 2047. Below 2^-1021 the power of two
// 2^(1023 - e) overflows; at 2^1022 and above it is 2^-1022 or less, and the
// reciprocal, a subnormal or zero, would lose the quotient.
constexpr uint32_t kExponentMask = 0x7FF00000u;
constexpr uint32_t kRangeOffset = 0x00200000u;
constexpr uint32_t kRangeLimit = 0x7FB00000u;
constexpr uint32_t kExponentBase = 0x7FE00000u;

bool outside_formula(double b) {
  const auto high = static_cast<uint32_t>(bits_of(b) >> 32);
  return ((high - kRangeOffset) & kExponentMask) >= kRangeLimit;
}

// 2^(1023 - e) for the biased exponent e of b: exponent field 2046 - e.
double exponent_scale(double b) {
  const auto high = static_cast<uint32_t>(bits_of(b) >> 32);
  return double_from_bits(static_cast<uint64_t>(kExponentBase - (high & kExponentMask)) << 32);
}

// IEEE division; a divisor equal to zero (a subnormal counts under
// denormals-are-zero) is reported and the reported value kept.
double exact_quotient(double x, double y, int32_t i, const double* a, const double* b, double* r) {
  const double q = div(x, y);
  const int32_t status = y == 0.0 ? ZAM_STATUS_SING : ZAM_STATUS_OK;
  return qor_vm::settle_element(status, i, a, b, r, q, qor_vm::names::dDiv);
}

// Lanes of two divisors with a zero exponent field, as a two-bit mask.
int zero_exponent(__m128d y) {
  const __m128i field = _mm_and_si128(_mm_castpd_si128(y), _mm_set1_epi64x(0x7FF0000000000000ll));
  return _mm_movemask_pd(_mm_castsi128_pd(_mm_cmpeq_epi64(field, _mm_setzero_si128())));
}

// Lanes of two divisors outside the formula's range (the test of
// outside_formula on both upper words), as a two-bit mask.
int outside_formula(__m128d y) {
  const __m128i shifted =
      _mm_sub_epi64(_mm_castpd_si128(y), _mm_set1_epi64x(static_cast<int64_t>(kRangeOffset) << 32));
  const __m128i field =
      _mm_and_si128(shifted, _mm_set1_epi64x(static_cast<int64_t>(kExponentMask) << 32));
  const __m128i outside =
      _mm_cmpgt_epi64(field, _mm_set1_epi64x((static_cast<int64_t>(kRangeLimit) << 32) - 1));
  return _mm_movemask_pd(_mm_castsi128_pd(outside));
}

// 2^(1023 - e) for both divisors: exponent field 2046 - e.
__m128d exponent_scales(__m128d y) {
  const __m128i field = _mm_and_si128(_mm_castpd_si128(y),
                                      _mm_set1_epi64x(static_cast<int64_t>(kExponentMask) << 32));
  return _mm_castsi128_pd(
      _mm_sub_epi64(_mm_set1_epi64x(static_cast<int64_t>(kExponentBase) << 32), field));
}

}  // namespace

extern "C" void qor_zam_kernel_dDiv_HA(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 8) {
        __m128d x[4], y[4], q[4];
        uint32_t flagged = 0;
        for (int32_t j = 0; j < 4; ++j) {
          x[j] = _mm_loadu_pd(a + i + 2 * j);
          y[j] = _mm_loadu_pd(b + i + 2 * j);
          q[j] = div(x[j], y[j]);
          flagged |= static_cast<uint32_t>(zero_exponent(y[j])) << (2 * j);
        }
        if (flagged != 0) {
          alignas(16) double xs[8], ys[8], qs[8];
          for (int32_t j = 0; j < 4; ++j) {
            _mm_store_pd(xs + 2 * j, x[j]);
            _mm_store_pd(ys + 2 * j, y[j]);
            _mm_store_pd(qs + 2 * j, q[j]);
          }
          qor_vm::for_each_lane(
              flagged, [&](int32_t k) { qs[k] = exact_quotient(xs[k], ys[k], i + k, a, b, r); });
          for (int32_t j = 0; j < 4; ++j) q[j] = _mm_load_pd(qs + 2 * j);
        }
        for (int32_t j = 0; j < 4; ++j) _mm_storeu_pd(r + i + 2 * j, q[j]);
      } else {
        const double x = a[i], y = b[i];
        r[i] = (bits_of(y) & 0x7FF0000000000000ull) == 0 ? exact_quotient(x, y, i, a, b, r)
                                                         : div(x, y);
      }
    });
  });
}

extern "C" void qor_zam_kernel_dDiv_LA(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 8) {
        // Register j holds the elements 2j and 2j + 1: lane 0 of every
        // register is the even group, lane 1 the odd group.
        __m128d x[4], y[4], u[4], q[4];
        uint32_t flagged = 0;
        for (int32_t j = 0; j < 4; ++j) {
          x[j] = _mm_loadu_pd(a + i + 2 * j);
          y[j] = _mm_loadu_pd(b + i + 2 * j);
          u[j] = mantissas(y[j]);
          flagged |= static_cast<uint32_t>(outside_formula(y[j])) << (2 * j);
        }
        group_reciprocals(u, q);
        if (flagged == 0) {
          for (int32_t j = 0; j < 4; ++j)
            _mm_storeu_pd(r + i + 2 * j, mul(mul(exponent_scales(y[j]), q[j]), x[j]));
          return;
        }
        // The formula only where it applies, so that flagged lanes raise no
        // flag of their own before their exact division.
        alignas(16) double xs[8], ys[8], qs[8], out[8];
        for (int32_t j = 0; j < 4; ++j) {
          _mm_store_pd(xs + 2 * j, x[j]);
          _mm_store_pd(ys + 2 * j, y[j]);
          _mm_store_pd(qs + 2 * j, q[j]);
        }
        for (int32_t k = 0; k < 8; ++k) {
          if ((flagged & (1u << k)) == 0) out[k] = mul(mul(exponent_scale(ys[k]), qs[k]), xs[k]);
        }
        qor_vm::for_each_lane(
            flagged, [&](int32_t k) { out[k] = exact_quotient(xs[k], ys[k], i + k, a, b, r); });
        for (int32_t k = 0; k < 8; k += 2) _mm_storeu_pd(r + i + k, _mm_load_pd(out + k));
      } else {
        const double x = a[i], y = b[i];
        if (outside_formula(y)) {
          r[i] = exact_quotient(x, y, i, a, b, r);
          return;
        }
        r[i] = mul(x, mul(exponent_scale(y), single_reciprocal(mantissa(y))));
      }
    });
  });
}

// Accuracy: the bound of each slot in ulps (0: exact). The group formula's
// approximation of 1/m takes five roundings (group_reciprocal.h), within
// 5 2^-53 of it relatively, and the product with the dividend one more: at
// most 5.5 ulps, 6 where the quotient crosses up into the next binade (to
// first order in 2^-53). Which errors a block reaches depends on the other
// three mantissas of the group; the largest met is 4.32 ulps.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA | qor_vm::accuracy::kEP, 6},
                                                        {qor_vm::accuracy::kHA, 0.51}};
constexpr qor_vm::accuracy::Neighbours kAccuracyNeighbours[] = {
    {qor_vm::accuracy::kLA | qor_vm::accuracy::kEP, 8, "one division for the eight divisors of a block"}};
QOR_VM_ACCURACY(d, Div, kAccuracyBounds, kAccuracyNeighbours, qor_vm::arith::kDoubleQuotientSweeps, {})

QOR_VM_FAMILY(d, Div, BINARY, qor_zam_kernel_dDiv_LA, qor_zam_kernel_dDiv_HA,
              qor_zam_kernel_dDiv_LA, 5.61f, 9.56f, 5.61f)
