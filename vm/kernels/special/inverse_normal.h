// The central polynomials shared by the double inverse normal and inverse
// complementary error function kernels: q in (0, 1] picks an interval from
// its binade and top fraction bits, z is its position in the interval, and
// the interval's polynomial in z is multiplied by the kernel's factor w.
// Both kernels run the same loop, described by a record of their own.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/special_lanes.h"

namespace qor_vm::special::inverse_normal {

// The arguments the vector formula takes: upper words from low to high. The
// other lanes are computed on the stand-in, an argument inside the range, and
// their values discarded.
struct CentralRange {
  int64_t low, high;  // the first and last upper word of the vector range
  double stand_in;    // computed in place of the lanes outside it
};

enum class Accuracy { Low, High, Enhanced };

// Lanes whose upper word lies in [Low, High] keep x; the others get the
// stand-in, an argument inside the range whose values are discarded. inside
// marks the lanes of the first kind.
template <int64_t Low, int64_t High>
inline D2 inside_or_stand_in(D2 x, double stand_in, I2& inside) {
  const I2 hx = upper_words(x);
  inside = (hx >= Low) & (hx <= High);
  return choose(inside, x, splat2(stand_in));
}

// Four intervals per binade of q: k = 4 (1022 - e) + (3 - m2), 0 .. 211, and
// z = q/2^(e-1023) - (1.125 + m2/4) in [-1/8, 1/8). q = 1 takes row 0 at z = 0.
inline void quarter_position(D2 q, U2& k, D2& z) {
  const U2 b = bits(q);
  const U2 one = as_unsigned(q == 1.0);
  k = (0xFFBu - (b >> 50)) & ~one;
  z = from_bits(bits(from_bits((b & 0x0003FFFFFFFFFFFFull) | 0x3FF0000000000000ull) - 1.125) &
                ~one);
}

// Sixteen intervals per binade: k = 16 (1022 - e) + (15 - m4), 0 .. 847, and
// z = q/2^(e-1023) - (1.03125 + m4/16) in [-1/32, 1/32).
inline void sixteenth_position(D2 q, U2& k, D2& z) {
  const U2 b = bits(q);
  const U2 one = as_unsigned(q == 1.0);
  k = (0x3FEFu - (b >> 48)) & ~one;
  z = from_bits(bits(from_bits((b & 0x0000FFFFFFFFFFFFull) | 0x3FF0000000000000ull) - 1.03125) &
                ~one);
}

// Degree 11 by Horner's scheme, c11 first; rows of 12.
inline D2 low_accuracy(const double* table, U2 k, D2 z) {
  const Rows2 rows = rows_of<12>(table, k);
  D2 c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11;
  columns(rows, 10, c10, c11);
  columns(rows, 8, c8, c9);
  columns(rows, 6, c6, c7);
  columns(rows, 4, c4, c5);
  columns(rows, 2, c2, c3);
  columns(rows, 0, c0, c1);
  D2 g = c11 * z + c10;
  g = g * z + c9;
  g = g * z + c8;
  g = g * z + c7;
  g = g * z + c6;
  g = g * z + c5;
  g = g * z + c4;
  g = g * z + c3;
  g = g * z + c2;
  g = g * z + c1;
  return g * z + c0;
}

// Degree 14 with the constant and linear coefficients as 26-bit heads (slots
// 15, 16) and tails (slots 0, 1); rows of 17. The rest: Horner's scheme over
// slots 14 down to 0 (the tails last). With the factor split as w = w_h + w_l
// (w_h 26 bits), the product is S w_h + (S w_l + V w) with S the head of the
// polynomial and V its rest.
inline D2 high_accuracy_rest(const Rows2& rows, D2 z) {
  D2 c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14;
  columns(rows, 13, c13, c14);
  columns(rows, 11, c11, c12);
  columns(rows, 9, c9, c10);
  columns(rows, 7, c7, c8);
  columns(rows, 5, c5, c6);
  columns(rows, 3, c3, c4);
  columns(rows, 1, c1, c2);
  c0 = column(rows, 0);
  D2 T = c14 * z + c13;
  T = T * z + c12;
  T = T * z + c11;
  T = T * z + c10;
  T = T * z + c9;
  T = T * z + c8;
  T = T * z + c7;
  T = T * z + c6;
  T = T * z + c5;
  T = T * z + c4;
  T = T * z + c3;
  T = T * z + c2;
  T = T * z + c1;
  return T * z + c0;
}

inline D2 high_accuracy(const double* table, U2 k, D2 z, D2 w_h, D2 w_l, D2 w) {
  const Rows2 rows = rows_of<17>(table, k);
  const D2 z_h = clear_low(z, kHead26);
  const D2 z_l = z - z_h;
  D2 h0, h1;
  columns(rows, 15, h0, h1);
  const D2 S = clear_low(h1 * z_h + h0, kHead26);
  const D2 T = high_accuracy_rest(rows, z);
  const D2 V = (((h0 - S) + h1 * z_h) + h1 * z_l) + T;
  return S * w_h + (S * w_l + V * w);
}

// Degree 3; rows of 4.
inline D2 enhanced_performance(const double* table, U2 k, D2 z) {
  const Rows2 rows = rows_of<4>(table, k);
  D2 c0, c1, c2, c3;
  columns(rows, 0, c0, c1);
  columns(rows, 2, c2, c3);
  return ((c3 * z + c2) * z + c1) * z + c0;
}

// The central value of both kernels from s, the argument on the scale of the
// inverse complementary error function (2p for the inverse normal, x
// itself), and q = min(s, 2 - s) as the kernel compares it: the interval's
// polynomial G_k(z) times w = s - 1. With Negated the low- and high-accuracy
// tables approximate -G_k (those of the inverse error function read by the
// inverse complementary one) and the factor is -w, which gives the same bits.
template <Accuracy A, bool Negated>
[[gnu::always_inline]] inline D2 central_value(D2 q, D2 s, const double* low, const double* high,
                                               const double* enhanced) {
  const D2 w = s - 1.0;
  U2 k;
  D2 z;
  if constexpr (A == Accuracy::Low) {
    quarter_position(q, k, z);
    return low_accuracy(low, k, z) * (Negated ? -w : w);
  } else if constexpr (A == Accuracy::High) {
    quarter_position(q, k, z);
    const D2 w_h = clear_low(w, kHead26);
    const D2 w_l = s - (w_h + 1.0);
    if constexpr (Negated) {
      return high_accuracy(high, k, z, -w_h, -w_l, -w);
    } else {
      return high_accuracy(high, k, z, w_h, w_l, w);
    }
  } else {
    sixteenth_position(q, k, z);
    return enhanced_performance(enhanced, k, z) * w;
  }
}

// What the two kernels differ by.
struct CentralKernel {
  CentralRange range;
  bool doubled;  // s = 2x (the inverse normal) or s = x: x on the scale of erfc^-1
  bool negated;  // as central_value reads it
  const double* low;
  const double* high;
  const double* enhanced;
  int32_t (*callout)(const double*, double*);  // the scalar routine for the other lanes
  const char* name;
};

// One vector: q = s below the argument whose s is 1, 2 - s from it on.
template <const CentralKernel& K, Accuracy A>
inline uint32_t central_step(D2 x, D2& result) {
  I2 inside;
  x = inside_or_stand_in<K.range.low, K.range.high>(x, K.range.stand_in, inside);
  D2 s = x;
  if constexpr (K.doubled) s = x + x;
  result = central_value<A, K.negated>(choose(x < (K.doubled ? 0.5 : 1.0), s, 2.0 - s), s, K.low, K.high,
                                       K.enhanced);
  return lane_mask(~inside) & 3u;
}

// Halving blocks of 8 with vectors in pairs, the lanes outside the range by
// the scalar routine; no mode is read and MXCSR is left as the caller set it.
template <const CentralKernel& K, Accuracy A>
void central_kernel(int32_t n, const double* a, double* r) {
  lanewise_kernel_paired<qor_vm::Settings::kNone, qor_vm::EmptyCall::kBeforeSettings, HalvingWalk<8>, D2, 4>(
      n, a, r, each_vector<D2>([](D2 x, D2& y) { return central_step<K, A>(x, y); }),
      qor_vm::settle::through_reporter_in_place<double>(K.callout, a, r, K.name));
}

}  // namespace qor_vm::special::inverse_normal

// The three entries of the family Family (dCdfNormInv, dErfcInv) on the
// central kernel K.
#define QOR_CENTRAL_KERNEL_ENTRIES(Family, K)                                                              \
  extern "C" void qor_zam_kernel_##Family##_LA(int32_t n, const double* a, double* r) {                  \
    qor_vm::special::inverse_normal::central_kernel<K, qor_vm::special::inverse_normal::Accuracy::Low>(   \
        n, a, r);                                                                                          \
  }                                                                                                        \
  extern "C" void qor_zam_kernel_##Family##_HA(int32_t n, const double* a, double* r) {                  \
    qor_vm::special::inverse_normal::central_kernel<K, qor_vm::special::inverse_normal::Accuracy::High>(  \
        n, a, r);                                                                                          \
  }                                                                                                        \
  extern "C" void qor_zam_kernel_##Family##_EP(int32_t n, const double* a, double* r) {                  \
    qor_vm::special::inverse_normal::central_kernel<K,                                                     \
                                                    qor_vm::special::inverse_normal::Accuracy::Enhanced>(  \
        n, a, r);                                                                                          \
  }
