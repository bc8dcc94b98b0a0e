// Shared helpers of the division, rounding, Modf and pack tests: bit views,
// a guard for the test's own control register and one for the thread's
// mode word, and the division tests' worst block.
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

// The block of eight whose third quotient the double group formula of Div
// and LinearFrac misses by 4.32 ulps: found by random blocks of mantissas in
// [1, 2) and a climb on the largest error.
inline constexpr double kWorstBlockDividends[8] = {
    0x1.63782835656f1p+0, 0x1.791f63401c33ap+0, 0x1.7ed320de318f8p+0, 0x1.344804694d38fp+0,
    0x1.05fb91481f38bp+0, 0x1.463f3b9b1194cp+0, 0x1.b3dd3d267f414p+0, 0x1.48b905c0f3286p+0};
inline constexpr double kWorstBlockDivisors[8] = {
    0x1.4fb96895fd871p+0, 0x1.959117707622ep+0, 0x1.8852440de1e9p+0,  0x1.c458fef429f83p+0,
    0x1.7b873a3fbd2f3p+0, 0x1.18299be8224f3p+0, 0x1.223b76f21a4c6p+0, 0x1.160695349f89ap+0};

}  // namespace core_kernels_test
