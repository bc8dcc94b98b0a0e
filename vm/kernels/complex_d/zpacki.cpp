// Complex double PackI: gathers every inca-th element of a into y, each
// element moved as its two 64-bit words (no floating-point instruction touches
// them). One kernel in all three slots; the entries pass the integer-width
// flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_zPackI(int64_t n, const ComplexDouble* a, int64_t inca, ComplexDouble* y, int32_t w) {
  qor_vm::kernels::pack_increment(n, a, inca, y, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(z, PackI, kBounds, {}, {}, {})

QOR_VM_FAMILY(z, PackI, PACK_INCREMENT, qor_zam_kernel_zPackI, qor_zam_kernel_zPackI, qor_zam_kernel_zPackI, 1111.0f,
              1111.0f, 1111.0f)
