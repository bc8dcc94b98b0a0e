// The integrals of every evaluation kind on small splines whose values are
// derived by hand, in both precisions and both rows: a pair's value, its
// negation when the limits swap, equal limits, limits beyond the partition,
// the knots of the quadratic spline with knots between the points, and the
// step-wise constant types against what evaluation returns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "integrate_support.h"

namespace df_test {
namespace {

// One worked example: a spline of one function and pairs with their values.
struct Worked {
  const char* why;
  int64_t order, type, xhint;
  std::vector<double> x;  // as stored
  int64_t nx;
  std::vector<double> rows;  // coefficients, or the values of a step function
  int64_t ictype;
  std::vector<double> ic;
  std::vector<double> left, right, expected;
  double tolerance;  // relative, in units of the precision's epsilon; 0: exact
};

const std::vector<Worked>& worked_examples() {
  static const std::vector<Worked> cases = {
      {"linear 1 + 2u on [0, 1]", 2, 0, 0, {0, 1}, 2, {1, 2}, 0, {},
       {0.25, 0.75, -1}, {0.75, 0.25, 0}, {1.0, -1.0, 0.0}, 0},
      {"linear (1, 2) and (3, 1) on 0, 1, 3", 2, 0, 0, {0, 1, 3}, 3, {1, 2, 3, 1}, 0, {},
       {0.5, 2, -1, 0.5}, {2, 0.5, 0.5, 4}, {4.75, -4.75, 0.75, 14.75}, 0},
      {"cubic u^3 on a cell of width 2, and 1 + u^3 left of x0", 4, 0, 0, {0, 2, 3}, 3,
       {1, 0, 0, 1, 0, 0, 0, 1}, 0, {}, {0, -1, 2}, {2, 0, 3}, {2 + 4.0, 0.75, 0.25}, 0},
      {"cubic on a uniform partition", 4, 2, 4, {0, 4}, 3, {1, 0, 0, 1, 0, 0, 0, 1}, 0, {},
       {0, -1, 2}, {2, 0, 3}, {2 + 4.0, 0.75, 0.25}, 4},
      {"quadratic 1 + u^2 on a cell of width 3, u^2 left of x0", 3, 0, 0, {0, 3, 4}, 3,
       {1, 0, 1, 0, 0, 1}, 0, {}, {0, 1, -3, 3}, {3, 2, 0, 0}, {12, 1 + 7.0 / 3, 9 + 3, -12}, 4},
      {"quadratic: a short pair far from the left point", 3, 0, 0, {0, 2000}, 2, {0, 0, 1}, 0, {},
       {1000}, {1000.5}, {(1000.5 * 1000.5 * 1000.5 - 1e9) / 3}, 4},
      {"quadratic with midpoint knots on 0, 2, 4", 3, 1, 0, {0, 2, 4}, 3,
       {1, 0, 0, 0, 0, 1, 0, 0, 0}, 0, {}, {0, 3, 3.5}, {3, 0, 3.75}, {5.0 / 3, -5.0 / 3, 0}, 4},
      {"midpoint knots, last cell 1, extended to 5", 3, 1, 0, {0, 2, 4}, 3,
       {1, 0, 0, 0, 0, 1, 1, 0, 0}, 0, {}, {0, 1, 1}, {5, 3, 1}, {11.0 / 3, 2.0 / 3, 0}, 4},
      {"midpoint knots on a uniform partition", 3, 1, 4, {0, 4}, 3, {1, 0, 0, 0, 0, 1, 1, 0, 0}, 0,
       {}, {0, 3}, {5, 0}, {11.0 / 3, -5.0 / 3}, 4},
      {"compact knots 0, 0.25, 1.5, 2.75, 3 (cell k holds k + 1)", 3, 1, 0, {0, 1, 2, 3}, 4,
       {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}, 12, {0.25, 2.75}, {0, 0.25, 1.5, 2.75},
       {3, 1.5, 2.75, 3}, {7.5, 2.5, 3.75, 1}, 4},
      {"full knot list", 3, 1, 0, {0, 1, 2, 3}, 4, {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}, 8,
       {0, 0.5, 1.75, 2.5, 3}, {0, 0.5}, {3, 1.75}, {0.5 + 2.5 + 2.25 + 2, 2.5}, 4},
      {"general order 5: 5u^4 on a cell of width 2", 5, 0, 0, {1, 3, 4}, 3,
       {0, 0, 0, 0, 5, 0, 0, 0, 0, 0}, 0, {}, {1, 1}, {3, 2}, {32, 1}, 0},
      {"general order 6: 6u^5 left of x0", 6, 3, 0, {0, 1}, 2, {0, 0, 0, 0, 0, 6}, 0, {}, {-1},
       {0}, {-1}, 0},
      {"type 7 on 0, 1, 3, 4 with values 1, 2, 4, 8", 0, 7, 0, {0, 1, 3, 4}, 4, {1, 2, 4, 8}, 0,
       {}, {0.5, 0.5, 1, 3, -1, 4, 6}, {2, 3.5, 3, 3, 0, 6, 4}, {2.5, 6.5, 4, 0, 1, 16, -16}, 0},
      // Type 8 takes each cell's value from its right end point: 2 on
      // (0, 1], 4 on (1, 3], 8 on (3, 4] and beyond, 1 up to 0.
      {"type 8 on the same data", 0, 8, 0, {0, 1, 3, 4}, 4, {1, 2, 4, 8}, 0, {},
       {0.5, 0.5, 1, 3, -1, 4, 6}, {2, 3.5, 3, 3, 0, 6, 4}, {5, 13, 8, 0, 1, 16, -16}, 0},
      {"type 7 uniform 0 .. 3", 0, 7, 4, {0, 3}, 4, {1, 2, 4, 8}, 0, {}, {0, 0.5}, {3, 2.5},
       {7, 4.5}, 0},
      {"type 8 uniform 0 .. 3", 0, 8, 4, {0, 3}, 4, {1, 2, 4, 8}, 0, {}, {0, 0.5}, {3, 2.5},
       {2 + 4 + 8, 0.5 * 2 + 4 + 0.5 * 8}, 0},
  };
  return cases;
}

template <typename T>
std::vector<T> cast(const std::vector<double>& v) {
  return std::vector<T>(v.begin(), v.end());
}

// The task of one worked example: its steps or its rows of coefficients.
template <typename T>
void make_worked(SplineTask<T>& s, const Worked& w) {
  if (w.order == 0)
    make_steps<T>(s, cast<T>(w.x), w.xhint, w.nx, 1, w.type, cast<T>(w.rows));
  else
    make_rows<T>(s, cast<T>(w.x), w.xhint, w.nx, 1, w.order, w.type, cast<T>(w.rows), w.ictype,
                 cast<T>(w.ic));
}

// Integrates one worked example; `callback_row` adds a left callback that no
// pair of these examples reaches, so that the callback row integrates every
// part itself.
template <typename T>
int32_t never_called(int64_t*, int64_t*, T*, int64_t*, T*, T*, void*) {
  ADD_FAILURE() << "a callback was called";
  return -99;
}

template <typename T>
std::vector<T> run_worked(const Worked& w, bool callback_row) {
  SplineTask<T> s;
  make_worked<T>(s, w);
  std::vector<T> l = cast<T>(w.left), r = cast<T>(w.right), out(l.size(), T(-77));
  Options<T> o;
  // Only pairs reaching left of x0 would call it.
  bool reaches_left = false;
  for (size_t i = 0; i < l.size(); ++i) reaches_left |= std::min(l[i], r[i]) < s.x[0];
  if (callback_row && !reaches_left) o.lcb = &never_called<T>;
  EXPECT_EQ(integrate<T>(s.get(), static_cast<int64_t>(l.size()), l.data(), r.data(), out.data(), o),
            0);
  return out;
}

template <typename T>
void check_worked(bool callback_row) {
  for (const Worked& w : worked_examples()) {
    const std::vector<T> got = run_worked<T>(w, callback_row);
    for (size_t i = 0; i < got.size(); ++i) {
      const double e = w.expected[i];
      const double tol = w.tolerance * std::numeric_limits<T>::epsilon() * std::fabs(e);
      EXPECT_NEAR(static_cast<double>(got[i]), e, tol)
          << w.why << ", pair " << i << " (" << w.left[i] << ", " << w.right[i] << ")";
    }
  }
}

TEST(IntegrateKinds, WorkedValuesDoublePlainRow) { check_worked<double>(false); }
TEST(IntegrateKinds, WorkedValuesDoubleCallbackRow) { check_worked<double>(true); }
TEST(IntegrateKinds, WorkedValuesSinglePlainRow) { check_worked<float>(false); }
TEST(IntegrateKinds, WorkedValuesSingleCallbackRow) { check_worked<float>(true); }

// A whole cell of width 1 with u^2 or u^3 is one third or one quarter as the
// precision's constant gives it, both as a whole cell and as a one-cell pair.
template <typename T>
void check_constants(int64_t order, int64_t power, T expected) {
  for (int64_t xhint : {0, 4}) {
    std::vector<T> rows(static_cast<size_t>(3 * order), T(0));
    for (int64_t i = 0; i < 3; ++i) rows[i * order + power] = T(1);
    SplineTask<T> s;
    make_rows<T>(s, xhint == 4 ? std::vector<T>{0, 3} : std::vector<T>{0, 1, 2, 3}, xhint, 4, 1,
                 order, 0, rows);
    // (1, 2): one cell; (0.5, 2.5): the whole cell 1 between two partial ones.
    const T l[2] = {1, 0}, r[2] = {2, 3};
    T out[2];
    ASSERT_EQ(integrate<T>(s.get(), 2, l, r, out), 0);
    EXPECT_EQ(out[0], expected) << "order " << order << ", xhint " << xhint;
    EXPECT_EQ(out[1], T(3) * expected) << "order " << order << ", xhint " << xhint;
  }
}

TEST(IntegrateKinds, SingleConstantsOfThePieces) {
  check_constants<float>(3, 2, 0.3333333432674408f);
  check_constants<float>(4, 2, 0.3333333432674408f);
  check_constants<float>(4, 3, 0.25f);
  check_constants<double>(3, 2, 0.3333333333333333);
  check_constants<double>(4, 3, 0.25);
}

// Equal limits give +0 in every kind; swapped limits give the negated value.
template <typename T>
void check_equal_and_swapped() {
  for (const Worked& w : worked_examples()) {
    SplineTask<T> s;
    make_worked<T>(s, w);
    const T lo = static_cast<T>(w.x[0]) + T(0.375);
    const T l[2] = {lo, lo}, r[2] = {lo, lo};
    T out[2];
    ASSERT_EQ(integrate<T>(s.get(), 1, l, r, out), 0);
    EXPECT_EQ(bits(out[0]), bits(T(0))) << w.why;
    std::vector<T> a = cast<T>(w.left), b = cast<T>(w.right), f(a.size()), g(a.size());
    ASSERT_EQ(integrate<T>(s.get(), static_cast<int64_t>(a.size()), a.data(), b.data(), f.data()),
              0);
    ASSERT_EQ(integrate<T>(s.get(), static_cast<int64_t>(a.size()), b.data(), a.data(), g.data()),
              0);
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) {
        EXPECT_EQ(bits(g[i]), bits(T(-f[i]))) << w.why << ", pair " << i;
      }
  }
}

TEST(IntegrateKinds, EqualLimitsAndSwappedLimitsDouble) { check_equal_and_swapped<double>(); }
TEST(IntegrateKinds, EqualLimitsAndSwappedLimitsSingle) { check_equal_and_swapped<float>(); }

// Equal limits where the antiderivative overflows or is infinite (far
// beyond the partition, or infinite limits) still span nothing: +0 in every
// kind, in the plain row and in the callback row (whose callbacks those pairs
// never reach), at once and among other pairs.
template <typename T>
void check_equal_limits_far_out(bool callback_row) {
  const T inf = std::numeric_limits<T>::infinity();
  const T big = sizeof(T) == sizeof(float) ? T(1e10f) : T(1e200);
  const T huge = std::numeric_limits<T>::max();
  const std::vector<T> limits = {big, -big, huge, -huge, inf, -inf};
  for (const Worked& w : worked_examples()) {
    SplineTask<T> s;
    make_worked<T>(s, w);
    for (const T t : limits) {
      Options<T> o;
      if (callback_row) (t < s.x[0] ? o.rcb : o.lcb) = &never_called<T>;
      // The pair alone, and between two ordinary pairs.
      const T l[3] = {T(w.x[0]), t, T(w.x[0])}, r[3] = {T(w.x[0]) + T(0.5), t, T(w.x[0]) + T(0.5)};
      T one = T(-77), three[3] = {T(-77), T(-77), T(-77)};
      ASSERT_EQ(integrate<T>(s.get(), 1, l + 1, r + 1, &one, o), 0) << w.why;
      ASSERT_EQ(integrate<T>(s.get(), 3, l, r, three, o), 0) << w.why;
      EXPECT_EQ(bits(one), bits(T(0))) << w.why << ", limits " << t << ", " << one;
      EXPECT_EQ(bits(three[1]), bits(T(0))) << w.why << ", limits " << t << ", " << three[1];
      EXPECT_EQ(bits(three[0]), bits(three[2])) << w.why << ", limits " << t;
      EXPECT_TRUE(std::isfinite(three[0])) << w.why << ", limits " << t;
    }
  }
}

TEST(IntegrateKinds, EqualLimitsFarOutDoublePlainRow) { check_equal_limits_far_out<double>(false); }
TEST(IntegrateKinds, EqualLimitsFarOutDoubleCallbackRow) {
  check_equal_limits_far_out<double>(true);
}
TEST(IntegrateKinds, EqualLimitsFarOutSinglePlainRow) { check_equal_limits_far_out<float>(false); }
TEST(IntegrateKinds, EqualLimitsFarOutSingleCallbackRow) {
  check_equal_limits_far_out<float>(true);
}

// Step-wise constant splines with values stored point by point: function j
// reads element i*ny + j.
template <typename T>
void check_point_major(int64_t type) {
  // Function 0 holds 1, 2, 4, 8 and function 1 holds 10, 20, 40, 80.
  const std::vector<T> y = {1, 10, 2, 20, 4, 40, 8, 80};
  SplineTask<T> s;
  make_steps<T>(s, {0, 1, 3, 4}, 0, 4, 2, type, y, 0x20);
  const T l[1] = {0.5}, r[1] = {3.5};
  T out[2];
  ASSERT_EQ(integrate<T>(s.get(), 1, l, r, out), 0);
  // Type 7: 1 on [0, 1), 2 on [1, 3), 4 on [3, 4); type 8: 2 on (0, 1],
  // 4 on (1, 3], 8 on (3, 4].
  const T expected = type == 7 ? T(0.5 * 1 + 2 * 2 + 0.5 * 4) : T(0.5 * 2 + 2 * 4 + 0.5 * 8);
  EXPECT_EQ(out[0], expected);
  EXPECT_EQ(out[1], T(10) * expected);
}

TEST(IntegrateKinds, StepValuesStoredPointByPoint) {
  check_point_major<double>(7);
  check_point_major<double>(8);
  check_point_major<float>(7);
  check_point_major<float>(8);
}

// ---- The order of long sums in single precision ---------------------------------------
// The whole cells of a long run are grouped into vector lanes from a
// threshold on; which grouping is used decides the rounding. With a first
// partial cell of 1 and whole cells of a few half-ulps, a plain left-to-right
// sum loses every half-ulp, while lanes that start from 0 keep them: the
// result tells the grouping apart. The expected values follow the groupings
// as described for the kernels, written out here for these data.
enum class Sum { kSequential, kTwoVectors8, kTwoVectors16Aligned, kOneVector4, kOneVector16Aligned, kPairs };

float expected_sum(Sum g, float first, const std::vector<float>& w, const float* x, int64_t k0) {
  size_t k = 0;
  float S = first;
  const auto rest = [&] {
    for (; k < w.size(); ++k) S += w[k];
    return S;
  };
  if (g == Sum::kSequential) return rest();
  if (g == Sum::kPairs) {
    float a = first, b = 0;
    for (; w.size() - k >= 2; k += 2) a += w[k], b += w[k + 1];
    S = a + b;
    return rest();
  }
  const size_t block = g == Sum::kTwoVectors8 ? 8 : g == Sum::kOneVector4 ? 4 : 16;
  const int vectors = g == Sum::kTwoVectors8 || g == Sum::kTwoVectors16Aligned ? 2 : 1;
  if (g == Sum::kTwoVectors16Aligned || g == Sum::kOneVector16Aligned) {
    while (k < w.size() && reinterpret_cast<uintptr_t>(x + k0 + k) % 64 != 0) S += w[k++];
    if (w.size() - k < 16) return rest();
  }
  float lane[2][4] = {{S, 0, 0, 0}, {0, 0, 0, 0}};
  for (; w.size() - k >= block; k += block)
    for (size_t m = 0; m < block; ++m) lane[(m / 4) % vectors][m % 4] += w[k + m];
  float d[4];
  for (int i = 0; i < 4; ++i) d[i] = vectors == 2 ? lane[0][i] + lane[1][i] : lane[0][i];
  S = (d[0] + d[2]) + (d[1] + d[3]);
  return rest();
}

struct SumCase {
  const char* why;
  int64_t order, type, xhint, nx, span;  // the pair runs from piece 0 to piece `span`
  Sum grouping;
};

TEST(IntegrateKinds, SingleLongRunsAreGroupedFromTheirThresholds) {
  const std::vector<SumCase> cases = {
      {"linear uniform, 18 apart", 2, 0, 4, 30, 18, Sum::kSequential},
      {"linear uniform, 19 apart", 2, 0, 4, 30, 19, Sum::kTwoVectors8},
      {"linear uniform on 16 points", 2, 0, 4, 16, 14, Sum::kSequential},
      {"linear listed, 34 apart", 2, 0, 0, 60, 34, Sum::kSequential},
      {"linear listed, 35 apart", 2, 0, 0, 60, 35, Sum::kTwoVectors16Aligned},
      {"linear listed on 32 points", 2, 0, 0, 32, 30, Sum::kSequential},
      {"quadratic uniform on 69 points, 66 apart", 3, 0, 4, 69, 66, Sum::kSequential},
      {"quadratic uniform on 69 points, 67 apart", 3, 0, 4, 69, 67, Sum::kTwoVectors8},
      {"quadratic listed, 35 apart", 3, 0, 0, 60, 35, Sum::kOneVector16Aligned},
      {"cubic uniform on 29 points, 26 apart", 4, 0, 4, 29, 26, Sum::kSequential},
      {"cubic uniform on 29 points, 27 apart", 4, 0, 4, 29, 27, Sum::kOneVector4},
      {"cubic uniform on 24 points", 4, 0, 4, 24, 22, Sum::kSequential},
      {"cubic listed, 34 apart", 4, 0, 0, 60, 34, Sum::kSequential},
      {"cubic listed, 35 apart", 4, 0, 0, 60, 35, Sum::kOneVector16Aligned},
      {"general order 5, 50 apart", 5, 0, 4, 60, 50, Sum::kSequential},
      {"midpoint knots uniform, 18 apart", 3, 1, 4, 30, 18, Sum::kSequential},
      {"midpoint knots uniform, 19 apart", 3, 1, 4, 30, 19, Sum::kPairs},
      {"midpoint knots listed, 25 apart", 3, 1, 0, 30, 25, Sum::kSequential},
  };
  const float half = std::numeric_limits<float>::epsilon() / 2;
  for (const SumCase& c : cases) {
    // Unit cells from 0; the first cell holds 1 (2 for the midpoint knots,
    // whose first piece covers half a cell), the whole cells 1 to 4
    // half-ulps, the last cell 0.
    std::vector<float> x = c.xhint == 4 ? std::vector<float>{0, static_cast<float>(c.nx - 1)}
                                        : std::vector<float>{};
    if (c.xhint != 4)
      for (int64_t i = 0; i < c.nx; ++i) x.push_back(static_cast<float>(i));
    const int64_t cells = c.type == 1 ? c.nx : c.nx - 1;
    std::vector<float> rows(static_cast<size_t>(cells * c.order), 0.0f), whole;
    for (int64_t i = 0; i < cells; ++i) {
      const float v = i == 0 ? (c.type == 1 ? 2.0f : 1.0f)
                             : i < c.span ? half * static_cast<float>(1 + (i * 7) % 4) : 0.0f;
      rows[i * c.order] = v;
      if (i > 0 && i < c.span) whole.push_back(v);
    }
    SplineTask<float> s;
    make_rows<float>(s, x, c.xhint, c.nx, 1, c.order, c.type, rows);
    // From the first cell's left point (for the midpoint knots, the first
    // point) to the left end of piece `span`.
    const float l[1] = {0.0f};
    const float r[1] = {c.type == 1 ? static_cast<float>(c.span) - 0.5f : static_cast<float>(c.span)};
    float out[1];
    ASSERT_EQ(integrate<float>(s.get(), 1, l, r, out), 0);
    const float expected = expected_sum(c.grouping, 1.0f, whole, s.x.data(), 1);
    EXPECT_EQ(out[0], expected) << c.why;
    if (c.grouping != Sum::kSequential) {
      EXPECT_NE(expected, expected_sum(Sum::kSequential, 1.0f, whole, s.x.data(), 1))
          << c.why << ": the data do not tell the groupings apart";
    }
  }
}

// Uniform partitions whose step h is so wide or so narrow that a power of it
// in a whole cell's formula (h^2/2, h^3/3, h^4/4) overflows or is no normal
// number, while the spline and its integral are well scaled: each cell holds
// sum (u/h)^k, so a cell's integral is h*(1 + 1/2 + ...). Checked against
// the exact integral of the stored coefficients, through whole cells alone
// (pair 0) and with partial end cells (pair 1).
struct WideStep {
  int64_t order;
  double h;
};

template <typename T>
void check_wide_and_narrow_steps(const std::vector<WideStep>& cases) {
  constexpr int64_t kNx = 9;
  for (const WideStep& w : cases) {
    const T h = static_cast<T>(w.h);
    std::vector<T> cell(static_cast<size_t>(w.order));
    for (int64_t k = 0; k < w.order; ++k)
      cell[k] = static_cast<T>(std::pow(static_cast<long double>(h), -static_cast<long double>(k)));
    std::vector<T> rows;
    for (int64_t i = 0; i + 1 < kNx; ++i) rows.insert(rows.end(), cell.begin(), cell.end());
    const std::vector<T> ends = {T(0), static_cast<T>(kNx - 1) * h};
    SplineTask<T> s;
    make_rows<T>(s, ends, 4, kNx, 1, w.order, 0, rows);
    const std::vector<T> pts = partition_points<T>(ends, true, kNx);
    const std::vector<Piece> pieces = cell_pieces<T>(pts, rows.data(), w.order);
    const T l[2] = {pts[0], pts[0] + h * T(0.5)};
    const T r[2] = {pts[kNx - 1], pts[kNx - 2] + h * T(0.25)};
    T out[2];
    ASSERT_EQ(integrate<T>(s.get(), 2, l, r, out), 0);
    for (int m = 0; m < 2; ++m) {
      double magnitude = 0;
      const Mp exact = exact_integral(pieces, static_cast<double>(l[m]), static_cast<double>(r[m]),
                                      &magnitude);
      if (!std::isfinite(out[m])) {
        ADD_FAILURE() << "order " << w.order << ", h " << w.h << ", pair " << m << ": " << out[m];
        continue;
      }
      EXPECT_LE(error_of(static_cast<double>(out[m]), exact),
                16 * static_cast<double>(std::numeric_limits<T>::epsilon()) * magnitude)
          << "order " << w.order << ", h " << w.h << ", pair " << m << ": " << out[m] << " for "
          << exact.to_double();
    }
  }
}

TEST(IntegrateKinds, UniformStepsWhosePowersLeaveTheRangeDouble) {
  check_wide_and_narrow_steps<double>({{2, 1e200},   // h^2/2 overflows
                                       {2, 1e-154},  // h^2/2 subnormal
                                       {3, 1e120},
                                       {3, 1e-120},  // h^3/3 flushes to 0
                                       {4, 1e80},
                                       {4, 1e100},
                                       {4, 1e-80},  // h^4/4 subnormal
                                       {4, 1e-100},
                                       {4, 3.0}});
}

TEST(IntegrateKinds, UniformStepsWhosePowersLeaveTheRangeSingle) {
  check_wide_and_narrow_steps<float>({{2, 1e20},
                                      {2, 1e-19},
                                      {3, 1e14},
                                      {3, 1e-14},
                                      {4, 1e10},
                                      {4, 2e11},
                                      {4, 1e-10},
                                      {4, 1e-12},
                                      {4, 3.0}});
}

// Quadratic splines on cells so wide that the square of an offset overflows,
// with values large enough that every coefficient is a normal number: cell k
// holds Y*(1 + u/w + (u/w)^2) about its point, w the width. The mean-value
// form of pairs inside a piece and of tails, and whole cells, on a listed and
// a uniform partition, knots at the points (type 0) or between them (type 1).
template <typename T>
void check_quadratic_wide_cells(T w, T Y) {
  constexpr int64_t kNx = 5;
  const T row[3] = {Y, Y / w, (Y / w) / w};
  ASSERT_TRUE(std::isnormal(row[2]));
  for (int64_t type : {0, 1})
    for (int64_t xhint : {0, 4}) {
      const int64_t cells = type == 1 ? kNx : kNx - 1;
      std::vector<T> rows;
      for (int64_t i = 0; i < cells; ++i) rows.insert(rows.end(), row, row + 3);
      std::vector<T> listed;
      for (int64_t i = 0; i < kNx; ++i) listed.push_back(static_cast<T>(i) * w);
      const std::vector<T> stored = xhint == 4 ? std::vector<T>{T(0), listed[kNx - 1]} : listed;
      SplineTask<T> s;
      make_rows<T>(s, stored, xhint, kNx, 1, 3, type, rows);
      const std::vector<T> pts = partition_points<T>(stored, xhint == 4, kNx);
      std::vector<Piece> pieces;
      if (type == 0) {
        pieces = cell_pieces<T>(pts, rows.data(), 3);
      } else {
        std::vector<T> knots = {pts[0]};
        // Midpoints (the uniform form rounds apart by no more than the tolerance).
        for (int64_t k = 1; k < kNx; ++k) knots.push_back((pts[k - 1] + pts[k]) * T(0.5));
        knots.push_back(pts[kNx - 1]);
        pieces = knot_pieces<T>(pts, knots, rows.data());
      }
      const T l[3] = {w * T(0.25), w * T(0.5), pts[0]};
      const T r[3] = {w * T(0.75), w * T(2.5), pts[kNx - 1]};
      T out[3];
      ASSERT_EQ(integrate<T>(s.get(), 3, l, r, out), 0);
      for (int m = 0; m < 3; ++m) {
        double magnitude = 0;
        const Mp exact = exact_integral(pieces, static_cast<double>(l[m]),
                                        static_cast<double>(r[m]), &magnitude);
        const std::string where = "type " + std::to_string(type) + ", xhint " +
                                  std::to_string(xhint) + ", pair " + std::to_string(m);
        if (!std::isfinite(out[m])) {
          ADD_FAILURE() << where << ": " << out[m];
          continue;
        }
        EXPECT_LE(error_of(static_cast<double>(out[m]), exact),
                  16 * static_cast<double>(std::numeric_limits<T>::epsilon()) * magnitude)
            << where << ": " << out[m] << " for " << exact.to_double();
      }
    }
}

TEST(IntegrateKinds, QuadraticCellsWhoseOffsetsSquaredOverflowDouble) {
  check_quadratic_wide_cells<double>(1e200, 1e100);
}
TEST(IntegrateKinds, QuadraticCellsWhoseOffsetsSquaredOverflowSingle) {
  check_quadratic_wide_cells<float>(1e20f, 1e10f);
}

}  // namespace
}  // namespace df_test
