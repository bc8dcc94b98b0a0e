// The loop of the complex modulus kernels, for double and float elements
// alike: blocks of elements from the start of the arrays, then single
// elements, each computed by a formula over the real and imaginary parts.
// A block (or element) with a lane that a kernel's `risky` test marks is
// computed in the quiet form of the formula, and its lanes whose sum of
// squares is out of range get the scalar routine's result, after the ledger
// took back what the formula raised there; every other block has no lane out
// of range and takes the plain formula.
//
// A kernel file describes its element type by a record Parts, made from
// ElementLanes<Element> (the element, its part, the vector of parts and the
// elements one vector holds), with:
//   load(a, i, re, im)       kWidth elements from a + i as their real and imaginary parts;
//   out_of_range(s)          for a Part and for a Vector sum of squares: the
//                            lanes the scalar routine takes;
//   routine(z, result)       the scalar routine.
// The formula is called as formula(quiet, re, im, s), quiet std::true_type or
// std::false_type, and leaves the sum of squares in s.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <type_traits>

#include "qor_vm.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/lanes/raise.h"
#include "vm/core/loops/take_back.h"
#include "vm/core/loops/walk.h"

namespace qor_vm::complex_modulus {

using Flags = settle::FlagLedger<settle::kDiscardedFlags, settle::OnLoadedCsr::kNothing>;

// The types of an element: two doubles to a vector, or four floats.
template <typename E>
struct ElementLanes {
  using Element = E;
  using Part = decltype(E::re);
  using Vector = std::conditional_t<sizeof(Part) == 8, lanes::D2, lanes::F4>;
  static constexpr int32_t kWidth = 16 / sizeof(Part);
};

// A vector of results to memory (unaligned or aligned to 16 bytes) and back.
inline void store_vector(double* r, lanes::D2 v) { _mm_storeu_pd(r, v); }
inline void store_vector_aligned(double* r, lanes::D2 v) { _mm_store_pd(r, v); }
inline lanes::D2 load_vector_aligned(const double* r) { return _mm_load_pd(r); }
inline void store_vector(float* r, lanes::F4 v) { _mm_storeu_ps(r, v); }
inline void store_vector_aligned(float* r, lanes::F4 v) { _mm_store_ps(r, v); }
inline lanes::F4 load_vector_aligned(const float* r) { return _mm_load_ps(r); }

// The routine for a lane whose formula was discarded (after the ledger took
// back what that formula raised of invalid, overflow and divide-by-zero):
// invalid again for a signalling NaN part, which the routine passes over
// beside an infinite one, then the modulus.
template <typename Parts>
inline void discarded_lane_modulus(const typename Parts::Element* z, typename Parts::Part* result) {
  if (settle::signalling_nan(z->re)) kernels::raise_operand_flags(z->re);
  if (settle::signalling_nan(z->im)) kernels::raise_operand_flags(z->im);
  Parts::routine(z, result);
}

// A block in the quiet form: the formula on every lane, then the routine for
// the lanes out of range, after the ledger took back what the formula raised
// there.
template <typename Parts, int32_t Block, typename Formula>
[[gnu::noinline]] void quiet_block(const typename Parts::Element* a, typename Parts::Part* r, Formula formula,
                                   Flags& flags) {
  using Vector = typename Parts::Vector;
  constexpr int32_t kWidth = Parts::kWidth;
  Vector out[Block / kWidth];
  uint32_t mask = 0;
  for (int k = 0; k < Block / kWidth; ++k) {
    Vector x, y, s;
    Parts::load(a, kWidth * k, x, y);
    out[k] = formula(std::true_type{}, x, y, s);
    mask |= lanes::lane_mask(Parts::out_of_range(s)) << (kWidth * k);
  }
  if (mask != 0) {
    alignas(64) typename Parts::Element zs[Block];
    alignas(64) typename Parts::Part rs[Block];
    for (int k = 0; k < Block; ++k) zs[k] = a[k];
    for (int k = 0; k < Block / kWidth; ++k) store_vector_aligned(rs + kWidth * k, out[k]);
    flags.take_back();
    for_each_lane(mask, [&](int32_t lane) { discarded_lane_modulus<Parts>(&zs[lane], &rs[lane]); });
    flags.mark();
    for (int k = 0; k < Block / kWidth; ++k) out[k] = load_vector_aligned(rs + kWidth * k);
  }
  for (int k = 0; k < Block / kWidth; ++k) store_vector(r + kWidth * k, out[k]);
}

// The kernel over n elements, as the opening comment says.
template <typename Parts, int32_t Block, typename Risky, typename Formula>
inline void kernel(int32_t n, const typename Parts::Element* a, typename Parts::Part* r, Risky risky,
                   Formula formula) {
  using Vector = typename Parts::Vector;
  constexpr int32_t kWidth = Parts::kWidth;
  kernel_call<Settings::kMode, EmptyCall::kAfterSettings>(n, [&](const FpFrame& frame) {
    Flags flags(frame);
    loops::walk<loops::Blocks<Block>, loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == Block) {
        uint32_t marked = 0;
        for (int k = 0; k < Block / kWidth; ++k) {
          Vector x, y;
          Parts::load(a, i + kWidth * k, x, y);
          marked |= lanes::lane_mask(risky(x, y)) << (kWidth * k);
        }
        if (__builtin_expect(marked != 0, 0)) {
          quiet_block<Parts, Block>(a + i, r + i, formula, flags);
          return;
        }
        Vector out[Block / kWidth];
        for (int k = 0; k < Block / kWidth; ++k) {
          Vector x, y, s;
          Parts::load(a, i + kWidth * k, x, y);
          out[k] = formula(std::false_type{}, x, y, s);
        }
        for (int k = 0; k < Block / kWidth; ++k) store_vector(r + i + kWidth * k, out[k]);
      } else {
        const typename Parts::Element z = a[i];
        typename Parts::Part s, value;
        if (risky(z.re, z.im)) {
          value = formula(std::true_type{}, z.re, z.im, s);
          if (Parts::out_of_range(s)) {
            flags.take_back();
            discarded_lane_modulus<Parts>(&z, &value);
            flags.mark();
          }
        } else {
          value = formula(std::false_type{}, z.re, z.im, s);
        }
        r[i] = value;
      }
    });
  });
}

}  // namespace qor_vm::complex_modulus
