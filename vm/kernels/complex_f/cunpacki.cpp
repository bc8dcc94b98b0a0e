// Complex float UnpackI: scatters a into every incy-th element of y, each
// element moved as its 64-bit pattern (the double loops, so that strided
// copies go two elements a vector). One kernel in all three slots; the entries
// pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_cUnpackI(int64_t n, const ComplexFloat* a, ComplexFloat* y, int64_t incy, int32_t w) {
  qor_vm::kernels::unpack_increment(n, reinterpret_cast<const double*>(a), reinterpret_cast<double*>(y), incy, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(c, UnpackI, kBounds, {}, {}, {})

QOR_VM_FAMILY(c, UnpackI, UNPACK_INCREMENT, qor_zam_kernel_cUnpackI, qor_zam_kernel_cUnpackI, qor_zam_kernel_cUnpackI, 1111.0f,
              1111.0f, 1111.0f)
