// The declared errors of the special-function kernels' tables and
// corrections against MPFR: every row of each table evaluated with its
// coefficients as stored, on a grid of its interval; the declared error (the
// worst row's) holds and is at most a quarter above what the grid reaches.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/vm/kernels/polynomial_fits.h"
#include "vm/core/accuracy.h"
#include "vm/kernels/special/dcdfnorm_tables.h"
#include "vm/kernels/special/dcdfnorminv_tables.h"
#include "vm/kernels/special/derfcinv_tables.h"
#include "vm/kernels/special/derfinv_tables.h"
#include "vm/kernels/special/dlgamma_tables.h"
#include "vm/kernels/special/dtgamma_tables.h"
#include "vm/kernels/special/invnorm_tail_tables.h"
#include "vm/kernels/special/lgamma_core_tables.h"
#include "vm/kernels/special/scdfnorm_tables.h"
#include "vm/kernels/special/scdfnorminv_tables.h"
#include "vm/kernels/special/serfc_tables.h"
#include "vm/kernels/special/serfinv_tables.h"
#include "vm/kernels/special/slgamma_tables.h"
#include "vm/kernels/special/stgamma_tables.h"

namespace {

namespace accuracy = qor_vm::accuracy;
namespace tables = qor_vm::special_tables;
using fitcheck::Big;

// A row: the value of its approximation at x into `got` and the exact
// function's into `want` (both MPFR numbers of the grid's precision).
using Row = std::function<void(mpfr_t got, mpfr_t want, const mpfr_t x)>;

// Sum c[k] v^k, k < count, into p.
void horner(mpfr_t p, const double* c, int count, const mpfr_t v) {
  mpfr_set_d(p, c[count - 1], MPFR_RNDN);
  for (int k = count - 2; k >= 0; --k) {
    mpfr_mul(p, p, v, MPFR_RNDN);
    mpfr_add_d(p, p, c[k], MPFR_RNDN);
  }
}

// The largest relative error of a row over points + 1 equally spaced points
// of [lo, hi], the points where the exact value is 0 left out.
double row_error(const Row& row, double lo, double hi, int points) {
  mpfr_t x, got, want;
  mpfr_inits2(160, x, got, want, (mpfr_ptr)0);
  double worst = 0;
  for (int k = 0; k <= points; ++k) {
    mpfr_set_d(x, hi - lo, MPFR_RNDN);
    mpfr_mul_si(x, x, k, MPFR_RNDN);
    mpfr_div_si(x, x, points, MPFR_RNDN);
    mpfr_add_d(x, x, lo, MPFR_RNDN);
    row(got, want, x);
    if (mpfr_zero_p(want)) continue;
    mpfr_sub(got, got, want, MPFR_RNDN);
    mpfr_div(got, got, want, MPFR_RNDN);
    worst = std::fmax(worst, std::fabs(mpfr_get_d(got, MPFR_RNDU)));
  }
  mpfr_clears(x, got, want, (mpfr_ptr)0);
  return worst;
}

const accuracy::Fit& fit_named(const accuracy::Family& f, const std::string& name) {
  for (const accuracy::Fit& fit : f.fits)
    if (name == fit.name) return fit;
  ADD_FAILURE() << f.name << " declares no fit " << name;
  static const accuracy::Fit none{"", {0, 1}, 0, accuracy::Fit::kRelative, nullptr};
  return none;
}

// made_by: the generator, or nullptr for digits given in the kernel.
void expect_declared(const accuracy::Family& f, const std::string& name, double measured,
                     const char* made_by = "tools/gen/special_tables.py") {
  const accuracy::Fit& fit = fit_named(f, name);
  EXPECT_EQ(fit.kind, accuracy::Fit::kRelative) << f.name << " " << name;
  if (made_by) {
    EXPECT_STREQ(fit.made_by, made_by) << f.name << " " << name;
  } else {
    EXPECT_EQ(fit.made_by, nullptr) << f.name << " " << name;
  }
  EXPECT_LE(measured, fit.error) << f.name << " " << name;
  EXPECT_GE(measured, 0.8 * fit.error) << f.name << " " << name;
}

constexpr int kPoints = 1500;

TEST(SpecialFits, FloatGammaTables) {
  // The pieces on [1, 2): in z - 1, or about the minimum of Gamma
  // (1.46163214496836...) rounded.
  const double x_min = 1.0 + 0.46163214496836236;
  const struct {
    double lo, hi, centre;
  } pieces[] = {{1.0, 1.25, 1.0}, {1.25, 1.5, x_min}, {1.5, 1.75, 1.0}, {1.75, 2.0, 1.0}};
  double worst = 0;
  for (int k = 0; k < 4; ++k) {
    const double* c = tables::stgamma_intervals + 8 * k;
    const double centre = pieces[k].centre;
    const Row row = [&](mpfr_t got, mpfr_t want, const mpfr_t z) {
      mpfr_t t;
      mpfr_init2(t, 160);
      mpfr_sub_d(t, z, centre, MPFR_RNDN);
      horner(got, c, 8, t);
      mpfr_gamma(want, z, MPFR_RNDN);
      mpfr_clear(t);
    };
    worst = std::fmax(worst, row_error(row, pieces[k].lo, pieces[k].hi, kPoints));
  }
  expect_declared(accuracy::sTGamma, "pieces: Gamma(z) on z", worst);

  // Group m: K prod (f^2 + a_i f + b_i) against Gamma(2 + f), Gamma(8 m + f),
  // and for m = 5 Gamma(40 + f) times the scale R.
  const double scale = 5.546450927971236e-46;
  worst = 0;
  for (int m = 0; m < 6; ++m) {
    const double* g = tables::stgamma_groups + 13 * m;
    const Row row = [&](mpfr_t got, mpfr_t want, const mpfr_t f) {
      mpfr_t q, s;
      mpfr_inits2(160, q, s, (mpfr_ptr)0);
      mpfr_set_d(got, g[12], MPFR_RNDN);
      for (int i = 0; i < 6; ++i) {
        mpfr_add_d(q, f, g[i], MPFR_RNDN);
        mpfr_mul(q, q, f, MPFR_RNDN);
        mpfr_add_d(q, q, g[6 + i], MPFR_RNDN);
        mpfr_mul(got, got, q, MPFR_RNDN);
      }
      mpfr_add_si(s, f, m == 0 ? 2 : m == 5 ? 40 : 8 * m, MPFR_RNDN);
      mpfr_gamma(want, s, MPFR_RNDN);
      if (m == 5) mpfr_mul_d(want, want, scale, MPFR_RNDN);
      mpfr_clears(q, s, (mpfr_ptr)0);
    };
    worst = std::fmax(worst, row_error(row, 0.0, 1.0, kPoints));
  }
  expect_declared(accuracy::sTGamma, "groups: Gamma(8 m + f) on f", worst);
}

TEST(SpecialFits, FloatLogGammaTables) {
  // Four degree-8 pieces on [1, 2) (the second about the minimum of Gamma,
  // rounded), then (x - 2) times a degree-10 polynomial on (2, 4).
  const double x_min = 1.4616321449683622;
  const struct {
    double lo, hi, centre;
    int offset, count;
  } pieces[] = {{1.0, 1.25, 0.0, 0, 9},
                {1.25, 1.5, x_min, 9, 9},
                {1.5, 1.75, 0.0, 18, 9},
                {1.75, 2.0, 0.0, 27, 9},
                {2.0, 4.0, 0.0, 36, 11}};
  double worst = 0;
  for (const auto& piece : pieces) {
    const Row row = [&](mpfr_t got, mpfr_t want, const mpfr_t x) {
      mpfr_t t;
      mpfr_init2(t, 160);
      mpfr_sub_d(t, x, piece.centre, MPFR_RNDN);
      horner(got, tables::slgamma_pieces + piece.offset, piece.count, t);
      if (piece.count == 11) {
        mpfr_sub_si(t, x, 2, MPFR_RNDN);
        mpfr_mul(got, got, t, MPFR_RNDN);
      }
      mpfr_lngamma(want, x, MPFR_RNDN);
      mpfr_clear(t);
    };
    worst = std::fmax(worst, row_error(row, piece.lo, piece.hi, kPoints));
  }
  expect_declared(accuracy::sLGamma, "pieces: ln Gamma(x) on x", worst);

  // Octave p: a degree-10 polynomial in tau = (x - b)/b, b = 2^(p + 2).
  worst = 0;
  for (int p = 0; p < 11; ++p) {
    const double b = std::ldexp(1.0, p + 2);
    const Row row = [&](mpfr_t got, mpfr_t want, const mpfr_t x) {
      mpfr_t tau;
      mpfr_init2(tau, 160);
      mpfr_sub_d(tau, x, b, MPFR_RNDN);
      mpfr_div_d(tau, tau, b, MPFR_RNDN);
      horner(got, tables::slgamma_octaves + 11 * p, 11, tau);
      mpfr_lngamma(want, x, MPFR_RNDN);
      mpfr_clear(tau);
    };
    worst = std::fmax(worst, row_error(row, b, 2 * b, kPoints));
  }
  expect_declared(accuracy::sLGamma, "octaves: ln Gamma(x) on x", worst);
}

// K prod (v^2 + p_k v + q_k), eleven factors, of an extended row (p_1, q_1,
// ..., p_11, q_11, K) at v, into got.
void quadratic_product(mpfr_t got, const long double* row, const mpfr_t v) {
  mpfr_t q, s;
  mpfr_inits2(160, q, s, (mpfr_ptr)0);
  mpfr_set_ld(got, row[22], MPFR_RNDN);
  for (int k = 0; k < 11; ++k) {
    mpfr_set_ld(s, row[2 * k], MPFR_RNDN);
    mpfr_add(q, v, s, MPFR_RNDN);
    mpfr_mul(q, q, v, MPFR_RNDN);
    mpfr_set_ld(s, row[2 * k + 1], MPFR_RNDN);
    mpfr_add(q, q, s, MPFR_RNDN);
    mpfr_mul(got, got, q, MPFR_RNDN);
  }
  mpfr_clears(q, s, (mpfr_ptr)0);
}

TEST(SpecialFits, DoubleGammaRows) {
  // Row i: K prod (f^2 + p_k f + q_k), eleven factors, against Gamma(2 + f)
  // (i = 0), Gamma(16 i + f), and for i = 11 Gamma(176 + f) times the scale
  // sigma, in extended precision.
  const long double sigma = 0xBA5D5869211696FFp-1106L;
  double worst = 0;
  for (int i = 0; i < 12; ++i) {
    const long double* row = tables::tgamma_rows + 23 * i;
    const Row product = [&](mpfr_t got, mpfr_t want, const mpfr_t f) {
      mpfr_t s;
      mpfr_init2(s, 160);
      quadratic_product(got, row, f);
      mpfr_add_si(s, f, i == 0 ? 2 : 16 * i, MPFR_RNDN);
      mpfr_gamma(want, s, MPFR_RNDN);
      if (i == 11) {
        mpfr_set_ld(s, sigma, MPFR_RNDN);
        mpfr_mul(want, want, s, MPFR_RNDN);
      }
      mpfr_clear(s);
    };
    worst = std::fmax(worst, row_error(product, 0.0, 1.0, kPoints));
  }
  expect_declared(accuracy::dTGamma, "rows: Gamma(16 i + f) on f", worst);
}

TEST(SpecialFits, DoubleLogGammaProducts) {
  // On [2.25, 4): the product in y times (y - 2).
  const Row product = [](mpfr_t got, mpfr_t want, const mpfr_t y) {
    mpfr_t d;
    mpfr_init2(d, 160);
    quadratic_product(got, tables::lgcore_product, y);
    mpfr_sub_si(d, y, 2, MPFR_RNDN);
    mpfr_mul(got, got, d, MPFR_RNDN);
    mpfr_lngamma(want, y, MPFR_RNDN);
    mpfr_clear(d);
  };
  expect_declared(accuracy::dLGamma, "product: ln Gamma(y) on y", row_error(product, 2.25, 4.0, kPoints));

  // Octave j: the product in t = y / 2^(j + 2) - 1.
  double worst = 0;
  for (int j = 0; j < 7; ++j) {
    const double b = std::ldexp(1.0, j + 2);
    const Row octave = [&](mpfr_t got, mpfr_t want, const mpfr_t y) {
      mpfr_t t;
      mpfr_init2(t, 160);
      mpfr_div_d(t, y, b, MPFR_RNDN);
      mpfr_sub_si(t, t, 1, MPFR_RNDN);
      quadratic_product(got, tables::lgcore_octaves + 23 * j, t);
      mpfr_lngamma(want, y, MPFR_RNDN);
      mpfr_clear(t);
    };
    worst = std::fmax(worst, row_error(octave, b, 2 * b, kPoints));
  }
  expect_declared(accuracy::dLGamma, "octaves: ln Gamma(y) on y", worst);
}

constexpr int kSeriesPoints = 1000;

TEST(SpecialFits, DoubleGammaSeries) {
  // The sine of the reflection, sin(pi u)/pi = u + u^3 (d0 + s (d1 + ... +
  // s d9)), s = u^2, for 0 <= u <= 1/2; Gamma on [1, 2) from three blocks of
  // g0..g15 in w = z - 1 ([1, 1.25) and [1.5, 2)) or w = z - x0 ([1.25,
  // 1.5), x0 the kernel's extended minimum of Gamma); all extended values.
  const long double x0 = 0xBB16C31AB5F1FC00p-63L;
  mpfr_t x, s, got, want, c;
  mpfr_inits2(160, x, s, got, want, c, (mpfr_ptr)0);
  const auto relative = [&] {
    mpfr_sub(got, got, want, MPFR_RNDN);
    mpfr_div(got, got, want, MPFR_RNDN);
    return std::fabs(mpfr_get_d(got, MPFR_RNDU));
  };
  double sine_worst = 0;
  for (int i = 1; i <= kSeriesPoints; ++i) {
    mpfr_set_si(x, i, MPFR_RNDN);
    mpfr_div_si(x, x, 2 * kSeriesPoints, MPFR_RNDN);
    mpfr_sqr(s, x, MPFR_RNDN);
    mpfr_set_ld(got, tables::tgamma_sine[9], MPFR_RNDN);
    for (int k = 8; k >= 0; --k) {
      mpfr_mul(got, got, s, MPFR_RNDN);
      mpfr_set_ld(c, tables::tgamma_sine[k], MPFR_RNDN);
      mpfr_add(got, got, c, MPFR_RNDN);
    }
    mpfr_mul(got, got, s, MPFR_RNDN);
    mpfr_mul(got, got, x, MPFR_RNDN);
    mpfr_add(got, got, x, MPFR_RNDN);
    mpfr_const_pi(c, MPFR_RNDN);
    mpfr_mul(want, x, c, MPFR_RNDN);
    mpfr_sin(want, want, MPFR_RNDN);
    mpfr_div(want, want, c, MPFR_RNDN);
    sine_worst = std::fmax(sine_worst, relative());
  }
  const struct {
    double lo, hi;
    long double centre;
  } blocks[] = {{1.0, 1.25, 1.0L}, {1.25, 1.5, x0}, {1.5, 2.0, 1.0L}};
  double block_worst = 0;
  for (int b = 0; b < 3; ++b) {
    const long double* g = tables::tgamma_blocks + 16 * b;
    for (int i = 0; i <= kSeriesPoints; ++i) {
      // z on the block, w = z - centre
      mpfr_set_d(x, blocks[b].hi - blocks[b].lo, MPFR_RNDN);
      mpfr_mul_si(x, x, i, MPFR_RNDN);
      mpfr_div_si(x, x, kSeriesPoints, MPFR_RNDN);
      mpfr_add_d(x, x, blocks[b].lo, MPFR_RNDN);
      mpfr_set_ld(c, blocks[b].centre, MPFR_RNDN);
      mpfr_sub(s, x, c, MPFR_RNDN);
      mpfr_set_ld(got, g[15], MPFR_RNDN);
      for (int k = 14; k >= 0; --k) {
        mpfr_mul(got, got, s, MPFR_RNDN);
        mpfr_set_ld(c, g[k], MPFR_RNDN);
        mpfr_add(got, got, c, MPFR_RNDN);
      }
      mpfr_gamma(want, x, MPFR_RNDN);
      block_worst = std::fmax(block_worst, relative());
    }
  }
  mpfr_clears(x, s, got, want, c, (mpfr_ptr)0);
  expect_declared(accuracy::dTGamma, "sine: sin(pi u)/pi on u", sine_worst, nullptr);
  expect_declared(accuracy::dTGamma, "blocks: Gamma(z) on z", block_worst, nullptr);
  EXPECT_EQ(accuracy::dTGamma.fits.size(), 3u);
}

TEST(SpecialFits, DoubleLogGammaSeries) {
  // The core's series sum a_k t^k (k from 1, from 0 about the minimum) in
  // t = y - 1 on [0.875, 1.25), t = y - x0 on [1.25, 1.75) and t = y - 2 on
  // [1.75, 2.25), against ln Gamma(y); and the reflection's
  // ln(sin(pi r)/(pi r)) = s (c_1 + c_2 s + ... + c_14 s^13), s = r^2,
  // |r| <= 1/2. All extended values as stored.
  const long double x0 = tables::lgcore_near_min[0];
  const struct {
    double lo, hi;
    long double centre;
    const long double* a;  // a_first .. a_17
    int first;
  } sets[] = {{0.875, 1.25, 1.0L, tables::lgcore_near1, 1},
              {1.25, 1.75, x0, tables::lgcore_near_min + 1, 0},
              {1.75, 2.25, 2.0L, tables::lgcore_near2, 1}};
  mpfr_t y, t, got, want, c;
  mpfr_inits2(160, y, t, got, want, c, (mpfr_ptr)0);
  const auto relative = [&] {
    mpfr_sub(got, got, want, MPFR_RNDN);
    mpfr_div(got, got, want, MPFR_RNDN);
    return std::fabs(mpfr_get_d(got, MPFR_RNDU));
  };
  double series_worst = 0;
  for (const auto& set : sets) {
    for (int i = 0; i <= kSeriesPoints; ++i) {
      mpfr_set_d(y, set.hi - set.lo, MPFR_RNDN);
      mpfr_mul_si(y, y, i, MPFR_RNDN);
      mpfr_div_si(y, y, kSeriesPoints, MPFR_RNDN);
      mpfr_add_d(y, y, set.lo, MPFR_RNDN);
      mpfr_set_ld(c, set.centre, MPFR_RNDN);
      mpfr_sub(t, y, c, MPFR_RNDN);
      if (mpfr_zero_p(t) && set.first == 1) continue;  // the zero of ln Gamma
      mpfr_set_zero(got, 1);
      for (int k = 17; k >= set.first; --k) {
        mpfr_set_ld(c, set.a[k - set.first], MPFR_RNDN);
        mpfr_add(got, got, c, MPFR_RNDN);
        if (k > 0) mpfr_mul(got, got, t, MPFR_RNDN);
      }
      mpfr_lngamma(want, y, MPFR_RNDN);
      series_worst = std::fmax(series_worst, relative());
    }
  }
  double reflection_worst = 0;
  for (int i = 1; i <= kSeriesPoints; ++i) {
    mpfr_set_si(y, i, MPFR_RNDN);
    mpfr_div_si(y, y, 2 * kSeriesPoints, MPFR_RNDN);
    mpfr_sqr(t, y, MPFR_RNDN);
    mpfr_set_ld(got, tables::lgamma_reflection[13], MPFR_RNDN);
    for (int k = 12; k >= 0; --k) {
      mpfr_mul(got, got, t, MPFR_RNDN);
      mpfr_set_ld(c, tables::lgamma_reflection[k], MPFR_RNDN);
      mpfr_add(got, got, c, MPFR_RNDN);
    }
    mpfr_mul(got, got, t, MPFR_RNDN);
    mpfr_const_pi(c, MPFR_RNDN);
    mpfr_mul(c, c, y, MPFR_RNDN);
    mpfr_sin(want, c, MPFR_RNDN);
    mpfr_div(want, want, c, MPFR_RNDN);
    mpfr_log(want, want, MPFR_RNDN);
    reflection_worst = std::fmax(reflection_worst, relative());
  }
  mpfr_clears(y, t, got, want, c, (mpfr_ptr)0);
  expect_declared(accuracy::dLGamma, "series: ln Gamma(y) on y", series_worst, nullptr);
  expect_declared(accuracy::dLGamma, "reflection: ln(sin(pi r)/(pi r)) on s = r^2", reflection_worst, nullptr);
}

TEST(SpecialFits, DoubleLogGammaZeroRows) {
  // Row j of each table: the zero z (a double), the bounds, then c0..c16 in
  // t = x - z, all as stored; the absolute error against ln|Gamma(x)| inside
  // the bounds.
  double worst = 0;
  mpfr_t x, t, got, want;
  mpfr_inits2(160, x, t, got, want, (mpfr_ptr)0);
  for (const long double* table : {tables::lgamma_lower_zeros, tables::lgamma_upper_zeros}) {
    for (int j = 0; j < 13; ++j) {
      const long double* r = table + 20 * j;
      EXPECT_TRUE(-j - 3 < r[1] && r[1] < r[0] && r[0] < r[2] && r[2] < -j - 2) << j;
      constexpr int kZeroPoints = 200;
      for (int i = 1; i < kZeroPoints; ++i) {
        // x = lo + (hi - lo) i / points, t = x - z
        mpfr_set_ld(x, r[2] - r[1], MPFR_RNDN);
        mpfr_mul_si(x, x, i, MPFR_RNDN);
        mpfr_div_si(x, x, kZeroPoints, MPFR_RNDN);
        mpfr_set_ld(t, r[1], MPFR_RNDN);
        mpfr_add(x, x, t, MPFR_RNDN);
        mpfr_set_ld(t, r[0], MPFR_RNDN);
        mpfr_sub(t, x, t, MPFR_RNDN);
        mpfr_set_ld(got, r[19], MPFR_RNDN);
        for (int k = 18; k >= 3; --k) {
          mpfr_mul(got, got, t, MPFR_RNDN);
          mpfr_set_ld(want, r[k], MPFR_RNDN);
          mpfr_add(got, got, want, MPFR_RNDN);
        }
        int sign;
        mpfr_lgamma(want, &sign, x, MPFR_RNDN);
        mpfr_sub(got, got, want, MPFR_RNDN);
        worst = std::fmax(worst, std::fabs(mpfr_get_d(got, MPFR_RNDU)));
      }
    }
  }
  mpfr_clears(x, t, got, want, (mpfr_ptr)0);
  const accuracy::Fit& fit = fit_named(accuracy::dLGamma, "zeros: ln|Gamma(x)| on x");
  EXPECT_EQ(fit.kind, accuracy::Fit::kAbsolute);
  EXPECT_STREQ(fit.made_by, "tools/gen/special_tables.py");
  EXPECT_LE(worst, fit.error);
  EXPECT_GE(worst, 0.8 * fit.error);
  EXPECT_EQ(accuracy::dLGamma.fits.size(), 5u);
}

// R(a) = e^(a^2) erfc(a) into want.
void scaled_erfc(mpfr_t want, const mpfr_t a) {
  mpfr_t s;
  mpfr_init2(s, 160);
  mpfr_sqr(s, a, MPFR_RNDN);
  mpfr_exp(s, s, MPFR_RNDN);
  mpfr_erfc(want, a, MPFR_RNDN);
  mpfr_mul(want, want, s, MPFR_RNDN);
  mpfr_clear(s);
}

TEST(SpecialFits, FloatErfcRecords) {
  // Above the gate (the float 0x4120DDFC) erfc underflows and no record is
  // read.
  const double gate = 10.054195404052734;
  // High accuracy, record i: c0..c6 in a - z_i on [z_i, z_(i+1)), z_i in
  // slot 7, the last record up to the gate.
  double worst = 0;
  for (int i = 0; i < 23; ++i) {
    const double* c = tables::serfc_ha + 8 * i;
    const double lo = c[7], hi = i < 22 ? c[15] : gate;
    const Row row = [&](mpfr_t got, mpfr_t want, const mpfr_t a) {
      mpfr_t t;
      mpfr_init2(t, 160);
      mpfr_sub_d(t, a, lo, MPFR_RNDN);
      horner(got, c, 7, t);
      scaled_erfc(want, a);
      mpfr_clear(t);
    };
    worst = std::fmax(worst, row_error(row, lo, hi, 200));
  }
  expect_declared(accuracy::sErfc, "ha: e^(a^2) erfc(a) on a", worst);

  // Low accuracy, record 0 the series on [0, 1/64), record 16 (p + 6) + m + 1
  // a cubic in a on [2^p (1 + m/16), 2^p (1 + (m + 1)/16)).
  worst = 0;
  for (int i = 0; i < 150; ++i) {
    double lo = 0, hi = 0x1p-6;
    if (i > 0) {
      const int p = (i - 1) / 16 - 6, m = (i - 1) % 16;
      lo = std::ldexp(1.0 + m / 16.0, p);
      hi = std::fmin(std::ldexp(1.0 + (m + 1) / 16.0, p), gate);
    }
    const double* c = tables::serfc_la + 4 * i;
    const Row row = [&](mpfr_t got, mpfr_t want, const mpfr_t a) {
      horner(got, c, 4, a);
      scaled_erfc(want, a);
    };
    worst = std::fmax(worst, row_error(row, lo, hi, 100));
  }
  expect_declared(accuracy::sErfc, "la: e^(a^2) erfc(a) on a", worst);
}

// g(y) = Phi(-y) e^(y^2/2) = erfc(y/sqrt 2) e^(y^2/2)/2 into want.
void g(mpfr_t want, const mpfr_t y) {
  mpfr_t s;
  mpfr_init2(s, 160);
  mpfr_sqr(s, y, MPFR_RNDN);
  mpfr_div_2ui(s, s, 1, MPFR_RNDN);
  mpfr_exp(s, s, MPFR_RNDN);
  mpfr_sqrt_ui(want, 2, MPFR_RNDN);
  mpfr_div(want, y, want, MPFR_RNDN);
  mpfr_erfc(want, want, MPFR_RNDN);
  mpfr_mul(want, want, s, MPFR_RNDN);
  mpfr_div_2ui(want, want, 1, MPFR_RNDN);
  mpfr_clear(s);
}

TEST(SpecialFits, FloatNormalDistributionRows) {
  // g(y) = Phi(-y) e^(y^2/2) = erfc(y/sqrt 2) e^(y^2/2)/2 on rows (x0, g0, ...)
  // in t = y - x0 up to the next row's x0, the last row up to the float
  // 0x4162B914 below which the scalar routine decides.
  const double end = 14.170185089111328;
  const struct {
    const char* name;
    const double* table;
    int rows, degree, points;
  } tables_of[] = {{"four: Phi(-y) e^(y^2/2) on y", tables::scdfnorm_four, 158, 3, 100},
                   {"seven: Phi(-y) e^(y^2/2) on y", tables::scdfnorm_seven, 25, 6, 400}};
  for (const auto& t : tables_of) {
    const int width = t.degree + 2;
    double worst = 0;
    for (int i = 0; i < t.rows; ++i) {
      const double* r = t.table + width * i;
      const double lo = r[0], hi = i + 1 < t.rows ? r[width] : end;
      const Row row = [&](mpfr_t got, mpfr_t want, const mpfr_t y) {
        mpfr_t u;
        mpfr_init2(u, 160);
        mpfr_sub_d(u, y, lo, MPFR_RNDN);
        horner(got, r + 1, t.degree + 1, u);
        g(want, y);
        mpfr_clear(u);
      };
      worst = std::fmax(worst, row_error(row, lo, hi, t.points));
    }
    expect_declared(accuracy::sCdfNorm, t.name, worst);
  }
}

TEST(SpecialFits, DoubleNormalDistributionRows) {
  // Thirty rows in t = y - x0 up to the next row's x0, the last up to
  // 37.519379347144493 below which the scalar routine decides: enhanced
  // performance (x0, c0..c6), low accuracy (x0, c0..c12), high accuracy
  // (c0 low, c0 high, c1 low, c1 high, c2..c13; x0 in its own table).
  constexpr double end = 37.519379347144493;
  const auto x0 = [](int i) { return i < 30 ? tables::dcdfnorm_ep[8 * i] : end; };
  const struct {
    const char* name;
    const double* table;
    int width;
  } tables_of[] = {{"ep: Phi(-y) e^(y^2/2) on y", tables::dcdfnorm_ep, 8},
                   {"la: Phi(-y) e^(y^2/2) on y", tables::dcdfnorm_la, 14},
                   {"ha: Phi(-y) e^(y^2/2) on y", tables::dcdfnorm_ha, 16}};
  for (const auto& t : tables_of) {
    double worst = 0;
    for (int i = 0; i < 30; ++i) {
      const double* r = t.table + t.width * i;
      const double lo = x0(i), hi = x0(i + 1);
      EXPECT_EQ(t.width == 16 ? tables::dcdfnorm_ha_x0[i] : r[0], lo) << t.name << " row " << i;
      const Row row = [&](mpfr_t got, mpfr_t want, const mpfr_t y) {
        mpfr_t u, c;
        mpfr_inits2(160, u, c, (mpfr_ptr)0);
        mpfr_sub_d(u, y, lo, MPFR_RNDN);
        if (t.width == 16) {
          horner(got, r + 4, 12, u);
          for (int k = 1; k >= 0; --k) {
            mpfr_mul(got, got, u, MPFR_RNDN);
            mpfr_set_d(c, r[2 * k + 1], MPFR_RNDN);
            mpfr_add_d(c, c, r[2 * k], MPFR_RNDN);
            mpfr_add(got, got, c, MPFR_RNDN);
          }
        } else {
          horner(got, r + 1, t.width - 1, u);
        }
        g(want, y);
        mpfr_clears(u, c, (mpfr_ptr)0);
      };
      worst = std::fmax(worst, row_error(row, lo, hi, 300));
    }
    expect_declared(accuracy::dCdfNorm, t.name, worst);
  }
}

// ---- The inverse normal and inverse error function tables ----------------------------------
// Their rows approximate E(q) = erfinv(1 - q)/(1 - q) = erfc^-1(q)/(1 - q)
// times a factor: sqrt(2) for G(q) = Phi^-1(q/2)/(q - 1), 1 for the inverse
// error function's rows, -1 for the inverse complementary error function's.
enum class Factor { kRoot2, kOne, kMinusOne };

// E (or the tail's t u) times the factor, into want.
void times(mpfr_t want, const mpfr_t e, Factor f) {
  if (f == Factor::kRoot2) {
    mpfr_sqrt_ui(want, 2, MPFR_RNDN);
    mpfr_mul(want, want, e, MPFR_RNDN);
  } else {
    mpfr_mul_si(want, e, f == Factor::kOne ? 1 : -1, MPFR_RNDN);
  }
}
// The points of a row are spaced evenly in u = erfc^-1(q) between the
// inverses of its ends, so that q = erfc(u) is one MPFR call per point.

// erfc^-1(x), 0 < x < 1, to within about 2^-60 by bisection in extended
// precision.
long double erfc_inverse_estimate(long double x) {
  long double lo = 0, hi = 40;
  for (int i = 0; i < 90; ++i) {
    const long double mid = (lo + hi) / 2;
    (std::erfc(mid) > x ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// erfc^-1(x) into u: the estimate, then Newton's steps in MPFR until they
// stop changing u.
void erfc_inverse(mpfr_t u, const mpfr_t x) {
  mpfr_t e, d;
  mpfr_inits2(160, e, d, (mpfr_ptr)0);
  mpfr_set_ld(u, erfc_inverse_estimate(mpfr_get_ld(x, MPFR_RNDN)), MPFR_RNDN);
  for (int i = 0; i < 10; ++i) {
    // u += (erfc(u) - x) (sqrt(pi)/2) e^(u^2)
    mpfr_erfc(e, u, MPFR_RNDN);
    mpfr_sub(e, e, x, MPFR_RNDN);
    mpfr_sqr(d, u, MPFR_RNDN);
    mpfr_exp(d, d, MPFR_RNDN);
    mpfr_mul(e, e, d, MPFR_RNDN);
    mpfr_const_pi(d, MPFR_RNDN);
    mpfr_sqrt(d, d, MPFR_RNDN);
    mpfr_mul(e, e, d, MPFR_RNDN);
    mpfr_div_2ui(e, e, 1, MPFR_RNDN);
    mpfr_add(u, u, e, MPFR_RNDN);
    if (mpfr_zero_p(e) || mpfr_get_exp(e) < mpfr_get_exp(u) - 150) break;
  }
  mpfr_clears(e, d, (mpfr_ptr)0);
}

// Sum c_k v^k into p, c_0 = c[0] + c0_tail, c_1 = c[1] + c1_tail.
void split_horner(mpfr_t p, const std::vector<double>& c, double c0_tail, double c1_tail, const mpfr_t v) {
  mpfr_t s;
  mpfr_init2(s, 160);
  mpfr_set_zero(p, 1);
  for (int k = static_cast<int>(c.size()) - 1; k >= 0; --k) {
    mpfr_mul(p, p, v, MPFR_RNDN);
    mpfr_set_d(s, c[k], MPFR_RNDN);
    if (k < 2) mpfr_add_d(s, s, k == 0 ? c0_tail : c1_tail, MPFR_RNDN);
    mpfr_add(p, p, s, MPFR_RNDN);
  }
  mpfr_clear(s);
}

// A table of rows on the intervals of q: the value of row k at q (z its
// position, q/scale - centre) into got; want = factor E(q).
struct QuotientTable {
  std::function<void(mpfr_t got, int k, const mpfr_t q, const mpfr_t z)> value;
  Factor factor;
  double worst = 0;
};

struct QuotientInterval {
  double scale, centre, half;  // q in scale (centre + [-half, half])
};

// Every table's largest relative error over `points` + 1 points of each of
// the `rows` intervals.
void measure_quotients(int rows, const std::function<QuotientInterval(int)>& interval, int points,
                       std::vector<QuotientTable*> tables) {
  mpfr_t u, u_lo, u_hi, q, z, e, got, want;
  mpfr_inits2(160, u, u_lo, u_hi, q, z, e, got, want, (mpfr_ptr)0);
  double previous_bottom = 0;
  for (int k = 0; k < rows; ++k) {
    const QuotientInterval in = interval(k);
    // u falls as q rises: u_lo at the top of the interval, the previous
    // interval's bottom when they meet.
    const double top = in.scale * (in.centre + in.half), bottom = in.scale * (in.centre - in.half);
    if (top == 1.0) {
      mpfr_set_zero(u_lo, 1);
    } else if (top == previous_bottom) {
      mpfr_set(u_lo, u_hi, MPFR_RNDN);
    } else {
      mpfr_set_d(q, top, MPFR_RNDN);
      erfc_inverse(u_lo, q);
    }
    mpfr_set_d(q, bottom, MPFR_RNDN);
    erfc_inverse(u_hi, q);
    previous_bottom = bottom;
    for (int i = 0; i <= points; ++i) {
      mpfr_sub(u, u_hi, u_lo, MPFR_RNDN);
      mpfr_mul_si(u, u, i, MPFR_RNDN);
      mpfr_div_si(u, u, points, MPFR_RNDN);
      mpfr_add(u, u, u_lo, MPFR_RNDN);
      if (mpfr_zero_p(u)) continue;  // q = 1, where E is only a limit
      mpfr_erfc(q, u, MPFR_RNDN);
      mpfr_div_d(z, q, in.scale, MPFR_RNDN);
      mpfr_sub_d(z, z, in.centre, MPFR_RNDN);
      // E(q) = u/(1 - q)
      mpfr_ui_sub(e, 1, q, MPFR_RNDN);
      mpfr_div(e, u, e, MPFR_RNDN);
      for (QuotientTable* t : tables) {
        t->value(got, k, q, z);
        times(want, e, t->factor);
        mpfr_sub(got, got, want, MPFR_RNDN);
        mpfr_div(got, got, want, MPFR_RNDN);
        t->worst = std::fmax(t->worst, std::fabs(mpfr_get_d(got, MPFR_RNDU)));
      }
    }
  }
  mpfr_clears(u, u_lo, u_hi, q, z, e, got, want, (mpfr_ptr)0);
}

// A table of rows of `width` values: c_0..c_(degree) as the row gives them.
QuotientTable plain_rows(const double* table, int width, int degree, Factor factor) {
  return {[=](mpfr_t got, int k, const mpfr_t, const mpfr_t z) {
            const double* r = table + width * k;
            split_horner(got, std::vector<double>(r, r + degree + 1), 0.0, 0.0, z);
          },
          factor};
}

QuotientTable float_rows(const float* table, int width, int degree, Factor factor) {
  return {[=](mpfr_t got, int k, const mpfr_t, const mpfr_t z) {
            const float* r = table + width * k;
            split_horner(got, std::vector<double>(r, r + degree + 1), 0.0, 0.0, z);
          },
          factor};
}

TEST(SpecialFits, DoubleInverseQuotientRows) {
  // Interval k, four per binade of q: q/2^(e-1023) - (1.125 + m/4) in
  // [-1/8, 1/8), e = 1022 - k/4, m = 3 - k % 4, down to 2^-53.
  const auto quarter = [](int k) {
    return QuotientInterval{std::ldexp(1.0, -1 - k / 4), 1.125 + (3 - k % 4) / 4.0, 0.125};
  };
  // High accuracy: c0, c1 as head (slots 15, 16) plus tail (slots 0, 1),
  // c2..c14 in slots 2..14.
  const auto high = [](const double* table, Factor factor) {
    return QuotientTable{[=](mpfr_t got, int k, const mpfr_t, const mpfr_t z) {
                           const double* r = table + 17 * k;
                           std::vector<double> c(r, r + 15);
                           c[0] = r[15];
                           c[1] = r[16];
                           split_horner(got, c, r[0], r[1], z);
                         },
                         factor};
  };
  QuotientTable cdf_la = plain_rows(tables::cdfnorminv_la, 12, 11, Factor::kRoot2);
  QuotientTable cdf_ha = high(tables::cdfnorminv_ha, Factor::kRoot2);
  QuotientTable erf_la = plain_rows(tables::erfinv_la, 12, 11, Factor::kOne);
  QuotientTable erf_ha = high(tables::erfinv_ha, Factor::kOne);
  measure_quotients(212, quarter, 32, {&cdf_la, &cdf_ha, &erf_la, &erf_ha});
  expect_declared(accuracy::dCdfNormInv, "la: Phi^-1(q/2)/(q - 1) on q", cdf_la.worst);
  expect_declared(accuracy::dCdfNormInv, "ha: Phi^-1(q/2)/(q - 1) on q", cdf_ha.worst);
  // The inverse complementary error function reads the same rows negated.
  for (const accuracy::Family* f : {&accuracy::dErfInv, &accuracy::dErfcInv}) {
    expect_declared(*f, "la: erfinv(1 - y)/(1 - y) on y", erf_la.worst);
    expect_declared(*f, "ha: erfinv(1 - y)/(1 - y) on y", erf_ha.worst);
  }
}

TEST(SpecialFits, DoubleInverseEnhancedPerformanceRows) {
  // Interval k, sixteen per binade: q/2^(e-1023) - (1.03125 + m/16) in
  // [-1/32, 1/32), e = 1022 - k/16, m = 15 - k % 16, down to 2^-53.
  const auto sixteenth = [](int k) {
    return QuotientInterval{std::ldexp(1.0, -1 - k / 16), 1.03125 + (15 - k % 16) / 16.0, 0.03125};
  };
  QuotientTable cdf = plain_rows(tables::cdfnorminv_ep, 4, 3, Factor::kRoot2);
  QuotientTable erfc = plain_rows(tables::erfcinv_ep, 4, 3, Factor::kMinusOne);
  // The inverse error function's row 847 - k: ((a rho + b) rho + c) rho + d
  // in rho = q minus the interval's midpoint.
  QuotientTable erf{[&](mpfr_t got, int k, const mpfr_t q, const mpfr_t) {
                      const QuotientInterval in = sixteenth(k);
                      const double* r = tables::erfinv_ep + 4 * (847 - k);
                      mpfr_t rho;
                      mpfr_init2(rho, 160);
                      mpfr_sub_d(rho, q, in.scale * in.centre, MPFR_RNDN);
                      split_horner(got, {r[3], r[2], r[1], r[0]}, 0.0, 0.0, rho);
                      mpfr_clear(rho);
                    },
                    Factor::kOne};
  measure_quotients(848, sixteenth, 8, {&cdf, &erfc, &erf});
  expect_declared(accuracy::dCdfNormInv, "ep: Phi^-1(q/2)/(q - 1) on q", cdf.worst);
  expect_declared(accuracy::dErfcInv, "ep: erfc^-1(q)/(q - 1) on q", erfc.worst);
  expect_declared(accuracy::dErfInv, "ep: erfinv(1 - y)/(1 - y) on y", erf.worst);
  // The limit at y = 1: sqrt(pi)/2 rounded.
  EXPECT_EQ(tables::erfinv_ep[4 * 848 + 3], 0.88622692545275801);
}

TEST(SpecialFits, FloatInverseRows) {
  // Eight intervals per binade of q (low and high accuracy) and sixteen
  // (enhanced performance) down to 2^-24, as in the double tables.
  const auto eighth = [](int k) {
    return QuotientInterval{std::ldexp(1.0, -1 - k / 8), 1.0625 + (7 - k % 8) / 8.0, 0.0625};
  };
  const auto sixteenth = [](int k) {
    return QuotientInterval{std::ldexp(1.0, -1 - k / 16), 1.03125 + (15 - k % 16) / 16.0, 0.03125};
  };
  // High accuracy: c0 = slot 6 + slot 0, c1 = slot 7 + slot 1, c2..c5 in
  // slots 2..5.
  const auto high = [](const float* table, Factor factor) {
    return QuotientTable{[=](mpfr_t got, int k, const mpfr_t, const mpfr_t z) {
                           const float* r = table + 8 * k;
                           split_horner(got, {r[6], r[7], r[2], r[3], r[4], r[5]}, r[0], r[1], z);
                         },
                         factor};
  };
  QuotientTable cdf_la = float_rows(tables::scdfnorminv_la, 4, 3, Factor::kRoot2);
  QuotientTable cdf_ha = high(tables::scdfnorminv_ha, Factor::kRoot2);
  QuotientTable erf_la = float_rows(tables::serfinv_la, 4, 3, Factor::kOne);
  QuotientTable erf_ha = high(tables::serfinv_ha, Factor::kOne);
  measure_quotients(192, eighth, 24, {&cdf_la, &cdf_ha, &erf_la, &erf_ha});
  QuotientTable cdf_ep = float_rows(tables::scdfnorminv_ep, 2, 1, Factor::kRoot2);
  QuotientTable erf_ep = float_rows(tables::serfinv_ep, 2, 1, Factor::kOne);
  measure_quotients(384, sixteenth, 8, {&cdf_ep, &erf_ep});
  expect_declared(accuracy::sCdfNormInv, "la: Phi^-1(q/2)/(q - 1) on q", cdf_la.worst);
  expect_declared(accuracy::sCdfNormInv, "ha: Phi^-1(q/2)/(q - 1) on q", cdf_ha.worst);
  expect_declared(accuracy::sCdfNormInv, "ep: Phi^-1(q/2)/(q - 1) on q", cdf_ep.worst);
  for (const accuracy::Family* f : {&accuracy::sErfInv, &accuracy::sErfcInv}) {
    expect_declared(*f, "la: erfinv(1 - y)/(1 - y) on y", erf_la.worst);
    expect_declared(*f, "ha: erfinv(1 - y)/(1 - y) on y", erf_ha.worst);
    expect_declared(*f, "ep: erfinv(1 - y)/(1 - y) on y", erf_ep.worst);
  }
}

TEST(SpecialFits, InverseTailRows) {
  // Row j (4..31) on t in [j/128, (j+1)/128), in v = t - j/128: c0, c1 as
  // head (slots 13, 14) plus tail (slots 0, 1), c2..c12 in slots 2..12;
  // against F(t) = t sqrt(2) u (the inverse normal) and -t u (the inverse
  // complementary error function), u = erfc^-1(e^(-1/t^2)).
  const double* polys[] = {tables::cdfnorminv_tail_poly, tables::erfcinv_tail_poly};
  const Factor factors[] = {Factor::kRoot2, Factor::kMinusOne};
  double worst[2] = {0, 0};
  constexpr int kTailPoints = 24;
  mpfr_t t, v, x, u, got, want;
  mpfr_inits2(160, t, v, x, u, got, want, (mpfr_ptr)0);
  for (int j = 4; j < 32; ++j) {
    for (int i = 0; i <= kTailPoints; ++i) {
      mpfr_set_si(v, i, MPFR_RNDN);
      mpfr_div_si(v, v, 128 * kTailPoints, MPFR_RNDN);
      mpfr_set_si(t, j, MPFR_RNDN);
      mpfr_div_si(t, t, 128, MPFR_RNDN);
      mpfr_add(t, t, v, MPFR_RNDN);
      mpfr_sqr(x, t, MPFR_RNDN);
      mpfr_si_div(x, -1, x, MPFR_RNDN);
      mpfr_exp(x, x, MPFR_RNDN);
      erfc_inverse(u, x);
      for (int w = 0; w < 2; ++w) {
        const double* r = polys[w] + 16 * j;
        std::vector<double> c(r, r + 13);
        c[0] = r[13];
        c[1] = r[14];
        split_horner(got, c, r[0], r[1], v);
        mpfr_mul(x, t, u, MPFR_RNDN);
        times(want, x, factors[w]);
        mpfr_sub(got, got, want, MPFR_RNDN);
        mpfr_div(got, got, want, MPFR_RNDN);
        worst[w] = std::fmax(worst[w], std::fabs(mpfr_get_d(got, MPFR_RNDU)));
      }
    }
  }
  mpfr_clears(t, v, x, u, got, want, (mpfr_ptr)0);
  for (const accuracy::Family* f : {&accuracy::dCdfNormInv, &accuracy::sCdfNormInv}) {
    expect_declared(*f, "tail: -t Phi^-1(e^(-1/t^2)/2) on t", worst[0]);
  }
  for (const accuracy::Family* f : {&accuracy::dErfcInv, &accuracy::sErfcInv}) {
    expect_declared(*f, "tail: -t erfc^-1(e^(-1/t^2)) on t", worst[1]);
  }
}

TEST(SpecialFits, InverseFamiliesDeclareTheirTablesOnly) {
  // Each fit of these families is measured above: the tables' rows and, where
  // the family reaches the tail core, its rows.
  const struct {
    const accuracy::Family* family;
    size_t fits;
  } families[] = {{&accuracy::dCdfNormInv, 4}, {&accuracy::dErfInv, 3}, {&accuracy::dErfcInv, 4},
                  {&accuracy::sCdfNormInv, 4}, {&accuracy::sErfInv, 3}, {&accuracy::sErfcInv, 4}};
  for (const auto& f : families) EXPECT_EQ(f.family->fits.size(), f.fits) << f.family->name;
}

constexpr int kErfPoints = 8;

// ---- The error function's corrections ----------------------------------------------------------
// erf(x_j + d) = erf(x_j) + (2/sqrt(pi)) e^(-x_j^2) d M(x_j, d), with
// M(x, d) = (1/d) int_0^d e^(-2 x u - u^2) du
//         = (sqrt(pi)/2) e^(x^2) (erfc(x) - erfc(x + d))/d,
// 1 at d = 0. The kernels' corrections approximate M, or (2/sqrt(pi)) M, in
// x_j and d, most poorly at the ends of d's range (which the points hold);
// their coefficients are copied from the kernels.
struct Correction {
  std::function<void(mpfr_t got, double xj, const mpfr_t d)> value;
  bool scaled;  // against (2/sqrt(pi)) M
  double worst = 0;
};

// M(x_j, d) into m.
using Mean = std::function<void(mpfr_t m, double xj, const mpfr_t d)>;

// M from MPFR's erfc, erfc(x_j) kept for the points of one node.
Mean mean_by_erfc() {
  struct Node {
    double x = -1;
    std::shared_ptr<Big> erfc = std::make_shared<Big>();
  } node;
  return [node](mpfr_t m, double xj, const mpfr_t d) mutable {
    if (mpfr_zero_p(d)) {
      mpfr_set_ui(m, 1, MPFR_RNDN);
      return;
    }
    Big x, s;
    mpfr_set_d(x.v, xj, MPFR_RNDN);
    if (node.x != xj) {
      node.x = xj;
      mpfr_erfc(node.erfc->v, x.v, MPFR_RNDN);
    }
    mpfr_add_d(m, d, xj, MPFR_RNDN);
    mpfr_erfc(m, m, MPFR_RNDN);
    mpfr_sub(m, node.erfc->v, m, MPFR_RNDN);
    mpfr_div(m, m, d, MPFR_RNDN);
    mpfr_sqr(s.v, x.v, MPFR_RNDN);
    mpfr_exp(s.v, s.v, MPFR_RNDN);
    mpfr_mul(m, m, s.v, MPFR_RNDN);
    mpfr_const_pi(s.v, MPFR_RNDN);
    mpfr_sqrt(s.v, s.v, MPFR_RNDN);
    mpfr_mul(m, m, s.v, MPFR_RNDN);
    mpfr_div_2ui(m, m, 1, MPFR_RNDN);
  };
}

// M from its double series: with u = x_j d, v = d^2,
// M = int_0^1 e^(-2 u t - v t^2) dt = sum (-2u)^a (-v)^b / (a! b! (a + 2b + 1)),
// for |2u| <= 1/4 and v <= 2^-16 the terms past a = 32 and b = 9 below 2^-150
// (the erfc differences cost MPFR far more at large x_j).
Mean mean_by_series() {
  constexpr int kA = 32, kB = 9;
  auto c = std::make_shared<std::vector<Big>>((kA + 1) * (kB + 1));
  for (int b = 0; b <= kB; ++b) {
    for (int a = 0; a <= kA; ++a) {
      mpfr_ptr t = (*c)[b * (kA + 1) + a].v;
      // (-2)^a (-1)^b / (a! b! (a + 2b + 1))
      mpfr_fac_ui(t, a, MPFR_RNDN);
      Big f;
      mpfr_fac_ui(f.v, b, MPFR_RNDN);
      mpfr_mul(t, t, f.v, MPFR_RNDN);
      mpfr_mul_ui(t, t, a + 2 * b + 1, MPFR_RNDN);
      mpfr_ui_div(t, 1, t, MPFR_RNDN);
      mpfr_mul_2ui(t, t, a, MPFR_RNDN);
      if ((a + b) % 2) mpfr_neg(t, t, MPFR_RNDN);
    }
  }
  return [c](mpfr_t m, double xj, const mpfr_t d) {
    Big u, v, inner;
    mpfr_mul_d(u.v, d, xj, MPFR_RNDN);
    mpfr_sqr(v.v, d, MPFR_RNDN);
    mpfr_set_zero(m, 1);
    for (int b = kB; b >= 0; --b) {
      mpfr_set_zero(inner.v, 1);
      for (int a = kA; a >= 0; --a) {
        mpfr_mul(inner.v, inner.v, u.v, MPFR_RNDN);
        mpfr_add(inner.v, inner.v, (*c)[b * (kA + 1) + a].v, MPFR_RNDN);
      }
      mpfr_mul(m, m, v.v, MPFR_RNDN);
      mpfr_add(m, m, inner.v, MPFR_RNDN);
    }
  };
}

// Every correction's largest relative error at `points` + 1 values of d
// evenly spaced in [lo, hi] for each node x_j = j h, j in [first, last], d
// kept to where x_j + d lies in [0, top].
void measure_corrections(double h, int first, int last, double lo, double hi, double top, int points,
                         std::vector<Correction*> corrections, Mean mean = mean_by_erfc()) {
  mpfr_t d, m, s, got, want;
  mpfr_inits2(160, d, m, s, got, want, (mpfr_ptr)0);
  for (int j = first; j <= last; ++j) {
    const double xj = j * h;
    const double from = std::fmax(lo, -xj), to = std::fmin(hi, top - xj);
    for (int i = 0; i <= points; ++i) {
      mpfr_set_d(d, to - from, MPFR_RNDN);
      mpfr_mul_si(d, d, i, MPFR_RNDN);
      mpfr_div_si(d, d, points, MPFR_RNDN);
      mpfr_add_d(d, d, from, MPFR_RNDN);
      mean(m, xj, d);
      for (Correction* c : corrections) {
        c->value(got, xj, d);
        mpfr_set(want, m, MPFR_RNDN);
        if (c->scaled) {
          mpfr_const_pi(s, MPFR_RNDN);
          mpfr_sqrt(s, s, MPFR_RNDN);
          mpfr_div(want, want, s, MPFR_RNDN);
          mpfr_mul_2ui(want, want, 1, MPFR_RNDN);
        }
        mpfr_sub(got, got, want, MPFR_RNDN);
        mpfr_div(got, got, want, MPFR_RNDN);
        c->worst = std::fmax(c->worst, std::fabs(mpfr_get_d(got, MPFR_RNDU)));
      }
    }
  }
  mpfr_clears(d, m, s, got, want, (mpfr_ptr)0);
}

// constant + sum c p^a z^b over the terms (a, b, c), into got.
struct Monomial {
  int a, b;
  double c;
};
void bivariate(mpfr_t got, double constant, const std::vector<Monomial>& terms, const mpfr_t p, const mpfr_t z) {
  mpfr_t t, u;
  mpfr_inits2(160, t, u, (mpfr_ptr)0);
  mpfr_set_d(got, constant, MPFR_RNDN);
  for (const Monomial& m : terms) {
    mpfr_set_d(t, m.c, MPFR_RNDN);
    mpfr_pow_ui(u, p, m.a, MPFR_RNDN);
    mpfr_mul(t, t, u, MPFR_RNDN);
    mpfr_pow_ui(u, z, m.b, MPFR_RNDN);
    mpfr_mul(t, t, u, MPFR_RNDN);
    mpfr_add(got, got, t, MPFR_RNDN);
  }
  mpfr_clears(t, u, (mpfr_ptr)0);
}

// p = x_j d and z = d^2 into p, z; then the terms.
Correction in_p_and_z(double constant, std::vector<Monomial> terms, bool scaled) {
  return {[=](mpfr_t got, double xj, const mpfr_t d) {
            mpfr_t p, z;
            mpfr_inits2(160, p, z, (mpfr_ptr)0);
            mpfr_mul_d(p, d, xj, MPFR_RNDN);
            mpfr_sqr(z, d, MPFR_RNDN);
            bivariate(got, constant, terms, p, z);
            mpfr_clears(p, z, (mpfr_ptr)0);
          },
          scaled};
}

TEST(SpecialFits, DoubleErfCorrections) {
  // Nodes x_j = j/128 up to the clamp 767/128, |d| <= 1/256; high accuracy
  // from node 4 on, node 0 taking every |x| below 7/256.
  const double top = 767.0 / 128;
  Correction ep = in_p_and_z(1.0,
                             {{1, 0, -1.0000014305126206},
                              {2, 0, 0.6666678110767819},
                              {0, 1, -0.33333504994947405},
                              {1, 1, 0.5000019073510884}},
                             false);
  Correction la = in_p_and_z(1.0,
                             {{1, 0, -1.0},
                              {2, 0, 0.6666666666663743},
                              {3, 0, -0.3333333333331433},
                              {4, 0, 0.13333346957258876},
                              {5, 0, -0.044444492128545655},
                              {0, 1, -0.3333333333333333},
                              {1, 1, 0.4999999999993861},
                              {2, 1, -0.4000006130767937},
                              {3, 1, 0.2222225798503483},
                              {0, 2, 0.10000027247855717},
                              {1, 2, -0.1666669845582995}},
                             false);
  Correction ha = in_p_and_z(1.0,
                             {{0, 0, 0.1283791670955126},
                              {1, 0, -1.1283791670955126},
                              {2, 0, 0.7522527780633452},
                              {3, 0, -0.3761263890316231},
                              {4, 0, 0.15045070934227256},
                              {5, 0, -0.05015023900999141},
                              {0, 1, -0.37612638903183754},
                              {1, 1, 0.5641895835470636},
                              {2, 1, -0.45135235862128686},
                              {3, 1, 0.25075132956135204},
                              {0, 2, 0.11283791670955126},
                              {1, 2, -0.18806359805613845},
                              {2, 2, 0.16119738257320032},
                              {0, 3, -0.026866170645131252},
                              {0, 4, 0.005223977625442188}},
                             true);
  measure_corrections(1.0 / 128, 0, 767, -1.0 / 256, 1.0 / 256, top, kErfPoints, {&ep, &la});
  measure_corrections(1.0 / 128, 4, 767, -1.0 / 256, 1.0 / 256, top, kErfPoints, {&ha});
  measure_corrections(1.0 / 128, 0, 0, 0.0, 7.0 / 256, top, 4 * kErfPoints, {&ha});
  expect_declared(accuracy::dErf, "ep: mean of e^(-2 x_j u - u^2) on d", ep.worst, nullptr);
  expect_declared(accuracy::dErf, "la: mean of e^(-2 x_j u - u^2) on d", la.worst, nullptr);
  expect_declared(accuracy::dErf, "ha: (2/sqrt(pi)) mean of e^(-2 x_j u - u^2) on d", ha.worst, nullptr);
  EXPECT_EQ(accuracy::dErf.fits.size(), 3u);
}

TEST(SpecialFits, FloatErfCorrections) {
  // Low accuracy: nodes j/128 up to the clamp 503/128, |d| <= 1/256. High
  // accuracy: nodes j/256 from 4 on, |d| <= 1/512, node 0 taking every |x|
  // below 3.5/256.
  const double top = 503.0 / 128;
  Correction la = {[](mpfr_t got, double xj, const mpfr_t d) {
                     mpfr_t t;
                     mpfr_init2(t, 160);
                     // 1 - x_j d + la_z d^2
                     mpfr_sqr(got, d, MPFR_RNDN);
                     mpfr_mul_d(got, got, -0.33333486318588257, MPFR_RNDN);
                     mpfr_mul_d(t, d, xj, MPFR_RNDN);
                     mpfr_sub(got, got, t, MPFR_RNDN);
                     mpfr_add_ui(got, got, 1, MPFR_RNDN);
                     mpfr_clear(t);
                   },
                   false};
  Correction ha = {[](mpfr_t got, double xj, const mpfr_t d) {
                     mpfr_t w, z;
                     mpfr_inits2(160, w, z, (mpfr_ptr)0);
                     mpfr_mul_d(w, d, xj, MPFR_RNDN);
                     mpfr_sqr(z, d, MPFR_RNDN);
                     bivariate(got, 1.0,
                               {{0, 0, 0.12837916612625122}, {1, 0, -1.1283793449401855},
                                {2, 0, 0.7522529363632202}, {0, 1, -0.37612682580947876}},
                               w, z);
                     mpfr_clears(w, z, (mpfr_ptr)0);
                   },
                   true};
  measure_corrections(1.0 / 128, 0, 503, -1.0 / 256, 1.0 / 256, top, kErfPoints, {&la});
  measure_corrections(1.0 / 256, 4, 1006, -1.0 / 512, 1.0 / 512, top, kErfPoints, {&ha});
  measure_corrections(1.0 / 256, 0, 0, 0.0, 3.5 / 256, top, 4 * kErfPoints, {&ha});
  expect_declared(accuracy::sErf, "la: mean of e^(-2 x_j u - u^2) on d", la.worst, nullptr);
  expect_declared(accuracy::sErf, "ha: (2/sqrt(pi)) mean of e^(-2 x_j u - u^2) on d", ha.worst, nullptr);
  // Enhanced performance takes M as 1: no polynomial.
  EXPECT_EQ(accuracy::sErf.fits.size(), 2u);
}

TEST(SpecialFits, DoubleErfcBracket) {
  // F(u, v) = 1 - u + A(u) u^2 + v (u b1(u) + B4(u, v)), u = y_j d, v = d^2,
  // B4 = ((b4_uv u + b4_v) v + B3(u)) v + b4_0, is M(y_j, d): nodes y_j =
  // j/128 up to the clamp 3487/128, |d| <= 1/256.
  const double a[9] = {2.5675727386570868e-05, -0.00014121463583481421, 0.00070546709224634098,
                       -0.003174601973211448,  0.012698412699968541,    -0.044444444449306376,
                       0.13333333333332972,    -0.33333333333332643,    0.66666666666666663};
  const double b1[7] = {0.0025430150843496792, -0.009889631094958537, 0.033333301231169614,
                        -0.095238002536235863, 0.22222222233991368,   -0.40000000021009396,
                        0.49999999999987876};
  const double b3[5] = {0.037117225161526927, -0.083522353812937586, 0.14285672088530488, -0.16666613107665604,
                        0.10000000036784655};
  std::vector<Monomial> terms = {{1, 0, -1.0}, {0, 1, -0.33333333333325893}, {0, 3, -0.024019784703071118},
                                 {1, 3, 0.041918933810116472}};
  for (int k = 0; k <= 8; ++k) terms.push_back({k + 2, 0, a[8 - k]});
  for (int k = 0; k <= 6; ++k) terms.push_back({k + 1, 1, b1[6 - k]});
  for (int k = 0; k <= 4; ++k) terms.push_back({k, 2, b3[4 - k]});
  Correction bracket = in_p_and_z(1.0, terms, false);
  measure_corrections(1.0 / 128, 0, 3487, -1.0 / 256, 1.0 / 256, 3487.0 / 128, 4, {&bracket}, mean_by_series());
  expect_declared(accuracy::dErfc, "bracket: mean of e^(-2 y_j s - s^2) on d", bracket.worst, nullptr);
  EXPECT_EQ(accuracy::dErfc.fits.size(), 1u);
  // The series agrees with the erfc differences.
  const Mean by_erfc = mean_by_erfc(), by_series = mean_by_series();
  Big d, m1, m2;
  for (const double x : {0.0, 1.0 / 128, 3.0, 20.0, 3487.0 / 128}) {
    for (const double e : {-1.0 / 256, 1.0 / 1024, 1.0 / 256}) {
      mpfr_set_d(d.v, e, MPFR_RNDN);
      by_erfc(m1.v, x, d.v);
      by_series(m2.v, x, d.v);
      mpfr_sub(m1.v, m1.v, m2.v, MPFR_RNDN);
      mpfr_div(m1.v, m1.v, m2.v, MPFR_RNDN);
      EXPECT_LT(std::fabs(mpfr_get_d(m1.v, MPFR_RNDN)), 1e-40) << x << " " << e;
    }
  }
}

}  // namespace
