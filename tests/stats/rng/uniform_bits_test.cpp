// The continuous and integer uniform distributions and the uniform bits:
// results against the generators' own outputs on identically seeded
// streams, the clamp, the leftover words of SFMT19937 across calls, copies
// and images, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "qor_rng.h"
#include "rngdist_support.h"

namespace {

using rngdist::Stream;

// The lookup yields a table base and writes the index of the id's record into it; sub is required
// by the call but not used. Through the record the tests reach a generator's own output functions
// without passing the distribution layer.
const JoxBrngProperties& record_of(const JoxStream* s) {
  int32_t index = 0, sub = 0;
  return __joxGetBrngBaseOffset(s->id, &index, &sub)[index];
}

// Advances s by n numbers, so a reference stream stays comparable only while it is called in step
// with the stream under test.
std::vector<double> generator_doubles(JoxStream* s, int32_t n, double a, double b) {
  std::vector<double> r(static_cast<size_t>(n));
  EXPECT_EQ(record_of(s).dOutput(s, n, r.data(), a, b), 0);
  return r;
}

// units counts the generator's own outputs, not 32-bit words: one unit is one word for MT19937,
// two for MCG59 and four for SFMT19937, so 3 units of the last give 12 words.
std::vector<uint32_t> generator_words(JoxStream* s, int32_t units) {
  std::vector<uint32_t> r(static_cast<size_t>(units) * (record_of(s).wordSize / 4));
  EXPECT_EQ(record_of(s).iOutput(s, units, r.data()), 0);
  return r;
}

// Neither stream is reseeded between methods, so each round also shows that the rounds before it
// consumed equally much on both sides. The 0x40000000 bit asks for the clamp, which must not
// change a value already inside the interval.
TEST(DistUniform, EqualsTheGeneratorAndClampsOnRequest) {
  for (int32_t id : {JOX_BRNG_MT19937, JOX_BRNG_MCG31M1, JOX_BRNG_SFMT19937, JOX_BRNG_SOBOL}) {
    Stream s(id, {7}), ref(id, {7});
    for (int32_t method : {0, 1, 0x7fff, 0x40000000, 0x40000001}) {
      std::vector<double> r(1000, -1.0);
      ASSERT_EQ(_joxdRngUniform(method, s, 1000, r.data(), -2.0, 3.0), 0);
      EXPECT_EQ(r, generator_doubles(ref, 1000, -2.0, 3.0)) << std::hex << id << " method " << method;
      std::vector<float> f(333, -1.0f);
      ASSERT_EQ(_joxsRngUniform(method, s, 333, f.data(), 1.0f, 1.5f), 0);
      std::vector<float> want(333);
      ASSERT_EQ(record_of(ref).sOutput(ref, 333, want.data(), 1.0f, 1.5f), 0);
      EXPECT_EQ(f, want);
    }
  }
  // a > b: the generator writes values on (b, a]; clamped, every one is b.
  Stream s(JOX_BRNG_MT19937, {3});
  std::vector<double> r(100);
  ASSERT_EQ(_joxdRngUniform(0x40000000, s, 100, r.data(), 1.0, 0.0), 0);
  // This fixes the order of the clamp: 0.7 raised to a = 1 and then lowered to b = 0 gives 0,
  // whereas lowering first would end at 1.
  for (double v : r) EXPECT_EQ(v, 0.0);
  std::vector<float> f(100);
  ASSERT_EQ(_joxsRngUniform(0x40000000, s, 100, f.data(), 5.0f, -5.0f), 0);
  for (float v : f) EXPECT_EQ(v, -5.0f);
  // Float results that round to b stay b when clamped (the bound is closed).
  ASSERT_EQ(_joxsRngUniform(0x40000000, s, 100, f.data(), 16777216.0f, 16777218.0f), 0);
  // Floats from 2^24 up to 2^25 are 2 apart, so the two bounds are neighbours and no other float
  // lies between them.
  for (float v : f) EXPECT_TRUE(v == 16777216.0f || v == 16777218.0f);
}

TEST(DistUniform, EmptyCallsAndGeneratorFailures) {
  Stream s(JOX_BRNG_MT19937, {3}), ref(JOX_BRNG_MT19937, {3});
  double untouched = 42;
  EXPECT_EQ(_joxdRngUniform(0x40000000, s, 0, &untouched, 0, 1), 0);
  EXPECT_EQ(_joxdRngUniform(0, s, -5, &untouched, 0, 1), 0);
  EXPECT_EQ(untouched, 42);
  std::vector<double> r(10);
  // The empty calls above must not have moved the stream: these ten numbers are compared with the
  // first ten of ref.
  ASSERT_EQ(_joxdRngUniform(0, s, 10, r.data(), 0, 1), 0);
  EXPECT_EQ(r, generator_doubles(ref, 10, 0, 1));
  // An abstract stream whose callback fails: its status, nothing clamped.
  static double ring[4] = {0.5, 2.0, -3.0, 0.25};
  // Returning 0 means that the callback supplied no numbers.
  auto failing = [](JoxStream*, int32_t*, void*, int32_t*, int32_t*, int32_t*) -> int32_t { return 0; };
  JoxStream* a = nullptr;
  ASSERT_EQ(__joxdNewAbstractStream(&a, 4, ring, 0.0, 1.0, failing), 0);
  // Six numbers exceed the four-entry ring, so the call cannot finish without a successful refill.
  std::vector<double> out(6, 9.0);
  EXPECT_EQ(_joxdRngUniform(0x40000000, a, 6, out.data(), 0.0, 1.0), -1121);
  __joxDeleteStream(&a);
}

TEST(DistIntegerUniform, FlooredDoublesInBlocks) {
  Stream s(JOX_BRNG_MT19937, {11}), ref(JOX_BRNG_MT19937, {11});
  std::vector<int32_t> r(2500);
  ASSERT_EQ(_joxiRngUniform(0, s, 2500, r.data(), -3, 10), 0);
  // Blocks of 1024: three generator calls of 1024, 1024 and 452.
  std::vector<double> d = generator_doubles(ref, 1024, -3, 10);
  // The declarators of one statement are initialised from left to right, so d2 is drawn before d3
  // and the three parts join in stream order.
  std::vector<double> d2 = generator_doubles(ref, 1024, -3, 10), d3 = generator_doubles(ref, 452, -3, 10);
  d.insert(d.end(), d2.begin(), d2.end());
  d.insert(d.end(), d3.begin(), d3.end());
  for (int i = 0; i < 2500; ++i) {
    // Floor and a plain cast differ below zero: -2.5 must give -3, while truncation would give -2
    // and leave -3 to an exact -3.0 alone.
    ASSERT_EQ(r[i], static_cast<int32_t>(std::floor(d[i]))) << i;
    ASSERT_TRUE(r[i] >= -3 && r[i] < 10);
  }
  Stream t(JOX_BRNG_MCG59, {4});
  std::vector<int32_t> digits(10000);
  ASSERT_EQ(_joxiRngUniform(0, t, 10000, digits.data(), 0, 10), 0);
  int seen[10] = {};
  for (int32_t v : digits) {
    ASSERT_TRUE(v >= 0 && v <= 9);
    ++seen[v];
  }
  // Each digit is expected 1000 times with a standard deviation of about 30, so 800 is a loose
  // bound; the fixed seed makes the counts repeatable.
  for (int c : seen) EXPECT_GT(c, 800);
  // n = 0 draws nothing.
  int32_t untouched = 5;
  EXPECT_EQ(_joxiRngUniform(0, s, 0, &untouched, 0, 10), 0);
  EXPECT_EQ(untouched, 5);
  // Both streams have delivered 2500 numbers by now, so they agree here only if the empty call
  // consumed none.
  EXPECT_EQ(generator_doubles(s, 5, 0, 1), generator_doubles(ref, 5, 0, 1));
}

// A double uniform that rounds to b itself (|a| much larger than b - a):
// the result is b - 1, so that results stay in [a, b).
TEST(DistIntegerUniform, UniformRoundingToTheUpperBound) {
  static double ring[3] = {0.9999999999999999, 0.0, 0.5};
  // Reports a full buffer without writing to it, so the ring's values are delivered exactly as
  // they stand.
  auto refill = [](JoxStream*, int32_t*, void*, int32_t*, int32_t* nmax, int32_t*) -> int32_t { return *nmax; };
  JoxStream* a = nullptr;
  ASSERT_EQ(__joxdNewAbstractStream(&a, 3, ring, 0.0, 1.0, refill), 0);
  // The interval holds the single integer lo. Doubles near 2^30 are 2^-22 apart, so lo +
  // 0.9999999999999999 rounds to hi, and its floor alone would be out of range.
  const int32_t lo = 1 << 30, hi = (1 << 30) + 1;
  int32_t r[3];
  ASSERT_EQ(_joxiRngUniform(0, a, 3, r, lo, hi), 0);
  EXPECT_EQ(r[0], lo);  // the double was exactly 2^30 + 1
  EXPECT_EQ(r[1], lo);
  EXPECT_EQ(r[2], lo);
  __joxDeleteStream(&a);
}

TEST(DistBits, RawWordsOfTheTwistersAndPairs) {
  for (int32_t id : {JOX_BRNG_MT19937, JOX_BRNG_MT2203 + 17}) {
    Stream s(id, {9}), ref(id, {9}), s64(id, {9});
    std::vector<uint32_t> r(777);
    ASSERT_EQ(_joxiRngUniformBits32(0, s, 777, r.data()), 0);
    EXPECT_EQ(r, generator_words(ref, 777));
    std::vector<uint32_t> u(100);
    // A non-zero method number gives the same raw words, and the call carries on after the 777
    // words already taken.
    ASSERT_EQ(_joxiRngUniformBits(5, s, 100, u.data()), 0);
    EXPECT_EQ(u, generator_words(ref, 100));
    std::vector<uint64_t> w(333);
    std::vector<uint32_t> words(666);
    ASSERT_EQ(_joxiRngUniformBits64(0, s64, 333, w.data()), 0);
    // A third stream with the same seed supplies the words from the start, since s has already
    // moved on; each 64-bit value takes two of them, the earlier one as its low half.
    Stream again(id, {9});
    ASSERT_EQ(_joxiRngUniformBits32(0, again, 666, words.data()), 0);
    for (int i = 0; i < 333; ++i)
      ASSERT_EQ(w[i], static_cast<uint64_t>(words[2 * i]) | (static_cast<uint64_t>(words[2 * i + 1]) << 32));
  }
}

TEST(DistBits, TopBitsOfMCG59) {
  for (int32_t id : {JOX_BRNG_MCG59, 3}) {  // the registry id and the legacy one
    Stream s(id, {12345}), ref(id, {12345});
    for (int32_t n : {1, 2047, 2048, 4096, 5000}) {
      // The extra element is a sentinel that shows a write past n.
      std::vector<uint32_t> r(static_cast<size_t>(n) + 1, 0xdeadbeef);
      ASSERT_EQ(_joxiRngUniformBits32(0, s, n, r.data()), 0);
      EXPECT_EQ(r[n], 0xdeadbeefu);
      std::vector<uint32_t> w = generator_words(ref, n);
      for (int32_t i = 0; i < n; ++i) {
        const uint64_t value = static_cast<uint64_t>(w[2 * i]) | (static_cast<uint64_t>(w[2 * i + 1]) << 32);
        // MCG59 values have 59 bits, so dropping the low 27 leaves exactly the top 32.
        ASSERT_EQ(r[i], static_cast<uint32_t>(value >> 27)) << n << " " << i;
      }
    }
    std::vector<uint64_t> pairs(1500);
    ASSERT_EQ(_joxiRngUniformBits64(0, s, 1500, pairs.data()), 0);
    // Each 64-bit result uses two generator values, so 1500 of them consume 3000.
    std::vector<uint32_t> w = generator_words(ref, 3000);
    for (int i = 0; i < 1500; ++i) {
      auto top = [&](int j) {
        return (static_cast<uint64_t>(w[2 * j]) | (static_cast<uint64_t>(w[2 * j + 1]) << 32)) >> 27;
      };
      // The first value drawn fills the low half. Each top() fits in 32 bits, so the halves do not
      // overlap.
      ASSERT_EQ(pairs[i], (top(2 * i + 1) << 32) | top(2 * i));
    }
  }
}

TEST(DistBits, SFMTWordsContinueAcrossCalls) {
  Stream s(JOX_BRNG_SFMT19937, {5}), ref(JOX_BRNG_SFMT19937, {5});
  const std::vector<uint32_t> want = generator_words(ref, 3);  // twelve words
  std::vector<uint32_t> got;
  bool first = true;
  // The requests add up to the twelve words of three draws. The words left after each call are 3,
  // 1, 2, 1 and 0, so calls are served from the block alone, from a new draw, and from both.
  for (int32_t n : {1, 2, 3, 5, 1}) {
    std::vector<uint32_t> r(static_cast<size_t>(n));
    ASSERT_EQ(_joxiRngUniformBits32(0, s, n, r.data()), 0);
    got.insert(got.end(), r.begin(), r.end());
    // Checked after the first call only, because later calls change the block. One word of four
    // was used, so the block holds want[1] to want[3], followed by the count 3.
    if (first) {
      const JoxChunk* block = rngdist::chunk_of(s, JOX_CHUNK_BITS32_LEFTOVER);
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(block->size, 16u);
      const uint32_t* words = static_cast<const uint32_t*>(block->data);
      EXPECT_EQ(words[3], 3u);
      EXPECT_EQ(words[0], want[1]);
      EXPECT_EQ(words[2], want[3]);
      first = false;
    }
  }
  EXPECT_EQ(got, want);
  // Longer calls straight into the caller's array, leftovers through the block.
  Stream s2(JOX_BRNG_SFMT19937, {6}), ref2(JOX_BRNG_SFMT19937, {6});
  const std::vector<uint32_t> want2 = generator_words(ref2, 1000);
  std::vector<uint32_t> got2;
  // The last term is 1000, which brings the sum to 2000 words. The 400 starts with one leftover
  // word, draws 100 units and leaves one again; the 586 uses up two leftovers and ends on a unit
  // boundary.
  for (int32_t n : {7, 1, 1, 1, 1, 400, 3, 586, 2000 - 7 - 4 - 400 - 3 - 586}) {
    std::vector<uint32_t> r(static_cast<size_t>(n));
    ASSERT_EQ(_joxiRngUniformBits32(0, s2, n, r.data()), 0);
    got2.insert(got2.end(), r.begin(), r.end());
  }
  got2.resize(2000);
  EXPECT_TRUE(std::equal(got2.begin(), got2.end(), want2.begin()));
}

TEST(DistBits, SFMTValuesContinueAcrossCalls) {
  Stream s(JOX_BRNG_SFMT19937, {8}), ref(JOX_BRNG_SFMT19937, {8});
  const std::vector<uint32_t> w = generator_words(ref, 2);  // four values
  auto value = [&](int i) { return static_cast<uint64_t>(w[2 * i]) | (static_cast<uint64_t>(w[2 * i + 1]) << 32); };
  // A draw gives two 64-bit values, so three values take two draws and leave the fourth in the
  // block, with its count in word 2.
  std::vector<uint64_t> r(3);
  ASSERT_EQ(_joxiRngUniformBits64(0, s, 3, r.data()), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i], value(i));
  const JoxChunk* block = rngdist::chunk_of(s, JOX_CHUNK_BITS64_LEFTOVER);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<const uint32_t*>(block->data)[2], 1u);
  // The stored value comes back without a draw: the generator stays put.
  uint64_t one = 0;
  ASSERT_EQ(_joxiRngUniformBits64(0, s, 1, &one), 0);
  EXPECT_EQ(one, value(3));
  // Reads through the pointer obtained earlier, so the test relies on the block being updated in
  // place.
  EXPECT_EQ(static_cast<const uint32_t*>(block->data)[2], 0u);
  std::vector<uint64_t> more(5);
  ASSERT_EQ(_joxiRngUniformBits64(0, s, 5, more.data()), 0);
  // ref has made two draws so far. These three match only if the single-value call above made
  // none; the sixth value stays pending in s.
  const std::vector<uint32_t> next = generator_words(ref, 3);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(more[i], static_cast<uint64_t>(next[2 * i]) | (static_cast<uint64_t>(next[2 * i + 1]) << 32));
}

TEST(DistBits, SFMTEmptyCallsAndBlocksThatTravel) {
  Stream s(JOX_BRNG_SFMT19937, {2});
  uint32_t untouched = 77;
  EXPECT_EQ(_joxiRngUniformBits32(0, s, 0, &untouched), 0);
  EXPECT_EQ(_joxiRngUniformBits32(0, s, -3, &untouched), 0);
  EXPECT_EQ(untouched, 77u);
  // Even an empty call creates the leftover block, so after one call of each width the stream
  // carries two.
  EXPECT_NE(rngdist::chunk_of(s, JOX_CHUNK_BITS32_LEFTOVER), nullptr);
  uint64_t untouched64 = 9;
  EXPECT_EQ(_joxiRngUniformBits64(0, s, 0, &untouched64), 0);
  EXPECT_EQ(untouched64, 9u);
  EXPECT_EQ(rngdist::chunk_count(s), 2);
  // Leave words pending in both blocks, then copy, save and load.
  std::vector<uint32_t> a(5);
  std::vector<uint64_t> b(3);
  // Five words take two draws and leave three pending; the three 64-bit values then leave one.
  ASSERT_EQ(_joxiRngUniformBits32(0, s, 5, a.data()), 0);
  ASSERT_EQ(_joxiRngUniformBits64(0, s, 3, b.data()), 0);
  // Nine words and three values need the pending ones first and then new draws, so a copy or image
  // that lost its blocks would diverge at once.
  EXPECT_TRUE(rngdist::copy_and_image_continue_alike(s, [](JoxStream* stream) {
    std::vector<uint32_t> words(9);
    std::vector<uint64_t> values(3);
    EXPECT_EQ(_joxiRngUniformBits32(0, stream, 9, words.data()), 0);
    EXPECT_EQ(_joxiRngUniformBits64(0, stream, 3, values.data()), 0);
    return std::pair{words, values};
  }));
}

TEST(DistBits, GeneratorsWithoutKernels) {
  // A copy of a built-in record under a newly registered id is refused like the rest.
  JoxBrngProperties own = __RegBrngsNew[0];
  const int32_t registered = __joxRegisterBrng(&own);
  ASSERT_GT(registered, 0);
  // Id 3 is absent because it does deliver bits, as TopBitsOfMCG59 shows.
  for (int32_t id : {JOX_BRNG_MCG31M1, JOX_BRNG_R250, JOX_BRNG_MRG32K3A, JOX_BRNG_WH + 5, JOX_BRNG_SOBOL,
                     JOX_BRNG_NIEDERR, 0, 1, 2, 4, 100, 276, 277, 278, registered}) {
    Stream s(id, {1}), ref(id, {1});
    uint32_t r32[4] = {1, 2, 3, 4};
    uint64_t r64[4] = {1, 2, 3, 4};
    EXPECT_EQ(_joxiRngUniformBits32(0, s, 4, r32), -1014) << std::hex << id;
    EXPECT_EQ(_joxiRngUniformBits64(0, s, 4, r64), -1014) << std::hex << id;
    EXPECT_EQ(r32[0], 1u);
    EXPECT_EQ(r64[3], 4u);
    // Nothing was drawn.
    EXPECT_EQ(generator_doubles(s, 3, 0, 1), generator_doubles(ref, 3, 0, 1));
  }
  // An abstract stream of integers is refused too, although its ring already holds 32-bit words.
  static uint32_t ring[4] = {1, 2, 3, 4};
  auto refill = [](JoxStream*, int32_t*, void*, int32_t*, int32_t* nmax, int32_t*) -> int32_t { return *nmax; };
  JoxStream* a = nullptr;
  ASSERT_EQ(__joxiNewAbstractStream(&a, 4, ring, refill), 0);
  uint32_t r[2];
  EXPECT_EQ(_joxiRngUniformBits32(0, a, 2, r), -1014);
  __joxDeleteStream(&a);
}

// The leftover blocks of a loaded image: a count beyond the words a block
// holds is refused (the next call would copy past the block).
TEST(DistBits, ImagesWithImpossibleLeftoverCounts) {
  for (uint32_t id : {JOX_CHUNK_BITS32_LEFTOVER, JOX_CHUNK_BITS64_LEFTOVER}) {
    // The count follows the stored words: three 32-bit words put it at byte 12, one 64-bit value
    // at byte 8.
    const uint32_t limit = id == JOX_CHUNK_BITS32_LEFTOVER ? 3 : 1;
    const size_t count_at = id == JOX_CHUNK_BITS32_LEFTOVER ? 12 : 8;
    // Covers both ends of the valid range, the first count beyond it, and 0xffffffff, which a
    // signed comparison would read as -1 and let through.
    for (uint32_t count : {0u, limit, limit + 1, 0xffffffffu}) {
      Stream s(JOX_BRNG_SFMT19937, {3});
      uint32_t w32;
      uint64_t w64;
      if (id == JOX_CHUNK_BITS32_LEFTOVER) ASSERT_EQ(_joxiRngUniformBits32(0, s, 1, &w32), 0);
      else ASSERT_EQ(_joxiRngUniformBits64(0, s, 1, &w64), 0);
      // The count is overwritten in the live stream so that both save paths write it out. The
      // stream must not be drawn from afterwards.
      JoxChunk* block = const_cast<JoxChunk*>(rngdist::chunk_of(s, id));
      std::memcpy(static_cast<uint8_t*>(block->data) + count_at, &count, 4);
      std::vector<uint8_t> image(static_cast<size_t>(__joxGetStreamSize(s)));
      ASSERT_EQ(__joxSaveStreamM(s, image.data()), 0);
      JoxStream* loaded = nullptr;
      const int32_t status = __joxLoadStreamM(&loaded, image.data());
      const char* path = "rngdist_leftover.img";
      ASSERT_EQ(__joxSaveStreamF(s, path, static_cast<int32_t>(std::strlen(path))), 0);
      JoxStream* from_file = nullptr;
      const int32_t file_status = __joxLoadStreamF(&from_file, path, static_cast<int32_t>(std::strlen(path)));
      // Removed before the checks, so a failed expectation leaves no file behind.
      std::remove(path);
      if (count <= limit) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(file_status, 0);
      } else {
        // The same bad count is reported with different codes by the memory and file loaders, and
        // neither hands out a stream.
        EXPECT_EQ(status, -1200) << count;
        EXPECT_EQ(file_status, -1110) << count;
        EXPECT_EQ(loaded, nullptr);
        EXPECT_EQ(from_file, nullptr);
      }
      if (loaded != nullptr) __joxDeleteStream(&loaded);
      if (from_file != nullptr) __joxDeleteStream(&from_file);
    }
  }
}

}  // namespace
