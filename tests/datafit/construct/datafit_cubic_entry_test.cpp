// The local cubic construction entries: their checks in order, the arrays
// they refuse, the kernel each task reaches (through its results and its
// workspace), allocation failures, the periodic refusal, and the arguments
// the kernels must not read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "cubic_support.h"

namespace {

using namespace cubic_test;

template <typename T>
class CubicEntry : public df_test::AllocationsDisarmed<T> {};
TYPED_TEST_SUITE(CubicEntry, df_test::Reals);

template <typename T>
Problem<T> problem(int64_t n, int64_t functions, bool uniform, int slot, uint64_t seed = 7) {
  std::mt19937_64 rng(seed);
  return random_problem<T>(rng, n, functions, uniform, slot);
}

template <typename T>
void expect_reference(Kind kind, const Problem<T>& p, const CubicTask<T>& t, const char* why) {
  const Reference<T> ref = reference(kind, p, t.get()->yhint);
  ASSERT_EQ(ref.status, 0) << why;
  for (int64_t j = 0; j < p.functions(); ++j)
    EXPECT_TRUE(df_test::same_bits(t.function(j), ref.coefficients[j]))
        << info(kind).name << " " << why << " function " << j;
  EXPECT_TRUE(t.guards_intact()) << why;
}

// ---- The checks in order
// ------------------------------------------------------------------------- Each row edits a valid
// task (n = the kind's minimum + n_offset, slot 1, bc given) in the record and expects one status
// per kind: Akima, Bessel, Hermite, default.
struct CheckRow {
  const char* why;
  int64_t n_offset;  // points beyond the kind's minimum
  int64_t yhint, bctype;
  bool bc;
  int64_t type;  // -1: the kind's own
  int32_t expected[4];
};
const CheckRow kCheckRows[] = {
    {"one point too few", -1, 0, 2, true, -1, {-1004, -1004, -1004, -1004}},
    {"too few points before a bad value hint", -1, 0x40, 2, true, -1, {-1004, -1004, -1004, -1004}},
    {"the minimum goes on", 0, 0, 2, true, -1, {0, 0, 0, 0}},
    {"value hint 0x40", 0, 0x40, 2, true, -1, {-1009, -1009, -1009, -1009}},
    {"value hint before the boundary type", 0, 0x40, 7, true, -1, {-1009, -1009, -1009, -1009}},
    {"value hint before bctype 0", 0, 0x40, 0, true, -1, {-1009, -1009, -1009, -1009}},
    {"bctype 0 without bc", 0, 0, 0, false, -1, {0, -1014, -1014, -1014}},
    {"bctype 0 with bc", 0, 0, 0, true, -1, {0, -1014, -1014, -1014}},
    {"bctype 3", 0, 0, 3, true, -1, {-1014, -1014, -1014, -1014}},
    {"bctype 4", 0, 0, 4, true, -1, {-1014, -1014, -1014, -1014}},
    {"bctype 8", 0, 0, 8, true, -1, {-1014, -1014, -1014, -1014}},
    {"bctype 16", 0, 0, 16, true, -1, {-1014, -1014, -1014, -1014}},
    {"bctype 32", 0, 0, 32, true, -1, {-1014, -1014, -1014, -1014}},
    {"bctype 65", 0, 0, 65, true, -1, {-1014, -1014, -1014, -1014}},
    {"bctype 128", 0, 0, 128, true, -1, {-1014, -1014, -1014, -1014}},
    {"bctype -1", 0, 0, -1, true, -1, {-1014, -1014, -1014, -1014}},
    {"bctype 12 without bc", 0, 0, 12, false, -1, {-1015, -1015, -1015, -1015}},
    {"bctype 36 without bc", 0, 0, 36, false, -1, {-1015, -1015, -1015, -1015}},
    {"bctype 24 without bc", 0, 0, 24, false, -1, {-1015, -1015, -1015, -1015}},
    {"bctype 48 without bc", 0, 0, 48, false, -1, {-1015, -1015, -1015, -1015}},
    {"bctype 12 with bc", 0, 0, 12, true, -1, {0, 0, 0, 0}},
    {"bctype 1 without bc", 1, 0, 1, false, -1, {0, 0, 0, 0}},
    {"bctype 2 without bc", 0, 0, 2, false, -1, {0, 0, 0, 0}},
    {"periodic without bc, type 0", 0, 0, 64, false, 0, {-1015, -1015, -1015, -1015}},
    {"periodic without bc, type 3", 0, 0, 64, false, 3, {-1015, -1015, -1015, -1015}},
    {"periodic without bc, type 5", 0, 0, 64, false, 5, {0, 0, -1015, -1015}},
    {"periodic with bc, type 0", 0, 0, 64, true, 0, {0, 0, 0, 0}},
};

TYPED_TEST(CubicEntry, ChecksInOrder) {
  using T = TypeParam;
  for (Kind kind : kKinds) {
    for (const CheckRow& row : kCheckRows) {
      const int64_t n = info(kind).min_nx + row.n_offset;
      if (n < 2) continue;
      Problem<T> p = problem<T>(n, 2, false, 1);
      for (auto& v : p.values) v[n - 1] = v[0];  // periodic rows build
      CubicTask<T> t(kind, p, 0);
      DfTask* r = t.get();
      r->yhint = row.yhint;
      r->bctype = row.bctype;
      r->bc = row.bc ? t.bc.data() : nullptr;
      if (row.type >= 0) r->type = row.type;
      EXPECT_EQ(t.build(kind), row.expected[static_cast<int>(kind)])
          << info(kind).name << ": " << row.why;
      if (row.expected[static_cast<int>(kind)] != 0) {
        for (int64_t j = 0; j < 2; ++j) EXPECT_TRUE(t.untouched(j)) << row.why;
      }
    }
  }
}

TYPED_TEST(CubicEntry, NegativePartitionSizeAndNullTask) {
  using T = TypeParam;
  for (Kind kind : kKinds) {
    CubicTask<T> t(kind, problem<T>(6, 1, false, 1), 0);
    t.get()->nx = -1;
    EXPECT_EQ(t.build(kind), -1004) << info(kind).name;
    EXPECT_EQ(entry<T>(kind)(nullptr, 0, 0, nullptr), -1000) << info(kind).name;
  }
}

// Default slot 0 takes the third derivative of an inner cell: three points
// have none. Hermite slot 0 builds on three points.
TYPED_TEST(CubicEntry, ThreePointsAndTheThirdDerivativeEnds) {
  using T = TypeParam;
  for (Kind kind : {Kind::Default, Kind::Hermite}) {
    Problem<T> p = problem<T>(3, 1, false, 0);
    CubicTask<T> t(kind, p, 0);
    EXPECT_EQ(t.build(kind), kind == Kind::Default ? -1004 : 0) << info(kind).name;
    if (kind == Kind::Default) {
      EXPECT_TRUE(t.untouched(0));
    }
    for (int slot = 1; slot < 7; ++slot) {
      p = problem<T>(3, 1, slot == 6, slot);
      CubicTask<T> u(kind, p, 0);
      EXPECT_EQ(u.build(kind), 0) << info(kind).name << " slot " << slot;
      expect_reference(kind, p, u, "three points");
    }
  }
}

// ---- Arrays the kernels would read -------------------------------------------------------------
TYPED_TEST(CubicEntry, MissingArrays) {
  using T = TypeParam;
  for (Kind kind : kKinds) {
    const int64_t n = 6;
    const char* name = info(kind).name;
    const Problem<T> p = problem<T>(n, 3, false, 1);
    {  // A task made without functions has no values and no coefficient storage.
      TaskHolder h;
      ASSERT_EQ(Df<T>::new_task(h.out(), n, p.x.data(), 0, 0, nullptr, 0, 1), 0);
      ASSERT_EQ(
          Df<T>::edit_spline(h.get(), 4, info(kind).type, 2, nullptr, 1, p.ic.data(), nullptr, 0),
          0);
      EXPECT_EQ(entry<T>(kind)(h.get(), 0, 0, nullptr), -1008) << name;
      h.get()->nx = 3;
      EXPECT_EQ(entry<T>(kind)(h.get(), 0, 0, nullptr),
                kind == Kind::Akima || kind == Kind::Bessel ? -1004 : -1008)
          << name << ": the entry's own checks first";
    }
    {  // Values by function, the third one never set.
      CubicTask<T> t(kind, p, 0x80);
      t.get()->y[2] = nullptr;
      EXPECT_EQ(t.build(kind), -1008) << name;
      t.get()->coeff[1] = nullptr;
      EXPECT_EQ(t.build(kind), -1008) << name << ": values before coefficients";
      t.get()->y[2] = t.own_values[2].data();
      EXPECT_EQ(t.build(kind), -1016) << name;
      for (int64_t j = 0; j < 3; ++j) EXPECT_TRUE(t.untouched(j));
    }
    {  // No coefficient storage.
      TaskHolder h;
      std::vector<T> y;
      for (const auto& row : p.values) y.insert(y.end(), row.begin(), row.end());
      ASSERT_EQ(Df<T>::new_task(h.out(), n, p.x.data(), 0, 3, y.data(), 0, 1), 0);
      ASSERT_EQ(
          Df<T>::edit_spline(h.get(), 4, info(kind).type, 2, nullptr, 1, p.ic.data(), nullptr, 0),
          0);
      EXPECT_EQ(entry<T>(kind)(h.get(), 0, 0, nullptr), -1016) << name;
    }
    {  // No inner conditions: Hermite and default need them.
      CubicTask<T> t(kind, p, 0);
      t.get()->ic = nullptr;
      t.get()->ictype = 0;
      EXPECT_EQ(t.build(kind), info(kind).needs_ic ? -1013 : 0) << name;
    }
    {  // Order 3: the editor placed the arrays 3 (n - 1) apart.
      CubicTask<T> t(kind, p, 0, true);
      ASSERT_EQ(Df<T>::edit_spline(t.get(), 3, info(kind).type, 2, nullptr, 1, t.ic.data(),
                                   t.block.data(), 0),
                0);
      EXPECT_EQ(t.build(kind), -1010) << name;
      t.get()->ic = nullptr;
      EXPECT_EQ(t.build(kind), info(kind).needs_ic ? -1013 : -1010) << name;
      EXPECT_TRUE(t.block.intact());
      for (int64_t j = 0; j < 3; ++j) EXPECT_TRUE(t.untouched(j));
    }
    {  // A changed count of points leaves the per-function arrays stale.
      CubicTask<T> t(kind, p, 0, true);
      ASSERT_EQ(qor_df_kernel_iEditVal(t.get(), 14, n - 1), 0);
      EXPECT_EQ(t.build(kind), -1008) << name;
    }
  }
}

// ny of 0 or below builds one function, from the first pointers of y and coeff;
// interleaved values are then read one after another.
TYPED_TEST(CubicEntry, FewerThanOneFunctionBuildsOne) {
  using T = TypeParam;
  for (Kind kind : kKinds) {
    for (int64_t yhint : {0, 0x20}) {
      const Problem<T> p = problem<T>(9, 1, false, 2);
      CubicTask<T> t(kind, p, yhint);
      for (int64_t ny : {0, -3}) {
        t.get()->ny = ny;
        ASSERT_EQ(t.build(kind), 0) << info(kind).name << " ny " << ny;
        expect_reference(kind, p, t, "ny below 1");
      }
    }
  }
}

// ---- Which kernel runs -----------------------------------------------------------------------
// The kernel of a group reads its own layout of values and partition: the
// results equal the reference of that group only if the entry chose it. The
// workspace tells the partition kind: 6n - 5 elements general, 3n - 2 uniform.
struct SelectionRow {
  Kind kind;
  int64_t xhint, yhint;
  int slot;
  const char* table_entry;
};
const SelectionRow kSelectionRows[] = {
    {Kind::Akima, 4, 0x10, 1, "25"},   {Kind::Akima, 2, 0, 7, "23"},
    {Kind::Akima, 0, 0x20, 7, "7"},    {Kind::Akima, 5, 0x80, 6, "30"},
    {Kind::Akima, 12, 0x20, 0, "8"},   {Kind::Akima, 1, 0x10, 3, "19"},
    {Kind::Bessel, 0, 0x20, 2, "2"},   {Kind::Bessel, 8, 0x10, 2, "16"},
    {Kind::Bessel, 5, 0x20, 6, "13"},  {Kind::Bessel, 4, 0x80, 0, "21"},
    {Kind::Hermite, 4, 0x20, 4, "11"}, {Kind::Hermite, 4, 0x80, 4, "25"},
    {Kind::Hermite, 6, 0, 5, "26"},    {Kind::Hermite, 2, 0x20, 6, "6"},
    {Kind::Default, 4, 0x20, 4, "11"}, {Kind::Default, 4, 0x80, 4, "25"},
    {Kind::Default, 1, 0x10, 0, "14"}, {Kind::Default, 12, 0, 6, "27"},
};

TYPED_TEST(CubicEntry, KernelSelection) {
  using T = TypeParam;
  for (const SelectionRow& row : kSelectionRows) {
    const bool uniform = (row.xhint & 4) != 0;
    const int64_t n = 11;
    const Problem<T> p = problem<T>(n, 3, uniform, row.slot);
    CubicTask<T> t(row.kind, p, row.yhint, false, uniform ? 4 : 0);
    t.get()->xhint = row.xhint;  // hints the editor refuses, as callers may still hold
    df_test::reset_largest_allocation();
    const int64_t before = df_test::allocations_made();
    ASSERT_EQ(t.build(row.kind), 0) << info(row.kind).name << " entry " << row.table_entry;
    expect_reference(row.kind, p, t, row.table_entry);
    const int64_t elements = uniform ? 3 * n - 2 : 6 * n - 5;
    EXPECT_EQ(df_test::largest_allocation(), elements * static_cast<int64_t>(sizeof(T)))
        << info(row.kind).name << " entry " << row.table_entry;
    EXPECT_EQ(df_test::allocations_made() - before, row.kind == Kind::Akima ? 2 : 1);
  }
}

// A uniform kernel reads the two ends and nothing beyond them.
TYPED_TEST(CubicEntry, UniformReadsTwoEnds) {
  using T = TypeParam;
  for (Kind kind : kKinds) {
    for (int slot = 0; slot < info(kind).slots; ++slot) {
      if (kind == Kind::Default && slot == 0) continue;
      Problem<T> p = problem<T>(5, 1, true, slot);
      CubicTask<T> t(kind, p, 0);
      ASSERT_EQ(t.x.capacity(), 2u) << "exactly two elements: any read beyond is caught";
      ASSERT_EQ(t.build(kind), 0);
      expect_reference(kind, p, t, "uniform");
    }
  }
}

// Nothing depends on the method word or the threading table; the kernels
// never touch the table.
TYPED_TEST(CubicEntry, MethodAndThreadingNotRead) {
  using T = TypeParam;
  const auto* bogus = reinterpret_cast<const ThreadingServiceTable*>(uintptr_t{16});
  for (Kind kind : kKinds) {
    const Problem<T> p = problem<T>(700, 2, false, 3);
    CubicTask<T> t(kind, p, 0x20);
    ASSERT_EQ(t.build(kind, 12345, bogus), 0);
    expect_reference(kind, p, t, "method and table");
  }
}

// ---- Failures
// -------------------------------------------------------------------------------------- Every
// allocation refused in turn: -1001, nothing written, nothing held; the Akima kernels take two
// blocks (the workspace, then the weights), the others one.
TYPED_TEST(CubicEntry, AllocationFailures) {
  using T = TypeParam;
  for (Kind kind : kKinds) {
    for (bool uniform : {false, true}) {
      for (int64_t yhint : {0x20, 0}) {
        const Problem<T> p = problem<T>(300, 2, uniform, 5);
        CubicTask<T> t(kind, p, yhint);
        const int64_t blocks = kind == Kind::Akima ? 2 : 1;
        for (int64_t k = 1; k <= blocks; ++k) {
          const int64_t held = df_test::live_blocks();
          df_test::fail_allocation_in(k);
          EXPECT_EQ(t.build(kind), -1001) << info(kind).name << " allocation " << k;
          EXPECT_LE(df_test::countdown_remaining(), 0) << "the refused block was asked for";
          df_test::fail_allocation_in(0);
          EXPECT_EQ(df_test::live_blocks(), held);
          EXPECT_TRUE(t.untouched(0) && t.untouched(1)) << info(kind).name;
        }
        df_test::fail_allocation_in(blocks + 1);
        EXPECT_EQ(t.build(kind), 0) << info(kind).name;
        EXPECT_GT(df_test::countdown_remaining(), 0) << "no further allocation";
        df_test::fail_allocation_in(0);
        expect_reference(kind, p, t, "after failures");
      }
    }
  }
}

// A workspace size beyond 64 bits is refused before anything is asked for.
// The values were set for 6 points, which the longer partition finds first;
// on a uniform partition (two ends, nothing more read) arrays declared long
// enough reach the size check.
TYPED_TEST(CubicEntry, WorkspaceSizeOverflow) {
  using T = TypeParam;
  for (Kind kind : kKinds) {
    for (bool uniform : {false, true}) {
      CubicTask<T> t(kind, problem<T>(6, 1, uniform, 1), 0x20);
      DfTask* r = t.get();
      r->nx = std::numeric_limits<int64_t>::max() / 4;
      const int64_t before = df_test::allocations_made();
      EXPECT_EQ(t.build(kind), -1008) << info(kind).name;
      if (uniform) {
        qor_df::entry_lengths(r->y, r->y_built.entries)[0] = INT64_MAX;
        qor_df::entry_lengths(r->coeff, r->coeff_built.entries)[0] = INT64_MAX;
        EXPECT_EQ(t.build(kind), -1001) << info(kind).name;
      }
      EXPECT_EQ(df_test::allocations_made(), before);
      EXPECT_TRUE(t.untouched(0));
    }
  }
}

// The second of three functions is not periodic: the first is complete, the
// second and third untouched, the workspace given back.
TYPED_TEST(CubicEntry, PeriodicRefusalStopsAtTheFunction) {
  using T = TypeParam;
  for (Kind kind : kKinds) {
    for (bool uniform : {false, true}) {
      for (int64_t yhint : {0x20, 0, 0x80}) {
        Problem<T> p = problem<T>(600, 3, uniform, 6);
        p.values[1][p.n - 1] = p.values[1][0] + T(0.5);
        CubicTask<T> t(kind, p, yhint);
        const int64_t held = df_test::live_blocks();
        EXPECT_EQ(t.build(kind), -1018) << info(kind).name;
        EXPECT_EQ(df_test::live_blocks(), held);
        const Reference<T> ref = reference(kind, p);
        ASSERT_EQ(ref.refused, 1);
        EXPECT_TRUE(df_test::same_bits(t.function(0), ref.coefficients[0])) << info(kind).name;
        EXPECT_TRUE(t.untouched(1) && t.untouched(2)) << info(kind).name;
        EXPECT_TRUE(t.guards_intact());
      }
    }
  }
}

// +0 and -0 are equal ends; a NaN at either end is not, even the same NaN.
TYPED_TEST(CubicEntry, PeriodicEndValues) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN();
  struct Ends {
    T first, last;
    int32_t status;
  };
  const Ends cases[] = {{T(0), -T(0), 0},
                        {-T(0), T(0), 0},
                        {nan, T(1), -1018},
                        {T(1), nan, -1018},
                        {nan, nan, -1018}};
  for (Kind kind : kKinds) {
    for (const Ends& e : cases) {
      Problem<T> p = problem<T>(8, 1, false, 6);
      p.values[0][0] = e.first;
      p.values[0][7] = e.last;
      CubicTask<T> t(kind, p, 0);
      EXPECT_EQ(t.build(kind), e.status) << info(kind).name << " " << e.first << " " << e.last;
      if (e.status == 0)
        expect_reference(kind, p, t, "signed zeros");
      else
        EXPECT_TRUE(t.untouched(0));
    }
  }
}

// A uniform partition given as (5, 0): a negative step, the spline of the
// points 5, 4, ..., 0 taken as a general partition (Akima's central ends of
// slot 0 in doubles: the model's), status 0.
TYPED_TEST(CubicEntry, DescendingUniformPartition) {
  using T = TypeParam;
  const long double tolerance = sizeof(T) == 8 ? 1e-12L : 2e-4L;
  for (Kind kind : kKinds) {
    for (int slot = 0; slot < info(kind).slots; ++slot) {
      Problem<T> u = problem<T>(6, 2, true, slot);
      u.x = {T(5), T(0)};
      Problem<T> g = u;
      g.uniform = false;
      g.x = {T(5), T(4), T(3), T(2), T(1), T(0)};
      CubicTask<T> a(kind, u, 0), b(kind, g, 0);
      ASSERT_EQ(a.build(kind), 0) << info(kind).name << " slot " << slot;
      ASSERT_EQ(b.build(kind), 0);
      if (kind == Kind::Akima && slot == 0 && u.central_ends) {
        // The central-difference ends of a uniform partition are not those of
        // its points; the model follows the negative step.
        expect_reference(kind, u, a, "descending uniform partition");
        continue;
      }
      for (int64_t j = 0; j < 2; ++j) {
        const std::vector<T> cu = a.function(j), cg = b.function(j);
        for (size_t i = 0; i < cu.size(); ++i)
          EXPECT_TRUE(close(cu[i], cg[i], tolerance, 10))
              << info(kind).name << " slot " << slot << " coefficient " << i << ": " << cu[i] << " "
              << cg[i];
      }
    }
  }
}

// Two coincident points make a cell of zero width: the partition is refused
// (-1005), as by every construction, before any coefficient is written.
TYPED_TEST(CubicEntry, ZeroWidthCellIsRefused) {
  using T = TypeParam;
  for (Kind kind : kKinds) {
    for (int64_t k : {0, 14, 28}) {
      Problem<T> p = problem<T>(30, 2, false, 1);
      p.x[k + 1] = p.x[k];
      CubicTask<T> t(kind, p, 0);
      EXPECT_EQ(t.build(kind), -1005) << info(kind).name << " cell " << k;
      EXPECT_TRUE(t.untouched(0) && t.untouched(1)) << info(kind).name << " cell " << k;
    }
  }
}

// The spline type must be one of order 4 that evaluation knows (0, 2, 3, 4,
// 5); any other is refused with -1011 and nothing is written.
TYPED_TEST(CubicEntry, SplineTypeOfOrderFour) {
  using T = TypeParam;
  for (Kind kind : kKinds) {
    for (int64_t type : {1, 6, 8, 9, 1000, -1}) {
      CubicTask<T> t(kind, problem<T>(8, 1, false, 1), 0);
      t.get()->type = type;
      EXPECT_EQ(t.build(kind), -1011) << info(kind).name << " type " << type;
      EXPECT_TRUE(t.untouched(0)) << info(kind).name << " type " << type;
    }
  }
}

}  // namespace
