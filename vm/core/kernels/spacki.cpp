// Float PackI: gathers every inca-th element of a into y, as bit patterns.
// One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_sPackI(int64_t n, const float* a, int64_t inca, float* y,
                                      int32_t w) {
  qor_vm::kernels::pack_increment(n, a, inca, y, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(s, PackI, kBounds, {}, {}, {})

QOR_VM_FAMILY(s, PackI, PACK_INCREMENT, qor_zam_kernel_sPackI, qor_zam_kernel_sPackI,
              qor_zam_kernel_sPackI, 2.93f, 2.93f, 2.93f)
