// Long-double sine and cosine: short polynomials below 2^-5, above that a
// reduction modulo pi/4 and a degree-9 polynomial in r^2 with split leading
// coefficients, chosen and signed by the octant.
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/trig_reduce.h"
#include "vm/xprec/xprec.h"

using namespace xprec_detail;

namespace {

using namespace sincos_coefficients;

// With t = split_v v, (v + t) - t rounds v to at most 12 significant bits. For v in [1, 1.3), t
// lies in [2^52, 2^53), where neighbours are 2^-11 apart, so v comes back as a multiple of 2^-11.
constexpr long double split_v = 0x1.8p52L;  // reduced argument
constexpr long double split_w = 0x1.8p53L;  // polynomial value
constexpr long double split_u = 0x1.8p32L;

// hi + lo is the reduced argument with extra precision and r is that sum rounded. hi must stay
// short, since powers() and sine_value() rely on products of it being exact.
struct Reduced {
  uint32_t n;
  long double hi, lo, r;
};

// Expects a finite, non-negative ax; the sign of x is applied later through sigma.
Reduced reduce(long double ax) {
  Reduced out;
  if (ax < 0x1p30L) {
    MediumReduced m = reduce_medium(ax, split_u, split_v);
    // Below pi/4 reduce_medium returns without filling hi, lo and r, so the split is made here.
    if (!m.reduced) {
      long double t = split_v * ax;
      out.n = 0;
      out.hi = (ax + t) - t;
      out.lo = ax - out.hi;
      out.r = ax;
      return out;
    }
    out.n = m.n;
    out.hi = m.hi;
    out.lo = m.lo;
    out.r = m.r;
    return out;
  }
  // xprec_reduce_pio4l overwrites its argument, hence the copy.
  long double tmp = ax;
  double parts[2];
  out.n = static_cast<uint32_t>(xprec_reduce_pio4l(&tmp, 0, parts));
  long double p0 = parts[0];
  long double t = split_v * p0;
  // parts[0] is a full double, too long to be the head, so it is split again and its remainder
  // joins parts[1].
  out.hi = (p0 + t) - t;
  out.lo = (p0 - out.hi) + parts[1];
  out.r = out.hi + out.lo;
  return out;
}

struct Powers {
  long double t3, t4, z, t8, t9, w;
};

// Splits r^2 into t4 + t3 and r^4 into t9 + t8. t3 = hi lo + lo r is 2 hi lo + lo^2, and t8 = t3
// (t4 + z) is the same step once more. With hi at 12 bits, t4 takes at most 24 and t9 at most 48,
// so both are exact.
Powers powers(const Reduced& red) {
  Powers p;
  p.t3 = red.hi * red.lo + red.lo * red.r;
  p.t4 = red.hi * red.hi;
  p.z = p.t3 + p.t4;
  p.t8 = p.t3 * p.t4 + p.t3 * p.z;
  p.t9 = p.t4 * p.t4;
  p.w = p.t8 + p.t9;
  return p;
}

// sin r given the polynomial part e_plus_o (E + O) of everything beyond the
// two split leading terms.
long double sine_value(const Reduced& red, const Powers& p, long double eo_sum, long double sigma) {
  long double h = S5h * p.t9 + S3h * p.t4;
  long double l = (eo_sum + S5h * p.t8) + S3h * p.t3;
  long double pp = h + l;
  long double ph = (pp + split_w * pp) - split_w * pp;
  long double pl = (h - ph) + l;
  long double u = red.hi * ph;
  long double v = red.hi + u;
  long double q = ((((red.r * pl) + red.lo * ph) + red.lo) + (u + (red.hi - v)));
  return v * sigma + q * sigma;
}

long double cosine_value(const Powers& p, long double eo_sum, long double sigma) {
  long double h = C4h * p.t9 + C2h * p.t4;
  long double l = (eo_sum + C4h * p.t8) + C2h * p.t3;
  long double qq = h + l;
  long double qh = (qq + split_w * qq) - split_w * qq;
  long double ql = l + (h - qh);
  long double g = 1.0L + qh;
  return ((qh + (1.0L - g)) + ql) * sigma + g * sigma;
}

// Two chains in w = r^4 take alternate coefficients. S3l and S5l are what is left after S3h and
// S5h: -0.1666259765625 - 0.0000406901... gives -1/6. The heads are added in sine_value.
long double sine_terms_pair(const Powers& p) {
  long double e = ((((S19 * p.w + S15) * p.w + S11) * p.w + S7) * p.w + S3l) * p.z;
  long double o = p.w * (((S17 * p.w + S13) * p.w + S9) * p.w + S5l);
  return e + o;
}
long double cosine_terms_pair(const Powers& p) {
  long double e = ((((C18 * p.w + C14) * p.w + C10) * p.w + C6) * p.w + C2l) * p.z;
  long double o = p.w * (((C16 * p.w + C12) * p.w + C8) * p.w + C4l);
  return e + o;
}
// The same polynomial as sine_terms_pair in a single chain; the two can round differently in the
// last bits.
long double sine_terms_horner(const Powers& p) {
  long double z = p.z;
  return ((((((((S19 * z + S17) * z + S15) * z + S13) * z + S11) * z + S9) * z + S7) * z + S5l) * z + S3l) * z;
}
long double cosine_terms_horner(const Powers& p) {
  long double z = p.z;
  return z * ((((((((C18 * z + C16) * z + C14) * z + C12) * z + C10) * z + C8) * z + C6) * z + C4l) * z + C2l);
}

inline long double abs_by_sign(long double x) { return x * (ld_sign(x) ? -1.0L : 1.0L); }

// Zero returns itself, keeping its sign. Below 2^-75 the result is x (1 - 2^-75), which rounds to
// x in round-to-nearest but raises inexact and lets directed rounding see that |sin x| < |x|.
long double small_sine(long double x, uint32_t e, bool horner) {
  if (e == 0) {
    if (ld_parts(x).mant == 0) return x;
    signal_underflow_ld();
    return (two75 * x - x) * two_m75;
  }
  if (e < 16308) return (two75 * x - x) * two_m75;
  long double s = x * x;
  if (e < 16364) return x + ((s3a * x) * x) * x;
  if (e < 16372) return x + ((s5b * s + s3b) * s) * x;
  if (horner) return x + ((s * (((s9c * s + s7c) * s + s5c) * s + s3c)) * x);
  long double w = s * s;
  return x + (((s9c * w + s5c) * w + (s7c * w + s3c) * s) * x);
}

long double small_cosine(long double x, uint32_t e, bool horner) {
  if (e == 0 && ld_parts(x).mant == 0) return 1.0L;
  // The subtraction leaves 1 in round-to-nearest but raises inexact; rt() stops it being folded.
  // Zero is handled earlier because cos 0 is exact.
  if (e < 16308) return 1.0L - rt(tiny_ld);
  if (e < 16364) return (c2a * x) * x + 1.0L;
  long double s = x * x;
  if (e < 16372) return (c4b * s + c2b) * s + 1.0L;
  if (horner) return ((((c8c * s + c6c) * s + c4c) * s + c2c) * s) + 1.0L;
  long double w = s * s;
  return ((c8c * w + c4c) * w + (c6c * w + c2c) * s) + 1.0L;
}

// sin x (Cosine false) or cos x (Cosine true). Past the small arguments, x is
// reduced modulo pi/2; the quadrant gives the sign and whether the sine or
// the cosine of the reduced argument is the result.
template <bool Cosine>
long double sine_or_cosine(long double x) {
  uint32_t e = ld_exp(x);
  if (e < 16378) return Cosine ? small_cosine(x, e, false) : small_sine(x, e, false);
  if (e == 0x7FFF) return ld_parts(x).mant == 0x8000000000000000ull ? default_nan() : x * 1.0L;
  Reduced red = reduce(abs_by_sign(x));
  // m with its low bit cleared is k, so bit 1 marks an odd multiple of pi/2 and bit 2 a half turn.
  // For x = 2: n = 2, m = 3, r = 2 - pi/2, so sin x = cos r and cos x = -sin r.
  uint32_t m = red.n + 1;
  long double sigma;
  if constexpr (Cosine) {
    sigma = ((red.n + 3) & 4) ? -1.0L : 1.0L;
  } else {
    sigma = (ld_sign(x) != ((m & 4) != 0)) ? -1.0L : 1.0L;
  }
  Powers p = powers(red);
  const bool sine_of_reduced = ((m & 2) != 0) == Cosine;
  return sine_of_reduced ? sine_value(red, p, sine_terms_pair(p), sigma)
                         : cosine_value(p, cosine_terms_pair(p), sigma);
}

}  // namespace

long double* xprec_sinl(long double* res, long double* xp) {
  *res = sine_or_cosine<false>(*xp);
  return res;
}

long double* xprec_cosl(long double* res, long double* xp) {
  *res = sine_or_cosine<true>(*xp);
  return res;
}

// One reduction serves both results. x is copied and both values are formed from locals, so an
// output may share storage with *xp.
void xprec_sincosl(long double* xp, long double* sin_out, long double* cos_out) {
  const long double x = *xp;
  uint32_t e = ld_exp(x);
  if (e < 16378) {
    long double s = small_sine(x, e, true);
    long double c = small_cosine(x, e, true);
    *sin_out = s;
    *cos_out = c;
    return;
  }
  if (e == 0x7FFF) {
    long double v = ld_parts(x).mant == 0x8000000000000000ull ? default_nan() : x * 1.0L;
    *sin_out = v;
    *cos_out = v;
    return;
  }
  Reduced red = reduce(abs_by_sign(x));
  uint32_t m = red.n + 1;
  long double sigma_sin = (ld_sign(x) != ((m & 4) != 0)) ? -1.0L : 1.0L;
  long double sigma_cos = ((red.n + 3) & 4) ? -1.0L : 1.0L;
  Powers p = powers(red);
  long double se = sine_terms_horner(p), ce = cosine_terms_horner(p);
  // An odd quadrant swaps the two series, but each sigma stays with its output.
  if (m & 2) {
    *sin_out = cosine_value(p, ce, sigma_sin);
    *cos_out = sine_value(red, p, se, sigma_cos);
  } else {
    *sin_out = sine_value(red, p, se, sigma_sin);
    *cos_out = cosine_value(p, ce, sigma_cos);
  }
}
