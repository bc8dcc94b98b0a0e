// Float PackM: gathers the elements of a whose mask element is non-zero into y, as bit patterns.
// One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_sPackM(int64_t n, const float* a, const void* ma, float* y,
                                      int32_t w) {
  qor_vm::kernels::pack_mask(n, a, ma, y, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(s, PackM, kBounds, {}, {}, {})

QOR_VM_FAMILY(s, PackM, PACK_LIST, qor_zam_kernel_sPackM, qor_zam_kernel_sPackM,
              qor_zam_kernel_sPackM, 2.93f, 2.93f, 2.93f)
