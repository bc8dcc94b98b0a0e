// Complex float UnpackV: scatters a[i] into y[iy[i]], each element moved as
// its 64-bit pattern (the double loops, so that strided copies go two elements
// a vector). One kernel in all three slots; the entries pass the integer-width
// flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_cUnpackV(int64_t n, const ComplexFloat* a, ComplexFloat* y, const void* iy, int32_t w) {
  qor_vm::kernels::unpack_vector(n, reinterpret_cast<const double*>(a), reinterpret_cast<double*>(y), iy, w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(c, UnpackV, kBounds, {}, {}, {})

QOR_VM_FAMILY(c, UnpackV, UNPACK_LIST, qor_zam_kernel_cUnpackV, qor_zam_kernel_cUnpackV, qor_zam_kernel_cUnpackV, 1111.0f,
              1111.0f, 1111.0f)
