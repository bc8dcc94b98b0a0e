// Linear and quadratic construction: the entries' checks, linear rows against
// GSL, the quadratic spline of type 0 through its defining properties, and
// the type-1 quadratic against exact rationals and SciPy's interpolating
// B-splines with the same knots and end conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(QOR_HAVE_GSL)
#include <gsl/gsl_interp.h>
#endif

#include "datafit/df_internal.h"
#include "df_reference_tables.h"
#include "df_test_support.h"
#include "tests/support/error_measure.h"

namespace {

using df_test::Df;
using df_test::TaskHolder;

// Each TYPED_TEST on this fixture is compiled and run once for every type in df_test::Reals.
// Expected values that depend on precision must therefore be chosen from T, which the tests do
// through sizeof(T), and literals need T(...) wherever the arithmetic is compared bit for bit.
template <typename T>
class Construct : public df_test::AllocationsDisarmed<T> {};
TYPED_TEST_SUITE(Construct, df_test::Reals);

template <typename T>
constexpr T kNaN = std::numeric_limits<T>::quiet_NaN();

// A task with coefficient storage for `order` coefficients per cell.
template <typename T>
struct Spline {
  TaskHolder task;
  // These vectors own the arrays that the task points into, so the Spline must stay in place and
  // alive while its task is used. Changing one of them in a way that reallocates would leave the
  // task with a stale pointer; conditions() replaces bc and ic and their pointers together for
  // that reason.
  std::vector<T> x, y, bc, ic;
  df_test::Guarded<T> coeff;
  int64_t nx, ny;
  // With nx_in left at -1 the number of points is the length of xs. A uniform partition passes
  // just its two ends, so it must give nx_in as well, unless it really has two points.
  Spline(const std::vector<T>& xs, int64_t xhint, const std::vector<T>& ys, int64_t functions,
         int64_t yhint, int64_t order, int64_t type, int64_t nx_in = -1)
      : x(xs),
        y(ys),
        coeff(0),
        nx(nx_in < 0 ? static_cast<int64_t>(xs.size()) : nx_in),
        ny(functions) {
    // Type 1 stores one row per data point and the other types one row per cell. With nx = 4,
    // order 3 and one function that makes 12 coefficients for type 1 and 9 for type 0. The linear
    // tests use type 0 and so get nx - 1 rows.
    const int64_t cells = type == 1 ? nx : nx - 1;
    // The value -777 marks a coefficient nobody has written. Tests of refused calls compare the
    // whole storage with it, so a new test should avoid data that could produce -777 as a genuine
    // result.
    coeff = df_test::Guarded<T>(static_cast<size_t>(cells * order * ny), T(-777));
    EXPECT_EQ(Df<T>::new_task(task.out(), nx, x.data(), xhint, ny, y.data(), yhint, 1), 0);
    EXPECT_EQ(Df<T>::edit_spline(task.get(), order, type, 0, nullptr, 0, nullptr, coeff.data(), 0),
              0);
  }
  // Conditions, kept alive here, written straight into the record so that
  // combinations the editors refuse can be tried too.
  void conditions(int64_t bctype, std::vector<T> b, int64_t ictype, std::vector<T> i) {
    // The arguments are moved into the members before their addresses are taken, because the
    // pointers must refer to storage that outlives this call. An empty list becomes a null
    // pointer, which is how the tests present a task without boundary values or without knots.
    bc = std::move(b);
    ic = std::move(i);
    DfTask* t = task.get();
    t->bctype = bctype;
    t->ictype = ictype;
    t->bc = bc.empty() ? nullptr : bc.data();
    t->ic = ic.empty() ? nullptr : ic.data();
  }
  // Coefficients are stored function after function whatever the layout of y, so function j is one
  // contiguous slice. The caller passes rows times order: 2 * (nx - 1) for linear, 3 * (nx - 1)
  // for the type-0 quadratic and 3 * nx for type 1.
  std::vector<T> function(int64_t j, int64_t per_function) const {
    std::vector<T> out(coeff.data() + j * per_function, coeff.data() + (j + 1) * per_function);
    return out;
  }
};

// ---- The entries ----------------------------------------------------------------------------
TYPED_TEST(Construct, EntryChecksInOrder) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3}, y = {1, 2, 0, 4};
  // The task declares order 3, which the linear entry refuses with -1010 when nothing else is
  // wrong. Getting -1002 and then -1009 from it below therefore also shows that the method and the
  // storage hint are checked ahead of the order.
  Spline<T> s(x, 0, y, 1, 0, 3, 0);
  DfTask* t = s.task.get();
  EXPECT_EQ(Df<T>::linear(t, 1), -1002) << "the method first";
  t->yhint = 0x40;  // no editor sets this; the entries check it all the same
  EXPECT_EQ(Df<T>::linear(t, 1), -1002);
  EXPECT_EQ(Df<T>::linear(t, 0), -1009);
  EXPECT_EQ(Df<T>::quadratic(t, 0), -1009) << "whatever the spline type";
  // Type 2 is unsupported here, yet the call must still answer -1009 while the storage hint is
  // bad. Once yhint is put back to 0 the same task gives -1002, which fixes the order of those two
  // checks.
  t->type = 2;
  EXPECT_EQ(Df<T>::quadratic(t, 0), -1009);
  t->yhint = 0;
  EXPECT_EQ(Df<T>::quadratic(t, 0), -1002) << "type 2";
  t->type = 0;
  EXPECT_EQ(Df<T>::quadratic(t, 0), -1014) << "type 0 needs bctype 128";
  s.conditions(12, {1, 2}, 0, {});
  EXPECT_EQ(Df<T>::quadratic(t, 0), -1014);
  // The boundary type is now the right one but bc is null, so the status moves from -1014 to
  // -1015: the kind of condition is judged before its values.
  s.conditions(128, {}, 0, {});
  EXPECT_EQ(Df<T>::quadratic(t, 0), -1015);
  s.conditions(128, {T(1.5)}, 9, {5, 6});
  EXPECT_EQ(Df<T>::quadratic(t, 5), 0) << "any method; ictype not looked at";
  // Type 1.
  t->type = 1;
  // A type-1 task must carry bit 0x8 in ictype even when it lists no knots. Here ictype is 4 and
  // the boundary type 24 is a valid one, so the missing bit is what gives -1012.
  s.conditions(24, {1, 1}, 4, {});
  EXPECT_EQ(Df<T>::quadratic(t, 0), -1012) << "bit 0x8 before the boundary type";
  // The accepted types are 12, 24, 36 and 48, each joining one left condition with one right
  // condition. Bits 4 and 16 set the slope and the second derivative at the left end, bits 8 and
  // 32 the same at the right: 36 is 4 + 32, a left slope and a right second derivative. The single
  // bits 4, 8, 16 and 32 are refused because they leave one end open.
  for (int64_t bctype : {0, 4, 8, 16, 32, 65, 128, 1, 2, 64}) {
    s.conditions(bctype, {1, 1}, 8, {});
    EXPECT_EQ(Df<T>::quadratic(t, 0), -1014) << bctype;
  }
  s.conditions(24, {}, 8, {});
  EXPECT_EQ(Df<T>::quadratic(t, 0), -1015);
}

// The uniform partition is bit 0x4 of the hint alone; storage hints 0, 0x10
// and 0x80 select the same kernels.
TYPED_TEST(Construct, KernelSelection) {
  using T = TypeParam;
  // The points are unevenly spaced on purpose. If a hint wrongly chose the uniform kernel, x[0]
  // and x[1] would be taken for the two ends and the slopes would change visibly.
  const std::vector<T> x = {0, T(0.5), 2, 3, T(3.25)}, y = {1, 2, 0, 4, 3};
  std::vector<std::vector<T>> rows;
  for (int64_t xhint : {0, 1, 2}) {
    for (int64_t yhint : {0, 0x10, 0x80}) {
      Spline<T> s(x, xhint, y, 1, yhint, 2, 0);
      ASSERT_EQ(Df<T>::linear(s.task.get()), 0);
      rows.push_back(s.coeff.values());
    }
  }
  for (const auto& r : rows) EXPECT_TRUE(df_test::same_bits(r, rows[0]));
  // Index 3 is the slope of the second cell, (0 - 2) / (2 - 0.5) = -4/3. Reading 0 and 0.5 as the
  // ends of a uniform partition of five points would give a step of 0.125 and a slope of -16.
  EXPECT_EQ(rows[0][3], (y[2] - y[1]) / (x[2] - x[1])) << "the general kernel read x[1] and x[2]";
}

// ---- Linear -----------------------------------------------------------------------------------
TYPED_TEST(Construct, LinearRows) {
  using T = TypeParam;
  for (int64_t nx : {2, 3, 2049, 2050}) {
    std::vector<T> x(nx), y(nx * 3);
    // The sine term shifts neighbouring points by less than 0.1 relative to each other, against a
    // spacing of 0.75, so the points still rise strictly and the partition is accepted while its
    // cells differ in width.
    for (int64_t i = 0; i < nx; ++i) x[i] = static_cast<T>(i) * T(0.75) + T(std::sin(i) * 0.1);
    for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<T>(std::cos(0.3 * i) * 5);
    for (int64_t yhint : {0, 0x20}) {
      Spline<T> s(x, 0, y, 3, yhint, 2, 0);
      ASSERT_EQ(Df<T>::linear(s.task.get()), 0);
      EXPECT_TRUE(s.coeff.intact());
      for (int64_t j = 0; j < 3; ++j) {
        const std::vector<T> c = s.function(j, 2 * (nx - 1));
        for (int64_t i = 0; i + 1 < nx; ++i) {
          // With yhint 0x20 the values of all three functions at one point lie together, at y[i *
          // 3 + j]. Otherwise each function occupies its own run of nx values. The coefficients
          // being checked have the same layout in both cases.
          const T v0 = yhint == 0x20 ? y[i * 3 + j] : y[j * nx + i];
          const T v1 = yhint == 0x20 ? y[(i + 1) * 3 + j] : y[j * nx + i + 1];
          ASSERT_EQ(df_test::bits(c[2 * i]), df_test::bits(v0));
          // The comparison is on bits, so the slope must come from one division of the two
          // differences. A kernel that multiplied by a rounded reciprocal of the width could
          // differ in the last bit and fail here.
          ASSERT_EQ(df_test::bits(c[2 * i + 1]), df_test::bits((v1 - v0) / (x[i + 1] - x[i])))
              << nx << " " << i;
        }
      }
    }
  }
}

TYPED_TEST(Construct, LinearUniform) {
  using T = TypeParam;
  const int64_t nx = 2500;
  const std::vector<T> ends = {T(-1), T(4)};
  std::vector<T> y(nx);
  for (int64_t i = 0; i < nx; ++i) y[i] = static_cast<T>(i % 7) - T(0.5) * static_cast<T>(i % 3);
  Spline<T> s(ends, 4, y, 1, 0, 2, 0, nx);
  ASSERT_EQ(Df<T>::linear(s.task.get()), 0);
  // On a uniform partition the reciprocal step is formed once, here 2499 / 5, and each difference
  // is multiplied by it. The expected value has to follow the same order of operations, since the
  // slopes are compared bit for bit.
  const T r = static_cast<T>(nx - 1) / (ends[1] - ends[0]);
  for (int64_t i = 0; i + 1 < nx; ++i) {
    ASSERT_EQ(df_test::bits(s.coeff[2 * i]), df_test::bits(y[i]));
    ASSERT_EQ(df_test::bits(s.coeff[2 * i + 1]), df_test::bits((y[i + 1] - y[i]) * r));
  }
  // Two points: one division, then the product.
  Spline<T> two({0, 3}, 4, {1, 2}, 1, 0, 2, 0);
  ASSERT_EQ(Df<T>::linear(two.task.get()), 0);
  // With nx = 2 the factor is (2 - 1) / (3 - 0), that is 1/3 rounded to T, and the slope is 1
  // times that. Exact equality holds because the expectation rounds at the same places.
  EXPECT_EQ(two.coeff[1], (T(2) - T(1)) * (T(1) / T(3)));
}

TYPED_TEST(Construct, LinearSpecialValues) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 3, 4}, y = {kNaN<T>, T(-0.0), 1, 5};
  Spline<T> s(x, 0, y, 1, 0, 2, 0);
  ASSERT_EQ(Df<T>::linear(s.task.get()), 0);
  // Bits are compared because NaN is unequal to itself and -0.0 equals 0.0, so an ordinary
  // comparison would fail for the first and could not tell a lost sign for the second. The NaN
  // spoils the slope of its own cell alone: the next two are (1 - 0) / 2 = 0.5 and (5 - 1) / 1 =
  // 4.
  EXPECT_EQ(df_test::bits(s.coeff[0]), df_test::bits(kNaN<T>)) << "the NaN value copied";
  EXPECT_EQ(df_test::bits(s.coeff[2]), df_test::bits(T(-0.0)));
  EXPECT_TRUE(std::isnan(s.coeff[1]));
  EXPECT_EQ(s.coeff[3], T(0.5));
  EXPECT_EQ(s.coeff[5], T(4));
  // Equal points are refused, like every partition that does not run one way.
  Spline<T> equal({0, 1, 1, 2}, 0, y, 1, 0, 2, 0);
  EXPECT_EQ(Df<T>::linear(equal.task.get()), -1005);
  EXPECT_EQ(equal.coeff.values(), std::vector<T>(6, T(-777)));
}

// The order of the task must be the family's: the kernels write two (linear)
// or three (quadratic) coefficients per cell, and the storage was laid out by
// the order the task declares. Any other order is refused with -1010 before a
// coefficient is written, with one function as with several.
TYPED_TEST(Construct, OrderOfTheFamily) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 3, 4, 7};
  const struct {
    const char* family;
    int64_t type, order;
    int32_t status;
  } cases[] = {
      {"linear", 0, 2, 0},    {"linear", 0, 1, -1010},    {"linear", 0, 0, -1010},
      {"linear", 0, 3, -1010}, {"linear", 0, 4, -1010},   {"quadratic", 0, 3, 0},
      {"quadratic", 0, 2, -1010}, {"quadratic", 0, 4, -1010}, {"quadratic", 1, 3, 0},
      {"quadratic", 1, 2, -1010}, {"quadratic", 1, 1, -1010}, {"quadratic", 1, 4, -1010},
  };
  for (const auto& c : cases) {
    for (int64_t ny : {1, 2}) {
      std::vector<T> y(static_cast<size_t>(5 * ny));
      for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<T>(i % 4) - T(1);
      Spline<T> s(x, 0, y, ny, 0, c.order, c.type);
      const bool linear = c.family[0] == 'l';
      // Both quadratic types get valid boundary values, and type 1 gets its ictype bit, so that a
      // refusal can come from nothing but the order.
      if (!linear && c.type == 0) s.conditions(128, {T(0.5)}, 0, {});
      if (!linear && c.type == 1) s.conditions(48, {T(0), T(0)}, 8, {});
      const int32_t status = linear ? Df<T>::linear(s.task.get()) : Df<T>::quadratic(s.task.get());
      EXPECT_EQ(status, c.status) << c.family << " type " << c.type << " order " << c.order
                                  << ", ny " << ny;
      // Storage is sized by the declared order, so writing with the family's own count would run
      // past it. For a type-1 quadratic with order 1 and one function there are 5 slots, while the
      // kernel would write 15 values. The guards catch such a write even if the status is right.
      EXPECT_TRUE(s.coeff.intact()) << c.family << " type " << c.type << " order " << c.order;
      if (c.status != 0) {
        EXPECT_EQ(s.coeff.values(), std::vector<T>(s.coeff.size(), T(-777)))
            << c.family << " type " << c.type << " order " << c.order << ", ny " << ny;
      }
    }
  }
}

// ---- The partition every construction accepts -------------------------------------------
// Every construction entry of one precision, with what its task needs.
template <typename T>
struct Construction {
  const char* name;
  int64_t order, type, bctype, ictype;
  std::vector<T> bc;
  bool inner_ic;  // n - 2 internal-condition values (Hermite, default)
  // All eight entries share this signature, which lets one loop drive them. Both precisions of a
  // family have the same pointer type, so constructions() can pick between them with a run-time
  // test on sizeof(T).
  int32_t (*entry)(const DfTask*, int64_t, int64_t, const ThreadingServiceTable*);
};
template <typename T>
std::vector<Construction<T>> constructions() {
  const bool d = sizeof(T) == 8;
  return {
      {"linear", 2, 0, 0, 0, {}, false,
       d ? &qor_df_kernel_dDFLinearSpline1D : &qor_df_kernel_sDFLinearSpline1D},
      {"quadratic type 0", 3, 0, 128, 0, {T(0.5)}, false,
       d ? &qor_df_kernel_dDFQuadraticSpline1D : &qor_df_kernel_sDFQuadraticSpline1D},
      {"quadratic type 1", 3, 1, 48, 8, {T(0), T(0)}, false,
       d ? &qor_df_kernel_dDFQuadraticSpline1D : &qor_df_kernel_sDFQuadraticSpline1D},
      {"natural cubic", 4, 2, 2, 0, {}, false,
       d ? &qor_df_kernel_dDFNaturalCubicSpline1D : &qor_df_kernel_sDFNaturalCubicSpline1D},
      {"Akima", 4, 5, 2, 0, {}, false,
       d ? &qor_df_kernel_dDFAkimaCubicSpline1D : &qor_df_kernel_sDFAkimaCubicSpline1D},
      {"Bessel", 4, 4, 2, 0, {}, false,
       d ? &qor_df_kernel_dDFBesselCubicSpline1D : &qor_df_kernel_sDFBesselCubicSpline1D},
      {"Hermite", 4, 3, 2, 1, {}, true,
       d ? &qor_df_kernel_dDFHermiteCubicSpline1D : &qor_df_kernel_sDFHermiteCubicSpline1D},
      {"default cubic", 4, 0, 2, 1, {}, true,
       d ? &qor_df_kernel_dDFDefaultCubicSpline1D : &qor_df_kernel_sDFDefaultCubicSpline1D},
  };
}

// The least w > 0 whose (1/w)^2 is finite in T, found by walking down from
// the square root of the reciprocal of the largest value one step at a time.
template <typename T>
T least_usable_width() {
  const T largest = std::numeric_limits<T>::max();
  auto usable = [&](T w) {
    // The reciprocal is rounded to T before it is squared, so the limit found is the one for this
    // order of operations. An overflow gives infinity, which is not <= largest, and the width
    // counts as unusable.
    const T r = T(1) / w;
    return r * r <= largest;
  };
  // The start is near 7.46e-155 in double and 5.42e-20 in float. Rounding may put it on either
  // side of the limit, so the first loop climbs until the width is usable and the second descends
  // while the next smaller one still is.
  T w = static_cast<T>(1.0L / std::sqrt(static_cast<long double>(largest)));
  while (!usable(w)) w = std::nextafter(w, std::numeric_limits<T>::infinity());
  while (usable(std::nextafter(w, T(0)))) w = std::nextafter(w, T(0));
  return w;
}

// One rule for all: the points run strictly one way, ascending or descending,
// between finite ends, and no cell is so narrow that its squared reciprocal
// width overflows; a uniform partition's two ends and step likewise. Any
// other partition is refused with -1005 and no coefficient is written.
TYPED_TEST(Construct, OnePartitionRuleForEveryConstruction) {
  using T = TypeParam;
  const T nan = kNaN<T>, inf = std::numeric_limits<T>::infinity();
  const T big = std::numeric_limits<T>::max();
  const T narrowest = least_usable_width<T>();
  // This is the very next representable value below the limit, so the table tests both sides of
  // the rule one step apart. The narrow cells start at 0, which makes their width exactly this
  // number with no rounding in the subtraction.
  const T too_narrow = std::nextafter(narrowest, T(0));
  const int64_t n = 6;
  // Each row changes one property of a partition that would otherwise be accepted. In the rows
  // from -big to big the ends are finite but their difference overflows, and the uniform row
  // ending at too_narrow has a step of about a fifth of that width.
  const struct {
    std::vector<T> x;
    bool uniform;
    int32_t status;
    const char* why;
  } partitions[] = {
      {{0, 1, 2, T(3.5), 4, 5}, false, 0, "ascending"},
      {{5, 4, T(2.5), 2, 1, 0}, false, 0, "descending"},
      {{0, narrowest, 1, 2, 3, 4}, false, 0, "the narrowest usable cell"},
      {{0, 1, 1, 2, 3, 4}, false, -1005, "a repeated point"},
      {{0, 1, 2, 3, 4, 4}, false, -1005, "a repeated last point"},
      {{0, 2, 1, 3, 4, 5}, false, -1005, "unsorted"},
      {{5, 4, 3, 4, 1, 0}, false, -1005, "a change of direction"},
      {{0, too_narrow, 1, 2, 3, 4}, false, -1005, "a cell too narrow"},
      {{0, 1, nan, 3, 4, 5}, false, -1005, "a NaN point"},
      {{nan, 1, 2, 3, 4, 5}, false, -1005, "a NaN first point"},
      {{0, 1, 2, 3, 4, inf}, false, -1005, "an infinite point"},
      {{-big, 0, 1, 2, 3, big}, false, -1005, "an infinite span"},
      {{0, 5}, true, 0, "uniform, ascending"},
      {{5, 0}, true, 0, "uniform, descending"},
      {{1, 1}, true, -1005, "uniform, equal ends"},
      {{0, nan}, true, -1005, "uniform, a NaN end"},
      {{-inf, 1}, true, -1005, "uniform, an infinite end"},
      {{-big, big}, true, -1005, "uniform, an infinite span"},
      {{0, too_narrow}, true, -1005, "uniform, a step too narrow"},
  };
  const std::vector<T> y = {1, 2, 0, T(0.5), 3, 1};
  // Six points have four inner ones, so this list fits the constructions that take n - 2 internal
  // values. The others are given a null pointer below.
  const std::vector<T> ic = {T(0.25), T(-1), T(2), T(0.5)};
  for (const Construction<T>& c : constructions<T>()) {
    for (const auto& part : partitions) {
      std::vector<T> x = part.x;
      TaskHolder task;
      ASSERT_EQ(Df<T>::new_task(task.out(), n, x.data(), part.uniform ? 4 : 0, 1, y.data(), 0, 1),
                0);
      // The order is tested along with the type because a type number is not tied to a row count
      // by itself in this table. The type-1 quadratic needs 6 * 3 = 18 coefficients here, type 0
      // needs 5 * 3 = 15 and the cubics 5 * 4 = 20.
      const int64_t cells = c.type == 1 && c.order == 3 ? n : n - 1;
      df_test::Guarded<T> coeff(static_cast<size_t>(cells * c.order), T(-777));
      ASSERT_EQ(Df<T>::edit_spline(task.get(), c.order, c.type, 0, nullptr, 0, nullptr,
                                   coeff.data(), 0),
                0);
      DfTask* t = task.get();
      t->bctype = c.bctype;
      t->bc = c.bc.empty() ? nullptr : c.bc.data();
      t->ictype = c.ictype;
      t->ic = c.inner_ic ? ic.data() : nullptr;
      // For accepted partitions the status and the guards are checked but not the coefficients,
      // whose values are covered by the tests of each family. For refused ones the storage must
      // also still hold the marker throughout.
      EXPECT_EQ(c.entry(t, 0, 0, nullptr), part.status) << c.name << ": " << part.why;
      EXPECT_TRUE(coeff.intact()) << c.name << ": " << part.why;
      if (part.status != 0) {
        EXPECT_EQ(coeff.values(), std::vector<T>(coeff.size(), T(-777)))
            << c.name << ": " << part.why;
      }
    }
  }
}

#if defined(QOR_HAVE_GSL)
// GSL's linear interpolation through the same points: the value at each
// point and the slope inside each cell.
TEST(ConstructGsl, LinearMatchesGsl) {
  const int n = 40;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    // The gaps are 0.39 four times and then 0.29, when i % 5 falls back to 0, so the points rise
    // strictly without being uniform.
    x[i] = i * 0.37 + 0.02 * (i % 5);
    y[i] = std::sin(x[i]) * 3;
  }
  Spline<double> s(x, 0, y, 1, 0, 2, 0);
  ASSERT_EQ(Df<double>::linear(s.task.get()), 0);
  gsl_interp* g = gsl_interp_alloc(gsl_interp_linear, n);
  gsl_interp_init(g, x.data(), y.data(), n);
  for (int i = 0; i + 1 < n; ++i) {
    // Slopes are compared at the middle of a cell because the interpolant has a corner at each
    // data point, where the derivative depends on which neighbouring cell is chosen.
    const double mid = (x[i] + x[i + 1]) / 2;
    EXPECT_EQ(s.coeff[2 * i], gsl_interp_eval(g, x.data(), y.data(), x[i], nullptr));
    EXPECT_NEAR(s.coeff[2 * i + 1], gsl_interp_eval_deriv(g, x.data(), y.data(), mid, nullptr),
                1e-13 * std::fabs(s.coeff[2 * i + 1]) + 1e-15);
    EXPECT_NEAR(s.coeff[2 * i] + s.coeff[2 * i + 1] * (mid - x[i]),
                gsl_interp_eval(g, x.data(), y.data(), mid, nullptr), 1e-14);
  }
  gsl_interp_free(g);
}
#endif

// ---- Quadratic, type 0
// ---------------------------------------------------------------------------
template <typename T>
T tolerance() {
  // This is a base value that callers multiply by 10, 50 or 100 to suit the quantity compared. The
  // single-precision figure is much looser because the type-0 recurrence carries rounding from
  // cell to cell.
  return sizeof(T) == sizeof(double) ? T(1e-12) : T(2e-4);
}

// On every cell the parabola takes the values at both ends and bc[0] (or the
// recurrence's w_k) at the midpoint; the slope is continuous at the inner
// points. A quadratic p with bc[0] = p(first midpoint) is reproduced.
TYPED_TEST(Construct, Quadratic0ReproducesQuadratics) {
  using T = TypeParam;
  auto p = [](double z) { return 1.5 - 0.75 * z + 0.375 * z * z; };
  // Around a point x_k the polynomial is p(x_k) + p'(x_k) t + 0.375 t^2, so the three coefficients
  // of each cell can be compared directly with p, this derivative and 0.375.
  auto dp = [](double z) { return -0.75 + 0.75 * z; };
  for (bool uniform : {false, true}) {
    for (int64_t yhint : {0, 0x20}) {
      const int64_t nx = 9;
      std::vector<T> x(nx), y(2 * nx);
      for (int64_t i = 0; i < nx; ++i)
        x[i] = uniform ? T(-2) + static_cast<T>(i) * T(0.5)
                       : static_cast<T>(-2 + i * 0.5 + 0.1 * (i % 3));
      for (int64_t i = 0; i < nx; ++i) {
        // Both functions receive the same values because one bc[0] serves every function of the
        // task. With different data the midpoint value would match the polynomial of one of them
        // and the other would not be reproduced.
        const T v = static_cast<T>(p(x[i]));
        y[yhint == 0x20 ? 2 * i : i] = v;
        y[yhint == 0x20 ? 2 * i + 1 : nx + i] = v;
      }
      const std::vector<T> stored = uniform ? std::vector<T>{x.front(), x.back()} : x;
      Spline<T> s(stored, uniform ? 4 : 0, y, 2, yhint, 3, 0, nx);
      // The midpoint value decides the whole spline, since each later cell follows from slope
      // continuity. On the uniform partition the first midpoint is -1.75 and p there is 3.9609375.
      s.conditions(128, {static_cast<T>(p((x[0] + x[1]) / 2.0))}, 0, {});
      ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0);
      EXPECT_TRUE(s.coeff.intact());
      for (int64_t j = 0; j < 2; ++j) {
        const std::vector<T> c = s.function(j, 3 * (nx - 1));
        for (int64_t k = 0; k + 1 < nx; ++k) {
          EXPECT_EQ(c[3 * k], static_cast<T>(p(x[k])));
          EXPECT_NEAR(c[3 * k + 1], dp(x[k]), tolerance<T>() * 10) << k;
          EXPECT_NEAR(c[3 * k + 2], 0.375, tolerance<T>() * 10) << k;
        }
      }
    }
  }
}

TYPED_TEST(Construct, Quadratic0Properties) {
  using T = TypeParam;
  {
    // Two points: the parabola through the ends and the midpoint value.
    Spline<T> s({1, 3}, 0, {2, 6}, 1, 0, 3, 0);
    s.conditions(128, {4}, 0, {});
    ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0);
    EXPECT_EQ(s.coeff[0], 2);
    EXPECT_EQ(s.coeff[1], 2) << "bc[0] on the chord: the chord's slope";
    EXPECT_EQ(s.coeff[2], 0);
    // Raising the midpoint value to 5 gives the equations a + b = 3 and 2a + 4b = 4 for the slope
    // a and the curvature term b, so a = 4 and b = -1. The checks evaluate the parabola at offsets
    // 1 and 2 and expect 5 and 6.
    s.conditions(128, {5}, 0, {});
    ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0);
    EXPECT_NEAR(s.coeff[0] + s.coeff[1] + s.coeff[2], 5, 1e-6) << "the midpoint value";
    EXPECT_NEAR(s.coeff[0] + s.coeff[1] * 2 + s.coeff[2] * 4, 6, 1e-6);
  }
  // Continuity of the slope, and bc[0] + delta shifting w_k by
  // delta (-1)^k h_k / h_0.
  const std::vector<T> x = {0, T(0.5), T(1.75), 2, 3, T(4.5)}, y = {1, 3, 2, T(2.5), 0, 1};
  const int64_t nx = 6;
  Spline<T> a(x, 0, y, 1, 0, 3, 0), b(x, 0, y, 1, 0, 3, 0);
  a.conditions(128, {2}, 0, {});
  b.conditions(128, {T(2.25)}, 0, {});
  ASSERT_EQ(Df<T>::quadratic(a.task.get()), 0);
  ASSERT_EQ(Df<T>::quadratic(b.task.get()), 0);
  for (int64_t k = 0; k + 1 < nx; ++k) {
    const double h = x[k + 1] - x[k];
    auto value = [&](const Spline<T>& s, double t) {
      return s.coeff[3 * k] + s.coeff[3 * k + 1] * t + s.coeff[3 * k + 2] * t * t;
    };
    EXPECT_NEAR(value(a, h), y[k + 1], 50 * tolerance<T>());
    const double shift = value(b, h / 2) - value(a, h / 2);
    // A cell's parabola has end slopes (4w - 3y0 - y1) / h and (y0 + 3y1 - 4w) / h, with w its
    // midpoint value. Equal slopes at a shared point mean a change d in one midpoint becomes -d
    // times the ratio of widths in the next. In the second cell that is -0.25 * 1.25 / 0.5 =
    // -0.625.
    EXPECT_NEAR(shift, 0.25 * ((k % 2) ? -1 : 1) * h / (x[1] - x[0]), 50 * tolerance<T>()) << k;
    // The last cell has no right neighbour, so the slope comparison stops one cell earlier. Index
    // 3 * k + 4 is the slope coefficient of cell k + 1.
    if (k + 2 < nx) {
      const double left = a.coeff[3 * k + 1] + 2 * a.coeff[3 * k + 2] * h;
      EXPECT_NEAR(left, a.coeff[3 * k + 4], 100 * tolerance<T>()) << "slope at x_" << k + 1;
    }
  }
}

TYPED_TEST(Construct, Quadratic0WorkArray) {
  using T = TypeParam;
  // These two sizes lie either side of the point where the kernel starts to allocate: 4094 points
  // need no block and 4095 need one. The expected size is 4096 values of T, 32768 bytes in double
  // and 16384 in single. Changing the threshold or the array length in the kernel means changing
  // both expectations.
  for (int64_t nx : {4094, 4095}) {
    std::vector<T> x(nx), y(nx);
    for (int64_t i = 0; i < nx; ++i) {
      x[i] = static_cast<T>(i);
      y[i] = static_cast<T>(i % 5);
    }
    Spline<T> s(x, 0, y, 1, 0, 3, 0);
    s.conditions(128, {T(0.5)}, 0, {});
    df_test::reset_largest_allocation();
    // The count is taken after the task and its conditions are built, so their own memory is left
    // out of the difference and the quadratic call is measured alone.
    const int64_t before = df_test::allocations_made();
    ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0);
    EXPECT_EQ(df_test::allocations_made() - before, nx == 4095 ? 1 : 0);
    if (nx == 4095) {
      EXPECT_EQ(df_test::largest_allocation(), sizeof(T) == 8 ? 32768 : 16384);
      const std::vector<T> built = s.coeff.values();
      // The marker is put back so that a later match with the first result proves the repeated
      // calls wrote the coefficients again.
      std::fill(s.coeff.data(), s.coeff.data() + s.coeff.size(), T(-777));
      const int calls = static_cast<int>(
          df_test::fail_each_allocation([&] { return Df<T>::quadratic(s.task.get()); }, [] {}));
      EXPECT_EQ(calls, 1);
      EXPECT_TRUE(df_test::same_bits(s.coeff.values(), built));
    }
  }
  // A failed allocation writes nothing.
  std::vector<T> x(5000), y(5000, T(1));
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<T>(i);
  Spline<T> s(x, 0, y, 1, 0, 3, 0);
  s.conditions(128, {1}, 0, {});
  // With 5000 points the call is above the allocating size, so the armed failure is met by its one
  // work array. The expected -1001 must come before any coefficient is stored.
  df_test::fail_allocation_in(1);
  EXPECT_EQ(Df<T>::quadratic(s.task.get()), -1001);
  EXPECT_EQ(s.coeff.values(), std::vector<T>(s.coeff.size(), T(-777)));
}

TYPED_TEST(Construct, Quadratic0UniformReadsTheEnds) {
  using T = TypeParam;
  const int64_t nx = 7;
  std::vector<T> y(nx);
  for (int64_t i = 0; i < nx; ++i) y[i] = static_cast<T>(i * i % 5);
  df_test::Guarded<T> ends(2);
  ends[0] = 1;
  ends[1] = 4;
  Spline<T> u({1, 4}, 4, y, 1, 0, 3, 0, nx);
  // The task is pointed at the two guarded values in place of the vector inside u, so ends must
  // outlive the call. The seven points are implied by 1 and 4 with a step of 3 / 6 = 0.5, the same
  // points that are written out below.
  u.task.get()->x = ends.data();
  u.conditions(128, {T(0.5)}, 0, {});
  ASSERT_EQ(Df<T>::quadratic(u.task.get()), 0);
  EXPECT_TRUE(ends.intact());
  std::vector<T> listed(nx);
  for (int64_t i = 0; i < nx; ++i) listed[i] = T(1) + static_cast<T>(i) * T(0.5);
  Spline<T> g(listed, 0, y, 1, 0, 3, 0);
  g.conditions(128, {T(0.5)}, 0, {});
  ASSERT_EQ(Df<T>::quadratic(g.task.get()), 0);
  for (size_t i = 0; i < u.coeff.size(); ++i)
    EXPECT_NEAR(u.coeff[i], g.coeff[i], 1e-5) << "uniform and listed agree, " << i;
}

// ---- Quadratic, type 1
// ----------------------------------------------------------------------------- The worked example
// in exact rationals: x = 0, 1, 3, 6, y = 0, 1, 0, 2, knots 0, 1/2, 2, 9/2, 6, in every knot form.
TYPED_TEST(Construct, Quadratic1WorkedExample) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 3, 6}, y = {0, 1, 0, 2};
  struct Example {
    int64_t bctype;
    std::vector<T> bc;
    // The vector u holds the slope at each data point and c half the second derivative there. With
    // bctype 12 the outer entries of u repeat bc, 1 and 0; with 48 the outer entries of c are 0
    // because both second derivatives are.
    std::vector<double> u, c;
  } examples[] = {
      {12,
       {1, 0},
       {1, 91.0 / 198, -3.0 / 22, 0},
       {107.0 / 396, -107.0 / 132, 203.0 / 396, -185.0 / 396}},
      {48,
       {0, 0},
       {935.0 / 786, 113.0 / 262, -205.0 / 786, 767.0 / 786},
       {0, -298.0 / 393, 54.0 / 131, 0}},
  };
  struct Knots {
    int64_t ictype;
    // A full list has n + 1 entries: both ends of the partition and one knot inside each cell
    // between them. An empty list asks for the cell midpoints, which are the same numbers here.
    std::vector<T> ic;
  } forms[] = {{8, {}}, {8, {0, T(0.5), 2, T(4.5), 6}}};
  const double tol = sizeof(T) == 8 ? 1e-15 : 3e-7;
  for (const Example& e : examples) {
    for (const Knots& k : forms) {
      for (int64_t yhint : {0, 0x20}) {
        Spline<T> s(x, 0, y, 1, yhint, 3, 1);
        s.conditions(e.bctype, e.bc, k.ictype, k.ic);
        ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0);
        for (int i = 0; i < 4; ++i) {
          EXPECT_EQ(s.coeff[3 * i], y[i]);
          EXPECT_NEAR(s.coeff[3 * i + 1], e.u[i], tol * (1 + std::fabs(e.u[i])))
              << e.bctype << " u" << i;
          EXPECT_NEAR(s.coeff[3 * i + 2], e.c[i], tol * (1 + std::fabs(e.c[i])))
              << e.bctype << " c" << i;
        }
        if (e.bctype == 12) {
          // At t_1 = 1/2 both sides give the value 899/1584 and the slope 503/396.
          const double l = s.coeff[0] + s.coeff[1] * 0.5 + s.coeff[2] * 0.25;
          // A type-1 row is expanded about its own data point and holds as far as the knots on
          // either side. The knot 1/2 lies to the left of x_1 = 1, hence the offset -0.5, while
          // the row of x_0 reaches the same knot with +0.5.
          const double r = s.coeff[3] + s.coeff[4] * -0.5 + s.coeff[5] * 0.25;
          EXPECT_NEAR(l, 899.0 / 1584, 4 * tol);
          EXPECT_NEAR(r, 899.0 / 1584, 4 * tol);
          EXPECT_NEAR(s.coeff[1] + 2 * s.coeff[2] * 0.5, 503.0 / 396, 4 * tol);
          EXPECT_NEAR(s.coeff[4] - 2 * s.coeff[5] * 0.5, 503.0 / 396, 4 * tol);
        }
      }
    }
  }
}

// SciPy's make_interp_spline(k=2) on the same knots and end conditions, for
// every slot, partition kind, knot form and both storage classes (the second
// function is the first plus 10, which moves only y_k).
TYPED_TEST(Construct, Quadratic1AgainstSciPy) {
  using T = TypeParam;
  const bool single = sizeof(T) == sizeof(float);
  int cases = 0;
  double worst = 0;
  for (const auto& c : df_reference::kQuadratic1Cases) {
    if (c.single != single) continue;
    ++cases;
    const int64_t nx = c.nx;
    const std::vector<T> stored(c.x, c.x + (c.uniform ? 2 : nx));
    std::vector<T> ic;
    if (c.knots == 1) ic.assign(c.ic, c.ic + nx + 1);
    // The reference's knot form 2 is the compact one: two values, announced by adding bit 0x4 to
    // ictype, which makes 12. Form 1 supplies the full nx + 1 values under plain 8, and in any
    // other form ic stays empty and is passed as null.
    if (c.knots == 2) ic.assign(c.ic, c.ic + 2);
    const int64_t ictype = c.knots == 2 ? 12 : 8;
    double scale = 0;
    // Errors are divided by the largest coefficient of the case and not by the entry itself, so a
    // coefficient that is zero or nearly zero does not produce a huge relative error.
    for (int64_t i = 0; i < 3 * nx; ++i) scale = std::max(scale, std::fabs(c.rows[i]));
    for (int64_t yhint : {0, 0x20}) {
      std::vector<T> y(2 * nx);
      for (int64_t i = 0; i < nx; ++i) {
        y[yhint == 0x20 ? 2 * i : i] = static_cast<T>(c.y[i]);
        // Adding a constant leaves slopes and second derivatives as they were, so the one set of
        // reference rows serves both functions. Column 0 is compared with y separately and
        // exactly.
        y[yhint == 0x20 ? 2 * i + 1 : nx + i] = static_cast<T>(c.y[i]) + T(10);
      }
      Spline<T> s(stored, c.uniform ? 4 : 0, y, 2, yhint, 3, 1, nx);
      s.conditions(c.bctype, {static_cast<T>(c.bc[0]), static_cast<T>(c.bc[1])}, ictype, ic);
      ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0) << c.name;
      EXPECT_TRUE(s.coeff.intact());
      for (int64_t j = 0; j < 2; ++j) {
        const std::vector<T> rows = s.function(j, 3 * nx);
        for (int64_t k = 0; k < nx; ++k) {
          EXPECT_EQ(rows[3 * k], y[yhint == 0x20 ? 2 * k + j : j * nx + k]) << c.name;
          for (int m = 1; m < 3; ++m) {
            const double err = static_cast<double>(qor_test::absolute_error(rows[3 * k + m], c.rows[3 * k + m]) / scale);
            worst = qor_test::max_error(worst, err);
            EXPECT_LE(err, sizeof(T) == 8 ? 1e-13 : 1e-5) << c.name << " row " << k << " " << m;
          }
        }
      }
    }
  }
  // The loop skips cases of the other precision, so a table without entries for T would otherwise
  // pass with nothing compared.
  EXPECT_GT(cases, 60);
  std::printf("largest difference from SciPy, relative to the rows' scale: %.3g\n", worst);
}

// Quadratic data are reproduced whatever the knots, when the end values
// match; value and slope are continuous at every knot.
TYPED_TEST(Construct, Quadratic1ReproducesQuadratics) {
  using T = TypeParam;
  const double P = 0.5, Q = -1.25, R = 0.375;
  auto p = [&](double z) { return P + Q * z + R * z * z; };
  auto dp = [&](double z) { return Q + 2 * R * z; };
  struct Part {
    std::vector<T> x;
    bool uniform;
    int64_t nx;
  } parts[] = {{{0, 1, T(2.5), 3, T(4.75)}, false, 5},
               {{-1, 2}, true, 7},
               {{T(0.25), T(1.5)}, false, 2},
               {{0, 1, 2}, false, 3}};
  for (const Part& part : parts) {
    // The data points are rebuilt here because a uniform part stores its two ends alone. The ends
    // -1 and 2 with nx = 7 expand to steps of 0.5.
    std::vector<T> pts(part.nx);
    for (int64_t k = 0; k < part.nx; ++k)
      pts[k] = part.uniform ? part.x[0] + static_cast<T>(k) * ((part.x[1] - part.x[0]) /
                                                               static_cast<T>(part.nx - 1))
                            : part.x[k];
    std::vector<T> y(part.nx);
    for (int64_t k = 0; k < part.nx; ++k) y[k] = static_cast<T>(p(pts[k]));
    for (int64_t bctype : {12, 36, 24, 48}) {
      // Bctypes 12 and 36 expect a slope at the left end, 24 and 48 a second derivative. The
      // second derivative of p is 2R = 0.75 everywhere, so that value also serves on the right.
      const T left =
          (bctype == 12 || bctype == 36) ? static_cast<T>(dp(pts[0])) : static_cast<T>(2 * R);
      const T right =
          (bctype == 12 || bctype == 24) ? static_cast<T>(dp(pts.back())) : static_cast<T>(2 * R);
      for (int form = 0; form < 3; ++form) {
        std::vector<T> ic;
        int64_t ictype = 8;
        if (form == 1) {
          ic.push_back(pts[0]);
          // These knots sit 30 percent into each cell, away from the midpoints, to show that the
          // result does not depend on where a knot lies inside its cell.
          for (int64_t k = 1; k < part.nx; ++k)
            ic.push_back(pts[k - 1] + (pts[k] - pts[k - 1]) * T(0.3));
          // The end comes from the partition as stored, because the last computed point of a
          // uniform part may differ from it by rounding.
          ic.push_back(part.uniform ? part.x[1] : pts.back());
        } else if (form == 2) {
          if (part.nx > 2 && !part.uniform) continue;  // evenly spaced knots need even cells
          // Both given knots lie a quarter of the way into their cells, so with equal cells the
          // evenly spaced ones between them do too. For the uniform part they are -0.875 and
          // 1.625, spaced 0.5 apart. With two points both expressions give the same single knot.
          ic = {pts[0] + (pts[1] - pts[0]) * T(0.25),
                pts[part.nx - 2] + (pts[part.nx - 1] - pts[part.nx - 2]) * T(0.25)};
          ictype = 12;
        }
        Spline<T> s(part.x, part.uniform ? 4 : 0, y, 1, 0, 3, 1, part.nx);
        s.conditions(bctype, {left, right}, ictype, ic);
        ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0) << bctype << " " << form;
        const double tol = sizeof(T) == 8 ? 1e-12 : 2e-5;
        for (int64_t k = 0; k < part.nx; ++k) {
          EXPECT_NEAR(s.coeff[3 * k + 1], dp(pts[k]), tol)
              << bctype << " form " << form << " u" << k;
          EXPECT_NEAR(s.coeff[3 * k + 2], R, tol) << bctype << " form " << form << " c" << k;
        }
      }
    }
  }
}

TYPED_TEST(Construct, Quadratic1Continuity) {
  using T = TypeParam;
  const std::vector<T> x = {0, T(0.75), 2, T(2.5), 4, T(5.5), 6, 9};
  std::vector<T> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = static_cast<T>(std::sin(1.3 * i) * 4);
  const int64_t nx = static_cast<int64_t>(x.size());
  for (int64_t bctype : {12, 36, 24, 48}) {
    Spline<T> s(x, 0, y, 1, 0, 3, 1);
    s.conditions(bctype, {T(0.5), T(-1)}, 8, {});
    ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0);
    const double tol = sizeof(T) == 8 ? 1e-12 : 2e-4;
    for (int64_t k = 1; k < nx; ++k) {
      const double t = (x[k - 1] + x[k]) / 2.0;
      // The conditions list no knots, so the knot of each cell is its midpoint. It is measured
      // from the left point as a and from the right point as b, which is negative, because the two
      // rows that meet there are expanded about different points.
      const double a = t - x[k - 1], b = t - x[k];
      const T* l = &s.coeff[3 * (k - 1)];
      const T* r = &s.coeff[3 * k];
      EXPECT_NEAR(l[0] + l[1] * a + l[2] * a * a, r[0] + r[1] * b + r[2] * b * b, tol) << k;
      EXPECT_NEAR(l[1] + 2 * l[2] * a, r[1] + 2 * r[2] * b, tol * 10) << k;
    }
    // The end conditions.
    if (bctype == 12 || bctype == 36) {
      // A prescribed slope must appear unchanged in its row, so equality is exact. A prescribed
      // second derivative is stored as half its value and is allowed rounding, which is why the
      // checks on coefficient 2 double it first.
      EXPECT_EQ(s.coeff[1], T(0.5));
    }
    if (bctype == 24 || bctype == 48) {
      EXPECT_NEAR(2 * s.coeff[2], 0.5, tol);
    }
    if (bctype == 12 || bctype == 24) {
      EXPECT_EQ(s.coeff[3 * (nx - 1) + 1], T(-1));
    }
    if (bctype == 36 || bctype == 48) {
      EXPECT_NEAR(2 * s.coeff[3 * (nx - 1) + 2], -1, tol * 10);
    }
  }
}

// The knot forms: ic null, the full list of the midpoints and, on a uniform
// partition, the compact form of the midpoints give the same coefficients.
TYPED_TEST(Construct, Quadratic1KnotForms) {
  using T = TypeParam;
  const std::vector<T> ends = {0, 5};
  const std::vector<T> y = {1, 0, 2, T(1.5), 3, 1};
  std::vector<std::vector<T>> built;
  const std::vector<std::vector<T>> ics = {
      {}, {0, T(0.5), T(1.5), T(2.5), T(3.5), T(4.5), 5}, {T(0.5), T(4.5)}};
  // All three forms describe the knots 0.5, 1.5, 2.5, 3.5 and 4.5. The compact one gets there
  // through a spacing of (4.5 - 0.5) / 4 = 1, which is exact, so the results can be required to
  // agree in every bit.
  for (size_t f = 0; f < ics.size(); ++f) {
    Spline<T> s(ends, 4, y, 1, 0, 3, 1, 6);
    s.conditions(36, {1, 2}, f == 2 ? 12 : 8, ics[f]);
    ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0);
    built.push_back(s.coeff.values());
  }
  EXPECT_TRUE(df_test::same_bits(built[0], built[1]));
  EXPECT_TRUE(df_test::same_bits(built[0], built[2]));
  // Bit 0x4 without values changes nothing.
  {
    Spline<T> s(ends, 4, y, 1, 0, 3, 1, 6);
    s.conditions(36, {1, 2}, 12, {});
    ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0);
    EXPECT_TRUE(df_test::same_bits(s.coeff.values(), built[0]));
  }
  // The compact form equals the full list of the knots it places: t_1 and
  // t_{n-1} as given, evenly spaced between them.
  {
    const std::vector<T> x = {0, 1, 2, T(3.5), 4, 5};
    const T first = T(0.5), last = T(4.9);
    const T g = (last - first) / T(4);
    // The inner knots are written as first + g * k because the comparison below is bitwise. Adding
    // g repeatedly would round differently and could move a knot by a last bit.
    const std::vector<T> full = {0,    first, first + g * T(1), first + g * T(2), first + g * T(3),
                                 last, 5};
    Spline<T> compact(x, 0, y, 1, 0, 3, 1), listed(x, 0, y, 1, 0, 3, 1);
    compact.conditions(24, {1, 2}, 12, {first, last});
    listed.conditions(24, {1, 2}, 8, full);
    ASSERT_EQ(Df<T>::quadratic(compact.task.get()), 0);
    ASSERT_EQ(Df<T>::quadratic(listed.task.get()), 0);
    EXPECT_TRUE(df_test::same_bits(compact.coeff.values(), listed.coeff.values()));
  }
  // The compact form's example: knots 0.5, 1.6, 2.7, 3.8, 4.9 are accepted.
  Spline<T> s({0, 1, 2, 3, 4, 5}, 0, y, 1, 0, 3, 1);
  s.conditions(12, {0, 0}, 12, {T(0.5), T(4.9)});
  EXPECT_EQ(Df<T>::quadratic(s.task.get()), 0);
}

// Knots that are refused: -1013, nothing written, no block held.
TYPED_TEST(Construct, Quadratic1RefusedKnots) {
  using T = TypeParam;
  const T nan = kNaN<T>;
  // This is the smallest positive number of T. On a listed partition the outer entries of a full
  // knot list must equal the end points exactly, so even this offset from x_0 = 0 is refused.
  const T up = std::nextafter(T(0), T(1));
  const bool dbl = sizeof(T) == 8;
  struct Case {
    // The rule behind the table is one knot strictly inside each cell, with a knot on a data point
    // refused like one outside. A uniform partition allows its outer knots a small deviation: for
    // ends 1 and 4 in double, 2^-41 passes and 2^-39 does not; in single the pair is 2^-13 and
    // 2^-11.
    std::vector<T> x;
    int64_t xhint, nx, ictype;
    std::vector<T> ic;
    int32_t status;
    const char* why;
  } cases[] = {
      {{0, 1, 3, 6}, 0, 4, 8, {up, T(0.5), 2, T(4.5), 6}, -1013, "ic[0] off x_0 in the last bit"},
      {{0, 1, 3, 6},
       0,
       4,
       8,
       {0, T(0.5), 2, T(4.5), std::nextafter(T(6), T(7))},
       -1013,
       "ic[n] off"},
      {{0, 1, 3, 6}, 0, 4, 8, {nan, T(0.5), 2, T(4.5), 6}, -1013, "a NaN end"},
      {{0, 1, 3, 6}, 0, 4, 8, {0, 1, 2, T(4.5), 6}, -1013, "a knot on x_1"},
      {{0, 1, 3, 6}, 0, 4, 8, {0, 0, 2, T(4.5), 6}, -1013, "a knot on x_0"},
      {{0, 1, 3, 6}, 0, 4, 8, {0, T(0.5), 2, 7, 6}, -1013, "the last knot outside"},
      {{0, 1, 3, 6}, 0, 4, 8, {0, T(0.5), nan, T(4.5), 6}, -1013, "a NaN knot"},
      {{1, 4},
       4,
       4,
       8,
       {T(1) + T(dbl ? 0x1p-41 : 0x1p-13), T(1.5), T(2.5), T(3.5), 4},
       0,
       "within the tolerance"},
      {{1, 4},
       4,
       4,
       8,
       {T(1) + T(dbl ? 0x1p-39 : 0x1p-11), T(1.5), T(2.5), T(3.5), 4},
       -1013,
       "beyond it"},
      {{1, 4}, 4, 4, 8, {1, T(1.5), T(2.5), T(3.5), nan}, -1013, "a NaN end, uniform"},
      {{0, 1, 2, 3, 4, 5}, 0, 6, 12, {0, T(4.5)}, -1013, "ic[0] on x_0"},
      {{0, 1, 2, 3, 4, 5}, 0, 6, 12, {T(0.5), 5}, -1013, "ic[1] on x_{n-1}"},
      {{0, 1, T(1.5), 3, 4, 5}, 0, 6, 12, {T(0.5), T(4.5)}, -1013, "t_2 = 1.5 = x_2"},
      {{0, 1, 2, 3, T(4.6), 5}, 0, 6, 12, {T(0.5), T(4.5)}, -1013, "the last knot left of x_4"},
      {{0, 1, 2, 10}, 0, 4, 12, {T(0.5), 9}, -1013, "t_2 = 4.75 outside (1, 2)"},
      {{0, 1, 2, 10}, 0, 4, 12, {nan, 9}, -1013, "a NaN first knot"},
      {{0, 2}, 4, 3, 12, {T(0.5), T(1.5)}, 0, "n = 3: the two given knots"},
      {{0, 2}, 0, 2, 12, {T(0.5), 99}, 0, "n = 2: the one knot is ic[0]"},
      {{0, 2}, 0, 2, 12, {2, T(0.5)}, -1013, "n = 2: ic[0] on x_1"},
  };
  for (const Case& c : cases) {
    std::vector<T> y(c.nx);
    for (int64_t i = 0; i < c.nx; ++i) y[i] = static_cast<T>(i % 3);
    Spline<T> s(c.x, c.xhint, y, 1, 0, 3, 1, c.nx);
    s.conditions(48, {0, 0}, c.ictype, c.ic);
    // The count is taken after the Spline is built, so it already includes any blocks the task
    // holds. Accepted cases are compared too, which shows that the workspace is released on
    // success as well as on refusal.
    const int64_t held = df_test::live_blocks();
    EXPECT_EQ(Df<T>::quadratic(s.task.get()), c.status) << c.why;
    EXPECT_EQ(df_test::live_blocks(), held);
    if (c.status != 0) {
      EXPECT_EQ(s.coeff.values(), std::vector<T>(s.coeff.size(), T(-777))) << c.why;
    }
  }
}

TYPED_TEST(Construct, Quadratic1Services) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 3, 6}, y = {T(-0.0), 1, 0, 2};
  Spline<T> s(x, 0, y, 1, 0, 3, 1);
  s.conditions(24, {1, 1}, 8, {});
  // One workspace of (n + 1) * 64 bytes (double) or * 32 (single).
  df_test::reset_largest_allocation();
  EXPECT_EQ(df_test::fail_each_allocation([&] { return Df<T>::quadratic(s.task.get()); }, [] {}),
            1);
  // With four points the size is (4 + 1) * 8 values of T, 320 bytes in double and 160 in single.
  EXPECT_EQ(df_test::largest_allocation(), 5 * 8 * static_cast<int64_t>(sizeof(T)));
  EXPECT_EQ(df_test::bits(s.coeff[0]), df_test::bits(T(-0.0))) << "y_k copied bit for bit";
  const std::vector<T> good = s.coeff.values();
  // A failed workspace writes nothing; a failing solver changes no status.
  std::fill(s.coeff.data(), s.coeff.data() + s.coeff.size(), T(-777));
  df_test::fail_allocation_in(1);
  EXPECT_EQ(Df<T>::quadratic(s.task.get()), -1001);
  EXPECT_EQ(s.coeff.values(), std::vector<T>(s.coeff.size(), T(-777)));
  // While the solver is made to fail the call still returns 0, so the status alone does not vouch
  // for the slopes. The check that follows looks at y_1 in the second row, a value copied from the
  // data without the solver.
  df_test::fail_solver(1);
  EXPECT_EQ(Df<T>::quadratic(s.task.get()), 0);
  // The solver must be restored before the last build, which has to match the earlier result bit
  // for bit and so shows that neither induced failure left anything behind.
  df_test::fail_solver(0);
  EXPECT_EQ(s.coeff[3], T(1)) << "coefficients written";
  ASSERT_EQ(Df<T>::quadratic(s.task.get()), 0);
  EXPECT_TRUE(df_test::same_bits(s.coeff.values(), good));
}

}  // namespace
