// Seven distributions by a closed formula of uniform (or Gaussian) numbers,
// each in double and float from one template:
//
//   exponential  x = max(a, a - beta ln u)
//   Laplace      x = a - beta ln u1 when u2 <= 1/2, a + beta ln u1 otherwise
//   Gumbel       x = a + beta ln(-ln u)             (through the exponential)
//   Cauchy       x = a + beta tan(u), u on [-pi/2, pi/2)
//   Rayleigh     x = max(a, a + beta sqrt(-ln u))
//   Weibull      x = max(a, a + beta (-ln u)^(1/alpha))
//   lognormal    x = max(b, b + beta exp(z)), z Gaussian(a, sigma), method 1
//
// The uniforms go straight into the caller's array and are transformed in
// place (Laplace draws pairs into a stack block). The logarithmic ones run
// inside the error-callback guard, so a uniform of exactly 0 gives ln of the
// smallest subnormal instead of an infinity; Cauchy and lognormal leave their
// kernels' special cases to the caller's mode.
#include <bit>

#include "stats/rng/dist_frame.h"

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;

constexpr int32_t kLaplaceBlock = 1024;

template <typename Real>
constexpr Real kHalfPi = Real(1.5707963267948966);
static_assert(std::bit_cast<uint64_t>(kHalfPi<double>) == 0x3FF921FB54442D18ull);
static_assert(std::bit_cast<uint32_t>(kHalfPi<float>) == 0x3FC90FDBu);

template <typename Real>
int32_t exponential(JoxStream* stream, int32_t n, Real* r, Real a, Real beta) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  ErrorGuard guard(replace_any_status<Real>, stream);
  const int32_t status = uniform(stream, n, r, Real(0), Real(1));
  if (status < 0 || n < 1) return status;
  Precision<Real>::ln(n, r, r);
  for (int32_t i = 0; i < n; ++i) r[i] = at_least(a, a - r[i] * beta);
  return status;
}

template <typename Real>
void laplace_block(int32_t m, const Real* u, Real* r, Real a, Real beta) {
  alignas(32) Real selector[kLaplaceBlock];
  for (int32_t i = 0; i < m; ++i) {
    r[i] = u[2 * i];
    selector[i] = u[2 * i + 1];
  }
  if (m > 0) Precision<Real>::ln(m, r, r);
  const Real minus_beta = Real(0) - beta;
  for (int32_t i = 0; i < m; ++i) r[i] = selector[i] <= Real(0.5) ? minus_beta * r[i] + a : r[i] * beta + a;
}

template <typename Real>
int32_t laplace(JoxStream* stream, int32_t n, Real* r, Real a, Real beta) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  ErrorGuard guard(replace_any_status<Real>, stream);
  alignas(32) Real u[2 * kLaplaceBlock];
  int32_t k = 0;
  for (int32_t b = 0; b < (n >> 10); ++b) {
    const int32_t status = uniform(stream, 2 * kLaplaceBlock, u, Real(0), Real(1));
    if (status < 0) return status;
    laplace_block(kLaplaceBlock, u, r + k, a, beta);
    k += kLaplaceBlock;
  }
  // The remainder, drawn also when it is empty.
  const int32_t m = n < 1 ? 0 : n - k;
  const int32_t status = uniform(stream, 2 * m, u, Real(0), Real(1));
  if (status < 0) return status;
  laplace_block(m, u, r + k, a, beta);
  return status;
}

template <typename Real>
int32_t gumbel(JoxStream* stream, int32_t n, Real* r, Real a, Real beta) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  ErrorGuard guard(replace_any_status<Real>, stream);
  const int32_t status = exponential(stream, n, r, Real(0), Real(1));
  if (status < 0 || n < 1) return status;
  Precision<Real>::ln(n, r, r);
  for (int32_t i = 0; i < n; ++i) r[i] = r[i] * beta + a;
  return status;
}

template <typename Real>
int32_t cauchy(JoxStream* stream, int32_t n, Real* r, Real a, Real beta) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  const int32_t status = uniform(stream, n, r, -kHalfPi<Real>, kHalfPi<Real>);
  if (status < 0 || n < 1) return status;
  Precision<Real>::tan(n, r, r);
  for (int32_t i = 0; i < n; ++i) r[i] = r[i] * beta + a;
  return status;
}

// r = -ln u for n uniforms u of (0, 1), Rayleigh's and Weibull's first step;
// the status of the draw (the logarithm skipped when it fails or n < 1).
// Always inlined: both callers keep their straight-line code.
template <typename Real>
[[gnu::always_inline]] inline int32_t minus_ln_uniform(JoxStream* stream, int32_t n, Real* r) {
  const int32_t status = uniform(stream, n, r, Real(0), Real(1));
  if (status < 0 || n < 1) return status;
  Precision<Real>::ln(n, r, r);
  for (int32_t i = 0; i < n; ++i) r[i] = Real(0) - r[i];
  return status;
}

template <typename Real>
int32_t rayleigh(JoxStream* stream, int32_t n, Real* r, Real a, Real beta) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  ErrorGuard guard(replace_singularity<Real>, stream);
  const int32_t status = minus_ln_uniform(stream, n, r);
  if (status < 0 || n < 1) return status;
  Precision<Real>::sqrt(n, r, r);
  for (int32_t i = 0; i < n; ++i) r[i] = at_least(a, r[i] * beta + a);
  return status;
}

template <typename Real>
int32_t weibull(JoxStream* stream, int32_t n, Real* r, Real alpha, Real a, Real beta) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  ErrorGuard guard(replace_singularity<Real>, stream);
  const int32_t status = minus_ln_uniform(stream, n, r);
  if (status < 0 || n < 1) return status;
  const Real exponent = Real(1) / alpha;
  Precision<Real>::powx(n, r, exponent, r);
  for (int32_t i = 0; i < n; ++i) r[i] = at_least(a, r[i] * beta + a);
  return status;
}

template <typename Real>
int32_t gaussian_method1(JoxStream* stream, int32_t n, Real* r, Real a, Real sigma) {
  if constexpr (sizeof(Real) == 8) return _joxdRngGaussian(1, stream, n, r, a, sigma);
  else return _joxsRngGaussian(1, stream, n, r, a, sigma);
}

template <typename Real>
int32_t lognormal(JoxStream* stream, int32_t n, Real* r, Real a, Real sigma, Real b, Real beta) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  const int32_t status = gaussian_method1(stream, n, r, a, sigma);
  if (status < 0 || n < 1) return status;
  Precision<Real>::exp(n, r, r);
  for (int32_t i = 0; i < n; ++i) r[i] = at_least(b, r[i] * beta + b);
  return status;
}

}  // namespace

#define QOR_RNG_IN_dist_closed_forms(...) __VA_ARGS__
#include "stats/rng/twins.h"
