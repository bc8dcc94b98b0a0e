// Natural cubic construction: closed forms (cubics, lines, constants), the
// end conditions and the smoothness the splines must have, over every slot,
// partition kind, storage and precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "natural_support.h"

namespace {

using namespace nc_test;

template <typename T>
class NaturalProperties : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(NaturalProperties, Reals);

// A polynomial of degree at most 3 and its derivatives.
struct Cubic {
  long double a, b, c, d;  // a + b x + c x^2 + d x^3
  long double operator()(long double x, int k = 0) const {
    switch (k) {
      case 0:
        return ((d * x + c) * x + b) * x + a;
      case 1:
        return (3 * d * x + 2 * c) * x + b;
      case 2:
        return 6 * d * x + 2 * c;
      default:
        return 6 * d;
    }
  }
};

// Listed partitions with widths from 0.1 to 2 (rounded to T), or uniform
// ones with ends rounded to T.
template <typename T>
Problem<T> sampled(std::mt19937_64& rng, bool uniform_kind, int64_t nx, const Cubic& p,
                   int64_t ny, int64_t bctype) {
  std::uniform_real_distribution<double> u(0.1, 2.0);
  Problem<T> out;
  out.nx = nx;
  out.uniform = uniform_kind;
  out.bctype = bctype;
  if (uniform_kind) {
    out.x = {static_cast<T>(-1.25), static_cast<T>(-1.25 + u(rng) * (nx - 1))};
  } else {
    double v = -1.5;
    for (int64_t i = 0; i < nx; ++i, v += u(rng)) out.x.push_back(static_cast<T>(v));
  }
  // Function j is p plus j (the same derivatives).
  for (int64_t j = 0; j < ny; ++j) {
    std::vector<T> f;
    for (int64_t i = 0; i < nx; ++i) f.push_back(static_cast<T>(p(out.point(i)) + j));
    out.y.push_back(f);
  }
  return out;
}

// The end values of each slot that a polynomial p satisfies.
std::vector<long double> matching_ends(int slot, const Cubic& p, long double x0, long double x1) {
  switch (slot) {
    case 2:
      return {p(x0, 1), p(x1, 1)};
    case 3:
      return {p(x0, 1), p(x1, 2)};
    case 4:
      return {p(x0, 2), p(x1, 1)};
    case 5:
      return {p(x0, 2), p(x1, 2)};
    default:
      return {};
  }
}

// Every cell's coefficients are p's Taylor coefficients at its left point.
template <typename T>
void expect_reproduced(const Problem<T>& pr, const std::vector<T>& c, const Cubic& p,
                       long double lift, const std::string& why) {
  long double scale = 1;
  for (int64_t i = 0; i < pr.nx; ++i)
    for (int k = 0; k < 3; ++k) scale = std::fmax(scale, std::fabs(p(pr.point(i), k)));
  // The data are p rounded to T: the coefficients carry that rounding,
  // amplified by the inverse cell widths (at least 0.1).
  const long double tol = 2000 * kEps<T>;
  for (int64_t i = 0; i < pr.nx - 1; ++i) {
    const long double xi = pr.point(i);
    const long double want[4] = {p(xi) + lift, p(xi, 1), p(xi, 2) / 2, p(xi, 3) / 6};
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(close(c[4 * i + k], want[k], tol, scale))
          << why << ", cell " << i << " c" << k << ": " << static_cast<double>(c[4 * i + k])
          << " for " << static_cast<double>(want[k]);
  }
}

// Cubics by not-a-knot (four points or more) and by slots 2 to 5 with the
// matching end values; lines by slots 0 and 1; constants by slot 6 exactly,
// and by slot 0 on a uniform partition with one array per function, whose
// end rows hold no line (their end conditions: EndConditionsAndSmoothness).
TYPED_TEST(NaturalProperties, ClosedForms) {
  using T = TypeParam;
  std::mt19937_64 rng(11);
  const Cubic cubic{0.5, -1.25, 0.75, 0.375}, line{2.0, -0.625, 0, 0}, constant{1.75, 0, 0, 0};
  for (bool uniform_kind : {false, true}) {
    for (int64_t yhint : kStorages) {
      for (int64_t nx : {3, 4, 9, 40}) {
        for (int slot = 0; slot < 7; ++slot) {
          const std::string why = "slot " + std::to_string(slot) + ", nx " + std::to_string(nx) +
                                  (uniform_kind ? ", uniform" : ", listed") + ", storage " +
                                  std::to_string(yhint);
          const bool cubic_case = (slot == 0 && nx >= 4) || (slot >= 2 && slot <= 5);
          const bool constants_only = slot == 6 || (slot == 0 && uniform_kind && yhint != kByPoint);
          const Cubic& p = constants_only ? constant : cubic_case ? cubic : line;
          if (slot == 0 && nx < 4 && !constants_only) continue;
          Problem<T> pr = sampled<T>(rng, uniform_kind, nx, p, 2, kSlotTypes[slot]);
          for (long double v : matching_ends(slot, p, pr.point(0), pr.point(nx - 1)))
            pr.bc.push_back(static_cast<T>(v));
          Built<T> b(pr, yhint);
          ASSERT_EQ(b.build(), 0) << why;
          for (int64_t j = 0; j < 2; ++j) {
            const std::vector<T> c = b.cells(j);
            if (constants_only) {
              for (int64_t i = 0; i < nx - 1; ++i) {
                EXPECT_EQ(c[4 * i], static_cast<T>(p(0) + j)) << why;
                for (int k = 1; k < 4; ++k) EXPECT_EQ(c[4 * i + k], T(0)) << why;
              }
            } else {
              expect_reproduced(pr, c, p, j, why);
            }
          }
          EXPECT_TRUE(b.guards_intact()) << why;
        }
      }
    }
  }
}

// Random data: every cell starts at its value and ends at the next one, the
// first and second derivatives are continuous at the inner points, and each
// slot's end conditions hold. Slot 0 on a uniform partition (values one array
// per function) makes the second derivative (5 D_0 - D_1) / h at the left end
// and (D_{n-3} - 5 D_{n-2}) / h at the right end, D_i = (y_{i+1} - y_i) / h.
TYPED_TEST(NaturalProperties, EndConditionsAndSmoothness) {
  using T = TypeParam;
  std::mt19937_64 rng(12);
  std::normal_distribution<double> g(0.0, 1.0);
  const long double tol = 64 * kEps<T>;
  for (bool uniform_kind : {false, true}) {
    for (int64_t nx : {3, 4, 5, 33}) {
      for (int slot = 0; slot < 7; ++slot) {
        if (slot == 0 && nx < 4) continue;
        Problem<T> pr = sampled<T>(rng, uniform_kind, nx, Cubic{0, 0, 0, 0}, 0, kSlotTypes[slot]);
        for (int j = 0; j < 3; ++j) {
          std::vector<T> f;
          for (int64_t i = 0; i < nx; ++i) f.push_back(static_cast<T>(g(rng)));
          if (slot == 6) f[nx - 1] = f[0];
          pr.y.push_back(f);
        }
        pr.bc = {static_cast<T>(g(rng)), static_cast<T>(g(rng))};
        const std::string why = "slot " + std::to_string(slot) + ", nx " + std::to_string(nx) +
                                (uniform_kind ? ", uniform" : ", listed");
        Built<T> b(pr, kPerFunction);
        ASSERT_EQ(b.build(), 0) << why;
        for (int64_t j = 0; j < 3; ++j) {
          const std::vector<T> c = b.cells(j);
          // The scales of the values and of the first three derivatives.
          long double s[4] = {1, 1, 1, 1};
          for (int64_t i = 0; i < nx - 1; ++i)
            for (int k = 0; k < 4; ++k)
              s[k] = std::fmax(s[k], std::fabs(cell_derivative(c, i, 0, k)));
          for (int64_t i = 0; i + 1 < nx; ++i) {
            EXPECT_EQ(c[4 * i], pr.y[j][i]) << why << ": c0 is the value, copied";
            EXPECT_TRUE(close(cell_derivative(c, i, width(pr, i), 0), pr.y[j][i + 1], tol, s[0]))
                << why << ", cell " << i << " ends at the next value";
            for (int k = 1; k <= 2 && i + 2 < nx; ++k)
              EXPECT_TRUE(close(cell_derivative(c, i, width(pr, i), k),
                                cell_derivative(c, i + 1, 0, k), tol, s[k]))
                  << why << ", derivative " << k << " at point " << i + 1;
          }
          const long double bc0 = pr.bc[0], bc1 = pr.bc[1];
          const long double left1 = c[1], left2 = 2 * static_cast<long double>(c[2]);
          const long double right1 = right_end_derivative(pr, c, 1);
          const long double right2 = right_end_derivative(pr, c, 2);
          switch (slot) {
            case 0:  // one cubic over the first two and over the last two cells
              if (uniform_kind) {
                const long double h = width(pr, 0);
                const auto D = [&](int64_t i) {
                  return (static_cast<long double>(pr.y[j][i + 1]) - pr.y[j][i]) / h;
                };
                EXPECT_TRUE(close(left2, (5 * D(0) - D(1)) / h, tol, s[2])) << why;
                EXPECT_TRUE(close(right2, (D(nx - 3) - 5 * D(nx - 2)) / h, tol, s[2])) << why;
                break;
              }
              EXPECT_TRUE(close(6 * static_cast<long double>(c[3]), cell_derivative(c, 1, 0, 3),
                                tol * 64, s[3]))
                  << why;
              EXPECT_TRUE(close(cell_derivative(c, nx - 3, 0, 3), cell_derivative(c, nx - 2, 0, 3),
                                tol * 64, s[3]))
                  << why;
              break;
            case 1:
              EXPECT_TRUE(close(left2, 0, tol, s[2])) << why;
              EXPECT_TRUE(close(right2, 0, tol, s[2])) << why;
              break;
            case 6:
              EXPECT_TRUE(close(right1, left1, tol, s[1])) << why;
              EXPECT_TRUE(close(right2, left2, tol, s[2])) << why;
              break;
            default:
              EXPECT_TRUE(close(slot <= 3 ? left1 : left2, bc0, tol, s[slot <= 3 ? 1 : 2]))
                  << why << ", left end";
              EXPECT_TRUE(close(slot == 2 || slot == 4 ? right1 : right2, bc1, tol,
                                s[slot == 2 || slot == 4 ? 1 : 2]))
                  << why << ", right end";
              break;
          }
        }
      }
    }
  }
}

// The end values are read for slots 2 to 5 only, and only the first two;
// slot 5 with zero ends is the free end.
TYPED_TEST(NaturalProperties, EndValuesReadWhereTheyCount) {
  using T = TypeParam;
  const std::vector<std::vector<T>> y = {{1, 3, 2, 5, 1}, {0, -1, 2, 0, 0}};
  const std::vector<T> x = {0, T(0.5), 2, T(2.25), 4};
  for (int slot = 0; slot < 7; ++slot) {
    Built<T> a(listed<T>(x, y, kSlotTypes[slot], {T(0.5), T(-2), T(7)}), kByPoint);
    Built<T> b(listed<T>(x, y, kSlotTypes[slot], {T(0.5), T(-2), T(-9)}), kByPoint);
    ASSERT_EQ(a.build(), 0);
    ASSERT_EQ(b.build(), 0);
    EXPECT_TRUE(df_test::same_bits(a.all_cells(), b.all_cells())) << "slot " << slot;
    if (slot == 0 || slot == 1 || slot == 6) {
      Built<T> none(listed<T>(x, y, kSlotTypes[slot]), kByPoint);
      ASSERT_EQ(none.build(), 0);
      EXPECT_TRUE(df_test::same_bits(a.all_cells(), none.all_cells())) << "slot " << slot;
    }
  }
  Built<T> free_ends(listed<T>(x, y, 2), kPerFunction);
  Built<T> zero_second(listed<T>(x, y, 48, {T(0), T(0)}), kPerFunction);
  ASSERT_EQ(free_ends.build(), 0);
  ASSERT_EQ(zero_second.build(), 0);
  EXPECT_TRUE(df_test::same_bits(free_ends.all_cells(), zero_second.all_cells()));
}

// Rotating periodic data on a uniform partition rotates the slopes.
TYPED_TEST(NaturalProperties, PeriodicRotation) {
  using T = TypeParam;
  const std::vector<T> base = {T(0.5), 2, -1, T(1.5), 3, -2, T(0.25)};  // one period, 7 cells
  const int64_t cells = static_cast<int64_t>(base.size());
  std::vector<std::vector<T>> rotated;
  for (int64_t k : {0, 2, 5}) {
    std::vector<T> f;
    for (int64_t i = 0; i <= cells; ++i) f.push_back(base[(i + k) % cells]);
    rotated.push_back(f);
  }
  Built<T> b(uniform<T>(0, 7, cells + 1, rotated, 64), kPerFunction);
  ASSERT_EQ(b.build(), 0);
  const std::vector<T> c0 = b.cells(0);
  for (int64_t r = 1; r < 3; ++r) {
    const int64_t k = r == 1 ? 2 : 5;
    const std::vector<T> c = b.cells(r);
    for (int64_t i = 0; i < cells; ++i)
      EXPECT_TRUE(close(c[4 * i + 1], c0[4 * ((i + k) % cells) + 1], 16 * kEps<T>, 4))
          << "rotation " << k << ", point " << i;
  }
}

// Widths from 0.25 to 12.25 in one partition, a first derivative at the left
// end and a second derivative at the right (type 36): the coefficients of both
// precisions against the same system solved in long double from the stored
// data (measured: within 2.4 units of epsilon normwise). The rows are the
// method's: s_0 = bc[0]; h_i s_{i-1} + 2 (x_{i+1} - x_{i-1}) s_i + h_{i-1}
// s_{i+1} = 3 (h_{i-1} d_i + h_i d_{i-1}) inside; s_{n-2} + 2 s_{n-1} =
// 3 d_{n-2} + h_{n-2} bc[1] / 2 at the right end.
TYPED_TEST(NaturalProperties, MixedWidthsFirstSecondAgainstLongDouble) {
  using T = TypeParam;
  constexpr int64_t nx = 16;
  std::vector<T> x, f;
  double at = 0;
  for (int64_t i = 0; i < nx; ++i) {
    x.push_back(static_cast<T>(at));
    f.push_back(static_cast<T>(4 * std::sin(0.3 * static_cast<double>(i))));
    at += 0.25 + static_cast<double>((i * 37) % 13);
  }
  const std::vector<T> bc = {T(0.5), T(-0.25)};
  Built<T> b(listed<T>(x, {f}, 36, bc), kPerFunction);
  ASSERT_EQ(b.build(), 0);
  const std::vector<T> c = b.cells(0);

  // The long-double system, solved by elimination without pivoting (it is
  // strictly diagonally dominant).
  std::vector<long double> h(nx - 1), dd(nx - 1), sub(nx), diag(nx), sup(nx), rhs(nx);
  for (int64_t i = 0; i + 1 < nx; ++i) {
    h[i] = static_cast<long double>(x[i + 1]) - x[i];
    dd[i] = (static_cast<long double>(f[i + 1]) - f[i]) / h[i];
  }
  diag[0] = 1, sup[0] = 0, rhs[0] = bc[0];
  for (int64_t i = 1; i + 1 < nx; ++i) {
    sub[i] = h[i], diag[i] = 2 * (h[i - 1] + h[i]), sup[i] = h[i - 1];
    rhs[i] = 3 * (h[i - 1] * dd[i] + h[i] * dd[i - 1]);
  }
  sub[nx - 1] = 1, diag[nx - 1] = 2, rhs[nx - 1] = 3 * dd[nx - 2] + h[nx - 2] * bc[1] / 2;
  for (int64_t i = 1; i < nx; ++i) {
    const long double l = sub[i] / diag[i - 1];
    diag[i] -= l * sup[i - 1];
    rhs[i] -= l * rhs[i - 1];
  }
  std::vector<long double> s(nx);
  s[nx - 1] = rhs[nx - 1] / diag[nx - 1];
  for (int64_t i = nx - 2; i >= 0; --i) s[i] = (rhs[i] - sup[i] * s[i + 1]) / diag[i];

  long double scale[4] = {0, 0, 0, 0}, worst[4] = {0, 0, 0, 0};
  for (int64_t i = 0; i + 1 < nx; ++i) {
    const long double want[4] = {f[i], s[i], (3 * dd[i] - 2 * s[i] - s[i + 1]) / h[i],
                                 (s[i] + s[i + 1] - 2 * dd[i]) / (h[i] * h[i])};
    for (int k = 0; k < 4; ++k) {
      scale[k] = std::fmax(scale[k], std::fabs(want[k]));
      worst[k] = std::fmax(worst[k], std::fabs(c[4 * i + k] - want[k]));
    }
    EXPECT_EQ(c[4 * i], f[i]) << "cell " << i;
  }
  EXPECT_EQ(c[1], bc[0]);
  for (int k = 1; k < 4; ++k)
    EXPECT_LE(worst[k], 16 * kEps<T> * scale[k]) << "coefficient " << k << ", normwise "
                                                << worst[k] / scale[k];
  // Every cell ends at the next value.
  for (int64_t i = 0; i + 1 < nx; ++i)
    EXPECT_TRUE(close(cell_derivative(c, i, h[i], 0), f[i + 1], 256 * kEps<T>, 4)) << "cell " << i;
  EXPECT_TRUE(close(right_end_derivative(b.problem(), c, 2), bc[1], 4096 * kEps<T>, 1));
}

}  // namespace
