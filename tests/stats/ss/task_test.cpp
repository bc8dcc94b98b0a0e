// The summary-statistics task: creation, the generic editors and their code
// table, the named editors and deletion.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "ss_test_support.h"
#include "stats/ss/ss_task.h"

namespace {

using ss_test::Task;

// The field a code sets and the status of a null value, from the task's
// table of fields (d: real editors, i: integer editor).
struct Code {
  // Sixty-four bits wide so that a row can be passed to the editors unchanged. The rows below run
  // from 1 to 66, each code once.
  int64_t code;
  char editor;
  size_t offset;
  // A status does not identify its code: the storage fields share -4044, and codes 28 and 32 share
  // -4038. The tests therefore check the field's content as well as the status.
  int32_t missing;
};
// Turns a field name into its byte offset, so a row follows the struct when its layout changes and
// a renamed field stops the build. For example, FIELD(7, 'd', estMean, -4006) holds the offset of
// estMean.
#define FIELD(c, e, f, s) Code{c, e, offsetof(JoxSSTask, f), s}
const Code kCodes[] = {
    FIELD(1, 'i', dimension, -4001),         FIELD(2, 'i', obsCount, -4002),
    FIELD(3, 'd', observations, -4032),      FIELD(4, 'i', obsStorage, -4044),
    FIELD(5, 'i', varIndices, -4004),        FIELD(6, 'd', weights, -4005),
    FIELD(7, 'd', estMean, -4006),           FIELD(8, 'd', estRaw2, -4007),
    FIELD(9, 'd', estRaw3, -4008),           FIELD(10, 'd', estRaw4, -4009),
    FIELD(11, 'd', estCentral2, -4010),      FIELD(12, 'd', estCentral3, -4011),
    FIELD(13, 'd', estCentral4, -4012),      FIELD(14, 'd', estKurtosis, -4013),
    FIELD(15, 'd', estSkewness, -4014),      FIELD(16, 'd', estMin, -4015),
    FIELD(17, 'd', estMax, -4016),           FIELD(18, 'd', estVariation, -4017),
    FIELD(19, 'd', estCov, -4018),           FIELD(20, 'i', covStorage, -4044),
    FIELD(21, 'd', estCor, -4019),           FIELD(22, 'i', corStorage, -4044),
    FIELD(23, 'd', weightSums, -4020),       FIELD(24, 'i', quantOrderCount, -4022),
    FIELD(25, 'd', quantOrders, -4021),      FIELD(26, 'd', estQuantiles, -4023),
    FIELD(27, 'd', estOrderStats, -4024),    FIELD(28, 'i', groupIndices, -4038),
    FIELD(29, 'i', pooledCovStorage, -4044), FIELD(30, 'd', estPooledMean, -4035),
    FIELD(31, 'd', estPooledCov, -4034),     FIELD(32, 'i', groupCovIndices, -4038),
    FIELD(33, 'd', estGroupMeans, -4037),    FIELD(34, 'i', groupCovStorage, -4044),
    FIELD(35, 'd', estGroupCovs, -4036),     FIELD(36, 'i', robustCovStorage, -4044),
    FIELD(37, 'i', robustParamCount, -4043), FIELD(38, 'd', robustParams, -4042),
    FIELD(39, 'd', estRobustMean, -4028),    FIELD(40, 'd', estRobustCov, -4027),
    FIELD(41, 'i', outlierParamCount, -4040), FIELD(42, 'd', outlierParams, -4039),
    FIELD(43, 'd', estOutlierWeights, -4041), FIELD(44, 'i', orderStatsStorage, -4044),
    FIELD(45, 'i', partialIndices, -4045),   FIELD(46, 'd', estPartialCov, -4046),
    FIELD(47, 'i', partialCovStorage, -4044), FIELD(48, 'd', estPartialCor, -4047),
    FIELD(49, 'i', partialCorStorage, -4044), FIELD(50, 'i', mvParamCount, -4049),
    FIELD(51, 'd', mvParams, -4048),         FIELD(52, 'i', initialEstCount, -4052),
    FIELD(53, 'd', initialEst, -4053),       FIELD(54, 'i', imputedCount, -4055),
    FIELD(55, 'd', estImputed, -4054),       FIELD(56, 'i', estimatesCount, -4056),
    FIELD(57, 'd', estSequence, -4057),      FIELD(58, 'i', priorCount, -4061),
    FIELD(59, 'd', prior, -4062),            FIELD(60, 'd', paramCor, -4071),
    FIELD(61, 'i', paramCorStorage, -4044),  FIELD(62, 'i', streamParamCount, -4066),
    FIELD(63, 'd', streamParams, -4065),     FIELD(64, 'i', streamOrderCount, -4069),
    FIELD(65, 'd', streamOrders, -4068),     FIELD(66, 'd', estStreamQuantiles, -4070),
};
#undef FIELD

// Reads the pointer stored at a byte offset of the task. The fields have different pointer types,
// so the bytes are copied with memcpy rather than read through a cast pointer, which would break
// the aliasing rules. The offset must come from offsetof on a pointer field.
const void* field(const JoxSSTask* task, size_t offset) {
  const void* v;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(task) + offset, sizeof v);
  return v;
}

// Creates a double-precision task with only a dimension, the smallest input that creation accepts:
// with null observations it does not check the count or the storage. A nonzero width is passed on
// as 1. A failure is recorded without stopping the test, so the caller still gets whatever the
// holder contains.
JoxSSTask* bare_task(Task& holder, uint32_t width = 0) {
  // The task keeps the address of the dimension, not its value, so the variable must outlive this
  // call. As a 64-bit 3 it also reads as 3 through a 32-bit load on a little-endian machine, which
  // serves both widths.
  static const int64_t p = 3;
  EXPECT_EQ(__joxdSSNewTask(&holder.task, &p, nullptr, nullptr, nullptr, nullptr, nullptr, width == 0 ? 0 : 1), 0);
  return holder.get();
}

// Fixes the order of the creation checks as well as their statuses: the dimension first, then an
// early success when there are no observations, then the storage, then the count. Rows with two
// bad arguments show which check comes first.
TEST(SSTask, CreationChecks) {
  const int32_t p = 2, bad_p = -1, n = 10, zero = 0, vm = 0x10000, om = 0x20000, both = 0x30000;
  const int64_t p64 = 5, n64 = 7, om64 = 0x20000;
  const int64_t huge_p = int64_t{1} << 32;  // a 64-bit dimension whose low half is 0
  double x[4] = {}, w[2] = {};
  struct Case {
    const char* why;
    const void *pp, *nn, *storage;
    const double* x;
    // Width 0 makes creation read the integers as 32-bit, width 1 as 64-bit. The last two rows
    // pass the same 2^32 dimension: it is accepted whole, but its low half is 0 and is refused
    // with -4001.
    uint32_t width;
    int32_t expected;
  };
  const Case cases[] = {
      {"valid", &p, &n, &vm, x, 0, 0},
      {"observation-major", &p, &n, &om, x, 0, 0},
      {"no dimension", nullptr, &n, &vm, x, 0, -4001},
      {"negative dimension", &bad_p, &n, &vm, x, 0, -4001},
      {"storage checked before the count", &p, nullptr, nullptr, x, 0, -4044},
      {"0x30000 is refused at creation", &p, &n, &both, x, 0, -4003},
      {"count 0", &p, &zero, &vm, x, 0, -4002},
      {"no count", &p, nullptr, &vm, x, 0, -4002},
      {"without observations nothing else is read", &p, nullptr, &both, nullptr, 0, 0},
      {"64-bit integers", &p64, &n64, &om64, x, 1, 0},
      {"64-bit dimension read whole", &huge_p, &n64, &om64, x, 1, 0},
      {"32-bit read of a 64-bit 2^32", &huge_p, &n, &vm, x, 0, -4001},
  };
  for (const Case& c : cases) {
    Task t;
    // A marker that is neither null nor a real task, so that a handle left untouched can be told
    // from one that was set to null.
    t.task = reinterpret_cast<JoxSSTask*>(0x1);
    const int32_t status = __joxdSSNewTask(&t.task, c.pp, c.nn, c.storage, c.x, w, nullptr, c.width);
    EXPECT_EQ(status, c.expected) << c.why;
    if (status != 0) {
      EXPECT_EQ(t.task, reinterpret_cast<JoxSSTask*>(0x1)) << c.why;  // nothing written
      // The marker must not stay in the holder when it goes out of scope, since it points to no
      // task.
      t.task = nullptr;
      continue;
    }
    // Stops the test here, because the checks below read through the pointer.
    ASSERT_NE(t.task, nullptr);
    EXPECT_EQ(t.task->intWidth, c.width);
    EXPECT_EQ(t.task->precision, 1u);
    // Addresses are compared, not values: the task refers to the caller's variables, which must
    // therefore live as long as it is used.
    EXPECT_EQ(t.task->dimension, c.pp);
    EXPECT_EQ(t.task->obsCount, c.nn);
    EXPECT_EQ(t.task->observations, c.x);
    EXPECT_EQ(t.task->weights, w);
    EXPECT_EQ(t.task->estMean, nullptr);
    // Deletion calls clean-up functions according to this count, so a new task has to start at 0.
    EXPECT_EQ(t.task->cleanupCount, 0);
  }
  // The single creator differs in the precision word only.
  Task s;
  float xf[4] = {};
  // The address of p is passed twice, as dimension and as index list. Creation only has to store
  // the second, which the check on varIndices confirms.
  ASSERT_EQ(__joxsSSNewTask(&s.task, &p, &n, &vm, xf, nullptr, &p, 0), 0);
  EXPECT_EQ(s.task->precision, 0u);
  EXPECT_EQ(s.task->varIndices, &p);
  // A null handle address.
  EXPECT_EQ(__joxdSSNewTask(nullptr, &p, &n, &vm, x, nullptr, nullptr, 0), -4031);
  // The other arguments are valid, so -4031 can only come from the missing handle address.
  EXPECT_EQ(__joxsSSNewTask(nullptr, &p, &n, &vm, xf, nullptr, nullptr, 0), -4031);
}

// A failed allocation differs from a refused argument in what happens to the handle: here the
// marker 0x1 is replaced by null, while in CreationChecks it stays.
TEST(SSTask, CreationWithoutMemory) {
  Task warm;
  bare_task(warm);  // binds the allocator
  const int32_t p = 2;
  Task t;
  t.task = reinterpret_cast<JoxSSTask*>(0x1);
  ss_test::fail_allocations(0, 1);
  EXPECT_EQ(__joxdSSNewTask(&t.task, &p, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -4000);
  ss_test::fail_allocations(0, 0);
  EXPECT_EQ(t.task, nullptr);
}

// Offers each code to all three generic editors. The one that owns it must store the address, the
// others must answer -3, and a null value must leave the stored address alone.
TEST(SSTask, EveryCodeBelongsToOneEditor) {
  std::set<int64_t> seen;
  for (const Code& c : kCodes) {
    // A new task for each code, so that an address stored under an earlier code cannot make a
    // later check pass.
    Task holder;
    JoxSSTask* task = bare_task(holder);
    // One address serves the real and the integer editors alike, because only the stored pointer
    // is compared and never the number behind it.
    double value = 0;
    const int32_t dstatus = __joxdSSEditTask(task, c.code, &value);
    const int32_t sstatus = __joxsSSEditTask(task, c.code, reinterpret_cast<const float*>(&value));
    const int32_t istatus = __joxiSSEditTask(task, c.code, &value);
    if (c.editor == 'd') {
      EXPECT_EQ(dstatus, 0) << c.code;
      EXPECT_EQ(sstatus, 0) << c.code;
      EXPECT_EQ(istatus, -3) << c.code;
    } else {
      EXPECT_EQ(dstatus, -3) << c.code;
      EXPECT_EQ(sstatus, -3) << c.code;
      EXPECT_EQ(istatus, 0) << c.code;
    }
    EXPECT_EQ(field(task, c.offset), &value) << c.code;
    // A null value: the field's status, the earlier value kept.
    const int32_t null_status = c.editor == 'd' ? __joxdSSEditTask(task, c.code, nullptr)
                                                : __joxiSSEditTask(task, c.code, nullptr);
    EXPECT_EQ(null_status, c.missing) << c.code;
    EXPECT_EQ(field(task, c.offset), &value) << c.code;
    seen.insert(c.code);
  }
  // A set drops duplicates, so a code entered twice in the table would give 65 here even with 66
  // rows.
  EXPECT_EQ(seen.size(), 66u);
}

TEST(SSTask, CodesOutsideTheEditors) {
  Task holder;
  JoxSSTask* task = bare_task(holder);
  double value = 0;
  // The last code does not fit in 32 bits, so the refusal is also checked for values beyond the
  // int range.
  for (int64_t code : {int64_t{0}, int64_t{67}, int64_t{-1}, int64_t{1} << 40}) {
    EXPECT_EQ(__joxdSSEditTask(task, code, &value), -3) << code;
    EXPECT_EQ(__joxiSSEditTask(task, code, &value), -3) << code;
  }
  EXPECT_EQ(__joxdSSEditTask(task, 1, &value), -3);  // the real editors start at 3
  EXPECT_EQ(__joxiSSEditTask(task, 65, &value), -3);  // the integer editor ends at 64
  // Codes 3 and 4 lie within the range of both kinds of editor, so being in range is not enough:
  // each is refused by the kind that does not own it.
  EXPECT_EQ(__joxiSSEditTask(task, 3, &value), -3);
  EXPECT_EQ(__joxdSSEditTask(task, 4, &value), -3);
  EXPECT_EQ(__joxdSSEditTask(nullptr, 7, &value), -4031);
  // Both the task and the value are null. The task is reported, not the -4006 that a null value
  // for code 7 gives on a valid task.
  EXPECT_EQ(__joxsSSEditTask(nullptr, 7, nullptr), -4031);
  EXPECT_EQ(__joxiSSEditTask(nullptr, 99, &value), -4031);  // the task first
}

// Named editors: each argument to its field, null arguments ignored.
TEST(SSTask, NamedEditors) {
  struct Case {
    const char* name;
    // In argument order: entry i is the field that argument i after the task must reach.
    std::vector<size_t> fields;
    // The editors have different signatures, so each is wrapped in a lambda without captures,
    // which converts to this one pointer type and lets a single loop drive them all.
    int32_t (*call)(JoxSSTask*, void* const*);  // arguments from an array
  };
#define AT(f) offsetof(JoxSSTask, f)
// The array holds void pointers, which C++ does not convert to double or float pointers by itself.
// Integer arguments are passed on without a cast.
#define D(i) static_cast<double*>(a[i])
#define F(i) static_cast<float*>(a[i])
  const Case cases[] = {
      {"Moments", {AT(estMean), AT(estRaw2), AT(estRaw3), AT(estRaw4), AT(estCentral2), AT(estCentral3), AT(estCentral4)},
       [](JoxSSTask* t, void* const* a) { return __joxdSSEditMoments(t, D(0), D(1), D(2), D(3), D(4), D(5), D(6)); }},
      {"CovCor", {AT(estMean), AT(estCov), AT(covStorage), AT(estCor), AT(corStorage)},
       [](JoxSSTask* t, void* const* a) { return __joxsSSEditCovCor(t, F(0), F(1), a[2], F(3), a[4]); }},
      {"Quantiles", {AT(quantOrderCount), AT(quantOrders), AT(estQuantiles), AT(estOrderStats), AT(orderStatsStorage)},
       [](JoxSSTask* t, void* const* a) { return __joxdSSEditQuantiles(t, a[0], D(1), D(2), D(3), a[4]); }},
      {"StreamQuantiles", {AT(streamOrderCount), AT(streamOrders), AT(estStreamQuantiles), AT(streamParamCount), AT(streamParams)},
       [](JoxSSTask* t, void* const* a) { return __joxsSSEditStreamQuantiles(t, a[0], F(1), F(2), a[3], F(4)); }},
      {"PooledCovariance", {AT(groupIndices), AT(estPooledMean), AT(estPooledCov), AT(groupCovIndices), AT(estGroupMeans), AT(estGroupCovs)},
       [](JoxSSTask* t, void* const* a) { return __joxdSSEditPooledCovariance(t, a[0], D(1), D(2), a[3], D(4), D(5)); }},
      {"PartialCovCor", {AT(partialIndices), AT(estCov), AT(covStorage), AT(estCor), AT(corStorage), AT(estPartialCov), AT(partialCovStorage), AT(estPartialCor), AT(partialCorStorage)},
       [](JoxSSTask* t, void* const* a) { return __joxsSSEditPartialCovCor(t, a[0], F(1), a[2], F(3), a[4], F(5), a[6], F(7), a[8]); }},
      {"RCov", {AT(robustCovStorage), AT(robustParamCount), AT(robustParams), AT(estRobustMean), AT(estRobustCov)},
       [](JoxSSTask* t, void* const* a) { return __joxdSSEditRCov(t, a[0], a[1], D(2), D(3), D(4)); }},
      {"OutDetect", {AT(outlierParamCount), AT(outlierParams), AT(estOutlierWeights)},
       [](JoxSSTask* t, void* const* a) { return __joxsSSEditOutDetect(t, a[0], F(1), F(2)); }},
      {"MissingVals", {AT(mvParamCount), AT(mvParams), AT(initialEstCount), AT(initialEst), AT(priorCount), AT(prior), AT(imputedCount), AT(estImputed), AT(estimatesCount), AT(estSequence)},
       [](JoxSSTask* t, void* const* a) { return __joxdSSEditMissingVals(t, a[0], D(1), a[2], D(3), a[4], D(5), a[6], D(7), a[8], D(9)); }},
      {"MtxParametrz", {AT(estCor), AT(corStorage), AT(paramCor), AT(paramCorStorage)},
       [](JoxSSTask* t, void* const* a) { return __joxsSSEditMtxParametrz(t, F(0), a[1], F(2), a[3]); }},
  };
#undef AT
#undef D
#undef F
  // Ten slots fit the longest argument list, that of MissingVals. Only their addresses are used,
  // so they need no values.
  double storage[10];
  for (const Case& c : cases) {
    Task holder;
    JoxSSTask* task = bare_task(holder);
    void* args[10];
    // Each argument gets its own address, so two fields swapped inside an editor would show.
    // Entries past the field count stay unset, and the lambdas do not read them.
    for (size_t i = 0; i < c.fields.size(); ++i) args[i] = &storage[i];
    EXPECT_EQ(c.call(task, args), 0) << c.name;
    for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(field(task, c.fields[i]), &storage[i]) << c.name << " " << i;
    // All null: nothing changes; every other argument null: only the others change.
    void* none[10] = {};
    EXPECT_EQ(c.call(task, none), 0) << c.name;
    for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(field(task, c.fields[i]), &storage[i]) << c.name;
    double other[10];
    void* some[10] = {};
    // Replaces the even-numbered arguments only. For OutDetect, fields 0 and 2 move to other while
    // field 1 must still hold the address of storage[1].
    for (size_t i = 0; i < c.fields.size(); i += 2) some[i] = &other[i];
    EXPECT_EQ(c.call(task, some), 0);
    for (size_t i = 0; i < c.fields.size(); ++i)
      EXPECT_EQ(field(task, c.fields[i]), i % 2 == 0 ? &other[i] : &storage[i]) << c.name << " " << i;
    EXPECT_EQ(c.call(nullptr, args), -4031) << c.name;
  }
}

// The two editors of covariance and correlation write the same fields; the
// later call wins.
TEST(SSTask, CovCorEditorsShareFields) {
  Task holder;
  JoxSSTask* task = bare_task(holder);
  double a[4], b[4];
  int32_t word = 0;
  EXPECT_EQ(__joxdSSEditCovCor(task, nullptr, a, &word, a, &word), 0);
  // Passes a covariance address and nothing else. It replaces a in estCov, while the null
  // correlation argument leaves a in estCor.
  EXPECT_EQ(__joxdSSEditPartialCovCor(task, nullptr, b, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(task->estCov, b);
  EXPECT_EQ(task->estCor, a);
}

// A clean-up function receives only the task, so the calls are counted in a variable outside the
// test.
int cleanups = 0;
void count_cleanup(JoxSSTask* task) {
  ++cleanups;
  // Setting the count to 0 inside the call ends the walk: a count of 1 gives one call, then 0 is
  // read and nothing follows.
  task->cleanupCount = 0;  // the count is read again after each call
}
void plain_cleanup(JoxSSTask*) { ++cleanups; }

// Deletion takes the address of the handle, runs the clean-up functions and sets the handle to
// null, so deleting through the same handle again reports -4031.
TEST(SSTask, Deletion) {
  EXPECT_EQ(__joxSSDeleteTask(nullptr), -4031);
  JoxSSTask* cleared = nullptr;
  EXPECT_EQ(__joxSSDeleteTask(&cleared), -4031);  // a handle already cleared
  struct Case {
    int32_t count;
    void (*fn)(JoxSSTask*);
    int expected;
  };
  // No clean-up; one; a count the function resets; a count above the one
  // slot the list has (only that slot is called).
  for (const Case& c : {Case{0, nullptr, 0}, Case{1, &plain_cleanup, 1}, Case{1, &count_cleanup, 1},
                        Case{3, &plain_cleanup, 1}}) {
    Task holder;
    JoxSSTask* task = bare_task(holder);
    // The list is filled in directly, the count and its single slot separately, which makes it
    // possible to set a count of 3 with one function.
    task->cleanupCount = c.count;
    task->cleanupFns[0] = c.fn;
    // The counter is shared by the cases, so it restarts here and each expected number stands for
    // one deletion.
    cleanups = 0;
    EXPECT_EQ(__joxSSDeleteTask(&holder.task), 0);
    EXPECT_EQ(holder.task, nullptr);
    EXPECT_EQ(cleanups, c.expected) << c.count;
  }
}

TEST(SSTask, IntegersAtTheTaskWidth) {
  // The first value is 2147483652, too large for 32 bits: a 32-bit read would give -2147483644.
  // Widths 1 and 2 must both return it whole.
  const int64_t wide[] = {int64_t{0x7FFFFFFF} + 5, -3};
  const int32_t narrow[] = {-7, 9};
  EXPECT_EQ(qor_ss::read_integer(&wide[0], 1), int64_t{0x7FFFFFFF} + 5);
  EXPECT_EQ(qor_ss::read_integer(&wide[0], 2), int64_t{0x7FFFFFFF} + 5);
  // The sign must survive the widening to 64 bits. A 64-bit read at this address would also take
  // in the neighbouring 9.
  EXPECT_EQ(qor_ss::read_integer(&narrow[0], 0), -7);
  // Index entries: 64-bit entries are tested by their low words.
  const int64_t indices64[] = {int64_t{1} << 32, 1, 0, -1};
  // 2^32 has a low word of 0 and counts as not selected although it is nonzero, while -1 has a low
  // word of all ones and is selected.
  const bool expect64[] = {false, true, false, true};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(qor_ss::variable_selected(indices64, 1, j), expect64[j]) << j;
    EXPECT_EQ(qor_ss::variable_selected(indices64, 2, j), expect64[j]) << j;
  }
  const int32_t indices32[] = {0, 5, -1};
  EXPECT_FALSE(qor_ss::variable_selected(indices32, 0, 0));
  EXPECT_TRUE(qor_ss::variable_selected(indices32, 0, 1));
  EXPECT_TRUE(qor_ss::variable_selected(indices32, 0, 2));
  // Without an index list every variable asked for counts as selected, so index 12 is accepted
  // with no array behind it.
  EXPECT_TRUE(qor_ss::variable_selected(nullptr, 0, 12));
}

}  // namespace
