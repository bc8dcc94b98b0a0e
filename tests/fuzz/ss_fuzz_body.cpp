// Summary-statistics fuzzing body. An input builds one task (double or
// single precision, 32- or 64-bit integers, either observation layout,
// observations full of special values, weights and variable indices or not)
// and runs one to three estimators on it: the basic moments, quantiles and
// order statistics, minimum and maximum, weighted median, streaming
// quantiles, correlation parametrization, partial, pooled and group
// covariance, robust covariance, outlier detection, missing values and the
// Mahalanobis distance, with their estimate and method masks and threading
// tables (none, one thread, a split for several threads run inline, a pool).
// For each estimator the fields that its checks test are made absent or
// invalid as the input says; the fields it reads without a test are always
// given valid. Every result array has exactly the size its estimator
// documents and ends at a guard page; inputs are read-only. Every call must
// return a status of the component's documented set (-4031 for a null
// task), leave the results untouched when an argument check fails, and give
// results that the data allow: minima, maxima and order statistics exactly,
// quantiles and medians inside the range of the data, outlier weights 0 or
// the observation weight.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "qor_ss.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/threading_tables.h"

namespace {

using qor_fuzz::Digest;
using qor_fuzz::GuardedBuffer;
using qor_fuzz::Input;

// ---- The documented statuses --------------------------------------------------------------------
constexpr int32_t kStatuses[] = {
    0,     -3,    -4000, -4001, -4002, -4003, -4004, -4005, -4006, -4007, -4008, -4009, -4010, -4011,
    -4012, -4013, -4014, -4015, -4016, -4017, -4018, -4019, -4020, -4021, -4022, -4023, -4024, -4026,
    -4027, -4028, -4029, -4030, -4031, -4032, -4034, -4035, -4036, -4037, -4038, -4039, -4040, -4041,
    -4042, -4043, -4044, -4045, -4046, -4047, -4048, -4049, -4050, -4051, -4052, -4053, -4054, -4055,
    -4056, -4057, -4058, -4059, -4060, -4061, -4062, -4063, -4064, -4065, -4066, -4067, -4068, -4069,
    -4070, -4071, -4072, -4073, -5000, -5010, -5011, -5021, -5022, -5023, -5024, -5025, -5030, -5040,
    -5041, -5042,
    // The covariance routines of the statistical library (rank test,
    // inversion) pass their own codes on: -4033 cannot be made positive
    // definite.
    -4033};
// A plain search of the table, so a gap in the numbering counts: -4025 is not listed and makes the
// caller report a problem, while 0 and -3 pass. A status newly added to the component has to be
// entered in the table first.
bool documented(int32_t status) {
  for (int32_t s : kStatuses)
    if (s == status) return true;
  return false;
}
// Statuses of the argument checks, after which no result may have changed.
bool check_failure(int32_t status) {
  // The range -4073 to -4001 is taken as refused arguments except for six codes, after which
  // partly written results are tolerated. -4000 and the -5000 group lie outside the range, so for
  // them too the result arrays are not compared.
  return status <= -4001 && status >= -4073 && status != -4026 && status != -4033 && status != -4063 &&
         status != -4058 && status != -4059 && status != -4051;
}

// ---- Task memory ----------------------------------------------------------------------------------
// One integer of the task's width in a block of its own.
struct Integer {
  GuardedBuffer block;
  // When false, pointer() yields null although the block still exists, so the task sees an absent
  // field while the test can go on reading the value.
  bool present = true;
  void set(int64_t value, bool wide, bool front) {
    // Every call replaces the block, so an address handed to the task before is stale afterwards.
    // A caller that changes an integer after the task was created has to register the new address,
    // as maybe_invalid does.
    block.reset(wide ? 8 : 4, front);
    if (wide)
      std::memcpy(block.data(), &value, 8);
    else {
      // The value is cut to 32 bits before copying, so that the four bytes hold the number itself
      // whatever the byte order; -1 stays -1.
      const int32_t narrow = static_cast<int32_t>(value);
      std::memcpy(block.data(), &narrow, 4);
    }
    // Sealing comes last, since the copies above still write to the block. From here on an
    // estimator that writes to one of its integer inputs faults at once.
    block.set_read_only(true);
  }
  const void* pointer() const { return present ? block.data() : nullptr; }
};

// A result array of reals with a recognisable pattern, and a copy of it.
struct Result {
  GuardedBuffer block;
  // A byte copy of what the array held before the call. Whoever changes the block on purpose has
  // to renew this copy, or unchanged() blames the estimator for the change.
  std::vector<uint8_t> before;
  bool present = true;
  size_t count = 0;
  void make(size_t n, size_t real, bool front) {
    count = n;
    block.reset(n * real, front);
    // The bytes run 0x71, 0x76, 0x7b and so on, modulo 256, so neighbouring bytes differ and a
    // write of zeros or of one repeated byte shows up in the comparison.
    for (size_t i = 0; i < block.bytes(); ++i) block.as<uint8_t>()[i] = static_cast<uint8_t>(0x71 + 5 * i);
    before.assign(block.as<uint8_t>(), block.as<uint8_t>() + block.bytes());
  }
  // Replaces the byte pattern by a real start value, for arrays whose earlier contents may matter
  // to the estimator.
  void fill_real(double value, size_t real) {
    for (size_t i = 0; i < count; ++i) {
      if (real == 4) block.as<float>()[i] = static_cast<float>(value);
      else block.as<double>()[i] = value;
    }
    // The copy follows the new contents; otherwise a refused call would be reported as having
    // changed the array.
    before.assign(block.as<uint8_t>(), block.as<uint8_t>() + block.bytes());
  }
  // The comparison is by bytes, so NaN patterns compare equal to themselves and a zero that
  // changed its sign counts as a change. An array of no elements is unchanged by definition.
  bool unchanged() const { return before.empty() || std::memcmp(block.data(), before.data(), before.size()) == 0; }
  void* pointer() const { return present ? block.data() : nullptr; }
};

// A read-only array of reals.
struct Reals {
  GuardedBuffer block;
  bool present = true;
  size_t count = 0;
  // The block is left writable so that callers can overwrite single elements with set(). They seal
  // it themselves once the values are final, and a set() after that would fault.
  void make(Input& in, size_t n, size_t real, bool front) {
    count = n;
    block.reset(n * real, front);
    if (real == 4) qor_fuzz::fill_floats(in, block.as<float>(), n);
    else qor_fuzz::fill_doubles(in, block.as<double>(), n);
  }
  // In single precision the value is rounded on storing, so an order of 0.9 reaches the estimator
  // as the nearest float, not as the double that was picked.
  void set(size_t i, double v, size_t real) {
    if (real == 4) block.as<float>()[i] = static_cast<float>(v);
    else block.as<double>()[i] = v;
  }
  // Widening a float to double is exact, so later comparisons of data and results lose nothing in
  // either precision.
  double at(size_t i, size_t real) const { return real == 4 ? block.as<float>()[i] : block.as<double>()[i]; }
  void* pointer() const { return present ? block.data() : nullptr; }
};

// An array of integers of the task's width.
struct Integers {
  GuardedBuffer block;
  bool present = true;
  // The 64-bit originals stay available here, so the test can work out the selected variables
  // without regard to the width of the block.
  std::vector<int64_t> values;
  void make(const std::vector<int64_t>& v, bool wide, bool front) {
    values = v;
    block.reset(v.size() * (wide ? 8 : 4), front);
    for (size_t i = 0; i < v.size(); ++i) {
      if (wide) block.as<int64_t>()[i] = v[i];
      else block.as<int32_t>()[i] = static_cast<int32_t>(v[i]);
    }
    block.set_read_only(true);
  }
  const void* pointer() const { return present ? block.data() : nullptr; }
};

size_t matrix_count(int64_t p, int64_t storage) {
  // Only the low two bits decide: zero means the full square, anything else one packed triangle.
  // For p = 3 that is 9 elements for storage 0 and 6 for storage 1, 2 or 3.
  return (storage & 3) == 0 ? static_cast<size_t>(p * p) : static_cast<size_t>(p * (p + 1) / 2);
}

// ---- Threading tables -------------------------------------------------------------------------------
const ThreadingServiceTable* threading(Input& in) {
  // One input byte picks the table by its remainder, so a run that calls this twice, as the
  // streaming case can, may use a different table for each call.
  switch (in.byte() % 5) {
    case 0: return nullptr;
    case 1: return reinterpret_cast<const ThreadingServiceTable*>(qor_test::inline_threading_table());
    case 2: return reinterpret_cast<const ThreadingServiceTable*>(qor_test::inline_threading_table(3));
    case 3: return reinterpret_cast<const ThreadingServiceTable*>(qor_test::pool_threading_table(3));
    default: return reinterpret_cast<const ThreadingServiceTable*>(qor_test::inline_threading_table(0));
  }
}

// ---- The task -----------------------------------------------------------------------------------------
struct Task {
  bool single = false;
  bool wide = false;
  size_t real = 8;
  int64_t p = 1, n = 1, storage = 0x10000;
  // The task keeps the addresses of these blocks, not only their values, so they have to live as
  // long as the task. run_one deletes the task before this struct goes out of scope.
  Integer pi, ni, si;
  Reals x, w;
  Integers indices;
  bool selected_all = true;
  std::vector<int64_t> selected;  // selected variables, ascending
  JoxSSTask* task = nullptr;
  // Set for the missing-values estimator only; its observation block is the one that is not sealed
  // against writing.
  bool observations_writable = false;

  // Finds variable j of observation i in the layout in force. With p = 2, n = 5, j = 1 and i = 3
  // the index is 1*5+3 = 8 for 0x10000 and 3*2+1 = 7 otherwise. It relies on maybe_invalid keeping
  // storage in step with the word the task sees.
  double obs(int64_t j, int64_t i) const {
    const size_t at = (storage & 0x10000) != 0 ? static_cast<size_t>(j * n + i) : static_cast<size_t>(i * p + j);
    return x.at(at, real);
  }
};

// Repeated entries raise the share of small dimensions: 2 stands here three times, 1 and 3 twice,
// and 4, 5 and 8 once.
constexpr int64_t kDims[] = {1, 2, 3, 4, 2, 3, 5, 8, 1, 2};
constexpr int64_t kCounts[] = {1, 2, 5, 10, 20, 3, 7, 40, 64, 100, 17, 33, 200, 1000};
// Besides the two plain layouts there is a word with both bits set, which reads as 0x10000, and
// two words with neither bit.
constexpr int64_t kStorages[] = {0x10000, 0x20000, 0x10000, 0x20000, 0x30000, 0, 5};

std::string make_task(Input& in, Task& t, int estimator, Digest* digest) {
  // Each bit of this byte is one choice: 1 single precision, 2 wide integers, 4 keeps a small n
  // for estimators 9 and 10, 8 the layout, 16 the placement of the observations, 32 raw input
  // values, 64 weights, 128 indices. seeds() writes bytes for this same order of reads, so a read
  // added in between shifts what the seeds mean.
  const uint8_t shape = in.byte();
  t.single = (shape & 1) != 0;
  t.wide = (shape & 2) != 0;
  t.real = t.single ? 4 : 8;
  t.p = in.pick(kDims);
  // This n may be raised just below. With p = 3 and n = 10 the limit is 5*3+1 = 16, so n becomes
  // 16 to 35, depending on one more byte.
  t.n = in.pick(kCounts);
  // Robust covariance needs n > 2p, outlier detection n >= 5p: mostly so.
  if ((estimator == 9 || estimator == 10) && (shape & 4) == 0 && t.n < 5 * t.p + 1) t.n = 5 * t.p + 1 + in.byte() % 20;
  t.storage = (shape & 8) != 0 ? 0x20000 : 0x10000;
  // The array is first filled from the input. With bit 32 clear the values are then replaced by
  // multiples of 1/8 from -125 to 125, which are exact in both precisions; element 0 becomes
  // -1000/8 = -125.
  t.x.make(in, static_cast<size_t>(t.p * t.n), t.real, (shape & 16) != 0);
  // Observations: special values from the input, or well-behaved ones.
  if ((shape & 32) == 0)
    for (size_t i = 0; i < t.x.count; ++i) t.x.set(i, std::ldexp(static_cast<double>((i * 2654435761u) % 2001) - 1000.0, -3), t.real);
  if (estimator == 12) {
    // Missing entries: 13 (double) or 10 (single) high bits all set.
    const uint8_t marks = in.byte();
    for (size_t i = 0; i < t.x.count; ++i)
      if ((i * 7 + marks) % 5 == 0) {
        if (t.single) {
          // The element's index goes into the low bits, so each marked entry is a NaN of its own.
          // There are at most 8 * 1000 elements, so the index never reaches the bits of the mark.
          // Copying the bits avoids a floating-point conversion that could alter them.
          const uint32_t bits = 0xFFE00000u | static_cast<uint32_t>(i);
          std::memcpy(&t.x.block.as<float>()[i], &bits, 4);
        } else {
          const uint64_t bits = 0xFFF8000000000000ull | i;
          std::memcpy(&t.x.block.as<double>()[i], &bits, 8);
        }
      }
    t.observations_writable = true;
  }
  // This has to wait until the replacement values and marks above are written.
  if (!t.observations_writable) t.x.block.set_read_only(true);
  if ((shape & 64) != 0) {
    t.w.make(in, static_cast<size_t>(t.n), t.real, false);
    // Three of four byte values give the positive weights 0.5, 1.5, 2.5 and 3.5 in turn. Otherwise
    // the raw input values stay, and the checks after the run are relaxed where such weights make
    // an exact answer unclear.
    if ((in.byte() & 3) != 0)
      for (size_t i = 0; i < t.w.count; ++i) t.w.set(i, 0.5 + static_cast<double>(i % 4), t.real);
    t.w.block.set_read_only(true);
  } else {
    // The count stays 0 as well, so loops over the weights do nothing, and the outlier check takes
    // 1 as the weight of each observation.
    t.w.present = false;
  }
  if ((shape & 128) != 0) {
    std::vector<int64_t> v(static_cast<size_t>(t.p));
    // Three of four byte values select the variable. All of them may be left out; the selection is
    // then empty and the results sized by it have no elements.
    for (int64_t j = 0; j < t.p; ++j) v[static_cast<size_t>(j)] = (in.byte() & 3) != 0 ? 1 : 0;
    t.indices.make(v, t.wide, false);
    t.selected_all = false;
  } else {
    t.indices.present = false;
  }
  // The position in this list, not the variable's number, is the row of a variable in the quantile
  // and order-statistics results, so the ascending order built here matters to the checks.
  t.selected.clear();
  for (int64_t j = 0; j < t.p; ++j)
    if (t.selected_all || (t.indices.values[static_cast<size_t>(j)] & 0xffffffff) != 0) t.selected.push_back(j);
  // The three integers need their blocks before the task is created, because the creation call
  // below receives their addresses.
  t.pi.set(t.p, t.wide, false);
  t.ni.set(t.n, t.wide, false);
  t.si.set(t.storage, t.wide, false);
  int32_t status;
  if (t.single)
    status = __joxsSSNewTask(&t.task, t.pi.pointer(), t.ni.pointer(), t.si.pointer(), t.x.block.as<float>(),
                             t.w.present ? t.w.block.as<float>() : nullptr, t.indices.pointer(), t.wide ? 1u : 0u);
  else
    status = __joxdSSNewTask(&t.task, t.pi.pointer(), t.ni.pointer(), t.si.pointer(), t.x.block.as<double>(),
                             t.w.present ? t.w.block.as<double>() : nullptr, t.indices.pointer(), t.wide ? 1u : 0u);
  digest->add_value(status);
  // Everything given to the creation call is valid, so any status but 0, or a null handle with
  // status 0, is a finding and the estimator is not run.
  if (status != 0 || t.task == nullptr) return qor_fuzz::format("task creation returned %d", status);
  return "";
}

// Reads the block directly and ignores the present flag, so it also works for a field that the
// task sees as null.
int64_t read_integer(const Integer& v, bool wide) {
  if (wide) return *v.block.as<int64_t>();
  return *v.block.as<int32_t>();
}

// A mutation of the integers that the estimator's checks test: the
// dimension, the count or the storage word made invalid, once.
void maybe_invalid(Input& in, Task& t, bool dimension, bool count, bool storage) {
  // One byte decides everything: its low four bits select the field and the bits above select the
  // bad value, so 13 of 16 remainders change nothing. The three flags say which fields the
  // estimator tests; one it reads without a test has to be passed as false.
  const uint8_t c = in.byte();
  // The byte 0x11 gives dimension 0 and 0x01 gives -1. Only the task's integer changes: t.p keeps
  // the true value, and the result arrays are still sized from it.
  if (dimension && c % 16 == 1) t.pi.set(c & 16 ? 0 : -1, t.wide, false);
  if (count && c % 16 == 2) t.ni.set(c & 16 ? 0 : -3, t.wide, false);
  // The bits above the low four index the table: 0x43 picks entry 4, which is 0x30000, and 0x53
  // picks entry 5, which is 0. Some picks are valid and may simply switch the layout.
  if (storage && c % 16 == 3) t.si.set(kStorages[(c >> 4) % 7], t.wide, false);
  // The integers' blocks were made anew: point the task at them.
  __joxiSSEditTask(t.task, JOX_SS_ED_DIMENSION, t.pi.block.data());
  // All three addresses are registered again in every case, so no branch above has to remember
  // which block it replaced.
  __joxiSSEditTask(t.task, JOX_SS_ED_OBS_COUNT, t.ni.block.data());
  __joxiSSEditTask(t.task, JOX_SS_ED_OBS_STORAGE, t.si.block.data());
  // The layout the estimators see: bit 0x10000 first, then 0x20000.
  const int64_t word = read_integer(t.si, t.wide);
  if ((word & 0x10000) != 0) t.storage = 0x10000;
  else if ((word & 0x20000) != 0) t.storage = 0x20000;
}

// Edits a real field (through the generic editor of the task's precision).
int32_t edit_real(Task& t, int64_t code, const void* value) {
  // The editor has to match the task's precision because the untyped pointer is cast to that type.
  // Result arrays pass through here too, although the parameter is const.
  return t.single ? __joxsSSEditTask(t.task, code, static_cast<const float*>(value))
                  : __joxdSSEditTask(t.task, code, static_cast<const double*>(value));
}

using Estimator = int32_t (*)(JoxSSTask*, int64_t, int64_t, const ThreadingServiceTable*);
struct Entry {
  const char* name;
  Estimator d, s;
};
// The position in this table is the estimator's number in the switch of run_estimator and in the
// tests for 9, 10 and 12 in make_task, so entries cannot be reordered alone. Minmax stands here
// twice, at 2 and 11, and both numbers lead to the same case.
const Entry kEntries[] = {
    {"Basic", _joxdSSBasic, _joxsSSBasic},
    {"Quantiles", _joxdSSQuantiles, _joxsSSQuantiles},
    {"Minmax", _joxdSSMinmax, _joxsSSMinmax},
    {"WMedian", _joxdSSWMedian, _joxsSSWMedian},
    {"StreamQuantiles", _joxdSSStreamQuantiles, _joxsSSStreamQuantiles},
    {"CorParametrization", _joxdSSCorParametrization, _joxsSSCorParametrization},
    {"PartialCovariance", _joxdSSPartialCovariance, _joxsSSPartialCovariance},
    {"PooledCovariance", _joxdSSPooledCovariance, _joxsSSPooledCovariance},
    {"MahDistance", _joxdSSMahDistance, _joxsSSMahDistance},
    {"RobustCovariance", _joxdSSRobustCovariance, _joxsSSRobustCovariance},
    {"OutliersDetection", _joxdSSOutliersDetection, _joxsSSOutliersDetection},
    {"Minmax", _joxdSSMinmax, _joxsSSMinmax},
    {"MissingValues", _joxdSSMissingValues, _joxsSSMissingValues},
};
constexpr int kEntryCount = static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0]));

// The pick is made without regard to the estimator, so an estimator also meets method bits that
// are not its own. Only the streaming case may replace it afterwards.
constexpr int64_t kMethods[] = {0x1, 0x2, 0x3, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0xC0, 0, 0x7f};

// The result fields an estimator writes, with their sizes.
struct Field {
  // Zero means that a named editor has already given the array to the task; the generic
  // registration loop then skips it, while the comparisons still cover it.
  int64_t code;
  Result result;
};

// Runs the estimator with the fields set up; returns a problem or "".
std::string run_estimator(Input& in, Task& t, int e, Digest* digest) {
  const Entry& entry = kEntries[e];
  const size_t real = t.real;
  const bool front = in.flag();
  std::vector<Field> fields;
  // Makes one result array, records it for the checks and returns a reference into the vector. The
  // references and the pointers taken from them hold only while the vector does not grow beyond
  // its reserved room.
  auto add = [&](int64_t code, size_t count, bool nullable) -> Result& {
    fields.push_back(Field{code, Result()});
    Result& r = fields.back().result;
    r.make(count, real, front);
    // One in eight nullable arrays is passed as null. The byte is read only for nullable ones, so
    // changing that argument shifts the rest of the input.
    r.present = !(nullable && (in.byte() % 8) == 0);
    return r;
  };
  int64_t estimates = 0, method = in.pick(kMethods);
  // These blocks are what the task's fields point to, so they are declared outside the switch and
  // stay alive until the estimator has been called.
  Integer counts[6];
  Reals params[4];
  Integers groups, group_cov, partial;
  int64_t matrix_storage = 0;
  // This and the pointers below stay null unless the chosen estimator produces that result, and a
  // null pointer switches the matching check off. They point into the fields vector.
  Result* min_result = nullptr;
  Result* max_result = nullptr;
  Result* quantiles = nullptr;
  Result* order_stats = nullptr;
  bool order_rows = true;  // order statistics stored one row per variable
  Result* weights_out = nullptr;
  Result* medians = nullptr;
  std::vector<double> orders;
  // The reservation keeps references from add() valid. The largest user is the basic case with 12
  // moments, two matrices and the weight sums, 15 arrays in all; a case that needs more than 16
  // has to raise this number.
  fields.reserve(16);
  const int64_t p = t.p, n = t.n;
  const size_t selected = t.selected.size();
  switch (e) {
    case 0: {  // basic moments
      // Only the storage word may go bad here; dimension and count stay valid because this
      // estimator reads them without a test.
      maybe_invalid(in, t, false, false, true);
      estimates = static_cast<int64_t>(in.u16()) & 0x3fff;
      // The order of this list is the order of the bits in the estimates mask: 0x11 has bits 0 and
      // 4 set and so asks for the mean and the second central moment.
      constexpr int64_t kMoments[] = {JOX_SS_ED_MEAN, JOX_SS_ED_RAW2, JOX_SS_ED_RAW3, JOX_SS_ED_RAW4, JOX_SS_ED_CENTRAL2,
                                      JOX_SS_ED_CENTRAL3, JOX_SS_ED_CENTRAL4, JOX_SS_ED_KURTOSIS, JOX_SS_ED_SKEWNESS,
                                      JOX_SS_ED_VARIATION, JOX_SS_ED_MIN, JOX_SS_ED_MAX};
      for (int b = 0; b < 12; ++b) {
        if ((estimates & (int64_t{1} << b)) == 0) continue;
        // Minimum and maximum are not basic estimates: their bits are not
        // read here (the minimum-maximum estimator computes them).
        add(kMoments[b], static_cast<size_t>(p), true);
      }
      // The same storage serves covariance and correlation, and it also fixes the size of both
      // arrays below, so the word given to the task and the allocation cannot disagree.
      matrix_storage = in.byte() % 3;
      counts[0].set(matrix_storage, t.wide, false);
      counts[1].set(matrix_storage, t.wide, false);
      __joxiSSEditTask(t.task, JOX_SS_ED_COV_STORAGE, counts[0].pointer());
      __joxiSSEditTask(t.task, JOX_SS_ED_COR_STORAGE, counts[1].pointer());
      if ((estimates & JOX_SS_COVARIANCE) != 0) add(JOX_SS_ED_COV, matrix_count(p, matrix_storage), true);
      if ((estimates & JOX_SS_CORRELATION) != 0) add(JOX_SS_ED_COR, matrix_count(p, matrix_storage), true);
      // The weight sums are offered independently of the estimates mask. They start at zero, and a
      // refused call is compared with those zeros.
      if (in.flag()) add(JOX_SS_ED_WEIGHT_SUMS, 2, false).fill_real(0.0, real);
      break;
    }
    case 1: {  // quantiles and order statistics
      maybe_invalid(in, t, false, false, true);
      // Gives 0x10000, 0x20000 or both, so quantiles alone, order statistics alone and the two
      // together each occur.
      estimates = (in.byte() % 3 + 1) * 0x10000;
      const int64_t m = 1 + in.byte() % 4;
      // Mixes valid orders, the two ends 0 and 1 among them, with NaN, -0.1 and 1.1, which lie
      // outside the range.
      constexpr double kOrders[] = {0.5, 0.0, 1.0, 0.25, 0.9, 1e-9, NAN, -0.1, 1.1, 0.75};
      for (int64_t k = 0; k < m; ++k) orders.push_back(in.pick(kOrders));
      // One time in sixteen the count says -1 while the array keeps its m orders. m itself stays
      // positive and still sizes the results.
      counts[0].set((in.byte() % 16) == 0 ? -1 : m, t.wide, false);
      counts[0].present = (in.byte() % 16) != 0;
      params[0].make(in, static_cast<size_t>(m), real, false);
      for (int64_t k = 0; k < m; ++k) params[0].set(static_cast<size_t>(k), orders[static_cast<size_t>(k)], real);
      params[0].present = (in.byte() % 16) != 0;
      params[0].block.set_read_only(true);
      __joxiSSEditTask(t.task, JOX_SS_ED_QUANT_ORDER_COUNT, counts[0].pointer());
      edit_real(t, JOX_SS_ED_QUANT_ORDERS, params[0].pointer());
      // One row of m quantiles for each selected variable, with no gaps for the variables left
      // out.
      if ((estimates & 0x10000) != 0) quantiles = &add(JOX_SS_ED_QUANTILES, selected * static_cast<size_t>(m), true);
      if ((estimates & 0x20000) != 0) {
        const int64_t os_storage = in.flag() ? 0x10000 : 0x20000;
        counts[1].set(os_storage, t.wide, false);
        counts[1].present = (in.byte() % 16) != 0;
        __joxiSSEditTask(t.task, JOX_SS_ED_ORDER_STATS_STORAGE, counts[1].pointer());
        order_rows = os_storage == 0x10000;
        // By rows the array holds n values for each selected variable. Otherwise observations are
        // p apart and the last one needs only its selected part: p = 3, n = 5 and two selected
        // give 10 and 4*3+2 = 14 elements. Without the case for no selection the second form would
        // claim (n-1)*p elements that nothing uses.
        const size_t size = os_storage == 0x10000 ? selected * static_cast<size_t>(n)
                                                  : (selected == 0 ? 0 : static_cast<size_t>((n - 1) * p) + selected);
        order_stats = &add(JOX_SS_ED_ORDER_STATS, size, true);
      }
      break;
    }
    case 2: case 11: {  // minimum and maximum
      maybe_invalid(in, t, true, true, true);
      estimates = (in.byte() % 3 + 1) * 0x400;
      // The arrays have p entries and are indexed by the variable's own number, not by its rank in
      // the selection. Starting at plus infinity, and the maxima at minus infinity, gives the same
      // answer even if the estimator takes earlier contents into account.
      if ((estimates & 0x400) != 0) (min_result = &add(JOX_SS_ED_MIN, static_cast<size_t>(p), true))->fill_real(INFINITY, real);
      if ((estimates & 0x800) != 0) (max_result = &add(JOX_SS_ED_MAX, static_cast<size_t>(p), true))->fill_real(-INFINITY, real);
      break;
    }
    case 3: {  // weighted median: weights, the first order and p results are required
      // This estimator needs weights, so a task without them ends here without a call; run_one
      // still deletes the task.
      if (!t.w.present) return "";
      constexpr double kOrders[] = {0.5, 0.0, 1.0, 0.25, NAN, -3.0, 1.5, 0.9};
      orders.push_back(in.pick(kOrders));
      params[0].make(in, 1, real, false);
      params[0].set(0, orders[0], real);
      params[0].block.set_read_only(true);
      counts[0].set(1, t.wide, false);
      __joxiSSEditTask(t.task, JOX_SS_ED_QUANT_ORDER_COUNT, counts[0].pointer());
      edit_real(t, JOX_SS_ED_QUANT_ORDERS, params[0].pointer());
      // Never passed as null, which is why the later range check tests only the pointer itself.
      medians = &add(JOX_SS_ED_QUANTILES, static_cast<size_t>(p), false);
      break;
    }
    case 4: {  // streaming quantiles: an update, then estimates
      maybe_invalid(in, t, false, true, true);
      const int64_t m = 1 + in.byte() % 3;
      constexpr double kOrders[] = {0.5, 0.0, 1.0, 0.25, 0.99, NAN, -0.1, 1.1};
      params[0].make(in, static_cast<size_t>(m), real, false);
      // These orders are not kept in the orders list, so streaming quantiles are tested for status
      // and for untouched results, not for their values.
      for (int64_t k = 0; k < m; ++k) params[0].set(static_cast<size_t>(k), in.pick(kOrders), real);
      params[0].block.set_read_only(true);
      constexpr double kEps[] = {0.01, 0.1, 0.5, 1.0, 0.001, 0.0, -0.1, NAN, 2.0, 1e-5};
      params[1].make(in, 1, real, false);
      params[1].set(0, in.pick(kEps), real);
      params[1].block.set_read_only(true);
      counts[0].set(in.byte() % 16 == 0 ? -1 : m, t.wide, false);
      // The wrong count 2 comes with an array of a single element, so an estimator that trusted it
      // would read past the end.
      counts[1].set(in.byte() % 16 == 0 ? 2 : 1, t.wide, false);
      counts[0].present = in.byte() % 16 != 0;
      counts[1].present = in.byte() % 16 != 0;
      params[0].present = in.byte() % 16 != 0;
      params[1].present = in.byte() % 16 != 0;
      Result& q = add(JOX_SS_ED_STREAM_QUANTILES, selected * static_cast<size_t>(m), true);
      const int32_t named = t.single ? __joxsSSEditStreamQuantiles(t.task, counts[0].pointer(), static_cast<const float*>(params[0].pointer()),
                                                                   static_cast<float*>(q.pointer()), counts[1].pointer(),
                                                                   static_cast<const float*>(params[1].pointer()))
                                     : __joxdSSEditStreamQuantiles(t.task, counts[0].pointer(), static_cast<const double*>(params[0].pointer()),
                                                                   static_cast<double*>(q.pointer()), counts[1].pointer(),
                                                                   static_cast<const double*>(params[1].pointer()));
      // The editor has to accept null pointers and bad counts alike: it only records the fields,
      // and judging them is left to the estimator.
      if (named != 0) return qor_fuzz::format("the named stream-quantile editor returned %d", named);
      fields.back().code = 0;  // set already
      if (in.flag()) {
        // An update first, then the call below asks for estimates.
        const int32_t status = (t.single ? entry.s : entry.d)(t.task, 0, JOX_SS_METHOD_STREAM_UPDATE, threading(in));
        digest->add_value(status);
        if (!documented(status)) return qor_fuzz::format("a streaming-quantile update returned %d", status);
        // The update may have written to the array, so the copy is renewed; the estimate call that
        // follows is then judged by its own changes alone.
        q.before.assign(q.block.as<uint8_t>(), q.block.as<uint8_t>() + q.block.bytes());
        method = JOX_SS_METHOD_STREAM_ESTIMATES;
      }
      break;
    }
    case 5: {  // correlation parametrization: a symmetric input, an output
      maybe_invalid(in, t, true, false, false);
      // Input and output storage are drawn separately, so one call can turn a full matrix into a
      // packed one or the reverse. Each array is sized by its own word.
      const int64_t in_storage = in.byte() % 4, out_storage = in.byte() % 4;
      counts[0].set(in_storage, t.wide, false);
      counts[1].set(out_storage, t.wide, false);
      counts[0].present = in.byte() % 16 != 0;
      counts[1].present = in.byte() % 16 != 0;
      params[0].make(in, matrix_count(p, in_storage), real, false);
      params[0].present = in.byte() % 16 != 0;
      Result& out = add(JOX_SS_ED_PARAM_COR, matrix_count(p, out_storage), true);
      fields.back().code = 0;
      const int32_t named = t.single ? __joxsSSEditMtxParametrz(t.task, static_cast<float*>(params[0].pointer()), counts[0].pointer(),
                                                                static_cast<float*>(out.pointer()), counts[1].pointer())
                                     : __joxdSSEditMtxParametrz(t.task, static_cast<double*>(params[0].pointer()), counts[0].pointer(),
                                                                static_cast<double*>(out.pointer()), counts[1].pointer());
      if (named != 0) return "the named parametrization editor failed";
      break;
    }
    case 6: {  // partial covariance and correlation
      std::vector<int64_t> marks(static_cast<size_t>(p));
      // Each variable is marked -1, 0 or 1, from the byte's remainder 0, 1 or 2.
      for (auto& v : marks) v = static_cast<int64_t>(in.byte() % 3) - 1;
      partial.make(marks, t.wide, false);
      partial.present = in.byte() % 16 != 0;
      const int64_t storage = in.byte() % 3;
      for (int k = 0; k < 4; ++k) counts[k].set(storage, t.wide, false);
      params[0].make(in, matrix_count(p, storage), real, false);
      // The two input matrices go missing independently, the first half of the time and the second
      // one time in eight, so runs with either, both or neither occur.
      params[0].present = in.flag();
      params[1].make(in, matrix_count(p, storage), real, false);
      params[1].present = in.byte() % 8 != 0;
      estimates = (in.byte() % 3 + 1) * 0x100000;
      // Both outputs are made and registered whatever the mask asks for, so an array that was not
      // requested is covered by the comparison too.
      Result& pc = add(JOX_SS_ED_PARTIAL_COV, matrix_count(p, storage), true);
      Result& pr = add(JOX_SS_ED_PARTIAL_COR, matrix_count(p, storage), true);
      fields[0].code = fields[1].code = 0;
      const int32_t named =
          t.single ? __joxsSSEditPartialCovCor(t.task, partial.pointer(), static_cast<float*>(params[0].pointer()), counts[0].pointer(),
                                               static_cast<float*>(params[1].pointer()), counts[1].pointer(), static_cast<float*>(pc.pointer()),
                                               counts[2].pointer(), static_cast<float*>(pr.pointer()), counts[3].pointer())
                   : __joxdSSEditPartialCovCor(t.task, partial.pointer(), static_cast<double*>(params[0].pointer()), counts[0].pointer(),
                                               static_cast<double*>(params[1].pointer()), counts[1].pointer(), static_cast<double*>(pc.pointer()),
                                               counts[2].pointer(), static_cast<double*>(pr.pointer()), counts[3].pointer());
      if (named != 0) return "the named partial-covariance editor failed";
      break;
    }
    case 7: {  // pooled and group covariance
      maybe_invalid(in, t, false, false, true);
      std::vector<int64_t> g(static_cast<size_t>(n));
      const int64_t group_count = 1 + in.byte() % 4;
      // When the input has run out, labels go round by position, 0, 1, 2 and so on modulo the
      // group count, so a short input still spreads the observations over the groups.
      for (auto& v : g) v = in.exhausted() ? static_cast<int64_t>(&v - g.data()) % group_count : in.byte() % group_count;
      // A negative label on the first observation is the invalid case; it does not count towards
      // the number of groups below.
      if (in.byte() % 16 == 0) g[0] = -1;
      groups.make(g, t.wide, false);
      groups.present = in.byte() % 16 != 0;
      int64_t largest = 0;
      for (int64_t v : g) largest = std::max(largest, v);
      // The size follows the largest label really used: labels 0, 2, 2 give three groups, although
      // group 1 is empty.
      const int64_t gcount = largest + 1;
      std::vector<int64_t> gc(static_cast<size_t>(gcount));
      // Mostly 0 or 1 for each group, and one time in eight the odd value 2.
      for (auto& v : gc) v = in.byte() % 8 == 0 ? 2 : in.byte() & 1;
      group_cov.make(gc, t.wide, false);
      group_cov.present = in.byte() % 16 != 0;
      estimates = (in.byte() % 3 + 1) * 0x4000;
      const int64_t storage = in.byte() % 4;
      counts[0].set(storage, t.wide, false);
      counts[1].set(storage, t.wide, false);
      counts[0].present = in.byte() % 16 != 0;
      counts[1].present = in.byte() % 16 != 0;
      __joxiSSEditTask(t.task, JOX_SS_ED_POOLED_COV_STORAGE, counts[0].pointer());
      __joxiSSEditTask(t.task, JOX_SS_ED_GROUP_COV_STORAGE, counts[1].pointer());
      // Outputs sized for every group (written groups are a subset).
      Result& pm = add(JOX_SS_ED_POOLED_MEAN, static_cast<size_t>(p), true);
      Result& pcov = add(JOX_SS_ED_POOLED_COV, matrix_count(p, storage), true);
      Result& gm = add(JOX_SS_ED_GROUP_MEANS, static_cast<size_t>(p * gcount), true);
      // Room for one matrix per group: p = 2 in packed storage with three groups needs 3 * 3 = 9
      // elements.
      Result& gcv = add(JOX_SS_ED_GROUP_COVS, matrix_count(p, storage) * static_cast<size_t>(gcount), true);
      for (Field& f : fields) f.code = 0;
      const int32_t named =
          t.single ? __joxsSSEditPooledCovariance(t.task, groups.pointer(), static_cast<float*>(pm.pointer()), static_cast<float*>(pcov.pointer()),
                                                  group_cov.pointer(), static_cast<float*>(gm.pointer()), static_cast<float*>(gcv.pointer()))
                   : __joxdSSEditPooledCovariance(t.task, groups.pointer(), static_cast<double*>(pm.pointer()), static_cast<double*>(pcov.pointer()),
                                                  group_cov.pointer(), static_cast<double*>(gm.pointer()), static_cast<double*>(gcv.pointer()));
      if (named != 0) return "the named pooled-covariance editor failed";
      break;
    }
    case 8: {  // Mahalanobis distance: a task without the internal fields
      // Nothing is registered, and the call is expected to answer with the null-task status even
      // though the task exists; that is tested after the call.
      break;
    }
    case 9: {  // robust covariance
      maybe_invalid(in, t, true, false, true);
      const int64_t storage = in.byte() % 4;
      counts[0].set(storage, t.wide, false);
      counts[0].present = in.byte() % 16 != 0;
      constexpr double kBreakdowns[] = {0.2, 0.5, 0.0, -1.0, 0.01, NAN};
      constexpr double kIterations[] = {100, 0, 1, 10, -1, 2.9};
      params[0].make(in, 4, real, false);
      params[0].set(0, in.pick(kBreakdowns), real);
      params[0].set(1, in.flag() ? 0.001 : 0.5, real);
      params[0].set(2, in.flag() ? 0.001 : 0.0, real);
      params[0].set(3, in.pick(kIterations), real);
      params[0].block.set_read_only(true);
      // The array always has four elements, so the count 3 understates it and never leads a reader
      // past the end.
      counts[1].set(in.flag() ? 4 : 3, t.wide, false);
      counts[1].present = in.flag();
      Result& mean = add(JOX_SS_ED_ROBUST_MEAN, static_cast<size_t>(p), true);
      Result& cov = add(JOX_SS_ED_ROBUST_COV, matrix_count(p, storage), true);
      fields[0].code = fields[1].code = 0;
      const int32_t named = t.single ? __joxsSSEditRCov(t.task, counts[0].pointer(), counts[1].pointer(),
                                                        static_cast<const float*>(params[0].pointer()), static_cast<float*>(mean.pointer()),
                                                        static_cast<float*>(cov.pointer()))
                                     : __joxdSSEditRCov(t.task, counts[0].pointer(), counts[1].pointer(),
                                                        static_cast<const double*>(params[0].pointer()), static_cast<double*>(mean.pointer()),
                                                        static_cast<double*>(cov.pointer()));
      if (named != 0) return "the named robust-covariance editor failed";
      break;
    }
    case 10: {  // outlier detection
      maybe_invalid(in, t, true, true, true);
      constexpr double kInitial[] = {1, 2, 0, 1};
      constexpr double kAlpha[] = {0.05, 0.5, 0.0, 1e-9, 1.0, NAN};
      params[0].make(in, 3, real, false);
      params[0].set(0, in.pick(kInitial), real);
      params[0].set(1, in.pick(kAlpha), real);
      params[0].set(2, in.flag() ? 0.005 : 0.0, real);
      params[0].block.set_read_only(true);
      counts[0].set(in.flag() ? 3 : 2, t.wide, false);
      counts[0].present = in.flag();
      // One weight for each observation; the final loop compares them with the observation
      // weights.
      weights_out = &add(JOX_SS_ED_OUTLIER_WEIGHTS, static_cast<size_t>(n), true);
      fields[0].code = 0;
      const int32_t named = t.single ? __joxsSSEditOutDetect(t.task, counts[0].pointer(), static_cast<const float*>(params[0].pointer()),
                                                             static_cast<float*>(weights_out->pointer()))
                                     : __joxdSSEditOutDetect(t.task, counts[0].pointer(), static_cast<const double*>(params[0].pointer()),
                                                             static_cast<double*>(weights_out->pointer()));
      if (named != 0) return "the named outlier editor failed";
      break;
    }
    case 12: {  // missing values
      maybe_invalid(in, t, true, false, true);
      // The missing entries are counted from the bits rather than from the marking rule, because
      // values taken from the input may carry the same bits. The count sizes the array of imputed
      // values, so it has to match what the estimator finds.
      int64_t missing = 0;
      for (size_t i = 0; i < t.x.count; ++i) {
        if (t.single) {
          uint32_t bits;
          std::memcpy(&bits, &t.x.block.as<float>()[i], 4);
          missing += (bits & 0xFFE00000u) == 0xFFE00000u;
        } else {
          uint64_t bits;
          std::memcpy(&bits, &t.x.block.as<double>()[i], 8);
          missing += (bits & 0xFFF8000000000000ull) == 0xFFF8000000000000ull;
        }
      }
      const int64_t m = 1 + in.byte() % 2, d = 1 + in.byte() % 3;
      params[0].make(in, 5, real, false);
      params[0].set(0, 1 + in.byte() % 5, real);
      params[0].set(1, static_cast<double>(d), real);
      params[0].set(2, 0.001, real);
      params[0].set(3, in.byte() % 16 == 0 ? 0.0 : static_cast<double>(m), real);
      // One time in sixteen the announced number is one too high, while the arrays keep the size
      // for the true number.
      params[0].set(4, static_cast<double>(in.byte() % 16 == 0 ? missing + 1 : missing), real);
      params[0].block.set_read_only(true);
      counts[0].set(in.byte() % 16 == 0 ? 4 : 5, t.wide, false);
      // One record holds p means and a packed triangle of p*(p+1)/2 elements: for p = 3 that is 3
      // + 6 = 9.
      const int64_t record = p * (p + 3) / 2;
      counts[1].set(record, t.wide, false);   // initial estimates
      counts[2].set(record + 2, t.wide, false);  // prior
      counts[3].set(m * missing, t.wide, false);  // imputed values
      counts[4].set(record * m * d, t.wide, false);  // estimates
      params[1].make(in, static_cast<size_t>(record), real, false);
      // The first p elements, the means, start at 0 and the whole triangle at 1.
      for (int64_t k = 0; k < record; ++k) params[1].set(static_cast<size_t>(k), k < p ? 0.0 : 1.0, real);
      params[1].present = in.flag();
      params[1].block.set_read_only(true);
      // The prior: mean, weight, degrees of freedom, scale. Each posterior
      // step draws about as many normal numbers as the degrees of freedom,
      // so the library refuses more than it can draw in reasonable time:
      // the last choice checks that refusal, the others stay within a few
      // hundred.
      params[2].make(in, static_cast<size_t>(record + 2), real, false);
      constexpr double kWeights[] = {0.0, 1.0, -1.0, 10.0, 0.5};
      constexpr double kFreedoms[] = {0.0, 1.0, 5.0, 100.0, -3.0, 2.9, 300.0, 1e18};
      params[2].set(static_cast<size_t>(p), in.pick(kWeights), real);
      const double freedoms = in.pick(kFreedoms);
      // Half of the time p is added, so with p = 3 the choice 5 becomes 8 and the choice 0 becomes
      // 3; this tries values on both sides of limits that depend on the dimension.
      params[2].set(static_cast<size_t>(p + 1), freedoms + static_cast<double>(in.byte() % 2 == 0 ? p : 0), real);
      params[2].present = in.flag();
      params[2].block.set_read_only(true);
      Result& imputed = add(JOX_SS_ED_IMPUTED, static_cast<size_t>(m * missing), true);
      Result& sequence = add(JOX_SS_ED_EST_SEQUENCE, static_cast<size_t>(record * m * d), true);
      fields[0].code = fields[1].code = 0;
      const bool with_sequence = in.flag();
      const int32_t named =
          t.single ? __joxsSSEditMissingVals(t.task, counts[0].pointer(), static_cast<const float*>(params[0].pointer()), counts[1].pointer(),
                                             static_cast<const float*>(params[1].pointer()), counts[2].pointer(),
                                             static_cast<const float*>(params[2].pointer()), counts[3].pointer(),
                                             static_cast<float*>(imputed.pointer()), with_sequence ? counts[4].pointer() : nullptr,
                                             with_sequence ? static_cast<float*>(sequence.pointer()) : nullptr)
                   : __joxdSSEditMissingVals(t.task, counts[0].pointer(), static_cast<const double*>(params[0].pointer()), counts[1].pointer(),
                                             static_cast<const double*>(params[1].pointer()), counts[2].pointer(),
                                             static_cast<const double*>(params[2].pointer()), counts[3].pointer(),
                                             static_cast<double*>(imputed.pointer()), with_sequence ? counts[4].pointer() : nullptr,
                                             with_sequence ? static_cast<double*>(sequence.pointer()) : nullptr);
      if (named != 0) return "the named missing-value editor failed";
      // The task was never given this array, so it is taken out of the comparison. The flag is
      // cleared only now because the editor call above has already chosen its arguments.
      if (!with_sequence) sequence.present = false;
      break;
    }
    default:
      break;
  }
  for (Field& f : fields)
    if (f.code != 0) {
      const int32_t s = edit_real(t, f.code, f.result.pointer());
      // The status counts only for a real array; for an absent one the editor may answer as it
      // likes to the null pointer.
      if (f.result.present && s != 0) return qor_fuzz::format("editing field %lld returned %d", static_cast<long long>(f.code), s);
    }
  const ThreadingServiceTable* table = threading(in);
  const Estimator call = t.single ? entry.s : entry.d;
  const bool null_task = in.byte() % 32 == 0;
  int32_t status;
  {
    qor_fuzz::WatchdogScope watch(qor_fuzz::format("%c%s p %lld n %lld estimates %#llx method %#llx", t.single ? 's' : 'd', entry.name,
                                                   static_cast<long long>(p), static_cast<long long>(n),
                                                   static_cast<unsigned long long>(estimates), static_cast<unsigned long long>(method)));
    // The block around this line ends the watchdog's scope right after the call, so the
    // comparisons below do not run under it.
    status = call(null_task ? nullptr : t.task, estimates, method, table);
  }
  // Dimension, count and storage are read back from the blocks, so the trace shows the values the
  // estimator saw, including one made invalid on purpose.
  qor_fuzz::trace("%c%s p %lld n %lld storage %#llx estimates %#llx method %#llx: %d", t.single ? 's' : 'd', entry.name,
                  static_cast<long long>(read_integer(t.pi, t.wide)), static_cast<long long>(read_integer(t.ni, t.wide)),
                  static_cast<unsigned long long>(t.si.present ? read_integer(t.si, t.wide) : -1),
                  static_cast<unsigned long long>(estimates), static_cast<unsigned long long>(method), status);
  digest->add_value(status);
  if (null_task) {
    // The remaining fields may be invalid as well, so this also shows that the null task is
    // reported ahead of them.
    if (status != JOX_SS_ERROR_NULL_TASK) return qor_fuzz::format("%s with a null task returned %d", entry.name, status);
    return "";
  }
  if (!documented(status)) return qor_fuzz::format("%s returned %d", entry.name, status);
  if (e == 8 && status != JOX_SS_ERROR_NULL_TASK)
    return qor_fuzz::format("the Mahalanobis distance of a task without its fields returned %d", status);
  if (check_failure(status)) {
    // Absent arrays are passed over, as the task had no address for them.
    for (const Field& f : fields)
      if (f.result.present && !f.result.unchanged())
        return qor_fuzz::format("%s refused its arguments with %d but changed a result", entry.name, status);
    return "";
  }
  // Other documented failures may leave partial results, so the values are compared only after
  // status 0.
  if (status != 0) return "";
  for (const Field& f : fields) digest->add(f.result.block.data(), f.result.block.bytes());
  // What the data allow. The valid parameters are read back from the task's
  // integers (an invalid one was refused above).
  auto finite_variable = [&](int64_t j) {
    // One NaN or infinity makes the expected order or range unclear, so such a variable is skipped
    // while the others are still compared.
    for (int64_t i = 0; i < n; ++i)
      if (!std::isfinite(t.obs(j, i))) return false;
    return true;
  };
  // Minima and maxima exactly when no weight can leave an observation out.
  bool plain_weights = true;
  // Each weight has to be above zero; a NaN fails that comparison and so also turns the exact
  // minimum and maximum checks off.
  for (size_t i = 0; t.w.present && i < t.w.count; ++i) plain_weights = plain_weights && t.w.at(i, real) > 0;
  if (!plain_weights) min_result = max_result = nullptr;
  for (size_t k = 0; k < selected; ++k) {
    // k is the rank among the selected variables and j the variable's own number. Minima, maxima
    // and medians are looked up by j, quantiles and order statistics by k.
    const int64_t j = t.selected[k];
    if (!finite_variable(j)) continue;
    double lo = INFINITY, hi = -INFINITY;
    std::vector<double> values;
    for (int64_t i = 0; i < n; ++i) {
      lo = std::min(lo, t.obs(j, i));
      hi = std::max(hi, t.obs(j, i));
      values.push_back(t.obs(j, i));
    }
    auto result_at = [&](const Result& r, size_t i) {
      return real == 4 ? static_cast<double>(r.block.as<float>()[i]) : r.block.as<double>()[i];
    };
    if (min_result != nullptr && min_result->present && result_at(*min_result, static_cast<size_t>(j)) != lo)
      return qor_fuzz::format("%s: the minimum of variable %lld is %a, the data's %a", entry.name, static_cast<long long>(j),
                              result_at(*min_result, static_cast<size_t>(j)), lo);
    if (max_result != nullptr && max_result->present && result_at(*max_result, static_cast<size_t>(j)) != hi)
      return qor_fuzz::format("%s: the maximum of variable %lld is %a, the data's %a", entry.name, static_cast<long long>(j),
                              result_at(*max_result, static_cast<size_t>(j)), hi);
    if (quantiles != nullptr && quantiles->present)
      for (size_t t2 = 0; t2 < orders.size(); ++t2) {
        // (1 - f) a + f b, evaluated in that form, may leave [a, b] by a
        // rounding (by a subnormal step for subnormal data).
        const double q = result_at(*quantiles, k * orders.size() + t2);
        // The slack is relative to the larger end, plus a tiny absolute part that still counts
        // when the data are near zero. In single precision with data from -125 to 100 it is about
        // 125 * 2^-22, or 0.00003.
        const double slack = std::max(std::fabs(lo), std::fabs(hi)) * (real == 4 ? 0x1p-22 : 0x1p-51) +
                             (real == 4 ? 0x1p-148 : 0x1p-1073);
        // Written as a negated range test so that a NaN quantile is reported too; two plain
        // comparisons for being outside would let it through.
        if (!(q >= lo - slack && q <= hi + slack))
          return qor_fuzz::format("quantile %zu of variable %lld is %a outside [%a, %a]", t2, static_cast<long long>(j), q, lo, hi);
      }
    if (order_stats != nullptr && order_stats->present) {
      // Sorting needs a strict order, which holds because variables with NaN were skipped above.
      std::sort(values.begin(), values.end());
      const bool rows = order_rows;
      for (int64_t i = 0; i < n; ++i) {
        // For p = 3, n = 5, rank k = 1 and i = 4 the element is 1*5+4 = 9 by rows and 4*3+1 = 13
        // otherwise, matching the sizes chosen when the array was made.
        const size_t at = rows ? k * static_cast<size_t>(n) + static_cast<size_t>(i) : static_cast<size_t>(i * p) + k;
        if (result_at(*order_stats, at) != values[static_cast<size_t>(i)])
          return qor_fuzz::format("order statistic %lld of variable %lld is %a, not %a", static_cast<long long>(i),
                                  static_cast<long long>(j), result_at(*order_stats, at), values[static_cast<size_t>(i)]);
      }
    }
    // A NaN order fails both comparisons, so only a median with an order from 0 to 1 is judged.
    if (medians != nullptr && orders[0] >= 0 && orders[0] <= 1) {
      bool weights_sane = true;
      for (int64_t i = 0; i < n; ++i) weights_sane = weights_sane && std::isfinite(t.w.at(static_cast<size_t>(i), real)) && t.w.at(static_cast<size_t>(i), real) > 0;
      const double q = result_at(*medians, static_cast<size_t>(j));
      // No slack is allowed here, unlike for quantiles, and a NaN median fails. Raw weights that
      // are zero, negative or not finite switch the test off.
      if (weights_sane && !(q >= lo && q <= hi))
        return qor_fuzz::format("the weighted median of variable %lld is %a outside [%a, %a]", static_cast<long long>(j), q, lo, hi);
    }
  }
  if (weights_out != nullptr && weights_out->present)
    for (int64_t i = 0; i < n; ++i) {
      const double got = real == 4 ? static_cast<double>(weights_out->block.as<float>()[i]) : weights_out->block.as<double>()[i];
      const double w = t.w.present ? t.w.at(static_cast<size_t>(i), real) : 1.0;
      // The weight has to come back bit for bit in value; a NaN observation weight never equals
      // itself, so a NaN result is accepted for it explicitly.
      if (got != 0.0 && got != w && !(std::isnan(got) && std::isnan(w)))
        return qor_fuzz::format("outlier weight %lld is %a, neither 0 nor the observation weight %a", static_cast<long long>(i), got, w);
    }
  return "";
}

void setup() {
  // The pool's threads start now and settle, so that nothing they allocate
  // for themselves falls into the first input's runs.
  const auto* pool = qor_test::pool_threading_table(3);
  // Empty bodies are enough, since only the start of the threads matters. Both ways of handing out
  // work are used once, each with three threads.
  pool->parallel_for(8, 3, nullptr, [](int64_t, int64_t, int64_t, void*) {});
  pool->run_on_threads(3, nullptr, [](int64_t, int64_t, int64_t, void*) {});
}

std::string run_one(const uint8_t* data, size_t size, Digest* digest) {
  Input in(data, size);
  // The estimator is read before anything else because make_task already depends on it, for the
  // size of n and the marks of missing entries.
  const int e = static_cast<int>(in.below(kEntryCount));
  Task t;
  std::string problem = make_task(in, t, e, digest);
  if (problem.empty()) problem = run_estimator(in, t, e, digest);
  // Deletion happens even after a problem, so one failing input does not leave its task behind for
  // the next.
  if (t.task != nullptr) {
    const int32_t deleted = __joxSSDeleteTask(&t.task);
    // Deleting has to return 0 and also clear the handle passed by address. An earlier problem is
    // kept, as it is the more telling one.
    if (problem.empty() && (deleted != 0 || t.task != nullptr)) problem = "deleting a task failed";
  }
  if (problem.empty() && __joxSSDeleteTask(nullptr) != JOX_SS_ERROR_NULL_TASK) problem = "deleting a null task is not refused";
  return problem;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  for (int e = 0; e < kEntryCount; ++e)
    for (uint8_t shape = 0; shape < 16; shape += 3) {
      qor_fuzz::Encoder enc;
      // The values follow the order in which run_one and make_task read them: estimator, shape
      // byte, dimension, count. Multiplying by 9 spreads the shape over the whole byte: 9 becomes
      // 81 = 64 + 16 + 1, single precision with weights.
      enc.below(kEntryCount, static_cast<uint64_t>(e)).byte(static_cast<uint8_t>(shape * 9)).byte(shape % 10).byte(static_cast<uint8_t>(3 + shape % 5));
      enc.byte(1).byte(0);
      // These bytes lie between 1 and 7, so while they last none of the one-in-eight or
      // one-in-sixteen choices made on a zero remainder is taken, and the seeds mostly reach the
      // estimators' real work.
      for (int i = 0; i < 24; ++i) enc.byte(static_cast<uint8_t>(1 + (i * 5 + shape) % 7));
      out.emplace_back(qor_fuzz::format("%s_%02u", kEntries[e].name, shape), enc.bytes());
    }
  return out;
}

}  // namespace

const qor_fuzz::Target& qor_fuzz::target() {
  // A static local is built on the first call and lives to the end of the program, so the returned
  // reference stays valid.
  static const Target t = {"ss", &setup, &run_one, &seeds};
  return t;
}
