// Double hypotenuse r[i] = sqrt(a[i]^2 + b[i]^2) without undue overflow or
// underflow. No element is ever reported.
//
// High accuracy: the sum of squares almost exactly from split parts, then the
// inverse square-root seed with a degree-5 correction; elements outside
// [2^-500, 2^511] are rescaled by their own routine. Low accuracy and
// enhanced performance: the plain sum of squares and a single-precision seed
// corrected by a degree-4 or degree-2 series; sums outside [2^-67, 2^66)
// go to a routine that rescales, splits and takes the square root from a
// 512-entry seed table with three coupled Newton steps.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <nmmintrin.h>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/pipelined.h"
#include "vm/core/loops/settle.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/pow/pow_common.h"
#include "vm/kernels/pow/pow_tables.h"
#include "vm/xprec/xprec_tables.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::pow_tables;
struct HypotConstants {
  uint64_t split_mask = 0xFFFFC00000000000ull;  // sign, exponent, 6 leading fraction bits
  uint32_t split_gap = 0x00600000u;
  uint32_t window_low = 0x20B00000u, window_high = 0x5FE00000u;  // 2^-500 .. 2^511
  int32_t plain_low = 0x3BC00000, plain_high = 0x44100000;       // S in [2^-67, 2^66)
  // Coefficients of e..e^5 in (1+e)^(-1/2) - 1.
  double s1 = -0.5, s2 = 0.375, s3 = -0.3125, s4 = 0.2734375, s5 = -0.24609375;
  double dekker = 134217729.0;  // 2^27 + 1
  double parity_factor[2] = {1.0, 2.0};
};
constexpr HypotConstants kHy;

inline double abs_of(double x) { return from_bits(bits(x) & 0x7FFFFFFFFFFFFFFFull); }
inline uint32_t abs_high(double x) { return high_word(x) & 0x7FFFFFFFu; }
// A NaN whose quiet bit is clear. Against an infinity it still gives a NaN
// (its quiet form, raising invalid): only a quiet NaN gives way to the
// infinity.
inline bool is_signalling(double x) {
  return (bits(x) & 0x7FF8000000000000ull) == 0x7FF0000000000000ull && (bits(x) & 0x000FFFFFFFFFFFFFull) != 0;
}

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

double hypot_element_ha(double a, double b) {
  double u = 1.0;
  const uint32_t ha = abs_high(a), hb = abs_high(b);
  const bool in_window = ha > kHy.window_low && ha < kHy.window_high && hb > kHy.window_low && hb < kHy.window_high;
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
  return ((parts.pys + parts.ly) * u) + parts.hy * u;
}

// ---- Routine of the low-accuracy and enhanced-performance kernels ----------------------------
inline void dekker_split(double v, double& hi, double& lo) {
  const double t = kHy.dekker * v;
  hi = t - (t - v);
  lo = v - hi;
}

}  // namespace

extern "C" int32_t qor_zam_kernel_dHypot_callout(const double* pa, const double* pb, double* r) {
  const double a = *pa, b = *pb;
  const uint32_t ea = exponent_field(a), eb = exponent_field(b);
  if (ea == 0x7FF) {
    const bool a_inf = (bits(a) & 0x000FFFFFFFFFFFFFull) == 0;
    const bool b_inf = eb == 0x7FF && (bits(b) & 0x000FFFFFFFFFFFFFull) == 0;
    const bool b_nan = eb == 0x7FF && !b_inf;
    if (a_inf) *r = is_signalling(b) ? b * b : a * a;
    else if (b_inf) *r = is_signalling(a) ? a * a : b * b;
    else if (b_nan) *r = pinned::mul(a, b);
    else *r = a * a;
    return 0;
  }
  if (eb == 0x7FF) {
    *r = b * b;
    return 0;
  }
  if (a == 0.0 && b == 0.0) {
    *r = 0.0;
    return 0;
  }
  const double A = abs_of(a), B = abs_of(b);
  double M = A, m = B;
  if (B > A) {
    M = B;
    m = A;
  }
  const uint32_t E = exponent_field(M);
  double s, u;
  if (E >= 25) {
    s = power_of_two_field(2048u - E);  // 2^(1025 - E)
    u = power_of_two_field(E - 2u);     // 2^(E - 1025)
  } else {
    s = power_of_two_field(2025u - E);  // 2^(1002 - E)
    u = power_of_two_field(E + 21u);    // 2^(E - 1002)
  }
  M = M * s;
  m = m * s;
  double hM, lM, hm = 0.0, lm = m;
  dekker_split(M, hM, lM);
  const int32_t exponent_gap = static_cast<int32_t>(exponent_field(M)) - static_cast<int32_t>(exponent_field(m));
  if (exponent_gap <= 6 && exponent_gap >= -6) dekker_split(m, hm, lm);
  const double H = hM * hM + hm * hm;
  const double T = (lM * (M + hM) + m * lm) + hm * lm;
  const double S = H + T;

  // S = v * 2^k2 with k2 even and v in [1, 4); the seed table by parity and
  // the 8 leading fraction bits.
  const int32_t k = static_cast<int32_t>(exponent_field(S)) - 1023;
  const int32_t parity = k & 1;
  const int32_t k2 = k - parity;
  const double v = from_bits((bits(S) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull) * kHy.parity_factor[parity];
  const double g0 = xprec_detail::sqrt_seed[256 * parity + static_cast<int32_t>((bits(S) >> 44) & 0xFFu)];
  double g = g0 * v;
  double h = 0.5 * g0;
  for (int step = 0; step < 3; ++step) {
    const double t = 0.5 - g * h;
    g = g + t * g;
    h = h + t * h;
  }
  double gh, gl;
  dekker_split(g, gh, gl);
  const double down = power_of_two_field(static_cast<uint32_t>(1023 - k2));
  const double d = ((((H * down - gh * gh) - (2.0 * gh) * gl) - gl * gl) + T * down) * h;
  *r = ((g + d) * power_of_two_field(static_cast<uint32_t>(1023 + k2 / 2))) * u;
  return 0;
}

namespace {

// ---- Packed pairs ------------------------------------------------------------------------
// The lane formulas of the kernels below on packed pairs: the same operations
// in the same order, so every lane gets the bits of its scalar form.
inline __m128d splat(double c) { return _mm_set1_pd(c); }
inline __m128d abs_pair(__m128d v) {
  return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
}
// The high 32 bits of two pairs, lanes 0..3.
inline __m128i high_words4(__m128d v01, __m128d v23) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(v01), _mm_castpd_ps(v23), _MM_SHUFFLE(3, 1, 3, 1)));
}

// Low accuracy and enhanced performance, four lanes: the results and a mask
// of the lanes whose sum of squares is inside the plain range.
template <bool Enhanced>
inline int hypot_plain4(const double* a, const double* b, double* out) {
  const __m128d x01 = _mm_loadu_pd(a), x23 = _mm_loadu_pd(a + 2);
  const __m128d y01 = _mm_loadu_pd(b), y23 = _mm_loadu_pd(b + 2);
  const __m128d S01 = _mm_add_pd(_mm_mul_pd(x01, x01), _mm_mul_pd(y01, y01));
  const __m128d S23 = _mm_add_pd(_mm_mul_pd(x23, x23), _mm_mul_pd(y23, y23));
  const __m128 estimate = _mm_rsqrt_ps(_mm_movelh_ps(_mm_cvtpd_ps(S01), _mm_cvtpd_ps(S23)));
  const __m128d seed01 = _mm_cvtps_pd(estimate);
  const __m128d seed23 = _mm_cvtps_pd(_mm_movehl_ps(estimate, estimate));
  auto finish = [](__m128d S, __m128d seed) {
    const __m128d e = _mm_sub_pd(_mm_mul_pd(_mm_mul_pd(seed, seed), S), splat(1.0));
    __m128d q;
    if constexpr (Enhanced) {
      q = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(splat(kHy.s2), e), splat(kHy.s1)), e);
    } else {
      q = _mm_add_pd(_mm_mul_pd(splat(kHy.s4), e), splat(kHy.s3));
      q = _mm_add_pd(_mm_mul_pd(q, e), splat(kHy.s2));
      q = _mm_add_pd(_mm_mul_pd(q, e), splat(kHy.s1));
      q = _mm_mul_pd(q, e);
    }
    return _mm_add_pd(_mm_mul_pd(S, seed), _mm_mul_pd(_mm_mul_pd(q, seed), S));
  };
  _mm_storeu_pd(out, finish(S01, seed01));
  _mm_storeu_pd(out + 2, finish(S23, seed23));
  // High words in [plain_low, plain_high) by one signed comparison: adding
  // 2^31 - plain_low takes that range to the lowest signed values, below
  // INT32_MIN + (plain_high - plain_low), and every other high word above.
  const __m128i moved = _mm_add_epi32(high_words4(S01, S23),
                                      _mm_set1_epi32(static_cast<int32_t>(0x80000000u - kHy.plain_low)));
  const __m128i outside = lanes_above(moved, INT32_MIN + (kHy.plain_high - kHy.plain_low) - 1);
  return _mm_movemask_ps(_mm_castsi128_ps(outside)) ^ 0xF;
}

// The sums of squares of arguments beyond 2^512 overflow (and the seed of
// a sum beyond the float range overflows, an infinite sum gives 0*inf):
// such lanes leave the plain path, and the flags their formula raised are
// cleared before the routine (see settle::FlagLedger).
template <bool Enhanced>
void hypot_plain_kernel(int32_t n, const double* a, const double* b, double* r, RoutineFlags& flags) {
  auto lane = [](double x, double y, double& out) {
    const double S = x * x + y * y;
    const double seed = static_cast<double>(reciprocal_sqrt_estimate(static_cast<float>(S)));
    const double e = (seed * seed) * S - 1.0;
    double q;
    if constexpr (Enhanced) q = (kHy.s2 * e + kHy.s1) * e;
    else q = (((kHy.s4 * e + kHy.s3) * e + kHy.s2) * e + kHy.s1) * e;
    out = S * seed + (q * seed) * S;
    const int32_t h = static_cast<int32_t>(high_word(S));
    return h >= kHy.plain_low && h < kHy.plain_high;
  };
  const auto reporter = qor_vm::settle::through_reporter(qor_zam_kernel_dHypot_callout, a, b, r, qor_vm::names::dHypot);
  const auto policy = qor_vm::settle::taking_back(reporter, flags);
  qor_vm::loops::walk<qor_vm::loops::Blocks<16>, qor_vm::loops::Elements>(n, by_unit<16>(
      [&](int32_t i) {
        double out[16];
        uint32_t inside = 0;
        for (int k = 0; k < 16; k += 4)
          inside |= static_cast<uint32_t>(hypot_plain4<Enhanced>(a + i + k, b + i + k, out + k)) << k;
        const uint32_t flagged = inside ^ 0xFFFFu;
        if (flagged != 0) {
          double x[16], y[16];
          for (int k = 0; k < 16; ++k) {
            x[k] = a[i + k];
            y[k] = b[i + k];
          }
          qor_vm::for_each_lane(flagged, [&](int32_t k) { policy.fix(i + k, x[k], y[k], out[k]); });
        }
        for (int k = 0; k < 16; k += 2) _mm_storeu_pd(r + i + k, _mm_loadu_pd(out + k));
      },
      [&](int32_t i) {
        const double x = a[i], y = b[i];
        double value;
        if (lane(x, y, value)) r[i] = value;
        else policy.fix(i, x, y, r[i]);
      }));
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
// at most -0x00200001, and every other high word above them.
inline __m128i odd_lanes(__m128d S01, __m128d S23) {
  const __m128i moved = _mm_add_epi32(high_words4(S01, S23), _mm_set1_epi32(0x7FF00000));
  return lanes_above(moved, -0x00200001);
}

// Eight elements as four pairs, up to their seeds: the parts and sums of
// squares and the seeds of pair j at index j.
struct Eight {
  __m128d H[4], L[4], S[4], y[4];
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
inline bool plain_step(const Eight& g, int k) {
  return _mm_movemask_ps(_mm_castsi128_ps(odd_lanes(g.S[2 * k], g.S[2 * k + 1]))) == 0;
}
inline bool plain_eight(const Eight& g) {
  const __m128i odd = _mm_or_si128(odd_lanes(g.S[0], g.S[1]), odd_lanes(g.S[2], g.S[3]));
  return _mm_movemask_ps(_mm_castsi128_ps(odd)) == 0;
}

inline bool start_eight(const double* a, const double* b, Eight& g) {
  for (int j = 0; j < 4; ++j) sums_of(a, b, g, j);
  seeds_of(g, 0);
  seeds_of(g, 2);
  return plain_eight(g);
}

inline SumOfSquaresPair pair_of(const Eight& g, int j) { return {g.H[j], g.L[j], g.S[j]}; }

inline void finish_step(const Eight& g, int k, double* r) {
  for (int j = 2 * k; j < 2 * k + 2; ++j) _mm_storeu_pd(r + 2 * j, root_pair(pair_of(g, j), g.y[j]));
}

// The roots of the held eight, stored at r, interleaved with the sums and
// seeds of the next eight at a and b: the operations of finish_step and
// start_eight, placed so that the waiting chains of the held pairs' series
// have the independent work of the next pairs' sums beside them (the
// processor's scheduler holds few waiting operations). Whether the next
// eight's sums are all normal.
inline bool finish_and_start(const Eight& held, double* r, const double* a, const double* b, Eight& next) {
  __m128d e[4], p[4];
  for (int j = 0; j < 4; ++j) e[j] = seed_error_pair(pair_of(held, j), held.y[j]);
  sums_of(a, b, next, 0);
  for (int j = 0; j < 4; ++j) p[j] = series_term<0>(e[j], e[j]);
  sums_of(a, b, next, 1);
  for (int j = 0; j < 4; ++j) p[j] = series_term<1>(p[j], e[j]);
  sums_of(a, b, next, 2);
  for (int j = 0; j < 4; ++j) p[j] = series_term<2>(p[j], e[j]);
  sums_of(a, b, next, 3);
  for (int j = 0; j < 4; ++j) p[j] = series_term<3>(p[j], e[j]);
  seeds_of(next, 0);
  for (int j = 0; j < 4; ++j) p[j] = series_term<4>(p[j], e[j]);
  seeds_of(next, 2);
  for (int j = 0; j < 4; ++j) _mm_storeu_pd(r + 2 * j, root_from_series(pair_of(held, j), held.y[j], p[j]));
  return plain_eight(next);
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
void hypot_ha_kernel(int32_t n, const double* a, const double* b, double* r, RoutineFlags& flags) {
  using namespace qor_vm::loops;
  auto one_by_one = [&](int32_t i) {
    for (int k = 0; k < 4; ++k) r[i + k] = hypot_element_ha(a[i + k], b[i + k]);
  };
  auto route = [&](int32_t i, const Eight& g) {
    flags.take_back();
    for (int k = 0; k < 2; ++k) {
      if (plain_step(g, k)) finish_step(g, k, r + i);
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
    if (!__builtin_expect(start_eight(a + held_at, b + held_at, slot[0]), 1)) {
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
      const bool clean = finish_and_start(slot[held], r + held_at, a + i, b + i, slot[held ^ 1]);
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
      if (plain_step(g, 0)) {
        finish_step(g, 0, r + unit.begin);
      } else {
        flags.take_back();
        one_by_one(unit.begin);
        flags.mark();
      }
    } else {
      r[unit.begin] = hypot_element_ha(a[unit.begin], b[unit.begin]);
    }
  });
}

}  // namespace

extern "C" void qor_zam_kernel_dHypot_HA(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    hypot_ha_kernel(n, a, b, r, flags);
  });
}

extern "C" void qor_zam_kernel_dHypot_LA(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    hypot_plain_kernel<false>(n, a, b, r, flags);
  });
}

extern "C" void qor_zam_kernel_dHypot_EP(int32_t n, const double* a, const double* b, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    hypot_plain_kernel<true>(n, a, b, r, flags);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    // Both arguments below the normal range: the subnormal results are
    // rounded twice in the rescaled paths.
    {.slots = acc::kAllSlots, .ulps = 1.0, .lo = 0, .hi = 0x1p-1022 - 0x1p-1074},
    {acc::kLA, 1.98},
    {acc::kHA, 0.75},
    {acc::kEP, 3.66e+05},
};
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{-0x1p1023, 0x1p1023}, {-0x1p1023, 0x1p1023}}, 1000000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(d, Hypot, kAccuracyBounds, {}, kAccuracySweeps, {})
QOR_VM_FAMILY(d, Hypot, BINARY, qor_zam_kernel_dHypot_LA, qor_zam_kernel_dHypot_HA,
              qor_zam_kernel_dHypot_EP, 7.0f, 28.35f, 5.0f)
