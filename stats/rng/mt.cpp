// Mersenne twisters MT19937 (624 words, period 2^19937 - 1) and MT2203 (6024
// members of 69 words, period 2^2203 - 1), both from one template.
//
// The block holds N consecutive untempered words of the sequence and `pos`
// counts those already delivered. Outputs take words from the block and
// regenerate it in place (the twist, four words at a time); tempering is
// applied only to what goes out. A request that runs past the block ends with
// a partial twist and a rotation, so that the block holds the last N words of
// the request in order with `pos` = N, as if the recurrence had run in the
// caller's array; the words delivered never depend on how requests are split.
#include <emmintrin.h>

#include <algorithm>
#include <iterator>

#include "stats/rng/mt2203_table.h"
#include "stats/rng/rng_internal.h"
#include "stats/rng/word_doubles.h"

namespace qor_rng {

struct JoxMT19937State {
  uint32_t mt[624];
  int32_t pos;  // words of the block already delivered, 0 .. 624
  uint32_t unused;
};
struct JoxMT2203State {
  uint32_t mt[69];
  int32_t pos;  // 0 .. 69
  uint32_t matrixA;
  uint32_t maskB;
  uint32_t maskC;
  uint32_t unused;
};
static_assert(sizeof(JoxMT19937State) == 2504 && sizeof(JoxMT2203State) == 296);

}  // namespace qor_rng

namespace {

using namespace qor_rng;

constexpr int32_t kMT2203Members = 6024;

// Every member has its parameter row: the top bit of matrixA is set in each.
constexpr bool every_mt2203_member_has_a_row() {
  for (const JoxMT2203Params& row : JoxMT2203ParamTable)
    if ((row.matrixA & 0x80000000u) == 0) return false;
  return true;
}
static_assert(std::size(JoxMT2203ParamTable) == kMT2203Members && every_mt2203_member_has_a_row());

// The constants of each twister; the MT2203 ones that travel with the state
// are read from it.
struct MT19937 {
  using State = JoxMT19937State;
  static constexpr int N = 624, M = 397, kTemperShift = 11;
  static constexpr uint32_t kUpper = 0x80000000u, kLower = 0x7fffffffu;
  static uint32_t matrix_a(const State&) { return 0x9908b0dfu; }
  static uint32_t mask_b(const State&) { return 0x9d2c5680u; }
  static uint32_t mask_c(const State&) { return 0xefc60000u; }
};
struct MT2203 {
  using State = JoxMT2203State;
  static constexpr int N = 69, M = 34, kTemperShift = 12;
  static constexpr uint32_t kUpper = 0xffffffe0u, kLower = 0x0000001fu;
  static uint32_t matrix_a(const State& s) { return s.matrixA; }
  static uint32_t mask_b(const State& s) { return s.maskB; }
  static uint32_t mask_c(const State& s) { return s.maskC; }
};

// y = (x[k] & UPPER) | (x[k + 1] & LOWER); x[k + N] = x[k + M] ^ (y >> 1) ^ (A if y is odd).
template <typename G>
struct Twist {
  __m128i upper, lower, a;
  uint32_t scalar_a;
  explicit Twist(uint32_t matrix_a)
      : upper(_mm_set1_epi32(static_cast<int32_t>(G::kUpper))),
        lower(_mm_set1_epi32(static_cast<int32_t>(G::kLower))),
        a(_mm_set1_epi32(static_cast<int32_t>(matrix_a))),
        scalar_a(matrix_a) {}
  uint32_t one(uint32_t xk, uint32_t xk1, uint32_t xkm) const {
    uint32_t y = (xk & G::kUpper) | (xk1 & G::kLower);
    return xkm ^ (y >> 1) ^ ((0u - (y & 1u)) & scalar_a);
  }
  // Four words at once: x[k .. k+3], x[k+1 .. k+4] and x[k+M .. k+M+3] from memory.
  __m128i four(const uint32_t* xk, const uint32_t* xk1, const uint32_t* xkm) const {
    __m128i y = _mm_or_si128(_mm_and_si128(load(xk), upper), _mm_and_si128(load(xk1), lower));
    __m128i odd = _mm_srai_epi32(_mm_slli_epi32(y, 31), 31);
    return _mm_xor_si128(_mm_xor_si128(load(xkm), _mm_srli_epi32(y, 1)), _mm_and_si128(odd, a));
  }
  static __m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
};

// Regenerates the block words k = 0 .. count-1 in place (count = N is a full
// pass). Words k < N - M read old words k + M; later words read the new words
// k + M - N, which lie at least four places back.
template <typename G>
void twist_block(uint32_t* mt, int count, const Twist<G>& twist) {
  constexpr int N = G::N, M = G::M;
  int k = 0;
  const int end_old = std::min(count, N - M);
  for (; k + 4 <= end_old; k += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mt + k), twist.four(mt + k, mt + k + 1, mt + k + M));
  for (; k < end_old; ++k) mt[k] = twist.one(mt[k], mt[k + 1], mt[k + M]);
  const int end_new = std::min(count, N - 1);
  for (; k + 4 <= end_new; k += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mt + k), twist.four(mt + k, mt + k + 1, mt + k + M - N));
  for (; k < end_new; ++k) mt[k] = twist.one(mt[k], mt[k + 1], mt[k + M - N]);
  if (count == N) mt[N - 1] = twist.one(mt[N - 1], mt[0], mt[M - 1]);
}

// Hands the next n untempered words to sink(words, count) in pieces, in order.
template <typename G, typename Sink>
void deliver(typename G::State* s, int64_t n, Sink& sink) {
  constexpr int N = G::N;
  if (n <= 0) return;
  const Twist<G> twist(G::matrix_a(*s));
  uint32_t* mt = s->mt;
  // A position outside the block (only a damaged state has one) counts as a
  // used-up block, so that nothing is read outside it.
  const int p = s->pos >= 0 && s->pos <= N ? s->pos : N;
  if (n <= N - p) {
    sink(mt + p, static_cast<int>(n));
    s->pos = p + static_cast<int>(n);
    return;
  }
  sink(mt + p, N - p);
  int64_t rest = n - (N - p);
  if (n <= N) {
    twist_block<G>(mt, N, twist);
    sink(mt, static_cast<int>(rest));
    s->pos = static_cast<int>(rest);
    return;
  }
  for (; rest > N; rest -= N) {
    twist_block<G>(mt, N, twist);
    sink(mt, N);
  }
  // The last words: a partial pass leaves the block holding the newest N words
  // of the sequence, oldest at `rest`; rotate them into order.
  twist_block<G>(mt, static_cast<int>(rest), twist);
  sink(mt, static_cast<int>(rest));
  std::rotate(mt, mt + rest, mt + N);
  s->pos = N;
}

template <typename G, int Shift = G::kTemperShift>
struct Temper {
  __m128i b, c;
  uint32_t scalar_b, scalar_c;
  explicit Temper(const typename G::State& s)
      : b(_mm_set1_epi32(static_cast<int32_t>(G::mask_b(s)))),
        c(_mm_set1_epi32(static_cast<int32_t>(G::mask_c(s)))),
        scalar_b(G::mask_b(s)),
        scalar_c(G::mask_c(s)) {}
  uint32_t one(uint32_t y) const {
    y ^= y >> Shift;
    y ^= (y << 7) & scalar_b;
    y ^= (y << 15) & scalar_c;
    return y ^ (y >> 18);
  }
  __m128i four(__m128i y) const {
    y = _mm_xor_si128(y, _mm_srli_epi32(y, Shift));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), b));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), c));
    return _mm_xor_si128(y, _mm_srli_epi32(y, 18));
  }
};

// A sink that tempers each piece and hands words to put(i, t) one at a time
// and to put4(i, t) four at a time.
template <typename G, typename Out>
struct TemperingSink {
  Temper<G> temper;
  Out out;
  int64_t done = 0;
  void operator()(const uint32_t* words, int count) {
    int i = 0;
    // Two groups of four at a time: the tempering is a chain of dependent
    // steps, and two chains overlap.
    for (; i + 8 <= count; i += 8) {
      const __m128i t0 = temper.four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)));
      const __m128i t1 = temper.four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i + 4)));
      out.put4(done + i, t0);
      out.put4(done + i + 4, t1);
    }
    for (; i + 4 <= count; i += 4)
      out.put4(done + i, temper.four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i))));
    for (; i < count; ++i) out.put(done + i, temper.one(words[i]));
    done += count;
  }
};

struct IntegerOut {
  uint32_t* r;
  void put(int64_t i, uint32_t t) const { r[i] = t; }
  void put4(int64_t i, __m128i t) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), t); }
};

// r[i] = t * s + a with t unsigned.
struct UnsignedDoubleOut {
  double* r;
  double s, a;
  void put(int64_t i, uint32_t t) const { r[i] = static_cast<double>(t) * s + a; }
  void put4(int64_t i, __m128i t) const {
    const __m128d vs = _mm_set1_pd(s), va = _mm_set1_pd(a);
    __m128d lo, hi;
    words_to_doubles(t, 0.0, &lo, &hi);
    _mm_storeu_pd(r + i, _mm_add_pd(_mm_mul_pd(lo, vs), va));
    _mm_storeu_pd(r + i + 2, _mm_add_pd(_mm_mul_pd(hi, vs), va));
  }
};

// r[i] = t' * s + m with t' = t - 2^31 signed, in double, then rounded to Real.
template <typename Real>
struct CenteredOut {
  Real* r;
  double s, m;
  void put(int64_t i, uint32_t t) const {
    r[i] = static_cast<Real>(static_cast<double>(static_cast<int32_t>(t ^ 0x80000000u)) * s + m);
  }
  void put4(int64_t i, __m128i t) const {
    const __m128d vs = _mm_set1_pd(s), vm = _mm_set1_pd(m);
    __m128d lo, hi;
    words_to_doubles(t, 2147483648.0, &lo, &hi);
    lo = _mm_add_pd(_mm_mul_pd(lo, vs), vm);
    hi = _mm_add_pd(_mm_mul_pd(hi, vs), vm);
    if constexpr (sizeof(Real) == 8) {
      _mm_storeu_pd(reinterpret_cast<double*>(r) + i, lo);
      _mm_storeu_pd(reinterpret_cast<double*>(r) + i + 2, hi);
    } else {
      _mm_storeu_ps(reinterpret_cast<float*>(r) + i, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
  }
};

template <typename G, typename Out>
int32_t run(JoxStream* stream, int32_t n, Out out) {
  auto* s = state_of<typename G::State>(stream);
  TemperingSink<G, Out> sink{Temper<G>(*s), out};
  deliver<G>(s, n, sink);
  return JOX_RNG_STATUS_OK;
}

// The maps of the real outputs (uniform_output): the centred map
// (b + a)/2 + t' (b - a) 2^-32 in double from the bounds widened to double,
// rounded once to Real, except MT19937's doubles, t (b - a) 2^-32 + a.
template <typename G>
struct CenteredMap {
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    const double lo = a, hi = b;
    return run<G>(stream, n, CenteredOut<Real>{r, (hi - lo) * kScale32, (hi + lo) * 0.5});
  }
};
using MT2203Map = CenteredMap<MT2203>;
struct MT19937Map {
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    if constexpr (sizeof(Real) == 8)
      return run<MT19937>(stream, n, UnsignedDoubleOut{r, (b - a) * kScale32, a});
    else
      return CenteredMap<MT19937>::draw(stream, n, r, a, b);
  }
};

// Seeding by array, for every n (n <= 0 is the single word 1).
template <typename G>
void seed(typename G::State* s, int32_t n, const uint32_t* params) {
  constexpr int N = G::N;
  static const uint32_t kOne = 1;
  if (n <= 0) {
    n = 1;
    params = &kOne;
  }
  uint32_t* mt = s->mt;
  mt[0] = 19650218u;
  for (int i = 1; i < N; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
  int i = 1, j = 0;
  for (int count = std::max(N, n); count > 0; --count) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + params[j] + static_cast<uint32_t>(j);
    if (++i >= N) {
      mt[0] = mt[N - 1];
      i = 1;
    }
    if (++j >= n) j = 0;
  }
  for (int count = N - 1; count > 0; --count) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    if (++i >= N) {
      mt[0] = mt[N - 1];
      i = 1;
    }
  }
  mt[0] = 0x80000000u;  // the block is never zero in its significant bits
  s->pos = N;
}

// A block whose significant bits (the upper bits of word 0 and every later
// word) are all zero would stay zero for ever.
template <typename G>
bool twister_state_is_valid(const JoxStream* stream) {
  const auto* s = state_of<typename G::State>(stream);
  if (s->pos < 0 || s->pos > G::N) return false;
  if ((s->mt[0] & G::kUpper) != 0) return true;
  for (int k = 1; k < G::N; ++k)
    if (s->mt[k] != 0) return true;
  return false;
}

}  // namespace

namespace qor_rng {

bool mt19937_state_is_valid(const JoxStream* stream) { return twister_state_is_valid<MT19937>(stream); }
bool mt2203_state_is_valid(const JoxStream* stream) { return twister_state_is_valid<MT2203>(stream); }

}  // namespace qor_rng

extern "C" {

QOR_API int32_t __joxBRngMT19937InitStream(int32_t method, JoxStream* stream, int32_t n,
                                           const uint32_t* params) {
  if (method != kMethodSeed) return unsupported_method(method);
  seed<MT19937>(state_of<JoxMT19937State>(stream), n, params);
  return JOX_RNG_STATUS_OK;
}

QOR_API int32_t __joxiBRngMT19937(JoxStream* stream, int32_t n, uint32_t* r) {
  return run<MT19937>(stream, n, IntegerOut{r});
}

QOR_API int32_t __joxBRngMT2203InitStream(int32_t method, JoxStream* stream, int32_t n,
                                          const uint32_t* params) {
  if (method != kMethodSeed) return unsupported_method(method);
  // The member comes from the header's id; an id that names no MT2203 member
  // is refused before anything is written.
  ResolvedId resolved = resolve_id(stream->id);
  if (resolved.table != __RegBrngsNew ||
      __joxIsBrngValid(resolved.table, resolved.index, resolved.sub) != JOX_RNG_STATUS_OK ||
      resolved.record()->initStream != &__joxBRngMT2203InitStream)
    return JOX_RNG_STATUS_BAD_GENERATOR;
  auto* s = state_of<JoxMT2203State>(stream);
  seed<MT2203>(s, n, params);
  const JoxMT2203Params& row = JoxMT2203ParamTable[resolved.sub];
  s->matrixA = row.matrixA;
  s->maskB = row.maskB;
  s->maskC = row.maskC;
  return JOX_RNG_STATUS_OK;
}

QOR_API int32_t __joxiBRngMT2203(JoxStream* stream, int32_t n, uint32_t* r) {
  return run<MT2203>(stream, n, IntegerOut{r});
}

}  // extern "C"

#define QOR_RNG_IN_mt(...) __VA_ARGS__
#include "stats/rng/twins.h"
