// Double PackM: gathers the elements of a whose mask element is non-zero into y, as bit patterns.
// One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_dPackM(int64_t n, const double* a, const void* ma, double* y,
                                      int32_t w) {
  qor_vm::kernels::pack_mask(n, a, ma, y, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(d, PackM, kBounds, {}, {}, {})

QOR_VM_FAMILY(d, PackM, PACK_LIST, qor_zam_kernel_dPackM, qor_zam_kernel_dPackM,
              qor_zam_kernel_dPackM, 2.94f, 2.94f, 2.94f)
