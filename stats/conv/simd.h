// Complex arithmetic in 16-byte registers for the direct kernels: two
// ComplexFloat values, or one ComplexDouble, per register. Every product is
// rounded on its own and combined by one alternating subtract and add, which
// gives exactly (ar br - ai bi, ar bi + ai br).
#pragma once

#include <pmmintrin.h>

#include <cstdint>
#include <cstring>

#include "qor_conv.h"

namespace qor_conv {

inline uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Eight bytes (two floats, one ComplexFloat) from an address that need only
// be 4-byte aligned: into the low half with the high half zero, or into both
// halves. The copy compiles to the one load and keeps it legal C++ where a
// double at that address would be misaligned.
inline __m128d load_low(const void* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return _mm_set_sd(d);
}
inline __m128d load_both(const void* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return _mm_set1_pd(d);
}

// ---- Two ComplexFloat values ----------------------------------------------------
inline __m128 multiply_pairs(__m128 u, __m128 v) {
  const __m128 swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_addsub_ps(_mm_mul_ps(_mm_moveldup_ps(u), v), _mm_mul_ps(_mm_movehdup_ps(u), swapped));
}

// Elements 0 and 1 of a sequence with the given stride.
inline __m128 load_pair(const ComplexFloat* p, int64_t stride) {
  if (stride == 1) return _mm_loadu_ps(&p->re);
  return _mm_castpd_ps(_mm_unpacklo_pd(load_low(p), load_low(p + stride)));
}

inline __m128 load_two(const ComplexFloat* a, const ComplexFloat* b) {
  return _mm_castpd_ps(_mm_unpacklo_pd(load_low(a), load_low(b)));
}

inline __m128 broadcast(const ComplexFloat* p) {
  return _mm_castpd_ps(load_both(p));
}

inline __m128 pair_of(ComplexFloat a, ComplexFloat b) { return _mm_setr_ps(a.re, a.im, b.re, b.im); }

inline ComplexFloat low_of(__m128 r) {
  ComplexFloat out;
  _mm_storel_pi(reinterpret_cast<__m64*>(&out), r);
  return out;
}
inline ComplexFloat high_of(__m128 r) {
  ComplexFloat out;
  _mm_storeh_pi(reinterpret_cast<__m64*>(&out), r);
  return out;
}

// The sum of the two lanes, low + high.
inline ComplexFloat lanes_sum(__m128 r) { return low_of(_mm_add_ps(r, _mm_movehl_ps(r, r))); }

// ---- One complex value of double arithmetic ---------------------------------------
inline __m128d load_complex(const ComplexDouble* p) { return _mm_loadu_pd(&p->re); }
inline __m128d load_complex(const ComplexFloat* p) {
  return _mm_cvtps_pd(_mm_castpd_ps(load_low(p)));
}

inline __m128d multiply(__m128d u, __m128d v) {
  const __m128d swapped = _mm_shuffle_pd(v, v, 1);
  return _mm_addsub_pd(_mm_mul_pd(_mm_unpacklo_pd(u, u), v),
                       _mm_mul_pd(_mm_unpackhi_pd(u, u), swapped));
}

inline ComplexDouble value_of(__m128d r) {
  ComplexDouble out;
  _mm_storeu_pd(&out.re, r);
  return out;
}

}  // namespace qor_conv
