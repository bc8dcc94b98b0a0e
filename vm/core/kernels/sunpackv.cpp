// Float UnpackV: scatters a into the elements of y named by an index array, as bit patterns.
// One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_sUnpackV(int64_t n, const float* a, float* y, const void* iy,
                                        int32_t w) {
  qor_vm::kernels::unpack_vector(n, a, y, iy, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(s, UnpackV, kBounds, {}, {}, {})

QOR_VM_FAMILY(s, UnpackV, UNPACK_LIST, qor_zam_kernel_sUnpackV, qor_zam_kernel_sUnpackV,
              qor_zam_kernel_sUnpackV, 2.93f, 2.93f, 2.93f)
