// Complex float CIS: the documented fast-path and table-path values, the
// block rule (one large element sends its block of eight through the table
// path; the tail goes element by element), infinities and NaNs, lengths,
// registers, and a strided sweep of the float arguments.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "tests/vm/kernels/complex_f/cis_sweep.h"
#include "tests/vm/kernels/complex_common/complex_support.h"

using namespace ctest;

namespace {

CF cis_slot(int s, float x) { return one_element(qor_zam_kernel_cCIS_ttab[s], x); }
// The table path's value of x: x in a block of eight with a large neighbour.
CF cis_table(int s, float x) {
  std::vector<float> in(8, 20000.0f);
  in[3] = x;
  std::vector<CF> out(8);
  qor_zam_kernel_cCIS_ttab[s](8, in.data(), out.data());
  return out[3];
}
bool near_float(float got, double want) {
  const float w = static_cast<float>(want);
  return got == w || got == std::nextafter(w, 0.0f) || got == std::nextafter(w, 2 * w);
}

}  // namespace

// The fast-path table of values (each the float nearest the decimal shown),
// and the table path's values, the same in every slot.
TEST(ComplexFloatCIS, Values) {
  struct Fast {
    float x;
    CF want[3];  // LA, HA, EP
  } fast[] = {
      {1.0f, {{0.540302277f, 0.841470957f}, {0.540302336f, 0.841470957f}, {0.54036516f, 0.841527343f}}},
      {100.0f, {{0.862318873f, -0.506365657f}, {0.862318873f, -0.506365657f}, {0.862357378f, -0.506419897f}}},
      {9999.0f, {{-0.771617413f, 0.636086941f}, {-0.771617353f, 0.636086941f}, {-0.771706522f, 0.636172235f}}},
      {0.0f, {{1, 0}, {1, 0}, {1.0001358f, 0}}},
      {-0.0f, {{1, -0.0f}, {1, -0.0f}, {1.0001358f, -0.0f}}},
      {1e-40f, {{1, 1e-40f}, {1, 1e-40f}, {1.0001358f, 1e-40f}}},
  };
  for (const Fast& c : fast) {
    for (int s = 0; s < 3; ++s) {
      const CF r = cis_slot(s, c.x);
      EXPECT_TRUE(same_bits(r, c.want[s])) << slot_name(s) << " " << c.x << show(r);
    }
  }
  struct Table {
    float x;
    CF want;
  } table[] = {
      {1.0f, {0.540302277f, 0.841470957f}},     {65536.0f, {-0.721834779f, 0.692065477f}},
      {-12345.0f, {0.111435786f, 0.993771613f}}, {FLT_MAX, {0.853021026f, -0.521876514f}},
      {1e-07f, {1.0f, 1.00000001e-07f}},        {1825629.75f, {0.99997896f, -0.00648344075f}},
      {0.0f, {1, 0}},                           {-0.0f, {1, -0.0f}},
      {1e-40f, {1, 1e-40f}},
  };
  for (const Table& c : table) {
    for (int s = 0; s < 3; ++s) {
      const CF r = std::fabs(c.x) > 10000 ? cis_slot(s, c.x) : cis_table(s, c.x);
      EXPECT_TRUE(same_bits(r, c.want)) << slot_name(s) << " " << c.x << show(r);
      EXPECT_TRUE(same_bits(cis_table(s, c.x), c.want)) << slot_name(s) << " " << c.x;
    }
  }
  // Against long double: the table path within about one ulp.
  for (float x : {10001.5f, -3e7f, 1e20f, -7.7e33f, 123456.789f}) {
    const CF r = cis_slot(1, x);
    EXPECT_TRUE(near_float(r.re, static_cast<double>(std::cos(static_cast<long double>(x))))) << x << show(r);
    EXPECT_TRUE(near_float(r.im, static_cast<double>(std::sin(static_cast<long double>(x))))) << x << show(r);
  }
}

// Eight elements of 10000 take the fast path; one of the next float among
// seven small ones sends all eight through the table path; the tail goes
// element by element; infinities and NaNs give NaN in both parts.
TEST(ComplexFloatCIS, Blocks) {
  const float next = std::nextafter(10000.0f, INFINITY);
  for (int s = 0; s < 3; ++s) {
    std::vector<float> in(8, 10000.0f);
    std::vector<CF> out(8);
    qor_zam_kernel_cCIS_ttab[s](8, in.data(), out.data());
    EXPECT_TRUE(same_bits(out[5], cis_slot(s, 10000.0f))) << slot_name(s);
    std::vector<float> mixed{1.0f, 2.0f, 3.0f, next, 0.5f, -1.0f, 100.0f, 9999.0f, 1.0f};
    std::vector<CF> res(9);
    qor_zam_kernel_cCIS_ttab[s](9, mixed.data(), res.data());
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(same_bits(res[k], cis_table(0, mixed[k]))) << slot_name(s) << k;
    EXPECT_TRUE(same_bits(res[8], cis_slot(s, 1.0f))) << slot_name(s);
    // Infinities and NaNs, in a block and in the tail.
    std::vector<float> odd{INFINITY, -INFINITY, NAN, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, INFINITY, NAN};
    std::vector<CF> o(10);
    std::feclearexcept(FE_ALL_EXCEPT);
    qor_zam_kernel_cCIS_ttab[s](10, odd.data(), o.data());
    for (int k : {0, 1, 2, 8, 9}) EXPECT_TRUE(std::isnan(o[k].re) && std::isnan(o[k].im)) << slot_name(s) << k;
    EXPECT_TRUE(same_bits(o[3], cis_table(s, 1.0f)));
  }
  // A signalling NaN in a table-path block comes out quiet, its payload kept.
  std::vector<float> in(8, 20000.0f);
  in[2] = qor_test::float_from_bits(0x7FA00001u);
  std::vector<CF> out(8);
  qor_zam_kernel_cCIS_ttab[1](8, in.data(), out.data());
  EXPECT_EQ(bits(out[2].re), 0x7FE00001u);
  EXPECT_EQ(bits(out[2].im), 0x7FE00001u);
}

TEST(ComplexFloatCIS, Lengths) {
  // A small element beside a large one takes the table path in a block and
  // the fast path alone, and a NaN the scalar routine or the fast path's
  // arithmetic: the lengths are checked on pools whose elements all take one
  // path either way.
  std::vector<float> small(25), large(25);
  for (size_t i = 0; i < small.size(); ++i) {
    small[i] = 0.75f * static_cast<float>(i) - 9;
    large[i] = 20000.0f + 1000.0f * static_cast<float>(i);
  }
  large[5] = INFINITY;
  large[13] = -INFINITY;
  for (int s = 0; s < 3; ++s) {
    check_lengths<float, CF, false>(qor_zam_kernel_cCIS_ttab[s], small, "cCIS");
    check_lengths<float, CF, false>(qor_zam_kernel_cCIS_ttab[s], large, "cCIS");
  }
}

// The mode rule: the caller's rounding does not apply, flushing follows the
// mode's denormal field, the caller's register comes back.
TEST(ComplexFloatCIS, Registers) {
  for (int s = 0; s < 3; ++s) {
    std::vector<float> in(9, 1.0f), out_args(9);
    in[4] = 1e-40f;
    std::vector<CF> out(9);
    for (uint32_t denormals : {0x280000u, 0x140000u}) {
      Recording rec(denormals);
      const Registers after = under(0x7F80, 0x037F, [&] { qor_zam_kernel_cCIS_ttab[s](9, in.data(), out.data()); });
      EXPECT_EQ(after.csr & 0xFFC0u, 0x7F80u);
      EXPECT_TRUE(same_bits(out[0], cis_slot(s, 1.0f))) << slot_name(s);
      EXPECT_EQ(out[4].im, denormals == 0x280000u ? 0.0f : 1e-40f) << slot_name(s);
    }
  }
}

// Every 16411th bit pattern; the whole range is the opt-in long test.
TEST(ComplexFloatCIS, StridedSweep) { cis_sweep::run(16411); }
