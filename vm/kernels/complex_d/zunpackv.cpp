// Complex double UnpackV: scatters a[i] into y[iy[i]], each element moved as
// its two 64-bit words (no floating-point instruction touches them). One
// kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_zUnpackV(int64_t n, const ComplexDouble* a, ComplexDouble* y, const void* iy, int32_t w) {
  qor_vm::kernels::unpack_vector(n, a, y, iy, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(z, UnpackV, kBounds, {}, {}, {})

QOR_VM_FAMILY(z, UnpackV, UNPACK_LIST, qor_zam_kernel_zUnpackV, qor_zam_kernel_zUnpackV, qor_zam_kernel_zUnpackV, 1111.0f,
              1111.0f, 1111.0f)
