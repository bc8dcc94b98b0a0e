// Double normal distribution function r[i] = Phi(a[i]) = erfc(-a[i]/sqrt(2))/2.
//
// Every ordinary element from two ingredients: the scaled tail
// g(y) = Phi(-y) e^(y^2/2) for y = |x|, from a polynomial on the quarter
// octave of y (30 rows), and e^(-x^2/2) from 2^(j/128) and a short
// polynomial. Then Phi(x) = 1 - g e^(-x^2/2) for a clear sign bit and
// g e^(-x^2/2) for a set one (the scale 2^K carries x's sign). Above
// 8.2923610758135951 the result is exactly 1; below -37.519379347144493 and
// for NaN the scalar routine decides.
//   enhanced performance: -x^2/2 as one product, degree-4 exponential,
//     degree-6 interval polynomial;
//   low accuracy: -x^2/2 as an exact pair, degree 5 and degree 12;
//   high accuracy: the same exponent, 2^(j/128) as head and tail, degree 13
//     with double-double low terms and a compensated final step.
// The vectors of a block are independent: scheduling before register
// allocation interleaves their chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/dcdfnorm_tables.h"
#include "vm/kernels/special/exp128.h"
#include "vm/kernels/special/exp128_tables.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/special.h"
#include "vm/kernels/special/special_lanes.h"

namespace {

using namespace qor_vm::special;
namespace tables = qor_vm::special_tables;

struct DCdfNormConstants {
  double upper;        // above it the result is 1
  double lower;        // below it the element is special
  double inv_ln2_128;  // 128/ln 2
  double shifter;      // 1.5 2^52
  double ln2_128;      // ln 2/128 (enhanced performance)
  double ln2_128_hi;   // ln 2/128 as head and tail (low and high accuracy)
  double ln2_128_lo;
  double two_m154;       // undoes the bias of the scale
  // e^rho for |rho| <= ln 2/256 (the remainder of the reduction by ln
  // 2/128): its Taylor series to 1/24 (enhanced performance) or to 1/120
  // (low and high accuracy).
  double c120, c24, c6;  // 1/120, 1/24, 1/6
};

constexpr DCdfNormConstants k{
    .upper = 8.2923610758135951,
    .lower = -37.519379347144493,
    .inv_ln2_128 = exp128::k.inv_ln2_128,
    .shifter = exp128::k.shifter,
    .ln2_128 = exp128::k.ln2_128,
    .ln2_128_hi = 0.0054152123630046844,
    .ln2_128_lo = -1.4880111718420063e-11,
    .two_m154 = 0x1p-154,
    .c120 = 0x1.1111111111111p-7,
    .c24 = exp128::k.c24,
    .c6 = exp128::k.c6,
};

constexpr uint64_t kSign = uint64_t{0x8000000000000000};
constexpr uint64_t kAbs = uint64_t{0x7FFFFFFFFFFFFFFF};
constexpr uint64_t kHead27Abs = uint64_t{0x7FFFFFFFF8000000};
constexpr uint64_t kInfinity = uint64_t{0x7FF0000000000000};

enum class Accuracy { Low, High, Enhanced };

// Row i from the upper word of x: ((hx & 0x7FFC0000) - 0x3FCC0000) >> 18 on
// 32 bits; y below 1/4 (the difference wraps) and past the last row use row 0.
inline U2 row_index(D2 x) {
  const U2 hx = bits(x) >> 32;
  U2 i = (((hx & 0x7FFC0000u) - 0x3FCC0000u) & 0xFFFFFFFFu) >> 18;
  return i & as_unsigned(as_signed(i) < 30);
}

// K vectors, each operation applied to all of them side by side, so that
// their long dependent chains (the interval polynomial, then the
// compensated steps) overlap: the formula on f, the tests on x (f is x, or
// x with stand-ins in the lanes beyond the cut; see substituted_steps).
// Under flush-to-zero the low part L of high-accuracy results below about
// 2^-990 would be flushed, and with it up to 27 of their bits: from x below
// -36.5 on (results below 2^-966) the scalar routine, which sums its parts
// before the one scaling, settles the element instead. The other slots'
// results of x below -37.5 may fall beneath 2^-1022 where the exact value
// lies just above it, and would be flushed to zero: the scalar routine
// settles those too.
template <Accuracy A>
constexpr double kFlushLower = A == Accuracy::High ? -36.5 : -37.5;

template <Accuracy A, int32_t K, bool Flush = false>
inline uint32_t vector_steps(const D2 (&x_in)[K], const D2 (&f)[K], D2 (&w)[K]) {
  U2 sign[K], row[K], j[K], field[K];
  D2 x[K], y[K], y_in[K], v[K], rho[K], B[K], s[K], e[K];
  I2 big[K];
  for (int32_t i = 0; i < K; ++i) sign[i] = bits(x_in[i]) & kSign;
  for (int32_t i = 0; i < K; ++i) y_in[i] = from_bits(bits(x_in[i]) & kAbs);
  for (int32_t i = 0; i < K; ++i) x[i] = f[i];
  for (int32_t i = 0; i < K; ++i) y[i] = from_bits(bits(f[i]) & kAbs);
  for (int32_t i = 0; i < K; ++i) row[i] = row_index(x[i]);
  if constexpr (A == Accuracy::Enhanced) {
    for (int32_t i = 0; i < K; ++i) {
      const D2 e2 = (x[i] * x[i]) * -0.5;
      v[i] = e2 * k.inv_ln2_128 + k.shifter;
      const D2 N = v[i] - k.shifter;
      rho[i] = e2 - N * k.ln2_128;
    }
  } else {
    // -x^2/2 = Ah + Al exactly.
    for (int32_t i = 0; i < K; ++i) {
      const D2 xh = from_bits(bits(x[i]) & kHead27Abs);
      const D2 xl = y[i] - xh;
      const D2 m = xh * -xh;
      D2 c = -xh * xl;
      c = c + c;
      c = c - xl * xl;
      const D2 m1 = clear_low(m, kHead26);
      const D2 Ah = m1 * 0.5;
      const D2 Al = ((m - m1) + c) * 0.5;
      v[i] = Ah * k.inv_ln2_128 + k.shifter;
      const D2 N = v[i] - k.shifter;
      rho[i] = ((Ah - k.ln2_128_hi * N) - N * k.ln2_128_lo) + Al;
    }
  }
  for (int32_t i = 0; i < K; ++i) j[i] = bits(v[i]) & 127u;
  // 2^K with x's sign, from the low bits of v's encoding.
  for (int32_t i = 0; i < K; ++i) field[i] = (bits(v[i]) << 45) & uint64_t{0xFFF0000000000000};
  // x > upper by the encodings (no flag for a NaN; a positive NaN counts as
  // above, and its lane is settled by the scalar routine anyway).
  for (int32_t i = 0; i < K; ++i) {
    big[i] = as_signed(bits(x_in[i])) > as_signed(every_lane(std::bit_cast<uint64_t>(k.upper)));
  }
  for (int32_t i = 0; i < K; ++i) {
    B[i] = from_bits(bits(splat2(1.0)) & ~as_unsigned(as_signed(sign[i]) < 0));
  }
  if constexpr (A == Accuracy::Enhanced) {
    D2 E[K], q[K], t[K], cc[K][8];
    for (int32_t i = 0; i < K; ++i) {
      s[i] = from_bits((field[i] + uint64_t{0x3FF0000000000000}) | sign[i]);
    }
    for (int32_t i = 0; i < K; ++i) {
      e[i] = ((((k.c24 * rho[i] + k.c6) * rho[i] + 0.5) * rho[i] + 1.0) * rho[i] + 1.0);
    }
    for (int32_t i = 0; i < K; ++i) E[i] = (e[i] * lookup(tables::exp128, j[i])) * s[i];
    for (int32_t i = 0; i < K; ++i) {
      const Rows2 rows = rows_of<8>(tables::dcdfnorm_ep, row[i]);
      for (int32_t m = 0; m < 8; m += 2) columns(rows, m, cc[i][m], cc[i][m + 1]);
    }
    // Row (x0, c0, c1, ..., c6).
    for (int32_t i = 0; i < K; ++i) t[i] = y[i] - cc[i][0];
    for (int32_t i = 0; i < K; ++i) q[i] = cc[i][7];
    for (int32_t m = 6; m >= 1; --m) {
      for (int32_t i = 0; i < K; ++i) q[i] = q[i] * t[i] + cc[i][m];
    }
    for (int32_t i = 0; i < K; ++i) {
      w[i] = B[i] - from_bits(bits(q[i] * E[i]) & ~as_unsigned(big[i]));
    }
  } else {
    for (int32_t i = 0; i < K; ++i) {
      s[i] = from_bits((field[i] + uint64_t{0x4990000000000000}) | sign[i]) * k.two_m154;
    }
    for (int32_t i = 0; i < K; ++i) {
      e[i] = (((((k.c120 * rho[i] + k.c24) * rho[i] + k.c6) * rho[i] + 0.5) * rho[i] + 1.0) *
              rho[i]);
    }
    if constexpr (A == Accuracy::Low) {
      D2 E1[K], t[K], q[K], c[K][14];
      for (int32_t i = 0; i < K; ++i) {
        const D2 T = lookup(tables::exp128, j[i]);
        E1[i] = e[i] * T + T;
      }
      // Row (x0, c0, ..., c12).
      for (int32_t i = 0; i < K; ++i) {
        const Rows2 rows = rows_of<14>(tables::dcdfnorm_la, row[i]);
        for (int32_t m = 0; m < 14; m += 2) columns(rows, m, c[i][m], c[i][m + 1]);
      }
      for (int32_t i = 0; i < K; ++i) t[i] = y[i] - c[i][0];
      for (int32_t i = 0; i < K; ++i) q[i] = c[i][13];
      for (int32_t m = 12; m >= 1; --m) {
        for (int32_t i = 0; i < K; ++i) q[i] = q[i] * t[i] + c[i][m];
      }
      for (int32_t i = 0; i < K; ++i) {
        w[i] = B[i] - from_bits(bits((E1[i] * q[i]) * s[i]) & ~as_unsigned(big[i]));
      }
    } else {
      D2 E_lo[K], E_hi[K], t[K], p[K], c[K][16];
      for (int32_t i = 0; i < K; ++i) {
        D2 T_hi, T_lo;
        columns(rows_of<2>(tables::exp128_pairs, j[i]), 0, T_hi, T_lo);
        E_lo[i] = e[i] * (T_lo + T_hi) + T_lo;
        E_hi[i] = T_hi;
      }
      // Row (c0l, c0h, c1l, c1h, c2, ..., c13).
      for (int32_t i = 0; i < K; ++i) {
        const Rows2 rows = rows_of<16>(tables::dcdfnorm_ha, row[i]);
        for (int32_t m = 0; m < 16; m += 2) columns(rows, m, c[i][m], c[i][m + 1]);
      }
      for (int32_t i = 0; i < K; ++i) t[i] = y[i] - lookup(tables::dcdfnorm_ha_x0, row[i]);
      for (int32_t i = 0; i < K; ++i) p[i] = c[i][15];
      for (int32_t m = 14; m >= 4; --m) {
        for (int32_t i = 0; i < K; ++i) p[i] = p[i] * t[i] + c[i][m];
      }
      for (int32_t i = 0; i < K; ++i) p[i] = p[i] * t[i];
      // (c1 + p) t + c0 in double-double.
      for (int32_t i = 0; i < K; ++i) {
        const D2 c0l = c[i][0], c0h = c[i][1], c1l = c[i][2], c1h = c[i][3];
        const D2 s1 = c1h + p[i];
        const D2 eps1 = (c1h + (p[i] - s1)) + (p[i] - (s1 - c1h));
        const D2 lambda1 = eps1 + c1l;
        const D2 th = clear_low(t[i], kHead26);
        const D2 tl = t[i] - th;
        const D2 sh = clear_low(s1, kHead26);
        const D2 sl = (s1 - sh) + lambda1;
        const D2 mu = sh * th;
        const D2 kappa = sl * th + (tl * sh + sl * tl);
        const D2 s0 = c0h + mu;
        const D2 eps0 = (c0h + (mu - s0)) + (mu - (s0 - c0h));
        const D2 lambda0 = (eps0 + kappa) + c0l;
        const D2 Ph = clear_low(s0, kHead26);
        const D2 Pl = (s0 - Ph) + lambda0;
        const U2 keep = ~as_unsigned(big[i]);
        const D2 H = from_bits(bits((Ph * E_hi[i]) * s[i]) & keep);
        const D2 L = from_bits(bits((Pl * E_hi[i] + (E_lo[i] * Ph + Pl * E_lo[i])) * s[i]) & keep);
        const D2 tau = B[i] - H;
        w[i] = tau + (((B[i] - tau) - H) - L);
      }
    }
  }
  // x < -37.519379347144493 or NaN (-inf included): not above the cut. By
  // the encodings, which raise no flag: |x| above the cut's magnitude for a
  // set sign bit, above infinity's for a clear one.
  uint32_t flagged = 0;
  for (int32_t i = 0; i < K; ++i) {
    const D2 limit = _mm_blendv_pd(from_bits(every_lane(kInfinity)),
                                   from_bits(every_lane(std::bit_cast<uint64_t>(-k.lower))), x_in[i]);
    flagged |= lane_mask(as_signed(bits(y_in[i])) > as_signed(bits(limit))) << (2 * i);
  }
  if constexpr (Flush) {
    // x < kFlushLower by the encodings: a set sign bit and a larger magnitude.
    for (int32_t i = 0; i < K; ++i) {
      const I2 below = (as_signed(bits(x_in[i])) < 0) &
                       (as_signed(bits(y_in[i])) > as_signed(every_lane(std::bit_cast<uint64_t>(-kFlushLower<A>))));
      flagged |= lane_mask(below) << (2 * i);
    }
  }
  return flagged;
}

// Lanes of magnitude beyond the lower cut's (infinities and NaN included)
// take their results from the tests of vector_steps, never from the formula.
// Where the K vectors hold such a lane, the formula gets a stand-in there:
// beyond about 37.6 the scale 2^K leaves the exponent range, and from about
// 1.3e154 x^2 overflows (then inf - inf), so the discarded arithmetic on such
// a lane would raise overflow or invalid. Vectors without one take the
// formula on x itself, a copy of its own.
inline I2 beyond_cut(D2 x) {
  return as_signed(bits(x) & kAbs) > as_signed(every_lane(std::bit_cast<uint64_t>(-k.lower)));
}

// The steps of K vectors of which one holds a lane beyond the cut, out of
// line: such vectors are rare.
template <Accuracy A, int32_t K, bool Flush>
[[gnu::noinline, gnu::cold]] uint32_t substituted_steps(const D2 (&x)[K], D2 (&w)[K]) {
  // Stand-ins: 0.75 for a finite lane, a quiet NaN for an infinity (whose
  // formula, as a NaN's, raises no flag at all: no inexact where the result
  // is exact), a NaN itself.
  D2 f[K];
  for (int32_t i = 0; i < K; ++i) {
    const I2 m = as_signed(bits(x[i]) & kAbs);
    const I2 finite_beyond = beyond_cut(x[i]) & (as_signed(every_lane(kInfinity)) > m);
    const D2 in = _mm_blendv_pd(x[i], splat2(0.75), from_bits(as_unsigned(finite_beyond)));
    f[i] = _mm_blendv_pd(in, from_bits(every_lane(uint64_t{0x7FF8000000000000})),
                         from_bits(as_unsigned(m == as_signed(every_lane(kInfinity)))));
  }
  return vector_steps<A, K, Flush>(x, f, w);
}

template <Accuracy A, bool Flush = false, int32_t K>
inline uint32_t vector_steps_tested(const D2 (&x)[K], D2 (&w)[K]) {
  // The largest upper word of |x| against the cut's: a lane whose upper
  // word equals the cut's may pass unflagged, and takes the formula (it
  // lies far below 37.6). The lower words, as signed, never exceed 2^31 - 1.
  __m128i m = reinterpret_cast<__m128i>(bits(x[0]) & kAbs);
  for (int32_t i = 1; i < K; ++i) m = _mm_max_epi32(m, reinterpret_cast<__m128i>(bits(x[i]) & kAbs));
  const __m128i cut = _mm_set_epi32(static_cast<int32_t>(std::bit_cast<uint64_t>(-k.lower) >> 32), 0x7FFFFFFF,
                                    static_cast<int32_t>(std::bit_cast<uint64_t>(-k.lower) >> 32), 0x7FFFFFFF);
  if (__builtin_expect(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(m, cut))) != 0, 0)) {
    return substituted_steps<A, K, Flush>(x, w);
  }
  return vector_steps<A, K, Flush>(x, x, w);
}

// The four vectors of a block side by side. A partial unit (one element)
// that is an infinity or a NaN repeats it in its absent lane: it then
// raises no inexact (0.75 there would). Flush: the call flushes subnormals,
// and the lower tail goes to the scalar routine.
template <Accuracy A, bool Flush>
void walk(int32_t n, const double* a, double* r) {
  auto steps = [](const auto& x, auto& y) { return vector_steps_tested<A, Flush>(x, y); };
  const auto special = qor_vm::settle::through_reporter_in_place<double>(qor_zam_kernel_dCdfNorm_callout, a, r,
                                                                         qor_vm::names::dCdfNorm);
  AlignedWalk<8>::template run<2>(n, a, [&](auto unit) {
    lanewise_flagging_paired<D2, 4, true>(unit, a, r, steps, special, 0.75);
  });
}

template <Accuracy A>
void kernel(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(
      n, [&](const qor_vm::FpFrame& frame) {
        if (qor_vm::csr_flush_bits_for(frame.mode) != 0) walk<A, true>(n, a, r);
        else walk<A, false>(n, a, r);
      });
}

}  // namespace

extern "C" void qor_zam_kernel_dCdfNorm_LA(int32_t n, const double* a, double* r) {
  kernel<Accuracy::Low>(n, a, r);
}
extern "C" void qor_zam_kernel_dCdfNorm_HA(int32_t n, const double* a, double* r) {
  kernel<Accuracy::High>(n, a, r);
}
extern "C" void qor_zam_kernel_dCdfNorm_EP(int32_t n, const double* a, double* r) {
  kernel<Accuracy::Enhanced>(n, a, r);
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result, and the intervals the
// accuracy harness sweeps.
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {
    // From |x| = 37.3 the results lie within a few binades of the bottom of
    // the normal range: 0.781 measured there.
    {accuracy::kHA, 0.79, 0, 37.3, INFINITY},
    {accuracy::kLA, 3.12}, {accuracy::kHA, 0.74}, {accuracy::kEP, 2.93e+07}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-37.5, 8.3}}, 1500, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-30, 0x1p3}}, 500, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p3, -0x1p-30}}, 500, accuracy::Sweep::kLogarithmic}};

}  // namespace

QOR_VM_ACCURACY(d, CdfNorm, kBounds, {}, kSweeps, qor_vm::special_tables::dcdfnorm_fits)

QOR_VM_FAMILY(d, CdfNorm, UNARY, qor_zam_kernel_dCdfNorm_LA, qor_zam_kernel_dCdfNorm_HA,
              qor_zam_kernel_dCdfNorm_EP, 39.52f, 52.28f, 28.22f)
