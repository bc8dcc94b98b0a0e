// The scalar routines of the double normal distribution function Phi and of
// erfc: every double argument to about half an ulp, subnormal results
// included; the kernels hand them only their special elements.
//
// For y = |x| a degree-15 polynomial in u = y - x0, from the set picked by
// the binary exponent of (1 + y)^4, gives Q(y) = Phi(-y) (erfc(y)) directly
// for small y and the scaled tail g(y) = Phi(-y) e^(y^2/2) (erfc(y) e^(y^2))
// beyond; its six low coefficients are double-double, and the product with
// e^(-x^2/2) (e^(-x^2)) is carried as head and tail, the exponential from
// 2^(j/64) pairs and a degree-6 polynomial. The sign of x picks Q or 1 - Q
// (erfc: 2 - erfc(|x|)). Heads are Dekker splits (26 bits).
#include <cstdint>

#include "qor_vm.h"
#include "vm/core/lanes/raise.h"
#include "vm/kernels/special/cdfnorm_erfc_core_tables.h"
#include "vm/kernels/special/special.h"
#include "vm/kernels/special/special_lanes.h"

namespace {

using qor_vm::lanes::bits;
using qor_vm::lanes::from_bits;
namespace tables = qor_vm::special_tables;

struct CoreConstants {
  double splitter;                // 2^27 + 1
  double inv_ln2_64;              // 64/ln 2
  double ln2_64_hi, ln2_64_lo;    // ln 2/64, the head with 17 trailing zero bits
  double shifter;                 // 1.5 2^52
  double two_m200, two_200_bias;  // 2^-200; exponent offset of the rescaled scale
  // e^rho - 1 - rho = e2 rho^2 + ... + e6 rho^6, rho the remainder of the
  // reduction by multiples of ln 2/64 (about |rho| <= ln 2/128).
  double e2, e3, e4, e5, e6;
};

constexpr CoreConstants k{
    .splitter = 134217729.0,
    .inv_ln2_64 = 92.332482616893657,
    .ln2_64_hi = 0.010830424696223417,
    .ln2_64_lo = 2.5728046223276691e-14,
    .shifter = 6755399441055744.0,
    .two_m200 = 0x1p-200,
    .two_200_bias = 200.0,
    .e2 = 0.5,
    .e3 = 0.16666666666657881,
    .e4 = 0.041666666666770519,
    .e5 = 0.0083333419951404971,
    .e6 = 0.0013888870459233254,
};

// m, the smallest normal plus one ulp: 1 - m and 2 - m round to 1 and 2 with
// the inexact flag, m m underflows to +0; read at run time so that the flags
// are raised.
volatile double g_m = 2.2250738585072019e-308;

// One function: Phi or erfc.
struct Function {
  const double* sets;
  int32_t last_set;
  double half_or_one;    // Phi(0), erfc(0)
  double factor;         // -1/2 for Phi (e^(-x^2/2)), -1 for erfc
  double complement;     // 1 for Phi (1 - Q), 2 for erfc (2 - erfc(|x|))
  bool direct_negative;  // Phi takes Q directly for x < 0, erfc for x > 0
  double saturate;       // Phi: above it 1; erfc: at or below it 2
  double underflow;      // Phi: below it +0; erfc: at or above it +0
  double subnormal;      // the result is subnormal past it
  double deep;           // the subnormal result rounds once past it
};

constexpr Function kPhi{tables::cdfnorm_core_sets,
                        21,
                        0.5,
                        -0.5,
                        1.0,
                        true,
                        8.2923610758135951,
                        -38.485408335567335,
                        -37.519379347144501,
                        -37.740265439842659};
constexpr Function kErfc{tables::erfc_core_sets,
                         19,
                         1.0,
                         -1.0,
                         2.0,
                         false,
                         -5.8635847487551676,
                         27.226017111108366,
                         26.543258454250982,
                         26.699372268345602};

// v, having raised underflow where it is below the smallest normal: such a
// result is tiny and inexact, and the arithmetic that gave it need not have
// rounded (a product by a power of two that lands exactly on a subnormal).
inline double tiny_checked(double v) {
  if (__builtin_expect(__builtin_fabs(v) < 0x1p-1022, 0)) qor_vm::kernels::raise_underflow();
  return v;
}

inline double head(double v) {
  const double t = v * k.splitter;
  return t - (t - v);
}

inline double power_of_two(int32_t exponent_field) {
  return from_bits(static_cast<uint64_t>(exponent_field) << 52);
}

int32_t core(const Function& f, double x, double* res) {
  const uint64_t b = bits(x);
  const uint32_t e = static_cast<uint32_t>(b >> 52) & 0x7FFu;
  const bool negative = (b >> 63) != 0;
  if (e == 0x7FF) {
    if ((b & uint64_t{0x000FFFFFFFFFFFFF}) != 0) {
      *res = x * x;
    } else if (f.direct_negative) {
      *res = negative ? 0.0 : 1.0;
    } else {
      *res = negative ? 2.0 : 0.0;
    }
    return 0;
  }
  if (e < 953) {
    *res = f.half_or_one + x;
    return 0;
  }
  if (f.direct_negative ? x > f.saturate : x <= f.saturate) {
    *res = f.complement - g_m;
    return 0;
  }
  if (f.direct_negative ? x < f.underflow : x >= f.underflow) {
    *res = g_m * g_m;
    return ZAM_STATUS_UNDERFLOW;
  }
  const double y = from_bits(b & uint64_t{0x7FFFFFFFFFFFFFFF});
  double t = y + 1.0;
  t = t * t;
  t = t * t;
  int32_t set = static_cast<int32_t>(bits(t) >> 52) - 1023;
  if (set > f.last_set) set = f.last_set;
  const double* S = f.sets + 23 * set;
  // u = y - x0 as a pair.
  const double uh = S[0] + y;
  const double delta = y - uh;
  const double ul = (delta + S[0]) + (y - (uh + delta));
  // The high coefficients in plain double, the low ones in double-double.
  double p = S[22];
  for (int32_t i = 21; i >= 13; --i) p = p * uh + S[i];
  p = p * uh;
  const double a = head(uh);
  const double bb = (uh - a) + ul;
  double s = p + S[11];
  const double eps = p + (S[11] - s);
  double H = head(s);
  double L = (s - H) + (eps + S[12]);
  for (int32_t i = 9; i >= 3; i -= 2) {
    const double mu = H * a;
    const double tau = L * a + (L * bb + H * bb);
    s = mu + S[i];
    const double next_H = head(s);
    L = ((((mu + (S[i] - s)) + tau) + S[i + 1]) + (s - next_H));
    H = next_H;
  }
  const double mu = H * a;
  const double tau = L * a + (L * bb + H * bb);
  s = mu + S[1];
  const double lambda = ((mu + (S[1] - s)) + tau) + S[2];
  double hi = lambda + s;
  double lo = lambda + (s - hi);
  double sigma = 1.0;
  int32_t K = 0;
  if (set >= 6) {
    // The tail times e^(f x^2): x^2 f = A + B exactly, A a product of heads.
    const double xh = head(x);
    const double xl = x - xh;
    const double A = (xh * xh) * f.factor;
    const double B = ((xl * xl + xl * xh) + xl * xh) * f.factor;
    const double v = k.inv_ln2_64 * A + k.shifter;
    const double N = v - k.shifter;
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(bits(v)));
    const int32_t j = n & 63;
    K = n >> 6;
    const double r1 = A - N * k.ln2_64_hi;
    const double r2 = (0.0 - N) * k.ln2_64_lo;
    const double r = r1 + r2;
    const double rho = B + r;
    const double e1 = (r2 + (r1 - r)) + (r1 - (r + (r1 - r)));
    const double e2 = (B + (r - rho)) + (r - (rho + (r - rho)));
    const double poly =
        (((((k.e6 * rho + k.e5) * rho + k.e4) * rho + k.e3) * rho + k.e2) * rho) * rho;
    const double q = rho + poly;
    const double qh = head(q);
    const double ql = ((q - qh) + (rho + (poly - q))) + (e2 + e1);
    const double Th = tables::exp64_pairs[2 * j];
    const double Tl = tables::exp64_pairs[2 * j + 1];
    const double m = Th * qh;
    const double Eh = Th + m;
    const double El =
        ((ql * Tl + ql * Th) + qh * Tl) + ((((m - Eh) + Th) + (m - (Eh + (m - Eh)))) + Tl);
    const double Ea = head(Eh);
    const double Eb = (Eh - Ea) + El;
    const double Pa = head(hi);
    const double Pb = lo + (hi - Pa);
    hi = Ea * Pa;
    lo = Pb * Ea + (Pb * Eb + Eb * Pa);
    sigma = power_of_two(K + 1023);
  }
  if (negative == f.direct_negative) {
    const bool subnormal = f.direct_negative ? x < f.subnormal : x >= f.subnormal;
    if (!subnormal) {
      *res = tiny_checked((lo + hi) * sigma);
      return 0;
    }
    // Scaled up by 2^200 and rounded once into the subnormal range.
    const double scale = power_of_two(K + 1023 + 200);
    const double hs = hi * scale;
    const double ls = lo * scale;
    const bool deep = f.direct_negative ? x < f.deep : x > f.deep;
    if (deep) {
      const double w = (ls + hs) * k.two_m200;
      *res = tiny_checked(w + w * w);
    } else {
      const double sum = ls + hs;
      const double err = ls + (hs - sum);
      const double sh = head(sum);
      *res = tiny_checked(sh * k.two_m200 + ((sum - sh) + err) * k.two_m200);
    }
    return 0;
  }
  // The complement: 1 - (hi + lo) (erfc: 2 - ...), compensated.
  hi = hi * sigma;
  lo = lo * sigma;
  const double c = f.complement;
  const double s1 = c + (-hi);
  const double e1 = (-hi) + (c - s1);
  const double s2 = (-lo) + s1;
  const double d = s1 - s2;
  *res = s2 + ((((-lo) + d) + (s1 - (s2 + d))) + e1);
  return 0;
}

}  // namespace

extern "C" int32_t qor_zam_kernel_dCdfNorm_callout(const double* x, double* res) {
  return core(kPhi, *x, res);
}

extern "C" int32_t qor_zam_kernel_dErfc_callout(const double* x, double* res) {
  return core(kErfc, *x, res);
}
