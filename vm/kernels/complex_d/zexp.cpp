// Complex double exponential r[i] = e^x (cos y + i sin y) for a[i] = x + iy.
//
// High accuracy: two elements a step; e^x from 2^(j/64) and a degree-6
// polynomial, cos y and sin y from the angles j pi/32, each carried as a
// 26-bit head and a tail and multiplied as double-doubles (the sine scaled by
// 2^100 so that a tiny imaginary part is rounded once; a zero y gives itself
// as the imaginary part; an imaginary part below 2^-1052 is computed again
// with the head of its product cut to the subnormal grid, out of line,
// keeping the flags of the first computation). |x| or |y| of 512 or
// more (or a NaN part) goes to the extended-precision exponential. Runs under
// the caller's SSE settings; the x87 word (64-bit precision) is set before
// the first element of the extended-precision exponential, since the vector
// path computes nothing on the x87 unit.
//
// Low accuracy (also the enhanced-performance slot): groups of four under the
// mode rule; e^x from the same reduction in one double, sine and cosine of
// |y| from the 512-row angle table, reduced by 256/pi or, when any |y| of the
// group exceeds 51471, modulo 2pi against the exponent's 192-bit window of
// 1/(2pi). |x| >= 708.396 (and an infinite or NaN y in a group with the large
// reduction) goes to an 80-bit scalar routine.
//
// Parts of flagged elements are zeroed before the vector arithmetic, so
// that discarded lanes raise no flag. Overflow of an element with finite
// nonzero parts is reported (status 3).
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cfloat>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/lanes/register.h"
#include "vm/core/x87_on_demand.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/kernels/complex_d/complex_tables.h"
#include "vm/kernels/complex_d/table_sincos_fits.h"
#include "vm/shared/sincos/trig_cores.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/xprec/xprec_fits.h"

extern "C" int32_t qor_zam_kernel_zExp_LA_callout(const ComplexDouble* z, ComplexDouble* res);

namespace {

using namespace qor_vm::complex_d;
namespace tables = qor_vm::complex_tables;
namespace trig_tables = qor_vm::trig_tables;

constexpr double kShifter = 6755399441055744.0;  // 1.5 2^52
constexpr double kInvL = 92.33248261689366;      // 64/ln 2
constexpr double kL1 = 0.010830424696223417, kL2 = 2.572804622327669e-14;

inline D2 hi26(D2 v) { return from_bits(bits(v) & ~uint64_t{0x7FFFFFF}); }
inline D2 hi32(D2 v) { return from_bits(bits(v) & ~uint64_t{0xFFFFFFFF}); }
// The low 32 bits of a pattern as a signed integer, widened.
inline I2 low_int(D2 v) { return as_signed((bits(v) << 32)) >> 32; }

// ---- High accuracy ----------------------------------------------------------------------------
struct HighAccuracy {
  double inv_p, p1, p2, p3;
  double c6, c5, c4, c3;
  double q9, q7, q5, q3;
  double k8, k6, k4, k2;
  double g, g_inv;
};
constexpr HighAccuracy kh{10.185916357881302,     0.09817477042088285,     3.798187816439979e-12,
                          1.2639164054974691e-22, 0.0013888870459233254,   0.008333341995140497,
                          0.04166666666677052,    0.1666666666665788,      2.7557319223985893e-06,
                          -0.0001984126984126984, 0.008333333333333333,    -0.16666666666666666,
                          2.48015873015873e-05,   -0.001388888888888889,   0.041666666666666664,
                          -0.5,                   0x1p100,                 0x1p-100};
constexpr uint64_t kHaBound = 0x4080000000000000ull;  // 512.0

inline void ha_row(U2 row, D2& cr, D2& sh, D2& sl, D2& cb) {
  qor_vm::trig_lanes::row4(tables::ZamZExpHaSinCosTable, row, cr, sh, sl, cb);
}

// P cut for the scaling by g: its low 32 bits cleared (exact in the product
// while |P g| >= 2^-1054), and, below that, as many as make it a multiple of
// 2^-1074 / g, so that P g is exact in the subnormal range too and only the
// tail rounds.
inline double grid_head(double p, double g) {
  const uint64_t b = bits(p);
  const int32_t cleared =
      1024 - static_cast<int32_t>((b >> 52) & 0x7FFu) - static_cast<int32_t>((bits(g) >> 52) & 0x7FFu);
  if (cleared <= 32) return from_bits(b & ~uint64_t{0xFFFFFFFF});
  return from_bits(cleared > 52 ? b & 0x8000000000000000ull : b & ~((uint64_t{1} << cleared) - 1u));
}

// The pair; with OnGrid the imaginary part's head is cut by grid_head (the
// kernel takes this form again for the few results below 2^-1052).
template <bool OnGrid = false>
inline void ha_two(D2 x, D2 y, D2& re, D2& im) {
  const D2 t = x * kInvL + kShifter;
  const I2 n = low_int(t);
  const D2 nf = t - kShifter;
  const D2 rho = (x - kL1 * nf) - nf * kL2;
  D2 tt, tau;
  pair(tables::ZamZExpHaExpTable, as_unsigned(n & 63), tt, tau);
  const D2 p = (((((((kh.c6 * rho + kh.c5) * rho + kh.c4) * rho + kh.c3) * rho + 0.5) * rho) * rho + rho) + tau) * tt;
  const D2 e = tt + p;
  const D2 eh = hi26(e);
  const D2 el = (e - eh) + (p - (e - tt));
  const D2 scale = from_bits(((((as_unsigned(n) & 0xFFFFFFFFu) >> 6) + 1023u) & 2047u) << 52);

  const D2 u = kh.inv_p * y + kShifter;
  const I2 m = low_int(u);
  const D2 mf = u - kShifter;
  const D2 s1 = y - kh.p1 * mf;
  const D2 m2 = kh.p2 * mf;
  const D2 s = s1 - m2;
  const D2 sigma = ((s1 - s) - m2) - mf * kh.p3;
  const D2 z = s * s;
  const D2 ps = ((((kh.q9 * z + kh.q7) * z + kh.q5) * z + kh.q3) * z) * s;
  const D2 pc = (((kh.k8 * z + kh.k6) * z + kh.k4) * z + kh.k2) * z;

  // cos y = sin(y + pi/2) as Wh + Wl.
  D2 cr, sh, sl, cb;
  ha_row(as_unsigned((m + 16) & 63), cr, sh, sl, cb);
  const D2 a1 = sh + cb * s;
  const D2 b1 = a1 + cr * s;
  const D2 ct = cr + cb;
  D2 lambda = sigma * (ct - s * sh) + sl;
  lambda = lambda + ((sh - a1) + cb * s);
  lambda = lambda + ((a1 - b1) + cr * s);
  lambda = lambda + ps * ct;
  lambda = lambda + pc * sh;
  const D2 w = b1 + lambda;
  const D2 wh = hi26(w);
  const D2 wl = (w - wh) + (lambda - (w - b1));

  // 2^100 sin y as Vh + Vl.
  ha_row(as_unsigned(m & 63), cr, sh, sl, cb);
  const D2 a2 = sh + cb * s;
  const D2 b2 = a2 + cr * s;
  const D2 ct2 = cr + cb;
  const D2 mu = ((((((sh * s - ct2) * sigma - sl) - ((sh - a2) + cb * s)) - ((a2 - b2) + cr * s)) - ct2 * ps) -
                 sh * pc) *
                -kh.g;
  const D2 h = b2 * kh.g;
  const D2 v = mu + h;
  const D2 vh = hi26(v);
  const D2 vl = (mu - (v - h)) - (vh - v);

  re = (eh * wh + (eh * wl + (wh * el + wl * el))) * scale;
  const D2 pp = eh * vh;
  const D2 g = scale * kh.g_inv;
  const D2 ph = OnGrid ? D2{grid_head(pp[0], g[0]), grid_head(pp[1], g[1])} : hi32(pp);
  im = ph * g + ((eh * vl + (vh * el + el * vl)) - (ph - pp)) * g;
}

// An imaginary part below 2^-1052 (where the head products that round lie,
// below 2^-1054) needs |sin y| below 2^-313, e^x being at least 2^-739:
// for |y| < 512 only a y nonzero below that, since a double's sine is never
// that small elsewhere. A pair with such a y, told by its encoding, has its
// imaginary parts computed again.
constexpr uint64_t kGridBound = uint64_t{1} << 22;      // 2^-1052
constexpr uint64_t kTinyY = 0x2D30000000000000ull;     // 2^-300

// The imaginary parts of the pair again, those below 2^-1052 of y nonzero
// with the head on the grid where that one is not zero (under flushing or
// denormals-are-zero every such part is a zero, kept as first computed).
// The flags are those of the first computation: the second one runs with
// every exception masked and its flags are dropped with the register's word
// loaded back (its results are in memory before that).
constexpr uint32_t kAllMasked = 0x1F80u;
[[gnu::noinline, gnu::cold]] D2 ha_regridded_im(D2 x, D2 y, D2 im) {
  const uint32_t csr = qor_fp::read_sse_register();
  qor_fp::write_sse_register(csr | kAllMasked);
  alignas(16) double again[2];
  D2 re2, im2;
  ha_two<true>(x, y, re2, im2);
  _mm_store_pd(again, im2);
  qor_fp::write_sse_register(csr);
  for (int k = 0; k < 2; ++k) {
    const bool low = (bits(im[k]) & kMagnitudeMask) < kGridBound && (bits(y[k]) & kMagnitudeMask) != 0;
    if (low && (bits(again[k]) & kMagnitudeMask) != 0) im[k] = again[k];
  }
  return im;
}

void ha_element(int32_t* status, int32_t i, const ComplexDouble* a, ComplexDouble* r) {
  const ComplexDouble z = a[i];
  const bool check = finite_nonzero(z);
  ComplexDouble w;
  xprec_cexp(&w, &z);
  r[i] = w;
  if (check && has_infinite_part(w)) {
    *status = ZAM_STATUS_OVERFLOW;
    qor_zam_kernel_zReportError(ZAM_STATUS_OVERFLOW, i, a, a, r, r, qor_vm::names::zExp);
  }
}

// ---- The 80-bit scalar routine --------------------------------------------------------------
using Ld = long double;
Ld expl80(Ld x) {
  Ld r;
  xprec_expl(&r, &x);
  return r;
}
Ld sinl80(Ld x) {
  Ld r;
  xprec_sinl(&r, &x);
  return r;
}
Ld cosl80(Ld x) {
  Ld r;
  xprec_cosl(&r, &x);
  return r;
}
inline bool is_zero(double v) { return (bits(v) & kMagnitudeMask) == 0; }
inline bool is_subnormal(double v) { return exponent_field(v) == 0 && !is_zero(v); }
inline bool is_nan(double v) { return exponent_all_ones(v) && !is_infinite(v); }

volatile Ld g_huge = 0x1p16383L, g_tiny = 0x1p-16382L;
volatile double g_min_normal = DBL_MIN, g_sink;

ComplexDouble la_routine(double x, double y) {
  const bool x_ordinary = finite_nonzero(x), y_ordinary = finite_nonzero(y);
  ComplexDouble w;
  if (x_ordinary && y_ordinary) {
    if ((bits(x) & kMagnitudeMask) < bits(2048.0)) {
      const Ld e = expl80(x), s = sinl80(y), c = cosl80(y);
      w = {static_cast<double>(c * e), static_cast<double>(s * e)};
    } else {
      const Ld b = x > 0 ? g_huge * g_huge : g_tiny * g_tiny;
      w = {static_cast<double>(b * cosl80(y)), static_cast<double>(is_subnormal(y) ? b * y : b * sinl80(y))};
    }
  } else if (is_zero(y)) {
    w = {static_cast<double>(expl80(x)), y};
  } else if (x_ordinary || is_zero(x)) {
    // y infinite or NaN.
    const double s = static_cast<double>(sinl80(y));
    w = {s, s};
  } else if (!y_ordinary) {
    // x and y each infinite or NaN.
    if (is_nan(x)) {
      const double xx = x * x;
      w = {xx, y * xx};
    } else if (x > 0) {
      w = {static_cast<double>(expl80(x)), static_cast<double>(sinl80(y))};
    } else {
      w = {0.0, is_infinite(y) ? from_bits(bits(y) & 0x8000000000000000ull) : 0.0};
    }
  } else {
    // x infinite or NaN, y finite and nonzero.
    const Ld e = expl80(x);
    w = {static_cast<double>(e * cosl80(y)), static_cast<double>(is_subnormal(y) ? y * e : e * sinl80(y))};
  }
  if (is_subnormal(w.re) || is_subnormal(w.im)) g_sink = g_min_normal * g_min_normal;
  return w;
}

// ---- Low accuracy -------------------------------------------------------------------------------
struct LowAccuracy {
  double large_y, inv_q, q1, q2, q3;
  double d5, d4, d3, d2;
  double e5, e3, g6, g4, g2;
};
// The table reduction takes over where Mf = |y| 256/pi rounded reaches 2^22,
// above which Q1 Mf (Q1 has 31 significant bits) is no longer exact.
constexpr LowAccuracy kl{51471.0,
                         81.48733086305042,
                         0.012271846302610356,
                         4.747734770549973e-13,
                         1.5798955068718364e-23,
                         0.00833333416441411,
                         0.04166672368662385,
                         0.1666666666667797,
                         0.4999999999994775,
                         0.008333322932609515,
                         -0.1666666666665455,
                         -0.0013888875887985619,
                         0.041666666666651524,
                         -0.5};
constexpr uint32_t kLaBoundHigh = 0x4086232Au;  // 708.39599609375 and above

inline void la_row(U2 row, D2& cr, D2& cb, D2& sh, D2& sl) {
  qor_vm::trig_lanes::row4(trig_tables::ZamSinCosTable512, row & 511u, cr, cb, sh, sl);
}

// Two elements (flagged ones zeroed); `large` picks the reduction of |y|.
inline void la_two(D2 x, D2 y, bool large, D2& re, D2& im) {
  const D2 t = x * kInvL + kShifter;
  const D2 nf = t - kShifter;
  const D2 rho = (x - kL1 * nf) - nf * kL2;
  D2 e0, e1;
  pair(tables::ZamZExpLaExpTable, bits(t) & 63u, e0, e1);
  const D2 e = (((((kl.d5 * rho + kl.d4) * rho + kl.d3) * rho + kl.d2) * (rho * rho) + rho) * e0 + e1) + e0;
  const D2 es = from_bits(bits(e) + (((bits(t) >> 6) & 0xFFFu) << 52));

  const D2 v = magnitude(y);
  U2 m;
  D2 s, sigma;
  if (large) {
    qor_vm::trig_lanes::table_reduce(v, m, s, sigma);
  } else {
    const D2 u = v * kl.inv_q + kShifter;
    m = bits(u) & 511u;
    const D2 mf = u - kShifter;
    const D2 s1 = v - kl.q1 * mf;
    const D2 m2 = kl.q2 * mf;
    s = s1 - m2;
    sigma = ((s1 - s) - m2) - mf * kl.q3;
  }
  const D2 z = s * s;
  const D2 ps = ((kl.e5 * z + kl.e3) * z) * s;
  const D2 pc = ((kl.g6 * z + kl.g4) * z + kl.g2) * z;

  D2 cr, cb, sh, sl;
  la_row(m + 128u, cr, cb, sh, sl);
  D2 a1 = sh + s * cb, b1 = a1 + cr * s, ct = cr + cb;
  D2 lambda = ps * ct + (sigma * (ct - s * sh) + sl);
  lambda = lambda + ((a1 - b1) + cr * s);
  lambda = lambda + pc * sh;
  lambda = lambda + ((sh - a1) + s * cb);
  const D2 cos_v = b1 + lambda;

  la_row(m, cr, cb, sh, sl);
  a1 = sh + s * cb;
  b1 = a1 + cr * s;
  ct = cr + cb;
  lambda = ct * ps + ((ct - s * sh) * sigma + sl);
  lambda = lambda + ((a1 - b1) + cr * s);
  lambda = lambda + ((sh - a1) + cb * s);
  lambda = lambda + sh * pc;
  const D2 sin_v = b1 + lambda;

  re = cos_v * es;
  im = es * from_bits(bits(sin_v) ^ sign_of(y));
}

// A group of `count` elements (4, or 1 for the last ones).
void la_group(int32_t i, const ComplexDouble* a, ComplexDouble* r, int32_t count) {
  ComplexDouble in[4], out[4];
  for (int k = 0; k < count; ++k) in[k] = a[i + k];
  for (int k = count; k < 4; ++k) in[k] = in[0];
  bool large = false;
  for (int k = 0; k < count; ++k) large |= (bits(in[k].im) & kMagnitudeMask) > bits(kl.large_y) &&
                                            !is_nan(in[k].im);
  uint32_t flagged = 0;
  for (int k = 0; k < 4; ++k) {
    const bool fx = upper_word(in[k].re) << 1 >> 1 > kLaBoundHigh;
    const bool fy = large && exponent_all_ones(in[k].im);
    if (fx || fy) flagged |= 1u << k;
  }
  // Padding lanes repeat the first element, flagged or not, and are zeroed
  // with it; only the live ones take the scalar routine.
  const uint32_t zeroed = flagged;
  flagged &= (1u << count) - 1u;
  for (int h = 0; h < 4; h += 2) {
    double x[2], y[2];
    for (int k = 0; k < 2; ++k) {
      const bool f = (zeroed >> (h + k)) & 1u;
      x[k] = f ? 0.0 : in[h + k].re;
      y[k] = f ? 0.0 : in[h + k].im;
    }
    D2 re, im;
    la_two(D2{x[0], x[1]}, D2{y[0], y[1]}, large, re, im);
    out[h] = {re[0], im[0]};
    out[h + 1] = {re[1], im[1]};
  }
  qor_vm::for_each_lane(flagged, [&](int32_t k) {
    ComplexDouble res;
    const int32_t status = qor_zam_kernel_zExp_LA_callout(&in[k], &res);
    out[k] = res;
    if (status != 0) {
      r[i + k] = res;
      qor_zam_kernel_zReportError(status, i + k, a, a, r, r, qor_vm::names::zExp);
      out[k] = r[i + k];
    }
  });
  for (int k = 0; k < count; ++k) r[i + k] = out[k];
}

}  // namespace

extern "C" void qor_zam_kernel_zExp_HA_callout(int32_t* status, int32_t i, const ComplexDouble* a,
                                               ComplexDouble* r) {
  ha_element(status, i, a, r);
}

// The 80-bit exponential of one element, under the x87 64-bit precision
// with rounding to nearest; 3 when finite nonzero parts overflow.
extern "C" int32_t qor_zam_kernel_zExp_LA_callout(const ComplexDouble* z, ComplexDouble* res) {
  qor_vm::ScopedFrame frame(qor_vm::enter_x87(qor_vm::kX87Precision64));
  const ComplexDouble w = la_routine(z->re, z->im);
  *res = w;
  return finite_nonzero(*z) && has_infinite_part(w) ? ZAM_STATUS_OVERFLOW : 0;
}

extern "C" void qor_zam_kernel_zExp_HA(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  using X87 = qor_vm::x87_on_demand::OnDemand<qor_vm::kX87Precision64>;
  qor_vm::x87_on_demand::kernel_call<qor_vm::kX87Precision64>(n, [&](X87& x87) {
    int32_t status = 0;
    qor_vm::loops::walk<qor_vm::loops::Blocks<2>, qor_vm::loops::Rest<2>>(n, [&](qor_vm::loops::Unit<2> unit) {
      const int32_t i = unit.begin, count = unit.count;
      ComplexDouble in[2] = {a[i], count == 2 ? a[i + 1] : ComplexDouble{0, 0}};
      bool ok[2], tiny = false;
      double x[2], y[2];
      for (int k = 0; k < 2; ++k) {
        const bool xin = (bits(in[k].re) & kMagnitudeMask) < kHaBound;
        const bool yin = (bits(in[k].im) & kMagnitudeMask) < kHaBound;
        tiny |= (bits(in[k].im) & kMagnitudeMask) - 1u < kTinyY - 1u;
        ok[k] = xin && yin;
        x[k] = xin ? in[k].re : 0.0;
        y[k] = yin ? in[k].im : 0.0;
      }
      D2 re, im;
      ha_two(D2{x[0], x[1]}, D2{y[0], y[1]}, re, im);
      // The pair is computed for every unit, also one without an element in
      // range (its pad and out-of-range parts are zeros), so that the flags
      // it raises do not depend on where the compiler places it.
      qor_vm::kernels::settled(re);
      qor_vm::kernels::settled(im);
      if (__builtin_expect(tiny, 0)) im = ha_regridded_im(D2{x[0], x[1]}, D2{y[0], y[1]}, im);
      for (int k = 0; k < count; ++k) {
        // e^x times a zero sine is that zero: the compensated sum of the
        // product loses its sign when the tail of e^x is negative.
        if (ok[k]) {
          r[i + k] = {re[k], y[k] == 0.0 ? y[k] : im[k]};
        } else {
          qor_vm::x87_on_demand::need(x87);
          ha_element(&status, i + k, a, r);
        }
      }
    });
  });
}

extern "C" void qor_zam_kernel_zExp_LA(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(
        n, [&](auto unit) { la_group(unit.begin, a, r, unit.count); });
  });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    // A part off by 1.9420 ulps at (-0x1.d1acea2ac0a8p+3, 0x1.b331833a139e5p+2), the pair by 1.7411 at
    // (0x1.349a93009b73p+4, -0x1.5fe003a472e16p+2); high accuracy, an imaginary part just
    // above 2^-1022 off by 0.74691 ulps at (0x1.ffffffff1e7aap-1, -0x1.643f8b3548bc7p-1022).
    {acc::kLA | acc::kEP, 1.95, 1.75},
    {acc::kHA, 0.747, 0.708},
};
// A group of four with an imaginary part above 51471 in magnitude reduces every y of the group
// modulo 2 pi (which may round a sine or cosine another way than the short reduction), and sends
// a NaN y to the 80-bit routine, which keeps the NaN's sign where the short path gives |y|.
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA | acc::kEP, 4, "a group with a large imaginary part takes the long reduction"},
};
// The polynomials, with their relative errors: e^r - 1 on r = x - n ln2/64,
// |r| <= ln2/128 (rounded out), of high and of low accuracy; the
// high-accuracy sine and cosine on y reduced by pi/32, |s| <= pi/64, the
// sine-cosine routine's coefficients; the low-accuracy ones on the 512-angle
// reductions, those of the table paths.
// The scalar routine computes through the long-double exponential and
// sine-cosine routine: their rows follow.
constexpr acc::Fit kOwnFits[] = {
    {"ha: e^r - 1 on r", {-0.0054152124, 0.0054152124}, 2.7e-19, acc::Fit::kRelative, nullptr},
    {"la: e^r - 1 on r", {-0.0054152124, 0.0054152124}, 6.4e-16, acc::Fit::kRelative, nullptr},
    qor_vm::trig_cores::kSinCosSineFit,
    qor_vm::trig_cores::kSinCosCosineFit,
    qor_vm::complex_d::kTableSineFit,
    qor_vm::complex_d::kTableCosineFit,
};
constexpr auto kFits = acc::joined(kOwnFits, qor_vm::xprec_fits::kComplexExpFits);
// The sweeps (real part, imaginary part): every quadrant of moderate
// arguments; real parts out to where e^x overflows and underflows; imaginary
// parts large enough for the long reduction, with each sign.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-20.0, 20.0}, {-20.0, 20.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{-745.0, 709.0}, {-4.0, 4.0}}, 2000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-30, 0x1p9}, {0x1p-30, 0x1p1023}}, 2000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1p9, -0x1p-30}, {-0x1p1023, -0x1p-30}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(z, Exp, kBounds, kNeighbours, kSweeps, kFits)

QOR_VM_FAMILY(z, Exp, UNARY, qor_zam_kernel_zExp_LA, qor_zam_kernel_zExp_HA, qor_zam_kernel_zExp_LA, 50.2f, 62.51f,
              50.2f)
