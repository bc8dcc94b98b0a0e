// Long-double hyperbolic cosine, sine, both at once, and tangent: short
// polynomials for small arguments, long polynomials up to 0.5, and e^|x| from
// the exponential's table method above.
#include <initializer_list>

#include "vm/xprec/exp_log_common.h"
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/xprec.h"

using namespace xprec_detail;

namespace {

constexpr long double overflow_bound = 11357.21655347470389418873537579L;
constexpr long double path_q = 26.166015625L;

constexpr long double c2a = 0.5000000000007579122334074L;
constexpr long double c4b = 0.04166666728754838663000655L, c2b = 0.4999999999999999158117013L;
constexpr long double c8c = 2.480242829638454802120829e-5L, c6c = 0.001388888887908476405765501L,
                      c4c = 0.04166666666666720867062646L, c2c = 0.4999999999999999998644747L;
constexpr long double C4h = 21845.0L / 524288.0L, C4l = 6.357828776041686388375763e-7L;
constexpr long double C6 = 0.001388888888888888838238672L, C8 = 2.480158730158802198881798e-5L,
                      C10 = 2.755731922336331287120899e-7L, C12 = 2.087675732281599232506322e-9L,
                      C14 = 1.147063588660602927558532e-11L, C16 = 4.799508677011206156919342e-14L;
constexpr long double s3a = 0.1666666666672729964633311L;
constexpr long double s5b = 0.008333333688122891882746573L, s3b = 0.1666666666666664742252986L;
constexpr long double s9c = 2.755793085409201420160881e-6L, s7c = 1.984126983604349119021508e-4L,
                      s5c = 0.008333333333333351561030607L, s3c = 0.1666666666666666666711842L;
constexpr long double S3h = 21845.0L / 131072.0L, S3l = 2.543131510416666652053143e-6L;
constexpr long double S5 = 0.008333333333333333333728615L, S7 = 1.984126984126984010649025e-4L,
                      S9 = 2.755731922398711990015506e-6L, S11 = 2.505210838463525107324696e-8L,
                      S13 = 1.605904417340941811796851e-10L, S15 = 7.647076459945971527542371e-13L,
                      S17 = 2.824308421778545444163715e-15L;
constexpr long double h3a = -0.3333333333309080141195705L;
constexpr long double h5b = 0.1333333273019111410993050L, h3b = -0.3333333333333331288618386L;
constexpr long double h9c = 0.02186779808983857552144581L, h7c = -0.05396825384508882367425031L,
                      h5c = 0.1333333333333290777648157L, h3c = -0.3333333333333333332610532L;
constexpr long double H3h = -1365.0L / 4096.0L, H3l = -8.138020833333333210469440e-5L;
constexpr long double H5h = 273.0L / 2048.0L, H5l = 3.255208333333317213061091e-5L;
constexpr long double H[] = {
    -0.05396825396825395851371321L,  0.02186948853615484286773180L,  -0.008863235529893086583102710L,
    0.003592128036404985976087824L,  -0.001455834384735795538661553L, 5.900274163752692477711496e-4L,
    -2.391289118027219731819683e-4L, 9.691407843368494208898570e-5L,  -3.927180996033161163452958e-5L,
    1.589369987598042247139607e-5L,  -6.377442309057293669106314e-6L, 2.452380698847531998364894e-6L,
    -8.061139723356947809770408e-7L, 1.629935625823406842530149e-7L};  // H7 .. H33

// cosh a - 1 - a^2/2 over a^4 would lose the head; these give the parts
// beyond 1 directly: cosh a = 1 + s (1/2 + s (C4 + s (C6 + ...))).
long double cosh_medium(long double a) {
  long double s = a * a;
  long double p = C16;
  for (long double c : {C14, C12, C10, C8, C6}) p = p * s + c;
  p = (p * s + C4l) + C4h;
  long double t = s * (0.5L + s * p);
  return 1.0L + t;
}
long double sinh_medium(long double a) {
  long double s = a * a;
  long double p = S17;
  for (long double c : {S15, S13, S11, S9, S7, S5}) p = p * s + c;
  p = (p * s + S3l) + S3h;
  return a + a * (s * p);
}

// e^a / 2 for 0.5 <= a <= the overflow bound, and e^-a / 2 where it matters.
void half_exps(long double a, long double* plus, long double* minus) {
  int m;
  long double v = exp_table_value(a, &m);
  // Two exact scalings, so that e^a/2 just below the overflow threshold stays finite.
  *plus = (v * ld_make(static_cast<uint16_t>(m - 1 - 8192 + 16383), 0x8000000000000000ull)) * 0x1p8192L;
  *minus = a < path_q ? 0.25L / *plus : 0.0L;
}

long double small_cosh(long double x, uint32_t e) {
  long double a = x * (ld_sign(x) ? -1.0L : 1.0L);
  if (e < 16308) return 1.0L + a;
  if (e < 16365) return x * (c2a * x) + 1.0L;
  long double s = x * x;
  if (e < 16372) return s * (c4b * s + c2b) + 1.0L;
  long double w = s * s;
  return (1.0L + (c8c * w + c4c) * w) + (c6c * w + c2c) * s;
}
long double small_sinh(long double x, uint32_t e, uint64_t mant) {
  if (e == 0 && mant == 0) return x;
  if (e < 16308) {
    if (e == 0) signal_underflow_ld();
    return (x + two75 * x) * two_m75;
  }
  long double s = x * x;
  if (e < 16366) return x + ((s3a * x) * x) * x;
  if (e < 16373) return x + ((s5b * s + s3b) * s) * x;
  long double w = s * s;
  return x + ((((s9c * w + s5c) * w) + s * (s7c * w + s3c)) * x);
}

}  // namespace

long double* xprec_coshl(long double* res, long double* xp) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  const long double sigma = (bits.se & 0x8000) ? -1.0L : 1.0L;
  if (e == 0x7FFF) {
    *res = x * sigma;
    return res;
  }
  if (e < 16378) {
    *res = small_cosh(x, e);
    return res;
  }
  long double a = x * sigma;
  if (a > overflow_bound) {
    *res = rt(huge_ld) * rt(huge_ld);
    return res;
  }
  *xp = a;
  if (a < 0.5L) {
    *res = cosh_medium(a);
    return res;
  }
  long double p, m;
  half_exps(a, &p, &m);
  *res = p + m;
  return res;
}

long double* xprec_sinhl(long double* res, long double* xp) {
  const long double x = *xp;
  LdParts bits = ld_parts(x);
  uint32_t e = bits.se & 0x7FFF;
  const long double sigma = (bits.se & 0x8000) ? -1.0L : 1.0L;
  if (e == 0x7FFF) {
    std::memcpy(res, xp, 10);
    return res;
  }
  if (e < 16378) {
    *res = small_sinh(x, e, bits.mant);
    return res;
  }
  long double a = x * sigma;
  if (a > overflow_bound) {
    *res = rt(huge_ld) * (sigma * rt(huge_ld));
    return res;
  }
  *xp = a;
  if (a < 0.5L) {
    *res = sigma * sinh_medium(a);
    return res;
  }
  long double p, m;
  half_exps(a, &p, &m);
  *res = sigma * (p - m);
  return res;
}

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
  if (e < 16378) {
    long double s = small_sinh(x, e, bits.mant), c = small_cosh(x, e);
    *sinh_out = s;
    *cosh_out = c;
    return;
  }
  long double a = x * sigma;
  if (a > overflow_bound) {
    long double h = rt(huge_ld) * (sigma * rt(huge_ld));
    *sinh_out = h;
    *cosh_out = h * sigma;
    return;
  }
  if (a < 0.5L) {
    long double s = sigma * sinh_medium(a), c = cosh_medium(a);
    *sinh_out = s;
    *cosh_out = c;
    return;
  }
  *xp = a;
  long double p, m;
  half_exps(a, &p, &m);
  *sinh_out = sigma * (p - m);
  *cosh_out = p + m;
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
  long double s = x * x;
  if (e < 16365) {
    *res = x + ((h3a * x) * x) * x;
    return res;
  }
  if (e < 16371) {
    *res = x + ((s * (h5b * s + h3b)) * x);
    return res;
  }
  if (e < 16376) {
    long double w = s * s;
    *res = x + ((((h9c * w + h5c) * w) + (h7c * w + h3c) * s) * x);
    return res;
  }
  long double a = x * sigma;
  if (a < 0.5L) {
    *xp = a;
    long double p = H[13];
    for (int k = 12; k >= 0; --k) p = p * s + H[k];
    p = (p * s + H5l) + H5h;
    p = (p * s + H3l) + H3h;
    *res = sigma * (a + a * (s * p));
    return res;
  }
  if (a >= 32.0L) {
    *res = sigma - sigma * rt(tiny_ld);
    return res;
  }
  // tanh a = (e^(2a) - 1)/(e^(2a) + 1); e^(2a) >= e, so neither sum cancels.
  int m;
  long double v = exp_table_value(2.0L * a, &m);
  long double big = v * ld_pow2(m);
  *res = a >= 4.69970703125L ? sigma - (2.0L * sigma) / (big + 1.0L) : sigma * ((big - 1.0L) / (big + 1.0L));
  return res;
}
