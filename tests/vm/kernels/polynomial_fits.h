// The error of a polynomial with stored coefficients against the function it
// approximates, in 160-bit arithmetic on a uniform grid: the measure the
// kernel groups' tests of their declared fits use.
#pragma once

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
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

// One term c x^power; terms of the same power add up. The coefficient is a
// long double so that the extended-precision routines' coefficients enter as
// stored (a double or float coefficient converts exactly).
struct Term {
  int power;
  long double c;
};

// x + s1 x^3 + s2 x^5 + ..., and 1 + c1 x^2 + c2 x^4 + ...: the series of
// an odd or an even function whose leading coefficient is 1, the others as
// the kernel stores them.
inline std::vector<Term> odd(std::initializer_list<double> s) {
  std::vector<Term> out = {{1, 1.0}};
  int power = 3;
  for (const double c : s) out.push_back({power, c}), power += 2;
  return out;
}
inline std::vector<Term> even(std::initializer_list<double> c) {
  std::vector<Term> out = {{0, 1.0}};
  int power = 2;
  for (const double v : c) out.push_back({power, v}), power += 2;
  return out;
}

// The exact function: out = f(x).
using Exact = std::function<void(mpfr_ptr out, mpfr_srcptr x)>;

// A change of variable: the polynomial's and the function's variable x for
// a grid point v (x = sqrt(v) where the grid runs over a square).
using Change = std::function<void(mpfr_ptr x, mpfr_srcptr v)>;

// The largest absolute or relative error of sum c x^power against f on
// `points` + 1 evenly spaced points of [lo, hi] (zeros of f, where the
// relative error is the limit of the terms, left out); with a change of
// variable the grid spaces v evenly and x = change(v).
inline double largest_error(const std::vector<Term>& terms, const Exact& f, double lo, double hi, bool relative,
                            int points, const Change& change = nullptr) {
  Big x, step, p, exact, e, worst, c;
  int top = 0;
  for (const Term& t : terms) top = std::max(top, t.power);
  std::vector<Big> coefficient(top + 1);
  for (Big& b : coefficient) mpfr_set_zero(b.v, 1);
  for (const Term& t : terms) {
    mpfr_set_ld(c.v, t.c, MPFR_RNDN);
    mpfr_add(coefficient[t.power].v, coefficient[t.power].v, c.v, MPFR_RNDN);
  }
  mpfr_set_zero(worst.v, 1);
  for (int i = 0; i <= points; ++i) {
    mpfr_set_d(step.v, hi, MPFR_RNDN);
    mpfr_sub_d(step.v, step.v, lo, MPFR_RNDN);
    mpfr_mul_si(step.v, step.v, i, MPFR_RNDN);
    mpfr_div_si(step.v, step.v, points, MPFR_RNDN);
    mpfr_add_d(x.v, step.v, lo, MPFR_RNDN);
    if (change) {
      mpfr_set(step.v, x.v, MPFR_RNDN);
      change(x.v, step.v);
    }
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

// A case's declared fit: the family declares it, well formed (and of
// `expected_kind` where given), and the polynomial's error measured on
// `points` + 1 grid points of the declared interval within the declared error
// and at least 0.8 of it, so that the declared bound is not slack.
inline void expect_fit_holds(const qor_vm::accuracy::Family& family, const char* name,
                             std::optional<qor_vm::accuracy::Fit::Kind> expected_kind, const std::vector<Term>& terms,
                             const Exact& f, int points = 10000) {
  const qor_vm::accuracy::Fit* fit = fit_named(family, name);
  ASSERT_NE(fit, nullptr) << family.name << " declares no fit \"" << name << "\"";
  if (expected_kind) {
    EXPECT_EQ(fit->kind, *expected_kind) << family.name << " " << name;
  }
  EXPECT_LT(fit->on.lo, fit->on.hi) << family.name << " " << name;
  EXPECT_GT(fit->error, 0.0) << family.name << " " << name;
  const double worst =
      largest_error(terms, f, fit->on.lo, fit->on.hi, fit->kind == qor_vm::accuracy::Fit::kRelative, points);
  EXPECT_LE(worst, fit->error) << family.name << " " << name;
  EXPECT_GE(worst, 0.8 * fit->error) << family.name << " " << name << ": the declared bound is slack";
}

// A row's case: the family (or routine group) that declares it, the row's
// name, the polynomial's terms as stored, and which exact function it
// approximates.
template <typename Target>
struct TargetCase {
  const qor_vm::accuracy::Family* family;
  const char* fit;
  std::vector<Term> terms;
  Target target;
};

// Every case's row holds as expect_fit_holds says, against the exact function
// `exact` gives for the case's target.
template <typename Target>
void expect_cases_hold(const std::vector<TargetCase<Target>>& cases, void (*exact)(Target, mpfr_ptr, mpfr_srcptr),
                       std::optional<qor_vm::accuracy::Fit::Kind> kind) {
  for (const TargetCase<Target>& c : cases) {
    SCOPED_TRACE(c.fit);
    const Target t = c.target;
    expect_fit_holds(*c.family, c.fit, kind, c.terms, [t, exact](mpfr_ptr out, mpfr_srcptr x) { exact(t, out, x); });
  }
}

// No declared fit of `families` goes unchecked: each has exactly one case (a
// case names its `family` and its `fit`), but for the fits `measured_elsewhere`
// accepts.
template <typename Case>
void expect_one_case_per_fit(std::span<const qor_vm::accuracy::Family* const> families, const std::vector<Case>& cases,
                             bool (*measured_elsewhere)(const qor_vm::accuracy::Fit&) = nullptr) {
  for (const qor_vm::accuracy::Family* f : families) {
    EXPECT_FALSE(f->fits.empty()) << f->name;
    for (const qor_vm::accuracy::Fit& fit : f->fits) {
      if (measured_elsewhere != nullptr && measured_elsewhere(fit)) continue;
      int found = 0;
      for (const Case& c : cases) found += c.family == f && std::strcmp(c.fit, fit.name) == 0;
      EXPECT_EQ(found, 1) << f->name << " \"" << fit.name << "\"";
    }
  }
}

}  // namespace fitcheck
