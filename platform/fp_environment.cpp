// The out-of-line accesses of the floating-point environment
// (fp_environment.h): real calls, each with a compiler barrier on both sides
// of its instruction.
#include "platform/fp_environment.h"

namespace qor_fp {

#define QOR_FP_BARRIER() __asm__ __volatile__("" ::: "memory")

__attribute__((noinline)) uint32_t read_sse_register() {
  QOR_FP_BARRIER();
  const uint32_t value = _mm_getcsr();
  QOR_FP_BARRIER();
  return value;
}

__attribute__((noinline)) void write_sse_register(uint32_t value) {
  QOR_FP_BARRIER();
  _mm_setcsr(value);
  QOR_FP_BARRIER();
}

__attribute__((noinline)) uint16_t read_x87_register() {
  uint16_t value = 0;
  QOR_FP_BARRIER();
  __asm__ __volatile__("fnstcw %0" : "=m"(value));
  QOR_FP_BARRIER();
  return value;
}

__attribute__((noinline)) void write_x87_register(uint16_t value) {
  QOR_FP_BARRIER();
  __asm__ __volatile__("fldcw %0" : : "m"(value));
  QOR_FP_BARRIER();
}

#undef QOR_FP_BARRIER

}  // namespace qor_fp
