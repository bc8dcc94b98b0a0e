// A digest of the results and statuses of summary statistics, data fitting,
// signal processing and convolution over fixed inputs: every estimator,
// construction, interpolation, integration, cell search, convolution and
// real FFT of those components runs over a deterministic set of cases (good
// inputs, every task field left out in turn, bad storage words, counts,
// methods and parameters, several threading tables), and each call's status
// and every byte it may write are hashed.
//
//   qor_digest            prints one hash per section and the total
//   qor_digest --verbose  prints one line per call as well, so that two runs
//                         that disagree can be compared line by line
//
// Two builds whose digests agree computed the same bits and statuses on
// every case. The program reads only exported entries and the signal
// processing routines by their names, never an internal record.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qor_conv.h"
#include "qor_df.h"
#include "qor_ss.h"
#include "sigproc/fft/fft.h"
#include "sigproc/sigproc.h"
#include "threading_tables.h"
#include "tests/support/sigproc_twins.h"
#include "tests/support/twin_entries.h"

namespace {

// Every array starts on a 64-byte boundary: some results depend, by design,
// on the alignment of the caller's arrays (the order of long sums), and the
// digest must not depend on where the heap puts them.
template <typename T>
struct Aligned64 {
  using value_type = T;
  // Stateless allocator: an instance holds no data, so copies are free and Vec needs nothing from
  // its caller to build one.
  Aligned64() = default;
  // The converting constructor lets a container make this allocator for another element type from
  // the one it was given. There is no state to carry over.
  template <typename U>
  Aligned64(const Aligned64<U>&) {}
  // The byte count is rounded up to a multiple of 64, as std::aligned_alloc asks of a size for
  // that alignment. Five doubles are 40 bytes, (40 + 63) / 64 * 64 = 64. A request for no elements
  // still asks for 64 bytes.
  T* allocate(size_t n) {
    const size_t bytes = (n * sizeof(T) + 63) / 64 * 64;
    return static_cast<T*>(std::aligned_alloc(64, bytes == 0 ? 64 : bytes));
  }
  // std::free is the counterpart of std::aligned_alloc, so the two must be changed together. The
  // element count is not needed.
  void deallocate(T* p, size_t) { std::free(p); }
  template <typename U>
  bool operator==(const Aligned64<U>&) const {
    // Any instance may free what another allocated, so a vector's move or swap can hand over the
    // buffer itself instead of copying elements.
    return true;
  }
};
// Nested use aligns every level: in a Vec<Vec<Real>> each inner array has its own 64-byte start.
// Elements made by a size alone are zero, so unwritten slots hash the same in each run.
template <typename T>
using Vec = std::vector<T, Aligned64<T>>;

// ---- Hashing -----------------------------------------------------------------------------
struct Hash {
  // The start value must not be zero: from zero, leading zero bytes would leave the state at zero
  // and data differing only in their number would hash alike.
  uint64_t h = 1469598103934665603ull;
  // In g_section this counts the calls recorded since begin_section, in g_total the sum over the
  // finished sections. The local hashes leave it at zero.
  uint64_t calls = 0;
  // Each byte is xored in and the state multiplied modulo 2^64. The multiplier is odd, so a step
  // is one-to-one: two states that differ stay different while the same bytes follow, and the
  // order of the bytes matters. With n zero, p is not read.
  void bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  // Hashes the object as it lies in memory, so its type is part of the result: a status hashed as
  // int32_t gives other state than the same status as int64_t. Use it with integers only; padding
  // in a struct would bring in bytes that nobody set.
  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
};

bool g_verbose = false;
// Takes only the lines of single calls. Section lines and the total go to stdout whichever stream
// is chosen here, so they can be kept apart from the long listing.
FILE* g_log = stdout;
// g_section is rebuilt by begin_section, g_total lives for the whole run and is fed by end_section
// alone.
Hash g_section, g_total;

// One call: its label, status and the bytes it may have written.
struct Out {
  // A borrowed range of bytes. The memory must stay alive until record has returned; a null
  // pointer means there is nothing to hash, whatever n says.
  const void* p;
  size_t n;
};
// Hashes one call from a fresh state, so its verbose line depends on that call alone, then folds
// the eight bytes of that hash into the section. The label is printed but not hashed: rewording it
// keeps the digest, while moving, adding or dropping a call changes it. A call written as the
// status argument has finished before the outputs are read here.
void record(const std::string& label, int64_t status, std::initializer_list<Out> outputs) {
  Hash call;
  // The status is widened to 64 bits by the parameter, so 32-bit and 64-bit statuses of equal
  // value hash alike.
  call.value(status);
  for (const Out& o : outputs)
    if (o.p != nullptr) call.bytes(o.p, o.n);
  g_section.value(call.h);
  ++g_section.calls;
  if (g_verbose)
    std::fprintf(g_log, "%s status %lld hash %016llx\n", label.c_str(), static_cast<long long>(status),
                 static_cast<unsigned long long>(call.h));
}
void begin_section() { g_section = Hash{}; }
// Prints the section, then folds its hash and count into the total. The total therefore depends on
// the order in which sections end.
void end_section(const char* name) {
  std::printf("section %-12s calls %8llu hash %016llx\n", name, static_cast<unsigned long long>(g_section.calls),
              static_cast<unsigned long long>(g_section.h));
  g_total.value(g_section.h);
  g_total.calls += g_section.calls;
}

// Covers the vector's whole size, not just the part a call should fill. Spare elements behind the
// results are hashed with their fill values, so a write into them shows up.
template <typename T>
Out out(const Vec<T>& v) {
  return {v.data(), v.size() * sizeof(T)};
}

// ---- Deterministic data ---------------------------------------------------------------------
struct Lcg {
  uint64_t s;
  // Puts the seed through one step of the generator, so that the small neighbouring seeds used
  // here start far apart and seed 0 does not give a zero state.
  explicit Lcg(uint64_t seed) : s(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  // Drops the low 11 bits, which in a generator modulo 2^64 repeat with short periods, and leaves
  // 53 bits, as many as a double holds.
  uint64_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s >> 11;
  }
  // A 53-bit integer converts and scales without rounding, so the largest value is 1 - 2^-53.
  // Narrowed to float, the values nearest to 1 may round to 1.
  double uniform() { return static_cast<double>(next()) * 0x1p-53; }  // [0, 1)
  // A bell-shaped value without library calls whose rounding could differ between machines. Six
  // uniforms sum to a mean of 3 and a variance of 6/12; taking off 3 and multiplying by 1.4 gives
  // a deviation of about 0.99 and bounds of -4.2 and 4.2.
  double normal() {
    double a = 0;
    for (int i = 0; i < 6; ++i) a += uniform();
    return (a - 3.0) * 1.4;
  }
};

// Only changes the pointer's type. It relies on the test table having the same layout as the table
// type the entries read.
const ThreadingServiceTable* table_of(const qor_test::ThreadingTable* t) {
  return reinterpret_cast<const ThreadingServiceTable*>(t);
}

struct NamedTable {
  // More than a label: the data fitting loops compare it with "inline4" and "null" to choose which
  // cases run, so renaming a table silently changes the set of cases.
  const char* name;
  const ThreadingServiceTable* table;
};
// The order is part of the digest, since every loop over the tables records in it. The null table
// comes first and stands for a call without any table; the others differ in the argument passed to
// inline_threading_table, zero and a negative one included.
Vec<NamedTable> tables() {
  return {{"null", nullptr},
          {"inline1", table_of(qor_test::inline_threading_table())},
          {"inline4", table_of(qor_test::inline_threading_table(4))},
          {"inline0", table_of(qor_test::inline_threading_table(0))},
          {"inline-3", table_of(qor_test::inline_threading_table(-3))}};
}

// =============================================================================================
// Summary statistics
// =============================================================================================
template <typename Real>
struct SsApi {
  // The letter of the precision starts each label, which keeps the double and float lines of a
  // verbose listing apart.
  static constexpr const char* kName = qor_twins::kLetter<Real>;
  static constexpr auto create = qor_twins::ss::NewTask<Real>;
  static constexpr auto edit = qor_twins::ss::EditTask<Real>;
};

using SsEstimator = qor_twins::ss::Estimator;
using qor_twins::ss::kEstimators;

// The integer codes of the editors (the others take reals).
bool integer_code(int code) {
  // run_ss asks this question three times: to decide which codes get a buffer of reals, which get
  // an integer cell, and which editor is called. A code missing from the list would be given reals
  // and go through the floating-point editor.
  switch (code) {
    case 1: case 2: case 4: case 5: case 20: case 22: case 24: case 28: case 29: case 32: case 34:
    case 36: case 37: case 41: case 44: case 45: case 47: case 49: case 50: case 52: case 54:
    case 56: case 58: case 61: case 62: case 64:
      return true;
    default:
      return false;
  }
}

// The mask has bits 0 to 17, 20, 21 and 26 set, 0x433FFFF in all.
constexpr int64_t kAllEstimates = 0x3FFF | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x100000 | 0x200000 |
                                  0x4000000;

// One case: the knobs of the task; everything else is fixed.
struct SsCase {
  // Zero makes run_ss write 4-byte integers, any other value 8-byte ones. The same number is
  // passed to the creation as its width.
  uint32_t width = 0;
  bool variableMajor = true;
  // Handed to the task as they are, also when negative or zero. Array sizes never follow them;
  // those come from kP and kN.
  int64_t p = 4, n = 60;  // values the task's integers hold
  // Codes 5 and 6 are left out at creation, code 1 by clearing the pointer afterwards, and the
  // others by skipping their editor.
  int skip = 0;           // editor code left unset (1: the dimension pointer cleared)
  // Zero cannot itself be tried as a storage word here, because it selects the word that matches
  // variableMajor.
  int64_t obsStorage = 0; // 0: the layout's word
  // Written to all eight matrix storage cells at once, with no replacement for zero.
  int64_t matrixStorage = 0;
  int64_t orderStatsStorage = 0;  // 0: the layout's word
  int indices = 0;                // 0 all selected, 1 none given, 2 mixed, 3 none selected
  bool weights = true;
  // Variants 1 to 12 change one setting each, except 5, which changes both the last robust
  // parameter and integer cell 37. Zero keeps the ordinary values.
  int params = 0;  // parameter variants
  // Plants NaNs among the observations; their number also goes into the missing-value parameters.
  bool missing = false;
};

// The data are always made for 6 variables and 80 observations, which bounds the p and n a case
// may use: the largest tried are 4 and 60. Each real array of a task has 8192 elements whatever
// its code.
constexpr int64_t kP = 6, kN = 80, kBuffer = 8192;

template <typename Real>
struct SsBuffers {
  Vec<Real> x, w, outs[40];
  Vec<int64_t> ints;  // integer cells, written at the task's width
  Vec<unsigned char> intBytes;
};

// Runs one case from start to end: builds all inputs afresh from a fixed seed, creates the task,
// makes every edit but the skipped one, computes, hashes and deletes. Two cases therefore differ
// only through the arguments. Every real buffer is hashed, not just those the estimator was asked
// for, so a stray write is seen.
template <typename Real>
void run_ss(const SsEstimator& e, const SsCase& c, int64_t estimates, int64_t method,
            const ThreadingServiceTable* table, const std::string& label) {
  using Api = SsApi<Real>;
  // The full capacity is filled rather than c.p by c.n, so a change of dimensions leaves the data
  // alone and a count of -1 never sizes an array.
  const int64_t P = kP, N = kN;
  Lcg rng(17);
  Vec<Real> x(P * N), w(N);
  // The observations are drawn before the weights from one generator; swapping the two loops would
  // change both arrays and with them the digest.
  for (int64_t i = 0; i < P * N; ++i) x[i] = static_cast<Real>(rng.normal() + 0.1 * static_cast<double>(i % 7));
  for (int64_t i = 0; i < N; ++i) w[i] = static_cast<Real>(0.5 + rng.uniform());
  int64_t markers = 0;
  if (c.missing) {
    // Clamps both counts to the arrays, so markers fall in the part in use and inside x. With p =
    // 4 and n = 60 it is 240, and k = 3, 26, ..., 233 plants 11 markers; with p = -1 the clamp
    // gives one variable.
    const int64_t used = std::min<int64_t>(std::max<int64_t>(c.p, 1), P) * std::min<int64_t>(std::max<int64_t>(c.n, 1), N);
    for (int64_t k = 3; k < used; k += 23) {
      if (sizeof(Real) == 8) {
        // A quiet NaN whose low bits hold its index, so that each marker has its own bits and one
        // that is moved or replaced changes the hash. The bits are copied in, which keeps them
        // from passing through floating-point arithmetic.
        const uint64_t bits = 0xFFF8000000000000ull | static_cast<uint64_t>(k);
        std::memcpy(&x[k], &bits, 8);
      } else {
        const uint32_t bits = 0xFFC00000u | static_cast<uint32_t>(k);
        std::memcpy(&x[k], &bits, 4);
      }
      ++markers;
    }
  }
  // Real arrays of the task, indexed by editor code.
  Vec<Vec<Real>> reals(67);
  // Entries of integer codes stay empty, and the hashing loops below use that to pass over them.
  for (int code = 3; code <= 66; ++code) {
    if (integer_code(code)) continue;
    reals[code].resize(kBuffer);
    // The fill runs from 0.5 to 0.596 and repeats every 97 elements. No element is zero, so a
    // result of zero written by an estimator can be told from an untouched slot.
    for (int64_t i = 0; i < kBuffer; ++i) reals[code][i] = static_cast<Real>(0.5 + 0.001 * static_cast<double>(i % 97));
  }
  // Inputs among them: orders, parameters, matrices.
  const Real orders[5] = {Real(0), Real(0.1), Real(0.5), Real(0.77), Real(1)};
  for (int i = 0; i < 5; ++i) reals[JOX_SS_ED_QUANT_ORDERS][i] = orders[i];
  // Variants 1 and 2 spoil one quantile order each: one above 1, the other a NaN.
  if (c.params == 1) reals[JOX_SS_ED_QUANT_ORDERS][2] = Real(1.5);
  if (c.params == 2) reals[JOX_SS_ED_QUANT_ORDERS][0] = std::numeric_limits<Real>::quiet_NaN();
  reals[JOX_SS_ED_STREAM_ORDERS][0] = Real(0.1);
  reals[JOX_SS_ED_STREAM_ORDERS][1] = Real(0.5);
  reals[JOX_SS_ED_STREAM_ORDERS][2] = Real(0.9);
  reals[JOX_SS_ED_STREAM_PARAMS][0] = c.params == 3 ? Real(0) : c.params == 4 ? Real(2) : Real(0.01);
  const Real robust[4] = {Real(0.2), Real(0.001), Real(0.001), Real(c.params == 5 ? 0 : 10)};
  for (int i = 0; i < 4; ++i) reals[JOX_SS_ED_ROBUST_PARAMS][i] = robust[i];
  const Real outlier[3] = {Real(c.params == 6 ? 2 : 1), Real(0.05), Real(0.005)};
  for (int i = 0; i < 3; ++i) reals[JOX_SS_ED_OUTLIER_PARAMS][i] = outlier[i];
  const Real mv[5] = {Real(20), Real(6), Real(0.001), Real(2), Real(markers)};
  for (int i = 0; i < 5; ++i) reals[JOX_SS_ED_MV_PARAMS][i] = mv[i];
  // Claims one marker more than were planted, for example 12 against 11.
  if (c.params == 7) reals[JOX_SS_ED_MV_PARAMS][4] = Real(markers + 1);
  // A covariance and a correlation of the p in use, both stored full.
  const int64_t p = c.p > 0 && c.p <= P ? c.p : P;
  // Both matrices are symmetric and positive definite for the p in use, which falls back to 6 when
  // c.p is out of range. The row length is p, not P, so element (1, 0) of a 4 by 4 matrix sits at
  // index 4.
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) {
      // The diagonal is 2.0, 2.3, 2.6, ... and the largest element beside it is 0.4 / 2 = 0.2, so
      // each row is dominated by its diagonal.
      const double cov = (i == j ? 2.0 + 0.3 * static_cast<double>(i) : 0.4 / (1.0 + static_cast<double>(i + j)));
      reals[JOX_SS_ED_COV][i * p + j] = static_cast<Real>(cov);
      // The signs alternate like a chessboard, which leaves the eigenvalues of the
      // equal-correlation matrix unchanged. For p = 4 they are 0.7 and 1.9; variant 8 brings the
      // smallest down to 0.05, close to singular.
      const double cor = i == j ? 1.0 : (c.params == 8 ? 0.95 : 0.3) * (((i + j) % 2) ? -1.0 : 1.0);
      reals[JOX_SS_ED_COR][i * p + j] = static_cast<Real>(cor);
    }
  // The four sums must start from zero. The 0.5 pattern of the general fill would otherwise stand
  // in them as if weights had already been added.
  reals[JOX_SS_ED_WEIGHT_SUMS][0] = 0;
  reals[JOX_SS_ED_WEIGHT_SUMS][1] = 0;
  reals[JOX_SS_ED_WEIGHT_SUMS][2] = 0;
  reals[JOX_SS_ED_WEIGHT_SUMS][3] = 0;

  // Integer cells, one per integer code, plus the index arrays.
  const int64_t layout = c.variableMajor ? JOX_SS_OBS_VARIABLE_MAJOR : JOX_SS_OBS_OBSERVATION_MAJOR;
  // p plus the p(p+1)/2 elements of a triangle: 4 + 10 = 14 for p = 4. Cells 52, 56 and 58 are
  // derived from it.
  const int64_t R = p * (p + 3) / 2;
  // Indexed by editor code up to 66. Codes without an assignment below keep zero.
  Vec<int64_t> value(67, 0);
  // The raw value, not the corrected p above, so that the task sees -1 or 0 when the case asks for
  // it.
  value[1] = c.p;
  value[2] = c.n;
  value[4] = c.obsStorage != 0 ? c.obsStorage : layout;
  value[20] = value[22] = value[29] = value[34] = value[36] = value[47] = value[49] = value[61] = c.matrixStorage;
  value[24] = c.params == 9 ? -1 : 5;
  value[37] = c.params == 5 ? 3 : 4;
  value[41] = 3;
  value[44] = c.orderStatsStorage != 0 ? c.orderStatsStorage : layout;
  value[50] = c.params == 10 ? 4 : 5;
  value[52] = R;
  value[54] = 2 * markers;
  value[56] = 2 * 6 * R;
  value[58] = c.params == 11 ? R + 2 : 0;
  value[62] = c.params == 12 ? 2 : 1;
  value[64] = 3;
  const size_t cell = c.width == 0 ? 4 : 8;
  // Cells lie 8 bytes apart in either width, so code * 8 finds a cell and is aligned for both. The
  // index arrays below are packed at the real cell size instead.
  Vec<unsigned char> cells(67 * 8, 0);
  // Writes one integer at the task's width. A 4-byte cell keeps the low 32 bits, so the storage
  // word 0x100000000 arrives there as 0 and in an 8-byte cell unchanged.
  auto put = [&](unsigned char* at, int64_t v) {
    if (cell == 4) {
      const int32_t v32 = static_cast<int32_t>(v);
      std::memcpy(at, &v32, 4);
    } else {
      std::memcpy(at, &v, 8);
    }
  };
  for (int code = 1; code <= 66; ++code)
    if (integer_code(code)) put(cells.data() + code * 8, value[code]);
  // Arrays of integers: variable indices, group indices, group covariance
  // indices, partial indices.
  Vec<unsigned char> varIdx(P * 8), groups(N * 8), groupCov(8 * 8), partial(P * 8);
  // Mixed selection gives 1, 0, 1, 1, 0, 1 over the six variables. The partial indices are 1, -1,
  // 1, 0, 1, -1, so all three of their values occur even when only the first four variables are in
  // use.
  for (int64_t j = 0; j < P; ++j) {
    const int64_t sel = c.indices == 3 ? 0 : c.indices == 2 ? (j % 3 != 1) : 1;
    put(varIdx.data() + j * cell, sel);
    put(partial.data() + j * cell, j % 4 == 1 ? -1 : (j % 4 == 3 ? 0 : 1));
  }
  for (int64_t i = 0; i < N; ++i) put(groups.data() + i * cell, i % 3);
  for (int64_t g = 0; g < 8; ++g) put(groupCov.data() + g * cell, g % 2 == 0 ? 1 : 0);

  // Creation receives just the dimension cell, the weights and the indices. The count, the storage
  // word and the observations are passed as null, so the editor loop can leave each of them unset
  // in turn.
  JoxSSTask* task = nullptr;
  // Giving no indices differs from giving indices that are all zero, which is what c.indices == 3
  // does.
  const void* indices = c.indices == 1 ? nullptr : varIdx.data();
  int32_t created = Api::create(&task, cells.data() + 8, nullptr, nullptr, nullptr,
                                c.weights && c.skip != 6 ? w.data() : nullptr, c.skip == 5 ? nullptr : indices, c.width);
  // A refused creation is a result too: it is recorded, and the case ends because there is no task
  // to edit.
  if (created != 0 || task == nullptr) {
    record(label + " create", created, {});
    return;
  }
  // Starts at 2 because creation has set the dimension, and passes over 5 and 6 for the same
  // reason.
  for (int code = 2; code <= 66; ++code) {
    if (code == c.skip || code == 5 || code == 6) continue;
    int32_t s;
    if (integer_code(code)) {
      // An ordinary integer code gets the address of its single cell; the three codes below need
      // whole arrays and replace the pointer.
      const void* v = cells.data() + code * 8;
      if (code == JOX_SS_ED_GROUP_INDICES) v = groups.data();
      if (code == JOX_SS_ED_GROUP_COV_INDICES) v = groupCov.data();
      if (code == JOX_SS_ED_PARTIAL_INDICES) v = partial.data();
      s = __joxiSSEditTask(task, code, v);
    } else if (code == JOX_SS_ED_OBSERVATIONS) {
      s = Api::edit(task, code, x.data());
    } else {
      s = Api::edit(task, code, reals[code].data());
    }
    // Recorded only when an edit is refused, so the number of calls depends on the statuses. The
    // run goes on regardless, and the estimator is tried on the incomplete task.
    if (s != 0) record(label + " edit " + std::to_string(code), s, {});
  }
  // Creation always passes the dimension pointer, so leaving the code out of the loop would not
  // unset it; the field is cleared in the record itself.
  if (c.skip == 1) {
    // The dimension pointer is the first pointer of the task record.
    const void* none = nullptr;
    // The 8-byte offset is a fact about the task record's layout and has to follow any change of
    // it. The copy avoids naming the field.
    std::memcpy(reinterpret_cast<unsigned char*>(task) + 8, &none, sizeof none);
  }
  const int32_t status = qor_precision::by_precision<Real>(e.d, e.s)(task, estimates, method, table);
  Vec<Out> outs;
  Hash h;
  h.value(status);
  for (int code = 3; code <= 66; ++code)
    if (!reals[code].empty()) h.bytes(reals[code].data(), reals[code].size() * sizeof(Real));
  // The observations are input, but hashing them shows whether a call wrote into them.
  h.bytes(x.data(), x.size() * sizeof(Real));
  // A streaming task is called again, so that the kept state is used.
  int32_t again = 0;
  // The second call starts from whatever the first left in the task and its buffers. Both sets of
  // buffers enter the same hash, and for other estimators the second status stays 0.
  if (std::strcmp(e.name, "StreamQuantiles") == 0 && status == 0) {
    again = qor_precision::by_precision<Real>(e.d, e.s)(task, estimates, method, table);
    for (int code = 3; code <= 66; ++code)
      if (!reals[code].empty()) h.bytes(reals[code].data(), reals[code].size() * sizeof(Real));
  }
  __joxSSDeleteTask(&task);
  // The outputs are already condensed into h, so only its eight bytes and the second status are
  // passed on. The buffers belong to this function, which is why the task may be deleted first.
  record(label, status, {{&h.h, sizeof h.h}, {&again, sizeof again}});
}

// Varies one knob at a time around the base case c0, so the number of cases grows with the sum of
// the lists and not with their product: 152 runs for each estimator, width and layout, or 151 for
// MissingValues, which has no separate marker case.
template <typename Real>
void ss_precision() {
  const int64_t methods[] = {0, 1, 2, 3, 4, 8, 0x10, 0x20, 0x40, 0x80, 0xFF};
  const int64_t estimateMasks[] = {0,      JOX_SS_MEAN,    JOX_SS_RAW2 | JOX_SS_MEAN, 0x7F,    0x3FF,
                                   0xFFF,  JOX_SS_MIN,     JOX_SS_MAX,  JOX_SS_COVARIANCE, JOX_SS_CORRELATION,
                                   0x3000 | 1, 0x4000, 0x8000, 0x10000, 0x20000, 0x100000, 0x200000,
                                   0x300000, kAllEstimates};
  for (const SsEstimator& e : kEstimators) {
    for (uint32_t width : {0u, 1u}) {
      for (bool vm : {true, false}) {
        const std::string base = std::string(SsApi<Real>::kName) + e.name + " w" + std::to_string(width) +
                                 (vm ? " vm" : " om");
        // This estimator gets data with markers in all its cases. The others meet them once, in
        // the last case of the loop.
        const bool mv = std::strcmp(e.name, "MissingValues") == 0;
        SsCase c0;
        c0.width = width;
        c0.variableMajor = vm;
        c0.missing = mv;
        for (int64_t m : methods) run_ss<Real>(e, c0, kAllEstimates, m, nullptr, base + " method " + std::to_string(m));
        // The method 0xFF used from here on has every bit that the list of methods tries singly.
        for (int64_t est : estimateMasks)
          run_ss<Real>(e, c0, est, 0xFF, nullptr, base + " estimates " + std::to_string(est));
        for (int skip = 1; skip <= 66; ++skip) {
          SsCase c = c0;
          c.skip = skip;
          run_ss<Real>(e, c, kAllEstimates, 0xFF, nullptr, base + " skip " + std::to_string(skip));
        }
        // In the 4-byte width 0x100000000 is cut to 0 by run_ss, so the two widths do not test the
        // same word there.
        for (int64_t word : {int64_t{1}, int64_t{0x30000}, int64_t{0x10001}, int64_t{-1}, int64_t{0x100000000},
                             int64_t{0x110000}, int64_t{0x20000}, int64_t{0x10000}}) {
          SsCase c = c0;
          c.obsStorage = word;
          run_ss<Real>(e, c, kAllEstimates, 0xFF, nullptr, base + " storage " + std::to_string(word));
        }
        for (int64_t word : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{-1}}) {
          SsCase c = c0;
          c.matrixStorage = word;
          run_ss<Real>(e, c, kAllEstimates, 0xFF, nullptr, base + " matrix " + std::to_string(word));
        }
        for (int64_t word : {int64_t{0x20000}, int64_t{0x10000}, int64_t{5}}) {
          SsCase c = c0;
          c.orderStatsStorage = word;
          run_ss<Real>(e, c, kAllEstimates, 0xFF, nullptr, base + " osstorage " + std::to_string(word));
        }
        for (int64_t p : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}}) {
          SsCase c = c0;
          c.p = p;
          run_ss<Real>(e, c, kAllEstimates, 0xFF, nullptr, base + " p " + std::to_string(p));
        }
        for (int64_t n : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{2}, int64_t{5}, int64_t{9}, int64_t{11},
                          int64_t{19}, int64_t{31}}) {
          SsCase c = c0;
          c.n = n;
          run_ss<Real>(e, c, kAllEstimates, 0xFF, nullptr, base + " n " + std::to_string(n));
        }
        for (int indices = 1; indices <= 3; ++indices) {
          SsCase c = c0;
          c.indices = indices;
          run_ss<Real>(e, c, kAllEstimates, 0xFF, nullptr, base + " indices " + std::to_string(indices));
        }
        {
          SsCase c = c0;
          c.weights = false;
          run_ss<Real>(e, c, kAllEstimates, 0xFF, nullptr, base + " noweights");
        }
        for (int params = 1; params <= 12; ++params) {
          SsCase c = c0;
          c.params = params;
          run_ss<Real>(e, c, kAllEstimates, 0xFF, nullptr, base + " params " + std::to_string(params));
        }
        // Each table is run twice: on the base case with all method bits, and on 3 variables by 45
        // observations with method 1 alone.
        for (const NamedTable& t : tables()) {
          run_ss<Real>(e, c0, kAllEstimates, 0xFF, t.table, base + " table " + t.name);
          SsCase c = c0;
          c.p = 3;
          c.n = 45;
          run_ss<Real>(e, c, kAllEstimates, 0x1, t.table, base + " raw table " + t.name);
        }
        if (!mv) {
          SsCase c = c0;
          c.missing = true;
          run_ss<Real>(e, c, kAllEstimates, 0xFF, nullptr, base + " markers");
        }
      }
    }
    // A task without one: a null task.
    record(std::string(SsApi<Real>::kName) + e.name + " null task",
           qor_precision::by_precision<Real>(e.d, e.s)(nullptr, kAllEstimates, 0xFF, nullptr), {});
  }
}

// Pooled covariance with more than ten variables asks the table for threads.
template <typename Real>
void ss_wide() {
  // Twelve variables cross the limit named above. The group labels (i * 7) % 4 go 0, 3, 2, 1 and
  // repeat, so neighbouring observations are never in the same group.
  const int64_t p = 12, n = 90;
  Lcg rng(5);
  // The outputs start at 7 and are not refilled between runs. What one run leaves untouched comes
  // from the run before it, so the order of the loops is part of the result.
  Vec<Real> x(p * n), mean(p * 4, Real(7)), cov(p * p * 4, Real(7)), gm(p * 8, Real(7)),
      gc(p * p * 8, Real(7));
  for (auto& v : x) v = static_cast<Real>(rng.normal());
  Vec<int64_t> groups(n), gci(4, 1);
  for (int64_t i = 0; i < n; ++i) groups[i] = (i * 7) % 4;
  // These must be 64-bit, since the task is created with width 1. The task is given their
  // addresses, and they outlive it.
  const int64_t pp = p, nn = n, storage = JOX_SS_OBS_VARIABLE_MAJOR, zero = 0;
  for (const NamedTable& t : tables()) {
    for (int64_t est : {int64_t{0x4000}, int64_t{0x8000}, int64_t{0xC000}}) {
      JoxSSTask* task = nullptr;
      SsApi<Real>::create(&task, &pp, &nn, &storage, x.data(), nullptr, nullptr, 1);
      qor_twins::ss::EditPooledCovariance<Real>(task, groups.data(), mean.data(), cov.data(), gci.data(), gm.data(),
                                                gc.data());
      __joxiSSEditTask(task, JOX_SS_ED_POOLED_COV_STORAGE, &zero);
      __joxiSSEditTask(task, JOX_SS_ED_GROUP_COV_STORAGE, &zero);
      const int32_t s = qor_twins::ss::PooledCovariance<Real>(task, est, 2, t.table);
      __joxSSDeleteTask(&task);
      record(std::string(SsApi<Real>::kName) + "Pooled wide " + t.name + " " + std::to_string(est), s,
             {out(mean), out(cov), out(gm), out(gc)});
    }
  }
}

// Sections run double before float; only the order matters, as each case seeds its own data.
void ss_section() {
  begin_section();
  ss_precision<double>();
  ss_precision<float>();
  ss_wide<double>();
  ss_wide<float>();
  end_section("stats");
}

// =============================================================================================
// Data fitting
// =============================================================================================
// The number of functions of the task whose integration callbacks run.
int64_t g_df_ny = 1;

// The callbacks of the tasks: plain functions of the sites and cells (the
// integration callback also of the task's function count).
template <typename Count, typename Site, typename Result>
int32_t df_interp_callback(Count* n, Count* cell, Site* site, Result* result, void*) {
  // A pure function of site, cell and count, so the order in which threads call it cannot change
  // the result. Site 2 in cell 4 with count 1 gives 1 + 4 + 1 = 6.
  result[0] = *site * Result(0.5) + static_cast<Result>(*cell) + static_cast<Result>(*n);
  return 3;
}
// Fills one result per function, g_df_ny of them, so that variable must equal the task's function
// count before any integration runs. The left cell counts three times and the right once, so
// exchanging them shows: limits 1 and 3, cells 2 and 4, count 1 give 0.5 + 10 + 0 + 1 = 11.5 for
// the first function.
template <typename Real>
int32_t df_integr_callback(int64_t* n, int64_t* lc, Real* ll, int64_t* rc, Real* rl, Real* result, void*) {
  for (int64_t k = 0; k < g_df_ny; ++k)
    result[k] = (*rl - *ll) * Real(0.25) + static_cast<Real>(*lc * 3 + *rc + k + *n);
  return 2;
}
// Answers for the sites at even positions only and flags them. Odd positions keep their cells and
// flags, so one call mixes answers of the callback with sites it has left alone.
template <typename Site>
int32_t df_search_callback(int64_t* n, Site* sites, int64_t* cells, int32_t* flags, void*) {
  for (int64_t i = 0; i < *n; i += 2) {
    cells[i] = sites[i] > Site(0.5) ? 2 : 1;
    flags[i] = 1;
  }
  return 0;
}

template <typename Real>
struct DfApi {
  static constexpr const char* kName = qor_twins::kLetter<Real>;
  using SearchCb = qor_twins::df::SearchCallback<Real>;
  using InterpCb = qor_twins::df::InterpCallback<Real>;
  using IntegrCb = qor_twins::df::IntegrCallback<Real>;
  static constexpr auto create = qor_twins::df::NewTask1D<Real>;
  static constexpr auto spline = qor_twins::df::EditPPSpline1D<Real>;
  static constexpr const auto& kConstruct = qor_twins::df::kConstructions<Real>;
  // Passes null as the user parameter of every callback, which the callbacks here ignore, and a
  // constant 0 after the flags. The cases thus vary only what they name.
  static int32_t interpolate(const DfTask* task, int64_t flags, int64_t nsite, const Real* sites, int64_t sitehint,
                             int64_t ndorder, const void* dorder, const Real* datahint, Real* result,
                             int64_t resulthint, void* cells, InterpCb l, InterpCb r, InterpCb i, SearchCb s,
                             const ThreadingServiceTable* t) {
    return qor_twins::df::DFInterpolate1D<Real>(task, flags, 0, nsite, sites, sitehint, ndorder, dorder, datahint,
                                                result, resulthint, cells, l, nullptr, r, nullptr, i, nullptr, s,
                                                nullptr, t);
  }
  // Has no table parameter and passes null at the end, so integration is not repeated for each
  // threading table.
  static int32_t integrate(const DfTask* task, int64_t nlim, const Real* llim, int64_t lh, const Real* rlim,
                           int64_t rh, const Real* ldh, const Real* rdh, Real* result, int64_t resulthint, IntegrCb l,
                           IntegrCb r, IntegrCb i, SearchCb s) {
    return qor_twins::df::DFIntegrate1D<Real>(task, 0, nlim, llim, lh, rlim, rh, ldh, rdh, result, resulthint, l,
                                              nullptr, r, nullptr, i, nullptr, s, nullptr, nullptr);
  }
  static int32_t search(const DfTask* task, int64_t nsite, const Real* sites, int64_t sitehint,
                        const Real* datahint, void* cells, SearchCb s, const ThreadingServiceTable* t) {
    return qor_twins::df::DFSearch1D<Real>(task, 0, nsite, sites, sitehint, datahint, cells, s, nullptr, t);
  }
  static constexpr const auto& kMethods = qor_twins::df::kSearchMethods<Real>;
  // The target types pick the instances of the callback templates; a changed callback signature in
  // the twins fails to compile here instead of being called wrongly.
  static constexpr InterpCb interp_cb = &df_interp_callback;
  static constexpr IntegrCb integr_cb = &df_integr_callback<Real>;
  static constexpr SearchCb search_cb = &df_search_callback;
};

// A spline family: construction entry index, order, type, the boundary
// conditions and internal conditions to try.
struct DfFamily {
  const char* name;
  int construct;  // index into kConstruct, -1 for none (coefficients given)
  int64_t order, type;
  // The first entry has a special part: df_precision evaluates only tasks built with it, and the
  // long partition is built with it alone.
  Vec<int64_t> bctypes;
  // build tests two bits: 8 asks for knots between the points, 4 for just two of them. Zero passes
  // no internal conditions at all.
  int64_t ictype;
};
// Built on first use and then shared. The position matters as well: df_precision takes the natural
// cubic as element 4, so new families belong at the end.
const Vec<DfFamily>& families() {
  static const Vec<DfFamily> f = {
      {"linear", 0, 2, 0, {0}, 0},
      {"quad0", 1, 3, 0, {128, 0, 12}, 0},
      {"quad1", 1, 3, 1, {12, 36, 24, 48, 1}, 8},
      {"quad1c", 1, 3, 1, {12, 48}, 0xC},
      {"natural", 2, 4, 2, {1, 2, 12, 36, 24, 48, 64, 0, 3}, 0},
      {"akima", 3, 4, 5, {0, 1, 2, 12, 36, 24, 48, 64}, 0},
      {"bessel", 4, 4, 4, {1, 2, 12, 36, 24, 48, 64, 0}, 0},
      {"hermite", 5, 4, 3, {1, 2, 12, 48, 64}, 1},
      {"default", 6, 4, 0, {1, 2, 12, 36, 24, 48, 64}, 2},
      {"step8", -1, 0, 8, {0}, 0},
      {"step7", -1, 0, 7, {0}, 0},
      {"lookup", -1, 0, 6, {0}, 0},
      {"general5", -1, 5, 0, {0}, 0},
      {"general7", -1, 7, 3, {0}, 0},
  };
  return f;
}

struct DfPartition {
  const char* name;
  int64_t nx;
  // With the value 4 the array holds only the two ends of a uniform partition, while nx still
  // gives the number of points.
  int64_t xhint;
  bool descending;
};

template <typename Real>
struct DfSetup {
  // The task is given pointers into these arrays, so a setup must not be resized, copied from or
  // destroyed while its task is in use. The caller of build deletes the task.
  Vec<Real> x, y, coeff, bc, ic;
  Vec<Vec<Real>> ySeparate, coeffSeparate;
  DfTask* task = nullptr;
  int32_t status = 0;
};

// The seed depends on nx alone, so all cases on one partition share the same points. Steps lie
// between 0.2 and 1.2, which keeps the points strictly increasing, also after narrowing to float.
template <typename Real>
void make_partition(const DfPartition& part, Vec<Real>& x) {
  Lcg rng(part.nx * 31 + 7);
  if (part.xhint == 4) {
    x = {Real(-1), Real(3)};
    if (part.descending) std::swap(x[0], x[1]);
    return;
  }
  x.resize(part.nx);
  double at = -1.0;
  for (int64_t i = 0; i < part.nx; ++i) {
    x[i] = static_cast<Real>(at);
    at += 0.2 + rng.uniform();
  }
  // Reverses in place by swapping pairs from both ends; with an odd count the middle point stays.
  if (part.descending)
    for (int64_t i = 0; i < part.nx / 2; ++i) std::swap(x[i], x[part.nx - 1 - i]);
}

// Makes the data, creates the task, edits it and runs its construction. True means the
// coefficients are ready to evaluate; refused edits are recorded without stopping. The caller
// deletes the task whatever is returned.
template <typename Real>
bool build(DfSetup<Real>& s, const DfFamily& f, int64_t bctype, const DfPartition& part, int64_t ny, int64_t yhint,
           int64_t coeffhint, uint32_t width, const ThreadingServiceTable* table, const std::string& label) {
  using Api = DfApi<Real>;
  make_partition(part, s.x);
  const int64_t nx = part.nx;
  Lcg rng(nx * 3 + ny + yhint);
  s.y.resize(nx * ny);
  for (int64_t i = 0; i < nx * ny; ++i) s.y[i] = static_cast<Real>(std::sin(0.7 * static_cast<double>(i)) + rng.uniform());
  // With hint 0x20 the values of one point lie together, otherwise those of one function do. For
  // nx = 9 and ny = 3 the last value of function j is element 24 + j in the first case and 9j + 8
  // in the second.
  if (bctype == 64) {
    // periodic: equal end values
    for (int64_t j = 0; j < ny; ++j) {
      if (yhint == 0x20) s.y[(nx - 1) * ny + j] = s.y[j];
      else s.y[j * nx + nx - 1] = s.y[j * nx];
    }
  }
  // A quadratic of type 1 has its knots between the points and so one piece more. Nine points give
  // 9 * 3 = 27 coefficients per function there and 8 * 2 = 16 for the linear family. Order 0
  // counts as one coefficient per piece.
  const int64_t cells = f.type == 1 && f.order == 3 ? nx : nx - 1;
  const int64_t per = cells * (f.order > 0 ? f.order : 1);
  // Eight elements beyond the coefficients keep 0.125 and are hashed with them, so a construction
  // that writes past its end is noticed.
  s.coeff.assign(per * ny + 8, Real(0.125));
  if (f.construct < 0)
    for (int64_t i = 0; i < per * ny; ++i) s.coeff[i] = static_cast<Real>(0.1 * static_cast<double>(i % 13) - 0.3);
  s.bc = {Real(0.75), Real(-0.5)};
  s.ic.resize(nx + 4);
  if (f.ictype & 8) {
    // knots between the points
    for (int64_t k = 0; k + 1 < nx && k < static_cast<int64_t>(s.ic.size()); ++k) s.ic[k] = Real(0);
    if (part.xhint != 4) {
      // The midpoints, closed by the two end points, give nx + 1 knots around nx pieces: points 0,
      // 1, 3 give knots 0, 0.5, 2, 3.
      for (int64_t k = 1; k < nx; ++k) s.ic[k] = (s.x[k - 1] + s.x[k]) * Real(0.5);
      s.ic[0] = s.x[0];
      s.ic[nx] = s.x[nx - 1];
    } else {
      // Only the two ends are stored, so the midpoints come from the step: nine points from -1 to
      // 3 have h = 0.5 and a first inner knot of -0.75. The formula puts the outer knots half a
      // step outside, and the next two lines move them onto the ends.
      const double h = (static_cast<double>(s.x[1]) - static_cast<double>(s.x[0])) / static_cast<double>(nx - 1);
      for (int64_t k = 0; k <= nx; ++k) s.ic[k] = static_cast<Real>(static_cast<double>(s.x[0]) + (static_cast<double>(k) - 0.5) * h);
      s.ic[0] = s.x[0];
      s.ic[nx] = s.x[1];
    }
    // Keeps only the first and last inner knots, in elements 0 and 1. Element 0 must be taken
    // first, since the second line overwrites element 1. With two points both are the same knot.
    if (f.ictype & 4) {
      s.ic[0] = s.ic[1];
      s.ic[1] = s.ic[nx - 1];
    }
  } else {
    for (int64_t k = 0; k < nx + 4; ++k) s.ic[k] = static_cast<Real>(0.3 * std::cos(static_cast<double>(k)));
  }
  // Hint 0x80 gives each function its own pointer: creation gets null and the loop below sets them
  // one by one.
  const bool separate = yhint == 0x80;
  s.status = Api::create(&s.task, nx, s.x.data(), part.xhint, ny, separate ? nullptr : s.y.data(), yhint, width);
  if (s.status != 0) {
    record(label + " create", s.status, {});
    return false;
  }
  if (separate) {
    for (int64_t j = 0; j < ny; ++j) {
      const int32_t e = qor_twins::df::EditIdxPtr<Real>(s.task, 2, j, s.y.data() + j * nx);
      if (e != 0) record(label + " idx y", e, {});
    }
  }
  const bool coeffSeparate = coeffhint == 0x80;
  // A refusal here is recorded, but the construction below still runs, so its answer to a task
  // without a valid spline is digested too.
  int32_t e = Api::spline(s.task, f.order, f.type, bctype, s.bc.data(), f.ictype, f.ictype ? s.ic.data() : nullptr,
                          coeffSeparate ? nullptr : s.coeff.data(), coeffhint);
  if (e != 0) record(label + " spline", e, {});
  if (coeffSeparate) {
    for (int64_t j = 0; j < ny; ++j) {
      e = qor_twins::df::EditIdxPtr<Real>(s.task, 5, j, s.coeff.data() + j * per);
      if (e != 0) record(label + " idx coeff", e, {});
    }
  }
  // The coefficients are recorded even on failure, to show what a refused construction wrote.
  // Returning false then keeps them from being evaluated. Families without a construction use the
  // pattern filled in above.
  if (f.construct >= 0) {
    const int32_t c = Api::kConstruct[f.construct](s.task, 0, 0, table);
    record(label + " construct", c, {out(s.coeff)});
    if (c != 0) return false;
  }
  return true;
}

// Evaluates a built task over forms of sites and limits, with and without callbacks. Each call
// gets fresh output arrays, so calls cannot influence each other through leftovers.
template <typename Real>
void df_evaluate(DfSetup<Real>& s, const DfFamily& f, const DfPartition& part, int64_t ny, bool wide,
                 const std::string& label) {
  using Api = DfApi<Real>;
  const int64_t nx = part.nx;
  // The minimum and maximum are needed because a partition may descend. A uniform one stores two
  // values only, so x[nx - 1] must not be read for it.
  const Real lo = part.xhint == 4 ? std::min(s.x[0], s.x[1]) : std::min(s.x[0], s.x[nx - 1]);
  const Real hi = part.xhint == 4 ? std::max(s.x[0], s.x[1]) : std::max(s.x[0], s.x[nx - 1]);
  const Real span = hi - lo;
  // Has to precede the integration loop, whose callback writes this many results per call.
  g_df_ny = ny;
  // Interpolation.
  for (int64_t nsite : {int64_t{1}, int64_t{7}, int64_t{40}, int64_t{700}}) {
    Vec<Real> sites(nsite), sorted(nsite);
    Lcg rng(nsite);
    // Sites cover 1.4 times the span, a seventh of them on average falling before the partition
    // and another seventh after it.
    for (int64_t i = 0; i < nsite; ++i) sites[i] = static_cast<Real>(lo - 0.2 * span + 1.4 * span * rng.uniform());
    // Places two sites exactly on the end points, where the choice of cell is an edge case. This
    // comes before the copy, so the sorted form has them too.
    if (nsite > 3) sites[1] = s.x[0], sites[2] = part.xhint == 4 ? s.x[1] : s.x[nx - 1];
    sorted = sites;
    std::sort(sorted.begin(), sorted.end());
    // Two values suffice for hint 4, even when nsite is 700: they are the ends of evenly spaced
    // sites.
    const Vec<Real> generated = {static_cast<Real>(lo - 0.1 * span), static_cast<Real>(hi + 0.05 * span)};
    struct SiteForm {
      const char* name;
      const Vec<Real>* sites;
      int64_t hint;
    };
    const SiteForm forms[] = {{"plain", &sites, 0}, {"sorted", &sorted, 0x40}, {"generated", &generated, 4}};
    for (const SiteForm& form : forms) {
      for (int deriv : {0, 1}) {
        // The derivative orders are integers of the task's width.
        const int32_t dorder32[4] = {1, 1, 1, 1};
        const int64_t dorder64[4] = {1, 1, 1, 1};
        const int64_t ndorder = deriv ? 4 : 1;
        // The orders must have the task's integer width, and width says which of the two equal
        // arrays is passed.
        const void* dorder = wide ? static_cast<const void*>(dorder64) : static_cast<const void*>(dorder32);
        for (int64_t resulthint : {int64_t{0}, int64_t{0x10}}) {
          for (int callbacks : {0, 1}) {
            // Callbacks run only for few sites and the default result layout, which limits the
            // number of cases.
            if (callbacks && (nsite > 40 || resulthint != 0)) continue;
            for (const NamedTable& t : tables()) {
              // Below 700 sites just two of the five tables are tried.
              if (nsite < 700 && std::strcmp(t.name, "inline4") != 0 && std::strcmp(t.name, "null") != 0) continue;
              // Room for four results per function and site, the most that the order list asks
              // for, plus 16 spare elements. The fills -9 and -5 mark what a call left alone.
              Vec<Real> result(ny * 4 * nsite + 16, Real(-9));
              Vec<int64_t> cells(nsite + 4, -5);
              const Real datahint[8] = {0, 1, 0, 0, static_cast<Real>(nx / 2), 0, 0, 0};
              const int32_t st = Api::interpolate(
                  s.task, 2, nsite, form.sites->data(), form.hint, ndorder, dorder, nsite == 7 ? datahint : nullptr,
                  result.data(), resulthint, cells.data(), callbacks ? Api::interp_cb : nullptr,
                  callbacks ? Api::interp_cb : nullptr, callbacks ? Api::interp_cb : nullptr,
                  callbacks && nsite == 7 ? Api::search_cb : nullptr, t.table);
              record(label + " interp " + std::to_string(nsite) + " " + form.name + " d" + std::to_string(deriv) +
                         " r" + std::to_string(resulthint) + " cb" + std::to_string(callbacks) + " " + t.name,
                     st, {out(result), out(cells)});
            }
          }
        }
      }
    }
  }
  // Integration.
  for (int64_t nlim : {int64_t{1}, int64_t{5}, int64_t{200}}) {
    // The limits are drawn independently, so many intervals run backwards, and they reach 0.3 of
    // the span beyond each end.
    Vec<Real> l(nlim), r(nlim);
    Lcg rng(nlim + 99);
    for (int64_t i = 0; i < nlim; ++i) {
      l[i] = static_cast<Real>(lo - 0.3 * span + 1.6 * span * rng.uniform());
      r[i] = static_cast<Real>(lo - 0.3 * span + 1.6 * span * rng.uniform());
    }
    // Each side is sorted by itself, so the pairs differ from those of the plain form.
    Vec<Real> ls = l, rs = r;
    std::sort(ls.begin(), ls.end());
    std::sort(rs.begin(), rs.end());
    const Vec<Real> even = {static_cast<Real>(lo - 0.1 * span), static_cast<Real>(hi + 0.1 * span)};
    const Vec<Real> even2 = {static_cast<Real>(lo + 0.2 * span), static_cast<Real>(hi - 0.3 * span)};
    struct LimitForm {
      const char* name;
      const Vec<Real>* l;
      int64_t lh;
      const Vec<Real>* r;
      int64_t rh;
    };
    const LimitForm forms[] = {{"plain", &l, 0, &r, 0}, {"sorted", &ls, 0x40, &rs, 0x40}, {"even", &even, 4, &even2, 4}};
    for (const LimitForm& form : forms) {
      for (int64_t resulthint : {int64_t{0}, int64_t{0x10}}) {
        // Zero passes no callbacks. One passes those for the left, the right and the inside. Two
        // drops the right one and adds the cell search.
        for (int callbacks : {0, 1, 2}) {
          Vec<Real> result(ny * nlim + 16, Real(-9));
          const Real datahint[8] = {0, 1, 0, 0, static_cast<Real>(nx / 3), 0, 0, 0};
          const int32_t st = Api::integrate(
              s.task, nlim, form.l->data(), form.lh, form.r->data(), form.rh, nlim == 5 ? datahint : nullptr,
              nlim == 5 ? datahint : nullptr, result.data(), resulthint, callbacks ? Api::integr_cb : nullptr,
              callbacks == 1 ? Api::integr_cb : nullptr, callbacks ? Api::integr_cb : nullptr,
              callbacks == 2 ? Api::search_cb : nullptr);
          record(label + " integr " + std::to_string(nlim) + " " + form.name + " r" + std::to_string(resulthint) +
                     " cb" + std::to_string(callbacks),
                 st, {out(result)});
        }
      }
    }
  }
  (void)f;
}

template <typename Real>
void df_precision() {
  // The grid of all tasks, thinned by the conditions inside. Every combination that is kept is
  // built; only some are evaluated.
  const DfPartition parts[] = {{"nu9", 9, 1, false},  {"uni9", 9, 4, false}, {"nu2", 2, 0, false},
                               {"nu3", 3, 2, false},  {"desc7", 7, 0, true}, {"uni2", 2, 4, false},
                               {"nu600", 600, 1, false}};
  for (const DfFamily& f : families()) {
    for (const DfPartition& part : parts) {
      for (int64_t bctype : f.bctypes) {
        for (int64_t ny : {int64_t{1}, int64_t{3}}) {
          for (int64_t yhint : {int64_t{0}, int64_t{0x20}, int64_t{0x80}}) {
            for (uint32_t width : {0u, 1u}) {
              // Eight-byte integers are tried with three functions and the default layout alone.
              if (width == 1 && (yhint != 0 || ny != 3)) continue;
              // The long partition skips separate pointers and uses the family's first boundary
              // condition only.
              if (part.nx == 600 && (yhint == 0x80 || bctype != f.bctypes[0])) continue;
              const std::string label = std::string(DfApi<Real>::kName) + f.name + " " + part.name + " bc" +
                                        std::to_string(bctype) + " ny" + std::to_string(ny) + " y" +
                                        std::to_string(yhint) + " w" + std::to_string(width);
              for (const NamedTable& t : tables()) {
                // Tables other than inline4 are used just for 600 points with three functions.
                if (std::strcmp(t.name, "inline4") != 0 && (part.nx != 600 || ny != 3)) continue;
                DfSetup<Real> s;
                const bool built = build<Real>(s, f, bctype, part, ny, yhint, yhint == 0x80 ? 0x80 : 0, width,
                                               t.table, label + " " + t.name);
                // Evaluation is the expensive part: one table, the first boundary condition, and
                // for the long partition three functions only.
                if (built && std::strcmp(t.name, "inline4") == 0 && bctype == f.bctypes[0] && (ny == 3 || part.nx < 600))
                  df_evaluate<Real>(s, f, part, ny, width != 0, label);
                // Runs whether or not the task was built, since build leaves deletion to its
                // caller.
                qor_df_kernel_DeleteTask(&s.task);
              }
            }
          }
        }
      }
    }
  }
  // Natural cubic over many functions on a long partition: the threaded path.
  for (const NamedTable& t : tables()) {
    // Element 4 is the natural cubic. The first task stores the 40 values of a point together, the
    // second the 5000 values of a function, each with its own boundary condition.
    const DfPartition part{"nu5000", 5000, 1, false};
    DfSetup<Real> s;
    build<Real>(s, families()[4], 2, part, 40, 0x20, 0, 0, t.table, std::string(DfApi<Real>::kName) + "natural long " + t.name);
    qor_df_kernel_DeleteTask(&s.task);
    DfSetup<Real> s2;
    build<Real>(s2, families()[4], 12, part, 40, 0, 0, 0, t.table, std::string(DfApi<Real>::kName) + "natural long f " + t.name);
    qor_df_kernel_DeleteTask(&s2.task);
  }
}

// Cell search: batch over a task and every per-call method.
template <typename Real>
void df_search() {
  using Api = DfApi<Real>;
  for (int64_t nx : {int64_t{1}, int64_t{2}, int64_t{5}, int64_t{17}, int64_t{40}, int64_t{300}}) {
    for (int64_t xhint : {int64_t{0}, int64_t{2}, int64_t{4}}) {
      Vec<Real> x;
      const DfPartition part{"p", nx, xhint, false};
      make_partition(part, x);
      // Replaces the drawn points by nearly even ones: the steps repeat as 0.51, 0.51, 0.48.
      if (xhint == 2) {
        for (int64_t i = 0; i < nx; ++i) x[i] = static_cast<Real>(-1.0 + 0.5 * static_cast<double>(i) + 0.01 * static_cast<double>(i % 3));
      }
      const Real lo = x[0], hi = x[x.size() - 1];
      // The per-call methods read every point, a uniform partition included.
      Vec<Real> full = x;
      // Expands the two stored ends into all nx points: five points from -1 to 3 become -1, 0, 1,
      // 2, 3. With one point the divisor is 1, not 0, and the single value is the lower end.
      if (xhint == 4) {
        full.resize(nx);
        for (int64_t i = 0; i < nx; ++i)
          full[i] = static_cast<Real>(static_cast<double>(lo) +
                                      static_cast<double>(i) * (static_cast<double>(hi) - static_cast<double>(lo)) /
                                          static_cast<double>(nx > 1 ? nx - 1 : 1));
      }
      Vec<Real> y(nx > 0 ? nx : 1, Real(1));
      DfTask* task = nullptr;
      // A refused task disables only the batch search. The per-call methods take no task and run
      // in either case.
      const int32_t cs = Api::create(&task, nx, x.data(), xhint, 1, y.data(), 0, 0);
      for (int64_t nsite : {int64_t{1}, int64_t{9}, int64_t{150}, int64_t{3000}}) {
        Vec<Real> sites(nsite);
        Lcg rng(nsite + nx);
        for (int64_t i = 0; i < nsite; ++i) sites[i] = static_cast<Real>(lo - 1.0 + (hi - lo + 2.0) * rng.uniform());
        // Sites on the two end points, set before the copy is sorted.
        if (nsite > 5) sites[3] = x[0], sites[4] = x[x.size() - 1];
        Vec<Real> sorted = sites;
        std::sort(sorted.begin(), sorted.end());
        const Real datahint[8] = {0, 1, 0, 0, static_cast<Real>(nx / 2), 0, 0, 0};
        // Names a cell beyond the partition, five past its number of points, as a counterpart to
        // the valid middle cell above.
        const Real badhint[8] = {0, 1, 0, 0, static_cast<Real>(nx + 5), 0, 0, 0};
        if (cs == 0) {
          for (int64_t sitehint : {int64_t{0}, int64_t{0x40}, int64_t{4}}) {
            const Vec<Real>& ss = sitehint == 0x40 ? sorted : sites;
            for (int dh = 0; dh < 3; ++dh) {
              for (int cb = 0; cb < 2; ++cb) {
                for (const NamedTable& t : tables()) {
                  Vec<int64_t> cells(nsite + 4, -7);
                  const int32_t st = Api::search(task, nsite, ss.data(), sitehint,
                                                 dh == 0 ? nullptr : dh == 1 ? datahint : badhint, cells.data(),
                                                 cb ? Api::search_cb : nullptr, t.table);
                  record(std::string(Api::kName) + "search nx" + std::to_string(nx) + " h" + std::to_string(xhint) +
                             " n" + std::to_string(nsite) + " s" + std::to_string(sitehint) + " d" +
                             std::to_string(dh) + " cb" + std::to_string(cb) + " " + t.name,
                         st, {out(cells)});
                }
              }
            }
          }
        }
        // Per-call methods.
        for (int m = 0; m < 7; ++m) {
          for (int64_t flags : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}}) {
            for (int sortedSites = 0; sortedSites < 2; ++sortedSites) {
              Vec<int64_t> cells(nsite + 4, -7);
              Vec<int32_t> siteflags(nsite + 4, 0);
              // Passed by address and recorded after the call, so what a method stores there is
              // part of the digest.
              int64_t state = nx / 3;
              // Method 3 gets the middle index, the others the number of cells per unit of length:
              // five points from -1 to 3 give 4 / 4 = 1. With one point it is 0, which also avoids
              // dividing by an empty range.
              const Real param = m == 3 ? static_cast<Real>(nx / 2)
                                 : nx > 1 ? static_cast<Real>(nx - 1) / (hi - lo) : Real(0);
              const Vec<Real>& ss = sortedSites ? sorted : sites;
              const int32_t st = Api::kMethods[m](nx, full.data(), nsite, ss.data(), &state, param, datahint,
                                                  cells.data(), flags, m >= 5 ? Api::search_cb : nullptr, nullptr,
                                                  siteflags.data());
              record(std::string(Api::kName) + "method " + std::to_string(m) + " nx" + std::to_string(nx) + " h" +
                         std::to_string(xhint) + " n" + std::to_string(nsite) + " f" + std::to_string(flags) +
                         " sorted" + std::to_string(sortedSites),
                     st, {out(cells), out(siteflags), {&state, sizeof state}});
            }
          }
        }
      }
      qor_df_kernel_DeleteTask(&task);
    }
  }
}

// Statuses of refused tasks and calls.
template <typename Real>
void df_refusals() {
  using Api = DfApi<Real>;
  // Sized for the largest case below: order 6 over five pieces and two functions needs 60
  // coefficients, and five points of two functions need 10 values.
  Vec<Real> x = {0, 1, 2, 3, 4}, y(20, Real(1)), coeff(64, Real(0)), sites = {0.5, 1.5}, result(64);
  for (int64_t nx : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{2}, int64_t{5}}) {
    for (int64_t xhint : {int64_t{0}, int64_t{1}, int64_t{3}, int64_t{4}, int64_t{8}}) {
      for (int64_t yhint : {int64_t{0}, int64_t{0x10}, int64_t{0x20}, int64_t{0x30}, int64_t{0x80}}) {
        for (int64_t ny : {int64_t{0}, int64_t{1}, int64_t{2}}) {
          DfTask* task = nullptr;
          const int32_t s = Api::create(&task, nx, x.data(), xhint, ny, y.data(), yhint, 0);
          record(std::string(Api::kName) + "create " + std::to_string(nx) + " " + std::to_string(xhint) + " " +
                     std::to_string(yhint) + " " + std::to_string(ny),
                 s, {});
          qor_df_kernel_DeleteTask(&task);
        }
      }
    }
  }
  // The product of the lists is 4410 tasks with ten recorded calls each, so one more value in any
  // list adds many runs.
  for (int64_t order : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}, int64_t{6}}) {
    for (int64_t type : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{2}, int64_t{5}, int64_t{6}, int64_t{7},
                         int64_t{8}, int64_t{9}}) {
      for (int64_t bctype : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{12}, int64_t{64}, int64_t{128}}) {
        for (int64_t ictype : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{8}, int64_t{3}}) {
          for (int withValues : {0, 1}) {
            // A new task for each combination, so that nothing a former edit set can reach the
            // next one.
            DfTask* task = nullptr;
            Api::create(&task, 5, x.data(), 0, 2, y.data(), 0, 0);
            const int32_t e = Api::spline(task, order, type, bctype, withValues ? x.data() : nullptr, ictype,
                                          withValues ? x.data() : nullptr, coeff.data(), 0);
            std::string label = std::string(Api::kName) + "spline " + std::to_string(order) + " " +
                                std::to_string(type) + " " + std::to_string(bctype) + " " + std::to_string(ictype) +
                                " " + std::to_string(withValues);
            record(label, e, {});
            // All seven constructions run on the same task, whatever the status of the edit. The
            // coefficients are cleared before each, so one that writes nothing cannot show its
            // predecessor's result.
            for (int k = 0; k < 7; ++k) {
              std::fill(coeff.begin(), coeff.end(), Real(0));
              const int32_t c = Api::kConstruct[k](task, 0, 0, nullptr);
              record(label + " construct " + std::to_string(k), c, {out(coeff)});
            }
            // Reads the coefficients the last construction left. The result array is not cleared
            // between combinations, so a refused call is recorded with the values of an earlier
            // one.
            const int32_t dorder[1] = {1};
            const int32_t i = Api::interpolate(task, 0, 2, sites.data(), 0, 1, dorder, nullptr, result.data(), 0,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            record(label + " interp", i, {out(result)});
            // Integrates from 0.5 to 0 and from 1.5 to 1, two intervals that run backwards.
            const int32_t g = Api::integrate(task, 2, sites.data(), 0, x.data(), 0, nullptr, nullptr, result.data(),
                                             0, nullptr, nullptr, nullptr, nullptr);
            record(label + " integr", g, {out(result)});
            qor_df_kernel_DeleteTask(&task);
          }
        }
      }
    }
  }
  // Result hints, site hints, orders of derivatives and null arrays.
  DfTask* task = nullptr;
  // From here on the task is a plain linear spline over two functions, built the way the first
  // family is, so that a refusal comes from the argument being varied.
  Api::create(&task, 5, x.data(), 0, 2, y.data(), 0, 0);
  Api::spline(task, 2, 0, 0, nullptr, 0, nullptr, coeff.data(), 0);
  Api::kConstruct[0](task, 0, 0, nullptr);
  for (int64_t hint : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{0x10}, int64_t{0x20}, int64_t{0x40},
                       int64_t{0x80}, int64_t{0x30}}) {
    // Asks for the value and the second derivative but not the first, leaving a gap in the orders.
    const int32_t dorder[3] = {1, 0, 1};
    const int32_t i = Api::interpolate(task, 0, 2, sites.data(), 0, 3, dorder, nullptr, result.data(), hint,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    record(std::string(Api::kName) + "rhint interp " + std::to_string(hint), i, {out(result)});
    const int32_t g = Api::integrate(task, 2, sites.data(), 0, x.data(), 0, nullptr, nullptr, result.data(), hint,
                                     nullptr, nullptr, nullptr, nullptr);
    record(std::string(Api::kName) + "rhint integr " + std::to_string(hint), g, {out(result)});
    const int32_t sh = Api::interpolate(task, 0, 2, sites.data(), hint, 3, dorder, nullptr, result.data(), 0,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    record(std::string(Api::kName) + "shint interp " + std::to_string(hint), sh, {out(result)});
  }
  for (int64_t nd : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{2}, int64_t{9}}) {
    const int32_t dorder[9] = {0, 1, 0, 1, 1, 1, 1, 1, 1};
    const int32_t i = Api::interpolate(task, 0, 2, sites.data(), 0, nd, dorder, nullptr, result.data(), 0, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    record(std::string(Api::kName) + "ndorder " + std::to_string(nd), i, {out(result)});
    // A null order array is tried only where the count says there is nothing to read.
    if (nd <= 0) {
      const int32_t j = Api::interpolate(task, 0, 2, sites.data(), 0, nd, nullptr, nullptr, result.data(), 0,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      record(std::string(Api::kName) + "ndorder null " + std::to_string(nd), j, {out(result)});
    }
  }
  for (int64_t n : {int64_t{-1}, int64_t{0}}) {
    const int32_t dorder[1] = {1};
    record(std::string(Api::kName) + "nsite " + std::to_string(n),
           Api::interpolate(task, 0, n, sites.data(), 0, 1, dorder, nullptr, result.data(), 0, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr),
           {out(result)});
    record(std::string(Api::kName) + "nlim " + std::to_string(n),
           Api::integrate(task, n, sites.data(), 0, x.data(), 0, nullptr, nullptr, result.data(), 0, nullptr,
                          nullptr, nullptr, nullptr),
           {out(result)});
  }
  qor_df_kernel_DeleteTask(&task);
  // These two pass a null task. The result array merely stands in as a place for the cells.
  record(std::string(Api::kName) + "null construct", Api::kConstruct[2](nullptr, 0, 0, nullptr), {});
  record(std::string(Api::kName) + "null search", Api::search(nullptr, 2, sites.data(), 0, nullptr, result.data(),
                                                             nullptr, nullptr),
         {});
}

// Closes two sections, so a change in the search or in the refusals can be told from one in
// constructed and evaluated splines.
void df_section() {
  begin_section();
  df_precision<double>();
  df_precision<float>();
  end_section("datafit");
  begin_section();
  df_search<double>();
  df_search<float>();
  df_refusals<double>();
  df_refusals<float>();
  end_section("search");
}

// =============================================================================================
// Convolution and correlation
// =============================================================================================
using Kernel1DFn = int32_t (*)(const void*, int32_t, const void*, int32_t, void*, int32_t, int32_t, int32_t,
                               int32_t, int32_t, int32_t);
using KernelAllFn = int32_t (*)(int32_t, const void*, const int32_t*, const int32_t*, const void*, const int32_t*,
                                const int32_t*, void*, const int32_t*, const int32_t*, const int32_t*,
                                const int32_t*);
struct ConvPair {
  const char* name;
  size_t bytes;  // of one element
  bool single;   // float data
  bool complex;
  // The types are erased so that one table can hold both signatures. conv_kernels casts columns 0
  // and 1 back to Kernel1DFn and columns 2 and 3 to KernelAllFn; a pointer in the wrong column
  // would be called with the wrong arguments.
  void* kernels[2][4];  // [conv, corr][Direct1D, Fft1D, DirectAll, FftAll]
};
// Builds the eight entry names from the pair's letters, which keeps the rows in the order that the
// kernels array expects.
#define QOR_DIGEST_PAIR(pair, bytes, single, complex)                                                              \
  {#pair,                                                                                                          \
   bytes,                                                                                                          \
   single,                                                                                                         \
   complex,                                                                                                        \
   {{reinterpret_cast<void*>(&_joxConv##pair##Direct1D_dec), reinterpret_cast<void*>(&_joxConv##pair##Fft1D_dec), \
     reinterpret_cast<void*>(&_joxConv##pair##DirectAll_dec), reinterpret_cast<void*>(&_joxConv##pair##FftAll_dec)}, \
    {reinterpret_cast<void*>(&_joxCorr##pair##Direct1D_dec), reinterpret_cast<void*>(&_joxCorr##pair##Fft1D_dec), \
     reinterpret_cast<void*>(&_joxCorr##pair##DirectAll_dec), reinterpret_cast<void*>(&_joxCorr##pair##FftAll_dec)}}}
// conv_tasks picks rows 0, 2, 3 and 5 by number, so the order must be kept.
const ConvPair kPairs[] = {
    QOR_DIGEST_PAIR(SS, 4, true, false), QOR_DIGEST_PAIR(SD, 4, true, false), QOR_DIGEST_PAIR(DD, 8, false, false),
    QOR_DIGEST_PAIR(CC, 8, true, true),  QOR_DIGEST_PAIR(CZ, 8, true, true),  QOR_DIGEST_PAIR(ZZ, 16, false, true),
};
#undef QOR_DIGEST_PAIR

// n elements of a pair's data type, deterministic.
Vec<unsigned char> conv_data(const ConvPair& p, int64_t n, uint64_t seed) {
  const int64_t reals = n * (p.complex ? 2 : 1);
  // Sixteen zero bytes follow the data and are hashed with an output array. Three ZZ elements are
  // six doubles, 48 bytes, in an array of 64.
  Vec<unsigned char> out(static_cast<size_t>(n) * p.bytes + 16);
  Lcg rng(seed);
  for (int64_t i = 0; i < reals; ++i) {
    const double v = rng.uniform() * 2.0 - 1.0;
    if (p.single) {
      const float f = static_cast<float>(v);
      std::memcpy(out.data() + i * 4, &f, 4);
    } else {
      std::memcpy(out.data() + i * 8, &v, 8);
    }
  }
  return out;
}

void conv_kernels() {
  struct Shape1 {
    // Elements of each operand, first output index, decimation, then the three strides. The later
    // shapes hold zero or negative counts, a zero decimation and zero strides.
    int32_t nx, ny, nz, start, dec, xs, ys, zs;
  };
  const Shape1 shapes[] = {
      {1, 1, 1, 0, 1, 1, 1, 1},      {5, 3, 7, 0, 1, 1, 1, 1},     {37, 23, 59, 0, 1, 1, 1, 1},
      {37, 23, 30, 5, 2, 1, 1, 1},   {17, 40, 50, -3, 3, 1, 1, 1}, {20, 11, 25, 2, 1, -1, 2, 1},
      {9, 9, 17, 0, 1, 0, 1, 1},     {64, 64, 127, 0, 1, 1, 1, -1}, {300, 77, 380, 10, 1, 1, 1, 1},
      {1000, 500, 1499, 0, 1, 1, 1, 1}, {0, 3, 3, 0, 1, 1, 1, 1},  {3, 3, 3, 0, 0, 1, 1, 1},
      {3, 3, 0, 0, 1, 1, 1, 1},      {3, 3, 5, 0, 1, 1, 1, 0},     {3, -1, 5, 0, 1, 1, 1, 1},
  };
  for (const ConvPair& p : kPairs) {
    for (int op = 0; op < 2; ++op) {
      for (int method = 0; method < 2; ++method) {
        auto k = reinterpret_cast<Kernel1DFn>(p.kernels[op][method]);
        for (const Shape1& s : shapes) {
          // Each array covers its count times the size of its stride, and at least one element, so
          // even refused shapes have real memory behind their pointers. Twenty elements at stride
          // -1 take 20, eleven at stride 2 take 22. No shape has a zero ys, so that one has no
          // special case.
          const int64_t nxe = (s.nx > 0 ? s.nx : 1) * (s.xs == 0 ? 1 : std::abs(s.xs));
          const int64_t nye = (s.ny > 0 ? s.ny : 1) * std::abs(s.ys);
          const int64_t nze = (s.nz > 0 ? s.nz : 1) * (s.zs == 0 ? 1 : std::abs(s.zs));
          // The output also starts with drawn values. Elements skipped by a stride or left by a
          // refused call then hash as known data.
          Vec<unsigned char> x = conv_data(p, nxe, 1), y = conv_data(p, nye, 2), z = conv_data(p, nze, 3);
          // The kernel takes start before nz, unlike the fields of Shape1, so the order here
          // matters.
          const int32_t st = k(x.data(), s.xs, y.data(), s.ys, z.data(), s.zs, s.nx, s.ny, s.start, s.nz, s.dec);
          record(std::string("conv1 ") + p.name + (op ? " corr" : " conv") + (method ? " fft" : " direct") + " " +
                     std::to_string(s.nx) + "," + std::to_string(s.ny) + "," + std::to_string(s.nz) + "," +
                     std::to_string(s.start) + "," + std::to_string(s.dec) + "," + std::to_string(s.xs) + "," +
                     std::to_string(s.ys) + "," + std::to_string(s.zs),
                 st, {{z.data(), z.size()}});
        }
        // Null operands.
        Vec<unsigned char> x = conv_data(p, 8, 1), z = conv_data(p, 16, 3);
        // Two operands of 8 have a full result of 15 elements, which fits the 16 in z.
        record(std::string("conv1 null ") + p.name + std::to_string(op) + std::to_string(method),
               k(x.data(), 1, nullptr, 1, z.data(), 1, 8, 8, 0, 15, 1), {{z.data(), z.size()}});
        record(std::string("conv1 nullz ") + p.name + std::to_string(op) + std::to_string(method),
               k(x.data(), 1, x.data(), 1, nullptr, 1, 8, 8, 0, 15, 1), {});
      }
      for (int method = 2; method < 4; ++method) {
        auto k = reinterpret_cast<KernelAllFn>(p.kernels[op][method]);
        struct ShapeN {
          int32_t dims;
          int32_t xs[3], ys[3], zs[3], start[3], dec[3];
        };
        const ShapeN shapes2[] = {
            {2, {5, 4, 1}, {3, 2, 1}, {7, 5, 1}, {0, 0, 0}, {1, 1, 1}},
            {2, {9, 8, 1}, {4, 5, 1}, {6, 6, 1}, {2, 1, 0}, {2, 1, 1}},
            {3, {4, 3, 5}, {2, 3, 2}, {5, 5, 6}, {0, 1, 0}, {1, 1, 2}},
            {1, {30, 1, 1}, {11, 1, 1}, {40, 1, 1}, {0, 0, 0}, {1, 1, 1}},
            {2, {33, 20, 1}, {15, 9, 1}, {47, 28, 1}, {0, 0, 0}, {1, 1, 1}},
            {2, {0, 3, 1}, {3, 3, 1}, {3, 3, 1}, {0, 0, 0}, {1, 1, 1}},
            {8, {3, 3, 1}, {3, 3, 1}, {3, 3, 1}, {0, 0, 0}, {1, 1, 1}},
        };
        for (const ShapeN& s : shapes2) {
          // The shape with 8 dimensions fills in only three entries, so the strides are computed
          // for two of them. The kernel below is still given 8.
          const int32_t dims = s.dims > 3 ? 2 : s.dims;
          int64_t tx = 1, ty = 1, tz = 1;
          int32_t xstr[3], ystr[3], zstr[3];
          // Dense strides with the first dimension running fastest: a 5 by 4 operand gets strides
          // 1 and 5 and 20 elements. An extent of 0 counts as 1, so the array is not empty.
          for (int d = 0; d < dims; ++d) {
            xstr[d] = static_cast<int32_t>(tx);
            ystr[d] = static_cast<int32_t>(ty);
            zstr[d] = static_cast<int32_t>(tz);
            tx *= std::max(s.xs[d], 1);
            ty *= std::max(s.ys[d], 1);
            tz *= std::max(s.zs[d], 1);
          }
          Vec<unsigned char> x = conv_data(p, tx, 4), y = conv_data(p, ty, 5), z = conv_data(p, tz, 6);
          const int32_t st = k(s.dims, x.data(), s.xs, xstr, y.data(), s.ys, ystr, z.data(), s.zs, zstr, s.start, s.dec);
          record(std::string("convN ") + p.name + (op ? " corr" : " conv") + (method == 3 ? " fft" : " direct") +
                     " d" + std::to_string(s.dims) + " " + std::to_string(s.xs[0]) + "x" + std::to_string(s.xs[1]),
                 st, {{z.data(), z.size()}});
        }
      }
    }
  }
}

// Takes each kind of task through its life: create, edit, commit, execute, copy, a refused edit
// and another execution, then the variant that keeps its first operand. The order of the records
// is the order of the calls.
void conv_tasks() {
  const int32_t precisions[] = {1, 2};
  for (int32_t kind : {1, 2, 3}) {
    for (int32_t mode : {1, 2, 0}) {
      for (int32_t dataKind : {1, 2}) {
        for (int32_t precision : precisions) {
          for (int32_t dims : {1, 2}) {
            // The output lengths are those of the full result: 13 + 5 - 1 = 17 and 4 + 3 - 1 = 6.
            const int32_t xs[2] = {13, 4}, ys[2] = {5, 3}, zs[2] = {17, 6};
            const ConvPair& p =
                kPairs[dataKind == 2 ? (precision == 1 ? 3 : 5) : (precision == 1 ? 0 : 2)];
            int64_t tx = xs[0], ty = ys[0], tz = zs[0];
            if (dims == 2) tx *= xs[1], ty *= ys[1], tz *= zs[1];
            // The arrays are shared by the six variants below. z is not refilled, so whatever an
            // execution leaves alone still has the values of the one before.
            Vec<unsigned char> x = conv_data(p, tx, 7), y = conv_data(p, ty, 8), z = conv_data(p, tz, 9);
            for (int32_t internal : {0, 1, 2}) {
              for (int32_t start : {0, 2}) {
                JoxConvTask* task = nullptr;
                int32_t s = __joxNewTask(&task, kind, 0, mode, dataKind, precision, dims, xs, ys, zs);
                std::string label = "task k" + std::to_string(kind) + " m" + std::to_string(mode) + " d" +
                                    std::to_string(dataKind) + " p" + std::to_string(precision) + " n" +
                                    std::to_string(dims) + " i" + std::to_string(internal) + " s" +
                                    std::to_string(start);
                record(label + " new", s, {});
                if (s != 0) continue;
                // Zero means the edit is not made, so the task keeps its own setting.
                if (internal) record(label + " internal", __joxEditTask(task, JOX_CC_EDIT_INTERNAL_PRECISION, &internal), {});
                // Start 2 gives starts 2 and 1 and decimations 2 and 1; start 0 gives zeros and
                // ones. Both arrays hold two entries, enough for either number of dimensions.
                const int32_t starts[2] = {start, start / 2};
                const int32_t decs[2] = {1 + start / 2, 1};
                record(label + " start", __joxEditTask(task, JOX_CC_EDIT_START, starts), {});
                record(label + " dec", __joxEditTask(task, JOX_CC_EDIT_DECIMATION, decs), {});
                // The commit follows the edits and precedes the execution, so the executed task
                // has its final settings.
                record(label + " commit", __joxCommitTask(task), {});
                s = __joxExec(task, x.data(), nullptr, y.data(), nullptr, z.data(), nullptr);
                record(label + " exec", s, {{z.data(), z.size()}});
                // The copy is made after the first execution and writes to the same z, so its
                // record can be compared with the one of the original.
                JoxConvTask* copy = nullptr;
                record(label + " copy", __joxCopyTask(&copy, task), {});
                if (copy != nullptr) {
                  s = __joxExec(copy, x.data(), nullptr, y.data(), nullptr, z.data(), nullptr);
                  record(label + " exec copy", s, {{z.data(), z.size()}});
                  __joxDeleteTask(&copy);
                }
                // An unknown edit code, followed by the task's status and another execution, shows
                // what a refused edit leaves behind.
                record(label + " bad edit", __joxEditTask(task, 77, starts), {});
                record(label + " status", __joxccGetStatus(task), {});
                record(label + " exec after", __joxExec(task, x.data(), nullptr, y.data(), nullptr, z.data(), nullptr),
                       {{z.data(), z.size()}});
                __joxDeleteTask(&task);
                // The first operand kept by the task.
                JoxConvTask* tx2 = nullptr;
                // The first operand goes to the creation here, and the execution below names only
                // y and z. x lives on until after the task is deleted.
                s = __joxNewTaskX(&tx2, kind, 0, mode, dataKind, precision, dims, xs, ys, zs, x.data(), nullptr);
                record(label + " newx", s, {});
                if (s == 0) {
                  s = __joxExecX(tx2, y.data(), nullptr, z.data(), nullptr);
                  record(label + " execx", s, {{z.data(), z.size()}});
                  __joxDeleteTask(&tx2);
                }
              }
            }
          }
        }
      }
    }
  }
  // Refused creations.
  const int32_t xs[2] = {3, 3};
  const int32_t bad[2] = {0, 3};
  for (int32_t dims : {0, 1, 8}) {
    JoxConvTask* task = nullptr;
    record("task dims " + std::to_string(dims), __joxNewTask(&task, 1, 0, 1, 1, 1, dims, xs, xs, xs), {});
    __joxDeleteTask(&task);
  }
  JoxConvTask* task = nullptr;
  record("task null shape", __joxNewTask(&task, 1, 0, 1, 1, 1, 2, nullptr, xs, xs), {});
  __joxDeleteTask(&task);
  record("task bad shape", __joxNewTask(&task, 1, 0, 1, 1, 1, 2, bad, xs, xs), {});
  __joxDeleteTask(&task);
  record("task null handle", __joxNewTask(nullptr, 1, 0, 1, 1, 1, 2, xs, xs, xs), {});
  record("task delete null", __joxDeleteTask(nullptr), {});
}

void conv_section() {
  begin_section();
  conv_kernels();
  conv_tasks();
  end_section("conv");
}

// =============================================================================================
// Signal processing
// =============================================================================================
template <typename Real>
struct SigpApi {
  using Spec = qor_twins::sigp::Spec<Real>;
  static constexpr const char* kName = qor_twins::kLetter<Real>;
  // Number of bytes at the start of a spec that enter the digest, 40 for double and 32 for float.
  // What lies behind them is not hashed.
  static constexpr size_t kHeader = qor_precision::by_precision<Real>(size_t{40}, size_t{32});
  static constexpr auto init = qor_twins::sigp::RealFftInitAlloc<Real>;
  static constexpr auto buf = qor_twins::sigp::RealFftGetBufSize<Real>;
  static constexpr auto fwd = qor_twins::sigp::RealFftFwd<Real>;
  static constexpr auto inv = qor_twins::sigp::RealFftInv<Real>;
  static constexpr auto mul = qor_twins::sigp::MulPacked<Real>;
  static constexpr auto release = qor_twins::sigp::RealFftFree<Real>;
  static constexpr auto convolve = qor_twins::sigp::Convolve<Real>;
  static constexpr auto sort = qor_twins::sigp::SortRadixAscend<Real>;
  static constexpr auto sizes = qor_twins::sigp::RealFftSizes<Real>;
  static constexpr auto spec_init = qor_twins::sigp::RealFftSpecInit<Real>;
};

template <typename Real>
void sigp_precision() {
  using Api = SigpApi<Real>;
  const std::string name = Api::kName;
  for (int32_t order = -1; order <= 22; ++order) {
    for (int32_t flag : {1, 2, 4, 8, 3}) {
      // From order 14 on only two of the five flags are run, which holds down the time spent on
      // transforms of up to 2^22 points.
      if (order > 13 && flag != 1 && flag != 4) continue;
      typename Api::Spec* spec = nullptr;
      const int32_t s = Api::init(&spec, order, flag, 0);
      const std::string label = name + "fft o" + std::to_string(order) + " f" + std::to_string(flag);
      uint32_t a = 0, b = 0, c = 0;
      // Recorded before the check of the status, so the sizes reported for refused orders and
      // flags are digested as well.
      record(label + " sizes", Api::sizes(order, flag, 0, &a, &b, &c), {{&a, 4}, {&b, 4}, {&c, 4}});
      if (s != 0 || spec == nullptr) {
        record(label + " init", s, {});
        continue;
      }
      // Minus one shows whether the entry wrote the size at all.
      int32_t bytes = -1;
      const int32_t bs = Api::buf(spec, &bytes);
      // Reached only when init has accepted the order; the shift relies on -1 being refused.
      const int64_t N = int64_t{1} << order;
      // Two elements more than the transform length, zero at first and hashed with the rest.
      Vec<Real> src(N + 2), dst(N + 2), back(N + 2);
      Lcg rng(order * 10 + flag);
      for (int64_t i = 0; i < N; ++i) src[i] = static_cast<Real>(rng.uniform() * 2.0 - 1.0);
      const int32_t f = Api::fwd(src.data(), dst.data(), spec, nullptr);
      // The 64 extra bytes leave room for the offsets of 3 and 5 below, which hand over a buffer
      // that is not aligned. The forward call above gets none.
      Vec<unsigned char> work(bytes > 0 ? bytes + 64 : 64);
      const int32_t g = Api::inv(dst.data(), back.data(), spec, work.data() + 3);
      // A copy, because this transform overwrites its input and src is needed again for the
      // product.
      Vec<Real> inplace = src;
      const int32_t h = Api::fwd(inplace.data(), inplace.data(), spec, bytes > 0 ? work.data() + 5 : nullptr);
      // The multiplication writes into its second operand, so it works on a copy and dst is hashed
      // as the transform left it.
      Vec<Real> product = dst;
      const int32_t m = Api::mul(src.data(), product.data(), static_cast<int32_t>(N));
      // Reads the spec's header and so must come before the release that follows.
      record(label + " run", s, {{spec, Api::kHeader}, {&bs, 4}, {&bytes, 4}, {&f, 4}, {&g, 4}, {&h, 4}, {&m, 4},
                                 out(dst), out(back), out(inplace), out(product)});
      record(label + " free", Api::release(spec), {});
    }
  }
  // Refusals of the entry points.
  typename Api::Spec* spec = nullptr;
  // Order 6 is a transform of 64 points, the size of v.
  Api::init(&spec, 6, 1, 0);
  Vec<Real> v(64, Real(1));
  record(name + "fft null src", Api::fwd(nullptr, v.data(), spec, nullptr), {});
  record(name + "fft null spec", Api::fwd(v.data(), v.data(), nullptr, nullptr), {});
  record(name + "fft null init", Api::init(nullptr, 6, 1, 0), {});
  int32_t bytes = 0;
  record(name + "fft null bytes", Api::buf(spec, nullptr), {});
  record(name + "fft mul 0", Api::mul(v.data(), v.data(), 0), {});
  record(name + "fft mul null", Api::mul(nullptr, v.data(), 4), {});
  record(name + "fft free", Api::release(spec), {});
  record(name + "fft free null", Api::release(nullptr), {});
  (void)bytes;
  // A spec in the caller's memory, and one of the other precision.
  for (int32_t order : {0, 5, 9, 12, 19}) {
    uint32_t specBytes = 0, initBytes = 0, workBytes = 0;
    Api::sizes(order, 2, 7, &specBytes, &initBytes, &workBytes);
    // Both blocks are passed at odd offsets, 1 and 2, with 64 bytes to spare, so the routine meets
    // memory without alignment.
    Vec<unsigned char> mem(specBytes + 64), init(initBytes + 64);
    typename Api::Spec* s = nullptr;
    const int32_t st = Api::spec_init(&s, order, 2, 7, mem.data() + 1, init.data() + 2);
    const int64_t N = int64_t{1} << order;
    Vec<Real> src(N + 2, Real(0.5)), dst(N + 2);
    for (int64_t i = 0; i < N; ++i) src[i] = static_cast<Real>(std::cos(0.1 * static_cast<double>(i)));
    // Marks calls that were not made: when the setup is refused, both values are hashed as -99.
    int32_t f = -99, g = -99;
    if (st == 0) {
      f = Api::inv(src.data(), dst.data(), s, nullptr);
      g = Api::release(s);
    }
    record(name + "spec init " + std::to_string(order), st, {{&f, 4}, {&g, 4}, out(dst)});
  }
  // Convolution, direct and by FFT.
  const int32_t lengths[] = {1, 2, 3, 7, 16, 33, 64, 65, 200, 511, 1000, 4097, 20000};
  for (int32_t na : lengths) {
    for (int32_t nb : lengths) {
      // Drops the largest pairs to save time: 20000 by 1000 is still run, 20000 by 4097 is not.
      if (static_cast<int64_t>(na) * nb > 30000000) continue;
      // The result has na + nb - 1 elements, so four at the end must still be -1 afterwards.
      Vec<Real> a(na), b(nb), d(na + nb + 3, Real(-1));
      Lcg rng(na * 7 + nb);
      for (auto& e : a) e = static_cast<Real>(rng.uniform() - 0.5);
      for (auto& e : b) e = static_cast<Real>(rng.uniform() - 0.5);
      record(name + "convolve " + std::to_string(na) + "," + std::to_string(nb),
             Api::convolve(a.data(), na, b.data(), nb, d.data()), {out(d)});
    }
  }
  Vec<Real> a(8, Real(1)), d(20);
  record(name + "convolve null", Api::convolve(nullptr, 8, a.data(), 8, d.data()), {out(d)});
  record(name + "convolve zero", Api::convolve(a.data(), 0, a.data(), 8, d.data()), {out(d)});
  // Radix sort.
  for (int32_t n : {1, 2, 17, 300, 5000}) {
    Vec<Real> data(n), temp(n);
    Lcg rng(n);
    for (int32_t i = 0; i < n; ++i) {
      const double u = rng.uniform();
      // About 5% negative zeros, 5% positive zeros and 2% NaNs; the rest lie between -380000 and
      // 500000. The hash takes bits, so the order in which the two zeros end up is visible
      // although they compare equal.
      data[i] = static_cast<Real>(u < 0.05 ? -0.0 : u < 0.1 ? 0.0 : u < 0.12 ? std::nan("") : (u - 0.5) * 1e6);
    }
    // The scratch array is left out, so its final contents may change without altering the digest.
    record(name + "sort " + std::to_string(n), Api::sort(data.data(), temp.data(), n), {out(data)});
  }
  Vec<Real> data(4), temp(4);
  record(name + "sort zero", Api::sort(data.data(), temp.data(), 0), {});
  record(name + "sort null", Api::sort(nullptr, temp.data(), 4), {});
}

void sigp_section() {
  begin_section();
  sigp_precision<float>();
  sigp_precision<double>();
  // Fill and copy.
  Vec<unsigned char> bytes(300, 0xAB), copy(300, 0xCD);
  // Byte counts, of which -1 and 0 ask for nothing to be written. The largest, 200, stays inside
  // the 300 bytes even at the offsets used.
  for (int32_t n : {-1, 0, 1, 15, 64, 200}) {
    std::fill(bytes.begin(), bytes.end(), 0xAB);
    record("zero " + std::to_string(n), sigp_bZero(bytes.data() + 3, n), {out(bytes)});
    // Source and target are offset by different amounts, 1 and 5, so they never share an
    // alignment. All 300 bytes are hashed, which shows writes on either side. The target is not
    // refilled, so earlier copies remain in it.
    record("copy " + std::to_string(n), sigp_bCopy(bytes.data() + 1, copy.data() + 5, n), {out(copy)});
    // Here n is a count of floats: 15 gives 3, and -1 / 4 is 0, so no negative count gets this
    // far.
    record("szero " + std::to_string(n), sigp_sZero(reinterpret_cast<float*>(bytes.data()), n / 4), {out(bytes)});
  }
  record("zero null", sigp_dZero(nullptr, 4), {});
  record("copy null", sigp_dCopy(nullptr, reinterpret_cast<double*>(copy.data()), 4), {});
  end_section("sigproc");
}

}  // namespace

int main(int argc, char** argv) {
  // Other arguments are ignored. Choosing stderr turns the per-call lines on by itself, and the
  // section lines stay on stdout.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--verbose") == 0) g_verbose = true;
    else if (std::strcmp(argv[i], "--stderr") == 0) g_verbose = true, g_log = stderr;
  // Line buffering makes each section appear as soon as it ends, also through a pipe, so a run
  // that stops early shows how far it got. It has to be set before anything is written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // These four calls print five sections, and their order enters the total.
  ss_section();
  df_section();
  conv_section();
  sigp_section();
  std::printf("total %llu calls, digest %016llx\n", static_cast<unsigned long long>(g_total.calls),
              static_cast<unsigned long long>(g_total.h));
  // The exit status says only that the run finished. Whether two builds agree is found by
  // comparing the printed hashes.
  return 0;
}
