// The error of an inverse trigonometric polynomial, as its coefficients are
// stored, against the exact function over a uniform grid, in MPFR.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <vector>

namespace invtrig_fits {

// How the polynomial P (coefficients lowest power first) stands for the
// function, and the variable of the grid.
enum class Form {
  kArctanTimes,   // arctan t ~ t P(t^2), on t
  kArctanPlus,    // arctan t ~ t + t s P(s), s = t^2, on t
  kArcsinPlus,    // arcsin t ~ t + t w P(w), t = sqrt(w), on w
  kArcsinOffset,  // arcsin t ~ t + t P(w), t = sqrt(w), on w
  kRootSeries,    // (1 - (1 + e/2)^(-1/2)) / e ~ P(e), on e (the square-root refinement)
};

// The largest error over points + 1 equally spaced grid points of [lo, hi]:
// relative to the exact value, or absolute; points where the exact value is
// 0 (or, for the root series, e = 0) are left out.
inline double fit_error(Form form, const std::vector<double>& c, double lo, double hi, bool relative,
                        int points = 20000) {
  mpfr_t v, t, s, p, f, e;
  mpfr_inits2(320, v, t, s, p, f, e, (mpfr_ptr)0);
  double worst = 0;
  for (int k = 0; k <= points; ++k) {
    mpfr_set_d(v, hi - lo, MPFR_RNDN);
    mpfr_mul_si(v, v, k, MPFR_RNDN);
    mpfr_div_si(v, v, points, MPFR_RNDN);
    mpfr_add_d(v, v, lo, MPFR_RNDN);
    if (mpfr_zero_p(v)) continue;
    // s: the polynomial's variable; t: the function's argument.
    switch (form) {
      case Form::kArctanTimes:
      case Form::kArctanPlus:
        mpfr_set(t, v, MPFR_RNDN);
        mpfr_sqr(s, v, MPFR_RNDN);
        break;
      case Form::kArcsinPlus:
      case Form::kArcsinOffset:
        mpfr_sqrt(t, v, MPFR_RNDN);
        mpfr_set(s, v, MPFR_RNDN);
        break;
      case Form::kRootSeries:
        mpfr_set(s, v, MPFR_RNDN);
        break;
    }
    mpfr_set_d(p, c.back(), MPFR_RNDN);
    for (int j = static_cast<int>(c.size()) - 2; j >= 0; --j) {
      mpfr_mul(p, p, s, MPFR_RNDN);
      mpfr_add_d(p, p, c[j], MPFR_RNDN);
    }
    switch (form) {
      case Form::kArctanTimes:
        mpfr_mul(p, p, t, MPFR_RNDN);
        mpfr_atan(f, t, MPFR_RNDN);
        break;
      case Form::kArctanPlus:
      case Form::kArcsinPlus:
        mpfr_mul(p, p, s, MPFR_RNDN);
        mpfr_mul(p, p, t, MPFR_RNDN);
        mpfr_add(p, p, t, MPFR_RNDN);
        if (form == Form::kArctanPlus) {
          mpfr_atan(f, t, MPFR_RNDN);
        } else {
          mpfr_asin(f, t, MPFR_RNDN);
        }
        break;
      case Form::kArcsinOffset:
        mpfr_mul(p, p, t, MPFR_RNDN);
        mpfr_add(p, p, t, MPFR_RNDN);
        mpfr_asin(f, t, MPFR_RNDN);
        break;
      case Form::kRootSeries:
        // (1 - 1/sqrt(1 + e/2)) / e
        mpfr_div_si(f, s, 2, MPFR_RNDN);
        mpfr_add_si(f, f, 1, MPFR_RNDN);
        mpfr_rec_sqrt(f, f, MPFR_RNDN);
        mpfr_si_sub(f, 1, f, MPFR_RNDN);
        mpfr_div(f, f, s, MPFR_RNDN);
        break;
    }
    mpfr_sub(e, p, f, MPFR_RNDN);
    mpfr_abs(e, e, MPFR_RNDN);
    if (relative) {
      if (mpfr_zero_p(f)) continue;
      mpfr_div(e, e, f, MPFR_RNDN);
      mpfr_abs(e, e, MPFR_RNDN);
    }
    worst = std::fmax(worst, mpfr_get_d(e, MPFR_RNDU));
  }
  mpfr_clears(v, t, s, p, f, e, (mpfr_ptr)0);
  return worst;
}

}  // namespace invtrig_fits
