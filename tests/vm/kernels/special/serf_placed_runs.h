// Calls of the float error function with one chosen argument placed at
// every element among ordinary arguments, for the tests of its long calls:
// whether the exact result is tiny after rounding, and the walk over the
// lengths, the positions and the placements that checks every result and
// the call's flags.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/special/special_support.h"

namespace spectest {

constexpr uint32_t kUnderflowFlag = 0x10u;

// Whether erf(x), rounded to 24 bits with an unbounded exponent, is nonzero
// and below 2^-126 in magnitude.
inline bool tiny_after_rounding(float x) {
  if (x == 0 || std::isnan(x)) return false;
  mpfr_t ax, e;
  mpfr_init2(ax, 64);
  mpfr_init2(e, 24);
  mpfr_set_d(ax, std::fabs(static_cast<double>(x)), MPFR_RNDN);
  mpfr_erf(e, ax, MPFR_RNDN);
  const bool tiny = mpfr_cmp_ui_2exp(e, 1, -126) < 0;
  mpfr_clear(ax);
  mpfr_clear(e);
  return tiny;
}

struct Placed {
  uint32_t bits;
  const char* what;
};

// For each length, each placed argument and each position (every element of
// the lengths up to `every_element_up_to`; every seventh and the last of the
// longer ones), in every alignment, in place and apart: sErf's slot `slot`
// on ordinary(i) with the placed argument at the position. A NaN argument
// must give a NaN; every other result goes to check(x, y, reference, where,
// i), the reference at 200 bits. The call raises no invalid flag, and the
// underflow flag exactly when the placed argument's result is tiny after
// rounding.
template <class Ordinary, class Check>
void place_at_every_element(int32_t slot, std::initializer_list<int32_t> lengths, int32_t every_element_up_to,
                            Ordinary ordinary, std::span<const Placed> placements, Check check) {
  for (int32_t n : lengths) {
    std::vector<float> plain(n);
    for (int32_t i = 0; i < n; ++i) plain[i] = ordinary(i);
    const References refs(plain, mpfr_erf);
    for (const Placed& placed : placements) {
      const float value = fbits(placed.bits);
      const References placed_ref(std::vector<float>{value}, mpfr_erf);
      std::vector<int32_t> positions;
      for (int32_t at = 0; at < n; at += n > every_element_up_to ? 7 : 1) positions.push_back(at);
      if (positions.back() != n - 1) positions.push_back(n - 1);
      for (int32_t at : positions) {
        std::vector<float> args = plain;
        args[at] = value;
        const bool owes = tiny_after_rounding(value);
        vmtest::for_each_placement([&](int32_t offset, bool in_place) {
          vmtest::Placement<float> p(n, offset, in_place);
          std::copy(args.begin(), args.end(), p.a);
          uint32_t raised;
          {
            Recording rec;
            raised = under_csr(0x1F80u, [&] { qor_zam_kernel_sErf_ttab[slot](n, p.a, p.r); }) & kFlagsMask;
          }
          const std::string where = std::string(placed.what) + " at " + std::to_string(at) + " of " +
                                    std::to_string(n) + ", offset " + std::to_string(offset) +
                                    (in_place ? " in place" : "");
          for (int32_t i = 0; i < n; ++i) {
            const float x = args[i];
            const float y = p.r[i];
            if (std::isnan(x)) {
              EXPECT_TRUE(std::isnan(y)) << where << ", i=" << i;
            } else {
              check(x, y, i == at ? placed_ref[0] : refs[i], where, i);
            }
          }
          EXPECT_EQ(raised & kInvalidFlag, 0u) << where << ", flags " << raised;
          EXPECT_EQ((raised & kUnderflowFlag) != 0, owes) << where << ", flags " << raised;
        });
      }
    }
  }
}

}  // namespace spectest
