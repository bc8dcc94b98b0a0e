// The FFT tables: the constant quarter-sine tables recomputed with MPFR, the
// bit-reversal tables, the twiddle and split tables of both engines (counts,
// positions and values), and the block layouts of the specs.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "engine_tables.h"
#include "sigproc/fft/quarter_sine_tables.h"
#include "tests/sigproc/sigproc_test_support.h"

namespace {

using namespace sigproc_test;

// sin(2 pi k / 2^T) rounded to nearest in float (24 bits) or double (53 bits).
double mpfr_sine(int64_t k, int T, int bits) {
  mpfr_t x;
  mpfr_init2(x, 200);
  mpfr_const_pi(x, MPFR_RNDN);
  mpfr_mul_si(x, x, 2 * k, MPFR_RNDN);
  mpfr_div_2si(x, x, T, MPFR_RNDN);
  mpfr_sin(x, x, MPFR_RNDN);
  const double v = bits == 24 ? static_cast<double>(mpfr_get_flt(x, MPFR_RNDN)) : mpfr_get_d(x, MPFR_RNDN);
  mpfr_clear(x);
  return v;
}

int64_t units_between(double from, double to) {
  int64_t a, b;
  std::memcpy(&a, &from, 8);
  std::memcpy(&b, &to, 8);
  return b - a;
}

// A table kept for later specs is computed under round-to-nearest even when
// the first spec of its order is built under another rounding (this test
// runs first, before any table of order 18 is built in this process).
TEST(SigprocFftTables, KeptSineTableIgnoresTheCallersRounding) {
  const int T = 18;
  const int64_t Q = (int64_t{1} << T) / 4;
  std::vector<double> upward(Q + 8);
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  sigp_dQuarterSineBuild(T, upward.data());
  std::fesetround(FE_TONEAREST);
  const double step = 6.283185307179586 / std::ldexp(1.0, T);
  int64_t wrong = 0;
  for (int64_t k = 0; k <= Q; ++k) {
    const double want = k <= Q / 2 ? std::sin(static_cast<double>(k) * step)
                                   : std::cos(static_cast<double>(Q - k) * step);
    if (std::memcmp(&upward[k], &want, 8) != 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(SigprocFftTables, QuarterSineTables) {
  // The double table's moves away from the nearest double, in units in the last place.
  std::map<int, int> moves;
  for (int k : {7, 52, 68, 83, 99, 110, 111, 129, 131, 132, 136, 137, 141, 143, 145, 148, 153, 157, 180, 199,
                208, 215, 219, 225, 243}) {
    moves[k] = 1;
  }
  moves[41] = moves[82] = -2;
  for (int k : {4,   5,   11,  12,  14,  19,  22,  23,  30,  31,  36,  38,  40,  43,  46,  48,  49,  56,  60,
                62,  64,  65,  69,  70,  73,  75,  81,  85,  86,  88,  91,  92,  97,  98,  102, 103, 105, 109,
                120, 124, 128, 139, 146, 162, 163, 165, 166, 167, 172, 174, 176, 183, 187, 190, 193, 194, 195,
                198, 200, 204, 206, 207, 209, 214, 216, 220, 221, 222, 229, 230, 235, 238, 240, 244, 249}) {
    moves[k] = -1;
  }
  for (int k = 0; k <= 256; ++k) {
    EXPECT_EQ(sigp_sQuarterSine1024[k], static_cast<float>(mpfr_sine(k, 10, 24))) << k;
    const int move = moves.count(k) ? moves[k] : 0;
    EXPECT_EQ(units_between(mpfr_sine(k, 10, 53), sigp_dQuarterSine1024[k]), move) << k;
    // The float table is also the float rounding of the double one.
    EXPECT_EQ(sigp_sQuarterSine1024[k], static_cast<float>(sigp_dQuarterSine1024[k])) << k;
  }
  EXPECT_EQ(sigp_dQuarterSine1024[0], 0.0);
  EXPECT_EQ(sigp_dQuarterSine1024[256], 1.0);
  // Built tables from order 11: every entry within one unit of the sine.
  for (int T : {11, 14}) {
    std::vector<float> f((size_t{1} << T) / 4 + 16);
    std::vector<double> d((size_t{1} << T) / 4 + 8);
    float* end = sigp_sSineTable(T, f.data());
    sigp_dQuarterSineBuild(T, d.data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(end) % 32, 0u);
    for (int64_t k = 0; k <= (int64_t{1} << T) / 4; k += 7) {
      EXPECT_NEAR(f[k], mpfr_sine(k, T, 24), 6e-8) << k;
      EXPECT_LE(std::abs(units_between(mpfr_sine(k, T, 53), d[k])), 1) << k;
    }
  }
}

// The built tables are the platform's sine and cosine of multiples of the
// double step 2 pi / 2^T (cosine above the eighth wave), the float table
// their float rounding: the same bits on the first build of an order, on
// every later one (orders 11 to 20 are kept once computed) and beyond the
// kept orders.
TEST(SigprocFftTables, BuiltSineTablesAreThePlatformValues) {
  for (int T : {11, 12, 13, 16, 20, 21}) {
    const int64_t Q = (int64_t{1} << T) / 4;
    const double step = 6.283185307179586 / std::ldexp(1.0, T);
    std::vector<double> want(Q + 1);
    for (int64_t k = 0; k <= Q; ++k) {
      want[k] = k <= Q / 2 ? std::sin(static_cast<double>(k) * step)
                           : std::cos(static_cast<double>(Q - k) * step);
    }
    for (int build = 0; build < 2; ++build) {
      std::vector<double> d(Q + 8, -7.0);
      std::vector<float> f(Q + 16, -7.0f);
      double* d_end = sigp_dQuarterSineBuild(T, d.data());
      float* f_end = sigp_sSineTable(T, f.data());
      EXPECT_EQ(reinterpret_cast<uintptr_t>(d_end) % 32, 0u);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(f_end) % 32, 0u);
      EXPECT_LE(d_end, d.data() + Q + 8);
      int64_t wrong = 0;
      for (int64_t k = 0; k <= Q; ++k) {
        if (std::memcmp(&d[k], &want[k], 8) != 0) ++wrong;
        if (f[k] != static_cast<float>(want[k])) ++wrong;
      }
      EXPECT_EQ(wrong, 0) << "order " << T << " build " << build;
      EXPECT_EQ(d[Q + 1], -7.0) << "written past the table, order " << T;
      EXPECT_EQ(d[0], 0.0);
      EXPECT_EQ(d[Q], 1.0);
    }
  }
}

TEST(SigprocFftTables, BitReversalIndexTables) {
  uint32_t out[40];
  std::fill(out, out + 40, 99u);
  EXPECT_EQ(sigp_BitRevIndexTable(1, out), out);
  EXPECT_EQ(sigp_BitRevIndexTable(0, out), out);
  EXPECT_EQ(out[0], 99u);
  sigp_BitRevIndexTable(2, out);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0u);
  EXPECT_EQ(out[2], 99u);
  sigp_BitRevIndexTable(3, out);
  EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{0, 2, 0, 99}));
  alignas(32) uint32_t t[64];
  uint32_t* end = sigp_BitRevIndexTable(6, t);
  EXPECT_EQ(std::vector<uint32_t>(t, t + 17),
            (std::vector<uint32_t>{0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0}));
  EXPECT_EQ(end, t + 24);  // the first 32-byte boundary after entry 16
}

// The swap-pair table: pairs (4i, 4r) for i < r = rev(i) in increasing i, a
// 0, the self-reversed 4i in decreasing i, a final 0.
void check_swap_pairs(int bits, size_t pairs, size_t fixed) {
  const uint32_t E = uint32_t{1} << (bits - 2);
  std::vector<uint32_t> t(E + 16, 7u);
  sigp_BitRevTilePairs(bits, t.data());
  for (size_t p = 0; p < pairs; ++p) {
    const uint32_t i = t[2 * p] / 4, r = t[2 * p + 1] / 4;
    EXPECT_LT(i, r);
    EXPECT_EQ(reverse_index(i, bits - 2), r);
    if (p > 0) {
      EXPECT_GT(i, t[2 * p - 2] / 4);
    }
  }
  EXPECT_EQ(t[2 * pairs], 0u);
  for (size_t f = 0; f < fixed; ++f) {
    const uint32_t i = t[2 * pairs + 1 + f] / 4;
    EXPECT_EQ(reverse_index(i, bits - 2), i);
    if (f > 0) {
      EXPECT_LT(i, t[2 * pairs + f] / 4);
    }
  }
  EXPECT_EQ(2 * pairs + 1 + fixed, E);
  EXPECT_EQ(t[E], 0u);
  EXPECT_EQ(t[E + 1], 7u);
}

TEST(SigprocFftTables, BlockedBitReversalTables) {
  check_swap_pairs(10, 120, 15);
  check_swap_pairs(12, 496, 31);
  uint32_t small[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  EXPECT_EQ(sigp_BitRevTilePairs(1, small), small);
  EXPECT_EQ(small[0], 5u);
  sigp_BitRevTilePairs(2, small);
  EXPECT_EQ(small[0], 0u);
  EXPECT_EQ(small[1], 0u);
  EXPECT_EQ(small[2], 5u);
  // Tile offsets rev(t) << b before the swap pairs.
  std::vector<uint32_t> t(2048);
  sigp_BitRevPairTable(18, 5, t.data());
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(t[i], static_cast<uint32_t>(reverse_index(i, 8)) << 5);
  EXPECT_EQ(t[256 + 240], 0u);  // b = 5: the pairs end at slot 240
  sigp_BitRevPairTable(19, 6, t.data());
  for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(t[i], static_cast<uint32_t>(reverse_index(i, 7)) << 6);
  EXPECT_EQ(t[128 + 1024], 0u);
}

// A buffer pre-filled with a marker, so that the values a builder writes can be counted.
template <typename T>
size_t written(const T* p, size_t reserve) {
  const T marker = static_cast<T>(-12345.0);
  size_t n = 0;
  while (n < reserve && p[n] != marker) ++n;
  for (size_t i = n; i < reserve; ++i) {
    if (p[i] != marker) return static_cast<size_t>(-1);  // not contiguous
  }
  return n;
}

TEST(SigprocFftTables, FloatTwiddleAndSplitTables) {
  // m = 6: 120 floats, 24 for the stage of 16 and 96 for the stage of 64.
  std::vector<float> w(512, -12345.0f);
  float* tw = FloatTables::align(w.data());
  float* end = sigp_sRadixTwiddles(6, sigp_sQuarterSine1024, 10, tw);
  EXPECT_EQ(end, tw + 128);  // a reserve of 8 2^m bytes
  EXPECT_EQ(written(tw, 128), 120u);
  // Stage of 16 (radix 4): k = 0..3, j = 1..3: cos(2 pi j k/16) and -sin.
  for (int j = 1; j <= 3; ++j) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(tw[8 * (j - 1) + k], std::cos(2 * M_PI * j * k / 16), 1e-7);
      EXPECT_NEAR(tw[8 * (j - 1) + 4 + k], -std::sin(2 * M_PI * j * k / 16), 1e-7);
    }
  }
  EXPECT_FALSE(std::signbit(tw[4]));  // -sin 0 is +0
  // Every twiddle is an entry of the quarter table or its negation.
  std::set<float> magnitudes(sigp_sQuarterSine1024, sigp_sQuarterSine1024 + 257);
  for (int i = 0; i < 120; ++i) EXPECT_TRUE(magnitudes.count(std::fabs(tw[i]))) << i;
  // Order 5 split tables: 8 pairs, bins 2, 1, 4, 3, 6, 5, 8, 7.
  std::vector<float> split(64, -12345.0f), inverse(64, -12345.0f);
  sigp_sRealSplitTableFwd(5, sigp_sQuarterSine1024, 10, FloatTables::align(split.data()));
  sigp_sRealSplitTableInv(5, sigp_sQuarterSine1024, 10, FloatTables::align(inverse.data()));
  const float* f = FloatTables::align(split.data());
  const float* v = FloatTables::align(inverse.data());
  const int bins[8] = {2, 1, 4, 3, 6, 5, 8, 7};
  EXPECT_EQ(written(f, 32), 16u);
  for (int p = 0; p < 8; ++p) {
    const float c = sigp_sQuarterSine1024[256 - 32 * bins[p]], s = sigp_sQuarterSine1024[32 * bins[p]];
    EXPECT_EQ(f[2 * p], 0.5f * c) << p;
    EXPECT_EQ(f[2 * p + 1], static_cast<float>(0.5 - 0.5 * static_cast<double>(s))) << p;
    EXPECT_EQ(v[2 * p], c);
    EXPECT_EQ(v[2 * p + 1], 0.0f - s);
  }
}

TEST(SigprocFftTables, FloatColumnTables) {
  struct Case {
    int mu;
    size_t per_tile, tiles;
  };
  for (const Case c : {Case{18, 448, 256}, Case{20, 8128, 64}}) {
    const int inner = c.mu - (c.mu < 20 ? 4 : 8);
    const int T = c.mu + 1;
    std::vector<float> sine((size_t{1} << T) / 4 + 16);
    sigp_sSineTable(T, sine.data());
    const size_t reserve = (size_t{2} << inner) + (size_t{1} << c.mu) + 64;
    std::vector<float> out(reserve, -12345.0f);
    alignas(32) SigpFftSpec spec{};
    float* start = FloatTables::align(out.data());
    float* end = sigp_sFftLargeLevelTwiddles(&spec, c.mu, sine.data(), T, 0, start);
    EXPECT_EQ(spec.twiddles, start);
    EXPECT_EQ(spec.levelTwiddles[0], start + (size_t{2} << inner));
    EXPECT_EQ(end, spec.levelTwiddles[0] + (size_t{1} << c.mu));
    EXPECT_EQ(written(spec.levelTwiddles[0], size_t{1} << c.mu), 2 * c.per_tile * c.tiles) << c.mu;
    // Tile 0, first pass, slot 1 at positions 0..3: columns 0..3 of the
    // first pass (radix 4 or 8) at span 64: e^(-2 pi i t P/(Q L)).
    const int Q = c.mu < 20 ? 4 : 8;
    const double L = std::ldexp(1.0, c.mu - (c.mu < 20 ? 4 : 8));
    for (int p = 0; p < 4; ++p) {
      EXPECT_NEAR(spec.levelTwiddles[0][p], std::cos(2 * M_PI * p / (Q * L)), 1e-7);
      EXPECT_NEAR(spec.levelTwiddles[0][4 + p], -std::sin(2 * M_PI * p / (Q * L)), 1e-7);
    }
    EXPECT_EQ(spec.workBytes, 131072u) << "max(block work, tile)";
  }
}

TEST(SigprocFftTables, DoubleTwiddleTables) {
  // k = 6: 56 complex entries in 4 records of 7 pairs.
  std::vector<double> w(256, -12345.0);
  double* tw = FloatTables::align(w.data());
  double* end = sigp_dTwiddlesBuild(6, sigp_dQuarterSine1024, 10, tw);
  EXPECT_EQ(end, tw + 128);  // a region of 16 2^k bytes
  EXPECT_EQ(written(tw, 128), 112u);
  EXPECT_EQ(tw[0], 1.0);
  EXPECT_EQ(tw[1], sigp_dQuarterSine1024[256 - 16]);  // cos(2 pi/64)
  EXPECT_EQ(tw[2], 0.0);
  EXPECT_FALSE(std::signbit(tw[2]));
  EXPECT_EQ(tw[3], 0.0 - sigp_dQuarterSine1024[16]);
  // k = 4 and 5 (no spec asks for them): two records of 3 and of 7 pairs.
  std::vector<double> w4(64, -12345.0);
  sigp_dTwiddlesBuild(4, sigp_dQuarterSine1024, 10, FloatTables::align(w4.data()));
  EXPECT_EQ(written(FloatTables::align(w4.data()), 32), 24u);
  std::vector<double> w5(128, -12345.0);
  sigp_dTwiddlesBuild(5, sigp_dQuarterSine1024, 10, FloatTables::align(w5.data()));
  EXPECT_EQ(written(FloatTables::align(w5.data()), 64), 56u);
}

// Spec blocks built in memory filled with a marker: positions of the tables.
template <typename Spec, typename Init>
Spec* build_in(std::vector<double>& mem, std::vector<double>& init, int order, Init init_fn, uint32_t bytes,
               uint32_t init_bytes) {
  mem.assign(bytes / 8 + 8, -12345.0);
  init.assign(init_bytes / 8 + 8, 0.0);
  Spec* spec = nullptr;
  EXPECT_EQ(init_fn(&spec, order, 8, 0, mem.data(), init.data()), 0);
  return spec;
}

TEST(SigprocFftTables, DoubleSpecLayouts) {
  std::vector<double> mem, init;
  uint32_t bytes, init_bytes, work;
  for (int order = 0; order <= 5; ++order) {
    sigp_dRealFftSizes(order, 8, 0, &bytes, &init_bytes, &work);
    auto* s = build_in<SigpFftSpecDouble>(mem, init, order, sigp_dRealFftSpecInit, bytes, init_bytes);
    EXPECT_TRUE(s->bitReversal == nullptr && s->twiddles == nullptr && s->splitForward == nullptr && s->splitInverse == nullptr);
    EXPECT_EQ(s->levelTwiddles[0], nullptr);
    EXPECT_EQ(s->workBytes, 0u);
  }
  sigp_dRealFftSizes(6, 8, 0, &bytes, &init_bytes, &work);
  auto* six = build_in<SigpFftSpecDouble>(mem, init, 6, sigp_dRealFftSpecInit, bytes, init_bytes);
  auto at = [](const void* spec, const void* p) {
    return reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(spec);
  };
  EXPECT_EQ(at(six, six->splitForward), 160);
  EXPECT_EQ(six->bitReversal, nullptr);
  EXPECT_EQ(six->twiddles, nullptr);
  EXPECT_EQ(six->workBytes, 0u);
  sigp_dRealFftSizes(7, 8, 0, &bytes, &init_bytes, &work);
  auto* seven = build_in<SigpFftSpecDouble>(mem, init, 7, sigp_dRealFftSpecInit, bytes, init_bytes);
  EXPECT_EQ(at(seven, seven->bitReversal), 136);
  EXPECT_EQ(std::vector<uint32_t>(seven->bitReversal, seven->bitReversal + 17),
            (std::vector<uint32_t>{0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0}));
  EXPECT_EQ(at(seven, seven->twiddles), 224);
  EXPECT_EQ(at(seven, seven->splitForward), 1248);
  EXPECT_EQ(at(seven, seven->splitInverse), 1760);
  EXPECT_EQ(seven->workBytes, 1024u);
  // Order 18: 128 column blocks of 496 complex entries; the first block
  // begins with the radix-4 pass of span 2^13 for columns 0..15.
  sigp_dRealFftSizes(18, 8, 0, &bytes, &init_bytes, &work);
  auto* large = build_in<SigpFftSpecDouble>(mem, init, 18, sigp_dRealFftSpecInit, bytes, init_bytes);
  EXPECT_EQ(written(large->levelTwiddles[0], size_t{1} << 17), size_t{2} * 128 * 496);
  EXPECT_EQ(large->levelTwiddles[1], nullptr);
  EXPECT_EQ(large->levelTwiddles[0][0], 1.0);
  EXPECT_NEAR(large->levelTwiddles[0][1], std::cos(2 * M_PI / 8192), 1e-16);
  EXPECT_NEAR(large->levelTwiddles[0][3], -std::sin(2 * M_PI / 8192), 1e-16);
  EXPECT_EQ(large->workBytes, 32768u);
  EXPECT_EQ(at(large->splitForward, large->splitInverse), 4 << 18);
  // Two-level split tables from order 19: 8192 + 2^(n-7) bytes each.
  sigp_dRealFftSizes(19, 8, 0, &bytes, &init_bytes, &work);
  auto* nineteen = build_in<SigpFftSpecDouble>(mem, init, 19, sigp_dRealFftSpecInit, bytes, init_bytes);
  EXPECT_EQ(at(nineteen->splitForward, nineteen->splitInverse), 8192 + (1 << 12));
  EXPECT_EQ(nineteen->workBytes, 65536u);
}

TEST(SigprocFftTables, FloatSpecLayouts) {
  std::vector<double> mem, init;
  uint32_t bytes, init_bytes, work;
  auto at = [](const void* spec, const void* p) {
    return reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(spec);
  };
  sigp_sRealFftSizes(5, 8, 0, &bytes, &init_bytes, &work);
  auto* five = build_in<SigpFftSpec>(mem, init, 5, sigp_sRealFftSpecInit, bytes, init_bytes);
  EXPECT_EQ(at(five, five->splitForward), 160);
  EXPECT_EQ(at(five, five->splitInverse), 224);
  EXPECT_EQ(five->bitReversal, nullptr);
  sigp_sRealFftSizes(7, 8, 0, &bytes, &init_bytes, &work);
  auto* seven = build_in<SigpFftSpec>(mem, init, 7, sigp_sRealFftSpecInit, bytes, init_bytes);
  EXPECT_EQ(at(seven, seven->bitReversal), 136);
  EXPECT_EQ(at(seven, seven->twiddles), 224);
  EXPECT_EQ(at(seven, seven->splitForward), 224 + 512);
  EXPECT_EQ(seven->workBytes, 512u);
  // Order 21: two-level split tables of 1024 fine and 512 coarse pairs.
  sigp_sRealFftSizes(21, 8, 0, &bytes, &init_bytes, &work);
  auto* big = build_in<SigpFftSpec>(mem, init, 21, sigp_sRealFftSpecInit, bytes, init_bytes);
  EXPECT_EQ(at(big->splitForward, big->splitInverse), 8 * (1024 + 512));
  EXPECT_EQ(big->levelTwiddles[1], nullptr);
  sigp_sRealFftSizes(20, 8, 0, &bytes, &init_bytes, &work);
  auto* twenty = build_in<SigpFftSpec>(mem, init, 20, sigp_sRealFftSpecInit, bytes, init_bytes);
  EXPECT_EQ(at(twenty->splitForward, twenty->splitInverse), 2 << 20);  // one pair per bin up to order 20
  EXPECT_EQ(twenty->workBytes, 262144u);
}

}  // namespace
