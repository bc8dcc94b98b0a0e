// Double hypotenuse, high accuracy (the other kernels and the description of
// all three are in dhypot.cpp). The vectors of a block are independent and
// their dependency chains long: scheduling before register allocation
// interleaves them, and renaming registers after it lets the interleaved
// chains of a block reuse fewer registers back to back.
#pragma GCC optimize("schedule-insns", "sched-pressure", "rename-registers", "ira-loop-pressure")
#include <nmmintrin.h>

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
  // Indexed by a variable, the slots stay in memory, where the finishing
  // eight's parts are read as operands.
  Eight slot[2];
  int32_t i = 0;
  while (n - i >= 8) {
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
    // and the low part of the sum normal. Below 24 elements at most one eight
    // is finished beside the next one's start, and loading its coefficients
    // into registers costs more than the loads it saves.
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0) {
      if (n < 24) hypot_ha_kernel<false, true>(n, a, b, r, flags);
      else hypot_ha_kernel<true, true>(n, a, b, r, flags);
    } else {
      if (n < 24) hypot_ha_kernel<false, false>(n, a, b, r, flags);
      else hypot_ha_kernel<true, false>(n, a, b, r, flags);
    }
  });
}
