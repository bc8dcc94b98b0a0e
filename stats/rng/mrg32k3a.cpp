// MRG32K3A: two order-3 linear recurrences modulo primes just below 2^32,
// combined by difference. Skip-ahead through powers of the recurrence matrices;
// no leapfrog.
#include <nmmintrin.h>

#include "stats/rng/rng_internal.h"

namespace {

using namespace qor_rng;

struct JoxMrg32k3aState {
  uint32_t x1[3];  // component 1, oldest first
  uint32_t x2[3];  // component 2, oldest first
};
static_assert(sizeof(JoxMrg32k3aState) == 24);

constexpr uint64_t kM1 = 4294967087u;  // 2^32 - 209
constexpr uint64_t kM2 = 4294944443u;  // 2^32 - 22853
constexpr double kScale = 2.328306549837829e-10;  // nearest double to 1/m1

// Coefficients (newest, middle, oldest) for the skip-ahead matrices.
constexpr uint32_t kSkipCoefficients1[3] = {0, 1403580u, 4294156359u};
constexpr uint32_t kSkipCoefficients2[3] = {527612u, 0, 4293573854u};

// Residue of a non-negative 64-bit sum: two folds of the bits above 2^32
// (2^32 = d mod m) leave a value below 2m.
template <uint64_t M>
inline uint64_t reduce(uint64_t v) {
  constexpr uint64_t d = (uint64_t{1} << 32) - M;
  v = (v & 0xffffffffu) + static_cast<uint64_t>(static_cast<uint32_t>(v >> 32)) * d;
  v = (v & 0xffffffffu) + static_cast<uint64_t>(static_cast<uint32_t>(v >> 32)) * d;
  return v >= M ? v - M : v;
}

// One step of each component from its three values (oldest first); the
// additive constants are multiples of the modulus that keep the sums positive.
inline uint64_t step1(uint64_t u0, uint64_t u1) {
  return reduce<kM1>(1403580u * u1 + 3482050076509336u - 810728u * u0);
}
inline uint64_t step2(uint64_t u0, uint64_t u2) {
  return reduce<kM2>(527612u * u2 + 5886603609186927u - 1370589u * u0);
}
// The value 16 steps after u0, from u0, u1, u2.
inline uint64_t jump1(uint32_t u0, uint32_t u1, uint32_t u2) {
  return reduce<kM1>(uint64_t{736416029u} * u0 + uint64_t{342112271u} * u2 + 5725839611166564869u -
                     uint64_t{1333150987u} * u1);
}
inline uint64_t jump2(uint32_t u0, uint32_t u1, uint32_t u2) {
  return reduce<kM2>(uint64_t{818368950u} * u0 + 5397758229567443030u -
                     (uint64_t{504169876u} * u1 + uint64_t{752600334u} * u2));
}

inline uint32_t combine(uint64_t p1, uint64_t p2) {
  int64_t z = static_cast<int64_t>(p1) - static_cast<int64_t>(p2);
  if (z < 0) z += static_cast<int64_t>(kM1);
  return static_cast<uint32_t>(z);
}

// The same arithmetic on two 64-bit lanes at a time, with unsigned 32x32-bit
// products; every lane holds a value below 2^32 (below 2^34 inside a fold).
template <uint64_t M>
inline __m128i reduce_lanes(__m128i v) {
  const __m128i d = _mm_set1_epi64x(static_cast<int64_t>((uint64_t{1} << 32) - M));
  const __m128i low32 = _mm_set1_epi64x(0xffffffff);
  v = _mm_add_epi64(_mm_and_si128(v, low32), _mm_mul_epu32(_mm_srli_epi64(v, 32), d));
  v = _mm_add_epi64(_mm_and_si128(v, low32), _mm_mul_epu32(_mm_srli_epi64(v, 32), d));
  const __m128i too_big = _mm_cmpgt_epi64(v, _mm_set1_epi64x(static_cast<int64_t>(M - 1)));
  return _mm_sub_epi64(v, _mm_and_si128(too_big, _mm_set1_epi64x(static_cast<int64_t>(M))));
}
inline __m128i jump1_lanes(__m128i u0, __m128i u1, __m128i u2) {
  __m128i v = _mm_add_epi64(_mm_mul_epu32(u0, _mm_set1_epi64x(736416029)),
                            _mm_mul_epu32(u2, _mm_set1_epi64x(342112271)));
  v = _mm_add_epi64(v, _mm_set1_epi64x(static_cast<int64_t>(5725839611166564869u)));
  v = _mm_sub_epi64(v, _mm_mul_epu32(u1, _mm_set1_epi64x(1333150987)));
  return reduce_lanes<kM1>(v);
}
inline __m128i jump2_lanes(__m128i u0, __m128i u1, __m128i u2) {
  __m128i v = _mm_add_epi64(_mm_mul_epu32(u0, _mm_set1_epi64x(818368950)),
                            _mm_set1_epi64x(static_cast<int64_t>(5397758229567443030u)));
  v = _mm_sub_epi64(v, _mm_add_epi64(_mm_mul_epu32(u1, _mm_set1_epi64x(504169876)),
                                     _mm_mul_epu32(u2, _mm_set1_epi64x(752600334))));
  return reduce_lanes<kM2>(v);
}
inline __m128i combine_lanes(__m128i p1, __m128i p2) {
  const __m128i z = _mm_sub_epi64(p1, p2);
  const __m128i negative = _mm_cmpgt_epi64(_mm_setzero_si128(), z);
  return _mm_add_epi64(z, _mm_and_si128(negative, _mm_set1_epi64x(static_cast<int64_t>(kM1))));
}
// Two combined values (below 2^32, one per 64-bit lane) as exact doubles: the
// value in the low mantissa bits of 2^52, minus 2^52.
inline __m128d lanes_to_double(__m128i z) {
  const __m128i two52_bits = _mm_set1_epi64x(0x4330000000000000);
  const __m128d two52 = _mm_set1_pd(4503599627370496.0);
  return _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(z, two52_bits)), two52);
}

// Runs n steps: emit(index, value) for single steps, emit_pair(index, lanes)
// for two consecutive combined values of the block path.
template <typename Emit, typename EmitPair>
void mrg_run(JoxMrg32k3aState* state, int32_t n, Emit emit, EmitPair emit_pair) {
  if (n <= 0) return;
  uint64_t a0 = state->x1[0], a1 = state->x1[1], a2 = state->x1[2];
  uint64_t b0 = state->x2[0], b1 = state->x2[1], b2 = state->x2[2];
  int32_t i = 0;
  if (n >= 16) {
    // The last 16 values of each component, and room for two of the next block.
    alignas(16) uint64_t ring1[18], ring2[18];
    for (; i < 16; ++i) {
      uint64_t p1 = step1(a0, a1), p2 = step2(b0, b2);
      a0 = a1, a1 = a2, a2 = p1;
      b0 = b1, b1 = b2, b2 = p2;
      ring1[i] = p1;
      ring2[i] = p2;
      emit(i, combine(p1, p2));
    }
    const int32_t blocked_end = n / 16 * 16;
    for (; i < blocked_end; i += 16) {
      // Pairs 0 to 6 depend only on the previous block; pair 7 (entries 14
      // and 15) also on the new entries 0 and 1.
      __m128i next1[8], next2[8];
      for (int p = 0; p < 7; ++p) {
        const uint64_t* u1 = ring1 + 2 * p;
        const uint64_t* u2 = ring2 + 2 * p;
        next1[p] = jump1_lanes(_mm_load_si128(reinterpret_cast<const __m128i*>(u1)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(u1 + 1)),
                               _mm_load_si128(reinterpret_cast<const __m128i*>(u1 + 2)));
        next2[p] = jump2_lanes(_mm_load_si128(reinterpret_cast<const __m128i*>(u2)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(u2 + 1)),
                               _mm_load_si128(reinterpret_cast<const __m128i*>(u2 + 2)));
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(ring1 + 16), next1[0]);
      _mm_store_si128(reinterpret_cast<__m128i*>(ring2 + 16), next2[0]);
      next1[7] = jump1_lanes(_mm_load_si128(reinterpret_cast<const __m128i*>(ring1 + 14)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring1 + 15)),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(ring1 + 16)));
      next2[7] = jump2_lanes(_mm_load_si128(reinterpret_cast<const __m128i*>(ring2 + 14)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring2 + 15)),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(ring2 + 16)));
      for (int p = 0; p < 8; ++p) {
        _mm_store_si128(reinterpret_cast<__m128i*>(ring1 + 2 * p), next1[p]);
        _mm_store_si128(reinterpret_cast<__m128i*>(ring2 + 2 * p), next2[p]);
        emit_pair(i + 2 * p, combine_lanes(next1[p], next2[p]));
      }
    }
    a0 = ring1[13], a1 = ring1[14], a2 = ring1[15];
    b0 = ring2[13], b1 = ring2[14], b2 = ring2[15];
  }
  for (; i < n; ++i) {
    uint64_t p1 = step1(a0, a1), p2 = step2(b0, b2);
    a0 = a1, a1 = a2, a2 = p1;
    b0 = b1, b1 = b2, b2 = p2;
    emit(i, combine(p1, p2));
  }
  state->x1[0] = static_cast<uint32_t>(a0);
  state->x1[1] = static_cast<uint32_t>(a1);
  state->x1[2] = static_cast<uint32_t>(a2);
  state->x2[0] = static_cast<uint32_t>(b0);
  state->x2[1] = static_cast<uint32_t>(b1);
  state->x2[2] = static_cast<uint32_t>(b2);
}

// 3x3 matrices of residues modulo m.
struct Matrix3 {
  uint64_t e[3][3];
};

Matrix3 multiply(const Matrix3& p, const Matrix3& q, uint64_t m) {
  Matrix3 r{};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      uint64_t sum = p.e[row][0] * q.e[0][col] % m;
      sum += p.e[row][1] * q.e[1][col] % m;
      if (sum >= m) sum -= m;
      sum += p.e[row][2] * q.e[2][col] % m;
      if (sum >= m) sum -= m;
      r.e[row][col] = sum;
    }
  }
  return r;
}

// The map of the real outputs (uniform_output): z (b - a) / m1 + a in double
// from the bounds widened to double, rounded once to Real.
struct MRG32K3AMap {
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    const double wide_a = a;
    const double s = (static_cast<double>(b) - wide_a) * kScale;
    const __m128d s2 = _mm_set1_pd(s), a2 = _mm_set1_pd(wide_a);
    mrg_run(
        state_of<JoxMrg32k3aState>(stream), n,
        [&](int32_t i, uint32_t z) { r[i] = static_cast<Real>(static_cast<double>(z) * s + wide_a); },
        [&](int32_t i, __m128i z) {
          const __m128d v = _mm_add_pd(_mm_mul_pd(lanes_to_double(z), s2), a2);
          if constexpr (sizeof(Real) == 8)
            _mm_storeu_pd(r + i, v);
          else
            _mm_storel_pi(reinterpret_cast<__m64*>(r + i), _mm_cvtpd_ps(v));
        });
    return JOX_RNG_STATUS_OK;
  }
};

}  // namespace

namespace qor_rng {

bool mrg32k3a_state_is_valid(const JoxStream* stream) {
  const auto* state = state_of<JoxMrg32k3aState>(stream);
  bool in_range = true;
  for (int k = 0; k < 3; ++k) in_range = in_range && state->x1[k] < kM1 && state->x2[k] < kM2;
  bool nonzero1 = (state->x1[0] | state->x1[1] | state->x1[2]) != 0;
  bool nonzero2 = (state->x2[0] | state->x2[1] | state->x2[2]) != 0;
  return in_range && nonzero1 && nonzero2;
}

}  // namespace qor_rng

extern "C" {

QOR_API void __joxiVect3PowMod(uint32_t* x, const uint32_t* c, uint32_t m, uint64_t k) {
  if (m == 0) return;  // no residues exist
  const uint64_t mod = m;
  Matrix3 result{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Matrix3 power{{{0, 1, 0}, {0, 0, 1}, {c[2] % mod, c[1] % mod, c[0] % mod}}};
  if (mod == 1) result = Matrix3{};
  for (; k != 0; k >>= 1) {
    if (k & 1) result = multiply(power, result, mod);
    if (k > 1) power = multiply(power, power, mod);
  }
  uint64_t v[3] = {x[0] % mod, x[1] % mod, x[2] % mod};
  for (int row = 0; row < 3; ++row) {
    uint64_t sum = result.e[row][0] * v[0] % mod;
    sum += result.e[row][1] * v[1] % mod;
    if (sum >= mod) sum -= mod;
    sum += result.e[row][2] * v[2] % mod;
    if (sum >= mod) sum -= mod;
    x[row] = static_cast<uint32_t>(sum);
  }
}

QOR_API int32_t __joxBRngMRG32K3AInitStream(int32_t method, JoxStream* stream, int32_t n,
                                            const uint32_t* params) {
  auto* state = state_of<JoxMrg32k3aState>(stream);
  switch (method) {
    case kMethodSeed: {
      uint32_t words[6] = {1, 1, 1, 1, 1, 1};
      int32_t count = n < 6 ? n : 6;
      for (int32_t k = 0; k < count; ++k) words[k] = params[k];
      for (int k = 0; k < 3; ++k) {
        if (words[k] >= kM1) words[k] = static_cast<uint32_t>(words[k] - kM1);
        if (words[3 + k] >= kM2) words[3 + k] = static_cast<uint32_t>(words[3 + k] - kM2);
      }
      if ((words[0] | words[1] | words[2]) == 0) words[0] = 1;
      if ((words[3] | words[4] | words[5]) == 0) words[3] = 1;
      std::memcpy(state->x1, words, 3 * sizeof(uint32_t));
      std::memcpy(state->x2, words + 3, 3 * sizeof(uint32_t));
      return JOX_RNG_STATUS_OK;
    }
    case kMethodSkipAhead: {
      uint64_t count = read_count64(params);
      __joxiVect3PowMod(state->x1, kSkipCoefficients1, static_cast<uint32_t>(kM1), count);
      __joxiVect3PowMod(state->x2, kSkipCoefficients2, static_cast<uint32_t>(kM2), count);
      return JOX_RNG_STATUS_OK;
    }
    default: return unsupported_method(method);
  }
}

QOR_API int32_t __joxiBRngMRG32K3A(JoxStream* stream, int32_t n, uint32_t* r) {
  mrg_run(
      state_of<JoxMrg32k3aState>(stream), n, [&](int32_t i, uint32_t z) { r[i] = z; },
      [&](int32_t i, __m128i z) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(r + i), _mm_shuffle_epi32(z, _MM_SHUFFLE(2, 0, 2, 0)));
      });
  return JOX_RNG_STATUS_OK;
}


}  // extern "C"

#define QOR_RNG_IN_mrg32k3a(...) __VA_ARGS__
#include "stats/rng/twins.h"
