// The long calls of the float sine at enhanced performance and low accuracy:
// every block of 32 elements from the start is loaded, tested and, when none
// of its lanes is flagged, computed and stored by one asm block; a flagged
// block, and the elements after the last block, are taken as the kernels'
// routed walk takes them (routed_blocks with a vector tail, trig_blocks.h):
// the same routes, results, raised flags, reports and stores.
//
// The asm block holds the block in registers from the test to the formula
// (the compiler's loop spilled the arguments, their magnitudes and signs,
// broadcast five constants again on every block and copied between the
// chains: about 385 instructions a block, here about 300). Every lane goes
// through the kernels' operations in their order, with the same operand
// first wherever both operands can be NaNs (that decides a NaN result's
// sign), so the results are those of the formulas. The sign of x is read
// again from the argument just before each vector is stored: a result array
// that is the argument array still holds that vector unchanged there.
#pragma once

#include <bit>
#include <cstdint>

#include "vm/core/lanes/lanes.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/trig/strig_sincos.h"
#include "vm/kernels/trig/trig_blocks.h"

namespace qor_vm::ssin_fast {

// Each constant of the block formulas in all four lanes, 16 bytes apart (the
// offsets the asm below names).
struct alignas(16) BlockConstants {
  uint32_t lanes[18][4];
};
constexpr BlockConstants make_block_constants() {
  const trig_lanes::FloatSinCosConstants& k = trig_lanes::kFloatSinCos;
  const float values[18] = {std::bit_cast<float>(trig_lanes::kAbsMaskF),
                            std::bit_cast<float>(trig_lanes::kSignBitF),
                            k.bound, k.inv_pi, k.shifter,
                            k.la_p1, k.la_p2, k.la_p3, k.la_p4, k.la_s1, k.la_s2, k.la_s3, k.la_s4,
                            k.ep_p1, k.ep_p2, k.ep_p3, k.ep_e3, k.ep_e5};
  BlockConstants c{};
  for (int32_t i = 0; i < 18; ++i)
    for (int32_t l = 0; l < 4; ++l) c.lanes[i][l] = std::bit_cast<uint32_t>(values[i]);
  return c;
}
inline constexpr BlockConstants kBlockConstants = make_block_constants();

#define QOR_SFB_ABS "0(%[c])"
#define QOR_SFB_SIGN "16(%[c])"
#define QOR_SFB_BOUND "32(%[c])"
#define QOR_SFB_INV_PI "48(%[c])"
#define QOR_SFB_SHIFTER "64(%[c])"
#define QOR_SFB_LA_P1 "80(%[c])"
#define QOR_SFB_LA_P2 "96(%[c])"
#define QOR_SFB_LA_P3 "112(%[c])"
#define QOR_SFB_LA_P4 "128(%[c])"
#define QOR_SFB_LA_S1 "144(%[c])"
#define QOR_SFB_LA_S2 "160(%[c])"
#define QOR_SFB_LA_S3 "176(%[c])"
#define QOR_SFB_LA_S4 "192(%[c])"
#define QOR_SFB_EP_P1 "208(%[c])"
#define QOR_SFB_EP_P2 "224(%[c])"
#define QOR_SFB_EP_P3 "240(%[c])"
#define QOR_SFB_EP_E3 "256(%[c])"
#define QOR_SFB_EP_E5 "272(%[c])"

// ---- The block test --------------------------------------------------------------------------
// The eight vectors loaded into xmm0-7 and turned into their magnitudes.
// First the largest magnitude pattern of the block against the bound's (one
// integer comparison: the patterns have no sign bit); a block not above it
// has no flagged lane. Otherwise the kernels' own test, the sign bits of
// bound - |x| gathered in xmm8 (a NaN lane is not flagged): its lane mask in
// m, and a jump to the end (label 9) when that is not zero. Where the quick
// comparison passes, the subtractions it leaves out would raise nothing the
// formula does not raise on the same lanes (inexact on every non-zero lane,
// a denormal operand on the same magnitudes).
#define QOR_SFB_LOAD(V, OFF) "movups " OFF "(%[a]), %%xmm" V "\n\tandps " QOR_SFB_ABS ", %%xmm" V "\n\t"
#define QOR_SFB_MAX(V) "pmaxud %%xmm" V ", %%xmm8\n\t"
#define QOR_SFB_SUB_FIRST(V) "movaps " QOR_SFB_BOUND ", %%xmm8\n\tsubps %%xmm" V ", %%xmm8\n\t"
#define QOR_SFB_SUB(V) "movaps " QOR_SFB_BOUND ", %%xmm9\n\tsubps %%xmm" V ", %%xmm9\n\torps %%xmm9, %%xmm8\n\t"
#define QOR_SFB_TEST                                                                             \
  QOR_SFB_LOAD("0", "0") QOR_SFB_LOAD("1", "16") QOR_SFB_LOAD("2", "32") QOR_SFB_LOAD("3", "48")   \
  QOR_SFB_LOAD("4", "64") QOR_SFB_LOAD("5", "80") QOR_SFB_LOAD("6", "96") QOR_SFB_LOAD("7", "112") \
  "movdqa %%xmm0, %%xmm8\n\t" QOR_SFB_MAX("1") QOR_SFB_MAX("2") QOR_SFB_MAX("3") QOR_SFB_MAX("4")   \
  QOR_SFB_MAX("5") QOR_SFB_MAX("6") QOR_SFB_MAX("7")                                               \
  "pcmpgtd " QOR_SFB_BOUND ", %%xmm8\n\tmovmskps %%xmm8, %[m]\n\ttestl %[m], %[m]\n\tjz 8f\n\t"     \
  QOR_SFB_SUB_FIRST("0") QOR_SFB_SUB("1") QOR_SFB_SUB("2") QOR_SFB_SUB("3") QOR_SFB_SUB("4")         \
  QOR_SFB_SUB("5") QOR_SFB_SUB("6") QOR_SFB_SUB("7")                                               \
  "movmskps %%xmm8, %[m]\n\ttestl %[m], %[m]\n\tjnz 9f\n8:\n\t"

// ---- The formula, four vectors at a time ----------------------------------------------------
// A group of four vectors goes through the formula operation by operation
// (the four chains side by side): V (|x|, turned into the remainder, then
// its square), W (the turns, then the polynomial and the result) in
// xmm4-7, P (the parity, then rhos) in xmm8-11 and T (scratch) in xmm12.
// The first group's V are xmm0-3; the second group's are xmm13-15, where the
// magnitudes of vectors 4-6 wait, and xmm0, vector 7 read again. Each step is
// one to three operations of one vector; Q4 applies it to a group's four
// vectors in turn (byte offsets OFF0 .. OFF3 in the block).
#define QOR_SFB_Q4(S, V0, V1, V2, V3, OFF0, OFF1, OFF2, OFF3)                                 \
  S(V0, "4", "8", "12", OFF0) S(V1, "5", "9", "12", OFF1) S(V2, "6", "10", "12", OFF2)         \
  S(V3, "7", "11", "12", OFF3)
// The turns: t = |x| * (1/pi) + shifter, the parity t << 31 in P, then
// N = t - shifter.
#define QOR_SFB_COPY_VW(V, W, P, T, OFF) "movaps %%xmm" V ", %%xmm" W "\n\t"
#define QOR_SFB_MUL_INV_PI(V, W, P, T, OFF) "mulps " QOR_SFB_INV_PI ", %%xmm" W "\n\t"
#define QOR_SFB_ADD_SHIFTER(V, W, P, T, OFF) "addps " QOR_SFB_SHIFTER ", %%xmm" W "\n\t"
#define QOR_SFB_PARITY(V, W, P, T, OFF) "movaps %%xmm" W ", %%xmm" P "\n\tpslld $31, %%xmm" P "\n\t"
#define QOR_SFB_SUB_SHIFTER(V, W, P, T, OFF) "subps " QOR_SFB_SHIFTER ", %%xmm" W "\n\t"
// One part of pi off the remainder, V = V - N * part; the last part
// multiplies N itself.
#define QOR_SFB_PART(V, W, T, PART) \
  "movaps %%xmm" W ", %%xmm" T "\n\tmulps " PART ", %%xmm" T "\n\tsubps %%xmm" T ", %%xmm" V "\n\t"
#define QOR_SFB_LAST_PART(V, W, PART) "mulps " PART ", %%xmm" W "\n\tsubps %%xmm" W ", %%xmm" V "\n\t"
#define QOR_SFB_LA_P1_OFF(V, W, P, T, OFF) QOR_SFB_PART(V, W, T, QOR_SFB_LA_P1)
#define QOR_SFB_LA_P2_OFF(V, W, P, T, OFF) QOR_SFB_PART(V, W, T, QOR_SFB_LA_P2)
#define QOR_SFB_LA_P3_OFF(V, W, P, T, OFF) QOR_SFB_PART(V, W, T, QOR_SFB_LA_P3)
#define QOR_SFB_LA_P4_OFF(V, W, P, T, OFF) QOR_SFB_LAST_PART(V, W, QOR_SFB_LA_P4)
#define QOR_SFB_EP_P1_OFF(V, W, P, T, OFF) QOR_SFB_PART(V, W, T, QOR_SFB_EP_P1)
#define QOR_SFB_EP_P2_OFF(V, W, P, T, OFF) QOR_SFB_PART(V, W, T, QOR_SFB_EP_P2)
#define QOR_SFB_EP_P3_OFF(V, W, P, T, OFF) QOR_SFB_LAST_PART(V, W, QOR_SFB_EP_P3)
// rhos = rho ^ parity in P, rho2 = rho * rho in V.
#define QOR_SFB_RHOS(V, W, P, T, OFF) "pxor %%xmm" V ", %%xmm" P "\n\t"
#define QOR_SFB_SQUARE(V, W, P, T, OFF) "mulps %%xmm" V ", %%xmm" V "\n\t"
// The polynomial of rho2 in W (its top coefficient first, then times rho2).
#define QOR_SFB_LOAD_LA_S4(V, W, P, T, OFF) "movaps " QOR_SFB_LA_S4 ", %%xmm" W "\n\t"
#define QOR_SFB_LOAD_EP_E5(V, W, P, T, OFF) "movaps " QOR_SFB_EP_E5 ", %%xmm" W "\n\t"
#define QOR_SFB_MUL_SQUARE(V, W, P, T, OFF) "mulps %%xmm" V ", %%xmm" W "\n\t"
#define QOR_SFB_ADD_LA_S3(V, W, P, T, OFF) "addps " QOR_SFB_LA_S3 ", %%xmm" W "\n\t"
#define QOR_SFB_ADD_LA_S2(V, W, P, T, OFF) "addps " QOR_SFB_LA_S2 ", %%xmm" W "\n\t"
#define QOR_SFB_ADD_LA_S1(V, W, P, T, OFF) "addps " QOR_SFB_LA_S1 ", %%xmm" W "\n\t"
#define QOR_SFB_ADD_EP_E3(V, W, P, T, OFF) "addps " QOR_SFB_EP_E3 ", %%xmm" W "\n\t"
// W = p * rhos, then W + rhos (p, then the product, the first operand).
#define QOR_SFB_MUL_RHOS(V, W, P, T, OFF) "mulps %%xmm" P ", %%xmm" W "\n\t"
#define QOR_SFB_ADD_RHOS(V, W, P, T, OFF) "addps %%xmm" P ", %%xmm" W "\n\t"
// The sign of x (read again from the argument), then the store.
#define QOR_SFB_SIGNED_STORE(V, W, P, T, OFF)                                                  \
  "movups " OFF "(%[a]), %%xmm" T "\n\tandps " QOR_SFB_SIGN ", %%xmm" T "\n\t"                 \
  "xorps %%xmm" T ", %%xmm" W "\n\tmovups %%xmm" W ", " OFF "(%[r])\n\t"

#define QOR_SFB_TURNS(G) \
  G(QOR_SFB_COPY_VW) G(QOR_SFB_MUL_INV_PI) G(QOR_SFB_ADD_SHIFTER) G(QOR_SFB_PARITY) G(QOR_SFB_SUB_SHIFTER)
#define QOR_SFB_LA(G)                                                                         \
  QOR_SFB_TURNS(G) G(QOR_SFB_LA_P1_OFF) G(QOR_SFB_LA_P2_OFF) G(QOR_SFB_LA_P3_OFF)             \
  G(QOR_SFB_LA_P4_OFF) G(QOR_SFB_RHOS) G(QOR_SFB_SQUARE) G(QOR_SFB_LOAD_LA_S4)                \
  G(QOR_SFB_MUL_SQUARE) G(QOR_SFB_ADD_LA_S3) G(QOR_SFB_MUL_SQUARE) G(QOR_SFB_ADD_LA_S2)       \
  G(QOR_SFB_MUL_SQUARE) G(QOR_SFB_ADD_LA_S1) G(QOR_SFB_MUL_SQUARE) G(QOR_SFB_MUL_RHOS)        \
  G(QOR_SFB_ADD_RHOS) G(QOR_SFB_SIGNED_STORE)
#define QOR_SFB_EP(G)                                                                         \
  QOR_SFB_TURNS(G) G(QOR_SFB_EP_P1_OFF) G(QOR_SFB_EP_P2_OFF) G(QOR_SFB_EP_P3_OFF)             \
  G(QOR_SFB_RHOS) G(QOR_SFB_SQUARE) G(QOR_SFB_LOAD_EP_E5) G(QOR_SFB_MUL_SQUARE)               \
  G(QOR_SFB_ADD_EP_E3) G(QOR_SFB_MUL_SQUARE) G(QOR_SFB_MUL_RHOS) G(QOR_SFB_ADD_RHOS)          \
  G(QOR_SFB_SIGNED_STORE)

#define QOR_SFB_FIRST(S) QOR_SFB_Q4(S, "0", "1", "2", "3", "0", "16", "32", "48")
#define QOR_SFB_SECOND(S) QOR_SFB_Q4(S, "13", "14", "15", "0", "64", "80", "96", "112")
#define QOR_SFB_HOLD "movaps %%xmm4, %%xmm13\n\tmovaps %%xmm5, %%xmm14\n\tmovaps %%xmm6, %%xmm15\n\t"
#define QOR_SFB_RELOAD "movups 112(%[a]), %%xmm0\n\tandps " QOR_SFB_ABS ", %%xmm0\n\t"

// One block from a: 0 when none of its lanes is flagged and its results are
// stored from r on; otherwise not 0, and nothing stored.
#define QOR_SFB_BLOCK_FUNCTION(NAME, FORMULA)                                                  \
  inline uint32_t NAME(const float* a, float* r) {                                             \
    uint32_t m;                                                                                \
    __asm__ volatile(QOR_SFB_TEST QOR_SFB_HOLD FORMULA(QOR_SFB_FIRST) QOR_SFB_RELOAD           \
                     FORMULA(QOR_SFB_SECOND) "9:\n\t"                                           \
                     : [m] "=&r"(m)                                                             \
                     : [a] "r"(a), [r] "r"(r), [c] "r"(&kBlockConstants)                        \
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",   \
                       "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "cc",      \
                       "memory");                                                               \
    return m;                                                                                  \
  }
QOR_SFB_BLOCK_FUNCTION(la_block, QOR_SFB_LA)
QOR_SFB_BLOCK_FUNCTION(ep_block, QOR_SFB_EP)

// ---- The fast paths of the elements after the blocks ---------------------------------------
// p * rhos + rhos with p the first operand of both operations, as the kernels'
// compiled walks take them: where both are NaNs (a NaN argument with an odd
// parity) that decides the sign of the result, and the compiler would choose
// either order on its own.
inline lanes::F4 times_plus_first(lanes::F4 p, lanes::F4 rhos) {
  __asm__("mulps %1, %0" : "+x"(p) : "x"(rhos));
  __asm__("addps %1, %0" : "+x"(p) : "x"(rhos));
  return p;
}
inline float times_plus_first(float p, float rhos) {
  __asm__("mulss %1, %0" : "+x"(p) : "x"(rhos));
  __asm__("addss %1, %0" : "+x"(p) : "x"(rhos));
  return p;
}
// The kernels' la_sine_of and ep_sine_of (strig_sincos.h) in that order.
template <typename V>
inline V la_sine_of_first(V rho, trig_lanes::UWord<V> parity) {
  const trig_lanes::FloatSinCosConstants& k = trig_lanes::kFloatSinCos;
  const V rho2 = rho * rho;
  const V rhos = trig_lanes::as_value<V>(trig_lanes::bits(rho) ^ parity);
  const V p = (((k.la_s4 * rho2 + k.la_s3) * rho2 + k.la_s2) * rho2 + k.la_s1) * rho2;
  return times_plus_first(p, rhos);
}
template <typename V>
inline V ep_sine_of_first(V rho, trig_lanes::UWord<V> parity) {
  const trig_lanes::FloatSinCosConstants& k = trig_lanes::kFloatSinCos;
  const V rho2 = rho * rho;
  const V rhos = trig_lanes::as_value<V>(trig_lanes::bits(rho) ^ parity);
  return times_plus_first((k.ep_e5 * rho2 + k.ep_e3) * rho2, rhos);
}

// ---- The walk ---------------------------------------------------------------------------------
// What routed_blocks<F4, 32, 1, true> does, with block(a + i, r + i) for the
// blocks: a flagged block takes the special route into a buffer (the lanes
// pick selects settled through batch and the reporter under `name`) and is
// stored from there; after the blocks, vectors (up to kTailUnroll together)
// and single elements as that walk takes them.
template <typename Block, typename Test, typename Fast, typename Route, typename Pick,
          typename Batch>
inline void blocks_then_tail(int32_t n, const float* a, float* r, Block&& block, Test&& test,
                             Fast&& fast, Route&& route, Pick&& pick, Batch&& batch,
                             const char* name) {
  using V = lanes::F4;
  using M = lanes::Memory<V>;
  constexpr int32_t kBlock = 32;
  constexpr int32_t vectors = kBlock / M::lanes;
  int32_t i = 0;
  for (; n - i >= kBlock; i += kBlock) {
    if (__builtin_expect(block(a + i, r + i) == 0, 1)) continue;
    alignas(64) float args[kBlock];
    alignas(64) float out[kBlock];
    uint32_t picked = 0;
    for (int32_t v = 0; v < vectors; ++v) {
      const V x = M::load(a + i + v * M::lanes);
      M::store(args + v * M::lanes, x);
      M::store(out + v * M::lanes, route(x));
      picked |= lanes::lane_mask(pick(x)) << (v * M::lanes);
    }
    trig_blocks::settle_picked(picked, i, args, out, a, r, name, batch);
    for (int32_t v = 0; v < vectors; ++v) M::store(r + i + v * M::lanes, M::load(out + v * M::lanes));
  }
  const auto element = [&](int32_t e) {
    const float x = a[e];
    if (__builtin_expect(!test(x), 1)) {
      r[e] = fast(x);
    } else {
      float o = route(x);
      trig_blocks::settle_picked(pick(x) ? 1u : 0u, e, &x, &o, a, r, name, batch);
      r[e] = o;
    }
  };
  const auto vector = [&](int32_t at, V x) { M::store(r + at, fast(x)); };
  loops::walk_from<loops::Blocks<M::lanes, trig_blocks::kTailUnroll>, loops::Elements>(
      n, i, [&](auto unit) {
        using Unit = decltype(unit);
        if constexpr (requires { Unit::units; }) {
          const int32_t at = unit.begin;
          V x[Unit::units];
          uint32_t masks[Unit::units];
          uint32_t any = 0;
          for (int32_t u = 0; u < Unit::units; ++u) {
            x[u] = M::load(a + at + u * M::lanes);
            masks[u] = trig_blocks::any_lane(test(x[u]));
            any |= masks[u];
          }
          if (__builtin_expect(any == 0, 1)) {
#pragma GCC unroll 16
            for (int32_t u = 0; u < Unit::units; ++u) vector(at + u * M::lanes, x[u]);
          } else {
            for (int32_t u = 0; u < Unit::units; ++u) {
              if (masks[u] == 0) {
                vector(at + u * M::lanes, x[u]);
              } else {
                for (int32_t e = 0; e < M::lanes; ++e) element(at + u * M::lanes + e);
              }
            }
          }
        } else if constexpr (Unit::max == M::lanes) {
          const V x = M::load(a + unit.begin);
          if (__builtin_expect(trig_blocks::any_lane(test(x)) == 0, 1)) {
            vector(unit.begin, x);
          } else {
            for (int32_t e = 0; e < M::lanes; ++e) element(unit.begin + e);
          }
        } else {
          element(unit.begin);
        }
      });
}

}  // namespace qor_vm::ssin_fast
