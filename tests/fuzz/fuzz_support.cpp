#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "tools/checksum/xorshift.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QOR_FUZZ_ASAN 1
#endif
#if defined(QOR_FUZZ_ASAN)
// The sanitizer runtime's count of the bytes its allocator holds for the
// program (declared here: not every compiler installs its header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qor_fuzz {

// ---- Input ----------------------------------------------------------------------------------
uint16_t Input::u16() {
  const uint16_t lo = byte();
  return static_cast<uint16_t>(lo | byte() << 8);
}
uint32_t Input::u32() {
  const uint32_t lo = u16();
  return lo | static_cast<uint32_t>(u16()) << 16;
}
uint64_t Input::u64() {
  const uint64_t lo = u32();
  return lo | static_cast<uint64_t>(u32()) << 32;
}
uint64_t Input::below(uint64_t n) {
  if (n <= 1) return 0;
  if (n <= 256) return byte() % n;
  if (n <= 65536) return u16() % n;
  return u64() % n;
}

// real(): one byte chooses; below the table size it is the table's entry,
// 255 reads raw bits, anything else a table entry modulo the size.
double Input::real() {
  const uint8_t choice = byte();
  if (choice == 255) {
    const uint64_t bits = u64();
    double x;
    std::memcpy(&x, &bits, 8);
    return x;
  }
  return kSpecialDoubles[choice % kSpecialDoubleCount];
}
float Input::real_float() {
  const uint8_t choice = byte();
  if (choice == 255) {
    const uint32_t bits = u32();
    float x;
    std::memcpy(&x, &bits, 4);
    return x;
  }
  return kSpecialFloats[choice % kSpecialFloatCount];
}
int64_t Input::count() { return kCounts[below(kCountCount)]; }

Encoder& Encoder::u16(uint16_t v) { return byte(static_cast<uint8_t>(v)).byte(static_cast<uint8_t>(v >> 8)); }
Encoder& Encoder::u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
Encoder& Encoder::u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
Encoder& Encoder::below(uint64_t n, uint64_t choice) {
  if (n <= 1) return *this;
  if (n <= 256) return byte(static_cast<uint8_t>(choice));
  if (n <= 65536) return u16(static_cast<uint16_t>(choice));
  return u64(choice);
}
Encoder& Encoder::real_index(size_t index) { return byte(static_cast<uint8_t>(index)); }
Encoder& Encoder::real_bits(uint64_t bits) { return byte(255).u64(bits); }
Encoder& Encoder::count_index(size_t index) { return below(kCountCount, index); }

// ---- Tables ---------------------------------------------------------------------------------
namespace {
double from_bits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, 8);
  return x;
}
float from_bits32(uint32_t bits) {
  float x;
  std::memcpy(&x, &bits, 4);
  return x;
}
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();
}  // namespace

const double kSpecialDoubles[] = {
    0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 3.0, -0.0, 10.0, 0.1, -0.1, 100.0, 1e-5,
    // Subnormals and the normal range's edges.
    from_bits(1), -from_bits(1), from_bits(0x000fffffffffffffull), 0x1p-1022, -0x1p-1022,
    std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e-300, 1e300,
    -1e300, 1e-30, 1e30, 0x1p-1074 * 3,
    // Single-precision edges.
    0x1p-149, 0x1p-126, 3.4028234663852886e38, 3.4028235677973366e38, -3.4028234663852886e38,
    // Around 1.
    1.0 + 0x1p-52, 1.0 - 0x1p-53, -1.0 - 0x1p-52, -1.0 + 0x1p-53, 0.99999999, 1.00000001,
    // Exponential and logarithm paths.
    709.782712893384, 709.7827128933841, -708.3964185322641, -745.1332191019411,
    -745.1332191019412, 88.72283935546875, 88.7228470, -87.33654785156250, -103.97208, -104.0,
    0.6931471805599453, 1e-10, 1e10, 7.0e-17, -0.6931471805599453,
    // Trigonometric reductions.
    0.7853981633974483, 1.5707963267948966, 3.141592653589793, 6.283185307179586, -1.5707963267948966,
    12800.0, 12800.5, 65536.0, 105414350.0, 1e6, 1e15, 1e22, 2.0e22, 0x1p52, 0x1p53, 0x1p63,
    0x1p31, -0x1p31, 0x1p31 - 1, 4294967296.0, 1e100, -1e100, 5e-324 * 7,
    // Gamma and error-function paths.
    171.6243769563027, 171.62437695630273, 0.25, -0.25, 6.0, 26.5, 27.3, -170.5, -171.5,
    1e-20, 2.5, -2.5, 5.9, -6.0,
    // Infinities and NaNs.
    kInf, -kInf, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::signaling_NaN(), from_bits(0x7ff8000000000123ull),
    from_bits(0xfff4000000000001ull),
};
const size_t kSpecialDoubleCount = sizeof(kSpecialDoubles) / sizeof(kSpecialDoubles[0]);

const float kSpecialFloats[] = {
    0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 2.0f, -2.0f, 3.0f, -0.0f, 10.0f, 0.1f, -0.1f, 100.0f, 1e-5f,
    from_bits32(1), -from_bits32(1), from_bits32(0x007fffff), 0x1p-126f, -0x1p-126f,
    std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1e-30f, 1e30f,
    -1e30f, 1e-38f, 1e38f, from_bits32(3),
    1.0f + 0x1p-23f, 1.0f - 0x1p-24f, -1.0f - 0x1p-23f, -1.0f + 0x1p-24f, 0.9999999f, 1.0000001f,
    88.72283935546875f, 88.7228470f, -87.33654785156250f, -103.97208f, -104.0f, 89.0f, -88.0f,
    0.6931471805599453f, 1e-10f, 1e10f, -0.6931471805599453f,
    0.7853981633974483f, 1.5707963267948966f, 3.141592653589793f, 6.283185307179586f,
    -1.5707963267948966f, 12800.0f, 12800.5f, 65536.0f, 105414350.0f, 1e6f, 1e15f, 1e22f,
    0x1p23f, 0x1p24f, 0x1p31f, -0x1p31f, 4294967296.0f, 8388607.5f,
    35.04f, 35.05f, 0.25f, -0.25f, 6.0f, 10.0f, -33.5f, -34.5f, 1e-20f, 2.5f, -2.5f, 3.9f, -6.0f,
    kInfF, -kInfF, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::signaling_NaN(), from_bits32(0x7fc00123u), from_bits32(0xffa00001u),
};
const size_t kSpecialFloatCount = sizeof(kSpecialFloats) / sizeof(kSpecialFloats[0]);

const int64_t kCounts[] = {1,   2,   3,   4,   5,   6,   7,    8,    9,    10,   11,   12,  13,
                           14,  15,  16,  17,  19,  23,  24,   25,   31,   32,   33,   47,  48,
                           49,  63,  64,  65,  100, 127, 128,  129,  255,  256,  257,  511, 512,
                           513, 999, 1000, 1023, 1024, 1025, 2047, 2048, 2049, 4095, 4096, 4097};
const size_t kCountCount = sizeof(kCounts) / sizeof(kCounts[0]);

const int64_t kIntegers[] = {0,
                             1,
                             -1,
                             2,
                             3,
                             4,
                             5,
                             7,
                             8,
                             10,
                             16,
                             17,
                             100,
                             1000,
                             -2,
                             -5,
                             -100,
                             65535,
                             65536,
                             0x7fffffff,
                             -0x7fffffffll - 1,
                             0x80000000ll,
                             0xffffffffll,
                             0x100000000ll,
                             0x100000005ll,
                             std::numeric_limits<int64_t>::max(),
                             std::numeric_limits<int64_t>::min(),
                             0x7fffffffffffll};
const size_t kIntegerCount = sizeof(kIntegers) / sizeof(kIntegers[0]);

// ---- Filling arrays ---------------------------------------------------------------------------
namespace {

using qor_checksum::Xorshift;

// A value of random sign and a magnitude spread over the whole exponent
// range of the type, with a bias towards small exponents.
double random_double(Xorshift& g) {
  const uint64_t bits = g.next();
  const int kind = static_cast<int>(bits & 7);
  if (kind == 0) return kSpecialDoubles[(bits >> 8) % kSpecialDoubleCount];
  if (kind == 1) return from_bits(g.next());
  const double mantissa = 1.0 + static_cast<double>((bits >> 11) & 0xfffff) * 0x1p-20;
  const int exponent = kind < 5 ? static_cast<int>((bits >> 40) % 41) - 20
                                : static_cast<int>((bits >> 40) % 2045) - 1022;
  const double x = std::ldexp(mantissa, exponent);
  return (bits >> 63) != 0 ? -x : x;
}
float random_float(Xorshift& g) {
  const uint64_t bits = g.next();
  const int kind = static_cast<int>(bits & 7);
  if (kind == 0) return kSpecialFloats[(bits >> 8) % kSpecialFloatCount];
  if (kind == 1) return from_bits32(static_cast<uint32_t>(g.next()));
  const float mantissa = 1.0f + static_cast<float>((bits >> 11) & 0xfff) * 0x1p-12f;
  const int exponent = kind < 5 ? static_cast<int>((bits >> 40) % 21) - 10
                                : static_cast<int>((bits >> 40) % 253) - 126;
  const float x = std::ldexp(mantissa, exponent);
  return (bits >> 63) != 0 ? -x : x;
}

template <typename T, typename FromInput, typename Random>
void fill(Input& in, T* out, size_t n, FromInput from_input, Random random) {
  const uint8_t recipe = in.byte();
  Xorshift g{0x9e3779b97f4a7c15ull ^ (static_cast<uint64_t>(recipe) << 32)};
  switch (recipe % 4) {
    case 0:  // element by element from the input, then random
      for (size_t i = 0; i < n; ++i) {
        if (in.exhausted()) {
          out[i] = random(g);
        } else {
          out[i] = from_input(in);
          g.x ^= static_cast<uint64_t>(i + 1) * 0x2545f4914f6cdd1dull;
        }
      }
      return;
    case 1: {  // one value everywhere
      const T value = from_input(in);
      for (size_t i = 0; i < n; ++i) out[i] = value;
      return;
    }
    case 2: {  // one value with a few others at chosen places
      const T value = from_input(in);
      for (size_t i = 0; i < n; ++i) out[i] = value;
      const int others = in.byte() % 8;
      for (int k = 0; k < others && n > 0; ++k) {
        const size_t at = in.u16() % n;
        out[at] = from_input(in);
      }
      return;
    }
    default:  // random values from a seed in the input
      g.x ^= in.u32() | 1;
      for (size_t i = 0; i < n; ++i) out[i] = random(g);
      return;
  }
}

}  // namespace

void fill_doubles(Input& in, double* out, size_t n) {
  fill(in, out, n, [](Input& i) { return i.real(); }, random_double);
}
void fill_floats(Input& in, float* out, size_t n) {
  fill(in, out, n, [](Input& i) { return i.real_float(); }, random_float);
}

// ---- Guarded memory -------------------------------------------------------------------------------
namespace {

size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Released regions, for reuse by blocks of the same page count. A fixed
// table, so that keeping and reusing regions never touches the heap (the
// heap must look the same after every run of an input).
struct Pooled {
  size_t pages;
  void* region;
};
constexpr size_t kPooledRegions = 64;
std::mutex& pool_mutex() {
  static std::mutex m;
  return m;
}
Pooled pool[kPooledRegions];

void* map_region(size_t pages) {
  const size_t page = page_size();
  void* region = mmap(nullptr, (pages + 2) * page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) {
    std::fprintf(stderr, "guarded buffer: mmap of %zu pages failed\n", pages + 2);
    std::abort();
  }
  auto* bytes = static_cast<uint8_t*>(region);
  mprotect(bytes, page, PROT_NONE);
  mprotect(bytes + (pages + 1) * page, page, PROT_NONE);
  return region;
}

}  // namespace

GuardedBuffer& GuardedBuffer::operator=(GuardedBuffer&& other) noexcept {
  if (this != &other) {
    release();
    region_ = other.region_;
    pages_ = other.pages_;
    data_ = other.data_;
    bytes_ = other.bytes_;
    read_only_ = other.read_only_;
    other.read_only_ = false;
    other.region_ = nullptr;
    other.pages_ = 0;
    other.data_ = nullptr;
    other.bytes_ = 0;
  }
  return *this;
}

void GuardedBuffer::reset(size_t bytes, bool front) {
  const size_t page = page_size();
  const size_t pages = std::max<size_t>(1, (bytes + page - 1) / page);
  set_read_only(false);
  if (region_ == nullptr || pages_ != pages) {
    release();
    {
      std::lock_guard<std::mutex> lock(pool_mutex());
      for (Pooled& slot : pool)
        if (slot.region != nullptr && slot.pages == pages) {
          region_ = slot.region;
          slot.region = nullptr;
          break;
        }
    }
    if (region_ == nullptr) region_ = map_region(pages);
    pages_ = pages;
  }
  auto* usable = static_cast<uint8_t*>(region_) + page;
  data_ = front ? usable : usable + pages * page - bytes;
  bytes_ = bytes;
  // Reused regions hold what their last user left: start every block alike,
  // so that a call that leaves part of it alone leaves the same bytes in
  // every run.
  std::memset(data_, 0xA5, bytes_);
}

void GuardedBuffer::set_read_only(bool read_only) {
  if (region_ == nullptr || read_only == read_only_) return;
  mprotect(static_cast<uint8_t*>(region_) + page_size(), pages_ * page_size(),
           read_only ? PROT_READ : PROT_READ | PROT_WRITE);
  read_only_ = read_only;
}

void GuardedBuffer::release() {
  if (region_ == nullptr) return;
  set_read_only(false);
  bool kept = false;
  {
    std::lock_guard<std::mutex> lock(pool_mutex());
    for (Pooled& slot : pool)
      if (slot.region == nullptr) {
        slot = {pages_, region_};
        kept = true;
        break;
      }
  }
  if (!kept) munmap(region_, (pages_ + 2) * page_size());
  region_ = nullptr;
  pages_ = 0;
  data_ = nullptr;
  bytes_ = 0;
}

// ---- Watchdog -------------------------------------------------------------------------------------
namespace {

struct Watchdog {
  std::mutex mutex;
  std::condition_variable changed;
  bool armed = false;
  std::chrono::steady_clock::time_point deadline;
  double seconds = 0;
  char what[512] = {};

  bool running = false;

  // The thread is waiting when the constructor returns, so that whatever it
  // allocates for itself is allocated before the first input runs.
  Watchdog() {
    std::thread([this] { watch(); }).detach();
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return running; });
  }
  void watch() {
    std::unique_lock<std::mutex> lock(mutex);
    running = true;
    changed.notify_all();
    for (;;) {
      if (!armed) {
        changed.wait(lock);
        continue;
      }
      if (changed.wait_until(lock, deadline) == std::cv_status::timeout && armed &&
          std::chrono::steady_clock::now() >= deadline) {
        std::fprintf(stderr, "fuzzing: a call did not return within %.0f s: %s\n", seconds, what);
        std::fflush(stderr);
        std::abort();
      }
    }
  }
};

Watchdog& watchdog() {
  static auto* dog = new Watchdog();
  return *dog;
}

}  // namespace

WatchdogScope::WatchdogScope(const std::string& what, double seconds) {
  Watchdog& dog = watchdog();
  std::lock_guard<std::mutex> lock(dog.mutex);
  std::snprintf(dog.what, sizeof dog.what, "%s", what.c_str());
  dog.seconds = seconds;
  dog.deadline = std::chrono::steady_clock::now() +
                 std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
  dog.armed = true;
  dog.changed.notify_all();
}

WatchdogScope::~WatchdogScope() {
  Watchdog& dog = watchdog();
  std::lock_guard<std::mutex> lock(dog.mutex);
  dog.armed = false;
  dog.changed.notify_all();
}

// ---- Memory ---------------------------------------------------------------------------------------
// Without a sanitizer the programs that link this file count the heap
// themselves: malloc and its relatives are defined here, over the C
// library's own entry points, and keep the usable bytes of every live block
// (the C library's statistics count blocks held in its per-thread caches as
// in use, so they cannot tell a leak from a cache). Every shared object of
// the process, the library and its siblings included, allocates through them.
#if !defined(QOR_FUZZ_ASAN)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<int64_t> live_bytes{0};
void* counted(void* block) {
  if (block != nullptr) live_bytes.fetch_add(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  return block;
}
void uncount(void* block) {
  if (block != nullptr) live_bytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t size) { return counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }
void free(void* block) {
  uncount(block);
  __libc_free(block);
}
void* realloc(void* block, size_t size) {
  if (block == nullptr) return counted(__libc_malloc(size));
  const int64_t before = static_cast<int64_t>(malloc_usable_size(block));
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr && size != 0) return nullptr;  // the old block stays
  live_bytes.fetch_sub(before, std::memory_order_relaxed);
  return counted(moved);
}
void* memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
int posix_memalign(void** block, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = counted(__libc_memalign(alignment, size));
  if (p == nullptr) return ENOMEM;
  *block = p;
  return 0;
}
void* valloc(size_t size) { return counted(__libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size)); }
}
#endif

size_t heap_in_use() {
#if defined(QOR_FUZZ_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  return static_cast<size_t>(live_bytes.load(std::memory_order_relaxed));
#endif
}

// ---- Floating-point environment -------------------------------------------------------------------
uint32_t mxcsr() { return _mm_getcsr(); }
void set_mxcsr(uint32_t value) { _mm_setcsr(value); }
uint16_t x87_control() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void set_x87_control(uint16_t value) { __asm__ volatile("fldcw %0" : : "m"(value)); }

// ---- Messages ------------------------------------------------------------------------------------
std::string format(const char* pattern, ...) {
  char text[1024];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

bool verbose() {
  static const bool on = std::getenv("QOR_FUZZ_VERBOSE") != nullptr;
  return on;
}

bool strict() {
  static const bool on = std::getenv("QOR_FUZZ_STRICT") != nullptr;
  return on;
}

void trace(const char* pattern, ...) {
  if (!verbose()) return;
  va_list args;
  va_start(args, pattern);
  std::vfprintf(stderr, pattern, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// ---- Digest ---------------------------------------------------------------------------------------
void Digest::add(const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) {
    hash_ ^= p[i];
    hash_ *= 0x100000001b3ull;
  }
}

// ---- Running an input -----------------------------------------------------------------------------
std::string run_checked(const Target& target, const uint8_t* data, size_t size) {
  watchdog();
  const uint32_t csr = mxcsr();
  const uint16_t cw = x87_control();
  Digest first;
  std::string problem = target.run_one(data, size, &first);
  if (!problem.empty()) return problem;
  const size_t heap = heap_in_use();
  Digest second;
  problem = target.run_one(data, size, &second);
  if (!problem.empty()) return format("second run: %s", problem.c_str());
  const size_t heap_after = heap_in_use();
  trace("heap after the first run %zu, after the second %zu", heap, heap_after);
  if (verbose()) {
    // A third run tells a leak of every run from memory that only the second kept.
    Digest third;
    target.run_one(data, size, &third);
    trace("heap after a third run %zu", heap_in_use());
  }
  if (first.value() != second.value()) return "two runs of one input observed different results";
  if (heap_after > heap) {
    // Another thread of the process (the fuzzer's own memory watch) may hold
    // a block for a moment: a leak is a growth that every further run repeats.
    size_t last = heap_after;
    int grew = 0;
    for (int k = 0; k < 2; ++k) {
      Digest again;
      target.run_one(data, size, &again);
      const size_t now = heap_in_use();
      grew += now > last ? 1 : 0;
      last = now;
    }
    if (grew == 2) return format("every run leaves heap behind: %zu bytes after the second run", heap_after - heap);
  }
  if ((mxcsr() & ~0x3fu) != (csr & ~0x3fu) || x87_control() != cw)
    return "a run left the floating-point control words changed";
  return "";
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> read_corpus(const std::string& folder) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = folder + "/" + entry->d_name;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) continue;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    files.emplace_back(entry->d_name, std::move(bytes));
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace qor_fuzz
