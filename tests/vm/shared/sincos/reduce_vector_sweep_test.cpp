// Every float from 12800 up to the largest, both signs, through the
// many-element reduction modulo pi/2 against the one-element routine (the
// float kernels reduce their large elements widened to double).
#include <cfloat>

#include "tests/vm/shared/sincos/reduce_vector_check.h"

namespace {

TEST(TrigReduceVectorSweep, EveryLargeFloat) {
  const uint64_t first = vmtest::bits(12800.0f), last = vmtest::bits(FLT_MAX);
  constexpr uint64_t kChunk = uint64_t{1} << 20;
  int64_t bad = 0;
  std::vector<double> xs;
  for (uint64_t start = first; start <= last; start += kChunk) {
    xs.clear();
    for (uint64_t b = start; b < start + kChunk && b <= last; ++b) {
      const float x = vmtest::fbits(static_cast<uint32_t>(b));
      xs.push_back(x);
      xs.push_back(-static_cast<double>(x));
    }
    bad += reducecheck::mismatches(xs, start / kChunk);
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
