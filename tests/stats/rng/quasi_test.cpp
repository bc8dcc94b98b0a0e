// Sobol and Niederreiter streams against independent references: GSL's
// gsl_qrng_sobol and gsl_qrng_niederreiter_2, scipy's Sobol points for a
// caller's table of 1100 dimensions (tools/gen/sobol_scipy_reference.py), the
// Gray-code sequence written out plainly, the net property of the points and
// values derived by hand.
#include <gsl/gsl_qrng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quasi_test_support.h"
#include "sobol_scipy_reference.h"
#include "stats/rng/niederr_tables.h"

namespace {

using namespace quasi_test;
using rng_test::draw_d;
using rng_test::draw_s;
using rng_test::StreamHolder;

constexpr uint32_t kLast = 0xffffffffu;

// ---- Against GSL ---------------------------------------------------------------------------

TEST(RngQuasi, SobolBuiltInDimensionsEqualGsl) {
  // GSL keeps 30 bits: below point 2^30 its coordinate is ours >> 2.
  constexpr int kDims = 40, kPoints = 5000;
  StreamHolder s(quasi(JOX_BRNG_SOBOL, {kDims}));
  auto words = draw(s.get(), kDims * kPoints);
  gsl_qrng* q = gsl_qrng_alloc(gsl_qrng_sobol, kDims);
  double x[kDims];
  for (int p = 0; p < kPoints; ++p) {
    gsl_qrng_get(q, x);
    for (int j = 0; j < kDims; ++j)
      ASSERT_EQ(words[p * kDims + j] >> 2, static_cast<uint32_t>(std::ldexp(x[j], 30))) << "point " << p + 1 << " dimension " << j;
  }
  gsl_qrng_free(q);
}

TEST(RngQuasi, NiederreiterBuiltInDimensionsEqualGsl) {
  // GSL starts at the origin and keeps 31 bits.
  constexpr int kDims = 12, kPoints = 200000;
  StreamHolder s(quasi(JOX_BRNG_NIEDERR, {kDims}));
  auto words = draw(s.get(), kDims * kPoints);
  gsl_qrng* q = gsl_qrng_alloc(gsl_qrng_niederreiter_2, kDims);
  double x[kDims];
  gsl_qrng_get(q, x);
  for (int j = 0; j < kDims; ++j) ASSERT_EQ(x[j], 0.0);
  for (int p = 0; p < kPoints; ++p) {
    gsl_qrng_get(q, x);
    for (int j = 0; j < kDims; ++j)
      ASSERT_EQ(words[p * kDims + j] >> 1, static_cast<uint32_t>(std::ldexp(x[j], 31))) << "point " << p + 1 << " dimension " << j;
  }
  gsl_qrng_free(q);
}

TEST(RngQuasi, NiederreiterPolynomialsAreTheFirstIrreducibles) {
  auto irreducible = [](uint32_t p) {
    const int d = 31 - __builtin_clz(p);
    for (uint32_t q = 2; q < (1u << (d / 2 + 1)); ++q) {
      uint32_t r = p;
      const int dq = 31 - __builtin_clz(q);
      if (dq > d / 2) continue;
      for (int k = d; k >= dq; --k)
        if ((r >> k) & 1u) r ^= q << (k - dq);
      if (r == 0) return false;
    }
    return true;
  };
  int found = 0;
  for (uint32_t p = 2; found < 318; ++p) {
    if (!irreducible(p)) continue;
    ASSERT_EQ(qor_rng::JoxNiederrPolynomials[found], p) << found;
    ASSERT_EQ(qor_rng::JoxNiederrDegrees[found], 31 - __builtin_clz(p)) << found;
    ++found;
  }
  EXPECT_EQ(qor_rng::JoxNiederrPolynomials[317], 3047u);
  EXPECT_EQ(qor_rng::JoxNiederrDegrees[225], 10);
  EXPECT_EQ(qor_rng::JoxNiederrDegrees[226], 11);
}

// ---- Anchors of both generators ------------------------------------------------------------

TEST(RngQuasi, FirstPointsDerivedByHand) {
  {  // Sobol {3}: the first four points.
    StreamHolder s(quasi(JOX_BRNG_SOBOL, {3}));
    EXPECT_EQ(draw(s.get(), 12), (std::vector<uint32_t>{0x80000000, 0x80000000, 0x80000000, 0xC0000000, 0x40000000,
                                                         0xC0000000, 0x40000000, 0xC0000000, 0x40000000, 0x60000000,
                                                         0x60000000, 0xA0000000}));
  }
  for (int32_t id : {JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR}) {
    // Dimension 1: the base-2 van der Corput fractions in Gray-code order.
    StreamHolder s(quasi(id, {})), d(quasi(id, {1}));
    EXPECT_EQ(draw(s.get(), 8), (std::vector<uint32_t>{0x80000000, 0xC0000000, 0x40000000, 0x60000000, 0xE0000000,
                                                        0xA0000000, 0x20000000, 0x30000000}));
    EXPECT_EQ(draw_d(d.get(), 8), (std::vector<double>{0.5, 0.75, 0.25, 0.375, 0.875, 0.625, 0.125, 0.1875}));
    // Dimension 2 through the double output, and the integer output by the
    // table: G[0][0], G[1][0], then point 2 and point 3.
    StreamHolder two(quasi(id, {2})), words(quasi(id, {2}));
    EXPECT_EQ(draw_d(two.get(), 8), (std::vector<double>{0.5, 0.5, 0.75, 0.25, 0.25, 0.75, 0.375, 0.375}));
    auto v = words_of(words.get());
    EXPECT_EQ(draw(words.get(), 6), (std::vector<uint32_t>{v[0][0], v[1][0], v[0][0] ^ v[0][1], v[1][0] ^ v[1][1],
                                                            v[0][1], v[1][1]}));
    // The word 2^31: 0.5 on [0, 1) in double, 0.0 on [-1, 1) in single.
    StreamHolder h(quasi(id, {})), f(quasi(id, {}));
    EXPECT_EQ(draw_d(h.get(), 1)[0], 0.5);
    EXPECT_EQ(draw_s(f.get(), 1, -1.0f, 1.0f)[0], 0.0f);
  }
}

// Dimension from the seed words: (id, seed, dimension).
TEST(RngQuasi, DimensionFromSeedWords) {
  struct Case {
    int32_t id;
    std::vector<uint32_t> seed;
    int32_t dimension;
    bool blocks;
  };
  std::vector<uint32_t> short_kind2 = {5, 1, 2, 8};
  short_kind2.resize(4 + 31, 1);  // below (5 - 1) * 8 + 4 = 36 words
  std::vector<uint32_t> kind1_50 = {50, 1, 1};
  kind1_50.resize(52, 3);
  const Case cases[] = {
      {JOX_BRNG_SOBOL, {}, 1, false},           {JOX_BRNG_SOBOL, {0}, 1, false},
      {JOX_BRNG_SOBOL, {41}, 1, false},         {JOX_BRNG_SOBOL, {40}, 40, false},
      {JOX_BRNG_SOBOL, {5, 0, 7}, 5, false},    {JOX_BRNG_SOBOL, short_kind2, 5, false},
      {JOX_BRNG_SOBOL, kind1_50, 1, false},     {JOX_BRNG_SOBOL, {0x80000000u, 1, 4}, 1, false},
      {JOX_BRNG_SOBOL, {7, 1, 9, 1, 1}, 7, false}, {277, {3}, 3, false},
      {JOX_BRNG_NIEDERR, {}, 1, false},         {JOX_BRNG_NIEDERR, {0}, 1, false},
      {JOX_BRNG_NIEDERR, {319}, 1, false},      {JOX_BRNG_NIEDERR, {318}, 318, false},
      {JOX_BRNG_NIEDERR, {2, 1, 1}, 2, false},  {JOX_BRNG_NIEDERR, {400, 1, 4, 7}, 1, false},
      {JOX_BRNG_NIEDERR, {3, 1, 1, 2, 3, 0}, 3, false}, {278, {12}, 12, false},
  };
  for (const Case& c : cases) {
    StreamHolder s(quasi(c.id, c.seed));
    EXPECT_EQ(counters(s.get())->dimension, c.dimension) << std::hex << c.id << " " << c.seed.size();
    EXPECT_EQ(__joxGetNumChunks(s.get()), c.blocks ? 2 : 0);
    EXPECT_EQ(counters(s.get())->index, 1u);
    EXPECT_EQ(counters(s.get())->component, -1);
    EXPECT_EQ(counters(s.get())->offset, 0u);
  }
}

TEST(RngQuasi, SplitCallsGiveOneSequence) {
  for (int32_t id : {JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR}) {
    // For dimension 3, 7 numbers in one call or as 2 + 4 + 1: same numbers and
    // state (index 3, offset 2).
    StreamHolder one(quasi(id, {3})), split(quasi(id, {3}));
    auto all = draw(one.get(), 7);
    std::vector<uint32_t> parts;
    for (int32_t n : {2, 4, 1})
      for (uint32_t w : draw(split.get(), n)) parts.push_back(w);
    EXPECT_EQ(parts, all);
    for (JoxStream* s : {one.get(), split.get()}) {
      EXPECT_EQ(counters(s)->index, 3u);
      EXPECT_EQ(counters(s)->offset, 2u);
    }
    // Every dimension class of the loops (grouped, unrolled, general), split
    // at random against the Gray-code sequence of the stream's own words, in
    // all three output types.
    std::mt19937 sizes(3);
    for (int32_t d : {1, 2, 3, 4, 5, 9, 15, 16, 17, 40}) {
      StreamHolder s(quasi(id, {static_cast<uint32_t>(d)})), dd(quasi(id, {static_cast<uint32_t>(d)})),
          ss(quasi(id, {static_cast<uint32_t>(d)}));
      auto v = words_of(s.get());
      int64_t done = 0;
      while (done < 5000) {
        const int32_t n = static_cast<int32_t>(sizes() % 97);
        auto w = draw(s.get(), n);
        auto x = draw_d(dd.get(), n, -1.0, 3.0);
        auto f = draw_s(ss.get(), n, -1.0f, 3.0f);
        for (int32_t k = 0; k < n; ++k) {
          const int64_t number = done + k;
          const uint32_t expected = gray_point(v[number % d], static_cast<uint64_t>(number / d + 1));
          ASSERT_EQ(w[k], expected) << std::hex << id << std::dec << " dimension " << d << " number " << number;
          // Doubles: w * 2^-32 (b - a) + a, except that Sobol maps whole points
          // of 16 or more coordinates through w >> 1; on this run the words of
          // the points before 2^31 are even, so both rules agree.
          ASSERT_EQ(x[k], static_cast<double>(expected) * (4.0 * 0x1p-32) - 1.0);
          const float single = id == JOX_BRNG_SOBOL
                                   ? static_cast<float>(static_cast<int32_t>(expected >> 1)) * (4.0f * 0x1p-31f) - 1.0f
                                   : static_cast<float>(static_cast<double>(expected) * (4.0 * 0x1p-32) - 1.0);
          ASSERT_EQ(f[k], single);
        }
        done += n;
      }
    }
  }
}

TEST(RngQuasi, CountsAndTheLastPoint) {
  for (int32_t id : {JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR}) {
    for (uint32_t d : {1u, 3u, 17u}) {
      StreamHolder s(quasi(id, {d}));
      auto before = *counters(s.get());
      // Zero or negative counts change nothing; a negative count past the
      // first point is refused.
      draw(s.get(), 0);
      std::vector<uint32_t> none(2, 9);
      EXPECT_EQ(rng_test::record_for(s.get()).iOutput(s.get(), -1, none.data()), 0);
      EXPECT_EQ(rng_test::record_for(s.get()).iOutput(s.get(), -2, none.data()), -1012);
      EXPECT_EQ(none[0], 9u);
      EXPECT_EQ(std::memcmp(&before, counters(s.get()), sizeof before), 0);
      // With index 2^32 - 11, 10 numbers are delivered and 11 refused, in every type.
      counters(s.get())->index = kLast - 10;
      std::vector<uint32_t> r(12, 7);
      std::vector<double> rd(12, 7);
      std::vector<float> rf(12, 7);
      const auto& record = rng_test::record_for(s.get());
      EXPECT_EQ(record.iOutput(s.get(), 11, r.data()), -1012);
      EXPECT_EQ(record.dOutput(s.get(), 11, rd.data(), 0, 1), -1012);
      EXPECT_EQ(record.sOutput(s.get(), 11, rf.data(), 0, 1), -1012);
      EXPECT_EQ(r[0], 7u);
      EXPECT_EQ(rd[0], 7.0);
      EXPECT_EQ(rf[0], 7.0f);
      EXPECT_EQ(record.iOutput(s.get(), 10, r.data()), 0);
      EXPECT_EQ(r[10], 7u);
      EXPECT_LE(counters(s.get())->index, kLast);
      if (d == 1) {
        EXPECT_EQ(counters(s.get())->index, kLast);
      }
      EXPECT_EQ(record.iOutput(s.get(), 1, r.data()), d == 1 ? -1012 : 0);
    }
  }
}

// ---- Callers' descriptions ---------------------------------------------------------------------

std::vector<uint32_t> built_in_sobol_words(int32_t d) {
  StreamHolder s(quasi(JOX_BRNG_SOBOL, {static_cast<uint32_t>(d)}));
  auto v = words_of(s.get());
  std::vector<uint32_t> seed = {static_cast<uint32_t>(d), 1, 4};
  for (const auto& row : v) seed.insert(seed.end(), row.begin(), row.end());
  return seed;
}

void expect_same_sequence(JoxStream* a, JoxStream* b, int32_t n, const std::string& why) {
  EXPECT_EQ(draw(a, n), draw(b, n)) << why;
}

TEST(RngQuasi, SobolCallerDescriptionsOfTheBuiltInTable) {
  constexpr int32_t d = 12;
  StreamHolder built_in(quasi(JOX_BRNG_SOBOL, {d}));
  auto expected = draw(built_in.get(), d * 3000);
  auto poly = [](int j) { return kSobolRows[j - 1].polynomial; };
  auto initial = [](int j, int t) { return kSobolRows[j - 1].initial[t]; };
  std::map<std::string, std::vector<uint32_t>> seeds;
  {  // Kind 1: the built-in polynomials (initial numbers from the table).
    std::vector<uint32_t> s = {d, 1, 1};
    for (int j = 1; j < d; ++j) s.push_back(poly(j));
    seeds["kind 1"] = s;
  }
  {  // Kind 2: the built-in initial numbers in slots of width 8.
    std::vector<uint32_t> s = {d, 1, 2, 8};
    for (int j = 1; j < d; ++j)
      for (int t = 0; t < 8; ++t) s.push_back(initial(j, t));
    seeds["kind 2"] = s;
  }
  {  // Kind 3: polynomials and initial numbers, tables in data blocks.
    std::vector<uint32_t> s = {d, 1, 3};
    for (int j = 1; j < d; ++j) s.push_back(poly(j));
    s.push_back(6);
    for (int j = 1; j < d; ++j)
      for (int t = 0; t < 6; ++t) s.push_back(initial(j, t));
    seeds["kind 3"] = s;
  }
  {  // Kind 11: dimension 0 as the polynomial x with initial number 1.
    std::vector<uint32_t> s = {d, 1, 11, 2};
    for (int j = 1; j < d; ++j) s.push_back(poly(j));
    s.push_back(5);
    for (int t = 0; t < 5; ++t) s.push_back(t == 0 ? 1 : 0);
    for (int j = 1; j < d; ++j)
      for (int t = 0; t < 5; ++t) s.push_back(initial(j, t));
    seeds["kind 11"] = s;
  }
  seeds["kind 4"] = built_in_sobol_words(d);
  for (const auto& [name, seed] : seeds) {
    StreamHolder s(quasi(JOX_BRNG_SOBOL, seed));
    EXPECT_EQ(counters(s.get())->dimension, d) << name;
    const bool blocks = name == "kind 3" || name == "kind 4" || name == "kind 11";
    EXPECT_EQ(__joxGetNumChunks(s.get()), blocks ? 2 : 0) << name;
    // With the tables in data blocks the state's point plays no part.
    if (blocks) state<SobolState>(s.get())->point[0] = 0x5a5a5a5au;
    EXPECT_EQ(draw(s.get(), d * 3000), expected) << name;
    if (blocks) {
      EXPECT_EQ(state<SobolState>(s.get())->point[0], 0x5a5a5a5au) << name;
    }
  }
  // Kind 4 of the two built-in dimensions gives the built-in two-dimensional stream.
  StreamHolder two(quasi(JOX_BRNG_SOBOL, built_in_sobol_words(2))), built_in_two(quasi(JOX_BRNG_SOBOL, {2}));
  expect_same_sequence(two.get(), built_in_two.get(), 2000, "kind 4 of dimension 2");
}

TEST(RngQuasi, SobolBlocksOfAThousandDimensions) {
  // Kind 4 with D = 1000 and 32003 seed words: block 9 of 260,096 bytes, of
  // which the direction numbers and their transpose (row stride 1008) take
  // 257,024; block 13 of 4000 bytes.
  std::vector<uint32_t> seed = {1000, 1, 4};
  for (uint32_t k = 0; k < 32000; ++k) seed.push_back((0x2545f491u * (k + 3)) | 0x80000000u);
  ASSERT_EQ(seed.size(), 32003u);
  StreamHolder s(quasi(JOX_BRNG_SOBOL, seed));
  ASSERT_EQ(__joxGetNumChunks(s.get()), 2);
  EXPECT_EQ(s.get()->chunks->size, 4000u);
  EXPECT_EQ(s.get()->chunks->next->size, 260096u);
  const auto* block = static_cast<const uint32_t*>(__joxSearchChunk(s.get(), JOX_CHUNK_SOBOL_DIRECTIONS));
  for (int c : {0, 1, 17, 31})
    for (int j : {0, 1, 500, 999}) ASSERT_EQ(block[32000 + c * 1008 + j], seed[3 + 32 * j + c]);
  // The two tables end at word 32 D + 32 R = 64,256, within the block.
  EXPECT_EQ(4 * (32 * 1000 + 32 * 1008), 257024);
  EXPECT_LE(257024u, s.get()->chunks->next->size);
  // Point 1 is word 0 of every dimension.
  std::vector<uint32_t> first(1000);
  for (int j = 0; j < 1000; ++j) first[j] = seed[3 + 32 * j];
  EXPECT_EQ(draw(s.get(), 1000), first);
}

TEST(RngQuasi, BlocksBeyondTwoGigabytesAreRefused) {
  // Descriptions whose data block would exceed 2^31 - 1 bytes: -4, nothing
  // attached (Sobol kind 3 at 8.4 million dimensions, Niederreiter
  // polynomials at 16.3 million).
  const uint32_t sobol_d = 8400000;
  std::vector<uint32_t> sobol = {sobol_d, 1, 3};
  sobol.insert(sobol.end(), sobol_d - 1, 3);
  sobol.push_back(1);
  sobol.insert(sobol.end(), sobol_d - 1, 1);
  const uint32_t niederr_d = 16300000;
  std::vector<uint32_t> niederr = {niederr_d, 1, 1};
  niederr.insert(niederr.end(), niederr_d, 3);
  for (const auto& [id, seed] : {std::pair{JOX_BRNG_SOBOL, &sobol}, std::pair{JOX_BRNG_NIEDERR, &niederr}}) {
    JoxStream* s = nullptr;
    EXPECT_EQ(__joxNewStreamEx(&s, id, static_cast<int32_t>(seed->size()), seed->data()), -4) << std::hex << id;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(__joxGetNumChunks(s), 0);
    __joxDeleteStream(&s);
  }
}

TEST(RngQuasi, SobolDescriptionsOutsideTheContractFallBack) {
  // A polynomial of degree 0, kind 1 beyond degree 8, a slot narrower than a
  // degree or negative, a short description: the built-in table of dimension D.
  std::vector<std::vector<uint32_t>> seeds = {
      {4, 1, 1, 3, 1, 11},                             // degree 0
      {4, 1, 1, 3, 7, 0x200},                          // degree 9 for kind 1
      {3, 1, 2, 1, 1, 1},                              // width 1 below degree 2
      {3, 1, 2, 0xffffffffu, 1, 1, 1, 1},              // negative width
      {3, 1, 3, 3, 7, 1, 1, 1},                        // kind 3, width 1 below degree 2
      {2, 1, 11, 3, 7, 0xfffffffeu, 1, 1},             // kind 11, negative width
      {2, 1, 4, 0x80000000u},                          // kind 4 too short
      {3, 1, 3, 3, 7},                                 // kind 3 without its width
  };
  for (const auto& seed : seeds) {
    StreamHolder s(quasi(JOX_BRNG_SOBOL, seed)), reference(quasi(JOX_BRNG_SOBOL, {seed[0]}));
    EXPECT_EQ(__joxGetNumChunks(s.get()), 0) << seed.size();
    expect_same_sequence(s.get(), reference.get(), 500, "fallback of " + std::to_string(seed.size()) + " words");
  }
}

TEST(RngQuasi, SobolKindFourOfScipyDirections) {
  using namespace rng_reference;
  constexpr int32_t d = kScipyDimension;
  std::vector<uint32_t> seed = {d, 1, 4};
  for (int j = 0; j < d; ++j) seed.insert(seed.end(), kScipyDirections[j], kScipyDirections[j] + 32);
  StreamHolder s(quasi(JOX_BRNG_SOBOL, seed));
  // Data blocks of 4 (64 D + 32 (64 - 4 D mod 64)) bytes and 4 D bytes.
  ASSERT_EQ(__joxGetNumChunks(s.get()), 2);
  EXPECT_EQ(s.get()->chunks->id, 13u);
  EXPECT_EQ(s.get()->chunks->size, 4u * d);
  EXPECT_EQ(s.get()->chunks->next->id, 9u);
  EXPECT_EQ(s.get()->chunks->next->size, 4u * (64 * d + 32 * (64 - (4 * d) % 64)));
  state<SobolState>(s.get())->point[0] = 0x5a5a5a5au;
  // Points 1 .. 4095 equal scipy's after its origin.
  uint64_t hash = 0xcbf29ce484222325ull;
  std::vector<uint32_t> first, last;
  for (int p = 1; p < kScipyPoints; ++p) {
    auto x = draw(s.get(), d);
    for (uint32_t w : x)
      for (int k = 0; k < 4; ++k) hash = (hash ^ ((w >> (8 * k)) & 0xffu)) * 0x100000001b3ull;
    if (p == 1) first = x;
    if (p == kScipyPoints - 1) last = x;
  }
  EXPECT_EQ(first, std::vector<uint32_t>(kScipyPoint1And4095[0], kScipyPoint1And4095[0] + d));
  EXPECT_EQ(last, std::vector<uint32_t>(kScipyPoint1And4095[1], kScipyPoint1And4095[1] + d));
  EXPECT_EQ(hash, kScipyPointsHash);
  EXPECT_EQ(state<SobolState>(s.get())->point[0], 0x5a5a5a5au);
  // Doubles and floats above 1024 coordinates (work buffer from the heap).
  StreamHolder dd(quasi(JOX_BRNG_SOBOL, seed)), ss(quasi(JOX_BRNG_SOBOL, seed)), ii(quasi(JOX_BRNG_SOBOL, seed));
  auto w = draw(ii.get(), 3 * d + 5);
  auto x = draw_d(dd.get(), 3 * d + 5, 1.0, 3.0);
  auto f = draw_s(ss.get(), 3 * d + 5, 1.0f, 3.0f);
  for (int k = 0; k < 3 * d + 5; ++k) {
    ASSERT_EQ(x[k], static_cast<double>(w[k] >> 1) * (2.0 * 0x1p-31) + 1.0) << k;
    ASSERT_EQ(f[k], static_cast<float>(w[k] >> 1) * (2.0f * 0x1p-31f) + 1.0f) << k;
  }
}

TEST(RngQuasi, SobolDoubleOfOddWordsAtSixteenDimensions) {
  // Kind 4 with odd words: in whole points of 16 or more coordinates an odd
  // word w becomes (w - 1) 2^-32, at the ends of a point w 2^-32.
  for (int32_t d : {15, 16}) {
    std::vector<uint32_t> seed = {static_cast<uint32_t>(d), 1, 4};
    for (int j = 0; j < d; ++j)
      for (int c = 0; c < 32; ++c) seed.push_back((0x9e3779b9u * static_cast<uint32_t>(j * 32 + c + 1)) | 1u);
    StreamHolder ii(quasi(JOX_BRNG_SOBOL, seed)), dd(quasi(JOX_BRNG_SOBOL, seed));
    auto w = draw(ii.get(), 3 * d + 5);
    // Point 1 whole, point 2 in two pieces, point 3 whole and the start of point 4.
    std::vector<double> x;
    for (int32_t n : {d, 3, d - 3, d + 5})
      for (double v : draw_d(dd.get(), n)) x.push_back(v);
    for (int k = 0; k < 3 * d + 5; ++k) {
      const bool whole = (k < d || (k >= 2 * d && k < 3 * d)) && d >= 16;
      const double expected = static_cast<double>(whole ? w[k] >> 1 << 1 : w[k]) * 0x1p-32;
      ASSERT_EQ(x[k], expected) << "dimension " << d << " number " << k;
    }
    EXPECT_EQ(w[0] & 1u, 1u);
  }
}

TEST(RngQuasi, NiederreiterCallerTables) {
  constexpr int32_t d = 9;
  StreamHolder built_in(quasi(JOX_BRNG_NIEDERR, {d}));
  auto expected = draw(built_in.get(), d * 2000);
  std::vector<uint32_t> polys = {d, 1, 1};
  for (int j = 0; j < d; ++j) polys.push_back(qor_rng::JoxNiederrPolynomials[j]);
  StreamHolder from_polys(quasi(JOX_BRNG_NIEDERR, polys));
  EXPECT_EQ(draw(from_polys.get(), d * 2000), expected);
  StreamHolder again(quasi(JOX_BRNG_NIEDERR, {d}));
  std::vector<uint32_t> words = {d, 1, 4};
  for (const auto& row : words_of(again.get())) words.insert(words.end(), row.begin(), row.end());
  StreamHolder from_words(quasi(JOX_BRNG_NIEDERR, words));
  EXPECT_EQ(draw(from_words.get(), d * 2000), expected);
  // Above 318 dimensions: data block 10 of 132 D bytes holds table and point.
  constexpr int32_t big = 330;
  std::vector<uint32_t> many = {big, 1, 1};
  for (int j = 0; j < big; ++j) many.push_back(qor_rng::JoxNiederrPolynomials[j % 318]);
  StreamHolder s(quasi(JOX_BRNG_NIEDERR, many));
  ASSERT_EQ(__joxGetNumChunks(s.get()), 1);
  EXPECT_EQ(s.get()->chunks->id, 10u);
  EXPECT_EQ(s.get()->chunks->size, 132u * big);
  auto* st = state<NiederrState>(s.get());
  const uint32_t untouched = st->point[0] = 0x5a5a5a5au;
  auto v = words_of(s.get());
  auto w = draw(s.get(), 3 * big + 7);
  for (int k = 0; k < 3 * big + 7; ++k) ASSERT_EQ(w[k], gray_point(v[k % big], k / big + 1)) << k;
  for (int j = 0; j < 318; ++j) ASSERT_EQ(v[j], v[j + 318 < big ? j + 318 : j]);
  EXPECT_EQ(st->point[0], untouched);
  // A polynomial of degree 0 falls back to the built-in table.
  StreamHolder zero(quasi(JOX_BRNG_NIEDERR, {2, 1, 1, 7, 1}));
  StreamHolder two(quasi(JOX_BRNG_NIEDERR, {2}));
  expect_same_sequence(zero.get(), two.get(), 300, "degree 0");
}

// ---- The net property -----------------------------------------------------------------------

// Whether the first 2^m points (origin included) form a (t, m, s)-net: every box
// of sides 2^-d_j with d_1 + ... + d_s = m - t holds exactly 2^t points.
bool is_net(const std::vector<std::vector<uint32_t>>& points, int t, int m, int s) {
  std::vector<int> sides(static_cast<size_t>(s), 0);
  std::function<bool(int, int)> walk = [&](int j, int left) -> bool {
    if (j == s - 1) {
      sides[static_cast<size_t>(j)] = left;
      std::map<uint64_t, int> boxes;
      for (const auto& p : points) {
        uint64_t key = 0;
        for (int q = 0; q < s; ++q)
          key = (key << sides[static_cast<size_t>(q)]) | (sides[static_cast<size_t>(q)] ? p[q] >> (32 - sides[static_cast<size_t>(q)]) : 0);
        ++boxes[key];
      }
      if (boxes.size() != (size_t{1} << (m - t))) return false;
      for (const auto& [key, count] : boxes)
        if (count != (1 << t)) return false;
      return true;
    }
    for (int d = 0; d <= left; ++d) {
      sides[static_cast<size_t>(j)] = d;
      if (!walk(j + 1, left - d)) return false;
    }
    return true;
  };
  return walk(0, m - t);
}

TEST(RngQuasi, FirstPointsFormNets) {
  // The degrees of the first four dimensions are 1, 1, 2, 3 for both
  // generators, so t = 0, 1, 3 in dimensions 2, 3, 4.
  const int t_of[5] = {0, 0, 0, 1, 3};
  for (int32_t id : {JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR}) {
    for (int s = 2; s <= 4; ++s) {
      StreamHolder stream(quasi(id, {static_cast<uint32_t>(s)}));
      auto w = draw(stream.get(), s * ((1 << 12) - 1));
      for (int m = t_of[s]; m <= 12; ++m) {
        std::vector<std::vector<uint32_t>> points(1, std::vector<uint32_t>(static_cast<size_t>(s), 0));
        for (int p = 0; p < (1 << m) - 1; ++p) points.emplace_back(w.begin() + p * s, w.begin() + (p + 1) * s);
        EXPECT_TRUE(is_net(points, t_of[s], m, s)) << std::hex << id << std::dec << " s " << s << " m " << m;
      }
    }
  }
}

// ---- Skip-ahead and component mode -----------------------------------------------------------------

TEST(RngQuasi, SkipAheadEqualsDiscarding) {
  std::mt19937_64 pick(11);
  for (int32_t id : {JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR}) {
    for (uint32_t d : {1u, 3u, 7u, 16u, 40u}) {
      std::vector<uint64_t> skips = {0, 1, 2, d - 1, d, d + 1, 2 * d - 1, 1000, 12345};
      for (int k = 0; k < 6; ++k) skips.push_back(pick() % 100000);
      for (uint64_t first : {0u, 1u, 2u}) {  // from the middle of a point as well
        for (uint64_t n : skips) {
          StreamHolder skipped(quasi(id, {d})), drawn(quasi(id, {d}));
          draw(skipped.get(), static_cast<int32_t>(first));
          draw(drawn.get(), static_cast<int32_t>(first + n));
          ASSERT_EQ(__joxSkipAheadStream(skipped.get(), n), 0);
          ASSERT_EQ(std::memcmp(counters(skipped.get()), counters(drawn.get()), 16), 0) << d << " skip " << n;
          ASSERT_EQ(draw(skipped.get(), 3 * static_cast<int32_t>(d) + 2), draw(drawn.get(), 3 * static_cast<int32_t>(d) + 2))
              << std::hex << id << std::dec << " dimension " << d << " skip " << n << " after " << first;
        }
      }
      // Far skips against the Gray-code sequence of the stream's own words.
      for (uint64_t n : {uint64_t{1} << 31, (uint64_t{1} << 32) - 3 * d, uint64_t{123456789} * d + 2}) {
        StreamHolder s(quasi(id, {d}));
        if (n / d >= kLast - 1) continue;
        ASSERT_EQ(__joxSkipAheadStream(s.get(), n), 0);
        auto v = words_of(s.get());
        const int32_t count = static_cast<int32_t>(std::min<uint64_t>(2 * d, kLast - 1 - n / d) );
        auto w = draw(s.get(), count);
        for (int32_t k = 0; k < count; ++k) {
          const uint64_t number = n + static_cast<uint64_t>(k);
          ASSERT_EQ(w[k], gray_point(v[number % d], number / d + 1)) << "far skip " << n << " number " << k;
        }
      }
    }
    // From index 1 in dimension 1: 2^32 - 3 numbers are skipped, 2^32 - 2 refused.
    StreamHolder one(quasi(id, {}));
    EXPECT_EQ(__joxSkipAheadStream(one.get(), (uint64_t{1} << 32) - 2), -1003);
    EXPECT_EQ(counters(one.get())->index, 1u);
    EXPECT_EQ(__joxSkipAheadStream(one.get(), (uint64_t{1} << 32) - 3), 0);
    EXPECT_EQ(counters(one.get())->index, kLast - 1);
    // Skip-ahead by 7 on a fresh three-dimensional stream: index 3, offset 2.
    StreamHolder three(quasi(id, {3}));
    EXPECT_EQ(__joxSkipAheadStream(three.get(), 7), 0);
    EXPECT_EQ(counters(three.get())->index, 3u);
    EXPECT_EQ(counters(three.get())->offset, 2u);
    // Too few parameter words.
    uint32_t word = 5;
    EXPECT_EQ(rng_test::record_for(three.get()).initStream(2, three.get(), 0, &word), -1003);
  }
}

TEST(RngQuasi, ComponentMode) {
  for (int32_t id : {JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR}) {
    // Copies of a fresh three-dimensional stream, one per component, share out
    // the coordinates of the same points.
    StreamHolder all(quasi(id, {3}));
    auto points = draw(all.get(), 3 * 1000);
    for (uint32_t k = 0; k < 3; ++k) {
      StreamHolder base(quasi(id, {3})), copy;
      ASSERT_EQ(__joxCopyStream(&copy.stream, base.get()), 0);
      ASSERT_EQ(__joxLeapfrogStream(copy.get(), static_cast<int32_t>(k), 0x7fffffff), 0);
      EXPECT_EQ(counters(copy.get())->index, 1u);
      std::vector<uint32_t> mine;
      for (int32_t n : {1, 7, 500, 492})
        for (uint32_t w : draw(copy.get(), n)) mine.push_back(w);
      for (int p = 0; p < 1000; ++p) ASSERT_EQ(mine[p], points[3 * p + k]) << "component " << k << " point " << p;
      // Skip-ahead by 6 in component mode moves two points on.
      ASSERT_EQ(__joxSkipAheadStream(copy.get(), 6), 0);
      EXPECT_EQ(draw(copy.get(), 1)[0], gray_point(words_of(copy.get())[k], 1003));
    }
    // After two coordinates of a point were delivered: components 0 and 1
    // start at the next point, component 2 at this one.
    for (uint32_t k = 0; k < 3; ++k) {
      StreamHolder s(quasi(id, {3}));
      draw(s.get(), 2);
      ASSERT_EQ(__joxLeapfrogStream(s.get(), static_cast<int32_t>(k), 0x7fffffff), 0);
      EXPECT_EQ(counters(s.get())->index, k < 2 ? 2u : 1u);
      EXPECT_EQ(draw(s.get(), 1)[0], points[3 * (k < 2 ? 1 : 0) + k]);
    }
    // The same component again changes nothing; switching 0 -> 2 moves the
    // index on by one and recomputes coordinate 2 at the new index.
    StreamHolder s(quasi(id, {3}));
    ASSERT_EQ(__joxLeapfrogStream(s.get(), 0, 0x7fffffff), 0);
    draw(s.get(), 5);
    auto before = *counters(s.get());
    ASSERT_EQ(__joxLeapfrogStream(s.get(), 0, 0x7fffffff), 0);
    EXPECT_EQ(std::memcmp(&before, counters(s.get()), 16), 0);
    ASSERT_EQ(__joxLeapfrogStream(s.get(), 2, 0x7fffffff), 0);
    EXPECT_EQ(counters(s.get())->index, before.index + 1);
    EXPECT_EQ(draw(s.get(), 1)[0], points[3 * (before.index + 1 - 1) + 2]);
    // Refusals change nothing: another stream count, a component at or past
    // the dimension, a negative component.
    before = *counters(s.get());
    EXPECT_EQ(__joxLeapfrogStream(s.get(), 1, 2), -1002);
    EXPECT_EQ(__joxLeapfrogStream(s.get(), 3, 0x7fffffff), -1002);
    EXPECT_EQ(__joxLeapfrogStream(s.get(), -1, 0x7fffffff), -1002);
    EXPECT_EQ(std::memcmp(&before, counters(s.get()), 16), 0);
  }
  // Switching components of a stream whose tables are in data blocks.
  std::vector<uint32_t> seed = {3, 1, 3, 3, 7, 2, 1, 0, 1, 1};
  StreamHolder blocks(quasi(JOX_BRNG_SOBOL, seed)), plain(quasi(JOX_BRNG_SOBOL, {3}));
  ASSERT_EQ(__joxGetNumChunks(blocks.get()), 2);
  auto reference = draw(plain.get(), 30);
  ASSERT_EQ(__joxLeapfrogStream(blocks.get(), 0, 0x7fffffff), 0);
  draw(blocks.get(), 4);
  ASSERT_EQ(__joxLeapfrogStream(blocks.get(), 2, 0x7fffffff), 0);
  EXPECT_EQ(draw(blocks.get(), 1)[0], reference[3 * 5 + 2]);
}

TEST(RngQuasi, TheLastPointAfterASkip) {
  // D = 3, offset 1, skip 3 * 2^32 - 7: index 2^32 - 1 with offset 2. Nothing
  // more can be delivered, and component mode, which would move the index
  // past the last point, is refused.
  for (int32_t id : {JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR}) {
    StreamHolder s(quasi(id, {3}));
    draw(s.get(), 2);
    ASSERT_EQ(__joxSkipAheadStream(s.get(), 3 * (uint64_t{1} << 32) - 7), 0);
    EXPECT_EQ(counters(s.get())->index, kLast);
    EXPECT_EQ(counters(s.get())->offset, 2u);
    auto before = *counters(s.get());
    draw(s.get(), 1, -1012);
    for (int32_t k : {0, 1, 2}) EXPECT_EQ(__joxLeapfrogStream(s.get(), k, 0x7fffffff), -1012);
    EXPECT_EQ(std::memcmp(&before, counters(s.get()), 16), 0);
    // No skip either: the point number would reach 2^32 - 1 or beyond.
    EXPECT_EQ(__joxSkipAheadStream(s.get(), 1), -1003);
    EXPECT_EQ(__joxSkipAheadStream(s.get(), 3), -1003);
  }
}

TEST(RngQuasi, StreamsThatLostTheirBlocks) {
  // Beyond the dimensions the state holds, a stream without its blocks has no
  // table: outputs and methods 1 and 2 refuse with -1000 and write nothing.
  std::vector<uint32_t> sobol = built_in_sobol_words(40);
  sobol[0] = 41;
  sobol.insert(sobol.end(), 32, 0x80000000u);
  std::vector<uint32_t> niederr = {319, 1, 1};
  for (int j = 0; j < 319; ++j) niederr.push_back(qor_rng::JoxNiederrPolynomials[j % 318]);
  for (const auto& [id, seed] : {std::pair{JOX_BRNG_SOBOL, sobol}, std::pair{JOX_BRNG_NIEDERR, niederr}}) {
    StreamHolder s(quasi(id, seed));
    ASSERT_GT(__joxGetNumChunks(s.get()), 0);
    __joxDeleteChunks(s.get());
    auto before = *counters(s.get());
    draw(s.get(), 5, -1000);
    std::vector<double> d(3, 4.0);
    std::vector<float> f(3, 4.0f);
    EXPECT_EQ(rng_test::record_for(s.get()).dOutput(s.get(), 3, d.data(), 0, 1), -1000);
    EXPECT_EQ(rng_test::record_for(s.get()).sOutput(s.get(), 3, f.data(), 0, 1), -1000);
    EXPECT_EQ(d[0], 4.0);
    EXPECT_EQ(f[0], 4.0f);
    EXPECT_EQ(__joxLeapfrogStream(s.get(), 0, 0x7fffffff), -1000);
    EXPECT_EQ(__joxSkipAheadStream(s.get(), 3), -1000);
    EXPECT_EQ(std::memcmp(&before, counters(s.get()), 16), 0);
  }
}

// Kinds 3, 4 and 11 build their tables into the blocks also within the
// state's 40 dimensions, and never write the state's tables: once the blocks
// are gone, the stream has no tables, and its outputs and methods 1 and 2
// refuse with -1000 and write nothing. An image of such a stream without its
// blocks is refused.
TEST(RngQuasi, SobolBlockKindsThatLostTheirBlocksWithinFortyDimensions) {
  auto poly = [](int j) { return kSobolRows[j - 1].polynomial; };
  auto initial = [](int j, int t) { return kSobolRows[j - 1].initial[t]; };
  for (int32_t d : {1, 3, 40}) {
    std::vector<std::pair<std::string, std::vector<uint32_t>>> seeds;
    std::vector<uint32_t> kind3 = {uint32_t(d), 1, 3};
    for (int j = 1; j < d; ++j) kind3.push_back(poly(j));
    kind3.push_back(8);
    for (int j = 1; j < d; ++j)
      for (int t = 0; t < 8; ++t) kind3.push_back(initial(j, t));
    seeds.push_back({"kind 3", kind3});
    std::vector<uint32_t> kind11 = {uint32_t(d), 1, 11, 2};
    for (int j = 1; j < d; ++j) kind11.push_back(poly(j));
    kind11.push_back(8);
    for (int t = 0; t < 8; ++t) kind11.push_back(t == 0 ? 1 : 0);
    for (int j = 1; j < d; ++j)
      for (int t = 0; t < 8; ++t) kind11.push_back(initial(j, t));
    seeds.push_back({"kind 11", kind11});
    seeds.push_back({"kind 4", built_in_sobol_words(d)});
    StreamHolder built_in(quasi(JOX_BRNG_SOBOL, {uint32_t(d)}));
    const auto expected = draw(built_in.get(), 5 * d);
    for (const auto& [name, seed] : seeds) {
      const std::string why = name + ", dimension " + std::to_string(d);
      StreamHolder s(quasi(JOX_BRNG_SOBOL, seed));
      ASSERT_EQ(__joxGetNumChunks(s.get()), 2) << why;
      EXPECT_EQ(draw(s.get(), 5 * d), expected) << why;
      // The image without its blocks: the state alone, block count 0.
      std::vector<uint8_t> image(static_cast<size_t>(__joxGetStreamSize(s.get())));
      ASSERT_EQ(__joxSaveStreamM(s.get(), image.data()), 0);
      image.resize(20 + 11632);
      image[12] = image[13] = 0;
      JoxStream* loaded = nullptr;
      EXPECT_EQ(__joxLoadStreamM(&loaded, image.data()), -1200) << why;
      EXPECT_EQ(loaded, nullptr) << why;
      __joxDeleteChunks(s.get());
      const auto before = *counters(s.get());
      draw(s.get(), 5, -1000);
      std::vector<double> dr(3, 4.0);
      std::vector<float> fr(3, 4.0f);
      EXPECT_EQ(rng_test::record_for(s.get()).dOutput(s.get(), 3, dr.data(), 0, 1), -1000) << why;
      EXPECT_EQ(rng_test::record_for(s.get()).sOutput(s.get(), 3, fr.data(), 0, 1), -1000) << why;
      EXPECT_EQ(dr[0], 4.0) << why;
      EXPECT_EQ(fr[0], 4.0f) << why;
      EXPECT_EQ(__joxLeapfrogStream(s.get(), 0, 0x7fffffff), -1000) << why;
      EXPECT_EQ(__joxSkipAheadStream(s.get(), 3), -1000) << why;
      EXPECT_EQ(std::memcmp(&before, counters(s.get()), 16), 0) << why;
      // A copy of the stripped stream has no tables either.
      StreamHolder copy;
      ASSERT_EQ(__joxCopyStream(&copy.stream, s.get()), 0) << why;
      draw(copy.get(), 2, -1000);
    }
    // Seeding in the state again makes the tables the state's.
    StreamHolder reseeded(quasi(JOX_BRNG_SOBOL, built_in_sobol_words(d)));
    __joxDeleteChunks(reseeded.get());
    ASSERT_EQ(__joxBRngSobolInitStream(0, reseeded.get(), 1, std::vector<uint32_t>{uint32_t(d)}.data()), 0);
    EXPECT_EQ(draw(reseeded.get(), 5 * d), expected) << d;
  }
}

TEST(RngQuasi, OtherMethodsAreRefused) {
  for (int32_t id : {JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR}) {
    StreamHolder s(quasi(id, {3}));
    uint32_t word = 0;
    EXPECT_EQ(rng_test::record_for(s.get()).initStream(3, s.get(), 1, &word), -2);
    EXPECT_EQ(rng_test::record_for(s.get()).initStream(-7, s.get(), 1, &word), -2);
  }
}

}  // namespace
