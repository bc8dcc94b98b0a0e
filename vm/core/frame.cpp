// Control-register helpers of the kernel frame.
#include "vm/core/frame.h"

#include <xmmintrin.h>

#include "vm/core/state.h"

namespace qor_vm {

#define QOR_FP_BARRIER() __asm__ __volatile__("" ::: "memory")

__attribute__((noinline)) uint32_t read_csr() {
  QOR_FP_BARRIER();
  const uint32_t value = _mm_getcsr();
  QOR_FP_BARRIER();
  return value;
}

__attribute__((noinline)) void write_csr(uint32_t value) {
  QOR_FP_BARRIER();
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
  __asm__ __volatile__("fldcw %0" : : "m"(value));
  QOR_FP_BARRIER();
}

namespace {

void load_csr(FpFrame& frame, uint32_t flush_bits) {
  const uint32_t current = read_csr();
  frame.saved_csr = current;
  if ((current & kCsrControlMask) != flush_bits) {
    write_csr((current & kCsrKeepMask) | flush_bits);
    frame.csr_loaded = true;
  }
}

void load_x87(FpFrame& frame, uint16_t precision) {
  const uint16_t current = read_x87_control();
  frame.saved_x87 = current;
  if ((current & kX87ControlMask) != precision) {
    write_x87_control(static_cast<uint16_t>((current & 0xF0FFu) | precision));
    frame.x87_loaded = true;
  }
}

}  // namespace

FpFrame enter_mode() {
  FpFrame frame;
  frame.mode = current_mode(qor_zam_kernel_GetThreadState());
  load_csr(frame, csr_flush_bits_for(frame.mode));
  return frame;
}

FpFrame enter_csr(uint32_t flush_bits) {
  FpFrame frame;
  load_csr(frame, flush_bits);
  return frame;
}

FpFrame enter_x87(uint16_t precision) {
  FpFrame frame;
  load_x87(frame, precision);
  return frame;
}

void leave(const FpFrame& frame) {
  if (frame.csr_loaded) write_csr(frame.saved_csr);
  if (frame.x87_loaded) write_x87_control(frame.saved_x87);
}

}  // namespace qor_vm
