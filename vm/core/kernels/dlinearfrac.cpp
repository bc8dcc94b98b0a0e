// Double linear fraction r[i] = (a[i] scalea + shifta) / (b[i] scaleb + shiftb),
// one kernel in all three slots. No division per element: the reciprocals of
// the denominators come one division per parity group of a block of eight
// (group_reciprocal.h). Runs round to nearest without flushing whatever the
// mode says, and reports nothing.
#include <emmintrin.h>

#include "vm/core/accuracy.h"
#include "vm/core/arith/arith_sweeps.h"
#include "vm/core/family.h"
#include "vm/core/kernels/group_reciprocal.h"
#include "vm/core/loops/walk.h"

namespace {

using namespace qor_vm::kernels;

constexpr uint32_t kExponentMask = 0x7FF00000u;
constexpr uint32_t kExponentBase = 0x7FE00000u;
// Finite denominators of magnitude 2^1022 and above (exponent fields 2045
// and 2046) are divided exactly instead: from 2^1023 the power of two
// 2^(1023 - e) is 2^-1023, outside the normal range, and comes out as +0;
// from 2^1022 it is 2^-1022, and the reciprocal 2^-1022 q with q in (1/2, 1]
// is subnormal, its last bits lost (up to about two ulps more in the result).
constexpr uint32_t kFirstExactExponent = 0x7FD00000u;
constexpr uint32_t kExactExponentWidth = 0x00200000u;

bool divided_exactly(double den) {
  const uint32_t field = static_cast<uint32_t>(bits_of(den) >> 32) & kExponentMask;
  return field - kFirstExactExponent < kExactExponentWidth;
}

// 2^(1023 - e): the upper word 0x7FE00000 minus the exponent field of den, in
// 32-bit arithmetic with nothing masked; the lower word 0.
double exponent_scale(double den) {
  const auto high = static_cast<uint32_t>(bits_of(den) >> 32);
  return double_from_bits(static_cast<uint64_t>(kExponentBase - (high & kExponentMask)) << 32);
}

// The three paths: a constant denominator, a constant numerator, both vary.
enum class Path { ConstantDenominator, ConstantNumerator, General };

template <Path P>
void fraction(int32_t n, const double* a, const double* b, double scalea, double shifta,
              double scaleb, double shiftb, double* r) {
  const auto numerator = [&](int32_t i) { return add(mul(a[i], scalea), shifta); };
  const auto denominator = [&](int32_t i) { return add(mul(b[i], scaleb), shiftb); };
  // The element's result from its denominator and reciprocal.
  const auto finish = [&](int32_t i, double den, double reciprocal) {
    if constexpr (P == Path::ConstantNumerator) {
      return divided_exactly(den) ? div(shifta, den) : mul(reciprocal, shifta);
    } else {
      const double num = numerator(i);
      return divided_exactly(den) ? div(num, den) : mul(num, reciprocal);
    }
  };
  qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
    const int32_t i = unit.begin;
    if constexpr (decltype(unit)::max == 8) {
      alignas(16) double den[8], q[8];
      __m128d u[4], qv[4];
      for (int32_t k = 0; k < 8; ++k) den[k] = denominator(i + k);
      for (int32_t j = 0; j < 4; ++j) u[j] = mantissas(_mm_load_pd(den + 2 * j));
      group_reciprocals(u, qv);
      for (int32_t j = 0; j < 4; ++j) _mm_store_pd(q + 2 * j, qv[j]);
      double out[8];
      for (int32_t k = 0; k < 8; ++k)
        out[k] = finish(i + k, den[k], mul(exponent_scale(den[k]), q[k]));
      for (int32_t k = 0; k < 8; ++k) r[i + k] = out[k];
    } else {
      const double den = denominator(i);
      r[i] = finish(i, den, mul(exponent_scale(den), single_reciprocal(mantissa(den))));
    }
  });
}

}  // namespace

extern "C" void qor_zam_kernel_dLinearFrac(int32_t n, const double* a, const double* b,
                                           double scalea, double shifta, double scaleb,
                                           double shiftb, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kNearestNoFlush>(n, [&] {
    if (scaleb == 0.0) {
      const double reciprocal = div(1.0, shiftb);
      qor_vm::loops::walk<qor_vm::loops::Elements>(n, [&](qor_vm::loops::Unit<1> unit) {
        const int32_t i = unit.begin;
        r[i] = mul(add(mul(a[i], scalea), shifta), reciprocal);
      });
    } else if (scalea == 0.0) {
      fraction<Path::ConstantNumerator>(n, a, b, scalea, shifta, scaleb, shiftb, r);
    } else {
      fraction<Path::General>(n, a, b, scalea, shifta, scaleb, shiftb, r);
    }
  });
}

// Accuracy: the bound of each slot in ulps (0: exact), of the quotient of the
// rounded numerator and denominator. The group formula's approximation of
// 1/m takes five roundings (group_reciprocal.h; the one-element form as
// many), within 5 2^-53 of it relatively, and the product with the numerator
// one more: at most 5.5 ulps, 6 where the quotient crosses up into the next
// binade (to first order in 2^-53). Which errors a block reaches depends on
// the other three mantissas of the group; the largest met is 4.32 ulps.
constexpr qor_vm::accuracy::Bound kAccuracyBounds[] = {{qor_vm::accuracy::kLA | qor_vm::accuracy::kHA, 6},
                                                        {qor_vm::accuracy::kEP, 6}};
constexpr qor_vm::accuracy::Neighbours kAccuracyNeighbours[] = {
    {qor_vm::accuracy::kAllSlots, 8, "one division per parity group of a block of eight denominators"}};
QOR_VM_ACCURACY(d, LinearFrac, kAccuracyBounds, kAccuracyNeighbours, qor_vm::arith::kDoubleLinearFracSweeps, {})

QOR_VM_FAMILY(d, LinearFrac, LINEAR_FRACTION, qor_zam_kernel_dLinearFrac,
              qor_zam_kernel_dLinearFrac, qor_zam_kernel_dLinearFrac, 5.32f, 5.32f, 5.32f)
