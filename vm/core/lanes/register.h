// Registers of the element types for kernels written with intrinsics: bit
// views of doubles and floats, arithmetic pinned to its operand order (the
// compiler may not commute it, so the NaN of the first operand is the one
// that comes through), and Register<T> with the packed operations of one
// SSE register of T.
#pragma once

#include <smmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qor_vm::kernels {

// ---- Bits ---------------------------------------------------------------------------
inline uint64_t bits_of(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
inline uint32_t bits_of(float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
inline double double_from_bits(uint64_t u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}
inline float float_from_bits(uint32_t u) {
  float x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// ---- Arithmetic in a fixed operand order ----------------------------------------------
// x op y with x's NaN the one that comes through when both are NaN: the
// compiler may not commute these.
#define QOR_KERNELS_OPERATION(name, scalar_d, scalar_s, packed_d, packed_s) \
  inline double name(double x, double y) {                                  \
    __asm__(scalar_d " %1, %0" : "+x"(x) : "x"(y));                         \
    return x;                                                               \
  }                                                                         \
  inline float name(float x, float y) {                                     \
    __asm__(scalar_s " %1, %0" : "+x"(x) : "x"(y));                         \
    return x;                                                               \
  }                                                                         \
  inline __m128d name(__m128d x, __m128d y) {                               \
    __asm__(packed_d " %1, %0" : "+x"(x) : "x"(y));                         \
    return x;                                                               \
  }                                                                         \
  inline __m128 name(__m128 x, __m128 y) {                                  \
    __asm__(packed_s " %1, %0" : "+x"(x) : "x"(y));                         \
    return x;                                                               \
  }
QOR_KERNELS_OPERATION(add, "addsd", "addss", "addpd", "addps")
QOR_KERNELS_OPERATION(sub, "subsd", "subss", "subpd", "subps")
QOR_KERNELS_OPERATION(mul, "mulsd", "mulss", "mulpd", "mulps")
QOR_KERNELS_OPERATION(div, "divsd", "divss", "divpd", "divps")
#undef QOR_KERNELS_OPERATION

// ---- Registers of the element type -------------------------------------------------------
template <typename T>
struct Register;
template <>
struct Register<double> {
  using Type = __m128d;
  static constexpr int32_t lanes = 2;
  static Type load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, Type v) { _mm_storeu_pd(p, v); }
  static Type fill(double x) { return _mm_set1_pd(x); }
  template <int Immediate>
  static Type round(Type v) {
    return _mm_round_pd(v, Immediate);
  }
  template <int Immediate>
  static double round(double x) {
    const __m128d v = _mm_set_sd(x);
    return _mm_cvtsd_f64(_mm_round_sd(v, v, Immediate));
  }
  static Type sign_bits(Type v) { return _mm_and_pd(v, _mm_set1_pd(-0.0)); }
  static Type magnitude(Type v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
  static Type bit_or(Type x, Type y) { return _mm_or_pd(x, y); }
  static Type bit_and(Type x, Type y) { return _mm_and_pd(x, y); }
  static Type bit_andnot(Type mask, Type y) { return _mm_andnot_pd(mask, y); }
  static Type equal(Type x, Type y) { return _mm_cmpeq_pd(x, y); }
  static int lane_mask(Type v) { return _mm_movemask_pd(v); }
  // Lanes whose exponent field is all ones (infinities and NaNs).
  static Type exponent_all_ones(Type v) {
    const __m128i e = _mm_set1_epi64x(0x7FF0000000000000ll);
    const __m128i x = _mm_and_si128(_mm_castpd_si128(v), e);
    return _mm_castsi128_pd(_mm_cmpeq_epi64(x, e));
  }
  // Lanes of a magnitude (sign bit clear) that are infinities or NaNs.
  static Type magnitude_not_finite(Type v) {
    const __m128i largest = _mm_set1_epi64x(0x7FEFFFFFFFFFFFFFll);
    return _mm_castsi128_pd(_mm_cmpgt_epi64(_mm_castpd_si128(v), largest));
  }
};
template <>
struct Register<float> {
  using Type = __m128;
  static constexpr int32_t lanes = 4;
  static Type load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, Type v) { _mm_storeu_ps(p, v); }
  static Type fill(float x) { return _mm_set1_ps(x); }
  template <int Immediate>
  static Type round(Type v) {
    return _mm_round_ps(v, Immediate);
  }
  template <int Immediate>
  static float round(float x) {
    const __m128 v = _mm_set_ss(x);
    return _mm_cvtss_f32(_mm_round_ss(v, v, Immediate));
  }
  static Type sign_bits(Type v) { return _mm_and_ps(v, _mm_set1_ps(-0.0f)); }
  static Type magnitude(Type v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
  static Type bit_or(Type x, Type y) { return _mm_or_ps(x, y); }
  static Type bit_and(Type x, Type y) { return _mm_and_ps(x, y); }
  static Type bit_andnot(Type mask, Type y) { return _mm_andnot_ps(mask, y); }
  static Type equal(Type x, Type y) { return _mm_cmpeq_ps(x, y); }
  static int lane_mask(Type v) { return _mm_movemask_ps(v); }
  static Type exponent_all_ones(Type v) {
    const __m128i e = _mm_set1_epi32(0x7F800000);
    const __m128i x = _mm_and_si128(_mm_castps_si128(v), e);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(x, e));
  }
  static Type magnitude_not_finite(Type v) {
    const __m128i largest = _mm_set1_epi32(0x7F7FFFFF);
    return _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(v), largest));
  }
};

// ---- Values held at a point of the program ----------------------------------------
// Holds v in a register at this point: the compiler may neither fold the
// expression that made it into its uses, nor drop it when nothing uses it,
// nor schedule work across this point. The value is unchanged. Used to keep
// the steps of interleaved vectors in the order they are written, and to
// compute a value (and raise its flags) whether or not it is stored.
template <typename V>
inline void settled(V& v) {
  __asm__ volatile("" : "+x"(v));
}

}  // namespace qor_vm::kernels
