// The error of an inverse trigonometric polynomial, as its coefficients are
// stored, against the exact function over a uniform grid: each form is a
// sum of terms, an exact function and, where the grid runs over the square
// w = t^2, the change of variable t = sqrt(w), measured by the kernel
// groups' one measure (polynomial_fits.h).
#pragma once

#include <mpfr.h>

#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"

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

// The form's terms in its function's variable: P's coefficient j stands at
// power `first` + `step` j, after a leading t where the form adds one.
inline std::vector<fitcheck::Term> terms_of(Form form, const std::vector<double>& c) {
  std::vector<fitcheck::Term> terms;
  int first = 0, step = 1;
  switch (form) {
    case Form::kArctanTimes: first = 1, step = 2; break;
    case Form::kArctanPlus:
    case Form::kArcsinPlus: first = 3, step = 2; break;
    case Form::kArcsinOffset: first = 1, step = 2; break;
    case Form::kRootSeries: break;
  }
  if (form != Form::kArctanTimes && form != Form::kRootSeries) terms.push_back({1, 1.0});
  for (size_t j = 0; j < c.size(); ++j) terms.push_back({first + step * static_cast<int>(j), c[j]});
  return terms;
}

inline fitcheck::Exact exact_of(Form form) {
  switch (form) {
    case Form::kArctanTimes:
    case Form::kArctanPlus: return [](mpfr_ptr out, mpfr_srcptr t) { mpfr_atan(out, t, MPFR_RNDN); };
    case Form::kArcsinPlus:
    case Form::kArcsinOffset: return [](mpfr_ptr out, mpfr_srcptr t) { mpfr_asin(out, t, MPFR_RNDN); };
    case Form::kRootSeries: break;
  }
  // (1 - 1/sqrt(1 + e/2)) / e, and its limit 1/4 at e = 0.
  return [](mpfr_ptr out, mpfr_srcptr e) {
    if (mpfr_zero_p(e)) {
      mpfr_set_d(out, 0.25, MPFR_RNDN);
      return;
    }
    mpfr_div_si(out, e, 2, MPFR_RNDN);
    mpfr_add_si(out, out, 1, MPFR_RNDN);
    mpfr_rec_sqrt(out, out, MPFR_RNDN);
    mpfr_si_sub(out, 1, out, MPFR_RNDN);
    mpfr_div(out, out, e, MPFR_RNDN);
  };
}

// The largest error over points + 1 equally spaced grid points of [lo, hi]:
// relative to the exact value, or absolute; points where the exact value is
// 0 are left out of the relative error.
inline double fit_error(Form form, const std::vector<double>& c, double lo, double hi, bool relative,
                        int points = 20000) {
  fitcheck::Change change = nullptr;
  if (form == Form::kArcsinPlus || form == Form::kArcsinOffset)
    change = [](mpfr_ptr t, mpfr_srcptr w) { mpfr_sqrt(t, w, MPFR_RNDN); };
  return fitcheck::largest_error(terms_of(form, c), exact_of(form), lo, hi, relative, points, change);
}

}  // namespace invtrig_fits
