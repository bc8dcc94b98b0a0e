// Complex double UnpackM: scatters a into the elements of y whose mask element
// is non-zero, each element moved as its two 64-bit words (no floating-point
// instruction touches them). One kernel in all three slots; the entries pass
// the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_zUnpackM(int64_t n, const ComplexDouble* a, ComplexDouble* y, const void* my, int32_t w) {
  qor_vm::kernels::unpack_mask(n, a, y, my, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(z, UnpackM, kBounds, {}, {}, {})

QOR_VM_FAMILY(z, UnpackM, UNPACK_LIST, qor_zam_kernel_zUnpackM, qor_zam_kernel_zUnpackM, qor_zam_kernel_zUnpackM, 1111.0f,
              1111.0f, 1111.0f)
