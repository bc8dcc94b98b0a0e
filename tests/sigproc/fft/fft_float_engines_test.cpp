// The float engine's routines against the ones they parallel: the block
// transform against the radix driver on bit-reversed input, the split-array,
// four-column and merge variants, the 8N chain, the radix-2 merge, the bit
// reversals and tile copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine_tables.h"
#include "tests/sigproc/sigproc_test_support.h"

namespace {

using namespace sigproc_test;

using Radix = void (*)(const float*, float*, int64_t, const float*, const uint32_t*, float*);
Radix radix_of(bool inverse) { return inverse ? sigp_sFftInvRadix : sigp_sFftFwdRadix; }

// Runs the radix driver on 2^m interleaved points out of place and returns the 2n floats that
// later tests use as their reference. The tables must be built for the same m; sizes from 8 points
// up are used.
std::vector<float> radix(bool inverse, const std::vector<float>& x, int m, FloatTables& t) {
  const int64_t n = int64_t{1} << m;
  std::vector<float> out(2 * n);
  Aligned<float> work(2 * n);
  radix_of(inverse)(x.data(), out.data(), n, t.tw(), t.br(), work.get());
  return out;
}

// ---- Scaled radix driver --------------------------------------------------------------------
// The bits of the transform followed by the scaling kernel, out of place, in
// place and into a destination off its 16-byte boundary.
TEST(SigprocFloatEngines, ScaledRadixEqualsRadixThenScale) {
  using Scaled = void (*)(const float*, float*, int64_t, const float*, const uint32_t*, float*, float);
  for (int m = 3; m <= 17; ++m) {
    const int64_t n = int64_t{1} << m;
    FloatTables t(m);
    const auto x = random_values<float>(2 * n, 400 + m);
    for (const bool inverse : {false, true}) {
      const Scaled scaled = inverse ? sigp_sFftInvRadixScaled : sigp_sFftFwdRadixScaled;
      // Scaling by 1/(2n), a power of two, is exact for ordinary values, while 0.1 and -3 can
      // round, so a scale folded into an earlier step would change bits. NaN has to reach the
      // whole output.
      for (const float scale : {1.0f / static_cast<float>(2 * n), 0.1f, -3.0f, std::nanf("")}) {
        auto want = radix(inverse, x, m, t);
        sigp_sMulScalar(scale, want.data(), static_cast<int32_t>(2 * n));
        Aligned<float> work(2 * n);
        Buffer<float> out(2 * n, 0, 64), shifted(2 * n, 4, 64), in_place(2 * n, 0, 64);
        scaled(x.data(), out.data(), n, t.tw(), t.br(), work.get(), scale);
        scaled(x.data(), shifted.data(), n, t.tw(), t.br(), work.get(), scale);
        in_place.fill(x);
        scaled(in_place.data(), in_place.data(), n, t.tw(), t.br(), work.get(), scale);
        for (Buffer<float>* b : {&out, &shifted, &in_place}) {
          EXPECT_TRUE(b->guards_intact()) << m;
          EXPECT_TRUE(same_bits(b->data(), want.data(), 2 * n)) << m << (inverse ? " inverse" : " forward") << " scale " << scale;
        }
      }
    }
  }
}

// ---- Radix driver basics --------------------------------------------------------------------
TEST(SigprocFloatEngines, RadixImpulseConstantAndRoundTrip) {
  for (int m = 3; m <= 14; ++m) {
    const int64_t n = int64_t{1} << m;
    FloatTables t(m);
    for (const bool inverse : {false, true}) {
      // The impulse gives 1 in each bin. The constant (3, -2) gives n times itself in bin 0 and
      // zero elsewhere; its partial sums are small integers, at most 3 * 16384 = 49152 in size,
      // which a float holds exactly, so equality can be demanded instead of a tolerance.
      std::vector<float> impulse(2 * n, 0.0f), constant(2 * n);
      impulse[0] = 1;
      for (int64_t j = 0; j < n; ++j) constant[2 * j] = 3, constant[2 * j + 1] = -2;
      const auto I = radix(inverse, impulse, m, t), C = radix(inverse, constant, m, t);
      for (int64_t k = 0; k < n; ++k) {
        ASSERT_EQ(I[2 * k], 1.0f);
        ASSERT_EQ(I[2 * k + 1], 0.0f);
        ASSERT_EQ(C[2 * k], k == 0 ? 3.0f * n : 0.0f) << m << " " << k;
        ASSERT_EQ(C[2 * k + 1], k == 0 ? -2.0f * n : 0.0f);
      }
    }
    const auto x = random_values<float>(2 * n, m);
    const auto back = radix(true, radix(false, x, m, t), m, t);
    // Neither direction normalises, hence the factor n. The tolerance follows the size of the
    // values and the number of levels: 8 * 2e-6 * 3 = 4.8e-5 at m = 3.
    for (int64_t i = 0; i < 2 * n; ++i) ASSERT_NEAR(back[i], n * x[i], n * 2e-6 * m) << m;
  }
}

// The aligned out-of-place call leaves the work buffer untouched; 8 points
// read neither table.
TEST(SigprocFloatEngines, RadixWorkBufferUse) {
  for (int m : {3, 6, 9}) {
    const int64_t n = int64_t{1} << m;
    FloatTables t(m);
    const auto x = random_values<float>(2 * n, 3);
    Aligned<float> dst(2 * n), work(2 * n, 123.0f);
    if (m == 3) {
      // At 8 points with an aligned destination, null is passed for both tables and the work
      // buffer, so the driver must not touch any of the three.
      sigp_sFftFwdRadix(x.data(), dst.get(), n, nullptr, nullptr, nullptr);
    } else {
      sigp_sFftFwdRadix(x.data(), dst.get(), n, t.tw(), t.br(), work.get());
    }
    for (int64_t i = 0; i < 2 * n; ++i) ASSERT_EQ(work.get()[i], 123.0f);
    EXPECT_TRUE(same_bits(radix(false, x, m, t).data(), dst.get(), 2 * n));
  }
}

// ---- Block transform -----------------------------------------------------------------------
TEST(SigprocFloatEngines, BlockEqualsRadixOnBitReversedInput) {
  for (int k = 6; k <= 15; ++k) {
    const int64_t n = int64_t{1} << k;
    FloatTables t(k);
    const auto x = random_values<float>(2 * n, 100 + k);
    const auto xr = bit_reversed_points(x, k);
    for (const bool inverse : {false, true}) {
      const auto want = radix(inverse, x, k, t);
      auto block = inverse ? sigp_sFftInvBlock : sigp_sFftFwdBlock;
      for (const int offset : {0, 8}) {
        Buffer<float> data(2 * n, offset);
        Aligned<float> work(2 * n);
        data.fill(xr);
        // The last argument selects the output layout: 0 leaves groups of four real parts followed
        // by four imaginary parts, 1 delivers interleaved points. Both must hold the same bits as
        // the radix driver once the first is converted.
        block(data.data(), n, t.tw(), work.get(), 0);
        EXPECT_TRUE(same_bits(split4_to_interleaved(data.data(), n), want)) << k << " split-4, +" << offset;
        // The previous call overwrote the buffer with its result, so the input is put back before
        // the second layout is tried.
        data.fill(xr);
        block(data.data(), n, t.tw(), work.get(), 1);
        EXPECT_TRUE(same_bits(data.values(), want)) << k << " interleaved, +" << offset;
      }
    }
  }
}

// ---- Split arrays ------------------------------------------------------------------------------
void split(const std::vector<float>& x, std::vector<float>& re, std::vector<float>& im) {
  re.resize(x.size() / 2), im.resize(x.size() / 2);
  for (size_t j = 0; j < re.size(); ++j) re[j] = x[2 * j], im[j] = x[2 * j + 1];
}
std::vector<float> join(const float* re, const float* im, int64_t n) {
  std::vector<float> x(2 * n);
  for (int64_t j = 0; j < n; ++j) x[2 * j] = re[j], x[2 * j + 1] = im[j];
  return x;
}

TEST(SigprocFloatEngines, RadixSplitEqualsRadix) {
  for (int m = 3; m <= 14; ++m) {
    const int64_t n = int64_t{1} << m;
    FloatTables t(m);
    const auto x = random_values<float>(2 * n, 200 + m);
    std::vector<float> re, im;
    split(x, re, im);
    for (const bool inverse : {false, true}) {
      const auto want = radix(inverse, x, m, t);
      auto routine = inverse ? sigp_sFftInvRadixSplit : sigp_sFftFwdRadixSplit;
      for (const int offset : {0, 4, 8}) {
        // The expression gives i the offset 8 - offset % 8: offsets 0, 4 and 8 yield 8, 4 and 8.
        // Together with io fixed at 8 the arrays cover equal and unequal alignments, and at offset
        // 4 three of the four lie off an 8-byte boundary.
        Buffer<float> r(n, offset), i(n, 4 - offset % 8 + 4), ro(n, offset), io(n, 8);
        r.fill(re), i.fill(im);
        Aligned<float> work(2 * n, 55.0f);
        routine(r.data(), i.data(), ro.data(), io.data(), static_cast<int32_t>(n), t.tw(), t.br(), work.get());
        EXPECT_TRUE(same_bits(join(ro.data(), io.data(), n), want)) << m << " +" << offset;
        if (m == 3) {
          for (int64_t j = 0; j < 2 * n; ++j) ASSERT_EQ(work.get()[j], 55.0f) << "8 points: work untouched";
        }
        routine(r.data(), i.data(), r.data(), i.data(), static_cast<int32_t>(n), t.tw(), t.br(), work.get());
        EXPECT_TRUE(same_bits(join(r.data(), i.data(), n), want)) << m << " in place +" << offset;
        EXPECT_TRUE(r.guards_intact() && i.guards_intact() && ro.guards_intact() && io.guards_intact());
      }
    }
  }
}

TEST(SigprocFloatEngines, BlockSplitEqualsBlock) {
  for (int k = 6; k <= 14; ++k) {
    const int64_t n = int64_t{1} << k;
    FloatTables t(k);
    const auto xr = bit_reversed_points(random_values<float>(2 * n, 300 + k), k);
    for (const bool inverse : {false, true}) {
      Aligned<float> data(2 * n), work(2 * n);
      std::copy(xr.begin(), xr.end(), data.get());
      (inverse ? sigp_sFftInvBlock : sigp_sFftFwdBlock)(data.get(), n, t.tw(), work.get(), 0);
      std::vector<float> re, im;
      split(xr, re, im);
      // The two arrays start 4 and 12 bytes past a boundary, so neither is 16-byte aligned. They
      // are transformed in place, and since the reference block was left in groups of four, it is
      // converted before the comparison.
      Buffer<float> r(n, 4), i(n, 12);
      r.fill(re), i.fill(im);
      (inverse ? sigp_sFftInvBlockSplit : sigp_sFftFwdBlockSplit)(r.data(), i.data(), n, t.tw(), work.get());
      EXPECT_TRUE(same_bits(join(r.data(), i.data(), n), split4_to_interleaved(data.get(), n))) << k;
    }
  }
}

// ---- Four columns ------------------------------------------------------------------------------
TEST(SigprocFloatEngines, FourColumnsEqualTheRadixDriverPerColumn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int m : {6, 7, 8, 11}) {
    const int64_t N = int64_t{1} << m;
    FloatTables t(m);
    // N rows of eight points; columns 4..7 hold NaNs that must never be read.
    std::vector<float> rows(16 * N);
    // Four columns of N points make 8N floats, packed without gaps; the loop spreads them over
    // rows of eight points. For j = 1 and c = 2 the real part moves from values[12] to rows[20].
    const auto values = random_values<float>(8 * N, 400 + m);
    for (int64_t j = 0; j < N; ++j) {
      for (int c = 0; c < 8; ++c) {
        rows[16 * j + 2 * c] = c < 4 ? values[8 * j + 2 * c] : nan;
        rows[16 * j + 2 * c + 1] = c < 4 ? values[8 * j + 2 * c + 1] : nan;
      }
    }
    std::vector<float> re(8 * N), im(8 * N);
    // The separate arrays inherit the NaNs in columns 4 to 7, so the split variant is held to the
    // same rule as the interleaved one: use a foreign column and the bits differ.
    for (int64_t p = 0; p < 8 * N; ++p) re[p] = rows[2 * p], im[p] = rows[2 * p + 1];
    for (const bool inverse : {false, true}) {
      std::vector<std::vector<float>> want(4);
      for (int c = 0; c < 4; ++c) {
        std::vector<float> column(2 * N);
        for (int64_t j = 0; j < N; ++j) column[2 * j] = rows[16 * j + 2 * c], column[2 * j + 1] = rows[16 * j + 2 * c + 1];
        want[c] = radix(inverse, column, m, t);
      }
      auto check = [&](const float* result, const char* how) {
        // The four transforms lie one after another, 2N floats each and in groups of four real and
        // four imaginary parts, so column c begins at 2cN.
        for (int c = 0; c < 4; ++c) {
          EXPECT_TRUE(same_bits(split4_to_interleaved(result + 2 * c * N, N), want[c])) << m << " " << how << " column " << c;
        }
      };
      auto cols4 = inverse ? sigp_sFftInvCols4 : sigp_sFftFwdCols4;
      Aligned<float> dst(8 * N), work(8 * N, 66.0f);
      cols4(rows.data(), dst.get(), N, t.tw(), t.br(), work.get());
      check(dst.get(), "aligned");
      for (int64_t i = 0; i < 8 * N; ++i) ASSERT_EQ(work.get()[i], 66.0f) << "aligned out of place: work untouched";
      Buffer<float> odd(8 * N, 8);
      cols4(rows.data(), odd.data(), N, t.tw(), t.br(), work.get());
      check(odd.data(), "destination at +8");
      // Source and destination overlap: the 8N floats of the result cover the first N/2 rows,
      // which are input as well. The copy keeps rows usable for the other direction.
      std::vector<float> same = rows;
      cols4(same.data(), same.data(), N, t.tw(), t.br(), work.get());
      check(same.data(), "in place");
      Aligned<float> from_split(8 * N);
      (inverse ? sigp_sFftInvCols4Split : sigp_sFftFwdCols4Split)(re.data(), im.data(), from_split.get(), N, t.tw(), t.br());
      check(from_split.get(), "separate source");
    }
  }
}

// ---- Radix-8 merge and the 8N chain -------------------------------------------------------------
TEST(SigprocFloatEngines, EightRowsChainEqualsTheRadixDriver) {
  for (int m : {6, 7, 8}) {
    const int64_t N = int64_t{1} << m;
    // The eight rows are transformed with the tables for N points, while the merge and the
    // reference need those for 8N points. With N = 64 the slab starts at float 120 of the larger
    // table.
    FloatTables small(m), large(m + 3);
    const auto z = random_values<float>(16 * N, 500 + m);
    std::vector<float> re(8 * N), im(8 * N);
    // Separate copies of z for the second half of the test. A column step there is one float, so
    // columns 4 to 7 start at re + 4 and im + 4 rather than z + 8.
    for (int64_t p = 0; p < 8 * N; ++p) re[p] = z[2 * p], im[p] = z[2 * p + 1];
    // The merge slab: the last pass of the 8N table, from float 2N - 8.
    const float* slab = large.tw() + 2 * N - 8;
    for (const bool inverse : {false, true}) {
      const auto want = radix(inverse, z, m + 3, large);
      // The chain takes z as eight interleaved sequences z[8j + p], transforms them four at a time
      // and merges them. Each column call writes four rows of 2N floats, so the second one reads
      // from point 4, 8 floats on, and writes from float 8N on. Row p then starts at 2pN, the
      // arrangement the merge is given.
      Aligned<float> rows(16 * N), work(8 * N);
      (inverse ? sigp_sFftInvCols4 : sigp_sFftFwdCols4)(z.data(), rows.get(), N, small.tw(), small.br(), work.get());
      (inverse ? sigp_sFftInvCols4 : sigp_sFftFwdCols4)(z.data() + 8, rows.get() + 8 * N, N, small.tw(), small.br(), work.get());
      // Snapshot for the check below; the merge runs again on the same rows for the shifted
      // destination, which works because it leaves them unchanged.
      const std::vector<float> rows_before(rows.get(), rows.get() + 16 * N);
      std::vector<float> out(16 * N);
      (inverse ? sigp_sFftInvRadix8Merge : sigp_sFftFwdRadix8Merge)(rows.get(), out.data(), N, N, slab);
      EXPECT_TRUE(same_bits(out, want)) << "8N chain, interleaved, N = " << N;
      EXPECT_TRUE(same_bits(rows.get(), rows_before.data(), 16 * N)) << "the merge only reads its rows";
      Buffer<float> odd(16 * N, 8);
      (inverse ? sigp_sFftInvRadix8Merge : sigp_sFftFwdRadix8Merge)(rows.get(), odd.data(), N, N, slab);
      EXPECT_TRUE(same_bits(odd.values(), want)) << "destination at +8";
      // The same from separate source arrays and into separate outputs.
      Aligned<float> rows2(16 * N);
      (inverse ? sigp_sFftInvCols4Split : sigp_sFftFwdCols4Split)(re.data(), im.data(), rows2.get(), N, small.tw(), small.br());
      (inverse ? sigp_sFftInvCols4Split : sigp_sFftFwdCols4Split)(re.data() + 4, im.data() + 4, rows2.get() + 8 * N, N,
                                                                   small.tw(), small.br());
      std::vector<float> ro(8 * N), io(8 * N);
      (inverse ? sigp_sFftInvRadix8MergeSplit : sigp_sFftFwdRadix8MergeSplit)(rows2.get(), ro.data(), io.data(), N,
                                                                              static_cast<int32_t>(N), slab);
      EXPECT_TRUE(same_bits(join(ro.data(), io.data(), 8 * N), want)) << "8N chain, separate, N = " << N;
    }
  }
}

TEST(SigprocFloatEngines, MergeColumnCounts) {
  const int64_t L = 64;
  FloatTables large(9);
  const float* slab = large.tw() + 2 * L - 8;
  Aligned<float> rows(16 * L);
  const auto values = random_values<float>(16 * L, 9);
  std::copy(values.begin(), values.end(), rows.get());
  std::vector<float> full(16 * L);
  sigp_sFftFwdRadix8Merge(rows.get(), full.data(), L, L, slab);
  struct Case {
    int64_t count, columns;
  };
  // The count is rounded up to a multiple of 4, and at least one step of four columns runs: 5
  // gives 8, while 1, 0 and -3 give 4. L / 2 = 32 is already a multiple and stays.
  for (const Case c : {Case{L / 2, L / 2}, Case{1, 4}, Case{0, 4}, Case{-3, 4}, Case{5, 8}}) {
    std::vector<float> out(16 * L, 77.0f);
    sigp_sFftFwdRadix8Merge(rows.get(), out.data(), L, c.count, slab);
    for (int64_t q = 0; q < 8; ++q) {
      for (int64_t k = 0; k < L; ++k) {
        // Column k of output block q is point qL + k. For count 5 in block 2, point 135 (k = 7)
        // must match the full run and point 136 must still hold 77.
        const int64_t p = q * L + k;
        if (k < c.columns) {
          ASSERT_EQ(out[2 * p], full[2 * p]);
        } else {
          ASSERT_EQ(out[2 * p], 77.0f) << "count " << c.count << " wrote column " << k;
        }
      }
    }
  }
}

// ---- Radix-2 merge ---------------------------------------------------------------------------------
TEST(SigprocFloatEngines, RadixTwoMergeEqualsTheTransform) {
  for (int m : {8, 10}) {
    const int64_t n = int64_t{1} << m;
    // The merge starts from transformed blocks of b points and doubles their size until n is
    // reached: n = 256 takes two levels from b = 64 and one from b = 128.
    for (const int64_t b : {int64_t{64}, n / 2}) {
      const int bb = static_cast<int>(std::log2(static_cast<double>(b)));
      FloatTables whole(m), part(bb);
      std::vector<float> table(n / 2);  // e^(-2 pi i k/n), k < n/4
      // A quarter of the circle is enough for the table, n/4 points in n/2 floats. The values are
      // computed in double and then rounded to float; the forward sign is stored, and the inverse
      // merge gets the same table.
      for (int64_t k = 0; k < n / 4; ++k) {
        table[2 * k] = static_cast<float>(std::cos(2 * M_PI * k / n));
        table[2 * k + 1] = static_cast<float>(-std::sin(2 * M_PI * k / n));
      }
      const auto x = random_values<float>(2 * n, m);
      for (const bool inverse : {false, true}) {
        // Block r (in bit-reversed block order) is the transform of x[(n/b) j + rev(r)].
        std::vector<float> data(2 * n);
        const int blocks = static_cast<int>(n / b), block_bits = m - bb;
        for (int r = 0; r < blocks; ++r) {
          std::vector<float> sub(2 * b);
          // The blocks stand in bit-reversed order of their starting phase. With four blocks, r =
          // 1 has phase 2, and its points are x[2], x[6], x[10] and so on.
          const int64_t phase = reverse_index(r, block_bits);
          for (int64_t j = 0; j < b; ++j) sub[2 * j] = x[2 * (blocks * j + phase)], sub[2 * j + 1] = x[2 * (blocks * j + phase) + 1];
          const auto t = radix(inverse, sub, bb, part);
          std::copy(t.begin(), t.end(), data.begin() + 2 * r * b);
        }
        (inverse ? sigp_sFftInvRadix2Merge : sigp_sFftFwdRadix2Merge)(data.data(), n, b, table.data());
        const auto want = radix(inverse, x, m, whole);
        // The reference goes through a different sequence of butterflies, so bits need not agree
        // and a tolerance applies. Transform values of random input grow like sqrt(n); for n = 256
        // the limit is 3e-6 * 16 * 8 = 3.84e-4.
        for (int64_t i = 0; i < 2 * n; ++i) ASSERT_NEAR(data[i], want[i], 3e-6 * std::sqrt(static_cast<double>(n)) * m);
      }
    }
  }
}

// ---- Bit reversal and tiles -----------------------------------------------------------------------------
TEST(SigprocFloatEngines, WholeArrayReversals) {
  for (int m : {3, 4, 6, 10, 16, 17}) {
    const int64_t n = int64_t{1} << m;
    std::vector<uint32_t> table(n / 4 + 16);
    sigp_BitRevIndexTable(m, table.data());
    const auto x = random_values<float>(2 * n, m);
    const auto want = bit_reversed_points(x, m);
    for (const int offset : {0, 4, 8, 12}) {
      // The destination is 4 bytes further on than the source, modulo 16: 0 pairs with 4 and 12
      // with 0, so the two never share an alignment.
      Buffer<float> a(2 * n, offset), b(2 * n, (offset + 4) % 16);
      a.fill(x);
      sigp_sBitRevCopy(a.data(), b.data(), n, table.data());
      EXPECT_TRUE(same_bits(b.values(), want)) << m << " copy +" << offset;
      EXPECT_TRUE(same_bits(a.values(), x)) << "the copy leaves its source";
      sigp_sBitRevPermute(a.data(), n, table.data());
      EXPECT_TRUE(same_bits(a.values(), want)) << m << " in place +" << offset;
      EXPECT_TRUE(a.guards_intact() && b.guards_intact());
      // Real (4-byte) elements.
      std::vector<float> rw(n);
      for (int64_t j = 0; j < n; ++j) rw[j] = x[reverse_index(j, m)];
      Buffer<float> c(n, offset), d(n, offset);
      c.fill(x.data());
      sigp_sBitRevCopyReal(c.data(), d.data(), n, table.data());
      EXPECT_TRUE(same_bits(d.values(), rw)) << m << " real copy";
      sigp_sBitRevPermuteReal(c.data(), n, table.data());
      EXPECT_TRUE(same_bits(c.values(), rw)) << m << " real in place";
    }
  }
  // 8 elements: exactly 1 <-> 4 and 3 <-> 6.
  std::vector<float> eight = {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f};
  // With 3 bits 001 becomes 100 and 011 becomes 110; 0, 2, 5 and 7 read the same both ways and
  // stay. The table pointer is null, so this size must work without one.
  const std::vector<float> swapped = {0, 0.5f, 4, 4.5f, 2, 2.5f, 6, 6.5f, 1, 1.5f, 5, 5.5f, 3, 3.5f, 7, 7.5f};
  sigp_sBitRevPermute(eight.data(), 8, nullptr);
  EXPECT_EQ(eight, swapped);
  // Just below and above 65,536 elements the copy changes traversal, not permutation (m = 16, 17 above).
}

TEST(SigprocFloatEngines, TileReversals) {
  std::vector<uint32_t> table(64 + 1025 + 16);
  // The in-tile pairs are taken from entry 64 of the table on; the tile routines get this pointer
  // and not the start of the table.
  uint32_t* in_tile = table.data() + 64;
  sigp_BitRevPairTable(18, 6, table.data());
  const auto x = random_values<float>(2 * 4096, 1);
  // Element (row, column) of a 64 x 64 tile goes to (rev6(column), rev6(row)).
  std::vector<float> want(2 * 4096);
  // Index e is 64 * row + column. Reversing its 12 bits swaps the two halves and reverses each: e
  // = 1, row 0 and column 1, goes to 2048, row 32 and column 0.
  for (int64_t e = 0; e < 4096; ++e) {
    const int64_t to = reverse_index(e, 12);
    want[2 * to] = x[2 * e], want[2 * to + 1] = x[2 * e + 1];
  }
  std::vector<float> want_real(4096);
  for (int64_t e = 0; e < 4096; ++e) want_real[reverse_index(e, 12)] = x[e];
  for (const int offset : {0, 4, 8}) {
    for (auto routine : {sigp_sBitRevPermuteBlock, sigp_sBitRevPermuteBlock32, sigp_sBitRevPermuteBlock64}) {
      Buffer<float> tile(2 * 4096, offset);
      tile.fill(x);
      routine(tile.data(), 4096, in_tile);
      EXPECT_TRUE(same_bits(tile.values(), want)) << "+" << offset;
    }
    Buffer<float> from(2 * 4096, offset), to(2 * 4096, 4);
    from.fill(x);
    sigp_sBitRevCopyBlock(from.data(), to.data(), 4096, in_tile);
    EXPECT_TRUE(same_bits(to.values(), want));
    EXPECT_TRUE(same_bits(from.values(), x));
    Buffer<float> real(4096, offset), real_to(4096, 8);
    real.fill(x.data());
    sigp_sBitRevCopyBlockReal(real.data(), real_to.data(), 4096, in_tile);
    EXPECT_TRUE(same_bits(real_to.values(), want_real));
    sigp_sBitRevPermuteBlockReal(real.data(), 4096, in_tile);
    EXPECT_TRUE(same_bits(real.values(), want_real));
  }
  // Below 8 elements the copy is fixed: 4 elements exchange 1 and 2.
  const float four[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  float out[8];
  // Points 1 and 2 change places as pairs of floats; the real variant below treats the first four
  // floats as elements and exchanges the values 1 and 2.
  sigp_sBitRevCopyBlock(four, out, 4, nullptr);
  EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{0, 1, 4, 5, 2, 3, 6, 7}));
  sigp_sBitRevCopyBlockReal(four, out, 4, nullptr);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 2, 1, 3}));
}

TEST(SigprocFloatEngines, TileCopies) {
  const int64_t stride = 200, rows = 16;
  const int cols = 64;
  const auto values = random_values<float>(2 * stride * rows, 2);
  for (const int offset : {0, 4, 8}) {
    Buffer<float> array(2 * stride * rows, offset);
    array.fill(values);
    Aligned<float> tile(2 * rows * cols);
    // Gathering packs rows that lie 200 points apart to a pitch of 64 points, so row r moves from
    // float 400r to float 128r.
    sigp_sTileGather(array.data(), tile.get(), stride, rows, cols);
    for (int64_t r = 0; r < rows; ++r) {
      EXPECT_TRUE(same_bits(tile.get() + 2 * r * cols, values.data() + 2 * r * stride, 2 * cols));
    }
    Buffer<float> back(2 * stride * rows, offset);
    back.fill(std::vector<float>(2 * stride * rows, 5.0f));
    sigp_sTileScatter(back.data(), tile.get(), stride, rows, cols, 0);
    for (int64_t r = 0; r < rows; ++r) {
      EXPECT_TRUE(same_bits(back.data() + 2 * r * stride, values.data() + 2 * r * stride, 2 * cols));
      // The 5.0 fill marks what must stay: float 400r + 128 is the first behind the 64 points
      // written in row r.
      EXPECT_EQ(back.data()[2 * r * stride + 2 * cols], 5.0f) << "nothing beyond the tile";
    }
    // Mode 1: each split-4 unit becomes four interleaved elements.
    sigp_sTileScatter(back.data(), tile.get(), stride, rows, cols, 1);
    for (int64_t r = 0; r < rows; ++r) {
      const auto inter = split4_to_interleaved(tile.get() + 2 * r * cols, cols);
      EXPECT_TRUE(same_bits(back.data() + 2 * r * stride, inter.data(), 2 * cols));
    }
    // Separate arrays: eight real and eight imaginary parts per step into units.
    const auto re = random_values<float>(stride * rows, 3), im = random_values<float>(stride * rows, 4);
    sigp_sTileGatherSplit(re.data(), im.data(), tile.get(), stride, rows, cols);
    for (int64_t r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        // A unit is eight floats, four real parts and then four imaginary ones. Column 6 falls in
        // unit 1 at place 2, so its real part is at 8 + 2 = 10 and its imaginary part at 14 within
        // the row.
        ASSERT_EQ(tile.get()[2 * r * cols + 8 * (c / 4) + c % 4], re[r * stride + c]);
        ASSERT_EQ(tile.get()[2 * r * cols + 8 * (c / 4) + 4 + c % 4], im[r * stride + c]);
      }
    }
    std::vector<float> re2(stride * rows, 9.0f), im2(stride * rows, 9.0f);
    sigp_sTileScatterSplit(re2.data(), im2.data(), tile.get(), stride, rows, cols);
    for (int64_t r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) ASSERT_TRUE(re2[r * stride + c] == re[r * stride + c] && im2[r * stride + c] == im[r * stride + c]);
      ASSERT_EQ(re2[r * stride + cols], 9.0f);
    }
  }
}

// The large-order drivers permute through the index table (m = 18) or by
// tiles (m >= 19), in place and out of place: whatever the path, the driver
// must equal its later stages run on the input put into bit-reversed order
// by the definition.
TEST(SigprocFloatEngines, LargeDriversReverseByDefinition) {
  for (const int m : {18, 19, 20}) {
    SigpFftSpec* spec = nullptr;
    // The spec is for the real transform of order m + 1, whose complex half has 2^m points, the
    // size the drivers are called with.
    ASSERT_EQ(sigp_sRealFftInitAlloc(&spec, m + 1, 8, 0), 0) << m;
    const int64_t n = int64_t{1} << m;
    Aligned<float> work(spec->workBytes / sizeof(float) + 64);
    const auto x = random_values<float>(2 * n, m);
    for (const bool inverse : {false, true}) {
      // The driver and this reference share the stages after the permutation, so a mismatch points
      // to the reordering, be it by table or by tiles.
      std::vector<float> want = bit_reversed_points(x, m);
      (inverse ? sigp_sFftInvLargeLevel : sigp_sFftFwdLargeLevel)(spec, want.data(), m, 0, work.get());
      auto driver = inverse ? sigp_sFftInvLarge : sigp_sFftFwdLarge;
      std::vector<float> out(2 * n, 7.0f);
      driver(spec, x.data(), out.data(), m, work.get());
      EXPECT_TRUE(same_bits(out, want)) << m << " out of place, inverse " << inverse;
      std::vector<float> data = x;
      driver(spec, data.data(), data.data(), m, work.get());
      EXPECT_TRUE(same_bits(data, want)) << m << " in place, inverse " << inverse;
    }
    sigp_sRealFftFree(spec);
  }
}

}  // namespace
