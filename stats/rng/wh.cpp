// WH: 273 combined generators, each of four multiplicative congruential
// components with prime moduli just below 2^24; the output is the sum of the
// four fractions x_k / m_k modulo 1.
#include <cmath>

#include "stats/rng/rng_internal.h"
#include "stats/rng/wh_tables.h"

namespace {

using namespace qor_rng;

struct JoxWHState {
  uint32_t x[4];  // component values, 1 .. m_k - 1
  uint32_t a[4];  // multipliers in force
};
static_assert(sizeof(JoxWHState) == 32);

// Exact c * x mod m for c, x below 2^24: the quotient estimated in double
// (the product is exact in double) is off by at most one either way.
struct Modulus {
  int64_t m;
  double inverse;
};

inline uint32_t mul_mod(uint64_t c, uint64_t x, const Modulus& modulus) {
  int64_t p = static_cast<int64_t>(c * x);
  int64_t q = static_cast<int64_t>(static_cast<double>(p) * modulus.inverse);
  int64_t r = p - q * modulus.m;
  if (r < 0) r += modulus.m;
  if (r >= modulus.m) r -= modulus.m;
  return static_cast<uint32_t>(r);
}

// The per-call working set: moduli, and the state brought below them (a state
// copied from another member may hold larger values).
struct Working {
  Modulus modulus[4];
  uint32_t x[4];
  uint32_t a[4];
};

inline void load(const JoxStream* stream, Working& work) {
  const int32_t member = wh_member_of(stream);
  const auto* state = state_of<JoxWHState>(stream);
  for (int k = 0; k < 4; ++k) {
    const uint32_t m = JoxWHModulusTable[member][k];
    work.modulus[k] = {static_cast<int64_t>(m), 1.0 / static_cast<double>(m)};
    work.x[k] = state->x[k] % m;
    work.a[k] = state->a[k] % m;
  }
}

template <typename Emit>
inline void wh_run(JoxStream* stream, int32_t n, Emit emit) {
  if (n <= 0) return;
  Working work;
  load(stream, work);
  uint32_t x0 = work.x[0], x1 = work.x[1], x2 = work.x[2], x3 = work.x[3];
  for (int32_t j = 0; j < n; ++j) {
    emit(j, x0, x1, x2, x3);
    x0 = mul_mod(work.a[0], x0, work.modulus[0]);
    x1 = mul_mod(work.a[1], x1, work.modulus[1]);
    x2 = mul_mod(work.a[2], x2, work.modulus[2]);
    x3 = mul_mod(work.a[3], x3, work.modulus[3]);
  }
  auto* state = state_of<JoxWHState>(stream);
  state->x[0] = x0;
  state->x[1] = x1;
  state->x[2] = x2;
  state->x[3] = x3;
}

// The sum of the four fractions modulo 1, in the fixed order of additions.
inline double fraction(const double* reciprocal, uint32_t x0, uint32_t x1, uint32_t x2,
                       uint32_t x3) {
  double u = ((static_cast<double>(x0) * reciprocal[0] + static_cast<double>(x1) * reciprocal[1]) +
              static_cast<double>(x2) * reciprocal[2]) +
             static_cast<double>(x3) * reciprocal[3];
  return u - std::trunc(u);
}

}  // namespace

namespace qor_rng {

bool wh_state_is_valid(const JoxStream* stream, int32_t member) {
  if (member < 0 || member >= kWHMembers) return false;
  const auto* state = state_of<JoxWHState>(stream);
  for (int k = 0; k < 4; ++k) {
    const uint32_t m = JoxWHModulusTable[member][k];
    if (state->x[k] < 1 || state->x[k] >= m || state->a[k] < 1 || state->a[k] >= m) return false;
  }
  return true;
}

}  // namespace qor_rng

extern "C" {

QOR_API uint32_t __joxiPowMod(uint32_t a, uint64_t e, uint32_t m) {
  if (m == 0) return 0;  // no residues exist
  uint64_t result = 1;
  uint64_t base = a;
  while (e != 0) {
    if (e & 1) result = result * (base % m) % m;
    base = (base % m) * (base % m) % m;
    e >>= 1;
  }
  return static_cast<uint32_t>(result);
}

QOR_API int32_t __joxBRngWHInitStream(int32_t method, JoxStream* stream, int32_t n,
                                      const uint32_t* params) {
  const int32_t member = wh_member_of(stream);
  auto* state = state_of<JoxWHState>(stream);
  const uint32_t* m = JoxWHModulusTable[member];
  switch (method) {
    case kMethodSeed: {
      int32_t count = n < 4 ? n : 4;
      for (int32_t k = 0; k < 4; ++k) {
        uint32_t x = k < count ? params[k] % m[k] : 1;
        state->x[k] = x == 0 ? 1 : x;
        state->a[k] = JoxWHMultiplierTable[member][k];
      }
      return kOk;
    }
    case kMethodLeapfrog: {
      const uint64_t nstreams = static_cast<uint64_t>(static_cast<int64_t>(n));
      const uint32_t index = params[0];
      for (int k = 0; k < 4; ++k) {
        uint64_t jump = __joxiPowMod(state->a[k], index, m[k]);
        state->x[k] = static_cast<uint32_t>(jump * (state->x[k] % m[k]) % m[k]);
        state->a[k] = __joxiPowMod(state->a[k], nstreams, m[k]);
      }
      return kOk;
    }
    case kMethodSkipAhead: {
      const uint64_t count = read_count64(params);
      for (int k = 0; k < 4; ++k) {
        uint64_t jump = __joxiPowMod(state->a[k], count, m[k]);
        state->x[k] = static_cast<uint32_t>(jump * (state->x[k] % m[k]) % m[k]);
      }
      return kOk;
    }
    default: return kBadMethod;
  }
}

QOR_API int32_t __joxdBRngWH(JoxStream* stream, int32_t n, double* r, double a, double b) {
  const double* reciprocal = JoxWHReciprocalTable[wh_member_of(stream)];
  const double width = b - a;
  wh_run(stream, n, [&](int32_t j, uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3) {
    r[j] = fraction(reciprocal, x0, x1, x2, x3) * width + a;
  });
  return kOk;
}

QOR_API int32_t __joxsBRngWH(JoxStream* stream, int32_t n, float* r, float a, float b) {
  const double* reciprocal = JoxWHReciprocalTable[wh_member_of(stream)];
  const double wide_a = a;
  const double width = static_cast<double>(b) - wide_a;
  wh_run(stream, n, [&](int32_t j, uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3) {
    r[j] = static_cast<float>(fraction(reciprocal, x0, x1, x2, x3) * width + wide_a);
  });
  return kOk;
}

QOR_API int32_t __joxiBRngWH(JoxStream* stream, int32_t n, uint32_t* r) {
  wh_run(stream, n, [&](int32_t j, uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3) {
    uint32_t* out = r + 4 * static_cast<int64_t>(j);
    out[0] = x0;
    out[1] = x1;
    out[2] = x2;
    out[3] = x3;
  });
  return kOk;
}

}  // extern "C"
