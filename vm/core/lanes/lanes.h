// Lane-generic arithmetic of the vector-math kernels.
//
// Every kernel formula is written once, as a template over its lane type:
// double or float for one element, D2 (two doubles) or F4 (four floats) for
// a vector step. The vector types are the compiler's vector extensions, so
// +, -, * and the bit operations map one to one onto the SSE instructions
// and a scalar operand is broadcast to every lane. The one-element paths and
// the vector paths of a kernel therefore give the same bits for every lane.
//
// Operand order of a + b and a * b may be commuted by the compiler; that
// changes nothing for the lanes the formulas see (NaN arguments are always
// routed to the special paths, whose results do not depend on the order).
// Arithmetic whose operand order decides which NaN comes through uses the
// pinned operations of register.h instead.
#pragma once

#include <emmintrin.h>
#include <smmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace qor_vm::lanes {

// Plain vector types (without the aliasing attribute of the intrinsics'
// types, so that they can specialise templates); comparisons of D2 give I2
// and of F4 give I4, all ones or all zeros per lane.
typedef double D2 __attribute__((vector_size(16)));         // two doubles
typedef unsigned long U2 __attribute__((vector_size(16)));  // two 64-bit words
typedef long I2 __attribute__((vector_size(16)));
typedef float F4 __attribute__((vector_size(16)));          // four floats
typedef unsigned int U4 __attribute__((vector_size(16)));   // four 32-bit words
typedef int I4 __attribute__((vector_size(16)));
#if defined(__clang__)
// clang gives a comparison of 64-bit lanes the type of a vector of long long,
// distinct from I2 and convertible to I2 and I4 alike: it gets overloads of
// its own below, the same operations as those of I2.
typedef long long I2Compare __attribute__((vector_size(16)));
#endif

// ---- Lane traits -----------------------------------------------------------------
// The unsigned word type of a lane type, and its signed twin.
template <typename V>
struct Words;
template <>
struct Words<double> {
  using U = uint64_t;
  using I = int64_t;
};
template <>
struct Words<D2> {
  using U = U2;
  using I = I2;
};
template <>
struct Words<float> {
  using U = uint32_t;
  using I = int32_t;
};
template <>
struct Words<F4> {
  using U = U4;
  using I = I4;
};
template <typename V>
using UWord = typename Words<V>::U;
template <typename V>
using IWord = typename Words<V>::I;

// ---- Encodings -----------------------------------------------------------------
inline uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
inline uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
inline U2 bits(D2 x) { return reinterpret_cast<U2>(x); }
inline U4 bits(F4 x) { return reinterpret_cast<U4>(x); }

inline double from_bits(uint64_t u) { return std::bit_cast<double>(u); }
inline float from_bits(uint32_t u) { return std::bit_cast<float>(u); }
inline D2 from_bits(U2 u) { return reinterpret_cast<D2>(u); }
inline F4 from_bits(U4 u) { return reinterpret_cast<F4>(u); }

// The same words read as signed or unsigned.
inline int64_t as_signed(uint64_t u) { return static_cast<int64_t>(u); }
inline int32_t as_signed(uint32_t u) { return static_cast<int32_t>(u); }
inline I2 as_signed(U2 u) { return reinterpret_cast<I2>(u); }
inline I4 as_signed(U4 u) { return reinterpret_cast<I4>(u); }
inline uint64_t as_unsigned(int64_t i) { return static_cast<uint64_t>(i); }
inline uint32_t as_unsigned(int32_t i) { return static_cast<uint32_t>(i); }
inline U2 as_unsigned(I2 i) { return reinterpret_cast<U2>(i); }
inline U4 as_unsigned(I4 i) { return reinterpret_cast<U4>(i); }
#if defined(__clang__)
inline U2 as_unsigned(I2Compare i) { return reinterpret_cast<U2>(i); }
#endif

template <typename V>
inline V as_value(UWord<V> u) {
  return from_bits(u);
}

// ---- Table reads, lane by lane -------------------------------------------------------
inline double lookup(const double* table, uint64_t index) { return table[index]; }
inline D2 lookup(const double* table, U2 index) {
  return _mm_loadh_pd(_mm_load_sd(table + index[0]), table + index[1]);
}
inline uint64_t lookup(const uint64_t* table, uint64_t index) { return table[index]; }
inline U2 lookup(const uint64_t* table, U2 index) {
  return U2{table[index[0]], table[index[1]]};
}
inline float lookup(const float* table, uint32_t index) { return table[index]; }
inline F4 lookup(const float* table, U4 index) {
  return _mm_setr_ps(table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
}
inline uint32_t lookup(const uint32_t* table, uint32_t index) { return table[index]; }
inline U4 lookup(const uint32_t* table, U4 index) {
  return U4{table[index[0]], table[index[1]], table[index[2]], table[index[3]]};
}

// Pairs (first, second) of consecutive doubles at row `index`: one 16-byte
// load per lane.
inline void pair(const double* table, uint64_t index, double& first, double& second) {
  first = table[2 * index];
  second = table[2 * index + 1];
}
inline void pair(const double* table, U2 index, D2& first, D2& second) {
  const D2 p0 = _mm_loadu_pd(table + 2 * index[0]);
  const D2 p1 = _mm_loadu_pd(table + 2 * index[1]);
  first = _mm_unpacklo_pd(p0, p1);
  second = _mm_unpackhi_pd(p0, p1);
}

// ---- Operations with a fixed instruction ---------------------------------------------
// The SSE minimum and maximum: the second operand when the comparison is
// false (also for NaN), exactly as minsd/maxsd and minpd/maxpd do.
inline double max_sse(double a, double b) { return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a), _mm_set_sd(b))); }
inline double min_sse(double a, double b) { return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a), _mm_set_sd(b))); }
inline D2 max_sse(D2 a, D2 b) { return _mm_max_pd(a, b); }
inline D2 min_sse(D2 a, D2 b) { return _mm_min_pd(a, b); }
inline float max_sse(float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline float min_sse(float a, float b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }
inline F4 max_sse(F4 a, F4 b) { return _mm_max_ps(a, b); }
inline F4 min_sse(F4 a, F4 b) { return _mm_min_ps(a, b); }

// The processor's single-precision reciprocal estimate (rcpss / rcpps): the
// one-element form uses the same instruction so that both paths agree.
inline float reciprocal_estimate(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
inline F4 reciprocal_estimate(F4 x) { return _mm_rcp_ps(x); }
// Doubles rounded to float, estimated, widened back (two lanes).
inline double reciprocal_estimate_via_float(double x) {
  return static_cast<double>(reciprocal_estimate(static_cast<float>(x)));
}
inline D2 reciprocal_estimate_via_float(D2 x) {
  return _mm_cvtps_pd(_mm_rcp_ps(_mm_cvtpd_ps(x)));
}

// Signed 32-bit words converted to float (cvtdq2ps).
inline float to_float(int32_t i) { return static_cast<float>(i); }
inline F4 to_float(I4 i) { return _mm_cvtepi32_ps(reinterpret_cast<__m128i>(i)); }

// Floats converted to signed 32-bit words, truncating (cvttps2dq).
inline int32_t to_int(float x) { return static_cast<int32_t>(x); }
inline I4 to_int(F4 x) { return __builtin_convertvector(x, I4); }

// Round to the nearest integer, ties to even, under the frame's rounding.
inline float round_nearest(float x) {
  return _mm_cvtss_f32(_mm_round_ss(_mm_set_ss(x), _mm_set_ss(x), _MM_FROUND_CUR_DIRECTION));
}
inline F4 round_nearest(F4 x) { return _mm_round_ps(x, _MM_FROUND_CUR_DIRECTION); }

// ---- Masks -------------------------------------------------------------------------
// Lane masks of a comparison, one bit per lane, lowest lane in bit 0.
inline uint32_t lane_mask(bool b) { return b ? 1u : 0u; }
inline uint32_t lane_mask(I2 m) { return static_cast<uint32_t>(_mm_movemask_pd(reinterpret_cast<D2>(m))); }
inline uint32_t lane_mask(I4 m) { return static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<F4>(m))); }
#if defined(__clang__)
inline uint32_t lane_mask(I2Compare m) { return lane_mask(reinterpret_cast<I2>(m)); }
#endif

// m ? a : b, lane by lane (m all ones or all zeros per lane).
inline double choose(bool m, double a, double b) { return m ? a : b; }
inline D2 choose(I2 m, D2 a, D2 b) {
  const D2 md = reinterpret_cast<D2>(m);
  return _mm_or_pd(_mm_and_pd(md, a), _mm_andnot_pd(md, b));
}
inline float choose(bool m, float a, float b) { return m ? a : b; }
inline F4 choose(I4 m, F4 a, F4 b) {
  const F4 mf = reinterpret_cast<F4>(m);
  return _mm_or_ps(_mm_and_ps(mf, a), _mm_andnot_ps(mf, b));
}

// ---- Loads and stores of a lane type ------------------------------------------------------
template <typename V>
struct Memory;
template <>
struct Memory<D2> {
  static constexpr int32_t lanes = 2;
  static D2 load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, D2 v) { _mm_storeu_pd(p, v); }
};
template <>
struct Memory<F4> {
  static constexpr int32_t lanes = 4;
  static F4 load(const float* p) { return _mm_loadu_ps(p); }
  static void store(float* p, F4 v) { _mm_storeu_ps(p, v); }
};

}  // namespace qor_vm::lanes
