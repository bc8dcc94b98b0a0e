// The task and its editors: the status order of every entry, the layout of
// the pointer arrays, the state after failures, and the checks that readers
// make of arrays that value edits left stale.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "datafit/df_internal.h"
#include "df_test_support.h"
#include "twin_entries.h"

namespace {

using df_test::Df;
using df_test::TaskHolder;

// The fixture of every test here. Each body is instantiated for every type in df_test::Reals, so
// literals must convert to T and byte distances must be written with sizeof(T).
template <typename T>
class TaskTest : public df_test::AllocationsDisarmed<T> {};
TYPED_TEST_SUITE(TaskTest, df_test::Reals);

// Subtracts as char pointers because the task's arrays hold untyped pointers; a result in bytes
// also shows an entry that is off by less than one element.
ptrdiff_t byte_distance(const void* a, const void* b) {
  return static_cast<const char*>(a) - static_cast<const char*>(b);
}

// ---- Creation --------------------------------------------------------------------------------
TYPED_TEST(TaskTest, CreationChecksInOrder) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3}, y = {1, 2, 3, 4, 5, 6, 7, 8};
  // A refused row usually carries several faults at once, and the status tells which check ran
  // first. The first row has nx 1, no partition, a partition hint of 3, no values and the storage
  // hint 0x40, and must report nx alone.
  struct Case {
    int64_t nx;
    bool x_given;
    int64_t xhint, ny;
    bool y_given;
    int64_t yhint;
    int32_t status;
    const char* why;
  } cases[] = {
      {1, false, 3, 2, false, 0x40, -1004, "nx below 2 comes first"},
      {2, false, 3, 2, false, 0x40, -1005, "then the partition pointer"},
      {2, true, 3, 2, false, 0x40, -1006, "then the partition hint"},
      {2, true, 8, 1, true, 0, -1006, "8 is no partition hint"},
      {4, true, 4, 2, false, 0x40, -1008, "values missing for ny 2"},
      {4, true, 2, 0, true, 0x40, -1007, "values given for ny 0"},
      {4, true, 1, -1, true, 0, -1007, "a negative count with values"},
      {4, true, 1, -3, false, 0, -1007, "a negative count without values"},
      {4, true, 0, 2, true, 0x40, -1009, "then the storage hint"},
      {4, true, 0, 2, true, 0x30, -1009, "0x30 is no storage hint"},
      {2, true, 0, 1, true, 0, 0, "nx 2 is accepted"},
      {4, true, 2, 0, false, 0x80, 0, "a task without values"},
  };
  for (const Case& c : cases) {
    // The handle starts as a non-null marker that is never dereferenced. A refused creation must
    // leave exactly this value, which a null start could not tell apart from a handle that had
    // been cleared.
    DfTask* task = reinterpret_cast<DfTask*>(0x10);
    const int32_t status = Df<T>::new_task(&task, c.nx, c.x_given ? x.data() : nullptr, c.xhint,
                                           c.ny, c.y_given ? y.data() : nullptr, c.yhint, 1);
    EXPECT_EQ(status, c.status) << c.why;
    if (status == 0) {
      EXPECT_EQ(task->complete, 1u);
      // Deletion takes the address of the handle and clears it, so the repeated call below meets a
      // null handle and is refused instead of freeing the record twice.
      EXPECT_EQ(qor_df_kernel_DeleteTask(&task), 0);
      EXPECT_EQ(task, nullptr);
      EXPECT_EQ(qor_df_kernel_DeleteTask(&task), -1000) << "a second deletion";
    } else {
      EXPECT_EQ(task, reinterpret_cast<DfTask*>(0x10)) << c.why << ": handle written";
    }
  }
  // A null address of the handle gives the same status as a handle that is null.
  EXPECT_EQ(qor_df_kernel_DeleteTask(nullptr), -1000);
}

TYPED_TEST(TaskTest, CreationBuildsTheValuePointers) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3, 4};
  // Three functions of five points need 15 values under every storage tried below; only the way
  // they are reached differs.
  std::vector<T> y(15);
  for (int64_t yhint : {0, 0x10, 0x20, 0x80}) {
    TaskHolder h;
    // The last argument, 7, is an arbitrary integer width: creation does not check it, and the
    // test expects to find it unchanged in the record.
    df_test::make_task<T>(h, x, 0, y, 3, yhint, 7);
    const DfTask* t = h.get();
    EXPECT_EQ(t->nx, 5);
    EXPECT_EQ(t->ny, 3);
    EXPECT_EQ(t->yhint, yhint);
    EXPECT_EQ(t->intwidth, 7u) << "stored as given";
    ASSERT_NE(t->y, nullptr);
    EXPECT_EQ(t->y[0], y.data());
    if (yhint == 0x20) {
      // Point by point, the values of all functions are interleaved, so one base pointer reaches
      // them all. The checks of entries 1 and 2 below would read past this array, hence the
      // continue.
      EXPECT_EQ(t->y_built.entries, 1) << "one entry whatever ny is";
      continue;
    }
    EXPECT_EQ(t->y_built.entries, 3);
    for (int j = 1; j < 3; ++j) {
      // Only entry 0 can be known under 0x80, since each function may lie anywhere. Otherwise
      // function j starts j * nx values in: for double, entries 1 and 2 are 40 and 80 bytes from
      // the base.
      if (yhint == 0x80)
        EXPECT_EQ(t->y[j], nullptr) << "entries for the indexed editor start null";
      else
        EXPECT_EQ(byte_distance(t->y[j], y.data()), static_cast<ptrdiff_t>(j * 5 * sizeof(T)));
    }
  }
}

// The record is the first allocation, the value pointers the second.
TYPED_TEST(TaskTest, FailedAllocationsAtCreation) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2}, y = {1, 2, 3, 4, 5, 6};
  // The number of live blocks before creation is the reference: it must be the same after the
  // failed first allocation and again after the half-built record is deleted.
  const int64_t held = df_test::live_blocks();
  DfTask* task = reinterpret_cast<DfTask*>(0x10);
  // A count of 1 makes the very next allocation fail, here the record itself. Unlike a refused
  // argument, this failure does write the handle.
  df_test::fail_allocation_in(1);
  EXPECT_EQ(Df<T>::new_task(&task, 3, x.data(), 0, 2, y.data(), 0, 1), -1001);
  EXPECT_EQ(task, nullptr) << "the handle receives the null record";
  EXPECT_EQ(df_test::live_blocks(), held);

  // A count of 2 lets the record through and fails the value pointers. The partition fields are
  // stored by then, while the value group and the integer width still hold zero.
  df_test::fail_allocation_in(2);
  EXPECT_EQ(Df<T>::new_task(&task, 3, x.data(), 4, 2, y.data(), 0x20, 1), -1001);
  ASSERT_NE(task, nullptr) << "the handle keeps the record";
  EXPECT_EQ(task->complete, 0u);
  EXPECT_EQ(task->y, nullptr);
  EXPECT_EQ(task->ny, 0);
  EXPECT_EQ(task->yhint, 0);
  EXPECT_EQ(task->intwidth, 0u);
  EXPECT_EQ(task->nx, 3);
  EXPECT_EQ(task->xhint, 4);

  // The editors that look at `complete` change nothing; the order-and-type
  // editor works on it.
  const std::vector<T> other = {5, 6, 7};
  // Success is returned although nothing is stored, so a caller cannot learn from an editor's
  // status that the task is incomplete; only the unchanged fields show it.
  EXPECT_EQ(Df<T>::edit_ptr(task, 1, other.data()), 0);
  EXPECT_EQ(task->x, x.data());
  // 99 names no field, yet the status is 0: the test of `complete` ends the call before the
  // identifier could be refused.
  EXPECT_EQ(Df<T>::edit_ptr(task, 99, other.data()), 0) << "before the identifier is looked at";
  EXPECT_EQ(qor_df_kernel_iEditVal(task, 14, 9), 0);
  EXPECT_EQ(task->nx, 3);
  EXPECT_EQ(Df<T>::edit_idx_ptr(task, 2, 0, other.data()), 0);
  // No storage is passed, so the call needs no functions. With a storage pointer it would meet ny
  // 0, which StorageNeedsFunctions shows being refused with -1007.
  EXPECT_EQ(Df<T>::edit_spline(task, 3, 1, 0, nullptr, 0, nullptr, nullptr, 0x10), 0);
  EXPECT_EQ(task->order, 3);
  EXPECT_EQ(task->type, 1);
  EXPECT_EQ(task->coeffhint, 0x10);
  // An incomplete record must still be deleted by the caller, and deletion has to cope with its
  // null value array.
  EXPECT_EQ(qor_df_kernel_DeleteTask(&task), 0);
  EXPECT_EQ(df_test::live_blocks(), held);
}

// ---- The order-and-type editor
// -------------------------------------------------------------------
TYPED_TEST(TaskTest, SplineEditorChecksInOrder) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3, 4}, y(10, T(1)), bc = {1, 2}, ic = {0.5f, 1.5f};
  std::vector<T> c(100);
  TaskHolder h;
  df_test::make_task<T>(h, x, 0, y, 2);
  DfTask* t = h.get();
  EXPECT_EQ(Df<T>::edit_spline(nullptr, 2, 0, 0, nullptr, 0, nullptr, nullptr, 0), -1000);
  // Order, type, boundary condition and internal condition are all wrong in this call, and the
  // order is reported. The next call mends only the order, so the type is reported.
  EXPECT_EQ(Df<T>::edit_spline(t, -1, -1, 5, nullptr, 3, nullptr, nullptr, 0), -1010);
  EXPECT_EQ(Df<T>::edit_spline(t, 0, -1, 5, nullptr, 3, nullptr, nullptr, 0), -1011);
  // A valid order and type are stored before the boundary check fails.
  EXPECT_EQ(Df<T>::edit_spline(t, 3, 6, 12, nullptr, 3, nullptr, nullptr, 0), -1015);
  // Each group is stored as soon as it passes, so a refused call can leave the task partly
  // changed. A caller that gets an error must not assume the old order and type are still there.
  EXPECT_EQ(t->order, 3);
  EXPECT_EQ(t->type, 6) << "this editor accepts any non-negative type";
  for (int64_t bctype : {0, 1, 2})
    EXPECT_EQ(Df<T>::edit_spline(t, 3, 0, bctype, nullptr, 0, nullptr, nullptr, 0), 0)
        << "bctype " << bctype << " needs no values";
  EXPECT_EQ(Df<T>::edit_spline(t, 3, 0, -5, bc.data(), 0, nullptr, nullptr, 0), 0)
      << "the boundary type is not range-checked here";
  // The boundary group is valid here, but internal-condition type 8 comes without its values. The
  // failure lies one group later than before, so type 12 is already in the task.
  EXPECT_EQ(Df<T>::edit_spline(t, 3, 0, 12, bc.data(), 8, nullptr, nullptr, 0), -1013);
  EXPECT_EQ(t->bctype, 12) << "the boundary group was stored";
  // The opposite mismatch: values are given while the internal-condition type is 0, and the type
  // is what gets refused.
  EXPECT_EQ(Df<T>::edit_spline(t, 3, 0, 12, bc.data(), 0, ic.data(), nullptr, 0), -1012);
  EXPECT_EQ(Df<T>::edit_spline(t, 3, 0, 12, bc.data(), 77, ic.data(), nullptr, 0), 0)
      << "the internal-condition type is not range-checked here";
  EXPECT_EQ(t->ictype, 77);
  EXPECT_EQ(t->ic, ic.data());
}

TYPED_TEST(TaskTest, CoefficientPointers) {
  using T = TypeParam;
  // Five points make four cells, the number from which the expected distances below follow.
  const std::vector<T> x = {0, 1, 2, 3, 4};
  std::vector<T> y(15, T(1)), c(200);
  TaskHolder h;
  df_test::make_task<T>(h, x, 0, y, 3);
  DfTask* t = h.get();
  // The distance between two functions is order times cells, and type 1 takes one cell more: order
  // 3 gives 3 * 4 = 12, or 3 * 5 = 15 for type 1; order 4 gives 16 and order 2 gives 8.
  struct Case {
    int64_t order, type, distance;
  } cases[] = {{3, 1, 15}, {3, 0, 12}, {4, 3, 16}, {2, 0, 8}};
  for (const Case& k : cases) {
    ASSERT_EQ(Df<T>::edit_spline(t, k.order, k.type, 0, nullptr, 0, nullptr, c.data(), 0), 0);
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(byte_distance(t->coeff[j], c.data()),
                static_cast<ptrdiff_t>(j * k.distance * sizeof(T)))
          << "order " << k.order << " type " << k.type;
  }
  // Bit 0x80: entry 0 only.
  ASSERT_EQ(Df<T>::edit_spline(t, 3, 0, 0, nullptr, 0, nullptr, c.data(), 0x80), 0);
  // With this bit the caller states that each function has storage of its own, so the editor
  // cannot work out entries 1 and 2. They stay null until the indexed editor sets them.
  EXPECT_EQ(t->coeff[0], c.data());
  EXPECT_EQ(t->coeff[1], nullptr);
  EXPECT_EQ(t->coeff[2], nullptr);
  // Storage null keeps the array and still stores the hint.
  void** before = t->coeff;
  ASSERT_EQ(Df<T>::edit_spline(t, 3, 0, 0, nullptr, 0, nullptr, nullptr, 0x20), 0);
  // Comparing the array's address shows that it was not replaced. Entries and hint can therefore
  // disagree: the hint is 0x20 now, while entry 1 is still the null left by 0x80.
  EXPECT_EQ(t->coeff, before);
  EXPECT_EQ(t->coeffhint, 0x20);
  EXPECT_EQ(t->coeff[1], nullptr) << "the array is not rebuilt";
  // The pointer editor builds with the current hint, nx, order and type.
  ASSERT_EQ(Df<T>::edit_ptr(t, 5, c.data() + 3), 0);
  // The base need not be aligned with the earlier one. Under hint 0x20 the functions still lie 3 *
  // 4 = 12 apart, so entry 2 is 24 elements past the new base.
  EXPECT_EQ(t->coeff[0], c.data() + 3);
  EXPECT_EQ(t->coeff[2], c.data() + 3 + 24);
}

TYPED_TEST(TaskTest, StorageNeedsFunctions) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2};
  std::vector<T> c(10);
  TaskHolder h;
  // A count of 0 without values is a legal task, so creation succeeds and builds no value array.
  // Coefficient storage is what needs a count, because it gets one entry per function.
  df_test::make_task<T>(h, x, 0, {}, 0);
  EXPECT_EQ(h.get()->y, nullptr);
  EXPECT_EQ(Df<T>::edit_spline(h.get(), 2, 0, 0, nullptr, 0, nullptr, c.data(), 0), -1007);
  EXPECT_EQ(Df<T>::edit_ptr(h.get(), 5, c.data()), -1007);
  EXPECT_EQ(Df<T>::edit_ptr(h.get(), 5, nullptr), -1016) << "the pointer is tested first";
}

// ---- The pointer, indexed pointer and value editors ------------------------------------------
TYPED_TEST(TaskTest, PointerEditor) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3}, y(8, T(2)), z(8, T(3));
  TaskHolder h;
  df_test::make_task<T>(h, x, 0, y, 2);
  DfTask* t = h.get();
  EXPECT_EQ(Df<T>::edit_ptr(nullptr, 1, x.data()), -1000);
  // Identifiers 1 to 5 stand for the partition, values, internal conditions, boundary values and
  // coefficients, each with its own status for a null pointer. 13 and 14 are no pointers, though
  // 14 is valid in the value editor.
  const struct {
    int64_t id;
    int32_t status;
  } nulls[] = {{1, -1005}, {2, -1008}, {3, -1013},  {4, -1015}, {5, -1016},
               {0, -1019}, {6, -1019}, {13, -1019}, {14, -1019}};
  for (const auto& c : nulls) EXPECT_EQ(Df<T>::edit_ptr(t, c.id, nullptr), c.status) << c.id;
  // Partition, internal conditions and boundary values are plain pointers stored as given. Values
  // and coefficients differ: setting them allocates an array of entries, which is why only they
  // can fail for memory further down.
  EXPECT_EQ(Df<T>::edit_ptr(t, 1, z.data()), 0);
  EXPECT_EQ(t->x, z.data());
  EXPECT_EQ(Df<T>::edit_ptr(t, 3, z.data()), 0);
  EXPECT_EQ(t->ic, z.data());
  EXPECT_EQ(Df<T>::edit_ptr(t, 4, z.data()), 0);
  EXPECT_EQ(t->bc, z.data());
  // Values again: the array is rebuilt with the current nx and hint.
  ASSERT_EQ(qor_df_kernel_iEditVal(t, 14, 3), 0);
  ASSERT_EQ(Df<T>::edit_ptr(t, 2, z.data()), 0);
  // nx is 3 by now, so function 1 starts at the fourth value, not at the fifth as it did at
  // creation.
  EXPECT_EQ(t->y[1], z.data() + 3);
  ASSERT_EQ(qor_df_kernel_iEditVal(t, 17, 0x20), 0);
  ASSERT_EQ(Df<T>::edit_ptr(t, 2, y.data()), 0);
  EXPECT_EQ(t->y_built.entries, 1);

  // A failed replacement leaves the task without the array.
  df_test::fail_allocation_in(1);
  // The old entries are gone after the failure, not kept. The task has no values until a later
  // call sets them, so readers must test for the null array.
  EXPECT_EQ(Df<T>::edit_ptr(t, 2, y.data()), -1001);
  EXPECT_EQ(t->y, nullptr);
  std::vector<T> c(20);
  df_test::fail_allocation_in(1);
  EXPECT_EQ(Df<T>::edit_ptr(t, 5, c.data()), -1001);
  EXPECT_EQ(t->coeff, nullptr);
  df_test::fail_allocation_in(1);
  EXPECT_EQ(Df<T>::edit_spline(t, 2, 0, 0, nullptr, 0, nullptr, c.data(), 0x10), -1001);
  EXPECT_EQ(t->coeff, nullptr);
  // The hint is stored only after the entries are built. The call asked for 0x10 and failed, so
  // the earlier 0 remains, in contrast to a call without storage, which does store its hint.
  EXPECT_EQ(t->coeffhint, 0) << "the failing step stores no hint";
}

TYPED_TEST(TaskTest, IndexedPointerEditor) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2}, y0(3, T(1)), y1(3, T(2)), y2(3, T(3));
  std::vector<T> c(20);
  TaskHolder h;
  // Under 0x80 the pointer given at creation belongs to function 0 alone, so three values are
  // enough although the task has three functions.
  df_test::make_task<T>(h, x, 0, y0, 3, 0x80);
  DfTask* t = h.get();
  ASSERT_EQ(Df<T>::edit_spline(t, 2, 0, 0, nullptr, 0, nullptr, c.data(), 0x80), 0);
  EXPECT_EQ(Df<T>::edit_idx_ptr(nullptr, 2, 0, y1.data()), -1000);
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 3, 0, y1.data()), -1019);
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 3, -7, nullptr), -1019) << "whatever the index";
  // Indexes run from 0 to ny - 1, so 3 is the first one too large here and -1 the last one too
  // small. Values and coefficients share the status for both.
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 2, 3, y1.data()), -1020) << "index ny";
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 5, -1, c.data()), -1020);
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 2, 1, nullptr), -1008);
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 5, 1, nullptr), -1016);
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 2, 1, y1.data()), 0);
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 2, 2, y2.data()), 0);
  EXPECT_EQ(t->y[1], y1.data());
  EXPECT_EQ(t->y[2], y2.data());
  // Entries need not be adjacent or in order: function 2 is set while function 1 is still null. It
  // needs 2 * 2 = 4 coefficients, so offset 8 stays inside the 20.
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 5, 2, c.data() + 8), 0);
  EXPECT_EQ(t->coeff[2], c.data() + 8);
  // Both names are one routine.
  EXPECT_EQ(reinterpret_cast<void*>(&qor_df_kernel_dEditIdxPtr),
            reinterpret_cast<void*>(&qor_df_kernel_sEditIdxPtr));
  // Raising ny does not lengthen the arrays: an index past them is refused.
  ASSERT_EQ(qor_df_kernel_iEditVal(t, 16, 5), 0);
  // The bound is the smaller of ny and the number of entries built. Index 3 is below the new ny of
  // 5, but writing it would run past an array of three.
  EXPECT_EQ(t->y_built.entries, 3);
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 2, 3, y1.data()), -1020);
  EXPECT_EQ(Df<T>::edit_idx_ptr(t, 5, 4, c.data()), -1020);
}

TYPED_TEST(TaskTest, ValueEditor) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2}, y(3, T(1));
  TaskHolder h;
  df_test::make_task<T>(h, x, 0, y, 1);
  DfTask* t = h.get();
  EXPECT_EQ(qor_df_kernel_iEditVal(nullptr, 14, 2), -1000);
  // One row per identifier. The pointer to member lets a single loop read back whichever field the
  // identifier is meant to change.
  struct Case {
    int64_t id;
    std::vector<int64_t> accepted, refused;
    int32_t code;
    int64_t DfTask::*field;
  } cases[] = {
      {14, {2, 3, 1000}, {1, 0, -2}, -1004, &DfTask::nx},
      {15, {0, 1, 2, 4}, {3, 5, 8, -1}, -1006, &DfTask::xhint},
      {16, {1, 9}, {0, -1}, -1007, &DfTask::ny},
      {17, {0, 0x10, 0x20, 0x80}, {0x40, 1, 0x30}, -1009, &DfTask::yhint},
      {18, {0, 1, 17}, {-1}, -1010, &DfTask::order},
      {19, {0, 1, 5}, {6, 7, -1}, -1011, &DfTask::type},
      {20, {0, 1, 2, 8, 9, 12, 0x18}, {3, 4, 7, -1 & ~8}, -1012, &DfTask::ictype},
      {21, {0, 5, 48, 1 << 20}, {-1, -48}, -1014, &DfTask::bctype},
      {22, {0, 0x10, 0x20, 0x80}, {1, 0x40, 0x81}, -1017, &DfTask::coeffhint},
  };
  for (const Case& c : cases) {
    // Values go into one task throughout, so each row starts from what the rows before it left
    // behind; every check reads only the row's own field.
    for (int64_t v : c.accepted) {
      EXPECT_EQ(qor_df_kernel_iEditVal(t, c.id, v), 0) << c.id << " " << v;
      EXPECT_EQ(t->*(c.field), v);
    }
    // A refusal must leave the last accepted value in place. In the row of identifier 20, the last
    // value is -1 with bit 8 cleared, that is -9, so a negative number is refused with or without
    // that bit.
    for (int64_t v : c.refused) {
      const int64_t before = t->*(c.field);
      EXPECT_EQ(qor_df_kernel_iEditVal(t, c.id, v), c.code) << c.id << " " << v;
      EXPECT_EQ(t->*(c.field), before);
    }
  }
  // 14 to 22 are the valid identifiers, so 13 and 23 test both edges. 1 and 5 belong to the
  // pointer editor and mean nothing here.
  for (int64_t id : {0, 1, 5, 6, 13, 23, 100})
    EXPECT_EQ(qor_df_kernel_iEditVal(t, id, 2), -1019) << id;
}

// ---- What the readers check ---------------------------------------------------------------------
// Construction and interpolation refuse arrays that value edits left stale:
// too few entries for ny, a per-function stride that no longer fits, an
// entry that was never set.
TYPED_TEST(TaskTest, ReadersRefuseStaleArrays) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3, 4, 5};
  std::vector<T> y(30, T(1)), c(200), r(20);
  const T site[2] = {T(0.5), T(1.5)};
  const int64_t dorder[1] = {1};
  // The same call serves every block, and only its status matters. The sites 0.5 and 1.5 lie in
  // the first two cells, so they stay inside the partition when a block lowers nx to 4.
  auto interpolate = [&](DfTask* t) {
    return Df<T>::interpolate(t, 0, 2, site, 0, 1, dorder, nullptr, r.data(), 0, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr);
  };
  const int64_t ictype_unused = 0;
  (void)ictype_unused;
  {
    // Without values or storage.
    TaskHolder h;
    // Neither values nor storage exist here, and the values are reported: construction checks them
    // before the coefficients. The second task has values, so the storage is what it lacks.
    df_test::make_task<T>(h, x, 0, {}, 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1008);
    EXPECT_EQ(Df<T>::linear(nullptr), -1000);
    EXPECT_EQ(Df<T>::quadratic(nullptr), -1000);
    TaskHolder h2;
    df_test::make_task<T>(h2, x, 0, y, 2);
    EXPECT_EQ(Df<T>::linear(h2.get()), -1016) << "no coefficient storage";
    ASSERT_EQ(Df<T>::edit_spline(h2.get(), 2, 0, 0, nullptr, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(interpolate(h2.get()), -1016);
  }
  {
    // ny raised above the arrays' length.
    TaskHolder h;
    df_test::make_task<T>(h, x, 0, y, 1);
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 2, 0, 0, nullptr, 0, nullptr, c.data(), 0), 0);
    ASSERT_EQ(Df<T>::linear(h.get()), 0);
    ASSERT_EQ(interpolate(h.get()), 0);
    // Only the count changes; both arrays keep their single entry. The refusals then clear one at
    // a time, as the values and later the storage are set again for two functions.
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 16, 2), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1008);
    ASSERT_EQ(Df<T>::edit_ptr(h.get(), 2, y.data()), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1016);
    // Interpolation of an order 2 spline works from the coefficients, so new values alone do not
    // satisfy it.
    EXPECT_EQ(interpolate(h.get()), -1016);
    ASSERT_EQ(Df<T>::edit_ptr(h.get(), 5, c.data()), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), 0);
    EXPECT_EQ(interpolate(h.get()), 0);
  }
  {
    // The stride: nx changed under two functions.
    TaskHolder h;
    df_test::make_task<T>(h, x, 0, y, 2);
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 2, 0, 0, nullptr, 0, nullptr, c.data(), 0), 0);
    // Entry 1 was placed 6 values after entry 0, but 5 points ask for a distance of 5. For the
    // coefficients it is 2 * 5 = 10 against 2 * 4 = 8.
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 14, 5), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1008);
    ASSERT_EQ(Df<T>::edit_ptr(h.get(), 2, y.data()), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1016);
    ASSERT_EQ(Df<T>::edit_ptr(h.get(), 5, c.data()), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), 0);
    // The order changed: the coefficient stride no longer fits.
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 18, 3), 0);
    // Order 3 on four cells asks for a distance of 12, while the entries were built 8 apart for
    // order 2.
    EXPECT_EQ(interpolate(h.get()), -1016);
    // Point-major values have no stride to go stale.
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 18, 2), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 17, 0x20), 0);
    ASSERT_EQ(Df<T>::edit_ptr(h.get(), 2, y.data()), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 14, 4), 0);
    // The values were set for 5 * 2 = 10 and 4 * 2 = 8 are read, so they pass. The coefficient
    // entries are still 8 apart, where three cells of order 2 ask for 6.
    EXPECT_EQ(Df<T>::linear(h.get()), -1016) << "the values pass, the storage does not";
  }
  {
    // One function: the stride plays no part.
    TaskHolder h;
    df_test::make_task<T>(h, x, 0, y, 1);
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 2, 0, 0, nullptr, 0, nullptr, c.data(), 0), 0);
    // nx goes down from 6 to 4, so less is read and written than the arrays were set for, and with
    // a single entry no distance can be wrong.
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 14, 4), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), 0);
  }
  {
    // Entries for the indexed editor that were never set.
    TaskHolder h;
    df_test::make_task<T>(h, x, 0, y, 2, 0x80);
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 2, 0, 0, nullptr, 0, nullptr, c.data(), 0x80), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1008);
    // Each call fills one null entry, so the refusal moves from the values to the storage and then
    // disappears.
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 2, 1, y.data() + 6), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1016);
    EXPECT_EQ(interpolate(h.get()), -1016);
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 5, 1, c.data() + 50), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), 0);
    EXPECT_EQ(interpolate(h.get()), 0);
    // Step-wise kinds read the values, not the coefficients.
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 0, 7, 0, nullptr, 0, nullptr, nullptr, 0), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 16, 3), 0);
    // The count is 3 and both arrays have two entries. -1008 rather than -1016 proves that this
    // kind looked at the values.
    EXPECT_EQ(interpolate(h.get()), -1008);
  }
}

// Value edits after the arrays were set, with one function as with several:
// the readers compare what an entry was set to reach with what the current
// nx, ny, order and type ask for, and refuse instead of reading or writing
// past the caller's arrays. Setting an entry again (pointer or indexed
// editor) states that the new array holds what the current fields ask for.
TYPED_TEST(TaskTest, ReadersRefuseArraysTooShortForTheCurrentFields) {
  using T = TypeParam;
  // Eight points cover the largest nx used below, so raising nx never outruns the partition itself
  // and a refusal is due to the values or the storage.
  const std::vector<T> x = {0, 1, 2, 3, 4, 5, 6, 7};
  const T site[2] = {T(0.5), T(1.5)};
  const int64_t dorder[1] = {1};
  std::vector<T> r(8);
  auto interpolate = [&](DfTask* t) {
    return Df<T>::interpolate(t, 0, 2, site, 0, 1, dorder, nullptr, r.data(), 0, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr);
  };
  {
    // One function, nx raised: the values were set for 4 points, the
    // coefficients for 3 cells of 2.
    df_test::Guarded<T> y(4, T(1)), c(6, T(-777));
    TaskHolder h;
    ASSERT_EQ(Df<T>::new_task(h.out(), 4, x.data(), 0, 1, y.data(), 0, 1), 0);
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 2, 0, 0, nullptr, 0, nullptr, c.data(), 0), 0);
    ASSERT_EQ(Df<T>::linear(h.get()), 0);
    // Seven points ask for 7 values where 4 were set, and for 2 * 6 = 12 coefficients where 6
    // were. Construction reports the values first; interpolation reports the storage.
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 14, 7), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1008);
    EXPECT_EQ(interpolate(h.get()), -1016);
    // Values for 7 points: now the storage is too short.
    df_test::Guarded<T> y7(7, T(2));
    ASSERT_EQ(Df<T>::edit_ptr(h.get(), 2, y7.data()), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1016);
    df_test::Guarded<T> c7(12, T(-777));
    // Setting entry 0 through the indexed editor also renews what the entry is known to hold, even
    // though the coefficient hint is 0 and not 0x80.
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 5, 0, c7.data()), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), 0);
    EXPECT_EQ(interpolate(h.get()), 0);
    // Equal values give a slope of 0, so a 0 in place of the fill value -777 comes from the first
    // construction.
    EXPECT_EQ(c.values()[1], T(0)) << "the first storage kept its spline";
    EXPECT_TRUE(y.intact() && c.intact() && y7.intact() && c7.intact());
  }
  {
    // One function, order and type raised: 6 coefficients do not hold three
    // per cell (9), nor the type-1 spline's one cell more (12).
    df_test::Guarded<T> y(4, T(1)), c(6, T(-777));
    const T bc[2] = {T(0), T(0)};
    TaskHolder h;
    ASSERT_EQ(Df<T>::new_task(h.out(), 4, x.data(), 0, 1, y.data(), 0, 1), 0);
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 2, 0, 0, nullptr, 0, nullptr, c.data(), 0), 0);
    // Order 3 on three cells needs 9 coefficients, and the storage was set for order 2, which is
    // 6.
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 18, 3), 0);
    ASSERT_EQ(Df<T>::edit_ptr(h.get(), 4, bc), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 21, 128), 0);
    EXPECT_EQ(Df<T>::quadratic(h.get()), -1016);
    EXPECT_EQ(interpolate(h.get()), -1016);
    df_test::Guarded<T> c9(9, T(-777));
    ASSERT_EQ(Df<T>::edit_ptr(h.get(), 5, c9.data()), 0);
    EXPECT_EQ(Df<T>::quadratic(h.get()), 0);
    // Type 1 counts one cell more, 3 * 4 = 12, so the storage of 9 that just served type 0 is
    // refused again.
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 19, 1), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 20, 8), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 21, 48), 0);
    EXPECT_EQ(Df<T>::quadratic(h.get()), -1016);
    EXPECT_EQ(interpolate(h.get()), -1016);
    // A cubic order on the type-0 storage of 9: 12 are needed.
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 19, 2), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 18, 4), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 21, 2), 0);
    EXPECT_EQ(qor_twins::df::DFNaturalCubicSpline1D<T>(h.get(), 0, 0, nullptr), -1016);
    EXPECT_TRUE(y.intact() && c.intact() && c9.intact());
  }
  {
    // Values point by point: ny raised reads nx * ny of them.
    df_test::Guarded<T> y(8, T(1)), c(12, T(-777));
    TaskHolder h;
    ASSERT_EQ(Df<T>::new_task(h.out(), 4, x.data(), 0, 2, y.data(), 0x20, 1), 0);
    // Each function gets 2 * 3 = 6 coefficients, the two halves of c. Because the second half is
    // set by index, the coefficients have no common distance to go stale when nx changes below.
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 2, 0, 0, nullptr, 0, nullptr, c.data(), 0x80), 0);
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 5, 1, c.data() + 6), 0);
    ASSERT_EQ(Df<T>::linear(h.get()), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 16, 1), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), 0) << "fewer functions read less";
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 16, 2), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 14, 5), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1008) << "5 points of 2 functions from 8 values";
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 14, 3), 0);
    // Lowering nx below its first value is accepted: 3 * 2 = 6 of the 8 values are read, and each
    // function writes 2 * 2 = 4 of its 6 coefficients.
    EXPECT_EQ(Df<T>::linear(h.get()), 0) << "3 points of 2 functions";
    EXPECT_TRUE(y.intact() && c.intact());
  }
  {
    // Arrays of their own (0x80): nx raised refuses every entry set for 4
    // points until it is set again.
    df_test::Guarded<T> y0(4, T(1)), y1(4, T(2)), c0(3, T(-777)), c1(3, T(-777));
    df_test::Guarded<T> z0(6, T(1)), z1(6, T(2));
    TaskHolder h;
    ASSERT_EQ(Df<T>::new_task(h.out(), 4, x.data(), 0, 2, y0.data(), 0x80, 1), 0);
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 2, 1, y1.data()), 0);
    // Order 1 needs one coefficient per cell, so arrays of 3 are exactly full for four points.
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 1, 0, 0, nullptr, 0, nullptr, c0.data(), 0x80), 0);
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 5, 1, c1.data()), 0);
    ASSERT_EQ(qor_df_kernel_iEditVal(h.get(), 14, 6), 0);
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 0, 7, 0, nullptr, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(interpolate(h.get()), -1008) << "step-wise kind: values of 4 points, 6 read";
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 2, 1, z1.data()), 0);
    EXPECT_EQ(interpolate(h.get()), -1008) << "entry 0 still set for 4 points";
    // Both entries must be renewed, since each is checked on its own; one that still reaches only
    // 4 points is enough to refuse the call.
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 2, 0, z0.data()), 0);
    EXPECT_EQ(interpolate(h.get()), 0);
    // Passing no storage keeps c0 and c1 as the entries while the order rises to 2. Five cells
    // then ask for 10 coefficients from arrays set for 3.
    ASSERT_EQ(Df<T>::edit_spline(h.get(), 2, 0, 0, nullptr, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), -1016) << "storage of 3, 10 needed";
    EXPECT_EQ(interpolate(h.get()), -1016);
    df_test::Guarded<T> e0(10, T(-777)), e1(10, T(-777));
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 5, 0, e0.data()), 0);
    ASSERT_EQ(Df<T>::edit_idx_ptr(h.get(), 5, 1, e1.data()), 0);
    EXPECT_EQ(Df<T>::linear(h.get()), 0);
    // The guard zones are checked last, after all refused and accepted calls, so a write past the
    // end of any array in this block would show here.
    for (const auto* g : {&y0, &y1, &c0, &c1, &z0, &z1, &e0, &e1}) EXPECT_TRUE(g->intact());
  }
}

}  // namespace
