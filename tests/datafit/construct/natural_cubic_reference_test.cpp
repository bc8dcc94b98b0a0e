// Natural cubic construction against independent references: SciPy's
// CubicSpline (a committed table, tools/gen/natural_cubic_references.py) for
// every end condition on listed and uniform partitions, except boundary type
// 1 on a uniform partition with one array per function, whose end rows are
// not not-a-knot: that one against its own system solved in rational
// arithmetic (tools/gen/natural_cubic_uniform_ends.py); and GSL's cspline and
// cspline_periodic at test time (values at random sites, first and second
// derivatives at the points). Errors are normwise: per function and
// quantity, the largest difference over the largest reference magnitude. The
// largest error per slot and precision is printed and held to a bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>
#endif

#include "natural_cubic_references.h"
#include "natural_cubic_uniform_ends.h"
#include "natural_support.h"
#include "tests/support/error_measure.h"

namespace {

using namespace nc_test;

int slot_of(int64_t bctype) {
  for (int s = 0; s < 7; ++s)
    if (kSlotTypes[s] == bctype) return s;
  return -1;
}

// Bounds on the normwise error against SciPy, per slot, double and float:
// the largest error measured over the table (printed by the test), rounded up.
constexpr double kScipyBound[2][7] = {
    {2.5e-14, 2e-14, 2.5e-14, 2.5e-14, 2e-14, 2e-14, 2e-14},
    {1e-5, 1.5e-6, 1.5e-6, 1.5e-6, 1.5e-6, 1.5e-6, 1.5e-6},
};

template <typename T>
constexpr int kPrecisionRow = sizeof(T) == 8 ? 0 : 1;

// Normwise error of coefficient k over the cells: the largest difference
// over the largest reference magnitude; a NaN or a wrong infinity makes it
// infinite.
template <typename T>
double coefficient_error(const std::vector<T>& got, const double* want, int64_t cells, int k) {
  long double diff = 0, scale = 0;
  for (int64_t i = 0; i < cells; ++i) {
    diff = qor_test::max_error(diff, qor_test::absolute_error(got[4 * i + k], want[4 * i + k]));
    scale = std::fmax(scale, std::fabs(static_cast<long double>(want[4 * i + k])));
  }
  return static_cast<double>(scale > 0 ? diff / scale : diff);
}

// A NaN or an infinity in the last coefficient of the last cell, where the
// table holds a number, fails every bound.
TEST(NaturalReference, NanCoefficientFails) {
  const natural_reference::Case& c = natural_reference::kCases[0];
  const int64_t cells = c.nx - 1;
  std::vector<double> got(c.c, c.c + 4 * cells);
  EXPECT_EQ(coefficient_error(got, c.c, cells, 3), 0.0);
  for (double bad : {NAN, INFINITY}) {
    got[4 * cells - 1] = bad;
    const double err = coefficient_error(got, c.c, cells, 3);
    EXPECT_EQ(err, INFINITY) << bad;
    EXPECT_FALSE(err <= kScipyBound[0][slot_of(c.bctype)]) << bad;
  }
}

// The exact cells of a uniform type-1 case with one array per function.
const double* by_function_cells(const natural_reference::Case& c) {
  for (const natural_reference::ByFunctionCase& e : natural_reference::kByFunctionCases)
    if (std::string(e.name) == c.name && e.nx == c.nx) return e.c;
  return nullptr;
}

// Every uniform type-1 case of the table has its exact cells, which are not
// the table's not-a-knot ones.
TEST(NaturalReference, UniformTypeOneByFunctionCovered) {
  int found = 0;
  for (const natural_reference::Case& c : natural_reference::kCases) {
    if (!c.uniform || c.bctype != 1) continue;
    const double* exact = by_function_cells(c);
    ASSERT_NE(exact, nullptr) << c.name;
    ++found;
    const int64_t per = 4 * (c.nx - 1);
    double diff = 0, scale = 0;
    for (int64_t k = 0; k < 2 * per; ++k) {
      diff = std::fmax(diff, std::fabs(exact[k] - c.c[k]));
      scale = std::fmax(scale, std::fabs(c.c[k]));
    }
    EXPECT_GT(diff, 1e-3 * scale) << c.name;
  }
  EXPECT_EQ(found, 4);
}

template <typename T>
void against_scipy(double worst[7]) {
  for (const natural_reference::Case& c : natural_reference::kCases) {
    const int slot = slot_of(c.bctype);
    ASSERT_GE(slot, 0);
    Problem<T> p;
    const int64_t stored = c.uniform ? 2 : c.nx;
    p.x.assign(c.x, c.x + stored);
    p.uniform = c.uniform;
    p.nx = c.nx;
    p.y = {std::vector<T>(c.y, c.y + c.nx), std::vector<T>(c.y + c.nx, c.y + 2 * c.nx)};
    p.bctype = c.bctype;
    p.bc = {static_cast<T>(c.bc[0]), static_cast<T>(c.bc[1])};
    const int64_t per = 4 * (c.nx - 1);
    for (int64_t yhint : {kPerFunction, kByPoint}) {
      Built<T> b(p, yhint);
      ASSERT_EQ(b.build(), 0) << c.name;
      const double* table = c.c;
      if (c.uniform && c.bctype == 1 && yhint != kByPoint) table = by_function_cells(c);
      ASSERT_NE(table, nullptr) << c.name;
      for (int64_t j = 0; j < 2; ++j) {
        const std::vector<T> got = b.cells(j);
        const double* want = table + j * per;
        for (int k = 0; k < 4; ++k) {
          const double err = coefficient_error(got, want, c.nx - 1, k);
          worst[slot] = qor_test::max_error(worst[slot], err);
          EXPECT_LE(err, kScipyBound[kPrecisionRow<T>][slot])
              << c.name << ", storage " << yhint << ", function " << j << ", c" << k;
        }
      }
      EXPECT_TRUE(b.guards_intact());
    }
  }
}

TEST(NaturalReference, AgainstScipy) {
  double worst[2][7] = {};
  against_scipy<double>(worst[0]);
  against_scipy<float>(worst[1]);
  std::printf("normwise error against SciPy CubicSpline, slots 0..6\n");
  for (int r = 0; r < 2; ++r) {
    std::printf("  %s:", r == 0 ? "double" : "float ");
    for (int s = 0; s < 7; ++s) std::printf(" %.2e", worst[r][s]);
    std::printf("\n");
  }
}

#if defined(QOR_HAVE_GSL)
// Random strictly ascending points: widths from 0.05 to 2.7.
std::vector<double> random_points(std::mt19937_64& rng, int64_t n) {
  std::uniform_real_distribution<double> u(-3.0, 1.0);
  std::vector<double> x = {u(rng)};
  for (int64_t i = 1; i < n; ++i) x.push_back(x.back() + std::exp(-3.0 + 4.0 * (u(rng) + 3) / 4));
  return x;
}

struct GslErrors {
  double value = 0, first = 0, second = 0;
};

// Ours (built from the float- or double-rounded data) against GSL's spline
// of the same data.
template <typename T>
GslErrors against_gsl(const gsl_interp_type* kind, int64_t bctype, int64_t nx, bool uniform_kind,
                      uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<double> x = random_points(rng, nx);
  if (uniform_kind) {
    // A step of a few sixteenths from a point of eighths: every point, and
    // the step the library derives from the two ends, are exact in either
    // precision, so that GSL and the library stand on the same points.
    std::uniform_int_distribution<int> eighths(-24, 8), sixteenths(2, 40);
    const double x0 = eighths(rng) / 8.0, h = sixteenths(rng) / 16.0;
    for (int64_t i = 0; i < nx; ++i) x[i] = x0 + static_cast<double>(i) * h;
  } else {
    for (double& v : x) v = static_cast<double>(static_cast<T>(v));
  }
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<double> y(static_cast<size_t>(nx));
  for (int64_t i = 0; i < nx; ++i)
    y[i] = static_cast<double>(static_cast<T>(std::sin(x[i]) + 0.3 * g(rng)));
  if (bctype == 64) y[nx - 1] = y[0];

  Problem<T> p;
  p.nx = nx;
  p.uniform = uniform_kind;
  if (uniform_kind)
    p.x = {static_cast<T>(x.front()), static_cast<T>(x.back())};
  else
    p.x.assign(x.begin(), x.end());
  p.y = {std::vector<T>(y.begin(), y.end())};
  p.bctype = bctype;
  Built<T> b(p, kPerFunction);
  EXPECT_EQ(b.build(), 0);
  const std::vector<T> c = b.cells(0);

  gsl_interp* gi = gsl_interp_alloc(kind, static_cast<size_t>(nx));
  EXPECT_EQ(gsl_interp_init(gi, x.data(), y.data(), static_cast<size_t>(nx)), 0);
  GslErrors e;
  long double value_scale = 0, first_scale = 0, second_scale = 0;
  long double value_diff = 0, first_diff = 0, second_diff = 0;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int64_t i = 0; i < nx - 1; ++i) {
    for (int k = 0; k < 4; ++k) {
      const long double off = u(rng) * (x[i + 1] - x[i]);
      const double site = static_cast<double>(x[i] + off);
      const long double ref = gsl_interp_eval(gi, x.data(), y.data(), site, nullptr);
      const long double ours = cell_derivative(c, i, site - static_cast<long double>(x[i]), 0);
      value_diff = qor_test::max_error(value_diff, qor_test::absolute_error(ours, ref));
      value_scale = std::fmax(value_scale, std::fabs(ref));
    }
  }
  for (int64_t i = 0; i < nx; ++i) {
    const int64_t cell = i < nx - 1 ? i : nx - 2;
    const long double u0 = i < nx - 1 ? 0 : x[nx - 1] - static_cast<long double>(x[nx - 2]);
    const long double d1 = gsl_interp_eval_deriv(gi, x.data(), y.data(), x[i], nullptr);
    const long double d2 = gsl_interp_eval_deriv2(gi, x.data(), y.data(), x[i], nullptr);
    first_diff = qor_test::max_error(first_diff, qor_test::absolute_error(cell_derivative(c, cell, u0, 1), d1));
    second_diff = qor_test::max_error(second_diff, qor_test::absolute_error(cell_derivative(c, cell, u0, 2), d2));
    first_scale = std::fmax(first_scale, std::fabs(d1));
    second_scale = std::fmax(second_scale, std::fabs(d2));
  }
  gsl_interp_free(gi);
  e.value = static_cast<double>(value_diff / value_scale);
  e.first = static_cast<double>(first_diff / first_scale);
  e.second = static_cast<double>(second_diff / second_scale);
  return e;
}

// Bounds per precision, natural (slot 1) and periodic (slot 6): the largest
// errors measured, with room for another build of GSL.
constexpr double kGslBound[2][2] = {{8e-15, 8e-15}, {4e-6, 2e-6}};

template <typename T>
void gsl_cases(double worst[2]) {
  gsl_set_error_handler_off();
  uint64_t seed = 7;
  for (int64_t nx : {5, 17, 64, 301, 1000}) {
    for (bool uniform_kind : {false, true}) {
      for (int which = 0; which < 2; ++which) {
        const GslErrors e =
            against_gsl<T>(which == 0 ? gsl_interp_cspline : gsl_interp_cspline_periodic,
                           which == 0 ? 2 : 64, nx, uniform_kind, ++seed);
        const double err = qor_test::max_error(e.value, qor_test::max_error(e.first, e.second));
        worst[which] = qor_test::max_error(worst[which], err);
        EXPECT_LE(err, kGslBound[kPrecisionRow<T>][which])
            << (which == 0 ? "cspline" : "cspline_periodic") << ", nx " << nx
            << (uniform_kind ? ", uniform" : "") << ": values " << e.value << ", first "
            << e.first << ", second " << e.second;
      }
    }
  }
}

TEST(NaturalReference, AgainstGsl) {
  double worst[2][2] = {};
  gsl_cases<double>(worst[0]);
  gsl_cases<float>(worst[1]);
  std::printf("normwise error against GSL, slot 1 (cspline) and slot 6 (cspline_periodic)\n");
  std::printf("  double: %.2e %.2e\n  float:  %.2e %.2e\n", worst[0][0], worst[0][1], worst[1][0],
              worst[1][1]);
}
#endif

}  // namespace
