// Complex float exponential r[i] = e^x (cos y + i sin y) for a[i] = x + iy.
//
// High accuracy: in double, groups of four; e^x from 2^(j/64) with a
// relative correction, sin y and cos y from the angles j pi/32 with
// compensated sums, each part rounded to float once. Elements with |x| or
// |y| of 512 or more (or a NaN part) go to the scalar routine. Low accuracy
// (also the enhanced-performance slot): in float, blocks of sixteen; e^x
// from 2^(j/128), sine and cosine by quadrant, for |x| <= 126 ln 2 and
// |y| <= 10000.
//
// The scalar routine narrows the extended-precision exponential, signals
// underflow for a subnormal part, and reports overflow (status 3) for an
// element with finite nonzero parts whose result has an infinite part. The
// high-accuracy vector path reports nothing: with |x| between about 88.7
// and 512 its narrowed result overflows to infinity silently. Parts that fail a
// lane test are replaced by zero before the arithmetic, so that discarded
// lanes raise no flag. Both kernels run under the caller's SSE settings; the
// x87 word (64-bit precision) is set before the first element of the scalar
// routine or report, since the vector paths compute nothing on the x87 unit.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cmath>

#include "platform/fp_environment.h"
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/x87_on_demand.h"
#include "vm/shared/complex/complex_tables.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/kernels/complex_f/complex_f_tables.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/xprec/xprec_fits.h"

namespace {

using namespace qor_vm::complex_f;
namespace tables = qor_vm::complex_tables;
namespace ftables = qor_vm::complex_f_tables;
using X87 = qor_vm::x87_on_demand::OnDemand<qor_vm::kX87Precision64>;

// ---- The scalar routine ---------------------------------------------------------------------
void exp_element(int32_t i, const ComplexFloat* a, ComplexFloat* r) {
  const ComplexFloat x = a[i];
  const bool check = finite_nonzero(x.re) && finite_nonzero(x.im);
  const ComplexDouble z = widen_element(x);
  ComplexDouble w;
  xprec_cexp(&w, &z);
  r[i] = narrow_element(w);
  if (check && has_infinite_part(r[i])) qor_zam_kernel_cReportError(ZAM_STATUS_OVERFLOW, i, a, a, r, r, qor_vm::names::cExp);
}

// ---- High accuracy ----------------------------------------------------------------------------
struct HighAccuracy {
  double inv_l, inv_p, shifter, l1, l2, p1, p2, p3;
  double e3, e2;      // 1/6, 1/2
  double s7, s5, s3;  // -1/5040, 1/120, -1/6
  double c6, c4, c2;  // -1/720, 1/24, -1/2
};
constexpr HighAccuracy kh{92.33248261689366,
                          10.185916357881302,
                          6755399441055744.0,
                          0.010830424696223417,
                          2.572804622327669e-14,
                          0.09817477042088285,
                          3.798187816439979e-12,
                          1.2639164054974691e-22,
                          0.16666666666666666,
                          0.5,
                          -0.0001984126984126984,
                          0.008333333333333333,
                          -1.0 / 6.0,
                          -0.001388888888888889,
                          0.041666666666666664,
                          -0.5};
constexpr int64_t kShifterBits = 0x4338000000000000;
constexpr uint32_t kBound = 0x44000000u;  // 512.0f
static_assert(std::bit_cast<float>(kBound) == 512.0f);


// Two elements in range (parts that failed the test already zero); the
// results in double.
inline void ha_two(D2 x, D2 y, D2& re, D2& im) {
  // e^x = (T + (p + R) T) 2^k.
  const D2 s = x * kh.inv_l + kh.shifter;
  const D2 nn = s - kh.shifter;
  const I2 n = as_signed(bits(s)) - kShifterBits;
  const D2 rr = (x - nn * kh.l1) - nn * kh.l2;
  const D2 p = ((rr * kh.e3 + kh.e2) * rr) * rr + rr;
  const U2 j = as_unsigned(n & 63);
  const I2 k = n >> 6;
  D2 t_, r_;
  pair(tables::ZamZExpHaExpTable, j, t_, r_);
  const D2 scale = from_bits(as_unsigned((k + 1023) << 52));
  const D2 e = (t_ + (p + r_) * t_) * scale;

  // sin y and cos y from the angle m pi/32 and the reduced t + tl.
  const D2 s2 = y * kh.inv_p + kh.shifter;
  const D2 mm = s2 - kh.shifter;
  const I2 m = as_signed(bits(s2)) - kShifterBits;
  const D2 u = y - mm * kh.p1;
  const D2 t = u - mm * kh.p2;
  const D2 tl = ((u - t) - mm * kh.p2) - mm * kh.p3;
  const D2 t2 = t * t;
  const D2 sp = (((kh.s7 * t2 + kh.s5) * t2 + kh.s3) * t2) * t;
  const D2 cp = ((kh.c6 * t2 + kh.c4) * t2 + kh.c2) * t2;

  const U2 ms = as_unsigned(m & 63), mc = as_unsigned((m + 16) & 63);
  D2 clo, shi, slo, chi;
  qor_vm::trig_lanes::row4(tables::ZamZExpHaSinCosTable, ms, clo, shi, slo, chi);
  const D2 c = clo + chi;
  const D2 a1 = shi + chi * t;
  const D2 e1 = (shi - a1) + chi * t;
  const D2 a2 = a1 + clo * t;
  const D2 e2 = (a1 - a2) + clo * t;
  D2 low = (t * shi - c) * tl - slo;
  low = low - e1;
  low = low - e2;
  low = low - c * sp;
  low = low - shi * cp;
  const D2 sin_y = a2 - low;

  D2 clo2, shi2, slo2, chi2;
  qor_vm::trig_lanes::row4(tables::ZamZExpHaSinCosTable, mc, clo2, shi2, slo2, chi2);
  const D2 c2 = clo2 + chi2;
  const D2 b1 = shi2 + chi2 * t;
  const D2 f1 = (shi2 - b1) + chi2 * t;
  const D2 b2 = b1 + clo2 * t;
  const D2 f2 = (b1 - b2) + clo2 * t;
  D2 low2 = tl * (c2 - t * shi2) + slo2;
  low2 = low2 + f1;
  low2 = low2 + f2;
  low2 = low2 + sp * c2;
  low2 = low2 + cp * shi2;
  const D2 cos_y = b2 + low2;

  re = cos_y * e;
  im = e * sin_y;
}

// A group of `count` (1 to 4) elements at a.
void ha_group(int32_t i, const ComplexFloat* a, ComplexFloat* r, int32_t count, X87& x87) {
  // A whole group is loaded straight from a (copying it first would stall
  // the loads behind the element stores).
  ComplexFloat in[4] = {};
  for (int k = 0; count < 4 && k < count; ++k) in[k] = a[i + k];
  const ComplexFloat* src = count == 4 ? a + i : in;
  F4 x, y;
  split_parts(load_pairs(src), load_pairs(src + 2), x, y);
  // |part| < 512 on the encodings (a NaN fails without a comparison flag).
  const U4 mx = bits(x) & kMagnitudeMask, my = bits(y) & kMagnitudeMask;
  const I4 xin = as_signed(mx) < static_cast<int32_t>(kBound), yin = as_signed(my) < static_cast<int32_t>(kBound);
  D2 x_lo, x_hi, y_lo, y_hi;
  widen(choose(xin, x, F4{}), x_lo, x_hi);
  widen(choose(yin, y, F4{}), y_lo, y_hi);
  D2 re_lo, im_lo, re_hi, im_hi;
  ha_two(x_lo, y_lo, re_lo, im_lo);
  ha_two(x_hi, y_hi, re_hi, im_hi);
  const F4 re = narrow(re_lo, re_hi), im = narrow(im_lo, im_hi);
  F4 v0, v1;
  join_parts(re, im, v0, v1);
  ComplexFloat out[4];
  store_pairs(out, v0);
  store_pairs(out + 2, v1);
  const uint32_t live = (1u << count) - 1u;
  const uint32_t outside = ~lane_mask(xin & yin) & live;
  // Elements in range keep their vector result, an overflow included: only
  // the scalar routine reports.
  if (__builtin_expect(outside == 0, 1)) {
    for (int k = 0; k < count; ++k) r[i + k] = out[k];
    return;
  }
  qor_vm::x87_on_demand::need(x87);
  for (int k = 0; k < count; ++k) {
    if ((outside >> k) & 1u) {
      exp_element(i + k, a, r);
      continue;
    }
    r[i + k] = out[k];
  }
}

// ---- Low accuracy -------------------------------------------------------------------------------
struct LowAccuracy {
  float inv_l, exp_shifter, l1, l2, inv_q, quadrant_shifter, q1, q2, q3, q4;
  float s7, s5, s3, c8, c6, c4;
};
constexpr LowAccuracy kl{184.6649627685547f,
                         11534336.0f,
                         0.0054168701171875f,
                         -1.6577690757912933e-06f,
                         0.6366197466850281f,
                         12582912.0f,
                         1.5703125f,
                         0.0004837512969970703f,
                         7.549533620476723e-08f,
                         2.5633440682570896e-12f,
                         -0.00019515282474458218f,
                         0.00833216030150652f,
                         -0.16666655242443085f,
                         2.44331567955669e-05f,
                         -0.0013887316454201937f,
                         0.04166664555668831f};
constexpr int32_t kBoundX = 0x42AEAC50;  // 87.3365478515625
constexpr int32_t kBoundY = 0x461C4000;  // 10000.0
static_assert(std::bit_cast<float>(kBoundX) == 87.3365478515625f && std::bit_cast<float>(kBoundY) == 10000.0f);

// Four elements; flagged elements (mask bit set) have had their parts zeroed.
// Nearest: the caller rounds to nearest, and the quadrant count is the
// shifted sum's. Under a caller's directed rounding that sum would round the
// count up or down instead, leaving |t| up to pi/2, twice the interval the
// sine and cosine polynomials are fitted on (errors of about 1500 ulps);
// there the count is rounded to nearest by a rounding instruction, which
// gives the count the shifted sum gives under rounding to nearest.
template <bool Nearest>
inline void la_four(F4 x, F4 y, F4& re, F4& im) {
  const F4 s = x * kl.inv_l + kl.exp_shifter;
  const F4 minus_n = kl.exp_shifter - s;
  const F4 rr = (x + minus_n * kl.l1) + minus_n * kl.l2;
  const U4 sb = bits(s);
  const U4 j = sb & 127u;
  const F4 scale = from_bits(((sb >> 7) + 127u) << 23);
  const F4 t_ = lookup(ftables::cExpLaExp2Table, j * 2u);
  const F4 r_ = lookup(ftables::cExpLaExp2Table, j * 2u + 1u);
  const F4 e = (((rr * rr) * 0.5f + (r_ + rr)) * t_ + t_) * scale;

  F4 mm;
  U4 q;
  if constexpr (Nearest) {
    const F4 s2 = y * kl.inv_q + kl.quadrant_shifter;
    mm = s2 - kl.quadrant_shifter;
    q = bits(s2) & 0x007FFFFFu;
  } else {
    mm = _mm_round_ps(y * kl.inv_q, _MM_FROUND_TO_NEAREST_INT);
    q = std::bit_cast<U4>(_mm_cvttps_epi32(mm));
  }
  const F4 tp = ((y - mm * kl.q1) - mm * kl.q2) - mm * kl.q3;
  const F4 t = tp - mm * kl.q4;
  const F4 t2 = tp * tp;
  const F4 ps = (((kl.s7 * t2 + kl.s5) * t2 + kl.s3) * t2 + 1.0f) * t;
  const F4 pc = (((kl.c8 * t2 + kl.c6) * t2 + kl.c4) * t2 - 0.5f) * t2 + 1.0f;
  const I4 odd = as_signed(q & 1u) != 0;
  const F4 cos_v = choose(odd, ps, pc), sin_v = choose(odd, pc, ps);
  const U4 sin_flip = (q & 2u) << 30, cos_flip = ((q + (q & 1u)) & 2u) << 30;
  re = from_bits(bits(cos_v) ^ cos_flip) * e;
  im = from_bits(bits(sin_v) ^ sin_flip) * e;
}

// A block of up to sixteen elements at a (count of them exist; Count = 16
// for a whole block).
template <int32_t Count, bool Nearest>
void la_block(int32_t i, const ComplexFloat* a, ComplexFloat* r, int32_t count, X87& x87) {
  // A whole block reads the caller's array; a short one is padded with zeros
  // and computes only the groups of four that hold its elements (zeros raise
  // no flag).
  const int groups = Count == 16 ? 4 : (count + 3) / 4;
  ComplexFloat padded[16] = {};
  const ComplexFloat* in = a + i;
  if (count < 16) {
    for (int k = 0; k < count; ++k) padded[k] = a[i + k];
    in = padded;
  }
  ComplexFloat out[16];
  uint32_t flagged = 0;
  for (int g = 0; g < groups; ++g) {
    F4 x, y, v0, v1;
    split_parts(load_pairs(in + 4 * g), load_pairs(in + 4 * g + 2), x, y);
    const I4 fx = as_signed(bits(x) & kMagnitudeMask) > kBoundX;
    const I4 fy = as_signed(bits(y) & kMagnitudeMask) > kBoundY;
    const I4 flag = fx | fy;
    flagged |= lane_mask(flag) << (4 * g);
    F4 re, im;
    la_four<Nearest>(choose(flag, F4{}, x), choose(flag, F4{}, y), re, im);
    join_parts(re, im, v0, v1);
    store_pairs(out + 4 * g, v0);
    store_pairs(out + 4 * g + 2, v1);
  }
  flagged &= count == 16 ? 0xFFFFu : (1u << count) - 1u;
  if (flagged == 0) {
    for (int k = 0; k < count; ++k) r[i + k] = out[k];
    return;
  }
  qor_vm::x87_on_demand::need(x87);
  for (int k = 0; k < count; ++k) {
    if ((flagged >> k) & 1u)
      exp_element(i + k, a, r);
    else
      r[i + k] = out[k];
  }
}

}  // namespace

extern "C" void qor_zam_kernel_cExp_HA_callout(int32_t i, const ComplexFloat* a, ComplexFloat* r) {
  exp_element(i, a, r);
}
extern "C" void qor_zam_kernel_cExp_LA_callout(int32_t i, const ComplexFloat* a, ComplexFloat* r) {
  exp_element(i, a, r);
}

extern "C" void qor_zam_kernel_cExp_HA(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::x87_on_demand::kernel_call<qor_vm::kX87Precision64>(n, [&](X87& x87) {
    qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Rest<4>>(
        n, [&](qor_vm::loops::Unit<4> unit) { ha_group(unit.begin, a, r, unit.count, x87); });
  });
}

namespace {
template <bool Nearest>
void la_walk(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::x87_on_demand::kernel_call<qor_vm::kX87Precision64>(n, [&](X87& x87) {
    qor_vm::loops::walk<qor_vm::loops::Blocks<16>, qor_vm::loops::Rest<16>>(
        n, [&](qor_vm::loops::Unit<16> unit) {
          if (unit.whole())
            la_block<16, Nearest>(unit.begin, a, r, 16, x87);
          else
            la_block<0, Nearest>(unit.begin, a, r, unit.count, x87);
        });
  });
}
}  // namespace

extern "C" void qor_zam_kernel_cExp_LA(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  if (__builtin_expect(qor_fp::rounds_to_nearest(), 1))
    la_walk<true>(n, a, r);
  else
    la_walk<false>(n, a, r);
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA | acc::kEP, 2.85, 2.23},
    {acc::kHA, 0.501, 0.706},
};
// The polynomials, with their relative errors (intervals rounded out): high
// accuracy, e^r - 1 on r = x - n ln2/64, |r| <= ln2/128, and the sine and
// cosine on y reduced by pi/32, |t| <= pi/64; low accuracy, e^r - 1 on
// r = x - n ln2/128, |r| <= ln2/256, and the sine and cosine on y reduced by
// pi/2, |t| <= pi/4.
// The scalar routine computes through the long-double exponential and
// sine-cosine routine: their rows follow.
constexpr acc::Fit kOwnFits[] = {
    {"ha: e^r - 1 on r", {-0.0054152124, 0.0054152124}, 6.7e-9, acc::Fit::kRelative, nullptr},
    {"ha: sin t on t", {-0.0490873853, 0.0490873853}, 9.3e-17, acc::Fit::kRelative, nullptr},
    {"ha: cos t on t", {-0.0490873853, 0.0490873853}, 8.4e-16, acc::Fit::kRelative, nullptr},
    {"la: e^r - 1 on r", {-0.0027076062, 0.0027076062}, 1.3e-6, acc::Fit::kRelative, nullptr},
    {"la: sin t on t", {-0.7853982, 0.7853982}, 8.4e-9, acc::Fit::kRelative, nullptr},
    {"la: cos t on t", {-0.7853982, 0.7853982}, 1.8e-10, acc::Fit::kRelative, nullptr},
};
constexpr auto kFits = acc::joined(kOwnFits, qor_vm::xprec_fits::kComplexExpFits);
// The sweeps (real part, imaginary part): every quadrant of moderate
// arguments; real parts out to where e^x overflows and underflows; large
// imaginary parts, with each sign.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-20.0, 20.0}, {-20.0, 20.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{-104.0, 89.0}, {-4.0, 4.0}}, 2000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-30, 0x1p6}, {0x1p-30, 0x1.fffffep127}}, 2000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1p6, -0x1p-30}, {-0x1.fffffep127, -0x1p-30}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(c, Exp, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(c, Exp, UNARY, qor_zam_kernel_cExp_LA, qor_zam_kernel_cExp_HA, qor_zam_kernel_cExp_LA, 19.05f,
              47.47f, 19.05f)
