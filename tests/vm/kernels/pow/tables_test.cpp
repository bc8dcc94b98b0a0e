// The generated tables of the power and root kernels, recomputed with MPFR
// on a sample of every table (each rule as its table states it), and the
// cost tables of the families.
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/vm/kernels/pow/pow_test_support.h"
#include "vm/kernels/pow/cube_split.h"
#include "vm/kernels/pow/pow_tables.h"
#include "vm/shared/log/ln_tables.h"
#include "vm/xprec/xprec_tables.h"

namespace {

using namespace pow_test;
using namespace qor_vm::pow_tables;

// An MPFR value at 256 bits, released on scope exit.
struct Big {
  mpfr_t v;
  Big() { mpfr_init2(v, 256); }
  explicit Big(double x) : Big() { mpfr_set_d(v, x, MPFR_RNDN); }
  ~Big() { mpfr_clear(v); }
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
};

// v rounded to `precision` significant bits in the given direction.
double rounded(const Big& x, int precision, mpfr_rnd_t rnd) {
  mpfr_t t;
  mpfr_init2(t, precision);
  mpfr_set(t, x.v, rnd);
  const double out = mpfr_get_d(t, MPFR_RNDN);
  mpfr_clear(t);
  return out;
}

// |hi + lo - exact| relative to |exact|.
double pair_error(const HiLo& p, const Big& exact) {
  if (mpfr_zero_p(exact.v)) return p.hi == 0.0 && p.lo == 0.0 ? 0.0 : 1.0;
  Big sum(p.hi);
  mpfr_add_d(sum.v, sum.v, p.lo, MPFR_RNDN);
  mpfr_sub(sum.v, sum.v, exact.v, MPFR_RNDN);
  mpfr_div(sum.v, sum.v, exact.v, MPFR_RNDN);
  return std::fabs(mpfr_get_d(sum.v, MPFR_RNDN));
}

void midpoint_power(Big& out, int j, int shift, long num, long den) {
  mpfr_set_si(out.v, 65 + 2 * j, MPFR_RNDN);
  mpfr_div_2si(out.v, out.v, 6 - shift, MPFR_RNDN);
  Big e;
  mpfr_set_si(e.v, num, MPFR_RNDN);
  mpfr_div_si(e.v, e.v, den, MPFR_RNDN);
  mpfr_pow(out.v, out.v, e.v, MPFR_RNDN);
}

const double kLambda = 1.442694902420044;

POW_TEST(PowTables, PowerKernelTables) {
  for (int i : {0, 1, 2, 100, 511, 512, 513, 777, 1023, 1024}) {
    Big x(kLambda), e;
    mpfr_set_si(e.v, 1024 + i, MPFR_RNDN);
    mpfr_div_si(e.v, e.v, 1024, MPFR_RNDN);
    mpfr_div(x.v, x.v, e.v, MPFR_RNDN);
    EXPECT_EQ(kPowRecip[i], rounded(x, 23, MPFR_RNDN)) << i;
    Big l(kPowRecip[i]);
    mpfr_div_d(l.v, l.v, kLambda, MPFR_RNDN);
    mpfr_log2(l.v, l.v, MPFR_RNDN);
    mpfr_neg(l.v, l.v, MPFR_RNDN);
    if (i >= 512) mpfr_sub_ui(l.v, l.v, 1, MPFR_RNDN);
    EXPECT_EQ(kPowLog2[i].hi, rounded(l, 21, MPFR_RNDZ)) << i;
    EXPECT_LE(pair_error(kPowLog2[i], l), 0x1p-70) << i;
  }
  for (int j : {0, 1, 37, 64, 127}) {
    Big x;
    mpfr_set_si(x.v, j, MPFR_RNDN);
    mpfr_div_si(x.v, x.v, 128, MPFR_RNDN);
    mpfr_exp2(x.v, x.v, MPFR_RNDN);
    EXPECT_EQ(kExp2Pairs[j].hi, rounded(x, 53, MPFR_RNDN)) << j;
    EXPECT_LE(pair_error(kExp2Pairs[j], x), 0x1p-104) << j;
  }
  for (int R : {513, 600, 724, 725, 900, 1023}) {
    Big x;
    mpfr_set_si(x.v, R, MPFR_RNDN);
    mpfr_div_si(x.v, x.v, R > 724 ? 1024 : 512, MPFR_RNDN);
    mpfr_log(x.v, x.v, MPFR_RNDN);
    mpfr_neg(x.v, x.v, MPFR_RNDN);
    EXPECT_EQ(qor_vm::shared_log::neg_ln_512_to_1024[R - 512], rounded(x, 53, MPFR_RNDN)) << R;
  }
  for (int j : {0, 1, 1024, 1500, 2047, 2048}) {
    Big x;
    mpfr_set_si(x.v, j, MPFR_RNDN);
    mpfr_div_si(x.v, x.v, 2048, MPFR_RNDN);
    mpfr_exp2(x.v, x.v, MPFR_RNDN);
    EXPECT_EQ(kPowExp2048[j], 0.9999999928394805 * rounded(x, 53, MPFR_RNDN)) << j;
  }
}

POW_TEST(PowTables, ScalarPowerRoutineTables) {
  auto check_log = [](const HiLo& g, const Big& value, const char* name, int i) {
    Big scaled;
    mpfr_mul_2si(scaled.v, value.v, 42, MPFR_RNDN);
    mpfr_trunc(scaled.v, scaled.v);
    mpfr_mul_2si(scaled.v, scaled.v, -42, MPFR_RNDN);
    EXPECT_EQ(g.hi, mpfr_get_d(scaled.v, MPFR_RNDN)) << name << " " << i;
    EXPECT_LE(pair_error(g, value), 0x1p-60) << name << " " << i;
  };
  for (int i : {0, 1, 15, 16, 31, 32}) {
    const double r1 = std::nearbyint(32768.0 * 32.0 / (32 + i)) / 32768.0;
    EXPECT_EQ(kPowR1[i], r1) << i;
    Big l(r1);
    mpfr_log2(l.v, l.v, MPFR_RNDN);
    mpfr_neg(l.v, l.v, MPFR_RNDN);
    if (i >= 16) mpfr_sub_ui(l.v, l.v, 1, MPFR_RNDN);
    check_log(kPowG1[i], l, "G1", i);
    const double r2 = i <= 14 ? std::nearbyint(32768.0 * 512.0 / (512 + i)) / 32768.0
                              : std::nearbyint(16384.0 * 1024.0 / (992 + i)) / 16384.0;
    EXPECT_EQ(kPowR2[i], r2) << i;
    Big l2(r2);
    mpfr_log2(l2.v, l2.v, MPFR_RNDN);
    mpfr_neg(l2.v, l2.v, MPFR_RNDN);
    check_log(kPowG2[i], l2, "G2", i);
  }
  for (int i : {0, 1, 60, 61, 100, 127, 128}) {
    Big d;
    mpfr_set_si(d.v, i <= 60 ? 32768 + i : 65536 - (128 - i), MPFR_RNDN);
    mpfr_div_si(d.v, d.v, i <= 60 ? 32768 : 65536, MPFR_RNDN);
    Big x(kLambda);
    mpfr_div(x.v, x.v, d.v, MPFR_RNDN);
    mpfr_mul_2si(x.v, x.v, 22, MPFR_RNDN);
    mpfr_rint(x.v, x.v, MPFR_RNDN);
    mpfr_mul_2si(x.v, x.v, -22, MPFR_RNDN);
    EXPECT_EQ(kPowR3[i], mpfr_get_d(x.v, MPFR_RNDN)) << i;
    Big l(kPowR3[i]);
    mpfr_div_d(l.v, l.v, kLambda, MPFR_RNDN);
    mpfr_log2(l.v, l.v, MPFR_RNDN);
    mpfr_neg(l.v, l.v, MPFR_RNDN);
    check_log(kPowG3[i], l, "G3", i);
  }
}

POW_TEST(PowTables, RootTables) {
  for (int j : {0, 1, 17, 31}) {
    EXPECT_EQ(kNegRecipMidpoint[j], -64.0 / (65 + 2 * j));
    EXPECT_EQ(kRecipMidpoint[j], 64.0 / (65 + 2 * j));
    for (int rem : {0, 1, 2}) {
      const int k = 32 * rem + j;
      Big c, ic, p23;
      midpoint_power(c, j, rem, 1, 3);
      midpoint_power(ic, j, rem, -1, 3);
      midpoint_power(p23, j, rem, 2, 3);
      EXPECT_EQ(kCbrtSingle[k], rounded(c, 53, MPFR_RNDZ)) << k;
      EXPECT_EQ(kCbrtPairs[k].hi, rounded(c, 53, MPFR_RNDZ)) << k;
      EXPECT_LE(pair_error(kCbrtPairs[k], c), 0x1p-64) << k;
      EXPECT_EQ(kInvCbrtPairs[k].hi, rounded(ic, 53, MPFR_RNDZ)) << k;
      EXPECT_LE(pair_error(kInvCbrtPairs[k], ic), 0x1p-104) << k;
      EXPECT_EQ(kPow2o3Single[k], rounded(p23, 53, MPFR_RNDN)) << k;
      EXPECT_EQ(kPow2o3Pairs[k].hi, rounded(p23, 53, MPFR_RNDN)) << k;
      EXPECT_LE(pair_error(kPow2o3Pairs[k], p23), 0x1p-104) << k;
    }
    for (int p : {0, 1}) {
      Big v;
      midpoint_power(v, j, p, 3, 2);
      EXPECT_EQ(kPow3o2Single[j + 32 * p], rounded(v, 53, MPFR_RNDN));
      EXPECT_EQ(kPow3o2Pairs[j + 32 * p].hi, rounded(v, 53, MPFR_RNDN));
      EXPECT_LE(pair_error(kPow3o2Pairs[j + 32 * p], v), 0x1p-104);
    }
    // The cubic of interval j against f^(-1/3), relative error at most 1.01e-9.
    const Cubic& c = kInvCbrtCubic[j];
    for (int s = 0; s <= 16; ++s) {
      const long double f = 1.0L + (j + s / 16.0L) / 32.0L;
      const long double y = ((c.a3 * f + c.a2) * f + c.a1) * f + c.a0;
      EXPECT_LE(std::fabs(y * std::cbrt(f) - 1.0L), 1.01e-9L) << j << " " << s;
    }
  }
  for (int rho : {0, 1, 2}) {
    Big g;
    mpfr_set_si(g.v, rho, MPFR_RNDN);
    mpfr_div_si(g.v, g.v, 3, MPFR_RNDN);
    mpfr_exp2(g.v, g.v, MPFR_RNDN);
    mpfr_div_si(g.v, g.v, -3, MPFR_RNDN);
    EXPECT_EQ(kInvCbrtFactor[rho], rounded(g, 53, MPFR_RNDN));
  }
  for (int i : {0, 1, 128, 255, 256, 300, 511}) {
    Big q;
    mpfr_set_si(q.v, 256 + (i & 255), MPFR_RNDN);
    mpfr_div_si(q.v, q.v, 256, MPFR_RNDN);
    if (i >= 256) mpfr_mul_2si(q.v, q.v, 1, MPFR_RNDN);
    mpfr_rec_sqrt(q.v, q.v, MPFR_RNDN);
    EXPECT_EQ(xprec_detail::sqrt_seed[i], rounded(q, 11, MPFR_RNDN)) << i;
  }
}

// v truncated toward zero to a multiple of 2^exponent.
double truncated_to(const Big& v, int exponent) {
  Big t;
  mpfr_mul_2si(t.v, v.v, -exponent, MPFR_RNDN);
  mpfr_trunc(t.v, t.v);
  mpfr_mul_2si(t.v, t.v, exponent, MPFR_RNDN);
  return mpfr_get_d(t.v, MPFR_RNDN);
}
// hi exact as the table says and lo the rest rounded to the nearest float.
void expect_float_pair(const FloatHiLo& p, float hi, const Big& exact, const char* name, int i) {
  EXPECT_EQ(p.hi, hi) << name << " " << i;
  Big rest;
  mpfr_sub_d(rest.v, exact.v, p.hi, MPFR_RNDN);
  EXPECT_EQ(p.lo, mpfr_get_flt(rest.v, MPFR_RNDN)) << name << " " << i;
}
void negated_log2(Big& out, double v) {
  mpfr_set_d(out.v, v, MPFR_RNDN);
  mpfr_log2(out.v, out.v, MPFR_RNDN);
  mpfr_neg(out.v, out.v, MPFR_RNDN);
}

POW_TEST(PowTables, FloatKernelTables) {
  for (int j : {0, 1, 17, 32, 63, 64}) {
    const LnRow& row = kLnHiLoRcp65[j];
    EXPECT_EQ(row.rc, std::nearbyint(16384.0 / (64 + j)) / 256.0) << j;
    Big l;
    mpfr_set_d(l.v, row.rc, MPFR_RNDN);
    mpfr_log(l.v, l.v, MPFR_RNDN);
    mpfr_neg(l.v, l.v, MPFR_RNDN);
    expect_float_pair({row.hi, row.lo}, static_cast<float>(truncated_to(l, -14)), l, "LnHiLoRcp65", j);
  }
  for (int j : {0, 1, 15, 16, 31}) {
    Big c;
    mpfr_set_si(c.v, -64, MPFR_RNDN);
    mpfr_div_si(c.v, c.v, 65 + 2 * j, MPFR_RNDN);
    EXPECT_EQ(kPow2o3NegRcpF[j], mpfr_get_flt(c.v, MPFR_RNDN)) << j;
    mpfr_neg(c.v, c.v, MPFR_RNDN);
    EXPECT_EQ(kPow2o3RcpF[j], mpfr_get_flt(c.v, MPFR_RNDZ)) << j;
    for (int rem : {0, 1, 2}) {
      Big v;
      midpoint_power(v, j, 0, 2, 3);
      Big f;
      mpfr_set_si(f.v, 2 * rem, MPFR_RNDN);
      mpfr_div_si(f.v, f.v, 3, MPFR_RNDN);
      mpfr_exp2(f.v, f.v, MPFR_RNDN);
      mpfr_mul(v.v, v.v, f.v, MPFR_RNDN);
      expect_float_pair(kPow2o3HiLoF[j + 32 * rem], mpfr_get_flt(v.v, MPFR_RNDN), v, "Pow2o3HiLo", j + 32 * rem);
    }
  }
  const double lambda = 1.44140625;
  for (int i = 0; i <= 8; ++i) {
    const double r1 = std::nearbyint(128.0 / (1.0 + i / 8.0)) / 128.0;
    EXPECT_EQ(kSPowR1[i], r1) << i;
    Big l;
    negated_log2(l, r1);
    if (i >= 4) mpfr_sub_ui(l.v, l.v, 1, MPFR_RNDN);
    expect_float_pair(kSPowG1[i], static_cast<float>(truncated_to(l, -17)), l, "SPowG1", i);
    const double c = i <= 2 ? 1.0 + i / 32.0 : 1.0 - (8 - i) / 64.0;
    const double r2 = std::nearbyint(64.0 / c) / 64.0;
    EXPECT_EQ(kSPowR2[i], r2) << i;
    negated_log2(l, r2);
    expect_float_pair(kSPowG2[i], static_cast<float>(truncated_to(l, -17)), l, "SPowG2", i);
  }
  for (int i = 0; i <= 16; ++i) {
    const double c = i <= 4 ? 1.0 + i / 256.0 : 1.0 - (16 - i) / 512.0;
    const double r3 = std::nearbyint(512.0 * lambda / c) / 512.0;
    EXPECT_EQ(kSPowR3[i], r3) << i;
    Big l;
    negated_log2(l, r3 / lambda);
    expect_float_pair(kSPowG3[i], static_cast<float>(truncated_to(l, -17)), l, "SPowG3", i);
  }
  for (int j : {0, 1, 31, 64, 100, 127}) {
    Big x;
    mpfr_set_si(x.v, j, MPFR_RNDN);
    mpfr_div_si(x.v, x.v, 128, MPFR_RNDN);
    mpfr_exp2(x.v, x.v, MPFR_RNDN);
    Big head;
    mpfr_mul_2si(head.v, x.v, 22, MPFR_RNDN);
    mpfr_rint(head.v, head.v, MPFR_RNDN);
    mpfr_mul_2si(head.v, head.v, -22, MPFR_RNDN);
    expect_float_pair(kSPowExp2[j], mpfr_get_flt(head.v, MPFR_RNDN), x, "SPowExp2", j);
  }
  // The cube-root factors 2^(2/3), 1, 2^(1/3) (and their squares) as the
  // nearest floats and doubles.
  using qor_vm::powk::kCubeRootFactors;
  using qor_vm::powk::kTwoThirdsFactors;
  for (int r = 0; r < 3; ++r) {
    const int numerator = r == 0 ? 2 : r == 1 ? 0 : 1;
    Big f;
    mpfr_set_si(f.v, numerator, MPFR_RNDN);
    mpfr_div_si(f.v, f.v, 3, MPFR_RNDN);
    mpfr_exp2(f.v, f.v, MPFR_RNDN);
    EXPECT_EQ(kCubeRootFactors.f[r], mpfr_get_flt(f.v, MPFR_RNDN)) << r;
    EXPECT_EQ(kCubeRootFactors.d[r], mpfr_get_d(f.v, MPFR_RNDN)) << r;
    mpfr_sqr(f.v, f.v, MPFR_RNDN);
    EXPECT_EQ(kTwoThirdsFactors.f[r], mpfr_get_flt(f.v, MPFR_RNDN)) << r;
  }
}

// The cube split for every biased exponent E (and 254 - E for the inverse
// root), with a mantissa that differs per lane: the mantissa in [1, 2), the
// factors F[E mod 3] as floats and doubles, and S = 2^(k-43) for E mod 3 = 0,
// 2^(k-42) otherwise (k = floor(E/3)), all by integer arithmetic.
POW_TEST(PowTables, CubeSplitEveryExponent) {
  using namespace qor_vm::powk;
  for (int inverse = 0; inverse < 2; ++inverse) {
    for (uint32_t e0 = 1; e0 <= 254; e0 += 4) {
      float in[4];
      for (uint32_t l = 0; l < 4; ++l) {
        const uint32_t e = e0 + l > 254 ? 254 : e0 + l;
        in[l] = std::bit_cast<float>((l % 2 ? 0x80000000u : 0u) | (e << 23) | (0x12345u * (e + 1) & 0x7FFFFFu));
      }
      const F4 x = _mm_loadu_ps(in);
      const CubeSplit s = inverse ? cube_split<true>(x) : cube_split<false>(x);
      float m[4], ff[4], scale[4];
      double fd[4];
      _mm_storeu_ps(m, s.m);
      _mm_storeu_ps(ff, factor_float(s.select, kCubeRootFactors));
      _mm_storeu_ps(scale, s.scale);
      D2 low, high;
      factor_double(s.select, kCubeRootFactors, low, high);
      _mm_storeu_pd(fd, low);
      _mm_storeu_pd(fd + 2, high);
      for (int l = 0; l < 4; ++l) {
        const uint32_t bits = std::bit_cast<uint32_t>(in[l]);
        const uint32_t e = inverse ? 254 - ((bits >> 23) & 0xFF) : (bits >> 23) & 0xFF;
        const uint32_t k = e / 3, r = e % 3;
        EXPECT_EQ(std::bit_cast<uint32_t>(m[l]), 0x3F800000u | (bits & 0x7FFFFFu)) << e;
        EXPECT_EQ(ff[l], kCubeRootFactors.f[r]) << e;
        EXPECT_EQ(fd[l], kCubeRootFactors.d[r]) << e;
        EXPECT_EQ(scale[l], std::ldexp(1.0f, static_cast<int>(k) - (r == 0 ? 43 : 42))) << e;
      }
    }
  }
}

POW_TEST(PowTables, CostTables) {
  struct {
    const float* table;
    float values[3];
  } const cases[] = {
      {qor_zam_kernel_dInv_ctab, {2.98f, 9.57f, 2.98f}},
      {qor_zam_kernel_dInvSqrt_ctab, {10.4f, 12.23f, 10.4f}},
      {qor_zam_kernel_dHypot_ctab, {7.0f, 28.35f, 5.0f}},
      {qor_zam_kernel_dCbrt_ctab, {15.94f, 19.98f, 15.94f}},
      {qor_zam_kernel_dInvCbrt_ctab, {14.95f, 22.04f, 14.95f}},
      {qor_zam_kernel_dPow2o3_ctab, {17.0f, 20.3f, 14.0f}},
      {qor_zam_kernel_dPow_ctab, {33.8f, 34.62f, 20.49f}},
      {qor_zam_kernel_dPow3o2_ctab, {16.23f, 22.1f, 12.1f}},
      {qor_zam_kernel_dSqrt_ctab, {12.25f, 13.69f, 9.07f}},
      {qor_zam_kernel_dPowx_ctab, {33.8f, 34.62f, 20.49f}},
  };
  for (const auto& c : cases)
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(c.table[slot], c.values[slot]) << slot;
}

}  // namespace
