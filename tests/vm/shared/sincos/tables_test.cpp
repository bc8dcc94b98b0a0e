// The generated tables shared by the trigonometric and complex kernels,
// recomputed with MPFR from their rules: the digits and windows of 2/pi and
// 1/pi, the sine and cosine tables (exact at multiples of pi/2) and the float
// sine table. The tangent's expansions: tests/vm/kernels/trig/tan_table_test.cpp.
#include <gmp.h>

#include <cfloat>

#include "tests/vm/kernels/trig/trig_test_support.h"
#include "vm/shared/sincos/sincos_tables.h"
#include "vm/shared/sincos/strig_tables.h"
#include "vm/shared/sincos/trig_reduce_tables.h"

namespace {

using namespace trigtest;
using namespace qor_vm::trig_tables;

// floor(2^k / pi) for k <= 1400, as an integer.
class InvPi {
 public:
  InvPi() {
    mpz_init(whole_);
    mpfr_t v;
    mpfr_init2(v, 1700);
    mpfr_const_pi(v, MPFR_RNDN);
    mpfr_ui_div(v, 1, v, MPFR_RNDN);
    mpfr_mul_2ui(v, v, 1400, MPFR_RNDN);
    mpfr_get_z(whole_, v, MPFR_RNDD);
    mpfr_clear(v);
  }
  ~InvPi() { mpz_clear(whole_); }
  // floor(2^k / pi) mod 2^width, as `words` words of `word_bits`, high first.
  std::vector<uint64_t> window(long k, int words, int word_bits) const {
    mpz_t w;
    mpz_init(w);
    if (k >= 0) mpz_fdiv_q_2exp(w, whole_, 1400 - k);
    std::vector<uint64_t> out(words);
    for (int i = words - 1; i >= 0; --i) {
      mpz_t low;
      mpz_init(low);
      mpz_fdiv_r_2exp(low, w, word_bits);
      out[i] = mpz_get_ui(low);
      mpz_fdiv_q_2exp(w, w, word_bits);
      mpz_clear(low);
    }
    mpz_clear(w);
    return out;
  }

 private:
  mpz_t whole_;
};

const InvPi& inv_pi() {
  static const InvPi v;
  return v;
}

TEST(TrigTables, TwoOverPiChunks) {
  EXPECT_EQ(ZamTrigTwoOverPiChunks[0], 0.0);
  EXPECT_EQ(ZamTrigTwoOverPiChunks[50], 0.0);
  EXPECT_EQ(ZamTrigTwoOverPiChunks[51], 0.0);
  for (int i = 1; i <= 49; ++i) {
    // d_i = floor(2^(25 i) 2/pi) mod 2^25 = floor(2^(25 i + 1)/pi) mod 2^25.
    const uint64_t d = inv_pi().window(25 * i + 1, 1, 25)[0];
    EXPECT_EQ(ZamTrigTwoOverPiChunks[i], std::ldexp(static_cast<double>(d), 201 - 25 * i)) << i;
  }
  EXPECT_EQ(ZamTrigTwoOverPiChunks[1], std::ldexp(0x145F306, 176));
  EXPECT_EQ(ZamTrigTwoOverPiChunks[2], std::ldexp(0x1B93910, 151));
  EXPECT_EQ(ZamTrigTwoOverPiChunks[3], std::ldexp(0xA94FE1, 126));
}

TEST(TrigTables, InvTwoPiBits) {
  for (int e = 0; e < 2048; ++e) {
    const std::vector<uint64_t> w = inv_pi().window(e - 884, 3, 64);
    EXPECT_EQ(ZamTrigInvTwoPiBits[e][0], w[0]) << e;
    EXPECT_EQ(ZamTrigInvTwoPiBits[e][1], w[1]) << e;
    EXPECT_EQ(ZamTrigInvTwoPiBits[e][2], w[2]) << e;
    const bool zero = (ZamTrigInvTwoPiBits[e][0] | ZamTrigInvTwoPiBits[e][1] |
                       ZamTrigInvTwoPiBits[e][2]) == 0;
    EXPECT_EQ(zero, e <= 885) << e;
  }
}

TEST(TrigTables, FloatTwoOverPiBits) {
  for (int e = 0; e < 256; ++e) {
    const std::vector<uint64_t> w = inv_pi().window(e - 55, 3, 32);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(TwoOverPiBits[e][k], w[k]) << e << "." << k;
  }
  EXPECT_EQ(TwoOverPiBits[57][2], 1u);
  EXPECT_EQ(TwoOverPiBits[121][0], 1u);
  EXPECT_EQ(TwoOverPiBits[121][1], 0x45F306DCu);
  EXPECT_EQ(TwoOverPiBits[255][2], 0x21C820FFu);
}

// ---- Sine and cosine tables --------------------------------------------------------------------
// sin and cos of pi num/den in MPFR, exact at multiples of pi/2.
void sin_cos(long num, long den, mpfr_t s, mpfr_t c) {
  if ((2 * num) % den == 0) {
    const long quarter = ((2 * num / den) % 4 + 4) % 4;
    const int sv[4] = {0, 1, 0, -1}, cv[4] = {1, 0, -1, 0};
    mpfr_set_si(s, sv[quarter], MPFR_RNDN);
    mpfr_set_si(c, cv[quarter], MPFR_RNDN);
    return;
  }
  mpfr_const_pi(s, MPFR_RNDN);
  mpfr_mul_si(s, s, num, MPFR_RNDN);
  mpfr_div_si(s, s, den, MPFR_RNDN);
  mpfr_sin_cos(s, c, s, MPFR_RNDN);
}

double round_to(mpfr_t v, int precision, mpfr_rnd_t mode) {
  mpfr_t t;
  mpfr_init2(t, precision);
  mpfr_set(t, v, mode);
  const double d = mpfr_get_d(t, MPFR_RNDN);
  mpfr_clear(t);
  return d;
}

// The power of two nearest to |v| by absolute distance, with v's sign (0 for 0).
double nearest_power_of_two(double v) {
  if (v == 0) return 0;
  int e;
  std::frexp(std::fabs(v), &e);  // |v| in [2^(e-1), 2^e)
  const double lo = std::ldexp(1.0, e - 1), hi = std::ldexp(1.0, e);
  const double p = std::fabs(v) - lo < hi - std::fabs(v) ? lo : hi;
  return std::copysign(p, v);
}

// Rows (cos tail, sin high, sin low, cos lead) of j pi/(N/2): the tables of
// 64 and 128 rows.
template <int N>
void check_sincos_rows(const double (&table)[N][4], const char* name) {
  mpfr_t s, c, t;
  mpfr_inits2(300, s, c, t, (mpfr_ptr)0);
  for (int j = 0; j < N; ++j) {
    sin_cos(j, N / 2, s, c);
    const double lead = nearest_power_of_two(mpfr_get_d(c, MPFR_RNDN));
    const double high = mpfr_get_d(s, MPFR_RNDN);
    mpfr_sub_d(t, s, high, MPFR_RNDN);
    const double low = round_to(t, 24, MPFR_RNDN);
    mpfr_sub_d(t, c, lead, MPFR_RNDN);
    EXPECT_EQ(table[j][0], mpfr_get_d(t, MPFR_RNDN)) << name << " " << j;
    EXPECT_EQ(table[j][1], high) << name << " " << j;
    EXPECT_EQ(table[j][2], low) << name << " " << j;
    EXPECT_EQ(table[j][3], lead) << name << " " << j;
  }
  mpfr_clears(s, c, t, (mpfr_ptr)0);
}

TEST(TrigTables, SinCos64And128) {
  check_sincos_rows(ZamSinCosTable64, "ZamSinCosTable64");
  check_sincos_rows(ZamSinCosTable128, "ZamSinCosTable128");
  // The signed zeros of the 64-row table at pi/2 and 3pi/2.
  EXPECT_EQ(bits(ZamSinCosTable64[16][3]), bits(-0.0));
  EXPECT_EQ(bits(ZamSinCosTable64[48][3]), bits(-0.0));
  EXPECT_EQ(bits(ZamSinCosTable64[48][0]), bits(-0.0));
  EXPECT_EQ(bits(ZamSinCosTable64[16][0]), bits(0.0));
  EXPECT_EQ(ZamSinCosTable64[48][1], -1.0);
  EXPECT_EQ(ZamSinCosTable64[32][3], -1.0);
}

TEST(TrigTables, SinCos512) {
  mpfr_t s, c, t;
  mpfr_inits2(300, s, c, t, (mpfr_ptr)0);
  for (int j = 0; j < 512; ++j) {
    sin_cos(j, 256, s, c);
    const double cl = nearest_power_of_two(mpfr_get_d(c, MPFR_RNDN));
    const double sh = mpfr_get_d(s, MPFR_RNDN);
    mpfr_sub_d(t, c, cl, MPFR_RNDN);
    EXPECT_EQ(ZamSinCosTable512[j][0], mpfr_get_d(t, MPFR_RNDN)) << j;
    EXPECT_EQ(ZamSinCosTable512[j][1], cl) << j;
    EXPECT_EQ(ZamSinCosTable512[j][2], sh) << j;
    mpfr_sub_d(t, s, sh, MPFR_RNDN);
    EXPECT_EQ(ZamSinCosTable512[j][3], round_to(t, 24, MPFR_RNDZ)) << j << " (cut toward zero)";
  }
  mpfr_clears(s, c, t, (mpfr_ptr)0);
  EXPECT_EQ(ZamSinCosTable512[128][1], 0.0);
  EXPECT_EQ(ZamSinCosTable512[384][1], 0.0);
}

TEST(TrigTables, FloatSinTable) {
  mpfr_t s, c, t;
  mpfr_inits2(300, s, c, t, (mpfr_ptr)0);
  for (int j = 0; j < 256; ++j) {
    sin_cos(2 * j, 256, s, c);
    const double cv = mpfr_get_d(c, MPFR_RNDN);
    float k = 0.0f;
    if (cv != 0) {
      // 2^n with n the integer nearest to log2|cos|; n = 0 at |cos| = sqrt(1/2).
      const int n = j % 64 == 32 ? 0 : static_cast<int>(std::lround(std::log2(std::fabs(cv))));
      k = static_cast<float>(std::copysign(std::ldexp(1.0, n), cv));
    }
    const auto f1 = static_cast<float>(round_to(s, 24, MPFR_RNDN));
    mpfr_sub_d(t, c, k, MPFR_RNDN);
    EXPECT_EQ(sTrigSinTable[j][0], static_cast<float>(round_to(t, 24, MPFR_RNDN))) << j;
    EXPECT_EQ(sTrigSinTable[j][1], f1) << j;
    mpfr_sub_d(t, s, f1, MPFR_RNDN);
    EXPECT_EQ(sTrigSinTable[j][2], static_cast<float>(round_to(t, 24, MPFR_RNDN))) << j;
    EXPECT_EQ(sTrigSinTable[j][3], k) << j;
  }
  mpfr_clears(s, c, t, (mpfr_ptr)0);
  EXPECT_EQ(sTrigSinTable[63][3], 0.03125f);
  EXPECT_EQ(sTrigSinTable[1][2], -4.86716001e-10f);
}

}  // namespace
