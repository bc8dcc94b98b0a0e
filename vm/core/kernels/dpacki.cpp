// Double PackI: gathers every inca-th element of a into y, as bit patterns.
// One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_dPackI(int64_t n, const double* a, int64_t inca, double* y,
                                      int32_t w) {
  qor_vm::kernels::pack_increment(n, a, inca, y, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(d, PackI, kBounds, {}, {}, {})

QOR_VM_FAMILY(d, PackI, PACK_INCREMENT, qor_zam_kernel_dPackI, qor_zam_kernel_dPackI,
              qor_zam_kernel_dPackI, 2.94f, 2.94f, 2.94f)
