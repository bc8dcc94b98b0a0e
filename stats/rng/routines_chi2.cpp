// Chi-square distribution function, density and quantile for k degrees of
// freedom (k need not be an integer), through the regularized incomplete
// gamma functions with a = k/2 at x/2: the distribution function is P(a, x/2),
// the quantile twice the point where Q(a, .) = 1 - P(a, .) equals 1 - p, found
// by a bracketed Newton search from the Wilson-Hilferty start, then by
// bisection with interpolation.
//
// Logarithms, exponentials, the inverse error function and the square root
// are one-element calls of the high-accuracy kernels, each inside the
// kernel-call bracket; no error callback is installed, so a kernel's special
// element is reported as the thread's mode says and its result used as it
// comes. Arguments for which the iterations would never end are answered
// before any iteration (NaN, infinite x or k, p outside (0, 1), and k of 2^49
// or more wherever the series or the fraction would have to run), and the
// series and the continued fraction also stop on a term that is not a number.
// The distribution function is kept within [0, 1], which the rounding of the
// series' prefactor and sum can leave by a few units in the last place for
// the smallest k.
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/fp_environment.h"
#include "qor_rng.h"
#include "stats/rng/dist_frame.h"

namespace {

struct Chi2Constants {
  double epsilon = 9.999999999999999e-16;
  double underflow_limit = -709.7827129;
  double big = 4503599627185248.0;
  double big_inverse = 2.2204460491251566e-16;
  double ln2_density = 0.6931471805999999;  // the density's normalisation, as it stands
  double one_ninth = 0.1111111111111111;
  double growth_start = 0.0625;
  double halving_factor = 5.0;
  int newton_limit = 10;
  int bisection_limit = 400;
};
constexpr Chi2Constants kChi2{};

// The log-prefactor a ln y - y - ln Gamma(a) is a difference of terms near
// a ln a, each rounded to about 2^-53 of that: from a = k/2 = 2^48 on, its
// error reaches about 1 near the centre of the distribution, so that no
// digit of e^t is right (the distribution function at x = k comes out 0.07
// to 0.5 away from the true one), and the series and the fraction take
// about 10 sqrt(a) terms, so that one value takes seconds and a quantile
// search minutes (from a = 2^52 on, a + 1 rounds to a and they would never
// move at all). Such degrees of freedom get NaN where one of them would have
// to run; a log-prefactor that underflows still answers 0 (or 1) first, as
// it does for every other a.
constexpr double kLargestHalfDegrees = 281474976710656.0;  // 2^48

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <typename Table>
double one_element(const Table& table, double x) {
  double v = x;
  qor_rng::dist::call_kernel(table[1], 1, &v, &v);
  return v;
}
double ln(double x) { return one_element(qor_zam_kernel_dLn_ttab, x); }
double exponential(double x) { return one_element(qor_zam_kernel_dExp_ttab, x); }
double erfinv(double x) { return one_element(qor_zam_kernel_dErfInv_ttab, x); }
double root(double x) { return one_element(qor_zam_kernel_dSqrt_ttab, x); }

// ln Gamma(a) in extended precision rounded to nearest, whatever the
// caller's x87 precision and rounding control: the logarithmic prefactors
// subtract it from terms of its own size, so a routine that ran under the
// caller's 24- or 53-bit precision would lose the prefactor's digits (a
// distribution function outside [0, 1]). The caller's exception masks stay;
// the caller's word comes back.
double ln_gamma(double a) {
  constexpr uint16_t kPrecisionAndRounding = 0x0F00u;
  constexpr uint16_t kExtendedNearest = 0x0300u;
  const uint16_t caller = qor_fp::read_x87_register();
  const uint16_t wanted = static_cast<uint16_t>((caller & ~kPrecisionAndRounding) | kExtendedNearest);
  if (caller == wanted) [[likely]]
    return __joxdLGamma(a);
  qor_fp::write_x87_register(wanted);
  const double g = __joxdLGamma(a);
  qor_fp::write_x87_register(caller);
  return g;
}

// Stops when a term is small or not a number.
bool converged(double ratio) { return !(ratio > kChi2.epsilon); }

// P(a, y) by its power series, for a > 0 and y > 0.
double lower_series(double a, double y) {
  const double t = (ln(y) * a - y) - ln_gamma(a);
  if (t < kChi2.underflow_limit) return 0.0;
  if (a >= kLargestHalfDegrees) return kNaN;
  const double e = exponential(t);
  double r = a, c = 1.0, s = 1.0;
  do {
    r = r + 1.0;
    c = (c * y) / r;
    s = s + c;
  } while (!converged(c / s));
  return (e * s) / a;
}

// Q(a, x) = 1 - P(a, x).
double upper(double a, double x) {
  if (x <= 0 || a <= 0) return 1.0;
  if (x < 1 || x < a) return 1.0 - lower_series(a, x);
  const double t = (a * ln(x) - x) - ln_gamma(a);
  if (t < kChi2.underflow_limit) return 0.0;
  if (a >= kLargestHalfDegrees) return kNaN;
  const double e = exponential(t);
  double y = 1.0 - a;
  double z = y + (x + 1.0);
  double c = 0.0;
  double p2 = 1.0, q2 = x, p1 = x + 1.0, q1 = z * x;
  double ans = p1 / q1;
  double d = 0.0;
  do {
    c = c + 1.0;
    y = y + 1.0;
    z = z + 2.0;
    const double w = y * c;
    const double p = p1 * z - p2 * w;
    const double q = q1 * z - q2 * w;
    if (q != 0) {
      const double r = p / q;
      d = std::fabs((ans - r) / r);
      ans = r;
    } else {
      d = 1.0;
    }
    p2 = p1;
    p1 = p;
    q2 = q1;
    q1 = q;
    if (std::fabs(p) > kChi2.big) {
      p2 *= kChi2.big_inverse;
      p1 *= kChi2.big_inverse;
      q2 *= kChi2.big_inverse;
      q1 *= kChi2.big_inverse;
    }
  } while (!converged(d));
  return ans * e;
}

}  // namespace

extern "C" {

QOR_API double __joxdChi2CDF(double k, double x) {
  if (k != k || x != x) return kNaN;
  const double a = k * 0.5, y = 0.5 * x;
  if (y <= 0 || a <= 0) return 0.0;
  if (x == kInfinity) return 1.0;
  if (k == kInfinity) return 0.0;
  const double r = y > 1 && y > a ? 1.0 - upper(a, y) : lower_series(a, y);
  // A value outside [0, 1] is rounding (NaN stays).
  if (r > 1.0) return 1.0;
  if (r < 0.0) return 0.0;
  return r;
}

QOR_API double __joxdChi2PDF(double k, double x) {
  if (!(x > 0)) return 0.0;
  // The density's limit; the exponent below would be inf - inf or 0 inf.
  if (x == kInfinity && k == k) return 0.0;
  const double a = k * 0.5;
  const double l = ln(x);
  const double g = ln_gamma(a);
  const double t = (((a - 1.0) * l - 0.5 * x) - a * kChi2.ln2_density) - g;
  return exponential(t);
}

QOR_API double __joxdChi2ICDF(double k, double p) {
  if (k != k || p != p || k <= 0) return kNaN;
  if (p <= 0) return 0.0;
  if (p >= 1 || k == kInfinity) return kInfinity;
  const double a = k * 0.5;
  if (a >= kLargestHalfDegrees) return kNaN;
  const double y0 = 1.0 - p;
  const double d = kChi2.one_ninth / a;
  double x0 = kChi2.big, yl = 0.0, x1 = 0.0, yh = 1.0;
  double x = -1.0;  // a start below 0 sends the search to the widening
  if (y0 < 1.0) {
    const double z = erfinv(y0);
    const double s = root(d);
    const double w = (1.0 - d) - z * s;
    x = ((a * w) * w) * w;
    const double lgm = ln_gamma(a);
    for (int step_count = 0; step_count < kChi2.newton_limit; ++step_count) {
      if (x > x0 || x < x1) break;
      const double y = upper(a, x);
      if (y < yl || y > yh) break;
      if (y < y0) {
        x0 = x;
        yl = y;
      } else {
        x1 = x;
        yh = y;
      }
      const double t = (ln(x) * (a - 1.0) - lgm) - x;
      if (t < kChi2.underflow_limit) break;
      const double step = (y - y0) / (-exponential(t));
      if (std::fabs(step / x) < kChi2.epsilon) return 2.0 * x;
      x = x - step;
    }
  }
  // Widening until an upper bracket is found; a point beyond the doubles is
  // the quantile +inf. A start that is not a number (k = 2^-1074, whose half
  // rounds to 0: 0 times the infinite start cube) starts at 1 as well, or the
  // widening would multiply it for ever; with a = 0 the upper function is 1
  // everywhere, so the search ends at +inf, the quantile of a distribution
  // function that is 0 at every point.
  if (x0 == kChi2.big) {
    double g = kChi2.growth_start;
    if (!(x > 0)) x = 1.0;
    for (;;) {
      x = x * (1.0 + g);
      if (x == kInfinity) return kInfinity;
      const double y = upper(a, x);
      if (y < y0) {
        x0 = x;
        yl = y;
        break;
      }
      g = 2.0 * g;
    }
  }
  const double delta = kChi2.halving_factor * kChi2.epsilon;
  double f = 0.5;
  int dir = 0;
  for (int i = 0; i < kChi2.bisection_limit; ++i) {
    x = x1 + f * (x0 - x1);
    const double y = upper(a, x);
    if (std::fabs((x0 - x1) / (x0 + x1)) < delta || std::fabs((y - y0) / y0) < delta || x <= 0) break;
    if (y >= y0) {
      x1 = x;
      yh = y;
      if (dir < 0) {
        dir = 0;
        f = 0.5;
      } else if (dir > 1) {
        f = (f + 1.0) * 0.5;
      } else {
        f = (y0 - yl) / (yh - yl);
      }
      ++dir;
    } else {
      x0 = x;
      yl = y;
      if (dir > 0) {
        dir = 0;
        f = 0.5;
      } else if (dir < -1) {
        f = f * 0.5;
      } else {
        f = (y0 - yl) / (yh - yl);
      }
      --dir;
    }
  }
  return 2.0 * x;
}

}  // extern "C"
