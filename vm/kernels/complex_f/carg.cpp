// Complex float argument r[i] = atan2(im a[i], re a[i]), into a float array.
//
// The vector formulas of arg_formulas.h (their tie |x| = |y| takes the pi/2
// branch); the elements they cannot take go to the scalar two-argument arc
// tangent of the float Atan2 kernels, which computes in double with all
// special cases and rounds once:
//   EP: an element is ordinary when both parts lie strictly between 2^-125
//       and 2^123; a block of 8 with any other element goes wholly to the
//       routine;
//   LA: a block passes when the float product of its eight parts of
//       elements 0-3, and then of 4-7, is neither 0 nor infinite nor NaN; a
//       block that fails goes wholly to the routine;
//   HA: lanes with a part below 2^-125 (2^-100 under flush-to-zero) or from
//       2^123 on go to the routine alone. Without flushing, a result up to
//       2^-126 is computed again with the quotient's head on the subnormal
//       grid (arg_formulas.h), so that it rounds once; a block tells by one
//       comparison of its first-quadrant values, and the recomputation, out
//       of line, keeps the flags the block raised.
// Nothing is ever reported.
//
// On zeros, infinities and huge parts the formulas, and the low-accuracy
// product, would raise invalid or overflow for no element's result (and trap
// where the caller unmasked them): the high-accuracy formula does not run on
// the lanes the routine takes, and the low-accuracy test finds a zero or
// non-finite part before it multiplies. Its product may still overflow for
// huge parts: that flag goes again before the routine, unless it stood
// before (the ledger). The routine raises of invalid, overflow and
// divide-by-zero only invalid, for a signalling NaN part.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/complex_f/arg_formulas.h"
#include "vm/shared/atan2/atan2_core.h"

namespace {

using namespace qor_vm::complex_f;

inline float routine(ComplexFloat z) {
  float r;
  qor_vm::atan2::scalar_atan2(&z.im, &z.re, &r);
  return r;
}

using Flags = qor_vm::settle::FlagLedger<qor_vm::settle::kDiscardedFlags, qor_vm::settle::OnLoadedCsr::kNothing>;

// EP test: both parts in (2^-125, 2^123), by the encodings of their
// magnitudes (a NaN's lies above both bounds and fails, with no flag). The
// magnitude moved so that the encoding just above 2^-125 becomes the
// smallest signed word: one signed comparison against 2^123 moved alike.
constexpr uint32_t kOrdinaryShift = 0x7EFFFFFFu;                               // 0x80000000 - 0x01000001
constexpr int32_t kOrdinaryEnd = static_cast<int32_t>(0x7D000000u + 0x7EFFFFFFu);  // 2^123, moved
inline I4 ordinary(F4 v) { return as_signed((bits(v) & kMagnitudeMask) + kOrdinaryShift) < kOrdinaryEnd; }
inline bool ordinary(float v) {
  return static_cast<int32_t>((bits(v) & kMagnitudeMask) + kOrdinaryShift) < kOrdinaryEnd;
}

// LA test: the product of the parts, left to right, is finite and nonzero.
inline bool product_passes(float p) {
  const uint32_t m = bits(p) & kMagnitudeMask;
  return m != 0 && m < 0x7F800000u;
}
inline bool block_passes(const ComplexFloat* e) {
  float p = e[0].re;
  for (int k = 1; k < 4; ++k) p = p * e[k].re;
  for (int k = 0; k < 4; ++k) p = p * e[k].im;
  return product_passes(p);
}

// Whether one of the 16 parts of the 8 elements at e is zero, infinite or
// NaN: then the block fails the test above in any case (its product is 0,
// infinite or NaN), and the product is not formed, since 0 times infinity
// on the way would raise invalid (overflow then a zero part, or a zero part
// then an infinity). Each encoding with its sign shifted out, less 1, is
// moved by 2^31 so that one signed comparison finds 0 and every exponent of
// all ones.
inline bool holds_zero_or_nonfinite(const ComplexFloat* e) {
  const __m128i* v = reinterpret_cast<const __m128i*>(e);
  const __m128i move = _mm_set1_epi32(0x7FFFFFFF), last = _mm_set1_epi32(0x7EFFFFFD);
  __m128i any = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    const __m128i w = _mm_add_epi32(_mm_slli_epi32(_mm_loadu_si128(v + k), 1), move);
    any = _mm_or_si128(any, _mm_cmpgt_epi32(w, last));
  }
  return _mm_movemask_epi8(any) != 0;
}
// Whether every one of the 16 parts at e has a magnitude in [2^-15, 2^15):
// then each product of eight of them lies within 2^+-120 and the block passes
// the test without it being formed.
inline bool all_moderate(const ComplexFloat* e) {
  const __m128i* v = reinterpret_cast<const __m128i*>(e);
  // The encodings with the sign shifted out, moved so that 2^-15 becomes INT32_MIN.
  const __m128i move = _mm_set1_epi32(0x10000000), end = _mm_set1_epi32(static_cast<int32_t>(0x9DFFFFFFu));
  __m128i any = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    const __m128i w = _mm_add_epi32(_mm_slli_epi32(_mm_loadu_si128(v + k), 1), move);
    any = _mm_or_si128(any, _mm_cmpgt_epi32(w, end));
  }
  return _mm_movemask_epi8(any) == 0;
}

inline bool zero_or_nonfinite(float v) { return static_cast<int32_t>((bits(v) << 1) + 0x7FFFFFFFu) > 0x7EFFFFFD; }

template <typename Formula>
inline void store8(float* r, Formula formula, const Parts4 (&z)[2]) {
  _mm_storeu_ps(r, formula(z[0].re, z[0].im));
  _mm_storeu_ps(r + 4, formula(z[1].re, z[1].im));
}

const auto ep_formula = [](auto x, auto y) { return argument::ep<true>(x, y); };
const auto la_formula = [](auto x, auto y) { return argument::la<true>(x, y); };
const auto ha_formula = [](auto x, auto y) { return argument::ha<argument::ArgQuotient>(x, y); };
const auto ha_grid_formula = [](auto x, auto y) { return argument::ha<argument::ArgQuotient, true>(x, y); };

// The lanes of high-accuracy results up to 2^-126 (subnormal, zero, or a
// quotient just below 2^-126 whose head rounded up to it), by their
// encodings: no flag.
constexpr int32_t kGridEnd = 0x00800001;  // just above 2^-126
inline I4 below_normal(F4 v) { return as_signed(bits(v) & kMagnitudeMask) < kGridEnd; }
inline bool below_normal(float v) { return static_cast<int32_t>(bits(v) & kMagnitudeMask) < kGridEnd; }
// Whether one of the 8 first-quadrant values of two groups (positive) is up
// to 2^-126: the smaller less the bound has its sign bit set.
inline bool any_first_quadrant_low(F4 v0, F4 v1) {
  const __m128i m = _mm_min_epi32(reinterpret_cast<__m128i>(v0), reinterpret_cast<__m128i>(v1));
  return _mm_movemask_ps(reinterpret_cast<__m128>(_mm_sub_epi32(m, _mm_set1_epi32(kGridEnd)))) != 0;
}
// The recomputations below run with every exception masked, and the flags
// they raise are dropped with the register's word loaded back (their results
// are in memory before that): the caller sees those of the first computation.
constexpr uint32_t kAllMasked = 0x1F80u;

// The first-quadrant values of four lanes with those up to 2^-126 computed
// again on the subnormal grid.
[[gnu::noinline, gnu::cold]] F4 ha_first_quadrant_regridded(F4 x, F4 y, F4 v) {
  const uint32_t csr = qor_fp::read_sse_register();
  qor_fp::write_sse_register(csr | kAllMasked);
  alignas(16) float again[4];
  _mm_store_ps(again, argument::ha_first_quadrant<argument::ArgQuotient, true>(x, y));
  qor_fp::write_sse_register(csr);
  const I4 low = as_signed(bits(v)) < kGridEnd;
  return from_bits((bits(v) & ~as_unsigned(low)) | (bits(_mm_load_ps(again)) & as_unsigned(low)));
}

// The high-accuracy formula on four lanes (or one) with the lanes up to
// 2^-126 of its results computed again on the subnormal grid.
[[gnu::noinline, gnu::cold]] F4 ha_formula_regridded(F4 x, F4 y, F4 v) {
  const uint32_t csr = qor_fp::read_sse_register();
  qor_fp::write_sse_register(csr | kAllMasked);
  alignas(16) float again[4];
  _mm_store_ps(again, ha_grid_formula(x, y));
  qor_fp::write_sse_register(csr);
  const I4 low = below_normal(v);
  return from_bits((bits(v) & ~as_unsigned(low)) | (bits(_mm_load_ps(again)) & as_unsigned(low)));
}
[[gnu::noinline, gnu::cold]] float ha_formula_regridded(float x, float y) {
  const uint32_t csr = qor_fp::read_sse_register();
  qor_fp::write_sse_register(csr | kAllMasked);
  volatile float again = ha_grid_formula(x, y);
  qor_fp::write_sse_register(csr);
  return again;
}
template <bool Flush>
inline F4 ha_formula_checked(F4 x, F4 y) {
  const F4 v = ha_formula(x, y);
  if (!Flush && __builtin_expect(lane_mask(below_normal(v)) != 0, 0)) return ha_formula_regridded(x, y, v);
  return v;
}
template <bool Flush>
inline float ha_formula_checked(float x, float y) {
  const float v = ha_formula(x, y);
  if (!Flush && __builtin_expect(below_normal(v), 0)) return ha_formula_regridded(x, y);
  return v;
}

// The high-accuracy formula on four lanes of which some are flagged (the
// routine takes them): a flagged lane is given the parts of the first
// unflagged one, so that the formula computes nothing for it (on zeros,
// infinities or huge parts it would raise invalid or overflow); with every
// lane flagged it does not run.
template <bool Flush>
inline F4 ha_formula_beside_flagged(const Parts4& z, uint32_t flagged) {
  if (flagged == 0xF) return z.re;
  alignas(16) float re[4], im[4];
  _mm_store_ps(re, z.re);
  _mm_store_ps(im, z.im);
  const int32_t kept = __builtin_ctz(~flagged);
  for (int k = 0; k < 4; ++k) {
    if ((flagged >> k) & 1u) {
      re[k] = re[kept];
      im[k] = im[kept];
    }
  }
  return ha_formula_checked<Flush>(_mm_load_ps(re), _mm_load_ps(im));
}

// The lanes of the 8 elements at a that the high-accuracy formula does not take.
template <bool Flush>
inline uint32_t ha_flagged(const ComplexFloat* a) {
  const Parts4 z0 = load4(a), z1 = load4(a + 4);
  // A part outside the high-accuracy argument's band (complex_f.h).
  I4 f0 = outside_arg_band<Flush>(z0.re) | outside_arg_band<Flush>(z0.im);
  I4 f1 = outside_arg_band<Flush>(z1.re) | outside_arg_band<Flush>(z1.im);
  if constexpr (Flush) {
    f0 = f0 | flush_ratio(z0.re, z0.im);
    f1 = f1 | flush_ratio(z1.re, z1.im);
  }
  return lane_mask(f0) | lane_mask(f1) << 4;
}

// A high-accuracy block of 8 with flagged lanes: the formula beside them, the
// routine for them (on copies: in place, results overwrite later arguments).
template <bool Flush>
inline void ha_block_with_routine(const ComplexFloat* a, float* r, uint32_t mask) {
  alignas(64) ComplexFloat zs[8];
  alignas(64) float rs[8];
  for (int k = 0; k < 8; ++k) zs[k] = a[k];
  for (int k = 0; k < 2; ++k) _mm_store_ps(rs + 4 * k, ha_formula_beside_flagged<Flush>(load4(zs + 4 * k), (mask >> (4 * k)) & 0xFu));
  qor_vm::for_each_lane(mask, [&](int32_t lane) { rs[lane] = routine(zs[lane]); });
  for (int k = 0; k < 8; ++k) r[k] = rs[k];
}

// The high-accuracy walk; Flush: the call flushes subnormals.
template <bool Flush>
void ha_walk(int32_t n, const ComplexFloat* a, float* r) {
  qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
    const int32_t i = unit.begin;
    if constexpr (decltype(unit)::max == 8) {
      const uint32_t mask = ha_flagged<Flush>(a + i);
      if (__builtin_expect(mask != 0, 0)) {
        ha_block_with_routine<Flush>(a + i, r + i, mask);
        return;
      }
      const Parts4 z[2] = {load4(a + i), load4(a + i + 4)};
      F4 v[2], out[2];
      for (int k = 0; k < 2; ++k) v[k] = argument::ha_first_quadrant<argument::ArgQuotient>(z[k].re, z[k].im);
      if (!Flush && __builtin_expect(any_first_quadrant_low(v[0], v[1]), 0)) {
        for (int k = 0; k < 2; ++k) v[k] = ha_first_quadrant_regridded(z[k].re, z[k].im, v[k]);
      }
      for (int k = 0; k < 2; ++k) out[k] = argument::ha_quadrant(v[k], z[k].re, z[k].im);
      _mm_storeu_ps(r + i, out[0]);
      _mm_storeu_ps(r + i + 4, out[1]);
    } else {
      const ComplexFloat z = a[i];
      const bool off = outside_arg_band<Flush>(z.re) || outside_arg_band<Flush>(z.im) ||
                       (Flush && flush_ratio(z.re, z.im));
      r[i] = off ? routine(z) : ha_formula_checked<Flush>(z.re, z.im);
    }
  });
}

}  // namespace

extern "C" void qor_zam_kernel_cArg_EP_callout(const ComplexFloat* a, const float*, float* r, int32_t i) {
  r[i] = routine(a[i]);
}
extern "C" void qor_zam_kernel_cArg_LA_callout(const ComplexFloat* a, const float*, float* r, int32_t i) {
  r[i] = routine(a[i]);
}
extern "C" int32_t qor_zam_kernel_cArg_HA_callout(const ComplexFloat* z, float* out) {
  *out = routine(*z);
  return 0;
}

extern "C" void qor_zam_kernel_cArg_EP(int32_t n, const ComplexFloat* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 8) {
        const Parts4 z[2] = {load4(a + i), load4(a + i + 4)};
        const I4 ok = ordinary(z[0].re) & ordinary(z[0].im) & ordinary(z[1].re) & ordinary(z[1].im);
        if (__builtin_expect(lane_mask(ok) == 0xF, 1)) {
          store8(r + i, ep_formula, z);
        } else {
          alignas(64) ComplexFloat zs[8];
          for (int k = 0; k < 8; ++k) zs[k] = a[i + k];
          for (int k = 0; k < 8; ++k) qor_zam_kernel_cArg_EP_callout(zs, &zs[0].im, r + i, k);
        }
      } else {
        const ComplexFloat z = a[i];
        r[i] = ordinary(z.re) && ordinary(z.im) ? ep_formula(z.re, z.im) : routine(z);
      }
    });
  });
}

extern "C" void qor_zam_kernel_cArg_LA(int32_t n, const ComplexFloat* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&](const qor_vm::FpFrame&
                                                                                            frame) {
    Flags flags(frame);
    qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 8) {
        if (__builtin_expect(all_moderate(a + i), 1) ||
            (!holds_zero_or_nonfinite(a + i) && block_passes(a + i) && block_passes(a + i + 4))) {
          const Parts4 z[2] = {load4(a + i), load4(a + i + 4)};
          store8(r + i, la_formula, z);
        } else {
          // Copies: in place, the results of the first elements overwrite the later arguments.
          alignas(64) ComplexFloat zs[8];
          for (int k = 0; k < 8; ++k) zs[k] = a[i + k];
          flags.take_back();
          for (int k = 0; k < 8; ++k) qor_zam_kernel_cArg_LA_callout(&zs[k], &zs[k].im, &r[i + k], 0);
          flags.mark();
        }
      } else {
        const ComplexFloat z = a[i];
        if (zero_or_nonfinite(z.re) || zero_or_nonfinite(z.im)) {
          r[i] = routine(z);
        } else {
          float p = z.re * z.im;
          p = p * p;
          p = p * p;
          if (product_passes(p)) {
            r[i] = la_formula(z.re, z.im);
          } else {
            flags.take_back();
            r[i] = routine(z);
            flags.mark();
          }
        }
      }
    });
  });
}

extern "C" void qor_zam_kernel_cArg_HA(int32_t n, const ComplexFloat* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&](const qor_vm::FpFrame&
                                                                                            frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0) ha_walk<true>(n, a, r);
    else ha_walk<false>(n, a, r);
  });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold; the results that depend on the
// other elements of the call: the unit that decides and the route it takes as a whole.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    // 3.8457 at (0x1.bbe64ep+0, 0x1.aec546p+0): the polynomial's 3.588 ulps at t = 0x1.f0db58p-1
    // and the quotient's rounding.
    {acc::kLA, 3.85, 0},
    {acc::kHA, 0.824, 0},  // 0.82338 at (0x1.b5171cp+0, -0x1.4cc77p+1)
    {acc::kEP, 3780, 0},
};
constexpr acc::Neighbours kNeighbours[] = {
    {acc::kLA | acc::kEP, 8, "a block of eight that fails the test goes to the scalar routine"}};
}  // namespace
// The intervals swept: the float two-argument arc tangent's.
QOR_VM_ACCURACY(c, Arg, kBounds, kNeighbours, qor_vm::atan2::kFloatSweeps, qor_vm::complex_f::argument::kFits)

QOR_VM_FAMILY(c, Arg, TO_REAL, qor_zam_kernel_cArg_LA, qor_zam_kernel_cArg_HA, qor_zam_kernel_cArg_EP, 11.2f,
              29.2f, 9.77f)
