// The extended-precision natural logarithm of the double Atanh and Acosh
// high-accuracy kernels, computed on the x87 unit (the kernels set its
// precision to a 64-bit significand for the call).
//
// w = 2^E M with M in [1, 2); j = the 8 fraction bits of M below the integer
// bit and f = M - (1 + j/256) exactly, so that
//   ln w = E ln2 + ln(1 + j/256) + ln(1 + t),  t = f / (1 + j/256) < 2^-8,
// with ln(1 + j/256) from the table in two parts and a degree-6 polynomial.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/core/accuracy.h"
#include "vm/kernels/hyp/log_tables.h"
#include "vm/xprec/ld_bits.h"

// The logarithm polynomials of a pair in the x87 loops written out in asm:
// with t1 t0 on the stack above the constants 1, c2, c3, c4, c5 and c6 a
// memory operand named c6, each element's Horner sum from c6 down to c2,
// times its t, leaves p1 p0 in their places.
#define QOR_X87_PAIR_POLYNOMIALS \
  "fldl %[c6]\n\t" \
  "fmul %%st(2), %%st\n\t" \
  "fadd %%st(7), %%st\n\t" \
  "fmul %%st(2), %%st\n\t" \
  "fadd %%st(6), %%st\n\t" \
  "fmul %%st(2), %%st\n\t" \
  "fadd %%st(5), %%st\n\t" \
  "fmul %%st(2), %%st\n\t" \
  "fadd %%st(4), %%st\n\t" \
  "fmul %%st(2), %%st\n\t" \
  "fadd %%st(3), %%st\n\t" \
  "fmulp %%st, %%st(2)\n\t" \
  "fldl %[c6]\n\t" \
  "fmul %%st(1), %%st\n\t" \
  "fadd %%st(7), %%st\n\t" \
  "fmul %%st(1), %%st\n\t" \
  "fadd %%st(6), %%st\n\t" \
  "fmul %%st(1), %%st\n\t" \
  "fadd %%st(5), %%st\n\t" \
  "fmul %%st(1), %%st\n\t" \
  "fadd %%st(4), %%st\n\t" \
  "fmul %%st(1), %%st\n\t" \
  "fadd %%st(3), %%st\n\t" \
  "fmulp %%st, %%st(1)\n\t"

namespace qor_vm::x87 {

// *p loaded straight onto the x87 stack (not through an SSE register and a
// copy on the stack).
inline long double load(const double* p) {
  long double v;
  __asm__("fldl %1" : "=t"(v) : "m"(*p));
  return v;
}

// The x87 square root (the operand is never negative where it is used, so
// no library call is kept for a negative one).
inline long double square_root(long double v) {
  __asm__("fsqrt" : "+t"(v));
  return v;
}

// The upper 32 bits of the double at p, read as an integer.
inline uint32_t upper_word(const double* p) {
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const char*>(p) + 4, 4);
  return w;
}

// 1 as a memory operand of the x87 code below.
inline constexpr double kOne = 1.0;

// ln 2 rounded to 64 significant bits, the x87 unit's own constant.
inline constexpr long double kLn2 = 0xB.17217F7D1CF79ACp-4L;

// ln(1 + t) = t (1 + c2 t + ... + c6 t^5) for 0 <= t < 2^-8.
struct LogConstants {
  double c2, c3, c4, c5, c6;
};
inline constexpr LogConstants kLog{
    .c2 = -0.4999999999999955,
    .c3 = 0.33333333331983062,
    .c4 = -0.24999998524219055,
    .c5 = 0.19999270610222492,
    .c6 = -0.16500333306925632,
};

// The polynomial as a Fit row for the kernels' declarations: its relative
// error against ln(1 + t) for 0 <= t <= 2^-8.
inline constexpr qor_vm::accuracy::Fit kLogFit{"ha: ln(1 + t) on t", {0.0, 0x1p-8}, 4.9e-19,
                                               qor_vm::accuracy::Fit::kRelative, nullptr};

// 1/(1 + j/256) of each row times 2^-63 (exact: a power of two on a value
// near 1), so that f / (1 + j/256) is one product of the integer below the
// eight bits of j with it: (i 2^-63) c and i (c 2^-63) are the same real
// number rounded once, i 2^-63 being exact.
struct ScaledInverses {
  alignas(16) double v[256];
};
constexpr ScaledInverses make_scaled_inverses() {
  ScaledInverses s{};
  for (int j = 0; j < 256; ++j) s.v[j] = hyp_tables::ln_rows[3 * j + 2] * 0x1p-63;
  return s;
}
inline constexpr ScaledInverses kScaledInverses = make_scaled_inverses();

// e ln2 (e = 0 .. 1024) rounded to 64 significant bits, as the double
// nearest and the rest (at most 11 bits, exact): their x87 sum is the
// rounded product itself, without converting e and multiplying.
struct ExponentLogs {
  alignas(16) double v[2 * 1025];
};
constexpr ExponentLogs make_exponent_logs() {
  ExponentLogs s{};
  for (int e = 0; e <= 1024; ++e) {
    const long double product = static_cast<long double>(e) * kLn2;
    s.v[2 * e] = static_cast<double>(product);
    s.v[2 * e + 1] = static_cast<double>(product - static_cast<long double>(s.v[2 * e]));
  }
  return s;
}
inline constexpr ExponentLogs kExponentLogs = make_exponent_logs();

// ln w_k for N values w_k in [1, 2^1025) (at the addresses w[k]), each
// step of the evaluation taken for all of them before the next, so that
// their dependency chains overlap; every value gets the same operations as
// alone.
//
// f = M - (1 + j/256) is the significand's bits below the eight of j, so it
// is formed from them as an integer (exact) times 2^-63: the same value as
// the subtraction, without writing a new 80-bit number to memory and
// reading it back (a load that would wait for two narrower stores).
template <int N>
inline __attribute__((always_inline)) void ln_each(const long double* const (&w)[N], long double (&y)[N]) {
  const double* e[N];
  const double* row[N];
  long double t[N], p[N], head[N];
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) {
    // The encoding read where the value lies, not through a copy.
    xprec_detail::LdParts parts;
    std::memcpy(&parts.mant, w[k], 8);
    std::memcpy(&parts.se, reinterpret_cast<const char*>(w[k]) + 8, 2);
    e[k] = kExponentLogs.v + 2 * (static_cast<int32_t>(parts.se & 0x7FFF) - 16383);
    const uint32_t j = static_cast<uint32_t>(parts.mant >> 55) & 0xFF;
    row[k] = hyp_tables::ln_rows + 3 * j;
    const auto below = static_cast<int64_t>(parts.mant & ((uint64_t{1} << 55) - 1));
    t[k] = static_cast<long double>(below) * static_cast<long double>(kScaledInverses.v[j]);
  }
  // t (1 + t (c2 + t (c3 + t (c4 + t (c5 + t c6))))), innermost first.
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) p[k] = t[k] * static_cast<long double>(kLog.c6);
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) p[k] = t[k] * (kLog.c5 + p[k]);
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) head[k] = ((static_cast<long double>(e[k][0]) + e[k][1]) + row[k][0]) + row[k][1];
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) p[k] = t[k] * (kLog.c4 + p[k]);
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) p[k] = t[k] * (kLog.c3 + p[k]);
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) p[k] = t[k] * (kLog.c2 + p[k]);
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) p[k] = t[k] * (1.0L + p[k]);
#pragma GCC unroll 4
  for (int k = 0; k < N; ++k) y[k] = head[k] + p[k];
}

// ln_each for one w, stored.
inline long double ln_stored(long double w) {
  const long double* const at[1] = {&w};
  long double y[1];
  ln_each<1>(at, y);
  return y[0];
}

// ln_stored as a call of its own, so that a caller that holds w on the
// stack need not keep a copy of it in memory.
__attribute__((noinline)) inline long double ln_stored_call(long double w) { return ln_stored(w); }

// ln w for one w in [1, 2^1025), as ln_each gives it.
//
// The exponent and the eight bits j are read from w rounded to double (a
// store and a load of the same eight bytes, which the load takes straight
// from the store; the 80-bit store ln_each reads makes the load wait until
// the store has left for the cache). They are w's own unless the rounding
// carried into them, and a carry leaves the 44 bits below j zero; those
// values take ln_each, and so does w from 2^1023 on, tested before the
// store (whose rounding could overflow and raise the overflow flag, and
// whose 2^-E would not be a normal double). Otherwise
// f 2^E = w - 2^E (1 + j/256) (exact: w's bits below those of j) and
// t = ((f 2^E) 2^-E) (1/(1 + j/256)): the product of ln_each's t, f times
// the row's inverse, rounded once (2^-E exact).
inline long double ln(long double w) {
  constexpr uint64_t kBelowRow = (uint64_t{1} << 44) - 1;
  if (__builtin_expect(!(w < 0x1p1023L), 0)) return ln_stored_call(w);
  uint64_t rounded;
  __asm__("fstl %0" : "=m"(rounded) : "t"(w));
  if (__builtin_expect((rounded & kBelowRow) == 0, 0)) return ln_stored_call(w);
  const auto biased = static_cast<uint32_t>(rounded >> 52);
  const uint32_t j = static_cast<uint32_t>(rounded >> 44) & 0xFF;
  const uint64_t start = rounded & ~kBelowRow;                     // 2^E (1 + j/256)
  const uint64_t scale = static_cast<uint64_t>(2046 - biased) << 52;  // 2^-E
  const double* e = kExponentLogs.v + 2 * (static_cast<int32_t>(biased) - 1023);
  const double* row = hyp_tables::ln_rows + 3 * j;
  long double t;
  __asm__(
      "fsubl %[start]\n\t"
      "fmull %[scale]\n\t"
      "fmull %[inverse]"
      : "=t"(t)
      : "0"(w), [start] "m"(start), [scale] "m"(scale), [inverse] "m"(row[2]));
  long double p = t * static_cast<long double>(kLog.c6);
  p = t * (kLog.c5 + p);
  const long double head = ((static_cast<long double>(e[0]) + e[1]) + row[0]) + row[1];
  p = t * (kLog.c4 + p);
  p = t * (kLog.c3 + p);
  p = t * (kLog.c2 + p);
  p = t * (1.0L + p);
  return head + p;
}

}  // namespace qor_vm::x87
