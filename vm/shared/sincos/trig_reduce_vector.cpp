// The reduction of large doubles modulo pi/2, several elements a step.
//
// The arithmetic is the one-element routine's (trig_reduce_large.cpp,
// trig_cores.h), operation for operation, on two lanes a vector:
//   e <= 1045: N from |x| 4/pi, k = 2N subtracted with pi/4 in four parts;
//   1046 <= e <= 1052: the same with five parts;
//   e >= 1053: |x| 4/pi modulo 8 from sixteen products with the 25-bit
//     digits of 2/pi, the fraction carried with its error terms, times pi/4.
// Only the lane-dependent pieces differ from the one-lane code: each lane
// reads its own nine digits (two 16-byte loads per pair of digits), and the
// low bits of the leading sum are cleared with one shift per lane. The digit
// regime's last steps are the one-lane code's own (fraction_times_quarter_pi).
// The vectors of a step are independent and their chains long: scheduling
// before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/shared/sincos/trig_reduce_vector.h"

#include <emmintrin.h>
#include <smmintrin.h>

#include <cstdint>

#include "vm/shared/sincos/trig_cores.h"
#include "vm/shared/sincos/trig_reduce_tables.h"

namespace qor_vm::trig_reduce_vector {
namespace {

using namespace qor_vm::trig_cores;

// Vectors of two lanes per step; a regime's elements are taken 2 kStep at a
// time.
constexpr int32_t kStep = 4;

inline __m128i as_int(U2 u) { return reinterpret_cast<__m128i>(u); }
inline U2 as_words(__m128i v) { return reinterpret_cast<U2>(v); }

// The quadrant (sign applied to n, modulo 4) and the sign word of each lane.
inline U2 quadrant_of(U2 n, U2 sign) {
  const U2 negative = as_unsigned(as_signed(sign) != 0);
  return ((n ^ negative) - negative) & 3u;
}

// ---- Four and five parts of pi/4 ------------------------------------------------------------
struct PartsStart {
  D2 a, m;
  U2 n, sign;
};

inline PartsStart parts_start(D2 x) {
  const U2 abs_bits = bits(x) & kAbsMask;
  PartsStart s;
  s.sign = bits(x) & kSignBit;
  s.a = as_value<D2>(abs_bits);
  const D2 y = s.a * kReduce.four_over_pi;
  const D2 f = _mm_floor_pd(y);
  const U2 whole = bits(f + 4503599627370496.0) & 0xFFFFFFFFu;
  s.m = choose(as_signed(whole & 1u) != 0, f + 1.0, f);
  s.n = (whole + 1u) >> 1;
  return s;
}

// The signed remainder h + l as its rounded sum and the sum's error.
inline void parts_finish(const PartsStart& s, D2 H, D2 L, D2& r0, D2& r1, U2& q) {
  const D2 h = as_value<D2>(bits(H) ^ s.sign);
  const D2 l = as_value<D2>(bits(L) ^ s.sign);
  r0 = h + l;
  r1 = (h - r0) + l;
  q = quadrant_of(s.n, s.sign);
}

inline void four_parts(D2 x, D2& r0, D2& r1, U2& q) {
  const PartsStart s = parts_start(x);
  const D2 m = s.m;
  D2 H, L;
  minus_four_parts(s.a, m, H, L);
  parts_finish(s, H, L, r0, r1, q);
}

inline void five_parts(D2 x, D2& r0, D2& r1, U2& q) {
  const PartsStart s = parts_start(x);
  const D2 m = s.m;
  D2 H, L;
  minus_five_parts(s.a, m, H, L);
  parts_finish(s, H, L, r0, r1, q);
}

// ---- Digits of 2/pi ---------------------------------------------------------------------------
// Digits j + m, m = 0 .. 8, of each lane: lane 0's digit in the low half.
inline void digits_of(U2 j, D2 (&T)[9]) {
  const double* p = trig_tables::ZamTrigTwoOverPiChunks + j[0];
  const double* q = trig_tables::ZamTrigTwoOverPiChunks + j[1];
#pragma GCC unroll 5
  for (int m = 0; m < 9; m += 2) {
    const D2 a = _mm_loadu_pd(p + m);
    const D2 b = _mm_loadu_pd(q + m);
    T[m] = _mm_unpacklo_pd(a, b);
    if (m + 1 < 9) T[m + 1] = _mm_unpackhi_pd(a, b);
  }
}

// The word with its low `count` bits cleared, count per lane.
inline U2 low_cleared(U2 word, U2 count) {
  const __m128i ones = _mm_set1_epi64x(-1);
  const __m128i c = as_int(count);
  const __m128i low = _mm_sll_epi64(ones, c);
  const __m128i high = _mm_sll_epi64(ones, _mm_unpackhi_epi64(c, c));
  return word & as_words(_mm_blend_epi16(low, high, 0xF0));
}

inline void digits(D2 x, D2& r0, D2& r1, U2& q) {
  const U2 abs_bits = bits(x) & kAbsMask;
  const U2 sign = bits(x) & kSignBit;
  const U2 e = abs_bits >> 52;
  const D2 X = as_value<D2>(abs_bits - (uint64_t{200} << 52));
  const D2 Xhi = as_value<D2>(bits(X) & ~((uint64_t{1} << 27) - 1));
  const D2 Xlo = X - Xhi;
  const U2 j = mul32(e - 1052u, U2{} + 83886u) >> 21;
  const U2 d = (e - 1052u) - mul32(j, U2{} + 25u);
  D2 T[9];
  digits_of(j, T);
  D2 lo[8], hi[9];
#pragma GCC unroll 8
  for (int m = 0; m < 8; ++m) lo[m] = Xlo * T[m];
#pragma GCC unroll 8
  for (int m = 1; m <= 8; ++m) hi[m] = Xhi * T[m];

  // The leading whole part, a multiple of 8, dropped.
  const D2 s = lo[0] + hi[1];
  const D2 e1 = (lo[0] - s) + hi[1];
  const D2 M = as_value<D2>(low_cleared(bits(s + e1), (U2{} + 38u) - d));
  const D2 A0 = s - M;
  const D2 S1 = A0 + lo[1];
  const D2 e2 = (A0 - S1) + lo[1];
  const D2 S2 = S1 + hi[2];
  const D2 e3 = (S1 - S2) + hi[2];
  D2 Ec = e3 + (e2 + e1);

  // The integer part and the fraction W around the even integer k.
  const D2 Vsum = ((S2 + Ec) + lo[2]) + hi[3];
  const D2 I = _mm_round_pd(Vsum, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const U2 whole = bits(I + 4503599627370496.0) & 0xFFFFFFFFu;
  D2 W = S2 - I;
  const D2 sum = W + Ec;
  Ec = (W - sum) + Ec;
  W = sum;
  W = W - choose(as_signed(whole & 1u) != 0, D2{} + 1.0, D2{});
  D2 hi_out, lo_out;
  fraction_times_quarter_pi(W, Ec, lo, hi, hi_out, lo_out);
  const D2 total = hi_out + lo_out;
  const D2 tail = (hi_out - total) + lo_out;
  r0 = as_value<D2>(bits(total) ^ sign);
  r1 = as_value<D2>(bits(tail) ^ sign);
  q = quadrant_of((whole + 1u) >> 1, sign);
}

// ---- Regimes ----------------------------------------------------------------------------------
enum Regime : uint32_t { kFourParts, kFiveParts, kDigits };

inline Regime regime_of(double x) {
  const uint64_t e = (bits(x) & kAbsMask) >> 52;
  return e >= 1053 ? kDigits : (e >= 1046 ? kFiveParts : kFourParts);
}

template <Regime R>
inline void reduce_as(D2 x, D2& p0, D2& p1, U2& q) {
  if constexpr (R == kDigits) {
    digits(x, p0, p1, q);
  } else if constexpr (R == kFiveParts) {
    five_parts(x, p0, p1, q);
  } else {
    four_parts(x, p0, p1, q);
  }
}

// The quadrants of two lanes as 32-bit words.
inline void store_quadrants(uint32_t* at, U2 q) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_shuffle_epi32(as_int(q), 0x08));
}

// n elements of regime R: kStep vectors a step, then pairs, then an odd
// last element in both lanes of a vector.
template <Regime R>
void reduce_regime(int32_t n, const double* x, double* r0, double* r1, uint32_t* quadrant) {
  constexpr int32_t step = 2 * kStep;
  int32_t e = 0;
  for (; n - e >= step; e += step) {
    D2 p0[kStep], p1[kStep];
    U2 q[kStep];
#pragma GCC unroll 4
    for (int32_t k = 0; k < kStep; ++k) reduce_as<R>(_mm_loadu_pd(x + e + 2 * k), p0[k], p1[k], q[k]);
#pragma GCC unroll 4
    for (int32_t k = 0; k < kStep; ++k) {
      _mm_storeu_pd(r0 + e + 2 * k, p0[k]);
      _mm_storeu_pd(r1 + e + 2 * k, p1[k]);
      store_quadrants(quadrant + e + 2 * k, q[k]);
    }
  }
  for (; n - e >= 2; e += 2) {
    D2 p0, p1;
    U2 q;
    reduce_as<R>(_mm_loadu_pd(x + e), p0, p1, q);
    _mm_storeu_pd(r0 + e, p0);
    _mm_storeu_pd(r1 + e, p1);
    store_quadrants(quadrant + e, q);
  }
  if (e < n) {
    D2 p0, p1;
    U2 q;
    reduce_as<R>(_mm_set1_pd(x[e]), p0, p1, q);
    r0[e] = p0[0];
    r1[e] = p1[0];
    quadrant[e] = static_cast<uint32_t>(q[0]);
  }
}

template <Regime R>
void reduce_gathered(int32_t n, const int32_t* at, const double* x, double* r0, double* r1,
                     uint32_t* quadrant) {
  constexpr int32_t kMax = 64;
  double xs[kMax], p0[kMax], p1[kMax];
  uint32_t q[kMax];
  for (int32_t k = 0; k < n; ++k) xs[k] = x[at[k]];
  reduce_regime<R>(n, xs, p0, p1, q);
  for (int32_t k = 0; k < n; ++k) {
    r0[at[k]] = p0[k];
    r1[at[k]] = p1[k];
    quadrant[at[k]] = q[k];
  }
}

}  // namespace

// Up to 64 elements at a time: the elements of each regime gathered and
// reduced together, or reduced in place when all are of one regime.
void reduce_large(int32_t count, const double* x, double* r0, double* r1, uint32_t* quadrant) {
  constexpr int32_t kChunk = 64;
  // Each step advances by what it took, so the index never passes count.
  for (int32_t base = 0, m = 0; base < count; base += m) {
    m = count - base < kChunk ? count - base : kChunk;
    const double* xb = x + base;
    int32_t at[3][kChunk];
    int32_t length[3] = {0, 0, 0};
    for (int32_t k = 0; k < m; ++k) {
      const Regime regime = regime_of(xb[k]);
      at[regime][length[regime]++] = k;
    }
    double* p0 = r0 + base;
    double* p1 = r1 + base;
    uint32_t* q = quadrant + base;
    if (length[kDigits] == m) {
      reduce_regime<kDigits>(m, xb, p0, p1, q);
    } else if (length[kFourParts] == m) {
      reduce_regime<kFourParts>(m, xb, p0, p1, q);
    } else if (length[kFiveParts] == m) {
      reduce_regime<kFiveParts>(m, xb, p0, p1, q);
    } else {
      if (length[kFourParts] > 0) reduce_gathered<kFourParts>(length[kFourParts], at[kFourParts], xb, p0, p1, q);
      if (length[kFiveParts] > 0) reduce_gathered<kFiveParts>(length[kFiveParts], at[kFiveParts], xb, p0, p1, q);
      if (length[kDigits] > 0) reduce_gathered<kDigits>(length[kDigits], at[kDigits], xb, p0, p1, q);
    }
  }
}

}  // namespace qor_vm::trig_reduce_vector
