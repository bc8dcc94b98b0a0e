// Reduction of |x| >= 2^30 modulo pi/4 with the bits of 2/pi.
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/xprec.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

namespace {

inline long double clear_low_bits(long double v, int bits) {
  LdParts p = ld_parts(v);
  return ld_make(p.se, p.mant & ~((1ull << bits) - 1));
}

constexpr long double red_q1 = 1686629713.0L * 0x1p-31L;
constexpr long double red_r2 = 3.038550253253096e-11;

}  // namespace

// |x| 4/pi = sum of x times the 31-bit chunks of 2/pi; the chunks whose
// products are multiples of 8 are skipped, the argument is cut into two 32-bit
// halves so that every product is exact, and the integer part I is removed
// before the fraction is accumulated.
int xprec_reduce_pio4l(long double* x, int offset, double* out) {
  const long double* T = two_over_pi_table;
  int e = static_cast<int>(ld_exp(*x));
  long double xs = *x * 0x1p-217L;
  *x = xs;
  long double xh = clear_low_bits(xs, 32);
  *x = xh;
  long double xl = xs - xh;
  int q = (e - 16417) / 31;
  int rho = e - 16417 - 31 * q;
  long double s0 = 0.0L, e0 = 0.0L;
  int qp = q;
  if (rho >= 17) {
    long double a = T[q + 1] * xh;
    long double b = T[q] * xl;
    long double s = a + b;
    long double e1 = (b - s) + a;
    long double w = e1 + s;
    long double wc = clear_low_bits(w, 24);
    s0 = s - wc;
    e0 = e1;
    qp = q + 1;
  }
  long double s1 = s0 + T[qp] * xl;
  long double s2 = s1 + e0;
  long double h1 = xh * T[qp + 1];
  long double s3 = s1 + h1;
  long double e1 = h1 + (s2 - s3);
  long double s4 = s3 + e1;
  long double l1 = T[qp + 1] * xl;
  long double s5 = s4 + l1;
  long double h2 = xh * T[qp + 2];
  long double s6 = s5 + h2;
  // I = floor(s6), s6 positive and below 2^63.
  LdParts p6 = ld_parts(s6);
  int e6 = static_cast<int>(p6.se & 0x7FFF) - 16383;
  uint64_t int_part = 0;
  long double i_value = 0.0L;
  if (e6 >= 0) {
    int_part = p6.mant >> (63 - e6);
    i_value = clear_low_bits(s6, 63 - e6);
  }
  uint32_t n = static_cast<uint32_t>(int_part) + static_cast<uint32_t>(offset);
  long double f = (e1 + (s3 - i_value)) + ((n & 1) ? -1.0L : 0.0L);
  long double g1 = l1 + f;
  long double g2 = h2 + g1;
  long double g3 = g2 + T[qp + 2] * xl;
  long double g4 = g3 + xh * T[qp + 3];
  long double g5 = g4 + T[qp + 3] * xl;
  long double g6 = g5 + xh * T[qp + 4];
  long double g7 = g6 + (T[qp + 4] * xl + xh * T[qp + 5]);
  long double g8 = g7 + (T[qp + 5] * xl + xh * T[qp + 6]);
  long double j = xl * T[qp + 6] + xh * T[qp + 7];
  long double g9 = j + g8;
  long double l = (g8 - g9) + j;
  long double b0 = g9 * red_q1;
  long double a0 = red_q1 * l + (l + g9) * red_r2;
  long double r = b0 + a0;
  long double t = 6144.0L * r;
  long double hi = (r + t) - t;
  out[0] = static_cast<double>(hi);
  out[1] = static_cast<double>((a0 + b0) - hi);
  return static_cast<int>(n);
}
