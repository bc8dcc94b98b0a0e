// Complex float UnpackM: scatters a into the elements of y whose mask element
// is non-zero, each element moved as its 64-bit pattern (the double loops, so
// that strided copies go two elements a vector). One kernel in all three
// slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_cUnpackM(int64_t n, const ComplexFloat* a, ComplexFloat* y, const void* my, int32_t w) {
  qor_vm::kernels::unpack_mask(n, reinterpret_cast<const double*>(a), reinterpret_cast<double*>(y), my, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(c, UnpackM, kBounds, {}, {}, {})

QOR_VM_FAMILY(c, UnpackM, UNPACK_LIST, qor_zam_kernel_cUnpackM, qor_zam_kernel_cUnpackM, qor_zam_kernel_cUnpackM, 1111.0f,
              1111.0f, 1111.0f)
