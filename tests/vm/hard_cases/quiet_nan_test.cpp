// Quiet NaN arguments raise no invalid-operation flag. Arithmetic on a quiet NaN gives a NaN
// silently, so a kernel that sees one among ordinary values must not leave the invalid flag set
// for the caller either: a caller that marks missing data with NaNs and tests the flag after a
// call would take it for a domain error. Every real entry of every family runs with the caller's
// control register at its default (no load, so the kernel's flags stay with the caller), at
// n = 1, 16 and 37, a quiet NaN of either sign or with a payload at the first, a middle and the
// last position of either argument, among values the family computes without a flag.
//
// VMQNAN_FAMILY=sLn,dAtan2 runs only those families.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bit_views.h"
#include "tests/vm/hard_cases/families.h"

namespace {

using vmhard::Call;
using vmhard::FamilyKernels;
using vmhard::Shape;

const char* const kEntrySuffix[4] = {"", "_HA", "_LA", "_EP"};

bool selected(const std::string& key) { return vmhard::family_selected("VMQNAN_FAMILY", key.c_str()); }

// Argument arrays of the shape that take elements (Powx's exponent and LinearFrac's parameters
// are scalars and stay ordinary).
int argument_arrays(Shape s) {
  switch (s) {
    case Shape::UNARY:
    case Shape::TWO_RESULTS:
    case Shape::SCALAR_EXPONENT: return 1;
    case Shape::BINARY:
    case Shape::LINEAR_FRACTION: return 2;
    default: return 0;
  }
}

using qor_test::word_of;

// Quiet NaNs: positive, negative and with a payload.
std::vector<uint64_t> quiet_nans(char letter) {
  if (letter == 's') return {0x7FC00000u, 0xFFC00000u, 0x7FC12345u};
  return {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF8000123456789ull};
}

// One call of an entry on a background with at most one element replaced; whether it left the
// invalid flag set.
bool raises_invalid(const FamilyKernels& fk, int entry, int32_t n, double background, int array, int32_t pos,
                    uint64_t nan) {
  Call c;
  c.n = n;
  c.param = 0;
  c.scalar[0] = word_of(fk.letter, 1.5);
  const int arrays = argument_arrays(fk.shape);
  for (int k = 0; k < arrays; ++k) {
    c.arg[k].resize(n);
    for (int32_t i = 0; i < n; ++i) c.arg[k][i] = word_of(fk.letter, background + 0.01 * ((i + 3 * k) % 11));
  }
  if (array >= 0) c.arg[array][pos] = nan;
  std::feclearexcept(FE_ALL_EXCEPT);
  fk.run(fk.entry[entry], c);
  return std::fetestexcept(FE_INVALID) != 0;
}

TEST(QuietNan, RaisesNoInvalidFlag) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  int checked = 0;
  std::string failures;
  for (const qor_vm::FunctionRow& row : qor_vm::kFunctionList) {
    for (char letter : {'s', 'd'}) {
      const std::string key = std::string(1, letter) + row.name;
      if (!selected(key)) continue;
      const FamilyKernels* fk = vmhard::find_family(key.c_str());
      if (fk == nullptr || fk->run == nullptr || argument_arrays(fk->shape) == 0) continue;
      for (int entry = 0; entry < 4; ++entry) {
        // A background the entry computes without the invalid flag: inside (0, 1) for the
        // inverse functions, above 1 for those defined from 1 up.
        double background = 0;
        for (double b : {0.375, 1.25, 2.5}) {
          if (!raises_invalid(*fk, entry, 37, b, -1, 0, 0)) {
            background = b;
            break;
          }
        }
        if (background == 0) continue;
        ++checked;
        // The first call that leaves the flag set, if any: one line per entry.
        auto first_failure = [&]() -> std::string {
          for (int32_t n : {1, 16, 37})
            for (int array = 0; array < argument_arrays(fk->shape); ++array)
              for (int32_t pos : {0, n / 2, n - 1})
                for (uint64_t nan : quiet_nans(letter))
                  if (raises_invalid(*fk, entry, n, background, array, pos, nan)) {
                    char line[160];
                    std::snprintf(line, sizeof line, "%s%s n=%d argument %d position %d nan 0x%llx\n",
                                  key.c_str(), kEntrySuffix[entry], n, array, pos,
                                  static_cast<unsigned long long>(nan));
                    return line;
                  }
          return {};
        };
        failures += first_failure();
      }
    }
  }
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(failures.empty()) << "entries that raise the invalid flag for a quiet NaN:\n" << failures;
}

}  // namespace
