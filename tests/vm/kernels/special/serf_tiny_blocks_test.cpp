// Float error function at low accuracy, long calls: one argument at or
// near the smallest magnitudes (zeros, subnormals, the least normal, around
// 2^-32, where the formula's d^3 term is masked off, and the largest
// argument whose result is tiny after rounding) or a NaN, placed at every
// element of calls that hold a head, blocks of sixteen and a tail, in every
// alignment, in place and apart, among ordinary arguments. Each finite
// result is checked against MPFR within the declared bound, and the call's
// underflow flag against the exact result: raised exactly when some
// argument's erf, rounded to 24 bits with an unbounded exponent, is nonzero
// and below 2^-126 (tininess after rounding); no call raises invalid.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

constexpr uint32_t kUnderflowFlag = 0x10u;

// Ordinary arguments in (-3.3, 3.3), away from the small magnitudes.
float ordinary(int32_t i) {
  const float m = 0.25f + static_cast<float>((i * 37) % 101) / 33.0f;
  return i % 3 == 0 ? -m : m;
}

// Whether erf(x), rounded to 24 bits with an unbounded exponent, is nonzero
// and below 2^-126 in magnitude.
bool tiny_after_rounding(float x) {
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

const Placed kPlaced[] = {
    {0x00000000u, "+0"},
    {0x80000000u, "-0"},
    {0x00000001u, "the least subnormal"},
    {0x80000100u, "a negative subnormal"},
    {0x00716FE2u, "the largest argument with a tiny result"},
    {0x00716FE3u, "the next argument"},
    {0x00800000u, "the least normal"},
    {0x0DA24260u, "2^-100 region"},
    {0x2F7FFFFFu, "just below 2^-32"},
    {0x2F800000u, "2^-32"},
    {0xAF800001u, "just above 2^-32, negative"},
    {0x30000000u, "2^-31"},
    {0x7FC01234u, "a quiet NaN"},
    {0xFFC00567u, "a negative quiet NaN"},
};

TEST(SErfLowTinyBlocks, OneSmallArgumentAtEveryElement) {
  const vmtest::DeclaredMeasure measure = vmtest::declared_measure("sErf", 0);
  for (int32_t n : {32, 45, 64, 1003}) {
    std::vector<float> plain(n);
    for (int32_t i = 0; i < n; ++i) plain[i] = ordinary(i);
    const References refs(plain, mpfr_erf);
    for (const Placed& placed : kPlaced) {
      const float value = fbits(placed.bits);
      const References placed_ref(std::vector<float>{value}, mpfr_erf);
      // Every element of the short lengths; every seventh and the last of the long one.
      std::vector<int32_t> positions;
      for (int32_t at = 0; at < n; at += n > 100 ? 7 : 1) positions.push_back(at);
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
            set_csr(0x1F80u);
            qor_zam_kernel_sErf_ttab[0](n, p.a, p.r);
            raised = csr() & kFlagsMask;
            set_csr(0x1F80u);
          }
          const std::string where = std::string(placed.what) + " at " + std::to_string(at) + " of " +
                                    std::to_string(n) + ", offset " + std::to_string(offset) +
                                    (in_place ? " in place" : "");
          for (int32_t i = 0; i < n; ++i) {
            const float x = args[i];
            const float y = p.r[i];
            if (std::isnan(x)) {
              EXPECT_TRUE(std::isnan(y)) << where << ", i=" << i;
            } else if (x == 0) {
              EXPECT_EQ(bits(y), bits(x)) << where << ", i=" << i;
            } else {
              EXPECT_LE(qor_test::ulp_error(y, i == at ? placed_ref[0] : refs[i]), measure.bound) << where << ", i=" << i << " got " << y;
            }
          }
          EXPECT_EQ(raised & kInvalidFlag, 0u) << where << ", flags " << raised;
          EXPECT_EQ((raised & kUnderflowFlag) != 0, owes) << where << ", flags " << raised;
        });
      }
    }
  }
}

}  // namespace
