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
#include <cmath>
#include <cstdint>

#include "stats/rng/dist_frame.h"

extern "C" int joxsRngBetaErrorCallback(ZamErrorContext* context) {
  return qor_rng::dist::replace_singularity<float>(context);
}

// The mixed routines of one shape below and one above one (s1 < 1 < s2),
// final step included; mirror != 0 returns 1 - X. The method is not examined.
extern "C" int32_t joxdRngBetaMixed(int32_t method, JoxStream* stream, int32_t n, double* r, double s1,
                                    double s2, double a, double beta, int32_t mirror);
extern "C" int32_t joxsRngBetaMixed(int32_t method, JoxStream* stream, int32_t n, float* r, float s1,
                                    float s2, float a, float beta, int32_t mirror);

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
  static constexpr auto kMixed = joxdRngBetaMixed;
};
template <>
struct BetaTwin<float> {
  static constexpr float kCurveP = 0.8522552251815796f;
  static constexpr float kCurveC = -0.9562409520149231f;
  static constexpr float kLn4 = 1.3862944f;
  static constexpr ZamErrorCallBack kCallback = joxsRngBetaErrorCallback;
  static constexpr auto kMixed = joxsRngBetaMixed;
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
template <typename Real>
int32_t johnk(JoxStream* stream, int32_t n, Real* r, Real p, Real q) {
  using P = Precision<Real>;
  const Real wp = Real(1) / p, wq = Real(1) / q;
  alignas(32) Real u[kUniforms];
  int32_t status = kOk;
  for (int32_t done = 0; done < n;) {
    const int32_t k = 2 * (n - done) < kUniforms ? 2 * (n - done) : kUniforms;
    status = uniform(stream, k, u, Real(0), Real(1));
    if (status < 0) return status;
    P::ln(k, u, u);
    for (int32_t i = 0; i < k / 2; ++i) {
      u[2 * i] = u[2 * i] * wp;
      u[2 * i + 1] = u[2 * i + 1] * wq;
    }
    P::exp(k, u, u);
    for (int32_t i = 0; i < k / 2; ++i) {
      const Real pp = u[2 * i], qq = u[2 * i + 1];
      const Real s = qq + pp;
      if (s > Real(0) && Real(1) >= s) r[done++] = pp / s;
    }
  }
  return status;
}

// The two envelope pieces of the switching and mixed routines: below rho,
// x = kp u1^wa; above, x = 1 - kq (1 - u1)^wb; the tests
// T = (ln(1 - x) - l1)(1 - shape_b) + ln u2 and T = (ln x - l0)(1 - shape_a) + ln u2.
template <typename Real>
struct TwoPieces {
  Real rho, kp, kq, wa, wb, l1, l0, ca, cb;
};

template <typename Real>
int32_t two_pieces(JoxStream* stream, int32_t n, Real* r, const TwoPieces<Real>& e) {
  using P = Precision<Real>;
  alignas(32) Real u[kUniforms];
  alignas(32) Real a_t[kPairs], a_x[kPairs], a_w[kPairs];
  alignas(32) Real b_t[kPairs], b_x[kPairs], b_w[kPairs];
  bool in_a[kPairs];
  int32_t status = kOk;
  for (int32_t done = 0; done < n;) {
    const int32_t k = 2 * (n - done) < kUniforms ? 2 * (n - done) : kUniforms;
    status = uniform(stream, k, u, Real(0), Real(1));
    if (status < 0) return status;
    int32_t na = 0, nb = 0;
    for (int32_t i = 0; i < k / 2; ++i) {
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
      for (int32_t j = 0; j < na; ++j) a_x[j] = e.wa * a_x[j];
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
      for (int32_t j = 0; j < nb; ++j) b_x[j] = e.wb * b_x[j];
      P::exp(nb, b_x, b_x);
      for (int32_t j = 0; j < nb; ++j) {
        b_x[j] = Real(1) - e.kq * b_x[j];
        b_w[j] = b_x[j];
      }
      P::ln(nb, b_w, b_w);
      for (int32_t j = 0; j < nb; ++j) b_t[j] = (b_w[j] - e.l0) * e.cb + b_t[j];
    }
    int32_t ia = 0, ib = 0;
    for (int32_t i = 0; i < k / 2; ++i) {
      if (in_a[i]) {
        if (Real(0) >= a_t[ia]) r[done++] = a_x[ia];
        ++ia;
      } else {
        if (Real(0) >= b_t[ib]) r[done++] = b_x[ib];
        ++ib;
      }
    }
  }
  return status;
}

// rho^(-1/s) and (1 - rho)^(-1/s') as exp((0 - w) ln rho) and exp((0 - w') ln(1 - rho)).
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

template <typename Real>
int32_t mixed(JoxStream* stream, int32_t n, Real* r, Real s1, Real s2, Real a, Real beta, bool mirror) {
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
  int32_t status = kOk;
  for (int32_t done = 0; done < n;) {
    const int32_t m = n - done < kPairs ? n - done : kPairs;
    status = uniform(stream, 2 * m, u, Real(0), Real(1));
    if (status < 0) return status;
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
        r[done++] = pe / (q + pe);
      }
    }
  }
  return status;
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
  if (complement)
    for (int32_t i = 0; i < n; ++i) r[i] = Real(1) - r[i];
  return status;
}

template <typename Real>
int32_t beta_entry(int32_t method, JoxStream* stream, int32_t n, Real* r, Real p, Real q, Real a, Real beta) {
  using B = BetaTwin<Real>;
  if (p <= Real(0) || q <= Real(0) || std::isinf(p) || std::isinf(q)) return kBadArguments;
  ErrorGuard guard(B::kCallback);
  int32_t status;
  if (p < Real(1) && q < Real(1)) {
    const Real curve = ((p * p) * B::kCurveP + q) + B::kCurveC;
    status = curve <= Real(0) ? johnk(stream, n, r, p, q) : switching(stream, n, r, p, q);
  } else if (p < Real(1) && q > Real(1)) {
    return B::kMixed(method, stream, n, r, p, q, a, beta, 0);
  } else if (p > Real(1) && q < Real(1)) {
    return B::kMixed(method, stream, n, r, q, p, a, beta, 1);
  } else if (p > Real(1) && q > Real(1)) {
    status = cheng(stream, n, r, p, q);
  } else if (p == Real(1)) {
    status = power(stream, n, r, q, true);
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

extern "C" {

int32_t joxdRngBetaMixed(int32_t, JoxStream* stream, int32_t n, double* r, double s1, double s2, double a,
                         double beta, int32_t mirror) {
  return mixed(stream, n, r, s1, s2, a, beta, mirror != 0);
}
int32_t joxsRngBetaMixed(int32_t, JoxStream* stream, int32_t n, float* r, float s1, float s2, float a,
                         float beta, int32_t mirror) {
  return mixed(stream, n, r, s1, s2, a, beta, mirror != 0);
}

QOR_API int32_t _joxdRngBeta(int32_t method, JoxStream* stream, int32_t n, double* r, double p, double q,
                             double a, double beta) {
  return beta_entry(method, stream, n, r, p, q, a, beta);
}

QOR_API int32_t _joxsRngBeta(int32_t method, JoxStream* stream, int32_t n, float* r, float p, float q,
                             float a, float beta) {
  return beta_entry(method, stream, n, r, p, q, a, beta);
}

}  // extern "C"
