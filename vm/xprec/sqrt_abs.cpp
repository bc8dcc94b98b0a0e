// Absolute values and the square root of a long double.
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/sqrt_series.h"
#include "vm/xprec/xprec.h"
#include "vm/xprec/xprec_tables.h"

using namespace xprec_detail;

double xprec_fabs(double x) {
  uint64_t b;
  std::memcpy(&b, &x, 8);
  b &= ~(1ull << 63);
  std::memcpy(&x, &b, 8);
  return x;
}

long double* xprec_fabsl(long double* res, long double* x) {
  LdParts p = ld_parts(*x);
  if ((p.se & 0x7FFF) == 0x7FFF && p.mant != 0x8000000000000000ull) {
    // NaN (any encoding): the bytes with the sign cleared, payload kept.
    *res = ld_make(static_cast<uint16_t>(p.se & 0x7FFF), p.mant);
    return res;
  }
  *res = *x * ((p.se & 0x8000) ? -1.0L : 1.0L);
  return res;
}

// Table seed 1/sqrt(v) to 2^-10, one correction factor (1 + d)^(-1/2) by a
// degree-7 binomial series, and an exact Dekker split of v for the final sum.
long double* xprec_sqrtl(long double* res, long double* x) {
  const long double v0 = *x;
  LdParts p = ld_parts(v0);
  uint32_t ef = p.se & 0x7FFF;
  if (ef == 0x7FFF) {
    *res = v0 + rt(__builtin_infl());
    return res;
  }
  if (ef == 0 && p.mant == 0) {
    *res = v0;
    return res;
  }
  if (p.se & 0x8000) {
    *res = default_nan();
    return res;
  }
  int e;
  long double m;
  if (ef == 0) {
    long double scaled = v0 * 0x1p200L;
    LdParts q = ld_parts(scaled);
    e = static_cast<int>(q.se & 0x7FFF) - 16583;
    m = ld_make(16383, q.mant);
  } else {
    e = static_cast<int>(ef) - 16383;
    m = ld_make(16383, p.mant);
  }
  int par = e & 1;
  long double v = par ? m * 2.0L : m;
  // 256 (m - 1) rounded to an integer, from the low bits of m + (2^55 + 1).
  const long double shifter = ld_make(0x4036, 0x8000000000000100ull);
  long double sum = m + shifter;
  int j = static_cast<int>(ld_parts(sum).mant & 0x1FF);
  long double t = sqrt_seed[256 * par + j];
  long double c = 4194305.0L * v;
  long double vh = c - (c - v);
  long double vl = v - vh;
  long double d = v * (t * t) - 1.0L;
  namespace sc = sqrt_coefficients;
  long double poly = sc::c1 + d * (sc::c2 + d * (sc::c3 + d * (sc::c4 + d * (sc::c5 + d * (sc::c6 + d * sc::c7)))));
  long double s = vh + (vl + v * (d * poly));
  *res = (t * s) * ld_make(static_cast<uint16_t>((e - par) / 2 + 16383), 0x8000000000000000ull);
  return res;
}
