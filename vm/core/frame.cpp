// Control-register helpers of the kernel frame.
#include "vm/core/frame.h"

#include <xmmintrin.h>

namespace qor_vm {

// Each helper reads or replaces a whole control word between two of these barriers, which emit no
// instruction but keep the compiler from moving loads and stores across the access.
#define QOR_FP_BARRIER() __asm__ __volatile__("" ::: "memory")

__attribute__((noinline)) uint32_t read_csr() {
  QOR_FP_BARRIER();
  const uint32_t value = _mm_getcsr();
  QOR_FP_BARRIER();
  return value;
}

__attribute__((noinline)) void write_csr(uint32_t value) {
  QOR_FP_BARRIER();
  // Sticky exception flags and exception masks are replaced too, so a caller changing a few bits
  // must merge them into a word read before.
  _mm_setcsr(value);
  QOR_FP_BARRIER();
}

__attribute__((noinline)) uint16_t read_x87_control() {
  uint16_t value = 0;
  QOR_FP_BARRIER();
  __asm__ __volatile__("fnstcw %0" : "=m"(value));
  QOR_FP_BARRIER();
  return value;
}

__attribute__((noinline)) void write_x87_control(uint16_t value) {
  QOR_FP_BARRIER();
  // fldcw takes its operand only from memory, hence the m constraint.
  __asm__ __volatile__("fldcw %0" : : "m"(value));
  QOR_FP_BARRIER();
}

}  // namespace qor_vm
