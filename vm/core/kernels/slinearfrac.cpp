// Float linear fraction r[i] = (a[i] scalea + shifta) / (b[i] scaleb + shiftb),
// one kernel in all three slots. No division per element: the processor's
// reciprocal estimate y of each denominator d, refined as y' = (y + y) - (d y) y.
// Runs under the mode's control setting and reports nothing.
#include <xmmintrin.h>

#include "vm/core/accuracy.h"
#include "vm/core/arith/arith_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/kernel_support.h"
#include "vm/core/loops/walk.h"

namespace {

using namespace qor_vm::kernels;

// The estimate of a reciprocal below the smallest normal is zero: finite
// denominators of magnitude 2^126 and above are divided exactly instead.
// Under flush-to-zero the refinement's term (d y) y of a denominator from
// 2^125 on lies near or below the smallest normal and would be flushed
// (the result then twice too large): those are divided exactly there too.
constexpr uint32_t kMagnitudeMask = 0x7FFFFFFFu;
constexpr uint32_t kEstimateLimit = 0x7E800000u;       // 2^126
constexpr uint32_t kFlushEstimateLimit = 0x7E000000u;  // 2^125
constexpr uint32_t kInfinityBits = 0x7F800000u;

template <bool Flush = false>
bool divided_exactly(float den) {
  const uint32_t magnitude = bits_of(den) & kMagnitudeMask;
  return magnitude >= (Flush ? kFlushEstimateLimit : kEstimateLimit) && magnitude < kInfinityBits;
}

__m128 refined_reciprocal(__m128 den) {
  const __m128 y = _mm_rcp_ps(den);
  const __m128 t = mul(mul(den, y), y);
  return sub(add(y, y), t);
}
float refined_reciprocal(float den) {
  const float y = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(den)));
  return sub(add(y, y), mul(mul(den, y), y));
}

enum class Path { ConstantNumerator, General };

template <Path P, bool Flush>
void fraction(int32_t n, const float* a, const float* b, float scalea, float shifta, float scaleb,
              float shiftb, float* r) {
  const auto numerator = [&](int32_t i) { return add(mul(a[i], scalea), shifta); };
  const auto denominator = [&](int32_t i) { return add(mul(b[i], scaleb), shiftb); };
  const auto finish = [&](int32_t i, float den, float reciprocal) {
    if constexpr (P == Path::ConstantNumerator) {
      return divided_exactly<Flush>(den) ? div(shifta, den) : mul(reciprocal, shifta);
    } else {
      const float num = numerator(i);
      return divided_exactly<Flush>(den) ? div(num, den) : mul(reciprocal, num);
    }
  };
  qor_vm::loops::walk<qor_vm::loops::Blocks<16>, qor_vm::loops::Elements>(n, [&](auto unit) {
    const int32_t i = unit.begin;
    if constexpr (decltype(unit)::max == 16) {
      alignas(16) float den[16], y[16];
      for (int32_t k = 0; k < 16; ++k) den[k] = denominator(i + k);
      for (int32_t k = 0; k < 16; k += 4)
        _mm_store_ps(y + k, refined_reciprocal(_mm_load_ps(den + k)));
      float out[16];
      for (int32_t k = 0; k < 16; ++k) out[k] = finish(i + k, den[k], y[k]);
      for (int32_t k = 0; k < 16; ++k) r[i + k] = out[k];
    } else {
      const float den = denominator(i);
      r[i] = finish(i, den, refined_reciprocal(den));
    }
  });
}

}  // namespace

extern "C" void qor_zam_kernel_sLinearFrac(int32_t n, const float* a, const float* b, float scalea,
                                           float shifta, float scaleb, float shiftb, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    const bool flush = qor_vm::csr_flush_bits_for(frame.mode) != 0;
    if (scaleb == 0.0f) {
      const float reciprocal = div(1.0f, shiftb);
      qor_vm::loops::walk<qor_vm::loops::Elements>(n, [&](qor_vm::loops::Unit<1> unit) {
        const int32_t i = unit.begin;
        r[i] = mul(add(mul(a[i], scalea), shifta), reciprocal);
      });
    } else if (scalea == 0.0f) {
      if (flush) fraction<Path::ConstantNumerator, true>(n, a, b, scalea, shifta, scaleb, shiftb, r);
      else fraction<Path::ConstantNumerator, false>(n, a, b, scalea, shifta, scaleb, shiftb, r);
    } else {
      if (flush) fraction<Path::General, true>(n, a, b, scalea, shifta, scaleb, shiftb, r);
      else fraction<Path::General, false>(n, a, b, scalea, shifta, scaleb, shiftb, r);
    }
  });
}

// Accuracy: the bound of each slot in ulps (0: exact), of the quotient of the
// rounded numerator and denominator. The refined reciprocal's largest
// relative error over every denominator mantissa is 3.4545 2^-24, so a
// quotient is off by at most 0.5 + 3.4545 ulps; quotients that cross up into
// the next binade (within a dozen ulps of a power of two, every denominator
// mantissa) stay below 3.93. The largest error met: 3.9541 ulps at
// 0x1.dc1c1p+0 / 0x1.dc1f48p+0.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kAllSlots, 3.96}};
QOR_VM_ACCURACY(s, LinearFrac, kAccuracyBounds, {}, qor_vm::arith::kFloatLinearFracSweeps, {})

QOR_VM_FAMILY(s, LinearFrac, LINEAR_FRACTION, qor_zam_kernel_sLinearFrac,
              qor_zam_kernel_sLinearFrac, qor_zam_kernel_sLinearFrac, 1.41f, 1.41f, 1.41f)
