// The invalid-operation flag the sine and cosine kernels leave with the
// caller. IEEE arithmetic on a quiet NaN raises nothing, so a quiet NaN
// argument must leave the flag clear; a signalling NaN must raise it. Each kernel of every slot runs with the
// control register at its default (nothing is loaded, so the flags raised
// inside the call stay with the caller), the special value at the first, a
// middle and the last position of calls of 1 to 70 elements, among ordinary
// arguments and among arguments where one large element sends the special
// value's block through the large-argument route.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/vm_kernel_support.h"

namespace {

const char* const kSlot[3] = {"LA", "HA", "EP"};

template <typename T>
struct Entry {
  std::string name;
  void (*one)(int32_t, const T*, T*);
  void (*two)(int32_t, const T*, T*, T*);
};

template <typename T>
std::vector<Entry<T>> entries();
template <>
std::vector<Entry<float>> entries() {
  std::vector<Entry<float>> e;
  for (int s = 0; s < 3; ++s) {
    e.push_back({std::string("sSin ") + kSlot[s], qor_zam_kernel_sSin_ttab[s], nullptr});
    e.push_back({std::string("sCos ") + kSlot[s], qor_zam_kernel_sCos_ttab[s], nullptr});
    e.push_back({std::string("sSinCos ") + kSlot[s], nullptr, qor_zam_kernel_sSinCos_ttab[s]});
  }
  return e;
}
template <>
std::vector<Entry<double>> entries() {
  std::vector<Entry<double>> e;
  for (int s = 0; s < 3; ++s) {
    e.push_back({std::string("dSin ") + kSlot[s], qor_zam_kernel_dSin_ttab[s], nullptr});
    e.push_back({std::string("dCos ") + kSlot[s], qor_zam_kernel_dCos_ttab[s], nullptr});
    e.push_back({std::string("dSinCos ") + kSlot[s], nullptr, qor_zam_kernel_dSinCos_ttab[s]});
  }
  return e;
}

enum class Expect { kClear, kRaised };

template <typename T>
struct Special {
  const char* what;
  T value;
  Expect invalid;
};

template <typename T>
std::vector<Special<T>> specials() {
  using U = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  const auto pattern = [](uint64_t d, uint32_t f) {
    return sizeof(T) == 8 ? std::bit_cast<T>(static_cast<U>(d)) : std::bit_cast<T>(static_cast<U>(f));
  };
  return {
      {"quiet NaN", pattern(0x7FF8000000000000ull, 0x7FC00000u), Expect::kClear},
      {"negative quiet NaN", pattern(0xFFF8000000000000ull, 0xFFC00000u), Expect::kClear},
      {"quiet NaN with payload", pattern(0x7FF8000123456789ull, 0x7FC12345u), Expect::kClear},
      {"signalling NaN", pattern(0x7FF0000000000001ull, 0x7F800001u), Expect::kRaised},
      {"negative signalling NaN", pattern(0xFFF4000000000000ull, 0xFFA00000u), Expect::kRaised},
  };
}

// The backgrounds: ordinary arguments only, or with one large argument
// beside the special value (its pair partner, in the same block of every
// block size of these kernels; the element before it when the special value
// is the last of an odd length).
template <typename T>
std::vector<T> background(int32_t n, int32_t pos, T large) {
  std::vector<T> a(n);
  for (int32_t i = 0; i < n; ++i) a[i] = static_cast<T>(0.375 + 0.07 * (i % 23));
  if (large != 0 && n > 1) a[(pos ^ 1) < n ? (pos ^ 1) : pos - 1] = large;
  return a;
}

template <typename T>
bool raises_invalid(const Entry<T>& e, const std::vector<T>& a) {
  std::vector<T> r1(a.size()), r2(a.size());
  const int32_t n = static_cast<int32_t>(a.size());
  std::feclearexcept(FE_ALL_EXCEPT);
  if (e.one != nullptr) {
    e.one(n, a.data(), r1.data());
  } else {
    e.two(n, a.data(), r1.data(), r2.data());
  }
  return std::fetestexcept(FE_INVALID) != 0;
}

template <typename T>
void check_family(const std::vector<T>& larges) {
  ASSERT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u) << "the control register must be at its default";
  vmtest::Recording recording;  // infinities are reported: record them, nothing else
  for (const Entry<T>& e : entries<T>()) {
    for (T large : larges) {
      for (int32_t n : {1, 4, 16, 37, 70}) {
        for (int32_t pos : {0, n / 2, n - 1}) {
          const std::vector<T> plain = background<T>(n, pos, large);
          ASSERT_FALSE(raises_invalid(e, plain)) << e.name << " n=" << n << " large=" << large;
          for (const Special<T>& s : specials<T>()) {
            std::vector<T> a = plain;
            a[pos] = s.value;
            EXPECT_EQ(raises_invalid(e, a), s.invalid == Expect::kRaised)
                << e.name << ": " << s.what << " at " << pos << " of " << n << ", large neighbour " << large;
          }
        }
      }
    }
  }
}

TEST(NanFlags, FloatSinesAndCosines) { check_family<float>({0.0f, 20000.0f, 3.0e30f}); }

TEST(NanFlags, DoubleSinesAndCosines) { check_family<double>({0.0, 1.0e5, 3.0e7, 1.0e300}); }

}  // namespace
