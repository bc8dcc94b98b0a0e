// The radix sorts against std::sort and std::stable_sort on the key order of
// the bit patterns (negative NaNs first, -inf .. -0, +0 .. +inf, positive
// NaNs), bits compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "sigproc/sigproc.h"
#include "sigproc_test_support.h"

namespace {

using sigproc_test::same_bits;

// Feeds each precision's C sort through one templated path: the traits pick the key type and the
// routine, run_cases builds the inputs, and a helper sorts each input and compares it with library
// sorts driven by an independent comparator. Inputs are passed by value, so no case sees another's
// sorted data. A last test covers rejected arguments apart from this path.
template <typename T>
struct Traits;
template <>
struct Traits<float> {
  using Bits = uint32_t;
  static int32_t sort(float* d, float* t, int32_t n) { return sigp_sSortRadixAscend(d, t, n); }
};
template <>
struct Traits<double> {
  using Bits = uint64_t;
  static int32_t sort(double* d, double* t, int32_t n) { return sigp_dSortRadixAscend(d, t, n); }
};

// The unsigned key whose order is the sort's order, written independently:
// a set sign bit orders by decreasing magnitude bits, before every clear one.
template <typename T>
bool key_less(T a, T b) {
  using Bits = typename Traits<T>::Bits;
  // Comparing bits instead of values gives NaNs a place and separates -0 from +0, which operator<
  // cannot do. In float, -2 is 0xC0000000 and -1 is 0xBF800000; both have the sign set, so the
  // larger pattern, -2, comes first. Equal patterns return false both ways, as std::sort requires.
  Bits x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  const Bits sign = Bits{1} << (8 * sizeof(Bits) - 1);
  const bool xn = x & sign, yn = y & sign;
  if (xn != yn) return xn;
  return xn ? x > y : x < y;
}

template <typename T>
T with_bits(typename Traits<T>::Bits bits) {
  T v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

template <typename T>
std::vector<T> special_values() {
  using L = std::numeric_limits<T>;
  using Bits = typename Traits<T>::Bits;
  const Bits sign = Bits{1} << (8 * sizeof(Bits) - 1);
  const Bits quiet = static_cast<Bits>(sizeof(T) == 4 ? 0x7FC00000ull : 0x7FF8000000000000ull);
  // The NaNs differ in payload and sign, so losing or altering one shows up in the bit comparison.
  // The shifted expression sets one more mantissa bit below the quiet bit: in float it gives
  // 0x7FE00003, still a positive NaN.
  return {T(0), -T(0), L::infinity(), -L::infinity(), L::denorm_min(), -L::denorm_min(),
          L::min(), -L::min(), L::max(), -L::max(), T(1), T(-1), T(-2), T(-1.5),
          with_bits<T>(quiet | 5), with_bits<T>(quiet | sign | 7), with_bits<T>(quiet | 1 | sign),
          with_bits<T>((quiet >> 1) | 3 | (quiet & ~(quiet >> 1))), with_bits<T>(quiet | 12345),
          L::denorm_min() * 3, -(L::min() / 2)};
}

template <typename T>
void expect_sorted_like_the_library_sorts(std::vector<T> data, const char* why) {
  std::vector<T> expected = data, stable = data;
  std::sort(expected.begin(), expected.end(), key_less<T>);
  // Only identical patterns tie under key_less, so both library sorts must give the same bits.
  std::stable_sort(stable.begin(), stable.end(), key_less<T>);
  std::vector<T> temp(data.size());
  // A nonzero status leaves only this helper, and the caller goes on to its next case.
  ASSERT_EQ(Traits<T>::sort(data.data(), temp.data(), static_cast<int32_t>(data.size())), 0) << why;
  EXPECT_TRUE(same_bits(data, expected)) << why;
  EXPECT_TRUE(same_bits(data, stable)) << why;
  // For double, nothing is asserted about what temp holds afterwards.
  if (sizeof(T) == 4) {
    EXPECT_TRUE(same_bits(temp, expected)) << "temp holds the sorted floats too";
  }
}

template <typename T>
void run_cases() {
  // T is spelled out because it cannot be deduced from a braced list.
  expect_sorted_like_the_library_sorts<T>({T(3.5)}, "n = 1");
  expect_sorted_like_the_library_sorts<T>({-T(0), T(0), -T(0)}, "signed zeros");
  expect_sorted_like_the_library_sorts<T>({T(1), T(0), -T(0), T(-1), T(-1.5), T(-2)}, "negatives");
  expect_sorted_like_the_library_sorts<T>(std::vector<T>(1000, T(2.25)), "all equal");
  std::vector<T> ascending(5000), descending(5000);
  for (int i = 0; i < 5000; ++i) ascending[i] = T(i) - T(2500), descending[i] = T(2500) - T(i);
  expect_sorted_like_the_library_sorts(ascending, "ascending");
  expect_sorted_like_the_library_sorts(descending, "descending");
  auto values = sigproc_test::random_values<T>(100000, 9);
  for (auto& v : values) v = v * T(1e6);
  const auto specials = special_values<T>();
  // Every 97th slot, 1031 in all, cycles through the 21 specials, so each occurs at least 49 times
  // among ordinary values.
  for (size_t i = 0; i < values.size(); i += 97) values[i] = specials[(i / 97) % specials.size()];
  expect_sorted_like_the_library_sorts(values, "random with specials");
  expect_sorted_like_the_library_sorts(special_values<T>(), "specials");
  // Random bit patterns cover every exponent, NaNs and denormals included.
  sigproc_test::Lcg g(17);
  std::vector<T> bits(30000);
  // next() leaves its top 11 bits clear, which would confine doubles to tiny positive values; the
  // multiplication carries bits up into the sign and exponent.
  for (auto& v : bits) v = with_bits<T>(static_cast<typename Traits<T>::Bits>(g.next() * 0x9E3779B97F4A7C15ull));
  expect_sorted_like_the_library_sorts(bits, "random bit patterns");
}

TEST(SigprocSort, DoubleMatchesTheStandardSorts) { run_cases<double>(); }
TEST(SigprocSort, FloatMatchesTheStandardSorts) { run_cases<float>(); }

TEST(SigprocSort, ArgumentChecksComeFirstAndTouchNothing) {
  double d[2] = {2, 1}, t[2] = {9, 9};
  float f[2] = {2, 1}, u[2] = {9, 9};
  // Null pointer and zero size together must report the pointer, which fixes the order of the
  // checks.
  EXPECT_EQ(sigp_dSortRadixAscend(nullptr, t, 0), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_dSortRadixAscend(d, nullptr, 2), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_dSortRadixAscend(d, t, 0), SIGP_STATUS_BADSIZE);
  EXPECT_EQ(sigp_dSortRadixAscend(d, t, -4), SIGP_STATUS_BADSIZE);
  EXPECT_EQ(sigp_sSortRadixAscend(nullptr, u, 0), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sSortRadixAscend(f, nullptr, 2), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sSortRadixAscend(f, u, 0), SIGP_STATUS_BADSIZE);
  // The inputs start in descending order, so a sort that ran despite the error would show here.
  EXPECT_EQ(d[0], 2.0);
  EXPECT_EQ(d[1], 1.0);
  EXPECT_EQ(t[0], 9.0);
  EXPECT_EQ(f[0], 2.0f);
  EXPECT_EQ(u[1], 9.0f);
}

}  // namespace
