// What every section of the checksum shares: a 64-bit digest of bytes
// (FNV-1a over 64-bit words), the threading table of the run, and the printer of entry lines.
//
// One line per entry:
//   <name>  <digest of the output bits>  <statuses>
// names are words separated by single spaces (section first); the statuses
// are the returned codes in order, or, for the vector-math kernels, a digest
// of every report and the count of reports. Two builds compute the same when
// their outputs are identical (diff).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "qor_threading.h"

namespace qor_checksum {

class Digest {
 public:
  // Eight bytes a step (FNV-1a on 64-bit words), the rest byte by byte.
  void add(const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      state_ ^= word;
      state_ *= 0x100000001b3ull;
    }
    for (; i < bytes; ++i) {
      state_ ^= p[i];
      state_ *= 0x100000001b3ull;
    }
  }
  template <typename T>
  void add_value(const T& value) {
    add(&value, sizeof value);
  }
  // long double occupies 16 bytes of which the x87 format uses 10.
  void add_long_double(long double value) { add(&value, 10); }
  template <typename T>
  void add_array(const T* data, size_t count) {
    add(data, count * sizeof(T));
  }
  template <typename Vector>
  void add_vector(const Vector& v) {
    add_array(v.data(), v.size());
  }
  uint64_t value() const { return state_; }

 private:
  uint64_t state_ = 0xcbf29ce484222325ull;
};

// The threading table every threaded entry receives: the one-thread table,
// a pool (--threads N), or the one-thread table answering N for the thread
// count (--sequential N: the same split of the work as a pool of N, run on
// the calling thread).
const ThreadingServiceTable* threading();

// Every array handed to the library starts `offset` bytes past a 64-byte
// boundary (0 unless --offset says otherwise, rounded to the element's own
// alignment), so that results that depend on the alignment of the caller's
// arrays are the same in every run.
size_t buffer_offset();
void* allocate_buffer(size_t bytes, size_t alignment);
void free_buffer(void* p);
template <typename T>
struct AlignedAllocator {
  using value_type = T;
  AlignedAllocator() = default;
  template <typename U>
  AlignedAllocator(const AlignedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(allocate_buffer(n * sizeof(T), alignof(T))); }
  void deallocate(T* p, size_t) { free_buffer(p); }
  template <typename U>
  bool operator==(const AlignedAllocator<U>&) const {
    return true;
  }
};
template <typename T>
using Buffer = std::vector<T, AlignedAllocator<T>>;
template <typename T>
Buffer<T> buffer_of(const std::vector<T>& v) {
  return Buffer<T>(v.begin(), v.end());
}

// The filter of the run (--only PREFIX): whether an entry of this name runs.
bool selected(const std::string& name);

// Prints one line; statuses are printed as given.
void print_line(const std::string& name, const Digest& results, const std::string& statuses);

// Statuses as text: "0", "0,-4001", ...
class Statuses {
 public:
  void add(int64_t status) {
    if (!text_.empty()) text_ += ',';
    text_ += std::to_string(status);
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Joins words, numbers (%g for reals) and strings into one string.
inline void append(std::string& s, const std::string& part) { s += part; }
inline void append(std::string& s, const char* part) { s += part; }
template <typename T>
  requires std::is_arithmetic_v<T>
inline void append(std::string& s, T value) {
  if constexpr (std::is_integral_v<T>) {
    s += std::to_string(value);
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    s += text;
  }
}
template <typename... Parts>
std::string cat(const Parts&... parts) {
  std::string s;
  (append(s, parts), ...);
  return s;
}

// The sections, in the order they print.
void run_vm();
void run_rng();
void run_conv();
void run_sigproc();
void run_ss();
void run_datafit();

}  // namespace qor_checksum
