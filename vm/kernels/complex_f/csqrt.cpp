// Complex float square root r[i] = sqrt(a[i]), the principal root: with
// t = sqrt((|z| + |x|)/2) and u = |y|/(2t), (t, u) for x >= 0 and (u, t)
// for x < 0, the imaginary part with the sign of y.
//
// High accuracy: in double, groups of two elements; h = (|z| + |X|)/2 gets a
// reciprocal-square-root seed from the float estimate of its leading bits and
// one second-order correction, t = h y and u = y |Y|/2, each rounded to float
// once. Low accuracy (also the enhanced-performance slot): in float, blocks
// of 16; both parts scaled by an even power of two 2^-E chosen from the
// larger exponent (a part more than 30 binades below the other dropped), the
// modulus and then the root from estimates refined by the series
// 1 + e/2 + 3e^2/8 + 5e^3/16. Elements whose parts the paths cannot take,
// and those whose scaled root overflows before its last scaling, go to the
// scalar routine, which narrows the extended-precision square root
// (and signals underflow for a subnormal part). Both kernels run under the
// caller's SSE settings; the x87 word (64-bit precision) is set before the
// first element of the scalar routine, since the vector paths compute nothing
// on the x87 unit. Nothing is reported.
//
// On the elements the routine takes (zeros with infinities, subnormal, huge,
// infinite or NaN parts) the vector formulas would raise invalid or overflow
// for no element's result, and trap where the caller unmasked them: they are
// given the parts of an ordinary element of their group instead, or the
// formula does not run when the group has none. The routine raises invalid
// for a signalling NaN part in the x87 unit alone, so that part is touched
// once by SSE arithmetic as well. Where the low-accuracy root overflows
// before its last scaling (parts near the top of the range), that overflow
// goes again before the routine, unless it was up when the block began (the
// ledger).
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/loops/take_back.h"
#include "vm/core/x87_on_demand.h"
#include "vm/kernels/complex_f/complex_f.h"

namespace {

using namespace qor_vm::complex_f;
using X87 = qor_vm::x87_on_demand::OnDemand<qor_vm::kX87Precision64>;
// The kernels run under the caller's MXCSR: a ledger taken at a block's start.
using Flags = qor_vm::settle::FlagLedger<>;

// ---- The scalar routine ---------------------------------------------------------------------
ComplexFloat root(ComplexFloat z) {
  const ComplexDouble w = widen_element(z);
  ComplexDouble s;
  xprec_csqrt(&s, &w);
  return narrow_element(s);
}

// The routine for an element the vector formula did not take: invalid in
// MXCSR for a signalling NaN part, then the root.
inline ComplexFloat routine_root(ComplexFloat z) {
  if (qor_vm::settle::signalling_nan(z.re)) qor_vm::kernels::raise_operand_flags(z.re);
  if (qor_vm::settle::signalling_nan(z.im)) qor_vm::kernels::raise_operand_flags(z.im);
  return root(z);
}

// ---- High accuracy ----------------------------------------------------------------------------
struct HighAccuracy {
  double c2, c1;  // 1/sqrt(1 + e) - 1 ~ (c2 e + c1) e
};
constexpr HighAccuracy kh{0.3750041723776583, -0.500002384207477};

// A part is ordinary when 2^-126 < |part| < infinity.
inline bool ha_ordinary(float v) {
  return static_cast<int32_t>((bits(v) & kMagnitudeMask) + 0x00800000u) > 0x01000000;
}

// Two elements by the double formula; t and u narrowed. The seed of 1/sqrt(h)
// is the estimate of the float whose fraction holds the top 23 fraction bits
// of h, in [0.5, 1) for an even biased exponent b of h and in [1, 2) for an
// odd one, times 2^(511 - floor(b/2)).
inline void ha_two(D2 x, D2 y, F4& t_out, F4& u_out) {
  const D2 r = square_root(x * x + y * y);
  const U2 sum = bits(r + magnitude(x));
  const D2 h = from_bits(sum - (uint64_t{1} << 52));
  const U2 hb = bits(h);
  const U2 wb = ((hb >> 29) & 0x007FFFFFu) | ((((hb >> 52) & 1u) != 0) & 0x3F800000u) |
                ((((hb >> 52) & 1u) == 0) & 0x3F000000u);
  const __m128i packed = _mm_shuffle_epi32(reinterpret_cast<__m128i>(wb), _MM_SHUFFLE(2, 0, 2, 0));
  const D2 estimate = _mm_cvtps_pd(_mm_rsqrt_ps(_mm_castsi128_ps(packed)));
  const D2 y0 = estimate * from_bits((1534 - ((hb >> 52) & 0x7FFu) / 2) << 52);
  const D2 e = (h * y0) * y0 - 1.0;
  const D2 y1 = y0 + ((kh.c2 * e + kh.c1) * e) * y0;
  const F4 t = _mm_cvtpd_ps(h * y1), u = _mm_cvtpd_ps(y1 * (magnitude(y) * 0.5));
  t_out = t;
  u_out = u;
}

// (t, u) or (u, t) by the sign of x, the sign of y OR-ed into the imaginary
// part. x < 0 is read from the encoding as a signed integer (from just above
// -0 down to -inf), so that a quiet NaN part, whose element the scalar
// routine takes, raises no flag here.
inline ComplexFloat place(float x, float y, float t, float u) {
  const auto w = static_cast<int32_t>(bits(x));
  const bool negative = w > INT32_MIN && w <= static_cast<int32_t>(0xFF800000u);
  const float re = negative ? u : t, im = negative ? t : u;
  return {re, from_bits(bits(im) | (bits(y) & 0x80000000u))};
}

// A group with an element the formula does not take: the formula on the
// other element alone (in both lanes), the routine for the rest.
[[gnu::noinline]] void ha_group_with_routine(const ComplexFloat* in, ComplexFloat* r, int32_t count,
                                             const bool* ordinary, X87& x87) {
  ComplexFloat out[2];
  for (int k = 0; k < count; ++k) {
    if (!ordinary[k]) continue;
    const D2 x{static_cast<double>(in[k].re), static_cast<double>(in[k].re)};
    const D2 y{static_cast<double>(in[k].im), static_cast<double>(in[k].im)};
    F4 t, u;
    ha_two(x, y, t, u);
    out[k] = place(in[k].re, in[k].im, t[0], u[0]);
  }
  for (int k = 0; k < count; ++k) {
    if (ordinary[k]) continue;
    qor_vm::x87_on_demand::need(x87);
    out[k] = routine_root(in[k]);
  }
  for (int k = 0; k < count; ++k) r[k] = out[k];
}

QOR_ALWAYS_INLINE void ha_group(const ComplexFloat* a, ComplexFloat* r, int32_t count, X87& x87) {
  const ComplexFloat z0 = a[0], z1 = count == 2 ? a[1] : a[0];
  const bool ordinary[2] = {ha_ordinary(z0.re) && ha_ordinary(z0.im), ha_ordinary(z1.re) && ha_ordinary(z1.im)};
  if (__builtin_expect(!(ordinary[0] && ordinary[1]), 0)) {
    const ComplexFloat in[2] = {z0, z1};
    ha_group_with_routine(in, r, count, ordinary, x87);
    return;
  }
  const D2 x{static_cast<double>(z0.re), static_cast<double>(z1.re)};
  const D2 y{static_cast<double>(z0.im), static_cast<double>(z1.im)};
  F4 t, u;
  ha_two(x, y, t, u);
  const ComplexFloat out[2] = {place(z0.re, z0.im, t[0], u[0]), place(z1.re, z1.im, t[1], u[1])};
  for (int k = 0; k < count; ++k) r[k] = out[k];
}

// ---- Low accuracy -------------------------------------------------------------------------------
struct LowAccuracy {
  float s3, s2, s1;  // 1/sqrt(1 - e) - 1 ~ ((s3 e + s2) e + s1) e
  float root_half;   // 1/sqrt(2)
};
constexpr LowAccuracy kl{0.3125f, 0.375f, 0.5f, 0.7071067690849304f};
constexpr int32_t kOne = 0x3F800000;

// A part is acceptable when it is zero or 2^-126 < |part| < 2^127.
// (The sum wraps in 32 bits: formed unsigned.)
inline I4 la_acceptable(I4 p) { return (p == 0) | (as_signed(as_unsigned(p) + 0x01000000u) > 3 * 0x00800000); }

// The lanes whose parts the float formula does not take.
inline uint32_t la_unacceptable(F4 x, F4 y) {
  const I4 ar = as_signed(bits(x) & kMagnitudeMask), ai = as_signed(bits(y) & kMagnitudeMask);
  return lane_mask(~(la_acceptable(ar) & la_acceptable(ai)));
}

// A part is plain when it is zero or 2^-126 < |part| < 2^126: the formula
// takes it, and the root of two such parts never overflows before its last
// scaling (that needs |z| + |x| beyond 2^128, a part beyond 2^126.7).
inline I4 la_plain(I4 p) { return (p == 0) | (as_signed(as_unsigned(p) + 0x01800000u) > 0x02000000); }
inline uint32_t la_not_plain(F4 x, F4 y) {
  const I4 ar = as_signed(bits(x) & kMagnitudeMask), ai = as_signed(bits(y) & kMagnitudeMask);
  return lane_mask(~(la_plain(ar) & la_plain(ai)));
}

// Four elements by the float formula, with the mask of flagged ones. With
// Plain (every part plain) no lane is flagged, and none is tested.
template <bool Plain = false>
inline Parts4 la_four(F4 x, F4 y, uint32_t& flagged) {
  const I4 ar = as_signed(bits(x) & kMagnitudeMask), ai = as_signed(bits(y) & kMagnitudeMask);
  flagged = Plain ? 0u : la_unacceptable(x, y);
  const I4 er = (ar - kOne) >> 23, ei = (ai - kOne) >> 23;
  const I4 zero_x = ar == 0, zero_both = zero_x & (ai == 0);
  const I4 sel = (er + 30 < ei) | zero_x;
  const I4 d = choose_words(zero_both, I4{}, choose_words(sel, ai - kOne, ar - kOne) & ~0x00FFFFFF);
  const F4 sd = from_bits(as_unsigned(kOne - d));
  const F4 ax = from_bits(as_unsigned(ar)), ay = from_bits(as_unsigned(ai));
  const F4 xs = pick(sel, F4{}, ax * sd);
  const F4 ys = pick(er > ei + 30, F4{}, ay * sd);
  const F4 s = xs * xs + ys * ys;
  const F4 zero = F4{};
  const F4 r0 = pick(zero_both, zero, _mm_rsqrt_ps(s));
  const F4 e = 1.0f - (r0 * r0) * s;
  const F4 m = (((((kl.s3 * e + kl.s2) * e + kl.s1) * e) * r0) * s + r0 * s) + xs;
  const F4 r1 = pick(zero_both, zero, _mm_rsqrt_ps(m));
  const F4 e1 = 1.0f - (r1 * r1) * m;
  const F4 q = ((((kl.s3 * e1 + kl.s2) * e1 + kl.s1) * e1) * r1) + r1;
  const F4 g = from_bits(as_unsigned(static_cast<int32_t>(bits(kl.root_half)) - (d >> 1)));
  const F4 qg = q * g;
  const F4 p = from_bits(as_unsigned(d + kOne));
  const F4 t = (m * p) * qg, u = qg * ay;
  // Near the top of the range m p overflows although the root does not:
  // such elements go to the scalar routine as well.
  if constexpr (!Plain) {
    const I4 overflowed =
        ((bits(t) & kMagnitudeMask) == kExponentMask) | ((bits(u) & kMagnitudeMask) == kExponentMask);
    flagged |= lane_mask(overflowed);
  }
  const I4 x_negative = as_signed(sign_of(x)) != 0;
  const F4 re = pick(x_negative, u, t), im = pick(x_negative, t, u);
  return {re, or_sign(im, sign_of(y))};
}

// la_four on four lanes of which those of `unacceptable` are not taken: they
// are given the parts of the first lane taken, so that the formula computes
// nothing for them; with no lane taken the formula does not run. Every lane
// of `unacceptable` is flagged.
[[gnu::noinline]] Parts4 la_four_beside_flagged(F4 x, F4 y, uint32_t unacceptable, uint32_t& flagged) {
  flagged = 0xF;
  if (unacceptable == 0xF) return {x, y};
  alignas(16) float re[4], im[4];
  _mm_store_ps(re, x);
  _mm_store_ps(im, y);
  const int32_t kept = __builtin_ctz(~unacceptable);
  for (int k = 0; k < 4; ++k) {
    if ((unacceptable >> k) & 1u) {
      re[k] = re[kept];
      im[k] = im[kept];
    }
  }
  const Parts4 res = la_four(_mm_load_ps(re), _mm_load_ps(im), flagged);
  flagged |= unacceptable;
  return res;
}

// A block of 16 with a part that is not plain: the formula beside the lanes
// it does not take, then the routine for the flagged lanes, after the
// ledger (taken at the block's start) took back an overflow of the formula.
[[gnu::noinline]] void la_block_with_routine(const ComplexFloat* a, ComplexFloat* r, int32_t count, X87& x87) {
  const Flags flags = Flags::now();
  ComplexFloat out[16];
  uint32_t flagged = 0;
  const int quads = (count + 3) / 4;
  for (int k = 0; k < quads; ++k) {
    F4 x, y, v0, v1;
    split_parts(load_pairs(a + 4 * k), load_pairs(a + 4 * k + 2), x, y);
    uint32_t f;
    const uint32_t unacceptable = la_unacceptable(x, y);
    const Parts4 res = unacceptable == 0 ? la_four(x, y, f) : la_four_beside_flagged(x, y, unacceptable, f);
    flagged |= f << (4 * k);
    join_parts(res.re, res.im, v0, v1);
    store_pairs(out + 4 * k, v0);
    store_pairs(out + 4 * k + 2, v1);
  }
  flagged &= (1u << count) - 1u;
  if (flagged != 0) {
    qor_vm::x87_on_demand::need(x87);
    flags.take_back();
    qor_vm::for_each_lane(flagged, [&](int32_t k) { out[k] = routine_root(a[k]); });
  }
  for (int k = 0; k < count; ++k) r[k] = out[k];
}

// A block of 16 at a: computed, its flagged elements redone, then stored (a is read before r is
// written, so r may be a).
template <int32_t Count = 0>
void la_block(const ComplexFloat* a, ComplexFloat* r, int32_t count, X87& x87) {
  // A short block computes only the groups of four that hold its elements:
  // the others would repeat its first element, whose group already raises
  // that element's flags.
  const int quads = Count != 0 ? (Count + 3) / 4 : (count + 3) / 4;
  uint32_t not_plain = 0;
  for (int k = 0; k < quads; ++k) {
    F4 x, y;
    split_parts(load_pairs(a + 4 * k), load_pairs(a + 4 * k + 2), x, y);
    not_plain |= la_not_plain(x, y);
  }
  if (__builtin_expect(not_plain != 0, 0)) {
    la_block_with_routine(a, r, count, x87);
    return;
  }
  // Every part plain: no element is flagged.
  ComplexFloat out[16];
  for (int k = 0; k < quads; ++k) {
    F4 x, y, v0, v1;
    split_parts(load_pairs(a + 4 * k), load_pairs(a + 4 * k + 2), x, y);
    uint32_t f;
    const Parts4 res = la_four<true>(x, y, f);
    join_parts(res.re, res.im, v0, v1);
    store_pairs(out + 4 * k, v0);
    store_pairs(out + 4 * k + 2, v1);
  }
  for (int k = 0; k < count; ++k) r[k] = out[k];
}

}  // namespace

extern "C" ComplexFloat qor_zam_kernel_cSqrt_HA_callout(ComplexFloat z) { return root(z); }
extern "C" ComplexFloat qor_zam_kernel_cSqrt_LA_callout(ComplexFloat z) { return root(z); }

extern "C" void qor_zam_kernel_cSqrt_HA(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::x87_on_demand::kernel_call<qor_vm::kX87Precision64>(n, [&](X87& x87) {
    qor_vm::loops::walk<qor_vm::loops::Blocks<2>, qor_vm::loops::Rest<2>>(
        n, [&](qor_vm::loops::Unit<2> unit) { ha_group(a + unit.begin, r + unit.begin, unit.count, x87); });
  });
}

extern "C" void qor_zam_kernel_cSqrt_LA(int32_t n, const ComplexFloat* a, ComplexFloat* r) {
  qor_vm::x87_on_demand::kernel_call<qor_vm::kX87Precision64>(n, [&](X87& x87) {
    qor_vm::loops::walk<qor_vm::loops::Blocks<16>, qor_vm::loops::Rest<16>>(n, [&](qor_vm::loops::Unit<16> unit) {
      const int32_t i = unit.begin;
      if (unit.whole()) {
        la_block<16>(a + i, r + i, 16, x87);
      } else {
        ComplexFloat scratch[16];
        const int32_t used = (unit.count + 3) & ~3;
        for (int k = 0; k < used; ++k) scratch[k] = a[i + (k < unit.count ? k : 0)];
        la_block(scratch, r + i, unit.count, x87);
      }
    });
  });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA | acc::kEP, 3.19, 2.93},
    {acc::kHA, 0.518, 0.72},
};
// The refinements. The float estimate r of 1/sqrt(v) is off by a relative
// 1.5 2^-12 at most. High accuracy: the second-order correction of
// (1 + e)^(-1/2) from the estimate of h's top 23 fraction bits (cut, so h up
// to 2^-23 larger), exact in double: e = h y0^2 - 1 lies within
// (1 - 1.5 2^-12)^2 - 1 and (1 + 1.5 2^-12)^2 / (1 - 2^-23) - 1. Low
// accuracy: the Taylor terms of (1 - e)^(-1/2) to e^3, for the modulus and
// for the root alike, on e = 1 - s r0^2 within 1 - (1 +- 1.5 2^-12)^2.
constexpr acc::Fit kFits[] = {
    {"ha: (1 + e)^(-1/2) on e = h y0^2 - 1", {-7.3229e-4, 7.3268e-4}, 1.63e-9, acc::Fit::kRelative, nullptr},
    {"la: (1 - e)^(-1/2) on e = 1 - s r0^2", {-7.3256e-4, 7.3229e-4}, 7.9e-14, acc::Fit::kRelative, nullptr},
};
// The sweeps (real part, imaginary part): every quadrant near the origin;
// magnitudes over the whole range, so across the scaling, parts more than 30
// binades apart and the routine's subnormal and largest parts, with each sign
// of the real part; parts near the top, where a scaled root can overflow.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-149, 0x1.fffffep127}, {0x1p-149, 0x1.fffffep127}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1.fffffep127, -0x1p-149}, {0x1p-149, 0x1.fffffep127}}, 2000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p120, 0x1.fffffep127}, {-0x1.fffffep127, -0x1p120}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(c, Sqrt, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(c, Sqrt, UNARY, qor_zam_kernel_cSqrt_LA, qor_zam_kernel_cSqrt_HA, qor_zam_kernel_cSqrt_LA, 16.26f,
              36.04f, 16.26f)
