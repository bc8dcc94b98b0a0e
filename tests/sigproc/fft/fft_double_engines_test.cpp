// The double engine's routines against the ones they parallel: the block
// transform against the radix transform on bit-reversed input, the split,
// column-pair and last-pass variants, the large-order bit reversals, and the
// support routines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine_tables.h"
#include "tests/sigproc/sigproc_test_support.h"

namespace {

using namespace sigproc_test;

// Runs the radix transform of 2^k interleaved points out of place and returns the 2n doubles,
// whose bits later tests take as the expected result. The tables must be built for the same k, and
// k must be at least 6, as smaller sizes have no radix transform here.
std::vector<double> radix(bool inverse, const std::vector<double>& x, int k, DoubleTables& t) {
  const int64_t n = int64_t{1} << k;
  std::vector<double> out(2 * n);
  Aligned<double> work(2 * n);
  (inverse ? sigp_dFftInvRadix : sigp_dFftFwdRadix)(x.data(), out.data(), n, t.tw(), t.br(), work.get());
  return out;
}

// Checks the transform against closed forms instead of another routine. An impulse at point 0 must
// give exactly 1 in each bin, since no rounding can enter. An impulse at point 1 gives the twiddle
// e^(-2 pi i q/n) itself, or its conjugate for the inverse, and so exposes a wrong sign or a
// misplaced output.
TEST(SigprocDoubleEngines, RadixImpulsesAndRoundTrip) {
  for (int k = 6; k <= 14; ++k) {
    const int64_t n = int64_t{1} << k;
    DoubleTables t(k);
    for (const bool inverse : {false, true}) {
      std::vector<double> one(2 * n, 0.0), shifted(2 * n, 0.0);
      one[0] = 1, shifted[2] = 1;
      const auto I = radix(inverse, one, k, t), S = radix(inverse, shifted, k, t);
      for (int64_t q = 0; q < n; ++q) {
        ASSERT_EQ(I[2 * q], 1.0);
        ASSERT_EQ(I[2 * q + 1], 0.0);
        // At k = 6 and q = 16 the angle is -pi/2 forward and pi/2 inverse, so the expected bins
        // are about (0, -1) and (0, 1).
        const double angle = (inverse ? 2 : -2) * M_PI * static_cast<double>(q) / static_cast<double>(n);
        ASSERT_NEAR(S[2 * q], std::cos(angle), 1e-15) << k;
        ASSERT_NEAR(S[2 * q + 1], std::sin(angle), 1e-15) << k;
      }
    }
    const auto x = random_values<double>(2 * n, k);
    const auto back = radix(true, radix(false, x, k, t), k, t);
    // Neither direction divides by n, so the round trip returns n times the input. The tolerance
    // grows with n like the values and with k like the number of butterfly levels: 64 * 1e-15 * 6
    // = 3.84e-13 at k = 6.
    for (int64_t i = 0; i < 2 * n; ++i) ASSERT_NEAR(back[i], n * x[i], n * 1e-15 * k);
    // Out of place into an aligned destination leaves the work buffer alone.
    Aligned<double> dst(2 * n), work(2 * n, 44.0);
    sigp_dFftFwdRadix(x.data(), dst.get(), n, t.tw(), t.br(), work.get());
    for (int64_t i = 0; i < 2 * n; ++i) ASSERT_EQ(work.get()[i], 44.0);
  }
}

// The scaled radix transforms: the bits of the transform followed by the
// scaling kernel, out of place, in place and into a destination off its
// 16-byte boundary, for scales that round and one (NaN) that poisons.
TEST(SigprocDoubleEngines, ScaledRadixEqualsRadixThenScale) {
  using Scaled = void (*)(const double*, double*, int64_t, const double*, const uint32_t*, double*, double);
  for (int k = 6; k <= 16; ++k) {
    const int64_t n = int64_t{1} << k;
    DoubleTables t(k);
    const auto x = random_values<double>(2 * n, 300 + k);
    for (const bool inverse : {false, true}) {
      const Scaled scaled = inverse ? sigp_dFftInvRadixScaled : sigp_dFftFwdRadixScaled;
      // 1/(2n) is a power of two, 1/128 at k = 6, and scales ordinary values exactly, whereas 0.1
      // makes products round. That shows whether the scale is applied to the finished value or at
      // an earlier point with different rounding.
      for (const double scale : {1.0 / static_cast<double>(2 * n), 0.1, -3.0, std::nan("")}) {
        auto want = radix(inverse, x, k, t);
        sigp_dScaleKernel(scale, want.data(), static_cast<int32_t>(2 * n));
        Aligned<double> work(2 * n);
        Buffer<double> out(2 * n, 0, 64), shifted(2 * n, 8, 64), in_place(2 * n, 0, 64);
        scaled(x.data(), out.data(), n, t.tw(), t.br(), work.get(), scale);
        scaled(x.data(), shifted.data(), n, t.tw(), t.br(), work.get(), scale);
        in_place.fill(x);
        scaled(in_place.data(), in_place.data(), n, t.tw(), t.br(), work.get(), scale);
        for (Buffer<double>* b : {&out, &shifted, &in_place}) {
          EXPECT_TRUE(b->guards_intact()) << k;
          // The comparison has to be on bits: with the NaN scale an ordinary == would fail even
          // for identical results.
          EXPECT_TRUE(same_bits(b->data(), want.data(), 2 * n)) << k << (inverse ? " inverse" : " forward") << " scale " << scale;
        }
      }
    }
  }
}

// The block transform expects its points already in bit-reversed order, works in place and leaves
// them as split pairs, two real parts followed by two imaginary parts. Its input is therefore
// permuted first, and its output is converted before the comparison with the radix transform of
// the unpermuted x.
TEST(SigprocDoubleEngines, BlockEqualsRadixOnBitReversedInput) {
  for (int k = 11; k <= 16; ++k) {
    const int64_t n = int64_t{1} << k;
    DoubleTables t(k);
    const auto x = random_values<double>(2 * n, 10 + k);
    const auto xr = bit_reversed_points(x, k);
    for (const bool inverse : {false, true}) {
      const auto want = radix(inverse, x, k, t);
      for (const int offset : {0, 8}) {
        Buffer<double> data(2 * n, offset);
        Aligned<double> work(2 * n);
        data.fill(xr);
        (inverse ? sigp_dFftInvBlock : sigp_dFftFwdBlock)(data.data(), n, t.tw(), work.get());
        EXPECT_TRUE(same_bits(split_pairs_to_interleaved(data.data(), n), want)) << k << " +" << offset;
      }
    }
  }
}

void split(const std::vector<double>& x, std::vector<double>& re, std::vector<double>& im) {
  re.resize(x.size() / 2), im.resize(x.size() / 2);
  for (size_t j = 0; j < re.size(); ++j) re[j] = x[2 * j], im[j] = x[2 * j + 1];
}
std::vector<double> join(const double* re, const double* im, int64_t n) {
  std::vector<double> x(2 * n);
  for (int64_t j = 0; j < n; ++j) x[2 * j] = re[j], x[2 * j + 1] = im[j];
  return x;
}

// Covers the split-array transforms from 8 points up: out of place, in place and in block form.
// The out-of-place result, once checked, becomes the expected value for the other two, so sizes
// without a radix counterpart still get exact comparisons there.
TEST(SigprocDoubleEngines, SplitTransforms) {
  for (int k = 3; k <= 14; ++k) {
    const int64_t n = int64_t{1} << k;
    DoubleTables t(k);
    const auto x = random_values<double>(2 * n, 20 + k);
    std::vector<double> re, im;
    split(x, re, im);
    for (const bool inverse : {false, true}) {
      auto routine = inverse ? sigp_dFftInvSplit : sigp_dFftFwdSplit;
      Buffer<double> r(n, 8), i(n, 0), ro(n, 8), io(n, 16);
      r.fill(re), i.fill(im);
      Aligned<double> work(2 * n, 33.0);
      routine(r.data(), i.data(), ro.data(), io.data(), static_cast<int32_t>(n), t.tw(), t.br(), work.get());
      const auto got = join(ro.data(), io.data(), n);
      if (k >= 6) {
        EXPECT_TRUE(same_bits(got, radix(inverse, x, k, t))) << k;
      } else {
        // 8, 16 and 32 points have no radix transform to compare with.
        EXPECT_LE(relative_rms(got.data(), reference_complex(inverse, x)), 4 * rms_bound<double>(k)) << k;
      }
      // This check stands before the in-place call, so it covers the out-of-place call alone.
      if (k == 3) {
        for (int64_t j = 0; j < 2 * n; ++j) ASSERT_EQ(work.get()[j], 33.0) << "8 points: work untouched";
      }
      routine(r.data(), i.data(), r.data(), i.data(), static_cast<int32_t>(n), t.tw(), t.br(), work.get());
      EXPECT_TRUE(same_bits(join(r.data(), i.data(), n), got)) << k << " in place";
      EXPECT_TRUE(r.guards_intact() && i.guards_intact() && ro.guards_intact() && io.guards_intact());
      if (k >= 4) {
        // The block form on the bit-reversed sequence gives the same arrays.
        std::vector<double> rr, ri;
        // The block form takes no index table and does not permute, so the input is reversed here;
        // the transform then runs in place on rr and ri.
        split(bit_reversed_points(x, k), rr, ri);
        (inverse ? sigp_dFftInvSplitBlock : sigp_dFftFwdSplitBlock)(rr.data(), ri.data(), n, t.tw(), work.get());
        EXPECT_TRUE(same_bits(join(rr.data(), ri.data(), n), got)) << k << " block form";
      }
    }
  }
  // Forward then inverse returns n times the input.
  DoubleTables t(10);
  const auto x = random_values<double>(2048, 5);
  std::vector<double> re, im;
  split(x, re, im);
  Aligned<double> work(2048);
  sigp_dFftFwdSplit(re.data(), im.data(), re.data(), im.data(), 1024, t.tw(), t.br(), work.get());
  sigp_dFftInvSplit(re.data(), im.data(), re.data(), im.data(), 1024, t.tw(), t.br(), work.get());
  for (int j = 0; j < 1024; ++j) ASSERT_NEAR(re[j], 1024 * x[2 * j], 1e-11);
}

// The column-pair routine transforms two neighbouring columns of a matrix with n rows of 8 points.
// It is tried on the pairs starting at 0, 2, 4 and 6, with aligned and shifted destinations and
// from separate real and imaginary matrices; the results must match single-column transforms bit
// for bit.
TEST(SigprocDoubleEngines, ColumnPairs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int k : {4, 5, 6, 9}) {
    const int64_t n = int64_t{1} << k;
    DoubleTables t(k);
    const auto values = random_values<double>(16 * n, 30 + k);
    std::vector<double> re(8 * n), im(8 * n);
    for (int64_t p = 0; p < 8 * n; ++p) re[p] = values[2 * p], im[p] = values[2 * p + 1];
    for (const bool inverse : {false, true}) {
      // Expected transform of column c, copied out of the matrix first: row r, column c lies at
      // 16r + 2c, so row 2 of column 3 comes from doubles 38 and 39. Below 64 points the split
      // transform, run in place, takes the role of the radix transform.
      auto reference = [&](int c) {
        std::vector<double> column(2 * n);
        for (int64_t r = 0; r < n; ++r) column[2 * r] = values[16 * r + 2 * c], column[2 * r + 1] = values[16 * r + 2 * c + 1];
        if (k >= 6) return radix(inverse, column, k, t);
        std::vector<double> out(2 * n), w(2 * n);
        std::vector<double> cr, ci;
        split(column, cr, ci);
        (inverse ? sigp_dFftInvSplit : sigp_dFftFwdSplit)(cr.data(), ci.data(), cr.data(), ci.data(),
                                                          static_cast<int32_t>(n), t.tw(), t.br(), w.data() + 0);
        return join(cr.data(), ci.data(), n);
      };
      auto routine = inverse ? sigp_dFftInvColPair : sigp_dFftFwdColPair;
      for (int first = 0; first < 8; first += 2) {
        const auto want0 = reference(first), want1 = reference(first + 1);
        // A result is two columns one after the other, each n points in split pairs: the first at
        // d, the second 2n doubles further on.
        auto check = [&](const double* d, const char* how) {
          EXPECT_TRUE(same_bits(split_pairs_to_interleaved(d, n), want0)) << k << " " << how << " column " << first;
          EXPECT_TRUE(same_bits(split_pairs_to_interleaved(d + 2 * n, n), want1)) << k << " " << how;
        };
        // The other columns hold NaNs that are never read.
        std::vector<double> matrix(16 * n, nan);
        // Only the two columns under test get numbers. A value taken from a neighbour would carry
        // a NaN into the sums and break the bit comparison.
        for (int64_t r = 0; r < n; ++r) {
          for (int c : {first, first + 1}) matrix[16 * r + 2 * c] = values[16 * r + 2 * c], matrix[16 * r + 2 * c + 1] = values[16 * r + 2 * c + 1];
        }
        Aligned<double> dst(4 * n), work(4 * n, 21.0);
        routine(matrix.data() + 2 * first, dst.get(), n, t.tw(), t.br(), work.get());
        check(dst.get(), "aligned");
        for (int64_t i = 0; i < 4 * n; ++i) ASSERT_EQ(work.get()[i], 21.0);
        Buffer<double> odd(4 * n, 8);
        routine(matrix.data() + 2 * first, odd.data(), n, t.tw(), t.br(), work.get());
        check(odd.data(), "destination at +8");
        if (first == 0) {
          // The 4n doubles of output land on the first n/4 rows of the source, so the call gets a
          // copy and the matrix stays as it was.
          std::vector<double> same = matrix;
          routine(same.data(), same.data(), n, t.tw(), t.br(), work.get());
          check(same.data(), "in place");
        }
        Aligned<double> from_split(4 * n);
        (inverse ? sigp_dFftInvColPairSplit : sigp_dFftFwdColPairSplit)(re.data() + first, im.data() + first,
                                                                        from_split.get(), n, t.tw(), t.br());
        check(from_split.get(), "split matrices");
      }
    }
  }
}

// The last pass over eight legs in natural phase order, fed with the leg
// transforms of x[8j + p] from the column-pair routine, gives the split
// transform of all 8L points, bit for bit where the plans of L and 8L agree
// and both sizes take their twiddles from the same kind of quarter table
// (L = 64: both from the constant table; L = 4096: both built).
TEST(SigprocDoubleEngines, LastRadixEightChain) {
  for (int k : {6, 12}) {
    const int64_t L = int64_t{1} << k;
    DoubleTables small(k), large(k + 3);
    const auto x = random_values<double>(16 * L, 40 + k);
    std::vector<double> re, im;
    split(x, re, im);
    // The final-pass records: the last L/2 records of 28 doubles of the
    // table for 8L points, which holds 8L - 8 complex values (first pass of
    // radix 8 at these sizes).
    const double* records = large.tw() + 2 * (8 * L - 8) - 14 * L;
    // For L = 64 the records begin at double 2 * 504 - 896 = 112 of the large table, and 32
    // records of 28 doubles reach from there to double 1008.
    for (const bool inverse : {false, true}) {
      Aligned<double> legs(16 * L), work(4 * L);
      // x is read as L rows of 8 points, so column c is the sequence x[8j + c]. Each call writes
      // two legs of 2L doubles, which puts leg p at 2pL: with L = 64 the pair c = 2 starts at
      // double 256.
      for (int c = 0; c < 8; c += 2) {
        (inverse ? sigp_dFftInvColPair : sigp_dFftFwdColPair)(x.data() + 2 * c, legs.get() + 2 * c * L, L,
                                                             small.tw(), small.br(), work.get());
      }
      std::vector<double> ro(8 * L), io(8 * L), want_re(8 * L), want_im(8 * L);
      Aligned<double> sw(16 * L);
      (inverse ? sigp_dFftInvSplit : sigp_dFftFwdSplit)(re.data(), im.data(), want_re.data(), want_im.data(),
                                                        static_cast<int32_t>(8 * L), large.tw(), large.br(), sw.get());
      (inverse ? sigp_dFftInvLastRadix8Split : sigp_dFftFwdLastRadix8Split)(legs.get(), ro.data(), io.data(), L,
                                                                            static_cast<int32_t>(L), records);
      EXPECT_TRUE(same_bits(join(ro.data(), io.data(), 8 * L), join(want_re.data(), want_im.data(), 8 * L))) << L;
      // The legs are reused for the interleaved variant and again for the short count, so the last
      // pass has to leave its input intact for these comparisons to hold.
      std::vector<double> inter(16 * L);
      (inverse ? sigp_dFftInvLastRadix8 : sigp_dFftFwdLastRadix8)(legs.get(), inter.data(), L, L, records);
      EXPECT_TRUE(same_bits(inter, join(want_re.data(), want_im.data(), 8 * L))) << L << " interleaved";
      // count = 5: three steps, points 0..5 of every output block.
      std::vector<double> part(16 * L, 3.0);
      (inverse ? sigp_dFftInvLastRadix8 : sigp_dFftFwdLastRadix8)(legs.get(), part.data(), L, 5, records);
      // Each of the eight output blocks is L points long and is cut off at the same place. With L
      // = 64, point 69 (q = 1, j = 5) must equal the full run, while point 70 still holds the fill
      // value 3.0.
      for (int64_t q = 0; q < 8; ++q) {
        for (int64_t j = 0; j < L; ++j) {
          const int64_t p = q * L + j;
          ASSERT_EQ(part[2 * p], j < 6 ? inter[2 * p] : 3.0) << q << " " << j;
        }
      }
    }
  }
}

// ---- Large-order bit reversals --------------------------------------------------------------------
TEST(SigprocDoubleEngines, PlainAndTiledReversals) {
  for (int m : {6, 12, 17}) {
    const int64_t n = int64_t{1} << m;
    std::vector<uint32_t> table(n / 4 + 16);
    sigp_BitRevIndexTable(m, table.data());
    const auto x = random_values<double>(2 * n, m);
    const auto want = bit_reversed_points(x, m);
    std::vector<double> a = x, b(2 * n);
    // The copy has to come first, as the in-place call below overwrites a. Both use the same index
    // table.
    sigp_dBitRevCopy(a.data(), b.data(), n, table.data());
    EXPECT_TRUE(same_bits(b, want)) << m;
    sigp_dBitRevInPlace(a.data(), n, table.data());
    EXPECT_TRUE(same_bits(a, want)) << m;
  }
  // A 1024-point tile: local index 512 h + 2u + e goes to 512 e + 2 rev8(u) + h.
  std::vector<uint32_t> pairs(300);
  sigp_BitRevTilePairs(10, pairs.data());
  const auto x = random_values<double>(2048, 3);
  std::vector<double> tile = x, want(2048);
  // Expected tile straight from the definition: with 10 bits, index 1 goes to 512 and index 3 to
  // 768.
  for (int64_t e = 0; e < 1024; ++e) {
    const int64_t to = reverse_index(e, 10);
    want[2 * to] = x[2 * e], want[2 * to + 1] = x[2 * e + 1];
  }
  sigp_dBitRevPermuteBlock(tile.data(), 1024, pairs.data());
  EXPECT_TRUE(same_bits(tile, want));
  // Gather and scatter of rows, plain and turning split pairs into points.
  const auto rows = random_values<double>(2 * 100 * 8, 4);
  std::vector<double> buf(2 * 8 * 32), back(rows.size(), 1.0);
  sigp_dGatherRows(rows.data() + 2 * 4, buf.data(), 100, 8, 32);
  sigp_dScatterRows(back.data() + 2 * 4, buf.data(), 100, 8, 32, 0);
  for (int r = 0; r < 8; ++r) {
    // A row covers columns 4 to 35, which is 64 doubles. Column 36 is the first point behind it
    // and must keep the fill value 1.0, or the scatter has written too far.
    EXPECT_TRUE(same_bits(back.data() + 2 * (100 * r + 4), rows.data() + 2 * (100 * r + 4), 64));
    EXPECT_EQ(back[2 * (100 * r + 36)], 1.0);
  }
  // With a last argument of 1 the scatter treats buf as split pairs and interleaves them on the
  // way out; with 0 above it copied them unchanged.
  sigp_dScatterRows(back.data(), buf.data(), 100, 8, 32, 1);
  for (int r = 0; r < 8; ++r) {
    const auto inter = split_pairs_to_interleaved(buf.data() + 64 * r, 32);
    EXPECT_TRUE(same_bits(back.data() + 2 * 100 * r, inter.data(), 64));
  }
}

// The large-order drivers permute plainly (m = 17) or by tiles (m >= 18), in
// place and out of place: whatever the path, the driver must equal its later
// stages run on the input put into bit-reversed order by the definition.
TEST(SigprocDoubleEngines, LargeDriversReverseByDefinition) {
  for (const int m : {17, 18, 19}) {
    SigpFftSpecDouble* spec = nullptr;
    // The spec is made for a real transform of order m + 1, whose complex half has the 2^m points
    // the drivers work on.
    ASSERT_EQ(sigp_dRealFftInitAlloc(&spec, m + 1, 8, 0), 0) << m;
    const int64_t n = int64_t{1} << m;
    Aligned<double> work(spec->workBytes / sizeof(double) + 64);
    const auto x = random_values<double>(2 * n, m);
    for (const bool inverse : {false, true}) {
      // The expected result uses the same later stages as the driver, so a difference points to
      // the permutation rather than to the arithmetic.
      std::vector<double> want = bit_reversed_points(x, m);
      (inverse ? sigp_dFftInvLargeLevel : sigp_dFftFwdLargeLevel)(spec, want.data(), m, 0, work.get());
      auto driver = inverse ? sigp_dFftInvLarge : sigp_dFftFwdLarge;
      std::vector<double> out(2 * n, 7.0);
      driver(spec, x.data(), out.data(), m, work.get());
      EXPECT_TRUE(same_bits(out, want)) << m << " out of place, inverse " << inverse;
      std::vector<double> data = x;
      driver(spec, data.data(), data.data(), m, work.get());
      EXPECT_TRUE(same_bits(data, want)) << m << " in place, inverse " << inverse;
    }
    sigp_dRealFftFree(spec);
  }
}

// ---- Support routines -------------------------------------------------------------------------------
TEST(SigprocDoubleEngines, RealReversalsAndSplitRows) {
  for (int m : {3, 4, 8, 16, 17}) {
    const int64_t n = int64_t{1} << m;
    std::vector<uint32_t> table(n / 4 + 16);
    sigp_BitRevIndexTable(m, table.data());
    const auto x = random_values<double>(n, m);
    std::vector<double> want(n);
    for (int64_t j = 0; j < n; ++j) want[j] = x[reverse_index(j, m)];
    std::vector<double> a = x, b(n);
    sigp_dBitRevRealCopy(a.data(), b.data(), n, table.data());
    EXPECT_TRUE(same_bits(b, want)) << m;
    sigp_dBitRevRealInPlace(a.data(), n, table.data());
    EXPECT_TRUE(same_bits(a, want)) << m;
    // Reversing the bits of an index twice restores it, so the permutation is its own inverse.
    sigp_dBitRevRealInPlace(a.data(), n, table.data());
    EXPECT_TRUE(same_bits(a, x)) << "twice gives the input back";
    std::vector<uint32_t> pairs((n / 4 > 0 ? n / 4 : 1) + 16);
    sigp_BitRevTilePairs(m, pairs.data());
    const auto f = random_values<float>(n, m);
    for (const int offset : {0, 1}) {
      std::vector<float> g(n + 1);
      std::copy(f.begin(), f.end(), g.begin() + offset);
      sigp_sBitRevRealInPlace(g.data() + offset, n, pairs.data());
      for (int64_t j = 0; j < n; ++j) ASSERT_EQ(g[offset + j], f[reverse_index(j, m)]) << m << " " << j << " +" << offset;
      sigp_sBitRevRealInPlace(g.data() + offset, n, pairs.data());
      for (int64_t j = 0; j < n; ++j) ASSERT_EQ(g[offset + j], f[j]);
    }
  }
  std::vector<uint32_t> two(4);
  sigp_BitRevTilePairs(2, two.data());
  // Four elements: index 1 (binary 01) and index 2 (10) change places, 0 and 3 stay.
  float four[4] = {0, 1, 2, 3};
  sigp_sBitRevRealInPlace(four, 4, two.data());
  EXPECT_EQ(std::vector<float>(four, four + 4), (std::vector<float>{0, 2, 1, 3}));
  float three[3] = {5, 6, 7};
  sigp_sBitRevRealInPlace(three, 3, two.data());
  EXPECT_EQ(three[1], 6.0f);
  // Rows of split arrays to split-pair groups and back; 6 columns copy 8 points.
  const auto re = random_values<double>(400, 1), im = random_values<double>(400, 2);
  std::vector<double> buf(4 * 16 + 8, 0.0);
  sigp_dGatherRowsSplit(re.data(), im.data(), buf.data(), 50, 4, 6);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) {
      // Each group of four doubles holds two real and then two imaginary parts: column 5 of row 0
      // has its real part at 4 * 2 + 1 = 9 and its imaginary part at 11.
      ASSERT_EQ(buf[16 * r + 4 * (c / 2) + c % 2], re[50 * r + c]);  // 8 points of 2 doubles per row
      ASSERT_EQ(buf[16 * r + 4 * (c / 2) + 2 + c % 2], im[50 * r + c]);
    }
  }
  std::vector<double> re2(400, 8.0), im2(400, 8.0);
  sigp_dScatterRowsSplit(re2.data(), im2.data(), buf.data(), 50, 4, 6);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) ASSERT_TRUE(re2[50 * r + c] == re[50 * r + c] && im2[50 * r + c] == im[50 * r + c]);
    // The 6 columns asked for are rounded up to 8, and writing must stop there: column 8 keeps its
    // 8.0.
    ASSERT_EQ(re2[50 * r + 8], 8.0);
  }
}

}  // namespace
