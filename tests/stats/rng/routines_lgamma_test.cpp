// ln |Gamma(x)| against MPFR: random arguments in every piece and window,
// arguments across each boundary, subnormals, negatives down to -1e300, the
// sign, and the worked values. The bound of each piece is its measured
// maximum error in units of the last place of the exact result (so relative
// to the result itself near the zeros of ln |Gamma|).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "stats/rng/rng_internal.h"
#include "stats/rng/routines_lgamma_tables.h"
#include "tests/support/bit_views.h"
#include "tests/support/ulp.h"

namespace {

namespace T = qor_rng::lgamma_tables;

// ln|Gamma(x)| rounded to double, and the error of a computed value in ulps
// of the exact one; the sign of Gamma from MPFR.
struct Exact {
  mpfr_t v, x;
  Exact() { mpfr_inits2(256, v, x, static_cast<mpfr_ptr>(nullptr)); }
  ~Exact() { mpfr_clears(v, x, static_cast<mpfr_ptr>(nullptr)); }
  int set(double arg) {
    mpfr_set_d(x, arg, MPFR_RNDN);
    int sign = 1;
    mpfr_lgamma(v, &sign, x, MPFR_RNDN);
    return sign;
  }
  double error(double computed) { return qor_test::ulp_error(computed, v); }
  double value() { return mpfr_get_d(v, MPFR_RNDN); }
};

struct Piece {
  std::string name;
  double lo, hi;  // sampled uniformly in [lo, hi), or log-uniformly when log_scale
  bool log_scale;
  double bound;
};

std::vector<Piece> pieces() {
  std::vector<Piece> p = {
      {"subnormal", 0x1p-1074, 0x1p-1022, true, 0.52},
      {"tiny", 0x1p-1022, 1e-3, true, 0.52},
      {"below P1", 1e-3, 0.875, false, 0.52},
      {"P1", 0.875, 1.25, false, 0.52},
      {"P2", 1.25, 1.75, false, 0.52},
      {"P3", 1.75, 2.25, false, 0.52},
      {"P4", 2.25, 4, false, 0.52},
      {"P6", 512, 2.5599833278516383e305, true, 0.52},
      {"negative, |x| < 2", -2, 0, false, 0.52},
      {"negative, 15 <= |x| < 17", -17, -15, false, 0.52},
      {"reflection, 17 <= |x| < 512", -512, -17, false, 0.52},
      {"reflection, |x| >= 512", -1e300, -512, true, 0.52},
  };
  for (int k = 0; k < 7; ++k)
    p.push_back({"P5_" + std::to_string(k), std::ldexp(4.0, k), std::ldexp(8.0, k), false, 0.52});
  for (int k = 0; k < 13; ++k) {
    const T::Window& a = T::windows_a[k];
    const T::Window& b = T::windows_b[k];
    p.push_back({"window A_" + std::to_string(k), a.lower, a.upper, false, 0.52});
    p.push_back({"window B_" + std::to_string(k), b.lower, b.upper, false, 0.52});
    p.push_back({"recurrence in (-" + std::to_string(k + 3) + ", -" + std::to_string(k + 2) + ")",
                 -(k + 3.0), -(k + 2.0), false, 0.52});
  }
  return p;
}

double sample(const Piece& p, std::mt19937_64& engine) {
  const double u = static_cast<double>(engine() >> 11) * 0x1p-53;
  if (!p.log_scale) return p.lo + (p.hi - p.lo) * u;
  const double a = std::fabs(p.lo), b = std::fabs(p.hi);
  const double v = std::exp(std::log(a) + (std::log(b) - std::log(a)) * u);
  return p.lo < 0 ? -v : v;
}

void sweep_pieces(int per_piece) {
  std::mt19937_64 engine(99 + per_piece);
  Exact exact;
  for (const Piece& p : pieces()) {
    qor_test::UlpRecord record;
    for (int i = 0; i < per_piece; ++i) {
      const double x = sample(p, engine);
      if (x == std::nearbyint(x) && x <= 0) continue;
      const int sign = exact.set(x);
      int32_t got_sign = 0;
      const double got = __joxdLGammaSigned(x, &got_sign);
      record.add(exact.error(got), x);
      ASSERT_EQ(got_sign, sign) << x;
    }
    std::printf("  %-34s max %.3f ulp at %.17g\n", p.name.c_str(), record.max_error, record.worst_x);
    EXPECT_LE(record.max_error, p.bound) << p.name << ": " << record.describe();
  }
}

// The same source builds the opt-in long sweep.
#ifdef QOR_LONG_SWEEP
TEST(RoutinesLGammaLong, EveryPieceAgainstMpfr) { sweep_pieces(20000); }
#else
TEST(RoutinesLGamma, EveryPieceAgainstMpfr) { sweep_pieces(150); }

// k-th double after (k > 0) or before (k < 0) x.
double step(double x, int k) {
  for (; k > 0; --k) x = std::nextafter(x, INFINITY);
  for (; k < 0; ++k) x = std::nextafter(x, -INFINITY);
  return x;
}

// Arguments next to every boundary between pieces and windows, next to the
// zeros of ln |Gamma| (the double centres of the windows and the four zeros
// between -17 and -15), subnormals and the overflow threshold.
TEST(RoutinesLGamma, AcrossBoundariesAndNextToZeros) {
  Exact exact;
  std::vector<double> anchors = {0.875, 1.25, 1.75, 2.25, 0x1p-1074, 0x1p-1022, 1.0, 2.0, 512.0,
                                 -2.0, -15.0, -17.0, -512.0, 2.5599833278516383e305};
  for (int k = 3; k <= 9; ++k) anchors.push_back(std::ldexp(1.0, k));
  struct Group {
    const char* name;
    std::vector<double> xs;
    double bound;
  };
  Group edges{"piece boundaries", {}, 0.52}, windows{"window edges and centres", {}, 0.52},
      outside{"recurrence next to the windows", {}, 0.52}, far_zeros{"zeros between -17 and -15", {}, 0.52};
  for (double b : anchors)
    for (int k = -4; k <= 4; ++k) edges.xs.push_back(step(b, k));
  for (int k = 0; k < 13; ++k) {
    for (const T::Window* w : {&T::windows_a[k], &T::windows_b[k]}) {
      for (int j = -6; j <= 6; ++j) windows.xs.push_back(step(w->centre, j));
      for (int j = 1; j <= 4; ++j) {
        windows.xs.push_back(step(w->lower, j));
        windows.xs.push_back(step(w->upper, -j));
        outside.xs.push_back(step(w->lower, 1 - j));
        outside.xs.push_back(step(w->upper, j - 1));
      }
    }
  }
  // The zeros of ln|Gamma| in (-17, -15): |Gamma(x)| = 1 next to -15, -16, -16, -17.
  for (double z : {-15.000000000000764, -15.999999999999952, -16.000000000000048, -16.999999999999996})
    for (int j = -40; j <= 40; ++j) far_zeros.xs.push_back(step(z, j));
  for (Group* g : {&edges, &windows, &outside, &far_zeros}) {
    qor_test::UlpRecord record;
    for (double x : g->xs) {
      if (x <= 0 && x == std::nearbyint(x)) continue;
      exact.set(x);
      record.add(exact.error(__joxdLGamma(x)), x);
    }
    std::printf("  %-34s max %.3f ulp at %.17g\n", g->name, record.max_error, record.worst_x);
    EXPECT_LE(record.max_error, g->bound) << g->name << ": " << record.describe();
  }
}

TEST(RoutinesLGamma, WorkedValues) {
  EXPECT_EQ(qor_test::bits(__joxdLGamma(1.0)), qor_test::bits(0.0));
  EXPECT_EQ(qor_test::bits(__joxdLGamma(2.0)), qor_test::bits(0.0));
  EXPECT_DOUBLE_EQ(__joxdLGamma(0.5), 0.57236494292470009);
  int32_t sign = 0;
  EXPECT_DOUBLE_EQ(__joxdLGammaSigned(-0.5, &sign), 1.2655121234846454);
  EXPECT_EQ(sign, -1);
  EXPECT_DOUBLE_EQ(__joxdLGammaSigned(-1.5, &sign), 0.8600470153764810);
  EXPECT_EQ(sign, 1);
  for (double pole : {0.0, -0.0, -3.0, -HUGE_VAL, HUGE_VAL}) EXPECT_EQ(__joxdLGamma(pole), INFINITY) << pole;
  EXPECT_EQ((__joxdLGammaSigned(-0.0, &sign), sign), -1);
  EXPECT_EQ((__joxdLGammaSigned(0.0, &sign), sign), 1);
  EXPECT_TRUE(std::isnan(__joxdLGamma(NAN)));
  EXPECT_NEAR(__joxdLGamma(171.62), 709.76, 0.01);
  EXPECT_NEAR(__joxdLGamma(1e305), 7.0129e307, 0.0001e307);
  EXPECT_EQ(__joxdLGamma(2.6e305), INFINITY);
  EXPECT_LT(__joxdLGamma(2.5599833278516383e305), INFINITY);
  // Next to the zeros the result is small and keeps its relative accuracy.
  EXPECT_LT(std::fabs(__joxdLGamma(-2.4570247382208006)), 1e-15);
  EXPECT_LT(std::fabs(__joxdLGamma(-2.7476826467274127)), 1e-15);
  // The extended evaluator writes 0 below its range.
  long double x = 0.5L, r = 1.0L;
  EXPECT_EQ(*__joxdLGammaExt(&r, &x), 0.0L);
}

// The tables against MPFR where they follow a rule: the window bounds are
// the centre plus or minus the half-width, rounded; c_0 and c_1 of each window
// are ln|Gamma| and the digamma function at its centre; the centre of P2.
TEST(RoutinesLGamma, TablesRecomputed) {
  const double half_widths[13][2] = {
      {0.041, 0.05}, {0.006, 0.02}, {0.00125, 0.005}, {0.0002, 0.001}, {2.75e-5, 0.0002},
      {3e-6, 2.75e-5}, {4e-7, 3.5e-6}, {3e-8, 3.75e-7}, {3.5e-9, 3.7e-8}, {2.25e-10, 3.5e-9},
      {2e-11, 2.75e-10}, {7.5e-13, 2e-11}, {5e-14, 1e-12}};
  mpfr_t c, h, v, x;
  mpfr_inits2(256, c, h, v, x, static_cast<mpfr_ptr>(nullptr));
  for (int k = 0; k < 13; ++k) {
    for (int side = 0; side < 2; ++side) {
      const T::Window& w = side == 0 ? T::windows_a[k] : T::windows_b[k];
      const long double* head = side == 0 ? T::window_a_head[k] : T::window_b_head[k];
      mpfr_set_d(c, w.centre, MPFR_RNDN);
      mpfr_set_str(h, std::to_string(half_widths[k][side]).c_str(), 10, MPFR_RNDN);
      char text[64];
      std::snprintf(text, sizeof text, "%.17g", half_widths[k][side]);
      mpfr_set_str(h, text, 10, MPFR_RNDN);
      mpfr_sub(x, c, h, MPFR_RNDN);
      EXPECT_EQ(w.lower, mpfr_get_d(x, MPFR_RNDN)) << k << side;
      mpfr_add(x, c, h, MPFR_RNDN);
      EXPECT_EQ(w.upper, mpfr_get_d(x, MPFR_RNDN)) << k << side;
      int sign;
      mpfr_lgamma(v, &sign, c, MPFR_RNDN);
      EXPECT_EQ(head[0], mpfr_get_ld(v, MPFR_RNDN)) << k << side;
      mpfr_digamma(v, c, MPFR_RNDN);
      EXPECT_EQ(head[1], mpfr_get_ld(v, MPFR_RNDN)) << k << side;
    }
  }
  mpfr_set_str(v, "1.4616321449683623568", 10, MPFR_RNDN);
  EXPECT_EQ(T::x_m, mpfr_get_ld(v, MPFR_RNDN));
  mpfr_clears(c, h, v, x, static_cast<mpfr_ptr>(nullptr));
}

#endif

}  // namespace
