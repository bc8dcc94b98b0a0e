// Float error function r[i] = erf(a[i]) in float arithmetic; no argument is
// special and nothing is reported.
//
// |x| is clamped to 3.9296875 and rounded to a grid point x_j; the table gives
// erf(x_j) and the derivative (2/sqrt(pi)) e^(-x_j^2), and a short series in
// d = |x| - x_j corrects the value; the sign of x is put back.
//   enhanced performance: first order on the 1/128 grid;
//   low accuracy: third order (without the x_j^2 d^3 term) on the same grid;
//   high accuracy: full third order on the 1/256 grid, erf(x_j) packed to
//     about 30 bits and applied as head and tail; a NaN comes back with its
//     sign cleared.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstddef>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/serf_ha_rows.h"
#include "vm/kernels/special/serf_tables.h"
#include "vm/kernels/special/special_lanes.h"

namespace {

using namespace qor_vm::special;
namespace tables = qor_vm::special_tables;

struct SErfConstants {
  float clamp;       // 3.9296875
  float grid128;     // 65536: c + 65536 rounds c to a multiple of 1/128
  float grid256;     // 32768: to a multiple of 1/256
  float la_tiny;     // 2^-32
  float ha_tiny;     // 2^-48
  float node0;       // 3.5/256: below it the high-accuracy node is 0
  float unpack;      // 2^120
  float scale_down;  // 2^-6
  // The series in d = |x| - x_j, |d| at most half a grid step (1/256 low
  // accuracy, 1/512 high accuracy; d = |x| below the high-accuracy node 0).
  // Low accuracy: erf(x_j) + D_j (d - x_j d^2 + la_z d^3), la_z fitted near
  // -1/3 (the (2/3) x_j^2 d^3 term is left out).
  float la_z;
  // High accuracy: the terms of (2/sqrt(pi)) e^(-x_j^2) (d - x_j d^2 - d^3/3
  // + (2/3) x_j^2 d^3) beyond d, with w = x_j d: fitted values near
  // -(2/sqrt(pi))/3 (ha_z), 2/sqrt(pi) - 1 (ha_1), (2/3)(2/sqrt(pi)) (ha_w2)
  // and -2/sqrt(pi) (ha_w).
  float ha_z, ha_1, ha_w2, ha_w;
};

constexpr SErfConstants k{
    .clamp = 3.9296875f,
    .grid128 = 65536.0f,
    .grid256 = 32768.0f,
    .la_tiny = 0x1p-32f,
    .ha_tiny = 0x1p-48f,
    .node0 = 0.013671875f,
    .unpack = 0x1p120f,
    .scale_down = 0x1p-6f,
    .la_z = -0.33333486318588257f,
    .ha_z = -0.37612682580947876f,
    .ha_1 = 0.12837916612625122f,
    .ha_w2 = 0.7522529363632202f,
    .ha_w = -1.1283793449401855f,
};

constexpr uint32_t kSign = 0x80000000u;
constexpr uint32_t kAbs = 0x7FFFFFFFu;
constexpr uint32_t kInfinity = 0x7F800000u;

// NaN arguments. The formulas clamp |x| and carry a NaN argument through to
// the result in place of a value v <= |x|, which the minimum of v and |x|
// does, but minps raises the invalid flag for a quiet NaN. The kernels ask
// first whether any lane of a unit holds a NaN (nan_tested_kernel): if none
// does, the value is v itself and the clamp a plain minimum; otherwise
// (Quiet) the clamp is taken on the encodings (integer order is float order
// for non-negative floats, and a NaN's encoding lies above the bound's) and
// the NaN lanes get |x| by a blend. Both give the same bits on every lane.
// The quiet form reads x through a register barrier, so that the compiler
// does not share |x| between the two forms by computing it before the test
// (which holds every vector's |x| across it and spills them).
template <bool Quiet, typename V>
[[gnu::always_inline]] inline V unshared(V x) {
  if constexpr (Quiet) asm("" : "+x"(x));
  return x;
}

template <bool Quiet>
inline F4 clamp_magnitude(F4 m, F4 c) {
  if constexpr (Quiet) {
    return reinterpret_cast<F4>(_mm_min_epi32(reinterpret_cast<__m128i>(m), reinterpret_cast<__m128i>(c)));
  } else {
    return min_sse(m, c);
  }
}

template <bool Quiet>
inline F4 or_nan_of(F4 v, F4 m) {
  if constexpr (Quiet) {
    const I4 nan = as_signed(bits(m)) > as_signed(every_lane(kInfinity));
    return _mm_blendv_ps(v, m, reinterpret_cast<F4>(nan));
  } else {
    return v;
  }
}

// The high-accuracy constants in every lane, built from k. A short call
// reads them through an unhoisted() pointer, once for the two vectors of a
// step: none is lifted out of the loop and spilled to the stack before the
// first element, which costs a long call nothing but a short one much. A
// long call lets the compiler hold them.
struct SErfLanes {
  U4 sign, abs, grid256_bits, packed_value, one_bits;
  F4 clamp, grid256, ha_tiny, node0, unpack, scale_down, ha_z, ha_1, ha_w2, ha_w;
};

constexpr SErfLanes lanes_of(const SErfConstants& c) {
  return {
      .sign = every_lane(kSign),
      .abs = every_lane(kAbs),
      .grid256_bits = every_lane(std::bit_cast<uint32_t>(c.grid256)),
      .packed_value = every_lane(0x03FFFFFFu),
      .one_bits = every_lane(0x3F800000u),
      .clamp = every_lane(c.clamp),
      .grid256 = every_lane(c.grid256),
      .ha_tiny = every_lane(c.ha_tiny),
      .node0 = every_lane(c.node0),
      .unpack = every_lane(c.unpack),
      .scale_down = every_lane(c.scale_down),
      .ha_z = every_lane(c.ha_z),
      .ha_1 = every_lane(c.ha_1),
      .ha_w2 = every_lane(c.ha_w2),
      .ha_w = every_lane(c.ha_w),
  };
}

alignas(16) constexpr SErfLanes kLanes = lanes_of(k);

// The rows (P, G) of the four lanes of u = c + 32768 for a long call, as
// 8-byte words addressed by the bits of u, which are 0x47000000 + j: the
// base is moved down by 8 0x47000000 bytes (address arithmetic modulo
// 2^64), so that no lane subtracts the bias or scales the index. (A short
// call keeps the index j: its code is faster so.)
[[gnu::always_inline]] inline void biased_columns(U4 u_bits, F4& P, F4& G) {
  const auto base = reinterpret_cast<uintptr_t>(tables::serf_nodes_ha) - 8 * uintptr_t{0x47000000u};
  const auto* rows = reinterpret_cast<const uint64_t*>(base);
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(reinterpret_cast<__m128i>(u_bits)));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(reinterpret_cast<__m128i>(u_bits), 1));
  const __m128 r01 =
      _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(rows + static_cast<uint32_t>(low))),
                   reinterpret_cast<const __m64*>(rows + (low >> 32)));
  const __m128 r23 =
      _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(rows + static_cast<uint32_t>(high))),
                   reinterpret_cast<const __m64*>(rows + (high >> 32)));
  P = _mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0));
  G = _mm_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1));
}

// The high-accuracy formula on two vectors without NaN lanes, written out
// instruction by instruction: the two chains side by side, each constant a
// memory operand of its use, every intermediate in a register (two times
// eight), so that nothing is copied to the stack and back. The arithmetic is
// that of high_formula, operation for operation, the sign put on at the end
// as there; the comparisons are the negated ones with the constant as memory
// operand (the same masks for the ordered values here). Each vector's front
// (through (ha_w2 w + ha_w) w + p) comes first, then the rows of both, then
// the backs. Registers, first vector / second: xmm4/5 the sign; xmm6/7 u,
// x_j, w, then v; xmm8/9 d; xmm10/11 q, p, then the second row pair;
// xmm12/13 masks, the first row pair, then G and g; xmm14/15 the packed
// values, then lo; the ya/yb operands the sum and the result; the operand
// registers x, |x|, cl and last the mask. Returns the lanes whose clamped
// |x| is above ha_tiny in both vectors.
// The offsets of the constants the instructions read:
static_assert(offsetof(SErfLanes, sign) == 0);
static_assert(offsetof(SErfLanes, abs) == 16);
static_assert(offsetof(SErfLanes, packed_value) == 48);
static_assert(offsetof(SErfLanes, one_bits) == 64);
static_assert(offsetof(SErfLanes, clamp) == 80);
static_assert(offsetof(SErfLanes, grid256) == 96);
static_assert(offsetof(SErfLanes, ha_tiny) == 112);
static_assert(offsetof(SErfLanes, node0) == 128);
static_assert(offsetof(SErfLanes, unpack) == 144);
static_assert(offsetof(SErfLanes, scale_down) == 160);
static_assert(offsetof(SErfLanes, ha_z) == 176);
static_assert(offsetof(SErfLanes, ha_1) == 192);
static_assert(offsetof(SErfLanes, ha_w2) == 208);
static_assert(offsetof(SErfLanes, ha_w) == 224);

[[gnu::always_inline]] inline U4 high_pair(F4& a, F4& b) {
  const auto base = reinterpret_cast<uintptr_t>(tables::serf_nodes_ha) - 8 * uintptr_t{0x47000000u};
  F4 ya, yb;
  uint64_t r1, r2, r3, r4, r5, r6, r7, r8;
  __asm__ inline(
      // s = x & sign, cl = min(|x|, clamp) (in the operand register)
      "movaps %[xa], %%xmm4\n\t"
      "movaps %[xb], %%xmm5\n\t"
      "andps 0(%[c]), %%xmm4\n\t"
      "andps 0(%[c]), %%xmm5\n\t"
      "andps 16(%[c]), %[xa]\n\t"
      "andps 16(%[c]), %[xb]\n\t"
      "minps 80(%[c]), %[xa]\n\t"
      "minps 80(%[c]), %[xb]\n\t"
      // u = cl + 32768, its bits to the general registers, x_j = u - 32768 (0 below node0), d = cl - x_j
      "movaps %[xa], %%xmm6\n\t"
      "movaps %[xb], %%xmm7\n\t"
      "addps 96(%[c]), %%xmm6\n\t"
      "addps 96(%[c]), %%xmm7\n\t"
      "movq %%xmm6, %[r1]\n\t"
      "movq %%xmm7, %[r5]\n\t"
      "pextrq $1, %%xmm6, %[r2]\n\t"
      "pextrq $1, %%xmm7, %[r6]\n\t"
      "subps 96(%[c]), %%xmm6\n\t"
      "subps 96(%[c]), %%xmm7\n\t"
      "movaps %[xa], %%xmm12\n\t"
      "movaps %[xb], %%xmm13\n\t"
      "cmpnltps 128(%[c]), %%xmm12\n\t"
      "cmpnltps 128(%[c]), %%xmm13\n\t"
      "andps %%xmm12, %%xmm6\n\t"
      "andps %%xmm13, %%xmm7\n\t"
      "movaps %[xa], %%xmm8\n\t"
      "movaps %[xb], %%xmm9\n\t"
      "subps %%xmm6, %%xmm8\n\t"
      "subps %%xmm7, %%xmm9\n\t"
      // the lanes above ha_tiny (the operand register from here on), q, w = x_j d,
      // p = q^2 ha_z + ha_1, (ha_w2 w + ha_w) w + p
      "cmpnleps 112(%[c]), %[xa]\n\t"
      "cmpnleps 112(%[c]), %[xb]\n\t"
      "movaps %%xmm8, %%xmm10\n\t"
      "movaps %%xmm9, %%xmm11\n\t"
      "andps %[xa], %%xmm10\n\t"
      "andps %[xb], %%xmm11\n\t"
      "mulps %%xmm8, %%xmm6\n\t"
      "mulps %%xmm9, %%xmm7\n\t"
      "mulps %%xmm10, %%xmm10\n\t"
      "mulps %%xmm11, %%xmm11\n\t"
      "mulps 176(%[c]), %%xmm10\n\t"
      "mulps 176(%[c]), %%xmm11\n\t"
      "addps 192(%[c]), %%xmm10\n\t"
      "addps 192(%[c]), %%xmm11\n\t"
      "movaps %%xmm6, %[ya]\n\t"
      "movaps %%xmm7, %[yb]\n\t"
      "mulps 208(%[c]), %[ya]\n\t"
      "mulps 208(%[c]), %[yb]\n\t"
      "addps 224(%[c]), %[ya]\n\t"
      "addps 224(%[c]), %[yb]\n\t"
      "mulps %%xmm6, %[ya]\n\t"
      "mulps %%xmm7, %[yb]\n\t"
      "addps %%xmm10, %[ya]\n\t"
      "addps %%xmm11, %[yb]\n\t"
      // the rows (packed value, G) of the four lanes, read at the bits of u
      "mov %k[r1], %k[r3]\n\t"
      "mov %k[r5], %k[r7]\n\t"
      "shr $32, %[r1]\n\t"
      "shr $32, %[r5]\n\t"
      "mov %k[r2], %k[r4]\n\t"
      "mov %k[r6], %k[r8]\n\t"
      "shr $32, %[r2]\n\t"
      "shr $32, %[r6]\n\t"
      "movq (%[base],%[r3],8), %%xmm12\n\t"
      "movq (%[base],%[r7],8), %%xmm13\n\t"
      "movhps (%[base],%[r1],8), %%xmm12\n\t"
      "movhps (%[base],%[r5],8), %%xmm13\n\t"
      "movq (%[base],%[r4],8), %%xmm10\n\t"
      "movq (%[base],%[r8],8), %%xmm11\n\t"
      "movhps (%[base],%[r2],8), %%xmm10\n\t"
      "movhps (%[base],%[r6],8), %%xmm11\n\t"
      "movaps %%xmm12, %%xmm14\n\t"
      "movaps %%xmm13, %%xmm15\n\t"
      "shufps $0x88, %%xmm10, %%xmm14\n\t"
      "shufps $0x88, %%xmm11, %%xmm15\n\t"
      "shufps $0xdd, %%xmm10, %%xmm12\n\t"
      "shufps $0xdd, %%xmm11, %%xmm13\n\t"
      // g = G d, R, v = value 2^120, lo = M v - v, ((R + lo) + g) 2^-6 + v with the sign of x
      "mulps %%xmm8, %%xmm12\n\t"
      "mulps %%xmm9, %%xmm13\n\t"
      "mulps %%xmm12, %[ya]\n\t"
      "mulps %%xmm13, %[yb]\n\t"
      "movaps %%xmm14, %%xmm6\n\t"
      "movaps %%xmm15, %%xmm7\n\t"
      "andps 48(%[c]), %%xmm6\n\t"
      "andps 48(%[c]), %%xmm7\n\t"
      "mulps 144(%[c]), %%xmm6\n\t"
      "mulps 144(%[c]), %%xmm7\n\t"
      "psrld $26, %%xmm14\n\t"
      "psrld $26, %%xmm15\n\t"
      "por 64(%[c]), %%xmm14\n\t"
      "por 64(%[c]), %%xmm15\n\t"
      "mulps %%xmm6, %%xmm14\n\t"
      "mulps %%xmm7, %%xmm15\n\t"
      "subps %%xmm6, %%xmm14\n\t"
      "subps %%xmm7, %%xmm15\n\t"
      "addps %%xmm14, %[ya]\n\t"
      "addps %%xmm15, %[yb]\n\t"
      "addps %%xmm12, %[ya]\n\t"
      "addps %%xmm13, %[yb]\n\t"
      "mulps 160(%[c]), %[ya]\n\t"
      "mulps 160(%[c]), %[yb]\n\t"
      "addps %%xmm6, %[ya]\n\t"
      "addps %%xmm7, %[yb]\n\t"
      "xorps %%xmm4, %[ya]\n\t"
      "xorps %%xmm5, %[yb]\n\t"
      : [xa] "+x"(a), [xb] "+x"(b), [ya] "=&x"(ya), [yb] "=&x"(yb), [r1] "=&r"(r1), [r2] "=&r"(r2),
        [r3] "=&r"(r3), [r4] "=&r"(r4), [r5] "=&r"(r5), [r6] "=&r"(r6), [r7] "=&r"(r7), [r8] "=&r"(r8)
      : [c] "r"(&kLanes), [base] "r"(base)
      : "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
  const U4 above = bits(a) & bits(b);
  a = ya;
  b = yb;
  return above;
}

enum class Accuracy { Low, High, Enhanced };

// High accuracy on K vectors, each operation applied to all of them side by
// side, so that their dependent chains overlap; the constants read at their
// use (Fresh) or left to the compiler. Returns the lanes (of all K vectors
// together) whose clamped |x| is above ha_tiny: the mask the d^2 term is
// computed with.
template <bool Quiet, bool Fresh, int32_t K>
[[gnu::always_inline]] inline U4 high_formula(const U4 (&s)[K], const F4 (&ax)[K],
                                              const SErfLanes* const (&c)[K], F4 (&result)[K]) {
  U4 j[K], u_bits[K];
  F4 cl[K], xj[K], d[K], w[K], p[K], packed[K], G[K], g[K], R[K];
  for (int32_t i = 0; i < K; ++i) cl[i] = clamp_magnitude<Quiet>(ax[i], c[i]->clamp);  // a NaN gives the clamp
  for (int32_t i = 0; i < K; ++i) {
    const F4 u = cl[i] + c[i]->grid256;
    u_bits[i] = bits(u);
    if constexpr (Fresh) j[i] = bits(u) - c[i]->grid256_bits;
    xj[i] = from_bits(bits(u - c[i]->grid256) & as_unsigned(cl[i] >= c[i]->node0));
  }
  for (int32_t i = 0; i < K; ++i) d[i] = cl[i] - xj[i];
  U4 above;
  for (int32_t i = 0; i < K; ++i) {
    const U4 large = as_unsigned(cl[i] > c[i]->ha_tiny);
    above = i == 0 ? large : above & large;
    const F4 q = from_bits(bits(d[i]) & large);
    w[i] = xj[i] * d[i];
    p[i] = (q * q) * c[i]->ha_z + c[i]->ha_1;
  }
  for (int32_t i = 0; i < K; ++i) {
    if constexpr (Fresh) {
      columns2(rows_of<2>(reinterpret_cast<const float*>(tables::serf_nodes_ha), j[i]), 0, packed[i],
               G[i]);
    } else {
      biased_columns(u_bits[i], packed[i], G[i]);
    }
  }
  for (int32_t i = 0; i < K; ++i) g[i] = G[i] * d[i];
  for (int32_t i = 0; i < K; ++i) R[i] = ((c[i]->ha_w2 * w[i] + c[i]->ha_w) * w[i] + p[i]) * g[i];
  for (int32_t i = 0; i < K; ++i) {
    const U4 P = bits(packed[i]);
    // v = erf(x_j) rounded toward zero (at most |x|); a NaN argument comes
    // through in its place (sign cleared).
    const F4 v = or_nan_of<Quiet>(from_bits(P & c[i]->packed_value), ax[i]) * c[i]->unpack;
    const F4 lo = from_bits(c[i]->one_bits | (P >> 26)) * v - v;
    if constexpr (!Quiet && !Fresh) {
      // No lane is a NaN: under round to nearest a product or a sum of
      // negated operands is the negated product or sum, bits and flags
      // alike, so the sign goes on once at the end (and the operands of the
      // sum may come in either order). The step holds fewer values so.
      result[i] = from_bits(bits(((R[i] + lo) + g[i]) * c[i]->scale_down + v) ^ s[i]);
    } else {
      result[i] = add_first(((R[i] + lo) + g[i]) * from_bits(bits(c[i]->scale_down) ^ s[i]),
                            from_bits(bits(v) ^ s[i]));
    }
  }
  return above;
}

// Underflow of tiny results. For |x| at most ha_tiny the high-accuracy
// result is the product of a normal value by 2^-6, which is exact where that
// value's last bits are zero: a tiny result may then come without the
// underflow flag (the other slots miss it at 0x00716FE2 alone, see
// vector_formula; low accuracy raises it here too).
// Every such result is inexact (erf of a nonzero float is no float), so the
// flag is owed to each nonzero result whose exact value is tiny, i.e. below
// 2^-126 once rounded to 24 bits with an unbounded exponent (tininess after
// rounding, as this processor detects it). These are the results from the
// least subnormal to 2^-126 itself: 2^-126 comes only of |x| = 0x00716FE2,
// whose erf is 2^-126 - 0.312 2^-149, and the next argument's result is
// above it (in the low-accuracy slot too). Each step returns whether it held a lane at
// most ha_tiny (la_tiny in low accuracy; from
// the formula's own mask, without a branch: a test per step would part the
// interleaved schedule of the steps); a call that had one looks at
// its stored results once after its last step and raises the flag if one
// is tiny. A result 0 (a zero argument, a subnormal one read as zero, or a
// flushed result, whose product raised the flag already) needs nothing.
inline bool every_lane_set(uint32_t mask) { return (mask & 0xFu) == 0xFu; }
inline bool every_lane_set(U4 mask) { return lane_mask(as_signed(mask)) == 0xFu; }

[[gnu::noinline, gnu::cold]] void raise_underflow_for_tiny_results(int32_t n, const float* r) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t m = std::bit_cast<uint32_t>(r[i]) & kAbs;
    if (m != 0 && m <= 0x00800000u) {  // up to 2^-126
      qor_vm::kernels::raise_underflow();
      return;
    }
  }
}

template <bool Fresh, bool Quiet, int32_t K>
inline auto high_steps(const F4 (&x)[K], F4 (&result)[K]) {
  if constexpr (Fresh && !Quiet && K == 2) {
    F4 a = x[0], b = x[1];
    const U4 above = high_pair(a, b);
    result[0] = a;
    result[1] = b;
    return lane_mask(as_signed(above));
  }
  const SErfLanes* const shared = Fresh ? &unhoisted(kLanes, x[0]) : &kLanes;
  const SErfLanes* c[K];
  for (int32_t i = 0; i < K; ++i) c[i] = shared;
  U4 s[K];
  F4 ax[K];
  F4 v[K];
  for (int32_t i = 0; i < K; ++i) v[i] = unshared<Quiet>(x[i]);
  for (int32_t i = 0; i < K; ++i) s[i] = bits(v[i]) & c[i]->sign;
  for (int32_t i = 0; i < K; ++i) ax[i] = from_bits(bits(v[i]) & c[i]->abs);
  // Nonzero where a lane is at most ha_tiny.
  const U4 above = high_formula<Quiet, Fresh>(s, ax, c, result);
  if constexpr (Fresh) {
    return lane_mask(as_signed(above));
  } else {
    return above;
  }
}

// The rows (E, D) of the four lanes of u = c + 65536 for a long call, read
// at the bits of u, 0x47800000 + j, against a base moved down by 8
// 0x47800000 bytes (address arithmetic modulo 2^64): no lane subtracts the
// bias or scales the index. The rows are those of j.
[[gnu::always_inline]] inline void biased_rows(U4 u_bits, F4& E, F4& D) {
  const auto base = reinterpret_cast<uintptr_t>(tables::serf_nodes) - 8 * uintptr_t{0x47800000u};
  const auto* rows = reinterpret_cast<const uint64_t*>(base);
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(reinterpret_cast<__m128i>(u_bits)));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(reinterpret_cast<__m128i>(u_bits), 1));
  const __m128 r01 =
      _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(rows + static_cast<uint32_t>(low))),
                   reinterpret_cast<const __m64*>(rows + (low >> 32)));
  const __m128 r23 =
      _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(rows + static_cast<uint32_t>(high))),
                   reinterpret_cast<const __m64*>(rows + (high >> 32)));
  E = _mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0));
  D = _mm_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1));
}

// Low accuracy and enhanced performance, one vector. Returns the lanes
// whose clamped |x| is above la_tiny (all ones there). For |x| at most
// la_tiny the result is the one rounding of d D, tiny and inexact (raising
// underflow) wherever erf(x) is tiny after rounding, but for |x| =
// 0x00716FE2: its product rounds to 2^-126 from above the tiny range, while
// erf of it is tiny after rounding. The low-accuracy kernel raises the flag
// for that result as the high-accuracy kernel does
// (raise_underflow_for_tiny_results).
template <Accuracy A, bool Quiet, bool Biased = false>
[[gnu::always_inline]] inline U4 vector_formula(F4 x, F4 ax, F4& result) {
  const U4 s = bits(x) & kSign;
  const F4 c = clamp_magnitude<Quiet>(ax, splat4(k.clamp));  // a NaN gives the clamp
  const F4 u = c + k.grid128;
  const U4 j = bits(u) - bits(k.grid128);
  const F4 xj = u - k.grid128;
  const F4 d = c - xj;
  const F4 dn = or_nan_of<Quiet>(d, ax);  // d (at most |x|), or the argument's NaN
  const U4 above = as_unsigned(c > k.la_tiny);
  F4 E, D;
  if constexpr (Biased) {
    biased_rows(bits(u), E, D);
  } else {
    columns2(rows_of<2>(tables::serf_nodes, j), 0, E, D);
  }
  F4 value;
  if constexpr (A == Accuracy::Enhanced) {
    value = dn * D + E;
  } else {
    const F4 q = from_bits(bits(d) & above);
    const F4 t = (q * q) * k.la_z - xj * d;
    const F4 uu = t * dn + dn;
    value = uu * D + E;
  }
  result = from_bits(bits(value) | s);
  return above;
}

template <Accuracy A, bool Quiet, bool Biased = false>
inline U4 vector_step(const F4 (&x)[1], F4 (&result)[1]) {
  const F4 v = unshared<Quiet>(x[0]);
  return vector_formula<A, Quiet, Biased>(v, from_bits(bits(v) & kAbs), result[0]);
}

// The low-accuracy formula of vector_formula for a vector known to hold no
// NaN and no lane at most la_tiny: every lane is above, so d goes into the
// d^3 term unmasked (the same bits as d & above there) and no mask is kept.
[[gnu::always_inline]] inline void clean_low_vector(F4 x, F4& result) {
  const U4 s = bits(x) & kSign;
  const F4 c = min_sse(from_bits(bits(x) & kAbs), splat4(k.clamp));
  const F4 u = c + k.grid128;
  const F4 xj = u - k.grid128;
  const F4 d = c - xj;
  F4 E, D;
  biased_rows(bits(u), E, D);
  const F4 t = (d * d) * k.la_z - xj * d;
  const F4 uu = t * d + d;
  result = from_bits(bits(uu * D + E) | s);
}

// Whether a block of four vectors holds a NaN or a lane at most la_tiny (a
// zero or subnormal one included): |x|'s encoding moved so that the clean
// range (la_tiny, infinity] becomes the lowest signed values, the largest
// of the four taken, and one comparison.
constexpr uint32_t kLowTinyBits = 0x2F800000u;  // la_tiny = 2^-32
constexpr uint32_t kCleanShift = 0x80000000u - (kLowTinyBits + 1);
inline bool low_block_flagged(const F4 (&x)[4]) {
  __m128i moved[4];
#pragma GCC unroll 4
  for (int32_t v = 0; v < 4; ++v) {
    moved[v] = reinterpret_cast<__m128i>((bits(x[v]) & kAbs) + kCleanShift);
  }
  const __m128i largest = _mm_max_epi32(_mm_max_epi32(moved[0], moved[1]), _mm_max_epi32(moved[2], moved[3]));
  const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(kInfinity + kCleanShift));
  return _mm_movemask_epi8(_mm_cmpgt_epi32(largest, limit)) != 0;
}

// The steps of clean_high_run's loop, written once. A block's front: the
// block of sixteen at offsets o0 to o3 from src loaded and its |x| taken
// (LOAD), tested (TEST: a jump to flagged when a lane's |x| lies outside the
// range the shift and limit operands name), the clamp, u and x_j = u - 32768
// (GRID; the bits of u stored in the scratch record nxt), for a block with a
// lane below node0 x_j set to 0 on those lanes (NODE0), then d, w, p and the
// sum (REST, stored in nxt).
#define QOR_SERF_HA_LOAD(o0, o1, o2, o3) \
  "movups " #o0 "(%[src]), %%xmm0\n\t"   \
  "movups " #o1 "(%[src]), %%xmm1\n\t"   \
  "movups " #o2 "(%[src]), %%xmm2\n\t"   \
  "movups " #o3 "(%[src]), %%xmm3\n\t"   \
  "movaps 16(%[c]), %%xmm4\n\t"          \
  "andps %%xmm4, %%xmm0\n\t"             \
  "andps %%xmm4, %%xmm1\n\t"             \
  "andps %%xmm4, %%xmm2\n\t"             \
  "andps %%xmm4, %%xmm3\n\t"
#define QOR_SERF_HA_TEST(shift, limit, flagged) \
  "movdqa %[" #shift "], %%xmm5\n\t"            \
  "movdqa %%xmm0, %%xmm6\n\t"                   \
  "movdqa %%xmm1, %%xmm7\n\t"                   \
  "movdqa %%xmm2, %%xmm8\n\t"                   \
  "movdqa %%xmm3, %%xmm9\n\t"                   \
  "paddd %%xmm5, %%xmm6\n\t"                    \
  "paddd %%xmm5, %%xmm7\n\t"                    \
  "paddd %%xmm5, %%xmm8\n\t"                    \
  "paddd %%xmm5, %%xmm9\n\t"                    \
  "pmaxsd %%xmm7, %%xmm6\n\t"                   \
  "pmaxsd %%xmm9, %%xmm8\n\t"                   \
  "pmaxsd %%xmm8, %%xmm6\n\t"                   \
  "pcmpgtd %[" #limit "], %%xmm6\n\t"           \
  "pmovmskb %%xmm6, %k[s0]\n\t"                 \
  "test %k[s0], %k[s0]\n\t"                     \
  "jnz " #flagged "\n\t"
#define QOR_SERF_HA_GRID          \
  "movaps 80(%[c]), %%xmm8\n\t"  \
  "pminsd %%xmm8, %%xmm0\n\t"     \
  "pminsd %%xmm8, %%xmm1\n\t"     \
  "pminsd %%xmm8, %%xmm2\n\t"     \
  "pminsd %%xmm8, %%xmm3\n\t"     \
  "movaps 96(%[c]), %%xmm9\n\t"  \
  "movaps %%xmm0, %%xmm4\n\t"     \
  "movaps %%xmm1, %%xmm5\n\t"     \
  "movaps %%xmm2, %%xmm6\n\t"     \
  "movaps %%xmm3, %%xmm7\n\t"     \
  "addps %%xmm9, %%xmm4\n\t"     \
  "addps %%xmm9, %%xmm5\n\t"     \
  "addps %%xmm9, %%xmm6\n\t"     \
  "addps %%xmm9, %%xmm7\n\t"     \
  "movaps %%xmm4, 128(%[nxt])\n\t"\
  "movaps %%xmm5, 144(%[nxt])\n\t"\
  "movaps %%xmm6, 160(%[nxt])\n\t"\
  "movaps %%xmm7, 176(%[nxt])\n\t"\
  "subps %%xmm9, %%xmm4\n\t"     \
  "subps %%xmm9, %%xmm5\n\t"     \
  "subps %%xmm9, %%xmm6\n\t"     \
  "subps %%xmm9, %%xmm7\n\t"
#define QOR_SERF_HA_NODE0        \
  "movaps %%xmm0, %%xmm8\n\t"    \
  "movaps %%xmm1, %%xmm9\n\t"    \
  "movaps %%xmm2, %%xmm10\n\t"   \
  "movaps %%xmm3, %%xmm11\n\t"   \
  "pcmpgtd %[below_node0], %%xmm8\n\t" \
  "pcmpgtd %[below_node0], %%xmm9\n\t" \
  "pcmpgtd %[below_node0], %%xmm10\n\t"\
  "pcmpgtd %[below_node0], %%xmm11\n\t"\
  "andps %%xmm8, %%xmm4\n\t"     \
  "andps %%xmm9, %%xmm5\n\t"     \
  "andps %%xmm10, %%xmm6\n\t"    \
  "andps %%xmm11, %%xmm7\n\t"
#define QOR_SERF_HA_REST          \
  "subps %%xmm4, %%xmm0\n\t"      \
  "subps %%xmm5, %%xmm1\n\t"      \
  "subps %%xmm6, %%xmm2\n\t"      \
  "subps %%xmm7, %%xmm3\n\t"      \
  "movaps %%xmm0, 64(%[nxt])\n\t" \
  "movaps %%xmm1, 80(%[nxt])\n\t" \
  "movaps %%xmm2, 96(%[nxt])\n\t" \
  "movaps %%xmm3, 112(%[nxt])\n\t"\
  "mulps %%xmm0, %%xmm4\n\t"      \
  "mulps %%xmm1, %%xmm5\n\t"      \
  "mulps %%xmm2, %%xmm6\n\t"      \
  "mulps %%xmm3, %%xmm7\n\t"      \
  "movaps %%xmm4, %%xmm8\n\t"     \
  "movaps %%xmm5, %%xmm9\n\t"     \
  "movaps %%xmm6, %%xmm10\n\t"    \
  "movaps %%xmm7, %%xmm11\n\t"    \
  "mulps %%xmm12, %%xmm8\n\t"     \
  "mulps %%xmm12, %%xmm9\n\t"     \
  "mulps %%xmm12, %%xmm10\n\t"    \
  "mulps %%xmm12, %%xmm11\n\t"    \
  "addps %%xmm13, %%xmm8\n\t"     \
  "addps %%xmm13, %%xmm9\n\t"     \
  "addps %%xmm13, %%xmm10\n\t"    \
  "addps %%xmm13, %%xmm11\n\t"    \
  "mulps %%xmm8, %%xmm4\n\t"      \
  "mulps %%xmm9, %%xmm5\n\t"      \
  "mulps %%xmm10, %%xmm6\n\t"     \
  "mulps %%xmm11, %%xmm7\n\t"     \
  "movaps %%xmm0, %%xmm8\n\t"     \
  "movaps %%xmm1, %%xmm9\n\t"     \
  "movaps %%xmm2, %%xmm10\n\t"    \
  "movaps %%xmm3, %%xmm11\n\t"    \
  "mulps %%xmm8, %%xmm8\n\t"      \
  "mulps %%xmm9, %%xmm9\n\t"      \
  "mulps %%xmm10, %%xmm10\n\t"    \
  "mulps %%xmm11, %%xmm11\n\t"    \
  "mulps %%xmm14, %%xmm8\n\t"     \
  "mulps %%xmm14, %%xmm9\n\t"     \
  "mulps %%xmm14, %%xmm10\n\t"    \
  "mulps %%xmm14, %%xmm11\n\t"    \
  "addps %%xmm15, %%xmm8\n\t"     \
  "addps %%xmm15, %%xmm9\n\t"     \
  "addps %%xmm15, %%xmm10\n\t"    \
  "addps %%xmm15, %%xmm11\n\t"    \
  "addps %%xmm8, %%xmm4\n\t"      \
  "addps %%xmm9, %%xmm5\n\t"      \
  "addps %%xmm10, %%xmm6\n\t"     \
  "addps %%xmm11, %%xmm7\n\t"     \
  "movaps %%xmm4, 0(%[nxt])\n\t"  \
  "movaps %%xmm5, 16(%[nxt])\n\t" \
  "movaps %%xmm6, 32(%[nxt])\n\t" \
  "movaps %%xmm7, 48(%[nxt])\n\t"
// Half a block's back, two vectors: the records (v, G 2^-6, lo 2^-6, 0) of
// serf_ha_rows read at the bits of u (at u0, u1, u0t, u1t in the scratch
// record cur; each pair of lanes doubled in one 64-bit add, as the records
// are 16 bytes apart and an address scales by 8 at most) and turned into
// the columns v, G and lo (four unpacks and three moves of halves per
// vector), R and the sum (the sums at a0 and a1, d at d0 and d1; the factor
// 2^-6 is in the records), the sign of the arguments at a0 and a1 from src
// (the sign mask in xmm10), and the results stored at a0 and a1 from dst.
#define QOR_SERF_HA_BACK_HALF(a0, a1, d0, d1, u0, u1, u0t, u1t) \
  "mov " #u0 "(%[cur]), %[s0]\n\t"                              \
  "mov " #u1 "(%[cur]), %[s1]\n\t"                              \
  "mov " #u0t "(%[cur]), %[s0t]\n\t"                            \
  "mov " #u1t "(%[cur]), %[s1t]\n\t"                            \
  "add %[s0], %[s0]\n\t"                                        \
  "add %[s1], %[s1]\n\t"                                        \
  "add %[s0t], %[s0t]\n\t"                                      \
  "add %[s1t], %[s1t]\n\t"                                      \
  "mov %k[s0], %k[s0w]\n\t"                                     \
  "mov %k[s1], %k[s1w]\n\t"                                     \
  "shr $32, %[s0]\n\t"                                          \
  "shr $32, %[s1]\n\t"                                          \
  "movaps (%[base],%[s0w],8), %%xmm0\n\t"                       \
  "movaps (%[base],%[s1w],8), %%xmm5\n\t"                       \
  "movaps (%[base],%[s0],8), %%xmm1\n\t"                        \
  "movaps (%[base],%[s1],8), %%xmm6\n\t"                        \
  "mov %k[s0t], %k[s0w]\n\t"                                    \
  "mov %k[s1t], %k[s1w]\n\t"                                    \
  "shr $32, %[s0t]\n\t"                                         \
  "shr $32, %[s1t]\n\t"                                         \
  "movaps (%[base],%[s0w],8), %%xmm2\n\t"                       \
  "movaps (%[base],%[s1w],8), %%xmm7\n\t"                       \
  "movaps (%[base],%[s0t],8), %%xmm3\n\t"                       \
  "movaps (%[base],%[s1t],8), %%xmm8\n\t"                       \
  "movaps %%xmm0, %%xmm4\n\t"                                   \
  "movaps %%xmm5, %%xmm9\n\t"                                   \
  "unpcklps %%xmm1, %%xmm0\n\t"                                 \
  "unpcklps %%xmm6, %%xmm5\n\t"                                 \
  "unpckhps %%xmm1, %%xmm4\n\t"                                 \
  "unpckhps %%xmm6, %%xmm9\n\t"                                 \
  "movaps %%xmm2, %%xmm1\n\t"                                   \
  "movaps %%xmm7, %%xmm6\n\t"                                   \
  "unpcklps %%xmm3, %%xmm2\n\t"                                 \
  "unpcklps %%xmm8, %%xmm7\n\t"                                 \
  "unpckhps %%xmm3, %%xmm1\n\t"                                 \
  "unpckhps %%xmm8, %%xmm6\n\t"                                 \
  "movlhps %%xmm1, %%xmm4\n\t"                                  \
  "movlhps %%xmm6, %%xmm9\n\t"                                  \
  "movaps %%xmm0, %%xmm3\n\t"                                   \
  "movaps %%xmm5, %%xmm8\n\t"                                   \
  "movlhps %%xmm2, %%xmm0\n\t"                                  \
  "movlhps %%xmm7, %%xmm5\n\t"                                  \
  "movhlps %%xmm3, %%xmm2\n\t"                                  \
  "movhlps %%xmm8, %%xmm7\n\t"                                  \
  "mulps " #d0 "(%[cur]), %%xmm2\n\t"                           \
  "mulps " #d1 "(%[cur]), %%xmm7\n\t"                           \
  "movaps " #a0 "(%[cur]), %%xmm3\n\t"                          \
  "movaps " #a1 "(%[cur]), %%xmm8\n\t"                          \
  "mulps %%xmm2, %%xmm3\n\t"                                    \
  "mulps %%xmm7, %%xmm8\n\t"                                    \
  "addps %%xmm4, %%xmm3\n\t"                                    \
  "addps %%xmm9, %%xmm8\n\t"                                    \
  "addps %%xmm2, %%xmm3\n\t"                                    \
  "addps %%xmm7, %%xmm8\n\t"                                    \
  "addps %%xmm0, %%xmm3\n\t"                                    \
  "addps %%xmm5, %%xmm8\n\t"                                    \
  "movups " #a0 "(%[src]), %%xmm1\n\t"                          \
  "movups " #a1 "(%[src]), %%xmm6\n\t"                          \
  "andps %%xmm10, %%xmm1\n\t"                                   \
  "andps %%xmm10, %%xmm6\n\t"                                   \
  "xorps %%xmm1, %%xmm3\n\t"                                    \
  "xorps %%xmm6, %%xmm8\n\t"                                    \
  "movups %%xmm3, " #a0 "(%[dst])\n\t"                          \
  "movups %%xmm8, " #a1 "(%[dst])\n\t"
// A block's whole back, then src and dst moved on to the next block. The
// series' constants stay in xmm12 to xmm15 for the whole run.
#define QOR_SERF_HA_BACK                                     \
  "movaps 0(%[c]), %%xmm10\n\t"                              \
  QOR_SERF_HA_BACK_HALF(0, 16, 64, 80, 128, 144, 136, 152)   \
  QOR_SERF_HA_BACK_HALF(32, 48, 96, 112, 160, 176, 168, 184) \
  "add $64, %[src]\n\t"                                      \
  "add $64, %[dst]\n\t"

// The high-accuracy formula of high_pair on consecutive blocks of sixteen,
// for blocks that hold no NaN and no lane at most ha_tiny: every lane is
// above, so q is d itself (the same bits as d masked there) and no mask is
// computed. One asm loop: each block is tested first (|x|'s encoding
// moved so that a range becomes the lowest signed values, the largest of
// the four vectors, one comparison: integer operations only, before any
// arithmetic on the block), first on [node0, infinity], where x_j is u -
// 32768 itself (the node-0 mask is all ones and is not computed), and only
// when that fails on the clean range (ha_tiny, infinity], where x_j is
// masked as in high_pair; the clamp and the
// node-0 mask are taken on the encodings (integer order is float order for
// the non-negative values here, and neither raises a flag on them, as
// minps and cmpnltps do not); the front of the next block (through
// (ha_w2 w + ha_w) w + p, d and u) goes beside the back of the current one
// (rows, R, the sum); the test's |x| is the front's. The back reads v, G and
// lo from serf_ha_rows (the packed value taken apart once per row, the same
// operations as high_pair's on each element; the one rounding that drops
// out is made good in high_long_kernel; G and lo stored times 2^-6, which
// takes the place of the product by 2^-6, same bits and flags), one 16-byte
// record a lane. The fronts leave their values in one of two scratch
// records and the backs read them from the other, in turn; the sign is
// read again from the argument just before the store. The series'
// constants are held in registers for the whole run, the others go into a
// register once for the four fronts or for a block's back: as memory
// operands of every use they made the loop bound by its loads. The operations and their order per element are those of
// high_pair. Reads src and writes dst (which may be src) for at most
// `blocks` blocks and returns how many it computed: it stops before the
// first flagged block.
inline int32_t clean_high_run(const float* src, float* dst, int32_t blocks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
  // These builds take every block by the general path (same results).
  (void)src;
  (void)dst;
  (void)blocks;
  return 0;
#else
  static constexpr uint32_t kHighTinyBits = 0x27800000u;  // ha_tiny = 2^-48
  static constexpr uint32_t kHighCleanShift = 0x80000000u - (kHighTinyBits + 1);
  alignas(16) static constexpr U4 kHighCleanShiftLanes = every_lane(kHighCleanShift);
  alignas(16) static constexpr U4 kHighCleanLimit = every_lane(kInfinity + kHighCleanShift);
  // The node-0 mask as an integer comparison: |x| >= node0.
  static constexpr uint32_t kNode0Bits = 0x3C600000u;  // node0 = 3.5/256
  static_assert(std::bit_cast<uint32_t>(k.node0) == kNode0Bits);
  alignas(16) static constexpr U4 kBelowNode0Lanes = every_lane(kNode0Bits - 1);
  // The block test for the range [node0, infinity], where x_j needs no mask.
  static constexpr uint32_t kNode0Shift = 0x80000000u - kNode0Bits;
  alignas(16) static constexpr U4 kNode0ShiftLanes = every_lane(kNode0Shift);
  alignas(16) static constexpr U4 kNode0Limit = every_lane(kInfinity + kNode0Shift);
  // The values a front leaves for its back, one record per block.
  struct alignas(16) HighScratch {
    F4 sum[4];  // (ha_w2 w + ha_w) w + p
    F4 d[4];
    U4 u[4];  // the bits of u: the row offsets
  };
  static_assert(sizeof(HighScratch) == 192);
  const auto base =
      reinterpret_cast<uintptr_t>(tables::serf_ha_rows.record) - 8 * uintptr_t{0x8E000000u};
  HighScratch scratch[2];
  HighScratch* cur = &scratch[0];
  HighScratch* nxt = &scratch[1];
  const float* const start = src;
  int64_t m = blocks;
  uint64_t s0, s1, s0t, s1t, s0w, s1w;
  __asm__ volatile(
      /* the constants of the series, held for the whole run */
      "movaps 208(%[c]), %%xmm12\n\t"
      "movaps 224(%[c]), %%xmm13\n\t"
      "movaps 176(%[c]), %%xmm14\n\t"
      "movaps 192(%[c]), %%xmm15\n\t"
      /* the first block: tested, its front into the scratch record nxt */
      QOR_SERF_HA_LOAD(0, 16, 32, 48)
      QOR_SERF_HA_TEST(shift_node0, limit_node0, 2f)
      QOR_SERF_HA_GRID
      "3:\n\t"
      QOR_SERF_HA_REST
      "xchg %[cur], %[nxt]\n\t"
      "1:\n\t"
      /* a next block that is whole and clean: its front beside the back of the current one */
      "dec %[m]\n\t"
      "jz 7f\n\t"
      QOR_SERF_HA_LOAD(64, 80, 96, 112)
      QOR_SERF_HA_TEST(shift_node0, limit_node0, 4f)
      QOR_SERF_HA_GRID
      "5:\n\t"
      QOR_SERF_HA_REST
      QOR_SERF_HA_BACK
      "xchg %[cur], %[nxt]\n\t"
      "jmp 1b\n\t"
      /* a block with a lane below node0: the clean-range test, x_j masked */
      "2:\n\t"
      QOR_SERF_HA_TEST(shift, limit, 9f)
      QOR_SERF_HA_GRID
      QOR_SERF_HA_NODE0
      "jmp 3b\n\t"
      "4:\n\t"
      QOR_SERF_HA_TEST(shift, limit, 7f)
      QOR_SERF_HA_GRID
      QOR_SERF_HA_NODE0
      "jmp 5b\n\t"
      "7:\n\t"
      /* the last clean block's back */
      QOR_SERF_HA_BACK
      "9:\n\t"
      : [src] "+r"(src), [dst] "+r"(dst), [m] "+r"(m), [cur] "+r"(cur), [nxt] "+r"(nxt), [s0] "=&r"(s0),
        [s1] "=&r"(s1), [s0t] "=&r"(s0t), [s1t] "=&r"(s1t), [s0w] "=&r"(s0w), [s1w] "=&r"(s1w)
      : [c] "r"(&kLanes), [base] "r"(base),
        [shift] "m"(kHighCleanShiftLanes), [limit] "m"(kHighCleanLimit),
        [below_node0] "m"(kBelowNode0Lanes), [shift_node0] "m"(kNode0ShiftLanes), [limit_node0] "m"(kNode0Limit)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
        "xmm13", "xmm14", "xmm15", "cc", "memory");
  return static_cast<int32_t>((src - start) / 16);
#endif
}
#undef QOR_SERF_HA_BACK
#undef QOR_SERF_HA_BACK_HALF
#undef QOR_SERF_HA_REST
#undef QOR_SERF_HA_NODE0
#undef QOR_SERF_HA_GRID
#undef QOR_SERF_HA_TEST
#undef QOR_SERF_HA_LOAD

// Inexact for |x| = 0.53125 in a clean block. clean_high_run reads lo from
// serf_ha_rows instead of forming it from the packed value, which drops one
// rounding from each element: the product M v. Over every magnitude in the
// clean range that product is the only inexact operation of its element for
// x = 0.53125 = 136/256 alone (d = 0 on row 136: u, d and every later step
// exact but M v), so that only such an element can leave inexact unraised
// where the packed form raised it. When a call that ran clean blocks ends
// with inexact clear, its results are looked through once for that
// element's result (no other argument whose steps are all exact gives it;
// any other argument that gives it raises inexact in either form), and the
// flag is raised if one is there.
constexpr uint32_t kInexactFlag = 0x20u;
constexpr uint32_t kNode136Result = [] {
  const uint32_t* row = tables::serf_ha_rows.record[136];
  const float v = std::bit_cast<float>(row[0]);
  const float lo = std::bit_cast<float>(row[2]);
  return std::bit_cast<uint32_t>(lo + v);  // lo is stored times scale_down
}();

[[gnu::noinline, gnu::cold]] void raise_inexact_for_node_136_results(int32_t n, const float* r) {
  for (int32_t i = 0; i < n; ++i) {
    if ((std::bit_cast<uint32_t>(r[i]) & kAbs) == kNode136Result) {
      qor_vm::kernels::raise_inexact();
      return;
    }
  }
}

// High accuracy from 64 elements on, a function of its own (its loop then
// keeps the code and the placement it had beside the short form).
[[gnu::noinline, gnu::aligned(64)]] void high_long_kernel(int32_t n, const float* a, float* r) {
  using qor_vm::EmptyCall;
  using qor_vm::Settings;
  // The walk of nan_tested_kernel (the head to the boundary, blocks of
  // sixteen, then units of at most four; the same formula on every lane, the
  // same flag raised once after the last unit): the blocks go through
  // clean_high_run as long as they are clean, a flagged block, the head and
  // the units after the blocks through the NaN test and the lane masks as
  // there.
  qor_vm::kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&] __attribute__((always_inline)) {
    U4 noted = ~U4{};
    const auto body = [&](auto unit) __attribute__((always_inline)) {
      using L = qor_vm::loops::Lanes<F4, decltype(unit)::max, float>;
      const L in = L::load(unit, a, qor_vm::loops::Fill::kPad, 0.75f);
      L out;
      const auto plain = [](const auto& x, auto& y) { return high_steps<false, false>(x, y); };
      const auto quiet = [](const auto& x, auto& y) { return high_steps<false, true>(x, y); };
      if (__builtin_expect(detail::holds_nan(in.v), 0)) {
        noted &= detail::in_groups<F4, 2>(in.v, out.v, quiet);
      } else {
        noted &= detail::in_groups<F4, 2>(in.v, out.v, plain);
      }
      out.store(unit, r);
    };
    namespace loops = qor_vm::loops;
    int32_t i = loops::HeadToBoundary<4>::run(n, a, body);
    int32_t clean_blocks = 0;
    while (n - i >= 16) {
      const int32_t run = clean_high_run(a + i, r + i, (n - i) / 16);
      clean_blocks |= run;
      i += 16 * run;
      if (n - i >= 16) {
        body(loops::Unit<16>{i, 16});
        i += 16;
      }
    }
    while (n - i > 0) {
      const int32_t count = n - i < 4 ? n - i : 4;
      body(loops::Unit<4>{i, count});
      i += count;
    }
    if (__builtin_expect(!every_lane_set(noted), 0)) raise_underflow_for_tiny_results(n, r);
    if (clean_blocks != 0 && __builtin_expect((_mm_getcsr() & kInexactFlag) == 0, 0)) {
      raise_inexact_for_node_136_results(n, r);
    }
  });
}

// Low accuracy and enhanced performance from kLongCall elements on, out of
// line (the short calls keep their walk inlined in the call frame): the
// same units, the rows read at the bits of u.
constexpr int32_t kLongCall = 32;

template <Accuracy A>
[[gnu::noinline]] void lower_long_kernel(int32_t n, const float* a, float* r) {
  using qor_vm::EmptyCall;
  using qor_vm::Settings;
  if constexpr (A == Accuracy::Low) {
    // The walk of nan_tested_kernel (the same units, the same formula on
    // every lane, the same flag raised once after the last unit), a block of
    // sixteen tested as a whole by low_block_flagged before its formula: a
    // clean block goes through clean_low_vector and notes nothing, a flagged
    // one (and every unit that is not a block) through the NaN test and the
    // lane masks as there.
    qor_vm::kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&] __attribute__((always_inline)) {
      U4 noted = ~U4{};
      AlignedWalk<16>::run<4>(n, a, [&](auto unit) __attribute__((always_inline)) {
        using L = qor_vm::loops::Lanes<F4, decltype(unit)::max, float>;
        const L in = L::load(unit, a, qor_vm::loops::Fill::kPad, 0.75f);
        L out;
        if constexpr (L::vectors == 4) {
          if (__builtin_expect(!low_block_flagged(in.v), 1)) {
#pragma GCC unroll 4
            for (int32_t v = 0; v < 4; ++v) clean_low_vector(in.v[v], out.v[v]);
            out.store(unit, r);
            return;
          }
        }
        const auto plain = [](const auto& x, auto& y) { return vector_step<A, false, true>(x, y); };
        const auto quiet = [](const auto& x, auto& y) { return vector_step<A, true, true>(x, y); };
        if (__builtin_expect(detail::holds_nan(in.v), 0)) {
          noted &= detail::in_groups<F4, 1>(in.v, out.v, quiet);
        } else {
          noted &= detail::in_groups<F4, 1>(in.v, out.v, plain);
        }
        out.store(unit, r);
      });
      if (__builtin_expect(!every_lane_set(noted), 0)) raise_underflow_for_tiny_results(n, r);
    });
  } else {
    nan_tested_kernel<Settings::kMode, EmptyCall::kAfterSettings, AlignedWalk<16>, F4, 1>(
        n, a, r, [](const auto& x, auto& y) { vector_step<A, false, true>(x, y); },
        [](const auto& x, auto& y) { vector_step<A, true, true>(x, y); });
  }
}

// High accuracy runs two vectors side by side; the shorter chains of the
// other slots are faster one vector at a time.
template <Accuracy A>
void kernel(int32_t n, const float* a, float* r) {
  using qor_vm::EmptyCall;
  using qor_vm::Settings;
  const auto raise = [n, r](auto above) {
    if (__builtin_expect(!every_lane_set(above), 0)) raise_underflow_for_tiny_results(n, r);
  };
  if constexpr (A == Accuracy::High) {
    // Below 64 elements the constants are read at their use (measured
    // crossover), and the blocks are of eight, two vectors that go through
    // high_pair together: the head and the pieces after the blocks are
    // those of the blocks of sixteen, so the same lanes hold pads. Both
    // forms give the same bits.
    if (n < 64) {
      nan_tested_kernel<Settings::kMode, EmptyCall::kAfterSettings, AlignedWalk<8>, F4, 2>(
          n, a, r, [](const auto& x, auto& y) { return high_steps<true, false>(x, y); },
          [](const auto& x, auto& y) { return high_steps<true, true>(x, y); }, raise);
    } else {
      high_long_kernel(n, a, r);
    }
  } else if constexpr (A == Accuracy::Low) {
    if (n >= kLongCall) {
      lower_long_kernel<A>(n, a, r);
      return;
    }
    nan_tested_kernel<Settings::kMode, EmptyCall::kAfterSettings, AlignedWalk<16>, F4, 1>(
        n, a, r, [](const auto& x, auto& y) { return vector_step<A, false>(x, y); },
        [](const auto& x, auto& y) { return vector_step<A, true>(x, y); }, raise);
  } else {
    // Enhanced performance leaves the underflow of 0x00716FE2 unraised: the
    // mask and its test cost this short step about a tenth of its time.
    if (n >= kLongCall) {
      lower_long_kernel<A>(n, a, r);
      return;
    }
    nan_tested_kernel<Settings::kMode, EmptyCall::kAfterSettings, AlignedWalk<16>, F4, 1>(
        n, a, r, [](const auto& x, auto& y) { vector_step<A, false>(x, y); },
        [](const auto& x, auto& y) { vector_step<A, true>(x, y); });
  }
}

}  // namespace

extern "C" void qor_zam_kernel_sErf_LA(int32_t n, const float* a, float* r) {
  kernel<Accuracy::Low>(n, a, r);
}
extern "C" void qor_zam_kernel_sErf_HA(int32_t n, const float* a, float* r) {
  kernel<Accuracy::High>(n, a, r);
}
extern "C" void qor_zam_kernel_sErf_EP(int32_t n, const float* a, float* r) {
  kernel<Accuracy::Enhanced>(n, a, r);
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result (the maxima over every float
// and the hard cases), the relative error enhanced performance promises
// for results in the normal range, accepted instead, the intervals the
// accuracy harness sweeps, and the series' relative errors against the mean
// M = (1/d) int_0^d e^(-2 x_j u - u^2) du (high accuracy: (2/sqrt(pi)) M),
// measured in MPFR over every node up to the clamp: low accuracy
// 1 - x_j d + la_z d^2 on x_j = j/128, |d| <= 1/256 (the (2/3) x_j^2 d^2 term
// left out sets its error); high accuracy on x_j = j/256, |d| <= 1/512,
// node 0 taking d up to 3.5/256. Enhanced performance takes M as 1.
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {
    {accuracy::kLA, 1.93}, {accuracy::kHA, 0.7839}, {.slots = accuracy::kEP, .ulps = 217, .relative = 2.548e-5}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-INFINITY, INFINITY}}, 0, accuracy::Sweep::kEveryFloat},
    {accuracy::kAllSlots, {{-4.0, 4.0}}, 400, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1p0}}, 200, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p0, -0x1p-149}}, 200, accuracy::Sweep::kLogarithmic}};
constexpr accuracy::Fit kFits[] = {
    {"la: mean of e^(-2 x_j u - u^2) on d", {-0x1p-8, 0x1p-8}, 1.6e-4, accuracy::Fit::kRelative, nullptr},
    {"ha: (2/sqrt(pi)) mean of e^(-2 x_j u - u^2) on d", {-0x1p-9, 0.013671875}, 1.4e-7,
     accuracy::Fit::kRelative, nullptr}};

}  // namespace

QOR_VM_ACCURACY(s, Erf, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(s, Erf, UNARY, qor_zam_kernel_sErf_LA, qor_zam_kernel_sErf_HA, qor_zam_kernel_sErf_EP,
              8.1f, 9.1f, 5.1f)
