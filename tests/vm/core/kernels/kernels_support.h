// Shared helpers of the division, rounding, Modf and pack tests: bit views,
// a guard for the test's own control register and one for the thread's
// mode word.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "qor_vm.h"
#include "tests/support/bit_views.h"
#include "vm/core/state.h"

namespace core_kernels_test {

using qor_test::bits;
inline constexpr auto& d_bits = qor_test::double_from_bits;
inline constexpr auto& s_bits = qor_test::float_from_bits;

// MXCSR fields.
inline constexpr uint32_t kFlagInvalid = 0x0001;
inline constexpr uint32_t kFlagInexact = 0x0020;
inline constexpr uint32_t kFlagsAll = 0x003F;
inline constexpr uint32_t kDenormalsAreZero = 0x0040;
inline constexpr uint32_t kFlushToZero = 0x8000;
inline constexpr uint32_t kRoundingBits = 0x6000;
// Rounding-control values of MXCSR bits 13-14.
inline constexpr uint32_t kNearest = 0x0000, kDown = 0x2000, kUp = 0x4000, kTowardZero = 0x6000;

// Sets the test's own MXCSR control bits (rounding, flush) with every flag
// cleared and every exception masked; restores the whole register after.
struct CsrGuard {
  explicit CsrGuard(uint32_t control) : saved(_mm_getcsr()) { set(control); }
  ~CsrGuard() { _mm_setcsr(saved); }
  static void set(uint32_t control) {
    __asm__ __volatile__("" ::: "memory");
    _mm_setcsr(0x1F80u | control);
    __asm__ __volatile__("" ::: "memory");
  }
  static uint32_t flags() {
    __asm__ __volatile__("" ::: "memory");
    const uint32_t value = _mm_getcsr() & kFlagsAll;
    __asm__ __volatile__("" ::: "memory");
    return value;
  }
  uint32_t saved;
};

// Sets the thread's mode word for a test and puts the old one back.
struct ModeGuard {
  explicit ModeGuard(uint32_t mode) : saved(qor_zam_kernel_GetThreadState()->mode) {
    qor_zam_kernel_GetThreadState()->mode = mode;
  }
  ~ModeGuard() { qor_zam_kernel_GetThreadState()->mode = saved; }
  uint32_t saved;
};

inline constexpr uint32_t kModeDefault = 0x1A02;                  // no flushing
inline constexpr uint32_t kModeFlush = 0x1A02 | 0x280000;         // flush-to-zero, DAZ
inline constexpr uint32_t kModeDenormalsOff = 0x1A02 | 0x140000;  // explicitly off

}  // namespace core_kernels_test
