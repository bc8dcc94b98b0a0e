// Complex double CIS r[i] = cos a[i] + i sin a[i] from a double array.
//
// Blocks of four, then single elements, under the mode rule; r must not
// overlap a. Enhanced performance and low accuracy: k = |x|/pi rounded, the
// remainders |x| - k pi and |x| - (k +- 1/2) pi with pi in three or four
// parts, and an odd polynomial of degree 9 or 15 for both parts. Above 2^23
// the enhanced-performance kernel computes the element as its scalar routine
// does (reduction modulo pi/2, from 2^30 up for the block's elements
// together, and the 64 angles j pi/32); the low-accuracy kernel
// computes the whole block by the table reduction modulo 2pi against the
// exponent's 192-bit window of 1/(2pi) and the 512 angles 2pi j/512, its
// infinities and NaNs through its scalar routine. High accuracy: x reduced by
// pi/64 in three parts against the 128 angles 2pi j/128, compensated sums;
// from 90112 on the whole block goes through the double sine-cosine routine.
// Nothing is reported.
#include <cmath>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/kernels/complex_d/table_sincos_fits.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/shared/sincos/sincos_tables.h"
#include "vm/shared/sincos/trig_cores.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/shared/sincos/trig_reduce_vector.h"

namespace {

using namespace qor_vm::complex_d;
namespace trig_tables = qor_vm::trig_tables;
namespace trig_lanes = qor_vm::trig_lanes;

constexpr double kShifter = 6755399441055744.0;
constexpr uint64_t kBound23 = 0x4160000000000000ull;  // 2^23
constexpr uint64_t kInfBits = 0x7FF0000000000000ull;

// ---- Enhanced performance and low accuracy: inline ----------------------------------------------
// The half-turn reduction and the two odd sine polynomials of the double
// sine kernels.
constexpr const auto& turn = qor_vm::dtrig::kHalfTurn;
constexpr const auto& ep_sine = qor_vm::dtrig::kEpSine;
constexpr const auto& la_sine = qor_vm::dtrig::kLaSine;

// sin u = (P(u^2) u^2) u + u, P by Horner from its highest coefficient.
QOR_ALWAYS_INLINE D2 sinpoly(const qor_vm::dtrig::EpSine& s, D2 u) {
  const D2 u2 = u * u;
  const D2 p = ((s.c4 * u2 + s.c3) * u2 + s.c2) * u2 + s.c1;
  return ((p * u2) * u) + u;
}
QOR_ALWAYS_INLINE D2 sinpoly(const qor_vm::dtrig::LaSine& s, D2 u) {
  const D2 u2 = u * u;
  const D2 p = (((((s.c7 * u2 + s.c6) * u2 + s.c5) * u2 + s.c4) * u2 + s.c3) * u2 + s.c2) * u2 + s.c1;
  return ((p * u2) * u) + u;
}

template <bool LowAccuracy>
QOR_ALWAYS_INLINE void inline_two(D2 x, D2& re, D2& im) {
  const D2 X = magnitude(x);
  const D2 t = X * turn.inv_pi + kShifter;
  const D2 k = t - kShifter;
  const U2 parity = bits(t) << 63;
  const D2 r0 = (X - k * turn.ep_p1) - k * turn.ep_p2;
  const U2 sigma = sign_of(r0);
  const D2 m = pick(as_signed(sigma) == 0, k + 0.5, k - 0.5);
  D2 rs, rc, ps, pc;
  if constexpr (LowAccuracy) {
    rs = (r0 - k * turn.la_p3) - k * turn.la_p4;
    rc = (((X - m * turn.la_p1) - m * turn.la_p2) - m * turn.la_p3) - m * turn.la_p4;
    ps = sinpoly(la_sine, rs);
    pc = sinpoly(la_sine, rc);
  } else {
    rs = r0 - k * turn.ep_p3;
    rc = ((X - m * turn.ep_p1) - m * turn.ep_p2) - m * turn.ep_p3;
    ps = sinpoly(ep_sine, rs);
    pc = sinpoly(ep_sine, rc);
  }
  im = from_bits(bits(ps) ^ parity ^ sign_of(x));
  re = from_bits(bits(pc) ^ sigma ^ parity ^ kSignBit64);
}

// |x| > 2^23, infinities included, NaN not.
QOR_ALWAYS_INLINE uint32_t above_bound(D2 x) {
  const U2 m = bits(x) & kMagnitudeMask;
  return lane_mask((as_signed(m) > static_cast<int64_t>(kBound23)) & (as_signed(m) <= static_cast<int64_t>(kInfBits)));
}

// ---- Low accuracy: the table path ------------------------------------------------------------
struct LargeConstants {
  double s2, s1, c3, c2, c1;
};
constexpr LargeConstants kg{0.008333322932609515, -0.1666666666665455, -0.0013888875887985619, 0.041666666666651524,
                            -0.5};

// sin(t + r) for the angle t of a table row and r = rh + rl, with ps and pc
// the sine and cosine polynomials of rh: ep_value and ha_value below form
// the same terms (the row's cosine in two parts, the compensations e1, e2 of
// the products and the correction d) from their own tables, but each sums
// them in another order, and the order is part of its kernel's rounding.
// One helper for the three would change the results of two of them, so each
// kernel keeps its own.
QOR_ALWAYS_INLINE D2 large_value(U2 row, D2 rh, D2 rl, D2 ps, D2 pc) {
  D2 cl, ch, sh, sl;
  trig_lanes::row4(trig_tables::ZamSinCosTable512, row & 511u, cl, ch, sh, sl);
  const D2 cos_t = cl + ch;
  const D2 t1 = sh + rh * ch;
  const D2 t2 = cl * rh + t1;
  const D2 e1 = (sh - t1) + rh * ch;
  const D2 e2 = (t1 - t2) + cl * rh;
  const D2 d = rl * (cos_t - rh * sh) + sl;
  return t2 + ((pc * sh + ((ps * cos_t + d) + e2)) + e1);
}

QOR_ALWAYS_INLINE void large_two(D2 x, D2& re, D2& im) {
  U2 j;
  D2 rh, rl;
  trig_lanes::table_reduce(magnitude(x), j, rh, rl);
  const D2 z2 = rh * rh;
  const D2 ps = ((kg.s2 * z2 + kg.s1) * z2) * rh;
  const D2 pc = ((kg.c3 * z2 + kg.c2) * z2 + kg.c1) * z2;
  im = from_bits(bits(large_value(j, rh, rl, ps, pc)) ^ sign_of(x));
  re = large_value(j + 128u, rh, rl, ps, pc);
}

// (x 0, x 0) for an infinity, (x x, x x) for a NaN; nothing otherwise.
inline volatile double g_zero = 0.0;
int32_t la_special(const double* x, ComplexDouble* res) {
  const double v = *x;
  if (!exponent_all_ones(v)) return 0;
  const double w = is_infinite(v) ? v * g_zero : v * v;
  *res = {w, w};
  return 0;
}

// A block of four with an element above 2^23: every element by the table
// path, the infinities and NaNs then by the scalar routine.
void la_large_block(const double* a, ComplexDouble* r) {
  alignas(64) double in[4] = {a[0], a[1], a[2], a[3]};
  alignas(64) ComplexDouble out[4];
  D2 re, im, e0, e1;
  large_two(_mm_load_pd(in), re, im);
  join_parts(re, im, e0, e1);
  store_element(out, e0);
  store_element(out + 1, e1);
  large_two(_mm_load_pd(in + 2), re, im);
  join_parts(re, im, e0, e1);
  store_element(out + 2, e0);
  store_element(out + 3, e1);
  for (int k = 0; k < 4; ++k) la_special(&in[k], &out[k]);
  for (int k = 0; k < 4; ++k) r[k] = out[k];
}

// ---- Enhanced performance: the scalar routine ------------------------------------------------
struct EpRoutineConstants {
  double four_over_pi, p[5];
  double thirty_two_over_pi, q1, q2, q3;
  double s4, s3, s2, s1, c4, c3, c2, c1;
};
constexpr EpRoutineConstants ke{1.2732395447351628,
                                {0.7853975296020508, 6.337954800983425e-07, -8.256991011063031e-14,
                                 -6.675151087907452e-20, 8.223128468162129e-27},
                                10.185916357881302,
                                0.09817477042088285,
                                3.798187816439979e-12,
                                1.2639164054974691e-22,
                                2.7557319223985893e-06,
                                -1.0 / 5040.0,
                                1.0 / 120.0,
                                -1.0 / 6.0,
                                2.48015873015873e-05,
                                -1.0 / 720.0,
                                1.0 / 24.0,
                                -0.5};

// Row t of the 64 angles t pi/32. Its zeros at rows 16 and 48 enter only sums
// with a nonzero term, so their signs leave the results alone.
double ep_value(uint32_t row, double rh, double rl, double ps, double pc) {
  const double* e = trig_tables::ZamSinCosTable64[row & 63u];
  const double cl = e[0], sh = e[1], sl = e[2], ch = e[3];
  const double cos_t = cl + ch;
  const double t1 = sh + ch * rh;
  const double t2 = t1 + cl * rh;
  const double e1 = ch * rh + (sh - t1);
  const double e2 = cl * rh + (t1 - t2);
  const double d = (cos_t - sh * rh) * rl + sl;
  return t2 + ((((cos_t * ps + sh * pc) + d) + e1) + e2);
}

// cos and sin of q pi/2 + r + rlo: r reduced modulo pi/32, the row of the
// 64 angles moved by the quadrant.
void ep_finish(double r, double rlo, int64_t q, ComplexDouble* res) {
  const double w = r * ke.thirty_two_over_pi + kShifter;
  const double jd = w - kShifter;
  const uint32_t j = static_cast<uint32_t>(bits(w));
  const double r1 = r - ke.q1 * jd;
  const double rh = r1 - ke.q2 * jd;
  const double rl = (((rlo - ke.q2 * jd) - ke.q3 * jd) - rh) + r1;
  const uint32_t base = j + 16u * static_cast<uint32_t>(q);
  const double z = rh * rh;
  const double pc = (((ke.c4 * z + ke.c3) * z + ke.c2) * z + ke.c1) * z;
  const double ps = ((((ke.s4 * z + ke.s3) * z + ke.s2) * z + ke.s1) * z) * rh;
  *res = {ep_value(base + 16u, rh, rl, ps, pc), ep_value(base, rh, rl, ps, pc)};
}

int32_t ep_routine(const double* px, ComplexDouble* res) {
  const double x = *px;
  if (is_infinite(x)) {
    *res = {x * g_zero, x * g_zero};
    return 0;
  }
  const double X = std::fabs(x);
  const double sigma = x < 0 ? -1.0 : 1.0;
  const uint32_t e = exponent_field(x);
  int64_t q;
  double r, rlo;
  if (e <= 1052) {
    // Cody-Waite in units of pi/4 around the even multiple k.
    const double t = X * ke.four_over_pi;
    const int64_t k0 = static_cast<int64_t>(t);
    const double k = static_cast<double>(k0 + (k0 & 1));
    const double a = X - ke.p[0] * k, b = ke.p[1] * k, c = ke.p[2] * k;
    const double s1 = (a - b) - c;
    const double eps = ((a - (a - b)) - b) + (((a - b) - s1) - c);
    const double s2 = s1 + eps;
    const double h = s2 - ke.p[3] * k;
    const double l = (((s1 - s2) + eps) + ((s2 - h) - ke.p[3] * k)) - ke.p[4] * k;
    r = h * sigma + l * sigma;
    rlo = 0;
    q = (x < 0 ? -1 : 1) * ((k0 + 1) >> 1);
  } else {
    double parts[2];
    q = qor_zam_kernel_TrigReduceLarge(x, parts);
    r = parts[0];
    rlo = parts[1];
  }
  ep_finish(r, rlo, q, res);
  return 0;
}

// The elements of a block of four named by `lanes` (above 2^23, infinities
// included), as ep_routine gives them: the finite ones from 2^30 up reduced
// modulo pi/2 together, the others one by one.
void ep_lanes(const double* in, uint32_t lanes, ComplexDouble* out) {
  double wide[4], r0[4], r1[4];
  uint32_t q[4];
  int32_t at[4];
  int32_t m = 0;
  qor_vm::for_each_lane(lanes, [&](int32_t k) {
    at[m] = k;
    wide[m] = in[k];
    m += exponent_field(in[k]) > 1052 && !is_infinite(in[k]) ? 1 : 0;
  });
  if (m > 0) qor_vm::trig_reduce_vector::reduce_large(m, wide, r0, r1, q);
  int32_t next = 0;
  qor_vm::for_each_lane(lanes, [&](int32_t k) {
    if (next < m && at[next] == k) {
      ep_finish(r0[next], r1[next], q[next], &out[k]);
      ++next;
    } else {
      ep_routine(&in[k], &out[k]);
    }
  });
}

// ---- High accuracy: inline ---------------------------------------------------------------------
// The double sine-cosine's reduction by pi/64 and Taylor terms.
constexpr const auto& pi64 = qor_vm::dtrig::kPi64;
constexpr const auto& taylor = qor_vm::trig_cores::kSinCos;

QOR_ALWAYS_INLINE D2 ha_value(U2 row, D2 rh, D2 rl, D2 ps, D2 pc) {
  D2 cl, sh, sl, ch;
  trig_lanes::row4(trig_tables::ZamSinCosTable128, row & 127u, cl, sh, sl, ch);
  const D2 cos_t = ch + cl;
  const D2 t1 = sh + ch * rh;
  const D2 t2 = cl * rh + t1;
  const D2 e1 = ch * rh + (sh - t1);
  const D2 e2 = (t1 - t2) + cl * rh;
  const D2 d = (cos_t - sh * rh) * rl + sl;
  return ((((e1 + d) + e2) + ps * cos_t) + pc * sh) + t2;
}

QOR_ALWAYS_INLINE void ha_two(D2 x, D2& re, D2& im) {
  const D2 q = x * pi64.sixty_four_over_pi + kShifter;
  const D2 k = q - kShifter;
  const U2 t = bits(q) & 127u;
  const D2 u = x - k * pi64.q1;
  const D2 rh = u - k * pi64.q2;
  const D2 rl = ((u - rh) - k * pi64.q2) - k * pi64.q3;
  const D2 z = rh * rh;
  const D2 ps = (((taylor.s3 * z + taylor.s2) * z + taylor.s1) * z) * rh;
  const D2 pc = ((taylor.c3 * z + taylor.c2) * z + taylor.c1) * z;
  // A zero argument keeps its own sign as the sine.
  im = pick((bits(x) & kMagnitudeMask) == 0, x, ha_value(t, rh, rl, ps, pc));
  re = ha_value(t + 32u, rh, rl, ps, pc);
}

QOR_ALWAYS_INLINE uint32_t ha_large(D2 x) {
  return lane_mask(as_signed((bits(x) >> 32) & 0x7FFFFFFFu) >= static_cast<int64_t>(pi64.large_high_word));
}

// ---- Kernels ----------------------------------------------------------------------------------
enum class Kind { kLA, kEP };

// An enhanced-performance block of four with lanes above 2^23: the formula
// with 0 in their place (on such a lane it would overflow, or be invalid on
// an infinity, for a result the routine gives), then those lanes as the
// scalar routine gives them.
[[gnu::noinline, gnu::cold]] void ep_large_block(const double* a, uint32_t big, ComplexDouble* r) {
  alignas(64) double in[4] = {a[0], a[1], a[2], a[3]}, quiet[4];
  for (int k = 0; k < 4; ++k) quiet[k] = (big >> k & 1) != 0 ? 0.0 : in[k];
  alignas(64) ComplexDouble out[4];
  for (int k = 0; k < 4; k += 2) {
    D2 re, im, e0, e1;
    inline_two<false>(_mm_load_pd(quiet + k), re, im);
    join_parts(re, im, e0, e1);
    store_element(out + k, e0);
    store_element(out + k + 1, e1);
  }
  ep_lanes(in, big, out);
  for (int k = 0; k < 4; ++k) r[k] = out[k];
}

template <Kind K>
void kernel(int32_t n, const double* a, ComplexDouble* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    const auto store = [](ComplexDouble* out, D2 re, D2 im) {
      D2 e0, e1;
      join_parts(re, im, e0, e1);
      store_element(out, e0);
      store_element(out + 1, e1);
    };
    qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 4) {
        if constexpr (K == Kind::kLA) {
          qor_vm::loops::routed2<D2, qor_vm::loops::Routing::kAnyLane>(
              unit, a, qor_vm::loops::outputs::pairs(r), [](D2 x) { return above_bound(x); },
              [](D2 x, D2& re, D2& im) { inline_two<true>(x, re, im); },
              qor_vm::loops::route::indexed([&](int32_t begin, int32_t) { la_large_block(a + begin, r + begin); }),
              qor_vm::loops::Fill::kPad, 0.0);
        } else {
          const D2 x0 = _mm_loadu_pd(a + i), x1 = _mm_loadu_pd(a + i + 2);
          const uint32_t big = above_bound(x0) | (above_bound(x1) << 2);
          if (__builtin_expect(big == 0, 1)) {
            D2 re0, im0, re1, im1;
            inline_two<false>(x0, re0, im0);
            inline_two<false>(x1, re1, im1);
            store(r + i, re0, im0);
            store(r + i + 2, re1, im1);
          } else {
            ep_large_block(a + i, big, r + i);
          }
        }
      } else {
        const double v = a[i];
        const D2 x = broadcast(v);
        D2 re, im;
        alignas(16) ComplexDouble out[2];
        if constexpr (K == Kind::kLA) {
          if (above_bound(x) != 0) {
            large_two(x, re, im);
            store(out, re, im);
            la_special(&v, &out[0]);
          } else {
            inline_two<true>(x, re, im);
            store(out, re, im);
          }
        } else if (above_bound(x) != 0) {
          ep_routine(&v, &out[0]);
        } else {
          inline_two<false>(x, re, im);
          store(out, re, im);
        }
        r[i] = out[0];
      }
    });
  });
}

// High accuracy: blocks of four, then single elements. A block with a large
// element takes the following blocks with one with it, up to 64 elements, in
// one call of the sine-cosine routine, which writes element by element what
// one call per element does.
void ha_kernel(int32_t n, const double* a, ComplexDouble* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    using namespace qor_vm::loops;
    const auto large = [](D2 x) { return ha_large(x); };
    auto batches = route::batches<D2, 4, 64>(n, a, large, [&](int32_t begin, int32_t count) {
      qor_vm::trig_batches::zCIS_HA(begin, count, a, r);
    });
    const auto out = outputs::pairs(r);
    walk<Blocks<4>, Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 4) {
        routed2<D2, Routing::kAnyLane>(
            unit, a, out, large, [](D2 x, D2& re, D2& im) { ha_two(x, re, im); }, batches, Fill::kPad, 0.0);
      } else {
        const D2 x = broadcast(a[i]);
        if (ha_large(x) != 0) {
          qor_zam_kernel_zCIS_HA_callout(i, a, r);
          return;
        }
        D2 re, im, e0, e1;
        ha_two(x, re, im);
        join_parts(re, im, e0, e1);
        store_element(r + i, e0);
      }
    });
  });
}

}  // namespace

extern "C" int32_t qor_zam_kernel_zCIS_LA_callout(const double* x, ComplexDouble* res) { return la_special(x, res); }
extern "C" int32_t qor_zam_kernel_zCIS_EP_callout(const double* x, ComplexDouble* res) { return ep_routine(x, res); }

extern "C" void qor_zam_kernel_zCIS_LA(int32_t n, const double* a, ComplexDouble* r) { kernel<Kind::kLA>(n, a, r); }
extern "C" void qor_zam_kernel_zCIS_HA(int32_t n, const double* a, ComplexDouble* r) { ha_kernel(n, a, r); }
extern "C" void qor_zam_kernel_zCIS_EP(int32_t n, const double* a, ComplexDouble* r) { kernel<Kind::kEP>(n, a, r); }

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold; the results that depend on the
// other elements of the call: the unit that decides and the route it takes as a whole.
// High accuracy per part: the real sine and cosine's, 0.601 at the double nearest
// 58285 pi/2 (0x1.65a1dd290660fp+16), whose cosine the scalar routine reduces from x itself.
// Low accuracy's pair: 3.3353 ulps at -0x1.1b7964056389ap-6.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 3.46, 3.34},
    {acc::kHA, 0.602, 0.718},
    {acc::kEP, 5.46e+07, 5.46e+07},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA | acc::kHA, 4, "a block of four with a large argument takes the large-argument path"}};
// The polynomials: the double sine's two on the half-turn remainders in
// [-pi/2, pi/2] (enhanced performance, low accuracy); the high-accuracy
// Taylor sine and cosine on r = x - k pi/64, |r| <= pi/128; the low-accuracy
// table path's on r reduced modulo 2pi/512, |r| <= pi/512; and the sine-cosine
// routine's on |r| <= pi/64 (the enhanced-performance scalar routine holds
// the same coefficients, and the high-accuracy large arguments go through
// the routine itself). Relative errors but the enhanced-performance sine's.
constexpr acc::Fit kFits[] = {
    qor_vm::dtrig::kEpSineFit,
    qor_vm::dtrig::kLaSineFit,
    qor_vm::dtrig::kHaSineFit,
    qor_vm::dtrig::kHaCosineFit,
    qor_vm::complex_d::kTableSineFit,
    qor_vm::complex_d::kTableCosineFit,
    qor_vm::trig_cores::kSinCosSineFit,
    qor_vm::trig_cores::kSinCosCosineFit,
};
// The sweeps of the real argument: moderate arguments of each sign;
// magnitudes up to the largest, so through every reduction.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-20.0, 20.0}, {}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-30, 0x1.fffffffffffffp1023}, {}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1.fffffffffffffp1023, -0x1p-30}, {}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(z, CIS, kBounds, kNeighbours, kSweeps, kFits)

QOR_VM_FAMILY(z, CIS, FROM_REAL, qor_zam_kernel_zCIS_LA, qor_zam_kernel_zCIS_HA, qor_zam_kernel_zCIS_EP, 32.05f,
              33.4f, 24.19f)
