// WH: 273 combined generators, each of four multiplicative congruential
// components with prime moduli just below 2^24; the output is the sum of the
// four fractions x_k / m_k modulo 1.
#include <smmintrin.h>

#include <cmath>
#include <cstdint>

#include "platform/fp_environment.h"
#include "stats/rng/rng_internal.h"
#include "stats/rng/wh_tables.h"

namespace {

using namespace qor_rng;

struct JoxWHState {
  uint32_t x[4];  // component values, 1 .. m_k - 1
  uint32_t a[4];  // multipliers in force
};
static_assert(sizeof(JoxWHState) == 32);

struct Modulus {
  int64_t m;
  double inverse;
};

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

// Four component values of one number, two per 128-bit register, held as
// doubles: every value and every product of two values below 2^24 is exact.
struct Pair2 {
  __m128d low;   // components 1 and 2
  __m128d high;  // components 3 and 4
};

// c * x mod m per lane: the quotient from floor(c * x / m) estimated with the
// reciprocal may be off by one either way; the remainder is exact and two
// corrections bring it into [0, m).
inline __m128d mul_mod_lanes(__m128d c, __m128d x, __m128d m, __m128d inverse) {
  const __m128d p = _mm_mul_pd(c, x);
  const __m128d q = _mm_floor_pd(_mm_mul_pd(p, inverse));
  __m128d r = _mm_sub_pd(p, _mm_mul_pd(q, m));
  r = _mm_add_pd(r, _mm_and_pd(_mm_cmplt_pd(r, _mm_setzero_pd()), m));
  r = _mm_sub_pd(r, _mm_and_pd(_mm_cmpge_pd(r, m), m));
  return r;
}

struct Lanes {
  __m128d m_low, m_high, inverse_low, inverse_high;
  Pair2 step(const Pair2& x, const Pair2& c) const {
    return {mul_mod_lanes(c.low, x.low, m_low, inverse_low),
            mul_mod_lanes(c.high, x.high, m_high, inverse_high)};
  }
};

inline Pair2 to_pair(const uint32_t* v) {
  return {_mm_set_pd(v[1], v[0]), _mm_set_pd(v[3], v[2])};
}
inline void from_pair(const Pair2& p, uint32_t* v) {
  __m128i low = _mm_cvttpd_epi32(p.low), high = _mm_cvttpd_epi32(p.high);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm_unpacklo_epi64(low, high));
}

// Runs n steps, handing each number's four component values to emit. Long
// requests keep four consecutive numbers in lanes (the state and its first
// three successors) and advance every lane by a^4, so that the lanes'
// products do not wait on each other.
template <typename Emit>
inline void wh_run(JoxStream* stream, int32_t n, Emit emit) {
  if (n <= 0) return;
  Working work;
  load(stream, work);
  double m[4], inverse[4];
  for (int k = 0; k < 4; ++k) {
    m[k] = static_cast<double>(work.modulus[k].m);
    inverse[k] = work.modulus[k].inverse;
  }
  const Lanes lanes{_mm_set_pd(m[1], m[0]), _mm_set_pd(m[3], m[2]),
                    _mm_set_pd(inverse[1], inverse[0]), _mm_set_pd(inverse[3], inverse[2])};
  const Pair2 a = to_pair(work.a);
  Pair2 x = to_pair(work.x);
  int32_t j = 0;
  if (n >= 8) {
    const Pair2 a2 = lanes.step(a, a);
    const Pair2 a4 = lanes.step(a2, a2);
    Pair2 lane[4];
    lane[0] = x;
    for (int l = 1; l < 4; ++l) lane[l] = lanes.step(lane[l - 1], a);
    for (; n - j >= 4; j += 4) {
      for (int l = 0; l < 4; ++l) emit(j + l, lane[l]);
      for (int l = 0; l < 4; ++l) lane[l] = lanes.step(lane[l], a4);
    }
    x = lane[0];
  }
  for (; j < n; ++j) {
    emit(j, x);
    x = lanes.step(x, a);
  }
  from_pair(x, state_of<JoxWHState>(stream)->x);
}

// The sum of the four fractions x_k * r_k modulo 1, added in component order.
struct Fractions {
  __m128d r_low, r_high;
  explicit Fractions(const double* reciprocal)
      : r_low(_mm_loadu_pd(reciprocal)), r_high(_mm_loadu_pd(reciprocal + 2)) {}
  double operator()(const Pair2& x) const {
    const __m128d low = _mm_mul_pd(x.low, r_low), high = _mm_mul_pd(x.high, r_high);
    double u = _mm_cvtsd_f64(low) + _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
    u += _mm_cvtsd_f64(high);
    u += _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
    return u - std::trunc(u);
  }
};

// The outputs hand the caller back its SSE control and status register as it
// was on entry, rounding mode and exception flags alike: the flags that the
// modular reductions and the sums raise are the generator's business, not the
// caller's.

// The map of the real outputs (uniform_output): the fraction times b - a
// plus a, in double from the bounds widened to double, rounded once to Real;
// the caller's floating-point register comes back whole, flags included.
struct WHMap {
  using Scope = qor_fp::Guard<qor_fp::kRestoreCaller>;
  template <typename Real>
  static int32_t draw(JoxStream* stream, int32_t n, Real* r, Real a, Real b) {
    const Fractions fraction(JoxWHReciprocalTable[wh_member_of(stream)]);
    const double wide_a = a;
    const double width = static_cast<double>(b) - wide_a;
    wh_run(stream, n, [&](int32_t j, const Pair2& x) { r[j] = static_cast<Real>(fraction(x) * width + wide_a); });
    return JOX_RNG_STATUS_OK;
  }
};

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
      return JOX_RNG_STATUS_OK;
    }
    case kMethodLeapfrog: {
      if (!leapfrog_arguments_valid(n, params)) return JOX_RNG_STATUS_NO_LEAPFROG;
      const uint64_t nstreams = static_cast<uint64_t>(static_cast<int64_t>(n));
      const uint32_t index = params[0];
      for (int k = 0; k < 4; ++k) {
        uint64_t jump = __joxiPowMod(state->a[k], index, m[k]);
        state->x[k] = static_cast<uint32_t>(jump * (state->x[k] % m[k]) % m[k]);
        state->a[k] = __joxiPowMod(state->a[k], nstreams, m[k]);
      }
      return JOX_RNG_STATUS_OK;
    }
    case kMethodSkipAhead: {
      const uint64_t count = read_count64(params);
      for (int k = 0; k < 4; ++k) {
        uint64_t jump = __joxiPowMod(state->a[k], count, m[k]);
        state->x[k] = static_cast<uint32_t>(jump * (state->x[k] % m[k]) % m[k]);
      }
      return JOX_RNG_STATUS_OK;
    }
    default: return JOX_RNG_STATUS_BAD_METHOD;
  }
}

QOR_API int32_t __joxiBRngWH(JoxStream* stream, int32_t n, uint32_t* r) {
  const qor_fp::Guard<qor_fp::kRestoreCaller> keeper;
  wh_run(stream, n, [&](int32_t j, const Pair2& x) { from_pair(x, r + 4 * static_cast<int64_t>(j)); });
  return JOX_RNG_STATUS_OK;
}

}  // extern "C"

#define QOR_RNG_IN_wh(...) __VA_ARGS__
#include "stats/rng/twins.h"
