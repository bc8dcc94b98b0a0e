// Double hypotenuse, high accuracy (the other kernels and the description of
// all three are in dhypot.cpp). The vectors of a block are independent and
// their dependency chains long: scheduling before register allocation
// interleaves them, and renaming registers after it lets the interleaved
// chains of a block reuse fewer registers back to back.
#pragma GCC optimize("schedule-insns", "sched-pressure", "rename-registers", "ira-loop-pressure")
#include <nmmintrin.h>

#include <cstddef>

#include "vm/core/frame.h"
#include "vm/core/loops/take_back.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/pow/double_hypot.h"
#include "vm/kernels/pow/pow_common.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::powk::double_hypot;

inline uint32_t abs_high(double x) { return high_word(x) & 0x7FFFFFFFu; }

// ---- High accuracy ------------------------------------------------------------------
struct SumOfSquares {
  double H, L, S;
};

inline SumOfSquares sum_of_squares_ha(double a, double b) {
  const double A = abs_of(a), B = abs_of(b);
  const double M = A > B ? A : B;
  const double m = A > B ? B : A;
  const double hM = from_bits(bits(M) & kHy.split_mask);
  const uint32_t gap = static_cast<uint32_t>((bits(M) - bits(m)) >> 32);
  const double hm = gap > kHy.split_gap ? 0.0 : from_bits(bits(m) & kHy.split_mask);
  SumOfSquares out;
  out.H = hM * hM + hm * hm;
  out.L = ((M - hM) * (M + hM) + (m - hm) * m) + (m - hm) * hm;
  out.S = out.L + out.H;
  return out;
}

// y*S*(1 + p) = sqrt(S) with y the seed of 1/sqrt(S), in three parts.
struct RootParts {
  double pys, ly, hy;
};

inline RootParts root_parts(const SumOfSquares& q) {
  const double y = reciprocal_sqrt_seed(q.S);
  const double y2 = y * y;
  const double e = q.L * y2 + (q.H * y2 - 1.0);
  const double p = ((((kHy.s5 * e + kHy.s4) * e + kHy.s3) * e + kHy.s2) * e + kHy.s1) * e;
  return {(p * y) * q.S, q.L * y, q.H * y};
}

// The high-accuracy arithmetic under flush-to-zero: the seed's square of a
// sum from 2^1021 up, and the low part of a sum below 2^-950, would be
// flushed, so the routine's window narrows to 2^-475 .. 2^510 and sums
// outside [2^-950, 2^1021) leave the vector path.
struct FlushLimits {
  uint32_t window_low = 0x22400000u, window_high = 0x5FD00000u;
  uint32_t sum_low = 0x04900000u, sum_high = 0x7FC00000u;
};
inline constexpr FlushLimits kFlush;

// Under flush-to-zero the band of plain sums is [2^-950, 2^1021): the
// offset then takes its high words to the lowest signed values.
struct Band {
  int32_t offset, last;
};
inline constexpr Band kPlainBand{0x7FF00000, -0x00200001};
inline constexpr Band kFlushBand{static_cast<int32_t>(0x80000000u - kFlush.sum_low),
                                 static_cast<int32_t>(0x80000000u - kFlush.sum_low + kFlush.sum_high - 1u)};

// The window of arguments the routine takes unscaled: the narrower one when
// the call flushes subnormals.
struct Window {
  uint32_t low, high;
};
inline constexpr Window kPlainWindow{kHy.window_low, kHy.window_high};
inline constexpr Window kFlushWindow{kFlush.window_low, kFlush.window_high};

// The band and window of a call, constants of each instantiation so that
// the plain one folds them into its comparisons as immediates.
template <bool Flush>
struct Limits {
  static constexpr Band band = Flush ? kFlushBand : kPlainBand;
  static constexpr Window window = Flush ? kFlushWindow : kPlainWindow;
};

template <bool Flush>
double hypot_element_ha(double a, double b) {
  constexpr Window w = Limits<Flush>::window;
  double u = 1.0;
  const uint32_t ha = abs_high(a), hb = abs_high(b);
  const bool in_window = ha > w.low && ha < w.high && hb > w.low && hb < w.high;
  if (!in_window) {
    const bool a_inf = ha == 0x7FF00000u && static_cast<uint32_t>(bits(a)) == 0;
    const bool b_inf = hb == 0x7FF00000u && static_cast<uint32_t>(bits(b)) == 0;
    const bool a_nan = ha >= 0x7FF00000u && !a_inf;
    const bool b_nan = (hb >= 0x7FF00000u && !b_inf);
    // NaN results are products pinned so that they are not folded away: they
    // make a signalling NaN quiet and raise invalid. Of two NaNs, b's comes
    // back (the first operand's), with invalid when either is signalling.
    if (a_inf) return is_signalling(b) ? pinned::mul(b, 1.0) : __builtin_inf();
    if (a_nan) {
      if (b_inf) return is_signalling(a) ? pinned::mul(a, 1.0) : __builtin_inf();
      return b_nan ? pinned::mul(b, a) : pinned::mul(a, 1.0);
    }
    if (b_inf) return __builtin_inf();
    if (b_nan) return pinned::mul(b, 1.0);
    if ((bits(a) & 0x7FFFFFFFFFFFFFFFull) == 0) return abs_of(b);
    if ((bits(b) & 0x7FFFFFFFFFFFFFFFull) == 0) return abs_of(a);
    const uint32_t E = (hb > ha ? hb : ha) >> 20;
    double s;
    if (E == 0) {
      s = 0x1p1022;
      u = 0x1p-1022;
    } else if (E == 0x7FE) {
      s = 0x1p-996;
      u = 0x1p996;
    } else {
      s = power_of_two_field(2046u - E);
      u = power_of_two_field(E);
    }
    a = a * s;
    b = b * s;
  }
  const RootParts parts = root_parts(sum_of_squares_ha(a, b));
  // Under flush-to-zero the parts are added before the scaling: with u from
  // 2^-1022 up to about 2^-995 the low parts, scaled one by one, would fall
  // below the normal range and be flushed, and the result would be the
  // seed's estimate alone. Where no scaled part leaves the normal range the
  // two orders give the same result.
  if constexpr (Flush) {
    // Two subnormal arguments are read as zeros by denormals-are-zero: the
    // parts of the zero sum of squares then add up to -0. A hypotenuse is
    // never negative, and two zeros give +0.
    const double r = ((parts.pys + parts.ly) + parts.hy) * u;
    return r == 0.0 ? 0.0 : r;
  }
  return ((parts.pys + parts.ly) * u) + parts.hy * u;
}

// ---- Packed pairs ------------------------------------------------------------------------
inline __m128d abs_pair(__m128d v) {
  return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
}

// High accuracy, one pair: the sum of squares of sum_of_squares_ha.
struct SumOfSquaresPair {
  __m128d H, L, S;
};

inline SumOfSquaresPair sum_of_squares_pair(__m128d a, __m128d b) {
  const __m128d A = abs_pair(a), B = abs_pair(b);
  const __m128d M = _mm_max_pd(A, B);  // A > B ? A : B
  const __m128d m = _mm_min_pd(B, A);  // B < A ? B : A
  const __m128d mask = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(kHy.split_mask)));
  const __m128d hM = _mm_and_pd(M, mask);
  // The high half of bits(M) - bits(m) against the gap. Without a NaN,
  // M >= m >= +0, so the difference is below 2^63 and a signed comparison
  // is the unsigned one; a NaN in either lane makes its sum of squares NaN,
  // which sends the lane to the one-element routine whatever its head.
  // The high half exceeds the gap exactly when the whole difference exceeds
  // the gap followed by 32 one bits, one 64-bit comparison.
  const __m128i difference = _mm_sub_epi64(_mm_castpd_si128(M), _mm_castpd_si128(m));
  const __m128d far_lanes = _mm_castsi128_pd(_mm_cmpgt_epi64(
      difference, _mm_set1_epi64x(static_cast<int64_t>((uint64_t{kHy.split_gap} << 32) | 0xFFFFFFFFu))));
  const __m128d hm = _mm_andnot_pd(far_lanes, _mm_and_pd(m, mask));
  SumOfSquaresPair out;
  out.H = _mm_add_pd(_mm_mul_pd(hM, hM), _mm_mul_pd(hm, hm));
  const __m128d m_lo = _mm_sub_pd(m, hm);
  out.L = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(M, hM), _mm_add_pd(M, hM)), _mm_mul_pd(m_lo, m)),
                     _mm_mul_pd(m_lo, hm));
  out.S = _mm_add_pd(out.L, out.H);
  return out;
}

// root_parts on one pair in three stages, which a step of eight can
// interleave with other work: the error e of the seed's square, the terms of
// the series (term K = 0..4: s5*e + s4, then p*e + s3, s2, s1, then p*e),
// and the root from its value p.
inline __m128d seed_error_pair(const SumOfSquaresPair& q, __m128d y) {
  const __m128d y2 = _mm_mul_pd(y, y);
  return _mm_add_pd(_mm_mul_pd(q.L, y2), _mm_sub_pd(_mm_mul_pd(q.H, y2), splat(1.0)));
}

// A series coefficient as one vector: with InRegister, one the compiler
// keeps in a register rather than folding a load of it into every use.
template <bool InRegister>
inline __m128d coefficient(double c) {
  if constexpr (InRegister) return qor_vm::lanes::held(splat(c));
  else return splat(c);
}

// Terms 1 to 3 with their coefficient c given as a vector.
inline __m128d series_step(__m128d p, __m128d e, __m128d c) { return _mm_add_pd(_mm_mul_pd(p, e), c); }

template <int K>
inline __m128d series_term(__m128d p, __m128d e) {
  if constexpr (K == 0) return _mm_add_pd(_mm_mul_pd(splat(kHy.s5), e), splat(kHy.s4));
  else if constexpr (K == 1) return _mm_add_pd(_mm_mul_pd(p, e), splat(kHy.s3));
  else if constexpr (K == 2) return _mm_add_pd(_mm_mul_pd(p, e), splat(kHy.s2));
  else if constexpr (K == 3) return _mm_add_pd(_mm_mul_pd(p, e), splat(kHy.s1));
  else return _mm_mul_pd(p, e);
}

inline __m128d root_from_series(const SumOfSquaresPair& q, __m128d y, __m128d p) {
  const __m128d pys = _mm_mul_pd(_mm_mul_pd(p, y), q.S);
  return _mm_add_pd(_mm_add_pd(pys, _mm_mul_pd(q.L, y)), _mm_mul_pd(q.H, y));
}

inline __m128d root_pair(const SumOfSquaresPair& q, __m128d y) {
  const __m128d e = seed_error_pair(q, y);
  __m128d p = series_term<0>(e, e);
  p = series_term<1>(p, e);
  p = series_term<2>(p, e);
  p = series_term<3>(p, e);
  return root_from_series(q, y, series_term<4>(p, e));
}

// The lanes of a step of four whose sums of squares do not have a normal
// exponent field (zero or subnormal, infinite or NaN). A sum is +0, positive
// or a NaN of either sign (its parts are sums of products of non-negative
// numbers), so one signed comparison of the high words decides: the offset
// takes 0x00100000..0x7FEFFFFF (the normal sums) to the lowest signed values,
// at most -0x00200001, and every other high word above them (kPlainBand;
// kFlushBand the same for its narrower band).
inline __m128i odd_lanes(__m128d S01, __m128d S23, Band band) {
  const __m128i moved = _mm_add_epi32(high_words4(S01, S23), _mm_set1_epi32(band.offset));
  return lanes_above(moved, band.last);
}

// Eight elements as four pairs, up to their seeds: the parts and sums of
// squares, the seeds of pair j at index j and, once every sum is known to be
// normal, the errors e of the seeds' squares (seed_error_pair).
struct Eight {
  __m128d H[4], L[4], S[4], y[4], e[4];
};

inline void sums_of(const double* a, const double* b, Eight& g, int j) {
  const SumOfSquaresPair q = sum_of_squares_pair(_mm_loadu_pd(a + 2 * j), _mm_loadu_pd(b + 2 * j));
  g.H[j] = q.H;
  g.L[j] = q.L;
  g.S[j] = q.S;
}

// The seeds of pairs j and j + 1.
inline void seeds_of(Eight& g, int j) {
  int rejected;
  reciprocal_sqrt_seed4(g.S[j], g.S[j + 1], g.y[j], g.y[j + 1], rejected);
}

// Whether the step of four from pair 2k has only normal sums, and whether
// all eight have.
inline bool plain_step(const Eight& g, int k, Band band) {
  return _mm_movemask_ps(_mm_castsi128_ps(odd_lanes(g.S[2 * k], g.S[2 * k + 1], band))) == 0;
}
inline bool plain_eight(const Eight& g, Band band) {
  const __m128i odd = _mm_or_si128(odd_lanes(g.S[0], g.S[1], band), odd_lanes(g.S[2], g.S[3], band));
  return _mm_movemask_ps(_mm_castsi128_ps(odd)) == 0;
}

inline SumOfSquaresPair pair_of(const Eight& g, int j) { return {g.H[j], g.L[j], g.S[j]}; }

// The sums and seeds of an eight and, when all its sums are normal, the
// errors of its seeds (a seed of a sum that is not normal is meaningless,
// and its arithmetic could raise flags of no element). Whether they are.
inline bool start_eight(const double* a, const double* b, Eight& g, Band band) {
  for (int j = 0; j < 4; ++j) sums_of(a, b, g, j);
  seeds_of(g, 0);
  seeds_of(g, 2);
  if (!__builtin_expect(plain_eight(g, band), 1)) return false;
  for (int j = 0; j < 4; ++j) g.e[j] = seed_error_pair(pair_of(g, j), g.y[j]);
  return true;
}

inline void finish_step(const Eight& g, int k, double* r) {
  for (int j = 2 * k; j < 2 * k + 2; ++j) _mm_storeu_pd(r + 2 * j, root_pair(pair_of(g, j), g.y[j]));
}

// The roots of the held eight, stored at r, interleaved with the sums and
// seeds of the next eight at a and b: the operations of finish_step and
// start_eight, placed so that the waiting chains of the held pairs' series
// have the independent work of the next pairs' sums beside them (the
// processor's scheduler holds few waiting operations). The held eight's
// series start from its seed errors, computed when it was started; the next
// eight's are computed here, before the held roots, once its sums are known
// to be normal. Whether they are.
//
// Always inlined: with four instantiations of the kernel calling it, the
// compiler would otherwise keep it out of line, and the held eight's parts
// would cross the call through memory.
template <bool InRegister>
[[gnu::always_inline]] inline bool finish_and_start(const Eight& held, double* r, const double* a, const double* b, Eight& next,
                             Band band) {
  // With InRegister, the coefficients of the held series are each one vector
  // held in a register for its four uses: folded into every use, each use
  // would be a load of its own (twenty loads an eight instead of five), and
  // the step is short of loads into the vector unit and of room for its
  // operations in flight.
  const __m128d s5 = coefficient<InRegister>(kHy.s5), s4 = coefficient<InRegister>(kHy.s4);
  __m128d p[4];
  const __m128d* e = held.e;
  sums_of(a, b, next, 0);
  for (int j = 0; j < 4; ++j) p[j] = _mm_add_pd(_mm_mul_pd(s5, e[j]), s4);
  sums_of(a, b, next, 1);
  const __m128d s3 = coefficient<InRegister>(kHy.s3);
  for (int j = 0; j < 4; ++j) p[j] = series_step(p[j], e[j], s3);
  sums_of(a, b, next, 2);
  const __m128d s2 = coefficient<InRegister>(kHy.s2);
  for (int j = 0; j < 4; ++j) p[j] = series_step(p[j], e[j], s2);
  sums_of(a, b, next, 3);
  const __m128d s1 = coefficient<InRegister>(kHy.s1);
  for (int j = 0; j < 4; ++j) p[j] = series_step(p[j], e[j], s1);
  seeds_of(next, 0);
  for (int j = 0; j < 4; ++j) p[j] = series_term<4>(p[j], e[j]);
  seeds_of(next, 2);
  const bool clean = plain_eight(next, band);
  if (__builtin_expect(clean, 1))
    for (int j = 0; j < 4; ++j) next.e[j] = seed_error_pair(pair_of(next, j), next.y[j]);
  for (int j = 0; j < 4; ++j) _mm_storeu_pd(r + 2 * j, root_from_series(pair_of(held, j), held.y[j], p[j]));
  return clean;
}

// ---- Long calls: a four-stage pipeline -------------------------------------------------
// From 24 elements the eights go through four stages, each a step apart: A,
// the sums of squares (sum_of_squares_pair); B, the seeds and the test of
// the sums; C, the seed errors and the first two terms of the series; D, the
// last three terms and the roots. One loop of hand-placed instructions
// works, in each step, A of one eight, B of the one before, C and D of the
// two before that, each from the slot the step before left, so that no
// chain of a step waits on a result of the same step and the chains of a
// stage are short beside the step (the held steps of eight, scheduled by the
// compiler, copied registers about eighty times a step, spilled to the
// stack, and their chains spanned two steps). Every lane takes the
// operations of the one-element routine in its order.
//
// The slots: an Eight and the series value p after its first two terms.
struct Piped : Eight {
  __m128d p[4];
};

// The constants: masks and series coefficients as pairs of doubles, then the
// seed's integer constants and the band of normal sums as four 32-bit lanes.
struct alignas(16) StepConstants {
  uint64_t abs[2], split[2], gap[2];
  double one[2], s5[2], s4[2], s3[2], s2[2], s1[2];
  uint32_t fraction[4], exponent_bit[4], one_bits[4], min_normal[4], exponent_mask[4], seed_bias[4];
  int32_t band_offset[4], band_last[4];
};
constexpr StepConstants step_constants(Band band) {
  constexpr uint64_t gap = (uint64_t{kHy.split_gap} << 32) | 0xFFFFFFFFu;
  return {{0x7FFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull},
          {kHy.split_mask, kHy.split_mask},
          {gap, gap},
          {1.0, 1.0},
          {kHy.s5, kHy.s5},
          {kHy.s4, kHy.s4},
          {kHy.s3, kHy.s3},
          {kHy.s2, kHy.s2},
          {kHy.s1, kHy.s1},
          {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu},
          {0x00800000u, 0x00800000u, 0x00800000u, 0x00800000u},
          {0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u},
          {0x00100000u, 0x00100000u, 0x00100000u, 0x00100000u},
          {0xFFE00000u, 0xFFE00000u, 0xFFE00000u, 0xFFE00000u},
          {0x57F00000u, 0x57F00000u, 0x57F00000u, 0x57F00000u},
          {band.offset, band.offset, band.offset, band.offset},
          {band.last, band.last, band.last, band.last}};
}
static_assert(offsetof(StepConstants, one) == 48 && offsetof(StepConstants, s5) == 64 &&
              offsetof(StepConstants, s1) == 128 && offsetof(StepConstants, fraction) == 144 &&
              offsetof(StepConstants, seed_bias) == 224 && offsetof(StepConstants, band_last) == 256);
static_assert(offsetof(Eight, L) == 64 && offsetof(Eight, S) == 128 && offsetof(Eight, y) == 192 &&
              offsetof(Eight, e) == 256 && sizeof(Eight) == 320 && sizeof(Piped) == 384);
template <bool Flush>
inline constexpr StepConstants kStepConstants = step_constants(Limits<Flush>::band);

// The four stages in C++, for the first and last eights of a call and after
// an eight that is not clean: the same operations. Stage B tells whether all
// eight sums are normal; only then do C and D follow.
inline void stage_a(const double* a, const double* b, Piped& g) {
  for (int j = 0; j < 4; ++j) sums_of(a, b, g, j);
}
inline bool stage_b(Piped& g, Band band) {
  seeds_of(g, 0);
  seeds_of(g, 2);
  return plain_eight(g, band);
}
inline void stage_c(Piped& g) {
  for (int j = 0; j < 4; ++j) {
    const __m128d e = seed_error_pair(pair_of(g, j), g.y[j]);
    g.e[j] = e;
    g.p[j] = series_term<1>(series_term<0>(e, e), e);
  }
}
inline void stage_d(const Piped& g, double* r) {
  for (int j = 0; j < 4; ++j) {
    const __m128d e = g.e[j];
    const __m128d p = series_term<4>(series_term<3>(series_term<2>(g.p[j], e), e), e);
    _mm_storeu_pd(r + 2 * j, root_from_series(pair_of(g, j), g.y[j], p));
  }
}

// The four stages as blocks of instructions, each over the whole eight with
// its pairs side by side, operation by operation (the slots' parts at their
// offsets: H 0, L 64, S 128, y 192, e 256, p 320, pair j 16*j further):
// - A: the magnitude and split masks in xmm7 and xmm8, the gap mask read as
//   an operand; pairs 0 and 1, then 2 and 3, in xmm0..xmm6 and xmm9..xmm15
//   (sum_of_squares_pair); H, L and S stored in sa.
// - B: the seed constants and the band in xmm8..xmm15; the two steps of four
//   of sb in xmm0..xmm3 and xmm4..xmm7 (reciprocal_sqrt_seed4 and odd_lanes
//   on S); the seeds stored, the joined lane mask read into odd.
// - C: s5, s4, s3 and 1 in xmm12..xmm15, the four pairs of sc in three
//   registers each: the seed error (seed_error_pair) and p after the first
//   two terms, stored.
// - D: p and e of sd in xmm0..xmm7, the rounds with s2 and s1, then p*e and
//   the root (root_from_series) of the four pairs, stored at r.
#define QOR_DHY_WIDE_A \
  "movapd 0(%[c]), %%xmm7\n\t" \
  "movapd 16(%[c]), %%xmm8\n\t" \
  "movupd 0*16(%[a]), %%xmm0\n\t" \
  "movupd 1*16(%[a]), %%xmm9\n\t" \
  "movupd 0*16(%[b]), %%xmm1\n\t" \
  "movupd 1*16(%[b]), %%xmm10\n\t" \
  "andpd %%xmm7, %%xmm0\n\t" \
  "andpd %%xmm7, %%xmm9\n\t" \
  "andpd %%xmm7, %%xmm1\n\t" \
  "andpd %%xmm7, %%xmm10\n\t" \
  "movapd %%xmm0, %%xmm2\n\t" \
  "movapd %%xmm9, %%xmm11\n\t" \
  "maxpd %%xmm1, %%xmm2\n\t" \
  "maxpd %%xmm10, %%xmm11\n\t" \
  "minpd %%xmm0, %%xmm1\n\t" \
  "minpd %%xmm9, %%xmm10\n\t" \
  "movapd %%xmm2, %%xmm0\n\t" \
  "movapd %%xmm11, %%xmm9\n\t" \
  "andpd %%xmm8, %%xmm0\n\t" \
  "andpd %%xmm8, %%xmm9\n\t" \
  "movapd %%xmm1, %%xmm3\n\t" \
  "movapd %%xmm10, %%xmm12\n\t" \
  "andpd %%xmm8, %%xmm3\n\t" \
  "andpd %%xmm8, %%xmm12\n\t" \
  "movapd %%xmm2, %%xmm4\n\t" \
  "movapd %%xmm11, %%xmm13\n\t" \
  "psubq %%xmm1, %%xmm4\n\t" \
  "psubq %%xmm10, %%xmm13\n\t" \
  "pcmpgtq 32(%[c]), %%xmm4\n\t" \
  "pcmpgtq 32(%[c]), %%xmm13\n\t" \
  "pandn %%xmm3, %%xmm4\n\t" \
  "pandn %%xmm12, %%xmm13\n\t" \
  "movapd %%xmm0, %%xmm3\n\t" \
  "movapd %%xmm9, %%xmm12\n\t" \
  "mulpd %%xmm0, %%xmm3\n\t" \
  "mulpd %%xmm9, %%xmm12\n\t" \
  "movapd %%xmm4, %%xmm5\n\t" \
  "movapd %%xmm13, %%xmm14\n\t" \
  "mulpd %%xmm4, %%xmm5\n\t" \
  "mulpd %%xmm13, %%xmm14\n\t" \
  "addpd %%xmm5, %%xmm3\n\t" \
  "addpd %%xmm14, %%xmm12\n\t" \
  "movapd %%xmm3, 0+0*16(%[sa])\n\t" \
  "movapd %%xmm12, 0+1*16(%[sa])\n\t" \
  "movapd %%xmm1, %%xmm5\n\t" \
  "movapd %%xmm10, %%xmm14\n\t" \
  "subpd %%xmm4, %%xmm5\n\t" \
  "subpd %%xmm13, %%xmm14\n\t" \
  "movapd %%xmm2, %%xmm6\n\t" \
  "movapd %%xmm11, %%xmm15\n\t" \
  "subpd %%xmm0, %%xmm6\n\t" \
  "subpd %%xmm9, %%xmm15\n\t" \
  "addpd %%xmm0, %%xmm2\n\t" \
  "addpd %%xmm9, %%xmm11\n\t" \
  "mulpd %%xmm2, %%xmm6\n\t" \
  "mulpd %%xmm11, %%xmm15\n\t" \
  "movapd %%xmm5, %%xmm0\n\t" \
  "movapd %%xmm14, %%xmm9\n\t" \
  "mulpd %%xmm1, %%xmm0\n\t" \
  "mulpd %%xmm10, %%xmm9\n\t" \
  "addpd %%xmm0, %%xmm6\n\t" \
  "addpd %%xmm9, %%xmm15\n\t" \
  "mulpd %%xmm4, %%xmm5\n\t" \
  "mulpd %%xmm13, %%xmm14\n\t" \
  "addpd %%xmm5, %%xmm6\n\t" \
  "addpd %%xmm14, %%xmm15\n\t" \
  "movapd %%xmm6, 64+0*16(%[sa])\n\t" \
  "movapd %%xmm15, 64+1*16(%[sa])\n\t" \
  "addpd %%xmm3, %%xmm6\n\t" \
  "addpd %%xmm12, %%xmm15\n\t" \
  "movapd %%xmm6, 128+0*16(%[sa])\n\t" \
  "movapd %%xmm15, 128+1*16(%[sa])\n\t" \
  "movupd 2*16(%[a]), %%xmm0\n\t" \
  "movupd 3*16(%[a]), %%xmm9\n\t" \
  "movupd 2*16(%[b]), %%xmm1\n\t" \
  "movupd 3*16(%[b]), %%xmm10\n\t" \
  "andpd %%xmm7, %%xmm0\n\t" \
  "andpd %%xmm7, %%xmm9\n\t" \
  "andpd %%xmm7, %%xmm1\n\t" \
  "andpd %%xmm7, %%xmm10\n\t" \
  "movapd %%xmm0, %%xmm2\n\t" \
  "movapd %%xmm9, %%xmm11\n\t" \
  "maxpd %%xmm1, %%xmm2\n\t" \
  "maxpd %%xmm10, %%xmm11\n\t" \
  "minpd %%xmm0, %%xmm1\n\t" \
  "minpd %%xmm9, %%xmm10\n\t" \
  "movapd %%xmm2, %%xmm0\n\t" \
  "movapd %%xmm11, %%xmm9\n\t" \
  "andpd %%xmm8, %%xmm0\n\t" \
  "andpd %%xmm8, %%xmm9\n\t" \
  "movapd %%xmm1, %%xmm3\n\t" \
  "movapd %%xmm10, %%xmm12\n\t" \
  "andpd %%xmm8, %%xmm3\n\t" \
  "andpd %%xmm8, %%xmm12\n\t" \
  "movapd %%xmm2, %%xmm4\n\t" \
  "movapd %%xmm11, %%xmm13\n\t" \
  "psubq %%xmm1, %%xmm4\n\t" \
  "psubq %%xmm10, %%xmm13\n\t" \
  "pcmpgtq 32(%[c]), %%xmm4\n\t" \
  "pcmpgtq 32(%[c]), %%xmm13\n\t" \
  "pandn %%xmm3, %%xmm4\n\t" \
  "pandn %%xmm12, %%xmm13\n\t" \
  "movapd %%xmm0, %%xmm3\n\t" \
  "movapd %%xmm9, %%xmm12\n\t" \
  "mulpd %%xmm0, %%xmm3\n\t" \
  "mulpd %%xmm9, %%xmm12\n\t" \
  "movapd %%xmm4, %%xmm5\n\t" \
  "movapd %%xmm13, %%xmm14\n\t" \
  "mulpd %%xmm4, %%xmm5\n\t" \
  "mulpd %%xmm13, %%xmm14\n\t" \
  "addpd %%xmm5, %%xmm3\n\t" \
  "addpd %%xmm14, %%xmm12\n\t" \
  "movapd %%xmm3, 0+2*16(%[sa])\n\t" \
  "movapd %%xmm12, 0+3*16(%[sa])\n\t" \
  "movapd %%xmm1, %%xmm5\n\t" \
  "movapd %%xmm10, %%xmm14\n\t" \
  "subpd %%xmm4, %%xmm5\n\t" \
  "subpd %%xmm13, %%xmm14\n\t" \
  "movapd %%xmm2, %%xmm6\n\t" \
  "movapd %%xmm11, %%xmm15\n\t" \
  "subpd %%xmm0, %%xmm6\n\t" \
  "subpd %%xmm9, %%xmm15\n\t" \
  "addpd %%xmm0, %%xmm2\n\t" \
  "addpd %%xmm9, %%xmm11\n\t" \
  "mulpd %%xmm2, %%xmm6\n\t" \
  "mulpd %%xmm11, %%xmm15\n\t" \
  "movapd %%xmm5, %%xmm0\n\t" \
  "movapd %%xmm14, %%xmm9\n\t" \
  "mulpd %%xmm1, %%xmm0\n\t" \
  "mulpd %%xmm10, %%xmm9\n\t" \
  "addpd %%xmm0, %%xmm6\n\t" \
  "addpd %%xmm9, %%xmm15\n\t" \
  "mulpd %%xmm4, %%xmm5\n\t" \
  "mulpd %%xmm13, %%xmm14\n\t" \
  "addpd %%xmm5, %%xmm6\n\t" \
  "addpd %%xmm14, %%xmm15\n\t" \
  "movapd %%xmm6, 64+2*16(%[sa])\n\t" \
  "movapd %%xmm15, 64+3*16(%[sa])\n\t" \
  "addpd %%xmm3, %%xmm6\n\t" \
  "addpd %%xmm12, %%xmm15\n\t" \
  "movapd %%xmm6, 128+2*16(%[sa])\n\t" \
  "movapd %%xmm15, 128+3*16(%[sa])\n\t"
#define QOR_DHY_WIDE_B \
  "movapd 144(%[c]), %%xmm8\n\t" \
  "movapd 160(%[c]), %%xmm9\n\t" \
  "movapd 176(%[c]), %%xmm10\n\t" \
  "movapd 192(%[c]), %%xmm11\n\t" \
  "movapd 208(%[c]), %%xmm12\n\t" \
  "movapd 224(%[c]), %%xmm13\n\t" \
  "movapd 240(%[c]), %%xmm14\n\t" \
  "movapd 256(%[c]), %%xmm15\n\t" \
  "movaps 128+0*16(%[sb]), %%xmm0\n\t" \
  "movaps 128+2*16(%[sb]), %%xmm4\n\t" \
  "movaps 128+1*16(%[sb]), %%xmm3\n\t" \
  "movaps 128+3*16(%[sb]), %%xmm7\n\t" \
  "movdqa %%xmm0, %%xmm1\n\t" \
  "movdqa %%xmm4, %%xmm5\n\t" \
  "shufps $0xDD, %%xmm3, %%xmm0\n\t" \
  "shufps $0xDD, %%xmm7, %%xmm4\n\t" \
  "psrlq $29, %%xmm1\n\t" \
  "psrlq $29, %%xmm5\n\t" \
  "psrlq $29, %%xmm3\n\t" \
  "psrlq $29, %%xmm7\n\t" \
  "shufps $0x88, %%xmm3, %%xmm1\n\t" \
  "shufps $0x88, %%xmm7, %%xmm5\n\t" \
  "pand %%xmm8, %%xmm1\n\t" \
  "pand %%xmm8, %%xmm5\n\t" \
  "pxor %%xmm9, %%xmm1\n\t" \
  "pxor %%xmm9, %%xmm5\n\t" \
  "paddd %%xmm10, %%xmm1\n\t" \
  "paddd %%xmm10, %%xmm5\n\t" \
  "rsqrtps %%xmm1, %%xmm1\n\t" \
  "rsqrtps %%xmm5, %%xmm5\n\t" \
  "psrld $3, %%xmm1\n\t" \
  "psrld $3, %%xmm5\n\t" \
  "paddd %%xmm13, %%xmm1\n\t" \
  "paddd %%xmm13, %%xmm5\n\t" \
  "movdqa %%xmm0, %%xmm2\n\t" \
  "movdqa %%xmm4, %%xmm6\n\t" \
  "psubd %%xmm11, %%xmm2\n\t" \
  "psubd %%xmm11, %%xmm6\n\t" \
  "pand %%xmm12, %%xmm2\n\t" \
  "pand %%xmm12, %%xmm6\n\t" \
  "psrld $1, %%xmm2\n\t" \
  "psrld $1, %%xmm6\n\t" \
  "psubd %%xmm2, %%xmm1\n\t" \
  "psubd %%xmm6, %%xmm5\n\t" \
  "pxor %%xmm2, %%xmm2\n\t" \
  "pxor %%xmm6, %%xmm6\n\t" \
  "pxor %%xmm3, %%xmm3\n\t" \
  "pxor %%xmm7, %%xmm7\n\t" \
  "punpckldq %%xmm1, %%xmm2\n\t" \
  "punpckldq %%xmm5, %%xmm6\n\t" \
  "punpckhdq %%xmm1, %%xmm3\n\t" \
  "punpckhdq %%xmm5, %%xmm7\n\t" \
  "movapd %%xmm2, 192+0*16(%[sb])\n\t" \
  "movapd %%xmm6, 192+2*16(%[sb])\n\t" \
  "movapd %%xmm3, 192+1*16(%[sb])\n\t" \
  "movapd %%xmm7, 192+3*16(%[sb])\n\t" \
  "paddd %%xmm14, %%xmm0\n\t" \
  "paddd %%xmm14, %%xmm4\n\t" \
  "pcmpgtd %%xmm15, %%xmm0\n\t" \
  "pcmpgtd %%xmm15, %%xmm4\n\t" \
  "por %%xmm4, %%xmm0\n\t" \
  "movmskps %%xmm0, %[odd]\n\t"
#define QOR_DHY_WIDE_C \
  "movapd 64(%[c]), %%xmm12\n\t" \
  "movapd 80(%[c]), %%xmm13\n\t" \
  "movapd 96(%[c]), %%xmm14\n\t" \
  "movapd 48(%[c]), %%xmm15\n\t" \
  "movapd 192+0*16(%[sc]), %%xmm0\n\t" \
  "movapd 192+1*16(%[sc]), %%xmm3\n\t" \
  "movapd 192+2*16(%[sc]), %%xmm6\n\t" \
  "movapd 192+3*16(%[sc]), %%xmm9\n\t" \
  "mulpd %%xmm0, %%xmm0\n\t" \
  "mulpd %%xmm3, %%xmm3\n\t" \
  "mulpd %%xmm6, %%xmm6\n\t" \
  "mulpd %%xmm9, %%xmm9\n\t" \
  "movapd 0+0*16(%[sc]), %%xmm1\n\t" \
  "movapd 0+1*16(%[sc]), %%xmm4\n\t" \
  "movapd 0+2*16(%[sc]), %%xmm7\n\t" \
  "movapd 0+3*16(%[sc]), %%xmm10\n\t" \
  "mulpd %%xmm0, %%xmm1\n\t" \
  "mulpd %%xmm3, %%xmm4\n\t" \
  "mulpd %%xmm6, %%xmm7\n\t" \
  "mulpd %%xmm9, %%xmm10\n\t" \
  "subpd %%xmm15, %%xmm1\n\t" \
  "subpd %%xmm15, %%xmm4\n\t" \
  "subpd %%xmm15, %%xmm7\n\t" \
  "subpd %%xmm15, %%xmm10\n\t" \
  "mulpd 64+0*16(%[sc]), %%xmm0\n\t" \
  "mulpd 64+1*16(%[sc]), %%xmm3\n\t" \
  "mulpd 64+2*16(%[sc]), %%xmm6\n\t" \
  "mulpd 64+3*16(%[sc]), %%xmm9\n\t" \
  "addpd %%xmm1, %%xmm0\n\t" \
  "addpd %%xmm4, %%xmm3\n\t" \
  "addpd %%xmm7, %%xmm6\n\t" \
  "addpd %%xmm10, %%xmm9\n\t" \
  "movapd %%xmm0, 256+0*16(%[sc])\n\t" \
  "movapd %%xmm3, 256+1*16(%[sc])\n\t" \
  "movapd %%xmm6, 256+2*16(%[sc])\n\t" \
  "movapd %%xmm9, 256+3*16(%[sc])\n\t" \
  "movapd %%xmm0, %%xmm2\n\t" \
  "movapd %%xmm3, %%xmm5\n\t" \
  "movapd %%xmm6, %%xmm8\n\t" \
  "movapd %%xmm9, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm2\n\t" \
  "mulpd %%xmm12, %%xmm5\n\t" \
  "mulpd %%xmm12, %%xmm8\n\t" \
  "mulpd %%xmm12, %%xmm11\n\t" \
  "addpd %%xmm13, %%xmm2\n\t" \
  "addpd %%xmm13, %%xmm5\n\t" \
  "addpd %%xmm13, %%xmm8\n\t" \
  "addpd %%xmm13, %%xmm11\n\t" \
  "mulpd %%xmm0, %%xmm2\n\t" \
  "mulpd %%xmm3, %%xmm5\n\t" \
  "mulpd %%xmm6, %%xmm8\n\t" \
  "mulpd %%xmm9, %%xmm11\n\t" \
  "addpd %%xmm14, %%xmm2\n\t" \
  "addpd %%xmm14, %%xmm5\n\t" \
  "addpd %%xmm14, %%xmm8\n\t" \
  "addpd %%xmm14, %%xmm11\n\t" \
  "movapd %%xmm2, 320+0*16(%[sc])\n\t" \
  "movapd %%xmm5, 320+1*16(%[sc])\n\t" \
  "movapd %%xmm8, 320+2*16(%[sc])\n\t" \
  "movapd %%xmm11, 320+3*16(%[sc])\n\t"
#define QOR_DHY_WIDE_D \
  "movapd 320+0*16(%[sd]), %%xmm0\n\t" \
  "movapd 320+1*16(%[sd]), %%xmm1\n\t" \
  "movapd 320+2*16(%[sd]), %%xmm2\n\t" \
  "movapd 320+3*16(%[sd]), %%xmm3\n\t" \
  "movapd 256+0*16(%[sd]), %%xmm4\n\t" \
  "movapd 256+1*16(%[sd]), %%xmm5\n\t" \
  "movapd 256+2*16(%[sd]), %%xmm6\n\t" \
  "movapd 256+3*16(%[sd]), %%xmm7\n\t" \
  "movapd 112(%[c]), %%xmm8\n\t" \
  "mulpd %%xmm4, %%xmm0\n\t" \
  "mulpd %%xmm5, %%xmm1\n\t" \
  "mulpd %%xmm6, %%xmm2\n\t" \
  "mulpd %%xmm7, %%xmm3\n\t" \
  "addpd %%xmm8, %%xmm0\n\t" \
  "addpd %%xmm8, %%xmm1\n\t" \
  "addpd %%xmm8, %%xmm2\n\t" \
  "addpd %%xmm8, %%xmm3\n\t" \
  "movapd 128(%[c]), %%xmm8\n\t" \
  "mulpd %%xmm4, %%xmm0\n\t" \
  "mulpd %%xmm5, %%xmm1\n\t" \
  "mulpd %%xmm6, %%xmm2\n\t" \
  "mulpd %%xmm7, %%xmm3\n\t" \
  "addpd %%xmm8, %%xmm0\n\t" \
  "addpd %%xmm8, %%xmm1\n\t" \
  "addpd %%xmm8, %%xmm2\n\t" \
  "addpd %%xmm8, %%xmm3\n\t" \
  "mulpd %%xmm4, %%xmm0\n\t" \
  "mulpd %%xmm5, %%xmm1\n\t" \
  "mulpd %%xmm6, %%xmm2\n\t" \
  "mulpd %%xmm7, %%xmm3\n\t" \
  "movapd 192+0*16(%[sd]), %%xmm8\n\t" \
  "movapd 192+1*16(%[sd]), %%xmm10\n\t" \
  "movapd 192+2*16(%[sd]), %%xmm12\n\t" \
  "movapd 192+3*16(%[sd]), %%xmm14\n\t" \
  "mulpd %%xmm8, %%xmm0\n\t" \
  "mulpd %%xmm10, %%xmm1\n\t" \
  "mulpd %%xmm12, %%xmm2\n\t" \
  "mulpd %%xmm14, %%xmm3\n\t" \
  "mulpd 128+0*16(%[sd]), %%xmm0\n\t" \
  "mulpd 128+1*16(%[sd]), %%xmm1\n\t" \
  "mulpd 128+2*16(%[sd]), %%xmm2\n\t" \
  "mulpd 128+3*16(%[sd]), %%xmm3\n\t" \
  "movapd 64+0*16(%[sd]), %%xmm9\n\t" \
  "movapd 64+1*16(%[sd]), %%xmm11\n\t" \
  "movapd 64+2*16(%[sd]), %%xmm13\n\t" \
  "movapd 64+3*16(%[sd]), %%xmm15\n\t" \
  "mulpd %%xmm8, %%xmm9\n\t" \
  "mulpd %%xmm10, %%xmm11\n\t" \
  "mulpd %%xmm12, %%xmm13\n\t" \
  "mulpd %%xmm14, %%xmm15\n\t" \
  "addpd %%xmm9, %%xmm0\n\t" \
  "addpd %%xmm11, %%xmm1\n\t" \
  "addpd %%xmm13, %%xmm2\n\t" \
  "addpd %%xmm15, %%xmm3\n\t" \
  "mulpd 0+0*16(%[sd]), %%xmm8\n\t" \
  "mulpd 0+1*16(%[sd]), %%xmm10\n\t" \
  "mulpd 0+2*16(%[sd]), %%xmm12\n\t" \
  "mulpd 0+3*16(%[sd]), %%xmm14\n\t" \
  "addpd %%xmm8, %%xmm0\n\t" \
  "addpd %%xmm10, %%xmm1\n\t" \
  "addpd %%xmm12, %%xmm2\n\t" \
  "addpd %%xmm14, %%xmm3\n\t" \
  "movupd %%xmm0, 0*16(%[r])\n\t" \
  "movupd %%xmm1, 1*16(%[r])\n\t" \
  "movupd %%xmm2, 2*16(%[r])\n\t" \
  "movupd %%xmm3, 3*16(%[r])\n\t"


// Steps of the pipeline while the eights are clean and `left` eights remain
// for stage A: each step works A of the eight at a and b into sa, B of sb, C
// of sc and D of sd with its roots stored at r (the arguments of A are loaded
// before any root is stored: r may be a or b), then the slots move on a
// stage and a, b and r on an eight. It stops after `left` steps or after a
// step whose eight in B has a sum that is not normal, which is then in sc,
// with its seeds but no errors; odd tells which.
struct PipeState {
  const double* a;
  const double* b;
  double* r;
  Piped *sa, *sb, *sc, *sd;
  int64_t left;
};
template <bool Flush>
[[gnu::always_inline]] inline int pipeline_steps(PipeState& p) {
  int odd;
  Piped* spare;
  __asm__ volatile(
      ".p2align 5\n"
      "1:\n\t"
      QOR_DHY_WIDE_A QOR_DHY_WIDE_B QOR_DHY_WIDE_C QOR_DHY_WIDE_D
      "mov %[sd], %[spare]\n\t"
      "mov %[sc], %[sd]\n\t"
      "mov %[sb], %[sc]\n\t"
      "mov %[sa], %[sb]\n\t"
      "mov %[spare], %[sa]\n\t"
      "add $64, %[a]\n\t"
      "add $64, %[b]\n\t"
      "add $64, %[r]\n\t"
      "test %[odd], %[odd]\n\t"
      "jnz 9f\n\t"
      "dec %[left]\n\t"
      "jnz 1b\n"
      "9:"
      : [odd] "=&r"(odd), [spare] "=&r"(spare), [a] "+r"(p.a), [b] "+r"(p.b), [r] "+r"(p.r), [sa] "+r"(p.sa),
        [sb] "+r"(p.sb), [sc] "+r"(p.sc), [sd] "+r"(p.sd), [left] "+r"(p.left)
      : [c] "r"(&kStepConstants<Flush>)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
        "xmm13", "xmm14", "xmm15", "memory", "cc");
  return odd;
}
#undef QOR_DHY_WIDE_A
#undef QOR_DHY_WIDE_B
#undef QOR_DHY_WIDE_C
#undef QOR_DHY_WIDE_D

// Steps of eight with one held: an eight whose sums are all normal is held
// after its seeds, and its series run beside the sums of the next eight
// (finish_and_start), so that the long chains of the one overlap the work of
// the other. The two eights take turns in two slots. An eight with a sum
// that is not normal takes its two steps of four in order once the held
// eight is stored: a clean step by its series, the other element by element
// through the one-element routine. Then single steps of four, and the last
// n mod 4 elements through the routine. No element is reported, so the
// order of the work shows nowhere. A held eight is stored after the next
// eight's arguments are loaded: r may be a or b.
//
// The sums of a step that is not plain may raise flags of no element's
// result: the SSE maximum and minimum raise invalid for a quiet NaN, an
// infinity makes inf - inf, and an argument from 2^512 up makes its square
// overflow (or its sum with its head, from 1.5*2^1023). Every such lane has
// a sum that is not normal, and a plain step raises neither flag, so those
// two flags are cleared before the elements of an eight or step that is not
// plain unless they stand for something (settle::FlagLedger); the one-element
// routine raises the elements' own: invalid for a signalling NaN, overflow
// for a result beyond the largest double. The arguments are still
// unchanged when an eight or step is found not plain (r may be a or b).
//
// From 24 elements (InRegister) the eights go through the pipeline instead,
// in the same steps of four when one is not plain: its sums are found not
// all normal in stage B, before any seed error, and it is routed as above.
// By then the sums of the eight after it may have raised invalid or
// overflow too; the routine's ledger clears those with its own, and that
// eight, not plain either if it raised them, is routed in its turn.
template <bool InRegister, bool Flush>
void hypot_ha_kernel(int32_t n, const double* a, const double* b, double* r, RoutineFlags& flags) {
  using namespace qor_vm::loops;
  constexpr Band band = Limits<Flush>::band;
  auto one_by_one = [&](int32_t i) {
    for (int k = 0; k < 4; ++k) r[i + k] = hypot_element_ha<Flush>(a[i + k], b[i + k]);
  };
  auto route = [&](int32_t i, const Eight& g) {
    flags.take_back();
    for (int k = 0; k < 2; ++k) {
      if (plain_step(g, k, band)) finish_step(g, k, r + i);
      else one_by_one(i + 4 * k);
    }
    flags.mark();
  };
  int32_t i = 0;
  if constexpr (InRegister) {
    // The pipeline: sb, sc and sd the slots waiting for stages B, C and D
    // (null for none), their eights at ib, ic and id. An eight whose sums are
    // not all normal leaves it after stage B, by route; the pipeline then
    // runs steps in C++ to fill its place again.
    Piped pipe[4];
    Piped *sb = nullptr, *sc = nullptr, *sd = nullptr;
    int32_t ib = 0, ic = 0, id = 0;
    for (;;) {
      if (sb && sc && sd && n - i >= 8) {
        Piped* sa = pipe;
        while (sa == sb || sa == sc || sa == sd) ++sa;
        const int64_t count = (n - i) / 8;
        PipeState p{a + i, b + i, r + id, sa, sb, sc, sd, count};
        const int odd = pipeline_steps<Flush>(p);
        // After k steps the eights in D, C and B are the k-th to (k+2)-th of
        // id, ic, ib, i, i + 8, ...
        const int64_t k = count - p.left + (odd != 0 ? 1 : 0);
        auto eight = [&](int64_t j) { return j == 0 ? id : j == 1 ? ic : j == 2 ? ib : static_cast<int32_t>(i + 8 * (j - 3)); };
        const int32_t nd = eight(k), nc = eight(k + 1), nb = eight(k + 2);
        id = nd;
        ic = nc;
        ib = nb;
        i += static_cast<int32_t>(8 * k);
        sb = p.sb;
        sc = p.sc;
        sd = p.sd;
        if (odd != 0) {
          route(ic, *sc);
          sc = nullptr;
        }
        continue;
      }
      if (!sb && !sc && !sd && n - i < 8) break;
      if (sd) stage_d(*sd, r + id);
      sd = sc;
      id = ic;
      sc = nullptr;
      if (sd) stage_c(*sd);
      if (sb) {
        if (stage_b(*sb, band)) {
          sc = sb;
          ic = ib;
        } else {
          route(ib, *sb);
        }
      }
      sb = nullptr;
      if (n - i >= 8) {
        sb = pipe;
        while (sb == sc || sb == sd) ++sb;
        stage_a(a + i, b + i, *sb);
        ib = i;
        i += 8;
      }
    }
  }
  // Indexed by a variable, the slots stay in memory, where the finishing
  // eight's parts are read as operands.
  Eight slot[2];
  while (!InRegister && n - i >= 8) {
    int32_t held_at = i;
    i += 8;
    if (!__builtin_expect(start_eight(a + held_at, b + held_at, slot[0], band), 1)) {
      route(held_at, slot[0]);
      continue;
    }
    int held = 0;
    for (;;) {
      if (n - i < 8) {
        finish_step(slot[held], 0, r + held_at);
        finish_step(slot[held], 1, r + held_at);
        break;
      }
      const bool clean =
          finish_and_start<InRegister>(slot[held], r + held_at, a + i, b + i, slot[held ^ 1], band);
      held ^= 1;
      held_at = i;
      i += 8;
      if (!__builtin_expect(clean, 1)) {
        route(held_at, slot[held]);
        break;
      }
    }
  }
  walk_from<Blocks<4>, Elements>(n, i, [&](auto unit) {
    if constexpr (decltype(unit)::max == 4) {
      Eight g;
      sums_of(a + unit.begin, b + unit.begin, g, 0);
      sums_of(a + unit.begin, b + unit.begin, g, 1);
      seeds_of(g, 0);
      if (plain_step(g, 0, band)) {
        finish_step(g, 0, r + unit.begin);
      } else {
        flags.take_back();
        one_by_one(unit.begin);
        flags.mark();
      }
    } else {
      r[unit.begin] = hypot_element_ha<Flush>(a[unit.begin], b[unit.begin]);
    }
  });
}

}  // namespace

extern "C" void qor_zam_kernel_dHypot_HA(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    // Under flush-to-zero the narrower band and window keep the seed's square
    // and the low part of the sum normal. From 24 elements the eights go
    // through the pipeline; below, at most two eights are held steps.
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0) {
      if (n < 24) hypot_ha_kernel<false, true>(n, a, b, r, flags);
      else hypot_ha_kernel<true, true>(n, a, b, r, flags);
    } else {
      if (n < 24) hypot_ha_kernel<false, false>(n, a, b, r, flags);
      else hypot_ha_kernel<true, false>(n, a, b, r, flags);
    }
  });
}
