// The local cubic splines against other implementations: SciPy's Akima
// interpolator and its cubic Hermite spline (fed with the slopes of numpy's
// three-point parabolas for Bessel, with the given derivatives for Hermite),
// from tables made offline; GSL's Akima splines, natural and periodic, at
// test time. On data with collinear stretches the Akima splines are held to
// exact rational references instead (tools/gen/akima_collinear_references.py):
// where the weights on both sides of a point vanish the derivative there is
// zero, where SciPy takes the mean of the two slopes. Every comparison is to rounding: the largest relative error per
// kind, slot and precision is printed and held below a bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>
#endif

#include "akima_collinear_references.h"
#include "cubic_support.h"
#include "df_cubic_reference_tables.h"

namespace {

using namespace cubic_test;

template <typename T>
class CubicReference : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(CubicReference, Reals);

// |a - b| relative to the reference, or absolute below 1.
inline long double relative_error(long double a, long double b) {
  return std::fabs(a - b) / std::max<long double>(1, std::fabs(b));
}

// The largest error seen under one name, printed once the test ends.
class Worst {
 public:
  void see(const std::string& name, long double e) {
    auto [it, fresh] = worst_.emplace(name, e);
    if (!fresh && e > it->second) it->second = e;
  }
  void print() const {
    for (const auto& [name, e] : worst_)
      std::printf("largest relative error %-40s %.3Le\n", name.c_str(), e);
  }
  long double operator[](const std::string& name) const { return worst_.at(name); }
  const std::map<std::string, long double>& all() const { return worst_; }

 private:
  std::map<std::string, long double> worst_;
};

template <typename T>
const char* precision() {
  return sizeof(T) == 8 ? "double" : "float";
}

// ---- SciPy ------------------------------------------------------------------------------------
// Bounds per kind and slot, double and float: about twice the largest
// errors measured. The Bessel references carry numpy's fitted parabolas.
struct Bound {
  const char* name;
  long double d, s;
};
const Bound kScipyBounds[] = {
    {"Akima slot 7", 3e-14L, 8e-6L},
    {"Bessel slot 0", 2.5e-13L, 2.5e-5L},
    {"Bessel slot 2", 2e-14L, 2.5e-6L},
    {"Hermite slot 2", 2e-15L, 1.5e-6L},
};

TYPED_TEST(CubicReference, ScipyTables) {
  using T = TypeParam;
  const Kind kinds[] = {Kind::Akima, Kind::Bessel, Kind::Hermite};
  Worst worst;
  for (const auto& rc : df_cubic_reference::kCases) {
    const Kind kind = kinds[rc.kind];
    Problem<T> p;
    p.n = rc.n;
    p.uniform = rc.uniform;
    p.slot = rc.slot;
    if (rc.uniform)
      p.x = {static_cast<T>(rc.x[0]), static_cast<T>(rc.x[rc.n - 1])};
    else
      for (int64_t i = 0; i < rc.n; ++i) p.x.push_back(static_cast<T>(rc.x[i]));
    p.values.assign(1, std::vector<T>(rc.y, rc.y + rc.n));
    p.ic.assign(rc.n - 2, T(0));
    if (rc.ic != nullptr) p.ic.assign(rc.ic, rc.ic + rc.n - 2);
    p.bc = {static_cast<T>(rc.bc[0]), static_cast<T>(rc.bc[1])};
    const std::string name = std::string(info(kind).name) + " slot " + std::to_string(rc.slot);
    const double* expected = rc.coeff;
    for (const auto& exact : akima_collinear_reference::kCases)
      if (std::string(exact.name) == rc.name) expected = exact.coeff;
    for (int64_t yhint : {0, 0x20}) {
      CubicTask<T> t(kind, p, yhint);
      ASSERT_EQ(t.build(kind), 0) << rc.name;
      const std::vector<T> c = t.function(0);
      for (int64_t i = 0; i < 4 * (rc.n - 1); ++i) {
        const long double e = relative_error(c[i], expected[i]);
        worst.see(name, e);
        ASSERT_LT(e, 1e-2L) << rc.name << " coefficient " << i << ": " << c[i] << " vs "
                            << expected[i];
      }
    }
  }
  std::printf("SciPy tables, %s:\n", precision<T>());
  worst.print();
  for (const Bound& b : kScipyBounds)
    EXPECT_LE(worst[b.name], sizeof(T) == 8 ? b.d : b.s) << b.name;
}

// ---- The library's own evaluation --------------------------------------------------------------
// Built splines evaluated by the interpolation entry: values and first
// derivatives at the points and between them agree with the cells' cubics.
TYPED_TEST(CubicReference, InterpolationEntryReadsTheCells) {
  using T = TypeParam;
  std::mt19937_64 rng(41);
  for (Kind kind : kKinds) {
    for (bool uniform : {false, true}) {
      const Problem<T> p = random_problem<T>(rng, 12, 2, uniform, 1);
      CubicTask<T> t(kind, p, 0x20, true);
      ASSERT_EQ(t.build(kind), 0);
      std::vector<T> sites;
      for (int64_t i = 0; i + 1 < p.n; ++i) {
        sites.push_back(p.point(i));
        sites.push_back(p.point(i) + T(0.4) * (p.point(i + 1) - p.point(i)));
      }
      const int64_t ns = static_cast<int64_t>(sites.size());
      const int64_t dorder[] = {1, 1};
      std::vector<T> r(static_cast<size_t>(2 * 2 * ns));
      ASSERT_EQ(Df<T>::interpolate(t.get(), 0, ns, sites.data(), 0, 2, dorder, nullptr, r.data(), 0,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
                0)
          << info(kind).name;
      for (int64_t j = 0; j < 2; ++j) {
        const std::vector<T> c = t.function(j);
        for (int64_t s = 0; s < ns; ++s) {
          const int64_t cell = s / 2;
          const Jet e = cell_jet(c, cell, static_cast<long double>(sites[s]) - p.point(cell));
          const long double tol = sizeof(T) == 8 ? 1e-12L : 1e-4L;
          // result[(function * derivatives + order) * sites + site]
          EXPECT_TRUE(close(r[(j * 2 + 0) * ns + s], e.f, tol)) << info(kind).name << " " << s;
          EXPECT_TRUE(close(r[(j * 2 + 1) * ns + s], e.d1, tol, 10)) << info(kind).name << " " << s;
        }
      }
    }
  }
}

// ---- GSL ------------------------------------------------------------------------------------
#if defined(QOR_HAVE_GSL)
// Values, first and second derivatives of the spline of cells `first` ..
// `last` at the points and at sites inside each cell, against a GSL spline of
// the same data.
template <typename T>
void compare_with_gsl(const Problem<T>& p, const std::vector<T>& c, const gsl_interp_type* type,
                      int64_t first, int64_t last, Worst& worst, const std::string& name) {
  std::vector<double> x(p.n), y(p.n);
  for (int64_t i = 0; i < p.n; ++i) {
    x[i] = static_cast<double>(p.point(i));
    y[i] = static_cast<double>(p.values[0][i]);
  }
  gsl_interp* g = gsl_interp_alloc(type, p.n);
  gsl_interp_accel* a = gsl_interp_accel_alloc();
  ASSERT_EQ(gsl_interp_init(g, x.data(), y.data(), p.n), GSL_SUCCESS);
  for (int64_t i = first; i <= last; ++i) {
    const double h = x[i + 1] - x[i];
    for (double f : {0.0, 0.3, 0.7, 0.999}) {
      const double s = x[i] + f * h;
      const Jet ours = cell_jet(c, i, static_cast<long double>(s) - x[i]);
      worst.see(name + " value",
                relative_error(ours.f, gsl_interp_eval(g, x.data(), y.data(), s, a)));
      worst.see(name + " slope",
                relative_error(ours.d1, gsl_interp_eval_deriv(g, x.data(), y.data(), s, a)));
      worst.see(name + " curvature",
                relative_error(ours.d2, gsl_interp_eval_deriv2(g, x.data(), y.data(), s, a)));
    }
  }
  gsl_interp_accel_free(a);
  gsl_interp_free(g);
}

// Akima's own ends against gsl_interp_akima on data whose weight sums never
// vanish; the periodic Akima spline against gsl_interp_akima_periodic on
// cells 2 .. n-4, whose end derivatives both rules compute alike (GSL wraps
// the slopes around at points 1 and n-2, these kernels copy the end weights).
TYPED_TEST(CubicReference, GslAkima) {
  using T = TypeParam;
  gsl_set_error_handler_off();
  std::mt19937_64 rng(31);
  Worst worst;
  for (int slot : {7, 6}) {
    for (bool uniform : {false, true}) {
      for (int64_t n : {6, 9, 40, 300, 700}) {
        Problem<T> p = random_problem<T>(rng, n, 1, uniform, slot);
        // Dyadic ends and step: GSL gets the very points the kernel assumes.
        if (uniform) p.x = {T(-1.5), static_cast<T>(-1.5 + 0.375 * static_cast<double>(n - 1))};
        CubicTask<T> t(Kind::Akima, p, uniform ? 0x20 : 0);
        ASSERT_EQ(t.build(Kind::Akima), 0);
        const std::string name =
            std::string("Akima slot ") + std::to_string(slot) + (uniform ? " uniform" : " general");
        if (slot == 7)
          compare_with_gsl(p, t.function(0), gsl_interp_akima, 0, n - 2, worst, name);
        else
          compare_with_gsl(p, t.function(0), gsl_interp_akima_periodic, 2, n - 4, worst, name);
      }
    }
  }
  std::printf("GSL, %s:\n", precision<T>());
  worst.print();
  // Bounds: about twice the largest errors measured.
  const long double value = sizeof(T) == 8 ? 1e-14L : 5e-6L;
  const long double slope = sizeof(T) == 8 ? 6e-14L : 2.5e-5L;
  const long double curvature = sizeof(T) == 8 ? 8e-14L : 2e-5L;
  for (const auto& [name, e] : worst.all()) {
    const long double bound = name.find("value") != std::string::npos   ? value
                              : name.find("slope") != std::string::npos ? slope
                                                                        : curvature;
    EXPECT_LE(e, bound) << name;
  }
}
#endif

}  // namespace
