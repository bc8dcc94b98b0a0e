// The declared errors of the gamma and log-gamma tables against MPFR:
// every row of each table evaluated with its coefficients as stored, on a
// uniform grid of its interval; the declared error (the worst row's) holds
// and is at most a quarter above what the grid reaches.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <string>

#include "vm/core/accuracy.h"
#include "vm/kernels/special/dcdfnorm_tables.h"
#include "vm/kernels/special/dtgamma_tables.h"
#include "vm/kernels/special/lgamma_core_tables.h"
#include "vm/kernels/special/scdfnorm_tables.h"
#include "vm/kernels/special/serfc_tables.h"
#include "vm/kernels/special/slgamma_tables.h"
#include "vm/kernels/special/stgamma_tables.h"

namespace {

namespace accuracy = qor_vm::accuracy;
namespace tables = qor_vm::special_tables;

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

void expect_declared(const accuracy::Family& f, const std::string& name, double measured) {
  const accuracy::Fit& fit = fit_named(f, name);
  EXPECT_EQ(fit.kind, accuracy::Fit::kRelative) << f.name << " " << name;
  EXPECT_STREQ(fit.made_by, "tools/gen/special_tables.py") << f.name << " " << name;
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

}  // namespace
