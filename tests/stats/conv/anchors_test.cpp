// Results fixed bit for bit by the grouping of the sums, with expected values
// derived by hand: data of ones against +-2^24 (float), +-2^25 (float data in
// double), +-2^53 or +-2^60 (double), where a one added to a large partial
// sum is lost and a different grouping gives a different result. Where the
// grouping follows the addresses (lane peels of the single-precision sums),
// the operands sit at chosen offsets of 64-byte aligned blocks; the kernels'
// own buffers start on a 64-byte line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "random_problems.h"

namespace {

using namespace conv_test;

constexpr double k53 = 9007199254740992.0;  // 2^53
constexpr float k24 = 16777216.0f;          // 2^24

// ---- Complex double pairs: plain sums, blocked association ------------------------------
template <typename T>
std::vector<T> complex_of(std::initializer_list<double> re) {
  std::vector<T> v;
  for (double r : re) v.push_back(T{static_cast<decltype(T{}.re)>(r), 0});
  return v;
}

template <typename T>
std::vector<double> real_parts(const std::vector<T>& v) {
  std::vector<double> out;
  for (const T& e : v) out.push_back(e.re);
  return out;
}

TEST(ConvAnchors, ComplexDoubleConvolutionGroupsOfFour) {
  // x = (1, -2^60, 2^60, 1), y = ones, start 2: one group (0, 0, 0, 2^60) or
  // three outputs alone (1, 1, 0).
  const double big = std::ldexp(1.0, 60);
  auto x = complex_of<ComplexDouble>({1, -big, big, 1});
  auto y = complex_of<ComplexDouble>({1, 1, 1, 1});
  std::vector<ComplexDouble> z(4);
  ASSERT_EQ(_joxConvZZDirect1D_dec(x.data(), 1, y.data(), 1, z.data(), 1, 4, 4, 2, 4, 1), 0);
  EXPECT_EQ(real_parts(z), (std::vector<double>{0, 0, 0, big}));
  ASSERT_EQ(_joxConvZZDirect1D_dec(x.data(), 1, y.data(), 1, z.data(), 1, 4, 4, 2, 3, 1), 0);
  EXPECT_EQ(real_parts(z), (std::vector<double>{1, 1, 0, big}));
  auto xf = complex_of<ComplexFloat>({1, -big, big, 1});
  auto yf = complex_of<ComplexFloat>({1, 1, 1, 1});
  std::vector<ComplexFloat> zf(4);
  ASSERT_EQ(_joxConvCZDirect1D_dec(xf.data(), 1, yf.data(), 1, zf.data(), 1, 4, 4, 2, 4, 1), 0);
  EXPECT_EQ(real_parts(zf), (std::vector<double>{0, 0, 0, big}));
  ASSERT_EQ(_joxConvCZDirect1D_dec(xf.data(), 1, yf.data(), 1, zf.data(), 1, 4, 4, 2, 3, 1), 0);
  EXPECT_EQ(real_parts(zf), (std::vector<double>{1, 1, 0, big}));
  // Exchanging x and y gives the same bits when the lengths differ.
  auto y7 = complex_of<ComplexDouble>({1, 2, -big, 3, big, 1, 1});
  std::vector<ComplexDouble> a(6), b(6);
  ASSERT_EQ(_joxConvZZDirect1D_dec(x.data(), 1, y7.data(), 1, a.data(), 1, 4, 7, 1, 6, 1), 0);
  ASSERT_EQ(_joxConvZZDirect1D_dec(y7.data(), 1, x.data(), 1, b.data(), 1, 7, 4, 1, 6, 1), 0);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(ComplexDouble) * 6), 0);
}

TEST(ConvAnchors, ComplexDoubleSignedZeros) {
  // Five terms with real parts -0 start from +0; four start from the first.
  std::vector<ComplexDouble> x(5, ComplexDouble{-1, 0}), y(5, ComplexDouble{0, 0});
  ComplexDouble z{9, 9};
  ASSERT_EQ(_joxConvZZDirect1D_dec(x.data(), 1, y.data(), 1, &z, 1, 5, 5, 4, 1, 1), 0);
  EXPECT_FALSE(std::signbit(z.re));
  ASSERT_EQ(_joxConvZZDirect1D_dec(x.data(), 1, y.data(), 1, &z, 1, 5, 5, 3, 1, 1), 0);
  EXPECT_TRUE(std::signbit(z.re));
  // In a group the joint pass starts from +0.
  std::vector<ComplexDouble> g(4);
  ASSERT_EQ(_joxConvZZDirect1D_dec(x.data(), 1, y.data(), 1, g.data(), 1, 5, 5, 3, 4, 1), 0);
  EXPECT_FALSE(std::signbit(g[0].re));
}

TEST(ConvAnchors, ComplexDoubleCorrelationGroupsOfFour) {
  // x = ones, y = (2^53, 1, 1, -2^53), start -1.
  auto x = complex_of<ComplexDouble>({1, 1, 1, 1});
  auto y = complex_of<ComplexDouble>({k53, 1, 1, -k53});
  std::vector<ComplexDouble> z(4);
  ASSERT_EQ(_joxCorrZZDirect1D_dec(x.data(), 1, y.data(), 1, z.data(), 1, 4, 4, -1, 4, 1), 0);
  EXPECT_EQ(real_parts(z), (std::vector<double>{k53 + 2, 1, 2 - k53, 1 - k53}));
  ASSERT_EQ(_joxCorrZZDirect1D_dec(x.data(), 1, y.data(), 1, z.data(), 1, 4, 4, -1, 3, 1), 0);
  EXPECT_EQ(real_parts(z), (std::vector<double>{k53, 0, 2 - k53, 1 - k53}));
  // The same values with x at stride 2 and y reversed: both operands copied.
  std::vector<ComplexDouble> xs(7, ComplexDouble{1, 0}), yr(4);
  for (int i = 0; i < 4; ++i) yr[3 - i] = y[i];
  ASSERT_EQ(_joxCorrZZDirect1D_dec(xs.data(), 2, yr.data(), -1, z.data(), 1, 4, 4, -1, 4, 1), 0);
  EXPECT_EQ(real_parts(z), (std::vector<double>{k53 + 2, 1, 2 - k53, 1 - k53}));
  // Single data computed in double, each result rounded to float.
  auto xf = complex_of<ComplexFloat>({1, 1, 1, 1});
  auto yf = complex_of<ComplexFloat>({k53, 1, 1, -k53});
  std::vector<ComplexFloat> zf(4);
  ASSERT_EQ(_joxCorrCZDirect1D_dec(xf.data(), 1, yf.data(), 1, zf.data(), 1, 4, 4, -1, 4, 1), 0);
  EXPECT_EQ(real_parts(zf), (std::vector<double>{k53, 1, -k53, -k53}));
  ASSERT_EQ(_joxCorrCZDirect1D_dec(xf.data(), 1, yf.data(), 1, zf.data(), 1, 4, 4, -1, 3, 1), 0);
  EXPECT_EQ(real_parts(zf), (std::vector<double>{k53, 0, -k53, -k53}));
  for (const ComplexFloat& v : zf) EXPECT_EQ(v.im, 0.0f);
}

TEST(ConvAnchors, ComplexDoubleMultidimensionalBlocksFormAlongDimensionOne) {
  auto x = complex_of<ComplexDouble>({1, 1, 1, 1});
  auto y = complex_of<ComplexDouble>({k53, 1, 1, -k53});
  const int32_t row[2] = {1, 4}, column[2] = {4, 1}, dense_row[2] = {1, 1}, dense_col[2] = {1, 4};
  const int32_t dec[2] = {1, 1};
  std::vector<ComplexDouble> z(4);
  const int32_t start_row[2] = {0, -1}, four[2] = {1, 4}, three[2] = {1, 3};
  ASSERT_EQ(_joxCorrZZDirectAll_dec(2, x.data(), row, dense_row, y.data(), row, dense_row,
                                    z.data(), four, dense_row, start_row, dec),
            0);
  EXPECT_EQ(real_parts(z), (std::vector<double>{k53 + 2, 1, 2 - k53, 1 - k53}));
  ASSERT_EQ(_joxCorrZZDirectAll_dec(2, x.data(), row, dense_row, y.data(), row, dense_row,
                                    z.data(), three, dense_row, start_row, dec),
            0);
  EXPECT_EQ(real_parts(z), (std::vector<double>{k53, 0, 2 - k53, 1 - k53}));
  // Along dimension 0 there are no blocks: every output alone.
  const int32_t start_col[2] = {-1, 0}, four_col[2] = {4, 1};
  ASSERT_EQ(_joxCorrZZDirectAll_dec(2, x.data(), column, dense_col, y.data(), column, dense_col,
                                    z.data(), four_col, dense_col, start_col, dec),
            0);
  EXPECT_EQ(real_parts(z), (std::vector<double>{k53, 0, 2 - k53, 1 - k53}));
  // The convolution of the same data along dimension 1 from start 2.
  const int32_t start_conv[2] = {0, 2};
  ASSERT_EQ(_joxConvZZDirectAll_dec(2, x.data(), row, dense_row, y.data(), row, dense_row,
                                    z.data(), four, dense_row, start_conv, dec),
            0);
  EXPECT_EQ(real_parts(z), (std::vector<double>{k53 + 2, 1, 2 - k53, 1 - k53}));
  // CZ, rounded to float.
  auto xf = complex_of<ComplexFloat>({1, 1, 1, 1});
  auto yf = complex_of<ComplexFloat>({k53, 1, 1, -k53});
  std::vector<ComplexFloat> zf(4);
  ASSERT_EQ(_joxCorrCZDirectAll_dec(2, xf.data(), row, dense_row, yf.data(), row, dense_row,
                                    zf.data(), four, dense_row, start_row, dec),
            0);
  EXPECT_EQ(real_parts(zf), (std::vector<double>{k53, 1, -k53, -k53}));
  ASSERT_EQ(_joxCorrCZDirectAll_dec(2, xf.data(), column, dense_col, yf.data(), column, dense_col,
                                    zf.data(), four_col, dense_col, start_col, dec),
            0);
  EXPECT_EQ(real_parts(zf), (std::vector<double>{k53, 0, -k53, -k53}));
  // One product of -0: every sum starts from +0.
  const int32_t one[2] = {1, 1}, origin[2] = {0, 0};
  ComplexDouble unit{1, 0}, minus_zero{-0.0, 0}, out{5, 5};
  ASSERT_EQ(_joxConvZZDirectAll_dec(2, &unit, one, one, &minus_zero, one, one, &out, one, one,
                                    origin, dec),
            0);
  EXPECT_EQ(out.re, 0.0);
  EXPECT_FALSE(std::signbit(out.re));
}

TEST(ConvAnchors, CoincidingOutputPositionsKeepTheLastStore) {
  // z stride (1, 1) over shape (2, 5): position p = k0 + k1 receives the
  // outputs with that sum; the one stored last holds.
  ComplexDouble unit{1, 0};
  std::vector<ComplexDouble> y(10), z(6, ComplexDouble{-7, -7});
  for (int k1 = 0; k1 < 5; ++k1)
    for (int k0 = 0; k0 < 2; ++k0) y[k0 + 2 * k1] = ComplexDouble{1.0 + k0 + 2 * k1, 0};
  const int32_t one[2] = {1, 1}, yshape[2] = {2, 5}, ystride[2] = {1, 2}, zshape[2] = {2, 5};
  const int32_t zstride[2] = {1, 1}, origin[2] = {0, 0}, dec[2] = {1, 1};
  ASSERT_EQ(_joxConvZZDirectAll_dec(2, &unit, one, one, y.data(), yshape, ystride, z.data(),
                                    zshape, zstride, origin, dec),
            0);
  EXPECT_EQ(real_parts(z), (std::vector<double>{1, 2, 4, 6, 9, 10}));
}

// ---- Real pairs -------------------------------------------------------------------------
// One call of a real kernel on dense data given as doubles, returning z.
std::vector<double> run_real(const Kernel& k, const Problem& p, const std::vector<double>& x,
                             const std::vector<double>& y) {
  Operand ox(k.pair, static_cast<int64_t>(x.size())), oy(k.pair, static_cast<int64_t>(y.size()));
  Operand oz(k.pair, count_of(p.dims, p.zshape));
  for (size_t i = 0; i < x.size(); ++i) ox.set(static_cast<int64_t>(i), x[i]);
  for (size_t i = 0; i < y.size(); ++i) oy.set(static_cast<int64_t>(i), y[i]);
  EXPECT_EQ(run(k, p, ox.data(), oy.data(), oz.data()), 0) << describe(k, p);
  std::vector<double> z;
  for (int64_t i = 0; i < oz.size(); ++i) z.push_back(static_cast<double>(oz.get(i).real()));
  return z;
}

const Kernel& kernel_named(const std::string& name) {
  for (const Kernel& k : kernels())
    if (k.name == name) return k;
  ADD_FAILURE() << "no kernel " << name;
  return kernels().front();
}

// A one-dimensional window on dense operands.
Problem window_1d(bool correlation, int32_t nx, int32_t ny, int32_t start, int32_t nz,
                  int32_t dec) {
  Problem p = dense_problem(correlation, 1, {nx}, {ny});
  p.start[0] = start;
  p.zshape[0] = nz;
  p.dec[0] = dec;
  return p;
}

TEST(ConvAnchors, RealOneDimensionalGroupsAndSums) {
  std::vector<double> ramp20, ramp10;
  for (int i = 0; i < 20; ++i) ramp20.push_back(i + 1);
  for (int i = 0; i < 10; ++i) ramp10.push_back(i + 1);
  const double big = std::ldexp(1.0, 60), b25 = std::ldexp(1.0, 25), b24 = std::ldexp(1.0, 24);
  struct Row {
    const char* kernel;
    Problem problem;
    std::vector<double> x, y, z;
  };
  const Row rows[] = {
      // Four outputs at full indices 0, 7, 14, 21 share no tap: each is its
      // own sum, z = (x0 y0, x0 y7 + x1 y6 + x2 y5, ..., x2 y19).
      {"_joxConvDDDirect1D_dec", window_1d(false, 3, 20, 0, 4, 7), {1, 2, 3}, ramp20, {1, 40, 82, 60}},
      {"_joxConvSDDirect1D_dec", window_1d(false, 3, 20, 0, 4, 7), {1, 2, 3}, ramp20, {1, 40, 82, 60}},
      {"_joxConvSSDirect1D_dec", window_1d(false, 3, 20, 0, 4, 7), {1, 2, 3}, ramp20, {1, 40, 82, 60}},
      // One group: (shared + head) + tail, each part of at most two terms.
      {"_joxConvDDDirect1D_dec", window_1d(false, 4, 4, 2, 4, 1), {1, -big, big, 1}, {1, 1, 1, 1}, {0, 0, 0, big}},
      {"_joxConvSDDirect1D_dec", window_1d(false, 4, 4, 2, 4, 1), {1, -big, big, 1}, {1, 1, 1, 1}, {0, 0, 0, big}},
      {"_joxConvSSDirect1D_dec", window_1d(false, 4, 4, 2, 4, 1), {1, -big, big, 1}, {1, 1, 1, 1}, {0, 0, 0, big}},
      // Float data summed in double and rounded once.
      {"_joxConvSDDirect1D_dec", window_1d(false, 3, 3, 2, 1, 1), {1, 1, 1}, {b25, 1, -b25}, {1}},
      {"_joxCorrSDDirect1D_dec", window_1d(true, 3, 3, 0, 1, 1), {b24, 1, -b24}, {1, 1, 1}, {1}},
      // Correlation shifts -9, -6, -3, 0 with ranges [9,9], [6,8], [3,5], [0,2].
      {"_joxCorrDDDirect1D_dec", window_1d(true, 10, 3, -9, 4, 3), ramp10, {1, 2, 3}, {10, 50, 32, 14}},
      {"_joxCorrSDDirect1D_dec", window_1d(true, 10, 3, -9, 4, 3), ramp10, {1, 2, 3}, {10, 50, 32, 14}},
      {"_joxCorrSSDirect1D_dec", window_1d(true, 10, 3, -9, 4, 3), ramp10, {1, 2, 3}, {10, 50, 32, 14}},
  };
  for (const Row& r : rows) {
    const Kernel& k = kernel_named(r.kernel);
    EXPECT_EQ(run_real(k, r.problem, r.x, r.y), r.z) << describe(k, r.problem);
  }
}

TEST(ConvAnchors, RealMultidimensionalGroupWithoutASharedRange) {
  // Shifts along dimension 1 of -1, 2, 5, 8 with ranges [1,1], [0,1], [0,1],
  // [0,0]: z = (a1 b0, a0 b2 + a1 b3, a0 b5 + a1 b6, a0 b8).
  Problem p = dense_problem(true, 2, {1, 2}, {1, 9});
  p.start[0] = 0;
  p.start[1] = -1;
  p.dec[1] = 3;
  p.zshape[0] = 1;
  p.zshape[1] = 4;
  p.zstride[1] = 1;
  const std::vector<double> a = {2, 3}, b = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const char* name : {"_joxCorrDDDirectAll_dec", "_joxCorrSDDirectAll_dec", "_joxCorrSSDirectAll_dec"})
    EXPECT_EQ(run_real(kernel_named(name), p, a, b), (std::vector<double>{3, 18, 33, 18})) << name;
  // Three taps along dimension 0 summed in double: exactly 1.
  const double b24 = std::ldexp(1.0, 24);
  Problem slab = dense_problem(true, 2, {3, 1}, {3, 1});
  slab.start[0] = 0;
  slab.zshape[0] = 1;
  EXPECT_EQ(run_real(kernel_named("_joxCorrSDDirectAll_dec"), slab, {b24, 1, -b24}, {1, 1, 1}),
            (std::vector<double>{1}));
}

TEST(ConvAnchors, RealMultidimensionalInteriorSumsRowByRow) {
  // A 3 x 3 operand of ones against an 8 x 8 one of ones holding +2^60 at
  // (3, 3) and -2^60 at (4, 4) (dimension 0 first). Each output of the 6 x 6
  // window sums its 9 terms from +0 row by row of dimension 1, each row in
  // ascending dimension 0, so a term at order o = 3 r + t: a one met after
  // one big term only is lost, the second big term cancels the first, and
  // only the ones after the later of the two count. With o+ and o- the orders
  // of the big terms: 8 - max(o+, o-) when both lie in the window, +-2^60
  // when only one does, 9 when neither. Outputs of four rows at once, four
  // along dimension 0 at a time, and the two columns and rows left over all
  // follow the same order.
  const double big = std::ldexp(1.0, 60);
  std::vector<double> ones(9, 1.0), y(64, 1.0);
  y[3 + 8 * 3] = big;
  y[4 + 8 * 4] = -big;
  std::vector<double> expected(36);
  for (int k1 = 0; k1 < 6; ++k1)
    for (int k0 = 0; k0 < 6; ++k0) {
      auto order = [&](int i0, int i1) {
        const int t = i0 - k0, r = i1 - k1;
        return t >= 0 && t < 3 && r >= 0 && r < 3 ? 3 * r + t : -1;
      };
      const int plus = order(3, 3), minus = order(4, 4);
      double v = 9;
      if (plus >= 0 && minus >= 0) v = 8 - std::max(plus, minus);
      else if (plus >= 0) v = big;
      else if (minus >= 0) v = -big;
      expected[k0 + 6 * k1] = v;
    }
  for (bool correlation : {false, true}) {
    Problem p = dense_problem(correlation, 2, {3, 3}, {8, 8});
    for (int d = 0; d < 2; ++d) {
      // Convolution with the reversed ones: the same windows from start 2.
      p.start[d] = correlation ? 0 : 2;
      p.zshape[d] = 6;
    }
    p.zstride[1] = 6;
    for (const char* pair : {"DD", "SD", "SS"}) {
      const std::string name =
          std::string(correlation ? "_joxCorr" : "_joxConv") + pair + "DirectAll_dec";
      EXPECT_EQ(run_real(kernel_named(name), p, ones, y), expected) << name;
    }
  }
}

TEST(ConvAnchors, WorkingNodecKernelsAreTheDecKernelsWithStepOne) {
  std::mt19937_64 rng(7);
  for (const Kernel& nodec : kernels_where([](const Kernel& k) { return k.nodec; })) {
    const std::string name = nodec.name.substr(0, nodec.name.size() - 6) + "_dec";
    const Kernel* dec = nullptr;
    for (const Kernel& k : kernels())
      if (k.name == name) dec = &k;
    ASSERT_NE(dec, nullptr) << name;
    for (int trial = 0; trial < 20; ++trial) {
      // Unit operand strides: a staged copy's address could move the lane
      // groupings between the two calls.
      Problem p = random_problem(rng, nodec.correlation, 1, Limits{70, false, false});
      p.xstride[0] = p.ystride[0] = 1;
      Operands o = make_operands(nodec.pair, p, [&] { return random_value(rng, false); }, 4, 8);
      Operand other(nodec.pair, o.z.size());
      other.fill_bytes(0xA5);
      ASSERT_EQ(run(nodec, p, o.x.data(), o.y.data(), o.z.data()), 0) << describe(nodec, p);
      ASSERT_EQ(run(*dec, p, o.x.data(), o.y.data(), other.data()), 0) << describe(*dec, p);
      EXPECT_EQ(o.z.all_bytes(), other.all_bytes()) << describe(nodec, p);
    }
  }
}


// ---- Lane groupings of the single-precision correlation -------------------------------
// x holds 2^24, 1 and -2^24 at three places among zeros and y holds ones, so
// every product is an element of x. The one survives exactly when it is not
// added to a partial sum holding 2^24 alone; where the terms fall in the
// lanes depends on how many terms are taken one by one to align y.
std::vector<float> three_terms(int n, int big, int one, int minus) {
  std::vector<float> v(static_cast<size_t>(n), 0.0f);
  v[big] = 16777216.0f;
  v[one] = 1.0f;
  v[minus] = -16777216.0f;
  return v;
}

float correlate_once(const std::vector<float>& x, int32_t xstride, size_t y_offset, int32_t ny,
                     int32_t ystride, int32_t nz, std::vector<float>* all = nullptr) {
  const int32_t nx = static_cast<int32_t>(x.size());
  Operand ox(Pair::SS, nx * std::max(1, std::abs(xstride)));
  Operand oy(Pair::SS, int64_t{ny} * std::max(1, std::abs(ystride)), y_offset);
  Operand oz(Pair::SS, nz);
  for (int32_t j = 0; j < nx; ++j) ox.set(xstride >= 0 ? j * xstride : (nx - 1 - j) * -xstride, x[j]);
  for (int64_t i = 0; i < oy.size(); ++i) oy.set(i, 1.0L);
  EXPECT_EQ(_joxCorrSSDirect1D_dec(static_cast<const float*>(ox.data()), xstride,
                                   static_cast<const float*>(oy.data()), ystride,
                                   static_cast<float*>(oz.data()), 1, nx, ny, 0, nz, 1),
            0);
  if (all)
    for (int32_t k = 0; k < nz; ++k) all->push_back(static_cast<float>(oz.get(k).real()));
  return static_cast<float>(oz.get(0).real());
}

TEST(ConvAnchors, SingleCorrelationLoneSumsAlignYToSixteenBytes) {
  // Eleven terms, one output. y at byte offset 0, 12, 8, 4 of a 64-byte
  // boundary needs h = 0, 1, 2, 3 terms one by one (summed from zero into
  // lane 0); then eight terms go into lanes (i - h) mod 4, combined as
  // (l0 + l2) + (l1 + l3), and the rest is added one by one.
  struct Row {
    int big, one, minus;
    float expected[4];  // for h = 0, 1, 2, 3
  };
  const Row rows[] = {
      // h 0, 1: 2^24 and -2^24 cancel in one lane, the one sits in another.
      // h 2, 3: the lead 2^24 absorbs the one; -2^24 cancels it across lanes.
      {1, 2, 5, {1, 1, 0, 0}},
      {2, 3, 6, {1, 1, 1, 0}},
      {0, 1, 4, {1, 0, 0, 0}},
  };
  const size_t offset_for_h[4] = {0, 12, 8, 4};
  for (const Row& r : rows) {
    const std::vector<float> x = three_terms(11, r.big, r.one, r.minus);
    for (int h = 0; h < 4; ++h)
      EXPECT_EQ(correlate_once(x, 1, offset_for_h[h], 11, 1, 1), r.expected[h])
          << "terms " << r.big << " " << r.one << " " << r.minus << " h " << h;
    // y read with stride 2 in place (one output never pays for a copy): no
    // aligning terms, as h = 0. A zero stride sums one by one: 0.
    EXPECT_EQ(correlate_once(x, 1, 0, 21, 2, 1), r.expected[0]);
    EXPECT_EQ(correlate_once(x, 1, 0, 11, 0, 1), 0.0f);
  }
  // Four terms with unit strides: (p0 + p2) + (p1 + p3); one by one gives 1.
  EXPECT_EQ(correlate_once({16777216.0f, 1.0f, -16777216.0f, 1.0f}, 1, 0, 4, 1, 1), 2.0f);
  EXPECT_EQ(correlate_once({16777216.0f, 1.0f, -16777216.0f, 1.0f}, 2, 0, 4, 1, 1), 1.0f);
}

TEST(ConvAnchors, SingleCorrelationBlocksAlignTheLastOutputToSixtyFourBytes) {
  // Four outputs sharing 32 terms (nx 32, ny 35, shifts 0 to 3). The y
  // element of output 3 lies 12 bytes after y, so y at offset 52, 48, 40, 32,
  // 28, 0 needs h = 0, 1, 3, 5, 6, 13 terms one by one; steps of 16 terms then fill
  // lanes (i - h) mod 4. 2^24 at 5, 1 at 6, -2^24 at 9.
  const std::vector<float> x = three_terms(32, 5, 6, 9);
  struct Row {
    size_t offset;
    float expected;
  };
  // From h = 6 on the lead holds 2^24, which absorbs the one.
  const Row rows[] = {{52, 1}, {48, 1}, {40, 1}, {32, 1}, {28, 0}, {0, 0}};
  for (const Row& r : rows) {
    std::vector<float> z;
    correlate_once(x, 1, r.offset, 35, 1, 4, &z);
    EXPECT_EQ(z, std::vector<float>(4, r.expected)) << "y offset " << r.offset;
  }
  // Strided without a copy (ny 70: 4 * 32 < 2 * 70): steps of four terms from
  // the first, lanes i mod 4: 1.
  std::vector<float> z;
  correlate_once(x, 1, 0, 70, 2, 4, &z);
  EXPECT_EQ(z, std::vector<float>(4, 1.0f));
}


// ---- Complex single convolution: peels of single sums and groups of one term ----------
std::vector<ComplexFloat> complex_floats(std::initializer_list<float> re) {
  std::vector<ComplexFloat> v;
  for (float r : re) v.push_back(ComplexFloat{r, 0.0f});
  return v;
}

TEST(ConvAnchors, ComplexSingleSumsPeelByTheReversedBuffer) {
  // x of six is reversed into a 16-byte aligned buffer a; y holds ones, so
  // term i of an output is a[i] = x[5 - i]. Sums of five or more terms run in
  // two lanes with four terms a step, after a peel of one term when a[lo]
  // is only 8-byte aligned (lo odd).
  const float big = 16777216.0f;
  const std::vector<ComplexFloat> ones = complex_floats({1, 1, 1, 1, 1, 1});
  struct Row {
    std::vector<ComplexFloat> x;
    int32_t start;
    int32_t ystride;
    float expected;
  };
  const Row rows[] = {
      // start 5: terms a[0..5] = (2^24, 1, -2^24, 1, 0, 0), no peel: lanes
      // (2^24 - 2^24) and (1 + 1), then the rest: 2. One by one would give 1.
      {complex_floats({0, 0, 1, -big, 1, big}), 5, 1, 2},
      {complex_floats({0, 0, 1, -big, 1, big}), 5, 0, 1},  // zero stride: one by one
      // start 4: terms a[1..5] = (2^24, 1, -2^24, 1, 0), a peel of one:
      // lane A = 2^24 + 1 + 1, lane B = -2^24 + 0: 0. Without the peel: 2.
      {complex_floats({0, 1, -big, 1, big, 0}), 4, 1, 0},
  };
  for (const Row& r : rows) {
    ComplexFloat z{7, 7};
    ASSERT_EQ(_joxConvCCDirect1D_dec(r.x.data(), 1, ones.data(), r.ystride, &z, 1, 6, 6, r.start, 1, 1), 0);
    EXPECT_EQ(z.re, r.expected) << "start " << r.start << " ystride " << r.ystride;
    EXPECT_EQ(z.im, 0.0f);
  }
}

TEST(ConvAnchors, ComplexSingleOneTermSumsInGroupsStartFromPlusZero) {
  // x of one element: every output has one term, (1, 0) (-0, 0) = (-0, +0).
  const ComplexFloat x{1, 0};
  const std::vector<ComplexFloat> y(8, ComplexFloat{-0.0f, 0.0f});
  std::vector<ComplexFloat> z(4, ComplexFloat{7, 7});
  ASSERT_EQ(_joxConvCCDirect1D_dec(&x, 1, y.data(), 1, z.data(), 1, 1, 8, 0, 4, 1), 0);
  for (const ComplexFloat& v : z) EXPECT_FALSE(std::signbit(v.re));  // a group: +0 + p
  ASSERT_EQ(_joxConvCCDirect1D_dec(&x, 1, y.data(), 1, z.data(), 1, 1, 8, 0, 3, 1), 0);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::signbit(z[k].re));   // single outputs: p
}


// ---- Rows of the single-precision multidimensional kernels ---------------------------
// One output of a two-dimensional correlation over rows of x (xshape (n,
// rows)) against ones laid out the same way, y at a byte offset.
float correlate_rows(const std::vector<float>& x, int32_t n, int32_t rows, size_t y_offset) {
  Operand ox(Pair::SS, n * rows), oy(Pair::SS, n * rows, y_offset), oz(Pair::SS, 1);
  for (int32_t i = 0; i < n * rows; ++i) {
    ox.set(i, x[i]);
    oy.set(i, 1.0L);
  }
  const int32_t shape[2] = {n, rows}, stride[2] = {1, n}, one[2] = {1, 1}, origin[2] = {0, 0};
  EXPECT_EQ(_joxCorrSSDirectAll_dec(2, static_cast<const float*>(ox.data()), shape, stride,
                                    static_cast<const float*>(oy.data()), shape, stride,
                                    static_cast<float*>(oz.data()), one, one, origin, one),
            0);
  return static_cast<float>(oz.get(0).real());
}

TEST(ConvAnchors, SingleMultidimensionalRowsAlignYToSixteenBytes) {
  // A row of eleven: the scheme of the one-dimensional lone sums (h terms one
  // by one into the running sum, which starts lane 0).
  struct Row {
    int big, one, minus;
    float expected[4];  // for h = 0, 1, 2, 3
  };
  const Row rows[] = {{1, 2, 5, {1, 1, 0, 0}}, {2, 3, 6, {1, 1, 1, 0}}, {0, 1, 4, {1, 0, 0, 0}}};
  const size_t offset_for_h[4] = {0, 12, 8, 4};
  for (const Row& r : rows)
    for (int h = 0; h < 4; ++h)
      EXPECT_EQ(correlate_rows(three_terms(11, r.big, r.one, r.minus), 11, 1, offset_for_h[h]),
                r.expected[h])
          << "terms " << r.big << " " << r.one << " " << r.minus << " h " << h;
  // Rows of four: s = ((s + p0) + p2) + (p1 + p3), the running sum carried
  // from row to row. Row 0 leaves 2^24; row 1 (1, -2^24, 1, 0) then gives
  // ((2^24 + 1) + 1) + (-2^24 + 0) = 0, where summing the rows apart gives 2.
  const float big = 16777216.0f;
  EXPECT_EQ(correlate_rows({big, 0, 0, 0, 1, -big, 1, 0}, 4, 2, 0), 0.0f);
  EXPECT_EQ(correlate_rows({big, 1, -big, 1}, 4, 1, 0), 2.0f);
}


TEST(ConvAnchors, ComplexSingleCorrelationSumsPeelByTheAddressOfY) {
  // One output over six terms x = (2^24, 1, -2^24, 1, 0, 0) against ones, in
  // one dimension (a single sum) and as a unit row of a two-dimensional
  // correlation (the row scheme): y 16-byte aligned, lanes (p0 + p2) and
  // (p1 + p3): 2; y only 8-byte aligned, p0 first, then lanes (p0 + p1 + p3)
  // and (p2 + p4): 0; y only 4-byte aligned, one product at a time: 1.
  const float big = 16777216.0f;
  const float x_values[6] = {big, 1, -big, 1, 0, 0};
  struct Row {
    size_t y_offset;
    float expected;
  };
  for (const bool rows : {false, true}) {
    for (const Row& r : {Row{0, 2}, Row{8, 0}, Row{24, 0}, Row{32, 2}, Row{4, 1}}) {
      Operand ox(Pair::CC, 6), oy(Pair::CC, 6, r.y_offset), oz(Pair::CC, 1);
      for (int i = 0; i < 6; ++i) {
        ox.set(i, Complex(x_values[i], 0));
        oy.set(i, Complex(1, 0));
      }
      const auto* x = static_cast<const ComplexFloat*>(ox.data());
      const auto* y = static_cast<const ComplexFloat*>(oy.data());
      auto* z = static_cast<ComplexFloat*>(oz.data());
      const int32_t shape[2] = {6, 1}, stride[2] = {1, 6}, one[2] = {1, 1}, origin[2] = {0, 0};
      ASSERT_EQ(rows ? _joxCorrCCDirectAll_dec(2, x, shape, stride, y, shape, stride, z, one, one,
                                               origin, one)
                     : _joxCorrCCDirect1D_dec(x, 1, y, 1, z, 1, 6, 6, 0, 1, 1),
                0);
      EXPECT_EQ(oz.get(0), Complex(r.expected, 0)) << "y offset " << r.y_offset << " rows " << rows;
    }
  }
}

}  // namespace
