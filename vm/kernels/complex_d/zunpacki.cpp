// Complex double UnpackI: scatters a into every incy-th element of y, each
// element moved as its two 64-bit words (no floating-point instruction touches
// them). One kernel in all three slots; the entries pass the integer-width
// flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_zUnpackI(int64_t n, const ComplexDouble* a, ComplexDouble* y, int64_t incy, int32_t w) {
  qor_vm::kernels::unpack_increment(n, a, y, incy, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(z, UnpackI, kBounds, {}, {}, {})

QOR_VM_FAMILY(z, UnpackI, UNPACK_INCREMENT, qor_zam_kernel_zUnpackI, qor_zam_kernel_zUnpackI, qor_zam_kernel_zUnpackI, 1111.0f,
              1111.0f, 1111.0f)
