// Complex float PackM: gathers the elements of a whose mask element is
// non-zero into y, each element moved as its 64-bit pattern (the double loops,
// so that strided copies go two elements a vector). One kernel in all three
// slots; the entries pass the integer-width flag 1.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/kernels/pack_loops.h"

extern "C" void qor_zam_kernel_cPackM(int64_t n, const ComplexFloat* a, const void* ma, ComplexFloat* y, int32_t w) {
  qor_vm::kernels::pack_mask(n, reinterpret_cast<const double*>(a), ma, reinterpret_cast<double*>(y), w);
}

// Accuracy: a copy: bit-exact in every slot.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0}};
}  // namespace
QOR_VM_ACCURACY(c, PackM, kBounds, {}, {}, {})

QOR_VM_FAMILY(c, PackM, PACK_LIST, qor_zam_kernel_cPackM, qor_zam_kernel_cPackM, qor_zam_kernel_cPackM, 1111.0f,
              1111.0f, 1111.0f)
