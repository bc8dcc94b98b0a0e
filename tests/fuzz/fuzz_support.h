// What every fuzzing target of the library shares:
// - Input, which reads an input as a sequence of choices, and Encoder, which
//   writes the bytes that make Input read given choices (for seed inputs);
// - the tables of argument values the targets choose from (counts, reals with
//   every kind of special value, 32- and 64-bit integers with their edges);
// - GuardedBuffer, a block that ends at (or starts after) an inaccessible
//   page, so that a write or read past an output is a fault at once;
// - WatchdogScope, which ends the process with the call's description when a
//   call does not return within its limit;
// - heap_in_use(), for checking that calls leave no memory behind;
// - the floating-point control words a call must give back;
// - Target, the record of a target's body, and run_checked(), which runs an
//   input twice and checks that both runs saw the same and that the second
//   left the heap as it found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qor_fuzz {

// ---- Reading an input as choices --------------------------------------------------
// Bytes past the end read as 0, so every input is a complete program: the
// first choice of every table is its plainest value.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool exhausted() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : static_cast<uint8_t>((at_++, 0)); }
  uint16_t u16();
  uint32_t u32();
  uint64_t u64();
  // A choice in [0, n), n >= 1: one byte when n <= 256, two when n <= 65536,
  // else eight, taken modulo n.
  uint64_t below(uint64_t n);
  bool flag() { return (byte() & 1) != 0; }
  template <typename T, size_t N>
  const T& pick(const T (&table)[N]) {
    return table[below(N)];
  }
  // Reals: a value of the special-value table, or raw bits.
  double real();
  float real_float();
  // A count from kCounts (mostly small, all edges of the vector blocks).
  int64_t count();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Writes the bytes that make Input return the given choices, in order.
class Encoder {
 public:
  Encoder& byte(uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  Encoder& u16(uint16_t v);
  Encoder& u32(uint32_t v);
  Encoder& u64(uint64_t v);
  Encoder& below(uint64_t n, uint64_t choice);
  Encoder& flag(bool f) { return byte(f ? 1 : 0); }
  // The index of the value in the special-value tables (real() reads it).
  Encoder& real_index(size_t index);
  Encoder& real_bits(uint64_t bits);
  Encoder& count_index(size_t index);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// ---- Argument tables -----------------------------------------------------------------
// Reals: zeros, subnormals, the edges of the normal range in both precisions,
// small integers and fractions, the thresholds where exponentials and
// logarithms change path, the reduction bounds of the trigonometric kernels,
// huge values, infinities and NaNs (quiet, signalling, with payloads).
extern const double kSpecialDoubles[];
extern const size_t kSpecialDoubleCount;
extern const float kSpecialFloats[];
extern const size_t kSpecialFloatCount;
// Counts: every size around the vector blocks (1 to 17, 31 to 33, ... 4097).
extern const int64_t kCounts[];
extern const size_t kCountCount;
// Integers of either width with their edges: 0, +-1, small values, 2^31 - 1,
// -2^31, 2^32, 2^63 - 1, -2^63.
extern const int64_t kIntegers[];
extern const size_t kIntegerCount;

// Fills n reals from the input: element by element from the table or raw
// bits, a constant, or values of random magnitude and sign, as the input's
// first byte chooses. Once the input is used up the values continue from a
// generator seeded by what was read, so long arrays cost few bytes.
void fill_doubles(Input& in, double* out, size_t n);
void fill_floats(Input& in, float* out, size_t n);

// ---- Guarded memory ---------------------------------------------------------------------
// A block of `bytes` bytes that ends exactly where an inaccessible page
// starts (front: starts right where one ends), so that an access one byte
// beyond it faults. Zero bytes give a pointer at the guard page itself.
// Blocks come from mmap and are reused by later blocks of the same size.
class GuardedBuffer {
 public:
  GuardedBuffer() = default;
  GuardedBuffer(size_t bytes, bool front) { reset(bytes, front); }
  ~GuardedBuffer() { release(); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  GuardedBuffer(GuardedBuffer&& other) noexcept { *this = std::move(other); }
  GuardedBuffer& operator=(GuardedBuffer&& other) noexcept;

  // Makes the block `bytes` long, every byte 0xA5, and places it.
  void reset(size_t bytes, bool front);
  void release();
  // Makes the block read-only, so that a write into an input faults too, or
  // writable again.
  void set_read_only(bool read_only);
  void* data() const { return data_; }
  size_t bytes() const { return bytes_; }
  template <typename T>
  T* as() const {
    return static_cast<T*>(data_);
  }

 private:
  void* region_ = nullptr;
  size_t pages_ = 0;  // usable pages between the two guard pages
  void* data_ = nullptr;
  size_t bytes_ = 0;
  bool read_only_ = false;
};

// ---- Time limit --------------------------------------------------------------------------
// While a scope lives, a watchdog thread waits for it to end; when it does
// not end within `seconds`, the watchdog prints "did not return within ..."
// with the description and aborts the process (libFuzzer then keeps the
// input). Scopes do not nest.
inline constexpr double kCallSeconds = 10.0;
class WatchdogScope {
 public:
  explicit WatchdogScope(const std::string& what, double seconds = kCallSeconds);
  ~WatchdogScope();
  WatchdogScope(const WatchdogScope&) = delete;
  WatchdogScope& operator=(const WatchdogScope&) = delete;
};

// ---- Memory --------------------------------------------------------------------------------
// Bytes of heap in use: the sanitizer allocator's count under
// AddressSanitizer, else the C library's.
size_t heap_in_use();

// ---- Floating-point environment -------------------------------------------------------------
uint32_t mxcsr();
void set_mxcsr(uint32_t value);
uint16_t x87_control();
void set_x87_control(uint16_t value);

// ---- Messages -----------------------------------------------------------------------------
// printf into a string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// With QOR_FUZZ_VERBOSE set in the environment, bodies print every call
// they make (and what it returned) to standard error, to follow a finding.
bool verbose();
void trace(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// ---- Open findings -----------------------------------------------------------------------
// Bodies step around faults they found that are not fixed yet, each in one
// marked place, so that fuzzing goes on past them. With QOR_FUZZ_STRICT set
// in the environment they take no such step (to check a fix).
bool strict();

// ---- Digests ----------------------------------------------------------------------------------
// What a run observed (statuses, results), folded into 64 bits.
class Digest {
 public:
  void add(const void* data, size_t bytes);
  template <typename T>
  void add_value(const T& value) {
    add(&value, sizeof value);
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// ---- Targets ----------------------------------------------------------------------------------
struct Target {
  const char* name;
  // Called once before the first input.
  void (*setup)();
  // Runs one input; returns what went wrong (empty when nothing) and folds
  // what it observed into the digest. A run creates everything it uses and
  // releases it again, so that two runs of one input observe the same.
  std::string (*run_one)(const uint8_t* data, size_t size, Digest* digest);
  // Seed inputs by name (the committed corpus is made from them).
  std::vector<std::pair<std::string, std::vector<uint8_t>>> (*seeds)();
};

// The target a fuzzing program or replay test is built with (each body
// defines it).
const Target& target();

// Runs the input twice: returns the first run's problem, or a problem when
// the two runs observed different things or the second left heap memory
// behind it.
std::string run_checked(const Target& target, const uint8_t* data, size_t size);

// The files of a corpus folder, by name, in name order.
std::vector<std::pair<std::string, std::vector<uint8_t>>> read_corpus(const std::string& folder);

}  // namespace qor_fuzz
