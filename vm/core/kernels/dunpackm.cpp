// Double UnpackM: scatters a into the elements of y whose mask element is non-zero, as bit
// patterns. One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_dUnpackM(int64_t n, const double* a, double* y, const void* my,
                                        int32_t w) {
  qor_vm::kernels::unpack_mask(n, a, y, my, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(d, UnpackM, kBounds, {}, {}, {})

QOR_VM_FAMILY(d, UnpackM, UNPACK_LIST, qor_zam_kernel_dUnpackM, qor_zam_kernel_dUnpackM,
              qor_zam_kernel_dUnpackM, 2.94f, 2.94f, 2.94f)
