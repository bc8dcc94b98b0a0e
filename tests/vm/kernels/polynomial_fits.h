// The error of a polynomial with stored coefficients against the function it
// approximates, in 160-bit arithmetic on a uniform grid: the measure the
// kernel groups' tests of their declared fits use.
#pragma once

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "vm/core/accuracy.h"

namespace fitcheck {

struct Big {
  mpfr_t v;
  Big() { mpfr_init2(v, 160); }
  ~Big() { mpfr_clear(v); }
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
};

// One term c x^power; terms of the same power add up.
struct Term {
  int power;
  double c;
};

// The exact function: out = f(x).
using Exact = std::function<void(mpfr_ptr out, mpfr_srcptr x)>;

// The largest absolute or relative error of sum c x^power against f on
// `points` + 1 evenly spaced points of [lo, hi] (zeros of f, where the
// relative error is the limit of the terms, left out).
inline double largest_error(const std::vector<Term>& terms, const Exact& f, double lo, double hi, bool relative,
                            int points) {
  Big x, step, p, exact, e, worst;
  int top = 0;
  for (const Term& t : terms) top = std::max(top, t.power);
  std::vector<Big> coefficient(top + 1);
  for (Big& b : coefficient) mpfr_set_zero(b.v, 1);
  for (const Term& t : terms) mpfr_add_d(coefficient[t.power].v, coefficient[t.power].v, t.c, MPFR_RNDN);
  mpfr_set_zero(worst.v, 1);
  for (int i = 0; i <= points; ++i) {
    mpfr_set_d(step.v, hi, MPFR_RNDN);
    mpfr_sub_d(step.v, step.v, lo, MPFR_RNDN);
    mpfr_mul_si(step.v, step.v, i, MPFR_RNDN);
    mpfr_div_si(step.v, step.v, points, MPFR_RNDN);
    mpfr_add_d(x.v, step.v, lo, MPFR_RNDN);
    // Horner form over the powers.
    mpfr_set_zero(p.v, 1);
    for (int k = top; k >= 0; --k) {
      mpfr_mul(p.v, p.v, x.v, MPFR_RNDN);
      mpfr_add(p.v, p.v, coefficient[k].v, MPFR_RNDN);
    }
    f(exact.v, x.v);
    if (relative && mpfr_zero_p(exact.v)) continue;
    mpfr_sub(e.v, p.v, exact.v, MPFR_RNDN);
    if (relative) mpfr_div(e.v, e.v, exact.v, MPFR_RNDN);
    mpfr_abs(e.v, e.v, MPFR_RNDN);
    if (mpfr_cmp(e.v, worst.v) > 0) mpfr_set(worst.v, e.v, MPFR_RNDN);
  }
  return mpfr_get_d(worst.v, MPFR_RNDU);
}

inline const qor_vm::accuracy::Fit* fit_named(const qor_vm::accuracy::Family& f, const char* name) {
  for (const qor_vm::accuracy::Fit& fit : f.fits)
    if (std::strcmp(fit.name, name) == 0) return &fit;
  return nullptr;
}

}  // namespace fitcheck
