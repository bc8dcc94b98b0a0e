// Long-double hyperbolic cosine, sine, both at once, and tangent: short
// polynomials for small arguments, long polynomials with split leading terms
// up to 0.5, and above that e^|x| and e^-|x| built from the exponential's
// reduction and table, with the halves kept as heads and tails.

#include "vm/xprec/exp_log_common.h"
#include "vm/xprec/hyp_tan_coefficients.h"
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/xprec.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;
using hyp_coefficients::kx;

namespace {

long double small_cosh(long double x, uint32_t e) {
  long double a = x * (ld_sign(x) ? -1.0L : 1.0L);
  if (e < 16308) return 1.0L + a;
  if (e < 16365) return x * (kx.c2a * x) + 1.0L;
  long double s = x * x;
  if (e < 16372) return s * (kx.c4b * s + kx.c2b) + 1.0L;
  long double w = s * s;
  return (1.0L + (kx.c8c * w + kx.c4c) * w) + (kx.c6c * w + kx.c2c) * s;
}
long double small_sinh(long double x, uint32_t e, uint64_t mant) {
  if (e == 0 && mant == 0) return x;
  if (e < 16308) {
    if (e == 0) signal_underflow_ld();
    return (x + two75 * x) * two_m75;
  }
  long double s = x * x;
  if (e < 16366) return x + ((kx.s3a * x) * x) * x;
  if (e < 16373) return x + ((kx.s5b * s + kx.s3b) * s) * x;
  long double w = s * s;
  return x + ((((kx.s9c * w + kx.s5c) * w) + s * (kx.s7c * w + kx.s3c)) * x);
}

// The reduction b = (256 m + j) ln2/256 + r' of e^b, r' = r + rl, with the
// table entries of 2^(j/256) and 2^(-j/256).
struct ExpPieces {
  long double r, rl, rr, z;  // r, its low part, r' = rl + r and r'^2
  long double Hp, Lp;        // 2^(j/256)
  long double Hm, Lm;        // 2^(-j/256)
  int m;
};

ExpPieces exp_pieces(long double b) {
  ExpReduced red = exp_reduce(b);
  ExpPieces p;
  p.r = red.r;
  p.rl = (red.r_hi - red.r) - red.w;
  p.rr = p.rl + p.r;
  p.z = p.rr * p.rr;
  p.m = red.m;
  p.Hp = exp_table[2 * (red.j + 128)];
  p.Lp = exp_table[2 * (red.j + 128) + 1];
  if (red.j == -128) {
    // 2^(128/256) lies one entry past the table's end; it is exactly twice
    // the entry of 2^(-128/256).
    p.Hm = 2.0L * p.Hp;
    p.Lm = 2.0L * p.Lp;
  } else {
    p.Hm = exp_table[2 * (128 - red.j)];
    p.Lm = exp_table[2 * (128 - red.j) + 1];
  }
  return p;
}

// e^r' = 1 + r + Od + Ev and e^-r' = 1 - r + (Ev - Od); the halves
// 2^(j/256) e^r' = Phi + Plo and 2^(-j/256) e^-r' = Mhi + Mlo, scaled by
// sP = 2^(m-1) and sM = 2^(-m-1).
struct PairHalves {
  long double Ev, Od, P1, Phi, M1, Mhi;
  long double sP, sM;
};

PairHalves pair_halves(const ExpPieces& p) {
  PairHalves h;
  h.Ev = (0.5L + (exp_A3 + exp_A5 * p.z) * p.z) * p.z;
  h.Od = ((p.z * (exp_A4 * p.z + exp_A2)) * p.rr) + p.rl;
  h.P1 = p.Hp * p.r;
  h.Phi = h.P1 + p.Hp;
  h.M1 = p.Hm * p.r;
  h.Mhi = p.Hm - h.M1;
  h.sP = static_cast<float>(ld_pow2(p.m - 1));
  h.sM = static_cast<float>(ld_pow2(-p.m - 1));
  return h;
}

// The low parts Plo and Mlo of the two halves.
void pair_lows(const ExpPieces& p, const PairHalves& h, long double* Plo, long double* Mlo) {
  *Plo = (((p.Hp - h.Phi) + p.Lp) + ((p.r * p.Lp) + ((p.Hp + p.Lp) * (h.Ev + h.Od)))) + h.P1;
  *Mlo = ((((p.Hm - h.Mhi) + p.Lm) + ((h.Ev - h.Od) * (p.Hm + p.Lm) - p.Lm * p.r)) - h.M1);
}

// e^r' - 1 - r' + rl, the single-form polynomial.
long double single_q(const ExpPieces& p) {
  return p.rl + (((p.rr * (exp_A4 * p.z + exp_A2)) + (((exp_A5 * p.z + exp_A3) * p.z) + 0.5L)) * p.z);
}

// 2^(m-33) built on the exponent field (m + 16350) modulo 2^15.
long double scale_m33(int m) {
  return ld_make(static_cast<uint16_t>((m + 16350) & 0x7FFF), 0x8000000000000000ull);
}

// e^b/2 = V 2^(m-1) for b from Q up to the overflow bound.
long double half_exp_single(const ExpPieces& p, long double* V) {
  long double q = single_q(p);
  long double P1 = p.Hp * p.r;
  long double Phi = p.Hp + P1;
  long double e1 = P1 + (p.Hp - Phi);
  *V = ((e1 + p.Lp) + ((p.Hp * q) + ((p.r + q) * p.Lp))) + Phi;
  return scale_m33(p.m);
}

}  // namespace

namespace {

// cosh (kSine false) or sinh: the classification, the overflow bound and the
// paths from 2^-9 on are the same for both; they differ in the special values,
// the series and the signs of the combinations. |x| is written back to *xp
// from the polynomial up to 0.5 on, as the callers expect.
template <bool kSine>
long double* cosh_or_sinh(long double* res, long double* xp) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  const long double sigma = (bits.se & 0x8000) ? -1.0L : 1.0L;
  if (e == 0x7FFF) {
    if constexpr (kSine)
      std::memcpy(res, xp, 10);
    else
      *res = x * sigma;
    return res;
  }
  if (e < 16378) {
    *res = kSine ? small_sinh(x, e, bits.mant) : small_cosh(x, e);
    return res;
  }
  const long double a = x * sigma;
  if (a > kx.overflow_bound) {
    *res = kSine ? rt(huge_ld) * (sigma * rt(huge_ld)) : rt(huge_ld) * rt(huge_ld);
    return res;
  }
  *xp = a;
  if (e < 16382) {
    const long double s = a * a, w = s * s;
    long double ah = (kx.S48 + a) - kx.S48;
    long double g = ah * ah;
    if constexpr (kSine) {
      // a + S3 a^3 + ... with a^2 = ah^2 + d, ah a cut to 2^-15.
      long double al = a - ah;
      long double d = al * (ah + a);
      long double Ea = ((((kx.S13 + kx.S17 * w) * w) + kx.S9) * w + kx.S5) * w;
      long double Eb = s * (w * (((kx.S11 + kx.S15 * w) * w) + kx.S7) + kx.S3l);
      long double L = d * kx.S3h + (Ea + Eb);
      long double k = kx.S3h * g;
      *res = sigma * ((al + ((L * a) + k * al)) + (ah + ah * k));
    } else {
      // 1 + s/2 + C4 s^2 + ... with s = ah^2 + d, ah a cut to 2^-15.
      long double d = (ah + a) * (a - ah);
      long double E1 = ((((kx.C12 + kx.C16 * w) * w + kx.C8) * w) + kx.C4l) * s;
      long double E2 = ((kx.C14 * w + kx.C10) * w) + kx.C6;
      long double h = kx.C4h * g;
      long double hc = ((g * h + 0.5L * g) + kx.S48) - kx.S48;
      *res = ((hc + 1.0L) + (((d * kx.C4h + (w * E2 + E1)) * s) + ((0.5L * g - hc) + g * h))) + (h + 0.5L) * d;
    }
    return res;
  }
  ExpPieces p = exp_pieces(a);
  if (a < kx.path_q) {
    PairHalves h = pair_halves(p);
    long double Plo, Mlo;
    pair_lows(p, h, &Plo, &Mlo);
    if constexpr (kSine) {
      long double sPs = sigma * h.sP, sMs = sigma * h.sM;
      long double U = h.Phi * sPs - h.Mhi * sMs;
      *res = U + (((h.Phi * sPs - U) - h.Mhi * sMs) + (Plo * sPs - sMs * Mlo));
    } else {
      long double U = h.Mhi * h.sM + h.Phi * h.sP;
      *res = U + ((((h.Phi * h.sP) - U) + h.Mhi * h.sM) + (h.sM * Mlo + Plo * h.sP));
    }
    return res;
  }
  long double V;
  long double scale = half_exp_single(p, &V);
  *res = (0x1p32L * V) * (kSine ? sigma * scale : scale);
  return res;
}

}  // namespace

long double* xprec_coshl(long double* res, long double* xp) { return cosh_or_sinh<false>(res, xp); }

long double* xprec_sinhl(long double* res, long double* xp) { return cosh_or_sinh<true>(res, xp); }

void xprec_sinhcoshl(long double* xp, long double* sinh_out, long double* cosh_out) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  const long double sigma = (bits.se & 0x8000) ? -1.0L : 1.0L;
  if (e == 0x7FFF) {
    if (bits.mant == 0x8000000000000000ull) {
      *sinh_out = x;
      *cosh_out = x * sigma;
    } else {
      *sinh_out = x * 1.0L;
      *cosh_out = x * 1.0L;
    }
    return;
  }
  const long double s = x * x;
  if (e < 16308) {
    if (e == 0 && bits.mant == 0) {
      *sinh_out = x;
      *cosh_out = 1.0L;
      return;
    }
    long double sh = (two75 * x + x) * two_m75;
    *sinh_out = sh;
    *cosh_out = 1.0L + x * sigma;
    return;
  }
  if (e < 16365) {
    long double sh = x + ((kx.s3a * s) * x), ch = (s * kx.c2a) + 1.0L;
    *sinh_out = sh;
    *cosh_out = ch;
    return;
  }
  if (e < 16372) {
    long double sh = x + (((kx.s5b * s + kx.s3b) * s) * x), ch = (s * (kx.c4b * s + kx.c2b)) + 1.0L;
    *sinh_out = sh;
    *cosh_out = ch;
    return;
  }
  if (e < 16378) {
    long double sh = x + (((((kx.s9c * s + kx.s7c) * s + kx.s5c) * s + kx.s3c) * s) * x);
    long double ch = (s * (((kx.c8c * s + kx.c6c) * s + kx.c4c) * s + kx.c2c)) + 1.0L;
    *sinh_out = sh;
    *cosh_out = ch;
    return;
  }
  const long double a = x * sigma;
  if (a > kx.overflow_bound) {
    long double h = rt(huge_ld) * (sigma * rt(huge_ld));
    *sinh_out = h;
    *cosh_out = h * sigma;
    return;
  }
  if (e < 16382) {
    // Both series on the signed x, x^2 = xh^2 + d with xh cut to 2^-15.
    long double xh = (x + kx.S48) - kx.S48;
    long double xl = x - xh;
    long double d = xl * (x + xh);
    long double Ps = (((((((kx.S17 * s + kx.S15) * s + kx.S13) * s + kx.S11) * s + kx.S9) * s + kx.S7) * s + kx.S5) * s + kx.S3l) * s;
    long double Pc = (((((kx.C16 * s + kx.C14) * s + kx.C12) * s + kx.C10) * s + kx.C8) * s + kx.C6) * s + kx.C4l;
    long double g = xh * xh;
    long double k = kx.S3h * g;
    long double u = k * xh;
    long double p = (((((kx.S3h * d + Ps) * x) + k * xl) + xl) + u) + xh;
    long double sh = (p - (xh + u)) + (xh + u);
    long double h = kx.C4h * g;
    long double gh = g * h;
    long double g2 = g * 0.5L;
    long double hc = ((g2 + gh) + kx.S48) - kx.S48;
    long double ch = (((1.0L + hc) + ((s * ((d * kx.C4h) + Pc * s)) + ((g2 - hc) + gh))) + (h + 0.5L) * d);
    *sinh_out = sh;
    *cosh_out = ch;
    return;
  }
  *xp = a;
  ExpPieces p = exp_pieces(a);
  if (a < kx.path_q) {
    PairHalves h = pair_halves(p);
    long double Mlo = ((((p.Hm - h.Mhi) + p.Lm) - h.M1) + ((h.Ev - h.Od) * (p.Hm + p.Lm) - p.Lm * p.r));
    long double Plo = (((p.Lp + (p.Hp - h.Phi)) + h.P1) + ((p.r * p.Lp) + (p.Hp + p.Lp) * (h.Ev + h.Od)));
    long double U = h.Phi * h.sP - h.Mhi * h.sM;
    long double sh = sigma * (U + ((((h.Phi * h.sP - U) + Plo * h.sP) - h.Mhi * h.sM) - h.sM * Mlo));
    long double W = h.Mhi * h.sM + h.Phi * h.sP;
    long double ch = ((h.sM * Mlo + Plo * h.sP) + (h.Mhi * h.sM + (h.Phi * h.sP - W))) + W;
    *sinh_out = sh;
    *cosh_out = ch;
    return;
  }
  long double q = single_q(p);
  long double P1 = p.Hp * p.r;
  long double Phi = p.Hp + P1;
  long double V = Phi + (((p.Hp - Phi) + P1) + (((q * p.Hp) + ((p.r + q) * p.Lp)) + p.Lp));
  long double ch = (V * 0x1p32L) * scale_m33(p.m);
  *sinh_out = sigma * ch;
  *cosh_out = ch;
}

long double* xprec_tanhl(long double* res, long double* xp) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  const long double sigma = (bits.se & 0x8000) ? -1.0L : 1.0L;
  if (e == 0x7FFF) {
    if (bits.mant == 0x8000000000000000ull)
      *res = sigma;
    else
      std::memcpy(res, xp, 10);
    return res;
  }
  if (e == 0 && bits.mant == 0) {
    *res = x;
    return res;
  }
  if (e < 16308) {
    if (e == 0) signal_underflow_ld();
    *res = (two75 * x - x) * two_m75;
    return res;
  }
  if (e < 16365) {
    *res = x + ((kx.h3a * x) * x) * x;
    return res;
  }
  if (e < 16371) {
    long double s = x * x;
    *res = x + ((s * (kx.h5b * s + kx.h3b)) * x);
    return res;
  }
  if (e < 16376) {
    long double s = x * x, w = s * s;
    *res = x + ((((kx.h9c * w + kx.h5c) * w) + (kx.h7c * w + kx.h3c) * s) * x);
    return res;
  }
  const long double a = x * sigma;
  if (e < 16382) {
    // a + a (H3 s + H5 s^2 + ...), the H3 and H5 heads on ah^2 (ah with 11 bits).
    *xp = a;
    long double s = a * a;
    long double w = s * s;
    long double t = kx.S52 * a;
    long double ah = (a + t) - t;
    long double al = a - ah;
    long double Eo = ((((((kx.H31 * w + kx.H27) * w + kx.H23) * w + kx.H19) * w + kx.H15) * w + kx.H11) * w + kx.H7) * w + kx.H3l;
    long double Ee = ((((((kx.H29 + kx.H33 * w) * w + kx.H25) * w + kx.H21) * w + kx.H17) * w + kx.H13) * w + kx.H9) * w + kx.H5l;
    long double d = (a + ah) * al;
    long double g = ah * ah;
    long double k = ((kx.H5h * g) + kx.H3h) * g;
    long double kc = (kx.S48 + k) - kx.S48;
    long double y = (((s * Eo + Ee * w) + (k - kc)) + ((kx.H5h * (g + s)) + kx.H3h) * d);
    *res = sigma * (((al + y * a) + ah) + kc * (al + ah));
    return res;
  }
  if (e >= 16388) {
    *res = sigma - sigma * rt(tiny_ld);
    return res;
  }
  // tanh a = 1 - 2/(e^(2a) + 1), e^(2a) = 2^m 2^(j/256) e^r'.
  ExpPieces p = exp_pieces(x * (2.0L * sigma));
  long double q = single_q(p);
  long double Hj = p.Hp, Lj = p.Lp;
  long double R1 = ((q + p.r) * Lj) + q * Hj;
  long double scale = ld_pow2(p.m);
  if (a >= kx.tanh_split) {
    long double E = ((Hj + Lj) + R1) + p.r * Hj;
    long double D = E * scale + 1.0L;
    *res = sigma - (2.0L * sigma) / D;
    return res;
  }
  // 1/(e^(2a) + 1) by one division, its quotient corrected by a multiplication.
  long double e0 = Hj + p.r * Hj;
  long double eh = (0x1p32L + e0) - 0x1p32L;
  long double el = (Lj + R1) + (e0 - eh);
  long double A = el * scale;
  long double Bp = eh * scale + 1.0L;
  long double g = 1.0L / (Bp + A);
  long double gh = (kx.K32 + g) - kx.K32;
  long double gl = g - gh;
  long double eps = Bp * (gl + gh) + (A * g - 1.0L);
  long double g2 = gl - eps * g;
  *res = (2.0L * sigma) * ((0.0L - g2) - gh) + sigma;
  return res;
}
