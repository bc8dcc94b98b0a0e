// Complex double square root r[i] = sqrt(a[i]), the principal root, one
// element at a time without division: the squared modulus as a double-double,
// then sqrt((|z| + |x|)/2) and |y|/(2 sqrt(...)) from refined
// reciprocal-square-root seeds. Scaling by powers of two keeps every
// intermediate normal: both parts in [2^-459, 2^511) go straight through,
// smaller or larger ones are scaled by 2^620 or 2^-514; a part more than 58
// binades below the other is treated apart (the real part dominates, or the
// half-modulus path when the imaginary one does), as are zero, infinite and
// NaN parts. One kernel in all three slots, under the caller's SSE settings
// and x87 word; nothing is reported.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_d/complex_d.h"

namespace {

using namespace qor_vm::complex_d;

// ---- Pieces -----------------------------------------------------------------------------------------
inline double split(double v) { return from_bits(bits(v) & 0xFFFFFFFFF8000000ull); }
inline double with_sign_of(double v, double y) {
  return from_bits((bits(v) & kMagnitudeMask) | (bits(y) & 0x8000000000000000ull));
}
inline int32_t word(double v) { return static_cast<int32_t>(bits(v) >> 32); }

// About 1/sqrt(v) to 12 bits, for a positive normal v: the float estimate of
// its upper fraction bits under an exponent chosen by the parity of v's,
// moved back onto v's exponent in the upper word; the lower word is zero.
inline double seed(double v) {
  const uint32_t low = static_cast<uint32_t>(bits(v) >> 29);
  const uint32_t f = ((low & 0x00FFFFFFu) ^ 0x00800000u) + 0x3F800000u;
  float fv;
  __builtin_memcpy(&fv, &f, 4);
  const float g = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(fv)));
  uint32_t gb;
  __builtin_memcpy(&gb, &g, 4);
  const uint32_t hv = static_cast<uint32_t>(bits(v) >> 32);
  const uint32_t upper = (gb >> 3) + 0x57F00000u - (((hv - 0x00100000u) & 0xFFE00000u) >> 1);
  return from_bits(static_cast<uint64_t>(upper) << 32);
}

// (1 + e)^(-1/2) - 1 to degree 5.
inline double series(double e) {
  const double e2 = e * e;
  return ((-63.0 / 256 * e2 - 5.0 / 16) * e2 - 0.5) * e + (35.0 / 128 * e2 + 3.0 / 8) * e2;
}
// For vh + vl (vh split) and its seed s: P(e), e = vh s^2 - 1 + s^2 vl.
inline double refinement(double vh, double vl, double s) {
  const double s2 = s * s;
  return series((vh * s2 - 1.0) + s2 * vl);
}

// ---- Paths --------------------------------------------------------------------------------------------
ComplexDouble main_path(double x, double y, double xa, double ya, double m) {
  const double xh = split(xa), xl = xa - xh, yh = split(ya), yl = ya - yh;
  // The squared modulus as Sh + Sl.
  const double p = (xl * xl + xh * xl) + xh * xl;
  const double pp = (yl * yl + yh * yl) + yh * yl;
  const double g = p + pp;
  const double xx = xh * xh, yy = yh * yh;
  const double s = xx + yy;
  const double u = s + g;
  const double sh = split(s);
  const double sl = ((((pp + (p - g)) + (p - (g + (p - g)))) + ((xx - (s + (xx - s))) + (yy + (xx - s)))) +
                     (u - sh)) +
                    (g + (s - u));
  // |z| + |x|.
  const double s1 = seed(sh);
  const double p1 = refinement(sh, sl, s1);
  const double t = sh * s1 + xa;
  const double correction = (((xa - t) + sh * s1) + (xa - (t + (xa - t)))) + (sl * s1 + (p1 * s1) * (sh + sl));
  const double tt = t + correction;
  // Half of it as Hh + Hl.
  const double hh = split(0.5 * tt);
  const double hl = 0.5 * (((t - tt) + correction) - ((tt + (t - tt)) - t)) + (0.5 * tt - hh);
  const double s2 = seed(hh);
  const double q = refinement(hh, hl, s2) * s2;
  const double w = hh * s2 + (hl * s2 + (hh + hl) * q);
  const double uh = split(0.5 * ya), ul = 0.5 * ya - uh;
  const double v = s2 * uh + (ul * s2 + (q * ul + uh * q));
  if (0.0 <= x) return {w * m, with_sign_of(v, y) * m};
  return {v * m, with_sign_of(w, y) * m};
}

volatile double g_tiny = 0x1p-1000;

ComplexDouble real_dominates(double x, double y, double xa, double ya) {
  const double xh = split(xa), xl = xa - xh;
  const double s = seed(xh);
  const double c = refinement(xh, xl, s) * s;
  const double w = (xl * s + xa * c) + xh * s;
  const int32_t hx = word(xa), hy = word(ya);
  const int32_t ex = hx >> 20, ey = hy >> 20;
  double v;
  // Unscaled only where the quotient lies above about 2^-1018: nearer the
  // bottom of the normal range its low products would be subnormal and
  // cost it up to about one ulp.
  if (hy >= 0x03700000 && (ey - 1023) - ((ex >> 1) - 511) >= -1016) {
    const double yh = split(ya), yl = ya - yh;
    const double sh = 0.5 * s, ch = 0.5 * c;
    v = sh * yh + (yl * sh + (ch * yl + yh * ch));
  } else {
    const double ys = (ya * 0x1p1000) * 0x1p199;
    const double ysh = split(ys), ysl = ys - ysh;
    const double p = s * ysh;
    const double pp = ysl * s + (c * ysl + ysh * c);
    const double qv = p + pp;
    v = (qv * 0x1p-1000) * 0x1p-200;
    const uint32_t top = static_cast<uint32_t>(bits(qv) >> 48);
    if (top < 0x4B10) {
      // The quotient is subnormal or zero: underflow, and for the values
      // near the normal range one rounding only.
      const double tiny = g_tiny;
      volatile double signal = tiny * tiny;
      (void)signal;
      if (top > 0x4A70) {
        const double ph = split(p);
        v = (ph * 0x1p-1000) * 0x1p-200 + ((pp + (p - ph)) * 0x1p-1000) * 0x1p-200;
      }
    }
  }
  if ((bits(x) & 0x8000000000000000ull) == 0) return {w, with_sign_of(v, y)};
  return {v, with_sign_of(w, y)};
}

ComplexDouble half_modulus(double y, double ya) {
  const double w = word(ya) < 0x00200000 ? __builtin_sqrt(ya * 0x1p199) * 0x1p-100 : __builtin_sqrt(0.5 * ya);
  return {w, with_sign_of(w, y)};
}

ComplexDouble real_axis(double x, double y, double xa) {
  const double w = __builtin_sqrt(xa);
  if (x > 0.0) return {w, y};
  return {0.0, with_sign_of(w, y)};
}

ComplexDouble special(double x, double y) {
  const bool x_nan = (bits(x) & kMagnitudeMask) > kExponentMask, y_nan = (bits(y) & kMagnitudeMask) > kExponentMask;
  const bool x_finite = !exponent_all_ones(x), y_finite = !exponent_all_ones(y);
  if (x_finite && (is_infinite(y) || y_nan)) {
    const double t = 1.0 + y;
    return {t * t, t};
  }
  if (x == __builtin_inf() && y_finite) return {x, from_bits(bits(y) & 0x8000000000000000ull)};
  if (x == -__builtin_inf() && y_finite) return {0.0, with_sign_of(__builtin_inf(), y)};
  if (x_nan && y_finite) return {x * x, x * x};
  if (is_infinite(y)) return {__builtin_inf(), y};
  if (x == __builtin_inf()) return {x, 1.0 + y};
  if (x == -__builtin_inf()) return {1.0 + y, __builtin_inf()};
  return {x * x, 1.0 + y};
}

ComplexDouble square_root(ComplexDouble z) {
  const double x = z.re, y = z.im;
  const double xa = from_bits(bits(x) & kMagnitudeMask), ya = from_bits(bits(y) & kMagnitudeMask);
  const int32_t hx = word(xa), hy = word(ya);
  const auto in_range = [](int32_t h) { return h >= 0x23400000 && h < 0x5FE00000; };
  if (in_range(hx) && in_range(hy)) {
    if (hx - hy > 0x03A00000) return real_dominates(x, y, xa, ya);
    if (hx - hy < -0x03A00000) return half_modulus(y, ya);
    return main_path(x, y, xa, ya, 1.0);
  }
  if (hx >= 0x7FF00000 || hy >= 0x7FF00000) return special(x, y);
  if (hx == 0 && (bits(xa) & 0xFFFFFFFFull) == 0) return half_modulus(y, ya);
  if (hy == 0 && (bits(ya) & 0xFFFFFFFFull) == 0) return real_axis(x, y, xa);
  if (hx - hy > 0x03A00000) return real_dominates(x, y, xa, ya);
  if (hx - hy < -0x03A00000) return half_modulus(y, ya);
  if (hx < 0x3FF00000) return main_path(x, y, xa * 0x1p620, ya * 0x1p620, 0x1p-310);
  return main_path(x, y, xa * 0x1p-514, ya * 0x1p-514, 0x1p257);
}

}  // namespace

extern "C" void qor_zam_kernel_zSqrt(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::kernel_call<qor_vm::Settings::kNone>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Elements>(
        n, [&](qor_vm::loops::Unit<1> unit) { r[unit.begin] = square_root(a[unit.begin]); });
  });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {{acc::kAllSlots, 0.7, 0.71}};
// The refinement's series of (1 + e)^(-1/2), its Taylor terms to e^5. The
// seed s of 1/sqrt(v) is the float estimate (off by a relative 1.5 2^-12 at
// most) of v's top 23 fraction bits (cut, so v up to 2^-23 larger), itself
// cut to 20 fraction bits (up to 2^-20 smaller): e = v s^2 - 1 lies within
// (1 - 1.5 2^-12)^2 (1 - 2^-20)^2 - 1 and (1 + 1.5 2^-12)^2 / (1 - 2^-23) - 1.
constexpr acc::Fit kFits[] = {
    {"refinement: (1 + e)^(-1/2) on e = v s^2 - 1", {-7.342e-4, 7.3268e-4}, 3.6e-20, acc::Fit::kRelative, nullptr},
};
// The sweeps (real part, imaginary part): every quadrant near the origin;
// magnitudes over the whole range, so across the scaled paths below 2^-459
// and from 2^511 and parts far apart, with each sign of the real part;
// subnormal parts.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp1023}, {0x1p-1074, 0x1.fffffffffffffp1023}}, 3000,
     acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1.fffffffffffffp1023, -0x1p-1074}, {0x1p-1074, 0x1.fffffffffffffp1023}}, 2000,
     acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-1074, 0x1p-1000}, {-0x1p-1000, -0x1p-1074}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(z, Sqrt, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(z, Sqrt, UNARY, qor_zam_kernel_zSqrt, qor_zam_kernel_zSqrt, qor_zam_kernel_zSqrt, 193.82f, 193.82f,
              193.82f)
