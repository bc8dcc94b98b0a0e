// The convolution and correlation task: creation, edits, copies, deletion,
// commit and the kept failure.
#include <gtest/gtest.h>

#include "conv_test_support.h"
#include "stats/conv/conv_internal.h"

namespace {

using namespace conv_test;

// Calls the task functions through their C entry points, then checks both the returned code and
// the fields left in the task record. Most tasks come from new_task with real double data, and the
// tests that need a stored operand, an allocation failure or a raw pointer call the creators
// directly. Calls that must fail are often given a made-up pointer value, which has to come back
// unchanged. The allocation failure switch and copier_calls are shared state, so a test that sets
// the switch puts it back before it ends.
constexpr int32_t kReal = JOX_CC_DATA_REAL;
constexpr int32_t kDouble = JOX_CC_PRECISION_DOUBLE;

// The checks here are EXPECT because the ASSERT macros return void and cannot be used in a
// function that returns a value. The 7 is the reserved argument, which CreationCopiesTheShapes
// reads back.
TaskHolder new_task(int32_t kind, int32_t mode, int32_t dims, const int32_t* xs, const int32_t* ys,
                    const int32_t* zs) {
  TaskHolder h;
  EXPECT_EQ(__joxNewTask(&h.task, kind, 7, mode, kReal, kDouble, dims, xs, ys, zs), 0);
  return h;
}

TEST(ConvTask, CreationCopiesTheShapes) {
  int32_t xs[2] = {3, 2}, zs[2] = {5, 4};
  TaskHolder t = new_task(1, 1, 2, xs, nullptr, zs);
  EXPECT_EQ(t->status, 0);
  EXPECT_EQ(t->kind, 1);
  EXPECT_EQ(t->reservedArg, 7);
  EXPECT_EQ(t->reservedParam, 0);
  EXPECT_EQ(t->dataPrecision, kDouble);
  EXPECT_EQ(t->internalPrecision, kDouble);
  EXPECT_EQ(t->committed, 0);
  EXPECT_EQ(t->xShape, t->xShapeStore);
  EXPECT_EQ(t->yShape, nullptr);  // a null shape stays null
  EXPECT_EQ(t->zShape, t->zShapeStore);
  // new_task has no argument for start, decimation or stride, so null marks them as not given. An
  // edit later points start and decimation at their stores.
  EXPECT_EQ(t->start, nullptr);
  EXPECT_EQ(t->decimation, nullptr);
  EXPECT_EQ(t->xStride, nullptr);
  EXPECT_EQ(t->x, nullptr);
  EXPECT_EQ(t->internalData, nullptr);
  xs[0] = 99;  // the caller's array is the caller's
  EXPECT_EQ(t->xShape[0], 3);
  EXPECT_EQ(t->zShape[1], 4);
}

TEST(ConvTask, CreationWithoutATaskPointerOrMemory) {
  const int32_t n = 4;
  EXPECT_EQ(__joxNewTask(nullptr, 1, 0, 1, kReal, kDouble, 1, &n, &n, &n), -5);
  EXPECT_EQ(__joxNewTaskX(nullptr, 1, 0, 1, kReal, kDouble, 1, &n, &n, &n, nullptr, nullptr), -5);
  // A pointer that is only compared, never followed: any other value afterwards means the failed
  // call wrote its output.
  JoxConvTask* kept = reinterpret_cast<JoxConvTask*>(0x10);
  // Armed again before each creation that must fail; the (0, 0) at the end restores normal
  // allocation for the tests that follow.
  fail_allocations_after(0, 1);
  EXPECT_EQ(__joxNewTask(&kept, 1, 0, 1, kReal, kDouble, 1, &n, &n, &n), -4);
  EXPECT_EQ(kept, reinterpret_cast<JoxConvTask*>(0x10));
  fail_allocations_after(0, 1);
  EXPECT_EQ(__joxNewTaskX(&kept, 1, 0, 1, kReal, kDouble, 1, &n, &n, &n, nullptr, nullptr), -4);
  EXPECT_EQ(kept, reinterpret_cast<JoxConvTask*>(0x10));
  fail_allocations_after(0, 0);
}

TEST(ConvTask, CreationWithAStoredOperand) {
  const double data[3] = {1, 2, 3};
  const int32_t n = 3, stride = -1;
  TaskHolder t;
  ASSERT_EQ(__joxNewTaskX(&t.task, 2, 0, 1, kReal, kDouble, 1, &n, &n, &n, data, &stride), 0);
  // The operand is kept by address while its stride is copied into the record, so the data has to
  // outlive the task but the stride need not.
  EXPECT_EQ(t->x, data);
  EXPECT_EQ(t->xStride, t->xStrideStore);
  EXPECT_EQ(t->xStride[0], -1);
}

TEST(ConvTask, DimensionCountsOutsideTheStores) {
  // dims 0: the shapes point at (empty) stores; dims 9: seven entries kept.
  const int32_t shape[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  TaskHolder empty = new_task(1, 1, 0, shape, shape, shape);
  // The pointer is set even with no dimensions, so null means that no shape was given, not that
  // the shape is empty.
  EXPECT_EQ(empty->xShape, empty->xShapeStore);
  TaskHolder wide = new_task(1, 1, 9, shape, shape, shape);
  // The count is kept as given, so dims can be larger than the number of entries kept and is no
  // bound for walking a store.
  EXPECT_EQ(wide->dims, 9);
  EXPECT_EQ(wide->zShapeStore[6], 7);
  EXPECT_EQ(__joxEditTask(wide.task, JOX_CC_EDIT_START, shape), 0);
  EXPECT_EQ(wide->startStore[6], 7);
  TaskHolder copy;
  ASSERT_EQ(__joxCopyTask(&copy.task, wide.task), 0);
  EXPECT_EQ(copy->startStore[6], 7);
}

TEST(ConvTask, EditCodes) {
  const int32_t n = 4;
  struct Case {
    int32_t code;
    int32_t outcome;
  };
  // Of the codes tried, five are accepted, the others from 1 to 19 give -2212, and those outside
  // that range give -2211.
  const Case cases[] = {{3, 0},      {4, 0},      {5, 0},      {6, 0},      {9, 0},
                        {1, -2212},  {2, -2212},  {7, -2212},  {8, -2212},  {10, -2212},
                        {19, -2212}, {0, -2211},  {20, -2211}, {-1, -2211}, {1000, -2211}};
  for (const Case& c : cases) {
    // Each code needs a fresh task: after one failure, later edits would only return the stored
    // status. The commit makes the uncommitting visible.
    TaskHolder t = new_task(1, 1, 1, &n, &n, &n);
    ASSERT_EQ(__joxCommitTask(t.task), 0);
    const int32_t value = 2;
    EXPECT_EQ(__joxEditTask(t.task, c.code, &value), c.outcome) << c.code;
    EXPECT_EQ(t->status, c.outcome) << c.code;
    EXPECT_EQ(t->committed, 0) << c.code;
  }
  TaskHolder t = new_task(1, 1, 1, &n, &n, &n);
  const int32_t value = 6;
  ASSERT_EQ(__joxEditTask(t.task, 3, &value), 0);
  // The edit stores 6 as it stands, for the mode here and for the internal precision below.
  EXPECT_EQ(t->mode, 6);
  ASSERT_EQ(__joxEditTask(t.task, 4, &value), 0);
  EXPECT_EQ(t->reservedParam, 6);
  ASSERT_EQ(__joxEditTask(t.task, 5, &value), 0);
  EXPECT_EQ(t->start, t->startStore);
  EXPECT_EQ(t->start[0], 6);
  ASSERT_EQ(__joxEditTask(t.task, 6, &value), 0);
  EXPECT_EQ(t->decimation, t->decimationStore);
  ASSERT_EQ(__joxEditTask(t.task, 9, &value), 0);
  EXPECT_EQ(t->internalPrecision, 6);
  // Creation sets both precisions from one argument, but code 9 changes only the internal one.
  EXPECT_EQ(t->dataPrecision, kDouble);
  EXPECT_EQ(__joxEditTask(nullptr, 3, &value), -5);
}

TEST(ConvTask, AFailedTaskKeepsItsStatus) {
  const int32_t n = 2, full = 3;
  TaskHolder t = new_task(1, 1, 1, &n, &n, &full);
  ASSERT_EQ(__joxCommitTask(t.task), 0);
  // A null value fails the edit: the failure is stored and, as every edit
  // does, it uncommits the task.
  EXPECT_EQ(__joxEditTask(t.task, JOX_CC_EDIT_START, nullptr), -5);
  EXPECT_EQ(t->status, -5);
  EXPECT_EQ(t->committed, 0);
  // Once failed, edits return the status and change nothing, not even commit.
  t->committed = 1;
  // Differs from the mode 1 given at creation, so an edit that got through would show.
  const int32_t mode = 2;
  EXPECT_EQ(__joxEditTask(t.task, JOX_CC_EDIT_MODE, &mode), -5);
  EXPECT_EQ(t->mode, 1);
  EXPECT_EQ(t->committed, 1);
  EXPECT_EQ(__joxCommitTask(t.task), -5);
  // None of the expected results is 9, so an output element that was written stands out.
  double x[2] = {1, 2}, y[2] = {3, 4}, z[3] = {9, 9, 9};
  EXPECT_EQ(__joxExec(t.task, x, nullptr, y, nullptr, z, nullptr), -5);
  EXPECT_EQ(z[0], 9);  // no kernel ran
  JoxConvTask* copy = reinterpret_cast<JoxConvTask*>(0x20);
  EXPECT_EQ(__joxCopyTask(&copy, t.task), -5);
  EXPECT_EQ(copy, reinterpret_cast<JoxConvTask*>(0x20));
  // Recovery: the previous status comes back, then the task runs.
  EXPECT_EQ(__joxccSetStatus(t.task, 0), -5);
  // Setting the status returns the old value, and reading it gives the new one.
  EXPECT_EQ(__joxccGetStatus(t.task), 0);
  EXPECT_EQ(__joxExec(t.task, x, nullptr, y, nullptr, z, nullptr), 0);
  // The full convolution of {1, 2} and {3, 4}: 1*3 = 3, then 1*4 + 2*3 = 10, then 2*4 = 8.
  EXPECT_EQ(z[0], 3);
  EXPECT_EQ(z[1], 10);
  EXPECT_EQ(z[2], 8);
}

TEST(ConvTask, NullTasks) {
  EXPECT_EQ(__joxCommitTask(nullptr), -5);
  EXPECT_EQ(__joxccSetStatus(nullptr, 0), -5);
  EXPECT_EQ(__joxccGetStatus(nullptr), -5);
  EXPECT_EQ(__joxCopyTask(nullptr, nullptr), -5);
  JoxConvTask* copy = nullptr;
  EXPECT_EQ(__joxCopyTask(&copy, nullptr), -5);
  EXPECT_EQ(__joxDeleteTask(nullptr), -5);
  JoxConvTask* none = nullptr;
  // The address of a null task is accepted as nothing to delete, while a null address is an error.
  EXPECT_EQ(__joxDeleteTask(&none), 0);
  EXPECT_EQ(__joxExec(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -5);
  EXPECT_EQ(__joxExecX(nullptr, nullptr, nullptr, nullptr, nullptr), -5);
}

TEST(ConvTask, CopiesOwnTheirArrays) {
  const int32_t n = 5, start = 1;
  const double data[5] = {};
  TaskHolder source;
  ASSERT_EQ(__joxNewTaskX(&source.task, 1, 3, 1, kReal, kDouble, 1, &n, &n, &n, data, &n), 0);
  ASSERT_EQ(__joxEditTask(source.task, JOX_CC_EDIT_START, &start), 0);
  ASSERT_EQ(__joxCommitTask(source.task), 0);
  TaskHolder copy;
  ASSERT_EQ(__joxCopyTask(&copy.task, source.task), 0);
  EXPECT_EQ(copy->committed, 1);
  EXPECT_EQ(copy->x, data);  // the caller's data, shared
  EXPECT_EQ(copy->reservedArg, 3);
  // The pointers must lead to the copy's own stores. Taken over bit for bit they would still lead
  // into the source, so an edit of the copy would change the source, and deleting the source would
  // leave them dangling.
  EXPECT_EQ(copy->start, copy->startStore);
  EXPECT_EQ(copy->xShape, copy->xShapeStore);
  EXPECT_EQ(copy->xStride, copy->xStrideStore);
  EXPECT_EQ(copy->decimation, nullptr);
  const int32_t other = 3;
  ASSERT_EQ(__joxEditTask(copy.task, JOX_CC_EDIT_START, &other), 0);
  EXPECT_EQ(source->start[0], 1);
  EXPECT_EQ(copy->start[0], 3);
  fail_allocations_after(0, 1);
  JoxConvTask* none = reinterpret_cast<JoxConvTask*>(0x30);
  EXPECT_EQ(__joxCopyTask(&none, source.task), -4);
  EXPECT_EQ(none, reinterpret_cast<JoxConvTask*>(0x30));
  fail_allocations_after(0, 0);
}

// Internal blocks: no library operation attaches one; a test does.
int copier_calls = 0;
// Hands the copy a block of its own through the second argument; 0 reports success.
int32_t good_copier(JoxConvTask*, void** block) {
  ++copier_calls;
  *block = qor_serv_qor_malloc(16, 1);
  return 0;
}
int32_t failing_copier(JoxConvTask*, void**) {
  ++copier_calls;
  return 1;
}
// Frees nothing, since deleting the task releases the block itself.
int32_t good_destructor(JoxConvTask*, void*) { return 0; }
int32_t failing_destructor(JoxConvTask*, void*) { return 3; }
// Throws an int, which a handler for std::exception would not catch.
int32_t throwing_copier(JoxConvTask*, void**) { throw 17; }
int32_t throwing_destructor(JoxConvTask*, void*) { throw 18; }

TEST(ConvTask, InternalBlocks) {
  const int32_t n = 2;
  {
    TaskHolder t = new_task(1, 1, 1, &n, &n, &n);
    t->internalData = qor_serv_qor_malloc(16, 1);
    t->internalCopier = good_copier;
    t->internalDestructor = good_destructor;
    TaskHolder copy;
    ASSERT_EQ(__joxCopyTask(&copy.task, t.task), 0);
    EXPECT_NE(copy->internalData, t->internalData);
    EXPECT_EQ(copier_calls, 1);
  }
  {
    TaskHolder t = new_task(1, 1, 1, &n, &n, &n);
    t->internalData = qor_serv_qor_malloc(16, 1);
    t->internalCopier = failing_copier;
    t->internalDestructor = good_destructor;
    JoxConvTask* copy = reinterpret_cast<JoxConvTask*>(0x40);
    // The copier's own answer of 1 is not passed on; the caller sees -2230.
    EXPECT_EQ(__joxCopyTask(&copy, t.task), -2230);
    EXPECT_EQ(copy, reinterpret_cast<JoxConvTask*>(0x40));
    // A block without a copier cannot be given to a copy.
    t->internalCopier = nullptr;
    EXPECT_EQ(__joxCopyTask(&copy, t.task), -2230);
    EXPECT_EQ(copy, reinterpret_cast<JoxConvTask*>(0x40));
  }
  {
    // A copier that throws has failed: the call answers -2230, the copy's
    // record is released (AddressSanitizer checks it) and nothing escapes.
    TaskHolder t = new_task(1, 1, 1, &n, &n, &n);
    t->internalData = qor_serv_qor_malloc(16, 1);
    t->internalCopier = throwing_copier;
    t->internalDestructor = good_destructor;
    JoxConvTask* copy = reinterpret_cast<JoxConvTask*>(0x50);
    int32_t copied = 0;
    // The result goes through a variable because EXPECT_NO_THROW takes a statement and yields no
    // value.
    EXPECT_NO_THROW(copied = __joxCopyTask(&copy, t.task));
    EXPECT_EQ(copied, -2230);
    EXPECT_EQ(copy, reinterpret_cast<JoxConvTask*>(0x50));
  }
  // The null needs the cast so that all the list's elements have one type. A block without a
  // destructor counts as a failed deletion too.
  for (auto destructor : {&failing_destructor, &throwing_destructor,
                          static_cast<decltype(&failing_destructor)>(nullptr)}) {
    // A raw pointer, because the test deletes the task itself and then checks that the pointer was
    // cleared.
    JoxConvTask* t = nullptr;
    ASSERT_EQ(__joxNewTask(&t, 1, 0, 1, kReal, kDouble, 1, &n, &n, &n), 0);
    t->internalData = qor_serv_qor_malloc(16, 1);
    t->internalDestructor = destructor;
    // Block and task are released all the same (AddressSanitizer checks it).
    int32_t deleted = 0;
    EXPECT_NO_THROW(deleted = __joxDeleteTask(&t));
    EXPECT_EQ(deleted, -2240);
    EXPECT_EQ(t, nullptr);
  }
  JoxConvTask* failed = nullptr;
  ASSERT_EQ(__joxNewTask(&failed, 1, 0, 1, kReal, kDouble, 1, &n, &n, &n), 0);
  __joxccSetStatus(failed, -2303);
  EXPECT_EQ(__joxDeleteTask(&failed), 0);  // a task's own status plays no part
  EXPECT_EQ(failed, nullptr);
}

}  // namespace
