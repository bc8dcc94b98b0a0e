// Multiplicative congruential generators x <- a*x mod m:
// MCG31M1 (m = 2^31 - 1) and MCG59 (m = 2^59), with leapfrog and skip-ahead
// through modular powers of the multiplier.
#include "stats/rng/rng_internal.h"

namespace {

using namespace qor_rng;

struct JoxMCG31M1State {
  uint32_t x;  // next number of the sequence, 1 .. 2^31 - 2
  uint32_t a;  // multiplier in force
};
struct JoxMCG59State {
  uint64_t x;
  uint64_t a;
};
static_assert(sizeof(JoxMCG31M1State) == 8 && sizeof(JoxMCG59State) == 16);

constexpr uint64_t kM31 = 2147483647u;  // 2^31 - 1
constexpr uint32_t kA31 = 1132489760u;
constexpr uint64_t kMask59 = (uint64_t{1} << 59) - 1;
constexpr uint64_t kA59 = 302875106592253u;  // 13^13

// 1/(2^31 - 1) rounded to double, and 2^-59.
constexpr double kScale31 = 4.656612875245797e-10;
constexpr double kScale59 = 1.0 / 576460752303423488.0;
static_assert(__builtin_bit_cast(uint64_t, kScale31) == 0x3e00000000200000u);

// Product of two residues modulo 2^31 - 1 by folding the high bits onto the low.
inline uint32_t mul_mod31(uint64_t a, uint64_t x) {
  uint64_t p = a * x;
  uint64_t t = (p & kM31) + (p >> 31);
  if (t >= kM31) t -= kM31;
  return static_cast<uint32_t>(t);
}

inline uint64_t mul_mod59(uint64_t a, uint64_t x) { return (a * x) & kMask59; }

// a^e by squaring and multiplying with mul_mod, the generator's product of
// two residues.
template <typename MulMod>
inline uint64_t power_mod(uint64_t a, uint64_t e, MulMod mul_mod) {
  uint64_t result = 1;
  uint64_t square = a;
  for (; e != 0; e >>= 1) {
    if (e & 1) result = mul_mod(result, square);
    square = mul_mod(square, square);
  }
  return result;
}

// Runs n steps of x <- a*x, handing each number with its index to emit: the
// first `head` singly, those up to blocked_end in blocks of Lanes lanes
// advanced by a^Lanes (pow_mod(a, Lanes)), the rest singly. Returns the next x.
template <int Lanes, typename MulMod, typename PowMod, typename Emit>
inline uint64_t mcg_run(uint64_t x, uint64_t a, int32_t n, int32_t head, int32_t blocked_end,
                        MulMod mul_mod, PowMod pow_mod, Emit emit) {
  int32_t i = 0;
  for (; i < head; ++i) {
    emit(i, x);
    x = mul_mod(a, x);
  }
  if (i < blocked_end) {
    const uint64_t step = pow_mod(a, Lanes);
    uint64_t lane[Lanes];
    lane[0] = x;
    for (int j = 1; j < Lanes; ++j) lane[j] = mul_mod(a, lane[j - 1]);
    for (; i < blocked_end; i += Lanes) {
      for (int j = 0; j < Lanes; ++j) emit(i + j, lane[j]);
      for (int j = 0; j < Lanes; ++j) lane[j] = mul_mod(step, lane[j]);
    }
    x = lane[0];
  }
  for (; i < n; ++i) {
    emit(i, x);
    x = mul_mod(a, x);
  }
  return x;
}

// MCG31M1: the first eight singly, then blocks of eight lanes, then the rest.
template <typename Emit>
inline void mcg31_run(JoxMCG31M1State* state, int32_t n, Emit emit) {
  if (n <= 0) return;
  state->x = static_cast<uint32_t>(mcg_run<8>(
      state->x, state->a, n, n < 8 ? n : 8, n / 8 * 8,
      [](uint64_t a, uint64_t x) -> uint64_t { return mul_mod31(a, x); },
      [](uint64_t a, uint64_t e) -> uint64_t {
        return __joxiPowMod2P31M1(static_cast<uint32_t>(a), e);
      },
      [&](int32_t i, uint64_t x) { emit(i, static_cast<uint32_t>(x)); }));
}

// MCG59: the numbers before blocked_end in blocks of Lanes lanes, the rest singly.
template <int Lanes, typename Emit>
inline void mcg59_run(JoxMCG59State* state, int32_t n, int32_t blocked_end, Emit emit) {
  if (n <= 0) return;
  state->x = mcg_run<Lanes>(
      state->x, state->a, n, 0, blocked_end,
      [](uint64_t a, uint64_t x) { return mul_mod59(a, x); },
      [](uint64_t a, uint64_t e) { return __joxiPowMod2P59(a, e); }, emit);
}

// The initialisations of a multiplicative generator's state {x, a}: the seed
// sets it, leapfrog (stream params[0] of n) takes x <- a^k x, a <- a^n, and
// skip-ahead by a 64-bit count x <- a^count x, with mul_mod and pow_mod the
// product and power of residues.
template <auto mul_mod, auto pow_mod, typename State, typename Seed>
inline int32_t init_stream(int32_t method, State* state, int32_t n, const uint32_t* params, Seed seed) {
  switch (method) {
    case kMethodSeed:
      seed(state);
      return JOX_RNG_STATUS_OK;
    case kMethodLeapfrog: {
      if (!leapfrog_arguments_valid(n, params)) return JOX_RNG_STATUS_NO_LEAPFROG;
      uint32_t k = params[0];
      uint32_t nstreams = static_cast<uint32_t>(n);
      state->x = mul_mod(pow_mod(state->a, k), state->x);
      state->a = pow_mod(state->a, nstreams);
      return JOX_RNG_STATUS_OK;
    }
    case kMethodSkipAhead:
      state->x = mul_mod(pow_mod(state->a, read_count64(params)), state->x);
      return JOX_RNG_STATUS_OK;
    default: return JOX_RNG_STATUS_BAD_METHOD;
  }
}

// The maps of the real outputs (uniform_output): x (b - a) / (2^31 - 1) + a,
// and x (b - a) 2^-59 + a with x, below 2^59, converted to double as signed.
struct MCG31M1Map {
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    mcg31_run(state_of<JoxMCG31M1State>(stream), n, UniformOut<Real>(r, a, b, kScale31));
    return JOX_RNG_STATUS_OK;
  }
};
struct MCG59Map {
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    const UniformOut<Real> out(r, a, b, kScale59);
    mcg59_run<8>(state_of<JoxMCG59State>(stream), n, n / 16 * 16,
                 [&](int32_t i, uint64_t x) { out(i, static_cast<int64_t>(x)); });
    return JOX_RNG_STATUS_OK;
  }
};

}  // namespace

namespace qor_rng {

bool mcg31m1_state_is_valid(const JoxStream* stream) {
  const auto* state = state_of<JoxMCG31M1State>(stream);
  return state->x >= 1 && state->x < kM31 && state->a >= 1 && state->a < kM31;
}

bool mcg59_state_is_valid(const JoxStream* stream) {
  const auto* state = state_of<JoxMCG59State>(stream);
  return state->x >= 1 && state->x <= kMask59 && (state->a & 1) == 1 && state->a <= kMask59;
}

}  // namespace qor_rng

extern "C" {

QOR_API uint32_t __joxiPowMod2P31M1(uint32_t a, uint64_t e) {
  return static_cast<uint32_t>(power_mod(a, e, [](uint64_t u, uint64_t v) { return mul_mod31(u, v); }));
}

QOR_API uint64_t __joxiPowMod2P59(uint64_t a, uint64_t e) {
  return power_mod(a, e, [](uint64_t u, uint64_t v) { return mul_mod59(u, v); }) & kMask59;
}

QOR_API int32_t __joxBRngMCG31M1InitStream(int32_t method, JoxStream* stream, int32_t n,
                                           const uint32_t* params) {
  return init_stream<mul_mod31, __joxiPowMod2P31M1>(
      method, state_of<JoxMCG31M1State>(stream), n, params, [&](JoxMCG31M1State* state) {
        uint32_t x = n >= 1 ? static_cast<uint32_t>(params[0] % kM31) : 1;
        state->x = x == 0 ? 1 : x;
        state->a = kA31;
      });
}

QOR_API int32_t __joxiBRngMCG31M1(JoxStream* stream, int32_t n, uint32_t* r) {
  mcg31_run(state_of<JoxMCG31M1State>(stream), n, [&](int32_t i, uint32_t x) { r[i] = x; });
  return JOX_RNG_STATUS_OK;
}

QOR_API int32_t __joxBRngMCG59InitStream(int32_t method, JoxStream* stream, int32_t n,
                                         const uint32_t* params) {
  return init_stream<mul_mod59, __joxiPowMod2P59>(
      method, state_of<JoxMCG59State>(stream), n, params, [&](JoxMCG59State* state) {
        uint64_t x = 1;
        if (n == 1) x = params[0];
        if (n >= 2) x = (static_cast<uint64_t>(params[0]) | (uint64_t{params[1]} << 32)) & kMask59;
        state->x = x == 0 ? 1 : x;
        state->a = kA59;
      });
}

QOR_API int32_t __joxiBRngMCG59(JoxStream* stream, int32_t n, uint64_t* r) {
  mcg59_run<4>(state_of<JoxMCG59State>(stream), n, n / 16 * 16,
               [&](int32_t i, uint64_t x) { r[i] = x; });
  return JOX_RNG_STATUS_OK;
}

}  // extern "C"

#define QOR_RNG_IN_mcg(...) __VA_ARGS__
#include "stats/rng/twins.h"
