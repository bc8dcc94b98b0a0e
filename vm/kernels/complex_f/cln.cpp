// Complex float natural logarithm r[i] = ln|z| + i arg z for z = a[i].
//
// All three kernels: blocks of eight, then single elements; the squared
// modulus S = x^2 + y^2 exact in double; 0.5 ln S from a logarithm of S far
// from 1 and from a series in S - 1 (formed without cancellation) when
// |S - 1| <= 0.03; the argument from an arc tangent of the smaller over the
// larger part with the quadrant restored by sign bits. An element with a
// part below 2^-125 or of 2^123 and more (zeros, subnormals, infinities and
// NaNs included) takes the extended-precision logarithm instead, narrowed.
//
// Low accuracy: the 65-row table and a degree-4 polynomial, a float series,
// one division and an odd polynomial of degree 17. High accuracy: the same
// logarithm with a double series; the arc tangent on five intervals with a
// double quotient and a float-float sum. Enhanced performance: exponent split
// and a degree-5 polynomial, a two-term series, a refined reciprocal
// estimate and a degree-7 polynomial. Without flushing, a high-accuracy
// part up to 2^-126 is computed again so that it rounds once: the real part
// as half of S - 1 narrowed from double, the imaginary part with the
// quotient's head on the subnormal grid; a block of four tells by one
// comparison for both parts, and the recomputation, out of line, keeps the
// flags the block raised. The mode rule, with x87 64-bit
// precision set before the first special element; nothing is reported. The vector formulas of a special lane (whose
// result they do not give) run on (1, 1), so that they raise no flag.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/x87_on_demand.h"
#include "vm/kernels/complex_f/arg_formulas.h"
#include "vm/kernels/complex_f/atan_constants.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/kernels/complex_f/complex_f_tables.h"
#include "vm/xprec/xprec_fits.h"

extern "C" void qor_zam_kernel_cLn_HA_callout(const uint32_t* mask, int32_t count, const ComplexFloat* a,
                                              ComplexFloat* r);

namespace {

using namespace qor_vm::complex_f;
namespace ftables = qor_vm::complex_f_tables;

enum class Kind { kLA, kHA, kEP };

constexpr double kNearBound = 0.03;
constexpr float kPiHalf = argument::k.half_pi, kPi = argument::k.pi;

struct LogConstants {
  float p1, p2, p3, p4, p5, ln2;  // enhanced performance
  float q1, q2;
  float l1, l2, l3;  // -0.25, 1/3, -0.5
  float ln2_hi, ln2_lo;
  double hs1, hs2, hs3, hs4;
  float ls1, ls2, ls3, ls4;
};
constexpr LogConstants kLog{0.9999620318412781f,  -0.49936652183532715f, 0.33654147386550903f,
                            -0.2725919187068939f, 0.1778707504272461f,   0.6931471824645996f,
                            1.0001503229141235f,  -0.5001503825187683f,  -0.25f,
                            0.3333333432674408f,  -0.5f,                 0.6923828125f,
                            0.0007643680437467992f, 0.9999999796527875,  -0.4999999626908279,
                            0.3335138018553527,   -0.25018048664119646,  1.0f,
                            -0.4999999701976776f, 0.3335137963294983f,   -0.2501804828643799f};

struct AtanConstants {
  float e0, e1, e2, e3;
  float g0, g1, g2, g3, g4, g5, g6, g7, g8;
  float b0, b1, b2, b3;  // interval bounds
  float off_hi[5], off_lo[5];
  float pi_hi, pi_lo;
  float c1, c2, c3, c4;
};
// The argument's constants, in the order this file's formulas read them.
constexpr AtanConstants kAtan{argument::k.ep[0],
                              argument::k.ep[1],
                              argument::k.ep[2],
                              argument::k.ep[3],
                              argument::k.la[0],
                              argument::k.la[1],
                              argument::k.la[2],
                              argument::k.la[3],
                              argument::k.la[4],
                              argument::k.la[5],
                              argument::k.la[6],
                              argument::k.la[7],
                              argument::k.la[8],
                              argument::k.bound[0],
                              argument::k.bound[1],
                              argument::k.bound[2],
                              argument::k.bound[3],
                              {argument::kRows[0].angle_hi, argument::kRows[1].angle_hi, argument::kRows[2].angle_hi,
                               argument::kRows[3].angle_hi, argument::kRows[4].angle_hi},
                              {argument::kRows[0].angle_lo, argument::kRows[1].angle_lo, argument::kRows[2].angle_lo,
                               argument::kRows[3].angle_lo, argument::kRows[4].angle_lo},
                              argument::k.pi_hi,
                              argument::k.pi_lo,
                              argument::k.c1,
                              argument::k.c2,
                              argument::k.c3,
                              argument::k.c4};

// ---- Pieces on four lanes ---------------------------------------------------------------
inline U4 high_words(D2 lo, D2 hi) {
  return bits(_mm_shuffle_ps(reinterpret_cast<__m128>(lo), reinterpret_cast<__m128>(hi), _MM_SHUFFLE(3, 1, 3, 1)));
}
inline F4 narrow_pair(D2 lo, D2 hi) { return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)); }
inline F4 max_f(F4 a, F4 b) { return _mm_max_ps(a, b); }
inline D2 max_d(D2 a, D2 b) { return _mm_max_pd(a, b); }
inline D2 min_d(D2 a, D2 b) { return _mm_min_pd(a, b); }

// The table logarithm of S (low and high accuracy, far from 1).
inline F4 table_log(D2 s_lo, D2 s_hi) {
  const U4 h = high_words(s_lo, s_hi);
  const F4 k = qor_vm::lanes::to_float(as_signed(h >> 20) - 1023);
  const auto mantissa = [](D2 s) {
    return from_bits((bits(s) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  };
  const D2 m_lo = mantissa(s_lo), m_hi = mantissa(s_hi);
  const D2 mh_lo = from_bits(bits(m_lo) & 0xFFFFF00000000000ull), mh_hi = from_bits(bits(m_hi) & 0xFFFFF00000000000ull);
  const F4 mhi = narrow_pair(mh_lo, mh_hi), mlo = narrow_pair(m_lo - mh_lo, m_hi - mh_hi);
  const U4 j = ((h & 0xFE000u) + 0x2000u) >> 14;
  const float* table = &ftables::cLnLogTable[0][0];
  const F4 lnhi = lookup(table, j * 3u), lnlo = lookup(table, j * 3u + 1u), rcp = lookup(table, j * 3u + 2u);
  const F4 a = mhi * rcp - 1.0f;
  const F4 b = mlo * rcp;
  const F4 u = a + b;
  const F4 p = ((kLog.l1 * u + kLog.l2) * u + kLog.l3) * (u * u);
  return ((p + (k * kLog.ln2_lo + lnlo)) + b) + (k * kLog.ln2_hi + (lnhi + a));
}

// The exponent split of the enhanced-performance kernel.
inline F4 split_log(D2 s_lo, D2 s_hi) {
  const U4 h = high_words(s_lo, s_hi);
  const U4 m20 = h & 0xFFFFFu;
  const U4 c = (m20 + 0x95F61u) & 0x100000u;
  const F4 f = from_bits((m20 ^ 0x07F00000u ^ c) << 3);
  const U4 e = ((h & 0xFFF00000u) + c) >> 20;
  const F4 k = from_bits(e | 0x4B000000u) - 8389631.0f;
  const F4 t = f - 1.0f;
  return ((((kLog.p5 * t + kLog.p4) * t + kLog.p3) * t + kLog.p2) * t + kLog.p1) * t + k * kLog.ln2;
}

// |S - 1| as (max(X, Y) - 1) + min(X, Y).
inline D2 near_d(D2 xx, D2 yy) { return (max_d(xx, yy) - 1.0) + min_d(xx, yy); }

// Sign and half-turn steps shared by the arc tangents.
inline F4 place_angle(F4 v, F4 x, F4 y, F4 pi) {
  const I4 negative = as_signed(sign_of(x)) != 0;
  const F4 w = or_sign(v, sign_of(x));
  return or_sign(choose(negative, w + pi, w), sign_of(y));
}

// The high-accuracy arc tangent before the quadrant's signs: positive, from
// about 1.3e-6 up unless x > 0 and |y| is the smaller part by far, where it
// is the quotient's own arc tangent. The quotient's head (the double with its
// 29 low bits cleared) is exact in float only from 2^-126 up; below, it would
// round in its narrowing and the tail again, so with OnFloatGrid it is also
// cut to a multiple of 2^-149, the last place of a subnormal float, and only
// the tail rounds (the kernel takes this form for the few results there).
template <bool OnFloatGrid>
inline F4 ha_first_quadrant(F4 x, F4 y) {
  const F4 ax = magnitude(x), ay = magnitude(y);
  const I4 iy = as_signed(bits(ay));
  const auto above = [&](float c) { return as_signed(bits(c * ax)) > iy; };  // c |x| > |y|
  const I4 in0 = above(kAtan.b0);
  const I4 in4 = iy > as_signed(bits(kAtan.b3 * ax));
  const I4 in1 = ~in0 & ~in4 & above(kAtan.b1);
  const I4 in2 = ~in0 & ~in4 & ~in1 & above(kAtan.b2);
  const I4 in3 = ~in0 & ~in4 & ~in1 & ~in2;
  F4 num = choose(in0, ay, F4{}), den = choose(in0, ax, F4{});
  F4 off_hi{}, off_lo{};
  const float factor[4] = {0, 0.5f, 1.0f, 2.0f};
  const I4 masks[5] = {in0, in1, in2, in3, in4};
  for (int q = 1; q <= 3; ++q) {
    num = choose(masks[q], ay - factor[q] * ax, num);
    den = choose(masks[q], factor[q] * ay + ax, den);
  }
  num = choose(in4, -ax, num);
  den = choose(in4, ay, den);
  for (int q = 1; q <= 4; ++q) {
    off_hi = choose(masks[q], broadcast(kAtan.off_hi[q]), off_hi);
    off_lo = choose(masks[q], broadcast(kAtan.off_lo[q]), off_lo);
  }
  const F4 r0f = _mm_rcp_ps(den);
  D2 r0[2], dd[2], nn[2];
  widen(r0f, r0[0], r0[1]);
  widen(den, dd[0], dd[1]);
  widen(num, nn[0], nn[1]);
  D2 t[2], tlo_d[2];
  for (int h = 0; h < 2; ++h) {
    const D2 e = dd[h] * r0[h];
    const D2 g = 2.0 - e;
    const D2 w = e * e + (g - e);
    t[h] = ((w * g) * r0[h]) * nn[h];
  }
  D2 th0, th1;
  if constexpr (OnFloatGrid) {
    th0 = argument::float_grid_head(t[0]);
    th1 = argument::float_grid_head(t[1]);
  } else {
    th0 = from_bits(bits(t[0]) & 0xFFFFFFFFE0000000ull);
    th1 = from_bits(bits(t[1]) & 0xFFFFFFFFE0000000ull);
  }
  tlo_d[0] = t[0] - th0;
  tlo_d[1] = t[1] - th1;
  const F4 thi = narrow_pair(th0, th1), tlo = narrow_pair(tlo_d[0], tlo_d[1]);
  const F4 s = thi * thi, s2 = s * s;
  const F4 qq = ((kAtan.c4 * s2 + kAtan.c2) * s2 + (kAtan.c3 * s2 + kAtan.c1) * s) * thi;
  const I4 negative = as_signed(sign_of(x)) != 0;
  return ((((choose(negative, broadcast(-kAtan.pi_lo), F4{})) + (off_lo + tlo)) + qq) + thi) + off_hi;
}

// The encodings of parts up to 2^-126 (subnormal, zero, or a value just
// below 2^-126 that rounded up to it) are those below this one: no flag.
constexpr int32_t kGridEnd = 0x00800001;  // just above 2^-126

// The arc tangent of y/x with the quadrant restored (low accuracy and
// enhanced performance; high accuracy in four()).
template <Kind K>
inline F4 angle(F4 x, F4 y) {
  const F4 ax = magnitude(x), ay = magnitude(y);
  const I4 swap = as_signed(bits(ay)) > as_signed(bits(ax));
  const F4 num = choose(swap, -ax, ay), den = choose(swap, ay, ax);
  const F4 off = choose(swap, broadcast(kPiHalf), F4{});
  F4 v;
  if constexpr (K == Kind::kEP) {
    const F4 r0 = _mm_rcp_ps(den);
    const F4 r1 = r0 * (2.0f - den * r0);
    const F4 t = num * r1;
    const F4 t2 = t * t, t4 = t2 * t2;
    v = ((kAtan.e3 * t4 + kAtan.e1) * t2 + (kAtan.e2 * t4 + kAtan.e0)) * t + off;
  } else {
    const F4 t = num / den;
    const F4 s = t * t, s2 = s * s;
    const F4 even = (((kAtan.g8 * s2 + kAtan.g6) * s2 + kAtan.g4) * s2 + kAtan.g2) * s2 + kAtan.g0;
    const F4 odd = ((kAtan.g7 * s2 + kAtan.g5) * s2 + kAtan.g3) * s2 + kAtan.g1;
    v = (even + odd * s) * t + off;
  }
  return place_angle(v, x, y, broadcast(kPi));
}

// The parts of four lanes with those up to 2^-126 computed again, so that
// they round once (the first-quadrant values v of the imaginary parts, and
// the real parts); the caller tells by one test whether any is that small.
//
// v: with the quotient's head cut to a multiple of 2^-149 (above).
// The real part: the formula narrows the series to float and halves it
// there, so that a subnormal half rounded twice. A real part that small
// needs S - 1 = d below 2^-124, which takes x or y = +-1 and d the other
// part's square, exact; 0.5 ln S = d/2 (1 - d/2 + ...) then differs from d/2
// by far less than the distance of d/2 to a midpoint of the subnormal grid,
// so d/2 narrowed once from double is the correctly rounded result (the
// series' own error, about 2e-8 relative, could flip it).
//
// Every exception is masked meanwhile and the register's word loaded back
// (the results are in memory before that), so that the caller sees the flags
// of the first computation.
[[gnu::noinline, gnu::cold]] void ha_parts_regridded(F4 x, F4 y, F4& re, F4& v) {
  constexpr uint32_t kAllMasked = 0x1F80u;
  const uint32_t csr = qor_fp::read_sse_register();
  qor_fp::write_sse_register(csr | kAllMasked);
  D2 x_lo, x_hi, y_lo, y_hi;
  widen(x, x_lo, x_hi);
  widen(y, y_lo, y_hi);
  const D2 d_lo = near_d(x_lo * x_lo, y_lo * y_lo), d_hi = near_d(x_hi * x_hi, y_hi * y_hi);
  alignas(16) float re_again[4], v_again[4];
  _mm_store_ps(re_again, narrow_pair(0.5 * d_lo, 0.5 * d_hi));
  _mm_store_ps(v_again, ha_first_quadrant<true>(x, y));
  qor_fp::write_sse_register(csr);
  const I4 re_low = as_signed(bits(re) & 0x7FFFFFFFu) < kGridEnd, v_low = as_signed(bits(v)) < kGridEnd;
  re = from_bits((bits(re) & ~as_unsigned(re_low)) | (bits(_mm_load_ps(re_again)) & as_unsigned(re_low)));
  v = from_bits((bits(v) & ~as_unsigned(v_low)) | (bits(_mm_load_ps(v_again)) & as_unsigned(v_low)));
}
// Whether a real part's magnitude or a first-quadrant value (positive) is up
// to 2^-126: the smaller encoding less the bound has its sign bit set.
inline bool any_part_low(F4 re, F4 v) {
  const __m128i m = _mm_min_epi32(reinterpret_cast<__m128i>(_mm_and_ps(re, reinterpret_cast<__m128>(_mm_set1_epi32(0x7FFFFFFF)))),
                                  reinterpret_cast<__m128i>(v));
  return _mm_movemask_ps(reinterpret_cast<__m128>(_mm_sub_epi32(m, _mm_set1_epi32(kGridEnd)))) != 0;
}

template <Kind K, bool Flush = false>
inline void four(F4 x, F4 y, F4& re, F4& im) {
  D2 x_lo, x_hi, y_lo, y_hi;
  widen(x, x_lo, x_hi);
  widen(y, y_lo, y_hi);
  const D2 xx_lo = x_lo * x_lo, xx_hi = x_hi * x_hi, yy_lo = y_lo * y_lo, yy_hi = y_hi * y_hi;
  const D2 s_lo = xx_lo + yy_lo, s_hi = xx_hi + yy_hi;
  // Far when 0.03 < |S - 1|; a NaN S counts as near.
  const auto far_of = [](D2 s) { return reinterpret_cast<I2>(_mm_cmplt_pd(broadcast(kNearBound), magnitude(s - 1.0))); };
  const I2 far_lo = far_of(s_lo), far_hi = far_of(s_hi);
  const I4 far = as_signed(high_words(reinterpret_cast<D2>(far_lo), reinterpret_cast<D2>(far_hi)));
  // A far lane takes the logarithm; its near series runs on d = 0, which it discards, so that a
  // large modulus (d up to 2^247) overflows neither the narrowing to float nor the series.
  const D2 d_lo = _mm_andnot_pd(reinterpret_cast<D2>(far_lo), near_d(xx_lo, yy_lo));
  const D2 d_hi = _mm_andnot_pd(reinterpret_cast<D2>(far_hi), near_d(xx_hi, yy_hi));
  F4 l_far, l_near;
  if constexpr (K == Kind::kEP) {
    l_far = split_log(s_lo, s_hi);
    const F4 d = narrow_pair(d_lo, d_hi);
    l_near = (kLog.q2 * d + kLog.q1) * d;
  } else {
    l_far = table_log(s_lo, s_hi);
    if constexpr (K == Kind::kHA) {
      const auto series = [](D2 d) { return (((kLog.hs4 * d + kLog.hs3) * d + kLog.hs2) * d + kLog.hs1) * d; };
      l_near = narrow_pair(series(d_lo), series(d_hi));
    } else {
      const F4 d = narrow_pair(d_lo, d_hi);
      l_near = (((kLog.ls4 * d + kLog.ls3) * d + kLog.ls2) * d + kLog.ls1) * d;
    }
  }
  re = 0.5f * choose(far, l_far, l_near);
  if constexpr (K == Kind::kHA) {
    // One test for both parts; under flush-to-zero the lanes of such small
    // parts take the routine (flush_ratio) and nothing changes.
    F4 v = ha_first_quadrant<false>(x, y);
    if (!Flush && __builtin_expect(any_part_low(re, v), 0)) ha_parts_regridded(x, y, re, v);
    im = place_angle(v, x, y, broadcast(kAtan.pi_hi));
  } else {
    im = angle<K>(x, y);
  }
}

ComplexFloat special(ComplexFloat z) {
  const ComplexDouble w = widen_element(z);
  ComplexDouble l;
  xprec_clog(&l, &w);
  return narrow_element(l);
}

// Up to eight elements at a (count of them exist); padding lanes are dropped.
using X87 = qor_vm::x87_on_demand::OnDemand<qor_vm::kX87Precision64>;

// The x87 word is set before the first special element: the vector formulas
// compute nothing on the x87 unit.
template <Kind K, bool Flush = false>
QOR_ALWAYS_INLINE void block(const ComplexFloat* a, ComplexFloat* r, int32_t count, X87& x87) {
  // A whole block reads the caller's array (the results go there only at the end, so its special
  // lanes still find their arguments in it); a short one is padded with (1, 1).
  ComplexFloat padded[8], out[8];
  const ComplexFloat* in = a;
  if (count < 8) {
    for (int k = 0; k < 8; ++k) padded[k] = k < count ? a[k] : ComplexFloat{1.0f, 1.0f};
    in = padded;
  }
  uint32_t specials = 0;
  for (int g = 0; g < 2; ++g) {
    F4 x, y, re, im, v0, v1;
    split_parts(load_pairs(in + 4 * g), load_pairs(in + 4 * g + 2), x, y);
    // Special lanes: a part outside the high-accuracy argument's band
    // (complex_f.h); they compute on (1, 1), so that they raise no flag.
    I4 special_lane = outside_arg_band<Flush>(x) | outside_arg_band<Flush>(y);
    if constexpr (Flush) special_lane = special_lane | flush_ratio(x, y);
    specials |= lane_mask(special_lane) << (4 * g);
    four<K, Flush>(choose(special_lane, broadcast(1.0f), x), choose(special_lane, broadcast(1.0f), y), re, im);
    join_parts(re, im, v0, v1);
    store_pairs(out + 4 * g, v0);
    store_pairs(out + 4 * g + 2, v1);
  }
  specials &= (1u << count) - 1u;
  if (specials != 0) {
    qor_vm::x87_on_demand::need(x87);
    if constexpr (K == Kind::kHA) {
      qor_zam_kernel_cLn_HA_callout(&specials, count, in, out);
    } else {
      qor_vm::for_each_lane(specials, [&](int32_t k) { out[k] = special(in[k]); });
    }
  }
  for (int k = 0; k < count; ++k) r[k] = out[k];
}

template <Kind K>
void kernel(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::x87_on_demand::kernel_call<qor_vm::kX87Precision64, qor_vm::Settings::kMode>(n, [&](X87& x87) {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(
        n, [&](auto unit) { block<K>(a + unit.begin, r + unit.begin, unit.count, x87); });
  });
}

// High accuracy: the mode's flush bits choose the special test.
void high_accuracy_kernel(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::x87_on_demand::kernel_call<qor_vm::kX87Precision64, qor_vm::Settings::kMode>(
      n, [&](X87& x87, const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0) {
      qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(
          n, [&](auto unit) { block<Kind::kHA, true>(a + unit.begin, r + unit.begin, unit.count, x87); });
    } else {
      qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(
          n, [&](auto unit) { block<Kind::kHA>(a + unit.begin, r + unit.begin, unit.count, x87); });
    }
  });
}

}  // namespace

extern "C" void qor_zam_kernel_cLn_HA_callout(const uint32_t* mask, int32_t count, const ComplexFloat* a,
                                              ComplexFloat* r) {
  for (int32_t k = 0; k < count; ++k)
    if ((*mask >> k) & 1u) r[k] = special(a[k]);
}

extern "C" void qor_zam_kernel_cLn_LA(int32_t n, const ComplexFloat* a, ComplexFloat* r) { kernel<Kind::kLA>(n, a, r); }
extern "C" void qor_zam_kernel_cLn_HA(int32_t n, const ComplexFloat* a, ComplexFloat* r) { high_accuracy_kernel(n, a, r); }
extern "C" void qor_zam_kernel_cLn_EP(int32_t n, const ComplexFloat* a, ComplexFloat* r) { kernel<Kind::kEP>(n, a, r); }

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 3.22, 3.14},  // the real part off by 3.2126 ulps at (0x1.ebff16p+1, 0x1.f00d74p+1)
    {acc::kHA, 0.842, 0.891},  // 0.84111 at (-0x1.00001p+0, -0x1.311e7cp-21)
    {acc::kEP, 3780, 3780},
};
// The polynomials: the arc tangent rows of the argument (atan_constants.h)
// and the logarithm's. The table rows j = round(64 (m - 1)) of the mantissa m
// of S hold rcp near 1/(1 + j/64), so u = m rcp - 1 spans the extremes over
// the 65 rows of m's half-row ends times rcp, -299/32768 (row 5) to
// 307/32768 (row 3). The series in d = S - 1 runs where |S - 1| <= 0.03. The
// enhanced-performance split makes f = S's mantissa from its upper 20 bits,
// halved from 0x1.6a09fp0 up: t = f - 1 from 0x1.6a09fp-1 - 1 to 0x6a09e 2^-20.
// The elements the long-double logarithm takes compute log |z| through its
// logarithm (log(1 + x) within 0.03 of the unit circle) and arg z through its
// two-argument arc tangent: those rows follow.
constexpr acc::Fit kOwnFits[] = {
    qor_vm::complex_f::argument::kFits[0],
    qor_vm::complex_f::argument::kFits[1],
    qor_vm::complex_f::argument::kFits[2],
    {"la, ha: ln(1 + u) on the table's u", {-0.009124755859375, 0.009368896484375}, 1.6e-9, acc::Fit::kRelative, nullptr},
    {"ha: ln(1 + d) on d = S - 1", {-0.03, 0.03}, 2.1e-8, acc::Fit::kRelative, nullptr},
    {"la: ln(1 + d) on d = S - 1", {-0.03, 0.03}, 4.1e-8, acc::Fit::kRelative, nullptr},
    {"ep: ln(1 + d) on d = S - 1", {-0.03, 0.03}, 1.51e-4, acc::Fit::kRelative, nullptr},
    {"ep: ln f on t = f - 1", {-0x1.2bec2p-2, 0x1.a8278p-2}, 1.8e-5, acc::Fit::kAbsolute, nullptr},
};
constexpr auto kFits = acc::joined(kOwnFits, qor_vm::xprec_fits::kComplexLog10Fits);
// The sweeps (real part, imaginary part): every quadrant with the series'
// switch (|S - 1| = 0.03) and the arc tangent's intervals; the band about
// |z| = 1 closer; magnitudes across the special bounds 2^-125 and 2^123 and
// ratios far from 1 in two quadrants.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-2.0, 2.0}, {-2.0, 2.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0.8, 1.05}, {-0.4, 0.4}}, 3000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-140, 0x1p127}, {0x1p-140, 0x1p127}}, 2000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1p127, -0x1p-140}, {-0x1p127, -0x1p-140}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(c, Ln, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(c, Ln, UNARY, qor_zam_kernel_cLn_LA, qor_zam_kernel_cLn_HA, qor_zam_kernel_cLn_EP, 29.17f, 42.92f,
              18.56f)
