// Complex float conjugate r[i] = (re a[i], -im a[i]): the sign bit of each
// imaginary part flipped, as bits (NaN payloads, signalling NaNs, zeros and
// subnormals otherwise pass unchanged; no flag is raised). Four elements a
// step, then the last one to three alone. One kernel in all three slots; no
// control register is touched.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/walk.h"

extern "C" void qor_zam_kernel_cConj(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  const __m128i flip = _mm_setr_epi32(0, static_cast<int>(0x80000000u), 0, static_cast<int>(0x80000000u));
  qor_vm::kernel_call<qor_vm::Settings::kNone, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 4) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), _mm_xor_si128(v0, flip));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i + 2), _mm_xor_si128(v1, flip));
      } else {
        uint64_t element;
        std::memcpy(&element, a + i, 8);
        element ^= 0x8000000000000000ull;
        std::memcpy(r + i, &element, 8);
      }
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
    {acc::kAllSlots, {{0x1p-149, 0x1.fffffep127}, {-0x1.fffffep127, -0x1p-149}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(c, Conj, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(c, Conj, UNARY, qor_zam_kernel_cConj, qor_zam_kernel_cConj, qor_zam_kernel_cConj, 1.02f, 1.02f,
              1.02f)
