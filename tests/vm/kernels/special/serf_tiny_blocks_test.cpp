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

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/special/serf_placed_runs.h"

namespace {

using namespace spectest;

// Ordinary arguments in (-3.3, 3.3), away from the small magnitudes.
float ordinary(int32_t i) {
  const float m = 0.25f + static_cast<float>((i * 37) % 101) / 33.0f;
  return i % 3 == 0 ? -m : m;
}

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
  place_at_every_element(0, {32, 45, 64, 1003}, 100, ordinary, kPlaced,
                         [&](float x, float y, mpfr_srcptr ref, const std::string& where, int32_t i) {
                           if (x == 0) {
                             EXPECT_EQ(bits(y), bits(x)) << where << ", i=" << i;
                           } else {
                             EXPECT_LE(qor_test::ulp_error(y, ref), measure.bound)
                                 << where << ", i=" << i << " got " << y;
                           }
                         });
}

}  // namespace
