// Integrals of every kind in both precisions against independent references:
// MPFR on the exact antiderivatives of the same rows (random partitions and
// limits inside, across and outside the partition; dyadic data, where every
// result is exact), SciPy's PPoly.integrate (committed tables), GSL's
// gsl_interp_eval_integ, and Gauss-Legendre integration of the library's own
// evaluation cell by cell. Also: the uniform and listed forms of one
// partition, the sorted-limits hint, and the callback row with callbacks that
// return the exact integral of their part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "integrate_reference_tables.h"
#include "integrate_support.h"

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>
#endif

namespace df_test {
namespace {

struct KindSpec {
  const char* name;
  int64_t order, type;
  bool steps() const { return order == 0; }
  bool knots() const { return order == 3 && type == 1; }
};
const KindSpec kKinds[] = {{"linear", 2, 0},         {"quadratic", 3, 0}, {"midpoint knots", 3, 1},
                           {"cubic", 4, 0},          {"order 6", 6, 0},   {"order 9", 9, 2},
                           {"step-wise type 7", 0, 7}, {"step-wise type 8", 0, 8}};

// A spline of ny functions on a random partition, with the pieces of each
// function as the exact reference sees them.
template <typename T>
struct RandomSpline {
  SplineTask<T> task;
  std::vector<T> pts, knots;
  std::vector<std::vector<Piece>> pieces;  // per function
};

template <typename T>
void build_random(const KindSpec& kind, bool uniform, int64_t nx, int64_t ny, std::mt19937_64& rng,
                  RandomSpline<T>* s, int64_t knot_form = 8) {
  std::uniform_real_distribution<double> u(-1, 1), width(0.05, 1.0);
  std::vector<T> stored;
  const double x0 = 2 * u(rng) - 1;
  if (uniform) {
    stored = {static_cast<T>(x0), static_cast<T>(x0 + (0.6 + 0.4 * u(rng)) * (nx - 1))};
  } else {
    double at = x0;
    for (int64_t i = 0; i < nx; ++i) stored.push_back(static_cast<T>(at)), at += width(rng);
  }
  s->pts = partition_points(stored, uniform, nx);
  const std::vector<T>& p = s->pts;
  s->pieces.assign(static_cast<size_t>(ny), {});
  if (kind.steps()) {
    std::vector<T> y;
    for (int64_t j = 0; j < ny; ++j)
      for (int64_t i = 0; i < nx; ++i) y.push_back(static_cast<T>(2 * u(rng)));
    make_steps<T>(s->task, stored, uniform ? 4 : 0, nx, ny, kind.type, y);
    for (int64_t j = 0; j < ny; ++j)
      s->pieces[j] = step_pieces(
          p, std::vector<T>(y.begin() + j * nx, y.begin() + (j + 1) * nx), kind.type);
    return;
  }
  const int64_t cells = kind.knots() ? nx : nx - 1;
  std::vector<T> rows;
  for (int64_t j = 0; j < ny; ++j)
    for (int64_t i = 0; i < cells * kind.order; ++i) rows.push_back(static_cast<T>(u(rng)));
  std::vector<T> ic;
  int64_t ictype = 0;
  if (kind.knots()) {
    // Knots: a list inside the cells (form 8), the midpoints (0) or the
    // compact form (12), placed as construction places them.
    s->knots = {p[0]};
    if (knot_form == 8) {
      for (int64_t k = 1; k < nx; ++k)
        s->knots.push_back(p[k - 1] + static_cast<T>(0.5 + 0.3 * u(rng)) * (p[k] - p[k - 1]));
      s->knots.push_back(p[nx - 1]);
      ic = s->knots, ictype = 8;
    } else if (knot_form == 0) {
      for (int64_t k = 1; k < nx; ++k)
        s->knots.push_back(uniform ? static_cast<T>((static_cast<double>(k) - 0.5) *
                                                        static_cast<double>((stored[1] - stored[0]) /
                                                                            static_cast<T>(nx - 1)) +
                                                    static_cast<double>(stored[0]))
                                   : (p[k - 1] + p[k]) * T(0.5));
      s->knots.push_back(uniform ? stored[1] : p[nx - 1]);
    } else {
      const T first = p[0] + T(0.4) * (p[1] - p[0]);
      const T last = p[nx - 2] + T(0.55) * (p[nx - 1] - p[nx - 2]);
      ic = {first, last}, ictype = 12;
      const T g = nx > 2 ? (last - first) / static_cast<T>(nx - 2) : T(0);
      for (int64_t k = 1; k < nx; ++k)
        s->knots.push_back(k == 1 ? first : k == nx - 1 ? last : first + g * static_cast<T>(k - 1));
      s->knots.push_back(uniform ? stored[1] : p[nx - 1]);
    }
  }
  make_rows<T>(s->task, stored, uniform ? 4 : 0, nx, ny, kind.order, kind.type, rows, ictype, ic);
  for (int64_t j = 0; j < ny; ++j) {
    const T* r = s->task.coeff.data() + j * cells * kind.order;
    s->pieces[j] = kind.knots() ? knot_pieces(p, s->knots, r) : cell_pieces(p, r, kind.order);
  }
}

// Pairs inside, across and beyond the partition, on partition points, in one
// cell, equal and swapped.
template <typename T>
void random_pairs(const std::vector<T>& p, int64_t n, std::mt19937_64& rng, std::vector<T>* l,
                  std::vector<T>* r) {
  const double lo = static_cast<double>(p.front()), hi = static_cast<double>(p.back());
  const double reach = 0.25 * (hi - lo) + 0.5;
  std::uniform_real_distribution<double> any(lo - reach, hi + reach), inside(lo, hi), small(-0.05, 0.05);
  std::uniform_int_distribution<size_t> point(0, p.size() - 1);
  for (int64_t i = 0; i < n; ++i) {
    T a, b;
    switch (i % 5) {
      case 0:
      case 1:
        a = static_cast<T>(any(rng)), b = static_cast<T>(any(rng));
        break;
      case 2:
        a = static_cast<T>(inside(rng)), b = static_cast<T>(static_cast<double>(a) + small(rng));
        break;
      case 3:
        a = p[point(rng)], b = p[point(rng)];
        break;
      default:
        a = static_cast<T>(inside(rng)), b = p[point(rng)];
        break;
    }
    l->push_back(a), r->push_back(b);
  }
}

// Callbacks that return the exact integral of their part for every function.
struct ExactParts {
  const std::vector<std::vector<Piece>>* pieces;
};
template <typename T>
int32_t exact_part(int64_t*, int64_t*, T* lo, int64_t*, T* hi, T* result, void* params) {
  const auto& pieces = *static_cast<ExactParts*>(params)->pieces;
  for (size_t j = 0; j < pieces.size(); ++j) {
    double abs_sum;
    result[j] = static_cast<T>(exact_integral(pieces[j], *lo, *hi, &abs_sum).to_double());
  }
  return 0;
}

// The largest errors of a set of values, in units of the precision's
// epsilon: relative to the sum of the magnitudes of the pieces' integrals
// (which short pairs near a zero of the polynomial make small), and relative
// to that sum plus the antiderivatives' majorant.
struct Worst {
  double of_pieces = 0, of_majorant = 0;
  std::string where_pieces, where_majorant;
};
struct Reference {
  Mp exact;
  double abs_sum, majorant;
};
template <typename T>
std::vector<Reference> references(const RandomSpline<T>& s, const std::vector<T>& l,
                                  const std::vector<T>& r, int64_t ny) {
  std::vector<Reference> out;
  for (size_t i = 0; i < l.size(); ++i)
    for (int64_t j = 0; j < ny; ++j) {
      Reference ref;
      ref.exact = exact_integral(s.pieces[j], l[i], r[i], &ref.abs_sum);
      ref.majorant = ref.abs_sum + antiderivative_majorant(s.pieces[j], l[i], r[i]);
      out.push_back(ref);
    }
  return out;
}
template <typename T>
void worst_errors(const std::vector<Reference>& refs, const std::vector<T>& l,
                  const std::vector<T>& r, const std::vector<T>& values, int64_t ny,
                  const std::string& at, Worst* w) {
  const double eps = std::numeric_limits<T>::epsilon();
  for (size_t k = 0; k < refs.size(); ++k) {
    const Reference& ref = refs[k];
    const double err = error_of(values[k], ref.exact) / eps;
    const double rel = ref.abs_sum > 0 ? err / ref.abs_sum : err;
    const size_t i = k / static_cast<size_t>(ny);
    const std::string pair =
        at + "pair (" + std::to_string(l[i]) + ", " + std::to_string(r[i]) + ")";
    if (rel > w->of_pieces) w->of_pieces = rel, w->where_pieces = pair;
    if (ref.majorant > 0 && err / ref.majorant > w->of_majorant)
      w->of_majorant = err / ref.majorant, w->where_majorant = pair;
  }
}

// The regression bounds (in units of epsilon) of the random cases below: the
// largest error measured relative to the sum of the pieces' magnitudes, and
// relative to that sum plus the majorant, rounded up.
struct Bound {
  const char* kind;
  double double_pieces, single_pieces, double_majorant, single_majorant;
};
const Bound kBounds[] = {
    {"linear", 3300, 2300, 2, 4},      {"quadratic", 240, 340, 2, 4},
    {"midpoint knots", 56, 720, 2, 4}, {"cubic", 1100, 10600, 2, 4},
    {"order 6", 41000, 1950, 2, 4},    {"order 9", 27000, 33000, 2, 4},
    {"step-wise type 7", 36, 700, 2, 4}, {"step-wise type 8", 72, 48000, 2, 4},
};
const Bound& bound_of(const char* kind) {
  for (const Bound& b : kBounds)
    if (std::string(b.kind) == kind) return b;
  return kBounds[0];
}

template <typename T>
void exactness_against_mpfr() {
  const bool single = std::is_same_v<T, float>;
  std::mt19937_64 rng(single ? 31 : 17);
  for (const KindSpec& kind : kKinds) {
    Worst worst;
    for (bool uniform : {false, true})
      for (int64_t nx : {2, 3, 9, 40, 75}) {
        const int64_t ny = 2;
        RandomSpline<T> s;
        build_random<T>(kind, uniform, nx, ny, rng, &s);
        std::vector<T> l, r;
        random_pairs(s.pts, 150, rng, &l, &r);
        const int64_t n = static_cast<int64_t>(l.size());
        std::vector<T> plain(n * ny), all(n * ny), right_only(n * ny);
        ASSERT_EQ(integrate<T>(s.task.get(), n, l.data(), r.data(), plain.data()), 0);
        ExactParts parts{&s.pieces};
        Options<T> o;
        o.lcb = o.rcb = o.icb = &exact_part<T>;
        o.lp = o.rp = o.ip = &parts;
        ASSERT_EQ(integrate<T>(s.task.get(), n, l.data(), r.data(), all.data(), o), 0);
        o.lcb = o.icb = nullptr;
        ASSERT_EQ(integrate<T>(s.task.get(), n, l.data(), r.data(), right_only.data(), o), 0);
        const std::string at = std::string(kind.name) + (uniform ? ", uniform" : ", listed") +
                               ", nx " + std::to_string(nx) + ", ";
        const std::vector<Reference> refs = references(s, l, r, ny);
        for (const auto* values : {&plain, &all, &right_only})
          worst_errors(refs, l, r, *values, ny, at, &worst);
      }
    std::printf("%s %-17s worst error %9.3g eps of the pieces (%s), %6.3g eps with the majorant (%s)\n",
                single ? "single" : "double", kind.name, worst.of_pieces,
                worst.where_pieces.c_str(), worst.of_majorant, worst.where_majorant.c_str());
    const Bound& b = bound_of(kind.name);
    EXPECT_LE(worst.of_pieces, single ? b.single_pieces : b.double_pieces) << worst.where_pieces;
    EXPECT_LE(worst.of_majorant, single ? b.single_majorant : b.double_majorant)
        << worst.where_majorant;
  }
}

TEST(IntegrateReference, ExactAntiderivativesDouble) { exactness_against_mpfr<double>(); }
TEST(IntegrateReference, ExactAntiderivativesSingle) { exactness_against_mpfr<float>(); }

// ---- Dyadic data: every result exact ---------------------------------------------------------
// Points, coefficients and limits on a grid of quarters, the coefficients
// that the kernels divide (by 2, 3, 4 or m + 1) multiples of the divisor, a
// uniform step of 3/4: every operation of every grouping is exact.
template <typename T>
void dyadic_exactness() {
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> q(-4, 4), w(2, 5), n(2, 12);
  for (const KindSpec& kind : kKinds) {
    // A float holds the ninth powers of these quarters only in part.
    if (std::is_same_v<T, float> && kind.order > 6) continue;
    for (bool uniform : {false, true}) {
      for (int trial = 0; trial < 6; ++trial) {
        const int64_t nx = n(rng), ny = 2;
        std::vector<T> stored;
        if (uniform) {
          stored = {T(-2), static_cast<T>(-2 + 0.75 * (nx - 1))};
        } else {
          double at = -2;
          for (int64_t i = 0; i < nx; ++i) stored.push_back(static_cast<T>(at)), at += 0.25 * w(rng);
        }
        const std::vector<T> p = partition_points(stored, uniform, nx);
        RandomSpline<T> s;
        s.pts = p;
        s.pieces.assign(ny, {});
        if (kind.steps()) {
          std::vector<T> y;
          for (int64_t i = 0; i < nx * ny; ++i) y.push_back(static_cast<T>(0.25 * q(rng)));
          make_steps<T>(s.task, stored, uniform ? 4 : 0, nx, ny, kind.type, y);
          for (int64_t j = 0; j < ny; ++j)
            s.pieces[j] = step_pieces(
                p, std::vector<T>(y.begin() + j * nx, y.begin() + (j + 1) * nx), kind.type);
        } else {
          const int64_t cells = kind.knots() ? nx : nx - 1;
          std::vector<T> rows;
          for (int64_t j = 0; j < ny; ++j)
            for (int64_t i = 0; i < cells; ++i)
              for (int64_t k = 0; k < kind.order; ++k) {
                // The divisor of the power k: 2 for k = 1, 3 for k = 2, 4 for
                // k = 3 in the fixed kinds, k + 1 in the general kind.
                const int64_t d = kind.order > 4 ? k + 1 : (k == 2 ? 3 : 1);
                rows.push_back(static_cast<T>(0.25 * d * q(rng)));
              }
          std::vector<T> ic;
          if (kind.knots()) {
            // Knots on the quarters strictly inside each cell: the cells are at
            // least half a unit wide.
            ic = {p[0]};
            for (int64_t k = 1; k < nx; ++k) ic.push_back(p[k - 1] + T(0.25));
            ic.push_back(p[nx - 1]);
          }
          make_rows<T>(s.task, stored, uniform ? 4 : 0, nx, ny, kind.order, kind.type, rows,
                       kind.knots() ? 8 : 0, ic);
          for (int64_t j = 0; j < ny; ++j) {
            const T* r = s.task.coeff.data() + j * cells * kind.order;
            s.pieces[j] = kind.knots() ? knot_pieces(p, ic, r) : cell_pieces(p, r, kind.order);
          }
        }
        std::vector<T> l, r;
        std::uniform_int_distribution<int> lim(static_cast<int>(4 * p.front()) - 4,
                                               static_cast<int>(4 * p.back()) + 4);
        for (int i = 0; i < 60; ++i) l.push_back(T(0.25) * lim(rng)), r.push_back(T(0.25) * lim(rng));
        std::vector<T> plain(120), callback(120);
        ASSERT_EQ(integrate<T>(s.task.get(), 60, l.data(), r.data(), plain.data()), 0);
        Options<T> o;
        o.rcb = &exact_part<T>;
        ExactParts parts{&s.pieces};
        o.rp = &parts;
        ASSERT_EQ(integrate<T>(s.task.get(), 60, l.data(), r.data(), callback.data(), o), 0);
        for (int i = 0; i < 60; ++i)
          for (int64_t j = 0; j < ny; ++j) {
            double abs_sum;
            const Mp exact = exact_integral(s.pieces[j], l[i], r[i], &abs_sum);
            EXPECT_EQ(error_of(plain[i * ny + j], exact), 0)
                << kind.name << (uniform ? ", uniform" : ", listed") << " nx " << nx << ", pair ("
                << l[i] << ", " << r[i] << "), function " << j << ": " << plain[i * ny + j];
            EXPECT_EQ(error_of(callback[i * ny + j], exact), 0)
                << kind.name << ", callback row, pair (" << l[i] << ", " << r[i] << ")";
          }
      }
    }
  }
}

TEST(IntegrateReference, DyadicDataIsExactDouble) { dyadic_exactness<double>(); }
TEST(IntegrateReference, DyadicDataIsExactSingle) { dyadic_exactness<float>(); }

// ---- SciPy -------------------------------------------------------------------------------------
template <typename T>
void against_scipy(const ScipyIntegralCase& c) {
  std::vector<T> stored(c.x, c.x + (c.xhint == 4 ? 2 : c.nx));
  std::vector<T> rows(c.rows, c.rows + c.nrows);
  SplineTask<T> s;
  if (c.order == 0)
    make_steps<T>(s, stored, c.xhint, c.nx, 1, c.type, rows);
  else
    make_rows<T>(s, stored, c.xhint, c.nx, 1, c.order, c.type, rows, c.ictype,
                 c.ic ? std::vector<T>(c.ic, c.ic + c.nx + 1) : std::vector<T>{});
  const std::vector<T> p = partition_points(stored, c.xhint == 4, c.nx);
  const std::vector<Piece> pieces =
      c.order == 0  ? step_pieces(p, rows, c.type)
      : c.ic        ? knot_pieces(p, std::vector<T>(c.ic, c.ic + c.nx + 1), rows.data())
                    : cell_pieces(p, rows.data(), c.order);
  std::vector<T> l(c.left, c.left + c.npairs), r(c.right, c.right + c.npairs), out(c.npairs);
  ASSERT_EQ(integrate<T>(s.get(), c.npairs, l.data(), r.data(), out.data()), 0) << c.name;
  const double eps = std::numeric_limits<T>::epsilon();
  for (int64_t i = 0; i < c.npairs; ++i) {
    double abs_sum;
    const Mp exact = exact_integral(pieces, l[i], r[i], &abs_sum);
    const double scale = abs_sum + antiderivative_majorant(pieces, l[i], r[i]);
    // The tables take every step function's value i from x_i to x_{i+1};
    // type 8 takes it from x_{i-1} to x_i, and its reference is the exact
    // integral of those pieces.
    const double expected = c.order == 0 && c.type == 8 ? exact.to_double() : c.expected[i];
    EXPECT_NEAR(out[i], expected, 16 * eps * scale + 1e-14 * scale)
        << c.name << ", pair (" << l[i] << ", " << r[i] << ")";
  }
}

TEST(IntegrateReference, ScipyPPolyIntegrate) {
  for (const ScipyIntegralCase& c : kScipyIntegralCases) {
    if (c.single)
      against_scipy<float>(c);
    else
      against_scipy<double>(c);
  }
}

// ---- GSL -------------------------------------------------------------------------------------
#if defined(QOR_HAVE_GSL)
// Linear splines built by the library's construction against GSL's linear
// interpolation; cubic rows read from GSL's cspline, akima and steffen pieces
// (value, slope and curvature at each cell's left point, the third
// derivative from the curvature at the cell's middle) against GSL's integral.
TEST(IntegrateReference, GslIntegrals) {
  gsl_set_error_handler_off();
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1, 1), width(0.1, 1.0);
  const int64_t nx = 30;
  std::vector<double> x, y;
  double at = -1;
  for (int64_t i = 0; i < nx; ++i) x.push_back(at), y.push_back(std::sin(at) + 0.3 * u(rng)), at += width(rng);
  std::vector<double> l, r;
  std::uniform_real_distribution<double> inside(x.front(), x.back());
  for (int i = 0; i < 200; ++i) {
    double a = inside(rng), b = inside(rng);
    if (b < a) std::swap(a, b);
    l.push_back(a), r.push_back(b);
  }
  l.push_back(x.front()), r.push_back(x.back());
  const int64_t n = static_cast<int64_t>(l.size());
  gsl_interp_accel* acc = gsl_interp_accel_alloc();
  const gsl_interp_type* types[] = {gsl_interp_linear, gsl_interp_cspline, gsl_interp_akima,
                                    gsl_interp_steffen};
  for (const gsl_interp_type* type : types) {
    gsl_interp* g = gsl_interp_alloc(type, nx);
    ASSERT_EQ(gsl_interp_init(g, x.data(), y.data(), nx), 0);
    SplineTask<double> s;
    const bool linear = type == gsl_interp_linear;
    if (linear) {
      s.x = x, s.y = y, s.nx = nx, s.ny = 1;
      s.coeff.assign(2 * (nx - 1), 0);
      ASSERT_EQ(qor_df_kernel_dNewTask1D(s.holder.out(), nx, s.x.data(), 0, 1, s.y.data(), 0, 1), 0);
      ASSERT_EQ(qor_df_kernel_dEditPPSpline1D(s.holder.get(), 2, 0, 0, nullptr, 0, nullptr,
                                              s.coeff.data(), 0),
                0);
      ASSERT_EQ(qor_df_kernel_dDFLinearSpline1D(s.get(), 0, 0, nullptr), 0);
    } else {
      std::vector<double> rows;
      for (int64_t i = 0; i + 1 < nx; ++i) {
        const double mid = 0.5 * (x[i] + x[i + 1]);
        const double d2 = gsl_interp_eval_deriv2(g, x.data(), y.data(), x[i], acc);
        const double d2m = gsl_interp_eval_deriv2(g, x.data(), y.data(), mid, acc);
        rows.push_back(gsl_interp_eval(g, x.data(), y.data(), x[i], acc));
        rows.push_back(gsl_interp_eval_deriv(g, x.data(), y.data(), x[i], acc));
        rows.push_back(0.5 * d2);
        rows.push_back((d2m - d2) / (6 * (mid - x[i])));
      }
      make_rows<double>(s, x, 0, nx, 1, 4, 0, rows);
    }
    std::vector<double> out(n);
    ASSERT_EQ(integrate<double>(s.get(), n, l.data(), r.data(), out.data()), 0);
    for (int64_t i = 0; i < n; ++i) {
      const double ref = gsl_interp_eval_integ(g, x.data(), y.data(), l[i], r[i], acc);
      EXPECT_NEAR(out[i], ref, 1e-12 * (1 + std::fabs(r[i] - l[i])))
          << gsl_interp_name(g) << ", pair (" << l[i] << ", " << r[i] << ")";
    }
    gsl_interp_free(g);
  }
  gsl_interp_accel_free(acc);
}
#endif

// ---- Through the cubic constructions --------------------------------------------------------
// Splines built by the library's cubic construction entries (natural, Akima,
// Bessel, Hermite, default), integrated over random pairs, against MPFR on the
// coefficients those entries wrote; in double also the natural and Akima
// splines of the same data against GSL's cspline and akima integrals.
using CubicEntry = int32_t (*)(const DfTask*, int64_t, int64_t, const ThreadingServiceTable*);
struct CubicBuild {
  const char* name;
  int64_t type, bctype;
  bool ic;  // inner conditions: first (Hermite) or second (default) derivatives
  CubicEntry d, s;
};
const CubicBuild kCubicBuilds[] = {
    {"natural", 2, 2, false, &qor_df_kernel_dDFNaturalCubicSpline1D,
     &qor_df_kernel_sDFNaturalCubicSpline1D},
    {"Akima", 5, 0, false, &qor_df_kernel_dDFAkimaCubicSpline1D,
     &qor_df_kernel_sDFAkimaCubicSpline1D},
    {"Bessel", 4, 2, false, &qor_df_kernel_dDFBesselCubicSpline1D,
     &qor_df_kernel_sDFBesselCubicSpline1D},
    {"Hermite", 3, 1, true, &qor_df_kernel_dDFHermiteCubicSpline1D,
     &qor_df_kernel_sDFHermiteCubicSpline1D},
    {"default", 0, 12, true, &qor_df_kernel_dDFDefaultCubicSpline1D,
     &qor_df_kernel_sDFDefaultCubicSpline1D},
};

// A task of ny functions on nx points whose coefficients `build` constructs.
template <typename T>
void make_constructed(SplineTask<T>& s, const CubicBuild& build, const std::vector<T>& stored,
                      bool uniform, int64_t nx, int64_t ny, const std::vector<T>& y,
                      std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-2, 2);
  s.x = stored, s.y = y, s.nx = nx, s.ny = ny;
  s.coeff.assign(static_cast<size_t>(4 * (nx - 1) * ny), T(0));
  s.ic.clear();
  if (build.ic)
    for (int64_t i = 0; i < nx - 2; ++i) s.ic.push_back(static_cast<T>(u(rng)));
  const T bc[2] = {static_cast<T>(u(rng)), static_cast<T>(u(rng))};
  ASSERT_EQ(Df<T>::new_task(s.holder.out(), nx, s.x.data(), uniform ? 4 : 0, ny, s.y.data(), 0, 1),
            0);
  ASSERT_EQ(Df<T>::edit_spline(s.holder.get(), 4, build.type, build.bctype, bc, build.ic ? 1 : 0,
                               build.ic ? s.ic.data() : nullptr, s.coeff.data(), 0),
            0);
  const CubicEntry entry = std::is_same_v<T, double> ? build.d : build.s;
  ASSERT_EQ(entry(s.get(), 0, 0, nullptr), 0) << build.name;
}

template <typename T>
void through_the_cubic_constructions() {
  std::mt19937_64 rng(std::is_same_v<T, float> ? 41 : 43);
  std::uniform_real_distribution<double> u(-1, 1), width(0.1, 1.0);
  const double eps = std::numeric_limits<T>::epsilon();
  for (const CubicBuild& build : kCubicBuilds)
    for (bool uniform : {false, true})
      for (int64_t nx : {5, 12, 60}) {
        const int64_t ny = 2;
        std::vector<T> stored;
        if (uniform) {
          stored = {T(-1.5), static_cast<T>(-1.5 + 0.375 * static_cast<double>(nx - 1))};
        } else {
          double at = -1;
          for (int64_t i = 0; i < nx; ++i) stored.push_back(static_cast<T>(at)), at += width(rng);
        }
        const std::vector<T> p = partition_points(stored, uniform, nx);
        std::vector<T> y;
        for (int64_t j = 0; j < ny; ++j)
          for (int64_t i = 0; i < nx; ++i)
            y.push_back(static_cast<T>(std::sin(3.0 * static_cast<double>(p[i]) + j) + 0.3 * u(rng)));
        SplineTask<T> s;
        make_constructed<T>(s, build, stored, uniform, nx, ny, y, rng);
        std::vector<T> l, r;
        random_pairs(p, 100, rng, &l, &r);
        const int64_t n = static_cast<int64_t>(l.size());
        std::vector<T> out(n * ny);
        ASSERT_EQ(integrate<T>(s.get(), n, l.data(), r.data(), out.data()), 0);
        for (int64_t j = 0; j < ny; ++j) {
          const std::vector<Piece> pieces =
              cell_pieces(p, s.coeff.data() + j * 4 * (nx - 1), 4);
          for (int64_t i = 0; i < n; ++i) {
            double abs_sum;
            const Mp exact = exact_integral(pieces, l[i], r[i], &abs_sum);
            const double scale = abs_sum + antiderivative_majorant(pieces, l[i], r[i]);
            EXPECT_LE(error_of(out[i * ny + j], exact), 16 * eps * scale)
                << build.name << (uniform ? ", uniform" : ", listed") << ", nx " << nx
                << ", function " << j << ", pair (" << l[i] << ", " << r[i] << ")";
          }
        }
      }
}

TEST(IntegrateReference, ThroughTheCubicConstructionsDouble) {
  through_the_cubic_constructions<double>();
}
TEST(IntegrateReference, ThroughTheCubicConstructionsSingle) {
  through_the_cubic_constructions<float>();
}

#if defined(QOR_HAVE_GSL)
// The natural spline with zero second derivatives at both ends is GSL's
// cspline, and Akima's spline with its own end rule GSL's akima: the
// integrals of the library's construction and integration of the same data
// against gsl_interp_eval_integ.
TEST(IntegrateReference, ConstructedNaturalAndAkimaAgainstGsl) {
  gsl_set_error_handler_off();
  std::mt19937_64 rng(47);
  std::uniform_real_distribution<double> u(-1, 1), width(0.1, 1.0);
  const struct {
    const CubicBuild* build;
    const gsl_interp_type* type;
  } pairs[] = {{&kCubicBuilds[0], gsl_interp_cspline}, {&kCubicBuilds[1], gsl_interp_akima}};
  for (const auto& pair : pairs)
    for (int64_t nx : {6, 25, 200}) {
      std::vector<double> x, y;
      double at = -1;
      for (int64_t i = 0; i < nx; ++i)
        x.push_back(at), y.push_back(std::sin(at) + 0.3 * u(rng)), at += width(rng);
      SplineTask<double> s;
      make_constructed<double>(s, *pair.build, x, false, nx, 1, y, rng);
      std::vector<double> l, r;
      std::uniform_real_distribution<double> inside(x.front(), x.back());
      for (int i = 0; i < 150; ++i) l.push_back(inside(rng)), r.push_back(inside(rng));
      l.push_back(x.front()), r.push_back(x.back());
      const int64_t n = static_cast<int64_t>(l.size());
      std::vector<double> out(n);
      ASSERT_EQ(integrate<double>(s.get(), n, l.data(), r.data(), out.data()), 0);
      gsl_interp* g = gsl_interp_alloc(pair.type, nx);
      gsl_interp_accel* acc = gsl_interp_accel_alloc();
      ASSERT_EQ(gsl_interp_init(g, x.data(), y.data(), nx), 0);
      for (int64_t i = 0; i < n; ++i) {
        const double lo = std::min(l[i], r[i]), hi = std::max(l[i], r[i]);
        const double ref = (l[i] <= r[i] ? 1 : -1) *
                           gsl_interp_eval_integ(g, x.data(), y.data(), lo, hi, acc);
        EXPECT_NEAR(out[i], ref, 1e-12 * (1 + hi - lo))
            << pair.build->name << ", nx " << nx << ", pair (" << l[i] << ", " << r[i] << ")";
      }
      gsl_interp_accel_free(acc);
      gsl_interp_free(g);
    }
}
#endif

// ---- Gauss-Legendre integration of the library's evaluation ----------------------------------
// Five nodes integrate every polynomial of degree below 10 exactly; applied on
// every stretch between consecutive breakpoints (partition points and knots)
// of [lo, hi] to the values the interpolation entry returns, they give the
// integral of the function that evaluation defines.
template <typename T>
std::vector<T> evaluate(const DfTask* task, const std::vector<T>& sites, int64_t ny) {
  std::vector<T> out(sites.size() * static_cast<size_t>(ny));
  const int64_t dorder[1] = {1};
  EXPECT_EQ(Df<T>::interpolate(task, 0, static_cast<int64_t>(sites.size()), sites.data(), 0, 1,
                               dorder, nullptr, out.data(), 0, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  return out;
}

template <typename T>
void gauss_legendre_of_evaluation(const KindSpec& kind, bool uniform, int64_t knot_form) {
  const long double node[5] = {-0.906179845938663992797626878299392965L,
                               -0.538469310105683091036314420700208805L, 0.0L,
                               0.538469310105683091036314420700208805L,
                               0.906179845938663992797626878299392965L};
  const long double weight[5] = {0.236926885056189087514264040719917363L,
                                 0.478628670499366468041291514835638192L,
                                 0.568888888888888888888888888888888889L,
                                 0.478628670499366468041291514835638192L,
                                 0.236926885056189087514264040719917363L};
  std::mt19937_64 rng(23);
  const int64_t nx = 17, ny = 2;
  RandomSpline<T> s;
  build_random<T>(kind, uniform, nx, ny, rng, &s, knot_form);
  std::vector<T> breaks = s.pts;
  breaks.insert(breaks.end(), s.knots.begin(), s.knots.end());
  std::vector<T> l, r;
  random_pairs(s.pts, 60, rng, &l, &r);
  std::vector<T> out(l.size() * ny);
  ASSERT_EQ(integrate<T>(s.task.get(), static_cast<int64_t>(l.size()), l.data(), r.data(), out.data()),
            0);
  for (size_t i = 0; i < l.size(); ++i) {
    const T lo = std::min(l[i], r[i]), hi = std::max(l[i], r[i]);
    std::vector<T> cut = {lo, hi};
    for (T b : breaks)
      if (b > lo && b < hi) cut.push_back(b);
    std::sort(cut.begin(), cut.end());
    std::vector<T> sites;
    for (size_t k = 0; k + 1 < cut.size(); ++k)
      for (long double z : node) {
        const long double a = cut[k], b = cut[k + 1];
        sites.push_back(static_cast<T>(0.5L * (a + b) + 0.5L * (b - a) * z));
      }
    const std::vector<T> values = evaluate<T>(s.task.get(), sites, ny);
    for (int64_t j = 0; j < ny; ++j) {
      long double sum = 0, magnitude = 0;
      for (size_t k = 0, m = 0; k + 1 < cut.size(); ++k) {
        long double part = 0;
        for (int z = 0; z < 5; ++z, ++m)
          part += weight[z] * 0.5L * (static_cast<long double>(cut[k + 1]) - cut[k]) *
                  values[j * sites.size() + m];
        sum += part, magnitude += std::fabs(part);
      }
      const double expected = static_cast<double>(r[i] < l[i] ? -sum : sum);
      const double eps = std::numeric_limits<T>::epsilon();
      const double scale =
          static_cast<double>(magnitude) + antiderivative_majorant(s.pieces[j], l[i], r[i]);
      EXPECT_NEAR(out[i * ny + j], expected, 16 * eps * scale)
          << kind.name << (uniform ? ", uniform" : ", listed") << ", knots " << knot_form
          << ", pair (" << l[i] << ", " << r[i] << "), function " << j;
    }
  }
}

template <typename T>
void gauss_legendre_all() {
  for (const KindSpec& kind : kKinds)
    for (bool uniform : {false, true}) {
      // Evaluation of type 8 takes value i between x_i and x_{i+1}, while its
      // integral takes each cell's value from the cell's right end point; the
      // exact references above cover it.
      if (kind.steps() && kind.type == 8) continue;
      // Evenly spaced knots lie inside their cells only on a uniform partition.
      if (kind.knots()) {
        for (int64_t form : {0, 8, 12})
          if (form != 12 || uniform) gauss_legendre_of_evaluation<T>(kind, uniform, form);
      } else {
        gauss_legendre_of_evaluation<T>(kind, uniform, 0);
      }
    }
}

TEST(IntegrateReference, GaussLegendreOfTheEvaluationDouble) { gauss_legendre_all<double>(); }
TEST(IntegrateReference, GaussLegendreOfTheEvaluationSingle) { gauss_legendre_all<float>(); }

// ---- Uniform and listed forms; the sorted hint ---------------------------------------------
template <typename T>
void forms_and_hints() {
  std::mt19937_64 rng(3);
  const double eps = std::numeric_limits<T>::epsilon();
  for (const KindSpec& kind : kKinds) {
    const int64_t nx = 50, ny = 2;
    RandomSpline<T> u;
    build_random<T>(kind, true, nx, ny, rng, &u);
    // The same points listed, the same rows or values.
    SplineTask<T> listed;
    if (kind.steps())
      make_steps<T>(listed, u.pts, 0, nx, ny, kind.type, u.task.y);
    else
      make_rows<T>(listed, u.pts, 0, nx, ny, kind.order, kind.type, u.task.coeff,
                   kind.knots() ? 8 : 0, u.task.ic);
    std::vector<T> l, r;
    random_pairs(u.pts, 300, rng, &l, &r);
    // Limits exactly on points may fall in neighbouring cells of the two forms.
    for (size_t i = 0; i < l.size(); ++i)
      for (T* v : {&l[i], &r[i]})
        if (std::find(u.pts.begin(), u.pts.end(), *v) != u.pts.end())
          *v = std::nextafter(*v, std::numeric_limits<T>::infinity());
    const int64_t n = static_cast<int64_t>(l.size());
    std::vector<T> a(n * ny), b(n * ny);
    ASSERT_EQ(integrate<T>(u.task.get(), n, l.data(), r.data(), a.data()), 0);
    ASSERT_EQ(integrate<T>(listed.get(), n, l.data(), r.data(), b.data()), 0);
    for (int64_t i = 0; i < n; ++i)
      for (int64_t j = 0; j < ny; ++j) {
        double abs_sum;
        exact_integral(u.pieces[j], l[i], r[i], &abs_sum);
        const double scale = abs_sum + antiderivative_majorant(u.pieces[j], l[i], r[i]);
        EXPECT_NEAR(a[i * ny + j], b[i * ny + j], 16 * eps * scale)
            << kind.name << ", pair (" << l[i] << ", " << r[i] << ")";
      }
    // The quasi-uniform hint searches differently and finds the same cells.
    // Both tasks read the same point array: the float twin's grouping of long
    // runs starts at the array's first 64-byte boundary.
    {
      SplineTask<T> quasi;
      if (kind.steps())
        make_steps<T>(quasi, u.pts, 2, nx, ny, kind.type, u.task.y);
      else
        make_rows<T>(quasi, u.pts, 2, nx, ny, kind.order, kind.type, u.task.coeff,
                     kind.knots() ? 8 : 0, u.task.ic);
      ASSERT_EQ(Df<T>::edit_ptr(quasi.holder.get(), 1, listed.x.data()), 0);
      std::vector<T> c(n * ny);
      ASSERT_EQ(integrate<T>(quasi.get(), n, l.data(), r.data(), c.data()), 0);
      EXPECT_TRUE(same_bits(b, c)) << kind.name << ", quasi-uniform hint";
    }
    // Swapped limits give the negated value bit for bit, in either form (the
    // float twin forms a one-cell pair of a listed partition of a step
    // function from its limits as given: there only to rounding).
    for (const DfTask* task : {u.task.get(), listed.get()}) {
      std::vector<T> forward(n * ny), backward(n * ny);
      ASSERT_EQ(integrate<T>(task, n, l.data(), r.data(), forward.data()), 0);
      ASSERT_EQ(integrate<T>(task, n, r.data(), l.data(), backward.data()), 0);
      const bool rounded = std::is_same_v<T, float> && kind.steps() && task == listed.get();
      for (int64_t k = 0; k < n * ny; ++k) {
        if (l[k / ny] == r[k / ny]) continue;  // +0 both ways
        if (rounded) {
          EXPECT_NEAR(backward[k], -forward[k], 64 * eps * (1 + std::fabs(forward[k]))) << kind.name;
        } else {
          EXPECT_EQ(bits(backward[k]), bits(T(-forward[k]))) << kind.name << ", value " << k;
        }
      }
    }
    // Ascending limits: the sorted hints change no bit, in either form.
    std::sort(l.begin(), l.end()), std::sort(r.begin(), r.end());
    for (const DfTask* task : {u.task.get(), listed.get()}) {
      std::vector<T> hinted(n * ny), plain(n * ny);
      ASSERT_EQ(integrate<T>(task, n, l.data(), r.data(), plain.data()), 0);
      Options<T> o;
      o.llimhint = o.rlimhint = 0x40;
      ASSERT_EQ(integrate<T>(task, n, l.data(), r.data(), hinted.data(), o), 0);
      EXPECT_TRUE(same_bits(hinted, plain)) << kind.name;
    }
  }
}

TEST(IntegrateReference, UniformAndListedFormsAndTheSortedHintDouble) { forms_and_hints<double>(); }
TEST(IntegrateReference, UniformAndListedFormsAndTheSortedHintSingle) { forms_and_hints<float>(); }

}  // namespace
}  // namespace df_test
