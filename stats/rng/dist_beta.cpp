// Beta distribution: a + beta X with X beta-distributed of shapes p and q on
// [0, 1], the scheme chosen by the shapes:
//
//   p < 1, q < 1   Johnk's algorithm below the curve 0.852 p^2 + q = 0.956,
//                  the switching algorithm of Atkinson and Whittaker above it
//   p < 1 < q      the mixed routine with shapes (p, q)
//   q < 1 < p      the mixed routine with shapes (q, p), mirrored: 1 - X
//   p > 1, q > 1   Cheng's algorithm BB
//   p = 1 or q = 1 a power of one uniform
//   a NaN shape    uniform numbers on [a, a + beta)
//
// All are rejection schemes on pairs of uniforms in blocks of at most 1024
// uniforms (512 candidates), with one kernel call per transcendental step;
// the switching and mixed routines split each block's pairs into two groups
// by the envelope piece and visit them in drawing order afterwards. Results
// are clamped into [a, a + beta], so rounding in X cannot leave the support.
// The whole call runs inside the error-callback guard (ln 0 becomes ln of the
// smallest subnormal). Shapes that are not positive or are infinite would
// keep the rejection loops from ever accepting and are refused with -3.
//
// At the ends of the shapes' range the arithmetic as written loses the
// variates or never accepts, and other forms of the same algorithms take
// over (each described where it is defined): Johnk's pairs whose powers fall
// below the normal range are finished from their logarithms; envelope
// scales that overflow for a tiny shape move inside the powers; beyond
// A = p + q of 2^17 (single 2^12) Cheng's test is rewritten without its
// cancelling terms, in double; beside a shape of 2^24 or more (single 2^12)
// the mixed routine, and for p = 1 beside q of 2^22 or more (single 2^12)
// the power case, work in forms that keep the relative precision of X ~ 1/q.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "stats/rng/dist_frame.h"
#include "stats/rng/two_groups.h"

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;

constexpr int32_t kUniforms = 1024;
constexpr int32_t kPairs = kUniforms / 2;

template <typename Real>
struct BetaTwin;

template <>
struct BetaTwin<double> {
  static constexpr double kCurveP = 0.8522552176537243;
  static constexpr double kCurveC = -0.9562409713408151;
  static constexpr double kLn4 = 1.3862943611198906;
  static constexpr ZamErrorCallBack kCallback = joxdRngGammaBetaErrorCallback;
};
template <>
struct BetaTwin<float> {
  static constexpr float kCurveP = 0.8522552251815796f;
  static constexpr float kCurveC = -0.9562409520149231f;
  static constexpr float kLn4 = 1.3862944f;
  static constexpr ZamErrorCallBack kCallback = joxsRngGammaBetaErrorCallback;
};

// r[i] = min(a + beta, max(a, Z beta + a)), Z = X or 1 - X.
template <typename Real>
void place(int32_t n, Real* r, Real a, Real beta, bool mirror) {
  const Real top = a + beta;
  for (int32_t i = 0; i < n; ++i) {
    const Real z = mirror ? Real(1) - r[i] : r[i];
    r[i] = at_most(top, at_least(a, z * beta + a));
  }
}

// ---- Shapes below one ----------------------------------------------------------------------
// Johnk's pair (P, Q) = (u1^(1/p), u2^(1/q)) gives X = P/(P + Q) when P + Q
// <= 1. For small shapes the powers fall below the normal range, and as
// computed they lose X: a power that underflows to 0 gives X = 0 (or 1) where
// X itself is a representable tiny number, a subnormal one leaves X few
// bits, and a pair of two zeros was rejected, so that for tiny shapes hardly
// a pair was ever accepted. Where a power is below the normal range, the
// pair is one the algorithm accepts (P + Q cannot exceed 1 by more than the
// smaller power), and X follows from the logarithms: with
// d = ln Q - ln P = ln u2/q - ln u1/p, X = 1/(1 + e^d). Pairs of two normal
// powers keep the plain arithmetic.
template <typename Real>
int32_t johnk(JoxStream* stream, int32_t n, Real* r, Real p, Real q) {
  using P = Precision<Real>;
  constexpr Real kSmallestNormal = std::numeric_limits<Real>::min();
  const Real wp = Real(1) / p, wq = Real(1) / q;
  // d scaled by the smaller shape, so that neither quotient overflows:
  // d = (ln u2 (t/q) - ln u1 (t/p))/t, t = min(p, q).
  const double t = p < q ? double(p) : double(q), tq = t / double(q), tp = t / double(p);
  alignas(32) Real u[kUniforms];
  alignas(32) Real logs[kUniforms];
  alignas(32) double d[kPairs];
  alignas(32) double e[kPairs];
  int32_t low[kPairs];
  return pair_blocks(stream, n, r, u, kPairs, [&](int32_t pairs, Real* out) {
    const int32_t k = 2 * pairs;
    int32_t accepted = 0;
    P::ln(k, u, u);
    for (int32_t i = 0; i < k; ++i) logs[i] = u[i];
    for (int32_t i = 0; i < k / 2; ++i) {
      u[2 * i] = u[2 * i] * wp;
      u[2 * i + 1] = u[2 * i + 1] * wq;
    }
    P::exp(k, u, u);
    // The pairs with a power below the normal range, their d and e^(-|d|).
    int32_t m = 0;
    for (int32_t i = 0; i < k / 2; ++i) {
      if (u[2 * i] >= kSmallestNormal && u[2 * i + 1] >= kSmallestNormal) continue;
      low[m] = i;
      d[m] = (double(logs[2 * i + 1]) * tq - double(logs[2 * i]) * tp) / t;
      e[m] = -std::fabs(d[m]);
      ++m;
    }
    if (m > 0) Precision<double>::exp(m, e, e);
    for (int32_t i = 0, j = 0; i < k / 2; ++i) {
      const Real pp = u[2 * i], qq = u[2 * i + 1];
      const Real s = qq + pp;
      if (j < m && low[j] == i) {
        // d >= 0 (Q the larger): X = e^-d/(1 + e^-d); else 1/(1 + e^d). A
        // power that is not a number (a uniform of 1 to an infinite power)
        // leaves the pair out.
        if (s <= Real(1)) out[accepted++] = static_cast<Real>(d[j] >= 0.0 ? e[j] / (1.0 + e[j]) : 1.0 / (1.0 + e[j]));
        ++j;
      } else if (s > Real(0) && Real(1) >= s) {
        out[accepted++] = pp / s;
      }
    }
    return accepted;
  });
}

// The two envelope pieces of the switching and mixed routines: below rho,
// x = kp u1^wa; above, x = 1 - kq (1 - u1)^wb; the tests
// T = (ln(1 - x) - l1)(1 - shape_b) + ln u2 and T = (ln x - l0)(1 - shape_a) + ln u2.
// The powers are exp(wa (ln u1 - shift_a)) and exp(wb (ln(1 - u1) - shift_b)),
// the shifts 0 unless the scales overflow (below).
template <typename Real>
struct TwoPieces {
  Real rho, kp, kq, wa, wb, l1, l0, ca, cb;
  Real shift_a, shift_b;
};

template <typename Real>
int32_t two_pieces(JoxStream* stream, int32_t n, Real* r, const TwoPieces<Real>& e) {
  using P = Precision<Real>;
  alignas(32) Real u[kUniforms];
  alignas(32) Real a_t[kPairs], a_x[kPairs], a_w[kPairs];
  alignas(32) Real b_t[kPairs], b_x[kPairs], b_w[kPairs];
  bool in_a[kPairs];
  return pair_blocks(stream, n, r, u, kPairs, [&](int32_t pairs, Real* out) {
    int32_t na = 0, nb = 0;
    for (int32_t i = 0; i < pairs; ++i) {
      const Real u1 = u[2 * i], u2 = u[2 * i + 1];
      in_a[i] = e.rho >= u1;
      if (in_a[i]) {
        a_t[na] = u2;
        a_x[na++] = u1;
      } else {
        b_t[nb] = u2;
        b_x[nb++] = Real(1) - u1;
      }
    }
    if (na > 0) {
      P::ln(na, a_t, a_t);
      P::ln(na, a_x, a_x);
      for (int32_t j = 0; j < na; ++j) a_x[j] = e.wa * (a_x[j] - e.shift_a);
      P::exp(na, a_x, a_x);
      for (int32_t j = 0; j < na; ++j) {
        a_x[j] = e.kp * a_x[j];
        a_w[j] = Real(1) - a_x[j];
      }
      P::ln(na, a_w, a_w);
      for (int32_t j = 0; j < na; ++j) a_t[j] = (a_w[j] - e.l1) * e.ca + a_t[j];
    }
    if (nb > 0) {
      P::ln(nb, b_t, b_t);
      P::ln(nb, b_x, b_x);
      for (int32_t j = 0; j < nb; ++j) b_x[j] = e.wb * (b_x[j] - e.shift_b);
      P::exp(nb, b_x, b_x);
      for (int32_t j = 0; j < nb; ++j) {
        b_x[j] = Real(1) - e.kq * b_x[j];
        b_w[j] = b_x[j];
      }
      P::ln(nb, b_w, b_w);
      for (int32_t j = 0; j < nb; ++j) b_t[j] = (b_w[j] - e.l0) * e.cb + b_t[j];
    }
    return accept_in_draw_order(pairs, in_a, a_t, a_x, b_t, b_x, out);
  });
}

// rho^(-1/s) and (1 - rho)^(-1/s') as exp((0 - w) ln rho) and exp((0 - w') ln(1 - rho)).
// A tiny shape makes them overflow (or w itself infinite), and every
// candidate of the piece would be inf times 0: the pieces then take the
// scale inside the power, x = t (u1/rho)^wa and x = 1 - (1 - t)((1 - u1)/(1 - rho))^wb,
// the same envelope.
template <typename Real>
void envelope_scales(TwoPieces<Real>& e, Real t, Real wa, Real wb) {
  using P = Precision<Real>;
  Real logs[2] = {e.rho, Real(1) - e.rho};
  P::setup_ln(2, logs, logs);
  Real powers[2] = {(Real(0) - wa) * logs[0], (Real(0) - wb) * logs[1]};
  P::setup_exp(2, powers, powers);
  e.kp = t * powers[0];
  e.kq = (Real(1) - t) * powers[1];
  e.wa = wa;
  e.wb = wb;
  e.shift_a = Real(0);
  e.shift_b = Real(0);
  if (!(std::isfinite(e.kp) && std::isfinite(e.kq))) {
    e.kp = t;
    e.kq = Real(1) - t;
    e.shift_a = logs[0];
    e.shift_b = logs[1];
  }
}

template <typename Real>
int32_t switching(JoxStream* stream, int32_t n, Real* r, Real p, Real q) {
  using P = Precision<Real>;
  Real roots[2] = {p * (Real(1) - p), q * (Real(1) - q)};
  P::setup_sqrt(2, roots, roots);
  const Real t = roots[0] / (roots[1] + roots[0]);
  TwoPieces<Real> e{};
  if constexpr (sizeof(Real) == 8) {
    e.rho = q * t / (p * (1.0 - t) + q * t);
  } else {
    // q t in float; the rest of rho in double from it.
    const float qt = q * t;
    const double one_minus_t = 1.0 - static_cast<double>(t);
    e.rho = static_cast<float>(static_cast<double>(qt) / (static_cast<double>(p) * one_minus_t + static_cast<double>(qt)));
  }
  envelope_scales(e, t, Real(1) / p, Real(1) / q);
  Real logs[2] = {Real(1) - t, t};
  P::ln(2, logs, logs);
  e.l1 = logs[0];
  e.l0 = logs[1];
  e.ca = Real(1) - q;
  e.cb = Real(1) - p;
  return two_pieces(stream, n, r, e);
}

// The mixed routines of one shape below and one above one (s1 < 1 < s2),
// final step included; mirror returns 1 - X. Out of line: the entry calls it
// from two places.
template <typename Real>
[[gnu::noinline]] int32_t mixed(JoxStream* stream, int32_t n, Real* r, Real s1, Real s2, Real a, Real beta,
                                bool mirror) {
  using P = Precision<Real>;
  const Real t = (Real(1) - s1) / (s2 + (Real(1) - s1));
  Real c = Real(1) - t;
  P::setup_ln(1, &c, &c);
  c = s2 * c;
  P::setup_exp(1, &c, &c);
  TwoPieces<Real> e{};
  e.rho = t * s2 / (s1 * c + t * s2);
  envelope_scales(e, t, Real(1) / s1, Real(1) / s2);
  Real l0 = t;
  if constexpr (sizeof(Real) == 8) P::ln(1, &l0, &l0);
  else P::setup_ln(1, &l0, &l0);
  e.l1 = Real(0);
  e.l0 = l0;
  e.ca = Real(1) - s2;
  e.cb = Real(1) - s1;
  const int32_t status = two_pieces(stream, n, r, e);
  if (status >= 0 && n > 0) place(n, r, a, beta, mirror);
  return status;
}

// ---- Shapes above one, and the power cases -------------------------------------------------------
template <typename Real>
int32_t cheng(JoxStream* stream, int32_t n, Real* r, Real p, Real q) {
  using P = Precision<Real>;
  const Real big_a = p + q;
  Real b = (big_a - Real(2)) / ((p + p) * q - big_a);
  P::setup_sqrt(1, &b, &b);
  const Real g = Real(1) / b + p;
  Real ln_a = big_a;
  P::setup_ln(1, &ln_a, &ln_a);
  const Real k = big_a * ln_a - BetaTwin<Real>::kLn4;
  alignas(32) Real u[kUniforms];
  alignas(32) Real v[kPairs], l[kPairs], e[kPairs], y[kPairs];
  return pair_blocks(stream, n, r, u, kPairs, [&](int32_t m, Real* out) {
    int32_t accepted = 0;
    for (int32_t j = 0; j < m; ++j) v[j] = Real(1) - u[2 * j];
    P::ln(2 * m, u, u);
    P::ln(m, v, v);
    for (int32_t j = 0; j < m; ++j) {
      const Real ln_u1 = u[2 * j];
      v[j] = (ln_u1 - v[j]) * b;
      l[j] = (ln_u1 + ln_u1) + u[2 * j + 1];
      e[j] = v[j];
    }
    P::exp(m, e, e);
    for (int32_t j = 0; j < m; ++j) y[j] = p * e[j] + q;
    P::ln(m, y, y);
    for (int32_t j = 0; j < m; ++j) {
      const Real s = ((g * v[j] - big_a * y[j]) - l[j]) + k;
      if (s >= Real(0)) {
        const Real pe = p * e[j];
        out[accepted++] = pe / (q + pe);
      }
    }
    return accepted;
  });
}

// Cheng's algorithm BB for large shapes. The test as written,
// S = G v - A ln(p e + q) - l + A ln A - ln 4, subtracts terms of size
// A ln A that cancel to a few units: with the block kernels' errors, and
// from about 2^53 in any arithmetic, it says nothing, and the loop may never
// accept. With w = ln u1 - ln(1 - u1), v = B w, z = p (e - 1)/A and the
// identities G v = w + p v and ln(p e + q) - ln A = ln(1 + z) it reads
//   S = w - p (e^v - 1 - v) + A (z - ln(1 + z)) - l - ln 4,
// whose terms stay of the size of the result; e^v - 1 - v and z - ln(1 + z)
// come from their series near 0. The smaller shape is taken as p (a shape
// far above the other would make the two middle terms cancel) and X
// mirrored. Everything is in double with the high-accuracy kernels, for the
// single twin too. Beyond 2^128 for both shapes the spread of X is far below
// its rounding, and X is the mean p/(p + q).
inline constexpr double kChengLargeFrom[2] = {0x1p17, 0x1p12};  // A = p + q, double and single
inline constexpr double kPointMassFrom = 0x1p128;

// 1/k! for k = 2 .. 16.
constexpr auto kInverseFactorials = [] {
  std::array<double, 17> t{};
  double factorial = 1;
  for (int k = 1; k <= 16; ++k) {
    factorial *= k;
    t[k] = 1.0 / factorial;
  }
  return t;
}();

// e^v - 1 - v from e^v - 1, by its series below |v| = 1/2 (16 terms: the
// rest is below 2^-56 of the sum).
double exp_excess(double v, double em1) {
  if (!(std::fabs(v) < 0.5)) return em1 - v;
  double sum = kInverseFactorials[16];
  for (int k = 15; k >= 2; --k) sum = kInverseFactorials[k] + v * sum;
  return v * v * sum;
}

// z - ln(1 + z) from ln(1 + z), by its series below |z| = 1/10 (to z^20:
// the rest is below 2^-56 of the sum).
double log_excess(double z, double l1p) {
  if (!(std::fabs(z) < 0.1)) return z - l1p;
  double sum = 1.0 / 20.0;
  for (int k = 19; k >= 2; --k) sum = 1.0 / k - z * sum;
  return z * z * sum;
}

template <typename Real>
int32_t cheng_large(JoxStream* stream, int32_t n, Real* r, double p, double q) {
  const bool mirror = p > q;
  if (mirror) std::swap(p, q);
  if (p >= kPointMassFrom) {
    const double ratio = p / q, x = ratio / (1.0 + ratio);
    for (int32_t i = 0; i < n; ++i) r[i] = static_cast<Real>(mirror ? 1.0 - x : x);
    return JOX_RNG_STATUS_OK;
  }
  const double big_a = p + q;
  double b = (big_a - 2.0) / ((p + p) * q - big_a);
  call_kernel(qor_zam_kernel_dSqrt_ttab[1], 1, &b, &b);
  constexpr double kLn4 = 1.3862943611198906;
  alignas(32) Real u[kUniforms];
  alignas(32) double lu[kUniforms], w[kPairs], v[kPairs], e[kPairs], em1[kPairs], z[kPairs];
  return pair_blocks(stream, n, r, u, kPairs, [&](int32_t m, Real* out) {
    int32_t accepted = 0;
    for (int32_t i = 0; i < 2 * m; ++i) lu[i] = u[i];
    for (int32_t j = 0; j < m; ++j) w[j] = 1.0 - lu[2 * j];
    call_kernel(qor_zam_kernel_dLn_ttab[1], 2 * m, lu, lu);
    call_kernel(qor_zam_kernel_dLn_ttab[1], m, w, w);
    for (int32_t j = 0; j < m; ++j) {
      w[j] = lu[2 * j] - w[j];
      v[j] = b * w[j];
    }
    call_kernel(qor_zam_kernel_dExp_ttab[1], m, v, e);
    call_kernel(qor_zam_kernel_dExpm1_ttab[1], m, v, em1);
    for (int32_t j = 0; j < m; ++j) z[j] = p * em1[j] / big_a;
    alignas(32) double l1p[kPairs];
    call_kernel(qor_zam_kernel_dLog1p_ttab[1], m, z, l1p);
    for (int32_t j = 0; j < m; ++j) {
      const double l = (lu[2 * j] + lu[2 * j]) + lu[2 * j + 1];
      const double test = ((w[j] - p * exp_excess(v[j], em1[j])) + big_a * log_excess(z[j], l1p[j])) - l - kLn4;
      if (test >= 0.0) {
        const double pe = p * e[j];
        const double x = pe / (q + pe);
        out[accepted++] = static_cast<Real>(mirror ? 1.0 - x : x);
      }
    }
    return accepted;
  });
}

template <typename Real>
int32_t power(JoxStream* stream, int32_t n, Real* r, Real exponent_of, bool complement) {
  using P = Precision<Real>;
  const int32_t status = uniform(stream, n, r, Real(0), Real(1));
  if (status < 0 || n < 1) return status;
  P::ln(n, r, r);
  const Real w = Real(1) / exponent_of;
  for (int32_t i = 0; i < n; ++i) r[i] = r[i] * w;
  P::exp(n, r, r);
  // A shape whose reciprocal is infinite raises every uniform below 1 to 0,
  // and a single uniform rounded to 1 would give 1 times infinity: 0 too.
  if (std::isinf(w))
    for (int32_t i = 0; i < n; ++i) r[i] = Real(0);
  if (complement)
    for (int32_t i = 0; i < n; ++i) r[i] = Real(1) - r[i];
  return status;
}

// ---- A shape below one and a large one, and the power case of a large shape --------------------
// With s2 large, X is of the order of 1/s2, and the mixed routine as written
// loses it: ln(1 - x) of such an x, and x = 1 - kq (1 - u1)^(1/s2), a
// difference of two numbers near 1, keep only the absolute precision of
// numbers near 1 (and the block kernels' less). The same envelope in the
// forms that keep relative precision:
//   c = e^(s2 ln(1 - t)) with ln(1 - t) = log1p(-t),
//   below rho: x = t e^(w1 (ln u1 - ln rho)), T = log1p(-x)(1 - s2) + ln u2,
//   above:     x = -expm1(log1p(-t) + w2 (ln(1 - u1) - log1p(-rho))),
//              T = (ln x - ln t)(1 - s1) + ln u2,
// in double with the high-accuracy kernels, for the single twin too; and for
// p = 1, X = 1 - u^(1/q) = -expm1(ln u / q). Below these shapes the
// routines as written keep their results.
inline constexpr double kMixedLargeFrom[2] = {0x1p24, 0x1p12};  // s2, double and single
inline constexpr double kPowerLargeFrom[2] = {0x1p22, 0x1p12};  // q of the case p = 1

inline double kernel1(ZamKernel_dLn kernel, double x) {
  call_kernel(kernel, 1, &x, &x);
  return x;
}

template <typename Real>
int32_t mixed_large(JoxStream* stream, int32_t n, Real* r, double s1, double s2, Real a, Real beta, bool mirror) {
  const double t = (1.0 - s1) / (s2 + (1.0 - s1));
  const double log1m_t = kernel1(qor_zam_kernel_dLog1p_ttab[1], -t);
  const double c = kernel1(qor_zam_kernel_dExp_ttab[1], s2 * log1m_t);
  const double rho = t * s2 / (s1 * c + t * s2);
  const double w1 = 1.0 / s1, w2 = 1.0 / s2;
  const double ln_rho = kernel1(qor_zam_kernel_dLn_ttab[1], rho);
  const double log1m_rho = kernel1(qor_zam_kernel_dLog1p_ttab[1], -rho);
  const double ln_t = kernel1(qor_zam_kernel_dLn_ttab[1], t);
  alignas(32) Real u[kUniforms];
  alignas(32) double a_x[kPairs], a_v[kPairs], b_x[kPairs], b_v[kPairs];
  bool in_a[kPairs];
  const int32_t status = pair_blocks(stream, n, r, u, kPairs, [&](int32_t pairs, Real* out) {
    int32_t na = 0, nb = 0;
    for (int32_t i = 0; i < pairs; ++i) {
      const double u1 = u[2 * i], u2 = u[2 * i + 1];
      in_a[i] = rho >= u1;
      if (in_a[i]) {
        a_x[na] = u1;
        a_v[na++] = u2;
      } else {
        b_x[nb] = 1.0 - u1;
        b_v[nb++] = u2;
      }
    }
    call_kernel(qor_zam_kernel_dLn_ttab[1], na, a_x, a_x);
    call_kernel(qor_zam_kernel_dLn_ttab[1], na, a_v, a_v);
    for (int32_t j = 0; j < na; ++j) a_x[j] = w1 * (a_x[j] - ln_rho);
    call_kernel(qor_zam_kernel_dExp_ttab[1], na, a_x, a_x);
    alignas(32) double a_t[kPairs];
    for (int32_t j = 0; j < na; ++j) {
      a_x[j] = t * a_x[j];
      a_t[j] = -a_x[j];
    }
    call_kernel(qor_zam_kernel_dLog1p_ttab[1], na, a_t, a_t);
    for (int32_t j = 0; j < na; ++j) a_t[j] = a_t[j] * (1.0 - s2) + a_v[j];
    call_kernel(qor_zam_kernel_dLn_ttab[1], nb, b_x, b_x);
    call_kernel(qor_zam_kernel_dLn_ttab[1], nb, b_v, b_v);
    for (int32_t j = 0; j < nb; ++j) b_x[j] = log1m_t + w2 * (b_x[j] - log1m_rho);
    call_kernel(qor_zam_kernel_dExpm1_ttab[1], nb, b_x, b_x);
    alignas(32) double b_t[kPairs];
    for (int32_t j = 0; j < nb; ++j) b_t[j] = b_x[j] = -b_x[j];
    call_kernel(qor_zam_kernel_dLn_ttab[1], nb, b_t, b_t);
    for (int32_t j = 0; j < nb; ++j) b_t[j] = (b_t[j] - ln_t) * (1.0 - s1) + b_v[j];
    return accept_in_draw_order(pairs, in_a, a_t, a_x, b_t, b_x, out);
  });
  if (status >= 0 && n > 0) place(n, r, a, beta, mirror);
  return status;
}

template <typename Real>
int32_t power_large(JoxStream* stream, int32_t n, Real* r, double q) {
  alignas(32) Real u[kUniforms];
  alignas(32) double x[kUniforms];
  int32_t status = JOX_RNG_STATUS_OK;
  for (int32_t done = 0; done < n;) {
    const int32_t k = n - done < kUniforms ? n - done : kUniforms;
    status = uniform(stream, k, u, Real(0), Real(1));
    if (status < 0) return status;
    for (int32_t i = 0; i < k; ++i) x[i] = u[i];
    call_kernel(qor_zam_kernel_dLn_ttab[1], k, x, x);
    for (int32_t i = 0; i < k; ++i) x[i] = x[i] / q;
    call_kernel(qor_zam_kernel_dExpm1_ttab[1], k, x, x);
    for (int32_t i = 0; i < k; ++i) r[done + i] = static_cast<Real>(-x[i]);
    done += k;
  }
  return status;
}

template <typename Real>
int32_t beta_entry(int32_t method, JoxStream* stream, int32_t n, Real* r, Real p, Real q, Real a, Real beta) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  using B = BetaTwin<Real>;
  constexpr int kTwin = sizeof(Real) == 8 ? 0 : 1;
  if (p <= Real(0) || q <= Real(0) || std::isinf(p) || std::isinf(q))
    return JOX_RNG_STATUS_BAD_ARGUMENTS;
  ErrorGuard guard(B::kCallback, stream);
  int32_t status;
  if (p < Real(1) && q < Real(1)) {
    const Real curve = ((p * p) * B::kCurveP + q) + B::kCurveC;
    status = curve <= Real(0) ? johnk(stream, n, r, p, q) : switching(stream, n, r, p, q);
  } else if (p < Real(1) && q > Real(1)) {
    if (double(q) >= kMixedLargeFrom[kTwin]) return mixed_large(stream, n, r, double(p), double(q), a, beta, false);
    return mixed(stream, n, r, p, q, a, beta, false);
  } else if (p > Real(1) && q < Real(1)) {
    if (double(p) >= kMixedLargeFrom[kTwin]) return mixed_large(stream, n, r, double(q), double(p), a, beta, true);
    return mixed(stream, n, r, q, p, a, beta, true);
  } else if (p > Real(1) && q > Real(1)) {
    status = double(p) + double(q) >= kChengLargeFrom[kTwin] ? cheng_large(stream, n, r, double(p), double(q))
                                                             : cheng(stream, n, r, p, q);
  } else if (p == Real(1)) {
    status = double(q) >= kPowerLargeFrom[kTwin] ? power_large(stream, n, r, double(q)) : power(stream, n, r, q, true);
  } else if (q == Real(1)) {
    status = power(stream, n, r, p, false);
  } else {
    // A shape that is not a number: uniform numbers on [a, a + beta).
    status = uniform(stream, n, r, a, a + beta);
    if (status >= 0 && (method & kClampBit) != 0 && n > 0) {
      const Real top = a + beta;
      for (int32_t i = 0; i < n; ++i) r[i] = at_most(top, at_least(a, r[i]));
    }
    return status;
  }
  if (status >= 0 && n > 0) place(n, r, a, beta, false);
  return status;
}

}  // namespace

#define QOR_RNG_IN_dist_beta(...) __VA_ARGS__
#include "stats/rng/twins.h"
