// Float error function at high accuracy, long calls (from 64 elements): the
// blocks of sixteen are tested one by one before their formula, and a run of
// clean blocks goes through a loop of its own, while a block holding a NaN
// or a magnitude at most 2^-48 (zeros and subnormals included), the head and
// the elements after the blocks take the general path. One argument of each
// kind below, placed at every element of calls with a head, blocks and a
// tail (every seventh element of the longest), in every alignment, in place
// and apart, among ordinary arguments: each finite result against MPFR
// within the declared bound, zeros and infinities exactly, NaNs back as
// NaNs; the call raises no invalid flag, and the underflow flag exactly when
// some argument's erf, rounded to 24 bits with an unbounded exponent, is
// nonzero and below 2^-126.
#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/special/serf_placed_runs.h"

namespace {

using namespace spectest;

// Ordinary arguments over (-4.2, 4.2): both signs, node 0's region, beyond
// the clamp, away from the smallest magnitudes.
float ordinary(int32_t i) {
  const float m = 0.001f + static_cast<float>((i * 61) % 257) / 61.0f;
  return i % 3 == 0 ? -m : m;
}

const Placed kPlaced[] = {
    {0x00000000u, "+0"},
    {0x80000000u, "-0"},
    {0x00000001u, "the least subnormal"},
    {0x807FFFFFu, "the largest negative subnormal"},
    {0x00716FE2u, "the largest argument with a tiny result"},
    {0x00800000u, "the least normal"},
    {0x0DA24260u, "2^-100 region"},
    {0x277FFFFFu, "just below 2^-48"},
    {0x27800000u, "2^-48"},
    {0xA7800001u, "just above 2^-48, negative"},
    {0x3C5FFFFFu, "just below the first node"},
    {0x7F800000u, "+infinity"},
    {0xFF800000u, "-infinity"},
    {0xFF7FFFFFu, "the most negative float"},
    {0x7FC01234u, "a quiet NaN"},
    {0xFFC00567u, "a negative quiet NaN"},
};

TEST(SErfHighLongCalls, OneArgumentOfEachKindAtEveryElement) {
  const vmtest::DeclaredMeasure measure = vmtest::declared_measure("sErf", 1);
  place_at_every_element(1, {64, 65, 83, 131, 1003}, 200, ordinary, kPlaced,
                         [&](float x, float y, mpfr_srcptr ref, const std::string& where, int32_t i) {
                           if (x == 0 || std::isinf(x)) {
                             const float want = std::isinf(x) ? std::copysign(1.0f, x) : x;
                             EXPECT_EQ(bits(y), bits(want)) << where << ", i=" << i;
                           } else {
                             EXPECT_LE(qor_test::ulp_error(y, ref), measure.bound)
                                 << where << ", i=" << i << " x=" << x << " got " << y;
                           }
                         });
}

}  // namespace
