// The arithmetic of the scalar sine and cosine routines, written once over
// the lane type (double for the routines themselves, D2 for the kernels that
// hand them whole blocks): the reduction of large arguments modulo pi/2 and
// the sine and cosine scheme against the 64-row table. The vector forms
// give, lane by lane, the bits of the one-lane form; lanes outside a step's
// domain compute garbage that the caller replaces (infinities, NaNs, tiny
// arguments).
#pragma once

#include <smmintrin.h>

#include <cstdint>
#include <type_traits>

#include "vm/core/accuracy.h"
#include "vm/shared/sincos/trig_lanes.h"

namespace qor_vm::trig_cores {

using namespace qor_vm::trig_lanes;

// ---- Lane helpers ------------------------------------------------------------------------------
inline double floor_of(double x) {
  return _mm_cvtsd_f64(_mm_floor_sd(_mm_set_sd(x), _mm_set_sd(x)));
}
inline D2 floor_of(D2 x) { return _mm_floor_pd(x); }
inline double trunc_of(double x) {
  return _mm_cvtsd_f64(
      _mm_round_sd(_mm_set_sd(x), _mm_set_sd(x), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
inline D2 trunc_of(D2 x) { return _mm_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

// An integral double in [0, 2^52) modulo 2^32, as a signed integer word: the
// low bits of its encoding after adding 2^52 (exact there). The reductions
// need only the integer's low three bits; values of other lanes are garbage
// but harmless.
inline int64_t low_integer(double x) {
  return static_cast<int64_t>(bits(x + 4503599627370496.0) & 0xFFFFFFFFu);
}
inline I2 low_integer(D2 x) { return as_signed(bits(x + 4503599627370496.0) & 0xFFFFFFFFu); }

// Whether every lane, or none, of a comparison result holds.
inline bool all_lanes(bool m) { return m; }
inline bool all_lanes(I2 m) { return lane_mask(m) == 3u; }
inline bool no_lane(bool m) { return !m; }
inline bool no_lane(I2 m) { return lane_mask(m) == 0u; }

// m ? a : b on words.
inline uint64_t select_word(bool m, uint64_t a, uint64_t b) { return m ? a : b; }
inline U2 select_word(I2 m, U2 a, U2 b) {
  const U2 mu = reinterpret_cast<U2>(m);
  return (a & mu) | (b & ~mu);
}
inline int64_t select_int(bool m, int64_t a, int64_t b) { return m ? a : b; }
inline I2 select_int(I2 m, I2 a, I2 b) { return (a & m) | (b & ~m); }

// The word with its low `count` bits cleared, count per lane (13 .. 37).
inline uint64_t low_cleared(uint64_t word, uint64_t count) {
  return word & ~((uint64_t{1} << count) - 1);
}
inline U2 low_cleared(U2 word, U2 count) {
  return U2{low_cleared(word[0], count[0]), low_cleared(word[1], count[1])};
}

// ---- Reduction modulo pi/2 ----------------------------------------------------------------------
struct ReduceConstants {
  double four_over_pi;
  double c1, c2, c3, c4;      // pi/4 in four parts (27, 28, 27, 48 bits)
  double d1, d2, d3, d4, d5;  // pi/4 in five parts (20, 21, 20, 20, 50 bits)
  double p1, p2;              // pi/4 in two parts for the digit regime (23, 53 bits)
  double splitter;            // 1.5 2^26: rounds to about 26 significant bits
};
inline constexpr ReduceConstants kReduce{
    .four_over_pi = 1.2732395447351628,
    .c1 = 0.78539816290140152,
    .c2 = 4.9604679044912281e-10,
    .c3 = -6.088525906594782e-19,
    .c4 = 1.7607799325916001e-27,
    .d1 = 0.78539752960205078,
    .d2 = 6.3379548009834252e-07,
    .d3 = -8.2569910110630307e-14,
    .d4 = -6.675151087907452e-20,
    .d5 = 8.2231284681621288e-27,
    .p1 = 0.78539812564849854,
    .p2 = 3.7748949774459412e-08,
    .splitter = 100663296.0,
};

// W + addend with its rounding error added into the running error term.
template <typename V>
inline void accumulate(V& w, V addend, V& error) {
  const V sum = w + addend;
  error = ((w - sum) + addend) + error;
  w = sum;
}

// a - m pi/4 as a head h and a tail l, with pi/4 in four parts (c1 .. c4,
// for m below about 2^23) or five (d1 .. d5): every product of m with a
// part but the last is exact, and the rounding errors of the subtractions
// are gathered into the tail. Always inlined: left to the inliner, they
// made it keep one regime of the vector reduction out of line.
template <typename V>
QOR_ALWAYS_INLINE void minus_four_parts(V a, V m, V& h, V& l) {
  const V A = a - m * kReduce.c1;
  const V B = A - m * kReduce.c2;
  const V t = (A - B) - m * kReduce.c2;
  const V H = B - m * kReduce.c3;
  const V u = (B - H) - m * kReduce.c3;
  h = H;
  l = (t + u) - m * kReduce.c4;
}
template <typename V>
QOR_ALWAYS_INLINE void minus_five_parts(V a, V m, V& h, V& l) {
  const V A = a - m * kReduce.d1;
  const V B = A - m * kReduce.d2;
  const V t1 = (A - B) - m * kReduce.d2;
  const V G = B - m * kReduce.d3;
  const V t2 = (B - G) - m * kReduce.d3;
  const V E = t1 + t2;
  const V K = G + E;
  const V e2 = (G - K) + E;
  const V H = K - m * kReduce.d4;
  const V t3 = (K - H) - m * kReduce.d4;
  h = H;
  l = (e2 + t3) - m * kReduce.d5;
}

// |x| below 2^30: k = the even multiple of pi/4 nearest |x| (k = 2n), the
// remainder H + L of |x| - k pi/4 with pi/4 in four parts (|x| < 2^23) or
// five, every product of k with a part exact.
template <typename V>
inline void reduce_by_parts(V a, UWord<V> e, V& high, V& low, IWord<V>& n) {
  const V y = a * kReduce.four_over_pi;
  const V f = floor_of(y);
  const IWord<V> whole = low_integer(f);
  const V m = choose((whole & 1) != 0, f + 1.0, f);
  const auto four = e <= 1045u;
  V h4{}, l4{}, h5{}, l5{};
  if (!no_lane(four)) {
    minus_four_parts(a, m, h4, l4);
  }
  if (!all_lanes(four)) {
    minus_five_parts(a, m, h5, l5);
  }
  high = choose(four, h4, h5);
  low = choose(four, l4, l5);
  n = (whole + 1) >> 1;
}

// The digit regime's last steps: the products lo[2] .. lo[7] and hi[3] ..
// hi[8] of |x| with the digits of 2/pi added into the fraction W (in
// [-1, 1) around the even integer k), each rounding error carried in Ec,
// then W pi/4 as hi + lo, with W split so that its head times P1 is exact.
template <typename V>
inline void fraction_times_quarter_pi(V W, V Ec, const V (&lo)[8], const V (&hi)[9], V& hi_out,
                                      V& lo_out) {
  accumulate(W, lo[2], Ec);
  accumulate(W, hi[3], Ec);
  accumulate(W, lo[3], Ec);
  accumulate(W, hi[4], Ec);
  accumulate(W, lo[4], Ec);
  accumulate(W, hi[5], Ec);
  accumulate(W, lo[5] + hi[6], Ec);
  accumulate(W, lo[6] + hi[7], Ec);
  const V Wp = W;
  const V Q = lo[7] + hi[8];
  W = Wp + Q;

  const V h = (W + W * kReduce.splitter) - W * kReduce.splitter;
  const V ell = ((Wp - h) + Q) + Ec;
  hi_out = h * kReduce.p1;
  lo_out = kReduce.p1 * ell + (ell + h) * kReduce.p2;
}

// |x| from 2^30 up: |x| 4/pi modulo 8 from sixteen products of |x| 2^-200
// (split in two) with the 25-bit digits of 2/pi picked by the exponent, the
// fraction W around the even integer k carried with its error terms, then
// W pi/4 as hi + lo.
template <typename V>
inline void reduce_by_digits(UWord<V> abs_bits, UWord<V> e_lanes, V& hi_out, V& lo_out,
                             IWord<V>& n) {
  using U = UWord<V>;
  // Lanes of the other regimes take the first exponent of this one, so that
  // every digit read stays inside the table.
  const U e = select_word(e_lanes < 1053u, U{} + 1053u, e_lanes);
  const V X = as_value<V>(abs_bits - (uint64_t{200} << 52));
  const V Xhi = as_value<V>(bits(X) & ~((uint64_t{1} << 27) - 1));
  const V Xlo = X - Xhi;
  const U j = mul32(e - 1052u, U{} + 83886u) >> 21;
  const U d = (e - 1052u) - j * 25u;
  V lo[8], hi[9];
  for (int m = 0; m < 8; ++m) lo[m] = Xlo * lookup(trig_tables::ZamTrigTwoOverPiChunks + m, j);
  for (int m = 1; m <= 8; ++m) hi[m] = Xhi * lookup(trig_tables::ZamTrigTwoOverPiChunks + m, j);

  // The leading whole part, a multiple of 8, dropped.
  const V s = lo[0] + hi[1];
  const V e1 = (lo[0] - s) + hi[1];
  const V M = as_value<V>(low_cleared(bits(s + e1), 38u - d));
  const V A0 = s - M;
  const V S1 = A0 + lo[1];
  const V e2 = (A0 - S1) + lo[1];
  const V S2 = S1 + hi[2];
  const V e3 = (S1 - S2) + hi[2];
  V Ec = e3 + (e2 + e1);

  // The integer part and the fraction W around the even integer k.
  const V Vsum = ((S2 + Ec) + lo[2]) + hi[3];
  const V I = trunc_of(Vsum);  // V is positive, and may exceed 2^31
  const IWord<V> whole = low_integer(I);
  V W = S2 - I;
  const V sum = W + Ec;
  Ec = (W - sum) + Ec;
  W = sum;
  W = W - choose((whole & 1) != 0, V{} + 1.0, V{});
  fraction_times_quarter_pi(W, Ec, lo, hi, hi_out, lo_out);
  n = (whole + 1) >> 1;
}

// x = N pi/2 + r0 + r1 for finite x with |x| 4/pi >= 1; returns N mod 4.
// |x| is reduced and the sign of x applied to the remainder and to N.
template <typename V>
inline UWord<V> reduce_large(V x, V& r0, V& r1) {
  using U = UWord<V>;
  const U abs_bits = bits(x) & kAbsMask;
  const U sign = bits(x) & kSignBit;
  const U e = abs_bits >> 52;
  const auto parts = e <= 1052u;
  IWord<V> n_parts{}, n_digits{};
  V p0{}, p1{}, d0{}, d1{};
  if (!no_lane(parts)) {
    V H, L;
    reduce_by_parts(as_value<V>(abs_bits), e, H, L, n_parts);
    const V h = as_value<V>(bits(H) ^ sign);
    const V l = as_value<V>(bits(L) ^ sign);
    p0 = h + l;
    p1 = (h - p0) + l;
  }
  if (!all_lanes(parts)) {
    V hi, lo;
    reduce_by_digits<V>(abs_bits, e, hi, lo, n_digits);
    const V sum = hi + lo;
    const V tail = (hi - sum) + lo;
    d0 = as_value<V>(bits(sum) ^ sign);
    d1 = as_value<V>(bits(tail) ^ sign);
  }
  r0 = choose(parts, p0, d0);
  r1 = choose(parts, p1, d1);
  const IWord<V> n = select_int(parts, n_parts, n_digits);
  const IWord<V> signed_n = select_int(as_signed(sign) != 0, -n, n);
  return as_unsigned(signed_n) & 3u;
}

// ---- Sine and cosine against the 64-row table ---------------------------------------------------
struct SinCosConstants {
  double thirty_two_over_pi;
  double shifter;         // 1.5 2^52
  double q1, q2, q3;      // pi/32 in three parts (31, 32, 53 bits)
  // On |r| <= pi/64, r + s1 r^3 + .. + s4 r^9 is sin r and 1 + c1 r^2 + ..
  // + c4 r^8 is cos r within relative errors of 2.5e-20 and 2.3e-20
  // (tools/gen/trig_tables.py --fits).
  double s1, s2, s3, s4;  // -1/3!, 1/5!, -1/7!, 1/9!
  double c1, c2, c3, c4;  // -1/2!, 1/4!, -1/6!, 1/8!
};
inline constexpr SinCosConstants kSinCos{
    .thirty_two_over_pi = 10.185916357881302,
    .shifter = 6755399441055744.0,
    .q1 = 0.098174770420882851,
    .q2 = 3.7981878164399787e-12,
    .q3 = 1.2639164054974691e-22,
    .s1 = -0.16666666666666666,
    .s2 = 0.0083333333333333332,
    .s3 = -0.00019841269841269841,
    .s4 = 2.7557319223985893e-06,
    .c1 = -0.5,
    .c2 = 0.041666666666666664,
    .c3 = -0.0013888888888888889,
    .c4 = 2.4801587301587302e-05,
};

// The Fit rows of the two polynomials, for the declarations of the kernels
// whose special elements take the scalar routines.
inline constexpr accuracy::Fit kSinCosSineFit{"routine: sin r on r", {-0.049087385212340517, 0.049087385212340517},
                                              2.5e-20, accuracy::Fit::kRelative, nullptr};
inline constexpr accuracy::Fit kSinCosCosineFit{"routine: cos r on r", {-0.049087385212340517, 0.049087385212340517},
                                                2.3e-20, accuracy::Fit::kRelative, nullptr};

inline constexpr uint64_t kLargeExponent = 1040;   // 2^17
inline constexpr uint64_t kDigitsExponent = 1053;  // 2^30

// How the remainder of the large reduction is used: both parts, or (the
// enhanced-performance routines) their rounded sum below 2^30.
enum class Remainder { kBothParts, kSummedBelow2p30 };
// How the reconstruction is summed: with the errors of its two leading sums
// (in two groupings), or without error terms.
enum class Sum { kFormA, kFormB, kPlain };

// An argument reduced modulo pi/32, with the tails of both polynomials.
template <typename V>
struct Reduced {
  V r, c;                // remainder and its correction
  V st, ct;              // sin r - r and cos r - 1
  UWord<V> index;        // J + 16 q, before the reduction modulo 64
};

// The remainder rho + rho_lo of quadrant q (x itself, 0 and 0 below 2^17)
// reduced modulo pi/32.
template <typename V>
inline Reduced<V> reduce_pi32_from(V rho, V rho_lo, UWord<V> q) {
  const V t = rho * kSinCos.thirty_two_over_pi + kSinCos.shifter;
  const V J = t - kSinCos.shifter;
  const V A = rho - J * kSinCos.q1;
  const V r = A - J * kSinCos.q2;
  const V c = (((A - r) - J * kSinCos.q2) - J * kSinCos.q3) + rho_lo;
  const V z = r * r;
  Reduced<V> out;
  out.r = r;
  out.c = c;
  out.st = (r * z) * (kSinCos.s1 + z * (kSinCos.s2 + z * (kSinCos.s3 + z * kSinCos.s4)));
  out.ct = z * (kSinCos.c1 + z * (kSinCos.c2 + z * (kSinCos.c3 + z * kSinCos.c4)));
  out.index = (bits(t) & 0xFFFFFFFFu) + q * 16u;
  return out;
}

template <typename V>
inline Reduced<V> reduce_pi32(V x, Remainder kind) {
  using U = UWord<V>;
  const U e = (bits(x) & kAbsMask) >> 52;
  const auto large = e >= kLargeExponent;
  V rho = x, rho_lo{};
  U q{};
  if (!no_lane(large)) {
    V p0, p1;
    const U quadrant = reduce_large(x, p0, p1);
    if (kind == Remainder::kSummedBelow2p30) {
      const auto summed = e < kDigitsExponent;
      rho = choose(large, choose(summed, p0 + p1, p0), x);
      rho_lo = choose(large, choose(summed, V{}, p1), V{});
    } else {
      rho = choose(large, p0, x);
      rho_lo = choose(large, p1, V{});
    }
    q = select_word(large, quadrant, U{});
  }
  return reduce_pi32_from(rho, rho_lo, q);
}

// sin(a_j + r + c) from row j of the 64-row table (row + 16 for a cosine).
template <typename V>
inline V reconstruct64(const Reduced<V>& g, UWord<V> row, Sum form) {
  V E0, E1, E2, E3;
  row4(trig_tables::ZamSinCosTable64, row & 63u, E0, E1, E2, E3);
  const V r = g.r;
  const V T = g.st * (E0 + E3) + g.ct * E1;
  const V u = E3 * r + E1;
  const V w = E0 * r + u;
  const V D = (E0 + E3) - E1 * r;
  if (form == Sum::kPlain) {
    V s = (T + E3 * r) + E0 * r;
    s = (s + u) - u;
    s = (s + w) - w;
    s = s + g.c * D;
    s = s + E2;
    return s + E1;
  }
  const V err1 = E3 * r + (E1 - u);
  const V err2 = E0 * r + (u - w);
  if (form == Sum::kFormB) return w + (((T + (g.c * D + E2)) + err1) + err2);
  return w + (((T + err2) + (g.c * D + E2)) + err1);
}
}  // namespace qor_vm::trig_cores
