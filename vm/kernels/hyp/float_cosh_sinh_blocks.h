// The walk of the float Cosh and Sinh kernels at low accuracy and enhanced
// performance, with the blocks that hold no flagged lane computed in groups
// of vectors.
//
// The walk is reported_walk's (walks.h): a head to the 16-byte boundary of
// a, blocks of 32, blocks of 16, vectors, the last vector padded. A block of
// 32 or 16 is loaded whole and tested once, on the largest of its lanes'
// magnitudes; when no lane is flagged, its vectors take vector(x, |x|) four
// at a time, each group's results held at their place and stored before
// the next group starts, so that the compiler keeps one group's values in
// the registers instead of spreading all the block's vectors over them (and
// the stack). vector is the kernel's formula: the same operations in the
// same order on every lane, so the results and the flags raised are those
// of the formula. Every other unit, and a block with a flagged lane, is
// reported_walk's unit body, which loads the unit again (nothing of it is
// stored yet): the results, the reports and what each report sees stored
// are reported_walk's. The short calls' walks may take that body with its
// flagged case out of line (separate_unit), which leaves a call of a few
// elements one small frame instead of a walk calling a unit body that
// realigns the stack for its scratch records.
#pragma once

#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/operands.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/take_back.h"

namespace qor_vm::hyp {

// The reduction |x| = N ln2 + r of both families, its constants in every
// lane: the magnitude mask, the bit pattern of 0.5 (the base of 2^N/2 and
// 2^-N/2), 1/ln2, the shifter 1.5 2^23 and ln2 in two parts.
struct HalfPowerVectors {
  lanes::Splat<uint32_t> magnitude, half;
  lanes::Splat<float> inv_ln2, shifter, ln2_hi, ln2_lo;
};

// |x| = N ln2 + r, with plus = 2^N/2 and minus = 2^-N/2 (+0 for N = 126),
// for a clean lane (y = |x| up to 87.34), the constants read from the
// record c->reduction: the arithmetic of the kernels' own reductions,
// operation for operation.
struct HalfPowers {
  lanes::F4 r, plus, minus;
};
template <typename C>
QOR_ALWAYS_INLINE HalfPowers half_powers(lanes::F4 y, const C* c) {
  using namespace qor_vm::lanes;
  const F4 t = y * operand(c->reduction.inv_ln2) + operand(c->reduction.shifter);
  const F4 n = t - operand(c->reduction.shifter);
  const U4 p = bits(t) << 23;
  const F4 r = (y - n * operand(c->reduction.ln2_hi)) - n * operand(c->reduction.ln2_lo);
  return {r, from_bits(operand(c->reduction.half) + p), from_bits(operand(c->reduction.half) - p)};
}

// reported_walk's unit body with the flagged unit in a function of its own
// (called, not inlined, and compiled as ordinary code): the same loads,
// tests, arithmetic and reports as the body written in place, while the
// caller's clean path keeps a small frame (no scratch records, no stack
// realignment), which is most of a call of a few elements.
template <typename Formula, typename Flags, typename Callout, int32_t Max>
[[gnu::noinline]] void flagged_unit(loops::Unit<Max> unit, const float* a, float* r, Formula formula, Flags flags,
                                    Callout callout, const char* name) {
  loops::detail::discarding_unit_inline<lanes::F4, settle::kInvalidOnSignallingNan>(
      unit, a, r, formula, flags, settle::through_reporter(callout, a, r, name), loops::Fill::kPad, 0.0f);
}
template <typename Formula, typename Flags, typename Callout, int32_t Max>
QOR_ALWAYS_INLINE void separate_unit(loops::Unit<Max> unit, const float* a, float* r, Formula formula, Flags flags,
                                     Callout callout, const char* name) {
  using L = loops::Lanes<lanes::F4, Max, float>;
  const L x = L::load(unit, a, loops::Fill::kPad, 0.0f);
  if (__builtin_expect(x.mask(unit, flags) == 0, 1)) {
    x.map(formula).store(unit, r);
    return;
  }
  flagged_unit(unit, a, r, formula, flags, callout, name);
}

// The walk. formula and flags are the kernel's, for reported_walk's unit
// body; clean(largest) says whether a block whose largest lane magnitude
// (the bit patterns compared as unsigned integers, lane by lane) is
// `largest` has no flagged lane; vector(x, y) is the formula on arguments x
// with magnitudes y. Separate: the units other than clean blocks take
// separate_unit.
template <bool Separate = false, typename Formula, typename Flags, typename Clean, typename Vector, typename Callout>
QOR_ALWAYS_INLINE void clean_block_walk(int32_t n, const float* a, float* r, Formula formula, Flags flags,
                                        Clean clean, Vector vector, Callout callout, const char* name) {
  using namespace qor_vm::lanes;
  constexpr int kGroup = 4;
  loops::walk<loops::HeadToBoundary<4>, loops::Blocks<32>, loops::Blocks<16>, loops::Blocks<4>, loops::Rest<4>>(
      n, a, [&](auto unit) {
        constexpr int32_t kMax = decltype(unit)::max;
        if constexpr (kMax == 32 || kMax == 16) {
          constexpr int kVectors = kMax / 4;
          const float* in = a + unit.begin;
          float* out = r + unit.begin;
          F4 x[kVectors], y[kVectors];
          for (int v = 0; v < kVectors; ++v) {
            x[v] = _mm_loadu_ps(in + 4 * v);
            y[v] = magnitude(x[v]);
          }
          __m128i largest = reinterpret_cast<__m128i>(y[0]);
          for (int v = 1; v < kVectors; ++v) largest = _mm_max_epu32(largest, reinterpret_cast<__m128i>(y[v]));
          if (__builtin_expect(clean(largest), 1)) {
#pragma GCC unroll 8
            for (int v = 0; v < kVectors; v += kGroup) {
              F4 z[kGroup];
#pragma GCC unroll 8
              for (int g = 0; g < kGroup; ++g) z[g] = vector(x[v + g], y[v + g]);
#pragma GCC unroll 8
              for (int g = 0; g < kGroup; ++g) kernels::settled(z[g]);
#pragma GCC unroll 8
              for (int g = 0; g < kGroup; ++g) _mm_storeu_ps(out + 4 * (v + g), z[g]);
            }
            return;
          }
        }
        if constexpr (Separate) {
          separate_unit(unit, a, r, formula, flags, callout, name);
        } else {
          loops::lanewise_discarding<F4, false>(unit, a, r, formula, flags,
                                                settle::through_reporter(callout, a, r, name), loops::Fill::kPad, 0.0f);
        }
      });
}

// The body of clean_block_walk's units, for stepped_block_walk: a copy of
// clean_block_walk's own, which stays as it is written (with its body taken
// out into a function, the kernels' other walks beside it compiled
// differently).
template <typename Unit, typename Formula, typename Flags, typename Clean, typename Vector, typename Callout>
QOR_ALWAYS_INLINE void stepped_block_unit(Unit unit, const float* a, float* r, Formula formula, Flags flags,
                                          Clean clean, Vector vector, Callout callout, const char* name) {
  using namespace qor_vm::lanes;
  constexpr int kGroup = 4;
  constexpr int32_t kMax = Unit::max;
  if constexpr (kMax == 32 || kMax == 16) {
    constexpr int kVectors = kMax / 4;
    const float* in = a + unit.begin;
    float* out = r + unit.begin;
    F4 x[kVectors], y[kVectors];
    for (int v = 0; v < kVectors; ++v) {
      x[v] = _mm_loadu_ps(in + 4 * v);
      y[v] = magnitude(x[v]);
    }
    __m128i largest = reinterpret_cast<__m128i>(y[0]);
    for (int v = 1; v < kVectors; ++v) largest = _mm_max_epu32(largest, reinterpret_cast<__m128i>(y[v]));
    if (__builtin_expect(clean(largest), 1)) {
#pragma GCC unroll 8
      for (int v = 0; v < kVectors; v += kGroup) {
        F4 z[kGroup];
#pragma GCC unroll 8
        for (int g = 0; g < kGroup; ++g) z[g] = vector(x[v + g], y[v + g]);
#pragma GCC unroll 8
        for (int g = 0; g < kGroup; ++g) kernels::settled(z[g]);
#pragma GCC unroll 8
        for (int g = 0; g < kGroup; ++g) _mm_storeu_ps(out + 4 * (v + g), z[g]);
      }
      return;
    }
  }
  loops::lanewise_discarding<F4, false>(unit, a, r, formula, flags, settle::through_reporter(callout, a, r, name),
                                        loops::Fill::kPad, 0.0f);
}
// clean_block_walk with its blocks of 32 given to run(in, out, blocks),
// which stores the results of up to `blocks` (at least 1) blocks of 32 from
// in and returns how many it stored, stopping before the first block that
// holds a flagged lane; that block takes the unit body, and run goes on
// after it. The units, their order and what each computes and stores are
// clean_block_walk's.
template <typename Run, typename Formula, typename Flags, typename Clean, typename Vector, typename Callout>
QOR_ALWAYS_INLINE void stepped_block_walk(int32_t n, const float* a, float* r, Formula formula, Flags flags,
                                          Clean clean, Vector vector, Callout callout, const char* name, Run run) {
  const auto body = [&](auto unit) {
    stepped_block_unit(unit, a, r, formula, flags, clean, vector, callout, name);
  };
  if (n <= 0) return;
  int32_t i = loops::HeadToBoundary<4>::run(n, a, body);
  int32_t blocks = (n - i) / 32;
  while (blocks > 0) {
    const int32_t stored = run(a + i, r + i, blocks);
    i += 32 * stored;
    blocks -= stored;
    if (blocks > 0) {
      body(loops::Unit<32>{i, 32});
      i += 32;
      --blocks;
    }
  }
  loops::walk_from<loops::Blocks<16>, loops::Blocks<4>, loops::Rest<4>>(n, i, body);
}

// Whether the walk of n elements from a meets a block of sixteen: whether
// 16 elements or more follow the head.
inline bool meets_a_block(int32_t n, const float* a) {
  return n >= 16 && n - loops::detail::bytes_to_boundary(a) / static_cast<int32_t>(sizeof(float)) >= 16;
}

// The same walk for the calls that meet no block: the head, vectors, the
// last vector padded.
template <typename Formula, typename Flags, typename Callout>
QOR_ALWAYS_INLINE void short_walk(int32_t n, const float* a, float* r, Formula formula, Flags flags, Callout callout,
                                  const char* name) {
  loops::walk<loops::HeadToBoundary<4>, loops::Blocks<4>, loops::Rest<4>>(n, a, [&](auto unit) {
    separate_unit(unit, a, r, formula, flags, callout, name);
  });
}

}  // namespace qor_vm::hyp
