// Complex double PackI: gathers every inca-th element of a into y, each
// element moved as its two 64-bit words (no floating-point instruction touches
// them). One kernel in all three slots; the entries pass the integer-width
// flag 1.
#include "vm/core/family.h"
#include "vm/shared/pack/pack_loops.h"

extern "C" void qor_zam_kernel_zPackI(int64_t n, const ComplexDouble* a, int64_t inca, ComplexDouble* y, int32_t w) {
  qor_vm::kernels::pack_increment(n, a, inca, y, w);
}

QOR_VM_FAMILY(z, PackI, PACK_INCREMENT, qor_zam_kernel_zPackI, qor_zam_kernel_zPackI, qor_zam_kernel_zPackI, 1111.0f,
              1111.0f, 1111.0f)
