// The invalid-operation flag the inverse trigonometric kernels leave with a
// caller whose control register needs no change (so the kernel loads nothing
// and its flags stay): arithmetic on a quiet NaN raises nothing, on a
// signalling NaN it raises invalid, and a domain error of Acos or Asin
// (|x| > 1, infinities) raises it through 0/0.
// Every slot of the eight families, at n = 1, 16 and 37 with the element at
// the first, a middle and the last position, at an aligned and a misaligned
// start, among ordinary values in (0, 1) that raise no invalid flag.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/vm_kernel_support.h"

namespace {

using namespace vmtest;

struct Family {
  const char* name;
  bool is_double;
  bool binary;
  bool has_domain;  // Acos and Asin
  const void* const* table;
};

const Family kFamilies[] = {
    {"sAcos", false, false, true, reinterpret_cast<const void* const*>(qor_zam_kernel_sAcos_ttab)},
    {"dAcos", true, false, true, reinterpret_cast<const void* const*>(qor_zam_kernel_dAcos_ttab)},
    {"sAsin", false, false, true, reinterpret_cast<const void* const*>(qor_zam_kernel_sAsin_ttab)},
    {"dAsin", true, false, true, reinterpret_cast<const void* const*>(qor_zam_kernel_dAsin_ttab)},
    {"sAtan", false, false, false, reinterpret_cast<const void* const*>(qor_zam_kernel_sAtan_ttab)},
    {"dAtan", true, false, false, reinterpret_cast<const void* const*>(qor_zam_kernel_dAtan_ttab)},
    {"sAtan2", false, true, false, reinterpret_cast<const void* const*>(qor_zam_kernel_sAtan2_ttab)},
    {"dAtan2", true, true, false, reinterpret_cast<const void* const*>(qor_zam_kernel_dAtan2_ttab)},
};

enum class Invalid { kClear, kSet };

struct Special {
  uint64_t double_bits;
  uint32_t float_bits;
  Invalid expected;
  bool domain_only;  // a domain error: Acos and Asin only
  const char* what;
};

const Special kSpecials[] = {
    {0x7FF8000000000000ull, 0x7FC00000u, Invalid::kClear, false, "quiet NaN"},
    {0xFFF8000000000000ull, 0xFFC00000u, Invalid::kClear, false, "negative quiet NaN"},
    {0x7FF8000123456789ull, 0x7FC12345u, Invalid::kClear, false, "quiet NaN with a payload"},
    {0x7FF0000000000001ull, 0x7F800001u, Invalid::kSet, false, "signalling NaN"},
    {0xFFF4000000000000ull, 0xFFA00000u, Invalid::kSet, false, "negative signalling NaN"},
    {0x3FF0000000000001ull, 0x3F800001u, Invalid::kSet, true, "just above 1"},
    {0xC000000000000000ull, 0xC0000000u, Invalid::kSet, true, "-2"},
    {0x7FF0000000000000ull, 0x7F800000u, Invalid::kSet, true, "+inf"},
    {0xFFF0000000000000ull, 0xFF800000u, Invalid::kSet, true, "-inf"},
};

// One call with the special element at `pos` of argument `arg` (none for
// arg < 0); whether the invalid flag is set afterwards.
bool raises_invalid(const Family& f, int s, const Special& sp, int arg, int32_t n, int32_t pos, int32_t offset) {
  const size_t w = f.is_double ? 8 : 4;
  std::vector<unsigned char> a(2 * 64 * 8 + 64), b(2 * 64 * 8 + 64), r(2 * 64 * 8 + 64);
  auto aligned = [&](std::vector<unsigned char>& v) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(v.data());
    return v.data() + ((16 - p % 16) % 16) + offset * w;
  };
  unsigned char* pa = aligned(a);
  unsigned char* pb = aligned(b);
  unsigned char* pr = aligned(r);
  for (int32_t i = 0; i < n; ++i) {
    const double v = 0.3 + 0.01 * (i % 37);
    const double u = 0.45 + 0.007 * (i % 29);
    if (f.is_double) {
      std::memcpy(pa + 8 * i, &v, 8);
      std::memcpy(pb + 8 * i, &u, 8);
    } else {
      const float fv = static_cast<float>(v), fu = static_cast<float>(u);
      std::memcpy(pa + 4 * i, &fv, 4);
      std::memcpy(pb + 4 * i, &fu, 4);
    }
  }
  unsigned char* target = arg == 0 ? pa : pb;
  if (arg < 0) {
  } else if (f.is_double) {
    std::memcpy(target + 8 * pos, &sp.double_bits, 8);
  } else {
    std::memcpy(target + 4 * pos, &sp.float_bits, 4);
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  if (f.binary) {
    reinterpret_cast<void (*)(int32_t, const void*, const void*, void*)>(const_cast<void*>(f.table[s]))(n, pa, pb,
                                                                                                      pr);
  } else {
    reinterpret_cast<void (*)(int32_t, const void*, void*)>(const_cast<void*>(f.table[s]))(n, pa, pr);
  }
  return std::fetestexcept(FE_INVALID) != 0;
}

TEST(InvtrigInvalidFlag, QuietNanNoneSignallingAndDomainErrorsSet) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  std::string failures;
  for (const Family& f : kFamilies) {
    for (int s = 0; s < 3; ++s) {
      // The background alone raises nothing.
      ASSERT_FALSE(raises_invalid(f, s, kSpecials[0], -1, 37, 0, 0)) << f.name << " slot " << s;
      for (const Special& sp : kSpecials) {
        if (sp.domain_only && !f.has_domain) continue;
        for (int arg = 0; arg < (f.binary ? 2 : 1); ++arg)
          for (int32_t n : {1, 16, 37})
            for (int32_t pos : {0, n / 2, n - 1})
              for (int32_t offset : {0, 1}) {
                const bool set = raises_invalid(f, s, sp, arg, n, pos, offset);
                if (set != (sp.expected == Invalid::kSet)) {
                  failures += std::string(f.name) + " slot " + std::to_string(s) + " " + sp.what + " argument " +
                              std::to_string(arg) + " n=" + std::to_string(n) + " pos " + std::to_string(pos) +
                              " offset " + std::to_string(offset) + (set ? ": set\n" : ": clear\n");
                }
              }
      }
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace
