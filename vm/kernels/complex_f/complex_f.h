// What the complex-float kernels share: bit tests on float parts, the
// underflow signal of the narrowing scalar paths, the walk over the
// extended-precision routines, and the shuffles between interleaved
// elements and vectors of real and imaginary parts.
#pragma once

#include <emmintrin.h>
#include <pmmintrin.h>
#include <smmintrin.h>

#include <cstdint>

#include "qor_vm.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/walk.h"
#include "vm/xprec/xprec.h"

namespace qor_vm::complex_f {

using namespace qor_vm::lanes;

// ---- Parts of a float --------------------------------------------------------------
inline constexpr uint32_t kMagnitudeMask = 0x7FFFFFFFu;
inline constexpr uint32_t kExponentMask = 0x7F800000u;
inline constexpr uint32_t kFractionMask = 0x007FFFFFu;

inline bool is_infinite(float x) { return (bits(x) & kMagnitudeMask) == kExponentMask; }
inline bool exponent_all_ones(float x) { return (bits(x) & kExponentMask) == kExponentMask; }
// Finite and not a zero; subnormals count as nonzero.
inline bool finite_nonzero(float x) { return !exponent_all_ones(x) && (bits(x) & kMagnitudeMask) != 0; }
inline bool is_subnormal(float x) { return (bits(x) & kExponentMask) == 0 && (bits(x) & kFractionMask) != 0; }
inline bool has_infinite_part(ComplexFloat z) { return is_infinite(z.re) || is_infinite(z.im); }

// ---- One element as a lane --------------------------------------------------------------
// The float forms of the lane helpers, so that a formula written over its
// lane type reads the same for one element (float, bool masks) and for four
// (F4, I4 masks).
using lanes::magnitude;
using lanes::or_sign;
using lanes::pick;
using lanes::sign_of;
inline float magnitude(float x) { return from_bits(bits(x) & kMagnitudeMask); }
inline uint32_t sign_of(float x) { return bits(x) & 0x80000000u; }
inline float or_sign(float x, uint32_t sign) { return from_bits(bits(x) | sign); }
inline float pick(bool m, float a, float b) { return m ? a : b; }
inline bool is_set(uint32_t sign) { return sign != 0; }
inline I4 is_set(U4 sign) { return as_signed(sign) != 0; }

// ---- Underflow signal --------------------------------------------------------------
// The smallest normal float squared, in float: raises underflow and inexact
// (or traps where the caller unmasked underflow). Volatile on both sides so
// that the product is neither folded nor dropped.
inline volatile float g_smallest_normal = 0x1p-126f;
inline volatile float g_underflow_sink;
inline void signal_underflow() { g_underflow_sink = g_smallest_normal * g_smallest_normal; }

// A ComplexDouble rounded to float part by part (under the MXCSR in force),
// with the underflow signal when a part comes out subnormal.
inline ComplexFloat narrow_element(const ComplexDouble& w) {
  const ComplexFloat out{static_cast<float>(w.re), static_cast<float>(w.im)};
  if (is_subnormal(out.re) || is_subnormal(out.im)) signal_underflow();
  return out;
}
inline ComplexDouble widen_element(ComplexFloat z) { return {static_cast<double>(z.re), static_cast<double>(z.im)}; }

// ---- Interleaved elements ------------------------------------------------------------
// Four elements (two vectors of interleaved pairs) as their real parts and
// their imaginary parts, and back.
inline void split_parts(F4 v0, F4 v1, F4& re, F4& im) {
  re = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
  im = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
}
inline void join_parts(F4 re, F4 im, F4& v0, F4& v1) {
  v0 = _mm_unpacklo_ps(re, im);
  v1 = _mm_unpackhi_ps(re, im);
}
inline F4 load_pairs(const ComplexFloat* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
inline void store_pairs(ComplexFloat* p, F4 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
// The real and imaginary parts of four elements as two vectors, loaded from
// and stored as two vectors of pairs.
struct Parts4 {
  F4 re, im;
};
inline Parts4 load4(const ComplexFloat* p) {
  Parts4 v;
  split_parts(load_pairs(p), load_pairs(p + 2), v.re, v.im);
  return v;
}
inline void store4(ComplexFloat* p, Parts4 v) {
  F4 v0, v1;
  join_parts(v.re, v.im, v0, v1);
  store_pairs(p, v0);
  store_pairs(p + 2, v1);
}

// Element mask of a vector of two interleaved elements whose parts were
// tested (all ones where the test holds): bit k set when either part of
// element k passed.
inline uint32_t pair_mask(I4 part_test) {
  const uint32_t m = lane_mask(part_test);
  return ((m | (m >> 1)) & 1u) | (((m >> 2) | (m >> 3)) & 1u) << 1;
}

// ---- The band of the high-accuracy argument ---------------------------------------------
// The parts the Arg and Ln kernels' high-accuracy argument formula takes: a
// part below 2^-125 or from 2^123 on (zeros, subnormals, infinities and NaNs
// included) is outside; under flush-to-zero (Flush) so is a part below
// 2^-100, whose products with the interval bounds would be flushed, and an
// element whose |y| lies 2^100 or more below |x| (flush_ratio), whose
// quotient's tail would be.
inline constexpr uint32_t kArgFlushLow = 0x0D800000u;  // 2^-100
template <bool Flush>
inline constexpr uint32_t kArgBandMove = Flush ? kArgFlushLow + 0x80000000u : 0x81000000u;
template <bool Flush>
inline constexpr int32_t kArgBandFrom =
    static_cast<int32_t>(Flush ? 0x7D000000u - kArgFlushLow - 0x80000000u : 0xFC000000u);

template <bool Flush = false>
inline I4 outside_arg_band(F4 v) {
  return as_signed((bits(v) & kMagnitudeMask) - kArgBandMove<Flush>) >= kArgBandFrom<Flush>;
}
template <bool Flush = false>
inline bool outside_arg_band(float v) {
  return static_cast<int32_t>((bits(v) & kMagnitudeMask) - kArgBandMove<Flush>) >= kArgBandFrom<Flush>;
}

// |y| 2^100 or more below |x|, by the encodings of the magnitudes (both
// finite where it is asked, so their difference fits a signed word).
inline constexpr int32_t kArgFlushRatio = 100 << 23;
inline I4 flush_ratio(F4 x, F4 y) {
  return as_signed(bits(x) & kMagnitudeMask) - as_signed(bits(y) & kMagnitudeMask) >= kArgFlushRatio;
}
inline bool flush_ratio(float x, float y) {
  return static_cast<int32_t>(bits(x) & kMagnitudeMask) - static_cast<int32_t>(bits(y) & kMagnitudeMask) >=
         kArgFlushRatio;
}

// ---- The extended-precision wrappers ---------------------------------------------------
using UnaryRoutine = ComplexDouble* (*)(ComplexDouble*, const ComplexDouble*);

// One element at a time under 64-bit x87 precision: widened, computed by the
// routine, narrowed (with the underflow signal), stored. A reporting wrapper
// (name not null) reports status 3 for an element whose input parts were all
// finite and nonzero and whose stored result has an infinite part, with a
// and a2 as its argument arrays. The SSE register stays as the caller has
// it. compute(i, check) returns the routine's result for element i and sets
// check when the element's input parts allow a report.
template <typename Compute>
inline void run_wrapper(int32_t n, const ComplexFloat* a, const ComplexFloat* a2, ComplexFloat* r,
                        const char* name, Compute&& compute) {
  kernel_call<Settings::kX87, EmptyCall::kAfterSettings, kX87Precision64>(n, [&] {
    loops::walk<loops::Elements>(n, [&](loops::Unit<1> unit) {
      const int32_t i = unit.begin;
      bool check = false;
      const ComplexDouble w = compute(i, check);
      r[i] = narrow_element(w);
      if (name != nullptr && check && has_infinite_part(r[i]))
        qor_zam_kernel_cReportError(ZAM_STATUS_OVERFLOW, i, a, a2, r, r, name);
    });
  });
}

template <UnaryRoutine routine>
inline void wrap_unary(int32_t n, const ComplexFloat* a, ComplexFloat* r, const char* name) {
  run_wrapper(n, a, a, r, name, [&](int32_t i, bool& check) {
    const ComplexFloat x = a[i];
    check = finite_nonzero(x.re) && finite_nonzero(x.im);
    const ComplexDouble z = widen_element(x);
    ComplexDouble w;
    routine(&w, &z);
    return w;
  });
}

}  // namespace qor_vm::complex_f
