// Complex double PackV: gathers a[ia[i]] into y[i], each element moved as its
// two 64-bit words (no floating-point instruction touches them). One kernel in
// all three slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_zPackV(int64_t n, const ComplexDouble* a, const void* ia, ComplexDouble* y, int32_t w) {
  qor_vm::kernels::pack_vector(n, a, ia, y, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(z, PackV, kBounds, {}, {}, {})

QOR_VM_FAMILY(z, PackV, PACK_LIST, qor_zam_kernel_zPackV, qor_zam_kernel_zPackV, qor_zam_kernel_zPackV, 1111.0f,
              1111.0f, 1111.0f)
