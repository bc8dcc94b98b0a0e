// Float UnpackM: scatters a into the elements of y whose mask element is non-zero, as bit patterns.
// One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_sUnpackM(int64_t n, const float* a, float* y, const void* my,
                                        int32_t w) {
  qor_vm::kernels::unpack_mask(n, a, y, my, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(s, UnpackM, kBounds, {}, {}, {})

QOR_VM_FAMILY(s, UnpackM, UNPACK_LIST, qor_zam_kernel_sUnpackM, qor_zam_kernel_sUnpackM,
              qor_zam_kernel_sUnpackM, 2.93f, 2.93f, 2.93f)
