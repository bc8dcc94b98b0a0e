// Constructions on function values near the ends of the range: finite
// values more than the largest number apart, whose differences overflow
// while the spline's coefficients do not, in both precisions, both storage
// classes and both partition kinds. The linear spline's expected
// coefficients are exact, derived by hand from powers of two and the largest
// number; the quadratic and cubic ones come from the construction rules
// carried out in long double, whose range holds every intermediate.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "cubic_support.h"
#include "df_test_support.h"

namespace {

using df_test::Df;
using df_test::TaskHolder;

template <typename T>
class RangeEdges : public df_test::AllocationsDisarmed<T> {};
TYPED_TEST_SUITE(RangeEdges, df_test::Reals);

TYPED_TEST(RangeEdges, LinearSlopesOfValuesSpanningTheRange) {
  using T = TypeParam;
  const T big = std::numeric_limits<T>::max();
  const T inf = std::numeric_limits<T>::infinity();
  // a: the largest power of two; a - (-a) = 2a overflows.
  const T a = std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 1);
  struct Case {
    const char* what;
    std::vector<T> x;  // the partition, or its two ends when uniform
    int64_t xhint;     // 0 general, 4 uniform
    int64_t nx;
    std::vector<T> y;
    std::vector<T> slopes;
  };
  const Case cases[] = {
      // 2a / 4 = a / 2.
      {"one cell, rising", {0, 4}, 0, 2, {-a, a}, {a / 2}},
      // -2a / 4 = -a / 2.
      {"one cell, falling", {0, 4}, 0, 2, {a, -a}, {-a / 2}},
      // 2 big / 4 = big / 2: halving the largest number is exact.
      {"largest values", {0, 4}, 0, 2, {-big, big}, {big / 2}},
      // 2a / 2 = a, then -2a / 4 = -a / 2, then 0 / 1.
      {"cells that overflow among one that does not", {0, 2, 6, 7}, 0, 4, {-a, a, -a, -a},
       {a, -a / 2, 0}},
      // r = 2 / 8 = 1/4: 2a / 4 = a / 2, then 0.
      {"uniform partition", {0, 8}, 4, 3, {-a, a, a}, {a / 2, 0}},
      // A slope that overflows itself: 2 big / 1 stays infinite.
      {"slope beyond the range", {0, 1}, 0, 2, {-big, big}, {inf}},
      {"slope beyond the range, falling", {0, 1}, 0, 2, {big, -big}, {-inf}},
      // Differences within the range keep the chord formula.
      {"values within the range", {0, 4}, 0, 2, {-a / 2, a / 2}, {a / 4}},
  };
  for (const Case& c : cases)
    for (int64_t yhint : {0, 0x20}) {
      SCOPED_TRACE(testing::Message() << c.what << ", yhint " << yhint);
      // Two functions: the case's values and their negation, stored per
      // function or point-major.
      const int64_t nx = c.nx, cells = nx - 1;
      std::vector<T> y(2 * nx);
      for (int64_t i = 0; i < nx; ++i) {
        y[yhint == 0x20 ? 2 * i : i] = c.y[i];
        y[yhint == 0x20 ? 2 * i + 1 : nx + i] = -c.y[i];
      }
      std::vector<T> coeff(4 * cells, T(-777));
      TaskHolder task;
      ASSERT_EQ(Df<T>::new_task(task.out(), nx, c.x.data(), c.xhint, 2, y.data(), yhint, 1), 0);
      ASSERT_EQ(Df<T>::edit_spline(task.get(), 2, 0, 0, nullptr, 0, nullptr, coeff.data(), 0), 0);
      ASSERT_EQ(Df<T>::linear(task.get()), 0);
      for (int64_t f = 0; f < 2; ++f)
        for (int64_t i = 0; i < cells; ++i) {
          const T sign = f == 0 ? T(1) : T(-1);
          EXPECT_EQ(coeff[f * 2 * cells + 2 * i], sign * c.y[i]) << "function " << f << " cell " << i;
          EXPECT_EQ(coeff[f * 2 * cells + 2 * i + 1], sign * c.slopes[i])
              << "function " << f << " cell " << i;
        }
    }
}

// A non-finite value still gives the slope of the chord formula: the second
// form is only for finite values.
TYPED_TEST(RangeEdges, LinearSlopesOfInfiniteValuesKeepTheFormula) {
  using T = TypeParam;
  const T inf = std::numeric_limits<T>::infinity();
  const T big = std::numeric_limits<T>::max();
  const std::vector<T> x = {0, 1, 2, 3, 4}, y = {-big, inf, big, inf, inf};
  std::vector<T> coeff(8, T(-777));
  TaskHolder task;
  ASSERT_EQ(Df<T>::new_task(task.out(), 5, x.data(), 0, 1, y.data(), 0, 1), 0);
  ASSERT_EQ(Df<T>::edit_spline(task.get(), 2, 0, 0, nullptr, 0, nullptr, coeff.data(), 0), 0);
  ASSERT_EQ(Df<T>::linear(task.get()), 0);
  EXPECT_EQ(coeff[1], inf);
  EXPECT_EQ(coeff[3], -inf);
  EXPECT_EQ(coeff[5], inf);
  EXPECT_TRUE(std::isnan(coeff[7])) << "inf - inf";
}

// ---- Quadratic and cubic splines on values spanning the range ------------------------------
// A coefficient against its long-double reference: beyond the type's range
// it must be the infinity of its sign, otherwise finite and within `tol`
// (absolute) of it.
template <typename T>
void expect_coefficient(T got, long double want, long double tol, const char* what, int64_t f,
                        int64_t p) {
  const long double big = std::numeric_limits<T>::max();
  // Within rounding of the largest number either answer is right.
  if (std::fabs(std::fabs(want) - big) <= tol && !std::isfinite(got)) {
    EXPECT_EQ(got, want > 0 ? std::numeric_limits<T>::infinity()
                            : -std::numeric_limits<T>::infinity());
    return;
  }
  if (std::fabs(want) > big + tol) {
    EXPECT_EQ(got, want > 0 ? std::numeric_limits<T>::infinity()
                            : -std::numeric_limits<T>::infinity())
        << what << ": function " << f << " coefficient " << p << " beyond the range, " << want;
    return;
  }
  ASSERT_TRUE(std::isfinite(got)) << what << ": function " << f << " coefficient " << p
                                  << ", want " << want;
  EXPECT_LE(std::fabs(static_cast<long double>(got) - want), tol)
      << what << ": function " << f << " coefficient " << p << " = " << got << ", want " << want;
}

// The tolerance of a coefficient of degree p: 64 ulps of `scale` over the
// p-th power of the smallest width.
template <typename T>
long double tolerance(long double scale, T hmin, int64_t p) {
  return 64 * std::numeric_limits<T>::epsilon() * scale /
         std::pow(static_cast<long double>(hmin), static_cast<long double>(p));
}

// Cases of one shape for every kind: the partition (every point, or the two
// ends of a uniform one), the values in units of a, the largest power of two
// of the type, or of the largest number itself, and the smallest width.
template <typename T>
struct SpanCase {
  const char* what;
  std::vector<T> x;
  bool uniform;
  std::vector<T> y;
  T hmin;
};
template <typename T>
std::vector<SpanCase<T>> span_cases() {
  const T a = std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 1);
  const T big = std::numeric_limits<T>::max();
  std::vector<T> alternating, mixed, beyond;
  for (int i = 0; i < 9; ++i) {
    alternating.push_back(i % 2 == 0 ? -a : a);
    beyond.push_back(i % 2 == 0 ? big : -big);
  }
  mixed = {big, -big, big, big, -big, T(0), big, -big, big};
  return {
      {"alternating values, uniform partition", {0, 32}, true, alternating, T(4)},
      {"alternating values, listed partition", {0, 4, 9, 13, 20, 24, 30, 34, 40}, false,
       alternating, T(4)},
      {"the largest values, mixed", {0, 5, 9, 15, 19, 23, 28, 32, 38}, false, mixed, T(4)},
      // Width 1: slopes of 2 big, which no type holds.
      {"coefficients beyond the range", {0, 8}, true, beyond, T(1)},
  };
}

template <typename T>
std::vector<long double> points_of(const SpanCase<T>& c) {
  std::vector<long double> x;
  const int64_t n = static_cast<int64_t>(c.y.size());
  for (int64_t i = 0; i < n; ++i)
    x.push_back(c.uniform ? c.x[0] + i * ((static_cast<long double>(c.x[1]) - c.x[0]) / (n - 1))
                          : static_cast<long double>(c.x[i]));
  return x;
}

// Akima, Bessel, Hermite and default cubic splines, every slot, both
// storage classes, the values and their negation as two functions: every
// coefficient against the kind's rules in long double, and each cell's cubic
// through the value at its right end.
TYPED_TEST(RangeEdges, LocalCubicsOfValuesSpanningTheRange) {
  using T = TypeParam;
  using cubic_test::Kind;
  const T a = std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 1);
  const long double eps = std::numeric_limits<T>::epsilon();
  for (const SpanCase<T>& sc : span_cases<T>())
    for (Kind kind : cubic_test::kKinds)
      for (int slot = 0; slot < cubic_test::info(kind).slots; ++slot)
        for (int64_t yhint : {0, 0x20}) {
          SCOPED_TRACE(testing::Message() << sc.what << ", " << cubic_test::info(kind).name
                                          << ", slot " << slot << ", yhint " << yhint);
          cubic_test::Problem<T> p;
          p.n = static_cast<int64_t>(sc.y.size());
          p.uniform = sc.uniform;
          p.x = sc.x;
          p.values = {sc.y, sc.y};
          for (T& v : p.values[1]) v = -v;
          p.slot = slot;
          // First derivatives of about a/8, second of about a/16.
          p.bc = slot == 6 && kind == Kind::Default ? std::vector<T>{a / 16, a / 16}
                                                    : std::vector<T>{a / 8, -a / 16};
          if (cubic_test::info(kind).needs_ic)
            for (int64_t i = 0; i + 2 < p.n; ++i)
              p.ic.push_back((i % 2 == 0 ? a : -a) / (kind == Kind::Hermite ? 8 : 16));
          cubic_test::Problem<long double> q;
          q.n = p.n;
          q.uniform = p.uniform;
          q.slot = slot;
          q.central_ends = p.central_ends || yhint == 0x20;
          q.x.assign(p.x.begin(), p.x.end());
          for (const auto& row : p.values) q.values.emplace_back(row.begin(), row.end());
          q.bc.assign(p.bc.begin(), p.bc.end());
          q.ic.assign(p.ic.begin(), p.ic.end());
          const cubic_test::Reference<long double> ref = cubic_test::reference(kind, q);
          cubic_test::CubicTask<T> task(kind, p, yhint);
          ASSERT_EQ(task.build(kind), ref.status);
          if (ref.status != 0) continue;  // periodic ends that differ
          const std::vector<long double> x = points_of(sc);
          // The largest value, with room.
          const long double scale = static_cast<long double>(a) * 4;
          for (int64_t f = 0; f < 2; ++f) {
            const std::vector<T> c = task.function(f);
            for (int64_t i = 0; i + 1 < p.n; ++i)
              for (int64_t k = 0; k < 4; ++k)
                expect_coefficient(c[4 * i + k], ref.coefficients[f][4 * i + k],
                                   tolerance<T>(scale, sc.hmin, k),
                                   sc.what, f, 4 * i + k);
            if (sc.hmin < 4) continue;  // no cubic to follow
            for (int64_t i = 0; i + 1 < p.n; ++i) {
              EXPECT_EQ(c[4 * i], p.values[f][i]);
              // A cell with a coefficient beyond the range has no cubic to follow.
              if (!std::isfinite(c[4 * i + 1] + c[4 * i + 2] * 0 + c[4 * i + 3] * 0)) continue;
              const long double end = cubic_test::cell_jet(c, i, x[i + 1] - x[i]).f;
              EXPECT_LE(std::fabs(end - p.values[f][i + 1]), 64 * eps * scale)
                  << "function " << f << " cell " << i;
            }
          }
        }
}

// The natural cubic spline's slopes s from its tridiagonal system in long
// double, for free ends (bctype 2), given first derivatives (12) and given
// second derivatives (48), then its cells. Bctype 1 is not-a-knot, the third
// derivative continuous at x_1 and x_{n-2}, or with `central_ends` (a uniform
// partition with one array per function) the rows of the free end with the
// central differences (y_2 - y_0) / (x_2 - x_0) and (y_{n-1} - y_{n-3}) /
// (x_{n-1} - x_{n-3}) on the right.
std::vector<long double> natural_reference(const std::vector<long double>& x,
                                           const std::vector<long double>& y, int64_t bctype,
                                           const long double bc[2], bool central_ends = false) {
  const int64_t n = static_cast<int64_t>(x.size());
  std::vector<long double> h(n - 1), D(n - 1), lo(n), di(n), up(n), r(n);
  for (int64_t i = 0; i + 1 < n; ++i) {
    h[i] = x[i + 1] - x[i];
    D[i] = (y[i + 1] - y[i]) / h[i];
  }
  for (int64_t i = 1; i + 1 < n; ++i) {
    lo[i] = h[i];
    di[i] = 2 * (x[i + 1] - x[i - 1]);
    up[i] = h[i - 1];
    r[i] = 3 * (h[i - 1] * D[i] + h[i] * D[i - 1]);
  }
  if (bctype == 1 && central_ends) {
    di[0] = 2, up[0] = 1, r[0] = (y[2] - y[0]) / (x[2] - x[0]);
    lo[n - 1] = 1, di[n - 1] = 2, r[n - 1] = (y[n - 1] - y[n - 3]) / (x[n - 1] - x[n - 3]);
  } else if (bctype == 1) {
    // c3 of cells 0 and 1 equal, with row 1 eliminating s_2 (w = x_2 - x_0):
    // h_1 s_0 + w s_1 = (h_1 D_0 (h_0 + 2w) + h_0^2 D_1) / w; the last row alike.
    const long double w0 = x[2] - x[0], w1 = x[n - 1] - x[n - 3];
    di[0] = h[1], up[0] = w0;
    r[0] = (h[1] * D[0] * (h[0] + 2 * w0) + h[0] * h[0] * D[1]) / w0;
    lo[n - 1] = w1, di[n - 1] = h[n - 3];
    r[n - 1] = (h[n - 3] * D[n - 2] * (h[n - 2] + 2 * w1) + h[n - 2] * h[n - 2] * D[n - 3]) / w1;
  } else if (bctype == 12) {
    di[0] = 1, up[0] = 0, r[0] = bc[0];
    lo[n - 1] = 0, di[n - 1] = 1, r[n - 1] = bc[1];
  } else {
    const long double s0 = bctype == 48 ? bc[0] : 0, s1 = bctype == 48 ? bc[1] : 0;
    di[0] = 2, up[0] = 1, r[0] = 3 * D[0] - s0 * h[0] / 2;
    lo[n - 1] = 1, di[n - 1] = 2, r[n - 1] = 3 * D[n - 2] + s1 * h[n - 2] / 2;
  }
  for (int64_t i = 1; i < n; ++i) {
    const long double f = lo[i] / di[i - 1];
    di[i] -= f * up[i - 1];
    r[i] -= f * r[i - 1];
  }
  std::vector<long double> s(n), c;
  s[n - 1] = r[n - 1] / di[n - 1];
  for (int64_t i = n - 2; i >= 0; --i) s[i] = (r[i] - up[i] * s[i + 1]) / di[i];
  for (int64_t i = 0; i + 1 < n; ++i) {
    c.push_back(y[i]);
    c.push_back(s[i]);
    c.push_back((3 * D[i] - 2 * s[i] - s[i + 1]) / h[i]);
    c.push_back((s[i] + s[i + 1] - 2 * D[i]) / (h[i] * h[i]));
  }
  return c;
}

TYPED_TEST(RangeEdges, NaturalCubicsOfValuesSpanningTheRange) {
  using T = TypeParam;
  const T a = std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 1);
  for (const SpanCase<T>& sc : span_cases<T>())
    for (int64_t bctype : {1, 2, 12, 48})
      for (int64_t yhint : {0, 0x20}) {
        SCOPED_TRACE(testing::Message() << sc.what << ", bctype " << bctype << ", yhint " << yhint);
        const int64_t n = static_cast<int64_t>(sc.y.size()), per = 4 * (n - 1);
        std::vector<T> y(2 * n);
        for (int64_t i = 0; i < n; ++i) {
          y[yhint == 0x20 ? 2 * i : i] = sc.y[i];
          y[yhint == 0x20 ? 2 * i + 1 : n + i] = -sc.y[i];
        }
        const T bc[2] = {a / 8, -a / 16};
        std::vector<T> coeff(2 * per, T(-777));
        TaskHolder task;
        ASSERT_EQ(Df<T>::new_task(task.out(), n, sc.x.data(), sc.uniform ? 4 : 0, 2, y.data(),
                                  yhint, 1),
                  0);
        ASSERT_EQ(Df<T>::edit_spline(task.get(), 4, 2, bctype, bc, 0, nullptr, coeff.data(), 0), 0);
        ASSERT_EQ(qor_twins::df::DFNaturalCubicSpline1D<T>(task.get(), 0, 0, nullptr), 0);
        const std::vector<long double> x = points_of(sc);
        const long double scale = static_cast<long double>(a) * 4;
        for (int64_t f = 0; f < 2; ++f) {
          std::vector<long double> yl;
          for (T v : sc.y) yl.push_back(f == 0 ? v : -v);
          // Both functions share the boundary values.
          const long double bcl[2] = {bc[0], bc[1]};
          const std::vector<long double> want =
              natural_reference(x, yl, bctype, bcl, sc.uniform && yhint != 0x20);
          for (int64_t p = 0; p < per; ++p)
            expect_coefficient(coeff[f * per + p], want[p],
                               tolerance<T>(scale, sc.hmin, p % 4),
                               sc.what, f, p);
        }
      }
}

// Quadratic type 0 (knots at the points, w_0 = bc[0]) from its midpoint
// recurrence in long double, and type 1 (knots between the points) checked
// for value and slope continuity at its inner knots and its end slopes.
TYPED_TEST(RangeEdges, QuadraticsOfValuesSpanningTheRange) {
  using T = TypeParam;
  const T a = std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 1);
  const long double eps = std::numeric_limits<T>::epsilon();
  struct Case {
    const char* what;
    std::vector<T> x;
    bool uniform;
    std::vector<T> y;
    T hmin;
  };
  // Values in pairs, so that the midpoint values stay within 1.5 a.
  const std::vector<T> pairs = {-a, a, a, -a, -a, a, a};
  const T big = std::numeric_limits<T>::max();
  const Case cases[] = {
      {"paired values, uniform partition", {0, 24}, true, pairs, T(4)},
      {"paired values, listed partition", {0, 4, 8, 12, 16, 20, 24}, false, pairs, T(4)},
      // Width 1/2: second-order coefficients of about 4 a, beyond the range.
      {"coefficients beyond the range", {0, 3}, true, {-big, big, big, -big, -big, big, big},
       T(0.5)},
  };
  for (const Case& qc : cases)
    for (int64_t type : {0, 1})
      for (int64_t yhint : {0, 0x20}) {
        // Type 1 is only checked where its coefficients are in range.
        if (type == 1 && qc.hmin < 4) continue;
        SCOPED_TRACE(testing::Message() << qc.what << ", type " << type << ", yhint " << yhint);
        const int64_t n = static_cast<int64_t>(qc.y.size());
        const int64_t cells = type == 1 ? n : n - 1, per = 3 * cells;
        std::vector<T> y(2 * n);
        for (int64_t i = 0; i < n; ++i) {
          y[yhint == 0x20 ? 2 * i : i] = qc.y[i];
          y[yhint == 0x20 ? 2 * i + 1 : n + i] = -qc.y[i];
        }
        const T bc[2] = {T(0), T(0)};
        std::vector<long double> x;
        for (int64_t i = 0; i < n; ++i)
          x.push_back(qc.uniform ? qc.x[0] + i * ((static_cast<long double>(qc.x[1]) - qc.x[0]) /
                                                  (n - 1))
                                 : static_cast<long double>(qc.x[i]));
        // Type 1's knots, listed: the ends and the midpoints (all exact).
        std::vector<T> knots = {static_cast<T>(x[0])};
        for (int64_t k = 1; k < n; ++k) knots.push_back(static_cast<T>((x[k - 1] + x[k]) / 2));
        knots.push_back(static_cast<T>(x[n - 1]));
        std::vector<T> coeff(2 * per, T(-777));
        TaskHolder task;
        ASSERT_EQ(Df<T>::new_task(task.out(), n, qc.x.data(), qc.uniform ? 4 : 0, 2, y.data(),
                                  yhint, 1),
                  0);
        ASSERT_EQ(Df<T>::edit_spline(task.get(), 3, type, type == 0 ? 128 : 12, bc,
                                     type == 0 ? 0 : 8, type == 0 ? nullptr : knots.data(),
                                     coeff.data(), 0),
                  0);
        ASSERT_EQ(Df<T>::quadratic(task.get()), 0);
        const long double scale = static_cast<long double>(a) * 8;
        for (int64_t f = 0; f < 2; ++f) {
          const T* c = coeff.data() + f * per;
          std::vector<long double> v;
          for (T e : qc.y) v.push_back(f == 0 ? e : -e);
          if (type == 0) {
            std::vector<long double> w(n - 1);
            w[0] = 0;
            for (int64_t i = 1; i + 1 < n; ++i) {
              const long double hl = x[i] - x[i - 1], h = x[i + 1] - x[i];
              w[i] = h / 4 * ((v[i - 1] + 3 * v[i]) / hl + (3 * v[i] + v[i + 1]) / h) -
                     h / hl * w[i - 1];
            }
            for (int64_t k = 0; k + 1 < n; ++k) {
              const long double d = (x[k + 1] - x[k]) / 2;
              const long double c2 = (v[k] - 2 * w[k] + v[k + 1]) / (2 * d * d);
              const long double c1 = (w[k] - v[k] - d * d * c2) / d;
              const long double want[3] = {v[k], c1, c2};
              for (int64_t p = 0; p < 3; ++p)
                expect_coefficient(c[3 * k + p], want[p],
                                   tolerance<T>(scale, qc.hmin, p),
                                   qc.what, f, 3 * k + p);
            }
            continue;
          }
          // Type 1: every coefficient finite; cell k holds x_k; the knots
          // are the midpoints.
          for (int64_t p = 0; p < per; ++p)
            ASSERT_TRUE(std::isfinite(c[p])) << "function " << f << " coefficient " << p;
          auto value = [&](int64_t k, long double z) {
            const long double u = z - x[k];
            return c[3 * k] + u * (c[3 * k + 1] + u * c[3 * k + 2]);
          };
          auto slope = [&](int64_t k, long double z) {
            return c[3 * k + 1] + 2 * (z - x[k]) * c[3 * k + 2];
          };
          for (int64_t k = 0; k < n; ++k) EXPECT_EQ(c[3 * k], static_cast<T>(v[k]));
          EXPECT_EQ(c[1], bc[0]);
          EXPECT_EQ(c[3 * (n - 1) + 1], bc[1]);
          for (int64_t k = 1; k < n; ++k) {
            const long double t = (x[k - 1] + x[k]) / 2;
            EXPECT_LE(std::fabs(value(k - 1, t) - value(k, t)), 64 * eps * scale) << "knot " << k;
            EXPECT_LE(std::fabs(slope(k - 1, t) - slope(k, t)), 64 * eps * scale / qc.hmin)
                << "knot " << k;
          }
        }
      }
}

}  // namespace

// The constructions look at the status flags to find overflow: the caller's
// flags come back as they were, with only those the construction's own
// operations raise added, whether or not a function is rebuilt.
TYPED_TEST(RangeEdges, ConstructionsKeepTheCallersFlags) {
  using T = TypeParam;
  const T a = std::ldexp(T(1), std::numeric_limits<T>::max_exponent - 1);
  constexpr unsigned kCallers = 0x02u | 0x10u;  // denormal operand, underflow
  constexpr unsigned kWatched = 0x01u | 0x04u | 0x08u;
  for (const bool spanning : {false, true}) {
    SCOPED_TRACE(spanning ? "values spanning the range" : "ordinary values");
    const std::vector<T> x = {0, 4, 9, 13, 20};
    const std::vector<T> y = spanning ? std::vector<T>{-a, a, -a, a, -a}
                                      : std::vector<T>{1, 2, 0, -1, 3};
    std::vector<T> coeff(16, T(-777));
    TaskHolder task;
    ASSERT_EQ(Df<T>::new_task(task.out(), 5, x.data(), 0, 1, y.data(), 0, 1), 0);
    ASSERT_EQ(Df<T>::edit_spline(task.get(), 4, 2, 2, nullptr, 0, nullptr, coeff.data(), 0), 0);
    // A first call may load and set up the library, whose flags are not
    // the construction's.
    ASSERT_EQ(qor_twins::df::DFNaturalCubicSpline1D<T>(task.get(), 0, 0, nullptr), 0);
    const unsigned saved = _mm_getcsr();
    _mm_setcsr((saved & ~0x3Fu) | kCallers);
    const int status = qor_twins::df::DFNaturalCubicSpline1D<T>(task.get(), 0, 0, nullptr);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(after & kCallers, kCallers);
    // Ordinary values raise none of the watched flags; the spanning ones
    // overflow on the way, as the first build's operations do.
    EXPECT_EQ((after & kWatched) != 0, spanning);
    for (T c : coeff) EXPECT_TRUE(std::isfinite(c));
  }
}
