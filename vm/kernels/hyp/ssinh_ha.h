// The float hyperbolic sine's high-accuracy kernel body, for ssinh.cpp and
// ssinh_ha.cpp: each compiles it under its own flags, the short calls with
// the scheduling pass before register allocation (ssinh.cpp), the long ones
// without it (ssinh_ha.cpp), where that pass lengthens the live ranges of
// the four vectors of a block of sixteen until values spill and the loop is
// slower with it. Internal to each includer, so that neither takes the
// other's copy.
#pragma once

#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/take_back.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/hyp/cosh_sinh_fits.h"
#include "vm/kernels/hyp/ssinh_constants.h"

extern "C" int32_t qor_zam_kernel_sSinh_callout(const float* x, float* result);

namespace qor_vm::ssinh {
// From this many elements on, the high-accuracy kernel runs the copy of
// ssinh_ha.cpp.
constexpr int32_t kHighLongFrom = 32;
// run_high as ssinh_ha.cpp compiles it.
void run_high_long(int32_t n, const float* a, float* r);
}  // namespace qor_vm::ssinh

namespace {

using namespace qor_vm::lanes;
using qor_vm::ssinh::k;

QOR_ALWAYS_INLINE F4 ha_formula(F4 x) {
  const F4 a = magnitude(x);
  const F4 t = a * k.ha_k + k.shifter;
  const F4 big_n = t - k.shifter;
  const U4 n = bits(t) ^ bits(k.shifter);
  // Segment n up to 255, beyond it 240 + (n mod 16) (the last sixteen
  // repeated): the smaller of n and 240 + (n mod 16), for every n up to
  // 2^28 + 255 (larger n come only from flagged lanes, whose results the
  // scalar routine gives; the segment stays below 256 for them too).
  const U4 segment = reinterpret_cast<U4>(
      _mm_min_epu32(reinterpret_cast<__m128i>(n), reinterpret_cast<__m128i>((n & 15u) | 240u)));
  const F4 r = (a - big_n * k.ha_ln2_hi) - big_n * k.ha_ln2_lo;
  // The four segments' rows of four floats, from byte offsets formed in one
  // vector shift and read out two at a time, then transposed into fields.
  const __m128i offset = _mm_slli_epi32(reinterpret_cast<__m128i>(segment), 4);
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offset));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(offset, 1));
  const char* base = reinterpret_cast<const char*>(qor_vm::hyp_tables::sinh_s_ha_pieces);
  __m128 t0 = _mm_load_ps(reinterpret_cast<const float*>(base + static_cast<uint32_t>(low)));
  __m128 t1 = _mm_load_ps(reinterpret_cast<const float*>(base + (low >> 32)));
  __m128 t2 = _mm_load_ps(reinterpret_cast<const float*>(base + static_cast<uint32_t>(high)));
  __m128 t3 = _mm_load_ps(reinterpret_cast<const float*>(base + (high >> 32)));
  _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
  const F4 p = ((t3 * r + t2) * r + t1) * r + t0;
  const F4 v = pick(as_signed(segment) < 32, p + a, p + (t2 + t2));
  return or_sign(from_bits(bits(v) + ((n - segment) << 19)), sign_of(x));
}

// The constants of ha_formula in every lane, for ha_block: read through an
// address the compiler cannot follow, each is the memory operand of the
// instruction that uses it, and the registers go to the values of the
// block's vectors instead of constants held through the loop and their
// copies on the stack.
struct HaVectors {
  Splat<uint32_t> magnitude, sign, low_four, last_sixteen, linear_segments;
  Splat<float> k, shifter, ln2_hi, ln2_lo;
};
constexpr HaVectors kHaVectors{splat(~kSignBit32),   splat(kSignBit32), splat(15u),
                               splat(240u),          splat(32u),        splat(k.ha_k),
                               splat(k.shifter),     splat(k.ha_ln2_hi), splat(k.ha_ln2_lo)};

// ha_formula on the N vectors of a block (the same arithmetic in every
// lane), written step by step across the vectors, the order in which the
// scheduler interleaves their chains: the reduction and the segments' byte
// offsets (held in general registers), then each vector's table reads,
// polynomial and result, so that the rows of only one vector are live at a
// time. The loops over the vectors are unrolled: a block of 32 then keeps
// its values in registers and named stack slots instead of arrays walked by
// a counted loop, whose index and stack reads held back the interleaving of
// the eight vectors' chains.
template <int N>
QOR_ALWAYS_INLINE void ha_block(const F4 (&x)[N], F4 (&y)[N]) {
  const HaVectors* c = opaque(&kHaVectors);
  F4 a[N], t[N], r[N];
  U4 n[N], segment[N];
  uint64_t low[N], high[N];
#pragma GCC unroll 8
  for (int v = 0; v < N; ++v) {
    a[v] = from_bits(bits(x[v]) & operand(c->magnitude));
    t[v] = a[v] * operand(c->k) + operand(c->shifter);
  }
#pragma GCC unroll 8
  for (int v = 0; v < N; ++v) {
    const F4 big_n = t[v] - operand(c->shifter);
    n[v] = bits(t[v]) ^ bits(operand(c->shifter));
    segment[v] = reinterpret_cast<U4>(_mm_min_epu32(
        reinterpret_cast<__m128i>(n[v]),
        reinterpret_cast<__m128i>((n[v] & operand(c->low_four)) | operand(c->last_sixteen))));
    const __m128i offset = _mm_slli_epi32(reinterpret_cast<__m128i>(segment[v]), 4);
    low[v] = static_cast<uint64_t>(_mm_cvtsi128_si64(offset));
    high[v] = static_cast<uint64_t>(_mm_extract_epi64(offset, 1));
    r[v] = (a[v] - big_n * operand(c->ln2_hi)) - big_n * operand(c->ln2_lo);
  }
  const char* base = reinterpret_cast<const char*>(qor_vm::hyp_tables::sinh_s_ha_pieces);
#pragma GCC unroll 8
  for (int v = 0; v < N; ++v) {
    __m128 w0 = _mm_load_ps(reinterpret_cast<const float*>(base + static_cast<uint32_t>(low[v])));
    __m128 w1 = _mm_load_ps(reinterpret_cast<const float*>(base + (low[v] >> 32)));
    __m128 w2 = _mm_load_ps(reinterpret_cast<const float*>(base + static_cast<uint32_t>(high[v])));
    __m128 w3 = _mm_load_ps(reinterpret_cast<const float*>(base + (high[v] >> 32)));
    _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
    const F4 p = ((w3 * r[v] + w2) * r[v] + w1) * r[v] + w0;
    const F4 w = pick(as_signed(segment[v]) < as_signed(operand(c->linear_segments)), p + a[v], p + (w2 + w2));
    y[v] = from_bits((bits(w) + ((n[v] - segment[v]) << 19)) | (bits(x[v]) & operand(c->sign)));
  }
}

QOR_ALWAYS_INLINE uint32_t ha_flags(F4 x) { return lane_mask(as_signed(bits(magnitude(x))) > k.ha_bound); }

// The high-accuracy walk: the shape of the other kernels' walk with steps
// of eight (run<8> in ssinh.cpp), with each whole unit of sixteen or eight
// tested once (the largest magnitude against the bound) before anything is
// computed; a unit without a flagged lane is computed and stored with
// nothing else kept, any other unit goes through that walk's unit body
// unchanged (absent lanes 0, which the formula takes exactly).
// (ssinh_ha.cpp walks with its own run_high_wide, whose units are these.)
[[maybe_unused]] void run_high(int32_t n, const float* a, float* r) {
  namespace loops = qor_vm::loops;
  const auto settle = qor_vm::settle::through_reporter(qor_zam_kernel_sSinh_callout, a, r, qor_vm::names::sSinh);
  loops::walk<loops::HeadToBoundary<4>, loops::Blocks<16>, loops::Blocks<8>, loops::Blocks<4>, loops::Rest<4>>(
      n, a, [&](auto unit) {
        constexpr int32_t kMax = decltype(unit)::max;
        if constexpr (kMax == 16 || kMax == 8) {
          constexpr int kVectors = kMax / 4;
          const float* p = a + unit.begin;
          F4 x[kVectors];
          for (int v = 0; v < kVectors; ++v) x[v] = _mm_loadu_ps(p + 4 * v);
          U4 largest = bits(magnitude(x[0]));
          for (int v = 1; v < kVectors; ++v)
            largest = reinterpret_cast<U4>(_mm_max_epu32(reinterpret_cast<__m128i>(largest),
                                                         reinterpret_cast<__m128i>(bits(magnitude(x[v])))));
          if (__builtin_expect(lane_mask(as_signed(largest) > k.ha_bound) == 0, 1)) {
            float* q = r + unit.begin;
            F4 y[kVectors];
            ha_block(x, y);
            for (int v = 0; v < kVectors; ++v) _mm_storeu_ps(q + 4 * v, y[v]);
            return;
          }
        }
        loops::lanewise_discarding<F4, true>(unit, a, r, QOR_LANES_FN(ha_formula), QOR_LANES_FN(ha_flags), settle,
                                           loops::Fill::kPad, 0.0f);
      });
}

}  // namespace
