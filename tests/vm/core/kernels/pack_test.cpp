// Pack and unpack kernels against a plain model of their effect tables:
// both integer widths, positive, zero and negative increments, masks and
// index arrays, signalling NaNs carried by their bits, positions left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/vm/core/kernels/kernels_support.h"

namespace {

using namespace core_kernels_test;

// Arrays of distinct bit patterns, signalling NaNs and negative zeros among
// them, so that any misplaced or altered element shows.
template <typename T>
std::vector<T> patterned(size_t count, uint32_t seed) {
  std::vector<T> v(count);
  for (size_t k = 0; k < count; ++k) {
    if constexpr (sizeof(T) == 8) {
      const uint64_t u = k % 7 == 3   ? 0x7FF0000000000000ull | (seed * 131u + k + 1)  // sNaN
                         : k % 7 == 5 ? 0x8000000000000000ull
                                      : 0x4000000000000000ull + seed * 1000003ull + k;
      v[k] = d_bits(u);
    } else {
      const uint32_t u = k % 7 == 3   ? 0x7F800000u | static_cast<uint32_t>(seed * 131u + k + 1)
                         : k % 7 == 5 ? 0x80000000u
                                      : 0x40000000u + seed * 1009u + static_cast<uint32_t>(k);
      v[k] = s_bits(u);
    }
  }
  return v;
}

template <typename T>
void expect_same(const std::vector<T>& want, const std::vector<T>& got, const char* what) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t k = 0; k < want.size(); ++k)
    ASSERT_EQ(bits(want[k]), bits(got[k])) << what << " position " << k;
}

// A mask or index array in either width, from 64-bit values.
struct List {
  std::vector<int32_t> narrow;
  std::vector<int64_t> wide;
  const void* data(int32_t w) const {
    return w == 1 ? static_cast<const void*>(narrow.data()) : wide.data();
  }
};
List make_list(const std::vector<int64_t>& values) {
  List list;
  for (int64_t v : values) list.narrow.push_back(static_cast<int32_t>(v));
  list.wide = values;
  return list;
}

// ---- Strided ------------------------------------------------------------------------------
template <typename T>
struct StridedKernels {
  void (*pack)(int64_t, const T*, int64_t, T*, int32_t);
  void (*unpack)(int64_t, const T*, T*, int64_t, int32_t);
};

template <typename T>
void check_strided(const ZamKernel_dPackI* dummy, StridedKernels<T> k) {
  (void)dummy;
  struct Case {
    int64_t n, inc;
    int dense_offset;  // elements from a 16-byte boundary
  } cases[] = {{0, 1, 0},  {1, 1, 0},  {7, 1, 1},  {8, 2, 0},   {8, 2, 1},   {9, 3, 1}, {17, 1, 0},
               {33, 2, 1}, {33, 5, 0}, {12, 0, 0}, {10, -1, 0}, {21, -3, 1}, {-4, 1, 0}};
  const int64_t pad = 128;
  for (const Case& c : cases) {
    for (int32_t w : {1, 0}) {
      const int64_t n = c.n > 0 ? c.n : 0;
      const int64_t reach = n == 0 ? 1 : (n - 1) * (c.inc < 0 ? -c.inc : c.inc) + 1;
      const size_t strided_size = static_cast<size_t>(reach + 2 * pad);
      // The strided array's element 0 sits at `pad`; negative increments walk
      // back from there.
      std::vector<T> strided = patterned<T>(strided_size, 1);
      std::vector<T> dense(static_cast<size_t>(n) + 8);
      alignas(16) static T dense_buffer[1024];
      T* dense_start = dense_buffer + c.dense_offset;
      const std::vector<T> fill = patterned<T>(dense.size(), 2);
      for (size_t q = 0; q < dense.size(); ++q) dense_start[q] = fill[q];
      const T* a = strided.data() + pad;
      // With w = 1 the upper halves of n and the increment are ignored.
      const int64_t garbage = w == 1 ? (int64_t{0x5A5A} << 32) : 0;
      const int64_t n_arg =
          static_cast<int64_t>(static_cast<uint64_t>(garbage) | static_cast<uint32_t>(c.n));
      const int64_t inc_arg =
          w == 1
              ? static_cast<int64_t>(static_cast<uint64_t>(garbage) | static_cast<uint32_t>(c.inc))
              : c.inc;
      k.pack(w == 1 ? n_arg : c.n, a, inc_arg, dense_start, w);
      std::vector<T> want(fill), got(dense_start, dense_start + dense.size());
      for (int64_t i = 0; i < n; ++i) want[static_cast<size_t>(i)] = a[i * c.inc];
      expect_same(want, got, "pack");

      // Unpack the dense array back into a fresh strided array.
      std::vector<T> target = patterned<T>(strided_size, 3);
      std::vector<T> expected_target(target);
      const std::vector<T> source = patterned<T>(static_cast<size_t>(n) + 8, 4);
      for (size_t q = 0; q < source.size(); ++q) dense_start[q] = source[q];
      k.unpack(w == 1 ? n_arg : c.n, dense_start, target.data() + pad, inc_arg, w);
      for (int64_t i = 0; i < n; ++i)
        expected_target[static_cast<size_t>(pad + i * c.inc)] = source[static_cast<size_t>(i)];
      expect_same(expected_target, target, "unpack");
    }
  }
}

TEST(Pack, StridedDouble) {
  check_strided<double>(nullptr, {qor_zam_kernel_dPackI_ttab[0], qor_zam_kernel_dUnpackI_ttab[2]});
}
TEST(Pack, StridedFloat) {
  check_strided<float>(nullptr, {qor_zam_kernel_sPackI_ttab[1], qor_zam_kernel_sUnpackI_ttab[0]});
}

// The hand-derived example: inca = 2 and n = 8 read a[0], a[2], ..., a[14];
// inca = 0 repeats a[0].
TEST(Pack, StridedExamplesThroughEntries) {
  double a[16], y[8];
  for (int k = 0; k < 16; ++k) a[k] = k;
  _zamdPackI(8, a, 2, y);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(2.0 * k, y[k]);
  _zamdPackI_50(8, a + 5, 0, y);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(5.0, y[k]);
  float sa[8] = {0, 1, 2, 3, 4, 5, 6, 7}, sy[8] = {};
  _zamsUnpackI_11(4, sa, sy + 7, -2);
  EXPECT_EQ(0.0f, sy[7]);
  EXPECT_EQ(1.0f, sy[5]);
  EXPECT_EQ(2.0f, sy[3]);
  EXPECT_EQ(3.0f, sy[1]);
}

// Strided and dense ranges that overlap give the ascending element-by-element
// effect (the vector path is not taken for them).
TEST(Pack, OverlappingStridedRanges) {
  for (int shift : {1, 2, 3}) {
    std::vector<double> buffer = patterned<double>(64, 5);
    std::vector<double> model(buffer);
    double* a = buffer.data();
    _zamdPackI(20, a, 2, a + shift);
    for (int i = 0; i < 20; ++i)
      model[static_cast<size_t>(shift + i)] = model[static_cast<size_t>(2 * i)];
    expect_same(model, buffer, "pack overlapping");

    buffer = patterned<double>(64, 6);
    model = buffer;
    a = buffer.data();
    _zamdUnpackI(20, a + shift, a, 2);
    for (int i = 0; i < 20; ++i)
      model[static_cast<size_t>(2 * i)] = model[static_cast<size_t>(shift + i)];
    expect_same(model, buffer, "unpack overlapping");
  }
}

// ---- Masks and index arrays -------------------------------------------------------------
template <typename T>
struct ListKernels {
  void (*pack_mask)(int64_t, const T*, const void*, T*, int32_t);
  void (*pack_vector)(int64_t, const T*, const void*, T*, int32_t);
  void (*unpack_mask)(int64_t, const T*, T*, const void*, int32_t);
  void (*unpack_vector)(int64_t, const T*, T*, const void*, int32_t);
};

template <typename T>
void check_lists(ListKernels<T> k) {
  const std::vector<std::vector<int64_t>> masks = {
      {1, 0, 0, 1, 1, 0, 1, 0, 0, 0, -1, 7},
      {0, 0, 0, 0, 0},
      {1, 1, 1, 1, 1, 1, 1, 1, 1},
      {int64_t{1} << 40, 0, 3},  // selects only with 64-bit elements
  };
  for (const auto& values : masks) {
    for (int32_t w : {1, 0}) {
      const List list = make_list(values);
      const int64_t n = static_cast<int64_t>(values.size());
      const auto selects = [&](size_t i) {
        return w == 1 ? static_cast<int32_t>(values[i]) != 0 : values[i] != 0;
      };
      const std::vector<T> a = patterned<T>(values.size(), 7);
      std::vector<T> y = patterned<T>(values.size() + 4, 8), want(y);
      k.pack_mask(n, a.data(), list.data(w), y.data(), w);
      size_t j = 0;
      for (size_t i = 0; i < values.size(); ++i)
        if (selects(i)) want[j++] = a[i];
      expect_same(want, y, "pack mask");

      std::vector<T> target = patterned<T>(values.size(), 9), expected(target);
      k.unpack_mask(n, a.data(), target.data(), list.data(w), w);
      j = 0;
      for (size_t i = 0; i < values.size(); ++i)
        if (selects(i)) expected[i] = a[j++];
      expect_same(expected, target, "unpack mask");
    }
  }

  // Index arrays, negative indices reaching back from a pointer into the
  // middle; repeated indices in UnpackV leave the last element that names a
  // position.
  const std::vector<std::vector<int64_t>> indices = {
      {0, 5, -3, 5, 2, 9, -10, 1},
      {3, 3, 3},
      {4, 0, -1, 0},
  };
  const size_t middle = 16;
  for (const auto& values : indices) {
    for (int32_t w : {1, 0}) {
      const List list = make_list(values);
      const int64_t n = static_cast<int64_t>(values.size());
      const std::vector<T> base = patterned<T>(2 * middle, 10);
      std::vector<T> y = patterned<T>(values.size() + 3, 11), want(y);
      k.pack_vector(n, base.data() + middle, list.data(w), y.data(), w);
      for (size_t i = 0; i < values.size(); ++i)
        want[i] = base[static_cast<size_t>(static_cast<int64_t>(middle) + values[i])];
      expect_same(want, y, "pack vector");

      const std::vector<T> a = patterned<T>(values.size(), 12);
      std::vector<T> target = patterned<T>(2 * middle, 13), expected(target);
      k.unpack_vector(n, a.data(), target.data() + middle, list.data(w), w);
      for (size_t i = 0; i < values.size(); ++i)
        expected[static_cast<size_t>(static_cast<int64_t>(middle) + values[i])] = a[i];
      expect_same(expected, target, "unpack vector");
    }
  }
}

TEST(Pack, ListsDouble) {
  check_lists<double>({qor_zam_kernel_dPackM_ttab[1], qor_zam_kernel_dPackV_ttab[0],
                       qor_zam_kernel_dUnpackM_ttab[2], qor_zam_kernel_dUnpackV_ttab[1]});
}
TEST(Pack, ListsFloat) {
  check_lists<float>({qor_zam_kernel_sPackM_ttab[2], qor_zam_kernel_sPackV_ttab[1],
                      qor_zam_kernel_sUnpackM_ttab[0], qor_zam_kernel_sUnpackV_ttab[2]});
}

// With w = 1 an i64 mask element 2^32 is read as the two i32 elements 0 and
// 1; with w = 0 it is one selecting element. The same for index arrays, and
// the entries always pass w = 1.
TEST(Pack, WidthFlagReadsListElementsInItsWidth) {
  const int64_t mask[2] = {int64_t{1} << 32, 0};
  const double a[4] = {10, 11, 12, 13};
  double y[4] = {-1, -1, -1, -1};
  qor_zam_kernel_dPackM_ttab[1](2, a, mask, y, 1);  // reads 0, 1: selects a[1]
  EXPECT_EQ(11.0, y[0]);
  EXPECT_EQ(-1.0, y[1]);
  y[0] = -1;
  qor_zam_kernel_dPackM_ttab[1](2, a, mask, y, 0);  // reads 2^32, 0: selects a[0]
  EXPECT_EQ(10.0, y[0]);
  EXPECT_EQ(-1.0, y[1]);

  const int64_t index[2] = {(int64_t{2} << 32) | 3, 1};
  float sa[4] = {20, 21, 22, 23}, sy[4] = {-1, -1, -1, -1};
  qor_zam_kernel_sPackV_ttab[0](3, sa, index, sy, 1);  // i32 elements 3, 2, 1
  EXPECT_EQ(23.0f, sy[0]);
  EXPECT_EQ(22.0f, sy[1]);
  EXPECT_EQ(21.0f, sy[2]);

  const int32_t narrow_mask[3] = {0, 5, 1};
  double target[3] = {-1, -1, -1};
  _zamdUnpackM(3, a, target, narrow_mask);
  EXPECT_EQ(-1.0, target[0]);
  EXPECT_EQ(10.0, target[1]);
  EXPECT_EQ(11.0, target[2]);
}

// An all-zero mask touches neither the dense array nor y: null pointers are
// never dereferenced.
TEST(Pack, AllZeroMaskTouchesNothing) {
  const int32_t zeros[5] = {};
  const double a[5] = {1, 2, 3, 4, 5};
  double y[5] = {9, 9, 9, 9, 9};
  _zamdPackM(5, a, zeros, nullptr);
  _zamdUnpackM(5, nullptr, y, zeros);
  _zamsPackM(5, reinterpret_cast<const float*>(a), zeros, nullptr);
  _zamsUnpackM(5, nullptr, reinterpret_cast<float*>(y), zeros);
  for (double v : y) EXPECT_EQ(9.0, v);
}

// No floating-point instruction touches the data: no flag is raised by a
// signalling NaN, whatever the path.
TEST(Pack, SignallingNanRaisesNothing) {
  std::vector<double> a(40, d_bits(0x7FF0000000000001ull)), y(40);
  std::vector<float> sa(40, s_bits(0x7F800001u)), sy(40);
  uint32_t flags;
  {
    CsrGuard csr(kNearest);
    _zamdPackI(20, a.data(), 2, y.data());
    _zamdUnpackI(20, a.data(), y.data(), 2);
    _zamsPackI(40, sa.data(), 1, sy.data());
    flags = CsrGuard::flags();
  }
  EXPECT_EQ(0u, flags);
  EXPECT_EQ(0x7FF0000000000001ull, bits(y[0]));
  EXPECT_EQ(0x7F800001u, bits(sy[39]));
}

TEST(Pack, CostTables) {
  const struct {
    const float* table;
    float value;
  } costs[] = {{qor_zam_kernel_dPackI_ctab, 2.94f},   {qor_zam_kernel_dPackM_ctab, 2.94f},
               {qor_zam_kernel_dPackV_ctab, 2.95f},   {qor_zam_kernel_dUnpackI_ctab, 2.94f},
               {qor_zam_kernel_dUnpackM_ctab, 2.94f}, {qor_zam_kernel_dUnpackV_ctab, 3.06f},
               {qor_zam_kernel_sPackI_ctab, 2.93f},   {qor_zam_kernel_sPackM_ctab, 2.93f},
               {qor_zam_kernel_sPackV_ctab, 2.93f},   {qor_zam_kernel_sUnpackI_ctab, 2.93f},
               {qor_zam_kernel_sUnpackM_ctab, 2.93f}, {qor_zam_kernel_sUnpackV_ctab, 2.93f}};
  for (const auto& cost : costs)
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(cost.value, cost.table[slot]);
}

}  // namespace
