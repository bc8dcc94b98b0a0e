// The classic generators against independent references: modular powers in
// GMP for the congruential generators, the defining recurrences written out
// plainly (128-bit arithmetic) for MRG32K3A and R250, and values derived by hand.
#include <gmp.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "rng_references.h"
#include "rng_test_support.h"
#include "stats/rng/wh_tables.h"

namespace {

using rng_test::draw_d;
using rng_test::draw_i;
using rng_test::draw_s;
using rng_test::make_stream;
using rng_test::StreamHolder;
using Unit = std::array<uint32_t, 4>;
using namespace rng_reference;

// One generator under test: its id and seed, the unit at any index of its
// sequence, and the mapping of a unit onto [a, b) in double.
struct Case {
  std::string name;
  int32_t id;
  std::vector<uint32_t> seed;
  int words;                                           // 32-bit words per integer unit
  std::function<Unit(unsigned __int128 index)> unit;   // reference unit
  // Results are compared with ASSERT_EQ, so this must round in the same order as the generator
  // does, not merely come close.
  std::function<double(const Unit&, double, double)> to_double;
  // False means that the library call has to refuse, with -1002 for leapfrog and -1003 for skip,
  // and that the sequence then goes on unchanged.
  bool leapfrog, skip;
};

// Multiplies by one factor, (b - a) times the reciprocal, instead of dividing by the modulus. A
// division could differ in the last bit and fail the exact comparison. Over [0, 1) the unit 1
// gives 4.656612875245797e-10.
double scale31(const Unit& u, double a, double b) {
  return static_cast<double>(u[0]) * ((b - a) * (1.0 / 2147483647.0)) + a;
}
// The low word comes first in the unit. Converting x to double rounds once x needs more than 53
// bits, while the factor 2^-59 is an exact power of two, so over [0, 1) no second rounding
// follows.
double scale59(const Unit& u, double a, double b) {
  uint64_t x = u[0] | (static_cast<uint64_t>(u[1]) << 32);
  return static_cast<double>(x) * ((b - a) * 0x1p-59) + a;
}
double scale32(const Unit& u, double a, double b) {
  return static_cast<double>(u[0]) * ((b - a) * 0x1p-32) + a;
}
// The divisor is the first modulus, 4294967087, not 2^32. The largest unit is 4294967086, so over
// [0, 1) the result stays below 1.
double scale_mrg(const Unit& u, double a, double b) {
  return static_cast<double>(u[0]) * ((b - a) * (1.0 / 4294967087.0)) + a;
}

// Both lambdas capture the member number by value, and unit also keeps its own copy of the seed,
// so the Case stays valid after this function returns.
Case wh_case(int member, std::vector<uint32_t> seed) {
  Case c{"WH member " + std::to_string(member), JOX_BRNG_WH + member, seed, 4, nullptr, nullptr,
         true, true};
  c.unit = [member, seed](unsigned __int128 i) {
    Unit u{};
    for (int k = 0; k < 4; ++k) {
      uint64_t m = qor_rng::JoxWHModulusTable[member][k];
      // Missing seed words count as 1, and words after the fourth are never looked at. A word is
      // reduced by its own component's modulus before the test for zero.
      uint64_t x0 = k < static_cast<int>(seed.size()) ? seed[k] % m : 1;
      // A component at 0 would stay there, because each step only multiplies. For member 0 the
      // second seed word 16770643 equals its modulus, reduces to 0 and becomes 1.
      if (x0 == 0) x0 = 1;
      // Computes multiplier^i * x0 mod m directly, so any index can be reached without stepping
      // through the ones before it.
      u[k] = static_cast<uint32_t>(power_times(qor_rng::JoxWHMultiplierTable[member][k], i, x0, m));
    }
    return u;
  };
  c.to_double = [member](const Unit& u, double a, double b) {
    double f = 0;
    for (int k = 0; k < 4; ++k)
      f += static_cast<double>(u[k]) * (1.0 / qor_rng::JoxWHModulusTable[member][k]);
    // The four fractions add up to less than 4, and only the part after the point is kept: a sum
    // of 2.25 becomes 0.25 before it is scaled to [a, b).
    return (f - std::trunc(f)) * (b - a) + a;
  };
  return c;
}

// Builds the list that the table-driven tests walk through. The congruential entries compute any
// index as a modular power, whereas the MRG32K3A and R250 entries look it up in a table of 40000
// units. There at() throws for a larger index, so tests must keep those two within the table.
std::vector<Case> cases() {
  std::vector<Case> list;
  auto mcg31 = [](uint64_t x0) {
    return [x0](unsigned __int128 i) { return Unit{static_cast<uint32_t>(power_times(kA31, i, x0, kM31))}; };
  };
  list.push_back({"MCG31M1 seed 1", JOX_BRNG_MCG31M1, {1}, 1, mcg31(1), scale31, true, true});
  list.push_back({"MCG31M1 seed 123456789", JOX_BRNG_MCG31M1, {123456789}, 1, mcg31(123456789),
                  scale31, true, true});
  auto mcg59 = [](uint64_t x0) {
    return [x0](unsigned __int128 i) {
      uint64_t x = power_times(kA59, i, x0, kM59);
      return Unit{static_cast<uint32_t>(x), static_cast<uint32_t>(x >> 32)};
    };
  };
  list.push_back({"MCG59 seed 1", JOX_BRNG_MCG59, {1}, 2, mcg59(1), scale59, true, true});
  // The low word is given first: the two words join to 0x076543219abcdef1, which is below 2^59 and
  // so is used without reduction.
  list.push_back({"MCG59 two words", JOX_BRNG_MCG59, {0x9abcdef1u, 0x07654321u}, 2,
                  mcg59(0x076543219abcdef1u), scale59, true, true});
  for (auto seed : {std::vector<uint32_t>{1}, std::vector<uint32_t>{12345, 12345, 12345, 12345, 12345, 12345}}) {
    // Copying a Case copies its std::function, so the table is held by a shared pointer: all
    // copies read the same 40000 units, and these live as long as any copy does.
    auto reference = std::make_shared<std::vector<uint32_t>>();
    MrgReference g{};
    for (int k = 0; k < 3; ++k) {
      // Words 0 to 2 fill the first component and words 3 to 5 the second, with 1 for each missing
      // word. The seed {1} thus starts from six ones.
      g.x1[k] = k < static_cast<int>(seed.size()) ? seed[k] : 1;
      g.x2[k] = 3 + k < static_cast<int>(seed.size()) ? seed[3 + k] : 1;
    }
    for (int i = 0; i < 40000; ++i) reference->push_back(g.next());
    list.push_back({"MRG32K3A seed words " + std::to_string(seed.size()), JOX_BRNG_MRG32K3A, seed, 1,
                    [reference](unsigned __int128 i) { return Unit{reference->at(static_cast<size_t>(i))}; },
                    scale_mrg, false, true});
  }
  for (auto seed : {std::vector<uint32_t>{}, std::vector<uint32_t>{987654321u}}) {
    auto reference = std::make_shared<std::vector<uint32_t>>(r250_reference(seed, 40000));
    list.push_back({"R250 seed words " + std::to_string(seed.size()), JOX_BRNG_R250, seed, 1,
                    [reference](unsigned __int128 i) { return Unit{reference->at(static_cast<size_t>(i))}; },
                    scale32, false, false});
  }
  list.push_back(wh_case(0, {}));
  list.push_back(wh_case(136, {12345, 67890, 13579}));
  // The first word needs all 32 bits, and the fifth, 99, must have no effect.
  list.push_back(wh_case(272, {4000000000u, 1, 2, 3, 99}));
  return list;
}

// Checks that number t of the draw is the reference unit at first + stride * t; with first 2 and
// stride 3 these are units 2, 5 and 8. The index has 128 bits because a skip of 2^64 - 1 followed
// by one more number already passes 64 bits. A failed ASSERT_EQ leaves only this helper, so the
// calling test carries on.
void expect_units(const Case& c, const std::vector<uint32_t>& words, unsigned __int128 first,
                  unsigned __int128 stride, const std::string& what) {
  size_t count = words.size() / c.words;
  for (size_t t = 0; t < count; ++t) {
    Unit expected = c.unit(first + stride * t);
    for (int w = 0; w < c.words; ++w) {
      ASSERT_EQ(words[t * c.words + w], expected[w]) << c.name << ", " << what << ", number " << t;
    }
  }
}

TEST(RngGenerators, IntegerDoubleAndSingleOutputsMatchReferences) {
  const double a = -3.0, b = 5.5;
  // Each output type gets its own stream from the same seed, because a draw advances its stream
  // and all three must start at index 0.
  for (const Case& c : cases()) {
    // 1000 numbers cross every block structure of the outputs.
    StreamHolder s_int(make_stream(c.id, c.seed)), s_dbl(make_stream(c.id, c.seed)),
        s_flt(make_stream(c.id, c.seed));
    expect_units(c, draw_i(s_int.get(), 1000), 0, 1, "integer");
    std::vector<double> d = draw_d(s_dbl.get(), 1000, a, b);
    std::vector<float> f = draw_s(s_flt.get(), 1000, static_cast<float>(a), static_cast<float>(b));
    for (int t = 0; t < 1000; ++t) {
      double expected = c.to_double(c.unit(t), a, b);
      ASSERT_EQ(d[t], expected) << c.name << " double " << t;
      // The single value is the double result rounded once at the end, not a calculation in float.
      // Both bounds, -3.0 and 5.5, are exact in float, so the casts in the request lose nothing.
      ASSERT_EQ(f[t], static_cast<float>(expected)) << c.name << " single " << t;
    }
  }
}

TEST(RngGenerators, HandDerivedFirstValues) {
  {  // MCG31M1 from 1: 1, a, a^2 mod m; first double 1/(2^31 - 1).
    StreamHolder s(make_stream(JOX_BRNG_MCG31M1, {1}));
    auto w = draw_i(s.get(), 3);
    EXPECT_EQ(w[0], 1u);
    EXPECT_EQ(w[1], 1132489760u);
    // The square is below 2^62, so the 64-bit product is exact before the reduction.
    EXPECT_EQ(w[2], static_cast<uint32_t>(1132489760ull * 1132489760ull % 2147483647ull));
    StreamHolder t(make_stream(JOX_BRNG_MCG31M1, {1}));
    EXPECT_EQ(draw_d(t.get(), 1)[0], 4.656612875245797e-10);
  }
  {  // MCG59 from 1: first double 2^-59; two words (0, 0x40000) start at 2^50.
    StreamHolder s(make_stream(JOX_BRNG_MCG59, {1}));
    EXPECT_EQ(draw_d(s.get(), 1)[0], 1.734723475976807e-18);
    // The high word 0x40000 is 2^18, and 2^18 * 2^32 = 2^50, which is below the modulus and
    // becomes the state as it stands.
    StreamHolder t(make_stream(JOX_BRNG_MCG59, {0, 0x40000}));
    std::vector<uint64_t> x(1);
    __joxiBRngMCG59(t.get(), 1, x.data());
    EXPECT_EQ(x[0], uint64_t{1} << 50);
    // Here the high word is 2^27, so the seed is exactly 2^59. It reduces to 0, and the seeding
    // replaces that with 1.
    StreamHolder u(make_stream(JOX_BRNG_MCG59, {0, 0x08000000}));
    __joxiBRngMCG59(u.get(), 1, x.data());
    EXPECT_EQ(x[0], 1u);
  }
  {  // MRG32K3A from seed 1: the published first integer 1458473.
    StreamHolder s(make_stream(JOX_BRNG_MRG32K3A, {1}));
    EXPECT_EQ(draw_i(s.get(), 1)[0], 1458473u);
    StreamHolder t(make_stream(JOX_BRNG_MRG32K3A, {1}));
    EXPECT_EQ(draw_d(t.get(), 1)[0], 1458473.0 * 2.328306549837829e-10);
  }
  {  // R250 default seeding: x[0] = 69069, x[220] = 1.
    StreamHolder s(make_stream(JOX_BRNG_R250, {}));
    // The ring starts after the 16-byte header. This pointer looks into the live state, not at a
    // copy, so the words are read before anything is drawn.
    const uint32_t* ring = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(s.get()) + 16);
    EXPECT_EQ(ring[0], 69069u);
    EXPECT_EQ(ring[220], 1u);
    EXPECT_EQ(ring[3] >> 31, 1u);
    // The shift keeps the top two bits, and the value 1 means that bit 31 is clear and bit 30 is
    // set.
    EXPECT_EQ(ring[10] >> 30, 1u);
    const uint32_t first = ring[0] ^ ring[103];
    EXPECT_EQ(draw_i(s.get(), 1)[0], first);
  }
  {  // R250 with 250 words: first output params[0] ^ params[103].
    std::vector<uint32_t> seed(250);
    // The largest product is 250 * 16777619 = 4194404750, still below 2^32, so nothing wraps and
    // all 250 words differ. A word stored in the wrong place would change the output.
    for (int k = 0; k < 250; ++k) seed[k] = 0x01000193u * (k + 1);
    StreamHolder s(make_stream(JOX_BRNG_R250, seed));
    EXPECT_EQ(draw_i(s.get(), 1)[0], seed[0] ^ seed[103]);
  }
  {  // WH member 0 from (1,1,1,1): ones, the multipliers, their squares, cubes.
    StreamHolder s(make_stream(JOX_BRNG_WH, {}));
    auto w = draw_i(s.get(), 4);
    const uint32_t mult[4] = {125, 117, 127, 126};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(w[k], 1u);
      EXPECT_EQ(w[4 + k], mult[k]);
      // No reduction is needed up to the cubes: the largest, 127^3 = 2048383, is below all four
      // moduli, which are near 16.77 million.
      EXPECT_EQ(w[8 + k], mult[k] * mult[k]);
      EXPECT_EQ(w[12 + k], mult[k] * mult[k] * mult[k]);
    }
    StreamHolder t(make_stream(JOX_BRNG_WH, {}));
    // The terms are added from left to right, as in the reference mapping, since another order
    // could round differently. The sum is about 2.4e-7, so there is no whole part to remove.
    double f = ((1.0 / 16770647 + 1.0 / 16770643) + 1.0 / 16770623) + 1.0 / 16770617;
    EXPECT_EQ(draw_d(t.get(), 1)[0], f);
  }
}

TEST(RngGenerators, SeedingRules) {
  struct SeedCase {
    int32_t id;
    std::vector<uint32_t> seed;
    std::vector<uint32_t> state;  // expected words after the header
  };
  // MCG31M1 seeds are reduced modulo 2^31 - 1, not masked: 2147483649 gives 2, and a result of 0
  // becomes 1. MRG32K3A reduces each triple by its own modulus, so ~0 leaves 208 in the first and
  // 22852 in the second, and a triple of zeros gets a leading 1. For TRNG the first state word is
  // 0 whatever the seed, and the second is the second seed word, or 10 if that is missing or zero.
  const SeedCase table[] = {
      {JOX_BRNG_MCG31M1, {}, {1, 1132489760}},
      {JOX_BRNG_MCG31M1, {0}, {1, 1132489760}},
      {JOX_BRNG_MCG31M1, {2147483647}, {1, 1132489760}},
      {JOX_BRNG_MCG31M1, {2147483648u}, {1, 1132489760}},
      {JOX_BRNG_MCG31M1, {4294967295u}, {1, 1132489760}},
      {JOX_BRNG_MCG31M1, {2147483649u}, {2, 1132489760}},
      {JOX_BRNG_MRG32K3A, {}, {1, 1, 1, 1, 1, 1}},
      {JOX_BRNG_MRG32K3A, {0, 0, 0}, {1, 0, 0, 1, 1, 1}},
      {JOX_BRNG_MRG32K3A, {5, 6, 7, 0}, {5, 6, 7, 0, 1, 1}},
      {JOX_BRNG_MRG32K3A, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}},
      {JOX_BRNG_MRG32K3A, {4294967087u, 4294967087u, 4294967087u, 4294944443u, 4294944443u, 4294944443u},
       {1, 0, 0, 1, 0, 0}},
      {JOX_BRNG_MRG32K3A, {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, 7}, {208, 208, 208, 22852, 22852, 22852}},
      {JOX_BRNG_WH, {12345}, {12345, 1, 1, 1, 125, 117, 127, 126}},
      {JOX_BRNG_WH, {0, 16770643, 5, 6, 7}, {1, 1, 5, 6, 125, 117, 127, 126}},
      {JOX_BRNG_TRNG, {}, {0, 10}},
      {JOX_BRNG_TRNG, {5, 0}, {0, 10}},
      {JOX_BRNG_TRNG, {5, 3}, {0, 3}},
  };
  for (const SeedCase& c : table) {
    StreamHolder s(make_stream(c.id, c.seed));
    const uint32_t* state = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(s.get()) + 16);
    for (size_t k = 0; k < c.state.size(); ++k)
      EXPECT_EQ(state[k], c.state[k]) << std::hex << c.id << " word " << k;
  }
  // MCG59 holds 64-bit words.
  StreamHolder s(make_stream(JOX_BRNG_MCG59, {}));
  const uint64_t* state = reinterpret_cast<const uint64_t*>(reinterpret_cast<const char*>(s.get()) + 16);
  EXPECT_EQ(state[0], 1u);
  EXPECT_EQ(state[1], 302875106592253u);
}

// Split requests deliver the numbers of one request, for every output type.
TEST(RngGenerators, SplitCallsEqualOneCall) {
  // Every row adds up to 12, and one begins with an empty request, which must not move the stream.
  const std::vector<std::vector<int32_t>> splits = {
      {1, 2, 3, 5, 1}, {0, 12}, {7, 5}, {8, 4}};
  // Every row adds up to 601, more than two laps of the 250-word R250 ring. The row 249, 1, 351
  // stops one word short of a full lap, then exactly on it.
  const std::vector<std::vector<int32_t>> long_splits = {
      {249, 1, 351}, {1, 600}, {15, 16, 17, 31, 32, 33, 48, 409}, {0, 601}};
  for (const Case& c : cases()) {
    for (const auto* table : {&splits, &long_splits}) {
      for (const auto& parts : *table) {
        int32_t total = 0;
        for (int32_t p : parts) total += p;
        // Six streams are needed: a whole and a split one for each output type, all from the same
        // seed.
        StreamHolder whole_i(make_stream(c.id, c.seed)), whole_d(make_stream(c.id, c.seed)),
            whole_s(make_stream(c.id, c.seed));
        StreamHolder part_i(make_stream(c.id, c.seed)), part_d(make_stream(c.id, c.seed)),
            part_s(make_stream(c.id, c.seed));
        auto wi = draw_i(whole_i.get(), total);
        auto wd = draw_d(whole_d.get(), total, 1.0, 2.0);
        auto ws = draw_s(whole_s.get(), total, 1.0f, 2.0f);
        std::vector<uint32_t> pi;
        std::vector<double> pd;
        std::vector<float> ps;
        for (int32_t p : parts) {
          auto i = draw_i(part_i.get(), p);
          auto d = draw_d(part_d.get(), p, 1.0, 2.0);
          auto f = draw_s(part_s.get(), p, 1.0f, 2.0f);
          pi.insert(pi.end(), i.begin(), i.end());
          pd.insert(pd.end(), d.begin(), d.end());
          ps.insert(ps.end(), f.begin(), f.end());
        }
        EXPECT_EQ(pi, wi) << c.name;
        EXPECT_EQ(pd, wd) << c.name;
        EXPECT_EQ(ps, ws) << c.name;
        // The stream stands at the same place afterwards.
        EXPECT_EQ(draw_i(part_i.get(), 3), draw_i(whole_i.get(), 3)) << c.name;
      }
    }
  }
}

// Types may be mixed: each call takes the next numbers of the one sequence.
TEST(RngGenerators, MixedOutputTypesShareOneSequence) {
  for (const Case& c : cases()) {
    StreamHolder s(make_stream(c.id, c.seed));
    auto first = draw_i(s.get(), 10);
    auto then = draw_d(s.get(), 5);
    expect_units(c, first, 0, 1, "mixed integers");
    // The ten integers used up indexes 0 to 9, so the first double has to be unit 10.
    for (int t = 0; t < 5; ++t) EXPECT_EQ(then[t], c.to_double(c.unit(10 + t), 0.0, 1.0)) << c.name;
  }
}

TEST(RngGenerators, LeapfrogEqualsEveryNthNumber) {
  // Each pair is a member k and a number of streams n. The pair {0, 1} leaves the sequence as it
  // is. With {7, 2000000000} the fortieth number is unit 78000000007, beyond 32 bits.
  const std::pair<uint32_t, int32_t> members[] = {{0, 1}, {1, 3}, {2, 3}, {4, 7}, {999, 1000},
                                                   {5, 1000003}, {7, 2000000000}};
  for (const Case& c : cases()) {
    if (!c.leapfrog) {
      StreamHolder s(make_stream(c.id, c.seed));
      EXPECT_EQ(__joxLeapfrogStream(s.get(), 1, 3), -1002) << c.name;
      expect_units(c, draw_i(s.get(), 20), 0, 1, "after refused leapfrog");
      continue;
    }
    for (auto [k, n] : members) {
      StreamHolder s(make_stream(c.id, c.seed));
      ASSERT_EQ(__joxLeapfrogStream(s.get(), static_cast<int32_t>(k), n), 0);
      expect_units(c, draw_i(s.get(), 40), k, n, "leapfrog " + std::to_string(k) + "/" + std::to_string(n));
    }
    // From a position inside the sequence, then skipping in the thinned sequence.
    StreamHolder s(make_stream(c.id, c.seed));
    draw_i(s.get(), 10);
    ASSERT_EQ(__joxLeapfrogStream(s.get(), 2, 5), 0);
    ASSERT_EQ(__joxSkipAheadStream(s.get(), 3), 0);
    // Ten numbers were drawn, member 2 starts two further on, and the skip counts in thinned
    // numbers, 3 * 5 plain ones. The draw therefore starts at 10 + 2 + 15 = 27 and goes on with 32
    // and 37.
    expect_units(c, draw_i(s.get(), 20), 10 + 2 + 5 * 3, 5, "leapfrog then skip");
  }
}

// A split into no streams, or a member index outside [0, nstreams), is
// refused and leaves the stream where it was; so is a negative count handed
// to the generator's own initialisation.
TEST(RngGenerators, LeapfrogRefusesAnEmptySplitAndOutsideMembers) {
  const std::pair<int32_t, int32_t> refused[] = {{0, 0}, {1, 0}, {-1, 0}, {3, 3}, {4, 3}, {-1, 3},
                                                  {INT32_MIN, 5}, {1, 1}, {0x7fffffff, 0x7fffffff}};
  for (const Case& c : cases()) {
    if (!c.leapfrog) continue;
    for (auto [k, n] : refused) {
      StreamHolder s(make_stream(c.id, c.seed));
      draw_i(s.get(), 3);
      EXPECT_EQ(__joxLeapfrogStream(s.get(), k, n), -1002) << c.name << " " << k << "/" << n;
      // Three numbers were drawn before the refusal, so the sequence must resume at index 3.
      expect_units(c, draw_i(s.get(), 12), 3, 1, "after refused leapfrog " + std::to_string(k) + "/" + std::to_string(n));
    }
    StreamHolder s(make_stream(c.id, c.seed));
    const uint32_t member = 0;
    // Goes straight to the generator's record, because __joxLeapfrogStream answers a negative
    // count with -1013, as MethodsOutsideTheContract checks, and not with -1002.
    EXPECT_EQ(rng_test::record_for(s.get()).initStream(1, s.get(), -2, &member), -1002) << c.name;
    expect_units(c, draw_i(s.get(), 8), 0, 1, "after a negative count");
  }
}

// Compares the library only with itself. Number t of the plain stream must be number t / n of
// member t % n: with n = 4, number 10 is number 2 of member 2. Four members of 25 numbers cover
// the 100 exactly.
TEST(RngGenerators, LeapfrogStreamsInterleaveToThePlainStream) {
  for (const Case& c : cases()) {
    if (!c.leapfrog) continue;
    const int32_t n = 4;
    std::vector<std::vector<uint32_t>> parts;
    for (int32_t k = 0; k < n; ++k) {
      StreamHolder s(make_stream(c.id, c.seed));
      __joxLeapfrogStream(s.get(), k, n);
      parts.push_back(draw_i(s.get(), 25));
    }
    StreamHolder plain(make_stream(c.id, c.seed));
    auto whole = draw_i(plain.get(), 100);
    for (int t = 0; t < 100; ++t)
      for (int w = 0; w < c.words; ++w)
        ASSERT_EQ(whole[t * c.words + w], parts[t % n][(t / n) * c.words + w]) << c.name;
  }
}

TEST(RngGenerators, SkipAheadEqualsDiscardedNumbers) {
  // The largest distance plus the 20 numbers drawn ends at index 39019, inside the 40000 units of
  // the MRG32K3A reference table.
  const uint64_t distances[] = {0, 1, 5, 15, 16, 17, 1000, 12345, 39000};
  // The first distance does not fit in 32 bits, and the last is the largest a 64-bit count can
  // hold.
  const uint64_t far[] = {(uint64_t{1} << 32) + 5, 1000000000000000ull, ~uint64_t{0}};
  for (const Case& c : cases()) {
    for (uint64_t d : distances) {
      StreamHolder s(make_stream(c.id, c.seed));
      int32_t status = __joxSkipAheadStream(s.get(), d);
      if (!c.skip) {
        EXPECT_EQ(status, -1003) << c.name;
        expect_units(c, draw_i(s.get(), 10), 0, 1, "after refused skip");
        // One refusal per generator is enough. The first distance is 0, so even a skip that would
        // go nowhere has to be refused.
        break;
      }
      ASSERT_EQ(status, 0);
      expect_units(c, draw_i(s.get(), 20), d, 1, "skip " + std::to_string(d));
    }
    // Far distances: only the generators whose reference reaches any index.
    if (!c.skip || c.id == JOX_BRNG_MRG32K3A) continue;
    for (uint64_t d : far) {
      StreamHolder s(make_stream(c.id, c.seed));
      ASSERT_EQ(__joxSkipAheadStream(s.get(), d), 0);
      expect_units(c, draw_i(s.get(), 20), d, 1, "far skip");
    }
  }
}

// MRG32K3A far skips against the recurrence matrices raised by repeated
// squaring in 128-bit arithmetic.
struct Mat {
  unsigned __int128 e[3][3];
};
Mat mat_mul(const Mat& p, const Mat& q, unsigned __int128 m) {
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      unsigned __int128 s = 0;
      // Entries stay below m, which is under 2^32 here, so each product is below 2^64 and the
      // 128-bit sum cannot overflow.
      for (int k = 0; k < 3; ++k) s = (s + p.e[i][k] * q.e[k][j]) % m;
      r.e[i][j] = s;
    }
  return r;
}
// Returns a^k * x mod m by reading k from its lowest bit. For k = 5, binary 101, r becomes a, the
// next bit only squares, and r then becomes a^4 * a. A k of 0 leaves the identity, so x comes back
// reduced modulo m.
std::array<uint64_t, 3> mat_jump(Mat a, uint64_t k, std::array<uint64_t, 3> x, uint64_t m) {
  Mat r{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  while (k) {
    if (k & 1) r = mat_mul(a, r, m);
    a = mat_mul(a, a, m);
    k >>= 1;
  }
  std::array<uint64_t, 3> y{};
  for (int i = 0; i < 3; ++i) {
    unsigned __int128 s = 0;
    for (int j = 0; j < 3; ++j) s = (s + r.e[i][j] * x[j]) % m;
    y[i] = static_cast<uint64_t>(s);
  }
  return y;
}

TEST(RngGenerators, Mrg32k3aFarSkipAhead) {
  // The first two rows shift the oldest value out, and the last row computes the new one. The
  // negative coefficient is stored as kM1 - 810728, so that the unsigned arithmetic never goes
  // below zero.
  const Mat a1{{{0, 1, 0}, {0, 0, 1}, {kM1 - 810728, 1403580, 0}}};
  const Mat a2{{{0, 1, 0}, {0, 0, 1}, {kM2 - 1370589, 0, 527612}}};
  for (uint64_t d : std::vector<uint64_t>{uint64_t{1} << 40, (uint64_t{1} << 32) + 5, 76543210987654321ull, ~uint64_t{0}}) {
    StreamHolder s(make_stream(JOX_BRNG_MRG32K3A, {11, 22, 33, 44, 55, 66}));
    ASSERT_EQ(__joxSkipAheadStream(s.get(), d), 0);
    auto y1 = mat_jump(a1, d, {11, 22, 33}, kM1);
    auto y2 = mat_jump(a2, d, {44, 55, 66}, kM2);
    // The reference starts from the states reached by the matrices and then steps as usual, so
    // only the jump itself is calculated in another way.
    MrgReference g{{(int64_t)y1[0], (int64_t)y1[1], (int64_t)y1[2]}, {(int64_t)y2[0], (int64_t)y2[1], (int64_t)y2[2]}};
    auto got = draw_i(s.get(), 40);
    for (int t = 0; t < 40; ++t) ASSERT_EQ(got[t], g.next()) << "skip " << (unsigned long long)d;
  }
  // Skip by 5 from the all-ones state equals five steps.
  StreamHolder s(make_stream(JOX_BRNG_MRG32K3A, {1}));
  StreamHolder t(make_stream(JOX_BRNG_MRG32K3A, {1}));
  draw_i(s.get(), 5);
  __joxSkipAheadStream(t.get(), 5);
  // The 24 bytes after the header are the six 32-bit state words. Comparing them demands the same
  // reduced state, which is stricter than equal outputs.
  EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(s.get()) + 16, reinterpret_cast<char*>(t.get()) + 16, 24), 0);
}

TEST(RngGenerators, PowerFunctions) {
  EXPECT_EQ(__joxiPowMod2P31M1(1132489760u, 8), 1286028348u);
  EXPECT_EQ(__joxiPowMod2P31M1(12345, 0), 1u);
  EXPECT_EQ(__joxiPowMod2P59(kA59, 0), 1u);
  // The last exponent has all 64 bits set, so every squaring step also contributes a
  // multiplication.
  for (uint64_t e : {uint64_t{1}, uint64_t{2}, uint64_t{1000003}, ~uint64_t{0}}) {
    EXPECT_EQ(__joxiPowMod2P31M1(1132489760u, e), power_times(kA31, e, 1, kM31));
    EXPECT_EQ(__joxiPowMod2P59(kA59, e), power_times(kA59, e, 1, kM59));
    EXPECT_EQ(__joxiPowMod(125, e, 16770647), power_times(125, e, 1, 16770647));
    // With a modulus this close to 2^32, products can come near 2^64 and need the full unsigned
    // range.
    EXPECT_EQ(__joxiPowMod(4000000000u, e, 4294967291u), power_times(4000000000u, e, 1, 4294967291u));
  }
  EXPECT_EQ(__joxiPowMod(7, 0, 13), 1u);
}

TEST(RngGenerators, MrgEdgeValues) {
  // The largest combined value maps to 0.9999999997671695; the single output
  // rounds to 1.0 for the 127 largest values.
  EXPECT_EQ(4294967086.0 * 2.328306549837829e-10, 0.9999999997671695);
  // The largest float below 1 is 1 - 2^-24, so a double rounds up to 1.0 from 1 - 2^-25 onwards.
  // That is 128 steps below the modulus, less a tiny fraction: 127 below rounds up and 128 below
  // does not.
  EXPECT_EQ(static_cast<float>(4294966960.0 * 2.328306549837829e-10), 1.0f);
  EXPECT_LT(static_cast<float>(4294966959.0 * 2.328306549837829e-10), 1.0f);
  EXPECT_EQ(1.0 / 4294967087.0, 2.328306549837829e-10);
  // The integer output never exceeds m1 - 1.
  StreamHolder s(make_stream(JOX_BRNG_MRG32K3A, {3}));
  for (uint32_t z : draw_i(s.get(), 100000)) ASSERT_LE(z, 4294967086u);
  // a = b gives a; a > b runs downwards.
  StreamHolder t(make_stream(JOX_BRNG_MRG32K3A, {1}));
  for (double x : draw_d(t.get(), 20, 2.5, 2.5)) EXPECT_EQ(x, 2.5);
  // The factor b - a is -2 here, so a unit of 0 gives 3.0 itself, while the largest unit stops
  // just above 1.0.
  for (double x : draw_d(t.get(), 20, 3.0, 1.0)) {
    EXPECT_LE(x, 3.0);
    EXPECT_GT(x, 1.0);
  }
}

// The WH outputs give the caller its SSE control and status register back as
// they found it: no exception flag of their own arithmetic stays raised, flags
// the caller had raised stay raised, and the rounding mode is the caller's.
// Their modular arithmetic is exact whatever that rounding mode is.
TEST(RngGenerators, WHOutputsLeaveTheControlRegisterAsTheyFoundIt) {
  const Case reference = wh_case(136, {12345, 67890, 13579});
  const uint32_t kDefault = 0x1F80;  // all exceptions masked, round to nearest, no flags
  const uint32_t registers[] = {
      kDefault,
      kDefault | 0x01,           // the caller's own invalid-operation flag
      kDefault | 0x2000,         // round down
      kDefault | 0x4000 | 0x10,  // round up, with an underflow flag
      kDefault | 0x6000,         // round towards zero
  };
  for (uint32_t csr : registers) {
    StreamHolder s(make_stream(reference.id, reference.seed));
    std::vector<uint32_t> words(4 * 19);
    std::vector<double> d(19);
    std::vector<float> f(19);
    // The expectations wait until this value is restored, so that the test framework does not run
    // under a changed rounding mode.
    const uint32_t saved = _mm_getcsr();
    uint32_t after[3];
    _mm_setcsr(csr);
    __joxiBRngWH(s.get(), 19, words.data());
    after[0] = _mm_getcsr();
    // Sets the register afresh before each call, so that a change left by one output is not passed
    // on to the next.
    _mm_setcsr(csr);
    __joxdBRngWH(s.get(), 19, d.data(), 0.0, 1.0);
    after[1] = _mm_getcsr();
    _mm_setcsr(csr);
    __joxsBRngWH(s.get(), 19, f.data(), 0.0f, 1.0f);
    after[2] = _mm_getcsr();
    _mm_setcsr(saved);
    for (uint32_t value : after) EXPECT_EQ(value, csr) << std::hex << "register " << csr;
    // Only the integer words are compared with the reference, because the doubles and singles may
    // legitimately depend on the rounding mode.
    expect_units(reference, words, 0, 1, "integer output under a changed register");
  }
}

TEST(RngGenerators, MethodsOutsideTheContract) {
  for (int32_t id : {JOX_BRNG_MCG31M1, JOX_BRNG_MCG59, JOX_BRNG_R250, JOX_BRNG_MRG32K3A, JOX_BRNG_WH, JOX_BRNG_TRNG}) {
    StreamHolder s(make_stream(id, {7}));
    // Copies the whole state, header included, so that a refused method must leave every byte as
    // it was.
    std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(s.get()),
                                      reinterpret_cast<unsigned char*>(s.get()) + rng_test::record_for(s.get()).stateSize);
    uint32_t words[2] = {1, 0};
    for (int32_t method : {3, -1, 100}) EXPECT_EQ(rng_test::record_for(s.get()).initStream(method, s.get(), 2, words), -2);
    EXPECT_EQ(std::memcmp(before.data(), s.get(), before.size()), 0);
  }
  StreamHolder s(make_stream(JOX_BRNG_MCG31M1, {7}));
  EXPECT_EQ(__joxLeapfrogStream(s.get(), 0, -1), -1013);
}

TEST(RngGenerators, HardwareGenerator) {
  unsigned a, b, c, d;
  // Leaf 1 of CPUID reports RDRAND in bit 30 of ECX, which gives an answer independent of the
  // library's own check.
  __asm__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1), "c"(0));
  EXPECT_EQ(__joxCPUisRDRAND(), static_cast<int32_t>((c >> 30) & 1));
  StreamHolder s(make_stream(JOX_BRNG_TRNG, {}));
  EXPECT_EQ(__joxLeapfrogStream(s.get(), 0, 2), -1002);
  EXPECT_EQ(__joxSkipAheadStream(s.get(), 2), -1003);
  if (__joxCPUisRDRAND() == 0) {
    std::vector<double> r(4, 7.0);
    // Without the instruction the call has to report -1130, and the first element must still hold
    // its 7.0.
    EXPECT_EQ(__joxdBRngTRNG(s.get(), 4, r.data(), 0.0, 1.0), -1130);
    EXPECT_EQ(r[0], 7.0);
    return;
  }
  std::vector<double> r(1000);
  ASSERT_EQ(__joxdBRngTRNG(s.get(), 1000, r.data(), 2.0, 3.0), 0);
  double sum = 0;
  for (double x : r) {
    EXPECT_GE(x, 2.0);
    // The upper bound itself is allowed here, unlike in a half-open range.
    EXPECT_LE(x, 3.0);
    sum += x;
  }
  // The mean of 1000 uniform numbers has a standard deviation of about 0.009, so the tolerance is
  // more than five of them and chance failures are very rare.
  EXPECT_NEAR(sum / 1000, 2.5, 0.05);
  std::vector<uint32_t> w(64);
  ASSERT_EQ(__joxiBRngTRNG(s.get(), 64, w.data()), 0);
  int distinct = 0;
  for (size_t i = 1; i < w.size(); ++i) distinct += w[i] != w[i - 1];
  // There are 63 neighbouring pairs, so up to two may be equal by chance before this fails.
  EXPECT_GT(distinct, 60);
}

}  // namespace
