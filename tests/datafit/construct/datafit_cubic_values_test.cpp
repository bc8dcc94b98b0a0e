// Coefficients of the local cubic splines: bit for bit against the reference
// models over every kind, slot, storage and partition; the exact examples
// (polynomials whose splines are known in closed form); and the properties
// that define each kind, to rounding.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "cubic_support.h"

namespace {

using namespace cubic_test;

template <typename T>
class CubicValues : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(CubicValues, Reals);

// ---- Bit for bit against the reference models
// ------------------------------------------------------ Sizes around the engine's blocks of 256
// cells and the smallest partitions of each kind; one and three functions; every storage of the
// values (0 and 0x10 in one block, 0x80 in arrays of their own, 0x20 point by point) and the
// editor's coefficient block as well as arrays of their own.
TYPED_TEST(CubicValues, AgreesWithTheReferenceBitForBit) {
  using T = TypeParam;
  std::mt19937_64 rng(20240611);
  int64_t runs = 0;
  for (Kind kind : kKinds) {
    const int64_t m = info(kind).min_nx;
    for (int slot = 0; slot < info(kind).slots; ++slot) {
      for (bool uniform : {false, true}) {
        for (int64_t n :
             {m, m + 1, int64_t{9}, int64_t{257}, int64_t{258}, int64_t{262}, int64_t{520}}) {
          if (kind == Kind::Default && slot == 0 && n < 4) continue;
          for (int64_t nf : {1, 3}) {
            const Problem<T> p = random_problem<T>(rng, n, nf, uniform, slot);
            const Reference<T> point_by_point = reference(kind, p, 0x20);
            std::vector<std::vector<T>> first;
            for (int64_t yhint : {0x20, 0, 0x10, 0x80}) {
              // Float Akima slot 0 on a uniform partition: central ends for
              // 0x20, the three-point rule for the other storages.
              const Reference<T> ref = reference(kind, p, yhint);
              ASSERT_EQ(ref.status, 0);
              CubicTask<T> t(kind, p, yhint, yhint == 0x10);
              ASSERT_EQ(t.build(kind), 0) << describe(kind, slot, uniform, yhint, n, nf);
              ++runs;
              ASSERT_TRUE(t.guards_intact()) << describe(kind, slot, uniform, yhint, n, nf);
              for (int64_t j = 0; j < nf; ++j) {
                const std::vector<T> c = t.function(j);
                ASSERT_TRUE(df_test::same_bits(c, ref.coefficients[j]))
                    << describe(kind, slot, uniform, yhint, n, nf) << " function " << j;
                if (yhint == 0x20) {
                  first.push_back(c);
                } else if (df_test::same_bits(ref.coefficients[j],
                                              point_by_point.coefficients[j])) {
                  ASSERT_TRUE(df_test::same_bits(c, first[j])) << "storages differ";
                }
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(runs, 1000);
}

// ---- Exact examples
// -------------------------------------------------------------------------------
template <typename T>
Problem<T> values_of(int64_t n, bool uniform, std::vector<T> x, int slot, T (*f)(T)) {
  Problem<T> p;
  p.n = n;
  p.uniform = uniform;
  p.x = std::move(x);
  p.slot = slot;
  p.values.assign(1, std::vector<T>(n));
  for (int64_t i = 0; i < n; ++i) p.values[0][i] = f(p.point(i));
  p.ic.assign(n - 2, T(0));
  return p;
}
template <typename T>
std::vector<T> built(Kind kind, const Problem<T>& p, int64_t yhint = 0) {
  CubicTask<T> t(kind, p, yhint);
  EXPECT_EQ(t.build(kind), 0);
  return t.function(0);
}
// Bessel on 2t^2 + t - 1 at t = 0, 0.25, ..., 1.5 and on 3u^2 - 2u + 0.5 at
// u = -1, -0.5, ..., 2 (uniform, seven points): the slopes of the parabola at
// every point, c2 its leading coefficient and c3 zero, exactly; slots 2 to 5
// with the parabola's own end derivatives give the same cells.
TYPED_TEST(CubicValues, BesselParabolasExactly) {
  using T = TypeParam;
  struct Parabola {
    std::vector<T> ends;
    T (*f)(T);
    std::vector<T> slopes;
    T a;
    std::vector<T> bc2, bc3, bc4, bc5;
  };
  const Parabola cases[] = {
      {{T(0), T(1.5)},
       [](T t) { return T(2) * t * t + t - T(1); },
       {1, 2, 3, 4, 5, 6, 7},
       T(2),
       {1, 7},
       {1, 4},
       {4, 7},
       {4, 4}},
      {{T(-1), T(2)},
       [](T u) { return T(3) * u * u - T(2) * u + T(0.5); },
       {-8, -5, -2, 1, 4, 7, 10},
       T(3),
       {-8, 10},
       {-8, 6},
       {6, 10},
       {6, 6}},
  };
  for (const Parabola& q : cases) {
    for (int slot : {0, 2, 3, 4, 5}) {
      Problem<T> p = values_of<T>(7, true, q.ends, slot, q.f);
      p.bc = slot == 2 ? q.bc2 : slot == 3 ? q.bc3 : slot == 4 ? q.bc4 : slot == 5 ? q.bc5 : p.bc;
      for (int64_t yhint : {0, 0x20}) {
        const std::vector<T> c = built(Kind::Bessel, p, yhint);
        for (int64_t i = 0; i < 6; ++i) {
          EXPECT_EQ(c[4 * i + 1], q.slopes[i]) << "slot " << slot << " cell " << i;
          EXPECT_EQ(c[4 * i + 2], q.a) << "slot " << slot << " cell " << i;
          EXPECT_EQ(c[4 * i + 3], T(0)) << "slot " << slot << " cell " << i;
        }
      }
    }
  }
  // Slot 1 on the first parabola: m0 = 1.5 * 1.5 - 2 * 0.5, the first cell
  // then has c2 = 0 and c3 = 4.
  const Problem<T> p = values_of<T>(7, true, {T(0), T(1.5)}, 1, cases[0].f);
  const std::vector<T> c = built(Kind::Bessel, p);
  EXPECT_EQ(c[1], T(1.25));
  EXPECT_EQ(c[2], T(0));
  EXPECT_EQ(c[3], T(4));
}

// Akima on x^2 at x = 0 .. 6: every weight is 2 and the inner derivatives
// are the parabola's, 2, 4, .., 10; slots 0 and 7 give the parabola itself
// (c2 = 1, c3 = 0), slot 1 the ends 0.5 and 11.5.
TYPED_TEST(CubicValues, AkimaParabolaExactly) {
  using T = TypeParam;
  for (int slot : {0, 1, 7}) {
    const Problem<T> p =
        values_of<T>(7, false, {0, 1, 2, 3, 4, 5, 6}, slot, [](T x) { return x * x; });
    for (int64_t yhint : {0, 0x20}) {
      const std::vector<T> c = built(Kind::Akima, p, yhint);
      for (int64_t i = 1; i < 6; ++i) EXPECT_EQ(c[4 * i + 1], T(2 * i)) << "slot " << slot;
      if (slot == 1) {
        EXPECT_EQ(c[1], T(0.5));
        // The right end derivative enters the last cell: (d5 + d6) - 2 m5 = 11.5 + 10 - 22.
        EXPECT_EQ(c[4 * 5 + 3], T(-0.5));
      } else {
        for (int64_t i = 0; i < 6; ++i) {
          EXPECT_EQ(c[4 * i + 1], T(2 * i)) << "slot " << slot;
          EXPECT_EQ(c[4 * i + 2], T(1)) << "slot " << slot;
          EXPECT_EQ(c[4 * i + 3], T(0)) << "slot " << slot;
        }
      }
    }
  }
}

// Slot 0 at the five points 0 .. 4 and on the uniform partition (0, 4), in
// both storages, all values derived by hand. i^2: inner derivatives 2, 4, 6;
// given as points (and in floats on the uniform partition with the values in
// arrays of their own) the three-point ends 0 and 8 make the end cells the
// parabola's; on the uniform partition doubles in every storage and floats
// given point by point (0x20) take the central difference less twice the
// neighbour, with h = 1 and the span 2: 4/2 - 2*2 = -2 and 12/2 - 2*6 = -6,
// giving cell 0 c2 = 3 + 4 - 2 = 5, c3 = 0 - 2 = -2 and cell 3 c2 =
// 21 - 12 + 6 = 15, c3 = 0 - 14 = -14. The line 2i: every weight zero, inner
// derivatives +0; three-point ends 6 (cell 0 c2 = 6 - 12 = -6, c3 = 6 - 4 =
// 2; cell 3 c2 = 6 - 6 = 0, c3 = 2), central ends 4/2 = 2 (cell 0 c2 =
// 6 - 4 = 2, c3 = 2 - 4 = -2; cell 3 c2 = 6 - 2 = 4, c3 = -2). Each problem
// is built alone and, point by point, with the other one as a second
// function.
TYPED_TEST(CubicValues, AkimaSlot0EndsExactly) {
  using T = TypeParam;
  struct Case {
    bool uniform;
    bool line;
    T cells[2][4];  // c0 .. c3 of cell 0 and of cell 3
  };
  for (int64_t yhint : {0, 0x20}) {
    const bool central = central_ends_in<T>(yhint);  // on the uniform partition
    const Case cases[] = {
        {false, false, {{0, 0, 1, 0}, {9, 6, 1, 0}}},
        {true, false,
         {{0, central ? T(-2) : T(0), central ? T(5) : T(1), central ? T(-2) : T(0)},
          {9, 6, central ? T(15) : T(1), central ? T(-14) : T(0)}}},
        {false, true, {{0, 6, -6, 2}, {6, 0, 0, 2}}},
        {true, true,
         {{0, central ? T(2) : T(6), central ? T(2) : T(-6), central ? T(-2) : T(2)},
          {6, 0, central ? T(4) : T(0), central ? T(-2) : T(2)}}},
    };
    for (const Case& k : cases) {
      const Problem<T> p = values_of<T>(
          5, k.uniform, k.uniform ? std::vector<T>{0, 4} : std::vector<T>{0, 1, 2, 3, 4}, 0,
          k.line ? +[](T x) { return T(2) * x; } : +[](T x) { return x * x; });
      const Case& other = cases[(&k - cases) ^ 2];  // the other function, same partition
      Problem<T> both = p;
      both.values.push_back(values_of<T>(5, k.uniform, p.x, 0,
                                         other.line ? +[](T x) { return T(2) * x; }
                                                    : +[](T x) { return x * x; })
                                .values[0]);
      CubicTask<T> two(Kind::Akima, both, yhint);
      ASSERT_EQ(two.build(Kind::Akima), 0);
      const std::vector<T> alone = built(Kind::Akima, p, yhint);
      for (int64_t f = 0; f < 3; ++f) {
        const Case& e = f == 2 ? other : k;
        const std::vector<T> c = f == 0 ? alone : two.function(f - 1);
        const std::string name = std::string(e.line ? "2i" : "i^2") +
                                 (k.uniform ? " uniform" : " points") + " yhint " +
                                 std::to_string(yhint) + (f == 0 ? " alone" : " of two");
        for (int64_t i = 1; i < 4; ++i)
          EXPECT_EQ(c[4 * i + 1], e.line ? T(0) : T(2 * i)) << name << " point " << i;
        for (int64_t j = 0; j < 4; ++j) {
          EXPECT_EQ(c[j], e.cells[0][j]) << name << " cell 0 coefficient " << j;
          EXPECT_EQ(c[12 + j], e.cells[1][j]) << name << " cell 3 coefficient " << j;
        }
      }
    }
  }
}

// Where both weights vanish (the slopes do not change on either side) the
// derivative is 0, not a mean of the two slopes; the same holds for the sums
// of Akima's own ends (slot 7) and of the periodic joint (slot 6). Two
// straight pieces 0, 2, 4, 6, 7, 8, 9 give 0, 2, 0, 1, 0 at x = 1 .. 5 and,
// with equal first slopes, 0 at x = 0. On a line every inner derivative is
// 0, so the spline is not the line: slot 7 gives c1 = 0, c2 = 3 s and
// c3 = -2 s in every cell, slot 0 the three-point ends 3 s, slot 1 the ends
// 1.5 s. The periodic joint of 0, 1, 2, 5, 4, 2, 0 (slopes 1, 1, .., -2, -2)
// has zero weights and derivative 0 where the mean would be -0.5; 0, 1, 3,
// 2, 0 has weights 1 and 1 and gives -0.5.
TYPED_TEST(CubicValues, AkimaZeroWeightsAndPeriodicJoint) {
  using T = TypeParam;
  Problem<T> p = values_of<T>(7, false, {0, 1, 2, 3, 4, 5, 6}, 7, [](T) { return T(0); });
  p.values[0] = {0, 2, 4, 6, 7, 8, 9};
  std::vector<T> c = built(Kind::Akima, p);
  const T inner[] = {0, 2, 0, 1, 0};
  for (int64_t k = 1; k <= 5; ++k) EXPECT_EQ(c[4 * k + 1], inner[k - 1]) << k;
  EXPECT_EQ(c[1], T(0)) << "slot 7: the first two slopes are equal";
  // The right end: the last two slopes are equal as well, so m6 = 0 and the
  // last cell's c3 = (m5 + m6) - 2 d5 = -2.
  EXPECT_EQ(c[4 * 5 + 3], T(-2));
  EXPECT_FALSE(std::signbit(c[4 * 1 + 1])) << "+0";

  // 1 + 2 x at x = 0 .. 6.
  {
    Problem<T> line =
        values_of<T>(7, false, {0, 1, 2, 3, 4, 5, 6}, 7, [](T x) { return T(1) + T(2) * x; });
    for (int64_t yhint : {0, 0x20}) {
      c = built(Kind::Akima, line, yhint);
      for (int64_t i = 0; i < 6; ++i) {
        EXPECT_EQ(c[4 * i + 1], T(0)) << "cell " << i;
        EXPECT_EQ(c[4 * i + 2], T(6)) << "cell " << i;
        EXPECT_EQ(c[4 * i + 3], T(-4)) << "cell " << i;
      }
    }
    line.slot = 0;
    c = built(Kind::Akima, line);
    EXPECT_EQ(c[1], T(6));
    for (int64_t i = 1; i < 6; ++i) EXPECT_EQ(c[4 * i + 1], T(0)) << "cell " << i;
    // m6 = 6 enters the last cell: c3 = (m5 + m6) - 2 d5 = 2, c2 = 3 d5 - m6 = 0.
    EXPECT_EQ(c[4 * 5 + 2], T(0));
    EXPECT_EQ(c[4 * 5 + 3], T(2));
  }
  if constexpr (std::is_same_v<T, float>) {
    // The line i at the five points of the uniform partition (0, 4), h = 1:
    // inner derivatives 0; ends 3 (slot 0, the three-point rule of arrays of
    // their own), 1 (slot 0 point by point: the central rule (2 - 0)/2 - 2*0),
    // 1.5 (slot 1), 0 (slot 7) and the given 1 (slot 2), each end entering
    // its cell's c1 or the last cell's c3; derived by hand.
    struct Ends {
      int slot;
      T end;                 // y hint 0
      T end_point_by_point;  // y hint 0x20
    };
    for (const Ends& e : {Ends{0, 3, 1}, Ends{1, T(1.5), T(1.5)}, Ends{7, 0, 0}, Ends{2, 1, 1}}) {
      Problem<T> line = values_of<T>(5, true, {0, 4}, e.slot, [](T x) { return x; });
      line.bc = {1, 1};
      for (int64_t yhint : {0, 0x20}) {
        const T end = yhint == 0x20 ? e.end_point_by_point : e.end;
        c = built(Kind::Akima, line, yhint);
        EXPECT_EQ(c[1], end) << "slot " << e.slot << " yhint " << yhint;
        for (int64_t i = 1; i < 4; ++i) EXPECT_EQ(c[4 * i + 1], T(0)) << "slot " << e.slot;
        // Last cell, m3 = 1 and d3 = 0, the right end equal to the left:
        // c3 = (d3 + d4) - 2 m3 = end - 2.
        EXPECT_EQ(c[4 * 3 + 3], end - T(2)) << "slot " << e.slot << " yhint " << yhint;
      }
    }
  }

  p = values_of<T>(5, false, {0, 1, 2, 3, 4}, 6, [](T) { return T(0); });
  p.values[0] = {0, 1, 3, 2, 0};
  c = built(Kind::Akima, p);
  EXPECT_EQ(c[1], T(-0.5));
  // The derivative at x_4 enters the last cell: c3 = (d3 + d4) - 2 m3 with
  // d3 = (1 * -1 + 3 * -2) / 4.
  EXPECT_EQ(c[4 * 3 + 1], T(-1.75));
  EXPECT_EQ(c[4 * 3 + 3], (T(-1.75) + T(-0.5)) - T(2) * T(-2));
  p = values_of<T>(7, false, {0, 1, 2, 3, 4, 5, 6}, 6, [](T) { return T(0); });
  p.values[0] = {0, 1, 2, 5, 4, 2, 0};
  c = built(Kind::Akima, p);
  EXPECT_EQ(c[1], T(0));
  // The same end slope closes the last cell: c3 = (m5 + m6) - 2 d5 with
  // m5 = (w6 d4 + w4 d5) / (w6 + w4) = (0 + 1 * -2) / 1.
  EXPECT_EQ(c[4 * 5 + 3], (T(-2) + T(0)) - T(2) * T(-2));
  // A constant: zero weights everywhere, every derivative 0.
  p.values[0].assign(7, T(3));
  c = built(Kind::Akima, p);
  for (int64_t i = 0; i < 6; ++i) EXPECT_EQ(c[4 * i + 1], T(0));
}

// Hermite on x^3 at 0, 1, 2 with the derivative 3 at x = 1, slot 0: end
// derivatives 0 and 12, the cubic itself in both cells, on the points and
// on the uniform partition (0, 2).
TYPED_TEST(CubicValues, HermiteCubicExactly) {
  using T = TypeParam;
  for (bool uniform : {false, true}) {
    Problem<T> p =
        values_of<T>(3, uniform, uniform ? std::vector<T>{0, 2} : std::vector<T>{0, 1, 2}, 0,
                     [](T x) { return x * x * x; });
    p.ic = {T(3)};
    for (int64_t yhint : {0, 0x20}) {
      const std::vector<T> c = built(Kind::Hermite, p, yhint);
      const std::vector<T> expected = {0, 0, 0, 1, 1, 3, 3, 1};
      EXPECT_EQ(c, expected) << (uniform ? "uniform" : "general");
    }
  }
}

// Floats on the uniform partition (0, 1) with four points: h is the float
// nearest 1/3, r = 1/h is 3 exactly and q = 1/(h*h) the largest float below
// 9, which every c3 carries. Slot 3 with bc[1] the largest float on a last
// cell of width 2: the end derivative is half of it and the cell stays finite.
TEST(CubicValuesFloat, UniformQuotientsAndTheCurvatureTerm) {
  Problem<float> p = values_of<float>(4, true, {0, 1}, 2, [](float x) { return x * x * x; });
  p.ic = {0.5f, 1.25f};
  p.bc = {0.25f, 2.0f};
  CubicTask<float> t(Kind::Hermite, p, 0);
  ASSERT_EQ(t.build(Kind::Hermite), 0);
  const std::vector<float> c = t.function(0);
  const float h = 1.0f / 3.0f, q = std::nextafter(9.0f, 0.0f);
  ASSERT_EQ(1.0f / h, 3.0f);
  ASSERT_EQ(1.0f / (h * h), q);
  const float d[] = {0.25f, 0.5f, 1.25f, 2.0f};
  for (int i = 0; i < 3; ++i) {
    const float s = (p.values[0][i + 1] - p.values[0][i]) * 3.0f;
    EXPECT_EQ(c[4 * i + 3], ((d[i] + d[i + 1]) - s * 2.0f) * q) << i;
  }
  for (bool uniform : {true, false}) {
    Problem<float> z = values_of<float>(
        3, uniform, uniform ? std::vector<float>{0, 4} : std::vector<float>{0, 2, 4}, 3,
        [](float) { return 0.0f; });
    z.bc = {0.0f, FLT_MAX};
    for (Kind kind : {Kind::Hermite, Kind::Bessel, Kind::Akima}) {
      if (kind != Kind::Hermite) {
        // Bessel and Akima need more points: the same last cell of width 2.
        z = values_of<float>(5, uniform,
                             uniform ? std::vector<float>{0, 8} : std::vector<float>{0, 2, 4, 6, 8},
                             3, [](float) { return 0.0f; });
        z.bc = {0.0f, FLT_MAX};
      }
      const std::vector<float> zc = built(kind, z);
      const size_t last = zc.size() - 4;
      EXPECT_EQ(zc[last + 2], -0.25f * FLT_MAX) << info(kind).name;
      EXPECT_EQ(zc[last + 3], 0.125f * FLT_MAX) << info(kind).name;
    }
  }
}

// Default slot 6 in floats: the two slope coefficients are the double-
// precision result rounded once; an evaluation in floats throughout differs
// for some of these data.
TEST(CubicValuesFloat, DefaultPeriodicSlopesRoundedOnce) {
  std::mt19937_64 rng(99);
  int differing = 0;
  for (int trial = 0; trial < 200; ++trial) {
    Problem<float> p = random_problem<float>(rng, 6, 1, trial % 2 == 1, 6);
    CubicTask<float> t(Kind::Default, p, 0);
    ASSERT_EQ(t.build(Kind::Default), 0);
    const std::vector<float> c = t.function(0);
    const Rows<float> w = rows(p);
    const std::vector<float>& v = p.values[0];
    const float s0 = (v[1] - v[0]) * w.r[0], s4 = (v[5] - v[4]) * w.r[4];
    const double left = static_cast<double>(s0) -
                        static_cast<double>(w.h[0] * 0.16666667f) *
                            (static_cast<double>(p.bc[0]) * 2.0 + static_cast<double>(p.ic[0]));
    const double right = static_cast<double>(s4) -
                         static_cast<double>(w.h[4] * 0.16666667f) *
                             (static_cast<double>(p.ic[3]) * 2.0 + static_cast<double>(p.bc[0]));
    EXPECT_EQ(c[1], static_cast<float>(left));
    EXPECT_EQ(c[4 * 4 + 1], static_cast<float>(right));
    const float in_floats = s0 - (w.h[0] * 0.16666667f) * (p.bc[0] * 2.0f + p.ic[0]);
    differing += in_floats != static_cast<float>(left);
  }
  EXPECT_GT(differing, 0) << "the data never tell the two evaluations apart";
}

// ---- Properties, to rounding ------------------------------------------------------------------
template <typename T>
long double tolerance() {
  return sizeof(T) == 8 ? 1e-11L : 2e-4L;
}
template <typename T>
long double scale_of(const std::vector<T>& c) {
  long double s = 1;
  for (T v : c) s = std::max<long double>(s, std::fabs(static_cast<long double>(v)));
  return s;
}
// Width of cell i and the point x_i as the kernels see them.
template <typename T>
long double width(const Problem<T>& p, int64_t i) {
  if (p.uniform) return static_cast<long double>((p.x[1] - p.x[0]) / static_cast<T>(p.n - 1));
  return static_cast<long double>(p.x[i + 1] - p.x[i]);
}

// Each cell meets the values at both ends; the cells of the Hermite-form kinds
// meet their neighbours' derivatives, the default cells their second
// derivatives, which are the given ones.
TYPED_TEST(CubicValues, CellsJoin) {
  using T = TypeParam;
  std::mt19937_64 rng(5);
  for (Kind kind : kKinds) {
    for (int slot = 0; slot < info(kind).slots; ++slot) {
      for (bool uniform : {false, true}) {
        const Problem<T> p = random_problem<T>(rng, 40, 2, uniform, slot);
        for (int64_t yhint : {0, 0x20}) {
          CubicTask<T> t(kind, p, yhint);
          ASSERT_EQ(t.build(kind), 0);
          for (int64_t j = 0; j < 2; ++j) {
            const std::vector<T> c = t.function(j);
            const long double sc = scale_of(c), tol = tolerance<T>();
            for (int64_t i = 0; i + 1 < p.n; ++i) {
              const Jet e = cell_jet(c, i, width(p, i));
              EXPECT_TRUE(close(e.f, p.values[j][i + 1], tol, sc))
                  << info(kind).name << " slot " << slot << " cell " << i;
              if (i + 2 < p.n) {
                if (kind == Kind::Default) {
                  EXPECT_TRUE(close(e.d2, 2.0L * c[4 * (i + 1) + 2], tol, sc));
                  EXPECT_TRUE(close(e.d2, p.ic[i], tol, sc)) << "the given second derivative";
                } else {
                  EXPECT_TRUE(close(e.d1, c[4 * (i + 1) + 1], tol, sc))
                      << info(kind).name << " slot " << slot << " cell " << i;
                }
              }
            }
          }
        }
      }
    }
  }
}

// The end conditions of each slot: the given first derivatives exactly at
// the left end and to rounding at the right; given second derivatives; zero
// second derivatives; equal end derivatives (periodic Akima, Bessel, Hermite)
// or equal end curvatures bc[0] (periodic default); the end cell through the
// third point (slot 0), or the default's equal third derivatives.
TYPED_TEST(CubicValues, EndConditions) {
  using T = TypeParam;
  std::mt19937_64 rng(11);
  for (Kind kind : kKinds) {
    for (int slot = 0; slot < info(kind).slots; ++slot) {
      for (bool uniform : {false, true}) {
        const Problem<T> p = random_problem<T>(rng, 12, 1, uniform, slot);
        CubicTask<T> t(kind, p, 0);
        ASSERT_EQ(t.build(kind), 0);
        const std::vector<T> c = t.function(0);
        const int64_t L = p.n - 2;
        const Jet left = cell_jet(c, 0, 0), right = cell_jet(c, L, width(p, L));
        const long double sc = scale_of(c), tol = tolerance<T>();
        const char* name = info(kind).name;
        const T b0 = p.bc[0], b1 = p.bc[1];
        switch (slot) {
          case 0:
            if (kind == Kind::Default) {
              EXPECT_EQ(c[3], c[7]);
              EXPECT_EQ(c[4 * L + 3], c[4 * (L - 1) + 3]);
            } else if (kind == Kind::Akima && uniform && std::is_same_v<T, double>) {
              // The central difference over the two end cells less twice the
              // derivative at the neighbouring point.
              const std::vector<T>& v = p.values[0];
              const long double span = 2.0L * width(p, 0);
              EXPECT_TRUE(close(c[1], (v[2] - static_cast<long double>(v[0])) / span - 2.0L * c[5],
                                tol, sc))
                  << name;
              EXPECT_TRUE(close(right.d1,
                                (v[L + 1] - static_cast<long double>(v[L - 1])) / span -
                                    2.0L * c[4 * L + 1],
                                tol, sc))
                  << name;
            } else {
              const long double x0 = p.point(0), x2 = p.point(2);
              const long double xl = p.point(L), xb = p.point(L - 1);
              EXPECT_TRUE(close(cell_jet(c, 0, x2 - x0).f, p.values[0][2], tol, sc)) << name;
              EXPECT_TRUE(close(cell_jet(c, L, xb - xl).f, p.values[0][L - 1], tol, sc)) << name;
            }
            break;
          case 1:
            EXPECT_TRUE(close(left.d2, 0, tol, sc)) << name;
            EXPECT_TRUE(close(right.d2, 0, tol, sc)) << name;
            break;
          case 2:
          case 3:
          case 4:
          case 5: {
            const bool left_first = slot == 2 || slot == 3, right_first = slot == 2 || slot == 4;
            if (left_first) {
              EXPECT_EQ(c[1], b0) << name;
            } else {
              EXPECT_TRUE(close(left.d2, b0, tol, sc)) << name << " slot " << slot;
            }
            EXPECT_TRUE(close(right_first ? right.d1 : right.d2, b1, tol, sc))
                << name << " slot " << slot;
            break;
          }
          case 6:
            EXPECT_EQ(c[0], p.values[0][p.n - 1]);
            if (kind == Kind::Default) {
              EXPECT_EQ(2 * c[2], b0);
              EXPECT_TRUE(close(right.d2, b0, tol, sc));
            } else {
              EXPECT_TRUE(close(right.d1, c[1], tol, sc)) << name;
              if (kind == Kind::Hermite) {
                EXPECT_EQ(c[1], b0);
              }
            }
            break;
          case 7: {
            const T m0 = (p.values[0][1] - p.values[0][0]) / static_cast<T>(width(p, 0));
            const T m1 = (p.values[0][2] - p.values[0][1]) / static_cast<T>(width(p, 1));
            EXPECT_TRUE(close(c[1], (3.0L * m0 - m1) / 2, tol, sc));
            break;
          }
        }
      }
    }
  }
}

// Akima on a uniform partition with step 1 is bit for bit the spline of the
// points 0, 1, .., n - 1; for every kind a uniform partition and its points
// agree to rounding.
TYPED_TEST(CubicValues, UniformAndGeneralPartitions) {
  using T = TypeParam;
  std::mt19937_64 rng(3);
  for (Kind kind : kKinds) {
    for (int slot = 0; slot < info(kind).slots; ++slot) {
      for (int64_t n : {9, 300}) {
        for (double step : {1.0, 0.375, 1.3}) {
          Problem<T> u = random_problem<T>(rng, n, 2, true, slot);
          u.x = {T(0), static_cast<T>(step * static_cast<double>(n - 1))};
          Problem<T> g = u;
          g.uniform = false;
          g.x.clear();
          for (int64_t i = 0; i < n; ++i)
            g.x.push_back(static_cast<T>(step * static_cast<double>(i)));
          for (int64_t yhint : {0, 0x20}) {
            CubicTask<T> a(kind, u, yhint), b(kind, g, yhint);
            ASSERT_EQ(a.build(kind), 0);
            ASSERT_EQ(b.build(kind), 0);
            for (int64_t j = 0; j < 2; ++j) {
              const std::vector<T> cu = a.function(j), cg = b.function(j);
              if (kind == Kind::Akima && slot == 0 && central_ends_in<T>(yhint)) {
                // The uniform ends are the central rule, 2 m_0 (2 m_{n-2}) below
                // the three-point ends of the points; the inner cells agree.
                const std::vector<T>& v = u.values[j];
                const long double h = step;
                const long double m0 = (v[1] - static_cast<long double>(v[0])) / h;
                const long double ml = (v[n - 1] - static_cast<long double>(v[n - 2])) / h;
                const long double sc = scale_of(cg), tol = 20 * tolerance<T>();
                EXPECT_TRUE(close(cu[1], cg[1] - 2 * m0, tol, sc)) << "n " << n << " step " << step;
                const Jet ru = cell_jet(cu, n - 2, h), rg = cell_jet(cg, n - 2, h);
                EXPECT_TRUE(close(ru.d1, rg.d1 - 2 * ml, tol, sc)) << "n " << n << " step " << step;
                for (size_t i = 4; i + 4 < cu.size(); ++i) {
                  if (step == 1.0)
                    ASSERT_EQ(cu[i], cg[i]) << "n " << n << " coefficient " << i;
                  else
                    ASSERT_TRUE(close(cu[i], cg[i], tol, sc)) << "n " << n << " coefficient " << i;
                }
                continue;
              }
              if (kind == Kind::Akima && step == 1.0) {
                EXPECT_TRUE(df_test::same_bits(cu, cg)) << "slot " << slot << " n " << n;
                continue;
              }
              const long double sc = scale_of(cg);
              for (size_t i = 0; i < cu.size(); ++i)
                ASSERT_TRUE(close(cu[i], cg[i], 20 * tolerance<T>(), sc))
                    << info(kind).name << " slot " << slot << " step " << step << " coefficient "
                    << i << ": " << cu[i] << " " << cg[i];
            }
          }
        }
      }
    }
  }
}

// Polynomials the kinds reproduce: Bessel every quadratic in slot 0; Hermite
// and default every cubic given its exact derivatives at the inner points, in
// slot 0 and in slots 2 to 5 with exact end values.
TYPED_TEST(CubicValues, Reproduction) {
  using T = TypeParam;
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(-1, 1);
  for (bool uniform : {false, true}) {
    for (int trial = 0; trial < 4; ++trial) {
      const long double a0 = u(rng), a1 = u(rng), a2 = u(rng), a3 = u(rng);
      auto f = [&](long double x) { return a0 + x * (a1 + x * (a2 + x * a3)); };
      auto f1 = [&](long double x) { return a1 + x * (2 * a2 + 3 * a3 * x); };
      auto f2 = [&](long double x) { return 2 * a2 + 6 * a3 * x; };
      Problem<T> p = random_problem<T>(rng, 10, 1, uniform, 0);
      for (Kind kind : {Kind::Bessel, Kind::Hermite, Kind::Default}) {
        const long double cubic = kind == Kind::Bessel ? 0 : a3;
        for (int slot : {0, 2, 3, 4, 5}) {
          if (kind == Kind::Bessel && slot != 0) continue;
          p.slot = slot;
          auto g = [&](long double x) { return f(x) - (a3 - cubic) * x * x * x; };
          auto g1 = [&](long double x) { return f1(x) - 3 * (a3 - cubic) * x * x; };
          auto g2 = [&](long double x) { return f2(x) - 6 * (a3 - cubic) * x; };
          for (int64_t i = 0; i < p.n; ++i) p.values[0][i] = static_cast<T>(g(p.point(i)));
          for (int64_t k = 1; k + 1 < p.n; ++k)
            p.ic[k - 1] = static_cast<T>(kind == Kind::Default ? g2(p.point(k)) : g1(p.point(k)));
          const long double xl = p.point(p.n - 1), x0 = p.point(0);
          const bool left_first = slot == 2 || slot == 3, right_first = slot == 2 || slot == 4;
          p.bc = {static_cast<T>(left_first ? g1(x0) : g2(x0)),
                  static_cast<T>(right_first ? g1(xl) : g2(xl))};
          const std::vector<T> c = built(kind, p);
          for (int64_t i = 0; i + 1 < p.n; ++i) {
            const long double xi = p.point(i);
            const long double expected[4] = {g(xi), g1(xi), g2(xi) / 2, cubic};
            for (int k = 0; k < 4; ++k)
              EXPECT_TRUE(close(c[4 * i + k], expected[k], 50 * tolerance<T>(), 10))
                  << info(kind).name << " slot " << slot << " cell " << i << " c" << k << ": "
                  << c[4 * i + k] << " vs " << static_cast<double>(expected[k]);
          }
        }
      }
    }
  }
}

}  // namespace
