// Gamma distribution: a + beta G with G gamma-distributed of shape alpha and
// scale 1, by one of four schemes chosen by the shape:
//
//   alpha > 1          L: Marsaglia and Tsang's squeeze-and-reject method on
//                      normal candidates made here by Box-Muller, two per
//                      radius/angle pair; a candidate drawn but not examined
//                      waits in the stream's block (id 7 double, id 8 float)
//   alpha = 1          E: the exponential distribution
//   0.6 <= alpha < 1   W: rejection from a Weibull envelope
//   alpha < 0.6        S: rejection from a two-piece envelope, the pairs split
//                      into two groups so that each group's transcendental
//                      steps are single kernel calls
//
// Work goes in blocks of at most 512 candidates in fixed local arrays; each
// block's uniforms come from one generator call. The whole call runs inside
// the error-callback guard (ln 0 becomes ln of the smallest subnormal). A
// shape that is not positive, NaN included (scheme S would reject every pair
// for ever), is refused with -3 before anything is drawn or attached.
#include <cstdint>

#include "stats/rng/dist_frame.h"
#include "stats/rng/two_groups.h"

extern "C" int joxdRngGammaBetaErrorCallback(ZamErrorContext* context) {
  return qor_rng::dist::replace_singularity<double>(context);
}
extern "C" int joxsRngGammaBetaErrorCallback(ZamErrorContext* context) {
  return qor_rng::dist::replace_singularity<float>(context);
}

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;

constexpr int32_t kCandidates = 512;

// The candidate of scheme L carried from one call to the next: the
// acceptance uniform V and the normal Z as drawn; V = -1 (or NaN) is empty.
template <typename Real>
struct Carry {
  Real v, z;
};

template <typename Real>
struct GammaTwin;

template <>
struct GammaTwin<double> {
  static constexpr uint32_t kBlockId = JOX_CHUNK_DGAMMA_SPARE;
  static constexpr double kThird = 0.3333333333333333;
  static constexpr double kSqueeze = 0.0331;
  static constexpr double kTwoPi = 6.283185307179586;
  static constexpr ZamErrorCallBack kCallback = joxdRngGammaBetaErrorCallback;
  static double ln(double x) { return __joxdLn(x); }
  // 1/sqrt(9 alpha - 3).
  static double c_of(double alpha) { return 1.0 / __joxdSqrt(9.0 * alpha - 3.0); }
  static int32_t exponential(JoxStream* s, int32_t n, double* r) { return _joxdRngExponential(0, s, n, r, 0.0, 1.0); }
};

template <>
struct GammaTwin<float> {
  static constexpr uint32_t kBlockId = JOX_CHUNK_SGAMMA_SPARE;
  static constexpr float kThird = 0.33333334f;
  static constexpr float kSqueeze = 0.0331f;
  static constexpr float kTwoPi = 6.2831855f;
  static constexpr ZamErrorCallBack kCallback = joxsRngGammaBetaErrorCallback;
  static float ln(float x) { return __joxsLn(x); }
  // The root in double from the widened shape, the division in float.
  static float c_of(float alpha) {
    return 1.0f / static_cast<float>(__joxdSqrt(9.0 * static_cast<double>(alpha) - 3.0));
  }
  static int32_t exponential(JoxStream* s, int32_t n, float* r) { return _joxsRngExponential(0, s, n, r, 0.0f, 1.0f); }
};

template <typename Real>
int32_t scheme_l(JoxStream* stream, int32_t n, Real* r, Real alpha) {
  using P = Precision<Real>;
  using G = GammaTwin<Real>;
  const Real d = alpha - G::kThird;
  const Real c = G::c_of(alpha);
  const auto empty = [](Carry<Real>* b) { b->v = Real(-1); };
  Carry<Real>* block = nullptr;
  int32_t status = cache_block(stream, G::kBlockId, sizeof(Carry<Real>), &block, empty);
  if (status < 0 || n < 1) return status;

  // Slot 0 may hold the carried candidate; new ones follow it.
  alignas(32) Real u[2 * kCandidates];
  alignas(32) Real v[kCandidates + 1];
  alignas(32) Real z[kCandidates + 1];
  alignas(32) Real rad[kCandidates / 2];
  alignas(32) Real ang[kCandidates / 2];
  alignas(32) Real cosine[kCandidates / 2];
  int32_t c0 = 0;
  if (block->v >= Real(0)) {
    v[0] = block->v;
    z[0] = block->z;
    c0 = 1;
    block->v = Real(-1);
  }
  int32_t done = 0;
  bool carried = false;
  RejectionBudget budget;
  while (done < n) {
    const int32_t before = done;
    const int32_t m = n - done;
    const int32_t g = m - c0;
    int32_t fresh = 0, examined = m;
    if (g > 0) {
      fresh = g < kCandidates ? g : kCandidates;
      fresh += fresh & 1;
      examined = g >= kCandidates ? kCandidates : m;
      status = uniform(stream, 2 * fresh, u, Real(0), Real(1));
      if (status < 0) return status;
      const int32_t pairs = fresh / 2;
      for (int32_t j = 0; j < pairs; ++j) {
        rad[j] = u[4 * j];
        ang[j] = G::kTwoPi * u[4 * j + 2];
      }
      P::ln(pairs, rad, rad);
      for (int32_t j = 0; j < pairs; ++j) rad[j] = -(rad[j] + rad[j]);
      P::sqrt(pairs, rad, rad);
      P::sincos(pairs, ang, ang, cosine);
      for (int32_t j = 0; j < pairs; ++j) {
        z[c0 + 2 * j] = rad[j] * ang[j];
        z[c0 + 2 * j + 1] = rad[j] * cosine[j];
      }
      for (int32_t i = 0; i < fresh; ++i) v[c0 + i] = u[2 * i + 1];
    }
    const int32_t available = c0 + fresh;
    carried = examined < available;
    for (int32_t s = 0; s < examined; ++s) {
      const Real t = c * z[s] + Real(1);
      const Real cube = (t * t) * t;
      if (cube <= Real(0)) continue;
      const Real z2 = z[s] * z[s];
      const Real q = Real(1) - (G::kSqueeze * z2) * z2;
      if (q > v[s] || Real(0.5) * z2 + d * ((Real(1) - cube) + G::ln(cube)) > G::ln(v[s])) r[done++] = cube * d;
    }
    if (carried) {
      v[0] = v[available - 1];
      z[0] = z[available - 1];
      c0 = 1;
    } else {
      c0 = 0;
    }
    if (!budget.spend(examined, done - before)) return JOX_RNG_STATUS_NO_RESULT_FROM_STREAM;
  }
  if (carried) {
    const int32_t found = block_after_draws(stream, G::kBlockId, sizeof(Carry<Real>), &block, empty);
    if (found < 0) return found;
    block->v = v[0];
    block->z = z[0];
  }
  return status;
}

template <typename Real>
int32_t scheme_w(JoxStream* stream, int32_t n, Real* r, Real alpha) {
  using P = Precision<Real>;
  Real l = alpha;
  P::setup_ln(1, &l, &l);
  Real e = (alpha / (Real(1) - alpha)) * l;
  P::setup_exp(1, &e, &e);
  const Real dd = (Real(1) - alpha) * e;
  const Real w = Real(1) / alpha;
  alignas(32) Real u[2 * kCandidates];
  alignas(32) Real x[kCandidates];
  alignas(32) Real s[kCandidates];
  return pair_blocks(stream, n, r, u, kCandidates, [&](int32_t m, Real* out) {
    int32_t accepted = 0;
    P::ln(2 * m, u, u);
    for (int32_t i = 0; i < m; ++i) {
      x[i] = -u[2 * i];
      s[i] = -((u[2 * i] + dd) + u[2 * i + 1]);
    }
    P::ln(m, x, x);
    for (int32_t i = 0; i < m; ++i) x[i] = w * x[i];
    P::exp(m, x, x);
    for (int32_t i = 0; i < m; ++i)
      if (s[i] >= x[i]) out[accepted++] = x[i];
    return accepted;
  });
}

template <typename Real>
int32_t scheme_s(JoxStream* stream, int32_t n, Real* r, Real alpha) {
  using P = Precision<Real>;
  const Real w = Real(1) / alpha;
  const Real h = Real(1) - alpha;
  alignas(32) Real u[2 * kCandidates];
  // Per group: ln u2, then the candidate x, then the test value T.
  alignas(32) Real a_log2[kCandidates], a_x[kCandidates];
  alignas(32) Real b_log2[kCandidates], b_y[kCandidates], b_x[kCandidates];
  bool in_a[kCandidates];
  return pair_blocks(stream, n, r, u, kCandidates, [&](int32_t m, Real* out) {
    int32_t na = 0, nb = 0;
    for (int32_t i = 0; i < m; ++i) {
      const Real u1 = u[2 * i], u2 = u[2 * i + 1];
      in_a[i] = h > u1;
      if (in_a[i]) {
        a_log2[na] = u2;
        a_x[na++] = u1;
      } else {
        b_log2[nb] = u2;
        b_y[nb++] = (Real(1) - u1) * w;
      }
    }
    // Group A: X = u1^(1/alpha), T = ln u2 + X.
    if (na > 0) {
      P::ln(na, a_log2, a_log2);
      P::ln(na, a_x, a_x);
      for (int32_t j = 0; j < na; ++j) a_x[j] = w * a_x[j];
      P::exp(na, a_x, a_x);
      for (int32_t j = 0; j < na; ++j) a_log2[j] = a_log2[j] + a_x[j];
    }
    // Group B: X = (h - alpha ln y)^(1/alpha), T = ln u2 + X + ln y.
    if (nb > 0) {
      P::ln(nb, b_log2, b_log2);
      P::ln(nb, b_y, b_y);
      for (int32_t j = 0; j < nb; ++j) b_x[j] = h - alpha * b_y[j];
      P::ln(nb, b_x, b_x);
      for (int32_t j = 0; j < nb; ++j) b_x[j] = w * b_x[j];
      P::exp(nb, b_x, b_x);
      for (int32_t j = 0; j < nb; ++j) b_log2[j] = (b_log2[j] + b_x[j]) + b_y[j];
    }
    return accept_in_draw_order(m, in_a, a_log2, a_x, b_log2, b_x, out);
  });
}

template <typename Real>
int32_t gamma(JoxStream* stream, int32_t n, Real* r, Real alpha, Real a, Real beta) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  using G = GammaTwin<Real>;
  if (!(alpha > Real(0))) return JOX_RNG_STATUS_BAD_ARGUMENTS;
  ErrorGuard guard(G::kCallback, stream);
  int32_t status;
  if (alpha > Real(1)) status = scheme_l(stream, n, r, alpha);
  else if (alpha == Real(1)) status = G::exponential(stream, n, r);
  else if (alpha >= Real(0.6)) status = scheme_w(stream, n, r, alpha);
  else status = scheme_s(stream, n, r, alpha);
  if (status >= 0 && n > 0)
    for (int32_t i = 0; i < n; ++i) r[i] = at_least(a, r[i] * beta + a);
  return status;
}

}  // namespace

#define QOR_RNG_IN_dist_gamma(...) __VA_ARGS__
#include "stats/rng/twins.h"
