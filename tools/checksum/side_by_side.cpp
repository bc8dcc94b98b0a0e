// qor_side_by_side: runs the vector-math entries of two builds of the library
// on the same inputs and reports every way in which they differ.
//
//   qor_side_by_side DIR_A DIR_B [FAMILY_FILTER] [ROUNDS]
//
// DIR_A and DIR_B each hold a copy of libqor_kernels_sse42.so with its
// sibling libraries (the *.so files of a build's out/ folder). Each copy is
// loaded into a link namespace of its own, so that the two libraries keep
// their own thread state (mode, status, callback) and their own errno.
// FAMILY_FILTER is a comma-separated list of names, each either a
// function-and-type pair ("dExp") or a function for all its types ("Exp");
// "all" (the default) takes every family. ROUNDS (default 1) repeats the
// sweep with fresh inputs; the default run takes two to three minutes.
// For example, with the library of build folders OLD and NEW:
//   mkdir a b && cp OLD/out/*.so a/ && cp NEW/out/*.so b/
//   NEW/out/qor_side_by_side a b               every family
//   NEW/out/qor_side_by_side a b Atan,dAtan2 4  two functions, four rounds
// (cmake --build NEW --target qor_side_by_side builds it alone).
//
// Every family of vm/core/functions.def except pack and unpack is called
// through its HA, LA and EP entries in both libraries. Each call compares:
// every byte of every argument and result array, guard bytes before and
// after included; the MXCSR after the call; the error status; errno; and
// every report to the error callback (status, index, arguments and results
// of the record, its name, and a hash of the result arrays as the callback
// sees them). Calls run over 52 lengths from 1 to 4096, element offsets 0 to
// 3, apart and in place, under five library modes (denormal handling, error
// handling with and without the callback, a callback that ends the report)
// and six caller MXCSR states (default, FTZ+DAZ, round up, down and to zero,
// exception flags already set). Inputs mix ordinary values of the family's
// range, wide exponents, integers and halves, values next to 1, and specials
// (signed zeros, infinities, quiet and signalling NaNs of both signs and
// several payloads, subnormals) at one position, two, or many. Inputs are
// drawn from a fixed seed, so a run repeats exactly.
//
// One line per family and slot gives the calls, elements and differences,
// with the first difference in detail; the last line is the total
// "N calls, M elements, D differences". Exit status 0 when nothing differs,
// 1 when something does, 2 on a usage or loading error.
#include <dlfcn.h>
#include <pthread.h>
#include <xmmintrin.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "qor_vm.h"
#include "tools/checksum/xorshift.h"
#include "vm/core/family.h"

namespace {

using qor_checksum::Xorshift;

// ---- The families of the function list -------------------------------------------------------
// The list's shapes are the library's own (vm/core/family.h).
using qor_vm::Shape;

struct Family {
  const char* function;  // "Exp"
  char type;             // s, d, c or z
  Shape shape;
};

constexpr Family kFamilies[] = {
#define QOR_SIDE_BY_SIDE_FAMILY(t, F, SHAPE) {#F, #t[0], Shape::SHAPE},
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z)                                                     \
  QOR_VM_IF_##has_s(QOR_SIDE_BY_SIDE_FAMILY(s, F, SHAPE)) QOR_VM_IF_##has_d(QOR_SIDE_BY_SIDE_FAMILY(d, F, SHAPE)) \
      QOR_VM_IF_##has_c(QOR_SIDE_BY_SIDE_FAMILY(c, F, SHAPE))                                                     \
          QOR_VM_IF_##has_z(QOR_SIDE_BY_SIDE_FAMILY(z, F, SHAPE))
#include "vm/core/functions.def"
#undef QOR_VM_FUNCTION
#undef QOR_SIDE_BY_SIDE_FAMILY
};

bool is_pack(Shape shape) {
  return shape == Shape::PACK_INCREMENT || shape == Shape::PACK_LIST || shape == Shape::UNPACK_INCREMENT ||
         shape == Shape::UNPACK_LIST;
}

bool is_single(char type) { return type == 's' || type == 'c'; }
bool is_complex(char type) { return type == 'c' || type == 'z'; }
size_t real_bytes(char type) { return is_single(type) ? 4 : 8; }
size_t element_bytes(char type) { return real_bytes(type) * (is_complex(type) ? 2 : 1); }

// The slots and their entry suffixes (single and complex single, then double
// and complex double).
struct Slot {
  const char* name;
  const char* single_suffix;
  const char* double_suffix;
};
constexpr Slot kSlots[] = {{"HA", "_HA", "_HA"}, {"LA", "_21", "_50"}, {"EP", "_11", "_26"}};

std::string entry_name(const Family& family, const Slot& slot) {
  return std::string("_zam") + family.type + family.function +
         (is_single(family.type) ? slot.single_suffix : slot.double_suffix);
}

std::string family_name(const Family& family) { return std::string(1, family.type) + family.function; }

// ---- The two libraries -----------------------------------------------------------------------
struct Library {
  std::string folder;
  void* handle = nullptr;
  uint32_t (*set_mode)(uint32_t) = nullptr;
  int32_t (*set_status)(int32_t) = nullptr;
  int32_t (*get_status)() = nullptr;
  ZamErrorCallBack (*set_callback)(ZamErrorCallBack) = nullptr;
  int* (*errno_location)() = nullptr;  // the errno of the library's own namespace
};

template <typename F>
bool look_up(const Library& library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library.handle, name));
  if (function == nullptr) std::fprintf(stderr, "%s: %s not found\n", library.folder.c_str(), name);
  return function != nullptr;
}

// Every copy of the C library hands out thread-specific keys from a table of
// its own, while a thread keeps one array of key values for all copies: the
// library's first key in one namespace would be the same slot as its first
// key in the other, and as a key the tool's own C library gave out (sanitizer
// runtimes keep their thread data under one). So each namespace starts with
// its C library alone, which hands out and keeps its keys below a start of
// its own; the library loaded after it gets keys no other copy uses.
constexpr unsigned kFirstKey[2] = {64, 128};

bool load(Library& library, const std::string& folder, int which) {
  library.folder = folder;
  void* c_library = dlmopen(LM_ID_NEWLM, "libc.so.6", RTLD_NOW | RTLD_LOCAL);
  Lmid_t space = 0;
  if (c_library == nullptr || dlinfo(c_library, RTLD_DI_LMID, &space) != 0) {
    std::fprintf(stderr, "a new link namespace: %s\n", dlerror());
    return false;
  }
  using KeyCreate = int (*)(pthread_key_t*, void (*)(void*));
  const auto key_create = reinterpret_cast<KeyCreate>(dlsym(c_library, "pthread_key_create"));
  if (key_create == nullptr) {
    std::fprintf(stderr, "pthread_key_create not found in the new namespace\n");
    return false;
  }
  // Keys come lowest first.
  for (unsigned count = 0; count < kFirstKey[which]; ++count) {
    pthread_key_t key;
    if (key_create(&key, nullptr) != 0 || key + 1 >= kFirstKey[which]) break;
  }

  const std::string path = folder + "/libqor_kernels_sse42.so";
  library.handle = dlmopen(space, path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library.handle == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());  // the message names the file
    return false;
  }
  return look_up(library, "_zamSetMode", library.set_mode) &&
         look_up(library, "_zamSetErrStatus", library.set_status) &&
         look_up(library, "_zamGetErrStatus", library.get_status) &&
         look_up(library, "_zamSetErrorCallBack", library.set_callback) &&
         look_up(library, "__errno_location", library.errno_location);
}

// ---- The environments of a call --------------------------------------------------------------
// Library modes: the accuracy field (unused by suffixed entries), error
// handling and denormal handling. stop_report makes the callback return
// non-zero, which ends the report with the kernel's result kept.
struct LibraryMode {
  uint32_t word;
  bool stop_report;
};
constexpr LibraryMode kLibraryModes[] = {
    {ZAM_HA | ZAM_ERRMODE_DEFAULT | ZAM_DENORMALS_KEEP, false},
    {ZAM_HA | ZAM_ERRMODE_DEFAULT | ZAM_DENORMALS_FLUSH, false},
    {ZAM_HA | ZAM_ERRMODE_CALLBACK | ZAM_ERRMODE_ERRNO | ZAM_DENORMALS_KEEP, true},
    {ZAM_HA | ZAM_ERRMODE_IGNORE | ZAM_DENORMALS_FLUSH, false},
    {ZAM_HA | ZAM_ERRMODE_ERRNO | ZAM_ERRMODE_EXCEPT | ZAM_DENORMALS_KEEP, false},
};
constexpr int kLibraryModeCount = sizeof kLibraryModes / sizeof kLibraryModes[0];

// Caller MXCSR states: every exception masked; then FTZ+DAZ, the three
// directed roundings, and all six exception flags already raised.
constexpr uint32_t kCallerMxcsr[] = {0x1F80, 0x9FC0, 0x5F80, 0x3F80, 0x7F80, 0x1FBF};
constexpr int kCallerMxcsrCount = sizeof kCallerMxcsr / sizeof kCallerMxcsr[0];
constexpr uint32_t kToolMxcsr = 0x1F80;

// Lengths: 1 to 33, then 19 longer ones around vector and block widths.
constexpr int kLengths[] = {1,  2,  3,  4,  5,  6,  7,   8,   9,   10,  11,  12,  13,  14,  15,  16,   17,   18,
                            19, 20, 21, 22, 23, 24, 25,  26,  27,  28,  29,  30,  31,  32,  33,  40,   47,   48,
                            63, 64, 65, 96, 127, 128, 129, 200, 255, 256, 257, 511, 1000, 1031, 2047, 4096};
constexpr int kLengthCount = sizeof kLengths / sizeof kLengths[0];
static_assert(kLengthCount == 52);
constexpr int kMaxLength = 4096;

// Calls per length and round: more of the short calls, which are cheap and
// where the head and tail handling of a kernel lives.
constexpr int kShortCalls = 90;
constexpr int kLongCalls = 60;

// ---- Input values ----------------------------------------------------------------------------
// The range a family's ordinary inputs concentrate on, for double and for
// single types; families not listed use [-4, 4].
struct Focus {
  const char* function;
  double double_low, double_high, single_low, single_high;
};
constexpr Focus kFocus[] = {
    {"Exp", -750, 720, -110, 95},          {"Expm1", -750, 720, -110, 95},
    {"Sinh", -720, 720, -95, 95},          {"Cosh", -720, 720, -95, 95},
    {"Tanh", -25, 25, -12, 12},            {"Acos", -1.05, 1.05, -1.05, 1.05},
    {"Asin", -1.05, 1.05, -1.05, 1.05},    {"Atanh", -1.05, 1.05, -1.05, 1.05},
    {"ErfInv", -1.05, 1.05, -1.05, 1.05},  {"ErfcInv", -0.05, 2.05, -0.05, 2.05},
    {"CdfNormInv", -0.05, 1.05, -0.05, 1.05}, {"Erf", -7, 7, -5, 5},
    {"Erfc", -8, 30, -5, 12},              {"CdfNorm", -40, 10, -16, 7},
    {"Acosh", 0.9, 40, 0.9, 40},           {"Ln", -0.5, 4, -0.5, 4},
    {"Log10", -0.5, 4, -0.5, 4},           {"Log1p", -1.5, 4, -1.5, 4},
    {"TGamma", -180, 180, -40, 40},        {"LGamma", -200, 200, -50, 50},
    {"Sin", -1e6, 1e6, -1e5, 1e5},         {"Cos", -1e6, 1e6, -1e5, 1e5},
    {"Tan", -1e6, 1e6, -1e5, 1e5},         {"SinCos", -1e6, 1e6, -1e5, 1e5},
    {"CIS", -1e6, 1e6, -1e5, 1e5},         {"Pow", 0, 4, 0, 4},
    {"Powx", 0, 4, 0, 4},                  {"Hypot", -1e3, 1e3, -1e3, 1e3},
};

struct Range {
  double low, high;
};

Range focus_of(const Family& family) {
  for (const Focus& f : kFocus) {
    if (std::strcmp(f.function, family.function) == 0)
      return is_single(family.type) ? Range{f.single_low, f.single_high} : Range{f.double_low, f.double_high};
  }
  return Range{-4, 4};
}

// Bit patterns of the specials: signed zeros, infinities, quiet and
// signalling NaNs of both signs and several payloads, subnormals, the
// smallest normal, the largest finite and plus and minus one.
constexpr uint32_t kSingleSpecials[] = {
    0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x7FC00001,
    0x7FE54321, 0xFFF00ABC, 0x7F800001, 0x7FA00000, 0xFFBFFFFF, 0xFF812345, 0x00000001,
    0x807FFFFF, 0x00400000, 0x80000123, 0x00800000, 0x7F7FFFFF, 0x3F800000, 0xBF800000};
constexpr uint64_t kDoubleSpecials[] = {
    0x0000000000000000, 0x8000000000000000, 0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000,
    0xFFF8000000000000, 0x7FF8000000000001, 0x7FFC0000DEADBEEF, 0xFFF80000000ABCDE, 0x7FF0000000000001,
    0x7FF4000000000000, 0xFFF7FFFFFFFFFFFF, 0xFFF0012345678900, 0x0000000000000001, 0x800FFFFFFFFFFFFF,
    0x0008000000000000, 0x8000000000012345, 0x0010000000000000, 0x7FEFFFFFFFFFFFFF, 0x3FF0000000000000,
    0xBFF0000000000000};

// One ordinary value: from the family's range, near zero, next to plus or
// minus one, an integer or half a few steps away, a wide range, or any
// finite exponent.
template <typename R>
R ordinary(Xorshift& g, Range focus) {
  using Bits = std::conditional_t<sizeof(R) == 4, uint32_t, uint64_t>;
  const uint64_t pick = g.next() % 100;
  if (pick < 35) return static_cast<R>(focus.low + (focus.high - focus.low) * g.unit());
  if (pick < 48) return static_cast<R>(g.sign() * 1.25 * g.unit());
  if (pick < 58) {
    const R one = static_cast<R>(g.sign());
    Bits bits;
    std::memcpy(&bits, &one, sizeof bits);
    bits += static_cast<Bits>(static_cast<int64_t>(g.next() % 65) - 32);
    return qor_checksum::from_bits<R>(bits);
  }
  if (pick < 70) {
    const R whole = static_cast<R>(g.sign() * static_cast<double>(g.next() % 256) * 0.5);
    Bits bits;
    std::memcpy(&bits, &whole, sizeof bits);
    if (whole != 0) bits += static_cast<Bits>(static_cast<int64_t>(g.next() % 5) - 2);
    return qor_checksum::from_bits<R>(bits);
  }
  if (pick < 80) return static_cast<R>(g.sign() * 800.0 * g.unit());
  // Any finite exponent, subnormals included, with a random mantissa and sign.
  constexpr int kMantissaBits = sizeof(R) == 4 ? 23 : 52;
  constexpr uint64_t kExponents = sizeof(R) == 4 ? 255 : 2047;
  const uint64_t exponent = g.next() % kExponents;
  const uint64_t mantissa = g.next() & ((uint64_t{1} << kMantissaBits) - 1);
  const uint64_t sign = g.next() >> 63;
  return qor_checksum::from_bits<R>(
      static_cast<Bits>((sign << (sizeof(R) * 8 - 1)) | (exponent << kMantissaBits) | mantissa));
}

template <typename R>
R special(Xorshift& g) {
  if constexpr (sizeof(R) == 4)
    return qor_checksum::from_bits<R>(kSingleSpecials[g.next() % (sizeof kSingleSpecials / 4)]);
  else
    return qor_checksum::from_bits<R>(kDoubleSpecials[g.next() % (sizeof kDoubleSpecials / 8)]);
}

// Where a call's specials go among the ordinary values.
enum class Pattern { NONE, SINGLE, PAIR, SPARSE, DENSE };
constexpr int kPatternCount = 5;
const char* const kPatternNames[] = {"none", "single", "pair", "sparse", "dense"};

// Fills n elements of reals_per_element reals each: ordinary values, then
// specials by the pattern (in the real part, the imaginary part or both of
// a complex element).
template <typename R>
void fill(R* x, int n, int reals_per_element, Xorshift& g, Range focus, Pattern pattern) {
  for (int i = 0; i < n * reals_per_element; ++i) x[i] = ordinary<R>(g, focus);
  auto place = [&](int element) {
    if (reals_per_element == 1) {
      x[element] = special<R>(g);
      return;
    }
    const uint64_t part = g.next() % 3;
    if (part != 1) x[2 * element] = special<R>(g);
    if (part != 0) x[2 * element + 1] = special<R>(g);
  };
  switch (pattern) {
    case Pattern::NONE: break;
    case Pattern::SINGLE: place(static_cast<int>(g.next() % n)); break;
    case Pattern::PAIR: {
      const int first = static_cast<int>(g.next() % n);
      place(first);
      const bool adjacent = (g.next() & 1) != 0;
      place(adjacent ? (first + 1) % n : static_cast<int>(g.next() % n));
      break;
    }
    case Pattern::SPARSE:
      for (int i = 0; i < n; ++i)
        if (g.next() % 8 == 0) place(i);
      break;
    case Pattern::DENSE:
      for (int i = 0; i < n; ++i)
        if (g.next() % 2 == 0) place(i);
      break;
  }
}

// Exponents of Powx and coefficients of LinearFrac: some that kernels treat
// on paths of their own, then a drawn one.
constexpr double kScalarChoices[] = {2,    3,   -1,   0.5, -0.5, 1.0 / 3, 2.0 / 3, 0,   1, -2,
                                     1.5, 10, -0.0, 1e-3, 1e10, 1e300,  __builtin_inf(), -__builtin_inf(),
                                     __builtin_nan("")};
constexpr int kScalarChoiceCount = sizeof kScalarChoices / sizeof kScalarChoices[0];

double draw_scalar(Xorshift& g) {
  const uint64_t pick = g.next() % (kScalarChoiceCount + 4);
  if (pick < kScalarChoiceCount) return kScalarChoices[pick];
  if (pick == kScalarChoiceCount) return static_cast<double>(static_cast<int64_t>(g.next() % 41) - 20);
  return g.sign() * 8 * g.unit();
}

struct Scalars {
  double value_re[4] = {0, 0, 0, 0};  // exponent in [0] (with value_im[0]), or the four coefficients
  double value_im[4] = {0, 0, 0, 0};
};

// ---- Buffers ---------------------------------------------------------------------------------
// Four arrays (a, b, r, r2) per side, each with a 64-byte guard before and
// after the largest call at the largest offset. The master copy holds the
// inputs and the result arrays' prefill; both sides start from it.
constexpr size_t kGuard = 64;  // a multiple of every element size
constexpr size_t kBufferBytes = kGuard + (kMaxLength + 3) * 16 + kGuard;
enum { kA, kB, kR, kR2, kArrays };
const char* const kArrayNames[] = {"a", "b", "r", "r2"};

struct Buffers {
  alignas(64) unsigned char bytes[kArrays][kBufferBytes];
};
Buffers master, side[2];

// The bytes of each buffer a call of this length can reach, guards included.
size_t used_bytes(int length) { return kGuard + (static_cast<size_t>(length) + 3) * 16 + kGuard; }

// ---- One side's outcome, with the callback's reports ------------------------------------------
uint64_t hash_words(const void* data, size_t bytes, uint64_t h) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i + 8 <= bytes; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3u;
    h ^= h >> 29;
  }
  for (size_t i = bytes & ~size_t{7}; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001B3u;
  return h;
}

struct Report {
  int32_t status = 0;
  int32_t index = 0;
  uint64_t values[8] = {};  // arg1, arg2, res1, res2, then their imaginary parts, as bits
  uint64_t name_hash = 0;
  uint64_t array_hash = 0;  // both result arrays at callback time

  bool operator==(const Report&) const = default;
};

struct Outcome {
  uint32_t mxcsr = 0;
  int32_t status = 0;
  int error_number = 0;
  std::vector<Report> reports;
};

// What the callback records into during a call.
struct Recording {
  Outcome* outcome = nullptr;
  const void* result = nullptr;
  const void* result2 = nullptr;
  size_t result_bytes = 0;
  bool stop_report = false;
};
Recording recording;

int record_report(ZamErrorContext* context) {
  Report report;
  report.status = context->status;
  report.index = context->index;
  const double values[8] = {context->arg1,      context->arg2,      context->res1,      context->res2,
                            context->arg1_imag, context->arg2_imag, context->res1_imag, context->res2_imag};
  std::memcpy(report.values, values, sizeof values);
  report.name_hash = hash_words(context->name, sizeof context->name, static_cast<uint64_t>(context->name_length));
  uint64_t h = hash_words(recording.result, recording.result_bytes, 0xCBF29CE484222325u);
  if (recording.result2 != nullptr) h = hash_words(recording.result2, recording.result_bytes, h);
  report.array_hash = h;
  recording.outcome->reports.push_back(report);
  return recording.stop_report ? 1 : 0;
}

// ---- One call --------------------------------------------------------------------------------
// The arrays of a call as pointers into one side's buffers.
struct Pointers {
  void* array[kArrays];
};

// Where the result arrays sit: apart from the arguments, or on a or b.
enum class Placement { APART, ON_A, ON_B, SECOND_ON_A };
const char* const kPlacementNames[] = {"apart", "r on a", "r on b", "r2 on a"};

struct Call {
  const Family* family;
  int length;
  size_t offset[kArrays];  // in elements of each array's type
  Placement placement;
  const LibraryMode* mode;
  uint32_t caller_mxcsr;
  int32_t preset_status;
  int preset_errno;
  Pattern pattern;
  Scalars scalars;
};

// Element sizes of a family's arrays: a, b, r, r2.
void array_element_bytes(const Family& family, size_t bytes[kArrays]) {
  const size_t element = element_bytes(family.type);
  const size_t real = real_bytes(family.type);
  for (int i = 0; i < kArrays; ++i) bytes[i] = element;
  if (family.shape == Shape::TO_REAL) bytes[kR] = real;
  if (family.shape == Shape::FROM_REAL) bytes[kA] = real;
}

Pointers pointers_of(Buffers& buffers, const Call& call) {
  size_t bytes[kArrays];
  array_element_bytes(*call.family, bytes);
  Pointers p;
  for (int i = 0; i < kArrays; ++i) p.array[i] = buffers.bytes[i] + kGuard + call.offset[i] * bytes[i];
  if (call.placement == Placement::ON_A) p.array[kR] = p.array[kA];
  if (call.placement == Placement::ON_B) p.array[kR] = p.array[kB];
  if (call.placement == Placement::SECOND_ON_A) p.array[kR2] = p.array[kA];
  return p;
}

template <typename T, typename R>
T scalar_of(const Scalars& s, int i) {
  if constexpr (sizeof(T) == sizeof(R))
    return static_cast<T>(s.value_re[i]);
  else
    return T{static_cast<R>(s.value_re[i]), static_cast<R>(s.value_im[i])};
}

template <typename T, typename R>
void call_entry(Shape shape, void* entry, int32_t n, const Pointers& p, const Scalars& s) {
  const T* a = static_cast<const T*>(p.array[kA]);
  const T* b = static_cast<const T*>(p.array[kB]);
  T* r = static_cast<T*>(p.array[kR]);
  T* r2 = static_cast<T*>(p.array[kR2]);
  switch (shape) {
    case Shape::UNARY: reinterpret_cast<void (*)(int32_t, const T*, T*)>(entry)(n, a, r); return;
    case Shape::TO_REAL:
      reinterpret_cast<void (*)(int32_t, const T*, R*)>(entry)(n, a, static_cast<R*>(p.array[kR]));
      return;
    case Shape::FROM_REAL:
      reinterpret_cast<void (*)(int32_t, const R*, T*)>(entry)(n, static_cast<const R*>(p.array[kA]), r);
      return;
    case Shape::BINARY: reinterpret_cast<void (*)(int32_t, const T*, const T*, T*)>(entry)(n, a, b, r); return;
    case Shape::TWO_RESULTS: reinterpret_cast<void (*)(int32_t, const T*, T*, T*)>(entry)(n, a, r, r2); return;
    case Shape::SCALAR_EXPONENT:
      reinterpret_cast<void (*)(int32_t, const T*, T, T*)>(entry)(n, a, scalar_of<T, R>(s, 0), r);
      return;
    case Shape::LINEAR_FRACTION:
      reinterpret_cast<void (*)(int32_t, const T*, const T*, T, T, T, T, T*)>(entry)(
          n, a, b, scalar_of<T, R>(s, 0), scalar_of<T, R>(s, 1), scalar_of<T, R>(s, 2), scalar_of<T, R>(s, 3), r);
      return;
    default: return;  // pack and unpack are not called
  }
}

void call_typed(char type, Shape shape, void* entry, int32_t n, const Pointers& p, const Scalars& s) {
  switch (type) {
    case 's': call_entry<float, float>(shape, entry, n, p, s); return;
    case 'd': call_entry<double, double>(shape, entry, n, p, s); return;
    case 'c': call_entry<ComplexFloat, float>(shape, entry, n, p, s); return;
    default: call_entry<ComplexDouble, double>(shape, entry, n, p, s); return;
  }
}

// Runs one library's entry on its side's copy of the master buffers.
void run_side(const Library& library, void* entry, const Call& call, Buffers& buffers, Outcome& outcome) {
  const Family& family = *call.family;
  for (int array = 0; array < kArrays; ++array)
    std::memcpy(buffers.bytes[array], master.bytes[array], used_bytes(call.length));
  const Pointers p = pointers_of(buffers, call);
  size_t bytes[kArrays];
  array_element_bytes(family, bytes);

  outcome.reports.clear();
  recording.outcome = &outcome;
  recording.result = p.array[kR];
  recording.result2 = family.shape == Shape::TWO_RESULTS ? p.array[kR2] : nullptr;
  recording.result_bytes = static_cast<size_t>(call.length) * bytes[kR];
  recording.stop_report = call.mode->stop_report;

  library.set_callback(record_report);
  library.set_mode(call.mode->word);
  library.set_status(call.preset_status);
  *library.errno_location() = call.preset_errno;
  _mm_setcsr(call.caller_mxcsr);
  call_typed(family.type, family.shape, entry, call.length, p, call.scalars);
  outcome.mxcsr = _mm_getcsr();
  _mm_setcsr(kToolMxcsr);
  outcome.status = library.get_status();
  outcome.error_number = *library.errno_location();
  recording.outcome = nullptr;
}

// ---- Comparing the two outcomes --------------------------------------------------------------
struct Tally {
  uint64_t calls = 0;
  uint64_t elements = 0;
  uint64_t differences = 0;
  std::string first;  // the first difference in detail
};

std::string hex_element(const unsigned char* p, size_t bytes, size_t real) {
  std::string text;
  char word[24];
  for (size_t i = 0; i < bytes; i += real) {
    uint64_t bits = 0;
    std::memcpy(&bits, p + i, real);
    std::snprintf(word, sizeof word, real == 4 ? "%s0x%08" PRIx64 : "%s0x%016" PRIx64, i == 0 ? "" : ":", bits);
    text += word;
  }
  return text;
}

std::string describe_call(const Call& call, const char* slot) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%s %s mode 0x%x%s mxcsr 0x%04x length %d offsets a=%zu b=%zu r=%zu r2=%zu %s specials %s "
                "status before %d errno before %d",
                family_name(*call.family).c_str(), slot, call.mode->word, call.mode->stop_report ? " (stop)" : "",
                call.caller_mxcsr, call.length, call.offset[kA], call.offset[kB], call.offset[kR],
                call.offset[kR2], kPlacementNames[static_cast<int>(call.placement)],
                kPatternNames[static_cast<int>(call.pattern)], call.preset_status, call.preset_errno);
  std::string described = text;
  if (call.family->shape == Shape::SCALAR_EXPONENT || call.family->shape == Shape::LINEAR_FRACTION) {
    const int count = call.family->shape == Shape::SCALAR_EXPONENT ? 1 : 4;
    described += " scalars";
    for (int i = 0; i < count; ++i) {
      std::snprintf(text, sizeof text, " %a%+ai", call.scalars.value_re[i], call.scalars.value_im[i]);
      described += text;
    }
  }
  return described;
}

// The inputs at element index of the master copy (for a call in place, the
// argument the result overwrote).
std::string describe_inputs(const Call& call, long index) {
  const Family& family = *call.family;
  size_t bytes[kArrays];
  array_element_bytes(family, bytes);
  const Pointers p = pointers_of(master, call);
  const size_t real = real_bytes(family.type);
  std::string text;
  if (index < 0 || index >= call.length) return text;
  text = " a " + hex_element(static_cast<unsigned char*>(p.array[kA]) + index * bytes[kA], bytes[kA], real);
  if (family.shape == Shape::BINARY || family.shape == Shape::LINEAR_FRACTION)
    text += " b " + hex_element(static_cast<unsigned char*>(p.array[kB]) + index * bytes[kB], bytes[kB], real);
  return text;
}

// The fields in which two reports differ, with both values.
std::string describe_report_difference(const Report& x, const Report& y) {
  static const char* const kValueNames[8] = {"arg1",      "arg2",      "res1",      "res2",
                                             "arg1_imag", "arg2_imag", "res1_imag", "res2_imag"};
  std::string text;
  char item[96];
  if (x.status != y.status) {
    std::snprintf(item, sizeof item, " status A %d, B %d;", x.status, y.status);
    text += item;
  }
  if (x.index != y.index) {
    std::snprintf(item, sizeof item, " index A %d, B %d;", x.index, y.index);
    text += item;
  }
  for (int i = 0; i < 8; ++i) {
    if (x.values[i] == y.values[i]) continue;
    std::snprintf(item, sizeof item, " %s A 0x%016" PRIx64 ", B 0x%016" PRIx64 ";", kValueNames[i], x.values[i],
                  y.values[i]);
    text += item;
  }
  if (x.name_hash != y.name_hash) text += " name differs;";
  if (x.array_hash != y.array_hash) text += " result arrays at callback time differ;";
  return text;
}

void count_difference(Tally& tally, const std::string& detail) {
  if (tally.differences == 0) tally.first = detail;
  ++tally.differences;
}

void compare(const Call& call, const char* slot, const Outcome outcome[2], Tally& tally) {
  const Family& family = *call.family;
  size_t bytes[kArrays];
  array_element_bytes(family, bytes);
  const size_t real = real_bytes(family.type);
  // Every array's whole buffer, in elements counted from the array's start:
  // results, arguments (which a kernel must leave alone unless a result is
  // on them) and the guards around them.
  for (int array = 0; array < kArrays; ++array) {
    const unsigned char* x = side[0].bytes[array];
    const unsigned char* y = side[1].bytes[array];
    const size_t used = used_bytes(call.length);
    if (std::memcmp(x, y, used) == 0) continue;
    // The guard is a whole number of elements of any size, so element
    // boundaries from the buffer's start are those of the array.
    const size_t start = kGuard + call.offset[array] * bytes[array];
    for (size_t at = 0; at + bytes[array] <= used; at += bytes[array]) {
      if (std::memcmp(x + at, y + at, bytes[array]) == 0) continue;
      if (tally.differences != 0) {  // only the first is described
        ++tally.differences;
        continue;
      }
      const long index = (static_cast<long>(at) - static_cast<long>(start)) / static_cast<long>(bytes[array]);
      std::string detail = describe_call(call, slot) + ": array " + kArrayNames[array] + " element " +
                           std::to_string(index) + (index < 0 || index >= call.length ? " (outside the call)" : "") +
                           describe_inputs(call, index) + ", A " + hex_element(x + at, bytes[array], real) + ", B " +
                           hex_element(y + at, bytes[array], real);
      count_difference(tally, detail);
    }
  }

  char text[128];
  if (outcome[0].mxcsr != outcome[1].mxcsr) {
    std::snprintf(text, sizeof text, ": MXCSR after the call A 0x%04x, B 0x%04x", outcome[0].mxcsr, outcome[1].mxcsr);
    count_difference(tally, describe_call(call, slot) + text);
  }
  if (outcome[0].status != outcome[1].status) {
    std::snprintf(text, sizeof text, ": error status A %d, B %d", outcome[0].status, outcome[1].status);
    count_difference(tally, describe_call(call, slot) + text);
  }
  if (outcome[0].error_number != outcome[1].error_number) {
    std::snprintf(text, sizeof text, ": errno A %d, B %d", outcome[0].error_number, outcome[1].error_number);
    count_difference(tally, describe_call(call, slot) + text);
  }
  const std::vector<Report>& ra = outcome[0].reports;
  const std::vector<Report>& rb = outcome[1].reports;
  if (ra.size() != rb.size()) {
    std::snprintf(text, sizeof text, ": callback reports A %zu, B %zu", ra.size(), rb.size());
    count_difference(tally, describe_call(call, slot) + text);
  } else {
    for (size_t i = 0; i < ra.size(); ++i) {
      if (ra[i] == rb[i]) continue;
      if (tally.differences != 0) {
        ++tally.differences;
        continue;
      }
      std::snprintf(text, sizeof text, ": callback report %zu (index %d)", i, ra[i].index);
      const std::string detail = describe_call(call, slot) + text + describe_inputs(call, ra[i].index) + ":";
      count_difference(tally, detail + describe_report_difference(ra[i], rb[i]));
    }
  }
}

// ---- Drawing a call --------------------------------------------------------------------------
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

uint64_t seed_of(const Family& family, int slot, int round, int length, int k) {
  uint64_t h = hash_words(family.function, std::strlen(family.function), static_cast<uint64_t>(family.type));
  h = mix(h ^ static_cast<uint64_t>(slot));
  h = mix(h ^ static_cast<uint64_t>(round));
  h = mix(h ^ static_cast<uint64_t>(length));
  h = mix(h ^ static_cast<uint64_t>(k));
  return h | 1;  // a xorshift state must not be zero
}

int placements_of(Shape shape) {
  switch (shape) {
    case Shape::BINARY:
    case Shape::LINEAR_FRACTION:
    case Shape::TWO_RESULTS: return 3;
    case Shape::UNARY:
    case Shape::SCALAR_EXPONENT: return 2;
    default: return 1;  // the result's type differs from the argument's
  }
}

// Fills the master buffers for a call and draws its environment. The
// library mode and caller MXCSR go round their lists with the call count, so
// that every pair of them comes up within 30 calls.
Call draw_call(const Family& family, int length, uint64_t call_count, Xorshift& g) {
  Call call{};
  call.family = &family;
  call.length = length;
  for (int i = 0; i < kArrays; ++i) call.offset[i] = g.next() % 4;
  const int placement = static_cast<int>(g.next() % placements_of(family.shape));
  call.placement = placement == 0 ? Placement::APART
                   : placement == 1 ? Placement::ON_A
                   : family.shape == Shape::TWO_RESULTS ? Placement::SECOND_ON_A
                                                        : Placement::ON_B;
  call.caller_mxcsr = kCallerMxcsr[call_count % kCallerMxcsrCount];
  call.mode = &kLibraryModes[(call_count / kCallerMxcsrCount) % kLibraryModeCount];
  call.preset_status = g.next() % 4 == 0 ? ZAM_STATUS_SING : ZAM_STATUS_OK;
  call.preset_errno = g.next() % 4 == 0 ? 7 : 0;
  call.pattern = static_cast<Pattern>(g.next() % kPatternCount);
  for (int i = 0; i < 4; ++i) {
    call.scalars.value_re[i] = draw_scalar(g);
    call.scalars.value_im[i] = is_complex(family.type) && (g.next() & 1) != 0 ? draw_scalar(g) : 0.0;
  }

  // Every byte random first: guards, result prefill and unused space.
  for (int array = 0; array < kArrays; ++array) {
    for (size_t i = 0; i + 8 <= used_bytes(length); i += 8) {
      const uint64_t w = g.next();
      std::memcpy(master.bytes[array] + i, &w, 8);
    }
  }
  const Pointers p = pointers_of(master, call);
  const Range focus = focus_of(family);
  const int reals = is_complex(family.type) ? 2 : 1;
  const int a_reals = family.shape == Shape::FROM_REAL ? 1 : reals;
  // For two arguments the specials go into a, b or both.
  const uint64_t special_arrays = g.next() % 3;
  const Pattern pattern_a = special_arrays == 1 ? Pattern::NONE : call.pattern;
  const Pattern pattern_b = special_arrays == 0 ? Pattern::NONE : call.pattern;
  const bool two_arguments = family.shape == Shape::BINARY || family.shape == Shape::LINEAR_FRACTION;
  if (is_single(family.type)) {
    fill(static_cast<float*>(p.array[kA]), length, a_reals, g, focus, two_arguments ? pattern_a : call.pattern);
    if (two_arguments) fill(static_cast<float*>(p.array[kB]), length, reals, g, focus, pattern_b);
  } else {
    fill(static_cast<double*>(p.array[kA]), length, a_reals, g, focus, two_arguments ? pattern_a : call.pattern);
    if (two_arguments) fill(static_cast<double*>(p.array[kB]), length, reals, g, focus, pattern_b);
  }
  return call;
}

// ---- The sweep -------------------------------------------------------------------------------
bool selected(const Family& family, const std::string& filter) {
  if (filter == "all") return true;
  const std::string full = family_name(family);
  size_t start = 0;
  while (start <= filter.size()) {
    size_t end = filter.find(',', start);
    if (end == std::string::npos) end = filter.size();
    const std::string name = filter.substr(start, end - start);
    if (name == full || name == family.function) return true;
    start = end + 1;
  }
  return false;
}

// Runs one family's slot in both libraries; returns its tally.
Tally run_slot(const Library library[2], const Family& family, int slot, int rounds) {
  Tally tally;
  const std::string name = entry_name(family, kSlots[slot]);
  void* entry[2];
  for (int s = 0; s < 2; ++s) entry[s] = dlsym(library[s].handle, name.c_str());
  if (entry[0] == nullptr || entry[1] == nullptr) {
    if (entry[0] != entry[1])
      count_difference(tally, name + (entry[0] == nullptr ? " missing in A" : " missing in B"));
    return tally;
  }
  Outcome outcome[2];
  uint64_t call_count = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int length : kLengths) {
      const int calls = length <= 33 ? kShortCalls : kLongCalls;
      for (int k = 0; k < calls; ++k) {
        Xorshift g{seed_of(family, slot, round, length, k)};
        const Call call = draw_call(family, length, call_count++, g);
        for (int s = 0; s < 2; ++s) run_side(library[s], entry[s], call, side[s], outcome[s]);
        compare(call, kSlots[slot].name, outcome, tally);
        ++tally.calls;
        tally.elements += static_cast<uint64_t>(length);
      }
    }
  }
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: %s DIR_A DIR_B [FAMILY_FILTER|all] [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string filter = argc > 3 ? argv[3] : "all";
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 1;
  if (rounds < 1) {
    std::fprintf(stderr, "ROUNDS must be a positive count\n");
    return 2;
  }
  Library library[2];
  if (!load(library[0], argv[1], 0) || !load(library[1], argv[2], 1)) return 2;

  uint64_t calls = 0, elements = 0, differences = 0;
  int families = 0;
  for (const Family& family : kFamilies) {
    if (is_pack(family.shape) || !selected(family, filter)) continue;
    ++families;
    for (int slot = 0; slot < 3; ++slot) {
      const Tally tally = run_slot(library, family, slot, rounds);
      std::printf("%-14s %s: %" PRIu64 " calls, %" PRIu64 " elements, %" PRIu64 " differences\n",
                  family_name(family).c_str(), kSlots[slot].name, tally.calls, tally.elements, tally.differences);
      if (tally.differences != 0) std::printf("  first difference: %s\n", tally.first.c_str());
      std::fflush(stdout);
      calls += tally.calls;
      elements += tally.elements;
      differences += tally.differences;
    }
  }
  if (families == 0) {
    std::fprintf(stderr, "no family matches %s\n", filter.c_str());
    return 2;
  }
  std::printf("%" PRIu64 " calls, %" PRIu64 " elements, %" PRIu64 " differences\n", calls, elements, differences);
  return differences == 0 ? 0 : 1;
}
