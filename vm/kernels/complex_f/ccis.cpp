// Complex float CIS r[i] = cos a[i] + i sin a[i] from a float array.
//
// Blocks of eight, then single elements, under the mode rule. A block whose
// elements all have magnitude at most 10000 takes its kernel's fast path:
// k = |a|/pi rounded, the remainders |a| - k pi and |a| - (k +- 1/2) pi, and
// an odd polynomial for both parts, the signs from the parity of k and the
// sign of a (enhanced performance: pi in three float parts and degree 5; low
// accuracy: four parts and degree 9; high accuracy: the remainder and the
// polynomial in double). Any other block goes wholly through the table path,
// the same in the three kernels: |a| reduced modulo 2pi against the
// exponent's 96-bit window of 1/(2pi) and the 256 angles 2pi j/256, then its
// infinities and NaNs through the scalar routine (NaN in both parts). Nothing
// is reported. r must not overlap a.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/shared/sincos/trig_lanes.h"

namespace {

using namespace qor_vm::complex_f;
namespace trig_lanes = qor_vm::trig_lanes;

enum class Kind { kLA, kHA, kEP };

constexpr uint32_t kThreshold = 0x461C4000u;  // 10000.0f
constexpr float kInvPi = 0.31830987334251404f, kShifter = 12582912.0f;

struct FastConstants {
  float p1, p2, p3_ep, p3_la, p4;
  float ep_s3, ep_s5;
  float la_s3, la_s5, la_s7, la_s9;
  double pi_hi, pi_lo, half_pi;
};
constexpr FastConstants kf{3.140625f,
                           0.0009675025939941406f,
                           1.5099580252808664e-07f,
                           1.5099067240953445e-07f,
                           5.126688136514179e-12f,
                           -0.1661291867494583f,
                           0.007656544912606478f,
                           -0.16666659712791443f,
                           0.00833306647837162f,
                           -0.00019809602235909551f,
                           2.605780537123792e-06f,
                           3.1415926535846666,
                           5.126688303189038e-12,
                           1.5707963267948966};

// High accuracy: the odd polynomial of the double sine's enhanced-performance
// kernels, evaluated in double.
constexpr const auto& ha_sine = qor_vm::dtrig::kEpSine;

struct TableConstants {
  float s1, s2, c1, c2;
};
constexpr TableConstants kt{-0.1666666716337204f, 0.008333291858434677f, -0.5f, 0.04166649281978607f};

// ---- Fast paths -----------------------------------------------------------------------------
template <Kind K>
inline void fast(F4 a, F4& re, F4& im) {
  const F4 x = magnitude(a);
  const U4 s = sign_of(a);
  const F4 q = x * kInvPi;
  const F4 y = q + kShifter;
  const F4 k = y - kShifter;
  const U4 parity = (bits(y) & 1u) << 31;
  if constexpr (K == Kind::kHA) {
    D2 X[2], Kd[2], out_s[2], out_c[2], rr[2];
    widen(x, X[0], X[1]);
    widen(k, Kd[0], Kd[1]);
    for (int h = 0; h < 2; ++h) {
      const D2 r = (X[h] - Kd[h] * kf.pi_hi) - Kd[h] * kf.pi_lo;
      const I2 clear = as_signed(sign_of(r)) == 0;
      const D2 rc = pick(clear, r - kf.half_pi, r + kf.half_pi);
      const auto poly = [](D2 u) {
        const D2 u2 = u * u;
        return ((((ha_sine.c4 * u2 + ha_sine.c3) * u2 + ha_sine.c2) * u2 + ha_sine.c1) * u2) * u + u;
      };
      out_s[h] = poly(r);
      out_c[h] = poly(rc);
      rr[h] = r;
    }
    const F4 sv = narrow(out_s[0], out_s[1]), cv = narrow(out_c[0], out_c[1]);
    // Rounding to float keeps the sign bit of r.
    const U4 clear_bit = ~bits(narrow(rr[0], rr[1])) & kSignBit32;
    im = from_bits(bits(sv) ^ (parity ^ s));
    re = from_bits(bits(cv) ^ (clear_bit ^ parity));
  } else {
    const F4 t = (x - k * kf.p1) - k * kf.p2;
    const U4 t_clear = ~bits(t) & kSignBit32;
    const F4 hh = choose(as_signed(t_clear) != 0, k + 0.5f, k - 0.5f);
    F4 r, rc, sv, cv;
    if constexpr (K == Kind::kEP) {
      r = t - k * kf.p3_ep;
      rc = ((x - hh * kf.p1) - hh * kf.p2) - hh * kf.p3_ep;
      const auto poly = [](F4 u) {
        const F4 u2 = u * u;
        return ((kf.ep_s5 * u2 + kf.ep_s3) * u2) * u + u;
      };
      sv = poly(r);
      cv = poly(rc);
    } else {
      r = (t - k * kf.p3_la) - k * kf.p4;
      rc = (((x - hh * kf.p1) - hh * kf.p2) - hh * kf.p3_la) - hh * kf.p4;
      const auto poly = [](F4 u) {
        const F4 u2 = u * u;
        return ((((kf.la_s9 * u2 + kf.la_s7) * u2 + kf.la_s5) * u2 + kf.la_s3) * u2) * u + u;
      };
      sv = poly(r);
      cv = poly(rc);
    }
    im = from_bits(bits(sv) ^ (parity ^ s));
    re = from_bits(bits(cv) ^ (t_clear ^ parity));
  }
}

// ---- Table path -------------------------------------------------------------------------------
inline F4 table_value(U4 row, F4 R, F4 R_lo, F4 sp, F4 cp) {
  F4 c_lo, s_hi, s_lo, c_hi;
  trig_lanes::row4(qor_vm::trig_tables::sTrigSinTable, row & 0xFFu, c_lo, s_hi, s_lo, c_hi);
  const F4 t1 = s_hi + R * c_hi;
  const F4 t2 = c_lo * R + t1;
  const F4 e1 = (s_hi - t1) + R * c_hi;
  const F4 e2 = (t1 - t2) + c_lo * R;
  const F4 D = (c_lo + c_hi) - R * s_hi;
  return t2 + ((sp * D + (cp * s_hi + (R_lo * D + s_lo))) + (e2 + e1));
}

inline void table(F4 a, F4& re, F4& im) {
  U4 j;
  F4 R, R_lo;
  trig_lanes::float_large_reduce(magnitude(a), j, R, R_lo);
  const F4 x2 = R * R;
  const F4 sp = ((kt.s2 * x2 + kt.s1) * x2) * R;
  const F4 cp = (kt.c2 * x2 + kt.c1) * x2;
  im = from_bits(bits(table_value(j, R, R_lo, sp, cp)) ^ sign_of(a));
  re = table_value(j + 64u, R, R_lo, sp, cp);
}

// NaN in both parts: a 0 for an infinity (invalid raised), a a for a NaN.
inline volatile float g_zero = 0.0f;
int32_t special(const float* a, ComplexFloat* r) {
  const float v = *a;
  if (!exponent_all_ones(v)) return 0;
  const float w = (bits(v) & kFractionMask) == 0 ? v * g_zero : v * v;
  *r = {w, w};
  return 0;
}

template <Kind K>
void kernel(int32_t n, const float* a, ComplexFloat* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 8) {
        // A clean block reads its arguments and writes its results in place; a block with a
        // large element works on copies, which its infinities and NaNs then replace.
        const F4 v0 = _mm_loadu_ps(a + i), v1 = _mm_loadu_ps(a + i + 4);
        const U4 m0 = bits(magnitude(v0)), m1 = bits(magnitude(v1));
        const auto large = [](U4 m) {
          return lane_mask((as_signed(m) > static_cast<int32_t>(kThreshold)) & (as_signed(m) <= 0x7F800000));
        };
        if (__builtin_expect((large(m0) | large(m1)) != 0, 0)) {
          alignas(64) float in[8];
          alignas(64) ComplexFloat out[8];
          for (int k = 0; k < 8; ++k) in[k] = a[i + k];
          F4 re, im, p0, p1;
          for (int h = 0; h < 2; ++h) {
            table(h == 0 ? v0 : v1, re, im);
            join_parts(re, im, p0, p1);
            store_pairs(out + 4 * h, p0);
            store_pairs(out + 4 * h + 2, p1);
          }
          for (int k = 0; k < 8; ++k)
            if (exponent_all_ones(in[k])) special(&in[k], &out[k]);
          for (int k = 0; k < 8; ++k) r[i + k] = out[k];
        } else {
          F4 re, im, p0, p1;
          for (int h = 0; h < 2; ++h) {
            fast<K>(h == 0 ? v0 : v1, re, im);
            join_parts(re, im, p0, p1);
            store_pairs(r + i + 4 * h, p0);
            store_pairs(r + i + 4 * h + 2, p1);
          }
        }
      } else {
        alignas(64) float in = a[i];
        alignas(64) ComplexFloat out[4];
        const F4 v = broadcast(in);
        const uint32_t m = bits(in) & kMagnitudeMask;
        F4 re, im, p0, p1;
        const bool use_table = m > kThreshold && m <= 0x7F800000u;
        if (use_table) {
          table(v, re, im);
        } else {
          fast<K>(v, re, im);
        }
        join_parts(re, im, p0, p1);
        store_pairs(out, p0);
        if (use_table && exponent_all_ones(in)) special(&in, &out[0]);
        r[i] = out[0];
      }
    });
  });
}

}  // namespace

extern "C" int32_t qor_zam_kernel_cCIS_LA_callout(const float* a, ComplexFloat* r) { return special(a, r); }
extern "C" int32_t qor_zam_kernel_cCIS_HA_callout(const float* a, ComplexFloat* r) { return special(a, r); }
extern "C" int32_t qor_zam_kernel_cCIS_EP_callout(const float* a, ComplexFloat* r) { return special(a, r); }

extern "C" void qor_zam_kernel_cCIS_LA(int32_t n, const float* a, ComplexFloat* r) { kernel<Kind::kLA>(n, a, r); }
extern "C" void qor_zam_kernel_cCIS_HA(int32_t n, const float* a, ComplexFloat* r) { kernel<Kind::kHA>(n, a, r); }
extern "C" void qor_zam_kernel_cCIS_EP(int32_t n, const float* a, ComplexFloat* r) { kernel<Kind::kEP>(n, a, r); }

// Accuracy: the bounds of each slot in ulps of each part (every float argument) and of the
// pair (the hard cases; 0: not judged),
// and the magnitudes of the argument parts where they hold; the results that depend on the
// other elements of the call: the unit that decides and the route it takes as a whole.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 3, 1.73},
    {acc::kHA, 0.75, 0.751},
    {acc::kEP, 2600, 2310},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kAllSlots, 8, "a block of eight with an argument above 10000 takes the table path"}};
// The polynomials: the double sine's enhanced-performance one, which the
// high-accuracy fast path evaluates in double on the half-turn remainders in
// [-pi/2, pi/2]; the float odd sines of the enhanced-performance and
// low-accuracy fast paths on the same remainders (rounded out); the table
// path's sine and cosine on r reduced modulo 2pi/256, |r| <= pi/256 (rounded
// out). Relative errors but the double sine's.
constexpr acc::Fit kFits[] = {
    qor_vm::dtrig::kEpSineFit,
    {"ep, float: sin p on p", {-1.5707964, 1.5707964}, 1.4e-4, acc::Fit::kRelative, nullptr},
    {"la, float: sin p on p", {-1.5707964, 1.5707964}, 9.7e-9, acc::Fit::kRelative, nullptr},
    {"table: sin r on r", {-0.0122719, 0.0122719}, 7.5e-13, acc::Fit::kRelative, nullptr},
    {"table: cos r on r", {-0.0122719, 0.0122719}, 8.1e-16, acc::Fit::kRelative, nullptr},
};
// The sweeps of the real argument: moderate arguments of each sign;
// magnitudes up to the largest, so through every reduction.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-20.0, 20.0}, {}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-30, 0x1.fffffep127}, {}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1.fffffep127, -0x1p-30}, {}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(c, CIS, kBounds, kNeighbours, kSweeps, kFits)

QOR_VM_FAMILY(c, CIS, FROM_REAL, qor_zam_kernel_cCIS_LA, qor_zam_kernel_cCIS_HA, qor_zam_kernel_cCIS_EP, 11.87f,
              17.75f, 9.45f)
