// The C library's SSE4 vector functions that benchmarks compare with, and
// unaligned loads and stores of one SSE register of doubles or floats.
#pragma once

#include <emmintrin.h>

#ifdef QOR_HAVE_MVEC
extern "C" {
__m128d _ZGVbN2v_exp(__m128d);
__m128d _ZGVbN2v_log(__m128d);
__m128d _ZGVbN2v_expm1(__m128d);
__m128d _ZGVbN2v_log1p(__m128d);
__m128d _ZGVbN2v_log10(__m128d);
__m128 _ZGVbN4v_expf(__m128);
__m128 _ZGVbN4v_logf(__m128);
__m128 _ZGVbN4v_expm1f(__m128);
__m128 _ZGVbN4v_log1pf(__m128);
__m128 _ZGVbN4v_log10f(__m128);
}
#endif

namespace bench_peers {

template <typename T>
struct Vec;
template <>
struct Vec<double> {
  using Type = __m128d;
  static constexpr int lanes = 2;
  static Type load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, Type v) { _mm_storeu_pd(p, v); }
};
template <>
struct Vec<float> {
  using Type = __m128;
  static constexpr int lanes = 4;
  static Type load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, Type v) { _mm_storeu_ps(p, v); }
};

}  // namespace bench_peers
