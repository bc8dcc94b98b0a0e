// Complex double PackM: gathers the elements of a whose mask element is
// non-zero into y, each element moved as its two 64-bit words (no
// floating-point instruction touches them). One kernel in all three slots; the
// entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_zPackM(int64_t n, const ComplexDouble* a, const void* ma, ComplexDouble* y, int32_t w) {
  qor_vm::kernels::pack_mask(n, a, ma, y, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(z, PackM, kBounds, {}, {}, {})

QOR_VM_FAMILY(z, PackM, PACK_LIST, qor_zam_kernel_zPackM, qor_zam_kernel_zPackM, qor_zam_kernel_zPackM, 1111.0f,
              1111.0f, 1111.0f)
