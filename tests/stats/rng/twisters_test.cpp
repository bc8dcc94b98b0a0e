// MT19937, MT2203 and SFMT19937 against independent references: the published
// outputs, Python's MT19937 (tools/gen/twister_references.py), the standard
// library's std::mt19937, plain one-word-at-a-time references and values
// derived by hand through crafted states.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "mt19937_references.h"
#include "qor_rng.h"
#include "rng_test_support.h"
#include "stats/rng/mt2203_table.h"
#include "tools/mt2203/mt2203_math.h"
#include "twister_references.h"

namespace {

using namespace rng_reference;
using rng_test::draw_d;
using rng_test::draw_i;
using rng_test::draw_s;
using rng_test::make_stream;
using rng_test::StreamHolder;
using Bytes = std::vector<uint8_t>;

const std::vector<uint32_t> kArray = {0x123, 0x234, 0x345, 0x456};
const std::vector<uint32_t> kSFMTArray = {0x1234, 0x5678, 0x9abc, 0xdef0};

PlainTwister mt2203_reference(int member, std::vector<uint32_t> seed) {
  const auto& row = qor_rng::JoxMT2203ParamTable[member];
  return PlainTwister(mt2203_shape(row.matrixA, row.maskB, row.maskC), seed);
}

std::vector<uint8_t> state_bytes(const JoxStream* s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  return std::vector<uint8_t>(p + 16, p + rng_test::record_for(s).stateSize);
}

// An image of one stream state: the 20-byte header, then the state bytes.
Bytes image_of_state(int32_t id, const void* state, size_t size) {
  Bytes b(20 + size, 0);
  b[0] = 1, b[4] = 'R', b[5] = 'N', b[6] = 'G', b[8] = 20;
  b[10] = static_cast<uint8_t>(size), b[11] = static_cast<uint8_t>(size >> 8);
  std::memcpy(b.data() + 16, &id, 4);
  std::memcpy(b.data() + 20, state, size);
  return b;
}

JoxStream* load(const Bytes& image) {
  JoxStream* s = nullptr;
  EXPECT_EQ(__joxLoadStreamM(&s, image.data()), 0);
  return s;
}

// The MT19937 state as the generator lays it out: the block, then pos.
Bytes twister_state(const std::vector<uint32_t>& block, int32_t pos) {
  Bytes b(block.size() * 4 + 8, 0);
  std::memcpy(b.data(), block.data(), block.size() * 4);
  std::memcpy(b.data() + block.size() * 4, &pos, 4);
  return b;
}

// The word whose tempering is t (the tempering is a bijection: every step is
// undone by repeating it until the shifted bits are known).
uint32_t untemper(const TwisterShape& g, uint32_t t) {
  uint32_t y = t;
  for (int k = 0; k < 32; ++k) y = t ^ (y >> 18);
  t = y;
  for (int k = 0; k < 32; ++k) y = t ^ ((y << 15) & g.c);
  t = y;
  for (int k = 0; k < 32; ++k) y = t ^ ((y << 7) & g.b);
  t = y;
  for (int k = 0; k < 32; ++k) y = t ^ (y >> g.u);
  return y;
}

TEST(RngTwisters, MT19937PublishedAndPythonOutputs) {
  {
    StreamHolder s(make_stream(JOX_BRNG_MT19937, kArray));
    EXPECT_EQ(draw_i(s.get(), 5), (std::vector<uint32_t>{1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u}));
    StreamHolder t(make_stream(JOX_BRNG_MT19937, {5489}));
    EXPECT_EQ(draw_i(t.get(), 3), (std::vector<uint32_t>{3382763572u, 956215839u, 417760592u}));
  }
  // n <= 0 seeds with the single word 1.
  for (int32_t n : {0, -1, -100}) {
    JoxStream* s = nullptr;
    uint32_t ignored = 77;
    ASSERT_EQ(__joxNewStreamEx(&s, JOX_BRNG_MT19937, n, &ignored), 0);
    StreamHolder holder(s);
    EXPECT_EQ(draw_i(s, 3), (std::vector<uint32_t>{577090037u, 2444712010u, 3639700191u})) << n;
  }
  // Python's generator for arrays of every length class; requests of varying
  // size cross the block boundaries.
  std::mt19937 sizes(7);
  for (const MTReferenceCase& c : mt19937_references()) {
    StreamHolder s(make_stream(JOX_BRNG_MT19937, c.seed));
    std::vector<uint32_t> words;
    while (words.size() <= 100000) {
      auto more = draw_i(s.get(), static_cast<int32_t>(sizes() % 1500));
      words.insert(words.end(), more.begin(), more.end());
    }
    PlainTwister plain(mt19937_shape(), c.seed);
    auto from_plain = plain.take(100001);
    for (size_t k = 0; k < c.words.size(); ++k) {
      ASSERT_EQ(words[kMTReferencePositions[k]], c.words[k]) << c.seed.size() << "-word seed, word " << kMTReferencePositions[k];
      ASSERT_EQ(from_plain[kMTReferencePositions[k]], c.words[k]);
    }
  }
}

TEST(RngTwisters, MT19937ContinuesStdMt19937FromItsBlock) {
  // std::mt19937(s) fills its block by the single-word rule; as an image with
  // pos 624 the stream continues exactly as the standard engine.
  for (uint32_t seed : {5489u, 1u, 0xdeadbeefu}) {
    std::vector<uint32_t> block(624);
    block[0] = seed;
    for (uint32_t i = 1; i < 624; ++i) block[i] = 1812433253u * (block[i - 1] ^ (block[i - 1] >> 30)) + i;
    Bytes state = twister_state(block, 624);
    StreamHolder s(load(image_of_state(JOX_BRNG_MT19937, state.data(), state.size())));
    ASSERT_NE(s.get(), nullptr);
    std::mt19937 engine(seed);
    std::vector<uint32_t> all;
    for (int32_t n : {1, 623, 624, 625, 1000, 200000, 797127}) {
      auto more = draw_i(s.get(), n);
      all.insert(all.end(), more.begin(), more.end());
    }
    ASSERT_EQ(all.size(), 1000000u);
    for (size_t k = 0; k < all.size(); ++k) ASSERT_EQ(all[k], static_cast<uint32_t>(engine())) << seed << " word " << k;
    if (seed == 5489) {
      EXPECT_EQ(all[0], 3499211612u);
      EXPECT_EQ(all[1], 581869302u);
      EXPECT_EQ(all[9999], 4123659995u);
    }
  }
}

TEST(RngTwisters, MT2203MembersFollowTheirOwnRecurrence) {
  std::vector<int> members = {0, 1, 2, 3, 6023};
  for (int m = 4; m < 6023 && members.size() < 9; m += 997) members.push_back(m);
  std::vector<uint32_t> first_words;
  for (int member : members) {
    StreamHolder s(make_stream(JOX_BRNG_MT2203 + member, kArray));
    PlainTwister plain = mt2203_reference(member, kArray);
    std::vector<uint32_t> words;
    for (int32_t n : {1, 68, 69, 70, 137, 1, 3000})
      for (uint32_t w : draw_i(s.get(), n)) words.push_back(w);
    EXPECT_EQ(words, plain.take(words.size())) << "member " << member;
    first_words.push_back(words[0]);
    // A copy continues as the original, parameters and all.
    StreamHolder copy;
    ASSERT_EQ(__joxCopyStream(&copy.stream, s.get()), 0);
    EXPECT_EQ(draw_i(copy.get(), 500), draw_i(s.get(), 500));
  }
  EXPECT_NE(first_words[0], first_words[1]);
}

TEST(RngTwisters, SFMT19937PublishedOutput) {
  StreamHolder s(make_stream(JOX_BRNG_SFMT19937, kSFMTArray));
  auto words = draw_i(s.get(), 250);  // 1000 32-bit words
  EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 5),
            (std::vector<uint32_t>{2920711183u, 3885745737u, 3501893680u, 856470934u, 1421864068u}));
  EXPECT_EQ(words[999], 788493625u);
  PlainSFMT plain(PlainSFMT::seeded_block(kSFMTArray));
  EXPECT_EQ(words, plain.take(1000));
  // This seed needs the certification flip, the seed {1} does not; the state
  // after seeding is the certified block.
  EXPECT_NE(PlainSFMT::seeded_block(kSFMTArray, false), PlainSFMT::seeded_block(kSFMTArray, true));
  EXPECT_EQ(PlainSFMT::seeded_block({1}, false), PlainSFMT::seeded_block({1}, true));
  for (const auto& seed : {kSFMTArray, std::vector<uint32_t>{1}}) {
    StreamHolder t(make_stream(JOX_BRNG_SFMT19937, seed));
    auto block = PlainSFMT::seeded_block(seed);
    EXPECT_EQ(std::memcmp(state_bytes(t.get()).data(), block.data(), 2496), 0);
    EXPECT_EQ(draw_i(t.get(), 300), PlainSFMT(block).take(1200));
  }
  // n <= 0 seeds with the single word 1.
  JoxStream* z = nullptr;
  ASSERT_EQ(__joxNewStreamEx(&z, JOX_BRNG_SFMT19937, 0, nullptr), 0);
  StreamHolder zero(z);
  EXPECT_EQ(draw_i(zero.get(), 200), PlainSFMT(PlainSFMT::seeded_block({1})).take(800));
}

// ---- One sequence however it is asked for -------------------------------------------------

// A generator under test: its stream, the reference 32-bit sequence and how a
// word becomes a double and a float on [a, b).
struct Twister {
  std::string name;
  int32_t id;
  std::vector<uint32_t> seed;
  int block_words;  // N, or 624 for SFMT
  bool sfmt;
  std::function<std::vector<uint32_t>(size_t)> reference;
  std::function<double(uint32_t, double, double)> to_double;
  std::function<float(uint32_t, float, float)> to_float;
};

double unsigned_double(uint32_t t, double a, double b) { return static_cast<double>(t) * ((b - a) * 0x1p-32) + a; }
double centered_double(uint32_t t, double a, double b) {
  return static_cast<double>(static_cast<int32_t>(t ^ 0x80000000u)) * ((b - a) * 0x1p-32) + (b + a) * 0.5;
}
float centered_float(uint32_t t, float a, float b) {
  const double lo = a, hi = b;
  return static_cast<float>(static_cast<double>(static_cast<int32_t>(t ^ 0x80000000u)) * ((hi - lo) * 0x1p-32) +
                            (hi + lo) * 0.5);
}
double sfmt_double(uint32_t w, double a, double b) {
  return static_cast<double>(static_cast<int32_t>(w)) * ((b - a) * 0x1p-32) + (b + a) * 0.5;
}
float sfmt_float(uint32_t w, float a, float b) {
  const double lo = a, hi = b;
  const float s = static_cast<float>((hi - lo) * 0x1p-32), m = static_cast<float>((hi + lo) * 0.5);
  return static_cast<float>(static_cast<int32_t>(w)) * s + m;
}

std::vector<Twister> twisters() {
  std::vector<Twister> list;
  list.push_back({"MT19937", JOX_BRNG_MT19937, kArray, 624, false,
                  [](size_t n) { return PlainTwister(mt19937_shape(), kArray).take(n); }, unsigned_double,
                  centered_float});
  list.push_back({"MT2203 member 1", JOX_BRNG_MT2203 + 1, kArray, 69, false,
                  [](size_t n) { return mt2203_reference(1, kArray).take(n); }, centered_double, centered_float});
  list.push_back({"SFMT19937", JOX_BRNG_SFMT19937, kSFMTArray, 624, true,
                  [](size_t n) { return PlainSFMT(PlainSFMT::seeded_block(kSFMTArray)).take(n); }, sfmt_double,
                  sfmt_float});
  return list;
}

constexpr double kA = -2.5, kB = 7.25;

// Draws `count` numbers of type `kind` (0 integer, 1 double, 2 single) and
// checks them against the reference words from `at` on; returns the words used.
size_t expect_next(const Twister& g, JoxStream* s, int kind, int32_t count, const std::vector<uint32_t>& ref,
                   size_t at, const std::string& why) {
  if (kind == 0) {
    auto w = draw_i(s, count);
    const int32_t words = g.sfmt ? 4 * count : count;
    for (int32_t k = 0; k < words; ++k) EXPECT_EQ(w[k], ref[at + k]) << g.name << " " << why << " integer " << k;
    return static_cast<size_t>(words);
  }
  if (kind == 1) {
    auto d = draw_d(s, count, kA, kB);
    for (int32_t k = 0; k < count; ++k)
      EXPECT_EQ(d[k], g.to_double(ref[at + k], kA, kB)) << g.name << " " << why << " double " << k;
  } else {
    auto f = draw_s(s, count, static_cast<float>(kA), static_cast<float>(kB));
    for (int32_t k = 0; k < count; ++k)
      EXPECT_EQ(f[k], g.to_float(ref[at + k], static_cast<float>(kA), static_cast<float>(kB)))
          << g.name << " " << why << " single " << k;
  }
  return static_cast<size_t>(count);
}

TEST(RngTwisters, SplitRequestsDeliverOneSequence) {
  for (const Twister& g : twisters()) {
    const auto ref = g.reference(200000);
    // Every first request from 0 to 2N + 2, then more: one sequence. (For SFMT
    // the integer output counts 128-bit words; its double and single outputs
    // count numbers.)
    for (int kind = 0; kind < 3; ++kind) {
      const int limit = g.sfmt && kind == 0 ? (2 * g.block_words + 2) / 4 : 2 * g.block_words + 2;
      for (int32_t n = 0; n <= limit; ++n) {
        StreamHolder s(make_stream(g.id, g.seed));
        size_t at = expect_next(g, s.get(), kind, n, ref, 0, "first " + std::to_string(n));
        // SFMT: integer words skip the lanes that a started word kept back.
        if (g.sfmt && kind != 0) at = (at + 3) / 4 * 4;
        expect_next(g, s.get(), 0, 3, ref, at, "after " + std::to_string(n));
        if (::testing::Test::HasFailure()) return;
      }
    }
    // Mixed output types: 1000 = 3 + 997 = 623 + 1 + 376, and a long request.
    if (!g.sfmt) {
      for (const auto& parts : {std::vector<int32_t>{1000}, std::vector<int32_t>{3, 997}, std::vector<int32_t>{623, 1, 376},
                                std::vector<int32_t>{150000, 1, 49999}}) {
        StreamHolder s(make_stream(g.id, g.seed));
        size_t at = 0;
        int kind = 0;
        for (int32_t n : parts) at += expect_next(g, s.get(), kind++ % 3, n, ref, at, "part of a split");
      }
    } else {
      // Doubles 1 + 2 + 5 equal 8 in one call; floats and doubles share one sequence.
      StreamHolder s(make_stream(g.id, g.seed));
      size_t at = 0;
      for (int32_t n : {1, 2, 5, 700, 1, 3000}) at += expect_next(g, s.get(), at % 2 ? 2 : 1, n, ref, at, "mixed");
      // A double call for 1, an integer call for 1 word and a double call for 3:
      // lane 0, then lanes 0 to 3 of the next word, then lanes 1 to 3 of the first.
      StreamHolder t(make_stream(g.id, g.seed));
      auto d1 = draw_d(t.get(), 1, kA, kB);
      auto i1 = draw_i(t.get(), 1);
      auto d3 = draw_d(t.get(), 3, kA, kB);
      EXPECT_EQ(d1[0], g.to_double(ref[0], kA, kB));
      EXPECT_EQ(i1, std::vector<uint32_t>(ref.begin() + 4, ref.begin() + 8));
      for (int k = 0; k < 3; ++k) EXPECT_EQ(d3[k], g.to_double(ref[1 + k], kA, kB));
      // An integer call never takes leftover lanes: single 3, integer 1, then
      // the next single starts with lane 3 of the first word.
      StreamHolder u(make_stream(g.id, g.seed));
      draw_s(u.get(), 3);
      draw_i(u.get(), 1);
      EXPECT_EQ(draw_s(u.get(), 1, static_cast<float>(kA), static_cast<float>(kB))[0],
                g.to_float(ref[3], static_cast<float>(kA), static_cast<float>(kB)));
      // Long requests in numbers and in 128-bit words.
      StreamHolder v(make_stream(g.id, g.seed));
      at = expect_next(g, v.get(), 1, 100001, ref, 0, "long double");
      at = (at + 3) / 4 * 4;
      at += expect_next(g, v.get(), 0, 20000, ref, at, "long integer");
    }
  }
}

// Positions after seeding: N words run one full pass, N + 1 take the path past
// the block; both end with pos = N. A request of 0 changes nothing.
TEST(RngTwisters, BlockPositionsAndEmptyRequests) {
  struct Case {
    int32_t id;
    int32_t n;
    int32_t pos_after;
    size_t pos_offset;
  };
  const Case cases[] = {{JOX_BRNG_MT19937, 624, 624, 2496}, {JOX_BRNG_MT19937, 625, 624, 2496},
                        {JOX_BRNG_MT19937, 1, 1, 2496},     {JOX_BRNG_MT2203, 69, 69, 276},
                        {JOX_BRNG_MT2203, 70, 69, 276},     {JOX_BRNG_SFMT19937, 156, 624, 2496},
                        {JOX_BRNG_SFMT19937, 157, 624, 2496}, {JOX_BRNG_SFMT19937, 1, 4, 2496}};
  for (const Case& c : cases) {
    StreamHolder s(make_stream(c.id, kArray));
    auto before = state_bytes(s.get());
    std::vector<uint32_t> none(1, 7);
    rng_test::record_for(s.get()).iOutput(s.get(), 0, none.data());
    EXPECT_EQ(none[0], 7u);
    EXPECT_EQ(state_bytes(s.get()), before);
    draw_i(s.get(), c.n);
    int32_t pos;
    std::memcpy(&pos, state_bytes(s.get()).data() + c.pos_offset, 4);
    EXPECT_EQ(pos, c.pos_after) << std::hex << c.id << " n " << std::dec << c.n;
  }
  // A double call for 1 right after seeding keeps lanes 1 to 3 of the first word.
  StreamHolder s(make_stream(JOX_BRNG_SFMT19937, kSFMTArray));
  draw_d(s.get(), 1);
  auto st = state_bytes(s.get());
  int32_t idx, left_pos, left_count;
  std::memcpy(&idx, st.data() + 2496, 4);
  std::memcpy(&left_pos, st.data() + 2512, 4);
  std::memcpy(&left_count, st.data() + 2516, 4);
  EXPECT_EQ(idx, 4);
  EXPECT_EQ(left_pos, 0);
  EXPECT_EQ(left_count, 3);
}

// ---- The mappings at their edges ----------------------------------------------------------

TEST(RngTwisters, MappingAnchorsFromCraftedBlocks) {
  struct Anchor {
    int32_t id;
    uint32_t tempered;
    double d;  // double output on [0, 1)
    float f;   // single output on [0, 1)
  };
  const double top = 1.0 - 0x1p-32;
  const Anchor anchors[] = {
      {JOX_BRNG_MT19937, 0xffffff80u, 0xffffff80u * 0x1p-32, 1.0f},
      {JOX_BRNG_MT19937, 0xffffffffu, top, 1.0f},
      {JOX_BRNG_MT19937, 0xffffff7fu, 0xffffff7fu * 0x1p-32, 1.0f - 0x1p-24f},
      {JOX_BRNG_MT19937, 0u, 0.0, 0.0f},
      {JOX_BRNG_MT19937, 0x80000000u, 0.5, 0.5f},
      {JOX_BRNG_MT2203, 0xffffff80u, 0xffffff80u * 0x1p-32, 1.0f},
      {JOX_BRNG_MT2203, 0xffffffffu, top, 1.0f},
      {JOX_BRNG_MT2203, 0u, 0.0, 0.0f},
  };
  for (const Anchor& c : anchors) {
    StreamHolder seeded(make_stream(c.id, kArray));
    auto st = state_bytes(seeded.get());
    const bool small = c.id == JOX_BRNG_MT2203;
    const int n = small ? 69 : 624;
    std::vector<uint32_t> params(3);
    std::memcpy(params.data(), st.data() + 280, small ? 12 : 0);
    TwisterShape g = small ? mt2203_shape(params[0], params[1], params[2]) : mt19937_shape();
    const uint32_t word = untemper(g, c.tempered);
    std::memcpy(st.data() + 4 * (n - 1), &word, 4);
    const int32_t pos = n - 1;
    std::memcpy(st.data() + 4 * n, &pos, 4);
    const Bytes image = image_of_state(c.id, st.data(), st.size());
    StreamHolder i(load(image)), d(load(image)), f(load(image));
    EXPECT_EQ(draw_i(i.get(), 1)[0], c.tempered);
    EXPECT_EQ(draw_d(d.get(), 1)[0], c.d) << std::hex << c.id << " " << c.tempered;
    EXPECT_EQ(draw_s(f.get(), 1)[0], c.f) << std::hex << c.id << " " << c.tempered;
  }
  // The word 0 gives a exactly for the MT19937 double output on any interval.
  {
    StreamHolder seeded(make_stream(JOX_BRNG_MT19937, kArray));
    auto st = state_bytes(seeded.get());
    const uint32_t zero = untemper(mt19937_shape(), 0);
    std::memcpy(st.data() + 4 * 623, &zero, 4);
    const int32_t pos = 623;
    std::memcpy(st.data() + 2496, &pos, 4);
    StreamHolder s(load(image_of_state(JOX_BRNG_MT19937, st.data(), st.size())));
    EXPECT_EQ(draw_d(s.get(), 1, -3.1, 1e5)[0], -3.1);
  }
  // SFMT: words at w[620 .. 623] with idx 620; no tempering.
  struct SfmtAnchor {
    uint32_t word;
    double d;
    float f;
  };
  const SfmtAnchor sfmt[] = {{0u, 0.5, 0.5f},
                             {0x80000000u, 0.0, 0.0f},
                             {0x7fffff41u, 0x7fffff41u * 0x1p-32 + 0.5, 1.0f},
                             {0x7fffffffu, top, 1.0f},
                             {0x7fffff40u, 0x7fffff40u * 0x1p-32 + 0.5, 1.0f - 0x1p-24f},
                             {0xffffffffu, 0.5 - 0x1p-32, 0.5f}};
  StreamHolder seeded(make_stream(JOX_BRNG_SFMT19937, kSFMTArray));
  for (size_t k = 0; k < std::size(sfmt); k += 4) {
    auto st = state_bytes(seeded.get());
    for (size_t l = 0; l < 4; ++l) {
      const uint32_t w = sfmt[std::min(k + l, std::size(sfmt) - 1)].word;
      std::memcpy(st.data() + 4 * (620 + l), &w, 4);
    }
    const int32_t idx = 620;
    std::memcpy(st.data() + 2496, &idx, 4);
    const Bytes image = image_of_state(JOX_BRNG_SFMT19937, st.data(), st.size());
    StreamHolder d(load(image)), f(load(image));
    auto dv = draw_d(d.get(), 4);
    auto fv = draw_s(f.get(), 4);
    for (size_t l = 0; l < 4; ++l) {
      const SfmtAnchor& a = sfmt[std::min(k + l, std::size(sfmt) - 1)];
      EXPECT_EQ(dv[l], a.d) << std::hex << a.word;
      EXPECT_EQ(fv[l], a.f) << std::hex << a.word;
    }
  }
}

// ---- Linear complexity ---------------------------------------------------------------------

int linear_complexity(const std::vector<uint8_t>& bits) { return mt2203_math::berlekamp_massey(bits).length; }

TEST(RngTwisters, LinearComplexityOfOneOutputBit) {
  {  // MT19937, top bit of each word.
    StreamHolder s(make_stream(JOX_BRNG_MT19937, kArray));
    auto w = draw_i(s.get(), 2 * 19937 + 200);
    std::vector<uint8_t> bits(w.size());
    for (size_t k = 0; k < w.size(); ++k) bits[k] = static_cast<uint8_t>(w[k] >> 31);
    EXPECT_EQ(linear_complexity(bits), 19937);
  }
  // SFMT19937, bit 0 of lane 0 of each 128-bit word. The recurrence's
  // characteristic polynomial is the primitive factor of degree 19937 times a
  // factor of degree 31; a seeded block has both parts, so the complexity lies
  // between the two degrees' sum and the primitive degree (19968 is measured),
  // and never below 19937, which the primitive part alone gives.
  {
    StreamHolder s(make_stream(JOX_BRNG_SFMT19937, kSFMTArray));
    auto w = draw_i(s.get(), 2 * 19968 + 200);
    std::vector<uint8_t> bits(w.size() / 4);
    for (size_t k = 0; k < bits.size(); ++k) bits[k] = static_cast<uint8_t>(w[4 * k] & 1u);
    const int complexity = linear_complexity(bits);
    EXPECT_GE(complexity, 19937);
    EXPECT_LE(complexity, 19968);
  }
  for (int member : {0, 1, 6023}) {
    StreamHolder s(make_stream(JOX_BRNG_MT2203 + member, kArray));
    auto w = draw_i(s.get(), 2 * 2203 + 100);
    std::vector<uint8_t> bits(w.size());
    for (size_t k = 0; k < w.size(); ++k) bits[k] = static_cast<uint8_t>(w[k] >> 31);
    EXPECT_EQ(linear_complexity(bits), 2203) << member;
  }
}

// ---- Refusals -------------------------------------------------------------------------------

TEST(RngTwisters, LeapfrogSkipAheadAndOtherMethodsAreRefused) {
  for (int32_t id : {JOX_BRNG_MT19937, JOX_BRNG_MT2203 + 3, JOX_BRNG_SFMT19937}) {
    StreamHolder s(make_stream(id, kArray)), twin(make_stream(id, kArray));
    draw_i(s.get(), 5);
    draw_i(twin.get(), 5);
    auto before = state_bytes(s.get());
    const auto& record = rng_test::record_for(s.get());
    uint32_t words[2] = {1, 0};
    EXPECT_EQ(record.initStream(1, s.get(), 2, words), -1002);
    EXPECT_EQ(record.initStream(2, s.get(), 2, words), -1003);
    EXPECT_EQ(record.initStream(3, s.get(), 2, words), -2);
    EXPECT_EQ(record.initStream(-1, s.get(), 2, words), -2);
    EXPECT_EQ(__joxLeapfrogStream(s.get(), 0, 2), -1002);
    EXPECT_EQ(__joxSkipAheadStream(s.get(), 5), -1003);
    EXPECT_EQ(state_bytes(s.get()), before);
    EXPECT_EQ(draw_d(s.get(), 300), draw_d(twin.get(), 300));
  }
}

TEST(RngTwisters, MT2203SeedingRefusesAHeaderOfAnotherGenerator) {
  // The initialisation on a header that names no MT2203 member refuses and
  // writes nothing.
  StreamHolder s(make_stream(JOX_BRNG_MT2203 + 2, kArray));
  auto bytes = [&] {
    const auto* p = reinterpret_cast<const uint8_t*>(s.get());
    return std::vector<uint8_t>(p + 16, p + 312);
  };
  const auto before = bytes();
  for (int32_t id : {JOX_BRNG_MCG31M1, JOX_BRNG_MT2203 + 6024, JOX_BRNG_MT19937, 7, -1}) {
    s.get()->id = id;
    EXPECT_EQ(__joxBRngMT2203InitStream(0, s.get(), 4, kArray.data()), -1000) << std::hex << id;
    EXPECT_EQ(bytes(), before);
  }
  s.get()->id = JOX_BRNG_MT2203 + 2;
}

TEST(RngTwisters, EveryMT2203MemberIsCreatedAndDraws) {
  // Members 0, 3011 and 6023 at length, the others for a block and a word:
  // each carries its row in its state and follows its own recurrence.
  for (int member = 0; member < 6024; ++member) {
    StreamHolder s(make_stream(JOX_BRNG_MT2203 + member, kArray));
    ASSERT_NE(s.get(), nullptr) << "member " << member;
    const auto& row = qor_rng::JoxMT2203ParamTable[member];
    const Bytes state = state_bytes(s.get());
    uint32_t params[3];
    std::memcpy(params, state.data() + 280, sizeof params);
    EXPECT_EQ(params[0], row.matrixA) << "member " << member;
    EXPECT_EQ(params[1], row.maskB) << "member " << member;
    EXPECT_EQ(params[2], row.maskC) << "member " << member;
    const bool at_length = member == 0 || member == 3011 || member == 6023;
    const size_t count = at_length ? 5000 : 70;
    PlainTwister plain = mt2203_reference(member, kArray);
    EXPECT_EQ(draw_i(s.get(), static_cast<int32_t>(count)), plain.take(count)) << "member " << member;
  }
}

}  // namespace
