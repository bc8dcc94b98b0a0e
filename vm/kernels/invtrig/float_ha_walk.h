// The walk of the float arc sine and arc cosine high-accuracy kernels
// (sasin_ha.cpp, sacos_ha.cpp). A call of fewer than 32 elements takes the
// walk of the other kernels (asin_acos.h, float_kernel) on its own copy.
// Longer calls: the same units (a head up to the first 16-byte boundary of
// a, double steps of 16 while they fit, then steps of 8, of 4 and a last
// partial one), but a double step with every |x| < 1 and no NaN (clean)
// runs the plain form in two halves, one vector at a time: each clean step's
// four front halves, then the back halves of the vectors held from the step
// before and those of the step's first vectors, its last Kernel::kHeld
// vectors held for the next step. The front half ends where few vectors are
// live (the kernels' Front records); the back half reads its argument again.
// Any other unit is settled as the other kernels settle it, after the held
// vectors are stored. Held vectors are stored after the next step's
// arguments are loaded: r may be a, but may not overlap it at any other
// offset. Clean steps report nothing, and the plain form gives them the
// results of the quiet one: the results and reports are those of the other
// kernels' walk.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/kernels/invtrig/asin_acos.h"

namespace qor_vm::asin_acos {

// Kernel: formula(x) the quiet form, plain(x) the plain form on one vector,
// front(x) -> Front and back(argument, front, out) its halves, kHeld (1 to
// 3) the vectors held.
// The walk of a short call (below 32 elements).
template <typename Kernel>
QOR_ALWAYS_INLINE void float_ha_short(int32_t n, const float* a, float* r, int32_t (*callout)(const float*, float*),
                                      const char* name) {
  float_kernel<8>(n, a, r, QOR_LANES_FN(Kernel::formula), QOR_LANES_FN(Kernel::plain), callout, name);
}

// The walk of a longer call.
template <typename Kernel>
QOR_ALWAYS_INLINE void float_ha_long(int32_t n, const float* a, float* r, int32_t (*callout)(const float*, float*),
                                     const char* name) {
  const auto formula = [](F4 x) { return Kernel::formula(x); };
  const auto plain = [](F4 x) { return Kernel::plain(x); };
  kernel_call<Settings::kMode>(n, [&] {
    using Front = typename Kernel::Front;
    const auto policy = settle::through_reporter(callout, a, r, name);
    const auto flags = QOR_LANES_FN(domain_lanes);
    const auto body = [&](auto unit) {
      loops::lanewise<F4>(unit, a, r, formula, flags, policy, loops::Fill::kPad, 0.75f);
    };
    // The loads of a double step (a is aligned there, the entry taking this
    // walk only for an a aligned to its element size), and whether any
    // element has |x| >= 1 or is a NaN.
    const auto load = [&](int32_t i, F4(&x)[4]) {
      for (int32_t k = 0; k < 4; ++k) x[k] = _mm_load_ps(a + i + 4 * k);
      return any_from_one(x);
    };
    // A double step that is not clean: the quiet form when none of its
    // elements is flagged, else the settling of the whole unit.
    const auto other = [&](int32_t i) {
      F4 x[4];
      for (int32_t k = 0; k < 4; ++k) x[k] = _mm_load_ps(a + i + 4 * k);
      uint32_t flagged = 0;
      for (int32_t k = 0; k < 4; ++k) flagged |= domain_lanes(x[k]) << (4 * k);
      if (flagged != 0) {
        body(loops::Unit<16>{i, 16});
        return;
      }
      for (int32_t k = 0; k < 4; ++k) _mm_storeu_ps(r + i + 4 * k, formula(x[k]));
    };
    int32_t i = loops::HeadToBoundary<4>::run(n, a, body);
    while (n - i >= 16) {
      F4 x[4];
      if (__builtin_expect(load(i, x), 0)) {
        other(i);
        i += 16;
        continue;
      }
      // A clean step without a whole step after it: in one piece.
      if (n - i < 32) {
        for (int32_t k = 0; k < 4; ++k) _mm_storeu_ps(r + i + 4 * k, plain(x[k]));
        i += 16;
        continue;
      }
      constexpr int32_t H = Kernel::kHeld;
      static_assert(H >= 1 && H <= 3);
      Front held[H];
      {
        Front f[4];
        for (int32_t k = 0; k < 4; ++k) f[k] = Kernel::front(x[k]);
        for (int32_t k = 0; k < 4 - H; ++k) Kernel::back(a + i + 4 * k, f[k], r + i + 4 * k);
        for (int32_t k = 0; k < H; ++k) held[k] = f[4 - H + k];
      }
      int32_t held_at = i + 4 * (4 - H);
      i += 16;
      for (;;) {
        if (n - i < 16) {
          for (int32_t k = 0; k < H; ++k) Kernel::back(a + held_at + 4 * k, held[k], r + held_at + 4 * k);
          break;
        }
        if (__builtin_expect(load(i, x), 0)) {
          for (int32_t k = 0; k < H; ++k) Kernel::back(a + held_at + 4 * k, held[k], r + held_at + 4 * k);
          other(i);
          i += 16;
          break;
        }
        Front f[4];
        for (int32_t k = 0; k < 4; ++k) f[k] = Kernel::front(x[k]);
        for (int32_t k = 0; k < H; ++k) Kernel::back(a + held_at + 4 * k, held[k], r + held_at + 4 * k);
        for (int32_t k = 0; k < 4 - H; ++k) Kernel::back(a + i + 4 * k, f[k], r + i + 4 * k);
        for (int32_t k = 0; k < H; ++k) held[k] = f[4 - H + k];
        held_at = i + 4 * (4 - H);
        i += 16;
      }
    }
    loops::walk_from<loops::Blocks<8>, loops::Blocks<4>, loops::Rest<4>>(n, i, body);
  });
}

// The argument at p read again: a load the compiler neither merges with the
// first one nor keeps in a register in between.
QOR_ALWAYS_INLINE F4 reload(const float* p) {
  __asm__("" : "+r"(p));
  return _mm_load_ps(p);
}

// What a back half's sum reads of the reduction, from the argument read
// again: |x| and its sign, and the form the front half chose (z and w +0,
// unread).
QOR_ALWAYS_INLINE Reduction<F4> reduction_again(F4 x, I4 reflected) {
  Reduction<F4> p{};
  p.y = magnitude(x);
  p.sign = sign_of(x);
  p.reflected = reflected;
  return p;
}

}  // namespace qor_vm::asin_acos

// The high-accuracy entry of Family (sAsin, sAcos) on the record Kernel: a
// call of 32 elements or more goes to long_call, a function of its own,
// flattened (its frame and loops in one function); a shorter call takes the
// walk of the other kernels. So does a call whose a is not aligned to its
// element size: the long walk loads its steps with aligned loads, which hold
// after the head only for such an a (the units, results and reports are the
// same either way). The scalar routine is the low-accuracy one.
#define QOR_ASIN_ACOS_FLOAT_HA_ENTRY(Family, Kernel)                                                        \
  extern "C" int32_t qor_zam_kernel_##Family##_LA_callout(const float* x, float* result);                 \
  namespace {                                                                                              \
  __attribute__((noinline, flatten)) void long_call(int32_t n, const float* a, float* r) {                \
    qor_vm::asin_acos::float_ha_long<Kernel>(n, a, r, qor_zam_kernel_##Family##_LA_callout,                \
                                             qor_vm::names::Family);                                       \
  }                                                                                                        \
  }                                                                                                        \
  extern "C" void qor_zam_kernel_##Family##_HA(int32_t n, const float* a, float* r) {                     \
    if (n >= 32 && reinterpret_cast<uintptr_t>(a) % sizeof(float) == 0) {                                  \
      long_call(n, a, r);                                                                                  \
      return;                                                                                              \
    }                                                                                                      \
    qor_vm::asin_acos::float_ha_short<Kernel>(n, a, r, qor_zam_kernel_##Family##_LA_callout,               \
                                              qor_vm::names::Family);                                      \
  }
