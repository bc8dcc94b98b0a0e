// Double error function r[i] = erf(a[i]); no argument is special and nothing
// is reported.
//
// |x| is clamped to 767/128 and rounded to the node x_j = j/128; the table
// gives erf(x_j) and the derivative (2/sqrt(pi)) e^(-x_j^2), and a short
// polynomial in p = x_j d and z = d^2 (d = |x| - x_j) the rest of the
// expansion; the sign of x is put back at the end.
//   enhanced performance: four terms; -0 gives +0;
//   low accuracy: ten terms;
//   high accuracy: fifteen terms, erf(x_j) packed to about 61 bits, the
//     derivative scaled by 2^32, node 0 below 7/256; a NaN comes back with
//     its sign cleared.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <bit>
#include <cstddef>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/kernels/special/derf_ha_rows.h"
#include "vm/kernels/special/derf_tables.h"
#include "vm/kernels/special/lanewise_kernel.h"
#include "vm/kernels/special/special_lanes.h"

namespace {

using namespace qor_vm::special;
namespace tables = qor_vm::special_tables;

struct DErfConstants {
  double clamp;       // 767/128
  double grid;        // 2^45
  double tiny;        // 2^-256: at or below it z = 0
  double node0;       // 7/256: below it the high-accuracy node is 0
  double unpack;      // 2^1016
  double scale_down;  // 2^-32
  // The polynomials in p = x_j d and z = d^2, |d| <= 1/256, fitted to the
  // mean of e^(-2 x_j u - u^2) over 0 <= u <= d (1 - p + (2/3) p^2 - z/3 +
  // (1/2) p z - ...).
  // Enhanced performance: 1 + q, four terms; below 2^-33 relative error.
  double c_p, c_pp, c_z, c_pz;
  // Low accuracy: Q, the mean minus 1 (the p coefficient exactly -1), ten
  // terms p^2 .. p^5, z, z^2; below 3 ulps.
  double l_p2, l_p3, l_p4, l_p5, l_z, l_pz, l_p2z, l_p3z, l_z2, l_pz2;
  // High accuracy: 1 + Q, (2/sqrt(pi)) times the mean (k_1 = 2/sqrt(pi) - 1),
  // fifteen terms p .. p^5, z .. z^4; below 1 ulp.
  double k_1, k_p, k_p2, k_p3, k_p4, k_p5, k_z, k_pz, k_p2z, k_p3z, k_z2, k_pz2, k_p2z2, k_z3, k_z4;
};

constexpr DErfConstants k{
    .clamp = 5.9921875,
    .grid = 35184372088832.0,
    .tiny = 0x1p-256,
    .node0 = 0.02734375,
    .unpack = 0x1p1016,
    .scale_down = 0x1p-32,
    .c_p = -1.0000014305126206,
    .c_pp = 0.6666678110767819,
    .c_z = -0.33333504994947405,
    .c_pz = 0.5000019073510884,
    .l_p2 = 0.6666666666663743,
    .l_p3 = -0.3333333333331433,
    .l_p4 = 0.13333346957258876,
    .l_p5 = -0.044444492128545655,
    .l_z = -0.3333333333333333,
    .l_pz = 0.4999999999993861,
    .l_p2z = -0.4000006130767937,
    .l_p3z = 0.2222225798503483,
    .l_z2 = 0.10000027247855717,
    .l_pz2 = -0.1666669845582995,
    .k_1 = 0.1283791670955126,
    .k_p = -1.1283791670955126,
    .k_p2 = 0.7522527780633452,
    .k_p3 = -0.3761263890316231,
    .k_p4 = 0.15045070934227256,
    .k_p5 = -0.05015023900999141,
    .k_z = -0.37612638903183754,
    .k_pz = 0.5641895835470636,
    .k_p2z = -0.45135235862128686,
    .k_p3z = 0.25075132956135204,
    .k_z2 = 0.11283791670955126,
    .k_pz2 = -0.18806359805613845,
    .k_p2z2 = 0.16119738257320032,
    .k_z3 = -0.026866170645131252,
    .k_z4 = 0.005223977625442188,
};

constexpr uint64_t kSign = uint64_t{0x8000000000000000};
constexpr uint64_t kAbs = uint64_t{0x7FFFFFFFFFFFFFFF};
constexpr uint64_t kInfinity = uint64_t{0x7FF0000000000000};

// NaN arguments. The formulas clamp |x| and carry a NaN argument through to
// the result in place of a value v <= |x|, which the minimum of v and |x|
// does, but minpd raises the invalid flag for a quiet NaN. The kernels ask
// first whether any lane of a step holds a NaN (nan_tested_kernel): if none
// does, the value is v itself and the clamp a plain minimum; otherwise
// (Quiet) the clamp is taken on the encodings (integer order is float order
// for non-negative doubles, and a NaN's encoding lies above the bound's) and
// the NaN lanes get |x| by a blend. Both give the same bits on every lane.
template <bool Quiet>
inline D2 clamp_magnitude(D2 m, D2 c) {
  if constexpr (Quiet) {
    const I2 above = as_signed(bits(m)) > as_signed(bits(c));
    return _mm_blendv_pd(m, c, reinterpret_cast<D2>(above));
  } else {
    return min_sse(m, c);
  }
}

template <bool Quiet>
inline D2 or_nan_of(D2 v, D2 m) {
  if constexpr (Quiet) {
    const I2 nan = as_signed(bits(m)) > as_signed(every_lane(kInfinity));
    return _mm_blendv_pd(v, m, reinterpret_cast<D2>(nan));
  } else {
    return v;
  }
}

// The quiet form reads x through a register barrier, so that the compiler
// does not share |x| between the two forms by computing it before the test.
template <bool Quiet, typename V>
[[gnu::always_inline]] inline V unshared(V x) {
  if constexpr (Quiet) asm("" : "+x"(x));
  return x;
}

// The constants of the vector steps, each in both lanes, built from k. The
// vectors of a step read them through one unhoisted() pointer (the
// high-accuracy and enhanced-performance steps): the compiler cannot lift
// them out of the loop (to keep some in registers and spill the rest to the
// stack before the first element), so each one is a memory operand of its
// use. A pointer per vector measured slower.
struct DErfLanes {
  U2 sign, abs, grid_bits, fraction, one_bits;
  D2 clamp, grid, tiny, node0, unpack, scale_down;
  D2 c_p, c_pp, c_z, c_pz;
  D2 l_p2, l_p3, l_p4, l_p5, l_z, l_pz, l_p2z, l_p3z, l_z2, l_pz2;
  D2 k_1, k_p, k_p2, k_p3, k_p4, k_p5, k_z, k_pz, k_p2z, k_p3z, k_z2, k_pz2, k_p2z2, k_z3, k_z4;
};

constexpr DErfLanes lanes_of(const DErfConstants& c) {
  return {
      .sign = every_lane(kSign),
      .abs = every_lane(kAbs),
      .grid_bits = every_lane(std::bit_cast<uint64_t>(c.grid)),
      .fraction = every_lane(uint64_t{0x007FFFFFFFFFFFFF}),
      .one_bits = every_lane(uint64_t{0x3FF0000000000000}),
      .clamp = every_lane(c.clamp),
      .grid = every_lane(c.grid),
      .tiny = every_lane(c.tiny),
      .node0 = every_lane(c.node0),
      .unpack = every_lane(c.unpack),
      .scale_down = every_lane(c.scale_down),
      .c_p = every_lane(c.c_p),
      .c_pp = every_lane(c.c_pp),
      .c_z = every_lane(c.c_z),
      .c_pz = every_lane(c.c_pz),
      .l_p2 = every_lane(c.l_p2),
      .l_p3 = every_lane(c.l_p3),
      .l_p4 = every_lane(c.l_p4),
      .l_p5 = every_lane(c.l_p5),
      .l_z = every_lane(c.l_z),
      .l_pz = every_lane(c.l_pz),
      .l_p2z = every_lane(c.l_p2z),
      .l_p3z = every_lane(c.l_p3z),
      .l_z2 = every_lane(c.l_z2),
      .l_pz2 = every_lane(c.l_pz2),
      .k_1 = every_lane(c.k_1),
      .k_p = every_lane(c.k_p),
      .k_p2 = every_lane(c.k_p2),
      .k_p3 = every_lane(c.k_p3),
      .k_p4 = every_lane(c.k_p4),
      .k_p5 = every_lane(c.k_p5),
      .k_z = every_lane(c.k_z),
      .k_pz = every_lane(c.k_pz),
      .k_p2z = every_lane(c.k_p2z),
      .k_p3z = every_lane(c.k_p3z),
      .k_z2 = every_lane(c.k_z2),
      .k_pz2 = every_lane(c.k_pz2),
      .k_p2z2 = every_lane(c.k_p2z2),
      .k_z3 = every_lane(c.k_z3),
      .k_z4 = every_lane(c.k_z4),
  };
}

alignas(16) constexpr DErfLanes kLanes = lanes_of(k);

// The high-accuracy formula on two vectors without NaN lanes, written out
// instruction by instruction: the two chains side by side, each constant a
// memory operand of its use, every intermediate in a register (two times
// eight), so that no value is copied to the stack and back. The arithmetic
// is that of vector_steps, operation for operation; only the sign is put on
// once at the end: under round to nearest (the mode the frame sets) a
// product or a sum of negated operands is the negated product or sum, bits
// and flags alike, and the sum S 2^-32 + H is never an exact zero of
// nonzero operands. The table rows are read at
// (derf_nodes_ha - 16 grid_bits) + 16 bits(u), which is the row of j =
// bits(u) - grid_bits (address arithmetic modulo 2^64). Registers, first
// vector / second: xmm2/3 the sign; xmm4/5 u, x_j, p, the first lane's row,
// then v; xmm6/7 d; xmm8/9 z, then the second lane's row; xmm10/11 masks,
// A1, the packed heads, M and L; xmm12/13 the z polynomial, Q and the sum;
// xmm14/15 A2, then H; the operand registers t, A0 and last the result.
// The offsets of the constants the instructions read:
static_assert(offsetof(DErfLanes, sign) == 0);
static_assert(offsetof(DErfLanes, abs) == 16);
static_assert(offsetof(DErfLanes, fraction) == 48);
static_assert(offsetof(DErfLanes, one_bits) == 64);
static_assert(offsetof(DErfLanes, clamp) == 80);
static_assert(offsetof(DErfLanes, grid) == 96);
static_assert(offsetof(DErfLanes, tiny) == 112);
static_assert(offsetof(DErfLanes, node0) == 128);
static_assert(offsetof(DErfLanes, unpack) == 144);
static_assert(offsetof(DErfLanes, scale_down) == 160);
static_assert(offsetof(DErfLanes, k_1) == 400);
static_assert(offsetof(DErfLanes, k_p) == 416);
static_assert(offsetof(DErfLanes, k_p2) == 432);
static_assert(offsetof(DErfLanes, k_p3) == 448);
static_assert(offsetof(DErfLanes, k_p4) == 464);
static_assert(offsetof(DErfLanes, k_p5) == 480);
static_assert(offsetof(DErfLanes, k_z) == 496);
static_assert(offsetof(DErfLanes, k_pz) == 512);
static_assert(offsetof(DErfLanes, k_p2z) == 528);
static_assert(offsetof(DErfLanes, k_p3z) == 544);
static_assert(offsetof(DErfLanes, k_z2) == 560);
static_assert(offsetof(DErfLanes, k_pz2) == 576);
static_assert(offsetof(DErfLanes, k_p2z2) == 592);
static_assert(offsetof(DErfLanes, k_z3) == 608);
static_assert(offsetof(DErfLanes, k_z4) == 624);

[[gnu::always_inline]] inline void high_pair(D2& a, D2& b) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(tables::derf_nodes_ha) -
                         16 * uintptr_t{std::bit_cast<uint64_t>(k.grid)};
  uint64_t ra, rb, rc, rd;
  __asm__ inline(
      // s = x & sign, t = min(|x|, clamp) (in the operand register)
      "movapd %[xa], %%xmm2\n\t"
      "movapd %[xb], %%xmm3\n\t"
      "andpd 0(%[c]), %%xmm2\n\t"
      "andpd 0(%[c]), %%xmm3\n\t"
      "andpd 16(%[c]), %[xa]\n\t"
      "andpd 16(%[c]), %[xb]\n\t"
      "minpd 80(%[c]), %[xa]\n\t"
      "minpd 80(%[c]), %[xb]\n\t"
      // u = t + 2^45, its bits to the general registers, x_j = u - 2^45 (0 below node0)
      "movapd %[xa], %%xmm4\n\t"
      "movapd %[xb], %%xmm5\n\t"
      "addpd 96(%[c]), %%xmm4\n\t"
      "addpd 96(%[c]), %%xmm5\n\t"
      "movq %%xmm4, %[ra]\n\t"
      "movq %%xmm5, %[rc]\n\t"
      "pextrq $1, %%xmm4, %[rb]\n\t"
      "pextrq $1, %%xmm5, %[rd]\n\t"
      "subpd 96(%[c]), %%xmm4\n\t"
      "subpd 96(%[c]), %%xmm5\n\t"
      "movapd %[xa], %%xmm10\n\t"
      "movapd %[xb], %%xmm11\n\t"
      "cmpnltpd 128(%[c]), %%xmm10\n\t"
      "cmpnltpd 128(%[c]), %%xmm11\n\t"
      "andpd %%xmm10, %%xmm4\n\t"
      "andpd %%xmm11, %%xmm5\n\t"
      // d = t - x_j, p = x_j d, z = d^2 (0 at or below tiny)
      "movapd %[xa], %%xmm6\n\t"
      "movapd %[xb], %%xmm7\n\t"
      "subpd %%xmm4, %%xmm6\n\t"
      "subpd %%xmm5, %%xmm7\n\t"
      "mulpd %%xmm6, %%xmm4\n\t"
      "mulpd %%xmm7, %%xmm5\n\t"
      "movapd %[xa], %%xmm10\n\t"
      "movapd %[xb], %%xmm11\n\t"
      "cmpnlepd 112(%[c]), %%xmm10\n\t"
      "cmpnlepd 112(%[c]), %%xmm11\n\t"
      "movapd %%xmm6, %%xmm8\n\t"
      "movapd %%xmm7, %%xmm9\n\t"
      "mulpd %%xmm6, %%xmm8\n\t"
      "mulpd %%xmm7, %%xmm9\n\t"
      "andpd %%xmm10, %%xmm8\n\t"
      "andpd %%xmm11, %%xmm9\n\t"
      // A0 (operand register), A1, A2 in p and the z polynomial, side by side
      "movapd %%xmm4, %[xa]\n\t"
      "movapd %%xmm5, %[xb]\n\t"
      "mulpd 480(%[c]), %[xa]\n\t"
      "mulpd 480(%[c]), %[xb]\n\t"
      "movapd %%xmm4, %%xmm10\n\t"
      "movapd %%xmm5, %%xmm11\n\t"
      "mulpd 544(%[c]), %%xmm10\n\t"
      "mulpd 544(%[c]), %%xmm11\n\t"
      "movapd %%xmm4, %%xmm14\n\t"
      "movapd %%xmm5, %%xmm15\n\t"
      "mulpd 592(%[c]), %%xmm14\n\t"
      "mulpd 592(%[c]), %%xmm15\n\t"
      "movapd %%xmm8, %%xmm12\n\t"
      "movapd %%xmm9, %%xmm13\n\t"
      "mulpd 624(%[c]), %%xmm12\n\t"
      "mulpd 624(%[c]), %%xmm13\n\t"
      "addpd 464(%[c]), %[xa]\n\t"
      "addpd 464(%[c]), %[xb]\n\t"
      "addpd 528(%[c]), %%xmm10\n\t"
      "addpd 528(%[c]), %%xmm11\n\t"
      "addpd 576(%[c]), %%xmm14\n\t"
      "addpd 576(%[c]), %%xmm15\n\t"
      "addpd 608(%[c]), %%xmm12\n\t"
      "addpd 608(%[c]), %%xmm13\n\t"
      "mulpd %%xmm4, %[xa]\n\t"
      "mulpd %%xmm5, %[xb]\n\t"
      "mulpd %%xmm4, %%xmm10\n\t"
      "mulpd %%xmm5, %%xmm11\n\t"
      "mulpd %%xmm4, %%xmm14\n\t"
      "mulpd %%xmm5, %%xmm15\n\t"
      "mulpd %%xmm8, %%xmm12\n\t"
      "mulpd %%xmm9, %%xmm13\n\t"
      "addpd 448(%[c]), %[xa]\n\t"
      "addpd 448(%[c]), %[xb]\n\t"
      "addpd 512(%[c]), %%xmm10\n\t"
      "addpd 512(%[c]), %%xmm11\n\t"
      "addpd 560(%[c]), %%xmm14\n\t"
      "addpd 560(%[c]), %%xmm15\n\t"
      "shl $4, %[ra]\n\t"
      "shl $4, %[rc]\n\t"
      "shl $4, %[rb]\n\t"
      "shl $4, %[rd]\n\t"
      "mulpd %%xmm4, %[xa]\n\t"
      "mulpd %%xmm5, %[xb]\n\t"
      "mulpd %%xmm4, %%xmm10\n\t"
      "mulpd %%xmm5, %%xmm11\n\t"
      "addpd %%xmm14, %%xmm12\n\t"
      "addpd %%xmm15, %%xmm13\n\t"
      "addpd 432(%[c]), %[xa]\n\t"
      "addpd 432(%[c]), %[xb]\n\t"
      "addpd 496(%[c]), %%xmm10\n\t"
      "addpd 496(%[c]), %%xmm11\n\t"
      "mulpd %%xmm8, %%xmm12\n\t"
      "mulpd %%xmm9, %%xmm13\n\t"
      "mulpd %%xmm4, %[xa]\n\t"
      "mulpd %%xmm5, %[xb]\n\t"
      "addpd %%xmm10, %%xmm12\n\t"
      "addpd %%xmm11, %%xmm13\n\t"
      "addpd 416(%[c]), %[xa]\n\t"
      "addpd 416(%[c]), %[xb]\n\t"
      "mulpd %%xmm8, %%xmm12\n\t"
      "mulpd %%xmm9, %%xmm13\n\t"
      "mulpd %%xmm4, %[xa]\n\t"
      "mulpd %%xmm5, %[xb]\n\t"
      "addpd 400(%[c]), %[xa]\n\t"
      "addpd 400(%[c]), %[xb]\n\t"
      // Q = ((.. z + A2) z + A1) z + A0; the rows (packed head, scaled derivative)
      "movupd (%[base],%[ra]), %%xmm4\n\t"
      "movupd (%[base],%[rc]), %%xmm5\n\t"
      "movupd (%[base],%[rb]), %%xmm8\n\t"
      "movupd (%[base],%[rd]), %%xmm9\n\t"
      "addpd %[xa], %%xmm12\n\t"
      "addpd %[xb], %%xmm13\n\t"
      "movapd %%xmm4, %%xmm10\n\t"
      "movapd %%xmm5, %%xmm11\n\t"
      "unpcklpd %%xmm8, %%xmm10\n\t"
      "unpcklpd %%xmm9, %%xmm11\n\t"
      "unpckhpd %%xmm8, %%xmm4\n\t"
      "unpckhpd %%xmm9, %%xmm5\n\t"
      "mulpd %%xmm6, %%xmm4\n\t"
      "mulpd %%xmm7, %%xmm5\n\t"
      // v = scaled d, H = head 2^1016, L = M H - H
      "movapd %%xmm10, %%xmm14\n\t"
      "movapd %%xmm11, %%xmm15\n\t"
      "andpd 48(%[c]), %%xmm14\n\t"
      "andpd 48(%[c]), %%xmm15\n\t"
      "mulpd 144(%[c]), %%xmm14\n\t"
      "mulpd 144(%[c]), %%xmm15\n\t"
      "psrlq $32, %%xmm10\n\t"
      "psrlq $32, %%xmm11\n\t"
      "por 64(%[c]), %%xmm10\n\t"
      "por 64(%[c]), %%xmm11\n\t"
      "mulpd %%xmm14, %%xmm10\n\t"
      "mulpd %%xmm15, %%xmm11\n\t"
      "subpd %%xmm14, %%xmm10\n\t"
      "subpd %%xmm15, %%xmm11\n\t"
      // S = (Q v + L) + v; the result (S 2^-32 + H) with the sign of x
      "mulpd %%xmm4, %%xmm12\n\t"
      "mulpd %%xmm5, %%xmm13\n\t"
      "addpd %%xmm10, %%xmm12\n\t"
      "addpd %%xmm11, %%xmm13\n\t"
      "addpd %%xmm4, %%xmm12\n\t"
      "addpd %%xmm5, %%xmm13\n\t"
      "mulpd 160(%[c]), %%xmm12\n\t"
      "mulpd 160(%[c]), %%xmm13\n\t"
      "addpd %%xmm14, %%xmm12\n\t"
      "addpd %%xmm15, %%xmm13\n\t"
      "xorpd %%xmm2, %%xmm12\n\t"
      "xorpd %%xmm3, %%xmm13\n\t"
      "movapd %%xmm12, %[xa]\n\t"
      "movapd %%xmm13, %[xb]\n\t"
      : [xa] "+x"(a), [xb] "+x"(b), [ra] "=&r"(ra), [rb] "=&r"(rb), [rc] "=&r"(rc), [rd] "=&r"(rd)
      : [c] "r"(&kLanes), [base] "r"(base)
      : "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13",
        "xmm14", "xmm15");
}
// High accuracy in a long call over steps of eight elements (two blocks of
// four, four vectors) from `in` to `out`, up to the first step that holds a
// NaN (tested before any of its arithmetic; nothing of it is stored), with
// high_pair's arithmetic operation for operation (the z polynomial takes A2,
// A1 and A0 in turn, the same sums). The test reads the step's encodings
// into the general registers: a NaN is a doubled encoding above that of the
// doubled infinity. (It raises no flag; a signalling NaN's invalid flag
// comes from the per-block test of the step it stops at, and a subnormal
// argument's denormal flag from the minimum in the front, as before.) Each
// step's front (|x| clamped, u, x_j, d, p and z) is worked out among the
// last Horner rounds of the step before it, once that step has tested it,
// into the other half of a scratch block on the stack: d, z, p and the bits
// of u a vector. A step then starts at its polynomials: p, one polynomial
// register (A2, then A1, then A0) and the z polynomial a vector (xmm0-11),
// each coefficient loaded once into xmm15 for the four vectors, z a memory
// operand; the front in xmm12-14; the ends one vector after another, each
// reading its row offsets from the bits of u and its rows from derf_ha_rows
// (the head H and the tail L = M H - H already taken apart: the product
// M H is left out, and with it only an inexact flag that the call raises
// anyway: u = t + 2^45 is inexact unless t is a node j/128, and at a node
// of a row with a nonzero head the last sum S 2^-32 + H is inexact). The
// sign goes on in the general registers: the argument's two encodings are
// read and masked to their sign bits before the result is stored (out may
// be in), and xored into the stored words after it (rdx holds the sign
// mask). Returns the number of steps stored.
//
// The NaN test of the step at byte offset o of in (r11 holds the doubled
// infinity's encoding; eax ends non-zero for a NaN).
#define QOR_DERF_TEST(o)                      \
  "xor %%eax, %%eax\n\t"                      \
  "mov " #o "+0(%[in]), %%r10\n\t"            \
  "add %%r10, %%r10\n\t"                       \
  "cmp %%r10, %%r11\n\t"                       \
  "adc $0, %%eax\n\t"                           \
  "mov " #o "+8(%[in]), %%r10\n\t"            \
  "add %%r10, %%r10\n\t"                       \
  "cmp %%r10, %%r11\n\t"                       \
  "adc $0, %%eax\n\t"                           \
  "mov " #o "+16(%[in]), %%r10\n\t"            \
  "add %%r10, %%r10\n\t"                       \
  "cmp %%r10, %%r11\n\t"                       \
  "adc $0, %%eax\n\t"                           \
  "mov " #o "+24(%[in]), %%r10\n\t"            \
  "add %%r10, %%r10\n\t"                       \
  "cmp %%r10, %%r11\n\t"                       \
  "adc $0, %%eax\n\t"                           \
  "mov " #o "+32(%[in]), %%r10\n\t"            \
  "add %%r10, %%r10\n\t"                       \
  "cmp %%r10, %%r11\n\t"                       \
  "adc $0, %%eax\n\t"                           \
  "mov " #o "+40(%[in]), %%r10\n\t"            \
  "add %%r10, %%r10\n\t"                       \
  "cmp %%r10, %%r11\n\t"                       \
  "adc $0, %%eax\n\t"                           \
  "mov " #o "+48(%[in]), %%r10\n\t"            \
  "add %%r10, %%r10\n\t"                       \
  "cmp %%r10, %%r11\n\t"                       \
  "adc $0, %%eax\n\t"                           \
  "mov " #o "+56(%[in]), %%r10\n\t"            \
  "add %%r10, %%r10\n\t"                       \
  "cmp %%r10, %%r11\n\t"                       \
  "adc $0, %%eax\n\t"                           \
  "test %%eax, %%eax\n\t"
// The front of the vector at byte offset o of in into the scratch slot at v:
// d, z, p, then the bits of u.
#define QOR_DERF_FRONT(o, v)                  \
  "movupd " #o "(%[in]), %%xmm12\n\t"         \
  "andpd 16(%[c]), %%xmm12\n\t"               \
  "minpd 80(%[c]), %%xmm12\n\t"               \
  "movapd %%xmm12, %%xmm13\n\t"               \
  "addpd 96(%[c]), %%xmm13\n\t"               \
  "movapd %%xmm13, " #v "+48+%[s]\n\t"        \
  "subpd 96(%[c]), %%xmm13\n\t"               \
  "movapd %%xmm12, %%xmm14\n\t"               \
  "cmpnltpd 128(%[c]), %%xmm14\n\t"           \
  "andpd %%xmm14, %%xmm13\n\t"                \
  "movapd %%xmm12, %%xmm14\n\t"               \
  "cmpnlepd 112(%[c]), %%xmm14\n\t"           \
  "subpd %%xmm13, %%xmm12\n\t"                \
  "mulpd %%xmm12, %%xmm13\n\t"                \
  "movapd %%xmm13, " #v "+32+%[s]\n\t"        \
  "movapd %%xmm12, " #v "+%[s]\n\t"           \
  "movapd %%xmm12, %%xmm13\n\t"               \
  "mulpd %%xmm12, %%xmm13\n\t"                \
  "andpd %%xmm14, %%xmm13\n\t"                \
  "movapd %%xmm13, " #v "+16+%[s]\n\t"
// The four vectors of a step: M(p, the polynomial register, the z
// polynomial, the row offsets' registers, the scratch slot).
#define QOR_DERF_EACH(M, h)                     \
  M(xmm0, xmm1, xmm2, r8, r9, h + 0, 0)         \
  M(xmm3, xmm4, xmm5, r8, r9, h + 64, 16)       \
  M(xmm6, xmm7, xmm8, r8, r9, h + 128, 32)      \
  M(xmm9, xmm10, xmm11, r8, r9, h + 192, 48)
#define QOR_DERF_OFFSETS(pp, x, zz, ra, rb, v, o)  \
  "mov " #v "+48+%[s], %%" #ra "\n\t"            \
  "mov " #v "+56+%[s], %%" #rb "\n\t"            \
  "shl $5, %%" #ra "\n\t"                        \
  "shl $5, %%" #rb "\n\t"
#define QOR_DERF_LOAD_P(pp, x, zz, ra, rb, v, o)   \
  "movapd " #v "+32+%[s], %%" #pp "\n\t"
#define QOR_DERF_LOAD_Z(pp, x, zz, ra, rb, v, o)   \
  "movapd " #v "+16+%[s], %%" #zz "\n\t"
#define QOR_DERF_COPY_P(pp, x, zz, ra, rb, v, o)   \
  "movapd %%" #pp ", %%" #x "\n\t"
#define QOR_DERF_MUL_K_Z(pp, x, zz, ra, rb, v, o)  \
  "mulpd %%xmm15, %%" #zz "\n\t"
#define QOR_DERF_ADD_K_Z(pp, x, zz, ra, rb, v, o)  \
  "addpd %%xmm15, %%" #zz "\n\t"
#define QOR_DERF_MUL_K_X(pp, x, zz, ra, rb, v, o)  \
  "mulpd %%xmm15, %%" #x "\n\t"
#define QOR_DERF_ADD_K_X(pp, x, zz, ra, rb, v, o)  \
  "addpd %%xmm15, %%" #x "\n\t"
#define QOR_DERF_MUL_P_X(pp, x, zz, ra, rb, v, o)  \
  "mulpd %%" #pp ", %%" #x "\n\t"
#define QOR_DERF_MUL_Z_Z(pp, x, zz, ra, rb, v, o)  \
  "mulpd " #v "+16+%[s], %%" #zz "\n\t"
#define QOR_DERF_ADD_X_Z(pp, x, zz, ra, rb, v, o)  \
  "addpd %%" #x ", %%" #zz "\n\t"
#define QOR_DERF_K(o) "movapd " #o "(%[c]), %%xmm15\n\t"
// The rows (H, L) and D (derf_ha_rows: the packed head taken apart),
// v = scaled d, S = (Q v + L) + v and the result (S 2^-32 + H) with the sign
// of x, stored (xmm12 and xmm13 spare).
#define QOR_DERF_BACK(pp, x, zz, ra, rb, v, o)     \
  QOR_DERF_OFFSETS(pp, x, zz, ra, rb, v, o)      \
  "movsd 16(%[base],%%" #ra "), %%" #pp "\n\t"  \
  "movhpd 16(%[base],%%" #rb "), %%" #pp "\n\t" \
  "movupd (%[base],%%" #ra "), %%" #x "\n\t"    \
  "movupd (%[base],%%" #rb "), %%xmm12\n\t"      \
  "mulpd " #v "+%[s], %%" #pp "\n\t"             \
  "movapd %%" #x ", %%xmm13\n\t"                 \
  "unpcklpd %%xmm12, %%" #x "\n\t"               \
  "unpckhpd %%xmm12, %%xmm13\n\t"                \
  "mulpd %%" #pp ", %%" #zz "\n\t"               \
  "addpd %%xmm13, %%" #zz "\n\t"                 \
  "addpd %%" #pp ", %%" #zz "\n\t"               \
  "mulpd 160(%[c]), %%" #zz "\n\t"               \
  "addpd %%" #x ", %%" #zz "\n\t"                \
  "mov " #o "(%[in]), %%" #ra "\n\t"             \
  "mov " #o "+8(%[in]), %%" #rb "\n\t"           \
  "and %%rdx, %%" #ra "\n\t"                     \
  "and %%rdx, %%" #rb "\n\t"                     \
  "movupd %%" #zz ", " #o "(%[out])\n\t"         \
  "xor %%" #ra ", " #o "(%[out])\n\t"            \
  "xor %%" #rb ", " #o "+8(%[out])\n\t"
// A step from the scratch half at h; F0 .. F3 (the next step's fronts, or
// nothing) among its Horner rounds.
#define QOR_DERF_STEP(h, F0, F1, F2, F3)                                  \
  QOR_DERF_EACH(QOR_DERF_LOAD_P, h)                                        \
  QOR_DERF_EACH(QOR_DERF_LOAD_Z, h)                                        \
  QOR_DERF_K(624) QOR_DERF_EACH(QOR_DERF_MUL_K_Z, h)                       \
  QOR_DERF_EACH(QOR_DERF_COPY_P, h)                                        \
  QOR_DERF_K(592) QOR_DERF_EACH(QOR_DERF_MUL_K_X, h)                       \
  QOR_DERF_K(608) QOR_DERF_EACH(QOR_DERF_ADD_K_Z, h)                       \
  QOR_DERF_K(576) QOR_DERF_EACH(QOR_DERF_ADD_K_X, h)                       \
  QOR_DERF_EACH(QOR_DERF_MUL_Z_Z, h)                                       \
  QOR_DERF_EACH(QOR_DERF_MUL_P_X, h)                                       \
  QOR_DERF_K(560) QOR_DERF_EACH(QOR_DERF_ADD_K_X, h)                       \
  QOR_DERF_EACH(QOR_DERF_ADD_X_Z, h)                                       \
  QOR_DERF_EACH(QOR_DERF_COPY_P, h)                                        \
  QOR_DERF_K(544) QOR_DERF_EACH(QOR_DERF_MUL_K_X, h)                       \
  QOR_DERF_K(528) QOR_DERF_EACH(QOR_DERF_ADD_K_X, h)                       \
  QOR_DERF_EACH(QOR_DERF_MUL_Z_Z, h)                                       \
  QOR_DERF_EACH(QOR_DERF_MUL_P_X, h)                                       \
  QOR_DERF_K(512) QOR_DERF_EACH(QOR_DERF_ADD_K_X, h)                       \
  QOR_DERF_EACH(QOR_DERF_MUL_P_X, h)                                       \
  QOR_DERF_K(496) QOR_DERF_EACH(QOR_DERF_ADD_K_X, h)                       \
  QOR_DERF_EACH(QOR_DERF_ADD_X_Z, h)                                       \
  QOR_DERF_EACH(QOR_DERF_MUL_Z_Z, h)                                       \
  QOR_DERF_EACH(QOR_DERF_COPY_P, h)                                        \
  QOR_DERF_K(480) QOR_DERF_EACH(QOR_DERF_MUL_K_X, h)                       \
  QOR_DERF_K(464) QOR_DERF_EACH(QOR_DERF_ADD_K_X, h) F0                       \
  QOR_DERF_EACH(QOR_DERF_MUL_P_X, h)                                       \
  QOR_DERF_K(448) QOR_DERF_EACH(QOR_DERF_ADD_K_X, h)                       \
  QOR_DERF_EACH(QOR_DERF_MUL_P_X, h)                                       \
  QOR_DERF_K(432) QOR_DERF_EACH(QOR_DERF_ADD_K_X, h) F1                       \
  QOR_DERF_EACH(QOR_DERF_MUL_P_X, h)                                       \
  QOR_DERF_K(416) QOR_DERF_EACH(QOR_DERF_ADD_K_X, h)                       \
  QOR_DERF_EACH(QOR_DERF_MUL_P_X, h)                                       \
  QOR_DERF_K(400) QOR_DERF_EACH(QOR_DERF_ADD_K_X, h) F2                       \
  QOR_DERF_EACH(QOR_DERF_ADD_X_Z, h) F3                                       \
  QOR_DERF_EACH(QOR_DERF_BACK, h)
#define QOR_DERF_STEP_0 \
  QOR_DERF_STEP(0, QOR_DERF_FRONT(64, 256), QOR_DERF_FRONT(80, 320), QOR_DERF_FRONT(96, 384), QOR_DERF_FRONT(112, 448))
#define QOR_DERF_STEP_1 \
  QOR_DERF_STEP(256, QOR_DERF_FRONT(64, 0), QOR_DERF_FRONT(80, 64), QOR_DERF_FRONT(96, 128), QOR_DERF_FRONT(112, 192))
#define QOR_DERF_LAST_0 QOR_DERF_STEP(0, , , , )
#define QOR_DERF_LAST_1 QOR_DERF_STEP(256, , , , )
#define QOR_DERF_NEXT   \
  "add $64, %[in]\n\t"  \
  "add $64, %[out]\n\t" \
  "dec %[left]\n\t"

[[gnu::always_inline]] inline int64_t high_steps4(const double* a, double* r, int64_t steps) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(tables::derf_ha_rows.words) -
                         32 * uintptr_t{std::bit_cast<uint64_t>(k.grid)};
  alignas(16) double scratch[64];
  const double* in = a;
  double* out = r;
  int64_t left = steps;
  __asm__ volatile(
      "movabs $0xFFE0000000000000, %%r11\n\t"
      "movabs $0x8000000000000000, %%rdx\n\t"
      QOR_DERF_TEST(0)
      "jnz 9f\n\t"
      QOR_DERF_FRONT(0, 0)
      QOR_DERF_FRONT(16, 64)
      QOR_DERF_FRONT(32, 128)
      QOR_DERF_FRONT(48, 192)
      "cmp $1, %[left]\n\t"
      "je 5f\n\t"
      ".p2align 5\n"
      "1:\n\t"
      QOR_DERF_TEST(64)
      "jnz 5f\n\t"
      QOR_DERF_STEP_0
      QOR_DERF_NEXT
      "cmp $1, %[left]\n\t"
      "je 6f\n\t"
      QOR_DERF_TEST(64)
      "jnz 6f\n\t"
      QOR_DERF_STEP_1
      QOR_DERF_NEXT
      "cmp $1, %[left]\n\t"
      "jne 1b\n"
      "5:\n\t"
      QOR_DERF_LAST_0
      QOR_DERF_NEXT
      "jmp 9f\n"
      "6:\n\t"
      QOR_DERF_LAST_1
      QOR_DERF_NEXT
      "9:"
      : [in] "+r"(in), [out] "+r"(out), [left] "+r"(left), [s] "=m"(scratch)
      : [c] "r"(&kLanes), [base] "r"(base)
      : "rax", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
        "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "memory", "cc");
  return (in - a) / 8;
}
#undef QOR_DERF_TEST
#undef QOR_DERF_FRONT
#undef QOR_DERF_EACH
#undef QOR_DERF_OFFSETS
#undef QOR_DERF_LOAD_P
#undef QOR_DERF_LOAD_Z
#undef QOR_DERF_COPY_P
#undef QOR_DERF_MUL_K_Z
#undef QOR_DERF_ADD_K_Z
#undef QOR_DERF_MUL_K_X
#undef QOR_DERF_ADD_K_X
#undef QOR_DERF_MUL_P_X
#undef QOR_DERF_MUL_Z_Z
#undef QOR_DERF_ADD_X_Z
#undef QOR_DERF_K
#undef QOR_DERF_BACK
#undef QOR_DERF_STEP
#undef QOR_DERF_STEP_0
#undef QOR_DERF_STEP_1
#undef QOR_DERF_LAST_0
#undef QOR_DERF_LAST_1
#undef QOR_DERF_NEXT

enum class Accuracy { Low, High, Enhanced };

// Calls of kLongCall elements and more go through lower_long_kernel: low
// accuracy two blocks a step, its constants left to the compiler;
// enhanced performance one block a step, each constant a memory operand of
// its use (measured best). Both read the table rows at the bits of u.
constexpr int32_t kLongCall = 32;
template <Accuracy A>
constexpr int32_t kLongUnroll = A == Accuracy::Low ? 2 : 1;

// The rows (E, D) of the two lanes of u = t + 2^45 for a long call, read
// at 16 bits(u) against a base moved down by 16 grid_bits bytes (address
// arithmetic modulo 2^64): the rows of j = bits(u) - grid_bits.
[[gnu::always_inline]] inline void biased_rows(U2 u_bits, D2& E, D2& D) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(tables::derf_nodes) -
                         16 * uintptr_t{std::bit_cast<uint64_t>(k.grid)};
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(reinterpret_cast<__m128i>(u_bits)));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(reinterpret_cast<__m128i>(u_bits), 1));
  const D2 p0 = _mm_loadu_pd(reinterpret_cast<const double*>(base + 16 * low));
  const D2 p1 = _mm_loadu_pd(reinterpret_cast<const double*>(base + 16 * high));
  E = _mm_unpacklo_pd(p0, p1);
  D = _mm_unpackhi_pd(p0, p1);
}

// K vectors, each operation applied to all of them side by side, so that
// their dependent chains overlap.
template <Accuracy A, bool Quiet, bool Long = false, int32_t K>
inline uint32_t vector_steps(const D2 (&x_in)[K], D2 (&result)[K]) {
  if constexpr (A == Accuracy::High && !Quiet && K == 2) {
    D2 a = x_in[0], b = x_in[1];
    high_pair(a, b);
    result[0] = a;
    result[1] = b;
    return 0;
  }
  D2 x[K];
  for (int32_t i = 0; i < K; ++i) x[i] = unshared<Quiet>(x_in[i]);
  // One read of each constant serves the K vectors.
  const DErfLanes* const shared = A == Accuracy::Low ? &kLanes : &unhoisted(kLanes, x[0]);
  const DErfLanes* c[K];
  for (int32_t i = 0; i < K; ++i) c[i] = shared;
  U2 s[K], j[K];
  D2 ax[K], t[K], xj[K], d[K], p[K], z[K];
  for (int32_t i = 0; i < K; ++i) s[i] = bits(x[i]) & c[i]->sign;
  for (int32_t i = 0; i < K; ++i) ax[i] = from_bits(bits(x[i]) & c[i]->abs);
  for (int32_t i = 0; i < K; ++i) t[i] = clamp_magnitude<Quiet>(ax[i], c[i]->clamp);  // a NaN gives the clamp
  U2 u_bits[K];
  for (int32_t i = 0; i < K; ++i) {
    const D2 u = t[i] + c[i]->grid;
    u_bits[i] = bits(u);
    j[i] = bits(u) - c[i]->grid_bits;
    xj[i] = u - c[i]->grid;
  }
  if constexpr (A == Accuracy::High) {
    for (int32_t i = 0; i < K; ++i) xj[i] = from_bits(bits(xj[i]) & as_unsigned(t[i] >= c[i]->node0));
  }
  for (int32_t i = 0; i < K; ++i) d[i] = t[i] - xj[i];
  for (int32_t i = 0; i < K; ++i) p[i] = xj[i] * d[i];
  for (int32_t i = 0; i < K; ++i) z[i] = from_bits(bits(d[i] * d[i]) & as_unsigned(t[i] > c[i]->tiny));
  if constexpr (A == Accuracy::High) {
    D2 A0[K], A1[K], A2[K], Q[K], packed[K], scaled[K];
    for (int32_t i = 0; i < K; ++i) {
      A0[i] = ((((c[i]->k_p5 * p[i] + c[i]->k_p4) * p[i] + c[i]->k_p3) * p[i] + c[i]->k_p2) * p[i] + c[i]->k_p) * p[i] +
              c[i]->k_1;
    }
    for (int32_t i = 0; i < K; ++i) {
      A1[i] = ((c[i]->k_p3z * p[i] + c[i]->k_p2z) * p[i] + c[i]->k_pz) * p[i] + c[i]->k_z;
    }
    for (int32_t i = 0; i < K; ++i) A2[i] = (c[i]->k_p2z2 * p[i] + c[i]->k_pz2) * p[i] + c[i]->k_z2;
    for (int32_t i = 0; i < K; ++i) {
      Q[i] = (((c[i]->k_z4 * z[i] + c[i]->k_z3) * z[i] + A2[i]) * z[i] + A1[i]) * z[i] + A0[i];
    }
    for (int32_t i = 0; i < K; ++i) {
      columns(rows_of<2>(reinterpret_cast<const double*>(tables::derf_nodes_ha), j[i]), 0,
              packed[i], scaled[i]);
    }
    for (int32_t i = 0; i < K; ++i) {
      const U2 word = bits(packed[i]);
      // The head erf(x_j) rounded toward zero (at most |x|); a NaN argument
      // comes through in its place (sign cleared).
      const D2 G = or_nan_of<Quiet>(from_bits(word & c[i]->fraction), ax[i]);
      const D2 H = G * c[i]->unpack;
      const D2 M = from_bits((word >> 32) | c[i]->one_bits);
      const D2 L = M * H - H;
      const D2 v = scaled[i] * d[i];
      const D2 S = (Q[i] * v + L) + v;
      result[i] = add_first(S * from_bits(bits(c[i]->scale_down) ^ s[i]),
                            from_bits(bits(H) ^ s[i]));
    }
  } else {
    D2 E[K], D[K];
    for (int32_t i = 0; i < K; ++i) {
      if constexpr (Long) {
        biased_rows(u_bits[i], E[i], D[i]);
      } else {
        columns(rows_of<2>(tables::derf_nodes, j[i]), 0, E[i], D[i]);
      }
    }
    for (int32_t i = 0; i < K; ++i) {
      // d' is d (at most |x|), or the argument's NaN (sign cleared) when x
      // is NaN.
      const D2 ds = from_bits(bits(or_nan_of<Quiet>(d[i], ax[i])) ^ s[i]);
      const D2 v = D[i] * ds;
      const D2 Es = from_bits(bits(E[i]) ^ s[i]);
      if constexpr (A == Accuracy::Enhanced) {
        const D2 q = (c[i]->c_pp * p[i] + c[i]->c_p) * p[i] + (c[i]->c_pz * p[i] + c[i]->c_z) * z[i];
        result[i] = (q * v + v) + Es;
      } else {
        const D2 Aa =
            (((c[i]->l_p5 * p[i] + c[i]->l_p4) * p[i] + c[i]->l_p3) * p[i] + c[i]->l_p2) * (p[i] * p[i]) - p[i];
        const D2 Bb = ((c[i]->l_p3z * p[i] + c[i]->l_p2z) * p[i] + c[i]->l_pz) * p[i] +
                      ((c[i]->l_pz2 * p[i] + c[i]->l_z2) * z[i] + c[i]->l_z);
        const D2 Q = Bb * z[i] + Aa;
        result[i] = (Q * v + v) + Es;
      }
    }
  }
  return 0;
}

template <Accuracy A>
[[gnu::noinline]] void lower_long_kernel(int32_t n, const double* a, double* r) {
  nan_tested_kernel<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings, AlignedStepWalk<4, kLongUnroll<A>>,
                    D2, 4>(
      n, a, r, [](const auto& x, auto& y) { return vector_steps<A, false, true>(x, y); },
      [](const auto& x, auto& y) { return vector_steps<A, true, true>(x, y); });
}

// The long calls' walk of the high-accuracy kernel: the units of
// the short calls' walk (a head up to the 16-byte boundary of a, blocks of
// four, vectors of two), but from the first block on steps(in, out, count)
// takes the steps of two blocks while they last. It stops at the first step
// that holds a NaN, whose two blocks go block by block (plain, or quiet for
// a block that holds a NaN), and starts again after it; the blocks and
// vectors after the last step follow as in the short calls' walk. Nothing is
// reported, so each block's results are those of a block on its own.
template <typename Steps, typename Plain, typename Quiet>
[[gnu::always_inline]] inline void stepped_walk(int32_t n, const double* a, double* r, Steps steps, Plain plain,
                                                Quiet quiet) {
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    const auto unit_body = [&](auto unit) __attribute__((always_inline)) {
      using U = decltype(unit);
      using L = qor_vm::loops::Lanes<D2, U::max, double>;
      D2 x[L::vectors], y[L::vectors];
      const L in = L::load(unit, a, qor_vm::loops::Fill::kPad, 0.75);
      for (int32_t v = 0; v < L::vectors; ++v) x[v] = in.v[v];
      if (__builtin_expect(detail::holds_nan(x), 0)) {
        detail::in_groups<D2, 2>(x, y, quiet);
      } else {
        detail::in_groups<D2, 2>(x, y, plain);
      }
      L out;
      for (int32_t v = 0; v < L::vectors; ++v) out.v[v] = y[v];
      out.store(unit, r);
    };
    if (n <= 0) return;
    int32_t i = qor_vm::loops::HeadToBoundary<2>::run(n, a, unit_body);
    for (int64_t count = (n - i) / 8; count > 0; count = (n - i) / 8) {
      const int64_t taken = steps(a + i, r + i, count);
      i += 8 * static_cast<int32_t>(taken);
      if (taken == count) break;
      unit_body(qor_vm::loops::Unit<4>{i, 4});
      unit_body(qor_vm::loops::Unit<4>{i + 4, 4});
      i += 8;
    }
    qor_vm::loops::walk_from<qor_vm::loops::Blocks<4>, qor_vm::loops::Pieces<2>>(n, i, unit_body);
  });
}

// High accuracy from kStepsFrom elements on, a function of its own (the
// short calls keep their walk): stepped_walk with high_steps4.
constexpr int32_t kStepsFrom = 32;

[[gnu::noinline]] void high_long_kernel(int32_t n, const double* a, double* r) {
  stepped_walk(
      n, a, r, [](const double* in, double* out, int64_t count) { return high_steps4(in, out, count); },
      [](const auto& x, auto& y) { return vector_steps<Accuracy::High, false>(x, y); },
      [](const auto& x, auto& y) { return vector_steps<Accuracy::High, true>(x, y); });
}

template <Accuracy A>
void kernel(int32_t n, const double* a, double* r) {
  if constexpr (A == Accuracy::High) {
    if (n >= kStepsFrom) {
      high_long_kernel(n, a, r);
      return;
    }
    // The same blocks one at a time: their two vectors go through high_pair
    // together, loaded and stored beside it with nothing held across it.
    nan_tested_kernel<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings, AlignedWalk<4>, D2, 2>(
        n, a, r, [](const auto& x, auto& y) { return vector_steps<A, false>(x, y); },
        [](const auto& x, auto& y) { return vector_steps<A, true>(x, y); });
    return;
  }
  if (n >= kLongCall) {
    lower_long_kernel<A>(n, a, r);
    return;
  }
  // Blocks two at a time: the four vectors of a step side by side. Nothing
  // is reported, so each block's results are those of a block on its own.
  nan_tested_kernel<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings, AlignedStepWalk<4, 2>,
                    D2, 4>(
      n, a, r, [](const auto& x, auto& y) { return vector_steps<A, false>(x, y); },
      [](const auto& x, auto& y) { return vector_steps<A, true>(x, y); });
}

}  // namespace

extern "C" void qor_zam_kernel_dErf_LA(int32_t n, const double* a, double* r) {
  kernel<Accuracy::Low>(n, a, r);
}
extern "C" void qor_zam_kernel_dErf_HA(int32_t n, const double* a, double* r) {
  kernel<Accuracy::High>(n, a, r);
}
extern "C" void qor_zam_kernel_dErf_EP(int32_t n, const double* a, double* r) {
  kernel<Accuracy::Enhanced>(n, a, r);
}

// ---- Accuracy ------------------------------------------------------------------------------
// The bound of each slot in ulps of the result, the intervals the accuracy
// harness sweeps, and the corrections' relative errors against the mean
// M = (1/d) int_0^d e^(-2 x_j u - u^2) du (high accuracy: (2/sqrt(pi)) M), in
// p = x_j d and z = d^2, measured in MPFR over every node x_j = j/128 up to
// the clamp with |d| <= 1/256 (d = t - x_j, t = |x| clamped); high accuracy's
// node 0 takes d up to 7/256.
namespace {

namespace accuracy = qor_vm::accuracy;

constexpr accuracy::Bound kBounds[] = {
    {accuracy::kLA, 2.48}, {accuracy::kHA, 0.768}, {accuracy::kEP, 3.15e+05}};
constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-6.0, 6.0}}, 2500, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-1000, 0x1p2}}, 600, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p2, -0x1p-1000}}, 600, accuracy::Sweep::kLogarithmic}};
constexpr accuracy::Fit kFits[] = {
    {"ep: mean of e^(-2 x_j u - u^2) on d", {-0x1p-8, 0x1p-8}, 4.3e-6, accuracy::Fit::kRelative, nullptr},
    {"la: mean of e^(-2 x_j u - u^2) on d", {-0x1p-8, 0x1p-8}, 1.7e-12, accuracy::Fit::kRelative, nullptr},
    {"ha: (2/sqrt(pi)) mean of e^(-2 x_j u - u^2) on d", {-0x1p-8, 0.02734375}, 1.7e-12,
     accuracy::Fit::kRelative, nullptr}};

}  // namespace

QOR_VM_ACCURACY(d, Erf, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(d, Erf, UNARY, qor_zam_kernel_dErf_LA, qor_zam_kernel_dErf_HA, qor_zam_kernel_dErf_EP,
              21.1f, 22.1f, 17.1f)
