// The argument tests of every kernel, in their order: tables of cases run on
// every kernel of a shape, each case checking the status and that z kept its
// bytes on a refusal.
#include <gtest/gtest.h>

#include <climits>

#include "conv_test_support.h"

namespace {

using namespace conv_test;

// Kept as int flags rather than pointers because the operands are built afresh for each case: the
// test loops turn 0 into nullptr and anything else into the operand's data.
constexpr int kNull = 0;  // operand absent
constexpr int kGiven = 1;

// One call for a one-dimensional kernel and the status it must return. Several rows break two
// rules at once, so the status shows which test ran first: zstride 0 with start 9 must give -2323,
// not the -2302 of a bad start.
struct Case1D {
  const char* why;
  int x, y, z;
  // The last position read is start + (nz - 1) * dec. With start 0, nz 3 and dec 2 it is 4, inside
  // the convolution range ending at 5 but past the correlation range ending at 3, so the first
  // returns 0 and the second -2303.
  int32_t nx, ny, nz, zstride, start, dec;
  // 0 means accepted. In these tables -2331 to -2333 stand for a null x, y or z, -2311 to -2313
  // for a bad length of x, y or z, -2323 for zstride 0, -2302 for a start out of range, and -2303
  // for a bad dec or a window that runs too far.
  int32_t convolution, correlation;  // expected statuses
  // These differ from the two above only in rows where dec is not 1. With dec INT_MAX and nz 2 the
  // others refuse, while here the positions are just 0 and 1.
  int32_t nodec_convolution, nodec_correlation;  // the _nodec kernels (decimation 1)
};

// nx = 3, ny = 4 unless the case says otherwise: convolution positions 0 .. 5,
// correlation -2 .. 3.
const Case1D kCases1D[] = {
    {"null x before nx 0", kNull, kGiven, kGiven, 0, 4, 1, 1, 0, 1, -2331, -2331, -2331, -2331},
    {"nx 0", kGiven, kGiven, kGiven, 0, 4, 1, 1, 0, 1, -2311, -2311, -2311, -2311},
    {"null y before null z", kGiven, kNull, kNull, 3, 4, 1, 1, 0, 1, -2332, -2332, -2332, -2332},
    {"ny 0", kGiven, kGiven, kGiven, 3, 0, 1, 1, 0, 1, -2312, -2312, -2312, -2312},
    {"null z before nz 0", kGiven, kGiven, kNull, 3, 4, 0, 1, 0, 1, -2333, -2333, -2333, -2333},
    {"nz 0", kGiven, kGiven, kGiven, 3, 4, 0, 1, 0, 1, -2313, -2313, -2313, -2313},
    {"zstride 0 with nz 1", kGiven, kGiven, kGiven, 3, 4, 1, 0, 0, 1, -2323, -2323, -2323, -2323},
    {"zstride 0 before a bad start", kGiven, kGiven, kGiven, 3, 4, 1, 0, 9, 1, -2323, -2323, -2323,
     -2323},
    {"start -1", kGiven, kGiven, kGiven, 3, 4, 1, 1, -1, 1, -2302, 0, -2302, 0},
    {"start -2 (first correlation shift)", kGiven, kGiven, kGiven, 3, 4, 1, 1, -2, 1, -2302, 0,
     -2302, 0},
    {"start -3 (one before)", kGiven, kGiven, kGiven, 3, 4, 1, 1, -3, 1, -2302, -2302, -2302,
     -2302},
    {"start 3 (last correlation shift)", kGiven, kGiven, kGiven, 3, 4, 1, 1, 3, 1, 0, 0, 0, 0},
    {"start 4", kGiven, kGiven, kGiven, 3, 4, 1, 1, 4, 1, 0, -2302, 0, -2302},
    {"start 5 (last convolution position)", kGiven, kGiven, kGiven, 3, 4, 1, 1, 5, 1, 0, -2302, 0,
     -2302},
    {"start 6", kGiven, kGiven, kGiven, 3, 4, 1, 1, 6, 1, -2302, -2302, -2302, -2302},
    {"dec 0 with nz 1", kGiven, kGiven, kGiven, 3, 4, 1, 1, 0, 0, -2303, -2303, 0, 0},
    {"dec -1", kGiven, kGiven, kGiven, 3, 4, 1, 1, 0, -1, -2303, -2303, 0, 0},
    {"positions 0, 2, 4", kGiven, kGiven, kGiven, 3, 4, 3, 1, 0, 2, 0, -2303, 0, 0},
    {"positions 0, 2, 4, 6", kGiven, kGiven, kGiven, 3, 4, 4, 1, 0, 2, -2303, -2303, 0, 0},
    {"window ending on the last position", kGiven, kGiven, kGiven, 3, 4, 6, -1, 0, 1, 0, -2303, 0,
     -2303},
    {"full correlation", kGiven, kGiven, kGiven, 3, 4, 6, 2, -2, 1, -2302, 0, -2302, 0},
    {"one past the full correlation", kGiven, kGiven, kGiven, 3, 4, 7, 1, -2, 1, -2302, -2303,
     -2302, -2303},
    {"one past the full convolution", kGiven, kGiven, kGiven, 3, 4, 7, 1, 0, 1, -2303, -2303,
     -2303, -2303},
    // Sums formed in 64 bits: nothing passes by wrapping.
    {"last position past 2^31", kGiven, kGiven, kGiven, 3, 4, 2, 1, 0, INT_MAX, -2303, -2303, 0,
     0},
    {"nz near 2^31", kGiven, kGiven, kGiven, 3, 4, INT_MAX, 1, 5, 1, -2303, -2302, -2303, -2302},
    {"start INT_MIN", kGiven, kGiven, kGiven, 3, 4, 1, 1, INT_MIN, 1, -2302, -2302, -2302, -2302},
};

TEST(ConvChecks, OneDimensionalKernelsTestInTheirOrder) {
  for (const Kernel& k : kernels_where([](const Kernel& k) { return !k.multidimensional(); })) {
    for (const Case1D& c : kCases1D) {
      // Fresh operands for each case, so a result written by an accepted call cannot leak into the
      // next one. Sixteen elements cover the widest accepted result, six values at stride 2, which
      // span 11.
      Operand x(k.pair, 16), y(k.pair, 16), z(k.pair, 16);
      for (int64_t i = 0; i < 16; ++i) {
        x.set(i, {1.0L + i, 0.5L});
        y.set(i, {2.0L - i, -0.25L});
      }
      // A nonzero pattern, so that a kernel clearing z before it refuses is caught as well.
      z.fill_bytes(0x5A);
      const std::vector<unsigned char> before = z.all_bytes();
      const int32_t status =
          k.one(c.x ? x.data() : nullptr, 1, c.y ? y.data() : nullptr, 1,
                c.z ? z.data() : nullptr, c.zstride, c.nx, c.ny, c.start, c.nz, c.dec);
      // A kernel falls into exactly one of four columns: nodec picks the pair, correlation the
      // member of it.
      const int32_t expected = k.nodec ? (k.correlation ? c.nodec_correlation : c.nodec_convolution)
                                       : (k.correlation ? c.correlation : c.convolution);
      EXPECT_EQ(status, expected) << k.name << ": " << c.why;
      // Tests the status actually returned, not the expected one, so a kernel that refuses with
      // the wrong code must still leave z alone.
      if (status != 0) {
        EXPECT_EQ(z.all_bytes(), before) << k.name << ": " << c.why;
      }
    }
  }
}

// The single-precision real FFT convolutions form nx + ny - 1 as a 32-bit
// value and refuse a longer result; the others take it, so with no memory at
// all they stop at their first allocation. Nothing is read either way.
TEST(ConvChecks, ResultsPastTwoToTheThirtyOneAreRefusedOnlyWhereTheLengthIs32Bit) {
  // Four elements are enough for the huge lengths below: x and y are passed with stride 0, so
  // every index maps to the first element, and z gets a single value.
  Operand x(Pair::DD, 4), y(Pair::DD, 4), z(Pair::DD, 4);
  // Each length fits in int32_t by itself; only their sum passes INT_MAX.
  const int32_t big = (1 << 30) + 1;  // nx + ny - 1 = 2^31 + 1
  EXPECT_EQ(_joxConvSSFft1D_dec(static_cast<float*>(x.data()), 0, static_cast<float*>(y.data()),
                                0, static_cast<float*>(z.data()), 1, big, big, 0, 1, 1),
            -2302);
  // Only dimension 0 is too long. unit serves as the shape, stride and decimation of z, and zero
  // as the strides of x and y and as the start.
  const int32_t shape[2] = {big, 1}, unit[2] = {1, 1}, zero[2] = {0, 0};
  EXPECT_EQ(_joxConvSSFftAll_dec(2, static_cast<float*>(x.data()), shape, zero,
                                 static_cast<float*>(y.data()), shape, zero,
                                 static_cast<float*>(z.data()), unit, unit, zero, unit),
            -2302);
  // Set only after the two refusals, so those cannot come from a failed allocation. From here
  // -2001 means the arguments were accepted and the kernel went on to ask for memory.
  fail_allocations_after(0, -1);
  EXPECT_EQ(_joxConvDDDirect1D_dec(static_cast<double*>(x.data()), 0,
                                   static_cast<double*>(y.data()), 0,
                                   static_cast<double*>(z.data()), 1, big, big, 0, 1, 1),
            -2001);
  EXPECT_EQ(_joxConvSDFft1D_dec(static_cast<float*>(x.data()), 0, static_cast<float*>(y.data()),
                                0, static_cast<float*>(z.data()), 1, big, big, 0, 1, 1),
            -2001);
  // Single precision and FFT too, yet accepted: the 32-bit limit applies to the convolution, not
  // to this correlation.
  EXPECT_EQ(_joxCorrSSFft1D_dec(static_cast<float*>(x.data()), 0, static_cast<float*>(y.data()),
                                0, static_cast<float*>(z.data()), 1, big, big, 0, 1, 1),
            -2001);
  // Restores allocation for the tests that follow. The checks above are EXPECT, not ASSERT, so a
  // failure among them does not return early and skip this.
  fail_allocations_after(0, 0);
}

// One call for a multidimensional kernel. Rows with a fault in both dimensions pin the order:
// yshape[0] 0 together with xshape[1] 0 must give -2312, so dimension 0 is tested through before
// dimension 1 is looked at.
struct CaseAll {
  const char* why;
  int32_t dims;
  int x, y, z;
  // Two entries each, so rows with dims 8 or 9 rely on the kernel refusing before it reads the
  // arrays. By default dimension 1 has convolution positions 0 to 3 and correlation shifts -1 to
  // 2, which is why start[1] 3 passes only for convolution.
  int32_t xshape[2], yshape[2], zshape[2], zstride[2], start[2], dec[2];
  // The direct and FFT columns differ only in the dims 1 row, which the direct kernels refuse.
  int32_t direct, fft;                // convolution statuses
  int32_t direct_corr, fft_corr;      // correlation statuses
};

// xshape (3, 2), yshape (4, 3) unless the case says otherwise.
const CaseAll kCasesAll[] = {
    {"dims 0", 0, kGiven, kGiven, kGiven, {3, 2}, {4, 3}, {1, 1}, {1, 1}, {0, 0}, {1, 1}, -2301,
     -2301, -2301, -2301},
    {"dims 8", 8, kGiven, kGiven, kGiven, {3, 2}, {4, 3}, {1, 1}, {1, 1}, {0, 0}, {1, 1}, -2301,
     -2301, -2301, -2301},
    {"dims -1", -1, kGiven, kGiven, kGiven, {3, 2}, {4, 3}, {1, 1}, {1, 1}, {0, 0}, {1, 1}, -2301,
     -2301, -2301, -2301},
    {"dims 9 with null z", 9, kGiven, kGiven, kNull, {3, 2}, {4, 3}, {1, 1}, {1, 1}, {0, 0},
     {1, 1}, -2301, -2301, -2301, -2301},
    {"dims 1: direct refuses, FFT runs", 1, kGiven, kGiven, kGiven, {3, 2}, {4, 3}, {1, 1}, {1, 1},
     {0, 0}, {1, 1}, -2301, 0, -2301, 0},
    {"null x with xshape 0", 2, kNull, kGiven, kGiven, {0, 2}, {4, 3}, {1, 1}, {1, 1}, {0, 0},
     {1, 1}, -2331, -2331, -2331, -2331},
    {"null x and null y", 2, kNull, kNull, kGiven, {3, 2}, {4, 3}, {1, 1}, {1, 1}, {0, 0}, {1, 1},
     -2331, -2331, -2331, -2331},
    {"null y", 2, kGiven, kNull, kGiven, {3, 2}, {4, 3}, {1, 1}, {1, 1}, {0, 0}, {1, 1}, -2332,
     -2332, -2332, -2332},
    {"null z before zshape 0", 2, kGiven, kGiven, kNull, {3, 2}, {4, 3}, {0, 1}, {1, 1}, {0, 0},
     {1, 1}, -2333, -2333, -2333, -2333},
    {"yshape[0] 0 before xshape[1] 0", 2, kGiven, kGiven, kGiven, {3, 0}, {0, 3}, {1, 1}, {1, 1},
     {0, 0}, {1, 1}, -2312, -2312, -2312, -2312},
    {"zstride[0] 0 before xshape[1] 0", 2, kGiven, kGiven, kGiven, {3, 0}, {4, 3}, {1, 1}, {0, 1},
     {0, 0}, {1, 1}, -2323, -2323, -2323, -2323},
    {"start[0] before xshape[1] 0", 2, kGiven, kGiven, kGiven, {3, 0}, {4, 3}, {1, 1}, {1, 1},
     {-3, 0}, {1, 1}, -2302, -2302, -2302, -2302},
    {"dec[0] 0 before xshape[1] 0", 2, kGiven, kGiven, kGiven, {3, 0}, {4, 3}, {1, 1}, {1, 1},
     {0, 0}, {0, 1}, -2303, -2303, -2303, -2303},
    {"zshape[1] 0", 2, kGiven, kGiven, kGiven, {3, 2}, {4, 3}, {1, 0}, {1, 1}, {0, 0}, {1, 1},
     -2313, -2313, -2313, -2313},
    {"start[1] past the end", 2, kGiven, kGiven, kGiven, {3, 2}, {4, 3}, {1, 1}, {1, 1}, {0, 4},
     {1, 1}, -2302, -2302, -2302, -2302},
    {"start[1] 3 (last convolution position)", 2, kGiven, kGiven, kGiven, {3, 2}, {4, 3}, {1, 1},
     {1, 1}, {0, 3}, {1, 1}, 0, 0, -2302, -2302},
    {"window of dimension 1 one too long", 2, kGiven, kGiven, kGiven, {3, 2}, {4, 3}, {1, 5},
     {1, 1}, {0, 0}, {1, 1}, -2303, -2303, -2303, -2303},
    {"full correlation", 2, kGiven, kGiven, kGiven, {3, 2}, {4, 3}, {6, 4}, {1, 6}, {-2, -1},
     {1, 1}, -2302, -2302, 0, 0},
    {"full convolution, negative strides", 2, kGiven, kGiven, kGiven, {3, 2}, {4, 3}, {6, 4},
     {-1, -6}, {0, 0}, {1, 1}, 0, 0, -2303, -2303},
};

TEST(ConvChecks, MultidimensionalKernelsTestDimensionByDimension) {
  for (const Kernel& k : kernels_where([](const Kernel& k) { return k.multidimensional(); })) {
    for (const CaseAll& c : kCasesAll) {
      // The full results are the largest accepted: shape (6, 4) with strides 1 and 6 reaches
      // offset 5 + 3 * 6 = 23, well inside 64.
      Operand x(k.pair, 64), y(k.pair, 64), z(k.pair, 64);
      for (int64_t i = 0; i < 64; ++i) {
        x.set(i, {1.0L, -1.0L});
        y.set(i, {0.5L, 2.0L});
      }
      z.fill_bytes(0x5A);
      const std::vector<unsigned char> before = z.all_bytes();
      // Packed layouts for the default shapes: a row of x holds 3 elements and a row of y holds 4,
      // so the second stride steps over one row.
      const int32_t xstride[2] = {1, 3}, ystride[2] = {1, 4};
      const int32_t status =
          k.all(c.dims, c.x ? x.data() : nullptr, c.xshape, xstride, c.y ? y.data() : nullptr,
                c.yshape, ystride, c.z ? z.data() : nullptr, c.zshape, c.zstride, c.start, c.dec);
      // Any other method among the multidimensional kernels is held to the direct columns.
      const bool fft = k.method == Method::FftAll;
      const int32_t expected = k.correlation ? (fft ? c.fft_corr : c.direct_corr)
                                             : (fft ? c.fft : c.direct);
      EXPECT_EQ(status, expected) << k.name << ": " << c.why;
      if (status != 0) {
        EXPECT_EQ(z.all_bytes(), before) << k.name << ": " << c.why;
      }
    }
  }
}

// dims above the seven entries of the arrays: refused before any array is
// read, so arrays of one entry are enough.
TEST(ConvChecks, NoArrayIsReadForABadDimensionCount) {
  for (const Kernel& k : kernels_where([](const Kernel& k) { return k.multidimensional(); })) {
    const int32_t one = 1;
    // All three operands are null as well, so -2301 also shows that the dimension count is tested
    // ahead of the null checks, which would give -2331.
    EXPECT_EQ(k.all(100, nullptr, &one, &one, nullptr, &one, &one, nullptr, &one, &one, &one, &one),
              -2301)
        << k.name;
  }
}

}  // namespace
