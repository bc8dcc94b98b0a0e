// R250: generalized feedback shift register of 32-bit words,
// w(t) = w(t - 147) xor w(t - 250), over a ring of the last 250 words.
#include "stats/rng/rng_internal.h"

namespace {

using namespace qor_rng;

constexpr uint32_t kRing = 250;
constexpr uint32_t kLag = 103;  // j - i: w(t - 147) lies 103 places after w(t - 250)

struct JoxR250State {
  uint32_t x[kRing];
  uint32_t i;  // position of the oldest word
  uint32_t j;  // position of w(t - 147)
};
static_assert(sizeof(JoxR250State) == 1008);

// Words per block of the long path; the buffer holds the 250 words before the
// block as well.
constexpr int32_t kBlock = 1024;

// A damaged state must not make the ring index leave the ring.
inline void clamp_positions(JoxR250State* state) {
  if (state->i >= kRing) state->i %= kRing;
  if (state->j >= kRing) state->j %= kRing;
}

// Hands the next n words to emit(index, word).
template <typename Emit>
void r250_run(JoxR250State* state, int32_t n, Emit emit) {
  if (n <= 0) return;
  clamp_positions(state);
  if (n < static_cast<int32_t>(kRing)) {
    uint32_t i = state->i, j = state->j;
    for (int32_t t = 0; t < n; ++t) {
      uint32_t w = state->x[i] ^ state->x[j];
      state->x[i] = w;
      emit(t, w);
      if (++i == kRing) i = 0;
      if (++j == kRing) j = 0;
    }
    state->i = i;
    state->j = j;
    return;
  }
  // Long requests: the words run through a linear buffer whose first 250 entries
  // are the 250 words before the ones being made, so that every new word is
  // buffer[t - 250] xor buffer[t - 147] without ring arithmetic.
  uint32_t buffer[kRing + kBlock];
  const uint32_t i = state->i, j = state->j;
  // The first 250 words come straight from the ring.
  for (uint32_t t = 0; t < kRing; ++t) {
    uint32_t from_i = state->x[(i + t) % kRing];
    uint32_t from_j = t < kRing - kLag ? state->x[(j + t) % kRing] : buffer[kRing + t - (kRing - kLag)];
    buffer[kRing + t] = from_i ^ from_j;
  }
  for (uint32_t t = 0; t < kRing; ++t) emit(static_cast<int32_t>(t), buffer[kRing + t]);
  std::memmove(buffer, buffer + kRing, kRing * sizeof(uint32_t));
  int32_t done = kRing;
  while (done < n) {
    int32_t count = n - done < kBlock ? n - done : kBlock;
    for (int32_t t = kRing; t < static_cast<int32_t>(kRing) + count; ++t)
      buffer[t] = buffer[t - kRing] ^ buffer[t - (kRing - kLag)];
    for (int32_t t = 0; t < count; ++t) emit(done + t, buffer[kRing + t]);
    // Keep the newest 250 words at the front.
    std::memmove(buffer, buffer + count, kRing * sizeof(uint32_t));
    done += count;
  }
  std::memcpy(state->x, buffer, kRing * sizeof(uint32_t));
  state->i = 0;
  state->j = kLag;
}

// The map of the real outputs (uniform_output): w (b - a) 2^-32 + a.
struct R250Map {
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    r250_run(state_of<JoxR250State>(stream), n, UniformOut<Real>(r, a, b, kScale32));
    return JOX_RNG_STATUS_OK;
  }
};

}  // namespace

namespace qor_rng {

bool r250_state_is_valid(const JoxStream* stream) {
  const auto* state = state_of<JoxR250State>(stream);
  return state->i < kRing && state->j == (state->i + kLag) % kRing;
}

}  // namespace qor_rng

extern "C" {

QOR_API int32_t __joxBRngR250InitStream(int32_t method, JoxStream* stream, int32_t n,
                                        const uint32_t* params) {
  auto* state = state_of<JoxR250State>(stream);
  switch (method) {
    case kMethodSeed:
      if (n >= static_cast<int32_t>(kRing)) {
        std::memcpy(state->x, params, kRing * sizeof(uint32_t));
      } else {
        uint32_t s = n >= 1 ? params[0] : 1;
        if (s == 0) s = 1;
        for (uint32_t k = 0; k < kRing; ++k) {
          s *= 69069u;
          state->x[k] = s;
        }
        // 32 words with their leading bits on a staircase are linearly
        // independent over GF(2), so the register can never collapse.
        for (uint32_t k = 0; k < 32; ++k) {
          uint32_t& word = state->x[3 + 7 * k];
          word = (word & (0xffffffffu >> k)) | (0x80000000u >> k);
        }
      }
      state->i = 0;
      state->j = kLag;
      return JOX_RNG_STATUS_OK;
    default: return unsupported_method(method);
  }
}

QOR_API int32_t __joxiBRngR250(JoxStream* stream, int32_t n, uint32_t* r) {
  r250_run(state_of<JoxR250State>(stream), n, [&](int32_t t, uint32_t w) { r[t] = w; });
  return JOX_RNG_STATUS_OK;
}

}  // extern "C"

#define QOR_RNG_IN_r250(...) __VA_ARGS__
#include "stats/rng/twins.h"
