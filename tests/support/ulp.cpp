/*
 * Measures how far a computed float, double or long double lies from a high-precision MPFR value,
 * and rounds MPFR results to float or double. The public overloads settle the format and hand over
 * to one shared routine, which deals with NaN and infinities first and then scales the absolute
 * difference by the unit of the exact value. The function-based forms first evaluate the given
 * MPFR function on the arguments at the requested precision. The reference path also narrows
 * MPFR's exponent range for a moment and puts it back before returning.
 */
#include "ulp.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace qor_test {
namespace {

struct FormatInfo {
  int precision;           // significand bits
  long min_exp;            // exponent of the smallest normal, as mpfr counts (x = m * 2^e, 0.5 <= m < 1)
  long double max_finite;  // largest finite value
};

// Extended takes the default branch; its 64 bits are those of the x87 long double.
FormatInfo info(Format f) {
  switch (f) {
    case Format::Float: return {24, FLT_MIN_EXP, FLT_MAX};
    case Format::Double: return {53, DBL_MIN_EXP, DBL_MAX};
    default: return {64, LDBL_MIN_EXP, LDBL_MAX};
  }
}

}  // namespace

double ulp_error_in(Format format, long double computed, mpfr_srcptr exact) {
  bool exact_nan = mpfr_nan_p(exact);
  if (std::isnan(computed) || exact_nan) return (std::isnan(computed) && exact_nan) ? 0.0 : INFINITY;
  FormatInfo fi = info(format);
  if (std::isinf(computed)) {
    if (mpfr_inf_p(exact)) return (std::signbit(computed) == (mpfr_signbit(exact) != 0)) ? 0.0 : INFINITY;
    // An infinity is the right rounding of a finite value past the largest
    // finite number by at least half a unit.
    mpfr_t limit;
    // 128 bits hold the largest finite value plus half a unit without rounding, even for the
    // 64-bit format.
    mpfr_init2(limit, 128);
    mpfr_set_ld(limit, fi.max_finite, MPFR_RNDN);
    mpfr_t half_ulp;
    mpfr_init2(half_ulp, 128);
    // For float the exponent of the limit is 128, so this is 2^(128-24-1) = 2^103 and the
    // threshold becomes 2^128 - 2^103. A tie counts as overflow, hence the >= below.
    mpfr_set_ui_2exp(half_ulp, 1, mpfr_get_exp(limit) - fi.precision - 1, MPFR_RNDN);
    mpfr_add(limit, limit, half_ulp, MPFR_RNDN);
    bool right = (mpfr_cmpabs(exact, limit) >= 0) &&
                 ((computed < 0) == (mpfr_sgn(exact) < 0));
    mpfr_clear(limit);
    mpfr_clear(half_ulp);
    return right ? 0.0 : INFINITY;
  }
  if (mpfr_inf_p(exact)) return INFINITY;
  mpfr_t diff;
  // The 80 extra bits let any computed value, at most 64 bits wide, be stored exactly even when
  // the exact value has low precision.
  mpfr_init2(diff, mpfr_get_prec(exact) + 80);
  mpfr_set_ld(diff, computed, MPFR_RNDN);
  mpfr_sub(diff, diff, exact, MPFR_RNDN);
  mpfr_abs(diff, diff, MPFR_RNDN);
  // ulp of the exact value: 2^(e - p) with e its mpfr exponent, floored at
  // the subnormal spacing 2^(min_exp - p).
  long e = mpfr_zero_p(exact) ? fi.min_exp : mpfr_get_exp(exact);
  // For double the floor is -1021, giving a unit of 2^(-1021-53) = 2^-1074. An exact zero uses it
  // too, so a computed 2^-1074 against zero is 1 ulp.
  if (e < fi.min_exp) e = fi.min_exp;
  long ulp_exp = e - fi.precision;
  mpfr_mul_2si(diff, diff, -ulp_exp, MPFR_RNDN);
  // Rounding up keeps a tiny nonzero error from turning into 0 in this conversion.
  double result = mpfr_get_d(diff, MPFR_RNDU);
  mpfr_clear(diff);
  return result;
}

double ulp_error(double computed, mpfr_srcptr exact) {
  return ulp_error_in(Format::Double, computed, exact);
}
double ulp_error(float computed, mpfr_srcptr exact) {
  return ulp_error_in(Format::Float, computed, exact);
}
double ulp_error_extended(long double computed, mpfr_srcptr exact) {
  return ulp_error_in(Format::Extended, computed, exact);
}

namespace {

// Exact-enough values of the arguments and of f at them, at `precision` bits.
struct Evaluation {
  mpfr_t a, b, r;
  // The variadic MPFR calls read pointers until a null one, so the terminator needs the cast to
  // the pointer type.
  explicit Evaluation(int precision) { mpfr_inits2(precision, a, b, r, static_cast<mpfr_ptr>(nullptr)); }
  ~Evaluation() { mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr)); }
  // A copy would share the MPFR storage, and both destructors would clear it.
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;
};

void set_value(mpfr_ptr target, double x) { mpfr_set_d(target, x, MPFR_RNDN); }
void set_value(mpfr_ptr target, float x) { mpfr_set_flt(target, x, MPFR_RNDN); }

// T selects both the exact conversion of x and the ulp_error overload, so a float result is
// measured in float units.
template <typename T>
double unary_error(T computed, T x, MpfrUnary f, int precision) {
  Evaluation e(precision);
  set_value(e.a, x);
  f(e.r, e.a, MPFR_RNDN);
  return ulp_error(computed, e.r);
}

template <typename T>
double binary_error(T computed, T x, T y, MpfrBinary f, int precision) {
  Evaluation e(precision);
  set_value(e.a, x);
  set_value(e.b, y);
  f(e.r, e.a, e.b, MPFR_RNDN);
  return ulp_error(computed, e.r);
}

// f(x) rounded once to the format of T, with its subnormal range: the
// exponent range is narrowed for the final rounding only.
template <typename T>
T rounded_reference(T x, MpfrUnary f, int precision) {
  constexpr bool is_double = sizeof(T) == sizeof(double);
  constexpr int bits = is_double ? 53 : 24;
  // MPFR mantissas start at 0.5, so the smallest subnormals 2^-1074 and 2^-149 have exponents
  // -1073 and -148.
  constexpr mpfr_exp_t low = is_double ? -1073 : -148;
  constexpr mpfr_exp_t high = is_double ? 1024 : 128;
  Evaluation e(precision);
  set_value(e.a, x);
  f(e.r, e.a, MPFR_RNDN);
  mpfr_t d;
  mpfr_init2(d, bits);
  // The exponent range is MPFR state that outlives this call, so it must be restored before
  // returning.
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(low);
  mpfr_set_emax(high);
  // The ternary value t records which way the rounding went; mpfr_subnormalize needs it to avoid a
  // double rounding when it cuts the result to fewer bits.
  int t = mpfr_set(d, e.r, MPFR_RNDN);
  t = mpfr_check_range(d, t, MPFR_RNDN);
  mpfr_subnormalize(d, t, MPFR_RNDN);
  // d already fits the format of T, so the conversion changes nothing.
  T out;
  if constexpr (is_double)
    out = mpfr_get_d(d, MPFR_RNDN);
  else
    out = mpfr_get_flt(d, MPFR_RNDN);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  mpfr_clear(d);
  return out;
}

}  // namespace

double ulp_error_unary(double computed, double x, MpfrUnary f, int precision) {
  return unary_error(computed, x, f, precision);
}
double ulp_error_unary(float computed, float x, MpfrUnary f, int precision) {
  return unary_error(computed, x, f, precision);
}
double ulp_error_binary(double computed, double x, double y, MpfrBinary f, int precision) {
  return binary_error(computed, x, y, f, precision);
}
double ulp_error_binary(float computed, float x, float y, MpfrBinary f, int precision) {
  return binary_error(computed, x, y, f, precision);
}
double reference_unary(double x, MpfrUnary f, int precision) {
  return rounded_reference(x, f, precision);
}
float reference_unary(float x, MpfrUnary f, int precision) {
  return rounded_reference(x, f, precision);
}

std::string UlpRecord::describe() const {
  char text[160];
  // 17 significant digits identify a double uniquely; snprintf cuts the text at the buffer size if
  // the error is huge.
  std::snprintf(text, sizeof text, "max %.3f ulp at x=%.17g y=%.17g over %llu cases", max_error,
                worst_x, worst_y, static_cast<unsigned long long>(count));
  return text;
}

}  // namespace qor_test
