// Float hyperbolic sine r[i] = sinh(a[i]), in float arithmetic; every kernel
// computes on |x| and ORs the sign of x back in.
//
//   low accuracy and enhanced performance: no table; |x| = N ln2 + r with
//     2^N/2 and 2^-N/2 on the exponent field of 0.5, sinh = sinh(N) (1 +
//     even(r)) + cosh(N) odd(r) with longer (low accuracy) or coarse
//     (enhanced performance) polynomials; steps of sixteen;
//   high accuracy: 256 cubic pieces about k ln2/16 (for k < 32 the linear
//     term |x| added on its own), the last sixteen repeated with a power of
//     two beyond piece 255; steps of eight.
// Aligned frame; large magnitudes, infinities and NaNs go to the scalar
// routine, the double one on the widened argument, which reports overflow.
// Under flush-to-zero the enhanced-performance kernel takes the normal |x|
// below 2^-100 as their results (its polynomial would fall below the normal
// range just above 2^-126).
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/encodings.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/hyp/cosh_sinh_fits.h"
#include "vm/kernels/hyp/cosh_sinh_scalar.h"
#include "vm/kernels/hyp/float_cosh_sinh_declarations.h"
#include "vm/kernels/hyp/walks.h"

namespace {

using namespace qor_vm::lanes;

// ---- Constants ----------------------------------------------------------------------
struct Constants {
  float shifter;
  float inv_ln2, ln2_hi, ln2_lo;
  float la_o3, la_o5, la_e4, la_e6;  // and 1/2
  float ep_s1, ep_s3, ep_c2, ep_c4;
  float ha_k, ha_ln2_hi, ha_ln2_lo;
  int32_t la_ep_bound;  // 87.33653259277344: flagged above it
  int32_t ha_bound;     // 88.701171875: flagged above it
};
constexpr Constants k{
    .shifter = 12582912.0f,
    .inv_ln2 = 1.4426950216293335f,
    .ln2_hi = 0.693145751953125f,
    .ln2_lo = 1.428606765330187e-06f,
    .la_o3 = 0.16666541993618011f,
    .la_o5 = 0.008366675116121769f,
    .la_e4 = 0.04166645556688309f,
    .la_e6 = 0.0013935755705460906f,
    .ep_s1 = 0.9999356865882874f,
    .ep_s3 = 0.16875144839286804f,
    .ep_c2 = 0.49996325373649597f,
    .ep_c4 = 0.04214819148182869f,
    .ha_k = 23.083120346069336f,
    .ha_ln2_hi = 0.0433197021484375f,
    .ha_ln2_lo = 1.9966364561696537e-06f,
    .la_ep_bound = 0x42AEAC4E,
    .ha_bound = 0x42B16700,
};

constexpr uint32_t kHalf = 0x3F000000u;

}  // namespace

// ---- The scalar routine ----------------------------------------------------------------------------
// The double routine on the widened argument, with the float overflow bound
// and the float form of the double-double step.
extern "C" int32_t qor_zam_kernel_sSinh_callout(const float* x, float* result) {
  if ((bits(*x) & 0x7F800000u) == 0x7F800000u) {
    *result = *x + *x;
    return 0;
  }
  double value;
  const int32_t status = qor_vm::hyp::sinh_scalar<true>(*x, qor_vm::hyp::ks.float_overflow, value);
  *result = static_cast<float>(value);
  return status;
}

namespace {

// ---- Low accuracy and enhanced performance ----------------------------------------------------
struct Reduced {
  F4 r, sinh_n, cosh_n;
};
QOR_ALWAYS_INLINE Reduced reduce(F4 a) {
  const F4 t = a * k.inv_ln2 + k.shifter;
  const F4 n = t - k.shifter;
  const U4 p = bits(t) << 23;
  const F4 plus = from_bits(kHalf + p), minus = from_bits(kHalf - p);
  return {(a - n * k.ln2_hi) - n * k.ln2_lo, plus - minus, plus + minus};
}

QOR_ALWAYS_INLINE F4 la_formula(F4 x) {
  const Reduced p = reduce(magnitude(x));
  const F4 r2 = p.r * p.r;
  const F4 sn = ((k.la_o5 * r2 + k.la_o3) * r2) * p.r + p.r;
  const F4 ch = ((k.la_e6 * r2 + k.la_e4) * r2 + 0.5f) * r2;
  return or_sign((p.cosh_n * sn + ch * p.sinh_n) + p.sinh_n, sign_of(x));
}

QOR_ALWAYS_INLINE F4 ep_formula(F4 x) {
  const Reduced p = reduce(magnitude(x));
  const F4 r2 = p.r * p.r;
  const F4 u = (k.ep_s3 * r2 + k.ep_s1) * p.cosh_n;
  const F4 v = ((k.ep_c4 * r2 + k.ep_c2) * p.sinh_n) * p.r;
  return or_sign(p.r * (v + u) + p.sinh_n, sign_of(x));
}

// Under flush-to-zero the result r (v + u) of a normal |x| just above
// 2^-126 falls below the normal range (ep_s1 is a little under 1) and would
// be flushed; sinh(x) rounds to x there.
QOR_ALWAYS_INLINE F4 ep_formula_flush(F4 x) { return tiny_normals_as_results(x, ep_formula(x)); }

// ---- High accuracy -------------------------------------------------------------------------------
QOR_ALWAYS_INLINE F4 ha_formula(F4 x) {
  const F4 a = magnitude(x);
  const F4 t = a * k.ha_k + k.shifter;
  const F4 big_n = t - k.shifter;
  const U4 n = bits(t) ^ bits(k.shifter);
  // Piece n up to 255, beyond it 240 + (n mod 16) (the last sixteen
  // repeated): the smaller of n and 240 + (n mod 16), for every n up to
  // 2^28 + 255 (larger n come only from flagged lanes, whose results the
  // scalar routine gives; the piece stays below 256 for them too).
  const U4 piece = reinterpret_cast<U4>(
      _mm_min_epu32(reinterpret_cast<__m128i>(n), reinterpret_cast<__m128i>((n & 15u) | 240u)));
  const F4 r = (a - big_n * k.ha_ln2_hi) - big_n * k.ha_ln2_lo;
  // The four pieces' rows of four floats, from byte offsets formed in one
  // vector shift and read out two at a time, then transposed into fields.
  const __m128i offset = _mm_slli_epi32(reinterpret_cast<__m128i>(piece), 4);
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offset));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(offset, 1));
  const char* base = reinterpret_cast<const char*>(qor_vm::hyp_tables::sinh_s_ha_pieces);
  __m128 t0 = _mm_load_ps(reinterpret_cast<const float*>(base + static_cast<uint32_t>(low)));
  __m128 t1 = _mm_load_ps(reinterpret_cast<const float*>(base + (low >> 32)));
  __m128 t2 = _mm_load_ps(reinterpret_cast<const float*>(base + static_cast<uint32_t>(high)));
  __m128 t3 = _mm_load_ps(reinterpret_cast<const float*>(base + (high >> 32)));
  _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
  const F4 p = ((t3 * r + t2) * r + t1) * r + t0;
  const F4 v = pick(as_signed(piece) < 32, p + a, p + (t2 + t2));
  return or_sign(from_bits(bits(v) + ((n - piece) << 19)), sign_of(x));
}

// The constants of ha_formula in every lane, for ha_block: read through an
// address the compiler cannot follow, each is the memory operand of the
// instruction that uses it, and the registers go to the values of the
// block's vectors instead of constants held through the loop and their
// copies on the stack.
struct HaVectors {
  Splat<uint32_t> magnitude, sign, low_four, last_sixteen, linear_pieces;
  Splat<float> k, shifter, ln2_hi, ln2_lo;
};
constexpr HaVectors kHaVectors{splat(~kSignBit32),   splat(kSignBit32), splat(15u),
                               splat(240u),          splat(32u),        splat(k.ha_k),
                               splat(k.shifter),     splat(k.ha_ln2_hi), splat(k.ha_ln2_lo)};

// ha_formula on the N vectors of a block (the same arithmetic in every
// lane), written step by step across the vectors, the order in which the
// scheduler interleaves their chains: the reduction and the pieces' byte
// offsets (held in general registers), then each vector's table reads,
// polynomial and result, so that the rows of only one vector are live at a
// time.
template <int N>
QOR_ALWAYS_INLINE void ha_block(const F4 (&x)[N], F4 (&y)[N]) {
  const HaVectors* c = opaque(&kHaVectors);
  F4 a[N], t[N], r[N];
  U4 n[N], piece[N];
  uint64_t low[N], high[N];
  for (int v = 0; v < N; ++v) {
    a[v] = from_bits(bits(x[v]) & operand(c->magnitude));
    t[v] = a[v] * operand(c->k) + operand(c->shifter);
  }
  for (int v = 0; v < N; ++v) {
    const F4 big_n = t[v] - operand(c->shifter);
    n[v] = bits(t[v]) ^ bits(operand(c->shifter));
    piece[v] = reinterpret_cast<U4>(_mm_min_epu32(
        reinterpret_cast<__m128i>(n[v]),
        reinterpret_cast<__m128i>((n[v] & operand(c->low_four)) | operand(c->last_sixteen))));
    const __m128i offset = _mm_slli_epi32(reinterpret_cast<__m128i>(piece[v]), 4);
    low[v] = static_cast<uint64_t>(_mm_cvtsi128_si64(offset));
    high[v] = static_cast<uint64_t>(_mm_extract_epi64(offset, 1));
    r[v] = (a[v] - big_n * operand(c->ln2_hi)) - big_n * operand(c->ln2_lo);
  }
  const char* base = reinterpret_cast<const char*>(qor_vm::hyp_tables::sinh_s_ha_pieces);
  for (int v = 0; v < N; ++v) {
    __m128 w0 = _mm_load_ps(reinterpret_cast<const float*>(base + static_cast<uint32_t>(low[v])));
    __m128 w1 = _mm_load_ps(reinterpret_cast<const float*>(base + (low[v] >> 32)));
    __m128 w2 = _mm_load_ps(reinterpret_cast<const float*>(base + static_cast<uint32_t>(high[v])));
    __m128 w3 = _mm_load_ps(reinterpret_cast<const float*>(base + (high[v] >> 32)));
    _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
    const F4 p = ((w3 * r[v] + w2) * r[v] + w1) * r[v] + w0;
    const F4 w = pick(as_signed(piece[v]) < as_signed(operand(c->linear_pieces)), p + a[v], p + (w2 + w2));
    y[v] = from_bits((bits(w) + ((n[v] - piece[v]) << 19)) | (bits(x[v]) & operand(c->sign)));
  }
}

QOR_ALWAYS_INLINE uint32_t la_ep_flags(F4 x) { return lane_mask(as_signed(bits(magnitude(x))) > k.la_ep_bound); }
QOR_ALWAYS_INLINE uint32_t ha_flags(F4 x) { return lane_mask(as_signed(bits(magnitude(x))) > k.ha_bound); }

template <int32_t Step, typename Formula, typename Flags>
void run(int32_t n, const float* a, float* r, Formula formula, Flags flags) {
  qor_vm::hyp::reported_walk<F4, Step>(n, a, r, formula, flags, qor_zam_kernel_sSinh_callout, qor_vm::names::sSinh);
}

// The high-accuracy walk: the shape of run<8>, with each whole unit of
// sixteen or eight tested once (the largest magnitude against the bound)
// before anything is computed; a unit without a flagged lane is computed
// and stored with nothing else kept, any other unit goes through run's unit
// body unchanged (absent lanes 0, which the formula takes exactly).
void run_high(int32_t n, const float* a, float* r) {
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

// ---- Kernels -----------------------------------------------------------------------------------
extern "C" void qor_zam_kernel_sSinh_LA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(
      n, [&] { run<16>(n, a, r, QOR_LANES_FN(la_formula), QOR_LANES_FN(la_ep_flags)); });
}

extern "C" void qor_zam_kernel_sSinh_HA(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(
      n, [&] { run_high(n, a, r); });
}

extern "C" void qor_zam_kernel_sSinh_EP(int32_t n, const float* a, float* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      run<16>(n, a, r, QOR_LANES_FN(ep_formula_flush), QOR_LANES_FN(la_ep_flags));
    else
      run<16>(n, a, r, QOR_LANES_FN(ep_formula), QOR_LANES_FN(la_ep_flags));
  });
}

// ---- Accuracy ----------------------------------------------------------------------
// The error bound of each slot in ulps: the largest error over every float
// argument and the hard cases, rounded up.
namespace {
using namespace qor_vm::accuracy;
constexpr Bound kBounds[] = {{kLA, 2.03}, {kHA, 0.71}, {kEP, 1080}};
// The shared polynomials and the high-accuracy cubics, whose row the
// generator writes beside them.
constexpr Fit kFits[] = {qor_vm::hyp::kFloatCoshSinhFits[0], qor_vm::hyp::kFloatCoshSinhFits[1],
                         qor_vm::hyp::kFloatCoshSinhFits[2], qor_vm::hyp::kFloatCoshSinhFits[3],
                         qor_vm::hyp::kFloatCoshSinhFits[4], qor_vm::hyp_tables::sinh_s_ha_fits[0]};
}  // namespace
QOR_VM_ACCURACY(s, Sinh, kBounds, {}, qor_vm::hyp::kFloatCoshSinhSweeps, kFits)

QOR_VM_FAMILY(s, Sinh, UNARY, qor_zam_kernel_sSinh_LA, qor_zam_kernel_sSinh_HA, qor_zam_kernel_sSinh_EP, 6.33f, 9.56f,
              5.17f)
