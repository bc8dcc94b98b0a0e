// Long sweeps: ten million numbers of each generator, drawn in requests of
// varying size, against the plain recurrences (label `long`).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "qor_rng.h"
#include "rng_references.h"
#include "rng_test_support.h"
#include "stats/rng/mt2203_table.h"
#include "stats/rng/wh_tables.h"
#include "twister_references.h"

namespace {

using namespace rng_reference;
using rng_test::make_stream;
using rng_test::StreamHolder;

// Draws ten million numbers from each of eight generators and compares every 32-bit word with a
// reference sequence. sweep opens a stream and draws it in requests of changing size, then calls
// the lambda next once per word, in order. A lambda therefore carries its own position across
// requests and has to start from the same seed as the stream. Most references step as they are
// asked, while the R250 one is computed up front.
constexpr int64_t kCount = 10000000;

// Draws kCount units in requests of random sizes and checks each word.
template <typename Next>
void sweep(int32_t id, std::vector<uint32_t> seed, int words, Next next) {
  StreamHolder s(make_stream(id, seed));
  std::mt19937 sizes(12345);
  std::vector<uint32_t> buffer;
  int64_t done = 0;
  while (done < kCount) {
    // The remainder ranges from 0 to 2999, so empty requests occur and must not move the stream.
    // The minimum trims the last request so that exactly kCount numbers are drawn.
    int32_t n = static_cast<int32_t>(std::min<int64_t>(sizes() % 3000, kCount - done));
    buffer = rng_test::draw_i(s.get(), n);
    for (int32_t t = 0; t < n; ++t)
      for (int w = 0; w < words; ++w)
        ASSERT_EQ(buffer[static_cast<size_t>(t) * words + w], next(w)) << std::hex << id << " at " << std::dec << done + t;
    done += n;
  }
}

TEST(RngLongSweep, TenMillionNumbersEach) {
  {
    uint64_t x = 77;
    sweep(JOX_BRNG_MCG31M1, {77}, 1, [&](int) {
      uint32_t v = static_cast<uint32_t>(x);
      x = x * kA31 % kM31;
      return v;
    });
  }
  {
    uint64_t x = 77;
    sweep(JOX_BRNG_MCG59, {77}, 2, [&](int w) {
      uint32_t v = w == 0 ? static_cast<uint32_t>(x) : static_cast<uint32_t>(x >> 32);
      // The state moves only after the high word has been taken, so that both halves come from the
      // same x. The product wraps modulo 2^64, which leaves the low bits kept by the mask exact.
      if (w == 1) x = (x * kA59) & (kM59 - 1);
      return v;
    });
  }
  {
    MrgReference g{{1, 2, 3}, {4, 5, 6}};
    sweep(JOX_BRNG_MRG32K3A, {1, 2, 3, 4, 5, 6}, 1, [&](int) { return g.next(); });
  }
  {
    std::vector<uint32_t> all = r250_reference({77}, static_cast<size_t>(kCount));
    size_t i = 0;
    sweep(JOX_BRNG_R250, {77}, 1, [&](int) { return all[i++]; });
  }
  {
    PlainTwister plain(mt19937_shape(), {77});
    sweep(JOX_BRNG_MT19937, {77}, 1, [&](int) { return plain.next(); });
  }
  {
    const auto& row = qor_rng::JoxMT2203ParamTable[6023];
    PlainTwister plain(mt2203_shape(row.matrixA, row.maskB, row.maskC), {77});
    sweep(JOX_BRNG_MT2203 + 6023, {77}, 1, [&](int) { return plain.next(); });
  }
  {
    PlainSFMT plain(PlainSFMT::seeded_block({77}));
    sweep(JOX_BRNG_SFMT19937, {77}, 4, [&](int) { return plain.next(); });
  }
  {
    const int member = 200;
    uint64_t x[4] = {77, 1, 1, 1};
    sweep(JOX_BRNG_WH + member, {77}, 4, [&](int k) {
      uint32_t v = static_cast<uint32_t>(x[k]);
      x[k] = x[k] * qor_rng::JoxWHMultiplierTable[member][k] % qor_rng::JoxWHModulusTable[member][k];
      return v;
    });
  }
}

}  // namespace
