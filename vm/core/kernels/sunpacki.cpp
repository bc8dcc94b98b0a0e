// Float UnpackI: scatters a into every incy-th element of y, as bit patterns.
// One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_sUnpackI(int64_t n, const float* a, float* y, int64_t incy,
                                        int32_t w) {
  qor_vm::kernels::unpack_increment(n, a, y, incy, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(s, UnpackI, kBounds, {}, {}, {})

QOR_VM_FAMILY(s, UnpackI, UNPACK_INCREMENT, qor_zam_kernel_sUnpackI, qor_zam_kernel_sUnpackI,
              qor_zam_kernel_sUnpackI, 2.93f, 2.93f, 2.93f)
