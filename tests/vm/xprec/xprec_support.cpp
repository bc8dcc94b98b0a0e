/*
 * Builds, draws and measures 80-bit long doubles for the tests. A sweep seeds one generator, puts
 * both edges of each band and then the random draws through ulp_error, and keeps the worst error
 * with its argument. The error comes from running the routine on a copy and comparing with an MPFR
 * value of 128 bits. Equal seed, bands and count give equal arguments.
 */
#include "xprec_support.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstdio>

#include "ulp.h"

namespace xprec_test {

long double ld_from_bits(uint16_t se, uint64_t mant) {
  long double v = 0.0L;
  std::memcpy(&v, &mant, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &se, 2);
  return v;
}
uint16_t ld_se(long double v) {
  uint16_t se;
  std::memcpy(&se, reinterpret_cast<const char*>(&v) + 8, 2);
  return se;
}
uint64_t ld_mant(long double v) {
  uint64_t m;
  std::memcpy(&m, &v, 8);
  return m;
}
bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }
long double next_up(long double v) { return std::nextafter(v, INFINITY); }
long double next_down(long double v) { return std::nextafter(v, -INFINITY); }

double ulp_error_value(long double computed, MpfrUnary ref, long double x) {
  mpfr_t a, r;
  // 64 bits hold any long double significand, so the reference sees exactly the routine's
  // argument.
  mpfr_init2(a, 64);
  mpfr_init2(r, 128);
  mpfr_set_ld(a, x, MPFR_RNDN);
  ref(r, a, MPFR_RNDN);
  double e = qor_test::ulp_error_extended(computed, r);
  mpfr_clear(a);
  mpfr_clear(r);
  return e;
}

double ulp_error(LdRoutine f, MpfrUnary ref, long double x) { return ulp_error_value(call(f, x), ref, x); }

std::string Sweep::describe() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "max %.3f ulp at %.21Lg", max_error, worst);
  return buf;
}

long double draw(std::mt19937_64& rng, const Band& band) {
  long double u = static_cast<long double>(rng() | 1) * 0x1p-64L;  // (0, 1) with 64 random bits
  long double x;
  if (band.log_uniform) {
    long double l = std::log(band.lo), h = std::log(band.hi);
    x = std::exp(l + (h - l) * u);
    // Fill the low significand bits as well.
    uint64_t m = ld_mant(x) ^ (rng() & 0x7FF);
    x = ld_from_bits(ld_se(x), m);
  } else {
    x = band.lo + (band.hi - band.lo) * u;
  }
  // Rounding in log and exp, or the changed low bits, can push x just outside the band, so it is
  // pulled back into [lo, hi).
  if (x < band.lo) x = band.lo;
  if (x >= band.hi) x = next_down(band.hi);
  if (band.symmetric && (rng() & 1)) x = -x;
  return x;
}

Sweep sweep(LdRoutine f, MpfrUnary ref, const std::vector<Band>& bands, int count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  Sweep s;
  auto take = [&](long double x) {
    double e = ulp_error(f, ref, x);
    // A NaN error is stored as well and then stays, because no later number compares greater than
    // NaN.
    if (e > s.max_error || e != e) {
      s.max_error = e;
      s.worst = x;
    }
  };
  for (const Band& b : bands) {
    take(b.lo);
    take(next_down(b.hi));
    if (b.symmetric) {
      take(-b.lo);
      take(-next_down(b.hi));
    }
    for (int i = 0; i < count; ++i) take(draw(rng, b));
  }
  return s;
}

uint16_t read_x87_cw() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void load_x87_cw(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }
uint32_t read_mxcsr() { return _mm_getcsr(); }

}  // namespace xprec_test
