// Double tangent r[i] = tan a[i].
//
// All three kernels reduce by the nearest multiple k of pi/2 and evaluate a
// rational approximation N(r)/Q(r) of tan r on [-pi/4, pi/4], or -Q/N when
// k is odd; the sign of x and the parity of k are applied to the result's
// sign bit.
//   low accuracy: pi/2 in four parts, N and Q of degrees 7 and 6, pairs;
//   enhanced performance: pi/2 in three parts, degrees 5 and 4, pairs;
//   high accuracy: the remainder as a pair of doubles, the polynomial tails
//     in double, then N, Q and the quotient with 64-bit significands on the
//     x87 unit, one division for two elements, in chunks of 64.
// Elements from about 128000 up, infinities and NaNs go to the scalar
// routine, which also reports: the whole pair in low accuracy and enhanced
// performance; in high accuracy the first element of a pair that holds one,
// after which the rest of the chunk goes one element at a time.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <smmintrin.h>

#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/walk.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/dtrig_lanes.h"
#include "vm/kernels/trig/trig_blocks.h"

namespace {

using namespace qor_vm::trig_lanes;
using qor_vm::dtrig::magnitude;

// ---- Constants ----------------------------------------------------------------------------
struct DTanConstants {
  double two_over_pi;
  double shifter;  // 2^52: y 2/pi + 2^52 has rint(y 2/pi) in its low bits
  // pi/2 in four parts (23, 21, 22 bits, rest).
  double la_p1, la_p2, la_p3, la_p4;
  // pi/2 in three parts (31, 32 bits, rest), the remainder kept as a pair.
  double ha_p1, ha_p2, ha_p3;
  // pi/2 in three parts (23, 21 bits, rest).
  double ep_p1, ep_p2, ep_p3;
  // tan r ~ N/Q on [-pi/4, pi/4], N = r (1 + z (a1 + z (a2 + z a3))),
  // Q = 1 + z (b1 + z (b2 + z b3)), z = r^2.
  double a1, a2, a3, b1, b2, b3;
  // The shorter pair: N = r (a0 + z (a1 + z a2)), Q = b0 + z (b1 + z b2).
  double ep_a0, ep_a1, ep_a2, ep_b0, ep_b1, ep_b2;
  int64_t la_high_word_bound;  // above it: the scalar routine (|x| >= 128000.0625)
  int64_t ha_high_word_bound;  // from it: the scalar routine (|x| >= 128000)
};

constexpr DTanConstants k{
    .two_over_pi = 0.63661977236758138,
    .shifter = 4503599627370496.0,
    .la_p1 = 1.5707962512969971,
    .la_p2 = 7.5497894158615964e-08,
    .la_p3 = 5.3903025299577648e-15,
    .la_p4 = 3.2820035428735005e-22,
    .ha_p1 = 1.5707963267341256,
    .ha_p2 = 6.077100506303966e-11,
    .ha_p3 = 2.0222662487959506e-21,
    .ep_p1 = 1.5707962512969971,
    .ep_p2 = 7.5497894158615964e-08,
    .ep_p3 = 5.390302858158119e-15,
    .a1 = -0.12828347040957438,
    .a2 = 0.0028059182411699891,
    .a3 = -7.483634966612065e-06,
    .b1 = -0.46161680374290487,
    .b2 = 0.023344852822068728,
    .b3 = -0.00020844804422038708,
    .ep_a0 = 1.1559034178886809,
    .ep_a1 = -0.12872306814578047,
    .ep_a2 = 0.0012427749419586368,
    .ep_b0 = 1.1559034178631502,
    .ep_b1 = -0.51402420551256156,
    .ep_b2 = 0.018463698006558116,
    .la_high_word_bound = 0x40FF4000,
    .ha_high_word_bound = 0x40FF4000,
};

template <typename V>
inline auto high_word(V x) {
  return as_signed((bits(x) & kAbsMask) >> 32);
}

inline double round_to_integer(double x) {
  return _mm_cvtsd_f64(_mm_round_sd(_mm_set_sd(x), _mm_set_sd(x),
                                    _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}
inline D2 round_to_integer(D2 x) {
  return _mm_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// N/Q for even k, Q/N for odd k, with the sign of x and the parity of k,
// given that parity in the sign bit of `odd` (its other bits 0): the selects
// read only that bit, and the same word flips the result's sign. The vector
// select is written out, since the compiler otherwise first widens the sign
// bit to a whole-lane mask with a compare.
inline double pick_by_sign(uint64_t odd, double if_set, double if_clear) {
  return static_cast<int64_t>(odd) < 0 ? if_set : if_clear;
}
inline D2 pick_by_sign(U2 odd, D2 if_set, D2 if_clear) {
  __asm__("blendvpd %2, %1, %0" : "+x"(if_clear) : "x"(if_set), "Yz"(odd));
  return if_clear;
}
template <typename V>
inline V quotient(V num_even, V den_even, UWord<V> odd, V x) {
  const V num = pick_by_sign(odd, den_even, num_even);
  const V den = pick_by_sign(odd, num_even, den_even);
  return as_value<V>(bits(num / den) ^ (odd ^ (bits(x) & kSignBit)));
}

// ---- Low accuracy and enhanced performance ------------------------------------------------------
template <typename V>
inline V la_tan(V x) {
  const V y = magnitude(x);
  const V t = y * k.two_over_pi + k.shifter;
  const V m = t - k.shifter;
  const V r = (((y - m * k.la_p1) - m * k.la_p2) - m * k.la_p3) - m * k.la_p4;
  const V z = r * r;
  const V N = r * (1.0 + z * (k.a1 + z * (k.a2 + z * k.a3)));
  const V Q = 1.0 + z * (k.b1 + z * (k.b2 + z * k.b3));
  return quotient(N, Q, bits(t) << 63, x);
}

template <typename V>
inline V ep_tan(V x) {
  const V y = magnitude(x);
  const V m = round_to_integer(y * k.two_over_pi);
  const V r = ((y - m * k.ep_p1) - m * k.ep_p2) - m * k.ep_p3;
  const V z = r * r;
  const V N = r * (k.ep_a0 + z * (k.ep_a1 + z * k.ep_a2));
  const V Q = k.ep_b0 + z * (k.ep_b1 + z * k.ep_b2);
  return quotient(N, Q, bits(m + k.shifter) << 63, x);
}

// The magnitude's high word above la_high_word_bound: the whole magnitude
// above that word followed by 32 ones, one compare of the magnitude's bits.
template <typename V>
inline auto la_special(V x) {
  constexpr uint64_t kBound = (static_cast<uint64_t>(k.la_high_word_bound) << 32) | 0xFFFFFFFFu;
  return as_signed(bits(x) & kAbsMask) > as_signed(kBound);
}

// ---- High accuracy ------------------------------------------------------------------------------
constexpr int32_t kChunk = 64;

// The x87 stage takes the numerator's and the denominator's parts by the
// parity p of k through their addresses alone, so that it makes no choice:
// the tail z (a2 + z a3) or z (b2 + z b3) and the next coefficient a1 or b1
// of N (p = 0) or of Q (p = 1), the others for the denominator, and a factor
// as a pair of doubles, the remainder for N and 1 + 0 for Q. Entry [p] of
// each array is the numerator's, entry [1 - p] the denominator's.
struct Chunk {
  // factor[0]: the signed remainder, high and low part; factor[1]: 1 and 0
  // (written once per call, for the elements of the first chunk).
  alignas(16) double factor[2][2][kChunk];
  alignas(16) double tail[2][kChunk];  // z (a2 + z a3), z (b2 + z b3)
};
constexpr int32_t kRow = kChunk * 8;  // bytes from one row of Chunk to the next

// a1 and b1, kRow bytes apart as the tails are.
struct FirstCoefficients {
  double at[kChunk + 1];
};
constexpr FirstCoefficients first_coefficients() {
  FirstCoefficients f{};
  f.at[0] = k.a1;
  f.at[kChunk] = k.b1;
  return f;
}
alignas(16) constexpr FirstCoefficients kFirstCoefficient = first_coefficients();

// Stage 1: the remainder of |x| against k pi/2 as a pair, with the sign of
// x and the parity of k applied.
template <typename V>
inline void ha_reduce(V x, V& t, V& rh, V& rl) {
  const V y = magnitude(x);
  t = y * k.two_over_pi + k.shifter;
  const V m = t - k.shifter;
  const V u = y - m * k.ha_p1;
  const V s = u - m * k.ha_p2;
  const V e = (u - s) - m * k.ha_p2;
  const V w = e - m * k.ha_p3;
  const V head = s + w;
  const V tail = (s - head) + w;
  const UWord<V> sign = (bits(t) << 63) ^ (bits(x) & kSignBit);
  rh = as_value<V>(bits(head) ^ sign);
  rl = as_value<V>(bits(tail) ^ sign);
}

// Stage 2: the polynomial tails in double. The lanes of `special` go to the
// scalar routine and their tails are never used: they are computed on 0,
// since the square of a huge remainder overflows. (Their reduction has
// already raised what their own arithmetic raises: invalid for an infinity
// or a signalling NaN; a NaN's square raises nothing.)
template <typename V, typename M>
inline void ha_tails(V rh, V rl, M special, V& d, V& e) {
  const V sum = qor_vm::lanes::choose(special, V{}, rh + rl);
  const V z = sum * sum;
  d = z * (k.a2 + z * k.a3);
  e = z * (k.b2 + z * k.b3);
}

inline void put(double* p, D2 v) { Memory<D2>::store(p, v); }
inline void put(double* p, double v) { *p = v; }

template <typename V>
inline void ha_store(V rh, V rl, V d, V ee, Chunk& c, int32_t e) {
  put(c.factor[0][0] + e, rh);
  put(c.factor[0][1] + e, rl);
  put(c.tail[0] + e, d);
  put(c.tail[1] + e, ee);
}

// Stage 3: numerator and denominator with 64-bit significands,
//   R = rh + rl, Z = R R, N = R (1 + Z (d + a1)), Q = 1 + Z (e + b1),
// as num = (fh + fl) (1 + Z (tail + c1)) with the numerator's factor, tail
// and coefficient, and the same for den: the factor is R itself or exactly 1.
inline void ha_fraction(const Chunk& c, int32_t e, uint32_t p, long double& num,
                        long double& den) {
  const uint32_t q = p ^ 1u;
  const long double R =
      static_cast<long double>(c.factor[0][0][e]) + static_cast<long double>(c.factor[0][1][e]);
  const long double Z = R * R;
  const long double U =
      1.0L + Z * (static_cast<long double>(c.tail[p][e]) + kFirstCoefficient.at[p * kChunk]);
  const long double V =
      1.0L + Z * (static_cast<long double>(c.tail[q][e]) + kFirstCoefficient.at[q * kChunk]);
  const auto& nf = c.factor[p];
  const auto& df = c.factor[q];
  num = (static_cast<long double>(nf[0][e]) + static_cast<long double>(nf[1][e])) * U;
  den = (static_cast<long double>(df[0][e]) + static_cast<long double>(df[1][e])) * V;
}

// Stage 3 for a pair without special elements, as ha_fraction twice and
// the shared division, written out for the x87 stack: every operand comes
// from the chunk or a constant, 1 stays at the bottom of the stack, nothing
// is spilled, and the results are rounded to double by the stores into r.
//   v = 1/(den0 den1), r0 = (num0 den1) v, r1 = (num1 den0) v.
// The operands' addresses: from the pair's remainder, the numerator's
// entries kRow p bytes on (a factor's 2 kRow p), the denominator's
// kRow (1 - p); `parity` holds p of the two elements in bits 0 and 1.
inline void ha_pair(Chunk& c, int32_t e, uint32_t parity, double* out) {
  static constexpr double kOne = 1.0;
  const uint64_t p0 = parity & 1u, p1 = parity >> 1;
  const uint64_t num0 = p0 * kRow, den0 = kRow - num0, num1 = p1 * kRow, den1 = kRow - num1;
  // The two denominators first, then their product and its reciprocal, and
  // the numerators while the division runs: the chain to the division is
  // R, Z, V, den and den0 den1 only. `at` is the element's byte offset from
  // the pair, `o` the register with its numerator's or denominator's offset.
#define QOR_DTAN_SQUARE(at) /* pushes Z = R R */                                        \
  "fldl " at "(%[x])\n\t"                                                           \
  "faddl " at "+%c[row](%[x])\n\t"                                                  \
  "fmul %%st(0), %%st\n\t"
#define QOR_DTAN_TAIL(at, o) /* pushes tail + c1 */                                     \
  "fldl " at "+%c[tail](%[x],%[" o "])\n\t"                                         \
  "faddl (%[coef],%[" o "])\n\t"
#define QOR_DTAN_FACTOR(at, o) /* pushes the factor's high + low part */                \
  "fldl " at "(%[x],%[" o "],2)\n\t"                                                \
  "faddl " at "+%c[row](%[x],%[" o "],2)\n\t"
  __asm__("fld1\n\t" QOR_DTAN_SQUARE("0") QOR_DTAN_SQUARE("8") /* Z1 Z0 1 */
          QOR_DTAN_TAIL("0", "d0")
          "fmul %%st(2), %%st\n\t"
          "fadd %%st(3), %%st\n\t" /* V0 Z1 Z0 1 */
          QOR_DTAN_FACTOR("0", "d0")
          "fmulp %%st, %%st(1)\n\t" /* den0 Z1 Z0 1 */
          QOR_DTAN_TAIL("8", "d1")
          "fmul %%st(2), %%st\n\t"
          "fadd %%st(4), %%st\n\t" /* V1 den0 Z1 Z0 1 */
          QOR_DTAN_FACTOR("8", "d1")
          "fmulp %%st, %%st(1)\n\t" /* den1 den0 Z1 Z0 1 */
          "fld %%st(1)\n\t"
          "fmul %%st(1), %%st\n\t" /* den0 den1 */
          "fdivrl %[one]\n\t"      /* v den1 den0 Z1 Z0 1 */
          QOR_DTAN_TAIL("0", "n0")
          "fmulp %%st, %%st(5)\n\t"
          "fld %%st(5)\n\t"
          "faddp %%st, %%st(5)\n\t" /* v den1 den0 Z1 U0 1 */
          QOR_DTAN_FACTOR("0", "n0")
          "fmulp %%st, %%st(5)\n\t" /* v den1 den0 Z1 num0 1 */
          QOR_DTAN_TAIL("8", "n1")
          "fmulp %%st, %%st(4)\n\t"
          "fld %%st(5)\n\t"
          "faddp %%st, %%st(4)\n\t" /* v den1 den0 U1 num0 1 */
          QOR_DTAN_FACTOR("8", "n1")
          "fmulp %%st, %%st(4)\n\t" /* v den1 den0 num1 num0 1 */
          "fxch %%st(1)\n\t"
          "fmulp %%st, %%st(4)\n\t" /* v den0 num1 num0den1 1 */
          "fxch %%st(1)\n\t"
          "fmulp %%st, %%st(2)\n\t" /* v num1den0 num0den1 1 */
          "fmul %%st, %%st(2)\n\t"
          "fmulp %%st, %%st(1)\n\t" /* r1 r0 1 */
          "fstpl %[r1]\n\t"
          "fstpl %[r0]\n\t"
          "fstp %%st(0)"
          : [r0] "=m"(out[0]), [r1] "=m"(out[1])
          : [x] "r"(&c.factor[0][0][e]), [n0] "r"(num0), [d0] "r"(den0), [n1] "r"(num1),
            [d1] "r"(den1), [coef] "r"(kFirstCoefficient.at), [one] "m"(kOne),
            [row] "i"(kRow), [tail] "i"(4 * kRow), "m"(c)
          : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
#undef QOR_DTAN_SQUARE
#undef QOR_DTAN_TAIL
#undef QOR_DTAN_FACTOR
}

// Stages 1 and 2 of the pair at e (or of the last element, with One), and
// its bits of `special` and of `parity` (the parity of k).
template <bool One = false>
inline void ha_prepare(const double* x, Chunk& c, int32_t e, uint64_t& special,
                       uint64_t& parity) {
  if constexpr (One) {
    double t, rh, rl, d, ee;
    const bool large = high_word(*x) >= k.ha_high_word_bound;
    ha_reduce(*x, t, rh, rl);
    ha_tails(rh, rl, large, d, ee);
    ha_store(rh, rl, d, ee, c, e);
    special |= static_cast<uint64_t>(large) << e;
    parity |= (bits(t) & 1u) << e;
  } else {
    const D2 v = Memory<D2>::load(x);
    D2 t, rh, rl, d, ee;
    const auto large = high_word(v) >= k.ha_high_word_bound;
    ha_reduce(v, t, rh, rl);
    ha_tails(rh, rl, large, d, ee);
    ha_store(rh, rl, d, ee, c, e);
    special |= static_cast<uint64_t>(lane_mask(large)) << e;
    parity |= static_cast<uint64_t>(lane_mask(as_signed(bits(t) << 63))) << e;
  }
}

// ha_prepare for a pair from the first pairs of a chunk, which stop at the
// first pair with a special element: the large-argument test on the
// integer units, and a pair without special elements prepared without the
// vector test. Returns whether the pair holds a special element.
inline bool ha_prepare_ordinary(const double* x, Chunk& c, int32_t e, uint64_t& special,
                                uint64_t& parity) {
  // |x| >= 128000, infinities and NaNs: the magnitude's bits from those of
  // 0x40ff4000 00000000 up, compared here doubled, without the sign.
  constexpr uint64_t kDoubledBound = static_cast<uint64_t>(k.ha_high_word_bound) << 33;
  if ((bits(x[0]) << 1) >= kDoubledBound || (bits(x[1]) << 1) >= kDoubledBound) {
    ha_prepare(x, c, e, special, parity);
    return true;
  }
  const D2 v = Memory<D2>::load(x);
  D2 t, rh, rl;
  ha_reduce(v, t, rh, rl);
  const D2 sum = rh + rl;
  const D2 z = sum * sum;
  ha_store(rh, rl, z * (k.a2 + z * k.a3), z * (k.b2 + z * k.b3), c, e);
  parity |= static_cast<uint64_t>(lane_mask(as_signed(bits(t) << 63))) << e;
  return false;
}

// The pairs' x87 stage runs kLag pairs behind their double stages, so that
// the two stages' chains overlap (a whole chunk of one stage, then of the
// other, was slower, and more lag is not faster). The x87 stage alone is
// bound by the x87 unit's one addition or multiplication a cycle (29 a
// pair), and a pair's x87 chain is about twice that long: how many pairs'
// chains overlap sets the loop's speed, so nothing a pair's x87 operands
// depend on may wait for the newest pair's reduction, and each pair starts
// its division as early as it can.
// Every element's arithmetic is that of the stages run one after the
// other, and so is what is stored before the first scalar call: the pairs
// before the first pair with a special element.
constexpr int32_t kLag = 2;

void ha_chunk(Chunk& c, int32_t base, int32_t count, const double* a, double* r) {
  uint64_t special = 0;  // bit e: element e goes to the scalar routine
  uint64_t parity = 0;   // bit e: k of element e is odd
  const int32_t pairs_end = count & ~1;
  int32_t e = 0;      // the next pair to prepare
  int32_t done = 0;   // the next pair of the x87 stage
  // The x87 stage takes its pair's bits of `parity` from the word as it was
  // two pairs before (the pair kLag pairs back is in it already): read from
  // the current word, the addresses of the stage's loads, and so its whole
  // chain, would wait for the reduction of the pair just prepared.
  static_assert(kLag == 2, "the parity words kept below are one and two pairs old");
  uint64_t parity_one_back = 0, parity_two_back = 0;
  for (; e < pairs_end; e += 2) {
    if (ha_prepare_ordinary(a + base + e, c, e, special, parity)) break;
    if (e - done >= 2 * kLag) {
      ha_pair(c, done, static_cast<uint32_t>(parity_two_back >> done) & 3u, r + base + done);
      done += 2;
    }
    parity_two_back = parity_one_back;
    parity_one_back = parity;
  }
  // The first special pair (at e, if any) stops the x87 stage there: the
  // pairs before it finish, the rest of the chunk is prepared.
  const int32_t stop = e;
  for (; done < stop; done += 2)
    ha_pair(c, done, static_cast<uint32_t>(parity >> done) & 3u, r + base + done);
  if (e < pairs_end) {
    for (e += 2; e < pairs_end; e += 2) ha_prepare(a + base + e, c, e, special, parity);
  }
  if (pairs_end < count) ha_prepare<true>(a + base + pairs_end, c, pairs_end, special, parity);
  e = stop;

  // After a pair that holds a special element: its first element goes to
  // the scalar routine, and the rest one at a time (runs of special
  // elements to the routine together, which gives the same results).
  bool first = e + 2 <= count;
  while (e < count) {
    if (first || ((special >> e) & 1u) != 0) {
      int32_t run = 1;
      while (e + run < count && ((special >> (e + run)) & 1u) != 0) ++run;
      qor_vm::trig_batches::dTan(base + e, run, a, r, "dTan_HA");
      e += run;
      first = false;
      continue;
    }
    long double num, den;
    ha_fraction(c, e, (parity >> e) & 1u, num, den);
    r[base + e] = static_cast<double>((num * den) * (1.0L / (den * den)));
    ++e;
  }
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_dTan_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::trig_blocks::callout_blocks<D2, 2, false, 4>(
        n, a, r, [](auto x) { return la_special(x); }, [](auto x) { return la_tan(x); },
        [&](int32_t i, int32_t count) { qor_vm::trig_batches::dTan(i, count, a, r, "dTan_LA"); });
  });
}

extern "C" void qor_zam_kernel_dTan_EP(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::trig_blocks::callout_blocks<D2, 2, false, 4>(
        n, a, r, [](auto x) { return la_special(x); }, [](auto x) { return ep_tan(x); },
        [&](int32_t i, int32_t count) { qor_vm::trig_batches::dTan(i, count, a, r, "dTan_LA"); });
  });
}

extern "C" void qor_zam_kernel_dTan_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kModeThenX87, qor_vm::EmptyCall::kAfterSettings,
                      qor_vm::kX87Precision64>(n, [&] {
    // The factor 1 + 0 for the elements of the first chunk, a pair a store
    // (the empty asm keeps the stores of 0 from becoming a string store,
    // whose start costs more than a short call).
    Chunk c;
    D2 one = D2{} + 1.0, zero = D2{};
    const int32_t first = n < kChunk ? n : kChunk;
    for (int32_t e = 0; e < first; e += 2) {
      __asm__("" : "+x"(one), "+x"(zero));
      Memory<D2>::store(c.factor[1][0] + e, one);
      Memory<D2>::store(c.factor[1][1] + e, zero);
    }
    qor_vm::loops::walk<qor_vm::loops::Blocks<kChunk>, qor_vm::loops::Rest<kChunk>>(
        n, [&](auto chunk) { ha_chunk(c, chunk.begin, chunk.count, a, r); });
  });
}

// ---- Accuracy ---------------------------------------------------------------------------------
// Per slot, the error bound in ulps (the maxima measured over the hard cases
// and the accuracy tests' samples), and for enhanced performance the relative
// error its method promises, accepted instead; the units whose elements decide a route together;
// the intervals the accuracy tests sweep. High accuracy: 1.009 at
// -0x1.30bc07585af66p+6, 5.3e-9 inside an odd multiple of pi/4, where the
// rational function meets the edge of its interval with results just below 1
// (found by a search from the multiples of pi/4).
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 3.87},
    {acc::kHA, 1.01},
    {.slots = acc::kEP, .ulps = 2.05e+05, .relative = 2.44e-11},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA | acc::kEP, 2,
     "pairs and blocks with a large argument take the scalar routine"},
    {acc::kHA, 64,
     "pairs and blocks with a large argument take the scalar routine"},
};
// The rational functions: r = x - k pi/2 with k the nearest integer to
// x 2/pi, so |r| <= pi/4 (the cotangent -Q/N for odd k has the same relative
// error). The scalar routine's 32 expansions are not among them.
constexpr acc::Fit kFits[] = {
    {"la, ha: tan r on r", {-0x1.921fb54442d18p-1, 0x1.921fb54442d18p-1}, 0x1.e5p-55, acc::Fit::kRelative, nullptr},
    {"ep: tan r on r", {-0x1.921fb54442d18p-1, 0x1.921fb54442d18p-1}, 0x1.85p-36, acc::Fit::kRelative, nullptr},
};
}  // namespace

QOR_VM_ACCURACY(d, Tan, kBounds, kNeighbours, qor_vm::dtrig::kSweeps, kFits)

QOR_VM_FAMILY(d, Tan, UNARY, qor_zam_kernel_dTan_LA, qor_zam_kernel_dTan_HA, qor_zam_kernel_dTan_EP,
              22.32f, 37.21f, 18.22f)
