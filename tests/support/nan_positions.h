// A NaN element's result must not depend on where it stands: the unrolled
// copies of a kernel's formula, its blocks, steps and tails must all give
// the NaN the result a one-element call gives it. The check runs each NaN
// pattern alone, then in every position of arrays of 1 to 40 ordinary
// arguments, with the array starting at each element offset modulo 16
// bytes, out of place and in place. Nothing may be reported.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/vm_kernel_support.h"

namespace vmtest {

// Patterns for the checks: signalling NaNs with a full payload, quiet ones
// of the other sign, and quiet ones with only low payload bits.
inline const std::vector<uint32_t> kFloatNanPatterns = {0x7FA5A5A5u, 0xFFE5A5A5u, 0x7FC01FFFu, 0xFFA5A5A5u};
inline const std::vector<uint64_t> kDoubleNanPatterns = {0x7FF5A5A5A5A5A5A5ull, 0xFFFDA5A5A5A5A5A5ull,
                                                         0x7FF8000000001FFFull, 0xFFF5A5A5A5A5A5A5ull};

// The argument with its quiet bit set: the payload and the sign kept.
inline float quieted(float x) { return fbits(bits(x) | 0x00400000u); }
inline double quieted(double x) { return dbits(bits(x) | 0x0008000000000000ull); }

template <typename T>
std::vector<T> nan_patterns() {
  std::vector<T> out;
  if constexpr (sizeof(T) == 4) {
    for (uint32_t p : kFloatNanPatterns) out.push_back(fbits(p));
  } else {
    for (uint64_t p : kDoubleNanPatterns) out.push_back(dbits(p));
  }
  return out;
}

// Each NaN of `nans` alone gives `expected(nan)`, and so does every position
// around the `ordinary` arguments (taken in turn; they must give no report).
template <typename T>
void check_nan_positions(Kernel<T> kernel, const std::vector<T>& nans, const std::function<T(T)>& expected,
                         const std::vector<T>& ordinary, const char* what) {
  constexpr int32_t kLongest = 40;
  constexpr int32_t kOffsets = 16 / static_cast<int32_t>(sizeof(T));
  std::vector<T> in(kLongest + kOffsets), out(kLongest + kOffsets);
  Recording rec;
  int32_t wrong = 0;
  for (T nan : nans) {
    const T want = expected(nan);
    ASSERT_EQ(bits(run_one(kernel, nan)), bits(want)) << what << " alone, pattern " << std::hex << bits(nan);
    for (int32_t n = 1; n <= kLongest; ++n) {
      for (int32_t offset = 0; offset < kOffsets; ++offset) {
        for (int32_t pos = 0; pos < n; ++pos) {
          for (bool in_place : {false, true}) {
            T* a = in.data() + offset;
            T* r = in_place ? a : out.data() + offset;
            for (int32_t i = 0; i < n; ++i) a[i] = ordinary[static_cast<size_t>(i) % ordinary.size()];
            a[pos] = nan;
            kernel(n, a, r);
            if (bits(r[pos]) == bits(want)) continue;
            // The first position that differs, then only the count.
            if (wrong++ == 0)
              ADD_FAILURE() << what << " pattern " << std::hex << bits(nan) << " gives " << bits(r[pos])
                            << std::dec << " at " << pos << " of n=" << n << ", offset " << offset
                            << (in_place ? ", in place" : "");
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what << ": positions whose NaN result differs from the single element's";
  EXPECT_TRUE(reports().empty()) << what;
}

// The usual form: the standard patterns, each coming back quieted.
template <typename T>
void check_nan_positions_quieted(Kernel<T> kernel, const std::vector<T>& ordinary, const char* what) {
  check_nan_positions<T>(kernel, nan_patterns<T>(), [](T x) { return quieted(x); }, ordinary, what);
}

}  // namespace vmtest
