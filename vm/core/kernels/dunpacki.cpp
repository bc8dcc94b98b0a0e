// Double UnpackI: scatters a into every incy-th element of y, as bit patterns.
// One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_dUnpackI(int64_t n, const double* a, double* y, int64_t incy,
                                        int32_t w) {
  qor_vm::kernels::unpack_increment(n, a, y, incy, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(d, UnpackI, kBounds, {}, {}, {})

QOR_VM_FAMILY(d, UnpackI, UNPACK_INCREMENT, qor_zam_kernel_dUnpackI, qor_zam_kernel_dUnpackI,
              qor_zam_kernel_dUnpackI, 2.94f, 2.94f, 2.94f)
