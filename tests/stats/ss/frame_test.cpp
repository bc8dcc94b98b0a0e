// The shared estimator frame: integers at the task's width, variable lists,
// parameter conversion, carved workspaces and the matrix storages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/stats/ss/ss_test_support.h"
#include "stats/ss/estimator_frame.h"

namespace {

using namespace qor_ss;

TEST(EstimatorFrame, IntegersAtBothWidths) {
  const int32_t narrow[4] = {-5, 7, 0, 0};  // room for a 64-bit read the compiler cannot rule out
  const int64_t wide[3] = {int64_t{1} << 40, -3, 9};
  JoxSSTask task{};
  task.intWidth = 0;
  FrameInput in32(&task);
  EXPECT_EQ(in32.integer(narrow), -5);
  EXPECT_EQ(in32.element(narrow, 1), 7);
  task.intWidth = 2;  // any non-zero word means 64 bits
  FrameInput in64(&task);
  EXPECT_EQ(in64.integer(wide), int64_t{1} << 40);
  EXPECT_EQ(in64.element(wide, 2), 9);
  int64_t v = 99;
  EXPECT_EQ(in64.required(nullptr, -4002, &v), -4002);
  EXPECT_EQ(v, 99);
  EXPECT_EQ(in64.required(wide + 1, -4002, &v), 0);
  EXPECT_EQ(v, -3);
}

// Rows made in their order: the first failing one gives the status, a row
// with estimate bits counts only when they are asked for, and the value
// rows read the integer at the task's width.
TEST(EstimatorFrame, ChecksAsDataInTheirOrder) {
  static constexpr TaskCheck kRows[] = {
      QOR_SS_PRESENT(dimension, -1),
      QOR_SS_AT_LEAST(0, dimension, 1, -2),
      QOR_SS_WANTED(0x10, quantOrderCount, -3),
      QOR_SS_AT_LEAST(0x10, quantOrderCount, 0, -4),
      QOR_SS_EQUALS(mvParamCount, 5, -5),
      QOR_SS_LAYOUT_WORD(obsStorage, -6),
      QOR_SS_LAYOUT_BITS(0, corStorage, -7),
      QOR_SS_MATRIX_WORD(covStorage, -8),
      QOR_SS_METHOD(0x2),
  };
  constexpr int64_t kVM = JOX_SS_OBS_VARIABLE_MAJOR, kOM = JOX_SS_OBS_OBSERVATION_MAJOR;
  constexpr int64_t kHigh = int64_t{1} << 32;  // zero in the low half
  struct Case {
    const char* what;
    bool wide;
    int64_t dimension, count, params, layout, corWord, covWord;  // count < -9: not set
    int64_t estimates, method;
    int32_t expected;
  };
  const Case cases[] = {
      {"all pass", true, 3, 0, 5, kVM, kOM, 2, 0x10, 0x2, 0},
      {"all pass, count not asked for", true, 3, -10, 5, kOM, kVM | kOM, 0, 0, 0x3, 0},
      {"dimension below 1", true, 0, 0, 5, kVM, kOM, 2, 0x10, 0x2, -2},
      {"dimension 2^32 at 64 bits", true, kHigh, 0, 5, kVM, kOM, 2, 0x10, 0x2, 0},
      {"dimension 2^32 at 32 bits", false, kHigh, 0, 5, kVM, kOM, 2, 0x10, 0x2, -2},
      {"count missing when asked for", true, 3, -10, 5, kVM, kOM, 2, 0x30, 0x2, -3},
      {"count negative", true, 3, -1, 5, kVM, kOM, 2, 0x10, 0x2, -4},
      {"count negative, not asked for", true, 3, -1, 5, kVM, kOM, 2, 0x20, 0x2, 0},
      {"parameter count not 5", true, 3, 0, 4, kVM, kOM, 2, 0x10, 0x2, -5},
      {"layout word with both bits", true, 3, 0, 5, kVM | kOM, kOM, 2, 0x10, 0x2, -6},
      {"layout word with no bit", true, 3, 0, 5, 0, kOM, 2, 0x10, 0x2, -6},
      {"layout bits only above 32", true, 3, 0, 5, kVM, kOM << 32, 2, 0x10, 0x2, -7},
      {"matrix word 3", true, 3, 0, 5, kVM, kOM, 3, 0x10, 0x2, -8},
      {"matrix word negative", true, 3, 0, 5, kVM, kOM, -1, 0x10, 0x2, -8},
      {"method without the bit", true, 3, 0, 5, kVM, kOM, 2, 0x10, 0x5, JOX_SS_ERROR_METHOD},
      {"first failure wins", true, 0, -1, 4, 0, 0, 3, 0x10, 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each integer in its own 8-byte slot, read at 32 bits as its low half.
    int64_t values[6] = {c.dimension, c.count, c.params, c.layout, c.corWord, c.covWord};
    JoxSSTask task{};
    task.intWidth = c.wide ? 1 : 0;
    task.dimension = &values[0];
    task.quantOrderCount = c.count < -9 ? nullptr : &values[1];
    task.mvParamCount = &values[2];
    task.obsStorage = &values[3];
    task.corStorage = &values[4];
    task.covStorage = &values[5];
    EXPECT_EQ(run_checks(&task, c.estimates, c.method, kRows), c.expected);
  }
  JoxSSTask empty{};
  EXPECT_EQ(run_checks(&empty, 0x10, 0x2, kRows), -1);
}

TEST(EstimatorFrame, SelectedVariablesAscendingAtBothWidths) {
  // 64-bit entries decide by their low half: 1<<32 selects nothing.
  const int32_t narrow[5] = {0, 1, 0, -2, 5};
  const int64_t wide[5] = {int64_t{1} << 32, 1, 0, 3, 0};
  JoxSSTask task{};
  int64_t list[5];
  task.varIndices = narrow;
  task.intWidth = 0;
  ASSERT_EQ(select_variables(&task, 5, list), 3);
  EXPECT_EQ(std::vector<int64_t>(list, list + 3), (std::vector<int64_t>{1, 3, 4}));
  task.varIndices = wide;
  task.intWidth = 1;
  ASSERT_EQ(select_variables(&task, 5, list), 2);
  EXPECT_EQ(std::vector<int64_t>(list, list + 2), (std::vector<int64_t>{1, 3}));
  task.varIndices = nullptr;
  ASSERT_EQ(select_variables(&task, 4, list), 4);
  EXPECT_EQ(list[3], 3);
}

TEST(EstimatorFrame, ParametersTruncateLikeTheProcessor) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    int64_t out;
  } cases[] = {
      {1.9, 1},          {-1.0, -1},       {2.9, 2},   {-2.9, -2},
      {0.0, 0},          {-0.0, 0},        {std::nan(""), INT64_MIN},
      {inf, INT64_MIN},  {-inf, INT64_MIN}, {9.3e18, INT64_MIN},
      {-9223372036854775808.0, INT64_MIN},  {9223372036854774784.0, 9223372036854774784},
  };
  for (const auto& c : cases) EXPECT_EQ(parameter_to_integer(c.in), c.out) << c.in;
}

TEST(EstimatorFrame, CarvedPiecesAreAlignedAndDisjoint) {
  WorkspaceCarver carver;
  const uint64_t a = carver.add(3, 8), b = carver.add(1, 1), c = carver.add(0, 8), d = carver.add(5, 4);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 128u);
  EXPECT_EQ(c, 256u);
  EXPECT_EQ(d, 256u);
  EXPECT_EQ(carver.total(), 384u);
  Workspace block;
  ASSERT_TRUE(carver.obtain(block));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(piece<double>(block, d)) % 128, 0u);
  WorkspaceCarver huge;
  huge.add(uint64_t{1} << 62, 8);
  Workspace none;
  EXPECT_FALSE(huge.obtain(none));
}

// One carve call lays the pieces out as the carver does (offsets by hand:
// 3 x 8 bytes and 1 byte each take a 128-byte step, an empty piece none, 5 x 4
// bytes one more) and points each pointer at its piece; an overflowing size
// sets no pointer.
TEST(EstimatorFrame, CarveSetsEveryPieceInOrder) {
  int64_t* first = nullptr;
  unsigned char* second = nullptr;
  double* empty = nullptr;
  float* last = nullptr;
  Workspace block;
  ASSERT_TRUE(carve(block, work_piece(first, 3), work_piece(second, 1), work_piece(empty, 0),
                    work_piece(last, 5)));
  const auto base = reinterpret_cast<uintptr_t>(block.as<unsigned char>());
  EXPECT_EQ(base % 128, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) - base, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second) - base, 128u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(empty) - base, 256u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(last) - base, 256u);
  // An element size of its own: 300 one-byte elements take three steps.
  double* bytes = nullptr;
  float* after = nullptr;
  Workspace other;
  ASSERT_TRUE(carve(other, work_piece(bytes, 300, 1), work_piece(after, 1)));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(after) - reinterpret_cast<uintptr_t>(bytes), 384u);

  double* small = nullptr;
  double* huge = nullptr;
  Workspace none;
  EXPECT_FALSE(carve(none, work_piece(small, 1), work_piece(huge, uint64_t{1} << 62)));
  EXPECT_EQ(small, nullptr);
  EXPECT_EQ(huge, nullptr);
}

TEST(EstimatorFrame, SymmetricStorages) {
  // (i, j) holds 10 i + j on and above the diagonal, mirrored below.
  const double full[9] = {0, 1, 2, 1, 11, 12, 2, 12, 22};
  const struct {
    MatrixLayout layout;
    std::vector<double> expected;
  } cases[] = {
      {MatrixLayout::kFull, {0, 1, 2, 1, 11, 12, 2, 12, 22}},
      {MatrixLayout::kPackedColumns, {0, 1, 11, 2, 12, 22}},
      {MatrixLayout::kPackedRows, {0, 1, 2, 11, 12, 22}},
  };
  for (const auto& c : cases) {
    std::vector<double> out(c.expected.size(), -1);
    store_symmetric(3, full, c.layout, out.data());
    EXPECT_EQ(out, c.expected);
  }
}

TEST(EstimatorFrame, PrivateTaskCarriesTheWidthAndLowHalves) {
  PrivateTask priv(0, 1);
  const double x[2] = {1, 2};
  priv.set_data(2, 1, x, kObservationMajor);
  FrameInput in(priv.get());
  // A 32-bit reader takes the low half of each 64-bit value.
  EXPECT_EQ(in.integer(priv.get()->dimension), 2);
  EXPECT_EQ(in.integer(priv.get()->obsStorage), kObservationMajor);
  EXPECT_EQ(in.integer(priv.integer(3, 0x10000)), 0x10000);
}

struct Counted {
  RunStatus status;
  int64_t seen[64] = {};
};

TEST(EstimatorFrame, ParallelLoopWithoutTableAndStatusField) {
  Counted ctx;
  auto body = [](int64_t i, int64_t, int64_t, void* c) {
    auto* x = static_cast<Counted*>(c);
    x->seen[i] = 1;
    if (i == 5) x->status.fail(-4000);
  };
  parallel_loop(nullptr, 10, 1, &ctx, body);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ctx.seen[i], 1);
  EXPECT_EQ(ctx.status.value(), -4000);
  EXPECT_EQ(offered_threads(nullptr), 1);
  EXPECT_EQ(offered_threads(ss_test::as_service(qor_test::inline_threading_table(-3))), 1);
  Counted pooled;
  parallel_loop(ss_test::as_service(qor_test::pool_threading_table(4)), 64, 4, &pooled, body);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(pooled.seen[i], 1);
  EXPECT_EQ(pooled.status.value(), -4000);
}

}  // namespace
