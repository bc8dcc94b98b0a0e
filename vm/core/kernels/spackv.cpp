// Float PackV: gathers the elements of a named by an index array into y, as bit patterns.
// One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_sPackV(int64_t n, const float* a, const void* ia, float* y,
                                      int32_t w) {
  qor_vm::kernels::pack_vector(n, a, ia, y, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(s, PackV, kBounds, {}, {}, {})

QOR_VM_FAMILY(s, PackV, PACK_LIST, qor_zam_kernel_sPackV, qor_zam_kernel_sPackV,
              qor_zam_kernel_sPackV, 2.93f, 2.93f, 2.93f)
