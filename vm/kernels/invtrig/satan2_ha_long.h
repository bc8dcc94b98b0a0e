// The steps of sixteen of the float two-argument arc tangent's
// high-accuracy long calls in one asm loop (satan2_ha_long.cpp), for
// satan2.cpp's long kernel.
#pragma once

#include <cstdint>

namespace qor_vm::invtrig::satan2_ha_long {

// Whether the loop is built: not in the sanitizer and clang builds, whose
// long kernel runs its held steps instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
inline constexpr bool kBuilt = false;
#else
inline constexpr bool kBuilt = true;
#endif

inline constexpr int32_t kStep = 16;

// `steps` (at least 1) steps of sixteen of r[i] = atan2(a[i], b[i]) from
// a, b and r (r may be a or b, or apart from both), up to the first step
// with a lane outside the band: the lanes flags() passes (wide_band) or
// FlushBandFlags passes (flush_band, the kernel under flush-to-zero).
// Returns the count of steps run and stored, each element's arithmetic and
// flags those of the formula on it.
int64_t wide_band(const float* a, const float* b, float* r, int64_t steps);
int64_t flush_band(const float* a, const float* b, float* r, int64_t steps);

}  // namespace qor_vm::invtrig::satan2_ha_long
