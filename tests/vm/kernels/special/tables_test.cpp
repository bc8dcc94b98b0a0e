// The generated tables against MPFR: rule tables entry by entry on a sample
// of rows, fitted tables by the error of sample rows' polynomials (evaluated
// exactly) against the function at points across their intervals.
#include "tests/support/error_measure.h"
#include "tests/vm/kernels/special/special_support.h"
#include "vm/kernels/special/cdfnorm_erfc_core_tables.h"
#include "vm/kernels/special/dcdfnorm_tables.h"
#include "vm/kernels/special/dcdfnorminv_tables.h"
#include "vm/kernels/special/derf_tables.h"
#include "vm/kernels/special/derfc_tables.h"
#include "vm/kernels/special/derfcinv_tables.h"
#include "vm/kernels/special/derfinv_tables.h"
#include "vm/kernels/special/dlgamma_tables.h"
#include "vm/kernels/special/dtgamma_tables.h"
#include "vm/kernels/special/exp128_tables.h"
#include "vm/kernels/special/invnorm_tail_tables.h"
#include "vm/kernels/special/lgamma_core_tables.h"
#include "vm/kernels/special/scdfnorm_tables.h"
#include "vm/kernels/special/scdfnorminv_tables.h"
#include "vm/kernels/special/serf_tables.h"
#include "vm/kernels/special/serfc_tables.h"
#include "vm/kernels/special/serfinv_tables.h"
#include "vm/kernels/special/slgamma_tables.h"
#include "vm/kernels/special/stgamma_tables.h"

namespace {

using namespace spectest;
namespace t = qor_vm::special_tables;

// ---- MPFR helpers ---------------------------------------------------------------------------
struct Big {
  mpfr_t v;
  // mpfr_init2 leaves the value NaN, so a default-built Big has to be written before it is read.
  Big() { mpfr_init2(v, 256); }
  explicit Big(long double x) : Big() { mpfr_set_ld(v, x, MPFR_RNDN); }
  ~Big() { mpfr_clear(v); }
  // mpfr_t holds a pointer to its digits; a member-wise copy would make two destructors clear the
  // same storage.
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
};

// The rounding argument matters for table entries that were cut rather than rounded: those are
// compared with MPFR_RNDD or MPFR_RNDZ.
double to_double(mpfr_srcptr v, mpfr_rnd_t rnd = MPFR_RNDN) { return mpfr_get_d(v, rnd); }

// sum (c_k + tail_k) u^k, exactly enough (256 bits): a coefficient stored
// as head and tail is summed here, not in long double.
void poly_at(mpfr_ptr out, const std::vector<long double>& c, const std::vector<long double>& tail,
             mpfr_srcptr u) {
  // Horner's rule from the highest coefficient down. The output is overwritten before u is read,
  // so the two must be different variables.
  mpfr_set_zero(out, 1);
  for (size_t k = c.size(); k-- > 0;) {
    mpfr_mul(out, out, u, MPFR_RNDN);
    Big ck(c[k]);
    mpfr_add(out, out, ck.v, MPFR_RNDN);
    // The tail may be shorter than c or empty; it pairs with the lowest powers, usually just the
    // constant and linear terms.
    if (k < tail.size()) {
      Big tk(tail[k]);
      mpfr_add(out, out, tk.v, MPFR_RNDN);
    }
  }
}

// The largest relative error of the polynomial c (+ tails) in u = x - shift
// against f at points across [lo, hi).
double fit_error(const std::vector<long double>& c, long double lo, long double hi,
                 long double shift, const std::function<void(mpfr_ptr, mpfr_srcptr)>& f,
                 int points = 9, const std::vector<long double>& tail = {}) {
  double worst = 0;
  for (int i = 0; i < points; ++i) {
    // Samples sit at the middle of equal cells, so neither end is hit: nine points on [0, 1) start
    // at 1/18 and end at 17/18. The polynomial gets x - shift while f gets x itself, and f must
    // not be zero at a sample because the error is divided by it.
    const long double x = lo + (hi - lo) * (i + 0.5L) / points;
    Big xb(x), u, p, r;
    Big sb(shift);
    mpfr_sub(u.v, xb.v, sb.v, MPFR_RNDN);
    poly_at(p.v, c, tail, u.v);
    f(r.v, xb.v);
    mpfr_sub(p.v, p.v, r.v, MPFR_RNDN);
    mpfr_div(p.v, p.v, r.v, MPFR_RNDN);
    worst = qor_test::max_error(worst, std::fabs(to_double(p.v)));
  }
  return worst;
}

template <typename T>
std::vector<long double> row(const T* table, int stride, int index, int from, int count) {
  // Copies columns from to from + count - 1 of one record; with stride 17, from 15 and count 2 it
  // yields the last two columns.
  std::vector<long double> out;
  for (int k = 0; k < count; ++k)
    out.push_back(static_cast<long double>(table[stride * index + from + k]));
  return out;
}

// Both parts vanish as q approaches 1 and the quotient tends to sqrt(pi/2), but q = 1 itself gives
// 0/0. The callers' midpoint samples stay below it.
void cdf_quotient(mpfr_ptr r, mpfr_srcptr q) {  // Phi^-1(q/2)/(q - 1)
  Big half, qm1;
  mpfr_div_2ui(half.v, q, 1, MPFR_RNDN);
  mpfr_phi_inverse(r, half.v, MPFR_RNDN);
  mpfr_sub_ui(qm1.v, q, 1, MPFR_RNDN);
  mpfr_div(r, r, qm1.v, MPFR_RNDN);
}

// ---- Rule tables ----------------------------------------------------------------------------
TEST(SpecialTables, PowersOfTwo) {
  Big v, rest;
  for (int j = 0; j < 128; ++j) {
    mpfr_set_si(v.v, j, MPFR_RNDN);
    mpfr_div_ui(v.v, v.v, 128, MPFR_RNDN);
    mpfr_exp2(v.v, v.v, MPFR_RNDN);
    EXPECT_EQ(t::exp128[j], to_double(v.v)) << j;
    const double hi = t::exp128_pairs[2 * j];
    // Clearing the low 27 of 53 significand bits leaves a 26-bit head, so the product of two heads
    // is exact in a double. The second column has to be the remainder against this stored head,
    // not against a freshly rounded one.
    EXPECT_EQ(bits(hi) & 0x7FFFFFFull, 0u) << "26-bit head " << j;
    mpfr_sub_d(rest.v, v.v, hi, MPFR_RNDN);
    EXPECT_EQ(t::exp128_pairs[2 * j + 1], to_double(rest.v)) << j;
    if (j < 64) {
      mpfr_set_si(v.v, j, MPFR_RNDN);
      mpfr_div_ui(v.v, v.v, 64, MPFR_RNDN);
      mpfr_exp2(v.v, v.v, MPFR_RNDN);
      const double h64 = t::exp64_pairs[2 * j];
      EXPECT_LE(h64, to_double(v.v));
      EXPECT_EQ(bits(h64) & 0x7FFFFFFull, 0u);
      mpfr_sub_d(rest.v, v.v, h64, MPFR_RNDN);
      // A 26-bit head in [1, 2) has a last place of 2^-25. Together with the check that the head
      // does not exceed the power, a remainder below that is what truncation gives.
      EXPECT_LT(mpfr_cmp_d(rest.v, 0x1p-25), 0) << "cut, not rounded";
      EXPECT_EQ(t::exp64_pairs[2 * j + 1], to_double(rest.v)) << j;
    }
  }
}

TEST(SpecialTables, ErfcGrid) {
  Big y, e, d, k;
  for (int j : {0, 1, 2, 128, 700, 1500, 2800, 3486}) {
    mpfr_set_si(y.v, j, MPFR_RNDN);
    mpfr_div_ui(y.v, y.v, 128, MPFR_RNDN);
    erfc_to(e.v, y.v);
    // The factor 2^128 keeps the far rows normal: erfc(3486/128) is near 2^-1075.6, under the
    // smallest subnormal double, 2^-1074.
    mpfr_mul_2ui(e.v, e.v, 128, MPFR_RNDN);
    const double ej = dbits(t::derfc_grid[2 * j]);
    EXPECT_EQ(ej, to_double(e.v, MPFR_RNDD)) << j;
    mpfr_sqr(d.v, y.v, MPFR_RNDN);
    mpfr_neg(d.v, d.v, MPFR_RNDN);
    mpfr_exp(d.v, d.v, MPFR_RNDN);
    mpfr_const_pi(k.v, MPFR_RNDN);
    mpfr_sqrt(k.v, k.v, MPFR_RNDN);
    mpfr_div(d.v, d.v, k.v, MPFR_RNDN);
    // One more power of two than erfc received: Dj is 2 e^(-y^2)/sqrt(pi), the size of erfc's
    // slope, at the same 2^128 scale.
    mpfr_mul_2ui(d.v, d.v, 129, MPFR_RNDN);
    const double Dj = to_double(d.v);
    const uint64_t word = t::derfc_grid[2 * j + 1];
    // The low 55 bits hold Dj's significand and the three-bit difference between its exponent and
    // ej's. Three bits suffice because Dj/ej grows only to about 2y, some 54 at the last row.
    // Adding ej's exponent field restores Dj.
    EXPECT_EQ(dbits((word & 0x007FFFFFFFFFFFFFull) + (bits(ej) & 0x7FF0000000000000ull)), Dj) << j;
    mpfr_sub_d(e.v, e.v, ej, MPFR_RNDN);
    // The top nine bits count what rounding ej down left over, in units of Dj 2^-61. This must use
    // the stored ej, since the remainder is relative to that exact double.
    mpfr_div_d(e.v, e.v, std::ldexp(Dj, -61), MPFR_RNDN);
    EXPECT_EQ(static_cast<double>(word >> 55), std::nearbyint(to_double(e.v))) << j;
  }
  EXPECT_EQ(t::derfc_grid[2 * 3487], 0u);
  EXPECT_EQ(t::derfc_grid[2 * 3487 + 1], 0u);
}

TEST(SpecialTables, ErfNodes) {
  Big x, v, k;
  for (int j : {0, 1, 5, 100, 400, 765, 767}) {
    mpfr_set_si(x.v, j, MPFR_RNDN);
    mpfr_div_ui(x.v, x.v, 128, MPFR_RNDN);
    mpfr_erf(v.v, x.v, MPFR_RNDN);
    EXPECT_EQ(t::derf_nodes[2 * j], to_double(v.v)) << j;
    if (j >= 4) {
      const uint64_t w = t::derf_nodes_ha[2 * j];
      // The stored exponent is lowered by 1016 so that it fits three bits. From j = 4 on, erf runs
      // from about 0.035 to just under 1, exponent fields 1018 to 1022, which become 2 to 6.
      // Cutting toward zero keeps the last nodes from becoming 1.
      const double H = std::ldexp(dbits(w & 0x007FFFFFFFFFFFFFull), 1016);
      EXPECT_EQ(H, to_double(v.v, MPFR_RNDZ)) << j;
      // H (1 + U 2^-84) within 2^-61 of erf, U the word's upper half.
      Big h(H), u;
      // The upper half also contains 23 bits that belong to H. They add less than 2^23 * 2^-84 =
      // 2^-61 to the correction, which is why the nine bits above them can be used without masking
      // and why the tolerance is 2^-61.
      mpfr_set_ui(u.v, static_cast<unsigned long>(w >> 32), MPFR_RNDN);
      mpfr_mul_2si(u.v, u.v, -84, MPFR_RNDN);
      mpfr_add_ui(u.v, u.v, 1, MPFR_RNDN);
      mpfr_mul(u.v, u.v, h.v, MPFR_RNDN);
      mpfr_sub(u.v, u.v, v.v, MPFR_RNDN);
      mpfr_div(u.v, u.v, v.v, MPFR_RNDN);
      EXPECT_LE(std::fabs(to_double(u.v)), 0x1p-61) << j;
    }
    mpfr_sqr(v.v, x.v, MPFR_RNDN);
    mpfr_neg(v.v, v.v, MPFR_RNDN);
    mpfr_exp(v.v, v.v, MPFR_RNDN);
    mpfr_mul_2ui(k.v, v.v, 32, MPFR_RNDN);
    // The first four rows hold a plain 2^32 in place of 2^32 e^(-x^2); at j = 0 the two agree.
    EXPECT_EQ(dbits(t::derf_nodes_ha[2 * j + 1]), j < 4 ? 0x1p32 : to_double(k.v)) << j;
    mpfr_const_pi(k.v, MPFR_RNDN);
    mpfr_sqrt(k.v, k.v, MPFR_RNDN);
    mpfr_div(v.v, v.v, k.v, MPFR_RNDN);
    mpfr_mul_2ui(v.v, v.v, 1, MPFR_RNDN);
    EXPECT_EQ(t::derf_nodes[2 * j + 1], to_double(v.v)) << j;
  }
  // The float tables, 1/128 and 1/256 grids.
  for (int j : {0, 3, 4, 77, 300, 503}) {
    mpfr_set_si(x.v, j, MPFR_RNDN);
    mpfr_div_ui(x.v, x.v, 128, MPFR_RNDN);
    mpfr_erf(v.v, x.v, MPFR_RNDN);
    EXPECT_EQ(t::serf_nodes[2 * j], mpfr_get_flt(v.v, MPFR_RNDN)) << j;
  }
  for (int j : {4, 5, 200, 700, 1006}) {
    mpfr_set_si(x.v, j, MPFR_RNDN);
    mpfr_div_ui(x.v, x.v, 256, MPFR_RNDN);
    mpfr_erf(v.v, x.v, MPFR_RNDN);
    const uint32_t P = t::serf_nodes_ha[2 * j];
    // The same packing in 32 bits: 23 fraction bits and three exponent bits below, six correction
    // bits on top. Cutting to float leaves a relative remainder under 2^-23, which is under 64
    // units of 2^-29 and so fits the six bits.
    const float vj = std::ldexp(fbits(P & 0x03FFFFFFu), 120);
    EXPECT_EQ(vj, mpfr_get_flt(v.v, MPFR_RNDZ)) << j;
    Big q;
    mpfr_div_d(q.v, v.v, vj, MPFR_RNDN);
    mpfr_sub_ui(q.v, q.v, 1, MPFR_RNDN);
    mpfr_mul_2ui(q.v, q.v, 29, MPFR_RNDN);
    EXPECT_EQ(static_cast<double>(P >> 26), std::floor(to_double(q.v))) << j;
  }
}

// ---- Fitted tables ----------------------------------------------------------------------------
TEST(SpecialTables, InverseNormalFits) {
  // Quarter binades of q: CdfNormInv directly, ErfInv divided by sqrt(2).
  for (int k : {0, 3, 100, 211}) {
    // Rows run downward from q = 1. Row 0 has scale 1/2 and centre 1.875, covering q from 0.875 to
    // 1; row 3 covers 0.5 to 0.625; row 211 begins at 2^-53.
    const int E = 1022 - k / 4, m2 = 3 - k % 4;
    const long double scale = std::ldexp(1.0L, E - 1023);
    const long double centre = 1.125L + m2 / 4.0L;
    const auto G = [&](mpfr_ptr r, mpfr_srcptr z) {
      Big q;
      mpfr_add_d(q.v, z, static_cast<double>(centre), MPFR_RNDN);
      mpfr_mul_d(q.v, q.v, static_cast<double>(scale), MPFR_RNDN);
      cdf_quotient(r, q.v);
    };
    const auto H = [&](mpfr_ptr r, mpfr_srcptr z) {
      G(r, z);
      Big two;
      mpfr_sqrt_ui(two.v, 2, MPFR_RNDN);
      mpfr_div(r, r, two.v, MPFR_RNDN);
    };
    EXPECT_LT(fit_error(row(t::cdfnorminv_la, 12, k, 0, 12), -0.125L, 0.125L, 0, G), 1.6e-16) << k;
    EXPECT_LT(fit_error(row(t::erfinv_la, 12, k, 0, 12), -0.125L, 0.125L, 0, H), 1.6e-16) << k;
    // Columns 15 and 16 are the second parts of coefficients 0 and 1. The 1e-20 bound is finer
    // than a 64-bit significand resolves, so the parts are passed separately and added in MPFR.
    const std::vector<long double> ha = row(t::cdfnorminv_ha, 17, k, 0, 15);
    const std::vector<long double> heads = row(t::cdfnorminv_ha, 17, k, 15, 2);
    EXPECT_LT(fit_error(ha, -0.125L, 0.125L, 0, G, 9, heads), 1e-20) << k;
  }
  for (int k : {0, 15, 500, 847}) {
    // Sixteen rows per binade, again downward: row 847 gives E = 970 and m4 = 0, so it also starts
    // at q = 2^-53.
    const int E = 1022 - k / 16, m4 = 15 - k % 16;
    const long double scale = std::ldexp(1.0L, E - 1023);
    const long double centre = 1.03125L + m4 / 16.0L;
    const auto G = [&](mpfr_ptr r, mpfr_srcptr z) {
      Big q;
      mpfr_add_d(q.v, z, static_cast<double>(centre), MPFR_RNDN);
      mpfr_mul_d(q.v, q.v, static_cast<double>(scale), MPFR_RNDN);
      cdf_quotient(r, q.v);
    };
    EXPECT_LT(fit_error(row(t::cdfnorminv_ep, 4, k, 0, 4), -1 / 32.0L, 1 / 32.0L, 0, G), 9e-9) << k;
  }
  // Float tables on eighth binades.
  for (int k : {0, 7, 100, 191}) {
    // Eight rows per binade with the float exponent bias: row 0 covers q from 0.9375 to 1 and row
    // 191 starts at 2^-24.
    const int E = 126 - k / 8, m3 = 7 - k % 8;
    const long double scale = std::ldexp(1.0L, E - 127);
    const long double centre = 1.0625L + m3 / 8.0L;
    const auto G = [&](mpfr_ptr r, mpfr_srcptr z) {
      Big q;
      mpfr_add_d(q.v, z, static_cast<double>(centre), MPFR_RNDN);
      mpfr_mul_d(q.v, q.v, static_cast<double>(scale), MPFR_RNDN);
      cdf_quotient(r, q.v);
    };
    EXPECT_LT(fit_error(row(t::scdfnorminv_la, 4, k, 0, 4), -1 / 16.0L, 1 / 16.0L, 0, G), 1.4e-7)
        << k;
    const std::vector<long double> ha = row(t::scdfnorminv_ha, 8, k, 0, 6);
    const std::vector<long double> heads = row(t::scdfnorminv_ha, 8, k, 6, 2);
    EXPECT_LT(fit_error(ha, -1 / 16.0L, 1 / 16.0L, 0, G, 9, heads), 2e-10) << k;
  }
}

TEST(SpecialTables, TailFits) {
  for (int j : {4, 17, 31}) {
    const std::vector<long double> c = row(t::cdfnorminv_tail_poly, 16, j, 0, 13);
    const std::vector<long double> heads = row(t::cdfnorminv_tail_poly, 16, j, 13, 2);
    const long double lo = j / 128.0L;
    // F(t) = -t Phi^-1(exp(-1/t^2)/2), in u = t - j/128.
    const auto F = [&](mpfr_ptr r, mpfr_srcptr u) {
      // The reference needs MPFR's exponent range: at j = 4, t = 1/32 gives exp(-1024), far below
      // the smallest double.
      Big tt, p;
      mpfr_add_d(tt.v, u, static_cast<double>(lo), MPFR_RNDN);
      mpfr_sqr(p.v, tt.v, MPFR_RNDN);
      mpfr_ui_div(p.v, 1, p.v, MPFR_RNDN);
      mpfr_neg(p.v, p.v, MPFR_RNDN);
      mpfr_exp(p.v, p.v, MPFR_RNDN);
      mpfr_div_2ui(p.v, p.v, 1, MPFR_RNDN);
      mpfr_phi_inverse(r, p.v, MPFR_RNDN);
      mpfr_mul(r, r, tt.v, MPFR_RNDN);
      mpfr_neg(r, r, MPFR_RNDN);
    };
    EXPECT_LT(fit_error(c, 0, 1 / 128.0L, 0, F, 5, heads), 4e-19) << j;
  }
}

TEST(SpecialTables, NormalTailFits) {
  // g(y) = Phi(-y) e^(y^2/2).
  const auto g = [](mpfr_ptr r, mpfr_srcptr y) {
    Big m, e;
    mpfr_neg(m.v, y, MPFR_RNDN);
    mpfr_phi(r, m.v, MPFR_RNDN);
    mpfr_sqr(e.v, y, MPFR_RNDN);
    mpfr_div_2ui(e.v, e.v, 1, MPFR_RNDN);
    mpfr_exp(e.v, e.v, MPFR_RNDN);
    mpfr_mul(r, r, e.v, MPFR_RNDN);
  };
  const double x0[] = {0, 0.25, 0.3125, 0.375};
  for (int i : {1, 2, 20, 29}) {
    // Column 0 of a row is its left end, and the next row's column 0 serves as the right end. The
    // last row has no successor, so its end is written out.
    const long double lo = t::dcdfnorm_la[14 * i];
    const long double hi = i < 29 ? t::dcdfnorm_la[14 * (i + 1)] : 37.519379347144493L;
    EXPECT_LT(fit_error(row(t::dcdfnorm_la, 14, i, 1, 13), lo, hi, lo, g), 1.2e-16) << i;
    std::vector<long double> ha = row(t::dcdfnorm_ha, 16, i, 2, 14);
    // The first two coefficients are stored as pairs, columns 0 and 1 for the constant and 2 and 3
    // for the linear term. The slice began at column 2, so its first two entries are replaced by
    // the larger-index halves and the others go in as tails.
    ha[0] = t::dcdfnorm_ha[16 * i + 1];
    ha[1] = t::dcdfnorm_ha[16 * i + 3];
    const std::vector<long double> lows = {t::dcdfnorm_ha[16 * i], t::dcdfnorm_ha[16 * i + 2]};
    EXPECT_LT(fit_error(ha, lo, hi, lo, g, 9, lows), 5e-18) << i;
    EXPECT_EQ(t::dcdfnorm_ha_x0[i], t::dcdfnorm_la[14 * i]);
  }
  (void)x0;
  for (int i : {0, 1, 80, 157}) {
    const long double lo = t::scdfnorm_four[5 * i];
    const long double hi = i < 157 ? t::scdfnorm_four[5 * (i + 1)] : 14.170185089111328L;
    EXPECT_LT(fit_error(row(t::scdfnorm_four, 5, i, 1, 4), lo, hi, lo, g), 8.8e-8) << i;
  }
  // The scalar core's sets: Phi(-y) and the scaled tail about x0.
  for (int kset : {1, 7, 15}) {
    // The sets split y + 1 into quarter octaves: set 7 covers y from 2^1.75 - 1, about 2.36, to 3.
    const long double lo = std::exp2(kset / 4.0L) - 1, hi = std::exp2((kset + 1) / 4.0L) - 1;
    const double* S = t::cdfnorm_core_sets + 23 * kset;
    std::vector<long double> c, lows;
    // A set is 23 doubles: the negated centre, six coefficient pairs, then ten single
    // coefficients, making degree 15. The negated centre is why the shift passed below is -S[0].
    for (int p = 0; p < 6; ++p) {
      c.push_back(S[1 + 2 * p]);
      lows.push_back(S[2 + 2 * p]);
    }
    for (int p = 13; p < 23; ++p) c.push_back(S[p]);
    const auto f = [&](mpfr_ptr r, mpfr_srcptr y) {
      // Sets up to 5, ending at y = 2^1.5 - 1, or about 1.83, fit Phi(-y) itself; later ones fit
      // it with the factor e^(-y^2/2) removed.
      if (kset <= 5) {
        Big m;
        mpfr_neg(m.v, y, MPFR_RNDN);
        mpfr_phi(r, m.v, MPFR_RNDN);
      } else {
        g(r, y);
      }
    };
    EXPECT_LT(fit_error(c, lo, hi, -S[0], f, 9, lows), 1e-19) << kset;
  }
}

TEST(SpecialTables, GammaFits) {
  // Products of quadratics, evaluated exactly: TGamma rows and the log-gamma
  // octaves.
  const auto product = [](mpfr_ptr out, const long double* r, int pairs, mpfr_srcptr f) {
    Big q, f2, p;
    mpfr_sqr(f2.v, f, MPFR_RNDN);
    // A row is 2 * pairs + 1 values: p and q of each monic quadratic f^2 + p f + q, then the
    // overall factor. With 11 pairs that gives the stride of 23 used by both callers.
    mpfr_set_ld(out, r[2 * pairs], MPFR_RNDN);
    for (int k = 0; k < pairs; ++k) {
      Big pk(r[2 * k]), qk(r[2 * k + 1]);
      mpfr_mul(p.v, pk.v, f, MPFR_RNDN);
      mpfr_add(q.v, f2.v, p.v, MPFR_RNDN);
      mpfr_add(q.v, q.v, qk.v, MPFR_RNDN);
      mpfr_mul(out, out, q.v, MPFR_RNDN);
    }
  };
  for (int i : {1, 6, 11}) {
    for (long double f : {0.0L, 0.3L, 0.77L, 0.999L}) {
      Big fb(f), v, x, ref;
      mpfr_add_ui(x.v, fb.v, static_cast<unsigned long>(16 * i), MPFR_RNDN);
      product(v.v, t::tgamma_rows + 23 * i, 11, fb.v);
      mpfr_gamma(ref.v, x.v, MPFR_RNDN);
      // Row 11 covers arguments from 176, where gamma is beyond double range, and is stored
      // multiplied by this factor. The reference takes the same factor before the ratio is formed.
      if (i == 11) {
        Big sigma(0xBA5D5869211696FFp-1106L);
        mpfr_mul(ref.v, ref.v, sigma.v, MPFR_RNDN);
      }
      mpfr_div(v.v, v.v, ref.v, MPFR_RNDN);
      mpfr_sub_ui(v.v, v.v, 1, MPFR_RNDN);
      EXPECT_LT(std::fabs(to_double(v.v)), 1.4e-19) << i << " " << static_cast<double>(f);
    }
  }
  for (int j : {1, 4, 6}) {
    for (long double u : {0.0L, 0.4L, 0.9L}) {
      Big ub(u), v, x, ref;
      // The argument is (1 + u) 2^(j + 2), so j = 1 and u = 0.4 test lgamma at 11.2.
      mpfr_add_ui(x.v, ub.v, 1, MPFR_RNDN);
      mpfr_mul_2ui(x.v, x.v, static_cast<unsigned long>(j + 2), MPFR_RNDN);
      product(v.v, t::lgcore_octaves + 23 * j, 11, ub.v);
      mpfr_lgamma_abs(ref.v, x.v, MPFR_RNDN);
      mpfr_div(v.v, v.v, ref.v, MPFR_RNDN);
      mpfr_sub_ui(v.v, v.v, 1, MPFR_RNDN);
      EXPECT_LT(std::fabs(to_double(v.v)), 3e-19) << j;
    }
  }
  // The zero neighbourhoods: absolute error below 2e-19 across each.
  for (int j : {3, 9}) {
    for (const long double* r : {t::lgamma_lower_zeros + 20 * j, t::lgamma_upper_zeros + 20 * j}) {
      // Each record has the zero's position first, two values whose difference gives the width,
      // then 17 coefficients in the offset from the zero. The error is absolute here because the
      // reference passes through zero, where a relative one would blow up.
      const std::vector<long double> c(r + 3, r + 20);
      for (long double s : {-0.9L, -0.2L, 0.3L, 0.95L}) {
        const long double tt = s * (r[2] - r[1]) / 2;
        Big tb(tt), zb(r[0]), x, p, ref;
        mpfr_add(x.v, zb.v, tb.v, MPFR_RNDN);
        poly_at(p.v, c, {}, tb.v);
        mpfr_lgamma_abs(ref.v, x.v, MPFR_RNDN);
        mpfr_sub(p.v, p.v, ref.v, MPFR_RNDN);
        EXPECT_LT(std::fabs(to_double(p.v)), 2e-19) << j;
      }
    }
  }
  // Float gamma: the interval sets and product groups.
  for (int m : {1, 3, 5}) {
    const double* g = t::stgamma_groups + 13 * m;
    for (double f : {0.1, 0.6}) {
      // Plain double arithmetic is enough here: its rounding is many orders below the 2e-10
      // allowed.
      double v = g[12];
      for (int q = 0; q < 6; ++q) v *= (g[q] * f + f * f) + g[6 + q];
      Big fb(f), x, ref;
      mpfr_add_ui(x.v, fb.v, static_cast<unsigned long>(8 * m), MPFR_RNDN);
      mpfr_gamma(ref.v, x.v, MPFR_RNDN);
      // The last group is stored scaled, as gamma exceeds the float range there: 39! is about
      // 2.04e46, and times this factor about 11.3.
      if (m == 5) mpfr_mul_d(ref.v, ref.v, 5.546450927971236e-46, MPFR_RNDN);
      EXPECT_LT(std::fabs(v / mpfr_get_d(ref.v, MPFR_RNDN) - 1), 2e-10) << m;
    }
  }
  const auto lg = [](mpfr_ptr r, mpfr_srcptr x) { mpfr_lgamma_abs(r, x, MPFR_RNDN); };
  // Stride 1 and index 0 make the offset absolute: coefficients 18 to 26. The interval avoids
  // lgamma's zeros at 1 and 2, so a relative error is meaningful.
  EXPECT_LT(fit_error(row(t::slgamma_pieces, 1, 0, 18, 9), 1.5L, 1.75L, 0, lg), 1e-9);
  for (int p : {0, 5, 10}) {
    // Octave p covers x = 2^(p + 2) (1 + tau): 4 to 8 for p = 0, 4096 to 8192 for p = 10.
    const long double b = std::ldexp(1.0L, p + 2);
    const auto octave = [&](mpfr_ptr r, mpfr_srcptr tau) {
      Big x;
      mpfr_add_ui(x.v, tau, 1, MPFR_RNDN);
      Big bb(b);
      mpfr_mul(x.v, x.v, bb.v, MPFR_RNDN);
      mpfr_lgamma_abs(r, x.v, MPFR_RNDN);
    };
    EXPECT_LT(fit_error(row(t::slgamma_octaves, 11, p, 0, 11), 0, 1, 0, octave), 5e-10) << p;
  }
}

// The last column of each high-accuracy record is the left end z of its
// quarter octave, which the kernel's fast path subtracts from |x|: record 0
// (everything below 1/4) starts at 0, record i >= 1 at the float whose
// encoding is 0x3E600000 + i 2^21, i.e. (1 + m/4) 2^p with i + 3 = 4 (p + 3)
// + m: 1/4, 5/16, 3/8, 7/16, 1/2, ..., 8 (record 21) and 10 (record 22).
TEST(SpecialTables, ErfcHighAccuracyIntervalStarts) {
  ASSERT_EQ(sizeof(t::serfc_ha) / sizeof(double), 8u * 23u);
  EXPECT_EQ(t::serfc_ha[7], 0.0);
  // Negative zero compares equal to 0.0, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(t::serfc_ha[7]));
  for (int i = 1; i < 23; ++i) {
    const int p = (i + 3) / 4 - 3, m = (i + 3) % 4;
    EXPECT_EQ(t::serfc_ha[8 * i + 7], std::ldexp(1.0 + m / 4.0, p)) << i;
  }
  // Literal values pin the ends independently of the p and m arithmetic above.
  const struct {
    int record;
    double z;
  } ends[] = {{1, 0.25}, {2, 0.3125}, {5, 0.5}, {9, 1.0}, {13, 2.0}, {21, 8.0}, {22, 10.0}};
  for (const auto& e : ends) EXPECT_EQ(t::serfc_ha[8 * e.record + 7], e.z) << e.record;
}

TEST(SpecialTables, ErfcRecordFits) {
  const auto R = [](mpfr_ptr r, mpfr_srcptr a) {
    Big e;
    erfc_to(r, a);
    mpfr_sqr(e.v, a, MPFR_RNDN);
    mpfr_exp(e.v, e.v, MPFR_RNDN);
    mpfr_mul(r, r, e.v, MPFR_RNDN);
  };
  for (int i : {1, 9, 22}) {
    const long double z = t::serfc_ha[8 * i + 7];
    const long double end = i < 22 ? t::serfc_ha[8 * (i + 1) + 7] : 10.054195404052734L;
    EXPECT_LT(fit_error(row(t::serfc_ha, 8, i, 0, 7), z, end, z, R), 3e-9) << i;
  }
  for (int i : {1, 60, 149}) {
    // Sixteen rows per octave starting at 1/64 for row 1. Row 149 gives p = 3 and m = 4, so it
    // starts at 10 and would run to 10.5 without the cap. These polynomials take the argument
    // itself, hence shift 0, unlike the records above, which are centred on z.
    const int p = (i - 1) / 16 - 6, m = (i - 1) % 16;
    const long double lo = std::ldexp(1.0L + m / 16.0L, p);
    const long double hi = std::min(std::ldexp(1.0L + (m + 1) / 16.0L, p), 10.054195404052734L);
    EXPECT_LT(fit_error(row(t::serfc_la, 4, i, 0, 4), lo, hi, 0, R), 1e-7) << i;
  }
}

}  // namespace
