// TRNG: the non-deterministic generator of the processor's RDRAND
// instruction, and the probe that tells whether the processor has it.
#include "platform/platform.h"
#include "stats/rng/rng_internal.h"

namespace {

using namespace qor_rng;

struct JoxTRNGState {
  uint32_t reserved;  // 0 after seeding
  uint32_t retries;   // attempts per word before the generator gives up
};
static_assert(sizeof(JoxTRNGState) == 8);

constexpr uint32_t kDefaultRetries = 10;

// Hands n hardware words to emit(index, word); -1130 when the processor has no
// RDRAND or a word cannot be had within the stream's number of attempts.
template <typename Emit>
int32_t trng_run(const JoxStream* stream, int32_t n, Emit emit) {
  if (__joxCPUisRDRAND() == 0) return JOX_RNG_STATUS_NO_HARDWARE;
  const uint32_t retries = state_of<JoxTRNGState>(stream)->retries;
  const uint32_t attempts = retries == 0 ? 1 : retries;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t word = 0;
    uint32_t attempt = 0;
    while (attempt < attempts && platform_rdrand32(&word) == 0) ++attempt;
    if (attempt == attempts) return JOX_RNG_STATUS_NO_HARDWARE;
    emit(i, word);
  }
  return JOX_RNG_STATUS_OK;
}

// The map of the real outputs (uniform_output): w (b - a) 2^-32 + a.
struct TRNGMap {
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    return trng_run(stream, n, UniformOut<Real>(r, a, b, kScale32));
  }
};

}  // namespace

namespace qor_rng {

bool trng_state_is_valid(const JoxStream* stream) {
  return state_of<JoxTRNGState>(stream)->reserved == 0;
}

}  // namespace qor_rng

extern "C" {

QOR_API int32_t __joxCPUisRDRAND(void) {
  uint32_t regs[4] = {};
  platform_cpuid(1, 0, regs);
  return static_cast<int32_t>((regs[2] >> 30) & 1);
}

QOR_API int32_t __joxBRngTRNGInitStream(int32_t method, JoxStream* stream, int32_t n,
                                        const uint32_t* params) {
  auto* state = state_of<JoxTRNGState>(stream);
  switch (method) {
    case kMethodSeed:
      state->reserved = 0;
      state->retries = n >= 2 && params[1] != 0 ? params[1] : kDefaultRetries;
      return JOX_RNG_STATUS_OK;
    default: return unsupported_method(method);
  }
}

QOR_API int32_t __joxiBRngTRNG(JoxStream* stream, int32_t n, uint32_t* r) {
  return trng_run(stream, n, [&](int32_t i, uint32_t w) { r[i] = w; });
}

}  // extern "C"

#define QOR_RNG_IN_trng(...) __VA_ARGS__
#include "stats/rng/twins.h"
