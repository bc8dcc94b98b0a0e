// Least-significant-digit radix sort of doubles and floats on their bit
// patterns.
//
// A key is the element's bits with the sign bit set when it was clear and
// every bit inverted when it was set, so that unsigned order is numeric order
// (negative NaNs first, positive NaNs last); the inverse transform restores the
// exact bits. One pass over the data turns every element into its key and
// counts all of its digits (11, 11, 10 bits per 32-bit word); then one stable
// distribution pass per digit alternates between data and temp. Nothing is
// allocated: the counters live on the stack.
#include <cstdint>
#include <cstring>

#include "sigproc/sigproc.h"

namespace {

inline uint64_t to_key(uint64_t bits) {
  return (bits & 0x8000000000000000u) ? ~bits : bits | 0x8000000000000000u;
}
inline uint64_t from_key(uint64_t key) {
  return (key & 0x8000000000000000u) ? key & 0x7FFFFFFFFFFFFFFFu : ~key;
}
inline uint32_t to_key(uint32_t bits) { return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u; }
inline uint32_t from_key(uint32_t key) {
  return (key & 0x80000000u) ? key & 0x7FFFFFFFu : ~key;
}

// Digit d of a key: (shift, mask) per digit, least significant first.
struct Digit {
  int shift;
  uint32_t mask;
  int offset;  // of its counter table in the counter block
};
constexpr Digit kDoubleDigits[6] = {{0, 0x7FF, 0},     {11, 0x7FF, 2048}, {22, 0x3FF, 4096},
                                    {32, 0x7FF, 5120}, {43, 0x7FF, 7168}, {54, 0x3FF, 9216}};
constexpr int kDoubleCounters = 10240;
constexpr Digit kFloatDigits[3] = {{0, 0x7FF, 0}, {11, 0x7FF, 2048}, {22, 0x3FF, 4096}};
constexpr int kFloatCounters = 6144;

// Counts to starting positions: a digit value starts after all smaller ones.
void exclusive_sums(uint32_t* counters, int size) {
  uint32_t sum = 0;
  for (int v = 0; v < size; ++v) {
    const uint32_t count = counters[v];
    counters[v] = sum;
    sum += count;
  }
}

// One stable distribution pass over n words of the arrays' storage (moved by
// memcpy, so that the caller's floating-point objects are never read through
// an integer type); `restore` applies the inverse key transform on the way out.
template <typename Word>
void distribute(const void* in, void* out, int32_t n, const Digit& digit, uint32_t* positions,
                bool restore) {
  const unsigned char* from = static_cast<const unsigned char*>(in);
  unsigned char* to = static_cast<unsigned char*>(out);
  for (int32_t i = 0; i < n; ++i) {
    Word key;
    std::memcpy(&key, from + sizeof(Word) * i, sizeof(Word));
    const uint32_t value = static_cast<uint32_t>(key >> digit.shift) & digit.mask;
    const Word word = restore ? from_key(key) : key;
    std::memcpy(to + sizeof(Word) * positions[value]++, &word, sizeof(Word));
  }
}

// The pass over the data: every element becomes its key (a Word of the
// element's size) and every digit of it is counted; the counters, zeroed
// first, then hold each digit value's starting position.
template <typename Word, typename Real, size_t kDigits, size_t kCounters>
inline void keys_and_starts(Real* data, int32_t n, const Digit (&digits)[kDigits],
                            uint32_t (&counters)[kCounters]) {
  static_assert(sizeof(Word) == sizeof(Real));
  sigp_sZero(reinterpret_cast<float*>(counters), static_cast<int32_t>(kCounters));
  for (int32_t i = 0; i < n; ++i) {
    Word bits;
    std::memcpy(&bits, data + i, sizeof(Word));
    const Word key = to_key(bits);
    std::memcpy(data + i, &key, sizeof(Word));
    for (const Digit& d : digits) ++counters[d.offset + ((key >> d.shift) & d.mask)];
  }
  for (const Digit& d : digits) exclusive_sums(counters + d.offset, int(d.mask) + 1);
}

}  // namespace

int32_t sigp_dSortRadixAscend(double* data, double* temp, int32_t n) {
  if (data == nullptr || temp == nullptr) return SIGP_STATUS_NULLPTR;
  if (n < 1) return SIGP_STATUS_BADSIZE;
  uint32_t counters[kDoubleCounters];
  keys_and_starts<uint64_t>(data, n, kDoubleDigits, counters);

  for (int pass = 0; pass < 6; ++pass) {
    const bool into_temp = (pass % 2) == 0;
    distribute<uint64_t>(into_temp ? data : temp, into_temp ? temp : data, n,
                         kDoubleDigits[pass], counters + kDoubleDigits[pass].offset, pass == 5);
  }
  return SIGP_STATUS_OK;
}

int32_t sigp_sSortRadixAscend(float* data, float* temp, int32_t n) {
  if (data == nullptr || temp == nullptr) return SIGP_STATUS_NULLPTR;
  if (n < 1) return SIGP_STATUS_BADSIZE;
  uint32_t counters[kFloatCounters];
  keys_and_starts<uint32_t>(data, n, kFloatDigits, counters);

  distribute<uint32_t>(data, temp, n, kFloatDigits[0], counters + kFloatDigits[0].offset, false);
  distribute<uint32_t>(temp, data, n, kFloatDigits[1], counters + kFloatDigits[1].offset, false);
  distribute<uint32_t>(data, temp, n, kFloatDigits[2], counters + kFloatDigits[2].offset, true);
  return sigp_sCopy(temp, data, n);
}
