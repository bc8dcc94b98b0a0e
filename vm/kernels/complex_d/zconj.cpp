// Complex double conjugate r[i] = (re a[i], -im a[i]): bit 63 of each
// imaginary word inverted, both words otherwise moved as they are (no
// floating-point instruction, no flag). Two elements a step, then one more
// for an odd count; each element is read before it is written, so r may be
// a. One kernel in all three slots; no control register is touched.
#include <emmintrin.h>

#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/walk.h"

extern "C" void qor_zam_kernel_zConj(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  const __m128i flip = _mm_set_epi64x(static_cast<long long>(0x8000000000000000ull), 0);
  const auto element = [&](int32_t i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), _mm_xor_si128(v, flip));
  };
  qor_vm::kernel_call<qor_vm::Settings::kNone, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<2>, qor_vm::loops::Rest<2>>(n, [&](qor_vm::loops::Unit<2> unit) {
      element(unit.begin);
      if (unit.whole()) element(unit.begin + 1);
    });
  });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0, 0}};
// The sweeps (real part, imaginary part): moderate arguments of every quadrant;
// magnitudes over the whole range.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 1000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp1023}, {-0x1.fffffffffffffp1023, -0x1p-1074}}, 1000,
     acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(z, Conj, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(z, Conj, UNARY, qor_zam_kernel_zConj, qor_zam_kernel_zConj, qor_zam_kernel_zConj, 3.41f, 3.41f,
              3.41f)
