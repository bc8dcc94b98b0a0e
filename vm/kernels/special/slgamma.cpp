// Float log-gamma r[i] = ln|Gamma(a[i])|, one kernel for all three
// accuracies; every element goes through the scalar routine, which computes
// on the x87 unit in long double under the caller's control word (its
// precision and rounding as the caller set them) and stores the result as a
// float once.
//
// Positive x: pieces on [1, 4) and a degree-10 polynomial per octave from 4
// to 8192, Stirling's formula above, and ln Gamma(x + 1) - ln x below 1.
// Negative x: the upward recurrence below 2 and on [4, 9), local cubics about
// the four zeros between -4 and -2, the reflection formula with a series for
// ln(sin(pi t)/(pi t)) from 9. Logarithms in double from the reciprocal
// table of the inverse normal tail cores.
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/slgamma_tables.h"
#include "vm/kernels/special/special_lanes.h"
#include "vm/kernels/special/tail_log.h"

extern "C" int32_t qor_zam_kernel_sLGamma_callout(const float* x, float* result);

namespace {

using namespace qor_vm::special;
using qor_vm::loops::Elements;
using qor_vm::loops::HeadToBoundary;
namespace tables = qor_vm::special_tables;

struct Cubic {
  double z, lo, hi;
  double k3, k2, k1, k0;
};

struct SLGammaConstants {
  double x_min;       // the minimum of Gamma, centre of the piece on [1.25, 1.5)
  long double sigma;  // ln(2 pi)/2
  float overflow;     // from here on +inf, status 3
  float shifter;      // 1.5 2^23
  // ln(sin(pi t)/(pi t)) = a1 t^2 + ... + a8 t^16 for |t| <= 1/2, t the
  // distance of -x to its nearest integer.
  double reflect[8];
  // The cubics in d = x - z about the zeros z of ln|Gamma| between -4 and -2,
  // each for lo < x < hi only: (-3, -2) and (-4, -3), first and second
  // tables.
  Cubic first[2], second[2];
  double scale55;  // subnormal arguments of the logarithm are scaled first
  // The start b_p = 2^(p+2) of octave p and its scale 1/b_p.
  float octave_start[11], octave_scale[11];
};

constexpr SLGammaConstants k{
    .x_min = 1.4616321449683622,
    .sigma = 0xEB3F8E4325F5A535p-64L,
    .overflow = 4.085003425410169e36f,
    .shifter = 12582912.0f,
    .reflect = {-1.6449340666885182, -0.5411616961691511, -0.33910790037117694,
                -0.25121852915771553, -0.19720563754919093, -0.19073645133704153,
                -0.03959026217402634, -0.33637658183181607},
    .first = {{-2.7476826467274127, -2.7476876467274125, -2.747677646727413, -20.095134918364234,
               9.575189476003237, -1.9143501856116005, 1.733509244024501e-16},
              {-3.955294284858598, -3.955314284858597, -3.955256462097168, -3730.604724430541,
               251.7146828802708, -20.725060845803696, -4.14382750757705e-16}},
    .second = {{-2.4570247382208006, -2.4570297382208004, -2.4570197382208008, 1.411291143123297,
                4.858320951674879, 1.5156034480216576, 5.619192358950097e-17},
               {-3.14358088834998, -3.1435858883499797, -3.14357588834998, 112.2689863227796,
                25.83133837514846, 7.7818846581313625, 1.6978655906121085e-15}},
    .scale55 = 0x1p55,
    .octave_start = {0x1p2f, 0x1p3f, 0x1p4f, 0x1p5f, 0x1p6f, 0x1p7f, 0x1p8f, 0x1p9f, 0x1p10f,
                     0x1p11f, 0x1p12f},
    .octave_scale = {0x1p-2f, 0x1p-3f, 0x1p-4f, 0x1p-5f, 0x1p-6f, 0x1p-7f, 0x1p-8f, 0x1p-9f,
                     0x1p-10f, 0x1p-11f, 0x1p-12f},
};

// ---- The logarithm ------------------------------------------------------------------------
// ln v for positive finite v, in double: the series near 1, otherwise
// v = 2^e m, the table's reciprocal r of m with -ln r beside it, and
// ln(r m) = ln(1 + s) by the same series.
double logarithm(double v) {
  namespace lg = qor_vm::special::tail_log;
  if (v == 1.0) return 0.0;
  if (v == 0.0) return qor_vm::kernels::divided_by_zero_inf<double>(true);
  if (v >= 0.984375 && v < 1.015625) {
    const double s = v - 1.0;
    return s + lg::series_rest(s);
  }
  int32_t bias = -1023;
  uint64_t b = bits(v);
  if ((b >> 52) == 0) {
    v = v * k.scale55;
    b = bits(v);
    bias -= 55;
  }
  const double e = static_cast<double>(static_cast<int32_t>(b >> 52) + bias);
  const double m = from_bits((b & uint64_t{0x000FFFFFFFFFFFFF}) | uint64_t{0x3FF0000000000000});
  const lg::Entry t = lg::entry(static_cast<uint32_t>(b >> 44) & 0xFFu);
  const double m_h = lg::head(m);
  const double s_h = m_h * t.r - 1.0;
  const double s_l = (m - m_h) * t.r;
  const double q = lg::series_rest(s_h + s_l);
  return ((t.T_hi + e * lg::k.ln2_hi) + s_h) + ((t.T_lo + e * lg::k.ln2_lo) + (s_l + q));
}

// ---- The core ----------------------------------------------------------------------------
// Even and odd chains in the square of v, the constant last.
inline long double chains(const double* c, int32_t degree, long double v) {
  const long double v2 = v * v;
  long double odd = c[degree % 2 == 1 ? degree : degree - 1];
  for (int32_t i = (degree % 2 == 1 ? degree : degree - 1) - 2; i >= 1; i -= 2)
    odd = c[i] + v2 * odd;
  long double even = c[degree % 2 == 0 ? degree : degree - 1];
  for (int32_t i = (degree % 2 == 0 ? degree : degree - 1) - 2; i >= 2; i -= 2)
    even = c[i] + v2 * even;
  return (v * odd + v2 * even) + c[0];
}

// lgamma on the octave [2^(p+2), 2^(p+3)) of y: the octave's series in its
// position tau in [0, 1), odd and even terms as two chains in tau^2. b_p and
// 1/b_p are floats of the constants, which the x87 unit takes as memory
// operands (exact), rather than values formed in integer registers, each of
// which would reach the x87 stack through a stack slot.
inline long double octave(long double y, int32_t p) {
  const long double tau = (y - k.octave_start[p]) * k.octave_scale[p];
  const double* c = tables::slgamma_octaves + 11 * p;
  const long double t2 = tau * tau;
  const long double A = (((c[9] * t2 + c[7]) * t2 + c[5]) * t2 + c[3]) * t2 + c[1];
  const long double B = (((c[10] * t2 + c[8]) * t2 + c[6]) * t2 + c[4]) * t2 + c[2];
  return (c[0] + tau * A) + t2 * B;
}

// lgamma on [1, 2) by the four pieces, on [9, 8192) by the octaves. The
// piece is chosen on y rounded to a double, which may be 2 itself.
long double core(long double y) {
  const double yd = static_cast<double>(y);
  if (y < 9.0L) {
    const uint32_t high = static_cast<uint32_t>(bits(yd) >> 32);
    if (high >= 0x3FFC0000u) return chains(tables::slgamma_pieces + 27, 8, y);
    if (high >= 0x3FF80000u) return chains(tables::slgamma_pieces + 18, 8, y);
    if (high >= 0x3FF40000u) return chains(tables::slgamma_pieces + 9, 8, y - k.x_min);
    return chains(tables::slgamma_pieces, 8, y);
  }
  int32_t p = static_cast<int32_t>(bits(yd) >> 52) - 1023 - 2;
  if (p > 10) p = 10;
  return octave(y, p);
}

long double reflection_series(long double t) {
  const long double t2 = t * t;
  long double s = k.reflect[7];
  for (int32_t i = 6; i >= 0; --i) s = k.reflect[i] + t2 * s;
  return t2 * s;
}

long double upward(long double x) {
  long double p = 1.0L, y = x;
  while (y < 1.0L) {
    p = p * y;
    y = y + 1.0L;
  }
  const double ap = static_cast<double>(p < 0 ? -p : p);
  return core(y) - logarithm(ap);
}

// Whether a finite float is an integer, from its bits.
inline bool is_integer(uint32_t magnitude) {
  const int32_t e = static_cast<int32_t>(magnitude >> 23) - 127;
  if (e >= 23) return true;
  if (e < 0) return magnitude == 0;
  return (magnitude & ((1u << (23 - e)) - 1u)) == 0;
}

inline bool cubic(const Cubic& c, double x, long double* res) {
  if (!(c.lo < x && x < c.hi)) return false;
  const double d = x - c.z;
  *res = ((c.k3 * d + c.k2) * d + c.k1) * d + c.k0;
  return true;
}

// Values move between the SSE registers and the x87 stack only through
// memory. The routine loads its argument onto the x87 stack from the
// caller's float itself and stores its rounded result straight to the
// caller's float, with the instructions the conversions use anyway (flds,
// and fstps under the caller's rounding control); the kernel passes r + i.
// Through a stack slot instead (the compiler takes one slot for all of
// them), each element stored and reloaded it three times, and the time per
// element (21 ns this way) varied between 25 and 35 ns with where the
// linker put the code.
inline void store_rounded(long double v, float* result) {
  asm("fstps %0" : "=m"(*result) : "t"(v) : "st");
}

int32_t lgamma_value(const float* argument, float* result) {
  const float x = *argument;
  const uint32_t b = bits(x);
  const uint32_t m = b & 0x7FFFFFFFu;
  if (m >= 0x7F800000u) {
    *result = x * x;
    return ZAM_STATUS_OK;
  }
  // Zeros, and subnormals where the mode reads them as zero.
  if (x == 0.0f) {
    *result = qor_vm::kernels::divided_by_zero_inf<float>(false);
    return ZAM_STATUS_SING;
  }
  long double lx;  // x, exactly
  asm("flds %1" : "=t"(lx) : "m"(*argument));
  long double res;
  if ((b >> 31) == 0) {
    if (x >= k.overflow) {
      *result = static_cast<float>(qor_vm::kernels::overflowed_inf<double>(false));
      return ZAM_STATUS_OVERFLOW;
    }
    if (x == 1.0f || x == 2.0f) {
      *result = 0.0f;
      return ZAM_STATUS_OK;
    }
    if (x >= 8192.0f) {
      res = (lx - 0.5L) * logarithm(x) - lx + k.sigma;
    } else if (x >= 4.0f) {
      res = octave(lx, static_cast<int32_t>((m - 0x40800000u) >> 23));
    } else if (m > 0x40000000u) {
      res = (lx - 2.0L) * chains(tables::slgamma_pieces + 36, 10, lx);
    } else if (m >= 0x3FE00000u) {
      res = chains(tables::slgamma_pieces + 27, 8, lx);
    } else if (m >= 0x3FC00000u) {
      res = chains(tables::slgamma_pieces + 18, 8, lx);
    } else if (m >= 0x3FA00000u) {
      res = chains(tables::slgamma_pieces + 9, 8, lx - k.x_min);
    } else if (m >= 0x3F800000u) {
      res = chains(tables::slgamma_pieces, 8, lx);
    } else {
      // The logarithm first and x read again after it: the call keeps
      // nothing on the x87 stack, so an extended value held across it would
      // be stored and loaded back.
      const double ln_x = logarithm(x);
      long double y;
      asm("flds %1" : "=t"(y) : "m"(*argument));
      res = core(y + 1.0L) - ln_x;
    }
    store_rounded(res, result);
    return ZAM_STATUS_OK;
  }
  // Negative: integers (every float from 2^23 on) are poles.
  const float ax = -x;
  volatile float shifter = k.shifter;
  if (is_integer(m)) {
    *result = qor_vm::kernels::divided_by_zero_inf<float>(false);
    return ZAM_STATUS_SING;
  }
  if (ax < 2.0f || (ax >= 4.0f && ax < 9.0f)) {
    res = upward(lx);
  } else if (ax < 4.0f) {
    const float kk = (-2.5f - x + shifter) - shifter;
    const int32_t unit = static_cast<int32_t>(kk) & 1;  // 0: (-3, -2), 1: (-4, -3)
    if (!cubic(k.first[unit], x, &res) && !cubic(k.second[unit], x, &res)) res = upward(lx);
  } else {
    // The nearest integer; 1.5 2^23 added and subtracted gives it below 2^22
    // only (the sum leaves the float's integer range), so the rounding
    // instruction, which agrees with it there.
    const float n =
        _mm_cvtss_f32(_mm_round_ss(_mm_set_ss(ax), _mm_set_ss(ax), _MM_FROUND_TO_NEAREST_INT));
    const float t = ax - n;
    const double at = t < 0 ? -t : t;
    if (ax < 8192.0f) {
      res = ((-static_cast<long double>(logarithm(ax)) - reflection_series(t)) - core(ax)) -
            logarithm(at);
    } else {
      res = (((lx - 0.5L) * logarithm(ax) - lx) - k.sigma - reflection_series(t)) - logarithm(at);
    }
  }
  store_rounded(res, result);
  return ZAM_STATUS_OK;
}

}  // namespace

extern "C" int32_t qor_zam_kernel_sLGamma_callout(const float* x, float* result) {
  return lgamma_value(x, result);
}

extern "C" void qor_zam_kernel_sLGamma(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    const auto element = [&](int32_t i) {
      const int32_t status = qor_zam_kernel_sLGamma_callout(a + i, r + i);
      if (status != ZAM_STATUS_OK) {
        r[i] = qor_vm::settle_element(status, i, a, a, r, r[i], qor_vm::names::sLGamma);
      }
    };
    // The head up to the 16-byte boundary of a as one unit, the rest one at a
    // time; the unit's arguments are read before its results are stored.
    qor_vm::loops::walk<HeadToBoundary<4>, Elements>(
        n, a, qor_vm::special::elements_or_blocks(element, [&](auto unit) {
          const int32_t head = unit.count;
          float group_args[4], group_out[4];
          for (int32_t i = 0; i < head; ++i) group_args[i] = a[i];
          for (int32_t i = 0; i < head; ++i) {
            float value;
            const int32_t status = qor_zam_kernel_sLGamma_callout(group_args + i, &value);
            group_out[i] =
                qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::sLGamma);
          }
          for (int32_t i = 0; i < head; ++i) r[i] = group_out[i];
        }));
  });
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result, and the intervals the
// accuracy harness sweeps.
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {{accuracy::kAllSlots, 0.51}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-INFINITY, INFINITY}}, 0, accuracy::Sweep::kEveryFloat},
    {accuracy::kAllSlots, {{-100.0, 100.0}}, 400, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1p0}}, 200, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p0, -0x1p-149}}, 200, accuracy::Sweep::kLogarithmic}};

}  // namespace

QOR_VM_ACCURACY(s, LGamma, kBounds, {}, kSweeps, qor_vm::special_tables::slgamma_fits)

QOR_VM_FAMILY(s, LGamma, UNARY, qor_zam_kernel_sLGamma, qor_zam_kernel_sLGamma,
              qor_zam_kernel_sLGamma, 144.28f, 144.28f, 144.28f)
