// Quiet NaN parts raise no invalid-operation flag in the complex kernels of
// either precision. A quiet NaN goes through arithmetic silently, so an element
// with one quiet NaN part among ordinary elements must leave the caller's
// invalid flag clear: every entry of each family a test lists (default, high,
// low accuracy and enhanced performance) runs under the default control
// register, at n = 1, 16 and 37, a quiet NaN of either sign or with a payload
// in either part of the first, a middle and the last element. The element's
// result has a NaN part (a NaN part makes the modulus, argument, root,
// exponential and logarithm undefined), and a signalling NaN in its place still
// raises the flag.
#pragma once

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "tests/vm/kernels/complex_common/flag_parts.h"

namespace qor_test::complex_flags::quiet_nan {

using qor_test::complex_flags::call;
using qor_test::complex_flags::Runner;

// One entry: the call over raw element storage, the width of a part, and
// whether the result is one real per element or a complex element.
struct Entry {
  const char* name;
  Runner run;
  bool dbl;
  bool to_real;
};

#define QNAN_ENTRY(name, In, Out, dbl, real) {#name, call<In, Out, name>, dbl, real}
#define QNAN_FAMILY_F(fam, Out, real) QOR_FLAG_FAMILY_F(QNAN_ENTRY, fam, Out, real)
#define QNAN_FAMILY_D(fam, Out, real) QOR_FLAG_FAMILY_D(QNAN_ENTRY, fam, Out, real)


// Quiet NaNs: positive, negative, with a payload; and a signalling one.
inline const uint64_t kQuietF[] = {0x7FC00000u, 0xFFC00000u, 0x7FC12345u};
inline const uint64_t kQuietD[] = {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF8000123456789ull};
inline constexpr uint64_t kSignallingF = 0x7FA00001u;
inline constexpr uint64_t kSignallingD = 0x7FF4000000000001ull;

struct Outcome {
  bool invalid;
  bool nan_result;  // the replaced element's result has a NaN part
};

// One call on ordinary elements (parts in [0.375, 0.445], both signs), with
// part `part` of element `pos` replaced by `word` when pos >= 0.
inline Outcome run(const Entry& e, int32_t n, int32_t pos, int part, uint64_t word) {
  const size_t width = e.dbl ? 8 : 4;
  std::vector<unsigned char> a(2 * width * n), r(2 * width * n + 16);
  for (int32_t i = 0; i < 2 * n; ++i) {
    const double v = (i % 3 == 2 ? -1 : 1) * (0.375 + 0.01 * (i % 7));
    if (e.dbl) {
      std::memcpy(&a[width * i], &v, 8);
    } else {
      const float f = static_cast<float>(v);
      std::memcpy(&a[width * i], &f, 4);
    }
  }
  if (pos >= 0) std::memcpy(&a[width * (2 * pos + part)], &word, width);
  std::feclearexcept(FE_ALL_EXCEPT);
  e.run(n, a.data(), r.data());
  Outcome o{std::fetestexcept(FE_INVALID) != 0, false};
  if (pos >= 0) {
    const int parts = e.to_real ? 1 : 2;
    for (int k = 0; k < parts; ++k) {
      const size_t at = width * (parts * pos + k);
      if (e.dbl) {
        double v;
        std::memcpy(&v, &r[at], 8);
        o.nan_result |= std::isnan(v);
      } else {
        float v;
        std::memcpy(&v, &r[at], 4);
        o.nan_result |= std::isnan(v);
      }
    }
  }
  return o;
}

// Every quiet NaN in every part of the first, a middle and the last element:
// no invalid flag, a NaN part in the element's result.
template <size_t N>
void check_quiet_nans(const Entry (&entries)[N]) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  std::string failures;
  for (const Entry& e : entries) {
    ASSERT_FALSE(run(e, 37, -1, 0, 0).invalid) << e.name << ": ordinary elements raise invalid";
    for (int32_t n : {1, 16, 37})
      for (int part = 0; part < 2; ++part)
        for (int32_t pos : {0, n / 2, n - 1})
          for (uint64_t nan : e.dbl ? kQuietD : kQuietF) {
            const Outcome o = run(e, n, pos, part, nan);
            if (o.invalid || !o.nan_result) {
              char line[200];
              std::snprintf(line, sizeof line, "%s n=%d part %d position %d nan %#llx:%s%s\n", e.name, n, part, pos,
                            static_cast<unsigned long long>(nan), o.invalid ? " invalid raised" : "",
                            o.nan_result ? "" : " result without a NaN part");
              failures += line;
            }
          }
  }
  EXPECT_TRUE(failures.empty()) << failures;
}

// A signalling NaN in either part of a middle element: the invalid flag
// and a NaN part in the element's result.
template <size_t N>
void check_signalling_nans(const Entry (&entries)[N]) {
  std::string failures;
  for (const Entry& e : entries)
    for (int32_t n : {1, 16, 37})
      for (int part = 0; part < 2; ++part) {
        const int32_t pos = n / 2;
        const Outcome o = run(e, n, pos, part, e.dbl ? kSignallingD : kSignallingF);
        if (!o.invalid || !o.nan_result) {
          failures += std::string(e.name) + " n=" + std::to_string(n) + " part " + std::to_string(part) +
                      (o.invalid ? "" : ": no invalid flag") + (o.nan_result ? "" : ": result without a NaN part") +
                      "\n";
        }
      }
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace qor_test::complex_flags::quiet_nan
