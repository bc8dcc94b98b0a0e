// Double PackV: gathers the elements of a named by an index array into y, as bit patterns.
// One kernel in all three slots; the entries pass the integer-width flag 1.
#include "vm/core/family.h"
#include "vm/shared/pack/pack_loops.h"

extern "C" void qor_zam_kernel_dPackV(int64_t n, const double* a, const void* ia, double* y,
                                      int32_t w) {
  qor_vm::kernels::pack_vector(n, a, ia, y, w);
}

QOR_VM_FAMILY(d, PackV, PACK_LIST, qor_zam_kernel_dPackV, qor_zam_kernel_dPackV,
              qor_zam_kernel_dPackV, 2.95f, 2.95f, 2.95f)
