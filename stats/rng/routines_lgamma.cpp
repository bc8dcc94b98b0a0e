// ln |Gamma(x)| of a double, with every intermediate in the 80-bit extended
// format and one rounding to double at the end.
//
// Pieces of the positive range: polynomials around 1, the minimum of Gamma
// and 2 (P1 to P3), products of quadratic factors over [2.25, 4) and over the
// binades up to 512 (P4, P5_k), Stirling's series above. Arguments below
// 0.875 move up by one (ln Gamma(x) = ln Gamma(x + 1) - ln x); negative ones
// move up to [1, 2) by the recurrence Gamma(x) = Gamma(x + n)/(x (x + 1) ...),
// except next to the zeros of ln|Gamma| between -15 and -2, where each of the
// 26 windows has a polynomial of its own (the recurrence would cancel there),
// and from |x| = 17 on, where the reflection formula applies. Between 15 and
// 17 the recurrence's product is carried as a sum of two extended numbers.
//
// The routine runs under the caller's x87 precision control and changes no
// control word; the two rounding kernels it calls for negative arguments
// change the thread's mode word only for their duration.
#include <bit>
#include <cstdint>

#include "stats/rng/dist_frame.h"
#include "stats/rng/rng_internal.h"
#include "stats/rng/routines_lgamma_tables.h"
#include "vm/xprec/xprec.h"

namespace {

namespace T = qor_rng::lgamma_tables;
using Ext = long double;

struct LGammaConstants {
  Ext half_ln_two_pi = 0.91893853320467274180L;
  Ext one_twelfth = 0.083333333333333333336L;
  double minus_one_360th = -0.002777777777777778;
  double overflow_threshold = 2.5599833278516383e305;
  double shifter = 6755399441055744.0;  // 1.5 * 2^52
  double two_52 = 4503599627370496.0;
  Ext split = 8589934593.0L;  // 2^33 + 1
};
constexpr LGammaConstants kLG{};

// Operands that must raise their flags at run time.
volatile double kZero = 0.0;
volatile double kLargest = 1.7976931348623157e308;

Ext log_of(Ext v) {
  Ext scratch = v, result;
  xprec_logl(&result, &scratch);
  return result;
}

// sum c_k t^k, k < count, as an even and an odd chain in t^2; coefficient k
// is head[k] for k < Head and tail[k - Head] after.
template <int Head>
Ext two_chains(const Ext* head, const double* tail, int count, Ext t) {
  auto c = [&](int k) -> Ext { return k < Head ? head[k] : static_cast<Ext>(tail[k - Head]); };
  const Ext w = t * t;
  const int last = count - 1;
  Ext even = 0, odd = 0;
  for (int k = last - (last & 1); k >= 0; k -= 2) even = even * w + c(k);
  for (int k = last - 1 + (last & 1); k >= 1; k -= 2) odd = odd * w + c(k);
  return even + t * odd;
}

// K times the product of the eleven quadratic factors of row `row` at t.
Ext factors(int row, Ext t) {
  const Ext* p = T::products[row];
  const Ext t2 = t * t;
  Ext product = p[0];
  for (int j = 0; j < 11; ++j) product *= (t2 + p[1 + 2 * j] * t) + p[2 + 2 * j];
  return product;
}

// S(z) = sum_{k=1..14} s_k w^k with w = z^2, ~ ln(sin(pi z)/(pi z)).
Ext reflection_series(Ext z) {
  const Ext w = z * z;
  return w * two_chains<6>(T::s_head, T::s_tail, 14, w);
}

}  // namespace

extern "C" {

// ln Gamma(x) unrounded, for 0.875 <= x < 512; 0 below 0.875.
long double* __joxdLGammaExt(long double* result, const long double* xp) {
  const Ext x = *xp;
  Ext value;
  if (x < 0.875L) {
    value = 0;
  } else if (x < 1.25L) {
    value = two_chains<6>(T::p1_head, T::p1_tail, 18, x - 1);
  } else if (x < 1.75L) {
    value = two_chains<6>(T::p2_head, T::p2_tail, 18, x - T::x_m);
  } else if (x < 2.25L) {
    value = two_chains<6>(T::p3_head, T::p3_tail, 18, x - 2);
  } else if (x < 4) {
    value = (x - 2) * factors(0, x);
  } else {
    // The binade from the exponent of x rounded to double.
    const int e = static_cast<int>(std::bit_cast<uint64_t>(static_cast<double>(x)) >> 52) - 1025;
    const int k = e < 0 ? 0 : (e > 6 ? 6 : e);
    const Ext base = static_cast<Ext>(static_cast<double>(4 << k));
    value = factors(1 + k, (x - base) / base);
  }
  *result = value;
  return result;
}

}  // extern "C"

namespace {

Ext lgamma_ext(Ext x) {
  Ext value;
  __joxdLGammaExt(&value, &x);
  return value;
}

double nearest_integer(double x) {
  double r;
  qor_rng::dist::call_kernel(qor_zam_kernel_dNearbyInt_ttab[2], 1, &x, &r);
  return r;
}

double ceiling(double x) {
  double r;
  qor_rng::dist::call_kernel(qor_zam_kernel_dCeil_ttab[2], 1, &x, &r);
  return r;
}

// Gamma(x) = Gamma(x + n) / (x (x + 1) ... (x + n - 1)) with x + n in [1, 2).
Ext by_recurrence(Ext x) {
  Ext p = 1;
  while (x < 1) {
    p *= x;
    x += 1;
  }
  return lgamma_ext(x) - log_of(p < 0 ? -p : p);
}

// The same with the product as hi + lo: each hi * x is formed exactly by
// Dekker's splitting and its rounding error joins lo.
Ext by_compensated_recurrence(Ext x) {
  Ext hi = 1, lo = 0;
  while (x < 1) {
    const Ext product = hi * x;
    const Ext hs = hi * kLG.split, xs = x * kLG.split;
    const Ext h1 = hs - (hs - hi), h2 = hi - h1;
    const Ext x1 = xs - (xs - x), x2 = x - x1;
    const Ext error = (((h1 * x1 - product) + h1 * x2) + h2 * x1) + h2 * x2;
    lo = lo * x + error;
    const Ext sum = product + lo;
    lo = lo - (sum - product);
    hi = sum;
    x += 1;
  }
  return lgamma_ext(x) - log_of(hi < 0 ? -hi : hi);
}

double negative(double x, int32_t* sign) {
  const double n = nearest_integer(x);
  if (n == x) {
    *sign = 1;
    return 1.0 / kZero;
  }
  if (x > -kLG.two_52) {
    const double c = ceiling(x);
    *sign = (std::bit_cast<uint64_t>(c - kLG.two_52) & 1) == 0 ? -1 : 1;
  }
  const double magnitude = -x;
  if (magnitude < 2) return static_cast<double>(by_recurrence(x));
  if (magnitude < 15) {
    // The unit interval -(k + 3) <= x < -(k + 2): k = ceil(-(x + 3)).
    const double v = -(x + 3);
    double k_real = (v + kLG.shifter) - kLG.shifter;
    if (k_real < v) k_real += 1;
    const int k = static_cast<int>(k_real);
    const T::Window& a = T::windows_a[k];
    if (a.lower < x && x < a.upper)
      return static_cast<double>(two_chains<5>(T::window_a_head[k], T::window_a_tail[k], 17,
                                               static_cast<Ext>(x - a.centre)));
    const T::Window& b = T::windows_b[k];
    if (b.lower < x && x < b.upper)
      return static_cast<double>(two_chains<4>(T::window_b_head[k], T::window_b_tail[k], 16,
                                               static_cast<Ext>(x - b.centre)));
    return static_cast<double>(by_recurrence(x));
  }
  if (magnitude < 17) return static_cast<double>(by_compensated_recurrence(x));
  // Reflection: ln|Gamma(-y)| = -ln y - ln Gamma(y) - ln|z| - S(z), z = y - round(y).
  const double y = -x;
  const double rounded = (kLG.shifter - x) - kLG.shifter;
  const Ext z = static_cast<Ext>(y - rounded);
  const Ext ln_abs_z = log_of(z < 0 ? -z : z);
  const Ext s = reflection_series(z);
  const Ext ln_y = log_of(y);
  if (magnitude < 512) return static_cast<double>((-(ln_y + s) - lgamma_ext(y)) - ln_abs_z);
  // Stirling inline: t = -(ln Gamma(y) + ln y).
  const Ext xe = x;
  const Ext t = (((xe - 0.5L) * ln_y - xe) - kLG.half_ln_two_pi) +
                (kLG.one_twelfth + static_cast<Ext>(kLG.minus_one_360th) / (xe * xe)) / xe;
  return static_cast<double>((t - s) - ln_abs_z);
}

}  // namespace

extern "C" {

// ln |Gamma(x)|; *sign receives the sign of Gamma(x) (1 or -1).
double __joxdLGammaSigned(double x, int32_t* sign) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  if (((bits >> 52) & 0x7FF) == 0x7FF) {
    *sign = 1;
    return x * x;
  }
  if ((bits << 1) == 0) {
    *sign = bits >> 63 != 0 ? -1 : 1;
    return 1.0 / kZero;
  }
  *sign = 1;
  if (x < 0) return negative(x, sign);
  if (x > kLG.overflow_threshold) return kLargest * kLargest;
  if (x == 1) return 0.0;
  if (x >= 512) {
    const Ext xe = x;
    const Ext z = 1 / xe;
    const Ext value = (((xe - 0.5L) * log_of(xe) - xe) + kLG.half_ln_two_pi) +
                      (kLG.one_twelfth + static_cast<Ext>(kLG.minus_one_360th) * (z * z)) * z;
    return static_cast<double>(value);
  }
  if (x >= 0.875) return static_cast<double>(lgamma_ext(x));
  const Ext shifted = static_cast<Ext>(x) + 1;
  return static_cast<double>(lgamma_ext(shifted) - log_of(x));
}

QOR_API double __joxdLGamma(double x) {
  int32_t sign = 1;
  return __joxdLGammaSigned(x, &sign);
}

}  // extern "C"
