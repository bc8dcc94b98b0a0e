// Coefficients as memory operands.
//
// A formula that multiplies a vector by a scalar constant makes the
// compiler broadcast the constant into a register at the start of the call
// and, when the formula needs more registers than there are, store the
// broadcast copy on the stack and read it back in the loop. A short call
// then pays for every coefficient before its first element.
//
// Here each coefficient is stored once, already broadcast, in a 16-byte
// aligned record (a Splat). A kernel keeps its splats in one constant
// record, reads the record's address through `opaque` (so that the compiler
// knows nothing of its contents and cannot turn a read back into a
// broadcast), and reads each coefficient with `operand` where it is used:
// the read becomes the memory operand of the arithmetic instruction, or one
// aligned load. The values are the scalar constants' own, so every result
// is the same as with the broadcast.
//
//   constexpr struct { Splat<float> c1, c2; } kVectors{splat(k.c1), splat(k.c2)};
//   const auto* c = opaque(&kVectors);
//   y = x * operand(c->c1) + operand(c->c2);
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "vm/core/lanes/lanes.h"

namespace qor_vm::lanes {

template <typename T>
struct alignas(16) Splat {
  T lane[16 / sizeof(T)];
};

constexpr Splat<float> splat(float x) { return {{x, x, x, x}}; }
constexpr Splat<double> splat(double x) { return {{x, x}}; }
constexpr Splat<uint32_t> splat(uint32_t x) { return {{x, x, x, x}}; }
constexpr Splat<uint64_t> splat(uint64_t x) { return {{x, x}}; }

// Splats of every entry of a coefficient array, in the same order.
template <typename T, size_t N>
struct Splats {
  Splat<T> at[N];
  constexpr const Splat<T>& operator[](size_t i) const { return at[i]; }
};
template <typename T, size_t N>
constexpr Splats<T, N> splats(const T (&values)[N]) {
  Splats<T, N> s{};
  for (size_t i = 0; i < N; ++i) s.at[i] = splat(values[i]);
  return s;
}

// The same address, of which the compiler may assume nothing: reads through
// it stay reads of memory. The empty statement is not volatile, so the
// compiler computes it once per call (or once outside a loop).
template <typename Record>
inline const Record* opaque(const Record* p) {
  __asm__("" : "+r"(p));
  return p;
}

// The broadcast value of a splat, read from memory at its point of use.
inline F4 operand(const Splat<float>& s) { return _mm_load_ps(s.lane); }
inline D2 operand(const Splat<double>& s) { return _mm_load_pd(s.lane); }
inline U4 operand(const Splat<uint32_t>& s) {
  return reinterpret_cast<U4>(_mm_load_si128(reinterpret_cast<const __m128i*>(s.lane)));
}
inline U2 operand(const Splat<uint64_t>& s) {
  return reinterpret_cast<U2>(_mm_load_si128(reinterpret_cast<const __m128i*>(s.lane)));
}

// A bit operation of a vector with a splat, the splat read as the
// instruction's memory operand. Through `operand` the compiler may still
// load the constant into a register at every step (the step's stores may
// alias the record) and copy it before each use that destroys it; here a
// use is one instruction and no register holds the constant. The bits are
// those of the plain operations.
inline F4 and_operand(F4 x, const Splat<uint32_t>& c) {
  __asm__("andps %1, %0" : "+x"(x) : "m"(c));
  return x;
}
inline __m128i greater_than_operand(__m128i x, const Splat<uint32_t>& c) {
  __asm__("pcmpgtd %1, %0" : "+x"(x) : "m"(c));
  return x;
}

// ---- Constants read at every step -----------------------------------------------------------
// Where a kernel's steps need their constants more than once per call and
// the registers do not hold them, `opaque` still lets the compiler read each
// constant once per call and keep it on the stack. `unhoisted` ties the
// record's address to a value of the step instead.
//
// The record `record`, reached through a pointer the compiler cannot follow
// and that depends on `x`: its loads cannot be lifted out of a loop (to be
// held in registers or spilled to the stack before the first element and
// reloaded from there), nor shared between the vectors of a block, so each
// constant becomes a memory operand of the instruction that uses it. The
// values are those of the record.
template <typename T, typename V>
[[gnu::always_inline]] inline const T& unhoisted(const T& record, V x) {
  const T* p = &record;
  asm("" : "+r"(p) : "x"(x));
  return *p;
}

// A constant in every lane, for the lane records of the vector steps.
constexpr D2 every_lane(double v) { return D2{v, v}; }
constexpr U2 every_lane(uint64_t v) { return U2{v, v}; }
constexpr F4 every_lane(float v) { return F4{v, v, v, v}; }
constexpr U4 every_lane(uint32_t v) { return U4{v, v, v, v}; }
template <int32_t N>
constexpr void every_lane(const double (&from)[N], D2 (&to)[N]) {
  for (int32_t i = 0; i < N; ++i) to[i] = every_lane(from[i]);
}

}  // namespace qor_vm::lanes
