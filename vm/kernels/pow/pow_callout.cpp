// Scalar x^y: the special cases of pow_special.h, then log2|x| as a
// double-double from three cascaded reciprocal tables, its product with y
// split exactly, and 2^(y*log2|x|) from 128 pairs of 2^(j/128) with a
// degree-5 series. Overflowing, underflowing and inexact results are formed
// by arithmetic on constants so that the processor raises its flags.
#include "vm/kernels/pow/pow_callout.h"

#include "qor_vm.h"
#include "vm/kernels/pow/pow_common.h"
#include "vm/kernels/pow/pow_lanes.h"
#include "vm/kernels/pow/pow_special.h"
#include "vm/kernels/pow/pow_tables.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::pow_tables;

// The values this routine shares with the lane formulas (pow_lanes.h) are
// taken from their record: lambda, the shifter, and the coefficients the two
// polynomials have in common.
struct PowCalloutConstants {
  double lambda = kPowC.lambda;  // log2(e) to 23 bits, 0x3FF7154740000000
  // p(u) = u*(c1 + u*(c2 + u*(c3 + u*c4))) ~ log2(1 + u/lambda) - u for
  // |u| < 2^-15: c1 carries the part of log2(e) that lambda drops.
  double c1 = 9.597935033233503e-08;
  double c2 = kPowC.c2;
  double c3 = 0.16015105075870564;
  double c4 = -0.08325619496470027;
  // q(r) = r*(e1 + r*(e2 + ...)) ~ 2^r - 1 for |r| <= 2^-8.
  double e1 = kPowC.e1;
  double e2 = 0.24022650695910072;
  double e3 = 0.05550410866482158;
  double e4 = kPowC.e4;
  double e5 = kPowC.e5;
  double shifter = kPowC.shifter;  // 1.5*2^45: rounds to a multiple of 1/128
  double split = 134217729.0;         // 2^27 + 1
  double two_200 = 1.6069380442589903e+60;
  double two_minus_200 = 6.223015277861142e-61;
  double big = 8.98846567431158e+307;    // 2^1023
  double tiny = 2.2250738585072014e-308;  // 2^-1022
};
constexpr PowCalloutConstants kPc;

inline void veltkamp(double v, double& hi, double& lo) {
  const double t = v * kPc.split;
  hi = t - (t - v);
  lo = v - hi;
}

double main_path(double x, double y, double s) {
  // log2|x| = k + G1 + G2 + G3 + log2(m*R/lambda) with m*R close to lambda.
  double a = from_bits(bits(x) & 0x7FFFFFFFFFFFFFFFull);
  int32_t kappa = 0;
  if (exponent_field(a) == 0) {
    a = a * kPc.two_200;
    kappa = -200;
  }
  const double m = with_exponent_field(a, 1023);
  const uint32_t f6 = static_cast<uint32_t>(bits(m) >> 46) & 63u;
  const uint32_t i1 = (f6 + 1) >> 1;
  const int32_t k = static_cast<int32_t>(exponent_field(a)) - 1023 + kappa + (i1 >= 16 ? 1 : 0);
  const double p1 = m * kPowR1[i1];
  const uint32_t i2 = ((high_word(p1) & 0xFC00u) + 0x400u) >> 11;
  const double p2 = p1 * kPowR2[i2];
  const uint32_t i3 = ((high_word(p2) & 0x0FF0u) + 0x10u) >> 5;
  const double P = p2 * kPowR3[i3];
  const double R = (kPowR1[i1] * kPowR2[i2]) * kPowR3[i3];
  const double d = P - kPc.lambda;
  double mh, ml, rh, rl;
  veltkamp(m, mh, ml);
  veltkamp(R, rh, rl);
  const double err = (((mh * rh - P) + rh * ml) + mh * rl) + ml * rl;
  const double L = ((static_cast<double>(k) + kPowG1[i1].hi) + kPowG2[i2].hi) + kPowG3[i3].hi;
  const double T = L + d;
  const double t_lo = (L - T) + d;

  // |y*log2|x|| at least 2048, or below 2^-60, decided on the exponents.
  const uint32_t ey = exponent_field(y);
  const uint32_t et = exponent_field(T);
  if (ey + et >= 2057) {
    const bool same_sign = ((bits(y) ^ bits(T)) >> 63) == 0;
    const double v = same_sign ? kPc.big : kPc.tiny;
    return s * pinned::mul(v, v);
  }
  if (ey + et <= 1984) return pinned::add(1.0, kPc.tiny) * s;

  const double u = d + err;
  const double p = u * (kPc.c1 + u * (kPc.c2 + u * (kPc.c3 + u * kPc.c4)));
  const double lo = (kPowG1[i1].lo + (kPowG2[i2].lo + kPowG3[i3].lo)) + (err + t_lo);
  const double S = T + p;
  const double s_lo = (T - S) + p;
  const double V = S + lo;
  const double v_lo = ((S - V) + lo) + s_lo;

  // y*log2|x| = N/128 + rho, the product of split parts.
  double vh, vl, yh, yl;
  veltkamp(V, vh, vl);
  veltkamp(y, yh, yl);
  const double W = yh * vh + kPc.shifter;
  const int32_t N = static_cast<int32_t>(static_cast<uint32_t>(bits(W)));
  const double rho = (yh * vh - (W - kPc.shifter)) + (((yh * vl + vl * yl) + vh * yl) + v_lo * y);

  const uint32_t j = static_cast<uint32_t>(N) & 127u;
  const int32_t M = N >> 7;
  const double q = rho * (kPc.e1 + rho * (kPc.e2 + rho * (kPc.e3 + rho * (kPc.e4 + rho * kPc.e5))));
  const double zr = q * kExp2Pairs[j].hi + kExp2Pairs[j].lo;
  const double Z = kExp2Pairs[j].hi + zr;

  const int32_t Q = static_cast<int32_t>(exponent_field(Z)) - 1023 + M;
  if (Q >= 1024) return product_in_place(kPc.big, kPc.big) * s;
  if (Q >= -1022) return with_exponent_field(Z, static_cast<uint32_t>(Q + 1023)) * s;
  const double tiny2 = product_in_place(kPc.tiny, kPc.tiny);
  if (Q >= -1032) {
    // Subnormal result rounded once: the head product is exact.
    const double F = power_of_two_field(static_cast<uint32_t>(M + 1223));
    const double z_lo = (kExp2Pairs[j].hi - Z) + zr;
    double zh, zl;
    veltkamp(Z, zh, zl);
    const double g = s * kPc.two_minus_200;
    // Under flush-to-zero the products are flushed to zeros of the sign of s
    // and tiny2 is +0: the sign bit of s is set back, as in the band below.
    const double result = ((zh * F) * g + ((zl + z_lo) * F) * g) + tiny2;
    return from_bits(bits(result) | (bits(s) & 0x8000000000000000ull));
  }
  if (Q >= -1084) {
    // From Q = -1076 down the product can round to -0 (s = -1), which the
    // +0 of tiny2 would turn into +0: the sign bit of s is set back, so that
    // a negative base with an odd exponent gives -0, as below this band. A
    // result that is not zero already has the sign of s (in both bands).
    const double F = power_of_two_field(static_cast<uint32_t>(M + 1223));
    const double result = (s * kPc.two_minus_200) * (Z * F) + tiny2;
    return from_bits(bits(result) | (bits(s) & 0x8000000000000000ull));
  }
  return s * tiny2;
}

}  // namespace

extern "C" int32_t qor_zam_kernel_dPow_callout(const double* px, const double* py, double* r) {
  const double x = *px;
  const double y = *py;
  const PowSpecial<double> special = pow_special_cases(x, y);
  if (special.decided) {
    *r = special.value;
    return special.status;
  }
  *r = main_path(x, y, special.sign);
  return 0;
}

extern "C" int32_t qor_zam_kernel_dPowx_LA_callout(const double* x, const double* y, double* r)
    __attribute__((alias("qor_zam_kernel_dPow_callout")));
extern "C" int32_t qor_zam_kernel_dPowx_HA_callout(const double* x, const double* y, double* r)
    __attribute__((alias("qor_zam_kernel_dPow_callout")));
extern "C" int32_t qor_zam_kernel_dPowx_EP_callout(const double* x, const double* y, double* r)
    __attribute__((alias("qor_zam_kernel_dPow_callout")));
