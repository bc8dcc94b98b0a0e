/*
 * Scores computed complex values against MPC references in ulps of float or double. The unary and
 * binary helpers evaluate the reference function at the given arguments and pass its value to
 * complex_error, which scores each part and then the pair. ComplexRecord::add keeps the worst
 * scores with their arguments, and describe prints them.
 */
#include "mpc_ulp.h"
#include "error_measure.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace qor_test {

ComplexError complex_error(Format format, double re, double im, mpc_srcptr exact) {
  ComplexError e;
  if (format == Format::Float) {
    e.re = ulp_error(static_cast<float>(re), mpc_realref(exact));
    e.im = ulp_error(static_cast<float>(im), mpc_imagref(exact));
  } else {
    e.re = ulp_error(re, mpc_realref(exact));
    e.im = ulp_error(im, mpc_imagref(exact));
  }
  // The pair: meaningful only where both parts are finite on both sides;
  // otherwise it follows the parts (0 when both are right).
  const bool finite = std::isfinite(re) && std::isfinite(im) && mpfr_number_p(mpc_realref(exact)) &&
                      mpfr_number_p(mpc_imagref(exact));
  if (!finite) {
    e.pair = max_error(e.re, e.im);
    return e;
  }
  // The 64 extra bits let both doubles be set exactly, so rounding enters only from the
  // subtraction on.
  const mpfr_prec_t p = mpc_get_prec(exact) + 64;
  mpfr_t dr, di, modulus;
  mpfr_inits2(p, dr, di, modulus, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(dr, re, MPFR_RNDN);
  mpfr_sub(dr, dr, mpc_realref(exact), MPFR_RNDN);
  mpfr_set_d(di, im, MPFR_RNDN);
  mpfr_sub(di, di, mpc_imagref(exact), MPFR_RNDN);
  mpfr_hypot(dr, dr, di, MPFR_RNDN);
  mpc_abs(modulus, exact, MPFR_RNDN);
  const int precision = format == Format::Float ? 24 : 53;
  const long min_exp = format == Format::Float ? FLT_MIN_EXP : DBL_MIN_EXP;
  // MPFR exponents put the significand in [0.5, 1), as FLT_MIN_EXP does, so one ulp is 2^(ex -
  // precision). For a float modulus of 1, ex is 1 and the ulp 2^-23, so an error of 2^-22 gives 2.
  // A zero has no exponent to read and takes min_exp.
  long ex = mpfr_zero_p(modulus) ? min_exp : mpfr_get_exp(modulus);
  // Below the normal range the spacing stays fixed: for float, at 2^(-125 - 24) = 2^-149.
  if (ex < min_exp) ex = min_exp;
  mpfr_mul_2si(dr, dr, -(ex - precision), MPFR_RNDN);
  e.pair = mpfr_get_d(dr, MPFR_RNDU);
  mpfr_clears(dr, di, modulus, static_cast<mpfr_ptr>(nullptr));
  return e;
}

ComplexError complex_error_unary(Format format, double re, double im, double x, double y, MpcUnary f,
                                 int precision) {
  mpc_t a, r;
  // 53 bits hold the double arguments exactly, so f is evaluated at the very point under test.
  mpc_init2(a, 53);
  mpc_init2(r, precision);
  mpc_set_d_d(a, x, y, MPC_RNDNN);
  f(r, a, MPC_RNDNN);
  const ComplexError e = complex_error(format, re, im, r);
  mpc_clear(a);
  mpc_clear(r);
  return e;
}

ComplexError complex_error_binary(Format format, double re, double im, double x, double y, double u, double v,
                                  MpcBinary f, int precision) {
  mpc_t a, b, r;
  mpc_init2(a, 53);
  mpc_init2(b, 53);
  mpc_init2(r, precision);
  mpc_set_d_d(a, x, y, MPC_RNDNN);
  mpc_set_d_d(b, u, v, MPC_RNDNN);
  f(r, a, b, MPC_RNDNN);
  const ComplexError e = complex_error(format, re, im, r);
  mpc_clear(a);
  mpc_clear(b);
  mpc_clear(r);
  return e;
}

void ComplexRecord::add(const ComplexError& e, double x, double y, double u, double v) {
  ++count;
  const double at[4] = {x, y, u, v};
  const auto keep = [&](double error, double& max, double (&where)[4]) {
    // A NaN error fails every ordering test, so error != error lets it in; once stored it stays,
    // since no later number compares greater than it.
    if (error > max || error != error) {
      max = error;
      for (int k = 0; k < 4; ++k) where[k] = at[k];
    }
  };
  keep(e.re, max_re, re_at);
  keep(e.im, max_im, im_at);
  keep(e.pair, max_pair, pair_at);
}

std::string ComplexRecord::describe() const {
  char text[400];
  std::snprintf(text, sizeof text,
                "re %.3f at (%.17g, %.17g; %.17g, %.17g), im %.3f at (%.17g, %.17g; %.17g, %.17g), "
                "pair %.3f at (%.17g, %.17g; %.17g, %.17g) over %llu",
                max_re, re_at[0], re_at[1], re_at[2], re_at[3], max_im, im_at[0], im_at[1], im_at[2], im_at[3],
                max_pair, pair_at[0], pair_at[1], pair_at[2], pair_at[3], static_cast<unsigned long long>(count));
  return text;
}

}  // namespace qor_test
