// SFMT19937: the SIMD-oriented fast Mersenne twister, period 2^19937 - 1, a
// recurrence over 128-bit words with a block of 156 of them:
//   u[k] = u[k-156] ^ (u[k-156] << 8 bits) ^ ((u[k-34] >> 11 per lane) & MSK)
//          ^ (u[k-2] >> 8 bits) ^ (u[k-1] << 18 per lane).
// The integer output hands out whole 128-bit words; the single and double
// outputs map each 32-bit lane to one number and keep the unused lanes of the
// last word they started for their next call.
//
// As for the twisters, a request that runs past the block ends with a partial
// pass and a rotation, so that the block holds the newest 156 words in order
// with `idx` = 624.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>

#include "stats/rng/rng_internal.h"

namespace qor_rng {

// The state after the stream header, which the stream's 64-byte alignment
// puts on a 16-byte boundary.
struct JoxSFMT19937State {
  uint32_t sfmt[624];
  int32_t idx;  // 32-bit words of the block already taken, a multiple of 4
  uint32_t leftover[3];
  int32_t leftoverPos;
  int32_t leftoverCount;
};
static_assert(sizeof(JoxSFMT19937State) == 2520 && offsetof(JoxSFMT19937State, idx) == 2496);

}  // namespace qor_rng

namespace {

using namespace qor_rng;

constexpr int kWords = 624;   // 32-bit words in the block
constexpr int kUnits = 156;   // 128-bit words in the block
constexpr int kMiddle = 122;  // u[k-34] is word (i + 122) mod 156 of the block

inline __m128i recurrence(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i mask = _mm_set_epi32(static_cast<int32_t>(0xbffffff6u), static_cast<int32_t>(0xbffaffffu),
                                     static_cast<int32_t>(0xddfecb7fu), static_cast<int32_t>(0xdfffffefu));
  __m128i r = _mm_xor_si128(a, _mm_slli_si128(a, 1));
  r = _mm_xor_si128(r, _mm_and_si128(_mm_srli_epi32(b, 11), mask));
  r = _mm_xor_si128(r, _mm_srli_si128(c, 1));
  // d is the word made one step before: its term goes in last (the empty asm
  // keeps the compiler from reordering the XORs), so that the chain from one
  // word to the next is one shift and one XOR.
  __asm__("" : "+x"(r));
  return _mm_xor_si128(r, _mm_slli_epi32(d, 18));
}

// Regenerates the 128-bit words 0 .. count-1 of the block in place; the two
// previous words travel in registers.
void regenerate(uint32_t* block, int count) {
  auto* u = reinterpret_cast<__m128i*>(block);
  __m128i c = _mm_loadu_si128(u + kUnits - 2), d = _mm_loadu_si128(u + kUnits - 1);
  int i = 0;
  for (const int old_end = std::min(count, kUnits - kMiddle); i < old_end; ++i) {
    __m128i r = recurrence(_mm_loadu_si128(u + i), _mm_loadu_si128(u + i + kMiddle), c, d);
    _mm_storeu_si128(u + i, r);
    c = d;
    d = r;
  }
  for (; i < count; ++i) {
    __m128i r = recurrence(_mm_loadu_si128(u + i), _mm_loadu_si128(u + i + kMiddle - kUnits), c, d);
    _mm_storeu_si128(u + i, r);
    c = d;
    d = r;
  }
}

// Hands the next `count` 32-bit words (a multiple of 4) to sink(words, count)
// in pieces, in order.
template <typename Sink>
void deliver(JoxSFMT19937State* s, int64_t count, Sink& sink) {
  if (count <= 0) return;
  uint32_t* w = s->sfmt;
  // A position that is not a 128-bit word of the block (only a damaged state
  // has one) counts as a used-up block.
  const int q = s->idx >= 0 && s->idx <= kWords && s->idx % 4 == 0 ? s->idx : kWords;
  if (count <= kWords - q) {
    sink(w + q, static_cast<int>(count));
    s->idx = q + static_cast<int>(count);
    return;
  }
  sink(w + q, kWords - q);
  int64_t rest = count - (kWords - q);
  if (count <= kWords) {
    regenerate(w, kUnits);
    sink(w, static_cast<int>(rest));
    s->idx = static_cast<int>(rest);
    return;
  }
  for (; rest > kWords; rest -= kWords) {
    regenerate(w, kUnits);
    sink(w, kWords);
  }
  regenerate(w, static_cast<int>(rest / 4));
  sink(w, static_cast<int>(rest));
  // The newest 156 words, oldest first.
  auto* u = reinterpret_cast<__m128i*>(w);
  std::rotate(u, u + rest / 4, u + kUnits);
  s->idx = kWords;
}

struct CopySink {
  uint32_t* r;
  void operator()(const uint32_t* words, int count) {
    std::memcpy(r, words, static_cast<size_t>(count) * 4);
    r += count;
  }
};

// r[i] = w * s + m in double, w the word read as i32.
struct DoubleOut {
  double* r;
  double s, m;
  void put(int64_t i, uint32_t w) const { r[i] = static_cast<double>(static_cast<int32_t>(w)) * s + m; }
  void put4(int64_t i, __m128i w) const {
    const __m128d vs = _mm_set1_pd(s), vm = _mm_set1_pd(m);
    _mm_storeu_pd(r + i, _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(w), vs), vm));
    _mm_storeu_pd(r + i + 2, _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(w, 8)), vs), vm));
  }
};

// r[i] = float(w) * s + m in single precision.
struct SingleOut {
  float* r;
  float s, m;
  void put(int64_t i, uint32_t w) const { r[i] = static_cast<float>(static_cast<int32_t>(w)) * s + m; }
  void put4(int64_t i, __m128i w) const {
    _mm_storeu_ps(r + i, _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(w), _mm_set1_ps(s)), _mm_set1_ps(m)));
  }
};

// Maps the first `wanted` words it is handed and keeps the rest as leftovers.
template <typename Out>
struct MappingSink {
  Out out;
  int64_t wanted;
  JoxSFMT19937State* s;
  int64_t done = 0;
  void operator()(const uint32_t* words, int count) {
    int i = 0;
    const int mapped = static_cast<int>(std::min<int64_t>(count, wanted - done));
    for (; i + 4 <= mapped; i += 4)
      out.put4(done + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)));
    for (; i < mapped; ++i) out.put(done + i, words[i]);
    for (int k = 0; i < count; ++i, ++k) s->leftover[k] = words[i];
    done += count;
  }
};

template <typename Out>
int32_t map_numbers(JoxStream* stream, int32_t n, Out out) {
  auto* s = state_of<JoxSFMT19937State>(stream);
  int64_t i = 0;
  if (s->leftoverPos < 0 || s->leftoverCount > 3) s->leftoverPos = s->leftoverCount = 0;
  for (; i < n && s->leftoverPos < s->leftoverCount; ++i) out.put(i, s->leftover[s->leftoverPos++]);
  const int64_t wanted = n - i;
  if (wanted <= 0) return JOX_RNG_STATUS_OK;
  Out rest = out;
  rest.r += i;
  MappingSink<Out> sink{rest, wanted, s};
  const int64_t count = (wanted + 3) / 4 * 4;
  deliver(s, count, sink);
  const int32_t spare = static_cast<int32_t>(count - wanted);
  if (spare > 0) {
    s->leftoverPos = 0;
    s->leftoverCount = spare;
  }
  return JOX_RNG_STATUS_OK;
}

// The map of the real outputs (uniform_output): the centred map
// (b + a)/2 + t' (b - a) 2^-32, its scale and centre worked in double from
// the bounds widened to double; the float output rounds both to float and
// maps in float.
struct SFMT19937Map {
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    const double lo = a, hi = b;
    if constexpr (sizeof(Real) == 8)
      return map_numbers(stream, n, DoubleOut{r, (hi - lo) * kScale32, (hi + lo) * 0.5});
    else
      return map_numbers(stream, n,
                         SingleOut{r, static_cast<float>((hi - lo) * kScale32), static_cast<float>((hi + lo) * 0.5)});
  }
};

}  // namespace

namespace qor_rng {

bool sfmt19937_state_is_valid(const JoxStream* stream) {
  const auto* s = state_of<JoxSFMT19937State>(stream);
  if (s->idx < 0 || s->idx > kWords || s->idx % 4 != 0) return false;
  if (s->leftoverPos < 0 || s->leftoverPos > s->leftoverCount || s->leftoverCount > 3) return false;
  for (uint32_t word : s->sfmt)
    if (word != 0) return true;
  return false;
}

}  // namespace qor_rng

extern "C" {

// Initialisation by array on the block as 624 words, then the period
// certification (parity words 1, 0, 0, 0x13c9e684).
void __joxSFMT19937InitByArray(JoxSFMT19937State* state, int32_t n, const uint32_t* params) {
  uint32_t* w = state->sfmt;
  auto f1 = [](uint32_t x) { return (x ^ (x >> 27)) * 1664525u; };
  auto f2 = [](uint32_t x) { return (x ^ (x >> 27)) * 1566083941u; };
  auto at = [&](int i) -> uint32_t& { return w[i % kWords]; };
  std::fill(w, w + kWords, 0x8b8b8b8bu);
  uint32_t r = f1(w[0] ^ w[306] ^ w[623]);
  w[306] += r;
  r += static_cast<uint32_t>(n);
  w[317] += r;
  w[0] = r;
  int i = 1;
  for (int j = 0, count = std::max(n, 623); j < count; ++j) {
    r = f1(at(i) ^ at(i + 306) ^ at(i + 623));
    at(i + 306) += r;
    r += static_cast<uint32_t>(i) + (j < n ? params[j] : 0u);
    at(i + 317) += r;
    at(i) = r;
    i = (i + 1) % kWords;
  }
  for (int j = 0; j < kWords; ++j) {
    r = f2(at(i) + at(i + 306) + at(i + 623));
    at(i + 306) ^= r;
    r -= static_cast<uint32_t>(i);
    at(i + 317) ^= r;
    at(i) = r;
    i = (i + 1) % kWords;
  }
  state->idx = kWords;
  uint32_t p = (w[0] & 0x00000001u) ^ (w[3] & 0x13c9e684u);
  for (int shift = 16; shift > 0; shift >>= 1) p ^= p >> shift;
  // Not certified: flip the first set bit of the parity words, bit 0 of w[0].
  if ((p & 1u) == 0) w[0] ^= 1u;
}

QOR_API int32_t __joxBRngSFMT19937InitStream(int32_t method, JoxStream* stream, int32_t n,
                                             const uint32_t* params) {
  if (method != kMethodSeed) return unsupported_method(method);
  static const uint32_t kOne = 1;
  if (n < 1) {
    n = 1;
    params = &kOne;
  }
  auto* s = state_of<JoxSFMT19937State>(stream);
  __joxSFMT19937InitByArray(s, n, params);
  s->leftoverPos = 0;
  s->leftoverCount = 0;
  return JOX_RNG_STATUS_OK;
}

// n counts 128-bit words: 4n 32-bit words, each 128-bit word as its lanes 0 to 3.
QOR_API int32_t __joxiBRngSFMT19937(JoxStream* stream, int32_t n, uint32_t* r) {
  if (n <= 0) return JOX_RNG_STATUS_OK;
  CopySink sink{r};
  deliver(state_of<JoxSFMT19937State>(stream), 4 * static_cast<int64_t>(n), sink);
  return JOX_RNG_STATUS_OK;
}

}  // extern "C"

#define QOR_RNG_IN_sfmt(...) __VA_ARGS__
#include "stats/rng/twins.h"
