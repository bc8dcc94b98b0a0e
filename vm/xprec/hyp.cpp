// Long-double hyperbolic cosine, sine, both at once, and tangent: short
// polynomials for small arguments, long polynomials with split leading terms
// up to 0.5, and above that e^|x| and e^-|x| built from the exponential's
// reduction and table, with the halves kept as heads and tails.

#include "vm/xprec/exp_log_common.h"
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/xprec.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

namespace {

struct Constants {
  // Above it cosh and sinh overflow.
  long double overflow_bound;
  // From it e^|x|/2 alone, without e^-|x|.
  long double path_q;
  // cosh x - 1 = c2a x^2 from 2^-75 to below 2^-18;
  long double c2a;
  // = c2b s + c4b s^2, s = x^2, below 2^-11;
  long double c4b, c2b;
  // = c2c s + c4c s^2 + c6c s^3 + c8c s^4 below 2^-5.
  long double c8c, c6c, c4c, c2c;
  // cosh a = 1 + s/2 + C4 s^2 + C6 s^3 + ... + C16 s^8 from 2^-5 to below 0.5,
  // C4 = C4h + C4l.
  long double C4h, C4l, C6, C8, C10, C12, C14, C16;
  // sinh x - x = s3a x^3 from 2^-75 to below 2^-17 (2^-18 where cosh and
  // sinh are taken together);
  long double s3a;
  // = x (s3b s + s5b s^2) below 2^-10 (2^-11 together);
  long double s5b, s3b;
  // = x (s3c s + s5c s^2 + s7c s^3 + s9c s^4) below 2^-5.
  long double s9c, s7c, s5c, s3c;
  // sinh a = a + S3 a^3 + S5 a^5 + ... + S17 a^17 from 2^-5 to below 0.5,
  // S3 = S3h + S3l.
  long double S3h, S3l, S5, S7, S9, S11, S13, S15, S17;
  // tanh x - x = h3a x^3 from 2^-75 to below 2^-18;
  long double h3a;
  // = x (h3b s + h5b s^2) below 2^-12;
  long double h5b, h3b;
  // = x (h3c s + h5c s^2 + h7c s^3 + h9c s^4) below 2^-7.
  long double h9c, h7c, h5c, h3c;
  // tanh a = a + a (H3 s + H5 s^2 + ... + H33 s^16) from 2^-7 to below 0.5,
  // H3 = H3h + H3l, H5 = H5h + H5l.
  long double H3h, H3l, H5h, H5l, H7, H9, H11, H13, H15, H17, H19, H21, H23, H25, H27, H29, H31, H33;
  // From it tanh a = 1 - 2/(e^(2a) + 1) with one plain division.
  long double tanh_split;
  // 1.5 2^48 and 1.5 2^32, added and subtracted, round a value to a
  // multiple of 2^-15 and of 2^-31; with t = 1.5 2^52 a, ah = (a + t) - t
  // is the head of a with 11 significant bits.
  long double S48, S52, K32;
};
constexpr Constants kx{
    .overflow_bound = 11357.21655347470389418873537579L,
    .path_q = 26.166015625L,
    .c2a = 0.5000000000007579122334074L,
    .c4b = 0.04166666728754838663000655L,
    .c2b = 0.4999999999999999158117013L,
    .c8c = 2.480242829638454802120829e-5L,
    .c6c = 0.001388888887908476405765501L,
    .c4c = 0.04166666666666720867062646L,
    .c2c = 0.4999999999999999998644747L,
    .C4h = 21845.0L / 524288.0L,
    .C4l = 6.357828776041686388375763e-7L,
    .C6 = 0.001388888888888888838238672L,
    .C8 = 2.480158730158802198881798e-5L,
    .C10 = 2.755731922336331287120899e-7L,
    .C12 = 2.087675732281599232506322e-9L,
    .C14 = 1.147063588660602927558532e-11L,
    .C16 = 4.799508677011206156919342e-14L,
    .s3a = 0.1666666666672729964633311L,
    .s5b = 0.008333333688122891882746573L,
    .s3b = 0.1666666666666664742252986L,
    .s9c = 2.755793085409201420160881e-6L,
    .s7c = 1.984126983604349119021508e-4L,
    .s5c = 0.008333333333333351561030607L,
    .s3c = 0.1666666666666666666711842L,
    .S3h = 21845.0L / 131072.0L,
    .S3l = 2.543131510416666652053143e-6L,
    .S5 = 0.008333333333333333333728615L,
    .S7 = 1.984126984126984010649025e-4L,
    .S9 = 2.755731922398711990015506e-6L,
    .S11 = 2.505210838463525107324696e-8L,
    .S13 = 1.605904417340941811796851e-10L,
    .S15 = 7.647076459945971527542371e-13L,
    .S17 = 2.824308421778545444163715e-15L,
    .h3a = -0.3333333333309080141195705L,
    .h5b = 0.1333333273019111410993050L,
    .h3b = -0.3333333333333331288618386L,
    .h9c = 0.02186779808983857552144581L,
    .h7c = -0.05396825384508882367425031L,
    .h5c = 0.1333333333333290777648157L,
    .h3c = -0.3333333333333333332610532L,
    .H3h = -1365.0L / 4096.0L,
    .H3l = -8.138020833333333210469440e-5L,
    .H5h = 273.0L / 2048.0L,
    .H5l = 3.255208333333317213061091e-5L,
    .H7 = -0.05396825396825395851371321L,
    .H9 = 0.02186948853615484286773180L,
    .H11 = -0.008863235529893086583102710L,
    .H13 = 0.003592128036404985976087824L,
    .H15 = -0.001455834384735795538661553L,
    .H17 = 5.900274163752692477711496e-4L,
    .H19 = -2.391289118027219731819683e-4L,
    .H21 = 9.691407843368494208898570e-5L,
    .H23 = -3.927180996033161163452958e-5L,
    .H25 = 1.589369987598042247139607e-5L,
    .H27 = -6.377442309057293669106314e-6L,
    .H29 = 2.452380698847531998364894e-6L,
    .H31 = -8.061139723356947809770408e-7L,
    .H33 = 1.629935625823406842530149e-7L,
    .tanh_split = 4.69970703125L,
    .S48 = 0x1.8p48L,
    .S52 = 0x1.8p52L,
    .K32 = 0x1.8p32L,
};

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
