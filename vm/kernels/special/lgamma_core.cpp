// The extended log-gamma core G(y) = ln Gamma(y), 0.875 <= y < 512, and the
// extended natural logarithm of the double log-gamma routine. Both run
// under the caller's x87 control word (the routine has set 64-bit precision)
// and work to about 64 bits.
//
// G: products of eleven quadratics per octave of y from 4, one product times
// (y - 2) on [2.25, 4), and even/odd series about 2, the minimum of Gamma and
// 1 below. The region is chosen on y rounded to a double.
// ln: a short series near 1, a compensated degree-15 series on
// [0.96875, 1.0625], and elsewhere a reciprocal and -ln of it from the tables
// shared with the extended routines (256 entries) with a degree-7 series.
#include <cstdint>

#include "vm/core/lanes/special_values.h"
#include "vm/kernels/special/extended_split.h"
#include "vm/kernels/special/lgamma_core_tables.h"
#include "vm/kernels/special/special.h"
#include "vm/xprec/ld_bits.h"
#include "vm/xprec/xprec_tables.h"

namespace {

namespace tables = qor_vm::special_tables;
using xprec_detail::ld_key;
using xprec_detail::ld_make;
using xprec_detail::ld_parts;

// ---- G ------------------------------------------------------------------------------------------
using qor_vm::special::extended::Split;
using qor_vm::special::extended::SplitTable;
using qor_vm::special::extended::exact;
using qor_vm::special::extended::split_table;
using qor_vm::special::extended::opaque;
using qor_vm::special::extended::whole;

// E + t O with E = [a0 +] s (a2 + s (a4 + ... + s a16)) and
// O = a1 + s (a3 + ... + s a17), s = t^2; c[i] holds a_(i+1), and the
// near-minimum set alone has the constant a0.
template <bool HasConstant>
inline long double series(const Split* c, long double t, long double a0 = 0.0L) {
  const long double s = t * t;
  long double even = whole(c[15]);
  for (int32_t k = 14; k >= 2; k -= 2) even = whole(c[k - 1]) + s * even;
  even = s * even;
  if constexpr (HasConstant) even = a0 + even;
  long double odd = whole(c[16]);
  for (int32_t k = 15; k >= 1; k -= 2) odd = whole(c[k - 1]) + s * odd;
  return even + t * odd;
}

// K prod_(i=1..11) ((v^2 + p_i v) + q_i), multiplied from i = 1 upward, K last.
// The factors do not depend on each other: all are formed before the chain of
// products, which alone is sequential.
inline long double product(const Split* row, long double v) {
  const long double v2 = v * v;
  long double f[11];
#pragma GCC unroll 11
  for (int32_t i = 0; i < 11; ++i) f[i] = (v2 + whole(row[2 * i]) * v) + whole(row[2 * i + 1]);
  long double g = f[0];
#pragma GCC unroll 10
  for (int32_t i = 1; i < 11; ++i) g = g * f[i];
  return g * whole(row[22]);
}

// A_j = 2^(j+2) and B_j = 2^-(j+2) of octave j, exact as doubles, which the
// x87 unit takes as memory operands.
struct OctaveScale {
  double a, b;
};

// The pieces of G and their variables; the coefficients are those of
// lgamma_core_tables.h, the products' rows split into double heads and tails
// (extended_split.h).
//   octaves: ln Gamma(A_j (1 + t)) = K_j prod (t^2 + p t + q) for 0 <= t < 1,
//     y in [2^(j+2), 2^(j+3)), j = 0 .. 6 (the last row also from 512 on),
//     relative error below 3e-19;
//   product: ln Gamma(y) = K prod (y^2 + p y + q) (y - 2) on [2.25, 4);
//   series: in t = y - 2 on [1.75, 2.25), t = y - x0 about the minimum on
//     [1.25, 1.75), t = y - 1 on [0.875, 1.25).
struct CoreConstants {
  OctaveScale octave[7];
  SplitTable<7 * 23> octave_rows;
  SplitTable<23> product_row;
  SplitTable<17> near2, near1;
  SplitTable<19> near_min;  // x0, then a0 .. a17
};

alignas(16) constexpr CoreConstants kCore{
    .octave = {{0x1p2, 0x1p-2},
               {0x1p3, 0x1p-3},
               {0x1p4, 0x1p-4},
               {0x1p5, 0x1p-5},
               {0x1p6, 0x1p-6},
               {0x1p7, 0x1p-7},
               {0x1p8, 0x1p-8}},
    .octave_rows = split_table(tables::lgcore_octaves),
    .product_row = split_table(tables::lgcore_product),
    .near2 = split_table(tables::lgcore_near2),
    .near1 = split_table(tables::lgcore_near1),
    .near_min = split_table(tables::lgcore_near_min),
};

static_assert(exact(kCore.octave_rows, tables::lgcore_octaves));
static_assert(exact(kCore.product_row, tables::lgcore_product));
static_assert(exact(kCore.near2, tables::lgcore_near2));
static_assert(exact(kCore.near1, tables::lgcore_near1));
static_assert(exact(kCore.near_min, tables::lgcore_near_min));

// The octave of y >= 4 (the last one from 512 on) and the argument t of its
// product.
inline const Split* octave(long double y, long double& t) {
  int32_t j = static_cast<int32_t>(xprec_detail::dbl_exp(static_cast<double>(y))) - 1023 - 2;
  if (j > 6) j = 6;
  t = (y - kCore.octave[j].a) * kCore.octave[j].b;
  return kCore.octave_rows.v + 23 * j;
}

// The octave row and product argument of a double 4 <= x, from its encoding
// (x is the extended argument exactly, so its exponent is the one the
// rounded double of octave() has).
inline const Split* octave_of(const double* x, long double y, long double& t) {
  uint64_t b;
  __builtin_memcpy(&b, x, sizeof b);
  int32_t j = static_cast<int32_t>(b >> 52) - 1023 - 2;
  if (j > 6) j = 6;
  t = (y - kCore.octave[j].a) * kCore.octave[j].b;
  return kCore.octave_rows.v + 23 * j;
}

// product() of two arguments in lockstep: the same operations on each, the
// two chains interleaved so that each hides the other's latency.
[[gnu::always_inline]] inline void product2(const Split* row0, long double v0,
                                            const Split* row1, long double v1,
                                            long double& out0, long double& out1) {
  const long double s0 = v0 * v0, s1 = v1 * v1;
  long double g0 = (s0 + whole(row0[0]) * v0) + whole(row0[1]);
  long double g1 = (s1 + whole(row1[0]) * v1) + whole(row1[1]);
#pragma GCC unroll 10
  for (int32_t i = 1; i < 11; ++i) {
    const long double f0 = (s0 + whole(row0[2 * i]) * v0) + whole(row0[2 * i + 1]);
    const long double f1 = (s1 + whole(row1[2 * i]) * v1) + whole(row1[2 * i + 1]);
    g0 = g0 * f0;
    g1 = g1 * f1;
  }
  out0 = g0 * whole(row0[22]);
  out1 = g1 * whole(row1[22]);
}

long double core(long double y) {
  const double yd = static_cast<double>(y);
  if (yd >= 4.0) {
    long double t;
    const Split* row = octave(y, t);
    return product(row, t);
  }
  if (yd >= 2.25) return product(opaque(kCore.product_row.v), y) * (y - 2.0L);
  if (yd >= 1.75) return series<false>(opaque(kCore.near2.v), y - 2.0L);
  if (yd >= 1.25) {
    const Split* set = opaque(kCore.near_min.v);  // x0, a0, a1, ..., a17
    return series<true>(set + 2, y - whole(set[0]), whole(set[1]));
  }
  if (yd >= 0.875) return series<false>(opaque(kCore.near1.v), y - 1.0L);
  return 0.0L;
}

// ---- ln -----------------------------------------------------------------------------------------
// Every polynomial of the logarithm reproduces its function with a relative
// error below 5e-19 before the rounding of the arithmetic.
struct LogConstants {
  // ln(1 + t) = t + b2 t^2 + .. + b5 t^5 for 1 - 2^-16 <= x < 1 + 2^-15, t = x - 1.
  double b2;
  Split b3, b4, b5;
  // ln(1 + t) = t + beta_2 t^2 + .. + beta_15 t^15 for 0.96875 <= x <
  // 1.062530517578125: beta_2 = -1/2 + e2 and beta_3 = K3 + e3, K3 being
  // 1/3 cut to 12 bits.
  Split e2, e3, K3;
  const Split* beta;   // beta_4 .. beta_15
  // ln(1 + w) = w + gamma_2 w^2 + .. + gamma_7 w^7 for |w| < 2^-8, 1 + w the
  // mantissa times the table's reciprocal.
  const Split* gamma;  // gamma_2 .. gamma_7
  Split ln2;
  double split52;  // 1.5 2^52
  double split32;  // 1.5 2^32
  double scale75;  // 2^75
};

// The logarithm's extended constants (lgcore_log) as heads and tails.
constexpr SplitTable<25> kLogSplit = split_table(tables::lgcore_log);
static_assert(exact(kLogSplit, tables::lgcore_log));

constexpr LogConstants kLog{
    .b2 = -0.5,
    .b3 = kLogSplit.v[0],
    .b4 = kLogSplit.v[1],
    .b5 = kLogSplit.v[2],
    .e2 = kLogSplit.v[3],
    .e3 = kLogSplit.v[4],
    .K3 = kLogSplit.v[5],
    .beta = kLogSplit.v + 6,
    .gamma = kLogSplit.v + 18,
    .ln2 = kLogSplit.v[24],
    .split52 = 6755399441055744.0,
    .split32 = 6442450944.0,
    .scale75 = 0x1p75,
};

volatile long double g_one = 1.0L;

long double logarithm(long double* xp) {
  const LogConstants& lc = *opaque(&kLog);
  long double x = *xp;
  const uint32_t key = ld_key(x);
  if (key >= 0x7FFF8000u) {
    const xprec_detail::LdParts p = ld_parts(x);
    const uint32_t e = p.se & 0x7FFFu;
    if (e == 0x7FFF && p.mant != 0x8000000000000000ull) return x * g_one;  // NaN, quieted
    if (!(p.se & 0x8000u)) return x;                                       // +inf
    if (e == 0 && p.mant == 0) return qor_vm::kernels::divided_by_zero_inf<long double>(true);  // -0
    return qor_vm::kernels::invalid_nan<long double>();  // negative, -inf
  }
  if (key >= 0x3FFEFFFFu && key <= 0x3FFF8000u) {
    if (x == 1.0L) return 0.0L;
    const long double t = x - 1.0L;
    *xp = t;
    const long double s = t * t;
    return s * ((lc.b2 + whole(lc.b4) * s) + t * (whole(lc.b3) + whole(lc.b5) * s)) + t;
  }
  if (key >= 0x3FFEF800u && key <= 0x3FFF8800u) {
    const long double t = x - 1.0L;
    *xp = t;
    const long double ct = lc.split52 * t;
    const long double th = (t + ct) - ct;
    const long double tl = t - th;
    const long double d = (t + th) * tl;
    const long double u = d + th * th;
    const Split* b = lc.beta;  // b[k - 4] = beta_k
    const auto B = [b](int32_t i) { return whole(b[i]); };
    const long double R =
        t * (whole(lc.e2) +
             u * (B(0) + u * (B(2) + u * (B(4) + u * (B(6) + u * (B(8) + u * B(10))))))) +
        u * (whole(lc.e3) +
             u * (B(1) + u * (B(3) + u * (B(5) + u * (B(7) + u * (B(9) + u * B(11)))))));
    const long double H = -0.5L * th + whole(lc.K3) * (th * th);
    const long double L = (-0.5L * tl + whole(lc.K3) * d) + R;
    const long double S = th + th * H;
    const long double Z = tl + ((H + L) * tl + L * th);
    return (Z + ((th - S) + th * H)) + S;
  }
  xprec_detail::LdParts p = ld_parts(x);
  int32_t bias = 16383;
  if ((p.se & 0x7FFFu) == 0) {
    x = x * lc.scale75;
    if (x == 0.0L) return qor_vm::kernels::divided_by_zero_inf<long double>(true);
    p = ld_parts(x);
    bias += 75;
  }
  const int32_t e = static_cast<int32_t>(p.se & 0x7FFFu) - bias;
  const long double m = ld_make(16383, p.mant);
  *xp = m;
  const uint32_t j = static_cast<uint32_t>(p.mant >> 55) & 0xFFu;
  const long double mh = (m + lc.split32) - lc.split32;
  const long double ml = m - mh;
  const long double r = xprec_detail::log_rcp_table[j];
  const long double u = r * mh - 1.0L;
  const long double v = r * ml;
  const long double w = u + v;
  *xp = w;
  const Split* gs = lc.gamma;  // gs[k - 2] = gamma_k
  const auto g = [gs](int32_t i) { return whole(gs[i]); };
  const long double w2 = w * w;
  const long double Q =
      w2 * ((g(0) + (g(2) + g(4) * w2) * w2) + w * (g(1) + (g(3) + g(5) * w2) * w2));
  const long double hi = xprec_detail::log_table[2 * j];
  const long double lo = xprec_detail::log_table[2 * j + 1];
  return (static_cast<long double>(e) * whole(lc.ln2) + lo) + (Q + ((hi + u) + v));
}

}  // namespace

extern "C" long double* qor_zam_kernel_LGammaCore(long double* res, const long double* y) {
  *res = core(*y);
  return res;
}

// Both arguments go onto the x87 stack from the caller's doubles (fldl), both
// are read before either result is stored, and each result is rounded
// straight into the caller's double (fstpl under the caller's rounding).
extern "C" void qor_zam_kernel_LGammaCorePair(double* res, const double* x) {
  long double y0, y1;
  asm("fldl %1" : "=t"(y0) : "m"(x[0]));
  asm("fldl %1" : "=t"(y1) : "m"(x[1]));
  long double t0, t1;
  const Split* row0 = octave_of(x, y0, t0);
  const Split* row1 = octave_of(x + 1, y1, t1);
  long double g0, g1;
  product2(row0, t0, row1, t1, g0, g1);
  asm("fstpl %0" : "=m"(res[0]) : "t"(g0) : "st");
  asm("fstpl %0" : "=m"(res[1]) : "t"(g1) : "st");
}

extern "C" long double* qor_zam_kernel_LGammaLog(long double* res, long double* x) {
  *res = logarithm(x);
  return res;
}
