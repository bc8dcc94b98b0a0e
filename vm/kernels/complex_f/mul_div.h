// Complex float multiplication, multiplication by the conjugate and division.
//
// Low and high accuracy (one kernel for both slots): the parts widened to
// double, where products of two floats are exact, the formula rounded once
// per operation in double and narrowed; blocks of 8 elements, and a lane
// whose narrowed result has an infinite or NaN part goes to the function's
// scalar routine, which applies the special-value rules and reports overflow
// of finite operands. Enhanced performance: the formulas in float, division
// through the reciprocal estimate, no test.
//
// The division formula is invalid on an infinite or NaN part or a zero
// divisor (infinity times zero, infinity minus infinity), and divides by
// zero on a zero divisor, for elements whose results are the routine's.
// Where the caller masks invalid, the formula runs on every element as it
// is, and before a unit's routines what it raised of invalid, overflow and
// divide-by-zero is set aside (on the elements it keeps it raises none);
// after them the flags the routines' results account for come back. Where
// invalid is unmasked (an invalid operation would trap) the arguments are
// tested first: a unit with such an element computes the formula with 1 in
// place of its parts, and the routine's result then raises what the
// operation on the element would: invalid for a NaN from arguments with no
// NaN, divide-by-zero for a pole. The flags after a call are the same
// either way. Multiplication's formula is the routine's on special elements
// too (the routine boxes the infinities and multiplies by infinity) and runs
// on every element as it is.
//
// Every formula is written once over its lane type: float or double for one
// element, F4 (four elements) or D2 (two elements) with the real and the
// imaginary parts in separate vectors.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/lanes/register.h"
#include "vm/core/lanes/special_values.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/complex_f/complex_f.h"
#include "vm/shared/complex/settle_element.h"

namespace qor_vm::complex_f {

// ---- Formulas ----------------------------------------------------------------------------
struct Mul {
  static constexpr bool kTestsArguments = false;
  template <typename V>
  static void formula(V ar, V ai, V br, V bi, V& re, V& im) {
    re = ar * br - ai * bi;
    im = ai * br + ar * bi;
  }
};
struct MulByConj {
  static constexpr bool kTestsArguments = false;
  template <typename V>
  static void formula(V ar, V ai, V br, V bi, V& re, V& im) {
    re = ar * br + ai * bi;
    im = ai * br - ar * bi;
  }
};
// Division of the vector paths: one reciprocal of the squared modulus.
struct DivByReciprocal {
  static constexpr bool kTestsArguments = true;
  template <typename V>
  static void formula(V ar, V ai, V br, V bi, V& re, V& im) {
    const V t = 1.0 / (br * br + bi * bi);
    re = (ar * br + ai * bi) * t;
    im = (ai * br - ar * bi) * t;
  }
};
// The enhanced-performance kernels, in float. Their sums and products keep
// the operand order written here (the compiler may not commute them), and
// with NaNs on both sides of an operation the first operand's NaN is the
// result; so an element with several NaN parts gives the same NaN in a block
// as alone. The orders are those the one-element code has always had.
namespace fixed = qor_vm::kernels;
struct MulInFloat {
  template <typename V>
  static void formula(V ar, V ai, V br, V bi, V& re, V& im) {
    re = fixed::mul(br, ar) - fixed::mul(ai, bi);
    im = fixed::add(fixed::mul(br, ai), fixed::mul(ar, bi));
  }
};
struct MulByConjInFloat {
  template <typename V>
  static void formula(V ar, V ai, V br, V bi, V& re, V& im) {
    re = fixed::add(fixed::mul(bi, ai), fixed::mul(br, ar));
    im = fixed::mul(br, ai) - fixed::mul(bi, ar);
  }
};
// Division: the reciprocal estimate in place of the division.
struct DivByEstimate {
  template <typename V>
  static void formula(V ar, V ai, V br, V bi, V& re, V& im) {
    const V t = reciprocal_estimate(fixed::add(br * br, bi * bi));
    re = fixed::mul(fixed::add(fixed::mul(ar, br), fixed::mul(ai, bi)), t);
    im = fixed::mul(fixed::mul(ai, br) - fixed::mul(ar, bi), t);
  }
};

// ---- Scalar routines ---------------------------------------------------------------------
// The box of a part: +-1 for an infinity, +-0 otherwise (a NaN gives a zero
// with its sign bit).
inline float box(float x) { return from_bits((bits(x) & 0x80000000u) | (is_infinite(x) ? 0x3F800000u : 0u)); }
inline bool has_nan_part(ComplexFloat z) {
  return (bits(z.re) & kMagnitudeMask) > kExponentMask || (bits(z.im) & kMagnitudeMask) > kExponentMask;
}
inline bool is_zero(ComplexFloat z) { return z.re == 0.0f && z.im == 0.0f; }
inline bool is_finite(ComplexFloat z) { return !exponent_all_ones(z.re) && !exponent_all_ones(z.im); }

inline volatile float g_infinity = __builtin_inff();
inline constexpr float kNaN = __builtin_nanf("");

// The double formula of the finite case, narrowed; status 3 when a narrowed
// part is infinite.
template <typename Formula>
inline int32_t finite_product(ComplexFloat x, ComplexFloat y, ComplexFloat* r) {
  double re, im;
  Formula::formula(static_cast<double>(x.re), static_cast<double>(x.im), static_cast<double>(y.re),
                   static_cast<double>(y.im), re, im);
  *r = {static_cast<float>(re), static_cast<float>(im)};
  return has_infinite_part(*r) ? ZAM_STATUS_OVERFLOW : 0;
}

// a b: infinite results where one operand is infinite and the other is not
// zero (the boxed formula times +infinity), NaN otherwise.
inline int32_t multiply_special(ComplexFloat x, ComplexFloat y, ComplexFloat* r) {
  if (is_finite(x) && is_finite(y)) return finite_product<Mul>(x, y, r);
  const bool x_infinite = has_infinite_part(x), y_infinite = has_infinite_part(y);
  bool boxed = true;
  if (is_zero(x) || is_zero(y)) {
    boxed = false;
  } else if (x_infinite && y_infinite) {
    x = {box(x.re), box(x.im)};
    y = {box(y.re), box(y.im)};
  } else if (x_infinite) {
    if (has_nan_part(y)) boxed = false;
    x = {box(x.re), box(x.im)};
  } else if (y_infinite) {
    if (has_nan_part(x)) boxed = false;
    y = {box(y.re), box(y.im)};
  } else {
    boxed = false;
  }
  if (!boxed) {
    *r = {kNaN, kNaN};
    return 0;
  }
  const float infinity = g_infinity;
  *r = {(y.re * x.re - y.im * x.im) * infinity, (x.im * y.re + x.re * y.im) * infinity};
  return 0;
}

inline int32_t divide_special(ComplexFloat x, ComplexFloat y, ComplexFloat* r) {
  const float infinity = g_infinity;
  if (is_finite(x) && is_finite(y) && !is_zero(y)) {
    // One division per part (not the reciprocal of the vector path).
    const double ar = x.re, ai = x.im, br = y.re, bi = y.im;
    const double s = br * br + bi * bi;
    *r = {static_cast<float>((ar * br + ai * bi) / s), static_cast<float>((br * ai - ar * bi) / s)};
    return has_infinite_part(*r) ? ZAM_STATUS_OVERFLOW : 0;
  }
  if (is_zero(y)) {
    const float t = (bits(y.re) & 0x80000000u) != 0 ? -infinity : infinity;
    if (is_zero(x) || (has_nan_part(x) && !has_infinite_part(x))) {
      *r = {kNaN, kNaN};
    } else {
      *r = {x.re * t, x.im * t};
    }
    return 0;
  }
  if (has_infinite_part(y)) {
    if (!is_finite(x)) {
      *r = {kNaN, kNaN};
      return 0;
    }
    const float br = box(y.re), bi = box(y.im);
    float ar = x.re, ai = x.im;
    const auto field = [](float v) { return (bits(v) >> 23) & 0xFFu; };
    if (is_infinite(y.re) && is_infinite(y.im) && field(ar) >= 208 && field(ai) >= 208) {
      ar = from_bits(bits(ar) - (48u << 23));
      ai = from_bits(bits(ai) - (48u << 23));
    }
    const float zero = 0.0f;
    *r = {(ar * br + ai * bi) * zero, (ai * br - ar * bi) * zero};
    return 0;
  }
  if (has_infinite_part(x) && is_finite(y)) {
    const float ar = box(x.re), ai = box(x.im);
    *r = {(y.re * ar + y.im * ai) * infinity, (y.re * ai - y.im * ar) * infinity};
    return 0;
  }
  *r = {kNaN, kNaN};
  return 0;
}

// ---- Kernels -------------------------------------------------------------------------------

// Parts whose exponent field is all ones (infinities and NaNs).
inline I4 not_finite(F4 v) { return as_signed(bits(v) & kExponentMask) == static_cast<int>(kExponentMask); }

// Four elements by the double formula: widened, computed two elements a
// vector, narrowed.
template <typename Formula>
inline Parts4 double_formula(Parts4 x, Parts4 y) {
  D2 ar[2], ai[2], br[2], bi[2], re[2], im[2];
  widen(x.re, ar[0], ar[1]);
  widen(x.im, ai[0], ai[1]);
  widen(y.re, br[0], br[1]);
  widen(y.im, bi[0], bi[1]);
  for (int k = 0; k < 2; ++k) Formula::formula(ar[k], ai[k], br[k], bi[k], re[k], im[k]);
  return {narrow(re[0], re[1]), narrow(im[0], im[1])};
}

template <typename Formula>
inline ComplexFloat double_formula(ComplexFloat x, ComplexFloat y) {
  double re, im;
  Formula::formula(static_cast<double>(x.re), static_cast<double>(x.im), static_cast<double>(y.re),
                   static_cast<double>(y.im), re, im);
  return {static_cast<float>(re), static_cast<float>(im)};
}

using qor_vm::complex_settle::settle;

using Callout = int32_t (*)(const ComplexFloat*, const ComplexFloat*, ComplexFloat*);

// Elements whose arguments the division formula must not see: an infinite
// or NaN part, or a zero divisor (compared as floats, so that under
// denormals-are-zero a subnormal divisor is one).
inline I4 special_arguments(Parts4 x, Parts4 y) {
  const __m128i ar = reinterpret_cast<__m128i>(bits(x.re) & kMagnitudeMask);
  const __m128i ai = reinterpret_cast<__m128i>(bits(x.im) & kMagnitudeMask);
  const __m128i br = reinterpret_cast<__m128i>(bits(y.re) & kMagnitudeMask);
  const __m128i bi = reinterpret_cast<__m128i>(bits(y.im) & kMagnitudeMask);
  const I4 top = reinterpret_cast<I4>(_mm_max_epi32(_mm_max_epi32(ar, ai), _mm_max_epi32(br, bi)));
  return (top >= static_cast<int>(kExponentMask)) | ((y.re == 0.0f) & (y.im == 0.0f));
}
inline bool special_arguments(ComplexFloat x, ComplexFloat y) {
  return !is_finite(x) || !is_finite(y) || (y.re == 0.0f && y.im == 0.0f);
}

// The routine on an element with special arguments, and what the operation
// on the element raises of invalid and divide-by-zero: invalid for a NaN
// result from arguments with no NaN, divide-by-zero for an infinite result
// of a zero divisor and finite arguments.
template <typename Callout>
inline ComplexFloat special_element(int32_t i, ComplexFloat x, ComplexFloat y, const ComplexFloat* a,
                                    const ComplexFloat* b, ComplexFloat* r, Callout callout, const char* name) {
  const ComplexFloat out = settle(i, x, y, a, b, r, callout, name);
  const float parts[] = {x.re, x.im, y.re, y.im};
  const uint32_t own = settle::own_flags(parts, out.re, out.im);
  if (own & settle::kFlagInvalid) {
    float nan = kernels::invalid_nan<float>();
    kernels::settled(nan);
  }
  if ((own & settle::kFlagDivideByZero) && y.re == 0.0f && y.im == 0.0f) {
    float pole = kernels::divided_by_zero_inf<float>(false);
    kernels::settled(pole);
  }
  return out;
}

// A block of 8 with special arguments: the formula with 1 in place of their
// parts, then the routine for them and for the other elements whose result
// has an infinite or NaN part.
template <typename Formula>
[[gnu::noinline, gnu::cold]] void special_block(int32_t i, const ComplexFloat* a, const ComplexFloat* b,
                                                ComplexFloat* r, Callout callout, const char* name) {
  alignas(64) ComplexFloat xs[8], ys[8], rs[8];
  for (int k = 0; k < 8; ++k) {
    xs[k] = a[i + k];
    ys[k] = b[i + k];
  }
  uint32_t special = 0, flagged = 0;
  const F4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  for (int k = 0; k < 2; ++k) {
    Parts4 x = load4(xs + 4 * k), y = load4(ys + 4 * k);
    const I4 s = special_arguments(x, y);
    special |= lane_mask(s) << (4 * k);
    x = {pick(s, one, x.re), pick(s, one, x.im)};
    y = {pick(s, one, y.re), pick(s, one, y.im)};
    const Parts4 out = double_formula<Formula>(x, y);
    flagged |= lane_mask(not_finite(out.re) | not_finite(out.im)) << (4 * k);
    store4(rs + 4 * k, out);
  }
  for_each_lane(special | flagged, [&](int32_t lane) {
    rs[lane] = (special >> lane & 1) != 0 ? special_element(i + lane, xs[lane], ys[lane], a, b, r, callout, name)
                                          : settle(i + lane, xs[lane], ys[lane], a, b, r, callout, name);
  });
  for (int k = 0; k < 8; ++k) r[i + k] = rs[k];
}

using MulDivFlags = settle::FlagLedger<settle::kDiscardedFlags, settle::OnLoadedCsr::kNothing>;

// The flags of invalid, overflow and divide-by-zero an element's result
// accounts for.
inline uint32_t own_flags(ComplexFloat x, ComplexFloat y, ComplexFloat out) {
  const float parts[] = {x.re, x.im, y.re, y.im};
  return settle::own_flags(parts, out.re, out.im);
}

// The routine on flagged lanes of a block, or on one flagged element, with
// what the formula raised on them set aside (see the top of the file).
[[gnu::noinline, gnu::cold]] inline void taken_back_lanes(uint32_t flagged, int32_t i, const ComplexFloat* xs,
                                                          const ComplexFloat* ys, ComplexFloat* rs,
                                                          const ComplexFloat* a, const ComplexFloat* b,
                                                          ComplexFloat* r, Callout callout, const char* name,
                                                          MulDivFlags& ledger) {
  const uint32_t aside = settle::set_aside(ledger);
  uint32_t own = 0;
  for_each_lane(flagged, [&](int32_t lane) {
    rs[lane] = settle(i + lane, xs[lane], ys[lane], a, b, r, callout, name);
    own |= own_flags(xs[lane], ys[lane], rs[lane]);
  });
  settle::restore(ledger, aside, own);
}
[[gnu::noinline, gnu::cold]] inline ComplexFloat taken_back_element(int32_t i, ComplexFloat x, ComplexFloat y,
                                                                    const ComplexFloat* a, const ComplexFloat* b,
                                                                    ComplexFloat* r, Callout callout,
                                                                    const char* name, MulDivFlags& ledger) {
  const uint32_t aside = settle::set_aside(ledger);
  const ComplexFloat out = settle(i, x, y, a, b, r, callout, name);
  settle::restore(ledger, aside, own_flags(x, y, out));
  return out;
}

// The walk of the low- and high-accuracy kernels: blocks of 8, the rest one
// at a time. Tested: the arguments tested before the formula (division
// under unmasked invalid); otherwise, for division, the formula's flags on
// the routine's elements taken back around the routines.
template <typename Formula, bool Tested>
inline void double_walk(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r, Callout callout,
                        const char* name, MulDivFlags* ledger) {
  constexpr bool kTakesBack = Formula::kTestsArguments && !Tested;
  loops::walk<loops::Blocks<8>, loops::Elements>(n, [&](auto unit) {
    const int32_t i = unit.begin;
    if constexpr (decltype(unit)::max == 8) {
      Parts4 x[2], y[2], out[2];
      for (int k = 0; k < 2; ++k) {
        x[k] = load4(a + i + 4 * k);
        y[k] = load4(b + i + 4 * k);
      }
      if constexpr (Tested) {
        if (__builtin_expect(lane_mask(special_arguments(x[0], y[0]) | special_arguments(x[1], y[1])) != 0, 0)) {
          special_block<Formula>(i, a, b, r, callout, name);
          return;
        }
      }
      uint32_t flagged = 0;
      for (int k = 0; k < 2; ++k) {
        out[k] = double_formula<Formula>(x[k], y[k]);
        flagged |= lane_mask(not_finite(out[k].re) | not_finite(out[k].im)) << (4 * k);
      }
      if (__builtin_expect(flagged != 0, 0)) {
        alignas(64) ComplexFloat xs[8], ys[8], rs[8];
        for (int k = 0; k < 2; ++k) {
          store4(xs + 4 * k, x[k]);
          store4(ys + 4 * k, y[k]);
          store4(rs + 4 * k, out[k]);
        }
        if constexpr (kTakesBack) {
          taken_back_lanes(flagged, i, xs, ys, rs, a, b, r, callout, name, *ledger);
        } else {
          for_each_lane(flagged,
                        [&](int32_t lane) { rs[lane] = settle(i + lane, xs[lane], ys[lane], a, b, r, callout, name); });
        }
        for (int k = 0; k < 2; ++k) out[k] = load4(rs + 4 * k);
      }
      for (int k = 0; k < 2; ++k) store4(r + i + 4 * k, out[k]);
    } else {
      const ComplexFloat x = a[i], y = b[i];
      if constexpr (Tested) {
        if (special_arguments(x, y)) {
          r[i] = special_element(i, x, y, a, b, r, callout, name);
          return;
        }
      }
      ComplexFloat out = double_formula<Formula>(x, y);
      if (exponent_all_ones(out.re) || exponent_all_ones(out.im)) {
        if constexpr (kTakesBack) {
          out = taken_back_element(i, x, y, a, b, r, callout, name, *ledger);
        } else {
          out = settle(i, x, y, a, b, r, callout, name);
        }
      }
      r[i] = out;
    }
  });
}

// The tested walk out of line: only a caller who unmasked invalid takes it.
template <typename Formula>
[[gnu::noinline, gnu::cold]] void tested_walk(int32_t n, const ComplexFloat* a, const ComplexFloat* b,
                                              ComplexFloat* r, Callout callout, const char* name) {
  double_walk<Formula, true>(n, a, b, r, callout, name, nullptr);
}

// Low and high accuracy.
template <typename Formula>
inline void double_kernel(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r,
                          Callout callout, const char* name) {
  if constexpr (Formula::kTestsArguments) {
    kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&](const FpFrame& frame) {
      if (__builtin_expect((frame.saved_csr & settle::kInvalidMasked) == 0, 0)) {
        tested_walk<Formula>(n, a, b, r, callout, name);
        return;
      }
      MulDivFlags ledger(frame);
      double_walk<Formula, false>(n, a, b, r, callout, name, &ledger);
    });
  } else {
    kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(
        n, [&] { double_walk<Formula, false>(n, a, b, r, callout, name, nullptr); });
  }
}

template <typename Formula>
inline Parts4 float_formula(Parts4 x, Parts4 y) {
  Parts4 out;
  Formula::formula(x.re, x.im, y.re, y.im, out.re, out.im);
  return out;
}
template <typename Formula>
inline ComplexFloat float_formula(ComplexFloat x, ComplexFloat y) {
  ComplexFloat out;
  Formula::formula(x.re, x.im, y.re, y.im, out.re, out.im);
  return out;
}

// Enhanced performance, blocks of 16 from element 0, then one at a time.
// Redo(i, x, y, r) is called after each element i is stored, with copies of
// its operands (taken before the store, which may overwrite them).
struct NoRedo {
  void operator()(int32_t, ComplexFloat, ComplexFloat, ComplexFloat*) const {}
};
template <typename Formula, typename Redo = NoRedo>
inline void float_walk16(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r, Redo redo = {}) {
  loops::walk<loops::Blocks<16>, loops::Elements>(n, [&](auto unit) {
    const int32_t i = unit.begin;
    if constexpr (decltype(unit)::max == 16) {
      Parts4 out[4];
      if constexpr (std::is_same_v<Redo, NoRedo>) {
        for (int k = 0; k < 4; ++k) out[k] = float_formula<Formula>(load4(a + i + 4 * k), load4(b + i + 4 * k));
        for (int k = 0; k < 4; ++k) store4(r + i + 4 * k, out[k]);
      } else {
        ComplexFloat xs[16], ys[16];
        for (int k = 0; k < 16; ++k) {
          xs[k] = a[i + k];
          ys[k] = b[i + k];
        }
        for (int k = 0; k < 4; ++k) out[k] = float_formula<Formula>(load4(xs + 4 * k), load4(ys + 4 * k));
        for (int k = 0; k < 4; ++k) store4(r + i + 4 * k, out[k]);
        for (int k = 0; k < 16; ++k) redo(i + k, xs[k], ys[k], r);
      }
    } else {
      const ComplexFloat x = a[i], y = b[i];
      r[i] = float_formula<Formula>(x, y);
      redo(i, x, y, r);
    }
  });
}
template <typename Formula>
inline void float_kernel16(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&] { float_walk16<Formula>(n, a, b, r); });
}

// Enhanced performance with the blocking of the enhanced-performance Add: a
// head of at most one element to bring r to 16 bytes, 4 elements a step with
// aligned stores, the rest one at a time (all of them when r is not 8-byte
// aligned or n is short).
template <typename Formula>
inline void float_kernel_aligned(int32_t n, const ComplexFloat* a, const ComplexFloat* b, ComplexFloat* r) {
  kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&] {
    loops::walk<loops::HeadOneElement<4>, loops::Blocks<4>, loops::Elements>(n, r, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == 4) {
        const Parts4 out = float_formula<Formula>(load4(a + i), load4(b + i));
        F4 v0, v1;
        join_parts(out.re, out.im, v0, v1);
        _mm_store_ps(reinterpret_cast<float*>(r + i), v0);
        _mm_store_ps(reinterpret_cast<float*>(r + i + 2), v1);
      } else {
        r[i] = float_formula<Formula>(a[i], b[i]);
      }
    });
  });
}

}  // namespace qor_vm::complex_f
