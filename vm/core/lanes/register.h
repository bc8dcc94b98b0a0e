// Registers of the element types for kernels written with intrinsics: bit
// views of doubles and floats, arithmetic pinned to its operand order (the
// compiler may not commute it, so the NaN of the first operand is the one
// that comes through), and Register<T> with the packed operations of one
// SSE register of T.
#pragma once

#include <smmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qor_vm::kernels {

// ---- Bits ---------------------------------------------------------------------------
inline uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }
inline uint32_t bits_of(float x) { return std::bit_cast<uint32_t>(x); }
inline double double_from_bits(uint64_t u) { return std::bit_cast<double>(u); }
inline float float_from_bits(uint32_t u) { return std::bit_cast<float>(u); }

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
// Register<T> of the element type T in the register type V of lane_count lanes,
// from the intrinsics' suffixes: packed (pd, ps), scalar (sd, ss) and integer
// lanes of the element's width (epi64, epi32); to_scalar is the intrinsic
// that reads lane 0, set1_bits the one that fills the integer lanes, and
// exponent_bits and largest_bits are the exponent field of T and the bits of
// its largest finite value.
#define QOR_KERNELS_REGISTER(T, V, lane_count, packed, scalar, integer, to_scalar, set1_bits,    \
                             exponent_bits, largest_bits)                                        \
  template <>                                                                                    \
  struct Register<T> {                                                                           \
    using Type = V;                                                                              \
    static constexpr int32_t lanes = lane_count;                                                 \
    static Type load(const T* p) { return _mm_loadu_##packed(p); }                               \
    static void store(T* p, Type v) { _mm_storeu_##packed(p, v); }                               \
    static Type fill(T x) { return _mm_set1_##packed(x); }                                       \
    template <int Immediate>                                                                     \
    static Type round(Type v) {                                                                  \
      return _mm_round_##packed(v, Immediate);                                                   \
    }                                                                                            \
    template <int Immediate>                                                                     \
    static T round(T x) {                                                                        \
      const V v = _mm_set_##scalar(x);                                                           \
      return to_scalar(_mm_round_##scalar(v, v, Immediate));                                     \
    }                                                                                            \
    static Type sign_bits(Type v) { return _mm_and_##packed(v, _mm_set1_##packed(T(-0.0))); }    \
    static Type magnitude(Type v) { return _mm_andnot_##packed(_mm_set1_##packed(T(-0.0)), v); } \
    static Type bit_or(Type x, Type y) { return _mm_or_##packed(x, y); }                         \
    static Type bit_and(Type x, Type y) { return _mm_and_##packed(x, y); }                       \
    static Type bit_andnot(Type mask, Type y) { return _mm_andnot_##packed(mask, y); }           \
    static Type equal(Type x, Type y) { return _mm_cmpeq_##packed(x, y); }                       \
    static int lane_mask(Type v) { return _mm_movemask_##packed(v); }                            \
    /* Lanes whose exponent field is all ones (infinities and NaNs). */                          \
    static Type exponent_all_ones(Type v) {                                                      \
      const __m128i e = set1_bits(exponent_bits);                                                \
      const __m128i x = _mm_and_si128(_mm_cast##packed##_si128(v), e);                           \
      return _mm_castsi128_##packed(_mm_cmpeq_##integer(x, e));                                  \
    }                                                                                            \
    /* Lanes of a magnitude (sign bit clear) that are infinities or NaNs. */                     \
    static Type magnitude_not_finite(Type v) {                                                   \
      const __m128i largest = set1_bits(largest_bits);                                           \
      return _mm_castsi128_##packed(_mm_cmpgt_##integer(_mm_cast##packed##_si128(v), largest));  \
    }                                                                                            \
  };
QOR_KERNELS_REGISTER(double, __m128d, 2, pd, sd, epi64, _mm_cvtsd_f64, _mm_set1_epi64x,
                     0x7FF0000000000000ll, 0x7FEFFFFFFFFFFFFFll)
QOR_KERNELS_REGISTER(float, __m128, 4, ps, ss, epi32, _mm_cvtss_f32, _mm_set1_epi32, 0x7F800000,
                     0x7F7FFFFF)
#undef QOR_KERNELS_REGISTER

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
