// Pieces shared by the double natural and base-10 logarithm kernels: the
// table reduction of the enhanced-performance and high-accuracy paths, the
// special classes of their one-element routines and of the accurate scalar
// routines, the reduction of the low-accuracy path, the lane tests that
// route elements to the scalar routines, and the three kernel loops. Each
// kernel keeps its own tables, coefficients and polynomials.
#pragma once

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>
#include <smmintrin.h>

#include "qor_vm.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/lanes/tables.h"
#include "vm/core/loops/body.h"
#include "vm/core/x87_on_demand.h"
#include "vm/kernels/exp/exp_scalars.h"
#include "vm/kernels/exp/exp_walks.h"
#include "vm/core/lanes/row_offsets.h"
#include "vm/core/lanes/special_values.h"

namespace qor_vm::log_parts {

using lanes::D2;
using lanes::I2;
using lanes::UWord;

inline constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFFull;
inline constexpr uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;
inline constexpr uint64_t kOneBits = 0x3FF0000000000000ull;
inline constexpr uint64_t kDefaultNaN = 0xFFF8000000000000ull;
inline constexpr uint64_t kMinusInfinity = 0xFFF0000000000000ull;
inline constexpr double kTwo52 = 4503599627370496.0;            // subnormal scaling
inline constexpr double kTwo60 = 1152921504606846976.0;         // the scalar routines' scaling
inline constexpr double kIndexAdder = 70368744177665.0;         // 2^46 + 1
inline constexpr double kExponentShifter = 1572864.0;           // 1.5*2^20
inline constexpr double kIntegerShifter = 6755399441055744.0;   // 1.5*2^52
// Positive with a high word from 0x00100001: the enhanced-performance vector path.
inline constexpr double kEpSmallest = 2.2250738585072014e-308 * (1.0 + 0x1p-20);

// ---- Reduction of the enhanced-performance and high-accuracy paths ----------------------
// m = the significand of x in [1, 2); j = the index of the nearest table
// entry, from the top fraction bits rounded; e = E as a double, plus 1 for
// j >= 256 when Bump (the tables then hold the logarithm of the halved
// significand).
template <typename V>
struct Reduced {
  V m;
  UWord<V> j;
  V e;
};

template <bool Bump, typename V>
inline Reduced<V> reduce(V x) {
  using lanes::as_value;
  using lanes::bits;
  const UWord<V> u = bits(x);
  const UWord<V> high = u >> 32;
  Reduced<V> out;
  out.m = as_value<V>((u & kFractionMask) | kOneBits);
  out.j = (((high >> 10) & 0x3FF) + 1) >> 1;
  // (high - base) >> 20 on the unsigned word, offset by 1024 so that the
  // shift is logical, then added to the high word of 1.5*2^20.
  constexpr uint32_t base = Bump ? 0x3FE7FC00u : 0x3FF00000u;
  const UWord<V> biased = (high - base + (uint64_t{1024} << 20)) >> 20;
  out.e = as_value<V>((biased + 0x41380000u - 1024u) << 32) - kExponentShifter;
  return out;
}

// The reduction of `reduce` in fewer vector steps, with the same values, for
// tables of rows of Width doubles: the row's byte offset instead of j, read
// off the fraction f in the general registers ((f + 2^42) >> 43 is j, the
// top ten bits rounded, up to 512; row_offsets.h), and e from the high words
// by one signed shift, (high - base) >> 20 being E, or E + 1 for j >= 256
// when Bump, converted exactly.
using lanes::LaneOffsets;
using lanes::row_field;
using lanes::row_pair;

template <typename V>
struct RowReduced {
  V m;
  std::conditional_t<std::is_same_v<V, double>, uint64_t, LaneOffsets> offset;
  V e;
};

template <bool Bump, int Width, typename V>
inline RowReduced<V> reduce_rows(V x) {
  using lanes::as_value;
  using lanes::bits;
  constexpr uint32_t base = Bump ? 0x3FE7FC00u : 0x3FF00000u;
  const UWord<V> u = bits(x);
  const UWord<V> f = u & kFractionMask;
  RowReduced<V> out;
  out.m = as_value<V>(f | kOneBits);
  out.offset = lanes::lane_offsets(
      f, [](uint64_t g) { return ((g + (uint64_t{1} << 42)) >> 43) * static_cast<uint64_t>(Width * 8); });
  if constexpr (std::is_same_v<V, double>) {
    out.e = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(u >> 32) - base) >> 20);
  } else {
    const __m128i high = _mm_shuffle_epi32(reinterpret_cast<__m128i>(u), 0xDD);  // both high words below
    out.e = _mm_cvtepi32_pd(_mm_srai_epi32(_mm_sub_epi32(high, _mm_set1_epi32(static_cast<int32_t>(base))), 20));
  }
  return out;
}

// The special classes of the enhanced-performance and high-accuracy paths,
// decided on the bits. Returns true with value and status set when x is not a
// positive finite number (a NaN comes back as it is, with the invalid flag
// raised when it is signalling); otherwise leaves x (scaled by 2^52 when subnormal)
// and in tail what comes off the result for it (scaled_tail, or 0).
inline bool ep_ha_special(double& x, double& value, int32_t& status, double& tail,
                          double scaled_tail) {
  const uint64_t u = lanes::bits(x);
  const uint64_t magnitude = u & kAbsMask;
  tail = 0.0;
  status = 0;
  if (magnitude > 0x7FF0000000000000ull) {
    qor_vm::kernels::raise_operand_flags(x);
    value = x;
    return true;
  }
  if (magnitude == 0) {
    value = lanes::from_bits(kMinusInfinity);
    status = ZAM_STATUS_SING;
    return true;
  }
  if (u >> 63) {
    value = lanes::from_bits(kDefaultNaN);
    status = ZAM_STATUS_ERRDOM;
    return true;
  }
  if (magnitude == 0x7FF0000000000000ull) {
    value = x;
    return true;
  }
  if ((u >> 32) < 0x00100000u) {
    x = x * kTwo52;
    tail = scaled_tail;
  }
  return false;
}

// One element of the enhanced-performance or high-accuracy path, reporting
// by itself: the special classes above, else formula(x, tail) on the argument
// as ep_ha_special leaves it. Returns the status.
template <typename Formula>
inline int32_t one_element(int32_t index, const double* a, double* r, double scaled_tail, Formula&& formula,
                           const char* name) {
  double x = a[index], value, tail;
  int32_t status;
  if (!ep_ha_special(x, value, status, tail, scaled_tail)) value = formula(x, tail);
  r[index] = settle_element(status, index, a, a, r, value, name);
  return status;
}

// One element of the enhanced-performance path: the formula's scaled form
// (the argument was a subnormal brought up by 2^52, so tail is not 0) or
// its plain form. Returns the status.
template <double (*Scaled)(double), double (*Plain)(double)>
inline int32_t ep_element(int32_t index, const double* a, double* r, double scaled_tail, const char* name) {
  return one_element(
      index, a, r, scaled_tail, [](double x, double tail) { return tail != 0.0 ? Scaled(x) : Plain(x); }, name);
}

// One element of the high-accuracy path: the formula takes the tail (0, or
// what comes off for a subnormal argument brought up by 2^52) itself.
template <double (*Formula)(double, double)>
inline void ha_element(int32_t index, const double* a, double* r, double scaled_tail, const char* name) {
  one_element(index, a, r, scaled_tail, [](double x, double tail) { return Formula(x, tail); }, name);
}

// The special classes of the accurate scalar routines: infinities, NaNs,
// zeros and negative numbers. Returns true with *result and status set;
// false for a positive finite x.
inline bool scalar_special(double x, double* result, int32_t& status) {
  status = 0;
  if (((lanes::bits(x) >> 52) & 0x7FF) == 0x7FF) {
    if (x == -__builtin_inf()) {
      *result = qor_vm::kernels::invalid_nan<double>();
      status = ZAM_STATUS_ERRDOM;
    } else {
      *result = x * x;
    }
    return true;
  }
  if (x == 0.0) {
    *result = qor_vm::kernels::divided_by_zero_inf<double>(true);
    status = ZAM_STATUS_SING;
    return true;
  }
  if (x < 0.0) {
    *result = qor_vm::kernels::invalid_nan<double>();
    status = ZAM_STATUS_ERRDOM;
    return true;
  }
  return false;
}

// ---- Reduction of the accurate scalar routines --------------------------------------------
// A subnormal x is scaled by 2^60 first; the returned adjustment (-60 or 0)
// goes into the exponent.
inline int32_t scale_subnormal(double& x) {
  if (((lanes::bits(x) >> 52) & 0x7FF) == 0) {
    x = x * kTwo60;
    return -60;
  }
  return 0;
}

// x = 2^e m for a positive normal x: m in [1, 2), e (less the adjustment of
// scale_subnormal) as a double, and j = 64 (m - 1) rounded, ties to even (m
// plus 2^46 + 1 keeps 1/64 in its lowest bits), the row of a 65-row table.
struct ScalarReduced {
  double m;
  double e;
  uint64_t j;
};

inline ScalarReduced scalar_reduce(double x, int32_t adjust) {
  const uint64_t xb = lanes::bits(x);
  ScalarReduced out;
  out.m = lanes::from_bits((xb & kFractionMask) | kOneBits);
  out.e = static_cast<double>(static_cast<int32_t>((xb >> 52) & 0x7FF) - 1023 + adjust);
  out.j = lanes::bits(out.m + kIndexAdder) & 0x7F;
  return out;
}

// The accurate scalar routine of a double logarithm: the special classes
// above, then value(x, adjust) with status 0 for a positive finite x (a
// subnormal scaled by 2^60, adjust -60, see scale_subnormal).
template <typename Value>
inline int32_t scalar_routine(const double* px, double* result, Value&& value) {
  double x = *px;
  int32_t status;
  if (scalar_special(x, result, status)) return status;
  const int32_t adjust = scale_subnormal(x);
  *result = value(x, adjust);
  return 0;
}

// The reduction of scalar_reduce with the row j of a table of rows (rc, hi,
// lo), the reciprocal and the two-part logarithm, and m split in two parts:
// m_hi, m rounded through (m + splitter) - splitter, and m_lo = m - m_hi
// (exact), so that m_hi rc is exact for the table's reciprocals.
struct ScalarRow {
  double e;
  double m_hi, m_lo;
  double rc, hi, lo;
};

inline ScalarRow scalar_row(double x, int32_t adjust, const double* rows, double splitter) {
  const auto [m, e, j] = scalar_reduce(x, adjust);
  ScalarRow out;
  out.e = e;
  out.m_hi = (m + splitter) - splitter;
  out.m_lo = m - out.m_hi;
  out.rc = rows[3 * j];
  out.hi = rows[3 * j + 1];
  out.lo = rows[3 * j + 2];
  return out;
}

// ---- Reduction of the low-accuracy path --------------------------------------------------
// x = 2^(e + 1023 or 1022) m 2^-10 with R about 1024/m from the float
// reciprocal estimate: r = m 2^-10 R - 1 (small), e as a double, and the byte
// offset of the row (0 .. 512) of R in the kernel's table of logarithms.
template <typename V>
struct LaReduced {
  V r;
  V e;
  std::conditional_t<std::is_same_v<V, double>, uint64_t, LaneOffsets> offset;
};

// The byte offset of row R - 512 of a table of doubles, R in the low bits of
// the shifted reciprocal's word, formed in the general registers (the
// table read needs it there; row_offsets.h).
template <typename V>
inline auto la_row_offset(V shifted) {
  return lanes::lane_offsets(lanes::bits(shifted), [](uint64_t w) { return ((w & 0x7FF) - 512) * 8; });
}

template <typename V>
inline LaReduced<V> la_reduce(V x, double split_index) {
  using lanes::as_value;
  using lanes::bits;
  const UWord<V> u = bits(x);
  const V mp = as_value<V>((u & kFractionMask) | 0x3F50000000000000ull);  // m 2^-10
  const V estimate = lanes::reciprocal_estimate_via_float(mp);
  const V shifted = estimate + kIntegerShifter;
  // 512 .. 1024, about 1024/m: the estimate rounded to an integer, the value
  // of shifted - 1.5*2^52 under the kernel's rounding (to nearest) with the
  // same flags, one step sooner.
  const V big_r = _mm_round_pd(estimate, _MM_FROUND_CUR_DIRECTION);
  const V mph = as_value<V>(bits(mp) & 0xFFFFFFFFFC000000ull);
  LaReduced<V> out;
  out.r = (mph * big_r - 1.0) + (mp - mph) * big_r;
  // The biased exponent less 1023 or 1022 (R above split_index: the
  // significand is below sqrt 2), formed as an integer and converted by the
  // shifter: R above split_index exactly when the shifted reciprocal's
  // pattern is above that of split_index shifted (both are R + 1.5*2^52), and
  // the comparison's all-ones lanes subtract the 1. The integer ops keep the
  // floating-point pipes free, and no floating-point comparison is made.
  const UWord<V> over = lanes::as_unsigned(lanes::as_signed(bits(shifted)) >
                                           lanes::as_signed(bits(split_index + kIntegerShifter)));
  out.e = as_value<V>((((u >> 52) & 0x7FF) + (bits(kIntegerShifter) - 1022u)) + over) - kIntegerShifter;
  out.offset = la_row_offset(shifted);
  return out;
}

// ---- Lane tests ----------------------------------------------------------------------------
// Lanes at least `smallest` (positive) and finite: a comparison result, so
// that a step combines its vectors before reading the lane mask. Decided on
// the encodings, which raise no invalid flag for a quiet NaN: x is in range
// when its pattern less that of `smallest`, taken as an unsigned number, is
// at most that of DBL_MAX less the same (negative numbers, infinities and
// NaNs lie above it, smaller positive numbers wrap around), and flipping the
// top bit (adding 2^63 - smallest) turns that unsigned test into the signed
// comparison the vector unit has.
inline I2 positive_normal(D2 x, double smallest) {
  constexpr uint64_t top = uint64_t{1} << 63;
  const uint64_t low = lanes::bits(smallest);
  const I2 shifted = lanes::as_signed(lanes::bits(x) + (top - low));
  return static_cast<int64_t>((lanes::bits(DBL_MAX) - low) + top + 1) > shifted;
}

// The lanes the low-accuracy vector formula does not cover (not a positive
// normal number), as a lane mask.
inline uint32_t la_special(D2 x) { return lanes::lane_mask(positive_normal(x, DBL_MIN)) ^ 3u; }

// ---- Kernel loops ------------------------------------------------------------------------
// Enhanced performance: no mode and no SSE register, so the caller's rounding
// and flushing apply; the x87 word is 53 bits, round to nearest, wherever the
// scalar path runs (and so wherever a report is made). Steps of positive
// normal arguments take the vector formula, any other step goes element by
// element through the scalar path.
// Nothing computes on the x87 unit, so the word is set before the first
// element of the scalar path, not on entry: a call whose elements all take
// the vector formula loads no x87 word at all (each load waits for the
// floating-point work in flight, which costs a short call more than its
// arithmetic). The word is restored on return as the prologue would.
template <typename Formula, typename Callout>
inline void ep_kernel(int32_t n, const double* a, double* r, Formula&& formula, Callout&& callout) {
  x87_on_demand::kernel_call<kX87Precision53>(n, [&](auto& x87) {
    const auto piece = [&](int32_t i) {
      x87_on_demand::need(x87);
      int32_t status;
      callout(i, a, r, &status);
    };
    exp_walks::routed_walk<D2>(
        n, a, r, [](D2 x) { return positive_normal(x, kEpSmallest); }, formula, piece);
  });
}

// High accuracy, under the thread's mode: as above, with the one-element
// routine for any step that is not all positive normal numbers.
template <typename Formula, typename Piece>
inline void ha_kernel(int32_t n, const double* a, double* r, Formula&& formula, Piece&& piece) {
  kernel_call<Settings::kMode>(n, [&] {
    const auto element = [&](int32_t i) { piece(i, a, r); };
    exp_walks::routed_walk<D2>(
        n, a, r, [](D2 x) { return positive_normal(x, DBL_MIN); }, formula, element);
  });
}

// Low accuracy, under the thread's mode: the flagged lanes of a block go to
// the accurate scalar routine; the last partial vector is padded with `pad`;
// a unit of special elements only raises no flag from the vector formula.
template <typename Formula, typename Callout>
inline void la_kernel(int32_t n, const double* a, double* r, double pad, Formula&& formula,
                      Callout&& callout, const char* name) {
  exp_walks::lanewise_kernel_mask_first<D2, exp_walks::AllFlagged::kSkipFormula>(
      n, a, r, formula, [](D2 x) { return la_special(x); }, callout, name, pad);
}

}  // namespace qor_vm::log_parts
