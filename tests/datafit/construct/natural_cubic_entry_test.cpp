// Natural cubic construction: the entry's checks in their order, the kernel
// that each table index reaches, and splines known exactly (derived by hand
// and checked with exact rational arithmetic), in both precisions and under
// every storage of the values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "datafit/df_internal.h"
#include "natural_support.h"

namespace {

using namespace nc_test;

template <typename T>
class NaturalEntry : public ::testing::Test {};
using Reals = ::testing::Types<double, float>;
TYPED_TEST_SUITE(NaturalEntry, Reals);

template <typename T>
std::vector<T> as(const std::vector<double>& v) {
  return std::vector<T>(v.begin(), v.end());
}

// ---- The entry's checks --------------------------------------------------------------------
TYPED_TEST(NaturalEntry, ChecksInOrder) {
  using T = TypeParam;
  Built<T> b(listed<T>({0, 1, 2, 3}, {{1, 2, 0, 4}}, 2), kPerFunction);
  DfTask* t = b.task();
  EXPECT_EQ(build_natural<T>(nullptr, nullptr), -1000);
  // Method first, even with too few points and a bad storage hint.
  t->nx = 2;
  t->yhint = 0x40;
  EXPECT_EQ(b.build(nullptr, 1), -1002);
  EXPECT_EQ(b.build(nullptr, 0), -1004);
  t->nx = 3;
  EXPECT_EQ(b.build(nullptr, 0), -1009);
  t->yhint = 0;
  for (int64_t bctype : {0, 3, 4, 8, 16, 32, 65, 128, -1}) {
    t->bctype = bctype;
    EXPECT_EQ(b.build(), -1014) << bctype;
  }
  const T bc[2] = {0, 0};
  for (int64_t bctype : {12, 24, 36, 48}) {
    t->bctype = bctype;
    t->bc = nullptr;
    EXPECT_EQ(b.build(), -1015) << bctype;
    t->bc = bc;
    EXPECT_EQ(b.build(), 0) << bctype;
  }
  // Periodic: values are needed only by spline types 0 and 3; then a
  // missing value array comes before the unequal ends.
  t->bctype = 64;
  t->bc = nullptr;
  for (int64_t type : {0, 1, 2, 3, 4}) {
    t->type = type;
    const int32_t want = type == 0 || type == 3 ? -1015 : type == 1 ? -1011 : -1018;
    EXPECT_EQ(b.build(), want) << "type " << type;
  }
  t->type = 2;
  t->bctype = 1;
  t->bc = nullptr;
  EXPECT_EQ(b.build(), -1500) << "not-a-knot on three points is singular";
  t->nx = 4;
  EXPECT_EQ(b.build(), 0);

  // The decided checks after the entry's own: values, storage, order.
  const void* y0 = t->y[0];
  t->y[0] = nullptr;
  EXPECT_EQ(b.build(), -1008);
  t->y[0] = y0;
  void* c0 = t->coeff[0];
  t->coeff[0] = nullptr;
  EXPECT_EQ(b.build(), -1016);
  t->coeff[0] = c0;
  for (int64_t order : {0, 2, 3, 5}) {
    t->order = order;
    EXPECT_EQ(b.build(), -1010) << order;
  }
  t->order = 4;
  EXPECT_EQ(b.build(), 0);
  EXPECT_TRUE(b.guards_intact());
}

// The spline type must be one of order 4 that evaluation knows (0, 2, 3, 4,
// 5): any other is refused with -1011 before a coefficient is written, as
// interpolating the task would refuse it.
TYPED_TEST(NaturalEntry, SplineTypes) {
  using T = TypeParam;
  for (int64_t type : {1, 6, 7, 8, 9, 1000, -1, 0, 2, 3, 4, 5}) {
    Built<T> b(listed<T>({0, 1, 2, 3}, {{1, 2, 0, 4}}, 2), kPerFunction);
    b.task()->type = type;
    const bool cubic = type == 0 || (type >= 2 && type <= 5);
    EXPECT_EQ(b.build(), cubic ? 0 : -1011) << "type " << type;
    if (!cubic) {
      EXPECT_TRUE(b.untouched(0)) << "type " << type;
    }
  }
}

// A task without values or storage, and one whose indexed entries were never set.
TYPED_TEST(NaturalEntry, MissingArrays) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3};
  TaskHolder empty;
  ASSERT_EQ(Df<T>::new_task(empty.out(), 4, x.data(), 0, 0, nullptr, 0, 1), 0);
  ASSERT_EQ(Df<T>::edit_spline(empty.get(), 4, 2, 2, nullptr, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(build_natural<T>(empty.get(), nullptr), -1008) << "ny 0";

  const std::vector<T> y(8, T(1));
  for (int64_t yhint : {kPerFunction, kByPoint, kIndexed}) {
    TaskHolder h;
    ASSERT_EQ(Df<T>::new_task(h.out(), 4, x.data(), 0, 2, y.data(), yhint, 1), 0);
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 4, 2, 2, nullptr, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(build_natural<T>(h.get(), nullptr), yhint == kIndexed ? -1008 : -1016) << yhint;
    if (yhint == kIndexed) {
      ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 2, 1, y.data() + 4), 0);
    }
    std::vector<T> c(24, T(0));
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 4, 2, 2, nullptr, 0, nullptr, c.data(), 0x80), 0);
    EXPECT_EQ(build_natural<T>(h.get(), nullptr), -1016) << "coefficient entry 1 unset";
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 5, 1, c.data() + 12), 0);
    EXPECT_EQ(build_natural<T>(h.get(), nullptr), 0);
  }
}

// Partitions that would spoil every function are refused before anything is
// written; strictly decreasing ones are accepted.
TYPED_TEST(NaturalEntry, Partitions) {
  using T = TypeParam;
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  const T big = std::numeric_limits<T>::max();
  const T tiny = std::numeric_limits<T>::denorm_min();
  const struct {
    std::vector<T> x;
    bool uniform;
    int32_t status;
    const char* why;
  } cases[] = {
      {{0, 1, 1, 2}, false, -1005, "a zero width"},
      {{0, 1, 3, 2}, false, -1005, "widths of both signs"},
      {{0, 1, nan, 3}, false, -1005, "a NaN point"},
      {{nan, 1, 2, 3}, false, -1005, "a NaN first point"},
      {{0, 1, 2, inf}, false, -1005, "an infinite point"},
      {{-big, 0, T(0.5), big}, false, -1005, "an infinite span"},
      {{0, tiny, 1, 2}, false, -1005, "a width whose reciprocal squared overflows"},
      {{3, 2, T(0.5), 0}, false, 0, "strictly decreasing"},
      {{1, 1}, true, -1005, "equal ends"},
      {{0, nan}, true, -1005, "a NaN end"},
      {{-inf, 1}, true, -1005, "an infinite end"},
      {{-big, big}, true, -1005, "an infinite span"},
      {{3, 0}, true, 0, "decreasing ends"},
  };
  for (const auto& c : cases) {
    for (int slot = 0; slot < 7; ++slot) {
      Problem<T> p;
      p.x = c.x;
      p.uniform = c.uniform;
      p.nx = 4;
      p.y = {{1, 2, 0, 1}, {0, 0, 1, 0}};
      p.bctype = kSlotTypes[slot];
      p.bc = {1, -1};
      for (int64_t yhint : {kPerFunction, kByPoint}) {
        Built<T> b(p, yhint);
        EXPECT_EQ(b.build(), c.status) << c.why << ", slot " << slot;
        if (c.status != 0) {
          EXPECT_TRUE(b.untouched(0) && b.untouched(1)) << c.why;
        }
      }
    }
  }
}

// Sizes the solvers cannot count refuse before anything is allocated. The
// values and the storage were set for 4 points, which the longer partition
// finds first; arrays declared long enough (as the editors would record for
// a caller who had them) reach the solvers' limit.
TYPED_TEST(NaturalEntry, PartitionTooLongForTheSolvers) {
  using T = TypeParam;
  Built<T> b(uniform<T>(0, 1, 4, {{0, 1, 0, 1}}, 2), kPerFunction);
  ASSERT_EQ(qor_df_kernel_iEditVal(b.task(), 14, int64_t{1} << 31), 0);
  const int64_t before = df_test::allocations_made();
  EXPECT_EQ(b.build(), -1008);
  DfTask* t = b.task();
  qor_df::entry_lengths(t->y, t->y_built.entries)[0] = INT64_MAX;
  EXPECT_EQ(b.build(), -1016);
  qor_df::entry_lengths(t->coeff, t->coeff_built.entries)[0] = INT64_MAX;
  EXPECT_EQ(b.build(), -1001);
  EXPECT_EQ(df_test::allocations_made(), before);
  EXPECT_TRUE(b.untouched(0));
}

// ---- Exact splines -------------------------------------------------------------------------
struct ExactCase {
  const char* why;
  bool uniform;
  std::vector<double> x;  // every point, or the two ends
  int64_t nx;
  std::vector<double> y;
  int64_t bctype;
  std::vector<double> bc;
  std::vector<long double> cells;  // c0, c1, c2, c3 of every cell
  // Where they differ: the cells when the values are one array per function
  // (boundary type 1 on a uniform partition); else `cells` for every storage.
  std::vector<long double> by_function = {};
};

using L = long double;
const std::vector<L> kSquare = {0, 0, 1, 0, 1, 2, 1, 0, 4, 4, 1, 0};
const std::vector<L> kFreeSquare = {0, 3 / L(5), 0, 2 / L(5), 1, 9 / L(5), 6 / L(5), 0,
                                   4, 21 / L(5), 6 / L(5), -2 / L(5)};
const std::vector<L> kCube4 = {0, 0, 0, 1, 1, 3, 3, 1, 8, 12, 6, 1};
const std::vector<L> kSine = {0, 1.5, 0, -0.5, 1, 0, -1.5, 0.5, 0, -1.5, 0, 0.5, -1, 0, 1.5, -0.5};

const std::vector<ExactCase>& exact_cases() {
  static const std::vector<ExactCase> cases = {
      {"x 0 1 3 4, not-a-knot: one cubic", false, {0, 1, 3, 4}, 4, {0, 1, 0, 2}, 1, {},
       {0, 5 / L(2), -11 / L(6), 1 / L(3), 1, -1 / L(6), -5 / L(6), 1 / L(3), 0, 1 / L(2),
        7 / L(6), 1 / L(3)}},
      {"x 0 1 3 4, free ends", false, {0, 1, 3, 4}, 4, {0, 1, 0, 2}, 2, {},
       {0, 23 / L(16), 0, -7 / L(16), 1, 1 / L(8), -21 / L(16), 1 / L(2), 0, 7 / L(8),
        27 / L(16), -9 / L(16)}},
      {"x 0 1 3 4, first derivatives 1, -1", false, {0, 1, 3, 4}, 4, {0, 1, 0, 2}, 12, {1, -1},
       {0, 1, 13 / L(14), -13 / L(14), 1, 1 / L(14), -13 / L(7), 11 / L(14), 0, 29 / L(14),
        20 / L(7), -41 / L(14)}},
      {"x 0 1 3 4, second derivatives 1, -1", false, {0, 1, 3, 4}, 4, {0, 1, 0, 2}, 48, {1, -1},
       {0, 55 / L(48), 1 / L(2), -31 / L(48), 1, 5 / L(24), -23 / L(16), 13 / L(24), 0,
        23 / L(24), 29 / L(16), -37 / L(48)}},
      {"x 0 1 3 4, periodic", false, {0, 1, 3, 4}, 4, {0, 1, -1, 0}, 64, {},
       {0, 1.5, 0, -0.5, 1, 0, -1.5, 0.5, -1, 0, 1.5, -0.5}},
      {"three points, first derivatives 0, 0", false, {0, 1, 3}, 3, {0, 1, 0}, 12, {0, 0},
       {0, 0, 9 / L(4), -5 / L(4), 1, 3 / L(4), -3 / L(2), 7 / L(16)}},
      {"three points, first 0, second 0", false, {0, 1, 3}, 3, {0, 1, 0}, 36, {0, 0},
       {0, 0, 45 / L(22), -23 / L(22), 1, 21 / L(22), -12 / L(11), 2 / L(11)}},
      {"x^2, first derivatives", false, {0, 1, 2, 3}, 4, {0, 1, 4, 9}, 12, {0, 6}, kSquare},
      {"x^2, first derivatives, uniform", true, {0, 3}, 4, {0, 1, 4, 9}, 12, {0, 6}, kSquare},
      {"x^2, first then second", false, {0, 1, 2, 3}, 4, {0, 1, 4, 9}, 36, {0, 2}, kSquare},
      {"x^2, first then second, uniform", true, {0, 3}, 4, {0, 1, 4, 9}, 36, {0, 2}, kSquare},
      {"x^2, second then first", false, {0, 1, 2, 3}, 4, {0, 1, 4, 9}, 24, {2, 6}, kSquare},
      {"x^2, second then first, uniform", true, {0, 3}, 4, {0, 1, 4, 9}, 24, {2, 6}, kSquare},
      {"zeros, first derivatives 1, 0", false, {0, 1, 2, 3}, 4, {0, 0, 0, 0}, 12, {1, 0},
       {0, 1, -26 / L(15), 11 / L(15), 0, -4 / L(15), 7 / L(15), -1 / L(5), 0, 1 / L(15),
        -2 / L(15), 1 / L(15)}},
      {"zeros, first 0, second 6, uniform", true, {0, 3}, 4, {0, 0, 0, 0}, 36, {0, 6},
       {0, 0, -3 / L(26), 3 / L(26), 0, 3 / L(26), 3 / L(13), -9 / L(26), 0, -6 / L(13),
        -21 / L(26), 33 / L(26)}},
      {"x^3, not-a-knot", false, {0, 1, 2, 3}, 4, {0, 1, 8, 27}, 1, {}, kCube4},
      // Point by point the uniform ends are not-a-knot, which holds the cubic.
      // One array per function they are 2 s_0 + s_1 = (y_2 - y_0) / 2h and
      // s_2 + 2 s_3 = (y_3 - y_1) / 2h: with the inner rows s = 79/45,
      // 22/45, 913/45, -164/45.
      {"x^3, not-a-knot, uniform", true, {0, 3}, 4, {0, 1, 8, 27}, 1, {}, kCube4,
       {0, 79 / L(45), -1, 11 / L(45), 1, 22 / L(45), -4 / L(15), 61 / L(9), 8, 913 / L(45),
        301 / L(15), -961 / L(45)}},
      // The line: kept point by point; one array per function the end rows
      // 2 s_0 + s_1 = 1 = s_2 + 2 s_3 and the inner rows s_0 + 4 s_1 + s_2 =
      // 6 = s_1 + 4 s_2 + s_3 give s = -1/9, 11/9, 11/9, -1/9.
      {"line, boundary type 1, uniform", true, {0, 3}, 4, {0, 1, 2, 3}, 1, {},
       {0, 1, 0, 0, 1, 1, 0, 0, 2, 1, 0, 0},
       {0, -1 / L(9), 2, -8 / L(9), 1, 11 / L(9), -2 / L(3), 4 / L(9), 2, 11 / L(9), 2 / L(3),
        -8 / L(9)}},
      {"x^3 on 0 1 2, first derivatives", false, {0, 1, 2}, 3, {0, 1, 8}, 12, {0, 12},
       {0, 0, 0, 1, 1, 3, 3, 1}},
      {"x^3 on 0 1 2, first then second, uniform", true, {0, 2}, 3, {0, 1, 8}, 36, {0, 12},
       {0, 0, 0, 1, 1, 3, 3, 1}},
      {"x^3 on 1 2 3, second then first", false, {1, 2, 3}, 3, {1, 8, 27}, 24, {6, 27},
       {1, 3, 3, 1, 8, 12, 6, 1}},
      {"x^3 on 1 2 3, second derivatives, uniform", true, {1, 3}, 3, {1, 8, 27}, 48, {6, 18},
       {1, 3, 3, 1, 8, 12, 6, 1}},
      {"periodic 0 1 0 -1 0", false, {0, 1, 2, 3, 4}, 5, {0, 1, 0, -1, 0}, 64, {}, kSine},
      {"periodic 0 1 0 -1 0, uniform", true, {0, 4}, 5, {0, 1, 0, -1, 0}, 64, {}, kSine},
      {"periodic 0 1 0 -1 -0, uniform", true, {0, 4}, 5, {0, 1, 0, -1, -0.0}, 64, {}, kSine},
      {"periodic, three points, uniform", true, {0, 2}, 3, {0, 1, 0}, 64, {}, {0, 0, 3, -2, 1, 0, -3, 2}},
      {"periodic, three points", false, {0, 1, 2}, 3, {0, 1, 0}, 64, {}, {0, 0, 3, -2, 1, 0, -3, 2}},
      {"free ends, three points, uniform", true, {0, 2}, 3, {0, 1, 0}, 2, {},
       {0, 1.5, 0, -0.5, 1, 0, -1.5, 0.5}},
  };
  return cases;
}

// Each case as the first of two functions, the second being the first plus 7
// (the same spline lifted by 7 under every end condition): every storage of
// the values must keep them apart.
TYPED_TEST(NaturalEntry, ExactSplines) {
  using T = TypeParam;
  const long double tol = 16 * kEps<T>;
  for (const ExactCase& c : exact_cases()) {
    std::vector<double> lifted = c.y;
    for (double& v : lifted) v += 7;
    Problem<T> p;
    p.x = as<T>(c.x);
    p.uniform = c.uniform;
    p.nx = c.nx;
    p.y = {as<T>(c.y), as<T>(lifted)};
    p.bctype = c.bctype;
    p.bc = as<T>(c.bc);
    for (int64_t yhint : kStorages) {
      const std::vector<long double>& cells =
          yhint != kByPoint && !c.by_function.empty() ? c.by_function : c.cells;
      long double scale = 1;
      for (long double v : cells) scale = std::fmax(scale, std::fabs(v));
      Built<T> b(p, yhint);
      ASSERT_EQ(b.build(), 0) << c.why;
      for (int64_t j = 0; j < 2; ++j) {
        const std::vector<T> got = b.cells(j);
        ASSERT_EQ(got.size(), cells.size()) << c.why;
        for (size_t k = 0; k < cells.size(); ++k) {
          const long double want = cells[k] + (j == 1 && k % 4 == 0 ? 7 : 0);
          EXPECT_TRUE(close(got[k], want, tol, scale))
              << c.why << ", storage " << yhint << ", function " << j << ", cell " << k / 4
              << " c" << k % 4 << ": " << static_cast<double>(got[k]) << " for "
              << static_cast<double>(want);
        }
      }
      EXPECT_TRUE(b.guards_intact()) << c.why;
    }
  }
}

// Not-a-knot on three points is singular on both partition kinds, whatever
// the storage on a listed partition and point by point on a uniform one.
// Boundary type 1 on a uniform partition with one array per function has
// the free end's rows, 2 s_0 + s_1 = (y_2 - y_0) / 2h = 0 = s_1 + 2 s_2 with
// s_0 + 4 s_1 + s_2 = 3 (y_2 - y_0) / h = 0 for 0 1 0 on [0, 2]: s = 0, 0, 0,
// the cells (0, 0, 3, -2) and (1, 0, -3, 2); the constant keeps its cells.
TYPED_TEST(NaturalEntry, NotAKnotOnThreePoints) {
  using T = TypeParam;
  const std::vector<T> solved = {0, 0, 3, -2, 1, 0, -3, 2};
  const std::vector<T> constant = {1, 0, 0, 0, 1, 0, 0, 0};
  for (const Problem<T>& p : {listed<T>({0, 1, 3}, {{0, 1, 0}, {1, 1, 1}}, 1),
                              listed<T>({0, T(0.1), T(0.7)}, {{0, 1, 0}, {1, 1, 1}}, 1),
                              uniform<T>(0, 2, 3, {{0, 1, 0}, {1, 1, 1}}, 1)}) {
    for (int64_t yhint : kStorages) {
      const bool regular = p.uniform && yhint != kByPoint;
      Built<T> b(p, yhint);
      if (regular) {
        EXPECT_EQ(b.build(), 0) << yhint;
        EXPECT_TRUE(df_test::same_bits(b.cells(0), solved)) << yhint;
        EXPECT_TRUE(df_test::same_bits(b.cells(1), constant)) << yhint;
        EXPECT_TRUE(b.guards_intact());
      } else {
        EXPECT_EQ(b.build(), -1500) << yhint;
        EXPECT_TRUE(b.untouched(0) && b.untouched(1));
      }
    }
    Problem<T> one = p;
    one.y.resize(1);
    Built<T> b(one, kPerFunction);
    if (p.uniform) {
      EXPECT_EQ(b.build(), 0) << "one function";
      EXPECT_TRUE(df_test::same_bits(b.cells(0), solved)) << "one function";
    } else {
      EXPECT_EQ(b.build(), -1500) << "one function";
      EXPECT_TRUE(b.untouched(0));
    }
  }
}

// The same equally spaced points as the two ends of a uniform partition and
// listed one by one (-1 to 3 in steps of 1/2, exact in both precisions): the
// splines agree up to rounding under every boundary type and storage, except
// boundary type 1 with one array per function, whose uniform end rows are
// not the not-a-knot rows of the listed partition.
TYPED_TEST(NaturalEntry, UniformAgainstListedPoints) {
  using T = TypeParam;
  const int64_t nx = 9;
  std::vector<T> points;
  for (int64_t i = 0; i < nx; ++i) points.push_back(T(-1) + static_cast<T>(i) * T(0.5));
  std::mt19937_64 rng(5);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<std::vector<T>> y(2);
  for (auto& f : y) {
    for (int64_t i = 0; i < nx; ++i) f.push_back(static_cast<T>(g(rng)));
    f[nx - 1] = f[0];  // periodic data serve every type
  }
  for (int slot = 0; slot < 7; ++slot) {
    const int64_t type = kSlotTypes[slot];
    const std::vector<T> bc =
        slot >= 2 && slot <= 5 ? std::vector<T>{T(0.75), T(-1.5)} : std::vector<T>{};
    for (int64_t yhint : kStorages) {
      Built<T> u(uniform<T>(-1, 3, nx, y, type, bc), yhint);
      Built<T> l(listed<T>(points, y, type, bc), yhint);
      ASSERT_EQ(u.build(), 0);
      ASSERT_EQ(l.build(), 0);
      const std::vector<T> a = u.all_cells(), b = l.all_cells();
      long double scale = 1, diff = 0;
      for (size_t k = 0; k < a.size(); ++k) {
        scale = std::fmax(scale, std::fabs(static_cast<long double>(b[k])));
        diff = std::fmax(diff, std::fabs(static_cast<long double>(a[k]) - b[k]));
      }
      if (slot == 0 && yhint != kByPoint) {
        EXPECT_GT(diff / scale, 1e-2) << "storage " << yhint;
      } else {
        EXPECT_LE(diff / scale, 64 * kEps<T>) << "slot " << slot << ", storage " << yhint;
      }
    }
  }
}

// The table index (0x20 ? 0 : 14) + (uniform ? 7 : 0) + slot: each example
// builds the spline of its slot on its partition kind and storage.
TYPED_TEST(NaturalEntry, TableIndexExamples) {
  using T = TypeParam;
  const std::vector<T> square = {0, 1, 4, 9};
  const struct {
    int index;
    int64_t yhint;
    bool uniform;
    int64_t bctype;
    std::vector<T> bc;
    std::vector<long double> cells;
  } cases[] = {
      {17, kPerFunction10, false, 36, {0, 2}, kSquare},
      {11, kByPoint, true, 24, {2, 6}, kSquare},
      // Free ends on x^2: slopes 3/5, 9/5, 21/5, 27/5 by exact elimination.
      {22, kPerFunction10, true, 2, {}, kFreeSquare},
      {8, kByPoint, true, 2, {}, kFreeSquare},
  };
  for (const auto& c : cases) {
    const Problem<T> p = c.uniform ? uniform<T>(0, 3, 4, {square}, c.bctype, c.bc)
                                   : listed<T>({0, 1, 2, 3}, {square}, c.bctype, c.bc);
    Built<T> b(p, c.yhint);
    ASSERT_EQ(b.build(), 0) << "entry " << c.index;
    const std::vector<T> got = b.cells(0);
    for (size_t k = 0; k < c.cells.size(); ++k)
      EXPECT_TRUE(close(got[k], c.cells[k], 16 * kEps<T>, 10))
          << "entry " << c.index << " coefficient " << k << ": " << static_cast<double>(got[k]);
  }
}

}  // namespace
